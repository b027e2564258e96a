// The player's pictures and lengths against an independent reader on sources whose demuxer or
// decoder needs care: the picture shown as a frame must be that frame as ffmpeg decodes it on
// one thread, and the length on the timeline the stream's own.
//
// Environment:
//   ZU_EXACT_RUNS=N  how often the Theora checks run (default 20; the faults they catch come and
//                    go from run to run)
//
// Faults the player makes on purpose (ZUPPLAYER_TEST_FAULTS, see zupmediainput_p.h) show that
// the checks catch what they are meant to.

#include "zuplayer_testkit.h"

#include <zumediapreviewwidget.h>
#include <zupdatareceiverthread.h>
#include <zupplaycontrolthread.h>

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using ZuPlayerTest::differingShare;
using ZuPlayerTest::haveFfmpeg;
using ZuPlayerTest::meanDifference;
using ZuPlayerTest::runFfmpeg;

constexpr int kRate = 25;
constexpr int kFrames = 100; // 4 s
const QSize kSize(640, 360);
/// Theora at a bit rate: its quantisers change from picture to picture, and several of them
/// serve the blocks of one picture.
constexpr int kRateFrames = 300;
const QSize kRateSize(320, 240);
/// Seeks of each run on it: enough for frame threads to go wrong on the way.
constexpr int kRateSeeks = 100;
/// Runs on it at most until frame threads, forced on, have shown a wrong picture.
constexpr int kFaultRuns = 5;

/// Sets the faults the player makes on purpose in the sources opened while it lives.
class ScopedTestFaults
{
public:
    explicit ScopedTestFaults(const QString &faults)
        : m_set(!faults.isEmpty()), m_before(qgetenv("ZUPPLAYER_TEST_FAULTS"))
    {
        if (m_set)
            qputenv("ZUPPLAYER_TEST_FAULTS", faults.toUtf8());
    }
    ~ScopedTestFaults()
    {
        if (m_set && m_before.isEmpty())
            qunsetenv("ZUPPLAYER_TEST_FAULTS");
        else if (m_set)
            qputenv("ZUPPLAYER_TEST_FAULTS", m_before);
    }
    ScopedTestFaults(const ScopedTestFaults &) = delete;
    ScopedTestFaults &operator=(const ScopedTestFaults &) = delete;

private:
    const bool m_set;
    const QByteArray m_before;
};

std::unique_ptr<ZuMediaPreviewWidget> makePlayer()
{
    auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false, false,
                                                         nullptr, false);
    player->playControl->setManualClock(true);
    return player;
}

