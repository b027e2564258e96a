#include "zupconverter_p.h"

#include "zupmemorypool_p.h"

#include <QTransform>
#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

/// Scaler threads for one conversion: small pictures convert faster than threads start.
int converterThreads(const AVFrame *f, QSize size, int maxThreads)
{
    constexpr qint64 kPixelsPerThread = 128 * 1024;
    const qint64 pixels = qMax(qint64(f->width) * f->height, qint64(size.width()) * size.height());
    const int cores = qMax(1, ZupConverter::usableCores() / 2);
    return int(
            qBound(qint64(1), qint64(pixels / kPixelsPerThread), qint64(qMin(cores, maxThreads))));
}

#if defined(__SSE2__)
/// The first pixels of a row of halvePlane() from its rows \a a and \a b, as many as whole
/// vectors make (at most \a inside); returns how many it made.
int halveVectors(const uint8_t *a, const uint8_t *b, uint8_t *out, int inside)
{
    int x = 0;
    // Sixteen pixels at a time: the rows averaged rounding down, then the pairs rounding up,
    // which leaves no bias and differs from the exact mean by one at most.
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    const __m128i sevenBits = _mm_set1_epi8(0x7f);
    for (; x + 16 <= inside; x += 16) {
        __m128i pairs[2];
        for (int k = 0; k < 2; ++k) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 2 * x + 16 * k));
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * x + 16 * k));
            const __m128i rows = _mm_add_epi8(_mm_and_si128(p, q),
                                              _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(p, q), 1),
                                                            sevenBits));
            pairs[k] = _mm_avg_epu16(_mm_and_si128(rows, lowBytes), _mm_srli_epi16(rows, 8));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(pairs[0], pairs[1]));
    }
    return x;
}

/// The same for 16-bit samples of at most 15 bits (9- to 14-bit video): the exact mean of each
/// block, rounded.
int halveVectors(const uint16_t *a, const uint16_t *b, uint16_t *out, int inside)
{
    int x = 0;
    // Eight pixels at a time: each pair of neighbours summed into 32-bit lanes (the samples are
    // below 2^15, so the signed multiply-add takes them as they are), the two rows added,
    // rounded and packed back.
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i two = _mm_set1_epi32(2);
    for (; x + 8 <= inside; x += 8) {
        __m128i means[2];
        for (int k = 0; k < 2; ++k) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 2 * x + 8 * k));
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 2 * x + 8 * k));
            const __m128i sum = _mm_add_epi32(_mm_madd_epi16(p, ones), _mm_madd_epi16(q, ones));
            means[k] = _mm_srli_epi32(_mm_add_epi32(sum, two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packs_epi32(means[0], means[1]));
    }
    return x;
}

#else
/// Without vector instructions every pixel is made by the plain loop.
template<typename Sample>
int halveVectors(const Sample *, const Sample *, Sample *, int)
{
    return 0;
}
#endif

/// Averages each 2x2 block of the \a sw x \a sh plane \a src into one pixel of the
/// \a dw x \a dh plane \a dst; blocks past the source's last row or column repeat it. \a Sample:
/// uint8_t for 8-bit planes, uint16_t for 9- to 14-bit ones.
template<typename Sample>
void halvePlane(const uint8_t *src, int srcStride, int sw, int sh, uint8_t *dst, int dstStride,
                int dw, int dh)
{
    const int inside = qMin(dw, sw / 2);
    for (int y = 0; y < dh; ++y) {
        const auto *a = reinterpret_cast<const Sample *>(
                src + ptrdiff_t(qMin(2 * y, sh - 1)) * srcStride);
        const auto *b = reinterpret_cast<const Sample *>(
                src + ptrdiff_t(qMin(2 * y + 1, sh - 1)) * srcStride);
        auto *out = reinterpret_cast<Sample *>(dst + ptrdiff_t(y) * dstStride);
        int x = halveVectors(a, b, out, inside);
        for (; x < inside; ++x)
            out[x] = Sample((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        for (; x < dw; ++x) {
            const int x0 = qMin(2 * x, sw - 1);
            const int x1 = qMin(2 * x + 1, sw - 1);
            out[x] = Sample((a[x0] + a[x1] + b[x0] + b[x1] + 2) >> 2);
        }
    }
}

/// Bytes per sample of the 4:2:0 formats shrunk by halves (8-bit, and 9- to 14-bit in the
/// machine's byte order); 0 for the others.
int halvedSampleBytes(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        return 1;
    case AV_PIX_FMT_YUV420P9:
    case AV_PIX_FMT_YUV420P10:
    case AV_PIX_FMT_YUV420P12:
    case AV_PIX_FMT_YUV420P14:
        return 2;
    default:
        return 0;
    }
}

} // namespace

