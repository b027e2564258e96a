// The dialog with the player's keyframe list: the keys and buttons to the previous and next
// keyframe, snapping the point keys and tag drags to keyframes, the rows that start off a
// keyframe, and every segment's span on the timeline, where a click makes a segment current.

#include "zuclipdialog_testkit.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QTemporaryDir>
#include <QUndoStack>

using namespace ZuTest;

namespace {

/// Keyframes forced at these milliseconds of a 4 s clip at 25 frames per second, and no others.
const QList<int> kKeyframesMs = {0, 640, 1360, 2200, 3040};
// Both values follow from the ffmpeg source in initTestCase (rate=25, duration=4): 4 s are 4000
// ms, and 1000 / 25 gives 40 ms a frame. Change them together with that source. The keyframe times
// are multiples of 40 (640 is frame 16, 3040 is frame 76), so a keyframe can be compared with an
// exact position.
constexpr int kSourceMs = 4000;
constexpr int kFrameMs = 40;

/// The player's position in whole milliseconds (rounded: a timestamp is no exact binary number).
int positionMs(ZupClipPlayer *p)
{
    // pos() counts seconds and startTime() milliseconds, so the result is counted from the clip's
    // start. Without a receiver it is -1, which no test expects as a position: a wait on it times
    // out instead of passing.
    return p->dataReceiver ? qRound(p->dataReceiver->pos() * 1000.0 - p->startTime()) : -1;
}

// Seeks and waits until the player is idle at exactly that place; false after qWaitFor's timeout.
// The comparison has no tolerance, so pass the start of a frame, a multiple of 40, such as 1080
// for frame 27.
bool seekTo(ZupClipPlayer *p, int ms)
{
    p->jumpTo(ms, false);
    return QTest::qWaitFor([p, ms] { return positionMs(p) == ms && !p->isBusy(); });
}

} // namespace

// The tests share one video, encoded once, but each builds its own dialog through makeDialog. The
// dialog is owned by the test function's unique_ptr, so it is destroyed before cleanup() runs,
// also when a check fails halfway.
class tst_ZuClipDialogKeyframes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void buttonsAndNames();
    void previousAndNext_data();
    void previousAndNext();
    void pointKeysSnap_data();
    void pointKeysSnap();
    void tagDragSnaps_data();
    void tagDragSnaps();
    void rowsOffKeyframe();
    void everySpanOnTimeline();
    void clickOnSpanMakesItCurrent();

private:
    std::unique_ptr<ZuClipDialog> makeDialog(const QList<SegmentInfo> &records);

    // Holds the video and the temporary files; the directory is removed with the test object.
    QTemporaryDir m_tmp;
    QString m_video;
};

void tst_ZuClipDialogKeyframes::initTestCase()
{
    // A skip here, in initTestCase, skips all the test functions, as none can run without the
    // video.
    if (!ZuPlayerTest::haveFfmpeg())
        QSKIP("ffmpeg is not installed");
    QVERIFY(m_tmp.isValid());
    // On Unix Qt takes its temporary path from TMPDIR, so temporary files made through Qt from
    // here on land in the test's own directory and go with it.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    useTestPreferences();
    m_video = m_tmp.filePath(QStringLiteral("keyframes.mp4"));
    // -force_key_frames takes seconds separated by commas, so the list becomes
    // 0,0.64,1.36,2.2,3.04.
    QStringList times;
    for (int ms : kKeyframesMs)
        times.append(QString::number(ms / 1000.0));
    // The clip has 100 frames, so keyint=250 is never reached, and scenecut=0 keeps x264 from
    // adding keyframes where the picture changes. Without these two the file could hold keyframes
    // that kKeyframesMs does not list, and the expected values would no longer fit.
    QVERIFY(ZuPlayerTest::runFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=96x64:rate=25:duration=4"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-x264-params"), QStringLiteral("keyint=250:scenecut=0"),
             QStringLiteral("-force_key_frames"), times.join(QLatin1Char(',')), m_video}));
}

void tst_ZuClipDialogKeyframes::init()
{
    // Must come before the next line, which sets a preference that clearing would remove again.
    clearPreferences();
    ZuPref::setValue(QStringLiteral("showClips"), true);
    // The table of pointKeysSnap depends on this minimum: from the keyframe at 3040 to the end at
    // 4000 are only 960 ms, too short for a clip.
    ZuClipDialog::setMinimumClipDuration(1000);
}

