// The player's keyframe list: equal to what ffprobe reads from the same file, in each kind of
// container, the queries before and after a time, and its lifetime with open() and close.

#include "zuplayer_testkit.h"

#include <zumediapreviewwidget.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

/// Keyframes forced at these seconds of a 4 s clip, and no others.
const QString kForcedKeyframes = QStringLiteral("0,0.64,1.36,2.2,3.04");
constexpr int kClipSeconds = 4;
// Each forced time is a whole number of 0.04 s frames: 0.64 s is frame 16, 1.36 s frame 34, 2.2 s
// frame 55 and 3.04 s frame 76. At a rate without that property the keyframes would miss the exact
// times compared below.
constexpr int kRate = 25;
constexpr int kListTimeoutMs = 20000;

/// ffprobe's keyframes of the first video stream: presentation times in seconds, or with
/// \a ordinals the packet numbers (raw streams carry no times).
QVector<double> probeKeyframes(const QString &path, bool ordinals)
{
    // Any failure, a missing ffprobe and a timeout included, gives an empty list, so callers must
    // check the size before they trust the result.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_packets"),
                 QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,flags"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {};
    QVector<double> times;
    int ordinal = 0;
    const QList<QByteArray> lines = probe.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // The output ends in a newline, so the split leaves an empty last piece. It is skipped
        // before the count, which must advance for packets alone.
        if (fields.size() < 2)
            continue;
        if (fields.at(1).contains('K'))
            times.append(ordinals ? double(ordinal) : fields.at(0).toDouble());
        // Counts every packet, keyframe or not, so the number is the packet's place in the stream:
        // a keyframe in packet 16 gives 16, which the raw row divides by the rate to get 0.64 s.
        ++ordinal;
    }
    return times;
}

/// A 4 s clip of H.264 with the forced keyframes; \a input adds an input (a sound), \a output
/// options for the output.
bool makeClip(const QString &path, const QStringList &output = {}, const QStringList &input = {})
{
    // The clip has 100 frames, fewer than keyint=250, and scenecut=0 stops x264 from adding
    // keyframes at picture changes, so only the first frame and the forced ones are keyframes. The
    // order of arguments matters to ffmpeg: inputs come first, and the output options must stand
    // before the path they apply to.
    return ZuPlayerTest::runFfmpeg(
            QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=160x120:rate=%1:duration=%2")
                                .arg(kRate)
                                .arg(kClipSeconds)}
            + input
            + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"),
                          QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                          QStringLiteral("-x264-params"), QStringLiteral("keyint=250:scenecut=0"),
                          QStringLiteral("-force_key_frames"), kForcedKeyframes}
            + output + QStringList{path});
}

/// Waits for the list of \a player; false when it does not come.
bool waitForList(ZuMediaPreviewWidget *player)
{
    // The list may have arrived before the call. A spy made now would not see that signal, and the
    // wait would run to its timeout.
    if (player->hasKeyframeList())
        return true;
    QSignalSpy ready(player, &ZuMediaPreviewWidget::keyframeListReady);
    return ready.wait(kListTimeoutMs) && player->hasKeyframeList();
}

std::unique_ptr<ZuMediaPreviewWidget> makePlayer()
{
    return std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false, false, nullptr,
                                                  false);
}

} // namespace

// The tests share the clip that initTestCase() makes, while each makes its own player, so no list
// is carried from one test to the next. Qt Test runs a slot named with _data first and then calls
// its partner once for each row.
class TestZuMediaPreviewWidgetKeyframes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listEqualsFfprobe_data();
    void listEqualsFfprobe();
    void keyframeAround_data();
    void keyframeAround();
    void listFromMemory();
    void closeCancelsAndReopenLists();
    void noPicturesNoKeyframes();

private:
    // Removes the directory and every clip in it when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_mp4;
};

void TestZuMediaPreviewWidgetKeyframes::initTestCase()
{
    // A skip in initTestCase() skips all the tests of the class, so they can rely on m_mp4.
    if (!ZuPlayerTest::haveFfmpeg())
        QSKIP("ffmpeg is not installed");
    QVERIFY(m_dir.isValid());
    m_mp4 = m_dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(makeClip(m_mp4));
}

