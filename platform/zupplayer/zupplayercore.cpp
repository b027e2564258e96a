#include "zupplayercore_p.h"

#include "zupaudiodecoder_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <pthread.h>
#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

/// Frames the decoder may hold ready ahead of the presenter.
constexpr size_t kFrameQueueSize = 4;
/// The reader stops reading ahead at this many packets or bytes.
constexpr size_t kMaxPackets = 256;
constexpr qint64 kMaxPacketBytes = 16 * 1024 * 1024;
/// A full queue is read into again once it is down to these.
constexpr size_t kRefillPackets = kMaxPackets * 3 / 4;
constexpr qint64 kRefillPacketBytes = kMaxPacketBytes * 3 / 4;
/// Consecutive read errors after which the rest of the file counts as unreadable.
constexpr int kMaxReadErrors = 64;
/// Consecutive damaged pictures the decoder is asked past for the pictures behind them.
constexpr int kMaxDecodeErrors = 64;
/// Progress ticks while playing, in seconds of media time.
constexpr double kTickSeconds = 0.040;
/// A step back aims this far before the frame on screen.
constexpr double kStepBackSeconds = 0.0005;
/// Memory the recently shown frames may keep for stepping back, in bytes.
constexpr qint64 kHistoryBudgetBytes = 128LL * 1024 * 1024;
/// Most frames ahead of the one on screen that a seek may pull from the frame queue.
constexpr size_t kMaxLookahead = 64;
/// Raw elementary streams up to this size get their length counted when they are opened.
constexpr qint64 kMaxCountedRawBytes = 256LL * 1024 * 1024;
/// Frames the test clock lets wait for the GUI thread before the presenter waits too.
constexpr int kMaxMailboxFrames = 4;
/// Frame steps queued beyond this many are ignored (a held key outruns the decoder).
constexpr size_t kMaxQueuedSteps = 64;
/// A drag shows the frame of a target the running seek passes on its way to a newer one when
/// the picture has stood still this long.
constexpr double kMinPictureGapSeconds = 0.025;
/// A newer target outside the running seek's group of pictures abandons that seek only while
/// the picture on screen is younger than this; otherwise the running seek shows its frame first.
constexpr double kMaxAbandonStillSeconds = 0.1;
/// Frames before a seek's target that the decoder keeps for stepping back. Every frame kept
/// holds a decoder buffer: beyond a few, the buffers no longer stay in the caches and the whole
/// decode to the target slows down, for steps back that a decode of the group still serves.
constexpr size_t kSeekHistoryFrames = 16;
/// Groups of pictures whose bounds are remembered (beyond, they are learnt again).
constexpr size_t kMaxKnownGroups = 16384;
/// Frames ahead of the one on screen whose pictures are made in advance while playing, at most
/// and within a memory budget in bytes.
constexpr long kPrepareAhead = 6;
constexpr qint64 kPrepareBudgetBytes = 32LL * 1024 * 1024;
/// Frames after a seek's target whose pictures are made in advance while paused.
constexpr long kSeekPrepareAhead = 3;
/// Bands a picture wanted next is made in, at most, side by side.
constexpr size_t kMaxPictureBands = 4;
/// Threads that make pictures in advance.
constexpr int kMaxPreparers = 6;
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

/// Damaged streams make FFmpeg log every concealed picture; this library reports what matters
/// itself. A host that chose its own log level keeps it.
void quietFfmpegLog()
{
    static std::once_flag quietOnce;
    std::call_once(quietOnce, [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_FATAL);
    });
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

/// Large blocks of memory, used again. The first writes into fresh memory fault in its pages,
/// which takes several times as long as decoding or converting a picture into it; players make
/// pictures and frames of one size over and over, so the memory of dropped ones is kept for
/// the next, within a bound, the longest unused going first.
class ZupMemoryPool
{
public:
    static const std::shared_ptr<ZupMemoryPool> &instance()
    {
        static const std::shared_ptr<ZupMemoryPool> pool = std::make_shared<ZupMemoryPool>();
        return pool;
    }

    ~ZupMemoryPool()
    {
        for (const Block &block : m_free)
            std::free(block.memory);
    }

    /// An RGB32 image of \a size whose memory comes back here when the last copy is gone.
    static QImage image(QSize size)
    {
        // The scaler's vector code stores whole blocks of pixels, past the end of a line whose
        // width is not a multiple of the block: lines padded to 64 bytes and slack after the
        // last one keep those stores inside the image's own memory.
        const qint64 bytesPerLine = (qint64(size.width()) * 4 + 63) / 64 * 64;
        const qint64 bytes = bytesPerLine * size.height() + 64;
        if (size.isEmpty() || bytesPerLine > std::numeric_limits<int>::max())
            return QImage(size, QImage::Format_RGB32);
        Ticket *ticket = take(bytes);
        if (!ticket) {
            // Too large to keep: a block of its own, laid out the same way.
            void *memory = nullptr;
            if (posix_memalign(&memory, 64, size_t(bytes)) != 0)
                return QImage();
            return QImage(
                    static_cast<uchar *>(memory), size.width(), size.height(), int(bytesPerLine),
                    QImage::Format_RGB32, [](void *m) { std::free(m); }, memory);
        }
        return QImage(static_cast<uchar *>(ticket->block.memory), size.width(), size.height(),
                      int(bytesPerLine), QImage::Format_RGB32, &ZupMemoryPool::release, ticket);
    }

    /// A buffer of \a bytes for a decoder, coming back here when the last reference is gone.
    static AVBufferRef *buffer(qint64 bytes)
    {
        Ticket *ticket = take(bytes);
        if (!ticket)
            return nullptr;
        AVBufferRef *ref = av_buffer_create(
                static_cast<uint8_t *>(ticket->block.memory), size_t(bytes),
                [](void *info, uint8_t *) { release(info); }, ticket, 0);
        if (!ref)
            release(ticket);
        return ref;
    }

private:
    struct Block
    {
        void *memory;
        size_t bytes;
    };
    struct Ticket
    {
        std::shared_ptr<ZupMemoryPool> pool;
        Block block;
    };
    /// Free memory kept, at most: a few dozen frames of 1080p.
    static constexpr qint64 kKeptBytes = 160LL * 1024 * 1024;

    static Ticket *take(qint64 bytes)
    {
        if (bytes <= 0 || bytes > kKeptBytes)
            return nullptr;
        const std::shared_ptr<ZupMemoryPool> &pool = instance();
        void *memory = nullptr;
        {
            std::lock_guard<std::mutex> lock(pool->m_mutex);
            for (auto it = pool->m_free.rbegin(); it != pool->m_free.rend(); ++it) {
                if (it->bytes == size_t(bytes)) {
                    memory = it->memory;
                    pool->m_freeBytes -= size_t(bytes);
                    pool->m_free.erase(std::next(it).base());
                    break;
                }
            }
        }
        if (!memory && posix_memalign(&memory, 64, size_t(bytes)) != 0)
            return nullptr;
        return new Ticket{pool, {memory, size_t(bytes)}};
    }

    static void release(void *info)
    {
        auto *ticket = static_cast<Ticket *>(info);
        ZupMemoryPool &pool = *ticket->pool;
        std::vector<void *> dropped;
        {
            std::lock_guard<std::mutex> lock(pool.m_mutex);
            pool.m_free.push_back(ticket->block);
            pool.m_freeBytes += ticket->block.bytes;
            while (pool.m_freeBytes > size_t(kKeptBytes)) {
                dropped.push_back(pool.m_free.front().memory);
                pool.m_freeBytes -= pool.m_free.front().bytes;
                pool.m_free.pop_front();
            }
        }
        for (void *memory : dropped)
            std::free(memory);
        delete ticket;
    }

    std::mutex m_mutex;
    std::deque<Block> m_free; ///< oldest first
    size_t m_freeBytes = 0;
};

/// Picture buffers for the decoder from the pool: a player holds many decoded frames (the ones
/// to step back to, those queued, those in flight in the frame threads), so its decoder keeps
/// asking for new buffers for a while after every open, each of which would be fresh memory.
/// Laid out as libavcodec's own buffers are: its alignment, and padding after every plane.
int poolFrameBuffer(AVCodecContext *codec, AVFrame *frame, int flags)
{
    const AVPixelFormat format = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    if (codec->codec_type != AVMEDIA_TYPE_VIDEO || !(codec->codec->capabilities & AV_CODEC_CAP_DR1)
        || frame->width <= 0 || frame->height <= 0 || !desc
        || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
        return avcodec_default_get_buffer2(codec, frame, flags);
    int w = frame->width;
    int h = frame->height;
    int align[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(codec, &w, &h, align);
    int linesize[4] = {};
    // Widen until every plane's line meets its alignment, as libavcodec does.
    for (int unaligned = 1, tries = 0; unaligned && tries < 64; w += w & ~(w - 1), ++tries) {
        if (av_image_fill_linesizes(linesize, format, w) < 0)
            return avcodec_default_get_buffer2(codec, frame, flags);
        unaligned = 0;
        for (int p = 0; p < 4; ++p)
            unaligned |= linesize[p] % align[p];
    }
    ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, h, strides) < 0)
        return avcodec_default_get_buffer2(codec, frame, flags);
    for (int p = 0; p < 4 && sizes[p] > 0; ++p) {
        frame->buf[p] = ZupMemoryPool::buffer(qint64(sizes[p]) + 16 + 64 - 1);
        if (!frame->buf[p]) {
            for (int k = 0; k < p; ++k)
                av_buffer_unref(&frame->buf[k]);
            return avcodec_default_get_buffer2(codec, frame, flags);
        }
        frame->data[p] = frame->buf[p]->data;
        frame->linesize[p] = linesize[p];
    }
    frame->extended_data = frame->data;
    return 0;
}

