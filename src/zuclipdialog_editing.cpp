// Start and end editing: the point buttons, the tags and the time editors.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

#include "zuaccessible_p.h"
#include "zucliphistory.h"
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
#include <QLabel>
#include <QListWidgetItem>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

void ZuClipDialog::showInfoTime(ZuClipTimeEdit *edit, int value)
{
    showInfoTime(edit, fromIntVal(value, msMode));
}

void ZuClipDialog::showInfoTime(ZuClipTimeEdit *edit, const QTime &time)
{
    if (!edit || !time.isValid())
        return;
    const bool wasBlocked = edit->blockSignals(true);
    // A wrapping editor would put a time beyond its limits at the other end (a start after the
    // latest it allows as 00:00:00.000); the nearest time it allows misleads far less.
    edit->setTimeEx(qBound(edit->minimumTime(), time, edit->maximumTime()));
    edit->blockSignals(wasBlocked);
}

void ZuClipDialog::seek(int value, bool snapshot)
{
    // The player counts milliseconds; the dialog's values are seconds in seconds mode.
    player->jumpTo(zuPlayerMs(value, msMode), snapshot);
    // Every seek the user asks for passes here, playback never does: the moved thumb is heard.
    ZuAccessible::timelineChanged(player->sliderBar, ZuAccessible::Position);
}

void ZuClipDialog::requestSnapshot(int value, int id)
{
    history->noteSnapshotRequest(id);
    player->begintMonitorPts((zuPlayerMs(value, msMode) + static_cast<double>(sourceStartTime))
                                     / 1000.0,
                             id);
}

void ZuClipDialog::slotSetPos(int newpos)
{
    seek(newpos, false);
    // A click (or a wheel step) is one move: the thumb and the time show its frame as soon as
    // the picture does, so what is read next is that frame. A drag's picture follows on its own.
    const ZuSliderBar *bar = player->sliderBar;
    if (framesExact() && bar->dragPart() == ZuSliderBar::DragNone)
        settlePlayer();
}

void ZuClipDialog::slotClipStartChanged(int value)
{
    setDataChanged(true);
    const int row = segmentCtrl->currentRow();
    if (row >= 0) {
        if (ZuClipSegmentWidget *w = getClipSegmentWidget(row)) {
            if (!noVideo) {
                // A start that stays where it was keeps its picture.
                if (w->info.startTime != value)
                    requestSnapshot(value, w->info.instanceId);
                seek(value, true);
            } else {
                seek(value, false);
            }
            w->slotStartTimeChanged(value);
        } else {
            TRACE_POINT();
        }
    }
    updateCilpLabel();
}

void ZuClipDialog::slotClipEndChanged(int value)
{
    setDataChanged(true);
    const int row = segmentCtrl->currentRow();
    if (row >= 0) {
        if (ZuClipSegmentWidget *w = getClipSegmentWidget(row)) {
            seek(value, false);
            w->slotEndTimeChanged(value);
        } else {
            TRACE_POINT();
        }
    }
    updateCilpLabel();
}

const ZuClipSegmentWidget *ZuClipDialog::reportingOtherRow() const
{
    // A row's editor reports an edit from the event loop, a moment after it was made: by then
    // another row may have become current (a new segment, a click on a row).
    const auto *w = qobject_cast<const ZuClipSegmentWidget *>(sender());
    return w && !isCurrentRowWidget(w) ? w : nullptr;
}

void ZuClipDialog::slotStartTimeChanged(int value)
{
    // The tags show the current segment; the snapshot is for the row whose start changed.
    const ZuClipSegmentWidget *other = reportingOtherRow();
    if (other) {
        if (!noVideo)
            requestSnapshot(value, other->info.instanceId);
    } else {
        // A row reports a start it has just taken; the information editors send one the row
        // takes next, and a start that stays where it was keeps its picture.
        const bool fromRow = qobject_cast<const ZuClipSegmentWidget *>(sender()) != nullptr;
        const int row = segmentCtrl->currentRow();
        if (row >= 0 && !noVideo) {
            ZuClipSegmentWidget *w = getClipSegmentWidget(row);
            if (w && (fromRow || w->info.startTime != value))
                requestSnapshot(value, w->info.instanceId);
        }
    }
    seek(value, true);
    if (!other)
        player->sliderBar->setMinClip(value);
    setDataChanged(true);
    updateCilpLabel();
}

