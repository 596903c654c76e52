/* Placeholders of the true drive emulation until the drives exist. */
#include "drive/drive.h"

void drive_setup_contexts(void) {}
void drivecpu_early_init_all(void) {}
void drive_shutdown(void) {}
