// Autostart on the whole machine over the test ROM set: the screen states a
// KERNAL would show are set up by hand, the machine's reset is served as the
// CPU would serve it, and the keyboard buffer is read back as the KERNAL's
// interrupt would empty it. Disk loads run through the serial trap handlers
// as the KERNAL's LOAD calls them. Giving up on a screen it does not expect
// says so and puts back what a program file's autostart changed.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/c128mem.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "serial/attach.h"
#include "serial/autostart.h"
#include "serial/datasette.h"
#include "serial/diskimage.h"
#include "serial/fliplist.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/tape.h"
#include "serial/tape/tap.h"
#include "serial/vdrive.h"
#include "tests/serial/diskmachine.h"
#include "tests/serial/tape/tapwriter.h"
#include "tests/serial/vdrive/vdrivetest.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "ui/statusbar.h"

namespace {

using vdtest::Bytes;

// Drives autostart one step at a time without running the CPU. A test starts an autostart, serves
// the reset it asked for, draws a screen with show(), calls autostart_advance() and reads the keys
// back with typed(); for disks and program files kernal_load() then plays the LOAD that was typed.
// Machine RAM, the clock and the pending interrupt bits are the shared state, so the order of
// these calls matters. No screen is looked at while the clock is below this value, which is also
// the one handed to autostart_init further down.
constexpr uint32_t MIN_CLOCK = 2955744;
constexpr uint16_t SCREEN = 0x0400;
constexpr int WIDTH = 40;
constexpr int CURSOR_ROW = 5;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Byte i is i * 7 + seed modulo 256, so seed 1 gives 1, 8, 15 and so on, and another seed gives
// other contents. The first two bytes stand where a program file has its load address; loads are
// compared with them included.
Bytes pattern(size_t n, int seed)
{
    Bytes v(n);
    for (size_t i = 0; i < n; i++) {
        v[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(seed));
    }
    return v;
}

// A T64 archive of PRG entries, from the format description.
std::string make_t64(const std::vector<std::pair<std::string, Bytes>> &entries)
{
    // A 64-byte header and 32 bytes per directory entry come first, then the programs back to
    // back.
    std::string s(64 + 32 * entries.size(), '\0');
    memcpy(&s[0], "C64 tape image file", 19);
    auto put16 = [&s](size_t at, unsigned int v) {
        s[at] = static_cast<char>(v & 0xff);
        s[at + 1] = static_cast<char>((v >> 8) & 0xff);
    };
    put16(32, 0x0100);
    put16(34, static_cast<unsigned int>(entries.size()));
    put16(36, static_cast<unsigned int>(entries.size()));
    memcpy(&s[40], "AUTOSTART TAPE          ", 24);
    for (size_t i = 0; i < entries.size(); i++) {
        size_t at = 64 + 32 * i;
        s[at] = 1;
        s[at + 1] = static_cast<char>(0x82);
        put16(at + 2, 0x1c01);
        put16(at + 4, static_cast<unsigned int>(0x1c01 + entries[i].second.size()));
        // Taken before the data is appended, so the current size is where this program will start.
        // For the two test files the directory ends at 64 + 2 * 32 = 128, so the offsets are 128
        // and 128 + 300 = 428.
        uint32_t offset = static_cast<uint32_t>(s.size());
        for (int b = 0; b < 4; b++) {
            s[at + 8 + static_cast<size_t>(b)] = static_cast<char>((offset >> (8 * b)) & 0xff);
        }
        std::string name = entries[i].first;
        // Pads a short name with spaces to the 16 bytes of its field and cuts a longer one.
        name.resize(16, ' ');
        memcpy(&s[at + 16], name.data(), 16);
        s.append(entries[i].second.begin(), entries[i].second.end());
    }
    return s;
}

class Autostart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(serialtest::start_machine_with_disks(true));
        mmu_store(0xd500, 0x00); // bank 0 RAM, I/O and every ROM
        // Past the minimum from the start, so a test that leaves out the reset shows that
        // autostart waits for the reset and not just for a clock value.
        maincpu_clk = MIN_CLOCK + 1000;
        typed();                 // nothing left from an earlier test
        ASSERT_EQ(autostart_get_state(), AUTOSTART_NONE);
    }

    void TearDown() override
    {
        // Some tests end in the middle of an autostart, so the serial callbacks are removed before
        // the devices and the serial code are shut down. The machine goes last.
        serial_set_eof_callback(nullptr);
        serial_set_attention_callback(nullptr);
        tape_image_detach_internal(1);
        attach_detach_all_at_shutdown();
        attach_shutdown();
        fliplist_shutdown();
        serial_shutdown();
        kbdbuf_shutdown();
        test::WholeMachine::shut_down();
    }

    static int setting(const char *name)
    {
        // -1 is neither off nor on, so a setting that could not be read does not pass for one of
        // the two.
        int value = -1;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }

    // The reset autostart asked for, served as the CPU loop serves it; the
    // clock then climbs past the minimum.
    static void serve_reset()
    {
        // A failed assertion here leaves this helper only; the test that called it runs on.
        ASSERT_NE(main_interrupt_status->pending & IK_RESET, 0u) << "autostart requested a reset";
        // No CPU loop runs to take the reset, so the pending bit is cleared by hand. If it stayed
        // set, the next test for a requested reset would pass on the old one.
        main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
        maincpu_clk = 6;
        machine_after_cpu_reset();
        // Autostart has to see the clock below the minimum after its reset before it looks at the
        // screen, so this call comes before the clock is raised again.
        autostart_advance(); // a frame below the minimum
        maincpu_clk = MIN_CLOCK + 1000;
    }

    // The screen as the editor leaves it: the cursor at the start of its
    // row, "above" on the row over it and "current" on the cursor's row.
    static void show(const char *above, const char *current = "")
    {
        // Blanks all 1000 cells, so no text from an earlier show() is left around the cursor.
        // Tests that need an unusual editor state call show() first and then change single bytes,
        // as this function sets them all.
        for (int i = 0; i < 25 * WIDTH; i++) {
            c128mem_store(static_cast<uint16_t>(SCREEN + i), 0x20);
        }
        auto put = [](int row, const char *text) {
            for (int i = 0; text[i]; i++) {
                // Turns ASCII capitals into screen codes: 'R' is 82 and becomes 18, while space,
                // '.' and '?' lie below 64 and stay as they are.
                c128mem_store(static_cast<uint16_t>(SCREEN + row * WIDTH + i),
                              static_cast<uint8_t>(static_cast<uint8_t>(text[i]) % 64));
            }
        };
        put(CURSOR_ROW - 1, above);
        put(CURSOR_ROW, current);
        // Row 5 starts at 0x0400 + 5 * 40 = 0x04c8, stored low byte first: 0xc8 in 0xe0 and 0x04
        // in 0xe1. These addresses, with 0xec, 0xee and 0x0a27, are the ones autostart_init is
        // given.
        uint16_t line = SCREEN + CURSOR_ROW * WIDTH;
        c128mem_store(0xe0, static_cast<uint8_t>(line));
        c128mem_store(0xe1, static_cast<uint8_t>(line >> 8));
        c128mem_store(0xec, 0);
        c128mem_store(0xee, WIDTH - 1);
        c128mem_store(0x0a27, 0);
        // This also drops keys still in the queue, so typed() has to be called before the next
        // show() if they matter.
        c128mem_store(0xd0, 0); // the reset's RAM pattern is no key count
    }

    // Everything typed so far, as the KERNAL takes it from its queue.
    static std::string typed()
    {
        // Each round takes the keys in the KERNAL's queue at 0x034a, sets the count in 0xd0 to
        // zero, and has kbdbuf_flush refill the queue from what is pending. A line such as
        // LOAD"SECOND",8,1 with its return is 17 characters, more than the ten the queue holds, so
        // one round is not enough. Reading empties the buffer: a second call returns only what was
        // typed since.
        std::string out;
        // The limit ends the loop if flushing never brings the pending count down to zero.
        for (int guard = 0; guard < 10000; guard++) {
            int n = c128mem_read(0xd0);
            for (int i = 0; i < n; i++) {
                out += static_cast<char>(c128mem_read(static_cast<uint16_t>(0x034a + i)));
            }
            c128mem_store(0xd0, 0);
            if (kbdbuf_pending() == 0) {
                break;
            }
            kbdbuf_flush();
        }
        return out;
    }

    // --- the KERNAL's serial calls, through the trap handlers
    static void attention(uint8_t byte)
    {
        // The trap handlers take the byte to send from 0x95, where the KERNAL keeps it, so it is
        // stored before the call.
        c128mem_store(0x95, byte);
        serial_trap_attention();
    }
    static void send(uint8_t byte)
    {
        c128mem_store(0x95, byte);
        serial_trap_send();
    }
    // LOAD"name",8: open, TALK, bytes until EOI, close.
    static Bytes kernal_load(const std::string &name)
    {
        // Clears the KERNAL's status byte, since an end-of-file bit left by an earlier load could
        // end this one after its first byte.
        c128mem_store(0x90, 0);
        // LISTEN to unit 8, then OPEN on channel 0. The name follows as data, and UNLISTEN (0x3f)
        // completes the open.
        attention(0x28);
        attention(0xf0);
        for (char c : name) {
            send(static_cast<uint8_t>(c));
        }
        attention(0x3f);
        Bytes out;
        // Bit 7 means that no device answered. The transfer is then skipped and the result is
        // empty, but the close below is still sent.
        if ((c128mem_read(0x90) & 0x80) == 0) {
            // TALK to unit 8 on channel 0; UNTALK (0x5f) follows after the last byte.
            attention(0x48);
            attention(0x60);
            for (int i = 0; i < 100000; i++) {
                serial_trap_receive();
                out.push_back(c128mem_read(0xa4));
                // Bit 6 is EOI and comes together with the last byte, so the byte is stored before
                // the status is tested. Bit 1, a read timeout, ends the loop too, and the count
                // limits a transfer that signals neither.
                if (c128mem_read(0x90) & 0x42) {
                    break;
                }
            }
            attention(0x5f);
        }
        // LISTEN, CLOSE on channel 0, UNLISTEN.
        attention(0x28);
        attention(0xe0);
        attention(0x3f);
        return out;
    }

    // Saves the files through a drive on an image of its own, then copies that image into the
    // test's folder under the wanted name. Files are saved in the order given, which is the order
    // an autostart index counts: 2 is the second pair.
    std::string make_disk(const std::string &name, const std::vector<std::pair<std::string, Bytes>> &files)
    {
        std::string path = dir.file(name);
        vdtest::Drive d(DISK_IMAGE_TYPE_D64);
        for (const auto &[n, data] : files) {
            EXPECT_EQ(d.save(n, data), 0) << n;
        }
        vdtest::write_file(path, vdtest::read_file(d.path()));
        return path;
    }

    // The programs differ in their seed, 0 for the first and 1 for the second, and lie on the tape
    // in the order of the names.
    std::string make_tap(const std::vector<std::string> &names)
    {
        tapetest::TapWriter w;
        for (size_t i = 0; i < names.size(); i++) {
            w.cbm_program(names[i], 0x1c01, pattern(20, static_cast<int>(i)));
        }
        std::string path = dir.file("programs.tap");
        test::write_file(path, w.image());
        return path;
    }

    // The kind is tested before the cast, as the image's object pointer carries no type. What
    // comes back is the attached image itself and not a copy, so a test can keep the pointer and
    // watch the datasette's mode and position change. Null when no TAP is attached.
    static TapImage *attached_tap()
    {
        if (!tape_image_dev1 || tape_image_dev1->kind != TAPE_TYPE_TAP) {
            return nullptr;
        }
        return static_cast<TapImage *>(tape_image_dev1->object);
    }

    test::TempDir dir;
};

