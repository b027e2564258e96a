// Start and end editing of the clip dialog, end to end with the real player on the synthetic
// source: the timeline tags and thumb, the rows' editors, the information editors and the Set
// Start Point / Set End Point buttons keep the row, the timeline and the editors in step.

#include "zuclipdialog_testkit.h"

#include <zutrace.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUndoStack>

using namespace ZuTest;

namespace {

// One frame per millisecond, so that every position is a frame and the player stands exactly
// where it was sent.
QString exactSource(int seconds)
{
    return QStringLiteral("duration=%1,rate=1000,size=64x48").arg(seconds);
}

QString noVideoSource(int seconds)
{
    return QStringLiteral("duration=%1,video=0").arg(seconds);
}

qint64 traceSize()
{
    return QFileInfo(traceLogPath()).size();
}

} // namespace

class tst_ZuClipDialogEditing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startTagDrag();
    void endTagDrag();
    void applyRightAfterTagDrag();
    void applyAtOnceAfterTheFirstTagDrag_data();
    void applyAtOnceAfterTheFirstTagDrag();
    void applyRightAfterTyping_data();
    void applyRightAfterTyping();
    void thumbDragAndClick();
    void rowEditors();
    void lateReportFromAnotherRow();
    void infoEditorsChain();
    void infoStartRefusedThenCorrected_data();
    void infoStartRefusedThenCorrected();
    void leavingEndEditorTooEarly();
    void endBelowMinimumDoesNotWrap();
    void infoEndStaysWithinTheSource();
    void typedEndCheckedAgainstTheRecord_data();
    void typedEndCheckedAgainstTheRecord();
    void secondsModeInfoEditors();
    void setStartPoint_data();
    void setStartPoint();
    void setEndPoint_data();
    void setEndPoint();
    void setStartPointWithoutCurrentRow();
    void setEndPointWithoutCurrentRow();
    void snapshotFlags_data();
    void snapshotFlags();
    void secondsModeFollowsThePlayer();
    void correctionIsSaid_data();
    void correctionIsSaid();
    void overlapsMarked();

private:
    std::unique_ptr<ZuClipDialog> makeDialog(const QList<SegmentInfo> &records, bool advanced,
                                             bool noVideo = false, bool msMode = true,
                                             int seconds = 10);

    QTemporaryDir m_tmp;
};

void tst_ZuClipDialogEditing::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Thumbnails and the trace log go to the library's temporary directory.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    useTestPreferences();
}

void tst_ZuClipDialogEditing::init()
{
    clearPreferences();
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogEditing::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogEditing::makeDialog(const QList<SegmentInfo> &records,
                                                                  bool advanced, bool noVideo,
                                                                  bool msMode, int seconds)
{
    DialogOptions options;
    options.records = records;
    options.showClips = advanced;
    options.noVideo = noVideo;
    options.msMode = msMode;
    options.duration = msMode ? seconds * 1000 : seconds;
    options.source = noVideo ? noVideoSource(seconds) : exactSource(seconds);
    options.timelineDir = m_tmp.path();
    // The periodic state update would enable and disable the point buttons behind the test's
    // back; the tests run it where they need it.
    options.periodicUpdate = false;
    options.waitExposed = true;
    return ZuTest::makeDialog(options);
}

void tst_ZuClipDialogEditing::startTagDrag()
{
    auto dialog = makeDialog({record(0, 10000, 1)}, true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);

    dragOnTimeline(bar, startTagPoint(bar), QPoint(timelineX(bar, 3000), kTagTopPx));
    QCOMPARE(bar->minClip(), 3000);
    // The drag is announced after the timeline's throttle.
    QTRY_COMPARE(list(dialog.get())->segmentInfo(0)->startTime, 3000);
    QCOMPARE(start->time(), QTime(0, 0, 3));
    QCOMPARE(rowWidget(dialog.get(), 0)->startTimeEdit->time(), QTime(0, 0, 3));
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    QTRY_COMPARE(playerPosition(p), 3000);
    // A snapshot of the new start for this row.
    QTRY_VERIFY(!snapshots.isEmpty());
    QCOMPARE(snapshots.last().at(0).toInt(), list(dialog.get())->segmentInfo(0)->instanceId);

    // The timeline keeps the minimum: the tag stops one second before the end.
    dragOnTimeline(bar, startTagPoint(bar), QPoint(timelineX(bar, 9800), kTagTopPx));
    QCOMPARE(bar->minClip(), 3000);
}

void tst_ZuClipDialogEditing::endTagDrag()
{
    auto dialog = makeDialog({record(2000, 10000, 1)}, true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);

    dragOnTimeline(bar, endTagPoint(bar), QPoint(timelineX(bar, 6000), kTagTopPx));
    QCOMPARE(bar->maxClip(), 6000);
    QTRY_COMPARE(list(dialog.get())->segmentInfo(0)->endTime, 6000);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->time(), QTime(0, 0, 6));
    QCOMPARE(rowWidget(dialog.get(), 0)->endTimeEdit->time(), QTime(0, 0, 6));
    QTRY_COMPARE(playerPosition(p), 6000);
    // An end change never asks for a picture.
    QVERIFY(snapshots.isEmpty());
    QCOMPARE(list(dialog.get())->segmentInfo(0)->startTime, 2000);
}

