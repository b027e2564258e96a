// The clip dialog's edit history: every kind of change to the segments is one step, and undoing
// it puts back everything the window showed (records, current row, tags, editors, titles and
// thumbnail files), redoing it everything after; the data-changed flag, Apply, a reload, Play
// All and the keys follow the history.

#include "zuclipdialog_testkit.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUndoStack>

using namespace ZuTest;

namespace {

constexpr int kSettleMs = 450; // a tag drag's last notification and a snapshot arrive by then
// Silence that ends settle(): once this long passes without a snapshotFinished, no further picture
// is expected. A settle() with nothing on its way therefore still takes kSettleMs + kQuietMs, 600
// ms.
constexpr int kQuietMs = 150;

// One frame per millisecond: the player stands exactly where it was sent.
QString exactSource(int seconds)
{
    return QStringLiteral("duration=%1,rate=1000,size=64x48").arg(seconds);
}

QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss.zzz"));
}

/// Everything the window shows of its segments, one line per part, for a readable comparison.
QString shown(ZuClipDialog *dialog)
{
    ZuClipSegmentCtrl *ctrl = list(dialog);
    ZuSliderBar *bar = player(dialog)->sliderBar;
    QStringList lines;
    // A row is written twice over, once from its record and once from what its title and editors
    // show. An undo that put back the record but left an editor at the old time would therefore
    // still be caught.
    for (int row = 0; row < ctrl->count(); ++row) {
        ZuClipSegmentWidget *w = rowWidget(dialog, row);
        if (!w) {
            lines.append(QStringLiteral("row %1 without widget").arg(row));
            continue;
        }
        const SegmentInfo &i = w->info;
        // Chained arg() calls fill the lowest marker still left, so their order has to match the
        // numbers in the text; a new field needs both its marker and its call at the same place.
        // Of the picture path only the file name is written, because the folder says nothing about
        // the step.
        lines.append(QStringLiteral("row %1: %2..%3 range %4..%5 clipId %6 index %7 reserved %8 "
                                    "noThumb %9 msMode %10 instance %11 thumb \"%12\" item %13 | "
                                    "\"%14\" %15..%16 %17")
                             .arg(row)
                             .arg(i.startTime)
                             .arg(i.endTime)
                             .arg(i.rangeStart)
                             .arg(i.rangeEnd)
                             .arg(i.clipId)
                             .arg(i.clipDataIndex)
                             .arg(i.reserved)
                             .arg(i.noThumb)
                             .arg(i.msMode)
                             .arg(i.instanceId)
                             .arg(QFileInfo(i.thumbPath).fileName())
                             .arg(ctrl->item(row)->data(Qt::UserRole).toString())
                             .arg(w->segNameLabel->text())
                             .arg(timeText(w->startTimeEdit->time()))
                             .arg(timeText(w->endTimeEdit->time()))
                             .arg(w->isEnabled() ? QStringLiteral("enabled")
                                                 : QStringLiteral("disabled")));
    }
    lines.append(QStringLiteral("current %1").arg(ctrl->currentRow()));
    lines.append(QStringLiteral("tags %1..%2").arg(bar->minClip()).arg(bar->maxClip()));
    lines.append(QStringLiteral("info %1..%2")
                         .arg(timeText(child<ZuClipTimeEdit>(dialog, "info_start_time")->time()),
                              timeText(child<ZuClipTimeEdit>(dialog, "info_end_time")->time())));
    lines.append(QStringLiteral("whole %1").arg(dialog->outputAsWhole()));
    lines.append(
            QStringLiteral("delete %1").arg(button(dialog, "clip_segment_delete")->isEnabled()));
    return lines.join(QLatin1Char('\n'));
}

/// The lines in which two views differ.
QString differences(const QString &actual, const QString &expected)
{
    // Lines are compared by index, and value() gives an empty string past the end, so views of
    // different length can be compared. Three rows give 3 + 5 = 8 lines and two rows give 7; after
    // a lost row everything from that index on is listed as different, not just the missing row.
    const QStringList a = actual.split(QLatin1Char('\n'));
    const QStringList e = expected.split(QLatin1Char('\n'));
    QStringList lines;
    for (int i = 0; i < qMax(a.size(), e.size()); ++i) {
        const QString x = a.value(i);
        const QString y = e.value(i);
        if (x != y)
            lines.append(QStringLiteral("shown:    %1\nexpected: %2").arg(x, y));
    }
    return lines.join(QLatin1Char('\n'));
}

