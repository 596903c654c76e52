// The cartridge port over the real C64 memory tables: generic CRT files and
// raw images mapped as the hardware maps them, hostile files refused without
// a change, the port line claims, the settings that only store, the start-up
// attach, detaching, and the $FF00 store reaching the REU in every
// configuration.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "expansion/cart/cartridge-types.h"
#include "expansion/reu.h"
#include "machine/c128mem.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/expansion/cartfixture.h"
#include "tests/expansion/crtwriter.h"
#include "tests/support/testsupport.h"
#include "video/vicii.h"

namespace {

using namespace carttest;

// Checks the cartridge port through its effects: files are built in a temporary folder, attached,
// and then read back through the C64 memory tables. The base fixture fills RAM, BASIC, KERNAL and
// the open bus with distinct values, so one read tells which source answered; cartridge bytes come
// from test::crt_pattern, which depends on bank and offset. A typical test attaches first, calls
// c64_port to enter C64 mode with chosen CPU port lines, then checks c128mem_config, the line
// owners and some reads. Refused files must leave all of that as it was. Port state is global, so
// TearDown of the base detaches after each test.
class CartridgePort : public carttest::PortFixture {
protected:
    void SetUp() override
    {
        PortFixture::SetUp();
        // Neither zero nor a value of the base fixture, the $EE fill shows up if a test reads ROM
        // space that the attach never wrote.
        memset(roml_banks, 0xee, sizeof roml_banks);
        memset(romh_banks, 0xee, sizeof romh_banks);
    }

    void TearDown() override
    {
        PortFixture::TearDown();
    }

    // Writing the same name again replaces the file, which the loops below use. The contents are a
    // std::string, so zero bytes in an image survive.
    std::string write(const std::string &name, const std::string &contents)
    {
        std::string path = dir.file(name);
        test::write_file(path, contents);
        return path;
    }

    // The plain cartridge most tests start from: EXROM alone active, ROML at $8000, configuration
    // 15 with port $37.
    std::string generic_8kb()
    {
        return write("game8.crt", test::crt_file({}, {{.bank = 0, .load = 0x8000, .size = 0x2000}}));
    }

