// The edit history: the state a step keeps, read from the controls and put back into them.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

#include "zucliphistory.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentstate.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>

#include <climits>

namespace {

ZuClipSegmentWidget *widgetOf(const ZuClipSegmentCtrl *list, int row)
{
    QListWidgetItem *item = list->item(row);
    return item ? qobject_cast<ZuClipSegmentWidget *>(list->itemWidget(item)) : nullptr;
}

/// Whether a row showing \a shown can take \a wanted without a new row widget: only its times
/// and a thumbnail file that exists may differ.
bool changesInPlace(const ZuClipSegmentWidget *w, const SegmentInfo &wanted)
{
    SegmentInfo shown = w->info;
    shown.startTime = wanted.startTime;
    shown.endTime = wanted.endTime;
    if (shown.thumbPath != wanted.thumbPath) {
        if (!w->thumbLabel || wanted.thumbPath.isEmpty() || !QFile::exists(wanted.thumbPath))
            return false;
        shown.thumbPath = wanted.thumbPath;
    }
    return ZuClipSegmentState::sameRecord(shown, wanted);
}

} // namespace

QUndoStack *ZuClipDialog::undoStack() const
{
    return history->stack();
}

void ZuClipDialog::setUndoLimit(int steps)
{
    history->setUndoLimit(steps);
}

int ZuClipDialog::undoLimit() const
{
    return history->undoLimit();
}

QStringList ZuClipDialog::thumbnailsHeldByHistory() const
{
    return history->heldThumbnails();
}

ZuClipSegmentState ZuClipDialog::segmentState() const
{
    ZuClipSegmentState state;
    for (int row = 0; row < segmentCtrl->count(); ++row) {
        if (ZuClipSegmentWidget *w = widgetOf(segmentCtrl, row)) {
            state.records.append(w->info);
            state.itemData.append(segmentCtrl->item(row)->data(Qt::UserRole));
        }
    }
    state.currentRow = segmentCtrl->currentRow();
    state.whole = mergeCheckBox->checkState() == Qt::Checked;
    state.infoStart = infoStartTimeEdit->time();
    state.infoEnd = infoEndTimeEdit->time();
    return state;
}

void ZuClipDialog::restoreSegmentState(const ZuClipSegmentState &state)
{
    // An editor that loses the focus settles what it shows into its record. It loses it here
    // at the latest (its row may go), so it does so first, and the state below overwrites that.
    for (QWidget *w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        if (qobject_cast<ZuClipTimeEdit *>(w) && isAncestorOf(w)) {
            setFocus(Qt::OtherFocusReason);
            break;
        }
    }

    const QList<SegmentInfo> &records = state.records;
    const int shown = segmentCtrl->count();
    const int wanted = records.size();
    auto idAt = [this](int row) -> qint64 {
        const ZuClipSegmentWidget *w = widgetOf(segmentCtrl, row);
        return w ? qint64(w->info.instanceId) : qint64(INT_MIN) - 1;
    };
    // Rows that stay where they are, by instance id, from the top and from the bottom; the
    // rows between them are replaced.
    int top = 0;
    while (top < shown && top < wanted && idAt(top) == records.at(top).instanceId)
        ++top;
    int bottom = 0;
    while (bottom < shown - top && bottom < wanted - top
           && idAt(shown - 1 - bottom) == records.at(wanted - 1 - bottom).instanceId)
        ++bottom;

    auto makeRow = [this](const SegmentInfo &record) {
        auto *w = new ZuClipSegmentWidget(record, segmentCtrl);
        connectSignalSlotsForSegment(w);
        return w;
    };
    for (int row = shown - bottom - 1; row >= top; --row)
        delete segmentCtrl->takeItem(row);
    for (int row = top; row < wanted - bottom; ++row) {
        auto *item = new QListWidgetItem;
        const QVariant data = state.itemData.value(row);
        if (data.isValid())
            item->setData(Qt::UserRole, data);
        segmentCtrl->insertItem(row, item);
        segmentCtrl->setItemWidget(item, makeRow(records.at(row)));
    }
    auto settle = [&](int row) {
        QListWidgetItem *item = segmentCtrl->item(row);
        const QVariant data = state.itemData.value(row);
        if (item->data(Qt::UserRole) != data)
            item->setData(Qt::UserRole, data);
        const SegmentInfo &record = records.at(row);
        ZuClipSegmentWidget *w = widgetOf(segmentCtrl, row);
        if (w && ZuClipSegmentState::sameRecord(w->info, record))
            return;
        if (w && changesInPlace(w, record)) {
            if (w->info.startTime != record.startTime)
                w->slotStartTimeChanged(record.startTime);
            if (w->info.endTime != record.endTime)
                w->slotEndTimeChanged(record.endTime);
            if (w->info.thumbPath != record.thumbPath)
                w->slotThumbChanged(record.thumbPath);
        } else {
            // The old row widget goes with the view, as for a move.
            segmentCtrl->setItemWidget(item, makeRow(record));
        }
    };
    for (int row = 0; row < top; ++row)
        settle(row);
    for (int row = wanted - bottom; row < wanted; ++row)
        settle(row);

    mergeCheckBox->setCheckState(state.whole ? Qt::Checked : Qt::Unchecked);

    const int row = state.currentRow < wanted ? state.currentRow : wanted - 1;
    segmentCtrl->setCurrentRow(row);
    // A replaced current row has a fresh, disabled widget: the list enables the current one.
    if (QListWidgetItem *current = segmentCtrl->currentItem())
        segmentCtrl->slotCurrentItemChanged(current, nullptr);
    segmentCtrl->refresh();

    statusUpdate(STATUS_SEGMENT_ADDED);
    const int keep = (type == TYPE_NORMAL || type == TYPE_NO_MERGE) ? 1 : 0;
    if (wanted <= keep)
        deleteButton->setEnabled(false);
    // The tags and the information editors show the current row.
    statusUpdate(STATUS_SEGMENT_SELECTED);
    if (segmentCtrl->currentRow() < 0) {
        showInfoTime(infoStartTimeEdit, state.infoStart);
        showInfoTime(infoEndTimeEdit, state.infoEnd);
    }
    updateCilpLabel();
}
