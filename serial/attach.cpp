/*
 * The attach layer's device types for units 8 to 11: what kind of device
 * answers on the bus (0 virtual drive on a disk image, 1 host-directory
 * drive, 2 a real drive on the PC cable) and the read-only flag of attached
 * images. A real drive that cannot be opened falls back to the
 * host-directory drive. Images themselves are attached with the virtual
 * drive (placeholders.cpp until then).
 *
 * --- settings
 * --- options
 * --- life cycle
 */
#include "serial/attach.h"

#include <cstdint>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "serial/fsdevice.h"
#include "serial/realdevice.h"
#include "serial/serial.h"

static LogChannel attach_log = LOG_CHANNEL_NONE;
static int attach_initialised;
static int device_type[4] = {SERIAL_DEVICE_FS, SERIAL_DEVICE_FS, SERIAL_DEVICE_FS, SERIAL_DEVICE_FS};
static int attach_readonly[4];

// Set-up and the command line run before the layer's init: the channel is
// opened by whoever speaks first.
static LogChannel log_channel(void)
{
    if (attach_log == LOG_CHANNEL_NONE) {
        attach_log = log_open("Attach");
    }
    return attach_log;
}

// --- settings

static unsigned int unit_of(void *param) { return static_cast<unsigned int>(reinterpret_cast<intptr_t>(param)); }

// A unit that is up serves its new type at once (no image can be in it yet).
static void apply_type(unsigned int unit, int type)
{
    if (attach_initialised) {
        serial_device_set_type(type, unit);
        if (type == SERIAL_DEVICE_FS) {
            fsdevice_attach(unit, "FS Drive");
        }
    }
}

static int attach_set_device_type(int value, void *param)
{
    unsigned int unit = unit_of(param);
    int &stored = device_type[unit - 8];
    switch (value) {
    case SERIAL_DEVICE_VIRT:
    case SERIAL_DEVICE_FS:
        break;
    case SERIAL_DEVICE_REAL:
        if (realdevice_enable() < 0) {
            log_message(log_channel(), "Falling back to fs device.");
            value = SERIAL_DEVICE_FS;
            break;
        }
        serial_device_set_type(SERIAL_DEVICE_REAL, unit);
        stored = SERIAL_DEVICE_REAL;
        return 0;
    default:
        return -1; // 3 (raw) among them
    }
    if (stored == SERIAL_DEVICE_REAL) {
        realdevice_disable();
    }
    apply_type(unit, value);
    stored = value;
    return 0;
}

static int attach_set_readonly(int value, void *param)
{
    unsigned int unit = unit_of(param);
    attach_readonly[unit - 8] = value ? 1 : 0;
    return 0;
}

#define ATTACH_RESOURCES(n)                                                                        \
    {"AttachDevice" #n "Readonly", 0, RES_EVENT_SAME, 0, &attach_readonly[n - 8], attach_set_readonly, \
     reinterpret_cast<void *>(static_cast<intptr_t>(n))},                                         \
    {"FileSystemDevice" #n, SERIAL_DEVICE_FS, RES_EVENT_STRICT, SERIAL_DEVICE_FS, &device_type[n - 8], \
     attach_set_device_type, reinterpret_cast<void *>(static_cast<intptr_t>(n))}

static const ResourceIntDecl attach_resources[] = {
    ATTACH_RESOURCES(8), ATTACH_RESOURCES(9), ATTACH_RESOURCES(10), ATTACH_RESOURCES(11),
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

#undef ATTACH_RESOURCES

int attach_resources_init(void) { return resources_register_int(attach_resources); }

// --- options

#define ATTACH_OPTIONS(n)                                                                          \
    {"-device" #n, CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "FileSystemDevice" #n, 0,             \
     TEXT_DEVICE_TYPE_PARAM, TEXT_SET_DEVICE_TYPE_##n},                                           \
    {"-attach" #n "ro", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "AttachDevice" #n "Readonly",    \
     resource_value_int(1), 0, TEXT_ATTACH_READ_ONLY_##n},                                        \
    {"-attach" #n "rw", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "AttachDevice" #n "Readonly",    \
     resource_value_int(0), 0, TEXT_ATTACH_READ_WRITE_##n}

static const CmdlineOption attach_options[] = {
    ATTACH_OPTIONS(8), ATTACH_OPTIONS(9), ATTACH_OPTIONS(10), ATTACH_OPTIONS(11),
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

#undef ATTACH_OPTIONS

int attach_cmdline_options_init(void) { return cmdline_register_options(attach_options); }

// --- life cycle

void attach_init(void)
{
    attach_log = log_open("Attach");
    attach_initialised = 1;
    for (unsigned int unit = 8; unit < 12; unit++) {
        serial_device_set_type(device_type[unit - 8], unit);
        if (device_type[unit - 8] == SERIAL_DEVICE_FS) {
            fsdevice_attach(unit, "FS Drive");
        }
    }
}

void attach_detach_all_at_shutdown(void)
{
    for (unsigned int unit = 8; unit < 12; unit++) {
        if (device_type[unit - 8] == SERIAL_DEVICE_REAL) {
            realdevice_disable();
        }
    }
}

// Every unit is told apart as the layer will once the virtual drive brings
// the Vdrive records; until then units 8-11 have none either.
Vdrive *attach_get_vdrive(unsigned int unit)
{
    if (unit < 8 || unit > 11) {
        log_message(log_channel(), "Wrong unit for vdrive");
    }
    return nullptr;
}

int attach_get_device_type(unsigned int unit) { return (unit >= 8 && unit < 12) ? device_type[unit - 8] : -1; }
