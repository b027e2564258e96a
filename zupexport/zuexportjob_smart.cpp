// Smart export of H.264: the pictures from a start between keyframes to the next keyframe, and
// those at the end that copying cannot close off, are encoded again; everything between is
// copied. The pieces go into the copied stream with parameter sets of their own (under an id the
// source does not use), so the copied pictures keep finding the source's.
//
// Each piece has its own decoder and encoder and runs on the job's pool, so that the pieces of
// the segment being written and of the next few are made at once; the writer copies, and takes
// each piece when it gets there.
#include "zuexportjob_p.h"
#include "zuh264restart_p.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

extern "C" {
#include <libavutil/cpu.h>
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

namespace ZuExportDetail {

struct SmartPiece
{
    // Made by the job before the piece runs; afterwards only the piece touches them.
    AVCodecParameters *parameters = nullptr; // the source's pictures
    AVRational timeBase{1, 25}; // the source stream's, for every time below
    AVCodecContext *encoder = nullptr; // set up, not yet open
    AVDictionary *options = nullptr;
    std::vector<AVPacket *> input; // decoding order, from a keyframe
    std::vector<int64_t> wanted; // sorted: the timestamps of the pictures encoded again
    int64_t delay = 0; // decoding time = presentation time - delay, as in the source
    int64_t until = AV_NOPTS_VALUE; // the picture after the last wanted one, if known
    int64_t frameDuration = 1; // for the last picture when that one is not known
    int threads = 1;
    int avccLengthSize = 0; // NAL length field of the source's packets; 0 for start codes

    std::atomic<bool> abort{false};

    // Results, valid once finished.
    std::vector<AVPacket *> output; // source timestamps, in the source's form
    enum Failure { None, Decoding, Encoding, Converting };
    Failure failure = None;

    ~SmartPiece()
    {
        for (std::vector<AVPacket *> *list : {&input, &output}) {
            for (AVPacket *p : *list)
                av_packet_free(&p);
        }
        avcodec_parameters_free(&parameters);
        avcodec_free_context(&encoder);
        av_dict_free(&options);
    }

    void run()
    {
        if (!abort)
            make();
        // What the writer does not take is not needed any more.
        for (AVPacket *p : input)
            av_packet_free(&p);
        input.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        m_done.notify_all();
    }

    bool waitFor(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; });
    }

private:
    bool isWanted(int64_t ts) const { return std::binary_search(wanted.begin(), wanted.end(), ts); }

    bool failWith(Failure what)
    {
        failure = what;
        return false;
    }

    void make()
    {
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext *decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        int code = decoder ? avcodec_parameters_to_context(decoder, parameters)
                           : AVERROR_DECODER_NOT_FOUND;
        if (code >= 0) {
            decoder->pkt_timebase = timeBase;
            decoder->thread_count = threads;
            code = avcodec_open2(decoder, codec, nullptr);
        }
        if (code < 0) {
            avcodec_free_context(&decoder);
            failWith(Decoding);
            return;
        }
        if (avcodec_open2(encoder, encoder->codec, &options) < 0) {
            avcodec_free_context(&decoder);
            failWith(Encoding);
            return;
        }
        AVFrame *frame = av_frame_alloc();
        AVFrame *pending = av_frame_alloc();
        AVPacket *packet = av_packet_alloc();
        bool ok = frame && pending && packet;
        int64_t pendingTs = AV_NOPTS_VALUE;
        std::map<int64_t, int64_t> durations;

        auto drain = [&]() -> bool {
            for (;;) {
                code = avcodec_receive_packet(encoder, packet);
                if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                    return true;
                if (code < 0)
                    return failWith(Encoding);
                const auto known = durations.find(packet->pts);
                if (known != durations.end()) {
                    packet->duration = known->second;
                    durations.erase(known);
                }
                if (avccLengthSize > 0 && !toLengthPrefixed(packet, avccLengthSize))
                    return failWith(Encoding);
                if (packet->pts != AV_NOPTS_VALUE)
                    packet->dts = packet->pts - delay;
                output.push_back(av_packet_clone(packet));
                av_packet_unref(packet);
                if (!output.back())
                    return failWith(Encoding);
            }
        };
        // Each picture waits for the next one, which tells how long it is shown.
        auto send = [&](int64_t duration) -> bool {
            if (pending->format != encoder->pix_fmt || pending->width != encoder->width
                || pending->height != encoder->height)
                return failWith(Converting);
            pending->pts = pendingTs;
            pending->pict_type = AV_PICTURE_TYPE_NONE;
            durations[pendingTs] = qMax<int64_t>(1, duration);
            pendingTs = AV_NOPTS_VALUE;
            code = avcodec_send_frame(encoder, pending);
            av_frame_unref(pending);
            if (code < 0)
                return failWith(Encoding);
            return drain();
        };
        auto receive = [&]() -> bool {
            for (;;) {
                if (avcodec_receive_frame(decoder, frame) < 0)
                    return true; // a damaged picture is skipped, as a player would
                const int64_t ts = frame->best_effort_timestamp;
                bool fine = true;
                if (ts != AV_NOPTS_VALUE && isWanted(ts)) {
                    if (pendingTs != AV_NOPTS_VALUE)
                        fine = send(ts - pendingTs);
                    if (fine) {
                        av_frame_move_ref(pending, frame);
                        pendingTs = ts;
                    }
                }
                av_frame_unref(frame);
                if (!fine)
                    return false;
            }
        };
        for (size_t i = 0; ok && i < input.size(); ++i) {
            if (abort) {
                ok = false;
                break;
            }
            // Pictures that are not encoded again are decoded only where others refer to them.
            decoder->skip_frame = isWanted(timestampOf(input[i])) ? AVDISCARD_DEFAULT
                                                                  : AVDISCARD_NONREF;
            avcodec_send_packet(decoder, input[i]);
            ok = receive();
        }
        if (ok) {
            avcodec_send_packet(decoder, nullptr);
            ok = receive();
        }
        if (ok && pendingTs != AV_NOPTS_VALUE)
            ok = send(until != AV_NOPTS_VALUE && until > pendingTs ? until - pendingTs
                                                                   : frameDuration);
        if (ok) {
            avcodec_send_frame(encoder, nullptr);
            ok = drain();
        }
        av_packet_free(&packet);
        av_frame_free(&pending);
        av_frame_free(&frame);
        avcodec_free_context(&decoder);
    }

    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
};

} // namespace ZuExportDetail

