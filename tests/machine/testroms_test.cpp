// The project's own test ROM set: the images as built (sizes, signatures,
// sums, vectors, the Z80 hand-over code), then booted through the real ROM
// loader and memory map, where the KERNAL's self test switches through
// configurations by $FF00, $D500 and the preconfiguration registers and
// reports what each ROM area showed in its RAM mailbox.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/traps.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/functionrom.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/support/testroms.h"
#include "tests/support/testsupport.h"
#include "z80/z80mem.h"

namespace {

// --- the layout of tests/roms/layout.inc

constexpr uint16_t MB = 0x0400;
// Number of probe entries the self test has written, to be checked before the entries themselves
// are read.
constexpr uint16_t MB_COUNT = MB + 0x04;
constexpr uint16_t MB_MCR = MB + 0x05;
constexpr uint16_t MB_VERSION = MB + 0x06;
constexpr uint16_t MB_DONE = MB + 0x07;
// Four bytes, PCR A to D as read at $FF01-$FF04; the next four hold the same registers as read at
// $D501-$D504.
constexpr uint16_t MB_PCR_FF = MB + 0x08;
constexpr uint16_t MB_PCR_D5 = MB + 0x0c;
// Three bytes, left by code that ran in BASIC low, BASIC high and the editor, in that order.
constexpr uint16_t MB_CALLS = MB + 0x10;
// Entries lie back to back: 8 bytes each from the C128 self test, 4 bytes each from the C64
// KERNAL.
constexpr uint16_t MB_ENTRIES = MB + 0x20;
constexpr uint8_t MB_DONE_VALUE = 0xa5;
// Each way of stopping has its own JAM address, so jam_pc tells a finished run from a stray BRK,
// IRQ or NMI.
constexpr uint16_t JAM_DONE = 0xfe00;
constexpr uint16_t JAM_BRK = 0xfe08;
constexpr uint16_t JAM_NMI = 0xfe10;
constexpr uint16_t TESTPRG_MAGIC = 0x0380;

std::string rom_path(const char *name) { return std::string(NUBO_TEST_ROMS_DIR) + "/" + name; }

std::vector<uint8_t> load_rom(const char *name)
{
    std::string bytes = test::read_file(rom_path(name));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

unsigned sum16(const std::vector<uint8_t> &image, size_t from, size_t count)
{
    unsigned sum = 0;
    // An image that is too short is summed up to its end instead of being read past it.
    for (size_t i = from; i < from + count && i < image.size(); i++) {
        sum = (sum + image[i]) & 0xffff;
    }
    return sum;
}

std::string text_at(const std::vector<uint8_t> &image, size_t offset, size_t length)
{
    if (offset + length > image.size()) {
        // An empty result makes the signature comparison fail without reading outside a short
        // image.
        return "";
    }
    return std::string(image.begin() + static_cast<long>(offset), image.begin() + static_cast<long>(offset + length));
}

// --- the images as built

struct ImageCase {
    const char *file;
    size_t size;
    // The signature takes 16 bytes from here; the id and the country byte follow at +16 and +17.
    // In the Z80 BIOS it sits at $1100 of the file, because the BIOS starts with code at $1000.
    size_t sig_offset;
    const char *signature;
    uint8_t id;
    uint8_t country;
};

// A KERNAL file: editor at 0, Z80 BIOS at $1000, KERNAL at $2000.
#define KERNAL_FILE(name, country)                                                                         \
    {name, 16384, 0x0000, "NUBO TEST EDITOR", 0x13, country},                                              \
        {name, 16384, 0x1100, "NUBO TEST Z80BIO", 0x18, 0}, {name, 16384, 0x2000, "NUBO TEST KERNAL", 0x16, country}

const ImageCase image_cases[] = {
    KERNAL_FILE("kernal", 0),
    KERNAL_FILE("kernalfi", 1),
    KERNAL_FILE("kernalfr", 2),
    KERNAL_FILE("kernalde", 3),
    KERNAL_FILE("kernalit", 4),
    KERNAL_FILE("kernalno", 5),
    KERNAL_FILE("kernalse", 6),
    {"basiclo", 16384, 0, "NUBO TEST BASICL", 0x11, 0},
    {"basichi", 16384, 0, "NUBO TEST BASICH", 0x12, 0},
    {"chargen", 8192, 0, "NUBO TEST CHARGN", 0x14, 0},
    {"chargen", 8192, 0x1000, "NUBO TEST CHARGN", 0x15, 0},
    {"chargfr", 8192, 0, "NUBO TEST CHARGN", 0x14, 2},
    {"chargde", 8192, 0, "NUBO TEST CHARGN", 0x14, 3},
    {"chargse", 8192, 0x1000, "NUBO TEST CHARGN", 0x15, 6},
    {"kernal64", 8192, 0, "NUBO TEST C64KRN", 0x19, 0},
    {"basic64", 8192, 0, "NUBO TEST C64BAS", 0x1a, 0},
    {"intfunc", 32768, 0, "NUBO TEST INTFNC", 0x21, 0},
    {"extfunc", 16384, 0, "NUBO TEST EXTFNC", 0x31, 0},
};

TEST(TestRoms, ImagesHaveTheirSizesAndSignatures)
{
    for (const ImageCase &c : image_cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.sig_offset));
        std::vector<uint8_t> image = load_rom(c.file);
        // Has to stop the test on a wrong size, as the id and country bytes below are indexed
        // without a check.
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(text_at(image, c.sig_offset, 16), c.signature);
        EXPECT_EQ(image[c.sig_offset + 16], c.id);
        EXPECT_EQ(image[c.sig_offset + 17], c.country);
    }
}

