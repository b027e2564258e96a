// Segment list operations of the clip dialog: new, default, delete, move, split, labels.

#include "zuclipdialog_testkit.h"

#include <zu.h>

#include <QFileInfo>

using namespace ZuTest;

// Drives the clip dialog's row list through button clicks, key presses and slots invoked by name,
// then compares rows, current row, timeline tags, buttons and labels with fixed expectations. The
// tests share a pattern: makeDialog builds a dialog from segment records, the timeline or player
// is put at a position, one operation runs, and spans() reads the rows back as start and end
// pairs. The init slot resets the preferences and the minimum clip length before each test, and
// cleanup waits until no window is left. Several tests go past the normal user path by calling
// slots without a current row or by stripping a row of its widget.
class tst_ZuClipDialogSegments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newSegmentStart_data();
    void newSegmentStart();
    void newSegmentAfterCurrentRow();
    void newSegmentSecondsMode_data();
    void newSegmentSecondsMode();
    void newSegmentFromPicture_data();
    void newSegmentFromPicture();
    void newSegmentDefaultThumb();
    void playerNewClipShowsList();
    void defaultSegment();
    void deleteRows_data();
    void deleteRows();
    void deleteWithoutCurrentRow();
    void deleteKey();
    void moves();
    void movesAtEdges();
    void split_data();
    void split();
    void splitWithoutCurrentRow();
    void labels();
    void rowAccess();
    void rowWithoutWidget();

private:
    // The defaults describe a source measured in milliseconds that has no picture, so a test that
    // needs seconds or thumbnails has to say so.
    std::unique_ptr<ZuClipDialog> makeDialog(qint64 duration, const QList<SegmentInfo> &records,
                                             bool msMode = true, bool noVideo = true);
};

void tst_ZuClipDialogSegments::initTestCase()
{
    useTestPreferences();
}

void tst_ZuClipDialogSegments::init()
{
    // Clearing has to come first, because it would otherwise wipe the showClips value set on the
    // next line. The list is shown by default here, and tests that start in basic mode overwrite
    // the value before they build their dialog.
    clearPreferences();
    ZuPref::setValue(QStringLiteral("showClips"), true);
    // The minimum is static state that outlives a dialog, so it is set again for each test. The
    // expected numbers in the data tables below rest on 1000.
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogSegments::cleanup()
{
    // Polls rather than checks once, so windows that go away through the event loop have time to
    // do so. A window that stays open fails the test that left it and not a later one.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogSegments::makeDialog(qint64 duration,
                                                                   const QList<SegmentInfo> &records,
                                                                   bool msMode, bool noVideo)
{
    DialogOptions options;
    options.records = records;
    options.noVideo = noVideo;
    options.msMode = msMode;
    options.duration = duration;
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the test kit's function and takes other arguments.
    return ZuTest::makeDialog(options);
}

// The expected start is the position, held back to at least one minimum before the end of the
// source and never below 0.
void tst_ZuClipDialogSegments::newSegmentStart_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("start");

    QTest::newRow("from the position") << qint64(10000) << 3000 << 3000;
    QTest::newRow("exactly one minimum before the end") << qint64(10000) << 9000 << 9000;
    // The latest start that leaves a full minimum is 10000 - 1000 = 9000, so 9500 is pulled back
    // to it.
    QTest::newRow("closer to the end than the minimum") << qint64(10000) << 9500 << 9000;
    // Here 600 - 1000 is negative, so the start is held at 0 and the segment covers the whole
    // source, although that is shorter than the minimum.
    QTest::newRow("source shorter than the minimum") << qint64(600) << 300 << 0;
}

