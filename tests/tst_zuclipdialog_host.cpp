// The clip dialog's exchange with its host: loading, reading back, applying, closing, reloading.

#include "zuclipdialog_testkit.h"

#include <QUndoStack>

using namespace ZuTest;

// Drives the clip dialog from the host's side: records go in, the user's clicks and keys are
// simulated, and what the dialog hands back is checked. HostLog, attached before the action under
// test, collects the calls in order, the segments passed and the flags. Questions to the user are
// answered by a BoxAnswerer, which has to be in place before the click or event that raises the
// question. Test data travels through QVariant, so the column types Qt does not know are declared
// as metatypes first.
Q_DECLARE_METATYPE(QDialogButtonBox::StandardButton)
Q_DECLARE_METATYPE(SegmentInfo)

namespace {

// Both questions are compared as whole texts, so a change of wording in the dialog has to be
// repeated here. The tests read them with fromLatin1(), which limits them to Latin-1 characters.
const char kConversionQuestion[] = "The task has already begun. Applying changes will stop the "
                                   "conversion. Do you want to continue?";
const char kSaveQuestion[] = "Do you want to save the changes?";

// Compares field by field, so a field added to SegmentInfo goes unchecked until it is added here
// too. It covers ranges, ids and the thumbnail path, which a comparison of start and end alone
// would miss.
bool sameRecord(const SegmentInfo &a, const SegmentInfo &b)
{
    return a.reserved == b.reserved && a.startTime == b.startTime && a.endTime == b.endTime
            && a.rangeStart == b.rangeStart && a.rangeEnd == b.rangeEnd && a.clipId == b.clipId
            && a.clipDataIndex == b.clipDataIndex && a.noThumb == b.noThumb
            && a.thumbPath == b.thumbPath && a.instanceId == b.instanceId && a.msMode == b.msMode;
}

/// Reaches the protected receiver count of a row widget's signals.
class RowProbe : public ZuClipSegmentWidget
{
public:
    using QObject::receivers;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name. Helpers such as makeDialog() belong in the plain private section, where
// they are not taken for tests.
class tst_ZuClipDialogHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loadNothing();
    void loadThreeRecords();
    void impossibleRecords_data();
    void impossibleRecords();
    void clipDataByMode();
    void apply_data();
    void apply();
    void applyRightAfterTyping();
    void basicApplyAsksToKeepSegments_data();
    void basicApplyAsksToKeepSegments();
    void closeWithoutChanges();
    void closeWithChanges_data();
    void closeWithChanges();
    void reloadAskedOncePerTag_data();
    void reloadAskedOncePerTag();
    void destroyedWhileAsking_data();
    void destroyedWhileAsking();
    void sourceTimeLimits_data();
    void sourceTimeLimits();
    void impossibleSourceTimes_data();
    void impossibleSourceTimes();
    void mergeBox();
    void clearKeepsLabels();
    void droppedRowConnectedOnce();

private:
    // With showClips true the dialog opens in advanced mode, where all segments are handed over;
    // false opens it in basic mode, which is about the current segment alone.
    std::unique_ptr<ZuClipDialog> makeDialog(const QList<SegmentInfo> &records,
                                             bool showClips = true);
};

void tst_ZuClipDialogHost::initTestCase()
{
    useTestPreferences();
}

void tst_ZuClipDialogHost::init()
{
    clearPreferences();
    // The minimum is static and so outlives a single dialog; it is set anew before each test.
    // Expected values below rest on these 1000 ms, such as the start corrected to 7000 for an end
    // at 8000.
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogHost::cleanup()
{
    // A window left open by one test would disturb focus and modal lookups in the next. The retry
    // runs the event loop, so windows deleted late still have time to go.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogHost::makeDialog(const QList<SegmentInfo> &records,
                                                               bool showClips)
{
    DialogOptions options;
    options.records = records;
    options.showClips = showClips;
    // The namespace is needed: inside the class the plain name finds this member first and hides
    // the testkit's function.
    return ZuTest::makeDialog(options);
}

void tst_ZuClipDialogHost::loadNothing()
{
    auto dialog = makeDialog({record(0, 1000, 1)});
    // The timeline type is checked while a segment is loaded, so that the change of type after the
    // empty load is known to come from that load.
    QCOMPARE(player(dialog.get())->sliderBar->type(), kTimelineWithTags);
    dialog->setClipData({});
    QCOMPARE(list(dialog.get())->count(), 0);
    QCOMPARE(player(dialog.get())->sliderBar->type(), kTimelineThumbAndSpan);
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    QVERIFY(!button(dialog.get(), "clip_segment_delete")->isEnabled());
    QVERIFY(dialog->clipData().isEmpty());
    QCOMPARE(child<QLabel>(dialog.get(), "labelClip")->text(), QStringLiteral("0 Clip(s) /"));
}

void tst_ZuClipDialogHost::loadThreeRecords()
{
    auto dialog = makeDialog({record(0, 1000, 11)});
    // An edit first, so the load visibly clears it.
    QTest::mouseClick(button(dialog.get(), "clip_new_clip"), Qt::LeftButton);
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());

    // The records are out of time order on purpose: the rows have to keep the order given, with
    // ids 21, 22 and 23 on rows 0, 1 and 2, and the timeline takes its start from row 0, which is
    // 5000 and not the earliest time.
    const QList<SegmentInfo> records = {record(5000, 6000, 21), record(0, 1000, 22),
                                        record(2000, 4000, 23)};
    dialog->setClipData(records);
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    QCOMPARE(spans(dialog.get()), Spans({{5000, 6000}, {0, 1000}, {2000, 4000}}));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(ctrl->item(row)->data(Qt::UserRole), QVariant(21 + row));
    QCOMPARE(ctrl->currentRow(), 0);
    QVERIFY(ctrl->item(0)->isSelected());
    QCOMPARE(ctrl->selectedItems().size(), 1);
    // Loading counts as a fresh state, not as an edit, so the change made above no longer leaves
    // anything to apply.
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(player(dialog.get())->sliderBar->minClip(), 5000);
    QCOMPARE(child<QLabel>(dialog.get(), "labelClip")->text(), QStringLiteral("3 Clip(s) /"));

    // Two records leave row 0 selected as well.
    dialog->setClipData({record(0, 1000, 1), record(2000, 3000, 2)});
    QVERIFY(ctrl->item(0)->isSelected());
    QCOMPARE(ctrl->currentRow(), 0);
}

void tst_ZuClipDialogHost::impossibleRecords_data()
{
    QTest::addColumn<SegmentInfo>("bad");

    QTest::newRow("negative start") << record(-500, 2000, 7);
    QTest::newRow("negative both") << record(-3000, -1000, 7);
    QTest::newRow("end before start") << record(6000, 2000, 7);
    // 90 000 000 ms is 25 hours, more than a QTime can hold, so an editor cannot show this end as
    // it is.
    QTest::newRow("past 24 hours") << record(1000, 90000000, 7, 0, 100000000);
    QTest::newRow("range end below range start") << record(1000, 2000, 7, 8000, 3000);
    QTest::newRow("end past the range") << record(1000, 20000, 7, 0, 5000);
    // The length of this record does not fit an int: 2147483647 - (-2147483648) is 4294967295.
    // Code that subtracts the two bounds as int overflows here.
    QTest::newRow("int extremes") << record(INT_MIN, INT_MAX, 7, INT_MIN, INT_MAX);
}

// A record the dialog cannot show properly still belongs to the host and has to come back
// unchanged. The valid neighbours give the selection somewhere to go, so the bad row is entered
// and left several times; a bound corrected for display and then written back would show up as a
// difference.
void tst_ZuClipDialogHost::impossibleRecords()
{
    QFETCH(SegmentInfo, bad);

    const SegmentInfo before = record(0, 1000, 1);
    const SegmentInfo after = record(3000, 5000, 2);
    const QList<SegmentInfo> records = {before, bad, after};
    HostLog host;
    auto dialog = makeDialog(records);
    attachHost(dialog.get(), &host);
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    QCOMPARE(ctrl->count(), 3);

    // Walk over every row, as a user would, and let the deferred work run.
    for (int row : {1, 2, 1, 0, 1})
        ctrl->setCurrentRow(row);
    QTest::qWait(150);
    dialog->updateUiState();

    // Something else changes, so Apply hands everything over.
    QTest::mouseClick(child<QCheckBox>(dialog.get(), "checkboxMerge"), Qt::LeftButton);
    QTest::mouseClick(button(dialog.get(), "applyButton"), Qt::LeftButton);
    QCOMPARE(host.applies.size(), 1);
    const QList<SegmentInfo> result = host.applies.first().segments;
    QCOMPARE(result.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const SegmentInfo &r = result.at(i);
        QVERIFY2(sameRecord(r, records.at(i)),
                 qPrintable(QStringLiteral("row %1 came back as %2..%3 in %4..%5")
                                    .arg(i)
                                    .arg(r.startTime)
                                    .arg(r.endTime)
                                    .arg(r.rangeStart)
                                    .arg(r.rangeEnd)));
    }
    // The click on the merge box switched it on, and that state travels in the same call as the
    // segments.
    QVERIFY(host.applies.first().whole);
}

void tst_ZuClipDialogHost::clipDataByMode()
{
    auto dialog = makeDialog({record(0, 1000, 1), record(2000, 3000, 2), record(4000, 5000, 3)},
                             false);
    ZuClipSegmentCtrl *ctrl = list(dialog.get());

    // Basic mode: the current segment alone, or row 0 when none is current.
    ctrl->setCurrentRow(2);
    QCOMPARE(spansOf(dialog->clipData()), Spans({{4000, 5000}}));
    // No current row is a real state of the list, and basic mode then falls back to row 0 instead
    // of returning nothing.
    ctrl->setCurrentRow(-1);
    QCOMPARE(spansOf(dialog->clipData()), Spans({{0, 1000}}));

    // The click switches to advanced mode without reloading, so the two segments left out in basic
    // mode have to be still there.
    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    QList<SegmentInfo> all = dialog->clipData();
    QCOMPARE(spansOf(all), Spans({{0, 1000}, {2000, 3000}, {4000, 5000}}));

    // Copies: changing them changes nothing in the dialog.
    all[0].startTime = 777;
    QCOMPARE(ctrl->segmentInfo(0)->startTime, 0);

    dialog->setClipData({});
    QVERIFY(dialog->clipData().isEmpty());
    // This click goes back to basic mode, so the empty list is checked in both modes. The fallback
    // to row 0 must not reach for a row that does not exist.
    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    QVERIFY(dialog->clipData().isEmpty());
}

void tst_ZuClipDialogHost::apply_data()
{
    QTest::addColumn<bool>("converting");
    QTest::addColumn<QDialogButtonBox::StandardButton>("answer");
    // The flag expected in the apply call. When a conversion runs, only Yes sets it; a dismissed
    // box counts as No.
    QTest::addColumn<bool>("stopConversion");

    // With no conversion running nothing is asked, yet Apply passes true. Closing with a save
    // passes false in the same situation, see closeWithChanges_data().
    QTest::newRow("no conversion") << false << QDialogButtonBox::NoButton << true;
    QTest::newRow("converting, yes") << true << QDialogButtonBox::Yes << true;
    QTest::newRow("converting, no") << true << QDialogButtonBox::No << false;
    QTest::newRow("converting, dismissed") << true << QDialogButtonBox::NoButton << false;
}

void tst_ZuClipDialogHost::apply()
{
    QFETCH(bool, converting);
    QFETCH(QDialogButtonBox::StandardButton, answer);
    QFETCH(bool, stopConversion);

    // Declared before the dialog and therefore destroyed after it, since attachHost() is given its
    // address.
    HostLog host;
    host.converting = converting;
    auto dialog = makeDialog({record(0, 1000, 1), record(2000, 3000, 2)});
    attachHost(dialog.get(), &host);
    // Row 0 is current after loading, so moving it down swaps the two segments: 2000..3000 comes
    // first, then 0..1000.
    QTest::mouseClick(button(dialog.get(), "clip_movedown"), Qt::LeftButton);
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());

