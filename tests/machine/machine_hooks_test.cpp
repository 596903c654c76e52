// The machine's drive hooks: which drive families each one asks, in which
// order, and how their results combine. The families not emulated yet (the
// 1571CR's ROM, the IEEE-488 drives, the add-ons) are placeholders that
// record their calls and return what a case sets; the serial-bus family and
// VIA2 are real and leave no trace.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drive/drive-families.h"
#include "drive/drive.h"
#include "machine/c128.h"

namespace {

DriveContext test_drive;

struct HookCase {
    const char *what;
    std::vector<std::pair<const char *, int>> results; // set before the call
    std::function<int()> call;                         // void hooks give 0
    const char *trace;                                 // the family calls made
    std::optional<int> expected;                       // none for void hooks
};

int call_void(void (*hook)(void))
{
    hook();
    return 0;
}

int rom_read(int type)
{
    uint8_t data = 0;
    return machine_drive_rom_read(type, 0xc000, &data);
}

class MachineDriveHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        drive_setup_contexts(); // the units exist before any hook runs
        drive_placeholder_trace_begin();
    }
    void TearDown() override { drive_placeholder_trace_end(); }

    static void run(const std::vector<HookCase> &cases)
    {
        for (const HookCase &c : cases) {
            SCOPED_TRACE(c.what);
            drive_placeholder_trace_begin();
            for (const auto &[name, result] : c.results) {
                drive_placeholder_set_result(name, result);
            }
            const int result = c.call();
            EXPECT_EQ(std::string(drive_placeholder_trace()), c.trace);
            if (c.expected) {
                EXPECT_EQ(result, *c.expected);
            }
        }
    }
};

TEST_F(MachineDriveHooks, ForwardToFamiliesInOrder)
{
    DriveContext *drive = &test_drive;
    const std::vector<HookCase> cases = {
        {"resources_register", {}, [] { return machine_drive_resources_register(); },
         "drive_addon_resources_init iec128dcr_resources_init ieee_drive_resources_init", std::nullopt},
        {"resources_free", {}, [] { return call_void(machine_drive_resources_free); },
         "iec128dcr_resources_shutdown drive_addon_resources_shutdown ieee_drive_resources_shutdown",
         std::nullopt},
        {"cmdline_options_register", {}, [] { return machine_drive_cmdline_options_register(); },
         "iec128dcr_cmdline_options_init drive_addon_cmdline_options_init ieee_drive_cmdline_options_init",
         std::nullopt},
        {"init", {}, [drive] { machine_drive_init(drive); return 0; },
         "iec128dcr_init drive_addon_init ieee_drive_init", std::nullopt},
        {"shutdown", {}, [drive] { machine_drive_shutdown(drive); return 0; },
         "ieee_drive_shutdown", std::nullopt},
        {"reset", {}, [drive] { machine_drive_reset(drive); return 0; },
         "drive_addon_reset ieee_drive_reset", std::nullopt},
        {"mem_init", {}, [drive] { machine_drive_mem_init(drive, 1571); return 0; },
         "drive_addon_mem_init(1571) ieee_drive_mem_init(1571)", std::nullopt},
        {"setup_context", {}, [drive] { machine_drive_setup_context(drive); return 0; },
         "ieee_drive_setup_context", std::nullopt},

        {"rom_load", {}, [] { return call_void(machine_drive_rom_load); },
         "iec128dcr_rom_load ieee_drive_rom_load", std::nullopt},
        {"rom_setup_image", {}, [] { machine_drive_rom_setup_image(1); return 0; },
         "iec128dcr_rom_setup_image(1) ieee_drive_rom_setup_image(1)",
         std::nullopt},
        // a type the serial-bus family does not know: every other one is asked
        {"rom_read", {}, [] { return rom_read(2031); },
         "iec128dcr_rom_read(2031,c000) ieee_drive_rom_read(2031,c000)", -1},
        {"rom_check_loaded", {}, [] { return machine_drive_rom_check_loaded(2031); },
         "iec128dcr_rom_check_loaded(2031) ieee_drive_rom_check_loaded(2031)", -1},
        // a serial-bus type is answered by its family: nobody else is asked
        {"rom_read: a serial-bus type", {}, [] { return rom_read(1541); }, "", 0},
        {"snapshot_read", {}, [drive] { return machine_drive_snapshot_read(drive, nullptr); },
         "ieee_drive_snapshot_read", 0},
        {"snapshot_write", {}, [drive] { return machine_drive_snapshot_write(drive, nullptr); },
         "ieee_drive_snapshot_write", 0},
        // no controller takes an image yet
        {"image_attach", {}, [] { return machine_drive_image_attach(nullptr, 8); }, "ieee_drive_image_attach(8)",
         -1},
        {"image_detach", {}, [] { return machine_drive_image_detach(nullptr, 9); }, "ieee_drive_image_detach(9)",
         -1},
    };
    run(cases);
}

