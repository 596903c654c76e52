/*
 * CRT cartridge files.
 *
 * --- rules      what each hardware type's packets must be and where they go
 * --- packets    the bounded walk over the CHIP packets
 * --- generic    hardware type 0: 8 KB, 16 KB (one chip or two) or Ultimax
 * --- own readers  Zaxxon, Ross and the EPROM boards (types 18, 23-27)
 * --- reader     header, type, file
 */
#include "expansion/cart/crt.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/lib.h"
#include "core/util.h"
#include "expansion/cart/cartridge.h"

static const char CRT_SIGNATURE[16] = {'C', '6', '4', ' ', 'C', 'A', 'R', 'T', 'R', 'I', 'D', 'G', 'E', ' ', ' ', ' '};

// No CRT file the readers accept comes near this; a bigger file is refused
// before it is read.
static constexpr size_t CRT_MAX_FILE = 4u << 20;

// --- rules

enum CrtPlace {
    PLACE_BANK,      // bank × data size
    PLACE_ZERO,      // the one packet at 0
    PLACE_BY_LOAD,   // 0 for $80, 8 KB for $A0
    PLACE_SCRAMBLED, // ((bank & $3C) | ((bank & 1) << 2)) × 2 KB
};

enum { LOAD_ANY = 0, LOAD_80 = 1, LOAD_80_A0 = 2 };

struct CrtRule {
    int supported;   // 1: read by this rule; 2: by its own reader
    int min_packets; // fewer is refused
    int max_packets; // the reader stops after so many (more are ignored)
    int bank_limit;  // highest bank allowed; -1 no limit
    int load;        // LOAD_*
    int size_high;   // required ROM size high byte; 0: the data size's
    uint32_t data;   // bytes read per packet
    int place;       // CrtPlace
};

static constexpr int ANY = INT_MAX;

// Indexed by hardware type 1-28 (0 is the generic reader).
static const CrtRule crt_rules[CARTRIDGE_CRT_LAST_TYPE + 1] = {
    /* 0 */ {0, 0, 0, 0, 0, 0, 0, 0},
    /* 1 Action Replay */ {1, 4, 4, 3, LOAD_ANY, 0, 0x2000, PLACE_BANK},
    /* 2 KCS Power */ {1, 2, 2, -1, LOAD_80_A0, 0, 0x2000, PLACE_BY_LOAD},
    /* 3 Final V3 */ {1, 4, 4, 3, LOAD_ANY, 0, 0x4000, PLACE_BANK},
    /* 4 Simon's Basic */ {1, 2, 2, -1, LOAD_80_A0, 0, 0x2000, PLACE_BY_LOAD},
    /* 5 */ {1, 0, ANY, 63, LOAD_80_A0, 0, 0x2000, PLACE_BANK},
    /* 6 Expert */ {1, 1, 1, -1, LOAD_ANY, 0, 0x2000, PLACE_ZERO},
    /* 7 */ {1, 0, ANY, -1, LOAD_80_A0, 0, 0x2000, PLACE_SCRAMBLED},
    /* 8 Super Games */ {1, 0, ANY, 3, LOAD_ANY, 0, 0x4000, PLACE_BANK},
    /* 9 Action Power */ {1, 4, 4, 3, LOAD_ANY, 0, 0x2000, PLACE_BANK},
    /* 10 Epyx Fastload */ {1, 1, 1, -1, LOAD_ANY, 0, 0x2000, PLACE_ZERO},
    /* 11 Westermann */ {1, 1, 1, -1, LOAD_80, 0x40, 0x4000, PLACE_ZERO},
    /* 12 REX */ {1, 1, 1, -1, LOAD_ANY, 0, 0x2000, PLACE_ZERO},
    /* 13 Final V1 */ {1, 1, 1, -1, LOAD_80, 0x40, 0x4000, PLACE_ZERO},
    /* 14 Magic Formel */ {1, 8, 8, 7, LOAD_ANY, 0, 0x2000, PLACE_BANK},
    /* 15 */ {1, 0, ANY, 63, LOAD_80_A0, 0, 0x2000, PLACE_BANK},
    /* 16 Warpspeed */ {1, 1, 1, -1, LOAD_80, 0x40, 0x4000, PLACE_ZERO},
    /* 17 */ {1, 0, ANY, 63, LOAD_80_A0, 0, 0x2000, PLACE_BANK},
    /* 18 Zaxxon: its own reader */ {2, 0, 0, 0, 0, 0, 0, 0},
    /* 19 */ {1, 0, ANY, 63, LOAD_80_A0, 0, 0x2000, PLACE_BANK},
    /* 20 Super Snapshot V5 */ {1, 4, 4, 3, LOAD_80, 0x40, 0x4000, PLACE_BANK},
    /* 21 Comal-80 */ {1, 0, ANY, 3, LOAD_ANY, 0, 0x4000, PLACE_BANK},
    /* 22 Structured Basic */ {1, 0, ANY, 1, LOAD_ANY, 0, 0x2000, PLACE_BANK},
    /* 23 Ross: its own reader */ {2, 0, 0, 0, 0, 0, 0, 0},
    /* 24-27: the Dela and REX EPROM boards, their own readers */
    {2, 0, 0, 0, 0, 0, 0, 0},
    {2, 0, 0, 0, 0, 0, 0, 0},
    {2, 0, 0, 0, 0, 0, 0, 0},
    {2, 0, 0, 0, 0, 0, 0, 0},
    /* 28 Mikro Assembler */ {1, 1, 1, -1, LOAD_ANY, 0, 0x2000, PLACE_ZERO},
};

