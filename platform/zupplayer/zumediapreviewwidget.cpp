/*
 * Shows a media file or data in memory and lets the user play, pause, seek and step through it.
 * Commands go from the GUI thread to a ZupPlayerCore; its workers post events, and drainCore()
 * takes them on the GUI thread to update picture, position, controls and signals. Each seek or
 * step raises m_generation, so an event with a lower number answers a command that has been
 * replaced. Opening a source first closes the one before it, even if the new one then fails.
 * closeMedia() aborts the core and waits for both threads before it detaches them.
 */
#include "zumediapreviewwidget.h"

#include "zupguiframe_p.h"
#include "zupkeyframescanner_p.h"
#include "zupplayercore_p.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cmath>

namespace {

/// How long the view's size must rest before a still picture is made again at the new size.
constexpr int kResharpDelayMs = 60;

/// The reported form of a timestamp: rounded to the microsecond, plus half a microsecond so that
/// truncating seconds * 1000 lands on the frame's own millisecond despite binary rounding.
double reportedPos(double pts)
{
    // 1.005 s becomes 1.0050005 s, and times 1000 that truncates to 1005, where the plain value
    // may give 1004.
    return (std::floor(pts * 1e6 + 0.5) + 0.5) / 1e6;
}

} // namespace

ZuMediaPreviewWidget::ZuMediaPreviewWidget(QWidget *parent, Qt::WindowFlags flags, bool asWindow,
                                           bool frameless, ZuGlVideoPlayerCreator *glCreator,
                                           bool autoPlay)
    : ZuWidget(parent, flags, asWindow, frameless)
    , m_frame(std::make_unique<ZupGuiFrame>())
    , m_autoPlay(autoPlay)
{
    if (glCreator)
        qWarning("ZuMediaPreviewWidget: no OpenGL view is available, the raster view is used");
    setObjectName(QStringLiteral("zu_media_preview"));
    // Both thread objects must exist before updateProgress() below, which reads position and
    // duration from them. They start running in startCore().
    dataReceiver = new ZupDataReceiverThread(this);
    dataReceiver->setObjectName(QStringLiteral("zu_media_data_receiver"));
    playControl = new ZupPlayControlThread(this);
    playControl->setObjectName(QStringLiteral("zu_media_play_control"));
    createControls();
    retranslate();
    updateButtons();
    updateProgress();
}

ZuMediaPreviewWidget::~ZuMediaPreviewWidget()
{
    // Runs while the child widgets still exist, since closeMedia() updates the view and the
    // buttons; the base class deletes them later.
    closeMedia();
}

