// Playback and navigation: play, pause, stop, play all, marks and frame steps.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

#include "zuaccessible_p.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <zu.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

namespace {

// Paces the polling after a frame step: refreshes at 50, 100 and so on up to 500 ms, then one
// closing call at 550 ms.
constexpr int kProgressRefreshMs = 50;
constexpr int kProgressRefreshCount = 10;

} // namespace

// Playing this way ends a play-all run: with playingAll cleared, slotProgress() no longer watches
// for a segment's end. The status comes from the player's own state, so a start that failed shows
// as stopped.
void ZuClipDialog::slotPlay()
{
    playingAll = false;
    statusUpdate(player->isPlaying() ? STATUS_PLAYING : STATUS_STOPPED);
}

// Leaves playingAll set, which is how slotPlayAll() later tells a paused run from a new one.
void ZuClipDialog::slotPause()
{
    if (player->isPaused())
        statusUpdate(STATUS_PAUSED);
}

// Acts only once the player itself reports that it has stopped; until then the run and the status
// stay as they are.
void ZuClipDialog::slotStop()
{
    if (!player->isStoped())
        return;
    if (playingAll) {
        playingAll = false;
        if (QListWidgetItem *first = segmentCtrl->item(0))
            segmentCtrl->scrollToItem(first, QAbstractItemView::EnsureVisible);
    }
    statusUpdate(STATUS_STOPPED);
}

void ZuClipDialog::slotPlayAll()
{
    int index = 0;
    // A paused run continues from the current row; otherwise the run begins at row 0.
    if (playingAll && player->isPaused())
        index = segmentCtrl->currentRow();
    playIndex = index;
    if (ZuClipSegmentWidget *w = getClipSegmentWidget(index)) {
        // A paused run resumes where it stands.
        if (!player->isPaused()) {
            player->sliderBar->setValue(w->info.startTime);
            seek(w->info.startTime, false);
        }
    } else {
        TRACE_POINT();
    }
    player->play();
    // play() may not take effect, so the run is marked as going only when the player confirms it.
    if (player->isPlaying()) {
        playingAll = true;
        statusUpdate(STATUS_PLAYING);
    } else {
        statusUpdate(STATUS_STOPPED);
    }
}

// Moves the timeline to the playback position and, during a play-all run, hands over to
// slotPlayNext() at a segment's end. A position beyond the source's duration is dropped and the
// thumb stays put.
void ZuClipDialog::slotProgress()
{
    const int pos = playbackPosition();
    if (static_cast<qint64>(pos) > sourceDuration) {
        qDebug() << pos;
        TRACE_POINT();
        return;
    }
    if (playingAll && playIndex >= 0) {
        ZuClipSegmentWidget *w = getClipSegmentWidget(playIndex);
        if (!w) {
            player->updateProgress();
            return;
        }
        // The end is exclusive: a segment ending at 5000 is left at the first refresh that finds
        // 5000 or more. Requiring playback keeps a frame step in a paused run from jumping to the
        // next segment.
        if (w->info.endTime <= pos && player->isPlaying()) {
            slotPlayNext();
            player->updateProgress();
            // slotPlayNext() has already placed the thumb; going on would set it back to the old
            // pos.
            return;
        }
    }
    player->sliderBar->setValue(framesExact() ? shownFramePosition() : pos);
    player->updateProgress();
}

// Outside a play-all run this stops and rewinds to 0. Within one it moves to the next row, or ends
// the run after the last: with three rows, playIndex goes from 2 to 3, which resets it to 0 and
// stops.
void ZuClipDialog::slotPlayNext()
{
    if (!playingAll) {
        player->stop();
        player->sliderBar->setValue(0);
        seek(0, false);
        player->playButton->show();
        player->playButton->setEnabled(true);
        statusUpdate(STATUS_STOPPED);
        return;
    }
    ++playIndex;
    if (playIndex >= segmentCtrl->count()) {
        playIndex = 0;
        player->stop();
        if (QListWidgetItem *first = segmentCtrl->item(0))
            segmentCtrl->scrollToItem(first, QAbstractItemView::EnsureVisible);
        playingAll = false;
        statusUpdate(STATUS_STOPPED);
        return;
    }
    const int r = playIndex;
    segmentCtrl->setRowEnabled(r, true);
    segmentCtrl->setCurrentRow(r);
    if (ZuClipSegmentWidget *w = getClipSegmentWidget(r)) {
        player->sliderBar->setValue(w->info.startTime);
        seek(w->info.startTime, false);
    }
    if (QListWidgetItem *item = segmentCtrl->item(r))
        segmentCtrl->scrollToItem(item, QAbstractItemView::EnsureVisible);
    player->play();
    player->playAllSegmentsButton->hide();
    player->playAllSegmentsButton->setEnabled(false);
    player->playButton->setEnabled(false);
    player->playButton->show();
}

