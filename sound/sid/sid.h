/*
 * The SID front end: the machine's SID registers (page $D400 in C128 mode,
 * $D400-$D7FF in C64 mode, mirrored every 32 bytes) and, with "SidStereo",
 * a second SID in a 32-byte window at "SidStereoAddressStart". It keeps a
 * copy of every register written, catches the video chip up before each
 * access, lets the chip see the 6502's read-modify-write double store,
 * answers fixed values when no chip does, and routes each access to the
 * emulated engines (through the sound core) or to a hardware SID.
 */
#pragma once

#include <cstdint>

#include "sound/sid/sid-engine.h"

// Register numbers of the MOS 6581/8580.
enum {
    SID_FREQ_LO = 0x00, // voice i at 7 * i
    SID_FREQ_HI = 0x01,
    SID_PW_LO = 0x02,
    SID_PW_HI = 0x03,
    SID_CONTROL = 0x04,
    SID_AD = 0x05,
    SID_SR = 0x06,
    SID_FC_LO = 0x15,
    SID_FC_HI = 0x16,
    SID_RES_FILT = 0x17,
    SID_MODE_VOL = 0x18,
    SID_POTX = 0x19,
    SID_POTY = 0x1a,
    SID_OSC3 = 0x1b,
    SID_ENV3 = 0x1c,
};

// "SidEngine" values.
enum {
    SID_ENGINE_FASTSID = 0,
    SID_ENGINE_RESID = 1,
    SID_ENGINE_CATWEASELMKIII = 2,
    SID_ENGINE_HARDSID = 3,
    SID_ENGINE_PARSID_PORT1 = 4,
    SID_ENGINE_PARSID_PORT2 = 5,
    SID_ENGINE_PARSID_PORT3 = 6,
};

// Non-zero while "SidStereo" is on; the second SID's window [start, end).
extern int sid_stereo;
extern int sid_stereo_address_start;
extern int sid_stereo_address_end;

// --- the machine's I/O map
// The first SID's pages: the stereo window (while "SidStereo" is on) reads
// chip 1, every other address chip 0.
uint8_t sid_read(uint16_t address);
void sid_store(uint16_t address, uint8_t value);
// Chip 1 directly, for the expansion I/O pages; a read drives the bus
// (io_read_source 7).
uint8_t sid2_read(uint16_t address);
void sid2_store(uint16_t address, uint8_t value);

// --- life cycle and settings
int sid_resources_init(void);
int sid_cmdline_options_init(void);
// The setter of "SidStereoAddressStart", which the machine registers.
int sid_set_sid_stereo_address(int value, void *param);
// Machine reset: the sound core resets, both register copies become 0.
void sid_reset(void);
void sid_set_machine_clock(int cycles_per_second);
// The chip's 32 register copies (chip 0 or 1).
uint8_t *sid_register_shadow(int chip);

// --- the sound core's side (through the machine's sound hooks)
SidEngineState *sid_engine_open(int chip);
int sid_engine_init(SidEngineState *state, int speed, int cycles_per_sec);
void sid_engine_close(SidEngineState *state);
uint8_t sid_engine_read(SidEngineState *state, uint16_t reg);
void sid_engine_store(SidEngineState *state, uint16_t reg, uint8_t value);
void sid_engine_reset(SidEngineState *state, uint32_t cpu_clk);
int sid_engine_calculate_samples(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t);
// 0 when the engine ran the chip without samples, -1 when it cannot.
int sid_engine_run_cycles(SidEngineState *state, int cycles, int later_heard);
void sid_engine_prevent_clk_overflow(SidEngineState *state, uint32_t sub);
char *sid_engine_dump_state(SidEngineState *state);
int sid_engine_is_resid(void);
int sid_channel_count(void);
void sid_set_enabled(int flag);
// Slots 10 and 11 on the open engine state of the chip (snapshots).
void sid_engine_state_read(int chip, SidSnapshotState *record);
void sid_engine_state_write(int chip, SidSnapshotState *record);

// Tests and benchmarks: an engine table used in place of the one "SidEngine"
// chooses, from the next engine open on (null gives the choice back);
// cycle_based tells the sound core to clock it by cycles, as reSID.
void sid_engine_set_override(const SidEngine *engine, int cycle_based);

// --- snapshot: the modules "SID" and "SIDEXTENDED"
struct Snapshot;
int sid_snapshot_write(Snapshot *s);
int sid_snapshot_read(Snapshot *s);
