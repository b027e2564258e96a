/*
 * Exports marked symbols while building the library and imports them elsewhere.
 */
#ifndef ZUFC_GLOBAL_H
#define ZUFC_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(ZUFC_BUILD_LIB)
#    define ZUFC_EXPORT Q_DECL_EXPORT
#else
#    define ZUFC_EXPORT Q_DECL_IMPORT
#endif

#endif // ZUFC_GLOBAL_H
