/*
 * The machine's sound hooks: how the sound core reaches the SID front end's
 * engine and the Digimax sampler. Registers $20-$3F of chip 0 belong to the
 * Digimax; everything else goes to the SID engine, and the Digimax's DAC
 * values are mixed into the samples the engine computed.
 */
#pragma once

#include <cstdint>

#include "sound/sid/sid-engine.h"

SidEngineState *machine_sound_open(int chip);
// 1 ok, 0 failed.
int machine_sound_init(SidEngineState *state, int speed, int cycles_per_sec);
void machine_sound_close(SidEngineState *state);
uint8_t machine_sound_read(SidEngineState *state, uint16_t reg);
void machine_sound_store(SidEngineState *state, uint16_t reg, uint8_t value);
void machine_sound_reset(SidEngineState *state, uint32_t cpu_clk);
// Frames produced into pbuf (every interleave-th value).
int machine_sound_calculate_samples(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t);
// Runs the chip by cycles without samples (nothing to mix then); 0, or -1
// when the engine cannot. later_heard: 0 when no sample of it is ever heard.
int machine_sound_run_cycles(SidEngineState *state, int cycles, int later_heard);
void machine_sound_clock_rebase(SidEngineState *state, uint32_t amount);
// A new heap text the caller frees.
char *machine_sound_dump_state(SidEngineState *state);
int machine_sound_engine_is_resid(void);
int machine_sound_channel_count(void);
void machine_sound_enable(int flag);
