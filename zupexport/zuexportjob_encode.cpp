// Frame-exact export: the pictures of a segment are decoded from the keyframe before its start
// and those shown between its start and its end are encoded again; the sound is copied beside
// them, cut at the first and last picture.
#include "zuexportjob_p.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

using namespace ZuExportDetail;

namespace {

// Counted in the stream's time base. Zero or less means the length is unknown, and encodeSegment
// then falls back to the average frame rate.
int64_t frameDuration(const AVFrame *frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    return frame->duration;
#else
    return frame->pkt_duration;
#endif
}

// H.264 goes straight to libx264. Other codecs keep their own format if FFmpeg's default encoder
// for it is neither experimental nor hardware-bound; otherwise libx264 stands in, so the output's
// codec can differ from the source's. The result is null when libx264 is not built in, which
// openEncoder checks.
const AVCodec *encoderFor(AVCodecID id)
{
    if (id != AV_CODEC_ID_H264) {
        const AVCodec *own = avcodec_find_encoder(id);
        if (own && !(own->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)))
            return own;
    }
    return avcodec_find_encoder_by_name("libx264");
}

} // namespace

// With sound as the reference, m_decoder stays null and the result is still true; encodeSegment
// takes the null decoder as the sign to copy instead.
bool ZuExportJob::openDecoder()
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    if (ref->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return true; // sound alone is cut at its packets in every mode
    const AVCodec *codec = avcodec_find_decoder(ref->codecpar->codec_id);
    m_decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    // A missing codec or a failed allocation becomes an error code here, so the null context is
    // not touched below and both end in the same message.
    int code = m_decoder ? avcodec_parameters_to_context(m_decoder, ref->codecpar)
                         : AVERROR_DECODER_NOT_FOUND;
    if (code >= 0) {
        m_decoder->pkt_timebase = ref->time_base;
        m_decoder->thread_count = 0;
        code = avcodec_open2(m_decoder, codec, nullptr);
    }
    if (code < 0)
        return fail(tr("The pictures of \"%1\" cannot be decoded.").arg(m_settings.source));
    return true;
}

// Needs an open m_decoder and must run before the encoder is opened. Its values are defaults:
// openEncoder may replace the pixel format and time base afterwards, and startPiece sets its own
// thread count.
void ZuExportJob::describePictures(AVCodecContext *enc) const
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    enc->width = m_decoder->width;
    enc->height = m_decoder->height;
    enc->pix_fmt = m_decoder->pix_fmt;
    enc->sample_aspect_ratio = m_decoder->sample_aspect_ratio;
    enc->color_range = m_decoder->color_range;
    enc->color_primaries = m_decoder->color_primaries;
    enc->color_trc = m_decoder->color_trc;
    enc->colorspace = m_decoder->colorspace;
    enc->chroma_sample_location = m_decoder->chroma_sample_location;
    enc->time_base = ref->time_base;
    enc->framerate = av_guess_frame_rate(m_in, const_cast<AVStream *>(ref), nullptr);
    enc->thread_count = 0;
    // The encoder's greeting (its settings and statistics) is no news to the host's user.
    enc->log_level_offset = AV_LOG_VERBOSE - AV_LOG_INFO;
}

