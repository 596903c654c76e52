/*
 * The Digimax: four 8-bit DACs. As a cartridge its four registers sit at a
 * base address in the I/O1 or I/O2 page; on the user port (base $DD00) the
 * byte comes from CIA2 port B and the channel from port A bits 2-3. The DAC
 * values are registers 32-35 of the sound chip, so a change is timed with
 * the sample generation, and are added to every sample (FastSID only).
 */
#pragma once

#include <cstdint>

// Non-zero while "DIGIMAX" is on; the base address of its registers.
extern int digimax_enabled;
extern int digimax_address;

uint8_t digimax_read(uint16_t reg);
void digimax_store(uint16_t reg, uint8_t value);
// Sees every CIA2 register store before the CIA does (the user-port DAC).
void digimax_userport_store(uint16_t address, uint8_t value);

// --- the sound core's side (through the machine's sound hooks): the four
// DAC channels as registers $20-$3F of SID chip 0 (register & 3)
struct SidEngineState;
// Clear the DAC values; reset also the register copies.
void digimax_sound_chip_init(SidEngineState *state);
void digimax_sound_chip_reset(SidEngineState *state);
void digimax_sound_chip_store(SidEngineState *state, uint16_t reg, uint8_t value);
uint8_t digimax_sound_chip_read(SidEngineState *state, uint16_t reg);
// With the Digimax on and an engine other than reSID, adds 64 x the sum of
// the DAC values to each of the frames samples (every interleave-th value),
// saturating at the 16-bit limits.
void digimax_sound_mix(SidEngineState *state, int16_t *pbuf, int frames, int interleave, int *delta_t);

// --- settings "DIGIMAX", "DIGIMAXbase" and their options
int digimax_resources_init(void);
int digimax_cmdline_options_init(void);
