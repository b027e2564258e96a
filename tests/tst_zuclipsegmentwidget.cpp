/*
 * Exercises a clip segment row, its start and end editors, slider, labels and thumbnail, and a
 * list that holds such rows. Most tests build a SegmentInfo with makeRecord, hand it to a row, act
 * on the row through keys, focus, slots or a mouse press, then compare the record, the child
 * widgets and the spied signals. Typed times reach the row through the editor's own signal, so
 * tests wait for that signal before they judge whether the row took or refused a value. The
 * minimum clip duration is a static setting shared by all rows, so init() puts it back before each
 * test, and cleanup() checks that no window is left.
 */
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zucliptimeedit.h>
#include <zusliderbar.h>

#include <QtTest>
#include <QtWidgets>

namespace {

// The four times are in milliseconds when msMode is true and in whole seconds otherwise, so
// callers must scale them to match. By default the row gets no thumbnail label.
SegmentInfo makeRecord(int start, int end, int rangeStart, int rangeEnd, bool msMode,
                       bool noThumb = true)
{
    SegmentInfo record;
    record.startTime = start;
    record.endTime = end;
    record.rangeStart = rangeStart;
    record.rangeEnd = rangeEnd;
    record.msMode = msMode;
    record.noThumb = noThumb;
    // Fixed for all records: this index is why freshly built rows read "Segment 07" in the tests
    // below.
    record.clipDataIndex = 7;
    return record;
}

// Types into one section of a time editor, as a user who clicked into it would.
void typeSection(ZuClipTimeEdit *edit, QDateTimeEdit::Section section, const QString &digits)
{
    // With the section selected, the digits replace its content. Callers pass as many digits as
    // the section is wide, two for seconds and three for milliseconds, so that the section is
    // complete after the last key.
    edit->setSelectedSection(section);
    QTest::keyClicks(edit, digits);
}

// Stands in for a loaded .qm file: answers for the row's own translation context only.
class FakeTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char * = nullptr,
                      int = -1) const override
    {
        // A null string means "no translation here", so Qt falls back to the source text for other
        // contexts.
        if (qstrcmp(context, "ZuClipSegmentWidget") != 0)
            return QString();
        static const QHash<QString, QString> words = {
                {QStringLiteral("Segment"), QStringLiteral("Abschnitt")},
                {QStringLiteral("Start:"), QStringLiteral("Anfang:")},
                {QStringLiteral("End:"), QStringLiteral("Ende:")},
                {QStringLiteral("Duration"), QStringLiteral("Dauer")},
        };
        // An unknown source text also yields a null string, and so stays untranslated.
        return words.value(QString::fromLatin1(sourceText));
    }
    // The base class reports empty while no translation data is loaded, and installTranslator()
    // returns false for an empty translator, which would fail the QVERIFY in
    // renameAndRetranslate().
    bool isEmpty() const override { return false; }
};

} // namespace

// QtTest runs the private slots in declaration order. A slot ending in _data fills the table for
// the test of the same name, which then runs once per row, with init() and cleanup() around each
// run.
class tst_ZuClipSegmentWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void objectNamesOfBothConstructors();
    void formatTime_data();
    void formatTime();
    void editorLimits_data();
    void editorLimits();
    void recordOutsideTheLimitsIsKept_data();
    void recordOutsideTheLimitsIsKept();
    void refusedStartCorrectedOnReturn_data();
    void refusedStartCorrectedOnReturn();
    void endEditedAndCorrected_data();
    void endEditedAndCorrected();
    void endNeverPassesRangeEnd();
    void refusedCorrectionShowsTheRecord();
    void focusSelectsAndLeavingValidates();
    void valuesFromOutsideSendNothing();
    void thumbnail();
    void thumbnailLoadedAfterConstruction();
    void renameAndRetranslate();
    void pressReachesList_data();
    void pressReachesList();
};

void tst_ZuClipSegmentWidget::init()
{
    // One second in ms mode. A test with seconds-mode records has to set its own value before it
    // builds the row, since 1000 would then mean 1000 seconds.
    ZuClipSegmentWidget::setClipMinDuration(1000);
}

