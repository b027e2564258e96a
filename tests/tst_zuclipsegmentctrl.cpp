/*
 * Tests a list of clip segments whose rows carry widgets: their order and numbering, moving them
 * by drag and drop, scrolling during a drag, locking rows and editors, and the trace points
 * written for rows that are missing. Rows are named by letters kept in their records, so an order
 * reads as "BCAD". Most drops are played by sending drag events to the viewport with the list's
 * own mime data; where a drag has to start by itself, mouse events go to the window. The minimum
 * clip duration and the trace log are shared between tests and are reset before each one.
 */
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zucliptimeedit.h>
#include <zusliderbar.h>
#include <zutrace.h>

#include <QtTest>
#include <QtWidgets>

namespace {

// Four rows of this height take about 100 of the list's 150 pixels. That leaves space below the
// last row for a drop that still keeps clear of the strip at the bottom edge where scrolling
// starts.
constexpr int kShortRowPx = 25;

// Records the drags a list starts. Each QDrag is made a child of the list (announced while it is
// still being built) and is deleted soon after its exec() returns: its data is read when that
// deletion comes.
class DragRecorder : public QObject
{
public:
    explicit DragRecorder(QObject *list) : m_list(list) { list->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // At ChildAdded the child is not yet a QDrag as far as qobject_cast can tell, so the
        // filter is installed on whatever child is added and the type is asked later, at the
        // deletion. DeferredDelete is delivered before the destructor runs, so the mime data can
        // still be read.
        if (watched == m_list && event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        else if (watched != m_list && event->type() == QEvent::DeferredDelete) {
            if (auto *drag = qobject_cast<QDrag *>(watched))
                texts << (drag->mimeData() ? drag->mimeData()->text() : QString());
        }
        // Events are watched and passed on; returning true would keep the drag from being deleted.
        return false;
    }
    // One entry for each drag that has ended, holding the text of its data, which is the number of
    // the dragged row. A drag without data gives an empty string, so it is still counted.
    QStringList texts;

private:
    QObject *m_list;
};

} // namespace

class tst_ZuClipSegmentCtrl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void rowsTakeTheirWidgetsHeight();
    void dropMovesRow_data();
    void dropMovesRow();
    void dropCarriesAnEditSettledOnLeaving();
    void dropOnItselfChangesNothing();
    void movedRowRemovedBeforeItBecomesCurrent();
    void foreignDragsAreRefused();
    void dropOfARowWithoutWidgetIsRefused();
    void dragStartsFromTheCurrentRow();
    void noDragWithOneRow();
    void autoScrollReachesFirstRowAndStops();
    void autoScrollStopsOutsideTheBands();
    void segmentInfoOutOfRange_data();
    void segmentInfoOutOfRange();
    void refreshNumbersByPosition();
    void exactlyTheCurrentRowIsEnabled();
    void notClickable();
    void editStateOff();
    void setRowEnabledLocksAndUnlocks();

private:
    // Appends a row for segment \a name (kept in clipId as 'A', 'B', ...) the way the dialog
    // does: item first, then its widget, which stays disabled until its row becomes current.
    ZuClipSegmentWidget *addRow(ZuClipSegmentCtrl &list, char name, int height = kShortRowPx);
    void fill(ZuClipSegmentCtrl &list, const QByteArray &names, int height = kShortRowPx);
    static ZuClipSegmentWidget *row(const ZuClipSegmentCtrl &list, int i);
    static QByteArray order(const ZuClipSegmentCtrl &list);
    static QStringList titles(const ZuClipSegmentCtrl &list);
    static QTimer *autoMoveTimer(const ZuClipSegmentCtrl &list);
    // Delivers a drag of \a row's data to the list's viewport at \a pos: enter, move, drop.
    // Returns whether the move was accepted.
    static bool dragAndDrop(ZuClipSegmentCtrl &list, QMimeData *data, const QPoint &pos,
                            bool *dropAccepted = nullptr);
    int traceHeaders(const QString &function) const;
    static void show(ZuClipSegmentCtrl &list);

    QTemporaryDir m_tmp;
};

void tst_ZuClipSegmentCtrl::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Trace points go to the temporary directory: make that ours alone.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    // The canonical path is compared because the temporary directory may be reached through a
    // symbolic link. The check matters beyond this line: init() deletes the file at
    // traceLogPath().
    QVERIFY(traceLogPath().startsWith(QDir(m_tmp.path()).canonicalPath()));
}

