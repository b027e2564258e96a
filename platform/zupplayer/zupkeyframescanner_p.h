#ifndef ZUPKEYFRAMESCANNER_P_H
#define ZUPKEYFRAMESCANNER_P_H

// The whole list of a video stream's keyframes, found beside the player without decoding.

#include "zupsyntheticsource_p.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class ZupMediaInput;
struct ZupSourceInfo;

/// Which stream of which source to list, as the player opened it. Taken on the GUI thread before
/// the player's threads start (the reader may add streams to its format context later).
struct ZupKeyframeRequest
{
    QString path; ///< the file, or
    QByteArray data; ///< the bytes of a source held in memory
    int streamIndex = -1; ///< the player's video stream
    int streamId = 0; ///< its identifier in the container (a transport stream's PID)
    bool matchById = false; ///< the demuxer numbers streams as it meets them: match by id
    /// An elementary stream without timestamps: picture i is at start + i * frameDuration,
    /// as the player counts it.
    bool countPictures = false;
    double startSec = 0.0;
    double frameDuration = 0.04;
    /// The synthetic source: every picture stands alone.
    bool synthetic = false;
    ZupSyntheticSpec spec;

    /// The request for the stream the player opened from \a input with \a info; no stream
    /// (streamIndex -1, not synthetic) for a source without pictures.
    static ZupKeyframeRequest of(const ZupMediaInput &input, const ZupSourceInfo &info);
};

/// Lists the keyframe times (seconds of stream time, ascending, as the player reports
/// timestamps) of one video stream on a thread of its own, with a second demuxer of the source:
/// from the container's index where that lists every picture (MP4 and QuickTime), otherwise by
/// reading the stream's packets. Nothing is decoded.
class ZupKeyframeScanner
{
public:
    /// \a times ascending; \a complete false when the source could not be read to its end (the
    /// times read until then are given).
    using Done = std::function<void(std::vector<double> times, bool complete)>;

    ZupKeyframeScanner() = default;
    ~ZupKeyframeScanner();
    ZupKeyframeScanner(const ZupKeyframeScanner &) = delete;
    ZupKeyframeScanner &operator=(const ZupKeyframeScanner &) = delete;

    /// Starts listing \a request, cancelling a listing under way; \a done is called on the
    /// scanner's thread unless cancelled first.
    void start(const ZupKeyframeRequest &request, Done done);
    /// Stops the listing and waits for its thread, which ends within one packet read.
    void cancel();
    bool isRunning() const { return m_thread.joinable(); }

    /// The listing itself, on the calling thread; ends early (false) when \a abort is set.
    static bool scan(const ZupKeyframeRequest &request, const std::atomic<bool> &abort,
                     std::vector<double> *times);

private:
    std::atomic<bool> m_abort{false};
    std::thread m_thread;
};

#endif // ZUPKEYFRAMESCANNER_P_H
