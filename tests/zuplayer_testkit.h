#ifndef ZUPLAYER_TESTKIT_H
#define ZUPLAYER_TESTKIT_H

// Shared by the player suites: the frame number every test picture carries in its bottom row of
// 16 cells (white for a set bit, most significant first), written by the synthetic source and by
// makeFrame() for the videos the tests encode themselves, and the ffmpeg runs that encode them.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace ZuPlayerTest {

/// The frame number a picture carries, -1 for a null picture.
inline int frameNumber(const QImage &image)
{
    if (image.isNull())
        return -1;
    const int cell = image.width() / 16;
    const int band = qMin(cell, image.height() / 4);
    int number = 0;
    for (int k = 0; k < 16; ++k) {
        // The middle of each cell, exactly: on a scaled picture the cells are not whole pixels.
        const int x = (2 * k + 1) * image.width() / 32;
        const QRgb px = image.pixel(x, image.height() - band / 2);
        number = number * 2 + (qGray(px) > 128 ? 1 : 0);
    }
    return number;
}

/// A picture of \a width x \a height carrying \a index, with a background that changes per frame.
inline QImage makeFrame(int index, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(60 + (index * 7) % 120, 90, 140));
    const int cell = width / 16;
    for (int k = 0; k < 16; ++k) {
        const bool set = (index >> (15 - k)) & 1;
        for (int y = height - cell; y < height; ++y) {
            for (int x = k * cell; x < (k + 1) * cell; ++x)
                image.setPixel(x, y, set ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    return image;
}

/// Whether the ffmpeg program is installed (the suites make their media with it).
inline bool haveFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

/// Runs ffmpeg quietly with \a args, overwriting its output; true when it succeeded.
inline bool runFfmpeg(const QStringList &args, int timeoutMs = 60000)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")}
                         + args);
    return ffmpeg.waitForFinished(timeoutMs) && ffmpeg.exitCode() == 0;
}

/// A video of numbered frames (makeFrame()) as H.264 (libx264, yuv420p), for encodeFrames().
struct Encoding
{
    int width = 160;
    int height = 120;
    int rate = 25; ///< frames per second
    int frames = 0;
    int gop = 0; ///< a keyframe every this many frames; 0: the encoder's choice
    bool fixedGop = false; ///< keyframes exactly every gop frames, never at scene changes
    int bFrames = -1; ///< B-frames between references; -1: the encoder's choice
    QString sound; ///< a lavfi source for an AAC sound track; empty: none
    QStringList extraArgs; ///< output options before the file name
    int timeoutMs = 60000;
};

/// Encodes \a encoding into \a path, the frames piped to ffmpeg; true when the file was written.
inline bool encodeFrames(const QString &path, const Encoding &encoding)
{
    QStringList args{QStringLiteral("-f"),
                     QStringLiteral("rawvideo"),
                     QStringLiteral("-pix_fmt"),
                     QStringLiteral("bgra"),
                     QStringLiteral("-s"),
                     QStringLiteral("%1x%2").arg(encoding.width).arg(encoding.height),
                     QStringLiteral("-r"),
                     QString::number(encoding.rate),
                     QStringLiteral("-i"),
                     QStringLiteral("-")};
    if (!encoding.sound.isEmpty())
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << encoding.sound;
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("veryfast");
    if (encoding.gop > 0)
        args << QStringLiteral("-g") << QString::number(encoding.gop);
    if (encoding.fixedGop)
        args << QStringLiteral("-keyint_min") << QString::number(encoding.gop)
             << QStringLiteral("-sc_threshold") << QStringLiteral("0");
    if (encoding.bFrames >= 0)
        args << QStringLiteral("-bf") << QString::number(encoding.bFrames);
    args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (!encoding.sound.isEmpty())
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
             << QStringLiteral("128k");
    args << encoding.extraArgs << path;

    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")}
                         + args);
    if (!ffmpeg.waitForStarted())
        return false;
    for (int i = 0; i < encoding.frames; ++i) {
        const QImage frame = makeFrame(i, encoding.width, encoding.height);
        ffmpeg.write(reinterpret_cast<const char *>(frame.constBits()), frame.sizeInBytes());
        ffmpeg.waitForBytesWritten(-1);
    }
    ffmpeg.closeWriteChannel();
    return ffmpeg.waitForFinished(encoding.timeoutMs) && ffmpeg.exitCode() == 0
            && QFile::exists(path);
}

/// How many of the player's threads (all named "zu_media_...") run now; -1 where that cannot be
/// told. A player that has been destroyed leaves none behind.
inline int mediaThreads()
{
#ifdef Q_OS_LINUX
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("zu_media"))
            ++count;
    }
    return count;
#else
    return -1;
#endif
}

} // namespace ZuPlayerTest

#endif // ZUPLAYER_TESTKIT_H