void ZuClipDialog::slotEndTimeChanged(int value)
{
    seek(value, false);
    if (!reportingOtherRow())
        player->sliderBar->setMaxClip(value);
    setDataChanged(true);
    updateCilpLabel();
}

void ZuClipDialog::slotInfoStartTimeChanged(int value)
{
    if (!reportingOtherRow())
        showInfoTime(infoStartTimeEdit, value);
}

void ZuClipDialog::slotInfoEndTimeChanged(int value)
{
    if (!reportingOtherRow())
        showInfoTime(infoEndTimeEdit, value);
}

qint64 ZuClipDialog::infoGapMs() const
{
    // The editors hold whole seconds in seconds mode, so the gap is whole seconds too.
    return msMode ? qint64(ms_minClipDuration) : qint64(ms_minClipDuration / 1000) * 1000;
}

ZuClipDialog::InfoLimits ZuClipDialog::infoLimits() const
{
    // The current segment's own record decides what the information editors may send. The other
    // editor may show something else for a moment (a time typed and not read yet, a refused one
    // still on show, a start beyond the latest it can show), and a segment checked against it
    // could come out shorter than the minimum or reversed.
    InfoLimits limits;
    const ZuClipSegmentWidget *w = getClipSegmentWidget(segmentCtrl->currentRow());
    if (w) {
        limits.startMs = zuPlayerMs(w->info.startTime, msMode);
        limits.endMs = zuPlayerMs(w->info.endTime, msMode);
        limits.rangeEndMs = zuPlayerMs(w->info.rangeEnd, msMode);
    } else {
        limits.startMs = infoStartTimeEdit->time().msecsSinceStartOfDay();
        limits.endMs = infoEndTimeEdit->time().msecsSinceStartOfDay();
    }
    return limits;
}

// The checks below compare times as distances from midnight and never wrap: moving an end below
// the minimum back past midnight would let any start through, even one after the end, and the
// segment would come out reversed.

void ZuClipDialog::slotSendInfoStartTime(const QTime &time)
{
    if (qint64(time.msecsSinceStartOfDay()) + infoGapMs() > infoLimits().endMs)
        return;
    Q_EMIT signalInfoStartTimeChanged(zuTimeToValue(time, msMode));
}

void ZuClipDialog::slotSendInfoEndTime(const QTime &time)
{
    const InfoLimits limits = infoLimits();
    const qint64 end = time.msecsSinceStartOfDay();
    // Nor may the end pass the end of the segment's range, as in the row's own editor.
    if (limits.startMs + infoGapMs() > end || end > limits.rangeEndMs)
        return;
    Q_EMIT signalInfoEndTimeChanged(zuTimeToValue(time, msMode));
}

void ZuClipDialog::validateStartTime()
{
    const qint64 s = infoStartTimeEdit->currentTime().msecsSinceStartOfDay();
    const qint64 e = infoLimits().endMs;
    if (s + infoGapMs() <= e)
        return;
    // An end closer to midnight than the minimum leaves no valid start: the earliest is shown
    // and refused by the send.
    const QTime corrected = QTime::fromMSecsSinceStartOfDay(int(qMax<qint64>(0, e - infoGapMs())));
    showInfoTime(infoStartTimeEdit, corrected);
    ZuAccessible::editorCorrected(infoStartTimeEdit);
    // A start the segment has already needs no change of its own (nor marks the data changed).
    if (corrected.msecsSinceStartOfDay() != infoLimits().startMs)
        slotSendInfoStartTime(corrected);
    // Said only when the segment took it; a correction the send refuses changed nothing.
    if (qint64(corrected.msecsSinceStartOfDay()) + infoGapMs() <= e)
        noticeCorrection(false, zuTimeToValue(corrected, msMode), false, infoStartTimeEdit);
}

