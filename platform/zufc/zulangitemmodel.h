#ifndef ZULANGITEMMODEL_H
#define ZULANGITEMMODEL_H

#include "zufc_global.h"

#include <QAbstractListModel>
#include <QStringList>

class QTranslator;

/// The application's languages, as a list model for a language menu, and the one current
/// language.
///
/// Languages are found as compiled catalogues named "<catalogue>_<language>.qm" in the
/// translation directories: those added with addTranslationDirectory(), the resource folder
/// ":/i18n", "share/zupclip/translations" ("share/zupclip6/translations" in the Qt 6 build)
/// beside the application's directory, and the folder
/// the library was installed with. Switching the language
/// replaces the installed translators (with Qt's own catalogue of the language, when Qt's
/// translations are installed, for texts such as standard button labels) and asks every
/// top-level ZuWidget to retranslate().
class ZUFC_EXPORT ZuLangItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { LanguageNameRole = Qt::UserRole + 1 };

    static ZuLangItemModel *instance();

    /// The current language's name ("en" until another is chosen), as in the catalogue names.
    static QString currentLangName();
    /// Switches to \a name. Returns false, and changes nothing, when no catalogue of that
    /// language is found; "en", the language of the source texts, needs none.
    static bool setCurrentLangName(const QString &name);

    /// Catalogues loaded for each language; "zupclip" by default.
    static void addCatalogue(const QString &catalogue);
    static void addTranslationDirectory(const QString &directory);
    static QStringList translationDirectories();

    /// The languages for which a catalogue exists, "en" first.
    QStringList availableLanguages() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void currentLangChanged(const QString &name);

private:
    ZuLangItemModel();
    ~ZuLangItemModel() override;
    void rescan();
    bool switchTo(const QString &name);

    QString m_current = QStringLiteral("en");
    QStringList m_catalogues = {QStringLiteral("zupclip")};
    QStringList m_directories;
    QStringList m_languages;
    QList<QTranslator *> m_translators;
};

#endif // ZULANGITEMMODEL_H