void ZuMediaPreviewWidget::createControls()
{
    videoView = new ZuMediaVideoView(this);
    videoView->installEventFilter(this);
    connect(videoView, &ZuMediaVideoView::clicked, this, [this] {
        if (isPlaying())
            pause();
        else
            play();
    });

    controlBar = new QWidget(this);
    controlBar->setObjectName(QStringLiteral("zu_media_control_bar"));
    auto *barLayout = new QHBoxLayout(controlBar);
    barLayout->setContentsMargins(0, 0, 0, 0);

    auto makeButton = [this](const char *name, bool checkable) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(checkable);
        button->setAutoRaise(true);
        return button;
    };
    playButton = makeButton("zu_media_play", false);
    pauseButton = makeButton("zu_media_pause", false);
    stopButton = makeButton("zu_media_stop", false);
    muteButton = makeButton("zu_media_mute", true);
    remainingTimeButton = makeButton("zu_media_remaining_time", true);
    fitButton = makeButton("zu_media_fit", true);
    // Checked before the toggled handler is connected, so that setting up does not run it.
    fitButton->setChecked(true);
    // Connected first, so that whoever connects to the same signals later sees the new state.
    connect(playButton, &QToolButton::clicked, this, &ZuMediaPreviewWidget::play);
    connect(pauseButton, &QToolButton::clicked, this, &ZuMediaPreviewWidget::pause);
    connect(stopButton, &QToolButton::clicked, this, &ZuMediaPreviewWidget::stop);
    connect(remainingTimeButton, &QToolButton::toggled, this, [this](bool on) {
        showRemainingTime = on;
        updateProgress();
    });
    connect(fitButton, &QToolButton::toggled, this, [this](bool fit) {
        videoView->setFitToWindow(fit);
        publishDisplaySize();
    });

    seekSlider = new QSlider(Qt::Horizontal, this);
    seekSlider->setObjectName(QStringLiteral("zu_media_seek_slider"));
    seekSlider->setRange(0, 0);
    seekSlider->hide();
    // While this flag is set, updateProgress() does not move the handle under the user's mouse.
    connect(seekSlider, &QSlider::sliderPressed, this, [this] { m_sliderPressed = true; });
    connect(seekSlider, &QSlider::sliderReleased, this, [this] {
        m_sliderPressed = false;
        setPos(seekSlider->value());
    });
    // Every value while dragging is a seek; the engine keeps only the newest.
    connect(seekSlider, &QSlider::valueChanged, this, [this](int value) {
        // Keys, the wheel and clicks in the groove pass as well, with the flag clear. Progress
        // updates do not arrive here, as they are made under a QSignalBlocker.
        if (seekSlider->isSliderDown() || !m_sliderPressed)
            setPos(value);
    });
    addNeedTextProgressWidget(seekSlider);

    infoLabel = new QLabel(this);
    infoLabel->setObjectName(QStringLiteral("zu_media_info"));
    infoLabel->hide();
    timeLabel = new QLabel(this);
    timeLabel->setObjectName(QStringLiteral("zu_media_time"));
    createAudioControls();
}

void ZuMediaPreviewWidget::buildDefaultLayout()
{
    // updateButtons() hides play or pause only in this layout; a subclass's own arrangement keeps
    // both as it placed them.
    m_ownLayout = true;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(videoView, 1);
    layout->addWidget(seekSlider);
    layout->addWidget(controlBar);
    // A bar that a subclass has already filled is left as it is.
    if (auto *bar = qobject_cast<QBoxLayout *>(controlBar->layout()); bar && bar->count() == 0) {
        bar->addWidget(playButton);
        bar->addWidget(pauseButton);
        bar->addWidget(stopButton);
        bar->addSpacing(8);
        bar->addWidget(infoLabel, 1);
        bar->addWidget(muteButton);
        bar->addWidget(remainingTimeButton);
        bar->addWidget(fitButton);
        bar->addWidget(timeLabel);
    }
    playButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    pauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    stopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    muteButton->setIcon(style()->standardIcon(QStyle::SP_MediaVolumeMuted));
    remainingTimeButton->setText(QStringLiteral("-"));
    fitButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    seekSlider->show();
    infoLabel->show();
    updateButtons();
}

// Qt polishes a widget before it is first shown, so the default layout is put off until the
// subclass constructors have run.
bool ZuMediaPreviewWidget::event(QEvent *event)
{
    // A subclass that arranges the members itself has set its layout by now.
    if (event->type() == QEvent::Polish && !layout())
        buildDefaultLayout();
    return ZuWidget::event(event);
}

bool ZuMediaPreviewWidget::open(const QString &source)
{
    closeMedia();
    m_source = source;
    m_errorString.clear();
    auto core = std::make_shared<ZupPlayerCore>();
    core->maxPixels = maxPicturePixels;
    core->maxSeekFrames = maxSeekFrames;
    QString error;
    if (!core->open(source, &error))
        return failOpen(error, core->errorDetail());
    return startCore(core);
}

bool ZuMediaPreviewWidget::openData(const QByteArray &data, const QString &name)
{
    closeMedia();
    m_source = name;
    m_errorString.clear();
    auto core = std::make_shared<ZupPlayerCore>();
    core->maxPixels = maxPicturePixels;
    core->maxSeekFrames = maxSeekFrames;
    QString error;
    // An empty name is replaced only for the core; m_source stays empty.
    if (!core->openData(data, name.isEmpty() ? tr("data in memory") : name, &error))
        return failOpen(error, core->errorDetail());
    return startCore(core);
}

