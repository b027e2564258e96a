/*
 * Reads a file's sound on a separate thread, reduces it to one peak per time bucket, and answers
 * peak queries on the GUI thread while the reading goes on. start() takes an envelope kept from an
 * earlier reading or launches a thread, where Reader decodes frames, folds their samples into
 * buckets and posts the complete ones. These results arrive as queued calls to takeChunk() and
 * takeEnd(). Each start or cancel raises the generation number, and results stamped with an older
 * one are dropped. Finished envelopes are kept up to a memory limit, the least recently used going
 * first.
 */
#include "zupwaveform.h"

#include "zupmediainput_p.h"
#include "zuppeakpyramid_p.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
#    include <pthread.h>
#endif

namespace {

/// How often the reader hands what it has to the GUI thread.
constexpr auto kChunkInterval = std::chrono::milliseconds(100);
/// Envelopes kept for sources opened again, at most this much memory in all.
constexpr size_t kMaxKeptBytes = 64 * 1024 * 1024;
// Failed reads in a row that are retried; a read that succeeds sets the count back to zero.
constexpr int kMaxReadErrors = 64;
/// The envelope reaches this far past the length the file states (timestamps drift), and a
/// day when it states none.
constexpr qint64 kSlackSeconds = 600;
constexpr qint64 kMaxUnstatedBuckets = qint64(24) * 3600 * ZupPeakPyramid::kBucketsPerSecond;

// FFmpeg polls this during blocking input and gives up with AVERROR_EXIT once it returns non-zero,
// so stopping need not wait for a slow read.
int interruptCallback(void *opaque)
{
    return static_cast<std::atomic<bool> *>(opaque)->load() ? 1 : 0;
}

/// The largest absolute value of samples [from, to) of one channel, scaled to 0..32767.
template<typename T>
int channelPeak(const uint8_t *data, int from, int to, int stride)
{
    const T *samples = reinterpret_cast<const T *>(data);
    if constexpr (std::is_floating_point<T>::value) {
        T best = 0;
        for (int i = from; i < to; ++i)
            best = std::max(best, std::fabs(samples[size_t(i) * stride]));
        // Float samples may exceed 1.0, hence the cap before scaling. A NaN never compares greater
        // than best, so it is passed over.
        return int(std::min<T>(best, 1) * ZupPeakPyramid::kFullScale + T(0.5));
    } else if constexpr (std::is_same<T, uint8_t>::value) {
        int best = 0;
        for (int i = from; i < to; ++i)
            best = std::max(best, std::abs(int(samples[size_t(i) * stride]) - 128));
        // Unsigned samples rest at 128: 0 gives 128 * 256 = 32768, capped to 32767, while 255
        // gives 127 * 256 = 32512.
        return std::min(best * 256, ZupPeakPyramid::kFullScale);
    } else {
        // Compared as magnitudes of the widest type, so that the most negative value counts.
        long long best = 0;
        for (int i = from; i < to; ++i)
            best = std::max(best, std::llabs(static_cast<long long>(samples[size_t(i) * stride])));
        // Brings wider samples down to 16 bits: the shift is 0 for 16-bit, 16 for 32-bit and 48
        // for 64-bit samples. A 16-bit -32768 has magnitude 32768 and is capped to 32767.
        constexpr int shift = int(sizeof(T)) * 8 - 16;
        return int(std::min<long long>(best >> shift, ZupPeakPyramid::kFullScale));
    }
}

// The peak of the loudest channel, not of a mix, so channels in opposite phase do not cancel out.
// The range counts samples per channel.
int framePeak(const AVFrame *frame, int channels, int from, int to)
{
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    int best = 0;
    for (int c = 0; c < channels; ++c) {
        // Planar sound has an array per channel; extended_data also reaches those beyond the eight
        // that data can hold. Packed sound interleaves all channels in the first array: in 16-bit
        // stereo, channel 1 starts at byte 2 and takes every second sample.
        const uint8_t *data = planar ? frame->extended_data[c] : frame->extended_data[0];
        const int stride = planar ? 1 : channels;
        const int offset = planar ? 0 : c * av_get_bytes_per_sample(format);
        const uint8_t *base = data + offset;
        int peak = 0;
        // The packed equivalent lets one case serve both layouts. A format without a case counts
        // as silence.
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            peak = channelPeak<uint8_t>(base, from, to, stride);
            break;
        case AV_SAMPLE_FMT_S16:
            peak = channelPeak<int16_t>(base, from, to, stride);
            break;
        case AV_SAMPLE_FMT_S32:
            peak = channelPeak<int32_t>(base, from, to, stride);
            break;
        case AV_SAMPLE_FMT_S64:
            peak = channelPeak<int64_t>(base, from, to, stride);
            break;
        case AV_SAMPLE_FMT_FLT:
            peak = channelPeak<float>(base, from, to, stride);
            break;
        case AV_SAMPLE_FMT_DBL:
            peak = channelPeak<double>(base, from, to, stride);
            break;
        default:
            break;
        }
        best = std::max(best, peak);
    }
    return best;
}