double steadySeconds()
{
    return ZupTimeSource().now();
}

/// The next picture \a codec has ready. A damaged picture is an error of its own, and with frame
/// threads the pictures after it are still in flight: those are asked for too, not lost.
int receiveFrame(AVCodecContext *codec, AVFrame *frame)
{
    int ret = 0;
    for (int errors = 0; errors <= kMaxDecodeErrors; ++errors) {
        ret = avcodec_receive_frame(codec, frame);
        if (ret >= 0 || ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return ret;
    }
    return ret;
}

} // namespace

qint64 ZupSyntheticSpec::frameCount() const
{
    if (!video)
        return 0;
    // Frames whose timestamp lies before the end; the epsilon keeps 2 s at 25 fps at 50 frames.
    return qint64(std::ceil(duration * rateNum / rateDen - 1e-9));
}

// The messages below reach the user through ZuMediaPreviewWidget::errorString() and are translated
// in that class's context, spelled out at each call so that lupdate files them there too.
bool ZupSyntheticSpec::parse(const QString &source, ZupSyntheticSpec *spec, QString *error)
{
    const QString settings = source.mid(source.indexOf(QLatin1Char(':')) + 1);
    const QStringList items = settings.split(QRegularExpression(QStringLiteral("[,:]")),
                                             Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = item.left(eq).trimmed().toLower();
        const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
        bool ok = eq > 0;
        if (ok && key == QLatin1String("duration")) {
            spec->duration = value.toDouble(&ok);
            ok = ok && spec->duration > 0 && spec->duration < 1e7;
        } else if (ok && key == QLatin1String("rate")) {
            const QStringList parts = value.split(QLatin1Char('/'));
            bool okNum = false;
            bool okDen = parts.size() < 2;
            spec->rateNum = parts.value(0).toInt(&okNum);
            spec->rateDen = parts.size() < 2 ? 1 : parts.value(1).toInt(&okDen);
            ok = okNum && okDen && parts.size() <= 2 && spec->rateNum > 0 && spec->rateDen > 0
                    && double(spec->rateNum) / spec->rateDen <= 1000;
        } else if (ok && key == QLatin1String("size")) {
            const QStringList parts = value.toLower().split(QLatin1Char('x'));
            bool okW = false;
            bool okH = false;
            spec->size = QSize(parts.value(0).toInt(&okW), parts.value(1).toInt(&okH));
            ok = parts.size() == 2 && okW && okH && spec->size.width() >= 16
                    && spec->size.height() >= 16 && spec->size.width() <= 4096
                    && spec->size.height() <= 4096;
        } else if (ok && key == QLatin1String("start")) {
            spec->start = value.toDouble(&ok);
            ok = ok && spec->start >= 0 && spec->start < 1e7;
        } else if (ok && key == QLatin1String("video")) {
            spec->video = value != QLatin1String("0");
            ok = value == QLatin1String("0") || value == QLatin1String("1");
        } else {
            ok = false;
        }
        if (!ok) {
            *error = QCoreApplication::translate(
                             "ZuMediaPreviewWidget",
                             "The synthetic source \"%1\" has an invalid setting \"%2\".")
                             .arg(source, item);
            return false;
        }
    }
    return true;
}

ZupPlayerCore::ZupPlayerCore() = default;

ZupPlayerCore::~ZupPlayerCore()
{
    abort();
    for (ZupPacket &p : m_packets)
        av_packet_free(&p.pkt);
    m_packets.clear();
    for (AVPacket *&kept : m_openPackets)
        av_packet_free(&kept);
    m_frames.clear();
    m_window.clear();
    m_prepareJobs.clear();
    avcodec_free_context(&m_codec);
    closeInput();
}

bool ZupPlayerCore::open(const QString &source, QString *error)
{
    quietFfmpegLog();
    if (source.startsWith(QLatin1String("testsrc:"))) {
        if (!ZupSyntheticSpec::parse(source, &spec, error))
            return false;
        synthetic = true;
        hasVideo = spec.video;
        videoSize = hasVideo ? spec.size : QSize();
        frameRate = double(spec.rateNum) / spec.rateDen;
        frameDuration = double(spec.rateDen) / spec.rateNum;
        startSec = spec.start;
        startMs = qRound64(spec.start * 1000.0);
        durationMs = qRound64(spec.duration * 1000.0);
        endSec = spec.start + spec.duration;
        const qint64 frameBytes = qint64(spec.size.width()) * spec.size.height() * 4;
        m_historyLimit = size_t(qBound<qint64>(12, kHistoryBudgetBytes / frameBytes, 60));
        return true;
    }

    const QFileInfo info(source);
    if (source.isEmpty()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget", "No file name was given.");
        return false;
    }
    if (!info.exists()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "The file \"%1\" does not exist.")
                         .arg(source);
        return false;
    }
    if (info.isDir()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "\"%1\" is a folder, not a media file.")
                         .arg(source);
        return false;
    }
    if (!info.isReadable()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                             "The file \"%1\" cannot be read: permission denied.")
                         .arg(source);
        return false;
    }
    if (info.size() == 0) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget", "The file \"%1\" is empty.")
                         .arg(source);
        return false;
    }

    m_path = source;
    m_inputSize = info.size();
    return openMedia(source, error);
}

bool ZupPlayerCore::openData(const QByteArray &data, const QString &name, QString *error)
{
    quietFfmpegLog();
    if (data.isEmpty()) {
        *error = QCoreApplication::translate("ZuMediaPreviewWidget", "The file \"%1\" is empty.")
                         .arg(name);
        return false;
    }
    m_memory = std::make_unique<ZupMemoryInput>();
    m_memory->data = data;
    m_inputSize = data.size();
    return openMedia(name, error);
}

int ZupPlayerCore::openInput()
{
    closeInput();
    m_format = avformat_alloc_context();
    if (!m_format)
        return AVERROR(ENOMEM);
    m_format->interrupt_callback.callback = interruptCallback;
    m_format->interrupt_callback.opaque = &m_abort;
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

int ZupPlayerCore::findStreamInfo()
{
    // The decoders it runs on the first packets get the same picture limit as ours.
    std::vector<AVDictionary *> options(m_format->nb_streams, nullptr);
    for (AVDictionary *&streamOptions : options)
        av_dict_set_int(&streamOptions, "max_pixels", maxPixels, 0);
    const int ret = avformat_find_stream_info(m_format, options.empty() ? nullptr : options.data());
    for (AVDictionary *&streamOptions : options)
        av_dict_free(&streamOptions);
    return ret;
}

void ZupPlayerCore::closeInput()
{
    avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

bool ZupPlayerCore::decodesFirstPicture()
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
        probe->max_pixels = maxPixels;
        ok = avcodec_open2(probe, m_codec->codec, nullptr) >= 0;
    }
    auto received = [&] {
        return receiveFrame(probe, frame) == 0 && frame->width > 0 && frame->height > 0;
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
                || (m_format->pb && m_format->pb->eof_reached) || ++errors > kMaxReadErrors)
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

bool ZupPlayerCore::openMedia(const QString &source, QString *error)
{
    int ret = openInput();
    if (ret < 0)
        errorDetail = ffmpegError(ret);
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
        errorDetail = ffmpegError(ret);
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
    hasAudio = audio >= 0 || audio == AVERROR_DECODER_NOT_FOUND;
    if (video == AVERROR_DECODER_NOT_FOUND) {
        const int any = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodecParameters *par = any >= 0 ? m_format->streams[any]->codecpar : nullptr;
        const AVCodecID codec = par ? par->codec_id : AV_CODEC_ID_NONE;
        errorDetail = QStringLiteral("no decoder for the video codec %1")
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
    if (video < 0 && !hasAudio) {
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
        if (qint64(par->width) * par->height > maxPixels) {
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
        m_codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        // A picture that grows mid-stream beyond the limit is not decoded either.
        m_codec->max_pixels = maxPixels;
        m_codec->get_buffer2 = poolFrameBuffer;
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
            errorDetail = ffmpegError(ret);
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
        hasVideo = true;
        videoSize = QSize(par->width, par->height);
        const AVRational sar = av_guess_sample_aspect_ratio(m_format,
                                                            const_cast<AVStream *>(stream),
                                                            nullptr);
        pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
        // Phones store portrait video as landscape pictures plus a display matrix: show it the
        // way it was filmed, as ffmpeg's own autorotation does.
        if (const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX,
                                                            nullptr)) {
            double theta = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
            if (!std::isnan(theta)) {
                theta -= 360.0 * std::floor(theta / 360.0 + 0.9 / 360.0);
                const int quarter = int(std::lround(theta / 90.0)) % 4;
                rotation = quarter * 90;
            }
        }
        if (rotation == 90 || rotation == 270) {
            videoSize.transpose();
            pixelAspect = 1.0 / pixelAspect;
        }
        const AVRational rate = av_guess_frame_rate(m_format, const_cast<AVStream *>(stream),
                                                    nullptr);
        frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        frameDuration = frameRate > 0 ? 1.0 / frameRate : 0.04;
        const qint64 frameBytes = qint64(par->width) * par->height * 2;
        m_historyLimit = size_t(qBound<qint64>(12, kHistoryBudgetBytes / frameBytes, 60));
    }

    if (stream && stream->start_time != AV_NOPTS_VALUE)
        startSec = stream->start_time * av_q2d(stream->time_base);
    else if (m_format->start_time != AV_NOPTS_VALUE)
        startSec = double(m_format->start_time) / AV_TIME_BASE;
    startMs = qRound64(startSec * 1000.0);
    double length = 0.0;
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        length = double(m_format->duration) / AV_TIME_BASE;
    else if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        length = stream->duration * av_q2d(stream->time_base);
    durationMs = qRound64(length * 1000.0);
    endSec = startSec + length;
    // An elementary stream without a container (raw H.264, MPEG video, MJPEG) has neither an
    // index nor a length; its demuxer invents timestamps from where it starts reading, so a seek
    // inside it would renumber the frames. Such a stream is read again from the start instead.
    m_seekByReopen = (m_format->iformat->flags & AVFMT_GENERIC_INDEX)
            && m_format->duration == AV_NOPTS_VALUE;
    if (m_seekByReopen && m_codec && m_inputSize <= kMaxCountedRawBytes) {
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
        if (!reopenInput()) {
            *error = QCoreApplication::translate("ZuMediaPreviewWidget",
                                                 "The file \"%1\" is damaged or incomplete.")
                             .arg(source);
            return false;
        }
        durationMs = qRound64(double(pictures) * frameDuration * 1000.0);
        endSec = startSec + double(pictures) * frameDuration;
    }
    return true;
}

void ZupPlayerCore::startDecoder()
{
    if (!m_codec)
        return;
    m_decoderThread = std::thread([this] {
#if defined(Q_OS_MACOS)
        pthread_setname_np("zu_media_decode");
#elif defined(Q_OS_LINUX)
        pthread_setname_np(pthread_self(), "zu_media_decode");
#endif
        decoderLoop();
    });
    // One converter keeps up with a decoder that has one core; a frame-threaded decoder on many
    // cores needs several side by side.
    const int preparers = qBound(1, int(std::thread::hardware_concurrency()) / 3, kMaxPreparers);
    for (int i = 0; i < preparers; ++i) {
        m_preparerThreads.emplace_back([this] {
#if defined(Q_OS_MACOS)
            pthread_setname_np("zu_media_prep");
#elif defined(Q_OS_LINUX)
            pthread_setname_np(pthread_self(), "zu_media_prep");
#endif
            preparerLoop();
        });
    }
}

void ZupPlayerCore::abort()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abort = true;
    }
    m_readerCond.notify_all();
    m_decoderCond.notify_all();
    m_presenterCond.notify_all();
    m_preparerCond.notify_all();
    if (m_decoderThread.joinable())
        m_decoderThread.join();
    for (std::thread &preparer : m_preparerThreads) {
        if (preparer.joinable())
            preparer.join();
    }
    stopAudio();
}

