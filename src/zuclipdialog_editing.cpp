// Start and end editing, playback navigation and segment thumbnails.

#include "zuclipdialog.h"

#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <zu.h>

#include <QDebug>
#include <QDir>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

namespace {

constexpr int kProgressRefreshMs = 50;
constexpr int kProgressRefreshCount = 10;
constexpr int kNextMarkMarginMs = 200;

} // namespace

// --- start and end ------------------------------------------------------------------------

void ZuClipDialog::showInfoTime(ZuClipTimeEdit *edit, int value)
{
    if (!edit)
        return;
    const bool wasBlocked = edit->blockSignals(true);
    edit->setTimeEx(fromIntVal(value, msMode));
    edit->blockSignals(wasBlocked);
}

void ZuClipDialog::slotSetPos(int newpos)
{
    player->jumpTo(newpos, false);
}

void ZuClipDialog::slotClipStartChanged(int value)
{
    setDataChanged(true);
    const int row = segmentCtrl->currentRow();
    if (row >= 0) {
        if (ZuClipSegmentWidget *w = getClipSegmentWidget(row)) {
            if (!noVideo) {
                player->begintMonitorPts((value + static_cast<double>(sourceStartTime)) / 1000.0,
                                         w->info.instanceId);
                player->jumpTo(value, true);
            } else {
                player->jumpTo(value, false);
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
            player->jumpTo(value, false);
            w->slotEndTimeChanged(value);
        } else {
            TRACE_POINT();
        }
    }
    updateCilpLabel();
}

void ZuClipDialog::slotStartTimeChanged(int value)
{
    const int row = segmentCtrl->currentRow();
    if (row >= 0 && !noVideo) {
        if (ZuClipSegmentWidget *w = getClipSegmentWidget(row))
            player->begintMonitorPts((value + static_cast<double>(sourceStartTime)) / 1000.0,
                                     w->info.instanceId);
    }
    player->jumpTo(value, true);
    player->sliderBar->setMinClip(value);
    setDataChanged(true);
    updateCilpLabel();
}

void ZuClipDialog::slotEndTimeChanged(int value)
{
    player->jumpTo(value, false);
    player->sliderBar->setMaxClip(value);
    setDataChanged(true);
    updateCilpLabel();
}

void ZuClipDialog::slotInfoStartTimeChanged(int value)
{
    showInfoTime(infoStartTimeEdit, value);
}

void ZuClipDialog::slotInfoEndTimeChanged(int value)
{
    showInfoTime(infoEndTimeEdit, value);
}

void ZuClipDialog::slotSendInfoStartTime(const QTime &time)
{
    const QTime end = infoEndTimeEdit->currentTime();
    const QTime latest = msMode ? end.addMSecs(-ms_minClipDuration)
                                : end.addSecs(-(ms_minClipDuration / 1000));
    if (latest < time)
        return;
    Q_EMIT signalInfoStartTimeChanged(zuTimeToValue(time, msMode));
}

void ZuClipDialog::slotSendInfoEndTime(const QTime &time)
{
    const QTime start = infoStartTimeEdit->currentTime();
    const QTime earliest = msMode ? start.addMSecs(ms_minClipDuration)
                                  : start.addSecs(ms_minClipDuration / 1000);
    if (earliest > time)
        return;
    Q_EMIT signalInfoEndTimeChanged(zuTimeToValue(time, msMode));
}

void ZuClipDialog::validateStartTime()
{
    const QTime s = infoStartTimeEdit->currentTime();
    const QTime e = infoEndTimeEdit->currentTime();
    auto plus = [this](const QTime &t, int sign) {
        return msMode ? t.addMSecs(sign * ms_minClipDuration)
                      : t.addSecs(sign * (ms_minClipDuration / 1000));
    };
    if (!(plus(s, 1) > e))
        return;
    const QTime corrected = plus(e, -1);
    infoStartTimeEdit->blockSignals(true);
    infoStartTimeEdit->setTimeEx(corrected);
    infoStartTimeEdit->blockSignals(false);
    slotSendInfoStartTime(corrected);
}

void ZuClipDialog::validateEndTime()
{
    const QTime s = infoStartTimeEdit->currentTime();
    const QTime e = infoEndTimeEdit->currentTime();
    auto plus = [this](const QTime &t, int sign) {
        return msMode ? t.addMSecs(sign * ms_minClipDuration)
                      : t.addSecs(sign * (ms_minClipDuration / 1000));
    };
    if (!(plus(e, -1) < s))
        return;
    const QTime corrected = plus(s, 1);
    infoEndTimeEdit->blockSignals(true);
    infoEndTimeEdit->setTimeEx(corrected);
    infoEndTimeEdit->blockSignals(false);
    slotSendInfoEndTime(corrected);
}

void ZuClipDialog::slotStartPoint()
{
    const int row = segmentCtrl->currentRow();
    if (row >= 0) {
        ZuClipSegmentWidget *w = getClipSegmentWidget(row);
        if (!w)
            return;
        slotStartPoint(w, playbackPosition());
        return;
    }
    slotNewSegment();
    ZuClipSegmentWidget *w = getClipSegmentWidget(0);
    if (!w) {
        TRACE_POINT();
        return;
    }
    const int v = player->sliderBar->value();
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
    player->sliderBar->setMinClip(pos);
    w->slotStartTimeChanged(pos);
    w->slotThumbChanged(path);
    showInfoTime(infoStartTimeEdit, pos);
    setDataChanged(true);
    updateCilpLabel();
}

void ZuClipDialog::slotEndPoint()
{
    const int row = segmentCtrl->currentRow();
    if (row < 0)
        return;
    ZuClipSegmentWidget *w = getClipSegmentWidget(row);
    if (!w) {
        TRACE_POINT();
        return;
    }
    slotEndPoint(w, playbackPosition());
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
    player->sliderBar->setMaxClip(pos);
    w->slotEndTimeChanged(pos);
    showInfoTime(infoEndTimeEdit, pos);
    setDataChanged(true);
    updateCilpLabel();
}

// --- playback -----------------------------------------------------------------------------

void ZuClipDialog::slotPlay()
{
    playingAll = false;
    statusUpdate(player->isPlaying() ? STATUS_PLAYING : STATUS_STOPPED);
}

void ZuClipDialog::slotPause()
{
    if (player->isPaused())
        statusUpdate(STATUS_PAUSED);
}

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
    if (playingAll && player->isPaused())
        index = segmentCtrl->currentRow();
    playIndex = index;
    if (ZuClipSegmentWidget *w = getClipSegmentWidget(index)) {
        // A paused run resumes where it stands.
        if (!player->isPaused()) {
            player->sliderBar->setValue(w->info.startTime);
            player->jumpTo(w->info.startTime, false);
        }
    } else {
        TRACE_POINT();
    }
    player->play();
    if (player->isPlaying()) {
        playingAll = true;
        statusUpdate(STATUS_PLAYING);
    } else {
        statusUpdate(STATUS_STOPPED);
    }
}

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
        if (w->info.endTime <= pos && player->isPlaying()) {
            slotPlayNext();
            player->updateProgress();
            return;
        }
    }
    player->sliderBar->setValue(pos);
    player->updateProgress();
}

