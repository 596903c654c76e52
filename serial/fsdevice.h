/*
 * The host-directory drive: units 8 to 11 serve a folder of the host as a
 * disk. LOAD"$" lists it, files are read and written raw or as P00
 * containers, and channel 15 takes the commands M-R, CD, CD_ (up), /, MD,
 * RD, UI, I, R and S.
 *
 * The folder is resolved once (realpath) as the unit's root, and every name
 * and command resolves beneath it: "..", absolute names and symbolic links
 * that lead out are refused. CD keeps a current subfolder per unit; the
 * process's current directory is never changed.
 */
#pragma once

#include <cstdint>

struct Vdrive;

int fsdevice_resources_init(void);
void fsdevice_resources_shutdown(void);
int fsdevice_cmdline_options_init(void);
void fsdevice_init(void);
void fsdevice_shutdown(void);

// Registers the unit's handlers in the serial device table and prepares
// error 73; 1 when the table refuses the unit.
int fsdevice_attach(unsigned int unit, const char *name);
// The unit's "FSDevice%iDir" setting; null outside 8-11.
const char *fsdevice_get_path(unsigned int unit);
void fsdevice_set_directory(const char *path, unsigned int unit);
// Prepares the error channel's text for the DOS error code.
void fsdevice_error(unsigned int unit, int code);

// The code of the unit's error channel text, -1 outside 8-11.
int fsdevice_get_last_error(unsigned int unit);
// The current subfolder below the unit's root ("" at the root).
const char *fsdevice_get_current_dir(unsigned int unit);

// The handlers by unit, as the table calls them (context unused).
int fsdevice_read(unsigned int unit, uint8_t *data, unsigned int secondary);
int fsdevice_write(unsigned int unit, uint8_t data, unsigned int secondary);
int fsdevice_open(unsigned int unit, const uint8_t *name, unsigned int length, unsigned int secondary);
int fsdevice_close(unsigned int unit, unsigned int secondary);
void fsdevice_flush(unsigned int unit, unsigned int secondary);
