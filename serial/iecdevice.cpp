/*
 * Line-level IEC devices.
 *
 * Line bytes written: $C0 releases CLK and DATA, $40 pulls DATA, $80 pulls
 * CLK, $00 pulls both. Timing follows the serial bus protocol: 100 us to
 * answer ATN, 200 us of talker delay that signals EOI, 60 us per half bit,
 * 1000 us for the listener's acknowledge.
 *
 * --- settings and options
 * --- life cycle
 * --- status collection
 * --- protocol        ATN edges, the listener and the talker
 * --- snapshot
 */
#include "serial/iecdevice.h"

#include <cstring>

#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/translate-texts.h"
#include "serial/iecbus.h"
#include "serial/serial.h"

// Bit-bangs the IEC serial protocol for up to sixteen emulated units, turning line levels into
// serial device calls and the bytes they return into line levels. Each access of the computer to
// the port makes iecdevice_run_all step the enabled units once. A step reads the lines, handles an
// ATN edge, then advances either the listener or the talker by at most one state. Both share the
// state, timer and data fields, so the flags decide what a state number means. Settings may arrive
// before iecdevice_init, which then applies them.
static IecDevice iec_devices[16];
static int iecdevice_initialised;
// Holds the wanted setting even while the units are not initialised; iecdevice_init reads it to
// enable them later.
static int iecdevice_setting[16];

// Cycles per microsecond; PAL until the machine says otherwise.
static double clock_factor = 985248 * 1e-6;

// Rounds to the nearest cycle: with the PAL factor 0.985248, 60 us gives 59.11 + 0.5, cut to 59
// cycles, and 1000 us gives 985.
static uint32_t us(unsigned int microseconds)
{
    return static_cast<uint32_t>(microseconds * clock_factor + 0.5);
}

// --- settings and options

#define IECDEVICE_RESOURCE(n)                                                                      \
    {"IECDevice" #n, 0, RES_EVENT_SAME, 0, &iecdevice_setting[n], iecdevice_set_enabled,           \
     reinterpret_cast<void *>(static_cast<intptr_t>(n))}

