/*
 * The internal and external function ROMs: images, loading, settings and
 * options.
 */
#include "machine/functionrom.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/translate.h"
#include "core/util.h"

// Keeps two ROM images in memory and refills them whenever their settings change. Each setter
// stores its name or enable flag in static state and then runs the loader for that socket, so the
// image follows the setting at once. The loader reads that state, so the store has to come first.
// The resource tables tie the settings to the setters, and the command-line options reach the same
// settings by name. Shutdown releases just the two names; images and flags stay as they are.
uint8_t functionrom_internal[FUNCTIONROM_INTERNAL_SIZE];
uint8_t functionrom_external[FUNCTIONROM_EXTERNAL_SIZE];

static char *internal_name;
static char *external_name;
static int internal_enabled;
static int external_enabled;

// The mask turns a CPU address into an offset: $8000 reads byte 0, $C000 byte $4000 and $FFFF byte
// $7FFF, so no address runs past the image.
uint8_t functionrom_internal_read(uint16_t address) { return functionrom_internal[address & 0x7fff]; }
// $8000 gives offset 0 and $BFFF gives $3FFF; an address from $C000 up would wrap to the start of
// the image.
uint8_t functionrom_external_read(uint16_t address) { return functionrom_external[address & 0x3fff]; }

// A file whose length has bit 1 set carries a start address; a shorter image
// repeats to fill the socket. An empty file (or one holding only the start
// address) fails.
static int load_function_rom(int enabled, const char *name, uint8_t *image, size_t size)
{
    // Disabling needs no file and cannot fail. The name stays stored, so enabling again loads the
    // same file.
    if (!enabled) {
        memset(image, 0, size);
        return 0;
    }
    // No name counts as success, so a ROM can be enabled before a file is chosen.
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    if (load_file(name, image, size, LOAD_FILE_SKIP_START_ADDRESS | LOAD_FILE_REPEAT_TO_FILL) < 0) {
        return -1;
    }
    return 0;
}

int functionrom_load_internal(void)
{
    return load_function_rom(internal_enabled, internal_name, functionrom_internal, sizeof functionrom_internal);
}

int functionrom_load_external(void)
{
    return load_function_rom(external_enabled, external_name, functionrom_external, sizeof functionrom_external);
}

int functionrom_set_internal_name(const char *name, void *param)
{
    (void)param;
    // A null name becomes an empty one, which the loader takes as nothing to load.
    if (str_set(&internal_name, name ? name : "") < 0) {
        return 0;
    }
    return functionrom_load_internal();
}

int functionrom_set_external_name(const char *name, void *param)
{
    (void)param;
    if (str_set(&external_name, name ? name : "") < 0) {
        return 0;
    }
    return functionrom_load_external();
}

int functionrom_set_internal_enabled(int value, void *param)
{
    (void)param;
    // The loader tests this flag, so it must be set before the call: 1 reads the named file, 0
    // clears the image.
    internal_enabled = value;
    return functionrom_load_internal();
}

int functionrom_set_external_enabled(int value, void *param)
{
    (void)param;
    external_enabled = value;
    return functionrom_load_external();
}

static const ResourceStringDecl functionrom_resources_string[] = {
    {"InternalFunctionName", "", RES_EVENT_NONE, nullptr, &internal_name, functionrom_set_internal_name, nullptr},
    {"ExternalFunctionName", "", RES_EVENT_NONE, nullptr, &external_name, functionrom_set_external_name, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl functionrom_resources_int[] = {
    {"InternalFunctionROM", 0, RES_EVENT_STRICT, 0, &internal_enabled, functionrom_set_internal_enabled, nullptr},
    {"ExternalFunctionROM", 0, RES_EVENT_NONE, 0, &external_enabled, functionrom_set_external_enabled, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int functionrom_resources_register(void)
{
    if (resources_register_string(functionrom_resources_string) < 0) {
        return -1;
    }
    return resources_register_int(functionrom_resources_int);
}

void functionrom_resources_shutdown(void)
{
    // The pointers are nulled after the release, so a later load finds no name instead of freed
    // memory.
    mem_free(internal_name);
    internal_name = nullptr;
    mem_free(external_name);
    external_name = nullptr;
}

static const CmdlineOption functionrom_cmdline_options[] = {
    {"-intfrom", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "InternalFunctionName", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_INT_FUNCTION_ROM_NAME},
    {"-extfrom", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "ExternalFunctionName", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_EXT_FUNCTION_ROM_NAME},
    {"-intfunc", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "InternalFunctionROM", resource_value_int(1), 0,
     TEXT_ENABLE_INT_FUNCTION_ROM},
    {"+intfunc", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "InternalFunctionROM", resource_value_int(0), 0,
     TEXT_DISABLE_INT_FUNCTION_ROM},
    {"-extfunc", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "ExternalFunctionROM", resource_value_int(1), 0,
     TEXT_ENABLE_EXT_FUNCTION_ROM},
    {"+extfunc", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "ExternalFunctionROM", resource_value_int(0), 0,
     TEXT_DISABLE_EXT_FUNCTION_ROM},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int functionrom_cmdline_options_register(void) { return cmdline_register_options(functionrom_cmdline_options); }
