#include "zupaudiosink.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QIODevice>
#include <QPointer>
#include <QThread>

namespace {

/// The device end of the pull: Qt's audio output reads here when it wants more sound.
class ZupPullDevice : public QIODevice
{
public:
    ZupAudioSink::Source *source = nullptr;
    QAudioOutput *output = nullptr;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxBytes) override
    {
        if (!source || !output)
            return 0;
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
    QAudioOutput *output = nullptr;
    ZupPullDevice *device = nullptr;
    ZupAudioSink::Source *source = nullptr;
    bool playing = false;
    bool restarting = false;
    bool failed = false;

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
        device->close();
        device->open(QIODevice::ReadOnly);
        output->start(device);
        if (!playing)
            output->suspend();
        restarting = false;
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
        d->run(
                [p = d.get()] {
                    if (p->output)
                        p->output->stop();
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

bool ZupQtAudioSink::open(ZupAudioFormat *format, Source *source, QString *error)
{
    QAudioDeviceInfo info;
    if (d->deviceName.isEmpty()) {
        info = QAudioDeviceInfo::defaultOutputDevice();
    } else {
        const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(
                QAudio::AudioOutput);
        for (const QAudioDeviceInfo &candidate : devices) {
            if (candidate.deviceName() == d->deviceName)
                info = candidate;
        }
    }
    if (info.isNull()) {
        *error = QStringLiteral("no audio output device");
        return false;
    }
    QAudioFormat wanted;
    wanted.setSampleRate(format->sampleRate);
    wanted.setChannelCount(format->channels);
    wanted.setSampleSize(16);
    wanted.setSampleType(QAudioFormat::SignedInt);
    wanted.setByteOrder(QAudioFormat::LittleEndian);
    wanted.setCodec(QStringLiteral("audio/pcm"));
    QAudioFormat chosen = info.isFormatSupported(wanted) ? wanted : info.nearestFormat(wanted);
    // Only the rate and the channel count are converted for the device; the samples stay 16 bit.
    chosen.setSampleSize(16);
    chosen.setSampleType(QAudioFormat::SignedInt);
    chosen.setByteOrder(QAudioFormat::LittleEndian);
    chosen.setCodec(QStringLiteral("audio/pcm"));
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
    d->run(
            [p = d.get(), info, chosen, &ok, &why] {
                p->device = new ZupPullDevice;
                p->device->source = p->source;
                p->output = new QAudioOutput(info, chosen);
                p->device->output = p->output;
                p->output->setBufferSize(chosen.bytesForDuration(kDeviceBufferMs * 1000));
                QObject::connect(p->output, &QAudioOutput::stateChanged, p->context,
                                 [p](QAudio::State state) { p->onStateChanged(state); });
                p->device->open(QIODevice::ReadOnly);
                p->restarting = true;
                p->output->start(p->device);
                p->restarting = false;
                if (p->output->error() != QAudio::NoError
                    || p->output->state() == QAudio::StoppedState) {
                    why = QStringLiteral("the audio device cannot be opened");
                    return;
                }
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

void ZupQtAudioSink::flush()
{
    d->run([p = d.get()] { p->restart(); });
}
