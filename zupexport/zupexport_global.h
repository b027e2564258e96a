/*
 * Marks symbols exported while the library is built, imported everywhere else.
 */
#ifndef ZUPEXPORT_GLOBAL_H
#define ZUPEXPORT_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(ZUPEXPORT_BUILD_LIB)
#    define ZUPEXPORT_EXPORT Q_DECL_EXPORT
#else
#    define ZUPEXPORT_EXPORT Q_DECL_IMPORT
#endif

#endif // ZUPEXPORT_GLOBAL_H
