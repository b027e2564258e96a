/*
 * Collects figures and options for a benchmark process and turns the medians of its runs into
 * ratios, verdicts, a table and a JSON file. Each side of a figure is a closure over run names
 * that is called only when a report evaluates it, so figures can be added before any run has
 * results. Options must be set before add() is called, because the repetition count is read at
 * that moment. The remaining functions help the run bodies wait on the event loop and time an
 * ffmpeg process.
 */
#include "zubench.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace zubench {

namespace {

// Built on first use, so a figure can be added at any time, even during static initialisation.
std::vector<Figure> &figureList()
{
    static std::vector<Figure> list;
    return list;
}

Options &currentOptions()
{
    static Options o;
    return o;
}

std::string format(double value)
{
    char text[32];
    const double a = std::fabs(value);
    if (a != 0.0 && a < 0.01)
        std::snprintf(text, sizeof text, "%.4f", value);
    else if (a < 10.0)
        std::snprintf(text, sizeof text, "%.3f", value);
    else if (a < 1000.0)
        std::snprintf(text, sizeof text, "%.1f", value);
    else
        std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// One evaluated figure, used by the table and the JSON file alike so that they agree. An empty
// optional means there is no value, which is not the same as zero.
struct Line
{
    std::optional<double> ours;
    std::optional<double> reference;
    std::optional<double> ratio;
    std::string verdict;
    std::string goal;
};

// Reports the first run, in the order listed, that is missing or failed. "no result" remains when
// the runs are fine but give no value, as with a counter that was not reported or a slope between
// equal sizes.
std::string errorOf(const Results &results, const Extract &extract)
{
    for (const std::string &run : extract.runs) {
        const Median *m = results.find(run);
        if (!m)
            return "not run: " + run;
        if (m->failed)
            return m->error;
    }
    return "no result";
}

std::string goalText(const Figure &f)
{
    switch (f.goal) {
    case Figure::Goal::AtMost:
        return "<= " + format(f.goalRatio);
    case Figure::Goal::AtLeast:
        return ">= " + format(f.goalRatio);
    case Figure::Goal::Info:
        break;
    }
    return "(info)";
}

Line evaluate(const Results &results, const Figure &f)
{
    Line line;
    line.goal = goalText(f);
    // Calling an empty std::function would throw, so a side that was not set simply stays without
    // a value.
    if (f.ours.value)
        line.ours = f.ours.value(results);
    if (f.reference.value)
        line.reference = f.reference.value(results);
    if (line.ours && line.reference && *line.reference != 0.0)
        line.ratio = *line.ours / *line.reference;
    // The order matters: a missing value is reported before any comparison, and ours comes first
    // when both sides are missing.
    if (!line.ours) {
        line.verdict = "ours failed: " + errorOf(results, f.ours);
    } else if (!line.reference) {
        line.verdict = "reference failed: " + errorOf(results, f.reference);
    } else if (!line.ratio) {
        line.verdict = "reference is zero";
    } else if (f.goal == Figure::Goal::Info) {
        line.verdict = "-";
    } else {
        // The tolerance lets a ratio that equals the goal except for rounding pass. For a goal of
        // at most 1.5, 12 against 8 is met, while 12.1 against 8 gives 1.5125 and is missed.
        const bool met = f.goal == Figure::Goal::AtMost ? *line.ratio <= f.goalRatio + 1e-12
                                                        : *line.ratio >= f.goalRatio - 1e-12;
        line.verdict = met ? "met" : "MISSED";
    }
    return line;
}

std::string cell(const std::optional<double> &value, const std::string &unit)
{
    if (!value)
        return "-";
    return unit.empty() ? format(*value) : format(*value) + " " + unit;
}

} // namespace

// Null for an unknown name. Otherwise the pointer leads into the map, whose entries do not move
// when more runs are stored.
const Median *Results::find(const std::string &name) const
{
    const auto it = m_medians.find(name);
    return it == m_medians.end() ? nullptr : &it->second;
}

namespace {
Extract scaledTime(const std::string &run, double scale)
{
    // The name and scale are captured by copy, because the closure is called long after the
    // caller's strings may be gone.
    return {[run, scale](const Results &r) -> std::optional<double> {
                const Median *m = r.find(run);
                if (!m || m->failed)
                    return std::nullopt;
                return m->seconds * scale;
            },
            {run}};
}
} // namespace

Extract timeMs(const std::string &run)
{
    return scaledTime(run, 1e3);
}

Extract timeUs(const std::string &run)
{
    return scaledTime(run, 1e6);
}

Extract counter(const std::string &run, const std::string &name)
{
    return {[run, name](const Results &r) -> std::optional<double> {
                const Median *m = r.find(run);
                if (!m || m->failed)
                    return std::nullopt;
                // A counter that is absent gives no value, which keeps it apart from one that
                // measured 0.
                const auto it = m->counters.find(name);
                if (it == m->counters.end())
                    return std::nullopt;
                return it->second;
            },
            {run}};
}

// Taking the difference cancels the cost that does not depend on size: 12 ms for 100 elements and
// 32 ms for 1100 give 20 / 1000 = 0.02 ms each. Equal sizes give no value, as the division would
// be by zero.
Extract slopeMs(const std::string &runA, int na, const std::string &runB, int nb)
{
    return {[runA, na, runB, nb](const Results &r) -> std::optional<double> {
                const Median *a = r.find(runA);
                const Median *b = r.find(runB);
                if (!a || !b || a->failed || b->failed || nb == na)
                    return std::nullopt;
                return (b->seconds - a->seconds) * 1000.0 / (nb - na);
            },
            {runA, runB}};
}

Extract constant(double value)
{
    // Names no runs, since the value is there whatever the benchmarks did.
    return {[value](const Results &) -> std::optional<double> { return value; }, {}};
}

// The order of the calls is the order of the rows in both reports.
void addFigure(Figure figure)
{
    figureList().push_back(std::move(figure));
}

const std::vector<Figure> &figures()
{
    return figureList();
}

benchmark::internal::Benchmark *add(const std::string &name,
                                    std::function<void(benchmark::State &)> body)
{
    // The body is copied into the registered callable because Google Benchmark runs it later. The
    // unit affects only that library's own output; the extracts scale from seconds themselves.
    return benchmark::RegisterBenchmark(name.c_str(),
                                        [body](benchmark::State &state) { body(state); })
            ->UseManualTime()
            ->Repetitions(currentOptions().repetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
}

const Options &options()
{
    return currentOptions();
}

void setOptions(const Options &options)
{
    currentOptions() = options;
}

QString mediaFile(const QString &name)
{
    // Only joins the path: the file need not exist, and an absolute name comes back unchanged.
    return QDir(currentOptions().mediaDir).filePath(name);
}

bool pumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    // The waits below block until an event arrives; this timer bounds them so that a result that
    // never comes ends in a timeout instead of a hang.
    QTimer wake;
    wake.start(20);
    QElapsedTimer clock;
    clock.start();
    // The condition is asked before the clock, so a result that is already there returns at once,
    // and one that arrives in the last batch counts even if the time has just run out.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double runFfmpegTimed(const QStringList &args)
{
    const QStringList quiet{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                            QStringLiteral("-loglevel"), QStringLiteral("error")};
    QProcess ffmpeg;
    // ffmpeg's error messages go straight to our stderr, so the cause of a failed run can be seen.
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double t0 = now();
    ffmpeg.start(QStringLiteral("ffmpeg"), quiet + args);
    // Waits without a limit; false here includes an ffmpeg that could not be started. The time
    // measured covers process start and exit as well as the work.
    const bool done = ffmpeg.waitForFinished(-1);
    const double elapsed = now() - t0;
    return done && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0 ? elapsed
                                                                                         : -1.0;
}

void printTable(const Results &results)
{
    struct Row
    {
        std::string cells[6];
    };
    // All cells are made into text first, because a column's width is known only after its last
    // row. The header is row 0 and counts towards the widths.
    std::vector<Row> rows;
    rows.push_back({{"figure", "ours", "reference", "ratio", "goal", "verdict"}});
    for (const Figure &f : figureList()) {
        const Line line = evaluate(results, f);
        std::string ref = cell(line.reference, f.unit);
        if (!f.referenceLabel.empty())
            ref += " (" + f.referenceLabel + ")";
        rows.push_back(
                {{f.title, cell(line.ours, f.unit), ref,
                  line.ratio ? format(*line.ratio) : std::string("-"), line.goal, line.verdict}});
    }
    size_t width[6] = {};
    for (const Row &row : rows)
        for (int c = 0; c < 6; ++c)
            width[c] = std::max(width[c], row.cells[c].size());
    std::printf("\n");
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 6; ++c)
            if (c == 5)
                std::printf("%s", rows[r].cells[c].c_str());
            else
                std::printf("%-*s  ", int(width[c]), rows[r].cells[c].c_str());
        std::printf("\n");
        if (r == 0) {
            for (int c = 0; c < 6; ++c)
                std::printf("%s  ", std::string(width[c], '-').c_str());
            std::printf("\n");
        }
    }
    std::printf("\nratio = ours / reference, both medians of %d repetitions in this run.\n",
                currentOptions().repetitions);
    std::fflush(stdout);
}

