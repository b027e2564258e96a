// Smart export of H.264: the pictures from a start between keyframes to the next keyframe, and
// those at the end that copying cannot close off, are encoded again; everything between is
// copied. The pieces go into the copied stream with parameter sets of their own (under an id the
// source does not use), so the copied pictures keep finding the source's.
#include "zuexportjob_p.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

using namespace ZuExportDetail;

namespace {

// The unsigned Exp-Golomb number at bit \a *bit of \a data; -1 past the end.
int readUe(const uint8_t *data, int size, int *bit)
{
    int zeros = 0;
    auto next = [&]() -> int {
        if (*bit >= size * 8)
            return -1;
        const int value = (data[*bit / 8] >> (7 - *bit % 8)) & 1;
        ++*bit;
        return value;
    };
    for (int b = next(); b == 0; b = next()) {
        if (++zeros > 16)
            return -1;
    }
    int value = 0;
    for (int i = 0; i < zeros; ++i) {
        const int b = next();
        if (b < 0)
            return -1;
        value = value * 2 + b;
    }
    return (1 << zeros) - 1 + value;
}

// The id of the first sequence parameter set in \a extradata (a configuration record or start
// codes); 0 when there is none to read.
int sourceSpsId(const uint8_t *extradata, int size)
{
    const uint8_t *sps = nullptr;
    int spsSize = 0;
    if (size > 8 && extradata[0] == 1 && (extradata[5] & 0x1f) > 0) {
        spsSize = qMin(int(AV_RB16(extradata + 6)), size - 8);
        sps = extradata + 8;
    } else {
        for (int i = 0; i + 4 < size; ++i) {
            if (extradata[i] == 0 && extradata[i + 1] == 0 && extradata[i + 2] == 1
                && (extradata[i + 3] & 0x1f) == 7) {
                sps = extradata + i + 3;
                spsSize = size - i - 3;
                break;
            }
        }
    }
    if (!sps || spsSize < 5)
        return 0;
    int bit = 0;
    const int id = readUe(sps + 4, spsSize - 4, &bit);
    return id < 0 ? 0 : id;
}

// Rewrites a packet of start-code separated NAL units into length-prefixed ones.
bool toLengthPrefixed(AVPacket *packet, int lengthSize)
{
    const uint8_t *data = packet->data;
    const int size = packet->size;
    QByteArray out;
    out.reserve(size + 16);
    int i = 0;
    auto findStart = [&](int from) {
        for (int k = from; k + 2 < size; ++k) {
            if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
                return k;
        }
        return size;
    };
    i = findStart(0);
    while (i < size) {
        const int begin = i + 3;
        int end = findStart(begin);
        const int next = end;
        while (end > begin && data[end - 1] == 0)
            --end; // the zero of a four-byte start code, or trailing padding
        const int length = end - begin;
        if (length > 0) {
            for (int b = lengthSize - 1; b >= 0; --b)
                out.append(char((length >> (8 * b)) & 0xff));
            out.append(reinterpret_cast<const char *>(data + begin), length);
        }
        i = next;
    }
    AVBufferRef *buffer = av_buffer_alloc(out.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!buffer)
        return false;
    memcpy(buffer->data, out.constData(), out.size());
    memset(buffer->data + out.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_buffer_unref(&packet->buf);
    packet->buf = buffer;
    packet->data = buffer->data;
    packet->size = int(out.size());
    return true;
}

const char *x264Profile(int profile)
{
    switch (profile) {
    case FF_PROFILE_H264_BASELINE:
    case FF_PROFILE_H264_CONSTRAINED_BASELINE:
        return "baseline";
    case FF_PROFILE_H264_MAIN:
        return "main";
    case FF_PROFILE_H264_HIGH:
        return "high";
    case FF_PROFILE_H264_HIGH_422:
        return "high422";
    case FF_PROFILE_H264_HIGH_444_PREDICTIVE:
        return "high444";
    default:
        return nullptr;
    }
}

} // namespace

QString ZuExportJob::smartRefusal() const
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    const AVCodecParameters *par = ref->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO)
        return QString(); // sound alone is cut exactly at its packets
    const QString name = m_settings.source;
    if (par->codec_id != AV_CODEC_ID_H264)
        return tr("Smart export works on H.264 pictures only; \"%1\" is exported frame-exact "
                  "instead.")
                .arg(name);
    if (!avcodec_find_encoder_by_name("libx264"))
        return tr("Smart export needs the x264 encoder, which is not installed; \"%1\" is "
                  "exported frame-exact instead.")
                .arg(name);
    const AVPixelFormat format = AVPixelFormat(par->format);
    const bool plain = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P
            || format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUV444P;
    if (!plain || !x264Profile(par->profile))
        return tr("Smart export cannot match the picture format of \"%1\"; it is exported "
                  "frame-exact instead.")
                .arg(name);
    return QString();
}

