// The MMU: register read-back and effects, configuration indexes, the $FF00
// window and the 40/80 column key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "expansion/reu.h"
#include "machine/c128mem.h"
#include "machine/c64pport.h"
#include "machine/functionrom.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/support/testsupport.h"
#include "z80/z80mem.h"

namespace {

// A one-byte REU stash armed to wait for a store to $FF00; reu_ran() tells
// whether it has run since (and clears the status).
void arm_reu()
{
    reu_io2_store(REU_LENGTH_LOW, 1);
    reu_io2_store(REU_LENGTH_HIGH, 0);
    reu_io2_store(REU_COMMAND, REU_CMD_EXECUTE);
}

bool reu_ran() { return (reu_io2_read(REU_STATUS) & REU_STATUS_END_OF_BLOCK) != 0; }

class Mmu : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(mmu_resources_register(), 0);
        ASSERT_EQ(mmu_cmdline_options_register(), 0);
        ASSERT_EQ(reu_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        mmu_init();
        c128mem_initialize_memory();
        main_interrupt_status->pending = 0;
        ASSERT_EQ(resources_set_int("REU", 1), 0);
        export_game = 0;
        export_exrom = 0;
    }
    void TearDown() override
    {
        // no cartridge lines stay asserted for the next machine
        export_game = 0;
        export_exrom = 0;
        reu_shutdown();
        reu_resources_shutdown();
        maincpu_int_status_free();
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }
};

TEST_F(Mmu, PlainRegistersReadBackWhatWasStored)
{
    // CR, PCR A-D, RCR and the page pointers keep the whole byte
    const int plain[] = {MMU_CR, MMU_PCRA, MMU_PCRB, MMU_PCRC, MMU_PCRD, MMU_RCR,
                         MMU_P0L, MMU_P0H, MMU_P1L, MMU_P1H};
    const uint8_t values[] = {0x00, 0x5a, 0xa5, 0x3e, 0x7f};
    for (int reg : plain) {
        for (uint8_t v : values) {
            mmu_store(static_cast<uint16_t>(0xd500 + reg), v);
            EXPECT_EQ(mmu_read(static_cast<uint16_t>(0xd500 + reg)), v) << "register " << reg << " value " << int(v);
        }
    }
}

TEST_F(Mmu, VersionRegisterAndMirrors)
{
    EXPECT_EQ(mmu_read(0xd50b), 0x20);
    mmu_store(0xd50b, 0x77); // index 11: ignored
    EXPECT_EQ(mmu_read(0xd50b), 0x20);
    for (int a = 0xd50c; a <= 0xd5ff; a++) {
        ASSERT_EQ(mmu_read(static_cast<uint16_t>(a)), 0xff) << std::hex << a;
    }
    // stores decode four address bits, reads eight
    mmu_store(0xd510, 0x3e);
    EXPECT_EQ(mmu_read(0xd500), 0x3e);
    EXPECT_EQ(mmu_read(0xd510), 0xff);
    mmu_store(0xd51f, 0x12); // index 15: ignored
    EXPECT_EQ(mmu_read(0xd500), 0x3e);
}

TEST_F(Mmu, ResetClearsRegistersButKeepsVersion)
{
    for (int i = 0; i <= MMU_P1H; i++) {
        if (i != MMU_MCR) {
            mmu_store(static_cast<uint16_t>(0xd500 + i), 0x11);
        }
    }
    mmu_reset();
    for (int i = 0; i <= MMU_P1H; i++) {
        EXPECT_EQ(mmu_register(i), 0) << "register " << i;
    }
    EXPECT_EQ(mmu_register(MMU_VERSION), 0x20);
}

TEST_F(Mmu, ConfigurationRegisterSelectsIndexesOfBothCpus)
{
    struct Case {
        uint8_t cr;
        int index;
        int z80;
    };
    const Case cases[] = {
        {0x00, 65, 1}, // BASIC low and high, editor, KERNAL, I/O, bank 0
        {0x01, 1, 0},  // the same without I/O
        {0x02, 64, 1}, // RAM at $4000
        {0x04, 67, 1}, // internal function ROM at $8000
        {0x08, 69, 1}, // external function ROM
        {0x0c, 71, 1}, // RAM at $8000
        {0x10, 73, 1}, // internal function ROM at $C000
        {0x20, 81, 1}, // RAM at $C000
        {0x3e, 94, 1}, // RAM everywhere, I/O on, bank 0
        {0x40, 97, 3}, // bank 1
        {0x7f, 62, 2}, // RAM everywhere, bank 1, no I/O
        {0x80, 65, 5}, // bit 7 only for the Z80
        {0xff, 62, 6},
    };
    for (const Case &c : cases) {
        mmu_store(0xd500, c.cr);
        EXPECT_EQ(c128mem_config, c.index) << "CR " << std::hex << int(c.cr);
        EXPECT_EQ(z80mem_active_config(), c.z80) << "CR " << std::hex << int(c.cr);
        EXPECT_EQ(c128mem_ram_bank, c128mem_ram + ((c.cr & 0x40) ? 0x10000 : 0)) << "CR " << std::hex << int(c.cr);
    }
}

