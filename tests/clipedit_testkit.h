// Shared by the demo host's suites: the set-up a copy of a suite
// does when it stands in for the demo program on an X server.
#ifndef CLIPEDIT_TESTKIT_H
#define CLIPEDIT_TESTKIT_H

#include <zupref.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace ClipEditTest {

/// Before the application object: the scaling the demo program asks for.
inline void prepareDemoLikeApplication()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#endif
}

/// After it: names like the demo's, preferences of its own, empty.
inline void setUpDemoLikeApplication(const QString &organisation)
{
    QApplication::setOrganizationName(organisation);
    QApplication::setApplicationName(QStringLiteral("clipedit"));
    QStandardPaths::setTestModeEnabled(true);
    ZuPref::settings()->clear();
}

} // namespace ClipEditTest

#endif // CLIPEDIT_TESTKIT_H
