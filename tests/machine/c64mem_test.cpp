// C64 mode: the processor port's lines and the datasette, the 32 memory
// configurations with Ultimax, their direct-fetch limits, the way the port
// and the MMU choose them, and the C64 KERNAL trap copy.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128mem.h"
#include "machine/c64mem.h"
#include "machine/c64pport.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "video/vdc.h"
#include "video/vicii.h"

namespace {

// Each source of bytes has its own value, so one read tells which region answered. BUS is what the
// VIC-II bus is set to, and it comes back wherever the empty cartridge port is read.
constexpr uint8_t BUS = 0x5a;
constexpr uint8_t M_RAM = 0xb0;
constexpr uint8_t M_BASIC = 0xab;
constexpr uint8_t M_KERNAL = 0xcd;
constexpr uint8_t M_CHARGEN2 = 0xc2;

// Every test starts from the same state: memory filled with marker bytes, the bus value set and
// the CPU registers cleared. The ROM arrays and export lines are globals, so TearDown must put
// them back or the next test would inherit them.
class C64Mem : public ::testing::Test {
protected:
    void SetUp() override
    {
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        vicii_test_set_bus_value(BUS);
        c128mem_set_chargen_follows_caps(0);
        c128mem_initialize_memory();
        memset(c128mem_ram, M_RAM, sizeof c128mem_ram);
        memset(c64mem_basic, M_BASIC, sizeof c64mem_basic);
        memset(c64mem_kernal, M_KERNAL, sizeof c64mem_kernal);
        // The KERNAL array was written directly, and code is fetched from a separate trap copy, so
        // the change has to be announced after the fill. TearDown does the same after clearing it.
        c64mem_kernal_changed();
        // The two 4 KB halves differ so that a read at $D000 shows which half is mapped: 0xc1 for
        // the first, M_CHARGEN2 for the second.
        memset(c128mem_chargen, 0xc1, 0x1000);
        memset(c128mem_chargen + 0x1000, M_CHARGEN2, 0x1000);
        maincpu_regs = CpuRegs6502{};
        maincpu_regs.sp = 0xff;
        maincpu_regs.z_source = 1;
    }

    void TearDown() override
    {
        export_exrom = 0;
        export_game = 0;
        vicii_test_set_bus_value(0xff);
        machine_main_alarms_shutdown();
        memset(c64mem_basic, 0, sizeof c64mem_basic);
        memset(c64mem_kernal, 0, sizeof c64mem_kernal);
        c64mem_kernal_changed();
        c128mem_initialize_memory();
    }