void tst_ZuClipSegmentWidget::cleanup()
{
    // The widgets a test kept on its stack are already gone here. The check retries for a while,
    // which leaves time for deferred deletions, and fails the test that leaves a top-level widget
    // behind.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ZuClipSegmentWidget::objectNamesOfBothConstructors()
{
    // Declared before the rows so that it is destroyed after them. In the other order the parent
    // would delete children that live on the stack.
    QWidget parent;
    ZuClipSegmentWidget fromRecord(makeRecord(0, 5000, 0, 10000, true, false), &parent);
    QCOMPARE(fromRecord.objectName(), QStringLiteral("clip_segmentwidget_frame"));
    QCOMPARE(fromRecord.parentWidget(), &parent);
    QCOMPARE(fromRecord.segNameLabel->objectName(), QStringLiteral("clip_seg_name"));
    QCOMPARE(fromRecord.startLabel->objectName(), QStringLiteral("clip_lb_start"));
    QCOMPARE(fromRecord.endLabel->objectName(), QStringLiteral("clip_lb_end"));
    QCOMPARE(fromRecord.segDurationLabel->objectName(), QStringLiteral("clip_lb_duration"));
    QCOMPARE(fromRecord.startTimeEdit->objectName(), QStringLiteral("clip_start_time"));
    QCOMPARE(fromRecord.endTimeEdit->objectName(), QStringLiteral("clip_end_time"));
    QCOMPARE(fromRecord.segmentSlider->objectName(), QStringLiteral("clip_segment_slider"));
    // The label exists because the record was made with noThumb false; the seconds-mode row below
    // has none.
    QVERIFY(fromRecord.thumbLabel);
    QCOMPARE(fromRecord.thumbLabel->objectName(), QStringLiteral("clip_segment_thumb"));
    // Every child is the row's, so a style sheet rule under the row reaches it.
    for (QWidget *child : {static_cast<QWidget *>(fromRecord.segNameLabel),
                           static_cast<QWidget *>(fromRecord.thumbLabel),
                           static_cast<QWidget *>(fromRecord.startTimeEdit),
                           static_cast<QWidget *>(fromRecord.segmentSlider)})
        QCOMPARE(child->parentWidget(), &fromRecord);
    QCOMPARE(fromRecord.startLabel->buddy(), fromRecord.startTimeEdit);
    QCOMPARE(fromRecord.endLabel->buddy(), fromRecord.endTimeEdit);
    QCOMPARE(fromRecord.sldDuration(), fromRecord.segmentSlider);
    QCOMPARE(fromRecord.segmentSlider->type(), int(ZuSliderBar::ShowClipSpan));
    QCOMPARE(fromRecord.segmentSlider->minClip(), 0);
    QCOMPARE(fromRecord.segmentSlider->maxClip(), 5000);
    // The slider gets its least clip length from the static minimum that init() set.
    QCOMPARE(fromRecord.segmentSlider->leastClipTime(), 1000);
    QCOMPARE(fromRecord.startTimeEdit->displayFormat(), QStringLiteral("h:mm:ss.zzz"));
    QCOMPARE(fromRecord.segNameLabel->text(), QStringLiteral("Segment 07"));
    QCOMPARE(fromRecord.segDurationLabel->text(), QStringLiteral("Duration: 00:00:05.000"));
    // pressReachesList() passes this hint to its list items, so it also decides how tall the rows
    // are there.
    QCOMPARE(fromRecord.sizeHint(), QSize(100, 60));

    // Without a record the row falls back to ms mode with a thumbnail, and it goes by a different
    // object name.
    ZuClipSegmentWidget plain(&parent);
    QCOMPARE(plain.objectName(), QStringLiteral("clipItemWidget"));
    QVERIFY(plain.info.msMode);
    QVERIFY(!plain.info.noThumb);
    QVERIFY(plain.thumbLabel);
    // Instance ids grow in order of construction, so the later row has the larger one.
    QVERIFY(plain.info.instanceId > fromRecord.info.instanceId);

    ZuClipSegmentWidget::setClipMinDuration(2); // seconds, in a seconds-mode record
    ZuClipSegmentWidget secondsRow(makeRecord(3, 9, 0, 60, false, true));
    QVERIFY(!secondsRow.thumbLabel);
    QCOMPARE(secondsRow.startTimeEdit->displayFormat(), QStringLiteral("h:mm:ss"));
    QCOMPARE(secondsRow.endTimeEdit->time(), QTime(0, 0, 9));
}

void tst_ZuClipSegmentWidget::formatTime_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ms");
    QTest::addColumn<QString>("text");

    QTest::newRow("ms zero") << 0 << true << QStringLiteral("00:00:00.000");
    // 1 h is 3600000, 2 min 120000 and 3 s 3000, which leaves 4 ms.
    QTest::newRow("ms all fields") << 3723004 << true << QStringLiteral("01:02:03.004");
    QTest::newRow("ms minute and a quarter") << 65250 << true << QStringLiteral("00:01:05.250");
    QTest::newRow("ms just under a second") << 999 << true << QStringLiteral("00:00:00.999");
    // Hours do not wrap at 24 and may take more than two digits, so the text cannot come from a
    // QTime.
    QTest::newRow("ms 100 hours") << 360000000 << true << QStringLiteral("100:00:00.000");
    QTest::newRow("s under a minute") << 59 << false << QStringLiteral("00:00:59");
    QTest::newRow("s all fields") << 3723 << false << QStringLiteral("01:02:03");
    QTest::newRow("s 100 hours") << 360000 << false << QStringLiteral("100:00:00");
    // A start set past the end from outside leaves a negative duration.
    QTest::newRow("ms negative") << -1500 << true << QStringLiteral("-00:00:01.500");
    // The sign is written once in front and the fields are those of the absolute value: 59
    // seconds, not a borrow from the minute.
    QTest::newRow("s negative") << -59 << false << QStringLiteral("-00:00:59");
}

