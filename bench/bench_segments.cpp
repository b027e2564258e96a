// Many segments: the dialog built, loaded with N records and painted once, against a bare
// QListWidget whose rows carry the same child widgets built directly (title, start and end
// labels, two time editors, the duration, a small span bar and a thumbnail label, laid out as a
// segment row is). Each repetition builds everything from nothing inside a shown window and
// ends with the first complete paint; "heap_b" is the heap still in use afterwards, per row.

#include "zubench.h"

#include <segmentinfo.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

#include <malloc.h>

#include <memory>

#include <zuclipdialog.h>
#include <zupref.h>

namespace zubench {

namespace {

// The growth, per-row and heap figures in registerSegments() name the 100 and 1000 runs literally,
// so those two sizes have to stay in this list.
constexpr int kSegmentSizes[] = {10, 100, 1000};
constexpr int kSegmentMs = 5000;
const QSize kWindowSize(1000, 720);

// Registration and the figures both build the run name here, for example "segments/ours/100", so a
// figure finds its run only while both sides use the same prefix and side.
std::string segmentRun(const char *side, int n)
{
    return std::string("segments/") + side + "/" + std::to_string(n);
}

// The count covers the whole process, so callers take a difference around the code they measure.
// Blocks that malloc maps separately are not part of uordblks.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Spans lie 5000 ms apart with a 500 ms gap: record 0 covers 0 to 4500, record 1 covers 5000 to
// 9500. Every record shares the range 0 to n * 5000, which is 5000000 for 1000 records and fits an
// int.
QList<SegmentInfo> records(int n)
{
    QList<SegmentInfo> list;
    for (int i = 0; i < n; ++i) {
        SegmentInfo info;
        info.startTime = i * kSegmentMs;
        info.endTime = (i + 1) * kSegmentMs - 500;
        info.rangeStart = 0;
        info.rangeEnd = n * kSegmentMs;
        info.clipId = 100 + i;
        info.clipDataIndex = i + 1;
        info.msMode = true;
        list.append(info);
    }
    return list;
}

// Each field is cut from the same millisecond count: 4500 gives "Duration: 00:00:04.500". Hours
// are padded to two digits but not wrapped.
QString durationText(int ms)
{
    const int s = ms / 1000;
    return QStringLiteral("Duration: %1:%2:%3.%4")
            .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
            .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'))
            .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

/// The stock-widget row: what a segment row shows, and nothing else.
QWidget *bareRow(const SegmentInfo &info, QWidget *parent)
{
    auto *row = new QFrame(parent);
    auto *name = new QLabel(QString::asprintf("Segment %02d", info.clipDataIndex));
    auto *startLabel = new QLabel(QStringLiteral("Start:"));
    auto *endLabel = new QLabel(QStringLiteral("End:"));
    auto *duration = new QLabel(durationText(info.endTime - info.startTime));
    auto makeEdit = [&](int ms) {
        auto *edit = new QDateTimeEdit(row);
        edit->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        edit->setDisplayFormat(QStringLiteral("h:mm:ss.zzz"));
        // The upper limit is the length of the whole range, above every record's end, so setTime()
        // does not clamp the value.
        edit->setTimeRange(QTime(0, 0), zuValueToTime(info.rangeEnd - info.rangeStart, true));
        edit->setTime(zuValueToTime(ms, true));
        return edit;
    };
    QDateTimeEdit *startEdit = makeEdit(info.startTime);
    QDateTimeEdit *endEdit = makeEdit(info.endTime);
    startLabel->setBuddy(startEdit);
    endLabel->setBuddy(endEdit);
    auto *bar = new QProgressBar;
    bar->setTextVisible(false);
    // The range has to come before the value: QProgressBar ignores a value outside its range, and
    // 4500 lies outside the default 0 to 100.
    bar->setRange(info.rangeStart, info.rangeEnd);
    bar->setValue(info.endTime);
    bar->setMaximumHeight(8);

    // The inner layouts and most widgets start without a parent. Adding the layouts to outer,
    // which is installed on row, hands them all to row, so deleting the row frees everything.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(name);
    top->addStretch();
    top->addWidget(startLabel);
    top->addWidget(startEdit);
    top->addSpacing(6);
    top->addWidget(endLabel);
    top->addWidget(endEdit);
    top->addSpacing(6);
    top->addWidget(duration);
    top->addStretch();
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(top);
    column->addWidget(bar);
    auto *outer = new QHBoxLayout(row);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new QLabel, 0, Qt::AlignLeft);
    outer->addLayout(column, 1);
    return row;
}

/// Shows \a window and paints it completely once.
void firstPaint(QWidget *window)
{
    // processEvents() lets the show and layout events through first. repaint() then paints before
    // it returns, unlike update(), so the caller's clock stops after a finished paint.
    window->resize(kWindowSize);
    window->show();
    QCoreApplication::processEvents();
    window->repaint();
}

void segmentsReference(benchmark::State &state, int n)
{
    const QList<SegmentInfo> data = records(n);
    double heapPerRow = 0.0;
    for (auto _ : state) {
        // Read before the clock starts, so the cost of walking the heap stays out of the time.
        const size_t heapBefore = heapInUse();
        const double t0 = now();
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        auto *list = new QListWidget;
        layout->addWidget(list);
        for (const SegmentInfo &info : data) {
            auto *item = new QListWidgetItem;
            item->setData(Qt::UserRole, info.clipId);
            QWidget *row = bareRow(info, list);
            // A view does not size an item from its widget, so the hint is copied over. The item
            // must also be in the list before setItemWidget(), which needs its index.
            item->setSizeHint(row->sizeHint());
            list->insertItem(list->count(), item);
            list->setItemWidget(item, row);
        }
        list->setCurrentRow(0);
        firstPaint(window.get());
        state.SetIterationTime(now() - t0);
        // Both readings become doubles before the subtraction, since size_t would wrap if the heap
        // had shrunk. The window is still alive here, and its fixed cost is spread over the n
        // rows.
        heapPerRow = (double(heapInUse()) - double(heapBefore)) / n;
    }
    state.counters["heap_b"] = heapPerRow;
}

void segmentsOurs(benchmark::State &state, int n)
{
    // The list is what is measured, so the dialog opens in its advanced mode.
    ZuPref::setValue(QStringLiteral("showClips"), QVariant(true));
    const QList<SegmentInfo> data = records(n);
    double heapPerRow = 0.0;
    for (auto _ : state) {
        const size_t heapBefore = heapInUse();
        const double t0 = now();
        auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("bench"),
                                                     ZuClipDialog::TYPE_NORMAL, false, true);
        // Widened before multiplying; the length equals the rangeEnd that records() gives each
        // segment.
        dialog->setSourceTimeInfo(qint64(n) * kSegmentMs, 0);
        dialog->setClipData(data);
        firstPaint(dialog.get());
        state.SetIterationTime(now() - t0);
        heapPerRow = (double(heapInUse()) - double(heapBefore)) / n;
        // Checked after both measurements, so the search costs nothing in the figures. A hidden or
        // incomplete list fails the run instead of reporting a time for less work.
        const QListWidget *list = dialog->findChild<QListWidget *>();
        if (!list || !list->isVisible() || list->count() != n) {
            state.SkipWithError("the dialog did not show its list with every record");
            return;
        }
    }
    state.counters["heap_b"] = heapPerRow;
}

} // namespace

