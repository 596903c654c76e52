/*
 * Checks how KERNAL traps are patched into a ROM and dispatched, using a 64 KB array as the ROM
 * and small counting handlers. Adding a trap links it and, while "VirtualDevices" is on, compares
 * its three check bytes and writes a BRK (0x00) over the first. `traps_handler()` then finds the
 * installed trap at the PC, runs its handler and either moves the PC to the resume address or
 * returns the instruction that the patch covers. ROM, counters, CPU registers, trap list and
 * on/off switch are shared state; the fixture resets them around each test and writes the matching
 * ROM bytes before traps are added.
 */
#include "core/traps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "machine/maincpu.h"
#include "tests/support/testsupport.h"

namespace {

// --- the ROM image the test traps patch

uint8_t rom[0x10000];

// The 16-bit address covers exactly the array's 0x10000 bytes, so no index can fall outside it.
uint8_t rom_read(uint16_t address) { return rom[address]; }
void rom_store(uint16_t address, uint8_t value) { rom[address] = value; }

void rom_fill(void)
{
    // no byte of the pattern is 0x00, so every BRK in the image is a patch
    for (size_t i = 0; i < sizeof rom; i++) {
        // Values run from 0x01 to 0xfb and then start over: offset 0xfa holds 0xfb and offset 0xfb
        // holds 0x01 again.
        rom[i] = static_cast<uint8_t>(0x01 + i % 0xfb);
    }
}

// The address is 16 bits wide, so bytes written past 0xffff continue at 0x0000.
void rom_put(uint16_t address, std::vector<uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        rom[address++] = b;
    }
}

std::vector<uint8_t> rom_copy(void) { return std::vector<uint8_t>(rom, rom + sizeof rom); }

// Addresses whose byte differs from the saved image.
std::vector<unsigned int> rom_changes(const std::vector<uint8_t> &before)
{
    // Collected in ascending order, so expected lists have to name the lowest address first. The
    // saved image must be a full 64 KB copy, as `rom_copy()` makes it.
    std::vector<unsigned int> changed;
    for (size_t i = 0; i < sizeof rom; i++) {
        if (rom[i] != before[i]) {
            changed.push_back(static_cast<unsigned int>(i));
        }
    }
    return changed;
}

// --- handlers

int calls_done;    // handler that returns non-zero
int calls_declined; // handler that returns 0
int calls_other;

// The non-zero result tells the dispatcher that the call is done, so it resumes at the trap's
// resume address. The value put in A lets the dispatch test see that a handler's register change
// survives.
int handler_done(void)
{
    calls_done++;
    maincpu_regs.a = 0x42;
    return 1;
}

// Zero means that the trap declines: the PC stays where it is and the CPU has to execute the
// instruction under the patch.
int handler_declined(void)
{
    calls_declined++;
    return 0;
}

// Reports success like `handler_done()` but has its own counter, which shows which of two traps on
// one address was run.
int handler_other(void)
{
    calls_other++;
    return 1;
}

// The initialiser gives the name, the patched address, the resume address, the three bytes
// expected in the ROM, the handler and the two ROM accessors. The bytes 0x20 0x73 0xe5 are a 6502
// JSR to $e573, low byte first.
const KernalTrap listen_trap = {"SerialListen", 0xe355, 0xe5ba, {0x20, 0x73, 0xe5},
                                handler_done, rom_read, rom_store};
// Has the same check bytes as `listen_trap` at another address, so only the address tells the two
// apart.
const KernalTrap declined_trap = {"SerialReceiveByte", 0xe43e, 0xe5ba, {0x20, 0x73, 0xe5},
                                  handler_declined, rom_read, rom_store};
const KernalTrap ready_trap = {"Serial ready", 0xe569, 0xe572, {0xad, 0x00, 0xdd},
                               handler_other, rom_read, rom_store};
// a second trap on the address of listen_trap
const KernalTrap listen_other_trap = {"SerialListenOther", 0xe355, 0xe400, {0x20, 0x73, 0xe5},
                                      handler_other, rom_read, rom_store};

// The text lives in a static string that the next call overwrites, so the pointer has to be used
// or copied before then. The expectations copy it into a vector at once.
const char *checkbyte_line(const char *name)
{
    static std::string line;
    line = std::string("*** Traps: Error -  Incorrect checkbyte for trap `") + name +
           "'.  Not installed.";
    return line.c_str();
}