TEST_F(Mmu, FfxxStoresLoadPreconfigurations)
{
    mmu_store(0xd501, 0x3f);
    mmu_store(0xd502, 0x7e);
    mmu_store(0xd503, 0x01);
    mmu_store(0xd504, 0x40);
    const uint8_t expected[] = {0x3f, 0x7e, 0x01, 0x40};
    for (int i = 1; i <= 4; i++) {
        mmu_store(0xd500, 0x00);
        arm_reu();
        mmu_ffxx_store(static_cast<uint16_t>(0xff00 + i), 0xaa); // the byte does not matter
        EXPECT_EQ(mmu_read(0xd500), expected[i - 1]) << "$FF0" << i;
        EXPECT_FALSE(reu_ran()) << "$FF0" << i << " starts no REU transfer";
    }
}

TEST_F(Mmu, FfxxStoreToFf00SetsCrAndStartsArmedTransfer)
{
    arm_reu();
    EXPECT_FALSE(reu_ran()) << "armed, it waits";
    mmu_ffxx_store(0xff00, 0x3e);
    EXPECT_EQ(mmu_read(0xd500), 0x3e);
    EXPECT_EQ(c128mem_config, 94);
    EXPECT_TRUE(reu_ran());
    arm_reu();
    mmu_store(0xd500, 0x00); // the I/O register starts nothing
    EXPECT_FALSE(reu_ran());
}

TEST_F(Mmu, FfxxReadsRegistersThenTheMappedRom)
{
    c128mem_kernal[0x1f05] = 0x4b;
    functionrom_internal[0x7f05] = 0x1f;
    c128mem_ram[0xff05] = 0x9a;
    mmu_store(0xd501, 0x11);
    mmu_store(0xd504, 0x44);
    struct Case {
        uint8_t cr;
        uint8_t ff05;
    };
    const Case cases[] = {{0x00, 0x4b}, {0x10, 0x1f}, {0x20, 0x9a}, {0x30, 0x9a}};
    for (const Case &c : cases) {
        mmu_store(0xd500, c.cr);
        EXPECT_EQ(mmu_ffxx_read(0xff00), c.cr);
        EXPECT_EQ(mmu_ffxx_read(0xff01), 0x11);
        EXPECT_EQ(mmu_ffxx_read(0xff04), 0x44);
        EXPECT_EQ(mmu_ffxx_read(0xff05), c.ff05) << "CR " << std::hex << int(c.cr);
        // the Z80's page $FF always sees RAM behind the registers
        EXPECT_EQ(mmu_ffxx_read_ram(0xff00), c.cr);
        EXPECT_EQ(mmu_ffxx_read_ram(0xff05), 0x9a);
    }
    mmu_store(0xd500, 0x00);
    mmu_ffxx_store(0xff05, 0x66);
    EXPECT_EQ(c128mem_ram[0xff05], 0x66) << "stores past $FF04 go to RAM";
}

TEST_F(Mmu, ModeRegisterReadBack)
{
    struct Case {
        uint8_t stored;
        int key;
        int game;
        int exrom;
        uint8_t read;
    };
    const Case cases[] = {
        {0x00, 1, 0, 0, 0xb0}, // no cartridge: bits 4-5 set; key up: bit 7
        {0x0f, 1, 0, 0, 0xbf},
        {0x09, 0, 0, 0, 0x39},
        {0x01, 1, 1, 0, 0xa1}, // GAME asserted clears bit 4
        {0x01, 1, 0, 1, 0x91}, // EXROM asserted clears bit 5
        {0xf1, 1, 1, 1, 0x81}, // stored bits 4-7 never read back
    };
    for (const Case &c : cases) {
        // leave C64 mode out of it: bit 6 would switch the configuration
        mmu_store(0xd505, c.stored & 0xbf);
        mmu_set_40_80_key(c.key, nullptr);
        export_game = c.game;
        export_exrom = c.exrom;
        EXPECT_EQ(mmu_read(0xd505), c.read) << "stored " << std::hex << int(c.stored);
    }
    mmu_store(0xd505, 0x41);
    EXPECT_EQ(mmu_read(0xd505) & 0x40, 0) << "bit 6 always reads 0";
}

