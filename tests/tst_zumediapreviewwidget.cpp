/*
 * Drives ZuMediaPreviewWidget through opening, seeking, stepping, playing and closing, and tells
 * which frame is on show by reading its number out of the picture itself. initTestCase() encodes
 * small clips into a temporary directory that the later tests share; where the tools are missing,
 * the tests that need those clips are skipped. Most tests put the player on a manual clock, so
 * playback moves by the milliseconds given to advanceClock(). Answers come back through the event
 * loop, which is why results are awaited with the QTRY macros. At 25 fps a frame lasts 40 ms, so a
 * time divided by 40 and rounded down is the expected frame.
 */
#include "zuplayer_testkit.h"

#include <zumediapreviewwidget.h>

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTransform>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 75; // 3 s at 25 fps
// Keyframes fall on frames 0, 25 and 50, which makes three groups: 0 to 24, 25 to 49 and 50 to 74.
// Many of the targets below are chosen by where they lie in these groups.
constexpr int kGop = 25;

using ZuPlayerTest::frameNumber;
using ZuPlayerTest::meanDifference;

using ZuPlayerTest::haveFfmpeg;
using ZuPlayerTest::runFfmpeg;

/// Encodes kFrames frames at 25 fps with a keyframe every kGop frames (and B-frames) into
/// \a path; \a extraArgs go before the output name.
bool encodeVideo(const QString &path, const QStringList &extraArgs = {})
{
    // The encoding is described by the constants above, so the expected frame numbers in the tests
    // hold for each file made here. Changing a constant moves those numbers.
    ZuPlayerTest::Encoding encoding;
    encoding.width = kWidth;
    encoding.height = kHeight;
    encoding.frames = kFrames;
    encoding.gop = kGop;
    encoding.fixedGop = true;
    encoding.bFrames = 2;
    encoding.extraArgs = extraArgs;
    return ZuPlayerTest::encodeFrames(path, encoding);
}

std::unique_ptr<ZuMediaPreviewWidget> makePlayer()
{
    // The player has no parent and belongs to the caller. On the manual clock playback stands
    // still until advanceClock() is called, so a test does not depend on how fast the machine is.
    auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false, false,
                                                         nullptr, false);
    player->playControl->setManualClock(true);
    return player;
}

bool near(double a, double b)
{
    // Both values are in seconds. The tolerance is a hundredth of a millisecond, enough for
    // rounding in doubles and far below the 0.04 s between two frames.
    return qAbs(a - b) < 1e-5;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data supplies the rows for the slot of the same name without the ending. All of them work on
// this one object, so the files made in m_dir stay available until the last test is done.
class tst_ZuMediaPreviewWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void construction();
    void viewKeepsAspectRatio_data();
    void viewKeepsAspectRatio();
    void timelineToolTip();
    void shownPlayerKeepsFullFrames();
    void stillPictureSharpAfterResize();
    void preparedPicturesMatchTheirFrames_data();
    void preparedPicturesMatchTheirFrames();
    void halfSizePicturesMatchTheirFrames_data();
    void halfSizePicturesMatchTheirFrames();
    void formatTime_data();
    void formatTime();

    void openSource_data();
    void openSource();
    void seekShowsExactFrame_data();
    void seekShowsExactFrame();
    void seekBurstKeepsNewest();
    void dragShowsRequestedFrames_data();
    void dragShowsRequestedFrames();
    void frameSteps_data();
    void frameSteps();
    void playToEnd_data();
    void playToEnd();
    void manualClockAfterOpen();
    void snapshotMonitoring();
    void buttonsDriveTransport();
    void sourceWithoutPicture_data();
    void sourceWithoutPicture();
    void badSources_data();
    void badSources();
    void nameLikeAProtocolIsAFile();
    void openFromMemory_data();
    void openFromMemory();
    void refusedFromMemory_data();
    void refusedFromMemory();
    void undecodablePictures_data();
    void undecodablePictures();
    void rotatedVideo();
    void damagedStreamPlaysOn_data();
    void damagedStreamPlaysOn();
    void closeWhileDecoding();
    void sourceGoneWhilePlaying_data();
    void sourceGoneWhilePlaying();
    void stress();

private:
    QString videoPath(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    QTemporaryDir m_dir;
    // True when all four clips were encoded. Tests ask this one flag whichever clip they use, so a
    // single failed encoding skips every test that needs a video.
    bool m_haveVideo = false;
    bool m_haveAudio = false;
    double m_tsStart = 0.0;
};

void tst_ZuMediaPreviewWidget::initTestCase()
{
    // QStandardPaths then answers with separate test locations, so nothing that is looked up
    // through it touches the user's own settings or data.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Leaving here keeps both flags false. The tests on synthetic sources still run, and those
    // that need an encoded file skip themselves.
    if (!haveFfmpeg())
        return;
    // The calls are chained with &&, so the first failure ends the encoding and leaves the flag
    // false. The transport stream is shifted by ten seconds, to show that positions are counted
    // from the start of the stream and not from zero.
    m_haveVideo = encodeVideo(videoPath("gop25.mp4"))
            && encodeVideo(videoPath("offset.ts"),
                           {QStringLiteral("-f"), QStringLiteral("mpegts"),
                            QStringLiteral("-output_ts_offset"), QStringLiteral("10")})
            // An elementary stream without a container: the demuxer cannot seek in it.
            && encodeVideo(videoPath("raw.h264"), {QStringLiteral("-f"), QStringLiteral("h264")})
            // One group of pictures longer than the frames a seek keeps for stepping back.
            && encodeVideo(videoPath("gop75.mp4"),
                           {QStringLiteral("-g"), QString::number(kFrames),
                            QStringLiteral("-keyint_min"), QString::number(kFrames)});
    // The sound file has a flag of its own because it needs no libx264: an ffmpeg without that
    // encoder can still serve the sound tests.
    m_haveAudio = runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-c:a"),
                             QStringLiteral("pcm_s16le"), videoPath("sound.wav")});
}

void tst_ZuMediaPreviewWidget::construction()
{
    auto player = makePlayer();
    QVERIFY(player->controlBar);
    auto *bar = qobject_cast<QBoxLayout *>(player->controlBar->layout());
    QVERIFY(bar);
    // The bar starts out empty. It is filled when the widget is shown without a layout of its own,
    // which the end of this test checks.
    QCOMPARE(bar->count(), 0);
    for (QToolButton *button :
         {player->playButton, player->pauseButton, player->stopButton, player->muteButton,
          player->remainingTimeButton, player->fitButton}) {
        QVERIFY(button);
        QVERIFY(!button->objectName().isEmpty());
        QVERIFY(!button->toolTip().isEmpty());
    }
    QVERIFY(player->seekSlider);
    QVERIFY(player->infoLabel);
    QVERIFY(player->timeLabel);
    QVERIFY(player->videoView);
    QVERIFY(player->dataReceiver);
    QVERIFY(player->playControl);
    QVERIFY(!player->showRemainingTime);
    QVERIFY(!player->holdAtEnd);
    QVERIFY(player->videoView->togglePlayOnClick);
    QVERIFY(!player->isOpened());
    QVERIFY(player->isStoped());
    QVERIFY(player->makeCurrentVideoDataToImage().isNull());
    // Nothing open: every command is harmless.
    player->play();
    // With no source there is no frame to go to, so the steps, the seek and play() must leave the
    // player stopped. The check after them looks at isPlaying().
    player->nextFrame();
    player->preFrame();
    player->setPos(1000);
    QVERIFY(!player->isPlaying());

    // Shown without a layout of its own, the widget arranges its members itself.
    player->resize(400, 300);
    // The layout is expected right after show(), without a turn of the event loop, so the checks
    // below do not wait.
    player->show();
    QVERIFY(player->layout());
    QVERIFY(player->seekSlider->isVisible());
    QVERIFY(bar->count() > 0);
}

void tst_ZuMediaPreviewWidget::viewKeepsAspectRatio_data()
{
    QTest::addColumn<QSize>("view");
    // The smaller scale decides and the rest is split into two bars. In an 800x300 view the height
    // limits: 300 * 4 / 3 gives a width of 400, and (800 - 400) / 2 puts the left edge at 200. In
    // a 400x600 view the width limits: the picture is 300 high and starts at (600 - 300) / 2 =
    // 150.
    QTest::addColumn<QRect>("picture");
    // A 320x240 (4:3) picture.
    QTest::newRow("wide view: bars left and right") << QSize(800, 300) << QRect(200, 0, 400, 300);
    QTest::newRow("tall view: bars above and below") << QSize(400, 600) << QRect(0, 150, 400, 300);
    QTest::newRow("exact fit") << QSize(640, 480) << QRect(0, 0, 640, 480);
}

