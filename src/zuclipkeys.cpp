/*
 * Turns key presses in one window into actions from an ordered table, ahead of the control that
 * has the focus. Once the table is filled, the application-wide event filter does the work. The
 * shortcut override and the press each look the key up afresh; the press runs the action and
 * remembers the key, so that its release can be swallowed too. A press that finds no binding, or
 * that an editor keeps, goes on to the control and updates which time editor is being typed into,
 * and that state decides later lookups. Losing the focus ends it.
 */
#include "zuclipkeys.h"
#include "zuqtcompat_p.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace {

/// How long a key shows its button pressed.
constexpr int kPressShownMs = 120;

QKeySequence sequenceOf(const QKeyEvent *event)
{
    // Other modifier bits, such as the keypad one, are dropped, because the lookup compares whole
    // sequences: a 5 from the keypad matches a binding for plain 5.
    const Qt::KeyboardModifiers modifiers = event->modifiers()
            & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return QKeySequence(int(modifiers) | event->key());
}

/// The time editor (a spin box) that \a w is or belongs to.
QAbstractSpinBox *spinBoxOf(const QWidget *w)
{
    // The walk upwards is needed because the line edit inside a spin box may be the widget asked
    // about. It stops at the window, so a spin box outside that window is not found.
    for (QWidget *up = const_cast<QWidget *>(w); up; up = up->parentWidget()) {
        if (auto *box = qobject_cast<QAbstractSpinBox *>(up))
            return box;
        if (up->isWindow())
            break;
    }
    return nullptr;
}

/// A text field of its own, not the line edit inside a spin box.
bool isTextField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) && !spinBoxOf(w);
}

bool isDigit(int key)
{
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

} // namespace

ZuClipKeys::ZuClipKeys(QWidget *window) : QObject(window), m_window(window)
{
    // The window's controls come and go (row widgets, message boxes); watching the application
    // sees every one of them before it sees the event.
    qApp->installEventFilter(this);
}

ZuClipKeys::~ZuClipKeys() = default;

void ZuClipKeys::add(const QKeySequence &key, QAbstractButton *button, std::function<void()> action,
                     Editor editor, bool repeats, std::function<bool()> when)
{
    Binding binding;
    binding.key = key;
    binding.button = button;
    binding.hasButton = button != nullptr;
    binding.action = std::move(action);
    binding.editor = editor;
    binding.repeats = repeats;
    binding.when = std::move(when);
    m_bindings.append(binding);
}

void ZuClipKeys::addButton(const QKeySequence &key, QAbstractButton *button, Editor editor)
{
    if (!button)
        return;
    const QPointer<QAbstractButton> target(button);
    // The button is held weakly, as the click may delete it. The pressed look comes after the
    // click, since click() ends by raising the button again. Whether the key repeats is read from
    // the button once, here; changing its auto-repeat later does not change the binding.
    add(
            key, button,
            [this, target] {
                if (!target)
                    return;
                target->click();
                if (target)
                    showPress(target);
            },
            editor, button->autoRepeat());
}

void ZuClipKeys::addFocusedButtonKey(const QKeySequence &key)
{
    Binding binding;
    binding.key = key;
    // With neither button nor action set, the lookup compares receiver and focus instead. The
    // binding keeps the default of not repeating, so holding the key clicks once.
    binding.pressesReceiver = true;
    m_bindings.append(binding);
}

void ZuClipKeys::nameFor(QWidget *widget, const QKeySequence &key)
{
    if (widget)
        m_extraNames.append(qMakePair(QPointer<QWidget>(widget), key));
}

void ZuClipKeys::takeFocusOnPress(QWidget *widget)
{
    if (widget)
        m_focusTakers.append(widget);
}

void ZuClipKeys::showPress(QAbstractButton *button)
{
    if (!button)
        return;
    button->setDown(true);
    const QPointer<QAbstractButton> target(button);
    // With the button as context, the timer's call is dropped if the button is destroyed first.
    QTimer::singleShot(kPressShownMs, button, [target] {
        // A mouse may hold the button by now; its release is its own.
        if (target && !QApplication::mouseButtons())
            target->setDown(false);
    });
}

