/*
 * Keeps full pictures and reduced glimpses in two maps ordered by timestamp, each with its own
 * running byte total, budget and age. Calls that are given the time drop aged entries before
 * looking anything up. A picture stored by keep() is found by exact() only once noteNext() has
 * recorded a successor for its timestamp, while latestBefore() searches both maps and needs none.
 * Returned Entry pointers point into the maps, so they hold only until a call erases that entry.
 */
#include "zuppicturecache_p.h"

#include "zupclock_p.h"

#include <QtGlobal>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// Sums whole buffers rather than width times height, so row padding counts, and a buffer shared by
// two frames counts for both.
qint64 frameBytes(const AVFrame *frame)
{
    if (!frame)
        return 0;
    qint64 bytes = 0;
    for (const AVBufferRef *buf : frame->buf) {
        if (buf)
            bytes += qint64(buf->size);
    }
    // extended_buf holds only the references that did not fit into buf, so nothing is counted
    // twice.
    for (int i = 0; i < frame->nb_extended_buf; ++i)
        bytes += qint64(frame->extended_buf[i]->size);
    return bytes;
}

} // namespace

ZupPictureCache::ZupPictureCache(qint64 budgetBytes, double maxAgeSeconds, qint64 glimpseBudgetBytes)
    : m_budgetBytes(budgetBytes)
    , m_maxAgeSeconds(maxAgeSeconds)
    , m_glimpseBudgetBytes(glimpseBudgetBytes)
{ }

std::map<double, ZupPictureCache::Entry>::iterator ZupPictureCache::find(
        std::map<double, Entry> &entries, double pts)
{
    // The keys are doubles, so a match is the first key within the tolerance either side of pts.
    auto it = entries.lower_bound(pts - kZupTimeEpsilon);
    if (it != entries.end() && it->first <= pts + kZupTimeEpsilon)
        return it;
    return entries.end();
}

std::map<double, ZupPictureCache::Entry>::iterator ZupPictureCache::find(double pts)
{
    return find(m_entries, pts);
}

void ZupPictureCache::keep(const std::shared_ptr<AVFrame> &av, double pts, double now,
                           const QImage &image, QSize imageSize, bool shown)
{
    if (!av)
        return;
    // Expiring first means a picture past its age is stored anew, without its old image or shown
    // mark.
    expire(now);
    auto it = find(pts);
    if (it == m_entries.end()) {
        Entry entry;
        entry.av = av;
        entry.pts = pts;
        entry.bytes = frameBytes(av.get());
        it = m_entries.emplace(pts, std::move(entry)).first;
        m_bytes += it->second.bytes;
    }
    it->second.keptAt = now;
    // Once shown, a picture stays so: a later keep() with shown false does not demote it.
    it->second.shown = it->second.shown || shown;
    // setImage() may evict this very entry to fit the budget, so the iterator must not be used
    // after it.
    if (!image.isNull())
        setImage(pts, image, imageSize);
    fitBudget();
}

void ZupPictureCache::setImage(double pts, const QImage &image, QSize size)
{
    auto it = find(pts);
    if (it == m_entries.end() || image.isNull())
        return;
    Entry &entry = it->second;
    // The old image leaves the total before the new one enters; a null image counts 0 bytes.
    m_bytes -= entry.image.sizeInBytes();
    entry.image = image;
    entry.imageSize = size;
    m_bytes += entry.image.sizeInBytes();
    fitBudget();
}

void ZupPictureCache::noteNext(double pts, double nextPts)
{
    if (nextPts <= pts + kZupTimeEpsilon)
        return;
    auto [it, added] = m_next.emplace(pts, nextPts);
    if (!added) {
        // Decoded again with another successor: a pass that left a picture out saw a later
        // one, so the nearer is the true one.
        if (qAbs(it->second - nextPts) > kZupTimeEpsilon)
            it->second = qMin(it->second, nextPts);
        return;
    }
    // Only new timestamps are queued, so the queue and the map hold the same keys and each pop
    // erases one succession.
    m_nextOrder.push_back(pts);
    while (m_nextOrder.size() > kMaxSuccessions) {
        m_next.erase(m_nextOrder.front());
        m_nextOrder.pop_front();
    }
}