    test::TempDir dir;
};

// --- generic CRT files through the C64 tables

struct GenericCase {
    const char *what;
    std::vector<test::CrtChip> chips;
    int type;             // crt_hardware_type
    // A null owner means that nobody holds the line; EXPECT_STREQ accepts null only against null.
    const char *roml_owner;
    const char *romh_owner;
    uint8_t port;         // the CPU port's lines
    // Offset from C128MEM_C64_FIRST_CONFIG: the port's low three bits, plus 8 with EXROM active,
    // plus 16 with GAME active. Ultimax has GAME without EXROM, so $37 gives 7 + 16 = 23.
    int config;           // the C64 configuration it gives
    // expected reads; -1 RAM, -2 BASIC, -3 KERNAL, -4 open bus, else the
    // pattern at that offset of the cartridge image (of the packet's bank)
    int at_8000, at_a000, at_e000, at_f000, at_1000;
};

// Negative, so that no image offset can be mistaken for one of them.
constexpr int RAM = -1, BASIC = -2, KERNAL = -3, OPEN = -4;

// The rows with other port values show which line each window needs. With LORAM off ($36) ROML
// gives way to RAM but ROMH at $A000 stays; with HIRAM off ($35) both go, and the KERNAL too. In
// Ultimax mode the ROM at $F000 stays even with all three lines off ($30).
const GenericCase generic_cases[] = {
    {"8 KB at $8000", {{.bank = 0, .load = 0x8000, .size = 0x2000}}, CARTRIDGE_GENERIC_8KB, "Generic 8KB", nullptr,
     0x37, 15, 0x0000, BASIC, KERNAL, KERNAL, RAM},
    {"8 KB, LORAM off", {{.bank = 0, .load = 0x8000, .size = 0x2000}}, CARTRIDGE_GENERIC_8KB, "Generic 8KB",
     nullptr, 0x36, 14, RAM, RAM, KERNAL, KERNAL, RAM},
    {"4 KB at $8000 is an 8 KB cartridge", {{.bank = 0, .load = 0x8000, .size = 0x1000}}, CARTRIDGE_GENERIC_8KB,
     "Generic 8KB", nullptr, 0x37, 15, 0x0000, BASIC, KERNAL, KERNAL, RAM},
    {"16 KB at $8000", {{.bank = 0, .load = 0x8000, .size = 0x4000}}, CARTRIDGE_GENERIC_16KB, "Generic 16KB",
     "Generic 16KB", 0x37, 31, 0x0000, 0x2000, KERNAL, KERNAL, RAM},
    {"16 KB in two 8 KB chips",
     {{.bank = 0, .load = 0x8000, .size = 0x2000}, {.bank = 1, .load = 0xa000, .size = 0x2000}},
     CARTRIDGE_GENERIC_16KB, "Generic 16KB", "Generic 16KB", 0x37, 31, 0x0000, 0x2000, KERNAL, KERNAL, RAM},
    {"16 KB, LORAM off keeps ROMH", {{.bank = 0, .load = 0x8000, .size = 0x4000}}, CARTRIDGE_GENERIC_16KB,
     "Generic 16KB", "Generic 16KB", 0x36, 30, RAM, 0x2000, KERNAL, KERNAL, RAM},
    {"16 KB, HIRAM off: RAM", {{.bank = 0, .load = 0x8000, .size = 0x4000}}, CARTRIDGE_GENERIC_16KB,
     "Generic 16KB", "Generic 16KB", 0x35, 29, RAM, RAM, RAM, RAM, RAM},
    {"Ultimax at $E000", {{.bank = 0, .load = 0xe000, .size = 0x2000}}, CARTRIDGE_ULTIMAX, nullptr,
     "Generic Ultimax", 0x37, 23, 0x10000, OPEN, 0x2000, 0x3000, OPEN},
    {"Ultimax 4 KB at $F000", {{.bank = 0, .load = 0xf000, .size = 0x1000}}, CARTRIDGE_ULTIMAX, nullptr,
     "Generic Ultimax", 0x30, 16, 0x10000, OPEN, 0x10000, 0x3000, OPEN},
    {"Ultimax with ROML",
     {{.bank = 0, .load = 0x8000, .size = 0x2000}, {.bank = 0, .load = 0xe000, .size = 0x2000}},
     CARTRIDGE_ULTIMAX, "Generic Ultimax", "Generic Ultimax", 0x37, 23, 0x0000, OPEN, 0x2000, 0x3000, OPEN},
};

TEST_F(CartridgePort, GenericCrtMapsItsBanksThroughTheC64Tables)
{
    for (const GenericCase &c : generic_cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty port, so the owners and lines checked below belong to this
        // row's file.
        cartridge_detach();
        std::string path = write("generic.crt", test::crt_file({}, c.chips));
        ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
        // cartridge_type keeps how the image was attached, as a CRT file; the two checks after it
        // are about the hardware found inside the file.
        EXPECT_EQ(cartridge_type, CARTRIDGE_CRT);
        EXPECT_EQ(crt_hardware_type, c.type);
        EXPECT_EQ(cartridge_active_type, c.type);
        EXPECT_STREQ(cartridge_port_roml_owner(), c.roml_owner);
        EXPECT_STREQ(cartridge_port_romh_owner(), c.romh_owner);
        c64_port(c.port);
        EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + c.config);

        // what the image gives at a buffer offset: the ROM of the packet
        // that covers it, else the zero fill
        auto image = [&](int offset) -> uint8_t {
            for (const test::CrtChip &chip : c.chips) {
                // ROMH packets carry different load addresses but share one buffer. $A000 and
                // $E000 both give ($A0 & $3F) << 8 and ($E0 & $3F) << 8 = $2000, and $F000 gives
                // $3000, the upper half of the 8 KB window.
                int start = chip.load == 0x8000 ? 0 : (chip.load >> 8 & 0x3f) << 8;
                if (offset >= start && offset < start + chip.size) {
                    // The pattern counts from the start of the packet, not of the image. At offset
                    // $2000 a single 16 KB packet gives pattern(0, $2000), while the second of two
                    // 8 KB packets gives pattern(1, 0).
                    return test::crt_pattern(chip.bank, static_cast<uint32_t>(offset - start));
                }
            }
            return 0;
        };
        // Compares one read with either a fill value or an image byte. It prints the address in
        // hex, since several reads of a row share one trace.
        auto expect = [&](uint16_t address, int what) {
            uint8_t got = c128mem_read(address);
            switch (what) {
            case RAM: EXPECT_EQ(got, M_RAM) << std::hex << address; break;
            case BASIC: EXPECT_EQ(got, M_BASIC) << std::hex << address; break;
            case KERNAL: EXPECT_EQ(got, M_KERNAL) << std::hex << address; break;
            case OPEN: EXPECT_EQ(got, BUS) << std::hex << address; break;
            // The mask turns the marker $10000 into offset 0 and leaves real offsets as they are.
            default: EXPECT_EQ(got, image(what & 0xffff)) << std::hex << address; break;
            }
        };
        expect(0x8000, c.at_8000);
        // A second address inside the window catches a mapping that repeats one byte or starts at
        // the wrong page. The codes for RAM and the like are not offsets and pass through
        // unchanged.
        expect(0x8123, c.at_8000 >= 0 ? (c.at_8000 & 0xffff) + 0x123 : c.at_8000);
        expect(0xa000, c.at_a000);
        expect(0xe000, c.at_e000);
        expect(0xf000, c.at_f000);
        expect(0x1000, c.at_1000);
        // In Ultimax mode $1000 is open bus, yet the RAM below it has to keep answering.
        EXPECT_EQ(c128mem_read(0x0800), M_RAM) << "low RAM stays";
        EXPECT_EQ(cartridge_ultimax_state.phi1, c.type == CARTRIDGE_ULTIMAX);
        EXPECT_EQ(cartridge_ultimax_state.phi2, c.type == CARTRIDGE_ULTIMAX);
    }
}

