#ifndef ZUPPEAKPYRAMID_P_H
#define ZUPPEAKPYRAMID_P_H

// The peak envelope of a sound at every scale, so that a timeline at any zoom reads its columns
// at once.

#include <QtGlobal>

#include <vector>

/// Peaks of the absolute sample value (0 to 32767) in buckets of 1/kBucketsPerSecond s from the
/// start, and above them levels of ever longer buckets, each the larger of two below it: the
/// highest peak of any stretch is found in a few steps per level, whatever its length. The base
/// grows at its end while the sound is being read. A plain value, used on one thread.
class ZupPeakPyramid
{
public:
    static constexpr int kBucketsPerSecond = 400;
    static constexpr int kFullScale = 32767;

    /// Appends \a count buckets at the end of the base.
    void append(const quint16 *values, size_t count);
    /// Buckets in the base, from the start.
    qint64 size() const { return m_levels.empty() ? 0 : qint64(m_levels.front().size()); }
    /// The highest peak of buckets \a from to \a to (excluded), within what is known; -1 when
    /// none of them is.
    int maxOver(qint64 from, qint64 to) const;
    /// Memory held, in bytes.
    size_t bytes() const;

private:
    std::vector<std::vector<quint16>> m_levels;
};

#endif // ZUPPEAKPYRAMID_P_H
