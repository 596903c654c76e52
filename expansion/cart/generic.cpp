/*
 * The generic cartridges: 8 KB at ROML (EXROM), 16 KB at ROML and ROMH
 * (EXROM and GAME), and Ultimax (GAME: ROMH at $E000, ROML only when the
 * CRT file had a packet for it). No registers, no freeze: the port's
 * default ROML and ROMH windows over bank 0.
 *
 * --- raw images   every type's raw image, by size
 * --- generic      the three generic cartridges
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "core/util.h"
#include "expansion/cart/cartridge-types.h"

const CartridgePortClaim cartridge_claim_generic_8kb = {"Generic 8KB", 1, 0};
const CartridgePortClaim cartridge_claim_generic_16kb = {"Generic 16KB", 1, 1};
CartridgePortClaim cartridge_claim_generic_ultimax = {"Generic Ultimax", 0, 1};

// --- raw images

enum { RAW_SIZE = 0, RAW_REPEAT = 1, RAW_EXACT = 2, RAW_HEAD = 3 };

struct RawImage {
    int type;
    size_t size;
    int kind; // RAW_SIZE: n or n + 2 bytes (a load address first); RAW_REPEAT:
              // also shorter, repeated to fill n; RAW_EXACT: n bytes; RAW_HEAD:
              // the first n bytes of a file at least that long
};

static const RawImage raw_images[] = {
    {CARTRIDGE_GENERIC_8KB, 0x2000, RAW_SIZE},
    {CARTRIDGE_GENERIC_16KB, 0x4000, RAW_SIZE},
    {CARTRIDGE_ACTION_REPLAY, 0x8000, RAW_SIZE},
    {CARTRIDGE_ACTION_REPLAY3, 0x4000, RAW_SIZE},
    {CARTRIDGE_RETRO_REPLAY, 0x10000, RAW_REPEAT},
    {CARTRIDGE_ATOMIC_POWER, 0x8000, RAW_SIZE},
    {CARTRIDGE_EPYX_FASTLOAD, 0x2000, RAW_SIZE},
    {CARTRIDGE_SUPER_SNAPSHOT, 0x8000, RAW_SIZE},
    {CARTRIDGE_SUPER_SNAPSHOT_V5, 0x10000, RAW_SIZE},
    {CARTRIDGE_IEEE488, 0x1000, RAW_HEAD},
    {CARTRIDGE_WESTERMANN, 0x4000, RAW_SIZE},
    {CARTRIDGE_WARPSPEED, 0x4000, RAW_SIZE},
    {CARTRIDGE_STRUCTURED_BASIC, 0x4000, RAW_EXACT},
};

static int load_head(const char *name, uint8_t *buffer, size_t size)
{
    FILE *f = fopen(name, "rb");
    if (f == nullptr) {
        return -1;
    }
    size_t got = fread(buffer, 1, size, f);
    fclose(f);
    return got == size ? 0 : -1;
}

// Why the last raw image was refused.
static std::string raw_error;

const char *cartridge_raw_image_error(void) { return raw_error.c_str(); }

// The size found beside the size the type takes.
static void say_size(const char *name, const RawImage &raw)
{
    FILE *f = fopen(name, "rb");
    long found = f ? file_length(f) : -1;
    if (f) {
        fclose(f);
    }
    if (found < 0) {
        raw_error = "the file cannot be read";
        return;
    }
    char text[160];
    switch (raw.kind) {
    case RAW_REPEAT:
        snprintf(text, sizeof text, "%ld bytes found, at most %zu (%zu with a load address) expected", found,
                 raw.size, raw.size + 2);
        break;
    case RAW_EXACT:
        snprintf(text, sizeof text, "%ld bytes found, %zu expected", found, raw.size);
        break;
    case RAW_HEAD:
        snprintf(text, sizeof text, "%ld bytes found, at least %zu expected", found, raw.size);
        break;
    default:
        snprintf(text, sizeof text, "%ld bytes found, %zu (%zu with a load address) expected", found, raw.size,
                 raw.size + 2);
        break;
    }
    raw_error = text;
}

static int load_raw(const char *name, uint8_t *buffer, const RawImage &raw)
{
    switch (raw.kind) {
    case RAW_REPEAT:
        return load_file(name, buffer, raw.size, LOAD_FILE_SKIP_START_ADDRESS | LOAD_FILE_REPEAT_TO_FILL);
    case RAW_EXACT:
        return load_file(name, buffer, raw.size, 0);
    case RAW_HEAD:
        return load_head(name, buffer, raw.size);
    default:
        return load_file(name, buffer, raw.size, LOAD_FILE_SKIP_START_ADDRESS);
    }
}

int cartridge_load_raw_image(int type, const char *name, uint8_t *buffer)
{
    raw_error.clear();
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    for (const RawImage &raw : raw_images) {
        if (raw.type != type) {
            continue;
        }
        if (load_raw(name, buffer, raw) < 0) {
            say_size(name, raw);
            return -1;
        }
        return 0;
    }
    return -1; // no raw image of this type
}

const CartridgePortClaim *cartridge_raw_claim(int type)
{
    switch (type) {
    case CARTRIDGE_EPYX_FASTLOAD:
        return &cartridge_claim_generic_8kb;
    case CARTRIDGE_WESTERMANN:
    case CARTRIDGE_WARPSPEED:
        return &cartridge_claim_generic_16kb;
    default:
        return nullptr; // the type's own
    }
}

// --- generic

static void attach_8kb(const uint8_t *buffer)
{
    memcpy(roml_banks, buffer, 0x2000);
    cartridge_config_changed(0, 0, 0);
}

static void attach_16kb(const uint8_t *buffer)
{
    memcpy(roml_banks, buffer, 0x2000);
    memcpy(romh_banks, buffer + 0x2000, 0x2000);
    cartridge_config_changed(1, 1, 0);
}

static void attach_ultimax(const uint8_t *buffer)
{
    memcpy(roml_banks, buffer, 0x2000);
    memcpy(romh_banks, buffer + 0x2000, 0x2000);
    cartridge_config_changed(3, 3, 0);
}

static void init_8kb(void) { cartridge_config_changed(0, 0, 0); }
static void init_16kb(void) { cartridge_config_changed(1, 1, 0); }
static void init_ultimax(void) { cartridge_config_changed(3, 3, 0); }

const CartridgeType cartridge_generic_8kb = {
    .code = CARTRIDGE_GENERIC_8KB,
    .claim = &cartridge_claim_generic_8kb,
    .io_source = 0,
    .attach_config = attach_8kb,
    .init_config = init_8kb,
};

const CartridgeType cartridge_generic_16kb = {
    .code = CARTRIDGE_GENERIC_16KB,
    .claim = &cartridge_claim_generic_16kb,
    .io_source = 0,
    .attach_config = attach_16kb,
    .init_config = init_16kb,
};

// Only a CRT file makes an Ultimax cartridge: no raw image.
const CartridgeType cartridge_generic_ultimax = {
    .code = CARTRIDGE_ULTIMAX,
    .claim = &cartridge_claim_generic_ultimax,
    .io_source = 0,
    .attach_config = attach_ultimax,
    .init_config = init_ultimax,
};
