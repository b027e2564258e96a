// The player's conversion of decoded pictures: the reduced copies it keeps as glimpses must show
// what the picture itself shows, in every pixel format a decoder hands over.

#include "zupconverter_p.h"
#include "zuplayer_testkit.h"

#include <QTest>
#include <QTransform>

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

/// colourfulImage() in \a format, tagged with \a range and \a space.
Frame colourfulFrame(AVPixelFormat format, QSize size, AVColorRange range, AVColorSpace space)
{
    const QImage rgb = colourfulImage(size);
    Frame frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    frame->format = format;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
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

} // namespace

class tst_ZupConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reducedShowsThePicture_data();
    void reducedShowsThePicture();
    void quarterOrLessShowsThePicture_data();
    void quarterOrLessShowsThePicture();
    void coresFollowTheAffinity();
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
    // Through the scaler, in its own format.
    QTest::newRow("720p 10-bit") << int(AV_PIX_FMT_YUV420P10LE) << QSize(1280, 720)
                                 << int(AVCOL_RANGE_MPEG) << int(AVCOL_SPC_BT709) << 0
                                 << QSize(640, 360);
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
