/*
 * Returns the version string that the build passes as a macro.
 */
#include "game/version.h"

#ifndef BROOKVIGIL_VERSION
#error "the build defines BROOKVIGIL_VERSION"
#endif

const char* game_version() {
    return BROOKVIGIL_VERSION;
}