bool ZuMediaPreviewWidget::isBusy() const
{
    return m_core && m_core->busy();
}

// Takes over a core whose source is open: sets its wake-up call, starts decoder and threads, fills
// the controls and asks for the picture at the start. The wake-up is set before the decoder and
// both threads start, so that it is there for their first event.
bool ZuMediaPreviewWidget::startCore(const std::shared_ptr<ZupPlayerCore> &core)
{
    startKeyframeList(core);
    startAudio(core.get());
    m_core = core;
    // A strong pointer in the lambda would make the core own itself through wakeGui and never be
    // freed.
    const std::weak_ptr<ZupPlayerCore> weak = core;
    // Workers only post; the GUI thread drains the mailbox when it gets to it.
    core->wakeGui = [this, weak] {
        QMetaObject::invokeMethod(
                this,
                [this, weak] {
                    // A call still queued when the medium was closed or replaced no longer matches
                    // m_core and does nothing.
                    const std::shared_ptr<ZupPlayerCore> current = weak.lock();
                    if (current && current == m_core)
                        drainCore();
                },
                Qt::QueuedConnection);
    };
    dataReceiver->setCore(core);
    playControl->setCore(core);
    core->startDecoder();
    dataReceiver->start();
    playControl->start();

    m_opened = true;
    m_state = State::Stopped;
    m_atEnd = false;
    applyOpenedInfo();
    publishDisplaySize();
    // Set before the first frame arrives, so the time shown starts at zero: updateProgress()
    // subtracts startTime() from this position.
    dataReceiver->setPos(reportedPos(core->info.startSec));
    ++m_generation;
    core->commandSeek(core->info.startSec, m_generation);
    updateButtons();
    updateProgress();
    // A handler of opened() may delete the widget or open another medium; autoplay must not start
    // then.
    QPointer<ZuMediaPreviewWidget> self(this);
    emit opened();
    if (self && m_autoPlay && m_core == core)
        play();
    return true;
}

bool ZuMediaPreviewWidget::failOpen(const QString &message, const QString &detail)
{
    // closeMedia() has run before and m_core was not set, so the widget is left closed with only
    // the message to show.
    m_errorString = message;
    infoLabel->setText(message);
    // The user reads the sentence; the host's developer also gets what FFmpeg said.
    if (detail.isEmpty())
        qWarning("ZuMediaPreviewWidget: %s", qPrintable(message));
    else
        qWarning("ZuMediaPreviewWidget: %s [%s]", qPrintable(message), qPrintable(detail));
    updateButtons();
    updateProgress();
    return false;
}

void ZuMediaPreviewWidget::applyOpenedInfo()
{
    const QSize size = m_core->info.hasVideo ? m_core->info.videoSize : QSize(0, 0);
    videoView->videoWidth = size.width();
    videoView->videoHeight = size.height();
    videoView->setPixelAspectRatio(m_core->info.pixelAspect);
    {
        // Without the blocker, a changed value would reach the valueChanged handler and issue a
        // seek.
        const QSignalBlocker blocker(seekSlider);
        // QSlider counts in int, so a length above INT_MAX ms, about 24.8 days, stops there, and a
        // negative one becomes 0.
        seekSlider->setRange(0,
                             int(qBound(qint64(0), qint64(m_core->info.durationMs),
                                        qint64(INT_MAX))));
        seekSlider->setValue(0);
    }
    muteButton->setEnabled(m_core->info.hasAudio);
    updateInfoText();
}

void ZuMediaPreviewWidget::updateInfoText()
{
    if (!m_opened || !m_core)
        return;
    if (m_core->info.hasVideo)
        infoLabel->setText(tr("%1 × %2, %3 frames per second")
                                   .arg(m_core->info.videoSize.width())
                                   .arg(m_core->info.videoSize.height())
                                   .arg(m_core->info.frameRate, 0, 'f', 2));
    else
        infoLabel->setText(tr("No picture"));
}

