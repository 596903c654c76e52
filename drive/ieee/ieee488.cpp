/*
 * The IEEE-488 bus.
 *
 * --- state         lines, party bytes, the state machine's variables
 * --- events        how line changes reach the state machine
 * --- actions       the emulated devices' handshake
 * --- lines         set/clr of EOI, DAV, NRFD, NDAC, ATN
 * --- data          the parties' bytes
 * --- drives        ATN to the drives, the drives' operation tables
 */
#include "drive/ieee/ieee488.h"

#include "drive/drive.h"
#include "drive/ieee/ieee.h"
#include "machine/maincpu.h"
#include "serial/parallel.h"

// --- state

Ieee488Lines ieee488_lines;
// The bus form is active low: a 0 bit is a pulled data line, so 0xff means nobody drives the bus.
uint8_t ieee488_bus_data = 0xff;

namespace {

enum { PARTY_EMU, PARTY_CPU, PARTY_DRV0, PARTY_DRV1, PARTIES };

struct Ieee488Devices {
    int enabled = 1;   // the virtual-device switch
    int state = IEEE488_STATE_WAITATN;
    // The low byte is zero on success, bit 6 marks the last byte while sending, and bits 12-15
    // hold the command that end_of_attention looks at.
    int status = 0;    // last status word of the trap level
    // Kept inverted, as read from the bus, while sent holds the true value and is inverted on its
    // way out.
    uint8_t taken = 0; // the byte taken from the bus
    uint8_t sent = 0;  // the byte being sent
};

} // namespace

static uint8_t party_data[PARTIES] = {0xff, 0xff, 0xff, 0xff};
static Ieee488Devices devices;

// --- events

static void event(int which);

// --- actions
//
// Each action sets its new state last: line changes made inside it raise
// their events at once, in the state current at that moment.

static void release_all(void)
{
    // The clr functions take the bits to keep, so 0xfe drops bit 0 alone and leaves the pulls of
    // the other parties standing.
    clr_dav(0xfe);
    clr_eoi(0xfe);
    clr_nrfd(0xfe);
    clr_ndac(0xfe);
    emu_set_bus(0xff);
    devices.status = 0;
}

// Runs on ATN low from every state, so a transfer in progress is abandoned. NDAC is pulled before
// NRFD is released: the devices must already show "not accepted" when they declare themselves
// ready for a command byte.
static void attention(void)
{
    set_ndac(IEEE488_MASK_EMU);
    clr_dav(0xfe);
    clr_eoi(0xfe);
    emu_set_bus(0xff);
    clr_nrfd(0xfe);
    devices.state = IEEE488_STATE_IN1;
}

static void take_byte(void)
{
    // NRFD goes low first to hold off a further byte. The data is copied before NDAC is released,
    // since that release tells the talker it may remove the byte.
    set_nrfd(IEEE488_MASK_EMU);
    devices.taken = ieee488_bus_data;
    clr_ndac(0xfe);
    // Inversion gives the true value, for example $D7 on the bus becomes $28. With ATN low it is
    // handled as a command, otherwise as data.
    const uint8_t value = static_cast<uint8_t>(~devices.taken);
    devices.status = ieee488_lines.atn ? ieee488_parallel_attention(value) : ieee488_parallel_send_byte(value);
    devices.state = IEEE488_STATE_IN2;
}

static void byte_taken(void)
{
    set_ndac(IEEE488_MASK_EMU);
    clr_nrfd(0xfe);
    devices.state = IEEE488_STATE_IN1;
}

static void send_byte(void)
{
    // The byte and EOI are put on the bus before DAV is pulled, because DAV low tells the
    // listeners that both are valid.
    devices.status = ieee488_parallel_receive_byte(&devices.sent, 1);
    emu_set_bus(static_cast<uint8_t>(~devices.sent));
    if (devices.status & 0x40) {
        set_eoi(IEEE488_MASK_EMU);
    } else {
        clr_eoi(0xfe);
    }
    set_dav(IEEE488_MASK_EMU);
    devices.state = IEEE488_STATE_OUT1A;
}

static void start_talking(void)
{
    // With NRFD held, the NRFD high event sends the byte later from OUT1.
    if (ieee488_lines.nrfd) {
        devices.state = IEEE488_STATE_OUT1;
    } else {
        send_byte();
    }
}

static void end_of_attention(void)
{
    // Both values are worked out before release_all clears the status. A status of $2800 gives
    // command 2, so the devices go on listening with NDAC still held; $4800 gives command 4, and
    // they turn to sending.
    const bool took_part = (devices.status & 0xff) == 0;
    const int command = (devices.status >> 12) & 0x0f;
    if (took_part && command == 2) {
        devices.state = IEEE488_STATE_IN1;
        return;
    }
    release_all();
    if (took_part && command == 4) {
        // The devices' own NDAC pull is gone by now, so a line still low means some other party is
        // listening. Otherwise OLDPET waits for NDAC or NRFD to go low.
        if (ieee488_lines.ndac) {
            start_talking();
        } else {
            devices.state = IEEE488_STATE_OLDPET;
        }
        return;
    }
    devices.state = IEEE488_STATE_WAITATN;
}