int virtual_devices(void)
{
    // Starts at a value other than 0 and 1, so a read that fails without writing is not taken for
    // off or on.
    int value = -1;
    EXPECT_EQ(resources_get_int("VirtualDevices", &value), 0);
    return value;
}

class Traps : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls_done = calls_declined = calls_other = 0;
        maincpu_regs = CpuRegs6502{};
        // The pattern goes in first and the matching bytes over it; the other way round, the fill
        // would wipe them and no trap would install.
        rom_fill();
        rom_put(listen_trap.address, {0x20, 0x73, 0xe5});
        rom_put(declined_trap.address, {0x20, 0x73, 0xe5});
        rom_put(ready_trap.address, {0xad, 0x00, 0xdd});

        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(traps_cmdline_options_init(), 0);
        // Brings "VirtualDevices" to its factory value 1, so tests start with traps switched on
        // unless they turn them off themselves.
        ASSERT_EQ(resources_set_defaults(), 0);
        traps_init();
    }
    void TearDown() override
    {
        // Leaves netplay first: in a connected mode, changes to settings are not applied locally.
        netplay_test_set_mode(NETPLAY_MODE_IDLE);
        traps_shutdown();
        // `traps_shutdown()` empties the list but leaves the switch as it is, so the switch is
        // turned off separately. By then no trap is listed and the ROM stays untouched.
        traps_set_enabled(0, nullptr);
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // Runs the dispatcher as the CPU loop does on a BRK at address.
    int brk_at(uint16_t address)
    {
        // The PC is the address of the BRK itself. The result is 0 when a handler took the call,
        // -1 when no installed trap is there, and otherwise the covered instruction.
        maincpu_regs.pc = address;
        return traps_handler();
    }
};

// --- installing and removing

TEST_F(Traps, VirtualDevicesIsOnFromTheFactory)
{
    EXPECT_EQ(virtual_devices(), 1);
    std::vector<uint8_t> before = rom_copy();
    ASSERT_EQ(traps_add(&listen_trap), 0);
    // Exactly one byte may change: the check bytes after the first are compared but never patched.
    EXPECT_EQ(rom_changes(before), std::vector<unsigned int>{listen_trap.address});
    EXPECT_EQ(rom[listen_trap.address], 0x00);
}

TEST_F(Traps, SwitchingVirtualDevicesPatchesAndRestoresTheRom)
{
    test::DebugCapture capture;
    // Switched off before the copy is taken, so traps added next are only listed and the ROM can
    // be compared with its unpatched state.
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    std::vector<uint8_t> original = rom_copy();

    ASSERT_EQ(traps_add(&listen_trap), 0);
    ASSERT_EQ(traps_add(&ready_trap), 0);
    EXPECT_TRUE(rom_changes(original).empty());

    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    EXPECT_EQ(rom_changes(original),
              (std::vector<unsigned int>{listen_trap.address, ready_trap.address}));
    EXPECT_EQ(rom[listen_trap.address], 0x00);
    EXPECT_EQ(rom[ready_trap.address], 0x00);

    // already on: nothing is checked or patched again
    std::vector<uint8_t> patched = rom_copy();
    // A non-zero value counts as on, so going from 1 to 7 or -1 is no change of state. A second
    // install would find the BRK in place of the first check byte and log an error, which the
    // empty capture at the end rules out.
    for (int value : {1, 7, -1}) {
        ASSERT_EQ(resources_set_int("VirtualDevices", value), 0);
        EXPECT_TRUE(rom_changes(patched).empty()) << "value " << value;
        EXPECT_EQ(virtual_devices(), value) << "stored unchanged";
    }

    // The stored value is -1 at this point, so the step to 0 is a real switch from on to off and
    // takes both patches out.
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    EXPECT_TRUE(rom_changes(original).empty());

    // off and on again reinstalls every listed trap
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    EXPECT_EQ(rom_changes(original),
              (std::vector<unsigned int>{listen_trap.address, ready_trap.address}));
    EXPECT_TRUE(capture.lines().empty()) << capture.joined();
}