void tst_ZuClipDialogSegments::newSegmentStart()
{
    QFETCH(qint64, duration);
    QFETCH(int, position);
    QFETCH(int, start);

    auto dialog = makeDialog(duration, {});
    player(dialog.get())->sliderBar->setValue(position);
    QTest::mouseClick(button(dialog.get(), "clip_new_clip"), Qt::LeftButton);

    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    QCOMPARE(ctrl->count(), 1);
    QCOMPARE(ctrl->currentRow(), 0);
    const SegmentInfo *info = ctrl->segmentInfo(0);
    QVERIFY(info);
    QCOMPARE(info->startTime, start);
    // A new segment runs to the end of the source, and its allowed range is the whole source
    // whatever its start is.
    QCOMPARE(info->endTime, int(duration));
    QCOMPARE(info->rangeStart, 0);
    QCOMPARE(info->rangeEnd, int(duration));
    QCOMPARE(info->clipId, -1);
    // The first segment in an empty list is expected to get ordinal 2, not 1.
    QCOMPARE(info->clipDataIndex, 2);
    // The dialog was made for a source without video, so the segment has neither a thumbnail nor a
    // path to one.
    QVERIFY(info->noThumb);
    QVERIFY(info->thumbPath.isEmpty());
    QVERIFY(info->msMode);
    QVERIFY(ctrl->item(0)->data(Qt::UserRole).isNull());
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(player(dialog.get())->sliderBar->type(), kTimelineWithTags);
    // The new row becomes current, and the timeline's start tag has to follow it to the adjusted
    // start, for example 9000 for a position of 9500.
    QCOMPARE(player(dialog.get())->sliderBar->minClip(), start);
}

void tst_ZuClipDialogSegments::newSegmentAfterCurrentRow()
{
    // The largest ordinal, 5, sits in the middle row on purpose. Counting the rows or adding one
    // to the last row's ordinal would give 4, while the expected value is 6.
    auto dialog = makeDialog(10000,
                             {record(0, 1000, 1), record(2000, 3000, 5), record(4000, 5000, 3)});
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    ctrl->setCurrentRow(1);
    player(dialog.get())->sliderBar->setValue(7000);
    QTest::mouseClick(button(dialog.get(), "clip_new_clip"), Qt::LeftButton);

    // The new row goes in right after the current one, at index 2, and not at the end or sorted by
    // time: 7000 comes before 4000.
    QCOMPARE(spans(dialog.get()), Spans({{0, 1000}, {2000, 3000}, {7000, 10000}, {4000, 5000}}));
    QCOMPARE(ctrl->currentRow(), 2);
    // One more than the largest ordinal among the rows.
    QCOMPARE(ctrl->segmentInfo(2)->clipDataIndex, 6);
    QCOMPARE(child<QLabel>(dialog.get(), "labelClip")->text(), QStringLiteral("4 Clip(s) /"));
    // The new row is wired like the others: editing its end reaches the timeline.
    auto *w = qobject_cast<ZuClipSegmentWidget *>(ctrl->itemWidget(ctrl->item(2)));
    QVERIFY(w);
    QVERIFY(w->isEnabled());
    // Only the current row can be edited, so the row that was current before the insertion must
    // now have a disabled widget.
    QVERIFY(!qobject_cast<ZuClipSegmentWidget *>(ctrl->itemWidget(ctrl->item(1)))->isEnabled());
}

void tst_ZuClipDialogSegments::newSegmentSecondsMode_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("start");

    // Seconds mode: a 10 s source, the minimum of 1000 ms is one second here.
    QTest::newRow("from the position") << 4 << 4;
    QTest::newRow("one second before the end") << 9 << 9;
    // One second has to remain, so 10 - 1 = 9. Subtracting the raw 1000 from a 10 second source
    // would instead push every start down to 0.
    QTest::newRow("at the end") << 10 << 9;
}

void tst_ZuClipDialogSegments::newSegmentSecondsMode()
{
    QFETCH(int, position);
    QFETCH(int, start);

    // With millisecond mode off, the duration of 10 and the slider values are whole seconds.
    auto dialog = makeDialog(10, {}, false);
    player(dialog.get())->sliderBar->setValue(position);
    QTest::mouseClick(button(dialog.get(), "clip_new_clip"), Qt::LeftButton);
    const SegmentInfo *info = list(dialog.get())->segmentInfo(0);
    QVERIFY(info);
    QVERIFY(!info->msMode);
    QCOMPARE(info->startTime, start);
    QCOMPARE(info->endTime, 10);
}

// Both rows expect the same segment, because segment times count from the beginning of the stream
// and not from its first timestamp.
void tst_ZuClipDialogSegments::newSegmentFromPicture_data()
{
    QTest::addColumn<int>("offsetMs");

    QTest::newRow("stream starts at 0") << 0;
    QTest::newRow("stream starts at 1.5 s") << 1500;
}