TEST_F(CartridgePort, HeaderLengthAndVersionAreNotUsed)
{
    test::CrtHeader h;
    // A loader that believed this length would look for the first packet 32 bytes too early.
    h.header_length = 0x20;
    h.version = 0x0200;
    std::string path = write("odd.crt", test::crt_file(h, {{.bank = 0, .load = 0x8000, .size = 0x2000}}));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
    c64_port(0x37);
    EXPECT_EQ(c128mem_read(0x8005), test::crt_pattern(0, 5)) << "the first packet follows the 64-byte header";
}

TEST_F(CartridgePort, WithoutCartridgeTheRomlAreaReadsOpenBus)
{
    // EXROM is set by hand before c64_port, so the ROML window is mapped although no cartridge is
    // there to fill it.
    export_exrom = 1; // another unit on the line
    c64_port(0x37);
    EXPECT_EQ(c128mem_read(0x8000), BUS);
    // The view without the cartridge looks past the open window to the RAM beneath.
    EXPECT_EQ(c128mem_read_without_cart(0x8000), M_RAM);
    // The line is a global variable; left at 1 it would change the mapping in later tests.
    export_exrom = 0;
}

// --- raw images

TEST_F(CartridgePort, RawImagesOfTheSizeOrTwoMoreBytes)
{
    struct RawCase {
        int type;
        size_t bytes;
        int result;
        // Number of leading bytes that do not reach the ROM. With two extra bytes in the file,
        // $8000 holds the file's third byte.
        size_t skipped;
    } cases[] = {
        {CARTRIDGE_GENERIC_8KB, 8192, 0, 0},   {CARTRIDGE_GENERIC_8KB, 8194, 0, 2},
        {CARTRIDGE_GENERIC_8KB, 8193, -1, 0},  {CARTRIDGE_GENERIC_8KB, 4096, -1, 0},
        {CARTRIDGE_GENERIC_16KB, 16384, 0, 0}, {CARTRIDGE_GENERIC_16KB, 16386, 0, 2},
        {CARTRIDGE_GENERIC_16KB, 16385, -1, 0}, {CARTRIDGE_GENERIC_16KB, 8192, -1, 0},
    };
    for (const RawCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + ", " + std::to_string(c.bytes) + " bytes");
        cartridge_detach();
        std::string raw;
        for (size_t i = 0; i < c.bytes; i++) {
            // The pattern runs over the whole file, the two extra bytes included, so a loader that
            // drops the last two instead of the first two gives pattern 0 at $8000 where pattern 2
            // is expected.
            raw.push_back(static_cast<char>(test::crt_pattern(0, static_cast<uint32_t>(i))));
        }
        std::string path = write("raw.bin", raw);
        EXPECT_EQ(cartridge_attach_file(c.type, path.c_str()), c.result);
        // A refused image leaves the port empty, as the detach above made it, and there is nothing
        // to read back.
        if (c.result < 0) {
            EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
            EXPECT_EQ(cartridge_active_type, CARTRIDGE_NONE);
            continue;
        }
        EXPECT_EQ(cartridge_active_type, c.type);
        c64_port(0x37);
        EXPECT_EQ(c128mem_read(0x8000), test::crt_pattern(0, static_cast<uint32_t>(c.skipped)));
        // The last byte of ROML: with two bytes skipped, $9FFF is file offset $1FFF + 2 = $2001.
        EXPECT_EQ(c128mem_read(0x9fff), test::crt_pattern(0, static_cast<uint32_t>(0x1fff + c.skipped)));
        if (c.type == CARTRIDGE_GENERIC_16KB) {
            EXPECT_EQ(c128mem_read(0xa000), test::crt_pattern(0, static_cast<uint32_t>(0x2000 + c.skipped)));
        } else {
            // The 8 KB type activates EXROM alone, so BASIC remains visible at $A000.
            EXPECT_EQ(c128mem_read(0xa000), M_BASIC);
        }
    }
}

// --- hostile files

struct HostileCase {
    const char *what;
    std::string contents;
};

