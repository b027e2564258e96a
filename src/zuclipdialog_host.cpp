// The exchange with the host: loading, reading back, applying, closing and the reload offer.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"
#include "zuclipjournal_p.h"

#include "zucliphistory.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"
#include "zuthumbnailfiles.h"
#include "zutrace.h"

#include <zumessagebox.h>
#include <zuwidgethelper.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QListWidgetItem>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

/// Posted to the dialog itself, so the reload question comes after the activation.
constexpr QEvent::Type kReloadEventType = static_cast<QEvent::Type>(2000);

QString stopConversionQuestion()
{
    return ZuClipDialog::tr("The task has already begun. Applying changes will stop the "
                            "conversion. Do you want to continue?");
}

} // namespace

void ZuClipDialog::setFilename(const QString &name)
{
    fileName = name;
    if (widgetHelper())
        widgetHelper()->setAllWindowTitle(tr("Clip") + QStringLiteral(" - ") + name);
}

void ZuClipDialog::setSourceTimeInfo(qint64 duration, qint64 startTime)
{
    sourceStartTime = startTime;
    sourceDuration = duration;
    player->sliderBar->setRange(0, static_cast<int>(duration));
    if (!infoStartTimeEdit || !infoEndTimeEdit)
        return;

    infoEndTimeEdit->blockSignals(true);
    infoStartTimeEdit->blockSignals(true);

    // The editors' limits follow the exact duration: a segment may end at the very end of the
    // source, and the end editor has to be able to show that.
    const int d = static_cast<int>(sourceDuration);
    const int m = ms_minClipDuration;
    const QTime midnight(0, 0, 0, 0);
    QTime endMaximum;
    QTime startMaximum;
    QTime endMinimum;
    if (msMode) {
        const QTime t = fromIntVal(d, true);
        endMaximum = t.addMSecs(m);
        endMinimum = midnight.addMSecs(m);
        // QTime arithmetic wraps at midnight; a source shorter than the minimum would
        // otherwise let the start run to the end of the clock.
        startMaximum = d >= m ? t.addMSecs(-m) : midnight;
    } else {
        const QTime t = fromIntVal(d, false);
        endMaximum = t.addMSecs(m);
        endMinimum = midnight.addSecs(m / 1000);
        startMaximum = d >= m / 1000 ? t.addSecs(-(m / 1000)) : midnight;
    }
    infoEndTimeEdit->setMaximumTime(endMaximum);
    infoEndTimeEdit->setMinimumTime(endMinimum);
    infoStartTimeEdit->setMaximumTime(startMaximum);

    infoStartTimeEdit->blockSignals(false);
    infoEndTimeEdit->blockSignals(false);
}

