// The freezer cartridges over the real C64 memory tables: each family's
// register writes map its ROM banks, its RAM and its I/O pages as the
// hardware does (one table per family), the Action Replay's packet count,
// and the freeze button: the NMI at once, the freeze configuration three
// cycles later.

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

// Expected bytes: >= 0 the image byte at that offset; the rest markers.
constexpr int RAM = -1, BASIC = -2, KERNAL = -3, OPEN = -4, ANY = -5;
// Stores a RAM offset as a number at or below -0x10000, clear of the BYTE range and the small
// markers; expect_byte undoes it with -0x10000 - want. XRAM(0x1f10) is -0x11f10 and comes back as
// 0x1f10. n must not be negative.
constexpr int XRAM(int n) { return -0x10000 - n; } // cartridge RAM byte n
// v runs from 0 to 0xff, so the result lies between -0x100 and -0x1ff. BYTE(0x00) is -0x100 and
// thus differs from a plain 0, which would mean the image byte at offset 0.
constexpr int BYTE(int v) { return -0x100 - v; }   // a constant

// Splits an image offset into its 8 KB chunk and the place inside it: 0x6010 is byte 0x10 of chunk
// 3. Files and expectations both use this function, so a table entry names an offset and not a
// value.
uint8_t image_byte(int n) { return test::crt_pattern(n / 0x2000, static_cast<uint32_t>(n % 0x2000)); }
// The page and 8 KB bank numbers are mixed in because n * 7 + 3 alone has the same low byte at
// 0x0010, 0x1f10 and 0x2010. With them those bytes are 0x73, 0x6c and 0x66, so a wrong page or
// bank shows up.
uint8_t xram_byte(int n) { return static_cast<uint8_t>((n * 7 + 3) ^ (n >> 8) ^ ((n >> 13) * 0x35)); }

// Raw files and CRT packets are both cut from these bytes, which lets one table of offsets serve
// either file format.
std::vector<uint8_t> image(size_t size)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++) {
        v[i] = image_byte(static_cast<int>(i));
    }
    return v;
}

// ST and RD are bus accesses with their side effects. RESETHOOK calls the reset hook and then does
// all that RESET does. NMI calls the cartridge's hook directly, while FREEZE presses the button.
enum OpKind { ST, RD, RESET, FREEZE, NMI, RESETHOOK, MODE };
// The defaults let a step without operands be written as {RESET}. MODE takes its setting from
// value, so its address is a filler: {MODE, 0, 1} sets the mode to 1.
struct Op {
    OpKind kind;
    uint16_t address = 0;
    uint8_t value = 0;
};
Op st(uint16_t a, uint8_t v) { return {ST, a, v}; }
Op rd(uint16_t a) { return {RD, a, 0}; }

// One row: the steps after a fresh attach, then what three memory windows and perhaps one I/O
// address must read. The windows are probed 0x10 bytes in, so bank 3 at $8000 is expected as 3 *
// 0x2000 + 0x10 = 0x6010.
struct MapCase {
    const char *what;
    std::vector<Op> ops;
    int at_8000, at_a000, at_e000;
    uint16_t io_at; // 0: no I/O check
    int io_value;
    // The expected io_read_source after the I/O read; 0 when no device answers, which goes with
    // OPEN in io_value.
    int io_source;
};

// Turns the rows of a table into attaches, steps and probes. Nothing here executes CPU
// instructions: the steps call the memory and cartridge functions themselves, and the clock moves
// only in run_cycles.
class Freezer : public carttest::PortFixture {
protected:
    // The callers pass fixed names, so a second file of the same kind in one test replaces the
    // first. Attach a file before making the next one.
    std::string write(const std::string &name, const std::string &contents)
    {
        std::string path = dir.file(name);
        test::write_file(path, contents);
        return path;
    }

    std::string raw(size_t size)
    {
        std::vector<uint8_t> bytes = image(size);
        return write("raw.bin", std::string(bytes.begin(), bytes.end()));
    }

    // Sets bit 6 of the MMU's mode register at $D505, which selects C64 mode, and then the CPU
    // port: $2F makes bits 0-3 and 5 outputs, and $37 sets bits 0-2, the BASIC, KERNAL and I/O
    // selects.
    static void c64_mode(void)
    {
        mmu_store(0xd505, 0x40);
        c128mem_store(0x0000, 0x2f);
        c128mem_store(0x0001, 0x37);
    }

