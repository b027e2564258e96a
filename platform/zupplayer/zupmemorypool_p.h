#ifndef ZUPMEMORYPOOL_P_H
#define ZUPMEMORYPOOL_P_H

// Memory for the player's pictures and decoded frames, used again rather than faulted in anew.

#include <QImage>
#include <QSize>

#include <deque>
#include <memory>
#include <mutex>

extern "C" {
struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
}

/// Large blocks of memory, used again. The first writes into fresh memory fault in its pages,
/// which takes several times as long as decoding or converting a picture into it; players make
/// pictures and frames of one size over and over, so the memory of dropped ones is kept for
/// the next, the longest unused going first, within a bound: kKeptBytes, or as much as was in
/// use at once while blocks are in use (a seek drops a decoder's frames all together and takes
/// as many again: at 4K that is several times kKeptBytes). Safe on any thread.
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
    /// Free memory kept, at most: a few dozen frames of 1080p.
    static constexpr qint64 kKeptBytes = 160LL * 1024 * 1024;

    static Ticket *take(qint64 bytes);
    static void release(void *info);

    std::mutex m_mutex;
    std::deque<Block> m_free; ///< oldest first
    size_t m_freeBytes = 0;
    size_t m_usedBytes = 0; ///< handed out and not back yet
    size_t m_peakBytes = 0; ///< the most in use at once since none was last in use
};

#endif // ZUPMEMORYPOOL_P_H