// Fails a test that leaves a window behind. The retry runs the event loop, so widgets with a
// deferred deletion get the time to go.
void tst_ZuClipDialogKeyframes::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Returns null if the video does not open, the window does not become active or the keyframe list
// does not arrive. QVERIFY cannot be used here, as it returns without a value, so callers have to
// check the result themselves.
std::unique_ptr<ZuClipDialog> tst_ZuClipDialogKeyframes::makeDialog(const QList<SegmentInfo> &records)
{
    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("item"),
                                                 ZuClipDialog::TYPE_NORMAL, false, true);
    ZupClipPlayer *p = player(dialog.get());
    prepareTimeline(p->sliderBar, m_tmp.path());
    p->playControl->setManualClock(true);
    if (!p->open(m_video))
        return nullptr;
    dialog->setSourceTimeInfo(kSourceMs, 0);
    dialog->setClipData(records);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    // Widgets get the keyboard focus only in an active window, and rowsOffKeyframe gives it to a
    // time editor.
    if (!QTest::qWaitForWindowActive(dialog.get()))
        return nullptr;
    // The list can arrive some time after open() has returned, so this waits for it, up to 20 s
    // instead of the default 5. Snapping and the keyframe keys would have nothing to go by before.
    if (!QTest::qWaitFor([p] { return p->hasKeyframeList() && !p->isBusy(); }, 20000))
        return nullptr;
    dialog->updateUiState();
    return dialog;
}