// At 254 data bytes to a disk sector, the two take two and three sectors, so a load also has to
// follow the links between them. The order matters to tests that pick a file by index.
const std::vector<std::pair<std::string, Bytes>> two_files = {
    {"FIRST", pattern(300, 1)},
    {"SECOND", pattern(700, 2)},
};

// --- disks

TEST_F(Autostart, DiskTypesLoadThenRunAndHandsTrueDriveEmulationBackAfterTheLoad)
{
    std::string disk = make_disk("two.d64", two_files);
    // The test watches true drive emulation go off and come back, which shows something only if it
    // is on at the start; the traps must be on for the load to use them.
    ASSERT_EQ(setting("DriveTrueEmulation"), 1);
    ASSERT_EQ(setting("VirtualDevices"), 1);
    test::DebugCapture log;

    ASSERT_EQ(autostart_autodetect(disk.c_str(), nullptr, 2, AUTOSTART_MODE_RUN), 0);
    EXPECT_EQ(autostart_get_state(), AUTOSTART_LOADINGDISK);
    serve_reset();

    show("", "");
    autostart_advance();
    EXPECT_EQ(autostart_get_state(), AUTOSTART_LOADINGDISK) << "a blank screen is not READY. yet";
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\"SECOND\",8,1\r") << "the second directory entry, cut at its $A0 fill";
    EXPECT_EQ(autostart_get_state(), AUTOSTART_WAITLOADING);
    EXPECT_EQ(setting("DriveTrueEmulation"), 0) << "the load runs through the traps";

    // The LOAD line was read just before, so what typed() returns after this transfer was queued
    // during it.
    Bytes loaded = kernal_load("SECOND");
    Bytes expected = two_files[1].second;
    ASSERT_EQ(loaded, expected);
    EXPECT_EQ(typed(), "RUN:\r") << "queued at the first byte under ATN";
    EXPECT_EQ(autostart_get_state(), AUTOSTART_DONE);
    EXPECT_EQ(setting("DriveTrueEmulation"), 1) << "restored at the end of the transfer";

    std::string text = log.joined();
    EXPECT_TRUE(has(text, "`" + disk + "' recognized as disk image.")) << text;
    EXPECT_TRUE(has(text, "Attached file `" + disk + "' as a disk image.")) << text;
    EXPECT_TRUE(has(text, "Resetting the machine to autostart 'SECOND'")) << text;
    EXPECT_TRUE(has(text, "Loading program 'SECOND'")) << text;
    EXPECT_TRUE(has(text, "Turning true drive emulation off.")) << text;
    EXPECT_TRUE(has(text, "Turning true drive emulation on.")) << text;
    EXPECT_TRUE(has(text, "Starting program.")) << text;

    // a later load types nothing more
    kernal_load("FIRST");
    EXPECT_EQ(typed(), "");
}

