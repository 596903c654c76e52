/*
 * The GEORAM.
 *
 * --- state
 * --- switching on and off
 * --- window and registers
 * --- settings and options
 * --- snapshot
 *
 * $DE00-$DEFF   the selected page: RAM at (block * 64 + page) * 256
 * $DF80-$DFFF   even: page register (0-63), odd: block register
 */
#include "expansion/georam.h"

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "expansion/ramimage.h"
#include "machine/c128io.h"

// --- state

int georam_enabled = 0;

// The setting counts in KB, while georam_size below counts in bytes: 512 here stands for 524288
// there.
static int georam_size_kb = 512;
static char *georam_filename;
static LogChannel georam_log = LOG_CHANNEL_NONE;

// The four access functions test this pointer, not georam_enabled: while it is null, reads give 0
// and stores do nothing.
static uint8_t *georam_ram;
static uint32_t georam_size;
static uint8_t page_reg;
// A store keeps it below the number of 16 KB blocks, as page_reg stays below 64.
static uint8_t block_reg;

static const int georam_sizes[] = {64, 128, 256, 512, 1024, 2048, 4096};

// --- switching on and off

static int activate(void);
// Declared ahead because unit needs their addresses and their bodies need unit.
static int deactivate(void);

// Holds pointers to this file's variables, not copies, so the shared image code and the functions
// here work on the same RAM, size and settings.
static RamimageUnit unit = {
    .name = "GEORAM",
    .size_setting = "GEORAMsize",
    .log = &georam_log,
    .sizes = georam_sizes,
    .size_count = sizeof georam_sizes / sizeof georam_sizes[0],
    .enabled = &georam_enabled,
    .size_kb = &georam_size_kb,
    .filename = &georam_filename,
    .ram = &georam_ram,
    .size = &georam_size,
    .reset = georam_reset,
    .activate = activate,
    .deactivate = deactivate,
};

static int activate(void) { return ramimage_activate(&unit); }
static int deactivate(void) { return ramimage_deactivate(&unit); }

// --- window and registers

static uint32_t window_offset(uint16_t address)
{
    // Block 3, page 5 and address $DE10 give (3 * 64 + 5) * 256 + 16 = 50448. The modulo keeps the
    // offset inside the RAM even if block_reg is too high for the size: block 5 of 64 KB gives
    // 81920, which wraps to 16384. georam_size must not be 0, so callers check georam_ram first.
    return ((static_cast<uint32_t>(block_reg) * 64 + page_reg) * 256 + (address & 0xff)) % georam_size;
}

uint8_t georam_io1_read(uint16_t address)
{
    if (georam_ram == nullptr) {
        return 0;
    }
    io_read_source = IO_SOURCE_GEORAM;
    return georam_ram[window_offset(address)];
}

void georam_io1_store(uint16_t address, uint8_t value)
{
    if (georam_ram != nullptr) {
        georam_ram[window_offset(address)] = value;
    }
}

uint8_t georam_io2_read(uint16_t address)
{
    if (georam_ram == nullptr) {
        return 0;
    }
    io_read_source = IO_SOURCE_GEORAM;
    // Gives the reduced values that the store kept, which can differ from the byte written.
    return (address & 1) ? block_reg : page_reg;
}

void georam_io2_store(uint16_t address, uint8_t value)
{
    if (georam_ram == nullptr) {
        return;
    }
    if (address & 1) {
        unsigned blocks = georam_size / (16 * 1024);
        unsigned v = value;
        // Reduces the value modulo the block count: with 512 KB there are 32 blocks, so 100
        // becomes 4. With 4096 KB there are 256, more than a byte can hold, so the count is
        // unsigned and no value changes. A count of 0 would loop forever; the smallest listed size
        // gives 4.
        while (v >= blocks) {
            v -= blocks;
        }
        block_reg = static_cast<uint8_t>(v);
    } else {
        page_reg = value % 64;
    }
}

// --- settings and options

static const ResourceStringDecl string_resources[] = {
    {"GEORAMfilename", "", RES_EVENT_NONE, nullptr, &georam_filename, ramimage_filename_setter, &unit},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl int_resources[] = {
    {"GEORAM", 0, RES_EVENT_STRICT, 0, &georam_enabled, ramimage_enabled_setter, &unit},
    {"GEORAMsize", 512, RES_EVENT_NONE, 0, &georam_size_kb, ramimage_size_setter, &unit},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int georam_resources_init(void)
{
    if (resources_register_string(string_resources) < 0) {
        return -1;
    }
    return resources_register_int(int_resources);
}

void georam_resources_shutdown(void) { ramimage_resources_shutdown(&unit); }

static const CmdlineOption cmdline_options[] = {
    {"-georam", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "GEORAM", resource_value_int(1), 0, TEXT_ENABLE_GEORAM},
    {"+georam", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "GEORAM", resource_value_int(0), 0, TEXT_DISABLE_GEORAM},
    {"-georamimage", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "GEORAMfilename", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_GEORAM_IMAGE},
    {"-georamsize", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "GEORAMsize", 0, TEXT_SIZE_IN_KB_PARAM,
     TEXT_GEORAM_SIZE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int georam_cmdline_options_init(void) { return cmdline_register_options(cmdline_options); }

void georam_init(void) { ramimage_channel(&unit); }

void georam_reset(void)
{
    // Selects the first page of the RAM again; the RAM contents stay as they are.
    page_reg = 0;
    block_reg = 0;
}

void georam_shutdown(void) { ramimage_shutdown(&unit); }

// --- snapshot

static const char snap_module_name[] = "GEORAM";
enum { SNAP_MAJOR = 0, SNAP_MINOR = 0 };

int georam_snapshot_write_module(Snapshot *s)
{
    // Without RAM no module is written, and that counts as success.
    if (georam_ram == nullptr) {
        return 0;
    }
    SnapshotModule *m = snapshot_module_create(s, snap_module_name, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The size goes first because the reader needs it to check the block and to know how much RAM
    // follows. Both sides must keep this order.
    if (snapshot_module_write_dword(m, static_cast<uint32_t>(georam_size_kb)) < 0
        || snapshot_module_write_byte(m, page_reg) < 0 || snapshot_module_write_byte(m, block_reg) < 0
        || snapshot_module_write_byte_array(m, georam_ram, georam_size) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int georam_snapshot_read_module(Snapshot *s)
{
    uint8_t major;
    uint8_t minor;
    SnapshotModule *m = snapshot_module_open(s, snap_module_name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    uint32_t kb = 0;
    uint8_t page = 0;
    uint8_t block = 0;
    // The tests run left to right: kb is read before the block is checked against it (64 KB allows
    // blocks 0-3), and bad registers are rejected before the RAM is read.
    if (major != SNAP_MAJOR || minor > SNAP_MINOR || ramimage_snapshot_read_size(&unit, m, &kb) < 0
        || snapshot_module_read_byte(m, &page) < 0 || snapshot_module_read_byte(m, &block) < 0 || page >= 64
        || block >= kb / 16 || ramimage_snapshot_read_ram(&unit, m, kb) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // Set only after every read succeeded, so a rejected module's register values never get here.
    page_reg = page;
    block_reg = block;
    return snapshot_module_close(m);
}
