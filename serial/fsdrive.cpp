/*
 * The emulated-device protocol.
 *
 * --- context and name buffer
 * --- secondary commands     $6x data channel, $Ex close, $Fx open with name
 * --- bus events
 * --- bus access             whole files and sectors by unit and channel
 */
#include "serial/fsdrive.h"

#include <cstdio>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "serial/attach.h"

static LogChannel fsdrive_log = LOG_CHANNEL_NONE;

// --- context and name buffer

// One buffer for all units: name bytes of two units interleaved before their
// UNLISTENs end up in one name, as on the shared bus.
static uint8_t name_buffer[FSDRIVE_NAME_MAX + 1];
static unsigned int name_length;

static Vdrive *unit_context(unsigned int unit)
{
    // the attach layer knows the Vdrives of units 8-11 and says so for others
    return unit >= 8 ? attach_get_vdrive(unit) : nullptr;
}

static void report(SerialStatusFn st, int status)
{
    if (st != nullptr) {
        st(static_cast<uint8_t>(status));
    }
}

void fsdrive_init(void)
{
    fsdrive_log = log_open("FSDrive");
}

// --- secondary commands

static int execute_secondary(unsigned int device, unsigned int secondary)
{
    unsigned int unit = device & 0x0f;
    unsigned int channel = secondary & 0x0f;
    SerialDevice *p = serial_device_get(unit);
    Vdrive *context = unit_context(unit);
    int status = 0;

    switch (secondary & 0xf0) {
    case 0x60:
        if (p->isopen[channel] == SERIAL_CHANNEL_OPENING) {
            // addressed before its UNLISTEN: opened without a name, and the
            // bytes collected so far are data
            p->isopen[channel] = SERIAL_CHANNEL_OPEN;
            status = p->openf(context, nullptr, 0, channel);
            for (unsigned int i = 0; i < name_length; i++) {
                p->putf(context, name_buffer[i], channel);
            }
            name_length = 0;
        }
        if (p->flushf != nullptr) {
            p->flushf(context, channel);
        }
        break;
    case 0xe0:
        p->isopen[channel] = SERIAL_CHANNEL_CLOSED;
        status = p->closef(context, channel);
        break;
    case 0xf0:
        if (p->isopen[channel] != SERIAL_CHANNEL_CLOSED) {
            if (p->isopen[channel] == SERIAL_CHANNEL_OPEN) {
                log_message(fsdrive_log, "Bogus close?");
                p->closef(context, channel);
            }
            p->isopen[channel] = SERIAL_CHANNEL_OPEN;
            name_buffer[name_length] = 0;
            status = p->openf(context, name_buffer, name_length, channel);
            name_length = 0;
            if (status != 0) {
                p->isopen[channel] = SERIAL_CHANNEL_CLOSED;
                p->closef(context, channel);
                log_error(fsdrive_log, "Cannot open file. Status $%02x.", static_cast<unsigned int>(status));
            }
        }
        if (p->flushf != nullptr) {
            p->flushf(context, channel);
        }
        break;
    default:
        log_error(fsdrive_log, "Unknown command %02X.", secondary & 0xff);
        break;
    }
    return status;
}

// --- bus events

void fsdrive_open(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    (void)st;
    unsigned int unit = device & 0x0f;
    unsigned int channel = secondary & 0x0f;
    SerialDevice *p = serial_device_get(unit);
    if (p->isopen[channel] == SERIAL_CHANNEL_OPEN) {
        // a second OPEN of the channel must not leak the first file
        p->closef(unit_context(unit), channel);
    }
    p->isopen[channel] = SERIAL_CHANNEL_OPENING;
}

void fsdrive_close(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    report(st, execute_secondary(device, secondary));
}

void fsdrive_listentalk(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    unsigned int unit = device & 0x0f;
    report(st, execute_secondary(device, secondary));
    SerialDevice *p = serial_device_get(unit);
    if (p->listenf != nullptr) {
        p->listenf(unit_context(unit), secondary & 0x0f);
    }
}

void fsdrive_unlisten(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    unsigned int unit = device & 0x0f;
    unsigned int channel = secondary & 0x0f;
    if ((secondary & 0xff) >= 0xf0 || channel == 15) {
        report(st, execute_secondary(device, secondary));
        return;
    }
    // the listen hook also tells a printer that a transfer ended
    SerialDevice *p = serial_device_get(unit);
    if (p->listenf != nullptr) {
        p->listenf(unit_context(unit), channel);
    }
}

