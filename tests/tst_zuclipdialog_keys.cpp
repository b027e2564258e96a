// The dialog's keys through real key events: they act whatever has the focus (a time editor
// too), at the press and not an animated click later, with the button shown pressed; a time
// editor being typed into keeps the keys it uses; Space plays from stopped and never clicks the
// focused button, Return and Enter press it; a click on the picture or the timeline takes the
// focus from an editor; on a focused timeline the keys are the dialog's, and F6 moves the focus
// to the timeline and back.

#include "zuclipdialog_testkit.h"

#include <zumediavideoview.h>

#include <QAccessible>
#include <QTemporaryDir>

using namespace ZuTest;

namespace {

/// Gives \a widget the focus, as a click into it would; false if it does not take it.
bool focus(QWidget *widget)
{
    widget->setFocus();
    return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; });
}

} // namespace

class tst_ZuClipDialogKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void buttonKeysActAtOnce_data();
    void buttonKeysActAtOnce();
    void movesWithoutButtons_data();
    void movesWithoutButtons();
    void heldKeys_data();
    void heldKeys();
    void typingKeepsEditorKeys();
    void playPauseKeys();
    void spaceNeverClicksFocusedButton();
    void returnPressesFocusedButton_data();
    void returnPressesFocusedButton();
    void clickTakesFocusFromEditor_data();
    void clickTakesFocusFromEditor();
    void toolTipsNameKeys();

private:
    std::unique_ptr<ZuClipDialog> makeDialog(bool advanced);
    static int shownFrame(ZupClipPlayer *p)
    {
        return frameNumber(p->makeCurrentVideoDataToImage());
    }

    QTemporaryDir m_tmp;
};

void tst_ZuClipDialogKeys::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    useTestPreferences();
}

void tst_ZuClipDialogKeys::init()
{
    clearPreferences();
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogKeys::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogKeys::makeDialog(bool advanced)
{
    DialogOptions options;
    options.records = {record(0, 10000, 1)};
    options.showClips = advanced;
    options.noVideo = false;
    options.source = QStringLiteral("duration=10,size=64x48,rate=25");
    options.timelineDir = m_tmp.path();
    auto dialog = ZuTest::makeDialog(options);
    if (!dialog)
        return nullptr;
    ZupClipPlayer *p = player(dialog.get());
    QApplication::setActiveWindow(dialog.get());
    if (!QTest::qWaitForWindowActive(dialog.get()))
        return nullptr;
    if (!seekTestSource(p, 4000))
        return nullptr;
    p->sliderBar->setValue(4000);
    dialog->updateUiState();
    return dialog;
}

void tst_ZuClipDialogKeys::buttonKeysActAtOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("frameStep"); // the change of the frame on screen, 0: not checked

    const auto none = int(Qt::NoModifier);
    QTest::newRow("E: set start point") << "clip_start_point" << int(Qt::Key_E) << none << 0;
    QTest::newRow("R: set end point") << "clip_end_point" << int(Qt::Key_R) << none << 0;
    QTest::newRow("S: split") << "clip_video_split" << int(Qt::Key_S) << none << 0;
    QTest::newRow("T: new clip") << "clip_add_clip" << int(Qt::Key_T) << none << 0;
    QTest::newRow("N: next mark") << "clip_next_mark" << int(Qt::Key_N) << none << 0;
    QTest::newRow("B: next frame") << "clip_next_frame" << int(Qt::Key_B) << none << 1;
    QTest::newRow("Right: next frame") << "clip_next_frame" << int(Qt::Key_Right) << none << 1;
    QTest::newRow("period: next frame") << "clip_next_frame" << int(Qt::Key_Period) << none << 1;
    QTest::newRow("V: previous frame") << "clip_prev_frame" << int(Qt::Key_V) << none << -1;
    QTest::newRow("Left: previous frame") << "clip_prev_frame" << int(Qt::Key_Left) << none << -1;
    QTest::newRow("comma: previous frame") << "clip_prev_frame" << int(Qt::Key_Comma) << none << -1;
    QTest::newRow("J: previous frame") << "clip_prev_frame" << int(Qt::Key_J) << none << -1;
    QTest::newRow("Ctrl+Down: move down")
            << "clip_movedown" << int(Qt::Key_Down) << int(Qt::ControlModifier) << 0;
}