// Builds files that the loader has to refuse, among them wrong headers, cut data, bad sizes and
// bad packet layouts. The name of each case goes into the failure trace.
std::vector<HostileCase> hostile_cases()
{
    using test::CrtChip;
    using test::CrtHeader;
    auto with = [](CrtHeader h, std::vector<CrtChip> chips) { return test::crt_file(h, chips); };
    CrtHeader h;
    CrtHeader bad_sig;
    // Sixteen characters like the real signature, with only the last one wrong, so a comparison
    // that stops early would accept it.
    bad_sig.signature = "C64 CARTRIDGE  X";
    CrtHeader type29;
    type29.hardware_type = 29;
    CrtHeader type_ffff;
    // The largest 16-bit type; read as a signed number it would be -1.
    type_ffff.hardware_type = 0xffff;
    CrtHeader ar;
    ar.hardware_type = 1;
    // The complete set of four banks. The cases below drop the last one or replace it, so the
    // fault lies in that one place.
    std::vector<CrtChip> ar4 = {{.bank = 0}, {.bank = 1}, {.bank = 2}, {.bank = 3}};
    // A valid file to cut pieces from: its 64-byte header ends at $40, where the first packet
    // begins.
    std::string good = with(h, {{.bank = 0, .load = 0x8000, .size = 0x2000}});
    // Several sizes sit right at a limit. $4100 is made of whole pages but exceeds $4000, and
    // $2001 is one byte over a page. For Ultimax, load plus size must be $10000: $E000 + $1000
    // gives $F000 and falls short, $F000 + $2000 gives $11000 and runs over.
    return {
        {"an empty file", ""},
        {"a short header", good.substr(0, 40)},
        {"a wrong signature", with(bad_sig, {{.load = 0x8000}})},
        {"hardware type 29", with(type29, {{.load = 0x8000}})},
        {"hardware type $FFFF", with(type_ffff, {{.load = 0x8000}})},
        {"no packet", test::crt_header(h)},
        {"a packet header cut short", test::crt_header(h) + good.substr(0x40, 10)},
        {"the data cut short", with(h, {{.load = 0x8000, .size = 0x2000, .data_bytes = 100}})},
        {"a first packet at $A000", with(h, {{.load = 0xa000, .size = 0x2000}})},
        {"a first packet at $C000", with(h, {{.load = 0xc000, .size = 0x2000}})},
        {"a ROM size of 0", with(h, {{.load = 0x8000, .size = 0}})},
        {"a ROM size above 16 KB", with(h, {{.load = 0x8000, .size = 0x4100}})},
        {"a ROM size that is no whole page", with(h, {{.load = 0x8000, .size = 0x2001}})},
        {"a packet length of $FFFFFFFF", with(h, {{.load = 0x8000, .size = 0x2000, .length = 0xffffffff}})},
        {"a packet length shorter than its data", with(h, {{.load = 0x8000, .size = 0x2000, .length = 0x10}})},
        {"an Ultimax ROM not ending at $FFFF", with(h, {{.load = 0xe000, .size = 0x1000}})},
        {"an Ultimax ROM past $FFFF", with(h, {{.load = 0xf000, .size = 0x2000}})},
        {"a second packet at $A000 after 4 KB", with(h, {{.load = 0x8000, .size = 0x1000}, {.load = 0xa000, .size = 0x2000}})},
        {"a second packet of 4 KB at $A000", with(h, {{.load = 0x8000, .size = 0x2000}, {.load = 0xa000, .size = 0x1000}})},
        {"a second packet at $C000", with(h, {{.load = 0x8000, .size = 0x2000}, {.load = 0xc000, .size = 0x2000}})},
        {"a second packet cut short", good + good.substr(0x40, 12)},
        {"an Action Replay of three packets", with(ar, {ar4[0], ar4[1], ar4[2]})},
        {"an Action Replay bank 4", with(ar, {ar4[0], ar4[1], ar4[2], {.bank = 4}})},
        {"an Action Replay packet of 4 KB", with(ar, {ar4[0], ar4[1], ar4[2], {.bank = 3, .size = 0x1000}})},
    };
}

TEST_F(CartridgePort, HostileCrtIsRefusedAndChangesNothing)
{
    std::string good = generic_8kb();
    // A working cartridge is plugged in first, because the rule tested is that a failed attach
    // keeps the old one, not merely that it returns -1.
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, good.c_str()), 0);
    c64_port(0x37);
    // Taken once before the loop; each refused file has to leave this same configuration, without
    // another call of c64_port.
    const int config = c128mem_config;
    for (const HostileCase &c : hostile_cases()) {
        SCOPED_TRACE(c.what);
        std::string path = write("hostile.crt", c.contents);
        EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), -1);
        EXPECT_EQ(cartridge_type, CARTRIDGE_CRT);
        EXPECT_EQ(crt_hardware_type, CARTRIDGE_GENERIC_8KB);
        EXPECT_EQ(cartridge_active_type, CARTRIDGE_GENERIC_8KB);
        // The name has to stay with the cartridge in the port, not move to the file tried last.
        EXPECT_STREQ(cartridge_get_file_name(), good.c_str());
        EXPECT_STREQ(cartridge_port_roml_owner(), "Generic 8KB");
        EXPECT_EQ(cartridge_port_romh_owner(), nullptr);
        EXPECT_EQ(c128mem_config, config);
        // Reads near both ends of the window show that the old ROM contents are still mapped after
        // the refusal.
        EXPECT_EQ(c128mem_read(0x8010), test::crt_pattern(0, 0x10));
        EXPECT_EQ(c128mem_read(0x9ff0), test::crt_pattern(0, 0x1ff0));
    }
    // a missing file and a bad raw image alike
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, dir.file("missing.crt").c_str()), -1);
    // 8193 bytes fit neither the 16384 nor the 16386 that the 16 KB type takes.
    std::string raw = write("raw.bin", std::string(8193, 'x'));
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_16KB, raw.c_str()), -1);
    EXPECT_EQ(cartridge_active_type, CARTRIDGE_GENERIC_8KB);
    EXPECT_EQ(c128mem_read(0x8010), test::crt_pattern(0, 0x10));
}