void tst_ZuClipDialogEditing::applyRightAfterTagDrag()
{
    auto dialog = makeDialog({record(2000, 10000, 1)}, true);
    QVERIFY(dialog);
    HostLog host;
    attachHost(dialog.get(), &host);
    ZuSliderBar *bar = player(dialog.get())->sliderBar;
    QPushButton *apply = button(dialog.get(), "applyButton");

    dragOnTimeline(bar, endTagPoint(bar), QPoint(timelineX(bar, 8000), kTagTopPx));
    QTRY_VERIFY(apply->isEnabled());
    // Apply within the timeline's throttle: the tag's last place is not announced yet.
    dragOnTimeline(bar, endTagPoint(bar), QPoint(timelineX(bar, 6000), kTagTopPx));
    QVERIFY(bar->isNotifyPending());
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(host.applies.size(), 1);
    QCOMPARE(host.applies.first().segments.first().endTime, 6000);
    QVERIFY(!bar->isNotifyPending());
    // Nothing arrives after the hand-over once the throttle's interval has passed.
    QTest::qWait(400);
    QVERIFY(!apply->isEnabled());
    QCOMPARE(list(dialog.get())->segmentInfo(0)->endTime, 6000);
    QCOMPARE(dialog->undoStack()->isClean(), true);
}

void tst_ZuClipDialogEditing::applyAtOnceAfterTheFirstTagDrag_data()
{
    QTest::addColumn<bool>("start");
    QTest::newRow("start tag") << true;
    QTest::newRow("end tag") << false;
}

void tst_ZuClipDialogEditing::applyAtOnceAfterTheFirstTagDrag()
{
    QFETCH(bool, start);
    auto dialog = makeDialog({record(2000, 8000, 1)}, true);
    QVERIFY(dialog);
    HostLog host;
    attachHost(dialog.get(), &host);
    ZuSliderBar *bar = player(dialog.get())->sliderBar;
    QPushButton *apply = button(dialog.get(), "applyButton");
    QVERIFY(!apply->isEnabled());

    // The first drag of the segment: its notification waits for the timeline's throttle, but
    // the bound moved, and a click on Apply at once hands it over.
    const int target = start ? 3000 : 6000;
    dragOnTimeline(bar, start ? startTagPoint(bar) : endTagPoint(bar),
                   QPoint(timelineX(bar, target), kTagTopPx));
    QVERIFY(bar->isNotifyPending());
    QVERIFY(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(host.applies.size(), 1);
    QCOMPARE(spansOf(host.applies.first().segments),
             Spans({start ? qMakePair(3000, 8000) : qMakePair(2000, 6000)}));
    QVERIFY(!bar->isNotifyPending());
    // Nothing arrives after the hand-over.
    QTest::qWait(400);
    QVERIFY(!apply->isEnabled());
    QCOMPARE(host.applies.size(), 1);
}

void tst_ZuClipDialogEditing::applyRightAfterTyping_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::newRow("a row's end editor") << true;
    QTest::newRow("the information end editor") << false;
}

void tst_ZuClipDialogEditing::applyRightAfterTyping()
{
    QFETCH(bool, advanced);
    auto dialog = makeDialog({record(2000, 10000, 1)}, advanced);
    QVERIFY(dialog);
    HostLog host;
    attachHost(dialog.get(), &host);
    QPushButton *apply = button(dialog.get(), "applyButton");
    ZuClipTimeEdit *end = advanced ? rowWidget(dialog.get(), 0)->endTimeEdit
                                   : child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    QVERIFY(end->isVisible());

    end->setTime(QTime(0, 0, 9));
    QTRY_COMPARE(list(dialog.get())->segmentInfo(0)->endTime, 9000);
    QVERIFY(apply->isEnabled());
    // The editor reports a change from the event loop; the click comes first.
    end->setFocus();
    end->setCurrentSection(QDateTimeEdit::SecondSection);
    QTest::keyClick(end, Qt::Key_Down);
    const QTime typed = end->time();
    QVERIFY(typed < QTime(0, 0, 9));
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(host.applies.size(), 1);
    QCOMPARE(host.applies.first().segments.first().endTime, typed.msecsSinceStartOfDay());
    // The report on its way finds nothing new.
    QTest::qWait(50);
    QVERIFY(!apply->isEnabled());
    QVERIFY(dialog->undoStack()->isClean());
}

