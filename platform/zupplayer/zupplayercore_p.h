#ifndef ZUPPLAYERCORE_P_H
#define ZUPPLAYERCORE_P_H

// The player's engine, shaped like ffplay: a packet queue and a frame queue whose entries carry
// the serial of the seek they belong to (zupqueues_p.h), one thread owning each codec context,
// an abort flag that ends every loop. Its functions are spread over files named for what they
// do: zupplayercore.cpp (lifetime and the GUI's commands), _reader, _decoder, _seek, _presenter,
// _pictures, and zupaudiodecoder.cpp for the sound.
//
// THE THREADS
//
// One mutex, m_mutex, guards every field below that is not marked otherwise, the queues and the
// mailbox included: a thread holds it to take or hand over work and to read or change state,
// never while it reads the file, decodes or converts. Each thread waits on a condition variable
// of its own with the mutex released; whoever gives it work notifies that variable.
//
// - GUI thread (ZuMediaPreviewWidget): opens the source (open()/openData(), before any other
//   thread runs; info and the media input are fixed from then on), starts the threads, gives
//   commands (command*(), setManualClock(), advanceClock(), setDisplaySize()) and takes the
//   events from the mailbox (takeEvents()) when wakeGui() has posted it a wake-up. Writes the
//   m_cmd* fields, from which the presenter takes the commands. Never waits on anything but
//   the mutex; it makes full-size pictures for snapshots with a converter of its own
//   (ZupGuiFrame). commandStep() is the one command that touches presenter state:
//   see "The step taken at the call" below.
// - Reader (ZupDataReceiverThread, readerLoop()): owns the format context of m_input and reads
//   it without the lock (reopening replaces it). Waits on m_readerCond for a seek request
//   (m_readerSeek*) or for room in m_packets; fills m_packets (the synthetic source: m_frames
//   directly) and the sound's packet queue, and notes keyframes in m_keyframes.
// - Decoder (m_decoderThread, decoderLoop()): owns the video codec context of m_input and
//   decodes without the lock. Waits on m_decoderCond for packets or for room in m_frames; holds
//   back the pictures before the running seek's target (m_hold*) and hands them to m_frames.
//   Makes the glimpses of pictures it passes on the way to a seek's target without the lock,
//   with a converter of its own (m_glimpseMaker), and keeps them in m_cache; those of the
//   pictures from the target on it hands to the preparers (m_glimpseJobs), unless a few wait
//   there already.
// - Presenter (ZupPlayControlThread, presenterLoop()): owns the presenter state (m_window,
//   m_cursor, m_seek*, m_playing, ... and m_converter, m_glimpseConverter). Waits on
//   m_presenterCond for a command, a frame, a finished picture, room in the mailbox (test
//   clock) or, while playing, the next frame's time. Takes frames from m_frames, runs seeks, steps
//   and playback, and posts pictures and ticks to the mailbox. It converts a picture itself,
//   without the lock, only from a copy of its frame (pictureLocked()).
// - Preparers (m_preparerThreads, preparerLoop()): each owns a converter of its own. Wait on
//   m_preparerCond for m_prepareSoon, m_prepareJobs and m_glimpseJobs, taken in that order;
//   make a ZupPicture of a frame's copy without the lock and mark it Done under the lock (a
//   band each for a picture made side by side), or a glimpse, which they keep in m_cache. They
//   touch no frame queue and no window, only the pictures the jobs point at. There is one per
//   processor the process may run on (its affinity), six at most.
// - Sound decoder (ZupAudioState::thread, audioDecoderLoop()): owns the audio codec context and
//   the resampler. Waits on ZupAudioState::cond for sound packets or for room in the queue of
//   converted sound.
// - Sound output (the sink's own thread, ZupAudioState::readAudio()): takes converted sound
//   under the lock and sets the audio clock from what it reads; the presenter's master clock
//   follows that clock while sound plays (masterTimeLocked()). Waits on nothing but the mutex.
// - Keyframe lister (ZupKeyframeScanner, owned by the widget, not by the core): a demuxer of its
//   own over the same source, started by the GUI thread before the core's threads run and
//   stopped by closeMedia(); it touches nothing of the core and posts its list to the GUI thread.
//
// Shared under the lock: the clock (m_clock, m_time), which play, pause and the test clock's
// advances set at the GUI's call, the presenter as it shows frames and the sound as it is heard;
// of the presenter's fields, m_nextTick (play() restarts the ticks at the call) and
// m_seekIssuedAt (seek() and setManualClock() stamp it), which the GUI thread changes only
// together with a notification of m_presenterCond, so that a wait the presenter worked out from
// the old value ends; m_displaySize (set by the GUI, read by the presenter); the pictures
// (ZupPicture), which the presenter queues and the preparers fill; the mailbox; the recent
// pictures (m_cache), which the decoder and the preparers fill with glimpses of pictures the
// decoder passes and the presenter with those it has shown, and from which the presenter serves
// seeks, and so does the GUI thread at a seek's call while the presenter is idle
// (serveAtCallLocked(), like a step taken at the call, below; zupplayercore_cache.cpp).
//
// The step taken at the call: the presenter state belongs to the presenter thread, with one
// exception. commandStep() carries out a step whose picture is ready on the GUI thread
// (takeReadyStepLocked()), moving m_cursor and posting the picture. It does so under the lock
// and only while m_presenterIdle: the presenter has run out of work and waits on
// m_presenterCond with the lock released, holding no index into m_window and no picture in
// flight (it clears m_presenterIdle, under the lock, before it touches any of them again).
//
// Fixed before the threads start, read by all without the lock: info, the media input's stream
// numbers, time base and way of seeking, maxPixels, maxSeekFrames, wakeGui, and how many
// preparers there are.

