// Display modes, keys, translation and the information editors of the clip dialog.

#include "zuclipdialog_testkit.h"

#include <zulangitemmodel.h>

#include <QFile>
#include <QFocusEvent>
#include <QScreen>

using namespace ZuTest;

// Drives the clip dialog through real clicks, key presses and focus events, and checks what the
// user and the host then see: the layout and height of each display mode, the tab order, Escape
// and Space, the time editors and the translated texts. Each test builds a dialog of its own,
// mostly through makeDialog(). The preferences and the current language are shared by the whole
// process, so init() resets the former before a test and cleanup() the latter after it.
class tst_ZuClipDialogModes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void switching_data();
    void switching();
    void advancedHeightSettles();
    void advancedStaysOnScreen();
    void tabOrder_data();
    void tabOrder();
    void returnAndEnterDoNothing();
    void escapeCloses();
    void spaceByPlayerState();
    void spaceResumesPlayAllAsPlainPlayback();
    void infoEditorsValidate();
    void rowFocusMakesItCurrent();
    void switchingLeavesSegmentsAlone_data();
    void switchingLeavesSegmentsAlone();
    void retranslation();

private:
    std::unique_ptr<ZuClipDialog> makeDialog(int rows, bool showClips);
};

void tst_ZuClipDialogModes::initTestCase()
{
    useTestPreferences();
    // The catalogue name is the stem of the files in the i18n directory of the build, such as
    // zudialogtest_br.qm, which retranslation() looks for.
    ZuLangItemModel::addCatalogue(QStringLiteral("zudialogtest"));
    ZuLangItemModel::addTranslationDirectory(QStringLiteral(ZU_TEST_BUILD_DIR "/i18n"));
}

