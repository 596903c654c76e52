/*
 * The monitor's view of memory: bank names and numbers, access by bank,
 * and the I/O chips of $D000-$DFFF whatever the configuration.
 */
#include <cstring>

#include "expansion/cart/cartridge.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/cia1.h"
#include "machine/cia2.h"
#include "machine/functionrom.h"
#include "machine/mmu.h"
#include "monitor/monitor.h"
#include "sound/sid/sid.h"
#include "video/vdc.h"
#include "video/vicii.h"
#include "z80/z80mem.h"

// --- bank names

static const char *bank_names[] = {
    "default", "cpu", "ram", "rom", "io", "ram1", "intfunc", "extfunc", "cart", "c64rom", "vdc", nullptr,
};

// Pairs with bank_names by index, so a new bank needs an entry at the same position in both.
// "default" and "ram" both give C128MEM_BANK_RAM.
static const int bank_numbers[] = {
    C128MEM_BANK_RAM, C128MEM_BANK_CPU, C128MEM_BANK_RAM, C128MEM_BANK_ROM,
    C128MEM_BANK_IO, C128MEM_BANK_RAM1, C128MEM_BANK_INTFUNC, C128MEM_BANK_EXTFUNC,
    C128MEM_BANK_CART, C128MEM_BANK_C64ROM, C128MEM_BANK_VDC,
};

// Hands out the static table itself, not a copy; its end is marked by the nullptr entry.
const char **c128mem_bank_list(void) { return bank_names; }

// The match is exact and case-sensitive, so "RAM" gives -1 while "ram" gives C128MEM_BANK_RAM.
int c128mem_bank_from_name(const char *name)
{
    if (!name) {
        return -1;
    }
    for (int i = 0; bank_names[i]; i++) {
        if (strcmp(name, bank_names[i]) == 0) {
            return bank_numbers[i];
        }
    }
    return -1;
}

// --- the I/O chips by page (c128mem_io_page), with side-effect-free peeks
// for the VIC-IIe and the CIAs

static uint8_t io_access(uint16_t address, bool peek)
{
    // c128mem_io_page keeps only the low four bits of the page offset, so without this check $E000
    // would wrap round to the VIC-IIe at $D000.
    if (address < 0xd000 || address > 0xdfff) {
        return 0xff;
    }
    int page = address >> 8;
    if (peek) {
        // The range check above already rules out pages below $D0, so this covers $D0-$D3 alone.
        if (page <= 0xd3) {
            return vicii_peek(address);
        }
        if (page == 0xdc) {
            return cia1_peek(address);
        }
        if (page == 0xdd) {
            return cia2_peek(address);
        }
    }
    return c128mem_io_page(page).read(address);
}

uint8_t c128mem_io_read(uint16_t address) { return io_access(address, false); }
uint8_t c128mem_io_peek(uint16_t address) { return io_access(address, true); }

void c128mem_io_store(uint16_t address, uint8_t value)
{
    if (address < 0xd000 || address > 0xdfff) {
        return;
    }
    c128mem_io_page(address >> 8).store(address, value);
}

// Callback for io_source_ioreg_list: the void pointer is the address of the list head that
// c128mem_ioreg_list passes in, cast back here.
static void add_io_area(void *list, const char *name, uint16_t start, uint16_t end)
{
    mon_ioarea_list_add(static_cast<MonitorIoArea **>(list), name, start, end);
}

MonitorIoArea *c128mem_ioreg_list(void)
{
    MonitorIoArea *list = nullptr;
    mon_ioarea_list_add(&list, "VIC-IIe", 0xd000, 0xd030);
    mon_ioarea_list_add(&list, "SID", 0xd400, 0xd41f);
    mon_ioarea_list_add(&list, "MMU", 0xd500, 0xd50b);
    mon_ioarea_list_add(&list, "CIA1", 0xdc00, 0xdc0f);
    mon_ioarea_list_add(&list, "CIA2", 0xdd00, 0xdd0f);
    io_source_ioreg_list(&list, add_io_area);
    return list;
}

// --- access by bank

static uint8_t rom_bank_read(uint16_t address)
{
    if (address < 0x1000) {
        return z80mem_bios_read(address);
    }
    if (address >= 0x4000 && address < 0xd000) {
        // Indexed by the full CPU address, without a mask: BASIC sits at offset $4000 of the array
        // and the editor at $C000.
        return c128mem_rom128[address];
    }
    if (address >= 0xd000 && address < 0xe000) {
        // The mask gives offsets $000-$FFF, so this shows the first 4 KB half whichever half
        // c128mem_vicii_chargen points to.
        return c128mem_chargen[address & 0xfff];
    }
    if (address >= 0xe000) {
        // Reads the KERNAL image, not the trap copy the CPU fetches from. $FFFC becomes offset
        // $1FFC.
        return c128mem_kernal[address & 0x1fff];
    }
    return c128mem_ram[address];
}

