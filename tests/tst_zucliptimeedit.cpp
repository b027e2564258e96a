/*
 * Drives the time editor ZuClipTimeEdit from outside and checks two results: the time it ends on
 * and the signals it sends. The correction of a stepped time is first tested as a plain function
 * over a table of values, then through real arrow clicks and wheel events, which share one table
 * and one input helper. The remaining tests watch signalTimeChanged, which arrives through the
 * event loop. A test must therefore let the loop run before it counts signals, both when it
 * expects one and when it expects none.
 */
#include <zucliptimeedit.h>

#include <QtTest>

#include <QStyleOptionSpinBox>

// The data tables keep their cells in a QVariant, so the section type has to be a metatype before
// a column can hold it and QFETCH can read it back.
Q_DECLARE_METATYPE(QDateTimeEdit::Section)

class tst_ZuClipTimeEdit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void adjustTime_data();
    void adjustTime();
    void arrowSteps_data();
    void arrowSteps();
    void wheelSteps_data();
    void wheelSteps();
    void oneSignalPerDistinctValue();
    void setTimeExIsSilent();
    void clickInTextSendsNothing();

private:
    // WheelThreeDown is one event worth three steps, not three events of one step each;
    // wheelSteps() depends on that difference.
    enum Input { ArrowUp, ArrowDown, WheelUp, WheelDown, WheelThreeDown };
    static void addStepRows();
    static void step(ZuClipTimeEdit &edit, Input input);
    static QPoint arrowCenter(ZuClipTimeEdit &edit, QStyle::SubControl control);
};

// Each row gives the time before a step, the time a plain change of one section makes of it, and
// the time that should result. The order of the values after newRow() must follow the order of the
// columns.
void tst_ZuClipTimeEdit::adjustTime_data()
{
    QTest::addColumn<QTime>("maximum");
    QTest::addColumn<QDateTimeEdit::Section>("section");
    QTest::addColumn<QTime>("before");
    QTest::addColumn<QTime>("after");
    QTest::addColumn<QTime>("expected");

    const auto sec = QDateTimeEdit::SecondSection;
    const auto min = QDateTimeEdit::MinuteSection;
    const auto ms = QDateTimeEdit::MSecSection;
    // The seconds wrapped from 0 to 59 while the minute stayed, giving 0:01:59. One second less
    // than 0:01:00 is 0:00:59, so the minute has to give way.
    QTest::newRow("second carries down")
            << QTime(0, 5) << sec << QTime(0, 1, 0) << QTime(0, 1, 59) << QTime(0, 0, 59);
    // The same wrap as above, but there is no minute to borrow from, so the time stays where it
    // was.
    QTest::newRow("second stays at midnight")
            << QTime(0, 5) << sec << QTime(0, 0, 0) << QTime(0, 0, 59) << QTime(0, 0, 0);
    QTest::newRow("second carries up")
            << QTime(0, 5) << sec << QTime(0, 0, 59) << QTime(0, 0, 0) << QTime(0, 1, 0);
    // Under a maximum of 0:00:40 the seconds wrap from 40 to 0 instead of from 59. Carrying would
    // pass the maximum, so the starting time is kept.
    QTest::newRow("second top below 59")
            << QTime(0, 0, 40) << sec << QTime(0, 0, 40) << QTime(0, 0, 0) << QTime(0, 0, 40);
    // Going from 10 to 13 is neither a single step nor a wrap, so the starting time comes back.
    QTest::newRow("second jump undone")
            << QTime(0, 5) << sec << QTime(0, 0, 10) << QTime(0, 0, 13) << QTime(0, 0, 10);
    QTest::newRow("minute carries up")
            << QTime(2, 0) << min << QTime(0, 59, 10) << QTime(0, 0, 10) << QTime(1, 0, 10);
    QTest::newRow("minute carries down")
            << QTime(2, 0) << min << QTime(1, 0, 10) << QTime(1, 59, 10) << QTime(0, 59, 10);
    // With a maximum of 0:45 the minutes wrap from 0 to 45 rather than to 59. That must still be
    // taken for a step down at midnight, not for a jump to 0:45.
    QTest::newRow("minute top below 59")
            << QTime(0, 45) << min << QTime(0, 0, 0) << QTime(0, 45, 0) << QTime(0, 0, 0);
    QTest::newRow("minute single step")
            << QTime(2, 0) << min << QTime(0, 10) << QTime(0, 11) << QTime(0, 11);
    QTest::newRow("ms carries down")
            << QTime(0, 5) << ms << QTime(0, 0, 5, 0) << QTime(0, 0, 5, 999) << QTime(0, 0, 4, 999);
    QTest::newRow("ms carries up")
            << QTime(0, 5) << ms << QTime(0, 0, 4, 999) << QTime(0, 0, 4, 0) << QTime(0, 0, 5, 0);
    QTest::newRow("ms stays at midnight")
            << QTime(0, 5) << ms << QTime(0, 0, 0, 0) << QTime(0, 0, 0, 999) << QTime(0, 0, 0, 0);
    // The milliseconds fall from 500 to 0 under a maximum that itself ends in 500 ms. The expected
    // time is the starting one, neither 5.000 s nor a carry to 6.000 s.
    QTest::newRow("ms at the maximum's ms") << QTime(0, 0, 9, 500) << ms << QTime(0, 0, 5, 500)
                                            << QTime(0, 0, 5, 0) << QTime(0, 0, 5, 500);
    QTest::newRow("hours pass through") << QTime(5, 0) << QDateTimeEdit::HourSection << QTime(1, 0)
                                        << QTime(2, 0) << QTime(2, 0);
}

