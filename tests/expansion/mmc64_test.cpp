// The MMC64 card reader: switched on by its settings and options, its BIOS
// in the ROML window, blocks of a card image read and written through the
// SPI register as an SD card answers CMD17 and CMD24 (the start token, the
// block length of data, a check value), the block length bounded, a block
// write that ends with its card, the registers and the BIOS written back
// through a temporary file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "expansion/mmc64.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/support/testsupport.h"
#include "video/vicii.h"

namespace {

std::string pattern(size_t size, int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) {
        s[i] = static_cast<char>((i * 13 + seed + (i >> 8)) & 0xff);
    }
    return s;
}

class Mmc64 : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(cartridge_port_reset_claims(), 0);
        ASSERT_EQ(cartridge_resources_init(), 0);
        ASSERT_EQ(mmc64_resources_init(), 0);
        ASSERT_EQ(cartridge_cmdline_options_init(), 0);
        ASSERT_EQ(mmc64_cmdline_options_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        vicii_test_set_bus_value(0x5a);
        c128mem_initialize_memory();
        bios = pattern(8194, 1);
        bios_path = dir.file("mmc64.bin");
        test::write_file(bios_path, bios);
        image = pattern(64 * 1024, 7);
        image_path = dir.file("card.img");
        test::write_file(image_path, image);
    }

    void TearDown() override
    {
        resources_set_int("MMC64", 0);
        machine_main_alarms_shutdown();
        c128mem_initialize_memory();
        cmdline_shutdown();
        mmc64_resources_shutdown();
        cartridge_resources_shutdown();
        resources_shutdown();
        cartridge_port_reset_claims();
        log_close_all();
    }

    void enable_by_options(void)
    {
        std::vector<std::string> args = {"nubo", "-mmc64bios", bios_path, "-mmc64image", image_path, "-mmc64"};
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        ASSERT_EQ(cmdline_parse(&argc, argv.data()), 0);
        int on = 0;
        ASSERT_EQ(resources_get_int("MMC64", &on), 0);
        ASSERT_EQ(on, 1);
        ASSERT_EQ(mmc64_enabled, 1);
    }

    static void spi(uint8_t v) { mmc64_io2_store(0xdf10, v); }
    static uint8_t spi_in(void) { return mmc64_io2_read(0xdf10); }
    // A command frame: $FF, the command, a 32-bit argument, a check byte,
    // two more and the byte that completes it ($50 takes one byte less).
    static void command(uint8_t cmd, uint32_t argument)
    {
        uint8_t frame[10] = {0xff, cmd, static_cast<uint8_t>(argument >> 24), static_cast<uint8_t>(argument >> 16),
                             static_cast<uint8_t>(argument >> 8), static_cast<uint8_t>(argument), 0x95, 0x00, 0x00,
                             0x00};
        int length = cmd == 0x50 ? 9 : 10;
        for (int i = 0; i < length; i++) {
            spi(frame[i]);
        }
    }
    static std::string receive(size_t n)
    {
        std::string s;
        for (size_t i = 0; i < n; i++) {
            s += static_cast<char>(spi_in());
        }
        return s;
    }

    test::TempDir dir;
    std::string bios, bios_path, image, image_path;
};

TEST_F(Mmc64, OptionsSwitchItOnAndTheBiosShowsAtRoml)
{
    enable_by_options();
    EXPECT_EQ(export_exrom, 1);
    EXPECT_STREQ(cartridge_port_roml_owner(), "MMC64");
    // an 8194-byte BIOS: bytes 2-8193 at $8000-$9FFF
    EXPECT_EQ(cartridge_roml_read(0x8000), static_cast<uint8_t>(bios[2]));
    EXPECT_EQ(cartridge_roml_read(0x9fff), static_cast<uint8_t>(bios[8193]));
    // and through the C64 memory map, EXROM asserted
    mmu_store(0xd505, 0x40);
    c128mem_store(0x0000, 0x2f);
    c128mem_store(0x0001, 0x37);
    EXPECT_EQ(c128mem_read(0x8005), static_cast<uint8_t>(bios[7]));
    EXPECT_EQ(mmc64_io2_read(0xdf13), 0x64);
    EXPECT_EQ(mmc64_io2_read(0xdf12), 0x06) << "a card, writable, no flash jumper";
    mmc64_io2_store(0xdf11, 0x02);
    EXPECT_EQ(mmc64_io2_read(0xdf13), 1) << "revision A";
    ASSERT_EQ(resources_set_int("MMC64_revision", 1), 0);
    EXPECT_EQ(mmc64_io2_read(0xdf13), 2);
    // bit 0 takes the BIOS out of the window: the RAM under it shows
    c128mem_ram[0x8123] = 0x3c;
    mmc64_io2_store(0xdf11, 0x01);
    EXPECT_EQ(export_exrom, 0);
    EXPECT_EQ(mmc64_roml_read(0x8123), 0x3c);

    ASSERT_EQ(resources_set_int("MMC64", 0), 0);
    EXPECT_EQ(mmc64_enabled, 0);
    EXPECT_EQ(cartridge_port_roml_owner(), nullptr);
}

