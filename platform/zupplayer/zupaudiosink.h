#ifndef ZUPAUDIOSINK_H
#define ZUPAUDIOSINK_H

#include "zupplayer_global.h"

#include <QString>

#include <functional>
#include <memory>

/// The sound format a sink takes: interleaved signed 16-bit samples.
struct ZupAudioFormat
{
    int sampleRate = 48000;
    int channels = 2;

    int bytesPerFrame() const { return channels * 2; }
};

/// Where the preview player's sound goes. The player decodes and converts the sound on its own
/// threads and the sink pulls it, as a sound device does, through Source::readAudio(). The
/// player shows its pictures against the position of the samples actually heard, which it
/// works out from what the sink read and what the sink says it still holds unplayed.
///
/// The player uses ZupQtAudioSink (the system's default output) unless a test or a host installs
/// its own factory with ZupPlayControlThread::setAudioSinkFactory(). On the manual test clock a
/// sink is told of every advance of the clock (clockAdvanced()), so a sink that consumes samples
/// in step with it makes sound deterministic in tests, with no device.
///
/// Every method is called without any of the player's locks held; open() on the GUI thread, the
/// others on the GUI thread or a player thread.
class ZUPPLAYER_EXPORT ZupAudioSink
{
public:
    /// What a sink reads from; implemented by the player.
    class Source
    {
    public:
        /// Copies up to \a maxBytes of sound (whole frames) into \a data and returns the number
        /// of bytes given; 0 while nothing is ready or playback is paused. \a unplayedBytes is
        /// what the sink still holds from earlier reads and has not played yet.
        virtual qint64 readAudio(char *data, qint64 maxBytes, qint64 unplayedBytes) = 0;
        /// The output stopped working (a device that went away): the player goes on silently.
        virtual void sinkFailed(const QString &reason) = 0;

    protected:
        virtual ~Source() = default;
    };

    virtual ~ZupAudioSink();

    /// Prepares the output for \a format, which the sink may change to the nearest rate and
    /// channel count it takes; the player converts to what it leaves there. False, with a short
    /// \a error, when there is no output to play on. \a source outlives the sink.
    virtual bool open(ZupAudioFormat *format, Source *source, QString *error) = 0;
    /// Starts or pauses pulling (frame steps and pauses are silent).
    virtual void setPlaying(bool playing) = 0;
    /// Drops whatever is held unplayed (a seek): the next sound heard is read after this call.
    virtual void flush() = 0;
    /// New sound is ready to be read (useful to a sink that waits for it).
    virtual void dataAvailable() { }
    /// The manual test clock moved on by \a seconds while playing.
    virtual void clockAdvanced(double seconds) { Q_UNUSED(seconds) }
};

/// Plays through Qt Multimedia's audio output on a thread of its own.
class ZUPPLAYER_EXPORT ZupQtAudioSink : public ZupAudioSink
{
public:
    /// \a deviceName empty: the system's default output; otherwise the output device of that
    /// name (none of that name: open() fails as without a device).
    explicit ZupQtAudioSink(const QString &deviceName = QString());
    ~ZupQtAudioSink() override;

    bool open(ZupAudioFormat *format, Source *source, QString *error) override;
    void setPlaying(bool playing) override;
    void flush() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

/// Makes the sink for a newly opened source; may return null (no sound).
using ZupAudioSinkFactory = std::function<std::unique_ptr<ZupAudioSink>()>;

#endif // ZUPAUDIOSINK_H
