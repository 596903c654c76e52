/*
 * The RAMCART.
 *
 * --- state
 * --- switching on and off
 * --- window, registers and ROML
 * --- settings and options
 * --- snapshot
 *
 * $DE00/$DE01   bank low / bank high (bit 0, 128 KB only)
 * $DF00-$DFFF   the selected page: RAM at ((high << 8 | low) & $1FF) * 256
 * $8000-$80FF   the page again, read-only, on a 128 KB unit with "RAMCART_RO"
 */
#include "expansion/ramcart.h"

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "expansion/cart/cartridge.h"
#include "expansion/ramimage.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"

// --- state

int ramcart_enabled = 0;

static int ramcart_size_kb = 128;
static char *ramcart_filename;
static LogChannel ramcart_log = LOG_CHANNEL_NONE;

// ramimage_activate sets the pointer and the byte size together, and switching off clears both, so
// a non-null pointer also means that ramcart_size is not 0.
static uint8_t *ramcart_ram;
static uint32_t ramcart_size;
static uint8_t bank_low;
static uint8_t bank_high;
static int ramcart_readonly;

static const int ramcart_sizes[] = {64, 128};

// --- switching on and off

static int activate(void);
static int deactivate(void);

// The table needs the addresses of activate and deactivate, and these pass the table on in turn,
// so both are declared ahead of it. Its pointers let the shared code work directly on the
// variables above.
static RamimageUnit unit = {
    .name = "RAMCART",
    .size_setting = "RAMCARTsize",
    .log = &ramcart_log,
    .sizes = ramcart_sizes,
    .size_count = sizeof ramcart_sizes / sizeof ramcart_sizes[0],
    .enabled = &ramcart_enabled,
    .size_kb = &ramcart_size_kb,
    .filename = &ramcart_filename,
    .ram = &ramcart_ram,
    .size = &ramcart_size,
    .reset = ramcart_reset,
    .activate = activate,
    .deactivate = deactivate,
};

static int activate(void) { return ramimage_activate(&unit); }
static int deactivate(void) { return ramimage_deactivate(&unit); }

// --- window, registers and ROML

static uint32_t window_offset(uint16_t address)
{
    // Nine bits pick one of 512 pages. High 1 and low 2 give page 258, and $DF10 then lands at 258
    // * 256 + 16 = 66064.
    uint32_t page = (static_cast<uint32_t>(bank_high) << 8 | bank_low) & 0x1ff;
    // The modulo keeps a leftover high bit inside a 64 KB unit: 66064 becomes 528. The size is 0
    // while the unit is off, so callers must test ramcart_ram first.
    return (page * 256 + (address & 0xff)) % ramcart_size;
}

uint8_t ramcart_io1_read(uint16_t address)
{
    if (ramcart_ram == nullptr) {
        return 0;
    }
    io_read_source = IO_SOURCE_RAMCART;
    return (address & 1) ? bank_high : bank_low;
}

void ramcart_io1_store(uint16_t address, uint8_t value)
{
    if (ramcart_ram == nullptr) {
        return;
    }
    // A 64 KB unit has 256 pages, which the low register covers alone, so a store to the odd
    // address is dropped there.
    if (!(address & 1)) {
        bank_low = value;
    } else if (ramcart_size_kb == 128) {
        bank_high = value & 1;
    }
}

uint8_t ramcart_io2_read(uint16_t address)
{
    if (ramcart_ram == nullptr) {
        return 0;
    }
    io_read_source = IO_SOURCE_RAMCART;
    return ramcart_ram[window_offset(address)];
}

void ramcart_io2_store(uint16_t address, uint8_t value)
{
    // also in the read-only mode: the switch only guards the ROML window
    if (ramcart_ram != nullptr) {
        ramcart_ram[window_offset(address)] = value;
    }
}

uint8_t ramcart_roml_read(uint16_t address)
{
    // A read at $8100 or above, or one from a 64 KB unit, falls through to the computer's RAM.
    // Inside the window the low address byte picks the byte, so $8010 and $DF10 show the same one.
    if (ramcart_ram != nullptr && ramcart_readonly && ramcart_size_kb == 128 && address >= 0x8000
        && address <= 0x80ff) {
        return ramcart_ram[window_offset(address)];
    }
    return c128mem_ram_read(address);
}

// Stores go under the read-only window, so a byte stored at $8010 does not change what a read
// there returns while the window shows.
void ramcart_roml_store(uint16_t address, uint8_t value) { c128mem_ram_store(address, value); }

// --- settings and options

// RAMCART holds the port's ROML line and asserts EXROM while it is on.
static const CartridgePortClaim ramcart_claim = {"RAMCART", 1, 0};

static void exrom_set(int value)
{
    export_exrom = static_cast<uint8_t>(value);
    c128mem_port_config_changed();
}

