#include "zupmediainput_p.h"

#include "zupmemorypool_p.h"
#include "zupmpegvideolength_p.h"
#include "zupstreamlength_p.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

/// Consecutive damaged pictures the decoder is asked past for the pictures behind them.
constexpr int kMaxDecodeErrors = 64;
/// Raw elementary streams up to this size get their length counted when they are opened.
constexpr qint64 kMaxCountedRawBytes = 256LL * 1024 * 1024;
/// What the demuxer may read and how much media time it may look at to learn the streams.
constexpr int64_t kMaxProbeBytes = 5 * 1000 * 1000;
constexpr int64_t kMaxAnalyzeSeconds = 5;
/// Opening decodes the first picture from at most this many video packets or bytes of any
/// stream; a picture stream none of whose pictures decodes by then counts as damaged.
constexpr int kMaxFirstPicturePackets = 600;
constexpr int kMaxFirstPictureAllPackets = 4096;
constexpr qint64 kMaxFirstPictureBytes = 32LL * 1024 * 1024;
/// The buffer of the I/O context over an in-memory source.
constexpr int kMemoryIoBufferSize = 32 * 1024;

int interruptCallback(void *opaque)
{
    return static_cast<std::atomic<bool> *>(opaque)->load() ? 1 : 0;
}

QString ffmpegError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

/// A local file, always: a name such as "pipe:0" or "concat:a|b" must not pick an FFmpeg
/// protocol instead of the file of that name.
QByteArray inputUrl(const QString &path)
{
    return "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

/// Playlists and references inside a file (HLS, concat, reference movies) may open local files
/// only, never the network.
AVDictionary *inputOptions()
{
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file,crypto,data", 0);
    return options;
}

int memoryRead(void *opaque, uint8_t *buffer, int size)
{
    auto *input = static_cast<ZupMemoryInput *>(opaque);
    const qint64 left = input->data.size() - input->pos;
    if (left <= 0 || size <= 0)
        return AVERROR_EOF;
    const int count = int(qMin<qint64>(left, size));
    std::memcpy(buffer, input->data.constData() + input->pos, size_t(count));
    input->pos += count;
    return count;
}

int64_t memorySeek(void *opaque, int64_t offset, int whence)
{
    auto *input = static_cast<ZupMemoryInput *>(opaque);
    const int64_t size = input->data.size();
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return size;
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = input->pos;
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    // Demuxers compute offsets from what they read: anything outside the data is refused
    // (compared so that no sum can overflow).
    if (offset < -base || offset > size - base)
        return AVERROR(EINVAL);
    input->pos = base + offset;
    return input->pos;
}

} // namespace

/// The next picture \a codec has ready. A damaged picture is an error of its own, and with frame
/// threads the pictures after it are still in flight: those are asked for too, not lost.
int zupReceiveFrame(AVCodecContext *codec, AVFrame *frame)
{
    int ret = 0;
    for (int errors = 0; errors <= kMaxDecodeErrors; ++errors) {
        ret = avcodec_receive_frame(codec, frame);
        if (ret >= 0 || ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return ret;
    }
    return ret;
}

int zupThreadTypes(int codecId)
{
    // The decoders seen to come back right from a flush (every seek) with frame threads, on
    // pictures checked against a decode on one thread. Theora's is not among them: after a
    // flush its frame threads put out pictures partly made of stale memory.
    switch (codecId) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_PRORES:
    case AV_CODEC_ID_MJPEG:
        return FF_THREAD_FRAME | FF_THREAD_SLICE;
    default:
        return FF_THREAD_SLICE;
    }
}

/// Damaged streams make FFmpeg log every concealed picture; this library reports what matters
/// itself. A host that chose its own log level keeps it.
void ZupMediaInput::quietFfmpegLog()
{
    static std::once_flag quietOnce;
    std::call_once(quietOnce, [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_FATAL);
    });
}

ZupMediaInput::ZupMediaInput(const std::atomic<bool> *abort) : m_abort(abort) { }

ZupMediaInput::~ZupMediaInput()
{
    close();
}

void ZupMediaInput::close()
{
    for (AVPacket *&kept : m_openPackets)
        av_packet_free(&kept);
    m_openPackets.clear();
    avcodec_free_context(&m_codec);
    closeInput();
}

std::vector<AVPacket *> ZupMediaInput::takeOpenPackets()
{
    std::vector<AVPacket *> packets;
    packets.swap(m_openPackets);
    return packets;
}