// May be called with nothing open: the fields are then reset again, but closed() is not emitted.
void ZuMediaPreviewWidget::closeMedia()
{
    stopKeyframeList();
    const bool wasOpen = bool(m_core);
    // m_core is emptied before the threads end, so a queued drain no longer matches it. The local
    // pointer keeps the core alive until both have finished.
    if (std::shared_ptr<ZupPlayerCore> core = std::move(m_core)) {
        m_core.reset();
        // The abort comes before the waits, which would otherwise block until the threads ended on
        // their own.
        core->abort();
        dataReceiver->wait();
        playControl->wait();
        dataReceiver->setCore(nullptr);
        playControl->setCore(nullptr);
    }
    m_opened = false;
    m_state = State::Stopped;
    m_atEnd = false;
    ++m_generation;
    m_frame->clear();
    videoView->setImage(QImage());
    videoView->videoWidth = 0;
    videoView->videoHeight = 0;
    dataReceiver->setPos(0.0);
    updateButtons();
    if (wasOpen)
        Q_EMIT closed();
}

qint64 ZuMediaPreviewWidget::duration() const
{
    return playControl->duration();
}

qint64 ZuMediaPreviewWidget::startTime() const
{
    return playControl->startTime();
}

bool ZuMediaPreviewWidget::hasVideo() const
{
    return playControl->hasVideo();
}

void ZuMediaPreviewWidget::play()
{
    if (!m_opened || isPlaying())
        return;
    // m_atEnd is set when holdAtEnd kept the last picture on show; the rewind is commanded before
    // the playback.
    if (m_atEnd) {
        // Play at the end starts again from the beginning.
        m_atEnd = false;
        ++m_generation;
        m_core->commandSeek(m_core->info.startSec, m_generation);
    }
    m_state = State::Playing;
    m_core->commandPlay(true);
    updateButtons();
}

void ZuMediaPreviewWidget::pause()
{
    if (!isPlaying())
        return;
    // No new generation here: frames already on their way still count as current and are reported.
    m_state = State::Paused;
    m_core->commandPlay(false);
    updateButtons();
}

void ZuMediaPreviewWidget::stop()
{
    if (!m_opened)
        return;
    m_state = State::Stopped;
    m_atEnd = false;
    m_core->commandPlay(false);
    // The new generation makes drainCore() drop what playback had still posted, apart from frames,
    // which are shown without a report. The time display follows when the frame at the start
    // arrives.
    ++m_generation;
    m_core->commandSeek(m_core->info.startSec, m_generation);
    updateButtons();
}

void ZuMediaPreviewWidget::setPos(int ms)
{
    setPosEx(ms, false);
}

void ZuMediaPreviewWidget::setPosEx(qint64 ms, bool snapshot)
{
    if (!m_opened)
        return;
    // From now on drainCore() also emits ptsChanged for each current frame.
    if (snapshot)
        dataReceiver->monitoring = true;
    // A seek leaves the end, so play() must go on from the new position and not rewind.
    m_atEnd = false;
    ++m_generation;
    // ms counts from the start of the medium, while the core works in the source's own timestamps.
    // With a start of 1400 ms, 2500 leads to 3.9 s, and a negative ms leads to 1.4 s.
    const double target = double(m_core->info.startMs + qMax<qint64>(0, ms)) / 1000.0;
    m_core->commandSeek(target, m_generation);
}

// Like setPosEx(), but it passes a third argument to commandSeek() and leaves monitoring alone.
// The target is computed the same way in both, so change them together.
void ZuMediaPreviewWidget::scrubTo(qint64 ms)
{
    if (!m_opened)
        return;
    m_atEnd = false;
    ++m_generation;
    const double target = double(m_core->info.startMs + qMax<qint64>(0, ms)) / 1000.0;
    m_core->commandSeek(target, m_generation, true);
}

void ZuMediaPreviewWidget::preFrame()
{
    if (!m_opened || !m_core->info.hasVideo)
        return;
    m_state = State::Paused;
    m_atEnd = false;
    ++m_generation;
    // The return value tells whether the step was taken during the call. drainCore() comes last,
    // because handlers it runs may delete this widget.
    const bool taken = m_core->commandStep(-1, m_generation);
    updateButtons();
    if (taken)
        drainCore();
}

