// The length the player gives sources whose demuxer can only guess it (from a bit rate, or not
// at all behind padding), against the frames or packets ffprobe counts in them.

#include "zuplayer_testkit.h"

#include <zumediapreviewwidget.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

/// ffprobe's count of the first stream of \a kind ("v" or "a") in \a path, in seconds: frames
/// at their rate for pictures, the packets' durations added for sound; negative on failure.
double countedSeconds(const QString &path, const QString &kind)
{
    QProcess probe;
    const QString entries = kind == QLatin1String("v")
            ? QStringLiteral("stream=nb_read_frames,avg_frame_rate")
            : QStringLiteral("packet=duration_time");
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"),
                     QStringLiteral("-select_streams"), kind + QStringLiteral(":0")};
    if (kind == QLatin1String("v"))
        args << QStringLiteral("-count_frames");
    args << QStringLiteral("-show_entries") << entries << QStringLiteral("-of")
         << QStringLiteral("csv=p=0") << path;
    probe.start(QStringLiteral("ffprobe"), args);
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1.0;
    const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
    if (kind == QLatin1String("v")) {
        // "25/1,150"
        const QList<QByteArray> fields = lines.value(0).trimmed().split(',');
        const QList<QByteArray> rate = fields.value(0).split('/');
        const double fps = rate.value(0).toDouble() / qMax(1.0, rate.value(1).toDouble());
        return fps > 0 ? fields.value(1).toDouble() / fps : -1.0;
    }
    double total = 0.0;
    for (const QByteArray &line : lines)
        total += line.trimmed().toDouble();
    return total;
}

} // namespace

class tst_ZupStreamLength : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void length_data();
    void length();

private:
    QTemporaryDir m_dir;
};

void tst_ZupStreamLength::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void tst_ZupStreamLength::length_data()
{
    QTest::addColumn<QStringList>("encoding"); ///< after the lavfi inputs, before the file name
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); ///< the stream whose count is the truth
    QTest::addColumn<int>("paddingMb"); ///< zero bytes appended, as a recorder stopped short
    QTest::addColumn<bool>("inMemory");
    QTest::addColumn<int>("toleranceMs"); ///< one frame of the stream
    const QStringList mpeg2{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                            QStringLiteral("-c:a"), QStringLiteral("mp2")};
    const QStringList h264{QStringLiteral("-c:v"),    QStringLiteral("libx264"),
                           QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                           QStringLiteral("-c:a"),    QStringLiteral("aac")};
    const QStringList soundOnly{QStringLiteral("-map"), QStringLiteral("1:a")};
    // More zeros than FFmpeg's own look at the end covers: it then states no length at all.
    QTest::newRow("MPEG-PS ending in zeros") << mpeg2 << "ps.mpg"
                                             << "v" << 32 << false << 40;
    QTest::newRow("MPEG-TS ending in zeros, starting at 4200 s")
            << h264 + QStringList{QStringLiteral("-output_ts_offset"), QStringLiteral("4200")}
            << "ts.ts"
            << "v" << 32 << false << 40;
    QTest::newRow("MPEG-TS ending in zeros, in memory") << h264 << "mem.ts"
                                                        << "v" << 24 << true << 40;
    // Written as it was recorded: Matroska without a length in its header.
    QTest::newRow("Matroska written live") << h264
                    + QStringList{QStringLiteral("-f"), QStringLiteral("matroska"),
                                  QStringLiteral("-live"), QStringLiteral("1")}
                                           << "live.mkv"
                                           << "v" << 0 << false << 40;
    // Raw sound: the length is a guess from the first frames' bit rate.
    QTest::newRow("raw AAC (ADTS)") << soundOnly
                    + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"),
                                  QStringLiteral("-b:a"), QStringLiteral("64k")}
                                    << "sound.aac"
                                    << "a" << 0 << false << 24;
    QTest::newRow("MP3 of variable rate without a frame count")
            << soundOnly + QStringList{QStringLiteral("-c:a"),        QStringLiteral("libmp3lame"),
                                       QStringLiteral("-q:a"),        QStringLiteral("2"),
                                       QStringLiteral("-write_xing"), QStringLiteral("0")}
            << "vbr.mp3"
            << "a" << 0 << false << 27;
}

void tst_ZupStreamLength::length()
{
    QFETCH(QStringList, encoding);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, paddingMb);
    QFETCH(bool, inMemory);
    QFETCH(int, toleranceMs);
    if (!ZuPlayerTest::haveFfmpeg()
        || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        QSKIP("ffmpeg and ffprobe are needed to make and count the test files");
    const QString path = m_dir.filePath(name);
    // A sound whose loudness sweeps, so that a variable-rate encoder varies its rate.
    QVERIFY(ZuPlayerTest::runFfmpeg(
            QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=320x240:rate=25:duration=6"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("aevalsrc=sin(440*2*PI*t)*t/6+0.3*random(0)*gt(t\\,3):d=6")}
            + encoding + QStringList{path}));
    const double truth = countedSeconds(path, kind);
    QVERIFY(truth > 5.0);
    QFile file(path);
    if (paddingMb > 0) {
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write(QByteArray(paddingMb * 1024 * 1024, '\0')) > 0);
        file.close();
    }
    auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false, false,
                                                         nullptr, false);
    if (inMemory) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(player->openData(file.readAll(), name), qPrintable(player->errorString()));
    } else {
        QVERIFY2(player->open(path), qPrintable(player->errorString()));
    }
    const qint64 expected = qRound64(truth * 1000.0);
    QVERIFY2(qAbs(player->duration() - expected) <= toleranceMs,
             qPrintable(
                     QStringLiteral("%1 ms, counted %2 ms").arg(player->duration()).arg(expected)));
}

QTEST_MAIN(tst_ZupStreamLength)
#include "tst_zupstreamlength.moc"
