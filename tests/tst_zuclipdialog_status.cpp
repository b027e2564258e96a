// The clip dialog's status machine: which controls each playback and editing state enables,
// shows and hides, and the position rules of the periodic update.

#include "zuclipdialog_testkit.h"

using namespace ZuTest;

// Checks which controls the clip dialog enables, shows or hides as it opens, plays, pauses, stops,
// plays all segments, changes its selection or loses its last row. Each test builds a dialog of a
// given type from segment records and, where playback or the position matters, opens a test source
// in the player. It then clicks a control or calls the update directly and reads the widgets'
// state. Player changes are awaited by polling, and the control checks follow once the new state
// is reached. The init slot restores preferences and the shared minimum clip length, on which the
// position rules depend.
class tst_ZuClipDialogStatus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void initWithRows();
    void deleteButtonByType_data();
    void deleteButtonByType();
    void playingAndPaused();
    void playAllLocksEditing();
    void deleteLeavingNoRows();
    void selectionWithoutCurrentRow();
    void selectionCopiesBounds();
    void positionRules_data();
    void positionRules();
    void unknownStatusIgnored();
    void playAllEnabledOnOpen();

private:
    // The type has to be given because it decides whether the last row may go, whether merging is
    // offered and when play-all turns on. Time unit and duration stay at the test kit's defaults.
    std::unique_ptr<ZuClipDialog> makeDialog(ZuClipDialog::TYPE type,
                                             const QList<SegmentInfo> &records,
                                             bool noVideo = true);
};

namespace {

/// Enabled and hidden state of every control the status machine drives.
QStringList controlStates(ZuClipDialog *dialog)
{
    QStringList states;
    ZupClipPlayer *p = player(dialog);
    const QList<QWidget *> widgets = {p->playButton,
                                      p->pauseButton,
                                      p->playAllSegmentsButton,
                                      p->prevMarkButton,
                                      p->nextMarkButton,
                                      p->startPointButton,
                                      p->endPointButton,
                                      p->addClipButton,
                                      p->splitButton,
                                      button(dialog, "clip_new_clip"),
                                      button(dialog, "clip_segment_delete"),
                                      button(dialog, "clip_moveup"),
                                      button(dialog, "clip_movedown"),
                                      button(dialog, "applyButton"),
                                      child<QWidget>(dialog, "checkboxMerge"),
                                      list(dialog)};
    for (QWidget *w : widgets)
        states << QStringLiteral("%1:%2%3")
                          .arg(w->objectName())
                          .arg(w->isEnabled() ? 'E' : 'd')
                          .arg(w->isHidden() ? 'h' : 'S');
    // The timeline's display type and its drag lock are driven by the status too, so they are
    // added as the last two entries.
    states << QString::number(p->sliderBar->type()) << QString::number(p->sliderBar->dragable());
    return states;
}

} // namespace

void tst_ZuClipDialogStatus::initTestCase()
{
    useTestPreferences();
}