void tst_ZuClipSegmentWidget::formatTime()
{
    QFETCH(int, value);
    QFETCH(bool, ms);
    QFETCH(QString, text);
    QCOMPARE(ZuClipSegmentWidget::formatTime(value, ms), text);
}

void tst_ZuClipSegmentWidget::editorLimits_data()
{
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("rangeEnd");
    // With a range that starts at zero, the end may go up to the range's length and down to the
    // minimum, and the start up to the length less the minimum. In the first row that gives 60000,
    // 1000 and 60000 - 1000 = 59000; in the second, 3600, 2 and 3600 - 2 = 3598, which is 0:59:58.
    QTest::addColumn<QTime>("endMax");
    QTest::addColumn<QTime>("endMin");
    QTest::addColumn<QTime>("startMax");

    QTest::newRow("ms, a minute") << true << 1000 << 30000 << 60000 << QTime(0, 1, 0)
                                  << QTime(0, 0, 1) << QTime(0, 0, 59);
    QTest::newRow("seconds, an hour")
            << false << 2 << 30 << 3600 << QTime(1, 0, 0) << QTime(0, 0, 2) << QTime(0, 59, 58);
    // A source shorter than the minimum: the start cannot move, and the end shows its real
    // value instead of being pushed up to the minimum.
    QTest::newRow("ms, span under the minimum") << true << 1000 << 600 << 600 << QTime(0, 0, 0, 600)
                                                << QTime(0, 0, 0, 600) << QTime(0, 0, 0);
}

void tst_ZuClipSegmentWidget::editorLimits()
{
    QFETCH(bool, msMode);
    QFETCH(int, minimum);
    QFETCH(int, end);
    QFETCH(int, rangeEnd);
    QFETCH(QTime, endMax);
    QFETCH(QTime, endMin);
    QFETCH(QTime, startMax);

    // Set before the row is built, because the editor limits checked below depend on it.
    ZuClipSegmentWidget::setClipMinDuration(minimum);
    ZuClipSegmentWidget row(makeRecord(0, end, 0, rangeEnd, msMode));
    QCOMPARE(row.endTimeEdit->maximumTime(), endMax);
    QCOMPARE(row.endTimeEdit->minimumTime(), endMin);
    QCOMPARE(row.startTimeEdit->maximumTime(), startMax);
    QCOMPARE(row.startTimeEdit->minimumTime(), QTime(0, 0, 0));
    QCOMPARE(row.endTimeEdit->time(), zuValueToTime(end, msMode));
    QCOMPARE(row.segmentSlider->minimum(), 0);
    // The slider works in the record's own unit, so its maximum is the plain number and needs no
    // conversion to a time.
    QCOMPARE(row.segmentSlider->maximum(), rangeEnd);
}

void tst_ZuClipSegmentWidget::recordOutsideTheLimitsIsKept_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // The start editor stops at 60 - 1 = 59 s, so 59500 is shown as 0:00:59 in the first row. The
    // end editor stops at 60 s, so 70000 is shown as 0:01:00 in the second.
    QTest::addColumn<QTime>("shownStart");
    QTest::addColumn<QTime>("shownEnd");

    // The range is 0..60 s and the minimum 1 s in both rows.
    QTest::newRow("shorter than the minimum at the end")
            << 59500 << 60000 << QTime(0, 0, 59) << QTime(0, 1, 0);
    QTest::newRow("end past the range") << 10000 << 70000 << QTime(0, 0, 10) << QTime(0, 1, 0);
}

void tst_ZuClipSegmentWidget::recordOutsideTheLimitsIsKept()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QTime, shownStart);
    QFETCH(QTime, shownEnd);

    // A host record the editors cannot show: they show the nearest time they allow, and that is
    // no edit, so it must not come back into the record.
    ZuClipSegmentWidget row(makeRecord(start, end, 0, 60000, true));
    QSignalSpy startSpy(&row, &ZuClipSegmentWidget::startTimeChanged);
    QSignalSpy endSpy(&row, &ZuClipSegmentWidget::endTimeChanged);
    QCOMPARE(row.startTimeEdit->time(), shownStart);
    QCOMPARE(row.endTimeEdit->time(), shownEnd);
    // Editors report changes with a delay, so the zero counts mean something only after the event
    // loop has run for a moment.
    QTest::qWait(20);
    QCOMPARE(startSpy.count(), 0);
    QCOMPARE(endSpy.count(), 0);
    QCOMPARE(row.info.startTime, start);
    QCOMPARE(row.info.endTime, end);
    // The slider is given the record's value and not the editor's limited one, so here it can even
    // lie past the range: 70000 against 60000.
    QCOMPARE(row.segmentSlider->maxClip(), end);
}

