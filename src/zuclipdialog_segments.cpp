// Creating, deleting, moving and splitting segments, and reaching the rows.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"
#include "zuclipjournal_p.h"

#include "zuaccessible_p.h"
#include "zucliphistory.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <zumediavideoview.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QToolButton>

ZuClipSegmentWidget *ZuClipDialog::getClipSegmentWidget(int row) const
{
    if (row == -1)
        return nullptr;
    QListWidgetItem *item = segmentCtrl->item(row);
    QWidget *widget = item ? segmentCtrl->itemWidget(item) : nullptr;
    if (widget)
        return qobject_cast<ZuClipSegmentWidget *>(widget);
    TRACE_POINT();
    return nullptr;
}

ZuClipSegmentWidget *ZuClipDialog::findWidget(int id)
{
    auto widgetAt = [this](int row) -> ZuClipSegmentWidget * {
        QListWidgetItem *item = segmentCtrl->item(row);
        return item ? qobject_cast<ZuClipSegmentWidget *>(segmentCtrl->itemWidget(item)) : nullptr;
    };
    if (ZuClipSegmentWidget *current = widgetAt(segmentCtrl->currentRow())) {
        if (current->info.instanceId == id)
            return current;
    }
    for (int row = 0; row < segmentCtrl->count(); ++row) {
        ZuClipSegmentWidget *w = widgetAt(row);
        if (w && w->info.instanceId == id)
            return w;
    }
    return nullptr;
}

void ZuClipDialog::connectSignalSlotsForSegment(ZuClipSegmentWidget *widget)
{
    if (!widget) {
        TRACE_POINT();
        return;
    }
    // Unique connections: a row that is handed in twice (a drop, a reload) is still wired once.
    connect(widget, &ZuClipSegmentWidget::startTimeChanged, this,
            &ZuClipDialog::slotStartTimeChanged, Qt::UniqueConnection);
    connect(widget, &ZuClipSegmentWidget::endTimeChanged, this, &ZuClipDialog::slotEndTimeChanged,
            Qt::UniqueConnection);
    connect(widget, &ZuClipSegmentWidget::itemSelected, this, &ZuClipDialog::slotItemSelected,
            Qt::UniqueConnection);
    connect(widget, &ZuClipSegmentWidget::startTimeChanged, this,
            &ZuClipDialog::slotInfoStartTimeChanged, Qt::UniqueConnection);
    connect(widget, &ZuClipSegmentWidget::endTimeChanged, this,
            &ZuClipDialog::slotInfoEndTimeChanged, Qt::UniqueConnection);
    connect(widget, &ZuClipSegmentWidget::timeCorrected, this, &ZuClipDialog::slotTimeCorrected,
            Qt::UniqueConnection);
    connect(widget, &ZuClipSegmentWidget::startTimeChanged, history, &ZuClipHistory::rowStartEdited,
            Qt::UniqueConnection);
    connect(widget, &ZuClipSegmentWidget::endTimeChanged, history, &ZuClipHistory::rowEndEdited,
            Qt::UniqueConnection);
    history->watchTimeEdit(widget->startTimeEdit);
    history->watchTimeEdit(widget->endTimeEdit);
    widget->setProperty(kConnectedProperty, true);
    // The list enables a row's widget while it is current.
    widget->setEnabled(false);
}

void ZuClipDialog::setDataChanged(bool changed)
{
    dataChanged = changed;
    applyButton->setEnabled(changed);
    // Every change to the segments passes here.
    if (changed && journal)
        journal->touch();
}

void ZuClipDialog::updateCilpLabel()
{
    const int rows = segmentCtrl->count();
    clipCountLabel->setText(QStringLiteral("%1").arg(rows) + QLatin1Char(' ') + tr("Clip(s)")
                            + QStringLiteral(" /"));
    if (showClipButton && showClipButton->isChecked()) {
        qint64 total = 0;
        for (int row = 0; row < rows; ++row) {
            if (const SegmentInfo *info = segmentCtrl->segmentInfo(row))
                total += zuSpanOf(*info);
        }
        durationLabel->setText(tr("Total Duration") + QStringLiteral(": ")
                               + ZuClipSegmentWidget::formatTime(zuSaturated(total), msMode));
    } else {
        durationLabel->setText(tr("Duration") + QStringLiteral(": ")
                               + ZuClipSegmentWidget::formatTime(getCurrentSelDuration(), msMode));
    }
    segmentCtrl->markOverlaps();
    refreshTimelineMarks();
}

