/*
 * Sets the macro that exports symbols when building the library and imports them elsewhere, and
 * declares the version query.
 */
#ifndef ZUPPLAYER_GLOBAL_H
#define ZUPPLAYER_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(ZUPPLAYER_BUILD_LIB)
#    define ZUPPLAYER_EXPORT Q_DECL_EXPORT
#else
#    define ZUPPLAYER_EXPORT Q_DECL_IMPORT
#endif

/// The player library's version, "major.minor.patch".
ZUPPLAYER_EXPORT const char *zupplayerVersion();

#endif // ZUPPLAYER_GLOBAL_H
