// The keyframe list of the open source: listed on a thread of its own, handed to the GUI thread.

#include "zumediapreviewwidget.h"

#include "zupkeyframescanner_p.h"
#include "zupplayercore_p.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// Timestamps are rounded to the microsecond where they are reported.
constexpr double kOnKeyframeSec = 1e-6;

} // namespace

void ZuMediaPreviewWidget::startKeyframeList(const std::shared_ptr<ZupPlayerCore> &core)
{
    stopKeyframeList();
    if (!m_keyframeScanner)
        m_keyframeScanner = std::make_unique<ZupKeyframeScanner>();
    const ZupKeyframeRequest request = ZupKeyframeRequest::of(core->input(), core->info);
    const std::weak_ptr<ZupPlayerCore> weak = core;
    m_keyframeScanner->start(request, [this, weak](std::vector<double> times, bool) {
        QVector<double> list(int(times.size()));
        std::copy(times.begin(), times.end(), list.begin());
        // Closing stops this thread before the widget goes; a list that reaches the GUI thread
        // after its source was closed or replaced is dropped there.
        QMetaObject::invokeMethod(
                this,
                [this, weak, list = std::move(list)] {
                    const std::shared_ptr<ZupPlayerCore> current = weak.lock();
                    if (!current || current != m_core)
                        return;
                    m_keyframeTimes = list;
                    m_keyframesKnown = true;
                    Q_EMIT keyframeListReady();
                },
                Qt::QueuedConnection);
    });
}

void ZuMediaPreviewWidget::stopKeyframeList()
{
    if (m_keyframeScanner)
        m_keyframeScanner->cancel();
    m_keyframeTimes.clear();
    m_keyframesKnown = false;
}

double ZuMediaPreviewWidget::keyframeAtOrBefore(double pts) const
{
    const auto next = std::upper_bound(m_keyframeTimes.cbegin(), m_keyframeTimes.cend(),
                                       pts + kOnKeyframeSec);
    if (next == m_keyframeTimes.cbegin())
        return std::numeric_limits<double>::quiet_NaN();
    return *std::prev(next);
}

double ZuMediaPreviewWidget::keyframeAfter(double pts) const
{
    const auto next = std::upper_bound(m_keyframeTimes.cbegin(), m_keyframeTimes.cend(),
                                       pts + kOnKeyframeSec);
    if (next == m_keyframeTimes.cend())
        return std::numeric_limits<double>::quiet_NaN();
    return *next;
}