std::shared_ptr<SmartPiece> ZuExportJob::startPiece(std::vector<AVPacket *> &packets,
                                                    std::vector<int64_t> wanted, int64_t delayUs,
                                                    int64_t untilUs)
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    const AVCodecParameters *par = ref->codecpar;
    auto piece = std::make_shared<SmartPiece>();
    piece->input.swap(packets);
    std::sort(wanted.begin(), wanted.end());
    piece->wanted = std::move(wanted);
    piece->timeBase = ref->time_base;
    piece->delay = fromUs(delayUs, ref);
    piece->until = untilUs == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : fromUs(untilUs, ref);
    piece->frameDuration = qMax<int64_t>(1, fromUs(frameUs(ref), ref));
    piece->threads = m_pieceThreads;
    piece->avccLengthSize = par->extradata_size > 4 && par->extradata[0] == 1
            ? (par->extradata[4] & 3) + 1
            : 0;
    piece->parameters = avcodec_parameters_alloc();
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    piece->encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!piece->parameters || avcodec_parameters_copy(piece->parameters, par) < 0
        || !piece->encoder) {
        fail(tr("The encoder for the pictures of \"%1\" cannot be started.").arg(m_settings.source));
        return nullptr;
    }
    AVCodecContext *enc = piece->encoder;
    describePictures(enc);
    enc->thread_count = m_pieceThreads;
    // No reordering: the piece then fits before the copied pictures' decoding times.
    enc->max_b_frames = 0;

    // The parameters of the copied stream: profile, level, size and picture format are the
    // source's. Unless a speed was asked for, the few pictures are encoded with x264's fastest
    // settings, deblocked, and with the 8x8 transform that High profiles have (and CABAC for
    // Main), so that their parameter sets name the source's profile: at the same constant
    // quality they come out as close to the source as veryfast's, in a larger file.
    const char *profile = x264Profile(par->profile);
    QByteArray params = "sps-id="
            + QByteArray::number(sourceSpsId(par->extradata, par->extradata_size) == 1 ? 2 : 1);
    QByteArray preset = m_settings.speed.toLatin1();
    if (preset.isEmpty()) {
        preset = "ultrafast";
        params += ":deblock=1";
        if (qstrncmp(profile, "high", 4) == 0)
            params += ":8x8dct=1";
        else if (qstrcmp(profile, "main") == 0)
            params += ":cabac=1";
    }
    av_dict_set(&piece->options, "crf", QByteArray::number(qBound(0, m_settings.quality, 51)), 0);
    av_dict_set(&piece->options, "preset", preset.constData(), 0);
    av_dict_set(&piece->options, "profile", profile, 0);
    if (par->level > 0)
        av_dict_set(&piece->options, "level", QByteArray::number(par->level / 10.0, 'f', 1), 0);
    av_dict_set(&piece->options, "x264-params", params.constData(), 0);

    if (!m_pool) {
        m_pool.reset(new QThreadPool);
        m_pool->setMaxThreadCount(qMax(1, qMin(av_cpu_count(), m_pieceAhead * 2)));
    }
    m_pool->start([piece] { piece->run(); });
    return piece;
}