// ---- GUI commands -------------------------------------------------------------------------

void ZupPlayerCore::commandSeek(double target, quint64 generation)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The newest target replaces one the presenter has not taken yet, and older steps die.
    m_cmdSeekPending = true;
    m_cmdSeekTarget = target;
    m_cmdSeekGeneration = generation;
    m_cmdSteps.clear();
    ++m_commandCount;
    // The test clock counts from the command: time advanced while the seek runs is played
    // from the target frame on.
    m_seekIssuedAt = m_time.now();
    m_presenterCond.notify_all();
    audioCommandLocked(lock, AudioCommand::Seek);
}

void ZupPlayerCore::commandPlay(bool playing)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    setPlayingLocked(playing);
    ++m_commandCount;
    m_presenterCond.notify_all();
    audioCommandLocked(lock, AudioCommand::Play);
}

void ZupPlayerCore::setPlayingLocked(bool playing)
{
    // The clock starts and stops with the command itself, not when the presenter gets to it,
    // so the test clock sees exactly the time advanced after play().
    if (m_cmdPlaying == playing)
        return;
    m_cmdPlaying = playing;
    const double now = m_time.now();
    m_clock.setPaused(!playing, now);
    audioPlayingLocked(playing, now);
    if (playing)
        m_nextTick = m_clock.get(now) + kTickSeconds;
}

void ZupPlayerCore::commandStep(int delta, quint64 generation)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    setPlayingLocked(false);
    // Kept one by one: a step back that cannot be taken must not cancel a step forward.
    if (!takeReadyStepLocked(delta, generation) && m_cmdSteps.size() < kMaxQueuedSteps)
        m_cmdSteps.push_back(ZupStep{delta, generation, m_time.now()});
    ++m_commandCount;
    m_presenterCond.notify_all();
    audioCommandLocked(lock, AudioCommand::Step);
}

bool ZupPlayerCore::takeReadyStepLocked(int delta, quint64 generation)
{
    // Only while the presenter waits with nothing to do: then nothing of the window is in use
    // and every command before this one has been carried out.
    if (!hasVideo || m_abort || !m_presenterIdle || m_playing || m_seeking || m_cmdSeekPending
        || !m_cmdSteps.empty() || m_cursor < 0 || (delta != 1 && delta != -1))
        return false;
    if (m_time.manual && m_mailboxFrames >= kMaxMailboxFrames)
        return false; // the presenter would wait for room; so does this step, in the queue
    const long target = m_cursor + delta;
    if (target < 0)
        return false; // before the frames at hand: the presenter decodes the group again
    if (target >= long(m_window.size()) && (!pullFrameLocked() || target >= long(m_window.size())))
        return false;
    const std::shared_ptr<ZupPicture> &picture = m_window[size_t(target)].picture;
    if (!picture || picture->state != ZupPicture::Done || picture->size != m_displaySize
        || picture->image.isNull())
        return false;
    const QImage image = picture->image;
    m_generation = generation;
    m_lastStepDelta = delta;
    moveCursorLocked(delta, nowLocked());
    showLocked(size_t(m_cursor), image);
    return true;
}

void ZupPlayerCore::moveCursorLocked(int delta, double now)
{
    m_cursor += delta;
    if (delta > 0)
        trimHistory();
    else
        m_finishedSent = false;
    const double pts = m_window[size_t(m_cursor)].pts;
    m_clock.set(pts, now);
    m_nextTick = pts + kTickSeconds;
}

void ZupPlayerCore::setManualClock(bool manual)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_time.manual == manual)
        return;
    const double media = m_clock.get(m_time.now());
    const double sinceSeek = m_time.now() - m_seekIssuedAt;
    m_time.manual = manual;
    m_clock.set(media, m_time.now());
    // A seek still running counts from its call on the new time source too (the test clock
    // has not moved since then).
    m_seekIssuedAt = manual ? m_time.now() : m_time.now() - sinceSeek;
    for (ZupStep &step : m_cmdSteps)
        step.issuedAt = m_time.now();
    ++m_commandCount;
    m_presenterCond.notify_all();
}

void ZupPlayerCore::advanceClock(double seconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_time.manual || seconds <= 0)
        return;
    m_time.manualNow += seconds;
    ++m_commandCount;
    m_presenterCond.notify_all();
    audioCommandLocked(lock, AudioCommand::Advance, seconds);
}

bool ZupPlayerCore::busy()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_abort
            && (m_presenterSeen != m_commandCount || !m_presenterIdle || !m_mailbox.empty());
}

double ZupPlayerCore::clockTime()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clock.get(m_time.now());
}

std::vector<ZupEvent> ZupPlayerCore::takeEvents()
{
    std::vector<ZupEvent> events;
    std::lock_guard<std::mutex> lock(m_mutex);
    events.swap(m_mailbox);
    m_wakePosted = false;
    m_mailboxFrames = 0;
    m_presenterCond.notify_all();
    return events;
}

void ZupPlayerCore::postLocked(ZupEvent &&event)
{
    if (event.type == ZupEvent::Frame) {
        // On the wall clock a frame the GUI has not taken yet never reached the screen: only the
        // newest is kept, so a busy GUI thread costs dropped frames, not memory. The test clock
        // keeps every frame so that each is reported (the presenter waits for room instead).
        if (!m_time.manual && m_mailboxFrames > 0) {
            m_mailbox.erase(std::remove_if(m_mailbox.begin(), m_mailbox.end(),
                                           [](const ZupEvent &e) {
                                               return e.type == ZupEvent::Frame;
                                           }),
                            m_mailbox.end());
            m_mailboxFrames = 0;
        }
        ++m_mailboxFrames;
    }
    m_mailbox.push_back(std::move(event));
    if (!m_wakePosted && wakeGui) {
        m_wakePosted = true;
        wakeGui();
    }
}

// ---- Reader -------------------------------------------------------------------------------

void ZupPlayerCore::readerLoop()
{
    // The thread objects are public QThreads: a second start() must not run a second reader.
    if (m_readerRunning.exchange(true))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (synthetic && hasVideo)
        syntheticReaderLoop(lock);
    else if (m_codec || audioActiveLocked())
        fileReaderLoop(lock);
}

void ZupPlayerCore::syntheticReaderLoop(std::unique_lock<std::mutex> &lock)
{
    const qint64 count = spec.frameCount();
    qint64 next = 0;
    int serial = -1;
    bool eofSent = true; // nothing to produce before the first seek
    while (!m_abort) {
        if (m_readerSeekPending) {
            m_readerSeekPending = false;
            serial = m_readerSeekSerial;
            qint64 index = qint64(
                    std::floor((m_readerSeekTo - spec.start) * spec.rateNum / spec.rateDen + 1e-6));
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
            frame.pts = spec.framePts(next);
            frame.duration = spec.framePts(next + 1) - frame.pts;
            ++next;
        }
        m_frames.push_back(std::move(frame));
        m_presenterCond.notify_all();
    }
}