void tst_ZuClipSegmentCtrl::init()
{
    // construction() changes this static value to 3000, and the test with the typed start counts
    // on 1000.
    ZuClipSegmentCtrl::setMinClipDuration(1000);
    // With the old log gone, traceHeaders() counts what the current test caused.
    QFile::remove(traceLogPath());
}

void tst_ZuClipSegmentCtrl::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

ZuClipSegmentWidget *tst_ZuClipSegmentCtrl::addRow(ZuClipSegmentCtrl &list, char name, int height)
{
    SegmentInfo record;
    // The letter determines the whole record: 'A' is number 10 and runs from 0 to 5000, 'B' is 11
    // from 1000 to 6000, 'C' is 12 from 2000 to 7000. A record can thus be recognized after a
    // move, whatever row it is in.
    record.clipId = name;
    record.clipDataIndex = 10 + name - 'A';
    record.startTime = (name - 'A') * 1000;
    record.endTime = record.startTime + 5000;
    record.rangeEnd = 60000;
    record.noThumb = true;
    auto *listItem = new QListWidgetItem;
    // The item has to be in the list before setItemWidget() can attach a widget to it.
    list.insertItem(list.count(), listItem);
    auto *w = new ZuClipSegmentWidget(record, &list);
    listItem->setSizeHint(QSize(w->sizeHint().width(), height));
    list.setItemWidget(listItem, w);
    w->setEnabled(false);
    return w;
}

void tst_ZuClipSegmentCtrl::fill(ZuClipSegmentCtrl &list, const QByteArray &names, int height)
{
    for (char name : names)
        addRow(list, name, height);
}

ZuClipSegmentWidget *tst_ZuClipSegmentCtrl::row(const ZuClipSegmentCtrl &list, int i)
{
    return qobject_cast<ZuClipSegmentWidget *>(list.itemWidget(list.item(i)));
}

QByteArray tst_ZuClipSegmentCtrl::order(const ZuClipSegmentCtrl &list)
{
    // A row without a widget appears as '?', so a gap shows in the comparison instead of crashing
    // it.
    QByteArray names;
    for (int i = 0; i < list.count(); ++i) {
        ZuClipSegmentWidget *w = row(list, i);
        names += w ? char(w->info.clipId) : '?';
    }
    return names;
}

QStringList tst_ZuClipSegmentCtrl::titles(const ZuClipSegmentCtrl &list)
{
    QStringList result;
    for (int i = 0; i < list.count(); ++i)
        result << (row(list, i) ? row(list, i)->segNameLabel->text() : QString());
    return result;
}

QTimer *tst_ZuClipSegmentCtrl::autoMoveTimer(const ZuClipSegmentCtrl &list)
{
    // The scroll timer is recognized by being a direct child, active and set to 800 ms. A null
    // result therefore means that the list is not scrolling; a change of the interval in the list
    // has to be followed here.
    const QList<QTimer *> timers = list.findChildren<QTimer *>(QString(),
                                                               Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers) {
        if (timer->isActive() && timer->interval() == 800)
            return timer;
    }
    return nullptr;
}