    // A CRT of the type with packets of chip_size bytes, at load (or $8000
    // and $A000 by turns when alternate), cut from the same image.
    std::string crt(int type, int packets, uint16_t chip_size, bool alternate = false)
    {
        test::CrtHeader h;
        h.hardware_type = type;
        // Packets laid end to end equal the raw image: four of 0x2000 bytes give the same 0x8000
        // bytes as raw(0x8000).
        std::vector<uint8_t> whole = image(static_cast<size_t>(packets) * chip_size);
        // Sized in full before the loop, because each CrtChip keeps a pointer to its slice and
        // growing the vector later would move the slices away.
        slices.assign(static_cast<size_t>(packets), {});
        std::vector<test::CrtChip> chips;
        for (int i = 0; i < packets; i++) {
            slices[i].assign(whole.begin() + i * chip_size, whole.begin() + (i + 1) * chip_size);
            // Alternating packets are two halves of one bank, so all carry bank 0 and differ in
            // load address: packet 0 goes to $8000 and packet 1 to $A000. Otherwise the packet's
            // index is its bank.
            int bank = alternate ? 0 : i;
            uint16_t load = alternate && (i & 1) ? 0xa000 : 0x8000;
            chips.push_back({.bank = bank, .load = load, .size = chip_size, .data = &slices[i]});
        }
        return write("freezer.crt", test::crt_file(h, chips));
    }

    // Three cycles of the main clock with its alarms.
    static void run_cycles(int n)
    {
        for (int i = 0; i < n; i++) {
            // The clock moves one cycle before the due alarms run, so an alarm set three cycles
            // ahead runs in the third pass at its exact time, not late after one jump of three.
            maincpu_clk++;
            alarm_context_run_due(main_alarm_context, &maincpu_clk);
        }
    }

    // Performs one step of a row. A failed ASSERT in here returns from this function only; the
    // caller's loop goes on to the next step.
    static void run_op(const Op &op)
    {
        switch (op.kind) {
        case ST:
            c128mem_store(op.address, op.value);
            break;
        case RD:
            (void)c128mem_read(op.address);
            break;
        case RESETHOOK:
            // The hook is optional, so a cartridge that installs none just gets the plain reset
            // below.
            if (main_interrupt_status->reset_hook) {
                main_interrupt_status->reset_hook();
            }
            [[fallthrough]];
        case RESET:
            cartridge_reset();
            cartridge_init_config();
            break;
        case FREEZE:
            cartridge_press_freeze();
            // The button asserts the NMI at once but the freeze configuration arrives through an
            // alarm. Without these cycles the probes would still find the old map.
            run_cycles(3);
            break;
        case NMI:
            // With no hook installed the step does nothing, so a row can also state that an NMI
            // leaves the map alone.
            if (main_interrupt_status->nmi_hook) {
                main_interrupt_status->nmi_hook();
            }
            break;
        case MODE:
            ASSERT_EQ(resources_set_int("CartridgeMode", op.value), 0);
            break;
        }
    }

    // Decodes a table value by its range. The named markers are tested before the two encoded
    // ranges, and ANY is ruled out last; it would otherwise be decoded as a BYTE and could match
    // nothing.
    static void expect_byte(const char *where, uint8_t got, int want)
    {
        SCOPED_TRACE(where);
        if (want >= 0) {
            EXPECT_EQ(got, image_byte(want)) << "image offset " << std::hex << want;
        } else if (want == RAM) {
            EXPECT_EQ(got, M_RAM);
        } else if (want == BASIC) {
            EXPECT_EQ(got, M_BASIC);
        } else if (want == KERNAL) {
            EXPECT_EQ(got, M_KERNAL);
        } else if (want == OPEN) {
            EXPECT_EQ(got, BUS);
        } else if (want <= -0x10000) {
            EXPECT_EQ(got, xram_byte(-0x10000 - want)) << "cartridge RAM " << std::hex << (-0x10000 - want);
        } else if (want != ANY) {
            EXPECT_EQ(got, -0x100 - want);
        }
    }

