/*
 * Keeps one lazily created QSettings behind static functions. Reads and writes go through
 * settings(), which makes the default store when none is set, so setSettings() may come before or
 * after the first use. A pointer got from settings() dies when the store is replaced.
 */
#include "zupref.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

QSettings *createDefaultSettings()
{
    // An application that has not set its names still gets a fixed place for its file.
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty())
        organization = QStringLiteral("zupclip");
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        application = QStringLiteral("zupclip");
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, organization, application);
}

} // namespace

ZuPref::ZuPref() : QObject(nullptr) { }

ZuPref::~ZuPref()
{
    delete m_settings;
}

ZuPref *ZuPref::instance()
{
    // Destroyed at exit, after the application object; its QSettings writes what is left then.
    static ZuPref pref;
    return &pref;
}

QSettings *ZuPref::settings()
{
    ZuPref *pref = instance();
    if (!pref->m_settings)
        pref->m_settings = createDefaultSettings();
    return pref->m_settings;
}

void ZuPref::setSettings(QSettings *settings)
{
    ZuPref *pref = instance();
    // Without this check, installing the current store again would delete it and keep a dangling
    // pointer.
    if (pref->m_settings == settings)
        return;
    if (pref->m_settings)
        pref->m_settings->sync();
    delete pref->m_settings;
    pref->m_settings = settings;
}

QVariant ZuPref::value(const QString &key, const QVariant &defaultValue)
{
    return settings()->value(key, defaultValue);
}

void ZuPref::setValue(const QString &key, const QVariant &value, bool syncNow)
{
    QSettings *store = settings();
    store->setValue(key, value);
    if (syncNow)
        store->sync();
    // Emitted on each call, even when the value stays the same.
    Q_EMIT instance()->valueChanged(key, value);
}

void ZuPref::remove(const QString &key)
{
    settings()->remove(key);
}

bool ZuPref::contains(const QString &key)
{
    return settings()->contains(key);
}

void ZuPref::sync()
{
    settings()->sync();
}
