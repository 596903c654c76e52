/*
 * The KERNAL serial traps and the bus dispatch.
 *
 * The KERNAL's serial routines are entered with the byte to send in $95 and
 * report through STATUS ($90); a received byte goes to $A4. The traps take
 * over at the routines' entries, hand the byte to the addressed unit and
 * resume at the routine's exit, so no line timing is emulated on this road.
 *
 * --- state
 * --- dispatch        real drive or emulated device, by the unit's type
 * --- trap handlers
 * --- set-up and control
 */
#include "serial/serial.h"

#include "core/log.h"
#include "core/traps.h"
#include "expansion/printer.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "serial/fsdrive.h"
#include "serial/iecdevice.h"
#include "serial/realdevice.h"

// --- state

// KERNAL locations of the serial routines.
static constexpr uint16_t KERNAL_STATUS = 0x90;
static constexpr uint16_t KERNAL_BSOUR = 0x95; // the byte being sent

static constexpr uint8_t P_CARRY = 0x01;
static constexpr uint8_t P_INTERRUPT = 0x04;

// What the traps remember between calls: the attention trap records who is addressed, and the send
// and receive traps, which get no address of their own, use that record.
struct SerialTrapState {
    uint8_t device;    // last LISTEN ($2x) or TALK ($4x) under ATN
    uint8_t secondary; // last $6x, $Ex or $Fx under ATN
    int truedrive;
    uint16_t receive_address;
    void (*attention_callback)(void);
    void (*eof_callback)(void);
    int traps_installed;
    const KernalTrap *traps;
};

// True drive starts off, and received bytes go to $A4 until serial_init_iec_devices names another
// address.
static SerialTrapState trap_state = {0, 0, 0, 0x00a4, nullptr, nullptr, 0, nullptr};
static LogChannel serial_log = LOG_CHANNEL_NONE;

// --- dispatch

static bool unit_is_real(unsigned int device)
{
    // Only the low nibble selects the unit, so a raw command byte works as well as a plain number:
    // $28 and $48 both look up unit 8. Unlike serial_device_is_real, this sets no lower limit of
    // 8.
    return serial_device_get_type(device & 0x0f) == SERIAL_DEVICE_REAL;
}

void serial_open(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    if (unit_is_real(device)) {
        realdevice_open(device, secondary, st);
    } else {
        fsdrive_open(device, secondary, st);
    }
}

void serial_close(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    if (unit_is_real(device)) {
        realdevice_close(device, secondary, st);
    } else {
        fsdrive_close(device, secondary, st);
    }
}

void serial_listen(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    if (unit_is_real(device)) {
        realdevice_listen(device, secondary, st);
    } else {
        fsdrive_listentalk(device, secondary, st);
    }
}

void serial_talk(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    if (unit_is_real(device)) {
        realdevice_talk(device, secondary, st);
    } else {
        fsdrive_listentalk(device, secondary, st);
    }
}

void serial_unlisten(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    if (unit_is_real(device)) {
        realdevice_unlisten(st);
    } else {
        fsdrive_unlisten(device, secondary, st);
    }
}

// An emulated device has nothing to do at UNTALK.
void serial_untalk(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    (void)secondary;
    if (unit_is_real(device)) {
        realdevice_untalk(st);
    }
}

void serial_write(unsigned int device, unsigned int secondary, uint8_t data, SerialStatusFn st)
{
    if (unit_is_real(device)) {
        realdevice_write(data, st);
    } else {
        fsdrive_write(device, secondary, data, st);
    }
}

uint8_t serial_read(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    if (unit_is_real(device)) {
        return realdevice_read(st);
    }
    return fsdrive_read(device, secondary, st);
}

void serial_dispatch_reset(void)
{
    // Both sides are reset whatever the unit types are; the real side does nothing unless its
    // driver is open.
    fsdrive_reset();
    realdevice_reset();
}

// --- trap handlers