void tst_ZuMediaPreviewWidget::viewKeepsAspectRatio()
{
    QFETCH(QSize, view);
    QFETCH(QRect, picture);
    auto player = makePlayer();
    QVERIFY(player->open(QStringLiteral("testsrc:duration=1,size=320x240")));
    QTRY_VERIFY(!player->makeCurrentVideoDataToImage().isNull());
    ZuMediaVideoView *v = player->videoView;
    v->setParent(nullptr); // on its own, to control its size exactly
    v->resize(view);
    v->show();
    QCOMPARE(v->pictureRect(), picture);
    // What is painted: the picture inside, black bars outside.
    const QImage shot = v->grab().toImage();
    // The frame number is read from the area that pictureRect() names. It can be read there only
    // if the picture was really painted into that rectangle, so this ties the reported geometry to
    // the pixels.
    QCOMPARE(frameNumber(shot.copy(picture)), 0);
    if (picture.left() > 0)
        QCOMPARE(shot.pixelColor(picture.left() / 2, view.height() / 2), QColor(Qt::black));
    if (picture.top() > 0)
        QCOMPARE(shot.pixelColor(view.width() / 2, picture.top() / 2), QColor(Qt::black));
    // Without fitting, the picture keeps the video's own 320x240 whatever the size of the view.
    v->setFitToWindow(false);
    QCOMPARE(v->pictureRect().size(), QSize(320, 240));
    // Back under the player, the view is deleted with it as a QObject child. A view left without a
    // parent would have to be deleted by hand.
    v->setParent(player.get());
}

void tst_ZuMediaPreviewWidget::timelineToolTip()
{
    auto player = makePlayer();
    QVERIFY(player->open(QStringLiteral("testsrc:duration=10")));
    QSlider timeline(Qt::Horizontal);
    // The range is the 10 s of the source in milliseconds over 1000 pixels, so a pixel stands for
    // about 10 ms. The slider's value stays 0, so a tip made from the value would read 00:00:00
    // and be told apart from the time under the cursor.
    timeline.setRange(0, 10000);
    timeline.resize(1000, 20);
    timeline.show();
    QVERIFY(QTest::qWaitForWindowExposed(&timeline));
    player->addNeedTextProgressWidget(&timeline);
    // The time under the cursor, not the slider's value.
    const QPoint at(timeline.style()->sliderPositionFromValue(0, 10000, 6500, timeline.width()), 10);
    // The target of 6500 ms lies half a second from either neighbouring second. The error of a few
    // pixels that comes with the style's handle width cannot carry it over, and the text drops the
    // half: 00:00:06.
    QHelpEvent help(QEvent::ToolTip, at, timeline.mapToGlobal(at));
    // Sent directly, the event reaches the filter or handler at once and does not depend on the
    // real mouse or on the hover delay.
    QApplication::sendEvent(&timeline, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("00:00:06"));
    // The tip is shared by the whole application and would otherwise still be up when the next
    // test starts.
    QToolTip::hideText();
}

void tst_ZuMediaPreviewWidget::stillPictureSharpAfterResize()
{
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    auto player = makePlayer();
    player->resize(300, 260);
    player->show();
    QVERIFY(QTest::qWaitForWindowExposed(player.get()));
    QVERIFY(player->open(videoPath("gop25.mp4")));
    player->setPos(1250);
    // 1250 / 40 is 31.25, so frame 31 is on screen. The picture is taken from the view here, not
    // from makeCurrentVideoDataToImage(), because the scaled copy is what this test is about.
    QTRY_COMPARE(frameNumber(player->videoView->image()), 31);
    const QSize small = player->videoView->image().size();

    // Paused, nothing new is decoded: the picture on screen is made again at the new size.
    player->resize(900, 700);
    QTRY_COMPARE(player->videoView->image().size(), player->videoView->pictureRect().size());
    // The two sizes compared above also agreed before the resize. Only the growth shows that a new
    // picture was made and that the comparison did not pass on the old one.
    QVERIFY(player->videoView->image().width() > small.width());
    QCOMPARE(frameNumber(player->videoView->image()), 31);
    QVERIFY(!player->isPlaying());
}

void tst_ZuMediaPreviewWidget::shownPlayerKeepsFullFrames()
{
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    auto player = makePlayer();
    player->resize(700, 500);
    player->show();
    QVERIFY(QTest::qWaitForWindowExposed(player.get()));
    QVERIFY(player->open(videoPath("gop25.mp4")));
    player->setPos(1250);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 31);
    // The screen gets the picture at the view's size, callers get the frame at its own.
    QCOMPARE(player->makeCurrentVideoDataToImage().size(), QSize(kWidth, kHeight));
    QCOMPARE(player->videoView->image().size(), player->videoView->pictureRect().size());
    // Were the view 320x240 by chance, a scaled picture and a full frame would have the same size
    // and the comparisons above would tell nothing.
    QVERIFY(player->videoView->image().size() != QSize(kWidth, kHeight));
    QCOMPARE(frameNumber(player->videoView->image()), 31);
    player->fitButton->click(); // actual size from the next frame on
    player->nextFrame();
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 32);
    QCOMPARE(player->videoView->image().size(), QSize(kWidth, kHeight));
}

void tst_ZuMediaPreviewWidget::preparedPicturesMatchTheirFrames_data()
{
    QTest::addColumn<QSize>("viewSize"); // empty: as the player's layout makes it
    QTest::newRow("view larger than the video") << QSize();
    // Pictures at half the video's size or less are shrunk by halves before they are scaled.
    QTest::newRow("view under half the video") << QSize(150, 110);
    // Exactly half: the picture wanted next is made in bands by several threads at once.
    QTest::newRow("view at half the video") << QSize(kWidth / 2, kHeight / 2);
}

// The pictures of the frames next to the one on screen, and of the coming ones while playing,
// are made ahead on other threads: the screen must still show the very frame reported, at the
// view's size of the moment, in the frame's colours. Picture memory is used again: a picture
// somebody still holds must never change under them.
void tst_ZuMediaPreviewWidget::preparedPicturesMatchTheirFrames()
{
    QFETCH(QSize, viewSize);
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    auto player = makePlayer();
    player->resize(700, 500);
    // The size is fixed before the window is shown, so the first pictures are already made at the
    // size the row is about.
    if (!viewSize.isEmpty())
        player->videoView->setFixedSize(viewSize);
    player->show();
    QVERIFY(QTest::qWaitForWindowExposed(player.get()));
    QVERIFY(player->open(videoPath("gop25.mp4")));
    player->setPos(1250);
    int expected = 31;
    // Checks one frame in four ways: the position reported, the number in the picture, the size of
    // the picture, and its colours. The position comes first because it is the one that has to be
    // awaited; the picture must agree by then.
    auto shows = [&](int frame) {
        // This clip starts at zero, so the position in seconds times 25 is the frame number.
        // Rounding is needed because a product such as 1.24 * 25 may come out slightly below 31.
        QTRY_COMPARE(qRound(player->dataReceiver->pos() * 25), frame);
        const QImage shown = player->videoView->image();
        QCOMPARE(frameNumber(shown), frame);
        QCOMPARE(shown.size(), player->videoView->pictureRect().size());
        // The full frame, shrunk by Qt, serves as the reference. The two scalers do not give equal
        // bytes, so a mean difference below 8 is accepted; swapped channels or another frame's
        // colours would exceed what scaling explains.
        const QImage full = player->makeCurrentVideoDataToImage().scaled(shown.size(),
                                                                         Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation);
        QVERIFY2(meanDifference(shown, full) < 8.0, qPrintable(QString::number(frame)));
    };
    shows(expected);
    // Copying a QImage shares its pixels, whereas copy() duplicates them. Should the player write
    // into memory that is still held here, kept would change and keptBytes would not.
    const QImage kept = player->videoView->image();
    const QImage keptBytes = kept.copy();
    for (int i = 0; i < 4; ++i) {
        player->nextFrame();
        shows(++expected);
    }
    // The view changes size: what was made ahead at the old size is not shown.
    const QSize before = player->videoView->pictureRect().size();
    // In the rows with a fixed view a larger or smaller window would leave the view as it is, so
    // the view itself is made smaller: 150x110 becomes 130x95, and 160x120 becomes 140x105.
    if (viewSize.isEmpty())
        player->resize(560, 420);
    else
        player->videoView->setFixedSize(viewSize - QSize(20, 15));
    // The next step is issued after the new geometry is in force. Otherwise its picture could
    // rightly be made at the old size.
    QTRY_VERIFY(player->videoView->pictureRect().size() != before);
    player->nextFrame();
    shows(++expected);
    for (int i = 0; i < 3; ++i) {
        player->preFrame();
        shows(--expected);
    }
    // A burst of steps, each taken before the previous picture is shown.
    for (int i = 0; i < 5; ++i)
        player->nextFrame();
    // The count so far is 31, then 35 after four steps, 36 after the resize, 33 after three steps
    // back, and now 38.
    expected += 5;
    shows(expected);

    // Playback on the test clock reports every frame, each with its own picture.
    std::vector<std::pair<int, int>> seen; // frame reported, frame pictured
    // ptsChanged is emitted for the frames passed only while monitoring is on, so it has to be set
    // before play().
    player->dataReceiver->monitoring = true;
    // With the player as context the lambda runs in the player's thread. It reads the view at the
    // moment of the report, which is what pairs each reported frame with its picture.
    connect(player->dataReceiver, &ZupDataReceiverThread::ptsChanged, player.get(), [&](double pts) {
        seen.emplace_back(qRound(pts * 25), frameNumber(player->videoView->image()));
    });
    bool finished = false;
    connect(player->playControl, &ZupPlayControlThread::playFinished, player.get(), [&] {
        finished = true;
        player->dataReceiver->monitoring = false; // stop() then goes back to the first frame
    });
    player->play();
    // One jump of a minute goes far beyond the 3 s of video. Frames must still be delivered one by
    // one and not skipped to the end.
    player->playControl->advanceClock(60000);
    QTRY_VERIFY(finished);
    // Frame 38 was on screen before play() and is not reported again, so the frames 39 to 74
    // remain: 75 - 1 - 38 = 36 reports.
    QCOMPARE(int(seen.size()), kFrames - 1 - expected);
    for (size_t i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].first, expected + 1 + int(i));
        QCOMPARE(seen[i].second, seen[i].first);
    }
    // Different addresses confirm that the copy has pixels of its own. With shared ones the
    // comparison that follows could not fail.
    QVERIFY(kept.constBits() != keptBytes.constBits());
    QVERIFY(kept == keptBytes);
}