void tst_ZuClipDialogKeyframes::buttonsAndNames()
{
    auto dialog = makeDialog({record(0, kSourceMs, 1)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    struct Expect
    {
        QToolButton *button;
        const char *name;
        QString key;
    };
    const Expect expected[] = {
            {p->prevKeyframeButton, "clip_prev_keyframe", QStringLiteral("Ctrl+Left")},
            {p->nextKeyframeButton, "clip_next_keyframe", QStringLiteral("Ctrl+Right")},
    };
    // The cast gives null for another kind of layout; the checks of the order below need the
    // positions in a box layout.
    auto *bar = qobject_cast<QBoxLayout *>(p->controlBar->layout());
    QVERIFY(bar);
    for (const Expect &e : expected) {
        QVERIFY(e.button);
        QCOMPARE(e.button->objectName(), QLatin1String(e.name));
        QVERIFY(e.button->isVisible());
        QVERIFY(e.button->isEnabled());
        QVERIFY2(e.button->toolTip().contains(e.key), qPrintable(e.button->toolTip()));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(e.button);
        QVERIFY(iface);
        QVERIFY(!iface->text(QAccessible::Name).isEmpty());
        QVERIFY(iface->text(QAccessible::Description).contains(e.key));
    }
    // Around the frame steps, inside the marks.
    QCOMPARE(bar->indexOf(p->prevKeyframeButton), bar->indexOf(p->prevFrameButton) - 1);
    // With its neighbours this fixes the order in the layout: previous mark, previous keyframe,
    // previous frame, then next frame, next keyframe, next mark.
    QCOMPARE(bar->indexOf(p->nextKeyframeButton), bar->indexOf(p->nextFrameButton) + 1);
    QCOMPARE(bar->indexOf(p->prevMarkButton), bar->indexOf(p->prevKeyframeButton) - 1);
    QCOMPARE(bar->indexOf(p->nextMarkButton), bar->indexOf(p->nextKeyframeButton) + 1);
    // The ticks: one per keyframe.
    QCOMPARE(p->sliderBar->keyframes(), QVector<int>(kKeyframesMs.begin(), kKeyframesMs.end()));
    QVERIFY(p->sliderBar->showKeyframes());
    dialog->setDataChanged(false);
    dialog->close();
}

void tst_ZuClipDialogKeyframes::previousAndNext_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("button"); ///< the button rather than the key
    QTest::addColumn<int>("expected");

    QTest::newRow("next from the start") << 0 << true << false << 640;
    QTest::newRow("next from between") << 1000 << true << false << 1360;
    QTest::newRow("next from a keyframe goes on") << 1360 << true << false << 2200;
    // No keyframe follows 3040, so the position is kept; the key does not run on to the end of the
    // clip.
    QTest::newRow("next after the last stays") << 3480 << true << false << 3480;
    QTest::newRow("next by the button") << 2240 << true << true << 3040;
    QTest::newRow("previous from between") << 1000 << false << false << 640;
    QTest::newRow("previous from a keyframe goes back") << 1360 << false << false << 640;
    // One frame (40 ms) past 1360 is already enough to go back to 1360 itself, while from 1360
    // exactly the step goes to 640.
    QTest::newRow("previous from the frame after one") << 1400 << false << false << 1360;
    QTest::newRow("previous at the start stays") << 0 << false << false << 0;
    QTest::newRow("previous by the button") << 3960 << false << true << 3040;
}

void tst_ZuClipDialogKeyframes::previousAndNext()
{
    QFETCH(int, from);
    QFETCH(bool, next);
    QFETCH(bool, button);
    QFETCH(int, expected);
    auto dialog = makeDialog({record(0, kSourceMs, 1)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(seekTo(p, from));
    // seekTo waits for the player only, so the thumb is put at the same place here; its value is
    // compared after the move.
    p->sliderBar->setValue(from);
    if (button)
        QTest::mouseClick(next ? p->nextKeyframeButton : p->prevKeyframeButton, Qt::LeftButton);
    else
        QTest::keyClick(dialog.get(), next ? Qt::Key_Right : Qt::Key_Left, Qt::ControlModifier);
    QTRY_COMPARE(positionMs(p), expected);
    QTRY_VERIFY(!p->isBusy());
    QCOMPARE(p->sliderBar->value(), expected);
    // Nothing else moved: the segment is as it was.
    QCOMPARE(rowWidget(dialog.get(), 0)->info.startTime, 0);
    QCOMPARE(rowWidget(dialog.get(), 0)->info.endTime, kSourceMs);
    dialog->setDataChanged(false);
    dialog->close();
}

// With snapping on, the nearest keyframe that leaves a long enough clip wins. 1080 is 440 from 640
// and 280 from 1360, so it goes to 1360. 2960 is only 80 from 3040, but that would leave 960 ms,
// less than the 1000 set in init(), so it goes back to 2200, which leaves 1800.
void tst_ZuClipDialogKeyframes::pointKeysSnap_data()
{
    QTest::addColumn<bool>("snap");
    QTest::addColumn<bool>("end");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("expected");

    QTest::newRow("start, off") << false << false << 1080 << 1080;
    QTest::newRow("start, on: the nearer keyframe after") << true << false << 1080 << 1360;
    QTest::newRow("start, on: the nearer keyframe before") << true << false << 800 << 640;
    QTest::newRow("start, on a keyframe already") << true << false << 2200 << 2200;
    // 3040 would leave less than the minimum before the end.
    QTest::newRow("start, on: the nearest that keeps the minimum") << true << false << 2960 << 2200;
    QTest::newRow("end, off") << false << true << 2480 << 2480;
    // 2480 is 280 after 2200 and 560 before 3040; the clip from 0 to 2200 is long enough.
    QTest::newRow("end, on") << true << true << 2480 << 2200;
}

void tst_ZuClipDialogKeyframes::pointKeysSnap()
{
    QFETCH(bool, snap);
    QFETCH(bool, end);
    QFETCH(int, at);
    QFETCH(int, expected);
    auto dialog = makeDialog({record(0, kSourceMs, 1)});
    QVERIFY(dialog);
    // A new dialog starts with snapping off once init() has cleared the preferences.
    QVERIFY(!dialog->snapToKeyframes());
    dialog->setSnapToKeyframes(snap);
    QCOMPARE(dialog->snapToKeyframes(), snap);
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(seekTo(p, at));
    p->sliderBar->setValue(at);
    dialog->updateUiState();
    QUndoStack *undo = dialog->undoStack();
    // Only the difference to this count is checked, so it does not matter what building the dialog
    // left on the stack.
    const int steps = undo->count();
    QTest::keyClick(dialog.get(), end ? Qt::Key_R : Qt::Key_E);
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    QCOMPARE(end ? row->info.endTime : row->info.startTime, expected);
    QCOMPARE(end ? p->sliderBar->maxClip() : p->sliderBar->minClip(), expected);
    // The picture is where the bound went, and the bound is one step of the history.
    QCOMPARE(positionMs(p), expected);
    QCOMPARE(undo->count(), steps + 1);
    // Only the start decides this. For the end rows it stays at 0, a keyframe; of the start rows,
    // just the one without snapping (1080) ends off a keyframe.
    QCOMPARE(row->isStartOffKeyframe(), !end && !kKeyframesMs.contains(expected));
    undo->undo();
    QCOMPARE(end ? row->info.endTime : row->info.startTime, end ? kSourceMs : 0);
    dialog->setDataChanged(false);
    dialog->close();
}

void tst_ZuClipDialogKeyframes::tagDragSnaps_data()
{
    QTest::addColumn<bool>("snap");
    QTest::addColumn<bool>("end");
    QTest::addColumn<int>("to"); ///< where the pointer lets go, in milliseconds of the timeline
    QTest::addColumn<int>("expected"); ///< -1: a frame's start, no keyframe

    QTest::newRow("start tag, off") << false << false << 1296 << -1;
    // 1296 is 64 from 1360 but 656 from 640.
    QTest::newRow("start tag, on") << true << false << 1296 << 1360;
    QTest::newRow("end tag, on") << true << true << 2500 << 2200;
    // 2700 is 500 after 2200 and 340 before 3040; the row above, at 2500, is 300 and 540 away and
    // goes the other way.
    QTest::newRow("end tag, on, nearer the later keyframe") << true << true << 2700 << 3040;
}

void tst_ZuClipDialogKeyframes::tagDragSnaps()
{
    QFETCH(bool, snap);
    QFETCH(bool, end);
    QFETCH(int, to);
    QFETCH(int, expected);
    auto dialog = makeDialog({record(0, kSourceMs, 1)});
    QVERIFY(dialog);
    dialog->setSnapToKeyframes(snap);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    const QPoint from = end ? endTagPoint(bar) : startTagPoint(bar);
    // A dragged tag takes the place under the pointer.
    dragOnTimeline(bar, from, QPoint(timelineX(bar, to), from.y()));
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    // The row is read only when the timeline has no notice pending and the player is idle; earlier
    // it could still show a bound from the middle of the drag.
    QTRY_VERIFY(!bar->isNotifyPending());
    QTRY_VERIFY(!p->isBusy());
    const int bound = end ? row->info.endTime : row->info.startTime;
    if (expected >= 0) {
        QCOMPARE(bound, expected);
    } else {
        // Without snapping the bound is the start of a frame near the pointer: 1296 lies between
        // the frames at 1280 and 1320, and either passes. The limit of 50 leaves room for a frame
        // of 40 ms and a pixel of 8 ms. The keyframe at 1360 would fail.
        QVERIFY2(!kKeyframesMs.contains(bound) && bound % kFrameMs == 0 && qAbs(bound - to) < 50,
                 qPrintable(QString::number(bound)));
    }
    QCOMPARE(end ? bar->maxClip() : bar->minClip(), bound);
    // One step of the history takes back the drag and its snap.
    dialog->undoStack()->undo();
    QCOMPARE(end ? row->info.endTime : row->info.startTime, end ? kSourceMs : 0);
    dialog->setDataChanged(false);
    dialog->close();
}

void tst_ZuClipDialogKeyframes::rowsOffKeyframe()
{
    // The starts are 0, 1000 and 1360, and only 1000 is no keyframe, so just the second row is
    // marked.
    auto dialog = makeDialog({record(0, 1000, 1), record(1000, 2000, 2), record(1360, 2500, 3)});
    QVERIFY(dialog);
    QVERIFY(!rowWidget(dialog.get(), 0)->isStartOffKeyframe());
    QVERIFY(rowWidget(dialog.get(), 1)->isStartOffKeyframe());
    QVERIFY(!rowWidget(dialog.get(), 2)->isStartOffKeyframe());
    QVERIFY(rowWidget(dialog.get(), 1)->property("offKeyframe").toBool());
    auto *mark = rowWidget(dialog.get(), 1)
                         ->findChild<QLabel *>(QStringLiteral("clip_seg_off_keyframe"));
    QVERIFY(mark && mark->isVisible() && !mark->toolTip().isEmpty());
    // The second row's start typed onto a keyframe: the mark goes.
    list(dialog.get())->setCurrentRow(1);
    ZuClipSegmentWidget *second = rowWidget(dialog.get(), 1);
    second->startTimeEdit->setFocus();
    // From 640 to 2000 the segment still lasts 1360 ms, above the minimum, so the new start can be
    // taken as typed.
    second->startTimeEdit->setTimeEx(ZuClipDialog::fromIntVal(640, true));
    QTest::keyClick(second->startTimeEdit, Qt::Key_Return);
    QTRY_COMPARE(second->info.startTime, 640);
    QTRY_VERIFY(!second->isStartOffKeyframe());
    dialog->setDataChanged(false);
    dialog->close();
}

void tst_ZuClipDialogKeyframes::everySpanOnTimeline()
{
    auto dialog = makeDialog({record(0, 1500, 1), record(1000, 2500, 2), record(3000, 4000, 3)});
    QVERIFY(dialog);
    ZuSliderBar *bar = player(dialog.get())->sliderBar;
    list(dialog.get())->setCurrentRow(0);
    // Two plain, opaque colours, so that a single pixel tells whether a span is drawn as the
    // current one.
    const QColor other(0, 0, 255);
    const QColor current(255, 0, 255);
    bar->setSegmentSpanColor(other);
    bar->setCurrentSpanColor(current);
    // Transparent ticks cannot change the sampled pixels; the keyframe at 0 falls on the very
    // column where the first span begins.
    bar->setKeyframeColor(QColor(0, 0, 0, 0));
    QTRY_COMPARE(bar->segmentSpans(),
                 (QVector<QPair<int, int>>{{0, 1500}, {1000, 2500}, {3000, 4000}}));
    QCOMPARE(bar->currentSegmentSpan(), 0);
    // The overlapping two lie in rows of their own; the third shares the first row.
    QVERIFY(bar->segmentSpanRect(0).top() != bar->segmentSpanRect(1).top());
    // The third starts at 3000, after the first has ended at 1500, so the two can share a row.
    QCOMPARE(bar->segmentSpanRect(2).top(), bar->segmentSpanRect(0).top());
    const QImage image = bar->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        const QRect r = bar->segmentSpanRect(i);
        QCOMPARE(r.left(), timelineX(bar, bar->segmentSpans().at(i).first));
        // QRect::right() is the last column inside the rectangle, hence the 1: a span stops one
        // pixel before the column of its end time.
        QCOMPARE(r.right(), timelineX(bar, bar->segmentSpans().at(i).second) - 1);
        const QColor want = i == 0 ? current : other;
        // Its first and last columns, at its top and bottom rows (the tags and the thumb
        // lie elsewhere on this timeline).
        for (const QPoint &pt : {r.topLeft(), r.bottomRight(), QPoint(r.center().x(), r.top())})
            QCOMPARE(image.pixelColor(pt), want);
    }
    // Another row current: the highlight follows.
    list(dialog.get())->setCurrentRow(2);
    QTRY_COMPARE(bar->currentSegmentSpan(), 2);
    // Grabbed anew, as the image above was taken while the first row was current.
    QCOMPARE(bar->grab().toImage().pixelColor(bar->segmentSpanRect(2).center()), current);
    QCOMPARE(bar->grab().toImage().pixelColor(bar->segmentSpanRect(0).topLeft()), other);
    dialog->setDataChanged(false);
    dialog->close();
}

void tst_ZuClipDialogKeyframes::clickOnSpanMakesItCurrent()
{
    auto dialog = makeDialog({record(0, 1500, 1), record(1000, 2500, 2), record(3000, 4000, 3)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    ZuClipSegmentCtrl *rows = list(dialog.get());
    rows->setCurrentRow(0);
    // The player and the thumb start at 200, outside both spans clicked below, so a click that
    // moved the thumb would show in its value.
    QVERIFY(seekTo(p, 200));
    bar->setValue(200);
    // Created after row 0 was made current, so it counts only the change made by the click.
    QSignalSpy changed(rows, &QListWidget::currentRowChanged);
    const int steps = dialog->undoStack()->count();

    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->segmentSpanRect(2).center());
    QCOMPARE(rows->currentRow(), 2);
    QCOMPARE(changed.count(), 1);
    // As a click on the row: the timeline's clip and the editors show the segment; the thumb
    // stays, and no edit is recorded.
    QCOMPARE(bar->minClip(), 3000);
    QCOMPARE(bar->maxClip(), 4000);
    QCOMPARE(bar->value(), 200);
    QCOMPARE(dialog->undoStack()->count(), steps);
    QCOMPARE(dialog->getCurrentSelDuration(), 1000);

    // The overlapping span's own row makes the second current.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->segmentSpanRect(1).center());
    QCOMPARE(rows->currentRow(), 1);
    // A click on the current span is a click on the timeline: it seeks.
    const QPoint onCurrent = bar->segmentSpanRect(1).center();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, onCurrent);
    QCOMPARE(rows->currentRow(), 1);
    // The thumb shows the frame there (8 ms to a pixel, 40 ms to a frame).
    QTRY_VERIFY2(qAbs(bar->value() - 1750) <= 8 + kFrameMs,
                 qPrintable(QString::number(bar->value())));
    dialog->setDataChanged(false);
    dialog->close();
}

// The class with Q_OBJECT is defined in this .cpp, so moc's output for it has to be included
// below.
QTEST_MAIN(tst_ZuClipDialogKeyframes)
#include "tst_zuclipdialog_keyframes.moc"