// Size and modification time make a changed file miss the kept envelope, and the origin is
// included because the buckets are counted from it. The path has to stay the first section, since
// keptSources() cuts it out there.
QString keyOf(const QString &path, qint64 originMs)
{
    const QFileInfo file(path);
    return file.absoluteFilePath() + QLatin1Char('\n') + QString::number(file.size())
            + QLatin1Char('\n') + QString::number(file.lastModified().toMSecsSinceEpoch())
            + QLatin1Char('\n') + QString::number(originMs);
}

} // namespace

/// What the GUI thread and the reader share: the reader's stop flag and the file.
struct ZupWaveformJob
{
    std::atomic<bool> abort{false};
    QByteArray url;
    double originSec = 0.0;
    quint64 generation = 0;

    // From the reader thread: the owner outlives the thread (it joins it before it goes), and
    // hears of the results on its own thread.
    void sendChunk(ZupWaveform *owner, qint64 first, std::vector<quint16> chunk,
                   double progress) const
    {
        // Copied because the queued call may run after the job is gone.
        const quint64 g = generation;
        QMetaObject::invokeMethod(
                owner,
                [owner, g, first, chunk = std::move(chunk), progress] {
                    owner->takeChunk(g, first, chunk, progress);
                },
                Qt::QueuedConnection);
    }
    void sendEnd(ZupWaveform *owner, bool complete, const QString &why) const
    {
        const quint64 g = generation;
        QMetaObject::invokeMethod(
                owner, [owner, g, complete, why] { owner->takeEnd(g, complete, why); },
                Qt::QueuedConnection);
    }
};

namespace {

class Reader
{
public:
    Reader(ZupWaveform *owner, ZupWaveformJob *job) : m_owner(owner), m_job(job) { }
    // These calls accept null pointers, so an open() that stopped halfway is cleaned up the same
    // way.
    ~Reader()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    /// Reads the whole sound; false, with \a why, when there is none to read.
    bool run(QString *why);

private:
    bool open(QString *why);
    void takeFrame();
    void post(bool force);

