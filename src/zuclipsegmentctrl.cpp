#include "zuclipsegmentctrl.h"

#include "zuaccessible_p.h"

#include "zuclipsegmentwidget.h"
#include "zuqtcompat_p.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUuid>

namespace {

constexpr int kEdgeBandPx = 20;
constexpr int kAutoMoveIntervalMs = 800;
constexpr int kCurrentRowDelayMs = 10;
const QString kRowMimeType = QStringLiteral("application/x-zupclip-segment-row");

// An item carries no text, so the standard delegate would make each row one line of text high
// and squeeze the row widget into it. A row is as high as its widget asks for, unless the item
// has a size of its own.
class RowDelegate : public QStyledItemDelegate
{
public:
    explicit RowDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view) { }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(Qt::SizeHintRole).isValid())
            return base;
        if (QWidget *row = m_view->indexWidget(index))
            return base.expandedTo(row->sizeHint());
        return base;
    }

private:
    QAbstractItemView *m_view;
};

} // namespace

ZuClipSegmentCtrl::ZuClipSegmentCtrl(QWidget *parent)
    : QListWidget(parent)
    , m_dragStartPos(0, 0)
    , m_autoMoveTimer(nullptr)
    , m_pendingRow(-1)
    , m_mouseClickable(true)
    , m_editState(true)
    , m_dragMark(QUuid::createUuid().toByteArray())
{
    setAcceptDrops(true);
    setItemDelegate(new RowDelegate(this));
    setMinimumSize(30, 150);
    setMaximumHeight(150);
    connect(this, &QListWidget::currentItemChanged, this,
            &ZuClipSegmentCtrl::slotCurrentItemChanged);
    ZuAccessible::install();
    ZuAccessible::claim(this);
}

ZuClipSegmentCtrl::~ZuClipSegmentCtrl() = default;

QSize ZuClipSegmentCtrl::sizeHint() const
{
    return QSize(40, 150);
}

ZuClipSegmentWidget *ZuClipSegmentCtrl::rowWidget(QListWidgetItem *listItem) const
{
    return listItem ? qobject_cast<ZuClipSegmentWidget *>(itemWidget(listItem)) : nullptr;
}

void ZuClipSegmentCtrl::refresh()
{
    for (int i = 0; i < count(); ++i) {
        if (ZuClipSegmentWidget *w = rowWidget(item(i)))
            w->rename(i + 1);
        else
            TRACE_POINT();
    }
    markOverlaps();
}

void ZuClipSegmentCtrl::markOverlaps()
{
    QList<ZuClipSegmentWidget *> rows;
    for (int i = 0; i < count(); ++i)
        rows.append(rowWidget(item(i)));
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows.at(i))
            continue;
        const SegmentInfo &a = rows.at(i)->info;
        QList<int> others;
        for (int j = 0; j < rows.size(); ++j) {
            if (j == i || !rows.at(j))
                continue;
            const SegmentInfo &b = rows.at(j)->info;
            // Spans are half open: one segment ending where the next begins is a clean cut.
            if (qint64(a.startTime) < b.endTime && qint64(b.startTime) < a.endTime
                && a.startTime < a.endTime && b.startTime < b.endTime)
                others.append(j + 1);
        }
        rows.at(i)->setOverlaps(others);
    }
}

SegmentInfo *ZuClipSegmentCtrl::segmentInfo(int row) const
{
    if (ZuClipSegmentWidget *w = rowWidget(item(row)))
        return &w->info;
    TRACE_POINT();
    return nullptr;
}

void ZuClipSegmentCtrl::setMinClipDuration(int duration)
{
    ZuClipSegmentWidget::setClipMinDuration(duration);
}

void ZuClipSegmentCtrl::setRowEnabled(int row, bool locked)
{
    setCurrentRow(row,
                  QItemSelectionModel::Select | QItemSelectionModel::Toggle
                          | QItemSelectionModel::Current);
    if (ZuClipSegmentWidget *w = rowWidget(item(row)))
        w->highlight(locked);
}

void ZuClipSegmentCtrl::setEditState(bool editable)
{
    m_editState = editable;
}

void ZuClipSegmentCtrl::setMouseClickable(bool clickable)
{
    m_mouseClickable = clickable;
}

void ZuClipSegmentCtrl::setDragImage(const QString &image)
{
    m_dragImage = image;
}

void ZuClipSegmentCtrl::slotCurrentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    if (!current)
        return;
    ZuClipSegmentWidget *w = rowWidget(current);
    if (!w) {
        TRACE_POINT();
        return;
    }
    if (ZuSliderBar *slider = w->sldDuration())
        slider->updateSelctedSts(true);
    w->setEnabled(true);
    w->highlight(!(m_editState && m_mouseClickable));

    if (ZuClipSegmentWidget *before = rowWidget(previous)) {
        if (ZuSliderBar *slider = before->sldDuration())
            slider->updateSelctedSts(false);
        before->setEnabled(false);
        before->highlight(true);
    }
}

void ZuClipSegmentCtrl::retranslate()
{
    for (int i = 0; i < count(); ++i) {
        if (ZuClipSegmentWidget *w = rowWidget(item(i)))
            w->retranslate();
        else
            TRACE_POINT();
    }
}

QMimeData *ZuClipSegmentCtrl::dragMimeData(int row) const
{
    if (!item(row))
        return nullptr;
    auto *data = new QMimeData;
    data->setText(QString::number(row));
    data->setData(kRowMimeType, m_dragMark);
    return data;
}

