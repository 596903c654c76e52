/* The SID front end: what the machine uses of the second (stereo) SID. */
#pragma once

#include <cstdint>

// Non-zero while "SidStereo" is on; its address window [start, end).
extern int sid_stereo;
extern int sid_stereo_address_start;
extern int sid_stereo_address_end;

// The second SID's registers; a read always drives the bus (io_read_source 7).
uint8_t sid2_read(uint16_t address);
void sid_set_machine_clock(int cycles_per_second);
struct Snapshot;
// The modules "SID" and "SIDEXTENDED".
int sid_snapshot_write(Snapshot *s);
int sid_snapshot_read(Snapshot *s);
void sid2_store(uint16_t address, uint8_t value);

// --- placeholder test seam (goes with the SID): the second SID's accesses
// go to these hooks until the chip exists.
using SidPlaceholderRead = uint8_t (*)(uint16_t address);
using SidPlaceholderStore = void (*)(uint16_t address, uint8_t value);
void sid_placeholder_set_io_hooks(SidPlaceholderRead read, SidPlaceholderStore store);

// --- the first SID: page $D4, every address of it
uint8_t sid_read(uint16_t address);
void sid_store(uint16_t address, uint8_t value);

int sid_resources_init(void);
int sid_cmdline_options_init(void);
void sid_reset(void);
