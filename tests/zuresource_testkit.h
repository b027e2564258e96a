#ifndef ZURESOURCE_TESTKIT_H
#define ZURESOURCE_TESTKIT_H

// What a process holds, read from /proc/self: for the suites that check that long sessions and
// many windows leave nothing behind.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

#if defined(__GLIBC__)
#    include <malloc.h>
#endif

namespace ZuTest {

/// One look at the process.
struct ResourceSample
{
    qint64 seconds = 0; ///< since the run began
    qint64 rssKiB = 0; ///< resident memory
    int threads = 0;
    int openFiles = 0;
    int tempFiles = 0; ///< files under the temporary directory watched, thumbnails included
    int thumbnails = 0; ///< of which *.bmp
    /// What malloc hands out now, and what it holds from the system for that (all arenas): a
    /// resident size that grows while the first stays flat is the allocator's, not a leak.
    qint64 heapInUseKiB = 0;
    qint64 heapHeldKiB = 0;
};

/// Resident memory in KiB (VmRSS), 0 where /proc is missing.
inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

inline int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                       .size());
}

/// Descriptors open now (the listing's own descriptor is closed again before it returns).
inline int openFileCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                       .size())
            - 1;
}

/// Looks at the process. Qt's global thread pool (image scaling and conversion run there) keeps
/// idle threads, each with its wake-up descriptor, for half a minute, up to its bound: they are
/// let go first, so that what is counted is what the process holds for good.
inline ResourceSample sampleResources(const QString &tempDir, qint64 seconds)
{
    QThreadPool::globalInstance()->waitForDone(5000);
    ResourceSample s;
    s.seconds = seconds;
    s.rssKiB = residentKiB();
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 heap = mallinfo2();
    s.heapInUseKiB = qint64((heap.uordblks + heap.hblkhd) / 1024);
    s.heapHeldKiB = qint64((heap.arena + heap.hblkhd) / 1024);
#endif
    // A thread or a descriptor that is there only for a moment (a write in flight) is no
    // leak: the least of three looks, a few milliseconds apart, is taken.
    s.threads = threadCount();
    s.openFiles = openFileCount();
    for (int i = 0; i < 2; ++i) {
        QThread::msleep(5);
        s.threads = std::min(s.threads, threadCount());
        s.openFiles = std::min(s.openFiles, openFileCount());
    }
    // The trace log and its one backup are bounded by design and not counted.
    QDirIterator it(tempDir, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        if (name.endsWith(QLatin1String(".log")))
            continue;
        ++s.tempFiles;
        if (name.endsWith(QLatin1String(".bmp")))
            ++s.thumbnails;
    }
    return s;
}

inline void printSampleHeader()
{
    std::printf("%8s %10s %8s %8s %8s %8s %10s %10s\n", "t/s", "RSS/KiB", "threads", "files",
                "temp", "thumbs", "heap/KiB", "held/KiB");
}

inline void printSample(const ResourceSample &s)
{
    std::printf("%8lld %10lld %8d %8d %8d %8d %10lld %10lld\n", s.seconds, s.rssKiB, s.threads,
                s.openFiles, s.tempFiles, s.thumbnails, s.heapInUseKiB, s.heapHeldKiB);
    std::fflush(stdout);
}

} // namespace ZuTest

#endif // ZURESOURCE_TESTKIT_H
