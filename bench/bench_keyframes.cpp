// Keyframes: the player's keyframe list of a two-hour 360p H.264 source, from open() to
// keyframeListReady(), against ffprobe listing the same file's packets, in Matroska and in
// MPEG-TS; and the longest the GUI thread went without handling events meanwhile.
//
// The sources are made once into the build tree: a minute of low-rate video and sound, looped
// 120 times without encoding again, so making them takes seconds.

#include "zubench.h"

#include <zumediapreviewwidget.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace zubench {

namespace {

constexpr int kLoops = 120; // one minute each: two hours
// The interval is both the ticker's period and the amount taken off each gap, so gui_block_ms
// counts only lateness beyond it.
constexpr int kTickMs = 2;
constexpr int kListTimeoutMs = 120000;

// The label ends up in run names and figure titles, file is the name under the media folder, and
// format is ffmpeg's muxer name, handed to -f when the source is made.
struct Container
{
    const char *label;
    const char *file;
    const char *format;
};

const Container kContainers[] = {
        {"Matroska", "keyframes_2h_360p.mkv", "matroska"},
        {"MPEG-TS", "keyframes_2h_360p.ts", "mpegts"},
};

// Blocks until ffmpeg ends, with no time limit. False covers a program that would not start, a
// crash and a non-zero exit code; ffmpeg's own messages go straight to this process's error
// output, so callers only report that it failed.
bool runFfmpeg(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                             QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")}
                         + args);
    // The exit code means something only after a normal exit, so the crash test comes before it.
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit
            && ffmpeg.exitCode() == 0;
}

/// The two-hour source in \a container, made on first use; empty when ffmpeg could not.
QString longSource(const Container &container)
{
    const QDir dir(QStringLiteral(ZUBENCH_BUILD_DIR "/media"));
    if (!dir.mkpath(QStringLiteral(".")))
        return QString();
    const QString target = dir.filePath(QString::fromLatin1(container.file));
    // A size of 0 stands for both a missing and an empty file. Whatever else lies there is reused
    // as it is, so a change to kLoops or to the encoder settings shows only after the made files
    // are deleted.
    if (QFileInfo(target).size() > 0)
        return target;
    // Both containers are looped from this one encoded minute, so they carry the same video and
    // sound and differ only in their packaging.
    const QString base = dir.filePath(QStringLiteral("keyframes_base_360p.mkv"));
    // With 25 pictures a second and a fixed keyframe distance of 250, the minute has 1500 pictures
    // and keyframes at 0, 250, up to 1250: 6 of them. Looped 120 times, that makes about 720
    // keyframes in the list.
    if (QFileInfo(base).size() <= 0
        && !runFfmpeg({QStringLiteral("-f"),
                       QStringLiteral("lavfi"),
                       QStringLiteral("-i"),
                       QStringLiteral("testsrc2=size=640x360:rate=25:duration=60"),
                       QStringLiteral("-f"),
                       QStringLiteral("lavfi"),
                       QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:sample_rate=48000:duration=60"),
                       QStringLiteral("-map"),
                       QStringLiteral("0:v"),
                       QStringLiteral("-map"),
                       QStringLiteral("1:a"),
                       QStringLiteral("-c:v"),
                       QStringLiteral("libx264"),
                       QStringLiteral("-preset"),
                       QStringLiteral("ultrafast"),
                       QStringLiteral("-b:v"),
                       QStringLiteral("200k"),
                       QStringLiteral("-pix_fmt"),
                       QStringLiteral("yuv420p"),
                       QStringLiteral("-x264-params"),
                       QStringLiteral("keyint=250:min-keyint=250:scenecut=0"),
                       QStringLiteral("-c:a"),
                       QStringLiteral("aac"),
                       QStringLiteral("-b:a"),
                       QStringLiteral("64k"),
                       base}))
        return QString();
    // The long file grows under another name and is renamed only once ffmpeg has succeeded; a run
    // broken off halfway then leaves nothing at the target that the size test above would accept.
    const QString part = target + QStringLiteral(".part");
    // The option counts the extra passes after the first, so 119 gives 120 minutes. The format has
    // to be named because the .part ending tells ffmpeg nothing.
    if (!runFfmpeg({QStringLiteral("-stream_loop"), QString::number(kLoops - 1),
                    QStringLiteral("-i"), base, QStringLiteral("-c"), QStringLiteral("copy"),
                    QStringLiteral("-f"), QString::fromLatin1(container.format), part})
        || !QFile::rename(part, target))
        return QString();
    return target;
}