// The messages below reach the user through ZuMediaPreviewWidget::errorString() and are translated
// in that class's context, spelled out at each call so that lupdate files them there too.
bool ZupMediaInput::openFile(const QString &source, qint64 maxPixels, ZupSourceInfo *info,
                             QString *error)
{
    m_maxPixels = maxPixels;
    const QFileInfo file(source);
    if (source.isEmpty()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget", "No file name was given.");
        return false;
    }
    if (!file.exists()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "The file \"%1\" does not exist.")
                         .arg(source);
        return false;
    }
    if (file.isDir()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "\"%1\" is a folder, not a media file.")
                         .arg(source);
        return false;
    }
    if (!file.isReadable()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "The file \"%1\" cannot be read: permission denied.")
                         .arg(source);
        return false;
    }
    if (file.size() == 0) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget", "The file \"%1\" is empty.")
                         .arg(source);
        return false;
    }

    m_path = source;
    m_inputSize = file.size();
    return openMedia(source, info, error);
}

bool ZupMediaInput::openData(const QByteArray &data, const QString &name, qint64 maxPixels,
                             ZupSourceInfo *info, QString *error)
{
    m_maxPixels = maxPixels;
    if (data.isEmpty()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget", "The file \"%1\" is empty.")
                         .arg(name);
        return false;
    }
    m_memory = std::make_unique<ZupMemoryInput>();
    m_memory->data = data;
    m_inputSize = data.size();
    return openMedia(name, info, error);
}

bool ZupMediaInput::openDemuxer(const QString &path, const QByteArray &data)
{
    m_path = path;
    m_memory.reset();
    if (!data.isEmpty()) {
        m_memory = std::make_unique<ZupMemoryInput>();
        m_memory->data = data;
    }
    m_inputSize = data.size();
    return (m_memory || !path.isEmpty()) && openInput() >= 0;
}

bool ZupMediaInput::probeStreams(qint64 maxPixels)
{
    m_maxPixels = maxPixels;
    return m_format && findStreamInfo() >= 0;
}

QByteArray ZupMediaInput::memoryData() const
{
    return m_memory ? m_memory->data : QByteArray();
}

int ZupMediaInput::openInput()
{
    closeInput();
    m_format = avformat_alloc_context();
    if (!m_format)
        return AVERROR(ENOMEM);
    m_format->interrupt_callback.callback = interruptCallback;
    m_format->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(m_abort);
    // Explicit, so that a damaged header cannot make the demuxer read or decode without end.
    m_format->probesize = kMaxProbeBytes;
    m_format->max_analyze_duration = kMaxAnalyzeSeconds * AV_TIME_BASE;
    QByteArray url;
    AVDictionary *options = nullptr;
    if (m_memory) {
        m_memory->pos = 0;
        auto *buffer = static_cast<unsigned char *>(av_malloc(kMemoryIoBufferSize));
        m_io = buffer ? avio_alloc_context(buffer, kMemoryIoBufferSize, 0, m_memory.get(),
                                           memoryRead, nullptr, memorySeek)
                      : nullptr;
        if (!m_io) {
            av_free(buffer);
            avformat_free_context(m_format);
            m_format = nullptr;
            return AVERROR(ENOMEM);
        }
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Bytes in memory come from no folder: nothing they refer to is opened.
        av_dict_set(&options, "protocol_whitelist", "data", 0);
    } else {
        url = inputUrl(m_path);
        options = inputOptions();
    }
    const int ret = avformat_open_input(&m_format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0)
        closeInput(); // m_format is freed and null already; the I/O context is ours
    return ret;
}

int ZupMediaInput::findStreamInfo()
{
    // The decoders it runs on the first packets get the same picture limit as ours.
    std::vector<AVDictionary *> options(m_format->nb_streams, nullptr);
    for (AVDictionary *&streamOptions : options)
        av_dict_set_int(&streamOptions, "max_pixels", m_maxPixels, 0);
    const int ret = avformat_find_stream_info(m_format, options.empty() ? nullptr : options.data());
    for (AVDictionary *&streamOptions : options)
        av_dict_free(&streamOptions);
    return ret;
}