void tst_ZuMediaPreviewWidget::halfSizePicturesMatchTheirFrames_data()
{
    QTest::addColumn<QStringList>("encoding");
    // At half width a row of the 320 wide picture has 160 pixels, twenty whole groups of eight.
    // The 300 wide one gives 150, eighteen groups and six pixels left over.
    QTest::addColumn<QSize>("size");
    const QSize size(kWidth, kHeight);
    QTest::newRow("studio range, colour space unstated")
            << QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")} << size;
    QTest::newRow("studio range, BT.709")
            << QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                           QStringLiteral("-colorspace"), QStringLiteral("bt709")}
            << size;
    QTest::newRow("full range") << QStringList{QStringLiteral("-pix_fmt"),
                                               QStringLiteral("yuvj420p"),
                                               QStringLiteral("-color_range"), QStringLiteral("pc")}
                                << size;
    // Rows whose pixels do not come in whole groups of eight.
    QTest::newRow("odd width") << QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
                               << QSize(300, 200);
}

// A picture shown at half the video's size is the frame itself made smaller: the same colours as
// the frame at its own size, and fine detail averaged out rather than sampled into stripes.
void tst_ZuMediaPreviewWidget::halfSizePicturesMatchTheirFrames()
{
    QFETCH(QStringList, encoding);
    QFETCH(QSize, size);
    const int width = size.width();
    const int height = size.height();
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    // Top: one-pixel stripes, upright on the left and lying on the right; below: saturated
    // colours and a ramp from black to white.
    QImage pattern(width, height, QImage::Format_RGB32);
    // The eight colours fill blocks of 40 by 30 pixels, four to a row, and the second row of
    // blocks goes on with the fifth colour. In a 320x240 pattern the pixel at x = 50, y = 155 has
    // column 1 and row 35 / 30 = 1, so it takes index 1 + 1 * 4 = 5, the magenta one. The index
    // wraps after two rows.
    const QRgb colours[] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),    qRgb(0, 0, 255),
                            qRgb(255, 255, 0), qRgb(0, 255, 255),  qRgb(255, 0, 255),
                            qRgb(255, 128, 0), qRgb(224, 172, 140)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // In the upper half the parity of x or of y picks black or white, which gives stripes
            // one pixel wide. In the ramp red alone changes while green stays 128 and blue 64: at
            // a width of 320 it runs from 0 at x = 160 to 255 * 159 / 159 = 255 at x = 319.
            QRgb px;
            if (y < height / 2)
                px = ((x < width / 2 ? x : y) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            else if (x < width / 2)
                px = colours[(x / 40 + (y - height / 2) / 30 * 4) % 8];
            else
                px = qRgb(255 * (x - width / 2) / (width / 2 - 1), 128, 64);
            pattern.setPixel(x, y, px);
        }
    }
    const QString image = videoPath("pattern.png");
    const QString video = videoPath("pattern.mp4");
    QVERIFY(pattern.save(image));
    // With a quantiser of 0 libx264 encodes without loss, so a difference found below comes from
    // the conversion of colours or from the shrinking, not from compression.
    QVERIFY(runFfmpeg(QStringList{QStringLiteral("-i"), image, QStringLiteral("-frames:v"),
                                  QStringLiteral("2"), QStringLiteral("-c:v"),
                                  QStringLiteral("libx264"), QStringLiteral("-qp"),
                                  QStringLiteral("0")}
                      + encoding + QStringList{video}));

    auto player = makePlayer();
    // Half the width and half the height, so one pixel on screen stands for a block of two by two
    // in the frame.
    player->videoView->setFixedSize(width / 2, height / 2);
    player->show();
    QVERIFY(QTest::qWaitForWindowExposed(player.get()));
    QVERIFY(player->open(video));
    QTRY_COMPARE(player->videoView->image().size(), QSize(width / 2, height / 2));
    const QImage half = player->videoView->image();
    // Both pictures come from the same player and the same frame. Colour conversion is therefore
    // judged by agreement between the two, not against the pattern that was drawn.
    const QImage full = player->makeCurrentVideoDataToImage();
    QCOMPARE(full.size(), size);

    // Counts single channel values, three to a pixel. For a half picture of 160x120 the limit is
    // 19200 * 3 / 100 = 576 out of 57600 values, which is one in a hundred.
    int far = 0;
    int worstStripe = 0;
    for (int y = 0; y < half.height(); ++y) {
        for (int x = 0; x < half.width(); ++x) {
            const QRgb shown = half.pixel(x, y);
            for (int shift : {0, 8, 16}) {
                // Sums one channel over the four frame pixels behind this one: k runs through
                // (0,0), (1,0), (0,1) and (1,1). Adding 2 before dividing by 4 rounds to nearest.
                // A block of the stripes with values 0, 255, 0, 255 sums to 510, and 512 / 4 is
                // 128.
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += (full.pixel(2 * x + k % 2, 2 * y + k / 2) >> shift) & 0xff;
                const int value = int(shown >> shift) & 0xff;
                // A deviation of up to 3 is taken as rounding in the two ways of getting there.
                far += qAbs(value - (sum + 2) / 4) > 3 ? 1 : 0;
                // (the colours below bleed into the last rows of stripes when the chroma is
                // subsampled for encoding)
                if (y < half.height() / 2 - 2)
                    worstStripe = qMax(worstStripe, qAbs(value - 128));
            }
        }
    }
    // Where four different pixels reach beyond white or black a little may differ.
    QVERIFY2(far <= half.width() * half.height() * 3 / 100,
             qPrintable(QStringLiteral("%1 values differ").arg(far)));
    // Averaged stripes come out near 128 whichever way they run. Picking one pixel out of each
    // block would give black or white instead, about 128 away, so a limit of 8 separates the two
    // clearly.
    QVERIFY2(worstStripe <= 8,
             qPrintable(QStringLiteral("stripes off grey by %1").arg(worstStripe)));
}

void tst_ZuMediaPreviewWidget::formatTime_data()
{
    // Hours are not wrapped or cut to two digits, and a minus sign goes before the whole text. The
    // largest int is 596523 hours (2147482800 s) and 847 s, that is 14:07. The smallest is one
    // second more in size and has no positive counterpart in int, so a plain negation before
    // splitting it would overflow.
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("minute carry") << 65 << "00:01:05";
    QTest::newRow("hours") << 3723 << "01:02:03";
    QTest::newRow("many hours") << 360000 << "100:00:00";
    QTest::newRow("before the start") << -3725 << "-01:02:05";
    QTest::newRow("largest") << std::numeric_limits<int>::max() << "596523:14:07";
    QTest::newRow("smallest") << std::numeric_limits<int>::min() << "-596523:14:08";
}

void tst_ZuMediaPreviewWidget::formatTime()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(ZuMediaPreviewWidget::formatTime(seconds), text);
}

void tst_ZuMediaPreviewWidget::openSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("duration");
    // In milliseconds; a negative value stands for a start that is not known exactly, and the test
    // then checks a lower bound.
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QSize>("size");
    QTest::newRow("synthetic") << "testsrc:duration=3,rate=25" << qint64(3000) << qint64(0)
                               << QSize(320, 240);
    QTest::newRow("synthetic with offset and size")
            << "testsrc:duration=2.5,rate=30000/1001,size=160x120,start=1.5" << qint64(2500)
            << qint64(1500) << QSize(160, 120);
    QTest::newRow("h264 mp4") << "gop25.mp4" << qint64(3000) << qint64(0) << QSize(320, 240);
    QTest::newRow("mpeg-ts with offset")
            << "offset.ts" << qint64(3000) << qint64(-1) << QSize(320, 240);
    QTest::newRow("raw h264, no container")
            << "raw.h264" << qint64(3000) << qint64(0) << QSize(320, 240);
}

