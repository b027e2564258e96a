// Export: the exporter against ffmpeg's own command line doing the same cuts, on the 60 s 1080p
// H.264 source (a keyframe every 250 frames). Keyframe mode writes 10 segments against ten
// `ffmpeg -ss A -to B -i SRC -c copy` runs; exact mode writes one 10 s segment against ffmpeg
// with the same encoder and settings (x264, crf 18, veryfast; sound copied), compared in
// pictures per second; smart mode writes three 10 s segments that start between keyframes,
// against exact mode on the same segments.

#include "zubench.h"

#include <zuexporter.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace zubench {

namespace {

constexpr int kExportRepetitions = 3;
constexpr int kExportTimeoutMs = 600000;
constexpr double kFps = 25.0;
constexpr qint64 kExactStartMs = 21500;
constexpr qint64 kExactLengthMs = 10000;

QList<ZuExportSegment> keyframeSegments()
{
    QList<ZuExportSegment> list;
    for (int i = 0; i < 10; ++i)
        list.append({2500 + i * 5500, 2500 + i * 5500 + 3000});
    return list;
}

QList<ZuExportSegment> smartSegments()
{
    // Each starts 2.5 s before a keyframe (they fall every 10 s) and runs for 10 s.
    return {{7500, 17500}, {27500, 37500}, {47500, 57500}};
}

QString seconds(qint64 ms)
{
    return QString::number(ms / 1000.0, 'f', 3);
}

// One export by the library; false (with the message) when it failed.
bool exportOnce(ZuExporter::Mode mode, const QList<ZuExportSegment> &segments, QString *error)
{
    QTemporaryDir out;
    ZuExporter exporter;
    exporter.setSource(mediaFile(QStringLiteral("h264_1080p.mp4")));
    exporter.setSegments(segments, ZuExporter::Milliseconds);
    exporter.setMode(mode);
    exporter.setOutputFolder(out.path());
    bool ended = false;
    bool ok = false;
    QObject::connect(&exporter, &ZuExporter::finished, [&] { ended = ok = true; });
    QObject::connect(&exporter, &ZuExporter::failed, [&](const QString &message) {
        ended = true;
        *error = message;
    });
    exporter.start();
    if (!pumpUntil([&] { return ended; }, kExportTimeoutMs)) {
        *error = QStringLiteral("the export did not end");
        return false;
    }
    return ok;
}

bool ffmpeg(const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                              QStringLiteral("error"), QStringLiteral("-y")}
                          + arguments);
    if (!process.waitForFinished(kExportTimeoutMs) || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError());
        if (error->isEmpty())
            *error = QStringLiteral("ffmpeg failed");
        return false;
    }
    return true;
}

void oursRun(benchmark::State &state, ZuExporter::Mode mode, const QList<ZuExportSegment> &segments,
             double pictures)
{
    double total = 0;
    for (auto _ : state) {
        QString error;
        const double t0 = now();
        const bool ok = exportOnce(mode, segments, &error);
        const double t = now() - t0;
        state.SetIterationTime(t);
        total += t;
        if (!ok) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    if (pictures > 0)
        state.counters["fps"] = pictures * double(state.iterations()) / total;
}

void referenceKeyframe(benchmark::State &state)
{
    const QString source = mediaFile(QStringLiteral("h264_1080p.mp4"));
    for (auto _ : state) {
        QTemporaryDir out;
        QString error;
        bool ok = true;
        const double t0 = now();
        int n = 0;
        for (const ZuExportSegment &s : keyframeSegments()) {
            ok = ok
                    && ffmpeg({QStringLiteral("-ss"), seconds(s.start), QStringLiteral("-to"),
                               seconds(s.end), QStringLiteral("-i"), source, QStringLiteral("-map"),
                               QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
                               out.filePath(QStringLiteral("cut-%1.mp4").arg(++n))},
                              &error);
        }
        state.SetIterationTime(now() - t0);
        if (!ok) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
}

void referenceExact(benchmark::State &state)
{
    const QString source = mediaFile(QStringLiteral("h264_1080p.mp4"));
    double total = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        QString error;
        const double t0 = now();
        const bool ok = ffmpeg({QStringLiteral("-ss"), seconds(kExactStartMs), QStringLiteral("-i"),
                                source, QStringLiteral("-t"), seconds(kExactLengthMs),
                                QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c:v"),
                                QStringLiteral("libx264"), QStringLiteral("-crf"),
                                QStringLiteral("18"), QStringLiteral("-preset"),
                                QStringLiteral("veryfast"), QStringLiteral("-c:a"),
                                QStringLiteral("copy"), out.filePath(QStringLiteral("exact.mp4"))},
                               &error);
        const double t = now() - t0;
        state.SetIterationTime(t);
        total += t;
        if (!ok) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["fps"] = kExactLengthMs / 1000.0 * kFps * double(state.iterations()) / total;
}

// Exports take seconds each: three repetitions, one iteration apiece.
void addExportRun(const std::string &name, std::function<void(benchmark::State &)> body)
{
    add(name, std::move(body))->Iterations(1)->Repetitions(kExportRepetitions);
}

} // namespace

void registerExport()
{
    addExportRun("export/keyframe/ours", [](benchmark::State &s) {
        oursRun(s, ZuExporter::KeyframeMode, keyframeSegments(), 0);
    });
    addExportRun("export/keyframe/ref", referenceKeyframe);
    Figure keyframe;
    keyframe.title = "export: keyframe mode, 10 segments of 3 s, 1080p";
    keyframe.unit = "ms";
    keyframe.ours = timeMs("export/keyframe/ours");
    keyframe.reference = timeMs("export/keyframe/ref");
    keyframe.referenceLabel = "ffmpeg -ss -to -c copy x10";
    keyframe.goalRatio = 1.0;
    addFigure(keyframe);

    addExportRun("export/exact/ours", [](benchmark::State &s) {
        oursRun(s, ZuExporter::ExactMode, {{kExactStartMs, kExactStartMs + kExactLengthMs}},
                kExactLengthMs / 1000.0 * kFps);
    });
    addExportRun("export/exact/ref", referenceExact);
    Figure exact;
    exact.title = "export: exact mode, 10 s of 1080p, x264 crf 18 veryfast";
    exact.unit = "fps";
    exact.ours = counter("export/exact/ours", "fps");
    exact.reference = counter("export/exact/ref", "fps");
    exact.referenceLabel = "ffmpeg, same encoder";
    exact.goal = Figure::Goal::AtLeast;
    exact.goalRatio = 0.95;
    addFigure(exact);

    addExportRun("export/smart/ours", [](benchmark::State &s) {
        oursRun(s, ZuExporter::SmartMode, smartSegments(), 0);
    });
    addExportRun("export/smart/exact", [](benchmark::State &s) {
        oursRun(s, ZuExporter::ExactMode, smartSegments(), 0);
    });
    Figure smart;
    smart.title = "export: smart mode, 3 segments of 10 s, keyframe every 250";
    smart.unit = "ms";
    smart.ours = timeMs("export/smart/ours");
    smart.reference = timeMs("export/smart/exact");
    smart.referenceLabel = "exact mode, same segments";
    smart.goalRatio = 0.3;
    addFigure(smart);
}

} // namespace zubench