TEST_F(Autostart, DiskWithoutNameOrIndexLoadsTheFirstFile)
{
    std::string disk = make_disk("two.d64", two_files);
    // With neither a name nor an index there is nothing to look up in the directory, and the
    // pattern "*" leaves the choice of the first file to the drive.
    ASSERT_EQ(autostart_disk(disk.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    serve_reset();
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\"*\",8,1\r");
}

TEST_F(Autostart, LoadOnlyTypesNoRunAndSaysTheProgramIsLoaded)
{
    std::string disk = make_disk("two.d64", two_files);
    test::DebugCapture log;
    ASSERT_EQ(autostart_disk(disk.c_str(), "FIRST", 0, AUTOSTART_MODE_LOAD), 0);
    serve_reset();
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\"FIRST\",8,1\r");
    // The transfer goes the same way as in a run, so the empty queue after it comes from the mode
    // alone.
    EXPECT_EQ(kernal_load("FIRST"), two_files[0].second);
    EXPECT_EQ(typed(), "");
    EXPECT_EQ(autostart_get_state(), AUTOSTART_DONE);
    EXPECT_TRUE(has(log.joined(), "Program loaded.")) << log.joined();
    EXPECT_FALSE(has(log.joined(), "Starting program.")) << log.joined();
}

TEST_F(Autostart, WithoutTrapsTheDiskStepSwitchesTrueDriveOnAndTypesLoadAndRunAtOnce)
{
    std::string disk = make_disk("two.d64", two_files);
    // With the traps off, no handler sees the transfer and its end cannot prompt a RUN, so both
    // lines go into the buffer together and autostart is done at once. True drive emulation stays
    // on afterwards, although it was off before.
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    ASSERT_EQ(autostart_disk(disk.c_str(), "FIRST", 0, AUTOSTART_MODE_RUN), 0);
    serve_reset();
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\"FIRST\",8,1\rRUN\r");
    EXPECT_EQ(autostart_get_state(), AUTOSTART_DONE);
    EXPECT_EQ(setting("DriveTrueEmulation"), 1);
}