void tst_ZuClipDialogKeys::buttonKeysActAtOnce()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, frameStep);
    auto dialog = makeDialog(false);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    auto *target = dialog->findChild<QAbstractButton *>(button);
    QVERIFY(target);
    if (button == QLatin1String("clip_movedown")) {
        // Two rows, the first current, in advanced mode.
        QTest::keyClick(dialog.get(), Qt::Key_T);
        list(dialog.get())->setCurrentRow(0);
        dialog->updateUiState();
    }
    QVERIFY(target->isVisible() && target->isEnabled());

    // The focus is in a time editor, as after the user typed a start.
    auto *editor = button == QLatin1String("clip_movedown")
            ? rowWidget(dialog.get(), 0)->startTimeEdit
            : child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    QVERIFY(focus(editor));
    const int before = shownFrame(p);

    QSignalSpy clicks(target, &QAbstractButton::clicked);
    QTest::keyPress(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // At the press itself, shown pressed.
    QCOMPARE(clicks.count(), 1);
    QVERIFY(target->isDown());
    QTest::keyRelease(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!target->isDown());
    QTest::qWait(150);
    QCOMPARE(clicks.count(), 1);
    if (frameStep != 0)
        QTRY_COMPARE(shownFrame(p), before + frameStep);
}

void tst_ZuClipDialogKeys::movesWithoutButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("frame"); // on screen afterwards, from frame 100 (4 s)
    QTest::addColumn<bool>("onTimeline"); // the focus there (by F6), else in a row's editor

    const int none = Qt::NoModifier;
    QTest::newRow("Shift+Right: one second on")
            << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 125 << false;
    QTest::newRow("Shift+Left: one second back")
            << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 75 << false;
    QTest::newRow("Home: start of the source") << int(Qt::Key_Home) << none << 0 << false;
    QTest::newRow("End: end of the source") << int(Qt::Key_End) << none << 249 << false;
    // On a focused timeline the keys are the dialog's too.
    QTest::newRow("timeline, Left: one frame back") << int(Qt::Key_Left) << none << 99 << true;
    QTest::newRow("timeline, Right: one frame on") << int(Qt::Key_Right) << none << 101 << true;
    QTest::newRow("timeline, Shift+Right: one second on")
            << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 125 << true;
    QTest::newRow("timeline, Page Down: ten seconds back, at most to the start")
            << int(Qt::Key_PageDown) << none << 0 << true;
    QTest::newRow("timeline, Page Up: ten seconds on, at most to the end")
            << int(Qt::Key_PageUp) << none << 249 << true;
    QTest::newRow("timeline, Home: start of the source") << int(Qt::Key_Home) << none << 0 << true;
}

void tst_ZuClipDialogKeys::movesWithoutButtons()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, frame);
    QFETCH(bool, onTimeline);
    auto dialog = makeDialog(true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    QCOMPARE(shownFrame(p), 100);
    // A row's editor has the focus but nothing was typed: the key moves the player.
    ZuClipTimeEdit *editor = rowWidget(dialog.get(), 0)->endTimeEdit;
    QVERIFY(focus(editor));
    const QTime shown = editor->time();
    if (onTimeline) {
        // F6, from wherever the focus is, to the timeline.
        QTest::keyClick(editor, Qt::Key_F6);
        QTRY_VERIFY(p->sliderBar->hasFocus());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(shownFrame(p), frame);
    QTRY_COMPARE(p->sliderBar->value(), frame * 40);
    QCOMPARE(editor->time(), shown);
    if (onTimeline) {
        // And back to the list.
        QTest::keyClick(p->sliderBar, Qt::Key_F6);
        QTRY_VERIFY(list(dialog.get())->hasFocus());
    }
}

void tst_ZuClipDialogKeys::heldKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("clicks"); // for a press and two auto-repeats
    QTest::newRow("J steps back while held") << int(Qt::Key_J) << "clip_prev_frame" << 3;
    QTest::newRow("Left steps back while held") << int(Qt::Key_Left) << "clip_prev_frame" << 3;
    QTest::newRow("S splits once") << int(Qt::Key_S) << "clip_video_split" << 1;
    QTest::newRow("E sets the start once") << int(Qt::Key_E) << "clip_start_point" << 1;
}

void tst_ZuClipDialogKeys::heldKeys()
{
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(int, clicks);
    auto dialog = makeDialog(false);
    QVERIFY(dialog);
    auto *target = dialog->findChild<QAbstractButton *>(button);
    QVERIFY(target);
    QSignalSpy spy(target, &QAbstractButton::clicked);
    // What the window system sends for a held key: the press, then presses marked as repeats.
    for (bool repeat : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(dialog.get(), &press);
    }
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &release);
    QCOMPARE(spy.count(), clicks);
}

