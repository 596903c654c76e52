/*
 * The serial device table: sixteen bus units, each with the byte handlers of
 * the module that serves it. A unit nobody serves answers $80 (device not
 * present) from the default handlers.
 *
 * --- default handlers
 * --- table
 * --- predicates
 */
#include "serial/serial.h"


#include "core/lib.h"
#include "core/log.h"
#include "machine/c128.h"

// Keeps one record per bus unit, which other modules fill by attaching handlers and reach through
// serial_device_get. serial_device_table_init must run first, since the handler pointers are null
// until then. From that point get, put, open and close always have a function, while flushf and
// listenf may be null and need a check before a call. The type is separate from the attachment:
// init, attach and detach leave it alone, and it starts as SERIAL_DEVICE_VIRT.
static SerialDevice serial_devices[SERIAL_MAXDEVICES];

// --- default handlers

static int default_get(Vdrive *context, uint8_t *data, unsigned int secondary)
{
    (void)context;
    (void)data;
    (void)secondary;
    // The byte behind data is left unwritten, so a caller must not use it after this status.
    return SERIAL_ST_NOT_PRESENT;
}

static int default_put(Vdrive *context, uint8_t data, unsigned int secondary)
{
    (void)context;
    (void)data;
    (void)secondary;
    return SERIAL_ST_NOT_PRESENT;
}

static int default_open(Vdrive *context, const uint8_t *name, unsigned int length,
                        unsigned int secondary)
{
    (void)context;
    (void)name;
    (void)length;
    (void)secondary;
    return SERIAL_ST_NOT_PRESENT;
}

static int default_close(Vdrive *context, unsigned int secondary)
{
    (void)context;
    (void)secondary;
    return SERIAL_ST_NOT_PRESENT;
}

static void install_default_handlers(SerialDevice *device)
{
    device->getf = default_get;
    device->putf = default_put;
    device->openf = default_open;
    device->closef = default_close;
    device->flushf = nullptr;
    device->listenf = nullptr;
}

// --- table

void serial_device_table_init(void)
{
    for (SerialDevice &device : serial_devices) {
        device.inuse = 0;
        mem_free(device.name);
        device.name = nullptr;
        install_default_handlers(&device);
    }
    machine_bus_init();
}

int serial_device_attach(int unit, const char *name, SerialGetFn getf, SerialPutFn putf,
                         SerialOpenFn openf, SerialCloseFn closef, SerialFlushFn flushf,
                         SerialListenFn listenf)
{
    // a negative unit must not index before the table either
    if (unit < 0 || unit >= static_cast<int>(SERIAL_MAXDEVICES)) {
        return 1;
    }
    SerialDevice *device = &serial_devices[unit];
    if (device->inuse) {
        serial_device_detach(unit);
    }
    // A module may leave out any handler: the four required ones fall back to the defaults, the
    // two optional ones stay null.
    device->getf = getf ? getf : default_get;
    device->putf = putf ? putf : default_put;
    device->openf = openf ? openf : default_open;
    device->closef = closef ? closef : default_close;
    device->flushf = flushf;
    device->listenf = listenf;
    device->inuse = 1;
    mem_free(device->name);
    // The record owns this copy, so the caller may free its own string; a null name is kept as an
    // empty one.
    device->name = str_dup(name ? name : "");
    for (int &state : device->isopen) {
        state = SERIAL_CHANNEL_CLOSED;
    }
    return 0;
}

int serial_device_detach(int unit)
{
    if (unit < 0 || unit >= static_cast<int>(SERIAL_MAXDEVICES)) {
        log_message(LOG_CHANNEL_DEFAULT, "Illegal device number %d.", unit);
        return -1;
    }
    SerialDevice *device = &serial_devices[unit];
    if (device->inuse) {
        device->inuse = 0;
        mem_free(device->name);
        device->name = nullptr;
    }
    // a printer switched off or a drive taken away must not be called
    // through its old handlers any more
    install_default_handlers(device);
    return 0;
}

SerialDevice *serial_device_get(unsigned int unit)
{
    // A negative number converted to unsigned becomes huge and so also gives null.
    return unit < SERIAL_MAXDEVICES ? &serial_devices[unit] : nullptr;
}

int serial_device_get_type(unsigned int unit)
{
    // Units out of range read as virtual, which makes serial_device_is_virtual answer 1 for unit
    // 16 and above.
    return unit < SERIAL_MAXDEVICES ? serial_devices[unit].type : SERIAL_DEVICE_VIRT;
}

void serial_device_set_type(int type, unsigned int unit)
{
    if (unit < SERIAL_MAXDEVICES) {
        serial_devices[unit].type = type;
    }
}

// --- predicates

int serial_device_is_virtual(unsigned int unit)
{
    // Below 8 the stored type is ignored: unit 4 set to SERIAL_DEVICE_REAL is still virtual here,
    // and serial_device_is_real gives 0 for it.
    if (unit < 8) {
        return 1;
    }
    int type = serial_device_get_type(unit);
    return type != SERIAL_DEVICE_REAL && type != SERIAL_DEVICE_RAW;
}

int serial_device_is_real(unsigned int unit)
{
    // The range test comes first so that the table is never indexed past unit 15.
    return unit >= 8 && unit < SERIAL_MAXDEVICES && serial_devices[unit].type == SERIAL_DEVICE_REAL;
}
