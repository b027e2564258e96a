// Positions from the picture: bounds taken from the player are the start of the frame on screen,
// the thumb shows the frame on screen, and a drag's picture follows the hand.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

#include "zuaccessible_p.h"
#include "zucliphistory.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

/// The longest an operation waits for the frame it asked for: a seek into a long group of
/// pictures at 1080p takes a few hundred milliseconds.
constexpr int kSettleLimitMs = 1500;

} // namespace

bool ZuClipDialog::framesExact() const
{
    // Whole seconds cannot name a frame; a source without pictures has none to name.
    return msMode && !noVideo && player->isOpened() && player->hasVideo();
}

void ZuClipDialog::settlePlayer()
{
    if (!player->isOpened() || player->isPlaying() || !player->isBusy())
        return;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(kSettleLimitMs);
    // The player's results arrive as events; the user's input waits until the frame is there,
    // so that the operation that waits here is not overtaken by the next one.
    const QPointer<ZuClipDialog> self(this);
    while (self && deadline.isActive() && player->isBusy())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents
                                        | QEventLoop::WaitForMoreEvents);
}

int ZuClipDialog::shownFramePosition() const
{
    if (!player->dataReceiver)
        return 0;
    if (!framesExact())
        return playbackPosition();
    return zuFrameStartFromPts(player->dataReceiver->pos(), sourceStartTime);
}

int ZuClipDialog::framePosition()
{
    if (framesExact())
        settlePlayer();
    return shownFramePosition();
}

void ZuClipDialog::slotFrameShown()
{
    // While playing, the position ticks move the thumb (slotProgress).
    if (!framesExact() || player->isPlaying())
        return;
    // A drag's last place is still to be announced: the frame is the answer to an earlier one,
    // and the announcement reads the thumb's value.
    if (player->sliderBar->isNotifyPending())
        return;
    // The thumb marks the frame on screen; setValue() leaves a thumb in the user's hand alone.
    player->sliderBar->setValue(shownFramePosition());
}

void ZuClipDialog::slotPreviewPosition(int value)
{
    // The picture follows every move of the hand; the throttled signals carry the values.
    previewMoved = true;
    // A tag the hand moved off its segment's bound is a change the user made: Apply may take it
    // at once (it delivers the throttled notification first), not only once that has come.
    const ZuSliderBar *bar = player->sliderBar;
    const ZuSliderBar::DragPart part = bar->dragPart();
    if (!dataChanged && (part == ZuSliderBar::DragStartTag || part == ZuSliderBar::DragEndTag)) {
        const ZuClipSegmentWidget *w = getClipSegmentWidget(segmentCtrl->currentRow());
        const bool start = part == ZuSliderBar::DragStartTag;
        if (!w || value != (start ? w->info.startTime : w->info.endTime))
            setDataChanged(true);
    }
    if (!noVideo) {
        // A place the hand passes: a picture near it may stand in until its frame is decoded.
        player->scrubTo(zuPlayerMs(value, msMode));
        ZuAccessible::timelineChanged(player->sliderBar, ZuAccessible::Position);
    }
}

void ZuClipDialog::slotStartTagReleased()
{
    snapReleasedTag(true);
}

void ZuClipDialog::slotEndTagReleased()
{
    snapReleasedTag(false);
}

void ZuClipDialog::snapReleasedTag(bool start)
{
    const bool moved = previewMoved;
    previewMoved = false;
    if (!moved || (snapKeyframes && snapTagToKeyframe(start)) || !framesExact())
        return;
    ZuClipSegmentWidget *w = getClipSegmentWidget(segmentCtrl->currentRow());
    if (!w)
        return;
    ZuSliderBar *bar = player->sliderBar;
    auto tag = [bar, start] { return start ? bar->minClip() : bar->maxClip(); };
    const int value = tag();
    seek(value, false);
    const int frame = framePosition();
    // The frame that shows the tag's place starts at or before it. Moving the start back keeps
    // the segment long enough; the end may not come closer to the start than the timeline
    // allows.
    if (frame >= value || frame < 0 || tag() != value)
        return;
    if (!start && qint64(frame) < qint64(bar->minClip()) + bar->leastClipTime())
        return;
    moveReleasedTag(w, start, frame);
}

void ZuClipDialog::moveReleasedTag(ZuClipSegmentWidget *w, bool start, int value)
{
    ZuSliderBar *bar = player->sliderBar;
    if (start) {
        bar->setMinClip(value);
        w->slotStartTimeChanged(value);
        showInfoTime(infoStartTimeEdit, value);
    } else {
        bar->setMaxClip(value);
        w->slotEndTimeChanged(value);
        showInfoTime(infoEndTimeEdit, value);
    }
    setDataChanged(true);
    updateCilpLabel();
    // Part of the drag: the step the drag opened takes it.
    if (start)
        history->tagStartDragged();
    else
        history->tagEndDragged();
}
