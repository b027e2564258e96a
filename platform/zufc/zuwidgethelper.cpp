/*
 * Watches a window through an event filter, restores its geometry at the first Show and saves it
 * when the window is hidden. Both go through ZuPref under keys built by geometryKey(), so the
 * object name should be set before the window is first shown and then stay. Stored geometry is
 * ignored until enableRestoreFrameGeometry() turns it on; the default size is applied regardless.
 */
#include "zuwidgethelper.h"

#include "zupref.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

ZuWidgetHelper::ZuWidgetHelper(QWidget *window) : QObject(nullptr), m_window(window)
{
    if (m_window)
        m_window->installEventFilter(this);
}

ZuWidgetHelper::~ZuWidgetHelper()
{
    if (m_window && m_window->isVisible())
        saveGeometry();
}

void ZuWidgetHelper::setDefaultSize(const QSize &size)
{
    m_defaultSize = size;
}

void ZuWidgetHelper::enableRestoreFrameGeometry(bool enable, bool restorePosition, bool restoreSize)
{
    m_restoreEnabled = enable;
    m_restorePosition = restorePosition;
    m_restoreSize = restoreSize;
}

void ZuWidgetHelper::setAllWindowTitle(const QString &title)
{
    if (!m_window)
        return;
    m_window->setWindowTitle(title);
    Q_EMIT windowTitleChanged(title);
}

QString ZuWidgetHelper::geometryKey() const
{
    if (!m_window)
        return QString();
    // A window of class ZuWidget named "main" gets "geometry/ZuWidget_main"; unnamed windows of
    // one class share a key.
    QString key = QStringLiteral("geometry/") + QLatin1String(m_window->metaObject()->className());
    if (!m_window->objectName().isEmpty())
        key += QLatin1Char('_') + m_window->objectName();
    return key;
}

void ZuWidgetHelper::saveGeometry()
{
    if (!m_window || !m_restoreEnabled || !m_window->isWindow())
        return;
    // Position and size are separate entries, so each can be restored without the other.
    ZuPref::setValue(geometryKey() + QStringLiteral("/pos"), m_window->pos(), false);
    ZuPref::setValue(geometryKey() + QStringLiteral("/size"), m_window->size(), false);
}

void ZuWidgetHelper::restoreGeometry()
{
    if (!m_window || !m_window->isWindow())
        return;
    QSize size = m_defaultSize;
    if (m_restoreEnabled && m_restoreSize) {
        // A missing entry reads as an invalid size, and the default size stays.
        const QSize stored = ZuPref::value(geometryKey() + QStringLiteral("/size")).toSize();
        if (stored.isValid() && !stored.isEmpty())
            size = stored;
    }
    // A stored 800 x 600 with a minimum hint of 900 x 500 opens at 900 x 600 if layout and screen
    // allow. With neither a stored nor a default size, the window keeps its own.
    if (size.isValid() && !size.isEmpty()) {
        // Never open smaller than the contents need (longer texts of another language, a larger
        // font), as far as the screen allows.
        size = size.expandedTo(m_window->minimumSize()).expandedTo(m_window->minimumSizeHint());
        if (const QLayout *layout = m_window->layout())
            size.setWidth(qMax(size.width(), layout->sizeHint().width()));
        if (const QScreen *screen = m_window->screen())
            size = size.boundedTo(screen->availableGeometry().size());
        m_window->resize(size.boundedTo(m_window->maximumSize()));
    }

    if (m_restoreEnabled && m_restorePosition) {
        const QVariant stored = ZuPref::value(geometryKey() + QStringLiteral("/pos"));
        if (stored.isValid()) {
            // The resize above comes first, because the test uses the centre of the window at its
            // new size: position (1900, 100) with 800 x 600 needs a screen at x = 2299.
            const QPoint pos = stored.toPoint();
            // A screen that was unplugged since must not leave the window out of reach.
            if (QGuiApplication::screenAt(QRect(pos, m_window->size()).center()))
                m_window->move(pos);
        }
    }
}

bool ZuWidgetHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // Later Show events keep the geometry the user has set since.
            if (!m_restored) {
                m_restored = true;
                restoreGeometry();
            }
            break;
        case QEvent::Hide:
            if (m_window->isWindow() && !m_window->isMinimized())
                saveGeometry();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
