// Typing with the recovery journal on: the same keystrokes into a row's end editor of a dialog
// with 50 rows, 25 ms apart, with the journal on and off. Every keystroke changes the segment and
// is journaled on its own; what is timed is the GUI thread's CPU time (the keys, and with the
// journal the rows taken and encoded), which must not make typing wait. The file itself is
// written on the journal's own thread.

#include "zubench.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <ctime>

#include <segmentinfo.h>
#include <zuclipdialog.h>
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zucliptimeedit.h>
#include <zupclipplayer.h>
#include <zupplaycontrolthread.h>
#include <zupref.h>

#include <QKeyEvent>

#include <memory>

namespace zubench {

namespace {

constexpr int kRows = 50;
constexpr int kKeys = 40;
constexpr int kSegmentMs = 20000;
constexpr int kKeyIntervalMs = 25;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void typing(benchmark::State &state, bool journal)
{
    QTemporaryDir folder;
    ZuPref::setValue(QStringLiteral("showClips"), true, false);
    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("bench"),
                                                 ZuClipDialog::TYPE_NORMAL, true, true);
    auto *player = qobject_cast<ZupClipPlayer *>(dialog->previewWidget());
    player->playControl->setManualClock(true);
    const int length = kRows * kSegmentMs;
    if (!player->open(QStringLiteral("testsrc:duration=%1,video=0").arg(length / 1000))) {
        state.SkipWithError("the test source did not open");
        return;
    }
    dialog->setSourceTimeInfo(length, 0);
    QList<SegmentInfo> records;
    for (int i = 0; i < kRows; ++i) {
        SegmentInfo info;
        info.startTime = i * kSegmentMs;
        info.endTime = i * kSegmentMs + kSegmentMs / 2;
        info.rangeEnd = length;
        info.clipDataIndex = i + 1;
        records.append(info);
    }
    dialog->setClipData(records);
    if (journal)
        dialog->setRecoveryFolder(folder.path());
    dialog->show();
    pumpFor(200);
    ZuClipSegmentWidget *row = dialog->getClipSegmentWidget(0);
    auto *edit = row ? row->findChild<ZuClipTimeEdit *>(QStringLiteral("clip_end_time")) : nullptr;
    if (!edit) {
        state.SkipWithError("no end editor");
        return;
    }
    edit->setFocus();
    // The seconds, as a person clicks on them before stepping.
    edit->setCurrentSection(QDateTimeEdit::SecondSection);
    int changes = 0;
    QObject::connect(edit, &ZuClipTimeEdit::signalTimeChanged, edit, [&changes] { ++changes; });
    for (auto _ : state) {
        // The GUI thread's own time: the keys, the rows taken and encoded, never the writer's.
        const double start = threadCpuSeconds();
        for (int i = 0; i < kKeys; ++i) {
            // Up and down in turn: every key changes the end by one step.
            const Qt::Key key = i % 2 ? Qt::Key_Down : Qt::Key_Up;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
            // A fast typist's pace: each key is journaled on its own.
            pumpFor(kKeyIntervalMs);
        }
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    pumpFor(100);
    if (changes < kKeys)
        state.SkipWithError("not every key changed the segment");
    else if (journal && QDir(folder.path()).isEmpty())
        state.SkipWithError("the journal was not written");
    dialog->setDataChanged(false);
    dialog->close();
}

} // namespace

void registerJournal()
{
    add("journal/typing/on", [](benchmark::State &s) { typing(s, true); })->Iterations(1);
    add("journal/typing/off", [](benchmark::State &s) { typing(s, false); })->Iterations(1);
    Figure f;
    f.title = "journal: GUI CPU for 40 keys in a row editor, 50 rows";
    f.unit = "ms";
    f.ours = timeMs("journal/typing/on");
    f.reference = timeMs("journal/typing/off");
    f.referenceLabel = "journal off";
    f.goalRatio = 1.2;
    addFigure(f);
}

} // namespace zubench
