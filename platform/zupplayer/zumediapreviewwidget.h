#ifndef ZUMEDIAPREVIEWWIDGET_H
#define ZUMEDIAPREVIEWWIDGET_H

#include "zumediavideoview.h"
#include "zupdatareceiverthread.h"
#include "zupplaycontrolthread.h"
#include "zupplayer_global.h"

#include <zuwidget.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QBoxLayout;
class QLabel;
class QSlider;
class QToolButton;
class ZuGlVideoPlayerCreator;
class ZupGuiFrame;
class ZupPlayerCore;

/// A preview player: opens a media file (or the built-in synthetic source), decodes it on its
/// own threads and shows it in videoView, with transport buttons and a time label.
///
/// Sources: any file that FFmpeg demuxes and decodes (the best video stream is shown), or the
/// synthetic source "testsrc:" with optional comma-separated settings, for example
/// "testsrc:duration=4,rate=25,size=320x240,start=1.5". Settings: duration in seconds (default
/// 10), rate in frames per second (an integer or a fraction such as 30000/1001, default 25), size
/// (default 320x240), start offset in seconds (default 0), video=0 for a source without
/// pictures. Frame i of the synthetic source has the exact timestamp start + i / rate and shows
/// its timestamp, a marker that moves with the frame number, and the frame number in binary as
/// a row of 16 square cells along the bottom edge (cell k, counted from the left, is white when
/// bit 15 - k is set) so that tests can read back which frame is on screen.
///
/// Video whose stream carries a display matrix (portrait phone footage) is shown upright, and
/// every size reported (videoView's, makeCurrentVideoDataToImage()'s) is the upright one.
/// Elementary streams without a container (raw H.264, MPEG video, MJPEG) have no timestamps of
/// their own: frame i is at i / frame rate, and seeks read them again from the start.
///
/// Positions passed in are milliseconds from startTime(); timestamps reported
/// (ZupDataReceiverThread::pos(), ptsChanged()) are seconds of stream time. Seeks are frame
/// exact: the frame shown is the one whose display interval contains the target. A burst of
/// seeks is coalesced: a newer target replaces one not yet started, so a timeline drag never
/// builds a backlog. Nothing here waits on decoding; every call returns at once and the picture
/// follows.
///
/// The widget builds its own default arrangement (picture, seek slider, control bar) only when
/// it is shown without a layout of its own; a subclass that sets its own layout places the
/// members below itself, and controlBar's box layout stays empty for it to fill.
class ZUPPLAYER_EXPORT ZuMediaPreviewWidget : public ZuWidget
{
    Q_OBJECT
public:
    /// \a asWindow and \a frameless are passed to ZuWidget. \a glCreator must be null: this
    /// library paints with its raster view. \a autoPlay starts playback as soon as open()
    /// succeeds.
    ZuMediaPreviewWidget(QWidget *parent, Qt::WindowFlags flags, bool asWindow, bool frameless,
                         ZuGlVideoPlayerCreator *glCreator, bool autoPlay);
    ~ZuMediaPreviewWidget() override;

    /// Opens \a source (a file path or "testsrc:..."), closing what was open. Returns false,
    /// with errorString() set, when it cannot be played. On success the first frame is shown,
    /// the player is stopped, and opened() is emitted before this returns.
    bool open(const QString &source);
    /// Opens a media file held in memory, as open() does a file: \a data is the whole file
    /// (any container FFmpeg demuxes; it is read through an I/O context over the bytes, which
    /// stay shared with the caller's copy). \a name stands for it in errorString() and is what
    /// source() returns; references out of the data (playlists, other files) are never followed.
    bool openData(const QByteArray &data, const QString &name = QString());
    /// Stops the threads and releases the source; returns within a few milliseconds even while
    /// decoding. Called by the destructor.
    void closeMedia();
    /// Whether the player is still at work on what it was asked to do (the first picture after
    /// open(), a seek, a frame step, playing on the test clock after advanceClock()) or its result
    /// has not reached this widget yet. Results arrive through the event loop, and the player
    /// wakes it when it runs out of work, so a caller may wait in its own loop:
    /// \code
    ///     while (player.isBusy() && deadline.isActive())
    ///         QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    /// \endcode
    /// Playing on the wall clock counts as idle between two pictures.
    bool isBusy() const;
    /// One sentence on why the last open() failed; empty after a success.
    QString errorString() const { return m_errorString; }
    QString source() const { return m_source; }

    /// The open source's length and start offset in milliseconds (see ZupPlayControlThread).
    qint64 duration() const;
    qint64 startTime() const;
    bool hasVideo() const;

    void play();
    void pause();
    /// Stops playback and returns to the start of the source (its first frame is shown).
    void stop();
    bool isPlaying() const { return m_state == State::Playing; }
    bool isPaused() const { return m_state == State::Paused; }
    bool isStoped() const { return m_state == State::Stopped; }
    bool isOpened() const { return m_opened; }

    /// Seeks to \a ms milliseconds from startTime(), frame exact; the playing state is kept.
    void setPos(int ms);
    /// The same; with \a snapshot, dataReceiver's monitoring flag is set so that the frames
    /// delivered from the target on are reported through ptsChanged().
    void setPosEx(qint64 ms, bool snapshot);
    /// Step exactly one frame back or forward and leave the player paused. Steps are served from
    /// the recently decoded frames where possible, so stepping back does not decode the group of
    /// pictures again each time.
    void preFrame();
    void nextFrame();

