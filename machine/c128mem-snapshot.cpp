/*
 * The snapshot modules of the memory map: "C128MEM" (the MMU registers as
 * read, then 128 KB of RAM), "C128ROM" (KERNAL, BASIC, editor,
 * character ROM) and "C128PAGES" (the zero and stack pages in use).
 */
#include <cstdarg>
#include <cstring>

#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "expansion/acia.h"
#include "expansion/cart/cartridge.h"
#include "expansion/georam.h"
#include "expansion/ramcart.h"
#include "expansion/reu.h"
#include "expansion/tpi.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/mmu.h"

static const char MEM_MODULE_NAME[] = "C128MEM";
static const char ROM_MODULE_NAME[] = "C128ROM";
static const char PAGES_MODULE_NAME[] = "C128PAGES";
static constexpr uint8_t SNAP_MAJOR = 0;
static constexpr uint8_t SNAP_MINOR = 0;
static constexpr int MMU_SNAP_REGISTERS = 11;

// A channel for each of the rare messages: one kept would outlive a
// restart of the log's channels and write nowhere.
static void memory_log(int level, const char *format, ...) NUBO_PRINTF(2, 3);
static void memory_log(int level, const char *format, ...)
{
    LogChannel channel = log_open("C128MEM");
    va_list args;
    va_start(args, format);
    log_vwrite(channel, level, format, args);
    va_end(args);
    log_close(channel);
}

static int version_refused(uint8_t major, uint8_t minor)
{
    if (major == SNAP_MAJOR && minor == SNAP_MINOR) {
        return 0;
    }
    memory_log(LOG_LEVEL_ERROR, "MEM: Snapshot module version (%d.%d) newer than %d.%d.", major, minor, SNAP_MAJOR,
               SNAP_MINOR);
    return 1;
}

// "VirtualDevices" off around the ROM images, so no trap is in or changes
// while they are copied; restored on every path.
struct VirtualDevicesOff {
    int saved = 0;
    bool known = false;
    VirtualDevicesOff()
    {
        known = resources_get_int("VirtualDevices", &saved) == 0;
        if (known) {
            resources_set_int("VirtualDevices", 0);
        }
    }
    ~VirtualDevicesOff()
    {
        if (known) {
            resources_set_int("VirtualDevices", saved);
        }
    }
};

// --- "C128ROM"

