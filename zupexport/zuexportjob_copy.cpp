// Packet copy: where a segment starts, which packets belong to it, and how their timestamps are
// moved so that every output (and every part of a joined one) starts at zero.
#include "zuexportjob_p.h"

using namespace ZuExportDetail;

namespace {

void freeAll(std::vector<AVPacket *> *packets)
{
    for (AVPacket *p : *packets)
        av_packet_free(&p);
    packets->clear();
}

} // namespace

bool ZuExportJob::seekTo(AVFormatContext *in, int64_t absoluteUs)
{
    if (absoluteUs > m_originUs
        && avformat_seek_file(in, -1, INT64_MIN, absoluteUs, absoluteUs, 0) >= 0)
        return true;
    // From the very beginning. A timestamp search (MPEG-TS) can land past the first keyframe
    // even when asked for the start, so where the demuxer allows it the start is a byte position.
    if (!(in->iformat->flags & AVFMT_NO_BYTE_SEEK)
        && av_seek_frame(in, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return true;
    if (avformat_seek_file(in, -1, INT64_MIN, INT64_MIN, INT64_MIN, 0) >= 0)
        return true;
    return fail(tr("The source \"%1\" cannot be searched.").arg(m_settings.source));
}

bool ZuExportJob::findStartKeyframe(AVFormatContext *in, int64_t startUs,
                                    std::deque<AVPacket *> *buffer, size_t *keyIndex)
{
    const AVStream *ref = in->streams[m_referenceInput];
    int64_t target = startUs;
    int64_t backoff = kFirstBackoffUs;
    for (;;) {
        for (AVPacket *p : *buffer)
            av_packet_free(&p);
        buffer->clear();
        if (!seekTo(in, target))
            return false;
        bool found = false;
        bool landedLate = false;
        for (;;) {
            AVPacket *packet = av_packet_alloc();
            bool eof = false;
            if (!readPacket(in, packet, &eof)) {
                av_packet_free(&packet);
                return false;
            }
            if (eof) {
                av_packet_free(&packet);
                break;
            }
            if (!carriedFor(packet->stream_index) || timestampOf(packet) == AV_NOPTS_VALUE) {
                av_packet_free(&packet);
                continue;
            }
            buffer->push_back(packet);
            if (packet->stream_index != m_referenceInput)
                continue;
            const int64_t ts = toUs(timestampOf(packet), ref);
            if (packet->flags & AV_PKT_FLAG_KEY) {
                if (ts <= startUs + kStartToleranceUs) {
                    *keyIndex = buffer->size() - 1;
                    found = true;
                    continue;
                }
                if (!found) {
                    // Landed after the start: look again from earlier, unless nothing is earlier.
                    if (target > m_originUs) {
                        landedLate = true;
                    } else {
                        *keyIndex = buffer->size() - 1;
                        found = true;
                    }
                }
                break;
            }
            // Once decoding passes the start no later keyframe can be shown before it.
            if (found && packet->dts != AV_NOPTS_VALUE
                && toUs(packet->dts, ref) > startUs + kStartToleranceUs)
                break;
        }
        if (landedLate || (!found && target > m_originUs && !buffer->empty())) {
            target = qMax(m_originUs, target - backoff);
            backoff *= 2;
            continue;
        }
        return true;
    }
}

bool ZuExportJob::copySegment(Segment &segment)
{
    std::deque<AVPacket *> buffer;
    size_t keyIndex = 0;
    bool ok = findStartKeyframe(m_in, segment.startUs, &buffer, &keyIndex);
    const AVStream *ref = m_in->streams[m_referenceInput];
    if (ok && !buffer.empty()) {
        segment.writtenStartUs = toUs(timestampOf(buffer[keyIndex]), ref);
        segment.writtenEndUs = segment.writtenStartUs;
    }
    bool stop = false;
    for (size_t i = 0; i < buffer.size(); ++i) {
        AVPacket *packet = buffer[i];
        buffer[i] = nullptr;
        const bool before = packet->stream_index == m_referenceInput && i < keyIndex;
        if (ok && !before && !stop) {
            ok = handleCopied(segment, packet);
            stop = segment.referenceDone
                    && toUs(timestampOf(packet), m_in->streams[packet->stream_index])
                            > qMax(segment.endUs, segment.writtenEndUs) + kInterleaveUs;
        }
        av_packet_free(&packet);
    }
    while (ok && !stop && segment.writtenStartUs != AV_NOPTS_VALUE) {
        AVPacket *packet = av_packet_alloc();
        bool eof = false;
        ok = readPacket(m_in, packet, &eof);
        if (ok && !eof && carriedFor(packet->stream_index)
            && timestampOf(packet) != AV_NOPTS_VALUE) {
            ok = handleCopied(segment, packet);
            stop = segment.referenceDone
                    && toUs(timestampOf(packet), m_in->streams[packet->stream_index])
                            > qMax(segment.endUs, segment.writtenEndUs) + kInterleaveUs;
            reportProgress(segment, toUs(timestampOf(packet), m_in->streams[packet->stream_index]));
        }
        av_packet_free(&packet);
        if (eof)
            break;
    }
    if (ok)
        ok = finishSegment(segment);
    segment.releasePackets();
    return ok;
}

bool ZuExportJob::handleCopied(Segment &segment, AVPacket *packet)
{
    if (packet->stream_index != m_referenceInput)
        return handleOther(segment, packet);
    const AVStream *ref = m_in->streams[m_referenceInput];
    const int64_t ts = toUs(timestampOf(packet), ref);
    auto passOver = [&segment](int64_t skipped) {
        if (segment.latestWrittenUs != AV_NOPTS_VALUE && skipped > segment.latestWrittenUs
            && (segment.nextPictureUs == AV_NOPTS_VALUE || skipped < segment.nextPictureUs))
            segment.nextPictureUs = skipped;
    };
    if (segment.referenceDone) {
        passOver(ts);
        return true;
    }
    const int64_t dts = packet->dts == AV_NOPTS_VALUE ? ts : toUs(packet->dts, ref);
    if (dts >= segment.endUs && !segment.referenceClosing) {
        // Decoding order has passed the end: nothing later is shown before it, except pictures
        // between the end and a reference past it that was written.
        segment.referenceClosing = true;
        std::vector<AVPacket *> held;
        held.swap(segment.heldReference);
        bool ok = true;
        for (AVPacket *p : held) {
            const int64_t heldTs = toUs(timestampOf(p), ref);
            if (ok && segment.latestWrittenUs != AV_NOPTS_VALUE && heldTs < segment.latestWrittenUs)
                ok = writePacket(segment, *reference(), p);
            else
                passOver(heldTs);
        }
        freeAll(&held);
        if (!ok)
            return false;
    }
    if (segment.referenceClosing) {
        if (segment.latestWrittenUs == AV_NOPTS_VALUE || ts >= segment.latestWrittenUs
            || (packet->flags & AV_PKT_FLAG_KEY)) {
            segment.referenceDone = true;
            passOver(ts);
            return true;
        }
        return writePacket(segment, *reference(), packet);
    }
    if (ts < segment.writtenStartUs)
        return true; // a leading picture of an open group: it needs what came before
    if (ts >= segment.endUs) {
        // Past the end, but a picture before the end may still be predicted from it.
        segment.heldReference.push_back(av_packet_clone(packet));
        return true;
    }
    const Carried &stream = *reference();
    for (AVPacket *held : segment.heldReference) {
        if (!writePacket(segment, stream, held))
            return false;
    }
    freeAll(&segment.heldReference);
    return writePacket(segment, stream, packet);
}

// Whether a packet of sound or subtitles belongs before \a endUs: sound when more than half of
// it lies before, so that the sound of a segment ends within half a frame of its pictures and
// two segments meet at a seam without a frame too many.
bool ZuExportJob::beforeEnd(const AVPacket *packet, int64_t endUs) const
{
    const AVStream *in = m_in->streams[packet->stream_index];
    const int64_t ts = toUs(timestampOf(packet), in);
    if (in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return ts < endUs;
    return ts + toUs(packet->duration, in) / 2 < endUs;
}

bool ZuExportJob::handleOther(Segment &segment, AVPacket *packet)
{
    if (segment.writtenStartUs == AV_NOPTS_VALUE) {
        segment.early.push_back(av_packet_clone(packet));
        return true;
    }
    const AVStream *in = m_in->streams[packet->stream_index];
    const int64_t ts = toUs(timestampOf(packet), in);
    if (ts < segment.writtenStartUs)
        return true;
    // Subtitles wait for the segment's end too, which cuts the last one short where it ends.
    if (!beforeEnd(packet, segment.endUs) || in->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // The pictures may end later than asked (keyframe mode): decided when they are done.
        if (ts < segment.endUs + 2 * kInterleaveUs)
            segment.late.push_back(av_packet_clone(packet));
        return true;
    }
    return writePacket(segment, *carriedFor(packet->stream_index), packet);
}

bool ZuExportJob::finishSegmentStart(Segment &segment)
{
    // What other streams sent before the first picture was known, now that it is.
    std::vector<AVPacket *> early;
    early.swap(segment.early);
    bool ok = true;
    for (AVPacket *packet : early) {
        if (ok)
            ok = handleOther(segment, packet);
    }
    freeAll(&early);
    return ok;
}

bool ZuExportJob::finishSegment(Segment &segment)
{
    // Pictures held past the end were not needed after all; the last one written lasts until
    // the next one.
    for (AVPacket *held : segment.heldReference) {
        const int64_t ts = toUs(timestampOf(held), m_in->streams[m_referenceInput]);
        if (segment.latestWrittenUs != AV_NOPTS_VALUE && ts > segment.latestWrittenUs
            && (segment.nextPictureUs == AV_NOPTS_VALUE || ts < segment.nextPictureUs))
            segment.nextPictureUs = ts;
    }
    freeAll(&segment.heldReference);
    if (segment.nextPictureUs != AV_NOPTS_VALUE && !reference()->encoded)
        segment.writtenEndUs = segment.nextPictureUs;
    segment.referenceDone = true;
    bool ok = finishSegmentStart(segment);
    // Sound and subtitles go on as long as the last picture lasts.
    for (AVPacket *packet : segment.late) {
        if (!ok || !beforeEnd(packet, segment.writtenEndUs))
            continue;
        const AVStream *in = m_in->streams[packet->stream_index];
        if (in->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && packet->duration > 0) {
            const int64_t left = fromUs(segment.writtenEndUs, in) - timestampOf(packet);
            packet->duration = qBound<int64_t>(1, left, packet->duration);
        }
        ok = writePacket(segment, *carriedFor(packet->stream_index), packet);
    }
    freeAll(&segment.late);
    return ok;
}

bool ZuExportJob::writePacket(Segment &segment, const Carried &stream, AVPacket *packet)
{
    const AVStream *in = m_in->streams[stream.input];
    AVStream *out = m_out->streams[stream.output];
    Carried &state = *carriedFor(stream.input);
    if (stream.reference) {
        const int64_t ts = toUs(timestampOf(packet), in);
        int64_t duration = packet->duration > 0 ? toUs(packet->duration, in) : 0;
        if (duration == 0)
            duration = frameUs(in);
        segment.writtenEndUs = qMax(segment.writtenEndUs, ts + duration);
        segment.latestWrittenUs = segment.latestWrittenUs == AV_NOPTS_VALUE
                ? ts
                : qMax(segment.latestWrittenUs, ts);
    }
    const int64_t shift = fromUs(segment.writtenStartUs - segment.offsetUs, in);
    AVPacket *copy = av_packet_clone(packet);
    if (!copy)
        return writeError(AVERROR(ENOMEM));
    if (copy->pts != AV_NOPTS_VALUE)
        copy->pts -= shift;
    if (copy->dts != AV_NOPTS_VALUE)
        copy->dts -= shift;
    av_packet_rescale_ts(copy, in->time_base, out->time_base);
    copy->stream_index = stream.output;
    copy->pos = -1;

    if (stream.type == AVMEDIA_TYPE_AUDIO && state.lastEnd != AV_NOPTS_VALUE
        && copy->pts != AV_NOPTS_VALUE && copy->pts < state.lastEnd) {
        // At a seam the sound of two segments may overlap by part of a frame: a frame that
        // overlaps by half or more is left out, a smaller overlap is closed up.
        if (state.lastEnd - copy->pts >= qMax<int64_t>(1, copy->duration / 2)) {
            av_packet_free(&copy);
            return true;
        }
        const int64_t move = state.lastEnd - copy->pts;
        copy->pts += move;
        if (copy->dts != AV_NOPTS_VALUE)
            copy->dts += move;
    }
    // Some demuxers (Matroska) give a keyframe no decoding time; within a joined output it must
    // still follow the packet before it.
    if (copy->dts == AV_NOPTS_VALUE && state.lastDts != AV_NOPTS_VALUE)
        copy->dts = state.lastDts + 1;
    if (copy->dts != AV_NOPTS_VALUE && state.lastDts != AV_NOPTS_VALUE
        && copy->dts <= state.lastDts) {
        copy->dts = state.lastDts + 1;
        if (copy->pts != AV_NOPTS_VALUE && copy->pts < copy->dts)
            copy->pts = copy->dts;
    }
    if (copy->dts != AV_NOPTS_VALUE)
        state.lastDts = copy->dts;
    if (copy->pts != AV_NOPTS_VALUE)
        state.lastEnd = qMax(state.lastEnd == AV_NOPTS_VALUE ? INT64_MIN : state.lastEnd,
                             copy->pts + copy->duration);
    const int code = av_interleaved_write_frame(m_out, copy);
    av_packet_free(&copy);
    if (code < 0)
        return writeError(code);
    return true;
}