bool ZuExportJob::openSmartEncoder()
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    const AVCodecParameters *par = ref->codecpar;
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    avcodec_free_context(&m_encoder);
    m_encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_encoder)
        return fail(tr("The encoder for the pictures of \"%1\" cannot be started.")
                            .arg(m_settings.source));
    AVCodecContext *enc = m_encoder;
    describePictures(enc);
    // No reordering: the piece then fits before the copied pictures' decoding times.
    enc->max_b_frames = 0;

    m_avccLengthSize = par->extradata_size > 4 && par->extradata[0] == 1
            ? (par->extradata[4] & 3) + 1
            : 0;
    const int id = sourceSpsId(par->extradata, par->extradata_size) == 1 ? 2 : 1;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "crf", QByteArray::number(qBound(0, m_settings.quality, 51)), 0);
    av_dict_set(&options, "preset",
                m_settings.speed.isEmpty() ? "veryfast" : m_settings.speed.toLatin1().constData(),
                0);
    av_dict_set(&options, "profile", x264Profile(par->profile), 0);
    if (par->level > 0)
        av_dict_set(&options, "level", QByteArray::number(par->level / 10.0, 'f', 1), 0);
    av_dict_set(&options, "x264-params", QByteArray("sps-id=") + QByteArray::number(id), 0);
    const int code = avcodec_open2(enc, codec, &options);
    av_dict_free(&options);
    if (code < 0)
        return fail(tr("The encoder for the pictures of \"%1\" cannot be started.")
                            .arg(m_settings.source));
    m_smartPiece = true;
    m_durations.clear();
    return true;
}

bool ZuExportJob::closeSmartEncoder(Segment &segment)
{
    if (!m_encoder)
        return true;
    bool ok = true;
    if (m_pendingTs != AV_NOPTS_VALUE) {
        const AVStream *ref = m_in->streams[m_referenceInput];
        const bool known = segment.nextPictureUs != AV_NOPTS_VALUE
                && segment.nextPictureUs != INT64_MAX && segment.nextPictureUs > m_pendingTs;
        ok = sendFrame(segment, known ? segment.nextPictureUs - m_pendingTs : frameUs(ref));
    }
    ok = ok && drainEncoder(true);
    avcodec_free_context(&m_encoder);
    m_smartPiece = false;
    m_pendingTs = AV_NOPTS_VALUE;
    m_durations.clear();
    return ok;
}

bool ZuExportJob::smartPacket(AVPacket *packet)
{
    if (m_avccLengthSize > 0 && !toLengthPrefixed(packet, m_avccLengthSize))
        return writeError(AVERROR(ENOMEM));
    if (packet->pts != AV_NOPTS_VALUE)
        packet->dts = packet->pts - fromUs(m_smartDelayUs, m_in->streams[m_referenceInput]);
    return true;
}

