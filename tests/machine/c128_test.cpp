// The machine layer: PAL/NTSC timing and its change, the machine's settings
// and options, the raster position for the monitor, the machine snapshot and
// the machine hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/sysfile.h"
#include "core/translate.h"
#include "core/traps.h"
#include "core/vsync.h"
#include "expansion/acia.h"
#include "expansion/cart/cartridge-types.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/cia.h"
#include "machine/c128rom.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "video/vicii.h"

namespace {

// Base fixture for every test here: it registers the whole machine without initialising it, so
// settings, options and timing work while no ROM is loaded. The temporary directory and both
// environment overrides are members, so they exist before SetUp runs and outlast TearDown.
class C128Machine : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        // Drops a reset request left over from registration, so that reset_requested() later tells
        // only of what the test itself did.
        clear_reset();
    }
    // Runs also after tests that have shut the machine down themselves, so the shutdown has to
    // bear being called twice.
    void TearDown() override { test::WholeMachine::shut_down(); }

    // Masks out the reset bit alone; other pending sources, such as an NMI, stay as they are.
    static void clear_reset() { main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET); }
    static bool reset_requested() { return (main_interrupt_status->pending & IK_RESET) != 0; }

    // A failed lookup is reported with EXPECT, because the ASSERT macros need a function returning
    // void. An untouched value then comes back as -12345, which no test expects, so the caller's
    // comparison fails as well.
    static int setting(const char *name)
    {
        int value = -12345;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }

    // Takes the arguments by value because the argv entries point straight into these strings,
    // which the parser gets as writable char pointers. They live until the call returns.
    static int parse(std::vector<std::string> args)
    {
        // The program name has to go in before any pointer is taken: inserting moves the strings
        // and may reallocate the vector, which would leave earlier pointers dangling.
        args.insert(args.begin(), "nubo");
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        // Ends the array with a null pointer, as argv does in main(). argc comes from args and so
        // leaves it out: {"-speed", "50"} gives argc 3 and four entries.
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        return cmdline_parse(&argc, argv.data());
    }

    // Must stay declared before the two environment members, whose initialisers call dir_.path().
    // Destruction runs the other way round, so the directory goes last.
    test::TempDir dir_;
    test::ScopedEnv data_home_{"XDG_DATA_HOME", (dir_.path() + "/share").c_str()};
    test::ScopedEnv config_home_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
};

TEST_F(C128Machine, FactoryValuesSelectPalTiming)
{
    // The figures hang together: 63 cycles times 312 lines is 19656 cycles a frame, and 985248 /
    // 19656 is about 50.12 frames a second.
    EXPECT_EQ(machine_timing.cycles_per_line, 63u);
    EXPECT_EQ(machine_timing.screen_lines, 312u);
    EXPECT_EQ(machine_timing.cycles_per_frame, 19656);
    EXPECT_EQ(machine_timing.cycles_per_second, 985248);
    EXPECT_DOUBLE_EQ(machine_timing.frames_per_second, 985248.0 / 19656.0);
    EXPECT_EQ(machine_get_cycles_per_second(), 985248);
    EXPECT_EQ(main_clock_guard->base, 19656u);
    EXPECT_DOUBLE_EQ(vsync_get_refresh_frequency(), 985248.0 / 19656.0);
    // The guard may lower the clock only by whole frames. That leaves the clock's remainder within
    // a frame unchanged, and the raster position is worked out from that remainder.
    EXPECT_EQ(clock_guard_sub_amount(main_clock_guard) % 19656, 0u);
}

TEST_F(C128Machine, NtscSwitchTellsTheModulesAndHardResets)
{
    // Setting the standard is enough to update the timing record, the clock guard and the vsync
    // rate. Here 65 * 263 = 17095 cycles a frame, and 1022730 / 17095 is about 59.826 frames a
    // second.
    ASSERT_EQ(resources_set_int("MachineVideoStandard", MACHINE_SYNC_NTSC), 0);
    EXPECT_EQ(machine_timing.cycles_per_line, 65u);
    EXPECT_EQ(machine_timing.screen_lines, 263u);
    EXPECT_EQ(machine_timing.cycles_per_frame, 17095);
    EXPECT_EQ(machine_timing.cycles_per_second, 1022730);
    EXPECT_NEAR(machine_timing.frames_per_second, 59.826, 0.001);
    EXPECT_EQ(main_clock_guard->base, 17095u);
    EXPECT_EQ(clock_guard_sub_amount(main_clock_guard) % 17095, 0u);
    EXPECT_DOUBLE_EQ(vsync_get_refresh_frequency(), 1022730.0 / 17095.0);
    EXPECT_TRUE(reset_requested());

    // The pending bit stays set until something clears it, so without this the next check would
    // still see the reset of the first switch.
    clear_reset();
    ASSERT_EQ(resources_set_int("MachineVideoStandard", MACHINE_SYNC_NTSC), 0);
    EXPECT_FALSE(reset_requested()) << "the same value again must not reset";

    ASSERT_EQ(resources_set_int("MachineVideoStandard", MACHINE_SYNC_PAL), 0);
    EXPECT_EQ(machine_timing.cycles_per_frame, 19656);
    EXPECT_TRUE(reset_requested());
}