    // Without a conversion the list of answers is empty, and the check of the texts below proves
    // that no question came up.
    BoxAnswerer answerer(converting ? QList<QDialogButtonBox::StandardButton>{answer}
                                    : QList<QDialogButtonBox::StandardButton>{});
    QTest::mouseClick(button(dialog.get(), "applyButton"), Qt::LeftButton);

    // The host is asked about a conversion once for each Apply, also when none is running; the
    // reply decides whether the user sees a question.
    QCOMPARE(host.convertQueries, 1);
    QCOMPARE(answerer.texts,
             converting ? QStringList{QString::fromLatin1(kConversionQuestion)} : QStringList{});
    // The segments are handed over whatever the user answers. No and a dismissed box only keep the
    // conversion going, they do not cancel Apply, so the button is disabled afterwards in every
    // row of the table.
    QCOMPARE(host.order, QStringList({QStringLiteral("applyClip"), QStringLiteral("update")}));
    QCOMPARE(spansOf(host.applies.first().segments), Spans({{2000, 3000}, {0, 1000}}));
    QCOMPARE(host.applies.first().whole, false);
    QCOMPARE(host.applies.first().stopConversion, stopConversion);
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(dialog->focusWidget(), list(dialog.get()));
}

void tst_ZuClipDialogHost::applyRightAfterTyping()
{
    // A start typed too close to the end and Apply clicked at once, before the editor has told
    // anyone what it shows: leaving the editor corrects the start, Apply hands that over, and
    // the editor's report coming after it is nothing new.
    HostLog host;
    auto dialog = makeDialog({record(0, 10000, 1)});
    attachHost(dialog.get(), &host);
    // Keyboard focus needs an active window; without this wait the check for hasFocus() below
    // could fail on a slow desktop.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    ZuClipSegmentWidget *row = dialog->getClipSegmentWidget(0);
    QVERIFY(row);
    // This first edit turns 0..10000 into 0..8000 and enables Apply. The editor reports with a
    // delay, hence the retry.
    row->endTimeEdit->setTime(QTime(0, 0, 8));
    QTRY_VERIFY(button(dialog.get(), "applyButton")->isEnabled());

    row->startTimeEdit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(row->startTimeEdit->hasFocus());
    // Selects the whole text, so that the keys typed next replace the old time instead of being
    // inserted into it.
    QTest::keyClick(row->startTimeEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(row->startTimeEdit, QStringLiteral("00:00:09.000"));
    QTest::mouseClick(button(dialog.get(), "applyButton"), Qt::LeftButton);
    QCOMPARE(host.applies.size(), 1);
    // The typed start of 9000 lies past the end at 8000. The latest start that leaves the minimum
    // length is 8000 - 1000 = 7000, and that is what Apply has to deliver.
    QCOMPARE(spansOf(host.applies.first().segments), Spans({{7000, 8000}}));

    // Gives the editor's late report time to arrive. If it were taken for a new edit, the span,
    // the Apply button or the undo stack would show it: a pushed command makes the stack unclean,
    // an undone one leaves something to redo.
    QTest::qWait(50);
    QCOMPARE(spans(dialog.get()), Spans({{7000, 8000}}));
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    QVERIFY(!dialog->undoStack()->canRedo());
    QVERIFY(dialog->undoStack()->isClean());
}

void tst_ZuClipDialogHost::basicApplyAsksToKeepSegments_data()
{
    QTest::addColumn<bool>("byClose");
    QTest::addColumn<QDialogButtonBox::StandardButton>("answer");
    // An empty list marks the rows where nothing may be handed over; the test takes a separate
    // branch for them.
    QTest::addColumn<Spans>("applied");
    QTest::addColumn<bool>("advancedAfter");

    const Spans all{{0, 1000}, {2000, 3000}, {4000, 5000}};
    for (const bool byClose : {false, true}) {
        const char *how = byClose ? "close, " : "apply, ";
        // newRow() copies the tag, so the temporary string behind qPrintable() may end with the
        // statement.
        QTest::newRow(qPrintable(QString::fromLatin1(how) + QStringLiteral("keep all")))
                << byClose << QDialogButtonBox::Yes << all << true;
        QTest::newRow(qPrintable(QString::fromLatin1(how) + QStringLiteral("only the current")))
                << byClose << QDialogButtonBox::No << Spans{{2000, 3000}} << false;
        QTest::newRow(qPrintable(QString::fromLatin1(how) + QStringLiteral("cancelled")))
                << byClose << QDialogButtonBox::Cancel << Spans() << false;
        QTest::newRow(qPrintable(QString::fromLatin1(how) + QStringLiteral("dismissed")))
                << byClose << QDialogButtonBox::NoButton << Spans() << false;
    }
}

void tst_ZuClipDialogHost::basicApplyAsksToKeepSegments()
{
    QFETCH(bool, byClose);
    QFETCH(QDialogButtonBox::StandardButton, answer);
    QFETCH(Spans, applied);
    QFETCH(bool, advancedAfter);

    HostLog host;
    auto dialog = makeDialog({record(0, 1000, 1), record(2000, 3000, 2), record(4000, 5000, 3)},
                             false);
    attachHost(dialog.get(), &host);
    list(dialog.get())->setCurrentRow(1);
    // Marks the dialog as changed without touching a segment, so Apply is enabled while all three
    // loaded spans stay as they are.
    dialog->setDataChanged(true);
    // Closing asks first whether to save; the question about the other segments follows.
    QList<QDialogButtonBox::StandardButton> answers{answer};
    // The answers are used in order: Yes to saving comes first, then the answer under test goes to
    // the question about the segments.
    if (byClose)
        answers.prepend(QDialogButtonBox::Yes);
    BoxAnswerer answerer(answers);
    if (byClose)
        QTest::mouseClick(button(dialog.get(), "closeButton"), Qt::LeftButton);
    else
        QTest::mouseClick(button(dialog.get(), "applyButton"), Qt::LeftButton);

    // No answer may be left over. When closing, this proves that both questions were asked and not
    // just the first.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.texts.last(),
             QStringLiteral("There are 3 segments, but basic mode applies only the current one. "
                            "Keep all of them?"));
    auto *mode = child<QToolButton>(dialog.get(), "clip_show_clip");
    // Keeping all segments switches the dialog to advanced mode, so that what it shows matches
    // what was applied. Each other answer leaves it in basic mode.
    QCOMPARE(mode->isChecked(), advancedAfter);
    // Applying only the current segment does not remove the others from the list.
    QCOMPARE(list(dialog.get())->count(), 3);
    if (applied.isEmpty()) {
        QVERIFY(host.applies.isEmpty());
        // Nothing was handed over: the changes are still there to apply, the window still open.
        QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
        QVERIFY(dialog->isVisible());
        dialog->setDataChanged(false);
        return;
    }
    QCOMPARE(host.applies.size(), 1);
    QCOMPARE(spansOf(host.applies.first().segments), applied);
    QCOMPARE(dialog->isVisible(), !byClose);
}

