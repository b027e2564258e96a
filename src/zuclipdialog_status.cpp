// The status machine: the dialog keeps no state variable of its own; the controls are the state,
// set here from the status value, the dialog type, the rows and a few flags.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

namespace {

// STATUS_INIT hands this one value to both the dialog and the segment list when the type is
// TYPE_NO_MERGE, so the two work with the same minimum.
constexpr int kNoMergeMinClipMs = 2;

} // namespace

// With 3 rows, row 0 can only go down, row 2 only up and row 1 both ways; a single row can go
// nowhere. Callers pass the row that is current after a move, not before it.
void ZuClipDialog::applyMoveButtonsRule(int rows, int current)
{
    moveDownButton->setEnabled(current < rows - 1 && rows > 1);
    moveUpButton->setEnabled(current > 0 && rows > 1);
}

// Reads the two point buttons instead of the position, so it has to run after both of them have
// been set. A split ends one segment and starts the next at the same place, and so needs both to
// be possible there.
void ZuClipDialog::applySplitRule()
{
    player->splitButton->setEnabled(player->startPointButton->isEnabled()
                                    && player->endPointButton->isEnabled());
}

// The row count and current row are read once on entry, so callers change the list first and
// report the status afterwards. A control that a case does not mention keeps what an earlier
// status gave it. Some cases call this method again for the part they share with another status.
void ZuClipDialog::statusUpdate(PLAYER_STATUS status)
{
    const int n = segmentCtrl->count();
    const int r = segmentCtrl->currentRow();
    // With one kept segment the last segment cannot be deleted.
    const int keep = (type == TYPE_NORMAL || type == TYPE_NO_MERGE) ? 1 : 0;
    ZuSliderBar *slider = player->sliderBar;

    switch (status) {
    case STATUS_INIT:
        slider->setType(kTimelineThumbAndSpan);
        if (type == TYPE_NORMAL) {
            mergeCheckBox->show();
            playAllEnabled = true;
        } else if (type == TYPE_NO_MERGE) {
            ms_minClipDuration = kNoMergeMinClipMs;
            ZuClipSegmentCtrl::setMinClipDuration(kNoMergeMinClipMs);
            mergeCheckBox->hide();
            player->playAllSegmentsButton->setEnabled(n > 0 && playAllEnabled);
        }
        // The stopped state is the base, and the lines below refine it. Stopping switches the
        // merge box off for an empty list but does not switch it on, and with rows present it does
        // not switch Delete off. Here both are set either way: one row in a normal dialog gives 1
        // > 1, so Delete is off.
        statusUpdate(STATUS_STOPPED);
        mergeCheckBox->setEnabled(n > 0);
        applyMoveButtonsRule(n, r);
        deleteButton->setEnabled(n > keep);
        break;

    case STATUS_PLAYING:
        // In a Play All run playIndex decides which row is current; when a single segment plays,
        // the current row decides playIndex.
        if (playingAll) {
            segmentCtrl->setCurrentRow(playIndex);
            segmentCtrl->setRowEnabled(playIndex, true);
            slider->setType(kTimelineThumbAndSpan);
            slider->setDragable(false);
            player->playButton->show();
            player->playButton->setEnabled(false);
            player->playAllSegmentsButton->setEnabled(false);
            player->playAllSegmentsButton->hide();
            player->pauseButton->show();
            player->pauseButton->setEnabled(true);
            // The run steps through the rows by index, so whatever would add, remove, reorder or
            // retime them is off until it ends. The history refuses undo and redo for the same
            // time.
            for (QWidget *w :
                 {static_cast<QWidget *>(player->prevMarkButton),
                  static_cast<QWidget *>(player->nextMarkButton),
                  static_cast<QWidget *>(player->startPointButton),
                  static_cast<QWidget *>(player->endPointButton),
                  static_cast<QWidget *>(newClipButton),
                  static_cast<QWidget *>(player->addClipButton),
                  static_cast<QWidget *>(player->splitButton), static_cast<QWidget *>(deleteButton),
                  static_cast<QWidget *>(moveDownButton), static_cast<QWidget *>(moveUpButton)})
                w->setEnabled(false);
        } else {
            playIndex = r;
            segmentCtrl->setCurrentRow(playIndex);
            segmentCtrl->setRowEnabled(playIndex, false);
            slider->setDragable(true);
            player->pauseButton->setEnabled(true);
            player->pauseButton->show();
            player->playButton->setEnabled(false);
            player->playButton->hide();
            player->playAllSegmentsButton->setEnabled(false);
            slider->setType(n > 0 ? kTimelineWithTags : kTimelineThumbAndSpan);
            if (n > keep)
                deleteButton->setEnabled(true);
            newClipButton->setEnabled(true);
            player->addClipButton->setEnabled(true);
        }
        break;

    case STATUS_PAUSED:
        player->pauseButton->setEnabled(false);
        player->pauseButton->hide();
        // The playing state of a run hid the Play All button and left a disabled play button in
        // view, so pausing has to bring Play All back.
        if (playingAll) {
            // A paused run is resumed with its own button.
            player->playAllSegmentsButton->setEnabled(true);
            player->playAllSegmentsButton->show();
            player->playButton->setEnabled(false);
        } else {
            player->playAllSegmentsButton->setEnabled(false);
            player->playButton->setEnabled(true);
            player->playButton->show();
        }
        break;

    case STATUS_STOPPED:
        segmentCtrl->setEnabled(true);
        segmentCtrl->setRowEnabled(segmentCtrl->currentRow(), false);
        slider->setValue(0);
        if (n > 0) {
            player->playAllSegmentsButton->setEnabled(playAllEnabled);
            slider->setType(kTimelineWithTags);
        } else {
            player->playAllSegmentsButton->setEnabled(false);
            slider->setType(kTimelineThumbAndSpan);
        }
        newClipButton->setEnabled(true);
        player->addClipButton->setEnabled(true);
        slider->setDragable(true);
        // With rows present, the point and mark buttons are not touched here, as they depend on
        // the position and updateUiState() works them out. An empty list has no segment to measure
        // against, so they get fixed values: a start can be set, an end cannot, and that rules out
        // a split.
        if (n > 0) {
            player->playButton->setEnabled(true);
            player->playButton->show();
            player->playAllSegmentsButton->show();
            player->pauseButton->setEnabled(true);
            player->pauseButton->hide();
            applyMoveButtonsRule(n, r);
            if (n > keep)
                deleteButton->setEnabled(true);
        } else {
            player->startPointButton->setEnabled(true);
            player->endPointButton->setEnabled(false);
            player->prevMarkButton->setEnabled(false);
            player->nextMarkButton->setEnabled(false);
            applySplitRule();
            deleteButton->setEnabled(false);
            moveDownButton->setEnabled(false);
            moveUpButton->setEnabled(false);
            mergeCheckBox->setEnabled(false);
        }
        break;

    case STATUS_SEGMENT_ADDED:
    case STATUS_SEGMENT_DELETED:
        updateCilpLabel();
        // Leaves before the nested call below, so setDataChanged() is not reached from here for an
        // emptied list; slotDeleteClicked() has already called it.
        if (n == 0) {
            player->playAllSegmentsButton->setEnabled(false);
            slider->setType(kTimelineThumbAndSpan);
            player->startPointButton->setEnabled(true);
            player->endPointButton->setEnabled(false);
            applySplitRule();
            deleteButton->setEnabled(false);
            moveDownButton->setEnabled(false);
            moveUpButton->setEnabled(false);
            mergeCheckBox->setEnabled(false);
            break;
        }
        player->playAllSegmentsButton->setEnabled(!player->isPlaying() && playAllEnabled);
        slider->setType(kTimelineWithTags);
        if (n > keep)
            deleteButton->setEnabled(true);
        mergeCheckBox->setEnabled(true);
        // Marks the data as changed, which is why createDefaultSegment() clears that flag only
        // after slotNewSegment() has returned.
        statusUpdate(STATUS_SEGMENTS_EDITED);
        break;

    case STATUS_SEGMENT_MOVED_UP:
    case STATUS_SEGMENT_MOVED_DOWN:
    case STATUS_SEGMENTS_EDITED:
        setDataChanged(true);
        segmentCtrl->refresh();
        applyMoveButtonsRule(n, r);
        break;

    case STATUS_SEGMENT_SELECTED: {
        // Without a current row the clip span opens to the whole range of the slider, so no limits
        // of an earlier segment stay behind.
        if (r < 0) {
            slider->setMinClip(slider->minimum());
            slider->setMaxClip(slider->maximum());
            slider->setType(kTimelineThumbAndSpan);
            break;
        }
        const SegmentInfo *info = segmentCtrl->segmentInfo(r);
        if (!info) {
            TRACE_POINT();
            applyMoveButtonsRule(n, r);
            break;
        }
        slider->setMinClip(info->startTime);
        slider->setMaxClip(info->endTime);
        applyMoveButtonsRule(n, r);
        showInfoTime(infoEndTimeEdit, info->endTime);
        showInfoTime(infoStartTimeEdit, info->startTime);
        break;
    }

    default:
        // 9, 10 and anything above 11 carry no meaning.
        break;
    }
    // Reached from every case, since each one leaves by break; a nested status therefore runs it
    // twice.
    updateKeyframeButtons();
}

