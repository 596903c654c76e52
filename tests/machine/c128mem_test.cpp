// The C128 memory map: configuration register values to page maps, direct
// fetch across region edges, the KERNAL trap copy, common RAM, the guard
// page, the processor port at $00/$01, the monitor's banks and the
// "C128MEM" and "C128ROM" snapshot modules.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/traps.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/c64pport.h"
#include "machine/functionrom.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "monitor/monitor.h"
#include "tests/support/testsupport.h"
#include "video/vdc.h"
#include "video/vicii.h"
#include "z80/z80mem.h"

namespace {

// Differs from all the markers below, so a read that returns it came from the bus and not from an
// image.
constexpr uint8_t BUS = 0x5a; // the VIC-IIe's bus value in these tests

// Markers: each image filled with its own byte, so a read says where it
// came from.
enum : uint8_t {
    M_RAM0 = 0xb0,
    M_RAM1 = 0xb1,
    M_BASIC_LO = 0x40,
    M_BASIC_HI = 0x80,
    M_EDITOR = 0xc0,
    M_KERNAL = 0xe0,
    M_CHARGEN1 = 0xc1,
    M_CHARGEN2 = 0xc2,
    M_INTFUNC_LO = 0xf1,
    M_INTFUNC_HI = 0xf2,
    M_EXTFUNC = 0xf3,
};

// The ROM array is indexed by CPU address, so BASIC starts at offset $4000, while the KERNAL and
// function ROM arrays start at 0. The trap copy is filled from the KERNAL image, so the two differ
// only where a test patches one of them.
void fill_markers(void)
{
    memset(c128mem_ram, M_RAM0, C128MEM_BANK_SIZE);
    memset(c128mem_ram + C128MEM_BANK_SIZE, M_RAM1, C128MEM_BANK_SIZE);
    memset(c128mem_rom128 + 0x4000, M_BASIC_LO, 0x4000);
    memset(c128mem_rom128 + 0x8000, M_BASIC_HI, 0x4000);
    memset(c128mem_rom128 + 0xc000, M_EDITOR, 0x1000);
    memset(c128mem_kernal, M_KERNAL, sizeof c128mem_kernal);
    memcpy(c128mem_kernal_trap, c128mem_kernal, sizeof c128mem_kernal);
    memset(c128mem_chargen, M_CHARGEN1, 0x1000);
    memset(c128mem_chargen + 0x1000, M_CHARGEN2, 0x1000);
    memset(functionrom_internal, M_INTFUNC_LO, 0x4000);
    memset(functionrom_internal + 0x4000, M_INTFUNC_HI, 0x4000);
    memset(functionrom_external, M_EXTFUNC, sizeof functionrom_external);
}

// Calls the MMU directly, since a store through the memory map would reach $D500 only while I/O is
// mapped in.
void cr(uint8_t value) { mmu_store(0xd500, value); }
void rcr(uint8_t value) { mmu_store(0xd506, value); }

class C128Mem : public ::testing::Test {
protected:
    void SetUp() override
    {
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        vicii_test_set_bus_value(BUS);
        c128mem_set_chargen_follows_caps(0);
        c128mem_initialize_memory();
        fill_markers();
        maincpu_regs = CpuRegs6502{};
        maincpu_regs.sp = 0xff;
        maincpu_regs.z_source = 1;
        maincpu_clk = 100;
    }