// During a play-all run, playback follows the row to its start; otherwise the position is left
// alone. A row of -1 means the list has no current row.
void ZuClipDialog::slotSetStartSegment(int newRow)
{
    if (!playingAll || newRow == -1)
        return;
    if (ZuClipSegmentWidget *w = getClipSegmentWidget(newRow)) {
        player->sliderBar->setValue(w->info.startTime);
        seek(w->info.startTime, false);
    } else {
        TRACE_POINT();
    }
}

// Steps back through the range's end, the clip's two edges and the range's start. With a range of
// 0 to 10000 and a clip of 2000 to 6000, 8000 goes to 6000, then 2000, then 0, where it stays.
void ZuClipDialog::slotPreviousMark()
{
    const ZuSliderBar *slider = player->sliderBar;
    const int v = slider->value();
    if (v > slider->maximum())
        return;
    int target = v <= slider->minClip() ? slider->minimum() : slider->minClip();
    if (v > slider->maxClip())
        target = slider->maxClip();
    if (target == v)
        return;
    seekToMark(target);
}

// Mirrors slotPreviousMark(): with the same numbers, 0 goes to 2000, then 6000, then 9800 in
// millisecond mode, where further presses land again. In seconds mode the last stop is one second
// before the maximum.
void ZuClipDialog::slotNextMark()
{
    const ZuSliderBar *slider = player->sliderBar;
    const int v = slider->value();
    if (v >= slider->maximum())
        return;
    int target = v >= slider->maxClip() ? slider->maximum() : slider->maxClip();
    if (v < slider->minClip())
        target = slider->minClip();
    if (target == v)
        return;
    // The last mark stops short of the end of the source.
    if (target == slider->maximum())
        target = slider->maximum() - (msMode ? kNextMarkMarginMs : 1);
    seekToMark(target);
}

void ZuClipDialog::seekToMark(int target)
{
    // Position ticks come only during playback: stopped or paused, the thumb would stay behind
    // and the next press would measure from the old place and find the same mark again.
    player->sliderBar->setValue(target);
    seek(target, false);
}

void ZuClipDialog::slotNextFrame()
{
    // Restarts the count, so this step gets its full set of refreshes even if an earlier step's
    // were still under way.
    progressTicks = 0;
    player->nextFrame();
    if (player->isPaused())
        statusUpdate(STATUS_PAUSED);
    QTimer::singleShot(kProgressRefreshMs, this, &ZuClipDialog::slotUpdateProgress);
}

void ZuClipDialog::slotPreFrame()
{
    progressTicks = 0;
    player->preFrame();
    if (player->isPaused())
        statusUpdate(STATUS_PAUSED);
    QTimer::singleShot(kProgressRefreshMs, this, &ZuClipDialog::slotUpdateProgress);
}

void ZuClipDialog::slotUpdateProgress()
{
    // The old count decides: 0 to 9 refresh and rearm the timer, 10 ends the polling and resets
    // the count.
    const int t = progressTicks;
    progressTicks = t + 1;
    if (t < kProgressRefreshCount) {
        QTimer::singleShot(kProgressRefreshMs, this, &ZuClipDialog::slotUpdateProgress);
        slotProgress();
    } else {
        progressTicks = 0;
        // The step has settled: its frame's position is heard once (a held key is heard at
        // every new place, never twice at one).
        ZuAccessible::timelineChanged(player->sliderBar, ZuAccessible::Position);
    }
}
