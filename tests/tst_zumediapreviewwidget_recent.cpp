// The player's short cuts to a frame: a seek further on in the group of pictures being decoded
// decodes on instead of starting again from the keyframe, a seek back to a frame decoded lately
// is served from memory, and a drag backwards shows the pictures kept on its way. Each must
// show what a seek from the keyframe shows.

#include "zuplayer_testkit.h"

#include <zumediapreviewwidget.h>
#include <zumediavideoview.h>
#include <zupdatareceiverthread.h>
#include <zupplaycontrolthread.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 150; // 6 s at 25 fps
constexpr int kGop = 50; // groups of 2 s

using ZuPlayerTest::frameNumber;

std::unique_ptr<ZuMediaPreviewWidget> makePlayer()
{
    auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false, false,
                                                         nullptr, false);
    player->playControl->setManualClock(true);
    return player;
}

/// The test video at \a size: kFrames frames in fixed groups of kGop, with B-frames.
bool encodeVideo(const QString &path, QSize size)
{
    ZuPlayerTest::Encoding encoding;
    encoding.width = size.width();
    encoding.height = size.height();
    encoding.frames = kFrames;
    encoding.gop = kGop;
    encoding.fixedGop = true;
    encoding.bFrames = 2;
    return ZuPlayerTest::encodeFrames(path, encoding);
}

/// The frame number the time on screen stands for.
int frameOnScreen(const ZuMediaPreviewWidget &player)
{
    const double sinceStart = player.dataReceiver->pos() - player.startTime() / 1000.0;
    return int(std::floor(sinceStart / 0.04 + 1e-3));
}

/// The presentation times of \a file's frames as ffprobe decodes them, in order; empty on failure.
std::vector<double> framePts(const QString &file)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("frame=best_effort_timestamp_time"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), file});
    std::vector<double> pts;
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return pts;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            pts.push_back(line.trimmed().toDouble());
    }
    std::sort(pts.begin(), pts.end());
    return pts;
}

} // namespace

class tst_ZuMediaPreviewWidgetRecent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seekOnInGroupMatchesSeekFromKeyframe_data();
    void seekOnInGroupMatchesSeekFromKeyframe();
    void seekLandsOnFrameAtTarget_data();
    void seekLandsOnFrameAtTarget();
    void seekBackServedFromMemory();
    void seekBackRightAfterSeeksServedAtOnce_data() { seekLandsOnFrameAtTarget_data(); }
    void seekBackRightAfterSeeksServedAtOnce();
    void dragBackwardsShowsTrueFrames_data();
    void dragBackwardsShowsTrueFrames();

private:
    /// m_video for an empty \a name, else a 4 s source made here with \a encoding; empty when
    /// ffmpeg fails.
    QString sourceOf(const QString &name, const QStringList &encoding);
    /// The source of the row of seekLandsOnFrameAtTarget_data() in \a file, and its frames'
    /// times (none when it cannot be made or read).
    std::vector<double> rowSource(QString *file);
    QString m_video;
    QString m_largeVideo; ///< large enough that what a drag passes is kept reduced
    QTemporaryDir m_dir;
};

void tst_ZuMediaPreviewWidgetRecent::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    if (!ZuPlayerTest::haveFfmpeg())
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    m_video = m_dir.filePath(QStringLiteral("gop50.mp4"));
    QVERIFY(encodeVideo(m_video, QSize(320, 240)));
}

QString tst_ZuMediaPreviewWidgetRecent::sourceOf(const QString &name, const QStringList &encoding)
{
    if (name.isEmpty())
        return m_video;
    const QString file = m_dir.filePath(name);
    if (QFileInfo::exists(file))
        return file;
    const bool made = ZuPlayerTest::runFfmpeg(
            QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=320x240:rate=50:duration=4")}
            + encoding + QStringList{file});
    return made ? file : QString();
}

