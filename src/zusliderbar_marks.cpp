// The timeline's marks: a tick at each keyframe and a span for every segment, each drawn only
// while its property is on. Positions reach pixels through the bar's one mapping,
// xForPosition(), like the thumb and the tags.

#include "zusliderbar.h"
#include "zusliderbar_marks_p.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

constexpr int kLeastSpanBandPx = 2;

} // namespace

QRect ZuSliderBar::visibleGroove() const
{
    // The last position of the view lies on the pixel just after the groove's last.
    return QRect(m_horiMargin, 0, grooveWidth() + 1, height());
}

ZuSliderBar::Marks &ZuSliderBar::marks()
{
    if (!m_marks)
        m_marks = std::make_unique<Marks>();
    return *m_marks;
}

void ZuSliderBar::setKeyframes(const QVector<int> &positions)
{
    Marks &m = marks();
    m.keyframes = positions;
    std::sort(m.keyframes.begin(), m.keyframes.end());
    m.keyframes.erase(std::unique(m.keyframes.begin(), m.keyframes.end()), m.keyframes.end());
    if (m.showKeyframes)
        update();
}

QVector<int> ZuSliderBar::keyframes() const
{
    return m_marks ? m_marks->keyframes : QVector<int>();
}

void ZuSliderBar::setSegmentSpans(const QVector<QPair<int, int>> &spans, int current)
{
    Marks &m = marks();
    m.spans = spans;
    m.current = current >= 0 && current < spans.size() ? current : -1;
    // Rows for overlaps: in order of start, each span takes the first row whose last span has
    // ended by its start.
    QVector<int> order(spans.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&spans](int a, int b) {
        return qMin(spans[a].first, spans[a].second) < qMin(spans[b].first, spans[b].second);
    });
    m.lanes = QVector<int>(spans.size(), 0);
    QVector<int> laneEnds;
    for (int index : order) {
        const int start = qMin(spans[index].first, spans[index].second);
        const int end = qMax(spans[index].first, spans[index].second);
        int lane = 0;
        while (lane < laneEnds.size() && laneEnds[lane] > start)
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.append(end);
        else
            laneEnds[lane] = end;
        m.lanes[index] = lane;
    }
    m.laneCount = laneEnds.size();
    if (m.showSpans)
        update();
}

QVector<QPair<int, int>> ZuSliderBar::segmentSpans() const
{
    return m_marks ? m_marks->spans : QVector<QPair<int, int>>();
}

int ZuSliderBar::currentSegmentSpan() const
{
    return m_marks ? m_marks->current : -1;
}

QRect ZuSliderBar::segmentSpanRect(int index) const
{
    if (!m_marks || !m_marks->showSpans || index < 0 || index >= m_marks->spans.size())
        return QRect();
    const Marks &m = *m_marks;
    const int band = segmentSpanHeight();
    const int top = segmentSpanTop() >= 0 ? segmentSpanTop() : height() - band;
    const int lanes = qMin(qMax(1, m.laneCount), band);
    const int lane = qMin(m.lanes[index], lanes - 1);
    // Rows split the band evenly, the remainder going to the first ones.
    const int laneTop = top + lane * band / lanes;
    const int laneBottom = top + (lane + 1) * band / lanes;
    const int left = xForPosition(qMin(m.spans[index].first, m.spans[index].second));
    const int right = xForPosition(qMax(m.spans[index].first, m.spans[index].second));
    // A span always shows, one pixel wide at the least; a zoomed view shows what lies in it.
    return QRect(QPoint(left, laneTop), QPoint(qMax(left, right - 1), laneBottom - 1))
            .intersected(visibleGroove());
}

int ZuSliderBar::segmentSpanAt(const QPoint &point) const
{
    if (!m_marks || !m_marks->showSpans)
        return -1;
    // The last drawn lies on top; the current span is the bar's own (a press there seeks).
    for (int i = m_marks->spans.size() - 1; i >= 0; --i) {
        if (segmentSpanRect(i).contains(point))
            return i == m_marks->current ? -1 : i;
    }
    return -1;
}

void ZuSliderBar::paintMarks(QPainter &painter) const
{
    const Marks &m = *m_marks;
    if (m.showSpans) {
        for (int i = 0; i < m.spans.size(); ++i) {
            if (i != m.current)
                painter.fillRect(segmentSpanRect(i), m.spanColor);
        }
        if (m.current >= 0)
            painter.fillRect(segmentSpanRect(m.current), m.currentColor);
    }
    if (m.showKeyframes && !m.keyframes.isEmpty()) {
        const int top = keyframeTop();
        const int bottom = top + keyframeHeight() - 1;
        painter.save();
        painter.setPen(QPen(m.keyframeColor, 0));
        int lastX = INT_MIN;
        const int first = viewStart();
        const int last = viewEnd();
        for (int position : m.keyframes) {
            if (position < first || position > last)
                continue;
            const int x = xForPosition(position);
            if (x == lastX)
                continue; // many keyframes to a pixel: one tick
            painter.drawLine(x, top, x, bottom);
            lastX = x;
        }
        painter.restore();
    }
}

bool ZuSliderBar::showKeyframes() const
{
    return m_marks && m_marks->showKeyframes;
}

QColor ZuSliderBar::keyframeColor() const
{
    return m_marks ? m_marks->keyframeColor : Marks().keyframeColor;
}

int ZuSliderBar::keyframeTop() const
{
    return m_marks && m_marks->keyframeTop >= 0 ? m_marks->keyframeTop : 0;
}

int ZuSliderBar::keyframeHeight() const
{
    return m_marks && m_marks->keyframeHeight >= 0 ? m_marks->keyframeHeight
                                                   : qMax(1, height() / 4);
}

bool ZuSliderBar::showSegmentSpans() const
{
    return m_marks && m_marks->showSpans;
}

QColor ZuSliderBar::segmentSpanColor() const
{
    return m_marks ? m_marks->spanColor : Marks().spanColor;
}

QColor ZuSliderBar::currentSpanColor() const
{
    return m_marks ? m_marks->currentColor : Marks().currentColor;
}

int ZuSliderBar::segmentSpanTop() const
{
    return m_marks ? m_marks->spanTop : -1;
}

int ZuSliderBar::segmentSpanHeight() const
{
    return m_marks && m_marks->spanHeight > 0 ? m_marks->spanHeight
                                              : qMax(kLeastSpanBandPx, height() / 6);
}

void ZuSliderBar::setShowKeyframes(bool show)
{
    marks().showKeyframes = show;
    update();
}

void ZuSliderBar::setKeyframeColor(const QColor &color)
{
    marks().keyframeColor = color;
    update();
}

void ZuSliderBar::setKeyframeTop(int top)
{
    marks().keyframeTop = top;
    update();
}

void ZuSliderBar::setKeyframeHeight(int height)
{
    marks().keyframeHeight = height;
    update();
}

void ZuSliderBar::setShowSegmentSpans(bool show)
{
    marks().showSpans = show;
    update();
}

void ZuSliderBar::setSegmentSpanColor(const QColor &color)
{
    marks().spanColor = color;
    update();
}

void ZuSliderBar::setCurrentSpanColor(const QColor &color)
{
    marks().currentColor = color;
    update();
}

void ZuSliderBar::setSegmentSpanTop(int top)
{
    marks().spanTop = top;
    update();
}

void ZuSliderBar::setSegmentSpanHeight(int height)
{
    marks().spanHeight = height;
    update();
}
