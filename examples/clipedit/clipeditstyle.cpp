#include "clipeditstyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyle>

namespace {

constexpr qreal kDisabledIconOpacity = 0.35;

/// Fusion, with disabled icons faded rather than mapped to grey (Fusion's grey mapping keeps a
/// light icon light, so on the dark palette a disabled button looked just like an enabled one),
/// and with message box icons of the look's own, which stay sharp at any pixel ratio.
class ClipEditProxyStyle : public QProxyStyle
{
public:
    explicit ClipEditProxyStyle(bool dark) : QProxyStyle(QStringLiteral("Fusion")), m_dark(dark) { }

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                       const QWidget *widget) const override
    {
        const QString path = clipEditStandardIconPath(standardIcon, m_dark);
        if (!path.isEmpty()) {
            const QIcon icon(path);
            if (!icon.isNull())
                return icon;
        }
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }

    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap,
                                const QStyleOption *option) const override
    {
        if (mode != QIcon::Disabled || pixmap.isNull())
            return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
        QPixmap faded(pixmap.size());
        faded.setDevicePixelRatio(pixmap.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(kDisabledIconOpacity);
        painter.drawPixmap(0, 0, pixmap);
        return faded;
    }

private:
    bool m_dark;
};

/// Follows tool tip changes of the buttons it watches, so their accessible names stay equal.
class IconButtonNamer : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange) {
            if (auto *button = qobject_cast<QAbstractButton *>(watched))
                nameButton(button);
        }
        return false;
    }

    /// Names an icon-only button after its tool tip, unless it has a name that this did not
    /// give (the library names its own buttons by their action, keys aside).
    static void nameButton(QAbstractButton *button)
    {
        static const char *const kNamed = "clipedit_named";
        if (!button->text().isEmpty())
            return;
        const QString current = button->accessibleName();
        if (!current.isEmpty() && current != button->property(kNamed).toString())
            return;
        button->setAccessibleName(button->toolTip());
        button->setProperty(kNamed, button->toolTip());
    }
};

// The colours of make_theme.py's palettes, for the parts that Fusion draws from the palette
// (check box, scroll bars, menus, message boxes).
struct Colours
{
    const char *window, *panel, *panelAlt, *text, *muted, *faint, *button, *accent, *accentText,
            *tooltip, *tooltipText, *border;
};

constexpr Colours kLight = {"#eef0f3", "#ffffff", "#f6f7f9", "#1d2127", "#5f6873", "#9aa2ac",
                            "#f6f7f9", "#2a74d9", "#ffffff", "#2b3038", "#f3f4f6", "#d3d8de"};
constexpr Colours kDark = {"#1c1f24", "#24282e", "#2a2f36", "#e4e7eb", "#a0a8b2", "#6b737d",
                           "#2a2f36", "#3d8bf2", "#ffffff", "#e9ecef", "#1d2127", "#363c44"};

} // namespace

QPalette clipEditPalette(bool dark)
{
    const Colours &c = dark ? kDark : kLight;
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(c.window));
    palette.setColor(QPalette::WindowText, QColor(c.text));
    palette.setColor(QPalette::Base, QColor(c.panel));
    palette.setColor(QPalette::AlternateBase, QColor(c.panelAlt));
    palette.setColor(QPalette::Text, QColor(c.text));
    palette.setColor(QPalette::Button, QColor(c.button));
    palette.setColor(QPalette::ButtonText, QColor(c.text));
    palette.setColor(QPalette::BrightText, QColor(c.accentText));
    palette.setColor(QPalette::Highlight, QColor(c.accent));
    palette.setColor(QPalette::HighlightedText, QColor(c.accentText));
    palette.setColor(QPalette::Link, QColor(c.accent));
    palette.setColor(QPalette::ToolTipBase, QColor(c.tooltip));
    palette.setColor(QPalette::ToolTipText, QColor(c.tooltipText));
    palette.setColor(QPalette::PlaceholderText, QColor(c.muted));
    palette.setColor(QPalette::Mid, QColor(c.border));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(c.faint));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(c.panelAlt));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(c.border));
    return palette;
}

QString clipEditStyleSheet(bool dark, qreal devicePixelRatio)
{
    const QString path = dark ? QStringLiteral(":/clipedit/style/dark.qss")
                              : QStringLiteral(":/clipedit/style/light.qss");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning("clipedit: cannot read the style sheet %s: %s", qPrintable(path),
                 qPrintable(file.errorString()));
        return QString();
    }
    QString sheet = QString::fromUtf8(file.readAll());
    if (devicePixelRatio > 1.0) {
        // Only pictures named by string properties: url() values go to QIcon, which needs none.
        static const QRegularExpression propertyPicture(
                QStringLiteral("(qproperty-[A-Za-z]+\\s*:\\s*\"[^\"]+)\\.svg\""));
        sheet.replace(propertyPicture, QStringLiteral("\\1@2x.svg\""));
    }
    return sheet;
}

QString clipEditStandardIconPath(QStyle::StandardPixmap icon, bool dark)
{
    const char *name = nullptr;
    switch (icon) {
    case QStyle::SP_MessageBoxQuestion:
        name = "dialog-question";
        break;
    case QStyle::SP_MessageBoxInformation:
        name = "dialog-information";
        break;
    case QStyle::SP_MessageBoxWarning:
        name = "dialog-warning";
        break;
    case QStyle::SP_MessageBoxCritical:
        name = "dialog-error";
        break;
    default:
        return QString();
    }
    return QStringLiteral(":/clipedit/images/%1/icons/%2.svg")
            .arg(dark ? QLatin1String("dark") : QLatin1String("light"), QLatin1String(name));
}

void applyClipEditStyle(QApplication &app, bool dark)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps); // always on in Qt 6
#endif
    app.setStyle(new ClipEditProxyStyle(dark));
    app.setPalette(clipEditPalette(dark));
    app.setStyleSheet(clipEditStyleSheet(dark, app.devicePixelRatio()));
}

void nameIconButtons(QWidget *root)
{
    if (!root)
        return;
    const QString namerName = QStringLiteral("clipedit_icon_button_namer");
    QObject *namer = root->findChild<QObject *>(namerName, Qt::FindDirectChildrenOnly);
    if (!namer) {
        namer = new IconButtonNamer(root);
        namer->setObjectName(namerName);
    }
    const auto buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        IconButtonNamer::nameButton(button);
        // Removing first keeps a second call from installing the filter twice.
        button->removeEventFilter(namer);
        button->installEventFilter(namer);
    }
}
