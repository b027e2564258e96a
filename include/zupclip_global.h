/*
 * Exports the marked classes where ZUPCLIP_BUILD_LIB is defined, and imports them elsewhere.
 */
#ifndef ZUPCLIP_GLOBAL_H
#define ZUPCLIP_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(ZUPCLIP_BUILD_LIB)
#    define ZUPCLIP_EXPORT Q_DECL_EXPORT
#else
#    define ZUPCLIP_EXPORT Q_DECL_IMPORT
#endif

#endif // ZUPCLIP_GLOBAL_H
