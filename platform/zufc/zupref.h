#ifndef ZUPREF_H
#define ZUPREF_H

#include "zufc_global.h"

#include <QObject>
#include <QVariant>

class QSettings;

/// The application-wide preference store, reachable from anywhere without being passed around.
///
/// By default it is a QSettings in INI format under the application's organisation and name
/// (QSettings' own user location, which QStandardPaths' test mode redirects). A host that
/// keeps its preferences elsewhere installs its own QSettings with setSettings().
class ZUFC_EXPORT ZuPref : public QObject
{
    Q_OBJECT
public:
    static ZuPref *instance();

    /// The stored value for \a key, or \a defaultValue when nothing is stored.
    static QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    /// Stores \a value under \a key; with \a syncNow the store is written to disk at once,
    /// otherwise when Qt next syncs it (at the latest when the application quits).
    static void setValue(const QString &key, const QVariant &value, bool syncNow = false);
    static void remove(const QString &key);
    static bool contains(const QString &key);
    static void sync();

    /// Replaces the store; ZuPref takes ownership of \a settings. Null goes back to the default.
    static void setSettings(QSettings *settings);
    static QSettings *settings();

Q_SIGNALS:
    void valueChanged(const QString &key, const QVariant &value);

private:
    ZuPref();
    ~ZuPref() override;

    QSettings *m_settings = nullptr;
};

#endif // ZUPREF_H