void ZuClipDialog::slotPlayNext()
{
    if (!playingAll) {
        player->stop();
        player->sliderBar->setValue(0);
        player->jumpTo(0, false);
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
        player->jumpTo(w->info.startTime, false);
    }
    if (QListWidgetItem *item = segmentCtrl->item(r))
        segmentCtrl->scrollToItem(item, QAbstractItemView::EnsureVisible);
    player->play();
    player->playAllSegmentsButton->hide();
    player->playAllSegmentsButton->setEnabled(false);
    player->playButton->setEnabled(false);
    player->playButton->show();
}

void ZuClipDialog::slotSetStartSegment(int newRow)
{
    if (!playingAll || newRow == -1)
        return;
    if (ZuClipSegmentWidget *w = getClipSegmentWidget(newRow)) {
        player->sliderBar->setValue(w->info.startTime);
        player->jumpTo(w->info.startTime, false);
    } else {
        TRACE_POINT();
    }
}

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
    player->jumpTo(target, false);
}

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
    player->jumpTo(target, false);
}

void ZuClipDialog::slotNextFrame()
{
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
    const int t = progressTicks;
    progressTicks = t + 1;
    if (t < kProgressRefreshCount) {
        QTimer::singleShot(kProgressRefreshMs, this, &ZuClipDialog::slotUpdateProgress);
        slotProgress();
    } else {
        progressTicks = 0;
    }
}

// --- thumbnails ---------------------------------------------------------------------------

QString ZuClipDialog::saveThumbnail(const QImage &image)
{
    if (image.isNull())
        return QString();
    const QString path = Zu::tempPath() + QDir::separator() + QUuid::createUuid().toString()
            + QStringLiteral(".bmp");
    return image.save(path) ? path : QString();
}

void ZuClipDialog::slotSnapshotFileArrived(int id, const QImage &image, double)
{
    if (image.isNull())
        return;
    const QString path = saveThumbnail(image);
    if (path.isEmpty()) {
        TRACE_POINT();
        return;
    }
    if (ZuClipSegmentWidget *w = findWidget(id))
        w->slotThumbChanged(path);
}
