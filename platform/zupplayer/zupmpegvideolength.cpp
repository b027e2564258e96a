#include "zupmpegvideolength_p.h"

#include <QByteArray>
#include <QIODevice>

#include <cmath>
#include <cstring>

namespace {

/// Bytes read at a time, and what the head and the tail of a large stream are measured from.
constexpr qint64 kBlockBytes = 4 * 1024 * 1024;
/// Bytes after a start code's 00 00 01 that the headers read here need.
constexpr qint64 kHeaderBytes = 12;
/// A length from time codes counts when the stream's bytes per picture, taken from its head,
/// make the whole stream this many times as long or as short at most (the rate of a stream of
/// variable rate changes with its pictures).
constexpr double kMaxRateSpread = 4.0;

enum StartCode {
    kPicture = 0x00,
    kSequenceHeader = 0xb3,
    kExtension = 0xb5,
    kGroupOfPictures = 0xb8,
};
enum ExtensionId { kSequenceExtension = 1, kPictureCodingExtension = 8 };

} // namespace

/// What a scan has counted so far.
struct ZupMpegVideoLength::Count
{
    qint64 bytes = 0; ///< scanned
    qint64 pictures = 0;
    qint64 halfFrames = 0; ///< display time of the pictures
    int rateCode = 0; ///< of the first sequence header; 0 before one
    bool progressiveSequence = false;
    bool pictureOpen = false; ///< a picture header came, its coding extension may follow
    int firstTimeCode = -1; ///< frames, of the first group of pictures; -1 before one
    int lastTimeCode = -1; ///< of the last
    qint64 halfFramesSinceGroup = 0; ///< display time of the last group's pictures
};

double ZupMpegVideoLength::frameRate(int rateCode)
{
    static const double rates[] = {0.0,  24000.0 / 1001, 24.0,           25.0, 30000.0 / 1001,
                                   30.0, 50.0,           60000.0 / 1001, 60.0};
    return rateCode > 0 && rateCode < int(sizeof rates / sizeof rates[0]) ? rates[rateCode] : 0.0;
}

int ZupMpegVideoLength::timeCodeFrames(const uchar *h, int rateCode)
{
    const quint32 bits = quint32(h[0]) << 24 | quint32(h[1]) << 16 | quint32(h[2]) << 8 | h[3];
    const bool dropFrame = bits >> 31;
    const int hours = (bits >> 26) & 31;
    const int minutes = (bits >> 20) & 63;
    const int seconds = (bits >> 13) & 63;
    const int pictures = (bits >> 7) & 63;
    const int fps = int(std::lround(frameRate(rateCode)));
    if (fps <= 0 || minutes > 59 || seconds > 59 || pictures >= fps)
        return -1;
    const int totalMinutes = hours * 60 + minutes;
    int frames = (totalMinutes * 60 + seconds) * fps + pictures;
    // Drop-frame time codes skip two numbers a minute (four at 60), except every tenth minute.
    if (dropFrame)
        frames -= (fps / 15) * (totalMinutes - totalMinutes / 10);
    return frames;
}

void ZupMpegVideoLength::startCode(int code, const uchar *h, qint64 available, Count *count)
{
    switch (code) {
    case kPicture:
        ++count->pictures;
        count->halfFrames += 2; // a frame, unless its coding extension says otherwise
        count->halfFramesSinceGroup += 2;
        count->pictureOpen = true;
        return;
    case kSequenceHeader:
        if (count->rateCode == 0 && available >= 4)
            count->rateCode = h[3] & 0x0f;
        return;
    case kGroupOfPictures:
        if (available >= 4 && count->rateCode != 0) {
            const int frames = timeCodeFrames(h, count->rateCode);
            if (count->firstTimeCode < 0)
                count->firstTimeCode = frames;
            count->lastTimeCode = frames;
            count->halfFramesSinceGroup = 0;
        }
        count->pictureOpen = false;
        return;
    case kExtension:
        if (available < 5)
            return;
        if ((h[0] >> 4) == kSequenceExtension) {
            count->progressiveSequence = (h[1] >> 3) & 1;
        } else if ((h[0] >> 4) == kPictureCodingExtension && count->pictureOpen) {
            count->pictureOpen = false;
            const int structure = h[2] & 3;
            const bool topFirst = h[3] >> 7;
            const bool repeatFirst = (h[3] >> 1) & 1;
            int change = 0;
            if (structure != 3) // one field of a frame
                change = -1;
            else if (repeatFirst) // pulldown: a field, or in a progressive sequence whole frames
                change = count->progressiveSequence ? (topFirst ? 4 : 2) : 1;
            count->halfFrames += change;
            count->halfFramesSinceGroup += change;
        }
        return;
    default:
        if (code >= 0x01 && code <= 0xaf)
            return; // slices: the picture's coding extension came before them, or none will
        count->pictureOpen = false;
        return;
    }
}