/// Whether \a shown is not the picture \a reference: the colour conversions differ a little in
/// their rounding, a wrong picture by far more.
bool differs(const QImage &shown, const QImage &reference)
{
    return meanDifference(shown, reference) > 3.0 || differingShare(shown, reference) > 0.002;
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
    void threadsOnTheora_data();
    void threadsOnTheora();
    void oggSeekLandsPastKeyframe_data();
    void oggSeekLandsPastKeyframe();
    void deepSeeksPassOverPictures_data();
    void deepSeeksPassOverPictures();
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
    /// Opens \a file \a runs times, seeks, steps and plays, and counts the pictures in \a wrong
    /// that are not the reference's.
    /// \a seeks: the seeks of each run, the first eight of them spread over the file, the others
    /// anywhere (the same from run to run).
    void countWrongPictures(const QString &file, int runs, const QString &faults, int seeks,
                            int *wrong);
    /// Opens \a file and, a few times over, seeks (or drags, \a drag) to places in a row, each
    /// before the one before it has shown its frame, then plays a second from the last place;
    /// counts in \a wrong the pictures reported on the way that are not the reference's.
    void countWrongAfterQuickSeeks(const QString &file, const QString &faults, bool drag,
                                   int *wrong);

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
    // One group of B-pyramids for the whole file: a seek far into it passes over pictures no
    // other is decoded from.
    const QStringList pyramid{QStringLiteral("-c:v"),
                              QStringLiteral("libx264"),
                              QStringLiteral("-preset"),
                              QStringLiteral("veryfast"),
                              QStringLiteral("-x264-params"),
                              QStringLiteral("keyint=100:scenecut=0:bframes=3:b-pyramid=normal")};
    const QStringList hevc{QStringLiteral("-c:v"),
                           QStringLiteral("libx265"),
                           QStringLiteral("-preset"),
                           QStringLiteral("ultrafast"),
                           QStringLiteral("-x265-params"),
                           QStringLiteral("keyint=100:min-keyint=100:scenecut=0:log-level=error")};
    const QList<QPair<QString, QStringList>> files{{QStringLiteral("theora.ogv"), theora},
                                                   {QStringLiteral("pyramid.mp4"), pyramid},
                                                   {QStringLiteral("hevc.mp4"), hevc},
                                                   {QStringLiteral("mpeg2.ts"), mpeg2},
                                                   {QStringLiteral("mpeg2.mpg"), mpeg2},
                                                   {QStringLiteral("mpeg4.ts"), mpeg4},
                                                   {QStringLiteral("openGop.ts"), openGop}};
    for (const auto &file : files) {
        const QString name = m_dir.filePath(file.first);
        if (runFfmpeg(source + file.second + QStringList{name}))
            m_references.insert(file.first, ZuPlayerTest::referenceFrames(name, kSize));
    }
    const QStringList
            rateSource{QStringLiteral("-f"),        QStringLiteral("lavfi"),
                       QStringLiteral("-i"),        QStringLiteral("testsrc2=size=320x240:rate=25"),
                       QStringLiteral("-frames:v"), QString::number(kRateFrames),
                       QStringLiteral("-c:v"),      QStringLiteral("libtheora"),
                       QStringLiteral("-b:v"),      QStringLiteral("200k"),
                       QStringLiteral("-g"),        QStringLiteral("64"),
                       path("theoraRate.ogv")};
    if (runFfmpeg(rateSource))
        m_references.insert(QStringLiteral("theoraRate.ogv"),
                            ZuPlayerTest::referenceFrames(path("theoraRate.ogv"), kRateSize));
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
    if (!arrived || at != frame || shown.size() != reference.at(frame).size()) {
        qWarning("%s: frame %d shown instead of %d", what.constData(), at, frame);
        return false;
    }
    if (differs(shown, reference.at(frame))) {
        qWarning("%s: frame %d differs from the reference (mean %.2f, %.2f %% of the pixels)",
                 what.constData(), frame, meanDifference(shown, reference.at(frame)),
                 100.0 * differingShare(shown, reference.at(frame)));
        return false;
    }
    return true;
}

void tst_ZuMediaPreviewWidgetExact::countWrongPictures(const QString &file, int runs,
                                                       const QString &faults, int seeks, int *wrong)
{
    const QVector<QImage> reference = m_references.value(file);
    const int frames = reference.size();
    // Into the middle of groups, backwards and forwards, spread over the whole file.
    QVector<int> targets;
    for (int target : {37, 12, 88, 50, 63, 26, 99, 3})
        targets.append(target * frames / 100);
    QRandomGenerator random(19);
    while (targets.size() < seeks)
        targets.append(random.bounded(frames));
    for (int run = 0; run < runs; ++run) {
        auto player = makePlayer();
        {
            const ScopedTestFaults made(faults);
            QVERIFY2(player->open(m_dir.filePath(file)), qPrintable(player->errorString()));
        }
        const QByteArray tag = file.toUtf8() + ", run " + QByteArray::number(run);
        *wrong += showsReference(*player, reference, 0, tag + ", after opening") ? 0 : 1;
        for (int frame = 1; frame <= 3; ++frame) {
            player->nextFrame();
            *wrong += showsReference(*player, reference, frame, tag + ", stepping on") ? 0 : 1;
        }
        for (int target : targets) {
            player->setPos(target * 1000 / kRate + 10);
            *wrong += showsReference(*player, reference, target,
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
            if (frame < 0 || frame >= frames || differs(shown, reference.at(frame))) {
                qWarning("%s, playing: frame %d differs from the reference", tag.constData(), frame);
                ++*wrong;
            }
        });
        connect(player->playControl, &ZupPlayControlThread::playFinished, player.get(), [&] {
            finished = true;
            player->dataReceiver->monitoring = false;
        });
        player->play();
        player->playControl->advanceClock(60000);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        QVERIFY2(played >= frames - 10, qPrintable(QString::number(played)));
    }
}

