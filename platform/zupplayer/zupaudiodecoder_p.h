#ifndef ZUPAUDIODECODER_P_H
#define ZUPAUDIODECODER_P_H

// The sound side of the player engine: its packet queue, the decoder thread that owns the audio
// codec and the resampler, the queue of converted sound, the sink that plays it, and the audio
// clock that the pictures follow while sound plays. Guarded by the engine's one mutex.

#include "zupaudiosink.h"
#include "zupplayercore_p.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <thread>

extern "C" {
struct SwrContext;
}

/// Converted sound (interleaved 16 bit in the sink's format), stamped like a frame.
struct ZupAudioChunk
{
    QByteArray data;
    double pts = 0.0; ///< seconds, stream time, of the first sample
    int serial = 0;
    bool eof = false; ///< marker: no more sound for this serial
};

struct ZupAudioState final : ZupAudioSink::Source
{
    explicit ZupAudioState(ZupPlayerCore *c) : core(c) { }
    ~ZupAudioState() override;

    qint64 readAudio(char *data, qint64 maxBytes, qint64 unplayedBytes) override;
    void sinkFailed(const QString &reason) override;
    /// Drops the packets and the converted sound waiting in the queues.
    void dropQueued();

    ZupPlayerCore *core;
    std::unique_ptr<ZupAudioSink> sink;
    ZupAudioFormat format;
    AVCodecContext *codec = nullptr; // decoder thread
    SwrContext *swr = nullptr; // decoder thread
    int stream = -1;
    double timeBase = 0.0;
    std::thread thread;
    std::condition_variable cond; // the decoder waits for packets or room

    ZupPacketQueue packets;
    std::deque<ZupAudioChunk> chunks;
    qint64 chunkBytes = 0;
    int chunkOffset = 0; ///< bytes of the front chunk already read

    bool active = false; ///< sound is decoded and played (a sink is open and has not failed)
    bool blocked = false; ///< a seek was asked for: nothing old may be read any more
    bool seekOnPending = false; ///< the sound waits at a target the pictures decode on to
    /// Sound became readable without being decoded just now (a seek let the queued sound
    /// through): the decoder thread tells the sink, which may be waiting for it.
    bool wakeSink = false;
    bool needsResync = false; ///< frame steps moved the picture away from the sound
    bool resyncPending = false; ///< the presenter is to seek the sound back to the picture
    int serial = -1; ///< serial of the last seek of the sound
    double target = 0.0; ///< its target: earlier samples are cut off
    bool gapChecked = false; ///< the first sound of the serial has been lined up with target
    bool endHeard = false; ///< the sink has read the last sound of the serial

    ZupClock clock; ///< position of the sound heard (set from each read)
    int clockSerial = -1; ///< serial the clock was last set for
    double clockCap = std::numeric_limits<double>::infinity(); ///< cap of the clock: no sound
                                                               ///< after this was handed out
    double lastEnd = 0.0; ///< end of the sound handed out last
    double waitSince = 0.0; ///< time source reading when playing or a seek began
    double lastPullAt = 0.0; ///< time source reading of the sink's last read
    double volume = 1.0; ///< linear gain; 0 when muted
};

#endif // ZUPAUDIODECODER_P_H
