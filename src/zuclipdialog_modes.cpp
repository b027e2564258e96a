// Basic and advanced mode, window sizing, translation, keys and the information editors' filter.

#include "zuclipdialog.h"

#include "zucliphistory.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <zu.h>
#include <zulangitemmodel.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

/// The window's minimum height in advanced mode; basic mode takes off the list and bottom row.
constexpr int kAdvancedMinimumHeightPx = 582;
constexpr int kWideLanguageMinimumWidthPx = 790;

} // namespace

void ZuClipDialog::slotShowHideClip()
{
    updateCilpLabel();
    if (!showClipButton) {
        TRACE_POINT();
        return;
    }
    const bool checked = showClipButton->isChecked();
    const int w = width();
    const int h = height();

    if (checked) {
        const int listHeight = segmentCtrl->height();
        const int bottomHeight = bottomFrame->height();
        const int infoHeight = infoFrame->height();

        setMinimumHeight(0);
        UISwitchToMulSegmentModel(true);

        const int x = bottomHeight + listHeight + infoHeight;
        xFrame->setMinimumHeight(x);
        xFrame->setMaximumHeight(x);
        xFrame->resize(xFrame->width(), x);

        if (!isFullScreen() && !isMaximized()) {
            QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
            const QRect available = shown ? shown->availableGeometry() : QRect(0, 0, w, h);
            resize(w, qMin(available.height(), h + listHeight + bottomHeight));
            const int overhang = frameGeometry().bottom() - available.bottom();
            if (overhang > 0)
                move(pos().x(), pos().y() - overhang);
        }

        if (infoFrame->height() != infoHeight)
            infoFrame->resize(infoFrame->width(), infoHeight);
        if (segmentCtrl->height() != listHeight)
            segmentCtrl->resize(segmentCtrl->width(), listHeight);
        if (bottomFrame->height() != bottomHeight)
            bottomFrame->resize(bottomFrame->width(), bottomHeight);

        QListWidgetItem *current = segmentCtrl->currentItem();
        setTabOrderChain({showClipButton, newClipButton, deleteButton, moveUpButton, moveDownButton,
                          current ? segmentCtrl->itemWidget(current) : nullptr, mergeCheckBox,
                          applyButton, closeButton});

        setMinimumHeight(kAdvancedMinimumHeightPx);
        QTimer::singleShot(0, this, &ZuClipDialog::slotAdjustSize);
    } else {
        UISwitchToMulSegmentModel(false);
        setMinimumHeight(0);

        const int infoHeight = infoFrame->height();
        xFrame->setMinimumHeight(infoHeight);
        xFrame->setMaximumHeight(infoHeight);
        xFrame->resize(xFrame->width(), infoHeight);

        const int listHeight = segmentCtrl->height();
        const int bottomHeight = bottomFrame->height();
        if (!isMaximized() && !isFullScreen())
            resize(w, h - listHeight - bottomHeight);

        setTabOrderChain(
                {showClipButton, infoStartTimeEdit, infoEndTimeEdit, applyButton, closeButton});
        setMinimumHeight(kAdvancedMinimumHeightPx - listHeight - bottomHeight);
    }

    if (segmentCtrl->count() >= 2)
        setDataChanged(true);
}