#include "zupclock_p.h"
#include "zupconverter_p.h"
#include "zupkeyframemap_p.h"
#include "zupmailbox_p.h"
#include "zupmediainput_p.h"
#include "zuppicturecache_p.h"
#include "zupqueues_p.h"
#include "zupsourceinfo_p.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

extern "C" {
struct AVPacket;
}

class ZupAudioSink;
struct ZupAudioState;

class ZupPlayerCore
{
public:
    ZupPlayerCore();
    ~ZupPlayerCore();
    ZupPlayerCore(const ZupPlayerCore &) = delete;
    ZupPlayerCore &operator=(const ZupPlayerCore &) = delete;

    /// Opens the source on the calling thread: probes it and decodes its first picture. False
    /// with a one-sentence \a error when it cannot be played.
    bool open(const QString &source, QString *error);
    /// The same for a media file held in memory; \a name stands for it in messages.
    bool openData(const QByteArray &data, const QString &name, QString *error);
    /// Starts the decoder thread and the preparers (the reader and presenter run on the QThreads
    /// that call readerLoop() and presenterLoop(), the sound on the threads startAudio() starts).
    void startDecoder();
    /// Sets the abort flag, wakes every thread and joins the decoder, the preparers and the sound.
    void abort();

    void readerLoop();
    void presenterLoop();

    /// Whether a command has not been carried out yet or its results wait in the mailbox. When
    /// the presenter runs out of work after a command it wakes the GUI thread once more.
    bool busy();

    // Commands from the GUI thread.
    /// \a scrub: a place a drag passes, where a picture near it may be shown on the way.
    void commandSeek(double target, quint64 generation, bool scrub = false);
    void commandPlay(bool playing);
    /// A step whose picture is ready is carried out at the call: waking the presenter only to
    /// hand over a finished image would cost two thread hand-overs, more than decoding a frame.
    /// True when it was carried out at the call: its picture waits in the mailbox.
    bool commandStep(int delta, quint64 generation);
    void setManualClock(bool manual);
    void advanceClock(double seconds);
    double clockTime();
    std::vector<ZupEvent> takeEvents();
    /// The size (device pixels) in which the GUI shows pictures; empty for their own size.
    void setDisplaySize(const QSize &size);

    // Sound (zupaudiodecoder.cpp).
    /// Opens the best sound stream and plays it through \a sink; false, with \a why, when the
    /// source plays silently. Call after open() and before any thread starts.
    bool startAudio(std::unique_ptr<ZupAudioSink> sink, QString *why);
    /// Gain of the sound, 0 (silent) to 1.
    void setAudioVolume(double gain);
    /// Whether sound is being played (a sink is open and has not failed).
    bool audioActive();