// --- the staging buffer

TEST_F(CartridgePort, WhatAnImageLeavesEmptyIsZero)
{
    // The full 8 KB image comes first so that the upper half of the window holds pattern bytes,
    // which the 4 KB image then has to clear.
    std::string full = generic_8kb();
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, full.c_str()), 0);
    std::string half = write("half.crt", test::crt_file({}, {{.bank = 0, .load = 0x8000, .size = 0x1000}}));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, half.c_str()), 0);
    c64_port(0x37);
    // The step $111 changes both the page and the offset within it. Sixteen reads go from $9000 to
    // exactly $9FFF, the last byte of the window.
    for (uint16_t a = 0x9000; a < 0xa000; a += 0x111) {
        EXPECT_EQ(c128mem_read(a), 0) << std::hex << a;
    }
}

// --- port lines

TEST_F(CartridgePort, LineHeldByAnotherUnitRefusesTheAttach)
{
    // Another unit takes ROML but leaves ROMH free.
    const CartridgePortClaim ramcart = {"RAMCART", 1, 0};
    ASSERT_EQ(cartridge_port_claim(&ramcart), 0);
    // Has to exist before the attach, since it collects the message that the refusal prints.
    test::DebugCapture capture;
    std::string path = generic_8kb();
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), -1);
    EXPECT_NE(capture.joined().find("Resource ROML blocked by RAMCART."), std::string::npos) << capture.joined();
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
    EXPECT_STREQ(cartridge_port_roml_owner(), "RAMCART");
    // an Ultimax file without ROML needs only ROMH
    std::string ultimax = write("u.crt", test::crt_file({}, {{.bank = 0, .load = 0xe000, .size = 0x2000}}));
    // The same port now accepts a cartridge: a claim is refused for the line in conflict, not
    // because some other unit is present.
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, ultimax.c_str()), 0);
    EXPECT_STREQ(cartridge_port_roml_owner(), "RAMCART");
    EXPECT_STREQ(cartridge_port_romh_owner(), "Generic Ultimax");
    cartridge_detach();
    EXPECT_EQ(cartridge_port_romh_owner(), nullptr);
    // Releasing succeeds here, which shows that the detach gave back its own ROMH and left the
    // other unit's ROML alone.
    EXPECT_EQ(cartridge_port_release(&ramcart), 0);
    EXPECT_EQ(cartridge_port_release(&ramcart), -1) << "nobody holds ROML any more";
}

TEST_F(CartridgePort, ReplacingACartridgeTakesItsLines)
{
    std::string eight = generic_8kb();
    std::string sixteen = write("g16.crt", test::crt_file({}, {{.bank = 0, .load = 0x8000, .size = 0x4000}}));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, eight.c_str()), 0);
    // There is no detach in between: the lines held by the outgoing cartridge must not count
    // against its successor, though another unit's lines do.
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, sixteen.c_str()), 0);
    EXPECT_EQ(cartridge_active_type, CARTRIDGE_GENERIC_16KB);
    EXPECT_STREQ(cartridge_port_roml_owner(), "Generic 16KB");
    EXPECT_STREQ(cartridge_port_romh_owner(), "Generic 16KB");
    // Attaching the same file again is the tightest case, as the old and the new owner have the
    // same name and want the same lines.
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, sixteen.c_str()), 0) << "the same one again";
    EXPECT_STREQ(cartridge_port_roml_owner(), "Generic 16KB");
}

// --- detach

TEST_F(CartridgePort, DetachTakesTheLinesAndTheAreasAway)
{
    std::string path = write("u.crt", test::crt_file({}, {{.bank = 0, .load = 0x8000, .size = 0x2000},
                                                           {.bank = 0, .load = 0xe000, .size = 0x2000}}));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
    c64_port(0x37);
    // Makes sure that Ultimax mode was really on, or the checks after the detach would prove
    // little.
    ASSERT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 23);
    cartridge_detach();
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
    EXPECT_EQ(crt_hardware_type, CARTRIDGE_NONE);
    EXPECT_EQ(cartridge_active_type, CARTRIDGE_NONE);
    EXPECT_EQ(cartridge_get_file_name(), nullptr);
    EXPECT_EQ(export_game, 0);
    EXPECT_EQ(export_exrom, 0);
    EXPECT_EQ(cartridge_ultimax_state.phi1, 0);
    EXPECT_EQ(cartridge_ultimax_state.phi2, 0);
    // c64_port is not called again, so the detach itself has to recompute the mapping: 23 loses
    // the 16 for GAME and becomes 7.
    EXPECT_EQ(c128mem_config, C128MEM_C64_FIRST_CONFIG + 7);
    EXPECT_EQ(c128mem_read(0xe000), M_KERNAL);
    EXPECT_EQ(cartridge_port_roml_owner(), nullptr);
    EXPECT_EQ(cartridge_port_romh_owner(), nullptr);
    // With its cartridge gone, the I/O area at $DE00 gives the bus value like any address that
    // nothing answers.
    EXPECT_EQ(cartridge_io1_read(0xde00), BUS);
}