std::vector<double> tst_ZuMediaPreviewWidgetRecent::rowSource(QString *file)
{
    QFETCH(QString, name);
    QFETCH(QStringList, encoding);
    *file = sourceOf(name, encoding);
    return file->isEmpty() ? std::vector<double>() : framePts(*file);
}

void tst_ZuMediaPreviewWidgetRecent::seekOnInGroupMatchesSeekFromKeyframe_data()
{
    QTest::addColumn<int>("fromMs");
    QTest::addColumn<int>("toMs");
    QTest::addColumn<int>("frame");
    QTest::newRow("first group") << 240 << 1400 << 35;
    QTest::newRow("to the group's last frame") << 2100 << 3999 << 99;
    QTest::newRow("third group") << 4100 << 5900 << 147;
}

void tst_ZuMediaPreviewWidgetRecent::seekOnInGroupMatchesSeekFromKeyframe()
{
    QFETCH(int, fromMs);
    QFETCH(int, toMs);
    QFETCH(int, frame);
    auto onward = makePlayer();
    QVERIFY2(onward->open(m_video), qPrintable(onward->errorString()));
    onward->setPos(fromMs);
    QTRY_COMPARE(frameNumber(onward->makeCurrentVideoDataToImage()), fromMs / 40);
    QTRY_VERIFY(!onward->isBusy());
    onward->setPos(toMs);
    QTRY_COMPARE(frameNumber(onward->makeCurrentVideoDataToImage()), frame);
    QCOMPARE(frameOnScreen(*onward), frame);

    // The same frame reached from after it: decoded from the keyframe.
    auto fromKeyframe = makePlayer();
    QVERIFY(fromKeyframe->open(m_video));
    fromKeyframe->setPos(5900);
    QTRY_COMPARE(frameNumber(fromKeyframe->makeCurrentVideoDataToImage()), 147);
    fromKeyframe->setPos(toMs);
    QTRY_COMPARE(frameNumber(fromKeyframe->makeCurrentVideoDataToImage()), frame);
    QTRY_VERIFY(!onward->isBusy() && !fromKeyframe->isBusy());
    QCOMPARE(onward->makeCurrentVideoDataToImage(), fromKeyframe->makeCurrentVideoDataToImage());
    QCOMPARE(onward->videoView->image(), fromKeyframe->videoView->image());

    // Steps go on from the frame reached.
    onward->nextFrame();
    QTRY_COMPARE(frameOnScreen(*onward), frame + 1);
    QCOMPARE(frameNumber(onward->makeCurrentVideoDataToImage()), frame + 1);
}

void tst_ZuMediaPreviewWidgetRecent::seekLandsOnFrameAtTarget_data()
{
    QTest::addColumn<QString>("name"); ///< made here unless empty: the 2 s groups above
    QTest::addColumn<QStringList>("encoding");
    // Frames left out of a 50 fps source here and there: gaps of 20, 40 and 60 ms.
    const QStringList
            variable{QStringLiteral("-vf"),
                     QStringLiteral("select='not(eq(mod(n\\,5)\\,1)+eq(mod(n\\,7)\\,3))'"),
                     QStringLiteral("-fps_mode"),
                     QStringLiteral("vfr"),
                     QStringLiteral("-c:v"),
                     QStringLiteral("libx264"),
                     QStringLiteral("-bf"),
                     QStringLiteral("3"),
                     QStringLiteral("-g"),
                     QStringLiteral("60")};
    QTest::newRow("B-frames, MP4") << QString() << QStringList();
    QTest::newRow("variable rate, B-frames, Matroska") << "vfr.mkv" << variable;
    QTest::newRow("variable rate, B-frames, MPEG-TS") << "vfr.ts" << variable;
}

