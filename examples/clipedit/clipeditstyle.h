#ifndef CLIPEDITSTYLE_H
#define CLIPEDITSTYLE_H

#include <QStyle>
#include <QtGlobal>

class QApplication;
class QPalette;
class QString;
class QWidget;

/// Gives the application the clip editor demo's finished look: the Fusion style (with disabled
/// icons faded), a light or a dark palette and the matching style sheet from the resource
/// (":/clipedit/style/light.qss" or "dark.qss"). May be called again to switch palettes.
///
/// Icons come from SVG files through QIcon and are sharp at any device pixel ratio; this turns on
/// Qt::AA_UseHighDpiPixmaps, without which Qt 5 hands out icon pixmaps at ratio 1. For the ratio
/// itself the host sets Qt::AA_EnableHighDpiScaling before it constructs the QApplication.
void applyClipEditStyle(QApplication &app, bool dark);

/// The style sheet as applyClipEditStyle() sets it: above a device pixel ratio of 1 the pictures
/// named by string properties (timeline, drag picture) are their "@2x" twins, because the widgets
/// load them as plain pixmaps, which unlike QIcon do not look for a sharper variant. Empty (with
/// a warning) if the resource is missing.
QString clipEditStyleSheet(bool dark, qreal devicePixelRatio);

/// The look's own picture for one of the style's standard icons (the message box icons), or an
/// empty string where the style keeps Fusion's.
QString clipEditStandardIconPath(QStyle::StandardPixmap icon, bool dark);

/// The palette that goes with the style sheet.
QPalette clipEditPalette(bool dark);

/// Gives every button under \a root that shows no text an accessible name equal to its tool tip,
/// so that screen readers announce the icon-only buttons, and keeps the two equal whenever the
/// tool tip changes (a language switch sets the tool tips again). Buttons made later are named by
/// calling it again; calling it twice is harmless.
void nameIconButtons(QWidget *root);

#endif // CLIPEDITSTYLE_H
