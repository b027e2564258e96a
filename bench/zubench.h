#ifndef ZUBENCH_H
#define ZUBENCH_H

// The benchmark harness: every figure is one pair of Google Benchmark runs (ours, reference)
// measured in the same process, and the verdict is the ratio of their medians, never an absolute
// time, because the machine is shared and its speed drifts from minute to minute.
//
// A benchmark file registers its runs with add() and its figures with addFigure(); main() runs
// everything (repetitions interleaved at random, so drift hits both sides of a pair alike),
// collects the medians and prints the table.

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zubench {

/// What the command line chose; read by the register functions.
struct Options
{
    QString mediaDir;
    int repetitions = 20;
};

/// The medians of one run (a benchmark name): real time in seconds per iteration, and counters.
struct Median
{
    double seconds = 0.0;
    std::map<std::string, double> counters;
    bool failed = false;
    std::string error;
};

class Results
{
public:
    void store(const std::string &name, const Median &median) { m_medians[name] = median; }
    const Median *find(const std::string &name) const;
    const std::map<std::string, Median> &all() const { return m_medians; }

private:
    std::map<std::string, Median> m_medians;
};

/// One side of a figure: a value taken from the medians, in the figure's unit; nothing when a run
/// is missing or failed. \a runs names the runs it reads, for the error on the line.
struct Extract
{
    std::function<std::optional<double>(const Results &)> value;
    std::vector<std::string> runs;
};

/// Median time of \a run, in milliseconds (timeUs: microseconds).
Extract timeMs(const std::string &run);
Extract timeUs(const std::string &run);
/// Median of counter \a counter of \a run.
Extract counter(const std::string &run, const std::string &counter);
/// Cost per element between two sizes: (t(b) - t(a)) / (nb - na), in milliseconds.
Extract slopeMs(const std::string &runA, int na, const std::string &runB, int nb);
/// A fixed budget (a goal given in absolute units), so that the line still reads as a ratio.
Extract constant(double value);

struct Figure
{
    enum class Goal { AtMost, AtLeast, Info };

    std::string title; ///< what is measured, one line
    std::string unit; ///< unit of the two values ("ms", "fps", ...)
    Extract ours;
    Extract reference;
    std::string referenceLabel; ///< what the reference is, short
    Goal goal = Goal::AtMost;
    double goalRatio = 1.0;
};

void addFigure(Figure figure);
const std::vector<Figure> &figures();

/// Registers a run with manual timing: the body reports each iteration's time through
/// IterationTimer (or SetIterationTime). The repetitions come from the options.
benchmark::internal::Benchmark *add(const std::string &name,
                                    std::function<void(benchmark::State &)> body);

const Options &options();
void setOptions(const Options &options);

/// Path of a generated source in the media directory.
QString mediaFile(const QString &name);

/// A steady clock in seconds, for manual timing.
inline double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

/// Runs the GUI event loop until \a done returns true, checking after every batch of events (so
/// the moment a queued frame is handled is the moment it is seen). Returns false after
/// \a timeoutMs.
bool pumpUntil(const std::function<bool()> &done, int timeoutMs);
/// Runs the GUI event loop for \a ms milliseconds.
void pumpFor(int ms);
/// Runs the ffmpeg command with \a args, quiet (-nostdin, -hide_banner and -loglevel error,
/// which change no decoding); the seconds from its start to its end, or < 0 when it failed.
double runFfmpegTimed(const QStringList &args);

/// The table and the JSON file.
void printTable(const Results &results);
bool writeJson(const Results &results, const QString &path);

// One register function per file, called by main() in this order.
void registerTimeline();
void registerPlayer();
void registerSegments();
void registerSnapshot();
void registerJournal();
void registerCutting();
void registerExport();
void registerWaveform();
void registerOpen();

} // namespace zubench

#endif // ZUBENCH_H