void tst_ZuClipDialogSegments::newSegmentFromPicture()
{
    QFETCH(int, offsetMs);

    // The dialog is built by hand here because the source needs its own start offset, which has to
    // be given both to the player and to the dialog.
    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, false, true);
    ZupClipPlayer *p = player(&dialog);
    p->playControl->setManualClock(true);
    // Dividing by 1000.0 keeps the fraction: 1500 becomes start=1.5, where an integer division
    // would give 1.
    QVERIFY(p->open(QStringLiteral("testsrc:duration=10,start=%1").arg(offsetMs / 1000.0)));
    // A decoded picture has to exist before the seek and the click, since the thumbnail is made
    // from what is on screen.
    QTRY_VERIFY(!p->makeCurrentVideoDataToImage().isNull());
    // Gives the dialog the same offset as the stream, so that a picture 2000 ms into the source
    // yields a start of 2000 for both data rows.
    dialog.setSourceTimeInfo(10000, offsetMs);
    dialog.show();
    QVERIFY(seekTestSource(p, 2000));
    // The timeline stands elsewhere: the picture on screen decides.
    p->sliderBar->setValue(7000);

    QTest::mouseClick(button(&dialog, "clip_new_clip"), Qt::LeftButton);
    const SegmentInfo *info = list(&dialog)->segmentInfo(0);
    QVERIFY(info);
    QCOMPARE(info->startTime, 2000);
    QCOMPARE(info->endTime, 10000);
    QVERIFY(!info->noThumb);
    const QFileInfo thumb(info->thumbPath);
    QVERIFY2(thumb.exists(), qPrintable(info->thumbPath));
    QCOMPARE(thumb.suffix(), QStringLiteral("bmp"));
    // The thumbnail is expected directly in the library's temporary folder, not in a subfolder of
    // it.
    QCOMPARE(thumb.absolutePath(), QFileInfo(Zu::tempPath()).absoluteFilePath());
    // Compares only the dimensions, which shows that the picture was saved at full size and not
    // scaled down.
    QCOMPARE(QImage(info->thumbPath).size(), p->makeCurrentVideoDataToImage().size());
    QFile::remove(info->thumbPath);
}

void tst_ZuClipDialogSegments::newSegmentDefaultThumb()
{
    // A source with pictures but nothing on screen: the default picture stands in.
    auto dialog = makeDialog(10000, {}, true, false);
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("default.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    // The file is saved before its path is handed over, and the call has to report success for it.
    QVERIFY(dialog->setDefaultThum(picture));

    player(dialog.get())->sliderBar->setValue(2000);
    QTest::mouseClick(button(dialog.get(), "clip_new_clip"), Qt::LeftButton);
    const SegmentInfo *info = list(dialog.get())->segmentInfo(0);
    QVERIFY(info);
    QVERIFY(!info->noThumb);
    // The segment refers to the default picture by the very path that was set. No copy under
    // another name is expected, unlike a picture grabbed from the player.
    QCOMPARE(info->thumbPath, picture);
    QCOMPARE(info->startTime, 2000);
}

void tst_ZuClipDialogSegments::playerNewClipShowsList()
{
    // Overrides the value from init and has to come before makeDialog, so that the dialog opens in
    // basic mode with the list hidden.
    ZuPref::setValue(QStringLiteral("showClips"), false);
    auto dialog = makeDialog(10000, {});
    auto *mode = child<QToolButton>(dialog.get(), "clip_show_clip");
    QVERIFY(!mode->isChecked());
    QVERIFY(!list(dialog.get())->isVisible());

    // Uses the player's own add button, the one that can be reached while the list is hidden.
    // Adding a segment this way has to switch the dialog to list mode so that the new row can be
    // seen.
    QTest::mouseClick(player(dialog.get())->addClipButton, Qt::LeftButton);
    QCOMPARE(list(dialog.get())->count(), 1);
    QVERIFY(mode->isChecked());
    QVERIFY(list(dialog.get())->isVisible());
    // The tool tip names the mode the next click leads to, so it reads basic mode while the list
    // is showing.
    QCOMPARE(mode->toolTip(), QStringLiteral("Show Basic Mode"));
}

// A default segment is filled in by the program, not by the user. It sets the rows and the editors
// like a new one, but must neither enable apply nor make the time editors report a change.
void tst_ZuClipDialogSegments::defaultSegment()
{
    auto dialog = makeDialog(10000, {});
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    QSignalSpy startSpy(start, &ZuClipTimeEdit::signalTimeChanged);
    QSignalSpy endSpy(end, &ZuClipTimeEdit::signalTimeChanged);
    player(dialog.get())->sliderBar->setValue(1500);

    dialog->createDefaultSegment();
    QCOMPARE(spans(dialog.get()), Spans({{1500, 10000}}));
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(start->time(), QTime(0, 0, 1, 500));
    QCOMPARE(end->time(), QTime(0, 0, 10));
    // Lets signals that arrive through the event loop come in before they are counted. Without the
    // wait, a late signal would go unnoticed and the zero counts would prove nothing.
    QTest::qWait(20);
    QCOMPARE(startSpy.count(), 0);
    QCOMPARE(endSpy.count(), 0);
}

// After a deletion the current index stays where it was, so the row below moves into it. Only when
// the last row goes does the index drop, here from 2 to 1.
void tst_ZuClipDialogSegments::deleteRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<Spans>("remaining");
    QTest::addColumn<int>("current");

    QTest::newRow("first") << 0 << Spans({{2000, 3000}, {4000, 5000}}) << 0;
    QTest::newRow("middle") << 1 << Spans({{0, 1000}, {4000, 5000}}) << 1;
    QTest::newRow("last") << 2 << Spans({{0, 1000}, {2000, 3000}}) << 1;
}