void tst_ZuMediaPreviewWidget::openSource()
{
    QFETCH(QString, source);
    QFETCH(qint64, duration);
    QFETCH(qint64, start);
    QFETCH(QSize, size);
    // Names that begin with testsrc: are descriptions the player generates pictures from, so they
    // need no file. Other names are files in the shared directory and get its path in front.
    if (!source.startsWith(QLatin1String("testsrc:"))) {
        if (!m_haveVideo)
            QSKIP("ffmpeg with libx264 is needed to make the test video");
        source = m_dir.filePath(source);
    }
    auto player = makePlayer();
    QSignalSpy openedSpy(player.get(), &ZuMediaPreviewWidget::opened);
    QVERIFY2(player->open(source), qPrintable(player->errorString()));
    // The signal has arrived by the time open() returns; the first picture comes later and is
    // awaited further down.
    QCOMPARE(openedSpy.count(), 1);
    QVERIFY(player->errorString().isEmpty());
    QVERIFY(player->isOpened());
    QVERIFY(player->isStoped());
    QVERIFY(player->hasVideo());
    // Containers round their length to their own time base.
    QVERIFY2(qAbs(player->duration() - duration) <= 40,
             qPrintable(QString::number(player->duration())));
    // The transport stream was written with an offset of ten seconds, which is why at least 10000
    // ms is expected where no exact start is given.
    if (start >= 0)
        QCOMPARE(player->playControl->startTime(), start);
    else
        QVERIFY(player->playControl->startTime() >= 10000); // the muxer adds its own delay
    QCOMPARE(player->videoView->videoWidth, size.width());
    QCOMPARE(player->videoView->videoHeight, size.height());
    // The first frame appears by itself, at the start offset.
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    QCOMPARE(player->makeCurrentVideoDataToImage().size(), size);
    // The cast cuts off the fraction, so a position that is even slightly below the start would
    // show up as one millisecond less.
    QCOMPARE(qint64(player->dataReceiver->pos() * 1000.0), player->playControl->startTime());
}

void tst_ZuMediaPreviewWidget::seekShowsExactFrame_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("frame");
    // The same targets are used for four kinds of source, since each finds its way to a frame
    // differently: one is generated, one has an index, one starts at an offset, and one has no
    // container at all.
    const QStringList sources{QStringLiteral("testsrc:duration=3,rate=25"),
                              QStringLiteral("gop25.mp4"), QStringLiteral("offset.ts"),
                              QStringLiteral("raw.h264")};
    for (const QString &source : sources) {
        const QByteArray name = source.toLatin1();
        // 1250 ms lies inside frame 31 (1240..1280), in the middle of the second group.
        QTest::newRow(name + ": middle of a group") << source << 1250 << 31;
        QTest::newRow(name + ": exactly on a frame") << source << 1240 << 31;
        QTest::newRow(name + ": just before the next") << source << 1279 << 31;
        // The pair 2000 and 1999 sits on either side of a keyframe. 2000 / 40 is exactly 50, the
        // start of the third group, while 1999 / 40 is 49.975 and must show the last frame of the
        // second group.
        QTest::newRow(name + ": a keyframe") << source << 2000 << 50;
        QTest::newRow(name + ": frame before a keyframe") << source << 1999 << 49;
        QTest::newRow(name + ": start") << source << 0 << 0;
        QTest::newRow(name + ": last frame") << source << 2990 << 74;
        // A target past the end is held at the last frame, 74, rather than leaving the screen
        // empty.
        QTest::newRow(name + ": beyond the end") << source << 9000 << 74;
    }
}

void tst_ZuMediaPreviewWidget::seekShowsExactFrame()
{
    QFETCH(QString, source);
    QFETCH(int, ms);
    QFETCH(int, frame);
    if (!source.startsWith(QLatin1String("testsrc:"))) {
        if (!m_haveVideo)
            QSKIP("ffmpeg with libx264 is needed to make the test video");
        source = m_dir.filePath(source);
    }
    auto player = makePlayer();
    QVERIFY2(player->open(source), qPrintable(player->errorString()));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    // From a position far from the target too, so the seek crosses groups.
    player->setPos(2500);
    // 2500 / 40 is 62.5, so frame 62 in the third group. Most targets of the rows lie before it,
    // so the seek that follows has to go backwards.
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 62);
    player->setPos(ms);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), frame);
    // pos() is an absolute time in the stream, so the stream's start is added. For frame 31 of a
    // clip that starts at zero this is 1.24 s, the frame's own time and not the 1.25 s asked for.
    const double expected = player->playControl->startTime() / 1000.0 + frame * 0.04;
    QVERIFY2(qAbs(player->dataReceiver->pos() - expected) < 1e-3,
             qPrintable(QString::number(player->dataReceiver->pos(), 'f', 6)));
    // The same check after cutting to whole milliseconds, as a caller would do it. Frame 31 must
    // give 1240 and not 1239.
    QCOMPARE(qint64(player->dataReceiver->pos() * 1000.0) - player->playControl->startTime(),
             qint64(frame * 40));
    // Seeking while stopped shows a picture but does not change the state.
    QVERIFY(player->isStoped());
}

void tst_ZuMediaPreviewWidget::seekBurstKeepsNewest()
{
    auto player = makePlayer();
    QString source = QStringLiteral("testsrc:duration=3,rate=25");
    if (m_haveVideo)
        source = videoPath("gop25.mp4");
    QVERIFY(player->open(source));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    // A timeline drag: many targets at once; only the last must end on screen.
    for (int ms = 0; ms <= 2800; ms += 40)
        player->setPos(ms);
    // No event is processed between the calls, so all the targets are issued before an answer can
    // be shown. This one, frame 33 (1330 / 40), differs from frame 70 where the loop ends, so a
    // player that stopped at the loop's last target would be noticed.
    player->setPos(1330);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 33);
    // Gives a late answer to one of the older targets time to arrive and replace the picture.
    QTest::qWait(50);
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 33);
}

void tst_ZuMediaPreviewWidget::dragShowsRequestedFrames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("targets");
    // Lists the targets from one end to the other, with the sign of step choosing the comparison.
    // From 2900 down by 130 the last value is 170, since 40 would be below 100.
    auto range = [](int from, int to, int step) {
        QList<int> list;
        for (int ms = from; step > 0 ? ms <= to : ms >= to; ms += step)
            list << ms;
        return list;
    };
    const QList<int> toAndFro{1300, 1100, 1500, 620, 2100, 1900, 2500, 300, 1720};
    // In gop75.mp4 frame 0 is the one keyframe, so a target that lies behind the current picture
    // means decoding from the very start. In gop25.mp4 the nearest keyframe is at most 24 frames
    // away.
    for (const char *source : {"gop25.mp4", "gop75.mp4"}) {
        const QByteArray name = QByteArray(source) + ": ";
        QTest::newRow(name + "forward in a group") << source << range(1000, 1960, 80);
        QTest::newRow(name + "forward across groups") << source << range(100, 2900, 120);
        QTest::newRow(name + "backward") << source << range(2900, 100, -130);
        QTest::newRow(name + "to and fro") << source << toAndFro;
        QTest::newRow(name + "on to the end and back")
                << source << QList<int>{2500, 2700, 2900, 9000, 2980, 1450};
    }
    QTest::newRow("gop75.mp4: deep into the group, then steps back")
            << "gop75.mp4" << QList<int>{2600, 2680, 2760, 2840, 2920};
}

void tst_ZuMediaPreviewWidget::dragShowsRequestedFrames()
{
    // A timeline drag: a newer target while a seek runs is decoded to on the way or starts
    // again; every picture shown on the way is the exact frame of a target asked for, the last
    // one is the last target's, and frame steps from there go through every frame.
    QFETCH(QString, source);
    QFETCH(QList<int>, targets);
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    auto player = makePlayer();
    player->playControl->setManualClock(false);
    QVERIFY(player->open(m_dir.filePath(source)));
    auto current = [&] { return frameNumber(player->makeCurrentVideoDataToImage()); };
    QTRY_COMPARE(current(), 0);
    const double start = player->playControl->startTime() / 1000.0;
    // Gives the frame for a target and holds it at the last one: 1720 ms is frame 43, and 9000 ms
    // would be 225 but becomes 74.
    auto frameOf = [](int ms) { return qMin(ms / 40, kFrames - 1); };

    // Frame 0 counts as asked for from the outset, because it is on screen after opening.
    QSet<int> asked{0};
    QList<int> shown;
    // Looks at the position every millisecond and notes it when it has changed, so shown holds the
    // sequence of frames without repeats in a row. Both timers run inside the event loop that
    // QTRY_VERIFY turns below.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const int frame = int(std::lround((player->dataReceiver->pos() - start) / 0.04));
        if (shown.isEmpty() || shown.last() != frame)
            shown << frame;
    });
    watch.start(1);
    int issued = 0;
    QTimer drag;
    connect(&drag, &QTimer::timeout, this, [&] {
        if (issued < targets.size()) {
            // Entered before setPos() is called, so a frame cannot turn up in shown before its
            // target is known.
            asked << frameOf(targets[issued]);
            player->setPos(targets[issued++]);
        }
    });
    drag.start(3);
    const int last = frameOf(targets.last());
    // Both conditions are needed. A drag to and fro may pass the last target's frame while other
    // targets are still to be issued.
    QTRY_VERIFY(issued == targets.size() && current() == last);
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), last);
    watch.stop();
    for (int frame : qAsConst(shown))
        QVERIFY2(asked.contains(frame),
                 qPrintable(QStringLiteral("frame %1 was never asked for").arg(frame)));
    QVERIFY(near(player->dataReceiver->pos() - start, last * 0.04));

    // Twelve steps back, or fewer where the start is closer. A drag that ends on 1450 ms stops at
    // frame 36 and goes back to 24, across the keyframe at 25; one that ends on 170 ms stops at
    // frame 4 and goes back to 0.
    const int back = qMin(last, 12);
    for (int i = 1; i <= back; ++i) {
        player->preFrame();
        QTRY_COMPARE(current(), last - i);
    }
    // Goes forward again through the same frames and up to three beyond the last target, but not
    // past frame 74. From frame 43 this covers 32 to 46.
    for (int frame = last - back + 1; frame <= qMin(last + 3, kFrames - 1); ++frame) {
        player->nextFrame();
        QTRY_COMPARE(current(), frame);
    }
}