// Not the mirror of rom_bank_read: stores to $0000-$0FFF and $D000-$DFFF land in bank 0 RAM,
// though reads there show the Z80 BIOS and the character ROM.
static void rom_bank_store(uint16_t address, uint8_t value)
{
    if ((address >= 0x4000 && address < 0xd000) || address >= 0xe000) {
        return;
    }
    c128mem_ram[address] = value;
}

static uint8_t c64rom_bank_read(uint16_t address)
{
    if (address >= 0xa000 && address < 0xc000) {
        return c64mem_basic[address & 0x1fff];
    }
    if (address >= 0xd000 && address < 0xe000) {
        return c128mem_chargen[address & 0xfff];
    }
    if (address >= 0xe000) {
        return c64mem_kernal[address & 0x1fff];
    }
    return c128mem_ram[address];
}

static void c64rom_bank_store(uint16_t address, uint8_t value)
{
    // Everything from $D000 up is dropped, the character ROM range included, unlike in
    // rom_bank_store.
    if ((address >= 0xa000 && address < 0xc000) || address >= 0xd000) {
        return;
    }
    c128mem_ram[address] = value;
}

// Shared by read and peek; the flag makes a difference only for the I/O bank at $D000-$DFFF.
static uint8_t bank_access(int bank, uint16_t address, bool peek)
{
    switch (bank) {
    case C128MEM_BANK_CPU:
        // Goes through the active table, so the answer follows the current configuration.
        return c128mem_read(address);
    case C128MEM_BANK_ROM:
        return rom_bank_read(address);
    case C128MEM_BANK_IO:
        if (address >= 0xd000 && address < 0xe000) {
            return peek ? c128mem_io_peek(address) : c128mem_io_read(address);
        }
        return rom_bank_read(address);
    case C128MEM_BANK_RAM1:
        // Plain offset into the second 64 KB: common RAM settings are not applied, so $0000 here
        // is bank 1's own byte.
        return c128mem_ram[C128MEM_BANK_SIZE + address];
    case C128MEM_BANK_INTFUNC:
        if (address >= 0x8000) {
            // A 32 KB window: $8000 is offset 0 and $FFFF is offset $7FFF.
            return functionrom_internal[address & 0x7fff];
        }
        return c128mem_ram[address];
    case C128MEM_BANK_EXTFUNC:
        if (address >= 0x8000 && address < 0xc000) {
            // Only 16 KB, $8000-$BFFF; RAM shows again from $C000.
            return functionrom_external[address & 0x3fff];
        }
        return c128mem_ram[address];
    case C128MEM_BANK_CART:
        if (address >= 0x8000 && address < 0xa000) {
            return cartridge_roml_image_read(address & 0x1fff);
        }
        if (address >= 0xa000 && address < 0xc000) {
            return cartridge_romh_image_read(address & 0x1fff);
        }
        return c64rom_bank_read(address);
    case C128MEM_BANK_C64ROM:
        return c64rom_bank_read(address);
    case C128MEM_BANK_VDC:
        return vdc_ram_read(address);
    default:
        // Bank 0 RAM, for C128MEM_BANK_RAM and for any number without a case of its own.
        return c128mem_ram[address];
    }
}

uint8_t c128mem_bank_read(int bank, uint16_t address) { return bank_access(bank, address, false); }
uint8_t c128mem_bank_peek(int bank, uint16_t address) { return bank_access(bank, address, true); }

void c128mem_bank_write(int bank, uint16_t address, uint8_t value)
{
    switch (bank) {
    case C128MEM_BANK_CPU:
        c128mem_store(address, value);
        break;
    case C128MEM_BANK_ROM:
        rom_bank_store(address, value);
        break;
    case C128MEM_BANK_IO:
        if (address >= 0xd000 && address < 0xe000) {
            c128mem_io_store(address, value);
        } else {
            rom_bank_store(address, value);
        }
        break;
    case C128MEM_BANK_RAM1:
        c128mem_ram[C128MEM_BANK_SIZE + address] = value;
        break;
    case C128MEM_BANK_INTFUNC:
        // Stores over the ROM window are dropped, while the CPU's own stores there reach the RAM
        // beneath.
        if (address < 0x8000) {
            c128mem_ram[address] = value;
        }
        break;
    case C128MEM_BANK_EXTFUNC:
        if (address < 0x8000 || address >= 0xc000) {
            c128mem_ram[address] = value;
        }
        break;
    case C128MEM_BANK_CART:
        // Guards only the cartridge window; c64rom_bank_store filters the rest, so $D000 passes
        // here and is dropped there.
        if (address < 0x8000 || address >= 0xc000) {
            c64rom_bank_store(address, value);
        }
        break;
    case C128MEM_BANK_C64ROM:
        c64rom_bank_store(address, value);
        break;
    case C128MEM_BANK_VDC:
        vdc_ram_write(address, value);
        break;
    default:
        c128mem_ram[address] = value;
        break;
    }
}
