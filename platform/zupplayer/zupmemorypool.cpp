#include "zupmemorypool_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

const std::shared_ptr<ZupMemoryPool> &ZupMemoryPool::instance()
{
    static const std::shared_ptr<ZupMemoryPool> pool = std::make_shared<ZupMemoryPool>();
    return pool;
}

ZupMemoryPool::~ZupMemoryPool()
{
    for (const Block &block : m_free)
        std::free(block.memory);
}

QImage ZupMemoryPool::image(QSize size)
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

AVBufferRef *ZupMemoryPool::buffer(qint64 bytes)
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

ZupMemoryPool::Ticket *ZupMemoryPool::take(qint64 bytes)
{
    if (bytes <= 0 || bytes > kKeptBytes)
        return nullptr;
    const std::shared_ptr<ZupMemoryPool> &pool = instance();
    void *memory = nullptr;
    std::vector<void *> dropped;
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
        pool->m_usedBytes += size_t(bytes);
        pool->m_peakBytes = std::max(pool->m_peakBytes, pool->m_usedBytes);
        // A fresh block: the kept ones of other sizes make room for it.
        if (!memory)
            pool->trimLocked(&dropped);
    }
    for (void *block : dropped)
        std::free(block);
    if (!memory) {
        if (posix_memalign(&memory, 64, size_t(bytes)) != 0) {
            std::lock_guard<std::mutex> lock(pool->m_mutex);
            pool->m_usedBytes -= size_t(bytes);
            return nullptr;
        }
        // Fresh blocks start zeroed, as libavcodec's own frame pools do: a decoder need not
        // write the alignment padding, and vector code reads it.
        std::memset(memory, 0, size_t(bytes));
    }
    return new Ticket{pool, {memory, size_t(bytes)}};
}

void ZupMemoryPool::release(void *info)
{
    auto *ticket = static_cast<Ticket *>(info);
    ZupMemoryPool &pool = *ticket->pool;
    std::vector<void *> dropped;
    {
        std::lock_guard<std::mutex> lock(pool.m_mutex);
        pool.m_free.push_back(ticket->block);
        pool.m_freeBytes += ticket->block.bytes;
        pool.m_usedBytes -= ticket->block.bytes;
        // Until nothing is in use (the players closed), what was in use at once stays; then
        // it is what the next busy time may keep.
        if (pool.m_usedBytes == 0) {
            pool.m_earlierPeakBytes = std::min(size_t(kKeptBytes), pool.m_peakBytes);
            pool.m_peakBytes = 0;
        }
        pool.trimLocked(&dropped);
    }
    for (void *memory : dropped)
        std::free(memory);
    delete ticket;
}

qint64 ZupMemoryPool::usedBytes()
{
    ZupMemoryPool &pool = *instance();
    std::lock_guard<std::mutex> lock(pool.m_mutex);
    return qint64(pool.m_usedBytes);
}

qint64 ZupMemoryPool::keptBytes()
{
    ZupMemoryPool &pool = *instance();
    std::lock_guard<std::mutex> lock(pool.m_mutex);
    return qint64(pool.m_freeBytes);
}

void ZupMemoryPool::trimLocked(std::vector<void *> *dropped)
{
    const size_t peak = std::max(m_peakBytes, m_earlierPeakBytes);
    const size_t bound = peak + peak / size_t(kSlackFraction);
    const size_t kept = bound > m_usedBytes ? bound - m_usedBytes : 0;
    while (m_freeBytes > kept) {
        dropped->push_back(m_free.front().memory);
        m_freeBytes -= m_free.front().bytes;
        m_free.pop_front();
    }
}

/// Picture buffers for the decoder from the pool: a player holds many decoded frames (the ones
/// to step back to, those queued, those in flight in the frame threads), so its decoder keeps
/// asking for new buffers for a while after every open, each of which would be fresh memory.
/// Laid out as libavcodec's own buffers are: its alignment, and padding after every plane.
int ZupMemoryPool::frameBuffer(AVCodecContext *codec, AVFrame *frame, int flags)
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
        frame->buf[p] = buffer(qint64(sizes[p]) + 16 + 64 - 1);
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