bool ZuExportJob::smartSegment(Segment &segment, bool *handled)
{
    *handled = m_decoder != nullptr;
    if (!m_decoder)
        return true; // sound alone: its packets are cut exactly as they are
    const AVStream *ref = m_in->streams[m_referenceInput];
    std::deque<AVPacket *> buffer;
    size_t keyIndex = 0;
    bool ok = findStartKeyframe(segment, &buffer, &keyIndex);
    auto freeBuffer = [&buffer] {
        for (AVPacket *p : buffer)
            av_packet_free(&p);
        buffer.clear();
    };
    if (!ok || buffer.empty()) {
        freeBuffer();
        *handled = ok; // nothing found: the exact path says so
        return ok;
    }
    // Reading stopped only once decoding had passed the start, so every picture from the keyframe
    // to the start is buffered: the latest of them is the one shown at the start.
    const AVPacket *key = buffer[keyIndex];
    const int64_t keyUs = toUs(timestampOf(key), ref);
    int64_t shownUs = keyUs;
    for (size_t i = keyIndex; i < buffer.size(); ++i) {
        if (buffer[i]->stream_index != m_referenceInput)
            continue;
        const int64_t ts = toUs(timestampOf(buffer[i]), ref);
        if (ts <= segment.startUs + kStartToleranceUs)
            shownUs = qMax(shownUs, ts);
    }
    segment.writtenStartUs = shownUs;
    m_smartDelayUs = key->dts != AV_NOPTS_VALUE ? qMax<int64_t>(0, keyUs - toUs(key->dts, ref)) : 0;

    enum Phase { Head, Copy, Done };
    Phase phase = shownUs != keyUs ? Head : Copy;
    int64_t copyFromUs = phase == Copy ? keyUs : AV_NOPTS_VALUE;
    std::vector<AVPacket *> copied;
    AVFrame *frame = av_frame_alloc();
    bool sawKey = false;
    if (phase == Head) {
        avcodec_flush_buffers(m_decoder);
        ok = openSmartEncoder();
    }

    // The head: decoded from the keyframe, encoded from the start to the next keyframe or the end.
    auto decodeHead = [&](const AVPacket *p) -> bool {
        // Pictures before the start that nothing refers to need no decoding.
        m_decoder->skip_frame = p && toUs(timestampOf(p), ref) < shownUs ? AVDISCARD_NONREF
                                                                         : AVDISCARD_DEFAULT;
        avcodec_send_packet(m_decoder, p);
        for (;;) {
            const int code = avcodec_receive_frame(m_decoder, frame);
            if (code < 0)
                return true;
            const int64_t ts = toUs(frame->best_effort_timestamp, ref);
            bool fine = true;
            if (ts >= segment.endUs) {
                if (segment.nextPictureUs == AV_NOPTS_VALUE || ts < segment.nextPictureUs)
                    segment.nextPictureUs = ts;
            } else if (ts >= shownUs) {
                fine = encodeFrame(segment, frame);
            }
            av_frame_unref(frame);
            if (!fine)
                return false;
        }
    };
    auto endHead = [&](int64_t untilUs) -> bool {
        const bool fine = decodeHead(nullptr);
        if (segment.nextPictureUs == AV_NOPTS_VALUE || untilUs < segment.nextPictureUs)
            segment.nextPictureUs = untilUs;
        return fine && closeSmartEncoder(segment);
    };
    auto process = [&](AVPacket *p) -> bool {
        if (p->stream_index != m_referenceInput)
            return handleOther(segment, p);
        const int64_t ts = toUs(timestampOf(p), ref);
        const int64_t dts = p->dts == AV_NOPTS_VALUE ? ts : toUs(p->dts, ref);
        if (phase == Head) {
            if ((p->flags & AV_PKT_FLAG_KEY) && sawKey) {
                if (!endHead(ts))
                    return false;
                segment.nextPictureUs = AV_NOPTS_VALUE;
                copyFromUs = ts;
                phase = Copy;
            } else if (dts >= segment.endUs) {
                phase = Done; // the segment ends before the next keyframe
                return endHead(INT64_MAX);
            } else {
                sawKey = true;
                return decodeHead(p);
            }
        }
        if (phase == Copy) {
            if (dts >= segment.endUs) {
                phase = Done;
            } else {
                // Leading pictures of an open group are in the head already.
                if (ts >= copyFromUs)
                    copied.push_back(av_packet_clone(p));
                return true;
            }
        }
        if (segment.nextPictureUs == AV_NOPTS_VALUE || ts < segment.nextPictureUs)
            segment.nextPictureUs = ts >= segment.endUs ? ts : segment.nextPictureUs;
        return true;
    };

    ok = ok && finishSegmentStart(segment);
    for (size_t i = 0; ok && i < buffer.size(); ++i) {
        if (buffer[i]->stream_index != m_referenceInput || i >= keyIndex)
            ok = process(buffer[i]);
    }
    freeBuffer();
    AVPacket *packet = av_packet_alloc();
    while (ok) {
        bool eof = false;
        ok = readPacket(packet, &eof);
        if (!ok || eof)
            break;
        if (carriedFor(packet->stream_index) && timestampOf(packet) != AV_NOPTS_VALUE) {
            const int64_t ts = toUs(timestampOf(packet), m_in->streams[packet->stream_index]);
            ok = process(packet);
            reportProgress(segment, ts);
            if (phase == Done && ts > segment.endUs + kInterleaveUs) {
                av_packet_unref(packet);
                break;
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (ok && phase == Head)
        ok = endHead(INT64_MAX); // the source ended first
    m_decoder->skip_frame = AVDISCARD_DEFAULT;
    if (ok && copyFromUs != AV_NOPTS_VALUE)
        ok = writeSmartTail(segment, copied, copyFromUs);
    for (AVPacket *p : copied)
        av_packet_free(&p);
    av_frame_free(&frame);
    if (ok) {
        if (segment.nextPictureUs == AV_NOPTS_VALUE || segment.nextPictureUs == INT64_MAX)
            segment.writtenEndUs = qMax(segment.writtenEndUs, segment.writtenStartUs)
                    + frameUs(ref);
        else
            segment.writtenEndUs = segment.nextPictureUs;
        ok = finishSegment(segment);
    }
    segment.releasePackets();
    return ok;
}

bool ZuExportJob::writeSmartTail(Segment &segment, std::vector<AVPacket *> &copied,
                                 int64_t firstCopiedUs)
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    const size_t n = copied.size();
    std::vector<int64_t> pts(n);
    for (size_t i = 0; i < n; ++i)
        pts[i] = toUs(timestampOf(copied[i]), ref);
    std::vector<int64_t> laterMin(n + 1, INT64_MAX);
    for (size_t i = n; i-- > 0;)
        laterMin[i] = qMin(pts[i], laterMin[i + 1]);
    // The longest run in decoding order that holds exactly the pictures up to its latest one,
    // all before the end: it can be copied and ends cleanly.
    size_t closed = 0;
    int64_t closedMax = firstCopiedUs - 1;
    int64_t runMax = INT64_MIN;
    for (size_t i = 0; i < n; ++i) {
        runMax = qMax(runMax, pts[i]);
        if (runMax >= segment.endUs)
            break;
        if (runMax < laterMin[i + 1]) {
            closed = i + 1;
            closedMax = runMax;
        }
    }
    bool ok = true;
    for (size_t i = 0; ok && i < closed; ++i)
        ok = writePacket(segment, *reference(), copied[i]);
    int64_t next = INT64_MAX;
    bool tail = false;
    for (size_t i = closed; i < n; ++i) {
        if (pts[i] >= segment.endUs)
            next = qMin(next, pts[i]);
        else if (pts[i] > closedMax)
            tail = true;
    }
    if (next != INT64_MAX)
        segment.nextPictureUs = segment.nextPictureUs == AV_NOPTS_VALUE
                ? next
                : qMin(segment.nextPictureUs, next);
    if (!ok || !tail)
        return ok;

    // The pictures after the closed run that belong to the segment, encoded as a piece of their
    // own. They are decoded from the last keyframe before them that all of them are shown after:
    // nothing shown after a keyframe refers to a picture before it, so the groups of pictures
    // before that one need no decoding.
    size_t firstTail = n;
    int64_t firstTailUs = INT64_MAX;
    for (size_t i = closed; i < n; ++i) {
        if (pts[i] > closedMax && pts[i] < segment.endUs) {
            firstTail = qMin(firstTail, i);
            firstTailUs = qMin(firstTailUs, pts[i]);
        }
    }
    size_t from = 0;
    for (size_t i = 1; i <= firstTail && i < n; ++i) {
        if ((copied[i]->flags & AV_PKT_FLAG_KEY) && pts[i] <= firstTailUs)
            from = i;
    }
    avcodec_flush_buffers(m_decoder);
    ok = openSmartEncoder();
    AVFrame *frame = av_frame_alloc();
    auto receive = [&]() -> bool {
        for (;;) {
            if (avcodec_receive_frame(m_decoder, frame) < 0)
                return true;
            const int64_t ts = toUs(frame->best_effort_timestamp, ref);
            bool fine = true;
            if (ts > closedMax && ts < segment.endUs)
                fine = encodeFrame(segment, frame);
            av_frame_unref(frame);
            if (!fine)
                return false;
        }
    };
    for (size_t i = from; ok && i < n; ++i) {
        // Only the references of the closed run are needed, to decode the pictures after it.
        m_decoder->skip_frame = pts[i] <= closedMax ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        avcodec_send_packet(m_decoder, copied[i]);
        ok = receive();
    }
    m_decoder->skip_frame = AVDISCARD_DEFAULT;
    if (ok) {
        avcodec_send_packet(m_decoder, nullptr);
        ok = receive();
    }
    av_frame_free(&frame);
    if (segment.nextPictureUs == AV_NOPTS_VALUE)
        segment.nextPictureUs = m_pendingTs == AV_NOPTS_VALUE ? INT64_MAX
                                                              : m_pendingTs + frameUs(ref);
    return ok && closeSmartEncoder(segment);
}
