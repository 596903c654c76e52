// The banked and special ROM cartridges over the real C64 memory tables:
// each type's register accesses in I/O1 and I/O2 (and the ROML reads that
// switch banks) as one table of cases, each a CRT file or raw image, the
// accesses, and what $8000, $A000 and $E000 then show.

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
#include "core/snapshot.h"
#include "expansion/cart/cartridge-types.h"
#include "machine/c128io.h"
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

// What an area shows: RAM, BASIC, KERNAL, the open bus, an empty EPROM
// socket, the zero fill of the image, or P(bank, base): the ROM of the
// packet of that bank field from byte `base` of its data on. A register
// read that gives no answer leaves the open bus (BUS).
constexpr int RAM = -1, BASIC = -2, KERNAL = -3, OPEN = -4, EMPTY = -5, ZERO = -6;
// Packs both numbers in one int: the bank from bit 16 up, the base below, so P(1, 0x2000) is
// $12000. Such a value is not negative for the banks used here, which keeps it apart from the
// codes above; P(0) is 0.
constexpr int P(int bank, int base = 0) { return (bank << 16) | base; }

// W stores a byte, R reads one, RESET calls cartridge_init_config and RAMBYTE checks a byte of
// export RAM without a bus access.
enum Op { W, R, RESET, RAMBYTE };

struct Step {
    Op op;
    uint16_t address;
    int value = -1; // W: the byte; R: the byte the read must give (-1 any);
                    // RAMBYTE: the byte export RAM must hold there
};

// One row of the big table. A CRT row uses hardware and chips and leaves raw at 0; a raw row gives
// its own type and a length and leaves the chips empty. After the steps have run, the three at_
// fields are compared with what the CPU reads there.
struct BankCase {
    const char *what;
    int type;                      // CARTRIDGE_CRT, or a raw image's type
    int hardware;                  // the CRT file's hardware type
    std::vector<test::CrtChip> chips;
    size_t raw;                    // raw image bytes (the bank 0 pattern)
    std::vector<Step> steps;
    int at_8000, at_a000, at_e000;
    // The names that cartridge_port_roml_owner and its ROMH twin must give right after the attach,
    // before the steps; null where no owner is expected.
    const char *roml_owner;
    const char *romh_owner;
};

// Packets numbered 0 to count - 1 with the default load address and size of CrtChip. The bank
// number is part of the pattern that fills a packet, so a read tells which packet is mapped.
std::vector<test::CrtChip> banks8(int count)
{
    std::vector<test::CrtChip> chips;
    for (int b = 0; b < count; b++) {
        chips.push_back({.bank = b});
    }
    return chips;
}

// A 16 KB packet fills both windows, so bank b shows P(b) at $8000 and P(b, 0x2000) at $A000.
std::vector<test::CrtChip> banks16(int count)
{
    std::vector<test::CrtChip> chips;
    for (int b = 0; b < count; b++) {
        chips.push_back({.bank = b, .size = 0x4000});
    }
    return chips;
}

constexpr int CRT = CARTRIDGE_CRT;

