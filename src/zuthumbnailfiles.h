#ifndef ZUTHUMBNAILFILES_H
#define ZUTHUMBNAILFILES_H

#include "segmentinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QImage;

/// The thumbnail files one clip dialog wrote, and when each may go.
///
/// Every picture is a bitmap of its own in Zu::tempPath(), as hosts expect, written no wider than
/// kMaxWidthPx. A file this owner wrote is removed once nothing refers to it any more: no row
/// names it (the scan given at construction lists what the rows name) and nobody holds it with
/// retain(), as an undo history does for the picture a command would bring back. Removal runs
/// from the event loop after the change that superseded the file, so whoever superseded it can
/// still retain it. Files handed to the host (handOver()) are the host's from then on and are
/// never removed; closeDialog() removes every other file this owner wrote.
class ZuThumbnailFiles : public QObject
{
    Q_OBJECT
public:
    /// The widest thumbnail written, in pixels; narrower pictures keep their size.
    static constexpr int kMaxWidthPx = 320;

    /// \a referencedPaths lists the paths the dialog's rows name right now.
    explicit ZuThumbnailFiles(std::function<QSet<QString>()> referencedPaths,
                              QObject *parent = nullptr);
    ~ZuThumbnailFiles() override;

    /// Writes \a image (scaled down in proportion when wider than kMaxWidthPx) to a new file;
    /// the path, or an empty string when nothing complete could be written.
    QString save(const QImage &image);

    /// Keeps \a path on disk until as many release() calls; counted, so several holders may
    /// share a file. Paths this owner did not write are never removed anyway.
    void retain(const QString &path);
    void release(const QString &path);
    int retainCount(const QString &path) const;

    /// The host received these segments: their pictures stay on disk whatever happens next.
    void handOver(const QList<SegmentInfo> &segments);

    /// Whether \a path is a file this owner wrote and may still remove.
    bool owns(const QString &path) const;

    /// Asks for a sweep from the event loop; several requests make one sweep.
    void collectLater();
    /// Removes, now, every owned file that is neither named by a row nor retained.
    void collect();
    /// The dialog is done: removes every owned file, named or retained or not.
    void closeDialog();

private:
    void remove(const QString &path);

    std::function<QSet<QString>()> m_referencedPaths;
    QSet<QString> m_owned;
    QHash<QString, int> m_retained;
    bool m_collectPending = false;
};

#endif // ZUTHUMBNAILFILES_H
