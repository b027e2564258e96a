// The presenter: runs the commands in order, plays against the master clock, steps frame by
// frame, and keeps the window of recent frames around the one on screen (the cursor).

#include "zupplayercore_p.h"

#include <QtGlobal>

#include <chrono>
#include <limits>

namespace {

/// A step back aims this far before the frame on screen.
constexpr double kStepBackSeconds = 0.0005;
/// Frames the test clock lets wait for the GUI thread before the presenter waits too.
constexpr int kMaxMailboxFrames = 4;

} // namespace

void ZupPlayerCore::presenterLoop()
{
    if (m_presenterRunning.exchange(true))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Before waiting with nothing left to do for the commands taken, the presenter says so
    // (once per batch of commands) by waking the GUI thread, whose busy() then turns false.
    auto idle = [this] {
        m_presenterIdle = true;
        if (m_idleReported != m_presenterSeen) {
            m_idleReported = m_presenterSeen;
            if (wakeGui && m_mailbox.claimWake())
                wakeGui();
        }
    };
    while (!m_abort) {
        m_presenterSeen = m_commandCount;
        m_presenterIdle = false;
        m_playing = m_cmdPlaying;
        // A newer target while a seek runs (a drag): one further on in the same group of
        // pictures is decoded to without starting again; one elsewhere starts again from its
        // keyframe. Either way a picture comes often enough: the frames of targets passed on
        // the way are shown, and a seek is abandoned only while the picture is fresh. Where
        // neither applies, the seek runs to its frame and the newest target follows.
        if (m_seeking) {
            if (m_cmdSeekPending) {
                const NewerSeek newer = newerSeekLocked();
                if (newer == NewerSeek::Abandon) {
                    m_seeking = false;
                    continue;
                }
                if (newer == NewerSeek::Taken) {
                    m_seekScrub = m_cmdSeekScrub;
                    previewFromCacheLocked(lock, m_cmdSeekTarget);
                }
            }
            if (!advanceSeekLocked(lock))
                m_presenterCond.wait(lock);
            continue;
        }
        if (m_cmdSeekPending) {
            m_cmdSeekPending = false;
            m_lastStepDelta = 0;
            m_generation = m_cmdSeekGeneration;
            startSeekLocked(lock, m_cmdSeekTarget);
            continue;
        }
        if (!m_cmdSteps.empty()) {
            m_generation = m_cmdSteps.front().generation;
            m_lastStepDelta = m_cmdSteps.front().delta;
            if (!stepLocked(lock))
                m_presenterCond.wait(lock);
            continue;
        }
        if (m_playing && audioResyncLocked(lock))
            continue;
        if (!m_playing) {
            prepareNeighboursLocked();
            idle();
            m_presenterCond.wait(lock);
            continue;
        }
        m_lastStepDelta = 0;
        prepareAheadLocked();
        double deadline = 0.0;
        m_waitingForData = false;
        const PlayStep step = playLocked(lock, &deadline);
        if (step == PlayStep::Again)
            continue;
        if (!m_waitingForData)
            idle();
        if (m_time.manual) {
            m_presenterCond.wait(lock);
        } else {
            const double wait = (deadline - masterTimeLocked()) / m_clock.speed;
            const double bounded = qBound(0.0, wait, 0.5);
            m_presenterCond.wait_for(lock, std::chrono::duration<double>(bounded));
        }
    }
}

