/*
 * The IEEE-488 trap level.
 *
 * --- state
 * --- secondary commands
 * --- entry points
 */
#include "serial/parallel.h"

#include "core/log.h"
#include "drive/drive.h"
#include "serial/attach.h"
#include "serial/fsdrive.h"
#include "serial/serial.h"

// --- state

struct Ieee488TrapState {
    uint8_t device;    // last LISTEN or TALK, 0 after UNLISTEN and UNTALK
    uint8_t secondary; // last $6x, $Ex or $Fx, 0 after UNLISTEN and UNTALK
    void (*attention_callback)(void);
    void (*eof_callback)(void);
    // The bytes sent between $Fx and UNLISTEN, with one spare byte for the terminator.
    uint8_t name[FSDRIVE_NAME_MAX + 1];
    unsigned int name_length;
};

static Ieee488TrapState ieee;
static LogChannel ieee_log = LOG_CHANNEL_NONE;

// Opens the log channel at first use.
static LogChannel log_channel(void)
{
    if (ieee_log == LOG_CHANNEL_NONE) {
        ieee_log = log_open("IEEE");
    }
    return ieee_log;
}

// The low four bits of LISTEN or TALK: both $28 and $48 give unit 8. With nothing addressed this
// is unit 0.
static unsigned int current_unit(void) { return ieee.device & 0x0f; }
static unsigned int current_channel(void) { return ieee.secondary & 0x0f; }

// Only units from 8 up have a virtual drive; handlers of lower units get null.
static Vdrive *unit_context(unsigned int unit) { return unit >= 8 ? attach_get_vdrive(unit) : nullptr; }

// For example, status $40 after TALK $48 becomes $4840.
static int result(int status) { return (status & 0xff) | ieee.device << 8; }

// A unit whose IEEE drive runs in full is left to the true drive.
static bool served_by_true_drive(void)
{
    unsigned int unit = current_unit();
    // The range check also keeps the index into drive_context within 0 to 3.
    if (unit < 8 || unit > 11) {
        return false;
    }
    const DriveContext *drive = drive_context[unit - 8];
    return drive != nullptr && drive->enabled;
}

// --- secondary commands

static int execute(void)
{
    if (served_by_true_drive()) {
        return SERIAL_ST_NOT_PRESENT_TIMEOUT;
    }
    unsigned int unit = current_unit();
    unsigned int channel = current_channel();
    SerialDevice *p = serial_device_get(unit);
    Vdrive *context = unit_context(unit);
    int status = 0;

    if ((ieee.secondary & 0xf0) != 0x60) {
        p->lastok[channel] = 0; // a waiting look-ahead byte is dropped
    }
    switch (ieee.secondary & 0xf0) {
    case 0x60:
        // Data is requested on a channel that was never opened: it is opened without a name, and
        // any collected bytes are passed on as data.
        if (p->isopen[channel] == SERIAL_CHANNEL_CLOSED) {
            p->isopen[channel] = SERIAL_CHANNEL_OPEN;
            status = p->openf(context, nullptr, 0, channel);
            for (unsigned int i = 0; i < ieee.name_length; i++) {
                p->putf(context, ieee.name[i], channel);
            }
            ieee.name_length = 0;
        }
        if (p->flushf != nullptr) {
            p->flushf(context, channel);
        }
        // After a TALK the first byte is fetched at once, so a read error shows in the answer to
        // the secondary address. The byte stays as the look-ahead. Its EOI is masked out here,
        // since receiving the byte reports it again.
        if (status == 0 && (ieee.device & 0xf0) == 0x40) {
            uint8_t ahead;
            status = ieee488_parallel_receive_byte(&ahead, 1) & 0xff & ~SERIAL_ST_EOI;
        }
        break;
    case 0xe0:
        p->isopen[channel] = SERIAL_CHANNEL_CLOSED;
        status = p->closef(context, channel);
        break;
    case 0xf0:
        // Normally the channel is in the opening state set by $Fx. One that is already open is
        // closed first.
        if (p->isopen[channel] != SERIAL_CHANNEL_CLOSED) {
            if (p->isopen[channel] == SERIAL_CHANNEL_OPEN) {
                log_message(log_channel(), "Bogus close?");
                p->closef(context, channel);
            }
            p->isopen[channel] = SERIAL_CHANNEL_OPEN;
            // The length never exceeds FSDRIVE_NAME_MAX, so the terminator still fits.
            ieee.name[ieee.name_length] = 0;
            status = p->openf(context, ieee.name, ieee.name_length, channel);
            ieee.name_length = 0;
            if (status != 0) {
                // A failed open returns the channel to closed, and closef lets the device drop
                // what it had set up.
                p->isopen[channel] = SERIAL_CHANNEL_CLOSED;
                p->closef(context, channel);
                log_error(log_channel(), "Cannot open file. Status $%02x.", static_cast<unsigned int>(status));
            }
        }
        if (p->flushf != nullptr) {
            p->flushf(context, channel);
        }
        break;
    default:
        log_error(log_channel(), "Unknown command %02X.", ieee.secondary);
        status = 0;
        break;
    }
    return status;
}