void tst_ZuClipSegmentWidget::refusedStartCorrectedOnReturn_data()
{
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("typedSeconds");
    QTest::addColumn<int>("typedMs");
    // The latest valid start is the end less the minimum. In ms mode 10000 - 9500 leaves 500,
    // under 1000, so the start becomes 9000. In seconds mode 10 - 9 leaves 1, under 2, so it
    // becomes 8.
    QTest::addColumn<int>("corrected");

    QTest::newRow("ms mode") << true << 1000 << 4000 << 10000 << 9 << 500 << 9000;
    QTest::newRow("seconds mode") << false << 2 << 3 << 10 << 9 << -1 << 8;
}

void tst_ZuClipSegmentWidget::refusedStartCorrectedOnReturn()
{
    QFETCH(bool, msMode);
    QFETCH(int, minimum);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, typedSeconds);
    QFETCH(int, typedMs);
    QFETCH(int, corrected);

    ZuClipSegmentWidget::setClipMinDuration(minimum);
    ZuClipSegmentWidget row(makeRecord(start, end, 0, msMode ? 60000 : 60, msMode));
    QSignalSpy startSpy(&row, &ZuClipSegmentWidget::startTimeChanged);
    QSignalSpy editorSpy(row.startTimeEdit, &ZuClipTimeEdit::signalTimeChanged);

    typeSection(row.startTimeEdit, QDateTimeEdit::SecondSection,
                QString::asprintf("%02d", typedSeconds));
    // A typedMs of -1 marks seconds mode, whose display format has no millisecond section to type
    // into.
    if (typedMs >= 0)
        typeSection(row.startTimeEdit, QDateTimeEdit::MSecSection,
                    QString::asprintf("%03d", typedMs));
    // All the keystrokes, in one section or two, end in a single editor signal. Waiting for it
    // shows that the row has seen the typed time, so the checks below find a refusal and not a
    // change still on its way.
    QTRY_COMPARE(editorSpy.count(), 1);
    // Refused: the record keeps its start, nobody hears of it, the editor keeps the typed time.
    QCOMPARE(startSpy.count(), 0);
    QCOMPARE(row.info.startTime, start);
    QCOMPARE(row.startTimeEdit->time(), QTime(0, 0, typedSeconds, qMax(typedMs, 0)));
    QCOMPARE(row.segmentSlider->minClip(), start);

    // Return makes the row correct the start at once, so the results are compared without waiting.
    QTest::keyClick(row.startTimeEdit, Qt::Key_Return);
    QCOMPARE(startSpy.count(), 1);
    QCOMPARE(startSpy.at(0).at(0).toInt(), corrected);
    QCOMPARE(row.info.startTime, corrected);
    QCOMPARE(row.startTimeEdit->time(), zuValueToTime(corrected, msMode));
    QCOMPARE(row.segmentSlider->minClip(), corrected);
    QCOMPARE(row.segDurationLabel->text(),
             QStringLiteral("Duration: ")
                     + ZuClipSegmentWidget::formatTime(end - corrected, msMode));

    // A valid start is left alone by a second Return.
    QTest::keyClick(row.startTimeEdit, Qt::Key_Enter);
    QCOMPARE(startSpy.count(), 1);
}

void tst_ZuClipSegmentWidget::endEditedAndCorrected_data()
{
    // Typing and Return apply different rules in seconds mode. An end of 71 is one second after
    // the start of 70 and is taken at once, but Return moves it to 70 + 2 = 72. In ms mode 70500
    // is only 500 after 70000, so it is refused while typing, and Return sets 70000 + 1000 =
    // 71000.
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("typedSeconds");
    QTest::addColumn<int>("typedMs");
    QTest::addColumn<int>("taken"); // -1: refused
    QTest::addColumn<int>("corrected"); // -1: left alone

    // The start is 0:01:10 and the end 0:01:30 in every row; the seconds are typed within that
    // minute.
    QTest::newRow("seconds mode asks for one second only") << false << 2 << 11 << -1 << 71 << 72;
    QTest::newRow("seconds mode, exactly the minimum") << false << 2 << 12 << -1 << 72 << -1;
    QTest::newRow("ms mode asks for the full minimum") << true << 1000 << 10 << 500 << -1 << 71000;
    QTest::newRow("ms mode, exactly the minimum") << true << 1000 << 11 << 0 << 71000 << -1;
}

