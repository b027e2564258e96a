// The player's pictures and lengths against an independent reader on sources whose demuxer or
// decoder needs care: the picture shown as a frame must be that frame as ffmpeg decodes it on
// one thread, and the length on the timeline the stream's own.
//
// Environment:
//   ZU_EXACT_RUNS=N  how often the Theora checks run (default 20; the faults they catch come and
//                    go from run to run)

#include "zuplayer_testkit.h"

#include <zumediapreviewwidget.h>
#include <zupdatareceiverthread.h>
#include <zupplaycontrolthread.h>

#include <QHash>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using ZuPlayerTest::differingShare;
using ZuPlayerTest::haveFfmpeg;
using ZuPlayerTest::meanDifference;
using ZuPlayerTest::runFfmpeg;

constexpr int kRate = 25;
constexpr int kFrames = 100; // 4 s
const QSize kSize(640, 360);

std::unique_ptr<ZuMediaPreviewWidget> makePlayer()
{
    auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false, false,
                                                         nullptr, false);
    player->playControl->setManualClock(true);
    return player;
}

/// The frame on screen, by its timestamp.
int shownFrame(const ZuMediaPreviewWidget &player)
{
    const double sec = player.dataReceiver->pos() - player.playControl->startTime() / 1000.0;
    return int(std::lround(sec * kRate));
}

} // namespace

class tst_ZuMediaPreviewWidgetExact : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void picturesAfterOpenAndSeeks_data();
    void picturesAfterOpenAndSeeks();
    void rawMpeg1Duration();
    void colourTags_data();
    void colourTags();
    void hdrToneMapped_data();
    void hdrToneMapped();

private:
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    /// Waits for frame \a frame on screen and compares its picture with the reference.
    bool showsReference(ZuMediaPreviewWidget &player, const QVector<QImage> &reference, int frame,
                        const QByteArray &what);

    QTemporaryDir m_dir;
    QHash<QString, QVector<QImage>> m_references; ///< by file name
};

void tst_ZuMediaPreviewWidgetExact::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    if (!haveFfmpeg())
        return;
    // A moving, detailed picture: a picture decoded from the wrong references differs from the
    // right one almost everywhere.
    const QStringList source{QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             QStringLiteral("testsrc2=size=640x360:rate=25"),
                             QStringLiteral("-frames:v"),
                             QString::number(kFrames)};
    const QStringList theora{QStringLiteral("-c:v"), QStringLiteral("libtheora"),
                             QStringLiteral("-q:v"), QStringLiteral("7"),
                             QStringLiteral("-g"),   QStringLiteral("25")};
    // Long groups of P-pictures only: a search by file position lands among them.
    const QStringList mpeg2{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                            QStringLiteral("-q:v"), QStringLiteral("4"),
                            QStringLiteral("-g"),   QStringLiteral("50"),
                            QStringLiteral("-bf"),  QStringLiteral("0")};
    const QStringList mpeg4{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                            QStringLiteral("4"),    QStringLiteral("-g"),    QStringLiteral("50"),
                            QStringLiteral("-bf"),  QStringLiteral("0")};
    // Keyframes after the first that are no IDR pictures, only recovery points.
    const QStringList openGop{QStringLiteral("-c:v"),
                              QStringLiteral("libx264"),
                              QStringLiteral("-preset"),
                              QStringLiteral("veryfast"),
                              QStringLiteral("-x264-params"),
                              QStringLiteral("keyint=50:min-keyint=50:open-gop=1:scenecut=0")};
    const QList<QPair<QString, QStringList>> files{{QStringLiteral("theora.ogv"), theora},
                                                   {QStringLiteral("mpeg2.ts"), mpeg2},
                                                   {QStringLiteral("mpeg2.mpg"), mpeg2},
                                                   {QStringLiteral("mpeg4.ts"), mpeg4},
                                                   {QStringLiteral("openGop.ts"), openGop}};
    for (const auto &file : files) {
        const QString name = m_dir.filePath(file.first);
        if (runFfmpeg(source + file.second + QStringList{name}))
            m_references.insert(file.first, ZuPlayerTest::referenceFrames(name, kSize));
    }
}

