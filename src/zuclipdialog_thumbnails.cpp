// Segment thumbnails: the snapshots the player takes, saved for the rows and the host.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

#include "zucliphistory.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <zu.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

QString ZuClipDialog::saveThumbnail(const QImage &image)
{
    if (image.isNull())
        return QString();
    const QString path = Zu::tempPath() + QDir::separator() + QUuid::createUuid().toString()
            + QStringLiteral(".bmp");
    // QImage::save(path) reports success on a full disk: the file is written out when it is
    // closed, after the image writer has finished. A picture counts only once all of it is on
    // disk; what part of one was written is removed, so that no record names a broken file.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    const bool written = image.save(&file, "BMP") && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return QString();
    }
    return path;
}

void ZuClipDialog::slotSnapshotFileArrived(int id, const QImage &image, double)
{
    // A snapshot for a state that undo or redo has since left would picture the wrong time.
    if (image.isNull() || history->isSnapshotStale(id))
        return;
    const QString path = saveThumbnail(image);
    if (path.isEmpty()) {
        TRACE_POINT();
        return;
    }
    if (ZuClipSegmentWidget *w = findWidget(id)) {
        w->slotThumbChanged(path);
        // The picture belongs to the step that asked for it.
        history->amend();
    }
}