bool tst_ZuClipSegmentCtrl::dragAndDrop(ZuClipSegmentCtrl &list, QMimeData *data, const QPoint &pos,
                                        bool *dropAccepted)
{
    // Takes ownership of the data and deletes it on each way out, so a caller can pass
    // dragMimeData() directly but must not use the pointer again.
    QScopedPointer<QMimeData> owner(data);
    QWidget *viewport = list.viewport();
    QDragEnterEvent enter(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // After a refused enter no move or drop is delivered, as with a real drag.
    if (!enter.isAccepted()) {
        if (dropAccepted)
            *dropAccepted = false;
        return false;
    }
    QDragMoveEvent move(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // The drop is sent even when the move was refused, so a test can see that the drop handler
    // refuses by itself. The two answers are reported apart: the move's as the result, the drop's
    // through dropAccepted.
    QDropEvent drop(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    if (dropAccepted)
        *dropAccepted = drop.isAccepted();
    return move.isAccepted();
}

int tst_ZuClipSegmentCtrl::traceHeaders(const QString &function) const
{
    // The file appears with the first trace point, so a log that cannot be opened counts as none
    // written. The search text is the middle of a header line, from the bracket after the source
    // position to the colon after the function name.
    QFile log(traceLogPath());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray needle = QByteArrayLiteral("): in ") + function.toLatin1() + " : ";
    return log.readAll().count(needle);
}

void tst_ZuClipSegmentCtrl::show(ZuClipSegmentCtrl &list)
{
    // Row rectangles and the window handle are needed by the tests, hence the fixed size and the
    // wait for the window. A failure here ends this helper alone; the test function goes on.
    list.resize(400, 150);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
}

void tst_ZuClipSegmentCtrl::construction()
{
    ZuClipSegmentCtrl list;
    QCOMPARE(list.sizeHint(), QSize(40, 150));
    QCOMPARE(list.minimumSize(), QSize(30, 150));
    QCOMPARE(list.maximumHeight(), 150);
    QVERIFY(list.acceptDrops());
    QVERIFY(list.viewport()->acceptDrops());
    QCOMPARE(list.count(), 0);
    QVERIFY(list.dragImage().isEmpty());
    // setProperty() returns true for a declared property and false when it merely adds a dynamic
    // one, so this shows that dragImage can be reached by name.
    QVERIFY(list.setProperty("dragImage", QStringLiteral("/styles/drag.png")));
    QCOMPARE(list.dragImage(), QStringLiteral("/styles/drag.png"));
    QCOMPARE(list.property("dragImage").toString(), QStringLiteral("/styles/drag.png"));

    // The list hands the value on to the row widgets' static member, which applies to every list
    // at once.
    ZuClipSegmentCtrl::setMinClipDuration(3000);
    QCOMPARE(ZuClipSegmentWidget::s_minClipDuration, 3000);
}

void tst_ZuClipSegmentCtrl::rowsTakeTheirWidgetsHeight()
{
    ZuClipSegmentCtrl list;
    list.resize(400, 150);
    // Added as the dialog adds them, without a size on the item.
    for (int i = 0; i < 2; ++i) {
        auto *listItem = new QListWidgetItem;
        list.insertItem(list.count(), listItem);
        SegmentInfo record;
        record.endTime = 5000;
        record.rangeEnd = 10000;
        record.noThumb = true;
        list.setItemWidget(listItem, new ZuClipSegmentWidget(record, &list));
    }
    addRow(list, 'C', 40); // an item with a size of its own keeps it
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.visualItemRect(list.item(0)).height(), row(list, 0)->sizeHint().height());
    QCOMPARE(row(list, 1)->height(), row(list, 1)->sizeHint().height());
    QCOMPARE(list.visualItemRect(list.item(2)).height(), 40);

    // A drop keeps the item, and the fresh widget gets the same height.
    list.setCurrentRow(0);
    // Row 0 goes onto row 1, so the widget checked below is the newly made one. The current row is
    // waited for, because it changes after the drop has returned.
    QVERIFY(dragAndDrop(list, list.dragMimeData(0), list.visualItemRect(list.item(1)).center()));
    QTRY_COMPARE(list.currentRow(), 1);
    QCOMPARE(row(list, 1)->height(), row(list, 1)->sizeHint().height());
}

void tst_ZuClipSegmentCtrl::dropMovesRow_data()
{
    QTest::addColumn<int>("dragged");
    QTest::addColumn<int>("target"); // -1: below the last row
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("destination");

    // The dragged row takes the number of the row it is dropped on. A on C: without A the list is
    // BCD, and A put at index 2 gives BCAD. D on B goes to index 1, ADBC. Below the last row it
    // goes to the end.
    QTest::newRow("A on C") << 0 << 2 << QByteArray("BCAD") << 2;
    QTest::newRow("D on B") << 3 << 1 << QByteArray("ADBC") << 1;
    QTest::newRow("B below the last row") << 1 << -1 << QByteArray("ACDB") << 3;
}

void tst_ZuClipSegmentCtrl::dropMovesRow()
{
    QFETCH(int, dragged);
    QFETCH(int, target);
    QFETCH(QByteArray, expected);
    QFETCH(int, destination);

    ZuClipSegmentCtrl list;
    fill(list, "ABCD");
    show(list);
    list.setCurrentRow(dragged);
    QPointer<ZuClipSegmentWidget> oldWidget = row(list, dragged);
    const int oldStart = oldWidget->info.startTime;
    const int oldInstance = oldWidget->info.instanceId;

    // The state is copied inside the signal handler: a receiver of segmentsChanged must already
    // find the new order and the new titles. Comparing with lists of one element also shows that
    // the signal came once.
    QList<QByteArray> ordersAtSignal;
    QList<QStringList> titlesAtSignal;
    connect(&list, &ZuClipSegmentCtrl::segmentsChanged, this, [&] {
        ordersAtSignal << order(list);
        titlesAtSignal << titles(list);
    });

    const QPoint pos = target >= 0 ? list.visualItemRect(list.item(target)).center()
                                   : QPoint(20, list.visualItemRect(list.item(3)).bottom() + 10);
    QVERIFY(pos.y() < list.viewport()->height() - 20); // no auto-scroll band involved
    bool dropAccepted = false;
    QVERIFY(dragAndDrop(list, list.dragMimeData(dragged), pos, &dropAccepted));
    QVERIFY(dropAccepted);
    // The moved row becomes current a moment later: not yet, before any event is handled.
    QVERIFY(list.currentRow() != destination);

    QCOMPARE(order(list), expected);
    QCOMPARE(ordersAtSignal, QList<QByteArray>{expected});
    const QStringList renumbered = {QStringLiteral("Segment 01"), QStringLiteral("Segment 02"),
                                    QStringLiteral("Segment 03"), QStringLiteral("Segment 04")};
    QCOMPARE(titlesAtSignal, QList<QStringList>{renumbered});

    // A fresh widget with the same record; the old one goes with the view.
    ZuClipSegmentWidget *moved = row(list, destination);
    QVERIFY(moved);
    QVERIFY(moved != oldWidget.data());
    QCOMPARE(moved->parentWidget(), list.viewport());
    // The widget is new but stands for the same segment, so even instanceId has to be the old one.
    QCOMPARE(moved->info.startTime, oldStart);
    QCOMPARE(moved->info.instanceId, oldInstance);
    // The title follows the new position while the record keeps its own number: A dropped at row 2
    // is shown as "Segment 03" and still has clipDataIndex 10.
    QCOMPARE(moved->info.clipDataIndex, 10 + expected.at(destination) - 'A');
    // The old widget is deleted through the event loop, so the guarded pointer turns null some
    // time after the drop.
    QTRY_VERIFY(oldWidget.isNull());

    // Then it becomes current, and it alone is enabled.
    QTRY_COMPARE(list.currentRow(), destination);
    for (int i = 0; i < list.count(); ++i)
        QCOMPARE(row(list, i)->isEnabled(), i == destination);
    QVERIFY(!autoMoveTimer(list));
}

void tst_ZuClipSegmentCtrl::dropCarriesAnEditSettledOnLeaving()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABCD");
    show(list);
    list.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    list.setCurrentRow(1);
    ZuClipSegmentWidget *before = row(list, 1); // B: 0:00:01 .. 0:00:06
    QSignalSpy startSpy(before, &ZuClipSegmentWidget::startTimeChanged);
    before->startTimeEdit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(before->startTimeEdit->hasFocus());
    // Typing 05 and then 500 asks for a start at 5500, which leaves 500 ms before the end at 6000,
    // below the minimum of 1000. Settling moves it to 6000 - 1000 = 5000.
    before->startTimeEdit->setSelectedSection(QDateTimeEdit::SecondSection);
    QTest::keyClicks(before->startTimeEdit, QStringLiteral("05"));
    before->startTimeEdit->setSelectedSection(QDateTimeEdit::MSecSection);
    QTest::keyClicks(before->startTimeEdit, QStringLiteral("500"));
    QTest::qWait(10);
    QCOMPARE(before->info.startTime, 1000); // refused, still in the editor

    // Dropped while the editor still has the focus: losing it settles the start at 0:00:05,
    // and the row's new widget carries that start, as the owner was told.
    const QPoint onD = list.visualItemRect(list.item(3)).center();
    QVERIFY(dragAndDrop(list, list.dragMimeData(1), onD));
    QCOMPARE(order(list), QByteArray("ACDB"));
    QCOMPARE(startSpy.count(), 1);
    QCOMPARE(startSpy.at(0).at(0).toInt(), 5000);
    QCOMPARE(row(list, 3)->info.startTime, 5000);
    QCOMPARE(row(list, 3)->startTimeEdit->time(), QTime(0, 0, 5));
}

void tst_ZuClipSegmentCtrl::movedRowRemovedBeforeItBecomesCurrent()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABCD");
    show(list);
    list.setCurrentRow(1);
    const QPoint below(20, list.visualItemRect(list.item(3)).bottom() + 10);
    QVERIFY(dragAndDrop(list, list.dragMimeData(1), below));
    QCOMPARE(order(list), QByteArray("ACDB"));
    // The owner deletes the moved row at once: the row that was to become current is gone, and
    // the list keeps a current row instead of losing it.
    delete list.takeItem(3);
    const int current = list.currentRow();
    QVERIFY(current >= 0);
    // Gives the postponed change time to run; it has to find its row gone and leave the current
    // one alone.
    QTest::qWait(40);
    QCOMPARE(list.currentRow(), current);
    QVERIFY(row(list, current)->isEnabled());
}

