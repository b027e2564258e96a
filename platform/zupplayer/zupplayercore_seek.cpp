// Seeking: to a frame at hand, on through the group of pictures being decoded, or from the
// target's keyframe, following newer targets while a drag goes on.

#include "zupplayercore_p.h"

#include <QtGlobal>

#include <limits>

namespace {

/// Most frames ahead of the one on screen that a seek may pull from the frame queue.
constexpr size_t kMaxLookahead = 64;
/// A drag shows the frame of a target the running seek passes on its way to a newer one when
/// the picture has stood still this long.
constexpr double kMinPictureGapSeconds = 0.025;
/// A newer target outside the running seek's group of pictures abandons that seek only while
/// the picture on screen is younger than this; otherwise the running seek shows its frame first.
constexpr double kMaxAbandonStillSeconds = 0.1;
/// Frames after a seek's target whose pictures are made in advance while paused.
constexpr long kSeekPrepareAhead = 3;

} // namespace

void ZupPlayerCore::requestReaderSeekLocked(double seekTo)
{
    ++m_serial;
    m_seekSerial = m_serial;
    m_packets.clear();
    m_frames.clear();
    m_readerSeekPending = true;
    m_readerSeekTo = seekTo;
    m_readerSeekSerial = m_serial;
    m_window.clear();
    m_cursor = -1;
    m_candidate = -1;
    m_eofReached = false;
    m_seekFirstFrame = true;
    m_seekStandIn = ZupFrame();
    m_seekFrames = 0;
    m_keyframes.restart();
    m_readPts.clear();
    m_readPtsWhole = !m_input.seekByReopen();
    m_holdDropped = false;
    m_passedOverTo = -std::numeric_limits<double>::infinity();
    setSeekTargetsLocked();
    audioSeekLocked();
    m_readerCond.notify_all();
    m_decoderCond.notify_all();
}

void ZupPlayerCore::setSeekTargetsLocked()
{
    releaseDecoderLocked();
    ++m_holdEpoch;
    m_holdSerial = m_serial;
    m_holdTargets.clear();
    if (!m_seeking)
        return;
    m_holdTargets.push_back(m_seekTarget);
    for (const ZupSeekGoal &goal : m_seekLater)
        m_holdTargets.push_back(goal.target);
}

void ZupPlayerCore::startSeekLocked(std::unique_lock<std::mutex> &lock, double target)
{
    releaseDecoderLocked(); // whatever the last seek owed, this one has its own target
    m_seekTarget = target;
    m_seekTo = target;
    m_seekBackoff = 1.0; // how far a landing after the keyframe sends this seek back
    m_seekLater.clear();
    m_holdTargets.clear();
    m_finishedSent = false;
    m_seekServed = false;
    m_servePending = false;
    m_seekScrub = m_cmdSeekScrub;
    const bool servedAtCall = m_cmdSeekServed;
    m_cmdSeekServed = false;
    // On the test clock a seek takes effect at its call, however long it waited.
    const double now = m_time.manual ? m_seekIssuedAt : nowLocked();
    if (!info.hasVideo) {
        const double pos = qBound(info.startSec, target, qMax(info.startSec, info.endSec));
        m_clock.set(pos, now);
        m_shownPts = pos;
        m_nextTick = pos + kTickSeconds;
        postLocked(ZupEvent{ZupEvent::Frame, pos, QImage(), m_generation});
        if (audioActiveLocked()) {
            m_seekTarget = pos;
            requestReaderSeekLocked(pos); // the sound is read from there
        }
        return;
    }
    // A target among the frames at hand needs no decoding at all, where the sound from the
    // target on is still queued (further on than the sink was handed). Not while the decoder
    // owes pictures that it left out (an abandoned seek): the frames after the one shown would
    // not follow on.
    const bool atHand = audioFollowsLocked(target) && !m_holdDropped;
    while (atHand && long(m_window.size()) - m_cursor <= long(kMaxLookahead) && pullFrameLocked()) {
    }
    const double t = target + kZupTimeEpsilon;
    for (size_t i = 0; i < m_window.size() && atHand; ++i) {
        const bool starts = m_window[i].pts <= t
                || (i == 0 && m_window[0].pts <= info.startSec + kZupTimeEpsilon);
        const bool contains = i + 1 < m_window.size() ? m_window[i + 1].pts > t : m_eofReached;
        if (starts && contains) {
            m_cursor = long(i);
            m_clock.set(m_window[i].pts, now);
            m_nextTick = m_window[i].pts + kTickSeconds;
            m_seeking = false;
            audioSeekOnLocked(target, true);
            presentLocked(lock, i);
            return;
        }
    }
    // A picture decoded lately is shown at once (at the call already, where the GUI thread
    // found it); the seek still runs, to have the frames after it, and shows nothing more where
    // it ends on the same frame.
    if (servedAtCall) {
        // The frame it leaves is kept all the same: a seek back to it is served too.
        cacheWindowLocked();
        m_seekServed = true;
        m_servedPts = m_cmdSeekServedPts;
        m_shownPts = m_servedPts;
        m_lastPictureAt = ZupTimeSource::steadySeconds();
    } else if (serveFromCacheLocked(target)) {
        servePendingLocked(lock, true);
    } else {
        previewFromCacheLocked(lock, target);
    }
    m_seeking = true;
    if (decodeOnToLocked(target)) {
        // Further on in the group of pictures being decoded: decode on to it from where the
        // decoder stands instead of starting again from its keyframe.
        m_seekSerial = m_serial;
        m_seekFirstFrame = false;
        m_seekFrames = 0;
        m_cursor = -1;
        m_candidate = long(m_window.size()) - 1;
        while (m_candidate > long(m_historyLimit)) {
            m_window.pop_front();
            --m_candidate;
        }
        setSeekTargetsLocked();
        // The sound goes on from the target too, once its picture is shown.
        audioSeekOnLocked(target, false);
        return;
    }
    requestReaderSeekLocked(target);
}

