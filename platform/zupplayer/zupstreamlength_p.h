#ifndef ZUPSTREAMLENGTH_P_H
#define ZUPSTREAMLENGTH_P_H

// The length of a source whose demuxer could only guess it: from the bit rate a header states,
// or not at all where a recording ends in padding. It is read from the stream itself, by a
// demuxer of its own over the same source, so that the player's demuxer stays where opening
// left it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>

extern "C" {
struct AVFormatContext;
}

class ZupMediaInput;

/// Measures one stream of an opened source.
///
/// A container with timestamps of its own (MPEG-PS, MPEG-TS and the like) is read near its end:
/// its last few megabytes, more when they hold no packet of the stream, behind any zero bytes
/// the file ends in. The length runs from the stream's first timestamp to the end of its last
/// packet. A raw stream without timestamps (ADTS, MP3 without a header that counts its frames)
/// is read through once and its packets' durations are added; streams larger than
/// kMaxCountedBytes keep the demuxer's guess.
class ZupStreamLength
{
public:
    /// Raw streams up to this size are read through to count their packets (about an hour of
    /// sound at 128 kbit/s, read in a tenth of a second or two).
    static constexpr qint64 kMaxCountedBytes = 64LL * 1024 * 1024;
    /// A container is read back from its end at most this far for a packet of the stream.
    static constexpr qint64 kMaxTailBytes = 64LL * 1024 * 1024;

    /// Whether the length \a opened states needs measuring.
    static bool needed(const AVFormatContext *opened);

    /// The length in seconds of stream \a stream of \a opened, the source at \a path (or the
    /// bytes \a data, when there are any); negative when it cannot be told. Decoders it probes
    /// with refuse pictures of more than \a maxPixels; \a abort, set, ends the reading early.
    static double measure(const AVFormatContext *opened, int stream, const QString &path,
                          const QByteArray &data, qint64 maxPixels, const std::atomic<bool> *abort);

private:
    static double measureTail(AVFormatContext *format, const AVFormatContext *opened, int stream,
                              int own);
    static double countPackets(ZupMediaInput *input, int own, qint64 maxPixels);
    static qint64 dataEnd(AVFormatContext *format, qint64 size);
};

#endif // ZUPSTREAMLENGTH_P_H
