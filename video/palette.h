/* Palettes of the video chips and printers. */
#pragma once

// Opens the log channel "Palette".
void palette_init(void);
