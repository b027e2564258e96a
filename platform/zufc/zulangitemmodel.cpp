/*
 * Finds the languages by scanning the translation directories for catalogue files, and switches
 * between them by swapping the translators installed in the application. One static instance holds
 * the state, and the static functions forward to it. A change to the catalogue or directory list
 * rescans and resets the model, but leaves the installed translators as they are until the next
 * switch. The directory list is filled when the instance is created, so the application object
 * must exist before the first call for its own directory to be searched.
 */
#include "zulangitemmodel.h"

#include "zuqtcompat_p.h"
#include "zuwidget.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#ifndef ZUFC_TRANSLATIONS_DIR
#    define ZUFC_TRANSLATIONS_DIR ""
#endif
#ifndef ZUFC_TRANSLATIONS_SUBDIR
#    define ZUFC_TRANSLATIONS_SUBDIR "share/zupclip/translations"
#endif

namespace {

/// The locale of a catalogue language: "br" is the catalogue name of Brazilian Portuguese.
QString localeName(const QString &lang)
{
    return lang == QLatin1String("br") ? QStringLiteral("pt_BR") : lang;
}

} // namespace

ZuLangItemModel::ZuLangItemModel()
{
    // switchTo() takes a catalogue from the first directory that has it, so the order of this list
    // is a priority.
    m_directories << QStringLiteral(":/i18n");
    // Beside a relocated installation first, then where this library was installed.
    if (QCoreApplication::instance()) {
        m_directories << QCoreApplication::applicationDirPath()
                        + QStringLiteral("/../" ZUFC_TRANSLATIONS_SUBDIR);
    }
    const QString installed = QStringLiteral(ZUFC_TRANSLATIONS_DIR);
    if (!installed.isEmpty() && !m_directories.contains(installed))
        m_directories << installed;
    rescan();
}

ZuLangItemModel::~ZuLangItemModel()
{
    // The translators have no parent, so the list owns them.
    qDeleteAll(m_translators);
}

ZuLangItemModel *ZuLangItemModel::instance()
{
    static ZuLangItemModel model;
    return &model;
}

QString ZuLangItemModel::currentLangName()
{
    return instance()->m_current;
}

bool ZuLangItemModel::setCurrentLangName(const QString &name)
{
    return instance()->switchTo(name);
}

void ZuLangItemModel::addCatalogue(const QString &catalogue)
{
    ZuLangItemModel *model = instance();
    if (!catalogue.isEmpty() && !model->m_catalogues.contains(catalogue)) {
        model->m_catalogues << catalogue;
        model->rescan();
    }
}

void ZuLangItemModel::addTranslationDirectory(const QString &directory)
{
    ZuLangItemModel *model = instance();
    if (!directory.isEmpty() && !model->m_directories.contains(directory)) {
        // Put in front, an added directory overrides the built-in ones and those added before it.
        model->m_directories.prepend(directory);
        model->rescan();
    }
}

QStringList ZuLangItemModel::translationDirectories()
{
    return instance()->m_directories;
}

QStringList ZuLangItemModel::availableLanguages() const
{
    return m_languages;
}

void ZuLangItemModel::rescan()
{
    // Seeded, so the list is not empty even without a single catalogue file.
    QStringList found{QStringLiteral("en")};
    for (const QString &directory : qAsConst(m_directories)) {
        const QDir dir(directory);
        for (const QString &catalogue : qAsConst(m_catalogues)) {
            const QStringList files = dir.entryList({catalogue + QStringLiteral("_*.qm")},
                                                    QDir::Files, QDir::Name);
            for (const QString &file : files) {
                // With the catalogue "zupclip", "zupclip_de.qm" loses 8 leading characters and the
                // 3 of ".qm", leaving "de"; "zupclip_.qm" leaves nothing and is skipped.
                const QString lang = file.mid(catalogue.size() + 1).chopped(3);
                if (!lang.isEmpty() && !found.contains(lang))
                    found << lang;
            }
        }
    }
    beginResetModel();
    m_languages = found;
    endResetModel();
}

bool ZuLangItemModel::switchTo(const QString &name)
{
    if (name.isEmpty())
        return false;

    // New translators are collected here while the old ones stay installed, so a switch that fails
    // has changed nothing.
    QList<QTranslator *> loaded;
    if (name != QLatin1String("en")) {
        for (const QString &catalogue : qAsConst(m_catalogues)) {
            for (const QString &directory : qAsConst(m_directories)) {
                auto *translator = new QTranslator;
                if (translator->load(catalogue + QLatin1Char('_') + name, directory)) {
                    loaded << translator;
                    break;
                }
                delete translator;
            }
        }
        // One catalogue is enough: a language missing from some of them still counts as found.
        if (loaded.isEmpty())
            return false;
        // Qt's own texts, such as the message box's standard buttons, come from Qt's catalogue;
        // installed first, it is asked last.
        auto *qtTranslator = new QTranslator;
        if (qtTranslator->load(QStringLiteral("qtbase_") + localeName(name),
                               ZuQtCompat::qtTranslationsPath()))
            loaded.prepend(qtTranslator);
        else
            delete qtTranslator;
    }

    for (QTranslator *old : qAsConst(m_translators)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    m_translators = loaded;
    // Qt asks the translator installed last first, so a later catalogue takes precedence over an
    // earlier one.
    for (QTranslator *translator : qAsConst(m_translators))
        QCoreApplication::installTranslator(translator);

    // Set before the signal and the retranslation, so that code run by either reads the new name.
    m_current = name;
    Q_EMIT currentLangChanged(name);

    // Each window retranslates its own children; a ZuWidget inside another is reached that way.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *zuWidget = qobject_cast<ZuWidget *>(widget);
        if (!zuWidget)
            continue;
        // An ancestor at any depth counts, not just the direct parent.
        bool nested = false;
        for (QWidget *p = widget->parentWidget(); p && !nested; p = p->parentWidget())
            nested = qobject_cast<ZuWidget *>(p) != nullptr;
        if (!nested)
            zuWidget->retranslate();
    }
    return true;
}

int ZuLangItemModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : m_languages.size();
}

QVariant ZuLangItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_languages.size())
        return QVariant();
    const QString &lang = m_languages.at(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const QLocale locale(localeName(lang));
        const QString native = locale.nativeLanguageName();
        return native.isEmpty() ? lang : native;
    }
    case LanguageNameRole:
        return lang;
    default:
        return QVariant();
    }
}