// The steps of a row run in order from a fresh attach, so a row that tests switching on first
// switches off, and one that tests going back to bank 0 first leaves it. For hardware 14, a store
// at I/O2 offset $80 + n shows RAM page n in I/O1: after $DF85, $DE10 is export RAM $0510, and a
// byte stored at $E123 is found at $DE23 after $DF81.
std::vector<BankCase> bank_cases()
{
    using test::crt_pattern;
    // The two halves carry different bank numbers, so the expected P(0) at $8000 and P(1) at $A000
    // cannot be mistaken for each other.
    const std::vector<test::CrtChip> simons = {{.bank = 0, .load = 0x8000}, {.bank = 1, .load = 0xa000}};
    // Bank 5 marks the ROML packet; banks 0 and 1 are the two ROMH packets that reads of the ROML
    // area choose between.
    const std::vector<test::CrtChip> zaxxon = {{.bank = 5, .load = 0x8000}, {.bank = 0, .load = 0xa000},
                                               {.bank = 1, .load = 0xa000}};
    // Register values $08 and $09 must reach the packets numbered 8 and 9, which the cartridge
    // holds as its banks 2 and 3. Each packet is 8 KB, so the $A000 half of the bank is the zero
    // fill.
    const std::vector<test::CrtChip> scrambled = {{.bank = 0}, {.bank = 1}, {.bank = 8}, {.bank = 9}};
    // Bank 0 is the base ROM; the other eight are reached through bits 0-1 for the group and bits
    // 4-5 for the part. $31 is part 3 counted from bank 1, so bank 4; $02 is part 0 of the group
    // that starts at bank 5; $33 gives the base ROM.
    const std::vector<test::CrtChip> ep64 = banks8(9);
    // A set with gaps. Values $00 to $07 run over banks 25 to 32, so $01 asks for bank 26, which
    // is not here and reads as an empty socket, $FF.
    const std::vector<test::CrtChip> ep256 = {{.bank = 0}, {.bank = 1}, {.bank = 25}, {.bank = 32}};
    // Bits 4-5 of the register choose an 8 KB part of the chip: $30 is part 3, and 3 * $2000 gives
    // P(1, 0x6000).
    const std::vector<test::CrtChip> rex32 = {{.bank = 0}, {.bank = 1, .size = 0x8000}};
    // A 16 KB chip has two parts, so part 3 of value $31 counts as part 1, P(2, 0x2000). Low bits
    // 1 mean the second socket, bank 2; value $02 asks for the third, which is empty.
    const std::vector<test::CrtChip> rex16 = {{.bank = 0}, {.bank = 2, .size = 0x4000}};
    const char *none = nullptr;
    // A row reads: text, type, hardware, packets, raw length, steps, then the areas at $8000,
    // $A000 and $E000 and the two owners. For hardware 25 the cleared bit names the bank: $FB is
    // 11111011, bit 2 clear, bank 2. $00 has every bit clear and gives bank 7, the highest; $FF
    // has none clear and switches off.
    return {
        // Simon's Basic
        {"Simon's Basic: 16 KB", CRT, 4, simons, 0, {}, P(0), P(1), KERNAL, "Simon's Basic", "Simon's Basic"},
        {"Simon's Basic: an I/O1 read hides ROMH", CRT, 4, simons, 0, {{R, 0xde00}}, P(0), BASIC, KERNAL,
         "Simon's Basic", "Simon's Basic"},
        {"Simon's Basic: an I/O1 store shows it again", CRT, 4, simons, 0, {{R, 0xde00}, {W, 0xde00, 0}}, P(0), P(1),
         KERNAL, "Simon's Basic", "Simon's Basic"},
        // bank by value, 16 KB
        {"type 5: $23 shows bank 35 at $8000 and $A000", CRT, 5, banks8(40), 0, {{W, 0xde00, 0x23}}, P(35), P(35),
         KERNAL, none, none},
        {"type 5: the value's bits 6-7 do not count", CRT, 5, banks8(40), 0, {{W, 0xde7f, 0xc4}}, P(4), P(4), KERNAL,
         none, none},
        {"type 5: a reset gives bank 0", CRT, 5, banks8(40), 0, {{W, 0xde00, 0x23}, {RESET, 0}}, P(0), P(0), KERNAL,
         none, none},
        // scrambled banks: a file bank is where the register value of its number puts it
        {"type 7: $08 is bank 2", CRT, 7, scrambled, 0, {{W, 0xde00, 0x08}}, P(8), ZERO, KERNAL, none, none},
        {"type 7: $09 is bank 3", CRT, 7, scrambled, 0, {{W, 0xde00, 0x09}}, P(9), ZERO, KERNAL, none, none},
        {"type 7: $01 is bank 1", CRT, 7, scrambled, 0, {{W, 0xde00, 0x01}}, P(1), ZERO, KERNAL, none, none},
        // Super Games
        {"Super Games: 8 KB at the start", CRT, 8, banks16(4), 0, {}, P(0), BASIC, KERNAL, "Super Games",
         "Super Games"},
        {"Super Games: $01 is 16 KB bank 1", CRT, 8, banks16(4), 0, {{W, 0xdf00, 0x01}}, P(1), P(1, 0x2000), KERNAL,
         "Super Games", "Super Games"},
        {"Super Games: $04 is 8 KB bank 0", CRT, 8, banks16(4), 0, {{W, 0xdf00, 0x01}, {W, 0xdf00, 0x04}}, P(0),
         BASIC, KERNAL, "Super Games", "Super Games"},
        {"Super Games: $0C switches off", CRT, 8, banks16(4), 0, {{W, 0xdf00, 0x0c}}, RAM, BASIC, KERNAL,
         "Super Games", "Super Games"},
        // Epyx Fastload
        {"Epyx Fastload: $DF38 switches off", CRT, 10, banks8(1), 0, {{R, 0xdf38, crt_pattern(0, 0x1f38)}}, RAM,
         BASIC, KERNAL, none, none},
        {"Epyx Fastload: $DF18 switches on", CRT, 10, banks8(1), 0, {{R, 0xdf38}, {R, 0xdf18, crt_pattern(0, 0x1f18)}},
         P(0), BASIC, KERNAL, none, none},
        {"Epyx Fastload: other reads give ROM and change nothing", CRT, 10, banks8(1), 0,
         {{R, 0xdf38}, {R, 0xdf05, crt_pattern(0, 0x1f05)}, {R, 0xdfff, crt_pattern(0, 0x1fff)}}, RAM, BASIC, KERNAL,
         none, none},
        {"Epyx Fastload raw image", CARTRIDGE_EPYX_FASTLOAD, 0, {}, 0x2000, {{R, 0xdf10, crt_pattern(0, 0x1f10)}},
         P(0), BASIC, KERNAL, "Generic 8KB", none},
        // Westermann
        {"Westermann: an I/O2 read leaves 8 KB", CRT, 11, {{.bank = 0, .size = 0x4000}}, 0, {{R, 0xdf00}}, P(0),
         BASIC, KERNAL, "Westermann", none},
        {"Westermann raw image: 16 KB", CARTRIDGE_WESTERMANN, 0, {}, 0x4000, {}, P(0), P(0, 0x2000), KERNAL,
         "Generic 16KB", "Generic 16KB"},
        {"Warpspeed raw image: 16 KB", CARTRIDGE_WARPSPEED, 0, {}, 0x4002, {{W, 0xdf00, 0}, {W, 0xde00, 0}},
         P(0, 2), P(0, 0x2002), KERNAL, "Generic 16KB", "Generic 16KB"},
        // REX
        {"REX: reading $DFBF switches off", CRT, 12, banks8(1), 0, {{R, 0xdfbf}}, RAM, BASIC, KERNAL, none, none},
        {"REX: reading $DFC0 switches on", CRT, 12, banks8(1), 0, {{R, 0xdf00}, {R, 0xdfc0}}, P(0), BASIC, KERNAL,
         none, none},
        // Magic Formel: Ultimax for the CPU, ROML and the rest without the cartridge
        {"Magic Formel: ROMH bank 0 at $E000", CRT, 14, banks8(8), 0, {}, RAM, BASIC, P(0), "Magic Formel",
         "Magic Formel"},
        {"Magic Formel: a store at I/O2 offset 3 is ROMH bank 3", CRT, 14, banks8(8), 0, {{W, 0xdf03, 0xff}}, RAM,
         BASIC, P(3), "Magic Formel", "Magic Formel"},
        {"Magic Formel: offset $11 switches off", CRT, 14, banks8(8), 0, {{W, 0xdf11, 0}}, RAM, BASIC, KERNAL,
         "Magic Formel", "Magic Formel"},
        {"Magic Formel: offset $85 is RAM page 5 in I/O1", CRT, 14, banks8(8), 0,
         {{W, 0xdf85, 0}, {W, 0xde10, 0x77}, {RAMBYTE, 0x0510, 0x77}, {R, 0xde10, 0x77}}, RAM, BASIC, P(0),
         "Magic Formel", "Magic Formel"},
        {"Magic Formel: a store at $E000 goes to its RAM", CRT, 14, banks8(8), 0,
         {{W, 0xe123, 0x3c}, {RAMBYTE, 0x0123, 0x3c}, {W, 0xdf81, 0}, {R, 0xde23, 0x3c}}, RAM, BASIC, P(0),
         "Magic Formel", "Magic Formel"},
        // bank by address, 8 KB
        {"type 15: a store at offset 5 is bank 5", CRT, 15, banks8(8), 0, {{RESET, 0}, {W, 0xde05, 0x99}}, P(5), BASIC,
         KERNAL, none, none},
        {"type 15: an I/O1 read is bank 0 again", CRT, 15, banks8(8), 0, {{RESET, 0}, {W, 0xde05, 0}, {R, 0xde42}},
         P(0), BASIC, KERNAL, none, none},
        // Warpspeed
        {"Warpspeed: 16 KB, the ROM's last pages in I/O", CRT, 16, {{.bank = 0, .size = 0x4000}}, 0,
         {{R, 0xde10, crt_pattern(0, 0x1e10)}, {R, 0xdf20, crt_pattern(0, 0x1f20)}}, P(0), P(0, 0x2000), KERNAL,
         "Warpspeed", none},
        {"Warpspeed: an I/O2 store switches off", CRT, 16, {{.bank = 0, .size = 0x4000}}, 0, {{W, 0xdf00, 0}}, RAM,
         BASIC, KERNAL, "Warpspeed", none},
        {"Warpspeed: an I/O1 store switches on", CRT, 16, {{.bank = 0, .size = 0x4000}}, 0,
         {{W, 0xdf00, 0}, {W, 0xde00, 0}}, P(0), P(0, 0x2000), KERNAL, "Warpspeed", none},
        // bank by read, 8 KB
        {"type 17: reading $DE03 is bank 3", CRT, 17, banks8(8), 0, {{RESET, 0}, {R, 0xde03}}, P(3), BASIC, KERNAL,
         none, none},
        {"type 17: stores do nothing", CRT, 17, banks8(8), 0, {{RESET, 0}, {R, 0xde03}, {W, 0xde05, 5}}, P(3), BASIC,
         KERNAL, none, none},
        // Zaxxon
        {"Zaxxon: a read of $9000 gives the second ROMH bank", CRT, 18, zaxxon, 0, {{R, 0x9000}}, P(5), P(1), KERNAL,
         "Zaxxon", "Zaxxon"},
        {"Zaxxon: a read of $8000-$8FFF the first again", CRT, 18, zaxxon, 0, {{R, 0x9000}, {R, 0x8fff}}, P(5), P(0),
         KERNAL, "Zaxxon", "Zaxxon"},
        // bank by value, 8 KB, with the switch-off bit
        {"type 19: $03 is bank 3, 8 KB", CRT, 19, banks8(8), 0, {{W, 0xde00, 0x03}}, P(3), BASIC, KERNAL, none, none},
        {"type 19: $80 switches off", CRT, 19, banks8(8), 0, {{W, 0xde00, 0x80}}, RAM, BASIC, KERNAL, none, none},
        // Comal-80
        {"Comal-80: 16 KB after a reset", CRT, 21, banks16(4), 0, {{RESET, 0}}, P(0), P(0, 0x2000), KERNAL,
         "Comal-80", "Comal-80"},
        {"Comal-80: $82 is bank 2", CRT, 21, banks16(4), 0, {{RESET, 0}, {W, 0xde00, 0x82}}, P(2), P(2, 0x2000),
         KERNAL, "Comal-80", "Comal-80"},
        {"Comal-80: $05 is ignored", CRT, 21, banks16(4), 0, {{RESET, 0}, {W, 0xde00, 0x81}, {W, 0xde00, 0x05}},
         P(1), P(1, 0x2000), KERNAL, "Comal-80", "Comal-80"},
        // Structured Basic
        {"Structured Basic: offset 2 is bank 1", CRT, 22, banks8(2), 0, {{R, 0xde02, BUS}}, P(1), BASIC, KERNAL,
         "Structured Basic", none},
        {"Structured Basic: offset 3 switches off", CRT, 22, banks8(2), 0, {{W, 0xde03, 0x55}}, RAM, BASIC, KERNAL,
         "Structured Basic", none},
        {"Structured Basic: offset 1 is bank 0", CRT, 22, banks8(2), 0, {{R, 0xde02}, {W, 0xde01, 0}}, P(0), BASIC,
         KERNAL, "Structured Basic", none},
        {"Structured Basic raw image: 16 KB as two banks", CARTRIDGE_STRUCTURED_BASIC, 0, {}, 0x4000, {{R, 0xde06}},
         P(0, 0x2000), BASIC, KERNAL, "Structured Basic", none},
        // Ross
        {"Ross: 16 KB after a reset", CRT, 23, banks16(2), 0, {{RESET, 0}}, P(0), P(0, 0x2000), KERNAL, "Ross",
         "Ross"},
        {"Ross: an I/O1 read gives the second 16 KB", CRT, 23, banks16(2), 0, {{RESET, 0}, {R, 0xde00, BUS}}, P(1),
         P(1, 0x2000), KERNAL, "Ross", "Ross"},
        {"Ross: an I/O2 read switches off", CRT, 23, banks16(2), 0, {{RESET, 0}, {R, 0xdf00, BUS}}, RAM, BASIC, KERNAL,
         "Ross", "Ross"},
        // Dela EP64
        {"Dela EP64: the base ROM", CRT, 24, ep64, 0, {}, P(0), BASIC, KERNAL, "Dela EP64", none},
        {"Dela EP64: $02 is bank 5", CRT, 24, ep64, 0, {{W, 0xde00, 0x02}}, P(5), BASIC, KERNAL, "Dela EP64", none},
        {"Dela EP64: $31 is bank 4", CRT, 24, ep64, 0, {{W, 0xde00, 0x31}}, P(4), BASIC, KERNAL, "Dela EP64", none},
        {"Dela EP64: $33 is the base ROM", CRT, 24, ep64, 0, {{W, 0xde00, 0x02}, {W, 0xde00, 0x33}}, P(0), BASIC,
         KERNAL, "Dela EP64", none},
        {"Dela EP64: bit 7 switches off", CRT, 24, ep64, 0, {{W, 0xde00, 0x82}}, RAM, BASIC, KERNAL, "Dela EP64", none},
        // Dela EP7x8
        {"Dela EP7x8: $7F is bank 7", CRT, 25, banks8(8), 0, {{W, 0xde00, 0x7f}}, P(7), BASIC, KERNAL, "Dela EP7x8",
         none},
        {"Dela EP7x8: $FE is bank 0", CRT, 25, banks8(8), 0, {{W, 0xde00, 0x7f}, {W, 0xde00, 0xfe}}, P(0), BASIC,
         KERNAL, "Dela EP7x8", none},
        {"Dela EP7x8: $00 is bank 7", CRT, 25, banks8(8), 0, {{W, 0xde00, 0x00}}, P(7), BASIC, KERNAL, "Dela EP7x8",
         none},
        {"Dela EP7x8: $FB is bank 2", CRT, 25, banks8(8), 0, {{W, 0xde00, 0xfb}}, P(2), BASIC, KERNAL, "Dela EP7x8",
         none},
        {"Dela EP7x8: $FF switches off", CRT, 25, banks8(8), 0, {{W, 0xde00, 0xff}}, RAM, BASIC, KERNAL, "Dela EP7x8",
         none},
        // Dela EP256
        {"Dela EP256: $30 is bank 1", CRT, 26, ep256, 0, {{W, 0xde00, 0x30}}, P(1), BASIC, KERNAL, "Dela EP256", none},
        {"Dela EP256: $00 is bank 25", CRT, 26, ep256, 0, {{W, 0xde00, 0x00}}, P(25), BASIC, KERNAL, "Dela EP256",
         none},
        {"Dela EP256: $07 is bank 32", CRT, 26, ep256, 0, {{W, 0xde00, 0x07}}, P(32), BASIC, KERNAL, "Dela EP256",
         none},
        {"Dela EP256: an empty socket", CRT, 26, ep256, 0, {{W, 0xde00, 0x01}}, EMPTY, BASIC, KERNAL, "Dela EP256",
         none},
        {"Dela EP256: bit 7 switches off", CRT, 26, ep256, 0, {{W, 0xde00, 0xb0}}, RAM, BASIC, KERNAL, "Dela EP256",
         none},
        // REX EP256
        {"REX EP256: a 32 KB chip in socket 1, part 3 is bank 4", CRT, 27, rex32, 0, {{W, 0xdfa0, 0x30}},
         P(1, 0x6000), BASIC, KERNAL, "REX EP256", none},
        {"REX EP256: socket 9 is ignored", CRT, 27, rex32, 0, {{W, 0xdfa0, 0x10}, {W, 0xdfa0, 0x08}}, P(1, 0x2000),
         BASIC, KERNAL, "REX EP256", none},
        {"REX EP256: only $DFA0 selects", CRT, 27, rex32, 0, {{W, 0xdfa1, 0x30}}, P(0), BASIC, KERNAL, "REX EP256",
         none},
        {"REX EP256: a 16 KB chip takes part bit 0", CRT, 27, rex16, 0, {{W, 0xdfa0, 0x31}}, P(2, 0x2000), BASIC,
         KERNAL, "REX EP256", none},
        {"REX EP256: an empty socket", CRT, 27, rex16, 0, {{W, 0xdfa0, 0x02}}, EMPTY, BASIC, KERNAL, "REX EP256",
         none},
        {"REX EP256: reading $DFC0 switches off", CRT, 27, rex32, 0, {{R, 0xdfc0, BUS}}, RAM, BASIC, KERNAL, "REX EP256",
         none},
        {"REX EP256: reading $DFE0 switches on", CRT, 27, rex32, 0, {{R, 0xdfc0}, {R, 0xdfe0}}, P(0), BASIC, KERNAL,
         "REX EP256", none},
        // Mikro Assembler
        {"Mikro Assembler: its ROM's last pages in I/O", CRT, 28, banks8(1), 0,
         {{R, 0xde05, crt_pattern(0, 0x1e05)}, {R, 0xdf07, crt_pattern(0, 0x1f07)}}, P(0), BASIC, KERNAL,
         "Mikro Assembler", none},
        // IEEE-488 interface: its 4 KB ROM at $8000, no claim
        {"IEEE-488 interface", CARTRIDGE_IEEE488, 0, {}, 0x1000, {{RESET, 0}}, P(0), BASIC, KERNAL, none, none},
    };
}