bool ZupPlayerCore::reopenInput()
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

void ZupPlayerCore::noteReadLocked(double pts, bool key)
{
    if (key) {
        if (m_readKeySeen && pts > m_readLastKey + kZupTimeEpsilon) {
            if (m_knownGroups.size() >= kMaxKnownGroups)
                m_knownGroups.clear();
            m_knownGroups[m_readLastKey] = pts;
        }
        if (!m_readKeySeen || pts > m_readLastKey)
            m_readLastKey = pts;
        m_readKeySeen = true;
    }
    const bool passesPending = m_cmdSeekPending && m_readMaxPts <= m_cmdSeekTarget
            && pts > m_cmdSeekTarget;
    m_readMaxPts = qMax(m_readMaxPts, pts);
    // A seek waiting to know whether a newer target is in its group learns it here.
    if (m_seeking && (key || passesPending))
        m_presenterCond.notify_all();
}

void ZupPlayerCore::fileReaderLoop(std::unique_lock<std::mutex> &lock)
{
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
            bool ok = m_format != nullptr;
            const bool toStart = seekTo <= startSec + kZupTimeEpsilon;
            // Whether the demuxer stays where opening left it, after the packets read then.
            const bool stays = ok && fresh && (toStart || m_seekByReopen);
            if (ok && m_seekByReopen) {
                ok = fresh || reopenInput();
            } else if (ok && !(fresh && toStart)) {
                // To the start, aim well before the first packet: demuxers that search by
                // position may otherwise land just after the first keyframe.
                // Without a picture the sound is sought in the container's own time base.
                const double base = m_codec ? m_timeBase : 1.0 / AV_TIME_BASE;
                const int stream = m_codec ? m_videoStream : -1;
                const int64_t ts = std::llround((toStart ? startSec - 10.0 : seekTo) / base);
                int ret = avformat_seek_file(m_format, stream, INT64_MIN, ts, ts, 0);
                if (ret < 0)
                    ret = av_seek_frame(m_format, stream, ts, AVSEEK_FLAG_BACKWARD);
                ok = ret >= 0 || reopenInput();
            }
            lock.lock();
            fresh = false;
            errors = 0;
            eof = !ok;
            for (AVPacket *&kept : m_openPackets) {
                if (stays && serial == m_serial) {
                    if (!audioPacketLocked(kept, serial) && kept->stream_index == m_videoStream
                        && m_codec) {
                        if (kept->pts != AV_NOPTS_VALUE)
                            noteReadLocked(kept->pts * m_timeBase, kept->flags & AV_PKT_FLAG_KEY);
                        m_packetBytes += kept->size;
                        m_packets.push_back(ZupPacket{kept, serial});
                        kept = nullptr;
                    }
                }
                av_packet_free(&kept);
            }
            m_openPackets.clear();
            m_decoderCond.notify_all();
            if (!ok && serial == m_serial) {
                m_packets.push_back(ZupPacket{nullptr, serial});
                m_decoderCond.notify_all();
                audioEndLocked(serial);
            }
            continue;
        }
        // Read ahead until each stream has enough, or memory says stop.
        const bool videoFull = !m_codec || m_packets.size() >= kMaxPackets;
        if (serial != m_serial || eof || (videoFull && audioHasEnoughLocked())
            || m_packetBytes >= kMaxPacketBytes) {
            m_readerCond.wait(lock);
            continue;
        }
        lock.unlock();
        const int ret = av_read_frame(m_format, packet);
        lock.lock();
        if (ret < 0) {
            // A damaged stretch yields errors that the demuxer resynchronises after; only the
            // end of the file or a long run of errors ends the stream.
            if (ret == AVERROR_EOF || ret == AVERROR_EXIT
                || (m_format->pb && m_format->pb->eof_reached) || ++errors > kMaxReadErrors) {
                if (serial == m_serial) {
                    m_packets.push_back(ZupPacket{nullptr, serial});
                    m_decoderCond.notify_all();
                    audioEndLocked(serial);
                }
                eof = true;
            }
            continue;
        }
        errors = 0;
        if (serial == m_serial && audioPacketLocked(packet, serial))
            continue;
        if (packet->stream_index != m_videoStream || serial != m_serial) {
            av_packet_unref(packet);
            continue;
        }
        AVPacket *queued = av_packet_alloc();
        if (!queued) {
            av_packet_unref(packet);
            continue;
        }
        av_packet_move_ref(queued, packet);
        if (queued->pts != AV_NOPTS_VALUE)
            noteReadLocked(queued->pts * m_timeBase, queued->flags & AV_PKT_FLAG_KEY);
        m_packetBytes += queued->size;
        m_packets.push_back(ZupPacket{queued, serial});
        m_decoderCond.notify_all();
    }
    av_packet_free(&packet);
}