    void TearDown() override
    {
        // A map change picks its tables by these masks, so a watchpoint left behind would carry
        // over into the next test's map.
        for (int &m : mon_mask) {
            m = 0;
        }
        vicii_test_set_bus_value(0xff);
        machine_main_alarms_shutdown();
        memset(functionrom_internal, 0, sizeof functionrom_internal);
        memset(functionrom_external, 0, sizeof functionrom_external);
        c128mem_initialize_memory();
    }
};

// What a page's direct fetch points into.
std::string base_of(uint16_t address)
{
    uint8_t *p = maincpu_page_base(address);
    if (!p) {
        return "none";
    }
    // The page base is biased so that adding the full address gives the byte's place in host
    // memory. At $E000 with the KERNAL in, the sum is the first byte of the trap copy. A null base
    // means that the page is read through its handler.
    const uint8_t *b = p + address;
    auto in = [b](const uint8_t *start, size_t size) { return b >= start && b < start + size; };
    if (in(c128mem_ram, C128MEM_BANK_SIZE)) return "ram0";
    if (in(c128mem_ram + C128MEM_BANK_SIZE, C128MEM_BANK_SIZE)) return "ram1";
    if (in(c128mem_rom128, C128MEM_ROM128_END)) return "rom128";
    if (in(c128mem_kernal_trap, C128MEM_KERNAL_SIZE)) return "trapcopy";
    if (in(functionrom_internal, sizeof functionrom_internal)) return "intfunc";
    if (in(functionrom_external, sizeof functionrom_external)) return "extfunc";
    return "elsewhere";
}

// --- page maps

TEST_F(C128Mem, CrValuesSelectTheirConfigurationIndex)
{
    // The pairs fit this sum: 1 if bit 1 is clear, bits 2 to 5 shifted right by one, 32 for bit 6
    // and 64 if bit 0 is clear. $21 gives 1 + 16 = 17, and $3E gives 6 + 24 + 64 = 94. Bit 7 does
    // not count, so $FF and $7F share index 62.
    struct Case {
        uint8_t cr;
        int index;
    } cases[] = {{0x00, 65}, {0x01, 1}, {0x3e, 94}, {0x3f, 30}, {0x7f, 62}, {0x21, 17}, {0xff, 62}};
    for (const Case &k : cases) {
        cr(k.cr);
        EXPECT_EQ(c128mem_config, k.index) << "CR $" << std::hex << int(k.cr);
        EXPECT_EQ(c128mem_read_tab_ptr, c128mem_read_table(k.index));
        EXPECT_EQ(c128mem_base_tab_ptr, c128mem_base_table(k.index));
    }
}

TEST_F(C128Mem, ReadsStoresAndDirectFetchFollowTheConfiguration)
{
    struct Case {
        uint8_t cr, rcr;
        uint16_t address;
        uint8_t read;      // the byte a read returns
        int store_bank;    // where a store lands: 0, 1, or -1 nowhere in RAM
        const char *base;  // what direct fetch reads
    };
    // In the RCR values, bits 0 and 1 give the size (0 is 1 KB, 3 is 16 KB), bit 2 shares the
    // bottom and bit 3 the top. $0B is thus 16 KB at the top and $0C 1 KB at both ends. Addresses
    // come in pairs around an edge, such as $FBFF and $FC00.
    const Case cases[] = {
        // CR $00: BASIC, editor, I/O, KERNAL, bank 0
        {0x00, 0x00, 0x0200, M_RAM0, 0, "ram0"},
        {0x00, 0x00, 0x3fff, M_RAM0, 0, "ram0"},
        {0x00, 0x00, 0x4000, M_BASIC_LO, 0, "rom128"},
        {0x00, 0x00, 0x8000, M_BASIC_HI, 0, "rom128"},
        {0x00, 0x00, 0xc000, M_EDITOR, 0, "rom128"},
        {0x00, 0x00, 0xd000, BUS, -1, "none"},
        {0x00, 0x00, 0xd700, BUS, -1, "none"},
        {0x00, 0x00, 0xe000, M_KERNAL, 0, "trapcopy"},
        {0x00, 0x00, 0xfeff, M_KERNAL, 0, "trapcopy"},
        {0x00, 0x00, 0xff00, 0x00, -1, "none"},
        {0x00, 0x00, 0xff05, M_KERNAL, 0, "none"},
        // CR $01: I/O off, the first character half at $D000
        {0x01, 0x00, 0xd000, M_CHARGEN1, 0, "none"},
        {0x01, 0x00, 0xdfff, M_CHARGEN1, 0, "none"},
        // function ROMs
        {0x04, 0x00, 0x8000, M_INTFUNC_LO, 0, "intfunc"},
        {0x08, 0x00, 0xbfff, M_EXTFUNC, 0, "extfunc"},
        {0x10, 0x00, 0xc000, M_INTFUNC_HI, 0, "intfunc"},
        {0x10, 0x00, 0xd000, BUS, -1, "none"},
        {0x11, 0x00, 0xd000, M_INTFUNC_HI, 0, "intfunc"},
        {0x11, 0x00, 0xe000, M_INTFUNC_HI, 0, "intfunc"},
        // external function ROM at the top is RAM there
        {0x21, 0x00, 0xc000, M_RAM0, 0, "ram0"},
        {0x21, 0x00, 0xfeff, M_RAM0, 0, "ram0"},
        {0x21, 0x00, 0xff00, 0x21, -1, "none"},
        {0x21, 0x00, 0xff05, M_RAM0, 0, "none"},
        // RAM everywhere, bank 1, 16 KB shared at the top
        {0x7f, 0x0b, 0xbfff, M_RAM1, 1, "ram1"},
        {0x7f, 0x0b, 0xc000, M_RAM0, 0, "none"},
        {0x7f, 0x0b, 0x0200, M_RAM1, 1, "none"},
        {0x7f, 0x0b, 0x4000, M_RAM1, 1, "ram1"},
        // 1 KB shared at the top and the bottom
        {0x7f, 0x0c, 0xfbff, M_RAM1, 1, "none"},
        {0x7f, 0x0c, 0xfc00, M_RAM0, 0, "none"},
        {0x7f, 0x0c, 0x03ff, M_RAM0, 0, "none"},
        {0x7f, 0x0c, 0x0400, M_RAM1, 1, "none"},
        // 16 KB at the bottom
        {0x7f, 0x07, 0x3fff, M_RAM0, 0, "none"},
        {0x7f, 0x07, 0x4000, M_RAM1, 1, "ram1"},
        // nothing shared: bank 1 from $0200
        {0x7f, 0x00, 0x0200, M_RAM1, 1, "none"},
        {0x7f, 0x00, 0xc000, M_RAM1, 1, "none"},
        // bank 1 under ROM: stores go to bank 1 (and the top area)
        {0x40, 0x00, 0x4000, M_BASIC_LO, 1, "rom128"},
        {0x40, 0x0b, 0xc000, M_EDITOR, 0, "rom128"},
    };
    for (const Case &k : cases) {
        // The store at the end of a round leaves $77 behind, possibly under an address of a later
        // row.
        fill_markers();
        rcr(k.rcr);
        cr(k.cr);
        std::string what = "CR $" + std::to_string(k.cr) + " RCR " + std::to_string(k.rcr) + " address "
                           + std::to_string(k.address);
        EXPECT_EQ(c128mem_read(k.address), k.read) << what;
        EXPECT_EQ(base_of(k.address), std::string(k.base)) << what;
        if (k.address >= 0xff00 && k.address <= 0xff04) {
            continue; // the MMU window takes the store
        }
        // No marker is $77, so finding it in a bank proves that the store landed there. Both banks
        // are checked both ways: a store meant for one must not show up in the other, and with -1
        // it must be in neither.
        c128mem_store(k.address, 0x77);
        uint8_t bank0 = c128mem_ram[k.address];
        uint8_t bank1 = c128mem_ram[C128MEM_BANK_SIZE + k.address];
        EXPECT_EQ(bank0 == 0x77, k.store_bank == 0) << what;
        EXPECT_EQ(bank1 == 0x77, k.store_bank == 1) << what;
    }
    rcr(0);
}

TEST_F(C128Mem, ZeroAndStackPagesFollowThePagePointersInEveryBank)
{
    cr(0x7f);
    // The pointers carry their own bank, whatever CR selects. CR $7F picks bank 1, but P0 leads
    // $0010 to $1210 in bank 0, while P1 with its high byte 1 leads $0110 to $3410 in bank 1.
    mmu_store(0xd507, 0x12); // P0L
    mmu_store(0xd509, 0x34); // P1L
    mmu_store(0xd50a, 0x01); // P1H: stack in bank 1
    c128mem_store(0x0010, 0x99);
    c128mem_store(0x0110, 0x88);
    EXPECT_EQ(c128mem_ram[0x1210], 0x99);
    EXPECT_EQ(c128mem_ram[C128MEM_BANK_SIZE + 0x3410], 0x88);
    EXPECT_EQ(c128mem_read(0x0010), 0x99);
    EXPECT_EQ(c128mem_read(0x0110), 0x88);
    EXPECT_EQ(c128mem_read_tab_ptr[0x100](0x0010), 0x99) << "the guard entry is page $00";
}

TEST_F(C128Mem, GuardEntryIsTheZeroPageAndNeverFetchesDirectly)
{
    // The tables have $101 entries, so a page number one past $FF still finds a handler and wraps
    // to the zero page. Pages 0 and 1 have limit -1 because the page pointers can move them, which
    // a fixed direct mapping would miss.
    for (int index = 0; index < C128MEM_NUM_CONFIGS; index++) {
        ASSERT_EQ(c128mem_read_table(index)[0x100], c128mem_read_table(index)[0]) << index;
        ASSERT_EQ(c128mem_store_table(index)[0x100], c128mem_store_table(index)[0]) << index;
        ASSERT_EQ(c128mem_base_table(index)[0x100], nullptr) << index;
        ASSERT_EQ(c128mem_limit_table(index)[0x100], -1) << index;
        ASSERT_EQ(c128mem_read_table(index)[0], c128mem_zero_read) << index;
        ASSERT_EQ(c128mem_read_table(index)[1], c128mem_stack_read) << index;
        ASSERT_EQ(c128mem_limit_table(index)[0], -1) << index;
        ASSERT_EQ(c128mem_limit_table(index)[1], -1) << index;
    }
}

TEST_F(C128Mem, PageFfNeverFetchesDirectlyInC128Mode)
{
    // The MMU's registers at $FF00-$FF04 sit in this page in all C128 configurations, so even the
    // KERNAL or RAM bytes above them have to come through the handler. The C64 configurations
    // start where this loop ends.
    for (int index = 0; index < C128MEM_C64_FIRST_CONFIG; index++) {
        ASSERT_EQ(c128mem_limit_table(index)[0xff], -1) << index;
        ASSERT_EQ(c128mem_base_table(index)[0xff], nullptr) << index;
        ASSERT_EQ(c128mem_read_table(index)[0xff], mmu_ffxx_read) << index;
    }
}

TEST_F(C128Mem, LimitsEndOnEveryRegionBoundary)
{
    // A limit is the last address from which three bytes, the longest instruction, can be fetched
    // directly without leaving the region: $3FFD + 2 = $3FFF. Page $FE stops at $FEFD because page
    // $FF has no direct fetch. -1 rules it out for the whole page.
    struct Case {
        uint8_t cr;
        int page;
        int32_t limit;
    } cases[] = {
        {0x00, 0x02, 0x03fd}, {0x00, 0x03, 0x03fd}, {0x00, 0x04, 0x0ffd}, {0x00, 0x1f, 0x1ffd},
        {0x00, 0x3f, 0x3ffd}, {0x00, 0x40, 0x7ffd}, {0x00, 0x9f, 0xbffd}, {0x00, 0xa0, 0xbffd},
        {0x00, 0xc0, 0xcffd}, {0x00, 0xd0, -1},     {0x00, 0xe0, 0xeffd}, {0x00, 0xf0, 0xfbfd},
        {0x00, 0xfc, 0xfefd}, {0x00, 0xfe, 0xfefd}, {0x00, 0xff, -1},     {0x01, 0xd0, -1},
        {0x3f, 0xd0, 0xdffd}, {0x7f, 0x20, -1},     {0x7f, 0x40, 0x7ffd}, {0x7f, 0xc0, -1},
    };
    for (const Case &k : cases) {
        cr(k.cr);
        EXPECT_EQ(c128mem_limit_tab_ptr[k.page], k.limit) << "CR " << int(k.cr) << " page " << k.page;
    }
}

TEST_F(C128Mem, EveryLimitKeepsTheFetchInsideOneHostBlock)
{
    // a page with a limit fetches three bytes up to limit + 2 from the same
    // mapping: the last page of the region has the same base arithmetic
    for (int index = 0; index < C128MEM_NUM_CONFIGS; index++) {
        uint8_t **base = c128mem_base_table(index);
        int32_t *limit = c128mem_limit_table(index);
        for (int page = 0; page < 0x100; page++) {
            if (limit[page] < 0) {
                continue;
            }
            ASSERT_NE(base[page], nullptr) << index << " " << page;
            int last = (limit[page] + 2) >> 8;
            ASSERT_GE(last, page) << index << " " << page;
            ASSERT_NE(base[last], nullptr) << index << " " << page;
            // The table holds page starts, so inside one host block they lie as far apart as the
            // pages. With CR $00, page $40 has limit $7FFD, which makes the last page $7F and the
            // distance $3F00.
            ASSERT_EQ(base[last] - base[page], (last - page) << 8) << index << " page " << page;
            ASSERT_EQ(limit[last], limit[page]) << index << " page " << page;
        }
    }
}

// --- direct fetch across region edges

TEST_F(C128Mem, CodeRunningIntoBasicFetchesItsNextByteFromRom)
{
    cr(0x00); // BASIC low at $4000
    c128mem_ram[0x3ffd] = 0xea;          // NOP
    // $3FFE is past the limit $3FFD, so this instruction cannot be fetched in one piece from RAM.
    // Its low byte comes from RAM and its high byte from ROM, giving $2000 and $6C. A high byte
    // from the RAM under BASIC would give $1200 and $13.
    c128mem_ram[0x3ffe] = 0xad;          // LDA $xx00, high byte at $4000
    c128mem_ram[0x3fff] = 0x00;
    c128mem_ram[0x4000] = 0x12;          // RAM under BASIC: not this
    c128mem_rom128[0x4000] = 0x20;       // LDA $2000
    c128mem_ram[0x2000] = 0x6c;
    c128mem_ram[0x1200] = 0x13;
    c128mem_rom128[0x4001] = 0xa2;       // LDX #$44
    c128mem_rom128[0x4002] = 0x44;
    maincpu_regs.pc = 0x3ffd;
    maincpu_run_passes(3);
    EXPECT_EQ(maincpu_regs.a, 0x6c);
    EXPECT_EQ(maincpu_regs.x, 0x44);
    EXPECT_EQ(maincpu_regs.pc, 0x4003u);
}

TEST_F(C128Mem, KernalCodeRunsFromTheTrapCopyWhileDataReadsSeeTheImage)
{
    cr(0x00);
    c128mem_kernal[0x0000] = 0xa9; // LDA #$01 as loaded
    c128mem_kernal[0x0001] = 0x01;
    c128mem_kernal_changed();
    // The patch goes in after c128mem_kernal_changed(), which rebuilds the copy from the image and
    // would wipe it out.
    c128mem_kernal_trap_store(0xe001, 0x02); // patched: LDA #$02
    EXPECT_EQ(c128mem_read(0xe001), 0x01);
    maincpu_regs.pc = 0xe000;
    maincpu_run_passes(1);
    EXPECT_EQ(maincpu_regs.a, 0x02);
}

TEST_F(C128Mem, StoreToFf00FromRomSwitchesTheMapForTheNextFetch)
{
    cr(0x00);
    const uint8_t rom[] = {0x8d, 0x00, 0xff, 0xa9, 0x11}; // STA $FF00; LDA #$11
    memcpy(c128mem_rom128 + 0xc000, rom, sizeof rom);
    c128mem_ram[0xc003] = 0xa9; // LDA #$22 in the RAM under the editor
    c128mem_ram[0xc004] = 0x22;
    // The second instruction sits at $C003 in both the ROM and the RAM beneath, with different
    // operands. A fetch still using the old map would load $11, the new map gives $22.
    maincpu_regs.pc = 0xc000;
    maincpu_regs.a = 0x3f; // RAM everywhere
    maincpu_run_passes(2);
    EXPECT_EQ(mmu_register(MMU_CR), 0x3f);
    EXPECT_EQ(maincpu_regs.a, 0x22);
}

// --- the processor port at $00/$01

TEST_F(C128Mem, StoreToTheDirectionRegisterLeavesTheBusValueInRam)
{
    cr(0x00);
    c128mem_store(0x0000, 0x2f);
    // The port takes $00 and $01 for itself, and the RAM cell underneath gets what is on the bus
    // instead of the stored byte. The CPU reads the register, the monitor's RAM bank the cell.
    // $0002 is ordinary memory again.
    EXPECT_EQ(c128mem_ram[0x0000], BUS);
    EXPECT_EQ(c128mem_read(0x0000), 0x2f) << "the direction register reads back";
    EXPECT_EQ(c128mem_bank_read(C128MEM_BANK_RAM, 0x0000), BUS);
    c128mem_store(0x0001, 0x3f);
    EXPECT_EQ(c128mem_ram[0x0001], BUS);
    c128mem_store(0x0002, 0x44);
    EXPECT_EQ(c128mem_ram[0x0002], 0x44);
}

TEST_F(C128Mem, D7xxReadsTheBusValueAndIgnoresStores)
{
    cr(0x00);
    EXPECT_EQ(c128mem_read(0xd700), BUS);
    EXPECT_EQ(c128mem_read(0xd7ff), BUS);
    c128mem_store(0xd700, 0x11);
    EXPECT_EQ(c128mem_ram[0xd700], M_RAM0);
    EXPECT_EQ(c128mem_read(0xd700), BUS);
}

TEST_F(C128Mem, ColourRamKeepsNibblesAndReadsTheBusAbove)
{
    cr(0x00);
    c128mem_store(0xd800, 0xf3);
    // Only four bits are stored. $F3 leaves 3, and the bus supplies the upper half: $50 + $03 =
    // $53.
    EXPECT_EQ(c128mem_read(0xd800), (BUS & 0xf0) | 0x03);
    EXPECT_EQ(c128mem_colorram[0], 0x03);
    // port line 0 low: the CPU sees colour bank 1
    c128mem_store(0x0000, 0x07);
    c128mem_store(0x0001, 0x06);
    c128mem_store(0xd800, 0x05);
    EXPECT_EQ(c128mem_colorram[C128MEM_COLORRAM_SIZE], 0x05);
    EXPECT_EQ(c128mem_colorram[0], 0x03);
    // line 2 low: the VIC-IIe sees the character ROM at $1000 of every bank
    c128mem_store(0x0001, 0x02);
    // An address hits the character ROM when its bits 12 and 13 equal the value. Bits 14 and 15
    // are not compared, which is why it appears in all four video banks.
    EXPECT_EQ(vicii_memory_record.char_rom_mask, 0x3000);
    EXPECT_EQ(vicii_memory_record.char_rom_value, 0x1000);
    c128mem_store(0x0001, 0x07);
    EXPECT_EQ(vicii_memory_record.char_rom_mask, 0xffff);
}

TEST_F(C128Mem, ColourRamSnapshotPacksBothBanks)
{
    for (uint32_t i = 0; i < C128MEM_COLORRAM_SIZE; i++) {
        // Bank 0 goes into the low nibble of the packed byte and bank 1 into the high one, so with
        // this pattern the byte equals the low byte of its index: offset $35 holds 5 and 3, packed
        // as $35.
        c128mem_colorram[i] = i & 0x0f;
        c128mem_colorram[C128MEM_COLORRAM_SIZE + i] = (i >> 4) & 0x0f;
    }
    uint8_t buffer[C128MEM_COLORRAM_SIZE];
    c128mem_color_ram_to_snapshot(buffer);
    EXPECT_EQ(buffer[0x35], 0x35);
    memset(c128mem_colorram, 0, sizeof c128mem_colorram);
    c128mem_color_ram_from_snapshot(buffer);
    EXPECT_EQ(c128mem_colorram[0x35], 0x05);
    EXPECT_EQ(c128mem_colorram[C128MEM_COLORRAM_SIZE + 0x35], 0x03);
}

// --- the character half and the CAPS key

TEST_F(C128Mem, CapsKeyChoosesTheHalfOnNationalMachines)
{
    c128mem_set_chargen_follows_caps(1);
    cr(0x01);
    EXPECT_EQ(c128mem_read(0xd000), M_CHARGEN1);
    // The key is a toggle, so the test presses it twice to leave it released. While pressed, bit 6
    // of the port at $01 reads 0.
    c128mem_caps_key_toggle(); // pressed
    EXPECT_EQ(c128mem_read(0xd000), M_CHARGEN2);
    EXPECT_EQ(c128mem_read(0x0001) & 0x40, 0);
    c128mem_caps_key_toggle(); // released
    EXPECT_EQ(c128mem_read(0xd000), M_CHARGEN1);
    c128mem_set_chargen_follows_caps(0);
}

// --- the KERNAL trap area

TEST_F(C128Mem, TrapAreaIsMappedOnlyWhereTheKernalAnswers)
{
    // Bits 4 and 5 of CR decide: both clear means the KERNAL, any other value a function ROM or
    // RAM. Bank and I/O bits do not matter, so $4F still maps the area. $DFFF lies one byte below
    // it.
    struct Case {
        uint8_t cr;
        uint16_t address;
        int mapped;
    } cases[] = {
        {0x00, 0xe000, 1}, {0x00, 0xdfff, 0}, {0x3e, 0xe000, 0}, {0x0f, 0xfffe, 1},
        {0x10, 0xe000, 0}, {0x20, 0xe000, 0}, {0x7f, 0xe000, 0}, {0x4f, 0xe100, 1},
    };
    for (const Case &k : cases) {
        cr(k.cr);
        EXPECT_EQ(c128mem_trap_area_mapped(k.address), k.mapped) << int(k.cr) << " " << k.address;
    }
}

// --- watch tables

TEST_F(C128Mem, WatchTablesGoThroughTheCurrentConfiguration)
{
    cr(0x00);
    mon_mask[MON_MEMSPACE_COMPUTER] = MON_MASK_WATCHPOINTS;
    // The mask is set before this write because the map update is what brings in the watch
    // handlers. They must still do the real access, which the store and read at $4000 check.
    cr(0x3f);
    EXPECT_EQ(c128mem_read_tab_ptr[0x40], c128mem_watch_read);
    EXPECT_EQ(c128mem_base_tab_ptr, c128mem_base_table(30)) << "direct fetch is not watched";
    c128mem_store(0x4000, 0x12);
    EXPECT_EQ(c128mem_read(0x4000), 0x12);
    c128mem_toggle_watchpoints(0);
    EXPECT_EQ(c128mem_read_tab_ptr, c128mem_read_table(30));
    mon_mask[MON_MEMSPACE_COMPUTER] = 0;
}

// --- monitor banks

TEST_F(C128Mem, BankNamesAndNumbers)
{
    const char **names = c128mem_bank_list();
    const char *expected[] = {"default", "cpu", "ram", "rom", "io", "ram1", "intfunc", "extfunc",
                              "cart", "c64rom", "vdc"};
    int i = 0;
    for (; names[i]; i++) {
        // Stops the loop before a longer list could index past the eleven expected names.
        ASSERT_LT(i, 11);
        EXPECT_STREQ(names[i], expected[i]);
    }
    EXPECT_EQ(i, 11);
    // Bank numbers are not positions in the list: "default" comes first but is 1, and "vdc" comes
    // last but is 9. Names are matched with their case, and an empty or null name gives -1.
    EXPECT_EQ(c128mem_bank_from_name("default"), 1);
    EXPECT_EQ(c128mem_bank_from_name("cpu"), 0);
    EXPECT_EQ(c128mem_bank_from_name("vdc"), 9);
    EXPECT_EQ(c128mem_bank_from_name("c64rom"), 8);
    EXPECT_EQ(c128mem_bank_from_name("RAM"), -1);
    EXPECT_EQ(c128mem_bank_from_name(""), -1);
    EXPECT_EQ(c128mem_bank_from_name(nullptr), -1);
}

TEST_F(C128Mem, BankReadsAndWritesReachTheirImages)
{
    memset(c64mem_basic, 0xab, sizeof c64mem_basic);
    memset(c64mem_kernal, 0xcd, sizeof c64mem_kernal);
    z80mem_bios_store(0x0100, 0x3c);
    // With RAM everywhere for the CPU, a ROM byte read below can only come from the bank asked
    // for, not from the current configuration.
    cr(0x3f);
    struct Case {
        int bank;
        uint16_t address;
        uint8_t read;
        int stored_in_ram0; // a write of $77 lands in bank 0 RAM
    } cases[] = {
        {C128MEM_BANK_CPU, 0x8000, M_RAM0, 1},
        {C128MEM_BANK_RAM, 0xe000, M_RAM0, 1},
        {C128MEM_BANK_ROM, 0x4000, M_BASIC_LO, 0},
        {C128MEM_BANK_ROM, 0xc000, M_EDITOR, 0},
        {C128MEM_BANK_ROM, 0xd000, M_CHARGEN1, 1},
        {C128MEM_BANK_ROM, 0xe000, M_KERNAL, 0},
        {C128MEM_BANK_ROM, 0x0100, 0x3c, 1}, // the Z80 BIOS
        {C128MEM_BANK_ROM, 0x2000, M_RAM0, 1},
        {C128MEM_BANK_IO, 0xd700, BUS, 0},
        {C128MEM_BANK_IO, 0x4000, M_BASIC_LO, 0},
        {C128MEM_BANK_RAM1, 0x1000, M_RAM1, 0},
        {C128MEM_BANK_INTFUNC, 0xc000, M_INTFUNC_HI, 0},
        {C128MEM_BANK_INTFUNC, 0x7fff, M_RAM0, 1},
        {C128MEM_BANK_EXTFUNC, 0x8000, M_EXTFUNC, 0},
        {C128MEM_BANK_EXTFUNC, 0xc000, M_RAM0, 1},
        {C128MEM_BANK_C64ROM, 0xa000, 0xab, 0},
        {C128MEM_BANK_C64ROM, 0xe000, 0xcd, 0},
        {C128MEM_BANK_C64ROM, 0xd000, M_CHARGEN1, 0},
        {C128MEM_BANK_C64ROM, 0xc000, M_RAM0, 1},
        {C128MEM_BANK_CART, 0x8000, 0x00, 0},
        {C128MEM_BANK_CART, 0xe000, 0xcd, 0},
        {42, 0x1234, M_RAM0, 1},
    };
    // Where a bank has nothing of its own at an address, reads and writes fall through to bank 0
    // RAM, as in the ROM bank at $2000. An unknown number such as 42 ends up there as well. The
    // markers are refilled because the writes leave $77 behind.
    for (const Case &k : cases) {
        fill_markers();
        std::string what = std::to_string(k.bank) + " " + std::to_string(k.address);
        EXPECT_EQ(c128mem_bank_read(k.bank, k.address), k.read) << what;
        EXPECT_EQ(c128mem_bank_peek(k.bank, k.address), k.read) << what;
        c128mem_bank_write(k.bank, k.address, 0x77);
        EXPECT_EQ(c128mem_ram[k.address] == 0x77, k.stored_in_ram0 != 0) << what;
    }
    // The loop looks only at bank 0, so it cannot tell whether a RAM1 write arrived.
    c128mem_bank_write(C128MEM_BANK_RAM1, 0x1000, 0x66);
    EXPECT_EQ(c128mem_ram[C128MEM_BANK_SIZE + 0x1000], 0x66);
    // The fixture does not reset these images, so the test clears what it put in.
    memset(c64mem_basic, 0, sizeof c64mem_basic);
    memset(c64mem_kernal, 0, sizeof c64mem_kernal);
    z80mem_bios_store(0x0100, 0);
}

TEST_F(C128Mem, VdcBankChangesOnlyVdcMemory)
{
    c128mem_bank_write(C128MEM_BANK_VDC, 0x1234, 0x5c);
    EXPECT_EQ(vdc_ram_read(0x1234), 0x5c);
    EXPECT_EQ(c128mem_bank_read(C128MEM_BANK_VDC, 0x1234), 0x5c);
    EXPECT_EQ(c128mem_ram[0x1234], M_RAM0);
    vdc_ram_write(0x1234, 0);
}

TEST_F(C128Mem, IoBankReachesTheMmuWhateverTheConfiguration)
{
    cr(0x3f); // I/O off
    c128mem_bank_write(C128MEM_BANK_IO, 0xd506, 0x0b);
    EXPECT_EQ(mmu_register(MMU_RCR), 0x0b);
    EXPECT_EQ(c128mem_bank_peek(C128MEM_BANK_IO, 0xd506), 0x0b);
    // An address outside the I/O area gives $FF, not the bus value.
    EXPECT_EQ(c128mem_io_read(0x1234), 0xff);
    rcr(0);
}

TEST_F(C128Mem, BasicTextPointersAndScreenParameters)
{
    c128mem_set_basic_text_ptrs(0x1c01, 0x2345);
    EXPECT_EQ(c128mem_ram[0xac], 0x01);
    EXPECT_EQ(c128mem_ram[0xad], 0x1c);
    uint16_t start = 0;
    uint16_t end = 0;
    c128mem_get_basic_text_ptrs(&start, &end);
    EXPECT_EQ(start, 0x1c01);
    EXPECT_EQ(end, 0x2345);
    // Either pointer may be null when the caller wants just one of the two values.
    c128mem_get_basic_text_ptrs(nullptr, &end);
    uint16_t base;
    uint8_t rows;
    uint8_t columns;
    // The upper nibble counts in steps of $0400, so $14 puts the matrix at 1 * $0400.
    vicii_store(0xd018, 0x14); // the matrix at $0400 of the bank
    c128mem_get_screen_parameters(&base, &rows, &columns);
    // CIA2's $FF: video bank 0
    EXPECT_EQ(base, 0x0400);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(columns, 40);
}

// --- snapshot

class C128MemSnapshot : public C128Mem {
protected:
    // ROM snapshots and KERNAL changes also deal with traps and the VirtualDevices setting, so
    // this fixture adds the resource and trap systems on top of the memory map. TearDown() removes
    // them before the base fixture's own cleanup.
    void SetUp() override
    {
        C128Mem::SetUp();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        traps_init();
    }