// --- packets

struct CrtChip {
    uint32_t length;
    int bank;     // the low byte of the bank field
    int bank16;   // the whole bank field
    int load_high;
    uint32_t size; // the whole 16-bit ROM size
    size_t data;   // offset of the data in the file
};

static uint32_t be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
           | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

static unsigned be16(const uint8_t *p) { return (static_cast<unsigned>(p[0]) << 8) | p[1]; }

// The next packet header at *pos: 1 when there is one, 0 at the end of the
// file, -1 for a header cut short.
static int next_chip(const uint8_t *data, size_t size, size_t *pos, CrtChip *chip)
{
    if (*pos == size) {
        return 0;
    }
    if (size - *pos < CRT_CHIP_HEADER_SIZE) {
        return -1;
    }
    const uint8_t *h = data + *pos;
    chip->length = be32(h + 4);
    chip->bank = h[0x0b];
    chip->bank16 = static_cast<int>(be16(h + 0x0a));
    chip->load_high = h[0x0c];
    chip->size = be16(h + 0x0e);
    chip->data = *pos + CRT_CHIP_HEADER_SIZE;
    return 1;
}

// The packet's data of `count` bytes, checked against its own length and
// size fields and against the file; copied to buffer + offset. The
// position moves past the packet.
static int take_chip(const uint8_t *data, size_t size, size_t *pos, const CrtChip *chip, uint32_t count,
                     uint8_t *buffer, size_t offset)
{
    if (chip->size != count || chip->length != CRT_CHIP_HEADER_SIZE + count) {
        return -1;
    }
    if (size - chip->data < count || offset > CARTRIDGE_STAGING_SIZE || CARTRIDGE_STAGING_SIZE - offset < count) {
        return -1;
    }
    memcpy(buffer + offset, data + chip->data, count);
    *pos = chip->data + count;
    return 0;
}

static int load_allowed(int rule, int load_high)
{
    switch (rule) {
    case LOAD_80:
        return load_high == 0x80;
    case LOAD_80_A0:
        return load_high == 0x80 || load_high == 0xa0;
    default:
        return 1;
    }
}

static int read_by_rule(const CrtRule *rule, const uint8_t *data, size_t size, size_t pos, uint8_t *buffer,
                        CrtImage *image)
{
    int count = 0;
    while (count < rule->max_packets) {
        CrtChip chip;
        int found = next_chip(data, size, &pos, &chip);
        if (found < 0) {
            return -1;
        }
        if (found == 0) {
            break;
        }
        if ((rule->bank_limit >= 0 && chip.bank > rule->bank_limit) || !load_allowed(rule->load, chip.load_high)
            || (rule->size_high && static_cast<int>(chip.size >> 8) != rule->size_high)) {
            return -1;
        }
        size_t offset;
        switch (rule->place) {
        case PLACE_BY_LOAD:
            offset = chip.load_high == 0xa0 ? 0x2000 : 0;
            break;
        case PLACE_ZERO:
            offset = 0;
            break;
        case PLACE_SCRAMBLED:
            offset = static_cast<size_t>((chip.bank & 0x3c) | ((chip.bank & 1) << 2)) * 0x800;
            break;
        default:
            offset = static_cast<size_t>(chip.bank) * rule->data;
            break;
        }
        if (take_chip(data, size, &pos, &chip, rule->data, buffer, offset) < 0) {
            return -1;
        }
        count++;
    }
    if (count < rule->min_packets) {
        return -1;
    }
    image->packets = count;
    return 0;
}