// Used in place of ramimage_enabled_setter because this unit also has to hold the cartridge port
// and drive EXROM. The flag changes once the steps that can fail are done, so -1 leaves the
// setting as it was.
static int set_ramcart_enabled(int value, void *param)
{
    (void)param;
    int on = value != 0;
    if (on == ramcart_enabled) {
        return 0;
    }
    if (on) {
        // Checking first means that a taken port is refused before activate() can allocate RAM or
        // create an image file.
        if (cartridge_port_check(&ramcart_claim) < 0 || activate() < 0) {
            return -1;
        }
        if (cartridge_port_claim(&ramcart_claim) < 0) {
            deactivate();
            return -1;
        }
        ramcart_enabled = 1;
        exrom_set(1);
        return 0;
    }
    // A failed save leaves here with the RAM, the port claim and EXROM untouched, so the unit goes
    // on working.
    if (deactivate() < 0) {
        return -1;
    }
    cartridge_port_release(&ramcart_claim);
    ramcart_enabled = 0;
    exrom_set(0);
    return 0;
}

static int set_ramcart_readonly(int value, void *param)
{
    (void)param;
    // The next ROML read tests the flag afresh, so the memory map needs no update.
    ramcart_readonly = value;
    return 0;
}

// The shared setters cast the last field back to a RamimageUnit, so it must be &unit.
static const ResourceStringDecl string_resources[] = {
    {"RAMCARTfilename", "", RES_EVENT_NONE, nullptr, &ramcart_filename, ramimage_filename_setter, &unit},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl int_resources[] = {
    {"RAMCART", 0, RES_EVENT_STRICT, 0, &ramcart_enabled, set_ramcart_enabled, nullptr},
    {"RAMCART_RO", 0, RES_EVENT_NONE, 0, &ramcart_readonly, set_ramcart_readonly, nullptr},
    {"RAMCARTsize", 128, RES_EVENT_NONE, 0, &ramcart_size_kb, ramimage_size_setter, &unit},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int ramcart_resources_init(void)
{
    if (resources_register_string(string_resources) < 0) {
        return -1;
    }
    return resources_register_int(int_resources);
}

// This frees the image name, which ramcart_shutdown still needs for saving, so it has to come
// after that call.
void ramcart_resources_shutdown(void) { ramimage_resources_shutdown(&unit); }

static const CmdlineOption cmdline_options[] = {
    {"-ramcart", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "RAMCART", resource_value_int(1), 0, TEXT_ENABLE_RAMCART},
    {"+ramcart", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "RAMCART", resource_value_int(0), 0, TEXT_DISABLE_RAMCART},
    {"-ramcartimage", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RAMCARTfilename", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_RAMCART_IMAGE},
    {"-ramcartsize", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RAMCARTsize", 0, TEXT_SIZE_IN_KB_PARAM,
     TEXT_RAMCART_SIZE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int ramcart_cmdline_options_init(void) { return cmdline_register_options(cmdline_options); }

void ramcart_init(void) { ramimage_channel(&unit); }

// Selects page 0 and leaves the RAM alone. It is also the reset hook that ramimage_activate runs.
void ramcart_reset(void)
{
    bank_low = 0;
    bank_high = 0;
}

void ramcart_shutdown(void) { ramimage_shutdown(&unit); }

// --- snapshot

static const char snap_module_name[] = "RAMCART";
enum { SNAP_MAJOR = 0, SNAP_MINOR = 0 };

int ramcart_snapshot_write_module(Snapshot *s)
{
    if (ramcart_ram == nullptr) {
        return 0;
    }
    SnapshotModule *m = snapshot_module_create(s, snap_module_name, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The reader takes the fields in this same order: size, low, high, RAM.
    if (snapshot_module_write_dword(m, static_cast<uint32_t>(ramcart_size_kb)) < 0
        || snapshot_module_write_byte(m, bank_low) < 0 || snapshot_module_write_byte(m, bank_high) < 0
        || snapshot_module_write_byte_array(m, ramcart_ram, ramcart_size) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int ramcart_snapshot_read_module(Snapshot *s)
{
    uint8_t major;
    uint8_t minor;
    SnapshotModule *m = snapshot_module_open(s, snap_module_name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // The registers wait in locals because switching the unit on can run ramcart_reset, which
    // would zero them.
    uint32_t kb = 0;
    uint8_t low = 0;
    uint8_t high = 0;
    // The high byte may be at most 1 with 128 KB and must be 0 with 64 KB. The RAM comes last
    // because reading it changes the settings, so a bad version, size or register is refused
    // before the running unit is disturbed.
    if (major != SNAP_MAJOR || minor > SNAP_MINOR || ramimage_snapshot_read_size(&unit, m, &kb) < 0
        || snapshot_module_read_byte(m, &low) < 0 || snapshot_module_read_byte(m, &high) < 0
        || high > (kb == 128 ? 1 : 0) || ramimage_snapshot_read_ram(&unit, m, kb) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    bank_low = low;
    bank_high = high;
    return snapshot_module_close(m);
}
