// The machine's drive hooks: each family answers the ROM questions of its
// own drive types, and the 1571CR family's setting and option are
// registered through the hooks.
#include <gtest/gtest.h>

#include <string>

#include "core/cmdline.h"
#include "core/resources.h"
#include "drive/drive-families.h"
#include "drive/drive.h"
#include "machine/c128.h"

namespace {

class MachineDriveHooks : public ::testing::Test {
protected:
    void SetUp() override { drive_setup_contexts(); } // the units exist before any hook runs
};

TEST_F(MachineDriveHooks, RomReadIsAnsweredByTheTypesFamily)
{
    struct Case {
        int type;
        int expected;
    };
    const Case cases[] = {
        {DRIVE_TYPE_1541, 0}, // serial bus
        {DRIVE_TYPE_1571, 0},
        {DRIVE_TYPE_1573, 0}, // the C128D's 1571
        {DRIVE_TYPE_2031, 0}, // IEEE-488
        {DRIVE_TYPE_8250, 0},
        {9999, -1}, // a type no family knows
        {1234, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        uint8_t data = 0;
        EXPECT_EQ(machine_drive_rom_read(c.type, 0xc000, &data), c.expected);
    }
}

TEST_F(MachineDriveHooks, The1571crRomTakesOnlyItsOwnType)
{
    uint8_t data = 0;
    EXPECT_EQ(iec128dcr_rom_read(DRIVE_TYPE_1573, 0xc000, &data), 0);
    EXPECT_EQ(iec128dcr_rom_read(DRIVE_TYPE_1571, 0xc000, &data), -1);
    EXPECT_EQ(iec128dcr_rom_read(DRIVE_TYPE_1541, 0xc000, &data), -1);
    EXPECT_EQ(iec128dcr_rom_check_loaded(DRIVE_TYPE_NONE), 0);
    EXPECT_EQ(iec128dcr_rom_check_loaded(DRIVE_TYPE_1571), -1) << "the IEC family's type";
}

// The drive code registers the families' settings and options through the
// hooks, the 1571CR's among them.
TEST_F(MachineDriveHooks, DriveSettingsAndOptionsGoThroughTheHooks)
{
    resources_init("C128");
    cmdline_init();
    ASSERT_EQ(drive_resources_init(), 0);
    ASSERT_EQ(drive_cmdline_options_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    const char *name = nullptr;
    ASSERT_EQ(resources_get_string("DosName1571cr", &name), 0);
    EXPECT_STREQ(name, "d1571cr");
    int flag = -1;
    ASSERT_EQ(resources_get_int("RomsetDosName1571cr", &flag), 0);
    EXPECT_EQ(flag, 0);
    int ambiguous = 0;
    const CmdlineOption *option = cmdline_find_option("-dos1571cr", &ambiguous);
    ASSERT_NE(option, nullptr);
    EXPECT_STREQ(option->resource_name, "DosName1571cr");
    drive_resources_shutdown();
    cmdline_shutdown();
    resources_shutdown();
}

} // namespace
