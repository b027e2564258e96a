#ifndef ZUDESKTOP_TESTKIT_H
#define ZUDESKTOP_TESTKIT_H

// Shared by the suites that run on a desktop of their own (tests/desktop/run-desktop.sh).

#include <QString>
#include <QtGlobal>

namespace ZuTest {

/// Why this run has no desktop session, or an empty string when it has one.
inline QString desktopUnavailable()
{
    const QString missing = qEnvironmentVariable("ZU_DESKTOP_MISSING");
    if (!missing.isEmpty())
        return QStringLiteral("no desktop session, missing: ") + missing;
    if (!qEnvironmentVariableIsSet("ZU_DESKTOP"))
        return QStringLiteral(
                "not on a desktop session (run through tests/desktop/run-desktop.sh)");
    return QString();
}

} // namespace ZuTest

/// Skips the test function when the run has no desktop session.
#define ZU_REQUIRE_DESKTOP() \
    do { \
        const QString why = ZuTest::desktopUnavailable(); \
        if (!why.isEmpty()) \
            QSKIP(qPrintable(why)); \
    } while (false)

#endif // ZUDESKTOP_TESTKIT_H