void tst_ZuClipSegmentWidget::endEditedAndCorrected()
{
    QFETCH(bool, msMode);
    QFETCH(int, minimum);
    QFETCH(int, typedSeconds);
    QFETCH(int, typedMs);
    QFETCH(int, taken);
    QFETCH(int, corrected);

    ZuClipSegmentWidget::setClipMinDuration(minimum);
    // Scales the times given in seconds to the record's unit, so one set of numbers serves both
    // modes.
    const int unit = msMode ? 1000 : 1;
    ZuClipSegmentWidget row(makeRecord(70 * unit, 90 * unit, 0, 120 * unit, msMode));
    QSignalSpy endSpy(&row, &ZuClipSegmentWidget::endTimeChanged);
    QSignalSpy editorSpy(row.endTimeEdit, &ZuClipTimeEdit::signalTimeChanged);

    typeSection(row.endTimeEdit, QDateTimeEdit::SecondSection,
                QString::asprintf("%02d", typedSeconds));
    if (typedMs >= 0)
        typeSection(row.endTimeEdit, QDateTimeEdit::MSecSection, QString::asprintf("%03d", typedMs));
    // The typed time shows in the editor straight away; the signal on the next line comes later.
    QCOMPARE(row.endTimeEdit->time(), QTime(0, 1, typedSeconds, qMax(typedMs, 0)));
    QTRY_COMPARE(editorSpy.count(), 1);
    if (taken < 0) {
        QCOMPARE(endSpy.count(), 0);
        QCOMPARE(row.info.endTime, 90 * unit);
    } else {
        QCOMPARE(endSpy.count(), 1);
        QCOMPARE(endSpy.at(0).at(0).toInt(), taken);
        QCOMPARE(row.info.endTime, taken);
        QCOMPARE(row.segmentSlider->maxClip(), taken);
    }

    // Drops the signal sent while typing, so that the counts below cover only what Return causes.
    endSpy.clear();
    QTest::keyClick(row.endTimeEdit, Qt::Key_Return);
    if (corrected < 0) {
        QCOMPARE(endSpy.count(), 0);
        return;
    }
    QCOMPARE(endSpy.count(), 1);
    QCOMPARE(endSpy.at(0).at(0).toInt(), corrected);
    QCOMPARE(row.info.endTime, corrected);
    QCOMPARE(row.endTimeEdit->time(), zuValueToTime(corrected, msMode));
}

void tst_ZuClipSegmentWidget::endNeverPassesRangeEnd()
{
    // With a timeline starting before zero the editor's maximum (the span, 15 s) lies past
    // rangeEnd, so only the row's own check keeps the end in.
    ZuClipSegmentWidget row(makeRecord(0, 8000, -5000, 10000, true));
    QCOMPARE(row.endTimeEdit->maximumTime(), QTime(0, 0, 15));
    QSignalSpy endSpy(&row, &ZuClipSegmentWidget::endTimeChanged);
    QSignalSpy editorSpy(row.endTimeEdit, &ZuClipTimeEdit::signalTimeChanged);

    typeSection(row.endTimeEdit, QDateTimeEdit::SecondSection, QStringLiteral("12"));
    QTRY_COMPARE(editorSpy.count(), 1);
    // 12 s is inside the editor's limit of 15 s, so it stays on display although the row refuses
    // it.
    QCOMPARE(row.endTimeEdit->time(), QTime(0, 0, 12));
    QCOMPARE(endSpy.count(), 0);
    QCOMPARE(row.info.endTime, 8000);

    QTest::keyClick(row.endTimeEdit, Qt::Key_Return);
    QCOMPARE(endSpy.count(), 1);
    // The correction goes to rangeEnd itself, the nearest end that is allowed.
    QCOMPARE(endSpy.at(0).at(0).toInt(), 10000);
    QCOMPARE(row.info.endTime, 10000);
    QCOMPARE(row.endTimeEdit->time(), QTime(0, 0, 10));

    // Exactly rangeEnd is allowed.
    typeSection(row.endTimeEdit, QDateTimeEdit::SecondSection, QStringLiteral("09"));
    // The editor already shows 10 s, so typing 10 now would change nothing. Going to 9 s first
    // makes it a real change, and waiting here keeps the two edits from merging into one signal.
    QTRY_COMPARE(endSpy.count(), 2);
    typeSection(row.endTimeEdit, QDateTimeEdit::SecondSection, QStringLiteral("10"));
    QTRY_COMPARE(endSpy.count(), 3);
    QCOMPARE(row.info.endTime, 10000);
}