void tst_ZuClipDialogSegments::deleteRows()
{
    QFETCH(int, row);
    QFETCH(Spans, remaining);
    QFETCH(int, current);

    auto dialog = makeDialog(10000,
                             {record(0, 1000, 1), record(2000, 3000, 2), record(4000, 5000, 3)});
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    ctrl->setCurrentRow(row);
    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);
    QCOMPARE(spans(dialog.get()), remaining);
    QCOMPARE(ctrl->currentRow(), current);
    // The timeline follows the new current row.
    QCOMPARE(player(dialog.get())->sliderBar->minClip(), remaining.at(current).first);
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(child<QLabel>(dialog.get(), "labelClip")->text(), QStringLiteral("2 Clip(s) /"));

    // Down to one row: a normal dialog keeps its last segment.
    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);
    QCOMPARE(ctrl->count(), 1);
    QVERIFY(!button(dialog.get(), "clip_segment_delete")->isEnabled());
}

void tst_ZuClipDialogSegments::deleteWithoutCurrentRow()
{
    auto dialog = makeDialog(10000, {record(0, 1000, 1), record(2000, 3000, 2)});
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    ctrl->setCurrentRow(-1);
    // Invoking the slot by name runs it whatever state the button is in. With no current row it
    // has to do nothing, rather than fall back to the first row.
    QMetaObject::invokeMethod(dialog.get(), "slotDeleteClicked");
    QCOMPARE(ctrl->count(), 2);
    QCOMPARE(ctrl->currentRow(), -1);
}

void tst_ZuClipDialogSegments::deleteKey()
{
    auto dialog = makeDialog(10000, {record(0, 1000, 1), record(2000, 3000, 2)});
    dialog->activateWindow();
    // Shortcuts are delivered only to the active window, so the key press has to wait for the
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // A shortcut presses its button the animated way, so the click comes a little later.
    QTest::keyClick(dialog.get(), Qt::Key_Delete);
    // Row 0 is current after opening, so the Delete key removes the first segment and leaves the
    // second.
    QTRY_COMPARE(spans(dialog.get()), Spans({{2000, 3000}}));

    // The key's click still pending when a direct click takes the dialog down to one row must
    // not delete the last segment.
    QTest::mouseClick(button(dialog.get(), "clip_new_clip"), Qt::LeftButton);
    QCOMPARE(list(dialog.get())->count(), 2);
    QTest::keyClick(dialog.get(), Qt::Key_Delete);
    // This click acts at once while the key's click is still on its way, so the late one meets a
    // list with a single row.
    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);
    QCOMPARE(list(dialog.get())->count(), 1);
    QTest::qWait(300); // the animated click's time, and more
    QCOMPARE(list(dialog.get())->count(), 1);
}