void tst_ZuClipSegmentCtrl::dropOnItselfChangesNothing()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABCD");
    show(list);
    list.setCurrentRow(1);
    ZuClipSegmentWidget *before = row(list, 1);
    QSignalSpy changedSpy(&list, &ZuClipSegmentCtrl::segmentsChanged);

    // The move over the row itself is refused (the pointer shows no drop there).
    const QPoint pos = list.visualItemRect(list.item(1)).center();
    QVERIFY(!dragAndDrop(list, list.dragMimeData(1), pos));
    QCOMPARE(order(list), QByteArray("ABCD"));
    // The same widget as before: a drop that moves nothing must not rebuild the row, or an edit in
    // progress would be lost.
    QCOMPARE(row(list, 1), before);
    QTest::qWait(30);
    QCOMPARE(changedSpy.count(), 0);
    QCOMPARE(list.currentRow(), 1);
}

void tst_ZuClipSegmentCtrl::foreignDragsAreRefused()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABC");
    ZuClipSegmentCtrl other;
    fill(other, "XY");
    show(list);
    QSignalSpy changedSpy(&list, &ZuClipSegmentCtrl::segmentsChanged);
    const QPoint pos = list.visualItemRect(list.item(2)).center();

    // Plain text that looks like a row number, and another list's own drag data.
    auto *text = new QMimeData;
    // The list's own drags also carry the row number as text, so the text cannot tell them apart.
    // The list has to recognize its own data by something else.
    text->setText(QStringLiteral("0"));
    bool dropAccepted = true;
    QVERIFY(!dragAndDrop(list, text, pos, &dropAccepted));
    QVERIFY(!dropAccepted);
    QVERIFY(!dragAndDrop(list, other.dragMimeData(0), pos, &dropAccepted));

    // Even a drop without the enter before it is not taken.
    QScopedPointer<QMimeData> foreign(other.dragMimeData(0));
    // The helper stops at a refused enter, so the drop handler is reached here by sending the
    // event alone.
    QDropEvent drop(pos, Qt::MoveAction, foreign.data(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(order(list), QByteArray("ABC"));
    QCOMPARE(order(other), QByteArray("XY"));
    QCOMPARE(changedSpy.count(), 0);
}

void tst_ZuClipSegmentCtrl::dropOfARowWithoutWidgetIsRefused()
{
    ZuClipSegmentCtrl list;
    fill(list, "AB");
    list.insertItem(1, new QListWidgetItem); // a row whose widget is missing
    show(list);
    QSignalSpy changedSpy(&list, &ZuClipSegmentCtrl::segmentsChanged);

    bool dropAccepted = true;
    // The move's answer is ignored here; what counts is that the drop is refused, changes nothing
    // and leaves one trace point.
    dragAndDrop(list, list.dragMimeData(1), list.visualItemRect(list.item(2)).center(),
                &dropAccepted);
    QVERIFY(!dropAccepted);
    QCOMPARE(list.count(), 3);
    QVERIFY(row(list, 0) && !row(list, 1) && row(list, 2));
    QCOMPARE(changedSpy.count(), 0);
    QCOMPARE(traceHeaders(QStringLiteral("dropEvent")), 1);

    // A row removed while the drag was on: the dragged number names no row any more.
    QMimeData *stale = list.dragMimeData(2);
    delete list.takeItem(2);
    dragAndDrop(list, stale, list.visualItemRect(list.item(0)).center(), &dropAccepted);
    QVERIFY(!dropAccepted);
    QCOMPARE(list.count(), 2);
    QVERIFY(row(list, 0) && !row(list, 1));
    QCOMPARE(changedSpy.count(), 0);
}

void tst_ZuClipSegmentCtrl::dragStartsFromTheCurrentRow()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABC");
    show(list);
    DragRecorder recorder(&list);
    QWindow *window = list.windowHandle();
    // Item rectangles are in viewport coordinates, the events sent to the window in those of the
    // list, hence the mapping. The point lies just inside the row's corner.
    const QPoint pressAt = list.viewport()->mapTo(&list, list.visualItemRect(list.item(1)).topLeft())
            + QPoint(3, 3);

    // The press selects row 1; a wobble smaller than the drag distance starts nothing.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, pressAt);
    QCOMPARE(list.currentRow(), 1);
    QTest::mouseMove(window, pressAt + QPoint(1, 0));
    QTest::qWait(20);
    QVERIFY(recorder.texts.isEmpty());

    // One pixel past the platform's drag distance, measured from the press. The recorder reports
    // the drag when it is deleted, so the result is waited for.
    QTest::mouseMove(window, pressAt + QPoint(QApplication::startDragDistance() + 1, 0));
    QTRY_COMPARE(recorder.texts, QStringList{QStringLiteral("1")});
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, pressAt);
}

