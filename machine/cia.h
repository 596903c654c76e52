/*
 * MOS 6526 CIA (Complex Interface Adapter), written once for every CIA of
 * the system: the computer's CIA1 and CIA2 and the CIAs of the 1571 and 1581
 * drives. Emulated: the two 16-bit timers with their start, load and
 * one-shot pipelines, timer B counting timer A underflows, the interrupt
 * control register with its one-cycle delays, the time-of-day clock with
 * alarm and read latch, the serial data register in output and input mode,
 * and the timer outputs on PB6 and PB7. Not emulated: the CNT pin (a timer
 * set to count CNT never counts) and the 50/60 Hz TOD input (the clock
 * ticks every tod_period cycles of the owner's CPU).
 *
 * The chip knows nothing of its wiring: the owner fills the callback slots
 * and calls cia_read, cia_peek and cia_store from its I/O functions.
 *
 * Evaluation is lazy. A timer is advanced to a clock only when an access, an
 * alarm or a snapshot needs it, skipping steady runs and whole periods
 * arithmetically, and its alarm is set at the next underflow only while
 * that moment matters (an interrupt to deliver, the serial port, timer B
 * counting timer A, the PB6 output). Every result equals stepping the chip
 * cycle by cycle.
 *
 * Clocks are u32 cycle counts of the owner's CPU; all ones means none. A
 * store at owner clock C acts at access clock C - 1, a read at C.
 *
 * The clock-guard callback brings the timers up to the clock before the
 * subtraction and rebases the CIA's own stored clocks; the alarms and the
 * interrupt clocks are moved by their owners' callbacks, which must run after
 * this one (registered with the guard before cia_init).
 */
#pragma once

#include <cstdint>

#include "core/log.h"

struct Alarm;
struct AlarmContext;
struct ClockOverflowGuard;
struct InterruptStatus;
struct Snapshot;

// --- registers (address bits 0-3)

enum {
    CIA_PRA = 0,   // port A data
    CIA_PRB = 1,   // port B data
    CIA_DDRA = 2,  // port A direction, 1 = output
    CIA_DDRB = 3,  // port B direction
    CIA_TAL = 4,   // timer A: store latch, read counter
    CIA_TAH = 5,
    CIA_TBL = 6,   // timer B
    CIA_TBH = 7,
    CIA_TOD_TEN = 8, // time of day, BCD: tenths
    CIA_TOD_SEC = 9,
    CIA_TOD_MIN = 10,
    CIA_TOD_HR = 11, // hours 1-12, bit 7 PM
    CIA_SDR = 12,  // serial data
    CIA_ICR = 13,  // store: interrupt mask; read: interrupt data
    CIA_CRA = 14,  // control A
    CIA_CRB = 15,  // control B
};

// The line the chip drives (also the value handed to set_int to assert it).
enum {
    CIA_IRQ_KIND_NONE = 0,
    CIA_IRQ_KIND_NMI = 1,
    CIA_IRQ_KIND_IRQ = 2,
};

// Interrupt data bits (icr_flags).
enum {
    CIA_IM_TA = 0x01,  // timer A underflow
    CIA_IM_TB = 0x02,  // timer B underflow
    CIA_IM_TOD = 0x04, // TOD alarm
    CIA_IM_SDR = 0x08, // serial byte complete
    CIA_IM_FLG = 0x10, // FLAG edge
    CIA_IM_SET = 0x80, // an enabled source raised the line
};

constexpr uint32_t CIA_CLOCK_NONE = 0xffffffffu;
constexpr int CIA_TOD_PERIOD = 100000;

// --- timers

// Timer state word. Start, one-shot, force load and the system-clock input
// come from the control register; the others are pipeline stages moved one
// step per cycle by the transition table.
enum : uint16_t {
    CIAT_STARTED = 0x0001,          // control bit 0
    CIAT_COUNT_ARMED = 0x0002,      // started with the system clock in the previous cycle
    CIAT_STEP = 0x0004,             // an external count pulse (timer A underflow for B)
    CIAT_ONE_SHOT = 0x0008,         // control bit 3
    CIAT_FORCE_LOAD = 0x0010,       // control bit 4 strobe
    CIAT_PHI2IN = 0x0020,           // counts system cycles
    CIAT_COUNT = 0x0040,            // the counter decrements in this cycle
    CIAT_LOAD_ARMED = 0x0080,       // force load one cycle ago
    CIAT_ONE_SHOT_ARMED = 0x0100,
    CIAT_LOAD = 0x0200,             // the counter is reloaded in this cycle
    CIAT_UNDERFLOW = 0x0400,        // underflow in this cycle (the PB pulse)
    CIAT_COUNTED = 0x0800,          // decremented in the previous cycle
    CIAT_ONE_SHOT_SETTLED = 0x1000,
};
// Every bit a state word can carry; the transition table covers more.
constexpr uint16_t CIAT_STATE_MASK = 0x1fff;
constexpr uint32_t CIAT_TABLE_SIZE = 0x4000;