void tst_ZuMediaPreviewWidget::frameSteps_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("synthetic") << "testsrc:duration=3,rate=25";
    QTest::newRow("h264 mp4") << "gop25.mp4";
}

void tst_ZuMediaPreviewWidget::frameSteps()
{
    QFETCH(QString, source);
    if (!source.startsWith(QLatin1String("testsrc:"))) {
        if (!m_haveVideo)
            QSKIP("ffmpeg with libx264 is needed to make the test video");
        source = m_dir.filePath(source);
    }
    auto player = makePlayer();
    QVERIFY(player->open(source));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    auto current = [&] { return frameNumber(player->makeCurrentVideoDataToImage()); };

    // Must have no effect at all. If it were remembered, the step forward after it would end on
    // frame 0 instead of 1.
    player->preFrame(); // nothing before the first frame
    player->nextFrame();
    QTRY_COMPARE(current(), 1);
    // A step takes the player out of the stopped state and into the paused one.
    QVERIFY(player->isPaused());

    // Right after a keyframe, stepping back crosses into the previous group.
    player->setPos(1000);
    QTRY_COMPARE(current(), 25);
    // Frames 24 down to 20 belong to the first group, so they cannot be decoded from the keyframe
    // at 25 that is on screen; decoding has to start at frame 0.
    for (int expected = 24; expected >= 20; --expected) {
        player->preFrame();
        QTRY_COMPARE(current(), expected);
        QVERIFY(near(player->dataReceiver->pos() - player->playControl->startTime() / 1000.0,
                     expected * 0.04));
    }
    // Forward again over the keyframe, this time as part of a run of single steps.
    for (int expected = 21; expected <= 27; ++expected) {
        player->nextFrame();
        QTRY_COMPARE(current(), expected);
    }
    QVERIFY(player->isPaused());

    // Steps issued faster than they are shown still count one frame each.
    for (int i = 0; i < 5; ++i)
        player->preFrame();
    // Five steps back from 27 give 22, and three forward give 25. Were steps counted from the
    // picture on screen instead of from the previous step, the burst would move by a single frame.
    QTRY_COMPARE(current(), 22);
    for (int i = 0; i < 3; ++i)
        player->nextFrame();
    QTRY_COMPARE(current(), 25);

    // A step while playing pauses on the frame after the one on screen.
    player->setPos(2960);
    QTRY_COMPARE(current(), 74);
    // Ignored at the end as the step back is at the beginning, so the following step back reaches
    // 73 and not 74.
    player->nextFrame(); // nothing after the last frame
    player->preFrame();
    QTRY_COMPARE(current(), 73);
}

void tst_ZuMediaPreviewWidget::playToEnd_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("holdAtEnd");
    QTest::newRow("synthetic, stop at end") << "testsrc:duration=2,rate=25" << false;
    QTest::newRow("synthetic, hold at end") << "testsrc:duration=2,rate=25" << true;
    QTest::newRow("h264 mp4, stop at end") << "gop25.mp4" << false;
    QTest::newRow("h264 mp4, hold at end") << "gop25.mp4" << true;
}

void tst_ZuMediaPreviewWidget::playToEnd()
{
    QFETCH(QString, source);
    QFETCH(bool, holdAtEnd);
    if (!source.startsWith(QLatin1String("testsrc:"))) {
        if (!m_haveVideo)
            QSKIP("ffmpeg with libx264 is needed to make the test video");
        source = m_dir.filePath(source);
    }
    auto player = makePlayer();
    player->holdAtEnd = holdAtEnd;
    QVERIFY(player->open(source));
    // The clips differ in length: 2000 / 40 - 1 gives frame 49 for the synthetic one, and 3000 /
    // 40 - 1 gives 74 for the encoded one.
    const int lastFrame = int(player->duration() / 40) - 1;
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
    QSignalSpy ticks(player->dataReceiver, &ZupDataReceiverThread::progressChanged);
    QSignalSpy pts(player->dataReceiver, &ZupDataReceiverThread::ptsChanged);
    // The two spies count different things: progressChanged comes with or without monitoring,
    // whereas ptsChanged needs this flag.
    player->dataReceiver->monitoring = true;

    player->play();
    QVERIFY(player->isPlaying());
    // On the test clock nothing moves until time passes.
    QTest::qWait(30);
    // The wait above turns the event loop, so a tick from a running wall clock would have been
    // delivered and would show here.
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    QCOMPARE(ticks.count(), 0);

    // 400 ms are ten frames, so the picture goes from frame 0 to frame 10 with ten ticks and ten
    // reports.
    player->playControl->advanceClock(400);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 10);
    QTRY_COMPARE(ticks.count(), 10);
    // Every frame passed is delivered, in order.
    QCOMPARE(pts.count(), 10);
    for (int i = 0; i < pts.count(); ++i) {
        // The first report is for frame 1, because frame 0 was on screen before play(). Hence i +
        // 1, added to the start of the stream.
        const double expected = player->playControl->startTime() / 1000.0 + (i + 1) * 0.04;
        QVERIFY(qAbs(pts.at(i).at(0).toDouble() - expected) < 1e-3);
    }

    player->pause();
    QVERIFY(player->isPaused());
    // Time that passes on the clock while the player is paused must not be caught up later: the
    // picture stays at frame 10.
    player->playControl->advanceClock(1000);
    QTest::qWait(30);
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 10);
    QCOMPARE(ticks.count(), 10);

    player->play();
    player->playControl->advanceClock(60000);
    QTRY_COMPARE(finished.count(), 1);
    // Leaves room for a second playFinished, which must not come.
    QTest::qWait(30);
    QCOMPARE(finished.count(), 1);
    // With holdAtEnd the player pauses on the last picture. Without it the player stops, and
    // stopping goes back to the first frame.
    if (holdAtEnd) {
        QVERIFY(player->isPaused());
        QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), lastFrame);
        // Play again from the end starts over.
        player->play();
        QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
        player->playControl->advanceClock(60000);
        QTRY_COMPARE(finished.count(), 2);
    } else {
        QVERIFY(player->isStoped());
        QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    }
}

void tst_ZuMediaPreviewWidget::manualClockAfterOpen()
{
    // Switched while the first frame is still being fetched on the wall clock.
    auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false, false,
                                                         nullptr, false);
    QVERIFY(player->open(QStringLiteral("testsrc:duration=3,rate=25")));
    player->playControl->setManualClock(true);
    QVERIFY(player->playControl->isManualClock());
    // play() is called before the first picture has been awaited, so the switch of clocks, the
    // first fetch and the start of playback overlap.
    player->play();
    player->playControl->advanceClock(400);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 10);
    player->pause();
    player->playControl->setManualClock(false);
    // The clock time is in seconds and carries over when the wall clock takes charge, so playback
    // would resume at 0.4 s and not jump.
    QVERIFY(qAbs(player->playControl->clockTime() - 0.4) < 1e-3);
}

void tst_ZuMediaPreviewWidget::snapshotMonitoring()
{
    auto player = makePlayer();
    QVERIFY(player->open(QStringLiteral("testsrc:duration=3,rate=25")));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    QSignalSpy pts(player->dataReceiver, &ZupDataReceiverThread::ptsChanged);
    player->setPos(700);
    // 700 / 40 is 17.5, hence frame 17. A plain setPos() shows its frame without reporting it.
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 17);
    QCOMPARE(pts.count(), 0); // not monitoring

    // The reported frame and the picture at that moment agree.
    QList<int> seen;
    // The picture is read inside the signal, not after it. A report sent before the picture was
    // exchanged would put the previous frame's number in the list.
    connect(player->dataReceiver, &ZupDataReceiverThread::ptsChanged, player.get(),
            [&](double) { seen << frameNumber(player->makeCurrentVideoDataToImage()); });
    // The second argument turns monitoring on by itself, as the next line checks; the test has not
    // set the flag.
    player->setPosEx(1500, true);
    QVERIFY(player->dataReceiver->monitoring);
    QTRY_COMPARE(pts.count(), 1);
    QVERIFY(near(pts.at(0).at(0).toDouble(), 1.48)); // frame 37 spans 1.48 to 1.52
    QCOMPARE(seen, QList<int>{37});
    // The same target again still delivers its frame.
    player->setPosEx(1500, true);
    QTRY_COMPARE(pts.count(), 2);
    QCOMPARE(seen, (QList<int>{37, 37}));

    if (!m_haveVideo)
        return;
    // A snapshot asked for while another seek still decodes: that seek's frame may show on the
    // way, but only the snapshot's own frame is reported.
    QVERIFY(player->open(videoPath("gop25.mp4")));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    pts.clear();
    seen.clear();
    // The flag is still set from the calls above. Cleared here, the seek to 2900 ms begins as a
    // plain one and setPosEx() has to turn reporting on again while that seek is under way.
    player->dataReceiver->monitoring = false;
    player->setPos(2900);
    player->setPosEx(700, true);
    QTRY_COMPARE(pts.count(), 1);
    // Time for a second, unwanted report, which would carry frame 72 of the earlier seek (2900 /
    // 40).
    QTest::qWait(50);
    QCOMPARE(pts.count(), 1);
    QCOMPARE(seen, QList<int>{17});
    QVERIFY(near(pts.at(0).at(0).toDouble(), 0.68));
}