// Gives the tests a temporary directory and two helpers: image() makes the file a row describes
// and expect_area() compares what the CPU sees in an area.
class BankedCartridges : public carttest::PortFixture {
protected:
    // Writes the file over the one of the row before, a CRT file or a bare image, and returns its
    // path.
    std::string image(const BankCase &c)
    {
        std::string path = dir.file("cart.bin");
        if (c.type == CARTRIDGE_CRT) {
            test::CrtHeader h;
            h.hardware_type = c.hardware;
            test::write_file(path, test::crt_file(h, c.chips));
        } else {
            std::string raw;
            for (size_t i = 0; i < c.raw; i++) {
                // Byte i of a bare image is byte i of the bank 0 pattern. A file of $4002 bytes is
                // expected to show P(0, 2): its first two bytes are skipped as a load address and
                // the data starts with pattern byte 2.
                raw.push_back(static_cast<char>(test::crt_pattern(0, static_cast<uint32_t>(i))));
            }
            test::write_file(path, raw);
        }
        return path;
    }

    static void expect_area(uint16_t area, int what)
    {
        // Two places per area, so that one byte equal by chance does not pass. Both lie below
        // $1000, inside the 4 KB ROM of CARTRIDGE_IEEE488, and for hardware 18 in the half of ROML
        // that selects the first ROMH bank.
        for (uint16_t offset : {uint16_t{0x0010}, uint16_t{0x0e77}}) {
            uint16_t address = static_cast<uint16_t>(area + offset);
            uint8_t got = c128mem_read(address);
            uint8_t want;
            switch (what) {
            case RAM: want = M_RAM; break;
            case BASIC: want = M_BASIC; break;
            case KERNAL: want = M_KERNAL; break;
            case OPEN: want = BUS; break;
            case EMPTY: want = 0xff; break;
            case ZERO: want = 0x00; break;
            // Undoes P(): P(1, 0x6000) at offset $0E77 expects byte $6E77 of bank 1.
            default: want = test::crt_pattern(what >> 16, static_cast<uint32_t>((what & 0xffff) + offset)); break;
            }
            EXPECT_EQ(got, want) << "at $" << std::hex << address;
        }
    }

