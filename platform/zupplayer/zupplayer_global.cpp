/*
 * Supplies the version as a string literal, which callers must not free.
 */
#include "zupplayer_global.h"

const char *zupplayerVersion()
{
    return "0.1.0";
}