bool ZuExportJob::awaitPiece(Segment &segment, SmartPiece &piece)
{
    while (!piece.waitFor(50)) {
        if (!checkCancelAndSource())
            return false;
    }
    switch (piece.failure) {
    case SmartPiece::None:
        break;
    case SmartPiece::Decoding:
        return fail(tr("The pictures of \"%1\" cannot be decoded.").arg(m_settings.source));
    case SmartPiece::Encoding:
        return fail(tr("The pictures could not be encoded."));
    case SmartPiece::Converting:
        return fail(tr("The pictures could not be converted for the encoder."));
    }
    bool ok = true;
    for (AVPacket *p : piece.output) {
        if (ok)
            ok = writePacket(segment, *reference(), p);
        av_packet_free(&p);
    }
    piece.output.clear();
    return ok;
}

void ZuExportJob::stopPieces()
{
    for (auto &entry : m_plans) {
        for (SmartPiece *piece : {entry.second.head.get(), entry.second.tail.get()}) {
            if (piece)
                piece->abort = true;
        }
    }
    if (m_pool)
        m_pool->waitForDone();
    m_plans.clear();
}

namespace {

// Packets of the pictures from a keyframe on, read from a buffer first and then from a source.
class PictureReader
{
public:
    PictureReader(std::deque<AVPacket *> &buffer, size_t keyIndex, int stream)
        : m_buffer(buffer), m_next(keyIndex), m_stream(stream)
    { }
    ~PictureReader()
    {
        for (AVPacket *p : m_buffer)
            av_packet_free(&p);
        m_buffer.clear();
    }
    /// The next picture's packet (the caller's), nullptr at the end; false when reading failed.
    template<typename Read>
    bool next(AVPacket **packet, const Read &read)
    {
        *packet = nullptr;
        while (m_next < m_buffer.size()) {
            AVPacket *p = m_buffer[m_next];
            m_buffer[m_next++] = nullptr;
            if (p && p->stream_index == m_stream) {
                *packet = p;
                return true;
            }
            av_packet_free(&p);
        }
        for (;;) {
            AVPacket *p = av_packet_alloc();
            bool eof = false;
            if (!p || !read(p, &eof)) {
                av_packet_free(&p);
                return false;
            }
            if (eof) {
                av_packet_free(&p);
                return true;
            }
            if (p->stream_index == m_stream && timestampOf(p) != AV_NOPTS_VALUE) {
                *packet = p;
                return true;
            }
            av_packet_free(&p);
        }
    }

private:
    std::deque<AVPacket *> &m_buffer;
    size_t m_next;
    int m_stream;
};

} // namespace