// --- generic

static int read_generic(const uint8_t *data, size_t size, size_t pos, uint8_t *buffer, CrtImage *image)
{
    CrtChip chip;
    image->ultimax_roml = 0;
    if (next_chip(data, size, &pos, &chip) != 1) {
        return -1;
    }
    image->packets = 1;
    if (chip.load_high == 0x80) {
        uint32_t s = chip.size >> 8;
        if (s < 1 || s > 0x40 || take_chip(data, size, &pos, &chip, s << 8, buffer, 0) < 0) {
            return -1;
        }
        image->hardware_type = s > 0x20 ? CARTRIDGE_GENERIC_16KB : CARTRIDGE_GENERIC_8KB;
        int found = next_chip(data, size, &pos, &chip);
        if (found < 0) {
            return -1;
        }
        if (found == 0) {
            return 0;
        }
        if (s == 0x20 && chip.load_high == 0xa0) {
            // a 16 KB ROM as two 8 KB chips: the second is ROMH
            if (take_chip(data, size, &pos, &chip, 0x2000, buffer, 0x2000) < 0) {
                return -1;
            }
            image->hardware_type = CARTRIDGE_GENERIC_16KB;
            image->packets = 2;
            return 0;
        }
        image->ultimax_roml = 1;
        image->packets = 2;
    }
    // ROMH of an Ultimax cartridge: it must end at $FFFF
    uint32_t s = chip.size >> 8;
    if (chip.load_high < 0xe0 || s == 0 || chip.load_high + s != 0x100) {
        return -1;
    }
    if (take_chip(data, size, &pos, &chip, s << 8, buffer, static_cast<size_t>(chip.load_high & 0x3f) << 8) < 0) {
        return -1;
    }
    image->hardware_type = CARTRIDGE_ULTIMAX;
    return 0;
}

// --- own readers

static int read_zaxxon(const uint8_t *data, size_t size, size_t pos, uint8_t *buffer, CrtImage *image)
{
    CrtChip chip;
    if (next_chip(data, size, &pos, &chip) != 1 || chip.load_high != 0x80
        || (chip.size != 0x1000 && chip.size != 0x2000) || take_chip(data, size, &pos, &chip, chip.size, buffer, 0) < 0) {
        return -1;
    }
    if (chip.size == 0x1000) {
        memcpy(buffer + 0x1000, buffer, 0x1000); // a 4 KB ROM shows twice in ROML
    }
    for (int i = 0; i < 2; i++) {
        if (next_chip(data, size, &pos, &chip) != 1 || chip.load_high != 0xa0 || chip.bank > 1
            || take_chip(data, size, &pos, &chip, 0x2000, buffer, static_cast<size_t>(chip.bank + 1) * 0x2000) < 0) {
            return -1;
        }
    }
    image->packets = 3;
    return 0;
}

static int read_ross(const uint8_t *data, size_t size, size_t pos, uint8_t *buffer, CrtImage *image)
{
    int count = 0;
    for (;;) {
        CrtChip chip;
        int found = next_chip(data, size, &pos, &chip);
        if (found < 0) {
            return -1;
        }
        if (found == 0) {
            break;
        }
        if (chip.bank > 1 || take_chip(data, size, &pos, &chip, 0x4000, buffer, static_cast<size_t>(chip.bank) * 0x4000) < 0) {
            return -1;
        }
        count++;
    }
    if (count == 1) {
        memcpy(buffer + 0x4000, buffer, 0x4000);
    }
    image->packets = count;
    return 0;
}