// Removing has two effects, taking the trap off the list and putting its byte back. The first half
// checks both while traps are on, and the second checks that switching on again does not bring
// back a trap removed while off.
TEST_F(Traps, RemoveUnlinksAndRestoresTheByte)
{
    std::vector<uint8_t> original = rom_copy();
    ASSERT_EQ(traps_add(&listen_trap), 0);
    ASSERT_EQ(traps_add(&ready_trap), 0);

    ASSERT_EQ(traps_remove(&listen_trap), 0);
    EXPECT_EQ(rom_changes(original), std::vector<unsigned int>{ready_trap.address});
    EXPECT_EQ(brk_at(listen_trap.address), -1);
    EXPECT_EQ(brk_at(ready_trap.address), 0);
    EXPECT_EQ(calls_other, 1);

    // removed while off: the ROM holds no patch to take out
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    ASSERT_EQ(traps_remove(&ready_trap), 0);
    EXPECT_TRUE(rom_changes(original).empty());
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    EXPECT_TRUE(rom_changes(original).empty());
}

TEST_F(Traps, CheckBytesWrapAtTheTopOfTheAddressSpace)
{
    // The three check bytes lie at 0xffff, 0x0000 and 0x0001, because the address wraps at 16
    // bits. Only the byte at 0xffff is replaced.
    const KernalTrap top_trap = {"Top", 0xffff, 0xe000, {0x20, 0x73, 0xe5},
                                 handler_done, rom_read, rom_store};
    rom[0xffff] = 0x20;
    rom[0x0000] = 0x73;
    rom[0x0001] = 0xe5;
    test::DebugCapture capture;
    ASSERT_EQ(traps_add(&top_trap), 0);
    EXPECT_EQ(rom[0xffff], 0x00);
    EXPECT_TRUE(capture.lines().empty()) << capture.joined();
}

TEST_F(Traps, ForeignRomKeepsItsBytesAndItsTrapNeverRuns)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes; // at listen_trap.address
    };
    const Case cases[] = {
        {"first byte differs", {0x4c, 0x73, 0xe5}},
        {"second byte differs", {0x20, 0x74, 0xe5}},
        {"third byte differs", {0x20, 0x73, 0xe6}},
        // a BRK of the ROM's own: never taken for a patch
        {"ROM holds a BRK", {0x00, 0x73, 0xe5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops whatever an earlier case left in the list. The switch stays on, so the
        // `traps_add()` below checks the bytes immediately.
        traps_shutdown();
        calls_done = 0;
        rom_put(listen_trap.address, c.bytes);
        // Taken after the foreign bytes are in, so "no changes" means that exactly those bytes
        // survived.
        std::vector<uint8_t> original = rom_copy();
        test::DebugCapture capture;

        ASSERT_EQ(traps_add(&listen_trap), 0); // the failure is only logged
        EXPECT_TRUE(rom_changes(original).empty());
        EXPECT_EQ(capture.lines(), std::vector<std::string>{checkbyte_line("SerialListen")});

        // The trap is listed but not installed, and the dispatcher has to respect that. In the
        // last case the ROM byte is 0x00 just like a patch, so the byte alone cannot decide
        // whether a trap applies.
        EXPECT_EQ(brk_at(listen_trap.address), -1);
        EXPECT_EQ(maincpu_regs.pc, listen_trap.address);

        // switching off leaves the foreign bytes alone, switching on checks again
        capture.clear();
        // A trap that was never installed is passed over without a message, unlike an installed
        // one whose patch has vanished.
        ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
        EXPECT_TRUE(rom_changes(original).empty());
        EXPECT_TRUE(capture.lines().empty()) << capture.joined();
        ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
        EXPECT_TRUE(rom_changes(original).empty());
        EXPECT_EQ(capture.lines(), std::vector<std::string>{checkbyte_line("SerialListen")});

        EXPECT_EQ(brk_at(listen_trap.address), -1);
        EXPECT_EQ(calls_done, 0);

        // removing it touches nothing either
        ASSERT_EQ(traps_remove(&listen_trap), 0);
        EXPECT_TRUE(rom_changes(original).empty());
    }
}

// One warning stands for every trap whose bytes did not match; the log
// keeps a line per trap.
TEST_F(Traps, OneWarningCountsTheTrapsNotInstalled)
{
    // The wording depends on the count: "traps are" and "they patch" for two, "trap is" and "it
    // patches" for one.
    const std::string summary_two = "*** Traps: Warning -  2 KERNAL traps are not installed: the ROM does not "
                                    "hold the bytes they patch (not a KERNAL the traps know).";
    const std::string summary_one = "*** Traps: Warning -  1 KERNAL trap is not installed: the ROM does not "
                                    "hold the bytes it patches (not a KERNAL the traps know).";
    test::DebugCapture capture;
    EXPECT_EQ(traps_report_not_installed(), 0);
    EXPECT_TRUE(capture.lines().empty()) << capture.joined();

    // A wrong first byte is enough to keep a trap out. Two of the three traps added below fail
    // this way, so the count has to come to 2.
    rom_put(listen_trap.address, {0x4c, 0x73, 0xe5});
    rom_put(declined_trap.address, {0x4c, 0x73, 0xe5});
    ASSERT_EQ(traps_add(&listen_trap), 0);
    ASSERT_EQ(traps_add(&declined_trap), 0);
    ASSERT_EQ(traps_add(&ready_trap), 0); // its bytes match
    // Throws away the line logged for each failed trap, so only the summary is compared.
    capture.clear();
    EXPECT_EQ(traps_report_not_installed(), 2);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{summary_two});

    // A trap that is gone from the list no longer counts, although it was never installed; one is
    // left and the singular text is used.
    ASSERT_EQ(traps_remove(&declined_trap), 0);
    capture.clear();
    EXPECT_EQ(traps_report_not_installed(), 1);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{summary_one});

    // switched off, no trap is expected in the ROM
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    capture.clear();
    EXPECT_EQ(traps_report_not_installed(), 0);
    EXPECT_TRUE(capture.lines().empty()) << capture.joined();
}

