// The tape unit on the whole machine: T64 archives (checked against
// cbmconvert, an independent reader), the KERNAL tape traps loading them
// into RAM, attach and detach with the traps, and hostile directories.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/traps.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "serial/tape.h"
#include "serial/tape/t64.h"
#include "tests/serial/tape/tapwriter.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

// Tests the tape unit through its T64 reader and the KERNAL traps that stand in for the ROM's tape
// routines. A test builds an archive in memory, attaches it, lets the header trap fill the tape
// buffer in RAM, and passes the addresses found there to the receive trap, which copies the
// program and sets the status byte at 0x90. The fixture's machine, its registers and RAM are
// shared by these steps, so a header search has to come before the load that belongs to it. The
// last test takes the same path with the emulated CPU running into the traps.
constexpr uint8_t P_C = 0x01;
constexpr uint8_t P_I = 0x04;

// One program in an archive. The end address normally follows from the data; the override makes a
// directory entry that promises more or less than is there. It has its own flag because 0 is also
// a possible end address.
struct Entry {
    uint8_t type;
    std::string name;
    uint16_t start;
    std::vector<uint8_t> data;
    uint16_t end_override = 0;
    bool has_end_override = false;
};

// Low byte first, so 0x0801 becomes 01 08. The string must already be long enough, as nothing is
// checked here.
void put16(std::string &s, size_t at, unsigned int v)
{
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
}

// A T64 with max_field directory slots (0 is read as 1) and the entries.
std::string make_t64(const std::vector<Entry> &entries, int max_field, int used_field = -1)
{
    // The directory has its full size even when slots stay free: three slots end at 64 + 96 = 160,
    // where the first program's data then begins. There must be at least as many slots as entries,
    // or the entries would be written past the directory.
    int slots = max_field == 0 ? 1 : max_field;
    std::string s(static_cast<size_t>(64 + 32 * slots), '\0');
    const char *sig = "C64 tape image file";
    memcpy(&s[0], sig, strlen(sig));
    put16(s, 32, 0x0100);
    put16(s, 34, static_cast<unsigned int>(max_field));
    // -1 means the true number of entries. A test passes its own number to make a header that
    // contradicts the directory.
    put16(s, 36, static_cast<unsigned int>(used_field >= 0 ? used_field : static_cast<int>(entries.size())));
    std::string tape_name = "NUBO TEST TAPE          ";
    memcpy(&s[40], tape_name.data(), 24);
    for (size_t i = 0; i < entries.size(); i++) {
        const Entry &e = entries[i];
        size_t at = 64 + 32 * i;
        s[at] = static_cast<char>(e.type);
        s[at + 1] = static_cast<char>(0x82);
        put16(s, at + 2, e.start);
        // The end is one past the last byte and is cut to 16 bits: 0xffe0 with 0x30 bytes ends at
        // 0x0010.
        put16(s, at + 4, e.has_end_override ? e.end_override : static_cast<uint16_t>(e.start + e.data.size()));
        // The current size is the offset at which this entry's data will start, so it has to be
        // taken before the append below.
        put32(s, at + 8, static_cast<uint32_t>(s.size()));
        std::string name = e.name;
        // Fills short names up with spaces and cuts longer ones, so that exactly 16 bytes can be
        // copied.
        name.resize(16, ' ');
        memcpy(&s[at + 16], name.data(), 16);
        s.append(reinterpret_cast<const char *>(e.data.data()), e.data.size());
    }
    return s;
}

std::vector<uint8_t> bytes(int n, int seed)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13 + seed);
    }
    return v;
}