// --- configuration byte

TEST_F(CartridgePort, ConfigurationByteSetsLinesBanksRamAndUltimaxFlags)
{
    // In these rows bit 0 of the byte is GAME, bit 1 is EXROM inverted, bits 3 and 4 are the bank
    // and bit 5 is export RAM. $1B is binary 11011: GAME 1, EXROM 0, bank 3, and with both low
    // bits set, Ultimax. Row 7/3 differs from 3/3 only in bit 2 of the first byte, and that turns
    // the phi2 flag off while phi1 stays on.
    struct ConfigCase {
        uint8_t phi1, phi2;
        uint8_t game, exrom;
        int bank, ram, ultimax_phi1, ultimax_phi2;
    } cases[] = {
        {0, 0, 0, 1, 0, 0, 0, 0},  {1, 1, 1, 1, 0, 0, 0, 0},  {2, 2, 0, 0, 0, 0, 0, 0},
        {3, 3, 1, 0, 0, 0, 1, 1},  {6, 6, 0, 0, 0, 0, 0, 0},  {8, 8, 0, 1, 1, 0, 0, 0},
        {9, 9, 1, 1, 1, 0, 0, 0},  {0x23, 0x23, 1, 0, 0, 1, 1, 1}, {7, 3, 1, 0, 0, 0, 1, 0},
        {0x1b, 0x1b, 1, 0, 3, 0, 1, 1},
    };
    std::string path = generic_8kb();
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
    for (const ConfigCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.phi1) + "/" + std::to_string(c.phi2));
        // The rows run one after another without a reset, so a row also has to clear what the
        // previous one set, as 8 after 6 and 7/3 after $23.
        cartridge_config_changed(c.phi1, c.phi2, 0);
        EXPECT_EQ(export_game, c.game);
        EXPECT_EQ(export_exrom, c.exrom);
        EXPECT_EQ(roml_bank, c.bank);
        EXPECT_EQ(romh_bank, c.bank);
        EXPECT_EQ(cartridge_ultimax_state.romh_bank, c.bank);
        EXPECT_EQ(export_ram_enabled, c.ram);
        EXPECT_EQ(cartridge_ultimax_state.phi1, c.ultimax_phi1);
        EXPECT_EQ(cartridge_ultimax_state.phi2, c.ultimax_phi2);
    }
    // export RAM in the ROML window takes stores through the Ultimax tables
    cartridge_config_changed(0x23, 0x23, 0);
    c64_port(0x37);
    // Offset $42 of the window ends up at index $42 of export_ram, since $23 selects bank 0.
    c128mem_store(0x8042, 0x99);
    EXPECT_EQ(c128mem_read(0x8042), 0x99);
    EXPECT_EQ(export_ram[0x42], 0x99);
}

// --- $FF00 and the REU

TEST_F(CartridgePort, StoreToFF00ReachesTheReuInEveryConfiguration)
{
    // The ROM covers $E000 to $FFFF in the Ultimax configurations, so the store to $FF00 has to
    // get past a cartridge window there.
    std::string path = write("u.crt", test::crt_file({}, {{.bank = 0, .load = 0xe000, .size = 0x2000}}));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
    ASSERT_EQ(reu_resources_init(), 0);
    reu_init();
    ASSERT_EQ(resources_set_int("REU", 1), 0);
    // Runs through the C128 configurations and then the C64 ones, up to the last index of the
    // table.
    for (int index = 0; index < C128MEM_C64_FIRST_CONFIG + C128MEM_NUM_C64_CONFIGS; index++) {
        c128mem_config_set(index);
        // a one-byte stash armed for $FF00; reading the status clears its end of block
        reu_io2_read(REU_STATUS);
        // The length is set again in each round, because a finished transfer does not leave the
        // registers as they were.
        reu_io2_store(REU_LENGTH_LOW, 1);
        reu_io2_store(REU_LENGTH_HIGH, 0);
        reu_io2_store(REU_COMMAND, REU_CMD_EXECUTE);
        // A neighbouring address comes first: the armed transfer must still be waiting afterwards,
        // which proves that the next store is what starts it.
        c128mem_store(0xff01, 0x00);
        // Peek rather than read, since reading the status would clear the very bit being checked.
        EXPECT_EQ(reu_io2_peek(REU_STATUS) & REU_STATUS_END_OF_BLOCK, 0) << "only $FF00, configuration " << index;
        c128mem_store(0xff00, 0x00);
        EXPECT_NE(reu_io2_peek(REU_STATUS) & REU_STATUS_END_OF_BLOCK, 0) << "configuration " << index;
    }
    // The REU was set up by this test and not by the fixture, so it is shut down here, before the
    // base TearDown closes the resources.
    ASSERT_EQ(resources_set_int("REU", 0), 0);
    reu_shutdown();
    reu_resources_shutdown();
}