void tst_ZuClipSegmentCtrl::noDragWithOneRow()
{
    ZuClipSegmentCtrl list;
    fill(list, "A");
    show(list);
    DragRecorder recorder(&list);
    QWindow *window = list.windowHandle();
    const QPoint pressAt = list.viewport()->mapTo(&list, QPoint(5, 5));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, pressAt);
    // The moves are 50 and 92 pixels away from the press, counted as x plus y, so it is the single
    // row and not too short a distance that keeps the drag from starting.
    QTest::mouseMove(window, pressAt + QPoint(40, 10));
    QTest::mouseMove(window, pressAt + QPoint(80, 12));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, pressAt + QPoint(80, 12));
    QTest::qWait(20);
    QVERIFY(recorder.texts.isEmpty());
    QCOMPARE(list.currentRow(), 0);
}

void tst_ZuClipSegmentCtrl::autoScrollReachesFirstRowAndStops()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABCDEF", 60);
    show(list);
    list.scrollToBottom();
    QVERIFY(list.visualItemRect(list.item(0)).bottom() < 0);
    const QPoint nearTop(30, 10);
    // The real pointer is put where the events claim it is, so a timer tick that asks for the
    // cursor position finds the same row as the drag events did.
    QCursor::setPos(list.viewport()->mapToGlobal(nearTop));

    QScopedPointer<QMimeData> data(list.dragMimeData(5));
    QDragEnterEvent enter(nearTop, Qt::MoveAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    QDragMoveEvent move(nearTop, Qt::MoveAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    QTimer *timer = autoMoveTimer(list);
    QVERIFY(timer);

    // One row per tick: the row above the pointed one comes into view each time.
    const int firstTop = list.indexAt(nearTop).row();
    // At least two rows have to lie above the pointed one, so that one tick can be observed before
    // the first row is reached. Six rows of 60 pixels make 360, far more than the list shows.
    QVERIFY(firstTop >= 2);
    QTRY_COMPARE_WITH_TIMEOUT(list.indexAt(nearTop).row(), firstTop - 1, 2000);
    // With a tick every 800 ms and a few rows to go, ten seconds leave ample room. The timer is
    // still allowed to run here; it stops one tick later.
    QTRY_VERIFY_WITH_TIMEOUT(list.visualItemRect(list.item(0)).top() >= 0, 10000);
    // The next tick finds no row above the first and ends the timer.
    QTRY_VERIFY_WITH_TIMEOUT(!autoMoveTimer(list), 2000);
    QCOMPARE(list.indexAt(nearTop).row(), 0);

    QDropEvent drop(nearTop, Qt::MoveAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    // The drop lands on the first row after the scrolling: F takes index 0 and the rest moves
    // down. A target worked out from the positions before scrolling would give another order.
    QCOMPARE(order(list), QByteArray("FABCDE"));
}

void tst_ZuClipSegmentCtrl::autoScrollStopsOutsideTheBands()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABCDEF", 60);
    show(list);
    QScopedPointer<QMimeData> data(list.dragMimeData(0));
    const int height = list.viewport()->height();
    auto moveTo = [&](const QPoint &pos) {
        QDragMoveEvent move(pos, Qt::MoveAction, data.data(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
    };
    // The drag enters in the middle of the list, away from both edges, so the timer found below
    // was started by the move into the bottom band.
    QDragEnterEvent enter(QPoint(30, 70), Qt::MoveAction, data.data(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);

    moveTo(QPoint(30, height - 10));
    QTimer *timer = autoMoveTimer(list);
    QVERIFY(timer);
    moveTo(QPoint(30, height - 5));
    QCOMPARE(autoMoveTimer(list), timer); // resting in the band keeps the interval running
    moveTo(QPoint(30, height / 2));
    QVERIFY(!autoMoveTimer(list));
    moveTo(QPoint(30, 5));
    QVERIFY(autoMoveTimer(list));
    list.stopAutoMove();
    QVERIFY(!autoMoveTimer(list));
    // A further call with no scrolling under way has to be harmless too.
    list.stopAutoMove();

    // However a drag of the list's own ends, no scrolling outlives it.
    moveTo(QPoint(30, 5));
    QVERIFY(autoMoveTimer(list));
    QWindow *window = list.windowHandle();
    const QPoint pressAt = list.viewport()->mapTo(&list, QPoint(5, 70));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, pressAt);
    QTest::mouseMove(window, pressAt + QPoint(40, 0));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, pressAt + QPoint(40, 0));
    QVERIFY(!autoMoveTimer(list));
}

void tst_ZuClipSegmentCtrl::segmentInfoOutOfRange_data()
{
    // The number of rows is not known while the table is built, so the upper case is stored as a
    // distance from count(). With two rows the cases become -1 and 2, the nearest invalid number
    // on either side.
    QTest::addColumn<int>("offset"); // row = offset, or count() + offset when offset >= 0
    QTest::addColumn<bool>("fromEnd");
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("count()") << 0 << true;
}

void tst_ZuClipSegmentCtrl::segmentInfoOutOfRange()
{
    QFETCH(int, offset);
    QFETCH(bool, fromEnd);
    ZuClipSegmentCtrl list;
    fill(list, "AB");
    // The address is compared, not the contents: the list hands out the widget's own record, so
    // the pointer is good as long as that row's widget is.
    QCOMPARE(list.segmentInfo(1), &row(list, 1)->info);
    QCOMPARE(list.segmentInfo(1)->clipId, int('B'));
    QCOMPARE(traceHeaders(QStringLiteral("segmentInfo")), 0);

    const int r = fromEnd ? list.count() + offset : offset;
    QVERIFY(!list.segmentInfo(r));
    QCOMPARE(traceHeaders(QStringLiteral("segmentInfo")), 1);
    QFile log(traceLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // header, empty line, and the tail after the last line feed
    QVERIFY(lines.at(0).startsWith("zuclipsegmentctrl.cpp("));
    QVERIFY(lines.at(0).endsWith(" 00000000"));
    QVERIFY(lines.at(1).isEmpty());
}

void tst_ZuClipSegmentCtrl::refreshNumbersByPosition()
{
    ZuClipSegmentCtrl list;
    fill(list, "CAB");
    // The rows are now C, an empty one, A and B. The empty row still uses up a number, which is
    // why A becomes "Segment 03" and not 02, and it leaves one trace point per pass.
    list.insertItem(1, new QListWidgetItem); // no widget
    list.refresh();
    QCOMPARE(titles(list),
             (QStringList{QStringLiteral("Segment 01"), QString(), QStringLiteral("Segment 03"),
                          QStringLiteral("Segment 04")}));
    QCOMPARE(row(list, 0)->info.clipDataIndex, 12); // records keep their own numbers
    QCOMPARE(traceHeaders(QStringLiteral("refresh")), 1);
    QVERIFY(!list.segmentInfo(1));

    list.retranslate();
    // Unlike refresh(), retranslate() builds the title from the record's number: C has 10 + 2 =
    // 12, although it is in the first row. After a move the two therefore give different titles.
    QCOMPARE(row(list, 0)->segNameLabel->text(), QStringLiteral("Segment 12"));
    QCOMPARE(traceHeaders(QStringLiteral("retranslate")), 1);

    // Making the row without a widget current leaves the rows as they were.
    list.setCurrentRow(0);
    QVERIFY(row(list, 0)->isEnabled());
    list.setCurrentRow(1);
    QCOMPARE(traceHeaders(QStringLiteral("slotCurrentItemChanged")), 1);
    QVERIFY(row(list, 0)->isEnabled());
}

void tst_ZuClipSegmentCtrl::exactlyTheCurrentRowIsEnabled()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABC");
    show(list);
    // The order steps down over a row and then back up, so the row to be disabled lies once above
    // and once below the new one.
    for (int current : {0, 2, 1}) {
        list.setCurrentRow(current);
        for (int i = 0; i < list.count(); ++i) {
            ZuClipSegmentWidget *w = row(list, i);
            QCOMPARE(w->isEnabled(), i == current);
            QCOMPARE(w->segmentSlider->isClipSelected(), i == current);
            QCOMPARE(w->startTimeEdit->isEnabled(), i == current);
        }
    }
}

void tst_ZuClipSegmentCtrl::notClickable()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABC");
    show(list);
    list.setCurrentRow(0);
    list.setMouseClickable(false);
    QWindow *window = list.windowHandle();
    const QPoint onRow2 = list.viewport()->mapTo(&list,
                                                 list.visualItemRect(list.item(2)).topLeft()
                                                         + QPoint(3, 3));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onRow2);
    QCOMPARE(list.currentRow(), 0);
    // Nor does a press that wobbles over the rows before it is released.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onRow2);
    QTest::mouseMove(window, onRow2 + QPoint(2, 1));
    QTest::mouseMove(window, onRow2 + QPoint(3, -4));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onRow2 + QPoint(3, -4));
    QCOMPARE(list.currentRow(), 0);
    // A press on a row's editor is handed to the list too, and selects nothing either.
    ZuClipSegmentWidget *second = row(list, 1);
    const QPoint onEditor = second->startTimeEdit->mapTo(&list,
                                                         second->startTimeEdit->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onEditor);
    QCOMPARE(list.currentRow(), 0);

    // Rows made current from code come up locked while the list is not clickable.
    list.setCurrentRow(2);
    QVERIFY(row(list, 2)->isEnabled());
    QVERIFY(!row(list, 2)->startTimeEdit->isEnabled());
    QVERIFY(!row(list, 2)->endTimeEdit->isEnabled());

    // The same click on the same editor now selects the row and unlocks its editors, which shows
    // that the point was well chosen and the refusal above came from the switch.
    list.setMouseClickable(true);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onEditor);
    QCOMPARE(list.currentRow(), 1);
    QVERIFY(row(list, 1)->startTimeEdit->isEnabled());
}

