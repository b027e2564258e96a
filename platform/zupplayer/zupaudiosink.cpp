/*
 * Plays the player's sound on a system device through Qt Multimedia, with Qt 5 and Qt 6
 * differences kept to a few helpers. open() settles the device and format, then builds the output
 * on a thread of its own. From then on the output pulls: each read goes through ZupPullDevice to
 * the Source, along with how much sound is still unplayed. setPlaying() and flush() only queue
 * work to that thread, so the output and the state flags change there alone and need no lock. The
 * destructor takes everything down on the same thread before ending it.
 */
#include "zupaudiosink.h"

#include <QAudioFormat>
#include <QIODevice>
#include <QPointer>
#include <QThread>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#    include <QAudioDevice>
#    include <QAudioSink>
#    include <QMediaDevices>
#else
#    include <QAudioDeviceInfo>
#    include <QAudioOutput>
#endif

namespace {

// Qt 6 renamed the pull output and the device description and describes a sample by one format
// value; everything else of the output (start, suspend, resume, reset, buffer, state) is the same.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using ZupQtOutput = QAudioSink;
using ZupQtDevice = QAudioDevice;

// A name that matches nothing gives a null device rather than the default one, which open() turns
// into an error. If two devices share a description, the first listed wins; the id tells them
// apart.
ZupQtDevice findDevice(const QString &name)
{
    if (name.isEmpty())
        return QMediaDevices::defaultAudioOutput();
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    for (const QAudioDevice &candidate : devices) {
        if (candidate.description() == name || QString::fromUtf8(candidate.id()) == name)
            return candidate;
    }
    return {};
}

void setSigned16(QAudioFormat *format)
{
    format->setSampleFormat(QAudioFormat::Int16);
}

// With 96000 Hz wanted and a device that stops at 48000, the clamped rate is 48000. The result may
// carry another sample type than 16 bit, so the caller sets that again and checks once more.
QAudioFormat nearestFormat(const ZupQtDevice &device, const QAudioFormat &wanted)
{
    if (device.isFormatSupported(wanted))
        return wanted;
    // The device's own rate and channel count, within what it takes.
    QAudioFormat nearest = device.preferredFormat();
    nearest.setSampleRate(
            qBound(device.minimumSampleRate(), wanted.sampleRate(), device.maximumSampleRate()));
    nearest.setChannelCount(qBound(device.minimumChannelCount(), wanted.channelCount(),
                                   device.maximumChannelCount()));
    // A rate and a channel count can each be in range and still be refused together.
    return device.isFormatSupported(nearest) ? nearest : device.preferredFormat();
}
#else
using ZupQtOutput = QAudioOutput;
using ZupQtDevice = QAudioDeviceInfo;

ZupQtDevice findDevice(const QString &name)
{
    if (name.isEmpty())
        return QAudioDeviceInfo::defaultOutputDevice();
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo &candidate : devices) {
        if (candidate.deviceName() == name)
            return candidate;
    }
    return {};
}

void setSigned16(QAudioFormat *format)
{
    format->setSampleSize(16);
    format->setSampleType(QAudioFormat::SignedInt);
    format->setByteOrder(QAudioFormat::LittleEndian);
    format->setCodec(QStringLiteral("audio/pcm"));
}

QAudioFormat nearestFormat(const ZupQtDevice &device, const QAudioFormat &wanted)
{
    return device.isFormatSupported(wanted) ? wanted : device.nearestFormat(wanted);
}
#endif

/// The device end of the pull: Qt's audio output reads here when it wants more sound.
class ZupPullDevice : public QIODevice
{
public:
    ZupAudioSink::Source *source = nullptr;
    ZupQtOutput *output = nullptr;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxBytes) override
    {
        if (!source || !output)
            return 0;
        // A 23040 byte buffer with 7680 bytes free still holds 15360 unplayed.
        const qint64 unplayed = qMax(0, output->bufferSize() - output->bytesFree());
        return source->readAudio(data, maxBytes, unplayed);
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

/// Roughly this much sound is handed to the device ahead of what is heard: enough to ride out
/// a busy machine, little enough that a seek or a pause is heard at once.
constexpr int kDeviceBufferMs = 120;

} // namespace

ZupAudioSink::~ZupAudioSink() = default;

class ZupQtAudioSink::Private
{
public:
    QString deviceName;
    QThread thread;
    QObject *context = nullptr; // lives on thread; owns what Qt Multimedia needs there
    ZupQtOutput *output = nullptr;
    ZupPullDevice *device = nullptr;
    ZupAudioSink::Source *source = nullptr;
    // The last state asked for, kept so that restart() can bring a paused output back paused.
    bool playing = false;
    // Set around our own reset and start, whose state changes must not count as a device failure.
    bool restarting = false;
    // Never cleared once set, so the source hears of a failure at most once.
    bool failed = false;