void ZuClipDialog::validateEndTime()
{
    const InfoLimits limits = infoLimits();
    const qint64 s = limits.startMs;
    const qint64 e = infoEndTimeEdit->currentTime().msecsSinceStartOfDay();
    const qint64 gap = infoGapMs();
    if (e - gap >= s && e <= limits.rangeEndMs)
        return;
    if (s + gap > limits.rangeEndMs) {
        // No end keeps the minimum without passing the end of the range: the segment keeps its
        // end, as Set Start Point and Set End Point refuse what they cannot take.
        const ZuClipSegmentWidget *w = getClipSegmentWidget(segmentCtrl->currentRow());
        if (w) {
            showInfoTime(infoEndTimeEdit, w->info.endTime);
            ZuAccessible::editorCorrected(infoEndTimeEdit);
            noticeEndKept(w->info.endTime, infoEndTimeEdit);
        }
        return;
    }
    constexpr qint64 kLastMsOfDay = 24 * 3600 * 1000 - 1;
    const bool atRangeEnd = e > limits.rangeEndMs;
    const QTime corrected = QTime::fromMSecsSinceStartOfDay(
            int(qMin(kLastMsOfDay, atRangeEnd ? limits.rangeEndMs : s + gap)));
    showInfoTime(infoEndTimeEdit, corrected);
    ZuAccessible::editorCorrected(infoEndTimeEdit);
    const qint64 taken = corrected.msecsSinceStartOfDay();
    if (taken != limits.endMs)
        slotSendInfoEndTime(corrected);
    if (s + gap <= taken && taken <= limits.rangeEndMs)
        noticeCorrection(true, zuTimeToValue(corrected, msMode), atRangeEnd, infoEndTimeEdit);
}

void ZuClipDialog::slotTimeCorrected(bool end, int value)
{
    auto *w = qobject_cast<ZuClipSegmentWidget *>(sender());
    if (!w)
        return;
    // A start closer to the end of the range than the row's minimum leaves no end to correct to.
    if (end
        && qint64(w->info.startTime) + ZuClipSegmentWidget::s_minClipDuration > w->info.rangeEnd) {
        noticeEndKept(value, w->endTimeEdit);
        return;
    }
    noticeCorrection(end, value, end && value >= w->info.rangeEnd,
                     end ? static_cast<QWidget *>(w->endTimeEdit) : w->startTimeEdit);
}

void ZuClipDialog::noticeCorrection(bool end, int value, bool atSourceEnd, QWidget *anchor)
{
    const QString time = ZuClipSegmentWidget::formatTime(value, msMode);
    if (atSourceEnd) {
        showNotice(tr("The end was set to %1, where the source ends.").arg(time), anchor);
        return;
    }
    const QString least = QLocale().toString(ms_minClipDuration / 1000.0, 'g', 6);
    showNotice(end ? tr("The end was set to %1: a segment lasts at least %2 s.").arg(time, least)
                   : tr("The start was set to %1: a segment lasts at least %2 s.").arg(time, least),
               anchor);
}

void ZuClipDialog::noticeEndKept(int value, QWidget *anchor)
{
    const QString least = QLocale().toString(ms_minClipDuration / 1000.0, 'g', 6);
    showNotice(tr("The end stays at %1: the start lies less than %2 s before the end of the "
                  "source.")
                       .arg(ZuClipSegmentWidget::formatTime(value, msMode), least),
               anchor);
}