void fsdrive_write(unsigned int device, unsigned int secondary, uint8_t data, SerialStatusFn st)
{
    unsigned int unit = device & 0x0f;
    unsigned int channel = secondary & 0x0f;
    SerialDevice *p = serial_device_get(unit);
    if (!p->inuse) {
        report(st, SERIAL_ST_NOT_PRESENT_TIMEOUT);
        return;
    }
    if (p->isopen[channel] == SERIAL_CHANNEL_OPENING) {
        if (name_length < FSDRIVE_NAME_MAX) {
            name_buffer[name_length++] = data;
        }
        return;
    }
    report(st, p->putf(unit_context(unit), data, channel));
}

uint8_t fsdrive_read(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    unsigned int unit = device & 0x0f;
    unsigned int channel = secondary & 0x0f;
    SerialDevice *p = serial_device_get(unit);
    int status = p->getf(unit_context(unit), &p->nextbyte[channel], channel);
    report(st, status);
    return p->nextbyte[channel];
}

void fsdrive_reset(void)
{
    for (unsigned int unit = 0; unit < SERIAL_MAXDEVICES; unit++) {
        SerialDevice *p = serial_device_get(unit);
        if (!p->inuse) {
            continue;
        }
        for (unsigned int channel = 0; channel < SERIAL_CHANNELS; channel++) {
            if (p->isopen[channel] != SERIAL_CHANNEL_CLOSED) {
                p->isopen[channel] = SERIAL_CHANNEL_CLOSED;
                p->closef(unit_context(unit), channel);
            }
        }
    }
}

// --- bus access
//
// The secondary bytes carry their command nibble ($F open, $6 data, $E
// close), so the same calls reach an emulated unit as well as a real drive
// (which takes only the channel).

static int bus_talking;
static int bus_last_status;

static void serial_bus_store_status(uint8_t status) { bus_last_status = status; }

int serial_bus_open_named(unsigned int unit, unsigned int channel, const char *name,
                          unsigned int length)
{
    unsigned int device = 0x20 | (unit & 0x0f);
    unsigned int secondary = 0xf0 | (channel & 0x0f);
    serial_open(device, secondary, serial_bus_store_status);
    for (unsigned int i = 0; i < length; i++) {
        serial_write(device, secondary, static_cast<uint8_t>(name[i]), serial_bus_store_status);
    }
    serial_unlisten(device, secondary, serial_bus_store_status);
    return 0;
}

int serial_bus_read_byte(unsigned int unit, unsigned int channel, uint8_t *data)
{
    unsigned int device = 0x40 | (unit & 0x0f);
    unsigned int secondary = 0x60 | (channel & 0x0f);
    if (!bus_talking) {
        serial_talk(device, secondary, serial_bus_store_status);
        bus_talking = 1;
    }
    bus_last_status = 0;
    *data = serial_read(device, secondary, serial_bus_store_status);
    return bus_last_status;
}

int serial_bus_close_channel(unsigned int unit, unsigned int channel)
{
    if (bus_talking) {
        serial_untalk(0x40 | (unit & 0x0f), 0x60 | (channel & 0x0f), serial_bus_store_status);
        bus_talking = 0;
    }
    serial_close(0x20 | (unit & 0x0f), 0xe0 | (channel & 0x0f), serial_bus_store_status);
    return 0;
}

// A device that never ends its file must not fill the host's memory.
static constexpr size_t READ_FILE_LIMIT = 16u << 20;

int serial_read_file(unsigned int unit, const char *name, uint8_t **buffer)
{
    uint8_t *data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    if (name == nullptr) {
        name = "";
    }
    serial_bus_open_named(unit, 0, name, static_cast<unsigned int>(strlen(name)));
    int status;
    do {
        uint8_t byte;
        status = serial_bus_read_byte(unit, 0, &byte);
        data = static_cast<uint8_t *>(mem_buffer_append(data, &length, &capacity, &byte, 1));
    } while (status == 0 && length < READ_FILE_LIMIT);
    serial_bus_close_channel(unit, 0);
    *buffer = data;
    return static_cast<int>(length);
}

int serial_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buffer)
{
    char command[32];
    snprintf(command, sizeof command, "U1 2 0 %u %u", track, sector);
    serial_bus_open_named(unit, 2, "#", 1);
    serial_bus_open_named(unit, 15, command, static_cast<unsigned int>(strlen(command)));
    for (unsigned int i = 0; i < 256; i++) {
        serial_bus_read_byte(unit, 2, &buffer[i]);
    }
    serial_bus_close_channel(unit, 15);
    serial_bus_close_channel(unit, 2);
    return 0;
}
