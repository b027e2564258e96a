/*
 * Writes real trace lines into a private temporary directory and compares the bytes found in the
 * log and its backup with worked-out contents. The suite setup points TMPDIR at that directory
 * first and only then asks for the two file names, which the tests share. Both files are removed
 * before each test, so a test that needs an earlier log writes it itself. The later tests make the
 * log unwritable or put links in its place, and check that tracing goes on quietly and leaves
 * other files alone.
 */
#include "zufault_testkit.h"

#include <zutrace.h>

#include <QtTest>

class tst_ZuTrace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void logPath_data();
    void logPath();
    void tracePointWritesTwoLines();
    void longLineIsCut();
    void backupAtThreshold();
    void continuesExistingLog();
    void plantedLinksAreNotWrittenThrough();
    void unwritableLogIsSilent_data();
    void unwritableLogIsSilent();

private:
    static QByteArray readAll(const QString &path);
    static void writeFile(const QString &path, const QByteArray &content);

    QTemporaryDir m_tmp;
    // Computed once while the temporary directory is usable. The fault test still reads the log
    // through this path when traceLogPath() itself returns nothing.
    QString m_log;
    QString m_backup;
};

// A file that cannot be opened reads as empty, just like an empty one. Comparing log and backup
// therefore proves something only together with a check of the log's size or content.
QByteArray tst_ZuTrace::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void tst_ZuTrace::writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A failed check here leaves only this helper. The calling test is marked as failed but runs
    // on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

void tst_ZuTrace::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // The log goes to the temporary directory: make that ours alone.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    // QDir::tempPath() resolves symbolic links, so the expected path has to be canonical as well.
    QCOMPARE(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());
    m_log = traceLogPath();
    m_backup = traceBackupPath(m_log);
    QVERIFY(m_log.endsWith(QStringLiteral("/tst_zutrace.1.log")));
    QVERIFY(m_backup.endsWith(QStringLiteral("/tst_zutrace.2.log")));
}

void tst_ZuTrace::init()
{
    // Removing a symbolic link deletes the link and not its target. A directory at this name would
    // stay, which is why the fault test removes its own.
    QFile::remove(m_log);
    QFile::remove(m_backup);
}

void tst_ZuTrace::logPath_data()
{
    QTest::addColumn<QString>("applicationPath");
    QTest::addColumn<QString>("expectedTail");

    // An empty result stands for "no log". A name needs a slash somewhere after its first
    // character, so "/app" yields none either.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("no slash") << QStringLiteral("app") << QString();
    QTest::newRow("slash only first") << QStringLiteral("/app") << QString();
    QTest::newRow("in a directory")
            << QStringLiteral("/usr/bin/app") << QStringLiteral("/app.1.log");
    // Two earlier ones in the path catch a backup name made by replacing the first "1" found:
    // "/app1.1.log" must become "/app1.2.log".
    QTest::newRow("name with a one")
            << QStringLiteral("/opt/x1/app1") << QStringLiteral("/app1.1.log");
}

void tst_ZuTrace::logPath()
{
    QFETCH(QString, applicationPath);
    QFETCH(QString, expectedTail);
    const QString path = traceLogPath(applicationPath);
    if (expectedTail.isEmpty()) {
        QVERIFY(path.isEmpty());
        return;
    }
    QCOMPARE(path, QDir::tempPath() + expectedTail);
    QString backup = path;
    // The digit stands just before the four characters of ".log", five from the end: in
    // "/app.1.log", ten characters long, that is index 5.
    backup.replace(backup.size() - 5, 1, QLatin1Char('2'));
    QCOMPARE(traceBackupPath(path), backup);
}

void tst_ZuTrace::tracePointWritesTwoLines()
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // TRACE_POINT() must stay on the very next line, since the logged line number is compared with
    // this value. Even a comment between the two would break the test.
    const int line = __LINE__ + 1;
    TRACE_POINT();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QString content = QString::fromLocal8Bit(readAll(m_log));
    const QStringList lines = content.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3); // header, empty line, and nothing after the last line feed
    QCOMPARE(lines.at(1), QString());
    QCOMPARE(lines.at(2), QString());

    const QRegularExpression header(
            QStringLiteral("^tst_zutrace\\.cpp\\((\\d+)\\): in tracePointWritesTwoLines : "
                           "(\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}) 00000000$"));
    const QRegularExpressionMatch match = header.match(lines.at(0));
    QVERIFY2(match.hasMatch(), qPrintable(lines.at(0)));
    QCOMPARE(match.captured(1).toInt(), line);
    const QDateTime stamp = QDateTime::fromString(match.captured(2),
                                                  QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    // The logged time has whole seconds only, so the lower bound drops its milliseconds too: a
    // start at 12:00:05.700 gives 12:00:04.700, then 12:00:04.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
}

void tst_ZuTrace::longLineIsCut()
{
    const QByteArray longText(2000, 'x');
    QVERIFY(traceWrite(QStringLiteral("%s"), longText.constData()));
    // The text is cut to 1023 bytes so that the line feed still fits, 1024 in all. A cut line
    // stays a complete line.
    QCOMPARE(readAll(m_log), QByteArray(1023, 'x') + '\n');
}

