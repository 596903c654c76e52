// System ROMs: loading with sizes and messages, checksums, "MachineType",
// the KERNAL traps across image changes, and the function ROMs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/traps.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/c64mem.h"
#include "machine/functionrom.h"
#include "machine/maincpu.h"
#include "tests/support/testsupport.h"
#include "z80/z80mem.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is seed + 7 * i + (i >> 8), cut to 8 bits. The 7 * i part repeats after 256 bytes, so the
// page number is added to make an image that landed a page off compare unequal: with seed 1, byte
// 0 is 1, byte 5 is 36 and byte 256 is 2.
Bytes pattern(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; i++) {
        b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    }
    return b;
}

// The string is built from the iterator range, so zero bytes and the exact length reach the file.
// The size tests depend on that length.
void write_bytes(const std::string &path, const Bytes &b)
{
    test::write_file(path, std::string(b.begin(), b.end()));
}

// Masking at each step keeps the sum modulo 65536, the form in which the tests compare it with the
// sums printed in the loader's messages. A 16 KB image can add up to far more than 16 bits hold.
unsigned int sum16(const uint8_t *p, size_t n)
{
    unsigned int s = 0;
    for (size_t i = 0; i < n; i++) {
        s = (s + p[i]) & 0xffff;
    }
    return s;
}

// Makes the 16-bit sum of b[from, from + n) equal target by changing bytes
// other than the one at keep (an offset into b, or -1).
void force_sum(Bytes &b, size_t from, size_t n, unsigned int target, long keep = -1)
{
    // Clearing the range first leaves just the kept byte in the sum, so what must be added is
    // known exactly.
    for (size_t i = from; i < from + n; i++) {
        if (static_cast<long>(i) != keep) {
            b[i] = 0;
        }
    }
    unsigned int s = sum16(b.data() + from, n);
    // The mask makes the difference wrap, so a target below the kept byte still works. With target
    // 999 and a kept byte of 2, need is 997: three bytes become 0xff (765) and the next one 232.
    unsigned int need = (target - s) & 0xffff;
    // At most 257 bytes are needed, as 257 * 255 = 65535. A range too short for its target would
    // end the loop with the sum too low and no error, so callers pass ranges of 4 KB or more.
    for (size_t i = from; i < from + n && need > 0; i++) {
        if (static_cast<long>(i) == keep) {
            continue;
        }
        unsigned int add = need > 0xff ? 0xff : need;
        b[i] = static_cast<uint8_t>(add);
        need -= add;
    }
}

// The name settings of all the system ROM files. Tests empty them before they choose their own
// images; a setting left out here would keep its default name, and the load would go looking for
// that file.
const char *const rom_name_settings[] = {
    "KernalIntName", "KernalDEName",   "KernalFIName",  "KernalFRName", "KernalITName",
    "KernalNOName",  "KernalSEName",   "BasicLoName",   "BasicHiName",  "ChargenIntName",
    "ChargenDEName", "ChargenFRName",  "ChargenSEName", "Kernal64Name", "Basic64Name",
};

// Gives each test a fresh temporary directory as the ROM directory and all settings at their
// defaults, with nothing loaded yet. Until c128mem_load has run, a ROM name or machine type is
// just stored; afterwards, setting one reads files at once. Many tests depend on which side of
// that point they are.
class C128Rom : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        // The flag is global and would otherwise still be set from an earlier test, which would
        // make the default names below load files while the settings are being prepared.
        c128rom_reset_loaded_flag();
        // The settings and option tables must exist before the modules register in them. A failed
        // ASSERT in SetUp makes gtest skip the test body, while TearDown still runs.
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        sysfile_init("C128");
        ASSERT_EQ(sysfile_resources_init(), 0);
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(c128rom_resources_register(), 0);
        ASSERT_EQ(c128rom_cmdline_options_register(), 0);
        ASSERT_EQ(functionrom_resources_register(), 0);
        ASSERT_EQ(functionrom_cmdline_options_register(), 0);
        // Runs after all the registrations so that each setting gets its default. The temporary
        // directory holds no ROM files, and this succeeds because the loaded flag is still 0.
        ASSERT_EQ(resources_set_defaults(), 0);
        traps_init();
        maincpu_int_status_create();
        maincpu_int_status_init();
        // Set after the defaults, which would otherwise overwrite it.
        ASSERT_EQ(resources_set_string("Directory", dir_.path().c_str()), 0);
    }
    // The modules keep their state in globals that outlive the fixture object, so whatever SetUp
    // opened is closed here. The option and setting tables go near the end, after the modules that
    // registered in them.
    void TearDown() override
    {
        traps_shutdown();
        traps_set_enabled(0, nullptr);
        c128rom_reset_loaded_flag();
        c128rom_resources_shutdown();
        functionrom_resources_shutdown();
        sysfile_shutdown();
        sysfile_resources_shutdown();
        maincpu_int_status_free();
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // Every ROM name empty: c128mem_load then loads nothing and succeeds.
    void load_nothing()
    {
        // An ASSERT in a helper returns from the helper alone. The calling test is marked as
        // failed but carries on with its next line.
        for (const char *name : rom_name_settings) {
            ASSERT_EQ(resources_set_string(name, ""), 0) << name;
        }
        // Besides loading nothing, this call sets the loaded flag. From here on the loaders and
        // the name setters read files immediately, which is why many tests start with this helper.
        ASSERT_EQ(c128mem_load(), 0);
    }

    std::string file(const std::string &name) const { return dir_.file(name); }

    // Must stay declared before data_home_: members are initialised in declaration order, and
    // data_home_ uses dir_.path() in its initialiser.
    test::TempDir dir_;
    // Points XDG_DATA_HOME into the temporary directory while the test lives, so a lookup through
    // that variable cannot find ROM images in the data folder of the user who runs the tests.
    test::ScopedEnv data_home_{"XDG_DATA_HOME", (dir_.path() + "/share").c_str()};
};