    // Each case on a fresh attach of the file, in C64 mode with BASIC, the
    // I/O chips and the KERNAL in.
    void run_table(int type, const std::string &file, const std::vector<MapCase> &cases)
    {
        for (const MapCase &c : cases) {
            SCOPED_TRACE(c.what);
            // A failed attach ends the whole table, since ASSERT returns from run_table; a wrong
            // byte further down is reported and the rows go on.
            ASSERT_EQ(cartridge_attach_file(type, file.c_str()), 0);
            c64_mode();
            // Filled after the attach and before the steps, so an XRAM value holds for every byte
            // of this RAM that the row's own steps have not overwritten.
            for (int i = 0; i < CARTRIDGE_EXPORT_RAM_SIZE; i++) {
                export_ram[i] = xram_byte(i);
            }
            for (const Op &op : c.ops) {
                run_op(op);
            }
            // The memory windows are read before the I/O page because an I/O read can itself
            // change the map: on the Final V1 reading $DE10 would switch the cartridge off before
            // $8010 was checked.
            expect_byte("$8010", c128mem_read(0x8010), c.at_8000);
            expect_byte("$A010", c128mem_read(0xa010), c.at_a000);
            expect_byte("$E010", c128mem_read(0xe010), c.at_e000);
            if (c.io_at) {
                // Cleared so that a source left by an earlier read cannot pass for an answer to
                // this one.
                io_read_source = 0;
                uint8_t v = c.io_at < 0xdf00 ? cartridge_io1_read(c.io_at) : cartridge_io2_read(c.io_at);
                expect_byte("I/O", v, c.io_value);
                EXPECT_EQ(io_read_source, c.io_source);
            }
            // Unplugs the cartridge so that the next row's attach does not start with this row's
            // mapping still in place.
            cartridge_detach();
        }
    }

    // Owns the packet bytes that the CrtChip entries point to; crt() replaces them on each call,
    // after the previous file has been written.
    std::vector<std::vector<uint8_t>> slices;
    test::TempDir dir;
};

// --- the Action Replay family

