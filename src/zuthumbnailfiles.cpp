#include "zuthumbnailfiles.h"

#include <zu.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUuid>

ZuThumbnailFiles::ZuThumbnailFiles(std::function<QSet<QString>()> referencedPaths, QObject *parent)
    : QObject(parent), m_referencedPaths(std::move(referencedPaths))
{ }

ZuThumbnailFiles::~ZuThumbnailFiles()
{
    closeDialog();
}

QString ZuThumbnailFiles::save(const QImage &image)
{
    if (image.isNull())
        return QString();
    // A row shows a few dozen pixels and a host's list not many more: a full-size frame would
    // only fill the disk (2.7 MB for each 720p picture).
    const QImage picture = image.width() > kMaxWidthPx
            ? image.scaledToWidth(kMaxWidthPx, Qt::SmoothTransformation)
            : image;
    const QString path = Zu::tempPath() + QDir::separator() + QUuid::createUuid().toString()
            + QStringLiteral(".bmp");
    // QImage::save(path) reports success on a full disk: the file is written out when it is
    // closed, after the image writer has finished. A picture counts only once all of it is on
    // disk; what part of one was written is removed, so that no record names a broken file.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    const bool written = picture.save(&file, "BMP") && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return QString();
    }
    m_owned.insert(path);
    return path;
}

void ZuThumbnailFiles::retain(const QString &path)
{
    if (!path.isEmpty())
        ++m_retained[path];
}

void ZuThumbnailFiles::release(const QString &path)
{
    const auto it = m_retained.find(path);
    if (it == m_retained.end())
        return;
    if (--it.value() <= 0) {
        m_retained.erase(it);
        collectLater();
    }
}

int ZuThumbnailFiles::retainCount(const QString &path) const
{
    return m_retained.value(path);
}

void ZuThumbnailFiles::handOver(const QList<SegmentInfo> &segments)
{
    for (const SegmentInfo &info : segments)
        m_owned.remove(info.thumbPath);
}

bool ZuThumbnailFiles::owns(const QString &path) const
{
    return m_owned.contains(path);
}

void ZuThumbnailFiles::collectLater()
{
    if (m_collectPending)
        return;
    m_collectPending = true;
    QTimer::singleShot(0, this, &ZuThumbnailFiles::collect);
}

void ZuThumbnailFiles::collect()
{
    m_collectPending = false;
    if (m_owned.isEmpty())
        return;
    const QSet<QString> referenced = m_referencedPaths ? m_referencedPaths() : QSet<QString>();
    const QSet<QString> owned = m_owned;
    for (const QString &path : owned) {
        if (!referenced.contains(path) && !m_retained.contains(path))
            remove(path);
    }
}

void ZuThumbnailFiles::closeDialog()
{
    const QSet<QString> owned = m_owned;
    for (const QString &path : owned)
        remove(path);
    m_retained.clear();
}

void ZuThumbnailFiles::remove(const QString &path)
{
    m_owned.remove(path);
    QFile::remove(path);
}