struct CiaTimer {
    uint16_t state;     // as of clk
    uint16_t latch;     // reload value
    uint16_t counter;   // as of clk
    uint32_t alarm_clk; // next underflow while the alarm is set, else none
    uint32_t clk;       // the clock state and counter are current to
    Alarm *alarm;
    uint32_t underflows; // counted since the last reset, for the monitor and tests; wraps
};

// Builds the transition table; the first cia_init does it.
void ciat_build_table(void);
// One step of the state pipeline (the table's entry).
uint16_t ciat_next_state(uint16_t state);
void ciat_init(CiaTimer *timer, uint32_t clock, Alarm *alarm);
void ciat_reset(CiaTimer *timer, uint32_t clock);
// Clock of the next underflow from the current state, none when the timer
// cannot underflow without a new store. Changes nothing.
uint32_t ciat_next_underflow(const CiaTimer *timer);
// alarm_clk := the next underflow; sets or unsets the alarm to match.
void ciat_set_alarm(CiaTimer *timer);
// Advances the timer to target (nothing when it is there or beyond) and
// returns the number of underflows on the way.
uint32_t ciat_update(CiaTimer *timer, uint32_t target);
void ciat_clock_overflow(CiaTimer *timer, uint32_t amount);

// --- the chip

struct CiaContext;

// The owner's side. Slots 1-13 left null get a do-nothing function at
// cia_init (the port reads then read 0xFF, and set_int/restore_int drive the
// CIA's source in the interrupt status given to cia_init); the three pre-
// access hooks may stay null.
struct CiaCallbacks {
    // snapshot reader, with PRx OR NOT DDRx
    void (*undump_pa)(CiaContext *cia, uint32_t clock, uint8_t value);
    void (*undump_pb)(CiaContext *cia, uint32_t clock, uint8_t value);
    // the port's output byte changed; the owner's clock, last_pa/last_pb
    // still hold the previous byte
    void (*store_pa)(CiaContext *cia, uint32_t clock, uint8_t value);
    void (*store_pb)(CiaContext *cia, uint32_t clock, uint8_t value);
    // a byte has been shifted out
    void (*store_sdr)(CiaContext *cia, uint8_t value);
    uint8_t (*read_pa)(CiaContext *cia);
    uint8_t (*read_pb)(CiaContext *cia);
    void (*read_icr_hook)(CiaContext *cia); // the timers are current
    void (*read_sdr_hook)(CiaContext *cia); // before the register is taken
    // value = irq_kind asserts, 0 releases, effective at clock
    void (*set_int)(CiaContext *cia, int value, uint32_t clock);
    void (*restore_int)(CiaContext *cia, int value); // after a snapshot read
    void (*reset_hook)(CiaContext *cia);             // end of cia_reset
    void (*pulse_pc)(CiaContext *cia, uint32_t clock); // reads and stores of PRB, access clock
    void (*pre_store)(CiaContext *cia);
    void (*pre_read)(CiaContext *cia);
    void (*pre_peek)(CiaContext *cia);
};