/// Our side: open() to keyframeListReady(), with a timer ticking every 2 ms on the GUI thread;
/// "gui_block_ms" is the longest gap between two ticks beyond the interval, "keyframes" the
/// length of the list.
void keyframesOurs(benchmark::State &state, const Container &container)
{
    // Fetched before the loop, so making the file is never part of the measured time.
    const QString source = longSource(container);
    if (source.isEmpty()) {
        state.SkipWithError("the two-hour source could not be made");
        return;
    }
    double longestGap = 0.0;
    int keyframes = 0;
    for (auto _ : state) {
        // A new player for each iteration, so that no list from an earlier open() is at hand.
        ZuMediaPreviewWidget player(nullptr, Qt::WindowFlags(), false, false, nullptr, false);
        bool ready = false;
        // Connected before open(), so the signal is caught however early it comes.
        QObject::connect(&player, &ZuMediaPreviewWidget::keyframeListReady, &player,
                         [&ready] { ready = true; });
        double lastTick = 0.0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(kTickMs);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            const double t = now();
            // Ticks 10 ms apart count as 8 ms of blocking: the 2 ms interval was due anyway.
            if (lastTick > 0.0)
                longestGap = qMax(longestGap, t - lastTick - kTickMs / 1000.0);
            lastTick = t;
        });
        const double t0 = now();
        if (!player.open(source)) {
            state.SkipWithError("the player did not open the source");
            return;
        }
        // The ticker starts after open() has returned: the time spent inside open() is in the
        // iteration time but not in the longest gap.
        ticker.start();
        // Sets the starting point, so a block before the very first tick is measured too.
        lastTick = now();
        if (!pumpUntil([&ready] { return ready; }, kListTimeoutMs)) {
            state.SkipWithError("no keyframe list");
            return;
        }
        state.SetIterationTime(now() - t0);
        ticker.stop();
        keyframes = player.keyframeTimes().size();
    }
    state.counters["gui_block_ms"] = longestGap * 1000.0;
    state.counters["keyframes"] = keyframes;
}

/// The reference: ffprobe listing the video stream's packets (their flags say which are keys).
void keyframesReference(benchmark::State &state, const Container &container)
{
    const QString source = longSource(container);
    if (source.isEmpty()) {
        state.SkipWithError("the two-hour source could not be made");
        return;
    }
    for (auto _ : state) {
        QProcess probe;
        // The listing covers some 180000 video packets (7200 s at 25 a second). Sending it to the
        // null device keeps the cost of reading it in this process out of the figure.
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Taken before the start, so launching ffprobe counts as part of its time.
        const double t0 = now();
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"),
                     QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                     QStringLiteral("-show_packets"), source});
        if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit
            || probe.exitCode() != 0) {
            state.SkipWithError("ffprobe failed");
            return;
        }
        state.SetIterationTime(now() - t0);
    }
}

} // namespace

void registerKeyframes()
{
    constexpr int kRepetitions = 5;
    for (const Container &container : kContainers) {
        // The figures below find their results by these exact names, so the same strings serve for
        // registering and for reading.
        const std::string ours = std::string("keyframes/ours/") + container.label;
        const std::string ref = std::string("keyframes/ffprobe/") + container.label;
        // The container is captured by value, so the body holds its own copy when it runs later.
        add(ref, [container](benchmark::State &s) { keyframesReference(s, container); })
                ->Iterations(1)
                ->Repetitions(kRepetitions);
        add(ours, [container](benchmark::State &s) { keyframesOurs(s, container); })
                ->Iterations(1)
                ->Repetitions(kRepetitions);

        Figure list;
        list.title = std::string("keyframe list, 2 h 360p H.264, ") + container.label;
        list.unit = "ms";
        list.ours = timeMs(ours);
        list.reference = timeMs(ref);
        list.referenceLabel = "ffprobe -select_streams v:0 -show_packets";
        // Half the reference: if ffprobe takes 4000 ms, the mark is 2000 ms.
        list.goalRatio = 0.5;
        addFigure(list);

        Figure block;
        block.title = std::string("keyframe list, GUI thread longest block, ") + container.label;
        block.unit = "ms";
        // Read from the same run as the list time; the counter's name must match the one
        // keyframesOurs sets.
        block.ours = counter(ours, "gui_block_ms");
        block.reference = constant(16.0);
        block.referenceLabel = "one frame at 60 Hz";
        block.goalRatio = 1.0;
        addFigure(block);
    }
}

} // namespace zubench