TEST_F(Mmu, ModeRegisterBitZeroRequestsHandOverOnce)
{
    mmu_store(0xd505, 0x01); // the 8502 has the bus
    main_interrupt_status->pending = 0;
    mmu_store(0xd505, 0x00);
    EXPECT_TRUE(main_interrupt_status->pending & IK_CPU_SWITCH);
    main_interrupt_status->pending = 0;
    mmu_store(0xd505, 0x00);
    EXPECT_FALSE(main_interrupt_status->pending & IK_CPU_SWITCH) << "bit 0 unchanged: no request";
    mmu_store(0xd505, 0x01);
    EXPECT_FALSE(main_interrupt_status->pending & IK_CPU_SWITCH) << "back to the 8502: no request";
}

TEST_F(Mmu, C64ModeUsesTheC64ConfigurationAndKeepsTheZ80s)
{
    mmu_store(0xd500, 0x40); // Z80 configuration 3
    mmu_set_c64_config(7);
    EXPECT_EQ(c128mem_config, 97) << "C128 mode ignores the C64 configuration";
    mmu_store(0xd505, 0x41);
    EXPECT_EQ(c128mem_config, 128 + 7);
    EXPECT_EQ(z80mem_active_config(), 3);
    mmu_set_c64_config(0x1f);
    EXPECT_EQ(c128mem_config, 128 + 31);
    mmu_store(0xd500, 0x00); // CR no longer counts
    EXPECT_EQ(c128mem_config, 128 + 31);
    EXPECT_EQ(z80mem_active_config(), 3);
}

TEST_F(Mmu, RamConfigurationSetsCommonAreas)
{
    struct Case {
        uint8_t rcr;
        uint16_t bottom;
        uint16_t top;
    };
    const Case cases[] = {
        {0x00, 0, 0xffff},      {0x04, 0x0400, 0xffff}, {0x08, 0, 0xfbff},
        {0x0b, 0, 0xbfff},      {0x05, 0x1000, 0xffff}, {0x0e, 0x2000, 0xdfff},
        {0x0f, 0x4000, 0xbfff},
    };
    for (const Case &c : cases) {
        mmu_store(0xd506, c.rcr);
        EXPECT_EQ(c128mem_bottom_common_limit, c.bottom) << "RCR " << std::hex << int(c.rcr);
        EXPECT_EQ(c128mem_top_common_limit, c.top) << "RCR " << std::hex << int(c.rcr);
    }
}

TEST_F(Mmu, PagePointersMoveAtEveryStore)
{
    mmu_store(0xd508, 0x01); // P0H alone already moves page 0 to bank 1
    EXPECT_EQ(c128mem_zero_page, c128mem_ram + 0x10000);
    mmu_store(0xd507, 0x12);
    EXPECT_EQ(c128mem_zero_page, c128mem_ram + 0x11200);
    EXPECT_EQ(mmu_page_zero, c128mem_zero_page);
    mmu_store(0xd509, 0x34);
    EXPECT_EQ(c128mem_stack_page, c128mem_ram + 0x3400);
    mmu_store(0xd50a, 0xff); // only bit 0 of the high byte counts
    EXPECT_EQ(c128mem_stack_page, c128mem_ram + 0x13400);
    EXPECT_EQ(c128mem_zero_page, c128mem_ram + 0x11200);
}

TEST_F(Mmu, ColumnKeySettingAndOptions)
{
    int value = -1;
    ASSERT_EQ(resources_get_int("40/80ColumnKey", &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(mmu_read(0xd505) & 0x80, 0x80);

    const char *argv_80[] = {"nubo", "-80col", nullptr};
    int argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(argv_80)), 0);
    EXPECT_EQ(mmu_read(0xd505) & 0x80, 0) << "-80col: key down from the start";

    const char *argv_40[] = {"nubo", "-40col", nullptr};
    argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(argv_40)), 0);
    EXPECT_EQ(mmu_read(0xd505) & 0x80, 0x80);
}

TEST_F(Mmu, HostKeyTogglesTheColumnKey)
{
    test::DebugCapture capture;
    mmu_toggle_40_80_key();
    int value = -1;
    ASSERT_EQ(resources_get_int("40/80ColumnKey", &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_NE(capture.joined().find("40/80 column key pressed."), std::string::npos) << capture.joined();
    mmu_toggle_40_80_key();
    ASSERT_EQ(resources_get_int("40/80ColumnKey", &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_NE(capture.joined().find("40/80 column key released."), std::string::npos) << capture.joined();
}

TEST_F(Mmu, C64ModeRightAfterAResetMapsBasicKernalAndIo)
{
    // a program that left the port all RAM before the reset
    c64pport.direction = 0x07;
    c64pport.data = 0x00;
    c128mem_port_config_changed();
    ASSERT_EQ(mmu_c64_config(), 0);
    c128mem_initialize_memory();
    EXPECT_EQ(mmu_c64_config(), 7) << "the port's lines float high";
    EXPECT_LT(c128mem_config, C128MEM_C64_FIRST_CONFIG) << "C128 mode until the mode register says otherwise";
    mmu_store(0xd505, 0x40);
    EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 7);
}

} // namespace