TEST_F(MachineDriveHooks, CombineFamilyResults)
{
    DriveContext *drive = &test_drive;
    const std::vector<HookCase> cases = {
        // every call, OR: a failure early or late does not stop the others
        {"register: the last family fails", {{"ieee_drive_resources_init", -1}},
         [] { return machine_drive_resources_register(); },
         "drive_addon_resources_init iec128dcr_resources_init ieee_drive_resources_init", -1},
        {"options: the 1571CR fails", {{"iec128dcr_cmdline_options_init", -1}},
         [] { return machine_drive_cmdline_options_register(); },
         "iec128dcr_cmdline_options_init drive_addon_cmdline_options_init ieee_drive_cmdline_options_init", -1},
        {"options: the add-ons fail", {{"drive_addon_cmdline_options_init", -1}},
         [] { return machine_drive_cmdline_options_register(); },
         "iec128dcr_cmdline_options_init drive_addon_cmdline_options_init ieee_drive_cmdline_options_init", -1},

        // the first family that knows the type answers; the later are not asked
        {"rom_read: the 1571CR", {{"iec128dcr_rom_read", 0}}, [] { return rom_read(1573); },
         "iec128dcr_rom_read(1573,c000)", 0},
        {"rom_read: a type only the IEEE family knows", {{"ieee_drive_rom_read", 0}}, [] { return rom_read(2031); },
         "iec128dcr_rom_read(2031,c000) ieee_drive_rom_read(2031,c000)", 0},
        {"rom_read: any result but 0 is no answer, and the hook gives -1",
         {{"iec128dcr_rom_read", -2}, {"ieee_drive_rom_read", 5}}, [] { return rom_read(9999); },
         "iec128dcr_rom_read(9999,c000) ieee_drive_rom_read(9999,c000)", -1},
        {"rom_check_loaded: the 1571CR", {{"iec128dcr_rom_check_loaded", 0}},
         [] { return machine_drive_rom_check_loaded(1573); }, "iec128dcr_rom_check_loaded(1573)", 0},
        {"rom_check_loaded: a type only the IEEE family knows", {{"ieee_drive_rom_check_loaded", 0}},
         [] { return machine_drive_rom_check_loaded(8050); },
         "iec128dcr_rom_check_loaded(8050) ieee_drive_rom_check_loaded(8050)", 0},

        // the first failure stops, and gives -1 whatever its value
        {"snapshot_read: the IEEE part fails", {{"ieee_drive_snapshot_read", -2}},
         [drive] { return machine_drive_snapshot_read(drive, nullptr); }, "ieee_drive_snapshot_read", -1},
        {"snapshot_write: the IEEE part fails", {{"ieee_drive_snapshot_write", -1}},
         [drive] { return machine_drive_snapshot_write(drive, nullptr); }, "ieee_drive_snapshot_write", -1},

        // both controllers are offered the image
        {"attach: only the IEEE drive takes it", {{"ieee_drive_image_attach", 0}},
         [] { return machine_drive_image_attach(nullptr, 8); }, "ieee_drive_image_attach(8)", 0},
        {"detach: only the IEEE drive gives it up", {{"ieee_drive_image_detach", 0}},
         [] { return machine_drive_image_detach(nullptr, 9); }, "ieee_drive_image_detach(9)", 0},
    };
    run(cases);
}

// The drive code registers the families' settings and options through the hooks.
TEST_F(MachineDriveHooks, DriveSettingsAndOptionsGoThroughTheHooks)
{
    drive_placeholder_set_result("ieee_drive_cmdline_options_init", -1);
    EXPECT_LT(drive_cmdline_options_init(), 0);
    EXPECT_EQ(std::string(drive_placeholder_trace()),
              "iec128dcr_cmdline_options_init drive_addon_cmdline_options_init ieee_drive_cmdline_options_init");

    drive_placeholder_trace_begin();
    drive_resources_shutdown();
    EXPECT_EQ(std::string(drive_placeholder_trace()),
              "iec128dcr_resources_shutdown drive_addon_resources_shutdown ieee_drive_resources_shutdown");
}

} // namespace
