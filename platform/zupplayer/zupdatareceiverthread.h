#ifndef ZUPDATARECEIVERTHREAD_H
#define ZUPDATARECEIVERTHREAD_H

#include "zupplayer_global.h"

#include <QThread>

#include <atomic>
#include <memory>

class ZupPlayerCore;
class ZuMediaPreviewWidget;

/// The data side of the player: it reads the source (demuxing packets into the packet queue, or
/// drawing the synthetic source's frames), performs seeks, and reports what reaches the screen.
///
/// pos(), progressChanged() and ptsChanged() describe the picture on screen, so they always
/// agree with ZuMediaPreviewWidget::makeCurrentVideoDataToImage(): both signals are emitted on
/// the GUI thread right after the view has taken the frame.
class ZUPPLAYER_EXPORT ZupDataReceiverThread : public QThread
{
    Q_OBJECT
public:
    explicit ZupDataReceiverThread(QObject *parent = nullptr);
    ~ZupDataReceiverThread() override;

    /// Timestamp in seconds of the frame on screen (stream time, start offset included); for a
    /// source without pictures, the position clock. The value is rounded to the microsecond and
    /// carries half a microsecond more, so that truncating pos() * 1000 gives the frame's
    /// millisecond.
    double pos() const;

    /// While true, ptsChanged() reports every frame that reaches the screen (set and cleared on
    /// the GUI thread; setPosEx() with its snapshot flag sets it too).
    bool monitoring = false;

Q_SIGNALS:
    /// Ticks about every 40 ms while playing (on the test clock: once per 40 ms of media time).
    void progressChanged();
    /// A frame with timestamp \a pts (seconds, like pos()) is on screen; only while monitoring.
    void ptsChanged(double pts);

protected:
    void run() override;

private:
    friend class ZuMediaPreviewWidget;
    void setCore(const std::shared_ptr<ZupPlayerCore> &core);
    void setPos(double pos) { m_pos.store(pos, std::memory_order_relaxed); }

    std::shared_ptr<ZupPlayerCore> m_core;
    std::atomic<double> m_pos{0.0};
};

#endif // ZUPDATARECEIVERTHREAD_H