bool ZupPlayerCore::lastFrameBeforeLocked(double pts, double target) const
{
    if (!m_readPtsWhole || pts < m_readPtsFloor)
        return false;
    // Packets are decoded in order and none is shown before it is decoded: once reading has
    // passed the next picture's time in decode order, no picture between can come any more.
    const auto next = m_readPts.upper_bound(pts + kZupTimeEpsilon);
    return next != m_readPts.end() && *next > target + kZupTimeEpsilon
            && m_readMaxDts + kZupTimeEpsilon >= *next;
}

double ZupPlayerCore::nextPictureReadLocked(double pts) const
{
    if (!lastFrameBeforeLocked(pts, pts))
        return std::numeric_limits<double>::quiet_NaN();
    return *m_readPts.upper_bound(pts + kZupTimeEpsilon);
}

bool ZupPlayerCore::decodesOnLocked() const
{
    // Sources whose seeks must stay as they are: a stream without index is read from its
    // start, the synthetic source has no decoder.
    return !info.synthetic && m_input.codec() && !m_input.seekByReopen();
}

bool ZupPlayerCore::decodeOnToLocked(double target) const
{
    // With sound, only where the sound of the target is still to come.
    if (!decodesOnLocked() || m_decodedSerial != m_serial || m_eofReached
        || !audioFollowsLocked(target))
        return false;
    // Pictures the decoder has passed are on their way here, unless it left some out.
    if (target <= m_decodedPts + kZupTimeEpsilon)
        return !m_holdDropped && !m_window.empty()
                && target + kZupTimeEpsilon >= m_window.back().pts;
    // Further on in the group of pictures being decoded: decoding on reaches it sooner than a
    // seek to its keyframe, unless the pictures near it were passed over.
    return m_keyframes.groupOf(m_decodedPts, target) == ZupKeyframeMap::Group::Same
            && !passedOverNearLocked(target);
}

