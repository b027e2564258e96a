// Keyframes and every segment on the timeline: the ticks and spans the timeline draws, the
// rows that start off a keyframe, the keyframe buttons, and snapping bounds to keyframes.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

#include "zucliphistory.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"

#include <QToolButton>

#include <algorithm>

void ZuClipDialog::createKeyframeMarks()
{
    player->setKeyframeButtonsShown(true);
    ZuSliderBar *bar = player->sliderBar;
    bar->setShowKeyframes(true);
    bar->setShowSegmentSpans(true);
    // Connected after the dialog's own handlers, so that the timeline's clip is the new
    // current segment's when the spans are read.
    connect(player, &ZuMediaPreviewWidget::keyframeListReady, this,
            &ZuClipDialog::slotKeyframesChanged);
    connect(player, &ZuMediaPreviewWidget::opened, this, &ZuClipDialog::slotKeyframesChanged);
    connect(segmentCtrl, &QListWidget::currentRowChanged, this, &ZuClipDialog::refreshTimelineMarks);
    // A dragged tag moves the current span with the hand.
    connect(bar, &ZuSliderBar::previewPositionChanged, this, &ZuClipDialog::refreshTimelineMarks);
    connect(bar, &ZuSliderBar::segmentSpanClicked, this, &ZuClipDialog::slotSegmentSpanClicked);
    connect(player->prevKeyframeButton, &QToolButton::clicked, this,
            &ZuClipDialog::slotPreviousKeyframe);
    connect(player->nextKeyframeButton, &QToolButton::clicked, this,
            &ZuClipDialog::slotNextKeyframe);
    updateKeyframeButtons();
}

void ZuClipDialog::setSnapToKeyframes(bool snap)
{
    snapKeyframes = snap;
}

const QVector<int> &ZuClipDialog::keyframePositions()
{
    if (noVideo || !player->hasKeyframeList()) {
        keyframeValues.clear();
        keyframeValuesDirty = true;
        return keyframeValues;
    }
    if (keyframeValuesDirty || keyframeValuesStart != sourceStartTime) {
        keyframeValues.clear();
        const QVector<double> times = player->keyframeTimes();
        keyframeValues.reserve(times.size());
        for (double pts : times) {
            const int ms = zuFrameStartFromPts(pts, sourceStartTime);
            if (ms >= 0)
                keyframeValues.append(msMode ? ms : ms / 1000);
        }
        keyframeValues.erase(std::unique(keyframeValues.begin(), keyframeValues.end()),
                             keyframeValues.end());
        keyframeValuesDirty = false;
        keyframeValuesStart = sourceStartTime;
    }
    return keyframeValues;
}

void ZuClipDialog::slotKeyframesChanged()
{
    keyframeValuesDirty = true;
    refreshTimelineMarks();
}

void ZuClipDialog::refreshTimelineMarks()
{
    ZuSliderBar *bar = player->sliderBar;
    const QVector<int> &keys = keyframePositions();
    if (bar->keyframes() != keys)
        bar->setKeyframes(keys);

    const int rows = segmentCtrl->count();
    const int current = segmentCtrl->currentRow();
    QVector<QPair<int, int>> spans(rows);
    for (int row = 0; row < rows; ++row) {
        if (const SegmentInfo *info = segmentCtrl->segmentInfo(row))
            spans[row] = qMakePair(info->startTime, info->endTime);
    }
    // The current span is the timeline's clip, which a tag drag moves before the row hears.
    if (current >= 0 && current < rows && (bar->type() & ZuSliderBar::ShowClipTags))
        spans[current] = qMakePair(bar->minClip(), bar->maxClip());
    if (bar->segmentSpans() != spans || bar->currentSegmentSpan() != current)
        bar->setSegmentSpans(spans, current);

    // Whole seconds cannot name a frame: only a dialog in milliseconds marks the rows.
    const bool marks = msMode && !keys.isEmpty();
    for (int row = 0; row < rows; ++row) {
        if (ZuClipSegmentWidget *w = getClipSegmentWidget(row))
            w->setStartOffKeyframe(
                    marks && !std::binary_search(keys.cbegin(), keys.cend(), w->info.startTime));
    }
    updateKeyframeButtons();
}

void ZuClipDialog::updateKeyframeButtons()
{
    const bool enabled = player->isOpened() && !playingAll && !keyframePositions().isEmpty()
            && player->sliderBar->dragable();
    player->prevKeyframeButton->setEnabled(enabled);
    player->nextKeyframeButton->setEnabled(enabled);
}

void ZuClipDialog::slotPreviousKeyframe()
{
    const QVector<int> &keys = keyframePositions();
    if (keys.isEmpty())
        return;
    const int from = framePosition();
    const auto at = std::lower_bound(keys.cbegin(), keys.cend(), from);
    if (at != keys.cbegin())
        seekToMark(*std::prev(at));
}

void ZuClipDialog::slotNextKeyframe()
{
    const QVector<int> &keys = keyframePositions();
    if (keys.isEmpty())
        return;
    const int from = framePosition();
    const auto after = std::upper_bound(keys.cbegin(), keys.cend(), from);
    if (after != keys.cend())
        seekToMark(*after);
}

void ZuClipDialog::slotSegmentSpanClicked(int index)
{
    // As a click on the row in the list: the list's own selection carries it from here.
    if (index < 0 || index >= segmentCtrl->count() || index == segmentCtrl->currentRow())
        return;
    segmentCtrl->setCurrentRow(index);
    segmentCtrl->scrollToItem(segmentCtrl->item(index));
}

int ZuClipDialog::nearestKeyframe(int value, const std::function<bool(int)> &allowed)
{
    const QVector<int> &keys = keyframePositions();
    int best = -1;
    qint64 bestDistance = 0;
    for (int key : keys) {
        const qint64 distance = qAbs(qint64(key) - value);
        if ((best < 0 || distance < bestDistance) && allowed(key)) {
            best = key;
            bestDistance = distance;
        }
    }
    return best;
}

int ZuClipDialog::pointPosition(const std::function<bool(int)> &allowed)
{
    const int frame = framePosition();
    if (!snapKeyframes)
        return frame;
    const int key = nearestKeyframe(frame, allowed);
    if (key < 0 || key == frame)
        return frame;
    // The picture goes there too: the bound's thumbnail is the frame on screen.
    seekToMark(key);
    framePosition();
    return key;
}

bool ZuClipDialog::snapTagToKeyframe(bool start)
{
    ZuClipSegmentWidget *w = getClipSegmentWidget(segmentCtrl->currentRow());
    if (!w)
        return false;
    ZuSliderBar *bar = player->sliderBar;
    const qint64 least = bar->leastClipTime();
    const int value = start ? bar->minClip() : bar->maxClip();
    const int key = nearestKeyframe(value, [bar, start, least](int k) {
        return start ? k >= bar->minimum() && k <= qint64(bar->maxClip()) - least
                     : k <= bar->maximum() && k >= qint64(bar->minClip()) + least;
    });
    if (key < 0)
        return false;
    seek(key, false);
    if (key != value)
        moveReleasedTag(w, start, key);
    return true;
}
