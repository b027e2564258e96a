#ifndef ZUPMAILBOX_P_H
#define ZUPMAILBOX_P_H

// What the player's worker threads hand the GUI thread.

#include <QImage>

#include <memory>
#include <vector>

extern "C" {
struct AVFrame;
}

/// Something the presenter hands to the GUI thread.
struct ZupEvent
{
    enum Type { Frame, Tick, Finished };
    ZupEvent(Type t, double p, QImage i, quint64 g)
        : type(t), pos(p), image(std::move(i)), generation(g)
    { }
    Type type = Frame;
    double pos = 0.0; ///< frame timestamp, or the position clock for a tick
    QImage image; ///< at the display size the GUI asked for
    quint64 generation = 0; ///< the GUI command generation it answers
    std::shared_ptr<AVFrame> source; ///< the decoded picture behind image, if any
    /// A frame shown on the way to the one the command asked for (a drag's nearest picture).
    bool passing = false;
    /// source is a glimpse: a reduced copy of the decoded picture.
    bool reduced = false;
};

/// The events waiting for the GUI thread, and whether it has been woken for them. It guards
/// nothing itself: it is read and written under the player core's one mutex.
class ZupMailbox
{
public:
    /// Adds \a event. A frame replaces one the GUI has not taken yet unless \a keepEveryFrame
    /// (the test clock, which reports each frame and waits for room instead, see frames()).
    void post(ZupEvent &&event, bool keepEveryFrame);
    /// Everything posted since the last call; the next post wakes the GUI thread again.
    std::vector<ZupEvent> take();
    /// True once after each take(): the caller is to wake the GUI thread.
    bool claimWake();

    bool empty() const { return m_events.empty(); }
    /// Frames waiting.
    int frames() const { return m_frames; }

private:
    std::vector<ZupEvent> m_events;
    bool m_wakePosted = false;
    int m_frames = 0;
};

#endif // ZUPMAILBOX_P_H