TEST_F(Traps, TrapNamesAreNotFormats)
{
    // The fill pattern holds 0x75 at 0xe000 (57344 % 251 = 116, plus 1), not 0x20, so the check
    // fails and the name reaches the log. It has to come out unchanged, which means it is passed
    // as an argument and never as the format.
    const KernalTrap odd_trap = {"%s%n%x", 0xe000, 0xe003, {0x20, 0x73, 0xe5},
                                 handler_done, rom_read, rom_store};
    test::DebugCapture capture;
    ASSERT_EQ(traps_add(&odd_trap), 0);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{checkbyte_line("%s%n%x")});
}

// A failed removal must not disturb the other entries: the installed trap keeps its patch and
// still runs.
TEST_F(Traps, RemovingAnUnknownTrapFails)
{
    ASSERT_EQ(traps_add(&listen_trap), 0);
    std::vector<uint8_t> patched = rom_copy();
    test::DebugCapture capture;
    EXPECT_EQ(traps_remove(&ready_trap), -1);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"*** Traps: Error -  Trap `Serial ready' not found."});
    EXPECT_TRUE(rom_changes(patched).empty());
    EXPECT_EQ(brk_at(listen_trap.address), 0);
}

TEST_F(Traps, UninstallWithoutThePatchLeavesTheRom)
{
    ASSERT_EQ(traps_add(&listen_trap), 0);
    // the ROM was reloaded under the trap
    rom[listen_trap.address] = 0x20;
    std::vector<uint8_t> reloaded = rom_copy();
    test::DebugCapture capture;

    // Uninstalling expects a BRK at the address. It finds 0x20, so it logs and leaves the byte
    // alone instead of writing an old one over the new ROM. The resource set still succeeds.
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"*** Traps: Error -  No trap `SerialListen' installed?"});
    EXPECT_TRUE(rom_changes(reloaded).empty());

    capture.clear();
    // This trap was never added, and its address holds 0xad rather than a BRK, so the direct call
    // fails the same way but returns -1.
    EXPECT_EQ(traps_uninstall_one(&ready_trap), -1);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"*** Traps: Error -  No trap `Serial ready' installed?"});
    EXPECT_TRUE(rom_changes(reloaded).empty());
}

// --- dispatch

