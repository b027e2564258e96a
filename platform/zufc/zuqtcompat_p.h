#ifndef ZUQTCOMPAT_P_H
#define ZUQTCOMPAT_P_H

// The few calls that Qt 5.15 and Qt 6 spell differently, in one place, so that the rest of the
// sources build against either as they stand. Private to the libraries and their tests: nothing
// installed includes it.

#include <QDropEvent>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QString>
#include <QtGlobal>

namespace ZuQtCompat {

/// Where Qt's own translation catalogues (qtbase_*.qm) are installed.
inline QString qtTranslationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

/// Where a mouse event happened: in the receiver, in its window and on the screen.
inline QPointF position(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position();
#else
    return event->localPos();
#endif
}
inline QPointF windowPosition(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->scenePosition();
#else
    return event->windowPos();
#endif
}
inline QPointF globalPosition(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->globalPosition();
#else
    return event->screenPos();
#endif
}

/// Where a drag is over the receiver (drag move and drop events).
inline QPoint position(const QDropEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position().toPoint();
#else
    return event->pos();
#endif
}

/// The \a index-th key of \a sequence as one int, the key code with its modifiers.
inline int combinedKey(const QKeySequence &sequence, int index = 0)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return sequence[uint(index)].toCombined();
#else
    return sequence[uint(index)];
#endif
}

/// qBound() with every argument taken as a T: on Qt 6, qBound<T>(a, b, c) is ambiguous when the
/// arguments' types differ (it adds overloads for mixed types).
template<typename T>
constexpr T bound(const T &min, const T &value, const T &max)
{
    return qBound(min, value, max);
}

} // namespace ZuQtCompat

#endif // ZUQTCOMPAT_P_H
