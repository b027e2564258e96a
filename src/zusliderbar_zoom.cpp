// The timeline's zoom: which part of the range lies across the groove, and what moves it.

#include "zusliderbar.h"

#include "zuaccessible_p.h"
#include "zuqtcompat_p.h"

#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

/// How much one wheel step (120 eighths of a degree) zooms.
constexpr double kWheelZoomStep = 1.25;
/// One wheel step pans a zoomed view by this share of it.
constexpr int kWheelPanDivisor = 10;
/// While a drag holds the pointer at an end of the groove, each tick moves the view by this
/// share of it.
constexpr int kEdgeScrollDivisor = 25;
/// Playback that leaves the view on the right turns the page, leaving this share of the new view
/// behind the thumb.
constexpr int kFollowLeadDivisor = 20;
constexpr int kWheelStepAngle = 120;
/// The deepest zoom shows this many milliseconds across the groove: at 25 frames per second on
/// a 1920 px timeline, each frame is some 75 px wide.
constexpr qint64 kMinViewMs = 1000;
/// Pictures' slots are marked once each is at least this wide.
constexpr double kMinFrameSlotPx = 6.0;
constexpr int kFrameMarkPx = 4;
constexpr int kFrameMarkAlpha = 160;

} // namespace

qint64 ZuSliderBar::viewSpan() const
{
    return m_zoomSpan > 0 ? m_zoomSpan : qint64(m_maximum) - m_minimum;
}

int ZuSliderBar::viewStart() const
{
    return m_zoomSpan > 0 ? int(m_zoomStart) : m_minimum;
}

int ZuSliderBar::viewEnd() const
{
    return m_zoomSpan > 0 ? int(m_zoomStart + m_zoomSpan) : m_maximum;
}

int ZuSliderBar::minimumViewLength() const
{
    return int(qMax<qint64>(2, kMinViewMs / ZuAccessible::msPerUnit(this)));
}

void ZuSliderBar::setZoomable(bool zoomable)
{
    m_zoomable = zoomable;
    if (!zoomable)
        showWhole();
}

void ZuSliderBar::setView(qint64 start, qint64 end)
{
    const qint64 range = qint64(m_maximum) - m_minimum;
    const qint64 span = ZuQtCompat::bound<qint64>(qMin<qint64>(minimumViewLength(), range),
                                                  end - start, range);
    const int oldStart = viewStart();
    const int oldEnd = viewEnd();
    if (span >= range) {
        m_zoomSpan = 0;
        m_zoomStart = 0;
    } else {
        m_zoomSpan = span;
        m_zoomStart = ZuQtCompat::bound<qint64>(m_minimum, start, m_maximum - span);
    }
    if (viewStart() == oldStart && viewEnd() == oldEnd)
        return;
    update();
    Q_EMIT viewChanged(viewStart(), viewEnd());
}

void ZuSliderBar::showWhole()
{
    setView(m_minimum, m_maximum);
}

void ZuSliderBar::zoomAt(double factor, int x)
{
    const qint64 groove = grooveWidth();
    if (groove <= 0 || !(factor > 0.0))
        return;
    const int px = qBound(m_horiMargin, x, m_horiMargin + int(groove));
    const qint64 anchor = positionForX(px);
    const qint64 span = qMax<qint64>(1, qint64(std::llround(double(viewSpan()) / factor)));
    // positionForX() is the view's start plus (px - margin) * span / groove, rounded down: taking
    // that share off the anchor puts the anchor back under the same pixel.
    const qint64 start = anchor - (qint64(px) - m_horiMargin) * span / groove;
    setView(start, start + span);
}

bool ZuSliderBar::zoomWheel(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return false;
    if (event->modifiers() & Qt::ControlModifier) {
        zoomAt(std::pow(kWheelZoomStep, double(delta) / kWheelStepAngle),
               qRound(event->position().x()));
        return true;
    }
    if ((event->modifiers() & Qt::ShiftModifier) && isZoomed()) {
        const qint64 step = qMax<qint64>(1, m_zoomSpan / kWheelPanDivisor) * -delta
                / kWheelStepAngle;
        setView(m_zoomStart + step, m_zoomStart + step + m_zoomSpan);
        return true;
    }
    return false;
}

void ZuSliderBar::followValue(int value)
{
    // Playback that runs off the view turns the page; a jump elsewhere centres the view on it.
    if (value > viewEnd()) {
        const qint64 start = qint64(value) - m_zoomSpan / kFollowLeadDivisor;
        if (value - viewEnd() <= m_zoomSpan / kFollowLeadDivisor)
            setView(start, start + m_zoomSpan);
        else
            setView(qint64(value) - m_zoomSpan / 2, qint64(value) + m_zoomSpan - m_zoomSpan / 2);
    } else if (value < viewStart()) {
        setView(qint64(value) - m_zoomSpan / 2, qint64(value) + m_zoomSpan - m_zoomSpan / 2);
    }
}

void ZuSliderBar::scrollAtEdge(int px)
{
    m_dragX = px;
    const int direction = px <= m_horiMargin ? -1 : px >= width() - 1 - m_horiMargin ? 1 : 0;
    m_edgeDirection = direction;
    if (direction == 0)
        m_edgeTimer.stop();
    else if (!m_edgeTimer.isActive())
        m_edgeTimer.start();
}

void ZuSliderBar::slotEdgeScroll()
{
    if (!isZoomed() || m_edgeDirection == 0 || m_dragPart == DragNone) {
        m_edgeTimer.stop();
        return;
    }
    const qint64 step = qMax<qint64>(1, m_zoomSpan / kEdgeScrollDivisor) * m_edgeDirection;
    const int before = viewStart();
    setView(m_zoomStart + step, m_zoomStart + step + m_zoomSpan);
    if (viewStart() == before) {
        m_edgeTimer.stop();
        return;
    }
    // What the pointer holds follows it to the newly shown part of the range.
    dragTo(m_dragX);
}

void ZuSliderBar::setFrameLength(double length)
{
    m_frameLength = length > 0.0 ? length : 0.0;
    update();
}

void ZuSliderBar::paintFrameSlots(QPainter &painter, const QRect &area)
{
    const double pixelsPerFrame = m_frameLength * area.width() / double(viewSpan());
    if (pixelsPerFrame < kMinFrameSlotPx)
        return;
    // Picture k begins at k frame lengths from the start of the source; each bound is drawn
    // where the mapping puts that position, so the marks and the mouse agree.
    const qint64 first = qint64(std::ceil(viewStart() / m_frameLength));
    const qint64 last = qint64(std::floor(viewEnd() / m_frameLength));
    QColor color = palette().color(QPalette::WindowText);
    color.setAlpha(kFrameMarkAlpha);
    painter.save();
    painter.setClipRect(area);
    painter.setPen(color);
    for (qint64 k = first; k <= last; ++k) {
        const int x = xForPosition(int(std::llround(k * m_frameLength)));
        painter.drawLine(x, area.bottom() - kFrameMarkPx + 1, x, area.bottom());
    }
    painter.restore();
}