bool writeJson(const Results &results, const QString &path)
{
    QJsonArray figuresJson;
    for (const Figure &f : figureList()) {
        const Line line = evaluate(results, f);
        QJsonObject o;
        o["figure"] = QString::fromStdString(f.title);
        o["unit"] = QString::fromStdString(f.unit);
        // A default QJsonValue is null, so the key is present even when the value is missing.
        o["ours"] = line.ours ? QJsonValue(*line.ours) : QJsonValue();
        o["reference"] = line.reference ? QJsonValue(*line.reference) : QJsonValue();
        o["reference_label"] = QString::fromStdString(f.referenceLabel);
        o["ratio"] = line.ratio ? QJsonValue(*line.ratio) : QJsonValue();
        o["goal"] = QString::fromStdString(line.goal);
        o["verdict"] = QString::fromStdString(line.verdict);
        figuresJson.append(o);
    }
    QJsonObject runs;
    // Lists every stored run, including those that no figure reads. A failed run carries only its
    // error, so its unset median cannot pass for a time of 0.
    for (const auto &entry : results.all()) {
        QJsonObject o;
        if (entry.second.failed) {
            o["error"] = QString::fromStdString(entry.second.error);
        } else {
            o["median_ms"] = entry.second.seconds * 1000.0;
            QJsonObject counters;
            for (const auto &c : entry.second.counters)
                counters[QString::fromStdString(c.first)] = c.second;
            if (!counters.isEmpty())
                o["counters"] = counters;
        }
        runs[QString::fromStdString(entry.first)] = o;
    }
    QJsonObject root;
    root["date"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    root["host"] = QSysInfo::machineHostName();
    root["cpus"] = QThread::idealThreadCount();
    root["repetitions"] = currentOptions().repetitions;
    root["figures"] = figuresJson;
    root["runs"] = runs;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    // Writes are buffered, so a full disk may show up only here.
    return file.flush();
}

} // namespace zubench