void ZupMediaInput::closeInput()
{
    avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

bool ZupMediaInput::decodesFirstPicture()
{
    // A decoder of its own, on one thread, so that the first picture comes out of the fewest
    // packets and the playing decoder starts clean.
    const AVStream *stream = m_format->streams[m_videoStream];
    AVCodecContext *probe = avcodec_alloc_context3(m_codec->codec);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool ok = probe && packet && frame
            && avcodec_parameters_to_context(probe, stream->codecpar) >= 0;
    if (ok) {
        probe->pkt_timebase = stream->time_base;
        probe->thread_count = 1;
        probe->max_pixels = m_maxPixels;
        ok = avcodec_open2(probe, m_codec->codec, nullptr) >= 0;
    }
    auto received = [&] {
        return zupReceiveFrame(probe, frame) == 0 && frame->width > 0 && frame->height > 0;
    };
    bool decoded = false;
    int packets = 0;
    qint64 bytes = 0;
    int errors = 0;
    // What is read here is kept for the reader, which starts with it instead of a seek to the
    // start: a seek need not land where reading from the top begins (two blocks of the same
    // time, an index that points past the first one).
    while (ok && !decoded && packets < kMaxFirstPicturePackets && bytes < kMaxFirstPictureBytes
           && m_openPackets.size() < size_t(kMaxFirstPictureAllPackets)) {
        const int ret = av_read_frame(m_format, packet);
        if (ret < 0) {
            if (ret == AVERROR_EOF || ret == AVERROR_EXIT
                || (m_format->pb && m_format->pb->eof_reached) || ++errors > kZupMaxReadErrors)
                break;
            continue;
        }
        errors = 0;
        bytes += packet->size;
        if (packet->stream_index == m_videoStream) {
            ++packets;
            avcodec_send_packet(probe, packet); // a damaged packet is refused and skipped
            decoded = received();
        }
        AVPacket *kept = av_packet_alloc();
        if (!kept) {
            ok = false;
            break;
        }
        av_packet_move_ref(kept, packet);
        m_openPackets.push_back(kept);
    }
    if (ok && !decoded) {
        avcodec_send_packet(probe, nullptr); // the pictures the decoder still holds
        decoded = received();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&probe);
    // Without memory for the trial the stream is given the benefit of the doubt.
    return decoded || !ok;
}

bool ZupMediaInput::openMedia(const QString &source, ZupSourceInfo *info, QString *error)
{
    int ret = openInput();
    if (ret < 0)
        m_errorDetail = ffmpegError(ret);
    // Errors of the file system, in the user's words; FFmpeg's own text goes to the log only.
    if (ret == AVERROR(EACCES) || ret == AVERROR(EPERM)) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "The file \"%1\" cannot be read: permission denied.")
                         .arg(source);
        return false;
    }
    if (ret == AVERROR(ENOENT)) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "The file \"%1\" does not exist.")
                         .arg(source);
        return false;
    }
    if (ret == AVERROR(EIO)) {
        *error = QCoreApplication::translate(
                         "ZuMediaPreviewWidget",
                         "The file \"%1\" cannot be read: the disk reported an error.")
                         .arg(source);
        return false;
    }
    if (ret == AVERROR(ENOMEM)) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "There is not enough memory to open \"%1\".")
                         .arg(source);
        return false;
    }
    if (ret < 0) {
        // Tell a damaged file of a known kind from something that is no media at all.
        QByteArray head;
        if (m_memory) {
            head = m_memory->data.left(4096);
        } else {
            QFile file(source);
            if (file.open(QIODevice::ReadOnly))
                head = file.read(4096);
        }
        head.append(QByteArray(AVPROBE_PADDING_SIZE, '\0'));
        const QByteArray path = m_memory ? QByteArray() : QFile::encodeName(source);
        AVProbeData probe = {};
        probe.filename = path.constData();
        probe.buf = reinterpret_cast<unsigned char *>(head.data());
        probe.buf_size = head.size() - AVPROBE_PADDING_SIZE;
        int score = 0;
        const AVInputFormat *guess = av_probe_input_format3(&probe, 1, &score);
        if (guess && score > AVPROBE_SCORE_MAX / 4)
            *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                                 "The file \"%1\" is damaged or incomplete.")
                             .arg(source);
        else
            *error = QCoreApplication::translate(
                             "ZuMediaPreviewWidget",
                             "The file \"%1\" is not a media file that can be played.")
                             .arg(source);
        return false;
    }
    ret = findStreamInfo();
    if (ret < 0) {
        m_errorDetail = ffmpegError(ret);
        *error = ret == AVERROR(ENOMEM)
                ? QCoreApplication::translate("ZuMediaPreviewWidget",
                                              "There is not enough memory to open \"%1\".")
                          .arg(source)
                : QCoreApplication::translate("ZuMediaPreviewWidget",
                                              "The file \"%1\" is damaged or incomplete.")
                          .arg(source);
        return false;
    }

    const AVCodec *decoder = nullptr;
    int video = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (video >= 0 && (m_format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        video = AVERROR_STREAM_NOT_FOUND; // cover art is no picture to play
    const int audio = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    info->hasAudio = audio >= 0 || audio == AVERROR_DECODER_NOT_FOUND;
    if (video == AVERROR_DECODER_NOT_FOUND) {
        const int any = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodecParameters *par = any >= 0 ? m_format->streams[any]->codecpar : nullptr;
        const AVCodecID codec = par ? par->codec_id : AV_CODEC_ID_NONE;
        m_errorDetail = QStringLiteral("no decoder for the video codec %1")
                                .arg(QString::fromUtf8(avcodec_get_name(codec)));
        // A stream of no known codec at all is a damaged header more often than a rare format.
        *error = codec == AV_CODEC_ID_NONE
                ? QCoreApplication::translate("ZuMediaPreviewWidget",
                                              "The file \"%1\" is damaged or incomplete.")
                          .arg(source)
                : QCoreApplication::translate(
                          "ZuMediaPreviewWidget",
                          "The video of \"%1\" is in a format that this player cannot decode.")
                          .arg(source);
        return false;
    }
    if (video < 0 && !info->hasAudio) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "The file \"%1\" contains no video or audio stream.")
                         .arg(source);
        return false;
    }

    const AVStream *stream = video >= 0 ? m_format->streams[video] : nullptr;
    if (stream) {
        const AVCodecParameters *par = stream->codecpar;
        if (par->width <= 0 || par->height <= 0) {
            *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                                 "The video of \"%1\" has no picture size.")
                             .arg(source);
            return false;
        }
        if (qint64(par->width) * par->height > m_maxPixels) {
            *error = QCoreApplication::translate(
                             "ZuMediaPreviewWidget",
                             "The video of \"%1\" is too large to be shown (%2 × %3 pixels).")
                             .arg(source)
                             .arg(par->width)
                             .arg(par->height);
            return false;
        }
        m_codec = avcodec_alloc_context3(decoder);
        if (!m_codec || avcodec_parameters_to_context(m_codec, par) < 0) {
            *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                                 "There is not enough memory to open \"%1\".")
                             .arg(source);
            return false;
        }
        m_codec->pkt_timebase = stream->time_base;
        m_codec->thread_count = 0; // as many as FFmpeg finds useful
        m_codec->thread_type = zupThreadTypes(decoder->id);
        // A picture that grows mid-stream beyond the limit is not decoded either.
        m_codec->max_pixels = m_maxPixels;
        m_codec->get_buffer2 = ZupMemoryPool::frameBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
        // The pool is thread-safe; without saying so, every frame thread's request for a buffer
        // would wait for this thread to serve it (later versions always call it directly).