    void TearDown() override
    {
        traps_remove(&trap);
        traps_shutdown();
        resources_shutdown();
        C128Mem::TearDown();
    }

    std::string path() const { return dir.file("mem.vsf"); }

    // Returns -2 if the file cannot be created, -1 if the module fails, otherwise the result of
    // closing. After a failed module the snapshot is aborted instead of closed.
    int write(int save_roms)
    {
        Snapshot *s = snapshot_create(path().c_str(), 1, 0, "C128");
        if (!s) {
            return -2;
        }
        if (c128mem_snapshot_write_module(s, save_roms) < 0) {
            snapshot_abort(s);
            return -1;
        }
        return snapshot_close(s);
    }

    int read(void)
    {
        uint8_t major;
        uint8_t minor;
        Snapshot *s = snapshot_open(path().c_str(), &major, &minor, "C128");
        if (!s) {
            return -2;
        }
        int result = c128mem_snapshot_read_module(s);
        snapshot_close(s);
        return result;
    }

    static int handler(void) { return 1; }
    // The trap goes in at $E100 only if the bytes $A9 $01 $60 are found there. Its access
    // functions are those of the trap copy, so installing it changes what the CPU executes and
    // leaves the KERNAL image as loaded.
    static constexpr KernalTrap trap = {"Test", 0xe100, 0xe200, {0xa9, 0x01, 0x60}, handler,
                                        c128mem_kernal_trap_read, c128mem_kernal_trap_store};