void tst_ZuClipDialogHost::closeWithoutChanges()
{
    HostLog host;
    auto dialog = makeDialog({record(0, 1000, 1)});
    attachHost(dialog.get(), &host);
    // No question is expected. The answer is there so that one asked by mistake is answered and
    // noted in texts instead of holding up the test.
    BoxAnswerer answerer({QDialogButtonBox::Yes});
    QTest::mouseClick(button(dialog.get(), "closeButton"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(host.order, QStringList{QStringLiteral("closeClip")});
    QCOMPARE(host.convertQueries, 0);
    // Closing leaves a 0 under this key. When the user cancels, the key is not written at all,
    // which closeWithChanges() checks.
    QCOMPARE(dialog->attributes.value(QStringLiteral("clip")), QVariant(int(0)));
    QVERIFY(answerer.texts.isEmpty());
}

void tst_ZuClipDialogHost::closeWithChanges_data()
{
    QTest::addColumn<bool>("converting");
    QTest::addColumn<QDialogButtonBox::StandardButton>("answer");
    // The calls expected at the host, in order. An empty list also means that the window stays
    // open, and the test derives its visibility check from that.
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<bool>("stopConversion");

    const QStringList applied = {QStringLiteral("applyClip"), QStringLiteral("update"),
                                 QStringLiteral("closeClip")};
    const QStringList closed = {QStringLiteral("closeClip")};
    QTest::newRow("save, yes") << false << QDialogButtonBox::Yes << applied << false;
    QTest::newRow("save, no") << false << QDialogButtonBox::No << closed << false;
    QTest::newRow("save, cancel") << false << QDialogButtonBox::Cancel << QStringList() << false;
    QTest::newRow("save, dismissed")
            << false << QDialogButtonBox::NoButton << QStringList() << false;
    // While a conversion runs, its question takes the place of the one about saving; the user is
    // not asked twice. Yes then both saves and stops the conversion.
    QTest::newRow("converting, yes") << true << QDialogButtonBox::Yes << applied << true;
    // No means something else here than on the Apply button: closing drops the changes, while
    // Apply still hands them over and only spares the conversion.
    QTest::newRow("converting, no") << true << QDialogButtonBox::No << closed << false;
    QTest::newRow("converting, cancel")
            << true << QDialogButtonBox::Cancel << QStringList() << false;
}

void tst_ZuClipDialogHost::closeWithChanges()
{
    QFETCH(bool, converting);
    QFETCH(QDialogButtonBox::StandardButton, answer);
    QFETCH(QStringList, emitted);
    QFETCH(bool, stopConversion);

    HostLog host;
    host.converting = converting;
    auto dialog = makeDialog({record(0, 1000, 1), record(2000, 3000, 2)});
    attachHost(dialog.get(), &host);
    // Row 0 is current, so 0..1000 goes and 2000..3000 is the only span that a save can deliver.
    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);

    BoxAnswerer answerer({answer});
    QTest::mouseClick(button(dialog.get(), "closeButton"), Qt::LeftButton);
    QCOMPARE(answerer.texts,
             QStringList{QString::fromLatin1(converting ? kConversionQuestion : kSaveQuestion)});
    QCOMPARE(host.order, emitted);
    const bool closes = !emitted.isEmpty();
    QCOMPARE(dialog->isVisible(), !closes);
    // Only a save clears the mark of unsaved changes. Closing with No leaves it set on the hidden
    // dialog, just as Cancel does on the open one.
    QCOMPARE(button(dialog.get(), "applyButton")->isEnabled(), answer != QDialogButtonBox::Yes);
    if (!host.applies.isEmpty()) {
        QCOMPARE(host.applies.first().stopConversion, stopConversion);
        QCOMPARE(spansOf(host.applies.first().segments), Spans({{2000, 3000}}));
    }
    if (closes)
        QCOMPARE(dialog->attributes.value(QStringLiteral("clip")), QVariant(int(0)));
    else
        QVERIFY(!dialog->attributes.contains(QStringLiteral("clip")));
}

void tst_ZuClipDialogHost::reloadAskedOncePerTag_data()
{
    QTest::addColumn<QVariant>("identification");
    QTest::addColumn<QDialogButtonBox::StandardButton>("answer");
    QTest::addColumn<QList<uint>>("reloads");

    QTest::newRow("yes") << QVariant(42u) << QDialogButtonBox::Yes << QList<uint>{42u};
    // Without an identification the reload is still requested, with 0 as the id.
    QTest::newRow("yes, no identification")
            << QVariant() << QDialogButtonBox::Yes << QList<uint>{0u};
    QTest::newRow("no") << QVariant(42u) << QDialogButtonBox::No << QList<uint>{};
}

void tst_ZuClipDialogHost::reloadAskedOncePerTag()
{
    QFETCH(QVariant, identification);
    QFETCH(QDialogButtonBox::StandardButton, answer);
    QFETCH(QList<uint>, reloads);

    HostLog host;
    auto dialog = makeDialog({record(0, 1000, 1)});
    attachHost(dialog.get(), &host);
    if (identification.isValid())
        dialog->attributes[QStringLiteral("identification")] = identification;

    // An activation without the tag asks nothing.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(dialog.get(), &activate);
    QCoreApplication::processEvents();

    // The second answer is a spare. Should the dialog ask again by mistake, the question is
    // answered and shows up in the counts below instead of blocking.
    BoxAnswerer answerer({answer, QDialogButtonBox::Yes});
    // The slot is called by name through the meta-object; a renamed slot or a changed parameter
    // makes the call return false, which the check reports.
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "slotSetReloadTag", Q_ARG(bool, true)));
    QApplication::sendEvent(dialog.get(), &activate);
    // Posted, so it is asked after the activation.
    QVERIFY(answerer.texts.isEmpty());
    QTRY_COMPARE(answerer.texts.size(), 1);
    QCOMPARE(answerer.texts.first(),
             QStringLiteral("The system detected that the item is being edited in other "
                            "location. Do you want to reload?"));
    QTRY_COMPARE(host.reloads, reloads);

    QApplication::sendEvent(dialog.get(), &activate);
    // Since the question is posted, its absence can only be seen after a wait. The wait also
    // covers the No row, where the retry above passes at once on an empty list and would miss a
    // late reload.
    QTest::qWait(200);
    QCOMPARE(answerer.texts.size(), 1);
    QCOMPARE(host.reloads, reloads);

    // A tag that the host takes back before the activation asks nothing either.
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "slotSetReloadTag", Q_ARG(bool, true)));
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "slotSetReloadTag", Q_ARG(bool, false)));
    QApplication::sendEvent(dialog.get(), &activate);
    QTest::qWait(200);
    QCOMPARE(answerer.texts.size(), 1);
}