TEST_F(Freezer, ActionReplayFamilyMapsAsItsRegisterSays)
{
    const int ar = IO_SOURCE_ACTION_REPLAY, ap = IO_SOURCE_ATOMIC_POWER, rr = IO_SOURCE_RETRO_REPLAY;
    // Bits 3 and 4 give the 8 KB bank, bits 0 and 1 the mode, bit 5 the RAM, and bit 2 locks. $19
    // is thus 16 KB with bank 3, seen at both windows. I/O2 shows the last page of what is at
    // $8000: $DF10 in bank 3 is 0x6000 + 0x1f10 = 0x7f10.
    const std::vector<MapCase> action_replay = {
        {"attached: 8 KB, bank 0", {}, 0x0010, BASIC, KERNAL, 0xdf10, 0x1f10, ar},
        {"$08: bank 1", {st(0xde00, 0x08)}, 0x2010, BASIC, KERNAL, 0xdf10, 0x3f10, ar},
        {"$19: 16 KB, bank 3", {st(0xde00, 0x19)}, 0x6010, 0x6010, KERNAL, 0xdf10, 0x7f10, ar},
        {"$20: RAM at $8000 and in I/O2", {st(0xde00, 0x20)}, XRAM(0x10), BASIC, KERNAL, 0xdf10, XRAM(0x1f10), ar},
        {"RAM written through I/O2", {st(0xde00, 0x20), st(0xdf10, 0x77)}, XRAM(0x10), BASIC, KERNAL, 0xdf10,
         BYTE(0x77), ar},
        {"$04 locks: $09 changes nothing, I/O2 open", {st(0xde00, 0x04), st(0xde00, 0x09)}, 0x0010, BASIC, KERNAL,
         0xdf10, OPEN, 0},
        {"a reset enables the register", {st(0xde00, 0x0c), {RESET}, st(0xde00, 0x09)}, 0x2010, 0x2010, KERNAL, 0, 0,
         0},
        {"$23: Ultimax with RAM", {st(0xde00, 0x23)}, XRAM(0x10), OPEN, 0x0010, 0, 0, 0},
        {"freeze after a lock: $23, the register enabled", {st(0xde00, 0x04), {FREEZE}}, XRAM(0x10), OPEN, 0x0010,
         0xdf10, XRAM(0x1f10), ar},
    };
    run_table(CARTRIDGE_ACTION_REPLAY, raw(0x8000), action_replay);
    run_table(CARTRIDGE_CRT, crt(1, 4, 0x2000), action_replay);

    // Here bit 0 picks the bank and bit 3 switches the cartridge on, so $09 is bank 1 and $01
    // would be off. The freeze row locks with $0D in bank 1 first, which shows that freezing
    // returns to bank 0 despite the lock.
    run_table(CARTRIDGE_ACTION_REPLAY3, raw(0x4000),
              {
                  {"attached: 8 KB, bank 1", {}, 0x2010, BASIC, KERNAL, 0xdf10, 0x3f10, ar},
                  {"$08: on, bank 0", {st(0xde00, 0x08)}, 0x0010, BASIC, KERNAL, 0xdf10, 0x1f10, ar},
                  {"$09: on, bank 1", {st(0xde00, 0x09)}, 0x2010, BASIC, KERNAL, 0, 0, 0},
                  {"$00: off, I/O2 still answers", {st(0xde00, 0x00)}, RAM, BASIC, KERNAL, 0xdf10, 0x1f10, ar},
                  {"$0C locks", {st(0xde00, 0x0c), st(0xde00, 0x01)}, 0x0010, BASIC, KERNAL, 0xdf10, OPEN, 0},
                  {"freeze: Ultimax, bank 0, enabled", {st(0xde00, 0x0d), {FREEZE}}, 0x0010, OPEN, 0x0010, 0xdf10,
                   0x1f10, ar},
              });

    // $22 puts one RAM byte in two places, so the store of 0x66 at $A010 is also read at $E010. In
    // the other Ultimax modes $A000 reads $55 whatever was stored there, where the Action Replay
    // leaves the bus open.
    run_table(CARTRIDGE_ATOMIC_POWER, raw(0x8000),
              {
                  {"$22: Ultimax with RAM at $A000 (and ROMH)", {st(0xde00, 0x22)}, 0x0010, XRAM(0x10), XRAM(0x10), 0, 0,
                   0},
                  {"RAM at $A000 takes stores", {st(0xde00, 0x22), st(0xa010, 0x66)}, 0x0010, BYTE(0x66), BYTE(0x66),
                   0, 0, 0},
                  {"$03: Ultimax, $A000 reads $55", {st(0xde00, 0x03), st(0xa010, 0x66)}, 0x0010, BYTE(0x55), 0x0010,
                   0, 0, 0},
                  {"$21: 16 KB with RAM", {st(0xde00, 0x21)}, XRAM(0x10), 0x0010, KERNAL, 0xdf10, XRAM(0x1f10), ap},
                  {"no lock bit: $04 then $09", {st(0xde00, 0x04), st(0xde00, 0x09)}, 0x2010, 0x2010, KERNAL, 0xdf10,
                   0x3f10, ap},
                  {"freeze: $23", {{FREEZE}}, XRAM(0x10), BYTE(0x55), 0x0010, 0, 0, 0},
              });

    // Bit 7 is the third bank bit: $99 has bits 7, 4 and 3 set, bank 7, at 7 * 0x2000 = 0xe000.
    // The status returns the bank bits without the mode bit, hence 0x98. After $DE01 $42 and $DE00
    // $28 it reads 0x42 | 0x08 = 0x4a, proof that the later $00 to $DE01 was dropped.
    run_table(CARTRIDGE_RETRO_REPLAY, raw(0x10000),
              {
                  {"attached: 8 KB, bank 0", {}, 0x0010, BASIC, KERNAL, 0xde00, BYTE(0x00), rr},
                  {"$80: bank 4", {st(0xde00, 0x80)}, 0x8010, BASIC, KERNAL, 0xde01, BYTE(0x80), rr},
                  {"$99: 16 KB, bank 7", {st(0xde00, 0x99)}, 0xe010, 0xe010, KERNAL, 0xde00, BYTE(0x98), rr},
                  {"$28: RAM bank 1 at $8000", {st(0xde00, 0x28)}, XRAM(0x2010), BASIC, KERNAL, 0xdf10, XRAM(0x1f10),
                   rr},
                  {"$DE01 $42: REU mode, I/O2 silent", {st(0xde01, 0x42), st(0xde00, 0x28)}, XRAM(0x2010), BASIC,
                   KERNAL, 0xdf10, OPEN, 0},
                  {"$DE01 $42: I/O1 shows RAM bank 1", {st(0xde01, 0x42), st(0xde00, 0x28)}, XRAM(0x2010), BASIC,
                   KERNAL, 0xde10, XRAM(0x3e10), rr},
                  {"a second $DE01 write is ignored", {st(0xde01, 0x42), st(0xde01, 0x00), st(0xde00, 0x28)}, ANY,
                   BASIC, KERNAL, 0xde00, BYTE(0x4a), rr},
                  {"without REU mode I/O1 above $DE01 is silent", {st(0xde00, 0x20)}, XRAM(0x10), BASIC, KERNAL,
                   0xde10, OPEN, 0},
                  {"I/O1 RAM takes stores in REU mode", {st(0xde01, 0x40), st(0xde00, 0x20), st(0xde20, 0x99)},
                   XRAM(0x10), BASIC, KERNAL, 0xde20, BYTE(0x99), rr},
                  {"$04 locks: the status is open bus", {st(0xde00, 0x04), st(0xde00, 0x08)}, 0x0010, BASIC, KERNAL,
                   0xde00, OPEN, 0},
                  {"freeze: $23, enabled", {st(0xde00, 0x04), {FREEZE}}, XRAM(0x10), OPEN, 0x0010, 0xde00,
                   BYTE(0x00), rr},
                  {"$DE01 bit 2 stops the freeze", {st(0xde01, 0x04), {FREEZE}}, 0x0010, BASIC, KERNAL, 0, 0, 0},
                  {"until the next reset", {st(0xde01, 0x04), {RESET}, {FREEZE}}, XRAM(0x10), OPEN, 0x0010, 0, 0, 0},
              });
}

