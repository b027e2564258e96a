// Construction of the clip dialog: controls, types, units, the stored mode and the window size.

#include "zuclipdialog_testkit.h"

using namespace ZuTest;

namespace {

/// Reaches the protected receiver count of a button's click.
class ButtonProbe : public QToolButton
{
public:
    using QObject::receivers;
};

// Counts the connections to a button's click. It serves for comparing two buttons, since a button
// may have receivers that the caller knows nothing of.
int clickReceivers(QToolButton *button)
{
    // The using-declaration names QObject's own member, so no downcast is needed.
    int (QObject::*count)(const char *) const = &ButtonProbe::receivers;
    // The signature has to be spelled as the signal is declared, with its bool, or the count would
    // be 0.
    return (button->*count)(SIGNAL(clicked(bool)));
}

} // namespace

// The tests build real dialogs and look their parts up by object name or through the player. Two
// things outlive a dialog and are shared by the whole process: the stored preferences and the
// static minimum clip duration. Dialogs read both when built and may change them, so init() resets
// them before each test and each data row, and the tests can run in any order.
class tst_ZuClipDialogConstruction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void objectNamesAndKeys();
    void frameButtonsWithoutVideo();
    void noMergeLowersProcessMinimum();
    void leastClipTime_data();
    void leastClipTime();
    void sizeHintFollowsStoredMode();
    void destructorStoresMode();
    void smallHelpers();
};

void tst_ZuClipDialogConstruction::initTestCase()
{
    useTestPreferences();
}