TEST_F(C128Machine, RefusedValuesLeaveTheSettings)
{
    // "kept" is the value the setting must still have after the refusal. It equals the factory
    // value, since nothing is stored before the loop.
    struct Case {
        const char *name;
        int value;
        int kept;
    } cases[] = {
        {"MachineVideoStandard", 0, MACHINE_SYNC_PAL},
        {"MachineVideoStandard", 1, MACHINE_SYNC_PAL},
        {"MachineType", 7, 0},
        {"MachineType", -1, 0},
        {"SidStereoAddressStart", 0xd7e1, 0xde00},
        {"SidStereoAddressStart", 0xe000, 0xde00},
    };
    for (const Case &c : cases) {
        EXPECT_LT(resources_set_int(c.name, c.value), 0) << c.name << " " << c.value;
        EXPECT_EQ(setting(c.name), c.kept) << c.name;
    }
    EXPECT_EQ(machine_timing.cycles_per_frame, 19656);
    // An accepted address at the end shows that the setter does not simply refuse everything.
    EXPECT_EQ(resources_set_int("SidStereoAddressStart", 0xd420), 0);
    EXPECT_EQ(setting("SidStereoAddressStart"), 0xd420);
}

TEST_F(C128Machine, Ieee488IsRefusedWhileTheReuIsOn)
{
    // The REU blocks only switching the interface on: storing 0 still succeeds while it is
    // enabled. Once it is off, a nonzero value such as 5 is accepted and stored as 1.
    ASSERT_EQ(resources_set_int("REU", 1), 0);
    EXPECT_LT(resources_set_int("IEEE488", 1), 0);
    EXPECT_EQ(setting("IEEE488"), 0);
    EXPECT_EQ(resources_set_int("IEEE488", 0), 0);
    ASSERT_EQ(resources_set_int("REU", 0), 0);
    EXPECT_EQ(resources_set_int("IEEE488", 5), 0);
    EXPECT_EQ(setting("IEEE488"), 1);
}

