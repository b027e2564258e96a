#ifndef ZUPPLAYERCORE_P_H
#define ZUPPLAYERCORE_P_H

// The player's engine, shared by the widget (GUI thread), the data receiver thread (reader),
// the video decoder thread and the play control thread (presenter). Shaped like ffplay: a packet
// queue and a frame queue, each entry stamped with the serial of the seek it belongs to, so a
// seek drops whatever is stale without draining anything; one thread owns each codec context;
// an abort flag ends every loop. One mutex guards all shared state: every thread holds it only
// for queue operations, never while reading, decoding or converting.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwsContext;
}

class ZupAudioSink;
struct ZupAudioState;

/// Timestamps closer than this count as equal (one microsecond).
constexpr double kZupTimeEpsilon = 1e-6;

/// A clock in the ffplay sense: media time that runs at `speed` from the last set() while not
/// paused. The presenter's master clock is driven by the system time source today; a sound
/// output will set() an audio clock from the samples it plays and make that the master.
struct ZupClock
{
    double pts = 0.0; ///< media time (s) at lastUpdated
    double lastUpdated = 0.0; ///< time source reading (s) of the last set()
    double speed = 1.0;
    bool paused = true;

    double get(double now) const { return paused ? pts : pts + (now - lastUpdated) * speed; }
    void set(double mediaTime, double now)
    {
        pts = mediaTime;
        lastUpdated = now;
    }
    void setPaused(bool p, double now)
    {
        set(get(now), now);
        paused = p;
    }
};

/// Where the clock's "now" comes from: the monotonic wall clock, or the manual test clock.
struct ZupTimeSource
{
    bool manual = false;
    double manualNow = 0.0;

    double now() const
    {
        if (manual)
            return manualNow;
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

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
};

struct ZupPacket
{
    AVPacket *pkt = nullptr; ///< null for the end-of-stream marker
    int serial = 0;
};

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
};

/// Turns decoded pictures into RGB32 images, keeping its scaler while the picture's format and
/// the target size stay the same. Large pictures are converted in horizontal bands by several
/// threads at once, so one 1080p frame costs a fraction of a frame's decode. One converter
/// serves one thread at a time.
class ZupConverter
{
public:
    /// \a maxThreads: the most threads one conversion uses (more add wake-ups and gain
    /// nothing on 1080p).
    explicit ZupConverter(int maxThreads = 4) : m_maxThreads(maxThreads) { }
    ~ZupConverter();
    ZupConverter(const ZupConverter &) = delete;
    ZupConverter &operator=(const ZupConverter &) = delete;

    /// Converts \a frame to an RGB32 image of \a size (its own size when empty), turned
    /// clockwise by \a rotation degrees (a multiple of 90; \a size is the turned picture's).
    QImage convert(const AVFrame *frame, QSize size, int rotation);
    /// Whether a picture of \a frame at \a size can be made in horizontal bands, side by side.
    static bool convertsInBands(const AVFrame *frame, QSize size, int rotation);
    /// Band \a band of \a bands of that picture, into \a image (of \a size, RGB32).
    static void convertBand(const AVFrame *frame, QImage *image, int band, int bands);

private:
    /// Whether \a frame is 8-bit 4:2:0 of even size and \a size exactly half of it.
    static bool halvesExactly(const AVFrame *frame, QSize size, bool fullRange);
    /// The picture at exactly half its size when halvesExactly(); false, with \a image
    /// untouched, for any other picture (zupconverter_half.cpp). Only the output rows from
    /// \a firstRow up to \a endRow (-1: the last) are made.
    static bool convertHalf420(const AVFrame *frame, QImage *image, int colorspace, bool fullRange,
                               int firstRow = 0, int endRow = -1);
    /// The colour space and range the scaler is to assume for \a frame.
    static void colourOf(const AVFrame *frame, int *colorspace, int *fullRange);

    struct Key
    {
        int srcWidth = 0;
        int srcHeight = 0;
        int srcFormat = -1;
        int dstWidth = 0;
        int dstHeight = 0;
        int flags = 0;
        bool operator==(const Key &o) const
        {
            return srcWidth == o.srcWidth && srcHeight == o.srcHeight && srcFormat == o.srcFormat
                    && dstWidth == o.dstWidth && dstHeight == o.dstHeight && flags == o.flags;
        }
    };
    /// \a f shrunk by halves (a 2x2 box each) while the picture stays at least \a size: a
    /// picture shown at half its size or less is shrunk more cheaply, and with less aliasing,
    /// than by the scaler. \a f itself where it cannot be or need not be.
    const AVFrame *shrunk(const AVFrame *f, QSize size);

