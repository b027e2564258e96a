// A 4:2:0 picture shown at exactly half its size, the common case of a 1080p source in a player
// window: every chroma sample then falls on one output pixel, and each output pixel is the mean
// of the four luma samples it covers. One pass does the box filter and the colour conversion at
// a quarter of what the general scaler spends on the same picture, and no chroma is lost to the
// scaler's horizontal subsampling of packed RGB output. This file is built with the optimiser's
// loop vectoriser on (see CMakeLists.txt).

#include "zupplayercore_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// Wide vector units convert eight pixels per instruction; the plain build keeps any x86-64 going.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#    define ZUP_HALF_CLONES __attribute__((target_clones("avx2", "default")))
#else
#    define ZUP_HALF_CLONES
#endif

ZUP_HALF_CLONES
void halveRow(const uint8_t *__restrict top, const uint8_t *__restrict bottom,
              const uint8_t *__restrict u, const uint8_t *__restrict v, uint32_t *__restrict out,
              int width, Factors f)
{
    const int32_t round = 1 << (kFractionBits - 1);
    for (int x = 0; x < width; ++x) {
        const int32_t sum = top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1];
        const int32_t y = (sum - f.lumaOffset) * f.luma + round;
        const int32_t cb = int32_t(u[x]) - 128;
        const int32_t cr = int32_t(v[x]) - 128;
        const int32_t r = std::min(std::max((y + f.rv * cr) >> kFractionBits, 0), 255);
        const int32_t g = std::min(std::max((y - f.gu * cb - f.gv * cr) >> kFractionBits, 0), 255);
        const int32_t b = std::min(std::max((y + f.bu * cb) >> kFractionBits, 0), 255);
        out[x] = 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
}

} // namespace

bool ZupConverter::convertHalf420(const AVFrame *frame, QImage *image, int colorspace,
                                  bool fullRange, int firstRow, int endRow)
{
    const bool planar420 = frame->format == AV_PIX_FMT_YUV420P
            || (frame->format == AV_PIX_FMT_YUVJ420P && fullRange);
    const int width = frame->width / 2;
    const int height = frame->height / 2;
    if (!planar420 || frame->width % 2 != 0 || frame->height % 2 != 0
        || image->size() != QSize(width, height) || image->format() != QImage::Format_RGB32)
        return false;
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
    const int end = endRow < 0 ? height : std::min(endRow, height);
    for (int y = std::max(0, firstRow); y < end; ++y) {
        const uint8_t *top = frame->data[0] + std::ptrdiff_t(2 * y) * frame->linesize[0];
        halveRow(top, top + frame->linesize[0],
                 frame->data[1] + std::ptrdiff_t(y) * frame->linesize[1],
                 frame->data[2] + std::ptrdiff_t(y) * frame->linesize[2],
                 reinterpret_cast<uint32_t *>(image->scanLine(y)), width, f);
    }
    return true;
}
