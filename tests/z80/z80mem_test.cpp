// The Z80's memory and I/O map: the BIOS under stores that reach RAM, the
// colour RAM of the I/O configurations, the chips behind the port pages,
// the log lines of unconnected ports, and the direct paths of the loop
// against the page functions.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"
#include "machine/c128mem.h"
#include "machine/mmu.h"
#include "tests/support/testsupport.h"
#include "z80/z80mem.h"

namespace {

// Checks which memory, chip or BIOS byte the Z80 reaches at an address under each configuration.
// The first tests pick a configuration by number with z80mem_config_set or look into the page
// tables; later ones write the MMU registers and let these choose the map. The last three tests
// run through MAP_CASES and hold the direct read, fetch and store functions against the page
// functions, which serve as the reference. The memory arrays are global, so the fixture sets them
// up again for each test, and the map tests refill them for each case.
class Z80Mem : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        c128mem_initialize_memory();
        ASSERT_EQ(z80mem_init(), 0);
        for (int a = 0; a < 0x1000; a++) {
            // Each byte has bit 7 set ($80-$BF), so BIOS contents can't be mistaken for the $11
            // that a test stores beneath them.
            z80_bios_rom[a] = static_cast<uint8_t>(0x80 | (a & 0x3f));
        }
    }
    void TearDown() override { log_close_all(); }
};

TEST_F(Z80Mem, BiosCoversReadsWhileStoresReachRam)
{
    z80mem_config_set(0);
    EXPECT_EQ(z80mem_read(0x0000), z80_bios_rom[0]);
    z80mem_store(0x0000, 0x11);
    EXPECT_EQ(c128mem_zero_page[0], 0x11);
    EXPECT_EQ(z80mem_read(0x0000), z80_bios_rom[0]) << "the BIOS still covers $0000";
    EXPECT_EQ(z80mem_read(0x0fff), z80_bios_rom[0xfff]);
    // with bit 6 or 7 of CR set there is no BIOS: page zero is RAM
    for (int config : {2, 4, 6}) {
        // The $11 stored under configuration 0 has to show in each of these, which proves that the
        // earlier store went to RAM and not into the BIOS.
        z80mem_config_set(config);
        EXPECT_EQ(z80mem_read(0x0000), 0x11) << config;
    }
}

TEST_F(Z80Mem, IoConfigurationsShowColourRamAt1000)
{
    z80mem_config_set(1);
    z80mem_store(0x1005, 0x0a);
    // Colour RAM holds four bits per cell, so the upper half of the byte read is left out of the
    // comparison.
    EXPECT_EQ(z80mem_read(0x1005) & 0x0f, 0x0a);
    EXPECT_EQ(z80mem_io_read(0xd805) & 0x0f, 0x0a) << "the same colour RAM at the ports";
    z80mem_config_set(0);
    // The same address now leads to RAM. Going back to configuration 1 below must still find $0A,
    // so the two stores went to separate places.
    z80mem_store(0x1005, 0x55);
    EXPECT_EQ(z80mem_read(0x1005), 0x55) << "RAM there without I/O";
    z80mem_config_set(1);
    EXPECT_EQ(z80mem_read(0x1005) & 0x0f, 0x0a);
}

TEST_F(Z80Mem, GuardEntryWrapsToTheBottom)
{
    for (int config = 0; config < 8; config++) {
        z80mem_config_set(config);
        // The table has one entry beyond page $FF. It must act like page $00, so that an access
        // running past $FFFF continues at $0000.
        EXPECT_EQ(z80mem_read_tab[0x100](0x10000 & 0xffff), z80mem_read_tab[0x00](0x0000)) << config;
    }
}

TEST_F(Z80Mem, UnconnectedPortsReadZeroAndLog)
{
    test::DebugCapture capture;
    EXPECT_EQ(z80mem_io_read(0x1234), 0);
    z80mem_io_store(0x0012, 0x5a);
    std::string text = capture.joined();
    EXPECT_NE(text.find("Read from unconnected IO 1234"), std::string::npos) << text;
    EXPECT_NE(text.find("Store to unconnected IO 0012 5a"), std::string::npos) << text;
    EXPECT_NE(text.find("Z80MEM"), std::string::npos) << text;
}

TEST_F(Z80Mem, PortPagesLeadToTheChips)
{
    EXPECT_EQ(z80mem_io_read_tab[0xd5], mmu_read);
    EXPECT_EQ(z80mem_io_store_tab[0xd5], mmu_store);
    EXPECT_EQ(z80mem_io_read_tab[0xd7], c128mem_d7xx_read);
    EXPECT_EQ(z80mem_io_read_tab[0xcf], z80mem_unconnected_io_read);
    EXPECT_EQ(z80mem_io_read_tab[0xe0], z80mem_unconnected_io_read);
    // The extra entry of the port table leads to the unconnected handler, unlike that of the
    // memory read table, which repeats page zero.
    EXPECT_EQ(z80mem_io_read_tab[0x100], z80mem_unconnected_io_read);
}

