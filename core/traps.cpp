#include "core/traps.h"

void traps_shutdown(void) {}