ZupConverter::~ZupConverter()
{
    sws_freeContext(m_sws);
    sws_freeContext(m_reduceSws);
    for (AVFrame *&half : m_halves)
        av_frame_free(&half);
}

const AVFrame *ZupConverter::shrunk(const AVFrame *f, QSize size)
{
    const int sampleBytes = halvedSampleBytes(f->format);
    if (sampleBytes == 0)
        return f;
    // 8-bit halves are plain 4:2:0 (the range is in the tags), deeper ones keep their format.
    const int format = sampleBytes == 1 ? int(AV_PIX_FMT_YUV420P) : f->format;
    const auto halve = sampleBytes == 1 ? halvePlane<uint8_t> : halvePlane<uint16_t>;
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
        if (!half || half->width != w || half->height != h || half->format != format) {
            av_frame_free(&half);
            half = av_frame_alloc();
            if (!half)
                return from;
            half->width = w;
            half->height = h;
            half->format = format;
            if (av_frame_get_buffer(half, 0) < 0) {
                av_frame_free(&half);
                return from;
            }
        }
        halve(from->data[0], from->linesize[0], from->width, from->height, half->data[0],
              half->linesize[0], w, h);
        const int cw = (from->width + 1) / 2;
        const int ch = (from->height + 1) / 2;
        for (int p = 1; p < 3; ++p)
            halve(from->data[p], from->linesize[p], cw, ch, half->data[p], half->linesize[p],
                  (w + 1) / 2, (h + 1) / 2);
        // The tags as they are, values the enumerations do not name included.
        std::memcpy(&half->colorspace, &f->colorspace, sizeof f->colorspace);
        std::memcpy(&half->color_range, &f->color_range, sizeof f->color_range);
        std::memcpy(&half->color_primaries, &f->color_primaries, sizeof f->color_primaries);
        std::memcpy(&half->color_trc, &f->color_trc, sizeof f->color_trc);
        std::memcpy(&half->chroma_location, &f->chroma_location, sizeof f->chroma_location);
        from = half;
    }
    return from;
}

bool ZupConverter::halvesTo(const AVFrame *f, QSize size)
{
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P)
        return false;
    // The halvings shrunk() makes on its way to twice the size, one fewer than to the size.
    int w = f->width;
    int h = f->height;
    size_t halvings = 0;
    while (halvings < std::tuple_size<decltype(m_halves)>::value && w / 2 >= 2 * size.width()
           && h / 2 >= 2 * size.height() && w / 2 >= 16 && h / 2 >= 16) {
        w /= 2;
        h /= 2;
        ++halvings;
    }
    return halvings > 0 && w == 2 * size.width() && h == 2 * size.height();
}

QImage ZupConverter::convert(const AVFrame *f, QSize size, int rotation,
                             const std::function<bool()> &cancelled)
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
        mapTransfer(f, &image);
        if (rotation != 0)
            image = image.transformed(QTransform().rotate(rotation));
        return image;
    }
    // A quarter, an eighth, ... of the picture: shrunk by halves to twice the size, and the last
    // half made in the pass that converts the colours (a 4K picture in a player window).
    if (halvesTo(f, size)) {
        const AVFrame *twice = shrunk(f, size * 2);
        if (twice != f && convertHalf420(twice, &image, space, fullRange != 0)) {
            mapTransfer(f, &image);
            if (rotation != 0)
                image = image.transformed(QTransform().rotate(rotation));
            return image;
        }
    }
    // Other sizes under half: shrunk by halves first, then scaled and converted in one pass.
    const AVFrame *source = f;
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
    int ret = AVERROR(ENOMEM);
    if (dst->buf[0])
        ret = cancelled ? scaleInBands(dst, f, cancelled) : sws_scale_frame(m_sws, dst, f);
    av_frame_free(&dst);
    if (ret < 0)
        return QImage();
    mapTransfer(source, &image);
    if (rotation != 0)
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

int ZupConverter::scaleInBands(AVFrame *dst, const AVFrame *src,
                               const std::function<bool()> &cancelled)
{
    // The whole source is handed over at once, so each band of output rows is the same as the
    // whole conversion would make it; only the output is made a band at a time.
    constexpr int kBands = 8;
    int ret = sws_frame_start(m_sws, dst, src);
    if (ret < 0)
        return ret;
    ret = sws_send_slice(m_sws, 0, unsigned(src->height));
    const int align = int(qMax(1u, sws_receive_slice_alignment(m_sws)));
    const int rows = dst->height;
    const int band = qMax(align, (rows / kBands + align - 1) / align * align);
    for (int y = 0; ret >= 0 && y < rows; y += band) {
        if (cancelled()) {
            ret = AVERROR(ECANCELED);
            break;
        }
        ret = sws_receive_slice(m_sws, unsigned(y), unsigned(qMin(band, rows - y)));
    }
    sws_frame_end(m_sws);
    return ret;
}