void ZuMediaPreviewWidget::nextFrame()
{
    if (!m_opened || !m_core->info.hasVideo)
        return;
    m_state = State::Paused;
    ++m_generation;
    // A step taken at the call is shown at once, not after a trip through the event loop.
    const bool taken = m_core->commandStep(1, m_generation);
    updateButtons();
    if (taken)
        drainCore();
}

QImage ZuMediaPreviewWidget::makeCurrentVideoDataToImage() const
{
    return m_frame->fullImage();
}

// Gives hh:mm:ss, with a leading minus for negative input: 3725 becomes "01:02:05" and -5 becomes
// "-00:00:05". Widening to 64 bits before qAbs() keeps the most negative int from overflowing.
QString ZuMediaPreviewWidget::formatTime(int seconds)
{
    // Written digit by digit: the time label is set for every frame played, and the general
    // formatting of QString::arg cost the GUI thread more than painting the frame.
    const qint64 s = qAbs(qint64(seconds));
    const qint64 hours = s / 3600;
    QString text;
    text.reserve(12);
    if (seconds < 0)
        text += QLatin1Char('-');
    auto twoDigits = [&text](qint64 value) {
        text += QLatin1Char(char('0' + value / 10));
        text += QLatin1Char(char('0' + value % 10));
    };
    if (hours < 100)
        twoDigits(hours);
    else
        text += QString::number(hours);
    text += QLatin1Char(':');
    twoDigits(s / 60 % 60);
    text += QLatin1Char(':');
    twoDigits(s % 60);
    return text;
}

void ZuMediaPreviewWidget::addNeedTextProgressWidget(QWidget *widget)
{
    if (!widget)
        return;
    for (const QPointer<QWidget> &known : qAsConst(m_progressWidgets)) {
        if (known == widget)
            return;
    }
    // Held by QPointer: a widget deleted elsewhere leaves a null entry, which the loops over this
    // list skip.
    m_progressWidgets.append(widget);
    widget->installEventFilter(this);
}

void ZuMediaPreviewWidget::retranslate()
{
    playButton->setToolTip(tr("Play"));
    pauseButton->setToolTip(tr("Pause"));
    stopButton->setToolTip(tr("Stop"));
    retranslateAudioControls();
    remainingTimeButton->setToolTip(tr("Show Remaining Time"));
    fitButton->setToolTip(tr("Fit to Window"));
    // An error message is put back in the language it was made in; only the text of an open medium
    // is built anew.
    if (m_opened)
        updateInfoText();
    else if (!m_errorString.isEmpty())
        infoLabel->setText(m_errorString);
}

