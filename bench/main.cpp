// zubench: every benchmark of the library beside its reference, in one process.
//
//   zubench [--media=DIR] [--json=FILE] [--reps=N] [Google Benchmark flags...]
//
// Prints Google Benchmark's own lines while running, then one table of figures (ours, reference,
// ratio, goal) and writes the same as JSON. --benchmark_filter=REGEX runs a subset; figures
// whose runs were filtered out show "not run".

#include "zubench.h"

#include <zupref.h>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

/// Shows Google Benchmark's usual lines and keeps each run's medians for the table.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    explicit CollectingReporter(zubench::Results *results)
        : benchmark::ConsoleReporter(OO_Tabular), m_results(results)
    { }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.error_occurred) {
                if (!m_results->find(name)) {
                    zubench::Median m;
                    m.failed = true;
                    m.error = run.error_message;
                    m_results->store(name, m);
                }
                continue;
            }
            // One repetition has no aggregates: the run itself is its median.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single)
                continue;
            zubench::Median m;
            m.seconds = run.GetAdjustedRealTime() / unitsPerSecond(run.time_unit);
            for (const auto &c : run.counters)
                m.counters[c.first] = c.second.value;
            m_results->store(name, m);
        }
    }

private:
    static double unitsPerSecond(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e9;
        case benchmark::kMicrosecond:
            return 1e6;
        case benchmark::kMillisecond:
            return 1e3;
        case benchmark::kSecond:
            break;
        }
        return 1.0;
    }

    zubench::Results *m_results;
};

// The offscreen platform says this for every window that has a size constraint; it tells
// nothing about the figures and would bury the table.
QtMessageHandler g_defaultHandler = nullptr;
void messageFilter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    g_defaultHandler(type, context, message);
}

bool takeOption(const char *arg, const char *name, QString *value)
{
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    *value = QString::fromLocal8Bit(arg + n + 1);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets are painted into offscreen buffers: no display is needed, and painting costs the
    // same on every machine that runs the table.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_defaultHandler = qInstallMessageHandler(messageFilter);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("zubench"));
    QCoreApplication::setApplicationName(QStringLiteral("zubench"));

    // Our flags first; the rest goes to Google Benchmark. Repetitions are interleaved at random
    // unless asked otherwise, so that drift of the shared machine hits both sides of a pair.
    zubench::Options options;
    options.mediaDir = QStringLiteral(ZUBENCH_MEDIA_DIR);
    QString jsonPath = QStringLiteral(ZUBENCH_RESULTS_JSON);
    std::vector<char *> args{argv[0]};
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave);
    for (int i = 1; i < argc; ++i) {
        QString value;
        if (takeOption(argv[i], "--media", &value)) {
            options.mediaDir = value;
        } else if (takeOption(argv[i], "--json", &value)) {
            jsonPath = value;
        } else if (takeOption(argv[i], "--reps", &value)) {
            bool ok = false;
            options.repetitions = value.toInt(&ok);
            if (!ok || options.repetitions < 1) {
                std::fprintf(stderr, "zubench: --reps wants a positive number\n");
                return 2;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    int benchArgc = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&benchArgc, args.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data()))
        return 2;

    // The dialog reads and writes a preference; keep the user's own store out of it.
    QTemporaryDir prefDir;
    ZuPref::setSettings(
            new QSettings(prefDir.filePath(QStringLiteral("zubench.ini")), QSettings::IniFormat));

    if (!QDir(options.mediaDir).exists(QStringLiteral("h264_1080p.mp4")))
        std::fprintf(stderr,
                     "zubench: no media in %s; run bench/make_media.sh first (the player "
                     "figures will fail)\n",
                     qPrintable(options.mediaDir));

    zubench::setOptions(options);
    zubench::registerTimeline();
    zubench::registerPlayer();
    zubench::registerSnapshot();
    zubench::registerSegments();
    zubench::registerJournal();
    zubench::registerCutting();
    zubench::registerExport();
    zubench::registerWaveform();
    zubench::registerOpen();

    zubench::Results results;
    CollectingReporter reporter(&results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    zubench::printTable(results);
    if (!zubench::writeJson(results, jsonPath)) {
        std::fprintf(stderr, "zubench: cannot write %s\n", qPrintable(jsonPath));
        return 1;
    }
    std::printf("results written to %s\n", qPrintable(jsonPath));
    return 0;
}