void tst_ZuMediaPreviewWidget::buttonsDriveTransport()
{
    auto player = makePlayer();
    QVERIFY(player->open(QStringLiteral("testsrc:duration=3,rate=25")));
    // The player's own handler runs before a slot connected afterwards.
    bool playingSeen = false;
    connect(player->playButton, &QToolButton::clicked, player.get(),
            [&] { playingSeen = player->isPlaying(); });
    player->playButton->click();
    // click() emits its signal before it returns, and slots run in the order they were connected,
    // so the value is already set here.
    QVERIFY(playingSeen);
    player->pauseButton->click();
    QVERIFY(player->isPaused());
    player->playButton->click();
    player->playControl->advanceClock(200);
    // 200 ms of clock time are five frames.
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 5);
    player->stopButton->click();
    QVERIFY(player->isStoped());
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    QCOMPARE(player->dataReceiver->pos() * 1000.0 < 1.0, true);

    player->remainingTimeButton->click();
    QVERIFY(player->showRemainingTime);
    // At the beginning the time remaining is the full length, so 3 s appear with a minus sign in
    // front of the total.
    QCOMPARE(player->timeLabel->text(), QStringLiteral("-00:00:03 / 00:00:03"));
    player->fitButton->click();
    // Fitting is on at first, so one click turns it off.
    QVERIFY(!player->videoView->fitToWindow());
}

void tst_ZuMediaPreviewWidget::sourceWithoutPicture_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("synthetic") << "testsrc:duration=3,video=0";
    QTest::newRow("wave file") << "sound.wav";
}

void tst_ZuMediaPreviewWidget::sourceWithoutPicture()
{
    QFETCH(QString, source);
    if (!source.startsWith(QLatin1String("testsrc:"))) {
        if (!m_haveAudio)
            QSKIP("ffmpeg is needed to make the test sound");
        source = m_dir.filePath(source);
    }
    auto player = makePlayer();
    QVERIFY2(player->open(source), qPrintable(player->errorString()));
    QVERIFY(!player->hasVideo());
    QCOMPARE(player->duration(), qint64(3000));
    QCOMPARE(player->videoView->videoWidth, 0);
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
    QSignalSpy ticks(player->dataReceiver, &ZupDataReceiverThread::progressChanged);

    // A position clock: seeks and playback move pos(), no picture ever appears.
    player->setPos(1000);
    // There are no frames to round to, so the position is exactly the one asked for.
    QTRY_VERIFY(near(player->dataReceiver->pos(), 1.0));
    player->nextFrame();
    player->preFrame();
    // Frame steps have nothing to step through here and must not pause the player either.
    QVERIFY(!player->isPaused());
    player->play();
    player->playControl->advanceClock(400);
    // Progress still comes every 40 ms without a picture: 400 ms give ten ticks and take the
    // position from 1.0 to 1.4 s.
    QTRY_COMPARE(ticks.count(), 10);
    QVERIFY(near(player->dataReceiver->pos(), 1.4));
    player->playControl->advanceClock(5000);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(player->makeCurrentVideoDataToImage().isNull());
}

void tst_ZuMediaPreviewWidget::badSources_data()
{
    QTest::addColumn<QString>("name");
    // Besides real bytes the column holds marker words: truncate, nostream and folder tell the
    // test how to prepare the path, and a single dash tells it to create nothing.
    QTest::addColumn<QByteArray>("contents"); // written to the file first, unless "-"
    QTest::addColumn<QString>("error"); // %1 is the path
    QTest::newRow("missing file") << "missing.mp4" << QByteArray("-")
                                  << "The file \"%1\" does not exist.";
    QTest::newRow("empty file") << "empty.mp4" << QByteArray() << "The file \"%1\" is empty.";
    QTest::newRow("not media") << "notes.mp4"
                               << QByteArray("just some text, no media\n").repeated(40)
                               << "The file \"%1\" is not a media file that can be played.";
    QTest::newRow("truncated") << "truncated.mp4" << QByteArray("truncate")
                               << "The file \"%1\" is damaged or incomplete.";
    QTest::newRow("no stream") << "nostream.mkv" << QByteArray("nostream")
                               << "The file \"%1\" contains no video or audio stream.";
    QTest::newRow("folder") << "folder" << QByteArray("folder")
                            << "\"%1\" is a folder, not a media file.";
    QTest::newRow("bad synthetic setting")
            << "testsrc:rate=0" << QByteArray("-")
            << "The synthetic source \"%1\" has an invalid setting \"rate=0\".";
}

void tst_ZuMediaPreviewWidget::badSources()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    QString path = name.startsWith(QLatin1String("testsrc:")) ? name : m_dir.filePath(name);
    // The markers are handled first. Whatever is left is written as it stands, including the empty
    // array, which produces a file of zero bytes.
    if (contents == "truncate") {
        if (!m_haveVideo)
            QSKIP("ffmpeg with libx264 is needed to make the test video");
        QFile whole(videoPath("gop25.mp4"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(whole.size() / 2)); // the index is at the end
    } else if (contents == "nostream") {
        if (!haveFfmpeg())
            QSKIP("ffmpeg is needed to make the test file");
        // A Matroska file that holds nothing but subtitles.
        const QString srt = m_dir.filePath(QStringLiteral("words.srt"));
        QFile subtitles(srt);
        QVERIFY(subtitles.open(QIODevice::WriteOnly));
        subtitles.write("1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
        // Closed before ffmpeg reads it, so the text is flushed to disk.
        subtitles.close();
        QVERIFY(runFfmpeg({QStringLiteral("-i"), srt, path}));
    } else if (contents == "folder") {
        QVERIFY(QDir(m_dir.path()).mkpath(name));
    } else if (contents != "-") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    auto player = makePlayer();
    QSignalSpy openedSpy(player.get(), &ZuMediaPreviewWidget::opened);
    // Qt Test fails a test whose announced message does not arrive, so this also checks that a
    // refused source is logged as a warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ZuMediaPreviewWidget")));
    QVERIFY(!player->open(path));
    QCOMPARE(player->errorString(), error.arg(path));
    QCOMPARE(openedSpy.count(), 0);
    QVERIFY(!player->isOpened());
    // After a refusal there is again nothing open, and the commands must do as little as they do
    // on a new widget.
    player->play();
    player->setPos(100);
    player->nextFrame();
    QVERIFY(!player->isPlaying());
    QVERIFY(player->makeCurrentVideoDataToImage().isNull());
    // The player stays usable.
    QVERIFY(player->open(QStringLiteral("testsrc:duration=1")));
    // A successful open() also clears the text of the earlier failure.
    QVERIFY(player->errorString().isEmpty());
}

void tst_ZuMediaPreviewWidget::nameLikeAProtocolIsAFile()
{
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    // A relative name that FFmpeg would take for its "pipe" protocol (standard input).
    QVERIFY(QFile::copy(videoPath("gop25.mp4"), videoPath("pipe:0")));
    const QString previous = QDir::currentPath();
    // The name has to stay relative to look like a protocol, so the test moves into the directory
    // where the file lies.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    auto player = makePlayer();
    const bool opened = player->open(QStringLiteral("pipe:0"));
    // Restored before the result is checked, because a failing check returns from the function and
    // would leave the later tests in the wrong directory.
    QDir::setCurrent(previous);
    QVERIFY2(opened, qPrintable(player->errorString()));
    player->setPos(1250);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 31);
}

void tst_ZuMediaPreviewWidget::openFromMemory_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("h264 mp4") << "gop25.mp4";
    QTest::newRow("mpeg-ts with offset") << "offset.ts";
    QTest::newRow("raw h264, no container") << "raw.h264";
}

void tst_ZuMediaPreviewWidget::openFromMemory()
{
    QFETCH(QString, file);
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    QFile input(m_dir.filePath(file));
    QVERIFY(input.open(QIODevice::ReadOnly));
    // Declared before the player and so destroyed after it: the bytes are there for as long as the
    // player is.
    const QByteArray data = input.readAll();
    auto player = makePlayer();
    QSignalSpy openedSpy(player.get(), &ZuMediaPreviewWidget::opened);
    QVERIFY2(player->openData(data, QStringLiteral("clip")), qPrintable(player->errorString()));
    QCOMPARE(openedSpy.count(), 1);
    // Data in memory has no path, so source() answers with the name given to openData().
    QCOMPARE(player->source(), QStringLiteral("clip"));
    QVERIFY(player->hasVideo());
    QVERIFY2(qAbs(player->duration() - 3000) <= 40, qPrintable(QString::number(player->duration())));
    QCOMPARE(player->videoView->videoWidth, kWidth);
    // isBusy() is what a caller without QtTest waits on: it turns false with the answer shown.
    auto settle = [&] {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(10000);
        while (player->isBusy() && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return !player->isBusy();
    };
    QVERIFY(settle());
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    // Seeking reads the bytes again (and the raw stream from their start).
    player->setPos(1250);
    // The player must be busy as soon as setPos() returns, before any event is processed.
    // Otherwise settle() would come back at once with the old picture.
    QVERIFY(player->isBusy());
    QVERIFY(settle());
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 31);
    player->nextFrame();
    QVERIFY(settle());
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 32);
    player->play();
    player->playControl->advanceClock(200);
    QVERIFY(settle());
    // Playback starts from the frame stepped to, 32, and 200 ms add five.
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 37);
}

