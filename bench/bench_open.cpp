// Opening a source: open() to its first picture on screen, beside the ffmpeg command that opens
// the same file and decodes its first frame.

#include "zubench.h"

#include <QFileInfo>

#include <memory>

#include <zumediapreviewwidget.h>
#include <zumediavideoview.h>

namespace zubench {

namespace {

constexpr int kOpenIterations = 3;
// The limit for one iteration's first picture; passing it ends the run with an error instead of a
// time.
constexpr int kWaitMs = 15000;

// The file is looked up in the media folder and also ends the run name; the label appears only in
// the figure's title.
struct Media
{
    const char *file;
    const char *label;
};

const Media kOpenMedia[] = {
        {"h264_1080p.mp4", "1080p H.264"},
        {"mpeg4_1080p.mp4", "1080p MPEG-4 Part 2"},
};

// For example "open/ours/h264_1080p.mp4"; registration and figure share the result.
std::string runName(const char *side, const Media &media)
{
    return std::string("open/") + side + "/" + media.file;
}

// On a missing file the state is already marked as skipped when this returns false, so callers
// just return.
bool mediaPresent(benchmark::State &state, const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    state.SkipWithError("media missing (run bench/make_media.sh)");
    return false;
}

// A shown player made for every iteration, the clock running from open() until the view holds
// the first picture.
void openOurs(benchmark::State &state, const Media &media)
{
    const QString path = mediaFile(QString::fromLatin1(media.file));
    if (!mediaPresent(state, path))
        return;
    for (auto _ : state) {
        // A used player would still hold a picture, and the wait below would end at once.
        auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false,
                                                             false, nullptr, false);
        player->resize(960, 640);
        player->show();
        // Events are handled for 20 ms before the clock starts, which keeps the work of showing
        // the window out of the time.
        pumpFor(20);
        const double t0 = now();
        if (!player->open(path)) {
            state.SkipWithError(player->errorString().toStdString().c_str());
            return;
        }
        const bool shown = pumpUntil([&] { return !player->videoView->image().isNull(); }, kWaitMs);
        // Read right after the wait, before the result is checked.
        const double elapsed = now() - t0;
        if (!shown) {
            state.SkipWithError("the first picture never reached the screen");
            return;
        }
        state.SetIterationTime(elapsed);
    }
}

void openReference(benchmark::State &state, const Media &media)
{
    const QString path = mediaFile(QString::fromLatin1(media.file));
    if (!mediaPresent(state, path))
        return;
    // Decoding stops after one picture, and the null format discards it, so no file is written;
    // the dash only fills the place of the output name.
    const QStringList args{QStringLiteral("-i"),        path,
                           QStringLiteral("-frames:v"), QStringLiteral("1"),
                           QStringLiteral("-f"),        QStringLiteral("null"),
                           QStringLiteral("-")};
    for (auto _ : state) {
        // Seconds, as SetIterationTime expects; a negative value signals failure.
        const double elapsed = runFfmpegTimed(args);
        if (elapsed < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(elapsed);
    }
}

} // namespace

void registerOpen()
{
    for (const Media &media : kOpenMedia) {
        const std::string ours = runName("ours", media);
        const std::string ref = runName("ref-ffmpeg", media);
        // Each body keeps its own copy of the media entry, since it runs after this loop has moved
        // on.
        add(ours, [media](benchmark::State &s) { openOurs(s, media); })->Iterations(kOpenIterations);
        add(ref, [media](benchmark::State &s) {
            openReference(s, media);
        })->Iterations(kOpenIterations);
        Figure f;
        f.title = std::string("open() to the first picture, ") + media.label;
        f.unit = "ms";
        f.ours = timeMs(ours);
        f.reference = timeMs(ref);
        f.referenceLabel = "ffmpeg -i FILE -frames:v 1 -f null -";
        // A ratio of 1 sets the mark at ffmpeg's own time.
        f.goalRatio = 1.0;
        addFigure(f);
    }
}

} // namespace zubench