QString ZuMediaPreviewWidget::tooltipText(QWidget *widget, const QPoint &pos) const
{
    // Fallback for a widget that is neither a slider nor has a range: its tip shows the current
    // position.
    qint64 ms = qint64(dataReceiver->pos() * 1000.0) - startTime();
    if (auto *slider = qobject_cast<QAbstractSlider *>(widget)) {
        const bool horizontal = slider->orientation() == Qt::Horizontal;
        const int span = horizontal ? slider->width() : slider->height();
        // On a horizontal slider 200 pixels wide for 0 to 10000 ms, x = 50 gives 2500.
        ms = QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(),
                                             horizontal ? pos.x() : pos.y(), qMax(1, span),
                                             slider->invertedAppearance());
    } else if (widget->property("minimum").isValid() && widget->property("maximum").isValid()) {
        // A zoomed timeline lays only its view ("viewStart" to "viewEnd") across the groove.
        const bool view = widget->property("viewStart").isValid()
                && widget->property("viewEnd").isValid();
        const qint64 lo = widget->property(view ? "viewStart" : "minimum").toLongLong();
        const qint64 hi = widget->property(view ? "viewEnd" : "maximum").toLongLong();
        // A timeline with a margin ("horiMargin") maps only its groove to the range.
        const int margin = qMax(0, widget->property("horiMargin").toInt());
        const int groove = qMax(1, widget->width() - 2 * margin);
        // With a range of 0 to 60000, a width of 620 and a margin of 10, the groove is 600 wide,
        // and x = 160 gives 150 * 60000 / 600 = 15000. Pointing into the margin gives the nearer
        // end.
        ms = lo + (hi - lo) * qBound(0, pos.x() - margin, groove) / groove;
        // A timeline in whole seconds says so with its "msPerUnit" property.
        const qint64 unit = qMax<qint64>(1, widget->property("msPerUnit").toLongLong());
        // A missing property reads as 0 and counts as 1, so the value is then taken as
        // milliseconds.
        ms *= unit;
        if (unit == 1) {
            // A timeline in milliseconds is where segments are cut: its tip is as fine.
            const qint64 shown = qMax<qint64>(0, ms);
            // 15040 ms gives "00:00:15.040"; without the padding it would end in ".40".
            return formatTime(int(shown / 1000)) + QLatin1Char('.')
                    + QString::number(shown % 1000).rightJustified(3, QLatin1Char('0'));
        }
    }
    return formatTime(int(qMax<qint64>(0, ms) / 1000));
}

void ZuMediaPreviewWidget::resharpStillPicture()
{
    // Cleared before the early returns, so that the next resize can arm the timer again.
    m_resharpPending = false;
    if (!m_core || !m_core->info.hasVideo || isPlaying() || !videoView->isVisible()
        || !videoView->fitToWindow())
        return;
    // Counted in device pixels: a picture area of 640 x 360 at a ratio of 2 needs 1280 x 720.
    const QSize size = videoView->pictureRect().size() * videoView->devicePixelRatioF();
    if (size.isEmpty() || videoView->image().size() == size)
        return;
    const QImage picture = m_frame->imageAt(size);
    if (!picture.isNull())
        videoView->setImage(picture);
}

void ZuMediaPreviewWidget::publishDisplaySize()
{
    if (!m_core)
        return;
    // Pictures are scaled on the way, by the converter the presenter runs anyway, so the GUI
    // thread only copies them to the screen. A hidden view gets them at their own size.
    QSize size;
    if (m_core->info.hasVideo && !m_core->info.synthetic && videoView->isVisible()
        && videoView->fitToWindow())
        size = videoView->pictureRect().size() * videoView->devicePixelRatioF();
    m_core->setDisplaySize(size);
}

bool ZuMediaPreviewWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == videoView) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
            publishDisplaySize();
        // A still picture was made for the old size: stretched, it would stay blurred until the
        // next frame. It is made again once the resizing has come to rest.
        if (type == QEvent::Resize && !isPlaying() && !m_resharpPending) {
            // One timer at a time is enough: the handler reads the view's size when it fires, so
            // resizes within the delay are covered.
            m_resharpPending = true;
            QTimer::singleShot(kResharpDelayMs, this, &ZuMediaPreviewWidget::resharpStillPicture);
        }
        return ZuWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ToolTip) {
        for (const QPointer<QWidget> &widget : qAsConst(m_progressWidgets)) {
            if (widget && widget == watched) {
                auto *help = static_cast<QHelpEvent *>(event);
                QToolTip::showText(help->globalPos(), tooltipText(widget, help->pos()), widget);
                // Handled here, so Qt does not go on to the widget's own tooltip.
                return true;
            }
        }
    }
    return ZuWidget::eventFilter(watched, event);
}

void ZuMediaPreviewWidget::delayShowTooltips()
{
    if (!QToolTip::isVisible())
        return;
    const QPoint global = QCursor::pos();
    for (const QPointer<QWidget> &widget : qAsConst(m_progressWidgets)) {
        if (widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global)))
            QToolTip::showText(global, tooltipText(widget, widget->mapFromGlobal(global)), widget);
    }
}

