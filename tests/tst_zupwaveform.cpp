// The sound's envelope: read back against a tone pattern made by ffmpeg, drawn on the timeline,
// kept per source, and stopped when the player closes.

#include "zumedia_testkit.h"

#include <zupclipplayer.h>
#include <zupplaycontrolthread.h>
#include <zupwaveform.h>
#include <zusliderbar.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

// The loud seconds of the pattern; the others are silent. A 440 Hz tone at half scale.
const QList<int> kLoudSeconds = {1, 3, 4, 7};
constexpr int kPatternSeconds = 9;

QString loudExpression()
{
    QStringList terms;
    for (int second : kLoudSeconds)
        terms << QStringLiteral("gte(t,%1)*lt(t,%2)").arg(second).arg(second + 1);
    return QStringLiteral("0.5*sin(2*PI*440*t)*(%1)").arg(terms.join(QLatin1Char('+')));
}

// The pattern as sound only (\a video empty) or beside a small moving picture.
bool makePattern(const QString &path, const QStringList &audioCodec, bool video, int seconds)
{
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-y")};
    if (video)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc2=size=160x120:rate=25:duration=%1").arg(seconds);
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("aevalsrc='%1':s=48000:c=stereo:d=%2").arg(loudExpression()).arg(seconds);
    if (video)
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-g")
             << QStringLiteral("25");
    args << audioCodec << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit
            && ffmpeg.exitCode() == 0;
}

} // namespace

class tst_ZupWaveform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tonePattern_data();
    void tonePattern();
    void noEnvelope_data();
    void noEnvelope();
    void truncatedFile();
    void keptPerSource();
    void drawnOnTheTimeline();
    void cancelledOnClose();

private:
    QTemporaryDir dir;
    QString withVideo;
    QString longFile;
};

void tst_ZupWaveform::initTestCase()
{
    QVERIFY(dir.isValid());
    withVideo = dir.filePath(QStringLiteral("pattern.mkv"));
    QVERIFY(makePattern(withVideo, {QStringLiteral("-c:a"), QStringLiteral("aac")}, true,
                        kPatternSeconds));
    longFile = dir.filePath(QStringLiteral("long.mkv"));
    QVERIFY(makePattern(longFile, {QStringLiteral("-c:a"), QStringLiteral("flac")}, false, 600));
}

void tst_ZupWaveform::tonePattern_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("codec");
    QTest::addColumn<bool>("video");
    QTest::newRow("AAC beside H.264 in Matroska") << "pattern.mkv" << QStringList() << true;
    QTest::newRow("16-bit PCM in WAV")
            << "pattern.wav" << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}
            << false;
    QTest::newRow("MP3") << "pattern.mp3"
                         << QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}
                         << false;
    QTest::newRow("Opus in Ogg") << "pattern.ogg"
                                 << QStringList{QStringLiteral("-c:a"), QStringLiteral("libopus")}
                                 << false;
}