bool ZuExportJob::openEncoder(AVStream *out)
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    const AVCodec *codec = encoderFor(ref->codecpar->codec_id);
    if (!codec)
        return fail(
                tr("No encoder is available for the pictures of \"%1\".").arg(m_settings.source));
    // The previous encoder goes first, because a context that has been opened or flushed cannot
    // serve another output with new settings.
    avcodec_free_context(&m_encoder);
    m_encoder = avcodec_alloc_context3(codec);
    if (!m_encoder)
        return writeError(AVERROR(ENOMEM));
    AVCodecContext *enc = m_encoder;
    describePictures(enc);
    if (codec->pix_fmts) {
        bool supported = false;
        for (const AVPixelFormat *f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            supported = supported || *f == m_decoder->pix_fmt;
        // The closest format the encoder accepts is taken. It then differs from the decoded
        // pictures' format, which is what makes sendFrame convert them.
        if (!supported)
            enc->pix_fmt = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, m_decoder->pix_fmt, 0,
                                                             nullptr);
    }
    if (codec->supported_framerates && enc->framerate.num > 0 && enc->framerate.den > 0) {
        // Encoders of a fixed set of rates (MPEG-1 and -2) count in pictures.
        enc->time_base = av_inv_q(enc->framerate);
    }
    // Containers such as MP4 keep the codec's headers in the file header rather than in the
    // packets. The flag works only if it is set before the encoder is opened.
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary *options = nullptr;
    const QByteArray crf = QByteArray::number(qBound(0, m_settings.quality, 51));
    const QByteArray speed = m_settings.speed.isEmpty() ? QByteArray("veryfast")
                                                        : m_settings.speed.toLatin1();
    const QByteArray name = codec->name;
    if (name == "libx264" || name == "libx265") {
        av_dict_set(&options, "crf", crf.constData(), 0);
        av_dict_set(&options, "preset", speed.constData(), 0);
        if (name == "libx265")
            av_dict_set(&options, "x265-params", "log-level=error", 0);
    } else if (name.startsWith("libvpx") || name == "libaom-av1") {
        // These encoders' scale runs to 63, so the x264-style value is shifted: 18 becomes 28. A
        // bit rate of 0 next to it asks libvpx for constant quality instead of a bit rate target.
        av_dict_set(&options, "crf", QByteArray::number(qBound(0, m_settings.quality + 10, 63)), 0);
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "4", 0);
    } else {
        // A quantiser scale of 1 (best) .. 31: 18 on x264's scale is about 3.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        // The division is on integers: 18 gives 1 + 2 = 3, and 51 gives 1 + 6 = 7. FF_QP2LAMBDA
        // converts the scale to the unit global_quality is kept in.
        enc->global_quality = FF_QP2LAMBDA * qBound(1, 1 + m_settings.quality / 8, 31);
    }
    int code = avcodec_open2(enc, codec, &options);
    av_dict_free(&options);
    // Copied only after opening, since the encoder produces its extradata there and the output
    // stream needs it.
    if (code >= 0)
        code = avcodec_parameters_from_context(out->codecpar, enc);
    if (code < 0)
        return fail(tr("The encoder for the pictures of \"%1\" cannot be started.")
                            .arg(m_settings.source));
    return true;
}

// Writes whatever packets the encoder has ready; sendFrame calls it after each picture so they do
// not pile up. With flush the encoder is told that its input has ended and gives out the pictures
// it still holds. It takes no more frames after that, so flush belongs at the end of an output,
// not between the segments of a joined one.
bool ZuExportJob::drainEncoder(bool flush)
{
    if (flush)
        avcodec_send_frame(m_encoder, nullptr);
    const Carried &stream = *reference();
    AVStream *out = m_out->streams[stream.output];
    AVPacket *packet = av_packet_alloc();
    for (;;) {
        const int code = avcodec_receive_packet(m_encoder, packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            break;
        if (code < 0) {
            av_packet_free(&packet);
            return fail(tr("The pictures could not be encoded."));
        }
        // Packets may leave in another order than the pictures went in, so the duration is found
        // by timestamp. This has to come before the rescaling, as the keys are in the encoder's
        // time base.
        const auto known = m_durations.find(packet->pts);
        if (known != m_durations.end()) {
            packet->duration = known->second;
            m_durations.erase(known);
        }
        av_packet_rescale_ts(packet, m_encoder->time_base, out->time_base);
        packet->stream_index = stream.output;
        Carried &state = *reference();
        // Muxers want rising decoding times, but rescaling to a coarser time base can put two
        // packets on one tick: after 100, a second 100 is written as 101. lastDts is kept with the
        // stream, so the rule also holds from one call to the next.
        if (packet->dts != AV_NOPTS_VALUE && state.lastDts != AV_NOPTS_VALUE
            && packet->dts <= state.lastDts)
            packet->dts = state.lastDts + 1;
        if (packet->dts != AV_NOPTS_VALUE)
            state.lastDts = packet->dts;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // round; only the shell is freed here.
        const int written = av_interleaved_write_frame(m_out, packet);
        if (written < 0) {
            av_packet_free(&packet);
            return writeError(written);
        }
    }
    av_packet_free(&packet);
    return true;
}

bool ZuExportJob::encodeFrame(Segment &segment, AVFrame *frame)
{
    // Each picture is held until the next one arrives, which tells how long it is shown: the
    // encoder passes no durations on, and a variable frame rate needs them.
    const AVStream *ref = m_in->streams[m_referenceInput];
    const int64_t ts = toUs(frame->best_effort_timestamp, ref);
    bool ok = true;
    // With pictures at 0, 40000 and 120000 µs, the second sends the first with 40000 and the third
    // sends the second with 80000. The last one stays pending until encodeSegment sends it.
    if (m_pendingTs != AV_NOPTS_VALUE)
        ok = sendFrame(segment, ts - m_pendingTs);
    if (!m_pending)
        m_pending = av_frame_alloc();
    av_frame_unref(m_pending);
    if (!m_pending || av_frame_ref(m_pending, frame) < 0)
        return fail(tr("The pictures could not be encoded."));
    m_pendingTs = ts;
    return ok;
}

// Sends m_pending, not a frame passed in. segment.writtenStartUs must be set by then, because the
// output timestamps are counted from it.
bool ZuExportJob::sendFrame(Segment &segment, int64_t durationUs)
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    AVFrame *frame = m_pending;
    AVFrame *input = frame;
    // Cleared before anything can fail, so that the same picture is not sent a second time.
    m_pendingTs = AV_NOPTS_VALUE;
    // The encoder keeps the size and format it was opened with, so this also covers a source whose
    // pictures change size midway.
    if (frame->format != m_encoder->pix_fmt || frame->width != m_encoder->width
        || frame->height != m_encoder->height) {
        // Returns the same scaler while sizes and formats stay the same, otherwise frees it and
        // makes another, so the result has to be stored back.
        m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height,
                                        AVPixelFormat(frame->format), m_encoder->width,
                                        m_encoder->height, m_encoder->pix_fmt, SWS_BICUBIC, nullptr,
                                        nullptr, nullptr);
        if (!m_scaled)
            m_scaled = av_frame_alloc();
        if (!m_scaler || !m_scaled)
            return fail(tr("The pictures could not be converted for the encoder."));
        // A fresh buffer for each picture: the encoder may still refer to the previous one, and
        // scaling into it would alter a picture waiting to be encoded.
        av_frame_unref(m_scaled);
        m_scaled->format = m_encoder->pix_fmt;
        m_scaled->width = m_encoder->width;
        m_scaled->height = m_encoder->height;
        if (av_frame_get_buffer(m_scaled, 0) < 0)
            return fail(tr("The pictures could not be converted for the encoder."));
        sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, m_scaled->data,
                  m_scaled->linesize);
        av_frame_copy_props(m_scaled, frame);
        input = m_scaled;
    }
    const int64_t ts = toUs(frame->best_effort_timestamp, ref);
    // A picture at 10.04 s in a segment written from 10 s, which begins 5 s into a joined output,
    // gets 5.04 s.
    input->pts = av_rescale_q(fromUs(ts - segment.writtenStartUs + segment.offsetUs, ref),
                              ref->time_base, m_encoder->time_base);
    // The decoded picture still carries its type from the source; left in place, it could force
    // the encoder's choice of frame type.
    input->pict_type = AV_PICTURE_TYPE_NONE;
    m_durations[input->pts] = qMax<int64_t>(1,
                                            av_rescale_q(fromUs(durationUs, ref), ref->time_base,
                                                         m_encoder->time_base));
    const int code = avcodec_send_frame(m_encoder, input);
    av_frame_unref(frame);
    if (code < 0)
        return fail(tr("The pictures could not be encoded."));
    return drainEncoder(false);
}