void tst_ZuClipDialogHost::sourceTimeLimits_data()
{
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QTime>("endMinimum");
    QTest::addColumn<QTime>("endMaximum");
    QTest::addColumn<QTime>("startMaximum");

    // The end may go one second past the source and the start has to stay one second before its
    // end: 12 000 ms gives 13 s and 11 s.
    QTest::newRow("12 000 ms") << true << qint64(12000) << QTime(0, 0, 1) << QTime(0, 0, 13)
                               << QTime(0, 0, 11);
    QTest::newRow("12 345 ms, exact") << true << qint64(12345) << QTime(0, 0, 1)
                                      << QTime(0, 0, 13, 345) << QTime(0, 0, 11, 345);
    // Here 600 - 1000 would be negative, so the latest start is held at 0. The end may reach 600 +
    // 1000 = 1600 ms, which keeps its maximum above its minimum of one second.
    QTest::newRow("600 ms, shorter than the minimum")
            << true << qint64(600) << QTime(0, 0, 1) << QTime(0, 0, 1, 600) << QTime(0, 0);
    // Without msMode the duration counts seconds, so 12 has to give the same limits as 12 000 ms
    // above.
    QTest::newRow("12 s") << false << qint64(12) << QTime(0, 0, 1) << QTime(0, 0, 13)
                          << QTime(0, 0, 11);
}