TEST_F(C128Rom, LoadsEveryImageWhereTheMemoryMapReadsIt)
{
    struct File {
        const char *name;
        size_t size;
        uint8_t seed;
    };
    // The names are the factory defaults, as the test sets none itself; the load has to find the
    // files through them. Each file has its own seed, so two images swapped by mistake would be
    // noticed.
    const File files[] = {
        {"kernal", 16384, 1},  {"kernalde", 16384, 2}, {"kernalfi", 16384, 3}, {"kernalfr", 16384, 4},
        {"kernalit", 16384, 5}, {"kernalno", 16384, 6}, {"kernalse", 16384, 7}, {"basiclo", 16384, 8},
        {"basichi", 16384, 9}, {"chargen", 8192, 10},  {"chargde", 8192, 11},  {"chargfr", 8192, 12},
        {"chargse", 8192, 13}, {"kernal64", 8192, 14}, {"basic64", 8192, 15},
    };
    for (const File &f : files) {
        write_bytes(file(f.name), pattern(f.size, f.seed));
    }
    ASSERT_EQ(c128mem_load(), 0);

    // One 16 KB KERNAL file feeds three places: bytes 0x0000-0x0fff are the editor at $C000,
    // 0x1000-0x1fff the Z80 BIOS, and 0x2000-0x3fff the KERNAL at $E000. The default machine type
    // is international, so the file with seed 1 is the one in use.
    Bytes kernal = pattern(16384, 1);
    EXPECT_EQ(memcmp(c128mem_rom128 + 0xc000, kernal.data(), 0x1000), 0) << "editor";
    EXPECT_EQ(memcmp(z80_bios_rom, kernal.data() + 0x1000, 0x1000), 0) << "Z80 BIOS";
    EXPECT_EQ(memcmp(c128mem_kernal, kernal.data() + 0x2000, 0x2000), 0) << "KERNAL";
    // The trap copy equals the plain image here because no trap has been added.
    EXPECT_EQ(memcmp(c128mem_kernal_trap, c128mem_kernal, 0x2000), 0) << "trap copy";
    EXPECT_EQ(memcmp(c128mem_rom128 + 0x4000, pattern(16384, 8).data(), 0x4000), 0) << "BASIC low";
    EXPECT_EQ(memcmp(c128mem_rom128 + 0x8000, pattern(16384, 9).data(), 0x4000), 0) << "BASIC high";
    EXPECT_EQ(memcmp(c128mem_chargen, pattern(8192, 10).data(), 0x2000), 0) << "character ROM";
    EXPECT_EQ(memcmp(c64mem_kernal, pattern(8192, 14).data(), 0x2000), 0) << "C64 KERNAL";
    EXPECT_EQ(memcmp(c64mem_kernal_trap, c64mem_kernal, 0x2000), 0) << "C64 trap copy";
    EXPECT_EQ(memcmp(c64mem_basic, pattern(8192, 15).data(), 0x2000), 0) << "C64 BASIC";
    // National images stay in their own store until a machine type selects them. Byte 0 of a
    // pattern is its seed, so the German file is recognised by 2; byte 100 of the Swedish one is 7
    // + 700, cut to 195.
    EXPECT_EQ(c128rom_kernal_files[C128_MACHINE_GERMAN][0], pattern(16384, 2)[0]);
    EXPECT_EQ(c128rom_kernal_files[C128_MACHINE_SWEDISH][100], pattern(16384, 7)[100]);
}

TEST_F(C128Rom, FileSizesAndMessages)
{
    // Needed so that the loaders called below really read files. With the loaded flag at 0 they
    // would return 0 for any name, and the failure checks could not work.
    load_nothing();
    using Loader = int (*)(const char *);
    struct Case {
        const char *what;
        Loader load;
        size_t size;
        // For the KERNAL rows this is the store of whole 16 KB files, not the memory map, since
        // such a file is split up only when its machine type is in use.
        const uint8_t *dest; // where the image lands
        const char *error;
    };
    const Case cases[] = {
        {"kernal", c128rom_load_kernal_int, 16384, c128rom_kernal_files[0], "Couldn't load kernal ROM `rom'."},
        {"kernal fi", c128rom_load_kernal_fi, 16384, c128rom_kernal_files[1], "Couldn't load kernal ROM `rom'."},
        {"basic lo", c128rom_load_basic_lo, 16384, c128mem_rom128 + 0x4000, "Couldn't load basic ROM `rom'."},
        {"basic hi", c128rom_load_basic_hi, 16384, c128mem_rom128 + 0x8000, "Couldn't load basic ROM `rom'."},
        {"chargen de", c128rom_load_chargen_de, 8192, c128rom_chargens[C128ROM_CHARGEN_DE],
         "Couldn't load character ROM `rom'."},
        {"kernal64", c128rom_load_kernal64, 8192, c64mem_kernal, "Couldn't load C64 kernal ROM `rom'."},
        {"basic64", c128rom_load_basic64, 8192, c64mem_basic, "Couldn't load C64 basic ROM `rom'."},
    };
    // The order of the steps matters: each overwrites the file "rom" and uses another seed, so
    // bytes left from the step before cannot pass a comparison. The short file at the end is
    // checked against the image of the longer one.
    for (const Case &c : cases) {
        // exact size
        Bytes exact = pattern(c.size, 0x21);
        write_bytes(file("rom"), exact);
        EXPECT_EQ(c.load("rom"), 0) << c.what;
        EXPECT_EQ(memcmp(c.dest, exact.data(), c.size), 0) << c.what;

        // two bytes more: a start address, dropped with a warning
        Bytes with_address = pattern(c.size + 2, 0x43);
        write_bytes(file("rom"), with_address);
        {
            test::DebugCapture capture;
            EXPECT_EQ(c.load("rom"), 0) << c.what;
            EXPECT_NE(capture.joined().find("two bytes too large"), std::string::npos) << c.what;
        }
        EXPECT_EQ(memcmp(c.dest, with_address.data() + 2, c.size), 0) << c.what;

        // longer: the end is cut
        Bytes longer = pattern(c.size + 100, 0x65);
        write_bytes(file("rom"), longer);
        EXPECT_EQ(c.load("rom"), 0) << c.what;
        EXPECT_EQ(memcmp(c.dest, longer.data(), c.size), 0) << c.what;

        // short: refused with the image's message, the image kept
        write_bytes(file("rom"), pattern(c.size - 1, 0x87));
        {
            test::DebugCapture capture;
            EXPECT_EQ(c.load("rom"), -1) << c.what;
            EXPECT_NE(capture.joined().find(c.error), std::string::npos) << c.what << ": " << capture.joined();
        }
        // The size is judged before the destination is touched, so a refused file does not leave
        // half an image behind.
        EXPECT_EQ(memcmp(c.dest, longer.data(), c.size), 0) << c.what << " keeps what it held";

        // missing
        {
            // No test step writes a file called "absent", so this takes the path where the lookup
            // itself fails.
            test::DebugCapture capture;
            EXPECT_EQ(c.load("absent"), -1) << c.what;
        }
        // empty name: nothing to do
        EXPECT_EQ(c.load(""), 0) << c.what;
    }
}

