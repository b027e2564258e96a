#ifndef ZUBENCH_REFDECODER_H
#define ZUBENCH_REFDECODER_H

// The references for the player: the least a frame-exact seek can cost with libavformat and
// libavcodec (seek back to the keyframe, decode forward to the target, nothing else), and the
// frame timestamps of a file, which tell both sides which frame a target must show.

#include <QString>

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace zubench {

/// Decoder threads for the reference: FFmpeg's own choice (0), frame and slice threading, which
/// is what the player asks for too.
constexpr int kDecoderThreads = 0;

/// The presentation timestamps of every video frame of a file, in seconds, sorted.
class FrameIndex
{
public:
    /// Demuxes \a path once (no decoding); cached per path for the whole run.
    static const FrameIndex *of(const QString &path);

    bool isValid() const { return !m_pts.empty(); }
    int count() const { return int(m_pts.size()); }
    /// Stream start offset in milliseconds (the player's startTime()).
    double startMs() const { return m_startMs; }
    double durationMs() const { return m_durationMs; }
    /// Timestamp (seconds) of the frame on screen at \a ms from the start: the last frame that
    /// starts at or before it.
    double frameAt(double ms) const;
    int indexOf(double pts) const;
    double pts(int index) const { return m_pts[size_t(index)]; }

private:
    std::vector<double> m_pts;
    double m_startMs = 0.0;
    double m_durationMs = 0.0;
};

/// A bare decoder: one demuxer, one video decoder, no queues, no conversion, no threads of its
/// own beyond the codec's.
class RefDecoder
{
public:
    RefDecoder() = default;
    ~RefDecoder();
    RefDecoder(const RefDecoder &) = delete;
    RefDecoder &operator=(const RefDecoder &) = delete;

    bool open(const QString &path, int threads = kDecoderThreads);
    QString errorString() const { return m_error; }

    /// Decodes the frame on screen at \a ms from the start (backward seek to the keyframe before,
    /// decode forward); returns its timestamp in seconds, or a negative value on failure.
    double seekExact(double ms);
    /// Decodes the next frame in presentation order; returns its timestamp in seconds, or a
    /// negative value at the end.
    double decodeNext();

private:
    bool receive();
    double seconds(int64_t ts) const;

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    int m_stream = -1;
    int64_t m_startTs = 0;
    int64_t m_frameDuration = 1;
    double m_timeBase = 0.0;
    bool m_draining = false;
    QString m_error;
};

} // namespace zubench

#endif // ZUBENCH_REFDECODER_H