TEST_F(Z80Mem, MmuConfigurationSelectsTheZ80Map)
{
    mmu_reset();
    // Bits 7-6 of CR choose the pair of maps and a clear bit 0 adds the I/O variant. So $00 gives
    // 0 + 1 = 1, $41 gives 2 + 0 = 2 and $80 gives 4 + 1 = 5.
    mmu_store(0xd500, 0x00); // I/O, bank 0
    EXPECT_EQ(z80mem_active_config(), 1);
    mmu_store(0xd500, 0x41); // no I/O, bank 1
    EXPECT_EQ(z80mem_active_config(), 2);
    mmu_store(0xd500, 0x80);
    EXPECT_EQ(z80mem_active_config(), 5);
}

// A configuration of the MMU as the Z80 sees it: CR, RCR and the page
// pointers of page zero and one.
struct MapCase {
    const char *name;
    uint8_t cr;
    // Bits 1-0 give the size of the common RAM (1K, 4K, 8K, 16K), bit 2 shares it at the bottom
    // and bit 3 at the top. For example $0E is 8K at both ends.
    uint8_t rcr;
    uint16_t zero_page; // 0-$1FF: bank in bit 8
    uint16_t stack_page;
};

const MapCase MAP_CASES[] = {
    {"BIOS, I/O, bank 0", 0x00, 0x00, 0x000, 0x001},
    {"BIOS, no I/O, bank 0", 0x01, 0x00, 0x000, 0x001},
    {"bank 0, I/O, CR bit 7", 0x80, 0x00, 0x000, 0x001},
    {"bank 0, no I/O, CR bit 7", 0xbf, 0x00, 0x000, 0x001},
    {"bank 1, I/O", 0x40, 0x00, 0x000, 0x001},
    {"bank 1, no I/O, bottom 1K common", 0x41, 0x04, 0x000, 0x001},
    {"bank 1, I/O, bottom 16K common", 0x40, 0x07, 0x000, 0x001},
    {"bank 1, no I/O, top 4K common", 0x7f, 0x09, 0x000, 0x001},
    {"bank 1, CR bit 7, both 8K common", 0xc0, 0x0e, 0x000, 0x001},
    {"bank 1, both 16K common, pages relocated", 0xc1, 0x0f, 0x1a3, 0x022},
    {"bank 0, pages relocated into bank 1", 0x80, 0x00, 0x150, 0x1fe},
};

// RAM, the colour RAM and the BIOS each hold bytes of their own.
void fill_memory(void)
{
    for (uint32_t a = 0; a < C128MEM_RAM_SIZE; a++) {
        // The last term makes the two 64K banks differ by $A5 at equal offsets: address 0 holds
        // $00 and $10000 holds $A5. A read from the wrong bank therefore shows up as a wrong
        // value.
        c128mem_ram[a] = static_cast<uint8_t>((a * 7) ^ (a >> 8) ^ (a >> 16 ? 0xa5 : 0x00));
    }
    for (uint32_t a = 0; a < 2 * C128MEM_COLORRAM_SIZE; a++) {
        c128mem_colorram[a] = static_cast<uint8_t>(a & 0x0f);
    }
    for (uint32_t a = 0; a < 0x1000; a++) {
        z80_bios_rom[a] = static_cast<uint8_t>(0xc3 ^ a ^ (a >> 8));
    }
}

void select_map(const MapCase &c)
{
    // Clears what the previous case left in the MMU registers.
    mmu_reset();
    mmu_store(0xd500 + MMU_CR, c.cr);
    mmu_store(0xd500 + MMU_RCR, c.rcr);
    // The high byte goes first, because the MMU holds it back until the low byte is written and
    // only then moves the page. For $1A3 that is $01, then $A3.
    mmu_store(0xd500 + MMU_P0H, static_cast<uint8_t>(c.zero_page >> 8));
    mmu_store(0xd500 + MMU_P0L, static_cast<uint8_t>(c.zero_page));
    mmu_store(0xd500 + MMU_P1H, static_cast<uint8_t>(c.stack_page >> 8));
    mmu_store(0xd500 + MMU_P1L, static_cast<uint8_t>(c.stack_page));
}

struct Memory {
    std::vector<uint8_t> ram;
    std::vector<uint8_t> colour;
    std::vector<uint8_t> bios;
};

Memory memory_now(void)
{
    // These are copies, so a snapshot keeps its contents when memory is later refilled or stored
    // to.
    return {std::vector<uint8_t>(c128mem_ram, c128mem_ram + C128MEM_RAM_SIZE),
            std::vector<uint8_t>(c128mem_colorram, c128mem_colorram + 2 * C128MEM_COLORRAM_SIZE),
            std::vector<uint8_t>(z80_bios_rom, z80_bios_rom + 0x1000)};
}

