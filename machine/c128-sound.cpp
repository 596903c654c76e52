/*
 * The machine's sound hooks: the sound core's calls, forwarded to the SID
 * front end's engine, with the Digimax's registers and DAC mix beside it.
 */
#include "machine/c128-sound.h"

#include "expansion/digimax.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"

// Registers from here on belong to the Digimax (register & 3).
constexpr uint16_t DIGIMAX_FIRST_REGISTER = 0x20;

// The state of chip 0: the Digimax is mixed into its samples, and into chip
// 1's only when chip 1 plays on a channel of its own.
static SidEngineState *chip0_state;

SidEngineState *machine_sound_open(int chip)
{
    SidEngineState *state = sid_engine_open(chip);
    if (chip == 0) {
        chip0_state = state;
    }
    return state;
}

int machine_sound_init(SidEngineState *state, int speed, int cycles_per_sec)
{
    digimax_sound_chip_init(state);
    return sid_engine_init(state, speed, cycles_per_sec);
}

void machine_sound_close(SidEngineState *state)
{
    if (state == chip0_state) {
        chip0_state = nullptr;
    }
    sid_engine_close(state);
}

uint8_t machine_sound_read(SidEngineState *state, uint16_t reg)
{
    if (reg >= DIGIMAX_FIRST_REGISTER) {
        return digimax_sound_chip_read(state, static_cast<uint16_t>(reg - DIGIMAX_FIRST_REGISTER));
    }
    return sid_engine_read(state, reg);
}

void machine_sound_store(SidEngineState *state, uint16_t reg, uint8_t value)
{
    if (reg >= DIGIMAX_FIRST_REGISTER) {
        digimax_sound_chip_store(state, static_cast<uint16_t>(reg - DIGIMAX_FIRST_REGISTER), value);
        return;
    }
    sid_engine_store(state, reg, value);
}

void machine_sound_reset(SidEngineState *state, uint32_t cpu_clk)
{
    digimax_sound_chip_reset(state);
    sid_engine_reset(state, cpu_clk);
}

int machine_sound_calculate_samples(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    int frames = sid_engine_calculate_samples(state, pbuf, nr, interleave, delta_t);
    // mixed into one channel with chip 0, chip 1 must not add the DAC again
    if (state == chip0_state || sound_output_channels() > 1) {
        digimax_sound_mix(state, pbuf, frames, interleave, delta_t);
    }
    return frames;
}

int machine_sound_run_cycles(SidEngineState *state, int cycles, int later_heard)
{
    return sid_engine_run_cycles(state, cycles, later_heard);
}

void machine_sound_clock_rebase(SidEngineState *state, uint32_t amount)
{
    sid_engine_prevent_clk_overflow(state, amount);
}

char *machine_sound_dump_state(SidEngineState *state)
{
    return sid_engine_dump_state(state);
}

int machine_sound_engine_is_resid(void) { return sid_engine_is_resid(); }

int machine_sound_channel_count(void) { return sid_channel_count(); }

void machine_sound_enable(int flag) { sid_set_enabled(flag); }