    test::TempDir dir;
};

TEST_F(C128MemSnapshot, RamAndMmuRoundTrip)
{
    for (uint32_t i = 0; i < C128MEM_RAM_SIZE; i++) {
        // i * 7 alone repeats every 256 bytes and would fill both banks alike. Adding the bank
        // number makes them differ, so swapped banks would be noticed.
        c128mem_ram[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
    }
    cr(0x3f);
    rcr(0x07);
    mmu_store(0xd507, 0x12);
    ASSERT_EQ(write(0), 0);

    std::string data = test::read_file(path());
    const uint8_t *d = reinterpret_cast<const uint8_t *>(data.data()) + SNAPSHOT_HEADER_SIZE;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(d)), "C128MEM");
    // Eleven bytes of MMU registers and 128 KB of RAM after the headers: the exact size also shows
    // that no ROM module was written.
    EXPECT_EQ(data.size(), SNAPSHOT_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE + 11u + C128MEM_RAM_SIZE);

    uint8_t saved[C128MEM_RAM_SIZE];
    memcpy(saved, c128mem_ram, sizeof saved);
    // Wipes the RAM and resets the MMU, so that the values found after reading must come from the
    // file.
    memset(c128mem_ram, 0, sizeof c128mem_ram);
    c128mem_initialize_memory();
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(memcmp(saved, c128mem_ram, sizeof saved), 0);
    EXPECT_EQ(mmu_register(MMU_CR), 0x3f);
    EXPECT_EQ(mmu_register(MMU_RCR), 0x07);
    EXPECT_EQ(c128mem_config, 30);
    EXPECT_EQ(c128mem_zero_page, c128mem_ram + 0x1200);
    EXPECT_EQ(c128mem_bottom_common_limit, 0x4000);
}