TEST_F(Traps, DispatcherRunsTheTrapAtThePc)
{
    ASSERT_EQ(traps_add(&listen_trap), 0);
    ASSERT_EQ(traps_add(&declined_trap), 0);

    // `result` is what the dispatcher returns, and `pc_after` tells a resume from a PC left in
    // place.
    struct Case {
        const char *what;
        uint16_t pc;
        int result;
        uint32_t pc_after;
        int done, declined;
    };
    // The declined result packs the three bytes with the opcode lowest: 0x20 | 0x73 << 8 | 0xe5 <<
    // 16 = 0xe57320. The 0x20 comes from the trap, since the ROM holds 0x00 there by now. Address
    // 0xe356 is one past a patch and must not match.
    const Case cases[] = {
        {"no trap at the address", 0xe000, -1, 0xe000, 0, 0},
        {"next to a trap", 0xe356, -1, 0xe356, 0, 0},
        {"handled: resume address", 0xe355, 0, 0xe5ba, 1, 0},
        {"declined: the covered instruction", 0xe43e, 0xe57320, 0xe43e, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the expected counts are per call; A is cleared too, so 0x42
        // can only come from this pass.
        calls_done = calls_declined = 0;
        maincpu_regs.a = 0;
        EXPECT_EQ(brk_at(c.pc), c.result);
        EXPECT_EQ(maincpu_regs.pc, c.pc_after);
        EXPECT_EQ(calls_done, c.done);
        EXPECT_EQ(calls_declined, c.declined);
        // the handler works on the exported registers
        EXPECT_EQ(maincpu_regs.a, c.done ? 0x42 : 0);
    }
}

TEST_F(Traps, DisabledTrapsNeverRun)
{
    // The dispatcher is called directly, so the switch and not the ROM byte has to stop the
    // handler. Of the three calls below only the middle one, made while traps are on, may count.
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    ASSERT_EQ(traps_add(&listen_trap), 0);
    EXPECT_EQ(brk_at(listen_trap.address), -1);

    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    EXPECT_EQ(brk_at(listen_trap.address), 0);
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    EXPECT_EQ(brk_at(listen_trap.address), -1);
    EXPECT_EQ(calls_done, 1);
}

TEST_F(Traps, NewerTrapOnTheSameAddressWins)
{
    // Both traps are added while off, so neither is patched yet and the install order on switching
    // on decides which one gets the address.
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    ASSERT_EQ(traps_add(&listen_trap), 0);
    ASSERT_EQ(traps_add(&listen_other_trap), 0);
    test::DebugCapture capture;
    // the newer one patches first, the older one then finds the patch
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    // The newer trap has already turned 0x20 into 0x00, so the older one's first check byte no
    // longer matches and it stays out.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{checkbyte_line("SerialListen")});
    EXPECT_EQ(rom[listen_trap.address], 0x00);

    EXPECT_EQ(brk_at(listen_trap.address), 0);
    EXPECT_EQ(maincpu_regs.pc, listen_other_trap.resume_address);
    EXPECT_EQ(calls_other, 1);
    EXPECT_EQ(calls_done, 0);

    // removing by the older row's address takes the newer node
    ASSERT_EQ(traps_remove(&listen_trap), 0);
    EXPECT_EQ(rom[listen_trap.address], 0x20);
    // The older trap is still listed but not installed. Only switching off and on makes it check
    // the ROM again, and now its bytes match.
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    EXPECT_EQ(brk_at(listen_trap.address), 0);
    EXPECT_EQ(maincpu_regs.pc, listen_trap.resume_address);
    EXPECT_EQ(calls_done, 1);
    EXPECT_EQ(calls_other, 1);
}

TEST_F(Traps, TrapAddedOverAnInstalledOneStaysOut)
{
    // Traps are on here, so the first trap patches at once; this is the reverse of the case above,
    // where the newer one came first.
    ASSERT_EQ(traps_add(&listen_trap), 0);
    test::DebugCapture capture;
    // the ROM already holds the older trap's patch
    ASSERT_EQ(traps_add(&listen_other_trap), 0);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{checkbyte_line("SerialListenOther")});

    // The newer trap is listed for the same address but not installed, so the dispatcher has to
    // pass over it and run the older one.
    EXPECT_EQ(brk_at(listen_trap.address), 0);
    EXPECT_EQ(maincpu_regs.pc, listen_trap.resume_address);
    EXPECT_EQ(calls_done, 1);
    EXPECT_EQ(calls_other, 0);

    // taking the newer node out leaves the older trap's patch in
    ASSERT_EQ(traps_remove(&listen_other_trap), 0);
    EXPECT_EQ(rom[listen_trap.address], 0x00);
    EXPECT_EQ(brk_at(listen_trap.address), 0);
    EXPECT_EQ(calls_done, 2);
    EXPECT_EQ(calls_other, 0);
}