ZupPlayerCore::PlayStep ZupPlayerCore::playLocked(std::unique_lock<std::mutex> &lock,
                                                  double *deadline)
{
    const double now = masterTimeLocked();
    const bool manual = m_time.manual;
    auto tick = [&](double pos) {
        postLocked(ZupEvent{ZupEvent::Tick, pos, QImage(), m_generation});
        // On the wall clock a late tick is not made up for; the test clock counts every one.
        m_nextTick += kTickSeconds;
        if (!manual && m_nextTick <= now)
            m_nextTick = now + kTickSeconds;
    };
    if (!info.hasVideo) {
        const double end = qMax(info.startSec, info.endSec);
        if (m_nextTick <= now + kZupTimeEpsilon && m_nextTick < end) {
            const double pos = manual ? m_nextTick : now;
            m_shownPts = pos;
            tick(pos);
            return PlayStep::Again;
        }
        if (now + kZupTimeEpsilon >= end) {
            m_shownPts = end;
            postLocked(ZupEvent{ZupEvent::Tick, end, QImage(), m_generation});
            finishPlaybackLocked();
            return PlayStep::Again;
        }
        *deadline = qMin(m_nextTick, end);
        return PlayStep::WaitUntil;
    }

    const bool haveNext = ensureNextLocked(1);
    m_waitingForData = !haveNext && !m_eofReached;
    const double nextPts = haveNext ? m_window[size_t(m_cursor + 1)].pts
                                    : std::numeric_limits<double>::infinity();
    if (m_nextTick <= now + kZupTimeEpsilon && m_nextTick + kZupTimeEpsilon < nextPts) {
        tick(m_shownPts);
        return PlayStep::Again;
    }
    if (haveNext && nextPts <= now + kZupTimeEpsilon) {
        ++m_cursor;
        // A frame whose successor is already due is late: skip it (never on the test clock).
        if (!manual && ensureNextLocked(1) && m_window[size_t(m_cursor + 1)].pts <= now) {
            trimHistory();
            return PlayStep::Again;
        }
        trimHistory();
        presentLocked(lock, size_t(m_cursor));
        return PlayStep::Again;
    }
    if (!haveNext) {
        if (m_eofReached) {
            double end = now;
            if (m_cursor >= 0) {
                const ZupFrame &last = m_window[size_t(m_cursor)];
                end = last.pts + (last.duration > 0 ? last.duration : info.frameDuration);
            }
            if (now + kZupTimeEpsilon >= end) {
                finishPlaybackLocked();
                return PlayStep::Again;
            }
            *deadline = qMin(end, m_nextTick);
            return PlayStep::WaitUntil;
        }
        // The decoder is behind: a new frame wakes us, the tick deadline keeps time.
        *deadline = m_nextTick;
        return PlayStep::WaitUntil;
    }
    *deadline = qMin(nextPts, m_nextTick);
    return PlayStep::WaitUntil;
}

void ZupPlayerCore::finishPlaybackLocked()
{
    if (!m_finishedSent) {
        m_finishedSent = true;
        postLocked(ZupEvent{ZupEvent::Finished, m_shownPts, QImage(), m_generation});
    }
    m_playing = false;
    setPlayingLocked(false);
}

bool ZupPlayerCore::stepLocked(std::unique_lock<std::mutex> &lock)
{
    if (!info.hasVideo) {
        m_cmdSteps.clear();
        return true;
    }
    // On the test clock a step takes effect at its call, like a seek: time advanced after a
    // play() that came while steps were still pending is played from the stepped-to frame on.
    const double now = m_time.manual ? m_cmdSteps.front().issuedAt : nowLocked();
    if (m_cmdSteps.front().delta > 0) {
        if (ensureNextLocked(1)) {
            m_cmdSteps.pop_front();
            moveCursorLocked(1, now);
            presentLocked(lock, size_t(m_cursor));
            return true;
        }
        if (m_eofReached)
            m_cmdSteps.pop_front(); // nothing after the last frame
        return m_eofReached;
    }
    m_cmdSteps.pop_front();
    if (m_cursor > 0) {
        moveCursorLocked(-1, now);
        presentLocked(lock, size_t(m_cursor));
        return true;
    }
    const double current = m_cursor >= 0 ? m_window[size_t(m_cursor)].pts : m_shownPts;
    if (current <= info.startSec + kZupTimeEpsilon)
        return true; // already on the first frame
    // Before the frames at hand: decode the previous group again, keeping its tail.
    m_seekTarget = current - kStepBackSeconds;
    m_seekTo = m_seekTarget;
    m_seekBackoff = 1.0;
    m_seekIssuedAt = now;
    m_finishedSent = false;
    m_seekLater.clear();
    m_seekServed = false;
    m_servePending = false;
    m_seekScrub = false;
    m_seeking = true;
    requestReaderSeekLocked(m_seekTarget);
    return true;
}