void tst_ZuClipDialogStatus::init()
{
    // Clears first, since the showClips value set next would be lost otherwise.
    clearPreferences();
    ZuPref::setValue(QStringLiteral("showClips"), true);
    // The minimum is static and shared by all dialogs in the process, so it is set again before
    // each test for the position rules to hold.
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogStatus::cleanup()
{
    // Waits for the dialogs of the finished test to go, so that a window left open is reported for
    // the test that caused it.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogStatus::makeDialog(ZuClipDialog::TYPE type,
                                                                 const QList<SegmentInfo> &records,
                                                                 bool noVideo)
{
    DialogOptions options;
    options.records = records;
    options.type = type;
    options.noVideo = noVideo;
    // Without the qualification the name would resolve to this member function, whose parameters
    // do not match.
    return ZuTest::makeDialog(options);
}

// No source is opened here: the records alone are enough to select row 0, switch the timeline to
// tags and offer play and play-all.
void tst_ZuClipDialogStatus::initWithRows()
{
    auto dialog = makeDialog(ZuClipDialog::TYPE_NORMAL,
                             {record(0, 2000, 1), record(3000, 5000, 2), record(6000, 9000, 3)});
    ZupClipPlayer *p = player(dialog.get());
    QCOMPARE(list(dialog.get())->currentRow(), 0);
    QVERIFY(child<QCheckBox>(dialog.get(), "checkboxMerge")->isEnabled());
    QVERIFY(!child<QCheckBox>(dialog.get(), "checkboxMerge")->isHidden());
    QVERIFY(p->playAllSegmentsButton->isEnabled());
    QCOMPARE(p->sliderBar->type(), kTimelineWithTags);
    QVERIFY(p->playButton->isEnabled());
    QVERIFY(!p->playButton->isHidden());
    QVERIFY(p->pauseButton->isHidden());
    QVERIFY(button(dialog.get(), "clip_movedown")->isEnabled());
    // Row 0 has a row below it but none above, so only moving down is offered.
    QVERIFY(!button(dialog.get(), "clip_moveup")->isEnabled());
    QVERIFY(button(dialog.get(), "clip_segment_delete")->isEnabled());
    // Loading existing records is not an edit, so there is nothing to apply yet.
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    // Row 0's bounds are on the timeline tags and in the information editors.
    QCOMPARE(p->sliderBar->minClip(), 0);
    QCOMPARE(p->sliderBar->maxClip(), 2000);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->time(), QTime(0, 0, 2));
}

// Normal and no-merge dialogs keep at least one segment, so delete turns on from two rows. The
// other type used here may delete its only row.
void tst_ZuClipDialogStatus::deleteButtonByType_data()
{
    QTest::addColumn<ZuClipDialog::TYPE>("type");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("deletable");
    QTest::addColumn<bool>("mergeHidden");
    QTest::addColumn<bool>("playAll");

    // A no-merge dialog waits for the player's source before it offers play-all.
    QTest::newRow("normal, one row") << ZuClipDialog::TYPE_NORMAL << 1 << false << false << true;
    QTest::newRow("normal, two rows") << ZuClipDialog::TYPE_NORMAL << 2 << true << false << true;
    QTest::newRow("no merge, one row")
            << ZuClipDialog::TYPE_NO_MERGE << 1 << false << true << false;
    QTest::newRow("no merge, two rows")
            << ZuClipDialog::TYPE_NO_MERGE << 2 << true << true << false;
    QTest::newRow("other, one row") << ZuClipDialog::TYPE(3) << 1 << true << false << true;
}

void tst_ZuClipDialogStatus::deleteButtonByType()
{
    QFETCH(ZuClipDialog::TYPE, type);
    QFETCH(int, rows);
    QFETCH(bool, deletable);
    QFETCH(bool, mergeHidden);
    QFETCH(bool, playAll);

    QList<SegmentInfo> records;
    for (int i = 0; i < rows; ++i)
        records << record(i * 3000, i * 3000 + 2000, i + 1);
    auto dialog = makeDialog(type, records);
    QCOMPARE(button(dialog.get(), "clip_segment_delete")->isEnabled(), deletable);
    QCOMPARE(child<QCheckBox>(dialog.get(), "checkboxMerge")->isHidden(), mergeHidden);
    QCOMPARE(player(dialog.get())->playAllSegmentsButton->isEnabled(), playAll);
    if (type == ZuClipDialog::TYPE_NO_MERGE)
        QCOMPARE(ZuClipDialog::ms_minClipDuration, 2);
}

