#ifndef ZUPPICTURECACHE_P_H
#define ZUPPICTURECACHE_P_H

// Pictures decoded lately, kept for a while so that a seek back to one of them is served from
// memory instead of a decode from its keyframe.

#include <QImage>
#include <QSize>

#include <deque>
#include <map>
#include <memory>

extern "C" {
struct AVFrame;
}

/// The decoded pictures of the last seconds, each with its image for the screen once one was
/// made, within a memory budget (those without an image go first, the longest kept first) and
/// an age. Which picture follows
/// which is remembered apart from the pictures: a picture is the exact frame of a time only
/// while the one after it is known, so that no gap between two kept pictures can pass for
/// either of them. A plain value: the player core keeps one under its mutex; the decoded
/// pictures it holds are shared, read-only, with the frames they came from.
class ZupPictureCache
{
public:
    struct Entry
    {
        std::shared_ptr<AVFrame> av;
        QImage image; ///< made for imageSize; null while none was made
        QSize imageSize;
        double pts = 0.0;
        double keptAt = 0.0; ///< seconds of the caller's steady clock
        qint64 bytes = 0;
    };

    /// \a budgetBytes: the most the pictures may hold; \a maxAgeSeconds: how long one is kept
    /// after it was last decoded or shown.
    explicit ZupPictureCache(qint64 budgetBytes = kDefaultBudgetBytes,
                             double maxAgeSeconds = kDefaultMaxAgeSeconds);

    /// Keeps the picture \a av of \a pts (refreshing one kept already), with \a image made for
    /// \a imageSize when there is one; \a now on the caller's steady clock.
    void keep(const std::shared_ptr<AVFrame> &av, double pts, double now,
              const QImage &image = QImage(), QSize imageSize = QSize());
    /// The decoder put out \a nextPts right after \a pts, with nothing between them.
    void noteNext(double pts, double nextPts);
    /// The picture whose frame contains \a target (it starts at or before it, the next one
    /// after it); null when none is kept or the next is not known.
    const Entry *exact(double target, double now);
    /// The latest picture at or before \a target and not before \a floor; null when none.
    const Entry *latestBefore(double target, double floor, double now);
    /// Stores \a image, made for \a size, with the picture of \a pts, if it is still kept.
    void setImage(double pts, const QImage &image, QSize size);
    void clear();

    size_t count() const { return m_entries.size(); }
    qint64 bytes() const { return m_bytes; }
    qint64 budgetBytes() const { return m_budgetBytes; }

    static constexpr qint64 kDefaultBudgetBytes = 32LL * 1024 * 1024;
    static constexpr double kDefaultMaxAgeSeconds = 2.0;

private:
    /// Successions remembered, at most (a few seconds of any frame rate).
    static constexpr size_t kMaxSuccessions = 4096;

    void expire(double now);
    void fitBudget();
    std::map<double, Entry>::iterator find(double pts);

    std::map<double, Entry> m_entries; ///< by timestamp
    std::map<double, double> m_next; ///< timestamp -> the next picture's
    std::deque<double> m_nextOrder; ///< the keys of m_next, oldest first
    qint64 m_bytes = 0;
    qint64 m_budgetBytes;
    double m_maxAgeSeconds;
};

#endif // ZUPPICTURECACHE_P_H