    /// Called (on a worker thread) when events wait in the mailbox; set before any thread starts.
    std::function<void()> wakeGui;

    // Limits, set before open(): pictures of more pixels are refused; a seek decodes at most
    // this many frames (0: no bound) before it shows the best frame it has.
    qint64 maxPixels = 8192LL * 8192;
    qint64 maxSeekFrames = 0;

    /// What FFmpeg said when open() refused the source, for the log line beside the sentence
    /// the user reads; empty when there is nothing to add.
    QString errorDetail() const { return m_input.errorDetail(); }
    /// The opened source; its format context is the reader's once the threads run.
    const ZupMediaInput &input() const { return m_input; }

    /// Facts about the source, fixed by open().
    ZupSourceInfo info;

private:
    // Limits shared by the files of the core.
    /// Frames the decoder may hold ready ahead of the presenter.
    static constexpr size_t kFrameQueueSize = 4;
    /// The reader stops reading ahead at this many packets or bytes.
    static constexpr size_t kMaxPackets = 256;
    static constexpr qint64 kMaxPacketBytes = 16 * 1024 * 1024;
    /// A full queue is read into again once it is down to these.
    static constexpr size_t kRefillPackets = kMaxPackets * 3 / 4;
    static constexpr qint64 kRefillPacketBytes = kMaxPacketBytes * 3 / 4;
    /// Progress ticks while playing, in seconds of media time.
    static constexpr double kTickSeconds = 0.040;