// --- settings and options

TEST_F(Traps, OptionsSetVirtualDevices)
{
    // Added while traps are on, so the ROM byte starts as a patch and the first case has something
    // to undo.
    ASSERT_EQ(traps_add(&listen_trap), 0);
    struct Case {
        const char *option;
        int value;
        uint8_t rom_byte;
    };
    // The plus form switches off and the minus form switches on. The ROM byte shows that the
    // option goes through the setter and does not merely store a number.
    const Case cases[] = {
        {"+virtualdev", 0, 0x20},
        {"-virtualdev", 1, 0x00},
        {"+virtualdev", 0, 0x20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        std::string program = "nubo";
        std::string option = c.option;
        // The parser takes writable arguments, so each case builds its own strings and count.
        char *argv[] = {program.data(), option.data(), nullptr};
        int argc = 2;
        ASSERT_EQ(cmdline_parse(&argc, argv), 0);
        EXPECT_EQ(virtual_devices(), c.value);
        EXPECT_EQ(rom[listen_trap.address], c.rom_byte);
    }
}

TEST_F(Traps, OptionsTakeNoArgument)
{
    // Both forms have to be plain resource setters. If one took an argument, it would swallow the
    // next word on the command line.
    for (const char *name : {"-virtualdev", "+virtualdev"}) {
        int ambiguous = 0;
        const CmdlineOption *option = cmdline_find_option(name, &ambiguous);
        ASSERT_NE(option, nullptr) << name;
        EXPECT_EQ(option->need_arg, 0) << name;
        EXPECT_EQ(option->kind, CMDLINE_SET_RESOURCE) << name;
    }
}

TEST_F(Traps, VirtualDevicesGoesToTheNetplayPeer)
{
    ASSERT_EQ(traps_add(&listen_trap), 0);
    struct Case {
        int mode;
        int applied;
    };
    const Case cases[] = {
        {NETPLAY_MODE_SERVER_CONNECTED, 0},
        {NETPLAY_MODE_CLIENT_CONNECTED, 0},
        {NETPLAY_MODE_SERVER, 1}, // waiting for a peer: local as ever
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        netplay_test_set_mode(c.mode);
        // While connected, the set reports success but changes neither the setting nor the ROM
        // here. The value stays 1 and the patch stays in. Waiting as a server still applies it at
        // once.
        EXPECT_EQ(resources_set_int("VirtualDevices", 0), 0);
        EXPECT_EQ(virtual_devices(), c.applied ? 0 : 1);
        EXPECT_EQ(rom[listen_trap.address], c.applied ? 0x20 : 0x00);
        // Back to idle before the value is restored, because in a connected mode this set would
        // not take effect locally either.
        netplay_test_set_mode(NETPLAY_MODE_IDLE);
        ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    }
}

// --- shutdown

TEST_F(Traps, ShutdownFreesEveryNode)
{
    // The rows are copies, so the traps are registered from here and not from the constants above.
    // Their three addresses differ, which keeps them from blocking each other's install.
    const KernalTrap rows[] = {listen_trap, declined_trap, ready_trap};
    for (const KernalTrap &row : rows) {
        ASSERT_EQ(traps_add(&row), 0);
    }
    traps_shutdown();
    test::DebugCapture capture;
    for (const KernalTrap &row : rows) {
        EXPECT_EQ(brk_at(row.address), -1) << row.name;
        EXPECT_EQ(traps_remove(&row), -1) << row.name;
    }
    // One "not found" line for each failed removal; the dispatcher adds none of its own for an
    // address without a trap.
    EXPECT_EQ(capture.lines().size(), 3u) << capture.joined();
    traps_shutdown(); // twice is harmless
}

// Runs without the fixture, so the dispatcher has to cope with an empty list. The PC is set to the
// address of `listen_trap`, where a leftover entry would be found.
TEST(TrapsLifeCycle, ShutdownWithoutInitIsHarmless)
{
    traps_shutdown();
    maincpu_regs.pc = 0xe355;
    EXPECT_EQ(traps_handler(), -1);
}

} // namespace