TEST_F(C128Rom, NothingLoadsBeforeTheMachineInit)
{
    // The file exists and has the right size, so the flag is the one thing that can keep it from
    // being loaded.
    write_bytes(file("kernal"), pattern(16384, 1));
    // The store is global and may hold the image of an earlier test, so it is cleared to give the
    // check below a known start.
    memset(c128rom_kernal_files[0], 0, C128ROM_KERNAL_FILE_SIZE);
    EXPECT_EQ(c128rom_load_kernal_int("kernal"), 0);
    // Byte 5 of this pattern would be 1 + 35 = 36, so a 0 proves that nothing was copied.
    EXPECT_EQ(c128rom_kernal_files[0][5], 0) << "the flag is still 0";
    // Even a name without a file succeeds, which shows that the loader returns before it looks for
    // one.
    EXPECT_EQ(c128rom_load_kernal_int("absent"), 0);
}

TEST_F(C128Rom, MissingFileFailsTheInit)
{
    load_nothing();
    // With the flag back at 0 the bad name is accepted and stored, and the failure shows up in
    // c128mem_load. With the flag set, the setter itself would return -1, as in
    // FailedNameSetterKeepsTheNewName.
    c128rom_reset_loaded_flag();
    ASSERT_EQ(resources_set_string("BasicLoName", "nowhere"), 0);
    test::DebugCapture capture;
    EXPECT_EQ(c128mem_load(), -1);
    EXPECT_NE(capture.joined().find("Couldn't load basic ROM `nowhere'."), std::string::npos) << capture.joined();
}

TEST_F(C128Rom, KernalRevisionAndChecksum)
{
    load_nothing();
    struct Case {
        uint8_t rev;
        unsigned int sum;
        bool warned;
    };
    // For revision 1 the first three sums are accepted and another one warns. Revisions 0 and 2 do
    // not warn whatever their sum here, as the same 12345 with revision 0 shows.
    const Case cases[] = {
        {1, 22098, false}, {1, 22353, false}, {1, 24139, false},
        {1, 12345, true},  {0, 12345, false}, {2, 999, false},
    };
    for (const Case &c : cases) {
        Bytes k(16384, 0);
        // The revision byte is at 0x1f80 of the KERNAL part, which the CPU sees at $FF80. The
        // KERNAL part starts 0x2000 into the file.
        k[0x2000 + 0x1f80] = c.rev;
        // The revision byte is part of the sum but must survive. For revision 1 and sum 12345 the
        // other bytes supply 12344: 48 bytes of 255 and one of 104.
        force_sum(k, 0x2000, 0x2000, c.sum, 0x2000 + 0x1f80);
        write_bytes(file("k"), k);
        // Opened before the name is set, because the setter loads the file and logs the revision
        // and the warning during that call.
        test::DebugCapture capture;
        ASSERT_EQ(resources_set_string("KernalIntName", "k"), 0);
        ASSERT_EQ(sum16(c128mem_kernal, 0x2000), c.sum);
        std::string log = capture.joined();
        EXPECT_NE(log.find("Kernal rev #" + std::to_string(c.rev) + "."), std::string::npos) << log;
        std::string warning = "Warning: Kernal image may be corrupted. Sum: " + std::to_string(c.sum) + ".";
        // Comparing two booleans checks both directions: the warning must appear when expected and
        // must be absent otherwise.
        EXPECT_EQ(log.find(warning) != std::string::npos, c.warned) << "rev " << int(c.rev) << " sum " << c.sum;
        // The next round writes new contents under the same name "k". Setting an unchanged name
        // does not load again, so the name is emptied in between.
        ASSERT_EQ(resources_set_string("KernalIntName", ""), 0);
    }
}