ZupPlayerCore::NewerSeek ZupPlayerCore::newerSeekLocked()
{
    // The running seek owes no picture when its frame came from the recent ones; a newer
    // target that is among them is shown at once when it starts.
    if (m_seekServed || m_cache.exact(m_cmdSeekTarget, ZupTimeSource::steadySeconds()))
        return NewerSeek::Abandon;
    // The sound waits at the running seek's target: a newer one starts a seek of its own.
    if (!decodesOnLocked() || audioActiveLocked())
        return NewerSeek::Wait;
    const double target = m_cmdSeekTarget;
    const bool decoded = m_decodedSerial == m_serial;
    using Group = ZupKeyframeMap::Group;
    Group group = Group::Other; // behind a picture the decoder has passed
    if (!decoded || target > m_decodedPts + kZupTimeEpsilon)
        group = m_keyframes.groupOf(decoded ? m_decodedPts : m_seekTarget, target);
    // The decoder may have passed over the pictures near a target before the running one on
    // its way there (packets go to it ahead of the pictures it puts out): such a target is
    // decoded again from its keyframe.
    if (group == Group::Same && passedOverNearLocked(target))
        group = Group::Other;
    if (group == Group::Same) {
        const ZupSeekGoal goal{target, m_cmdSeekGeneration};
        // The decoder has passed no target at or after this one yet: those are dropped on
        // both sides alike.
        while (!m_holdTargets.empty() && m_holdTargets.back() >= target - kZupTimeEpsilon)
            m_holdTargets.pop_back();
        if (m_seekTarget >= target - kZupTimeEpsilon) {
            m_seekTarget = target;
            m_generation = goal.generation;
            m_seekLater.clear();
        } else {
            while (!m_seekLater.empty() && m_seekLater.back().target >= target - kZupTimeEpsilon)
                m_seekLater.pop_back();
            m_seekLater.push_back(goal);
        }
        m_holdTargets.push_back(target);
        m_cmdSeekPending = false;
        return NewerSeek::Taken;
    }
    // Elsewhere: start again from its keyframe while the picture on screen is fresh; otherwise
    // the running seek shows a frame first (of a target it passes, or its own). Until the
    // reader tells, the running seek goes on.
    if (group == Group::Other
        && ZupTimeSource::steadySeconds() - m_lastPictureAt < kMaxAbandonStillSeconds)
        return NewerSeek::Abandon;
    // A drag with a kept picture near the newer target has one to show at once.
    if (group != Group::Same && m_cmdSeekScrub && previewEntryLocked(target))
        return NewerSeek::Abandon;
    return NewerSeek::Wait;
}

void ZupPlayerCore::finishSeekLocked(std::unique_lock<std::mutex> &lock, long index)
{
    m_seeking = false;
    // What is shown answers the newest target taken.
    if (!m_seekLater.empty()) {
        m_seekTarget = m_seekLater.back().target;
        m_generation = m_seekLater.back().generation;
        m_seekLater.clear();
    }
    m_holdTargets.clear();
    audioSeekOnDoneLocked();
    if (index < 0 || size_t(index) >= m_window.size()) {
        releaseDecoderLocked();
        return; // nothing decodable at or after the target: the old picture stays
    }
    m_cursor = index;
    m_candidate = -1;
    const double now = m_time.manual ? m_seekIssuedAt : nowLocked();
    m_clock.set(m_window[size_t(index)].pts, now);
    m_nextTick = m_window[size_t(index)].pts + kTickSeconds;
    // The neighbours are made for the frame steps that may follow the seek: the first few
    // forward, where steps go most, and the one before. Where a picture is cheap to make (in
    // bands, at half its size) they are made right after the target's picture, so that a
    // step right after the seek finds its picture ready; where each goes through the scaler
    // (10-bit, other sizes) they would take the processors from the picture the seek is waiting
    // for, and are queued once it is out.
    auto prepareNeighbours = [&] {
        if (m_playing || m_cmdSeekPending || m_preparerThreads.empty())
            return;
        const long ahead = qMin(kSeekPrepareAhead, picturesAhead(m_displaySize));
        while (long(m_window.size()) <= index + ahead && pullFrameLocked()) { }
        for (long k = 1; k <= ahead; ++k)
            queuePictureLocked(index + k, m_displaySize, Wanted::Soon);
        queuePictureLocked(index - 1, m_displaySize, Wanted::Later);
    };
    const ZupFrame &target = m_window[size_t(index)];
    const bool cheap = !target.av
            || ZupConverter::convertsInBands(target.av.get(), m_displaySize, info.rotation);
    if (cheap)
        prepareNeighbours();
    if (!servedAlreadyLocked(size_t(index)))
        presentLocked(lock, size_t(index));
    if (!cheap)
        prepareNeighbours();
    releaseDecoderLocked();
}

bool ZupPlayerCore::restartsPastKeyLocked(const ZupFrame &frame) const
{
    // The demuxer landed among the pictures after a keyframe and the decoder put out what it
    // made of them without their references (a partial picture, not the frame): in a stream
    // whose keyframes are marked, decoding must start again at one. A decoder that holds such
    // pictures back itself shows none of them.
    return frame.beforeKey && m_keyframesMarked;
}

bool ZupPlayerCore::finishWithStandInLocked(std::unique_lock<std::mutex> &lock)
{
    // No picture of the stream decodes whole: the first one the decoder made stands for the
    // frame rather than leaving the view empty, as every player shows a damaged stream.
    m_window.clear();
    m_window.push_back(std::move(m_seekStandIn));
    m_seekStandIn = ZupFrame();
    m_candidate = 0;
    finishSeekLocked(lock, 0);
    return true;
}

