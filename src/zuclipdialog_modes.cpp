// Basic and advanced mode, window sizing, translation, keys and the information editors' filter.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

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
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

/// The window's minimum height in advanced mode; basic mode takes off the list and bottom row.
constexpr int kAdvancedMinimumHeightPx = 582;
constexpr int kWideLanguageMinimumWidthPx = 790;
/// Kept free for the window's title bar before the window manager has said how high it is.
constexpr int kTitleBarAllowancePx = 32;
/// What the list's items take beyond a row's own width (the view's item margins).
constexpr int kRowAllowancePx = 4;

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

        setMinimumHeight(screenBoundHeight(kAdvancedMinimumHeightPx));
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
        setMinimumHeight(screenBoundHeight(kAdvancedMinimumHeightPx - listHeight - bottomHeight));
    }
    fitWidthToTexts();
    // Controls just shown are measured once their layout has run.
    QTimer::singleShot(0, this, &ZuClipDialog::fitWidthToTexts);
    // A window taller than the screen (a small screen, a large scale factor) would put Apply and
    // Close out of reach.
    fitToScreen();

    if (segmentCtrl->count() >= 2)
        setDataChanged(true);
}

int ZuClipDialog::screenBoundHeight(int wanted) const
{
    QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return wanted;
    // The frame's own height comes on top of the window's; before the first show it is unknown,
    // and a title bar's worth is kept free.
    const int frame = isVisible() ? frameGeometry().height() - height() : kTitleBarAllowancePx;
    return qMin(wanted, shown->availableGeometry().height() - frame);
}

void ZuClipDialog::letListGrow()
{
    // Released once the heights above are in effect, so the list starts at the height the mode
    // switch gave it and shares in any height the window gains from then on. The frame's layout
    // keeps the information row, one row of the list and the bottom row.
    xFrame->setMinimumHeight(0);
    xFrame->setMaximumHeight(QWIDGETSIZE_MAX);
}

void ZuClipDialog::fitToScreen()
{
    if (isMaximized() || isFullScreen())
        return;
    QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    if (minimumHeight() > screenBoundHeight(minimumHeight()))
        setMinimumHeight(screenBoundHeight(minimumHeight()));
    // Where the screen is too low for the list's usual least height, it makes do with a row.
    if (layout() && layout()->minimumSize().height() > screenBoundHeight(QWIDGETSIZE_MAX))
        segmentCtrl->setMinimumHeight(qMin(segmentCtrl->minimumHeight(), kListLeastHeightPx));
    const QRect available = shown->availableGeometry();
    const int fitting = screenBoundHeight(height());
    const int wide = qMin(width(), available.width());
    if (fitting < height() || wide < width())
        resize(wide, fitting);
    const QRect frame = frameGeometry();
    if (!available.contains(frame)) {
        const int x = qBound(available.left(), frame.left(),
                             qMax(available.left(), available.right() - frame.width() + 1));
        const int y = qBound(available.top(), frame.top(),
                             qMax(available.top(), available.bottom() - frame.height() + 1));
        move(x, y);
    }
}

void ZuClipDialog::fitWidthToTexts()
{
    if (!layout())
        return;
    // A button keeps room for its whole text, whichever row it sits in.
    for (QPushButton *b : {applyButton, closeButton})
        b->setMinimumWidth(b->sizeHint().width());
    // A row of the list is as wide as the list's viewport, whatever it needs: the list asks for
    // the widest row's room. Rows differ only in their numbers, so the first and the last (the
    // most digits) stand for all, which keeps this cheap however long the list.
    int rowWidth = 0;
    for (int row : {0, segmentCtrl->count() - 1}) {
        if (row < 0)
            continue;
        if (ZuClipSegmentWidget *w = getClipSegmentWidget(row))
            rowWidth = qMax(rowWidth, w->minimumSizeHint().width());
    }
    if (rowWidth > 0) {
        segmentCtrl->setMinimumWidth(
                rowWidth + 2 * segmentCtrl->frameWidth() + 2 * segmentCtrl->spacing()
                + kRowAllowancePx
                + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, segmentCtrl));
    }
    // The stated minimum width stays; the window itself is made wide enough for its texts.
    const int needed = qMax(minimumWidth(), layout()->minimumSize().width());
    if (needed > width() && !isMaximized() && !isFullScreen()) {
        QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
        resize(shown ? qMin(needed, shown->availableGeometry().width()) : needed, height());
    }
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
    if (!showClipButton->isChecked())
        return;
    if (x == s) {
        letListGrow();
        return;
    }
    const int d = x - s;
    const int m = minimumHeight();
    if (d < m)
        setMinimumHeight(screenBoundHeight(qMax(kAdvancedMinimumHeightPx, m - d)));
    xFrame->setMinimumHeight(s);
    xFrame->setMaximumHeight(s);
    resize(width(), height() - d);
    Zu::moveCenter(this);
    letListGrow();
    fitToScreen();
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
    fitWidthToTexts();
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
    // Shown, the window knows its screen, its frame and its texts' sizes: it is made to fit.
    if (watched == this && event->type() == QEvent::Show) {
        QTimer::singleShot(0, this, [this] {
            fitWidthToTexts();
            fitToScreen();
        });
    }
    auto validates = [event] {
        if (event->type() == QEvent::FocusOut)
            return true;
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    };
    // The editor reads a text typed and not read yet only after this filter: read it first, so
    // the check judges the time the editor is about to keep.
    if (watched == infoStartTimeEdit && infoStartTimeEdit && validates()) {
        infoStartTimeEdit->commitPending();
        validateStartTime();
    } else if (watched == infoEndTimeEdit && infoEndTimeEdit && validates()) {
        infoEndTimeEdit->commitPending();
        validateEndTime();
    }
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