// The mode register's C64 bit reads 0, but the snapshot keeps it: a machine
// saved in C64 mode comes back in C64 mode.
TEST_F(C128MemSnapshot, C64ModeComesBack)
{
    mmu_store(0xd505, 0x40 | 0x30 | 0x01);
    ASSERT_GE(c128mem_config, C128MEM_C64_FIRST_CONFIG);
    const int config = c128mem_config;
    ASSERT_EQ(write(0), 0);
    // Leaves C64 mode by writing the mode register without bit 6. The assertion after it matters:
    // if the machine were still in C64 mode, the read would prove nothing.
    mmu_store(0xd505, 0x31);
    ASSERT_LT(c128mem_config, C128MEM_C64_FIRST_CONFIG);
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(c128mem_config, config);
    EXPECT_NE(mmu_register(MMU_MCR) & 0x40, 0);
}

// A C128MEM module of version 0.1, newer than the reader knows.
void write_newer_memory_module(const std::string &file)
{
    Snapshot *s = snapshot_create(file.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, "C128MEM", 0, 1);
    ASSERT_NE(m, nullptr);
    // CR is the first saved register. $3F differs from the machine's current $00, so a reader that
    // applied the module in spite of its version would be caught.
    uint8_t regs[11] = {0x3f};
    snapshot_module_write_byte_array(m, regs, sizeof regs);
    snapshot_module_write_byte_array(m, c128mem_ram, C128MEM_RAM_SIZE);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);
}