bool ZupPlayerCore::advanceSeekLocked(std::unique_lock<std::mutex> &lock)
{
    servePendingLocked(lock);
    bool shown = false;
    for (;;) {
        while (!m_frames.empty() && m_frames.front().serial != m_seekSerial)
            m_frames.pop_front();
        if (m_frames.empty())
            return shown;
        ZupFrame frame = std::move(m_frames.front());
        m_frames.pop_front();
        m_decoderCond.notify_all();
        if (info.synthetic)
            m_readerCond.notify_all();
        // The demuxer landed after the target's keyframe (an index by decode time, or a search
        // by file position that ends among the following pictures, which the decoder cannot
        // show): go back further until the target's group is reached. A picture decoded
        // without its references is caught wherever it comes, not only first: a seek that
        // decodes on takes over a restart whose first pictures nobody has looked at yet.
        const bool landedLate = restartsPastKeyLocked(frame)
                || (m_seekFirstFrame && (frame.eof || frame.pts > m_seekTarget + kZupTimeEpsilon));
        m_seekFirstFrame = false;
        if (landedLate && m_seekTo > info.startSec + kZupTimeEpsilon) {
            m_seekTo = qMax(info.startSec, m_seekTarget - m_seekBackoff);
            m_seekBackoff *= 2;
            requestReaderSeekLocked(m_seekTo);
            continue;
        }
        if (restartsPastKeyLocked(frame)) {
            // From the start of a stream whose first packet is no keyframe: the pictures before
            // its first keyframe are passed over like those before a target.
            if (frame.afterGap) {
                m_window.clear();
                m_candidate = -1;
            }
            if (!m_seekStandIn.av && frame.av)
                m_seekStandIn = std::move(frame);
            // Such pictures count towards the seek's bound too: without a keyframe that
            // decodes, the stream would otherwise be read to its end.
            if (m_window.empty() && m_seekStandIn.av && maxSeekFrames > 0
                && ++m_seekFrames >= maxSeekFrames)
                return finishWithStandInLocked(lock);
            continue;
        }
        if (frame.eof) {
            m_eofReached = true;
            if (m_window.empty() && m_seekStandIn.av)
                return finishWithStandInLocked(lock);
            finishSeekLocked(lock, m_candidate >= 0 ? m_candidate : long(m_window.size()) - 1);
            return true;
        }
        const bool bound = frame.seekBound;
        if (frame.afterGap) {
            // The decoder left out pictures before this one: the window holds only pictures
            // that follow each other.
            m_window.clear();
            m_candidate = -1;
        }
        m_window.push_back(std::move(frame));
        // Timestamps that never pass the target (damaged, or all alike) must not make a seek
        // run through the whole file.
        if (bound || (maxSeekFrames > 0 && ++m_seekFrames >= maxSeekFrames)) {
            finishSeekLocked(lock, m_candidate >= 0 ? m_candidate : long(m_window.size()) - 1);
            return true;
        }
        // Past a target that a newer one has followed: its frame is shown on the way if the
        // picture has stood still for a while, and the seek goes on.
        bool passed = false;
        while (!m_seekLater.empty() && m_window.back().pts > m_seekTarget + kZupTimeEpsilon) {
            if (!passed
                && ZupTimeSource::steadySeconds() - m_lastPictureAt >= kMinPictureGapSeconds) {
                presentLocked(lock,
                              size_t(m_candidate >= 0 ? m_candidate : long(m_window.size()) - 1));
                shown = true;
            }
            passed = true;
            m_seekTarget = m_seekLater.front().target;
            m_generation = m_seekLater.front().generation;
            m_seekLater.pop_front();
        }
        if (m_window.back().pts <= m_seekTarget + kZupTimeEpsilon) {
            m_candidate = long(m_window.size()) - 1;
            // Keep only the frames just before the target, for stepping back.
            while (m_candidate > long(m_historyLimit)) {
                m_window.pop_front();
                --m_candidate;
            }
            // The target's own frame, as the packets read show: no need to wait for the next.
            if (m_seekLater.empty() && m_window.back().ownPts
                && lastFrameBeforeLocked(m_window.back().pts, m_seekTarget)) {
                finishSeekLocked(lock, m_candidate);
                return true;
            }
        } else {
            finishSeekLocked(lock, m_candidate >= 0 ? m_candidate : long(m_window.size()) - 1);
            return true;
        }
        // A picture went out: a newer target waiting for one may start now.
        if (shown && m_cmdSeekPending)
            return true;
    }
}