// ---- Decoder ------------------------------------------------------------------------------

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
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_abort && decoded) {
        if (m_packets.empty()) {
            m_decoderCond.wait(lock);
            continue;
        }
        ZupPacket packet = m_packets.front();
        m_packets.pop_front();
        if (packet.pkt)
            m_packetBytes -= packet.pkt->size;
        // A reader that filled the queue reads again once a batch fits, rather than waking for
        // every packet taken and contending for the lock with this thread each time.
        if (m_packets.size() <= kRefillPackets && m_packetBytes <= kRefillPacketBytes)
            m_readerCond.notify_all();
        if (packet.serial != m_serial) {
            av_packet_free(&packet.pkt);
            continue;
        }
        const bool flush = packet.serial != serial;
        serial = packet.serial;
        lock.unlock();
        if (flush) {
            avcodec_flush_buffers(m_codec);
            shown = 0;
            held.clear();
            heldCount = 0;
        }
        // Damaged packets are refused here and skipped; the decoder resynchronises by itself.
        avcodec_send_packet(m_codec, packet.pkt);
        const bool drain = packet.pkt == nullptr;
        av_packet_free(&packet.pkt);
        bool stale = false;
        while (!stale && receiveFrame(m_codec, decoded) == 0) {
            ZupFrame frame;
            int64_t ts = decoded->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE)
                ts = decoded->pts;
            if (m_seekByReopen) // read from the start after every seek: count the pictures
                frame.pts = startSec + double(shown) * frameDuration;
            else
                frame.pts = ts == AV_NOPTS_VALUE ? lastPts + frameDuration : ts * m_timeBase;
            ++shown;
#if LIBAVUTIL_VERSION_MAJOR >= 58
            const int64_t length = decoded->duration;
#else
            const int64_t length = decoded->pkt_duration;
#endif
            frame.duration = length > 0 ? length * m_timeBase : frameDuration;
            lastPts = frame.pts;
            frame.serial = serial;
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
            }
            if (serial == m_serial && serial == m_holdSerial && !m_holdTargets.empty()) {
                if (holdEpoch != m_holdEpoch) {
                    holdEpoch = m_holdEpoch;
                    heldCount = 0;
                }
                const bool bound = maxSeekFrames > 0 && ++heldCount >= maxSeekFrames;
                if (!bound && frame.pts <= m_holdTargets.front() + kZupTimeEpsilon) {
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
                while (!m_holdTargets.empty() && frame.pts > m_holdTargets.front() + kZupTimeEpsilon)
                    m_holdTargets.pop_front();
            }
            stale = !deliverFrameLocked(lock, &held, std::move(frame));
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

// ---- Presenter ----------------------------------------------------------------------------

void ZupPlayerCore::requestReaderSeekLocked(double seekTo)
{
    ++m_serial;
    m_seekSerial = m_serial;
    for (ZupPacket &p : m_packets)
        av_packet_free(&p.pkt);
    m_packets.clear();
    m_packetBytes = 0;
    m_frames.clear();
    m_readerSeekPending = true;
    m_readerSeekTo = seekTo;
    m_readerSeekSerial = m_serial;
    m_window.clear();
    m_cursor = -1;
    m_candidate = -1;
    m_eofReached = false;
    m_seekFirstFrame = true;
    m_seekFrames = 0;
    m_readKeySeen = false;
    m_readMaxPts = -std::numeric_limits<double>::infinity();
    m_holdDropped = false;
    setSeekTargetsLocked();
    audioSeekLocked();
    m_readerCond.notify_all();
    m_decoderCond.notify_all();
}

void ZupPlayerCore::setSeekTargetsLocked()
{
    ++m_holdEpoch;
    m_holdSerial = m_serial;
    m_holdTargets.clear();
    if (!m_seeking)
        return;
    m_holdTargets.push_back(m_seekTarget);
    for (const ZupSeekGoal &goal : m_seekLater)
        m_holdTargets.push_back(goal.target);
}

void ZupPlayerCore::startSeekLocked(std::unique_lock<std::mutex> &lock, double target)
{
    m_seekTarget = target;
    m_seekTo = target;
    m_seekLater.clear();
    m_holdTargets.clear();
    m_finishedSent = false;
    // On the test clock a seek takes effect at its call, however long it waited.
    const double now = m_time.manual ? m_seekIssuedAt : nowLocked();
    if (!hasVideo) {
        const double pos = qBound(startSec, target, qMax(startSec, endSec));
        m_clock.set(pos, now);
        m_shownPts = pos;
        m_nextTick = pos + kTickSeconds;
        postLocked(ZupEvent{ZupEvent::Frame, pos, QImage(), m_generation});
        if (audioActiveLocked()) {
            m_seekTarget = pos;
            requestReaderSeekLocked(pos); // the sound is read from there
        }
        return;
    }
    // A target among the frames at hand needs no decoding at all; but the sound has to be read
    // again from the target. Not while the decoder owes pictures that it left out (an abandoned
    // seek): the frames after the one shown would not follow on.
    const bool atHand = !audioActiveLocked() && !m_holdDropped;
    while (atHand && long(m_window.size()) - m_cursor <= long(kMaxLookahead) && pullFrameLocked()) {
    }
    const double t = target + kZupTimeEpsilon;
    for (size_t i = 0; i < m_window.size() && atHand; ++i) {
        const bool starts = m_window[i].pts <= t
                || (i == 0 && m_window[0].pts <= startSec + kZupTimeEpsilon);
        const bool contains = i + 1 < m_window.size() ? m_window[i + 1].pts > t : m_eofReached;
        if (starts && contains) {
            m_cursor = long(i);
            m_clock.set(m_window[i].pts, now);
            m_nextTick = m_window[i].pts + kTickSeconds;
            m_seeking = false;
            presentLocked(lock, i);
            return;
        }
    }
    m_seeking = true;
    if (decodeOnToLocked(target)) {
        // Further on in the group of pictures being decoded: decode on to it from where the
        // decoder stands instead of starting again from its keyframe.
        m_seekSerial = m_serial;
        m_seekFirstFrame = false;
        m_seekFrames = 0;
        m_cursor = -1;
        m_candidate = long(m_window.size()) - 1;
        while (m_candidate > long(m_historyLimit)) {
            m_window.pop_front();
            --m_candidate;
        }
        setSeekTargetsLocked();
        return;
    }
    requestReaderSeekLocked(target);
}

bool ZupPlayerCore::decodesOnLocked() const
{
    // Sources whose seeks must stay as they are: the sound is read again from every target (and
    // cut at it), a stream without index is read from its start, the synthetic source has no
    // decoder.
    return !synthetic && m_codec && !m_seekByReopen && !audioActiveLocked();
}

ZupPlayerCore::Group ZupPlayerCore::groupOfLocked(double a, double b) const
{
    const double lo = qMin(a, b) + kZupTimeEpsilon;
    const double hi = qMax(a, b) + kZupTimeEpsilon;
    auto next = m_knownGroups.upper_bound(lo); // the first group starting after lo
    if (next != m_knownGroups.begin()) {
        const auto group = std::prev(next);
        if (group->second > lo)
            return hi < group->second ? Group::Same : Group::Other;
    }
    // The group the reader is in: no keyframe since m_readLastKey up to what it has read.
    if (m_readKeySeen && m_readLastKey <= lo) {
        if (m_readMaxPts > hi)
            return Group::Same;
    } else if (m_readKeySeen && m_readLastKey <= hi) {
        return Group::Other;
    }
    if (next != m_knownGroups.end() && next->first <= hi)
        return Group::Other;
    return Group::Unknown;
}

bool ZupPlayerCore::decodeOnToLocked(double target) const
{
    if (!decodesOnLocked() || m_decodedSerial != m_serial || m_eofReached)
        return false;
    // Pictures the decoder has passed are on their way here, unless it left some out.
    if (target <= m_decodedPts + kZupTimeEpsilon)
        return !m_holdDropped && !m_window.empty()
                && target + kZupTimeEpsilon >= m_window.back().pts;
    // Further on in the group of pictures being decoded: decoding on reaches it sooner than a
    // seek to its keyframe.
    return groupOfLocked(m_decodedPts, target) == Group::Same;
}

ZupPlayerCore::NewerSeek ZupPlayerCore::newerSeekLocked()
{
    if (!decodesOnLocked())
        return NewerSeek::Wait;
    const double target = m_cmdSeekTarget;
    const bool decoded = m_decodedSerial == m_serial;
    Group group = Group::Other; // behind a picture the decoder has passed
    if (!decoded || target > m_decodedPts + kZupTimeEpsilon)
        group = groupOfLocked(decoded ? m_decodedPts : m_seekTarget, target);
    if (group == Group::Same) {
        const ZupSeekGoal goal{target, m_cmdSeekGeneration};
        // The decoder has passed no target at or after this one yet: those are dropped on
        // both sides alike.
        while (!m_holdTargets.empty() && m_holdTargets.back() >= target - kZupTimeEpsilon)
            m_holdTargets.pop_back();
        if (m_seekTarget >= target - kZupTimeEpsilon) {
            m_seekTarget = target;
            m_generation = goal.generation;
            m_seekLater.clear();
        } else {
            while (!m_seekLater.empty() && m_seekLater.back().target >= target - kZupTimeEpsilon)
                m_seekLater.pop_back();
            m_seekLater.push_back(goal);
        }
        m_holdTargets.push_back(target);
        m_cmdSeekPending = false;
        return NewerSeek::Taken;
    }
    // Elsewhere: start again from its keyframe while the picture on screen is fresh; otherwise
    // the running seek shows a frame first (of a target it passes, or its own). Until the
    // reader tells, the running seek goes on.
    if (group == Group::Other && steadySeconds() - m_lastPictureAt < kMaxAbandonStillSeconds)
        return NewerSeek::Abandon;
    return NewerSeek::Wait;
}

bool ZupPlayerCore::pullFrameLocked()
{
    if (m_eofReached)
        return false;
    while (!m_frames.empty() && m_frames.front().serial != m_serial)
        m_frames.pop_front();
    if (m_frames.empty())
        return false;
    ZupFrame frame = std::move(m_frames.front());
    m_frames.pop_front();
    m_decoderCond.notify_all();
    if (synthetic)
        m_readerCond.notify_all(); // it makes frames; a file's reader waits on packets only
    if (frame.eof) {
        m_eofReached = true;
        return false;
    }
    if (frame.afterGap && m_cursor < 0)
        m_window.clear(); // only pictures that follow each other (nothing is on screen from it)
    m_window.push_back(std::move(frame));
    return true;
}

bool ZupPlayerCore::ensureNextLocked(size_t ahead)
{
    while (long(m_window.size()) <= m_cursor + long(ahead)) {
        if (!pullFrameLocked())
            return false;
    }
    return true;
}

void ZupPlayerCore::trimHistory()
{
    while (m_cursor > long(m_historyLimit)) {
        m_window.pop_front();
        --m_cursor;
        if (m_candidate >= 0)
            --m_candidate;
    }
}

void ZupPlayerCore::presentLocked(std::unique_lock<std::mutex> &lock, size_t index)
{
    const ZupFrame frame = m_window[index];
    const quint64 generation = m_generation;
    m_shownPts = frame.pts;
    m_lastPictureAt = steadySeconds();
    QImage image = pictureLocked(lock, index, m_displaySize);
    keepPicturesNearLocked(long(index));
    while (m_time.manual && !m_abort && m_mailboxFrames >= kMaxMailboxFrames)
        m_presenterCond.wait(lock);
    ZupEvent event{ZupEvent::Frame, frame.pts, std::move(image), generation};
    event.source = frame.av;
    postLocked(std::move(event));
}

void ZupPlayerCore::showLocked(size_t index, const QImage &image)
{
    const ZupFrame &frame = m_window[index];
    m_shownPts = frame.pts;
    m_lastPictureAt = steadySeconds();
    ZupEvent event{ZupEvent::Frame, frame.pts, image, m_generation};
    event.source = frame.av;
    keepPicturesNearLocked(long(index));
    postLocked(std::move(event));
}

QImage ZupPlayerCore::pictureLocked(std::unique_lock<std::mutex> &lock, size_t index,
                                    QSize displaySize)
{
    std::shared_ptr<ZupPicture> picture = m_window[index].picture;
    if (picture && picture->size == displaySize) {
        if (picture->state == ZupPicture::Queued && picture->bands == 1) {
            // Not started yet: making it here is sooner than waiting for the preparer.
            picture->state = ZupPicture::Abandoned;
        }
        while ((picture->state == ZupPicture::Busy || picture->state == ZupPicture::Queued)
               && !m_abort)
            m_presenterCond.wait(lock);
        if (picture->state == ZupPicture::Done && !picture->image.isNull())
            return picture->image;
    }
    // The window belongs to this thread, so converting without the lock is safe; a command
    // that arrives meanwhile makes the result stale, and the GUI drops it by its generation.
    const ZupFrame frame = m_window[index];
    lock.unlock();
    QImage image = toImage(frame, displaySize);
    lock.lock();
    if (frame.av) {
        auto made = std::make_shared<ZupPicture>();
        made->size = displaySize;
        made->image = image;
        made->state = ZupPicture::Done;
        m_window[index].picture = std::move(made);
    }
    return image;
}

long ZupPlayerCore::picturesAhead(QSize size) const
{
    if (size.isEmpty())
        size = videoSize;
    const qint64 bytes = qMax<qint64>(1, qint64(size.width()) * size.height() * 4);
    return long(qBound<qint64>(1, kPrepareBudgetBytes / bytes, kPrepareAhead));
}

void ZupPlayerCore::keepPicturesNearLocked(long index)
{
    // Images are large: only the frames a few steps from the one on screen keep theirs.
    const long ahead = picturesAhead(m_displaySize);
    for (size_t i = 0; i < m_window.size(); ++i) {
        std::shared_ptr<ZupPicture> &picture = m_window[i].picture;
        if (!picture || std::abs(long(i) - index) <= ahead)
            continue;
        if (picture->state == ZupPicture::Queued)
            picture->state = ZupPicture::Abandoned;
        picture.reset();
    }
}

bool ZupPlayerCore::needsPictureLocked(long index, QSize size) const
{
    if (index < 0 || index >= long(m_window.size()) || !m_window[size_t(index)].av)
        return false;
    const std::shared_ptr<ZupPicture> &picture = m_window[size_t(index)].picture;
    return !picture || picture->size != size || picture->state == ZupPicture::Abandoned;
}

void ZupPlayerCore::queuePictureLocked(long index, QSize size, bool soon)
{
    if (!needsPictureLocked(index, size))
        return;
    std::shared_ptr<ZupPicture> &picture = m_window[size_t(index)].picture;
    if (picture && picture->state == ZupPicture::Queued)
        picture->state = ZupPicture::Abandoned;
    picture = std::make_shared<ZupPicture>();
    picture->size = size;
    // One preparer takes longer for a picture than a frame step lasts; the one wanted next is
    // made by several side by side when its kind of conversion allows.
    const ZupFrame &frame = m_window[size_t(index)];
    if (soon && m_preparerThreads.size() > 1
        && ZupConverter::convertsInBands(frame.av.get(), size, rotation))
        picture->bands = int(qMin<size_t>(m_preparerThreads.size(), kMaxPictureBands));
    for (int band = 0; band < picture->bands; ++band) {
        if (soon)
            m_prepareJobs.push_front(frame); // before the ones wanted later
        else
            m_prepareJobs.push_back(frame);
    }
    if (picture->bands > 1)
        m_preparerCond.notify_all();
    else
        m_preparerCond.notify_one();
}

void ZupPlayerCore::prepareNeighboursLocked()
{
    if (m_preparerThreads.empty() || m_seeking || m_cursor < 0
        || size_t(m_cursor) >= m_window.size())
        return;
    if (long(m_window.size()) <= m_cursor + 1)
        pullFrameLocked(); // decoded already, or a later wake-up brings it
    const QSize size = m_displaySize;
    keepPicturesNearLocked(m_cursor);
    if (m_lastStepDelta != 0) {
        // Steps come in runs (a held key): the next ones go the same way. The preparers make
        // them side by side, nearest first, while this thread stays free for the next command:
        // a step whose picture is ready is taken without it.
        const long direction = m_lastStepDelta > 0 ? 1 : -1;
        const long ahead = picturesAhead(size);
        while (direction > 0 && long(m_window.size()) <= m_cursor + ahead && pullFrameLocked()) { }
        for (long k = 1; k <= ahead; ++k)
            queuePictureLocked(m_cursor + direction * k, size, k == 1);
        return;
    }
    queuePictureLocked(m_cursor + 1, size);
    queuePictureLocked(m_cursor - 1, size);
}

void ZupPlayerCore::prepareAheadLocked()
{
    if (m_preparerThreads.empty() || m_seeking || m_cursor < 0)
        return;
    // The preparers convert the coming frames side by side while the presenter shows the
    // current one, so playback runs at the decoder's pace rather than one converter's.
    const QSize size = m_displaySize;
    const long ahead = picturesAhead(size);
    while (long(m_window.size()) <= m_cursor + ahead && pullFrameLocked()) { }
    for (long i = m_cursor + 1; i <= m_cursor + ahead; ++i)
        queuePictureLocked(i, size);
}

void ZupPlayerCore::preparerLoop()
{
    ZupConverter converter(1); // the preparers work side by side, one frame each
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_abort) {
        if (m_prepareJobs.empty()) {
            m_preparerCond.wait(lock);
            continue;
        }
        const ZupFrame job = std::move(m_prepareJobs.front());
        m_prepareJobs.pop_front();
        const std::shared_ptr<ZupPicture> picture = job.picture;
        if (!picture)
            continue;
        if (picture->bands > 1) {
            // One band of a picture made side by side: the first taker makes room for it all,
            // the last to finish says it is done.
            if (picture->bandsStarted == 0
                && (picture->state != ZupPicture::Queued || picture.use_count() <= 2))
                continue;
            if (picture->bandsStarted >= picture->bands)
                continue;
            if (picture->bandsStarted == 0) {
                picture->state = ZupPicture::Busy;
                picture->image = ZupMemoryPool::image(picture->size);
            }
            const int band = picture->bandsStarted++;
            // Each band writes its own rows of the one image, through a view of its memory (a
            // copy of the image would be detached by the first write).
            QImage &whole = picture->image;
            uchar *const bits = whole.isNull() ? nullptr : whole.bits();
            QImage view;
            if (bits)
                view = QImage(bits, whole.width(), whole.height(), int(whole.bytesPerLine()),
                              QImage::Format_RGB32);
            lock.unlock();
            if (!view.isNull())
                ZupConverter::convertBand(job.av.get(), &view, band, picture->bands);
            lock.lock();
            if (++picture->bandsDone == picture->bands) {
                if (picture->image.isNull())
                    picture->state = ZupPicture::Abandoned;
                else
                    picture->state = ZupPicture::Done;
                m_presenterCond.notify_all();
            }
            continue;
        }
        // A seek that cleared the window leaves the job the only holder: nobody wants it.
        if (picture->state != ZupPicture::Queued || picture.use_count() <= 2)
            continue;
        picture->state = ZupPicture::Busy;
        const QSize size = picture->size;
        lock.unlock();
        QImage image = converter.convert(job.av.get(), size, rotation);
        lock.lock();
        picture->image = std::move(image);
        picture->state = ZupPicture::Done;
        m_presenterCond.notify_all();
    }
}

