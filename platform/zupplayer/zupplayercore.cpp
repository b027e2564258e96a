// The core's lifetime, and the commands of the GUI thread.

#include "zupplayercore_p.h"

#include "zupaudiodecoder_p.h"

#include <QtGlobal>

#include <pthread.h>

namespace {

/// Memory the recently shown frames may keep for stepping back, in bytes.
constexpr qint64 kHistoryBudgetBytes = 128LL * 1024 * 1024;
/// Frame steps queued beyond this many are ignored (a held key outruns the decoder).
constexpr size_t kMaxQueuedSteps = 64;
/// Threads that make pictures in advance.
constexpr int kMaxPreparers = 6;

} // namespace

ZupPlayerCore::ZupPlayerCore() = default;

ZupPlayerCore::~ZupPlayerCore()
{
    abort();
    m_packets.clear();
    m_frames.clear();
    m_window.clear();
    m_prepareSoon.clear();
    m_prepareJobs.clear();
    m_glimpseJobs.clear();
    m_cache.clear();
    m_input.close();
}

bool ZupPlayerCore::open(const QString &source, QString *error)
{
    ZupMediaInput::quietFfmpegLog();
    if (source.startsWith(QLatin1String("testsrc:"))) {
        if (!ZupSyntheticSpec::parse(source, &info.spec, error))
            return false;
        info.synthetic = true;
        info.hasVideo = info.spec.video;
        info.videoSize = info.hasVideo ? info.spec.size : QSize();
        info.frameRate = double(info.spec.rateNum) / info.spec.rateDen;
        info.frameDuration = double(info.spec.rateDen) / info.spec.rateNum;
        info.startSec = info.spec.start;
        info.startMs = qRound64(info.spec.start * 1000.0);
        info.durationMs = qRound64(info.spec.duration * 1000.0);
        info.endSec = info.spec.start + info.spec.duration;
        setHistoryBudget(qint64(info.spec.size.width()) * info.spec.size.height() * 4);
        return true;
    }
    if (!m_input.openFile(source, maxPixels, &info, error))
        return false;
    if (m_input.codec())
        setHistoryBudget(qint64(info.videoSize.width()) * info.videoSize.height() * 2);
    return true;
}

bool ZupPlayerCore::openData(const QByteArray &data, const QString &name, QString *error)
{
    ZupMediaInput::quietFfmpegLog();
    if (!m_input.openData(data, name, maxPixels, &info, error))
        return false;
    if (m_input.codec())
        setHistoryBudget(qint64(info.videoSize.width()) * info.videoSize.height() * 2);
    return true;
}

void ZupPlayerCore::setHistoryBudget(qint64 frameBytes)
{
    m_historyLimit = size_t(
            qBound(qint64(12), qint64(kHistoryBudgetBytes / frameBytes), qint64(60)));
}

void ZupPlayerCore::startDecoder()
{
    if (!m_input.codec())
        return;
    m_passesOver = unreferencedAreSpare(m_input.codec());
    m_decoderThread = std::thread([this] {
#if defined(Q_OS_MACOS)
        pthread_setname_np("zu_media_decode");
#elif defined(Q_OS_LINUX)
        pthread_setname_np(pthread_self(), "zu_media_decode");
#endif
        decoderLoop();
    });
    // One per processor the process may run on: a frame-threaded decoder keeps every one of
    // them busy while it decodes ahead, and a picture wanted next, made in bands by all the
    // preparers at once, then gets its share of them beside the decoder's threads.
    const int preparers = qBound(1, ZupConverter::usableCores(), kMaxPreparers);
    for (int i = 0; i < preparers; ++i) {
        m_preparerThreads.emplace_back([this] {
#if defined(Q_OS_MACOS)
            pthread_setname_np("zu_media_prep");
#elif defined(Q_OS_LINUX)
            pthread_setname_np(pthread_self(), "zu_media_prep");
#endif
            preparerLoop();
        });
    }
}

