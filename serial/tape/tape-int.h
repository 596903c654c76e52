/* Shared between the tape layer's files. */
#pragma once

#include "core/log.h"

extern LogChannel tape_log;

// A temporary copy of a TAP that the tape layer removes when the tape that
// was attached from it is detached (the snapshot's "TAPIMAGE").
void tape_own_temp_file(const char *name);