void tst_ZuClipDialogEditing::thumbDragAndClick()
{
    auto dialog = makeDialog({record(0, 10000, 1)}, true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);

    dragOnTimeline(bar, thumbPoint(bar), QPoint(timelineX(bar, 4000), 2));
    QCOMPARE(bar->value(), 4000);
    QTRY_COMPARE(playerPosition(p), 4000);

    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(timelineX(bar, 7500), 2));
    QCOMPARE(bar->value(), 7500);
    QTRY_COMPARE(playerPosition(p), 7500);
    // Seeking is not editing.
    QVERIFY(snapshots.isEmpty());
    QCOMPARE(spans(dialog.get()), Spans({{0, 10000}}));
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
}

void tst_ZuClipDialogEditing::rowEditors()
{
    auto dialog = makeDialog({record(0, 10000, 1), record(0, 10000, 2)}, true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);

    row->startTimeEdit->setTime(QTime(0, 0, 2, 500));
    QTRY_COMPARE(bar->minClip(), 2500);
    QCOMPARE(row->info.startTime, 2500);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_start_time")->time(), QTime(0, 0, 2, 500));
    QTRY_COMPARE(playerPosition(p), 2500);
    QTRY_VERIFY(!snapshots.isEmpty());
    QCOMPARE(snapshots.last().at(0).toInt(), row->info.instanceId);
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());

    snapshots.clear();
    row->endTimeEdit->setTime(QTime(0, 0, 8));
    QTRY_COMPARE(bar->maxClip(), 8000);
    QCOMPARE(row->info.endTime, 8000);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->time(), QTime(0, 0, 8));
    QTRY_COMPARE(playerPosition(p), 8000);
    QVERIFY(snapshots.isEmpty());
    // The other row is untouched.
    QCOMPARE(list(dialog.get())->segmentInfo(1)->startTime, 0);
    QCOMPARE(list(dialog.get())->segmentInfo(1)->endTime, 10000);
}

void tst_ZuClipDialogEditing::lateReportFromAnotherRow()
{
    // A start typed into row 0, and row 1 made current before the editor has reported it: the
    // report still changes row 0 and asks for row 0's picture, while the tags and the
    // information editors keep showing row 1.
    auto dialog = makeDialog({record(0, 10000, 1), record(1000, 9000, 2)}, true);
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);
    auto *infoStart = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    auto *infoEnd = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");

    row->startTimeEdit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(row->startTimeEdit->hasFocus());
    QTest::keyClick(row->startTimeEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(row->startTimeEdit, QStringLiteral("00:00:02.500"));
    QVERIFY(dialog->setCurrentSegment(1));
    QTRY_COMPARE(row->info.startTime, 2500);
    QTRY_VERIFY(!snapshots.isEmpty());
    QCOMPARE(snapshots.last().at(0).toInt(), row->info.instanceId);
    QTest::qWait(50);
    QCOMPARE(list(dialog.get())->currentRow(), 1);
    QCOMPARE(bar->minClip(), 1000);
    QCOMPARE(bar->maxClip(), 9000);
    QCOMPARE(infoStart->time(), QTime(0, 0, 1));
    QCOMPARE(infoEnd->time(), QTime(0, 0, 9));
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(spans(dialog.get()), Spans({{2500, 10000}, {1000, 9000}}));
}

void tst_ZuClipDialogEditing::infoEditorsChain()
{
    auto dialog = makeDialog({record(0, 10000, 1)}, false);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    QSignalSpy starts(dialog.get(), &ZuClipDialog::signalInfoStartTimeChanged);
    QSignalSpy ends(dialog.get(), &ZuClipDialog::signalInfoEndTimeChanged);
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);

    start->setTime(QTime(0, 0, 1, 250));
    QTRY_COMPARE(starts.count(), 1);
    QCOMPARE(starts.at(0).at(0).toInt(), 1250);
    QCOMPARE(list(dialog.get())->segmentInfo(0)->startTime, 1250);
    QCOMPARE(bar->minClip(), 1250);
    QCOMPARE(rowWidget(dialog.get(), 0)->startTimeEdit->time(), QTime(0, 0, 1, 250));
    QTRY_COMPARE(playerPosition(p), 1250);
    QTRY_VERIFY(!snapshots.isEmpty());

    snapshots.clear();
    end->setTime(QTime(0, 0, 7, 750));
    QTRY_COMPARE(ends.count(), 1);
    QCOMPARE(ends.at(0).at(0).toInt(), 7750);
    QCOMPARE(list(dialog.get())->segmentInfo(0)->endTime, 7750);
    QCOMPARE(bar->maxClip(), 7750);
    QTRY_COMPARE(playerPosition(p), 7750);
    QVERIFY(snapshots.isEmpty());
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(starts.count(), 1);
}