void ZuClipDialog::showNotice(const QString &text, QWidget *anchor)
{
    noticeLabel->setText(text);
    const int room = qMax(120, width() - 2 * kNoticeMarginPx);
    noticeLabel->setFixedWidth(qMin(room, noticeLabel->sizeHint().width()));
    noticeLabel->setFixedHeight(noticeLabel->heightForWidth(noticeLabel->width()));
    // Beside the editor the user typed into: above it where there is room, else below.
    QRect near = anchor && isAncestorOf(anchor) && anchor->isVisible()
            ? QRect(anchor->mapTo(this, QPoint(0, 0)), anchor->size())
            : QRect(width() / 2, height() / 2, 0, 0);
    int x = near.center().x() - noticeLabel->width() / 2;
    x = qBound(kNoticeMarginPx, x,
               qMax(kNoticeMarginPx, width() - noticeLabel->width() - kNoticeMarginPx));
    int y = near.top() - noticeLabel->height() - kNoticeMarginPx / 2;
    if (y < 0)
        y = near.bottom() + kNoticeMarginPx / 2;
    noticeLabel->move(x, y);
    noticeLabel->raise();
    noticeLabel->show();
    noticeTimer->start();
}

void ZuClipDialog::slotStartPoint()
{
    const ZuClipHistory::Step step(history, QT_TR_NOOP("Set Start Point"));
    const int row = segmentCtrl->currentRow();
    if (row >= 0) {
        ZuClipSegmentWidget *w = getClipSegmentWidget(row);
        if (!w)
            return;
        slotStartPoint(w, pointPosition([this, w](int k) {
                           return k <= qint64(w->info.endTime) - minClipInUnits();
                       }));
        return;
    }
    slotNewSegment();
    ZuClipSegmentWidget *w = getClipSegmentWidget(0);
    if (!w) {
        TRACE_POINT();
        return;
    }
    // On a source with pictures the timeline's place is the frame on screen.
    const int v = framesExact() ? pointPosition([this, w](int k) {
        return k < qint64(w->info.endTime) - minClipInUnits();
    })
                                : player->sliderBar->value();
    if (v < qint64(w->info.endTime) - minClipInUnits()) {
        player->sliderBar->setMinClip(v);
        w->slotStartTimeChanged(v);
        showInfoTime(infoStartTimeEdit, v);
    } else {
        TRACE_POINT();
    }
}

void ZuClipDialog::slotStartPoint(ZuClipSegmentWidget *w, int pos)
{
    if (!w) {
        TRACE_POINT();
        return;
    }
    // The start may not come closer to the end than the minimum.
    if (pos > qint64(w->info.endTime) - minClipInUnits()) {
        TRACE_POINT();
        return;
    }
    QImage image;
    double pts = 0.0;
    player->getCurrentImage(image, pts);
    const QString path = saveThumbnail(image);
    // The timeline's tags and the information editors show the current segment only: a split
    // sets the end of the first half after the new second half became current.
    const bool current = isCurrentRowWidget(w);
    if (current)
        player->sliderBar->setMinClip(pos);
    w->slotStartTimeChanged(pos);
    w->slotThumbChanged(path);
    if (current)
        showInfoTime(infoStartTimeEdit, pos);
    setDataChanged(true);
    updateCilpLabel();
}

void ZuClipDialog::slotEndPoint()
{
    const ZuClipHistory::Step step(history, QT_TR_NOOP("Set End Point"));
    const int row = segmentCtrl->currentRow();
    if (row < 0)
        return;
    ZuClipSegmentWidget *w = getClipSegmentWidget(row);
    if (!w) {
        TRACE_POINT();
        return;
    }
    slotEndPoint(w, pointPosition([this, w](int k) {
                     return k >= qint64(w->info.startTime) + minClipInUnits()
                             && k <= sourceDuration;
                 }));
}

void ZuClipDialog::slotEndPoint(ZuClipSegmentWidget *w, int pos)
{
    if (!w) {
        TRACE_POINT();
        return;
    }
    if (qint64(w->info.startTime) + minClipInUnits() > pos) {
        TRACE_POINT();
        return;
    }
    const bool current = isCurrentRowWidget(w);
    if (current)
        player->sliderBar->setMaxClip(pos);
    w->slotEndTimeChanged(pos);
    if (current)
        showInfoTime(infoEndTimeEdit, pos);
    setDataChanged(true);
    updateCilpLabel();
}