// Allocated zero-filled by the owner; all mutable state of the chip.
struct CiaContext {
    // Register file. 13 holds the interrupt mask, 14 and 15 the control
    // registers as last written with bit 4 cleared, 8-11 the running time.
    uint8_t regs[16];
    Alarm *ta_alarm;
    Alarm *tb_alarm;
    Alarm *tod_alarm;
    int icr_flags;         // CIA_IM_* bits
    uint8_t irq_line;      // 1 while the line is asserted
    uint32_t icr_read_clk; // last read of the ICR; 0 = never
    int ta_toggle;         // PB6/PB7 toggle flip-flops
    int tb_toggle;
    uint32_t tod_clk;      // next TOD tick
    int sr_count;          // underflows left in the byte being shifted out; 0 = idle
    int sdr_pending;       // a stored byte waits for the shifter
    uint8_t sr_shifter;
    uint8_t last_pa;       // output bytes last handed to the owner
    uint8_t last_pb;
    uint8_t tod_stopped;
    uint8_t tod_latched;   // reads of 8-11 return tod_latch
    uint8_t tod_alarm_time[4]; // tenths, seconds, minutes, hours
    uint8_t tod_latch[4];
    int tod_period;        // cycles per TOD tick
    LogChannel log;
    CiaTimer ta;
    CiaTimer tb;
    uint32_t read_clk;     // owner clock of the last register read
    uint32_t read_offset;  // added for further reads at that same clock
    uint8_t last_read;     // byte of the last read (the RMW double write)
    int irq_kind;          // CIA_IRQ_KIND_*
    int int_source;        // source number in int_status
    InterruptStatus *int_status;
    char *name;            // owned: "CIA1", "CIA2", the drive owner's name
    uint32_t *clk_ptr;     // the owner CPU's clock
    int *rmw_flag_ptr;     // the owner CPU's read-modify-write flag
    int enabled;           // 1 after a reset, 0 after cia_disable
    void *owner_data;      // freed with the CIA
    void *owner_context;
    CiaCallbacks callbacks;
};

// --- life cycle

// After allocating: log none, read clock, offset and last read 0. The owner
// then sets tod_period, clk_ptr, rmw_flag_ptr, owner_data, owner_context,
// irq_kind, name (a heap copy) and callbacks, and calls cia_init.
void cia_setup_defaults(CiaContext *cia);
// Once: table, log channel, the alarms "<name>_TA", "<name>_TB",
// "<name>_TOD", an interrupt source named after the CIA, the clock-guard
// callback (null status or guard: none), both timers at the current clock.
void cia_init(CiaContext *cia, AlarmContext *alarm_context, InterruptStatus *int_status,
              ClockOverflowGuard *guard);
void cia_reset(CiaContext *cia);
// Unsets the alarms and stops the clock-guard adjustment until cia_reset.
void cia_disable(CiaContext *cia);
// Frees owner_data, the name and the context; the alarms belong to their
// context. Null does nothing.
void cia_shutdown(CiaContext *cia);

// --- register access (address bits above 3 are ignored)

void cia_store(CiaContext *cia, uint16_t address, uint8_t value);
uint8_t cia_read(CiaContext *cia, uint16_t address);
// The value a read would give now, for the monitor and the snapshot writer:
// nothing is cleared, latched, pulsed or counted as a read.
uint8_t cia_peek(CiaContext *cia, uint16_t address);

// --- inputs

// An active edge on FLAG.
void cia_set_flag(CiaContext *cia);
// A byte arrived at the serial input; ignored while the port is an output.
void cia_set_sdr(CiaContext *cia, uint8_t value);

// --- timers

// Brings timer A (B) up to clock, delivering every underflow due on the way
// in clock order. Timer B running on timer A underflows brings A along.
void cia_update_ta(CiaContext *cia, uint32_t clock);
void cia_update_tb(CiaContext *cia, uint32_t clock);

// --- alarm callbacks (data: the CIA)

void cia_ta_alarm_handler(uint32_t offset, void *data);
void cia_tb_alarm_handler(uint32_t offset, void *data);
void cia_tod_alarm_handler(uint32_t offset, void *data);

// --- interrupt line helpers, the defaults of set_int and restore_int:
// the CIA's source in int_status on the line of irq_kind

void cia_set_int_line(CiaContext *cia, int value, uint32_t clock);
void cia_restore_int_line(CiaContext *cia, int value);

// --- clock guard (data: the CIA)

void cia_clock_overflow(unsigned int amount, void *data);

// --- snapshot: module named after the CIA, version 1.2

constexpr uint8_t CIA_SNAPSHOT_MAJOR = 1;
constexpr uint8_t CIA_SNAPSHOT_MINOR = 2;

int cia_snapshot_write_module(CiaContext *cia, Snapshot *s);
// -1 for a missing module (the CIA untouched) or a major version other than
// 1 (refused with a message, untouched). A module that ends early leaves
// the values past its end at their reset values.
int cia_snapshot_read_module(CiaContext *cia, Snapshot *s);