    ZupWaveform *m_owner;
    ZupWaveformJob *m_job;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    int m_stream = -1;
    double m_timeBase = 0.0;
    // Where the sound should end according to the file; stays 0 when it states no length.
    double m_endSec = 0.0;
    // The next sample's time when a frame carries none.
    double m_nextSec = -1.0;
    std::vector<quint16> m_buckets;
    // Buckets below this one are complete (no later frame starts before them).
    qint64 m_complete = 0;
    // Buckets below this one have been sent to the owner.
    qint64 m_posted = 0;
    qint64 m_maxBuckets = kMaxUnstatedBuckets;
    std::chrono::steady_clock::time_point m_lastPost = std::chrono::steady_clock::now();
};

// Prepares demuxer, decoder and buffers in that order; on failure the members made so far are left
// for the destructor.
bool Reader::open(QString *why)
{
    m_format = avformat_alloc_context();
    if (!m_format) {
        *why = QStringLiteral("out of memory");
        return false;
    }
    // Set before opening, so that the opening itself can be interrupted too.
    m_format->interrupt_callback.callback = interruptCallback;
    m_format->interrupt_callback.opaque = &m_job->abort;
    AVDictionary *options = nullptr;
    // Also covers what the file refers to in turn: a playlist entry with an http address is
    // refused.
    av_dict_set(&options, "protocol_whitelist", "file,crypto,data", 0);
    // On failure this frees the context and nulls m_format, so the destructor finds nothing to
    // close.
    const int ret = avformat_open_input(&m_format, m_job->url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) {
        *why = QStringLiteral("the file cannot be opened");
        return false;
    }
    // Most containers state what their streams hold in their header; only the others (MPEG-TS,
    // raw streams) are probed, which decodes a little of every stream.
    bool stated = m_format->nb_streams > 0;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters *par = m_format->streams[i]->codecpar;
        if (par->codec_id == AV_CODEC_ID_NONE
            || (par->codec_type == AVMEDIA_TYPE_AUDIO
                && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)))
            stated = false;
    }
    if (!stated && avformat_find_stream_info(m_format, nullptr) < 0) {
        *why = QStringLiteral("the file's streams cannot be read");
        return false;
    }
    // The picture stream is looked up just to steer the next search towards sound that belongs
    // with it, as in a transport stream carrying several programs.
    const int video = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, video >= 0 ? video : -1,
                                   &decoder, 0);
    if (m_stream < 0 || !decoder) {
        *why = m_stream == AVERROR_DECODER_NOT_FOUND ? QStringLiteral("the sound cannot be decoded")
                                                     : QStringLiteral("no sound stream");
        return false;
    }
    // Only the sound is read: the demuxer skips the other streams' packets.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (int(i) != m_stream)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream *stream = m_format->streams[m_stream];
    m_codec = avcodec_alloc_context3(decoder);
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0) {
        *why = QStringLiteral("out of memory");
        return false;
    }
    // Gives the decoder the unit of the packet timestamps, which it needs to correct times when it
    // trims samples.
    m_codec->pkt_timebase = stream->time_base;
    m_codec->thread_count = 1;
    if (avcodec_open2(m_codec, decoder, nullptr) < 0 || m_codec->sample_rate <= 0
        || m_codec->ch_layout.nb_channels <= 0) {
        *why = QStringLiteral("the sound cannot be decoded");
        return false;
    }
    m_timeBase = av_q2d(stream->time_base);
    // The stream's own length comes first, in its time base: 480000 ticks of 1/48000 s end at 10
    // s. The container's length, in AV_TIME_BASE units, is the fallback.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        const double start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        m_endSec = (start + double(stream->duration)) * m_timeBase;
    } else if (m_format->duration > 0) {
        const double start = m_format->start_time != AV_NOPTS_VALUE
                ? double(m_format->start_time) / AV_TIME_BASE
                : 0.0;
        m_endSec = start + double(m_format->duration) / AV_TIME_BASE;
    }
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame) {
        *why = QStringLiteral("out of memory");
        return false;
    }
    const qint64 expected = qint64((m_endSec - m_job->originSec)
                                   * ZupPeakPyramid::kBucketsPerSecond);
    // With no usable length, or one of a day or more, nothing is reserved and the one-day limit
    // stays.
    if (expected > 0 && expected < kMaxUnstatedBuckets) {
        m_buckets.reserve(size_t(expected) + 16);
        m_maxBuckets = expected + kSlackSeconds * ZupPeakPyramid::kBucketsPerSecond;
    }
    return true;
}

// Folds one decoded frame into the buckets. Frames may overlap, leave gaps or start before the
// origin.
void Reader::takeFrame()
{
    const int rate = m_frame->sample_rate > 0 ? m_frame->sample_rate : m_codec->sample_rate;
    const int channels = m_frame->ch_layout.nb_channels > 0 ? m_frame->ch_layout.nb_channels
                                                            : m_codec->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0 || m_frame->nb_samples <= 0)
        return;
    // The frame's own time wins; otherwise it continues where the previous frame ended. A first
    // frame without a time, or with a negative one, is placed at the origin.
    double startSec = m_nextSec;
    if (m_frame->best_effort_timestamp != AV_NOPTS_VALUE)
        startSec = double(m_frame->best_effort_timestamp) * m_timeBase;
    if (startSec < 0.0 && m_nextSec < 0.0)
        startSec = m_job->originSec;
    m_nextSec = startSec + double(m_frame->nb_samples) / rate;

    // Sample s lies at t = start + s / rate; bucket b holds the samples with t in
    // [b, b + 1) / kBucketsPerSecond from the origin.
    const double t0 = (startSec - m_job->originSec) * ZupPeakPyramid::kBucketsPerSecond;
    // With 100 buckets a second and 48 kHz sound this is 1/480: a 1024-sample frame at the origin
    // puts samples 0 to 479 in bucket 0, 480 to 959 in bucket 1 and the last 64 in bucket 2.
    const double perSample = double(ZupPeakPyramid::kBucketsPerSecond) / rate;
    const int count = m_frame->nb_samples;
    int from = 0;
    // Samples before the origin are skipped: at 480 samples a bucket, a t0 of -0.5 drops 240. A
    // frame wholly before it gives from == count, and the loop does not run.
    if (t0 < 0.0)
        from = std::min(count, int(std::ceil(-t0 / perSample)));
    while (from < count) {
        const qint64 bucket = qint64(std::floor(t0 + from * perSample));
        // The first sample of the next bucket.
        int to = int(std::ceil((double(bucket + 1) - t0) / perSample));
        // Rounding could put the boundary at or before from; taking at least one sample keeps the
        // loop moving.
        to = std::clamp(to, from + 1, count);
        const int peak = framePeak(m_frame, channels, from, to);
        if (bucket >= qint64(m_buckets.size())) {
            // A timestamp far beyond the stated length is damage, not hours of sound to make
            // room for.
            if (bucket >= m_maxBuckets)
                return;
            // Buckets jumped over by a gap in the timestamps are filled with silence.
            m_buckets.resize(size_t(bucket) + 1, 0);
        }
        // The end of one frame and the start of the next often share a bucket, so the larger peak
        // is kept.
        m_buckets[size_t(bucket)] = quint16(std::max<int>(m_buckets[size_t(bucket)], peak));
        from = to;
    }
    // Rounding down holds back the bucket the frame ends in, as the next frame may still raise it:
    // an end at 2.13 makes buckets 0 and 1 complete. The mark does not go back for an earlier
    // timestamp.
    m_complete = std::max<qint64>(m_complete, qint64(std::floor(t0 + count * perSample)));
    // post() copies up to this mark, so it must not pass the buckets that exist.
    m_complete = std::min<qint64>(m_complete, qint64(m_buckets.size()));
}