void ZuClipDialog::setClipData(const QList<SegmentInfo> &data)
{
    const QList<SegmentInfo> records = data;
    segmentCtrl->clear();
    for (const SegmentInfo &record : records) {
        auto *item = new QListWidgetItem(nullptr, QListWidgetItem::Type);
        auto *widget = new ZuClipSegmentWidget(record, segmentCtrl);
        item->setData(Qt::UserRole, QVariant(record.clipId));
        segmentCtrl->insertItem(segmentCtrl->count(), item);
        segmentCtrl->setItemWidget(item, widget);
        connectSignalSlotsForSegment(widget);
        // Selecting (rather than toggling) keeps row 0 selected whatever the number of records.
        segmentCtrl->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
    if (!records.isEmpty())
        player->sliderBar->setType(kTimelineWithTags);
    setDataChanged(false);
    updateCilpLabel();
    segmentCtrl->refresh();
    statusUpdate(STATUS_INIT);
    thumbnails->collectLater();
    history->restart();
}

void ZuClipDialog::clear()
{
    segmentCtrl->QListWidget::clear();
    thumbnails->collectLater();
    // The host's replacement of the content: nothing before it can come back.
    history->restart();
}

void ZuClipDialog::setOutputAsWhole(bool whole)
{
    mergeCheckBox->setCheckState(whole ? Qt::Checked : Qt::Unchecked);
    // The host's own setting, part of what it loaded: no step.
    history->amend();
}

void ZuClipDialog::setMergeCheckBoxVisible(bool hidden)
{
    mergeCheckBox->setHidden(hidden);
}

bool ZuClipDialog::setCurrentSegment(int row)
{
    if (row < 0 || row >= segmentCtrl->count())
        return false;
    segmentCtrl->setCurrentRow(row);
    return true;
}

QList<SegmentInfo> ZuClipDialog::clipData() const
{
    QList<SegmentInfo> result;
    if (showClipButton && !showClipButton->isChecked()) {
        const int current = segmentCtrl->currentRow();
        ZuClipSegmentWidget *w = getClipSegmentWidget(current >= 0 ? current : 0);
        if (!w) {
            TRACE_POINT();
            return result;
        }
        result.append(w->info);
        return result;
    }
    for (int row = 0; row < segmentCtrl->count(); ++row) {
        if (ZuClipSegmentWidget *w = getClipSegmentWidget(row))
            result.append(w->info);
        else
            TRACE_POINT();
    }
    return result;
}

bool ZuClipDialog::outputAsWhole()
{
    return mergeCheckBox->checkState() == Qt::Checked;
}

int ZuClipDialog::getDuration() const
{
    qint64 total = 0;
    for (int row = 0; row < segmentCtrl->count(); ++row) {
        if (const SegmentInfo *info = segmentCtrl->segmentInfo(row))
            total += zuSpanOf(*info);
    }
    return zuSaturated(total);
}

int ZuClipDialog::getCurrentSelDuration() const
{
    ZuClipSegmentWidget *w = getClipSegmentWidget(segmentCtrl->currentRow());
    return w ? zuSaturated(zuSpanOf(w->info)) : 0;
}

QTime ZuClipDialog::fromIntVal(int value, bool msMode)
{
    return zuValueToTime(value, msMode);
}

bool ZuClipDialog::confirmSegmentsKept()
{
    if (!showClipButton || showClipButton->isChecked() || segmentCtrl->count() < 2)
        return true;
    const QPointer<ZuMessageBox> box = new ZuMessageBox(
            tr("There are %1 segments, but basic mode applies only the current one. Keep all of "
               "them?")
                    .arg(segmentCtrl->count()),
            tr("Keeping all of them shows the list in advanced mode."),
            QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, this,
            QDialogButtonBox::Yes, true);
    box->buttonBox()->button(QDialogButtonBox::Yes)->setText(tr("Keep All"));
    box->buttonBox()->button(QDialogButtonBox::No)->setText(tr("Only the Current One"));
    box->exec();
    // The host may destroy the window, and the box with it, while the box runs its event loop.
    if (!box)
        return false;
    const QDialogButtonBox::StandardButton answer = box->clickedButton();
    delete box;
    if (answer == QDialogButtonBox::No)
        return true;
    if (answer != QDialogButtonBox::Yes)
        return false;
    showClipButton->setChecked(true);
    slotShowHideClip();
    return true;
}

void ZuClipDialog::slotApplyClip()
{
    // A tag let go a moment ago has its last place still to be announced: it belongs to what
    // the host receives, and must not come after the hand-over as a change of its own.
    player->sliderBar->deliverPendingNotify();
    // So does a time typed into an editor: a click reads it when the editor loses the focus and
    // reports it from the event loop, after the hand-over.
    if (ZuClipSegmentWidget *w = getClipSegmentWidget(segmentCtrl->currentRow())) {
        w->startTimeEdit->commitPending();
        w->endTimeEdit->commitPending();
    }
    infoStartTimeEdit->commitPending();
    infoEndTimeEdit->commitPending();
    {
        const QPointer<ZuClipDialog> self(this);
        if (!confirmSegmentsKept() || !self)
            return;
    }
    bool converting = false;
    Q_EMIT getClipConvertState(this, converting);
    bool stopConversion = true;
    if (converting) {
        // The host may destroy the window while the question runs its event loop.
        const QPointer<ZuClipDialog> self(this);
        const QDialogButtonBox::StandardButton answer
                = ZuMessageBox::question(stopConversionQuestion(), QString(),
                                         QDialogButtonBox::Yes | QDialogButtonBox::No, this,
                                         QDialogButtonBox::No, true);
        if (!self)
            return;
        stopConversion = answer != QDialogButtonBox::No && answer != QDialogButtonBox::NoButton;
    }
    if (segmentCtrl->currentRow() >= 0)
        segmentCtrl->setFocus(Qt::OtherFocusReason);
    setDataChanged(false);
    const QList<SegmentInfo> segments = clipData();
    thumbnails->handOver(segments);
    history->markClean();
    // The segments go to the host in every case; the last argument carries the answer.
    Q_EMIT applyClip(this, segments, outputAsWhole(), stopConversion);
    if (journal)
        journal->discard();
    Q_EMIT signalUpdateClipList(this);
}

void ZuClipDialog::slotCloseClip()
{
    // The window closed with nothing unsaved left: applied, declined or unchanged.
    if (journal)
        journal->discard();
    attributes[QStringLiteral("clip")] = QVariant(int(0));
    const QPointer<ZuClipDialog> self(this);
    Q_EMIT closeClip(this);
    // The pictures the host never received are of no use to anyone now.
    if (self)
        thumbnails->closeDialog();
}

void ZuClipDialog::slotOutputAsWhole()
{
    const ZuClipHistory::Step step(history,
                                   outputAsWhole() ? QT_TR_NOOP("Output as a Whole")
                                                   : QT_TR_NOOP("Output Separately"));
    setDataChanged(true);
}

void ZuClipDialog::slotSegmentsChanged()
{
    setDataChanged(true);
    updateCilpLabel();
    // Only a drop sends this, and the drop made a fresh row widget that nobody has wired yet.
    // That row becomes current a moment later: the step ends with it current.
    int moved = -1;
    for (int row = 0; row < segmentCtrl->count(); ++row) {
        ZuClipSegmentWidget *w = getClipSegmentWidget(row);
        if (w && !w->property(kConnectedProperty).toBool()) {
            connectSignalSlotsForSegment(w);
            moved = row;
        }
    }
    history->endDrop(moved);
}

void ZuClipDialog::slotSetReloadTag(bool needRefresh)
{
    reloadTag = needRefresh;
}

void ZuClipDialog::closeEvent(QCloseEvent *event)
{
    if (!dataChanged) {
        ZuWidget::closeEvent(event);
        slotCloseClip();
        return;
    }
    bool converting = false;
    Q_EMIT getClipConvertState(this, converting);
    const QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Yes | QDialogButtonBox::No
            | QDialogButtonBox::Cancel;
    const QString text = converting ? stopConversionQuestion()
                                    : tr("Do you want to save the changes?");
    // Destroyed by the host while asking, the window hears NoButton and touches nothing more.
    const QDialogButtonBox::StandardButton answer = ZuMessageBox::question(text, QString(), buttons,
                                                                           this,
                                                                           QDialogButtonBox::No,
                                                                           true);
    const bool stopConversion = converting && answer == QDialogButtonBox::Yes;
    if (answer == QDialogButtonBox::Cancel || answer == QDialogButtonBox::NoButton) {
        event->ignore();
        return;
    }
    if (answer == QDialogButtonBox::Yes) {
        const QPointer<ZuClipDialog> self(this);
        if (!confirmSegmentsKept()) {
            if (self)
                event->ignore();
            return;
        }
        const QList<SegmentInfo> segments = clipData();
        thumbnails->handOver(segments);
        setDataChanged(false);
        history->markClean();
        Q_EMIT applyClip(this, segments, outputAsWhole(), stopConversion);
        Q_EMIT signalUpdateClipList(this);
    }
    event->accept();
    ZuWidget::closeEvent(event);
    slotCloseClip();
}

bool ZuClipDialog::event(QEvent *event)
{
    if (event->type() == kReloadEventType) {
        reloadTag = false;
        const QPointer<ZuClipDialog> self(this);
        const QDialogButtonBox::StandardButton answer = ZuMessageBox::question(
                tr("The system detected that the item is being edited in other location. Do "
                   "you want to reload?"),
                QString(), QDialogButtonBox::Yes | QDialogButtonBox::No, this, QDialogButtonBox::No,
                true);
        if (!self)
            return true; // destroyed by the host while asking
        if (answer == QDialogButtonBox::Yes) {
            const uint id = attributes.value(QStringLiteral("identification")).toUInt();
            Q_EMIT reloadSegments(this, id);
        }
    } else if (event->type() == QEvent::WindowActivate && reloadTag) {
        QCoreApplication::postEvent(this, new QEvent(kReloadEventType));
    }
    return ZuWidget::event(event);
}
