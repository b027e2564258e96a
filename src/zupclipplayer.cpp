/*
 * Extends the base preview widget with clip editing buttons, a slider bar, snapshots of a wanted
 * moment and a time label with milliseconds. The constructor runs createUi() first, since naming
 * the buttons and registering the slider bar need the widgets it makes. A snapshot starts in
 * begintMonitorPts(), gathers frames in slotPtsChanged() as the receiver reports them, and ends in
 * SelectSnapshotImage(), which sends the nearest one. While snapshotId is set, jumpTo() holds back
 * ordinary jumps, and the end of the search carries out the last of them.
 */
#include "zupclipplayer.h"

#include "zuaccessible_p.h"
#include "zuqtcompat_p.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <zumediavideoview.h>
#include <zupdatareceiverthread.h>
#include <zupplaycontrolthread.h>

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVariant>

#include <limits>

#include <cmath>

namespace {

// How far (seconds) a reported frame may lie from the snapshot target to be collected at all.
constexpr double kCollectRange = 0.3;
// A frame this close ends the search at once.
constexpr double kCloseEnough = 0.15;
// The chosen frame must be this close, or the snapshot yields a null image.
constexpr double kAcceptRange = 0.2;
// The search also ends at this many frames, even when none came within kCloseEnough.
constexpr int kEnoughFrames = 6;
constexpr int kGroupSpacingPx = 10;
constexpr int kFrameStepRepeatDelayMs = 500;
constexpr int kFrameStepRepeatIntervalMs = 300;

// The text is only marked for translation here, so that retranslate() can run tr() on it again
// after a language change. The suffix is shown as it stands and is not derived from the key, so
// the two have to be changed together.
struct ButtonSpec
{
    QToolButton *ZupClipPlayer::*member;
    const char *objectName;
    const char *text;
    const char *suffix;
    int key;
};

// The clip buttons in creation order; the key is the letter the tool tip names.
const ButtonSpec kButtons[] = {
        {&ZupClipPlayer::playAllSegmentsButton, "clip_play_all_segments",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Play All Segments"), " (A)", Qt::Key_A},
        {&ZupClipPlayer::prevMarkButton, "clip_prev_mark",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Previous Mark"), " (C)", Qt::Key_C},
        {&ZupClipPlayer::nextMarkButton, "clip_next_mark",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Next Mark"), " (N)", Qt::Key_N},
        {&ZupClipPlayer::startPointButton, "clip_start_point",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Set Start Point"), " (E)", Qt::Key_E},
        {&ZupClipPlayer::endPointButton, "clip_end_point",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Set End Point"), " (R)", Qt::Key_R},
        {&ZupClipPlayer::prevFrameButton, "clip_prev_frame",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Previous Frame"), " (V)", Qt::Key_V},
        {&ZupClipPlayer::nextFrameButton, "clip_next_frame",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Next Frame"), " (B)", Qt::Key_B},
        {&ZupClipPlayer::addClipButton, "clip_add_clip",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "New Clip"), " (T)", Qt::Key_T},
        {&ZupClipPlayer::splitButton, "clip_video_split",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Split"), " (S)", Qt::Key_S},
        {&ZupClipPlayer::prevKeyframeButton, "clip_prev_keyframe",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Previous Keyframe"), " (Ctrl+Left)",
         int(Qt::CTRL) | int(Qt::Key_Left)},
        {&ZupClipPlayer::nextKeyframeButton, "clip_next_keyframe",
         QT_TRANSLATE_NOOP("ZupClipPlayer", "Next Keyframe"), " (Ctrl+Right)",
         int(Qt::CTRL) | int(Qt::Key_Right)},
};

// The icon buttons are named by their action. Qt reads the tool tip as the description, and the
// clip buttons' tips add their key; the base's play and stop name theirs here.
void nameButtons(ZupClipPlayer *player)
{
    for (const ButtonSpec &spec : kButtons) {
        if (QToolButton *button = player->*spec.member)
            ZuAccessible::setName(button, ZupClipPlayer::tr(spec.text));
    }
    for (QToolButton *button : {player->playButton, player->pauseButton, player->stopButton,
                                player->remainingTimeButton, player->fitButton}) {
        if (!button)
            continue;
        // The name is a copy of the tool tip, so the tool tips have to be in place before this
        // runs.
        ZuAccessible::setName(button, button->toolTip());
        if (!button->shortcut().isEmpty())
            button->setAccessibleDescription(ZupClipPlayer::tr("Key: %1").arg(
                    button->shortcut().toString(QKeySequence::NativeText)));
    }
    // Its text changes at every tick; a fixed name keeps that from being announced each time.
    if (player->timeLabel)
        ZuAccessible::setName(player->timeLabel, ZupClipPlayer::tr("Playback time"));
}

// Takes null as well, because createUi() passes the base's widgets without checking them.
void noFocus(QWidget *widget)
{
    if (widget)
        widget->setFocusPolicy(Qt::NoFocus);
}

} // namespace

ZupClipPlayer::ZupClipPlayer(QWidget *parent)
    : ZuMediaPreviewWidget(parent, Qt::WindowFlags(), false, false, nullptr, false)
    , playAllSegmentsButton(nullptr)
    , prevMarkButton(nullptr)
    , nextMarkButton(nullptr)
    , startPointButton(nullptr)
    , endPointButton(nullptr)
    , prevFrameButton(nullptr)
    , nextFrameButton(nullptr)
    , addClipButton(nullptr)
    , splitButton(nullptr)
    , sliderBar(nullptr)
    , prevKeyframeButton(nullptr)
    , nextKeyframeButton(nullptr)
    , monitorPts(-1.0)
    , snapshotId(-1)
    , pendingJumpPos(-1)
{
    createUi();
    setMinimumSize(400, 300);

    if (playControl)
        connect(playControl, &ZupPlayControlThread::playFinished, this,
                &ZupClipPlayer::slotPlayFinished);
    if (dataReceiver)
        connect(dataReceiver, &ZupDataReceiverThread::ptsChanged, this,
                &ZupClipPlayer::slotPtsChanged);
    if (stopButton)
        connect(stopButton, &QToolButton::clicked, this, &ZupClipPlayer::updateProgress);

    // The editor decides what follows the end of the media (the next segment, or a stop).
    holdAtEnd = true;
    addNeedTextProgressWidget(sliderBar);
    nameButtons(this);
    createTimelineTools();
}

ZupClipPlayer::~ZupClipPlayer()
{
    // The envelope's reader stops before the source goes.
    delete m_waveform;
    m_waveform = nullptr;
}

void ZupClipPlayer::createUi()
{
    sliderBar = new ZuSliderBar();
    sliderBar->setObjectName(QStringLiteral("clip_slider"));

    for (const ButtonSpec &spec : kButtons) {
        auto *button = new QToolButton();
        button->setObjectName(QLatin1String(spec.objectName));
        button->setToolTip(tr(spec.text) + QLatin1String(spec.suffix));
        // A click must not take the keyboard focus from the widget that has it; the shortcut works
        // without focus.
        button->setFocusPolicy(Qt::NoFocus);
        button->setShortcut(QKeySequence(spec.key));
        this->*spec.member = button;
    }
    for (QToolButton *button : {prevFrameButton, nextFrameButton}) {
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(kFrameStepRepeatDelayMs);
        button->setAutoRepeatInterval(kFrameStepRepeatIntervalMs);
    }

    sliderBar->setFocusPolicy(Qt::NoFocus);
    // Play and pause share their key: only one of them is shown at a time.
    for (QToolButton *button : {playButton, pauseButton}) {
        if (button) {
            button->setFocusPolicy(Qt::NoFocus);
            button->setShortcut(QKeySequence(Qt::Key_Z));
        }
    }
    if (stopButton) {
        stopButton->setFocusPolicy(Qt::NoFocus);
        stopButton->setShortcut(QKeySequence(Qt::Key_X));
    }
    noFocus(muteButton);
    noFocus(remainingTimeButton);
    noFocus(fitButton);
    noFocus(seekSlider);
    noFocus(infoLabel);
    noFocus(videoView);

    auto *bar = controlBar ? qobject_cast<QBoxLayout *>(controlBar->layout()) : nullptr;
    if (!bar) {
        qWarning("ZupClipPlayer: the preview widget has no control bar layout to fill");
    } else {
        auto add = [bar](QWidget *widget) {
            if (widget)
                bar->addWidget(widget);
        };
        bar->addStretch();
        add(playButton);
        add(pauseButton);
        add(playAllSegmentsButton);
        add(stopButton);
        bar->insertSpacing(bar->count(), kGroupSpacingPx);
        add(prevMarkButton);
        add(prevFrameButton);
        add(nextFrameButton);
        add(nextMarkButton);
        bar->insertSpacing(bar->count(), kGroupSpacingPx);
        add(startPointButton);
        add(endPointButton);
        add(addClipButton);
        add(splitButton);
        bar->addStretch();
        add(muteButton);
        add(remainingTimeButton);
        add(fitButton);
        add(timeLabel);
        bar->addStretch();
        bar->setSpacing(4);
    }

    // Out of the bar until asked for (setKeyframeButtonsShown()).
    for (QToolButton *button : {prevKeyframeButton, nextKeyframeButton}) {
        // Without a parent these would be windows of their own. The explicit hide() keeps them
        // hidden when the parent is shown, and a hidden button's shortcut does not fire, so
        // Ctrl+Left and Ctrl+Right stay free until then.
        button->setParent(controlBar ? controlBar : this);
        button->hide();
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *viewport = new QFrame();
    viewport->setObjectName(QStringLiteral("clip_player_viewport"));
    auto *viewportLayout = new QHBoxLayout(viewport);
    viewportLayout->setContentsMargins(0, 0, 0, 0);
    if (videoView)
        viewportLayout->addWidget(videoView);
    layout->addWidget(viewport);
    layout->addWidget(sliderBar);
    if (controlBar)
        layout->addWidget(controlBar);

    if (videoView) {
        videoView->setObjectName(QStringLiteral("vc_clip_player"));
        // Clicks on the picture belong to the editor, not to play/pause.
        videoView->togglePlayOnClick = false;
    }
}

void ZupClipPlayer::retranslate()
{
    for (const ButtonSpec &spec : kButtons) {
        if (QToolButton *button = this->*spec.member)
            button->setToolTip(tr(spec.text) + QLatin1String(spec.suffix));
    }
    ZuMediaPreviewWidget::retranslate();
    // Comes after the base, so that the names copied from its buttons' tool tips are the current
    // ones.
    nameButtons(this);
    retranslateTimelineTools();
}

void ZupClipPlayer::setKeyframeButtonsShown(bool shown)
{
    auto *bar = controlBar ? qobject_cast<QBoxLayout *>(controlBar->layout()) : nullptr;
    if (!bar || shown == keyframeButtonsShown())
        return;
    if (shown) {
        // Around the frame steps, inside the marks.
        bar->insertWidget(bar->indexOf(prevFrameButton), prevKeyframeButton);
        // The index is looked up again because the insertion above moved it: with the frame steps
        // at 7 and 8, the previous keyframe takes 7, they become 8 and 9, and the next keyframe
        // goes in at 10.
        bar->insertWidget(bar->indexOf(nextFrameButton) + 1, nextKeyframeButton);
    } else {
        bar->removeWidget(prevKeyframeButton);
        bar->removeWidget(nextKeyframeButton);
    }
    // Leaving the layout does not hide a widget, which keeps its parent.
    prevKeyframeButton->setVisible(shown);
    nextKeyframeButton->setVisible(shown);
}

bool ZupClipPlayer::keyframeButtonsShown() const
{
    auto *bar = controlBar ? qobject_cast<QBoxLayout *>(controlBar->layout()) : nullptr;
    // A place in the bar is the state, not isVisible(), which is false whenever the player itself
    // is hidden.
    return bar && bar->indexOf(prevKeyframeButton) >= 0;
}

void ZupClipPlayer::setPoint(int pos)
{
    setPos(pos);
}

void ZupClipPlayer::jumpTo(int pos, bool snapShot)
{
    // Held back while a snapshot is pending, so the snapshot sees the frame it asked for.
    if (snapshotId != -1 && !snapShot) {
        // A later jump overwrites an earlier one, so just the last is carried out; -1 means that
        // none is waiting.
        pendingJumpPos = pos;
        return;
    }
    setPosEx(pos, snapShot);
}

// Without a receiver this returns false and leaves both arguments alone; with one, pts is set even
// when the image turns out null and the result is false.
bool ZupClipPlayer::getCurrentImage(QImage &image, double &pts)
{
    if (!dataReceiver)
        return false;
    pts = dataReceiver->pos();
    image = makeCurrentVideoDataToImage();
    return !image.isNull();
}

// A new request replaces a running one: the frames gathered so far are dropped, and the old id
// gets no final answer. A negative pts counts as no target in slotPtsChanged().
void ZupClipPlayer::begintMonitorPts(double pts, int id)
{
    if (dataReceiver)
        dataReceiver->monitoring = true;
    monitorPts = pts;
    snapshotId = id;
    snapshotImages.clear();
    snapshotPtsList.clear();
}

void ZupClipPlayer::slotPlayFinished()
{
    Q_EMIT signalPlayFinished();
}

QImage ZupClipPlayer::blackImage() const
{
    if (!videoView)
        return QImage();
    QImage image(videoView->videoWidth, videoView->videoHeight, QImage::Format_RGB888);
    image.fill(0);
    return image;
}

// One request can send several snapshotFinished signals with the same id: the first frame
// collected goes out at once as a preliminary answer, and the final choice follows when the search
// ends.
void ZupClipPlayer::slotPtsChanged(double pts)
{
    const double distance = std::fabs(pts - monitorPts);
    if (monitorPts >= 0 && distance < kCollectRange) {
        snapshotImages.append(makeCurrentVideoDataToImage());
        snapshotPtsList.append(pts);
        if (snapshotImages.size() == 1)
            Q_EMIT snapshotFinished(snapshotId, snapshotImages.first(), pts);
        // With a target of 10.0, a frame at 10.1 ends the search, while one at 10.2 is kept and
        // the wait goes on, up to the sixth. If isOpened() holds, the first frame in range is
        // enough.
        if (snapshotImages.size() >= kEnoughFrames || distance < kCloseEnough || isOpened())
            SelectSnapshotImage();
        return;
    }
    // A frame out of range is passed over until isOpened() holds; then a black picture is sent,
    // and the search closes with whatever was collected before.
    if (!isOpened())
        return;
    Q_EMIT snapshotFinished(snapshotId, blackImage(), pts);
    SelectSnapshotImage();
}

void ZupClipPlayer::SelectSnapshotImage()
{
    if (dataReceiver)
        dataReceiver->monitoring = false;

    if (snapshotId != -1 && !snapshotImages.isEmpty()) {
        int best = 0;
        // Of two equally near frames the one collected first stays. For a target of 10.0, frames
        // at 9.75 and 10.18 give 10.18, which is within kAcceptRange; 9.75 alone is 0.25 away and
        // gives a null image.
        for (int i = 1; i < snapshotPtsList.size(); ++i) {
            if (std::fabs(snapshotPtsList.at(i) - monitorPts)
                < std::fabs(snapshotPtsList.at(best) - monitorPts))
                best = i;
        }
        const double bestPts = snapshotPtsList.at(best);
        if (std::fabs(bestPts - monitorPts) <= kAcceptRange) {
            Q_EMIT snapshotFinished(snapshotId, snapshotImages.at(best), bestPts);
        } else {
            TRACE_POINT();
            Q_EMIT snapshotFinished(snapshotId, QImage(), bestPts);
        }
    }

    // Reset only after the signals: a directly connected receiver that calls jumpTo() still finds
    // the snapshot pending, so its jump is stored and then carried out below.
    monitorPts = -1.0;
    snapshotId = -1;

    if (pendingJumpPos != -1) {
        const int pos = pendingJumpPos;
        pendingJumpPos = -1;
        setPosEx(pos, false);
    }
}

QString ZupClipPlayer::timeText(int ms) const
{
    // A position before the range's start or past its end has no meaningful time to show.
    ms = qMax(0, ms);
    // For 65007 ms, formatTime() gets 65 whole seconds, and the rest of 7 is padded to three
    // digits as .007.
    const int seconds = ms / 1000;
    return formatTime(seconds) + QLatin1Char('.')
            + QStringLiteral("%1").arg(ms - seconds * 1000, 3, 10, QLatin1Char('0'));
}

void ZupClipPlayer::setTimelineUnit(int msPerUnit_)
{
    // A unit of zero or less would reduce the total in updateProgress() to nothing.
    msPerUnit = qMax(1, msPerUnit_);
    if (sliderBar)
        sliderBar->setProperty("msPerUnit", msPerUnit);
    updateProgress();
}

void ZupClipPlayer::updateProgress()
{
    if (QToolTip::isVisible())
        QTimer::singleShot(1, this, &ZuMediaPreviewWidget::delayShowTooltips);

    if (!sliderBar)
        return; // called by the base before createUi()
    const double pos = dataReceiver ? dataReceiver->pos() : 0.0;
    const qint64 start = playControl ? playControl->startTime() : 0;
    // The receiver's position is in seconds and the start in milliseconds: 12.5 with a start of
    // 10000 gives 2500, counted from the start of the range.
    const int cur = int(pos * 1000.0 - double(start));
    const qint64 range = qint64(sliderBar->maximum()) - sliderBar->minimum();
    // The length comes from the slider: a range of 2500 units at 40 ms each makes 100000 ms. The
    // product is formed in 64 bits and then cut to what an int can hold.
    const int total = int(
            ZuQtCompat::bound<qint64>(0, range * msPerUnit, std::numeric_limits<int>::max()));
    // With 30000 of 100000 ms played, the remaining time is 70000, shown with a minus sign in
    // front. Past the end the rest is negative, and timeText() turns it into zero.
    const int shown = showRemainingTime ? total - cur : cur;

    QString text = timeText(shown);
    if (showRemainingTime)
        text.prepend(QLatin1Char('-'));
    if (timeLabel)
        timeLabel->setText(text + QStringLiteral(" / ") + timeText(total));
}
