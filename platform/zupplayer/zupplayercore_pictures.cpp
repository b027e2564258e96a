// Pictures for the screen: made by the presenter when one is wanted at once, and in advance by
// the preparer threads, for the coming frames while playing and the neighbours while paused.

#include "zupplayercore_p.h"

#include "zupmemorypool_p.h"

#include <QtGlobal>

namespace {

/// Frames ahead of the one on screen whose pictures are made in advance while playing, at most
/// and within a memory budget in bytes.
constexpr long kPrepareAhead = 6;
constexpr qint64 kPrepareBudgetBytes = 32LL * 1024 * 1024;
/// Bands a picture wanted next is made in, at most, side by side.
constexpr size_t kMaxPictureBands = 4;

} // namespace

QImage ZupPlayerCore::pictureLocked(std::unique_lock<std::mutex> &lock, size_t index,
                                    QSize displaySize)
{
    std::shared_ptr<ZupPicture> picture = m_window[index].picture;
    const bool started = picture && picture->size == displaySize
            && (picture->state == ZupPicture::Busy || picture->state == ZupPicture::Done);
    if (!started && inBandsLocked(m_window[index], displaySize)) {
        // Wanted now: made by the preparers side by side, before anything else.
        queuePictureLocked(long(index), displaySize, Wanted::Now);
        picture = m_window[index].picture;
    }
    if (picture && picture->size == displaySize) {
        if (picture->state == ZupPicture::Queued && picture->bands == 1) {
            // Not started yet: making it here is sooner than waiting for the preparer.
            picture->state = ZupPicture::Abandoned;
        }
        while ((picture->state == ZupPicture::Busy || picture->state == ZupPicture::Queued)
               && !m_abort)
            m_presenterCond.wait(lock);
        if (picture->state == ZupPicture::Done && !picture->image.isNull())
            return picture->image;
    }
    // Converting from a copy without the lock is safe: nobody else changes the window meanwhile
    // (the GUI thread takes a step itself only while this thread is idle, which it is not now).
    // A command that arrives meanwhile makes the result stale, and the GUI drops it by its
    // generation.
    const ZupFrame frame = m_window[index];
    lock.unlock();
    QImage image = toImage(frame, displaySize);
    lock.lock();
    if (frame.av) {
        auto made = std::make_shared<ZupPicture>();
        made->size = displaySize;
        made->image = image;
        made->state = ZupPicture::Done;
        m_window[index].picture = std::move(made);
    }
    return image;
}

long ZupPlayerCore::picturesAhead(QSize size) const
{
    if (size.isEmpty())
        size = info.videoSize;
    const qint64 bytes = qMax<qint64>(1, qint64(size.width()) * size.height() * 4);
    return long(qBound(qint64(1), qint64(kPrepareBudgetBytes / bytes), qint64(kPrepareAhead)));
}

void ZupPlayerCore::keepPicturesNearLocked(long index)
{
    // Images are large: only the frames a few steps from the one on screen keep theirs.
    const long ahead = picturesAhead(m_displaySize);
    for (size_t i = 0; i < m_window.size(); ++i) {
        std::shared_ptr<ZupPicture> &picture = m_window[i].picture;
        if (!picture || std::abs(long(i) - index) <= ahead)
            continue;
        if (picture->state == ZupPicture::Queued)
            picture->state = ZupPicture::Abandoned;
        picture.reset();
    }
}

bool ZupPlayerCore::needsPictureLocked(long index, QSize size) const
{
    if (index < 0 || index >= long(m_window.size()) || !m_window[size_t(index)].av)
        return false;
    const std::shared_ptr<ZupPicture> &picture = m_window[size_t(index)].picture;
    return !picture || picture->size != size || picture->state == ZupPicture::Abandoned;
}

bool ZupPlayerCore::inBandsLocked(const ZupFrame &frame, QSize size) const
{
    return frame.av && m_preparerThreads.size() > 1
            && ZupConverter::convertsInBands(frame.av.get(), size, info.rotation);
}

void ZupPlayerCore::queuePictureLocked(long index, QSize size, Wanted wanted)
{
    if (index < 0 || index >= long(m_window.size()))
        return;
    std::shared_ptr<ZupPicture> &picture = m_window[size_t(index)].picture;
    // A picture not started yet moves up when it is wanted sooner than it was queued for.
    const bool movesUp = picture && picture->size == size && picture->state == ZupPicture::Queued
            && (wanted == Wanted::Now || (wanted == Wanted::Soon && !picture->soon));
    if (!needsPictureLocked(index, size) && !movesUp)
        return;
    if (picture && picture->state == ZupPicture::Queued)
        picture->state = ZupPicture::Abandoned;
    picture = std::make_shared<ZupPicture>();
    picture->size = size;
    picture->soon = wanted != Wanted::Later;
    // One preparer takes longer for a picture than a frame step lasts: the ones wanted next are
    // made by several side by side, one after the other, when their kind of conversion allows.
    const ZupFrame &frame = m_window[size_t(index)];
    if (picture->soon && inBandsLocked(frame, size))
        picture->bands = int(qMin<size_t>(m_preparerThreads.size(), kMaxPictureBands));
    for (int band = 0; band < picture->bands; ++band) {
        if (wanted == Wanted::Now)
            m_prepareSoon.push_front(frame);
        else if (wanted == Wanted::Soon)
            m_prepareSoon.push_back(frame); // in the order the steps will want them
        else
            m_prepareJobs.push_back(frame);
    }
    if (picture->bands > 1)
        m_preparerCond.notify_all();
    else
        m_preparerCond.notify_one();
}

