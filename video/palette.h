/*
 * Palettes of the video chips and printers: colour tables indexed by the
 * palette indexes that the chips write into their draw buffers, and the
 * palette file (".ypl"), a text file with one line of four hexadecimal
 * numbers (red, green, blue, dither) per colour.
 */
#pragma once

#include <cstdint>

struct PaletteEntry {
    char *name; // owned; null when the palette was created without names
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t dither; // 0-15; kept with the colour, unused by the canvases
};

struct Palette {
    unsigned int count; // fixed at creation
    PaletteEntry *entries;
};

// Opens the log channel "Palette".
void palette_init(void);

// count zeroed entries; names, when given, is an array of count texts.
Palette *palette_create(unsigned int count, const char *const *names);
// Null is accepted. Returns 0.
int palette_free(Palette *palette);
// Fills the colours from a palette file found along the system-file search
// path (".ypl" is tried as well); the names stay. 0, or -1 with the palette
// unchanged.
int palette_load(const char *file_name, Palette *palette);
int palette_set_entry(Palette *palette, unsigned int index, uint8_t red, uint8_t green,
                      uint8_t blue, uint8_t dither);
// Copies colours and dither values; -1 when the counts differ.
int palette_copy(Palette *dest, const Palette *src);

// The first character of text that is not white space.
const char *util_skip_spaces(const char *text);
