// The program's version, given by the build from the project version so that the
// program, its package and the update check never disagree.

#include "app/vinyl_app.h"

#ifndef MORVEL_APP_VERSION
#error "MORVEL_APP_VERSION is set by the build from the project version"
#endif

const char* const APP_VERSION = MORVEL_APP_VERSION;