void ZupPlayerCore::prepareNeighboursLocked()
{
    if (m_preparerThreads.empty() || m_seeking || m_cursor < 0
        || size_t(m_cursor) >= m_window.size())
        return;
    if (long(m_window.size()) <= m_cursor + 1)
        pullFrameLocked(); // decoded already, or a later wake-up brings it
    const QSize size = m_displaySize;
    keepPicturesNearLocked(m_cursor);
    if (m_lastStepDelta != 0) {
        // Steps come in runs (a held key): the next ones go the same way. The preparers make
        // them side by side, nearest first, while this thread stays free for the next command:
        // a step whose picture is ready is taken without it.
        const long direction = m_lastStepDelta > 0 ? 1 : -1;
        const long ahead = picturesAhead(size);
        while (direction > 0 && long(m_window.size()) <= m_cursor + ahead && pullFrameLocked()) { }
        for (long k = 1; k <= ahead; ++k)
            queuePictureLocked(m_cursor + direction * k, size, Wanted::Soon);
        return;
    }
    // After a seek or playback: the next frame is the likelier step.
    queuePictureLocked(m_cursor + 1, size, Wanted::Soon);
    queuePictureLocked(m_cursor - 1, size, Wanted::Later);
}

void ZupPlayerCore::prepareAheadLocked()
{
    if (m_preparerThreads.empty() || m_seeking || m_cursor < 0)
        return;
    // The preparers convert the coming frames side by side while the presenter shows the
    // current one, so playback runs at the decoder's pace rather than one converter's.
    const QSize size = m_displaySize;
    const long ahead = picturesAhead(size);
    while (long(m_window.size()) <= m_cursor + ahead && pullFrameLocked()) { }
    for (long i = m_cursor + 1; i <= m_cursor + ahead; ++i)
        queuePictureLocked(i, size, Wanted::Later);
}

void ZupPlayerCore::preparerLoop()
{
    ZupConverter converter(1); // the preparers work side by side, one frame each
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_abort) {
        std::deque<ZupFrame> &jobs = m_prepareSoon.empty() ? m_prepareJobs : m_prepareSoon;
        if (jobs.empty()) {
            // With no picture wanted, the glimpses the decoder handed over.
            if (m_glimpseJobs.empty()) {
                m_preparerCond.wait(lock);
                continue;
            }
            const ZupFrame glimpse = std::move(m_glimpseJobs.front());
            m_glimpseJobs.pop_front();
            makeGlimpseLocked(lock, &converter, glimpse);
            continue;
        }
        const ZupFrame job = std::move(jobs.front());
        jobs.pop_front();
        const std::shared_ptr<ZupPicture> picture = job.picture;
        if (!picture)
            continue;
        if (picture->bands > 1) {
            // One band of a picture made side by side: the first taker makes room for it all,
            // the last to finish says it is done.
            if (picture->bandsStarted == 0
                && (picture->state != ZupPicture::Queued || picture.use_count() <= 2))
                continue;
            if (picture->bandsStarted >= picture->bands)
                continue;
            if (picture->bandsStarted == 0) {
                picture->state = ZupPicture::Busy;
                picture->image = ZupMemoryPool::image(picture->size);
            }
            const int band = picture->bandsStarted++;
            // Each band writes its own rows of the one image, through a view of its memory (a
            // copy of the image would be detached by the first write).
            QImage &whole = picture->image;
            uchar *const bits = whole.isNull() ? nullptr : whole.bits();
            QImage view;
            if (bits)
                view = QImage(bits, whole.width(), whole.height(), int(whole.bytesPerLine()),
                              QImage::Format_RGB32);
            lock.unlock();
            if (!view.isNull())
                ZupConverter::convertBand(job.av.get(), &view, band, picture->bands);
            lock.lock();
            if (++picture->bandsDone == picture->bands) {
                if (picture->image.isNull())
                    picture->state = ZupPicture::Abandoned;
                else
                    picture->state = ZupPicture::Done;
                m_presenterCond.notify_all();
            }
            continue;
        }
        // A seek that cleared the window leaves the job the only holder: nobody wants it.
        if (picture->state != ZupPicture::Queued || picture.use_count() <= 2)
            continue;
        picture->state = ZupPicture::Busy;
        const QSize size = picture->size;
        lock.unlock();
        // A seek that clears the window meanwhile leaves the job the only holder again: the
        // rest of the picture is not made (it would only take the processors from that seek).
        QImage image = converter.convert(job.av.get(), size, info.rotation,
                                         [&picture] { return picture.use_count() <= 2; });
        lock.lock();
        picture->state = image.isNull() ? ZupPicture::Abandoned : ZupPicture::Done;
        picture->image = std::move(image);
        m_presenterCond.notify_all();
    }
}

QImage ZupPlayerCore::toImage(const ZupFrame &frame, QSize displaySize)
{
    if (!frame.av)
        return info.spec.paint(frame.index, frame.pts);
    return m_converter.convert(frame.av.get(), displaySize, info.rotation);
}
