#include "zu.h"

#include <QDir>
#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <qdrawutil.h>

#ifdef Q_OS_UNIX
#    include <cerrno>
#    include <cstdlib>
#    include <sys/stat.h>
#    include <unistd.h>
#endif

namespace Zu {

void moveCenter(QWidget *widget)
{
    if (!widget)
        return;
    QRect area;
    const QWidget *parentWindow = widget->parentWidget() ? widget->parentWidget()->window()
                                                         : nullptr;
    if (parentWindow && parentWindow != widget && parentWindow->isVisible()) {
        area = parentWindow->frameGeometry();
    } else {
        QScreen *screen = widget->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    QRect frame = widget->frameGeometry();
    frame.moveCenter(area.center());
    widget->move(frame.topLeft());
}

QPixmap scaleBorderImage(const QPixmap &source, const QSize &size, int left, int top, int right,
                         int bottom)
{
    if (size.isEmpty())
        return QPixmap();

    const qreal dpr = source.isNull() ? 1.0 : source.devicePixelRatio();
    QPixmap result(size * dpr);
    result.setDevicePixelRatio(dpr);
    result.fill(Qt::transparent);
    if (source.isNull())
        return result;

    const QSize sourceSize = source.size() / dpr;
    left = qMax(0, left);
    right = qMax(0, right);
    top = qMax(0, top);
    bottom = qMax(0, bottom);
    // The source cannot give more border than it has.
    if (left + right > sourceSize.width()) {
        left = right = sourceSize.width() / 2;
    }
    if (top + bottom > sourceSize.height()) {
        top = bottom = sourceSize.height() / 2;
    }

    // A target narrower than the two borders shows each border cut proportionally.
    QMargins target(left, top, right, bottom);
    if (left + right > size.width() && left + right > 0) {
        target.setLeft(size.width() * left / (left + right));
        target.setRight(size.width() - target.left());
    }
    if (top + bottom > size.height() && top + bottom > 0) {
        target.setTop(size.height() * top / (top + bottom));
        target.setBottom(size.height() - target.top());
    }

    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    qDrawBorderPixmap(&painter, QRect(QPoint(0, 0), size), target, source,
                      QRect(QPoint(0, 0), source.size()), QMargins(left, top, right, bottom) * dpr,
                      QTileRules(Qt::StretchTile));
    painter.end();
    return result;
}

#ifdef Q_OS_UNIX
namespace {

// A directory is ours to use only if it is a real directory (not a link), owned by us and closed
// to everyone else.
bool isPrivateDirectory(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0077) != 0) {
        // Ours but too open (an old umask): close it rather than give it up.
        if (::chmod(path.constData(), 0700) != 0)
            return false;
    }
    return true;
}

} // namespace
#endif

QString tempPath()
{
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    QString base = QDir::tempPath();
    if (base.isEmpty()) {
        // QDir::tempPath() is empty when TMPDIR names no existing directory. Building on that
        // would put our directory (and every file in it) at the root of the file system, which
        // root may write to; instead stay with the directory the environment names, so that
        // whatever cannot be written there simply fails.
        const QByteArray named = qgetenv("TMPDIR");
        return QDir::cleanPath(named.isEmpty() ? QStringLiteral("/tmp") : QFile::decodeName(named));
    }
#ifdef Q_OS_UNIX
    const QString preferred = base + QStringLiteral("/zupclip-") + QString::number(::getuid());
    const QByteArray encoded = QFile::encodeName(preferred);
    if (::mkdir(encoded.constData(), 0700) == 0 || errno == EEXIST) {
        if (isPrivateDirectory(encoded))
            return preferred;
    }
    // The predictable name is taken by someone else: use an unpredictable one for this process.
    static QString fallback;
    if (!fallback.isEmpty() && isPrivateDirectory(QFile::encodeName(fallback)))
        return fallback;
    QByteArray pattern = QFile::encodeName(preferred + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data())) {
        fallback = QFile::decodeName(pattern);
        return fallback;
    }
    return base;
#else
    const QString dir = base + QStringLiteral("/zupclip");
    QDir().mkpath(dir);
    return dir;
#endif
}

} // namespace Zu
