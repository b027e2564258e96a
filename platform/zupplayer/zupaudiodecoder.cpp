#include "zupaudiodecoder_p.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pthread.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

/// Converted sound the decoder may hold ready ahead of the sink.
constexpr double kChunkQueueSeconds = 0.5;
/// The reader has read far enough ahead for the sound at this many packets or bytes.
constexpr size_t kEnoughAudioPackets = 64;
constexpr qint64 kMaxAudioPacketBytes = 4 * 1024 * 1024;
/// A stream whose sound begins after the seek target is lined up with silence, up to this long.
constexpr double kMaxLeadingSilence = 1.0;
/// On the wall clock, a sink that takes nothing for this long while playing counts as broken.
constexpr double kSinkStallSeconds = 2.0;
/// Devices take at most this many channels from us; more are mixed down.
constexpr int kMaxChannels = 2;

} // namespace

ZupAudioState::~ZupAudioState()
{
    packets.clear();
    avcodec_free_context(&codec);
    swr_free(&swr);
}

void ZupAudioState::dropQueued()
{
    packets.clear();
    chunks.clear();
    chunkBytes = 0;
    chunkOffset = 0;
}

// ---- Setup (GUI thread, before the threads run) -----------------------------------------------

bool ZupPlayerCore::startAudio(std::unique_ptr<ZupAudioSink> sink, QString *why)
{
    if (!sink || info.synthetic || !m_input.format()) {
        *why = QStringLiteral("no sound output");
        return false;
    }
    const AVCodec *decoder = nullptr;
    const int stream = av_find_best_stream(m_input.format(), AVMEDIA_TYPE_AUDIO, -1,
                                           m_input.videoStream() >= 0 ? m_input.videoStream() : -1,
                                           &decoder, 0);
    if (stream < 0 || !decoder) {
        *why = stream == AVERROR_DECODER_NOT_FOUND ? QStringLiteral("the sound cannot be decoded")
                                                   : QStringLiteral("no sound stream");
        return false;
    }
    auto audio = std::make_unique<ZupAudioState>(this);
    const AVStream *st = m_input.format()->streams[stream];
    audio->codec = avcodec_alloc_context3(decoder);
    if (!audio->codec || avcodec_parameters_to_context(audio->codec, st->codecpar) < 0) {
        *why = QStringLiteral("out of memory");
        return false;
    }
    audio->codec->pkt_timebase = st->time_base;
    const int ret = avcodec_open2(audio->codec, decoder, nullptr);
    if (ret < 0 || audio->codec->sample_rate <= 0 || audio->codec->ch_layout.nb_channels <= 0) {
        *why = QStringLiteral("the sound cannot be decoded");
        return false;
    }
    audio->stream = stream;
    audio->timeBase = av_q2d(st->time_base);
    audio->format.sampleRate = audio->codec->sample_rate;
    audio->format.channels = qMin(audio->codec->ch_layout.nb_channels, kMaxChannels);
    QString error;
    if (!sink->open(&audio->format, audio.get(), &error)) {
        *why = error;
        return false;
    }
    if (audio->format.sampleRate <= 0 || audio->format.channels <= 0) {
        *why = QStringLiteral("the sound output takes no usable format");
        return false;
    }
    audio->sink = std::move(sink);
    audio->active = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_audio = std::move(audio);
    }
    m_audio->thread = std::thread([this] {
#if defined(Q_OS_MACOS)
        pthread_setname_np("zu_media_audio");
#elif defined(Q_OS_LINUX)
        pthread_setname_np(pthread_self(), "zu_media_audio");
#endif
        audioDecoderLoop();
    });
    return true;
}

void ZupPlayerCore::stopAudio()
{
    if (!m_audio)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_audio->cond.notify_all();
    }
    if (m_audio->thread.joinable())
        m_audio->thread.join();
    // The sink's device thread reads from m_audio: it ends before anything else goes.
    m_audio->sink.reset();
}

void ZupPlayerCore::setAudioVolume(double gain)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_audio)
        m_audio->volume = qBound(0.0, gain, 1.0);
}

bool ZupPlayerCore::audioActive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return audioActiveLocked();
}

bool ZupPlayerCore::audioActiveLocked() const
{
    return m_audio && m_audio->active;
}