TEST_F(Autostart, TypedNamesLoseControlBytesAndQuotationMarks)
{
    std::string disk = make_disk("two.d64", two_files);
    struct Case {
        std::string name;
        std::string typed;
    };
    // A quotation mark inside the name would end the string in the typed LOAD early, and a return
    // would enter the line half finished. Control bytes go from both ranges, 0x11 as well as 0x93
    // and 0x9d, while the shifted letter 0xc1 is kept.
    const Case cases[] = {
        {"A\"B", "LOAD\"AB\",8,1\r"},
        {"X\rY", "LOAD\"XY\",8,1\r"},
        {"\x93Z\x9d\x11", "LOAD\"Z\",8,1\r"},         // clear screen, cursor keys
        {"\"\r\"", "LOAD\"*\",8,1\r"},                // nothing left: any file
        {"SHIFTED\xc1\xa0", "LOAD\"SHIFTED\xc1\",8,1\r"}, // cut at the $A0 fill
    };
    for (const Case &c : cases) {
        ASSERT_EQ(autostart_disk(disk.c_str(), c.name.c_str(), 0, AUTOSTART_MODE_RUN), 0);
        serve_reset();
        show("READY.");
        autostart_advance();
        EXPECT_EQ(typed(), c.typed) << c.name;
        // No load is played here, so autostart is still waiting for one; it is ended before the
        // next case starts it anew.
        autostart_reset(); // a user reset ends it
    }
}