void tst_ZuClipDialogEditing::infoStartRefusedThenCorrected_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void tst_ZuClipDialogEditing::infoStartRefusedThenCorrected()
{
    QFETCH(int, key);
    // A 20 s source: the start editor's own range ends one minimum before the end of the source.
    auto dialog = makeDialog({record(0, 10000, 1, 0, 20000)}, false, false, true, 20);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    QSignalSpy edited(start, &ZuClipTimeEdit::signalTimeChanged);
    QSignalSpy starts(dialog.get(), &ZuClipDialog::signalInfoStartTimeChanged);

    start->setTime(QTime(0, 0, 9, 500));
    QVERIFY(edited.wait());
    // Closer to the end than the minimum: nothing is sent, the editor keeps what was typed.
    QVERIFY(starts.isEmpty());
    QCOMPARE(start->time(), QTime(0, 0, 9, 500));
    QCOMPARE(list(dialog.get())->segmentInfo(0)->startTime, 0);
    QCOMPARE(p->sliderBar->minClip(), 0);
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());

    QTest::keyClick(start, Qt::Key(key));
    QCOMPARE(start->time(), QTime(0, 0, 9));
    QCOMPARE(starts.count(), 1);
    QCOMPARE(starts.at(0).at(0).toInt(), 9000);
    QCOMPARE(list(dialog.get())->segmentInfo(0)->startTime, 9000);
    QCOMPARE(rowWidget(dialog.get(), 0)->startTimeEdit->time(), QTime(0, 0, 9));
    QCOMPARE(p->sliderBar->minClip(), 9000);
    QTRY_COMPARE(playerPosition(p), 9000);
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    QVERIFY(dialog->isVisible());

    // A valid start needs no correction.
    QTest::keyClick(start, Qt::Key(key));
    QCOMPARE(start->time(), QTime(0, 0, 9));
    QCOMPARE(list(dialog.get())->segmentInfo(0)->startTime, 9000);
}

void tst_ZuClipDialogEditing::leavingEndEditorTooEarly()
{
    auto dialog = makeDialog({record(2000, 10000, 1)}, false);
    QVERIFY(dialog);
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    QSignalSpy edited(end, &ZuClipTimeEdit::signalTimeChanged);
    QSignalSpy ends(dialog.get(), &ZuClipDialog::signalInfoEndTimeChanged);

    end->setFocus();
    QTRY_VERIFY(end->hasFocus());
    end->setTime(QTime(0, 0, 2, 400));
    QVERIFY(edited.wait());
    QVERIFY(ends.isEmpty());
    QCOMPARE(list(dialog.get())->segmentInfo(0)->endTime, 10000);

    // The user moves on to the start editor: the end becomes exactly start + minimum.
    start->setFocus();
    QTRY_VERIFY(start->hasFocus());
    QCOMPARE(end->time(), QTime(0, 0, 3));
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.at(0).at(0).toInt(), 3000);
    QCOMPARE(list(dialog.get())->segmentInfo(0)->endTime, 3000);
    QCOMPARE(player(dialog.get())->sliderBar->maxClip(), 3000);
    QTRY_COMPARE(playerPosition(player(dialog.get())), 3000);
}

void tst_ZuClipDialogEditing::endBelowMinimumDoesNotWrap()
{
    // A segment made under a smaller minimum, which the host has raised since: its end lies
    // closer to midnight than the minimum.
    ZuClipDialog::setMinimumClipDuration(400);
    auto dialog = makeDialog({record(0, 500, 1)}, false);
    QVERIFY(dialog);
    ZuClipDialog::setMinimumClipDuration(1000);
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    QCOMPARE(end->time(), QTime(0, 0, 0, 500));
    QSignalSpy edited(start, &ZuClipTimeEdit::signalTimeChanged);
    QSignalSpy starts(dialog.get(), &ZuClipDialog::signalInfoStartTimeChanged);

    // Moving the end back by the minimum would wrap to 23:59:59.500 and let this start through,
    // after the end.
    start->setTime(QTime(0, 0, 5));
    QVERIFY(edited.wait());
    QVERIFY(starts.isEmpty());
    QCOMPARE(list(dialog.get())->segmentInfo(0)->startTime, 0);

    // The correction cannot go before midnight either: it shows the earliest start and sends
    // nothing, since no start keeps the minimum.
    start->setTime(QTime(0, 0, 0, 300));
    QVERIFY(edited.wait());
    QVERIFY(starts.isEmpty());
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(start->time(), QTime(0, 0, 0));
    QVERIFY(starts.isEmpty());
    QCOMPARE(spans(dialog.get()), Spans({{0, 500}}));

    // The end can still be made long enough.
    end->setTime(QTime(0, 0, 1, 200));
    QTRY_COMPARE(list(dialog.get())->segmentInfo(0)->endTime, 1200);
}

