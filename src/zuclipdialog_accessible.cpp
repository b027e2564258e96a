// What the dialog tells assistive tools: names for the controls that show only an icon,
// descriptions, the change events of the list, and where the focus key moves the focus.

#include "zuclipdialog.h"

#include "zuaccessible_p.h"
#include "zuclipsegmentctrl.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

void ZuClipDialog::setupAccessibility()
{
    ZuAccessible::install();
    // The labels name their editors, for readers and for the mnemonic a translation may add.
    infoStartLabel->setBuddy(infoStartTimeEdit);
    infoEndLabel->setBuddy(infoEndTimeEdit);

    // A moved or newly current row has a fresh row widget; its editors take their place between
    // the list's buttons and the bottom row, where the list is read, instead of the chain's end.
    connect(segmentCtrl, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!showClipButton->isChecked() || row < 0)
            return;
        setTabOrderChain({showClipButton, newClipButton, deleteButton, moveUpButton, moveDownButton,
                          segmentCtrl->itemWidget(segmentCtrl->item(row)), mergeCheckBox,
                          applyButton, closeButton});
    });
    // Only a drop sends this; the other moves announce themselves where they happen.
    connect(segmentCtrl, &ZuClipSegmentCtrl::segmentsChanged, this,
            [this] { ZuAccessible::rowsReordered(segmentCtrl); });

    retranslateAccessibility();
}

void ZuClipDialog::retranslateAccessibility()
{
    // Descriptions stay unset where the tool tip says what a reader needs (the action and its
    // key): Qt reads the tool tip then, whatever sets it.
    ZuAccessible::setName(showClipButton, tr("Advanced Mode"));
    ZuAccessible::setName(newClipButton, tr("New Clip"));
    ZuAccessible::setName(deleteButton, tr("Delete Clip"));
    ZuAccessible::setName(moveUpButton, tr("Move Up"));
    ZuAccessible::setName(moveDownButton, tr("Move Down"));
    mergeCheckBox->setAccessibleDescription(
            tr("Joins the segments into one output file instead of one file each"));
    applyButton->setAccessibleDescription(tr("Hands the segments to the application"));
    closeButton->setAccessibleDescription(tr("Closes the clip editor"));
    durationLabel->setAccessibleDescription(tr("Length of the output"));
}

void ZuClipDialog::toggleTimelineFocus()
{
    ZuSliderBar *timeline = player->sliderBar;
    if (!timeline->hasFocus()) {
        timeline->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    if (showClipButton->isChecked())
        segmentCtrl->setFocus(Qt::ShortcutFocusReason);
    else
        infoStartTimeEdit->setFocus(Qt::ShortcutFocusReason);
}