void tst_ZuClipDialogKeys::typingKeepsEditorKeys()
{
    auto dialog = makeDialog(false);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    QVERIFY(focus(start));
    QSignalSpy steps(p->nextFrameButton, &QAbstractButton::clicked);

    // Digits go to the editor; then the cursor key and the period stay in the editor while the
    // user types.
    start->setSelectedSection(QDateTimeEdit::SecondSection);
    QTest::keyClicks(start, QStringLiteral("02"));
    QTRY_COMPARE(start->time(), QTime(0, 0, 2));
    QTest::keyClick(start, Qt::Key_Right);
    QTest::keyClick(start, Qt::Key_Period);
    QCOMPARE(steps.count(), 0);
    QCOMPARE(shownFrame(p), 100);
    // A letter still acts: the start point is taken from the player (4 s) over what was typed.
    QTest::keyClick(start, Qt::Key_E);
    QCOMPARE(list(dialog.get())->segmentInfo(0)->startTime, 4000);
    QCOMPARE(start->time(), QTime(0, 0, 4));

    // Return ends the typing: the cursor keys step frames again, with the focus still there.
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), start);
    // The editor reports its new time from the event loop; the player goes to it first.
    QTRY_VERIFY(!p->isBusy());
    QTest::qWait(50);
    const int before = shownFrame(p);
    QTest::keyClick(start, Qt::Key_Right);
    QCOMPARE(steps.count(), 1);
    QTRY_COMPARE(shownFrame(p), before + 1);
    // An editor keeps Delete: it edits the text, it deletes no segment.
    QSignalSpy deletes(button(dialog.get(), "clip_segment_delete"), &QAbstractButton::clicked);
    QTest::keyClick(start, Qt::Key_Delete);
    QCOMPARE(deletes.count(), 0);
}

void tst_ZuClipDialogKeys::playPauseKeys()
{
    auto dialog = makeDialog(false);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    QVERIFY(focus(start));

    // Stopped: Space plays, shown on the Play button.
    QVERIFY(!p->isPlaying());
    QTest::keyPress(start, Qt::Key_Space);
    QVERIFY(p->isPlaying());
    QTest::keyRelease(start, Qt::Key_Space);
    // K pauses, L plays, K again does nothing more than pause; X stops.
    QTest::keyClick(start, Qt::Key_K);
    QVERIFY(p->isPaused());
    QTest::keyClick(start, Qt::Key_K);
    QVERIFY(p->isPaused());
    QTest::keyClick(start, Qt::Key_L);
    QVERIFY(p->isPlaying());
    QTest::keyClick(start, Qt::Key_L);
    QVERIFY(p->isPlaying());
    QTest::keyClick(start, Qt::Key_Space);
    QVERIFY(p->isPaused());
    QTest::keyClick(start, Qt::Key_Z);
    QVERIFY(p->isPlaying());
    QTest::keyClick(start, Qt::Key_X);
    QVERIFY(p->isStoped());
    // The editor got none of it.
    QCOMPARE(start->time(), QTime(0, 0, 0));
}