// A move gives the segment a new row widget but keeps its data and its instanceId. The test
// follows one segment from the bottom to the top and back down, by mouse and by shortcut.
void tst_ZuClipDialogSegments::moves()
{
    auto dialog = makeDialog(10000,
                             {record(0, 1000, 1), record(2000, 3000, 2), record(4000, 5000, 3)});
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    ctrl->setCurrentRow(2);
    // The guarded pointer turns null when the widget is destroyed, which lets the test see the
    // replaced widget go without touching freed memory.
    QPointer<QWidget> oldWidget = ctrl->itemWidget(ctrl->item(2));
    const int id = ctrl->segmentInfo(2)->instanceId;

    QTest::mouseClick(button(dialog.get(), "clip_moveup"), Qt::LeftButton);
    QCOMPARE(spans(dialog.get()), Spans({{0, 1000}, {4000, 5000}, {2000, 3000}}));
    QCOMPARE(ctrl->currentRow(), 1);
    QVERIFY(ctrl->itemWidget(ctrl->item(1)) != oldWidget);
    QCOMPARE(ctrl->segmentInfo(1)->instanceId, id);
    // The old widget may go later than the move itself, so its destruction is awaited and not
    // expected at once.
    QTRY_VERIFY(oldWidget.isNull());
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    QVERIFY(button(dialog.get(), "clip_moveup")->isEnabled());
    QVERIFY(button(dialog.get(), "clip_movedown")->isEnabled());

    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClick(dialog.get(), Qt::Key_Up, Qt::ControlModifier);
    QTRY_COMPARE(spans(dialog.get()), Spans({{4000, 5000}, {0, 1000}, {2000, 3000}}));
    QCOMPARE(ctrl->currentRow(), 0);
    QVERIFY(!button(dialog.get(), "clip_moveup")->isEnabled());

    QTest::keyClick(dialog.get(), Qt::Key_Down, Qt::ControlModifier);
    // The shortcut's delayed click has to finish before the button is clicked, or the two moves
    // would overlap.
    QTRY_COMPARE(ctrl->currentRow(), 1);
    QTest::mouseClick(button(dialog.get(), "clip_movedown"), Qt::LeftButton);
    QCOMPARE(spans(dialog.get()), Spans({{0, 1000}, {2000, 3000}, {4000, 5000}}));
    QCOMPARE(ctrl->currentRow(), 2);
    QVERIFY(!button(dialog.get(), "clip_movedown")->isEnabled());

    // The moved row is still wired to the dialog: its editor reaches the timeline.
    auto *moved = qobject_cast<ZuClipSegmentWidget *>(ctrl->itemWidget(ctrl->item(2)));
    QVERIFY(moved);
    auto *endEdit = child<ZuClipTimeEdit>(moved, "clip_end_time");
    QVERIFY(endEdit);
    endEdit->setTime(QTime(0, 0, 6));
    // The moved segment ended at 5000, so 6000 can reach the timeline only through the replaced
    // widget's connections.
    QTRY_COMPARE(player(dialog.get())->sliderBar->maxClip(), 6000);
}

// The slots are invoked directly because the buttons are off at the edges and would swallow a
// mouse click. The slots have to guard the first and last row themselves.
void tst_ZuClipDialogSegments::movesAtEdges()
{
    auto dialog = makeDialog(10000, {record(0, 1000, 1), record(2000, 3000, 2)});
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    QMetaObject::invokeMethod(dialog.get(), "slotSegmentMoveup");
    QCOMPARE(spans(dialog.get()), Spans({{0, 1000}, {2000, 3000}}));
    ctrl->setCurrentRow(1);
    QMetaObject::invokeMethod(dialog.get(), "slotSegmentMovedown");
    QCOMPARE(spans(dialog.get()), Spans({{0, 1000}, {2000, 3000}}));
    QCOMPARE(ctrl->currentRow(), 1);
    QVERIFY(!button(dialog.get(), "clip_movedown")->isEnabled());
    QVERIFY(button(dialog.get(), "clip_moveup")->isEnabled());
}

// The first half ends at the position and the second starts there. A bound that would make its
// half shorter than 1000 is not moved, and the new start is held to at most 9000, as for any new
// segment.
void tst_ZuClipDialogSegments::split_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("position");
    QTest::addColumn<Spans>("result");

    QTest::newRow("at 4000") << 10000 << 4000 << Spans({{0, 4000}, {4000, 10000}});
    // Cutting at 500 would leave a first half of 500, so the first segment keeps its end of 10000
    // and the two rows overlap.
    QTest::newRow("closer to the start than the minimum")
            << 10000 << 500 << Spans({{0, 10000}, {500, 10000}});
    // The first half may end at 9500, but the second has to start by 10000 - 1000 = 9000, so the
    // rows overlap by 500.
    QTest::newRow("closer to the source's end than the minimum")
            << 10000 << 9500 << Spans({{0, 9500}, {9000, 10000}});
    // The second half cannot take the old end and keeps the source's end it was created with.
    QTest::newRow("closer to the segment's end than the minimum")
            << 5000 << 4500 << Spans({{0, 4500}, {4500, 10000}});
}