bool ZuExportJob::planSmart(int index)
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    if (!m_scan) {
        // As many pieces at once as there are processors, each with a share of them.
        const int cores = qMax(1, av_cpu_count());
        const int pieces = qMax(1, qMin(cores, 2 * int(m_settings.segments.size())));
        m_pieceThreads = qMax(1, cores / pieces);
        m_pieceAhead = qMax(1, pieces / 2);
        const QByteArray path = QFile::encodeName(m_settings.source);
        int code = avformat_open_input(&m_scan, path.constData(), nullptr, nullptr);
        if (code >= 0)
            code = avformat_find_stream_info(m_scan, nullptr);
        if (code < 0 || m_scan->nb_streams != m_in->nb_streams)
            return fail(tr("The source \"%1\" cannot be searched.").arg(m_settings.source));
    }
    SmartPlan &plan = m_plans[index];
    const int64_t startUs = m_originUs + m_settings.segments.at(index).start;
    const int64_t endUs = m_originUs + m_settings.segments.at(index).end;
    std::deque<AVPacket *> buffer;
    size_t keyIndex = 0;
    bool ok = findStartKeyframe(m_scan, startUs, &buffer, &keyIndex);
    if (ok && !buffer.empty() && buffer.back()->stream_index == m_referenceInput
        && (buffer.back()->flags & AV_PKT_FLAG_KEY)
        && toUs(timestampOf(buffer.back()), ref) > startUs + kStartToleranceUs) {
        // The search ends at the next keyframe, but in an open group the pictures decoded
        // after it may be shown before the start: read on until decoding has passed it.
        for (;;) {
            AVPacket *p = av_packet_alloc();
            bool eof = false;
            ok = p ? readPacket(m_scan, p, &eof)
                   : fail(tr("The source \"%1\" cannot be searched.").arg(m_settings.source));
            if (!ok || eof) {
                av_packet_free(&p);
                break;
            }
            buffer.push_back(p);
            if (p->stream_index == m_referenceInput && p->dts != AV_NOPTS_VALUE
                && toUs(p->dts, ref) > startUs + kStartToleranceUs)
                break;
        }
    }
    PictureReader reader(buffer, keyIndex, m_referenceInput);
    if (!ok || buffer.empty())
        return ok; // nothing at the start: the writer says so
    // Reading stopped only once decoding had passed the start, so every picture from the keyframe
    // to the start is buffered: the latest of them is the one shown at the start.
    const AVPacket *key = buffer[keyIndex];
    const int64_t keyUs = toUs(timestampOf(key), ref);
    int64_t shownUs = keyUs;
    for (size_t i = keyIndex; i < buffer.size(); ++i) {
        if (buffer[i]->stream_index != m_referenceInput)
            continue;
        const int64_t ts = toUs(timestampOf(buffer[i]), ref);
        if (ts <= startUs + kStartToleranceUs)
            shownUs = qMax(shownUs, ts);
    }
    const int64_t delayUs = key->dts != AV_NOPTS_VALUE
            ? qMax<int64_t>(0, keyUs - toUs(key->dts, ref))
            : 0;
    plan.empty = false;
    plan.shownUs = shownUs;
    auto read = [this](AVPacket *p, bool *eof) { return readPacket(m_scan, p, eof); };
    auto nextAfter = [&plan, endUs](int64_t ts) {
        if (ts >= endUs && (plan.nextUs == AV_NOPTS_VALUE || ts < plan.nextUs))
            plan.nextUs = ts;
    };

    // The next picture's packet and its times; false at the end, or where reading failed.
    auto nextPicture = [&](AVPacket **p, int64_t *ts, int64_t *dts) {
        if (!reader.next(p, read)) {
            ok = false;
            return false;
        }
        if (!*p)
            return false;
        *ts = toUs(timestampOf(*p), ref);
        *dts = (*p)->dts == AV_NOPTS_VALUE ? *ts : toUs((*p)->dts, ref);
        return true;
    };

    // The head: from the keyframe to the next one, or to the end where that comes first.
    std::vector<AVPacket *> head;
    std::vector<int64_t> wanted;
    AVPacket *copyKey = nullptr; // the first copied keyframe's packet, once read
    bool ended = false;
    AVPacket *packet = nullptr;
    int64_t ts = 0;
    int64_t dts = 0;
    if (shownUs == keyUs) {
        plan.copyFromUs = keyUs;
    } else {
        while (nextPicture(&packet, &ts, &dts)) {
            if (!ended && (packet->flags & AV_PKT_FLAG_KEY) && !head.empty()) {
                plan.copyFromUs = ts;
                copyKey = packet;
                break;
            }
            nextAfter(ts);
            if (ended || dts >= endUs) {
                // Past the end, decoding order reaches the first picture after it soon.
                ended = true;
                av_packet_free(&packet);
                if (plan.nextUs != AV_NOPTS_VALUE && dts >= plan.nextUs)
                    break;
                continue;
            }
            if (ts >= shownUs && ts < endUs)
                wanted.push_back(timestampOf(packet));
            head.push_back(packet);
        }
    }
    // An open group: pictures decoded after the first copied keyframe and shown before it refer
    // to the group before, which is not copied. They are left out of the copy and encoded again
    // with the head, from the keyframe's own packet and those decoded up to them. Every picture
    // shown before the keyframe is decoded before then, so the look ends there.
    std::deque<AVPacket *> after; // decoding order, handed on to the end's planning
    int64_t headDelayUs = delayUs;
    if (ok && copyKey && !ended) {
        const int64_t keyDtsUs = copyKey->dts == AV_NOPTS_VALUE ? plan.copyFromUs
                                                                : toUs(copyKey->dts, ref);
        size_t leading = 0; // packets up to the last picture taken, past the keyframe
        int64_t lastUs = INT64_MIN;
        while (nextPicture(&packet, &ts, &dts)) {
            after.push_back(packet);
            if ((packet->flags & AV_PKT_FLAG_KEY) || dts >= plan.copyFromUs || dts >= endUs)
                break;
            nextAfter(ts);
            if (ts < plan.copyFromUs && ts >= shownUs && ts < endUs) {
                wanted.push_back(timestampOf(packet));
                leading = after.size();
                lastUs = qMax(lastUs, ts);
            }
        }
        if (ok && leading > 0) {
            for (size_t i = 0; ok && i <= leading; ++i) {
                head.push_back(av_packet_clone(i == 0 ? copyKey : after[i - 1]));
                ok = head.back() != nullptr;
            }
            if (!ok)
                fail(tr("The pictures could not be encoded."));
            // The head's decoding times end before the keyframe's, one picture ahead of it.
            headDelayUs = qMax(delayUs, lastUs + frameUs(ref) - keyDtsUs);
        }
    }
    if (ok && !wanted.empty()) {
        int64_t untilUs = plan.copyFromUs;
        if (plan.nextUs != AV_NOPTS_VALUE && (untilUs == AV_NOPTS_VALUE || plan.nextUs < untilUs))
            untilUs = plan.nextUs;
        plan.head = startPiece(head, std::move(wanted), headDelayUs, untilUs);
        ok = plan.head != nullptr;
    }
    for (AVPacket *p : head)
        av_packet_free(&p);
    if (ok && plan.copyFromUs != AV_NOPTS_VALUE) {
        auto next = [&](AVPacket **p) {
            if (!after.empty()) {
                *p = after.front();
                after.pop_front();
                return true;
            }
            return reader.next(p, read);
        };
        ok = planSmartEnd(copyKey, next, endUs, delayUs, plan);
    } else {
        av_packet_free(&copyKey);
    }
    for (AVPacket *p : after)
        av_packet_free(&p);
    return ok;
}