void ZuClipDialog::slotNewSegment()
{
    const ZuClipHistory::Step step(history, QT_TR_NOOP("Add Segment"));
    int n = 1;
    for (int row = 0; row < segmentCtrl->count(); ++row) {
        if (ZuClipSegmentWidget *w = getClipSegmentWidget(row))
            n = qMax(n, w->info.clipDataIndex);
    }

    auto *item = new QListWidgetItem;

    SegmentInfo info;
    info.clipId = -1;
    info.clipDataIndex = n + 1;
    info.rangeStart = 0;
    info.rangeEnd = static_cast<int>(sourceDuration);
    info.endTime = static_cast<int>(sourceDuration);
    info.noThumb = noVideo;
    info.msMode = msMode;

    int p = 0;
    if (noVideo) {
        p = player->sliderBar->value();
    } else {
        // The new segment starts at the frame the user sees: the one a seek just asked for.
        // Before the first picture there is none to wait for; a snapshot request answers then.
        if (framesExact() && player->videoView && !player->videoView->image().isNull())
            settlePlayer();
        QImage image;
        double pts = 0.0;
        if (player->getCurrentImage(image, pts)) {
            const QString path = saveThumbnail(image);
            if (!path.isEmpty())
                info.thumbPath = path;
            p = framesExact() ? zuFrameStartFromPts(pts, sourceStartTime)
                              : zuValueFromPts(pts, sourceStartTime, msMode);
        } else {
            p = player->sliderBar->value();
            requestSnapshot(p, info.instanceId);
            if (!defaultThumb.isEmpty())
                info.thumbPath = defaultThumb;
        }
    }
    // Positions are in the dialog's unit, so the minimum is too: compared in milliseconds on a
    // seconds source, every new segment would start at 0.
    const int minimum = minClipInUnits();
    if (static_cast<qint64>(p) + minimum > sourceDuration)
        p = static_cast<int>(sourceDuration - minimum);
    if (p < 0)
        p = 0;
    info.startTime = p;

    const int row = segmentCtrl->currentRow() + 1;
    segmentCtrl->insertItem(row, item);
    auto *widget = new ZuClipSegmentWidget(info, segmentCtrl);
    segmentCtrl->setItemWidget(item, widget);
    connectSignalSlotsForSegment(widget);
    segmentCtrl->setCurrentRow(row);

    segmentCtrl->refresh();
    ZuAccessible::rowAdded(widget);

    if (showClipButton->isChecked())
        setTabOrderChain({showClipButton, newClipButton, deleteButton, moveUpButton, moveDownButton,
                          widget, mergeCheckBox, applyButton, closeButton});

    setDataChanged(true);
    statusUpdate(STATUS_SEGMENT_ADDED);
}

void ZuClipDialog::slotPlayerNewSegment()
{
    const ZuClipHistory::Step step(history, QT_TR_NOOP("Add Segment"));
    slotNewSegment();
    if (!showClipButton->isChecked()) {
        showClipButton->setChecked(true);
        slotShowHideClip();
    }
}

void ZuClipDialog::createDefaultSegment()
{
    slotNewSegment();
    setDataChanged(false);
    // Made for the host, like a load: the history starts from it.
    history->restart();
    ZuClipSegmentWidget *w = getClipSegmentWidget(0);
    if (!w) {
        TRACE_POINT();
        return;
    }
    const SegmentInfo info = w->info;
    showInfoTime(infoStartTimeEdit, info.startTime);
    showInfoTime(infoEndTimeEdit, info.endTime);
}

void ZuClipDialog::slotDeleteClicked()
{
    const ZuClipHistory::Step step(history, QT_TR_NOOP("Delete Segment"));
    const int row = segmentCtrl->currentRow();
    // A normal dialog keeps its last segment. The disabled button says so, but a Delete key
    // pressed just before clicks it the animated way, a moment later, and that click still
    // arrives once the button is off.
    const int keep = (type == TYPE_NORMAL || type == TYPE_NO_MERGE) ? 1 : 0;
    if (row < 0 || segmentCtrl->count() <= keep) {
        TRACE_POINT();
    } else {
        // The view picks the next current row (below, or above after the last one).
        ZuAccessible::rowRemoved(getClipSegmentWidget(row));
        delete segmentCtrl->takeItem(row);
        setDataChanged(true);
        if (segmentCtrl->count() < 2)
            deleteButton->setEnabled(false);
    }
    segmentCtrl->refresh();
    statusUpdate(STATUS_SEGMENT_DELETED);
}