TEST(TestRoms, SumsAreOnesTheLoaderAccepts)
{
    for (const char *name : {"kernal", "kernalfi", "kernalfr", "kernalde", "kernalit", "kernalno", "kernalse"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = load_rom(name);
        ASSERT_EQ(file.size(), 16384u);
        EXPECT_EQ(file[0x2000 + 0x1f80], 1) << "revision 1: the loader checks the sums";
        // The country byte differs between the seven files, yet all must reach the same KERNAL and
        // editor sums, so each image has to make up the difference in other bytes.
        EXPECT_EQ(sum16(file, 0x2000, 0x2000), 22098u) << "KERNAL";
        EXPECT_EQ(sum16(file, 0, 0x1000), 9364u) << "editor";
    }
    std::vector<uint8_t> lo = load_rom("basiclo");
    std::vector<uint8_t> hi = load_rom("basichi");
    // The two BASIC files count as one sum; the mask drops the carry that adding two 16-bit sums
    // can give.
    EXPECT_EQ((sum16(lo, 0, lo.size()) + sum16(hi, 0, hi.size())) & 0xffff, 38592u);
}

// NMI, reset, IRQ of a KERNAL at $E000: the reset into its code, the other two
// on JAM opcodes.
void expect_vectors(const std::vector<uint8_t> &kernal8k)
{
    ASSERT_EQ(kernal8k.size(), 8192u);
    // Vectors are stored low byte first. Offset $1FFA in the 8 KB image is $FFFA once it sits at
    // $E000.
    auto word = [&](size_t at) { return static_cast<uint16_t>(kernal8k[at] | (kernal8k[at + 1] << 8)); };
    EXPECT_EQ(word(0x1ffa), JAM_NMI);
    EXPECT_EQ(word(0x1ffe), JAM_BRK);
    uint16_t reset = word(0x1ffc);
    // The signature, id and country bytes fill $E000 to $E011, so a reset vector below $E020 could
    // point into data.
    EXPECT_GE(reset, 0xe020);
    EXPECT_LT(reset, 0xf800);
    for (uint16_t jam : {JAM_DONE, JAM_BRK, JAM_NMI}) {
        EXPECT_EQ(kernal8k[jam - 0xe000], 0x02) << "JAM at " << jam;
    }
    EXPECT_EQ(kernal8k[reset - 0xe000], 0x78) << "the reset code starts with SEI";
}

TEST(TestRoms, KernalsHaveTheirVectors)
{
    std::vector<uint8_t> file = load_rom("kernal");
    ASSERT_EQ(file.size(), 16384u);
    {
        SCOPED_TRACE("kernal");
        // The upper 8 KB of the 16 KB file hold the KERNAL; kernal64 is an 8 KB file and goes in
        // whole.
        expect_vectors(std::vector<uint8_t>(file.begin() + 0x2000, file.end()));
    }
    {
        SCOPED_TRACE("kernal64");
        expect_vectors(load_rom("kernal64"));
    }
}

TEST(TestRoms, Z80BiosSelectsThe8502ThroughTheModeRegister)
{
    std::vector<uint8_t> file = load_rom("kernal");
    ASSERT_EQ(file.size(), 16384u);
    // DI; LD SP,$3F00; LD BC,$D500; XOR A; OUT (C),A; LD BC,$D505; LD A,$B1;
    // OUT (C),A; JR back to the OUT
    const uint8_t expected[] = {0xf3, 0x31, 0x00, 0x3f, 0x01, 0x00, 0xd5, 0xaf, 0xed, 0x79,
                                0x01, 0x05, 0xd5, 0x3e, 0xb1, 0xed, 0x79, 0x18, 0xfc};
    // XOR A makes the first OUT store $00 to $D500, and the second stores $B1 to $D505. The final
    // JR goes back 4 bytes from offset 19 to 15, so the Z80 repeats the second OUT for as long as
    // it runs.
    for (size_t i = 0; i < sizeof expected; i++) {
        EXPECT_EQ(file[0x1000 + i], expected[i]) << "BIOS byte " << i;
    }
    // Byte 14 is the operand of LD A. $B1 is 1011 0001 in binary: bit 0 set, bit 6 clear.
    EXPECT_EQ(expected[14] & 0x01, 1) << "mode register bit 0 selects the 8502";
    EXPECT_EQ(expected[14] & 0x40, 0) << "and keeps C128 mode";
}

// --- booted through the ROM loader and the memory map

class TestRomsBoot : public test::TestRomMachine {
protected:
    // Reads the RAM array directly, so the result does not depend on which configuration the run
    // ended in.
    static uint8_t ram0(uint16_t address) { return c128mem_ram[address]; }
};

TEST_F(TestRomsBoot, LoaderTakesTheSetWithoutWarnings)
{
    test::DebugCapture capture;
    ASSERT_EQ(c128mem_load(), 0) << capture.joined();
    EXPECT_NE(capture.joined().find("Kernal rev #1."), std::string::npos) << capture.joined();
    // A sum the loader did not accept would be expected to show up here as a warning, although the
    // load itself returns 0.
    EXPECT_EQ(capture.joined().find("Warning"), std::string::npos) << capture.joined();
    // The 4 KB the Z80 sees from $0000 come from offset $1000 of the KERNAL file. FAIL stops at
    // the first difference, which avoids thousands of messages.
    for (uint16_t a = 0; a < 0x1000; a++) {
        if (z80mem_bios_read(a) != c128rom_kernal_files[C128_MACHINE_INT][0x1000 + a]) {
            FAIL() << "Z80 BIOS byte " << a << " differs from the file";
        }
    }
    // Each address is 16 bytes into its ROM, where the id byte follows the signature: $16 KERNAL,
    // $13 editor, $11 and $12 the two BASIC halves.
    EXPECT_EQ(c128mem_kernal_read(0xe010), 0x16);
    EXPECT_EQ(c128mem_rom128_read(0xc010), 0x13);
    EXPECT_EQ(c128mem_rom128_read(0x4010), 0x11);
    EXPECT_EQ(c128mem_rom128_read(0x8010), 0x12);
}

// One row for each configuration the self test switches to, in the order it does so. Bit 0 of the
// CR decides $D50B: with $30 it is clear and I/O answers with $20, with $31 it is set and the RAM
// marker $A4 shows. Row $40 reads like row $00 except for its first byte, since ROM and I/O cover
// bank 1 at every probed address.
struct ProbeCase {
    const char *how;
    uint8_t bytes[7]; // $FF00, $4010, $8010, $C010, $D50B, $E010, $FF10
};

// ROM ids $11-$17, the MMU version $20 for I/O, function ROM bytes $21-$25
// and $31, RAM markers $A1-$A6 (bank 0) and $C1-$C6 (bank 1).
const ProbeCase probe_cases[] = {
    {"$FF00 := $00, system ROMs and I/O", {0x00, 0x11, 0x12, 0x13, 0x20, 0x16, 0x17}},
    {"$FF00 := $01, character ROM", {0x01, 0x11, 0x12, 0x13, 0x14, 0x16, 0x17}},
    {"$FF00 := $02, RAM at $4000", {0x02, 0xa1, 0x12, 0x13, 0x20, 0x16, 0x17}},
    {"$FF00 := $0C, RAM at $8000", {0x0c, 0x11, 0xa2, 0x13, 0x20, 0x16, 0x17}},
    {"$FF00 := $30, RAM at $C000 with I/O", {0x30, 0x11, 0x12, 0xa3, 0x20, 0xa5, 0xa6}},
    {"$FF00 := $31, RAM at $C000", {0x31, 0x11, 0x12, 0xa3, 0xa4, 0xa5, 0xa6}},
    {"$FF00 := $3F, RAM bank 0", {0x3f, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6}},
    {"$FF00 := $7F, RAM bank 1", {0x7f, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6}},
    {"$FF00 := $40, ROMs over bank 1", {0x40, 0x11, 0x12, 0x13, 0x20, 0x16, 0x17}},
    {"$FF00 := $4E, bank 1 below $C000", {0x4e, 0xc1, 0xc2, 0x13, 0x20, 0x16, 0x17}},
    {"$FF00 := $04, internal function ROM low", {0x04, 0x11, 0x21, 0x13, 0x20, 0x16, 0x17}},
    {"$FF00 := $08, external function ROM", {0x08, 0x11, 0x31, 0x13, 0x20, 0x16, 0x17}},
    {"$FF00 := $10, internal function ROM high", {0x10, 0x11, 0x12, 0x22, 0x20, 0x24, 0x25}},
    {"$FF00 := $11, internal function ROM high, no I/O", {0x11, 0x11, 0x12, 0x22, 0x23, 0x24, 0x25}},
    {"$FF00 := $20, external at the top is RAM", {0x20, 0x11, 0x12, 0xa3, 0x20, 0xa5, 0xa6}},
    {"$D500 := $3E", {0x3e, 0xa1, 0xa2, 0xa3, 0x20, 0xa5, 0xa6}},
    {"$D500 := $7F", {0x7f, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6}},
    {"$D500 := $01", {0x01, 0x11, 0x12, 0x13, 0x14, 0x16, 0x17}},
    {"PCR A = $3F, store to $FF01", {0x3f, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6}},
    {"PCR B = $7E, store to $FF02", {0x7e, 0xc1, 0xc2, 0xc3, 0x20, 0xc5, 0xc6}},
    {"PCR C = $0E, store to $FF03", {0x0e, 0xa1, 0xa2, 0x13, 0x20, 0x16, 0x17}},
    {"PCR D = $41, store to $FF04", {0x41, 0x11, 0x12, 0x13, 0x14, 0x16, 0x17}},
};

TEST_F(TestRomsBoot, SelfTestSeesEveryConfigurationItSwitchesTo)
{
    // function ROM files are opened by their path, not along the search path
    ASSERT_EQ(resources_set_string("InternalFunctionName", rom_path("intfunc").c_str()), 0);
    ASSERT_EQ(resources_set_string("ExternalFunctionName", rom_path("extfunc").c_str()), 0);
    ASSERT_EQ(c128mem_load(), 0);
    ASSERT_EQ(resources_set_int("InternalFunctionROM", 1), 0);
    ASSERT_EQ(resources_set_int("ExternalFunctionROM", 1), 0);
    // The magic starts with 'N', so clearing its first byte is enough to make the KERNAL go on to
    // its self test.
    c128mem_ram[TESTPRG_MAGIC] = 0; // no test program

    boot();
    ASSERT_GE(jam_asked, 1) << "the run ended on a JAM";
    EXPECT_EQ(jam_pc, JAM_DONE);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&c128mem_ram[MB]), 4), "NUBO");
    EXPECT_EQ(ram0(MB_DONE), MB_DONE_VALUE);
    EXPECT_EQ(ram0(MB_VERSION), 0x20);
    // no cartridge, 40/80 key up; bit 0 as the boot left it
    EXPECT_EQ(ram0(MB_MCR) & 0xfe, 0xb0);
    EXPECT_EQ(ram0(MB_CALLS), 0x91) << "code ran in BASIC low";
    EXPECT_EQ(ram0(MB_CALLS + 1), 0x92) << "code ran in BASIC high";
    EXPECT_EQ(ram0(MB_CALLS + 2), 0x93) << "code ran in the editor";
    // The same values as in the last four rows of probe_cases, where stores to $FF01-$FF04 load
    // them into the CR.
    const uint8_t pcr[] = {0x3f, 0x7e, 0x0e, 0x41};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ram0(MB_PCR_FF + i), pcr[i]) << "PCR " << i << " at $FF0" << i + 1;
        EXPECT_EQ(ram0(MB_PCR_D5 + i), pcr[i]) << "PCR " << i << " at $D50" << i + 1;
    }

    constexpr int count = sizeof probe_cases / sizeof probe_cases[0];
    // The table and the self test must agree in number and order; a row added to one needs its
    // counterpart in the other.
    ASSERT_EQ(ram0(MB_COUNT), count);
    static const char *const where[7] = {"$FF00", "$4010", "$8010", "$C010", "$D50B", "$E010", "$FF10"};
    for (int k = 0; k < count; k++) {
        const ProbeCase &c = probe_cases[k];
        // Entry 10, for example, starts at $0420 + 80 = $0470.
        uint16_t entry = static_cast<uint16_t>(MB_ENTRIES + 8 * k);
        // The eighth byte is the entry's own number, which shows a skipped or misplaced entry
        // before its probes mislead.
        EXPECT_EQ(ram0(entry + 7), k) << c.how;
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(ram0(entry + i), c.bytes[i]) << c.how << ": " << where[i];
        }
    }
}