void tst_ZuClipSegmentWidget::refusedCorrectionShowsTheRecord()
{
    // The minimum grows after the row was built (the host may change it at any time): no
    // correction the row can make satisfies it, so the editors go back to what the record holds
    // rather than showing a time the segment does not have.
    ZuClipSegmentWidget row(makeRecord(2000, 3000, 0, 5000, true));
    ZuClipSegmentWidget::setClipMinDuration(5000);
    QSignalSpy startSpy(&row, &ZuClipSegmentWidget::startTimeChanged);
    QSignalSpy endSpy(&row, &ZuClipSegmentWidget::endTimeChanged);

    // The latest valid start would be 3000 - 5000 = -2000, before the range begins.
    QTest::keyClick(row.startTimeEdit, Qt::Key_Return);
    QCOMPARE(row.info.startTime, 2000);
    QCOMPARE(row.startTimeEdit->time(), QTime(0, 0, 2));

    // The earliest valid end would be 2000 + 5000 = 7000, past the range end of 5000.
    QTest::keyClick(row.endTimeEdit, Qt::Key_Return);
    QCOMPARE(row.info.endTime, 3000);
    QCOMPARE(row.endTimeEdit->time(), QTime(0, 0, 3));
    QCOMPARE(startSpy.count(), 0);
    QCOMPARE(endSpy.count(), 0);
}

void tst_ZuClipSegmentWidget::focusSelectsAndLeavingValidates()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Built without a parent: the layout hands both widgets to the window, which deletes them.
    auto *row = new ZuClipSegmentWidget(makeRecord(4000, 10000, 0, 60000, true));
    auto *elsewhere = new QLineEdit;
    layout->addWidget(row);
    layout->addWidget(elsewhere);
    window.show();
    window.activateWindow();
    // Focus changes reach the widgets only in an active window, and the whole test depends on
    // them.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The window hands its first focus to the start editor: start from elsewhere.
    elsewhere->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(elsewhere->hasFocus());
    // The spies start once the focus is parked elsewhere, so a selection caused by the window's
    // first focus is not counted.
    QSignalSpy selectedSpy(row, &ZuClipSegmentWidget::itemSelected);
    QSignalSpy startSpy(row, &ZuClipSegmentWidget::startTimeChanged);
    QSignalSpy endSpy(row, &ZuClipSegmentWidget::endTimeChanged);

    row->startTimeEdit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(selectedSpy.count(), 1);
    QSignalSpy editorSpy(row->startTimeEdit, &ZuClipTimeEdit::signalTimeChanged);
    typeSection(row->startTimeEdit, QDateTimeEdit::SecondSection, QStringLiteral("09"));
    typeSection(row->startTimeEdit, QDateTimeEdit::MSecSection, QStringLiteral("500"));
    QTRY_COMPARE(editorSpy.count(), 1);
    QCOMPARE(row->startTimeEdit->time(), QTime(0, 0, 9, 500));
    // 9500 is less than a second before the end of 10000, so the start is refused for now.
    QCOMPARE(startSpy.count(), 0);

    // Tabbing on: the start editor is left (and corrected), the end editor selects the row.
    row->endTimeEdit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(selectedSpy.count(), 2);
    // Losing the focus corrects the start as Return does: 10000 - 1000 = 9000.
    QCOMPARE(startSpy.count(), 1);
    QCOMPARE(row->info.startTime, 9000);

    // An end of 9 s equals the corrected start, which leaves no length at all, so leaving the
    // editor moves it to 9000 + 1000 = 10000.
    typeSection(row->endTimeEdit, QDateTimeEdit::SecondSection, QStringLiteral("09"));
    QTRY_COMPARE(row->endTimeEdit->time(), QTime(0, 0, 9));
    elsewhere->setFocus(Qt::TabFocusReason);
    // The corrected end is the value the record held all along, yet the signal is still sent once.
    QTRY_COMPARE(endSpy.count(), 1);
    QCOMPARE(endSpy.at(0).at(0).toInt(), 10000);
    QCOMPARE(row->info.endTime, 10000);
    QCOMPARE(row->endTimeEdit->time(), QTime(0, 0, 10));
    QCOMPARE(selectedSpy.count(), 2);
}

