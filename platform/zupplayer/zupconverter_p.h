#ifndef ZUPCONVERTER_P_H
#define ZUPCONVERTER_P_H

// Decoded pictures to images for the screen.

#include <QImage>
#include <QSize>

#include <array>
#include <cstring>
#include <functional>
#include <memory>

extern "C" {
struct AVFrame;
struct SwsContext;
}

/// Turns decoded pictures into RGB32 images, keeping its scaler while the picture's format and
/// the target size stay the same. Large pictures are converted in horizontal bands by several
/// threads at once, so one 1080p frame costs a fraction of a frame's decode. One converter
/// serves one thread at a time.
/// The value of a colour tag of a frame (an AVColorSpace, AVColorRange, ... field) as the
/// stream gave it. A stream may carry values the enumeration does not name, so the field is
/// read as the integer it is stored as, not as an enumerator.
template<typename Tag>
inline int zupColourTag(const Tag &field)
{
    static_assert(sizeof(Tag) == sizeof(int), "colour tags are stored as int");
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

class ZupConverter
{
public:
    /// \a maxThreads: the most threads one conversion uses (more add wake-ups and gain
    /// nothing on 1080p).
    explicit ZupConverter(int maxThreads = 4) : m_maxThreads(maxThreads) { }
    ~ZupConverter();
    ZupConverter(const ZupConverter &) = delete;
    ZupConverter &operator=(const ZupConverter &) = delete;

    /// Converts \a frame to an RGB32 image of \a size (its own size when empty), turned
    /// clockwise by \a rotation degrees (a multiple of 90; \a size is the turned picture's).
    /// A conversion through the scaler asks \a cancelled, where set, between its bands of rows
    /// and gives up with a null image once it answers true.
    QImage convert(const AVFrame *frame, QSize size, int rotation,
                   const std::function<bool()> &cancelled = {});
    /// A copy of \a frame at \a size (no larger than the frame), in a pixel format of the same
    /// kind, tagged with the colours the frame was taken to have: a small picture that is
    /// converted like the frame itself, for a glimpse of it. Null where the frame's format
    /// cannot be scaled or memory runs out.
    std::shared_ptr<AVFrame> reduced(const AVFrame *frame, QSize size);
    /// The size of the reduced copies of a \a width x \a height picture: halved until it has at
    /// most \a maxPixels (the way shrinking by halves goes).
    static QSize reducedSize(int width, int height, qint64 maxPixels);
    /// Whether a picture of \a frame at \a size can be made in horizontal bands, side by side.
    static bool convertsInBands(const AVFrame *frame, QSize size, int rotation);
    /// Band \a band of \a bands of that picture, into \a image (of \a size, RGB32).
    static void convertBand(const AVFrame *frame, QImage *image, int band, int bands);
    /// The processors this process may run on (its affinity, not the machine's count), at least
    /// one: what threads side by side can use.
    static int usableCores();

private:
    /// Whether \a frame is 8-bit 4:2:0 and shrinking it by halves to twice \a size lands on
    /// exactly twice \a size, so that the last half can be made with the colours.
    static bool halvesTo(const AVFrame *frame, QSize size);
    /// Whether \a frame is 8-bit 4:2:0 of even size and \a size exactly half of it.
    static bool halvesExactly(const AVFrame *frame, QSize size, bool fullRange);
    /// The picture at exactly half its size when halvesExactly(); false, with \a image
    /// untouched, for any other picture (zupconverter_half.cpp). Only the output rows from
    /// \a firstRow up to \a endRow (-1: the last) are made.
    static bool convertHalf420(const AVFrame *frame, QImage *image, int colorspace, bool fullRange,
                               int firstRow = 0, int endRow = -1);
    /// The colour matrix and range the scaler is to assume for \a frame: those its tags state.
    /// Untagged pictures are taken as studio range, and as BT.709 from 720 lines up and BT.601
    /// below (what HD and SD video were made with); pictures of a JPEG pixel format are full
    /// range.
    static void colourOf(const AVFrame *frame, int *colorspace, int *fullRange);
    /// Whether \a frame's transfer or primaries need mapping for a standard screen: HDR (PQ,
    /// HLG) and BT.2020 colours. Other transfers are shown as they are coded, as screens do.
    static bool mapsTransfer(const AVFrame *frame);
    /// Maps \a image, converted from \a frame in its own transfer, for a BT.709 screen:
    /// tone-mapped from HDR, BT.2020 colours into BT.709's (zupconverter_transfer.cpp).
    static void mapTransfer(const AVFrame *frame, QImage *image);

    struct Key
    {
        int srcWidth = 0;
        int srcHeight = 0;
        int srcFormat = -1;
        int dstWidth = 0;
        int dstHeight = 0;
        int flags = 0;
        bool operator==(const Key &o) const
        {
            return srcWidth == o.srcWidth && srcHeight == o.srcHeight && srcFormat == o.srcFormat
                    && dstWidth == o.dstWidth && dstHeight == o.dstHeight && flags == o.flags;
        }
    };
    /// \a f shrunk by halves (a 2x2 box each) while the picture stays at least \a size: a
    /// picture shown at half its size or less is shrunk more cheaply, and with less aliasing,
    /// than by the scaler. 4:2:0 pictures of 8 to 14 bits (the halves of deeper ones keep their
    /// format); \a f itself where it cannot be or need not be.
    const AVFrame *shrunk(const AVFrame *f, QSize size);
    /// Runs the scaler set up for \a src into \a dst a band of rows at a time, asking
    /// \a cancelled before each; AVERROR(ECANCELED) once it answers true.
    int scaleInBands(AVFrame *dst, const AVFrame *src, const std::function<bool()> &cancelled);

    int m_maxThreads;
    SwsContext *m_sws = nullptr;
    std::array<AVFrame *, 4> m_halves{}; ///< the planes halved once, twice, ...
    Key m_key;
    int m_colorspace = -1; ///< the source colour space the scaler is set up for
    int m_fullRange = -1;
    SwsContext *m_reduceSws = nullptr; ///< for reduced() where halving cannot do
};

#endif // ZUPCONVERTER_P_H