// Starts the machine with empty RAM and a fixed memory map, so a test can look for loaded bytes
// straight in c128mem_ram.
class Tape : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        // The map is set first because set_word stores through it; with another bank in place the
        // pointer would end up elsewhere.
        mmu_store(0xd500, 0x00); // bank 0 RAM, I/O, every ROM
        memset(c128mem_ram, 0, C128MEM_RAM_SIZE);
        // The header trap takes its buffer address from this pointer, so a test can move the
        // buffer by changing it.
        set_word(0xb2, 0x0b00); // the C128 tape buffer
    }
    void TearDown() override
    {
        tape_image_detach_internal(1);
        test::WholeMachine::shut_down();
    }
    static void set_word(uint16_t at, uint16_t v)
    {
        c128mem_store(at, static_cast<uint8_t>(v));
        // The address of the high byte wraps to 16 bits, as it does for the CPU.
        c128mem_store(static_cast<uint16_t>(at + 1), static_cast<uint8_t>(v >> 8));
    }
    static uint16_t word_at_ram(unsigned int at)
    {
        // Reads the RAM array directly and so sees bank 0 whatever the memory map says. A word at
        // 0xffff takes its high byte from 0x0000.
        return static_cast<uint16_t>(c128mem_ram[at & 0xffff] | (c128mem_ram[(at + 1) & 0xffff] << 8));
    }
    std::string write(const std::string &name, const std::string &data)
    {
        std::string path = dir.file(name);
        test::write_file(path, data);
        return path;
    }
    // The KERNAL's header search: the trap fills the buffer at $0B00.
    static void find_header(void)
    {
        maincpu_regs.p = P_I;
        // Starts out non-zero, which means Z clear, so that a test can see the trap set it. Carry
        // starts clear for the same reason.
        maincpu_regs.z_source = 1;
        // In a helper a failed ASSERT leaves the helper alone; the calling test carries on with
        // its next line.
        ASSERT_EQ(tape_find_header_trap(), 1);
    }
    // The KERNAL's load of the header's range.
    static uint8_t receive(uint16_t start, uint16_t end)
    {
        // The trap takes its range from these two zero page words, the start at 0xc1 and the end,
        // one past the last byte, at 0xae. The status is cleared first so that the value returned
        // comes from this load alone.
        set_word(0xc1, start);
        set_word(0xae, end);
        c128mem_store(0x90, 0);
        maincpu_regs.x = 0x0e;
        // Both flags start set, so finding them clear afterwards is the trap's work.
        maincpu_regs.p = P_C | P_I;
        EXPECT_EQ(tape_receive_trap(), 1);
        EXPECT_EQ(maincpu_regs.p & (P_C | P_I), 0);
        return c128mem_read(0x90);
    }
    test::TempDir dir;
};

// Three sizes at three places that don't overlap, down to a single byte. The first runs from
// 0x0801 up to, but not including, 0x09f5.
const std::vector<Entry> three_programs = {
    {1, "FIRST", 0x0801, bytes(500, 1)},
    {1, "SECOND", 0x4000, bytes(33, 2)},
    {1, "THIRD", 0xc000, bytes(1, 3)},
};

// An attach replayed from an event list can come while the tape layer is
// down: refused, nothing opened.
TEST(TapeLayerDown, AttachIsRefused)
{
    test::TempDir dir;
    std::string path = dir.file("t.tap");
    tapetest::TapWriter w;
    w.pilot(100);
    test::write_file(path, w.image());
    // The tape is a proper one and the machine was never started for this test, so the refusal
    // comes from the layer's state and not from the file.
    EXPECT_EQ(tape_image_attach_internal(1, path.c_str()), -1);
    EXPECT_EQ(tape_image_dev1, nullptr);
}

TEST_F(Tape, T64ProgramsMatchAnIndependentReader)
{
    // Five slots for three programs leave two free ones, which the search has to pass over before
    // it wraps.
    std::string path = write("three.t64", make_t64(three_programs, 5));
    {
        // cbmconvert writes its output into the current directory. The block ends before the tape
        // is attached, which puts the old directory back.
        test::ScopedCwd cwd(dir.path());
        test::RunResult r = test::run_program({"cbmconvert", "-N", "-t", path});
        // 127 is the shell's usual status for a command not found. A missing tool skips the test;
        // any other failure counts as an error.
        if (r.status == -1 || r.status == 127) {
            GTEST_SKIP() << "cbmconvert is not installed";
        }
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    ASSERT_EQ(tape_image_attach(1, path.c_str()), 0);
    for (const Entry &e : three_programs) {
        std::string lower = e.name;
        for (char &c : lower) {
            // The converter's output files are looked up under lower-case names.
            c = static_cast<char>(tolower(c));
        }
        std::string theirs = test::read_file(dir.file(lower + ".prg"));
        // A PRG file begins with its two-byte load address, so it is two bytes longer than the
        // data.
        ASSERT_EQ(theirs.size(), e.data.size() + 2) << e.name;

        find_header();
        EXPECT_EQ(c128mem_ram[0x0b00], 3) << e.name;
        uint16_t start = word_at_ram(0x0b01);
        uint16_t end = word_at_ram(0x0b03);
        EXPECT_EQ(start, static_cast<uint16_t>(static_cast<uint8_t>(theirs[0]) | (static_cast<uint8_t>(theirs[1]) << 8)));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(&c128mem_ram[0x0b05]), e.name.size()), e.name);
        // 0x40 is the end-of-file status of a complete load; a load that runs short gives 0x10.
        EXPECT_EQ(receive(start, end), 0x40) << e.name;
        std::string loaded(reinterpret_cast<char *>(&c128mem_ram[start]), e.data.size());
        EXPECT_EQ(loaded, theirs.substr(2)) << e.name;
    }
    // the fourth LOAD wraps to the first program
    find_header();
    EXPECT_EQ(word_at_ram(0x0b01), 0x0801);
}

