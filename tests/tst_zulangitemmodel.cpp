#include <zulangitemmodel.h>
#include <zuwidget.h>

#include <QtTest>

namespace {

// Counts the language changes it is asked to follow, and shows a translated text.
class Window : public ZuWidget
{
public:
    explicit Window(QWidget *parent = nullptr, bool asWindow = true)
        : ZuWidget(parent, {}, asWindow, false)
    { }
    void retranslate() override
    {
        ++retranslated;
        text = QCoreApplication::translate("Probe", "Hello");
    }
    int retranslated = 0;
    QString text;
};

} // namespace

class tst_ZuLangItemModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void switchRetranslatesWindows();
    void unknownLanguageChangesNothing();
    void modelListsLanguages();
};

void tst_ZuLangItemModel::initTestCase()
{
    ZuLangItemModel::addCatalogue(QStringLiteral("zutest"));
    ZuLangItemModel::addTranslationDirectory(QStringLiteral(ZU_TEST_BUILD_DIR "/i18n"));
}

void tst_ZuLangItemModel::init()
{
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("en")));
}

void tst_ZuLangItemModel::switchRetranslatesWindows()
{
    Window window;
    auto *nested = new Window(&window, false);
    Window other;
    QSignalSpy changed(ZuLangItemModel::instance(), &ZuLangItemModel::currentLangChanged);

    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("de")));
    QCOMPARE(ZuLangItemModel::currentLangName(), QStringLiteral("de"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(window.retranslated, 1);
    QCOMPARE(other.retranslated, 1);
    QCOMPARE(window.text, QStringLiteral("Hallo"));
    // A ZuWidget inside another is its window's to retranslate.
    QCOMPARE(nested->retranslated, 0);

    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("en")));
    QCOMPARE(window.retranslated, 2);
    QCOMPARE(window.text, QStringLiteral("Hello"));
}

void tst_ZuLangItemModel::unknownLanguageChangesNothing()
{
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("de")));
    Window window;
    QVERIFY(!ZuLangItemModel::setCurrentLangName(QStringLiteral("xx")));
    QVERIFY(!ZuLangItemModel::setCurrentLangName(QString()));
    QCOMPARE(ZuLangItemModel::currentLangName(), QStringLiteral("de"));
    QCOMPARE(window.retranslated, 0);
    QCOMPARE(QCoreApplication::translate("Probe", "Hello"), QStringLiteral("Hallo"));
}

void tst_ZuLangItemModel::modelListsLanguages()
{
    ZuLangItemModel *model = ZuLangItemModel::instance();
    const QStringList languages = model->availableLanguages();
    QCOMPARE(languages.value(0), QStringLiteral("en"));
    QVERIFY(languages.contains(QStringLiteral("de")));
    QCOMPARE(model->rowCount(), languages.size());
    const QModelIndex de = model->index(languages.indexOf(QStringLiteral("de")));
    QCOMPARE(model->data(de, ZuLangItemModel::LanguageNameRole).toString(), QStringLiteral("de"));
    QCOMPARE(model->data(de).toString(), QStringLiteral("Deutsch"));
}

QTEST_MAIN(tst_ZuLangItemModel)
#include "tst_zulangitemmodel.moc"