qint64 ZupMpegVideoLength::scan(const uchar *data, qint64 size, bool final, Count *count)
{
    // A start code this close to the end waits for the next block, unless there is none.
    const qint64 stop = final ? size : size - kHeaderBytes;
    for (qint64 at = 2; at < size;) {
        const auto *one = static_cast<const uchar *>(std::memchr(data + at, 1, size_t(size - at)));
        if (!one)
            break;
        at = one - data;
        if (at >= stop)
            return at - 2;
        if (data[at - 1] == 0 && data[at - 2] == 0 && at + 1 < size)
            startCode(data[at + 1], data + at + 2, size - (at + 2), count);
        ++at;
    }
    // The last two bytes may begin a start code.
    return final ? size : qMax<qint64>(0, size - 2);
}

double ZupMpegVideoLength::scanAll(QIODevice *device, Count *count)
{
    // Read into one buffer, behind the few bytes the last block left unscanned.
    QByteArray buffer(int(kBlockBytes + kHeaderBytes + 2), Qt::Uninitialized);
    uchar *data = reinterpret_cast<uchar *>(buffer.data());
    qint64 kept = 0;
    for (;;) {
        const qint64 got = device->read(buffer.data() + kept, kBlockBytes);
        const bool final = got <= 0;
        const qint64 size = kept + qMax<qint64>(0, got);
        const qint64 used = scan(data, size, final, count);
        count->bytes += used;
        kept = size - used;
        std::memmove(data, data + used, size_t(kept));
        if (final)
            break;
    }
    const double rate = frameRate(count->rateCode);
    return rate > 0 && count->pictures > 0 ? count->halfFrames / 2.0 / rate : -1.0;
}

double ZupMpegVideoLength::measure(QIODevice *device, qint64 size, qint64 maxScannedBytes)
{
    if (!device || size <= 0 || !device->seek(0))
        return -1.0;
    Count head;
    if (size <= maxScannedBytes)
        return scanAll(device, &head);
    // The head: the first time code, the frame rate and the bytes per picture.
    const QByteArray start = device->read(kBlockBytes);
    head.bytes = scan(reinterpret_cast<const uchar *>(start.constData()), start.size(), false,
                      &head);
    const double rate = frameRate(head.rateCode);
    // Probes at the quarters and the tail: the time codes must go forward all the way (streams
    // joined end to end start theirs again), and the last group's pictures are counted.
    bool forward = rate > 0 && head.firstTimeCode >= 0 && head.halfFrames > 0;
    int previous = head.firstTimeCode;
    Count tail;
    for (int quarter = 1; quarter <= 4 && forward; ++quarter) {
        Count probe;
        probe.rateCode = head.rateCode;
        probe.progressiveSequence = head.progressiveSequence;
        const qint64 at = quarter < 4 ? size * quarter / 4 : qMax<qint64>(0, size - kBlockBytes);
        QByteArray block;
        if (device->seek(at))
            block = device->read(kBlockBytes);
        scan(reinterpret_cast<const uchar *>(block.constData()), block.size(), quarter == 4, &probe);
        forward = probe.firstTimeCode > previous && probe.lastTimeCode >= probe.firstTimeCode;
        previous = probe.lastTimeCode;
        tail = probe;
    }
    if (forward) {
        const double frames = tail.lastTimeCode - head.firstTimeCode
                + tail.halfFramesSinceGroup / 2.0;
        const double expected = double(size) / (double(head.bytes) / (head.halfFrames / 2.0));
        if (frames <= expected * kMaxRateSpread && frames * kMaxRateSpread >= expected)
            return frames / rate;
    }
    // The time codes do not tell: count every picture after all.
    head = Count();
    return device->seek(0) ? scanAll(device, &head) : -1.0;
}
