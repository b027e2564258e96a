/*
 * Builds the clip editor's window and joins its parts by signals: the player with its timeline on
 * top, and below it a row of controls, the segment list and a bottom row. The constructor creates
 * the history and the keeper of thumbnail files, has createUi() make the widgets, and only then
 * connects them. Changes come from the timeline's tags or from the two time editors, run through
 * the dialog's slots and reach the history last, an order that rests on the order of the connect
 * calls. Positions and minimum lengths count in milliseconds or whole seconds depending on msMode,
 * so values must be converted before they are passed on. A stored preference picks the layout the
 * window opens in, and the destructor writes it back.
 */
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

#include <zupref.h>
#include <zuwidgethelper.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#if defined(__GLIBC__)
#    include <malloc.h>
#endif

namespace {

constexpr int kMinimumWidthPx = 760;
constexpr int kMoveRepeatDelayMs = 500;

// Gives the basic layout (false) when nothing has been stored yet.
bool storedShowClips()
{
    return ZuPref::value(QStringLiteral("showClips"), QVariant(false)).toBool();
}

/// A dialog's player frees its pictures and frames from a dozen threads, and glibc keeps what a
/// thread's arena freed for that arena: after a few dialogs have come and gone the process holds
/// hundreds of megabytes that nothing uses. Once a dialog has gone (from the event loop, so that
/// its players' threads have ended), the free pages go back to the system, on a pool thread, one
/// trim for dialogs that close together.
void returnFreedMemoryLater()
{
#if defined(__GLIBC__)
    static bool posted = false;
    QCoreApplication *app = QCoreApplication::instance();
    // While a trim is waiting, further dialogs add nothing. Without an application object there is
    // no event loop to wait for, and returning before the flag is set keeps it from staying set
    // for good.
    if (posted || !app)
        return;
    posted = true;
    QTimer::singleShot(0, app, [] {
        // Cleared before the trim starts, so a dialog that closes from now on asks for one of its
        // own.
        posted = false;
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
    });
#endif
}

} // namespace

// In milliseconds, also for dialogs that count in seconds, and shared by all dialogs. Code that
// needs it in a dialog's own unit has to convert it, as minClipInUnits() does.
int ZuClipDialog::ms_minClipDuration = 1000;