static void stop(void)
{
    release_all();
    devices.state = IEEE488_STATE_WAITATN;
}

static void first_byte(void) { send_byte(); }

// NRFD low shows that a listener has begun to take the byte; OUT2 then waits for NDAC high, the
// sign that all have accepted it.
static void byte_seen(void) { devices.state = IEEE488_STATE_OUT2; }

static void next_byte(void)
{
    clr_dav(0xfe);
    clr_eoi(0xfe);
    emu_set_bus(0xff);
    uint8_t spare = 0;
    // Only the status matters here, the spare byte is dropped. Any nonzero low byte, such as $40
    // after the last byte, ends the transfer; zero leads to OUT1, where NRFD high sends the next
    // byte.
    devices.status = ieee488_parallel_receive_byte(&spare, 0);
    if (devices.status & 0xff) {
        release_all();
        devices.state = IEEE488_STATE_WAITATN;
        return;
    }
    devices.state = IEEE488_STATE_OUT1;
}

void ieee488_unexpected_transition(void) {}

#define NONE ieee488_unexpected_transition

// Events: ATN low, ATN high, DAV low, DAV high, NDAC low, NDAC high,
// NRFD low, NRFD high.
static const Ieee488StateRow state_table[] = {
    {"WaitATN", {attention, NONE, NONE, NONE, NONE, NONE, NONE, NONE}},
    {"In1", {attention, end_of_attention, take_byte, NONE, NONE, NONE, NONE, NONE}},
    {"In2", {attention, stop, NONE, byte_taken, NONE, NONE, NONE, NONE}},
    {"OldPet", {attention, NONE, NONE, NONE, start_talking, NONE, first_byte, NONE}},
    {"Out1", {attention, NONE, NONE, NONE, NONE, NONE, NONE, send_byte}},
    {"Out1a", {attention, NONE, NONE, NONE, NONE, stop, byte_seen, NONE}},
    {"Out2", {attention, NONE, NONE, NONE, NONE, next_byte, NONE, NONE}},
};

#undef NONE

static void event(int which)
{
    if (!devices.enabled) {
        return;
    }
    // State values must follow the row order of the table and event values its column order. The
    // action may change lines and so re-enter this function before it returns.
    state_table[devices.state].action[which]();
}

int ieee488_device_state(void) { return devices.state; }
const char *ieee488_device_state_name(void) { return state_table[devices.state].name; }

// Only the switch changes: the state and any lines held stay as they are, and events that occur
// while it is off are lost.
void ieee488_set_virtual_devices(int flag) { devices.enabled = flag ? 1 : 0; }

void ieee488_devices_reset(void)
{
    // The state is set before the lines are released, because WAITATN ignores all the "high"
    // events that the releases can raise.
    devices.state = IEEE488_STATE_WAITATN;
    release_all();
    ieee488_parallel_reset();
}

void ieee488_bus_init(void)
{
    // Direct assignment raises no events. Resetting the devices also turns the virtual-device
    // switch back on.
    ieee488_lines = Ieee488Lines{};
    for (uint8_t &byte : party_data) {
        byte = 0xff;
    }
    ieee488_bus_data = 0xff;
    devices = Ieee488Devices{};
}

// --- lines

void set_eoi(uint8_t mask) { ieee488_lines.eoi |= mask; }
// EOI raises no event in either direction.
void clr_eoi(uint8_t mask) { ieee488_lines.eoi &= mask; }

// A pull raises "low" when the line was released; a release raises "high"
// only when the last party lets go.
static void pull(uint8_t &line, uint8_t mask, int low_event)
{
    const uint8_t before = line;
    line |= mask;
    if (!before) {
        event(low_event);
    }
}

static void let_go(uint8_t &line, uint8_t mask, int high_event)
{
    // With two parties on a line, $03 AND $FE leaves $02 and raises nothing; the event comes when
    // the second party clears its bit too.
    const uint8_t before = line;
    line &= mask;
    if (before && !line) {
        event(high_event);
    }
}