TEST_F(C128Machine, SettingsKeepTheirRegisteredNames)
{
    // The names are matched letter by letter against what is registered, so the spelling in this
    // table is part of the check. -1 is the value the other tests write as MACHINE_SYNC_PAL.
    struct Case {
        const char *name;
        int factory;
    } cases[] = {
        {"MachineVideoStandard", -1}, {"MachineType", 0},           {"RomsetChargenIntName", 0},
        {"RomseChargenDENamet", 0},   {"RomsetChargenFRName", 0},   {"RomsetChargenSEName", 0},
        {"RomsetKernalIntName", 0},   {"RomsetKernalDEName", 0},    {"RomsetKernalFIName", 0},
        {"RomsetKernalFRName", 0},    {"RomsetKernalITName", 0},    {"RomsetKernalNOName", 0},
        {"RomsetKernalSEName", 0},    {"RomsetBasicLoName", 0},     {"RomsetBasicHiName", 0},
        {"RomsetKernal64Name", 0},    {"RomsetBasic64Name", 0},     {"IEEE488", 0},
        {"EmuID", 0},                 {"Acia1Enable", 0},           {"KeymapIndex", 0},
        {"SidStereoAddressStart", 0xde00}, {"Speed", 100},          {"RefreshRate", 0},
        {"WarpMode", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(setting(c.name), c.factory) << c.name;
    }
    int unused;
    // Neither of these names is registered. The missing "KernalRev" is also why the "-kernalrev"
    // option fails in a later test.
    EXPECT_LT(resources_get_int("RomsetChargenDEName", &unused), 0);
    EXPECT_LT(resources_get_int("KernalRev", &unused), 0);
}

TEST_F(C128Machine, MachineSettingsAreSavedInTheMachinesOrder)
{
    // the strings first, then the integers, each in the machine's list
    const std::vector<std::string> order = {
        "ChargenIntName", "ChargenDEName", "ChargenFRName", "ChargenSEName", "KernalIntName", "KernalDEName",
        "KernalFIName", "KernalFRName", "KernalITName", "KernalNOName", "KernalSEName", "BasicLoName",
        "BasicHiName", "Kernal64Name", "Basic64Name", "KeymapSymFile", "KeymapPosFile", "MachineVideoStandard",
        "MachineType", "RomsetChargenIntName", "RomseChargenDENamet", "RomsetBasic64Name", "IEEE488", "EmuID",
        "Acia1Enable", "KeymapIndex", "SidStereoAddressStart",
    };
    std::string path = dir_.file("order.ini");
    ASSERT_EQ(resources_save(path.c_str()), 0);
    std::string text = test::read_file(path);
    // Each search starts behind the previous hit, so a name that occurs only earlier in the file
    // counts as missing. Settings of other modules may stand in between without failing the test.
    size_t at = 0;
    for (const std::string &name : order) {
        // The newline in front and the "=" behind make this match a whole key. Without the
        // newline, "BasicLoName" would also be found inside "RomsetBasicLoName".
        size_t found = text.find("\n" + name + "=", at);
        ASSERT_NE(found, std::string::npos) << name << " missing or out of order in:\n" << text;
        at = found + 1;
    }
}

TEST_F(C128Machine, OptionsSetTheirSettings)
{
    // Where a row has two options, they are applied from left to right and the last one decides:
    // "-ntsc" followed by "-pal" ends with PAL.
    struct Case {
        std::vector<std::string> args;
        const char *name;
        int value;
    } cases[] = {
        {{"-ntsc"}, "MachineVideoStandard", MACHINE_SYNC_NTSC},
        {{"-ntsc", "-pal"}, "MachineVideoStandard", MACHINE_SYNC_PAL},
        {{"-ieee488"}, "IEEE488", 1},
        {{"-ieee488", "+ieee488"}, "IEEE488", 0},
        {{"-acia1"}, "Acia1Enable", 1},
        {{"-acia1", "+acia1"}, "Acia1Enable", 0},
        {{"-emuid"}, "EmuID", 1},
        {{"-keymap", "1"}, "KeymapIndex", 1},
        {{"-speed", "50"}, "Speed", 50},
        {{"-refresh", "3"}, "RefreshRate", 3},
        {{"-warp"}, "WarpMode", 1},
        {{"-warp", "+warp"}, "WarpMode", 0},
    };
    for (const Case &c : cases) {
        // Each row starts from the factory values; otherwise "-ntsc" or "-warp" from one row would
        // still be in force in the next.
        ASSERT_EQ(resources_set_defaults(), 0);
        EXPECT_EQ(parse(c.args), 0) << c.args[0];
        EXPECT_EQ(setting(c.name), c.value) << c.args[0];
    }
    // The last row began with the defaults and touched only warp mode, so the timing is PAL again
    // before the switch below.
    EXPECT_EQ(machine_timing.cycles_per_frame, 19656);
    ASSERT_EQ(parse({"-ntsc"}), 0);
    EXPECT_EQ(machine_timing.cycles_per_frame, 17095);
}

TEST_F(C128Machine, OptionTextsAreExact)
{
    // A null param marks an option that takes no argument, and need_arg must agree with it. The
    // texts are stored as ids, so they are compared after translation.
    struct Case {
        const char *option;
        const char *param;
        const char *description;
    } cases[] = {
        {"-pal", nullptr, "Use PAL sync factor"},
        {"-ntsc", nullptr, "Use NTSC sync factor"},
        {"-kernalno", "<name>", "Specify name of Norwegian Kernal ROM image"},
        {"-basichi", "<name>", "Specify name of BASIC ROM image (higher part)"},
        {"-emuid", nullptr, "Enable emulator identification"},
        {"-ieee488", nullptr, "Enable the IEEE488 interface emulation"},
        {"+ieee488", nullptr, "Disable the IEEE488 interface emulation"},
        {"-kernalrev", "<revision>", "Patch the Kernal ROM to the specified <revision>"},
        {"-acia1", nullptr, "Enable the $DE** ACIA RS232 interface emulation"},
        {"+acia1", nullptr, "Disable the $DE** ACIA RS232 interface emulation"},
        {"-keymap", "<number>", "Specify index of keymap file (0=symbol, 1=positional)"},
        {"-speed", "<percent>", "Limit emulation speed to specified value"},
        {"-refresh", "<value>", "Update every <value> frames (`0' for automatic)"},
        {"-warp", nullptr, "Enable warp mode"},
        {"+warp", nullptr, "Disable warp mode"},
    };
    for (const Case &c : cases) {
        int ambiguous = 0;
        const CmdlineOption *o = cmdline_find_option(c.option, &ambiguous);
        ASSERT_NE(o, nullptr) << c.option;
        EXPECT_STREQ(o->name, c.option);
        EXPECT_STREQ(translate_text(o->description_id), c.description) << c.option;
        if (c.param) {
            EXPECT_EQ(o->need_arg, 1) << c.option;
            EXPECT_STREQ(translate_text(o->param_text_id), c.param) << c.option;
        } else {
            EXPECT_EQ(o->need_arg, 0) << c.option;
        }
    }
}

// Every option the listing names is reached by typing it whole, also where
// longer options that begin with the same text were registered before it.
TEST_F(C128Machine, EveryListedOptionIsReachedByItsWholeName)
{
    // The listing is allocated for the caller, who frees it with mem_free(). The names are copied
    // into strings first, so they outlive it.
    char *text = cmdline_options_text();
    ASSERT_NE(text, nullptr);
    std::vector<std::string> names;
    const char *line = text;
    while (*line) {
        const char *end = strchr(line, '\n');
        size_t length = end ? static_cast<size_t>(end - line) : strlen(line);
        // Rows that do not begin with a sign, and a sign standing alone, are no options. The name
        // runs to the first space; if there is none, find() gives npos and substr() takes the
        // whole row.
        if (length > 1 && (line[0] == '-' || line[0] == '+')) {
            std::string row(line, length);
            names.push_back(row.substr(0, row.find(' ')));
        }
        // Steps over the newline only if there was one, so a last line without it ends exactly on
        // the terminator and not one byte past it.
        line += length + (end ? 1 : 0);
    }
    mem_free(text);
    // Guards against a listing that was parsed into few or no names, for which the loop below
    // would pass without checking much.
    ASSERT_GT(names.size(), 100u);
    for (const std::string &name : names) {
        // Starts at 1 so that the lookup has to write the 0 itself. The "-pruse" check further
        // down starts at 0 for the opposite reason.
        int ambiguous = 1;
        const CmdlineOption *o = cmdline_find_option(name.c_str(), &ambiguous);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(name, o->name);
        EXPECT_EQ(ambiguous, 0) << name;
    }

    // "-pruserdrv", "-pruseroutput" and "-prusertxtdev" come before it
    ASSERT_EQ(parse({"-pruser"}), 0);
    EXPECT_EQ(setting("PrinterUserport"), 1);
    ASSERT_EQ(parse({"+pruser"}), 0);
    EXPECT_EQ(setting("PrinterUserport"), 0);
    int ambiguous = 0;
    // The result is ignored here; what matters is the flag, as several registered options begin
    // with "-pruse" and none is called exactly that.
    cmdline_find_option("-pruse", &ambiguous);
    EXPECT_EQ(ambiguous, 1);
    test::DebugCapture capture;
    EXPECT_EQ(parse({"-pruse"}), -1);
    EXPECT_NE(capture.joined().find("Option '-pruse' is ambiguous."), std::string::npos) << capture.joined();
}

TEST_F(C128Machine, KernalRevisionOptionFailsForWantOfItsSetting)
{
    // The option itself is known and listed, but it acts on the setting "KernalRev", which is not
    // registered, so the failure comes from storing the value.
    EXPECT_LT(parse({"-kernalrev", "1"}), 0);
}

TEST_F(C128Machine, MonitorRasterPosition)
{
    // The clock and the VIC variables are globals shared with the other tests, so they are saved
    // here and put back at the end. Only EXPECT is used in between, because a failing ASSERT would
    // return before the restore.
    uint32_t saved = maincpu_clk;
    int saved_fast = vicii_fast_mode;
    vicii_fast_mode = 0;
    maincpu_clk = 19656 * 10 + 63 * 5 + 7;
    unsigned int line = 0;
    unsigned int cycle = 0;
    double position = 0.0;
    machine_get_line_cycle(&line, &cycle, &position);
    EXPECT_EQ(line, 5u);
    EXPECT_EQ(cycle, 7u);
    EXPECT_DOUBLE_EQ(position, 322.0);

    // 2 MHz: the cycles since the last rescaling count half
    vicii_fast_mode = 1;
    uint32_t saved_last = vicii_last_scaled_clk;
    uint32_t saved_rem = vicii_scale_remainder;
    vicii_last_scaled_clk = 19656 * 10 + 100;
    vicii_scale_remainder = 1;
    // The last rescaling lies 100 cycles into a frame. The 9 cycles since then and the carried
    // remainder of 1 are added before dividing, so a stretch of 2 gives 100 + 10 / 2 = 105.
    maincpu_clk = vicii_last_scaled_clk + 9;
    machine_get_line_cycle(&line, &cycle, &position);
    EXPECT_DOUBLE_EQ(position, 100.0 + (9.0 + 1.0) / vicii_clock_stretch);
    vicii_last_scaled_clk = saved_last;
    vicii_scale_remainder = saved_rem;
    vicii_fast_mode = saved_fast;
    maincpu_clk = saved;
}

TEST_F(C128Machine, FixedAnswers)
{
    EXPECT_EQ(machine_has_restore_key(), 1);
    EXPECT_EQ(machine_num_keyboard_mappings(), 2);
    EXPECT_EQ(machine_tape_type_default(), 3);
    EXPECT_EQ(machine_autodetect_psid("tune.sid"), -1);
}

TEST_F(C128Machine, SecondSidRange)
{
    // The accepted rows are the ends of two ranges, $D420 to $D7E0 and $DE00 to $DFE0. The refused
    // ones include the addresses directly outside each end, and $D400.
    struct Case {
        unsigned int address;
        int result;
    } cases[] = {
        {0xd420, 0}, {0xd7e0, 0}, {0xde00, 0}, {0xdfe0, 0},   {0xd41f, -1},
        {0xd7e1, -1}, {0xddff, -1}, {0xdfe1, -1}, {0xe000, -1}, {0xd400, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(machine_sid2_check_range(c.address), c.result) << std::hex << c.address;
    }
}

TEST_F(C128Machine, C64TrapCopyAccess)
{
    // The 8 KB arrays are indexed from $E000, so $FFFF is offset $1FFF. The trap copy and the
    // plain image get different values to show which one is read.
    c64mem_kernal_trap[0x1fff] = 0x5a;
    c64mem_kernal[0x1fff] = 0x11;
    EXPECT_EQ(c64rom_trap_read(0xffff), 0x5a);
    // $DFFF masked to 13 bits would also give offset $1FFF and return $5A; the 0 shows that
    // addresses below $E000 are turned away before indexing.
    EXPECT_EQ(c64rom_trap_read(0xdfff), 0);
    c64mem_kernal[0x0010] = 0x11;
    c64rom_trap_store(0xe010, 0x77);
    EXPECT_EQ(c64mem_kernal_trap[0x0010], 0x77);
    EXPECT_EQ(c64rom_kernal_read(0xe010), 0x11); // the image stays apart
    uint8_t image = c64mem_kernal[0x0010];
    // $C000 would land on offset 0 if it were merely masked, so that byte of the trap copy is
    // remembered to prove that the store is ignored.
    uint8_t below = c64mem_kernal_trap[0x0000];
    c64rom_trap_store(0xc000, 0x99);
    EXPECT_EQ(c64mem_kernal_trap[0x0000], below);
    EXPECT_EQ(c64mem_kernal[0x0010], image);
}

TEST_F(C128Machine, C64OnlyExpansionStubsUseBankZero)
{
    // The same offset gets different values in the two 64 KB banks, so the value read tells which
    // bank a stub used.
    c128mem_ram[0x4000] = 0x12;
    c128mem_ram[0x10000 + 0x4000] = 0x34;
    uint8_t *saved = c128mem_ram_bank;
    // Selects the bank the stubs must ignore. The pointer is shared state and is put back at the
    // end of the test.
    c128mem_ram_bank = c128mem_ram + 0x10000; // the MMU's bank 1
    EXPECT_EQ(c128mem_c64_256k_ram_read_stub(0x4000), 0x12);
    EXPECT_EQ(c128mem_ramexp2_ram_read_stub(0x4000), 0x12);
    EXPECT_EQ(c128mem_ramexp3_ram_read_stub(0x4000), 0x12);
    c128mem_ramexp3_ram_store_stub(0x4001, 0x56);
    c128mem_c64_256k_ram_store_stub(0x4002, 0x57);
    c128mem_ramexp2_ram_store_stub(0x4003, 0x58);
    EXPECT_EQ(c128mem_ram[0x4001], 0x56);
    EXPECT_EQ(c128mem_ram[0x4002], 0x57);
    EXPECT_EQ(c128mem_ram[0x4003], 0x58);
    EXPECT_NE(c128mem_ram[0x10000 + 0x4001], 0x56);
    EXPECT_EQ(c128mem_c64_256k_io_read_stub(0xdf80), 0xff);
    c128mem_ram_bank = saved;
}

TEST_F(C128Machine, RomSetListOrder)
{
    std::vector<std::string> names;
    // The list ends with a null pointer. The first 15 entries are the machine's own ROM names, so
    // index 15 is where the drive ROMs begin.
    for (const char *const *p = machine_romset_resources_list; *p; p++) {
        names.push_back(*p);
    }
    ASSERT_EQ(names.size(), 26u);
    EXPECT_EQ(names.front(), "ChargenIntName");
    EXPECT_EQ(names[11], "BasicLoName");
    EXPECT_EQ(names[15], "DosName1541");
    EXPECT_EQ(names.back(), "DosName1571cr");
}

TEST_F(C128Machine, RomSetHooksUseTheMachinesList)
{
    // a ROM setting belongs to the set while its flag is on
    ASSERT_EQ(resources_set_int("RomsetKernalIntName", 1), 0);
    ASSERT_EQ(resources_set_int("RomsetBasic64Name", 1), 0);
    char *text = machine_romset_file_list();
    ASSERT_NE(text, nullptr);
    std::string list = text;
    mem_free(text);
    EXPECT_NE(list.find("KernalIntName"), std::string::npos) << list;
    EXPECT_NE(list.find("Basic64Name"), std::string::npos) << list;
    EXPECT_EQ(list.find("BasicLoName"), std::string::npos) << "its flag is off: " << list;

    std::string path = dir_.file("set.yrs");
    ASSERT_EQ(machine_romset_file_save(path.c_str()), 0);
    std::string saved = test::read_file(path);
    EXPECT_NE(saved.find("KernalIntName"), std::string::npos) << saved;
    EXPECT_EQ(machine_romset_file_load(path.c_str()), 0);
}

// --- snapshot

std::vector<std::string> module_names(const std::string &path)
{
    // Returns the module names of a snapshot file in file order. It skips the file header and hops
    // from module to module by the size stored in each module header, without looking at the
    // contents.
    std::string data = test::read_file(path);
    std::vector<std::string> names;
    size_t pos = SNAPSHOT_HEADER_SIZE;
    while (pos + SNAPSHOT_MODULE_HEADER_SIZE <= data.size()) {
        // strnlen() bounds the read, since a name that fills the whole field has no terminator
        // behind it.
        std::string name(data.c_str() + pos, strnlen(data.c_str() + pos, SNAPSHOT_MODULE_NAME_LEN));
        names.push_back(name);
        const auto *p = reinterpret_cast<const unsigned char *>(data.data() + pos + 18);
        // The size is four bytes at offset 18 of the module header, lowest byte first: 1A 02 00 00
        // is 0x21A, or 538. The top byte is widened to unsigned before the shift, as a value from
        // 0x80 up would not fit a signed int.
        uint32_t size = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        // The size includes the header itself, so a smaller value is corrupt. A size of 0 would
        // leave pos where it is and loop forever.
        if (size < SNAPSHOT_MODULE_HEADER_SIZE) {
            break;
        }
        pos += size;
    }
    return names;
}

TEST_F(C128Machine, InitFailsWithoutItsRoms)
{
    // Uses the base fixture on purpose, as the machine must be registered but not yet initialised.
    // The ROM search is pointed at a folder that was never created.
    ASSERT_EQ(resources_set_string("Directory", (dir_.path() + "/empty").c_str()), 0);
    test::DebugCapture capture;
    EXPECT_EQ(machine_c128_init(), -1);
    EXPECT_NE(capture.joined().find("kernal"), std::string::npos) << capture.joined();
}

// A machine initialised over the project's test ROM set, with the data
// folder behind it for the palettes and keymaps.
class C128MachineSnapshot : public C128Machine {
protected:
    void SetUp() override
    {
        // Registration has to come first, because the initialisation works with the settings it
        // creates.
        C128Machine::SetUp();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
    }
};

// The frame end and its rebase come with the VIC-IIe (ViciiMachine tests).

TEST_F(C128MachineSnapshot, TapeAndPrinterReachTheFlagInputs)
{
    CiaContext *cia1 = machine_context.cia1;
    CiaContext *cia2 = machine_context.cia2;
    // Both flag registers start empty, so a flag seen below was set by the call under test and the
    // check on the other chip shows that it went to the right CIA.
    cia1->icr_flags = 0;
    cia2->icr_flags = 0;
    machine_tape_trigger_flux_change();
    EXPECT_TRUE(cia1->icr_flags & CIA_IM_FLG);
    EXPECT_FALSE(cia2->icr_flags & CIA_IM_FLG);
    cia1->icr_flags = 0;
    machine_printer_userport_busy(0);
    EXPECT_FALSE(cia2->icr_flags & CIA_IM_FLG) << "not busy: no edge";
    machine_printer_userport_busy(1);
    EXPECT_TRUE(cia2->icr_flags & CIA_IM_FLG);
    EXPECT_FALSE(cia1->icr_flags & CIA_IM_FLG);
}

TEST_F(C128MachineSnapshot, HooksAfterShutdownLeaveTheFreedChipsAlone)
{
    // The contexts become null, and that is what the hooks below must cope with. TearDown still
    // runs the full shutdown afterwards.
    machine_c128_shutdown();
    EXPECT_EQ(machine_context.cia1, nullptr);
    EXPECT_EQ(machine_context.cia2, nullptr);
    // late callers at exit: nothing to reach, nothing to crash
    machine_tape_trigger_flux_change();
    machine_printer_userport_busy(1);
    machine_c128_reset();
}

// The freeze hook is a plain function without arguments, so it can only report through a global.
// The test sets it to zero before the first press.
int freezes_seen;
void count_freeze(void) { freezes_seen++; }

TEST_F(C128MachineSnapshot, ACartridgeStillPluggedAfterTheMachineWentTouchesNoneOfItsAlarms)
{
    CartridgeType row;
    row.code = CARTRIDGE_ACTION_REPLAY;
    row.freeze = count_freeze;
    // The row is a local passed by address; the test detaches the cartridge before it goes out of
    // scope.
    cartridge_test_plug(&row);
    freezes_seen = 0;
    // the button works while the machine runs
    cartridge_press_freeze();
    EXPECT_TRUE(main_interrupt_status->pending & IK_NMI);
    // No CPU is running here, so the clock is moved on by hand and the due alarms are served
    // explicitly. It is this step that must have called the freeze hook by the check below.
    maincpu_clk += 3;
    alarm_context_run_due(main_alarm_context, &maincpu_clk);
    EXPECT_EQ(freezes_seen, 1);

    // the alarms and the NMI line are freed with the machine: pressing the
    // button and taking the cartridge out afterwards reach none of them
    test::WholeMachine::shut_down();
    // The cartridge is still plugged, so the press does reach its code; the count staying at 1
    // shows that no further freeze was carried out.
    cartridge_press_freeze();
    cartridge_detach();
    EXPECT_EQ(freezes_seen, 1);
    EXPECT_FALSE(cartridge_can_freeze()) << "taken out";
    // the fixture shuts the machine down once more, as the exit handler may
    test::WholeMachine::register_all();
    test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
}

TEST_F(C128MachineSnapshot, UnknownTimingKeepsTheRecord)
{
    test::DebugCapture capture;
    // The setting refuses 0 before any timing is changed, so the function is called directly to
    // reach its own handling of an unknown value.
    machine_change_timing(0);
    EXPECT_NE(capture.joined().find("Unknown machine timing."), std::string::npos) << capture.joined();
    EXPECT_EQ(machine_timing.cycles_per_frame, 19656);
    EXPECT_EQ(machine_timing.screen_lines, 312u);
}

TEST_F(C128MachineSnapshot, ModulesInTheirOrder)
{
    std::string path = dir_.file("m.vsf");
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    // "DRIVE" alone: true drive emulation is off, so no unit writes its modules
    std::vector<std::string> expected = {"MAINCPU", "C128MEM", "CIA1",   "CIA2",     "SID",
                                         "SIDEXTENDED", "DRIVE", "VIC-II", "KEYBOARD", "JOYSTICK", "C128PAGES", "C64PPORT"};
    EXPECT_EQ(module_names(path), expected);

    std::string with_roms = dir_.file("r.vsf");
    // The second argument adds the ROM module. It goes directly behind C128MEM, at index 2, and
    // pushes CIA1 and the rest back by one.
    ASSERT_EQ(machine_write_snapshot(with_roms.c_str(), 1, 0, 0), 0);
    std::vector<std::string> names = module_names(with_roms);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[2], "C128ROM");
}

TEST_F(C128MachineSnapshot, AciaModuleFollowsTheMemoryAndItsReadPlugsTheCartridge)
{
    ASSERT_EQ(resources_set_int("Acia1Enable", 1), 0);
    // A recognisable register value, overwritten with 0 before the read, so finding $1E again
    // proves that it came from the file.
    acia_store(ACIA_CONTROL, 0x1e);
    std::string path = dir_.file("a.vsf");
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 1, 0, 0), 0);
    std::vector<std::string> names = module_names(path);
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"MAINCPU", "C128MEM", "C128ROM", "Acia1", "CIA1"}));

    // read into a machine without the cartridge: it is plugged in, its registers back
    ASSERT_EQ(resources_set_int("Acia1Enable", 0), 0);
    acia_store(ACIA_CONTROL, 0);
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    int enabled = -1;
    ASSERT_EQ(resources_get_int("Acia1Enable", &enabled), 0);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(acia_peek(ACIA_CONTROL), 0x1e);

    // a snapshot without the module unplugs it
    ASSERT_EQ(resources_set_int("Acia1Enable", 0), 0);
    std::string without = dir_.file("n.vsf");
    ASSERT_EQ(machine_write_snapshot(without.c_str(), 0, 0, 0), 0);
    names = module_names(without);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Acia1"), 0);
    // The cartridge is plugged in again just before the read, so the 0 found afterwards is the
    // work of the snapshot that lacks the module.
    ASSERT_EQ(resources_set_int("Acia1Enable", 1), 0);
    ASSERT_EQ(machine_read_snapshot(without.c_str(), 0), 0);
    ASSERT_EQ(resources_get_int("Acia1Enable", &enabled), 0);
    EXPECT_EQ(enabled, 0);
}