// The order of the steps matters: the history must exist before the connections that name it,
// createUi() must run before any widget is used, and the minimum length is read only after the
// initial status. noVideo hides the two frame step buttons, and msMode sets the unit for the
// timeline and the minimum length.
ZuClipDialog::ZuClipDialog(QWidget *parent, const QString &name, TYPE type, bool noVideo,
                           bool msMode)
    : ZuWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinMaxButtonsHint,
               true, false)
    // Only the other types keep this: they show the play-all button, so it works for them too.
    , playAllEnabled(true)
    , type(type)
    , sourceDuration(0)
    , sourceStartTime(0)
    , splitter(nullptr)
    , player(nullptr)
    , infoFrame(nullptr)
    , xFrame(nullptr)
    , bottomFrame(nullptr)
    , newClipButton(nullptr)
    , deleteButton(nullptr)
    , moveUpButton(nullptr)
    , moveDownButton(nullptr)
    , applyButton(nullptr)
    , closeButton(nullptr)
    , showClipButton(nullptr)
    , infoStartLabel(nullptr)
    , infoEndLabel(nullptr)
    , infoStartTimeEdit(nullptr)
    , infoEndTimeEdit(nullptr)
    , clipCountLabel(nullptr)
    , durationLabel(nullptr)
    , mergeCheckBox(nullptr)
    , segmentCtrl(nullptr)
    , playIndex(-1)
    , dataChanged(false)
    , playingAll(false)
    , infoLayout(nullptr)
    , bottomLayout(nullptr)
    , xLayout(nullptr)
    , reloadTag(false)
    , noVideo(noVideo)
    , msMode(msMode)
    , progressTicks(0)
    , thumbnails(nullptr)
    , noticeLabel(nullptr)
    , noticeTimer(nullptr)
    , history(nullptr)
{
    history = new ZuClipHistory(this);
    // The function passed in names the pictures still in use, from the rows and from the history.
    // It goes through segmentCtrl without a test, so it can be called only once createUi() has
    // made the list.
    thumbnails = new ZuThumbnailFiles(
            [this] {
                QSet<QString> paths;
                for (int row = 0; row < segmentCtrl->count(); ++row) {
                    // A row without segment information is passed over.
                    if (const SegmentInfo *info = segmentCtrl->segmentInfo(row))
                        paths.insert(info->thumbPath);
                }
                // A picture an undo or redo could bring back stays as long as that step does.
                if (history) {
                    for (const QString &path : thumbnailsHeldByHistory())
                        paths.insert(path);
                }
                return paths;
            },
            this);
    createUi();
    // Removing a row is a moment at which its picture can drop out of the set above, unless a step
    // in the history still holds it.
    connect(segmentCtrl->model(), &QAbstractItemModel::rowsRemoved, thumbnails,
            &ZuThumbnailFiles::collectLater);
    // Steps that leave the history (a new step after an undo, the oldest step at the limit, a
    // new history) may free pictures.
    connect(undoStack(), &QUndoStack::indexChanged, thumbnails, &ZuThumbnailFiles::collectLater);
    setFilename(name);

    setSizingEnabled(true);
    if (widgetHelper())
        widgetHelper()->enableRestoreFrameGeometry(true, true, true);

    ZuSliderBar *slider = player->sliderBar;
    connect(slider, &ZuSliderBar::valueChanged, this, &ZuClipDialog::slotSetPos);
    connect(slider, &ZuSliderBar::clipStartChanged, this, &ZuClipDialog::slotClipStartChanged);
    connect(slider, &ZuSliderBar::clipEndChanged, this, &ZuClipDialog::slotClipEndChanged);
    // The tag signals now have two dialog slots each. Qt calls directly connected slots in the
    // order they were connected, so slotClipStartChanged() is done before
    // slotInfoStartTimeChanged() begins.
    connect(slider, &ZuSliderBar::clipStartChanged, this, &ZuClipDialog::slotInfoStartTimeChanged);
    connect(slider, &ZuSliderBar::clipEndChanged, this, &ZuClipDialog::slotInfoEndTimeChanged);
    connect(this, &ZuClipDialog::signalInfoStartTimeChanged, this,
            &ZuClipDialog::slotStartTimeChanged);
    connect(this, &ZuClipDialog::signalInfoEndTimeChanged, this, &ZuClipDialog::slotEndTimeChanged);
    // An edited time ends in the same slot as a dragged tag, but here slotStartTimeChanged() has
    // run before it.
    connect(this, &ZuClipDialog::signalInfoStartTimeChanged, this,
            &ZuClipDialog::slotClipStartChanged);
    connect(this, &ZuClipDialog::signalInfoEndTimeChanged, this, &ZuClipDialog::slotClipEndChanged);
    if (!noVideo) {
        connect(player->nextFrameButton, &QToolButton::clicked, this, &ZuClipDialog::slotNextFrame);
        connect(player->prevFrameButton, &QToolButton::clicked, this, &ZuClipDialog::slotPreFrame);
    } else {
        player->nextFrameButton->hide();
        player->prevFrameButton->hide();
    }
    connect(infoStartTimeEdit, &ZuClipTimeEdit::signalTimeChanged, this,
            &ZuClipDialog::slotSendInfoStartTime);
    connect(infoEndTimeEdit, &ZuClipTimeEdit::signalTimeChanged, this,
            &ZuClipDialog::slotSendInfoEndTime);
    connect(player->playButton, &QAbstractButton::clicked, this, &ZuClipDialog::slotPlay);
    connect(player->pauseButton, &QAbstractButton::clicked, this, &ZuClipDialog::slotPause);
    connect(player->stopButton, &QAbstractButton::clicked, this, &ZuClipDialog::slotStop);
    connect(player, &ZupClipPlayer::snapshotFinished, this, &ZuClipDialog::slotSnapshotFileArrived);
    // There may be no receiver; progress is then not followed, and playbackPosition() answers 0.
    if (player->dataReceiver)
        connect(player->dataReceiver, &ZupDataReceiverThread::progressChanged, this,
                &ZuClipDialog::slotProgress);
    else
        TRACE_POINT();
    connect(player->playAllSegmentsButton, &QToolButton::clicked, this, &ZuClipDialog::slotPlayAll);
    connect(player->prevMarkButton, &QToolButton::clicked, this, &ZuClipDialog::slotPreviousMark);
    connect(player->nextMarkButton, &QToolButton::clicked, this, &ZuClipDialog::slotNextMark);
    // The slot has several overloads. The empty qOverload picks the one without arguments, and the
    // button's checked flag is dropped.
    connect(player->startPointButton, &QToolButton::clicked, this,
            qOverload<>(&ZuClipDialog::slotStartPoint));
    connect(player->endPointButton, &QToolButton::clicked, this,
            qOverload<>(&ZuClipDialog::slotEndPoint));
    connect(player, &ZuMediaPreviewWidget::opened, this, &ZuClipDialog::slotEnalbePlayAll);
    connect(segmentCtrl, &QListWidget::currentRowChanged, this,
            &ZuClipDialog::slotCurrentSegmentChanged);
    // Connected second, so slotCurrentSegmentChanged() has already dealt with the new row when
    // this slot runs.
    connect(segmentCtrl, &QListWidget::currentRowChanged, this, &ZuClipDialog::slotSetStartSegment);
    connect(segmentCtrl, &ZuClipSegmentCtrl::segmentsChanged, this,
            &ZuClipDialog::slotSegmentsChanged);
    connect(newClipButton, &QPushButton::clicked, this, &ZuClipDialog::slotNewSegment);
    connect(deleteButton, &QPushButton::clicked, this, &ZuClipDialog::slotDeleteClicked);
    connect(moveUpButton, &QPushButton::clicked, this, &ZuClipDialog::slotSegmentMoveup);
    connect(moveDownButton, &QPushButton::clicked, this, &ZuClipDialog::slotSegmentMovedown);
    // The clicked signal comes from the user's action and not from setChecked(), so code can set
    // the box without triggering the slot.
    connect(mergeCheckBox, &QCheckBox::clicked, this, &ZuClipDialog::slotOutputAsWhole);
    connect(applyButton, &QPushButton::clicked, this, &ZuClipDialog::slotApplyClip);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(player, &ZupClipPlayer::signalPlayFinished, this, &ZuClipDialog::slotPlayNext);
    connect(showClipButton, &QToolButton::clicked, this, &ZuClipDialog::slotShowHideClip);
    connect(player->addClipButton, &QToolButton::clicked, this, &ZuClipDialog::slotPlayerNewSegment);
    connect(player->splitButton, &QToolButton::clicked, this, &ZuClipDialog::slotSplitSegment);
    connect(player, &ZuMediaPreviewWidget::frameShown, this, &ZuClipDialog::slotFrameShown);
    connect(slider, &ZuSliderBar::previewPositionChanged, this, &ZuClipDialog::slotPreviewPosition);
    connect(slider, &ZuSliderBar::startTagMouseRelease, this, &ZuClipDialog::slotStartTagReleased);
    connect(slider, &ZuSliderBar::endTagMouseRelease, this, &ZuClipDialog::slotEndTagReleased);

    // The history hears every change last, once the dialog has carried it everywhere.
    connect(slider, &ZuSliderBar::clipStartChanged, history, &ZuClipHistory::tagStartDragged);
    connect(slider, &ZuSliderBar::clipEndChanged, history, &ZuClipHistory::tagEndDragged);
    connect(this, &ZuClipDialog::signalInfoStartTimeChanged, history,
            &ZuClipHistory::infoStartEdited);
    connect(this, &ZuClipDialog::signalInfoEndTimeChanged, history, &ZuClipHistory::infoEndEdited);
    slider->installEventFilter(history);
    // An item view gets its mouse events on its viewport, so a filter on the list itself would
    // miss them.
    segmentCtrl->viewport()->installEventFilter(history);
    history->watchTimeEdit(infoStartTimeEdit);
    history->watchTimeEdit(infoEndTimeEdit);

    enableUpdateUi(true);
    statusUpdate(STATUS_INIT);
    if (type == TYPE_NO_MERGE)
        playAllEnabled = false;

    // Read after the initial status: a TYPE_NO_MERGE dialog has just lowered the minimum.
    const int leastClip = msMode ? ms_minClipDuration : ms_minClipDuration / 1000;
    // Takes the place of the minimum createUi() may have set. The timeline and the rows get the
    // same number, so both work to one limit: a minimum of 1000 ms is 1000 in millisecond mode and
    // 1 in seconds mode.
    player->sliderBar->setLeastClipTime(leastClip);
    // This is a setting of the class, not of this dialog's rows alone.
    ZuClipSegmentWidget::setClipMinDuration(leastClip);

    // Qt asks the filter installed last first, so on these editors the dialog sees an event ahead
    // of filters that were installed earlier.
    infoStartTimeEdit->installEventFilter(this);
    infoEndTimeEdit->installEventFilter(this);
    installEventFilter(this);
    setMinimumWidth(kMinimumWidthPx);
    fitWidthToTexts();
    // New rows may need more room than the window's minimum gives them.
    connect(segmentCtrl->model(), &QAbstractItemModel::rowsInserted, this,
            &ZuClipDialog::fitWidthToTexts, Qt::QueuedConnection);

    createKeys();
    createKeyframeMarks();
    retranslateKeyTips();
    setupAccessibility();
    // Comes after all the other setup, so whatever that reported to the history lies before its
    // restart.
    history->restart();
}