void tst_ZuClipDialogStatus::playingAndPaused()
{
    auto dialog = makeDialog(ZuClipDialog::TYPE_NORMAL, {record(0, 4000, 1), record(5000, 9000, 2)});
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(openTestSource(p, 10000));

    // Picks the second row, so that the check after the start can show that playing a single
    // segment does not move the selection.
    list(dialog.get())->setCurrentRow(1);
    QTest::mouseClick(p->playButton, Qt::LeftButton);
    // The player reports the new state only after a while, so the controls are checked once it is
    // really playing.
    QTRY_VERIFY(p->isPlaying());
    QVERIFY(p->playButton->isHidden());
    QVERIFY(!p->playButton->isEnabled());
    QVERIFY(!p->pauseButton->isHidden());
    QVERIFY(p->pauseButton->isEnabled());
    // Play-all is off while a single segment plays and stays off when it is paused. Only stopping
    // brings it back.
    QVERIFY(!p->playAllSegmentsButton->isEnabled());
    QVERIFY(p->sliderBar->dragable());
    QCOMPARE(p->sliderBar->type(), kTimelineWithTags);
    // Ordinary playback leaves editing open: adding and deleting segments and dragging the
    // timeline all stay available, unlike during play-all.
    QVERIFY(button(dialog.get(), "clip_new_clip")->isEnabled());
    QVERIFY(p->addClipButton->isEnabled());
    QVERIFY(button(dialog.get(), "clip_segment_delete")->isEnabled());
    QCOMPARE(list(dialog.get())->currentRow(), 1);

    QTest::mouseClick(p->pauseButton, Qt::LeftButton);
    QTRY_VERIFY(p->isPaused());
    QVERIFY(p->pauseButton->isHidden());
    QVERIFY(!p->pauseButton->isEnabled());
    QVERIFY(!p->playButton->isHidden());
    QVERIFY(p->playButton->isEnabled());
    QVERIFY(!p->playAllSegmentsButton->isEnabled());

    QTest::mouseClick(p->stopButton, Qt::LeftButton);
    QTRY_VERIFY(p->isStoped());
    QVERIFY(p->playButton->isEnabled());
    QVERIFY(p->pauseButton->isHidden());
    QVERIFY(p->playAllSegmentsButton->isEnabled());
    // Stopping also takes the timeline back to 0, where pausing does not promise that.
    QCOMPARE(p->sliderBar->value(), 0);
}

// Play-all walks through the rows by itself, so whatever could change the rows, their bounds or
// the position is locked until the run is paused or stopped.
void tst_ZuClipDialogStatus::playAllLocksEditing()
{
    auto dialog = makeDialog(ZuClipDialog::TYPE_NORMAL, {record(0, 4000, 1), record(5000, 9000, 2)});
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(openTestSource(p, 10000));

    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    QTRY_VERIFY(p->isPlaying());
    QCOMPARE(list(dialog.get())->currentRow(), 0);
    QVERIFY(!p->sliderBar->dragable());
    // The timeline drops its tags for the run and cannot be dragged.
    QCOMPARE(p->sliderBar->type(), kTimelineThumbAndSpan);
    QVERIFY(p->playAllSegmentsButton->isHidden());
    QVERIFY(!p->playButton->isEnabled());
    QVERIFY(!p->pauseButton->isHidden());
    QVERIFY(p->pauseButton->isEnabled());
    // The casts give the braced list one common element type, which the loop needs because the
    // buttons are of different classes.
    for (QWidget *w :
         {static_cast<QWidget *>(p->prevMarkButton), static_cast<QWidget *>(p->nextMarkButton),
          static_cast<QWidget *>(p->startPointButton), static_cast<QWidget *>(p->endPointButton),
          static_cast<QWidget *>(p->addClipButton), static_cast<QWidget *>(p->splitButton),
          static_cast<QWidget *>(button(dialog.get(), "clip_new_clip")),
          static_cast<QWidget *>(button(dialog.get(), "clip_segment_delete")),
          static_cast<QWidget *>(button(dialog.get(), "clip_moveup")),
          static_cast<QWidget *>(button(dialog.get(), "clip_movedown"))})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // The periodic update keeps the point and mark buttons off during the run.
    dialog->updateUiState();
    QVERIFY(!p->startPointButton->isEnabled());
    QVERIFY(!p->splitButton->isEnabled());

    QTest::mouseClick(p->pauseButton, Qt::LeftButton);
    QTRY_VERIFY(p->isPaused());
    QVERIFY(!p->playAllSegmentsButton->isHidden());
    // While play-all is paused its own button comes back to carry on the run, and the
    // single-segment play button stays off.
    QVERIFY(p->playAllSegmentsButton->isEnabled());
    QVERIFY(!p->playButton->isEnabled());
}

