// The video decoder: turns the reader's packets into frames for the presenter, holding back
// the pictures that a seek passes on its way to its target.

#include "zupplayercore_p.h"

#include <QtGlobal>

#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

/// Frames before a seek's target that the decoder keeps for stepping back. Every frame kept
/// holds a decoder buffer: beyond a few, the buffers no longer stay in the caches and the whole
/// decode to the target slows down, for steps back that a decode of the group still serves.
constexpr size_t kSeekHistoryFrames = 16;
/// The longest the decoder waits for the picture of a seek's target before decoding on.
constexpr int kTargetPictureWaitMs = 50;

/// Whether decoding since the last flush has met a keyframe: it restarted at one (its first
/// packet is one) or the decoder has put one out. Pictures before are decoded from references
/// the decoder never had.
class ZupKeyRestart
{
public:
    void sent(const AVPacket *packet)
    {
        if (m_first && packet) {
            m_keyed = packet->flags & AV_PKT_FLAG_KEY;
            m_first = false;
        }
    }
    /// Whether \a frame, just received, comes after a keyframe (or is one).
    bool received(const AVFrame *frame)
    {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
        m_keyed = m_keyed || (frame->flags & AV_FRAME_FLAG_KEY);
#else
        m_keyed = m_keyed || frame->key_frame;
#endif
        return m_keyed;
    }

private:
    bool m_first = true;
    bool m_keyed = false;
};

} // namespace

void ZupPlayerCore::releaseDecoderLocked()
{
    if (!m_targetPictureOwed)
        return;
    m_targetPictureOwed = false;
    m_decoderCond.notify_all();
}

bool ZupPlayerCore::passesOverLocked(const ZupPacket &packet, int serial) const
{
    // On the way to a seek's target, the pictures no other picture is decoded from are passed
    // over (the decoder tells which), up to the frames kept before the target for stepping
    // back: the target's frame is the same, and comes with less work. Judged by each packet's
    // own time, so every frame from there on is decoded, whatever the order of decoding.
    if (!m_passesOver || !packet.pkt || packet.pkt->pts == AV_NOPTS_VALUE || m_input.seekByReopen()
        || serial != m_holdSerial || m_holdTargets.empty() || info.frameDuration <= 0.0)
        return false;
    return packet.pkt->pts * m_input.timeBase() < m_holdTargets.front() - passOverMargin();
}

bool ZupPlayerCore::unreferencedAreSpare(const AVCodecContext *codec)
{
    if (codec->codec_id != AV_CODEC_ID_HEVC)
        return true;
    const uint8_t *data = codec->extradata;
    const int size = codec->extradata_size;
    // sps_max_sub_layers_minus1, three bits after the SPS's two-byte header and its VPS id.
    auto singleLayer = [](const uint8_t *nal, int length) {
        return length >= 3 && ((nal[2] >> 1) & 0x7) == 0;
    };
    constexpr int kSps = 33;
    if (data && size >= 23 && data[0] == 1) {
        // hvcC: arrays of length-prefixed parameter sets after a 22-byte header.
        int at = 23;
        for (int array = 0; array < data[22] && at + 3 <= size; ++array) {
            const int type = data[at] & 0x3f;
            const int count = (data[at + 1] << 8) | data[at + 2];
            at += 3;
            for (int i = 0; i < count && at + 2 <= size; ++i) {
                const int length = (data[at] << 8) | data[at + 1];
                at += 2;
                if (at + length > size)
                    return false;
                if (type == kSps)
                    return singleLayer(data + at, length);
                at += length;
            }
        }
        return false;
    }
    // Annex B: parameter sets after start codes.
    for (int at = 0; data && at + 5 <= size; ++at) {
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1
            && ((data[at + 3] >> 1) & 0x3f) == kSps)
            return singleLayer(data + at + 3, size - at - 3);
    }
    return false; // unknown: every picture is decoded
}

double ZupPlayerCore::passOverMargin() const
{
    return double(qMin(m_historyLimit, kSeekHistoryFrames) + 1) * info.frameDuration;
}

bool ZupPlayerCore::passedOverNearLocked(double target) const
{
    return m_passedOverTo >= target - passOverMargin() - kZupTimeEpsilon;
}

bool ZupPlayerCore::deliverFrameLocked(std::unique_lock<std::mutex> &lock,
                                       std::deque<ZupFrame> *held, ZupFrame &&frame)
{
    while (!m_abort && frame.serial == m_serial && m_frames.size() >= kFrameQueueSize)
        m_decoderCond.wait(lock);
    if (m_abort || frame.serial != m_serial) {
        held->clear();
        return false;
    }
    // The pictures kept back go first, in one go with the one that passed the target.
    if (m_holdDropped && frame.serial == m_holdSerial) {
        (held->empty() ? frame : held->front()).afterGap = true;
        m_holdDropped = false;
    }
    for (ZupFrame &f : *held)
        m_frames.push_back(std::move(f));
    held->clear();
    m_frames.push_back(std::move(frame));
    m_presenterCond.notify_all();
    return true;
}