bool ZuExportJob::planSmartEnd(AVPacket *first, const std::function<bool(AVPacket **)> &next,
                               int64_t endUs, int64_t delayUs, SmartPlan &plan)
{
    const AVStream *ref = m_in->streams[m_referenceInput];
    // Every picture up to the latest keyframe before the end is copied; of that keyframe's group,
    // the longest run in decoding order that holds exactly the pictures up to its latest one, all
    // before the end, is copied too, and the pictures after that run are encoded again. The
    // packets are read on from the head, not found by a search: decoding times are known then.
    std::vector<AVPacket *> group; // decoding order, before the end
    auto freeGroup = [&group] {
        for (AVPacket *g : group)
            av_packet_free(&g);
        group.clear();
    };
    bool past = false;
    for (AVPacket *p = first;; p = nullptr) {
        if (!p && !next(&p)) {
            freeGroup();
            return false;
        }
        if (!p)
            break;
        const int64_t ts = toUs(timestampOf(p), ref);
        const int64_t dts = p->dts == AV_NOPTS_VALUE ? ts : toUs(p->dts, ref);
        if (ts >= endUs && (plan.nextUs == AV_NOPTS_VALUE || ts < plan.nextUs))
            plan.nextUs = ts;
        past = past || dts >= endUs;
        if (!past && (p->flags & AV_PKT_FLAG_KEY)) {
            freeGroup(); // copied whole
            plan.groupKeyUs = ts;
        }
        if (!past)
            group.push_back(p);
        else
            av_packet_free(&p);
        // Nothing decoded later is shown before what decoding has reached.
        if (past && plan.nextUs != AV_NOPTS_VALUE && dts >= plan.nextUs)
            break;
    }
    if (group.empty())
        return true;

    // Leading pictures of an open group at the first copied keyframe belong to the head.
    std::vector<int64_t> pts;
    std::vector<size_t> at;
    for (size_t i = 0; i < group.size(); ++i) {
        const int64_t ts = toUs(timestampOf(group[i]), ref);
        if (ts >= plan.copyFromUs) {
            pts.push_back(ts);
            at.push_back(i);
        }
    }
    const size_t n = pts.size();
    std::vector<int64_t> laterMin(n + 1, INT64_MAX);
    for (size_t i = n; i-- > 0;)
        laterMin[i] = qMin(pts[i], laterMin[i + 1]);
    size_t closed = 0;
    int64_t runMax = INT64_MIN;
    for (size_t i = 0; i < n; ++i) {
        runMax = qMax(runMax, pts[i]);
        if (runMax >= endUs)
            break;
        if (runMax < laterMin[i + 1]) {
            closed = i + 1;
            plan.closedMaxUs = runMax;
        }
    }
    std::vector<int64_t> wanted;
    size_t last = 0;
    int64_t firstUs = INT64_MAX;
    for (size_t i = closed; i < n; ++i) {
        if (pts[i] < endUs) {
            wanted.push_back(timestampOf(group[at[i]]));
            last = at[i];
            firstUs = qMin(firstUs, pts[i]);
        }
    }
    bool ok = true;
    if (!wanted.empty()) {
        std::vector<AVPacket *> input;
        if (firstUs >= plan.groupKeyUs) {
            // Nothing shown after a keyframe refers to a picture before it: the group's own
            // packets are enough, up to the last picture encoded again.
            input.assign(group.begin(), group.begin() + last + 1);
            group.erase(group.begin(), group.begin() + last + 1);
        } else {
            // A leading picture of an open group: decoded from the keyframe before it.
            std::deque<AVPacket *> earlier;
            size_t earlierKey = 0;
            ok = findStartKeyframe(m_scan, firstUs, &earlier, &earlierKey);
            PictureReader reader(earlier, earlierKey, m_referenceInput);
            auto read = [this](AVPacket *p, bool *eof) { return readPacket(m_scan, p, eof); };
            while (ok) {
                AVPacket *p = nullptr;
                ok = reader.next(&p, read);
                if (!ok || !p)
                    break;
                if (p->pts != AV_NOPTS_VALUE && p->pts == group[last]->pts) {
                    input.push_back(p);
                    break;
                }
                input.push_back(p);
            }
        }
        if (ok) {
            plan.tail = startPiece(input, std::move(wanted), delayUs, plan.nextUs);
            ok = plan.tail != nullptr;
        }
        for (AVPacket *p : input)
            av_packet_free(&p);
    }
    freeGroup();
    return ok;
}