QString ZuClipKeys::namesFor(const QWidget *widget) const
{
    QStringList names;
    for (const Binding &binding : m_bindings) {
        // A key bound to this button twice, say under two conditions, is listed once. Bindings
        // without a button show up here only through nameFor().
        if (binding.hasButton && binding.button.data() == widget) {
            const QString name = keyName(binding.key);
            if (!names.contains(name))
                names.append(name);
        }
    }
    for (const auto &extra : m_extraNames) {
        const QString name = keyName(extra.second);
        if (extra.first == widget && !names.contains(name))
            names.append(name);
    }
    return names.join(QStringLiteral(", "));
}

ZuClipKeys *ZuClipKeys::of(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    // Relies on the constructor making the table a direct child of its window; a table deeper
    // down, such as one in a child dialog, is not taken for this window's.
    return window ? window->findChild<ZuClipKeys *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QString ZuClipKeys::keyName(const QKeySequence &key)
{
    if (key.isEmpty())
        return QString();
    const int combined = ZuQtCompat::combinedKey(key);
    // Splits the key from its modifiers: Ctrl+Up leaves Key_Up here, "Ctrl" goes into the parts,
    // the table below gives "Up", and the join makes "Ctrl+Up".
    const int code = combined & ~int(Qt::KeyboardModifierMask);
    QStringList parts;
    if (combined & Qt::ControlModifier)
        parts.append(tr("Ctrl"));
    if (combined & Qt::AltModifier)
        parts.append(tr("Alt"));
    if (combined & Qt::ShiftModifier)
        parts.append(tr("Shift"));
    // The keys whose names differ between languages; the others are their own symbol.
    static const struct
    {
        int key;
        const char *name;
    } kNamed[] = {
            {Qt::Key_Left, QT_TR_NOOP("Left")},      {Qt::Key_Right, QT_TR_NOOP("Right")},
            {Qt::Key_Up, QT_TR_NOOP("Up")},          {Qt::Key_Down, QT_TR_NOOP("Down")},
            {Qt::Key_Home, QT_TR_NOOP("Home")},      {Qt::Key_End, QT_TR_NOOP("End")},
            {Qt::Key_Delete, QT_TR_NOOP("Delete")},  {Qt::Key_Space, QT_TR_NOOP("Space")},
            {Qt::Key_Comma, QT_TR_NOOP("Comma")},    {Qt::Key_Period, QT_TR_NOOP("Period")},
            {Qt::Key_PageUp, QT_TR_NOOP("Page Up")}, {Qt::Key_PageDown, QT_TR_NOOP("Page Down")},
    };
    QString name = QKeySequence(code).toString(QKeySequence::NativeText);
    for (const auto &named : kNamed) {
        if (named.key == code)
            name = tr(named.name);
    }
    parts.append(name);
    return parts.join(QLatin1Char('+'));
}

bool ZuClipKeys::isTyping(const QWidget *editor) const
{
    // Typing is recorded for the spin box itself, so passing its inner line edit gives false. The
    // null check keeps a null editor from matching when nothing is being typed into.
    return editor && m_typing == editor;
}

bool ZuClipKeys::editorKeeps(const Binding &binding, const QWidget *focus) const
{
    if (!focus)
        return false;
    const bool control = ZuQtCompat::combinedKey(binding.key) & Qt::ControlModifier;
    // A text field keeps a key without Ctrl whatever the binding says; with Ctrl it keeps only
    // those bound as Keeps. So a plain letter bound as Ignores is still typed here, though it
    // would act in a time editor.
    if (isTextField(focus))
        return !control || binding.editor == Editor::Keeps;
    QAbstractSpinBox *box = spinBoxOf(focus);
    if (!box)
        return false;
    switch (binding.editor) {
    case Editor::Ignores:
        return false;
    case Editor::Yields:
        return isTyping(box);
    case Editor::Keeps:
        return true;
    }
    return false;
}

const ZuClipKeys::Binding *ZuClipKeys::find(const QKeySequence &key, const QWidget *focus,
                                            const QWidget *receiver) const
{
    for (const Binding &binding : m_bindings) {
        if (binding.key != key)
            continue;
        if (binding.pressesReceiver) {
            auto *button = qobject_cast<const QAbstractButton *>(receiver);
            // A press that the focused control ignores is offered to its parents as well;
            // requiring the receiver to be the focus keeps a parent button from being clicked for
            // it.
            if (!button || button != focus || !button->isVisible() || !button->isEnabled())
                continue;
        }
        // hasButton tells a binding whose button has been destroyed from one that never had a
        // button; without it, the former would start acting unconditionally.
        if (binding.hasButton
            && (!binding.button || !binding.button->isVisible() || !binding.button->isEnabled()))
            continue;
        if (binding.when && !binding.when())
            continue;
        // Ends the search rather than trying the next binding: a key the editor keeps must not
        // fall through to a later binding of the same key.
        if (editorKeeps(binding, focus))
            return nullptr;
        // Points into m_bindings, so it is good only until the table next changes.
        return &binding;
    }
    return nullptr;
}

void ZuClipKeys::noteTyping(QWidget *receiver, int key, const QString &text)
{
    QAbstractSpinBox *box = spinBoxOf(receiver);
    if (!box)
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        if (m_typing == box)
            m_typing.clear();
        return;
    }
    // What a user types into a time editor: its digits and what corrects them.
    if (isDigit(key) || (text.size() == 1 && text.at(0).isDigit()) || key == Qt::Key_Backspace)
        m_typing = box;
}