#    if defined(__GNUC__)
#        pragma GCC diagnostic push
#        pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#    endif
        m_codec->thread_safe_callbacks = 1;
#    if defined(__GNUC__)
#        pragma GCC diagnostic pop
#    endif
#endif
        ret = avcodec_open2(m_codec, decoder, nullptr);
        if (ret < 0) {
            m_errorDetail = ffmpegError(ret);
            if (ret == AVERROR(ENOMEM))
                *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                                     "There is not enough memory to open \"%1\".")
                                 .arg(source);
            else if (ret == AVERROR_PATCHWELCOME || ret == AVERROR(ENOSYS))
                *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                                     "The video of \"%1\" is in a format that this "
                                                     "player cannot decode.")
                                 .arg(source);
            else // the decoder refused the settings the file states for its pictures
                *error = QCoreApplication::translate(
                                 "ZuMediaPreviewWidget",
                                 "The video of \"%1\" is damaged and cannot be decoded.")
                                 .arg(source);
            return false;
        }
        m_videoStream = video;
        // A stream may claim a picture none of whose frames decodes: opening it would show
        // nothing and answer no seek. Such a file is refused, or played as sound if it has any.
        if (!decodesFirstPicture()) {
            if (audio < 0) {
                *error = QCoreApplication::translate(
                                 "ZuMediaPreviewWidget",
                                 "The file \"%1\" is damaged: none of its pictures can be decoded.")
                                 .arg(source);
                return false;
            }
            avcodec_free_context(&m_codec);
            m_videoStream = -1;
            stream = nullptr;
        }
    }
    if (stream) {
        const AVCodecParameters *par = stream->codecpar;
        m_timeBase = av_q2d(stream->time_base);
        info->hasVideo = true;
        info->videoSize = QSize(par->width, par->height);
        const AVRational sar = av_guess_sample_aspect_ratio(m_format,
                                                            const_cast<AVStream *>(stream),
                                                            nullptr);
        info->pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
        // Phones store portrait video as landscape pictures plus a display matrix: show it the
        // way it was filmed, as ffmpeg's own autorotation does.
        if (const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX,
                                                            nullptr)) {
            double theta = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
            if (!std::isnan(theta)) {
                theta -= 360.0 * std::floor(theta / 360.0 + 0.9 / 360.0);
                const int quarter = int(std::lround(theta / 90.0)) % 4;
                info->rotation = quarter * 90;
            }
        }
        if (info->rotation == 90 || info->rotation == 270) {
            info->videoSize.transpose();
            info->pixelAspect = 1.0 / info->pixelAspect;
        }
        const AVRational rate = av_guess_frame_rate(m_format, const_cast<AVStream *>(stream),
                                                    nullptr);
        info->frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        info->frameDuration = info->frameRate > 0 ? 1.0 / info->frameRate : 0.04;
    }

    if (stream && stream->start_time != AV_NOPTS_VALUE)
        info->startSec = stream->start_time * av_q2d(stream->time_base);
    else if (m_format->start_time != AV_NOPTS_VALUE)
        info->startSec = double(m_format->start_time) / AV_TIME_BASE;
    info->startMs = qRound64(info->startSec * 1000.0);
    double length = 0.0;
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        length = double(m_format->duration) / AV_TIME_BASE;
    else if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        length = stream->duration * av_q2d(stream->time_base);
    info->durationMs = qRound64(length * 1000.0);
    info->endSec = info->startSec + length;
    // An elementary stream without a container (raw H.264, MPEG video, MJPEG) has neither an
    // index nor a length; its demuxer invents timestamps from where it starts reading, so a seek
    // inside it would renumber the frames. Such a stream is read again from the start instead.
    m_seekByReopen = (m_format->iformat->flags & AVFMT_GENERIC_INDEX)
            && m_format->duration == AV_NOPTS_VALUE;
    // An MPEG-1/2 video elementary stream: FFmpeg's length is nothing, or a guess from the bit
    // rate its header states (an MPEG-1 stream of variable rate states the largest there is).
    // Its pictures are counted from its bytes instead, without the demuxer.
    const bool mpegVideo = m_codec && std::strcmp(m_format->iformat->name, "mpegvideo") == 0;
    if (mpegVideo
        && (m_seekByReopen || m_format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)) {
        const double measured = measureMpegVideo();
        if (measured > 0) {
            info->durationMs = qRound64(measured * 1000.0);
            info->endSec = info->startSec + measured;
        }
    } else if (m_seekByReopen && m_codec && m_inputSize <= kMaxCountedRawBytes) {
        // Nothing states the length: count the pictures (one packet each from the parser),
        // then start reading again from the top. Only the parser runs, no decoding; larger
        // streams keep an unknown length rather than hold up the caller.
        qint64 pictures = 0;
        for (AVPacket *&kept : m_openPackets) {
            pictures += kept->stream_index == m_videoStream ? 1 : 0;
            av_packet_free(&kept);
        }
        m_openPackets.clear();
        AVPacket *packet = av_packet_alloc();
        while (packet && av_read_frame(m_format, packet) >= 0) {
            pictures += packet->stream_index == m_videoStream ? 1 : 0;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        if (!reopen()) {
            *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                                 "The file \"%1\" is damaged or incomplete.")
                             .arg(source);
            return false;
        }
        info->durationMs = qRound64(double(pictures) * info->frameDuration * 1000.0);
        info->endSec = info->startSec + double(pictures) * info->frameDuration;
    } else if (!m_seekByReopen && ZupStreamLength::needed(m_format)) {
        // A guess from the bit rate, or no length where the file ends in padding: the stream's
        // own timestamps or packets tell it (the pictures' where there are any).
        const double measured = ZupStreamLength::measure(m_format, stream ? m_videoStream : audio,
                                                         m_path, memoryData(), m_maxPixels,
                                                         m_abort);
        if (measured > 0) {
            info->durationMs = qRound64(measured * 1000.0);
            info->endSec = info->startSec + measured;
        }
    }
    return true;
}

double ZupMediaInput::measureMpegVideo() const
{
    if (m_memory) {
        QBuffer buffer(&m_memory->data);
        return buffer.open(QIODevice::ReadOnly)
                ? ZupMpegVideoLength::measure(&buffer, m_memory->data.size())
                : -1.0;
    }
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
            ? ZupMpegVideoLength::measure(&file, file.size())
            : -1.0;
}

bool ZupMediaInput::reopen()
{
    // Reading again from the start reaches every target, only more slowly than a seek.
    if (openInput() < 0)
        return false;
    if (findStreamInfo() < 0
        || (m_codec
            && (m_videoStream >= int(m_format->nb_streams)
                || m_format->streams[m_videoStream]->codecpar->codec_id != m_codec->codec_id))) {
        closeInput();
        return false;
    }
    return true;
}
