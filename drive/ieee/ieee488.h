/*
 * The IEEE-488 bus of the IEEE drives. Four parties share it: the emulated
 * devices of the serial device table (through a handshake state machine of
 * their own), the computer (through its interface cartridge), drive 0
 * (unit 8) and drive 1 (every other unit). The five control lines are the
 * wired OR of the parties pulling them (a line is asserted, low, while any
 * party's mask is in it); the eight data lines are the wired AND of the
 * parties' bytes, active low.
 *
 * Nothing here runs on a clock: whoever changes a line does so at its own
 * time, and every change is told at once (ATN to the drives; ATN, DAV, NDAC
 * and NRFD to the emulated devices' state machine, which may change lines
 * again from inside an event).
 */
#pragma once

#include <cstdint>

// Party masks; a party releases a line with the complement.
enum {
    IEEE488_MASK_EMU = 1,
    IEEE488_MASK_CPU = 2,
    IEEE488_MASK_DRV0 = 4,
    IEEE488_MASK_DRV1 = 8,
};

// Each line: the OR of the masks pulling it; 0 released.
struct Ieee488Lines {
    uint8_t eoi;
    uint8_t ndac;
    uint8_t nrfd;
    uint8_t dav;
    uint8_t atn;
};

extern Ieee488Lines ieee488_lines;
// The level of the data lines: the AND of the four parties' bytes.
extern uint8_t ieee488_bus_data;

// How a drive drives the bus: its data byte, and each line pulled (flag
// non-zero) or released.
struct IeeeDriveBusOps {
    void (*set_bus)(uint8_t byte);
    void (*set_eoi)(int flag);
    void (*set_dav)(int flag);
    void (*set_ndac)(int flag);
    void (*set_nrfd)(int flag);
};

// Unit index 0: mask 4; any other unit: mask 8.
const IeeeDriveBusOps *ieee488_drive_bus_ops(int unit);

// --- line operations (mask to pull, complement to release)
void set_eoi(uint8_t mask);
void clr_eoi(uint8_t mask);
void set_dav(uint8_t mask);
void clr_dav(uint8_t mask);
void set_nrfd(uint8_t mask);
void clr_nrfd(uint8_t mask);
void set_ndac(uint8_t mask);
void clr_ndac(uint8_t mask);
void set_atn(uint8_t mask);
void clr_atn(uint8_t mask);
// For snapshot restores: neither the drives nor the state machine are told.
void ieee488_restore_set_atn(uint8_t mask);
void ieee488_restore_clr_atn(uint8_t mask);

// --- data
void emu_set_bus(uint8_t byte);
void cpu_set_bus(uint8_t byte);
void drv0_set_bus(uint8_t byte);
void drv1_set_bus(uint8_t byte);

// --- the computer and the drives
// Every enabled drive first catches up with the main clock.
void ieee488_cpu_set_atn(int asserted);
void ieee488_atn_to_drives(int asserted);
// While off the emulated devices' state machine receives no events.
void ieee488_set_virtual_devices(int flag);

// --- the emulated devices' state machine
enum {
    IEEE488_STATE_WAITATN = 0,
    IEEE488_STATE_IN1,
    IEEE488_STATE_IN2,
    IEEE488_STATE_OLDPET,
    IEEE488_STATE_OUT1,
    IEEE488_STATE_OUT1A,
    IEEE488_STATE_OUT2,
};

enum {
    IEEE488_EVENT_ATN_LOW = 0,
    IEEE488_EVENT_ATN_HIGH,
    IEEE488_EVENT_DAV_LOW,
    IEEE488_EVENT_DAV_HIGH,
    IEEE488_EVENT_NDAC_LOW,
    IEEE488_EVENT_NDAC_HIGH,
    IEEE488_EVENT_NRFD_LOW,
    IEEE488_EVENT_NRFD_HIGH,
    IEEE488_EVENTS,
};

using Ieee488Action = void (*)(void);

struct Ieee488StateRow {
    const char *name;
    Ieee488Action action[IEEE488_EVENTS];
};

void ieee488_unexpected_transition(void);
int ieee488_device_state(void);
const char *ieee488_device_state_name(void);
// The reset's interface clear: the emulated devices let go of every line
// and wait for ATN, no device addressed at the trap level.
void ieee488_devices_reset(void);
// Every line released, every byte 255, the state machine in WaitATN and
// the virtual-device switch on: the state at program start.
void ieee488_bus_init(void);
