#include "zutrace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#    include <fcntl.h>
#    include <sys/stat.h>
#    include <unistd.h>
#endif

namespace {

constexpr int kBufferBytes = 1024;
constexpr qint64 kBackupThresholdBytes = 8192;

#ifdef Q_OS_UNIX
// The log lives under a predictable name in a shared directory, so anyone could plant a link
// (or a hard link to one of our files) there first. Open only a plain file of our own, never
// through a link.
int openOwnFile(const QString &path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()
        || st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Replaces the backup with a full copy of the log read from the descriptor already checked.
void writeBackup(int logFd, const QString &backupPath)
{
    const QByteArray name = QFile::encodeName(backupPath);
    ::unlink(name.constData());
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600);
    if (out < 0)
        return;
    char chunk[8192];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(logFd, chunk, sizeof chunk, offset);
        if (got <= 0)
            break;
        offset += got;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::write(out, chunk + done, size_t(got - done));
            if (put <= 0) {
                ::close(out);
                return;
            }
            done += put;
        }
    }
    ::close(out);
}
#endif

} // namespace

QString traceLogPath(const QString &applicationFilePath)
{
    if (applicationFilePath.isEmpty())
        return QString();
    const int slash = applicationFilePath.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QString();
    // Empty when TMPDIR names no existing directory: the log would otherwise land in the root
    // of the file system.
    const QString dir = QDir::tempPath();
    if (dir.isEmpty())
        return QString();
    return dir + applicationFilePath.mid(slash) + QStringLiteral(".1.log");
}

QString traceLogPath()
{
    return traceLogPath(QCoreApplication::applicationFilePath());
}

QString traceBackupPath(const QString &logPath)
{
    QString backup = logPath;
    const int one = backup.lastIndexOf(QLatin1Char('1'));
    if (one >= 0)
        backup[one] = QLatin1Char('2');
    return backup;
}

// The format is a reference only to keep the interface every caller uses; va_start is given it
// as GCC and Clang both support, since they ignore the named parameter.
#if defined(__clang__)
#    pragma clang diagnostic push
#    pragma clang diagnostic ignored "-Wvarargs"
#endif
bool traceWrite(const QString &format, ...)
{
    char buffer[kBufferBytes];
    std::memset(buffer, 0, sizeof buffer);
    const QByteArray localFormat = format.toLocal8Bit();
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, localFormat.constData(), args);
    va_end(args);

    const QString logPath = traceLogPath();
    if (logPath.isEmpty())
        return true;

    QFile file;
#ifdef Q_OS_UNIX
    const int fd = openOwnFile(logPath, O_RDWR | O_APPEND | O_CREAT);
    if (fd < 0)
        return true;
    if (!file.open(fd, QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return true;
    }
#else
    file.setFileName(logPath);
    if (!file.open(QIODevice::Append))
        return true;
#endif
    {
        QTextStream stream(&file);
        stream << QString::fromUtf8(buffer) << QStringLiteral("\n");
    }
    file.flush();
    const qint64 size = file.size();
#ifdef Q_OS_UNIX
    if (size >= kBackupThresholdBytes)
        writeBackup(fd, traceBackupPath(logPath));
    file.close();
#else
    file.close();
    if (size >= kBackupThresholdBytes) {
        QFile::remove(traceBackupPath(logPath));
        QFile::copy(logPath, traceBackupPath(logPath));
    }
#endif
    return true;
}
#if defined(__clang__)
#    pragma clang diagnostic pop
#endif