    /// Sets the history limit for pictures of \a frameBytes each.
    void setHistoryBudget(qint64 frameBytes);
    // Reader side (zupplayercore_reader.cpp).
    void syntheticReaderLoop(std::unique_lock<std::mutex> &lock);
    void fileReaderLoop(std::unique_lock<std::mutex> &lock);
    /// A video packet was read: its timestamp (none: NaN), decode time (none: NaN) and kind.
    void noteReadLocked(double pts, bool key, double dts);
    /// Whether the frame at \a pts is the one shown at \a target: the packets read show the
    /// next picture after \a target, and none between, and reading has gone past the next one
    /// in decode order (so that none still to come can be shown before it).
    bool lastFrameBeforeLocked(double pts, double target) const;
    /// The time of the picture after the one at \a pts, where the packets read show it by the
    /// rule of lastFrameBeforeLocked(); NaN while they do not.
    double nextPictureReadLocked(double pts) const;
    // Decoder side (zupplayercore_decoder.cpp).
    void decoderLoop();
    /// Ends the decoder's wait for the picture of a seek's target.
    void releaseDecoderLocked();
    /// Whether the decoder may pass over the pictures of \a packet that no other picture is
    /// decoded from: true before a seek's target and the frames kept before it.
    bool passesOverLocked(const ZupPacket &packet, int serial) const;
    /// Whether the pictures \a codec calls unreferenced are referenced by no other picture.
    /// An HEVC picture of that kind may still be referenced by pictures of a higher temporal
    /// sub-layer: only streams whose parameter sets state a single sub-layer qualify.
    static bool unreferencedAreSpare(const AVCodecContext *codec);
    /// How long before a seek's target the decoder decodes every picture: the frames kept for
    /// stepping back.
    double passOverMargin() const;
    /// Whether pictures near \a target may have been passed over on the way to another target.
    bool passedOverNearLocked(double target) const;
    bool deliverFrameLocked(std::unique_lock<std::mutex> &lock, std::deque<ZupFrame> *held,
                            ZupFrame &&frame);
    // Presenter side: the presenter thread, and the GUI thread in takeReadyStepLocked() (see the
    // thread map). Seeking (zupplayercore_seek.cpp).
    void startSeekLocked(std::unique_lock<std::mutex> &lock, double target);
    void finishSeekLocked(std::unique_lock<std::mutex> &lock, long index);
    void requestReaderSeekLocked(double seekTo);
    bool advanceSeekLocked(std::unique_lock<std::mutex> &lock);
    bool finishWithStandInLocked(std::unique_lock<std::mutex> &lock);
    bool restartsPastKeyLocked(const ZupFrame &frame) const;
    enum class NewerSeek { Wait, Taken, Abandon };
    NewerSeek newerSeekLocked();
    bool decodesOnLocked() const;
    bool decodeOnToLocked(double target) const;
    void setSeekTargetsLocked();
    // Play, step and the cursor (zupplayercore_presenter.cpp).
    bool stepLocked(std::unique_lock<std::mutex> &lock);
    enum class PlayStep { Again, Wait, WaitUntil };
    PlayStep playLocked(std::unique_lock<std::mutex> &lock, double *deadline);
    void finishPlaybackLocked();
    bool pullFrameLocked();
    bool ensureNextLocked(size_t ahead);
    void presentLocked(std::unique_lock<std::mutex> &lock, size_t index);
    /// Shows the frame at \a index with its finished \a image, without waiting.
    void showLocked(size_t index, const QImage &image);
    bool takeReadyStepLocked(int delta, quint64 generation);
    /// Moves the frame on screen by \a delta (one step) and sets the clock to it at \a now.
    void moveCursorLocked(int delta, double now);
    void trimHistory();
    // Pictures, and the preparers that make them in advance (zupplayercore_pictures.cpp).
    QImage pictureLocked(std::unique_lock<std::mutex> &lock, size_t index, QSize displaySize);
    void keepPicturesNearLocked(long index);
    bool needsPictureLocked(long index, QSize size) const;
    /// Whether the picture of \a frame at \a size is made in bands, by several preparers.
    bool inBandsLocked(const ZupFrame &frame, QSize size) const;
    /// How soon a picture is wanted: later (made one by one, as the preparers get to it), soon
    /// (after the other pictures wanted soon, in bands where it can be) or now (before all).
    enum class Wanted { Later, Soon, Now };
    void queuePictureLocked(long index, QSize size, Wanted wanted);
    void prepareAheadLocked();
    /// How many frames ahead pictures of \a size are made while playing.
    long picturesAhead(QSize size) const;
    /// While paused: the pictures of the frames next to the one on screen, more of them in
    /// the direction of the last step.
    void prepareNeighboursLocked();
    void preparerLoop();
    QImage toImage(const ZupFrame &frame, QSize displaySize);
    // Recent pictures (zupplayercore_cache.cpp).
    /// What the decoder has put out since its last flush, for the cache.
    struct ZupDecodeRun
    {
        bool started = false;
        bool sound = false; ///< began at a keyframe, undamaged and in order so far
        double lastPts = 0.0;
        double lastKept = 0.0;
    };
    /// Whether the decoder is to keep a glimpse of \a frame (keepGlimpseLocked()).
    bool noteDecodedLocked(ZupDecodeRun *run, const ZupFrame &frame);
    /// Keeps a glimpse of \a frame: hands it to the preparers where \a handOver, or makes it
    /// at once.
    void keepGlimpseLocked(std::unique_lock<std::mutex> &lock, const ZupFrame &frame, bool handOver);
    /// Makes the glimpse of \a frame with \a converter without the lock, and keeps it.
    void makeGlimpseLocked(std::unique_lock<std::mutex> &lock, ZupConverter *converter,
                           const ZupFrame &frame);
    void cacheWindowLocked();
    /// Whether \a target's frame is kept; it is shown by servePendingLocked() during the seek.
    bool serveFromCacheLocked(double target);
    /// On the GUI thread, from commandSeek(): shows a kept picture at once while the presenter
    /// is idle, as takeReadyStepLocked() does for a step.
    bool serveAtCallLocked(double target, quint64 generation);
    /// \a atStart: called as the seek starts, before the reader was asked to move.
    void servePendingLocked(std::unique_lock<std::mutex> &lock, bool atStart = false);
    // Reader thread: it has moved to a seek's place or failed to (\a ok false); it has met the
    // end of the file or an error that ends the stream.
    void sourceSoughtLocked(bool ok);
    void sourceEndedLocked();
    /// The kept picture a drag may show on the way to \a target, if any.
    const ZupPictureCache::Entry *previewEntryLocked(double target);
    void previewFromCacheLocked(std::unique_lock<std::mutex> &lock, double target);
    /// Posts the picture of \a kept (\a passing: on the way, not the command's answer).
    bool showKeptLocked(std::unique_lock<std::mutex> &lock, const ZupPictureCache::Entry &kept,
                        bool passing);
    bool servedAlreadyLocked(size_t index);
    /// The entry's picture for the screen, made now where needed (and then kept if \a keep).
    QImage cachedImageLocked(std::unique_lock<std::mutex> &lock,
                             const ZupPictureCache::Entry &entry, bool keep);
    // The GUI's side (zupplayercore.cpp).
    void setPlayingLocked(bool playing);
    void postLocked(ZupEvent &&event);
    double nowLocked() const { return m_time.now(); }
    /// The media time pictures are shown against: while sound plays, the position of the samples
    /// heard (ffplay's audio master); otherwise, or once the sound fails, the system clock.
    double masterTimeLocked();