void ZupPlayerCore::finishSeekLocked(std::unique_lock<std::mutex> &lock, long index)
{
    m_seeking = false;
    // What is shown answers the newest target taken.
    if (!m_seekLater.empty()) {
        m_seekTarget = m_seekLater.back().target;
        m_generation = m_seekLater.back().generation;
        m_seekLater.clear();
    }
    m_holdTargets.clear();
    if (index < 0 || size_t(index) >= m_window.size())
        return; // nothing decodable at or after the target: the old picture stays
    m_cursor = index;
    m_candidate = -1;
    const double now = m_time.manual ? m_seekIssuedAt : nowLocked();
    m_clock.set(m_window[size_t(index)].pts, now);
    m_nextTick = m_window[size_t(index)].pts + kTickSeconds;
    if (!m_playing && !m_cmdSeekPending && !m_preparerThreads.empty()) {
        // The neighbours are made while this thread makes the target's picture, so that frame
        // steps right after the seek find their pictures ready: the first few forward, where
        // steps go most, and the one before.
        const long ahead = qMin(kSeekPrepareAhead, picturesAhead(m_displaySize));
        while (long(m_window.size()) <= index + ahead && pullFrameLocked()) { }
        for (long k = 1; k <= ahead; ++k)
            queuePictureLocked(index + k, m_displaySize, k == 1);
        queuePictureLocked(index - 1, m_displaySize);
    }
    presentLocked(lock, size_t(index));
}

bool ZupPlayerCore::advanceSeekLocked(std::unique_lock<std::mutex> &lock)
{
    bool shown = false;
    for (;;) {
        while (!m_frames.empty() && m_frames.front().serial != m_seekSerial)
            m_frames.pop_front();
        if (m_frames.empty())
            return shown;
        ZupFrame frame = std::move(m_frames.front());
        m_frames.pop_front();
        m_decoderCond.notify_all();
        if (synthetic)
            m_readerCond.notify_all();
        // The demuxer landed after the target's keyframe (an index by decode time, or a search
        // by file position that ends among the following pictures, which the decoder cannot
        // show): go back further until the target's group is reached.
        const bool landedLate = m_seekFirstFrame
                && (frame.eof || frame.pts > m_seekTarget + kZupTimeEpsilon);
        m_seekFirstFrame = false;
        if (landedLate && m_seekTo > startSec + kZupTimeEpsilon) {
            m_seekTo = qMax(startSec, m_seekTarget - m_seekBackoff);
            m_seekBackoff *= 2;
            requestReaderSeekLocked(m_seekTo);
            continue;
        }
        if (frame.eof) {
            m_eofReached = true;
            finishSeekLocked(lock, m_candidate >= 0 ? m_candidate : long(m_window.size()) - 1);
            return true;
        }
        const bool bound = frame.seekBound;
        if (frame.afterGap) {
            // The decoder left out pictures before this one: the window holds only pictures
            // that follow each other.
            m_window.clear();
            m_candidate = -1;
        }
        m_window.push_back(std::move(frame));
        // Timestamps that never pass the target (damaged, or all alike) must not make a seek
        // run through the whole file.
        if (bound || (maxSeekFrames > 0 && ++m_seekFrames >= maxSeekFrames)) {
            finishSeekLocked(lock, m_candidate >= 0 ? m_candidate : long(m_window.size()) - 1);
            return true;
        }
        // Past a target that a newer one has followed: its frame is shown on the way if the
        // picture has stood still for a while, and the seek goes on.
        bool passed = false;
        while (!m_seekLater.empty() && m_window.back().pts > m_seekTarget + kZupTimeEpsilon) {
            if (!passed && steadySeconds() - m_lastPictureAt >= kMinPictureGapSeconds) {
                presentLocked(lock,
                              size_t(m_candidate >= 0 ? m_candidate : long(m_window.size()) - 1));
                shown = true;
            }
            passed = true;
            m_seekTarget = m_seekLater.front().target;
            m_generation = m_seekLater.front().generation;
            m_seekLater.pop_front();
        }
        if (m_window.back().pts <= m_seekTarget + kZupTimeEpsilon) {
            m_candidate = long(m_window.size()) - 1;
            // Keep only the frames just before the target, for stepping back.
            while (m_candidate > long(m_historyLimit)) {
                m_window.pop_front();
                --m_candidate;
            }
        } else {
            finishSeekLocked(lock, m_candidate >= 0 ? m_candidate : long(m_window.size()) - 1);
            return true;
        }
        // A picture went out: a newer target waiting for one may start now.
        if (shown && m_cmdSeekPending)
            return true;
    }
}