void tst_ZuClipDialogConstruction::init()
{
    clearPreferences();
    // The base for the expected minimums below. Without it a dialog of TYPE_NO_MERGE, which lowers
    // the value to 2, would change the results of later tests.
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogConstruction::cleanup()
{
    // Runs the event loop until no top-level widget is left, hidden ones included, and fails if
    // one stays. So a window leaked by one test is caught there and not in the next.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// A selection, not every combination. TYPE(5) stands for a type that is neither of the two named
// ones and takes its own branch for the merge box.
void tst_ZuClipDialogConstruction::controls_data()
{
    QTest::addColumn<ZuClipDialog::TYPE>("type");
    QTest::addColumn<bool>("noVideo");
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<bool>("showClips");

    QTest::newRow("normal, video, ms, basic")
            << ZuClipDialog::TYPE_NORMAL << false << true << false;
    QTest::newRow("normal, video, s, advanced")
            << ZuClipDialog::TYPE_NORMAL << false << false << true;
    QTest::newRow("normal, no video, ms, advanced")
            << ZuClipDialog::TYPE_NORMAL << true << true << true;
    QTest::newRow("no merge, video, ms, basic")
            << ZuClipDialog::TYPE_NO_MERGE << false << true << false;
    QTest::newRow("no merge, no video, s, advanced")
            << ZuClipDialog::TYPE_NO_MERGE << true << false << true;
    QTest::newRow("other, video, ms, basic") << ZuClipDialog::TYPE(5) << false << true << false;
    QTest::newRow("other, no video, s, advanced") << ZuClipDialog::TYPE(5) << true << false << true;
}

void tst_ZuClipDialogConstruction::controls()
{
    QFETCH(ZuClipDialog::TYPE, type);
    QFETCH(bool, noVideo);
    QFETCH(bool, msMode);
    QFETCH(bool, showClips);

    // Has to be stored before the dialog is built, because the constructor takes its first mode
    // from it.
    ZuPref::setValue(QStringLiteral("showClips"), showClips);
    ZuClipDialog dialog(nullptr, QStringLiteral("movie.mp4"), type, noVideo, msMode);
    dialog.show();
    // isVisible() is false for every child until the window itself is shown, so the checks below
    // need this.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Clip - movie.mp4"));
    QCOMPARE(dialog.minimumWidth(), 760);

    ZupClipPlayer *p = player(&dialog);
    QVERIFY(p);
    QVERIFY(dialog.isAncestorOf(p));
    QCOMPARE(p->nextFrameButton->isVisible(), !noVideo);
    QCOMPARE(p->prevFrameButton->isVisible(), !noVideo);
    QCOMPARE(p->playAllSegmentsButton->isVisible(), type != ZuClipDialog::TYPE_NO_MERGE);
    // The time display reads the timeline's range in the dialog's unit.
    QCOMPARE(p->timelineUnit(), msMode ? 1 : 1000);

    // The mode from the preference.
    auto *modeButton = child<QToolButton>(&dialog, "clip_show_clip");
    QVERIFY(modeButton->isCheckable());
    QCOMPARE(modeButton->isChecked(), showClips);
    // The tip names the mode that a click leads to, not the current one.
    QCOMPARE(modeButton->toolTip(),
             showClips ? QStringLiteral("Show Basic Mode") : QStringLiteral("Show Advanced Mode"));
    // The segment controls belong to advanced mode, the start and end fields in the next loop to
    // basic mode. In either mode one group is shown and the other is not.
    for (const char *name : {"clip_segmentctrl", "clip_bottom_frame", "labelClip", "clip_new_clip",
                             "clip_segment_delete", "clip_moveup", "clip_movedown"})
        QVERIFY2(child<QWidget>(&dialog, name)->isVisible() == showClips, name);
    for (const char *name :
         {"label_info_start", "label_info_end", "info_start_time", "info_end_time"})
        QVERIFY2(child<QWidget>(&dialog, name)->isVisible() == !showClips, name);
    QVERIFY(child<QWidget>(&dialog, "labelDuration")->isVisible());
    // There is one Apply and one Close button, and they sit in the row of the current mode, so
    // their parent depends on it.
    QWidget *row = showClips ? child<QWidget>(&dialog, "clip_bottom_frame")
                             : child<QWidget>(&dialog, "clip_info_frame");
    QCOMPARE(button(&dialog, "applyButton")->parentWidget(), row);
    QCOMPARE(button(&dialog, "closeButton")->parentWidget(), row);

    // The merge box by type: shown for a normal dialog, hidden without merging, as the mode made
    // it otherwise.
    auto *merge = child<QCheckBox>(&dialog, "checkboxMerge");
    const bool mergeShown = type == ZuClipDialog::TYPE_NORMAL ? true
            : type == ZuClipDialog::TYPE_NO_MERGE             ? false
                                                              : showClips;
    // isVisible() also depends on the parents, isHidden() just on the box itself. A normal dialog
    // in basic mode has a box that is not hidden and yet not visible, because its row is not
    // shown; for TYPE(5) in basic mode the box itself is hidden.
    QCOMPARE(merge->isVisible(), mergeShown && showClips);
    QCOMPARE(merge->isHidden(), !mergeShown);

    // The initial status with no rows.
    QCOMPARE(p->sliderBar->type(), kTimelineThumbAndSpan);
    QCOMPARE(p->sliderBar->value(), 0);
    QVERIFY(!merge->isEnabled());
    QVERIFY(!p->playAllSegmentsButton->isEnabled());
    // With no rows a clip can be started but not ended, so the start point is enabled and the end
    // point is not. What needs an existing clip, such as split, delete, move and apply, is
    // disabled too.
    QVERIFY(p->startPointButton->isEnabled());
    QVERIFY(!p->endPointButton->isEnabled());
    QVERIFY(!p->prevMarkButton->isEnabled());
    QVERIFY(!p->nextMarkButton->isEnabled());
    QVERIFY(!p->splitButton->isEnabled());
    QVERIFY(!button(&dialog, "clip_segment_delete")->isEnabled());
    QVERIFY(!button(&dialog, "clip_moveup")->isEnabled());
    QVERIFY(!button(&dialog, "clip_movedown")->isEnabled());
    QVERIFY(!button(&dialog, "applyButton")->isEnabled());
    QVERIFY(button(&dialog, "closeButton")->isEnabled());
    QVERIFY(button(&dialog, "clip_new_clip")->isEnabled());
    QVERIFY(p->addClipButton->isEnabled());
    QCOMPARE(list(&dialog)->count(), 0);
    QCOMPARE(child<QLabel>(&dialog, "labelClip")->text(), QStringLiteral("0 Clip(s) /"));
}

// Pins the object names, which the other tests use for their lookups, and the tips, shortcuts and
// fixed settings. The dialog is not shown, so nothing here may depend on visibility.
void tst_ZuClipDialogConstruction::objectNamesAndKeys()
{
    ZuClipDialog dialog(nullptr, QStringLiteral("a"), ZuClipDialog::TYPE_NORMAL, false, true);

    for (const char *name :
         {"splitter", "clip_x_frame", "clip_info_frame", "clip_bottom_frame", "clip_new_clip",
          "clip_segment_delete", "clip_moveup", "clip_movedown", "applyButton", "closeButton",
          "clip_show_clip", "label_info_start", "label_info_end", "info_start_time",
          "info_end_time", "labelClip", "labelDuration", "checkboxMerge", "clip_segmentctrl"})
        QVERIFY2(child<QWidget>(&dialog, name), name);

    auto *splitter = child<QSplitter>(&dialog, "splitter");
    QCOMPARE(splitter->orientation(), Qt::Vertical);
    QVERIFY(!splitter->childrenCollapsible());
    QCOMPARE(splitter->widget(0), player(&dialog));
    QCOMPARE(splitter->widget(1), child<QWidget>(&dialog, "clip_x_frame"));
    QCOMPARE(child<QWidget>(&dialog, "clip_info_frame")->height(), 40);
    QCOMPARE(child<QWidget>(&dialog, "clip_segmentctrl")->focusPolicy(), Qt::NoFocus);
    // A property that was not set gives an invalid QVariant, so this also fails when it is
    // missing.
    QCOMPARE(child<QWidget>(&dialog, "clip_segmentctrl")->property("no_mac_qt_48"), QVariant(true));
    QCOMPARE(player(&dialog)->focusPolicy(), Qt::NoFocus);

    struct Expected
    {
        const char *name;
        const char *tip;
        QKeySequence key;
    };
    // The tip of the first button names T, but the button has no shortcut of its own; the other
    // three carry the key that their tip tells of.
    const Expected expected[] = {
            {"clip_new_clip", "New Clip (T)", QKeySequence()},
            {"clip_segment_delete", "Delete Clip (Delete)", QKeySequence(QKeySequence::Delete)},
            {"clip_moveup", "Move Up (Ctrl+Up)", QKeySequence(Qt::CTRL | Qt::Key_Up)},
            {"clip_movedown", "Move Down (Ctrl+Down)", QKeySequence(Qt::CTRL | Qt::Key_Down)},
    };
    for (const Expected &e : expected) {
        QPushButton *b = button(&dialog, e.name);
        QCOMPARE(b->toolTip(), QString::fromLatin1(e.tip));
        QCOMPARE(b->shortcut(), e.key);
    }
    for (const char *name : {"clip_moveup", "clip_movedown"}) {
        // Holding the button down moves the clip on step by step, after half a second's delay.
        QVERIFY(button(&dialog, name)->autoRepeat());
        QCOMPARE(button(&dialog, name)->autoRepeatDelay(), 500);
    }
    auto *start = child<ZuClipTimeEdit>(&dialog, "info_start_time");
    QCOMPARE(start->displayFormat(), QStringLiteral("hh:mm:ss.zzz"));
    QCOMPARE(start->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    QCOMPARE(child<QCheckBox>(&dialog, "checkboxMerge")->text(),
             QStringLiteral("Output segments as a whole one"));
    QVERIFY(!child<QCheckBox>(&dialog, "checkboxMerge")->isChecked());
    QCOMPARE(button(&dialog, "applyButton")->text(), QStringLiteral("Apply"));
    QCOMPARE(button(&dialog, "closeButton")->text(), QStringLiteral("Close"));
}

// Builds two dialogs that differ in noVideo and compares the same button in both.
void tst_ZuClipDialogConstruction::frameButtonsWithoutVideo()
{
    ZuClipDialog video(nullptr, QStringLiteral("a"), ZuClipDialog::TYPE_NORMAL, false, true);
    ZuClipDialog audio(nullptr, QStringLiteral("b"), ZuClipDialog::TYPE_NORMAL, true, true);
    // Without pictures the frame steps are hidden and left unconnected to the dialog.
    for (auto pick : {&ZupClipPlayer::nextFrameButton, &ZupClipPlayer::prevFrameButton}) {
        QToolButton *withVideo = player(&video)->*pick;
        QToolButton *without = player(&audio)->*pick;
        // isHidden() and not isVisible(), since neither dialog is shown and isVisible() would be
        // false for both.
        QVERIFY(!withVideo->isHidden());
        QVERIFY(without->isHidden());
        // Exactly one receiver less, the dialog's own connection. The difference is compared
        // because the button may have other receivers in both cases.
        QCOMPARE(clickReceivers(without), clickReceivers(withVideo) - 1);
    }
}

// The minimum is static, so building one dialog of TYPE_NO_MERGE changes it for those built
// afterwards. The inner scopes destroy the first two dialogs, which shows that the lowered value
// does not go away with its dialog.
void tst_ZuClipDialogConstruction::noMergeLowersProcessMinimum()
{
    {
        ZuClipDialog normal(nullptr, QStringLiteral("a"), ZuClipDialog::TYPE_NORMAL, false, true);
        QCOMPARE(ZuClipDialog::ms_minClipDuration, 1000);
        QCOMPARE(player(&normal)->sliderBar->leastClipTime(), 1000);
    }
    {
        ZuClipDialog noMerge(nullptr, QStringLiteral("b"), ZuClipDialog::TYPE_NO_MERGE, false, true);
        QCOMPARE(ZuClipDialog::ms_minClipDuration, 2);
        QCOMPARE(player(&noMerge)->sliderBar->leastClipTime(), 2);
    }
    // Process-wide: a later normal dialog keeps the lowered minimum.
    ZuClipDialog later(nullptr, QStringLiteral("c"), ZuClipDialog::TYPE_NORMAL, false, true);
    QCOMPARE(ZuClipDialog::ms_minClipDuration, 2);
    QCOMPARE(player(&later)->sliderBar->leastClipTime(), 2);
}

// The expected values are in the timeline's unit. In seconds mode the milliseconds are divided by
// 1000 without rounding up: 1000 gives 1, and the 2 of a dialog without merging gives 0. The last
// row expects 1 although rows without merging ran before it, which holds because init() runs
// between rows.
void tst_ZuClipDialogConstruction::leastClipTime_data()
{
    QTest::addColumn<ZuClipDialog::TYPE>("type");
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<int>("expected");

    QTest::newRow("normal ms") << ZuClipDialog::TYPE_NORMAL << true << 1000;
    QTest::newRow("normal s") << ZuClipDialog::TYPE_NORMAL << false << 1;
    QTest::newRow("no merge ms") << ZuClipDialog::TYPE_NO_MERGE << true << 2;
    QTest::newRow("no merge s") << ZuClipDialog::TYPE_NO_MERGE << false << 0;
    QTest::newRow("other s") << ZuClipDialog::TYPE(7) << false << 1;
}

void tst_ZuClipDialogConstruction::leastClipTime()
{
    QFETCH(ZuClipDialog::TYPE, type);
    QFETCH(bool, msMode);
    QFETCH(int, expected);
    ZuClipDialog dialog(nullptr, QStringLiteral("a"), type, false, msMode);
    QCOMPARE(player(&dialog)->sliderBar->leastClipTime(), expected);
}

// The hint is worked out from the preference at each call: 582 high for basic mode, also when
// nothing is stored, and 402 for advanced.
void tst_ZuClipDialogConstruction::sizeHintFollowsStoredMode()
{
    ZuClipDialog dialog(nullptr, QStringLiteral("a"), ZuClipDialog::TYPE_NORMAL, false, true);
    QCOMPARE(dialog.sizeHint(), QSize(620, 582));
    ZuPref::setValue(QStringLiteral("showClips"), true);
    QCOMPARE(dialog.sizeHint(), QSize(620, 402));

    // The current mode does not count, only the stored one.
    dialog.show();
    // The dialog was built before the preference was set, so it is still in basic mode and this
    // click turns advanced mode on.
    QTest::mouseClick(child<QToolButton>(&dialog, "clip_show_clip"), Qt::LeftButton);
    QVERIFY(child<QToolButton>(&dialog, "clip_show_clip")->isChecked());
    QCOMPARE(dialog.sizeHint(), QSize(620, 402));
    ZuPref::remove(QStringLiteral("showClips"));
    // The dialog is still in advanced mode here, yet the hint is back at the basic size. This is
    // the step that tells the stored mode from the current one.
    QCOMPARE(dialog.sizeHint(), QSize(620, 582));
}

// The mode is written when the dialog is destroyed, not when the button is clicked. The inner
// scopes end each dialog's life before the preference is read.
void tst_ZuClipDialogConstruction::destructorStoresMode()
{
    {
        ZuClipDialog dialog(nullptr, QStringLiteral("a"), ZuClipDialog::TYPE_NORMAL, false, true);
        dialog.show();
        QTest::mouseClick(child<QToolButton>(&dialog, "clip_show_clip"), Qt::LeftButton);
        QCOMPARE(ZuPref::value(QStringLiteral("showClips"), false).toBool(), false);
    }
    // The fallback is false, so true can come just from a stored value. The last check turns this
    // round with a fallback of true.
    QCOMPARE(ZuPref::value(QStringLiteral("showClips"), false).toBool(), true);
    {
        ZuClipDialog dialog(nullptr, QStringLiteral("a"), ZuClipDialog::TYPE_NORMAL, false, true);
        // The second dialog starts in the mode that the first one left, and the click takes it
        // back to basic.
        QVERIFY(child<QToolButton>(&dialog, "clip_show_clip")->isChecked());
        QTest::mouseClick(child<QToolButton>(&dialog, "clip_show_clip"), Qt::LeftButton);
    }
    QCOMPARE(ZuPref::value(QStringLiteral("showClips"), true).toBool(), false);
}

void tst_ZuClipDialogConstruction::smallHelpers()
{
    ZuClipDialog dialog(nullptr, QStringLiteral("a"), ZuClipDialog::TYPE_NORMAL, false, true);
    // A null and an empty string are both refused; the return value tells whether a path was
    // taken.
    QVERIFY(!dialog.setDefaultThum(QString()));
    QVERIFY(!dialog.setDefaultThum(QStringLiteral("")));
    QVERIFY(dialog.setDefaultThum(QStringLiteral("/some/picture.png")));
    QVERIFY(dialog.previewWidget());

    dialog.setFilename(QStringLiteral("other.mkv"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Clip - other.mkv"));

    // Stored as given, in both units; the timeline of an existing dialog keeps its own.
    ZuClipDialog::setMinimumClipDuration(1500);
    QCOMPARE(ZuClipDialog::ms_minClipDuration, 1500);
    QCOMPARE(ZuClipSegmentWidget::s_minClipDuration, 1500);
    // The timeline took its minimum when the dialog was built, at 1000, so the new 1500 does not
    // reach it.
    QCOMPARE(player(&dialog)->sliderBar->leastClipTime(), 1000);

    // 3723004 ms is 3600000 + 120000 + 3000 + 4, that is 1 h, 2 min, 3 s and 4 ms. The flag
    // chooses the unit: with false the number counts seconds.
    QCOMPARE(ZuClipDialog::fromIntVal(3723004, true), QTime(1, 2, 3, 4));
    QCOMPARE(ZuClipDialog::fromIntVal(3723, false), QTime(1, 2, 3));
    // Read as seconds the same number is some 43 days, more than a QTime can hold, so the result
    // is invalid. A negative value gives an invalid time as well, so callers have to check
    // isValid().
    QVERIFY(!ZuClipDialog::fromIntVal(3723004, false).isValid());
    QVERIFY(!ZuClipDialog::fromIntVal(-5, true).isValid());
}

QTEST_MAIN(tst_ZuClipDialogConstruction)
#include "tst_zuclipdialog_construction.moc"
