/*
 * The datasette: plays a TAP's gaps to CIA1's FLAG input, winds the tape
 * with a reel-radius model for speed and counter, follows the processor
 * port's motor line with a run-down delay and records the write line's
 * edges into the TAP.
 */
#pragma once

#include <cstdint>

struct Snapshot;
struct TapImage;

enum DatasetteCommand {
    DATASETTE_CONTROL_STOP = 0,
    DATASETTE_CONTROL_START = 1,
    DATASETTE_CONTROL_FORWARD = 2,
    DATASETTE_CONTROL_REWIND = 3,
    DATASETTE_CONTROL_RECORD = 4,
    DATASETTE_CONTROL_RESET = 5,
    DATASETTE_CONTROL_RESET_COUNTER = 6,
};

// On: the motor runs at once; off: it stops a while later.
void datasette_set_motor(int on);
// The write line's level; rising edges become pulses while recording.
void datasette_toggle_write_bit(int level);

int datasette_resources_init(void);
int datasette_cmdline_options_init(void);
void datasette_init(void);
void datasette_reset(void);
void datasette_shutdown(void);

void datasette_set_tape_image(TapImage *tape);
// Nonzero when refused (event playback).
int datasette_control(int command);
void datasette_control_internal(int command);
// A recorded EV_DATASETTE event: the command as 4 bytes, little-endian.
void datasette_event_playback(uint32_t offset, const void *data, unsigned int size);

// Autostart's own machine reset keeps the selected tape position: the
// datasette's reset asks this function (none: every reset rewinds).
void datasette_set_own_reset_query(int (*query)(void));

int datasette_snapshot_write_module(Snapshot *s);
int datasette_snapshot_read_module(Snapshot *s);

// --- the pulse reader
// The next gap in cycles, forwards (1) or backwards (-1); 0 at either end
// and on any failure.
int datasette_read_gap(int direction);
// Empties the reader's window (the next read refills it at the position).
void datasette_reader_flush(void);

// --- inspection for tests and the status display
struct DatasetteState {
    int motor;
    uint32_t motor_stop_clk;
    uint32_t last_write_clk;
    int alarm_pending;
    int long_gap_pending;
    int long_gap_elapsed;
    int last_direction;
    int counter_offset;
    int cycles_per_second;
};
const DatasetteState *datasette_state(void);
uint32_t datasette_alarm_clk(void);