bool ZupPlayerCore::stepLocked(std::unique_lock<std::mutex> &lock)
{
    if (!hasVideo) {
        m_cmdSteps.clear();
        return true;
    }
    // On the test clock a step takes effect at its call, like a seek: time advanced after a
    // play() that came while steps were still pending is played from the stepped-to frame on.
    const double now = m_time.manual ? m_cmdSteps.front().issuedAt : nowLocked();
    if (m_cmdSteps.front().delta > 0) {
        if (ensureNextLocked(1)) {
            m_cmdSteps.pop_front();
            moveCursorLocked(1, now);
            presentLocked(lock, size_t(m_cursor));
            return true;
        }
        if (m_eofReached)
            m_cmdSteps.pop_front(); // nothing after the last frame
        return m_eofReached;
    }
    m_cmdSteps.pop_front();
    if (m_cursor > 0) {
        moveCursorLocked(-1, now);
        presentLocked(lock, size_t(m_cursor));
        return true;
    }
    const double current = m_cursor >= 0 ? m_window[size_t(m_cursor)].pts : m_shownPts;
    if (current <= startSec + kZupTimeEpsilon)
        return true; // already on the first frame
    // Before the frames at hand: decode the previous group again, keeping its tail.
    m_seekTarget = current - kStepBackSeconds;
    m_seekTo = m_seekTarget;
    m_seekBackoff = 1.0;
    m_seekIssuedAt = now;
    m_finishedSent = false;
    m_seekLater.clear();
    m_seeking = true;
    requestReaderSeekLocked(m_seekTarget);
    return true;
}

void ZupPlayerCore::finishPlaybackLocked()
{
    if (!m_finishedSent) {
        m_finishedSent = true;
        postLocked(ZupEvent{ZupEvent::Finished, m_shownPts, QImage(), m_generation});
    }
    m_playing = false;
    setPlayingLocked(false);
}

ZupPlayerCore::PlayStep ZupPlayerCore::playLocked(std::unique_lock<std::mutex> &lock,
                                                  double *deadline)
{
    const double now = masterTimeLocked();
    const bool manual = m_time.manual;
    auto tick = [&](double pos) {
        postLocked(ZupEvent{ZupEvent::Tick, pos, QImage(), m_generation});
        // On the wall clock a late tick is not made up for; the test clock counts every one.
        m_nextTick += kTickSeconds;
        if (!manual && m_nextTick <= now)
            m_nextTick = now + kTickSeconds;
    };
    if (!hasVideo) {
        const double end = qMax(startSec, endSec);
        if (m_nextTick <= now + kZupTimeEpsilon && m_nextTick < end) {
            const double pos = manual ? m_nextTick : now;
            m_shownPts = pos;
            tick(pos);
            return PlayStep::Again;
        }
        if (now + kZupTimeEpsilon >= end) {
            m_shownPts = end;
            postLocked(ZupEvent{ZupEvent::Tick, end, QImage(), m_generation});
            finishPlaybackLocked();
            return PlayStep::Again;
        }
        *deadline = qMin(m_nextTick, end);
        return PlayStep::WaitUntil;
    }

    const bool haveNext = ensureNextLocked(1);
    m_waitingForData = !haveNext && !m_eofReached;
    const double nextPts = haveNext ? m_window[size_t(m_cursor + 1)].pts
                                    : std::numeric_limits<double>::infinity();
    if (m_nextTick <= now + kZupTimeEpsilon && m_nextTick + kZupTimeEpsilon < nextPts) {
        tick(m_shownPts);
        return PlayStep::Again;
    }
    if (haveNext && nextPts <= now + kZupTimeEpsilon) {
        ++m_cursor;
        // A frame whose successor is already due is late: skip it (never on the test clock).
        if (!manual && ensureNextLocked(1) && m_window[size_t(m_cursor + 1)].pts <= now) {
            trimHistory();
            return PlayStep::Again;
        }
        trimHistory();
        presentLocked(lock, size_t(m_cursor));
        return PlayStep::Again;
    }
    if (!haveNext) {
        if (m_eofReached) {
            double end = now;
            if (m_cursor >= 0) {
                const ZupFrame &last = m_window[size_t(m_cursor)];
                end = last.pts + (last.duration > 0 ? last.duration : frameDuration);
            }
            if (now + kZupTimeEpsilon >= end) {
                finishPlaybackLocked();
                return PlayStep::Again;
            }
            *deadline = qMin(end, m_nextTick);
            return PlayStep::WaitUntil;
        }
        // The decoder is behind: a new frame wakes us, the tick deadline keeps time.
        *deadline = m_nextTick;
        return PlayStep::WaitUntil;
    }
    *deadline = qMin(nextPts, m_nextTick);
    return PlayStep::WaitUntil;
}

void ZupPlayerCore::presenterLoop()
{
    if (m_presenterRunning.exchange(true))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Before waiting with nothing left to do for the commands taken, the presenter says so
    // (once per batch of commands) by waking the GUI thread, whose busy() then turns false.
    auto idle = [this] {
        m_presenterIdle = true;
        if (m_idleReported != m_presenterSeen) {
            m_idleReported = m_presenterSeen;
            if (!m_wakePosted && wakeGui) {
                m_wakePosted = true;
                wakeGui();
            }
        }
    };
    while (!m_abort) {
        m_presenterSeen = m_commandCount;
        m_presenterIdle = false;
        m_playing = m_cmdPlaying;
        // A newer target while a seek runs (a drag): one further on in the same group of
        // pictures is decoded to without starting again; one elsewhere starts again from its
        // keyframe. Either way a picture comes often enough: the frames of targets passed on
        // the way are shown, and a seek is abandoned only while the picture is fresh. Where
        // neither applies, the seek runs to its frame and the newest target follows.
        if (m_seeking) {
            if (m_cmdSeekPending) {
                if (newerSeekLocked() == NewerSeek::Abandon) {
                    m_seeking = false;
                    continue;
                }
            }
            if (!advanceSeekLocked(lock))
                m_presenterCond.wait(lock);
            continue;
        }
        if (m_cmdSeekPending) {
            m_cmdSeekPending = false;
            m_lastStepDelta = 0;
            m_generation = m_cmdSeekGeneration;
            startSeekLocked(lock, m_cmdSeekTarget);
            continue;
        }
        if (!m_cmdSteps.empty()) {
            m_generation = m_cmdSteps.front().generation;
            m_lastStepDelta = m_cmdSteps.front().delta;
            if (!stepLocked(lock))
                m_presenterCond.wait(lock);
            continue;
        }
        if (m_playing && audioResyncLocked(lock))
            continue;
        if (!m_playing) {
            prepareNeighboursLocked();
            idle();
            m_presenterCond.wait(lock);
            continue;
        }
        m_lastStepDelta = 0;
        prepareAheadLocked();
        double deadline = 0.0;
        m_waitingForData = false;
        const PlayStep step = playLocked(lock, &deadline);
        if (step == PlayStep::Again)
            continue;
        if (!m_waitingForData)
            idle();
        if (m_time.manual) {
            m_presenterCond.wait(lock);
        } else {
            const double wait = (deadline - masterTimeLocked()) / m_clock.speed;
            const double bounded = qBound(0.0, wait, 0.5);
            m_presenterCond.wait_for(lock, std::chrono::duration<double>(bounded));
        }
    }
}

// ---- Pictures -----------------------------------------------------------------------------

namespace {

/// Scaler threads for one conversion: small pictures convert faster than threads start.
int converterThreads(const AVFrame *f, QSize size, int maxThreads)
{
    constexpr qint64 kPixelsPerThread = 128 * 1024;
    const qint64 pixels = qMax(qint64(f->width) * f->height, qint64(size.width()) * size.height());
    const int cores = qMax(1, int(std::thread::hardware_concurrency()) / 2);
    return int(qBound<qint64>(1, pixels / kPixelsPerThread, qMin(cores, maxThreads)));
}

/// Averages each 2x2 block of the \a sw x \a sh plane \a src into one pixel of the
/// \a dw x \a dh plane \a dst; blocks past the source's last row or column repeat it.
void halvePlane(const uint8_t *src, int srcStride, int sw, int sh, uint8_t *dst, int dstStride,
                int dw, int dh)
{
    const int inside = qMin(dw, sw / 2);
    for (int y = 0; y < dh; ++y) {
        const uint8_t *a = src + ptrdiff_t(qMin(2 * y, sh - 1)) * srcStride;
        const uint8_t *b = src + ptrdiff_t(qMin(2 * y + 1, sh - 1)) * srcStride;
        uint8_t *out = dst + ptrdiff_t(y) * dstStride;
        int x = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time: the rows averaged rounding down, then the pairs rounding
        // up, which leaves no bias and differs from the exact mean by one at most.
        const __m128i lowBytes = _mm_set1_epi16(0x00ff);
        const __m128i sevenBits = _mm_set1_epi8(0x7f);
        for (; x + 16 <= inside; x += 16) {
            __m128i pairs[2];
            for (int k = 0; k < 2; ++k) {
                const __m128i p = _mm_loadu_si128(
                        reinterpret_cast<const __m128i *>(a + 2 * x + 16 * k));
                const __m128i q = _mm_loadu_si128(
                        reinterpret_cast<const __m128i *>(b + 2 * x + 16 * k));
                const __m128i rows = _mm_add_epi8(_mm_and_si128(p, q),
                                                  _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(p, q),
                                                                               1),
                                                                sevenBits));
                pairs[k] = _mm_avg_epu16(_mm_and_si128(rows, lowBytes), _mm_srli_epi16(rows, 8));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                             _mm_packus_epi16(pairs[0], pairs[1]));
        }
#endif
        for (; x < inside; ++x)
            out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        for (; x < dw; ++x) {
            const int x0 = qMin(2 * x, sw - 1);
            const int x1 = qMin(2 * x + 1, sw - 1);
            out[x] = uint8_t((a[x0] + a[x1] + b[x0] + b[x1] + 2) >> 2);
        }
    }
}

} // namespace