TEST_F(TestRomsBoot, WithoutFunctionRomsTheirConfigurationsReadZero)
{
    ASSERT_EQ(c128mem_load(), 0);
    c128mem_ram[TESTPRG_MAGIC] = 0;
    boot();
    ASSERT_EQ(jam_pc, JAM_DONE);
    // Row 10 of probe_cases, byte 2. With the function ROMs loaded, the three bytes checked here
    // are $21, $31 and $24.
    EXPECT_EQ(ram0(MB_ENTRIES + 8 * 10 + 2), 0x00) << "$8010 with CR $04";
    EXPECT_EQ(ram0(MB_ENTRIES + 8 * 11 + 2), 0x00) << "$8010 with CR $08";
    EXPECT_EQ(ram0(MB_ENTRIES + 8 * 12 + 5), 0x00) << "$E010 with CR $10";
}

// Places a test program at $2000 of bank 0 with the magic the KERNAL looks for.
void place_program(const std::vector<uint8_t> &code)
{
    for (size_t i = 0; i < code.size(); i++) {
        c128mem_ram[0x2000 + i] = code[i];
    }
    // The letters are followed by the start address $2000, low byte first, which has to match
    // where the loop above puts the code.
    const uint8_t magic[] = {'N', 'T', 'P', 'G', 0x00, 0x20};
    for (size_t i = 0; i < sizeof magic; i++) {
        c128mem_ram[TESTPRG_MAGIC + i] = magic[i];
    }
}