void serial_set_status_bits(uint8_t bits)
{
    // Bits only accumulate here: $40 followed by $02 leaves $42, and a status of 0 changes
    // nothing. Clearing STATUS is left to others.
    c128mem_store(KERNAL_STATUS, static_cast<uint8_t>(c128mem_read(KERNAL_STATUS) | bits));
}

uint8_t serial_get_status(void) { return c128mem_read(KERNAL_STATUS); }

static bool is_printer(uint8_t device)
{
    // Accepts a command byte as well as a unit number: $24 and $44 are both unit 4, while $28 is
    // unit 8.
    unsigned int unit = device & 0x0f;
    return unit == 4 || unit == 5;
}

// With true drive emulation the disk units are left to the KERNAL's own code
// on the lines; only the printers are served here.
static bool declined_for_truedrive(void)
{
    return trap_state.truedrive && !is_printer(trap_state.device);
}

static void clear_carry_and_interrupt(void)
{
    maincpu_regs.p = static_cast<uint8_t>(maincpu_regs.p & ~(P_CARRY | P_INTERRUPT));
}

// Decodes one byte sent under ATN. Opening channel 2 of unit 8 arrives as $28, which is only
// stored, then $F2, which calls serial_open with both bytes; the name follows through
// serial_trap_send and $3F ends it with serial_unlisten. A return of 0 declines the byte and
// leaves the CPU registers and STATUS untouched.
int serial_trap_attention(void)
{
    uint8_t b = c128mem_read(KERNAL_BSOUR);
    uint8_t command = b & 0xf0;

    if (command == 0x20 || command == 0x40) {
        // The new byte is tested here because trap_state.device still holds the unit addressed
        // before. All other commands carry no unit and are judged by the stored one.
        if (trap_state.truedrive && !is_printer(b)) {
            // remembered, so the bytes that follow for this unit are declined too
            trap_state.device = b;
            return 0;
        }
    } else if (declined_for_truedrive()) {
        return 0;
    }

    // UNLISTEN and UNTALK are matched as whole bytes before the switch, as their high nibbles $3
    // and $5 have no case there. They go to the unit addressed last, which stays stored
    // afterwards.
    if (b == 0x3f) {
        serial_unlisten(trap_state.device, trap_state.secondary, serial_set_status_bits);
    } else if (b == 0x5f) {
        serial_untalk(trap_state.device, trap_state.secondary, serial_set_status_bits);
    } else {
        switch (command) {
        case 0x20:
        case 0x40:
            // Nothing is dispatched yet: the unit hears of LISTEN or TALK only when the secondary
            // address arrives.
            trap_state.device = b;
            break;
        case 0x60:
            trap_state.secondary = b;
            // $6x is the same for both directions, so the high nibble kept in the device byte
            // decides: after $28 it means listen, after $48 talk. With neither stored, nothing is
            // dispatched.
            if ((trap_state.device & 0xf0) == 0x20) {
                serial_listen(trap_state.device, b, serial_set_status_bits);
            } else if ((trap_state.device & 0xf0) == 0x40) {
                serial_talk(trap_state.device, b, serial_set_status_bits);
            }
            break;
        case 0xe0:
            trap_state.secondary = b;
            serial_close(trap_state.device, b, serial_set_status_bits);
            break;
        case 0xf0:
            trap_state.secondary = b;
            serial_open(trap_state.device, b, serial_set_status_bits);
            break;
        default:
            break;
        }
    }

    // The mask keeps the index within 0-15, so the lookup cannot return null. The check follows
    // every served command, so a LISTEN to a free unit already sets $80.
    if (!serial_device_get(trap_state.device & 0x0f)->inuse) {
        serial_set_status_bits(SERIAL_ST_NOT_PRESENT);
    }
    clear_carry_and_interrupt();
    // Called last, once the command has been dispatched and STATUS and the flags are final;
    // declined bytes never reach it.
    if (trap_state.attention_callback != nullptr) {
        trap_state.attention_callback();
    }
    return 1;
}