void tst_ZuClipDialogModes::init()
{
    // A test may store showClips, and the next one must not inherit it. The minimum of 1000 ms is
    // what the corrected times in infoEditorsValidate() are computed from.
    clearPreferences();
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogModes::cleanup()
{
    // Runs after a failed test too, so a retranslation() that stops halfway does not leave its
    // language to the next test. The dialogs are locals of the tests and have been destroyed by
    // now; a top-level widget that stays fails the test.
    ZuLangItemModel::setCurrentLangName(QStringLiteral("en"));
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogModes::makeDialog(int rows, bool showClips)
{
    DialogOptions options;
    // Rows last 2000 ms with gaps of 1000 ms between them: three rows give 0-2000, 3000-5000 and
    // 6000-8000, numbered from 1.
    for (int i = 0; i < rows; ++i)
        options.records << record(i * 3000, i * 3000 + 2000, i + 1);
    options.showClips = showClips;
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the test kit's function.
    return ZuTest::makeDialog(options);
}

void tst_ZuClipDialogModes::switching_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("startAdvanced");

    // The counts lie on both sides of the two rows from which a switch counts as a change, and
    // both starting modes are covered.
    QTest::newRow("no rows, from basic") << 0 << false;
    QTest::newRow("one row, from basic") << 1 << false;
    QTest::newRow("two rows, from basic") << 2 << false;
    QTest::newRow("three rows, from advanced") << 3 << true;
    QTest::newRow("one row, from advanced") << 1 << true;
}

void tst_ZuClipDialogModes::switching()
{
    QFETCH(int, rows);
    QFETCH(bool, startAdvanced);

    auto dialog = makeDialog(rows, startAdvanced);
    auto *mode = child<QToolButton>(dialog.get(), "clip_show_clip");
    QPushButton *apply = button(dialog.get(), "applyButton");
    // The baseline for the checks below: loading the records alone is not a change, so an enabled
    // button later comes from the switch.
    QVERIFY(!apply->isEnabled());

    QTest::mouseClick(mode, Qt::LeftButton);
    const bool advanced = !startAdvanced;
    QCOMPARE(mode->isChecked(), advanced);
    QCOMPARE(list(dialog.get())->isVisible(), advanced);
    QCOMPARE(child<QWidget>(dialog.get(), "info_start_time")->isVisible(), !advanced);
    // There is one Apply button for both modes, and the switch gives it another parent: the bottom
    // frame in advanced mode, the information frame in basic mode.
    QCOMPARE(apply->parentWidget(),
             child<QWidget>(dialog.get(), advanced ? "clip_bottom_frame" : "clip_info_frame"));
    QCOMPARE(mode->toolTip(),
             advanced ? QStringLiteral("Show Basic Mode") : QStringLiteral("Show Advanced Mode"));
    // Read after the switch. In basic mode both widgets are hidden, but a hidden widget keeps its
    // last size, and that is the amount by which the minimum falls short of 582.
    const int listAndBottom = list(dialog.get())->height()
            + child<QWidget>(dialog.get(), "clip_bottom_frame")->height();
    if (advanced)
        QCOMPARE(dialog->minimumHeight(), 582);
    else
        QCOMPARE(dialog->minimumHeight(), 582 - listAndBottom);
    // With two segments or more a switch counts as a change.
    QCOMPARE(apply->isEnabled(), rows >= 2);

    // Going back to the starting mode does not take the change back: with two rows or more Apply
    // stays enabled.
    QTest::mouseClick(mode, Qt::LeftButton);
    QCOMPARE(mode->isChecked(), startAdvanced);
    QCOMPARE(apply->isEnabled(), rows >= 2);
}

void tst_ZuClipDialogModes::advancedHeightSettles()
{
    auto dialog = makeDialog(2, false);
    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    auto *x = child<QWidget>(dialog.get(), "clip_x_frame");
    auto parts = [&] {
        return list(dialog.get())->height()
                + child<QWidget>(dialog.get(), "clip_bottom_frame")->height()
                + child<QWidget>(dialog.get(), "clip_info_frame")->height();
    };
    // The layout may settle only once events have run, so both sides are read afresh until they
    // agree; parts is a lambda for that reason.
    QTRY_COMPARE(x->height(), parts());
    QVERIFY(dialog->minimumHeight() >= 582);
}

void tst_ZuClipDialogModes::advancedStaysOnScreen()
{
    auto dialog = makeDialog(2, false);
    // The frame around the window is known only once it is on screen, and the position below is
    // computed from the frame's height.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QRect available = dialog->screen()->availableGeometry();
    // Puts the frame's last line on the last usable one. QRect::bottom() is top + height - 1,
    // hence the + 1: with a bottom of 1079 and a frame 400 high, y is 680 and the frame ends at
    // 1079. Any growth must then move the window up.
    dialog->move(dialog->x(), available.bottom() - dialog->frameGeometry().height() + 1);
    const int basicHeight = dialog->height();

    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    // The window grows, unless it already fills the height available.
    QVERIFY(dialog->height() > basicHeight || dialog->height() == available.height());
    QVERIFY(dialog->height() <= available.height());
    QVERIFY(dialog->frameGeometry().bottom() <= available.bottom());
}

void tst_ZuClipDialogModes::tabOrder_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("basic") << false
                           << QStringList{"clip_show_clip", "info_start_time", "info_end_time",
                                          "applyButton", "closeButton"};
    QTest::newRow("advanced") << true << QStringList{"clip_show_clip",      "clip_new_clip",
                                                     "clip_segment_delete", "clip_moveup",
                                                     "clip_movedown",       "clip_start_time",
                                                     "clip_end_time",       "checkboxMerge",
                                                     "applyButton",         "closeButton"};
}

