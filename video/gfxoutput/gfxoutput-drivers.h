/* What the graphics-output registry knows of its drivers. */
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/log.h"

struct Screenshot;

// The channel "Graphics Output" (none before gfxoutput_open_log).
extern LogChannel gfxoutput_log;

int bmpdrv_register(void);
int gifdrv_register(void); // registers nothing when giflib does not load
int iffdrv_register(void);
int pcxdrv_register(void);
int pngdrv_register(void);
int ppmdrv_register(void);
int ffmpegdrv_register(void); // registers nothing without the libraries

int ffmpegdrv_resources_init(void);
int ffmpegdrv_cmdline_options_init(void);
void ffmpegdrv_shutdown(void);

// Library files tried in order, ending with null (tests point them at files
// that do not exist). Null restores the built-in lists.
void gifdrv_set_library_names(const char *const *names);
void giflib_unload(void);

// --- shared by the image writers

// The file name with ".extension" unless it already ends in it (letter
// case ignored), created for writing; null when it cannot be created.
char *gfxoutput_name_with_extension(const char *file_name, const char *extension);
FILE *gfxoutput_create_file(const char *file_name, const char *extension, char **full_name);
// "Max 256 colors supported." for a palette that cannot be written as
// indexes; -1 then.
int gfxoutput_check_256_colors(const Screenshot *screenshot);
// Writes lines 0 to height - 1 through the driver's open, write line and
// close, stopping at the first line that fails.
int gfxoutput_save_lines(Screenshot *screenshot, const char *file_name,
                         int (*open)(Screenshot *, const char *),
                         int (*write_line)(Screenshot *), int (*close)(Screenshot *));
// fwrite of all of data; 0 or -1.
int gfxoutput_write(FILE *f, const void *data, size_t size);
