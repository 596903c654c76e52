// The Z80's memory and I/O map: the BIOS under stores that reach RAM, the
// colour RAM of the I/O configurations, the chips behind the port pages and
// the log lines of unconnected ports.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/log.h"
#include "machine/c128mem.h"
#include "machine/mmu.h"
#include "tests/support/testsupport.h"
#include "z80/z80mem.h"

namespace {

class Z80Mem : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        c128mem_initialize_memory();
        ASSERT_EQ(z80mem_init(), 0);
        for (int a = 0; a < 0x1000; a++) {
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
        z80mem_config_set(config);
        EXPECT_EQ(z80mem_read(0x0000), 0x11) << config;
    }
}

TEST_F(Z80Mem, IoConfigurationsShowColourRamAt1000)
{
    z80mem_config_set(1);
    z80mem_store(0x1005, 0x0a);
    EXPECT_EQ(z80mem_read(0x1005) & 0x0f, 0x0a);
    EXPECT_EQ(z80mem_io_read(0xd805) & 0x0f, 0x0a) << "the same colour RAM at the ports";
    z80mem_config_set(0);
    z80mem_store(0x1005, 0x55);
    EXPECT_EQ(z80mem_read(0x1005), 0x55) << "RAM there without I/O";
    z80mem_config_set(1);
    EXPECT_EQ(z80mem_read(0x1005) & 0x0f, 0x0a);
}

TEST_F(Z80Mem, GuardEntryWrapsToTheBottom)
{
    for (int config = 0; config < 8; config++) {
        z80mem_config_set(config);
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
    EXPECT_EQ(z80mem_io_read_tab[0x100], z80mem_unconnected_io_read);
}

TEST_F(Z80Mem, MmuConfigurationSelectsTheZ80Map)
{
    mmu_reset();
    mmu_store(0xd500, 0x00); // I/O, bank 0
    EXPECT_EQ(z80mem_active_config(), 1);
    mmu_store(0xd500, 0x41); // no I/O, bank 1
    EXPECT_EQ(z80mem_active_config(), 2);
    mmu_store(0xd500, 0x80);
    EXPECT_EQ(z80mem_active_config(), 5);
}
} // namespace