// A seek ends on the last frame shown at or before its target, read from the packets where it
// can be without waiting for the next frame: at a frame's own time and just before the next.
void tst_ZuMediaPreviewWidgetRecent::seekLandsOnFrameAtTarget()
{
    QString file;
    const std::vector<double> pts = rowSource(&file);
    QVERIFY(pts.size() > 100);

    auto player = makePlayer();
    QVERIFY2(player->open(file), qPrintable(player->errorString()));
    const double start = player->startTime() / 1000.0;
    // Forward inside a group, across groups and back, each frame at its time and 1 ms before
    // the next frame.
    const size_t frames[] = {3, 17, 18, 40, 96, 61, 62, 11, 130, 75};
    for (size_t i : frames) {
        for (const double at : {pts[i], pts[i + 1] - 0.001}) {
            const int ms = int(std::lround((at - start) * 1000.0));
            player->setPos(ms);
            QTRY_VERIFY(!player->isBusy());
            QVERIFY2(std::fabs(player->dataReceiver->pos() - pts[i]) < 5e-4,
                     qPrintable(QStringLiteral("at %1 ms: %2 s shown, frame %3 is at %4 s")
                                        .arg(ms)
                                        .arg(player->dataReceiver->pos())
                                        .arg(i)
                                        .arg(pts[i])));
        }
    }
}

void tst_ZuMediaPreviewWidgetRecent::seekBackServedFromMemory()
{
    auto player = makePlayer();
    QVERIFY2(player->open(m_video), qPrintable(player->errorString()));
    player->setPos(1250);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 31);
    QTRY_VERIFY(!player->isBusy());
    const QImage shown = player->videoView->image();
    const QImage full = player->makeCurrentVideoDataToImage();
    // Another group, and back within the second.
    player->setPos(5000);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 125);
    player->setPos(1250);
    QTRY_COMPARE(frameOnScreen(*player), 31);
    QCOMPARE(player->videoView->image(), shown);
    QCOMPARE(player->makeCurrentVideoDataToImage(), full);

    // The frames around it follow as after any seek.
    player->nextFrame();
    QTRY_COMPARE(frameOnScreen(*player), 32);
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 32);
    player->preFrame();
    player->preFrame();
    QTRY_COMPARE(frameOnScreen(*player), 30);
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 30);
    QCOMPARE(frameNumber(player->videoView->image()), 30);

    // Twice in a row from memory, the second before the first has decoded to its frame.
    player->setPos(4200);
    QTRY_COMPARE(frameOnScreen(*player), 105);
    QTRY_VERIFY(!player->isBusy());
    player->setPos(1250);
    QTRY_COMPARE(frameOnScreen(*player), 31);
    QCOMPARE(player->videoView->image(), shown);
    player->setPos(4200);
    QTRY_COMPARE(frameOnScreen(*player), 105);
    QTRY_VERIFY(!player->isBusy());
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 105);
    QCOMPARE(frameNumber(player->videoView->image()), 105);
}