    // Takes a C64 configuration from 0 to 31 and selects it directly, bypassing the port, the MMU
    // and the cartridge lines.
    static void config(int c64_config) { c128mem_config_set(C128MEM_C64_FIRST_CONFIG + c64_config); }
};

// --- the port

TEST_F(C64Mem, PortReadsItsResetValuesAndItsLines)
{
    EXPECT_EQ(c128mem_read(0x0000), 0x00);
    // This is the reset value, which stands until a store to the port computes the lines. Computed
    // with direction 0 it would be 0x5f, as in the first case of the next test.
    EXPECT_EQ(c128mem_read(0x0001), 0x3f);
    c128mem_store(0x0000, 0x2f);
    EXPECT_EQ(c128mem_read(0x0000), 0x2f);
    EXPECT_EQ(c128mem_read(0x0001), 0x7f);
    c128mem_set_tape_sense(1);
    EXPECT_EQ(c128mem_read(0x0001), 0x6f);
    c128mem_set_tape_sense(0);
    EXPECT_EQ(c128mem_read(0x0001), 0x7f);
}

TEST_F(C64Mem, PortLineValuesFollowDirectionDataAndTheKeys)
{
    struct Case {
        uint8_t direction, data;
        int sense, caps; // caps: 1 released, 0 pressed
        uint8_t lines;
    } cases[] = {
        {0x00, 0x3f, 0, 1, 0x5f}, // the motor line floats low
        {0x2f, 0x3f, 0, 1, 0x7f},
        {0x2f, 0x3f, 1, 1, 0x6f},
        {0x3f, 0x3f, 1, 1, 0x7f}, // sense only counts while line 4 is an input
        {0x2f, 0x00, 0, 1, 0x50}, // driven low; 4 and 6 pulled up
        {0x6f, 0x7f, 0, 0, 0x3f}, // CAPS pressed beats line 6 driven high
        {0xff, 0x80, 0, 1, 0x80},
    };
    for (const Case &k : cases) {
        // Input lines can keep a latched value, so without the reset one case would leak into the
        // next.
        c64pport_reset();
        c64pport.direction = k.direction;
        c64pport.data = k.data;
        c64pport_update(k.sense, k.caps, C64PPORT_PULLUP_MASK);
        EXPECT_EQ(c64pport.data_read, k.lines) << int(k.direction) << " " << int(k.data);
        EXPECT_EQ(c64pport.dir_read, k.direction);
    }
}

TEST_F(C64Mem, InputLinesKeepTheirLastLatchedValue)
{
    c64pport_reset();
    c64pport.direction = 0x80;
    c64pport.data = 0x80;
    c64pport_update(0, 1, C64PPORT_PULLUP_MASK);
    EXPECT_EQ(c64pport.data_read & 0x80, 0x80);
    c64pport.direction = 0x00; // line 7 is an input now: no pull-up, the latch holds it
    c64pport_update(0, 1, C64PPORT_PULLUP_MASK);
    EXPECT_EQ(c64pport.data_read & 0x80, 0x80);
    EXPECT_EQ(c64pport.data_out & 0x80, 0x80);
}

// --- configurations

TEST_F(C64Mem, PortAndModeRegisterSelectTheC64Configuration)
{
    mmu_store(0xd505, 0x40); // C64 mode
    c128mem_store(0x0000, 0x2f);
    c128mem_store(0x0001, 0x35);
    // The low three port bits give the configuration: 0x35 & 7 = 5.
    EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 5);
    // made from the data register: an input line counts as 1
    c128mem_store(0x0000, 0x2e);
    EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 5);
    c128mem_store(0x0000, 0x28);
    EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 7);
    export_game = 1;
    // The export lines are plain variables, so a change only takes effect once it is announced.
    // GAME adds 16 (7 + 16 = 23) and EXROM adds 8 (7 + 8 = 15).
    c128mem_port_config_changed();
    EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 23);
    export_game = 0;
    export_exrom = 1;
    c128mem_port_config_changed();
    EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 15);
}

TEST_F(C64Mem, EveryConfigurationMapsItsRegions)
{
    // what $8000, $A000, $D000, $E000 and $1000 read without a cartridge
    // ("BUS" where the empty cartridge port answers)
    for (int c = 0; c < 32; c++) {
        config(c);
        // GAME without EXROM, which is configurations 16 to 23.
        bool ultimax = (c & 0x18) == 0x10;
        int low = c & 7;
        std::string what = "configuration " + std::to_string(c);
        // BASIC needs both LORAM and HIRAM and no GAME. Outside Ultimax, ROML needs the same two
        // bits plus EXROM, while ROMH at $A000 needs HIRAM with both cartridge lines.
        bool basic = c == 3 || c == 7 || c == 11 || c == 15;
        bool roml = ultimax || c == 11 || c == 15 || c == 27 || c == 31;
        bool romh_a000 = c == 26 || c == 27 || c == 30 || c == 31;
        bool kernal = (c & 2) && !ultimax; // HIRAM

        // Port values 0 and 4 leave RAM at $D000, 1 to 3 show the character ROM and 5 to 7 the I/O
        // area. Ultimax has I/O whatever the port says.
        bool io = ultimax || low >= 5;
        bool chargen = !ultimax && low >= 1 && low <= 3;

        EXPECT_EQ(c128mem_read(0x0800), M_RAM) << what;
        EXPECT_EQ(c128mem_read(0x1000), ultimax ? BUS : M_RAM) << what;
        EXPECT_EQ(c128mem_read(0x8000), roml ? BUS : M_RAM) << what;
        uint8_t a000 = basic ? M_BASIC : (romh_a000 || ultimax) ? BUS : M_RAM;
        EXPECT_EQ(c128mem_read(0xa000), a000) << what;
        EXPECT_EQ(c128mem_read(0xc000), ultimax ? BUS : M_RAM) << what;
        uint8_t d000 = io ? BUS : chargen ? M_CHARGEN2 : M_RAM;
        EXPECT_EQ(c128mem_read(0xd000), d000) << what;
        uint8_t e000 = ultimax ? BUS : kernal ? M_KERNAL : M_RAM;
        EXPECT_EQ(c128mem_read(0xe000), e000) << what;
        EXPECT_EQ(c128mem_trap_area_mapped(0xe000), kernal ? 1 : 0) << what;
        EXPECT_EQ(c64mem_kernal_mapped(c), kernal ? 1 : 0) << what;
        if (io) {
            EXPECT_EQ(c128mem_read(0xd500), BUS) << what << ": no MMU in C64 mode";
            // The VDC is checked by its handler, since the fixture sets no known value for what it
            // reads.
            EXPECT_EQ(c128mem_read_tab_ptr[0xd6], vdc_read) << what;
        }
    }
}

