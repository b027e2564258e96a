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
/// either of them. Apart from those, glimpses: reduced copies of pictures passed on the way,
/// within a budget and an age of their own, which stand in for a frame only on the way of a
/// drag (latestBefore()) and never as the exact frame. A plain value: the player core keeps one
/// under its mutex; the decoded pictures it holds are shared, read-only, with the frames they
/// came from.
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
        bool glimpse = false; ///< a reduced copy: av is smaller than the frame
        bool shown = false; ///< it was on screen, not only made ahead of a step
    };

    /// \a budgetBytes: the most the pictures may hold; \a maxAgeSeconds: how long one is kept
    /// after it was last decoded or shown; \a glimpseBudgetBytes: the most the glimpses hold.
    explicit ZupPictureCache(qint64 budgetBytes = kDefaultBudgetBytes,
                             double maxAgeSeconds = kDefaultMaxAgeSeconds,
                             qint64 glimpseBudgetBytes = kDefaultGlimpseBudgetBytes);

    /// Keeps the picture \a av of \a pts (refreshing one kept already), with \a image made for
    /// \a imageSize when there is one; \a now on the caller's steady clock. \a shown: it is
    /// (or was) the picture on screen, which goes last when the budget is full.
    void keep(const std::shared_ptr<AVFrame> &av, double pts, double now,
              const QImage &image = QImage(), QSize imageSize = QSize(), bool shown = false);
    /// The decoder put out \a nextPts right after \a pts, with nothing between them.
    void noteNext(double pts, double nextPts);
    /// The picture whose frame contains \a target (it starts at or before it, the next one
    /// after it); null when none is kept or the next is not known.
    const Entry *exact(double target, double now);
    /// Keeps \a small, a reduced copy of the picture of \a pts, as its glimpse.
    void keepGlimpse(const std::shared_ptr<AVFrame> &small, double pts, double now);
    /// Whether a glimpse of \a pts is kept; if so it counts as kept again at \a now.
    bool touchGlimpse(double pts, double now);
    /// The latest picture or glimpse at or before \a target and not before \a floor (the
    /// picture where both are kept); null when none.
    const Entry *latestBefore(double target, double floor, double now);
    /// Stores \a image, made for \a size, with the picture of \a pts, if it is still kept.
    void setImage(double pts, const QImage &image, QSize size);
    void clear();

    size_t count() const { return m_entries.size(); }
    qint64 bytes() const { return m_bytes; }
    qint64 budgetBytes() const { return m_budgetBytes; }
    size_t glimpseCount() const { return m_glimpses.size(); }
    qint64 glimpseBytes() const { return m_glimpseBytes; }
    qint64 glimpseBudgetBytes() const { return m_glimpseBudgetBytes; }

    static constexpr qint64 kDefaultBudgetBytes = 24LL * 1024 * 1024;
    static constexpr double kDefaultMaxAgeSeconds = 2.0;
    /// Glimpses of a quarter of 1080p: some forty, a group of pictures of 10 s.
    static constexpr qint64 kDefaultGlimpseBudgetBytes = 8LL * 1024 * 1024;
    /// A drag back through a group of pictures may come to a glimpse this long after it was
    /// made (the budget bounds their memory).
    static constexpr double kGlimpseMaxAgeSeconds = 10.0;

private:
    /// Successions remembered, at most (a few seconds of any frame rate).
    static constexpr size_t kMaxSuccessions = 4096;

    void expire(double now);
    void fitBudget();
    std::map<double, Entry>::iterator find(double pts);
    static std::map<double, Entry>::iterator find(std::map<double, Entry> &entries, double pts);
    static const Entry *latestIn(const std::map<double, Entry> &entries, double target,
                                 double floor);

    std::map<double, Entry> m_entries; ///< by timestamp
    std::map<double, double> m_next; ///< timestamp -> the next picture's
    std::deque<double> m_nextOrder; ///< the keys of m_next, oldest first
    qint64 m_bytes = 0;
    qint64 m_budgetBytes;
    double m_maxAgeSeconds;
    std::map<double, Entry> m_glimpses; ///< by timestamp; no images
    qint64 m_glimpseBytes = 0;
    qint64 m_glimpseBudgetBytes;
};

#endif // ZUPPICTURECACHE_P_H