void ZupPlayerCore::audioFailLocked(const QString &reason)
{
    ZupAudioState *a = m_audio.get();
    if (!a || !a->active)
        return;
    // Pictures go on from where the sound was heard, on the system clock.
    if (m_cmdPlaying && a->clockSerial == m_serial && !a->blocked) {
        const double now = m_time.now();
        m_clock.set(std::min(a->clock.get(now), a->clockCap), now);
    }
    a->active = false;
    a->dropQueued();
    a->cond.notify_all();
    m_presenterCond.notify_all();
    m_readerCond.notify_all();
    qWarning("ZuMediaPreviewWidget: the sound of \"%s\" stops, playback goes on silently: %s",
             qPrintable(m_input.path()), qPrintable(reason));
}

// ---- GUI commands ---------------------------------------------------------------------------

void ZupPlayerCore::audioCommandLocked(std::unique_lock<std::mutex> &lock, AudioCommand command,
                                       double seconds)
{
    ZupAudioState *a = m_audio.get();
    if (!a || !a->active)
        return;
    ZupAudioSink *sink = a->sink.get();
    const bool playing = m_cmdPlaying;
    bool flush = false;
    switch (command) {
    case AudioCommand::Seek:
        // Nothing from before the seek may be heard after it, not even what the presenter has
        // not discarded yet.
        a->blocked = true;
        a->needsResync = false;
        a->resyncPending = false;
        flush = true;
        break;
    case AudioCommand::Play:
        if (playing && a->needsResync) {
            a->needsResync = false;
            a->resyncPending = true;
            a->blocked = true;
            flush = true;
            m_presenterCond.notify_all();
        }
        break;
    case AudioCommand::Step:
        a->needsResync = true;
        break;
    case AudioCommand::Advance:
        if (!playing)
            return;
        break;
    }
    lock.unlock();
    if (flush)
        sink->flush();
    if (command == AudioCommand::Advance)
        sink->clockAdvanced(seconds);
    else
        sink->setPlaying(playing);
    lock.lock();
}

void ZupPlayerCore::audioPlayingLocked(bool playing, double now)
{
    if (!audioActiveLocked())
        return;
    m_audio->clock.setPaused(!playing, now);
    if (playing)
        m_audio->waitSince = now;
}

bool ZupPlayerCore::audioResyncLocked(std::unique_lock<std::mutex> &lock)
{
    ZupAudioState *a = m_audio.get();
    if (!a || !a->resyncPending || m_seeking || m_cmdSeekPending || !m_cmdSteps.empty())
        return false;
    if (!a->active) {
        a->resyncPending = false;
        return false;
    }
    // Frame steps moved the picture: the sound is read again from the frame on screen.
    a->resyncPending = false;
    m_seekIssuedAt = nowLocked();
    startSeekLocked(lock, m_shownPts);
    return true;
}

// ---- The clock ------------------------------------------------------------------------------

double ZupPlayerCore::masterTimeLocked()
{
    const double now = m_time.now();
    ZupAudioState *a = m_audio.get();
    if (!a || !a->active || !m_cmdPlaying)
        return m_clock.get(now);
    // A device that stopped asking for sound would hold the picture for ever.
    if (!m_time.manual && now - std::max(a->lastPullAt, a->waitSince) > kSinkStallSeconds) {
        audioFailLocked(QStringLiteral("the audio device takes no sound"));
        return m_clock.get(now);
    }
    if (a->blocked || a->clockSerial != m_serial)
        return m_clock.pts; // nothing heard since the seek yet: the picture waits for the sound
    const double heard = std::min(a->clock.get(now), a->clockCap);
    // Keeps the system clock with the sound, for pauses and for a fallback without jumps.
    m_clock.set(heard, now);
    return heard;
}

// ---- Reader side ----------------------------------------------------------------------------

bool ZupPlayerCore::audioPacketLocked(AVPacket *packet, int serial)
{
    ZupAudioState *a = m_audio.get();
    if (!a || !a->active || packet->stream_index != a->stream)
        return false;
    AVPacket *queued = av_packet_alloc();
    if (!queued) {
        av_packet_unref(packet);
        return true;
    }
    av_packet_move_ref(queued, packet);
    a->packets.push(queued, serial);
    a->cond.notify_all();
    return true;
}

void ZupPlayerCore::audioEndLocked(int serial)
{
    if (!audioActiveLocked())
        return;
    m_audio->packets.push(nullptr, serial);
    m_audio->cond.notify_all();
}