void registerSegments()
{
    for (int n : kSegmentSizes) {
        // n is captured by value because the benchmarks run after this function has returned.
        add(segmentRun("ref", n), [n](benchmark::State &s) {
            segmentsReference(s, n);
        })->Iterations(1);
        add(segmentRun("ours", n), [n](benchmark::State &s) { segmentsOurs(s, n); })->Iterations(1);
        Figure f;
        f.title = "segments: dialog + setClipData + first paint, N=" + std::to_string(n);
        f.unit = "ms";
        f.ours = timeMs(segmentRun("ours", n));
        f.reference = timeMs(segmentRun("ref", n));
        f.referenceLabel = "bare QListWidget";
        f.goal = Figure::Goal::Info;
        addFigure(f);
    }

    Figure growth;
    growth.title = "segments: growth t(1000) / t(100)";
    growth.unit = "ms";
    growth.ours = timeMs(segmentRun("ours", 1000));
    growth.reference = timeMs(segmentRun("ours", 100));
    growth.referenceLabel = "ours at N=100";
    // Ten times the rows gives a ratio of 10 if the cost is purely linear, so 11 leaves a tenth
    // for anything steeper.
    growth.goalRatio = 11.0;
    addFigure(growth);

    Figure perRow;
    perRow.title = "segments: cost per row, N=100..1000";
    perRow.unit = "ms";
    perRow.ours = slopeMs(segmentRun("ours", 100), 100, segmentRun("ours", 1000), 1000);
    perRow.reference = slopeMs(segmentRun("ref", 100), 100, segmentRun("ref", 1000), 1000);
    perRow.referenceLabel = "bare QListWidget";
    perRow.goalRatio = 1.3;
    addFigure(perRow);

    Figure heap;
    heap.title = "segments: heap per row, N=1000";
    heap.unit = "B";
    // At 1000 rows the window's fixed heap adds only a thousandth of itself to each row.
    heap.ours = counter(segmentRun("ours", 1000), "heap_b");
    heap.reference = counter(segmentRun("ref", 1000), "heap_b");
    heap.referenceLabel = "bare QListWidget";
    heap.goal = Figure::Goal::Info;
    addFigure(heap);
}

} // namespace zubench