TEST_F(C128MemSnapshot, NewerVersionIsRefusedWithItsNumbers)
{
    // The ASSERTs in the helper return from the helper alone; this wrapper makes the test stop
    // too.
    ASSERT_NO_FATAL_FAILURE(write_newer_memory_module(path()));

    test::DebugCapture capture;
    EXPECT_EQ(read(), -1);
    EXPECT_NE(capture.joined().find("MEM: Snapshot module version (0.1) newer than 0.0."), std::string::npos)
        << capture.joined();
    EXPECT_EQ(mmu_register(MMU_CR), 0x00) << "nothing was applied";
}

TEST_F(C128MemSnapshot, RefusalIsLoggedAlsoAfterTheLogsChannelsWereClosed)
{
    ASSERT_NO_FATAL_FAILURE(write_newer_memory_module(path()));
    // The second round runs after the log was closed, so the message can appear only if the module
    // does not hold on to a channel from the first round.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        test::DebugCapture capture;
        EXPECT_EQ(read(), -1);
        EXPECT_NE(capture.joined().find("MEM: Snapshot module version (0.1) newer than 0.0."),
                  std::string::npos)
            << capture.joined();
        // a restarted log: no channel opened before is open any more
        log_close_all();
    }
}

TEST_F(C128MemSnapshot, RomModuleRestoresTheRomsAndKeepsTheTraps)
{
    c128mem_kernal[0x0100] = 0xa9; // the trap's check bytes
    c128mem_kernal[0x0101] = 0x01;
    c128mem_kernal[0x0102] = 0x60;
    c128mem_kernal_changed();
    ASSERT_EQ(traps_add(&trap), 0);
    // $00 is the byte that traps_add() puts over the routine's first one, so reading it from the
    // copy means that the trap is installed, and $A9 means that it is not.
    ASSERT_EQ(c128mem_kernal_trap_read(0xe100), 0x00);
    ASSERT_EQ(write(1), 0);
    EXPECT_EQ(c128mem_kernal_trap_read(0xe100), 0x00) << "writing keeps the trap in";
    int vd = -1;
    ASSERT_EQ(resources_get_int("VirtualDevices", &vd), 0);
    EXPECT_EQ(vd, 1);

    // $9000 bytes from $4000 cover both BASIC halves and the editor up to $CFFF.
    memset(c128mem_rom128 + 0x4000, 0, 0x9000);
    memset(c128mem_chargen, 0, sizeof c128mem_chargen);
    c128mem_kernal[0x0000] = 0x00;
    c128mem_kernal_changed();
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(c128mem_rom128[0x4000], M_BASIC_LO);
    EXPECT_EQ(c128mem_rom128[0xc000], M_EDITOR);
    EXPECT_EQ(c128mem_chargen[0x1000], M_CHARGEN2);
    EXPECT_EQ(c128mem_kernal[0x0000], M_KERNAL);
    EXPECT_EQ(c128mem_kernal[0x0100], 0xa9) << "the image stays pristine";
    EXPECT_EQ(c128mem_kernal_trap_read(0xe000), M_KERNAL) << "the trap copy follows the image";
    EXPECT_EQ(c128mem_kernal_trap_read(0xe100), 0x00) << "the trap is back in";
    ASSERT_EQ(resources_get_int("VirtualDevices", &vd), 0);
    EXPECT_EQ(vd, 1);
}

