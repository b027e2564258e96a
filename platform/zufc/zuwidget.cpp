/*
 * Ties a frame to its geometry helper and to a timer that calls updateUiState(). The timer is a
 * child and goes with the widget, while the helper has no parent and is deleted by hand.
 */
#include "zuwidget.h"

#include "zuwidgethelper.h"

#include <QCloseEvent>
#include <QTimer>

ZuWidget::ZuWidget(QWidget *parent, Qt::WindowFlags flags, bool asWindow, bool frameless)
    : QFrame(parent,
             flags | (asWindow ? Qt::Window : Qt::Widget)
                     | (frameless ? Qt::FramelessWindowHint : Qt::Widget))
    , m_helper(new ZuWidgetHelper(this))
    , m_updateUiTimer(new QTimer(this))
{
    m_updateUiTimer->setInterval(kDefaultUpdateUiIntervalMs);
    // The timer stays idle until enableUpdateUi(); the connection reaches a subclass's override,
    // as the slot is virtual.
    connect(m_updateUiTimer, &QTimer::timeout, this, &ZuWidget::updateUiState);
}

ZuWidget::~ZuWidget()
{
    // The helper saves the geometry of a window still on screen; it needs the widget alive.
    delete m_helper;
    m_helper = nullptr;
}

void ZuWidget::enableUpdateUi(bool enable)
{
    if (enable)
        m_updateUiTimer->start();
    else
        m_updateUiTimer->stop();
}

bool ZuWidget::isUpdateUiEnabled() const
{
    return m_updateUiTimer->isActive();
}

void ZuWidget::setUpdateUiInterval(int msec)
{
    // An interval of 0 would fire on every pass of the event loop.
    m_updateUiTimer->setInterval(qMax(1, msec));
}

int ZuWidget::updateUiInterval() const
{
    return m_updateUiTimer->interval();
}

void ZuWidget::setSizingEnabled(bool enable)
{
    m_sizingEnabled = enable;
    applySizing();
}

void ZuWidget::applySizing()
{
    if (!isWindow())
        return;
    if (m_sizingEnabled) {
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

void ZuWidget::updateUiState() { }

void ZuWidget::retranslate() { }

bool ZuWidget::event(QEvent *event)
{
    // Catches a widget that became a window after sizing was turned off, when applySizing() had
    // done nothing.
    if (event->type() == QEvent::Show && !m_sizingEnabled)
        applySizing();
    return QFrame::event(event);
}

void ZuWidget::closeEvent(QCloseEvent *event)
{
    QFrame::closeEvent(event);
}
