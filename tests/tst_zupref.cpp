/*
 * Checks a settings store that the whole process shares through static calls: writing, removing,
 * defaults, and swapping in a store of the caller's own. Because the tests share that state, each
 * starts from the default store, emptied.
 */
#include <zupref.h>

#include <QtTest>

#include <QSettings>

class tst_ZuPref : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void roundTrip();
    void defaultWhenMissing();
    void hostStore();
};

void tst_ZuPref::initTestCase()
{
    // Must come before the first use of the store, or the clear() in init() would empty the user's
    // real settings.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_ZuPref::init()
{
    // A failed check in hostStore() returns before its own reset, so the default store is put back
    // here.
    ZuPref::setSettings(nullptr);
    ZuPref::settings()->clear();
}

void tst_ZuPref::roundTrip()
{
    QSignalSpy changed(ZuPref::instance(), &ZuPref::valueChanged);
    ZuPref::setValue(QStringLiteral("showClips"), QVariant(true), true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ZuPref::value(QStringLiteral("showClips"), QVariant(false)).toBool(), true);

    // What was written is on disk, in the test location, for the next process.
    const QString file = ZuPref::settings()->fileName();
    QVERIFY2(file.contains(QStringLiteral(".qttest")), qPrintable(file));
    QSettings reread(file, QSettings::IniFormat);
    QCOMPARE(reread.value(QStringLiteral("showClips")).toBool(), true);

    ZuPref::remove(QStringLiteral("showClips"));
    QVERIFY(!ZuPref::contains(QStringLiteral("showClips")));
}

void tst_ZuPref::defaultWhenMissing()
{
    QCOMPARE(ZuPref::value(QStringLiteral("showClips"), QVariant(false)).toBool(), false);
    QVERIFY(!ZuPref::value(QStringLiteral("nothing")).isValid());
}

void tst_ZuPref::hostStore()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("host.ini"));
    ZuPref::setSettings(new QSettings(path, QSettings::IniFormat));
    ZuPref::setValue(QStringLiteral("k"), 5, true);
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("k")).toInt(), 5);
    ZuPref::setSettings(nullptr);
    // The default store was emptied in init(), so finding no key shows the write went to the
    // host's store alone.
    QVERIFY(!ZuPref::contains(QStringLiteral("k")));
}

QTEST_GUILESS_MAIN(tst_ZuPref)
#include "tst_zupref.moc"