TEST_F(TestRomsBoot, TestProgramInRamRunsInsteadOfTheSelfTest)
{
    ASSERT_EQ(c128mem_load(), 0);
    // Cleared so that a value left in RAM cannot pass for a self test that ran.
    c128mem_ram[MB_DONE] = 0;
    // LDA $FF00; STA $0401; LDA #$3F; STA $FF00; LDA $E010; STA $0402;
    // LDA #$00; STA $FF00; JMP JAM_DONE
    place_program({0xad, 0x00, 0xff, 0x8d, 0x01, 0x04, 0xa9, 0x3f, 0x8d, 0x00, 0xff, 0xad, 0x10, 0xe0,
                   0x8d, 0x02, 0x04, 0xa9, 0x00, 0x8d, 0x00, 0xff, 0x4c, 0x00, 0xfe});
    // Differs from the KERNAL's id $16 at the same address, so the value at $0402 tells whether CR
    // $3F really took the ROM away.
    c128mem_ram[0xe010] = 0x5c; // RAM under the KERNAL probe

    boot();
    ASSERT_GE(jam_asked, 1);
    // $FE00 lies in the KERNAL, which CR $3F hides. That is why the program stores $00 to $FF00
    // before its JMP.
    EXPECT_EQ(jam_pc, JAM_DONE);
    EXPECT_EQ(ram0(0x0401), 0x00) << "the KERNAL handed over with CR $00";
    EXPECT_EQ(ram0(0x0402), 0x5c) << "RAM at $E010 with CR $3F";
    EXPECT_NE(ram0(MB_DONE), MB_DONE_VALUE) << "the self test did not run";
}