// Seeks in quick succession, each to another group of pictures, as a user jumps between two
// places: the frame left is kept as it was shown, though the decoder was flushed before it put
// out the next picture, and though the seek that left it was itself served from memory. Going
// back to either is shown at the call, the same picture as its decode, and steps go on from it.
void tst_ZuMediaPreviewWidgetRecent::seekBackRightAfterSeeksServedAtOnce()
{
    QString file;
    const std::vector<double> pts = rowSource(&file);
    QVERIFY(pts.size() > 100);
    const bool numbered = file == m_video;

    auto player = makePlayer();
    QVERIFY2(player->open(file), qPrintable(player->errorString()));
    const double start = player->startTime() / 1000.0;
    auto shows = [&](size_t frame) {
        return std::fabs(player->dataReceiver->pos() - pts[frame]) < 5e-4;
    };
    auto describe = [&](size_t frame) {
        return QStringLiteral("%1 s shown, frame %2 is at %3 s")
                .arg(player->dataReceiver->pos())
                .arg(frame)
                .arg(pts[frame]);
    };
    // Just before the next frame: the frame is known as the target's from the packets read.
    auto justBefore = [&](size_t frame) {
        return int(std::lround((pts[frame + 1] - start) * 1000.0)) - 1;
    };
    for (const size_t a : {size_t(17), size_t(61), size_t(96)}) {
        const size_t b = (a + 70) % (pts.size() - 2);
        player->setPos(justBefore(a));
        QTRY_VERIFY2(shows(a), qPrintable(describe(a)));
        const QImage shownA = player->videoView->image();
        const QImage fullA = player->makeCurrentVideoDataToImage();
        player->setPos(justBefore(b));
        QTRY_VERIFY2(shows(b), qPrintable(describe(b)));
        const QImage shownB = player->videoView->image();
        QTRY_VERIFY(!player->isBusy());

        player->setPos(justBefore(a));
        QCoreApplication::sendPostedEvents();
        QVERIFY2(shows(a), qPrintable(describe(a)));
        QCOMPARE(player->videoView->image(), shownA);
        QCOMPARE(player->makeCurrentVideoDataToImage(), fullA);
        QTRY_VERIFY(!player->isBusy());

        player->setPos(justBefore(b));
        QCoreApplication::sendPostedEvents();
        QVERIFY2(shows(b), qPrintable(describe(b)));
        QCOMPARE(player->videoView->image(), shownB);

        player->nextFrame();
        QTRY_VERIFY2(shows(b + 1), qPrintable(describe(b + 1)));
        if (numbered)
            QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), int(b + 1));
        player->preFrame();
        player->preFrame();
        QTRY_VERIFY2(shows(b - 1), qPrintable(describe(b - 1)));
        if (numbered)
            QCOMPARE(frameNumber(player->videoView->image()), int(b - 1));
    }
}

void tst_ZuMediaPreviewWidgetRecent::dragBackwardsShowsTrueFrames_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("kept as they are") << QSize(320, 240);
    QTest::newRow("kept reduced") << QSize(960, 540);
}

void tst_ZuMediaPreviewWidgetRecent::dragBackwardsShowsTrueFrames()
{
    QFETCH(QSize, size);
    const bool large = size != QSize(320, 240);
    if (large && m_largeVideo.isEmpty()) {
        const QString path = m_dir.filePath(QStringLiteral("gop50_large.mp4"));
        QVERIFY(encodeVideo(path, size));
        m_largeVideo = path;
    }
    auto player = makePlayer();
    if (large) {
        // In a window smaller than the video, as a person sees it: pictures come scaled.
        player->resize(640, 480);
        player->show();
        QVERIFY(QTest::qWaitForWindowExposed(player.get()));
    }
    QVERIFY2(player->open(large ? m_largeVideo : m_video), qPrintable(player->errorString()));
    player->setPos(5800);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 145);
    QTRY_VERIFY(!player->isBusy());
    // The thumb dragged back to the start, a move every 20 ms: whatever is on screen on the
    // way is the frame its time says.
    int ms = 5800;
    QTimer drag;
    drag.setTimerType(Qt::PreciseTimer);
    connect(&drag, &QTimer::timeout, &drag, [&] {
        ms = qMax(200, ms - 120);
        player->scrubTo(ms);
    });
    drag.start(20);
    double seen = player->dataReceiver->pos();
    int pictures = 0;
    while (ms > 200) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (player->dataReceiver->pos() == seen)
            continue;
        seen = player->dataReceiver->pos();
        ++pictures;
        const int frame = frameOnScreen(*player);
        QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), frame);
        QCOMPARE(frameNumber(player->videoView->image()), frame);
        // The picture of a reduced copy is still handed over at the video's size.
        QCOMPARE(player->makeCurrentVideoDataToImage().size(), size);
    }
    drag.stop();
    QTRY_COMPARE(frameOnScreen(*player), 5);
    QTRY_VERIFY(!player->isBusy());
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 5);
    QVERIFY2(pictures > 3, qPrintable(QString::number(pictures)));
}

QTEST_MAIN(tst_ZuMediaPreviewWidgetRecent)

#include "tst_zumediapreviewwidget_recent.moc"
