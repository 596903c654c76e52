/* Placeholders of the drive parts that are not emulated yet: the 1571CR's
 * ROM. */
#include "drive/drive.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "drive/drive-families.h"
#include "machine/c128.h"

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