void tst_ZuClipDialogModes::tabOrder()
{
    QFETCH(bool, advanced);
    QFETCH(QStringList, order);

    // Starts in the other mode, so that the click below arrives in the one under test.
    auto dialog = makeDialog(3, !advanced);
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    // The middle row has a neighbour above and one below, so it can move either way.
    ctrl->setCurrentRow(1);
    // The switch sets the order of the mode it goes to; three rows make every button usable.
    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    auto *mode = child<QToolButton>(dialog.get(), "clip_show_clip");
    mode->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), mode);

    // Tab walks the sections of a time editor before it leaves it, so count the controls.
    auto named = [] {
        // The focus may sit on an inner widget without a name; the nearest named ancestor stands
        // for the control.
        QWidget *focus = QApplication::focusWidget();
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        return focus ? focus->objectName() : QString();
    };
    QStringList seen{named()};
    // Stops as soon as enough controls have been seen. The bound of 60 presses ends the loop when
    // the focus stays put, and the comparison then shows how far it got.
    for (int presses = 0; presses < 60 && seen.size() < order.size(); ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // A press that only moves to the next section of a time editor yields the same name again
        // and is not recorded.
        if (named() != seen.last())
            seen << named();
    }
    QCOMPARE(seen, order);
    // The row's editors belong to the current row.
    if (advanced)
        QCOMPARE(child<QWidget>(ctrl->itemWidget(ctrl->item(1)), "clip_start_time")->isEnabled(),
                 true);
}

void tst_ZuClipDialogModes::returnAndEnterDoNothing()
{
    HostLog host;
    auto dialog = makeDialog(2, true);
    attachHost(dialog.get(), &host);
    // Makes a change first, so that Apply is enabled and a key that triggered it would show in the
    // host's log.
    QTest::mouseClick(button(dialog.get(), "clip_movedown"), Qt::LeftButton);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    // Return is the main key and Enter the one on the keypad; Qt reports them as different keys.
    QTest::keyClick(dialog.get(), Qt::Key_Enter);
    QVERIFY(dialog->isVisible());
    QVERIFY(host.order.isEmpty());
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());
}

void tst_ZuClipDialogModes::escapeCloses()
{
    HostLog host;
    auto dialog = makeDialog(2, true);
    attachHost(dialog.get(), &host);
    QTest::mouseClick(button(dialog.get(), "clip_movedown"), Qt::LeftButton);
    {
        // With changes, Escape goes through the question: Cancel keeps the window.
        BoxAnswerer answerer({QDialogButtonBox::Cancel});
        // The question is asked and answered within this call, so the answerer has to exist before
        // it and the checks can follow without waiting.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY(dialog->isVisible());
    }
    {
        BoxAnswerer answerer({QDialogButtonBox::No});
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        // Answering No closes the window, and closeClip is all the host hears.
        QCOMPARE(host.order, QStringList{QStringLiteral("closeClip")});
    }
}

void tst_ZuClipDialogModes::spaceByPlayerState()
{
    auto dialog = makeDialog(2, true);
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(openTestSource(p, 10000));

    // Stopped: Space plays, as the Play button does.
    QVERIFY(p->isStoped());
    // The key goes to the dialog itself rather than to a button, so it is the dialog's own
    // handling that is tested. The player changes state a little later, hence the polling after
    // each press.
    QTest::keyClick(dialog.get(), Qt::Key_Space);
    QTRY_VERIFY(p->isPlaying());
    QVERIFY(!p->pauseButton->isHidden());

    QTest::keyClick(dialog.get(), Qt::Key_Space);
    QTRY_VERIFY(p->isPaused());
    QVERIFY(p->pauseButton->isHidden());
    QVERIFY(!p->playButton->isHidden());
    QVERIFY(p->playButton->isEnabled());

    QTest::keyClick(dialog.get(), Qt::Key_Space);
    QTRY_VERIFY(p->isPlaying());
    QVERIFY(!p->pauseButton->isHidden());
    QVERIFY(p->playButton->isHidden());
    QTest::mouseClick(p->stopButton, Qt::LeftButton);
    QTRY_VERIFY(p->isStoped());
}

