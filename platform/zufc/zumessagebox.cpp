/*
 * Builds a modal dialog of a text, an optional informative text, an optional icon and a row of
 * buttons, and records which button ended it. question() covers the whole life of such a box: it
 * creates it, runs it, reads the answer and deletes it.
 */
#include "zumessagebox.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

ZuMessageBox::ZuMessageBox(const QString &text, const QString &informativeText,
                           QDialogButtonBox::StandardButtons buttons, QWidget *parent,
                           QDialogButtonBox::StandardButton defaultButton, bool showIcon)
    : QDialog(parent)
    , m_text(new QLabel(text, this))
    , m_informative(new QLabel(informativeText, this))
    , m_buttons(new QDialogButtonBox(buttons, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("zu_messagebox"));
    setModal(true);
    // The title is taken from the window that holds the parent, which may itself be a child
    // widget.
    setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    m_text->setObjectName(QStringLiteral("zu_messagebox_text"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_informative->setObjectName(QStringLiteral("zu_messagebox_informative"));
    m_informative->setWordWrap(true);
    m_informative->setVisible(!informativeText.isEmpty());
    m_buttons->setObjectName(QStringLiteral("zu_messagebox_buttons"));

    auto *layout = new QGridLayout(this);
    int column = 0;
    if (showIcon) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("zu_messagebox_icon"));
        const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this)
                                .pixmap(extent, extent));
        icon->setAlignment(Qt::AlignTop);
        // The icon spans both text rows; the texts then move to column 1 and the button row spans
        // two columns instead of one.
        layout->addWidget(icon, 0, 0, 2, 1);
        column = 1;
    }
    layout->addWidget(m_text, 0, column);
    layout->addWidget(m_informative, 1, column);
    layout->addWidget(m_buttons, 2, 0, 1, column + 1);
    // The dialog follows the size hint of its contents and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // button() gives null for NoButton or for a button the box does not have; no default is set
    // here then.
    if (QPushButton *button = m_buttons->button(defaultButton)) {
        button->setDefault(true);
        button->setFocus();
    }
    connect(m_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton *button) {
        // Dismissing the box does not come through here, so m_clicked keeps NoButton.
        m_clicked = m_buttons->standardButton(button);
        done(m_clicked);
    });
}

QDialogButtonBox::StandardButton ZuMessageBox::question(
        const QString &text, const QString &informativeText,
        QDialogButtonBox::StandardButtons buttons, QWidget *parent,
        QDialogButtonBox::StandardButton defaultButton, bool showIcon)
{
    QPointer<ZuMessageBox> box = new ZuMessageBox(text, informativeText, buttons, parent,
                                                  defaultButton, showIcon);
    box->exec();
    // The parent may have gone while the box ran its own event loop.
    if (!box)
        return QDialogButtonBox::NoButton;
    const QDialogButtonBox::StandardButton answer = box->clickedButton();
    delete box;
    return answer;
}