TEST_F(Tape, ReceiveWrapsAtSixteenBitsInBankZero)
{
    std::vector<uint8_t> data = bytes(0x30, 7);
    Entry e{1, "WRAP", 0xffe0, data};
    std::string path = write("wrap.t64", make_t64({e}, 1));
    ASSERT_EQ(tape_image_attach(1, path.c_str()), 0);
    // Marks the start of bank 1, which follows bank 0 directly in the array. An address that fails
    // to wrap at 0xffff would write here.
    memset(c128mem_ram + 0x10000, 0xee, 0x100);
    // The name starts at 0xfff5, so 11 of its 16 characters fit below the top and the other 5
    // continue at 0x0000.
    set_word(0xb2, 0xfff0); // the header runs past $FFFF too
    find_header();
    EXPECT_EQ(c128mem_ram[0xfff0], 3);
    EXPECT_EQ(word_at_ram(0xfff1), 0xffe0);
    EXPECT_EQ(word_at_ram(0xfff3), 0x0010);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&c128mem_ram[0xfff5]), 11), "WRAP       ");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&c128mem_ram[0x0000]), 5), "     ");

    // 32 bytes go to 0xffe0 to 0xffff and the other 16 to 0x0000 to 0x000f. The load overwrites
    // the header, which is why that is checked first.
    EXPECT_EQ(receive(0xffe0, 0x0010), 0x40);
    for (unsigned int i = 0; i < data.size(); i++) {
        EXPECT_EQ(c128mem_ram[(0xffe0 + i) & 0xffff], data[i]) << i;
    }
    for (unsigned int i = 0; i < 0x100; i++) {
        ASSERT_EQ(c128mem_ram[0x10000 + i], 0xee) << "bank 1 at " << i;
    }
}

TEST_F(Tape, HeaderSearchStatusAndStopKey)
{
    std::string path = write("one.t64", make_t64({three_programs[1]}, 2));
    ASSERT_EQ(tape_image_attach(1, path.c_str()), 0);
    struct Case {
        std::vector<uint8_t> keys;
        bool carry;
    };
    // The code 3 is the STOP key. It must be found wherever it stands among the waiting keys, as
    // in the last case, and the carry then tells the KERNAL of the break.
    const Case cases[] = {{{}, false}, {{'A', 'B'}, false}, {{3}, true}, {{'X', 'Y', 3, 'Z'}, true}};
    for (const Case &c : cases) {
        // The count at 0xd0 says how many bytes of the key buffer at 0x034a are valid. It is set
        // for each case, so keys left over from the one before don't count.
        c128mem_store(0xd0, static_cast<uint8_t>(c.keys.size()));
        for (size_t i = 0; i < c.keys.size(); i++) {
            c128mem_store(static_cast<uint16_t>(0x034a + i), c.keys[i]);
        }
        // Non-zero values go into the places the trap has to clear, so the zeros checked below
        // can't be left over from the start.
        c128mem_store(0x90, 0x55);
        c128mem_store(0x93, 1);
        set_word(0x0a09, 0x1234);
        find_header();
        EXPECT_EQ((maincpu_regs.p & P_C) != 0, c.carry) << c.keys.size();
        EXPECT_EQ(maincpu_regs.z_source, 0);
        EXPECT_EQ(c128mem_read(0x90), 0);
        EXPECT_EQ(c128mem_read(0x93), 0);
        EXPECT_EQ(c128mem_read(0x0a09), 0);
        EXPECT_EQ(c128mem_read(0x0a0a), 0);
    }
}

TEST_F(Tape, EndOfTapeHeaderWithoutAT64)
{
    find_header();
    // No tape is attached, and the search still succeeds: it delivers a header of type 5, end of
    // tape, where a program has type 3.
    EXPECT_EQ(c128mem_ram[0x0b00], 5);
    // nothing to load: a short file
    EXPECT_EQ(receive(0x0801, 0x0810), 0x10);
}

