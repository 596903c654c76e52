// The machine's drive hooks: which drive families each one asks and how their
// results combine. The 1571CR's ROM family is not emulated yet: it is a
// placeholder that records its calls and returns what a case sets; the
// serial-bus, add-on and IEEE-488 families are real and leave no trace.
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
        {"resources_register", {}, [] { return machine_drive_resources_register(); }, "iec128dcr_resources_init",
         std::nullopt},
        {"resources_free", {}, [] { return call_void(machine_drive_resources_free); },
         "iec128dcr_resources_shutdown", std::nullopt},
        {"cmdline_options_register", {}, [] { return machine_drive_cmdline_options_register(); },
         "iec128dcr_cmdline_options_init", std::nullopt},
        {"init", {}, [drive] { machine_drive_init(drive); return 0; }, "iec128dcr_init", std::nullopt},
        {"rom_load", {}, [] { return call_void(machine_drive_rom_load); }, "iec128dcr_rom_load", std::nullopt},
        {"rom_setup_image", {}, [] { machine_drive_rom_setup_image(1); return 0; }, "iec128dcr_rom_setup_image(1)",
         std::nullopt},
        // a type no family knows: the 1571CR is asked, and nobody answers
        {"rom_read", {}, [] { return rom_read(9999); }, "iec128dcr_rom_read(9999,c000)", -1},
        // a serial-bus type is answered by its family before the 1571CR is asked
        {"rom_read: a serial-bus type", {}, [] { return rom_read(1541); }, "", 0},
        // an IEEE type: the 1571CR does not know it, the IEEE family answers
        {"rom_read: an IEEE type", {}, [] { return rom_read(2031); }, "iec128dcr_rom_read(2031,c000)", 0},
    };
    run(cases);
}

TEST_F(MachineDriveHooks, CombineFamilyResults)
{
    const std::vector<HookCase> cases = {
        // every call, OR: a failure of one family fails the hook
        {"register: the 1571CR fails", {{"iec128dcr_resources_init", -1}},
         [] { return machine_drive_resources_register(); }, "iec128dcr_resources_init", -1},
        {"options: the 1571CR fails", {{"iec128dcr_cmdline_options_init", -1}},
         [] { return machine_drive_cmdline_options_register(); }, "iec128dcr_cmdline_options_init", -1},
        // the 1571CR answers its own type
        {"rom_read: the 1571CR", {{"iec128dcr_rom_read", 0}}, [] { return rom_read(1573); },
         "iec128dcr_rom_read(1573,c000)", 0},
        {"rom_read: any result but 0 is no answer, and the hook gives -1", {{"iec128dcr_rom_read", -2}},
         [] { return rom_read(9999); }, "iec128dcr_rom_read(9999,c000)", -1},
        {"rom_check_loaded: the 1571CR", {{"iec128dcr_rom_check_loaded", 0}},
         [] { return machine_drive_rom_check_loaded(1573); }, "iec128dcr_rom_check_loaded(1573)", 0},
    };
    run(cases);
}

// The drive code registers the families' settings and options through the hooks.
TEST_F(MachineDriveHooks, DriveSettingsAndOptionsGoThroughTheHooks)
{
    drive_placeholder_set_result("iec128dcr_cmdline_options_init", -1);
    EXPECT_LT(drive_cmdline_options_init(), 0);
    EXPECT_EQ(std::string(drive_placeholder_trace()), "iec128dcr_cmdline_options_init");

    drive_placeholder_trace_begin();
    drive_resources_shutdown();
    EXPECT_EQ(std::string(drive_placeholder_trace()), "iec128dcr_resources_shutdown");
}

} // namespace