void set_dav(uint8_t mask) { pull(ieee488_lines.dav, mask, IEEE488_EVENT_DAV_LOW); }
void clr_dav(uint8_t mask) { let_go(ieee488_lines.dav, mask, IEEE488_EVENT_DAV_HIGH); }
void set_nrfd(uint8_t mask) { pull(ieee488_lines.nrfd, mask, IEEE488_EVENT_NRFD_LOW); }
void clr_nrfd(uint8_t mask) { let_go(ieee488_lines.nrfd, mask, IEEE488_EVENT_NRFD_HIGH); }
void set_ndac(uint8_t mask) { pull(ieee488_lines.ndac, mask, IEEE488_EVENT_NDAC_LOW); }
void clr_ndac(uint8_t mask) { let_go(ieee488_lines.ndac, mask, IEEE488_EVENT_NDAC_HIGH); }

void set_atn(uint8_t mask)
{
    const uint8_t before = ieee488_lines.atn;
    ieee488_lines.atn |= mask;
    if (!before) {
        // The virtual devices react before the drives do, and further pulls of a line already low
        // reach neither.
        event(IEEE488_EVENT_ATN_LOW);
        ieee488_atn_to_drives(1);
    }
}

void clr_atn(uint8_t mask)
{
    const uint8_t before = ieee488_lines.atn;
    ieee488_lines.atn &= mask;
    if (before && !ieee488_lines.atn) {
        event(IEEE488_EVENT_ATN_HIGH);
        ieee488_atn_to_drives(0);
    }
}

// The restore pair changes the line alone, without running the state machine or the drives' ATN
// hook.
void ieee488_restore_set_atn(uint8_t mask) { ieee488_lines.atn |= mask; }
void ieee488_restore_clr_atn(uint8_t mask) { ieee488_lines.atn &= mask; }

// --- data

static void set_party(int party, uint8_t byte)
{
    party_data[party] = byte;
    // The AND models the shared wires: any party's 0 bit wins. $D7 from one party and $FE from
    // another read as $D6.
    ieee488_bus_data = party_data[PARTY_EMU] & party_data[PARTY_CPU] & party_data[PARTY_DRV0] & party_data[PARTY_DRV1];
}

void emu_set_bus(uint8_t byte) { set_party(PARTY_EMU, byte); }
void cpu_set_bus(uint8_t byte) { set_party(PARTY_CPU, byte); }
void drv0_set_bus(uint8_t byte) { set_party(PARTY_DRV0, byte); }
void drv1_set_bus(uint8_t byte) { set_party(PARTY_DRV1, byte); }

// --- drives

void ieee488_atn_to_drives(int asserted)
{
    for (DriveContext *context : drive_context) {
        if (context && context->drive && context->enabled) {
            ieee_drive_atn_change(asserted, context);
        }
    }
}

void ieee488_cpu_set_atn(int asserted)
{
    // The drives catch up with the main CPU's clock before the line moves, so that they do not
    // meet the new level too early.
    drivecpu_execute_all(maincpu_clk);
    if (asserted) {
        set_atn(IEEE488_MASK_CPU);
    } else {
        clr_atn(static_cast<uint8_t>(~IEEE488_MASK_CPU));
    }
}

// The operation tables hold plain function pointers with no unit argument, so each drive's mask is
// compiled into its own instance.
template <uint8_t Mask> static void drv_eoi(int flag)
{
    flag ? set_eoi(Mask) : clr_eoi(static_cast<uint8_t>(~Mask));
}
template <uint8_t Mask> static void drv_dav(int flag)
{
    flag ? set_dav(Mask) : clr_dav(static_cast<uint8_t>(~Mask));
}
template <uint8_t Mask> static void drv_ndac(int flag)
{
    flag ? set_ndac(Mask) : clr_ndac(static_cast<uint8_t>(~Mask));
}
template <uint8_t Mask> static void drv_nrfd(int flag)
{
    flag ? set_nrfd(Mask) : clr_nrfd(static_cast<uint8_t>(~Mask));
}

static const IeeeDriveBusOps drive0_ops = {
    .set_bus = drv0_set_bus,
    .set_eoi = drv_eoi<IEEE488_MASK_DRV0>,
    .set_dav = drv_dav<IEEE488_MASK_DRV0>,
    .set_ndac = drv_ndac<IEEE488_MASK_DRV0>,
    .set_nrfd = drv_nrfd<IEEE488_MASK_DRV0>,
};

static const IeeeDriveBusOps drive1_ops = {
    .set_bus = drv1_set_bus,
    .set_eoi = drv_eoi<IEEE488_MASK_DRV1>,
    .set_dav = drv_dav<IEEE488_MASK_DRV1>,
    .set_ndac = drv_ndac<IEEE488_MASK_DRV1>,
    .set_nrfd = drv_nrfd<IEEE488_MASK_DRV1>,
};

// Unit 0 gets the first table and any other number the second. Both are static, so the pointer
// stays valid.
const IeeeDriveBusOps *ieee488_drive_bus_ops(int unit) { return unit == 0 ? &drive0_ops : &drive1_ops; }