TEST_F(Tape, ReceiveStatusValues)
{
    // The directory promises 0x2000 to 0x2100, 256 bytes, while the file holds just 10 of them.
    Entry truncated{1, "SHORT", 0x2000, bytes(10, 1), 0x2100, true};
    Entry empty{1, "EMPTY", 0x0801, {}};
    std::string path = write("s.t64", make_t64({empty, truncated}, 2));
    ASSERT_EQ(tape_image_attach(1, path.c_str()), 0);
    find_header();
    // Start and end are equal, so nothing is copied and the load still counts as complete.
    EXPECT_EQ(receive(0x0801, 0x0801), 0x40);
    find_header();
    EXPECT_EQ(receive(0x2000, 0x2100), 0x10);
    // The bytes that do exist are loaded even though the status reports a short file.
    EXPECT_EQ(std::vector<uint8_t>(c128mem_ram + 0x2000, c128mem_ram + 0x200a), bytes(10, 1));

    // Another operation code than the 0x0e of a load. The trap is called directly because receive
    // would set 0x0e again; it still handles the call and reports end of file.
    maincpu_regs.x = 0x0c;
    c128mem_store(0x90, 0);
    EXPECT_EQ(tape_receive_trap(), 1);
    EXPECT_EQ(c128mem_read(0x90), 0x40);
}

TEST_F(Tape, T64DirectoryRules)
{
    // maximum 0 is one slot
    std::string one = write("max0.t64", make_t64({three_programs[2]}, 0, 1));
    int ro = 0;
    T64Image *t64 = t64_open(one.c_str(), &ro);
    ASSERT_NE(t64, nullptr);
    // Goes in as 0 and comes back as 1: a T64 is opened for reading only, whatever was asked.
    EXPECT_EQ(ro, 1);
    EXPECT_EQ(t64->header.max_entries, 1);
    EXPECT_EQ(t64_select_next_file(t64, 0), 0);
    EXPECT_EQ(t64_select_next_file(t64, 0), -1);
    t64_close(t64);

    struct Bad {
        const char *what;
        std::string image;
    };
    std::string used_over = make_t64({three_programs[0]}, 1, 2);
    std::string dir_outside = make_t64({three_programs[0]}, 1);
    // 500 slots would need 64 + 16000 bytes, far beyond this file of 596.
    put16(dir_outside, 34, 500);
    std::string data_outside = make_t64({three_programs[0]}, 1);
    // The data offset is at byte 8 of a directory entry, and the first entry starts at 64. The
    // huge value also tests that adding the length does not overflow into something that looks
    // valid.
    put32(data_outside, 64 + 8, 0x7ffffff0);
    std::string data_in_header = make_t64({three_programs[0]}, 1);
    put32(data_in_header, 64 + 8, 10);
    // The directory of three slots ends at byte 160, so a cut at 100 falls inside its second slot.
    std::string cut = make_t64(three_programs, 3).substr(0, 100);
    std::string foreign = make_t64(three_programs, 3);
    foreign[0] = 'D';
    const Bad cases[] = {
        {"more used than the maximum", used_over},
        {"a directory beyond the file", dir_outside},
        {"data beyond the file", data_outside},
        {"data inside the header", data_in_header},
        {"a file cut inside its directory", cut},
        {"another signature", foreign},
    };
    for (const Bad &b : cases) {
        std::string path = write("bad.t64", b.image);
        ro = 0;
        EXPECT_EQ(t64_open(path.c_str(), &ro), nullptr) << b.what;
        // refused as a tape altogether
        EXPECT_EQ(tape_image_attach(1, path.c_str()), -1) << b.what;
    }
}

TEST_F(Tape, AttachingATapRemovesTheTrapsAndDetachRestoresThem)
{
    // Used to ask whether the row at 0xea60 is installed: traps_remove returns 0 when it finds and
    // removes the row, -1 when there is none.
    const KernalTrap probe = {"Probe", 0xea60, 0xee57, {0, 0, 0}, tape_receive_trap, nullptr, nullptr};
    std::string t64 = write("a.t64", make_t64(three_programs, 3));
    tapetest::TapWriter w;
    w.cbm_program("X", 0x0801, bytes(4, 1));
    std::string tap = write("a.tap", w.image());

    ASSERT_EQ(tape_image_attach(1, t64.c_str()), 0);
    EXPECT_FALSE(tape_tap_attached());
    ASSERT_EQ(tape_image_attach(1, tap.c_str()), 0);
    EXPECT_TRUE(tape_tap_attached());
    // the row at $EA60 is gone: removing it again finds nothing
    EXPECT_EQ(traps_remove(&probe), -1);
    ASSERT_EQ(tape_image_detach_internal(1), 0);
    EXPECT_EQ(tape_image_dev1->name, nullptr);
    // Success proves that the row was back, but it also takes it out again, so the traps have to
    // be put in order below.
    EXPECT_EQ(traps_remove(&probe), 0);
    // the rows back as the machine had them
    tape_traps_remove();
    tape_traps_install();

    // an unreadable file leaves the tape that was attached
    ASSERT_EQ(tape_image_attach(1, t64.c_str()), 0);
    EXPECT_EQ(tape_image_attach(1, dir.file("missing.tap").c_str()), -1);
    ASSERT_NE(tape_image_dev1->name, nullptr);
    // The new file is opened before the old tape is given up, so a failed attach leaves the T64 in
    // place.
    EXPECT_EQ(std::string(tape_image_dev1->name), t64);
    EXPECT_EQ(tape_image_attach(2, t64.c_str()), -1);
    EXPECT_EQ(tape_image_detach_internal(2), -1);
}