void tst_ZuClipDialogHost::sourceTimeLimits()
{
    QFETCH(bool, msMode);
    QFETCH(qint64, duration);
    QFETCH(QTime, endMinimum);
    QFETCH(QTime, endMaximum);
    QFETCH(QTime, startMaximum);

    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, true, msMode);
    auto *start = child<ZuClipTimeEdit>(&dialog, "info_start_time");
    auto *end = child<ZuClipTimeEdit>(&dialog, "info_end_time");
    QSignalSpy startSpy(start, &ZuClipTimeEdit::signalTimeChanged);
    QSignalSpy endSpy(end, &ZuClipTimeEdit::signalTimeChanged);
    // Read before the call, because setting the source times must leave the earliest start alone.
    const QTime startMinimum = start->minimumTime();

    dialog.setSourceTimeInfo(duration, 250);
    QCOMPARE(player(&dialog)->sliderBar->minimum(), 0);
    // The timeline keeps the unit it was given: its maximum is 12 000 for a source in
    // milliseconds, but 12 for one in seconds.
    QCOMPARE(player(&dialog)->sliderBar->maximum(), int(duration));
    QCOMPARE(end->minimumTime(), endMinimum);
    QCOMPARE(end->maximumTime(), endMaximum);
    QCOMPARE(start->maximumTime(), startMaximum);
    QCOMPARE(start->minimumTime(), startMinimum);
    // The editors can report late, so the spies are read only after the event loop has run. New
    // limits set by the host must not look like an edit by the user.
    QTest::qWait(20);
    QCOMPARE(startSpy.count(), 0);
    QCOMPARE(endSpy.count(), 0);
    // Signals blocked while the limits change have to be released again, or later edits by the
    // user would go unheard.
    QVERIFY(!start->signalsBlocked());
    QVERIFY(!end->signalsBlocked());
}