// --- entry points

int ieee488_parallel_attention(uint8_t data)
{
    int status = 0;
    uint8_t command = data & 0xf0;

    // UNLISTEN completes an $Fx, since only now is the whole name known. On channel 15 it also
    // runs after $6F, which calls flushf once the command bytes have been sent.
    if (data == 0x3f && ((ieee.secondary & 0xf0) == 0xf0 || current_channel() == 15)) {
        status = execute();
    } else {
        switch (command) {
        case 0x20:
        case 0x40:
            ieee.device = data;
            break;
        case 0x60:
        case 0xe0:
            ieee.secondary = data;
            status = execute();
            break;
        case 0xf0: {
            ieee.secondary = data;
            SerialDevice *p = serial_device_get(current_unit());
            unsigned int channel = current_channel();
            if (p->isopen[channel] == SERIAL_CHANNEL_OPEN) {
                p->closef(unit_context(current_unit()), channel);
            }
            // $Fx only marks the channel. The following data bytes are then collected as the name,
            // and the file is opened at UNLISTEN.
            p->isopen[channel] = SERIAL_CHANNEL_OPENING;
            break;
        }
        default:
            break;
        }
    }

    unsigned int unit = current_unit();
    SerialDevice *p = serial_device_get(unit);
    if (!p->inuse) {
        status |= SERIAL_ST_NOT_PRESENT;
    }
    if (command == 0x20 || command == 0x40 || command == 0x60 || data == 0x3f) {
        if (p->listenf != nullptr) { // a printer hears the end of a transfer too
            p->listenf(unit_context(unit), current_channel());
        }
    }
    // Must follow the calls above, which still need the unit and channel.
    if (data == 0x3f || data == 0x5f) {
        ieee.device = 0;
        ieee.secondary = 0;
    }
    // Computed after the clearing, so the answers to UNLISTEN and UNTALK carry 0 in the high byte.
    int answer = result(status);
    if (ieee.attention_callback != nullptr) {
        ieee.attention_callback();
    }
    return answer;
}

// While the channel is opening, bytes are added to the name; otherwise they go to the device's
// putf.
int ieee488_parallel_send_byte(uint8_t data)
{
    if (served_by_true_drive()) {
        return SERIAL_ST_NOT_PRESENT_TIMEOUT;
    }
    unsigned int unit = current_unit();
    unsigned int channel = current_channel();
    SerialDevice *p = serial_device_get(unit);
    if (!p->inuse) {
        return result(SERIAL_ST_NOT_PRESENT_TIMEOUT);
    }
    if (p->isopen[channel] == SERIAL_CHANNEL_OPENING) {
        // Name bytes beyond the limit are dropped, yet still answered with status 0.
        if (ieee.name_length < FSDRIVE_NAME_MAX) {
            ieee.name[ieee.name_length++] = data;
        }
        return result(0);
    }
    return result(p->putf(unit_context(unit), data, channel));
}

int ieee488_parallel_receive_byte(uint8_t *data, int keep)
{
    if (served_by_true_drive()) {
        return SERIAL_ST_NOT_PRESENT_TIMEOUT;
    }
    unsigned int unit = current_unit();
    unsigned int channel = current_channel();
    SerialDevice *p = serial_device_get(unit);
    // The device is asked only when no look-ahead byte is waiting. A call with keep = 1 followed
    // by one with keep = 0 returns the same byte and status but calls getf once.
    if (!p->lastok[channel]) {
        p->lastst[channel] = p->getf(unit_context(unit), &p->lastbyte[channel], channel);
        p->lastok[channel] = 1;
    }
    *data = p->lastbyte[channel];
    if (!keep) {
        p->lastok[channel] = 0;
    }
    // Also called when the last byte is merely presented, so the callback can run more than once
    // for the same byte.
    if ((p->lastst[channel] & SERIAL_ST_EOI) && ieee.eof_callback != nullptr) {
        ieee.eof_callback();
    }
    return (p->lastst[channel] & 0xff) | ieee.device << 8;
}

// The interface clear at reset: every device unaddressed, a half-sent name
// dropped. The callbacks are the machine's and stay.
void ieee488_parallel_reset(void)
{
    ieee.device = 0;
    ieee.secondary = 0;
    ieee.name_length = 0;
}

void ieee488_set_attention_callback(void (*callback)(void)) { ieee.attention_callback = callback; }
void ieee488_set_eof_callback(void (*callback)(void)) { ieee.eof_callback = callback; }
