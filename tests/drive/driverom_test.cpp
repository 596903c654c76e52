// The DOS ROMs at drive init: none at all switches hardware-level drive
// emulation off and leaves units 8 and 9 without a drive; a 32 KiB 1541
// image fills the ROM copy once, a 16 KiB one both halves.
#include <gtest/gtest.h>

#include <fstream>

#include "core/log.h"
#include "drive/drive-families.h"
#include "drive/driveimage.h"
#include "machine/c128.h"
#include "serial/iecbus.h"
#include "tests/drive/drivetest.h"
#include "tests/support/testsupport.h"

namespace {

// The settings registered over that ROM folder, the drive init not yet run.
void register_settings(const std::string &directory)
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

// The same afresh, as a new process starts.
void start_over(const std::string &directory)
{
    drivetest::stop();
    register_settings(directory);
}

class DriveRoms : public ::testing::Test {
protected:
    void TearDown() override { drivetest::stop(); }
};

TEST_F(DriveRoms, NoRomAtAllLeavesTheUnitsToTheVirtualDrive)
{
    test::TempDir dir;
    start_over(dir.path());
    test::DebugCapture log;
    EXPECT_EQ(drive_init(), -1);
    EXPECT_NE(log.joined().find("No ROM image found at all!  Hardware-level emulation is not available."),
              std::string::npos);
    // one warning names every type without its ROM
    EXPECT_NE(log.joined().find("DriveROM: Warning -  No drive ROM image found (1541, 1541-II, 1570, 1571, 1581, "
                                "1571CR, 2031, 2040, 3040, 4040, 1001/8050/8250): true drive emulation is not available."),
              std::string::npos)
        << log.joined();
    int value = -1;
    ASSERT_EQ(resources_get_int("Drive8Type", &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(drive_context[0]->enabled, 0);
    EXPECT_EQ(drive_rom_none_loaded, 1) << "the bus stays with the virtual drives";
    ASSERT_EQ(resources_get_int("DriveTrueEmulation", &value), 0);
    EXPECT_EQ(value, 1) << "the setting is the user's";
    // the ROM checks of every family say so once the load was tried, so
    // no type is offered (the drive dialog asks drive_check_type)
    for (int type : {DRIVE_TYPE_1541, DRIVE_TYPE_1571, DRIVE_TYPE_1581, DRIVE_TYPE_1573, DRIVE_TYPE_2031}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(machine_drive_rom_check_loaded(type), -1);
        EXPECT_EQ(drive_check_type(type, 0), 0);
    }
    EXPECT_EQ(machine_drive_rom_check_loaded(9999), -1);
    EXPECT_EQ(machine_drive_rom_check_loaded(DRIVE_TYPE_NONE), 0);
    EXPECT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1541), 0);
    EXPECT_EQ(drive_context[0]->enabled, 1);
    const uint32_t clk = *drive_context[0]->clk;
    maincpu_clk += 1000;
    drivecpu_execute_all(maincpu_clk);
    EXPECT_EQ(*drive_context[0]->clk, clk) << "but it never runs";
}

TEST_F(DriveRoms, A32KiB1541RomFillsTheCopyOnce)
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
                                "1571CR, 2031, 2040, 3040, 4040, 1001/8050/8250: true drive emulation of those types is "
                                "not available."),
              std::string::npos)
        << log.joined();
    EXPECT_EQ(drive_context[0]->drive->rom[0x0000], 0x11);
    EXPECT_EQ(drive_context[0]->drive->rom[0x4000], 0x22);
    EXPECT_EQ(drive_context[0]->type, DRIVE_TYPE_1541);
}

