// The reader: reads packets ahead of the decoders, or makes the synthetic source's frames.

#include "zupplayercore_p.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

/// Timestamps of packets read that are remembered, the latest ones (some seconds of video).
constexpr size_t kMaxReadPts = 1024;

} // namespace

void ZupPlayerCore::readerLoop()
{
    // The thread objects are public QThreads: a second start() must not run a second reader.
    if (m_readerRunning.exchange(true))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (info.synthetic && info.hasVideo)
        syntheticReaderLoop(lock);
    else if (m_input.codec() || audioActiveLocked())
        fileReaderLoop(lock);
}

void ZupPlayerCore::syntheticReaderLoop(std::unique_lock<std::mutex> &lock)
{
    const qint64 count = info.spec.frameCount();
    qint64 next = 0;
    int serial = -1;
    bool eofSent = true; // nothing to produce before the first seek
    while (!m_abort) {
        if (m_readerSeekPending) {
            m_readerSeekPending = false;
            serial = m_readerSeekSerial;
            qint64 index = qint64(std::floor((m_readerSeekTo - info.spec.start) * info.spec.rateNum
                                                     / info.spec.rateDen
                                             + 1e-6));
            index = qBound<qint64>(0, index, qMax<qint64>(0, count - 1));
            // Start a little early, like a decoder from its keyframe, so stepping back is free.
            next = qMax<qint64>(0, index - qint64(m_historyLimit));
            eofSent = false;
            continue;
        }
        if (serial != m_serial || eofSent || m_frames.size() >= kFrameQueueSize) {
            m_readerCond.wait(lock);
            continue;
        }
        ZupFrame frame;
        frame.serial = serial;
        if (next >= count) {
            frame.eof = true;
            eofSent = true;
        } else {
            frame.index = next;
            frame.pts = info.spec.framePts(next);
            frame.duration = info.spec.framePts(next + 1) - frame.pts;
            ++next;
        }
        m_frames.push_back(std::move(frame));
        m_presenterCond.notify_all();
    }
}

void ZupPlayerCore::noteReadLocked(double pts, bool key, double dts)
{
    if (std::isnan(pts)) {
        m_readPtsWhole = false;
        return;
    }
    if (m_readPts.empty()) {
        m_readPtsFloor = -std::numeric_limits<double>::infinity();
        m_readMaxDts = -std::numeric_limits<double>::infinity();
    }
    m_readPts.insert(pts);
    if (m_readPts.size() > kMaxReadPts) {
        m_readPtsFloor = *m_readPts.begin();
        m_readPts.erase(m_readPts.begin());
    }
    if (!std::isnan(dts))
        m_readMaxDts = std::max(m_readMaxDts, dts);
    const bool passesPending = m_cmdSeekPending && m_keyframes.readMaxPts() <= m_cmdSeekTarget
            && pts > m_cmdSeekTarget;
    m_keyframes.note(pts, key);
    m_keyframesMarked = m_keyframesMarked || key;
    // A seek waiting to know whether a newer target is in its group learns it here.
    if (m_seeking && (key || passesPending))
        m_presenterCond.notify_all();
}

void ZupPlayerCore::fileReaderLoop(std::unique_lock<std::mutex> &lock)
{
    const auto seconds = [this](int64_t ts) {
        return ts == AV_NOPTS_VALUE ? std::numeric_limits<double>::quiet_NaN()
                                    : double(ts) * m_input.timeBase();
    };
    AVPacket *packet = av_packet_alloc();
    int serial = -1;
    bool eof = true; // nothing to read before the first seek
    bool fresh = true; // the demuxer still stands where opening left it
    int errors = 0;
    while (!m_abort && packet) {
        if (m_readerSeekPending) {
            m_readerSeekPending = false;
            serial = m_readerSeekSerial;
            const double seekTo = m_readerSeekTo;
            lock.unlock();
            bool ok = m_input.format() != nullptr;
            const bool toStart = seekTo <= info.startSec + kZupTimeEpsilon;
            // Whether the demuxer stays where opening left it, after the packets read then.
            const bool stays = ok && fresh && (toStart || m_input.seekByReopen());
            if (ok && m_input.seekByReopen()) {
                ok = fresh || m_input.reopen();
            } else if (ok && !(fresh && toStart)) {
                // To the start, aim well before the first packet: demuxers that search by
                // position may otherwise land just after the first keyframe.
                // Without a picture the sound is sought in the container's own time base.
                const double base = m_input.codec() ? m_input.timeBase() : 1.0 / AV_TIME_BASE;
                const int stream = m_input.codec() ? m_input.videoStream() : -1;
                const int64_t ts = std::llround((toStart ? info.startSec - 10.0 : seekTo) / base);
                int ret = avformat_seek_file(m_input.format(), stream, INT64_MIN, ts, ts, 0);
                if (ret < 0)
                    ret = av_seek_frame(m_input.format(), stream, ts, AVSEEK_FLAG_BACKWARD);
                ok = ret >= 0 || m_input.reopen();
            }
            lock.lock();
            fresh = false;
            errors = 0;
            eof = !ok;
            sourceSoughtLocked(ok);
            for (AVPacket *kept : m_input.takeOpenPackets()) {
                if (stays && serial == m_serial) {
                    if (!audioPacketLocked(kept, serial)
                        && kept->stream_index == m_input.videoStream() && m_input.codec()) {
                        noteReadLocked(seconds(kept->pts), kept->flags & AV_PKT_FLAG_KEY,
                                       seconds(kept->dts));
                        m_packets.push(kept, serial);
                        kept = nullptr;
                    }
                }
                av_packet_free(&kept);
            }
            m_decoderCond.notify_all();
            if (!ok && serial == m_serial) {
                m_packets.push(nullptr, serial);
                m_decoderCond.notify_all();
                audioEndLocked(serial);
            }
            continue;
        }
        // Read ahead until each stream has enough, or memory says stop.
        const bool videoFull = !m_input.codec() || m_packets.size() >= kMaxPackets;
        if (serial != m_serial || eof || (videoFull && audioHasEnoughLocked())
            || m_packets.bytes() >= kMaxPacketBytes) {
            m_readerCond.wait(lock);
            continue;
        }
        lock.unlock();
        const int ret = av_read_frame(m_input.format(), packet);
        lock.lock();
        if (ret < 0) {
            // A damaged stretch yields errors that the demuxer resynchronises after; only the
            // end of the file or a long run of errors ends the stream.
            if (ret == AVERROR_EOF || ret == AVERROR_EXIT
                || (m_input.format()->pb && m_input.format()->pb->eof_reached)
                || ++errors > kZupMaxReadErrors) {
                if (serial == m_serial) {
                    m_packets.push(nullptr, serial);
                    m_decoderCond.notify_all();
                    audioEndLocked(serial);
                }
                sourceEndedLocked();
                eof = true;
            }
            continue;
        }
        errors = 0;
        if (serial == m_serial && audioPacketLocked(packet, serial))
            continue;
        if (packet->stream_index != m_input.videoStream() || serial != m_serial) {
            av_packet_unref(packet);
            continue;
        }
        AVPacket *queued = av_packet_alloc();
        if (!queued) {
            av_packet_unref(packet);
            continue;
        }
        av_packet_move_ref(queued, packet);
        noteReadLocked(seconds(queued->pts), queued->flags & AV_PKT_FLAG_KEY, seconds(queued->dts));
        m_packets.push(queued, serial);
        m_decoderCond.notify_all();
    }
    av_packet_free(&packet);
}