bool ZupPlayerCore::audioHasEnoughLocked() const
{
    const ZupAudioState *a = m_audio.get();
    if (!a || !a->active)
        return true;
    return a->packets.size() >= kEnoughAudioPackets || a->packets.bytes() >= kMaxAudioPacketBytes;
}

void ZupPlayerCore::audioSeekLocked()
{
    ZupAudioState *a = m_audio.get();
    if (!a || !a->active)
        return;
    a->dropQueued();
    a->serial = m_serial;
    a->target = m_seekTarget;
    a->gapChecked = false;
    a->endHeard = false;
    a->blocked = false;
    a->wakeSink = true;
    a->seekOnPending = false;
    a->clockCap = std::numeric_limits<double>::infinity();
    a->waitSince = m_time.now();
    a->cond.notify_all();
}

bool ZupPlayerCore::audioFollowsLocked(double target) const
{
    const ZupAudioState *a = m_audio.get();
    if (!a || !a->active)
        return true;
    // The seek drops what the sink was handed; after that, the sound goes on in the queues
    // and in the packets not read yet.
    const double from = a->clockSerial == m_serial ? a->lastEnd : a->target;
    return a->serial == m_serial && !a->endHeard && target + kZupTimeEpsilon >= from;
}

void ZupPlayerCore::audioSeekOnLocked(double target, bool now)
{
    ZupAudioState *a = m_audio.get();
    if (!a || !a->active)
        return;
    const int bpf = a->format.bytesPerFrame();
    const double rate = a->format.sampleRate;
    a->target = target;
    a->endHeard = false;
    a->clockSerial = -1; // nothing heard since the seek
    a->clockCap = std::numeric_limits<double>::infinity();
    a->waitSince = m_time.now();
    // The converted sound before the target goes; the decoder cuts what comes after the same way.
    if (!a->chunks.empty() && a->chunkOffset > 0) {
        ZupAudioChunk &front = a->chunks.front();
        front.data.remove(0, a->chunkOffset);
        front.pts += double(a->chunkOffset / bpf) / rate;
        a->chunkBytes -= a->chunkOffset;
        a->chunkOffset = 0;
    }
    while (!a->chunks.empty() && !a->chunks.front().eof) {
        ZupAudioChunk &chunk = a->chunks.front();
        const double end = chunk.pts + double(chunk.data.size() / bpf) / rate;
        if (end <= target + kZupTimeEpsilon) {
            a->chunkBytes -= chunk.data.size();
            a->chunks.pop_front();
            continue;
        }
        if (chunk.pts < target) {
            const int cut = qMin(chunk.data.size(),
                                 int(std::llround((target - chunk.pts) * rate)) * bpf);
            chunk.data.remove(0, cut);
            a->chunkBytes -= cut;
            chunk.pts = target;
        }
        break;
    }
    a->gapChecked = !a->chunks.empty() && !a->chunks.front().eof;
    a->seekOnPending = !now;
    a->blocked = !now;
    a->wakeSink = now;
    a->cond.notify_all();
}

void ZupPlayerCore::audioSeekOnDoneLocked()
{
    ZupAudioState *a = m_audio.get();
    if (!a || !a->seekOnPending)
        return;
    a->seekOnPending = false;
    // A newer seek keeps the old sound from the sink until it starts.
    if (!m_cmdSeekPending) {
        a->blocked = false;
        a->wakeSink = true;
    }
    a->cond.notify_all();
}

// ---- Decoder thread -------------------------------------------------------------------------

