#ifndef ZUCLIPKEYS_H
#define ZUCLIPKEYS_H

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QWidget;

/// The keys of one window, in one table: each key sequence and what it does, acted on at the key
/// press whatever control of the window has the focus.
///
/// Qt's own shortcuts lose keys to the focused control (a spin box's line edit claims every
/// printable key, a focused button takes Space) and a button's shortcut clicks it the animated
/// way, about 100 ms late. The table instead watches the window's key events before any control
/// sees them: a bound key is claimed at its shortcut override, so no Qt shortcut fires for it,
/// and acted on at its press, which no control then receives. A key bound to a button acts only
/// while that button is visible and enabled (as its own shortcut would), clicks it at once and
/// shows it pressed for a moment.
///
/// A time editor keeps only the keys it uses: digits always, and, while the user is typing into
/// it (from a digit until Return, Enter, Escape or the loss of focus), the keys bound with
/// Editor::Yields (cursor keys, the period). A plain text field keeps every key without Ctrl.
class ZuClipKeys : public QObject
{
    Q_OBJECT
public:
    /// What a focused editor does with a bound key.
    enum class Editor {
        Ignores, ///< the key acts in every editor (letters: no time editor uses them)
        Yields, ///< a time editor being typed into keeps the key
        Keeps ///< any focused editor keeps the key (it edits text with it)
    };

    /// Watches the key events of \a window (a top-level widget) and its children.
    explicit ZuClipKeys(QWidget *window);
    ~ZuClipKeys() override;

    /// Binds \a key to \a action. With a \a button, the key acts only while the button is
    /// visible and enabled, and shows it pressed. \a when, if set, must hold too. With
    /// \a repeats, a held key acts again at every auto-repeat; otherwise only once per press.
    /// Several bindings may share a key: the first that may act takes it.
    void add(const QKeySequence &key, QAbstractButton *button, std::function<void()> action,
             Editor editor = Editor::Ignores, bool repeats = false,
             std::function<bool()> when = {});
    /// Binds \a key to a click on \a button; it repeats when the button auto-repeats.
    void addButton(const QKeySequence &key, QAbstractButton *button,
                   Editor editor = Editor::Ignores);

    /// Binds \a key to a click on the button or check box that receives it, the one with the
    /// focus; with the focus anywhere else the key is left alone.
    void addFocusedButtonKey(const QKeySequence &key);

    /// Names \a key among the keys of \a widget (in namesFor()) without binding it to a
    /// button: for a key whose action presses one of several buttons, or that acts on a
    /// control without being a button's (the focus key of a list).
    void nameFor(QWidget *widget, const QKeySequence &key);

    /// A press on \a widget (one that takes no focus, such as a picture or a timeline) takes the
    /// focus from the editor that has it.
    void takeFocusOnPress(QWidget *widget);

    /// Shows \a button pressed for a moment, as a click would.
    void showPress(QAbstractButton *button);

    /// The names of the keys bound to \a widget, in the order bound, in the current language
    /// ("V, Left, Comma, J"); empty when none is.
    QString namesFor(const QWidget *widget) const;
    /// The key table of \a widget's window; null when its window has none.
    static ZuClipKeys *of(const QWidget *widget);
    /// The name of \a key in the current language ("Ctrl+Up", "Delete", "Shift+Left").
    static QString keyName(const QKeySequence &key);
    /// Whether \a editor is being typed into.
    bool isTyping(const QWidget *editor) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding
    {
        QKeySequence key;
        QPointer<QAbstractButton> button;
        bool hasButton = false;
        std::function<void()> action;
        Editor editor = Editor::Ignores;
        bool repeats = false;
        std::function<bool()> when;
        bool pressesReceiver = false; ///< clicks the focused button that receives the key
    };

    /// The binding that may act on \a key now, with \a focus focused and \a receiver
    /// receiving it; null for none.
    const Binding *find(const QKeySequence &key, const QWidget *focus,
                        const QWidget *receiver) const;
    bool editorKeeps(const Binding &binding, const QWidget *focus) const;
    void noteTyping(QWidget *receiver, int key, const QString &text);

    QPointer<QWidget> m_window;
    QList<Binding> m_bindings;
    QList<QPair<QPointer<QWidget>, QKeySequence>> m_extraNames;
    QList<QPointer<QWidget>> m_focusTakers;
    QPointer<QWidget> m_typing; ///< the time editor being typed into
    /// Keys whose press was acted on (or claimed), so that their release is kept from the
    /// focused control too: a button clicks on the release of Space.
    QList<int> m_claimed;
};

#endif // ZUCLIPKEYS_H