void tst_ZuClipDialogModes::spaceResumesPlayAllAsPlainPlayback()
{
    auto dialog = makeDialog(2, true);
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(openTestSource(p, 10000));
    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    QTRY_VERIFY(p->isPlaying());
    // While all segments play as a run the timeline is locked; this is the state that the second
    // Space must not bring back.
    QVERIFY(!p->sliderBar->dragable());
    QTest::keyClick(dialog.get(), Qt::Key_Space);
    QTRY_VERIFY(p->isPaused());
    // Pausing ends the run as far as the buttons go: play-all can be started again until plain
    // playback resumes.
    QVERIFY(p->playAllSegmentsButton->isEnabled());

    QTest::keyClick(dialog.get(), Qt::Key_Space);
    QTRY_VERIFY(p->isPlaying());
    // No longer a run: the timeline can be dragged and play-all waits for the stop.
    QVERIFY(p->sliderBar->dragable());
    QVERIFY(!p->playAllSegmentsButton->isEnabled());
    QVERIFY(button(dialog.get(), "clip_new_clip")->isEnabled());
    QTest::mouseClick(p->stopButton, Qt::LeftButton);
    QTRY_VERIFY(p->isStoped());
}

void tst_ZuClipDialogModes::infoEditorsValidate()
{
    // Must be stored before the dialog is built for it to open in basic mode, where the
    // information editors are shown.
    ZuPref::setValue(QStringLiteral("showClips"), false);
    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, true, true);
    dialog.setSourceTimeInfo(20000, 0);
    dialog.setClipData({record(0, 10000, 1, 0, 20000)});
    dialog.show();
    auto *start = child<ZuClipTimeEdit>(&dialog, "info_start_time");
    auto *end = child<ZuClipTimeEdit>(&dialog, "info_end_time");
    ZuClipSegmentCtrl *ctrl = list(&dialog);

    // Closer to the end than the minimum: refused while typing...
    start->setTime(QTime(0, 0, 9, 500));
    // A plain wait, because the start is 0 already and a polling check would pass before a late
    // update could arrive. 9500 is only 500 ms before the end at 10000, less than the minimum of
    // 1000.
    QTest::qWait(20);
    QCOMPARE(ctrl->segmentInfo(0)->startTime, 0);
    QVERIFY(!button(&dialog, "applyButton")->isEnabled());
    // ...and corrected by Return.
    QTest::keyClick(start, Qt::Key_Return);
    // The latest start allowed is the end less the minimum: 10000 - 1000 = 9000.
    QCOMPARE(start->time(), QTime(0, 0, 9));
    QTRY_COMPARE(ctrl->segmentInfo(0)->startTime, 9000);
    QCOMPARE(player(&dialog)->sliderBar->minClip(), 9000);
    QVERIFY(button(&dialog, "applyButton")->isEnabled());
    QVERIFY(dialog.isVisible());

    // Leaving the end editor below start + minimum puts it exactly there.
    start->setTime(QTime(0, 0, 2));
    // 2000 leaves 8000 ms to the end, so it is taken over without Return or a change of focus.
    QTRY_COMPARE(ctrl->segmentInfo(0)->startTime, 2000);
    end->setTime(QTime(0, 0, 2, 500));
    QTest::qWait(20);
    QCOMPARE(ctrl->segmentInfo(0)->endTime, 10000);
    // Sent by hand, so the test does not depend on the window system giving the window focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(end, &focusOut);
    // 2500 is 500 ms after the start, so the end becomes 2000 + 1000 = 3000. Only then do the
    // record and the slider follow.
    QCOMPARE(end->time(), QTime(0, 0, 3));
    QTRY_COMPARE(ctrl->segmentInfo(0)->endTime, 3000);
    QCOMPARE(player(&dialog)->sliderBar->maxClip(), 3000);
}

void tst_ZuClipDialogModes::rowFocusMakesItCurrent()
{
    auto dialog = makeDialog(3, true);
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    QCOMPARE(ctrl->currentRow(), 0);
    QWidget *row = ctrl->itemWidget(ctrl->item(2));
    auto *edit = child<ZuClipTimeEdit>(row, "clip_start_time");
    QVERIFY(edit);
    // Only the focus event is sent, without a click, so the selection can come from nothing but
    // the editor gaining focus.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &focusIn);
    QTRY_COMPARE(ctrl->currentRow(), 2);
    // The slider shows the new current row: row 2 starts at 2 * 3000.
    QCOMPARE(player(dialog.get())->sliderBar->minClip(), 6000);
}

