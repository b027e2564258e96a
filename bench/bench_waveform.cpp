// The sound's envelope: reading the whole sound of a two-hour file against ffmpeg decoding the
// same sound to nothing, and the longest the GUI thread is kept from its events meanwhile.

#include "zubench.h"

#include <zupwaveform.h>
#include <zusliderbar.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace zubench {

namespace {

constexpr int kLoops = 120; // two hours of the 60 s source
constexpr int kBarWidthPx = 1920;
constexpr int kRepetitions = 3;
constexpr int kTickMs = 4;

/// The 60 s 360p source looped to two hours into Matroska, packets copied; made once into the
/// build directory.
QString longSource()
{
    static QString made;
    if (!made.isEmpty())
        return made;
    const QString target = QDir(QStringLiteral(ZUBENCH_BUILD_DIR))
                                   .filePath(QStringLiteral("h264_360p_2h.mkv"));
    if (!QFileInfo(target).isFile() || QFileInfo(target).size() == 0) {
        const QString part = target + QStringLiteral(".part.mkv");
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                      QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-stream_loop"), QString::number(kLoops - 1),
                      QStringLiteral("-i"), mediaFile(QStringLiteral("h264_360p.mp4")),
                      QStringLiteral("-c"), QStringLiteral("copy"), part});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0 || !QFile::rename(part, target))
            return QString();
    }
    made = target;
    return made;
}

// Ours: start() to finished(), with a 1920 px timeline drawing the envelope as it grows. A
// precise timer ticks on the GUI thread meanwhile: the longest gap between two ticks, less the
// interval, is the longest the GUI thread was kept from its events.
void waveformOurs(benchmark::State &state)
{
    const QString source = longSource();
    if (source.isEmpty()) {
        state.SkipWithError("the two-hour source could not be made");
        return;
    }
    ZuSliderBar bar;
    bar.setFixedSize(kBarWidthPx, 30);
    bar.setRange(0, kLoops * 60 * 1000);
    bar.show();
    pumpFor(50);
    double longest = 0.0;
    for (auto _ : state) {
        // A fresh object each time: the envelope of a source read before would be kept.
        ZupWaveform waveform;
        bar.setWaveform(&waveform);
        bool done = false;
        bool failed = false;
        QObject::connect(&waveform, &ZupWaveform::finished, [&done] { done = true; });
        QObject::connect(&waveform, &ZupWaveform::failed, [&failed] { failed = true; });
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(kTickMs);
        double lastTick = now();
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double t = now();
            longest = std::max(longest, t - lastTick - kTickMs / 1000.0);
            lastTick = t;
        });
        const double t0 = now();
        waveform.start(source);
        ticker.start();
        lastTick = now();
        while (!done && !failed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(now() - t0);
        // The repaint the end brings counts too.
        pumpFor(2 * kTickMs);
        ticker.stop();
        bar.setWaveform(nullptr);
        if (failed) {
            state.SkipWithError("the envelope failed");
            return;
        }
    }
    state.counters["blockMs"] = longest * 1000.0;
}

// Reference: the goal's command on the same file.
void waveformReference(benchmark::State &state)
{
    const QString source = longSource();
    if (source.isEmpty()) {
        state.SkipWithError("the two-hour source could not be made");
        return;
    }
    const QStringList args{QStringLiteral("-nostdin"),  QStringLiteral("-hide_banner"),
                           QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-i"),        source,
                           QStringLiteral("-vn"),       QStringLiteral("-f"),
                           QStringLiteral("null"),      QStringLiteral("-")};
    for (auto _ : state) {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double t0 = now();
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        const bool ok = ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
        state.SetIterationTime(now() - t0);
        if (!ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
}

} // namespace

void registerWaveform()
{
    add("waveform/ours", waveformOurs)->Iterations(1)->Repetitions(kRepetitions);
    add("waveform/ref", waveformReference)->Iterations(1)->Repetitions(kRepetitions);

    Figure time;
    time.title = "waveform of a 2 h 360p H.264 file's sound (Matroska)";
    time.unit = "ms";
    time.ours = timeMs("waveform/ours");
    time.reference = timeMs("waveform/ref");
    time.referenceLabel = "ffmpeg -i SRC -vn -f null -";
    time.goal = Figure::Goal::AtMost;
    time.goalRatio = 1.0;
    addFigure(time);

    Figure block;
    block.title = "waveform: longest GUI thread block while it is computed";
    block.unit = "ms";
    block.ours = counter("waveform/ours", "blockMs");
    block.reference = constant(16.0);
    block.referenceLabel = "one 60 Hz frame";
    block.goal = Figure::Goal::AtMost;
    block.goalRatio = 1.0;
    addFigure(block);
}

} // namespace zubench