void tst_ZuClipDialogStatus::deleteLeavingNoRows()
{
    // A type that keeps no segment lets the last one go.
    auto dialog = makeDialog(ZuClipDialog::TYPE(4), {record(1000, 5000, 1)});
    ZupClipPlayer *p = player(dialog.get());
    QPushButton *del = button(dialog.get(), "clip_segment_delete");
    QVERIFY(del->isEnabled());
    QTest::mouseClick(del, Qt::LeftButton);

    QCOMPARE(list(dialog.get())->count(), 0);
    QVERIFY(!del->isEnabled());
    QVERIFY(!button(dialog.get(), "clip_moveup")->isEnabled());
    QVERIFY(!button(dialog.get(), "clip_movedown")->isEnabled());
    QVERIFY(!child<QCheckBox>(dialog.get(), "checkboxMerge")->isEnabled());
    // Without a segment there is no end to move and nothing to split, while the start point button
    // stays on.
    QVERIFY(!p->endPointButton->isEnabled());
    QVERIFY(p->startPointButton->isEnabled());
    QVERIFY(!p->splitButton->isEnabled());
    QVERIFY(!p->playAllSegmentsButton->isEnabled());
    // The tags mark the current segment's bounds, so the timeline goes back to the plain display
    // when no segment is left.
    QCOMPARE(p->sliderBar->type(), kTimelineThumbAndSpan);
    // The delete itself is the change.
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(child<QLabel>(dialog.get(), "labelClip")->text(), QStringLiteral("0 Clip(s) /"));
}

void tst_ZuClipDialogStatus::selectionWithoutCurrentRow()
{
    auto dialog = makeDialog(ZuClipDialog::TYPE_NORMAL,
                             {record(2000, 4000, 1), record(5000, 9000, 2)});
    ZupClipPlayer *p = player(dialog.get());
    QCOMPARE(p->sliderBar->minClip(), 2000);
    // Clearing the selection must not leave the old row's tags behind. They go from 2000 and 4000
    // to the full span of the timeline, and the display without tags is used.
    list(dialog.get())->setCurrentRow(-1);
    QCOMPARE(p->sliderBar->minClip(), p->sliderBar->minimum());
    QCOMPARE(p->sliderBar->maxClip(), p->sliderBar->maximum());
    QCOMPARE(p->sliderBar->type(), kTimelineThumbAndSpan);
}

void tst_ZuClipDialogStatus::selectionCopiesBounds()
{
    // The third row gives row 1 a neighbour on both sides, so both move buttons can be on at once,
    // and it then serves as the last row.
    auto dialog = makeDialog(ZuClipDialog::TYPE_NORMAL,
                             {record(2000, 4000, 1), record(5000, 9500, 2), record(0, 100, 3)});
    ZupClipPlayer *p = player(dialog.get());
    // Clicking a row makes it current.
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    // An item view takes its mouse events on the viewport, and visualItemRect gives the row's
    // place in the viewport's coordinates.
    QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, {},
                      ctrl->visualItemRect(ctrl->item(1)).center());
    QCOMPARE(ctrl->currentRow(), 1);
    QCOMPARE(p->sliderBar->minClip(), 5000);
    QCOMPARE(p->sliderBar->maxClip(), 9500);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_start_time")->time(), QTime(0, 0, 5));
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->time(), QTime(0, 0, 9, 500));
    QVERIFY(button(dialog.get(), "clip_moveup")->isEnabled());
    QVERIFY(button(dialog.get(), "clip_movedown")->isEnabled());
    ctrl->setCurrentRow(2);
    QVERIFY(!button(dialog.get(), "clip_movedown")->isEnabled());
}