void TestZuMediaPreviewWidgetKeyframes::listEqualsFfprobe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<bool>("raw");
    const QStringList sound{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=duration=4")};
    // MP4 lists its keyframes in its index; the others are read packet by packet. B-frames
    // (x264's default) put presentation after decoding order, which the list must follow.
    QTest::newRow("mp4") << QStringLiteral("clip.mp4") << QStringList() << QStringList() << false;
    QTest::newRow("mp4 without B-frames, with sound")
            << QStringLiteral("nob.mp4") << sound
            << QStringList{QStringLiteral("-bf"), QStringLiteral("0")} << false;
    QTest::newRow("matroska") << QStringLiteral("clip.mkv") << QStringList() << QStringList()
                              << false;
    QTest::newRow("mpeg-ts") << QStringLiteral("clip.ts") << QStringList() << QStringList()
                             << false;
    QTest::newRow("mpeg-ts with sound")
            << QStringLiteral("sound.ts") << sound
            << QStringList{QStringLiteral("-c:a"), QStringLiteral("mp2")} << false;
    QTest::newRow("raw h264") << QStringLiteral("clip.h264") << QStringList() << QStringList()
                              << true;
}

void TestZuMediaPreviewWidgetKeyframes::listEqualsFfprobe()
{
    QFETCH(QString, name);
    QFETCH(QStringList, input);
    QFETCH(QStringList, output);
    QFETCH(bool, raw);
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path))
        QVERIFY(makeClip(path, output, input));
    const QVector<double> expected = probeKeyframes(path, raw);
    // The five forced keyframes must be there. This also stops an empty list from a failed probe
    // from matching an empty list of the player.
    QVERIFY(expected.size() >= 5);

    auto player = makePlayer();
    QVERIFY2(player->open(path), qPrintable(player->errorString()));
    QVERIFY(waitForList(player.get()));
    const QVector<double> times = player->keyframeTimes();
    // A difference ends the test here, which keeps expected.at(i) in range in the loop.
    QCOMPARE(times.size(), expected.size());
    for (int i = 0; i < times.size(); ++i) {
        // A raw stream's picture i is at i / rate, as the player counts its pictures.
        const double want = raw ? expected.at(i) / kRate : expected.at(i);
        // ffprobe prints six decimals, so equal times can differ by a rounding below one
        // microsecond.
        QVERIFY2(std::abs(times.at(i) - want) < 1e-6,
                 qPrintable(QStringLiteral("keyframe %1: %2 s, ffprobe %3 s")
                                    .arg(i)
                                    .arg(times.at(i), 0, 'f', 6)
                                    .arg(want, 0, 'f', 6)));
    }
}

void TestZuMediaPreviewWidgetKeyframes::keyframeAround_data()
{
    QTest::addColumn<double>("pts");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    // NaN stands for no keyframe on that side.
    const double none = std::nan("");
    QTest::newRow("before the first") << -0.5 << none << 0.0;
    // The query before includes the time itself and the query after does not: 0.0 gives 0.0 and
    // 0.64.
    QTest::newRow("on the first") << 0.0 << 0.0 << 0.64;
    QTest::newRow("between") << 1.0 << 0.64 << 1.36;
    QTest::newRow("a frame before one") << 1.32 << 0.64 << 1.36;
    QTest::newRow("on one") << 1.36 << 1.36 << 2.2;
    // Half a microsecond below 2.2 must already give 2.2 and 3.04, not 1.36 and 2.2.
    QTest::newRow("a microsecond short of one counts as on it") << 2.2 - 5e-7 << 2.2 << 3.04;
    QTest::newRow("on the last") << 3.04 << 3.04 << none;
    QTest::newRow("after the last") << 3.96 << 3.04 << none;
}