// Calls the correction directly: no window, no event and no current section are involved, and of
// the range only the maximum is set.
void tst_ZuClipTimeEdit::adjustTime()
{
    QFETCH(QTime, maximum);
    QFETCH(QDateTimeEdit::Section, section);
    QFETCH(QTime, before);
    QFETCH(QTime, after);
    QFETCH(QTime, expected);

    ZuClipTimeEdit edit;
    edit.setMaximumTime(maximum);
    QCOMPARE(edit.adjustTime(before, after, section), expected);
}

// Finds where the style draws an arrow, in the widget's own coordinates, so that a click lands on
// it under whatever style the test runs. The option is filled by hand because the widget's own
// function for this is protected. Button symbols and frame are copied from the edit since they can
// move the arrows.
QPoint tst_ZuClipTimeEdit::arrowCenter(ZuClipTimeEdit &edit, QStyle::SubControl control)
{
    QStyleOptionSpinBox option;
    option.initFrom(&edit);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame
            | QStyle::SC_SpinBoxEditField;
    option.buttonSymbols = edit.buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = edit.hasFrame();
    return edit.style()->subControlRect(QStyle::CC_SpinBox, &option, control, &edit).center();
}

// Gives the edit one input as a user would. The event is delivered before this returns, so the
// caller can read the new time at once, whereas signalTimeChanged still waits for the event loop.
void tst_ZuClipTimeEdit::step(ZuClipTimeEdit &edit, Input input)
{
    switch (input) {
    case ArrowUp:
        QTest::mouseClick(&edit, Qt::LeftButton, {}, arrowCenter(edit, QStyle::SC_SpinBoxUp));
        break;
    case ArrowDown:
        QTest::mouseClick(&edit, Qt::LeftButton, {}, arrowCenter(edit, QStyle::SC_SpinBoxDown));
        break;
    case WheelUp:
    case WheelDown:
    case WheelThreeDown: {
        // Qt counts 120 units for one notch of a common wheel, so -360 is three notches down in a
        // single event.
        const int delta = input == WheelUp ? 120 : input == WheelDown ? -120 : -360;
        const QPoint pos = edit.rect().center();
        QWheelEvent wheel(pos, edit.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&edit, &wheel);
        break;
    }
    }
}

