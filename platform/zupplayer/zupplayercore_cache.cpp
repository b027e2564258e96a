// Recent pictures: the presenter keeps, as a seek starts, the frame on screen and the neighbours
// whose pictures are made, so that a seek back to one of them is shown at once; the decoder
// keeps glimpses (copies at a quarter of the size or so, zupconverter.cpp) of some of those it
// passes on its way to a seek's target, so that a drag backwards has a picture near every place
// it passes: a group of pictures of 1080p in a few megabytes, where full pictures would hold
// some ten in the same memory.
//
// A seek served from here (by the GUI thread at the call while the presenter is idle, else by
// the presenter as it starts the seek) still decodes to its frame as any other seek does (the
// frames after it must follow for steps and playback), but owes nothing to the screen: its
// decode is abandoned for the next target at once, and where it ends, on the picture shown
// already, nothing is posted again. A file that changed since it was opened (or is read again
// from its start for every seek) is served only once it has been read at the new place.
// A seek of a drag (a scrub) that cannot be served exactly shows the latest kept picture before
// its target in its group on the way (a passing frame: not the command's answer) while its exact
// frame is decoded.

#include "zupplayercore_p.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/version.h>
}

namespace {

/// Glimpses of the pictures the decoder passes are kept this far apart in media time: a drag
/// backwards finds one every few of its steps, and a group of 10 s at 1080p stays within the
/// glimpses' budget.
constexpr double kKeepEverySeconds = 0.25;
/// A glimpse has at most this many pixels: a quarter of 1080p, the half of 720p.
constexpr qint64 kGlimpsePixels = 256 * 1024;
/// Glimpses handed to the preparers and not made yet, at most: each holds a decoded picture.
constexpr size_t kMaxGlimpseJobs = 3;
/// A drag's passing picture lies at most this far before its target, in its group of pictures.
constexpr double kPreviewReachSeconds = 12.0;
/// A file whose reading ends this long before the end it had when opened has changed since.
constexpr double kShortEndSeconds = 1.0;
/// Frames the test clock lets wait for the GUI thread (as the presenter does).
constexpr int kMaxMailboxFrames = 4;
/// A passing picture follows the last picture shown after at least this long.
constexpr double kMinPreviewGapSeconds = 0.01;

bool isKeyframe(const AVFrame *frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    return (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return frame->key_frame != 0;
#endif
}

bool isDamaged(const AVFrame *frame)
{
    return (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0;
}

} // namespace

// Decoder thread.
bool ZupPlayerCore::noteDecodedLocked(ZupDecodeRun *run, const ZupFrame &frame)
{
    const AVFrame *av = frame.av.get();
    if (!av)
        return false;
    // Only a run that began at a keyframe is known to hold whole pictures (a demuxer may land
    // after the keyframe, a decoder may show what it could not reference); a damaged picture or
    // one out of order ends what the run can vouch for.
    if (!run->started) {
        run->started = true;
        run->sound = isKeyframe(av) && !isDamaged(av);
        run->lastKept = -std::numeric_limits<double>::infinity();
    } else {
        if (isDamaged(av) || frame.pts <= run->lastPts + kZupTimeEpsilon)
            run->sound = false;
        if (run->sound)
            m_cache.noteNext(run->lastPts, frame.pts);
    }
    run->lastPts = frame.pts;
    if (!run->sound || frame.pts - run->lastKept < kKeepEverySeconds - kZupTimeEpsilon)
        return false;
    run->lastKept = frame.pts;
    // One made on an earlier pass is as good.
    return !m_cache.touchGlimpse(frame.pts, ZupTimeSource::steadySeconds());
}

void ZupPlayerCore::keepGlimpseLocked(std::unique_lock<std::mutex> &lock, const ZupFrame &frame,
                                      bool handOver)
{
    const AVFrame *av = frame.av.get();
    if (ZupConverter::reducedSize(av->width, av->height, kGlimpsePixels)
        == QSize(av->width, av->height)) {
        // A small picture is its own glimpse.
        m_cache.keepGlimpse(frame.av, frame.pts, ZupTimeSource::steadySeconds());
        return;
    }
    // Making one costs the better part of a frame's decode: the preparers make it while they
    // have no picture to make, and the decoder goes on at once. Only when they fall behind
    // does the decoder make it itself, so that the frames waiting for theirs stay few.
    if (handOver && !m_preparerThreads.empty() && m_glimpseJobs.size() < kMaxGlimpseJobs) {
        ZupFrame job;
        job.av = frame.av;
        job.pts = frame.pts;
        m_glimpseJobs.push_back(std::move(job));
        m_preparerCond.notify_one();
        return;
    }
    makeGlimpseLocked(lock, &m_glimpseMaker, frame);
}

void ZupPlayerCore::makeGlimpseLocked(std::unique_lock<std::mutex> &lock, ZupConverter *converter,
                                      const ZupFrame &frame)
{
    // Made without the lock, from the shared picture, which nobody changes.
    const std::shared_ptr<AVFrame> av = frame.av;
    const QSize size = ZupConverter::reducedSize(av->width, av->height, kGlimpsePixels);
    lock.unlock();
    std::shared_ptr<AVFrame> small = converter->reduced(av.get(), size);
    lock.lock();
    if (small)
        m_cache.keepGlimpse(small, frame.pts, ZupTimeSource::steadySeconds());
}

// Reader thread.
void ZupPlayerCore::sourceSoughtLocked(bool ok)
{
    if (!ok)
        m_sourceShort = true;
}

void ZupPlayerCore::sourceEndedLocked()
{
    // Well before the end the file had when it was opened: it was cut or is failing.
    if (m_keyframes.readMaxPts() < info.endSec - kShortEndSeconds)
        m_sourceShort = true;
}

// Presenter thread, as every function below.
void ZupPlayerCore::cacheWindowLocked()
{
    // The frame on screen and those next to it whose pictures are made, before a seek may
    // drop them. The others at hand would only crowd out the pictures kept for a drag.
    const double now = ZupTimeSource::steadySeconds();
    for (size_t i = 0; i < m_window.size(); ++i) {
        const ZupFrame &frame = m_window[i];
        const ZupPicture *picture = frame.picture.get();
        const bool made = picture && picture->state == ZupPicture::Done
                && picture->size == m_displaySize && !picture->image.isNull();
        if (!made && long(i) != m_cursor)
            continue;
        m_cache.keep(frame.av, frame.pts, now, made ? picture->image : QImage(), m_displaySize,
                     long(i) == m_cursor);
        // A seek ends on its frame as soon as the packets read show it is the target's, and the
        // next one may flush the decoder before it put out the picture after it (a
        // frame-threaded decoder holds several back): the same rule tells where it ends.
        if (frame.whole && frame.ownPts) {
            const double next = nextPictureReadLocked(frame.pts);
            if (std::isfinite(next))
                m_cache.noteNext(frame.pts, next);
        }
    }
}

QImage ZupPlayerCore::cachedImageLocked(std::unique_lock<std::mutex> &lock,
                                        const ZupPictureCache::Entry &entry, bool keep)
{
    if (!entry.image.isNull() && entry.imageSize == m_displaySize)
        return entry.image;
    // Converted from the shared picture without the lock, as pictureLocked() does; glimpses
    // with a converter of their own, which stays set up for their size.
    const std::shared_ptr<AVFrame> av = entry.av;
    const QSize size = m_displaySize.isEmpty() && entry.glimpse ? info.videoSize : m_displaySize;
    ZupConverter &converter = entry.glimpse ? m_glimpseConverter : m_converter;
    lock.unlock();
    QImage image = converter.convert(av.get(), size, info.rotation);
    lock.lock();
    if (keep)
        m_cache.setImage(entry.pts, image, size);
    return image;
}

// GUI thread.
bool ZupPlayerCore::serveAtCallLocked(double target, quint64 generation)
{
    // Only while the presenter waits with nothing to do (see the thread map), for a picture
    // made for the screen as it is, of a file that has not changed, and not for a frame at hand,
    // which the presenter shows as fast.
    if (!m_presenterIdle || m_playing || m_seeking || m_abort || !info.hasVideo || m_sourceShort
        || m_input.seekByReopen() || (m_time.manual && m_mailbox.frames() >= kMaxMailboxFrames))
        return false;
    if (!m_window.empty()) {
        double latest = m_window.back().pts;
        for (const ZupFrame &frame : m_frames) {
            if (frame.serial == m_serial && !frame.eof)
                latest = qMax(latest, frame.pts);
        }
        if (m_window.front().pts <= target + kZupTimeEpsilon && target <= latest + kZupTimeEpsilon)
            return false;
    }
    const ZupPictureCache::Entry *kept = m_cache.exact(target, ZupTimeSource::steadySeconds());
    if (!kept || kept->image.isNull() || kept->imageSize != m_displaySize)
        return false;
    m_cmdSeekServedPts = kept->pts;
    ZupEvent event{ZupEvent::Frame, kept->pts, kept->image, generation};
    event.source = kept->av;
    postLocked(std::move(event));
    return true;
}

bool ZupPlayerCore::serveFromCacheLocked(double target)
{
    cacheWindowLocked();
    const ZupPictureCache::Entry *kept = m_cache.exact(target, ZupTimeSource::steadySeconds());
    if (!kept)
        return false;
    m_servePending = true;
    m_servedPts = kept->pts;
    return true;
}

void ZupPlayerCore::servePendingLocked(std::unique_lock<std::mutex> &lock, bool atStart)
{
    // A file that changed since it was opened, or one read again from its start for every seek,
    // shows nothing from memory before the reader has read it at the new place (or goes on
    // reading, when the seek decodes on): what it no longer holds stays unseen.
    const bool trusted = !m_sourceShort && !m_input.seekByReopen();
    if (!m_servePending || (!trusted && (atStart || !std::isfinite(m_keyframes.readMaxPts()))))
        return;
    m_servePending = false;
    const ZupPictureCache::Entry *kept = m_cache.exact(m_servedPts, ZupTimeSource::steadySeconds());
    if (!kept)
        return;
    m_seekServed = showKeptLocked(lock, *kept, false);
}

bool ZupPlayerCore::showKeptLocked(std::unique_lock<std::mutex> &lock,
                                   const ZupPictureCache::Entry &kept, bool passing)
{
    const ZupPictureCache::Entry entry = kept;
    // A passing picture's image is not kept: the memory goes to more pictures for the drag.
    QImage image = cachedImageLocked(lock, entry, !passing);
    if (image.isNull())
        return false;
    m_shownPts = entry.pts;
    m_lastPictureAt = ZupTimeSource::steadySeconds();
    ZupEvent event{ZupEvent::Frame, entry.pts, std::move(image), m_generation};
    event.source = entry.av;
    event.passing = passing;
    event.reduced = entry.glimpse;
    postLocked(std::move(event));
    return true;
}

const ZupPictureCache::Entry *ZupPlayerCore::previewEntryLocked(double target)
{
    const double now = ZupTimeSource::steadySeconds();
    const ZupPictureCache::Entry *kept = m_cache.latestBefore(target, target - kPreviewReachSeconds,
                                                              now);
    // The nearest decodable picture lies in the target's group: one before it stands for
    // nothing the hand passes.
    if (!kept || qAbs(kept->pts - m_shownPts) <= kZupTimeEpsilon
        || m_keyframes.groupOf(kept->pts, target) == ZupKeyframeMap::Group::Other)
        return nullptr;
    return kept;
}

void ZupPlayerCore::previewFromCacheLocked(std::unique_lock<std::mutex> &lock, double target)
{
    if (!m_seekScrub || ZupTimeSource::steadySeconds() - m_lastPictureAt < kMinPreviewGapSeconds)
        return;
    if (const ZupPictureCache::Entry *kept = previewEntryLocked(target))
        showKeptLocked(lock, *kept, true);
}

bool ZupPlayerCore::servedAlreadyLocked(size_t index)
{
    m_servePending = false;
    if (!m_seekServed)
        return false;
    m_seekServed = false;
    ZupFrame &frame = m_window[index];
    if (qAbs(frame.pts - m_servedPts) > kZupTimeEpsilon)
        return false;
    m_shownPts = frame.pts;
    // The image on screen is this frame's: steps from here start from it.
    const ZupPictureCache::Entry *kept = m_cache.latestBefore(frame.pts, frame.pts,
                                                              ZupTimeSource::steadySeconds());
    if (kept && !kept->image.isNull() && kept->imageSize == m_displaySize) {
        if (frame.picture && frame.picture->state == ZupPicture::Queued)
            frame.picture->state = ZupPicture::Abandoned;
        auto picture = std::make_shared<ZupPicture>();
        picture->size = m_displaySize;
        picture->image = kept->image;
        picture->state = ZupPicture::Done;
        frame.picture = std::move(picture);
    }
    keepPicturesNearLocked(long(index));
    return true;
}