void ZupPlayerCore::abort()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abort = true;
    }
    m_readerCond.notify_all();
    m_decoderCond.notify_all();
    m_presenterCond.notify_all();
    m_preparerCond.notify_all();
    if (m_decoderThread.joinable())
        m_decoderThread.join();
    for (std::thread &preparer : m_preparerThreads) {
        if (preparer.joinable())
            preparer.join();
    }
    stopAudio();
}

// ---- GUI commands -------------------------------------------------------------------------

void ZupPlayerCore::commandSeek(double target, quint64 generation, bool scrub)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cmdSeekScrub = scrub;
    m_cmdSeekServed = serveAtCallLocked(target, generation);
    // The newest target replaces one the presenter has not taken yet, and older steps die.
    m_cmdSeekPending = true;
    m_cmdSeekTarget = target;
    m_cmdSeekGeneration = generation;
    m_cmdSteps.clear();
    ++m_commandCount;
    // The test clock counts from the command: time advanced while the seek runs is played
    // from the target frame on.
    m_seekIssuedAt = m_time.now();
    m_presenterCond.notify_all();
    audioCommandLocked(lock, AudioCommand::Seek);
}

void ZupPlayerCore::commandPlay(bool playing)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    setPlayingLocked(playing);
    ++m_commandCount;
    m_presenterCond.notify_all();
    audioCommandLocked(lock, AudioCommand::Play);
}

void ZupPlayerCore::setPlayingLocked(bool playing)
{
    // The clock starts and stops with the command itself, not when the presenter gets to it,
    // so the test clock sees exactly the time advanced after play().
    if (m_cmdPlaying == playing)
        return;
    m_cmdPlaying = playing;
    const double now = m_time.now();
    m_clock.setPaused(!playing, now);
    audioPlayingLocked(playing, now);
    if (playing)
        m_nextTick = m_clock.get(now) + kTickSeconds;
}

bool ZupPlayerCore::commandStep(int delta, quint64 generation)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    setPlayingLocked(false);
    // Kept one by one: a step back that cannot be taken must not cancel a step forward.
    const bool taken = takeReadyStepLocked(delta, generation);
    if (!taken && m_cmdSteps.size() < kMaxQueuedSteps)
        m_cmdSteps.push_back(ZupStep{delta, generation, m_time.now()});
    ++m_commandCount;
    m_presenterCond.notify_all();
    audioCommandLocked(lock, AudioCommand::Step);
    return taken;
}

void ZupPlayerCore::setManualClock(bool manual)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_time.manual == manual)
        return;
    const double media = m_clock.get(m_time.now());
    const double sinceSeek = m_time.now() - m_seekIssuedAt;
    m_time.manual = manual;
    m_clock.set(media, m_time.now());
    // A seek still running counts from its call on the new time source too (the test clock
    // has not moved since then).
    m_seekIssuedAt = manual ? m_time.now() : m_time.now() - sinceSeek;
    for (ZupStep &step : m_cmdSteps)
        step.issuedAt = m_time.now();
    ++m_commandCount;
    m_presenterCond.notify_all();
}

void ZupPlayerCore::advanceClock(double seconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_time.manual || seconds <= 0)
        return;
    m_time.manualNow += seconds;
    ++m_commandCount;
    m_presenterCond.notify_all();
    audioCommandLocked(lock, AudioCommand::Advance, seconds);
}

bool ZupPlayerCore::busy()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_abort
            && (m_presenterSeen != m_commandCount || !m_presenterIdle || !m_mailbox.empty());
}

double ZupPlayerCore::clockTime()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clock.get(m_time.now());
}

std::vector<ZupEvent> ZupPlayerCore::takeEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ZupEvent> events = m_mailbox.take();
    m_presenterCond.notify_all();
    return events;
}

void ZupPlayerCore::postLocked(ZupEvent &&event)
{
    m_mailbox.post(std::move(event), m_time.manual);
    if (wakeGui && m_mailbox.claimWake())
        wakeGui();
}

void ZupPlayerCore::setDisplaySize(const QSize &size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displaySize = size;
}