TEST_F(C128Rom, BasicAndEditorChecksums)
{
    load_nothing();
    struct Case {
        unsigned int basic_sum;
        uint8_t rev;
        unsigned int editor_sum;
        bool basic_warned;
        bool editor_warned;
    };
    // The BASIC sum is checked whatever the revision: 40000 warns with revision 3. The editor sum
    // counts for revision 1 alone: 1000 warns in the fourth row, but not in the fifth, where the
    // revision is 0.
    const Case cases[] = {
        {38592, 1, 9364, false, false}, {2496, 1, 9619, false, false}, {1234, 1, 56682, true, false},
        {2496, 1, 1000, false, true},   {2496, 0, 1000, false, false}, {40000, 3, 1, true, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        // the revision and the editor come with the KERNAL file
        Bytes k(16384, 0);
        k[0x2000 + 0x1f80] = c.rev;
        // Only the first 4 KB, the editor, is changed, so the revision byte at 0x3f80 of the file
        // stays as set.
        force_sum(k, 0, 0x1000, c.editor_sum);
        // Each round gets its own name ("k0", "k1" and so on), as the setter ignores a name that
        // is already set.
        std::string kname = "k" + std::to_string(round);
        write_bytes(file(kname), k);
        // Loaded before the capture starts, so the KERNAL's own checksum warning does not get into
        // the log searched below.
        ASSERT_EQ(resources_set_string("KernalIntName", kname.c_str()), 0);

        Bytes lo(16384, 0), hi(16384, 0);
        // The whole target sum goes into the low half, and the high half is all zero, so it adds
        // nothing to a sum over both.
        force_sum(lo, 0, 16384, c.basic_sum);
        write_bytes(file("lo"), lo);
        write_bytes(file("hi"), hi);
        // The loaders are called directly, not through the name settings, so the same file names
        // can be read again in each round.
        ASSERT_EQ(c128rom_load_basic_lo("lo"), 0);
        test::DebugCapture capture;
        // The low half is already in place, and loading the high half must produce both the BASIC
        // and the editor messages. The capture covers just this call.
        ASSERT_EQ(c128rom_load_basic_hi("hi"), 0);
        std::string log = capture.joined();
        char basic[96];
        // The sum is printed in decimal and as at least four hex digits, so 1234 appears as 1234
        // ($04D2). The two spaces before "Sum" are part of the message.
        snprintf(basic, sizeof basic, "Warning: Unknown Basic image.  Sum: %u ($%04X).", c.basic_sum, c.basic_sum);
        EXPECT_EQ(log.find(basic) != std::string::npos, c.basic_warned) << basic << "\n" << log;
        std::string editor = "Warning: EDITOR image may be corrupted. Sum: " + std::to_string(c.editor_sum) + ".";
        EXPECT_EQ(log.find(editor) != std::string::npos, c.editor_warned) << log;
        EXPECT_EQ(log.find("Check your Basic ROM.") != std::string::npos, c.editor_warned) << log;
        round++;
    }
}

TEST_F(C128Rom, MachineTypeChoosesKernalAndCharacterSet)
{
    // The order follows the machine type numbers, so that file i belongs to type i: 0 is
    // international, 3 is German, 6 is Swedish.
    const char *kernals[] = {"kernal", "kernalfi", "kernalfr", "kernalde", "kernalit", "kernalno", "kernalse"};
    for (int i = 0; i < 7; i++) {
        write_bytes(file(kernals[i]), pattern(16384, static_cast<uint8_t>(0x10 * i)));
    }
    const char *chargens[] = {"chargen", "chargde", "chargfr", "chargse"};
    for (int i = 0; i < 4; i++) {
        write_bytes(file(chargens[i]), Bytes(8192, static_cast<uint8_t>(0xc0 + i)));
    }
    for (const char *name : {"basiclo", "basichi"}) {
        write_bytes(file(name), Bytes(16384, 0));
    }
    for (const char *name : {"kernal64", "basic64"}) {
        write_bytes(file(name), Bytes(8192, 0));
    }
    // All seven KERNALs and four character ROMs are read here, so the loop below switches between
    // images that are already in memory.
    ASSERT_EQ(c128mem_load(), 0);

    struct Case {
        int type;
        int kernal_seed_index; // index into kernals[]
        uint8_t chargen;       // fill byte of the character ROM
    };
    // There are seven KERNALs but four character sets, so some types share one: 1, 5 and 6 all use
    // the Swedish set (0xc3), while 2 and 4 use the French one (0xc2).
    const Case cases[] = {
        {0, 0, 0xc0}, // international
        {1, 1, 0xc3}, // Finnish: Swedish characters
        {2, 2, 0xc2}, // French
        {3, 3, 0xc1}, // German
        {4, 4, 0xc2}, // Italian: French characters
        {5, 5, 0xc3}, // Norwegian: Swedish characters
        {6, 6, 0xc3}, // Swedish
    };
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int("MachineType", c.type), 0) << c.type;
        Bytes k = pattern(16384, static_cast<uint8_t>(0x10 * c.kernal_seed_index));
        EXPECT_EQ(memcmp(c128mem_kernal, k.data() + 0x2000, 0x2000), 0) << "type " << c.type;
        EXPECT_EQ(memcmp(c128mem_rom128 + 0xc000, k.data(), 0x1000), 0) << "type " << c.type;
        EXPECT_EQ(memcmp(z80_bios_rom, k.data() + 0x1000, 0x1000), 0) << "type " << c.type;
        // Each character file is one repeated byte, so its first and last bytes are enough to tell
        // which set is in use and that it reaches the end of the 8 KB.
        EXPECT_EQ(c128mem_chargen[0], c.chargen) << "type " << c.type;
        EXPECT_EQ(c128mem_chargen[0x1fff], c.chargen) << "type " << c.type;
    }
    int value = -1;
    // 7 and -1 lie just outside the range 0 to 6. The setting must still be 6, left by the last
    // round of the loop.
    EXPECT_EQ(resources_set_int("MachineType", 7), -1);
    EXPECT_EQ(resources_set_int("MachineType", -1), -1);
    ASSERT_EQ(resources_get_int("MachineType", &value), 0);
    EXPECT_EQ(value, 6) << "a refused value leaves the setting";
}

TEST_F(C128Rom, EmptyKernalNameLeavesItsImageZero)
{
    // load_nothing is not used here, as it would also run the load. The names are emptied first,
    // and the one load follows once the international file is chosen.
    for (const char *name : rom_name_settings) {
        ASSERT_EQ(resources_set_string(name, ""), 0);
    }
    // Clears what an earlier test may have left in the global store; an empty name gives the
    // loader nothing to put there.
    memset(c128rom_kernal_files[C128_MACHINE_GERMAN], 0, C128ROM_KERNAL_FILE_SIZE);
    write_bytes(file("kernal"), pattern(16384, 1));
    ASSERT_EQ(resources_set_string("KernalIntName", "kernal"), 0);
    ASSERT_EQ(c128mem_load(), 0);
    // An empty name does not stop the machine type from being chosen, whereas a name whose file is
    // missing does. The German machine then runs with a KERNAL of zeros.
    ASSERT_EQ(resources_set_int("MachineType", 3), 0);
    for (int i = 0; i < 0x2000; i++) {
        // ASSERT rather than EXPECT, so a wrong image stops at its first bad byte and does not
        // print thousands of failures.
        ASSERT_EQ(c128mem_kernal[i], 0) << i;
    }
}

TEST_F(C128Rom, RomAccessByAddress)
{
    load_nothing();
    // The test plants single bytes directly in the arrays, each with its own value, so a read
    // shows which array and which offset it came from.
    c128mem_kernal[0x0000] = 0x11;
    c128mem_kernal[0x1fff] = 0x22;
    c128mem_kernal_trap[0x0123] = 0x33;
    c128mem_rom128[0x4000] = 0x44;
    c128mem_rom128[0xbfff] = 0x55;
    c128mem_rom128[0xc000] = 0x66;
    z80_bios_rom[0x0abc] = 0x77;
    struct Case {
        uint16_t address;
        uint8_t rom;
    };
    // The plain ROM read returns 0 at $C000 although 0x66 is stored there; c128mem_rom128_read,
    // checked below, does return it. Addresses under $1000 come from the Z80 BIOS and those from
    // $E000 on from the KERNAL.
    const Case cases[] = {{0x0abc, 0x77}, {0x1000, 0},    {0x4000, 0x44}, {0xbfff, 0x55},
                          {0xc000, 0},    {0xd000, 0},    {0xe000, 0x11}, {0xffff, 0x22}};
    for (const Case &c : cases) {
        EXPECT_EQ(c128mem_rom_read(c.address), c.rom) << std::hex << c.address;
    }
    EXPECT_EQ(c128mem_rom128_read(0xc000), 0x66);
    EXPECT_EQ(c128mem_kernal_read(0xe000), 0x11);
    // The KERNAL read uses the low 13 bits of the address, so 0x1fff reaches the same byte as
    // 0xffff.
    EXPECT_EQ(c128mem_kernal_read(0x1fff), 0x22);
    EXPECT_EQ(c128mem_kernal_trap_read(0xe123), 0x33);
    EXPECT_EQ(c128mem_kernal_trap_read(0xd123), 0);
    // 0xd123 and 0xf123 have the same low 13 bits, 0x1123. A store that masked the address without
    // checking its range would change this byte from $D123 as well.
    c128mem_kernal_trap[0x1123] = 0x12;
    c128mem_kernal_trap_store(0xd123, 0x99);
    EXPECT_EQ(c128mem_kernal_trap[0x1123], 0x12) << "$D000 is not the trap area";
    c128mem_kernal_trap_store(0xf123, 0x99);
    EXPECT_EQ(c128mem_kernal_trap[0x1123], 0x99);
}