    // Sound hooks (zupaudiodecoder.cpp).
    friend struct ZupAudioState;
    enum class AudioCommand { Seek, Play, Step, Advance };
    /// Applies a GUI command to the sound; unlocks \a lock to reach the sink.
    void audioCommandLocked(std::unique_lock<std::mutex> &lock, AudioCommand command,
                            double seconds = 0.0);
    bool audioActiveLocked() const;
    void audioSeekLocked();
    /// Whether the sound of \a target and after is still to be read or queued, so that a seek
    /// to it need not read the source again (true without sound).
    bool audioFollowsLocked(double target) const;
    /// Starts the sound at \a target from what is queued, without reading the source again;
    /// \a now: at once, otherwise when the seek's picture is shown (audioSeekOnDoneLocked()).
    void audioSeekOnLocked(double target, bool now);
    void audioSeekOnDoneLocked();
    bool audioPacketLocked(AVPacket *packet, int serial);
    void audioEndLocked(int serial);
    bool audioHasEnoughLocked() const;
    void audioPlayingLocked(bool playing, double now);
    bool audioResyncLocked(std::unique_lock<std::mutex> &lock);
    void audioFailLocked(const QString &reason);
    void audioDecoderLoop();
    void stopAudio();

    std::mutex m_mutex;
    std::condition_variable m_readerCond;
    std::condition_variable m_decoderCond;
    std::condition_variable m_presenterCond;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_readerRunning{false};
    std::atomic<bool> m_presenterRunning{false};
    std::thread m_decoderThread;
    std::vector<std::thread> m_preparerThreads;
    std::condition_variable m_preparerCond;

    // The source: its format context belongs to the reader, its codec context to the decoder.
    ZupMediaInput m_input{&m_abort};
    ZupConverter m_converter; // presenter
    ZupConverter m_glimpseConverter{1}; // presenter: glimpses for the screen
    ZupConverter m_glimpseMaker{1}; // decoder: glimpses of the pictures it passes

    // Pictures the preparers make ahead of the presenter: the coming frames while playing, and
    // the frames next to the one on screen while paused, so that a frame step only hands over
    // a finished image. Those wanted soon go first, in their order; the glimpses the decoder
    // hands over wait until no picture is wanted.
    std::deque<ZupFrame> m_prepareSoon;
    std::deque<ZupFrame> m_prepareJobs;
    std::deque<ZupFrame> m_glimpseJobs;

    // Packet queue.
    ZupPacketQueue m_packets;
    int m_serial = 0; // the current seek serial; packets and frames of others are stale
    // Seek request for the reader; a newer one replaces one not yet started.
    bool m_readerSeekPending = false;
    double m_readerSeekTo = 0.0;
    int m_readerSeekSerial = 0;

    // Frame queue.
    ZupFrameQueue m_frames;

