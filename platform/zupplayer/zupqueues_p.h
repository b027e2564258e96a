#ifndef ZUPQUEUES_P_H
#define ZUPQUEUES_P_H

// What the player's threads hand each other: packets from the reader to a decoder, frames from
// the decoder to the presenter, and the pictures made for those frames. Shaped like ffplay's
// queues: each entry is stamped with the serial of the seek it belongs to, so a seek drops what
// is stale without draining anything. None of these guards itself: every one of them is read
// and written under the player core's one mutex.

#include <QImage>
#include <QSize>

#include <deque>
#include <memory>

extern "C" {
struct AVFrame;
struct AVPacket;
}

/// A frame's picture for the screen at one display size: made in advance by one of the preparer
/// threads, or by the presenter, and kept while the frame is a few steps from the one on screen.
/// Its fields are guarded by the core's mutex.
struct ZupPicture
{
    enum State {
        Queued, ///< waiting for a preparer
        Busy, ///< being made by a preparer
        Done, ///< image holds the result
        Abandoned ///< no longer wanted: the preparers skip it
    };
    QSize size; ///< the display size it is made for (empty: the frame's own)
    QImage image;
    State state = Queued;
    bool soon = false; ///< queued among the pictures wanted next, ahead of the others
    // A picture wanted soon is made in bands by several preparers at once.
    int bands = 1;
    int bandsStarted = 0;
    int bandsDone = 0;
};

/// One decoded (or synthetic) picture. Copies share the AVFrame.
struct ZupFrame
{
    std::shared_ptr<AVFrame> av; ///< decoded picture; null for the synthetic source
    std::shared_ptr<ZupPicture> picture; ///< its image, once made (frames on the presenter's window)
    qint64 index = -1; ///< synthetic frame number
    double pts = 0.0; ///< seconds, stream time
    double duration = 0.0; ///< seconds
    int serial = 0;
    bool eof = false; ///< marker: no more frames for this serial
    bool seekBound = false; ///< the running seek has gone through as many frames as it may
    bool afterGap = false; ///< pictures before this one were left out (a seek passed them)
    /// Decoded since the decoder was last flushed, before it met a keyframe: the picture may
    /// lack what its references held.
    bool beforeKey = false;
    /// Its time is its packet's own timestamp, not one the decoder guessed.
    bool ownPts = false;
    /// Of a run of the decoder that began at a keyframe, undamaged and in order up to it.
    bool whole = false;
};

/// The frames the decoder has ready for the presenter, oldest first.
using ZupFrameQueue = std::deque<ZupFrame>;

struct ZupPacket
{
    AVPacket *pkt = nullptr; ///< null for the end-of-stream marker
    int serial = 0;
};

/// Packets read ahead for one decoder, oldest first, and the bytes they hold. Owns the packets.
class ZupPacketQueue
{
public:
    ZupPacketQueue() = default;
    ~ZupPacketQueue() { clear(); }
    ZupPacketQueue(const ZupPacketQueue &) = delete;
    ZupPacketQueue &operator=(const ZupPacketQueue &) = delete;

    /// Takes \a packet (null: the end-of-stream marker) for serial \a serial.
    void push(AVPacket *packet, int serial);
    /// The oldest entry, handed to the caller with its packet.
    ZupPacket pop();
    /// Frees every packet.
    void clear();

    bool empty() const { return m_packets.empty(); }
    size_t size() const { return m_packets.size(); }
    qint64 bytes() const { return m_bytes; }

private:
    std::deque<ZupPacket> m_packets;
    qint64 m_bytes = 0;
};

#endif // ZUPQUEUES_P_H