void tst_ZuClipSegmentWidget::valuesFromOutsideSendNothing()
{
    ZuClipSegmentWidget row(makeRecord(1000, 5000, 0, 60000, true));
    QSignalSpy startSpy(&row, &ZuClipSegmentWidget::startTimeChanged);
    QSignalSpy endSpy(&row, &ZuClipSegmentWidget::endTimeChanged);
    QSignalSpy selectedSpy(&row, &ZuClipSegmentWidget::itemSelected);

    // Taken as given, even a start past the end.
    row.slotStartTimeChanged(7000);
    QCOMPARE(row.info.startTime, 7000);
    QCOMPARE(row.startTimeEdit->time(), QTime(0, 0, 7));
    QCOMPARE(row.segmentSlider->minClip(), 7000);
    // 5000 - 7000 = -2000: the duration may go negative until the end is moved too.
    QCOMPARE(row.segDurationLabel->text(), QStringLiteral("Duration: -00:00:02.000"));
    row.slotEndTimeChanged(20000);
    QCOMPARE(row.info.endTime, 20000);
    QCOMPARE(row.endTimeEdit->time(), QTime(0, 0, 20));
    QCOMPARE(row.segmentSlider->maxClip(), 20000);
    QCOMPARE(row.segDurationLabel->text(), QStringLiteral("Duration: 00:00:13.000"));

    // The row's own slider reaches the same slots.
    Q_EMIT row.segmentSlider->clipStartChanged(2500);
    // The slider's signal is emitted by hand here, which tests the connection without a drag.
    QCOMPARE(row.info.startTime, 2500);
    QCOMPARE(row.startTimeEdit->time(), QTime(0, 0, 2, 500));

    // Gives delayed editor signals time to arrive before the zero counts are checked.
    QTest::qWait(20);
    QCOMPARE(startSpy.count(), 0);
    QCOMPARE(endSpy.count(), 0);
    QCOMPARE(selectedSpy.count(), 0);

    row.setClipDataIndex(12);
    row.setClipId(44);
    QCOMPARE(row.info.clipDataIndex, 12);
    QCOMPARE(row.info.clipId, 44);
    // A new index changes only the record; the label keeps its old number until rename() or
    // retranslate() writes it again.
    QCOMPARE(row.segNameLabel->text(), QStringLiteral("Segment 07"));

    // Highlighting locks both editors, and taking it away unlocks them.
    row.highlight(true);
    QVERIFY(!row.startTimeEdit->isEnabled());
    QVERIFY(!row.endTimeEdit->isEnabled());
    row.highlight(false);
    QVERIFY(row.startTimeEdit->isEnabled());
    QVERIFY(row.endTimeEdit->isEnabled());
}

void tst_ZuClipSegmentWidget::thumbnail()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("start.png"));
    // Twice as wide as high, so fitting it into the 40 x 40 label gives 40 x 20 and shows that the
    // aspect ratio is kept.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QString garbage = dir.filePath(QStringLiteral("broken.bmp"));
    {
        // The inner block closes the file, so its content is written out before the row tries to
        // read it.
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    ZuClipSegmentWidget row(makeRecord(0, 5000, 0, 10000, true, false));
    row.thumbLabel->setFixedSize(40, 40);

    // A path with no file behind it is ignored altogether, unlike the unreadable file below, whose
    // path is stored.
    row.slotThumbChanged(dir.filePath(QStringLiteral("missing.png")));
    QVERIFY(row.info.thumbPath.isEmpty());
    QVERIFY(row.thumbLabel->pixmap(Qt::ReturnByValue).isNull());

    row.slotThumbChanged(picture);
    QCOMPARE(row.info.thumbPath, picture);
    const QPixmap shown = row.thumbLabel->pixmap(Qt::ReturnByValue);
    QCOMPARE(shown.size(), QSize(40, 20)); // scaled into the label, aspect kept
    QCOMPARE(shown.toImage().pixelColor(20, 10), QColor(Qt::red));
    QCOMPARE(row.thumbLabel->alignment(), Qt::AlignCenter);

    // An unreadable file is remembered but not shown; the picture before it stays.
    row.slotThumbChanged(garbage);
    QCOMPARE(row.info.thumbPath, garbage);
    QCOMPARE(row.thumbLabel->pixmap(Qt::ReturnByValue).size(), QSize(40, 20));

    ZuClipSegmentWidget noPictures(makeRecord(0, 5000, 0, 10000, true, true));
    QVERIFY(!noPictures.thumbLabel);
    noPictures.slotThumbChanged(picture);
    QVERIFY(noPictures.info.thumbPath.isEmpty());
    noPictures.show();
    QVERIFY(QTest::qWaitForWindowExposed(&noPictures));
    // Showing a row loads its picture after a short delay, so the test waits before it checks that
    // no label has appeared.
    QTest::qWait(150);
    // Searching by object name also finds a label that was created without being stored in
    // thumbLabel.
    QVERIFY(noPictures.findChildren<QLabel *>(QStringLiteral("clip_segment_thumb")).isEmpty());
}

