/*
 * The MOS 6532 RIOT (RAM, I/O, timer) of the IEEE drives: two 8-bit ports
 * with data direction registers, the interval timer with prescalers 1, 8,
 * 64 and 1024, and the interrupt from the timer and from an edge on PA7.
 *
 * The timer is not counted per cycle: its value at clock c is
 * (count - (c - start) / divider) modulo 256, and an alarm on the owner's
 * alarm context raises the timer flag when the count reaches 0. After 0 the
 * chip counts on by one per cycle (divider 1) and wraps from 0 to 255.
 * The 128 bytes of RAM are the owner's: it maps them as plain drive RAM.
 */
#pragma once

#include <cstdint>

struct Alarm;
struct AlarmContext;
struct ClockOverflowGuard;
struct DriveContext;
struct Snapshot;

enum {
    RIOT_FLAG_TIMER = 0x80,
    RIOT_FLAG_PA7 = 0x40,
};

struct RiotContext {
    uint8_t ora, ddra, orb, ddrb;
    uint8_t pa_out; // last port A value sent: (NOT DDR) OR output; 255 after reset
    uint8_t pb_out;
    int log;
    Alarm *alarm;
    uint32_t read_clk; // clock of the last register read
    int read_offset;   // further reads at read_clk, taken a cycle apart each
    uint8_t last_read; // for the read-modify-write double store
    uint8_t edge_control; // bit 0 positive PA7 edge, bit 1 PA7 interrupt on
    uint8_t irq_flags;    // RIOT_FLAG_*
    uint8_t irq_line;     // 0 or 1
    uint32_t timer_start;
    int timer_count; // at timer_start, 0 to 255
    int divider;     // 1, 8, 64 or 1024
    int timer_irq_enable;
    char *name;
    uint32_t *clk_ptr;
    int *rmw_flag;
    int enabled;
    void *prv; // the owner's record, freed with the context
    DriveContext *context;

    void (*undump_pra)(RiotContext *riot, uint8_t byte);
    void (*undump_prb)(RiotContext *riot, uint8_t byte);
    void (*store_pra)(RiotContext *riot, uint8_t byte);
    void (*store_prb)(RiotContext *riot, uint8_t byte);
    uint8_t (*read_pra)(RiotContext *riot);
    uint8_t (*read_prb)(RiotContext *riot);
    void (*reset)(RiotContext *riot);
    void (*set_irq)(RiotContext *riot, int asserted, uint32_t clock);
    void (*restore_irq)(RiotContext *riot, int asserted);
};

// --- life cycle
// Every callback slot the empty function; the owner fills what it needs.
void riot_fill_empty_callbacks(RiotContext *riot);
void riot_context_defaults(RiotContext *riot);
void riot_init(RiotContext *riot, AlarmContext *alarms, ClockOverflowGuard *guard);
void riot_reset(RiotContext *riot);
void riot_disable(RiotContext *riot);
// Frees prv, the name and the context; null does nothing.
void riot_shutdown(RiotContext *riot);

// --- registers (address masked to A0-A4)
void riot_store(RiotContext *riot, uint16_t address, uint8_t byte);
uint8_t riot_read(RiotContext *riot, uint16_t address);
// The PA7 input; line is 0, level 0 or 1.
void riot_signal(RiotContext *riot, int line, int level);
// The timer's value now, without side effects.
uint8_t riot_peek_timer(const RiotContext *riot);

// --- alarms and clocks
void riot_alarm_callback(uint32_t offset, void *data);
void riot_clk_overflow_callback(unsigned int amount, void *data);

// --- snapshot: the module named after the chip, version 0.0
int riot_snapshot_write_module(RiotContext *riot, Snapshot *s);
// -1 for a missing, newer or damaged module; nothing is applied then.
int riot_snapshot_read_module(RiotContext *riot, Snapshot *s);