// --- the screen test

TEST_F(Autostart, TheScreenTestWaitsOrTurnsAutostartOff)
{
    std::string disk = make_disk("two.d64", two_files);
    struct Case {
        const char *what;
        void (*setup)();
        int state_after;
    };
    // Text that cannot become READY. ends autostart, while a partly printed READY. or an editor
    // that is still busy only makes it wait for a later frame. The setups change single bytes
    // after show(), which would otherwise overwrite them.
    const Case cases[] = {
        {"other text", [] { show("SYNTAX  ERROR"); }, AUTOSTART_ERROR},
        {"READY. in part", [] { show("READ"); }, AUTOSTART_LOADINGDISK},
        {"keys still queued",
         [] {
             show("READY.");
             c128mem_store(0xd0, 1);
         },
         AUTOSTART_LOADINGDISK},
        {"cursor not at the line start",
         [] {
             show("READY.");
             c128mem_store(0xec, 3);
         },
         AUTOSTART_LOADINGDISK},
        {"cursor blinking",
         [] {
             show("READY.");
             c128mem_store(0x0a27, 1);
         },
         AUTOSTART_LOADINGDISK},
        {"READY. on the cursor's own line", [] { show("", "READY."); }, AUTOSTART_LOADINGDISK},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(autostart_disk(disk.c_str(), "FIRST", 0, AUTOSTART_MODE_RUN), 0) << c.what;
        serve_reset();
        c.setup();
        autostart_advance();
        EXPECT_EQ(autostart_get_state(), c.state_after) << c.what;
        // One case plants a key count of 1 without a key; left there, typed() would return
        // whatever byte lies in the queue.
        c128mem_store(0xd0, 0);
        EXPECT_EQ(typed(), "") << c.what;
        // The emulation is switched off only when the LOAD is typed, so neither waiting nor giving
        // up has touched it yet.
        EXPECT_EQ(setting("DriveTrueEmulation"), 1) << c.what;
        autostart_reset();
    }
}

TEST_F(Autostart, NoScreenIsTestedUntilItsResetHasBroughtTheClockBelowTheMinimum)
{
    std::string disk = make_disk("two.d64", two_files);
    ASSERT_EQ(autostart_disk(disk.c_str(), "FIRST", 0, AUTOSTART_MODE_RUN), 0);
    show("READY.");
    autostart_advance(); // the clock is past the minimum, the reset not served
    EXPECT_EQ(typed(), "");
    // The reset is served by hand, because serve_reset() would jump past the minimum and hide the
    // boundary. One cycle below it nothing is typed; at exactly MIN_CLOCK the LOAD comes.
    main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
    maincpu_clk = 6;
    machine_after_cpu_reset();
    maincpu_clk = MIN_CLOCK - 1;
    autostart_advance();
    EXPECT_EQ(typed(), "") << "below the minimum";
    maincpu_clk = MIN_CLOCK;
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\"FIRST\",8,1\r");
}

// --- resets

