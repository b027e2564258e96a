#ifndef ZUMESSAGEBOX_H
#define ZUMESSAGEBOX_H

#include "zufc_global.h"

#include <QDialog>
#include <QDialogButtonBox>

class QLabel;

/// The application's modal message box.
///
/// Unlike QMessageBox, dismissing it (Escape, the frame's close box) answers no button at all,
/// so a caller can tell "No" from "not answered".
class ZUFC_EXPORT ZuMessageBox : public QDialog
{
    Q_OBJECT
public:
    ZuMessageBox(const QString &text, const QString &informativeText,
                 QDialogButtonBox::StandardButtons buttons, QWidget *parent = nullptr,
                 QDialogButtonBox::StandardButton defaultButton = QDialogButtonBox::NoButton,
                 bool showIcon = true);

    /// Asks \a text modally over \a parent and returns the button the user clicked, or
    /// QDialogButtonBox::NoButton when the box was dismissed.
    static QDialogButtonBox::StandardButton question(
            const QString &text, const QString &informativeText,
            QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Yes | QDialogButtonBox::No,
            QWidget *parent = nullptr,
            QDialogButtonBox::StandardButton defaultButton = QDialogButtonBox::NoButton,
            bool showIcon = true);

    QDialogButtonBox *buttonBox() const { return m_buttons; }
    QDialogButtonBox::StandardButton clickedButton() const { return m_clicked; }

private:
    QLabel *m_text;
    QLabel *m_informative;
    QDialogButtonBox *m_buttons;
    QDialogButtonBox::StandardButton m_clicked = QDialogButtonBox::NoButton;
};

#endif // ZUMESSAGEBOX_H