TEST_F(C64Mem, StoresGoToRamUnderEveryRomAndFf00IsRam)
{
    for (int c : {3, 7, 1, 15}) {
        config(c);
        c128mem_store(0xa000, 0x11);
        c128mem_store(0xe000, 0x22);
        c128mem_store(0xff00, 0x33);
        EXPECT_EQ(c128mem_ram[0xa000], 0x11) << c;
        EXPECT_EQ(c128mem_ram[0xe000], 0x22) << c;
        EXPECT_EQ(c128mem_ram[0xff00], 0x33) << c;
        // Configuration 1 has HIRAM clear, so the stored 0x33 is read back; in 3, 7 and 15 the
        // KERNAL covers it.
        EXPECT_EQ(c128mem_read(0xff00), c128mem_read(0xe000) == M_KERNAL ? M_KERNAL : 0x33) << c;
        memset(c128mem_ram, M_RAM, C128MEM_BANK_SIZE);
    }
    config(0);
    EXPECT_EQ(c128mem_store_tab_ptr[0xff], c128mem_ram_store_ff00);
    config(7);
    c128mem_store(0xd000, 0x44);
    EXPECT_EQ(c128mem_ram[0xd000], M_RAM) << "the VIC-IIe took it";
}

TEST_F(C64Mem, UltimaxIgnoresThePortBits)
{
    // Reads from the empty cartridge all return the same bus value, so the handlers themselves are
    // compared to tell the regions apart.
    for (int c = 16; c < 24; c++) {
        config(c);
        EXPECT_EQ(c128mem_read_tab_ptr[0xe0], cartridge_romh_read) << c;
        EXPECT_EQ(c128mem_store_tab_ptr[0xfe], cartridge_ultimax_e000_store) << c;
        EXPECT_EQ(c128mem_read_tab_ptr[0x10], cartridge_ultimax_1000_read) << c;
        EXPECT_EQ(c128mem_read_tab_ptr[0xc0], cartridge_ultimax_1000_read) << c;
        EXPECT_EQ(c128mem_store_tab_ptr[0x80], cartridge_roml_store) << c;
        EXPECT_EQ(c128mem_read_tab_ptr[0xa0], cartridge_ultimax_a000_read) << c;
        EXPECT_EQ(c128mem_read_tab_ptr[0xd0], cartridge_ultimax_d000_read) << c;
        EXPECT_EQ(c128mem_read_tab_ptr[0xdc], cartridge_ultimax_d000_read) << c;
        EXPECT_EQ(c128mem_read_tab_ptr[0xd6], vdc_read) << c;
        EXPECT_EQ(c128mem_read_tab_ptr[0x0f], c128mem_ram_read) << c;
        // A limit of -1 means no direct fetch. Only the RAM below $1000 can have one in Ultimax.
        for (int page = 0x10; page < 0x100; page++) {
            EXPECT_EQ(c128mem_limit_tab_ptr[page], -1) << c << " page " << page;
        }
    }
}