int c128mem_snapshot_write_rom_module(Snapshot *s)
{
    VirtualDevicesOff off;
    SnapshotModule *m = snapshot_module_create(s, ROM_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    if (snapshot_module_write_byte_array(m, c128mem_kernal, C128MEM_KERNAL_SIZE) < 0
        || snapshot_module_write_byte_array(m, c128mem_rom128 + 0x4000, 0x8000) < 0
        || snapshot_module_write_byte_array(m, c128mem_rom128 + 0xc000, 0x1000) < 0
        || snapshot_module_write_byte_array(m, c128mem_chargen, C128MEM_CHARGEN_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int c128mem_snapshot_read_rom_module(Snapshot *s)
{
    uint8_t major;
    uint8_t minor;
    SnapshotModule *m = snapshot_module_open(s, ROM_MODULE_NAME, &major, &minor);
    if (!m) {
        return 0; // a snapshot without ROMs keeps the ones in memory
    }
    VirtualDevicesOff off;
    if (version_refused(major, minor)) {
        snapshot_module_close(m);
        return -1;
    }
    // all four images or none: a short module must not leave a half-replaced ROM set
    static uint8_t kernal[C128MEM_KERNAL_SIZE];
    static uint8_t basic[0x8000];
    static uint8_t editor[0x1000];
    static uint8_t chargen[C128MEM_CHARGEN_SIZE];
    if (snapshot_module_read_byte_array(m, kernal, sizeof kernal) < 0
        || snapshot_module_read_byte_array(m, basic, sizeof basic) < 0
        || snapshot_module_read_byte_array(m, editor, sizeof editor) < 0
        || snapshot_module_read_byte_array(m, chargen, sizeof chargen) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    memcpy(c128mem_kernal, kernal, sizeof kernal);
    memcpy(c128mem_rom128 + 0x4000, basic, sizeof basic);
    memcpy(c128mem_rom128 + 0xc000, editor, sizeof editor);
    memcpy(c128mem_chargen, chargen, sizeof chargen);
    memory_log(LOG_LEVEL_WARNING, "Dumped Romset files and saved settings will represent\n"
                                  "the state before loading the snapshot!");
    // the traps are out while "VirtualDevices" is 0; they go back in,
    // checked against the new image, when it is restored
    memcpy(c128mem_kernal_trap, c128mem_kernal, C128MEM_KERNAL_SIZE);
    c128mem_check_basic();
    c128mem_check_kernal();
    snapshot_module_close(m);
    return 0;
}

// --- "C128MEM"

int c128mem_snapshot_write_module(Snapshot *s, int save_roms)
{
    SnapshotModule *m = snapshot_module_create(s, MEM_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    uint8_t regs[MMU_SNAP_REGISTERS];
    for (int i = 0; i < MMU_SNAP_REGISTERS; i++) {
        regs[i] = mmu_read(static_cast<uint16_t>(0xd500 + i));
    }
    // the mode register's C64 bit reads 0: the register keeps it
    regs[MMU_MCR] |= static_cast<uint8_t>(mmu_register(MMU_MCR) & 0x40);
    if (snapshot_module_write_byte_array(m, regs, sizeof regs) < 0
        || snapshot_module_write_byte_array(m, c128mem_ram, C128MEM_RAM_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    if (snapshot_module_close(m) < 0) {
        return -1;
    }
    if (save_roms && c128mem_snapshot_write_rom_module(s) < 0) {
        return -1;
    }
    if (tpi_ieee488_active() && machine_context.tpi && tpi_snapshot_write_module(machine_context.tpi, s) < 0) {
        return -1;
    }
    if (acia_de_enabled && acia_snapshot_write_module(s) < 0) {
        return -1;
    }
    if (reu_snapshot_write_module(s) < 0 || georam_snapshot_write_module(s) < 0
        || ramcart_snapshot_write_module(s) < 0) {
        return -1;
    }
    return 0;
}

int c128mem_snapshot_read_module(Snapshot *s)
{
    uint8_t major;
    uint8_t minor;
    SnapshotModule *m = snapshot_module_open(s, MEM_MODULE_NAME, &major, &minor);
    if (!m) {
        return -1;
    }
    if (version_refused(major, minor)) {
        snapshot_module_close(m);
        return -1;
    }
    uint8_t regs[MMU_SNAP_REGISTERS];
    if (snapshot_module_read_byte_array(m, regs, sizeof regs) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // through the MMU's store, so every register takes its effect
    for (int i = 0; i < MMU_SNAP_REGISTERS; i++) {
        mmu_store(static_cast<uint16_t>(0xd500 + i), regs[i]);
    }
    if (snapshot_module_read_byte_array(m, c128mem_ram, C128MEM_RAM_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    if (c128mem_snapshot_read_rom_module(s) < 0) {
        return -1;
    }
    // the interface is on exactly when its TPI came back; plugged in as a
    // cartridge it is the cartridge port's
    const int tpi_ok = machine_context.tpi && tpi_snapshot_read_module(machine_context.tpi, s) == 0;
    if (cartridge_active_type != CARTRIDGE_IEEE488) {
        resources_set_int("IEEE488", tpi_ok);
    }
    // the ACIA cartridge is plugged in exactly when its module came back
    resources_set_int("Acia1Enable", acia_snapshot_read_module(s) == 0);
    // each RAM expansion is on exactly when its module came back
    if (reu_snapshot_read_module(s) < 0) {
        resources_set_int("REU", 0);
    }
    if (georam_snapshot_read_module(s) < 0) {
        resources_set_int("GEORAM", 0);
    }
    if (ramcart_snapshot_read_module(s) < 0) {
        resources_set_int("RAMCART", 0);
    }
    return 0;
}

// --- "C128PAGES"

// A page of the 128 KB as bank * 256 + page.
static uint16_t page_number(const uint8_t *page)
{
    return static_cast<uint16_t>((page - c128mem_ram) >> 8);
}

int c128mem_snapshot_write_pages_module(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, PAGES_MODULE_NAME, SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    if (snapshot_module_write_word(m, page_number(c128mem_zero_page)) < 0
        || snapshot_module_write_word(m, page_number(c128mem_stack_page)) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int c128mem_snapshot_read_pages_module(Snapshot *s)
{
    uint8_t major;
    uint8_t minor;
    SnapshotModule *m = snapshot_module_open(s, PAGES_MODULE_NAME, &major, &minor);
    if (!m) {
        return 0;
    }
    if (version_refused(major, minor)) {
        snapshot_module_close(m);
        return -1;
    }
    uint16_t zero = 0;
    uint16_t stack = 0;
    constexpr uint16_t pages = C128MEM_RAM_SIZE / 0x100;
    if (snapshot_module_read_word(m, &zero) < 0 || snapshot_module_read_word(m, &stack) < 0 || zero >= pages
        || stack >= pages) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    c128mem_zero_page = c128mem_ram + zero * 0x100u;
    c128mem_stack_page = c128mem_ram + stack * 0x100u;
    return 0;
}
