#ifndef ZUPLAYER_TESTKIT_H
#define ZUPLAYER_TESTKIT_H

// Shared by the player suites: the frame number every test picture carries in its bottom row of
// 16 cells (white for a set bit, most significant first), written by the synthetic source and by
// makeFrame() for the videos the tests encode themselves.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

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