void tst_ZuMediaPreviewWidget::refusedFromMemory_data()
{
    QTest::addColumn<QByteArray>("data"); // "truncate": the first half of gop25.mp4
    QTest::addColumn<QString>("name");
    // 0 keeps the player's default limit.
    QTest::addColumn<qint64>("maxPixels");
    QTest::addColumn<QString>("error"); // %1 is the name given, or the default one
    QTest::newRow("garbage") << QByteArray("no media here, only words\n").repeated(50)
                             << "notes.mp4" << qint64(0)
                             << "The file \"%1\" is not a media file that can be played.";
    QTest::newRow("garbage, unnamed") << QByteArray(3000, '\x5a') << QString() << qint64(0)
                                      << "The file \"%1\" is not a media file that can be played.";
    QTest::newRow("nothing") << QByteArray() << "empty.mp4" << qint64(0)
                             << "The file \"%1\" is empty.";
    QTest::newRow("truncated") << QByteArray("truncate") << "cut.mp4" << qint64(0)
                               << "The file \"%1\" is damaged or incomplete.";
    // 320 * 240 is 76800 pixels and the limit is set to 76799, one pixel too small for the clip.
    QTest::newRow("larger than the limit")
            << QByteArray("whole") << "big.mp4" << qint64(kWidth * kHeight - 1)
            << "The video of \"%1\" is too large to be shown (320 × 240 pixels).";
}

void tst_ZuMediaPreviewWidget::refusedFromMemory()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, name);
    QFETCH(qint64, maxPixels);
    QFETCH(QString, error);
    // Both words are replaced by bytes of the encoded clip, which does not exist yet when the rows
    // are built without ffmpeg.
    if (data == "truncate" || data == "whole") {
        if (!m_haveVideo)
            QSKIP("ffmpeg with libx264 is needed to make the test video");
        QFile whole(videoPath("gop25.mp4"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        data = data == "whole" ? whole.readAll() : whole.read(whole.size() / 2);
    }
    auto player = makePlayer();
    if (maxPixels > 0)
        player->maxPicturePixels = maxPixels;
    QSignalSpy openedSpy(player.get(), &ZuMediaPreviewWidget::opened);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ZuMediaPreviewWidget")));
    QVERIFY(!player->openData(data, name));
    QCOMPARE(player->errorString(),
             error.arg(name.isEmpty() ? QStringLiteral("data in memory") : name));
    QCOMPARE(openedSpy.count(), 0);
    QVERIFY(!player->isOpened());
    // A caller that waits on isBusy() after a refused open must not wait for an answer that will
    // not come.
    QVERIFY(!player->isBusy());
    player->setPos(100);
    player->nextFrame();
    QVERIFY(player->makeCurrentVideoDataToImage().isNull());
}

void tst_ZuMediaPreviewWidget::undecodablePictures_data()
{
    QTest::addColumn<bool>("withSound");
    QTest::newRow("picture only") << false;
    QTest::newRow("picture and sound") << true;
}

void tst_ZuMediaPreviewWidget::undecodablePictures()
{
    QFETCH(bool, withSound);
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    // An H.264 stream whose parameter sets survive and all of whose slices are gone: its size is
    // known, but no picture ever decodes.
    const QString path = m_dir.filePath(withSound ? QStringLiteral("noslices-av.mkv")
                                                  : QStringLiteral("noslices.mkv"));
    QStringList args{QStringLiteral("-i"), videoPath("gop25.mp4")};
    if (withSound)
        args << QStringLiteral("-i") << videoPath("sound.wav");
    // The stream is copied and the filter drops the units of type 1 and 5, which in H.264 are the
    // slices of ordinary and of instantaneous refresh pictures. The parameter sets have other
    // types and pass through.
    args << QStringLiteral("-c:v") << QStringLiteral("copy") << QStringLiteral("-bsf:v")
         << QStringLiteral("filter_units=remove_types=1|5");
    if (withSound)
        args << QStringLiteral("-c:a") << QStringLiteral("copy");
    QVERIFY(runFfmpeg(args << path));
    auto player = makePlayer();
    // With neither a decodable picture nor sound there is nothing to play, so open() refuses the
    // file with a message of its own.
    if (!withSound) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("ZuMediaPreviewWidget")));
        QVERIFY(!player->open(path));
        QCOMPARE(player->errorString(),
                 QStringLiteral("The file \"%1\" is damaged: none of its pictures can be decoded.")
                         .arg(path));
        return;
    }
    if (!m_haveAudio)
        QSKIP("ffmpeg is needed to make the test sound");
    // With sound the file plays as sound: a position clock that seeks and plays to the end.
    QVERIFY2(player->open(path), qPrintable(player->errorString()));
    // The video stream is in the file, yet the player reports none and gives the view no size, as
    // it does for a plain sound file.
    QVERIFY(!player->hasVideo());
    QCOMPARE(player->videoView->videoWidth, 0);
    QVERIFY(player->duration() >= 2900);
    player->setPos(1000);
    QTRY_COMPARE(qint64(player->dataReceiver->pos() * 1000.0) - player->startTime(), qint64(1000));
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
    player->play();
    player->playControl->advanceClock(5000);
    QTRY_COMPARE(finished.count(), 1);
}

void tst_ZuMediaPreviewWidget::rotatedVideo()
{
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    // Portrait footage as phones store it: landscape pictures and a display matrix. FFmpeg's
    // own autorotation turns this one by 270 degrees clockwise, and so must the player.
    const QString rotated = videoPath("rotated.mp4");
    // The streams are copied, so the pictures are the same as in gop25.mp4 and the file differs in
    // its rotation entry.
    QVERIFY(runFfmpeg({QStringLiteral("-i"), videoPath("gop25.mp4"), QStringLiteral("-c"),
                       QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                       QStringLiteral("rotate=90"), rotated}));
    auto player = makePlayer();
    player->resize(600, 500);
    player->show();
    QVERIFY(QTest::qWaitForWindowExposed(player.get()));
    QVERIFY(player->open(rotated));
    // Width and height are those of the turned picture: 320x240 becomes 240x320.
    QCOMPARE(player->videoView->videoWidth, kHeight);
    QCOMPARE(player->videoView->videoHeight, kWidth);
    // Turns the picture another 90 degrees clockwise, which completes the 270 of the player to a
    // full circle, so that the frame number can be read.
    auto upright = [](const QImage &image) { return image.transformed(QTransform().rotate(90)); };
    player->setPos(1250);
    QTRY_COMPARE(frameNumber(upright(player->makeCurrentVideoDataToImage())), 31);
    QCOMPARE(player->makeCurrentVideoDataToImage().size(), QSize(kHeight, kWidth));
    const QImage shown = player->videoView->image();
    QVERIFY(shown.height() > shown.width());
    QCOMPARE(shown.size(), player->videoView->pictureRect().size());
    QCOMPARE(frameNumber(upright(shown)), 31);
}

void tst_ZuMediaPreviewWidget::damagedStreamPlaysOn_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("h264 mp4") << "gop25.mp4";
    QTest::newRow("mpeg-ts") << "offset.ts";
}

void tst_ZuMediaPreviewWidget::damagedStreamPlaysOn()
{
    QFETCH(QString, source);
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    // Garbage over a stretch of the second group of pictures; the container's index survives.
    QFile whole(m_dir.filePath(source));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QByteArray data = whole.readAll();
    // Two fifths into the file. The first group holds the first third of the frames and the damage
    // is meant to fall behind it.
    const int at = data.size() * 2 / 5;
    // The bytes follow from the index, so each run damages the file in the same way.
    for (int i = at; i < at + 400 && i < data.size(); ++i)
        data[i] = char(i * 37);
    const QString damaged = m_dir.filePath(QStringLiteral("damaged-") + source);
    QFile out(damaged);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();

    auto player = makePlayer();
    QVERIFY2(player->open(damaged), qPrintable(player->errorString()));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
    QSignalSpy pts(player->dataReceiver, &ZupDataReceiverThread::ptsChanged);
    // Holding keeps the last frame on screen for the check further down; stopping would go back to
    // the first one.
    player->holdAtEnd = true;
    player->dataReceiver->monitoring = true;
    player->play();
    player->playControl->advanceClock(60000);
    QTRY_COMPARE(finished.count(), 1);
    // Playback went on past the damage: every frame of the last group, which is intact, was
    // delivered.
    int lastGroup = 0;
    // The third group starts at frame 50, 2.0 s after the start of the stream. A millisecond is
    // taken off so that rounding does not drop that first frame.
    const double lastGroupStart = player->playControl->startTime() / 1000.0 + 2.0 - 1e-3;
    for (const QList<QVariant> &args : qAsConst(pts))
        lastGroup += args.at(0).toDouble() >= lastGroupStart ? 1 : 0;
    // 75 - 2 * 25 leaves the 25 frames from 50 to 74. Reports from the damaged group are not
    // counted, since how many of its frames survive is left open.
    QCOMPARE(lastGroup, kFrames - 2 * kGop);
    QCOMPARE(frameNumber(player->makeCurrentVideoDataToImage()), kFrames - 1);
    // One seek to either side of the damage: 2600 ms is frame 65 in the third group, and 200 ms is
    // frame 5 in the first.
    player->setPos(2600);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 65);
    player->setPos(200);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 5);
}