TEST_F(C128MachineSnapshot, ReadingRestoresTheMachine)
{
    std::string path = dir_.file("m.vsf");
    c128mem_ram[0x2000] = 0xa5;
    // $1FFFF is the last byte of the two 64 KB banks and $2000 lies in the first, so both banks
    // are covered. Clearing them after the write makes sure the values come from the file.
    c128mem_ram[0x1ffff] = 0x3c;
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    c128mem_ram[0x2000] = 0;
    c128mem_ram[0x1ffff] = 0;
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    EXPECT_EQ(c128mem_ram[0x2000], 0xa5);
    EXPECT_EQ(c128mem_ram[0x1ffff], 0x3c);
    // A successful read must not ask for a reset; the failing reads in the tests below do.
    EXPECT_FALSE(reset_requested());
}

TEST_F(C128MachineSnapshot, NewerMachineVersionIsRefusedWithAReset)
{
    std::string path = dir_.file("v.vsf");
    // The file is a valid header with minor version 1 and no modules. It is closed before the read
    // so that its contents are on disk.
    Snapshot *s = snapshot_create(path.c_str(), 0, 1, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snapshot_close(s), 0);
    test::DebugCapture capture;
    EXPECT_EQ(machine_read_snapshot(path.c_str(), 0), -1);
    EXPECT_NE(capture.joined().find("Snapshot version (0.1) not valid: expecting 0.0."), std::string::npos)
        << capture.joined();
    EXPECT_TRUE(reset_requested());
}

