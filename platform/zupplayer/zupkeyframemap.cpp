/*
 * Learns groups, each from one keyframe to the next, out of timestamps noted in reading order, and
 * tells whether two times share one. restart() breaks the chain, so keyframes on either side of it
 * are not joined.
 */
#include "zupkeyframemap_p.h"

#include "zupclock_p.h"

#include <QtGlobal>

#include <iterator>
#include <limits>

void ZupKeyframeMap::note(double pts, bool key)
{
    if (key) {
        if (m_readKeySeen && pts > m_readLastKey + kZupTimeEpsilon) {
            if (m_knownGroups.size() >= kMaxKnownGroups)
                m_knownGroups.clear();
            m_knownGroups[m_readLastKey] = pts;
        }
        if (!m_readKeySeen || pts > m_readLastKey)
            m_readLastKey = pts;
        m_readKeySeen = true;
    }
    m_readMaxPts = qMax(m_readMaxPts, pts);
}

void ZupKeyframeMap::restart()
{
    m_readKeySeen = false;
    m_readMaxPts = -std::numeric_limits<double>::infinity();
}

ZupKeyframeMap::Group ZupKeyframeMap::groupOf(double a, double b) const
{
    // The epsilon puts a time equal to a keyframe into the group it starts: with groups 0 to 2 and
    // 2 to 4, times 1 and 2 give Other.
    const double lo = qMin(a, b) + kZupTimeEpsilon;
    const double hi = qMax(a, b) + kZupTimeEpsilon;
    auto next = m_knownGroups.upper_bound(lo); // the first group starting after lo
    if (next != m_knownGroups.begin()) {
        const auto group = std::prev(next);
        if (group->second > lo)
            return hi < group->second ? Group::Same : Group::Other;
    }
    // The group the reader is in: no keyframe since m_readLastKey up to what it has read.
    if (m_readKeySeen && m_readLastKey <= lo) {
        // Until a timestamp past hi is read, a keyframe may still turn up before it.
        if (m_readMaxPts > hi)
            return Group::Same;
    } else if (m_readKeySeen && m_readLastKey <= hi) {
        return Group::Other;
    }
    if (next != m_knownGroups.end() && next->first <= hi)
        return Group::Other;
    return Group::Unknown;
}