    // Does nothing until open() has made the context. Queued calls run in the order they were
    // posted; a blocking call must come from another thread, or it would wait for itself.
    template<typename F>
    void run(F &&f, Qt::ConnectionType type = Qt::QueuedConnection)
    {
        if (context)
            QMetaObject::invokeMethod(context, std::forward<F>(f), type);
    }
    void onStateChanged(QAudio::State state)
    {
        if (restarting || failed || !output)
            return;
        // Merely running out of sound leaves the output idle, not stopped, and so is no failure.
        if (state == QAudio::StoppedState && output->error() != QAudio::NoError) {
            failed = true;
            const QString why = output->error() == QAudio::IOError
                    ? QStringLiteral("the audio device stopped working")
                    : QStringLiteral("the audio device failed");
            if (source)
                source->sinkFailed(why);
        }
    }
    void restart()
    {
        if (!output || failed)
            return;
        // Dropping what the device holds unplayed needs a stop and a new start.
        restarting = true;
        output->reset();
        // Closing also discards bytes QIODevice has buffered from before the flush.
        device->close();
        device->open(QIODevice::ReadOnly);
        output->start(device);
        // start() begins pulling at once, even when the player is paused.
        if (!playing)
            output->suspend();
        restarting = false;
        // State changes were ignored during the restart, so a start that failed is caught here.
        onStateChanged(output->state());
    }
};

ZupQtAudioSink::ZupQtAudioSink(const QString &deviceName) : d(std::make_unique<Private>())
{
    d->deviceName = deviceName;
}

ZupQtAudioSink::~ZupQtAudioSink()
{
    if (d->context) {
        // Blocks until earlier queued calls and this one have run, as they all use the private
        // data freed afterwards.
        d->run(
                [p = d.get()] {
                    if (p->output)
                        p->output->stop();
                    // The output goes first because it reads from the device.
                    delete p->output;
                    p->output = nullptr;
                    delete p->device;
                    p->device = nullptr;
                },
                Qt::BlockingQueuedConnection);
    }
    d->thread.quit();
    d->thread.wait();
    delete d->context; // its thread has ended
}

// The format is written back only on success. After a failure on the thread, what was built stays
// for the destructor to remove.
bool ZupQtAudioSink::open(ZupAudioFormat *format, Source *source, QString *error)
{
    const ZupQtDevice info = findDevice(d->deviceName);
    if (info.isNull()) {
        *error = QStringLiteral("no audio output device");
        return false;
    }
    QAudioFormat wanted;
    wanted.setSampleRate(format->sampleRate);
    wanted.setChannelCount(format->channels);
    setSigned16(&wanted);
    QAudioFormat chosen = nearestFormat(info, wanted);
    // Only the rate and the channel count are converted for the device; the samples stay 16 bit.
    setSigned16(&chosen);
    if (chosen.sampleRate() <= 0 || chosen.channelCount() <= 0 || !info.isFormatSupported(chosen)) {
        *error = QStringLiteral("the audio device takes no 16-bit sound");
        return false;
    }

    d->source = source;
    d->thread.setObjectName(QStringLiteral("zu_media_audio_output"));
    d->thread.start();
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    bool ok = false;
    QString why;
    // Blocking is what lets the lambda write to locals of this call by reference.
    d->run(
            [p = d.get(), info, chosen, &ok, &why] {
                p->device = new ZupPullDevice;
                p->device->source = p->source;
                p->output = new ZupQtOutput(info, chosen);
                p->device->output = p->output;
                // Must precede start(). For 48000 Hz stereo, 120 ms comes to 23040 bytes.
                p->output->setBufferSize(chosen.bytesForDuration(kDeviceBufferMs * 1000));
                QObject::connect(p->output, &ZupQtOutput::stateChanged, p->context,
                                 [p](QAudio::State state) { p->onStateChanged(state); });
                p->device->open(QIODevice::ReadOnly);
                // A failure here is reported by open()'s return value, not through sinkFailed().
                p->restarting = true;
                p->output->start(p->device);
                p->restarting = false;
                if (p->output->error() != QAudio::NoError
                    || p->output->state() == QAudio::StoppedState) {
                    why = QStringLiteral("the audio device cannot be opened");
                    return;
                }
                // Stays silent until setPlaying(true).
                p->output->suspend();
                ok = true;
            },
            Qt::BlockingQueuedConnection);
    if (!ok) {
        *error = why;
        return false;
    }
    format->sampleRate = chosen.sampleRate();
    format->channels = chosen.channelCount();
    return true;
}

void ZupQtAudioSink::setPlaying(bool playing)
{
    d->run([p = d.get(), playing] {
        p->playing = playing;
        if (!p->output || p->failed)
            return;
        if (playing)
            p->output->resume();
        else
            p->output->suspend();
    });
}

// Sound read between this call and its turn on the thread is dropped as well.
void ZupQtAudioSink::flush()
{
    d->run([p = d.get()] { p->restart(); });
}