void tst_ZuClipDialogSegments::split()
{
    QFETCH(int, end);
    QFETCH(int, position);
    QFETCH(Spans, result);

    // Starts in basic mode, because a split has to reveal the list just as adding a segment does.
    ZuPref::setValue(QStringLiteral("showClips"), false);
    auto dialog = makeDialog(10000, {record(0, end, 1)});
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(openTestSource(p, 10000));
    QVERIFY(seekTestSource(p, position));
    // The player and the timeline are both put at the position, so the two agree on where the cut
    // falls.
    p->sliderBar->setValue(position);
    // Works out the buttons for the new position. Without the call the split button could still
    // show its state from before the seek.
    dialog->updateUiState();
    if (!p->splitButton->isEnabled()) {
        // Split stays off where one half would be too short; the slot still behaves.
        QMetaObject::invokeMethod(dialog.get(), "slotSplitSegment");
    } else {
        QTest::mouseClick(p->splitButton, Qt::LeftButton);
    }

    QCOMPARE(spans(dialog.get()), result);
    QCOMPARE(list(dialog.get())->currentRow(), 1);
    // The tags and the information editors show the current (second) half.
    QCOMPARE(qMakePair(p->sliderBar->minClip(), p->sliderBar->maxClip()), result.at(1));
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_start_time")->time(),
             zuValueToTime(result.at(1).first, true));
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->time(),
             zuValueToTime(result.at(1).second, true));
    QVERIFY(child<QToolButton>(dialog.get(), "clip_show_clip")->isChecked());
    QVERIFY(list(dialog.get())->isVisible());
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
}

void tst_ZuClipDialogSegments::splitWithoutCurrentRow()
{
    auto dialog = makeDialog(10000, {});
    player(dialog.get())->sliderBar->setValue(3000);
    // On an empty list a split acts like adding a segment: one row from the position to the end of
    // the source.
    QMetaObject::invokeMethod(dialog.get(), "slotSplitSegment");
    // There is no segment to cut: the new one keeps the end it was made with.
    QCOMPARE(spans(dialog.get()), Spans({{3000, 10000}}));
    QCOMPARE(list(dialog.get())->currentRow(), 0);
}

void tst_ZuClipDialogSegments::labels()
{
    auto dialog = makeDialog(10000, {record(0, 1000, 1), record(2000, 4500, 2)});
    auto *count = child<QLabel>(dialog.get(), "labelClip");
    auto *duration = child<QLabel>(dialog.get(), "labelDuration");
    QCOMPARE(count->text(), QStringLiteral("2 Clip(s) /"));
    // The rows last 1000 and 2500, which adds up to 3500 or 3.5 seconds.
    QCOMPARE(duration->text(), QStringLiteral("Total Duration: 00:00:03.500"));
    QCOMPARE(dialog->getDuration(), 3500);
    list(dialog.get())->setCurrentRow(1);
    QCOMPARE(dialog->getCurrentSelDuration(), 2500);

    // Leaves list mode. The label then drops the total and shows the current row alone, 4500 -
    // 2000 = 2500.
    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    QCOMPARE(duration->text(), QStringLiteral("Duration: 00:00:02.500"));
    list(dialog.get())->setCurrentRow(-1);
    // Refreshes the label explicitly after the selection is cleared. Without a current row the
    // duration reads as zero and does not keep its last value.
    dialog->updateCilpLabel();
    QCOMPARE(duration->text(), QStringLiteral("Duration: 00:00:00.000"));
    QCOMPARE(dialog->getCurrentSelDuration(), 0);

    // In seconds mode 75 - 10 = 65 is shown as 00:01:05, with no milliseconds part.
    auto seconds = makeDialog(100, {record(10, 75, 1, 0, 100, false)}, false);
    QCOMPARE(child<QLabel>(seconds.get(), "labelClip")->text(), QStringLiteral("1 Clip(s) /"));
    QCOMPARE(child<QLabel>(seconds.get(), "labelDuration")->text(),
             QStringLiteral("Total Duration: 00:01:05"));
}