bool tst_ZuMediaPreviewWidgetExact::showsReference(ZuMediaPreviewWidget &player,
                                                   const QVector<QImage> &reference, int frame,
                                                   const QByteArray &what)
{
    const bool arrived = QTest::qWaitFor(
            [&] {
                return !player.makeCurrentVideoDataToImage().isNull()
                        && shownFrame(player) == frame;
            },
            10000);
    const QImage shown = player.makeCurrentVideoDataToImage();
    const int at = shownFrame(player);
    if (!arrived || at != frame || shown.size() != kSize) {
        qWarning("%s: frame %d shown instead of %d", what.constData(), at, frame);
        return false;
    }
    // The colour conversions differ a little in their rounding; a wrong picture by far more.
    const double mean = meanDifference(shown, reference.at(frame));
    const double share = differingShare(shown, reference.at(frame));
    if (mean > 3.0 || share > 0.002) {
        qWarning("%s: frame %d differs from the reference (mean %.2f, %.2f %% of the pixels)",
                 what.constData(), frame, mean, 100.0 * share);
        return false;
    }
    return true;
}

void tst_ZuMediaPreviewWidgetExact::picturesAfterOpenAndSeeks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("runs");
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("ZU_EXACT_RUNS", &ok);
    // Theora's decoder went wrong after a flush with frame threads, differently from run to run.
    QTest::newRow("theora in ogg") << "theora.ogv" << (ok && runs > 0 ? runs : 20);
    // Searches by position that land on a P-picture after the group's keyframe.
    QTest::newRow("mpeg-2 in mpeg-ts") << "mpeg2.ts" << 1;
    QTest::newRow("mpeg-2 in mpeg-ps") << "mpeg2.mpg" << 1;
    QTest::newRow("mpeg-4 in mpeg-ts") << "mpeg4.ts" << 1;
    QTest::newRow("h.264 of open groups in mpeg-ts") << "openGop.ts" << 1;
}

// The frames right after opening and after seeks into the middle of groups, backwards and
// forwards, and playback from a seek, each the very picture of its frame.
void tst_ZuMediaPreviewWidgetExact::picturesAfterOpenAndSeeks()
{
    QFETCH(QString, file);
    QFETCH(int, runs);
    const QVector<QImage> reference = m_references.value(file);
    if (reference.size() != kFrames)
        QSKIP("ffmpeg with libtheora is needed to make the test videos");
    const QVector<int> targets{37, 12, 88, 50, 63, 26, 99, 3};
    int wrong = 0;
    for (int run = 0; run < runs; ++run) {
        auto player = makePlayer();
        QVERIFY2(player->open(m_dir.filePath(file)), qPrintable(player->errorString()));
        const QByteArray tag = "run " + QByteArray::number(run);
        wrong += showsReference(*player, reference, 0, tag + ", after opening") ? 0 : 1;
        for (int frame = 1; frame <= 3; ++frame) {
            player->nextFrame();
            wrong += showsReference(*player, reference, frame, tag + ", stepping on") ? 0 : 1;
        }
        for (int target : targets) {
            player->setPos(target * 1000 / kRate + 10);
            wrong += showsReference(*player, reference, target,
                                    tag + ", seek to " + QByteArray::number(target))
                    ? 0
                    : 1;
        }
        // Playback from a seek that has not shown its frame yet: every frame reported is
        // pictured as it is.
        player->setPos(1500);
        player->setPos(200);
        int played = 0;
        bool finished = false;
        player->dataReceiver->monitoring = true;
        connect(player->dataReceiver, &ZupDataReceiverThread::ptsChanged, player.get(), [&](double) {
            const int frame = shownFrame(*player);
            const QImage shown = player->makeCurrentVideoDataToImage();
            ++played;
            if (frame < 0 || frame >= kFrames || meanDifference(shown, reference.at(frame)) > 3.0
                || differingShare(shown, reference.at(frame)) > 0.002) {
                qWarning("%s, playing: frame %d differs from the reference", tag.constData(), frame);
                ++wrong;
            }
        });
        connect(player->playControl, &ZupPlayControlThread::playFinished, player.get(), [&] {
            finished = true;
            player->dataReceiver->monitoring = false;
        });
        player->play();
        player->playControl->advanceClock(60000);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        QVERIFY2(played >= kFrames - 10, qPrintable(QString::number(played)));
    }
    QCOMPARE(wrong, 0);
}

// An MPEG-1 elementary stream states no length; FFmpeg's guess from its bit rate is far off.
void tst_ZuMediaPreviewWidgetExact::rawMpeg1Duration()
{
    if (!haveFfmpeg())
        QSKIP("ffmpeg is needed to make the test video");
    QVERIFY(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc2=size=320x240:rate=30"), QStringLiteral("-frames:v"),
                       QStringLiteral("162"), QStringLiteral("-c:v"), QStringLiteral("mpeg1video"),
                       QStringLiteral("-f"), QStringLiteral("mpeg1video"), path("raw.m1v")}));
    auto player = makePlayer();
    QVERIFY2(player->open(path("raw.m1v")), qPrintable(player->errorString()));
    QCOMPARE(player->duration(), qint64(5400));
    // The last frame is where the length says.
    player->setPos(5390);
    QTRY_COMPARE(qint64(std::lround(player->dataReceiver->pos() * 30.0)), qint64(161));
}

