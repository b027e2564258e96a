#ifndef ZUFAULT_TESTKIT_H
#define ZUFAULT_TESTKIT_H

// Faults of the file system for the suites that write to the temporary directory: a temporary
// directory that cannot be used, and a full disk. Both are real failures of the system calls, not
// stand-ins, and both work for every user: permission bits would not, since the tests may run as
// root, whom they do not stop.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/resource.h>

namespace ZuFaultTest {

/// Points TMPDIR (which QDir::tempPath() and so Zu::tempPath() read on every call) at \a path
/// while it lives.
class ScopedTempDir
{
public:
    explicit ScopedTempDir(const QString &path) : m_saved(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~ScopedTempDir() { qputenv("TMPDIR", m_saved); }
    ScopedTempDir(const ScopedTempDir &) = delete;
    ScopedTempDir &operator=(const ScopedTempDir &) = delete;

private:
    QByteArray m_saved;
};

/// A directory path that can be neither created nor written into: its parent, made in \a dir, is
/// a plain file, so every mkdir and open beneath it fails with ENOTDIR.
inline QString pathUnderFile(const QString &dir)
{
    const QString file = QDir(dir).filePath(QStringLiteral("not-a-directory"));
    QFile plain(file);
    if (!plain.open(QIODevice::WriteOnly))
        return QString();
    plain.write("a plain file\n");
    return file + QStringLiteral("/tmp");
}

/// A full disk while it lives: every write that would make a regular file larger than \a bytes
/// fails with EFBIG (RLIMIT_FSIZE of this process; pipes such as the test's output are not
/// limited). Files can still be created and written up to the limit, as on a disk that fills up
/// during the write. SIGXFSZ, which such a write raises and which would end the process, is
/// ignored meanwhile.
class DiskFull
{
public:
    explicit DiskFull(rlim_t bytes)
    {
        m_active = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        if (!m_active)
            return;
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~DiskFull()
    {
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        if (m_savedHandler != SIG_ERR)
            std::signal(SIGXFSZ, m_savedHandler);
    }
    DiskFull(const DiskFull &) = delete;
    DiskFull &operator=(const DiskFull &) = delete;

    bool isActive() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = SIG_ERR;
    bool m_active = false;
};

} // namespace ZuFaultTest

#endif // ZUFAULT_TESTKIT_H