// The last field carries the unit number as a pointer-sized integer, which iecdevice_set_enabled
// casts back. The units listed must be ones that function accepts, and the entry with a null name
// ends the table.
static const ResourceIntDecl iecdevice_resources[] = {
    IECDEVICE_RESOURCE(4),  IECDEVICE_RESOURCE(5),  IECDEVICE_RESOURCE(8),
    IECDEVICE_RESOURCE(9),  IECDEVICE_RESOURCE(10), IECDEVICE_RESOURCE(11),
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

#undef IECDEVICE_RESOURCE

#define IECDEVICE_OPTIONS(n)                                                                       \
    {"-iecdevice" #n, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "IECDevice" #n,                   \
     resource_value_int(1), 0, TEXT_ENABLE_IEC_DEVICE_##n},                                       \
    {"+iecdevice" #n, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "IECDevice" #n,                   \
     resource_value_int(0), 0, TEXT_DISABLE_IEC_DEVICE_##n}

// Each unit has a minus option that sets its resource to 1 and a plus option that sets it to 0.
// The names must match those registered in iecdevice_resources.
static const CmdlineOption iecdevice_options[] = {
    IECDEVICE_OPTIONS(4),  IECDEVICE_OPTIONS(5),  IECDEVICE_OPTIONS(8),
    IECDEVICE_OPTIONS(9),  IECDEVICE_OPTIONS(10), IECDEVICE_OPTIONS(11),
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

#undef IECDEVICE_OPTIONS

int iecdevice_resources_init(void) { return resources_register_int(iecdevice_resources); }
int iecdevice_cmdline_options_init(void) { return cmdline_register_options(iecdevice_options); }

// Returns -1 and changes nothing for a unit other than 4, 5 or 8-11. Before iecdevice_init the
// enable and disable calls do nothing, but the setting and the bus mode are still recorded.
int iecdevice_set_enabled(int value, void *param)
{
    unsigned int unit = static_cast<unsigned int>(reinterpret_cast<intptr_t>(param));
    if (unit != 4 && unit != 5 && (unit < 8 || unit > 11)) {
        return -1;
    }
    iecdevice_setting[unit] = value ? 1 : 0;
    if (value) {
        iecdevice_enable(unit);
    } else {
        iecdevice_disable(unit);
    }
    // Recomputes the unit's bus mode, which makes iecbus.cpp choose the general read and write
    // functions. Without this the device would be enabled but might never be stepped.
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, unit, value ? 1 : 0);
    return 0;
}

// --- life cycle

static void release_lines(unsigned int unit) { iecbus_device_write(unit, 0xc0); }

// Channel 15's status (the command channel) survives.
static void clear_data_statuses(IecDevice *device)
{
    for (unsigned int channel = 0; channel < 15; channel++) {
        device->status[channel] = 0;
    }
}

void iecdevice_init(void)
{
    if (main_clock_guard != nullptr) {
        clock_guard_add_callback(main_clock_guard, iecdevice_clock_overflow, nullptr);
    }
    // Every unit's line byte is released first, since one pulled bit in the wired AND holds the
    // line low for the whole bus.
    for (unsigned int unit = 0; unit < 16; unit++) {
        iec_devices[unit].enabled = 0;
        release_lines(unit);
    }
    // Must be set before the loop below, because iecdevice_enable returns at once while it is
    // zero.
    iecdevice_initialised = 1;
    for (unsigned int unit = 0; unit < 16; unit++) {
        if (iecdevice_setting[unit]) {
            iecdevice_enable(unit);
        }
    }
}

// Does nothing for a unit that is already enabled, so setting the resource again does not disturb
// a transfer in progress. The state field needs no reset: with no flags set it is not used, and
// the next ATN edge sets it to 0.
void iecdevice_enable(unsigned int unit)
{
    if (!iecdevice_initialised || unit >= 16 || iec_devices[unit].enabled) {
        return;
    }
    IecDevice *device = &iec_devices[unit];
    device->enabled = 1;
    device->flags = 0;
    device->timer = 0;
    clear_data_statuses(device);
}

void iecdevice_disable(unsigned int unit)
{
    if (!iecdevice_initialised || unit >= 16 || !iec_devices[unit].enabled) {
        return;
    }
    // A disabled unit is no longer stepped, so a line it still pulled would stay low. The early
    // return above matters too: the line byte of units 8-11 is shared with the true drives and
    // must not be touched for a device that was off.
    release_lines(unit);
    iec_devices[unit].enabled = 0;
    iec_devices[unit].timer = 0;
}

void iecdevice_reset(void)
{
    for (unsigned int unit = 0; unit < 16; unit++) {
        IecDevice *device = &iec_devices[unit];
        // The line byte of a disabled unit may belong to a true drive, so it is left alone.
        if (!device->enabled) {
            continue;
        }
        release_lines(unit);
        device->flags = 0;
        device->timer = 0;
        clear_data_statuses(device);
    }
}

void iecdevice_clock_overflow(unsigned int amount, void *data)
{
    (void)data;
    for (IecDevice &device : iec_devices) {
        // Timers are absolute clock values and must move with the clock. Zero is the cleared value
        // and stays zero.
        if (device.timer != 0) {
            device.timer = clock_rebase(device.timer, amount);
        }
    }
}

// Affects only delays computed from now on; a timer already set keeps its old end.
void iecdevice_set_clock_factor(int cycles_per_second) { clock_factor = cycles_per_second * 1e-6; }

const IecDevice *iecdevice_get(unsigned int unit) { return unit < 16 ? &iec_devices[unit] : nullptr; }

// Units run in ascending order and each reads the lines afresh. On a port write the bus code calls
// this before the new byte is applied, so a device reacts to that change only at the next access.
void iecdevice_run_all(uint32_t clock)
{
    for (unsigned int unit = 0; unit < 16; unit++) {
        if (iec_devices[unit].enabled) {
            iecdevice_protocol_step(unit, clock);
        }
    }
}

// --- status collection

static uint8_t collected_status;

// Passed to the serial calls as their status callback. Callers preset collected_status first, so a
// call that reports nothing leaves the preset value, which is then stored for the channel.
void iecdevice_store_status(uint8_t status) { collected_status = status; }

// --- protocol

static bool expired(const IecDevice *device, uint32_t clock)
{
    // The signed difference survives a wrap of the 32-bit clock: timer 5 at clock 0xFFFFFFF0 gives
    // -21, not yet expired. It holds while the two are less than 2^31 cycles apart; equal values
    // count as expired.
    return static_cast<int32_t>(clock - device->timer) >= 0;
}

// The ATN sequence has ended: carry out what it addressed.
static void atn_released(IecDevice *device, unsigned int unit)
{
    device->flags &= static_cast<uint8_t>(~IECDEVICE_FLAG_ATN);
    uint8_t secondary = device->secondary;
    unsigned int channel = secondary & 0x0f;

    // For unit 8 these are LISTEN 0x28 and TALK 0x48. The high half of the secondary then selects
    // data (0x60), CLOSE (0xe0) or OPEN (0xf0), the low half the channel.
    if (device->primary == 0x20 + unit || device->primary == 0x40 + unit) {
        bool listen = device->primary == 0x20 + unit;
        switch (secondary & 0xf0) {
        case 0x60:
            if (listen) {
                serial_listen(unit, secondary, nullptr);
            } else {
                serial_talk(unit, secondary, nullptr);
            }
            break;
        case 0xe0:
            collected_status = 0;
            serial_close(unit, secondary, iecdevice_store_status);
            device->status[channel] = collected_status;
            break;
        case 0xf0:
            collected_status = 0;
            serial_open(unit, secondary, iecdevice_store_status);
            device->status[channel] = collected_status;
            break;
        default:
            break;
        }
        if (listen) {
            device->flags &= static_cast<uint8_t>(~IECDEVICE_FLAG_TALK);
            // A channel with a status left over, such as a failed OPEN, does not become a
            // listener. Unless a listener flag was already set, the check at the end then releases
            // the lines and the unit seems absent.
            if (device->status[channel] == 0) {
                device->flags |= IECDEVICE_FLAG_LISTEN;
                device->state = 1;
            }
            iecbus_device_write(unit, 0x40);
        } else {
            device->state = 0;
            device->flags &= static_cast<uint8_t>(~IECDEVICE_FLAG_LISTEN);
            device->flags |= IECDEVICE_FLAG_TALK;
        }
    } else if (device->primary == 0x3f && (device->flags & IECDEVICE_FLAG_LISTEN)) {
        device->flags &= static_cast<uint8_t>(~IECDEVICE_FLAG_LISTEN);
        // The falling edge of ATN cleared the secondary, so UNLISTEN must use the copy saved there
        // to reach the channel that was listening.
        unsigned int saved_channel = device->saved_secondary & 0x0f;
        collected_status = device->status[saved_channel];
        serial_unlisten(unit, device->saved_secondary, iecdevice_store_status);
        device->status[saved_channel] = collected_status;
    } else if (device->primary == 0x5f && (device->flags & IECDEVICE_FLAG_TALK)) {
        serial_untalk(unit, device->saved_secondary, iecdevice_store_status);
        device->flags &= static_cast<uint8_t>(~IECDEVICE_FLAG_TALK);
    }

    // A unit with no role left must let go of DATA, which it pulled when ATN fell.
    if (!(device->flags & (IECDEVICE_FLAG_LISTEN | IECDEVICE_FLAG_TALK))) {
        iecbus_device_write(unit, 0xc0);
    }
}

static void byte_received(IecDevice *device, unsigned int unit)
{
    if (device->flags & IECDEVICE_FLAG_ATN) {
        // Zero means "not yet received", which is why the ATN edge clears both bytes. The first
        // byte under ATN becomes the primary, the second the secondary; further ones are
        // acknowledged but ignored.
        if (device->primary == 0) {
            device->primary = device->data;
        } else if (device->secondary == 0) {
            device->secondary = device->data;
        }
        // a LISTEN or TALK for another unit: stay off the bus until ATN changes
        if (!(device->primary & 0x10) && (device->primary & 0x0f) != unit) {
            device->state = IECDEVICE_STATE_NOT_ADDRESSED;
            return;
        }
        // Pulling DATA acknowledges the byte; state 2 then waits for CLK to be released before the
        // next one.
        iecbus_device_write(unit, 0x40);
        device->state = 2;
        return;
    }
    if (!(device->flags & IECDEVICE_FLAG_LISTEN)) {
        return;
    }
    unsigned int channel = device->secondary & 0x0f;
    collected_status = device->status[channel];
    serial_write(unit, device->secondary, device->data, iecdevice_store_status);
    device->status[channel] = collected_status;
    // DATA stays released, so the sender gets no acknowledge. The LISTEN flag is kept, so a later
    // UNLISTEN still reaches the channel.
    if (collected_status != 0) {
        device->state = IECDEVICE_STATE_NOT_ADDRESSED;
        return;
    }
    iecbus_device_write(unit, 0x40);
    device->state = 2;
}

// States 0-2 wait for the sender, 3-5 cover readiness and EOI, and 6-21 are two states per bit: an
// even one samples DATA while CLK is high, an odd one waits for CLK to fall. The fall in state 21
// completes the byte.
static void run_listener(IecDevice *device, unsigned int unit, uint32_t clock, bool clk, bool data)
{
    uint8_t state = device->state;
    switch (state) {
    case 0:
        if (expired(device, clock)) {
            device->state = 1;
        }
        return;
    case 1:
        // CLK must be seen low once, so that the high level in state 2 is a real release by the
        // sender and not an idle line.
        if (!clk) {
            device->state = 2;
        }
        return;
    case 2:
        if (clk) {
            // ready for data
            iecbus_device_write(unit, 0xc0);
            device->timer = clock + us(200);
            device->state = 3;
        }
        return;
    case 3:
        // CLK is tested before the timer: the device may be stepped late, and a bit that has begun
        // must not be taken for EOI. Under ATN the timeout is ignored altogether.
        if (!clk) {
            device->state = 6;
        } else if (!(device->flags & IECDEVICE_FLAG_ATN) && expired(device, clock)) {
            // the talker waited: EOI, acknowledged by a DATA pulse
            iecbus_device_write(unit, 0x40);
            device->timer = clock + us(60);
            device->state = 4;
        }
        return;
    case 4:
        if (expired(device, clock)) {
            iecbus_device_write(unit, 0xc0);
            device->state = 5;
        }
        return;
    case 5:
        if (!clk) {
            device->state = 6;
        }
        return;
    case IECDEVICE_STATE_NOT_ADDRESSED:
        return;
    default:
        break;
    }
    if (state > 21) {
        return;
    }
    if (state == 21) {
        if (!clk) {
            byte_received(device, unit);
        }
    } else if ((state & 1) == 0) {
        // CLK high: the bit is valid
        if (clk) {
            // Bits arrive lowest first: state 6 gives bit 0, state 12 bit 3 and state 20 bit 7.
            uint8_t bit = static_cast<uint8_t>(1u << ((state - 6) / 2));
            device->data = data ? static_cast<uint8_t>(device->data | bit)
                                : static_cast<uint8_t>(device->data & ~bit);
            device->state = static_cast<uint8_t>(state + 1);
        }
    } else if (!clk) {
        device->state = static_cast<uint8_t>(state + 1);
    }
}

// The listener says it is ready: fetch the next byte.
static void talker_fetch(IecDevice *device, unsigned int unit, uint32_t clock, bool data)
{
    // DATA is low while the listener is still busy; the state is kept and the next step tries
    // again.
    if (!data) {
        return;
    }
    unsigned int channel = device->secondary & 0x0f;
    collected_status = device->status[channel];
    device->data = serial_read(unit, device->secondary, iecdevice_store_status);
    device->status[channel] = collected_status;
    if (collected_status == 0) {
        device->timer = clock;
        device->state = 6;
    } else if (collected_status == SERIAL_ST_EOI) {
        // CLK stays released while states 4 and 5 wait for the listener to pull and release DATA.
        // Only then is this last byte sent.
        device->state = 4;
    } else {
        device->flags &= static_cast<uint8_t>(~IECDEVICE_FLAG_TALK);
    }
}

// State 0 takes over CLK after the computer releases it, 1 and 3 offer and fetch a byte, 4 and 5
// handle EOI, 6-21 send the bits and 22-25 wait for the acknowledge.
static void run_talker(IecDevice *device, unsigned int unit, uint32_t clock, bool clk, bool data)
{
    uint8_t state = device->state;
    unsigned int channel = device->secondary & 0x0f;
    switch (state) {
    case 0:
        if (clk) {
            iecbus_device_write(unit, 0x80);
            device->timer = clock + us(80);
            device->state = 1;
        }
        return;
    case 1:
        if (expired(device, clock)) {
            // ready to send
            iecbus_device_write(unit, 0xc0);
            device->state = 3;
        } else {
            talker_fetch(device, unit, clock, data);
        }
        return;
    case 2:
        return;
    case 3:
        talker_fetch(device, unit, clock, data);
        return;
    case 4:
        if (!data) {
            device->state = 5; // the listener acknowledges the EOI
        }
        return;
    case 5:
        if (data) {
            device->timer = clock;
            device->state = 6;
        }
        return;
    case 22:
        if (expired(device, clock)) {
            iecbus_device_write(unit, 0x80);
            // DATA is released here, so a low level seen in state 23 can only come from the other
            // side.
            device->timer = clock + us(1000);
            device->state = 23;
        }
        return;
    case 23:
        if (!data) {
            // byte acknowledged
            if (device->status[channel] == SERIAL_ST_EOI) {
                device->flags &= static_cast<uint8_t>(~IECDEVICE_FLAG_TALK);
                // The status must not stay at EOI: it is the preset for the next read, and a
                // nonzero value would keep the channel from listening.
                device->status[channel] = 0;
                iecbus_device_write(unit, 0xc0);
            } else {
                // The timer is already due, so state 1 releases CLK at the next step.
                device->timer = clock;
                device->state = 1;
            }
        } else if (expired(device, clock)) {
            // no acknowledge: let go, then try again
            iecbus_device_write(unit, 0xc0);
            device->timer = clock + us(100);
            device->state = 24;
        }
        return;
    case 24:
        if (expired(device, clock)) {
            iecbus_device_write(unit, 0x80);
            device->state = 25;
        }
        return;
    case 25:
        if (!data) {
            device->timer = clock;
            device->state = 1;
        }
        return;
    default:
        break;
    }
    if (state < 6 || state > 21 || !expired(device, clock)) {
        return;
    }
    if ((state & 1) == 0) {
        // the bit goes out with CLK pulled
        bool bit = (device->data >> ((state - 6) / 2)) & 1;
        // Lowest bit first, as in the listener: $80 sends a 1 and $00 a 0. The odd state that
        // follows releases CLK and keeps DATA at the level read from the bus.
        iecbus_device_write(unit, bit ? 0x80 : 0x00);
    } else {
        iecbus_device_write(unit, data ? 0xc0 : 0x40);
    }
    // Counted from the clock of this step, not from the old end, so a late step stretches the half
    // bit instead of skipping it.
    device->timer = clock + us(60);
    device->state = static_cast<uint8_t>(state + 1);
}

void iecdevice_protocol_step(unsigned int unit, uint32_t clock)
{
    if (unit >= 16) {
        return;
    }
    IecDevice *device = &iec_devices[unit];
    uint8_t lines = iecbus_device_read();
    bool atn = lines & 0x80;
    bool clk = lines & 0x04;
    bool data = lines & 0x01;

    // The flag remembers the last level seen, so each ATN edge is handled once. The TALK and
    // LISTEN flags survive the falling edge, because UNTALK and UNLISTEN are acted on only if they
    // are set.
    if (!atn && !(device->flags & IECDEVICE_FLAG_ATN)) {
        device->state = 0;
        device->flags |= IECDEVICE_FLAG_ATN;
        device->saved_secondary = device->secondary;
        device->primary = 0;
        device->secondary = 0;
        device->timer = clock + us(100);
        iecbus_device_write(unit, 0x40); // present
    } else if (atn && (device->flags & IECDEVICE_FLAG_ATN)) {
        atn_released(device, unit);
    }

    // ATN goes first: even a talker must receive command bytes. The line levels used here were
    // read before the edge handling above changed any output.
    if (device->flags & (IECDEVICE_FLAG_ATN | IECDEVICE_FLAG_LISTEN)) {
        run_listener(device, unit, clock, clk, data);
    } else if (device->flags & IECDEVICE_FLAG_TALK) {
        run_talker(device, unit, clock, clk, data);
    }
}

// --- snapshot

static const char SNAP_MODULE_NAME[] = "IECDEVICE";
static constexpr uint8_t SNAP_MAJOR = 0;
static constexpr uint8_t SNAP_MINOR = 0;

// Without an enabled unit no module is written and the result is 0. Otherwise all 16 units are
// stored, disabled ones included, so the reader can rely on a fixed layout.
int iecdevice_snapshot_write_module(Snapshot *s)
{
    bool any = false;
    for (const IecDevice &device : iec_devices) {
        any = any || device.enabled;
    }
    if (!any) {
        return 0;
    }
    SnapshotModule *m = snapshot_module_create(s, SNAP_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    const IecBusState *bus = iec_get_bus_state();
    for (unsigned int unit = 0; unit < 16; unit++) {
        const IecDevice &d = iec_devices[unit];
        // The order of these bytes is the file format; the reader assigns head[0] to head[6] in
        // the same order.
        const uint8_t head[] = {d.enabled, d.data, d.state, d.flags, d.primary, d.secondary, d.saved_secondary};
        if (snapshot_module_write_byte_array(m, head, sizeof head) < 0
            || snapshot_module_write_byte_array(m, d.status, sizeof d.status) < 0
            || snapshot_module_write_dword(m, d.timer) < 0
            || snapshot_module_write_byte(m, bus->drive_bus[unit]) < 0) {
            snapshot_module_close(m);
            return -1;
        }
    }
    return snapshot_module_close(m);
}

// A snapshot without this module is a success that leaves the devices as they are.
int iecdevice_snapshot_read_module(Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    if (!m) {
        return 0;
    }
    if (major != SNAP_MAJOR || minor > SNAP_MINOR) {
        log_error(LOG_CHANNEL_DEFAULT, "IECDEVICE: Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                  SNAP_MAJOR, SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }
    // all units read before any changes: a short module changes nothing
    IecDevice saved[16];
    uint8_t lines[16];
    for (unsigned int unit = 0; unit < 16; unit++) {
        IecDevice &d = saved[unit];
        uint8_t head[7];
        if (snapshot_module_read_byte_array(m, head, sizeof head) < 0
            || snapshot_module_read_byte_array(m, d.status, sizeof d.status) < 0
            || snapshot_module_read_dword(m, &d.timer) < 0 || snapshot_module_read_byte(m, &lines[unit]) < 0) {
            snapshot_module_close(m);
            return -1;
        }
        d.enabled = head[0];
        d.data = head[1];
        d.state = head[2];
        d.flags = head[3];
        d.primary = head[4];
        d.secondary = head[5];
        d.saved_secondary = head[6];
    }
    snapshot_module_close(m);
    for (unsigned int unit = 0; unit < 16; unit++) {
        IecDevice &device = iec_devices[unit];
        // A unit is restored only if it is enabled both now and in the snapshot, so loading never
        // switches a device on or off.
        if (!device.enabled || !saved[unit].enabled) {
            continue;
        }
        device = saved[unit];
        // The line byte is kept by the bus code, not in the device, and must match the restored
        // state; a listener waiting with DATA pulled would otherwise appear ready.
        iecbus_device_write(unit, lines[unit]);
    }
    return 0;
}