ZuClipDialog::~ZuClipDialog()
{
    // The base class hides the window, which takes the focus out of a time editor: a row's
    // editor validates then and would report to a dialog that is no longer whole. Nothing they
    // say matters any more.
    for (ZuClipSegmentWidget *w : findChildren<ZuClipSegmentWidget *>())
        w->blockSignals(true);
    // The search covers the whole tree of children, so it reaches the rows' editors as well as the
    // two in the information row.
    for (ZuClipTimeEdit *edit : findChildren<ZuClipTimeEdit *>())
        edit->blockSignals(true);
    // An edit made just now is still waiting for its write.
    if (journal)
        journal->flush();
    // The button can still be read here, because the child widgets are deleted by the base class
    // after this body has ended.
    ZuPref::setValue(QStringLiteral("showClips"), QVariant(showClipButton->isChecked()), false);
    enableUpdateUi(false);
    // Only posts the request; the trim itself waits for the event loop, by which time the players
    // and their threads are to be gone.
    returnFreedMemoryLater();
}

// Widgets made here without a parent get one when they are put into the splitter or into the
// layout of a frame, and the main layout at the end ties the splitter to the dialog. Apart from
// the notice timer nothing is connected here, so setting up the controls does not reach the
// dialog's slots through them.
void ZuClipDialog::createUi()
{
    // Alignment makes a widget keep its own height in the middle of the row; without it the layout
    // would be free to stretch it over the row's full height.
    auto addCentred = [](QBoxLayout *layout, QWidget *widget) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    };

    splitter = new QSplitter;
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setOrientation(Qt::Vertical);
    // Neither pane can be dragged down to nothing, so the picture and the controls both stay
    // reachable.
    splitter->setChildrenCollapsible(false);

    player = new ZupClipPlayer(this);
    player->setFocusPolicy(Qt::NoFocus);
    // The timeline counts whole seconds in seconds mode; the time display must know.
    player->setTimelineUnit(msMode ? 1 : 1000);
    if (type == TYPE_NO_MERGE) {
        // Two seconds in either unit. This holds until the constructor sets the timeline's minimum
        // again, after the initial status.
        player->sliderBar->setLeastClipTime(msMode ? 2000 : 2);
        player->playAllSegmentsButton->hide();
    }
    splitter->addWidget(player);
    splitter->setHandleWidth(4);

    xFrame = new QFrame;
    xFrame->setObjectName(QStringLiteral("clip_x_frame"));
    splitter->addWidget(xFrame);
    // A taller window gives the list its share too, not the picture alone.
    splitter->setStretchFactor(0, 3);
    // QSplitter weighs these factors with the panes' sizes, so additional height need not be split
    // exactly three to two.
    splitter->setStretchFactor(1, 2);

    // Read once, so all the widgets below start out agreeing on the layout. Without the list the
    // start and end editors with their labels are visible; with it they give way to the clip count
    // and the segment buttons.
    const bool showClips = storedShowClips();

    infoFrame = new QFrame;
    infoFrame->setObjectName(QStringLiteral("clip_info_frame"));
    infoFrame->setFixedHeight(kInfoRowHeightPx);
    infoLayout = new QHBoxLayout(infoFrame);
    infoLayout->setContentsMargins(0, 0, 0, 0);

    showClipButton = new QToolButton;
    showClipButton->setObjectName(QStringLiteral("clip_show_clip"));
    showClipButton->setCheckable(true);
    addCentred(infoLayout, showClipButton);
    infoLayout->addStretch(0);

    infoStartLabel = new QLabel(tr("Start:"));
    infoStartLabel->setObjectName(QStringLiteral("label_info_start"));
    infoStartLabel->setHidden(showClips);
    infoEndLabel = new QLabel(tr("End:"));
    infoEndLabel->setObjectName(QStringLiteral("label_info_end"));
    infoEndLabel->setHidden(showClips);

    // Both editors are made here so that their format and looks stay the same. They start as
    // children of the dialog and move to the information frame once its layout takes them.
    auto makeInfoEdit = [this, showClips](const QString &objectName) {
        auto *edit = new ZuClipTimeEdit(this);
        edit->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        edit->setDisplayFormat(QStringLiteral("hh:mm:ss.zzz"));
        edit->setObjectName(objectName);
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        edit->setHidden(showClips);
        return edit;
    };
    infoStartTimeEdit = makeInfoEdit(QStringLiteral("info_start_time"));
    infoEndTimeEdit = makeInfoEdit(QStringLiteral("info_end_time"));
    addCentred(infoLayout, infoStartLabel);
    addCentred(infoLayout, infoStartTimeEdit);
    addCentred(infoLayout, infoEndLabel);
    addCentred(infoLayout, infoEndTimeEdit);

    clipCountLabel = new QLabel;
    clipCountLabel->setObjectName(QStringLiteral("labelClip"));
    clipCountLabel->setHidden(!showClips);
    addCentred(infoLayout, clipCountLabel);

    durationLabel = new QLabel;
    durationLabel->setObjectName(QStringLiteral("labelDuration"));
    addCentred(infoLayout, durationLabel);
    infoLayout->addStretch(0);

    // T belongs to the player's own New Clip button; this one has no key.
    newClipButton = new QPushButton;
    newClipButton->setObjectName(QStringLiteral("clip_new_clip"));
    newClipButton->setHidden(!showClips);
    addCentred(infoLayout, newClipButton);

    deleteButton = new QPushButton;
    deleteButton->setObjectName(QStringLiteral("clip_segment_delete"));
    // A button's shortcut works only while the button is visible and enabled.
    // QAbstractButton::setText() also replaces it with whatever mnemonic the new text has, so code
    // that sets a text has to set the shortcut again afterwards; the two move buttons are under
    // the same rule.
    deleteButton->setShortcut(QKeySequence(QKeySequence::Delete));
    deleteButton->setHidden(!showClips);
    addCentred(infoLayout, deleteButton);

    moveUpButton = new QPushButton;
    moveUpButton->setObjectName(QStringLiteral("clip_moveup"));
    moveUpButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    moveUpButton->setHidden(!showClips);
    // Holding the button down emits clicked again and again after the delay, so each repeat runs
    // the move slot once more.
    moveUpButton->setAutoRepeat(true);
    moveUpButton->setAutoRepeatDelay(kMoveRepeatDelayMs);
    addCentred(infoLayout, moveUpButton);

    moveDownButton = new QPushButton;
    moveDownButton->setObjectName(QStringLiteral("clip_movedown"));
    moveDownButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    moveDownButton->setHidden(!showClips);
    moveDownButton->setAutoRepeat(true);
    moveDownButton->setAutoRepeatDelay(kMoveRepeatDelayMs);
    addCentred(infoLayout, moveDownButton);

    segmentCtrl = new ZuClipSegmentCtrl(nullptr);
    segmentCtrl->setObjectName(QStringLiteral("clip_segmentctrl"));
    segmentCtrl->setProperty("no_mac_qt_48", QVariant(true));
    segmentCtrl->setAttribute(Qt::WA_MacShowFocusRect, false);
    segmentCtrl->setFocusPolicy(Qt::NoFocus);
    // In this window the list grows with it (and gives way to one row on a small screen).
    segmentCtrl->setMaximumHeight(QWIDGETSIZE_MAX);

    bottomFrame = new QFrame;
    bottomFrame->setObjectName(QStringLiteral("clip_bottom_frame"));
    bottomFrame->setFixedHeight(kInfoRowHeightPx);
    bottomLayout = new QHBoxLayout;

    mergeCheckBox = new QCheckBox(tr("Output segments as a whole one"));
    mergeCheckBox->setObjectName(QStringLiteral("checkboxMerge"));
    mergeCheckBox->setHidden(!showClips);
    bottomLayout->addWidget(mergeCheckBox);
    bottomLayout->addStretch(0);
    // The check box was added while this layout belonged to no widget; it gets the frame as its
    // parent only now.
    bottomFrame->setLayout(bottomLayout);

    // Placed by the mode switch: the information row in basic mode, the bottom row otherwise.
    applyButton = new QPushButton(tr("Apply"), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setEnabled(false);
    closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));

    if (!showClips) {
        segmentCtrl->hide();
        bottomFrame->hide();
    }

    xLayout = new QVBoxLayout(xFrame);
    xLayout->setSpacing(0);
    xLayout->addWidget(infoFrame);
    xLayout->addWidget(segmentCtrl);
    xLayout->addWidget(bottomFrame);
    xLayout->setContentsMargins(0, 0, 0, 0);

    // Asked for before the main layout exists. That works because sizeHint() is overridden and
    // does not depend on a layout.
    if (widgetHelper())
        widgetHelper()->setDefaultSize(sizeHint());

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(splitter);

    // Floats over the window, outside every layout, so a notice never moves a control.
    noticeLabel = new QLabel(this);
    noticeLabel->setObjectName(QStringLiteral("clip_notice"));
    noticeLabel->setWordWrap(true);
    noticeLabel->setFrameShape(QFrame::StyledPanel);
    noticeLabel->setMargin(kNoticeMarginPx / 2);
    noticeLabel->setAutoFillBackground(true);
    noticeLabel->setBackgroundRole(QPalette::ToolTipBase);
    noticeLabel->setForegroundRole(QPalette::ToolTipText);
    noticeLabel->hide();
    noticeTimer = new QTimer(this);
    noticeTimer->setSingleShot(true);
    noticeTimer->setInterval(kNoticeShownMs);
    // The timer works on the label directly. Starting it again while a notice is showing begins
    // the wait anew, so a newer notice gets its full time.
    connect(noticeTimer, &QTimer::timeout, noticeLabel, &QLabel::hide);

    showClipButton->setChecked(showClips);
    // Called by hand, because setChecked() does not emit clicked. It has to come last: it places
    // the Apply and Close buttons, which needs both rows and their layouts in place.
    slotShowHideClip();
}