// --- settings and the start-up attach

TEST_F(CartridgePort, SettingsOnlyStoreUntilTheStartUpAttach)
{
    std::string path = generic_8kb();
    // as a settings file with all six: nothing is attached while it is read
    ASSERT_EQ(resources_set_string("IDE64Image", "disk.hdd"), 0);
    // Each call must succeed and keep its value without acting on it, so the order of the lines in
    // a settings file cannot matter.
    ASSERT_EQ(resources_set_string("IDE64Config", "EJ"), 0);
    ASSERT_EQ(resources_set_string("CartridgeFile", path.c_str()), 0);
    ASSERT_EQ(resources_set_int("CartridgeType", CARTRIDGE_CRT), 0);
    ASSERT_EQ(resources_set_int("CartridgeMode", 0), 0);
    ASSERT_EQ(resources_set_int("CartridgeReset", 0), 0);
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
    // changing one of them twice attaches nothing either
    ASSERT_EQ(resources_set_string("IDE64Config", "AB"), 0);
    // Two different values in a row make sure that the second one is a real change too.
    ASSERT_EQ(resources_set_string("IDE64Config", "CD"), 0);
    ASSERT_EQ(resources_set_int("CartridgeType", CARTRIDGE_CRT), 0);
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);

    // The one step that turns the stored type and file name into an attached cartridge.
    ASSERT_EQ(cartridge_attach_startup(), 0);
    EXPECT_EQ(cartridge_type, CARTRIDGE_CRT);
    EXPECT_EQ(cartridge_active_type, CARTRIDGE_GENERIC_8KB);
    EXPECT_STREQ(cartridge_get_file_name(), path.c_str());
}

TEST_F(CartridgePort, CommandLineCartridgeWinsOverTheDefault)
{
    std::string eight = generic_8kb();
    // Exactly 16384 bytes, the size the 16 KB raw type expects, so the later attach cannot fail on
    // the length.
    std::string sixteen = write("g16.bin", std::string(16384, 'y'));
    // A different image of a different type is stored as the default, so the result shows which of
    // the two was used.
    ASSERT_EQ(resources_set_string("CartridgeFile", eight.c_str()), 0);
    ASSERT_EQ(resources_set_int("CartridgeType", CARTRIDGE_CRT), 0);
    std::string option = "-cart16";
    // The parser takes writable char pointers, hence option.data() and the casts. The list ends in
    // a null pointer that argc does not count.
    std::vector<char *> argv = {const_cast<char *>("nubo"), option.data(), const_cast<char *>(sixteen.c_str()),
                                nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv.data()), 0);
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE) << "made at start-up, once";
    // The start-up attach finds both the default and the option, and the type and name checked
    // next must come from the option.
    ASSERT_EQ(cartridge_attach_startup(), 0);
    EXPECT_EQ(cartridge_type, CARTRIDGE_GENERIC_16KB);
    EXPECT_STREQ(cartridge_get_file_name(), sixteen.c_str());
}

TEST_F(CartridgePort, EveryCartridgeOptionAndSettingIsThere)
{
    const char *options[] = {"-cartreset", "+cartreset", "-cartcrt", "-cart8", "-cart16", "-cartar",
                             "-cartar3", "-cartrr", "-cartide", "-cartap", "-cartepyx", "-cartss4",
                             "-cartss5", "-cartieee488", "-cartwestermann", "-cartstb", "-cartexpert",
                             "-IDE64image", "-IDE64cyl", "-IDE64hds", "-IDE64sec", "-IDE64autosize",
                             "+IDE64autosize"};
    for (const char *name : options) {
        int ambiguous = 0;
        const CmdlineOption *o = cmdline_find_option(name, &ambiguous);
        ASSERT_NE(o, nullptr) << name;
        // The lookup can report an ambiguous name, so finding something is not enough: the entry
        // has to be the option asked for, letter by letter.
        EXPECT_STREQ(o->name, name);
    }
    struct IntSetting {
        const char *name;
        int factory;
    } ints[] = {{"CartridgeType", -1}, {"CartridgeMode", 0}, {"IDE64Cylinders", 256}, {"IDE64Heads", 4},
                {"IDE64Sectors", 16}, {"IDE64AutodetectSize", 1}};
    for (const IntSetting &s : ints) {
        // 99 is none of the factory values in the table, so a lookup that leaves the variable
        // untouched fails the comparison.
        int value = 99;
        ASSERT_EQ(resources_get_int(s.name, &value), 0) << s.name;
        EXPECT_EQ(value, s.factory) << s.name;
    }
    const char *text = nullptr;
    ASSERT_EQ(resources_get_string("IDE64Image", &text), 0);
    EXPECT_STREQ(text, "ide.hdd");
    ASSERT_EQ(resources_get_string("IDE64Config", &text), 0);
    // The factory value is 64 characters of '@', not an empty string.
    EXPECT_EQ(std::string(text), std::string(64, '@'));
    // Values out of range are refused with -1. For sectors the limit is pinned from both sides: 64
    // fails and 63 is taken.
    EXPECT_EQ(resources_set_int("IDE64Cylinders", 1025), -1);
    EXPECT_EQ(resources_set_int("IDE64Heads", 17), -1);
    EXPECT_EQ(resources_set_int("IDE64Sectors", 64), -1);
    EXPECT_EQ(resources_set_int("IDE64Sectors", 63), 0);
}