void tst_ZuClipDialogEditing::infoEndStaysWithinTheSource()
{
    // The end editor's own range reaches one minimum past the source; the segment's does not.
    auto dialog = makeDialog({record(10000, 19000, 1, 0, 20000)}, false, false, true, 20);
    QVERIFY(dialog);
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    auto *label = child<QLabel>(dialog.get(), "clip_notice");
    QUndoStack *history = dialog->undoStack();
    QSignalSpy edited(end, &ZuClipTimeEdit::signalTimeChanged);

    // Up on the seconds, twice: 20 s is taken, 21 s is past the source and refused.
    QTest::mouseClick(end, Qt::LeftButton);
    QTRY_VERIFY(end->hasFocus());
    end->setCurrentSection(QDateTimeEdit::SecondSection);
    QTest::keyClick(end, Qt::Key_Up);
    QTRY_COMPARE(list(dialog.get())->segmentInfo(0)->endTime, 20000);
    QTest::keyClick(end, Qt::Key_Up);
    QVERIFY(edited.wait());
    QCOMPARE(end->time(), QTime(0, 0, 21));
    QCOMPARE(list(dialog.get())->segmentInfo(0)->endTime, 20000);
    QCOMPARE(player(dialog.get())->sliderBar->maxClip(), 20000);

    // Leaving puts the source's end back, says so, and is part of the step the typing made.
    QTest::keyClick(end, Qt::Key_Return);
    QCOMPARE(end->time(), QTime(0, 0, 20));
    QCOMPARE(spans(dialog.get()), Spans({{10000, 20000}}));
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->text(),
             QStringLiteral("The end was set to 00:00:20.000, where the source ends."));
    QTest::qWait(50);
    QCOMPARE(history->count(), 1);
    history->undo();
    QCOMPARE(spans(dialog.get()), Spans({{10000, 19000}}));
}

void tst_ZuClipDialogEditing::typedEndCheckedAgainstTheRecord_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("leaveByToggle"); // else by Return

    QTest::newRow("information end: typed, then Up")
            << false << QStringLiteral("29389") << int(Qt::Key_Up) << false;
    QTest::newRow("information end: Delete, then the list shown")
            << false << QString() << int(Qt::Key_Delete) << true;
    QTest::newRow("a row's end: typed, then Up")
            << true << QStringLiteral("29389") << int(Qt::Key_Up) << false;
    QTest::newRow("a row's end: Delete, then the list hidden")
            << true << QString() << int(Qt::Key_Delete) << true;
}

void tst_ZuClipDialogEditing::typedEndCheckedAgainstTheRecord()
{
    QFETCH(bool, advanced);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(bool, leaveByToggle);
    // A segment that starts 40 ms before the end of a 20 s source and ends past it (the host's
    // record): the start editors cannot show that start, and no end keeps the minimum within
    // the source. Whatever is typed, the segment must not come out reversed or too short.
    auto dialog = makeDialog({record(19960, 21000, 1, 0, 20000)}, advanced, false, true, 20);
    QVERIFY(dialog);
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    ZuClipTimeEdit *end = advanced ? rowWidget(dialog.get(), 0)->endTimeEdit
                                   : child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    QVERIFY(end->isVisible() && end->isEnabled());
    auto *label = child<QLabel>(dialog.get(), "clip_notice");

    // Typed over the seconds, where a click put the cursor.
    auto *line = end->findChild<QLineEdit *>();
    QVERIFY(line);
    const int seconds = end->text().lastIndexOf(QLatin1Char(':')) + 1;
    const QPoint click(4 + line->fontMetrics().horizontalAdvance(end->text().left(seconds + 1)),
                       line->height() / 2);
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, click);
    QTRY_VERIFY(end->hasFocus());
    QCOMPARE(end->currentSection(), QDateTimeEdit::SecondSection);
    QTest::keyClicks(end, typed);
    QTest::keyClick(end, Qt::Key(key));
    QTest::qWait(20);
    QCOMPARE(spans(dialog.get()), Spans({{19960, 21000}}));
    if (leaveByToggle)
        QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    else
        QTest::keyClick(end, Qt::Key_Return);
    QTest::qWait(20);

    QCOMPARE(spans(dialog.get()), Spans({{19960, 21000}}));
    QCOMPARE(player(dialog.get())->sliderBar->maxClip(), 21000);
    // The editor shows the end the segment keeps, as near as its limits let it.
    QCOMPARE(end->time(), qBound(end->minimumTime(), QTime(0, 0, 21), end->maximumTime()));
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->text(),
             QStringLiteral("The end stays at 00:00:21.000: the start lies less than 1 s before "
                            "the end of the source."));
    QCOMPARE(dialog->undoStack()->count(), 0);
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
}

void tst_ZuClipDialogEditing::secondsModeInfoEditors()
{
    SegmentInfo info = record(0, 10, 1, 0, 20, false);
    auto dialog = makeDialog({info}, false, false, false, 20);
    QVERIFY(dialog);
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    QSignalSpy edited(start, &ZuClipTimeEdit::signalTimeChanged);
    QSignalSpy starts(dialog.get(), &ZuClipDialog::signalInfoStartTimeChanged);

    // The minimum is one whole second here.
    start->setTime(QTime(0, 0, 9, 500));
    QVERIFY(edited.wait());
    QVERIFY(starts.isEmpty());
    QTest::keyClick(start, Qt::Key_Enter);
    QCOMPARE(start->time(), QTime(0, 0, 9));
    QCOMPARE(starts.count(), 1);
    QCOMPARE(starts.at(0).at(0).toInt(), 9);
    QCOMPARE(list(dialog.get())->segmentInfo(0)->startTime, 9);

    end->setTime(QTime(0, 0, 9, 500));
    QTest::keyClick(end, Qt::Key_Return);
    QCOMPARE(end->time(), QTime(0, 0, 10));
    QTRY_COMPARE(list(dialog.get())->segmentInfo(0)->endTime, 10);
}