void tst_ZuClipDialogSegments::rowAccess()
{
    auto dialog = makeDialog(10000,
                             {record(0, 1000, 1), record(2000, 3000, 2), record(4000, 5000, 3)});
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    // With three rows the valid indexes are 0 to 2, so the two calls probe just outside either end
    // and expect null.
    QVERIFY(!dialog->getClipSegmentWidget(-1));
    QVERIFY(!dialog->getClipSegmentWidget(3));
    QCOMPARE(dialog->getClipSegmentWidget(1), ctrl->itemWidget(ctrl->item(1)));

    // The id is taken from the last row, so that the later lookup has to get past the row without
    // a widget to find it.
    const int id = ctrl->segmentInfo(2)->instanceId;
    QCOMPARE(dialog->findWidget(id), dialog->getClipSegmentWidget(2));
    QVERIFY(!dialog->findWidget(-1));

    // A row whose item lost its widget is passed over, not dereferenced.
    ctrl->removeItemWidget(ctrl->item(1));
    QVERIFY(!dialog->getClipSegmentWidget(1));
    QCOMPARE(dialog->findWidget(id), dialog->getClipSegmentWidget(2));
    // The two rows that still have widgets count 1000 each, and the stripped row adds nothing to
    // the sum or to the clip data.
    QCOMPARE(dialog->getDuration(), 2000);
    QCOMPARE(dialog->clipData().size(), 2);
    // There is no result to compare: the call has to accept null and return.
    dialog->connectSignalSlotsForSegment(nullptr);

    // An index out of range is refused with false and leaves the current row at 0.
    QVERIFY(!dialog->setCurrentSegment(-1));
    QVERIFY(!dialog->setCurrentSegment(3));
    QCOMPARE(ctrl->currentRow(), 0);
    QVERIFY(dialog->setCurrentSegment(2));
    QCOMPARE(ctrl->currentRow(), 2);
}

void tst_ZuClipDialogSegments::rowWithoutWidget()
{
    auto dialog = makeDialog(10000,
                             {record(0, 1000, 1), record(2000, 3000, 2), record(4000, 5000, 3)});
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    ZupClipPlayer *p = player(dialog.get());
    ctrl->removeItemWidget(ctrl->item(1));

    // Every operation that reaches the current row copes with a row that lost its widget.
    ctrl->setCurrentRow(1);
    // The stripped row started at 2000, and with its widget gone the timeline shows 0 instead.
    QCOMPARE(p->sliderBar->minClip(), 0);
    dialog->updateUiState();
    QCOMPARE(dialog->getCurrentSelDuration(), 0);
    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    // In basic mode the clip data comes from the current row alone, and that row has no widget to
    // read from. The next click goes back to list mode.
    QVERIFY(dialog->clipData().isEmpty());
    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    QMetaObject::invokeMethod(dialog.get(), "slotSegmentMoveup");
    QMetaObject::invokeMethod(dialog.get(), "slotSegmentMovedown");
    QCOMPARE(ctrl->count(), 3);
    QCOMPARE(ctrl->currentRow(), 1);

    p->sliderBar->setValue(4500);
    // The current row offers no segment to cut, so the slot only adds a new row after it, at index
    // 2, running from 4500 to the source's end.
    QMetaObject::invokeMethod(dialog.get(), "slotSplitSegment");
    QCOMPARE(ctrl->count(), 4);
    QCOMPARE(ctrl->currentRow(), 2);
    QCOMPARE(ctrl->segmentInfo(2)->startTime, 4500);
    QCOMPARE(ctrl->segmentInfo(2)->endTime, 10000);

    ctrl->setCurrentRow(1);
    // Deleting works by row and does not need the widget, so the stripped row itself can be
    // removed. The remaining rows all have widgets, and the clip data matches them again.
    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);
    QCOMPARE(spans(dialog.get()), Spans({{0, 1000}, {4500, 10000}, {4000, 5000}}));
    QCOMPARE(spansOf(dialog->clipData()), spans(dialog.get()));
}

// The include below belongs with this line: the class is declared in a source file, so the
// meta-object code that Q_OBJECT needs has to be compiled in here.
QTEST_MAIN(tst_ZuClipDialogSegments)
#include "tst_zuclipdialog_segments.moc"
