#ifndef ZUPMEDIAINPUT_P_H
#define ZUPMEDIAINPUT_P_H

// A media source opened for the player: the demuxer over a file or over bytes in memory, the
// video decoder made for it, and the sentences that tell the user why a source cannot be played.

#include "zupsourceinfo_p.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

extern "C" {
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
}

/// Consecutive read errors after which the rest of the file counts as unreadable.
constexpr int kZupMaxReadErrors = 64;

/// The next picture \a codec has ready. A damaged picture is an error of its own, and with frame
/// threads the pictures after it are still in flight: those are asked for too, not lost.
int zupReceiveFrame(AVCodecContext *codec, AVFrame *frame);

/// The kinds of decoder threads (FF_THREAD_*) the decoder of the codec \a codecId gets: frame
/// threads only where decoding after a flush with them gives the same pictures as on one
/// thread, slice threads otherwise (one thread where the decoder has none).
int zupThreadTypes(int codecId);

/// An in-memory source: the bytes and the read position of the I/O context over them.
struct ZupMemoryInput
{
    QByteArray data;
    qint64 pos = 0;
};

/// Opens a source and holds its format and I/O contexts. Opening runs on the calling thread;
/// afterwards the format context belongs to the reader thread and the video codec context to
/// the decoder thread (the sound opens a decoder of its own on the same format context).
class ZupMediaInput
{
public:
    /// \a abort: set, it interrupts whatever the demuxer is waiting for.
    explicit ZupMediaInput(const std::atomic<bool> *abort);
    ~ZupMediaInput();
    ZupMediaInput(const ZupMediaInput &) = delete;
    ZupMediaInput &operator=(const ZupMediaInput &) = delete;

    /// Damaged streams make FFmpeg log every concealed picture: quiets it, once per process,
    /// unless the host chose a log level of its own.
    static void quietFfmpegLog();

    /// Opens the file \a path: probes it, picks its streams and decodes its first picture.
    /// Pictures of more than \a maxPixels are refused. False with a one-sentence \a error (in
    /// the user's words) when it cannot be played; errorDetail() then adds what FFmpeg said.
    bool openFile(const QString &path, qint64 maxPixels, ZupSourceInfo *info, QString *error);
    /// The same for a media file held in memory; \a name stands for it in messages.
    bool openData(const QByteArray &data, const QString &name, qint64 maxPixels,
                  ZupSourceInfo *info, QString *error);
    /// Opens the file \a path, or the bytes \a data when there are any, for the demuxer only: no
    /// probing of the streams and no decoder. For a second reader of a source the player has
    /// opened (stream numbers are those the demuxer's header gives). False when it does not open.
    bool openDemuxer(const QString &path, const QByteArray &data);
    /// After openDemuxer(): learns the streams as opening does, the probing decoders refusing
    /// pictures of more than \a maxPixels. False when the streams cannot be told.
    bool probeStreams(qint64 maxPixels);
    /// The bytes of a source opened from memory; empty for a file.
    QByteArray memoryData() const;
    /// Opens the source again and reads it from the start: reaches every target, only more
    /// slowly than a seek. False (and closed) when the source no longer opens as it did.
    bool reopen();
    /// Frees the contexts and the packets kept.
    void close();

    /// What FFmpeg said when opening refused the source; empty when there is nothing to add.
    QString errorDetail() const { return m_errorDetail; }
    /// The file's path; empty for data in memory.
    QString path() const { return m_path; }
    AVFormatContext *format() const { return m_format; }
    /// The opened video decoder; null without a picture stream.
    AVCodecContext *codec() const { return m_codec; }
    int videoStream() const { return m_videoStream; }
    /// Seconds per tick of the video stream's timestamps.
    double timeBase() const { return m_timeBase; }
    /// An elementary stream without an index: it is read again from its start for every seek.
    bool seekByReopen() const { return m_seekByReopen; }
    /// The packets read while opening, for the reader to start with (the caller frees them).
    std::vector<AVPacket *> takeOpenPackets();

private:
    bool openMedia(const QString &source, ZupSourceInfo *info, QString *error);
    int openInput();
    int findStreamInfo();
    void closeInput();
    bool decodesFirstPicture();
    /// The length in seconds of an MPEG-1/2 video elementary stream; negative when unknown.
    double measureMpegVideo() const;

    const std::atomic<bool> *m_abort;
    qint64 m_maxPixels = 0;
    QString m_path;
    QString m_errorDetail;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    int m_videoStream = -1;
    double m_timeBase = 0.0;
    bool m_seekByReopen = false;
    std::vector<AVPacket *> m_openPackets; ///< read while opening, for the reader to start with
    qint64 m_inputSize = 0;
    std::unique_ptr<ZupMemoryInput> m_memory;
    AVIOContext *m_io = nullptr;
};

#endif // ZUPMEDIAINPUT_P_H