// On the GUI thread, from commandStep().
bool ZupPlayerCore::takeReadyStepLocked(int delta, quint64 generation)
{
    // Only while the presenter waits with nothing to do: then nothing of the window is in use
    // and every command before this one has been carried out (the thread map in the header).
    if (!info.hasVideo || m_abort || !m_presenterIdle || m_playing || m_seeking || m_cmdSeekPending
        || !m_cmdSteps.empty() || m_cursor < 0 || (delta != 1 && delta != -1))
        return false;
    if (m_time.manual && m_mailbox.frames() >= kMaxMailboxFrames)
        return false; // the presenter would wait for room; so does this step, in the queue
    const long target = m_cursor + delta;
    if (target < 0)
        return false; // before the frames at hand: the presenter decodes the group again
    if (target >= long(m_window.size()) && (!pullFrameLocked() || target >= long(m_window.size())))
        return false;
    const std::shared_ptr<ZupPicture> &picture = m_window[size_t(target)].picture;
    if (!picture || picture->state != ZupPicture::Done || picture->size != m_displaySize
        || picture->image.isNull())
        return false;
    const QImage image = picture->image;
    m_generation = generation;
    m_lastStepDelta = delta;
    moveCursorLocked(delta, nowLocked());
    showLocked(size_t(m_cursor), image);
    return true;
}

void ZupPlayerCore::moveCursorLocked(int delta, double now)
{
    m_cursor += delta;
    if (delta > 0)
        trimHistory();
    else
        m_finishedSent = false;
    const double pts = m_window[size_t(m_cursor)].pts;
    m_clock.set(pts, now);
    m_nextTick = pts + kTickSeconds;
}

bool ZupPlayerCore::pullFrameLocked()
{
    if (m_eofReached)
        return false;
    while (!m_frames.empty() && m_frames.front().serial != m_serial)
        m_frames.pop_front();
    if (m_frames.empty())
        return false;
    ZupFrame frame = std::move(m_frames.front());
    m_frames.pop_front();
    m_decoderCond.notify_all();
    if (info.synthetic)
        m_readerCond.notify_all(); // it makes frames; a file's reader waits on packets only
    if (frame.eof) {
        m_eofReached = true;
        return false;
    }
    // Pictures of a restart after a keyframe that no seek has looked at (one abandoned before
    // its first picture came): never shown, nor taken for the frames at hand. They come first
    // in their restart, which emptied the window, so leaving them out leaves no gap in it.
    if (restartsPastKeyLocked(frame)) {
        if (frame.afterGap && m_cursor < 0)
            m_window.clear();
        return pullFrameLocked();
    }
    if (frame.afterGap && m_cursor < 0)
        m_window.clear(); // only pictures that follow each other (nothing is on screen from it)
    m_window.push_back(std::move(frame));
    return true;
}

bool ZupPlayerCore::ensureNextLocked(size_t ahead)
{
    while (long(m_window.size()) <= m_cursor + long(ahead)) {
        if (!pullFrameLocked())
            return false;
    }
    return true;
}

void ZupPlayerCore::trimHistory()
{
    while (m_cursor > long(m_historyLimit)) {
        m_window.pop_front();
        --m_cursor;
        if (m_candidate >= 0)
            --m_candidate;
    }
}

void ZupPlayerCore::presentLocked(std::unique_lock<std::mutex> &lock, size_t index)
{
    const ZupFrame frame = m_window[index];
    const quint64 generation = m_generation;
    m_shownPts = frame.pts;
    m_lastPictureAt = ZupTimeSource::steadySeconds();
    QImage image = pictureLocked(lock, index, m_displaySize);
    keepPicturesNearLocked(long(index));
    while (m_time.manual && !m_abort && m_mailbox.frames() >= kMaxMailboxFrames)
        m_presenterCond.wait(lock);
    ZupEvent event{ZupEvent::Frame, frame.pts, std::move(image), generation};
    event.source = frame.av;
    postLocked(std::move(event));
}

void ZupPlayerCore::showLocked(size_t index, const QImage &image)
{
    const ZupFrame &frame = m_window[index];
    m_shownPts = frame.pts;
    m_lastPictureAt = ZupTimeSource::steadySeconds();
    ZupEvent event{ZupEvent::Frame, frame.pts, image, m_generation};
    event.source = frame.av;
    keepPicturesNearLocked(long(index));
    postLocked(std::move(event));
}
