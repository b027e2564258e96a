// The player's conversion of decoded pictures: the reduced copies it keeps as glimpses must show
// what the picture itself shows, in every pixel format a decoder hands over.

#include "zupconverter_p.h"
#include "zuplayer_testkit.h"

#include <QTest>
#include <QTransform>

#include <cstring>
#include <memory>

#if defined(Q_OS_LINUX)
#    include <sched.h>
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

using ZuPlayerTest::meanDifference;

namespace {

using Frame = std::shared_ptr<AVFrame>;

/// Colours that change smoothly over a picture of \a size, saturated enough that colours taken
/// by the wrong matrix show.
QImage colourfulImage(QSize size)
{
    QImage rgb(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            rgb.setPixel(x, y,
                         qRgb(40 + 180 * x / size.width(), 200 - 160 * y / size.height(),
                              60 + 150 * (x + y) / (size.width() + size.height())));
        }
    }
    return rgb;
}

/// A frame of \a format and \a size with its planes allocated; null when memory runs out.
Frame allocatedFrame(AVPixelFormat format, QSize size)
{
    Frame frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    if (!frame)
        return nullptr;
    frame->format = format;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

/// colourfulImage() in \a format, tagged with \a range and \a space.
Frame colourfulFrame(AVPixelFormat format, QSize size, AVColorRange range, AVColorSpace space)
{
    const QImage rgb = colourfulImage(size);
    Frame frame = allocatedFrame(format, size);
    if (!frame)
        return nullptr;
    const bool full = range == AVCOL_RANGE_JPEG
            || (range == AVCOL_RANGE_UNSPECIFIED && format == AV_PIX_FMT_YUVJ420P);
    const int matrix = space == AVCOL_SPC_UNSPECIFIED
            ? (size.height() >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT)
            : int(space);
    SwsContext *sws = sws_getContext(size.width(), size.height(), AV_PIX_FMT_RGB32, size.width(),
                                     size.height(), format, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        return nullptr;
    const int *table = sws_getCoefficients(matrix);
    sws_setColorspaceDetails(sws, table, 1, table, full ? 1 : 0, 0, 1 << 16, 1 << 16);
    const uint8_t *planes[] = {rgb.constBits()};
    const int strides[] = {int(rgb.bytesPerLine())};
    sws_scale(sws, planes, strides, 0, size.height(), frame->data, frame->linesize);
    sws_freeContext(sws);
    frame->color_range = range;
    frame->colorspace = space;
    return frame;
}

/// A 4:2:0 frame of \a format (8 to 16 bits) filled with noise over the whole range of its
/// depth: a sample taken from the wrong place, or lost to an overflow, shows.
Frame noiseFrame(AVPixelFormat format, QSize size, quint32 seed)
{
    Frame frame = allocatedFrame(format, size);
    if (!frame)
        return nullptr;
    const int depth = av_pix_fmt_desc_get(format)->comp[0].depth;
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? size.width() : (size.width() + 1) / 2;
        const int h = p == 0 ? size.height() : (size.height() + 1) / 2;
        for (int y = 0; y < h; ++y) {
            uint8_t *row = frame->data[p] + y * frame->linesize[p];
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const quint32 value = (seed >> 8) & ((1u << depth) - 1);
                if (depth > 8)
                    reinterpret_cast<uint16_t *>(row)[x] = uint16_t(value);
                else
                    row[x] = uint8_t(value);
            }
        }
    }
    return frame;
}

} // namespace

class tst_ZupConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reducedShowsThePicture_data();
    void reducedShowsThePicture();
    void deepHalvesAreTheMeanOfEachBlock_data();
    void deepHalvesAreTheMeanOfEachBlock();
    void quarterOrLessShowsThePicture_data();
    void quarterOrLessShowsThePicture();
    void coresFollowTheAffinity();
    void quarterOrLessIsTheHalvesConverted_data();
    void quarterOrLessIsTheHalvesConverted();
    void bandsOfRowsAreTheWholeConversion_data();
    void bandsOfRowsAreTheWholeConversion();
};

void tst_ZupConverter::initTestCase()
{
    av_log_set_level(AV_LOG_ERROR);
}