void tst_ZuClipDialogHost::impossibleSourceTimes_data()
{
    QTest::addColumn<qint64>("duration");

    QTest::newRow("zero") << qint64(0);
    QTest::newRow("negative") << qint64(-5000);
    QTest::newRow("48 hours") << qint64(172800000);
    // The cast comes before the product, which is therefore computed in 64 bits: 6442450941, more
    // than an int can hold.
    QTest::newRow("beyond 32 bits") << qint64(3) * INT_MAX;
}

void tst_ZuClipDialogHost::impossibleSourceTimes()
{
    QFETCH(qint64, duration);

    auto dialog = makeDialog({record(0, 1000, 1)});
    dialog->setSourceTimeInfo(duration, 0);
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    // A QTime ends before 24 hours, so a duration turned into a time without a limit would give an
    // invalid one, for 48 hours as well as for a negative value.
    QVERIFY(start->maximumTime().isValid());
    QVERIFY(end->maximumTime().isValid());
    QVERIFY(end->minimumTime() <= end->maximumTime());

    // The dialog stays usable: a new segment and a switch of modes.
    QTest::mouseClick(button(dialog.get(), "clip_new_clip"), Qt::LeftButton);
    QCOMPARE(list(dialog.get())->count(), 2);
    QVERIFY(list(dialog.get())->segmentInfo(1)->startTime >= 0);
    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    // The click has switched to basic mode, which returns one segment although the list now holds
    // two.
    QCOMPARE(dialog->clipData().size(), 1);
}