bool ZuExportJob::smartSegment(Segment &segment, bool *handled)
{
    *handled = m_decoder != nullptr;
    if (!m_decoder)
        return true; // sound alone: its packets are cut exactly as they are
    const int count = int(m_settings.segments.size());
    while (m_plannedUpTo < qMin(count, segment.index + 1 + m_pieceAhead)) {
        if (!planSmart(m_plannedUpTo))
            return false;
        ++m_plannedUpTo;
    }
    SmartPlan plan = m_plans[segment.index];
    m_plans.erase(segment.index);
    if (plan.empty)
        return true; // nothing found: said by the caller
    const AVStream *ref = m_in->streams[m_referenceInput];
    segment.writtenStartUs = plan.shownUs;

    std::deque<AVPacket *> buffer;
    size_t keyIndex = 0;
    bool ok = findStartKeyframe(m_in, segment.startUs, &buffer, &keyIndex);
    if (ok && plan.head)
        ok = awaitPiece(segment, *plan.head);
    ok = ok && finishSegmentStart(segment);

    bool copying = false;
    bool inGroup = false;
    std::unique_ptr<ZuH264Restart> restart; // copying from an open group's keyframe
    bool picturesDone = false;
    auto process = [&](AVPacket *p) -> bool {
        if (p->stream_index != m_referenceInput)
            return handleOther(segment, p);
        const int64_t ts = toUs(timestampOf(p), ref);
        const int64_t dts = p->dts == AV_NOPTS_VALUE ? ts : toUs(p->dts, ref);
        if (picturesDone || dts >= segment.endUs) {
            picturesDone = true;
            return true;
        }
        const bool key = p->flags & AV_PKT_FLAG_KEY;
        // The head's pictures come from its piece.
        if (!copying && key && ts == plan.copyFromUs) {
            copying = true;
            const AVCodecParameters *par = ref->codecpar;
            restart = std::make_unique<ZuH264Restart>(par->extradata, par->extradata_size,
                                                      par->extradata_size > 4
                                                                      && par->extradata[0] == 1
                                                              ? (par->extradata[4] & 3) + 1
                                                              : 0);
            if (restart->isIdr(p))
                restart.reset(); // a closed group: copied as it is
        }
        inGroup = inGroup || (copying && key && ts == plan.groupKeyUs);
        if (!copying || ts < plan.copyFromUs || (inGroup && ts > plan.closedMaxUs)) {
            // A picture of the open group left out: those after it are numbered without it.
            if (copying && restart && ts < plan.copyFromUs && !restart->skip(p))
                return fail(tr("The pictures of \"%1\" cannot be decoded.").arg(m_settings.source));
            return true;
        }
        if (restart && !restart->rewrite(p)) {
            if (restart->started())
                return fail(tr("The pictures of \"%1\" cannot be decoded.").arg(m_settings.source));
            restart.reset(); // a keyframe it cannot read: copied as it is
        }
        return writePacket(segment, *reference(), p);
    };
    for (size_t i = 0; i < buffer.size(); ++i) {
        if (ok && (buffer[i]->stream_index != m_referenceInput || i >= keyIndex))
            ok = process(buffer[i]);
        av_packet_free(&buffer[i]);
    }
    buffer.clear();
    AVPacket *packet = av_packet_alloc();
    while (ok) {
        bool eof = false;
        ok = readPacket(m_in, packet, &eof);
        if (!ok || eof)
            break;
        if (carriedFor(packet->stream_index) && timestampOf(packet) != AV_NOPTS_VALUE) {
            const int64_t ts = toUs(timestampOf(packet), m_in->streams[packet->stream_index]);
            ok = process(packet);
            reportProgress(segment, ts);
            if (picturesDone && ts > segment.endUs + kInterleaveUs) {
                av_packet_unref(packet);
                break;
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (ok && plan.tail)
        ok = awaitPiece(segment, *plan.tail);
    if (ok) {
        // The last picture lasts until the next one; at the source's end, as long as it did.
        segment.nextPictureUs = plan.nextUs;
        ok = finishSegment(segment);
    }
    for (SmartPiece *piece : {plan.head.get(), plan.tail.get()}) {
        if (piece)
            piece->abort = true; // given up where the segment failed
    }
    segment.releasePackets();
    return ok;
}
