#include "zuppeakpyramid_p.h"

#include <algorithm>

void ZupPeakPyramid::append(const quint16 *values, size_t count)
{
    if (count == 0)
        return;
    if (m_levels.empty())
        m_levels.emplace_back();
    m_levels.front().insert(m_levels.front().end(), values, values + count);
    // Each level holds one bucket per complete pair below it, so that level k + 1 is always
    // size_k / 2 long and a walk up from any stretch finds its pairs there.
    for (size_t level = 0; m_levels[level].size() >= 2; ++level) {
        if (level + 1 == m_levels.size())
            m_levels.emplace_back();
        const std::vector<quint16> &below = m_levels[level];
        std::vector<quint16> &above = m_levels[level + 1];
        for (size_t i = above.size(); 2 * i + 1 < below.size(); ++i)
            above.push_back(std::max(below[2 * i], below[2 * i + 1]));
    }
}

int ZupPeakPyramid::maxOver(qint64 from, qint64 to) const
{
    from = qMax<qint64>(0, from);
    to = qMin(to, size());
    if (from >= to)
        return -1;
    int best = 0;
    for (size_t level = 0; from < to && level < m_levels.size(); ++level) {
        const std::vector<quint16> &values = m_levels[level];
        if (from & 1)
            best = std::max<int>(best, values[size_t(from++)]);
        if (to & 1)
            best = std::max<int>(best, values[size_t(--to)]);
        if (from >= to)
            break;
        if (level + 1 == m_levels.size()) {
            // The top: what is left is read where it lies.
            for (qint64 i = from; i < to; ++i)
                best = std::max<int>(best, values[size_t(i)]);
            break;
        }
        from /= 2;
        to /= 2;
    }
    return best;
}

size_t ZupPeakPyramid::bytes() const
{
    size_t total = 0;
    for (const std::vector<quint16> &level : m_levels)
        total += level.capacity() * sizeof(quint16);
    return total;
}
