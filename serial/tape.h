/* Tape images (T64, TAP) on unit 1. */
#pragma once

// 0 or a negative value.
int tape_image_attach(int unit, const char *name);
void tape_shutdown(void);

#include <cstdint>

struct KernalTrap;

// The KERNAL's tape locations, its trap rows and the pulse lengths in cycles.
struct TapeInitParams {
    uint16_t buffer_pointer_address;
    uint16_t status_address;
    uint16_t verify_flag_address;
    uint16_t irq_tmp_address; // a 16-bit location the header trap sets ...
    uint16_t irq_tmp_value;   // ... to this value
    uint16_t start_address_pointer;
    uint16_t end_address_pointer;
    uint16_t keyboard_buffer_address;
    uint16_t keyboard_buffer_count_address;
    const KernalTrap *traps; // ended by a row without a name
    int pulse_short_min, pulse_short_max;
    int pulse_medium_min, pulse_medium_max;
    int pulse_long_min, pulse_long_max;
};

struct Snapshot;
// "TAPE" and, with save_disks, "TAPIMAGE".
int tape_snapshot_write_module(Snapshot *s, int save_disks);
int tape_snapshot_read_module(Snapshot *s);

// The handlers of the tape trap rows.
int tape_find_header_trap(void);
int tape_receive_trap(void);

int tape_init(const TapeInitParams *params);
void tape_image_detach_internal(int unit);
