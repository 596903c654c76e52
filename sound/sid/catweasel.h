/*
 * CatWeasel MK3 PCI: up to four real SIDs on the card, through its device
 * driver (see sound/sid/sidport.h; Linux has none, so there every open
 * fails and "SidEngine" refuses the value).
 */
#pragma once

#include <cstdint>

// 0, or -1 when no SID device of the card can be opened.
int catweasel_open(void);
// Mutes and closes every device; 0.
int catweasel_close(void);
int catweasel_read(uint16_t reg, int chip);
void catweasel_store(uint16_t reg, uint8_t value, int chip);
// Sends the clock mode (NTSC above 1 MHz) to every open device.
void catweasel_set_clock(int cycles_per_second);