ZupConverter::~ZupConverter()
{
    sws_freeContext(m_sws);
    for (AVFrame *&half : m_halves)
        av_frame_free(&half);
}

const AVFrame *ZupConverter::shrunk(const AVFrame *f, QSize size)
{
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P)
        return f;
    for (int p = 0; p < 3; ++p) {
        if (!f->data[p] || f->linesize[p] <= 0)
            return f;
    }
    const AVFrame *from = f;
    for (AVFrame *&half : m_halves) {
        const int w = from->width / 2;
        const int h = from->height / 2;
        if (w < size.width() || h < size.height() || w < 16 || h < 16)
            break;
        if (!half || half->width != w || half->height != h) {
            av_frame_free(&half);
            half = av_frame_alloc();
            if (!half)
                return from;
            half->width = w;
            half->height = h;
            half->format = AV_PIX_FMT_YUV420P;
            if (av_frame_get_buffer(half, 0) < 0) {
                av_frame_free(&half);
                return from;
            }
        }
        halvePlane(from->data[0], from->linesize[0], from->width, from->height, half->data[0],
                   half->linesize[0], w, h);
        const int cw = (from->width + 1) / 2;
        const int ch = (from->height + 1) / 2;
        for (int p = 1; p < 3; ++p)
            halvePlane(from->data[p], from->linesize[p], cw, ch, half->data[p], half->linesize[p],
                       (w + 1) / 2, (h + 1) / 2);
        half->colorspace = f->colorspace;
        half->color_range = f->color_range;
        half->color_primaries = f->color_primaries;
        half->color_trc = f->color_trc;
        half->chroma_location = f->chroma_location;
        from = half;
    }
    return from;
}

QImage ZupConverter::convert(const AVFrame *f, QSize size, int rotation)
{
    if (!f || f->width <= 0 || f->height <= 0)
        return QImage();
    const bool quarterTurn = rotation == 90 || rotation == 270;
    if (size.isEmpty())
        size = QSize(f->width, f->height);
    else if (quarterTurn)
        size.transpose(); // scaled before it is turned
    QImage image = ZupMemoryPool::image(size);
    if (image.isNull())
        return image;
    int space = 0;
    int fullRange = 0;
    colourOf(f, &space, &fullRange);
    if (convertHalf420(f, &image, space, fullRange != 0)) {
        if (rotation != 0)
            image = image.transformed(QTransform().rotate(rotation));
        return image;
    }
    // Other sizes under half: shrunk by halves first, then scaled and converted in one pass.
    f = shrunk(f, size);
    Key key;
    key.srcWidth = f->width;
    key.srcHeight = f->height;
    key.srcFormat = f->format;
    key.dstWidth = size.width();
    key.dstHeight = size.height();
    key.flags = size == QSize(f->width, f->height) ? SWS_POINT : SWS_FAST_BILINEAR;
    if (!m_sws || !(key == m_key)) {
        sws_freeContext(m_sws);
        m_sws = sws_alloc_context();
        m_key = key;
        m_colorspace = -1;
        m_fullRange = -1;
        if (!m_sws)
            return QImage();
        av_opt_set_int(m_sws, "srcw", key.srcWidth, 0);
        av_opt_set_int(m_sws, "srch", key.srcHeight, 0);
        av_opt_set_int(m_sws, "src_format", key.srcFormat, 0);
        av_opt_set_int(m_sws, "dstw", key.dstWidth, 0);
        av_opt_set_int(m_sws, "dsth", key.dstHeight, 0);
        av_opt_set_int(m_sws, "dst_format", AV_PIX_FMT_RGB32, 0);
        av_opt_set_int(m_sws, "sws_flags", key.flags, 0);
        av_opt_set_int(m_sws, "threads", converterThreads(f, size, m_maxThreads), 0);
        if (sws_init_context(m_sws, nullptr, nullptr) < 0) {
            sws_freeContext(m_sws);
            m_sws = nullptr;
            return QImage();
        }
    }
    if (space != m_colorspace || fullRange != m_fullRange) {
        // Rebuilds the scaler's tables (in every band's context): only when the source changes.
        sws_setColorspaceDetails(m_sws, sws_getCoefficients(space), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        m_colorspace = space;
        m_fullRange = fullRange;
    }
    // The banded scaler works on reference-counted frames: the image's own memory stands in for
    // the output, wrapped in a buffer that frees nothing, since the image outlives the call.
    AVFrame *dst = av_frame_alloc();
    if (!dst)
        return QImage();
    dst->width = size.width();
    dst->height = size.height();
    dst->format = AV_PIX_FMT_RGB32;
    dst->data[0] = image.bits();
    dst->linesize[0] = int(image.bytesPerLine());
    dst->buf[0] = av_buffer_create(
            image.bits(), size_t(image.sizeInBytes()), [](void *, uint8_t *) {}, nullptr, 0);
    const int ret = dst->buf[0] ? sws_scale_frame(m_sws, dst, f) : AVERROR(ENOMEM);
    av_frame_free(&dst);
    if (ret < 0)
        return QImage();
    if (rotation != 0)
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

void ZupConverter::colourOf(const AVFrame *f, int *colorspace, int *fullRange)
{
    int space = f->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB)
        space = f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    *colorspace = space;
    *fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
}

bool ZupConverter::convertsInBands(const AVFrame *f, QSize size, int rotation)
{
    if (!f || rotation != 0 || size.isEmpty())
        return false;
    int space = 0;
    int fullRange = 0;
    colourOf(f, &space, &fullRange);
    return halvesExactly(f, size, fullRange != 0);
}

void ZupConverter::convertBand(const AVFrame *f, QImage *image, int band, int bands)
{
    int space = 0;
    int fullRange = 0;
    colourOf(f, &space, &fullRange);
    const int rows = image->height();
    convertHalf420(f, image, space, fullRange != 0, rows * band / bands, rows * (band + 1) / bands);
}

void ZupGuiFrame::set(const std::shared_ptr<AVFrame> &source, const QImage &image,
                      const QSize &fullSize, int rotation)
{
    m_rotation = rotation;
    m_source = source;
    // A picture at the frame's own size is the frame itself; a smaller one was made for the
    // screen, and the full one is made only when asked for.
    const bool full = !source || image.size() == fullSize;
    m_full = full ? image : QImage();
}

void ZupGuiFrame::clear()
{
    m_source.reset();
    m_full = QImage();
}

QImage ZupGuiFrame::fullImage()
{
    if (m_full.isNull() && m_source)
        m_full = m_converter.convert(m_source.get(), QSize(), m_rotation);
    return m_full;
}

QImage ZupGuiFrame::imageAt(const QSize &size)
{
    if (!m_source || size.isEmpty())
        return QImage();
    return m_converter.convert(m_source.get(), size, m_rotation);
}

QImage ZupPlayerCore::toImage(const ZupFrame &frame, QSize displaySize)
{
    if (!frame.av)
        return drawSynthetic(frame);
    return m_converter.convert(frame.av.get(), displaySize, rotation);
}

void ZupPlayerCore::setDisplaySize(const QSize &size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displaySize = size;
}

QImage ZupPlayerCore::drawSynthetic(const ZupFrame &frame) const
{
    const QSize size = spec.size;
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(QColor(32, 40, 56));
    const int cell = qMax(1, size.width() / 16);
    const int band = qMin(cell, size.height() / 4);
    QPainter painter(&image);
    // The marker moves four pixels a frame, so motion and dropped frames are visible.
    const int markerWidth = qMax(4, size.width() / 40);
    const int travel = qMax(1, size.width() - markerWidth);
    const int x = int((frame.index * 4) % travel);
    painter.fillRect(QRect(x, 0, markerWidth, size.height() - band), QColor(240, 200, 40));
    const qint64 ms = qRound64(frame.pts * 1000.0);
    const QString text = QStringLiteral("%1:%2:%3.%4\n#%5")
                                 .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                                 .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                                 .arg(frame.index);
    QFont font;
    font.setPixelSize(qMax(8, size.height() / 10));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size.width(), size.height() - band), Qt::AlignCenter, text);
    // The frame number in binary, most significant bit on the left, readable after encoding.
    for (int k = 0; k < 16; ++k) {
        const bool set = (frame.index >> (15 - k)) & 1;
        painter.fillRect(QRect(k * cell, size.height() - band, cell, band),
                         set ? Qt::white : Qt::black);
    }
    return image;
}
