/*
 * The SID engine table: the operations through which the sound core (via
 * the machine's sound hooks and the SID front end) reaches one emulated SID
 * engine, and the engine-independent chip state of the snapshot.
 */
#pragma once

#include <cstdint>

// Opaque per-chip state of an engine.
struct SidEngineState;

// The chip's internal state as the "SIDEXTENDED" snapshot module holds it.
struct SidSnapshotState {
    uint8_t sid_register[32];
    uint8_t bus_value;
    uint32_t bus_value_ttl;
    uint32_t accumulator[3];
    uint32_t shift_register[3];
    uint16_t rate_counter[3];
    uint16_t exponential_counter[3];
    uint8_t envelope_counter[3];
    uint8_t envelope_state[3];
    uint8_t hold_zero[3];
    uint16_t rate_counter_period[3];
    uint16_t exponential_counter_period[3];
};

struct SidEngine {
    // Takes the chip's 32 register copies.
    SidEngineState *(*open)(uint8_t *sidstate);
    // 1 ok, 0 failed.
    int (*init)(SidEngineState *state, int speed, int cycles_per_sec);
    void (*close)(SidEngineState *state);
    uint8_t (*read)(SidEngineState *state, uint16_t addr);
    void (*store)(SidEngineState *state, uint16_t addr, uint8_t value);
    void (*reset)(SidEngineState *state, uint32_t cpu_clk);
    // Frames produced into pbuf (every interleave-th value). Sample-counting
    // engines compute exactly nr frames; cycle-based ones run the chip by
    // up to *delta_t cycles, at most nr frames, and lower *delta_t by the
    // cycles they ran.
    int (*calculate_samples)(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t);
    void (*prevent_clk_overflow)(SidEngineState *state, uint32_t sub);
    // A new heap text the caller frees.
    char *(*dump_state)(SidEngineState *state);
    void (*state_read)(SidEngineState *state, SidSnapshotState *sid_state);
    void (*state_write)(SidEngineState *state, SidSnapshotState *sid_state);
    // Cycle-based engines: runs the chip by cycles without making samples,
    // its next samples where they would have come; 0, or -1 when it cannot
    // (then the caller makes them and drops them). later_heard: samples of
    // this chip may be heard later on (warp ends), so what shapes them runs
    // on too; 0: none ever is, the filters may stand still.
    int (*run_cycles)(SidEngineState *state, int cycles, int later_heard);
};
