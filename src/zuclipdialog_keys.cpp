// Keys: the dialog's one table of keys (ZuClipKeys), the tool tips that name them, and the key
// actions that no button carries.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

#include "zuaccessible_p.h"
#include "zucliphistory.h"
#include "zuclipkeys.h"
#include "zuclipsegmentctrl.h"
#include "zupclipplayer.h"
#include "zuqtcompat_p.h"
#include "zusliderbar.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QToolButton>

namespace {

/// Moves the focus to the timeline and back to the list.
const QKeySequence kFocusKey(Qt::Key_F6);
/// Ten seconds on and back, while the timeline has the focus.
const QKeySequence kPageOn(Qt::Key_PageUp);
const QKeySequence kPageBack(Qt::Key_PageDown);
constexpr int kPageSeconds = 10;
const QKeySequence kSecondOn(Qt::SHIFT | Qt::Key_Right);
const QKeySequence kSecondBack(Qt::SHIFT | Qt::Key_Left);
const QKeySequence kSourceStart(Qt::Key_Home);
const QKeySequence kSourceEnd(Qt::Key_End);
const QKeySequence kPrevKeyframe(Qt::CTRL | Qt::Key_Left);
const QKeySequence kNextKeyframe(Qt::CTRL | Qt::Key_Right);

/// A button's tool tip: its name in the current language, and the keys that press it.
struct KeyTip
{
    QAbstractButton *button;
    const char *context;
    const char *text;
};

} // namespace

void ZuClipDialog::createKeys()
{
    using Editor = ZuClipKeys::Editor;
    keys = new ZuClipKeys(this);
    ZupClipPlayer *p = player;

    // Space and the keys bound to play or pause: the button shown is the one pressed. Space is
    // always the player's, so it never clicks the button that has the focus.
    keys->add(QKeySequence(Qt::Key_Space), nullptr, [this] { slotSpaceKey(); });
    keys->nameFor(p->playButton, QKeySequence(Qt::Key_Space));
    keys->nameFor(p->pauseButton, QKeySequence(Qt::Key_Space));
    keys->addButton(QKeySequence(Qt::Key_Z), p->playButton);
    keys->addButton(QKeySequence(Qt::Key_Z), p->pauseButton);
    keys->add(
            QKeySequence(Qt::Key_L), p->playButton, [this] { pressButton(player->playButton); },
            Editor::Ignores, false, [p] { return !p->isPlaying(); });
    keys->add(
            QKeySequence(Qt::Key_K), p->pauseButton, [this] { pressButton(player->pauseButton); },
            Editor::Ignores, false, [p] { return p->isPlaying(); });
    keys->addButton(QKeySequence(Qt::Key_X), p->stopButton);

    keys->addButton(QKeySequence(Qt::Key_A), p->playAllSegmentsButton);
    keys->addButton(QKeySequence(Qt::Key_C), p->prevMarkButton);
    keys->addButton(QKeySequence(Qt::Key_N), p->nextMarkButton);
    keys->addButton(QKeySequence(Qt::Key_E), p->startPointButton);
    keys->addButton(QKeySequence(Qt::Key_R), p->endPointButton);
    keys->addButton(QKeySequence(Qt::Key_T), p->addClipButton);
    keys->addButton(QKeySequence(Qt::Key_S), p->splitButton);
    keys->addButton(QKeySequence(Qt::Key_M), p->muteButton);

    // Frame steps: the letters, the cursor keys and comma/period (as other editors have them),
    // and J, which steps back for as long as it is held. A time editor being typed into keeps the
    // cursor keys and the period (its own separator).
    keys->addButton(QKeySequence(Qt::Key_V), p->prevFrameButton);
    keys->addButton(QKeySequence(Qt::Key_Left), p->prevFrameButton, Editor::Yields);
    keys->addButton(QKeySequence(Qt::Key_Comma), p->prevFrameButton, Editor::Yields);
    keys->addButton(QKeySequence(Qt::Key_J), p->prevFrameButton);
    keys->addButton(QKeySequence(Qt::Key_B), p->nextFrameButton);
    keys->addButton(QKeySequence(Qt::Key_Right), p->nextFrameButton, Editor::Yields);
    keys->addButton(QKeySequence(Qt::Key_Period), p->nextFrameButton, Editor::Yields);
    // Keyframes: Ctrl with the frame steps' cursor keys (a time editor being typed into keeps
    // them, as it keeps the cursor keys).
    keys->addButton(kPrevKeyframe, p->prevKeyframeButton, Editor::Yields);
    keys->addButton(kNextKeyframe, p->nextKeyframeButton, Editor::Yields);

    // Moves without a button of their own; they are offered wherever the timeline may be used.
    auto seekable = [p] { return p->isOpened() && p->sliderBar->dragable(); };
    keys->add(
            kSecondBack, nullptr, [this] { stepSeconds(-1); }, Editor::Yields, true, seekable);
    keys->add(
            kSecondOn, nullptr, [this] { stepSeconds(1); }, Editor::Yields, true, seekable);
    keys->add(
            kSourceStart, nullptr, [this] { seekToSourceEdge(false); }, Editor::Yields, false,
            seekable);
    keys->add(
            kSourceEnd, nullptr, [this] { seekToSourceEdge(true); }, Editor::Yields, false,
            seekable);
    // The timeline's own keys are these (ZuSliderBar leaves a window with a key table to it);
    // the page keys move it by ten seconds while it has the focus, and the list keeps them
    // otherwise.
    ZuSliderBar *timeline = p->sliderBar;
    auto timelineSeekable = [seekable, timeline] { return timeline->hasFocus() && seekable(); };
    keys->add(
            kPageBack, nullptr, [this] { stepSeconds(-kPageSeconds); }, Editor::Ignores, true,
            timelineSeekable);
    keys->add(
            kPageOn, nullptr, [this] { stepSeconds(kPageSeconds); }, Editor::Ignores, true,
            timelineSeekable);

    // The focus key, wherever the focus is; its name is in the tips of both ends.
    keys->add(kFocusKey, nullptr, [this] { toggleTimelineFocus(); });
    keys->nameFor(segmentCtrl, kFocusKey);
    keys->nameFor(timeline, kFocusKey);

    // Return and Enter press the button or check box that has the focus (a keyboard user's
    // click, as Space is the player's). With the focus anywhere else they do nothing, as
    // before; a time editor keeps them to check what was typed.
    keys->addFocusedButtonKey(QKeySequence(Qt::Key_Return));
    keys->addFocusedButtonKey(QKeySequence(Qt::Key_Enter));

    // The edit history. A time editor being typed into keeps them for its own text.
    keys->add(
            QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr, [this] { history->undo(); },
            Editor::Yields);
    keys->add(
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), nullptr, [this] { history->redo(); },
            Editor::Yields);
    keys->add(
            QKeySequence(Qt::CTRL | Qt::Key_Y), nullptr, [this] { history->redo(); },
            Editor::Yields);

    // The list's keys. An editor keeps Delete: it deletes what is typed.
    keys->addButton(QKeySequence(QKeySequence::Delete), deleteButton, Editor::Keeps);
    keys->addButton(QKeySequence(Qt::CTRL | Qt::Key_Up), moveUpButton);
    keys->addButton(QKeySequence(Qt::CTRL | Qt::Key_Down), moveDownButton);

    // A click on the picture or the timeline leaves the time editors: the keys then move the
    // player, and the editor checks what it holds as it loses the focus.
    keys->takeFocusOnPress(p->videoView);
    keys->takeFocusOnPress(p->sliderBar);
}