TEST_F(CartridgePort, MakeDefaultStoresTheAttachedCartridge)
{
    std::string path = generic_8kb();
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
    // Copies type and file name of the plugged cartridge into the settings, where the start-up
    // attach looks for them.
    cartridge_make_default();
    int type = 0;
    const char *file = nullptr;
    ASSERT_EQ(resources_get_int("CartridgeType", &type), 0);
    ASSERT_EQ(resources_get_string("CartridgeFile", &file), 0);
    EXPECT_EQ(type, CARTRIDGE_CRT);
    EXPECT_STREQ(file, path.c_str());
    // which the next start attaches
    cartridge_detach();
    // It works after a detach, so unplugging must leave the stored default alone.
    ASSERT_EQ(cartridge_attach_startup(), 0);
    EXPECT_EQ(cartridge_active_type, CARTRIDGE_GENERIC_8KB);
}

TEST_F(CartridgePort, AnEmptyNameAttachesNothing)
{
    // No name, a null name and the type for no cartridge all count as success with nothing to do;
    // x.crt is never created, so trying to open it would show up as a failure.
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, ""), 0);
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, nullptr), 0);
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_NONE, "x.crt"), 0);
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
}

TEST_F(CartridgePort, FreezeWithoutAFreezerDoesNothing)
{
    std::string path = generic_8kb();
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
    cartridge_press_freeze();
    // Both the NMI line count and the pending flag are checked, as either one could lead the CPU
    // into a freeze routine that this cartridge does not have.
    EXPECT_EQ(main_interrupt_status->nnmi, 0);
    EXPECT_EQ(main_interrupt_status->pending & IK_NMI, 0u);
}

TEST_F(CartridgePort, MonitorsCartBankShowsTheBanksInTheWindows)
{
    std::string path = write("g16.crt", test::crt_file({}, {{.bank = 0, .load = 0x8000, .size = 0x4000}}));
    // The bank is looked up by name, and a negative number means that the monitor does not know
    // it.
    int cart = c128mem_bank_from_name("cart");
    ASSERT_GE(cart, 0);
    // SetUp filled the ROM buffers with $EE, yet an empty port has to show 0 here and not that
    // fill.
    EXPECT_EQ(c128mem_bank_read(cart, 0x8010), 0) << "nothing plugged in";
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
    EXPECT_EQ(c128mem_bank_read(cart, 0x8010), test::crt_pattern(0, 0x10));
    // $A010 is $2010 bytes after $8000, so it reads the second half of the single 16 KB packet.
    // c64_port is not needed: the monitor's view does not depend on the CPU's configuration.
    EXPECT_EQ(c128mem_bank_read(cart, 0xa010), test::crt_pattern(0, 0x2010));
}

int hook_calls;
void test_nmi_hook(void) { hook_calls++; }
void test_reset_hook(void) { hook_calls += 10; }
// -1 stands for "not called", which is distinct from the modes 1 and 2 set in the test below.
int mode_seen = -1;
void test_mode_changed(int mode) { mode_seen = mode; }

TEST_F(CartridgePort, TheTypesCpuHooksLiveAsLongAsItIsPluggedIn)
{
    // A made-up type with just the hooks filled in. It is a local variable, so it is detached
    // within the test, while it still exists.
    CartridgeType row;
    row.code = CARTRIDGE_EXPERT;
    row.cpu_nmi_hook = test_nmi_hook;
    row.cpu_reset_hook = test_reset_hook;
    row.mode_changed = test_mode_changed;
    cartridge_test_plug(&row);
    EXPECT_EQ(main_interrupt_status->nmi_hook, test_nmi_hook);
    EXPECT_EQ(main_interrupt_status->reset_hook, test_reset_hook);
    // Setting the resource has to reach the plugged type's callback with the new value.
    ASSERT_EQ(resources_set_int("CartridgeMode", 2), 0);
    EXPECT_EQ(mode_seen, 2);
    cartridge_detach();
    EXPECT_EQ(main_interrupt_status->nmi_hook, nullptr) << "detached, its hooks act no more";
    EXPECT_EQ(main_interrupt_status->reset_hook, nullptr);
    // Back to "not called", so a callback that outlived the detach would be seen at the next
    // change; mode 1 differs from the 2 stored before, so it is a real change.
    mode_seen = -1;
    ASSERT_EQ(resources_set_int("CartridgeMode", 1), 0);
    EXPECT_EQ(mode_seen, -1);
}

} // namespace
