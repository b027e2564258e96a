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
    const QList<QPair<QString, QStringList>> files{{QStringLiteral("theora.ogv"), theora},
                                                   {QStringLiteral("mpeg2.ts"), mpeg2},
                                                   {QStringLiteral("mpeg2.mpg"), mpeg2},
                                                   {QStringLiteral("mpeg4.ts"), mpeg4}};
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

QTEST_MAIN(tst_ZuMediaPreviewWidgetExact)
#include "tst_zumediapreviewwidget_exact.moc"