// --- the KERNAL traps survive image changes

const KernalTrap c128_trap = {"TestTrap", 0xe355, 0xe5ba, {0x20, 0x73, 0xe5}, nullptr,
                              c128mem_kernal_trap_read, c128mem_kernal_trap_store};
// 0xed24 is byte 0x0d24 of the 8 KB C64 KERNAL, and the bytes 20 97 ee are those that
// kernal64_with_trap_bytes plants there. The read and store functions work on the trap copy, so
// c64mem_kernal keeps the ROM as loaded.
const KernalTrap c64_trap = {"TestTrap64", 0xed24, 0xedab, {0x20, 0x97, 0xee}, nullptr,
                             c64mem_kernal_trap_read, c64mem_kernal_trap_store};

// Plants the three bytes listed in c128_trap at $E355, which is 0x0355 in the KERNAL part and so
// 0x2355 in the file. The pattern alone would not have them there.
Bytes kernal_with_trap_bytes(uint8_t seed)
{
    Bytes k = pattern(16384, seed);
    k[0x2000 + 0x0355] = 0x20;
    k[0x2000 + 0x0356] = 0x73;
    k[0x2000 + 0x0357] = 0xe5;
    return k;
}

// The 8 KB KERNAL proper of such a file.
Bytes kernal_part(uint8_t seed)
{
    Bytes k = kernal_with_trap_bytes(seed);
    return Bytes(k.begin() + 0x2000, k.end());
}

// A C64 KERNAL file has nothing in front of the KERNAL, so $ED24 is simply offset 0x0d24, with no
// 0x2000 to add.
Bytes kernal64_with_trap_bytes(uint8_t seed)
{
    Bytes k = pattern(8192, seed);
    k[0x0d24] = 0x20;
    k[0x0d25] = 0x97;
    k[0x0d26] = 0xee;
    return k;
}

TEST_F(C128Rom, KernalChangesKeepTheTraps)
{
    for (const char *name : rom_name_settings) {
        ASSERT_EQ(resources_set_string(name, ""), 0);
    }
    write_bytes(file("k1"), kernal_with_trap_bytes(1));
    write_bytes(file("k2"), kernal_with_trap_bytes(2));
    write_bytes(file("kde"), kernal_with_trap_bytes(3));
    write_bytes(file("c1"), kernal64_with_trap_bytes(4));
    write_bytes(file("c2"), kernal64_with_trap_bytes(5));
    ASSERT_EQ(resources_set_string("KernalIntName", "k1"), 0);
    ASSERT_EQ(resources_set_string("KernalDEName", "kde"), 0);
    ASSERT_EQ(resources_set_string("Kernal64Name", "c1"), 0);
    ASSERT_EQ(c128mem_load(), 0);
    // The traps are added while this setting is on, so they go into the trap copies at once: the
    // first byte changes from 20 to 00.
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    ASSERT_EQ(traps_add(&c128_trap), 0);
    ASSERT_EQ(traps_add(&c64_trap), 0);
    ASSERT_EQ(c128mem_kernal_trap[0x0355], 0x00) << "installed";
    ASSERT_EQ(c64mem_kernal_trap[0x0d24], 0x00) << "installed";

    struct Step {
        const char *what;
        const char *setting;
        const char *value; // null: "MachineType" := number
        int number;
        Bytes kernal;      // the 8 KB KERNAL now in use
    };
    // The third step expects image 2 and not 1: the first step replaced the international file,
    // and returning to type 0 must bring back that newer image.
    const Step steps[] = {
        {"new international file", "KernalIntName", "k2", 0, kernal_part(2)},
        {"German machine", "MachineType", nullptr, 3, kernal_part(3)},
        {"back to international", "MachineType", nullptr, 0, kernal_part(2)},
    };
    for (const Step &s : steps) {
        if (s.value) {
            ASSERT_EQ(resources_set_string(s.setting, s.value), 0) << s.what;
        } else {
            ASSERT_EQ(resources_set_int(s.setting, s.number), 0) << s.what;
        }
        // This image must still hold 20 at 0x0355. Traps are written into the copy alone, so the
        // plain image always equals the file.
        EXPECT_EQ(memcmp(c128mem_kernal, s.kernal.data(), 0x2000), 0) << s.what << ": the loaded image";
        EXPECT_EQ(c128mem_kernal_trap[0x0355], 0x00) << s.what << ": the trap is still in the copy";
        EXPECT_EQ(c128mem_kernal_trap[0x0356], 0x73) << s.what;
        // A byte away from the trap shows that the copy was refreshed and not merely left alone.
        // It is 38 for image 2 and 39 for image 3, where the first image had 37.
        EXPECT_EQ(c128mem_kernal_trap[0x0400], s.kernal[0x0400]) << s.what << ": the copy is the new image";
    }

    // The C64 KERNAL has its own trap copy, which needs the same treatment: take the new image,
    // then put the trap back in.
    ASSERT_EQ(resources_set_string("Kernal64Name", "c2"), 0);
    Bytes c2 = kernal64_with_trap_bytes(5);
    EXPECT_EQ(memcmp(c64mem_kernal, c2.data(), 0x2000), 0);
    EXPECT_EQ(c64mem_kernal_trap[0x0d24], 0x00) << "the C64 trap is still in its copy";
    EXPECT_EQ(c64mem_kernal_trap[0x0400], c2[0x0400]);

    // switching the traps off afterwards restores the ROM bytes
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    EXPECT_EQ(c128mem_kernal_trap[0x0355], 0x20);
    EXPECT_EQ(c64mem_kernal_trap[0x0d24], 0x20);
}