// The C128D's 1571 takes its own 32 KiB ROM, "DosName1571cr" (factory
// "d1571cr"); without it type 1573 is refused like any type without a ROM.
TEST_F(DriveRoms, The1571crTakesItsOwn32KiBRom)
{
    struct Case {
        const char *what;
        int size; // of the file d1571cr, 0 for none
        bool loaded;
    };
    const Case cases[] = {
        {"no file", 0, false},
        {"16 KiB is too short", 0x4000, false},
        {"32 KiB", 0x8000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        {
            std::ofstream out(dir.file("dos1541"), std::ios::binary);
            for (int i = 0; i < 0x4000; i++) {
                out.put(static_cast<char>(0x11));
            }
        }
        if (c.size) {
            std::ofstream out(dir.file("d1571cr"), std::ios::binary);
            for (int i = 0; i < c.size; i++) {
                out.put(static_cast<char>(i >> 8));
            }
        }
        start_over(dir.path());
        test::DebugCapture log;
        ASSERT_EQ(drive_init(), 0);
        const bool missing_logged =
            log.joined().find("IEC128DCRDriveROM: Error -  1571CR ROM image not found.  Hardware-level 1571CR "
                              "emulation is not available.")
            != std::string::npos;
        EXPECT_EQ(missing_logged, !c.loaded) << log.joined();
        EXPECT_EQ(machine_drive_rom_check_loaded(DRIVE_TYPE_1573), c.loaded ? 0 : -1);
        EXPECT_EQ(drive_check_type(DRIVE_TYPE_1573, 0), c.loaded ? 1 : 0);
        EXPECT_EQ(drive_check_type(DRIVE_TYPE_1571, 0), 0) << "the 1571's ROM is another file";
        if (c.loaded) {
            uint8_t byte = 0;
            EXPECT_EQ(machine_drive_rom_read(DRIVE_TYPE_1573, 0xc123, &byte), 0);
            EXPECT_EQ(byte, 0x41);
            EXPECT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1573), 0);
            EXPECT_EQ(drive_context[0]->type, DRIVE_TYPE_1573);
            EXPECT_EQ(drive_context[0]->drive->rom[0x4123], 0x41);
            EXPECT_EQ(drive_context[0]->drive->rom[0x7fff], 0x7f);
        }
    }
}

// The drive shutdown leaves the next init as a new process finds it: an
// init without any ROM no longer keeps the bus from the drives, and the
// ROM settings wait for that init again.
TEST_F(DriveRoms, AnInitAfterAShutdownGivesTheBusToTheDrivesAgain)
{
    test::TempDir empty;
    register_settings(empty.path());
    ASSERT_EQ(drive_init(), -1);
    EXPECT_NE(iecbus_unit_mode(8), IECBUS_MODE_TRUEDRIVE);
    drive_shutdown();
    log_close_all();

    register_settings(NUBO_DRIVE_TEST_ROMS_DIR);
    EXPECT_EQ(machine_drive_rom_check_loaded(DRIVE_TYPE_1571), 0) << "before the init every known type passes";
    test::DebugCapture log;
    ASSERT_EQ(drive_init(), 0);
    EXPECT_EQ(drive_rom_none_loaded, 0);
    EXPECT_EQ(iecbus_unit_mode(8), IECBUS_MODE_TRUEDRIVE) << "unit 8 is the true drive's";
    EXPECT_EQ(machine_drive_rom_check_loaded(DRIVE_TYPE_1571), -1);
    // the ROM messages under their own channels, opened again
    EXPECT_NE(log.joined().find("IECDriveROM: Error -  1571 ROM image not found."), std::string::npos)
        << log.joined();
    EXPECT_NE(log.joined().find("DriveROM: Warning -  No ROM image for the drive types 1541-II"), std::string::npos)
        << log.joined();
    const uint32_t clk = *drive_context[0]->clk;
    maincpu_clk += 1000;
    drivecpu_execute_all(maincpu_clk);
    EXPECT_GT(*drive_context[0]->clk, clk) << "and unit 8 runs";
}

// A ROM an init loaded is not there for the next init after a shutdown
// when its file is gone.
TEST_F(DriveRoms, AnInitAfterAShutdownLoadsOnlyTheRomsItFinds)
{
    test::TempDir first;
    test::TempDir second;
    for (const test::TempDir *dir : {&first, &second}) {
        test::write_file(dir->file("dos1541"), std::string(0x4000, '\x11'));
    }
    test::write_file(first.file("dos2040"), std::string(0x2000, '\x40'));
    register_settings(first.path());
    ASSERT_EQ(drive_init(), 0);
    EXPECT_EQ(machine_drive_rom_check_loaded(DRIVE_TYPE_2040), 0);
    drive_shutdown();
    log_close_all();

    register_settings(second.path());
    test::DebugCapture log;
    ASSERT_EQ(drive_init(), 0);
    EXPECT_NE(log.joined().find("IEEEDriveROM: Error -  2040 ROM image not found."), std::string::npos)
        << log.joined();
    EXPECT_EQ(machine_drive_rom_check_loaded(DRIVE_TYPE_2040), -1);
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_2040, 0), 0) << "no ROM, no 2040";
    EXPECT_EQ(machine_drive_rom_check_loaded(DRIVE_TYPE_1541), 0);
}

} // namespace