void ZupPlayerCore::audioDecoderLoop()
{
    ZupAudioState *a = m_audio.get();
    AVFrame *decoded = av_frame_alloc();
    // av_channel_layout_copy() releases what its target held, so every layout starts empty.
    AVChannelLayout outLayout = {};
    av_channel_layout_default(&outLayout, a->format.channels);
    const int outRate = a->format.sampleRate;
    const int bpf = a->format.bytesPerFrame();
    // What the resampler was set up for.
    AVChannelLayout inLayout = {};
    av_channel_layout_default(&inLayout, 1);
    int inRate = 0;
    int inFormat = -1;
    int serial = -1;
    double nextPts = 0.0;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Tells the sink of sound a seek let through. A sink that waits for new sound would
    // otherwise wait for ever when the queue was already full: nothing more is decoded then.
    const auto wakeSink = [&] {
        if (!a->wakeSink)
            return false;
        a->wakeSink = false;
        ZupAudioSink *sink = a->sink.get();
        lock.unlock();
        sink->dataAvailable();
        lock.lock();
        return true;
    };
    while (!m_abort && decoded && a->active) {
        if (wakeSink())
            continue;
        if (a->packets.empty()) {
            a->cond.wait(lock);
            continue;
        }
        ZupPacket packet = a->packets.pop();
        m_readerCond.notify_all();
        if (packet.serial != m_serial) {
            av_packet_free(&packet.pkt);
            continue;
        }
        const bool flush = packet.serial != serial;
        serial = packet.serial;
        lock.unlock();
        if (flush) {
            avcodec_flush_buffers(a->codec);
            if (a->swr)
                swr_init(a->swr); // drops what the resampler held back
        }
        avcodec_send_packet(a->codec, packet.pkt);
        const bool drain = packet.pkt == nullptr;
        av_packet_free(&packet.pkt);
        bool stale = false;
        while (!stale && avcodec_receive_frame(a->codec, decoded) == 0) {
            if (decoded->nb_samples <= 0 || decoded->sample_rate <= 0) {
                av_frame_unref(decoded);
                continue;
            }
            int64_t ts = decoded->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE)
                ts = decoded->pts;
            const double pts = ts == AV_NOPTS_VALUE ? nextPts : ts * a->timeBase;
            nextPts = pts + double(decoded->nb_samples) / decoded->sample_rate;
            AVChannelLayout frameLayout = {};
            if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                || av_channel_layout_check(&decoded->ch_layout) == 0)
                av_channel_layout_default(&frameLayout, qMax(1, decoded->ch_layout.nb_channels));
            else
                av_channel_layout_copy(&frameLayout, &decoded->ch_layout);
            if (!a->swr || inRate != decoded->sample_rate || inFormat != decoded->format
                || av_channel_layout_compare(&inLayout, &frameLayout) != 0) {
                swr_free(&a->swr);
                swr_alloc_set_opts2(&a->swr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &frameLayout,
                                    AVSampleFormat(decoded->format), decoded->sample_rate, 0,
                                    nullptr);
                if (a->swr && swr_init(a->swr) < 0)
                    swr_free(&a->swr);
                inRate = decoded->sample_rate;
                inFormat = decoded->format;
                av_channel_layout_uninit(&inLayout);
                av_channel_layout_copy(&inLayout, &frameLayout);
            }
            av_channel_layout_uninit(&frameLayout);
            ZupAudioChunk chunk;
            chunk.pts = pts;
            chunk.serial = serial;
            if (a->swr) {
                const int room = swr_get_out_samples(a->swr, decoded->nb_samples);
                chunk.data.resize(qMax(0, room) * bpf);
                uint8_t *out[1] = {reinterpret_cast<uint8_t *>(chunk.data.data())};
                const int got = swr_convert(a->swr, out, room,
                                            const_cast<const uint8_t **>(decoded->extended_data),
                                            decoded->nb_samples);
                chunk.data.resize(qMax(0, got) * bpf);
            }
            av_frame_unref(decoded);
            if (chunk.data.isEmpty())
                continue;
            lock.lock();
            const double rate = outRate;
            while (!m_abort && a->active && serial == m_serial
                   && double(a->chunkBytes) / bpf / rate >= kChunkQueueSeconds) {
                if (!wakeSink())
                    a->cond.wait(lock);
            }
            // Cut at the target as it stands once there is room: a seek may have moved it on
            // meanwhile, within the sound queued.
            if (serial == m_serial && serial == a->serial) {
                // Sound before the seek target is cut off, so the first sample heard is the
                // target's; sound that begins late is lined up with silence.
                const double end = chunk.pts + double(chunk.data.size() / bpf) / rate;
                if (end <= a->target + kZupTimeEpsilon) {
                    chunk.data.clear();
                } else if (chunk.pts < a->target) {
                    const int cut = int(std::llround((a->target - chunk.pts) * rate));
                    chunk.data.remove(0, qMin(chunk.data.size(), cut * bpf));
                    chunk.pts = a->target;
                } else if (!a->gapChecked && chunk.pts > a->target + 1.0 / rate) {
                    const double gap = qMin(chunk.pts - a->target, kMaxLeadingSilence);
                    const int frames = int(std::llround(gap * rate));
                    chunk.data.prepend(QByteArray(frames * bpf, '\0'));
                    chunk.pts -= double(frames) / rate;
                }
                if (!chunk.data.isEmpty())
                    a->gapChecked = true;
            }
            stale = m_abort || !a->active || serial != m_serial;
            if (!stale && !chunk.data.isEmpty()) {
                a->chunkBytes += chunk.data.size();
                a->chunks.push_back(std::move(chunk));
            }
            ZupAudioSink *sink = stale ? nullptr : a->sink.get();
            lock.unlock();
            if (sink)
                sink->dataAvailable();
        }
        lock.lock();
        if (drain && serial == m_serial && a->active) {
            ZupAudioChunk end;
            end.eof = true;
            end.serial = serial;
            a->chunks.push_back(std::move(end));
            ZupAudioSink *sink = a->sink.get();
            lock.unlock();
            sink->dataAvailable();
            lock.lock();
        }
    }
    lock.unlock();
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    av_frame_free(&decoded);
}

