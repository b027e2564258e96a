/*
 * Finds out which video frame belongs to a moment in a file, once by listing all packet timestamps
 * without decoding and once by seeking and decoding. Both ways open the file through one helper
 * and return seconds on the stream's own clock, start offset included, so a decoded timestamp can
 * be looked up in the list. In RefDecoder, open() comes first; seekExact() and decodeNext() then
 * share one codec position, so decoding carries on where the seek stopped.
 */
#include "refdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace zubench {

namespace {

/// Opens \a path and finds its best video stream; null on failure.
AVFormatContext *openVideo(const QString &path, int *stream, const AVCodec **codec)
{
    AVFormatContext *format = nullptr;
    const QByteArray name = path.toLocal8Bit();
    // On failure avformat_open_input() frees the context itself, so only the later exits have to
    // close it.
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    *stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, codec, 0);
    // Negative also when there is a video stream but no decoder for it, because a codec was asked
    // for.
    if (*stream < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    // Only the picture is wanted: the demuxer skips the other streams' packets.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != *stream)
            format->streams[i]->discard = AVDISCARD_ALL;
    return format;
}

} // namespace

const FrameIndex *FrameIndex::of(const QString &path)
{
    static std::map<QString, std::unique_ptr<FrameIndex>> cache;
    auto &slot = cache[path];
    if (slot)
        return slot.get();
    // Stored before the file is opened, so a failure is cached too: later calls for this path get
    // the same empty index and do not try again.
    slot = std::make_unique<FrameIndex>();

    int stream = -1;
    const AVCodec *codec = nullptr;
    AVFormatContext *format = openVideo(path, &stream, &codec);
    if (!format)
        return slot.get();
    const AVStream *st = format->streams[stream];
    const double tb = av_q2d(st->time_base);
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE)
            slot->m_pts.push_back(double(packet->pts) * tb);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Packets arrive in decode order, for example 0, 3, 1, 2 with B-frames, and both lookups below
    // are binary searches.
    std::sort(slot->m_pts.begin(), slot->m_pts.end());
    if (!slot->m_pts.empty()) {
        slot->m_startMs = st->start_time != AV_NOPTS_VALUE ? double(st->start_time) * tb * 1000.0
                                                           : slot->m_pts.front() * 1000.0;
        // The last timestamp is where the last frame begins, so one average frame is added: 100
        // frames at 25 fps from 0 end at 3.96 + 0.04 s, which gives 4000 ms.
        const double frame = st->avg_frame_rate.num > 0 ? 1.0 / av_q2d(st->avg_frame_rate) : 0.0;
        slot->m_durationMs = (slot->m_pts.back() + frame) * 1000.0 - slot->m_startMs;
    }
    avformat_close_input(&format);
    return slot.get();
}

double FrameIndex::frameAt(double ms) const
{
    if (m_pts.empty())
        return -1.0;
    const double t = (m_startMs + ms) / 1000.0;
    // Finds the first frame after t, then steps back one. With frames at 0, 0.04 and 0.08, 40 ms
    // finds 0.08 and returns 0.04; the 1e-9 keeps rounding from picking 0. A time before the first
    // frame gives the first frame.
    auto it = std::upper_bound(m_pts.begin(), m_pts.end(), t + 1e-9);
    if (it == m_pts.begin())
        return m_pts.front();
    return *(it - 1);
}

int FrameIndex::indexOf(double pts) const
{
    // Accepts an entry from 1 µs below pts to 0.1 ms above it, since the two sides may round
    // differently.
    auto it = std::lower_bound(m_pts.begin(), m_pts.end(), pts - 1e-6);
    if (it == m_pts.end() || std::fabs(*it - pts) > 1e-4)
        return -1;
    return int(it - m_pts.begin());
}