// Sends the buckets not yet sent. Unforced, it stops at the complete ones and keeps to the chunk
// interval; forced, at the end, it includes the last, partly filled one.
void Reader::post(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    const qint64 upTo = force ? qint64(m_buckets.size()) : m_complete;
    if (upTo <= m_posted || (!force && now - m_lastPost < kChunkInterval))
        return;
    m_lastPost = now;
    std::vector<quint16> chunk(m_buckets.begin() + m_posted, m_buckets.begin() + upTo);
    const qint64 first = m_posted;
    m_posted = upTo;
    const double length = m_endSec - m_job->originSec;
    const double done = double(upTo) / ZupPeakPyramid::kBucketsPerSecond;
    // Without a stated length, progress stays 0 until the forced post. The clamp covers sound that
    // runs past the stated end.
    const double progress = force ? 1.0 : length > 0 ? std::clamp(done / length, 0.0, 1.0) : 0.0;
    m_job->sendChunk(m_owner, first, std::move(chunk), progress);
}

// Feeds packets to the decoder and collects frames until the end or an abort. An abort also
// returns false but leaves why empty; the thread reports nothing in that case.
bool Reader::run(QString *why)
{
    if (!open(why))
        return false;
    int errors = 0;
    bool draining = false;
    while (!m_job->abort.load()) {
        if (!draining) {
            const int ret = av_read_frame(m_format, m_packet);
            if (ret == AVERROR_EXIT)
                return false;
            // Errors other than the end are retried, as the demuxer may find its way past a
            // damaged spot. Once the input itself is at its end, or the retries are used up, the
            // decoder is drained instead.
            if (ret < 0) {
                // The end, or a file that stays unreadable from here on: what was read counts.
                if (ret != AVERROR_EOF && ++errors <= kMaxReadErrors
                    && !(m_format->pb && m_format->pb->eof_reached))
                    continue;
                draining = true;
                // A null packet makes the decoder give out the frames it still holds.
                avcodec_send_packet(m_codec, nullptr);
            } else {
                errors = 0;
                // A demuxer may still deliver packets of a discarded stream, so the index is
                // checked as well.
                const bool ours = m_packet->stream_index == m_stream;
                if (ours)
                    avcodec_send_packet(m_codec, m_packet);
                av_packet_unref(m_packet);
                if (!ours)
                    continue;
            }
        }
        // Frames are taken out before the next packet goes in, because a decoder with output
        // waiting can refuse input.
        for (;;) {
            const int ret = zupReceiveFrame(m_codec, m_frame);
            if (ret < 0)
                break; // wants more, the end, or a damaged frame that is left out
            takeFrame();
            av_frame_unref(m_frame);
        }
        // The loop above has just emptied the decoder, so the last bucket is final and may go out.
        if (draining) {
            post(true);
            return true;
        }
        post(false);
    }
    return false;
}

} // namespace

