// Segment thumbnails: the snapshots the player takes, saved for the rows and the host.

#include "zuclipdialog.h"
#include "zuclipdialog_p.h"

#include "zucliphistory.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"
#include "zuthumbnailfiles.h"
#include "zutrace.h"

#include <QDebug>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

QString ZuClipDialog::saveThumbnail(const QImage &image)
{
    const QString path = thumbnails->save(image);
    // Whatever picture the new one replaces goes once nothing refers to it.
    thumbnails->collectLater();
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