// Works out the mark, point and split buttons from the playback position and the current segment.
// A Play All run turns them all off first. Without a data receiver or a current row widget they
// stay as they are.
void ZuClipDialog::updateUiState()
{
    updateKeyframeButtons();
    const int n = segmentCtrl->count();
    if (n > 0 && playingAll) {
        player->prevMarkButton->setEnabled(false);
        player->nextMarkButton->setEnabled(false);
        player->startPointButton->setEnabled(false);
        player->endPointButton->setEnabled(false);
        player->splitButton->setEnabled(false);
        return;
    }
    if (!player->dataReceiver)
        return;
    const int p = playbackPosition();

    ZuClipSegmentWidget *w = getClipSegmentWidget(segmentCtrl->currentRow());
    if (!w)
        return;
    const SegmentInfo &info = w->info;
    const ZuSliderBar *slider = player->sliderBar;
    player->prevMarkButton->setEnabled(slider->minimum() < p);
    // Next stops short of the end by this margin. On a seconds source with a maximum of 10, the
    // button is on up to position 8.
    const int endMargin = msMode ? kNextMarkMarginMs : 1;
    player->nextMarkButton->setEnabled(slider->maximum() - endMargin > p);
    const int m = minClipInUnits();
    // Either point may move only if the minimum length is left. For a segment from 2 to 10 with a
    // minimum of 1, the start can be set up to 9 except at 2, and the end from 3 on except at 10.
    // Both hold from 3 to 9, where a split leaves two long enough parts. The 64-bit sums keep
    // times near the int limits from overflowing.
    player->startPointButton->setEnabled(qint64(info.endTime) - m >= p && info.startTime != p);
    player->endPointButton->setEnabled(qint64(info.startTime) + m <= p && slider->maximum() >= p
                                       && info.endTime != p);
    applySplitRule();
}

void ZuClipDialog::slotEnalbePlayAll()
{
    if (type != TYPE_NO_MERGE)
        return;
    // The flag outlasts this call: with no rows yet, the button comes on when a segment is added
    // while the player is not playing.
    playAllEnabled = true;
    if (segmentCtrl->count() > 0)
        player->playAllSegmentsButton->setEnabled(true);
}