void tst_ZuMediaPreviewWidgetExact::countWrongAfterQuickSeeks(const QString &file,
                                                              const QString &faults, bool drag,
                                                              int *wrong)
{
    const QVector<QImage> reference = m_references.value(file);
    const int frames = reference.size();
    auto player = makePlayer();
    {
        const ScopedTestFaults made(faults);
        QVERIFY2(player->open(m_dir.filePath(file)), qPrintable(player->errorString()));
    }
    QVERIFY(QTest::qWaitFor([&] { return !player->makeCurrentVideoDataToImage().isNull(); }, 10000));
    QByteArray tag;
    player->dataReceiver->monitoring = true;
    connect(player->dataReceiver, &ZupDataReceiverThread::ptsChanged, player.get(), [&](double) {
        const int frame = shownFrame(*player);
        const QImage shown = player->makeCurrentVideoDataToImage();
        if (frame < 0 || frame >= frames || differs(shown, reference.at(frame))) {
            qWarning("%s: frame %d differs from the reference", tag.constData(), frame);
            ++*wrong;
        }
    });
    // Each burst restarts far from the frames at hand, in the middle of a group, and takes a
    // newer place a few frames off in the same group (or elsewhere) before that restart has
    // shown anything: what the restart has decoded by then is at hand, or decoded on from.
    const QVector<QVector<int>> bursts{{37, 35}, {88, 91}, {12, 10},     {63, 66},    {30, 28},
                                       {80, 83}, {45, 43}, {93, 90, 13}, {70, 67},    {20, 23},
                                       {55, 58}, {87, 85}, {8, 11},      {40, 44, 62}};
    const int pauses[] = {0, 1, 2, 4, 7};
    for (int b = 0; b < bursts.size(); ++b) {
        const QVector<int> &places = bursts.at(b);
        tag = file.toUtf8() + (drag ? ", drag " : ", seeks ") + QByteArray::number(b);
        for (int k = 0; k < places.size(); ++k) {
            if (k > 0)
                QTest::qWait(pauses[(b + k) % 5]);
            const int ms = places.at(k) * frames / 100 * 1000 / kRate + 10;
            if (drag)
                player->scrubTo(ms);
            else
                player->setPos(ms);
        }
        const int last = places.last() * frames / 100;
        *wrong += showsReference(*player, reference, last, tag) ? 0 : 1;
        // Played on into the next group, or up to the end's last frames.
        const int until = qMin(last + 24, frames - 3);
        player->play();
        player->playControl->advanceClock((until - last + 1) * 1000 / kRate);
        QVERIFY2(QTest::qWaitFor([&] { return shownFrame(*player) >= until; }, 10000),
                 qPrintable(QString::number(shownFrame(*player))));
        player->pause();
    }
}

void tst_ZuMediaPreviewWidgetExact::picturesAfterOpenAndSeeks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("runs");
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("ZU_EXACT_RUNS", &ok);
    // Theora's decoder goes wrong after a flush with frame threads where several quantisers
    // serve a picture, differently from run to run.
    QTest::newRow("theora in ogg") << "theora.ogv" << (ok && runs > 0 ? runs : 20);
    QTest::newRow("theora at a bit rate in ogg")
            << "theoraRate.ogv" << (ok && runs > 0 ? runs : 20);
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
    if (m_references.value(file).isEmpty())
        QSKIP("ffmpeg with libtheora is needed to make the test videos");
    int wrong = 0;
    countWrongPictures(file, runs, QString(), 8, &wrong);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(wrong, 0);
}

void tst_ZuMediaPreviewWidgetExact::threadsOnTheora_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<bool>("right");
    QTest::newRow("the player's choice") << QString() << true;
    QTest::newRow("frame threads") << QStringLiteral("frame-threads") << false;
}

// The Theora decoder runs on one thread for a reason: with frame threads, the same seeks and
// playback show wrong pictures.
void tst_ZuMediaPreviewWidgetExact::threadsOnTheora()
{
    QFETCH(QString, faults);
    QFETCH(bool, right);
    if (m_references.value(QStringLiteral("theoraRate.ogv")).isEmpty())
        QSKIP("ffmpeg with libtheora is needed to make the test video");
    if (!right && LIBAVCODEC_VERSION_MAJOR != 59)
        QSKIP("the fault is known from FFmpeg 5's Theora decoder; check whether this one has it");
    int wrong = 0;
    // With frame threads the fault comes and goes with timing (on few cores, seldom): the
    // forced row plays the file again until a wrong picture shows, a few times at most.
    for (int run = 0; run < (right ? 1 : kFaultRuns) && wrong == 0; ++run) {
        countWrongPictures(QStringLiteral("theoraRate.ogv"), 1, faults, kRateSeeks, &wrong);
        if (QTest::currentTestFailed())
            return;
    }
    if (right)
        QCOMPARE(wrong, 0);
    else
        QVERIFY2(wrong > 0, "Theora's frame threads decode right after a flush now");
}

