// The player's timeline tools: the zoom control and its keys, and the sound's envelope.

#include "zupclipplayer.h"

#include "zuaccessible_p.h"
#include "zuqtcompat_p.h"
#include "zusliderbar.h"

#include <zupplaycontrolthread.h>
#include <zupwaveform.h>

#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QShortcut>
#include <QSlider>

#include <cmath>
#include <functional>

namespace {

/// Steps of the zoom control from the whole range to the deepest zoom; each step zooms by the
/// same factor.
constexpr int kZoomSteps = 100;
constexpr int kZoomWidthPx = 80;
/// Ctrl++ and Ctrl+- zoom by this factor.
constexpr double kKeyZoomFactor = 2.0;
// The zoom control lies in the control bar's right margin, this far from its last item.
constexpr int kZoomGapPx = 8;

const QKeySequence kZoomInKey(Qt::CTRL | Qt::Key_Plus);
const QKeySequence kZoomInKeyUnshifted(Qt::CTRL | Qt::Key_Equal);
const QKeySequence kZoomOutKey(Qt::CTRL | Qt::Key_Minus);
const QKeySequence kZoomWholeKey(Qt::CTRL | Qt::Key_0);

} // namespace

void ZupClipPlayer::createTimelineTools()
{
    m_waveform = new ZupWaveform(this);
    sliderBar->setZoomable(true);
    sliderBar->setWaveform(m_waveform);
    // The envelope of each file opened; a source that is no local file (the synthetic test
    // source) has none, and a file without sound reports so quietly.
    connect(this, &ZuMediaPreviewWidget::opened, m_waveform, [this] {
        if (QFileInfo(source()).isFile())
            m_waveform->start(source(), playControl ? playControl->startTime() : 0);
        else
            m_waveform->cancel();
        sliderBar->showWhole();
        const double rate = playControl ? playControl->frameRate() : 0.0;
        sliderBar->setFrameLength(rate > 0.0 ? 1000.0 / rate / timelineUnit() : 0.0);
    });
    connect(this, &ZuMediaPreviewWidget::closed, m_waveform, &ZupWaveform::cancel);

    timelineZoom = new QSlider(Qt::Horizontal);
    timelineZoom->setObjectName(QStringLiteral("clip_timeline_zoom"));
    timelineZoom->setRange(0, kZoomSteps);
    timelineZoom->setFocusPolicy(Qt::NoFocus);
    timelineZoom->setFixedWidth(kZoomWidthPx);
    connect(timelineZoom, &QSlider::valueChanged, this, &ZupClipPlayer::zoomTimelineTo);
    connect(sliderBar, &ZuSliderBar::viewChanged, this, &ZupClipPlayer::showTimelineZoom);
    if (controlBar) {
        // The control bar's items are laid out from its left; the zoom control takes a margin
        // of its own on the right, under the end of the timeline.
        timelineZoom->setParent(controlBar);
        if (QLayout *layout = controlBar->layout()) {
            QMargins margins = layout->contentsMargins();
            margins.setRight(margins.right() + kZoomWidthPx + kZoomGapPx);
            layout->setContentsMargins(margins);
        }
        controlBar->installEventFilter(this);
        placeTimelineZoom();
    }

    // The zoom keys act wherever the player's window has the focus, around the middle of the
    // timeline.
    auto addKey = [this](const QKeySequence &key, std::function<void()> action) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    auto zoomIn = [this] { sliderBar->zoomAt(kKeyZoomFactor, sliderBar->width() / 2); };
    addKey(kZoomInKey, zoomIn);
    addKey(kZoomInKeyUnshifted, zoomIn);
    addKey(kZoomOutKey, [this] { sliderBar->zoomAt(1.0 / kKeyZoomFactor, sliderBar->width() / 2); });
    addKey(kZoomWholeKey, [this] { sliderBar->showWhole(); });

    retranslateTimelineTools();
}

void ZupClipPlayer::retranslateTimelineTools()
{
    if (!timelineZoom)
        return;
    const auto name = [](const QKeySequence &key) { return key.toString(QKeySequence::NativeText); };
    timelineZoom->setToolTip(tr("Timeline Zoom (Ctrl+wheel on the timeline, %1 and %2; %3 shows "
                                "the whole)")
                                     .arg(name(kZoomInKey), name(kZoomOutKey), name(kZoomWholeKey)));
    ZuAccessible::setName(timelineZoom, tr("Timeline zoom"));
    timelineZoom->setAccessibleDescription(timelineZoom->toolTip());
}

bool ZupClipPlayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == controlBar && timelineZoom
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeTimelineZoom();
    return ZuMediaPreviewWidget::eventFilter(watched, event);
}

void ZupClipPlayer::placeTimelineZoom()
{
    const QSize hint = timelineZoom->sizeHint();
    const int height = qMin(hint.height(), controlBar->height());
    timelineZoom->setGeometry(controlBar->width() - kZoomWidthPx - kZoomGapPx / 2,
                              (controlBar->height() - height) / 2, kZoomWidthPx, height);
}

void ZupClipPlayer::zoomTimelineTo(int step)
{
    // Steps are even factors between the whole range and the deepest zoom; the thumb keeps its
    // place on the screen when it is in view, the middle of the view otherwise.
    const qint64 range = qint64(sliderBar->maximum()) - sliderBar->minimum();
    const qint64 deepest = qMin<qint64>(range, sliderBar->minimumViewLength());
    if (range <= 0 || deepest <= 0)
        return;
    const double share = std::pow(double(deepest) / double(range), double(step) / kZoomSteps);
    const qint64 span = ZuQtCompat::bound<qint64>(deepest, qint64(std::llround(range * share)),
                                                  range);
    const qint64 start = sliderBar->viewStart();
    const qint64 oldSpan = qint64(sliderBar->viewEnd()) - start;
    const qint64 value = sliderBar->value();
    const qint64 anchor = value >= start && value <= start + oldSpan ? value : start + oldSpan / 2;
    const qint64 newStart = oldSpan > 0 ? anchor - (anchor - start) * span / oldSpan : start;
    sliderBar->setView(newStart, newStart + span);
}

void ZupClipPlayer::showTimelineZoom()
{
    if (!timelineZoom)
        return;
    const qint64 range = qint64(sliderBar->maximum()) - sliderBar->minimum();
    const qint64 deepest = qMin<qint64>(range, sliderBar->minimumViewLength());
    const qint64 span = qint64(sliderBar->viewEnd()) - sliderBar->viewStart();
    int step = 0;
    if (deepest < range && span < range)
        step = int(std::lround(kZoomSteps * std::log(double(range) / double(span))
                               / std::log(double(range) / double(deepest))));
    const QSignalBlocker blocker(timelineZoom);
    timelineZoom->setValue(qBound(0, step, kZoomSteps));
}