void tst_ZuClipSegmentWidget::thumbnailLoadedAfterConstruction()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("start.png"));
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(picture));

    SegmentInfo record = makeRecord(0, 5000, 0, 10000, true, false);
    record.thumbPath = picture;
    ZuClipSegmentWidget row(record);
    row.thumbLabel->setFixedSize(30, 30);
    // The constructor only schedules the load. That leaves time to fix the label's size first, and
    // the picture is then scaled to it.
    QVERIFY(row.thumbLabel->pixmap(Qt::ReturnByValue).isNull());
    QTRY_VERIFY(!row.thumbLabel->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(row.thumbLabel->pixmap(Qt::ReturnByValue).size(), QSize(30, 30));

    // Each show loads it again, scaled to the label's size then.
    row.thumbLabel->setFixedSize(20, 20);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QTRY_COMPARE(row.thumbLabel->pixmap(Qt::ReturnByValue).size(), QSize(20, 20));
}

void tst_ZuClipSegmentWidget::renameAndRetranslate()
{
    ZuClipSegmentWidget row(makeRecord(0, 65250, 0, 100000, true));
    row.rename(3);
    QCOMPARE(row.segNameLabel->text(), QStringLiteral("Segment 03"));
    // rename() writes only the label. The record keeps index 7, which is why retranslate() brings
    // the 07 back further down.
    QCOMPARE(row.info.clipDataIndex, 7);
    row.rename(123);
    // Two digits are the least the number is padded to, not a limit.
    QCOMPARE(row.segNameLabel->text(), QStringLiteral("Segment 123"));

    FakeTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    row.rename(3);
    QCOMPARE(row.segNameLabel->text(), QStringLiteral("Abschnitt 03"));
    // Rebuilds all the texts from the record, so the name set by rename() is lost and the duration
    // is formatted again from 65250 ms.
    row.retranslate();
    QCOMPARE(row.segNameLabel->text(), QStringLiteral("Abschnitt 07"));
    QCOMPARE(row.startLabel->text(), QStringLiteral("Anfang:"));
    QCOMPARE(row.endLabel->text(), QStringLiteral("Ende:"));
    QCOMPARE(row.segDurationLabel->text(), QStringLiteral("Dauer: 00:01:05.250"));
    // Taken out before the second retranslate(), which must find the source texts again.
    QVERIFY(QCoreApplication::removeTranslator(&translator));

    row.retranslate();
    QCOMPARE(row.segNameLabel->text(), QStringLiteral("Segment 07"));
    QCOMPARE(row.startLabel->text(), QStringLiteral("Start:"));
}

void tst_ZuClipSegmentWidget::pressReachesList_data()
{
    // Holds the object names that the record constructor gives the children, used below to look
    // them up.
    QTest::addColumn<QString>("childName");
    QTest::newRow("start editor") << QStringLiteral("clip_start_time");
    QTest::newRow("end editor") << QStringLiteral("clip_end_time");
    QTest::newRow("slider") << QStringLiteral("clip_segment_slider");
}

void tst_ZuClipSegmentWidget::pressReachesList()
{
    QFETCH(QString, childName);

    ZuClipSegmentCtrl list;
    list.resize(500, 150);
    QList<ZuClipSegmentWidget *> rows;
    for (int i = 0; i < 2; ++i) {
        auto *listItem = new QListWidgetItem;
        // The item must be in the list before setItemWidget() can attach a row to it.
        list.insertItem(list.count(), listItem);
        auto *row = new ZuClipSegmentWidget(makeRecord(0, 5000, 0, 10000, true), &list);
        listItem->setSizeHint(row->sizeHint());
        list.setItemWidget(listItem, row);
        // Both rows start disabled, so the test can tell which one the list enables on a press.
        row->setEnabled(false);
        rows << row;
    }
    list.setCurrentRow(0);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Row 1 must still be disabled at this point, or finding it enabled after the press would
    // prove nothing.
    QVERIFY(!rows[1]->isEnabled());
    QSignalSpy pressedSpy(&list, &QListWidget::pressed);

    // A real press through the window: it lands on the child (or the editor's inner line
    // edit) under the pointer in row 1.
    auto *child = rows[1]->findChild<QWidget *>(childName);
    QVERIFY(child);
    const QPoint inWindow = child->mapTo(&list, child->rect().center());
    // Sent to the window and not to the child, so that Qt itself picks the receiver, disabled or
    // not, as with a real mouse.
    QTest::mouseClick(list.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    QCOMPARE(list.currentRow(), 1);
    QVERIFY(rows[1]->isEnabled());
    QVERIFY(!rows[0]->isEnabled());
    // One click may be reported more than once; what counts is that the last report names row 1.
    QVERIFY(pressedSpy.count() >= 1);
    QCOMPARE(pressedSpy.last().at(0).toModelIndex().row(), 1);
}

// Creates the QApplication that widgets need and runs the slots. The .moc file is included because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_ZuClipSegmentWidget)
#include "tst_zuclipsegmentwidget.moc"
