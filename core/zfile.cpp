/* Compressed file access: placeholder until the module exists. */
#include "core/zfile.h"

void zfile_shutdown(void) {}