    int m_maxThreads;
    SwsContext *m_sws = nullptr;
    std::array<AVFrame *, 4> m_halves{}; ///< the planes halved once, twice, ...
    Key m_key;
    int m_colorspace = -1; ///< the source colour space the scaler is set up for
    int m_fullRange = -1;
};

/// The frame on screen as the GUI thread holds it: the decoded picture, and its full-size
/// image once someone asks for it.
class ZupGuiFrame
{
public:
    ZupGuiFrame() = default;
    ZupGuiFrame(const ZupGuiFrame &) = delete;
    ZupGuiFrame &operator=(const ZupGuiFrame &) = delete;

    /// \a fullSize is the video's own (turned) size: an image of that size is the full one.
    void set(const std::shared_ptr<AVFrame> &source, const QImage &image, const QSize &fullSize,
             int rotation);
    void clear();
    QImage fullImage();
    /// The same picture made afresh at \a size (the screen's, after a resize); null for a
    /// frame that has no decoded picture behind it.
    QImage imageAt(const QSize &size);

private:
    std::shared_ptr<AVFrame> m_source;
    QImage m_full;
    ZupConverter m_converter;
    int m_rotation = 0;
};

/// Settings of the synthetic source "testsrc:...".
struct ZupSyntheticSpec
{
    double duration = 10.0;
    int rateNum = 25;
    int rateDen = 1;
    QSize size{320, 240};
    double start = 0.0;
    bool video = true;

    qint64 frameCount() const;
    double framePts(qint64 index) const { return start + double(index) * rateDen / rateNum; }
    /// Parses "testsrc:" settings; false with \a error naming the bad setting.
    static bool parse(const QString &source, ZupSyntheticSpec *spec, QString *error);
};

/// An in-memory source: the bytes and the read position of the I/O context over them.
struct ZupMemoryInput
{
    QByteArray data;
    qint64 pos = 0;
};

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
    /// Starts the decoder thread (the reader and presenter run on the QThreads that call
    /// readerLoop() and presenterLoop()).
    void startDecoder();
    /// Sets the abort flag, wakes every thread and joins the decoder thread.
    void abort();

    void readerLoop();
    void presenterLoop();

    /// Whether a command has not been carried out yet or its results wait in the mailbox. When
    /// the presenter runs out of work after a command it wakes the GUI thread once more.
    bool busy();

    // Commands from the GUI thread.
    void commandSeek(double target, quint64 generation);
    void commandPlay(bool playing);
    /// A step whose picture is ready is carried out at the call: waking the presenter only to
    /// hand over a finished image would cost two thread hand-overs, more than decoding a frame.
    void commandStep(int delta, quint64 generation);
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
    QString errorDetail;

    // Facts about the source, fixed by open().
    bool synthetic = false;
    ZupSyntheticSpec spec;
    bool hasVideo = false;
    bool hasAudio = false;
    QSize videoSize; ///< as shown, after rotation
    double pixelAspect = 1.0;
    int rotation = 0; ///< clockwise degrees the decoded pictures are turned for display
    double frameRate = 0.0;
    double frameDuration = 0.04;
    double startSec = 0.0;
    qint64 startMs = 0;
    qint64 durationMs = 0;
    double endSec = 0.0; ///< end of the position clock for a source without pictures