ZupWaveform::ZupWaveform(QObject *parent) : QObject(parent) { }

ZupWaveform::~ZupWaveform()
{
    stopThread();
}

// The flag must be set before the join, or the join would wait for the whole file. Chunks already
// queued can still arrive afterwards, which is why start() and cancel() also raise the generation.
void ZupWaveform::stopThread()
{
    if (m_job)
        m_job->abort.store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_job.reset();
}

// Drops the current envelope and any reading, but not the kept envelopes, so starting the same
// file again can be immediate.
void ZupWaveform::cancel()
{
    const bool shown = bool(m_peaks);
    stopThread();
    ++m_generation;
    m_peaks.reset();
    m_source.clear();
    m_key.clear();
    m_complete = false;
    m_progress = 0.0;
    m_durationMs = 0;
    // Listeners hear of it just when there was an envelope to take away.
    if (shown) {
        ++m_revision;
        Q_EMIT peaksChanged();
    }
}

// Ends in one of three ways: a failure, a kept envelope, or a new reading thread. No signal is
// emitted from inside the call itself; even results known at once are queued, so the caller can
// finish its own setup first.
void ZupWaveform::start(const QString &path, qint64 originMs)
{
    // The same file opened again while it is read: the reading goes on.
    if (m_job && !path.isEmpty() && keyOf(path, originMs) == m_key)
        return;
    stopThread();
    const quint64 generation = ++m_generation;
    m_source = path;
    m_complete = false;
    m_progress = 0.0;
    m_durationMs = 0;
    m_peaks.reset();
    ++m_revision;

    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile()) {
        m_key.clear();
        const QString why = QStringLiteral("no local file to read the sound of");
        QMetaObject::invokeMethod(
                this,
                [this, generation, why] {
                    // Another start() or cancel() may have come before this queued call runs.
                    if (generation == m_generation)
                        Q_EMIT failed(why);
                },
                Qt::QueuedConnection);
        return;
    }
    m_key = keyOf(path, originMs);
    const auto kept = m_kept.constFind(m_key);
    if (kept != m_kept.constEnd()) {
        m_peaks = kept.value();
        m_durationMs = m_keptDuration.value(m_key);
        m_complete = true;
        m_progress = 1.0;
        // Moving the key to the back marks it as the most recently used, so keep() evicts it last.
        m_keptOrder.removeAll(m_key);
        m_keptOrder.append(m_key);
        QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation != m_generation)
                        return;
                    Q_EMIT progressChanged(1.0);
                    Q_EMIT peaksChanged();
                    Q_EMIT finished();
                },
                Qt::QueuedConnection);
        return;
    }

    // Must exist before the first chunk arrives, because takeChunk() ignores chunks when there is
    // no envelope.
    m_peaks = std::make_shared<ZupPeakPyramid>();
    auto job = std::make_shared<ZupWaveformJob>();
    // The explicit prefix stops FFmpeg from taking a name such as "a:b.mp3" for a protocol and its
    // address.
    job->url = "file:" + QFile::encodeName(file.absoluteFilePath());
    job->originSec = double(originMs) / 1000.0;
    job->generation = generation;
    m_job = job;
    ZupMediaInput::quietFfmpegLog();
    // The thread holds its own reference to the job, next to the one in m_job.
    m_thread = std::thread([this, job] {
#if defined(Q_OS_MACOS)
        // macOS can name just the calling thread, while Linux takes a thread handle and at most 15
        // characters.
        pthread_setname_np("zu_waveform");
#elif defined(Q_OS_LINUX)
        pthread_setname_np(pthread_self(), "zu_waveform");
#endif
        QString why;
        bool complete = false;
        {
            // Scoped so that the file and decoder are closed before the end is announced.
            Reader reader(this, job.get());
            complete = reader.run(&why);
        }
        // After an abort the owner has already moved on and expects no end.
        if (!job->abort.load())
            job->sendEnd(this, complete, why);
    });
}

void ZupWaveform::takeChunk(quint64 generation, qint64 first, const std::vector<quint16> &values,
                            double progress)
{
    if (generation != m_generation || !m_peaks)
        return;
    // Chunks come in order and each starts where the last ended; a gap (a sound that starts
    // late) is silence.
    const qint64 have = m_peaks->size();
    // With 100 buckets held and a chunk starting at 103, three zeros go in first.
    if (first > have) {
        const std::vector<quint16> silence(size_t(first - have), 0);
        m_peaks->append(silence.data(), silence.size());
    }
    // Buckets already held are not appended twice: with 100 held, a chunk of five starting at 98
    // loses its first two values.
    const qint64 skip = qMax<qint64>(0, have - first);
    if (skip < qint64(values.size()))
        m_peaks->append(values.data() + skip, values.size() - size_t(skip));
    ++m_revision;
    if (progress != m_progress) {
        m_progress = progress;
        Q_EMIT progressChanged(progress);
    }
    Q_EMIT peaksChanged();
}

