#include "zupstreamlength_p.h"

#include "zupmediainput_p.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

/// The first window read back from the end; each next one is this many times as large.
constexpr qint64 kFirstTailBytes = 4LL * 1024 * 1024;
constexpr int kTailGrowth = 4;
/// Bytes read at a time when looking for the end of the data before trailing zeros.
constexpr int kZeroBlockBytes = 1024 * 1024;

/// Whether stream \a own of \a format is the stream \a stream of \a opened: the same numbers a
/// container gives its streams (program stream ids, transport stream PIDs) and the same kind.
/// A demuxer that makes streams as it meets them numbers them in the order it met them.
bool sameStream(const AVFormatContext *format, int own, const AVFormatContext *opened, int stream)
{
    if (own < 0 || own >= int(format->nb_streams))
        return false;
    const AVStream *a = format->streams[own];
    const AVStream *b = opened->streams[stream];
    return a->id == b->id && a->codecpar->codec_type == b->codecpar->codec_type;
}

} // namespace

bool ZupStreamLength::needed(const AVFormatContext *opened)
{
    return opened->duration == AV_NOPTS_VALUE || opened->duration <= 0
            || opened->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
}

double ZupStreamLength::measure(const AVFormatContext *opened, int stream, const QString &path,
                                const QByteArray &data, qint64 maxPixels,
                                const std::atomic<bool> *abort)
{
    if (!opened || stream < 0 || stream >= int(opened->nb_streams) || !opened->pb)
        return -1.0;
    ZupMediaInput input(abort);
    if (!input.openDemuxer(path, data))
        return -1.0;
    AVFormatContext *format = input.format();
    const qint64 size = format->pb ? avio_size(format->pb) : -1;
    if (size <= 0)
        return -1.0;
    // The demuxer that makes streams as it meets them may have met none yet: the raw ones make
    // their one stream as they open.
    int own = -1;
    for (int i = 0; i < int(format->nb_streams); ++i) {
        if (sameStream(format, i, opened, stream)) {
            own = i;
            break;
        }
    }
    // A stream without timestamps of its own (its demuxer numbers the packets as it reads
    // them, and builds its index that way) is counted from its start.
    if (opened->iformat->flags & AVFMT_GENERIC_INDEX)
        return own >= 0 && size <= kMaxCountedBytes ? countPackets(&input, own, maxPixels) : -1.0;
    return measureTail(format, opened, stream, own);
}

qint64 ZupStreamLength::dataEnd(AVFormatContext *format, qint64 size)
{
    // A recording stopped short may be padded to its planned size with zero bytes: the last
    // packets lie before them. Read back a block at a time to the last byte that is not zero.
    std::vector<unsigned char> block(kZeroBlockBytes);
    static const std::vector<unsigned char> zeros(kZeroBlockBytes, 0);
    qint64 end = size;
    while (end > 0) {
        const qint64 at = std::max<qint64>(0, end - kZeroBlockBytes);
        const int want = int(end - at);
        if (avio_seek(format->pb, at, SEEK_SET) < 0)
            return size;
        const int got = avio_read(format->pb, block.data(), want);
        if (got != want)
            return size;
        if (std::memcmp(block.data(), zeros.data(), size_t(want)) == 0) {
            end = at;
            continue;
        }
        for (int i = want - 1; i >= 0; --i) {
            if (block[size_t(i)] != 0)
                return at + i + 1;
        }
        end = at;
    }
    return 0;
}

double ZupStreamLength::measureTail(AVFormatContext *format, const AVFormatContext *opened,
                                    int stream, int own)
{
    const AVStream *target = opened->streams[stream];
    int64_t start = target->start_time;
    if (start == AV_NOPTS_VALUE) {
        if (opened->start_time == AV_NOPTS_VALUE)
            return -1.0;
        start = av_rescale_q(opened->start_time, AV_TIME_BASE_Q, target->time_base);
    }
    const qint64 size = avio_size(format->pb);
    const qint64 end = dataEnd(format, size);
    if (end <= 0)
        return -1.0;
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return -1.0;
    int64_t last = AV_NOPTS_VALUE; // in the opened stream's time base
    for (qint64 window = kFirstTailBytes;; window *= kTailGrowth) {
        const qint64 from = std::max<qint64>(0, end - std::min(window, kMaxTailBytes));
        if (av_seek_frame(format, -1, from, AVSEEK_FLAG_BYTE) < 0)
            break;
        // A demuxer that reads by an index of its own rather than from the bytes it is sent to
        // would read the whole file from elsewhere: such packets end the measuring.
        qint64 budget = 2 * (end - from) + kFirstTailBytes;
        bool elsewhere = false;
        while (av_read_frame(format, packet) >= 0) {
            budget -= packet->size;
            elsewhere = (packet->pos >= 0 && packet->pos < from) || budget < 0;
            // The padding, or whatever the demuxer resynchronises on in it, holds nothing.
            const bool past = elsewhere || packet->pos >= end;
            if (own < 0 && sameStream(format, packet->stream_index, opened, stream))
                own = packet->stream_index;
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (!past && packet->stream_index == own && pts != AV_NOPTS_VALUE) {
                const AVStream *mine = format->streams[own];
                const int64_t packetEnd = av_rescale_q(pts + std::max<int64_t>(0, packet->duration),
                                                       mine->time_base, target->time_base);
                last = last == AV_NOPTS_VALUE ? packetEnd : std::max(last, packetEnd);
            }
            av_packet_unref(packet);
            if (past)
                break;
        }
        if (elsewhere) {
            last = AV_NOPTS_VALUE;
            break;
        }
        if (last != AV_NOPTS_VALUE || from == 0 || end - from >= kMaxTailBytes)
            break;
    }
    av_packet_free(&packet);
    if (last == AV_NOPTS_VALUE)
        return -1.0;
    // Timestamps that wrapped around once on the way (33 bits of 90 kHz: every 26.5 hours).
    if (last <= start && target->pts_wrap_bits > 0 && target->pts_wrap_bits < 63)
        last += int64_t(1) << target->pts_wrap_bits;
    return last > start ? double(last - start) * av_q2d(target->time_base) : -1.0;
}

double ZupStreamLength::countPackets(ZupMediaInput *input, int own, qint64 maxPixels)
{
    // A raw sound stream's packets have durations once its sample rate is known, which its
    // demuxer leaves to the probing of its first frames.
    const bool probed = input->probeStreams(maxPixels);
    AVFormatContext *format = input->format();
    AVPacket *packet = probed ? av_packet_alloc() : nullptr;
    if (!packet || own >= int(format->nb_streams)
        || av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
        av_packet_free(&packet);
        return -1.0;
    }
    const AVRational timeBase = format->streams[own]->time_base;
    int64_t total = 0;
    bool complete = true;
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == own) {
            if (packet->duration <= 0)
                complete = false;
            total += packet->duration;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return complete && total > 0 ? double(total) * av_q2d(timeBase) : -1.0;
}