// The 8502 runs into the traps over KERNAL images that hold the expected
// instructions: a LOAD's header search and read through the C128 rows.
TEST_F(Tape, TheCpuLoadsThroughTheC128Traps)
{
    std::string c128 = test::read_file(TAPE_KERNAL_C128);
    std::string c64 = test::read_file(TAPE_KERNAL_C64);
    // The sizes are checked with ASSERT because the copies below take the length from the files.
    ASSERT_EQ(c128.size(), C128MEM_KERNAL_SIZE);
    ASSERT_EQ(c64.size(), C128MEM_KERNAL_SIZE);
    memcpy(c128mem_kernal, c128.data(), c128.size());
    memcpy(c64mem_kernal, c64.data(), c64.size());
    // The ROM arrays were changed behind the memory code's back; these calls let it put the trap
    // bytes into the new images.
    c128mem_kernal_changed();
    c64mem_kernal_changed();
    for (uint16_t address : {0xe8d3, 0xea60}) {
        // A 0 here, in place of the KERNAL's instruction, is what makes the CPU stop for the trap.
        EXPECT_EQ(c128mem_kernal_trap_read(address), 0x00) << std::hex << address;
    }
    for (uint16_t address : {0xf72f, 0xf8a1}) {
        EXPECT_EQ(c64mem_kernal_trap[address & 0x1fff], 0x00) << std::hex << address;
    }

    std::string path = write("cpu.t64", make_t64(three_programs, 3));
    ASSERT_EQ(tape_image_attach(1, path.c_str()), 0);
    auto call = [](uint16_t entry, uint8_t x) {
        // JSR to the entry, then a JMP at 0x2003 to itself. Once the program counter stays at
        // 0x2003, the routine has returned.
        const uint8_t stub[] = {0x20, static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8), 0x4c, 0x03, 0x20};
        for (unsigned int i = 0; i < sizeof stub; i++) {
            c128mem_store(static_cast<uint16_t>(0x2000 + i), stub[i]);
        }
        maincpu_regs.pc = 0x2000;
        maincpu_regs.sp = 0xff;
        maincpu_regs.x = x;
        maincpu_regs.p = P_C | P_I;
        // The limit turns a trap that does not return into a failed check instead of an endless
        // test.
        for (int pass = 0; pass < 20; pass++) {
            maincpu_run_passes(1);
            if ((maincpu_regs.pc & 0xffff) == 0x2003) {
                return true;
            }
        }
        return false;
    };
    for (const Entry &e : three_programs) {
        ASSERT_TRUE(call(0xe8d3, 0)) << e.name;
        EXPECT_EQ(maincpu_regs.p & P_C, 0);
        ASSERT_EQ(c128mem_ram[0x0b00], 3);
        uint16_t start = word_at_ram(0x0b01);
        uint16_t end = word_at_ram(0x0b03);
        EXPECT_EQ(start, e.start);
        // Does by hand what the KERNAL does between the two calls: the range from the header
        // becomes the range to load.
        set_word(0xc1, start);
        set_word(0xae, end);
        c128mem_store(0x90, 0);
        ASSERT_TRUE(call(0xea60, 0x0e)) << e.name;
        EXPECT_EQ(c128mem_read(0x90), 0x40) << e.name;
        EXPECT_EQ(maincpu_regs.p & (P_C | P_I), 0);
        EXPECT_EQ(std::vector<uint8_t>(c128mem_ram + start, c128mem_ram + start + e.data.size()), e.data) << e.name;
    }
}

} // namespace