TEST_F(C128Rom, SameNameLoadsNothing)
{
    load_nothing();
    write_bytes(file("k"), pattern(16384, 1));
    ASSERT_EQ(resources_set_string("KernalIntName", "k"), 0);
    // The file now differs from what is in memory, so a second load would be visible: byte 0 would
    // become 9 instead of 1.
    write_bytes(file("k"), pattern(16384, 9));
    ASSERT_EQ(resources_set_string("KernalIntName", "k"), 0);
    EXPECT_EQ(c128rom_kernal_files[0][0], pattern(16384, 1)[0]) << "the same name is not loaded again";
}

TEST_F(C128Rom, FailedNameSetterKeepsTheNewName)
{
    load_nothing();
    // The load fails and so does the setter, yet the new name stays in the setting. "MachineType"
    // behaves differently: a refused value leaves the old one in place.
    EXPECT_EQ(resources_set_string("ChargenSEName", "absent"), -1);
    const char *value = nullptr;
    ASSERT_EQ(resources_get_string("ChargenSEName", &value), 0);
    EXPECT_STREQ(value, "absent");
}

TEST_F(C128Rom, RomNameOptions)
{
    struct Case {
        const char *option;
        const char *setting;
    };
    const Case cases[] = {
        {"-kernal", "KernalIntName"},   {"-kernalde", "KernalDEName"},   {"-kernalfi", "KernalFIName"},
        {"-kernalfr", "KernalFRName"},  {"-kernalit", "KernalITName"},   {"-kernalno", "KernalNOName"},
        {"-kernalse", "KernalSEName"},  {"-basiclo", "BasicLoName"},     {"-basichi", "BasicHiName"},
        {"-chargen", "ChargenIntName"}, {"-chargde", "ChargenDEName"},   {"-chargfr", "ChargenFRName"},
        {"-chargse", "ChargenSEName"},  {"-kernal64", "Kernal64Name"},   {"-basic64", "Basic64Name"},
    };
    for (const Case &c : cases) {
        // The parser takes the count by address and a non-const argv, so both are built anew in
        // each round and the constness is cast away.
        const char *argv[] = {"nubo", c.option, "some-name", nullptr};
        int argc = 3;
        // No file called "some-name" exists. The option succeeds because nothing has been loaded
        // yet and the name is just stored.
        ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(argv)), 0) << c.option;
        const char *value = nullptr;
        ASSERT_EQ(resources_get_string(c.setting, &value), 0);
        EXPECT_STREQ(value, "some-name") << c.option;
    }
    const char *factory = nullptr;
    // Resetting the defaults replaces "some-name" with the factory name, again without loading, as
    // the loaded flag is still 0.
    resources_set_defaults();
    ASSERT_EQ(resources_get_string("ChargenDEName", &factory), 0);
    EXPECT_STREQ(factory, "chargde");
}

// --- the open C64 ROMs

TEST_F(C128Rom, OpenC64RomsLoadInC64Mode)
{
    std::string folder = std::string(NUBO_TESTDATA_DIR) + "/roms/open-c64";
    if (!test::path_exists(folder + "/kernal_generic.rom")) {
        // GTEST_SKIP returns from the test, so the lines below can count on the folder being
        // there.
        GTEST_SKIP() << folder << " is absent";
    }
    load_nothing();
    // The ROM directory moves from the temporary one to the test data, so that the plain file
    // names below are found there.
    ASSERT_EQ(resources_set_string("Directory", folder.c_str()), 0);
    ASSERT_EQ(resources_set_string("Kernal64Name", "kernal_generic.rom"), 0);
    ASSERT_EQ(resources_set_string("Basic64Name", "basic_generic.rom"), 0);
    std::string kernal = test::read_file(folder + "/kernal_generic.rom");
    std::string basic = test::read_file(folder + "/basic_generic.rom");
    // An ASSERT, since the comparisons below read 8192 bytes from this string and must not run
    // past its end.
    ASSERT_EQ(kernal.size(), 8192u);
    EXPECT_EQ(memcmp(c64mem_kernal, kernal.data(), 8192), 0);
    EXPECT_EQ(memcmp(c64mem_kernal_trap, kernal.data(), 8192), 0);
    EXPECT_EQ(memcmp(c64mem_basic, basic.data(), 8192), 0);

    // its 4 KB character set is half a C128 character ROM: refused as short
    test::DebugCapture capture;
    EXPECT_EQ(resources_set_string("ChargenIntName", "chargen_openroms.rom"), -1);
    EXPECT_NE(capture.joined().find("Couldn't load character ROM `chargen_openroms.rom'."), std::string::npos)
        << capture.joined();
}

// --- function ROMs

TEST_F(C128Rom, FunctionRomSettingsAndFill)
{
    Bytes half = pattern(16384, 0x31);
    write_bytes(file("f16"), half);
    // While the ROM is disabled the name is stored and nothing is read; enabling it further down
    // does the load.
    ASSERT_EQ(resources_set_string("InternalFunctionName", file("f16").c_str()), 0);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(functionrom_internal[i], 0) << "disabled: nothing loaded";
    }
    ASSERT_EQ(resources_set_int("InternalFunctionROM", 1), 0);
    EXPECT_EQ(memcmp(functionrom_internal, half.data(), 16384), 0);
    EXPECT_EQ(memcmp(functionrom_internal + 16384, half.data(), 16384), 0) << "a 16 KB file fills 32 KB twice";
    // $8000 is offset 0 of the 32 KB image, so $8005 reads byte 5. $FFFF is offset 0x7fff, the
    // last byte of the second copy, and therefore byte 0x3fff of the file.
    EXPECT_EQ(functionrom_internal_read(0x8005), half[5]);
    EXPECT_EQ(functionrom_internal_read(0xffff), half[0x3fff]);

    ASSERT_EQ(resources_set_int("InternalFunctionROM", 0), 0);
    for (size_t i = 0; i < sizeof functionrom_internal; i++) {
        ASSERT_EQ(functionrom_internal[i], 0) << "disabled clears at " << i;
    }

    // a start address: the file length has bit 1 set
    Bytes with_address = pattern(16386, 0x52);
    // 16386 is 0x4002, so bit 1 is set and two bytes are dropped; 16384 is 0x4000 and is taken
    // whole.
    write_bytes(file("e"), with_address);
    ASSERT_EQ(resources_set_string("ExternalFunctionName", file("e").c_str()), 0);
    ASSERT_EQ(resources_set_int("ExternalFunctionROM", 1), 0);
    EXPECT_EQ(memcmp(functionrom_external, with_address.data() + 2, 16384), 0);
    EXPECT_EQ(functionrom_external_read(0xbfff), with_address[2 + 0x3fff]);
}