void ZuClipDialog::UISwitchToMulSegmentModel(bool multi)
{
    // Moving Apply and Close to the other frame and hiding the list take the focus from whatever
    // held it, and Qt passes it on along the tab chain, through the rows' editors: each would
    // make its row current and validate its bounds on the way, changing a segment nobody
    // touched. The dialog takes the focus first, so it leaves the focused widget once, directly.
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused != this && isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);

    if (multi) {
        infoLayout->removeWidget(applyButton);
        infoLayout->removeWidget(closeButton);
        bottomLayout->addWidget(applyButton);
        bottomLayout->addWidget(closeButton);
    } else {
        bottomLayout->removeWidget(applyButton);
        bottomLayout->removeWidget(closeButton);
        infoLayout->addWidget(applyButton, 0, Qt::AlignVCenter);
        infoLayout->addWidget(closeButton, 0, Qt::AlignVCenter);
    }

    for (QWidget *w :
         {static_cast<QWidget *>(infoStartLabel), static_cast<QWidget *>(infoEndLabel),
          static_cast<QWidget *>(infoStartTimeEdit), static_cast<QWidget *>(infoEndTimeEdit)})
        w->setVisible(!multi);
    for (QWidget *w : {static_cast<QWidget *>(clipCountLabel),
                       static_cast<QWidget *>(newClipButton), static_cast<QWidget *>(deleteButton),
                       static_cast<QWidget *>(moveUpButton), static_cast<QWidget *>(moveDownButton),
                       static_cast<QWidget *>(segmentCtrl), static_cast<QWidget *>(bottomFrame)})
        w->setVisible(multi);

    // The tip names the mode a click switches to.
    showClipButton->setToolTip(multi ? tr("Show Basic Mode") : tr("Show Advanced Mode"));
}

void ZuClipDialog::slotAdjustSize()
{
    const int s = segmentCtrl->height() + bottomFrame->height() + infoFrame->height();
    const int x = xFrame->height();
    if (x == s || !showClipButton->isChecked())
        return;
    const int d = x - s;
    const int m = minimumHeight();
    if (d < m)
        setMinimumHeight(qMax(kAdvancedMinimumHeightPx, m - d));
    xFrame->setMinimumHeight(s);
    xFrame->setMaximumHeight(s);
    resize(width(), height() - d);
    Zu::moveCenter(this);
}

void ZuClipDialog::retranslate()
{
    setFilename(fileName);
    infoStartLabel->setText(tr("Start:"));
    infoEndLabel->setText(tr("End:"));
    showClipButton->setToolTip(showClipButton->isChecked() ? tr("Show Basic Mode")
                                                           : tr("Show Advanced Mode"));
    mergeCheckBox->setText(tr("Output segments as a whole one"));
    applyButton->setText(tr("Apply"));
    closeButton->setText(tr("Close"));
    updateCilpLabel();
    clipCountLabel->setText(tr("Clip") + QStringLiteral(":")
                            + tr("%1 segments (Total)").arg(segmentCtrl->count()));
    segmentCtrl->retranslate();
    history->retranslate();
    // The language model reaches only top-level windows; the player inside is ours to renew.
    player->retranslate();
    retranslateKeyTips();
    retranslateAccessibility();
    if (ZuLangItemModel::currentLangName() == QLatin1String("br"))
        setMinimumWidth(kWideLanguageMinimumWidthPx);
}

void ZuClipDialog::changeEvent(QEvent *)
{
    // Texts are renewed through retranslate(); nothing else here reacts to changes.
}

void ZuClipDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Swallowed, so Return never presses a button behind the user's back.
        return;
    case Qt::Key_Space:
        // The key table takes Space before any control does; this serves a key event sent to
        // the dialog past the application's filters.
        slotSpaceKey();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
}

bool ZuClipDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto validates = [event] {
        if (event->type() == QEvent::FocusOut)
            return true;
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    };
    if (watched == infoStartTimeEdit && infoStartTimeEdit && validates())
        validateStartTime();
    else if (watched == infoEndTimeEdit && infoEndTimeEdit && validates())
        validateEndTime();
    return QObject::eventFilter(watched, event);
}

void ZuClipDialog::slotItemSelected()
{
    QObject *source = sender();
    for (int row = 0; row < segmentCtrl->count(); ++row) {
        QListWidgetItem *item = segmentCtrl->item(row);
        if (item && segmentCtrl->itemWidget(item) == source) {
            if (row != segmentCtrl->currentRow())
                segmentCtrl->setCurrentRow(row);
            break;
        }
    }
    segmentCtrl->refresh();
}
