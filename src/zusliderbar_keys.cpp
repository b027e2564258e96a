// The timeline's keys, for those who reach it without a pointer.

#include "zusliderbar.h"

#include "zuaccessible_p.h"
#include "zuclipkeys.h"
#include "zuqtcompat_p.h"

#include <QKeyEvent>

namespace {

constexpr int kPageSteps = 10;

} // namespace

void ZuSliderBar::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // In a window with a key table (the clip editor's) the table says what the keys do on the
    // timeline: there Left and Right step a frame, as everywhere else in the window.
    if (!(m_type & ShowThumb) || !m_dragable || m_pressed || modifiers != Qt::NoModifier
        || ZuClipKeys::of(this)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const qint64 second = qMax(1, 1000 / ZuAccessible::msPerUnit(this));
    qint64 target = m_value;
    switch (event->key()) {
    case Qt::Key_Left:
        target -= second;
        break;
    case Qt::Key_Right:
        target += second;
        break;
    case Qt::Key_PageDown:
        target -= kPageSteps * second;
        break;
    case Qt::Key_PageUp:
        target += kPageSteps * second;
        break;
    case Qt::Key_Home:
        target = m_minimum;
        break;
    case Qt::Key_End:
        target = m_maximum;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    const int position = int(ZuQtCompat::bound<qint64>(m_minimum, target, m_maximum));
    event->accept();
    if (position == m_value)
        return;
    setValue(position);
    Q_EMIT valueChanged(position);
}