int serial_trap_send(void)
{
    if (declined_for_truedrive()) {
        return 0;
    }
    // The stored secondary still carries its command nibble, such as $F2 while a file name is sent
    // or $62 for data.
    serial_write(trap_state.device, trap_state.secondary, c128mem_read(KERNAL_BSOUR), serial_set_status_bits);
    clear_carry_and_interrupt();
    return 1;
}

int serial_trap_receive(void)
{
    if (declined_for_truedrive()) {
        return 0;
    }
    uint8_t data = serial_read(trap_state.device, trap_state.secondary, serial_set_status_bits);
    c128mem_store(trap_state.receive_address, data);
    // serial_read reports through STATUS, so EOI is read back from there. The byte is already
    // stored when the callback runs.
    if ((serial_get_status() & SERIAL_ST_EOI) && trap_state.eof_callback != nullptr) {
        trap_state.eof_callback();
    }
    // The sources of N and Z are set along with A, so the flags match the byte as after a load: 0
    // gives Z set, $80 gives N set.
    maincpu_regs.a = data;
    maincpu_regs.n_source = data;
    maincpu_regs.z_source = data;
    clear_carry_and_interrupt();
    return 1;
}

int serial_trap_ready(void)
{
    if (declined_for_truedrive()) {
        return 0;
    }
    // Always answers ready with A = 1, hence N and Z clear. Unlike the other traps, it leaves
    // carry alone.
    maincpu_regs.a = 1;
    maincpu_regs.n_source = 1;
    maincpu_regs.z_source = 1;
    maincpu_regs.p = static_cast<uint8_t>(maincpu_regs.p & ~P_INTERRUPT);
    return 1;
}

// --- set-up and control

int serial_install_traps(void)
{
    // The flag keeps rows from being added twice, and without a list the call does nothing. The
    // list is not copied, so it must stay valid until the traps are removed.
    if (!trap_state.traps_installed && trap_state.traps != nullptr) {
        for (const KernalTrap *row = trap_state.traps; row->handler != nullptr; ++row) {
            traps_add(row);
        }
        trap_state.traps_installed = 1;
    }
    return 0;
}

int serial_remove_traps(void)
{
    if (trap_state.traps_installed) {
        for (const KernalTrap *row = trap_state.traps; row->handler != nullptr; ++row) {
            traps_remove(row);
        }
        trap_state.traps_installed = 0;
    }
    return 0;
}

int serial_init(const KernalTrap *traps)
{
    serial_log = log_open("Serial");
    // The old rows must go before the pointer changes, because removal walks the current list; the
    // other way round it would walk the new rows and leave the old ones installed.
    serial_remove_traps();
    trap_state.traps = traps;
    serial_install_traps();
    if (printer_serial_attach_enabled() < 0) {
        return -1;
    }
    return 0;
}

void serial_init_iec_devices(uint16_t receive_address)
{
    iecdevice_init();
    trap_state.receive_address = receive_address;
}

void serial_dispatch_init(void)
{
    fsdrive_init();
    realdevice_init();
}

void serial_reset(void)
{
    serial_dispatch_reset();
    iecdevice_reset();
}

void serial_shutdown(void)
{
    // Detaching also puts the default handlers back in units that were already free.
    for (int unit = 0; unit < static_cast<int>(SERIAL_MAXDEVICES); unit++) {
        serial_device_detach(unit);
    }
}

void serial_set_truedrive(int flag) { trap_state.truedrive = flag; }
void serial_set_attention_callback(void (*callback)(void)) { trap_state.attention_callback = callback; }
void serial_set_eof_callback(void (*callback)(void)) { trap_state.eof_callback = callback; }

int serial_resources_init(void) { return iecdevice_resources_init(); }
int serial_cmdline_options_init(void) { return iecdevice_cmdline_options_init(); }