void tst_ZuClipDialogModes::switchingLeavesSegmentsAlone_data()
{
    QTest::addColumn<QString>("focused");
    QTest::newRow("Close") << QStringLiteral("closeButton");
    QTest::newRow("Apply") << QStringLiteral("applyButton");
    QTest::newRow("merge check") << QStringLiteral("checkboxMerge");
}

// A switch to the basic mode moves or hides the focused widget; the focus must not wander
// through the rows' editors, which would select rows and correct a record stored the wrong way
// round that nobody edited.
void tst_ZuClipDialogModes::switchingLeavesSegmentsAlone()
{
    QFETCH(QString, focused);
    ZuPref::setValue(QStringLiteral("showClips"), true);
    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("item"),
                                                 ZuClipDialog::TYPE_NORMAL, true, true);
    dialog->setSourceTimeInfo(10000, 0);
    // The first record ends before it starts. Had its editors been visited and corrected, its
    // times would differ from these at the end.
    const Spans stored{{6000, 3000}, {0, 2000}, {7000, 9000}};
    QList<SegmentInfo> records;
    for (const auto &span : stored)
        records << record(span.first, span.second, records.size() + 1);
    dialog->setClipData(records);
    dialog->show();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    // Makes the reversed record the current row before the focus goes to the widget under test.
    QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ctrl->visualItemRect(ctrl->item(0)).center());
    QCOMPARE(ctrl->currentRow(), 0);
    auto *target = child<QWidget>(dialog.get(), focused.toLatin1().constData());
    QVERIFY(target);
    // A disabled widget cannot take the focus, and Apply is disabled as long as nothing has
    // changed.
    target->setEnabled(true);
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);

    QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
    QVERIFY(!ctrl->isVisible());
    // Both the times and the current row must be as before: the first shows that no editor
    // corrected a record, the second that none selected its row.
    QCOMPARE(spans(dialog.get()), stored);
    QCOMPARE(ctrl->currentRow(), 0);
}

void tst_ZuClipDialogModes::retranslation()
{
    if (!QFile::exists(QStringLiteral(ZU_TEST_BUILD_DIR "/i18n/zudialogtest_br.qm")))
        QSKIP("the test catalogues were not built (Qt Linguist tools missing)");

    auto dialog = makeDialog(2, false);
    QCOMPARE(dialog->minimumWidth(), 760);
    // Renewing the texts in the same language must leave the width as it was.
    dialog->retranslate();
    QCOMPARE(dialog->minimumWidth(), 760);
    QCOMPARE(child<QLabel>(dialog.get(), "labelClip")->text(),
             QStringLiteral("Clip:2 segments (Total)"));

    // Switching the language asks every window for its texts again.
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("br")));
    dialog->retranslate();
    // The minimum width depends on the language: 760 in English, 790 here and in German below.
    QCOMPARE(dialog->minimumWidth(), 790);
    QCOMPARE(button(dialog.get(), "applyButton")->text(), QStringLiteral("Aplicar"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Corte - item"));
    QCOMPARE(child<QToolButton>(dialog.get(), "clip_show_clip")->toolTip(),
             QStringLiteral("Modo avançado"));

    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("de")));
    dialog->retranslate();
    QCOMPARE(button(dialog.get(), "applyButton")->text(), QStringLiteral("Anwenden"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Schnitt - item"));
    QCOMPARE(dialog->minimumWidth(), 790);

    // Nothing else renews the texts: a language change event alone leaves them.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(dialog.get(), &change);
    QCOMPARE(button(dialog.get(), "applyButton")->text(), QStringLiteral("Anwenden"));
}

QTEST_MAIN(tst_ZuClipDialogModes)
#include "tst_zuclipdialog_modes.moc"