void ZuClipDialog::slotSegmentMoveup()
{
    const ZuClipHistory::Step step(history, QT_TR_NOOP("Move Up"));
    const int row = segmentCtrl->currentRow();
    if (row <= 0) {
        TRACE_POINT();
    } else if (const SegmentInfo *info = segmentCtrl->segmentInfo(row)) {
        // A fresh row widget for the new place; the old one goes with the taken item.
        auto *widget = new ZuClipSegmentWidget(*info, segmentCtrl);
        connectSignalSlotsForSegment(widget);
        QListWidgetItem *item = segmentCtrl->takeItem(row);
        segmentCtrl->insertItem(row - 1, item);
        segmentCtrl->setItemWidget(item, widget);
        segmentCtrl->setCurrentRow(row - 1);
        ZuAccessible::rowsReordered(segmentCtrl);
    } else {
        TRACE_POINT();
    }
    statusUpdate(STATUS_SEGMENT_MOVED_UP);
}

void ZuClipDialog::slotSegmentMovedown()
{
    const ZuClipHistory::Step step(history, QT_TR_NOOP("Move Down"));
    const int row = segmentCtrl->currentRow();
    const int n = segmentCtrl->count();
    if (row >= 0 && row < n - 1) {
        if (const SegmentInfo *info = segmentCtrl->segmentInfo(row)) {
            auto *widget = new ZuClipSegmentWidget(*info, segmentCtrl);
            connectSignalSlotsForSegment(widget);
            QListWidgetItem *item = segmentCtrl->takeItem(row);
            segmentCtrl->insertItem(row + 1, item);
            segmentCtrl->setItemWidget(item, widget);
            segmentCtrl->setCurrentRow(row + 1);
            ZuAccessible::rowsReordered(segmentCtrl);
        } else {
            TRACE_POINT();
        }
    }
    statusUpdate(STATUS_SEGMENT_MOVED_DOWN);
}

void ZuClipDialog::slotSplitSegment()
{
    const ZuClipHistory::Step step(history, QT_TR_NOOP("Split Segment"));
    // Read after the frame asked for is on screen: the wait handles the player's events.
    const int pos = framesExact() ? framePosition() : player->sliderBar->value();
    const int row = segmentCtrl->currentRow();

    bool haveOldEnd = false;
    int oldEnd = 0;
    if (ZuClipSegmentWidget *w = getClipSegmentWidget(row)) {
        oldEnd = w->info.endTime;
        haveOldEnd = true;
    } else {
        TRACE_POINT();
    }

    slotNewSegment();

    if (row >= 0 && row < segmentCtrl->count()) {
        if (ZuClipSegmentWidget *first = getClipSegmentWidget(row))
            slotEndPoint(first, pos);
        else
            TRACE_POINT();
    }
    if (row + 1 < segmentCtrl->count()) {
        if (ZuClipSegmentWidget *second = getClipSegmentWidget(row + 1)) {
            slotStartPoint(second, pos);
            // Without a current segment there is no end to hand on: the new segment keeps the
            // end it was created with.
            if (haveOldEnd)
                slotEndPoint(second, oldEnd);
            seek(pos, false);
        }
    }

    if (!showClipButton->isChecked()) {
        showClipButton->setChecked(true);
        slotShowHideClip();
    }
}

void ZuClipDialog::slotCurrentSegmentChanged(int)
{
    statusUpdate(STATUS_SEGMENT_SELECTED);
    history->noteCurrentRow();
    if (dataChanged && journal)
        journal->touch();
}

void ZuClipDialog::setTabOrderChain(const QList<QWidget *> &widgets)
{
    // A row widget takes no focus itself, and Qt leaves such a widget out of the order: it stands
    // for its own focusable controls (its time editors), in their order. A missing widget must
    // not break the chain for the controls after it.
    QList<QWidget *> chain;
    for (QWidget *w : widgets) {
        if (!w)
            continue;
        if (w->focusPolicy() != Qt::NoFocus) {
            chain.append(w);
            continue;
        }
        const QList<QWidget *> children = w->findChildren<QWidget *>();
        for (QWidget *c : children) {
            if (!(c->focusPolicy() & Qt::TabFocus))
                continue;
            bool nested = false;
            for (QWidget *up = c->parentWidget(); up && up != w; up = up->parentWidget())
                nested = nested || (up->focusPolicy() & Qt::TabFocus);
            if (!nested)
                chain.append(c);
        }
    }
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}
