// The player: exact seeks, scrubbing, frame steps and playback, each beside the least the same
// work costs with bare libavformat/libavcodec (or the ffmpeg command) in this process.
//
// Our side is driven only through the player's public API and waits on what it documents: a
// frame is on screen when ZupDataReceiverThread::pos() reports its timestamp, which the player
// updates on the GUI thread as the view takes the frame. Every wait handles events as they come,
// so the time measured ends with the event that brought the frame.

#include "refdecoder.h"
#include "zubench.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>

#include <time.h>

#include <zumediapreviewwidget.h>
#include <zupclipplayer.h>

namespace zubench {

namespace {

constexpr int kSeekTargets = 50;
constexpr int kSnapshotTargets = 20;
constexpr unsigned kTargetSeed = 20261222u;
constexpr int kStepCount = 10;
/// Frame steps start in the middle of the second 10 s group of pictures (frame 375 of 250..499).
constexpr int kStepStartMs = 15020;
constexpr int kScrubRequests = 100; // one every 20 ms for 2 s
constexpr int kScrubIntervalMs = 20;
constexpr int kScrubFromMs = 16480;
/// The drag ends 6.48 s into a group of pictures: 162 frames to decode after the keyframe.
constexpr int kScrubToMs = 36480;
constexpr int kRealtimeSeconds = 20;
constexpr int kWaitMs = 15000;

struct Media
{
    const char *file;
    const char *label;
};

const Media kSeekMedia[] = {
        {"h264_1080p.mp4", "1080p H.264"},
        {"h264_360p.mp4", "360p H.264"},
        {"mpeg4_1080p.mp4", "1080p MPEG-4 Part 2"},
};
const Media kMain = kSeekMedia[0];

std::string runName(const char *what, const char *side, const Media &media)
{
    return std::string(what) + "/" + side + "/" + media.file;
}

/// The same 50 targets for both sides, spread over the whole file.
std::vector<int> seekTargets(const FrameIndex &index)
{
    std::mt19937 rng(kTargetSeed);
    std::uniform_int_distribution<int> pick(0, std::max(0, int(index.durationMs()) - 100));
    std::vector<int> targets;
    for (int i = 0; i < kSeekTargets; ++i)
        targets.push_back(pick(rng));
    return targets;
}

const FrameIndex *indexOrSkip(benchmark::State &state, const Media &media)
{
    const FrameIndex *index = FrameIndex::of(mediaFile(QString::fromLatin1(media.file)));
    if (!index->isValid())
        state.SkipWithError("media missing or unreadable (run bench/make_media.sh)");
    return index->isValid() ? index : nullptr;
}

// ---- references -------------------------------------------------------------------------

void seekReference(benchmark::State &state, const Media &media,
                   std::vector<int> (*targetsOf)(const FrameIndex &) = seekTargets)
{
    const FrameIndex *index = indexOrSkip(state, media);
    if (!index)
        return;
    RefDecoder decoder;
    if (!decoder.open(mediaFile(QString::fromLatin1(media.file)))) {
        state.SkipWithError(decoder.errorString().toStdString().c_str());
        return;
    }
    const std::vector<int> targets = targetsOf(*index);
    size_t next = 0;
    for (auto _ : state) {
        const int target = targets[next++ % targets.size()];
        const double t0 = now();
        const double pts = decoder.seekExact(target);
        state.SetIterationTime(now() - t0);
        if (std::fabs(pts - index->frameAt(target)) > 1e-4) {
            state.SkipWithError("the reference seek decoded the wrong frame");
            return;
        }
    }
}

// One frame's decode time: the decoder stands in the middle of a group of pictures and decodes
// the next frame, as a player that keeps decoding ahead would.
void frameDecodeReference(benchmark::State &state, const Media &media)
{
    const FrameIndex *index = indexOrSkip(state, media);
    if (!index)
        return;
    RefDecoder decoder;
    if (!decoder.open(mediaFile(QString::fromLatin1(media.file)))
        || decoder.seekExact(kStepStartMs) < 0) {
        state.SkipWithError("cannot position the reference decoder");
        return;
    }
    for (auto _ : state) {
        const double t0 = now();
        const double pts = decoder.decodeNext();
        state.SetIterationTime(now() - t0);
        if (pts < 0) {
            state.SkipWithError("the reference decoder ran out of frames");
            return;
        }
    }
}

void ffmpegReference(benchmark::State &state, const Media &media)
{
    const FrameIndex *index = indexOrSkip(state, media);
    if (!index)
        return;
    const QStringList args{QStringLiteral("-threads"), QStringLiteral("0"),
                           QStringLiteral("-i"),       mediaFile(QString::fromLatin1(media.file)),
                           QStringLiteral("-f"),       QStringLiteral("null"),
                           QStringLiteral("-")};
    double fps = 0.0;
    for (auto _ : state) {
        const double elapsed = runFfmpegTimed(args);
        if (elapsed < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(elapsed);
        fps = index->count() / elapsed;
    }
    state.counters["fps"] = fps;
}

// ---- our side ---------------------------------------------------------------------------

/// One shown player with a source open, and the waits the benchmarks need.
class PlayerRig
{
public:
    /// Takes \a widget (the plain preview widget by default, or a subclass).
    explicit PlayerRig(QSize size = QSize(960, 640), ZuMediaPreviewWidget *widget = nullptr)
        : m_owned(widget ? widget
                         : new ZuMediaPreviewWidget(nullptr, {}, false, false, nullptr, false))
        , player(*m_owned)
    {
        player.resize(size);
    }

    /// Opens \a media and waits for its first frame; false with \a error set on failure.
    bool open(const Media &media, benchmark::State &state, bool manualClock = false)
    {
        index = FrameIndex::of(mediaFile(QString::fromLatin1(media.file)));
        if (!index->isValid()) {
            state.SkipWithError("media missing or unreadable (run bench/make_media.sh)");
            return false;
        }
        if (!player.dataReceiver || !player.playControl) {
            state.SkipWithError("the player has no data receiver");
            return false;
        }
        player.playControl->setManualClock(manualClock);
        player.show();
        if (!player.open(mediaFile(QString::fromLatin1(media.file)))) {
            state.SkipWithError(player.errorString().toStdString().c_str());
            return false;
        }
        // Idle as well: the position reads the first frame's time before any picture came, and
        // a timed command would otherwise wait for the rest of the open.
        if (!pumpUntil([&] { return shows(index->pts(0)) && !player.isBusy(); }, kWaitMs)) {
            state.SkipWithError("the first frame never reached the screen");
            return false;
        }
        return true;
    }

    double pos() const { return player.dataReceiver->pos(); }
    bool shows(double pts) const { return std::fabs(pos() - pts) < 2e-4; }

    /// Seeks to \a ms and waits until its frame is on screen; the time taken, or < 0 on timeout.
    double seek(int ms)
    {
        const double expect = index->frameAt(ms);
        if (shows(expect)) {
            // Already there: step away first, or the wait would end before the seek began.
            const int away = (ms + 5000) % std::max(1, int(index->durationMs()) - 100);
            player.setPos(away);
            if (!pumpUntil([&] { return shows(index->frameAt(away)); }, kWaitMs))
                return -1.0;
        }
        const double t0 = now();
        player.setPos(ms);
        if (!pumpUntil([&] { return shows(expect); }, kWaitMs))
            return -1.0;
        return now() - t0;
    }

    /// One frame step (forward or back) and the wait for its frame; < 0 on timeout.
    double step(bool forward)
    {
        const int at = index->indexOf(pos());
        const int target = forward ? at + 1 : at - 1;
        if (at < 0 || target < 0 || target >= index->count())
            return -1.0;
        const double expect = index->pts(target);
        const double t0 = now();
        if (forward)
            player.nextFrame();
        else
            player.preFrame();
        if (!pumpUntil([&] { return shows(expect); }, kWaitMs))
            return -1.0;
        return now() - t0;
    }

private:
    std::unique_ptr<ZuMediaPreviewWidget> m_owned;

public:
    ZuMediaPreviewWidget &player;
    const FrameIndex *index = nullptr;
};

void seekOurs(benchmark::State &state, const Media &media)
{
    PlayerRig rig;
    if (!rig.open(media, state))
        return;
    const std::vector<int> targets = seekTargets(*rig.index);
    size_t next = 0;
    for (auto _ : state) {
        const double elapsed = rig.seek(targets[next++ % targets.size()]);
        if (elapsed < 0) {
            state.SkipWithError("setPos never showed the target frame");
            return;
        }
        state.SetIterationTime(elapsed);
    }
}

void nextFrameOurs(benchmark::State &state, const Media &media)
{
    PlayerRig rig;
    if (!rig.open(media, state) || rig.seek(kStepStartMs) < 0) {
        if (!state.error_occurred())
            state.SkipWithError("cannot position the player");
        return;
    }
    for (auto _ : state) {
        const double elapsed = rig.step(true);
        if (elapsed < 0) {
            state.SkipWithError("nextFrame never showed the next frame");
            return;
        }
        state.SetIterationTime(elapsed);
    }
}

// Ten steps in a row from the middle of a group of pictures, timed as one.
void tenStepsOurs(benchmark::State &state, const Media &media, bool forward)
{
    PlayerRig rig;
    if (!rig.open(media, state))
        return;
    for (auto _ : state) {
        if (rig.seek(kStepStartMs) < 0) {
            state.SkipWithError("cannot position the player");
            return;
        }
        double total = 0.0;
        for (int i = 0; i < kStepCount; ++i) {
            const double elapsed = rig.step(forward);
            if (elapsed < 0) {
                state.SkipWithError("a frame step never showed its frame");
                return;
            }
            total += elapsed;
        }
        state.SetIterationTime(total);
    }
}

// A thumb drag: a seek every 20 ms for 2 s. The time is from the last request until its frame
// is on screen; "stall_ms" is the longest time the picture stood still from the first request
// until then.
void scrubOurs(benchmark::State &state, const Media &media)
{
    PlayerRig rig;
    if (!rig.open(media, state))
        return;
    double stall = 0.0;
    for (auto _ : state) {
        if (rig.seek(kScrubFromMs) < 0) {
            state.SkipWithError("cannot position the player");
            return;
        }
        const double expect = rig.index->frameAt(kScrubToMs);
        int issued = 0;
        double lastRequest = 0.0;
        auto request = [&] {
            if (issued >= kScrubRequests)
                return;
            const int ms = kScrubFromMs
                    + int(qint64(kScrubToMs - kScrubFromMs) * issued / (kScrubRequests - 1));
            rig.player.setPos(ms);
            lastRequest = now();
            ++issued;
        };
        QTimer drag;
        drag.setTimerType(Qt::PreciseTimer);
        QObject::connect(&drag, &QTimer::timeout, &drag, request);
        const double first = now();
        request();
        drag.start(kScrubIntervalMs);
        double shownPos = rig.pos();
        double lastChange = first;
        double longest = 0.0;
        const bool done = pumpUntil(
                [&] {
                    if (rig.pos() != shownPos) {
                        const double t = now();
                        longest = std::max(longest, t - lastChange);
                        lastChange = t;
                        shownPos = rig.pos();
                    }
                    return issued == kScrubRequests && rig.shows(expect);
                },
                kWaitMs);
        drag.stop();
        if (!done) {
            state.SkipWithError("the drag's last frame never reached the screen");
            return;
        }
        state.SetIterationTime(lastChange - lastRequest);
        stall = longest;
    }
    state.counters["stall_ms"] = stall * 1000.0;
}

// The drag's last target, seeked to alone from where the drag started.
void isolatedSeekOurs(benchmark::State &state, const Media &media)
{
    PlayerRig rig;
    if (!rig.open(media, state))
        return;
    for (auto _ : state) {
        if (rig.seek(kScrubFromMs) < 0) {
            state.SkipWithError("cannot position the player");
            return;
        }
        const double elapsed = rig.seek(kScrubToMs);
        if (elapsed < 0) {
            state.SkipWithError("setPos never showed the target frame");
            return;
        }
        state.SetIterationTime(elapsed);
    }
}

// Unpaced playback: on the manual clock the player delivers every frame as fast as it can
// decode and convert it, so the whole file measures its throughput.
void unpacedOurs(benchmark::State &state, const Media &media)
{
    PlayerRig rig;
    if (!rig.open(media, state, true))
        return;
    const qint64 beyondEndMs = qint64(rig.index->durationMs()) + 1000;
    double fps = 0.0;
    for (auto _ : state) {
        rig.player.stop();
        if (!pumpUntil([&] { return rig.shows(rig.index->pts(0)); }, kWaitMs)) {
            state.SkipWithError("stop() did not return to the first frame");
            return;
        }
        int delivered = 0;
        bool finished = false;
        rig.player.dataReceiver->monitoring = true;
        QObject context;
        QObject::connect(rig.player.dataReceiver, &ZupDataReceiverThread::ptsChanged, &context,
                         [&](double) { ++delivered; });
        QObject::connect(rig.player.playControl, &ZupPlayControlThread::playFinished, &context,
                         [&] { finished = true; });
        // Media time follows the manual clock only while playing; keep it ahead of the end.
        QTimer keepAhead;
        QObject::connect(&keepAhead, &QTimer::timeout, &context,
                         [&] { rig.player.playControl->advanceClock(beyondEndMs); });
        const double t0 = now();
        rig.player.play();
        rig.player.playControl->advanceClock(beyondEndMs);
        keepAhead.start(10);
        const bool done = pumpUntil([&] { return finished; }, 300000);
        const double elapsed = now() - t0;
        keepAhead.stop();
        rig.player.dataReceiver->monitoring = false;
        if (!done) {
            state.SkipWithError("unpaced playback never finished");
            return;
        }
        state.SetIterationTime(elapsed);
        fps = delivered / elapsed;
        state.counters["frames"] = delivered;
    }
    state.counters["fps"] = fps;
}

double guiThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Real-time playback of 20 s on the wall clock, the view at 1280x720. "dropped" counts frames
// between the first and the last shown that never reached the screen; "start_ms" is the time
// from play() to the first new frame on screen; "busy_ms" is the GUI
// thread's CPU time per second, the median of the twenty one-second windows.
void realtimeOurs(benchmark::State &state, const Media &media)
{
    PlayerRig rig(QSize(1280, 720));
    if (!rig.open(media, state))
        return;
    for (auto _ : state) {
        std::set<int> shown;
        // The GUI thread's CPU time, read at the edge of every one-second window: whatever the
        // thread spends on events (the frames' hand-over, painting, the time label) is in it,
        // the time it sleeps waiting for events is not.
        std::vector<double> cpuMarks{guiThreadCpuSeconds()};
        QObject context;
        QTimer windowEdge;
        windowEdge.setTimerType(Qt::PreciseTimer);
        QObject::connect(&windowEdge, &QTimer::timeout, &context,
                         [&] { cpuMarks.push_back(guiThreadCpuSeconds()); });
        rig.player.dataReceiver->monitoring = true;
        double firstFrameAt = -1.0;
        QObject::connect(rig.player.dataReceiver, &ZupDataReceiverThread::ptsChanged, &context,
                         [&](double pts) {
                             if (firstFrameAt < 0)
                                 firstFrameAt = now();
                             shown.insert(rig.index->indexOf(pts));
                         });
        const double t0 = now();
        rig.player.play();
        windowEdge.start(1000);
        pumpFor(kRealtimeSeconds * 1000 + 200);
        const double t1 = now();
        windowEdge.stop();
        rig.player.pause();
        rig.player.dataReceiver->monitoring = false;
        state.SetIterationTime(t1 - t0);

        shown.erase(-1);
        const int due = shown.empty() ? 0 : *shown.rbegin() - *shown.begin() + 1;
        std::vector<double> windows;
        for (size_t w = 1; w < cpuMarks.size(); ++w)
            windows.push_back(cpuMarks[w] - cpuMarks[w - 1]);
        if (windows.empty()) {
            state.SkipWithError("no one-second window was measured");
            return;
        }
        std::sort(windows.begin(), windows.end());
        state.counters["due"] = due;
        state.counters["start_ms"] = firstFrameAt < 0 ? -1.0 : (firstFrameAt - t0) * 1000.0;
        state.counters["dropped"] = due - int(shown.size());
        state.counters["busy_ms"] = windows[windows.size() / 2] * 1000.0;
        state.counters["busy_max_ms"] = windows.back() * 1000.0;
    }
}

// A segment thumbnail: begintMonitorPts and jumpTo(pos, true) until the final snapshotFinished
// (the one after which the player stops monitoring), against a plain exact seek to the same
// target on the same player.
void snapshotOurs(benchmark::State &state, const Media &media, bool snapshot)
{
    auto *clip = new ZupClipPlayer(nullptr);
    PlayerRig rig(QSize(960, 640), clip);
    if (!rig.open(media, state))
        return;
    std::vector<int> targets = seekTargets(*rig.index);
    targets.resize(kSnapshotTargets);
    size_t next = 0;
    int id = 1;
    for (auto _ : state) {
        const int target = targets[next++ % targets.size()];
        if (!snapshot) {
            const double elapsed = rig.seek(target);
            if (elapsed < 0) {
                state.SkipWithError("setPos never showed the target frame");
                return;
            }
            state.SetIterationTime(elapsed);
            continue;
        }
        // Start from elsewhere, as the plain seek does when it is already there.
        if (rig.shows(rig.index->frameAt(target)) && rig.seek((target + 5000) % 50000) < 0) {
            state.SkipWithError("cannot position the player");
            return;
        }
        bool final = false;
        QObject context;
        QObject::connect(clip, &ZupClipPlayer::snapshotFinished, &context,
                         [&](int gotId, const QImage &, double) {
                             if (gotId == id && !clip->dataReceiver->monitoring)
                                 final = true;
                         });
        const double t0 = now();
        clip->begintMonitorPts((rig.index->startMs() + target) / 1000.0, id);
        clip->jumpTo(target, true);
        const bool done = pumpUntil([&] { return final; }, kWaitMs);
        const double elapsed = now() - t0;
        ++id;
        if (!done) {
            state.SkipWithError("the final snapshotFinished never came");
            return;
        }
        state.SetIterationTime(elapsed);
    }
}

/// Registers a run of our side.
void addOurs(const std::string &name, std::function<void(benchmark::State &)> body, int iterations,
             int repetitions = 0)
{
    auto *b = add(name, std::move(body))->Iterations(iterations);
    if (repetitions > 0)
        b->Repetitions(repetitions);
}

#define ZUBENCH_OURS(fn, ...) [=](benchmark::State &s) { fn(s, __VA_ARGS__); }

/// Exact seeks to \a targets random places of \a media on both sides; \a repetitions: 0 for
/// the run's own.
void addSeekFigure(const Media &media, int targets, int repetitions = 0)
{
    const std::string ours = runName("seek", "ours", media);
    const std::string ref = runName("seek", "ref", media);
    auto *reference = add(ref, [media](benchmark::State &s) {
                          seekReference(s, media);
                      })->Iterations(targets);
    if (repetitions > 0)
        reference->Repetitions(repetitions);
    addOurs(ours, ZUBENCH_OURS(seekOurs, media), targets, repetitions);
    Figure f;
    f.title = "exact seek, " + std::to_string(targets) + " random targets, " + media.label;
    f.unit = "ms";
    f.ours = timeMs(ours);
    f.reference = timeMs(ref);
    f.referenceLabel = "bare libav";
    f.goalRatio = 1.05;
    addFigure(f);
}

void addUnpacedFigure(const Media &media, int repetitions = 0)
{
    const std::string ours = runName("play", "ours-unpaced", media);
    const std::string ref = runName("play", "ref-ffmpeg", media);
    auto *reference = add(ref, [media](benchmark::State &s) {
                          ffmpegReference(s, media);
                      })->Iterations(1);
    if (repetitions > 0)
        reference->Repetitions(repetitions);
    addOurs(ours, ZUBENCH_OURS(unpacedOurs, media), 1, repetitions);
    Figure f;
    f.title = std::string("unpaced playback throughput, ") + media.label;
    f.unit = "fps";
    f.ours = counter(ours, "fps");
    f.reference = counter(ref, "fps");
    f.referenceLabel = "ffmpeg -threads 0 -f null";
    f.goal = Figure::Goal::AtLeast;
    f.goalRatio = 0.95;
    addFigure(f);
}

/// One 20 s run; its GUI figure is the median of its twenty one-second windows. \a suffix ends
/// the titles that do not name the source.
void addRealtimeFigures(const Media &media, const std::string &suffix, double busyGoal)
{
    const std::string ours = runName("play", "ours-realtime", media);
    addOurs(ours, ZUBENCH_OURS(realtimeOurs, media), 1, 1);
    Figure dropped;
    dropped.title = std::string("real-time playback 20 s, frames dropped, ") + media.label;
    dropped.unit = "frames";
    dropped.ours = counter(ours, "dropped");
    dropped.reference = counter(ours, "due");
    dropped.referenceLabel = "frames due";
    dropped.goalRatio = 0.0;
    addFigure(dropped);

    Figure start;
    start.title = "real-time playback: play() to the first new frame" + suffix;
    start.unit = "ms";
    start.ours = counter(ours, "start_ms");
    start.reference = constant(40.0);
    start.referenceLabel = "one frame at 25 fps";
    start.goal = Figure::Goal::Info;
    addFigure(start);

    Figure busy;
    busy.title = "real-time playback, GUI thread busy per second" + suffix;
    busy.unit = "ms";
    busy.ours = counter(ours, "busy_ms");
    busy.reference = constant(1000.0);
    busy.referenceLabel = "wall";
    busy.goalRatio = busyGoal;
    addFigure(busy);
}

} // namespace

void registerPlayer()
{
    for (const Media &media : kSeekMedia)
        addSeekFigure(media, kSeekTargets);

    {
        const std::string ours = runName("scrub", "ours", kMain);
        const std::string isolated = runName("scrub", "isolated", kMain);
        addOurs(ours, ZUBENCH_OURS(scrubOurs, kMain), 1);
        addOurs(isolated, ZUBENCH_OURS(isolatedSeekOurs, kMain), 1);
        Figure last;
        last.title = std::string("scrub: last request to its frame, ") + kMain.label;
        last.unit = "ms";
        last.ours = timeMs(ours);
        last.reference = timeMs(isolated);
        last.referenceLabel = "one isolated seek";
        last.goalRatio = 1.2;
        addFigure(last);

        Figure stall;
        stall.title = "scrub: longest still picture during the drag";
        stall.unit = "ms";
        stall.ours = counter(ours, "stall_ms");
        stall.reference = constant(300.0);
        stall.referenceLabel = "budget";
        stall.goalRatio = 1.0;
        addFigure(stall);
    }

    for (const Media &media : {kMain, kSeekMedia[2]}) {
        const std::string next = runName("step", "ours-next", media);
        const std::string decode = runName("step", "ref-decode", media);
        const std::string prev10 = runName("step", "ours-prev10", media);
        const std::string next10 = runName("step", "ours-next10", media);
        add(decode, [media](benchmark::State &s) { frameDecodeReference(s, media); })
                ->Iterations(kStepCount)
                ->Unit(benchmark::kMicrosecond);
        Figure one;
        one.title = std::string("nextFrame, ") + media.label;
        one.unit = "ms";
        addOurs(next, ZUBENCH_OURS(nextFrameOurs, media), kStepCount);
        one.ours = timeMs(next);
        one.reference = timeMs(decode);
        one.referenceLabel = "one frame's decode";
        one.goalRatio = 1.5;
        addFigure(one);

        Figure back;
        back.title = std::string("ten preFrame mid-GOP, ") + media.label;
        back.unit = "ms";
        addOurs(prev10, ZUBENCH_OURS(tenStepsOurs, media, false), 1);
        addOurs(next10, ZUBENCH_OURS(tenStepsOurs, media, true), 1);
        back.ours = timeMs(prev10);
        back.reference = timeMs(next10);
        back.referenceLabel = "ten nextFrame";
        back.goalRatio = 2.0;
        addFigure(back);
    }

    for (const Media &media : {kMain, kSeekMedia[2]})
        addUnpacedFigure(media);

    addRealtimeFigures(kMain, "", 0.25);
}

} // namespace zubench

namespace zubench {

void registerSnapshot()
{
    const std::string ours = runName("snapshot", "ours", kMain);
    const std::string seek = runName("snapshot", "seek", kMain);
    // The first 20 of the seek targets: a snapshot costs a seek, and 50 of each side would double
    // the run for no better ratio.
    add(ours, [](benchmark::State &s) {
        snapshotOurs(s, kMain, true);
    })->Iterations(kSnapshotTargets);
    add(seek, [](benchmark::State &s) {
        snapshotOurs(s, kMain, false);
    })->Iterations(kSnapshotTargets);
    Figure f;
    f.title = std::string("snapshot: begintMonitorPts + jumpTo(pos, true), 20 targets, ")
            + kMain.label;
    f.unit = "ms";
    f.ours = timeMs(ours);
    f.reference = timeMs(seek);
    f.referenceLabel = "exact seek, same player";
    f.goalRatio = 1.1;
    addFigure(f);
}

} // namespace zubench

// ---- large pictures, and seeks the player makes cheaper than a decode from the keyframe ----
//
// 4K H.264 at 30 fps and 10-bit HEVC: exact seeks (in turns with the reference, from rest),
// throughput and real-time playback beside the same references as above. On the 1080p file with 10
// s groups: a seek 1-3 s ahead inside the group from the frame on screen, beside the bare loop's
// seek to the same frame (from its keyframe); and a seek back to a frame shown less than a second
// before (another seek between, to another group), beside one frame's decode.

namespace zubench {

namespace {

const Media kUhd{"h264_2160p.mp4", "4K H.264"};
const Media kHevc10{"hevc10_720p.mp4", "720p 10-bit HEVC"};
constexpr int kLargeSeekTargets = 20;
constexpr int kLargeRepetitions = 5;
constexpr int kAheadPairs = 12;
constexpr int kGroupMs = 10000;
/// How long both sides of seekInTurns() rest before each seek: longer than a 4K group's frames
/// in flight take to decode.
constexpr int kRestMs = 40;

/// Seeks from a frame on screen to one 1-3 s further on in the same 10 s group of pictures:
/// the start 1-6 s into a group, a different group each time, so that the target was never
/// decoded before in the run.
std::vector<std::pair<int, int>> aheadPairs(const FrameIndex &index)
{
    std::mt19937 rng(kTargetSeed + 1);
    std::uniform_int_distribution<int> offset(1000, 6000);
    std::uniform_int_distribution<int> jump(1000, 3000);
    const int groups = std::max(1, int(index.durationMs()) / kGroupMs);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < kAheadPairs; ++i) {
        const int group = (i % groups) * kGroupMs;
        const int from = group + offset(rng);
        pairs.emplace_back(from, std::min(from + jump(rng), group + kGroupMs - 100));
    }
    return pairs;
}

/// The targets of aheadPairs(), for the reference's seeks.
std::vector<int> aheadTargets(const FrameIndex &index)
{
    std::vector<int> targets;
    for (const auto &pair : aheadPairs(index))
        targets.push_back(pair.second);
    return targets;
}

void aheadOurs(benchmark::State &state, const Media &media)
{
    PlayerRig rig;
    if (!rig.open(media, state))
        return;
    const auto pairs = aheadPairs(*rig.index);
    size_t next = 0;
    for (auto _ : state) {
        const auto pair = pairs[next++ % pairs.size()];
        // The picture stands still at the start, as when the user looks before moving on.
        if (rig.seek(pair.first) < 0 || !pumpUntil([&] { return !rig.player.isBusy(); }, kWaitMs)) {
            state.SkipWithError("cannot position the player");
            return;
        }
        const double elapsed = rig.seek(pair.second);
        if (elapsed < 0) {
            state.SkipWithError("setPos never showed the target frame");
            return;
        }
        state.SetIterationTime(elapsed);
    }
}

/// Exact seeks to the same targets by the player and by the bare loop in turns (the order
/// swapped every target), each begun with both at rest: the player idle and, for both, the
/// frames their decoders had in hand done. The machine's pace drifts by a quarter over a run
/// on a shared host; side by side, both meet the same. Counters: the means of one run.
void seekInTurns(benchmark::State &state, const Media &media)
{
    PlayerRig rig;
    if (!rig.open(media, state))
        return;
    RefDecoder decoder;
    if (!decoder.open(mediaFile(QString::fromLatin1(media.file)))) {
        state.SkipWithError(decoder.errorString().toStdString().c_str());
        return;
    }
    const std::vector<int> targets = seekTargets(*rig.index);
    auto atRest = [&] {
        if (!pumpUntil([&] { return !rig.player.isBusy(); }, kWaitMs))
            return false;
        pumpFor(kRestMs);
        return true;
    };
    double ours = 0.0;
    double ref = 0.0;
    size_t next = 0;
    for (auto _ : state) {
        const int target = targets[next % targets.size()];
        const bool refFirst = next++ % 2 == 1;
        double oursTime = -1.0;
        for (int turn = 0; turn < 2; ++turn) {
            if (!atRest()) {
                state.SkipWithError("the player never came to rest");
                return;
            }
            if ((turn == 0) == refFirst) {
                const double t0 = now();
                const double pts = decoder.seekExact(target);
                ref += now() - t0;
                if (std::fabs(pts - rig.index->frameAt(target)) > 1e-4) {
                    state.SkipWithError("the reference seek decoded the wrong frame");
                    return;
                }
            } else {
                oursTime = rig.seek(target);
                if (oursTime < 0) {
                    state.SkipWithError("setPos never showed the target frame");
                    return;
                }
                ours += oursTime;
            }
        }
        state.SetIterationTime(oursTime);
    }
    const double n = double(std::max<size_t>(1, next));
    state.counters["ours_ms"] = ours / n * 1000.0;
    state.counters["ref_ms"] = ref / n * 1000.0;
}

void addSeekInTurnsFigure(const Media &media)
{
    const std::string name = runName("seek", "in-turns", media);
    addOurs(name, ZUBENCH_OURS(seekInTurns, media), kLargeSeekTargets, kLargeRepetitions);
    Figure f;
    f.title = "exact seek, " + std::to_string(kLargeSeekTargets) + " random targets, "
            + media.label;
    f.unit = "ms";
    f.ours = counter(name, "ours_ms");
    f.reference = counter(name, "ref_ms");
    f.referenceLabel = "bare libav, in turns";
    f.goalRatio = 1.05;
    addFigure(f);
}

/// A frame shown, a seek to another group, and the seek back to that frame, timed.
void backOurs(benchmark::State &state, const Media &media)
{
    PlayerRig rig;
    if (!rig.open(media, state))
        return;
    const std::vector<int> targets = seekTargets(*rig.index);
    size_t next = 0;
    for (auto _ : state) {
        const int target = targets[next++ % targets.size()];
        const int elsewhere = (target + kGroupMs + 2500)
                % std::max(1, int(rig.index->durationMs()) - 100);
        if (rig.seek(target) < 0 || rig.seek(elsewhere) < 0) {
            state.SkipWithError("cannot position the player");
            return;
        }
        const double elapsed = rig.seek(target);
        if (elapsed < 0) {
            state.SkipWithError("setPos never showed the target frame");
            return;
        }
        state.SetIterationTime(elapsed);
    }
}

} // namespace

void registerPlayerFast()
{
    for (const Media &media : {kUhd, kHevc10})
        addSeekInTurnsFigure(media);
    addUnpacedFigure(kUhd, kLargeRepetitions);
    addRealtimeFigures(kUhd, std::string(", ") + kUhd.label, 0.10);

    {
        const std::string ours = runName("seek-ahead", "ours", kMain);
        const std::string ref = runName("seek-ahead", "ref", kMain);
        add(ref, [](benchmark::State &s) {
            seekReference(s, kMain, aheadTargets);
        })->Iterations(kAheadPairs);
        addOurs(ours, ZUBENCH_OURS(aheadOurs, kMain), kAheadPairs);
        Figure f;
        f.title = std::string("seek 1-3 s ahead inside a 10 s group, ") + kMain.label;
        f.unit = "ms";
        f.ours = timeMs(ours);
        f.reference = timeMs(ref);
        f.referenceLabel = "bare libav, same frame";
        f.goalRatio = 0.5;
        addFigure(f);
    }

    {
        const std::string ours = runName("seek-back", "ours", kMain);
        addOurs(ours, ZUBENCH_OURS(backOurs, kMain), kLargeSeekTargets);
        Figure f;
        f.title = std::string("seek back to a frame shown within 1 s, ") + kMain.label;
        f.unit = "ms";
        f.ours = timeMs(ours);
        f.reference = timeMs(runName("step", "ref-decode", kMain));
        f.referenceLabel = "one frame's decode";
        f.goalRatio = 2.0;
        addFigure(f);
    }
}

} // namespace zubench