void tst_ZuClipDialogEditing::setStartPoint_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("taken");
    QTest::newRow("closer to the end than the minimum") << 9500 << false;
    QTest::newRow("exactly the minimum before the end") << 9000 << true;
    QTest::newRow("inside") << 4321 << true;
}

void tst_ZuClipDialogEditing::setStartPoint()
{
    QFETCH(int, position);
    QFETCH(bool, taken);
    SegmentInfo pictured = record(0, 10000, 1);
    pictured.noThumb = false;
    auto dialog = makeDialog({pictured}, true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    QVERIFY(seekTestSource(p, position));
    const QStringList before = thumbnailFiles();
    const qint64 trace = traceSize();

    dialog->updateUiState();
    QCOMPARE(p->startPointButton->isEnabled(), taken);
    if (taken) {
        QTest::mouseClick(p->startPointButton, Qt::LeftButton);
    } else {
        // The button is off, but a press can come before the state update: the slot refuses too.
        QVERIFY(QMetaObject::invokeMethod(dialog.get(), "slotStartPoint"));
    }

    if (!taken) {
        QCOMPARE(row->info.startTime, 0);
        QCOMPARE(p->sliderBar->minClip(), 0);
        QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_start_time")->time(), QTime(0, 0));
        QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
        QCOMPARE(thumbnailFiles(), before);
        QVERIFY(traceSize() != trace);
        return;
    }
    QCOMPARE(row->info.startTime, position);
    QCOMPARE(row->startTimeEdit->time(), ZuClipDialog::fromIntVal(position, true));
    QCOMPARE(p->sliderBar->minClip(), position);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_start_time")->time(),
             ZuClipDialog::fromIntVal(position, true));
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    // The picture on screen became the row's thumbnail, in a new file.
    const QStringList after = thumbnailFiles();
    QCOMPARE(after.size(), before.size() + 1);
    QFileInfo thumb(row->info.thumbPath);
    QVERIFY(thumb.exists());
    QCOMPARE(thumb.absolutePath(), QFileInfo(Zu::tempPath()).absoluteFilePath());
    QVERIFY(!before.contains(thumb.fileName()));
    QCOMPARE(frameNumber(QImage(row->info.thumbPath)), position);
    QVERIFY(row->thumbLabel && !row->thumbLabel->pixmap(Qt::ReturnByValue).isNull());
    // The player was not moved.
    QCOMPARE(playerPosition(p), position);
}

void tst_ZuClipDialogEditing::setEndPoint_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("taken");
    QTest::newRow("start + 999") << 999 << false;
    QTest::newRow("start + 1000") << 1000 << true;
}

void tst_ZuClipDialogEditing::setEndPoint()
{
    QFETCH(int, offset);
    QFETCH(bool, taken);
    auto dialog = makeDialog({record(3000, 10000, 1)}, false);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    const int position = 3000 + offset;
    QVERIFY(seekTestSource(p, position));
    const qint64 trace = traceSize();

    dialog->updateUiState();
    QCOMPARE(p->endPointButton->isEnabled(), taken);
    if (taken)
        QTest::mouseClick(p->endPointButton, Qt::LeftButton);
    else
        QVERIFY(QMetaObject::invokeMethod(dialog.get(), "slotEndPoint"));

    const int end = taken ? position : 10000;
    QCOMPARE(list(dialog.get())->segmentInfo(0)->endTime, end);
    QCOMPARE(p->sliderBar->maxClip(), end);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->time(),
             ZuClipDialog::fromIntVal(end, true));
    QCOMPARE(button(dialog.get(), "applyButton")->isEnabled(), taken);
    QCOMPARE(traceSize() != trace, !taken);
    QCOMPARE(list(dialog.get())->segmentInfo(0)->startTime, 3000);
}

void tst_ZuClipDialogEditing::setStartPointWithoutCurrentRow()
{
    auto dialog = makeDialog({}, true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(timelineX(bar, 2500), 2));
    QTRY_COMPARE(playerPosition(p), 2500);
    QVERIFY(p->startPointButton->isEnabled());

    QTest::mouseClick(p->startPointButton, Qt::LeftButton);
    QCOMPARE(spans(dialog.get()), Spans({{2500, 10000}}));
    QCOMPARE(list(dialog.get())->currentRow(), 0);
    QCOMPARE(bar->minClip(), 2500);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_start_time")->time(), QTime(0, 0, 2, 500));
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    // The new segment took the picture on screen.
    QCOMPARE(frameNumber(QImage(list(dialog.get())->segmentInfo(0)->thumbPath)), 2500);
}

