/*
 * Runs the core's reader loop on its own thread; started without a core, the thread ends at once.
 */
#include "zupdatareceiverthread.h"

#include "zupplayercore_p.h"

ZupDataReceiverThread::ZupDataReceiverThread(QObject *parent) : QThread(parent) { }

ZupDataReceiverThread::~ZupDataReceiverThread()
{
    // wait() blocks until run() returns, so the abort must come first.
    if (m_core)
        m_core->abort();
    wait();
}

double ZupDataReceiverThread::pos() const
{
    return m_pos.load(std::memory_order_relaxed);
}

void ZupDataReceiverThread::setCore(const std::shared_ptr<ZupPlayerCore> &core)
{
    m_core = core;
}

void ZupDataReceiverThread::run()
{
    if (const std::shared_ptr<ZupPlayerCore> core = m_core)
        core->readerLoop();
}