void TestZuMediaPreviewWidgetKeyframes::keyframeAround()
{
    QFETCH(double, pts);
    QFETCH(double, before);
    QFETCH(double, after);
    auto player = makePlayer();
    // With nothing opened there is no keyframe to find, whatever the time asked.
    QVERIFY(std::isnan(player->keyframeAtOrBefore(pts)));
    QVERIFY(player->open(m_mp4));
    QVERIFY(waitForList(player.get()));
    const auto same = [](double a, double b) {
        // NaN is unequal even to itself, so two of them need their own check. With just one, the
        // difference is NaN, the comparison is false and the row fails.
        return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) < 1e-9;
    };
    QVERIFY2(same(player->keyframeAtOrBefore(pts), before),
             qPrintable(QString::number(player->keyframeAtOrBefore(pts))));
    QVERIFY2(same(player->keyframeAfter(pts), after),
             qPrintable(QString::number(player->keyframeAfter(pts))));
}

void TestZuMediaPreviewWidgetKeyframes::listFromMemory()
{
    QFile file(m_mp4);
    QVERIFY(file.open(QIODevice::ReadOnly));
    auto player = makePlayer();
    QVERIFY(player->openData(file.readAll(), QStringLiteral("clip")));
    QVERIFY(waitForList(player.get()));
    // The same bytes must give as many keyframes as ffprobe finds in the file on disk.
    QCOMPARE(player->keyframeTimes().size(), probeKeyframes(m_mp4, false).size());
    QCOMPARE(player->keyframeAfter(0.7), 1.36);
}

void TestZuMediaPreviewWidgetKeyframes::closeCancelsAndReopenLists()
{
    auto player = makePlayer();
    // Made before the first open() and never cleared, so its count covers the whole test.
    QSignalSpy ready(player.get(), &ZuMediaPreviewWidget::keyframeListReady);
    // Closed at once: no list arrives for it, even one already under way.
    QVERIFY(player->open(m_mp4));
    player->closeMedia();
    QVERIFY(!player->hasKeyframeList());
    QVERIFY(player->keyframeTimes().isEmpty());
    // Runs the event loop, so that a late signal has the time to arrive and be counted.
    QTest::qWait(200);
    QCOMPARE(ready.count(), 0);
    // Opened twice: only the second source's list arrives.
    const QString mkv = m_dir.filePath(QStringLiteral("other.mkv"));
    // Cut to 2 s, the clip keeps the keyframes at 0, 0.64 and 1.36: three against five in the MP4,
    // so the size tells whose list arrived.
    QVERIFY(makeClip(mkv, {QStringLiteral("-t"), QStringLiteral("2")}));
    QVERIFY(player->open(m_mp4));
    QVERIFY(player->open(mkv));
    QVERIFY(waitForList(player.get()));
    // The wait above ends with the first list. This gives one from the replaced source time to
    // show up as a second signal.
    QTest::qWait(100);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(player->keyframeTimes().size(), probeKeyframes(mkv, false).size());
    QCOMPARE(player->keyframeAtOrBefore(1.9), 1.36);
}

void TestZuMediaPreviewWidgetKeyframes::noPicturesNoKeyframes()
{
    const QString sound = m_dir.filePath(QStringLiteral("sound.wav"));
    QVERIFY(ZuPlayerTest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"),
                                     QStringLiteral("-i"), QStringLiteral("sine=duration=1"),
                                     sound}));
    auto player = makePlayer();
    QVERIFY(player->open(sound));
    // A source with sound alone still reports a list, an empty one, so having a list does not mean
    // having keyframes.
    QVERIFY(waitForList(player.get()));
    QVERIFY(player->keyframeTimes().isEmpty());
    QVERIFY(std::isnan(player->keyframeAfter(0.0)));

    // The synthetic source: every picture stands alone.
    QVERIFY(player->open(QStringLiteral("testsrc:duration=2,rate=10,start=0.5")));
    // Relies on open() having dropped the sound's empty list; otherwise this would return at once
    // and the size below would be 0.
    QVERIFY(waitForList(player.get()));
    // 2 s at 10 pictures a second make 20, from 0.5 s on and 0.1 s apart, so the one after 0.5 is
    // at 0.6.
    QCOMPARE(player->keyframeTimes().size(), 20);
    QCOMPARE(player->keyframeAfter(0.5), 0.6);
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here as
// well.
QTEST_MAIN(TestZuMediaPreviewWidgetKeyframes)
#include "tst_zumediapreviewwidget_keyframes.moc"
