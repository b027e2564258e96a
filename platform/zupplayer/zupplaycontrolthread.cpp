/*
 * Passes queries and clock commands on to a shared player core and runs that core's presenter loop
 * as the thread's body. Without a core the getters answer zero, false or an empty size, and run()
 * returns at once, so setCore() has to come before start().
 */
#include "zupplaycontrolthread.h"

#include "zupplayercore_p.h"

ZupPlayControlThread::ZupPlayControlThread(QObject *parent) : QThread(parent) { }

ZupPlayControlThread::~ZupPlayControlThread()
{
    // wait() blocks until run() returns, so the presenter is told to stop first.
    if (m_core)
        m_core->abort();
    wait();
}

qint64 ZupPlayControlThread::startTime() const
{
    return m_core ? m_core->info.startMs : 0;
}

qint64 ZupPlayControlThread::duration() const
{
    return m_core ? m_core->info.durationMs : 0;
}

bool ZupPlayControlThread::hasVideo() const
{
    return m_core && m_core->info.hasVideo;
}

bool ZupPlayControlThread::hasAudio() const
{
    return m_core && m_core->info.hasAudio;
}

QSize ZupPlayControlThread::videoSize() const
{
    return m_core ? m_core->info.videoSize : QSize();
}

double ZupPlayControlThread::frameRate() const
{
    return m_core ? m_core->info.frameRate : 0.0;
}

void ZupPlayControlThread::setManualClock(bool manual)
{
    // Remembered even without a core, so that setCore() can apply it to the next one.
    m_manualClock = manual;
    if (m_core)
        m_core->setManualClock(manual);
}

bool ZupPlayControlThread::isManualClock() const
{
    return m_manualClock;
}

void ZupPlayControlThread::advanceClock(qint64 ms)
{
    if (m_core)
        m_core->advanceClock(double(ms) / 1000.0);
}

double ZupPlayControlThread::clockTime() const
{
    return m_core ? m_core->clockTime() : 0.0;
}

void ZupPlayControlThread::setCore(const std::shared_ptr<ZupPlayerCore> &core)
{
    m_core = core;
    if (m_core)
        m_core->setManualClock(m_manualClock);
}

void ZupPlayControlThread::run()
{
    // The local copy keeps the core alive while the loop runs, even if m_core is replaced.
    if (const std::shared_ptr<ZupPlayerCore> core = m_core)
        core->presenterLoop();
}