void tst_ZuMediaPreviewWidgetExact::colourTags_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("filter"); ///< how ffmpeg turns the RGB bars into YUV
    QTest::addColumn<QStringList>("encoding");
    const QStringList x264{QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                           QStringLiteral("-qp"),      QStringLiteral("4"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    auto tags = [](const char *space, const char *range) {
        return QStringList{QStringLiteral("-colorspace"), QLatin1String(space),
                           QStringLiteral("-color_range"), QLatin1String(range)};
    };
    const QSize sd(640, 360);
    const QSize hd(1280, 720);
    // Tagged: the tags hold whatever the picture's height suggests.
    QTest::newRow("BT.601 tagged, 720 lines")
            << hd << "scale=out_color_matrix=bt601:out_range=tv" << x264 + tags("smpte170m", "tv");
    QTest::newRow("BT.709 tagged, 360 lines")
            << sd << "scale=out_color_matrix=bt709:out_range=tv" << x264 + tags("bt709", "tv");
    QTest::newRow("full range, BT.601 tagged")
            << sd << "scale=out_color_matrix=bt601:out_range=pc" << x264 + tags("smpte170m", "pc");
    QTest::newRow("full range, BT.709 tagged, 720 lines")
            << hd << "scale=out_color_matrix=bt709:out_range=pc" << x264 + tags("bt709", "pc");
    // JPEG pictures are full range by their pixel format.
    QTest::newRow("motion JPEG") << sd << "scale=out_color_matrix=bt601:out_range=pc"
                                 << QStringList{QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                                                QStringLiteral("-q:v"), QStringLiteral("1")};
    // Untagged: BT.601 below 720 lines, BT.709 from 720 lines up, studio range.
    QTest::newRow("untagged, 360 lines")
            << sd << "scale=out_color_matrix=bt601:out_range=tv" << x264;
    QTest::newRow("untagged, 720 lines")
            << hd << "scale=out_color_matrix=bt709:out_range=tv" << x264;
}

// Bars of known colours, turned into YUV by ffmpeg as their tags say, come back as those
// colours.
void tst_ZuMediaPreviewWidgetExact::colourTags()
{
    QFETCH(QSize, size);
    QFETCH(QString, filter);
    QFETCH(QStringList, encoding);
    if (!haveFfmpeg())
        QSKIP("ffmpeg is needed to make the test videos");
    const QVector<QRgb> bars{qRgb(200, 40, 40),  qRgb(40, 180, 60),   qRgb(50, 60, 200),
                             qRgb(230, 230, 60), qRgb(128, 128, 128), qRgb(20, 200, 210)};
    QImage picture(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        for (int y = 0; y < size.height(); ++y)
            picture.setPixel(x, y, bars.at(x * bars.size() / size.width()));
    }
    const QString png = m_dir.filePath(QStringLiteral("bars.png"));
    const QString video = m_dir.filePath(QStringLiteral("bars.mkv"));
    QVERIFY(picture.save(png));
    QVERIFY(runFfmpeg(QStringList{QStringLiteral("-loop"), QStringLiteral("1"),
                                  QStringLiteral("-i"), png, QStringLiteral("-frames:v"),
                                  QStringLiteral("3"), QStringLiteral("-vf"), filter}
                      + encoding + QStringList{video}));
    auto player = makePlayer();
    QVERIFY2(player->open(video), qPrintable(player->errorString()));
    QTRY_VERIFY(!player->makeCurrentVideoDataToImage().isNull());
    const QImage shown = player->makeCurrentVideoDataToImage();
    QCOMPARE(shown.size(), size);
    for (int k = 0; k < bars.size(); ++k) {
        // The middle of each bar, away from the edges the chroma is blurred over.
        const QRgb px = shown.pixel((2 * k + 1) * size.width() / (2 * bars.size()),
                                    size.height() / 2);
        const QRgb want = bars.at(k);
        const int error = qMax(qAbs(qRed(px) - qRed(want)),
                               qMax(qAbs(qGreen(px) - qGreen(want)), qAbs(qBlue(px) - qBlue(want))));
        QVERIFY2(error <= 4,
                 qPrintable(QStringLiteral("bar %1: %2 %3 %4 instead of %5 %6 %7")
                                    .arg(k)
                                    .arg(qRed(px))
                                    .arg(qGreen(px))
                                    .arg(qBlue(px))
                                    .arg(qRed(want))
                                    .arg(qGreen(want))
                                    .arg(qBlue(want))));
    }
}

void tst_ZuMediaPreviewWidgetExact::hdrToneMapped_data()
{
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PQ") << "smpte2084" << QSize(640, 360);
    QTest::newRow("HLG") << "arib-std-b67" << QSize(640, 360);
    // Mapped in bands side by side.
    QTest::newRow("PQ, 1440 lines") << "smpte2084" << QSize(2560, 1440);
}

// Grey bars of known light in HDR video: black stays black, HDR's reference white (203 nits)
// shows nearly white, light beyond it is compressed but kept apart, and the order stays.
void tst_ZuMediaPreviewWidgetExact::hdrToneMapped()
{
    QFETCH(QString, transfer);
    QFETCH(QSize, size);
    if (!haveFfmpeg())
        QSKIP("ffmpeg is needed to make the test videos");
    // The code values of 0, 50, 100, 203 and 1000 nits.
    QVector<double> codes;
    if (transfer == QLatin1String("smpte2084")) {
        codes = {0.0, 0.4403, 0.5081, 0.5807, 0.7518};
    } else {
        // HLG at 1000 nits: its reference white is 75 % of the signal.
        codes = {0.0, 0.4971, 0.6296, 0.7499, 1.0};
    }
    QImage picture(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        const int level = int(std::lround(255.0 * codes.at(x * codes.size() / size.width())));
        for (int y = 0; y < size.height(); ++y)
            picture.setPixel(x, y, qRgb(level, level, level));
    }
    const QString png = m_dir.filePath(QStringLiteral("hdr.png"));
    const QString video = m_dir.filePath(QStringLiteral("hdr.mkv"));
    QVERIFY(picture.save(png));
    QVERIFY(runFfmpeg({QStringLiteral("-loop"),
                       QStringLiteral("1"),
                       QStringLiteral("-i"),
                       png,
                       QStringLiteral("-frames:v"),
                       QStringLiteral("3"),
                       QStringLiteral("-vf"),
                       QStringLiteral("scale=out_color_matrix=bt2020:out_range=tv"),
                       QStringLiteral("-c:v"),
                       QStringLiteral("libx264"),
                       QStringLiteral("-qp"),
                       QStringLiteral("4"),
                       QStringLiteral("-pix_fmt"),
                       QStringLiteral("yuv420p10le"),
                       QStringLiteral("-colorspace"),
                       QStringLiteral("bt2020nc"),
                       QStringLiteral("-color_primaries"),
                       QStringLiteral("bt2020"),
                       QStringLiteral("-color_trc"),
                       transfer,
                       video}));
    auto player = makePlayer();
    QVERIFY2(player->open(video), qPrintable(player->errorString()));
    QTRY_VERIFY(!player->makeCurrentVideoDataToImage().isNull());
    const QImage shown = player->makeCurrentVideoDataToImage();
    QVector<int> grey;
    for (int k = 0; k < codes.size(); ++k) {
        const QRgb px = shown.pixel((2 * k + 1) * size.width() / (2 * codes.size()),
                                    size.height() / 2);
        QVERIFY2(qAbs(qRed(px) - qGreen(px)) <= 2 && qAbs(qBlue(px) - qGreen(px)) <= 2,
                 qPrintable(QString::number(px, 16)));
        grey.append(qGreen(px));
    }
    const QString levels = QStringLiteral("%1 %2 %3 %4 %5")
                                   .arg(grey[0])
                                   .arg(grey[1])
                                   .arg(grey[2])
                                   .arg(grey[3])
                                   .arg(grey[4]);
    QVERIFY2(grey[0] <= 4, qPrintable(levels));
    // 100 nits is half of reference white's light: about 190 on a gamma-2.4 screen.
    QVERIFY2(qAbs(grey[2] - 190) <= 8, qPrintable(levels));
    QVERIFY2(grey[3] >= 230 && grey[3] < grey[4], qPrintable(levels));
    QVERIFY2(grey[4] >= 250, qPrintable(levels));
    QVERIFY2(grey[0] < grey[1] && grey[1] < grey[2] && grey[2] < grey[3], qPrintable(levels));
}

QTEST_MAIN(tst_ZuMediaPreviewWidgetExact)
#include "tst_zumediapreviewwidget_exact.moc"
