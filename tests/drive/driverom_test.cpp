// The DOS ROMs at drive init: none at all switches hardware-level drive
// emulation off and leaves units 8 and 9 without a drive; a 32 KiB 1541
// image fills the ROM copy once, a 16 KiB one both halves.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/drive/drivetest.h"
#include "tests/support/testsupport.h"

namespace {

void start_over(const std::string &directory)
{
    resources_init("C128");
    cmdline_init();
    sysfile_init("C128");
    sysfile_resources_init();
    iecbus_init();
    ASSERT_EQ(drive_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    ASSERT_EQ(resources_set_string("Directory", directory.c_str()), 0);
    drive_set_machine_parameter(985248);
}

TEST(DriveRoms, NoRomAtAllLeavesTheUnitsToTheVirtualDrive)
{
    test::TempDir dir;
    start_over(dir.path());
    test::DebugCapture log;
    EXPECT_EQ(drive_init(), -1);
    EXPECT_NE(log.joined().find("No ROM image found at all!  Hardware-level emulation is not available."),
              std::string::npos);
    // one warning names every type without its ROM
    EXPECT_NE(log.joined().find("DriveROM: Warning -  No drive ROM image found (1541, 1541-II, 1570, 1571, 1581, "
                                "2031, 2040, 3040, 4040, 1001/8050/8250): true drive emulation is not available."),
              std::string::npos)
        << log.joined();
    int value = -1;
    ASSERT_EQ(resources_get_int("Drive8Type", &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(drive_context[0]->enabled, 0);
    EXPECT_EQ(drive_rom_none_loaded, 1) << "the bus stays with the virtual drives";
    ASSERT_EQ(resources_get_int("DriveTrueEmulation", &value), 0);
    EXPECT_EQ(value, 1) << "the setting is the user's";
    EXPECT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1541), 0);
    EXPECT_EQ(drive_context[0]->enabled, 1);
    const uint32_t clk = *drive_context[0]->clk;
    maincpu_clk += 1000;
    drivecpu_execute_all(maincpu_clk);
    EXPECT_EQ(*drive_context[0]->clk, clk) << "but it never runs";
}

TEST(DriveRoms, A32KiB1541RomFillsTheCopyOnce)
{
    test::TempDir dir;
    {
        std::ofstream out(dir.file("dos1541"), std::ios::binary);
        for (int i = 0; i < 0x8000; i++) {
            out.put(static_cast<char>(i < 0x4000 ? 0x11 : 0x22));
        }
    }
    start_over(dir.path());
    test::DebugCapture log;
    ASSERT_EQ(drive_init(), 0);
    EXPECT_NE(log.joined().find("Unknown 1541 ROM image.  Sum: 835584."), std::string::npos) << log.joined();
    EXPECT_NE(log.joined().find("1571 ROM image not found.  Hardware-level 1571 emulation is not available."),
              std::string::npos);
    EXPECT_NE(log.joined().find("DriveROM: Warning -  No ROM image for the drive types 1541-II, 1570, 1571, 1581, "
                                "2031, 2040, 3040, 4040, 1001/8050/8250: true drive emulation of those types is "
                                "not available."),
              std::string::npos)
        << log.joined();
    EXPECT_EQ(drive_context[0]->drive->rom[0x0000], 0x11);
    EXPECT_EQ(drive_context[0]->drive->rom[0x4000], 0x22);
    EXPECT_EQ(drive_context[0]->type, DRIVE_TYPE_1541);
}

} // namespace