void tst_ZuTrace::backupAtThreshold()
{
    // 8180 bytes of an earlier run, then an 11-byte line: 8191, one short of the threshold.
    writeFile(m_log, QByteArray(8179, 'a') + '\n');
    traceWrite(QStringLiteral("%s"), "0123456789");
    QCOMPARE(QFileInfo(m_log).size(), qint64(8191));
    QVERIFY(!QFile::exists(m_backup));

    // An empty text still writes its line feed, and 8191 + 1 = 8192 just reaches the threshold.
    traceWrite(QString());
    QCOMPARE(QFileInfo(m_log).size(), qint64(8192));
    QCOMPARE(readAll(m_backup), readAll(m_log));

    // Every later write refreshes the backup with the whole log; the log is never cut.
    traceWrite(QStringLiteral("%d"), 42);
    QCOMPARE(QFileInfo(m_log).size(), qint64(8195));
    QCOMPARE(readAll(m_backup), readAll(m_log));
}

void tst_ZuTrace::continuesExistingLog()
{
    writeFile(m_log, "earlier run\n");
    traceWrite(QStringLiteral("%s %d"), "next", 7);
    QCOMPARE(readAll(m_log), QByteArray("earlier run\nnext 7\n"));
}

void tst_ZuTrace::plantedLinksAreNotWrittenThrough()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links are a Unix concern here");
#else
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    writeFile(victim, "precious\n");

    QVERIFY(QFile::link(victim, m_log));
    traceWrite(QStringLiteral("%s"), "through the link?");
    QCOMPARE(readAll(victim), QByteArray("precious\n"));
    // The link is still there: the write was dropped, and the log was not put in the link's place.
    QVERIFY(QFileInfo(m_log).isSymLink());

    // A link at the backup's name is replaced, not followed, when the backup is refreshed.
    QFile::remove(m_log);
    // The link has to be gone before this, because writeFile() would follow it and overwrite the
    // victim. With 8191 bytes in place, the next line feed triggers the backup.
    writeFile(m_log, QByteArray(8191, 'b'));
    QVERIFY(QFile::link(victim, m_backup));
    traceWrite(QString());
    QCOMPARE(readAll(victim), QByteArray("precious\n"));
    QVERIFY(!QFileInfo(m_backup).isSymLink());
    QCOMPARE(readAll(m_backup), readAll(m_log));
#endif
}

void tst_ZuTrace::unwritableLogIsSilent_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("temporary directory under a plain file") << "under a file";
    QTest::newRow("disk full") << "disk full";
    QTest::newRow("log name taken by a directory") << "directory";
}

void tst_ZuTrace::unwritableLogIsSilent()
{
    using namespace ZuFaultTest;
    QFETCH(QString, fault);
    // An earlier run left a log just short of the backup threshold.
    const QByteArray earlier = QByteArray(8100, 'e') + '\n';
    // 8101 bytes are 91 short of 8192, so the twenty rounds below would pass the threshold if they
    // were written in full.
    writeFile(m_log, earlier);
    QTemporaryDir faultDir;
    // Held by pointer so that a case sets up only its own fault, and can end it before the final
    // write while the test is still running.
    std::unique_ptr<ScopedTempDir> unusableDir;
    std::unique_ptr<DiskFull> full;
    if (fault == QLatin1String("under a file")) {
        unusableDir = std::make_unique<ScopedTempDir>(pathUnderFile(faultDir.path()));
        // No temporary directory at all: QDir::tempPath() is empty then, and the log must not
        // fall back to the root of the file system.
        QVERIFY(traceLogPath().isEmpty());
    } else if (fault == QLatin1String("disk full")) {
        // Leaves room for 20 more bytes, 8121 in all, which is less than the first trace header
        // needs.
        full = std::make_unique<DiskFull>(quint64(earlier.size()) + 20);
        QVERIFY(full->isActive());
    } else {
        QFile::remove(m_log);
        QVERIFY(QDir().mkdir(m_log));
    }
    // A log of this name may already lie in the root directory, so the test compares its presence
    // before and after instead of demanding that it is absent.
    const QString rootLog = QDir::rootPath() + QFileInfo(m_log).fileName();
    const bool rootLogBefore = QFileInfo::exists(rootLog);

    for (int i = 0; i < 20; ++i) {
        const int line = __LINE__ + 1;
        TRACE_POINT();
        // traceWrite() returns true even when the line is lost, so its result does not tell
        // whether anything reached the file.
        QVERIFY(traceWrite(QStringLiteral("%s %d"), "line", line));
    }
    QCOMPARE(QFileInfo::exists(rootLog), rootLogBefore);
    if (fault == QLatin1String("disk full")) {
        // What fitted was written; the rest is lost, and the backup may be cut short, but both
        // keep what they have.
        QVERIFY(readAll(m_log).startsWith(earlier));
        QVERIFY(QFileInfo(m_log).size() <= earlier.size() + 20);
    }

    // The log is written again once it can be.
    full.reset();
    unusableDir.reset();
    if (fault == QLatin1String("directory"))
        QVERIFY(QDir().rmdir(m_log));
    const qint64 before = QFileInfo(m_log).size();
    traceWrite(QStringLiteral("%s"), "written again");
    QVERIFY(readAll(m_log).endsWith("written again\n"));
    // "written again" and its line feed are 14 bytes. The untouched log grows from 8101 to 8115;
    // after the directory case there is no file, so the size goes from 0 to 14.
    QCOMPARE(QFileInfo(m_log).size(), qMax<qint64>(0, before) + 14);
}

QTEST_GUILESS_MAIN(tst_ZuTrace)
#include "tst_zutrace.moc"
