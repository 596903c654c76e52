/*
 * Line-level IEC devices: the serial bus protocol (ATN sequences, the
 * CLK/DATA handshake of every byte, EOI by the talker's delay) emulated with
 * microsecond timing, so that units 4, 5 and 8 to 11 answer on the real
 * lines through their entries in the serial device table. Programs and
 * KERNALs that bypass the traps reach the virtual drive, the host-directory
 * drive or a printer this way. The devices run only when the computer
 * touches its port (iecbus.cpp).
 */
#pragma once

#include <cstdint>

struct Snapshot;

enum {
    IECDEVICE_FLAG_ATN = 0x80,
    IECDEVICE_FLAG_LISTEN = 0x40,
    IECDEVICE_FLAG_TALK = 0x20,
};

// The listener's state that ignores the bus until ATN changes.
constexpr uint8_t IECDEVICE_STATE_NOT_ADDRESSED = 22;

struct IecDevice {
    uint8_t enabled;
    uint8_t data;            // the byte being shifted in or out
    uint8_t state;
    uint8_t flags;           // IECDEVICE_FLAG_*
    uint8_t primary;         // first byte under ATN, 0 = none yet
    uint8_t secondary;       // second byte under ATN, 0 = none yet
    uint8_t saved_secondary; // of the previous ATN sequence
    uint8_t status[16];      // last status per channel ($40 = end of file)
    uint32_t timer;          // main clock at which the current wait ends
};

int iecdevice_resources_init(void);
int iecdevice_cmdline_options_init(void);
// The setter of "IECDevice4", "IECDevice5", "IECDevice8" .. "IECDevice11";
// -1 for other units.
int iecdevice_set_enabled(int value, void *param);

void iecdevice_init(void);
void iecdevice_enable(unsigned int unit);
void iecdevice_disable(unsigned int unit);
void iecdevice_reset(void);
void iecdevice_clock_overflow(unsigned int amount, void *data);
void iecdevice_set_clock_factor(int cycles_per_second);

void iecdevice_run_all(uint32_t clock);
void iecdevice_protocol_step(unsigned int unit, uint32_t clock);
// The status function the devices pass to the dispatch.
void iecdevice_store_status(uint8_t status);

// For tests and the monitor.
const IecDevice *iecdevice_get(unsigned int unit);

// The snapshot module "IECDEVICE", written while any device is enabled: each
// unit's protocol state and the line byte it drives. Read back into the
// units enabled in both; without the module the devices stay as they are.
int iecdevice_snapshot_write_module(Snapshot *s);
int iecdevice_snapshot_read_module(Snapshot *s);