TEST_F(Autostart, AUserResetDuringTheLoadRestoresTrueDriveAndLeavesLaterLoadsAlone)
{
    std::string disk = make_disk("two.d64", two_files);
    test::DebugCapture log;
    ASSERT_EQ(autostart_disk(disk.c_str(), "FIRST", 0, AUTOSTART_MODE_RUN), 0);
    serve_reset();
    show("READY.");
    autostart_advance();
    // Takes the LOAD line out of the buffer, so that the check after the later load sees only new
    // keys.
    typed();
    ASSERT_EQ(autostart_get_state(), AUTOSTART_WAITLOADING);
    ASSERT_EQ(setting("DriveTrueEmulation"), 0);

    // Autostart's own reset has already been served, so this second one counts as the user's and
    // ends the autostart.
    machine_trigger_reset(MACHINE_RESET_SOFT); // the user's
    main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
    maincpu_clk = 6;
    machine_after_cpu_reset();
    EXPECT_EQ(autostart_get_state(), AUTOSTART_NONE);
    EXPECT_EQ(setting("DriveTrueEmulation"), 1);
    EXPECT_TRUE(has(log.joined(), "Turned off.")) << log.joined();

    // Set to the opposite of what autostart restored: a restore that came a second time, at the
    // end of this load, would show as 1.
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    kernal_load("FIRST");
    EXPECT_EQ(typed(), "") << "no RUN: from an autostart that was turned off";
    EXPECT_EQ(setting("DriveTrueEmulation"), 0);
}

// --- tapes

TEST_F(Autostart, T64TypesLoadAndThenRunAtTheNextReady)
{
    std::string tape = dir.file("two.t64");
    test::write_file(tape, make_t64(two_files));
    test::DebugCapture log;
    ASSERT_EQ(autostart_autodetect(tape.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    EXPECT_TRUE(has(log.joined(), "`" + tape + "' recognized as tape image.")) << log.joined();
    EXPECT_EQ(autostart_get_state(), AUTOSTART_LOADINGTAPE);
    serve_reset();
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\r");
    EXPECT_EQ(autostart_get_state(), AUTOSTART_WAITLOADREADY);
    // After its LOAD a T64 waits for READY. again, and any other text in that place is taken as a
    // failure.
    show("SEARCHING");
    autostart_advance();
    EXPECT_EQ(autostart_get_state(), AUTOSTART_ERROR) << "other text turns it off";

    // Started straight from the error state, without a reset of autostart in between.
    ASSERT_EQ(autostart_tape(tape.c_str(), "SECOND", 0, AUTOSTART_MODE_RUN), 0);
    serve_reset();
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\"SECOND\"\r");
    // The screen now stands for a finished load. On tape the next READY. brings the RUN, where a
    // trapped disk load brings it during the transfer.
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "RUN\r");
    EXPECT_EQ(autostart_get_state(), AUTOSTART_DONE);
    EXPECT_EQ(setting("DriveTrueEmulation"), 1) << "a tape leaves the drive setting alone";
}

TEST_F(Autostart, TapTypesLoadPressesPlayAndRuns)
{
    std::string tape = make_tap({"ONE", "TWO"});
    ASSERT_EQ(autostart_autodetect(tape.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    serve_reset();
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\r");
    EXPECT_EQ(autostart_get_state(), AUTOSTART_PRESSPLAYONTAPE);
    TapImage *tap = attached_tap();
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_STOP);

    // The prompt stands on the cursor's own row, the second argument, while READY. is looked for
    // on the row above. Play is pressed only once the prompt is there; until then the datasette
    // stays stopped.
    show("", "PRESS PLAY ON TAPE");
    autostart_advance();
    EXPECT_EQ(autostart_get_state(), AUTOSTART_WAITLOADREADY);
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_START);
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "RUN\r");
    EXPECT_EQ(autostart_get_state(), AUTOSTART_DONE);
}

TEST_F(Autostart, TapWithAnIndexStartsAtThatFileAndItsResetKeepsThePosition)
{
    std::string tape = make_tap({"ONE", "TWO"});
    ASSERT_EQ(autostart_tape(tape.c_str(), nullptr, 2, AUTOSTART_MODE_RUN), 0);
    TapImage *tap = attached_tap();
    ASSERT_NE(tap, nullptr);
    // Kept as a number, since the pointer shows the live position and comparing that with itself
    // would prove nothing.
    int position = tap->current_file_seek_position;
    EXPECT_GT(position, 0) << "positioned at the second file";
    serve_reset();
    EXPECT_EQ(tap->current_file_seek_position, position) << "autostart's own reset";
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\r") << "no name: the datasette is at the file";

    // a user's reset rewinds
    machine_trigger_reset(MACHINE_RESET_SOFT);
    main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
    machine_after_cpu_reset();
    EXPECT_EQ(tap->current_file_seek_position, 0);
}

