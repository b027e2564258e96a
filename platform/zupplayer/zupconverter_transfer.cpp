// Pictures whose transfer or primaries an ordinary screen does not show as they are: HDR video
// (PQ, HLG) is tone-mapped to the range of a standard screen, and BT.2020 colours are brought
// into BT.709's. The scaler has turned the picture into RGB already, in the source's own
// transfer; here each pixel is taken to linear light, its colours converted, its highlights
// compressed, and it is coded again for a BT.1886 screen (gamma 2.4).

#include "zupconverter_p.h"
#include "zuqtcompat_p.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

/// HDR light in nits that a standard screen shows as its white (BT.2408's reference white).
constexpr double kReferenceWhiteNits = 203.0;
/// The brightest light tone-mapping keeps apart from white: the mastering peak of most HDR
/// video.
constexpr double kPeakNits = 1000.0;
/// Pixels per band of a picture mapped on several threads, and the most bands.
constexpr qint64 kPixelsPerBand = 1024 * 1024;
constexpr int kMaxBands = 4;
/// Steps of the table that codes linear light for the screen.
constexpr int kEncodeSteps = 4096;

enum class Transfer { Pq, Hlg, Gamma };

struct Tables
{
    std::array<float, 256> decode{}; ///< code value to linear light, reference white 1
    std::array<uint8_t, kEncodeSteps + 1> encode{}; ///< linear light 0..1 to code value
    bool toneMap = false;
};

double pqToNits(double e)
{
    constexpr double m1 = 2610.0 / 16384;
    constexpr double m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096;
    constexpr double c2 = 2413.0 / 4096 * 32;
    constexpr double c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(e, 1.0 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

double hlgToNits(double e)
{
    // The inverse of HLG's camera curve, then its screen's system gamma of 1.2 at 1000 nits.
    constexpr double a = 0.17883277;
    constexpr double b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    const double scene = e <= 0.5 ? e * e / 3.0 : (std::exp((e - c) / a) + b) / 12.0;
    return kPeakNits * std::pow(scene, 1.2);
}

const Tables &tablesFor(Transfer transfer)
{
    static std::array<Tables, 3> tables;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int k = 0; k < 3; ++k) {
            Tables &t = tables[size_t(k)];
            t.toneMap = Transfer(k) != Transfer::Gamma;
            for (int v = 0; v < 256; ++v) {
                const double e = v / 255.0;
                switch (Transfer(k)) {
                case Transfer::Pq:
                    t.decode[size_t(v)] = float(pqToNits(e) / kReferenceWhiteNits);
                    break;
                case Transfer::Hlg:
                    t.decode[size_t(v)] = float(hlgToNits(e) / kReferenceWhiteNits);
                    break;
                case Transfer::Gamma:
                    t.decode[size_t(v)] = float(std::pow(e, 2.4));
                    break;
                }
            }
            for (int s = 0; s <= kEncodeSteps; ++s)
                t.encode[size_t(s)] = uint8_t(
                        std::lround(255.0 * std::pow(double(s) / kEncodeSteps, 1.0 / 2.4)));
        }
    });
    return tables[size_t(transfer)];
}

/// Light up to this share of white is kept as it is; above, highlights are compressed so that
/// the peak meets white.
constexpr float kKnee = 0.75f;

inline float toneMapped(float x)
{
    constexpr float w = float(kPeakNits / kReferenceWhiteNits);
    constexpr float room = 1.0f - kKnee;
    constexpr float gain = (w - kKnee + room) / (w - kKnee);
    if (x <= kKnee)
        return x;
    const float t = x - kKnee;
    return kKnee + room * gain * t / (t + room);
}

} // namespace

bool ZupConverter::mapsTransfer(const AVFrame *f)
{
    return zupColourTag(f->color_trc) == AVCOL_TRC_SMPTE2084
            || zupColourTag(f->color_trc) == AVCOL_TRC_ARIB_STD_B67
            || zupColourTag(f->color_primaries) == AVCOL_PRI_BT2020;
}

void ZupConverter::mapTransfer(const AVFrame *f, QImage *image)
{
    if (!mapsTransfer(f) || image->format() != QImage::Format_RGB32)
        return;
    const Transfer transfer = zupColourTag(f->color_trc) == AVCOL_TRC_SMPTE2084 ? Transfer::Pq
            : zupColourTag(f->color_trc) == AVCOL_TRC_ARIB_STD_B67              ? Transfer::Hlg
                                                                                : Transfer::Gamma;
    const Tables &t = tablesFor(transfer);
    const bool wideGamut = zupColourTag(f->color_primaries) == AVCOL_PRI_BT2020;
    auto code = [&t](float x) {
        x = std::min(std::max(x, 0.0f), 1.0f);
        return uint32_t(t.encode[size_t(x * kEncodeSteps + 0.5f)]);
    };
    // The rows are reached from the bits taken once: no band may make the image detach.
    uchar *bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const int width = image->width();
    auto mapRows = [&](int firstRow, int endRow) {
        for (int y = firstRow; y < endRow; ++y) {
            auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
            for (int x = 0; x < width; ++x) {
                const QRgb px = row[x];
                float r = t.decode[size_t(qRed(px))];
                float g = t.decode[size_t(qGreen(px))];
                float b = t.decode[size_t(qBlue(px))];
                if (wideGamut) { // BT.2020 to BT.709 primaries, in linear light
                    const float r709 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
                    const float g709 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
                    const float b709 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
                    r = r709;
                    g = g709;
                    b = b709;
                }
                if (t.toneMap) {
                    r = toneMapped(std::max(r, 0.0f));
                    g = toneMapped(std::max(g, 0.0f));
                    b = toneMapped(std::max(b, 0.0f));
                }
                row[x] = 0xff000000u | code(r) << 16 | code(g) << 8 | code(b);
            }
        }
    };
    // A large picture in bands side by side (the rows are independent): a 4K picture costs
    // about 50 ms on one thread.
    const int rows = image->height();
    const int bands = int(
            ZuQtCompat::bound<qint64>(1, qint64(image->width()) * rows / kPixelsPerBand, kMaxBands));
    std::vector<std::thread> helpers;
    for (int band = 1; band < bands; ++band)
        helpers.emplace_back(mapRows, rows * band / bands, rows * (band + 1) / bands);
    mapRows(0, rows / bands);
    for (std::thread &helper : helpers)
        helper.join();
}