// Rows shared by the arrow and the wheel test, so both inputs are held to the same results. A row
// whose expected time equals its start also tells arrowSteps() that no signal may come.
void tst_ZuClipTimeEdit::addStepRows()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QTime>("maximum");
    QTest::addColumn<QDateTimeEdit::Section>("section");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QTime>("expected");

    // A section can be made current only if the display format shows it, so the millisecond rows
    // need this longer format.
    const QString withMs = QStringLiteral("h:mm:ss.zzz");
    const QString plain = QStringLiteral("h:mm:ss");
    const auto sec = QDateTimeEdit::SecondSection;
    const auto min = QDateTimeEdit::MinuteSection;
    const auto ms = QDateTimeEdit::MSecSection;
    QTest::newRow("second down carries into the minute")
            << plain << QTime(0, 5) << sec << QTime(0, 1, 0) << false << QTime(0, 0, 59);
    QTest::newRow("second down at midnight stays")
            << plain << QTime(0, 5) << sec << QTime(0, 0, 0) << false << QTime(0, 0, 0);
    QTest::newRow("second up at a maximum below a minute stays")
            << plain << QTime(0, 0, 40) << sec << QTime(0, 0, 40) << true << QTime(0, 0, 40);
    QTest::newRow("minute up carries into the hour")
            << plain << QTime(2, 0) << min << QTime(0, 59, 10) << true << QTime(1, 0, 10);
    QTest::newRow("minute down at midnight under 0:45 stays")
            << plain << QTime(0, 45) << min << QTime(0, 0, 0) << false << QTime(0, 0, 0);
    // One minute more than 0:59:10 is 1:00:10, which lies above the maximum of 0:59:30, so the
    // step has no effect.
    QTest::newRow("carry above the maximum is undone")
            << plain << QTime(0, 59, 30) << min << QTime(0, 59, 10) << true << QTime(0, 59, 10);
    QTest::newRow("ms down borrows a second")
            << withMs << QTime(0, 5) << ms << QTime(0, 0, 5, 0) << false << QTime(0, 0, 4, 999);
    QTest::newRow("ms up carries a second")
            << withMs << QTime(0, 5) << ms << QTime(0, 0, 4, 999) << true << QTime(0, 0, 5, 0);
    QTest::newRow("ms down at midnight stays")
            << withMs << QTime(0, 5) << ms << QTime(0, 0, 0, 0) << false << QTime(0, 0, 0, 0);
}

void tst_ZuClipTimeEdit::arrowSteps_data()
{
    addStepRows();
}

// Sets format, range and start time before the spy exists, so that only signals caused by the
// click are counted.
void tst_ZuClipTimeEdit::arrowSteps()
{
    QFETCH(QString, format);
    QFETCH(QTime, maximum);
    QFETCH(QDateTimeEdit::Section, section);
    QFETCH(QTime, start);
    QFETCH(bool, up);
    QFETCH(QTime, expected);

    ZuClipTimeEdit edit;
    edit.setDisplayFormat(format);
    edit.setTimeRange(QTime(0, 0), maximum);
    edit.setTimeEx(start);
    edit.resize(160, 28);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setCurrentSection(section);
    QSignalSpy spy(&edit, &ZuClipTimeEdit::signalTimeChanged);

    step(edit, up ? ArrowUp : ArrowDown);
    QCOMPARE(edit.time(), expected);
    if (expected != start) {
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toTime(), expected);
    } else {
        // The signal is deferred, so a count taken right after the click would be zero in any
        // case. The wait gives a wrong signal time to arrive.
        QTest::qWait(20);
        QCOMPARE(spy.count(), 0);
    }
}

void tst_ZuClipTimeEdit::wheelSteps_data()
{
    addStepRows();
}

// Unlike the arrow test this needs no visible window, as the wheel event is sent straight to the
// widget and only the time is checked.
void tst_ZuClipTimeEdit::wheelSteps()
{
    QFETCH(QString, format);
    QFETCH(QTime, maximum);
    QFETCH(QDateTimeEdit::Section, section);
    QFETCH(QTime, start);
    QFETCH(bool, up);
    QFETCH(QTime, expected);

    ZuClipTimeEdit edit;
    edit.setDisplayFormat(format);
    edit.setTimeRange(QTime(0, 0), maximum);
    edit.setTimeEx(start);
    edit.setCurrentSection(section);
    step(edit, up ? WheelUp : WheelDown);
    QCOMPARE(edit.time(), expected);

    // A turn worth several steps jumps more than one unit and is undone.
    if (section != QDateTimeEdit::MSecSection) {
        // Half a minute fits under the maximum of each row, the smallest being 0:00:40. In a
        // seconds row three steps would lead to 0:00:27; the time must stay at 0:00:30.
        edit.setTimeEx(QTime(0, 0, 30));
        step(edit, WheelThreeDown);
        QCOMPARE(edit.time(), QTime(0, 0, 30));
    }
}