// A page either has a direct path for every address or for none.
TEST_F(Z80Mem, DirectReadsGiveWhatThePageFunctionsRead)
{
    for (const MapCase &c : MAP_CASES) {
        fill_memory();
        select_map(c);
        int direct_pages = 0;
        for (uint32_t page = 0; page < 0x100; page++) {
            uint8_t value = 0;
            bool direct = z80mem_read_direct(page << 8, &value);
            direct_pages += direct ? 1 : 0;
            for (uint32_t a = page << 8; a < (page + 1) << 8; a++) {
                // The answer for the first address of the page must hold for all 256, and where
                // the path is direct the value must match the page function.
                ASSERT_EQ(z80mem_read_direct(a, &value), direct) << c.name << " $" << std::hex << a;
                if (direct) {
                    ASSERT_EQ(value, z80mem_read_tab[page](static_cast<uint16_t>(a))) << c.name << " $" << std::hex << a;
                }
            }
        }
        // page zero and one (but under the BIOS), colour RAM and $FF00
        // keep their functions
        bool bios = (c.cr & 0xc0) == 0;
        bool io = (c.cr & 0x01) == 0;
        // With CR = $00 that makes 256 - 1 - 4 = 251 pages, as the BIOS pages can be read
        // directly. With CR = $BF it is 256 - 1 - 2 = 253.
        EXPECT_EQ(direct_pages, 0x100 - 1 - (bios ? 0 : 2) - (io ? 4 : 0)) << c.name;
    }
}

TEST_F(Z80Mem, DirectFetchGivesTheFourBytesThePageFunctionsRead)
{
    for (const MapCase &c : MAP_CASES) {
        fill_memory();
        select_map(c);
        int direct = 0;
        for (uint32_t pc = 0; pc < 0x10000; pc++) {
            uint32_t word = 0;
            // A refusal is allowed at any address; only a word that was delivered is compared.
            if (!z80mem_fetch4_direct(pc, &word)) {
                continue;
            }
            direct++;
            uint32_t expected = 0;
            for (uint32_t i = 0; i < 4; i++) {
                // The byte at pc goes into the lowest eight bits. The mask takes the bytes after
                // $FFFF from the bottom of memory.
                expected |= static_cast<uint32_t>(z80mem_read((pc + i) & 0xffff)) << (8 * i);
            }
            ASSERT_EQ(word, expected) << c.name << " $" << std::hex << pc;
        }
        // Keeps the test from passing because nearly all fetches were refused: more than half of
        // the addresses have to succeed.
        EXPECT_GT(direct, 0x8000) << c.name << ": RAM pages fetch directly";
    }
}

TEST_F(Z80Mem, DirectStoresChangeWhatThePageFunctionsChange)
{
    for (const MapCase &c : MAP_CASES) {
        fill_memory();
        select_map(c);
        const Memory before = memory_now();
        std::vector<bool> direct(0x10000);
        int direct_pages = 0;
        for (uint32_t a = 0; a < 0x10000; a++) {
            // The stored value depends on the address, so a byte that lands in the wrong cell of a
            // page is noticed.
            direct[a] = z80mem_store_direct(a, static_cast<uint8_t>(a ^ 0x5a));
            direct_pages += (direct[a] && (a & 0xff) == 0) ? 1 : 0;
        }
        const Memory fast = memory_now();
        // Both passes must start from the same contents. The selected map is left alone, and the
        // assertion below confirms that RAM is back to its first state.
        fill_memory();
        ASSERT_EQ(memory_now().ram, before.ram);
        for (uint32_t a = 0; a < 0x10000; a++) {
            if (direct[a]) {
                // Replays just the stores that the direct path accepted, in the same rising order,
                // so that addresses sharing a RAM cell leave the same last value in both passes.
                z80mem_store_tab[a >> 8](static_cast<uint16_t>(a), static_cast<uint8_t>(a ^ 0x5a));
            }
        }
        const Memory functions = memory_now();
        EXPECT_TRUE(fast.ram == functions.ram) << c.name;
        EXPECT_TRUE(fast.colour == functions.colour) << c.name;
        EXPECT_TRUE(fast.bios == functions.bios) << c.name;
        // Equal results would also come from two passes that did nothing, so RAM must differ from
        // its first state.
        EXPECT_FALSE(fast.ram == before.ram) << c.name << ": the stores reached RAM";
        // page zero, colour RAM and $FF00 store through their functions
        bool io = (c.cr & 0x01) == 0;
        // No term for the BIOS here, unlike the reads: pages zero and one store through their
        // functions in every map. That leaves 249 pages with I/O and 253 without.
        EXPECT_EQ(direct_pages, 0x100 - 3 - (io ? 4 : 0)) << c.name;
    }
}

} // namespace