// Goes by the stored preference and not by the button, since createUi() asks for the size before
// it has set the button's check mark.
QSize ZuClipDialog::sizeHint() const
{
    return storedShowClips() ? QSize(620, 402) : QSize(620, 582);
}

void ZuClipDialog::setDiagolPosInfo(bool enable, bool restorePosition, bool restoreSize)
{
    if (widgetHelper())
        widgetHelper()->enableRestoreFrameGeometry(enable, restorePosition, restoreSize);
}

// The host gets the player as its base type; the player still belongs to the dialog and goes with
// it.
ZuMediaPreviewWidget *ZuClipDialog::previewWidget()
{
    return qobject_cast<ZuMediaPreviewWidget *>(player);
}

// Takes milliseconds. The constructor hands the minimum to the timeline, so set it before creating
// a dialog: this call does not touch a timeline that already exists, while minClipInUnits()
// follows at once.
void ZuClipDialog::setMinimumClipDuration(int value)
{
    ms_minClipDuration = value;
    ZuClipSegmentCtrl::setMinClipDuration(value);
}

// An empty path is refused and the earlier picture stays. Whether the file exists is not checked
// here.
bool ZuClipDialog::setDefaultThum(const QString &path)
{
    if (path.isEmpty())
        return false;
    defaultThumb = path;
    return true;
}

// The minimum in the unit the timeline counts in. Whole seconds drop the rest: 1500 ms gives 1500
// in millisecond mode and 1 in seconds mode.
int ZuClipDialog::minClipInUnits() const
{
    return msMode ? ms_minClipDuration : ms_minClipDuration / 1000;
}

// False for a null widget and when the list has no current row, so a caller need not test for
// either. The comparison is by widget and not by row number, so it still holds after rows have
// changed places.
bool ZuClipDialog::isCurrentRowWidget(const ZuClipSegmentWidget *w) const
{
    QListWidgetItem *item = segmentCtrl ? segmentCtrl->currentItem() : nullptr;
    return w && item && segmentCtrl->itemWidget(item) == w;
}

int ZuClipDialog::playbackPosition() const
{
    if (!player->dataReceiver)
        return 0;
    // The source's start time and the mode go into the conversion, so the result can be compared
    // with the timeline's values and not with raw stream times.
    return zuValueFromPts(player->dataReceiver->pos(), sourceStartTime, msMode);
}