// Three packets must fail and leave no cartridge attached; five must attach with the surplus one
// left out.
TEST_F(Freezer, ActionReplayCrtNeedsFourPackets)
{
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, crt(1, 3, 0x2000).c_str()), -1);
    EXPECT_EQ(cartridge_type, CARTRIDGE_NONE);
    // Marks the ROM array before the attach, so that the place where a fifth packet would land,
    // bank 4, can be seen to be untouched.
    memset(roml_banks, 0xee, sizeof roml_banks);
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_CRT, crt(1, 5, 0x2000).c_str()), 0);
    EXPECT_EQ(crt_hardware_type, CARTRIDGE_ACTION_REPLAY);
    c64_mode();
    c128mem_store(0xde00, 0x18); // bank 3: the fourth packet
    EXPECT_EQ(c128mem_read(0x8010), image_byte(0x6010));
    EXPECT_EQ(roml_banks[4 * CARTRIDGE_BANK_SIZE + 0x10], 0xee) << "the fifth packet is ignored";
}

// --- Super Snapshot, Final, KCS Power and Expert

TEST_F(Freezer, SuperSnapshotFinalKcsAndExpertMapAsTheirRegistersSay)
{
    // The I/O pages mirror the ROML bank. V4 shows its last page in I/O2: $DF10 with bank 1 is
    // 0x4000 + 0x1f10 = 0x5f10. V5 shows page $1E in I/O1: $DE10 with bank 3 is 0xc000 + 0x1e10,
    // an image offset that only happens to equal the address 0xde10.
    const int ss4 = IO_SOURCE_SS4, ss5 = IO_SOURCE_SS5, fc1 = IO_SOURCE_FINAL1, fc3 = IO_SOURCE_FINAL3,
              kcs = IO_SOURCE_KCS_POWER;
    // V4: ROML 0/1 the image's 0-8 and 16-24 KB, ROMH 0/1 its 8-16 and
    // 24-32 KB. Its counter is kept across attaches: the $FE case leaves it
    // at $FE for the $FF case that follows.
    run_table(CARTRIDGE_SUPER_SNAPSHOT, raw(0x8000),
              {
                  {"attached: 16 KB, bank 1", {}, 0x4010, 0x6010, KERNAL, 0xdf10, 0x5f10, ss4},
                  {"the counter at $DF01", {}, 0x4010, 0x6010, KERNAL, 0xdf01, BYTE(0xff), ss4},
                  {"RAM at $DE00-$DEFF", {st(0xde10, 0x31)}, 0x4010, 0x6010, KERNAL, 0xde10, BYTE(0x31), ss4},
                  {"$DF00 $00: Ultimax with RAM", {st(0xdf00, 0x00)}, XRAM(0x10), OPEN, 0x2010, 0, 0, 0},
                  {"$DF00 $02: 16 KB, bank 0, no RAM with the counter at $FF", {st(0xdf00, 0x02)}, 0x0010, 0x2010,
                   KERNAL, 0, 0, 0},
                  {"$DF00 $01: 8 KB, bank 0", {st(0xdf00, 0x01)}, 0x0010, BASIC, KERNAL, 0, 0, 0},
                  {"$DF00 $09: off", {st(0xdf00, 0x09)}, RAM, BASIC, KERNAL, 0, 0, 0},
                  {"$DF01 $FE: counter - 1, RAM and Ultimax", {st(0xdf01, 0xfe)}, XRAM(0x10), OPEN, 0x6010, 0xdf01,
                   BYTE(0xfe), ss4},
                  {"$DF01 $FF: counter + 1, RAM and Ultimax off", {st(0xdf01, 0xff)}, 0x4010, 0x6010, KERNAL, 0xdf01,
                   BYTE(0xff), ss4},
                  {"freeze: $23", {{FREEZE}}, XRAM(0x10), OPEN, 0x2010, 0, 0, 0},
              });

    // V5 and Final V3: bank i is the image's 16 KB i, ROML then ROMH.
    run_table(CARTRIDGE_CRT, crt(20, 4, 0x4000),
              {
                  {"attached: 16 KB, bank 0", {}, 0x0010, 0x2010, KERNAL, 0xde10, 0x1e10, ss5},
                  {"$00: Ultimax with RAM bank 0", {st(0xde00, 0x00)}, XRAM(0x10), OPEN, 0x2010, 0, 0, 0},
                  {"$14: Ultimax, bank 3, RAM bank 3", {st(0xde00, 0x14)}, XRAM(0x6010), OPEN, 0xe010, 0, 0, 0},
                  {"RAM bank 3 takes stores", {st(0xde00, 0x14), st(0x8010, 0x42)}, BYTE(0x42), OPEN, 0xe010, 0, 0,
                   0},
                  {"$03: 8 KB, bank 0", {st(0xde00, 0x03)}, 0x0010, BASIC, KERNAL, 0, 0, 0},
                  {"$16: 16 KB, bank 3", {st(0xde00, 0x16)}, 0xc010, 0xe010, KERNAL, 0xde10, 0xde10, ss5},
                  {"$1E: bit 3 keeps bank 0", {st(0xde00, 0x1e)}, 0x0010, 0x2010, KERNAL, 0, 0, 0},
                  {"$01: off with RAM", {st(0xde00, 0x01)}, RAM, BASIC, KERNAL, 0, 0, 0},
                  {"$DE02 is no register", {st(0xde02, 0x01)}, 0x0010, 0x2010, KERNAL, 0, 0, 0},
                  {"I/O2 is not the cartridge's", {}, 0x0010, 0x2010, KERNAL, 0xdf10, OPEN, 0},
                  {"freeze: $23", {{FREEZE}}, XRAM(0x10), OPEN, 0x2010, 0, 0, 0},
              });

    // There is no data register: an access to I/O1 switches the cartridge off and one to I/O2 on,
    // read or write alike. Its I/O pages answer even while it is off, as the second row checks.
    run_table(CARTRIDGE_CRT, crt(13, 1, 0x4000),
              {
                  {"attached: 16 KB", {}, 0x0010, 0x2010, KERNAL, 0, 0, 0},
                  {"a read of I/O1 switches it off", {rd(0xde00)}, RAM, BASIC, KERNAL, 0xde10, 0x1e10, fc1},
                  {"a read of I/O2 on again", {rd(0xde00), rd(0xdf00)}, 0x0010, 0x2010, KERNAL, 0xdf10, 0x1f10, fc1},
                  {"a store to I/O1 off", {st(0xde00, 0)}, RAM, BASIC, KERNAL, 0, 0, 0},
                  {"a store to I/O2 on", {st(0xde00, 0), st(0xdf00, 0)}, 0x0010, 0x2010, KERNAL, 0, 0, 0},
                  {"freeze: Ultimax", {{FREEZE}}, 0x0010, OPEN, 0x2010, 0, 0, 0},
              });

    // Bits 0 and 1 give a 16 KB bank and bits 4 and 5 the mode: 0 is 16 KB, $10 Ultimax, $20 8 KB,
    // $30 off. $21 is thus 8 KB from 1 * 0x4000. The freeze row starts from bank 2 to show that
    // freezing goes back to bank 0.
    run_table(CARTRIDGE_CRT, crt(3, 4, 0x4000),
              {
                  {"attached: 16 KB, bank 0", {}, 0x0010, 0x2010, KERNAL, 0xde10, 0x1e10, fc3},
                  {"$10: Ultimax", {st(0xdfff, 0x10)}, 0x0010, OPEN, 0x2010, 0, 0, 0},
                  {"$30: off", {st(0xdfff, 0x30)}, RAM, BASIC, KERNAL, 0, 0, 0},
                  {"$02: 16 KB, bank 2", {st(0xdfff, 0x02)}, 0x8010, 0xa010, KERNAL, 0, 0, 0},
                  {"$21: 8 KB, bank 1", {st(0xdfff, 0x21)}, 0x4010, BASIC, KERNAL, 0xdf10, 0x5f10, fc3},
                  {"only $DFFF is the register", {st(0xdffe, 0x30)}, 0x0010, 0x2010, KERNAL, 0, 0, 0},
                  {"freeze: Ultimax", {st(0xdfff, 0x22), {FREEZE}}, 0x0010, OPEN, 0x2010, 0, 0, 0},
              });

    // Address and direction choose the mode, not the data: reads of $DE00, $DE02 and $DF80 give
    // three different maps. A store to I/O2 does two things, it writes the RAM there and selects
    // 16 KB, except from Ultimax, which it leaves as it is.
    run_table(CARTRIDGE_CRT, crt(2, 2, 0x2000, true),
              {
                  {"attached: 8 KB", {}, 0x0010, BASIC, KERNAL, 0, 0, 0},
                  {"reading $DE02 switches it off", {rd(0xde02)}, RAM, BASIC, KERNAL, 0xde10, 0x1e10, kcs},
                  {"reading $DE00 gives 8 KB", {rd(0xde02), rd(0xde00)}, 0x0010, BASIC, KERNAL, 0, 0, 0},
                  {"a store to I/O1 gives 16 KB", {st(0xde00, 0)}, 0x0010, 0x2010, KERNAL, 0, 0, 0},
                  {"reading $DF80 gives Ultimax", {rd(0xdf80)}, 0x0010, OPEN, 0x2010, 0xdf10, XRAM(0x1f10), kcs},
                  {"a store to I/O2: 16 KB and the RAM", {st(0xdf10, 0x44)}, 0x0010, 0x2010, KERNAL, 0xdf10,
                   BYTE(0x44), kcs},
                  {"a store to I/O2 in Ultimax stays", {rd(0xdf80), st(0xdf10, 0x44)}, 0x0010, OPEN, 0x2010, 0, 0,
                   0},
                  {"freeze: Ultimax", {{FREEZE}}, 0x0010, OPEN, 0x2010, 0, 0, 0},
              });

    // Image bytes are expected although run_table refills export_ram after the attach, so this
    // cartridge's RAM is a separate one, loaded from the file. The same 8 KB appears at $8000 and
    // $E000, which is why one store of 0x5b changes both.
    run_table(CARTRIDGE_CRT, crt(6, 1, 0x2000),
              {
                  {"attached with a file: \"On\", off until an NMI", {}, RAM, BASIC, KERNAL, 0, 0, 0},
                  {"an NMI maps the RAM as Ultimax ROM", {{NMI}}, 0x0010, OPEN, 0x0010, 0, 0, 0},
                  {"the RAM takes stores", {{NMI}, st(0x8010, 0x5b)}, BYTE(0x5b), OPEN, BYTE(0x5b), 0, 0, 0},
                  {"a read of I/O1 switches it off", {{NMI}, rd(0xde00)}, RAM, BASIC, KERNAL, 0xde00, OPEN, 0},
                  {"a store to I/O1 too", {{NMI}, st(0xde00, 0)}, RAM, BASIC, KERNAL, 0, 0, 0},
                  {"\"Prg\": 8 KB at once", {{MODE, 0, 1}}, 0x0010, BASIC, KERNAL, 0, 0, 0},
                  {"\"Prg\": an NMI does nothing", {{MODE, 0, 1}, {NMI}}, 0x0010, BASIC, KERNAL, 0, 0, 0},
                  {"\"Off\"", {{MODE, 0, 1}, {MODE, 0, 0}}, RAM, BASIC, KERNAL, 0, 0, 0},
                  {"\"On\" survives a reset in Ultimax", {{NMI}, {RESETHOOK}}, 0x0010, OPEN, 0x0010, 0, 0, 0},
                  {"the freeze button does nothing", {{FREEZE}}, RAM, BASIC, KERNAL, 0, 0, 0},
              });
    // Without a file there is nothing to run through run_table, so the mode is read back directly;
    // the rows above attach with a file and start in "On".
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_EXPERT, nullptr), 0);
    // Starts at a value no row uses as a mode, so a call that reported success without writing it
    // would be caught.
    int mode = -1;
    ASSERT_EQ(resources_get_int("CartridgeMode", &mode), 0);
    EXPECT_EQ(mode, 1) << "enabled without a file: \"Prg\"";
    EXPECT_STREQ(cartridge_port_roml_owner(), "Expert");
}

