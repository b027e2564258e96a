/*
 * Runs one export at a time on a worker thread and reports back through signals. start() copies
 * the current settings into a job, so the worker never reads the members the setters change. The
 * worker posts progress, notices and the final result as queued calls, and deliver() turns that
 * result into finished() or failed() on the exporter's thread. Cancelling only raises a shared
 * flag that the job polls.
 */
#include "zuexporter.h"

#include "zuexportjob_p.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

constexpr qint64 kEstimateAfterMs = 500; // the first moments say little about the rest

} // namespace

ZuExporter::ZuExporter(QObject *parent) : QObject(parent) { }

ZuExporter::~ZuExporter()
{
    // A QThread must not be deleted while it runs, so the flag is raised first to shorten the
    // wait.
    if (m_thread) {
        cancel();
        m_thread->wait();
        delete m_thread;
    }
}

void ZuExporter::setSource(const QString &path)
{
    m_source = path;
}

void ZuExporter::setSegments(const QList<ZuExportSegment> &segments, TimeUnit unit)
{
    m_segments = segments;
    m_unit = unit;
}

bool ZuExporter::start()
{
    if (m_running)
        return false;
    // The previous run posts its result just before its thread ends, so that thread may still be
    // winding down here; wait() makes the delete valid.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_running = true;
    m_files.clear();
    m_written.clear();

    ZuExportJob::Settings settings;
    settings.source = m_source;
    // The job takes microseconds: a start of 1500 in Milliseconds becomes 1500000, a start of 2 in
    // Seconds becomes 2000000.
    const qint64 unitUs = m_unit == Milliseconds ? 1000 : 1000000;
    for (const ZuExportSegment &s : qAsConst(m_segments))
        settings.segments.append({s.start * unitUs, s.end * unitUs});
    settings.joined = m_joined;
    settings.mode = m_mode;
    settings.folder = m_folder;
    settings.pattern = m_pattern;
    settings.container = m_container;
    settings.overwrite = m_overwrite;
    settings.quality = m_quality;
    settings.speed = m_speed;

    // The worker holds its own reference, so the flag outlives the reset of m_cancel in deliver().
    auto cancelFlag = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancelFlag;
    m_thread = QThread::create([this, settings, cancelFlag] {
        QElapsedTimer clock;
        clock.start();
        ZuExportJob::Callbacks callbacks;
        callbacks.cancelled = [cancelFlag] { return cancelFlag->load(); };
        // Everything below reaches the exporter as a queued call on its own thread; the
        // destructor waits for this thread, so the object outlives every posting.
        callbacks.progress = [this, &clock](double fraction, int segment) {
            const qint64 elapsed = clock.elapsed();
            // Assumes a steady pace: 2000 ms spent on a fraction of 0.25 leaves 2000 * 0.75 / 0.25
            // = 6000 ms. The check for zero also guards the division.
            const qint64 left = fraction > 0.0 && elapsed >= kEstimateAfterMs
                    ? qint64(double(elapsed) * (1.0 - fraction) / fraction)
                    : -1;
            QMetaObject::invokeMethod(
                    this,
                    [this, fraction, segment, left] {
                        if (m_running)
                            Q_EMIT progress(fraction, segment, left);
                    },
                    Qt::QueuedConnection);
        };
        callbacks.notice = [this](const QString &message) {
            QMetaObject::invokeMethod(
                    this, [this, message] { Q_EMIT notice(message); }, Qt::QueuedConnection);
        };
        ZuExportJob job(settings, callbacks);
        const bool ok = job.run();
        const QString error = job.error();
        const QStringList files = job.files();
        const QList<ZuExportSegment> written = job.written();
        QMetaObject::invokeMethod(
                this, [this, ok, error, files, written] { deliver(ok, error, files, written); },
                Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("zu_export"));
    m_thread->start();
    return true;
}

void ZuExporter::cancel()
{
    if (m_cancel)
        m_cancel->store(true);
}

void ZuExporter::deliver(bool ok, const QString &error, const QStringList &files,
                         const QList<ZuExportSegment> &written)
{
    // Cleared before any signal, so a slot connected to failed() or finished() can call start()
    // again at once.
    m_running = false;
    m_cancel.reset();
    if (!ok) {
        Q_EMIT failed(error);
        return;
    }
    m_files = files;
    m_written = written;
    Q_EMIT progress(1.0, int(m_segments.size()) - 1, 0);
    Q_EMIT finished(files);
}