void ZuClipSegmentCtrl::mousePressEvent(QMouseEvent *event)
{
    // The drag distance is measured from the press, whichever mode the list is in; otherwise
    // almost any click with a left button would start a drag.
    if (event->button() == Qt::LeftButton)
        m_dragStartPos = event->pos();
    if (m_mouseClickable)
        QListWidget::mousePressEvent(event);
}

void ZuClipSegmentCtrl::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton)
        && (event->pos() - m_dragStartPos).manhattanLength() >= QApplication::startDragDistance()
        && count() >= 2) {
        // The current row, not the one under the pointer: a press has just made it current.
        if (QMimeData *data = dragMimeData(currentRow())) {
            auto *drag = new QDrag(this);
            drag->setMimeData(data);
            QPixmap picture;
            if (!m_dragImage.isEmpty())
                picture.load(m_dragImage);
            drag->setPixmap(picture);
            // The drag runs its own event loop, in which the owner may close and delete us.
            const QPointer<ZuClipSegmentCtrl> self(this);
            drag->exec(Qt::MoveAction);
            if (!self)
                return;
            // However the drag ended (drop, cancel, drop elsewhere), nothing scrolls any more.
            stopAutoMove();
        }
    }
    // With a button held the standard handling selects the row under the pointer: a list that
    // takes no clicks must not take them as a drag over the rows either.
    if (!m_mouseClickable && event->buttons() != Qt::NoButton)
        return;
    QListWidget::mouseMoveEvent(event);
}

bool ZuClipSegmentCtrl::isOwnDrag(const QDropEvent *event) const
{
    if (event->source() == this)
        return true;
    // Without a drag of its own in progress (a platform that reports no source), the list still
    // knows its data by the mark only it hands out.
    if (event->source())
        return false;
    const QMimeData *data = event->mimeData();
    return data && data->hasFormat(kRowMimeType) && data->data(kRowMimeType) == m_dragMark;
}

int ZuClipSegmentCtrl::draggedRow(const QDropEvent *event) const
{
    bool ok = false;
    const int row = event->mimeData()->text().toInt(&ok, 10);
    return ok ? row : -1;
}

void ZuClipSegmentCtrl::dragEnterEvent(QDragEnterEvent *event)
{
    if (isOwnDrag(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZuClipSegmentCtrl::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isOwnDrag(event)) {
        event->ignore();
        return;
    }
    const int target = indexAt(ZuQtCompat::position(event)).row();
    if (target == draggedRow(event)) {
        event->ignore();
    } else {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    const int y = ZuQtCompat::position(event).y();
    if (y < kEdgeBandPx || y + kEdgeBandPx > viewport()->height())
        startAutoMove();
    else
        stopAutoMove();
}

void ZuClipSegmentCtrl::dropEvent(QDropEvent *event)
{
    if (!isOwnDrag(event)) {
        event->ignore();
        stopAutoMove();
        return;
    }
    const int target = indexAt(ZuQtCompat::position(event)).row();
    const int dragged = draggedRow(event);
    if (target != dragged) {
        QListWidgetItem *moved = item(dragged);
        QPointer<ZuClipSegmentWidget> old = rowWidget(moved);
        if (!old) {
            // Moving it would leave an item without its row: refuse the drop instead.
            TRACE_POINT();
            event->ignore();
            stopAutoMove();
            return;
        }
        SegmentInfo record = old->info;
        takeItem(dragged);
        // Leaving the list takes the focus from the old row, and an editor that loses it settles
        // a refused value into the record: copy the record once that has happened.
        if (old)
            record = old->info;
        auto *fresh = new ZuClipSegmentWidget(record, this);
        // Only the current row is enabled; this one becomes current shortly.
        fresh->setEnabled(false);
        const int destination = (target == -1 || target == count()) ? count() : target;
        insertItem(destination, moved);
        setItemWidget(moved, fresh);
        m_pendingRow = destination;
        QTimer::singleShot(kCurrentRowDelayMs, this, &ZuClipSegmentCtrl::SetCurrentRow);
        refresh();
        Q_EMIT segmentsChanged();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    stopAutoMove();
}

void ZuClipSegmentCtrl::SetCurrentRow()
{
    // Rows may have been removed in the meantime; an index past the end would clear the
    // current row instead.
    if (m_pendingRow != -1 && m_pendingRow < count())
        setCurrentRow(m_pendingRow);
}

void ZuClipSegmentCtrl::startAutoMove()
{
    if (m_autoMoveTimer)
        return;
    m_autoMoveTimer = new QTimer(this);
    connect(m_autoMoveTimer, &QTimer::timeout, this, &ZuClipSegmentCtrl::autoMoveItem);
    m_autoMoveTimer->start(kAutoMoveIntervalMs);
}

void ZuClipSegmentCtrl::stopAutoMove()
{
    if (!m_autoMoveTimer)
        return;
    // This may run inside the timer's own timeout.
    m_autoMoveTimer->stop();
    m_autoMoveTimer->deleteLater();
    m_autoMoveTimer = nullptr;
}

void ZuClipSegmentCtrl::autoMoveItem()
{
    QPoint p = viewport()->mapFromGlobal(QCursor::pos());
    const QModelIndex pointed = indexAt(p);
    if (!pointed.isValid()) {
        stopAutoMove();
        return;
    }
    const int rowHeight = visualRect(pointed).height();
    if (p.y() < kEdgeBandPx)
        p.ry() -= rowHeight;
    else if (p.y() + kEdgeBandPx > viewport()->height())
        p.ry() += rowHeight;
    const QModelIndex next = indexAt(p);
    if (next.isValid())
        scrollTo(next, QAbstractItemView::EnsureVisible);
    else
        stopAutoMove();
}