// Both arguments are evaluated once into locals, since shown() walks the whole window and the text
// that is compared must be the text that is reported. QVERIFY2 returns from the enclosing function
// on failure, so the macro belongs in functions returning void.
#define COMPARE_SHOWN(actual, expected) \
    do { \
        const QString shownNow = (actual); \
        const QString shownWanted = (expected); \
        QVERIFY2(shownNow == shownWanted, qPrintable(differences(shownNow, shownWanted))); \
    } while (false)

/// Waits for a tag drag's last notification and for snapshots: until none has come for a while.
void settle(ZuClipDialog *dialog)
{
    // The spy exists before the fixed wait so that it is connected for the whole time. Afterwards
    // each snapshot that comes within kQuietMs starts another wait, so a chain of pictures is
    // followed to its end however long it is.
    QSignalSpy snapshots(player(dialog), &ZupClipPlayer::snapshotFinished);
    QTest::qWait(kSettleMs);
    while (snapshots.wait(kQuietMs)) { }
}

// The key goes to the widget with the focus, as a real key press would, so an editor gets its
// chance to keep Ctrl+Z for its own text. The dialog gets it directly when nothing has the focus.
void pressUndo(ZuClipDialog *dialog)
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Z,
                    Qt::ControlModifier);
}

// Redo has two key sequences, Ctrl+Y and Ctrl+Shift+Z; withY chooses between them so that the
// tests can cover both.
void pressRedo(ZuClipDialog *dialog, bool withY)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    if (withY)
        QTest::keyClick(target, Qt::Key_Y, Qt::ControlModifier);
    else
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

