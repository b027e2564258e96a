#ifndef ZUTRACE_H
#define ZUTRACE_H

#include "zupclip_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

/// Appends one line, formatted printf-style under \a format (at most 1023 bytes are kept), to
/// the trace log in the temporary directory. Failures are silent; always returns true.
ZUPCLIP_EXPORT bool traceWrite(const QString &format, ...);

/// The trace log's path for an executable at \a applicationFilePath: the executable's name in
/// QDir::tempPath() with ".1.log" appended; empty when the path names no file in a directory, or
/// when there is no temporary directory (TMPDIR names none that exists).
ZUPCLIP_EXPORT QString traceLogPath(const QString &applicationFilePath);
/// The same for the running application.
ZUPCLIP_EXPORT QString traceLogPath();
/// The backup that holds a full copy of a log of 8192 bytes or more (".2.log").
ZUPCLIP_EXPORT QString traceBackupPath(const QString &logPath);

namespace ZuTrace {
/// The part of \a path after its last directory separator, at compile time.
constexpr const char *baseName(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}
} // namespace ZuTrace

/// Marks an unexpected situation: appends "FILE(LINE): in FUNCTION : yyyy/MM/dd hh:mm:ss 00000000"
/// and an empty line to the trace log.
#define TRACE_POINT() \
    do { \
        const QByteArray zuTraceTime_ = QDateTime::currentDateTime() \
                                                .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) \
                                                .toLocal8Bit(); \
        traceWrite(QStringLiteral("%s(%d): in %s : %s %08x"), ZuTrace::baseName(__FILE__), \
                   __LINE__, __func__, zuTraceTime_.constData(), 0); \
        traceWrite(QString()); \
    } while (false)

#endif // ZUTRACE_H