void tst_ZupConverter::reducedShowsThePicture_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSize>("reduced");

    const int unspecified = AVCOL_RANGE_UNSPECIFIED;
    const int untagged = AVCOL_SPC_UNSPECIFIED;
    // Halved twice: the small copy of a high-definition picture says BT.709 itself.
    QTest::newRow("1080p 4:2:0, untagged") << int(AV_PIX_FMT_YUV420P) << QSize(1920, 1080)
                                           << unspecified << untagged << 0 << QSize(480, 270);
    QTest::newRow("1080p turned a quarter") << int(AV_PIX_FMT_YUV420P) << QSize(1920, 1080)
                                            << unspecified << untagged << 90 << QSize(480, 270);
    // Halved: the plain format of the halves keeps the full range only by its tag.
    QTest::newRow("720p full range by its format")
            << int(AV_PIX_FMT_YUVJ420P) << QSize(1280, 720) << unspecified << untagged << 0
            << QSize(640, 360);
    // Deeper 4:2:0 is halved in its own format.
    QTest::newRow("720p 10-bit") << int(AV_PIX_FMT_YUV420P10LE) << QSize(1280, 720)
                                 << int(AVCOL_RANGE_MPEG) << int(AVCOL_SPC_BT709) << 0
                                 << QSize(640, 360);
    QTest::newRow("1440p 12-bit, halved twice, untagged")
            << int(AV_PIX_FMT_YUV420P12LE) << QSize(2560, 1440) << unspecified << untagged << 0
            << QSize(640, 360);
    QTest::newRow("10-bit of odd width, full range")
            << int(AV_PIX_FMT_YUV420P10LE) << QSize(1366, 768) << int(AVCOL_RANGE_JPEG)
            << int(AVCOL_SPC_BT709) << 0 << QSize(341, 192);
    // Through the scaler, in its own format.
    QTest::newRow("4:2:2 of odd width, BT.601")
            << int(AV_PIX_FMT_YUV422P) << QSize(1366, 768) << int(AVCOL_RANGE_MPEG)
            << int(AVCOL_SPC_SMPTE170M) << 0 << QSize(341, 192);
}

void tst_ZupConverter::reducedShowsThePicture()
{
    QFETCH(int, format);
    QFETCH(QSize, size);
    QFETCH(int, range);
    QFETCH(int, space);
    QFETCH(int, rotation);
    QFETCH(QSize, reduced);
    const Frame frame = colourfulFrame(AVPixelFormat(format), size, AVColorRange(range),
                                       AVColorSpace(space));
    QVERIFY(frame);
    const QSize smallSize = ZupConverter::reducedSize(size.width(), size.height(), 256 * 1024);
    QCOMPARE(smallSize, reduced);
    ZupConverter converter;
    const Frame small = converter.reduced(frame.get(), smallSize);
    QVERIFY(small);
    QCOMPARE(QSize(small->width, small->height), reduced);
    // Of the same kind: 8-bit 4:2:0 stays 4:2:0, others keep their own format.
    const AVPixFmtDescriptor *from = av_pix_fmt_desc_get(AVPixelFormat(format));
    const AVPixFmtDescriptor *to = av_pix_fmt_desc_get(AVPixelFormat(small->format));
    QCOMPARE(to->comp[0].depth, from->comp[0].depth);
    QCOMPARE(to->log2_chroma_w, from->log2_chroma_w);
    QCOMPARE(to->log2_chroma_h, from->log2_chroma_h);

    // Shown at the size of a window, it is the picture, only less sharp.
    const bool quarterTurn = rotation == 90 || rotation == 270;
    const QSize shown = quarterTurn ? QSize(437, 778) : QSize(778, 437);
    const QImage picture = converter.convert(frame.get(), shown, rotation);
    const QImage glimpse = ZupConverter().convert(small.get(), shown, rotation);
    QCOMPARE(glimpse.size(), picture.size());
    const double difference = meanDifference(picture, glimpse);
    QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));
}

void tst_ZupConverter::deepHalvesAreTheMeanOfEachBlock_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("size");

    QTest::newRow("9-bit") << int(AV_PIX_FMT_YUV420P9LE) << QSize(64, 36);
    QTest::newRow("10-bit") << int(AV_PIX_FMT_YUV420P10LE) << QSize(1280, 720);
    // Chroma planes of odd width and height: the last block repeats their last column and row.
    QTest::newRow("12-bit, odd chroma planes") << int(AV_PIX_FMT_YUV420P12LE) << QSize(202, 78);
    QTest::newRow("14-bit, rows ending between vectors")
            << int(AV_PIX_FMT_YUV420P14LE) << QSize(40, 36);
}