const ZupPictureCache::Entry *ZupPictureCache::exact(double target, double now)
{
    expire(now);
    auto it = m_entries.upper_bound(target + kZupTimeEpsilon);
    if (it == m_entries.begin())
        return nullptr;
    --it;
    // With pictures 1.00 and 1.04 kept and 1.08 noted after 1.04, target 1.05 gives 1.04; target
    // 1.09 also steps back to 1.04, but 1.08 is not after it, so the answer is null.
    auto next = m_next.lower_bound(it->first - kZupTimeEpsilon);
    if (next == m_next.end() || next->first > it->first + kZupTimeEpsilon
        || next->second <= target + kZupTimeEpsilon)
        return nullptr;
    return &it->second;
}

void ZupPictureCache::keepGlimpse(const std::shared_ptr<AVFrame> &small, double pts, double now)
{
    if (!small)
        return;
    expire(now);
    auto it = find(m_glimpses, pts);
    if (it == m_glimpses.end()) {
        Entry entry;
        entry.av = small;
        entry.pts = pts;
        entry.bytes = frameBytes(small.get());
        entry.glimpse = true;
        it = m_glimpses.emplace(pts, std::move(entry)).first;
        m_glimpseBytes += it->second.bytes;
    }
    it->second.keptAt = now;
    // The longest kept go first: a drag comes back to what was decoded last soonest.
    while (m_glimpseBytes > m_glimpseBudgetBytes && !m_glimpses.empty()) {
        // On equal times the earlier timestamp goes. A glimpse larger than the whole budget is
        // itself removed.
        auto oldest = m_glimpses.begin();
        for (auto g = m_glimpses.begin(); g != m_glimpses.end(); ++g) {
            if (g->second.keptAt < oldest->second.keptAt)
                oldest = g;
        }
        m_glimpseBytes -= oldest->second.bytes;
        m_glimpses.erase(oldest);
    }
}

bool ZupPictureCache::touchGlimpse(double pts, double now)
{
    expire(now);
    auto it = find(m_glimpses, pts);
    if (it == m_glimpses.end())
        return false;
    it->second.keptAt = now;
    return true;
}

const ZupPictureCache::Entry *ZupPictureCache::latestIn(const std::map<double, Entry> &entries,
                                                        double target, double floor)
{
    auto it = entries.upper_bound(target + kZupTimeEpsilon);
    if (it == entries.begin())
        return nullptr;
    --it;
    return it->first >= floor - kZupTimeEpsilon ? &it->second : nullptr;
}

const ZupPictureCache::Entry *ZupPictureCache::latestBefore(double target, double floor, double now)
{
    expire(now);
    const Entry *picture = latestIn(m_entries, target, floor);
    const Entry *glimpse = latestIn(m_glimpses, target, floor);
    // A glimpse wins only when it is later than the picture: with a picture at 2.00 and a glimpse
    // at 2.04, target 2.05 gives the glimpse.
    if (picture && (!glimpse || glimpse->pts <= picture->pts + kZupTimeEpsilon))
        return picture;
    return glimpse;
}

void ZupPictureCache::clear()
{
    m_entries.clear();
    m_next.clear();
    m_nextOrder.clear();
    m_bytes = 0;
    m_glimpses.clear();
    m_glimpseBytes = 0;
}

void ZupPictureCache::expire(double now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Only keep() renews a picture's time; finding it does not. With an age of 2 s, one kept
        // at 10.0 still stands at 12.0 and goes after that.
        if (now - it->second.keptAt > m_maxAgeSeconds) {
            m_bytes -= it->second.bytes + it->second.image.sizeInBytes();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_glimpses.begin(); it != m_glimpses.end();) {
        if (now - it->second.keptAt > kGlimpseMaxAgeSeconds) {
            m_glimpseBytes -= it->second.bytes;
            it = m_glimpses.erase(it);
        } else {
            ++it;
        }
    }
}

void ZupPictureCache::fitBudget()
{
    // The pictures that were on screen go last: they are what a seek back looks for. Before
    // them go those with an image made ahead of a step, and first those only decoded on the
    // way; the longest kept of each first.
    auto rank = [](const Entry &entry) { return entry.shown ? 2 : entry.image.isNull() ? 0 : 1; };
    while (m_bytes > m_budgetBytes && !m_entries.empty()) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            const int r = rank(it->second);
            const int oldestRank = rank(oldest->second);
            // Rank decides before age: a picture without an image kept at 9.0 goes before one with
            // an image kept at 5.0.
            if (r != oldestRank ? r < oldestRank : it->second.keptAt < oldest->second.keptAt)
                oldest = it;
        }
        // This must take off exactly what keep() and setImage() added, or the total drifts from
        // what is held.
        m_bytes -= oldest->second.bytes + oldest->second.image.sizeInBytes();
        m_entries.erase(oldest);
    }
}