TEST_F(C64Mem, LimitsFollowTheRegionsOfEachConfiguration)
{
    // A limit is the last address of a directly readable stretch minus 2, so a three-byte
    // instruction starting there still fits: $BFFF gives 0xbffd. Neighbouring regions share a
    // limit when both are RAM, so page 0x40 reaches 0x9ffd in configuration 7 but stops at 0x7ffd
    // in 11, where ROML follows. Configurations 10 and 14 have -1 at $A000 even though reads there
    // return RAM.
    struct Case {
        int config, page;
        int32_t limit;
    } cases[] = {
        {7, 0x02, 0x03fd},  {7, 0x04, 0x0ffd},  {7, 0x10, 0x1ffd},  {7, 0x20, 0x3ffd},
        {7, 0x40, 0x9ffd},  {7, 0x80, 0x9ffd},  {7, 0xa0, 0xbffd},  {7, 0xbf, 0xbffd},
        {7, 0xc0, 0xcffd},  {7, 0xd0, -1},      {7, 0xe0, 0xeffd},  {7, 0xf0, 0xfbfd},
        {7, 0xfc, 0xfefd},  {7, 0xff, 0xfffd},  {0, 0x40, 0xbffd},  {0, 0xa0, 0xbffd},
        {0, 0xd0, 0xdffd},  {4, 0xd0, 0xdffd},  {1, 0xd0, -1},      {10, 0xa0, -1},
        {14, 0xa0, -1},     {10, 0x80, 0x9ffd}, {11, 0x40, 0x7ffd}, {11, 0x80, -1},
        {11, 0xa0, -1},     {15, 0xa0, -1},     {26, 0xa0, -1},     {26, 0x80, 0x9ffd},
        {27, 0x80, -1},     {28, 0xd0, 0xdffd}, {31, 0xe0, 0xeffd}, {0, 0xff, 0xfffd},
        {16, 0x02, 0x03fd}, {16, 0x04, 0x0ffd}, {16, 0x10, -1},     {7, 0x00, -1},
    };
    for (const Case &k : cases) {
        config(k.config);
        EXPECT_EQ(c128mem_limit_tab_ptr[k.page], k.limit) << "configuration " << k.config << " page " << k.page;
    }
}

TEST_F(C64Mem, BasicRunsDirectlyUpToItsLastInstructionBytes)
{
    config(7);
    // The page base is indexed with the full address, not with an offset into the page or the ROM.
    EXPECT_EQ(maincpu_page_base(0xbffc)[0xbffc], M_BASIC);
    // The BASIC array starts at $A000, so offset 0x1ffc is $BFFC, one below the limit 0xbffd and
    // therefore still fetched directly.
    c64mem_basic[0x1ffc] = 0xa9; // LDA #$21 at $BFFC
    c64mem_basic[0x1ffd] = 0x21;
    maincpu_regs.pc = 0xbffc;
    maincpu_run_passes(1);
    EXPECT_EQ(maincpu_regs.a, 0x21);
}

TEST_F(C64Mem, KernalCodeRunsFromItsTrapCopy)
{
    config(7);
    c64mem_kernal_trap_store(0xe000, 0xa9); // LDA #$42 patched in
    c64mem_kernal_trap_store(0xe001, 0x42);
    // The patch went only to the trap copy: ordinary reads still see the ROM, while the CPU below
    // executes the patched bytes. Outside the KERNAL the trap read gives 0.
    EXPECT_EQ(c128mem_read(0xe000), M_KERNAL);
    EXPECT_EQ(c64mem_kernal_trap_read(0xe000), 0xa9);
    EXPECT_EQ(c64mem_kernal_trap_read(0xd000), 0);
    maincpu_regs.pc = 0xe000;
    maincpu_run_passes(1);
    EXPECT_EQ(maincpu_regs.a, 0x42);
}

TEST_F(C64Mem, WithoutCartLooksPastTheCartridge)
{
    config(15); // EXROM with LORAM, HIRAM, CHAREN: ROML at $8000
    c128mem_ram[0x8000] = 0x12;
    EXPECT_EQ(c128mem_read(0x8000), BUS);
    // The same address gives the RAM under ROML, as configuration 7 would, and BASIC stays visible
    // because it isn't part of the cartridge.
    EXPECT_EQ(c128mem_read_without_cart(0x8000), 0x12);
    EXPECT_EQ(c128mem_read_without_cart(0xa000), M_BASIC);
    c128mem_store_without_cart(0x8001, 0x34);
    EXPECT_EQ(c128mem_ram[0x8001], 0x34);
}

TEST_F(C64Mem, C128ModeCharacterHalfIsTheFirstAndC64ModeTheSecond)
{
    c128mem_config_set(1); // C128 mode, the character ROM at $D000
    EXPECT_EQ(c128mem_read(0xd000), 0xc1);
    EXPECT_EQ(c128mem_vicii_chargen, c128mem_chargen);
    config(1);
    EXPECT_EQ(c128mem_vicii_chargen, c128mem_chargen + 0x1000);
    EXPECT_EQ(c128mem_read(0xd000), M_CHARGEN2);
    // Address bits 12-14 must equal 1, so $1000-$1FFF matches, and so does $9000-$9FFF because bit
    // 15 is not in the mask.
    EXPECT_EQ(vicii_memory_record.char_rom_mask, 0x7000);
    EXPECT_EQ(vicii_memory_record.char_rom_value, 0x1000);
    EXPECT_EQ(c128mem_cpu_colorram, c128mem_colorram);
}

} // namespace
