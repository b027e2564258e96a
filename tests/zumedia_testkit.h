#ifndef ZUMEDIA_TESTKIT_H
#define ZUMEDIA_TESTKIT_H

// Test sources made at test time with the ffmpeg command, rather than shipped.

#include <QProcess>
#include <QString>

namespace ZuTest {

/// An H.264 file of \a seconds of the moving test pattern at \a size ("320x240"), 25 frames per
/// second, a keyframe every \a keyframeInterval frames. True when ffmpeg made it.
inline bool makeTestVideo(const QString &path, const QString &size, int seconds,
                          int keyframeInterval)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                  QString::number(keyframeInterval), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit
            && ffmpeg.exitCode() == 0;
}

} // namespace ZuTest

#endif // ZUMEDIA_TESTKIT_H
