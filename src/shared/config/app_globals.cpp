/*
 * A function-local static, built on first call: one record per process.
 */
#include "shared/config/app_globals.h"

AppGlobals &AppGlobals::instance()
{
    static AppGlobals globals;
    return globals;
}
