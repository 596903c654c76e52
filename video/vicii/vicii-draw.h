/*
 * VIC-IIe draw modes: the eight combinations of ECM, BMM and MCM and the
 * idle mode, as raster mode callbacks. Each turns the row the chip fetched
 * (vbuf, cbuf), the character generator or bitmap, the row counter and the
 * colour registers into palette indexes of the line, and fills the
 * foreground mask that sprite priority and collisions read. The invalid
 * modes 5-7 draw black but keep the mask of the mode they resemble.
 *
 * Column i (0-39) occupies the 8 pixels from line_ptr + screen_border_width
 * + xsmooth + 8i; its mask byte is fg_mask[(screen_border_width + 160) / 8
 * + 1 + i], bit 7 the leftmost pixel.
 */
#pragma once

#include <cstdint>

struct RasterCache;

// Builds the pixel, multicolour and mask tables; idempotent. The core calls
// it (through vicii_draw_modes_init) from vicii_init.
void vicii_draw_tables_init(void);

// Builds the tables and registers modes 0, 1, 2, 3, 4, 8, 5, 6, 7 with the
// raster (raster_modes_register on vicii.raster.modes). The core calls it
// from vicii_init after raster_init(&vicii.raster, 9).
void vicii_draw_modes_init(void);

// Index of column 0's byte in fg_mask and in a cache entry's mask_copy.
int vicii_draw_mask_column0(void);

// 1 when the current mode's data of the line (keys, columns, character
// generator) equal what the cache entry holds; the entry is not touched.
int vicii_draw_line_matches_cache(const RasterCache *entry);
