/*
 * FastSID: the sample-based SID engine. One output sample per step instead
 * of one per clock cycle: three voices (24-bit phase accumulators kept in
 * the top of 32 bits, waveform tables, the 23-bit noise shift register,
 * ring modulation and hard sync, a piecewise-exponential ADSR), an optional
 * two-pole filter model, the master volume, and the chip's read-back
 * (OSC3, ENV3, the paddles and the decaying data-bus value).
 *
 * The engine keeps its own copy of the 32 registers; the front end's stores
 * keep it current. The chip model ("SidModel") picks the combined waveforms
 * of the 6581 or the 8580; "SidFilters" turns the filter model on.
 */
#pragma once

#include <cstdint>

#include "sound/sid/sid-engine.h"

extern const SidEngine fastsid_engine;

// Envelope phases (FastSidVoice.env_mode).
enum {
    FASTSID_ATTACK = 0,
    FASTSID_DECAY = 1,
    FASTSID_SUSTAIN = 2,
    FASTSID_RELEASE = 3,
    FASTSID_IDLE = 4,
};

struct FastSidState;

struct FastSidVoice {
    FastSidState *sid;
    FastSidVoice *prev; // ring and sync source: voice (i + 2) mod 3
    FastSidVoice *next; // voice (i + 1) mod 3
    int number;         // 0-2

    uint32_t phase; // phase accumulator, wraps once per waveform period
    uint32_t step;  // phase increment per sample
    uint8_t noise;  // waveform is noise

    uint32_t env;      // envelope level, 31 bits
    int32_t env_step;  // signed increment per sample
    uint32_t env_limit; // crossing it (signed compare) enters the next segment

    uint8_t sync;      // control bit 1
    uint8_t filter;    // routed to the filter (only with the filters on)
    uint8_t update;    // registers changed since the last set-up
    uint8_t gate_flip; // gate bit changed since the last set-up
    uint8_t env_mode;  // FASTSID_ATTACK .. FASTSID_IDLE
    uint8_t attack, decay, sustain, release;

    uint8_t *regs; // the voice's 7 registers

    uint32_t noise_reg; // noise shift register (bit 22 is the top)

    const uint16_t *wave_table;
    uint32_t wave_offset;
    uint8_t wave_shift;
    uint16_t ring_xor[2]; // indexed by the ring source's phase bit 31

    int8_t filt_io; // filter input and output
    float filt_low, filt_ref;
};

struct FastSidState {
    FastSidVoice voice[3];
    uint8_t registers[32];
    uint8_t has_voice3; // 3OFF clear, or voice 3 routed to the filter
    uint8_t volume;

    uint32_t attack_decay_rates[16];
    uint32_t sustain_levels[16];
    uint32_t step_unit; // (cycles per second << 8) / sample rate

    uint8_t filter_update; // volume and filter to be re-read before the next sample
    uint8_t new_sid;       // 8580 combined waveforms

    uint8_t bus_value;      // last value stored, decaying bit by bit
    uint8_t bus_value_bits; // bits still alive
    uint32_t bus_value_clk; // clock of the last store or decay step

    int filters_on;
    float filter_dy, filter_res_dy;
    uint8_t filter_type, prev_filter_type;
    uint16_t filter_value; // 11-bit cutoff
};

// --- for tests and tools

// The engine's state behind the table's opaque pointer.
FastSidState *fastsid_state(SidEngineState *state);

// OSC3 as read with the given number of samples owed since the last
// computed one.
uint8_t fastsid_osc3(FastSidState *psid, int samples_owed);

// The shared tables as the last init built them.
struct FastSidTables {
    const uint16_t *triangle, *sawtooth;  // 4096 each
    const uint16_t *saw_triangle;         // 4096
    const uint16_t *pulse;                // 8192: 4096 zeros, then 4096 x 0x7fff
    const uint16_t *pulse_triangle, *pulse_saw, *pulse_saw_triangle; // 8192, zero first half
    const float *low_pass_param, *band_pass_param; // 2048 each
    const float *filter_res_table;                 // 16
    const int8_t *amp_mod_1x8;                     // 256
};
const FastSidTables *fastsid_tables(void);

// The combined-waveform byte tables (constant).
enum FastSidByteTable {
    FASTSID_BYTES_SAW_TRIANGLE,        // 4096
    FASTSID_BYTES_PULSE_TRIANGLE_6581, // 512
    FASTSID_BYTES_PULSE_TRIANGLE_8580, // 4096
    FASTSID_BYTES_PULSE_SAW_8580,      // 4096
    FASTSID_BYTES_PULSE_SAW_TRIANGLE_8580, // 4096
};
const uint8_t *fastsid_byte_table(FastSidByteTable which, int *entries);
