#ifndef ZUPPLAYCONTROLTHREAD_H
#define ZUPPLAYCONTROLTHREAD_H

#include "zupaudiosink.h"
#include "zupplayer_global.h"

#include <QSize>
#include <QThread>

#include <memory>

class ZupPlayerCore;
class ZuMediaPreviewWidget;

/// The presentation side of the player: it owns the playback clock, takes decoded frames from
/// the frame queue when the clock reaches their timestamps (dropping those that are already
/// late), performs frame steps and the frame-exact part of a seek, and detects the end of the
/// media. It never touches a widget: what it shows reaches the GUI thread through a queued call
/// into ZuMediaPreviewWidget.
///
/// ZuMediaPreviewWidget creates, starts and stops this thread; a host only reads it and
/// connects to playFinished().
///
/// \section Test clock
/// By default the clock follows the monotonic wall clock. A test can put the player on a manual
/// clock instead; then media time moves only when the test calls advanceClock(), and playback,
/// progress ticks, the end of the media and snapshots become independent of the machine's speed:
/// \code
///     ZuMediaPreviewWidget player(nullptr, {}, false, false, nullptr, false);
///     player.playControl->setManualClock(true);      // before or after open()
///     QVERIFY(player.open("testsrc:duration=2,rate=25"));
///     QTRY_COMPARE(player.dataReceiver->pos(), 0.0); // first frame on screen
///     player.play();
///     player.playControl->advanceClock(400);         // 400 ms of media time pass
///     QTRY_VERIFY(qAbs(player.dataReceiver->pos() - 0.4) < 1e-5);
///     player.playControl->advanceClock(5000);        // far beyond the end
///     QTRY_COMPARE(finishedSpy.count(), 1);
/// \endcode
/// On the manual clock no frame is ever dropped: every frame whose timestamp the clock passes is
/// delivered in order (so ptsChanged() reports each of them while monitoring), and
/// ZupDataReceiverThread::progressChanged() is emitted once for every 40 ms of media time
/// passed while playing. Results still arrive through the event loop, so a test waits for them
/// with QTRY_COMPARE or a QSignalSpy; it never needs a sleep.
class ZUPPLAYER_EXPORT ZupPlayControlThread : public QThread
{
    Q_OBJECT
public:
    explicit ZupPlayControlThread(QObject *parent = nullptr);
    ~ZupPlayControlThread() override;

    /// Timestamp of the source's first frame (its stream's start offset) in milliseconds;
    /// 0 while nothing is open. Positions given to setPos() count from here.
    qint64 startTime() const;
    /// Length of the source in milliseconds; 0 while nothing is open or when unknown.
    qint64 duration() const;
    /// Whether the open source has a picture; without one the player runs a position clock.
    bool hasVideo() const;
    /// Whether the open source has a sound stream.
    bool hasAudio() const;
    /// Whether the open source's sound is being played (false without a device, once the device
    /// failed, or on the manual clock without a sink factory); otherwise the pictures keep time.
    bool isAudioPlaying() const;
    /// Makes the sound output for each source opened from now on. Without a factory the sound
    /// goes to the system's default output on the wall clock, and nowhere on the manual clock.
    void setAudioSinkFactory(const ZupAudioSinkFactory &factory);
    ZupAudioSinkFactory audioSinkFactory() const { return m_audioSinkFactory; }
    /// Frame size in pixels (empty without a picture).
    QSize videoSize() const;
    /// Nominal frames per second of the picture (0 when unknown).
    double frameRate() const;

    /// Puts the player on the manual test clock (true) or back on the wall clock (false).
    /// Switching keeps the current media time.
    void setManualClock(bool manual);
    bool isManualClock() const;
    /// Moves the manual clock forward by \a ms milliseconds of media time (only while playing
    /// does media time follow it). Does nothing on the wall clock.
    void advanceClock(qint64 ms);
    /// The playback clock's media time in seconds (stream timestamps, start offset included).
    double clockTime() const;

Q_SIGNALS:
    /// Playback reached the end of the media; emitted once per run to the end.
    void playFinished();

protected:
    void run() override;

private:
    friend class ZuMediaPreviewWidget;
    void setCore(const std::shared_ptr<ZupPlayerCore> &core);

    std::shared_ptr<ZupPlayerCore> m_core;
    ZupAudioSinkFactory m_audioSinkFactory;
    bool m_manualClock = false;
};

#endif // ZUPPLAYCONTROLTHREAD_H