void ZuClipDialog::retranslateKeyTips()
{
    if (!keys)
        return;
    ZupClipPlayer *p = player;
    const KeyTip tips[] = {
            {p->playButton, "ZuMediaPreviewWidget",
             QT_TRANSLATE_NOOP("ZuMediaPreviewWidget", "Play")},
            {p->pauseButton, "ZuMediaPreviewWidget",
             QT_TRANSLATE_NOOP("ZuMediaPreviewWidget", "Pause")},
            {p->stopButton, "ZuMediaPreviewWidget",
             QT_TRANSLATE_NOOP("ZuMediaPreviewWidget", "Stop")},
            {p->muteButton, "ZuMediaPreviewWidget",
             QT_TRANSLATE_NOOP("ZuMediaPreviewWidget", "Mute")},
            {p->playAllSegmentsButton, "ZupClipPlayer",
             QT_TRANSLATE_NOOP("ZupClipPlayer", "Play All Segments")},
            {p->prevMarkButton, "ZupClipPlayer",
             QT_TRANSLATE_NOOP("ZupClipPlayer", "Previous Mark")},
            {p->nextMarkButton, "ZupClipPlayer", QT_TRANSLATE_NOOP("ZupClipPlayer", "Next Mark")},
            {p->startPointButton, "ZupClipPlayer",
             QT_TRANSLATE_NOOP("ZupClipPlayer", "Set Start Point")},
            {p->endPointButton, "ZupClipPlayer",
             QT_TRANSLATE_NOOP("ZupClipPlayer", "Set End Point")},
            {p->prevFrameButton, "ZupClipPlayer",
             QT_TRANSLATE_NOOP("ZupClipPlayer", "Previous Frame")},
            {p->nextFrameButton, "ZupClipPlayer", QT_TRANSLATE_NOOP("ZupClipPlayer", "Next Frame")},
            {p->addClipButton, "ZupClipPlayer", QT_TRANSLATE_NOOP("ZupClipPlayer", "New Clip")},
            {p->splitButton, "ZupClipPlayer", QT_TRANSLATE_NOOP("ZupClipPlayer", "Split")},
            {p->prevKeyframeButton, "ZupClipPlayer",
             QT_TRANSLATE_NOOP("ZupClipPlayer", "Previous Keyframe")},
            {p->nextKeyframeButton, "ZupClipPlayer",
             QT_TRANSLATE_NOOP("ZupClipPlayer", "Next Keyframe")},
            {deleteButton, "ZuClipDialog", QT_TRANSLATE_NOOP("ZuClipDialog", "Delete Clip")},
            {moveUpButton, "ZuClipDialog", QT_TRANSLATE_NOOP("ZuClipDialog", "Move Up")},
            {moveDownButton, "ZuClipDialog", QT_TRANSLATE_NOOP("ZuClipDialog", "Move Down")},
    };
    for (const KeyTip &tip : tips) {
        if (!tip.button)
            continue;
        const QString name = QCoreApplication::translate(tip.context, tip.text);
        QString text = name;
        const QString names = keys->namesFor(tip.button);
        if (!names.isEmpty())
            text += QStringLiteral(" (") + names + QLatin1Char(')');
        tip.button->setToolTip(text);
        // A reader hears the action as the name and the tip, with its keys, as the description.
        ZuAccessible::setName(tip.button, name);
        tip.button->setAccessibleDescription(tip.button->toolTip());
    }
    // The marks carry the source's ends, and the frame steps the one-second steps.
    auto addTip = [](QAbstractButton *button, const QString &what, const QKeySequence &key) {
        if (button)
            button->setToolTip(button->toolTip() + QStringLiteral("; ") + what
                               + QStringLiteral(": ") + ZuClipKeys::keyName(key));
    };
    addTip(p->prevMarkButton, tr("Start of the source"), kSourceStart);
    addTip(p->nextMarkButton, tr("End of the source"), kSourceEnd);
    addTip(p->prevFrameButton, tr("One second back"), kSecondBack);
    addTip(p->nextFrameButton, tr("One second on"), kSecondOn);
    for (QAbstractButton *button :
         {p->prevMarkButton, p->nextMarkButton, p->prevFrameButton, p->nextFrameButton}) {
        if (button)
            button->setAccessibleDescription(button->toolTip());
    }
    // The list's own New Clip does what the player's does, whose key it names.
    newClipButton->setToolTip(tr("New Clip") + QStringLiteral(" (")
                              + ZuClipKeys::keyName(QKeySequence(Qt::Key_T)) + QLatin1Char(')'));

    // The focus key's two ends, and what the timeline's keys do here.
    const QString focusKey = keys->namesFor(segmentCtrl);
    segmentCtrl->setToolTip(tr("Segments (%1: to the timeline and back)").arg(focusKey));
    ZuAccessible::setKeyHelp(segmentCtrl,
                             tr("Up and Down choose a segment; %1 moves to the timeline and back.")
                                     .arg(focusKey));
    const auto name = [](const QKeySequence &key) { return ZuClipKeys::keyName(key); };
    ZuAccessible::setKeyHelp(
            p->sliderBar,
            tr("The playback position. %1 and %2 step a frame, %3 and %4 a second, %5 and %6 ten "
               "seconds, %7 and %8 go to the start and end of the source; %9 moves to the list "
               "and back.")
                    .arg(name(QKeySequence(Qt::Key_Left)), name(QKeySequence(Qt::Key_Right)),
                         name(kSecondBack), name(kSecondOn), name(kPageBack), name(kPageOn),
                         name(kSourceStart), name(kSourceEnd), keys->namesFor(p->sliderBar)));
}