QSize ZupConverter::reducedSize(int width, int height, qint64 maxPixels)
{
    QSize size(width, height);
    while (qint64(size.width()) * size.height() > maxPixels && size.width() >= 32
           && size.height() >= 32)
        size = QSize(size.width() / 2, size.height() / 2);
    return size;
}

std::shared_ptr<AVFrame> ZupConverter::reduced(const AVFrame *f, QSize size)
{
    if (!f || f->width <= 0 || f->height <= 0 || f->hw_frames_ctx || size.isEmpty()
        || size.width() > f->width || size.height() > f->height)
        return nullptr;
    int space = 0;
    int fullRange = 0;
    colourOf(f, &space, &fullRange);
    // 4:2:0 of up to 14 bits shrunk by halves to exactly the size (its planes copied out of the
    // halves); any other picture through the scaler, in its own format.
    const AVFrame *halved = shrunk(f, size);
    const bool byHalves = halved != f && halved->width == size.width()
            && halved->height == size.height();
    const int format = byHalves ? halved->format : f->format;
    if (!byHalves && !sws_isSupportedOutput(AVPixelFormat(format)))
        return nullptr;
    std::shared_ptr<AVFrame> small(av_frame_alloc(), [](AVFrame *p) { av_frame_free(&p); });
    if (!small)
        return nullptr;
    small->width = size.width();
    small->height = size.height();
    small->format = format;
    if (av_frame_get_buffer(small.get(), 0) < 0 || av_frame_copy_props(small.get(), f) < 0)
        return nullptr;
    if (byHalves) {
        if (av_frame_copy(small.get(), halved) < 0)
            return nullptr;
    } else {
        m_reduceSws = sws_getCachedContext(m_reduceSws, f->width, f->height,
                                           AVPixelFormat(f->format), size.width(), size.height(),
                                           AVPixelFormat(format), SWS_AREA, nullptr, nullptr,
                                           nullptr);
        if (!m_reduceSws
            || sws_scale(m_reduceSws, f->data, f->linesize, 0, f->height, small->data,
                         small->linesize)
                    <= 0)
            return nullptr;
    }
    // Its colours as the frame's: a small untagged picture would be taken for standard
    // definition, and a halved one of a full-range format has lost the format that said so.
    small->colorspace = AVColorSpace(space);
    small->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return small;
}

void ZupConverter::colourOf(const AVFrame *f, int *colorspace, int *fullRange)
{
    int space = zupColourTag(f->colorspace);
    // Matrices the scaler has no table for count as unstated (it would take BT.601 for them).
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB || space == AVCOL_SPC_YCGCO
        || space > AVCOL_SPC_BT2020_CL)
        space = f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    *colorspace = space;
    const bool jpegFormat = f->format == AV_PIX_FMT_YUVJ420P || f->format == AV_PIX_FMT_YUVJ422P
            || f->format == AV_PIX_FMT_YUVJ444P || f->format == AV_PIX_FMT_YUVJ440P
            || f->format == AV_PIX_FMT_YUVJ411P;
    const int range = zupColourTag(f->color_range);
    *fullRange = range == AVCOL_RANGE_JPEG || (jpegFormat && range == AVCOL_RANGE_UNSPECIFIED) ? 1
                                                                                               : 0;
}

bool ZupConverter::convertsInBands(const AVFrame *f, QSize size, int rotation)
{
    if (!f || rotation != 0 || size.isEmpty())
        return false;
    int space = 0;
    int fullRange = 0;
    colourOf(f, &space, &fullRange);
    return halvesExactly(f, size, fullRange != 0) && !mapsTransfer(f);
}

int ZupConverter::usableCores()
{
    // FFmpeg's count follows the affinity mask (taskset, cgroup cpusets), as its own decoder
    // threads do.
    return qMax(1, av_cpu_count());
}

void ZupConverter::convertBand(const AVFrame *f, QImage *image, int band, int bands)
{
    int space = 0;
    int fullRange = 0;
    colourOf(f, &space, &fullRange);
    const int rows = image->height();
    convertHalf420(f, image, space, fullRange != 0, rows * band / bands, rows * (band + 1) / bands);
}
