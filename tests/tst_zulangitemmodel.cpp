/*
 * Switches the application language through the static side of ZuLangItemModel and checks what
 * follows: one change signal, one retranslation for each window, the text that
 * QCoreApplication::translate() yields, the rows of the model, and the texts of Qt's own buttons.
 * The language is state shared by the whole process, so init() puts it back to English before each
 * test. The Window probe counts the calls it gets and looks its text up again in each of them.
 */
#include <zulangitemmodel.h>
#include <zumessagebox.h>
#include <zuqtcompat_p.h>
#include <zuwidget.h>

#include <QtTest>

#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QPushButton>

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
    void qtOwnTextsFollow();
};

void tst_ZuLangItemModel::initTestCase()
{
    // This runs once, ahead of init() and the tests. The directory is one string literal, joined
    // at compile time from the ZU_TEST_BUILD_DIR macro and the suffix.
    ZuLangItemModel::addCatalogue(QStringLiteral("zutest"));
    ZuLangItemModel::addTranslationDirectory(QStringLiteral(ZU_TEST_BUILD_DIR "/i18n"));
}

void tst_ZuLangItemModel::init()
{
    // Qt Test calls this before each test function, so a test that ends in German does not hand
    // that language to the next one.
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("en")));
}

void tst_ZuLangItemModel::switchRetranslatesWindows()
{
    Window window;
    auto *nested = new Window(&window, false);
    Window other;
    // The language is already English here and the spy starts after that, so the single signal
    // counted below belongs to the switch to German.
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
    // A language's position in availableLanguages() is also its row in the model.
    const QModelIndex de = model->index(languages.indexOf(QStringLiteral("de")));
    QCOMPARE(model->data(de, ZuLangItemModel::LanguageNameRole).toString(), QStringLiteral("de"));
    QCOMPARE(model->data(de).toString(), QStringLiteral("Deutsch"));
}

void tst_ZuLangItemModel::qtOwnTextsFollow()
{
    if (!QFile::exists(ZuQtCompat::qtTranslationsPath() + QStringLiteral("/qtbase_de.qm")))
        QSKIP("Qt's own catalogues are not installed (qttranslations5-l10n)");

    // The question box's standard buttons are Qt's texts, not ours.
    const auto yesText = [] {
        // The box is built anew on each call, so the text returned is the one Qt gives a box made
        // under the current language. A missing button box yields an empty string, which fails the
        // comparison.
        ZuMessageBox box(QStringLiteral("?"), QString(),
                         QDialogButtonBox::Yes | QDialogButtonBox::No, nullptr,
                         QDialogButtonBox::No, false);
        auto *buttons = box.findChild<QDialogButtonBox *>();
        return buttons ? buttons->button(QDialogButtonBox::Yes)->text() : QString();
    };
    QCOMPARE(yesText(), QStringLiteral("&Yes"));
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("de")));
    QCOMPARE(yesText(), QStringLiteral("&Ja"));
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("en")));
    QCOMPARE(yesText(), QStringLiteral("&Yes"));
}

QTEST_MAIN(tst_ZuLangItemModel)
#include "tst_zulangitemmodel.moc"