/// Types \a text over the whole of \a edit and presses Return, as a user does.
void typeInto(ZuClipTimeEdit *edit, const QString &text)
{
    // Values are taken while they are typed, before Return, so one call can change a segment
    // several times. The tests expect these changes and the correction made on Return to end up as
    // a single step of the history.
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Plays a drop without a system drag: the three events go straight to the viewport in the order Qt
// delivers them. The events only point at the mime data, so it is kept alive here until the drop
// has been handled; sendEvent() returns after that.
void dropRow(ZuClipSegmentCtrl *ctrl, int from, int to)
{
    std::unique_ptr<QMimeData> data(ctrl->dragMimeData(from));
    const QPoint at = ctrl->visualItemRect(ctrl->item(to)).center();
    QWidget *viewport = ctrl->viewport();
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

/// A tag dragged in several moves, by default slower than the timeline's notifications.
void dragTag(ZuSliderBar *bar, const QPoint &from, const QList<int> &positions, int pauseMs = 350)
{
    // The press has to hit the tag itself, and the moves keep its height, changing x alone. As in
    // real mouse input, a move names no button of its own but reports the left one as held, and
    // the release reports none held. With an empty list of positions the tag is pressed and
    // released on the spot.
    QMouseEvent press(QEvent::MouseButtonPress, from, bar->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QPoint at = from;
    for (int position : positions) {
        at = QPoint(timelineX(bar, position), from.y());
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::qWait(pauseMs);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

using Action = std::function<void(ZuClipDialog *)>;

} // namespace

// Makes the function type storable in a QVariant, which addColumn<Action>() and QFETCH need. It
// has to stand outside the unnamed namespace, because the macro specializes a template of the
// global one.
Q_DECLARE_METATYPE(Action)

class tst_ZuClipDialogUndo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void eachStep_data();
    void eachStep();
    void stepsInARow();
    void tagLeftWhereItWas();
    void typedValueKeepsItsTextUndo();
    void dataChangedFollowsTheHistory();
    void reloadStartsANewHistory();
    void playAllHoldsTheHistory();
    void limitDropsTheOldestSteps();

private:
    // Returns null when the window could not be built, did not become active or did not finish
    // loading its pictures, so each caller checks the pointer before using it.
    std::unique_ptr<ZuClipDialog> makeDialog(bool advanced, QList<SegmentInfo> records = {});
    QList<SegmentInfo> threeRecords();

    QTemporaryDir m_tmp;
};

void tst_ZuClipDialogUndo::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // On Unix Qt takes its temporary directory from TMPDIR. Pointing it at m_tmp before the first
    // dialog exists keeps files written there apart from those of other runs, and QTemporaryDir
    // removes them at the end.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    useTestPreferences();
}

void tst_ZuClipDialogUndo::init()
{
    clearPreferences();
    // The minimum is static and outlives a dialog, so it is set before each test. The typed times
    // below count on 1000 ms: an end 400 ms after its start has to be refused.
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogUndo::cleanup()
{
    // The dialogs are owned by the test functions and are gone by now; this waits for top-level
    // widgets that are deleted later, so that none of them takes the focus or the keys of the next
    // test.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

QList<SegmentInfo> tst_ZuClipDialogUndo::threeRecords()
{
    // The spans leave a gap between the first two, 3000 to 4000, and let the last two touch at
    // 7000. The last one ends with the 10 second source.
    QList<SegmentInfo> records{record(0, 3000, 11), record(4000, 7000, 12), record(7000, 10000, 13)};
    for (int i = 0; i < records.size(); ++i) {
        records[i].noThumb = false;
        // Each record gets its own reserved value and picture, so that a record swapped or rebuilt
        // during undo shows up in the comparison. The colour moves one channel up per record:
        // 0xff000040, 0xff004000, 0xff400000.
        records[i].reserved = 100 + i;
        records[i].thumbPath = solidImage(m_tmp.path(), QStringLiteral("host%1").arg(i),
                                          0xff000000u | (0x40u << (8 * i)));
    }
    return records;
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogUndo::makeDialog(bool advanced,
                                                               QList<SegmentInfo> records)
{
    DialogOptions options;
    options.records = records;
    options.showClips = advanced;
    options.noVideo = false;
    options.source = exactSource(10);
    options.timelineDir = m_tmp.path();
    // The periodic state update would switch the point buttons behind the test's back.
    options.periodicUpdate = false;
    // The namespace has to be written out: the member function of the same name would be found
    // first.
    auto dialog = ZuTest::makeDialog(options);
    if (!dialog)
        return nullptr;
    dialog->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // editors and undo keys depend on the focus.
    if (!QTest::qWaitForWindowActive(dialog.get()))
        return nullptr;
    // The rows load their thumbnails a moment after they are shown.
    const bool loaded = QTest::qWaitFor([&] {
        ZuClipSegmentCtrl *rows = list(dialog.get());
        for (int row = 0; row < rows->count(); ++row) {
            const ZuClipSegmentWidget *w = rowWidget(dialog.get(), row);
            // A row holds the wait up while its picture file exists but its label is still empty.
            // A row without a label or without a file on disk has nothing to load and counts as
            // ready; otherwise an empty or pictureless list would wait until the timeout.
            if (w->thumbLabel && QFileInfo::exists(w->info.thumbPath)
                && w->thumbLabel->pixmap(Qt::ReturnByValue).isNull())
                return false;
        }
        return true;
    });
    return loaded ? std::move(dialog) : nullptr;
}

void tst_ZuClipDialogUndo::eachStep_data()
{
    // One row of the table is one kind of edit: prepare brings the window into position without
    // touching the history, action makes the edit, and name is the text the history must then
    // offer for undo. "empty" starts with no records at all.
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<Action>("prepare"); // no step: a row chosen, the player moved
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("name");

    // The button is enabled by force, because its state follows the player and may lag behind, and
    // a disabled button would swallow the click. The name is captured as a bare pointer, which is
    // fine for the string literals passed here.
    auto click = [](const char *name) {
        return Action([name](ZuClipDialog *d) {
            auto *b = child<QAbstractButton>(d, name);
            b->setEnabled(true);
            QTest::mouseClick(b, Qt::LeftButton);
        });
    };
    // Row -1 keeps the current row, position -1 the player's position.
    auto to = [](int r, int ms) {
        // The slider is set along with the player and the state is refreshed by hand, since the
        // periodic update is switched off. to(1, 5500) thus means: row 1 current, player and
        // slider at 5500 ms, buttons up to date.
        return Action([r, ms](ZuClipDialog *d) {
            if (r >= 0)
                QVERIFY(d->setCurrentSegment(r));
            if (ms >= 0) {
                ZupClipPlayer *p = player(d);
                QVERIFY(seekTestSource(p, ms));
                p->sliderBar->setValue(ms);
            }
            d->updateUiState();
        });
    };
    auto type = [](const char *name, int row, const QString &text) {
        // Each row has editors of the same object names, so the search starts at the row's own
        // widget. A negative row searches the whole dialog, for the names that exist once, in the
        // information area.
        return Action([name, row, text](ZuClipDialog *d) {
            ZuClipTimeEdit *edit = row < 0 ? child<ZuClipTimeEdit>(d, name)
                                           : child<ZuClipTimeEdit>(rowWidget(d, row), name);
            typeInto(edit, text);
        });
    };

    QTest::newRow("add, New Clip")
            << true << false << to(1, 5000) << click("clip_new_clip") << "Add Segment";
    QTest::newRow("add, the player's New Clip in basic mode")
            << false << false << to(-1, 2500) << click("clip_add_clip") << "Add Segment";
    QTest::newRow("add, Set Start Point on an empty list")
            << true << true << to(-1, 2000) << click("clip_start_point") << "Set Start Point";
    QTest::newRow("delete") << true << false << to(1, -1) << click("clip_segment_delete")
                            << "Delete Segment";
    QTest::newRow("delete the last row")
            << true << false << to(2, -1) << click("clip_segment_delete") << "Delete Segment";
    QTest::newRow("split") << true << false << to(1, 5500) << click("clip_video_split")
                           << "Split Segment";
    QTest::newRow("split in basic mode")
            << false << false << to(-1, 1500) << click("clip_video_split") << "Split Segment";
    QTest::newRow("move up") << true << false << to(2, -1) << click("clip_moveup") << "Move Up";
    QTest::newRow("move down") << true << false << to(0, -1) << click("clip_movedown")
                               << "Move Down";
    QTest::newRow("reorder by drag")
            << true << false << to(1, -1) << Action([](ZuClipDialog *d) { dropRow(list(d), 0, 2); })
            << "Reorder Segments";
    // Row 1 starts at 4000 and is pulled through 3000, 2000 and 1200 with a pause after each move,
    // long enough for a notification in between. However many of them arrive, the drag has to
    // count as one step.
    QTest::newRow("start tag drag") << true << false << to(1, -1) << Action([](ZuClipDialog *d) {
        ZuSliderBar *bar = player(d)->sliderBar;
        dragTag(bar, startTagPoint(bar), {3000, 2000, 1200});
    }) << "Move Start";
    QTest::newRow("end tag drag") << false << false << to(-1, -1) << Action([](ZuClipDialog *d) {
        ZuSliderBar *bar = player(d)->sliderBar;
        dragTag(bar, endTagPoint(bar), {5000, 6000, 8200});
    }) << "Move End";
    QTest::newRow("Set Start Point")
            << true << false << to(1, 4500) << click("clip_start_point") << "Set Start Point";
    QTest::newRow("Set End Point")
            << true << false << to(0, 2000) << click("clip_end_point") << "Set End Point";
    QTest::newRow("Set Start Point by its key")
            << true << false << to(1, 5000) << Action([](ZuClipDialog *d) {
                   QTest::keyClick(d, Qt::Key_E);
                   // The key clicks the button the animated way.
                   QTRY_COMPARE(d->undoStack()->count(), 1);
               })
            << "Set Start Point";
    // Row 1 runs from 4000 to 7000, so a start at 5250 leaves 1750 ms, above the minimum of 1000,
    // and is taken as typed. An end at 4400 in the next case leaves 400 ms and is not.
    QTest::newRow("typed into a row's start")
            << true << false << to(1, -1) << type("clip_start_time", 1, "0:00:05.250")
            << "Change Start";
    // Too close to the start: refused while it is typed, corrected on Return.
    QTest::newRow("typed into a row's end, corrected on leaving")
            << true << false << to(1, -1) << type("clip_end_time", 1, "0:00:04.400")
            << "Change End";
    // The first segment ends at 3000: a start at 1750 leaves 1250 ms and is accepted. The 2600 of
    // the next case leaves 400 ms, so it has to be corrected.
    QTest::newRow("typed into the information start")
            << false << false << to(-1, -1) << type("info_start_time", -1, "00:00:01.750")
            << "Change Start";
    QTest::newRow("typed into the information start, corrected on leaving")
            << false << false << to(-1, -1) << type("info_start_time", -1, "00:00:02.600")
            << "Change Start";
    // Past the end of the source: refused while it is typed, the source's end taken on Return.
    QTest::newRow("typed into the information end past the source, corrected on leaving")
            << false << false << to(-1, -1) << type("info_end_time", -1, "00:00:10.500")
            << "Change End";
    QTest::newRow("whole") << true << false << to(-1, -1) << Action([](ZuClipDialog *d) {
        QTest::mouseClick(child<QCheckBox>(d, "checkboxMerge"), Qt::LeftButton);
    }) << "Output as a Whole";
}

void tst_ZuClipDialogUndo::eachStep()
{
    QFETCH(bool, advanced);
    QFETCH(bool, empty);
    QFETCH(Action, prepare);
    QFETCH(Action, action);
    QFETCH(QString, name);

    auto dialog = makeDialog(advanced, empty ? QList<SegmentInfo>() : threeRecords());
    QVERIFY(dialog);
    QUndoStack *history = dialog->undoStack();
    QVERIFY(history);
    prepare(dialog.get());
    // A QVERIFY inside a lambda returns from the lambda alone, so the failure is looked up here
    // before going on. The same is done after the action.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(history->count(), 0);
    const QString before = shown(dialog.get());

    action(dialog.get());
    if (QTest::currentTestFailed())
        return;
    // The step is counted after the late notifications and pictures are in, for these must join
    // the step that caused them and not add one of their own.
    settle(dialog.get());
    QCOMPARE(history->count(), 1);
    QCOMPARE(history->undoText(), name);
    const QString after = shown(dialog.get());
    // Without a visible change the comparisons after undo and redo would hold even if neither did
    // anything.
    QVERIFY(after != before);
    const QStringList files = thumbnailFiles();
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());

    pressUndo(dialog.get());
    QCOMPARE(history->index(), 0);
    QCOMPARE(history->redoText(), name);
    // Nothing that arrives afterwards (a snapshot on its way) may change what undo put back.
    settle(dialog.get());
    COMPARE_SHOWN(shown(dialog.get()), before);
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());

    pressRedo(dialog.get(), true);
    QCOMPARE(history->index(), 1);
    settle(dialog.get());
    COMPARE_SHOWN(shown(dialog.get()), after);
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());

    // The second round compares at once, without settle(): undo and redo have to be complete when
    // the key press returns, and must not rely on something that arrives later. The redo uses the
    // other key sequence this time.
    pressUndo(dialog.get());
    COMPARE_SHOWN(shown(dialog.get()), before);
    pressRedo(dialog.get(), false);
    COMPARE_SHOWN(shown(dialog.get()), after);
    // The rows get back the files they had: undo and redo make none.
    QCOMPARE(thumbnailFiles(), files);
    QCOMPARE(history->count(), 1);
}

void tst_ZuClipDialogUndo::stepsInARow()
{
    auto dialog = makeDialog(true, threeRecords());
    QVERIFY(dialog);
    QUndoStack *history = dialog->undoStack();
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    auto seek = [&](int ms) {
        QVERIFY(seekTestSource(p, ms));
        bar->setValue(ms);
        dialog->updateUiState();
    };
    auto click = [&](QAbstractButton *b) {
        b->setEnabled(true);
        QTest::mouseClick(b, Qt::LeftButton);
    };
    // Each step after what sets it up (a row chosen, the player moved), which is no step.
    using Pair = QPair<std::function<void()>, std::function<void()>>;
    auto none = [] {};
    // The row numbers used below depend on the earlier steps. Splitting row 1 at 5500 turns three
    // rows into four, which makes row 3 exist; deleting it leaves three, enough for the drop from
    // row 0 onto row 2. A step added or removed here can shift the ones after it.
    const QList<Pair> steps{
            {[&] {
                 dialog->setCurrentSegment(1);
                 seek(5500);
             },
             [&] { click(p->splitButton); }},
            {none, [&] { click(button(dialog.get(), "clip_moveup")); }},
            {none,
             [&] {
                 dragTag(bar, startTagPoint(bar), {2500, 1500});
             }},
            {none,
             [&] {
                 typeInto(rowWidget(dialog.get(), list(dialog.get())->currentRow())->endTimeEdit,
                          QStringLiteral("0:00:02.900"));
             }},
            {[&] { dialog->setCurrentSegment(3); },
             [&] { click(button(dialog.get(), "clip_segment_delete")); }},
            {none, [&] { dropRow(list(dialog.get()), 0, 2); }},
            {none,
             [&] {
                 QTest::mouseClick(child<QCheckBox>(dialog.get(), "checkboxMerge"), Qt::LeftButton);
             }},
            {[&] { seek(8500); }, [&] { click(button(dialog.get(), "clip_new_clip")); }},
            {[&] { seek(8800); }, [&] { click(p->startPointButton); }},
    };
    // A step's "before" is taken after its setup and so may differ from the "after" of the step
    // before it, for instance by another current row. Undo has to return to the first, redo to the
    // second, although the setup itself is not in the history.
    QStringList before;
    QStringList after;
    for (const Pair &step : steps) {
        step.first();
        QTest::qWait(50);
        before.append(shown(dialog.get()));
        step.second();
        if (QTest::currentTestFailed())
            return;
        settle(dialog.get());
        after.append(shown(dialog.get()));
        // Exactly one step per action: neighbouring edits must not be merged, even when one drags
        // a tag and the next types into an editor of the current row.
        QCOMPARE(history->index(), after.size());
    }
    // Back through every step, then forward again, each exactly as it was shown.
    for (int i = steps.size() - 1; i >= 0; --i) {
        pressUndo(dialog.get());
        COMPARE_SHOWN(shown(dialog.get()), before.at(i));
    }
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    for (int i = 0; i < steps.size(); ++i) {
        // Even steps are redone with Ctrl+Shift+Z, odd ones with Ctrl+Y.
        pressRedo(dialog.get(), i % 2);
        COMPARE_SHOWN(shown(dialog.get()), after.at(i));
    }
}

void tst_ZuClipDialogUndo::tagLeftWhereItWas()
{
    // A tag taken and put down where it was, or dragged away and back faster than the pictures
    // come: no step, and the row keeps its picture, so undoing everything still gives it back.
    auto dialog = makeDialog(true, threeRecords());
    QVERIFY(dialog);
    const QString hostPicture = rowWidget(dialog.get(), 0)->info.thumbPath;
    ZuSliderBar *bar = player(dialog.get())->sliderBar;
    QSignalSpy starts(bar, &ZuSliderBar::clipStartChanged);
    dragTag(bar, startTagPoint(bar), {1500, 0}, 0);
    settle(dialog.get());
    // Proves that the drag was noticed at all. If the tag had been missed, the unchanged span and
    // the empty history below would show nothing.
    QVERIFY(!starts.isEmpty());
    QCOMPARE(spans(dialog.get()).at(0), qMakePair(0, 3000));
    QVERIFY(!dialog->undoStack()->canUndo());
    QCOMPARE(rowWidget(dialog.get(), 0)->info.thumbPath, hostPicture);
}

void tst_ZuClipDialogUndo::typedValueKeepsItsTextUndo()
{
    auto dialog = makeDialog(false, threeRecords());
    QVERIFY(dialog);
    QUndoStack *history = dialog->undoStack();
    ZupClipPlayer *p = player(dialog.get());
    // The end is moved from 3000 to 2000 first, which gives the history a step below the typed one
    // and leaves little room for the start.
    QVERIFY(seekTestSource(p, 2000));
    dialog->updateUiState();
    QTest::mouseClick(p->endPointButton, Qt::LeftButton);
    QCOMPARE(spans(dialog.get()).at(0), qMakePair(0, 2000));
    QCOMPARE(history->count(), 1);

    // Too close to the end, the time typed is refused.
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    start->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(start, QStringLiteral("00:00:01.500"));
    QTest::qWait(50);
    QCOMPARE(start->text(), QStringLiteral("00:00:01.500"));
    QCOMPARE(spans(dialog.get()).at(0), qMakePair(0, 2000));
    // Being typed into, the editor keeps Ctrl+Z: its text goes back, the history stays.
    QTest::keyClick(start, Qt::Key_Z, Qt::ControlModifier);
    QTest::qWait(50);
    QVERIFY(start->text() != QLatin1String("00:00:01.500"));
    // Just the end is compared here, as the start may follow whichever text the editor went back
    // to. The typing already has its step on the history although Return has not been pressed.
    QCOMPARE(spans(dialog.get()).at(0).second, 2000);
    QCOMPARE(history->undoText(), QStringLiteral("Change Start"));

    // Return commits; the dialog corrects the refused time, in the same step.
    QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(start, QStringLiteral("00:00:01.500"));
    QTest::keyClick(start, Qt::Key_Return);
    // A start at 1500 would leave 500 ms before the end at 2000, so it is moved back to 2000 -
    // 1000 = 1000. The count of 2 that follows, end point and typed start, shows that the
    // correction did not become a third step.
    QTRY_COMPARE(spans(dialog.get()).at(0), qMakePair(1000, 2000));
    QCOMPARE(history->count(), 2);
    QCOMPARE(history->undoText(), QStringLiteral("Change Start"));

    // Committed, the same key in the same editor is the dialog's again.
    QTest::keyClick(start, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(spans(dialog.get()).at(0), qMakePair(0, 2000));
    QCOMPARE(start->time(), QTime(0, 0, 0));
    // The two steps go back one at a time: 1000..2000 to 0..2000, then to the loaded 0..3000.
    QTest::keyClick(start, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(spans(dialog.get()).at(0), qMakePair(0, 3000));
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->time(), QTime(0, 0, 3));
    QCOMPARE(history->index(), 0);
}

void tst_ZuClipDialogUndo::dataChangedFollowsTheHistory()
{
    auto dialog = makeDialog(true, threeRecords());
    QVERIFY(dialog);
    HostLog host;
    attachHost(dialog.get(), &host);
    QUndoStack *history = dialog->undoStack();
    QPushButton *apply = button(dialog.get(), "applyButton");
    const Spans loaded = spans(dialog.get());

    QTest::mouseClick(button(dialog.get(), "clip_movedown"), Qt::LeftButton);
    const Spans moved = spans(dialog.get());
    QVERIFY(moved != loaded);
    QVERIFY(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(host.applies.size(), 1);
    QVERIFY(!apply->isEnabled());
    // Apply keeps the history.
    QVERIFY(history->canUndo());

    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);
    QVERIFY(apply->isEnabled());
    dialog->undoStack()->undo();
    // Back at what was applied: unchanged, as if nothing had been edited.
    QCOMPARE(spans(dialog.get()), moved);
    QVERIFY(!apply->isEnabled());
    // Apply was pressed at index 1, so that index counts as unchanged, not the loaded state. The
    // walk from here is index 0 (button on), 1 (off), 2 (on): undoing past the applied state is a
    // change as well.
    history->undo();
    QCOMPARE(spans(dialog.get()), loaded);
    QVERIFY(apply->isEnabled());
    history->redo();
    QVERIFY(!apply->isEnabled());
    history->redo();
    QVERIFY(apply->isEnabled());
    QCOMPARE(spans(dialog.get()).size(), 2);

    // Unchanged, the window closes without asking.
    history->undo();
    dialog->close();
    QCOMPARE(host.closes, 1);
    QCOMPARE(host.applies.size(), 1);
}

void tst_ZuClipDialogUndo::reloadStartsANewHistory()
{
    auto dialog = makeDialog(true, threeRecords());
    QVERIFY(dialog);
    QUndoStack *history = dialog->undoStack();
    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);
    QCOMPARE(history->count(), 1);

    // The history object stays the same across a reload and is emptied, so the pointer taken above
    // remains usable.
    dialog->setClipData(threeRecords());
    QCOMPARE(history->count(), 0);
    QVERIFY(!history->canUndo());
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    // The host's "whole" flag is part of what it loaded.
    dialog->setOutputAsWhole(true);
    QCOMPARE(history->count(), 0);
    // The same flag set from code leaves no step, while a click on the box does. The step is named
    // after its direction: the flag was on, so the click makes it "Output Separately".
    QTest::mouseClick(child<QCheckBox>(dialog.get(), "checkboxMerge"), Qt::LeftButton);
    QCOMPARE(history->undoText(), QStringLiteral("Output Separately"));
    history->undo();
    QVERIFY(dialog->outputAsWhole());

    dialog->setClipData({});
    dialog->createDefaultSegment();
    QCOMPARE(list(dialog.get())->count(), 1);
    QCOMPARE(history->count(), 0);
}

void tst_ZuClipDialogUndo::playAllHoldsTheHistory()
{
    auto dialog = makeDialog(true, threeRecords());
    QVERIFY(dialog);
    QUndoStack *history = dialog->undoStack();
    ZupClipPlayer *p = player(dialog.get());
    QTest::mouseClick(button(dialog.get(), "clip_movedown"), Qt::LeftButton);
    const QString moved = shown(dialog.get());

    p->playAllSegmentsButton->setEnabled(true);
    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    QTRY_VERIFY(p->isPlaying());
    pressUndo(dialog.get());
    QCOMPARE(history->index(), 1);
    // The host's own Undo is taken back.
    history->undo();
    // Calling undo() on the stack bypasses the dialog's keys, so here the index can leave 1 for a
    // while. It is polled because the step may be put back later than the call returns.
    QTRY_COMPARE(history->index(), 1);
    QCOMPARE(spans(dialog.get()).at(1), qMakePair(0, 3000));

    QTest::mouseClick(p->stopButton, Qt::LeftButton);
    QTRY_VERIFY(!p->isPlaying());
    pressUndo(dialog.get());
    QCOMPARE(history->index(), 0);
    QCOMPARE(spans(dialog.get()).at(0), qMakePair(0, 3000));
    pressRedo(dialog.get(), true);
    QCOMPARE(spans(dialog.get()).at(1), qMakePair(0, 3000));
    Q_UNUSED(moved);
}

void tst_ZuClipDialogUndo::limitDropsTheOldestSteps()
{
    // Each Set Start Point takes a new picture for the row: past the limit, the pictures only
    // the dropped steps named leave the disk, and undo still goes back exactly as far as it can.
    constexpr int kLimit = 4;
    constexpr int kEdits = 7;
    auto dialog = makeDialog(true, threeRecords());
    QVERIFY(dialog);
    QUndoStack *history = dialog->undoStack();
    QCOMPARE(dialog->undoLimit(), ZuClipDialog::kDefaultUndoLimit);
    QCOMPARE(history->undoLimit(), ZuClipDialog::kDefaultUndoLimit);
    dialog->setUndoLimit(kLimit);
    QCOMPARE(history->undoLimit(), kLimit);

    ZupClipPlayer *p = player(dialog.get());
    const QStringList others = thumbnailFiles(); // none the dialog wrote: the host's are PNG
    // Collects the pictures the rows name now, leaving out the host's by their file ending.
    auto pictures = [&] {
        QSet<QString> names;
        for (int row = 0; row < list(dialog.get())->count(); ++row) {
            const QString name = QFileInfo(rowWidget(dialog.get(), row)->info.thumbPath).fileName();
            if (name.endsWith(QLatin1String(".bmp")))
                names.insert(name);
        }
        return names;
    };
    // Entry 0 is the loaded state and entry i the one after edit i, in both lists; the loops below
    // depend on this numbering.
    QStringList states{shown(dialog.get())};
    QList<QSet<QString>> picturesOf{pictures()};
    QVERIFY(dialog->setCurrentSegment(1));
    for (int i = 0; i < kEdits; ++i) {
        // The start points run from 4100 to 4100 + 250 * 6 = 5600. Row 1 ends at 7000, so even the
        // last one leaves 1400 ms, above the minimum, and each edit moves the start.
        const int ms = 4100 + 250 * i;
        QVERIFY(seekTestSource(p, ms));
        p->sliderBar->setValue(ms);
        dialog->updateUiState();
        p->startPointButton->setEnabled(true);
        QTest::mouseClick(p->startPointButton, Qt::LeftButton);
        settle(dialog.get());
        states.append(shown(dialog.get()));
        picturesOf.append(pictures());
    }
    QCOMPARE(history->count(), kLimit);
    QCOMPARE(history->index(), kLimit);

    // Four kept steps join five states: with 7 edits these are 3 to 7. A picture named by one of
    // them can still come back through undo or redo, so its file has to stay.
    QSet<QString> reachable(others.begin(), others.end());
    for (int i = kEdits - kLimit; i <= kEdits; ++i)
        reachable += picturesOf.at(i);
    // States 0 to 2 are out of reach. State 0 has no picture written by the dialog, which leaves
    // those of 1 and 2, so 7 - 4 - 1 = 2 files have to go.
    QSet<QString> dropped;
    for (int i = 0; i < kEdits - kLimit; ++i)
        dropped += picturesOf.at(i);
    dropped -= reachable;
    // The states before the oldest step kept, but the loaded one, each had a picture of its own.
    QVERIFY2(dropped.size() == kEdits - kLimit - 1, "every edit should have taken a new picture");
    auto onDisk = [] {
        const QStringList files = thumbnailFiles();
        return QSet<QString>(files.begin(), files.end());
    };
    QTRY_COMPARE(onDisk(), reachable);

    // Undo runs down to state 3 and stops there, since the steps leading further back are gone.
    for (int i = kEdits - 1; i >= kEdits - kLimit; --i) {
        pressUndo(dialog.get());
        COMPARE_SHOWN(shown(dialog.get()), states.at(i));
    }
    QVERIFY(!history->canUndo());
    for (int i = kEdits - kLimit + 1; i <= kEdits; ++i) {
        pressRedo(dialog.get(), false);
        COMPARE_SHOWN(shown(dialog.get()), states.at(i));
    }
    QCOMPARE(onDisk(), reachable);

    // A history that holds steps keeps its limit; the next one takes the new one.
    dialog->setUndoLimit(0);
    QCOMPARE(dialog->undoLimit(), 0);
    // QUndoStack takes a limit only while it is empty. The dialog therefore remembers the new
    // value, where 0 means no limit, and hands it over when setClipData() has emptied the history.
    QCOMPARE(history->undoLimit(), kLimit);
    dialog->setClipData(threeRecords());
    QCOMPARE(history->undoLimit(), 0);
}

QTEST_MAIN(tst_ZuClipDialogUndo)
#include "tst_zuclipdialog_undo.moc"
