/*
 * The C64-mode configuration tables (indexes 128-159), over the plain RAM
 * the memory map put under them.
 *
 * Configuration bits: 0 LORAM, 1 HIRAM, 2 CHAREN, 3 EXROM, 4 GAME (1 while
 * the cartridge asserts the line). Ultimax (GAME without EXROM, 16-23)
 * leaves only $0000-$0FFF RAM and $D400-$D7FF of the chips; the cartridge
 * answers everything else whatever the port bits.
 */
#include "machine/c64mem.h"

#include "expansion/cart/cartridge.h"
#include "expansion/reu.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/cia1.h"
#include "machine/cia2.h"
#include "video/vicii.h"

// --- the driving tables, indexed by configuration

enum { IO_NONE = 0, IO_AREA = 1, IO_ULTIMAX = 2 };

static int io_kind(int config)
{
    if ((config & 0x18) == 0x10) {
        return IO_ULTIMAX;
    }
    return (config & 7) >= 5 ? IO_AREA : IO_NONE;
}

static bool is_ultimax(int config) { return (config & 0x18) == 0x10; }

static bool roml_present(int config)
{
    return is_ultimax(config) || config == 11 || config == 15 || config == 27 || config == 31;
}

// 0: none
static int romh_first_page(int config)
{
    if (is_ultimax(config)) {
        return 0xe0;
    }
    if (config == 26 || config == 27 || config == 30 || config == 31) {
        return 0xa0;
    }
    return 0;
}

static bool basic_mapped(int config) { return config == 3 || config == 7 || config == 11 || config == 15; }

int c64mem_kernal_mapped(int config)
{
    static const uint32_t KERNAL_CONFIGS = (1u << 2) | (1u << 3) | (1u << 6) | (1u << 7) | (1u << 10)
                                           | (1u << 11) | (1u << 14) | (1u << 15) | (1u << 26) | (1u << 27)
                                           | (1u << 30) | (1u << 31);
    return config >= 0 && config < 32 && ((KERNAL_CONFIGS >> config) & 1);
}

// --- limits

// The fetch region of $4000-$BFFF: RAM through $BFFF, through $9FFF (a ROM
// from $A000), or through $7FFF (ROML from $8000).
static int32_t mid_region_end(int config)
{
    switch (config) {
    case 3: case 7: case 10: case 14: case 26: case 30:
        return 0x9fff;
    case 11: case 15: case 27: case 31:
        return 0x7fff;
    default:
        return 0xbfff;
    }
}

int32_t c64mem_limit(int config, int page)
{
    config &= 31;
    bool ultimax = is_ultimax(config);
    if (page < 0x02) return -1;
    if (page < 0x04) return 0x03fd;
    if (page < 0x10) return 0x0ffd;
    if (ultimax) return -1;
    if (page < 0x20) return 0x1ffd;
    if (page < 0x40) return 0x3ffd;
    if (page < 0xa0) {
        int32_t end = mid_region_end(config);
        return (page << 8) <= end ? end - 2 : -1;
    }
    if (page < 0xc0) {
        if (config == 3 || config == 7) {
            return 0xbffd; // BASIC as one region
        }
        return mid_region_end(config) == 0xbfff ? 0xbffd : -1;
    }
    if (page < 0xd0) return 0xcffd;
    if (page < 0xe0) {
        int low = config & 7;
        return low == 0 || low == 4 ? 0xdffd : -1;
    }
    if (page < 0xf0) return 0xeffd;
    if (page < 0xfc) return 0xfbfd;
    if (page < 0xff) return 0xfefd;
    return 0xfffd;
}

// --- building

static void set_page(int index, int page, MemReadFunc read, MemStoreFunc store, uint8_t *base)
{
    c128mem_set_read_func(index, page, read);
    c128mem_set_store_func(index, page, store);
    c128mem_set_base(index, page, base);
}

static void build_io_area(int index)
{
    for (int page = 0xd0; page <= 0xd3; page++) {
        set_page(index, page, vicii_read, vicii_store, nullptr);
    }
    for (int page = 0xd8; page <= 0xdb; page++) {
        set_page(index, page, c128mem_colorram_read, c128mem_colorram_store, nullptr);
    }
    set_page(index, 0xdc, cia1_read, cia1_store, nullptr);
    set_page(index, 0xdd, cia2_read, cia2_store, nullptr);
    set_page(index, 0xde, io1_read, io1_store, nullptr);
    set_page(index, 0xdf, io2_read, io2_store, nullptr);
    // $D400-$D7FF: the memory map's own chips, put in after this builder
    for (int page = 0xd4; page <= 0xd7; page++) {
        c128mem_set_base(index, page, nullptr);
    }
}

// Ultimax: the cartridge gets $FF00 as any ROMH store, and the REU still
// sees the write it may wait for.
static void ultimax_ff_store(uint16_t address, uint8_t value)
{
    cartridge_ultimax_e000_store(address, value);
    if (address == 0xff00) {
        reu_dma_start(-1);
    }
}

static void build_ultimax_io(int index)
{
    for (int page = 0xd0; page < 0xe0; page++) {
        set_page(index, page, cartridge_ultimax_d000_read, cartridge_ultimax_d000_store, nullptr);
    }
}

void c64mem_build_tables(int first_index)
{
    for (int config = 0; config < 32; config++) {
        int index = first_index + config;
        if (basic_mapped(config)) {
            for (int page = 0xa0; page < 0xc0; page++) {
                c128mem_set_read_func(index, page, c64rom_basic_read);
                c128mem_set_base(index, page, c64mem_basic + ((page << 8) & 0x1fff));
            }
        }
        switch (io_kind(config)) {
        case IO_AREA:
            build_io_area(index);
            break;
        case IO_ULTIMAX:
            build_ultimax_io(index);
            break;
        default:
            break;
        }
        if (c64mem_kernal_mapped(config)) {
            // code runs from the trap copy, data reads see the image
            for (int page = 0xe0; page < 0x100; page++) {
                c128mem_set_read_func(index, page, c64rom_kernal_read);
                c128mem_set_base(index, page, c64mem_kernal_trap + ((page << 8) & 0x1fff));
            }
        }
        if (roml_present(config)) {
            for (int page = 0x80; page < 0xa0; page++) {
                c128mem_set_read_func(index, page, cartridge_roml_read);
                c128mem_set_base(index, page, nullptr);
            }
        }
        int romh = romh_first_page(config);
        if (romh) {
            for (int page = romh; page < romh + 0x20; page++) {
                c128mem_set_read_func(index, page, cartridge_romh_read);
                c128mem_set_base(index, page, nullptr);
            }
        }
        if (is_ultimax(config)) {
            for (int page = 0x10; page < 0x80; page++) {
                set_page(index, page, cartridge_ultimax_1000_read, cartridge_ultimax_1000_store, nullptr);
            }
            for (int page = 0xc0; page < 0xd0; page++) {
                set_page(index, page, cartridge_ultimax_1000_read, cartridge_ultimax_1000_store, nullptr);
            }
            for (int page = 0x80; page < 0xa0; page++) {
                c128mem_set_store_func(index, page, cartridge_roml_store);
            }
            for (int page = 0xa0; page < 0xc0; page++) {
                set_page(index, page, cartridge_ultimax_a000_read, cartridge_ultimax_a000_store, nullptr);
            }
            for (int page = 0xe0; page < 0xff; page++) {
                c128mem_set_store_func(index, page, cartridge_ultimax_e000_store);
            }
            c128mem_set_store_func(index, 0xff, ultimax_ff_store);
        }
    }
}
