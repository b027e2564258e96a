// Export: the exporter against ffmpeg's own command line doing the same cuts, on the 60 s 1080p
// H.264 source (a keyframe every 250 frames). Keyframe mode writes 10 segments against ten
// `ffmpeg -ss A -to B -i SRC -c copy` runs; exact mode writes one 10 s segment against ffmpeg
// with the same encoder and settings (x264, crf 18, veryfast; sound copied), compared in
// pictures per second; smart mode writes three 10 s segments that start between keyframes,
// against exact mode on the same segments. Each repetition measures both sides of a figure.

#include "zubench.h"

#include <zuexporter.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace zubench {

namespace {

constexpr int kExportRepetitions = 9;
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

bool referenceKeyframe(QString *error)
{
    const QString source = mediaFile(QStringLiteral("h264_1080p.mp4"));
    QTemporaryDir out;
    int n = 0;
    for (const ZuExportSegment &s : keyframeSegments()) {
        if (!ffmpeg({QStringLiteral("-ss"), seconds(s.start), QStringLiteral("-to"), seconds(s.end),
                     QStringLiteral("-i"), source, QStringLiteral("-map"), QStringLiteral("0"),
                     QStringLiteral("-c"), QStringLiteral("copy"),
                     out.filePath(QStringLiteral("cut-%1.mp4").arg(++n))},
                    error))
            return false;
    }
    return true;
}

bool referenceExact(QString *error)
{
    QTemporaryDir out;
    return ffmpeg({QStringLiteral("-ss"), seconds(kExactStartMs), QStringLiteral("-i"),
                   mediaFile(QStringLiteral("h264_1080p.mp4")), QStringLiteral("-t"),
                   seconds(kExactLengthMs), QStringLiteral("-map"), QStringLiteral("0"),
                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"),
                   QStringLiteral("18"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                   QStringLiteral("-c:a"), QStringLiteral("copy"),
                   out.filePath(QStringLiteral("exact.mp4"))},
                  error);
}

using Side = std::function<bool(QString *error)>;

Side ourExport(ZuExporter::Mode mode, const QList<ZuExportSegment> &segments)
{
    return [mode, segments](QString *error) { return exportOnce(mode, segments, error); };
}

// Registers one export figure. Every repetition runs both sides back to back, the first of them
// taking turns, so that the shared machine's drift between repetitions hits both alike; each
// side's time, or its pictures per second when \a pictures is given, is a counter whose median
// the figure reads.
void addExportFigure(const std::string &run, const std::string &title, const Side &ours,
                     const Side &reference, const std::string &referenceLabel, Figure::Goal goal,
                     double goalRatio, double pictures = 0)
{
    auto turn = std::make_shared<int>(0);
    auto body = [=](benchmark::State &state) {
        for (auto _ : state) {
            double spent[2] = {0, 0}; // ours, the reference
            const bool oursFirst = (*turn)++ % 2 == 0;
            for (int i = 0; i < 2; ++i) {
                const int side = (i == 0) == oursFirst ? 0 : 1;
                QString error;
                const double t0 = now();
                const bool ok = (side == 0 ? ours : reference)(&error);
                spent[side] = now() - t0;
                if (!ok) {
                    error.prepend(side == 0 ? QStringLiteral("ours: ")
                                            : QStringLiteral("reference: "));
                    state.SkipWithError(error.toStdString().c_str());
                    return;
                }
            }
            state.SetIterationTime(spent[0]);
            for (int side = 0; side < 2; ++side) {
                const std::string name = side == 0 ? "ours" : "ref";
                if (pictures > 0)
                    state.counters[name + "_fps"] = pictures / spent[side];
                else
                    state.counters[name + "_ms"] = spent[side] * 1000.0;
            }
        }
    };
    // Exports take seconds each: one iteration per repetition, and fewer repetitions than the
    // quick figures have, unless fewer still are asked for.
    add(run, body)->Iterations(1)->Repetitions(qMin(kExportRepetitions, options().repetitions));

    Figure figure;
    figure.title = title;
    figure.unit = pictures > 0 ? "fps" : "ms";
    const std::string suffix = pictures > 0 ? "_fps" : "_ms";
    figure.ours = counter(run, "ours" + suffix);
    figure.reference = counter(run, "ref" + suffix);
    figure.referenceLabel = referenceLabel;
    figure.goal = goal;
    figure.goalRatio = goalRatio;
    addFigure(figure);
}

} // namespace

void registerExport()
{
    addExportFigure("export/keyframe", "export: keyframe mode, 10 segments of 3 s, 1080p",
                    ourExport(ZuExporter::KeyframeMode, keyframeSegments()), referenceKeyframe,
                    "ffmpeg -ss -to -c copy x10", Figure::Goal::AtMost, 1.0);
    addExportFigure("export/exact", "export: exact mode, 10 s of 1080p, x264 crf 18 veryfast",
                    ourExport(ZuExporter::ExactMode,
                              {{kExactStartMs, kExactStartMs + kExactLengthMs}}),
                    referenceExact, "ffmpeg, same encoder", Figure::Goal::AtLeast, 0.95,
                    kExactLengthMs / 1000.0 * kFps);
    addExportFigure("export/smart", "export: smart mode, 3 segments of 10 s, keyframe every 250",
                    ourExport(ZuExporter::SmartMode, smartSegments()),
                    ourExport(ZuExporter::ExactMode, smartSegments()), "exact mode, same segments",
                    Figure::Goal::AtMost, 0.3);
}

} // namespace zubench