TEST_F(C128Rom, EmptyOrTooShortFunctionRomFails)
{
    // Both ROMs are enabled first, because a name set while they are disabled would not be loaded
    // and could not fail.
    ASSERT_EQ(resources_set_int("InternalFunctionROM", 1), 0);
    ASSERT_EQ(resources_set_int("ExternalFunctionROM", 1), 0);
    struct Case {
        const char *what;
        size_t size;
    };
    // A 2-byte file has bit 1 of its length set, so its only contents count as the start address
    // and no data remains. A file of 40000 bytes exceeds the 32 KB image and is refused, whereas
    // the system ROM loaders cut a file that is too long.
    const Case cases[] = {{"empty", 0}, {"only a start address", 2}, {"larger than the image", 40000}};
    for (const Case &c : cases) {
        write_bytes(file(c.what), Bytes(c.size, 0x5a));
        EXPECT_EQ(resources_set_string("InternalFunctionName", file(c.what).c_str()), -1) << c.what;
        EXPECT_EQ(resources_set_string("ExternalFunctionName", file(c.what).c_str()), -1) << c.what;
    }
    EXPECT_EQ(resources_set_string("InternalFunctionName", file("absent").c_str()), -1);
    EXPECT_EQ(resources_set_string("InternalFunctionName", ""), 0) << "an empty name keeps the image";
}

TEST_F(C128Rom, FunctionRomOptions)
{
    Bytes internal = pattern(32768, 0x11);
    Bytes external = pattern(16384, 0x22);
    write_bytes(file("fi"), internal);
    write_bytes(file("fe"), external);
    std::string fi = file("fi");
    std::string fe = file("fe");
    // The names come before the enabling options, so each image is read when its ROM is switched
    // on. The count of 7 leaves out the closing null pointer.
    const char *argv[] = {"nubo", "-intfrom", fi.c_str(), "-intfunc", "-extfrom", fe.c_str(), "-extfunc", nullptr};
    int argc = 7;
    ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(argv)), 0);
    int value = -1;
    ASSERT_EQ(resources_get_int("InternalFunctionROM", &value), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(resources_get_int("ExternalFunctionROM", &value), 0);
    EXPECT_EQ(value, 1);
    // The internal file fills all 32 KB. The external one is 16 KB, and just its own length is
    // compared.
    EXPECT_EQ(memcmp(functionrom_internal, internal.data(), internal.size()), 0);
    EXPECT_EQ(memcmp(functionrom_external, external.data(), external.size()), 0);

    const char *argv2[] = {"nubo", "+intfunc", "+extfunc", nullptr};
    argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(argv2)), 0);
    ASSERT_EQ(resources_get_int("InternalFunctionROM", &value), 0);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(resources_get_int("ExternalFunctionROM", &value), 0);
    EXPECT_EQ(value, 0);
    // Byte 1 was 0x18 in the internal image and 0x29 in the external one, so a 0 shows that
    // switching off also clears the images.
    EXPECT_EQ(functionrom_internal[1], 0);
    EXPECT_EQ(functionrom_external[1], 0);
}

// --- national images

// The usual set: the international KERNAL and character ROM, BASIC and the
// C64 ROMs, each file with its own fill byte.
void write_usual_set(const std::function<std::string(const std::string &)> &file)
{
    // Written under the default names, with no national KERNAL or character file among them, so
    // tests can add those one by one. The KERNAL gets a pattern because its parts land in
    // different places.
    write_bytes(file("kernal"), pattern(16384, 1));
    write_bytes(file("chargen"), Bytes(8192, 0xc0));
    write_bytes(file("basiclo"), Bytes(16384, 0));
    write_bytes(file("basichi"), Bytes(16384, 0));
    write_bytes(file("kernal64"), Bytes(8192, 0));
    write_bytes(file("basic64"), Bytes(8192, 0));
}

// Lets a test demand that a message appears exactly once, where a plain find would also accept
// repeats.
size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

TEST_F(C128Rom, NationalImagesTheMachineTypeDoesNotUseOnlyWarn)
{
    write_usual_set([this](const std::string &n) { return file(n); });
    // Filled with a non-zero byte first, so that the zeros found after the load prove that the
    // failed images were cleared and were not empty all along.
    memset(c128rom_kernal_files[C128_MACHINE_GERMAN], 0x55, C128ROM_KERNAL_FILE_SIZE);
    memset(c128rom_chargens[C128ROM_CHARGEN_DE], 0x55, C128ROM_CHARGEN_SIZE);
    test::DebugCapture capture;
    ASSERT_EQ(c128mem_load(), 0) << capture.joined();
    std::string log = capture.joined();
    // The search includes the quotes around the name, so each file has to be named in full, and as
    // a warning, since the default international type needs none of these.
    for (const char *name : {"kernalde", "kernalfi", "kernalfr", "kernalit", "kernalno", "kernalse"}) {
        EXPECT_EQ(count_of(log, std::string("C128MEM: Warning -  Couldn't load kernal ROM `") + name + "'"), 1u)
            << name << "\n" << log;
    }
    for (const char *name : {"chargde", "chargfr", "chargse"}) {
        EXPECT_EQ(count_of(log, std::string("C128MEM: Warning -  Couldn't load character ROM `") + name + "'"), 1u)
            << name << "\n" << log;
    }
    EXPECT_EQ(count_of(log, "Error -  Couldn't load"), 0u) << log;
    // the images that failed are left empty
    for (int i = 0; i < C128ROM_KERNAL_FILE_SIZE; i++) {
        ASSERT_EQ(c128rom_kernal_files[C128_MACHINE_GERMAN][i], 0) << i;
    }
    for (int i = 0; i < C128ROM_CHARGEN_SIZE; i++) {
        ASSERT_EQ(c128rom_chargens[C128ROM_CHARGEN_DE][i], 0) << i;
    }
    Bytes k = pattern(16384, 1);
    EXPECT_EQ(memcmp(c128mem_kernal, k.data() + 0x2000, 0x2000), 0);
    EXPECT_EQ(c128mem_chargen[0], 0xc0);
}