// ---- The sink's side (any thread) -----------------------------------------------------------

qint64 ZupAudioState::readAudio(char *data, qint64 maxBytes, qint64 unplayedBytes)
{
    ZupPlayerCore *c = core;
    std::lock_guard<std::mutex> lock(c->m_mutex);
    lastPullAt = c->m_time.now();
    if (!active || blocked || !c->m_cmdPlaying || c->m_abort)
        return 0;
    const int bpf = format.bytesPerFrame();
    const double rate = format.sampleRate;
    maxBytes -= maxBytes % bpf;
    while (!chunks.empty() && chunks.front().serial != c->m_serial) {
        chunkBytes -= chunks.front().data.size();
        chunks.pop_front();
        chunkOffset = 0;
    }
    qint64 given = 0;
    double endPts = 0.0;
    bool atEnd = false;
    while (given < maxBytes && !chunks.empty()) {
        ZupAudioChunk &chunk = chunks.front();
        if (chunk.eof) {
            atEnd = true;
            break;
        }
        const qint64 n = qMin<qint64>(maxBytes - given, chunk.data.size() - chunkOffset);
        std::memcpy(data + given, chunk.data.constData() + chunkOffset, size_t(n));
        chunkOffset += int(n);
        given += n;
        endPts = chunk.pts + double(chunkOffset / bpf) / rate;
        if (chunkOffset >= chunk.data.size()) {
            chunkBytes -= chunk.data.size();
            chunks.pop_front();
            chunkOffset = 0;
        }
    }
    const double now = lastPullAt;
    if (given > 0) {
        if (volume < 0.999) {
            // The gain is applied here, so that every sink and device honours it alike.
            auto *samples = reinterpret_cast<qint16 *>(data);
            const qint64 count = given / 2;
            for (qint64 i = 0; i < count; ++i)
                samples[i] = qint16(std::lround(samples[i] * volume));
        }
        // Heard now: the end of what was handed out, less all the sink holds unplayed.
        const double unplayed = double((unplayedBytes + given) / bpf) / rate;
        clock.set(endPts - unplayed, now);
        clock.paused = false;
        clockCap = endPts;
        lastEnd = endPts;
        clockSerial = c->m_serial;
        cond.notify_all();
        c->m_presenterCond.notify_all();
    } else if (clockSerial == c->m_serial && !endHeard) {
        // Nothing new, but the sink says how much of the earlier sound it still holds. Once the
        // sound is over the clock runs on by itself: taken back to the last sound on every
        // read, it would hold the picture there for ever when the sound ends first.
        const double heard = lastEnd - double(unplayedBytes / bpf) / rate;
        if (qAbs(heard - std::min(clock.get(now), clockCap)) > kZupTimeEpsilon) {
            clock.set(heard, now);
            clock.paused = false;
            c->m_presenterCond.notify_all();
        }
    }
    if (given == 0 && atEnd && !endHeard) {
        // The sound is over: the clock runs on from what was heard last (or from the target
        // when the sound ended before it).
        endHeard = true;
        if (clockSerial != c->m_serial) {
            clock.set(target, now);
            clock.paused = false;
            clockSerial = c->m_serial;
            lastEnd = target;
        }
        clockCap = std::numeric_limits<double>::infinity();
        c->m_presenterCond.notify_all();
    }
    return given;
}

void ZupAudioState::sinkFailed(const QString &reason)
{
    std::lock_guard<std::mutex> lock(core->m_mutex);
    core->audioFailLocked(reason);
}
