#ifndef ZUPMPEGVIDEOLENGTH_P_H
#define ZUPMPEGVIDEOLENGTH_P_H

// The length of an MPEG-1 or MPEG-2 video elementary stream, read from the stream itself: such a
// stream has no container to state it, and FFmpeg's guess from the bit rate in its header is
// no length at all (a variable-rate stream states the largest rate there is).

#include <QtGlobal>

class QIODevice;

/// Measures an MPEG-1/2 video elementary stream. A stream's length is the time its pictures are
/// shown: frame pictures for a frame each, field pictures for half of one, and the fields a
/// picture repeats (pulldown) on top, at the frame rate of its sequence header.
///
/// Up to kMaxScannedBytes the stream is read through once and every picture counted (about
/// 0.4 s per GB from the page cache, a disk's read time otherwise). A larger stream is measured
/// from five blocks of its bytes only (head, quarters, tail): by the time codes of its first and
/// last group of pictures plus the pictures of the last. Where those time codes do not add up
/// (missing, all zero, going back anywhere, or at odds with the stream's bytes per picture) it
/// is read through after all.
class ZupMpegVideoLength
{
public:
    static constexpr qint64 kMaxScannedBytes = 256LL * 1024 * 1024;

    /// The length in seconds of the stream that \a device holds (\a size bytes, read from its
    /// start; the device's position is left anywhere); negative when it cannot be told. Streams
    /// over \a maxScannedBytes are measured from their head and tail.
    static double measure(QIODevice *device, qint64 size, qint64 maxScannedBytes = kMaxScannedBytes);

    /// Frames per second of \a rateCode; 0 for a code outside the table.
    static double frameRate(int rateCode);

private:
    struct Count;
    static double scanAll(QIODevice *device, Count *count);
    static qint64 scan(const uchar *data, qint64 size, bool final, Count *count);
    static void startCode(int code, const uchar *header, qint64 available, Count *count);
    static int timeCodeFrames(const uchar *header, int rateCode);
};

#endif // ZUPMPEGVIDEOLENGTH_P_H