void tst_ZuMediaPreviewWidgetExact::oggSeekLandsPastKeyframe_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("seeks one at a time, steps and playback") << "one at a time";
    // A newer place taken while the restart for the one before has shown nothing yet.
    QTest::newRow("quick seeks, then playback") << "quick";
    QTest::newRow("drags, then playback") << "drag";
}

// A demuxer that lands after the keyframe before the target: the decoder's first pictures lack
// their references, and the player must seek further back rather than show them, nor any
// picture after them before the next keyframe.
void tst_ZuMediaPreviewWidgetExact::oggSeekLandsPastKeyframe()
{
    QFETCH(QString, how);
    const QString file = QStringLiteral("theora.ogv");
    if (m_references.value(file).isEmpty())
        QSKIP("ffmpeg with libtheora is needed to make the test video");
    // The seek the player then makes lands in the middle of a group, as FFmpeg reads it.
    AVFormatContext *format = nullptr;
    QVERIFY(avformat_open_input(&format, QFile::encodeName(path("theora.ogv")).constData(), nullptr,
                                nullptr)
            >= 0);
    std::unique_ptr<AVFormatContext *, void (*)(AVFormatContext **)> closer(&format,
                                                                            avformat_close_input);
    QVERIFY(avformat_find_stream_info(format, nullptr) >= 0);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    QVERIFY(video >= 0);
    const AVStream *stream = format->streams[video];
    const int64_t ts = av_rescale_q(37, AVRational{1, kRate}, stream->time_base);
    QVERIFY(avformat_seek_file(format, video, INT64_MIN, ts, ts, AVSEEK_FLAG_ANY) >= 0);
    AVPacket *packet = av_packet_alloc();
    QVERIFY(packet);
    while (av_read_frame(format, packet) >= 0 && packet->stream_index != video)
        av_packet_unref(packet);
    const bool key = packet->flags & AV_PKT_FLAG_KEY;
    const int64_t landed = packet->pts;
    av_packet_free(&packet);
    QVERIFY2(!key && landed > 0, qPrintable(QString::number(landed)));

    int wrong = 0;
    if (how == QLatin1String("one at a time"))
        countWrongPictures(file, 1, QStringLiteral("seek-any"), 8, &wrong);
    else
        countWrongAfterQuickSeeks(file, QStringLiteral("seek-any"), how == QLatin1String("drag"),
                                  &wrong);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(wrong, 0);
}

void tst_ZuMediaPreviewWidgetExact::deepSeeksPassOverPictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("h.264 B-pyramids") << "pyramid.mp4";
    QTest::newRow("hevc") << "hevc.mp4";
}

// On the way to a target far into its group the decoder passes over the pictures no other is
// decoded from: the target, the frames kept before it for steps back and the frames after it
// are each the very picture, and so are newer targets taken while such a seek runs.
void tst_ZuMediaPreviewWidgetExact::deepSeeksPassOverPictures()
{
    QFETCH(QString, file);
    const QVector<QImage> reference = m_references.value(file);
    if (reference.isEmpty())
        QSKIP("ffmpeg with the encoder is needed to make the test video");
    auto player = makePlayer();
    QVERIFY2(player->open(m_dir.filePath(file)), qPrintable(player->errorString()));
    QVERIFY(showsReference(*player, reference, 0, "after opening"));
    int wrong = 0;
    for (int target : {90, 61, 97, 40, 75}) {
        const QByteArray tag = "seek to " + QByteArray::number(target);
        player->setPos(target * 1000 / kRate + 10);
        wrong += showsReference(*player, reference, target, tag) ? 0 : 1;
        // Through the frames kept before the target, and on past them.
        for (int back = 1; back <= 20; ++back) {
            player->preFrame();
            wrong += showsReference(*player, reference, target - back,
                                    tag + ", " + QByteArray::number(back) + " back")
                    ? 0
                    : 1;
        }
        player->setPos(target * 1000 / kRate + 10);
        wrong += showsReference(*player, reference, target, tag + ", again") ? 0 : 1;
        for (int on = 1; on <= 2 && target + on < reference.size(); ++on) {
            player->nextFrame();
            wrong += showsReference(*player, reference, target + on, tag + ", on") ? 0 : 1;
        }
    }
    player.reset();
    countWrongAfterQuickSeeks(file, QString(), false, &wrong);
    countWrongAfterQuickSeeks(file, QString(), true, &wrong);
    if (QTest::currentTestFailed())
        return;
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
