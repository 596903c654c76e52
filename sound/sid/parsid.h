/*
 * ParSID: a real SID on a PC parallel port (data port = base, control port
 * = base + 2), reached on Linux through ppdev (/dev/parport*, see
 * sound/sid/sidport.h). Both emulated chips go to the one ParSID.
 */
#pragma once

#include <cstdint>

// Opens parallel port 1-3 and resets the chip; 0, or -1 without the port.
int parsid_open(int port);
// Resets the chip and lets the port go; 0.
int parsid_close(void);
// 0 when port 1-3 exists on this host, else -1.
int parsid_check_port(int port);
// Register access on the port in use ("SidParSIDport" once it names
// another existing port); the chip number is not used.
int parsid_read(uint16_t reg, int chip);
void parsid_store(uint16_t reg, uint8_t value, int chip);