bool ZuClipKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease
        && type != QEvent::FocusOut && type != QEvent::MouseButtonPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter sits on the application, so events of other windows, message boxes included,
    // arrive here and are passed on untouched.
    if (!widget || !m_window || widget->window() != m_window)
        return false;

    if (type == QEvent::FocusOut) {
        // The focus may be lost by the spin box or by the line edit inside it; both end the
        // typing.
        if (m_typing && (m_typing == widget || m_typing->isAncestorOf(widget)))
            m_typing.clear();
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        for (const QPointer<QWidget> &taker : qAsConst(m_focusTakers)) {
            if (!taker || (taker != widget && !taker->isAncestorOf(widget)))
                continue;
            QWidget *focus = m_window->focusWidget();
            // Only an editor gives up the focus; a focused button or list keeps it. The press
            // itself still reaches the widget.
            if (focus && (spinBoxOf(focus) || isTextField(focus)))
                focus->clearFocus();
            break;
        }
        return false;
    }

    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const QKeySequence key = sequenceOf(keyEvent);
    QWidget *focus = m_window->focusWidget();
    if (type == QEvent::KeyRelease) {
        // Auto-repeat releases do not end the claim, as the key is still held. Claims are stored
        // without modifiers, so for Ctrl+Up the release of Up is recognised even when Ctrl was let
        // go first.
        if (keyEvent->isAutoRepeat() || !m_claimed.contains(keyEvent->key()))
            return false;
        m_claimed.removeAll(keyEvent->key());
        return true;
    }

    // Runs at both the override and the press, so a binding's condition can be asked twice for one
    // keystroke and should have no side effects.
    const Binding *binding = find(key, focus, widget);
    if (type == QEvent::ShortcutOverride) {
        if (!binding)
            return false;
        // Claimed here, so that no shortcut of Qt's fires for it; it acts at the press.
        event->accept();
        return true;
    }

    // KeyPress.
    if (!binding) {
        noteTyping(widget, keyEvent->key(), keyEvent->text());
        return false;
    }
    if (!m_claimed.contains(keyEvent->key()))
        m_claimed.append(keyEvent->key());
    // An unwanted repeat is swallowed, not passed on; otherwise the focused control would act on
    // the held key.
    if (keyEvent->isAutoRepeat() && !binding->repeats)
        return true;
    if (binding->pressesReceiver) {
        // The lookup has checked that the receiver is a button, so the cast succeeds; the weak
        // pointer is for a click that deletes it.
        const QPointer<QAbstractButton> button(qobject_cast<QAbstractButton *>(widget));
        button->click();
        if (button)
            showPress(button);
        return true;
    }
    // The action may change the bindings' buttons (or end the window): run a copy.
    const std::function<void()> action = binding->action;
    if (action)
        action();
    return true;
}