void tst_ZuClipDialogHost::mergeBox()
{
    auto dialog = makeDialog({record(0, 1000, 1)});
    auto *merge = child<QCheckBox>(dialog.get(), "checkboxMerge");
    // Set by the host, so it is no edit and Apply stays disabled; the click that follows is the
    // user's and enables it.
    dialog->setOutputAsWhole(true);
    QVERIFY(merge->isChecked());
    QVERIFY(dialog->outputAsWhole());
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
    QTest::mouseClick(merge, Qt::LeftButton);
    QVERIFY(!dialog->outputAsWhole());
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());

    // True hides the box and false shows it, the reverse of what the name suggests. isHidden()
    // looks at the box's own state and does not depend on its parents being visible.
    dialog->setMergeCheckBoxVisible(true);
    QVERIFY(merge->isHidden());
    dialog->setMergeCheckBoxVisible(false);
    QVERIFY(!merge->isHidden());
}

void tst_ZuClipDialogHost::clearKeepsLabels()
{
    auto dialog = makeDialog({record(0, 1000, 1), record(2000, 3000, 2)});
    // clear() empties the rows but leaves the label at the old count, whereas loading an empty
    // list with setClipData() brings it to 0.
    dialog->clear();
    QCOMPARE(list(dialog.get())->count(), 0);
    QCOMPARE(child<QLabel>(dialog.get(), "labelClip")->text(), QStringLiteral("2 Clip(s) /"));
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
}