TEST_F(Mmc64, RefusedWithoutAGoodBios)
{
    test::write_file(bios_path, std::string(8000, 'x'));
    ASSERT_EQ(resources_set_string("MMC64BIOSfilename", bios_path.c_str()), 0);
    EXPECT_EQ(resources_set_int("MMC64", 1), -1);
    EXPECT_EQ(mmc64_enabled, 0);
    EXPECT_EQ(cartridge_port_roml_owner(), nullptr);
}

TEST_F(Mmc64, SwitchingOffWhenOffLeavesTheCartridgeLines)
{
    export_exrom = 1; // as a plugged-in cartridge holds it
    ASSERT_EQ(resources_set_int("MMC64", 0), 0);
    EXPECT_EQ(export_exrom, 1);
    export_exrom = 0;
}

// An SD card answers CMD17 with the token $FE, exactly the block length of
// data bytes and a 16-bit check value; with control bit 6 two tokens come.
TEST_F(Mmc64, BlockReadGivesTheWholeBlock)
{
    enable_by_options();
    struct {
        uint8_t control;
        uint32_t block, address;
        std::string head, tail; // before and after the data
    } cases[] = {
        {0x00, 512, 0x400, "\xfe", std::string("\x00\x01\x01\x01", 4)},
        {0x40, 512, 0x1234, "\xfe\xfe", std::string("\x00\x01\x00\x00", 4)},
        {0x00, 16, 0xfff0, "\xfe", std::string("\x00\x01\x01", 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        mmc64_io2_store(0xdf11, c.control);
        command(0x50, c.block);
        command(0x51, c.address);
        EXPECT_EQ(receive(c.head.size()), c.head);
        EXPECT_EQ(receive(c.block), image.substr(c.address, c.block));
        EXPECT_EQ(receive(c.tail.size()), c.tail);
    }
}

TEST_F(Mmc64, BlockLengthBeyondTheCardIsRefused)
{
    enable_by_options();
    for (uint32_t size : {0xfffffffeu, 0xfffffffbu, 0x10000u, MMC64_BLOCK_MAX + 1u}) {
        SCOPED_TRACE(size);
        command(0x50, 32);
        command(0x50, size); // refused: 32 stays
        command(0x51, 0x100);
        EXPECT_EQ(spi_in(), 0xfe);
        EXPECT_EQ(receive(32), image.substr(0x100, 32));
        EXPECT_EQ(receive(3), std::string("\x00\x01\x01", 3)) << "the read sequence ends";
    }
}

TEST_F(Mmc64, BlockWriteStoresTheBlock)
{
    enable_by_options();
    std::string block = pattern(512, 99);
    command(0x58, 0x2000);
    spi(0x12); // dropped until the start token
    spi(0xfe);
    for (char c : block) {
        spi(static_cast<uint8_t>(c));
    }
    spi(0xaa); // the check value
    spi(0xbb);
    EXPECT_EQ(spi_in(), 0xff) << "data accepted";
    EXPECT_EQ(spi_in(), 0x00);
    // the card reads it back, and the file holds it
    command(0x51, 0x2000);
    EXPECT_EQ(spi_in(), 0xfe);
    EXPECT_EQ(receive(512), block);
    ASSERT_EQ(resources_set_int("MMC64", 0), 0);
    std::string after = test::read_file(image_path);
    ASSERT_EQ(after.size(), image.size());
    EXPECT_EQ(after.substr(0x2000, 512), block);
    EXPECT_EQ(after.substr(0, 0x2000), image.substr(0, 0x2000));
    EXPECT_EQ(after.substr(0x2200), image.substr(0x2200));
}

TEST_F(Mmc64, BlockWritePastTheImageEndIsDiscarded)
{
    enable_by_options();
    for (uint32_t address : {0xfe01u, 0x10000u, 0xfffffe00u}) {
        SCOPED_TRACE(address);
        command(0x58, address);
        spi(0xfe);
        for (int i = 0; i < 512; i++) {
            spi(0x11);
        }
        spi(0);
        spi(0);
        EXPECT_EQ(spi_in(), 0xff);
    }
    ASSERT_EQ(resources_set_int("MMC64", 0), 0);
    EXPECT_EQ(test::read_file(image_path), image) << "the image neither changed nor grew";
}

TEST_F(Mmc64, ReadOnlyCardDiscardsWrites)
{
    ASSERT_EQ(resources_set_int("MMC64_RO", 1), 0);
    enable_by_options();
    EXPECT_EQ(mmc64_io2_read(0xdf12) & 0x10, 0x10);
    command(0x58, 0);
    spi(0xfe);
    for (int i = 0; i < 512; i++) {
        spi(0x00);
    }
    spi(0);
    spi(0);
    EXPECT_EQ(spi_in(), 0xff);
    ASSERT_EQ(resources_set_int("MMC64", 0), 0);
    EXPECT_EQ(test::read_file(image_path), image);
}

// A block write begun on card A, then the card changed under it or made
// read-only: none of the rest of the block reaches a card.
TEST_F(Mmc64, BlockWriteEndsWithTheCardItBeganOn)
{
    const std::string card_b = pattern(64 * 1024, 33);
    const std::string path_b = dir.file("cardb.img");
    struct Case {
        const char *what;
        int change; // 0 off, read-only, card B, on; 1 card B named while on; 2 read-only while on
    };
    const Case cases[] = {
        {"unit off, read-only, card B, unit on", 0},
        {"card B named while the unit is on", 1},
        {"read-only inside the block", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::write_file(image_path, image);
        test::write_file(path_b, card_b);
        ASSERT_EQ(resources_set_int("MMC64_RO", 0), 0);
        ASSERT_EQ(resources_set_string("MMC64imagefilename", image_path.c_str()), 0);
        ASSERT_EQ(resources_set_string("MMC64BIOSfilename", bios_path.c_str()), 0);
        ASSERT_EQ(resources_set_int("MMC64", 1), 0);
        command(0x58, 512);
        spi(0xfe);
        for (int i = 0; i < 16; i++) {
            spi(0x77);
        }
        if (c.change == 0) {
            ASSERT_EQ(resources_set_int("MMC64", 0), 0);
            ASSERT_EQ(resources_set_int("MMC64_RO", 1), 0);
            ASSERT_EQ(resources_set_string("MMC64imagefilename", path_b.c_str()), 0);
            ASSERT_EQ(resources_set_int("MMC64", 1), 0);
        } else if (c.change == 1) {
            ASSERT_EQ(resources_set_string("MMC64imagefilename", path_b.c_str()), 0);
        } else {
            ASSERT_EQ(resources_set_int("MMC64_RO", 1), 0);
        }
        // the program's remaining bytes of the block and its check value
        for (int i = 16; i < 512; i++) {
            spi(0x77);
        }
        spi(0);
        spi(0);
        ASSERT_EQ(resources_set_int("MMC64", 0), 0);
        EXPECT_EQ(test::read_file(path_b), card_b) << "card B unchanged";
        std::string want_a = image;
        want_a.replace(512, 16, std::string(16, '\x77'));
        EXPECT_EQ(test::read_file(image_path), want_a) << "card A holds the 16 bytes stored before the change, no more";
    }
}

TEST_F(Mmc64, ResetResponsesAndUnlock)
{
    enable_by_options();
    command(0x40, 0);
    EXPECT_EQ(receive(7), std::string("\x00\x01\x01\x00\x01\x01\x00", 7));
    // $55, $AA unlocks bit 7; the unit leaves the window, its registers still read
    mmc64_io2_store(0xdf13, 0x55);
    mmc64_io2_store(0xdf13, 0xaa);
    mmc64_io2_store(0xdf11, 0x80);
    EXPECT_EQ(mmc64_io2_read(0xdf11), 0x80);
    c128mem_ram[0x8000] = 0x77;
    EXPECT_EQ(cartridge_roml_read(0x8000), 0x77);
    mmc64_io2_store(0xdf11, 0x00); // ignored while disabled
    EXPECT_EQ(mmc64_io2_read(0xdf11), 0x80);
    mmc64_io2_store(0xdf13, 0x0a);
    mmc64_io2_store(0xdf13, 0x1c);
    EXPECT_EQ(cartridge_roml_read(0x8000), static_cast<uint8_t>(bios[2]));
    // the clock port moves with bit 3 and is switched by its enable register
    mmc64_io2_store(0xdf11, 0x08);
    EXPECT_EQ(mmc64_hw_clockport, 0xdf22);
    mmc64_clockport_enable_store(0x00);
    EXPECT_EQ(mmc64_clockport_enabled, 0);
    mmc64_clockport_enable_store(0x01);
    EXPECT_EQ(mmc64_clockport_enabled, 1);
}

TEST_F(Mmc64, ChangedBiosIsSavedThroughATemporaryFile)
{
    ASSERT_EQ(resources_set_int("MMC64_bios_write", 1), 0);
    enable_by_options();
    struct stat before;
    ASSERT_EQ(stat(bios_path.c_str(), &before), 0);
    mmc64_bios_changed();
    ASSERT_EQ(resources_set_int("MMC64", 0), 0);
    struct stat after;
    ASSERT_EQ(stat(bios_path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed over the old one";
    EXPECT_EQ(test::read_file(bios_path), bios) << "all 8194 bytes written back";
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        files++;
    }
    EXPECT_EQ(files, 2) << "no temporary file left beside the BIOS";
}

} // namespace