void ZuMediaPreviewWidget::updateProgress()
{
    const qint64 total = duration();
    // Unknown lengths (raw streams) leave the position unbounded above.
    const qint64 played = qMax<qint64>(0, qint64(dataReceiver->pos() * 1000.0) - startTime());
    const qint64 cur = total > 0 ? qMin(played, total) : played;
    if (!m_sliderPressed && seekSlider->maximum() > 0) {
        // Blocked, or each progress update would come back as a seek.
        const QSignalBlocker blocker(seekSlider);
        seekSlider->setValue(int(cur));
    }
    if (!timeLabel)
        return;
    // With 90500 ms in all and 30200 played, the label reads "00:00:30 / 00:01:30", or "-00:01:00
    // / 00:01:30" with the remaining time. An unknown total leaves 0 remaining.
    const qint64 shown = showRemainingTime ? qMax<qint64>(0, total - cur) : cur;
    timeLabel->setText((showRemainingTime ? QStringLiteral("-") : QString())
                       + formatTime(int(shown / 1000)) + QStringLiteral(" / ")
                       + formatTime(int(total / 1000)));
}

void ZuMediaPreviewWidget::updateButtons()
{
    playButton->setEnabled(m_opened);
    pauseButton->setEnabled(m_opened);
    stopButton->setEnabled(m_opened);
    if (m_ownLayout) {
        playButton->setVisible(!isPlaying());
        pauseButton->setVisible(isPlaying());
    }
}

void ZuMediaPreviewWidget::drainCore()
{
    // This copy keeps the core alive through the loop even if a handler closes the medium.
    const std::shared_ptr<ZupPlayerCore> core = m_core;
    if (!core)
        return;
    const std::vector<ZupEvent> events = core->takeEvents();
    // Handlers of the signals below may seek, close or even delete this widget.
    const QPointer<ZuMediaPreviewWidget> self(this);
    for (const ZupEvent &event : events) {
        // Checked before each event, as the rest of the batch means nothing once its core has been
        // replaced.
        if (!self || m_core != core)
            return;
        // With m_generation at 7, a frame numbered 6 is shown but not reported, and a tick
        // numbered 6 is skipped. Compared anew for each event, since a handler may have issued a
        // new command.
        const bool stale = event.generation < m_generation || event.passing;
        if (stale && event.type != ZupEvent::Frame)
            continue; // answers a command that a newer one has replaced
        switch (event.type) {
        case ZupEvent::Frame:
            if (stale) {
                // The result of a seek overtaken by a newer one (a drag): worth showing on
                // the way, but it is not what the newer command asked for, so no report.
                if (core->info.hasVideo) {
                    m_frame->set(event.source, event.image, core->info.videoSize,
                                 core->info.rotation, event.reduced);
                    videoView->setImage(event.image);
                }
                dataReceiver->setPos(reportedPos(event.pos));
                break;
            }
            if (core->info.hasVideo) {
                m_frame->set(event.source, event.image, core->info.videoSize, core->info.rotation,
                             event.reduced);
                videoView->setImage(event.image);
            }
            // Set before the signals, which both carry this position.
            dataReceiver->setPos(reportedPos(event.pos));
            if (!isPlaying())
                updateProgress();
            if (dataReceiver->monitoring)
                emit dataReceiver->ptsChanged(dataReceiver->pos());
            if (self && m_core == core)
                emit frameShown(dataReceiver->pos());
            break;
        case ZupEvent::Tick:
            // With a picture the position comes from the frames; sound without a picture has only
            // the ticks.
            if (!core->info.hasVideo)
                dataReceiver->setPos(reportedPos(event.pos));
            if (!isPlaying())
                break;
            updateProgress();
            emit dataReceiver->progressChanged();
            break;
        case ZupEvent::Finished:
            // The state is settled before playFinished() is emitted, so a handler that calls
            // play() starts over: m_atEnd asks for the rewind, while stop() has already sent the
            // seek.
            if (holdAtEnd) {
                m_atEnd = true;
                m_state = State::Paused;
                updateButtons();
            } else {
                stop();
            }
            updateProgress();
            emit playControl->playFinished();
            break;
        }
    }
}