void tst_ZupWaveform::tonePattern()
{
    QFETCH(QString, name);
    QFETCH(QStringList, codec);
    QFETCH(bool, video);
    const QString path = dir.filePath(name);
    if (!codec.isEmpty() && !QFile::exists(path)
        && !makePattern(path, codec, video, kPatternSeconds))
        QSKIP("ffmpeg cannot write this format here");

    ZupWaveform waveform;
    QSignalSpy finished(&waveform, &ZupWaveform::finished);
    QSignalSpy progress(&waveform, &ZupWaveform::progressChanged);
    waveform.start(path);
    QVERIFY(waveform.isRunning());
    QVERIFY(finished.wait(20000));
    QVERIFY(waveform.isComplete());
    QVERIFY(!waveform.isRunning());
    QCOMPARE(progress.last().at(0).toDouble(), 1.0);
    QVERIFY(qAbs(waveform.knownMs() - kPatternSeconds * 1000) < 100);

    // Each second is loud or silent where the pattern put it; a margin of 30 ms on each side
    // leaves the encoders' smearing at the edges out.
    for (int second = 0; second < kPatternSeconds; ++second) {
        const double peak = waveform.peak(second * 1000 + 30, second * 1000 + 970);
        const QByteArray what = QStringLiteral("second %1: %2").arg(second).arg(peak).toLatin1();
        if (kLoudSeconds.contains(second))
            QVERIFY2(peak > 0.4 && peak < 0.7, what.constData());
        else
            QVERIFY2(peak >= 0.0 && peak < 0.02, what.constData());
    }
    // Fine enough to find the edge of a sound to a few milliseconds: 2.5 ms steps around the
    // start of second 3 are silent before it and loud after it.
    QVERIFY(waveform.peak(2960, 2985) < 0.05);
    QVERIFY(waveform.peak(3015, 3040) > 0.4);
    // Columns read what single peaks read; past the end nothing is known.
    float columns[kPatternSeconds * 10];
    waveform.peaks(0, kPatternSeconds * 1000, columns, kPatternSeconds * 10);
    for (int c = 0; c < kPatternSeconds * 10; ++c) {
        if (c % 10 != 0 && c % 10 != 9)
            QCOMPARE(columns[c] > 0.4f, kLoudSeconds.contains(c / 10));
    }
    QCOMPARE(waveform.peak(kPatternSeconds * 1000 + 500, kPatternSeconds * 1000 + 600), -1.0);
}

void tst_ZupWaveform::noEnvelope_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("makeSilentVideo");
    QTest::newRow("synthetic source") << "testsrc:duration=2" << false;
    QTest::newRow("missing file") << "/nonexistent/file.mkv" << false;
    QTest::newRow("video without sound") << "silent.mp4" << true;
}

void tst_ZupWaveform::noEnvelope()
{
    QFETCH(QString, source);
    QFETCH(bool, makeSilentVideo);
    if (makeSilentVideo) {
        source = dir.filePath(source);
        QVERIFY(ZuTest::makeTestVideo(source, QStringLiteral("160x120"), 1, 25));
    }
    ZupWaveform waveform;
    QSignalSpy failed(&waveform, &ZupWaveform::failed);
    waveform.start(source);
    QVERIFY(failed.wait(10000));
    QVERIFY(!failed.last().at(0).toString().isEmpty());
    QVERIFY(!waveform.isComplete());
    QVERIFY(!waveform.isRunning());
    QCOMPARE(waveform.peak(0, 1000), -1.0);
}

void tst_ZupWaveform::truncatedFile()
{
    // The first half of the file (cut in the middle of a packet): what can be read is the
    // envelope, loud and silent where the pattern put them.
    QFile whole(withVideo);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.mkv"));
    QFile half(cut);
    QVERIFY(half.open(QIODevice::WriteOnly));
    half.write(bytes.left(bytes.size() / 2 + 77));
    half.close();
    ZupWaveform waveform;
    QSignalSpy finished(&waveform, &ZupWaveform::finished);
    waveform.start(cut);
    QVERIFY(finished.wait(20000));
    QVERIFY(waveform.knownMs() > 2000 && waveform.knownMs() < kPatternSeconds * 1000);
    QVERIFY(waveform.peak(1100, 1900) > 0.4);
    QVERIFY(waveform.peak(100, 900) < 0.02);
}

void tst_ZupWaveform::keptPerSource()
{
    ZupWaveform waveform;
    QSignalSpy finished(&waveform, &ZupWaveform::finished);
    waveform.start(withVideo);
    QVERIFY(finished.wait(20000));
    const double loud = waveform.peak(1100, 1900);

    // Another source, then the first again: found at once, without reading it.
    const QString wav = dir.filePath(QStringLiteral("kept.wav"));
    QVERIFY(makePattern(wav, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, false, 2));
    waveform.start(wav);
    QVERIFY(finished.wait(20000));
    waveform.start(withVideo);
    QVERIFY(!waveform.isRunning());
    QVERIFY(waveform.isComplete());
    QCOMPARE(waveform.peak(1100, 1900), loud);
    QVERIFY(finished.wait(1000)); // announced too, for listeners that connect after start()
    QCOMPARE(waveform.keptSources().size(), 2);

    // A file that changed is read again.
    QVERIFY(makePattern(wav, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, false, 3));
    waveform.start(wav);
    QVERIFY(waveform.isRunning());
    QVERIFY(finished.wait(20000));
    QVERIFY(qAbs(waveform.knownMs() - 3000) < 100);
}