void tst_ZuClipDialogEditing::setEndPointWithoutCurrentRow()
{
    auto dialog = makeDialog({record(0, 4000, 1), record(5000, 9000, 2)}, true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    list(dialog.get())->setCurrentRow(-1);
    QVERIFY(seekTestSource(p, 6000));
    dialog->setDataChanged(false);

    QTest::mouseClick(p->endPointButton, Qt::LeftButton);
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "slotEndPoint"));
    QCOMPARE(spans(dialog.get()), Spans({{0, 4000}, {5000, 9000}}));
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(list(dialog.get())->currentRow(), -1);
}

void tst_ZuClipDialogEditing::snapshotFlags_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("noVideo");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("snapshotId"); // 0: the row's id, -1: a seek with the flag and no
                                         // request, -2: a plain seek

    // Only a start change asks for a picture, and only from a source with pictures; the row and
    // the information editor seek with the snapshot flag even without them.
    QTest::newRow("start tag") << "tag start" << false << 3000 << 0;
    QTest::newRow("start tag, no video") << "tag start" << true << 3000 << -2;
    QTest::newRow("end tag") << "tag end" << false << 6000 << -2;
    QTest::newRow("end tag, no video") << "tag end" << true << 6000 << -2;
    QTest::newRow("row start") << "row start" << false << 2500 << 0;
    QTest::newRow("row start, no video") << "row start" << true << 2500 << -1;
    QTest::newRow("row end") << "row end" << false << 7000 << -2;
    QTest::newRow("info start") << "info start" << false << 1500 << 0;
    QTest::newRow("info start, no video") << "info start" << true << 1500 << -1;
    QTest::newRow("info end") << "info end" << false << 8500 << -2;
    QTest::newRow("info end, no video") << "info end" << true << 8500 << -2;
}

void tst_ZuClipDialogEditing::snapshotFlags()
{
    QFETCH(QString, source);
    QFETCH(bool, noVideo);
    QFETCH(int, target);
    QFETCH(int, snapshotId);

    const bool info = source.startsWith(QLatin1String("info"));
    auto dialog = makeDialog({record(0, 10000, 1)}, !info, noVideo);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);
    const QTime time = ZuClipDialog::fromIntVal(target, true);

    if (source == QLatin1String("tag start"))
        dragOnTimeline(bar, startTagPoint(bar), QPoint(timelineX(bar, target), kTagTopPx));
    else if (source == QLatin1String("tag end"))
        dragOnTimeline(bar, endTagPoint(bar), QPoint(timelineX(bar, target), kTagTopPx));
    else if (source == QLatin1String("row start"))
        row->startTimeEdit->setTime(time);
    else if (source == QLatin1String("row end"))
        row->endTimeEdit->setTime(time);
    else if (source == QLatin1String("info start"))
        child<ZuClipTimeEdit>(dialog.get(), "info_start_time")->setTime(time);
    else
        child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->setTime(time);

    const bool start = source.endsWith(QLatin1String("start"));
    QTRY_COMPARE(start ? bar->minClip() : bar->maxClip(), target);
    QTRY_COMPARE(start ? row->info.startTime : row->info.endTime, target);
    // Once the player stands at the target, every report of that frame has been made.
    QTRY_COMPARE(playerPosition(p), target);
    if (snapshotId == -2) {
        QVERIFY(snapshots.isEmpty());
        return;
    }
    QTRY_VERIFY(!snapshots.isEmpty());
    const int expectedId = snapshotId == 0 ? row->info.instanceId : -1;
    for (const QList<QVariant> &result : qAsConst(snapshots))
        QCOMPARE(result.at(0).toInt(), expectedId);
    if (noVideo)
        QVERIFY(snapshots.last().at(1).value<QImage>().isNull());
}

void tst_ZuClipDialogEditing::secondsModeFollowsThePlayer()
{
    SegmentInfo info = record(0, 10, 1, 0, 10, false);
    info.noThumb = false;
    auto dialog = makeDialog({info}, true, false, false);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);

    // The timeline counts seconds, the player milliseconds.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(timelineX(bar, 4), 2));
    QCOMPARE(bar->value(), 4);
    QTRY_COMPARE(playerPosition(p), 4000);

    dialog->updateUiState();
    QVERIFY(p->startPointButton->isEnabled());
    QTest::mouseClick(p->startPointButton, Qt::LeftButton);
    QCOMPARE(row->info.startTime, 4);
    QCOMPARE(bar->minClip(), 4);
    QCOMPARE(frameNumber(QImage(row->info.thumbPath)), 4000);

    // The minimum is one whole second: 4.6 s is the fourth second, too close to the start.
    QVERIFY(seekTestSource(p, 4600));
    dialog->updateUiState();
    QVERIFY(!p->endPointButton->isEnabled());
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "slotEndPoint"));
    QCOMPARE(row->info.endTime, 10);

    // A position inside a second counts as that whole second.
    QVERIFY(seekTestSource(p, 7600));
    dialog->updateUiState();
    QVERIFY(p->endPointButton->isEnabled());
    QTest::mouseClick(p->endPointButton, Qt::LeftButton);
    QCOMPARE(row->info.endTime, 7);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->time(), QTime(0, 0, 7));

    // The snapshot for a dragged start asks for the frame at that second.
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);
    dragOnTimeline(bar, startTagPoint(bar), QPoint(timelineX(bar, 2), kTagTopPx));
    QCOMPARE(bar->minClip(), 2);
    QTRY_COMPARE(row->info.startTime, 2);
    QTRY_COMPARE(playerPosition(p), 2000);
    QTRY_VERIFY(!snapshots.isEmpty());
    QTRY_COMPARE(frameNumber(QImage(row->info.thumbPath)), 2000);
}