private:
    // Opening.
    bool openMedia(const QString &name, QString *error);
    int openInput();
    int findStreamInfo();
    void closeInput();
    bool decodesFirstPicture();
    // Reader side.
    void syntheticReaderLoop(std::unique_lock<std::mutex> &lock);
    void fileReaderLoop(std::unique_lock<std::mutex> &lock);
    bool reopenInput();
    void flushPacketsLocked();
    void noteReadLocked(double pts, bool key);
    // Decoder side.
    void decoderLoop();
    bool deliverFrameLocked(std::unique_lock<std::mutex> &lock, std::deque<ZupFrame> *held,
                            ZupFrame &&frame);
    // Presenter side (presenter thread only, except where noted).
    void startSeekLocked(std::unique_lock<std::mutex> &lock, double target);
    void finishSeekLocked(std::unique_lock<std::mutex> &lock, long index);
    bool stepLocked(std::unique_lock<std::mutex> &lock);
    enum class PlayStep { Again, Wait, WaitUntil };
    PlayStep playLocked(std::unique_lock<std::mutex> &lock, double *deadline);
    void finishPlaybackLocked();
    void setPlayingLocked(bool playing);
    void requestReaderSeekLocked(double seekTo);
    bool advanceSeekLocked(std::unique_lock<std::mutex> &lock);
    enum class NewerSeek { Wait, Taken, Abandon };
    NewerSeek newerSeekLocked();
    bool decodesOnLocked() const;
    enum class Group { Same, Other, Unknown };
    /// Whether pictures \a a and \a b lie in one group of pictures, as far as the reader knows.
    Group groupOfLocked(double a, double b) const;
    bool decodeOnToLocked(double target) const;
    void setSeekTargetsLocked();
    bool pullFrameLocked();
    bool ensureNextLocked(size_t ahead);
    void presentLocked(std::unique_lock<std::mutex> &lock, size_t index);
    /// Shows the frame at \a index with its finished \a image, without waiting.
    void showLocked(size_t index, const QImage &image);
    bool takeReadyStepLocked(int delta, quint64 generation);
    /// Moves the frame on screen by \a delta (one step) and sets the clock to it at \a now.
    void moveCursorLocked(int delta, double now);
    QImage pictureLocked(std::unique_lock<std::mutex> &lock, size_t index, QSize displaySize);
    void keepPicturesNearLocked(long index);
    bool needsPictureLocked(long index, QSize size) const;
    /// \a soon: wanted next, made in bands where it can be.
    void queuePictureLocked(long index, QSize size, bool soon = false);
    void prepareAheadLocked();
    /// How many frames ahead pictures of \a size are made while playing.
    long picturesAhead(QSize size) const;
    /// While paused: the pictures of the frames next to the one on screen, more of them in
    /// the direction of the last step.
    void prepareNeighboursLocked();
    void preparerLoop();
    void trimHistory();
    void postLocked(ZupEvent &&event);
    QImage toImage(const ZupFrame &frame, QSize displaySize);
    QImage drawSynthetic(const ZupFrame &frame) const;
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

    // FFmpeg state: the format context belongs to the reader, the codec context to the decoder.
    QString m_path;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    int m_videoStream = -1;
    double m_timeBase = 0.0;
    bool m_seekByReopen = false;
    std::vector<AVPacket *> m_openPackets; ///< read while opening, for the reader to start with
    qint64 m_inputSize = 0;
    std::unique_ptr<ZupMemoryInput> m_memory;
    AVIOContext *m_io = nullptr;
    ZupConverter m_converter; // presenter

    // Pictures the preparers make ahead of the presenter: the coming frames while playing, and
    // the frames next to the one on screen while paused, so that a frame step only hands over
    // a finished image.
    std::deque<ZupFrame> m_prepareJobs;

    // Packet queue.
    std::deque<ZupPacket> m_packets;
    qint64 m_packetBytes = 0;
    int m_serial = 0; // the current seek serial; packets and frames of others are stale
    // Seek request for the reader; a newer one replaces one not yet started.
    bool m_readerSeekPending = false;
    double m_readerSeekTo = 0.0;
    int m_readerSeekSerial = 0;

    // Frame queue.
    std::deque<ZupFrame> m_frames;

    // The targets of the running seek, for the decoder: pictures of serial m_holdSerial up to
    // the first of m_holdTargets stay in the decoder (the last few only, for stepping back) and
    // are handed over together with the first picture past it, so that decoding forward to a
    // target never waits on the presenter. Targets the decoder has passed are dropped.
    int m_holdSerial = -1;
    quint64 m_holdEpoch = 0; ///< counts the seeks that set targets, for the frame bound
    std::deque<double> m_holdTargets;
    bool m_holdDropped = false; ///< the decoder left out pictures it has not handed over since
    int m_decodedSerial = -1;
    double m_decodedPts = 0.0; ///< the last picture of m_decodedSerial the decoder dealt with
    // Where the keyframes lie, as the reader met them: whether a newer target is in the group of
    // pictures being decoded. Groups read from one keyframe to the next (start -> next start),
    // and the one being read since m_readLastKey, up to m_readMaxPts.
    std::map<double, double> m_knownGroups;
    bool m_readKeySeen = false;
    double m_readLastKey = 0.0;
    double m_readMaxPts = 0.0;

    // GUI commands.
    bool m_cmdSeekPending = false;
    double m_cmdSeekTarget = 0.0;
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
    std::vector<ZupEvent> m_mailbox;
    bool m_wakePosted = false;
    int m_mailboxFrames = 0;

    // Presenter state (presenter thread only).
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
    // What the presenter has done about the commands (see busy()).
    quint64 m_presenterSeen = 0;
    quint64 m_idleReported = 0;
    bool m_presenterIdle = false;
};

#endif // ZUPPLAYERCORE_P_H