TEST_F(C128MemSnapshot, KernalChangeCarriesTheTrapsIntoTheNewCopy)
{
    c128mem_kernal[0x0100] = 0xa9;
    c128mem_kernal[0x0101] = 0x01;
    c128mem_kernal[0x0102] = 0x60;
    c128mem_kernal_changed();
    ASSERT_EQ(traps_add(&trap), 0);
    // The trap is installed again after the copy is rebuilt, and its check bytes are compared
    // anew. A change away from $E100 passes. Changing the second check byte from 1 to 2 fails, so
    // the copy shows the image's own $A9 and the log names the trap.
    c128mem_kernal[0x0000] = 0x12; // a new image, same bytes at the trap
    c128mem_kernal_changed();
    EXPECT_EQ(c128mem_kernal_trap_read(0xe000), 0x12);
    EXPECT_EQ(c128mem_kernal_trap_read(0xe100), 0x00) << "the trap is in the new copy";
    EXPECT_EQ(c128mem_kernal[0x0100], 0xa9);

    test::DebugCapture capture;
    c128mem_kernal[0x0101] = 0x02; // the routine changed: the trap stays out
    c128mem_kernal_changed();
    EXPECT_EQ(c128mem_kernal_trap_read(0xe100), 0xa9);
    EXPECT_NE(capture.joined().find("Incorrect checkbyte for trap `Test'"), std::string::npos)
        << capture.joined();
}

