// The player's short cuts to a frame: a seek further on in the group of pictures being decoded
// decodes on instead of starting again from the keyframe, a seek back to a frame decoded lately
// is served from memory, and a drag backwards shows the pictures kept on its way. Each must
// show what a seek from the keyframe shows.

#include "zuplayer_testkit.h"

#include <zumediapreviewwidget.h>
#include <zumediavideoview.h>
#include <zupdatareceiverthread.h>
#include <zupplaycontrolthread.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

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

} // namespace

class tst_ZuMediaPreviewWidgetRecent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seekOnInGroupMatchesSeekFromKeyframe_data();
    void seekOnInGroupMatchesSeekFromKeyframe();
    void seekBackServedFromMemory();
    void dragBackwardsShowsTrueFrames_data();
    void dragBackwardsShowsTrueFrames();

private:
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