void tst_ZupConverter::deepHalvesAreTheMeanOfEachBlock()
{
    QFETCH(int, format);
    QFETCH(QSize, size);
    const Frame frame = noiseFrame(AVPixelFormat(format), size, 12345u);
    QVERIFY(frame);
    const int chromaWidth = (size.width() + 1) / 2;
    const int chromaHeight = (size.height() + 1) / 2;
    const QSize half(size.width() / 2, size.height() / 2);
    ZupConverter converter;
    const Frame small = converter.reduced(frame.get(), half);
    QVERIFY(small);
    QCOMPARE(small->format, format);
    QCOMPARE(QSize(small->width, small->height), half);
    for (int p = 0; p < 3; ++p) {
        const int sw = p == 0 ? size.width() : chromaWidth;
        const int sh = p == 0 ? size.height() : chromaHeight;
        const int dw = p == 0 ? half.width() : (half.width() + 1) / 2;
        const int dh = p == 0 ? half.height() : (half.height() + 1) / 2;
        auto at = [&](int x, int y) {
            const auto *row = reinterpret_cast<const uint16_t *>(
                    frame->data[p] + qMin(y, sh - 1) * frame->linesize[p]);
            return int(row[qMin(x, sw - 1)]);
        };
        for (int y = 0; y < dh; ++y) {
            const auto *out = reinterpret_cast<const uint16_t *>(small->data[p]
                                                                 + y * small->linesize[p]);
            for (int x = 0; x < dw; ++x) {
                const int mean = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1)
                                  + at(2 * x + 1, 2 * y + 1) + 2)
                        >> 2;
                if (out[x] != mean)
                    QFAIL(qPrintable(QStringLiteral("plane %1 at %2,%3: %4, not %5")
                                             .arg(p)
                                             .arg(x)
                                             .arg(y)
                                             .arg(out[x])
                                             .arg(mean)));
            }
        }
    }
}

void tst_ZupConverter::quarterOrLessShowsThePicture_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSize>("shown");

    // Halved to twice the size shown; the last half is made with the colours.
    QTest::newRow("720p at a quarter") << int(AV_PIX_FMT_YUV420P) << QSize(1280, 720)
                                       << int(AVCOL_RANGE_UNSPECIFIED) << 0 << QSize(320, 180);
    QTest::newRow("720p at an eighth, turned") << int(AV_PIX_FMT_YUV420P) << QSize(1280, 720)
                                               << int(AVCOL_RANGE_MPEG) << 90 << QSize(90, 160);
    QTest::newRow("full range by its format")
            << int(AV_PIX_FMT_YUVJ420P) << QSize(640, 360) << int(AVCOL_RANGE_UNSPECIFIED) << 0
            << QSize(160, 90);
    // Not a power of two: through the scaler after the halves.
    QTest::newRow("720p at a third") << int(AV_PIX_FMT_YUV420P) << QSize(1280, 720)
                                     << int(AVCOL_RANGE_UNSPECIFIED) << 0 << QSize(426, 240);
}

void tst_ZupConverter::quarterOrLessShowsThePicture()
{
    QFETCH(int, format);
    QFETCH(QSize, size);
    QFETCH(int, range);
    QFETCH(int, rotation);
    QFETCH(QSize, shown);
    const Frame frame = colourfulFrame(AVPixelFormat(format), size, AVColorRange(range),
                                       AVColorSpace(AVCOL_SPC_UNSPECIFIED));
    QVERIFY(frame);
    ZupConverter converter;
    const QImage picture = converter.convert(frame.get(), shown, rotation);
    QCOMPARE(picture.size(), shown);
    // The colours the frame was made of, scaled by Qt.
    const bool quarterTurn = rotation == 90 || rotation == 270;
    const QImage expected = colourfulImage(size)
                                    .scaled(quarterTurn ? shown.transposed() : shown,
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .transformed(QTransform().rotate(rotation))
                                    .convertToFormat(QImage::Format_RGB32);
    const double difference = meanDifference(picture, expected);
    QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));
}

void tst_ZupConverter::quarterOrLessIsTheHalvesConverted_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("shown");

    QTest::newRow("720p at a quarter")
            << int(AV_PIX_FMT_YUV420P) << QSize(1280, 720) << QSize(320, 180);
    QTest::newRow("4K at an eighth")
            << int(AV_PIX_FMT_YUV420P) << QSize(3840, 2160) << QSize(480, 270);
    // Planes of odd size: their last row and column are left out by the halving.
    QTest::newRow("odd size at a quarter")
            << int(AV_PIX_FMT_YUV420P) << QSize(1001, 553) << QSize(250, 138);
    QTest::newRow("full range by its format, a sixteenth")
            << int(AV_PIX_FMT_YUVJ420P) << QSize(1280, 720) << QSize(80, 45);
}