void tst_ZupWaveform::drawnOnTheTimeline()
{
    ZupClipPlayer player;
    player.playControl->setManualClock(true);
    QVERIFY(player.open(withVideo));
    // The player's timeline draws the envelope the player computes; a bar of a known size
    // outside the player's layout draws the same.
    QCOMPARE(player.sliderBar->waveform(), player.waveform());
    QTRY_VERIFY_WITH_TIMEOUT(player.waveform()->isComplete(), 20000);
    ZuSliderBar standalone;
    ZuSliderBar *bar = &standalone;
    bar->setWaveform(player.waveform());
    bar->setRange(0, kPatternSeconds * 1000);
    bar->setHoriMargin(10);
    bar->setWaveColor(QColor(0, 255, 0));
    bar->resize(10 + 900 + 10, 30);
    bar->setType(0); // the envelope alone

    auto columnPainted = [bar](const QImage &image, int x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) == qRgb(0, 255, 0))
                return true;
        }
        return false;
    };
    QImage image(bar->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    bar->render(&image);
    // 100 px per second: the middle of each second is painted exactly where it is loud.
    for (int second = 0; second < kPatternSeconds; ++second)
        QCOMPARE(columnPainted(image, 10 + second * 100 + 50), kLoudSeconds.contains(second));

    // Zoomed to seconds 2.5 to 4.5, the silent second 2 gives way to the loud 3 and 4 at the
    // pixel where second 3 begins.
    bar->setView(2500, 4500);
    image.fill(Qt::black);
    bar->render(&image);
    QVERIFY(!columnPainted(image, 10 + 200)); // 2.7 s
    QVERIFY(columnPainted(image, 10 + 250)); // 3.05 s
    QVERIFY(columnPainted(image, 10 + 800)); // 4.3 s
    player.closeMedia();
}

void tst_ZupWaveform::cancelledOnClose()
{
    // Ten minutes of sound take a while to read: closing the player, or opening another
    // source, stops the reading at once and leaves no thread behind.
    {
        ZupClipPlayer player;
        player.playControl->setManualClock(true);
        QVERIFY(player.open(longFile));
        QVERIFY(player.waveform()->isRunning());
        QElapsedTimer clock;
        clock.start();
        player.closeMedia();
        QVERIFY(!player.waveform()->isRunning());
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!player.waveform()->isComplete());
        QCOMPARE(player.waveform()->peak(0, 1000), -1.0);

        QVERIFY(player.open(longFile));
        QVERIFY(player.waveform()->isRunning());
        QVERIFY(player.open(withVideo));
        QTRY_VERIFY_WITH_TIMEOUT(player.waveform()->isComplete(), 20000);
        QCOMPARE(player.waveform()->source(), withVideo);
        // Closed, the timeline shows no envelope; opened again, the kept one is shown at once.
        player.closeMedia();
        QCOMPARE(player.waveform()->peak(1100, 1900), -1.0);
        QVERIFY(player.open(withVideo));
        QVERIFY(player.waveform()->isComplete());
        QVERIFY(player.waveform()->peak(1100, 1900) > 0.4);
        QVERIFY(player.open(longFile));
        QVERIFY(player.waveform()->isRunning());
        // Destroyed while it reads.
    }
    {
        ZupWaveform waveform;
        waveform.start(longFile);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        waveform.cancel();
        QVERIFY(!waveform.isRunning());
        QTest::qWait(50); // what the reader had handed over is dropped, not drawn
        QCOMPARE(waveform.peak(0, 1000), -1.0);
    }
}

QTEST_MAIN(tst_ZupWaveform)
#include "tst_zupwaveform.moc"