TEST_F(TestRomsBoot, TestProgramEntersC64ModeAndTheC64KernalReports)
{
    ASSERT_EQ(c128mem_load(), 0);
    // LDA #$2F; STA $00; LDA #$37; STA $01 (the port as C64 mode wants it);
    // LDA #$F1; STA $D505 (C64 mode, 8502); JMP ($FFFC)
    place_program({0xa9, 0x2f, 0x85, 0x00, 0xa9, 0x37, 0x85, 0x01, 0xa9, 0xf1, 0x8d, 0x05, 0xd5, 0x6c, 0xfc,
                   0xff});

    // $F1 has bit 6 set for C64 mode and bit 0 set for the 8502. The program sits in RAM at $2000,
    // which stays visible across the switch, and its JMP ($FFFC) then takes the reset vector of
    // the C64 KERNAL.
    boot();
    ASSERT_GE(jam_asked, 1) << "PC $" << std::hex << maincpu_regs.pc << " C64 configuration " << mmu_c64_config();
    EXPECT_EQ(jam_pc, JAM_DONE) << "the C64 KERNAL's stop point";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&c128mem_ram[MB]), 4), "C64K");
    EXPECT_EQ(ram0(MB_DONE), MB_DONE_VALUE);
    struct C64Case {
        uint8_t port;
        int a010, d50b, e010; // -1: I/O, not checked
    };
    // The low three port bits select the map. $37 shows BASIC, I/O and KERNAL; $33 puts the
    // character ROM in place of I/O; $36 uncovers RAM at $A010 ($B1); $30 leaves RAM at all three
    // addresses.
    const C64Case cases[] = {
        {0x37, 0x1a, -1, 0x19}, {0x33, 0x1a, 0x15, 0x19}, {0x36, 0xb1, -1, 0x19},
        {0x35, 0xb1, -1, 0xb2}, {0x31, 0xb1, 0x15, 0xb2}, {0x30, 0xb1, 0xb3, 0xb2},
    };
    ASSERT_EQ(ram0(MB_COUNT), 6);
    for (int k = 0; k < 6; k++) {
        const C64Case &c = cases[k];
        // Four bytes here: the port, then $A010, $D50B and $E010. Entry 5 starts at $0420 + 20 =
        // $0434.
        uint16_t entry = static_cast<uint16_t>(MB_ENTRIES + 4 * k);
        SCOPED_TRACE("port $" + std::to_string(c.port));
        // Bits 3 to 7 of the port do not choose the map and are left out of the comparison.
        EXPECT_EQ(ram0(entry) & 7, c.port & 7);
        EXPECT_EQ(ram0(entry + 1), c.a010) << "$A010";
        // With I/O at $D000 the byte read there is no ROM id or RAM marker, so it is skipped.
        if (c.d50b >= 0) {
            EXPECT_EQ(ram0(entry + 2), c.d50b) << "$D50B";
        }
        EXPECT_EQ(ram0(entry + 3), c.e010) << "$E010";
    }
}

} // namespace
