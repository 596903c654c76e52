/*
 * HardSID: a real SID on a HardSID card, through the vendor's library
 * loaded at run time (see sound/sid/sidport.h for its Linux name). Without
 * the library, without the functions we call, or with no card, every open
 * fails and "SidEngine" refuses the value.
 */
#pragma once

#include <cstdint>

// 0, or -1 when the library, its functions or a card are missing.
int hardsid_open(void);
// Silences both chips (0 into registers 0-23); 0.
int hardsid_close(void);
// The register's value (low byte); 0 without the library.
int hardsid_read(uint16_t reg, int chip);
void hardsid_store(uint16_t reg, uint8_t value, int chip);
// The number of cards the library sees; 0 without it.
int hardsid_device_count(void);
// The card used for chip 0 or 1 ("SidHardSIDMain", "SidHardSIDRight").
void hardsid_set_device(int chip, unsigned int device);