// --- program files

TEST_F(Autostart, RawProgramLoadsThroughTheHostDirectoryDrive)
{
    Bytes program = pattern(400, 9);
    std::string path = dir.file("game.prg");
    vdtest::write_file(path, program);
    test::DebugCapture log;
    ASSERT_EQ(autostart_autodetect(path.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    std::string text = log.joined();
    EXPECT_TRUE(has(text, "`" + path + "' recognized as program/p00 file.")) << text;
    EXPECT_TRUE(has(text, "Preparing to load PRG file `" + path + "'.")) << text;
    // The file's own folder becomes unit 8's directory, and the file is then loaded by its name
    // there, typed in capitals.
    ASSERT_NE(fsdevice_get_path(8), nullptr);
    EXPECT_EQ(std::string(fsdevice_get_path(8)), dir.path());
    EXPECT_EQ(setting("DriveTrueEmulation"), 0);
    EXPECT_EQ(setting("VirtualDevices"), 1);
    EXPECT_EQ(setting("FSDevice8ConvertP00"), 1);
    serve_reset();
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\"GAME.PRG\",8,1\r");
    EXPECT_EQ(kernal_load("GAME.PRG"), program);
    EXPECT_EQ(typed(), "RUN:\r");
    EXPECT_EQ(autostart_get_state(), AUTOSTART_DONE);
}

TEST_F(Autostart, GivingUpOnTheScreenSaysWhyAndPutsBackWhatAProgramFileChanged)
{
    const std::string no_drive = "Autostart gave up: unit 8 has no drive: the KERNAL takes no traps and no drive "
                                 "ROM is installed; -iecdevice8 serves it on the bus";
    test::TempDir before;
    std::string path = dir.file("game.prg");
    vdtest::write_file(path, pattern(40, 3));
    // Autostart runs a program file with true drive off, traps on and P00 conversion on. The first
    // case starts with the opposite of all three, the second differs in the conversion only, the
    // third in the first two, so a setting put back to a fixed value would show. A null text
    // stands for the long message about the missing drive.
    struct Case {
        const char *what;
        int true_drive, virtual_devices, convert, iec_device;
        const char *said;
    } cases[] = {
        {"true drive on, traps off", 1, 0, 0, 0, nullptr},
        {"true drive off, traps on", 0, 1, 0, 0, nullptr},
        {"a line-level device on unit 8", 1, 0, 1, 1, "Autostart gave up: the screen does not show READY."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", c.true_drive), 0);
        ASSERT_EQ(resources_set_int("VirtualDevices", c.virtual_devices), 0);
        ASSERT_EQ(resources_set_int("FSDevice8ConvertP00", c.convert), 0);
        ASSERT_EQ(resources_set_int("IECDevice8", c.iec_device), 0);
        // A folder other than the program's, so that both the change and the way back can be seen.
        fsdevice_set_directory(before.path().c_str(), 8);
        // Cleared so that a message from the case before cannot satisfy the check at the end.
        statusbar_set_text("");
        ASSERT_EQ(autostart_autodetect(path.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
        EXPECT_EQ(std::string(fsdevice_get_path(8)), dir.path()) << "changed for the run";
        EXPECT_EQ(setting("DriveTrueEmulation"), 0);
        serve_reset();
        show("?SYNTAX  ERROR");
        autostart_advance();
        EXPECT_EQ(autostart_get_state(), AUTOSTART_ERROR);
        EXPECT_EQ(typed(), "");
        EXPECT_EQ(std::string(fsdevice_get_path(8)), before.path()) << "unit 8's folder is back";
        EXPECT_EQ(setting("DriveTrueEmulation"), c.true_drive);
        EXPECT_EQ(setting("VirtualDevices"), c.virtual_devices);
        EXPECT_EQ(setting("FSDevice8ConvertP00"), c.convert);
        EXPECT_EQ(std::string(statusbar_text()), c.said ? c.said : no_drive);
        autostart_reset();
        // Runs in the last case as well: the disk part below expects the message for a unit
        // without a drive, which a device on unit 8 would change.
        ASSERT_EQ(resources_set_int("IECDevice8", 0), 0);
    }

    // a disk image's autostart that gives up says why as well
    std::string disk = make_disk("two.d64", two_files);
    // The settings are those the last case leaves, true drive on and traps off. The attach shows
    // the same reason without the words "Autostart gave up: ", and giving up later puts them in
    // front.
    statusbar_set_text("");
    ASSERT_EQ(autostart_disk(disk.c_str(), "FIRST", 0, AUTOSTART_MODE_RUN), 0);
    EXPECT_EQ(std::string(statusbar_text()), no_drive.substr(std::string("Autostart gave up: ").size()))
        << "the attach says it first";
    serve_reset();
    show("?SYNTAX  ERROR");
    autostart_advance();
    EXPECT_EQ(autostart_get_state(), AUTOSTART_ERROR);
    EXPECT_EQ(std::string(statusbar_text()), no_drive);
    autostart_reset();
}

TEST_F(Autostart, P00ContainerIsOpenedFirstAndLoadsByItsCbmName)
{
    Bytes program = pattern(300, 4);
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    // The 26 bytes are 8 of signature, 16 of name padded with zeros, and 2 more before the
    // program. The typed name comes from here and not from hello.p00.
    std::string header("C64File\0HELLO WORLD\0\0\0\0\0\0\0\0\0", 26);
    std::string path = dir.file("hello.p00");
    test::write_file(path, header + std::string(program.begin(), program.end()));
    ASSERT_EQ(autostart_autodetect(path.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    serve_reset();
    show("READY.");
    autostart_advance();
    EXPECT_EQ(typed(), "LOAD\"HELLO WORLD\",8,1\r");
    EXPECT_EQ(kernal_load("HELLO WORLD"), program);
    EXPECT_EQ(typed(), "RUN:\r");
}

TEST_F(Autostart, AFileNoneOfTheFormsTakesIsRefused)
{
    test::DebugCapture log;
    std::string missing = dir.file("missing.prg");
    EXPECT_EQ(autostart_autodetect(missing.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), -1);
    EXPECT_TRUE(has(log.joined(), "Cannot open `" + missing + "'.")) << log.joined();
    EXPECT_TRUE(has(log.joined(), "`" + missing + "' is not a valid file.")) << log.joined();
    // A refused file must leave the running machine alone, so no reset may have been requested.
    EXPECT_EQ(main_interrupt_status->pending & IK_RESET, 0u);
}

// A machine started again in the same process (log channels closed between)
// still hears autostart.
TEST_F(Autostart, ItsLogChannelIsOpenedAgainAfterTheChannelsWereClosed)
{
    log_close_all();
    // The arguments repeat MIN_CLOCK and the editor addresses that show() writes. The capture
    // starts after this call, so what it holds comes from the reopened channel.
    autostart_init(2955744, 1, 0x0a27, 0x00e0, 0x00ec, 0x00ee);
    test::DebugCapture log;
    std::string missing = dir.file("missing.prg");
    EXPECT_EQ(autostart_autodetect(missing.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), -1);
    EXPECT_TRUE(has(log.joined(), "Cannot open `" + missing + "'.")) << log.joined();
}

// --- snapshots

TEST_F(Autostart, SnapshotIsReadByATrapAtReady)
{
    std::string path = dir.file("state.ysf");
    // The snapshot has a header and no modules, which is enough to be recognized by autodetection
    // but not to be restored.
    Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snapshot_close(s), 0);
    test::DebugCapture log;
    ASSERT_EQ(autostart_autodetect(path.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    EXPECT_TRUE(has(log.joined(), "`" + path + "' recognized as snapshot image.")) << log.joined();
    serve_reset();
    show("READY.");
    autostart_advance();
    EXPECT_EQ(autostart_get_state(), AUTOSTART_DONE);
    EXPECT_NE(main_interrupt_status->pending & IK_TRAP, 0u) << "the read waits for an instruction boundary";
    EXPECT_TRUE(has(log.joined(), "Restoring snapshot.")) << log.joined();

    // the file holds no machine: its read fails with the error box's text
    interrupt_ack_trap(main_interrupt_status, 0);
    EXPECT_TRUE(has(log.joined(), "Cannot load snapshot file.")) << log.joined();
}

} // namespace