    /// A copy of the frame on screen, at the video's own size; null when there is none.
    QImage makeCurrentVideoDataToImage() const;

    /// "hh:mm:ss" for \a seconds (whole seconds, at least two digits per field).
    static QString formatTime(int seconds);

    /// Registers a timeline: while the mouse is over \a widget its tool tip shows the time under
    /// the cursor, for a QAbstractSlider or a widget with "minimum" and "maximum" properties whose
    /// range is milliseconds of the source (or units of the widget's "msPerUnit" property), and
    /// the current position for any other widget.
    void addNeedTextProgressWidget(QWidget *widget);

    /// Whether the sound is muted (muteButton, key M); kept in the preference store.
    bool isMuted() const;
    /// Sound volume from 0 to 100 (volumeSlider in muteButton's menu, keys 9 and 0); kept in the
    /// preference store and shared by every player.
    int volume() const;

    /// Controls. playButton, pauseButton and stopButton run play(), pause() and stop() through
    /// their clicked() signal, connected here before anyone else can connect, so an owner's own
    /// slots on the same signal see the new state.
    QWidget *controlBar = nullptr;
    QToolButton *playButton = nullptr;
    QToolButton *pauseButton = nullptr;
    QToolButton *stopButton = nullptr;
    /// Checkable: silences the sound (see isMuted()). Its menu holds volumeSlider.
    QToolButton *muteButton = nullptr;
    /// Checkable: toggles showRemainingTime.
    QToolButton *remainingTimeButton = nullptr;
    /// Checkable, on by default: videoView scales the picture to fit (off: its own size).
    QToolButton *fitButton = nullptr;
    /// The player's own seek bar in milliseconds from startTime(); hidden unless the default
    /// arrangement is used.
    QSlider *seekSlider = nullptr;
    /// One line about the source (size, frame rate) or why it could not be opened; hidden unless
    /// the default arrangement is used.
    QLabel *infoLabel = nullptr;
    /// The volume, 0 to 100, in muteButton's drop-down menu.
    QSlider *volumeSlider = nullptr;
    QLabel *timeLabel = nullptr;
    ZuMediaVideoView *videoView = nullptr;
    ZupDataReceiverThread *dataReceiver = nullptr;
    ZupPlayControlThread *playControl = nullptr;

    /// The time label shows the time left instead of the time played.
    bool showRemainingTime = false;
    /// At the end of the media: false (the default) stops and returns to the start by itself;
    /// true stays paused on the last frame and leaves the next move to the owner, who learns of
    /// the end through playFinished().
    bool holdAtEnd = false;
    /// Limits for the sources opened from now on. A picture of more pixels than
    /// maxPicturePixels is refused by open() ("too large to be shown"), and one that grows
    /// beyond it mid-stream is not decoded. A seek goes through at most maxSeekFrames decoded
    /// frames (0: no bound) before it shows the latest it has, so that broken timestamps cannot
    /// make it read a whole file.
    qint64 maxPicturePixels = 8192LL * 8192;
    qint64 maxSeekFrames = 0;

public Q_SLOTS:
    /// Sets the controls' tool tips again in the current language.
    void retranslate() override;
    /// Refreshes a visible tool tip over a registered timeline (its time under the cursor).
    void delayShowTooltips();
    /// Writes the time label from the position; called after every tick, seek and state change.
    /// A subclass may override it to write its own text.
    virtual void updateProgress();
    void setMuted(bool muted);
    void setVolume(int volume);

Q_SIGNALS:
    /// A source has been opened.
    void opened();
    /// The open source was closed: by closeMedia(), or by open() before it opens another.
    void closed();
    /// The frame with timestamp \a pts (seconds, like ZupDataReceiverThread::pos()) is on
    /// screen as the answer to the latest seek or frame step, or as a frame played. Pictures
    /// shown on the way to a newer target (during a drag) are not reported.
    void frameShown(double pts);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { Stopped, Paused, Playing };

    void createControls();
    void createAudioControls();
    void retranslateAudioControls();
    void startAudio(ZupPlayerCore *core);
    double audioGain() const;
    void buildDefaultLayout();
    void updateButtons();
    void drainCore();
    void applyOpenedInfo();
    void publishDisplaySize();
    /// Makes the still picture again at the view's present size.
    void resharpStillPicture();
    void updateInfoText();
    QString tooltipText(QWidget *widget, const QPoint &pos) const;
    bool failOpen(const QString &message, const QString &detail = QString());
    bool startCore(const std::shared_ptr<ZupPlayerCore> &core);

    std::shared_ptr<ZupPlayerCore> m_core;
    QList<QPointer<QWidget>> m_progressWidgets;
    std::unique_ptr<ZupGuiFrame> m_frame;
    bool m_resharpPending = false;
    QString m_source;
    QString m_errorString;
    State m_state = State::Stopped;
    quint64 m_generation = 0;
    bool m_opened = false;
    bool m_autoPlay = false;
    bool m_ownLayout = false;
    bool m_atEnd = false;
    bool m_sliderPressed = false;
};

#endif // ZUMEDIAPREVIEWWIDGET_H