RefDecoder::~RefDecoder()
{
    // These functions accept null pointers, so an object that was never opened, or only partly, is
    // destroyed the same way.
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

bool RefDecoder::open(const QString &path, int threads)
{
    const AVCodec *codec = nullptr;
    m_format = openVideo(path, &m_stream, &codec);
    if (!m_format) {
        m_error = QStringLiteral("cannot open the video of %1").arg(path);
        return false;
    }
    const AVStream *st = m_format->streams[m_stream];
    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec || avcodec_parameters_to_context(m_codec, st->codecpar) < 0) {
        m_error = QStringLiteral("no decoder context");
        return false;
    }
    m_codec->thread_count = threads;
    m_codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    m_codec->pkt_timebase = st->time_base;
    if (avcodec_open2(m_codec, codec, nullptr) < 0) {
        m_error = QStringLiteral("cannot open the decoder");
        return false;
    }
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    m_timeBase = av_q2d(st->time_base);
    m_startTs = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // One frame in stream ticks: 25 fps on a 1/90000 time base gives 3600. It is at least 1, so
    // that the end of a frame always lies after its start.
    if (st->avg_frame_rate.num > 0)
        m_frameDuration = std::max<int64_t>(1,
                                            av_rescale_q(1, av_inv_q(st->avg_frame_rate),
                                                         st->time_base));
    return true;
}

double RefDecoder::seconds(int64_t ts) const
{
    return double(ts) * m_timeBase;
}

// Leaves the next frame in m_frame. Packets are read only when the codec reports EAGAIN, one of
// our stream at a time, because a packet may yield no frame yet.
bool RefDecoder::receive()
{
    for (;;) {
        const int got = avcodec_receive_frame(m_codec, m_frame);
        if (got == 0)
            return true;
        if (got != AVERROR(EAGAIN) || m_draining)
            return false;
        for (;;) {
            if (av_read_frame(m_format, m_packet) < 0) {
                // A null packet starts draining: the codec hands out the frames it still holds and
                // takes no more input until it is flushed.
                avcodec_send_packet(m_codec, nullptr);
                m_draining = true;
                break;
            }
            const bool ours = m_packet->stream_index == m_stream;
            if (ours)
                avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
            if (ours)
                break;
        }
    }
}

double RefDecoder::seekExact(double ms)
{
    if (!m_codec)
        return -1.0;
    // Rounds down to a tick; the 1e-6 saves a value such as 3599.9999999 from becoming 3599.
    const int64_t target = m_startTs + int64_t(std::floor(ms / 1000.0 / m_timeBase + 1e-6));
    int64_t seekTs = target;
    // The demuxer may pick a keyframe that is shown after the target (its index runs on decode
    // times); then go back further and decode again, as any exact seek has to.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (av_seek_frame(m_format, m_stream, seekTs, AVSEEK_FLAG_BACKWARD) < 0)
            return -1.0;
        // Drops frames left from the old position and ends draining, so m_draining has to be
        // cleared with it.
        avcodec_flush_buffers(m_codec);
        m_draining = false;
        bool first = true;
        while (receive()) {
            const int64_t ts = m_frame->best_effort_timestamp;
            av_frame_unref(m_frame);
            if (ts == AV_NOPTS_VALUE)
                continue;
            // With target 90000, a first frame at 97200 and 3600 ticks per frame, the next try
            // seeks to 90000 - 57600 = 32400. Once seekTs is at or before the stream start there
            // is nothing earlier, and the first frame is accepted.
            if (first && ts > target && seekTs > m_startTs) {
                seekTs = std::min(seekTs, ts) - 16 * m_frameDuration;
                break;
            }
            first = false;
            if (ts + m_frameDuration > target)
                return seconds(ts);
        }
        // Still set when the loop broke off to seek further back, or when no timestamped frame
        // came out. Otherwise decoding ran to its end before the target, and another seek would
        // not help.
        if (first)
            continue;
        return -1.0;
    }
    return -1.0;
}

double RefDecoder::decodeNext()
{
    while (receive()) {
        const int64_t ts = m_frame->best_effort_timestamp;
        av_frame_unref(m_frame);
        if (ts != AV_NOPTS_VALUE)
            return seconds(ts);
    }
    return -1.0;
}

} // namespace zubench