// The freeze NMI: asserted by the button (or the Final V3's register) and
// held until the cartridge program's write releases it.
TEST_F(Freezer, FreezeNmiIsHeldUntilTheRegisterReleasesIt)
{
    // When crt is false the raw image is attached under type itself; when true, type only picks
    // which CRT to build, and the attach takes the cartridge from the file's header.
    struct NmiCase {
        const char *what;
        int type;
        bool crt;
        std::vector<Op> ops;
        int nmi;
    };
    // Rows come in pairs that differ in the releasing bit where there is one: $DF00 $06 against
    // $02 isolates bit 2, and reading $DF80 against $DF10 isolates address bit 7. The Final V3
    // rows need no button, since a write with bit 6 clear asserts the NMI.
    const std::vector<NmiCase> cases = {
        {"Action Replay: the button", CARTRIDGE_ACTION_REPLAY, false, {{FREEZE}}, 1},
        {"Action Replay: $23 holds it", CARTRIDGE_ACTION_REPLAY, false, {{FREEZE}, st(0xde00, 0x23)}, 1},
        {"Action Replay: $40 releases it", CARTRIDGE_ACTION_REPLAY, false, {{FREEZE}, st(0xde00, 0x40)}, 0},
        {"Action Replay III: no bit releases it", CARTRIDGE_ACTION_REPLAY3, false, {{FREEZE}, st(0xde00, 0x48)}, 1},
        {"Retro Replay: $40 releases it", CARTRIDGE_RETRO_REPLAY, false, {{FREEZE}, st(0xde00, 0x40)}, 0},
        {"Super Snapshot V4: $DF00 $06 releases it", CARTRIDGE_SUPER_SNAPSHOT, false, {{FREEZE}, st(0xdf00, 0x06)},
         0},
        {"Super Snapshot V4: $DF00 $02 holds it", CARTRIDGE_SUPER_SNAPSHOT, false, {{FREEZE}, st(0xdf00, 0x02)}, 1},
        {"Super Snapshot V5: bit 0 releases it", CARTRIDGE_SUPER_SNAPSHOT_V5, false, {{FREEZE}, st(0xde00, 0x03)}, 0},
        {"Super Snapshot V5: bit 0 clear holds it", CARTRIDGE_SUPER_SNAPSHOT_V5, false, {{FREEZE}, st(0xde00, 0x02)},
         1},
        {"Final V3: $DFFF $10 asserts it", CARTRIDGE_FINAL_III, true, {st(0xdfff, 0x10)}, 1},
        {"Final V3: $40 releases it", CARTRIDGE_FINAL_III, true, {st(0xdfff, 0x10), st(0xdfff, 0x40)}, 0},
        {"Final V1: a read of I/O1 releases it", CARTRIDGE_FINAL_I, true, {{FREEZE}, rd(0xde00)}, 0},
        {"KCS Power: reading $DF80 releases it", CARTRIDGE_KCS_POWER, true, {{FREEZE}, rd(0xdf80)}, 0},
        {"KCS Power: reading $DF10 holds it", CARTRIDGE_KCS_POWER, true, {{FREEZE}, rd(0xdf10)}, 1},
    };
    for (const NmiCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file;
        if (!c.crt) {
            // The raw size has to suit the type: 16 KB for the Action Replay III, 64 KB for the
            // Retro Replay and Super Snapshot V5, 32 KB for the others. A new raw type falls into
            // the 32 KB case unless added here.
            file = raw(c.type == CARTRIDGE_ACTION_REPLAY3 ? 0x4000 : c.type == CARTRIDGE_RETRO_REPLAY ||
                                                                    c.type == CARTRIDGE_SUPER_SNAPSHOT_V5
                                                                ? 0x10000
                                                                : 0x8000);
        } else if (c.type == CARTRIDGE_FINAL_III) {
            // The first argument is the CRT hardware type as a number, so a new CRT row needs its
            // own branch; otherwise it gets the KCS Power file of the last one.
            file = crt(3, 4, 0x4000);
        } else if (c.type == CARTRIDGE_FINAL_I) {
            file = crt(13, 1, 0x4000);
        } else {
            file = crt(2, 2, 0x2000, true);
        }
        ASSERT_EQ(cartridge_attach_file(c.crt ? CARTRIDGE_CRT : c.type, file.c_str()), 0);
        c64_mode();
        for (const Op &op : c.ops) {
            run_op(op);
        }
        EXPECT_EQ(main_interrupt_status->nnmi, c.nmi);
        // In the rows that end with the NMI held, the detach has to drop it. A line left asserted
        // would also carry over into the next row's count.
        cartridge_detach();
        EXPECT_EQ(main_interrupt_status->nnmi, 0) << "detached, its NMI goes";
    }
}

} // namespace