// The start can move to a position at least 1000 before the segment's end, and the end to one at
// least 1000 after its start. A position on either bound turns both off. The mark buttons depend
// only on the source's ends.
void tst_ZuClipDialogStatus::positionRules_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("prevMark");
    QTest::addColumn<bool>("nextMark");
    QTest::addColumn<bool>("startPoint");
    QTest::addColumn<bool>("endPoint");

    // Segment [2000, 8000] of a 10 000 ms source, minimum 1000.
    QTest::newRow("source start") << 0 << false << true << true << false;
    QTest::newRow("at segment start") << 2000 << true << true << false << false;
    QTest::newRow("one minimum in") << 3000 << true << true << true << true;
    // 2999 - 2000 = 999 is one short of the minimum, so the end cannot be put here, while 3000 in
    // the row above just can.
    QTest::newRow("just short of a minimum") << 2999 << true << true << true << false;
    QTest::newRow("middle") << 5000 << true << true << true << true;
    QTest::newRow("one minimum before the end") << 7000 << true << true << true << true;
    // 8000 - 7001 = 999 would be left after the start, one less than at 7000, so the start point
    // goes off.
    QTest::newRow("closer to the end than the minimum") << 7001 << true << true << false << true;
    QTest::newRow("at segment end") << 8000 << true << true << false << false;
    // Behind the segment only the end can move. Going to the next mark stays possible until 200 ms
    // before the source's end, so 9799 still allows it and 9800 does not.
    QTest::newRow("201 ms before the source end") << 9799 << true << true << false << true;
    QTest::newRow("200 ms before the source end") << 9800 << true << false << false << true;
}

void tst_ZuClipDialogStatus::positionRules()
{
    QFETCH(int, position);
    QFETCH(bool, prevMark);
    QFETCH(bool, nextMark);
    QFETCH(bool, startPoint);
    QFETCH(bool, endPoint);

    auto dialog = makeDialog(ZuClipDialog::TYPE_NORMAL, {record(2000, 8000, 1)});
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(openTestSource(p, 10000));
    QVERIFY(seekTestSource(p, position));
    // Runs the update directly, so the result does not depend on when the periodic one comes
    // round.
    dialog->updateUiState();
    QCOMPARE(p->prevMarkButton->isEnabled(), prevMark);
    QCOMPARE(p->nextMarkButton->isEnabled(), nextMark);
    QCOMPARE(p->startPointButton->isEnabled(), startPoint);
    QCOMPARE(p->endPointButton->isEnabled(), endPoint);
    // A split needs both halves to reach the minimum, which is the case when both point buttons
    // are on. In this table that means positions 3000, 5000 and 7000.
    QCOMPARE(p->splitButton->isEnabled(), startPoint && endPoint);
}

// Status values that the dialog does not handle must change no control at all. The snapshots are
// compared after all five calls, so any lasting effect shows up.
void tst_ZuClipDialogStatus::unknownStatusIgnored()
{
    auto dialog = makeDialog(ZuClipDialog::TYPE_NORMAL, {record(0, 2000, 1), record(3000, 5000, 2)});
    const QStringList before = controlStates(dialog.get());
    for (int value : {9, 10, 12, 100, -1})
        dialog->statusUpdate(ZuClipDialog::PLAYER_STATUS(value));
    QCOMPARE(controlStates(dialog.get()), before);
}

void tst_ZuClipDialogStatus::playAllEnabledOnOpen()
{
    auto dialog = makeDialog(ZuClipDialog::TYPE_NO_MERGE, {record(0, 2000, 1)});
    ZupClipPlayer *p = player(dialog.get());
    // Makes sure that the button starts out off, so that the wait after opening really shows a
    // change caused by the source.
    QVERIFY(!p->playAllSegmentsButton->isEnabled());
    QVERIFY(openTestSource(p, 10000));
    QTRY_VERIFY(p->playAllSegmentsButton->isEnabled());

    // Other types do not wait for the source.
    auto normal = makeDialog(ZuClipDialog::TYPE_NORMAL, {record(0, 2000, 1)});
    // Checked without opening a source: the records alone enable play-all in a normal dialog.
    QVERIFY(player(normal.get())->playAllSegmentsButton->isEnabled());
}

// The generated include below has to stay in this source file, because the Q_OBJECT class is
// declared here and not in a header.
QTEST_MAIN(tst_ZuClipDialogStatus)
#include "tst_zuclipdialog_status.moc"
