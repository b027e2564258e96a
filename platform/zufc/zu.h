#ifndef ZU_H
#define ZU_H

#include "zufc_global.h"

#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

/// Small services shared by every window of the application.
namespace Zu {

/// Centres \a widget over its parent window, or on the screen it is on when it has none.
ZUFC_EXPORT void moveCenter(QWidget *widget);

/// Nine-patch scaling: returns a pixmap of exactly \a size whose border strips (\a left, \a top,
/// \a right, \a bottom pixels of \a source) keep their pixels; only the edges and the centre
/// stretch. Borders larger than the target shrink proportionally. A null source gives a
/// transparent pixmap of \a size; an empty size gives a null pixmap.
ZUFC_EXPORT QPixmap scaleBorderImage(const QPixmap &source, const QSize &size, int left, int top,
                                     int right, int bottom);

/// A private per-user directory for temporary files (thumbnails and the like), created on first
/// use with mode 0700. It never is a path another user could have planted: a directory that is a
/// link, is not ours, or is open to others is passed over for a fresh one. Never ends with a
/// separator, and is never empty or the root: when TMPDIR names no usable directory, that
/// directory is returned as it is, and writing there fails.
ZUFC_EXPORT QString tempPath();

} // namespace Zu

#endif // ZU_H