TEST_F(C128MemSnapshot, SnapshotWithoutRomsKeepsTheRomsInMemory)
{
    ASSERT_EQ(write(0), 0);
    // Marks the ROM after saving. A missing ROM module is no error: reading succeeds and the $99
    // stays.
    c128mem_rom128[0x4000] = 0x99;
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(c128mem_rom128[0x4000], 0x99);
}

TEST_F(C128MemSnapshot, ShortRomModuleFailsAndReplacesNothing)
{
    ASSERT_EQ(write(0), 0);
    Snapshot *s = snapshot_create(path().c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(c128mem_snapshot_write_module(s, 0), 0);
    SnapshotModule *m = snapshot_module_create(s, "C128ROM", 0, 0);
    ASSERT_NE(m, nullptr);
    // The module holds a KERNAL of zeros and then ends, so the data for the other ROMs is missing.
    // A reader that copied the images in one by one would have put 0 over the marker $E0 before
    // noticing; the check on the first KERNAL byte shows that nothing is replaced until all of it
    // has been read.
    uint8_t kernal[C128MEM_KERNAL_SIZE] = {};
    snapshot_module_write_byte_array(m, kernal, sizeof kernal);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    EXPECT_EQ(read(), -1);
    EXPECT_EQ(c128mem_kernal[0], M_KERNAL);
    int vd = -1;
    ASSERT_EQ(resources_get_int("VirtualDevices", &vd), 0);
    EXPECT_EQ(vd, 1) << "restored after the failure";
}

} // namespace