void tst_ZuClipDialogEditing::correctionIsSaid_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QTime>("typed");
    QTest::addColumn<QString>("notice");

    QTest::newRow("information end before the start")
            << false << QStringLiteral("info_end_time") << QTime(0, 0, 1)
            << QStringLiteral("The end was set to 00:00:05.000: a segment lasts at least 1 s.");
    QTest::newRow("information start after the end")
            << false << QStringLiteral("info_start_time") << QTime(0, 0, 9)
            << QStringLiteral("The start was set to 00:00:07.000: a segment lasts at least 1 s.");
    QTest::newRow("row end before the start")
            << true << QStringLiteral("clip_end_time") << QTime(0, 0, 2)
            << QStringLiteral("The end was set to 00:00:05.000: a segment lasts at least 1 s.");
}

void tst_ZuClipDialogEditing::correctionIsSaid()
{
    QFETCH(bool, advanced);
    QFETCH(QString, editor);
    QFETCH(QTime, typed);
    QFETCH(QString, notice);

    auto dialog = makeDialog({record(4000, 8000, 1)}, advanced);
    QVERIFY(dialog);
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    auto *edit = dialog->findChild<ZuClipTimeEdit *>(editor);
    QVERIFY(edit);
    auto *label = child<QLabel>(dialog.get(), "clip_notice");
    QVERIFY(label);
    QVERIFY(!label->isVisible());

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->setTime(typed);
    QTest::keyClick(edit, Qt::Key_Return);
    // Beside the editor, inside the window, in words.
    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->text(), notice);
    QVERIFY(dialog->rect().contains(label->geometry()));
    const QRect at(edit->mapTo(dialog.get(), QPoint(0, 0)), edit->size());
    QVERIFY2(qAbs(label->geometry().center().y() - at.center().y()) < 3 * at.height(),
             "the notice is far from the editor");
    QVERIFY(!label->geometry().intersects(at));
    // Gone after a few seconds, without anyone touching it (waited for once: it is one timer).
    if (!advanced && editor == QLatin1String("info_end_time"))
        QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), 6000);
}

void tst_ZuClipDialogEditing::overlapsMarked()
{
    auto dialog = makeDialog({record(0, 3000, 1), record(2000, 5000, 2), record(5000, 8000, 3)},
                             true);
    QVERIFY(dialog);
    const auto marks = [&dialog] {
        QList<QList<int>> all;
        for (int row = 0; row < list(dialog.get())->count(); ++row)
            all.append(rowWidget(dialog.get(), row)->overlaps());
        return all;
    };
    const auto label = [&dialog](int row) {
        return rowWidget(dialog.get(), row)->findChild<QLabel *>(QStringLiteral("clip_seg_overlap"));
    };
    // Touching ends are a clean cut; a shared second is not.
    QCOMPARE(marks(), QList<QList<int>>({{2}, {1}, {}}));
    QVERIFY(label(0)->isVisible());
    QCOMPARE(label(0)->text(), QStringLiteral("overlaps 02"));
    QVERIFY(!label(2)->isVisible());
    QVERIFY(rowWidget(dialog.get(), 1)->property("overlapping").toBool());

    // Moving the last row to the top renumbers the marks with the rows.
    list(dialog.get())->setCurrentRow(2);
    QTest::mouseClick(button(dialog.get(), "clip_moveup"), Qt::LeftButton);
    QTest::mouseClick(button(dialog.get(), "clip_moveup"), Qt::LeftButton);
    QCOMPARE(marks(), QList<QList<int>>({{}, {3}, {2}}));

    // An edit that ends the overlap takes the marks away.
    list(dialog.get())->setCurrentRow(2);
    rowWidget(dialog.get(), 2)->startTimeEdit->setTime(QTime(0, 0, 3));
    QTRY_COMPARE(marks(), QList<QList<int>>({{}, {}, {}}));
    QVERIFY(!label(1)->isVisible());
    QVERIFY(!rowWidget(dialog.get(), 1)->property("overlapping").toBool());
}

QTEST_MAIN(tst_ZuClipDialogEditing)
#include "tst_zuclipdialog_editing.moc"
