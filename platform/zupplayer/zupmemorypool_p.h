#ifndef ZUPMEMORYPOOL_P_H
#define ZUPMEMORYPOOL_P_H

// Memory for the player's pictures and decoded frames, used again rather than faulted in anew.

#include <QImage>
#include <QSize>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
}

/// Large blocks of memory, used again. The first writes into fresh memory fault in its pages,
/// which takes several times as long as decoding or converting a picture into it; players make
/// pictures and frames of one size over and over, so the memory of dropped ones is kept for
/// the next, the longest unused going first. The blocks in use and kept together stay within
/// the most that was in use at once since none was last in use (a seek drops a decoder's
/// frames all together and takes as many again: at 4K that is several hundred megabytes), or,
/// while less is in use, the most of the busy time before, up to kKeptBytes (for the player
/// opened next); with a part of that on top (kSlackFraction). So blocks of a size no longer
/// asked for (the pictures of a display size the view has left) make way for the sizes asked
/// for now instead of adding to them. Safe on any thread.
class ZupMemoryPool
{
public:
    static const std::shared_ptr<ZupMemoryPool> &instance();

    ~ZupMemoryPool();

    /// An RGB32 image of \a size whose memory comes back here when the last copy is gone.
    static QImage image(QSize size);
    /// A buffer of \a bytes for a decoder, coming back here when the last reference is gone.
    static AVBufferRef *buffer(qint64 bytes);
    /// An AVCodecContext::get_buffer2 that serves video pictures from the pool (any thread:
    /// the decoder's frame threads call it directly).
    static int frameBuffer(AVCodecContext *codec, AVFrame *frame, int flags);

    /// Beyond the most in use at once, this part of it is kept as well: which sizes are in use
    /// shifts between the decoder's frames and the pictures from moment to moment, and a block
    /// given up for another size is faulted in anew when its size is wanted again.
    static constexpr qint64 kSlackFraction = 8;

    /// The bytes of the blocks handed out and not back yet.
    static qint64 usedBytes();
    /// The bytes of the blocks kept for use again.
    static qint64 keptBytes();

private:
    struct Block
    {
        void *memory;
        size_t bytes;
    };
    struct Ticket
    {
        std::shared_ptr<ZupMemoryPool> pool;
        Block block;
    };
    /// Memory kept from one busy time for the next, at most: a few dozen frames of 1080p.
    static constexpr qint64 kKeptBytes = 160LL * 1024 * 1024;

    static Ticket *take(qint64 bytes);
    static void release(void *info);
    /// Moves the longest unused blocks past the bound into \a dropped, to be freed without the
    /// lock.
    void trimLocked(std::vector<void *> *dropped);

    std::mutex m_mutex;
    std::deque<Block> m_free; ///< oldest first
    size_t m_freeBytes = 0;
    size_t m_usedBytes = 0; ///< handed out and not back yet
    size_t m_peakBytes = 0; ///< the most in use at once since none was last in use
    size_t m_earlierPeakBytes = 0; ///< that of the busy time before, up to kKeptBytes
};

#endif // ZUPMEMORYPOOL_P_H