    // The targets of the running seek, for the decoder: pictures of serial m_holdSerial up to
    // the first of m_holdTargets stay in the decoder (the last few only, for stepping back) and
    // are handed over together with the first picture past it, so that decoding forward to a
    // target never waits on the presenter. Targets the decoder has passed are dropped.
    int m_holdSerial = -1;
    quint64 m_holdEpoch = 0; ///< counts the seeks that set targets, for the frame bound
    std::deque<double> m_holdTargets;
    /// The decoder has put out a seek's target frame, and decodes no further until its picture
    /// is on its way to the screen (so that the picture and the next seek have the processors).
    bool m_targetPictureOwed = false;
    /// The latest time of a packet of this serial whose pictures the decoder may have passed
    /// over (see passesOverLocked()): a target up to passOverMargin() after it may be missing.
    double m_passedOverTo = -std::numeric_limits<double>::infinity();
    bool m_holdDropped = false; ///< the decoder left out pictures it has not handed over since
    int m_decodedSerial = -1;
    double m_decodedPts = 0.0; ///< the last picture of m_decodedSerial the decoder dealt with
    // Where the keyframes lie, as the reader met them: whether a newer target is in the group of
    // pictures being decoded.
    ZupKeyframeMap m_keyframes;
    // The timestamps of the video packets read since the reader last moved (the latest ones,
    // from m_readPtsFloor on), and the latest decode time read; m_readPtsWhole: every packet
    // read had a timestamp.
    std::set<double> m_readPts;
    double m_readPtsFloor = 0.0;
    double m_readMaxDts = 0.0;
    bool m_readPtsWhole = false;
    ZupPictureCache m_cache;
    bool m_keyframesMarked = false; ///< the reader has met a packet marked as a keyframe
    bool m_passesOver = false; ///< unreferencedAreSpare() of the stream's decoder

    // GUI commands.
    bool m_cmdSeekPending = false;
    double m_cmdSeekTarget = 0.0;
    bool m_cmdSeekScrub = false;
    bool m_cmdSeekServed = false; ///< its frame was shown at the call, from m_cache
    double m_cmdSeekServedPts = 0.0;
    bool m_cmdPlaying = false;
    quint64 m_cmdSeekGeneration = 0;
    struct ZupStep
    {
        int delta;
        quint64 generation;
        double issuedAt; ///< time source reading at the call
    };
    std::deque<ZupStep> m_cmdSteps;
    quint64 m_commandCount = 0; ///< every command counts, advances of the test clock too

    QSize m_displaySize;

    // Clock.
    ZupTimeSource m_time;
    ZupClock m_clock;

    std::unique_ptr<ZupAudioState> m_audio;

    // Mailbox to the GUI thread.
    ZupMailbox m_mailbox;

    // Presenter state: the presenter thread's, and the GUI thread's while the presenter is idle
    // (takeReadyStepLocked(); see the thread map).
    std::deque<ZupFrame> m_window; // recent frames, m_cursor is the one on screen
    long m_cursor = -1;
    size_t m_historyLimit = 32;
    bool m_seeking = false;
    double m_seekTarget = 0.0; ///< the target the running seek decodes to first
    struct ZupSeekGoal
    {
        double target;
        quint64 generation;
    };
    /// Newer targets the running seek goes on to, ascending, in the same group of pictures.
    std::deque<ZupSeekGoal> m_seekLater;
    double m_lastPictureAt = 0.0; ///< monotonic seconds when the presenter last showed a picture
    double m_seekTo = 0.0;
    double m_seekBackoff = 1.0;
    double m_seekIssuedAt = 0.0; ///< time source reading when the seek was asked for
    int m_seekSerial = 0;
    long m_candidate = -1;
    /// The first picture passed over from the stream's start for want of a keyframe: shown if
    /// no complete picture follows (a stream whose keyframes are all damaged).
    ZupFrame m_seekStandIn;
    bool m_seekFirstFrame = true;
    bool m_eofReached = false;
    bool m_playing = false;
    bool m_finishedSent = false;
    double m_nextTick = 0.0;
    double m_shownPts = 0.0;
    quint64 m_generation = 0; ///< of the command whose result is being shown
    int m_lastStepDelta = 0; ///< direction of the last frame step, 0 after a seek or playback
    qint64 m_seekFrames = 0; ///< frames the running seek has gone through
    bool m_waitingForData = false; ///< playback waits for the decoder, not for the clock
    // What the presenter has done about the commands (see busy()); m_presenterIdle also says
    // when the GUI thread may take a step itself.
    quint64 m_presenterSeen = 0;
    quint64 m_idleReported = 0;
    bool m_presenterIdle = false;
    // A seek whose frame was served from m_cache: what its decode ends on is shown already.
    bool m_servePending = false; ///< m_servedPts is to be shown once the source is read
    bool m_sourceShort = false; ///< a seek failed or the file ended early: it changed since open
    bool m_seekServed = false;
    double m_servedPts = 0.0;
    bool m_seekScrub = false; ///< the running seek's newest target is a place a drag passes
};

#endif // ZUPPLAYERCORE_P_H