void ZuClipDialog::pressButton(QAbstractButton *button)
{
    if (!button || !button->isVisible() || !button->isEnabled())
        return;
    button->click();
    if (keys)
        keys->showPress(button);
}

void ZuClipDialog::slotSpaceKey()
{
    if (player->isPlaying()) {
        player->pause();
        if (player->isPaused())
            statusUpdate(STATUS_PAUSED);
        if (keys)
            keys->showPress(player->pauseButton);
    } else if (player->isPaused()) {
        playingAll = false;
        player->play();
        statusUpdate(player->isPlaying() ? STATUS_PLAYING : STATUS_STOPPED);
        if (keys)
            keys->showPress(player->playButton);
    } else {
        // Stopped: Space starts playback as the Play button does.
        pressButton(player->playButton);
    }
}

void ZuClipDialog::stepSeconds(int seconds)
{
    const int unit = msMode ? 1000 : 1;
    const qint64 from = noVideo ? qint64(player->sliderBar->value()) : qint64(framePosition());
    const qint64 target = ZuQtCompat::bound<qint64>(0, from + qint64(seconds) * unit,
                                                    sourceDuration);
    seekToMark(int(target));
}

void ZuClipDialog::seekToSourceEdge(bool end)
{
    seekToMark(end ? int(ZuQtCompat::bound<qint64>(0, sourceDuration, INT_MAX)) : 0);
}
