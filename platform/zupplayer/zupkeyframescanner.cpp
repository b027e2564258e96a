#include "zupkeyframescanner_p.h"

#include "zupmediainput_p.h"
#include "zupsourceinfo_p.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

/// Packets read after a seek to a keyframe of the index before its own must have come.
constexpr int kMaxPacketsAfterSeek = 64;

/// Whether the index of \a stream lists every picture (as a sample table does) rather than a
/// few points to seek to, so that its keyframes are all the stream's keyframes.
bool indexListsEveryPicture(AVStream *stream)
{
    return stream->nb_frames > 0 && avformat_index_get_entries_count(stream) >= stream->nb_frames;
}

/// A packet's time in seconds of stream time; false when it carries none.
bool packetTime(const AVPacket *packet, double timeBase, double *time)
{
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE)
        return false;
    *time = double(ts) * timeBase;
    return true;
}

/// The index's keyframes. The index holds decoding times, and a picture is shown later when
/// pictures are reordered, so each keyframe's own packet is read for its presentation time: a
/// seek and one packet per keyframe. False when a seek does not land on the index's packet
/// (the caller reads the stream instead).
bool keyframesFromIndex(AVFormatContext *format, int target, const std::atomic<bool> &abort,
                        std::vector<double> *times)
{
    AVStream *stream = format->streams[target];
    const double timeBase = av_q2d(stream->time_base);
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return false;
    bool ok = true;
    const int count = avformat_index_get_entries_count(stream);
    for (int i = 0; ok && i < count; ++i) {
        const AVIndexEntry *entry = avformat_index_get_entry(stream, i);
        if (!entry || !(entry->flags & AVINDEX_KEYFRAME))
            continue;
        const int64_t wantedPos = entry->pos;
        // Not backward: a demuxer that seeks by presentation time would land a keyframe early.
        if (abort.load() || av_seek_frame(format, target, entry->timestamp, 0) < 0) {
            ok = false;
            break;
        }
        bool found = false;
        for (int n = 0; !found && n < kMaxPacketsAfterSeek; ++n) {
            if (av_read_frame(format, packet) < 0)
                break;
            if (packet->stream_index == target) {
                double time = 0.0;
                found = packet->pos == wantedPos && (packet->flags & AV_PKT_FLAG_KEY)
                        && packetTime(packet, timeBase, &time);
                if (found)
                    times->push_back(time);
                n = found ? n : kMaxPacketsAfterSeek; // another packet: the seek missed
            }
            av_packet_unref(packet);
        }
        ok = found;
    }
    av_packet_free(&packet);
    return ok;
}

/// Reads the packets of the wanted stream from the start, the others discarded unread where the
/// demuxer allows. False when cancelled or when reading failed before the end.
bool keyframesFromPackets(AVFormatContext *format, const ZupKeyframeRequest &request,
                          const std::atomic<bool> &abort, std::vector<double> *times)
{
    const auto matches = [&](unsigned index) {
        return request.matchById ? format->streams[index]->id == request.streamId
                                 : int(index) == request.streamIndex;
    };
    // Streams a transport stream's demuxer meets while reading join the list as they come.
    unsigned known = 0;
    int target = -1;
    const auto learnStreams = [&] {
        for (; known < format->nb_streams; ++known) {
            if (target < 0 && matches(known))
                target = int(known);
            else
                format->streams[known]->discard = AVDISCARD_ALL;
        }
    };
    learnStreams();
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return false;
    bool complete = false;
    int errors = 0;
    qint64 pictures = 0;
    while (!abort.load()) {
        const int ret = av_read_frame(format, packet);
        if (ret < 0) {
            if (ret == AVERROR_EOF || (format->pb && format->pb->eof_reached)) {
                complete = true;
                break;
            }
            if (ret == AVERROR_EXIT || ++errors > kZupMaxReadErrors)
                break;
            continue;
        }
        errors = 0;
        if (format->nb_streams > known)
            learnStreams();
        if (packet->stream_index == target) {
            const bool key = packet->flags & AV_PKT_FLAG_KEY;
            if (request.countPictures) {
                if (key)
                    times->push_back(request.startSec + double(pictures) * request.frameDuration);
                ++pictures;
            } else if (key) {
                double time = 0.0;
                if (packetTime(packet, av_q2d(format->streams[target]->time_base), &time))
                    times->push_back(time);
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return complete;
}

} // namespace

ZupKeyframeRequest ZupKeyframeRequest::of(const ZupMediaInput &input, const ZupSourceInfo &info)
{
    ZupKeyframeRequest request;
    request.startSec = info.startSec;
    request.frameDuration = info.frameDuration;
    if (info.synthetic) {
        request.synthetic = info.spec.video;
        request.spec = info.spec;
        return request;
    }
    const AVFormatContext *format = input.format();
    if (!format || input.videoStream() < 0 || input.videoStream() >= int(format->nb_streams))
        return request;
    request.path = input.path();
    request.data = input.memoryData();
    request.streamIndex = input.videoStream();
    request.streamId = format->streams[request.streamIndex]->id;
    request.matchById = format->iformat->flags & AVFMT_SHOW_IDS;
    request.countPictures = input.seekByReopen();
    return request;
}

ZupKeyframeScanner::~ZupKeyframeScanner()
{
    cancel();
}

void ZupKeyframeScanner::start(const ZupKeyframeRequest &request, Done done)
{
    cancel();
    m_abort = false;
    m_thread = std::thread([this, request, done = std::move(done)] {
        std::vector<double> times;
        const bool complete = scan(request, m_abort, &times);
        if (!m_abort.load() && done)
            done(std::move(times), complete);
    });
}

void ZupKeyframeScanner::cancel()
{
    m_abort = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool ZupKeyframeScanner::scan(const ZupKeyframeRequest &request, const std::atomic<bool> &abort,
                              std::vector<double> *times)
{
    times->clear();
    if (request.synthetic) {
        const qint64 frames = request.spec.frameCount();
        times->reserve(size_t(qMax<qint64>(0, frames)));
        for (qint64 i = 0; i < frames && !abort.load(); ++i)
            times->push_back(request.spec.framePts(i));
        return !abort.load();
    }
    if (request.streamIndex < 0)
        return true; // no pictures, no keyframes
    ZupMediaInput input(&abort);
    if (!input.openDemuxer(request.path, request.data))
        return false;
    AVFormatContext *format = input.format();
    bool complete = false;
    bool listed = false;
    int target = -1;
    for (unsigned i = 0; target < 0 && i < format->nb_streams; ++i) {
        if (request.matchById ? format->streams[i]->id == request.streamId
                              : int(i) == request.streamIndex)
            target = int(i);
    }
    if (!request.countPictures && target >= 0 && indexListsEveryPicture(format->streams[target])) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (int(i) != target)
                format->streams[i]->discard = AVDISCARD_ALL;
        }
        listed = keyframesFromIndex(format, target, abort, times);
        complete = listed;
        if (!listed && !abort.load()) {
            // The index did not lead where it said: read the stream from the top instead.
            times->clear();
            if (!input.openDemuxer(request.path, request.data))
                return false;
            format = input.format();
        }
    }
    if (!listed && !abort.load())
        complete = keyframesFromPackets(format, request, abort, times);
    std::sort(times->begin(), times->end());
    times->erase(std::unique(times->begin(), times->end()), times->end());
    return complete && !abort.load();
}