void tst_ZuClipSegmentCtrl::editStateOff()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABC");
    list.setCurrentRow(0);
    QVERIFY(row(list, 0)->startTimeEdit->isEnabled());
    list.setEditState(false);
    // Takes effect at the next change of the current row.
    QVERIFY(row(list, 0)->startTimeEdit->isEnabled());
    // The row as a whole is enabled and looks current, but both editors are off: the edit state
    // works on the editors, not on the row widget.
    list.setCurrentRow(1);
    QVERIFY(row(list, 1)->isEnabled());
    QVERIFY(!row(list, 1)->startTimeEdit->isEnabled());
    QVERIFY(!row(list, 1)->endTimeEdit->isEnabled());
    list.setEditState(true);
    list.setCurrentRow(2);
    QVERIFY(row(list, 2)->startTimeEdit->isEnabled());
    QVERIFY(row(list, 2)->endTimeEdit->isEnabled());
}

void tst_ZuClipSegmentCtrl::setRowEnabledLocksAndUnlocks()
{
    ZuClipSegmentCtrl list;
    fill(list, "ABC");
    list.setCurrentRow(0);
    // Passing true makes row 2 current and enabled but locks its editors; passing false gives the
    // editors back and keeps the row current. The flag thus does not switch the row's own enabled
    // state, and row 0 is disabled because it is no longer current.
    list.setRowEnabled(2, true);
    QCOMPARE(list.currentRow(), 2);
    QVERIFY(row(list, 2)->isEnabled());
    QVERIFY(!row(list, 2)->startTimeEdit->isEnabled());
    QVERIFY(!row(list, 2)->endTimeEdit->isEnabled());
    QVERIFY(!row(list, 0)->isEnabled());

    list.setRowEnabled(2, false);
    QCOMPARE(list.currentRow(), 2);
    QVERIFY(row(list, 2)->startTimeEdit->isEnabled());
    QVERIFY(row(list, 2)->endTimeEdit->isEnabled());
}

QTEST_MAIN(tst_ZuClipSegmentCtrl)
#include "tst_zuclipsegmentctrl.moc"