TEST_F(C128Rom, ChoosingAMachineTypeWithoutItsImagesFailsAndKeepsTheCurrentOne)
{
    write_usual_set([this](const std::string &n) { return file(n); });
    // Succeeds although the national images are missing, because type 0 does not use them. That
    // gives the test a working machine to fall back on.
    ASSERT_EQ(c128mem_load(), 0);
    Bytes international = pattern(16384, 1);

    struct Case {
        int type;
        const char *message; // the image it lacks
    };
    const Case cases[] = {
        {C128_MACHINE_GERMAN, "C128MEM: Error -  Couldn't load kernal ROM `kernalde'."},
        {C128_MACHINE_SWEDISH, "C128MEM: Error -  Couldn't load kernal ROM `kernalse'."},
    };
    for (const Case &c : cases) {
        test::DebugCapture capture;
        // After the initial load, choosing a type whose image is not in memory fails at the
        // setter. The same setting made before the load would be accepted.
        EXPECT_EQ(resources_set_int("MachineType", c.type), -1) << c.type;
        EXPECT_NE(capture.joined().find(c.message), std::string::npos) << capture.joined();
        int value = -1;
        ASSERT_EQ(resources_get_int("MachineType", &value), 0);
        EXPECT_EQ(value, C128_MACHINE_INT);
        // The check covers the images as well as the setting: a refused type must leave the KERNAL
        // and character set in use untouched.
        EXPECT_EQ(memcmp(c128mem_kernal, international.data() + 0x2000, 0x2000), 0) << c.type;
        EXPECT_EQ(c128mem_chargen[0], 0xc0) << c.type;
    }

    // the KERNAL arrives, its character ROM is still missing
    write_bytes(file("kernalde"), pattern(16384, 0x30));
    {
        test::DebugCapture capture;
        // The setter looks for the files again at each attempt, so it now finds the KERNAL and
        // stops at the character ROM.
        EXPECT_EQ(resources_set_int("MachineType", C128_MACHINE_GERMAN), -1);
        EXPECT_NE(capture.joined().find("C128MEM: Error -  Couldn't load character ROM `chargde'."), std::string::npos)
            << capture.joined();
        // The German KERNAL could be loaded by now but must not come into use without its
        // character ROM, or the machine would be half switched.
        EXPECT_EQ(memcmp(c128mem_kernal, international.data() + 0x2000, 0x2000), 0);
    }
    // both files are there now: the type is chosen
    write_bytes(file("chargde"), Bytes(8192, 0xc1));
    // The same call that failed twice succeeds once both files exist; no new c128mem_load is
    // needed.
    ASSERT_EQ(resources_set_int("MachineType", C128_MACHINE_GERMAN), 0);
    Bytes german = pattern(16384, 0x30);
    EXPECT_EQ(memcmp(c128mem_kernal, german.data() + 0x2000, 0x2000), 0);
    EXPECT_EQ(c128mem_chargen[0], 0xc1);
    ASSERT_EQ(resources_set_int("MachineType", C128_MACHINE_INT), 0);
    EXPECT_EQ(memcmp(c128mem_kernal, international.data() + 0x2000, 0x2000), 0);
}

TEST_F(C128Rom, ImagesTheMachineTypeNeedsFailTheInitAndAllAreNamed)
{
    struct Case {
        const char *what;
        int type;
        std::vector<std::string> present;
        std::vector<std::string> errors; // each named once, as an error
    };
    const std::vector<std::string> usual = {"kernal", "chargen", "basiclo", "basichi", "kernal64", "basic64"};
    // The number of errors follows the machine type. With no files at all, the international type
    // reports six, and the national images it does not use do not count as errors. The Finnish row
    // has its KERNAL but fails on the Swedish character ROM, which that type shares.
    const Case cases[] = {
        {"nothing at all", C128_MACHINE_INT, {},
         {"kernal ROM `kernal'", "basic ROM `basiclo'", "basic ROM `basichi'", "character ROM `chargen'",
          "C64 kernal ROM `kernal64'", "C64 basic ROM `basic64'"}},
        {"BASIC high only", C128_MACHINE_INT, {"kernal", "chargen", "basiclo", "kernal64", "basic64"},
         {"basic ROM `basichi'"}},
        {"the German machine with the usual set", C128_MACHINE_GERMAN, usual,
         {"kernal ROM `kernalde'", "character ROM `chargde'"}},
        {"the Finnish machine uses the Swedish characters", C128_MACHINE_FINNISH,
         {"kernal", "kernalfi", "chargen", "basiclo", "basichi", "kernal64", "basic64"},
         {"character ROM `chargse'"}},
    };
    for (const Case &c : cases) {
        // With the flag at 0, "MachineType" can be set even though its images are missing, which
        // moves the failure into c128mem_load.
        c128rom_reset_loaded_flag();
        for (const char *name : {"kernal", "kernalde", "kernalfi", "kernalfr", "kernalit", "kernalno", "kernalse",
                                 "chargen", "chargde", "chargfr", "chargse", "basiclo", "basichi", "kernal64",
                                 "basic64"}) {
            // Files written for the previous case would otherwise still be found. The result of
            // remove is ignored, as most of these files may not exist.
            std::remove(file(name).c_str());
        }
        for (const std::string &name : c.present) {
            // A name that is not listed here is written with 16384 bytes, so a further 8 KB image
            // used in a case has to be added to this condition.
            size_t size = (name == "chargen" || name == "kernal64" || name == "basic64") ? 8192 : 16384;
            write_bytes(file(name), Bytes(size, 0));
        }
        ASSERT_EQ(resources_set_int("MachineType", c.type), 0) << c.what;
        test::DebugCapture capture;
        EXPECT_EQ(c128mem_load(), -1) << c.what;
        std::string log = capture.joined();
        for (const std::string &error : c.errors) {
            EXPECT_EQ(count_of(log, "C128MEM: Error -  Couldn't load " + error + "."), 1u)
                << c.what << ": " << error << "\n" << log;
        }
        // The total must match too, so an error for an image that is not on the list fails the
        // test. The load therefore reports all the images it lacks and does not stop at the first.
        EXPECT_EQ(count_of(log, "Error -  Couldn't load"), c.errors.size()) << c.what << "\n" << log;
    }
}

} // namespace