void ZupPlayerCore::decoderLoop()
{
    AVFrame *decoded = av_frame_alloc();
    int serial = -1;
    double lastPts = 0.0;
    qint64 shown = 0; // pictures put out since the last flush
    // Pictures before the running seek's target: only the last ones are handed over.
    std::deque<ZupFrame> held;
    qint64 heldCount = 0; // pictures the seek has gone through in the decoder
    quint64 holdEpoch = 0;
    ZupDecodeRun run;
    ZupKeyRestart restart;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_abort && decoded) {
        if (m_targetPictureOwed && serial == m_serial) {
            // Bounded all the same: a seek that ends otherwise than on the target's frame must
            // not leave the frames after it undecoded.
            if (m_decoderCond.wait_for(lock, std::chrono::milliseconds(kTargetPictureWaitMs))
                == std::cv_status::timeout)
                m_targetPictureOwed = false;
            continue;
        }
        if (m_packets.empty()) {
            m_decoderCond.wait(lock);
            continue;
        }
        ZupPacket packet = m_packets.pop();
        // A reader that filled the queue reads again once a batch fits, rather than waking for
        // every packet taken and contending for the lock with this thread each time.
        if (m_packets.size() <= kRefillPackets && m_packets.bytes() <= kRefillPacketBytes)
            m_readerCond.notify_all();
        if (packet.serial != m_serial) {
            av_packet_free(&packet.pkt);
            continue;
        }
        const bool flush = packet.serial != serial;
        serial = packet.serial;
        const bool passOver = passesOverLocked(packet, serial);
        if (passOver)
            m_passedOverTo = qMax(m_passedOverTo, packet.pkt->pts * m_input.timeBase());
        lock.unlock();
        if (flush) {
            avcodec_flush_buffers(m_input.codec());
            shown = 0;
            held.clear();
            heldCount = 0;
            run = ZupDecodeRun();
            restart = ZupKeyRestart();
        }
        m_input.codec()->skip_frame = passOver ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        restart.sent(packet.pkt);
        // Damaged packets are refused here and skipped; the decoder resynchronises by itself.
        avcodec_send_packet(m_input.codec(), packet.pkt);
        const bool drain = packet.pkt == nullptr;
        av_packet_free(&packet.pkt);
        bool stale = false;
        while (!stale && zupReceiveFrame(m_input.codec(), decoded) == 0) {
            ZupFrame frame;
            int64_t ts = decoded->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE)
                ts = decoded->pts;
            if (m_input.seekByReopen()) // read from the start after every seek: count the pictures
                frame.pts = info.startSec + double(shown) * info.frameDuration;
            else
                frame.pts = ts == AV_NOPTS_VALUE ? lastPts + info.frameDuration
                                                 : ts * m_input.timeBase();
            ++shown;
#if LIBAVUTIL_VERSION_MAJOR >= 58
            const int64_t length = decoded->duration;
#else
            const int64_t length = decoded->pkt_duration;
#endif
            frame.duration = length > 0 ? length * m_input.timeBase() : info.frameDuration;
            const double previousPts = lastPts;
            lastPts = frame.pts;
            frame.serial = serial;
            frame.beforeKey = !restart.received(decoded);
            frame.ownPts = !m_input.seekByReopen() && decoded->pts != AV_NOPTS_VALUE
                    && decoded->pts == ts;
            AVFrame *kept = av_frame_alloc();
            if (!kept) {
                av_frame_unref(decoded);
                continue;
            }
            av_frame_move_ref(kept, decoded);
            frame.av.reset(kept, [](AVFrame *f) { av_frame_free(&f); });
            lock.lock();
            if (serial == m_serial) {
                m_decodedSerial = serial;
                m_decodedPts = frame.pts;
                const bool glimpse = noteDecodedLocked(&run, frame);
                frame.whole = run.sound;
                if (glimpse) {
                    // On the way to a seek's target the decoder's threads keep every processor
                    // busy: glimpses made beside them by the preparers only slow the seek down.
                    // From the target on, frame steps wait on the decoder, not the preparers.
                    const bool onTheWay = serial == m_holdSerial && !m_holdTargets.empty()
                            && frame.pts < m_holdTargets.front() - kZupTimeEpsilon;
                    keepGlimpseLocked(lock, frame, !onTheWay);
                }
            }
            // The first frame after every picture that may have been passed over: the frames
            // before it may have gaps, so they are not handed over as following each other.
            // With the nominal frame rate this is before the frames kept for stepping back.
            if (serial == m_serial && frame.pts > m_passedOverTo + kZupTimeEpsilon
                && previousPts < m_passedOverTo - kZupTimeEpsilon) {
                held.clear();
                m_holdDropped = true;
            }
            const bool holding = serial == m_serial && serial == m_holdSerial
                    && !m_holdTargets.empty();
            if (holding) {
                if (holdEpoch != m_holdEpoch) {
                    holdEpoch = m_holdEpoch;
                    heldCount = 0;
                }
                const bool bound = maxSeekFrames > 0 && ++heldCount >= maxSeekFrames;
                // The last target's own frame goes out at once, where the packets read show it
                // is (see lastFrameBeforeLocked()), rather than with the next one.
                const bool reaches = m_holdTargets.size() == 1 && frame.ownPts
                        && lastFrameBeforeLocked(frame.pts, m_holdTargets.front());
                if (!bound && !reaches && frame.pts <= m_holdTargets.front() + kZupTimeEpsilon) {
                    held.push_back(std::move(frame));
                    if (held.size() > qMin(m_historyLimit, kSeekHistoryFrames) + 1) {
                        held.pop_front();
                        m_holdDropped = true;
                    }
                    lock.unlock();
                    continue;
                }
                if (bound) {
                    frame.seekBound = true;
                    m_holdTargets.clear();
                }
                if (reaches)
                    m_holdTargets.clear();
                while (!m_holdTargets.empty() && frame.pts > m_holdTargets.front() + kZupTimeEpsilon)
                    m_holdTargets.pop_front();
            }
            stale = !deliverFrameLocked(lock, &held, std::move(frame));
            if (!stale && holding && m_holdTargets.empty())
                m_targetPictureOwed = true;
            lock.unlock();
        }
        lock.lock();
        if (drain && serial == m_serial) {
            ZupFrame end;
            end.eof = true;
            end.serial = serial;
            deliverFrameLocked(lock, &held, std::move(end));
        }
    }
    av_frame_free(&decoded);
}