// Runs after the chunks of the same reading, since queued calls to one object are delivered in
// order.
void ZupWaveform::takeEnd(quint64 generation, bool complete, const QString &why)
{
    if (generation != m_generation)
        return;
    // Sending the end was the thread's last step, so this wait is short. It is needed because
    // assigning a new thread to one still joinable terminates the program.
    if (m_thread.joinable())
        m_thread.join();
    // A set m_job means a reading is under way; left set, a later start() of the same file would
    // return early.
    m_job.reset();
    if (!complete) {
        m_peaks.reset();
        ++m_revision;
        Q_EMIT peaksChanged();
        Q_EMIT failed(why);
        return;
    }
    m_complete = true;
    // Must come before keep(), which stores m_durationMs beside the envelope. It is the length
    // actually read, not the one the file states.
    m_durationMs = knownMs();
    keep(m_key, m_peaks);
    // The last chunk normally brings progress to 1.0, but none is sent when no bucket was left to
    // post.
    if (m_progress != 1.0) {
        m_progress = 1.0;
        Q_EMIT progressChanged(1.0);
    }
    Q_EMIT finished();
}

// Stores an envelope as the most recently used one, then evicts from the front of the order until
// the total fits. With a 64 MiB limit, envelopes of 30, 25 and 20 MiB lose the first and 45 MiB
// remain.
void ZupWaveform::keep(const QString &key, const std::shared_ptr<ZupPeakPyramid> &peaks)
{
    if (key.isEmpty() || !peaks)
        return;
    m_kept.insert(key, peaks);
    m_keptDuration.insert(key, m_durationMs);
    m_keptOrder.removeAll(key);
    m_keptOrder.append(key);
    size_t total = 0;
    for (const auto &kept : qAsConst(m_kept))
        total += kept->bytes();
    // The oldest go first, never the one just kept.
    while (total > kMaxKeptBytes && m_keptOrder.size() > 1) {
        const QString oldest = m_keptOrder.takeFirst();
        // The size has to be read before the entry is removed.
        total -= m_kept.value(oldest)->bytes();
        m_kept.remove(oldest);
        m_keptDuration.remove(oldest);
    }
}

// Least recently used first; a file kept for two origins is listed twice.
QStringList ZupWaveform::keptSources() const
{
    QStringList sources;
    for (const QString &key : m_keptOrder)
        sources.append(key.section(QLatin1Char('\n'), 0, 0));
    return sources;
}

// Rounds down to whole milliseconds; at 100 buckets a second, 250 buckets are 2500 ms.
qint64 ZupWaveform::knownMs() const
{
    return m_peaks ? m_peaks->size() * 1000 / ZupPeakPyramid::kBucketsPerSecond : 0;
}

// The largest peak in the span as 0 to 1, or -1 when there is no envelope or maxOver() gives a
// negative result.
double ZupWaveform::peak(double fromMs, double toMs) const
{
    if (!m_peaks)
        return -1.0;
    constexpr double perMs = ZupPeakPyramid::kBucketsPerSecond / 1000.0;
    const qint64 first = qint64(std::floor(fromMs * perMs));
    // The span is widened to whole buckets and to at least one: at 100 a second, 12 to 27 ms reads
    // buckets 1 and 2, and the empty span 10 to 10 ms reads bucket 1.
    const qint64 last = qMax(first + 1, qint64(std::ceil(toMs * perMs)));
    const int best = m_peaks->maxOver(first, last);
    return best < 0 ? -1.0 : double(best) / ZupPeakPyramid::kFullScale;
}

// Splits the span into count equal parts, one value each. A bucket cut by a border counts in both
// neighbours, so no peak is lost between them.
void ZupWaveform::peaks(double fromMs, double toMs, float *out, int count) const
{
    if (count <= 0)
        return;
    const double step = (toMs - fromMs) / count;
    for (int i = 0; i < count; ++i)
        out[i] = float(peak(fromMs + i * step, fromMs + (i + 1) * step));
}