void tst_ZuMediaPreviewWidget::closeWhileDecoding()
{
    QString source = QStringLiteral("testsrc:duration=60,rate=50,size=640x480");
    if (m_haveVideo)
        source = videoPath("gop25.mp4");
    for (int round = 0; round < 10; ++round) {
        auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false,
                                                             false, nullptr, false);
        QVERIFY(player->open(source));
        player->play();
        player->setPos(round * 200);
        // Odd rounds give the threads a few milliseconds to get going, while even ones go on at
        // once. Every third round closes the source explicitly and the others leave that to the
        // destructor, so the combinations of both occur.
        if (round % 2)
            QTest::qWait(5);
        if (round % 3 == 0)
            player->closeMedia();
        // Destroyed while the threads decode and play on the wall clock.
    }
    auto player = makePlayer();
    QVERIFY(player->open(source));
    // Opened over a source whose first picture has not been awaited. The picture that appears must
    // be readable as frame 0 of a working player.
    QVERIFY(player->open(QStringLiteral("testsrc:duration=2")));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
}

void tst_ZuMediaPreviewWidget::sourceGoneWhilePlaying_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("fault");
    for (const char *source : {"long.mp4", "long.ts", "long.h264"}) {
        for (const char *fault : {"deleted", "cut to half", "cut to nothing"}) {
            // addRow() formats the name like printf, giving nine rows such as "long.ts, cut to
            // half".
            QTest::addRow("%s, %s", source, fault)
                    << QString::fromLatin1(source) << QString::fromLatin1(fault);
        }
    }
}

void tst_ZuMediaPreviewWidget::sourceGoneWhilePlaying()
{
    QFETCH(QString, source);
    QFETCH(QString, fault);
    if (!m_haveVideo)
        QSKIP("ffmpeg with libx264 is needed to make the test video");
    // Longer than the reader reads ahead (256 packets) and than FFmpeg's read buffer, so that
    // playing on and seeking both reach the file again after the fault.
    if (!QFile::exists(videoPath("long.h264"))) {
        // The three long files are made once and serve all nine rows. The check above asks for the
        // one that is written last, so finding it means the others were made before it.
        QVERIFY(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=320x240:rate=25:duration=16"),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"),
                           QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                           QStringLiteral("-qp"), QStringLiteral("0"), QStringLiteral("-g"),
                           QStringLiteral("25"), videoPath("long.mp4")}));
        QVERIFY(runFfmpeg({QStringLiteral("-i"), videoPath("long.mp4"), QStringLiteral("-c"),
                           QStringLiteral("copy"), videoPath("long.ts")}));
        QVERIFY(runFfmpeg({QStringLiteral("-i"), videoPath("long.mp4"), QStringLiteral("-c"),
                           QStringLiteral("copy"), videoPath("long.h264")}));
    }
    // Each row spoils a copy in a directory of its own, which leaves the long files whole for the
    // rows that follow.
    QTemporaryDir dir;
    const QString path = dir.filePath(source);
    QVERIFY(QFile::copy(videoPath(qPrintable(source)), path));
    auto player = makePlayer();
    player->holdAtEnd = true;
    QVERIFY2(player->open(path), qPrintable(player->errorString()));
    // Milliseconds from the start of the stream, so the same targets work for sources that do not
    // begin at zero.
    auto position = [&player] {
        return int(player->dataReceiver->pos() * 1000.0 - player->startTime());
    };
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
    player->setPos(1000);
    // Seeks and plays a little first, to show that the source works before anything happens to its
    // file: 1000 ms and then 200 more.
    QTRY_COMPARE(position(), 1000);
    player->play();
    player->playControl->advanceClock(200);
    QTRY_COMPARE(position(), 1200);

    const bool deleted = fault == QLatin1String("deleted");
    // The player has the file open at this point and is playing, with the manual clock standing
    // still at 1200 ms.
    if (deleted)
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(QFile::resize(path,
                              fault == QLatin1String("cut to half") ? QFileInfo(path).size() / 2
                                                                    : 0));
    // Open, a deleted file stays readable; an elementary stream is read again from the top after
    // every seek, though, and a deleted one cannot be opened again.
    const bool nothingLeft = fault == QLatin1String("cut to nothing")
            || (deleted && source.endsWith(QLatin1String(".h264")));

    // Playback goes on as far as the data goes, and ends.
    player->playControl->advanceClock(60000);
    // Playback has to end in the regular way, by playFinished, even though the data stops early.
    QTRY_COMPARE(finished.count(), 1);
    const int last = position();
    QVERIFY(last > 1200);
    QVERIFY(!player->makeCurrentVideoDataToImage().isNull());

    // Seeks into what is left are frame exact; past it they show at most what there is; with
    // nothing left the picture stays.
    for (int target : {2000, 6000, 14000, 0}) {
        player->setPos(target);
        if (nothingLeft) {
            QTest::qWait(100);
            // After a wait the position is still the one where playback ended. An answer to the
            // seek would have moved it.
            QCOMPARE(position(), last);
        } else if (deleted || target < 7000) {
            // Half of a 16 s clip reaches to about 8 s, so 2000, 6000 and 0 are expected to the
            // millisecond even in a file cut in half.
            QTRY_COMPARE(position(), target);
        } else {
            // This is the target of 14000 ms in a file cut in half. The seek before it ended at
            // 6000, so a greater position shows that the player moved on to the data that is left.
            QTRY_VERIFY(position() > 6000);
            QVERIFY(position() <= target);
        }
        QVERIFY(!player->makeCurrentVideoDataToImage().isNull());
    }
    player->nextFrame();
    // The last target of the loop was 0, so a step forward ends at 40 ms and the step back after
    // it at 0.
    QTRY_COMPARE(position(), nothingLeft ? last : 40);
    player->preFrame();
    QTRY_COMPARE(position(), nothingLeft ? last : 0);
    player->play();
    player->playControl->advanceClock(60000);
    // The default limit of QTRY_COMPARE is five seconds. Playing from the start again may decode
    // the whole clip, hence the longer one.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    QVERIFY(nothingLeft || position() > 6000);

    // The same widget plays the next source.
    QVERIFY(player->open(QStringLiteral("testsrc:duration=2")));
    player->setPos(1000);
    // The same position as in the other tests on 25 fps: 1000 / 40 is frame 25.
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 25);
}

void tst_ZuMediaPreviewWidget::stress()
{
    // Open, seek, step, play and close in a loop over every kind of source; under the address
    // sanitizer this also proves that nothing leaks.
    QStringList sources{QStringLiteral("testsrc:duration=3,rate=25"),
                        QStringLiteral("testsrc:duration=2,video=0")};
    if (m_haveVideo)
        sources << videoPath("gop25.mp4") << videoPath("offset.ts") << videoPath("raw.h264");
    auto player = makePlayer();
    // A fixed seed makes the sequence the same in each run, so a failure can be repeated.
    quint32 seed = 12345;
    auto random = [&seed](int n) {
        // The unsigned product wraps at 32 bits, which is well defined. The lowest bits of such a
        // generator repeat after short cycles, so eight of them are shifted out before the
        // remainder is taken. The result lies between 0 and n - 1, and n must not be 0.
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };
    for (int round = 0; round < 300; ++round) {
        const QString &source = sources.at(round % sources.size());
        if (round % 50 == 49) {
            player = makePlayer(); // a fresh widget now and then, destroyed while busy
            // Rounds 49, 149 and 249 bring a player on the manual clock, rounds 99, 199 and 299
            // one on the wall clock. From round 99 to 148, for example, playback runs in real
            // time.
            player->playControl->setManualClock(round % 100 != 99);
        }
        // In about half the rounds the previous source is still open and playing here, so open()
        // must also replace a source in use.
        QVERIFY(player->open(source));
        player->setPos(random(3000));
        if (random(2))
            player->nextFrame();
        player->play();
        player->playControl->advanceClock(random(500));
        player->setPos(random(3000));
        if (random(3) == 0)
            player->preFrame();
        // Events are processed in about a quarter of the rounds. In the others the answers of the
        // threads pile up while the source they belong to is closed or replaced.
        if (random(4) == 0)
            QCoreApplication::processEvents();
        if (random(2))
            player->closeMedia();
    }
    // Still a working player afterwards.
    QVERIFY(player->open(QStringLiteral("testsrc:duration=2")));
    player->setPos(1000);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 25);
}

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included below, after the class.
QTEST_MAIN(tst_ZuMediaPreviewWidget)
#include "tst_zumediapreviewwidget.moc"
