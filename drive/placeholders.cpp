/* Placeholders of the drive parts that are not emulated yet: the parallel
 * cable, the drive snapshot, the 1571CR's ROM, the IEEE-488 drives and the
 * add-ons. */
#include "drive/drive.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "drive/drive-families.h"
#include "machine/c128.h"

void parallel_cable_cpu_write(uint8_t value) { (void)value; }
uint8_t parallel_cable_cpu_read(void) { return 0xff; }
void parallel_cable_cpu_pulse(void) {}
void parallel_cable_cpu_undump(uint8_t value) { (void)value; }
void parallel_cable_cpu_execute(void) {}

// No drive state to keep until the drives exist.
int drive_snapshot_write_module(Snapshot *s, int save_disks, int save_roms)
{
    (void)s;
    (void)save_disks;
    (void)save_roms;
    return 0;
}
int drive_snapshot_read_module(Snapshot *s)
{
    (void)s;
    return 0;
}

// --- the drive families not emulated yet
//
// They have no setting, option, ROM or state of their own: registration
// succeeds with nothing registered (start-up must go on), snapshots succeed
// with nothing saved, and a ROM read or check and an image attach or detach
// fail, since no drive type is served and no controller takes the image.

static bool trace_on;
static std::string trace_text;
static std::vector<std::pair<std::string, int>> set_results;

static void trace_call(const char *name, const char *args = nullptr)
{
    if (!trace_on) {
        return;
    }
    if (!trace_text.empty()) {
        trace_text += ' ';
    }
    trace_text += name;
    if (args) {
        trace_text += '(';
        trace_text += args;
        trace_text += ')';
    }
}

static void trace_call_number(const char *name, long number)
{
    char args[24];
    std::snprintf(args, sizeof args, "%ld", number);
    trace_call(name, args);
}

// The result a test set for name, else the placeholder's own.
static int result_of(const char *name, int fallback)
{
    for (const auto &entry : set_results) {
        if (entry.first == name) {
            return entry.second;
        }
    }
    return fallback;
}

static int registration(const char *name)
{
    trace_call(name);
    return result_of(name, 0);
}

static int rom_read(const char *name, int type, uint16_t address, uint8_t *data)
{
    (void)data;
    char args[32];
    std::snprintf(args, sizeof args, "%d,%04x", type, static_cast<unsigned int>(address));
    trace_call(name, args);
    return result_of(name, -1);
}

static int rom_check_loaded(const char *name, int type)
{
    trace_call_number(name, type);
    return result_of(name, -1);
}

static int snapshot(const char *name, DriveContext *drive, Snapshot *s)
{
    (void)drive;
    (void)s;
    trace_call(name);
    return result_of(name, 0);
}

static int image(const char *name, DiskImage *disk, unsigned int unit)
{
    (void)disk;
    trace_call_number(name, unit);
    return result_of(name, -1);
}

void drive_placeholder_trace_begin(void)
{
    trace_on = true;
    trace_text.clear();
    set_results.clear();
}

void drive_placeholder_trace_end(void)
{
    trace_on = false;
    trace_text.clear();
    set_results.clear();
}

const char *drive_placeholder_trace(void) { return trace_text.c_str(); }

void drive_placeholder_set_result(const char *name, int result)
{
    for (auto &entry : set_results) {
        if (entry.first == name) {
            entry.second = result;
            return;
        }
    }
    set_results.emplace_back(name, result);
}

// the C128D's built-in 1571
int iec128dcr_resources_init(void) { return registration("iec128dcr_resources_init"); }
void iec128dcr_resources_shutdown(void) { trace_call("iec128dcr_resources_shutdown"); }
int iec128dcr_cmdline_options_init(void) { return registration("iec128dcr_cmdline_options_init"); }
void iec128dcr_init(DriveContext *drive)
{
    (void)drive;
    trace_call("iec128dcr_init");
}
void iec128dcr_rom_load(void) { trace_call("iec128dcr_rom_load"); }
void iec128dcr_rom_setup_image(unsigned int unit) { trace_call_number("iec128dcr_rom_setup_image", unit); }
int iec128dcr_rom_read(int type, uint16_t address, uint8_t *data)
{
    return rom_read("iec128dcr_rom_read", type, address, data);
}
int iec128dcr_rom_check_loaded(int type) { return rom_check_loaded("iec128dcr_rom_check_loaded", type); }

// IEEE-488 drives
int ieee_drive_resources_init(void) { return registration("ieee_drive_resources_init"); }
void ieee_drive_resources_shutdown(void) { trace_call("ieee_drive_resources_shutdown"); }
int ieee_drive_cmdline_options_init(void) { return registration("ieee_drive_cmdline_options_init"); }
void ieee_drive_init(DriveContext *drive)
{
    (void)drive;
    trace_call("ieee_drive_init");
}
void ieee_drive_shutdown(DriveContext *drive)
{
    (void)drive;
    trace_call("ieee_drive_shutdown");
}
void ieee_drive_reset(DriveContext *drive)
{
    (void)drive;
    trace_call("ieee_drive_reset");
}
void ieee_drive_mem_init(DriveContext *drive, int type)
{
    (void)drive;
    trace_call_number("ieee_drive_mem_init", type);
}
void ieee_drive_setup_context(DriveContext *drive)
{
    (void)drive;
    trace_call("ieee_drive_setup_context");
}
void ieee_drive_rom_load(void) { trace_call("ieee_drive_rom_load"); }
void ieee_drive_rom_setup_image(unsigned int unit) { trace_call_number("ieee_drive_rom_setup_image", unit); }
int ieee_drive_rom_read(int type, uint16_t address, uint8_t *data)
{
    return rom_read("ieee_drive_rom_read", type, address, data);
}
int ieee_drive_rom_check_loaded(int type) { return rom_check_loaded("ieee_drive_rom_check_loaded", type); }
int ieee_drive_snapshot_read(DriveContext *drive, Snapshot *s)
{
    return snapshot("ieee_drive_snapshot_read", drive, s);
}
int ieee_drive_snapshot_write(DriveContext *drive, Snapshot *s)
{
    return snapshot("ieee_drive_snapshot_write", drive, s);
}
int ieee_drive_image_attach(DiskImage *disk, unsigned int unit) { return image("ieee_drive_image_attach", disk, unit); }
int ieee_drive_image_detach(DiskImage *disk, unsigned int unit) { return image("ieee_drive_image_detach", disk, unit); }

// add-ons
int drive_addon_resources_init(void) { return registration("drive_addon_resources_init"); }
void drive_addon_resources_shutdown(void) { trace_call("drive_addon_resources_shutdown"); }
int drive_addon_cmdline_options_init(void) { return registration("drive_addon_cmdline_options_init"); }
void drive_addon_init(DriveContext *drive)
{
    (void)drive;
    trace_call("drive_addon_init");
}
void drive_addon_reset(DriveContext *drive)
{
    (void)drive;
    trace_call("drive_addon_reset");
}
void drive_addon_mem_init(DriveContext *drive, int type)
{
    (void)drive;
    trace_call_number("drive_addon_mem_init", type);
}