void tst_ZuClipDialogHost::droppedRowConnectedOnce()
{
    auto dialog = makeDialog({record(0, 1000, 1), record(2000, 3000, 2), record(4000, 5000, 3)});
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    auto countReceivers = [](QWidget *w) {
        // The using-declaration names QObject's own member, so no downcast is needed.
        int (QObject::*count)(const char *) const = &RowProbe::receivers;
        return (w->*count)(SIGNAL(endTimeChanged(int)));
    };
    // Row 1 is not the one dragged, so its count serves as the reference for a properly connected
    // row.
    const int wired = countReceivers(ctrl->itemWidget(ctrl->item(1)));
    // A misspelt signal name would count 0 receivers on every row, and the comparisons below would
    // then pass without testing anything.
    QVERIFY(wired >= 2);

    // The user drags row 0 onto the last row, through the list's own drop handling.
    const QPoint target = ctrl->visualItemRect(ctrl->item(2)).center();
    // The caller owns the data, and it has to live until the drop has been handled, since the
    // three events only point to it.
    std::unique_ptr<QMimeData> data(ctrl->dragMimeData(0));
    QDragEnterEvent enter(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ctrl->viewport(), &enter);
    QDragMoveEvent move(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ctrl->viewport(), &move);
    QDropEvent drop(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ctrl->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(spans(dialog.get()), Spans({{2000, 3000}, {4000, 5000}, {0, 1000}}));
    // The drop leaves a new widget at row 2, which starts without connections. Too few receivers
    // would mean that its edits go unheard, too many that each edit is handled twice.
    auto *fresh = qobject_cast<ZuClipSegmentWidget *>(ctrl->itemWidget(ctrl->item(2)));
    QVERIFY(fresh);
    QCOMPARE(countReceivers(fresh), wired);
    QTRY_COMPARE(ctrl->currentRow(), 2);
    // A second notice wires nothing twice.
    Q_EMIT ctrl->segmentsChanged();
    for (int row = 0; row < 3; ++row)
        QCOMPARE(countReceivers(ctrl->itemWidget(ctrl->item(row))), wired);
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
    QCOMPARE(child<QLabel>(dialog.get(), "labelClip")->text(), QStringLiteral("3 Clip(s) /"));

    // The fresh row talks to the dialog: an edit in its end editor reaches the timeline.
    ctrl->setCurrentRow(2);
    auto *endEdit = child<ZuClipTimeEdit>(fresh, "clip_end_time");
    // The moved segment was 0..1000, so a timeline end of 7000 can only have come from this edit.
    endEdit->setTime(QTime(0, 0, 7));
    QTRY_COMPARE(player(dialog.get())->sliderBar->maxClip(), 7000);
}

void tst_ZuClipDialogHost::destroyedWhileAsking_data()
{
    QTest::addColumn<QString>("question");
    QTest::newRow("apply while converting") << "apply";
    QTest::newRow("reload") << "reload";
    QTest::newRow("close with unsaved changes") << "close";
}

void tst_ZuClipDialogHost::destroyedWhileAsking()
{
    // The host may destroy a window at any time, also while it asks the user something (the
    // item was removed, the conversion it asked about ended): the window's code after the
    // question must not run on the destroyed window.
    QFETCH(QString, question);
    HostLog host;
    // Makes Apply ask before it hands anything over; closing with changes asks the same question
    // while a conversion runs.
    host.converting = true;
    // The timer below deletes the dialog, so ownership is given up here; a unique_ptr would delete
    // it a second time. The QPointer turns null by itself when the dialog goes.
    QPointer<ZuClipDialog> dialog = makeDialog({record(0, 1000, 1)}).release();
    attachHost(dialog, &host);
    dialog->attributes[QStringLiteral("identification")] = 42u;
    // Apply and close only ask when there is a change, and the new clip provides one.
    QTest::mouseClick(button(dialog, "clip_new_clip"), Qt::LeftButton);
    QStringList asked;
    // Stands in for the host. The message box runs its own event loop while it waits, so the timer
    // fires in the middle of the dialog's call. It repeats because the box may not be up at the
    // first tick.
    QTimer host_;
    connect(&host_, &QTimer::timeout, this, [&asked, dialog] {
        auto *box = qobject_cast<ZuMessageBox *>(QApplication::activeModalWidget());
        if (!box || !dialog)
            return;
        // The text is read before the delete, as the box may go together with the dialog.
        auto *label = box->findChild<QLabel *>(QStringLiteral("zu_messagebox_text"));
        asked.append(label ? label->text() : QString());
        delete dialog.data();
    });
    host_.start(20);

    if (question == QLatin1String("apply")) {
        QTest::mouseClick(button(dialog, "applyButton"), Qt::LeftButton);
    } else if (question == QLatin1String("reload")) {
        // The reload question is posted and so comes after sendEvent() has returned; the retry
        // below runs the event loop in which it is asked and the dialog deleted.
        QVERIFY(QMetaObject::invokeMethod(dialog, "slotSetReloadTag", Q_ARG(bool, true)));
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(dialog, &activate);
    } else {
        dialog->close();
    }
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(asked.size(), 1);
    // Leaves time for anything still queued after the question. No apply, reload or close may
    // reach the host from a dialog that is gone.
    QTest::qWait(50);
    QCOMPARE(host.applies.size(), 0);
    QCOMPARE(host.reloads, QList<uint>());
    QCOMPARE(host.closes, 0);
}

// The class with Q_OBJECT is defined in this source file, so the output of moc has to be included
// here, after the definition.
QTEST_MAIN(tst_ZuClipDialogHost)
#include "tst_zuclipdialog_host.moc"
