/*
 * Libraries loaded at run time (giflib, the ffmpeg libraries): a thin layer
 * over the host's dynamic loader.
 */
#pragma once

// The library of that file name, found the loader's usual way; null when it
// cannot be loaded.
void *dynlib_open(const char *name);
// The address of the exported symbol; null when the library has none.
void *dynlib_symbol(void *library, const char *name);
// 0, or -1 when the loader refuses.
int dynlib_close(void *library);