// Seeks to the start, decodes from a keyframe and passes each picture to onFrame, which picks the
// opening picture, encodes up to the end and notes when it is reached. Other streams' packets go
// to handleOther in the same reading loop. If no picture is found, it can return true with
// writtenStartUs still unset.
bool ZuExportJob::encodeSegment(Segment &segment)
{
    if (!m_decoder)
        return copySegment(segment);
    const AVStream *ref = m_in->streams[m_referenceInput];
    AVFrame *frame = av_frame_alloc();
    AVFrame *held = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    int64_t target = segment.startUs;
    int64_t backoff = kFirstBackoffUs;
    int64_t lastTs = AV_NOPTS_VALUE;
    int64_t lastDuration = 0;
    bool ok = true;
    bool done = false;

    // Called for every decoded picture, in presentation order.
    bool landedLate = false;
    bool first = true;
    auto onFrame = [&](AVFrame *picture) -> bool {
        if (done)
            return true;
        const int64_t ts = toUs(picture->best_effort_timestamp, ref);
        if (ts == AV_NOPTS_VALUE)
            return true;
        if (segment.writtenStartUs == AV_NOPTS_VALUE) {
            if (ts <= segment.startUs + kStartToleranceUs) {
                // The latest picture at or before the start is the one shown there.
                av_frame_unref(held);
                av_frame_ref(held, picture);
                first = false;
                return true;
            }
            // No picture at or before the start has come since the seek, so the seek landed too
            // late. At the source's origin there is nothing earlier to try, and the first picture
            // is accepted.
            if (first && target > m_originUs) {
                landedLate = true;
                return true;
            }
            first = false;
            AVFrame *opening = held->buf[0] ? held : picture;
            // The order matters: the written start is set first, then finishSegmentStart runs, and
            // only then is a picture encoded, since its timestamp is relative to that start.
            segment.writtenStartUs = toUs(opening->best_effort_timestamp, ref);
            if (!finishSegmentStart(segment))
                return false;
            if (opening == held) {
                lastTs = segment.writtenStartUs;
                if (!encodeFrame(segment, held))
                    return false;
                av_frame_unref(held);
            }
        }
        if (lastTs != AV_NOPTS_VALUE && ts <= lastTs)
            return true;
        // The end is exclusive: a picture starting exactly there is left out, but its timestamp
        // still tells how long the last one is shown.
        if (ts >= segment.endUs) {
            done = true;
            if (lastTs != AV_NOPTS_VALUE)
                lastDuration = ts - lastTs;
            return true;
        }
        lastTs = ts;
        const int64_t duration = frameDuration(picture);
        lastDuration = duration > 0 ? toUs(duration, ref) : 0;
        reportProgress(segment, ts);
        return encodeFrame(segment, picture);
    };
    auto receive = [&]() -> bool {
        for (;;) {
            const int code = avcodec_receive_frame(m_decoder, frame);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0)
                return true; // a damaged picture is skipped, as a player would
            const bool fine = onFrame(frame);
            av_frame_unref(frame);
            if (!fine)
                return false;
            if (landedLate)
                return true;
        }
    };

    for (;;) {
        if (!seekTo(m_in, target)) {
            ok = false;
            break;
        }
        // Drops pictures left from the previous position and ends the draining state that a null
        // packet at the end of the source puts the decoder in; without it no new packets would be
        // accepted.
        avcodec_flush_buffers(m_decoder);
        av_frame_unref(held);
        landedLate = false;
        first = true;
        // After a seek that lands between keyframes nothing decodes cleanly before the next one.
        bool keySeen = false;
        bool eof = false;
        while (ok && !landedLate) {
            ok = readPacket(m_in, packet, &eof);
            if (!ok)
                break;
            if (eof) {
                avcodec_send_packet(m_decoder, nullptr);
                ok = receive();
                break;
            }
            if (packet->stream_index == m_referenceInput) {
                keySeen = keySeen || (packet->flags & AV_PKT_FLAG_KEY);
                if (!done && keySeen) {
                    avcodec_send_packet(m_decoder, packet);
                    ok = receive();
                }
            } else if (carriedFor(packet->stream_index)
                       && (packet->pts != AV_NOPTS_VALUE || packet->dts != AV_NOPTS_VALUE)) {
                ok = handleOther(segment, packet);
                const int64_t ts = toUs(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts,
                                        m_in->streams[packet->stream_index]);
                // The pictures are complete, but sound from before the end may be stored after
                // them. With an end at 20 s, reading goes on until another stream's packet lies
                // beyond 22 s.
                if (done && ts > segment.endUs + kInterleaveUs) {
                    av_packet_unref(packet);
                    break;
                }
            }
            av_packet_unref(packet);
            if (done && m_carried.size() == 1)
                break;
        }
        if (ok && landedLate) {
            av_packet_unref(packet);
            // The next try reads these packets again from an earlier position, so keeping them
            // would write them twice.
            for (AVPacket *p : segment.early)
                av_packet_free(&p);
            segment.early.clear();
            // For a start at 10 s the tries go to 9, 7 and 3 s and then to the origin, where
            // landing late is no longer possible and the search ends.
            target = qMax(m_originUs, target - backoff);
            backoff *= 2;
            continue;
        }
        break;
    }
    if (ok && segment.writtenStartUs == AV_NOPTS_VALUE && held->buf[0]) {
        // The segment ends with the source: its one picture is the last one.
        segment.writtenStartUs = toUs(held->best_effort_timestamp, ref);
        lastTs = segment.writtenStartUs;
        ok = finishSegmentStart(segment) && encodeFrame(segment, held);
        const int64_t duration = frameDuration(held);
        lastDuration = duration > 0 ? toUs(duration, ref) : 0;
    }
    if (ok && lastTs != AV_NOPTS_VALUE) {
        if (lastDuration <= 0)
            lastDuration = frameUs(ref);
        segment.writtenEndUs = lastTs + lastDuration;
        // The last picture has no successor in the segment to send it. If it starts at 9.96 s and
        // the next one in the source at 10 s, it is sent with 40 ms.
        if (m_pendingTs != AV_NOPTS_VALUE)
            ok = sendFrame(segment, segment.writtenEndUs - m_pendingTs);
    }
    // The decoder is flushed for the next segment; an encoder of a joined output runs on.
    av_frame_free(&frame);
    av_frame_free(&held);
    av_packet_free(&packet);
    if (ok && segment.writtenStartUs != AV_NOPTS_VALUE)
        ok = finishSegment(segment);
    // Done on failure too, as handleOther may have left packets with the segment.
    segment.releasePackets();
    return ok;
}
