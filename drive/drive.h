/* True drive emulation: the four drive units 8 to 11. */
#pragma once

// Allocates the four drive contexts; runs before the settings are registered.
void drive_setup_contexts(void);
void drivecpu_early_init_all(void);
void drive_shutdown(void);