TEST_F(C128MachineSnapshot, FailedWriteLeavesNoFile)
{
    // The parent folder does not exist, so the file cannot be created.
    std::string path = dir_.file("missing/m.vsf");
    EXPECT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), -1);
    EXPECT_FALSE(test::path_exists(path));
}

TEST_F(C128MachineSnapshot, TruncatedSnapshotFailsAndResets)
{
    std::string path = dir_.file("m.vsf");
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    std::string data = test::read_file(path);
    // Cutting the file in half loses modules near its end. A read that fails partway may already
    // have replaced part of the machine's state, so the machine has to be reset rather than run on
    // with a mixture.
    test::write_file(path, data.substr(0, data.size() / 2));
    EXPECT_EQ(machine_read_snapshot(path.c_str(), 0), -1);
    EXPECT_TRUE(reset_requested());
}

TEST_F(C128MachineSnapshot, FailedReadWithAFarClockResetsAtOnce)
{
    // a snapshot holding only the start of "MAINCPU": the clock $FFE00000
    std::string path = dir_.file("far.vsf");
    Snapshot *s = snapshot_create(path.c_str(), 0, 0, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, "MAINCPU", 1, 1);
    ASSERT_NE(m, nullptr);
    // The clock is the first field of the module and is read before the missing rest makes the
    // read fail. $FFE00000 is only $200000, or 2097152, cycles short of the 32-bit wrap, far from
    // the 50000 the machine was running at.
    ASSERT_EQ(snapshot_module_write_dword(m, 0xffe00000u), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    maincpu_clk = 50000;
    EXPECT_EQ(machine_read_snapshot(path.c_str(), 0), -1);
    EXPECT_TRUE(reset_requested());
    // A clock near zero shows that the reset did not wait for the next CPU pass, although the
    // request bit is still set at this point.
    EXPECT_LT(maincpu_clk, 1000u) << "the CPU reset was served at once";
    auto start = std::chrono::steady_clock::now();
    // The passes must finish quickly and take up the pending request. The time limit catches a
    // machine that is stuck working through a huge clock difference.
    maincpu_run_passes(16);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(reset_requested());
}

TEST_F(C128MachineSnapshot, FailedReadThatNeverMovedTheClockOnlyRequestsTheReset)
{
    // Header and version are right but no module follows, so the read fails before any clock is
    // loaded. Unlike in the far-clock test, the reset stays pending and the clock keeps its 50000.
    std::string path = dir_.file("cut.vsf");
    Snapshot *s = snapshot_create(path.c_str(), 0, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snapshot_close(s), 0);
    maincpu_clk = 50000;
    EXPECT_EQ(machine_read_snapshot(path.c_str(), 0), -1);
    EXPECT_TRUE(reset_requested());
    EXPECT_EQ(maincpu_clk, 50000u);
}

} // namespace
