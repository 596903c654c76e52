/*
 * The machine layer of the C128: the chip contexts, the fixed orders in which
 * the machine's modules register settings and options, initialise, reset and
 * shut down, and the hooks that generic code asks of "the machine".
 */
#pragma once

void machine_c128_setup_context(void);
int machine_resources_register(void);
int machine_cmdline_options_register(void);
void machine_resources_free(void);

int machine_c128_init(void);
void machine_c128_reset(void);
void machine_c128_powerup(void);
void machine_c128_shutdown(void);

// -1: this machine plays no PSID files.
int machine_autodetect_psid(const char *name);

// Registers the video render modes; runs before the rest of the machine init.
void machine_video_init(void);
// The colour and host video settings; a step of the machine's settings.
int machine_video_resources_register(void);

// "VirtualDevices" changed: tells the serial bus whether traps serve it.
void machine_bus_status_virtualdevices_set(unsigned int enable);

// Runs the VIC-IIe's alarms due at the main clock minus cycles, so the chip
// has caught up before a bus access.
void machine_handle_pending_alarms(int cycles);
// The VIC-IIe recomputes its memory pointers.
void machine_update_memory_ptrs(void);