void tst_ZuClipDialogKeys::spaceNeverClicksFocusedButton()
{
    // Right after opening in advanced mode the mode button may have the focus.
    auto dialog = makeDialog(true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    auto *mode = child<QToolButton>(dialog.get(), "clip_show_clip");
    QVERIFY(mode->isChecked());
    QVERIFY(focus(mode));
    QTest::keyClick(mode, Qt::Key_Space);
    QVERIFY(mode->isChecked());
    QVERIFY(p->isPlaying());
    QTest::keyClick(mode, Qt::Key_Space);
    QVERIFY(mode->isChecked());
    QVERIFY(p->isPaused());
}

void tst_ZuClipDialogKeys::returnPressesFocusedButton_data()
{
    QTest::addColumn<QString>("focused"); // object name
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks"); // of the focused control
    QTest::newRow("Return: check box") << "checkboxMerge" << int(Qt::Key_Return) << 1;
    QTest::newRow("Enter: check box") << "checkboxMerge" << int(Qt::Key_Enter) << 1;
    QTest::newRow("Return: mode button") << "clip_show_clip" << int(Qt::Key_Return) << 1;
    QTest::newRow("Return: Delete Clip") << "clip_segment_delete" << int(Qt::Key_Return) << 1;
    QTest::newRow("Return: list") << "clip_segmentctrl" << int(Qt::Key_Return) << 0;
}

void tst_ZuClipDialogKeys::returnPressesFocusedButton()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(int, clicks);
    auto dialog = makeDialog(true);
    QVERIFY(dialog);
    dialog->setClipData({record(0, 3000, 1), record(3000, 6000, 2)});
    dialog->setCurrentSegment(0);
    auto *target = dialog->findChild<QWidget *>(focused);
    QVERIFY(target);
    QVERIFY(focus(target));
    // Every button of the dialog: only the focused one is pressed, at the key's press.
    QList<QSharedPointer<QSignalSpy>> spies;
    QSignalSpy *own = nullptr;
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        spies.append(QSharedPointer<QSignalSpy>::create(b, &QAbstractButton::clicked));
        if (b == target)
            own = spies.last().get();
    }
    const bool checked = dialog->findChild<QCheckBox *>(QStringLiteral("checkboxMerge"))->isChecked();
    QTest::keyPress(target, Qt::Key(key));
    int pressed = 0;
    for (const auto &spy : qAsConst(spies))
        pressed += spy->count();
    QCOMPARE(pressed, clicks);
    if (own)
        QCOMPARE(own->count(), clicks);
    QTest::keyRelease(target, Qt::Key(key));
    pressed = 0;
    for (const auto &spy : qAsConst(spies))
        pressed += spy->count();
    QCOMPARE(pressed, clicks);
    if (focused == QLatin1String("checkboxMerge"))
        QCOMPARE(qobject_cast<QCheckBox *>(target)->isChecked(), !checked);
    if (focused == QLatin1String("clip_segment_delete"))
        QCOMPARE(list(dialog.get())->count(), 1);
    if (focused == QLatin1String("clip_segmentctrl"))
        QCOMPARE(list(dialog.get())->count(), 2);
}

void tst_ZuClipDialogKeys::clickTakesFocusFromEditor_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("picture") << "picture";
    QTest::newRow("timeline") << "timeline";
}

void tst_ZuClipDialogKeys::clickTakesFocusFromEditor()
{
    QFETCH(QString, where);
    auto dialog = makeDialog(false);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    QVERIFY(focus(end));
    QWidget *target = where == QLatin1String("picture") ? static_cast<QWidget *>(p->videoView)
                                                        : p->sliderBar;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, 2));
    QVERIFY(QApplication::focusWidget() != end);
    // The keys then act on the player: Right steps a frame.
    const int before = shownFrame(p);
    QTest::keyClick(dialog.get(), Qt::Key_Right);
    QTRY_COMPARE(shownFrame(p), before + 1);
}

void tst_ZuClipDialogKeys::toolTipsNameKeys()
{
    auto dialog = makeDialog(true);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    QCOMPARE(p->prevFrameButton->toolTip(),
             QStringLiteral("Previous Frame (V, Left, Comma, J); One second back: Shift+Left"));
    QCOMPARE(p->nextFrameButton->toolTip(),
             QStringLiteral("Next Frame (B, Right, Period); One second on: Shift+Right"));
    QCOMPARE(p->prevMarkButton->toolTip(),
             QStringLiteral("Previous Mark (C); Start of the source: Home"));
    QCOMPARE(p->nextMarkButton->toolTip(), QStringLiteral("Next Mark (N); End of the source: End"));
    QCOMPARE(p->pauseButton->toolTip(), QStringLiteral("Pause (Z, K, Space)"));
    QCOMPARE(p->stopButton->toolTip(), QStringLiteral("Stop (X)"));
    QCOMPARE(button(dialog.get(), "clip_movedown")->toolTip(),
             QStringLiteral("Move Down (Ctrl+Down)"));
    // The focus key, named at both of its ends from the same table.
    QCOMPARE(list(dialog.get())->toolTip(),
             QStringLiteral("Segments (F6: to the timeline and back)"));
    const QString timeline = QAccessible::queryAccessibleInterface(p->sliderBar)
                                     ->text(QAccessible::Description);
    QVERIFY2(timeline.contains(QStringLiteral("Left and Right step a frame"))
                     && timeline.contains(QStringLiteral("F6 moves to the list")),
             qPrintable(timeline));
    // Every button with a key names it.
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        if (!b->shortcut().isEmpty())
            QVERIFY2(b->toolTip().contains(QLatin1Char('(')), qPrintable(b->objectName()));
    }
}

QTEST_MAIN(tst_ZuClipDialogKeys)
#include "tst_zuclipdialog_keys.moc"