// The EPROM boards: what no chip fills reads $FF, as an empty socket does.
static int read_eprom_board(int type, const uint8_t *data, size_t size, size_t pos, uint8_t *buffer, CrtImage *image)
{
    static const size_t filled[4] = {0x12000, 0x10000, 0x42000, 0x42000}; // 24-27
    memset(buffer, 0xff, filled[type - 24]);
    for (int i = 0; i < 8; i++) {
        image->socket_size[i] = 0x2000;
        image->socket_bank[i] = 0x1f;
    }
    CrtChip chip;
    int count = 0;
    size_t next = 0x2000; // type 27: the sockets' chips one after another
    uint32_t later_size = 0;
    for (;;) {
        if (type == 27 && count == 9) {
            break; // the base ROM and eight sockets
        }
        int found = next_chip(data, size, &pos, &chip);
        if (found < 0) {
            return -1;
        }
        if (found == 0) {
            break;
        }
        size_t offset;
        if ((type == 24 || type == 27) && count == 0) {
            // the base ROM
            if (chip.size != 0x2000) {
                return -1;
            }
            offset = 0;
        } else if (type == 24) {
            int ok = (chip.size == 0x2000 && chip.bank16 >= 1 && chip.bank16 <= 8)
                     || (chip.size == 0x8000 && chip.bank16 >= 1 && chip.bank16 <= 2);
            if (!ok || (later_size && chip.size != later_size)) {
                return -1;
            }
            later_size = chip.size;
            offset = 0x2000 + static_cast<size_t>(chip.bank16 - 1) * chip.size;
        } else if (type == 27) {
            if ((chip.size != 0x2000 && chip.size != 0x4000 && chip.size != 0x8000) || chip.bank16 < 1
                || chip.bank16 > 8) {
                return -1;
            }
            offset = next;
            image->socket_size[chip.bank16 - 1] = static_cast<uint16_t>(chip.size);
            image->socket_bank[chip.bank16 - 1] = static_cast<uint8_t>((next - 0x2000) / 0x2000);
            next += chip.size;
        } else {
            int limit = type == 25 ? 7 : 32;
            if (chip.size != 0x2000 || chip.bank16 > limit) {
                return -1;
            }
            offset = static_cast<size_t>(chip.bank16) * 0x2000;
        }
        if (take_chip(data, size, &pos, &chip, chip.size, buffer, offset) < 0) {
            return -1;
        }
        count++;
    }
    if ((type == 24 || type == 27) && count == 0) {
        return -1;
    }
    image->packets = count;
    return 0;
}

// --- reader

int crt_read_image(const uint8_t *data, size_t size, uint8_t *buffer, CrtImage *image)
{
    CrtImage result = {};
    result.hardware_type = CARTRIDGE_NONE;
    if (size < CRT_HEADER_SIZE || memcmp(data, CRT_SIGNATURE, sizeof CRT_SIGNATURE) != 0) {
        return -1;
    }
    // the header length and version are not used: the first packet
    // follows the 64-byte header
    int type = static_cast<int>(be16(data + 0x16));
    if (type > CARTRIDGE_CRT_LAST_TYPE) {
        return -1;
    }
    result.hardware_type = type;
    int status;
    if (type == 0) {
        status = read_generic(data, size, CRT_HEADER_SIZE, buffer, &result);
    } else if (type == 18) {
        status = read_zaxxon(data, size, CRT_HEADER_SIZE, buffer, &result);
    } else if (type == 23) {
        status = read_ross(data, size, CRT_HEADER_SIZE, buffer, &result);
    } else if (type >= 24 && type <= 27) {
        status = read_eprom_board(type, data, size, CRT_HEADER_SIZE, buffer, &result);
    } else {
        status = read_by_rule(&crt_rules[type], data, size, CRT_HEADER_SIZE, buffer, &result);
    }
    if (status < 0) {
        return -1;
    }
    *image = result;
    return 0;
}

int crt_attach(const char *name, uint8_t *buffer, CrtImage *image)
{
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    FILE *f = fopen(name, "rb");
    if (f == nullptr) {
        return -1;
    }
    long length = file_length(f);
    if (length < 0 || static_cast<size_t>(length) > CRT_MAX_FILE) {
        fclose(f);
        return -1;
    }
    size_t size = static_cast<size_t>(length);
    auto *data = static_cast<uint8_t *>(mem_alloc(size ? size : 1));
    int result = -1;
    if (fseek(f, 0, SEEK_SET) == 0 && fread(data, 1, size, f) == size) {
        result = crt_read_image(data, size, buffer, image);
    }
    fclose(f);
    mem_free(data);
    return result;
}
