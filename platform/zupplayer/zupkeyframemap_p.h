#ifndef ZUPKEYFRAMEMAP_P_H
#define ZUPKEYFRAMEMAP_P_H

// Where the keyframes of a stream lie, as far as reading it has shown.

#include <cstddef>
#include <map>

/// The groups of pictures the reader has met, each from its keyframe to the next, and the one
/// being read: whether two pictures lie in one group, so that a seek can decode on to a newer
/// target instead of starting again from its keyframe. A plain value: the player core keeps
/// one under its mutex.
class ZupKeyframeMap
{
public:
    enum class Group {
        Same, ///< both lie in one group
        Other, ///< a keyframe lies between them
        Unknown ///< reading has not shown yet
    };

    /// A packet at \a pts was read; \a key: it starts a group.
    void note(double pts, bool key);
    /// Reading starts again elsewhere (a seek): the groups read to the end stay known.
    void restart();
    /// Whether pictures \a a and \a b lie in one group of pictures.
    Group groupOf(double a, double b) const;

    /// The latest timestamp read since restart().
    double readMaxPts() const { return m_readMaxPts; }
    /// Groups whose both ends are known.
    size_t knownGroups() const { return m_knownGroups.size(); }

private:
    /// Groups whose bounds are remembered (beyond, they are learnt again).
    static constexpr size_t kMaxKnownGroups = 16384;

    // Groups read from one keyframe to the next (start -> next start), and the one being read
    // since m_readLastKey, up to m_readMaxPts.
    std::map<double, double> m_knownGroups;
    bool m_readKeySeen = false;
    double m_readLastKey = 0.0;
    double m_readMaxPts = 0.0;
};

#endif // ZUPKEYFRAMEMAP_P_H