    test::TempDir dir;
};

TEST_F(BankedCartridges, EachTypeMapsItsBanksAsItsRegistersSay)
{
    for (const BankCase &c : bank_cases()) {
        SCOPED_TRACE(c.what);
        // Each row starts with an empty port; registers and owners of the row before must not
        // carry over.
        cartridge_detach();
        std::string path = image(c);
        ASSERT_EQ(cartridge_attach_file(c.type, path.c_str()), 0);
        // The active type of a CRT file is the hardware number from its header, not CARTRIDGE_CRT.
        int active = c.type == CARTRIDGE_CRT ? c.hardware : c.type;
        EXPECT_EQ(cartridge_active_type, active);
        // EXPECT_STREQ takes two null pointers as equal, which serves the rows without an owner.
        EXPECT_STREQ(cartridge_port_roml_owner(), c.roml_owner);
        EXPECT_STREQ(cartridge_port_romh_owner(), c.romh_owner);
        // Processor port $37 maps BASIC, KERNAL and the I/O area, so that the $DExx and $DFxx
        // steps reach the cartridge and the areas can show ROM.
        c64_port(0x37);
        for (const Step &s : c.steps) {
            switch (s.op) {
            case W:
                c128mem_store(s.address, static_cast<uint8_t>(s.value));
                break;
            case R: {
                uint8_t got = c128mem_read(s.address);
                // A step without a value is made for the bank switch that the read causes, and its
                // byte is not looked at.
                if (s.value >= 0) {
                    EXPECT_EQ(got, s.value) << "read of $" << std::hex << s.address;
                }
                break;
            }
            case RESET:
                // A reset as the port sees it: the registers return to their start values while
                // the file stays attached.
                cartridge_init_config();
                break;
            case RAMBYTE:
                // Looks into export_ram itself: the address is an offset in the cartridge's RAM,
                // not one on the bus.
                EXPECT_EQ(export_ram[s.address], s.value) << "export RAM $" << std::hex << s.address;
                break;
            }
        }
        // $A000 before $8000: a ROML read may switch the ROMH bank
        expect_area(0xa000, c.at_a000);
        expect_area(0xe000, c.at_e000);
        expect_area(0x8000, c.at_8000);
        EXPECT_EQ(c128mem_read(0x0800), M_RAM) << "low RAM stays";
    }
}

