// A 4:2:0 picture shown at exactly half its size, the common case of a 1080p source in a player
// window: every chroma sample then falls on one output pixel, and each output pixel is the mean
// of the four luma samples it covers. One pass does the box filter and the colour conversion at
// a fifth of what the general scaler spends on the same picture, and no chroma is lost to the
// scaler's horizontal subsampling of packed RGB output. This file is built with the optimiser's
// loop vectoriser on (see CMakeLists.txt) for the processors without SSE2.

#include "zupconverter_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

/// Fixed-point fraction bits of the conversion factors; with the luma factor applied to the sum
/// of four samples every intermediate stays well inside 32 bits.
constexpr int kFractionBits = 14;

struct Factors
{
    int32_t luma; ///< per unit of the four-sample luma sum
    int32_t lumaOffset; ///< black level times four
    int32_t rv;
    int32_t bu;
    int32_t gu;
    int32_t gv;
};

/// The same factors for 16-bit lanes: luma in units of 2^-14 (applied to the sum shifted by
/// four), chroma in units of 2^-13 (applied to the sample shifted by seven), so that each
/// product's upper half is the colour in sixteenths of a level.
struct Factors16
{
    int16_t luma;
    int16_t lumaOffset;
    int16_t rv;
    int16_t bu;
    int16_t gu;
    int16_t gv;
};

void halveRow(const uint8_t *__restrict top, const uint8_t *__restrict bottom,
              const uint8_t *__restrict u, const uint8_t *__restrict v, uint32_t *__restrict out,
              int width, const Factors &f, const Factors16 &f16)
{
    int x = 0;
#if defined(__SSE2__)
    // Eight pixels at a time in 16-bit lanes (on every x86-64); the loop below does the rest.
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    const __m128i offset = _mm_set1_epi16(f16.lumaOffset);
    const __m128i luma = _mm_set1_epi16(f16.luma);
    const __m128i rv = _mm_set1_epi16(f16.rv);
    const __m128i bu = _mm_set1_epi16(f16.bu);
    const __m128i gu = _mm_set1_epi16(f16.gu);
    const __m128i gv = _mm_set1_epi16(f16.gv);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i round = _mm_set1_epi16(8);
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi8(char(0xff));
    for (; x + 8 <= width; x += 8) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + 2 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + 2 * x));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(t, lowBytes),
                                                        _mm_srli_epi16(t, 8)),
                                          _mm_add_epi16(_mm_and_si128(b, lowBytes),
                                                        _mm_srli_epi16(b, 8)));
        const __m128i y = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(sum, offset),
                                                                       4),
                                                        luma),
                                        round);
        const __m128i cb = _mm_slli_epi16(
                _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(
                                                        reinterpret_cast<const __m128i *>(u + x)),
                                                zero),
                              half),
                7);
        const __m128i cr = _mm_slli_epi16(
                _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(
                                                        reinterpret_cast<const __m128i *>(v + x)),
                                                zero),
                              half),
                7);
        const __m128i r = _mm_srai_epi16(_mm_adds_epi16(y, _mm_mulhi_epi16(cr, rv)), 4);
        const __m128i g = _mm_srai_epi16(_mm_subs_epi16(_mm_subs_epi16(y, _mm_mulhi_epi16(cb, gu)),
                                                        _mm_mulhi_epi16(cr, gv)),
                                         4);
        const __m128i bl = _mm_srai_epi16(_mm_adds_epi16(y, _mm_mulhi_epi16(cb, bu)), 4);
        // Saturated to bytes and laid out as 0xffRRGGBB words.
        const __m128i blueGreen = _mm_unpacklo_epi8(_mm_packus_epi16(bl, bl),
                                                    _mm_packus_epi16(g, g));
        const __m128i redAlpha = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                         _mm_unpacklo_epi16(blueGreen, redAlpha));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x + 4),
                         _mm_unpackhi_epi16(blueGreen, redAlpha));
    }
#endif
    const int32_t round32 = 1 << (kFractionBits - 1);
    for (; x < width; ++x) {
        const int32_t sum = top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1];
        const int32_t y = (sum - f.lumaOffset) * f.luma + round32;
        const int32_t cb = int32_t(u[x]) - 128;
        const int32_t cr = int32_t(v[x]) - 128;
        const int32_t r = std::min(std::max((y + f.rv * cr) >> kFractionBits, 0), 255);
        const int32_t g = std::min(std::max((y - f.gu * cb - f.gv * cr) >> kFractionBits, 0), 255);
        const int32_t b = std::min(std::max((y + f.bu * cb) >> kFractionBits, 0), 255);
        out[x] = 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
}

} // namespace

bool ZupConverter::halvesExactly(const AVFrame *frame, QSize size, bool fullRange)
{
    const bool planar420 = frame->format == AV_PIX_FMT_YUV420P
            || (frame->format == AV_PIX_FMT_YUVJ420P && fullRange);
    return planar420 && frame->width % 2 == 0 && frame->height % 2 == 0
            && size == QSize(frame->width / 2, frame->height / 2);
}

bool ZupConverter::convertHalf420(const AVFrame *frame, QImage *image, int colorspace,
                                  bool fullRange, int firstRow, int endRow)
{
    if (!halvesExactly(frame, image->size(), fullRange) || image->format() != QImage::Format_RGB32)
        return false;
    const int width = image->width();
    const int height = image->height();
    // The same factors the scaler derives from the colour space: its table holds them in 16.16
    // for chroma of studio range, which full-range chroma spreads over 255 levels instead of 224.
    const int *table = sws_getCoefficients(colorspace);
    const double lumaGain = fullRange ? 1.0 : 255.0 / 219.0;
    const double chromaGain = fullRange ? 224.0 / 255.0 : 1.0;
    const double unit = double(1 << kFractionBits);
    auto chroma = [&](int entry) {
        return int32_t(std::lround(table[entry] / 65536.0 * chromaGain * unit));
    };
    Factors f;
    f.luma = int32_t(std::lround(lumaGain * unit / 4.0));
    f.lumaOffset = fullRange ? 0 : 4 * 16;
    f.rv = chroma(0);
    f.bu = chroma(1);
    f.gu = chroma(2);
    f.gv = chroma(3);
    // Every table entry is below 2.2 and the luma gain below 1.2: the 16-bit factors fit.
    auto chroma16 = [&](int entry) {
        return int16_t(std::lround(table[entry] / 65536.0 * chromaGain * 8192.0));
    };
    Factors16 f16;
    f16.luma = int16_t(std::lround(lumaGain * 16384.0));
    f16.lumaOffset = int16_t(f.lumaOffset);
    f16.rv = chroma16(0);
    f16.bu = chroma16(1);
    f16.gu = chroma16(2);
    f16.gv = chroma16(3);
    const int end = endRow < 0 ? height : std::min(endRow, height);
    for (int y = std::max(0, firstRow); y < end; ++y) {
        const uint8_t *top = frame->data[0] + std::ptrdiff_t(2 * y) * frame->linesize[0];
        halveRow(top, top + frame->linesize[0],
                 frame->data[1] + std::ptrdiff_t(y) * frame->linesize[1],
                 frame->data[2] + std::ptrdiff_t(y) * frame->linesize[2],
                 reinterpret_cast<uint32_t *>(image->scanLine(y)), width, f, f16);
    }
    return true;
}