void tst_ZupConverter::quarterOrLessIsTheHalvesConverted()
{
    QFETCH(int, format);
    QFETCH(QSize, size);
    QFETCH(QSize, shown);
    // Noise: a pixel taken from a neighbouring block, or a row from the wrong place, shows.
    const Frame frame = noiseFrame(AVPixelFormat(format), size, 777u);
    QVERIFY(frame);
    ZupConverter converter;
    const QImage picture = converter.convert(frame.get(), shown, 0);
    QCOMPARE(picture.size(), shown);
    // The same picture halved to twice the size shown, then shown at half of that.
    ZupConverter other;
    const Frame twice = other.reduced(frame.get(), shown * 2);
    QVERIFY(twice);
    QCOMPARE(QSize(twice->width, twice->height), shown * 2);
    const QImage expected = ZupConverter().convert(twice.get(), shown, 0);
    QCOMPARE(expected.size(), shown);
    for (int y = 0; y < shown.height(); ++y) {
        const auto *got = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        const auto *want = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            if (got[x] != want[x])
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(got[x], 8, 16)
                                         .arg(want[x], 8, 16)));
        }
    }
}

void tst_ZupConverter::bandsOfRowsAreTheWholeConversion_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("threads");

    QTest::newRow("10-bit 720p in a window")
            << int(AV_PIX_FMT_YUV420P10) << QSize(1280, 720) << QSize(958, 539) << 1;
    QTest::newRow("10-bit, scaler threads")
            << int(AV_PIX_FMT_YUV420P10) << QSize(1280, 720) << QSize(960, 540) << 4;
    QTest::newRow("8-bit, enlarged")
            << int(AV_PIX_FMT_YUV420P) << QSize(640, 360) << QSize(1001, 563) << 1;
    QTest::newRow("4:2:2, a few rows")
            << int(AV_PIX_FMT_YUV422P) << QSize(320, 240) << QSize(300, 7) << 1;
}

// A conversion that may be called off is made a band of rows at a time: each band is what the
// whole conversion makes of those rows, and a call-off stops it with a null image.
void tst_ZupConverter::bandsOfRowsAreTheWholeConversion()
{
    QFETCH(int, format);
    QFETCH(QSize, size);
    QFETCH(QSize, shown);
    QFETCH(int, threads);
    const Frame frame = noiseFrame(AVPixelFormat(format), size, 4242u);
    QVERIFY(frame);
    const QImage whole = ZupConverter(threads).convert(frame.get(), shown, 0);
    QCOMPARE(whole.size(), shown);
    ZupConverter converter(threads);
    int asked = 0;
    const QImage banded = converter.convert(frame.get(), shown, 0, [&] {
        ++asked;
        return false;
    });
    QVERIFY2(asked > 1 || shown.height() < 16, qPrintable(QString::number(asked)));
    QCOMPARE(banded.size(), shown);
    for (int y = 0; y < shown.height(); ++y) {
        if (std::memcmp(banded.constScanLine(y), whole.constScanLine(y), size_t(shown.width()) * 4))
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }
    // Called off after its first band; the converter still serves the next picture whole.
    int bands = 0;
    QVERIFY(converter.convert(frame.get(), shown, 0, [&] { return bands++ > 0; }).isNull());
    QCOMPARE(converter.convert(frame.get(), shown, 0), whole);
}

// Threads side by side are counted from the processors the process may run on: a player
// started on two cores of a large machine (taskset, a container's cpuset) must not start a
// converter per core of the machine.
void tst_ZupConverter::coresFollowTheAffinity()
{
#if defined(Q_OS_LINUX)
    cpu_set_t original;
    CPU_ZERO(&original);
    QCOMPARE(sched_getaffinity(0, sizeof(original), &original), 0);
    QCOMPARE(ZupConverter::usableCores(), CPU_COUNT(&original));
    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    QCOMPARE(sched_setaffinity(0, sizeof(one), &one), 0);
    const int counted = ZupConverter::usableCores();
    QCOMPARE(sched_setaffinity(0, sizeof(original), &original), 0);
    QCOMPARE(counted, 1);
#else
    QSKIP("the affinity is set through Linux's interface here");
#endif
}

QTEST_APPLESS_MAIN(tst_ZupConverter)

#include "tst_zupconverter.moc"