// The raw images of these types attach from their options at start-up.
TEST_F(BankedCartridges, RawImageOptionsAttachAtStartUp)
{
    struct Case {
        const char *option;
        size_t bytes;
        int type;
        int at_8000, at_a000;
    } cases[] = {
        {"-cartepyx", 0x2000, CARTRIDGE_EPYX_FASTLOAD, P(0), BASIC},
        {"-cartwestermann", 0x4002, CARTRIDGE_WESTERMANN, P(0, 2), P(0, 0x2002)},
        {"-cartstb", 0x4000, CARTRIDGE_STRUCTURED_BASIC, P(0), BASIC},
        {"-cartieee488", 0x1000, CARTRIDGE_IEEE488, P(0), BASIC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        cartridge_detach();
        // Type and length are what image() needs for a bare file; the empty initialiser leaves the
        // rest zero.
        BankCase raw{};
        raw.type = c.type;
        raw.raw = c.bytes;
        std::string path = image(raw);
        std::string option = c.option;
        // cmdline_parse gets writable char pointers ending with a null, so the strings are locals
        // that live until the attach below is done.
        std::vector<char *> argv = {const_cast<char *>("nubo"), option.data(), path.data(), nullptr};
        int argc = 3;
        ASSERT_EQ(cmdline_parse(&argc, argv.data()), 0);
        // Parsing the option and attaching the file are two steps; the port is looked at after the
        // second.
        ASSERT_EQ(cartridge_attach_startup(), 0);
        EXPECT_EQ(cartridge_type, c.type);
        c64_port(0x37);
        expect_area(0xa000, c.at_a000);
        expect_area(0x8000, c.at_8000);
    }
}

// The types that answer a read in I/O1 or I/O2 say so by their source id;
// the others leave the bus to the dispatch.
TEST_F(BankedCartridges, AnsweringReadsGiveTheirSourceId)
{
    struct Case {
        const char *what;
        int hardware;
        std::vector<test::CrtChip> chips;
        uint16_t address;
        // The id io_read_source holds after the read; 0 means that the cartridge left the bus
        // alone.
        int source;
    } cases[] = {
        {"Epyx Fastload", 10, banks8(1), 0xdf00, 10},
        {"Magic Formel", 14, banks8(8), 0xde00, 16},
        {"Warpspeed I/O1", 16, {{.bank = 0, .size = 0x4000}}, 0xde00, 20},
        {"Warpspeed I/O2", 16, {{.bank = 0, .size = 0x4000}}, 0xdf00, 20},
        {"Mikro Assembler I/O1", 28, banks8(1), 0xde00, 22},
        {"Mikro Assembler I/O2", 28, banks8(1), 0xdf00, 22},
        {"REX gives no answer", 12, banks8(1), 0xdfc0, 0},
        {"Ross gives no answer", 23, banks16(2), 0xde00, 0},
        {"Simon's Basic gives no answer", 4, {{.bank = 0, .load = 0x8000}, {.bank = 0, .load = 0xa000}}, 0xde00, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cartridge_detach();
        test::CrtHeader h;
        h.hardware_type = c.hardware;
        std::string path = dir.file("src.crt");
        test::write_file(path, test::crt_file(h, c.chips));
        ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
        io_read_source = 0;
        uint16_t address = c.address;
        // The port is called directly and not through c128mem_read, so that an id found afterwards
        // was set by the cartridge and not by the dispatch.
        uint8_t value = address < 0xdf00 ? cartridge_io1_read(address) : cartridge_io2_read(address);
        (void)value;
        EXPECT_EQ(io_read_source, c.source);
        io_read_source = 0;
    }
}

// A REX EP256 file that the reader refuses leaves the socket table of the
// attached one as it was.
TEST_F(BankedCartridges, RexEp256SocketsComeWithEachFile)
{
    test::CrtHeader h;
    h.hardware_type = 27;
    std::string good = dir.file("rex.crt");
    test::write_file(good, test::crt_file(h, {{.bank = 0}, {.bank = 1, .size = 0x8000}}));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, good.c_str()), 0);
    std::string bad = dir.file("bad.crt");
    // Bank 9 makes the reader refuse the file. The 16 KB packet for socket 1 stands before it, so
    // a table changed while reading would already hold the wrong size.
    test::write_file(bad, test::crt_file(h, {{.bank = 0}, {.bank = 1, .size = 0x4000}, {.bank = 9}}));
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, bad.c_str()), -1);
    c64_port(0x37);
    c128mem_store(0xdfa0, 0x30);
    // With the 32 KB chip still known, part 3 starts at $6000; with the size from the refused file
    // it would be $2000.
    expect_area(0x8000, P(1, 0x6000));

    // a file with a 16 KB chip there: part 3 is its second 8 KB
    std::string other = dir.file("rex16.crt");
    test::write_file(other, test::crt_file(h, {{.bank = 0}, {.bank = 1, .size = 0x4000}}));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, other.c_str()), 0);
    c64_port(0x37);
    c128mem_store(0xdfa0, 0x30);
    expect_area(0x8000, P(1, 0x2000));
}