// Follows one edit through setTime(), an arrow key and typing. The signal counts build on each
// other, so the order of the blocks matters.
void tst_ZuClipTimeEdit::oneSignalPerDistinctValue()
{
    ZuClipTimeEdit edit;
    edit.setDisplayFormat(QStringLiteral("h:mm:ss.zzz"));
    edit.setTimeRange(QTime(0, 0), QTime(1, 0));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy spy(&edit, &ZuClipTimeEdit::signalTimeChanged);

    // Several changes within one turn of the event loop that end on one value: one signal.
    edit.setTime(QTime(0, 0, 7));
    edit.setTime(QTime(0, 0, 8));
    edit.setTime(QTime(0, 0, 7));
    QCOMPARE(spy.count(), 0); // deferred to the event loop
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toTime(), QTime(0, 0, 7));

    // Keyboard stepping and typing report each new value once.
    edit.setCurrentSection(QDateTimeEdit::SecondSection);
    QTest::keyClick(&edit, Qt::Key_Up);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toTime(), QTime(0, 0, 8));

    edit.setSelectedSection(QDateTimeEdit::MinuteSection);
    // The first digit may already make a time of its own, so the test looks at the last signal and
    // takes the count only after typing has settled.
    QTest::keyClicks(&edit, QStringLiteral("12"));
    QTRY_COMPARE(edit.time(), QTime(0, 12, 8));
    QTRY_COMPARE(spy.last().at(0).toTime(), QTime(0, 12, 8));
    const int afterTyping = spy.count();

    // The same value again is not news.
    edit.setTime(QTime(0, 12, 8));
    QTest::qWait(20);
    QCOMPARE(spy.count(), afterTyping);
}

// Watches two signals: Qt's own timeChanged and the widget's signalTimeChanged. setTimeEx() must
// change the time without raising either.
void tst_ZuClipTimeEdit::setTimeExIsSilent()
{
    ZuClipTimeEdit edit;
    edit.setDisplayFormat(QStringLiteral("h:mm:ss.zzz"));
    QSignalSpy changed(&edit, &QDateTimeEdit::timeChanged);
    QSignalSpy spy(&edit, &ZuClipTimeEdit::signalTimeChanged);

    edit.setTime(QTime(0, 0, 3));
    QTRY_COMPARE(spy.count(), 1);
    // Drops what setTime() caused, so that the zero expected below speaks of setTimeEx() alone.
    changed.clear();

    edit.setTimeEx(QTime(0, 0, 9, 250));
    QCOMPARE(edit.currentTime(), QTime(0, 0, 9, 250));
    QTest::qWait(20);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(spy.count(), 1);

    // Back to the last value sent: that value was already reported, so nothing is sent.
    edit.setTime(QTime(0, 0, 3));
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);

    // Signals blocked by the caller stay blocked.
    edit.blockSignals(true);
    edit.setTimeEx(QTime(0, 0, 1));
    QVERIFY(edit.signalsBlocked());
    edit.blockSignals(false);
}

// A click into the text, 8 pixels from the left edge at half height, may move the cursor but must
// neither step the time nor send a signal.
void tst_ZuClipTimeEdit::clickInTextSendsNothing()
{
    ZuClipTimeEdit edit;
    edit.setDisplayFormat(QStringLiteral("h:mm:ss"));
    edit.setTimeEx(QTime(0, 1, 2));
    edit.resize(160, 28);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy spy(&edit, &ZuClipTimeEdit::signalTimeChanged);
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(8, edit.height() / 2));
    QTest::qWait(20);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(edit.time(), QTime(0, 1, 2));
}

QTEST_MAIN(tst_ZuClipTimeEdit)
#include "tst_zucliptimeedit.moc"
