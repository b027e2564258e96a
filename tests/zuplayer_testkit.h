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
#include <QVector>

#include <cstring>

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

/// The mean difference per colour channel between two pictures of one size.
inline double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += qAbs(qRed(p[col]) - qRed(q[col])) + qAbs(qGreen(p[col]) - qGreen(q[col]))
                    + qAbs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    return double(sum) / (3.0 * qMax(1, x.width() * x.height()));
}

/// The share of pixels (0 to 1) of which some colour channel differs by more than \a tolerance
/// between two pictures of one size: a wrong picture shows as a large share, the rounding of
/// another colour conversion as none.
inline double differingShare(const QImage &a, const QImage &b, int tolerance = 40)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            differing += qAbs(qRed(p[col]) - qRed(q[col])) > tolerance
                    || qAbs(qGreen(p[col]) - qGreen(q[col])) > tolerance
                    || qAbs(qBlue(p[col]) - qBlue(q[col])) > tolerance;
        }
    }
    return double(differing) / qMax(1, x.width() * x.height());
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
    QString codec = QStringLiteral("libx264"); ///< another encoder gets only gop and extraArgs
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
    const bool x264 = encoding.codec == QLatin1String("libx264");
    args << QStringLiteral("-c:v") << encoding.codec;
    if (x264)
        args << QStringLiteral("-preset") << QStringLiteral("veryfast");
    if (encoding.gop > 0)
        args << QStringLiteral("-g") << QString::number(encoding.gop);
    if (encoding.fixedGop && x264)
        args << QStringLiteral("-keyint_min") << QString::number(encoding.gop)
             << QStringLiteral("-sc_threshold") << QStringLiteral("0");
    if (encoding.bFrames >= 0 && x264)
        args << QStringLiteral("-bf") << QString::number(encoding.bFrames);
    if (x264)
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

/// Every picture of the video stream of \a path as ffmpeg decodes it on one thread, at
/// \a size (the video's own), in presentation order; empty when ffmpeg failed.
inline QVector<QImage> referenceFrames(const QString &path, QSize size,
                                       const QStringList &inputArgs = {})
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-threads"),
                             QStringLiteral("1")}
                         + inputArgs
                         + QStringList{QStringLiteral("-i"), path, QStringLiteral("-map"),
                                       QStringLiteral("0:v:0"), QStringLiteral("-vsync"),
                                       QStringLiteral("passthrough"), QStringLiteral("-f"),
                                       QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                       QStringLiteral("bgra"), QStringLiteral("-")});
    QVector<QImage> frames;
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return frames;
    const QByteArray data = ffmpeg.readAllStandardOutput();
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    for (qint64 at = 0; bytes > 0 && at + bytes <= data.size(); at += bytes) {
        QImage frame(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(frame.scanLine(y), data.constData() + at + qint64(y) * size.width() * 4,
                        size_t(size.width()) * 4);
        frames.append(frame);
    }
    return frames;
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