// The port's snapshot module keeps what the registers chose: the machine
// goes on from the restored banks.
TEST_F(BankedCartridges, SnapshotKeepsTheChosenBanks)
{
    const std::vector<test::CrtChip> zaxxon = {{.bank = 5, .load = 0x8000}, {.bank = 0, .load = 0xa000},
                                               {.bank = 1, .load = 0xa000}};
    // A row goes through four stages: chosen sets the state to save, later changes it, the restore
    // must bring back at_8000 and at_a000, and next makes one more access to show that the
    // registers work on from there.
    struct Case {
        const char *what;
        int hardware;
        std::vector<test::CrtChip> chips;
        std::vector<Step> chosen; // before the snapshot
        Step later;               // after it, undone by the read
        int at_8000, at_a000;
        Step next; // the machine goes on
        int next_8000, next_a000;
    } cases[] = {
        {"type 19, bank 6", 19, banks8(8), {{W, 0xde00, 0x06}}, {W, 0xde00, 0x80}, P(6), BASIC, {W, 0xde00, 0x02},
         P(2), BASIC},
        {"type 5, bank 35 in both windows", 5, banks8(40), {{W, 0xde00, 0x23}}, {W, 0xde00, 0x01}, P(35), P(35),
         {W, 0xde00, 0x24}, P(36), P(36)},
        {"Zaxxon, the second ROMH bank", 18, zaxxon, {{R, 0x9000}}, {R, 0x8000}, P(5), P(1), {R, 0x8000}, P(5), P(0)},
        {"Dela EP256, bank 32", 26, {{.bank = 0}, {.bank = 1}, {.bank = 32}}, {{W, 0xde00, 0x07}}, {W, 0xde00, 0x30},
         P(32), BASIC, {W, 0xde00, 0x30}, P(1), BASIC},
    };
    // Anything but W is a read here, made for its effect on the banks; no row uses the other two
    // operations.
    auto apply = [](const Step &st) {
        if (st.op == W) {
            c128mem_store(st.address, static_cast<uint8_t>(st.value));
        } else {
            c128mem_read(st.address);
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cartridge_detach();
        test::CrtHeader h;
        h.hardware_type = c.hardware;
        std::string path = dir.file("snap.crt");
        test::write_file(path, test::crt_file(h, c.chips));
        ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, path.c_str()), 0);
        c64_port(0x37);
        for (const Step &st : c.chosen) {
            apply(st);
        }
        std::string snap = dir.file("snap.vsf");
        Snapshot *s = snapshot_create(snap.c_str(), 1, 0, "C128");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(cartridge_snapshot_write_module(s), 0);
        // The file must be complete and closed before it is opened for reading.
        ASSERT_EQ(snapshot_close(s), 0);

        // Moves the cartridge off the saved state, so a restore that does nothing fails: for
        // hardware 19, $80 switches off and bank 6 must come back.
        apply(c.later);
        s = snapshot_open(snap.c_str(), nullptr, nullptr, "C128");
        ASSERT_NE(s, nullptr);
        // EXPECT and not ASSERT, so that the snapshot is closed also when the read fails.
        EXPECT_EQ(cartridge_snapshot_read_module(s), 0);
        snapshot_close(s);
        EXPECT_EQ(cartridge_active_type, c.hardware);
        expect_area(0xa000, c.at_a000);
        // expect_area reads $8010 and $8E77; with hardware 18 that would already select the first
        // ROMH bank, and the next step, a read of $8000, would have nothing left to change.
        if (c.hardware != 18) { // a ROML read there switches ROMH
            expect_area(0x8000, c.at_8000);
        }
        // A new choice after the restore, such as $24 for bank 36 on hardware 5, shows that the
        // registers answer again and not just that the bank number came back.
        apply(c.next);
        expect_area(0xa000, c.next_a000);
        expect_area(0x8000, c.next_8000);
    }
}

} // namespace
