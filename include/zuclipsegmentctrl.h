#ifndef ZUCLIPSEGMENTCTRL_H
#define ZUCLIPSEGMENTCTRL_H

#include "segmentinfo.h"
#include "zupclip_global.h"

#include <QByteArray>
#include <QListWidget>
#include <QPoint>
#include <QString>

class QMimeData;
class QTimer;
class ZuClipSegmentWidget;

/// The clip dialog's list of segments: a QListWidget whose every item carries one
/// ZuClipSegmentWidget as its item widget.
///
/// On top of a plain list it numbers the rows by position (refresh()), gives access to each
/// row's record (segmentInfo()), keeps exactly the current row enabled and locks or unlocks its
/// time editors (setEditState(), setMouseClickable(), setRowEnabled()), and reorders rows by drag
/// and drop, scrolling by itself while the pointer rests near the top or bottom edge. It takes
/// only drags it started itself. A drop moves the row's item and gives it a fresh row widget
/// built from a copy of the record (the old widget goes with the view); segmentsChanged() then
/// tells the owner to connect the new widget, and the moved row becomes current shortly after.
class ZUPCLIP_EXPORT ZuClipSegmentCtrl : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(QString dragImage READ dragImage WRITE setDragImage
                       DESIGNABLE true SCRIPTABLE true STORED true)
public:
    explicit ZuClipSegmentCtrl(QWidget *parent = nullptr);
    ~ZuClipSegmentCtrl() override;

    QSize sizeHint() const override;

    /// Titles the rows by position: Segment 01, Segment 02, ...
    void refresh();
    /// Marks every row whose segment shares part of the source with another row's.
    void markOverlaps();
    /// The record held by \a row's widget, or null (with a trace point) when the row or its
    /// widget is missing.
    SegmentInfo *segmentInfo(int row) const;
    /// Sets the rows' minimum segment duration (ZuClipSegmentWidget::setClipMinDuration()).
    static void setMinClipDuration(int duration);

    /// Makes \a row current, then locks (true) or unlocks (false) its time editors.
    void setRowEnabled(int row, bool locked);
    /// Both switches are read at the next change of the current row: the current row's editors
    /// are unlocked only while both are true. With clickable false, clicks select nothing.
    void setEditState(bool editable);
    void setMouseClickable(bool clickable);

    void startAutoMove();
    void stopAutoMove();

    /// The data a drag of \a row carries: its number as text, and a mark by which this list
    /// recognises the drag as its own. Null when there is no such row.
    QMimeData *dragMimeData(int row) const;

    QString dragImage() const { return m_dragImage; }

public Q_SLOTS:
    /// The picture shown under the pointer while a row is dragged.
    void setDragImage(const QString &image);
    void slotCurrentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    virtual void retranslate();

Q_SIGNALS:
    /// A drop moved a row; the rows have been renumbered already. The moved row has a new row
    /// widget that nothing is connected to yet.
    void segmentsChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private Q_SLOTS:
    void autoMoveItem();
    void SetCurrentRow();

private:
    ZuClipSegmentWidget *rowWidget(QListWidgetItem *item) const;
    bool isOwnDrag(const QDropEvent *event) const;
    int draggedRow(const QDropEvent *event) const;

    QPoint m_dragStartPos;
    QString m_dragImage;
    QTimer *m_autoMoveTimer;
    int m_pendingRow;
    bool m_mouseClickable;
    bool m_editState;
    QByteArray m_dragMark;
};

#endif // ZUCLIPSEGMENTCTRL_H
