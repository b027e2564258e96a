// Shared by the demo host's suites: the test video they open, and the set-up a copy of a suite
// does when it stands in for the demo program on an X server.
#ifndef CLIPEDIT_TESTKIT_H
#define CLIPEDIT_TESTKIT_H

#include <zupref.h>

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace ClipEditTest {

/// Writes \a seconds of FFmpeg's second test pattern at \a size, 25 fps H.264 with a keyframe
/// every second, to \a path; false when ffmpeg could not.
inline bool makeTestVideo(const QString &path, const QString &size, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit
            && ffmpeg.exitCode() == 0;
}

/// Before the application object: the scaling the demo program asks for.
inline void prepareDemoLikeApplication()
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
}

/// After it: names like the demo's, preferences of its own, empty.
inline void setUpDemoLikeApplication(const QString &organisation)
{
    QApplication::setOrganizationName(organisation);
    QApplication::setApplicationName(QStringLiteral("clipedit"));
    QStandardPaths::setTestModeEnabled(true);
    ZuPref::settings()->clear();
}

} // namespace ClipEditTest

#endif // CLIPEDIT_TESTKIT_H
