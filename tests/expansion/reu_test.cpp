// The REU on the whole machine: each transfer type, fixed addresses, the
// size mask, verify errors, the registers after a transfer, the IRQ, the
// $FF00 trigger, a fetch into its own registers, a read collision with a
// cartridge inside a transfer, the image file, the snapshot, and a C128-mode
// program that stashes and fetches through $FF00.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "expansion/cart/cartridge.h"
#include "expansion/reu.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/expansion/crtwriter.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

// Directory iteration has no defined order, so the names are sorted; a caller can then compare the
// result with a literal vector. It holds bare file names, not paths, and does not descend into
// subfolders.
std::vector<std::string> list_dir(const std::string &path)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(path)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs each test on a freshly initialised machine in bank 15. The helpers drive the unit through
// its I/O page. peek() looks at a register without side effects, while reu_io2_read() of the
// status clears its event bits and releases the IRQ, so a test peeks as long as it still needs
// them.
class Reu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder belongs to the fixture object and so outlives TearDown: the machine is shut
        // down while paths inside the folder are still good.
        dir_ = std::make_unique<test::TempDir>();
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        // The tests use this clock only through differences or limits relative to it, so the
        // starting value carries no meaning for them.
        maincpu_clk = 1000;
        machine_c128_reset();
        mmu_store(0xd500, 0x00); // bank 15: RAM 0 below $4000, the I/O at $D000
    }
    void TearDown() override { test::WholeMachine::shut_down(); }

    // Sets the size first, so the unit is switched on with the wanted amount of RAM. The
    // assertions return from this helper only: a failure is recorded, but the calling test goes
    // on.
    static void on(int kb)
    {
        ASSERT_EQ(resources_set_int("REUsize", kb), 0);
        ASSERT_EQ(resources_set_int("REU", 1), 0);
    }
    static void reg(int r, uint8_t v) { reu_io2_store(static_cast<uint16_t>(r), v); }
    static uint8_t peek(int r) { return reu_io2_peek(static_cast<uint16_t>(r)); }
    // The shift binds tighter than the OR, so the high byte is moved up before the low byte is
    // merged in.
    static uint16_t host_address() { return static_cast<uint16_t>(peek(REU_C64_LOW) | peek(REU_C64_HIGH) << 8); }
    // The unused upper bits of the bank register read as ones (0xf8 for bank 0), so only its low
    // three bits enter the 19-bit address. Peeks of 0xf9, 0x00 and 0x10 give 0x010010.
    static uint32_t exp_address()
    {
        return static_cast<uint32_t>((peek(REU_EXP_BANK) & 7) << 16 | peek(REU_EXP_MIDDLE) << 8 | peek(REU_EXP_LOW));
    }
    // A transfer that runs to its end leaves 1 here, not 0; only a verify error on the last byte
    // leaves 0.
    static int length() { return peek(REU_LENGTH_LOW) | peek(REU_LENGTH_HIGH) << 8; }
    // Sets the addresses and the length, then stores the command; the cycles
    // the transfer took.
    static uint32_t transfer(uint8_t command, uint16_t host, uint32_t exp, int len, uint8_t control = 0)
    {
        // Each low byte is stored before its high byte. A store to a high byte also puts back the
        // low byte last written, so in this order the pair ends up holding exactly the new value.
        reg(REU_C64_LOW, host & 0xff);
        reg(REU_C64_HIGH, host >> 8);
        reg(REU_EXP_LOW, exp & 0xff);
        reg(REU_EXP_MIDDLE, (exp >> 8) & 0xff);
        reg(REU_EXP_BANK, (exp >> 16) & 0xff);
        // A length of 0 is stored as two zero bytes and stands for 0x10000 bytes.
        reg(REU_LENGTH_LOW, len & 0xff);
        reg(REU_LENGTH_HIGH, (len >> 8) & 0xff);
        reg(REU_ADDR_CONTROL, control);
        // The clock is sampled after the setup stores, so the result is the cost of the command
        // alone. A transfer runs inside the store that starts it; a command that only arms the
        // unit gives 0.
        uint32_t before = maincpu_clk;
        reg(REU_COMMAND, command);
        return maincpu_clk - before;
    }

    std::unique_ptr<test::TempDir> dir_;
};

// Checks the values after switching on, where unused bits read as ones: 0xf8 is bank 0, 0x1f an
// empty interrupt mask and 0x3f an address control with neither address fixed.
TEST_F(Reu, RegisterResetAndReadMasks)
{
    on(128);
    EXPECT_EQ(peek(REU_STATUS), 0x00) << "a 128 KB unit has no size bit";
    EXPECT_EQ(peek(REU_COMMAND), 0x10);
    EXPECT_EQ(length(), 0xffff);
    EXPECT_EQ(peek(REU_EXP_BANK), 0xf8);
    EXPECT_EQ(peek(REU_INT_MASK), 0x1f);
    EXPECT_EQ(peek(REU_ADDR_CONTROL), 0x3f);
    // The source is cleared first so that a register which answers can be told from one that does
    // not: register 12 gives 0xff and leaves it at 0, the command register sets it to the REU.
    io_read_source = 0;
    EXPECT_EQ(reu_io2_read(12), 0xff);
    EXPECT_EQ(io_read_source, 0) << "registers 11-15 do not answer";
    reu_io2_read(REU_COMMAND);
    EXPECT_EQ(io_read_source, IO_SOURCE_REU);
    // The size changes while the unit is on, and the size bit of the status follows without
    // switching it off and on.
    ASSERT_EQ(resources_set_int("REUsize", 256), 0);
    EXPECT_EQ(peek(REU_STATUS), 0x10);
    EXPECT_EQ(resources_set_int("REUsize", 300), -1) << "not a size of the list";
    // A refused size must leave the previous one in force, so 256 is still read back.
    int kb = 0;
    ASSERT_EQ(resources_get_int("REUsize", &kb), 0);
    EXPECT_EQ(kb, 256);
}

// Each transfer type with free, fixed computer and fixed expansion
// addresses: the bytes moved, the cycles taken, the registers after.
TEST_F(Reu, TransferTable)
{
    on(512);
    struct Case {
        const char *name;
        uint8_t command;
        uint8_t control;
        int len;
        uint32_t cycles;
        uint16_t host_after;
        uint32_t exp_after;
    };
    // The low two bits of the command select the type; 0x90 adds the execute bit and the bit that
    // starts it without waiting for $FF00. In the control byte, bit 7 holds the computer address
    // and bit 6 the expansion address. A swap costs two cycles a byte, so 16 bytes take 32.
    const Case cases[] = {
        {"stash", 0x90, 0x00, 16, 16, 0x2010, 0x010010},
        {"fetch", 0x91, 0x00, 16, 16, 0x2010, 0x010010},
        {"swap", 0x92, 0x00, 16, 32, 0x2010, 0x010010},
        {"verify", 0x93, 0x00, 16, 16, 0x2010, 0x010010},
        {"stash, computer fixed", 0x90, 0x80, 16, 16, 0x2000, 0x010010},
        {"fetch, expansion fixed", 0x91, 0x40, 16, 16, 0x2010, 0x010000},
        {"swap, both fixed", 0x92, 0xc0, 16, 32, 0x2000, 0x010000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are refilled for each case, because the previous one overwrote them. The two
        // patterns do not overlap, so a value shows which side it came from.
        for (int i = 0; i < 16; i++) {
            c128mem_ram[0x2000 + i] = static_cast<uint8_t>(0x40 + i);
            reu_ram_poke(0x010000 + i, static_cast<uint8_t>(0x80 + i));
        }
        // A verify needs equal data to reach the end of the block; with the patterns above it
        // would stop at the first byte.
        if ((c.command & 3) == 3) {
            for (int i = 0; i < 16; i++) {
                reu_ram_poke(0x010000 + i, static_cast<uint8_t>(0x40 + i));
            }
        }
        // Clears the event bits of the previous case, so the end-of-block bit checked below can
        // only come from this transfer.
        reu_io2_read(REU_STATUS);
        EXPECT_EQ(transfer(c.command, 0x2000, 0x010000, c.len, c.control), c.cycles);
        EXPECT_EQ(host_address(), c.host_after);
        EXPECT_EQ(exp_address(), c.exp_after);
        EXPECT_EQ(length(), 1);
        EXPECT_EQ(peek(REU_STATUS) & 0xe0, 0x40) << "end of block";
        EXPECT_EQ(peek(REU_COMMAND) & 0x80, 0) << "the execute bit is cleared";
        bool fix_host = c.control & 0x80;
        bool fix_exp = c.control & 0x40;
        for (int i = 0; i < 16; i++) {
            uint8_t host = c128mem_ram[0x2000 + i];
            uint8_t exp = reu_ram_peek(0x010000 + i);
            switch (c.command & 3) {
            case 0:
                // With the computer address held, $2000 is read 16 times and the whole expansion
                // range becomes 0x40; otherwise byte i arrives as 0x40 + i.
                EXPECT_EQ(exp, fix_host ? 0x40 : 0x40 + i) << i;
                break;
            case 1:
                // With the expansion address held, its first byte, 0x80, fills all 16 computer
                // bytes.
                EXPECT_EQ(host, fix_exp ? 0x80 : 0x80 + i) << i;
                break;
            case 2:
                // With both addresses held only the first pair takes part, so the other indexes
                // are not compared.
                if (!fix_host && !fix_exp) {
                    EXPECT_EQ(host, 0x80 + i) << i;
                    EXPECT_EQ(exp, 0x40 + i) << i;
                } else if (i == 0) {
                    // one byte pair swapped 16 times: an even count ends where it began
                    EXPECT_EQ(host, 0x40);
                    EXPECT_EQ(exp, 0x80);
                }
                break;
            default:
                EXPECT_EQ(host, 0x40 + i) << "verify changes nothing";
                break;
            }
        }
    }
}

// A length of 0 counts as 0x10000 bytes at one cycle each. The expansion address carries from bank
// 2 into bank 3, ending at 0x030000.
TEST_F(Reu, LengthZeroMovesAWholeBank)
{
    on(512);
    // This fills the RAM array directly, past the memory map. The transfer reads through the map,
    // so the checks below stay at offsets under $4000, where RAM is what it sees.
    memset(c128mem_ram, 0x3c, 0x10000);
    EXPECT_EQ(transfer(0x90, 0x0000, 0x020000, 0), 0x10000u);
    // the computer side goes through the memory map: RAM below $4000
    EXPECT_EQ(reu_ram_peek(0x020400), 0x3c);
    EXPECT_EQ(reu_ram_peek(0x023fff), 0x3c);
    // The first byte after the bank must be untouched, which shows that the transfer did not run
    // one byte too far.
    EXPECT_EQ(reu_ram_peek(0x030000), 0x00);
    EXPECT_EQ(exp_address(), 0x030000u);
}

// With 128 KB only 17 address bits count: 0x03fffe & 0x1ffff is 0x01fffe, and the address after
// 0x01ffff is 0.
TEST_F(Reu, SizeMaskOf128KB)
{
    on(128);
    c128mem_ram[0x2000] = 0x11;
    c128mem_ram[0x2001] = 0x22;
    transfer(0x90, 0x2000, 0x03fffe, 1);
    EXPECT_EQ(reu_ram_peek(0x01fffe), 0x11) << "bank 3 is bank 1";
    // a transfer over the end of the RAM wraps to its start
    transfer(0x90, 0x2000, 0x01ffff, 2);
    EXPECT_EQ(reu_ram_peek(0x01ffff), 0x11);
    EXPECT_EQ(reu_ram_peek(0x000000), 0x22);
}

// A verify stops just after the first difference, with the addresses already advanced past it. For
// a difference at index 3, four bytes are compared in four cycles, the computer address is 0x2004
// and 8 - 4 = 4 bytes remain.
TEST_F(Reu, VerifyErrors)
{
    on(512);
    struct Case {
        int differ_at; // -1: all equal
        uint8_t status;
        int length_after;
        uint16_t host_after;
    };
    // The ends differ: a verify without error leaves a length of 1 and sets end of block (0x40),
    // while a difference in the last byte leaves 0 and sets only the error bit (0x20).
    const Case cases[] = {
        {-1, 0x40, 1, 0x2008},
        {3, 0x20, 4, 0x2004},
        {7, 0x20, 0, 0x2008}, // the last byte
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.differ_at);
        for (int i = 0; i < 8; i++) {
            c128mem_ram[0x2000 + i] = static_cast<uint8_t>(i);
            // 0xee lies outside the values 0 to 7 used for the data, so it differs at whichever
            // index it is placed.
            reu_ram_poke(static_cast<uint32_t>(i), static_cast<uint8_t>(i == c.differ_at ? 0xee : i));
        }
        reu_io2_read(REU_STATUS);
        // 0xa0 is the interrupt enable (0x80) plus the verify-error source (0x20). End of block is
        // not enabled, so the case without a difference must raise no IRQ.
        reg(REU_INT_MASK, 0xa0); // interrupts on verify errors
        uint32_t cycles = transfer(0x93, 0x2000, 0, 8);
        EXPECT_EQ(cycles, c.differ_at < 0 ? 8u : static_cast<uint32_t>(c.differ_at + 1));
        uint8_t irq = c.differ_at >= 0 ? 0x80 : 0x00;
        // Peeked, not read: a read would release the interrupt before the pending line is checked
        // below.
        EXPECT_EQ(peek(REU_STATUS) & 0xe0, c.status | irq);
        EXPECT_EQ(length(), c.length_after);
        EXPECT_EQ(host_address(), c.host_after);
        EXPECT_EQ((main_interrupt_status->pending & IK_IRQ) != 0, c.differ_at >= 0);
        reu_io2_read(REU_STATUS);
        EXPECT_EQ(main_interrupt_status->pending & IK_IRQ, 0u) << "reading the status releases the IRQ";
    }
}

// An interrupt needs both its source bit and bit 7 of the mask: 0x40 alone sets the status but
// stays silent, 0xc0 raises the IRQ.
TEST_F(Reu, EndOfBlockInterruptAndStatusRead)
{
    on(512);
    reg(REU_INT_MASK, 0x40);
    transfer(0x90, 0x2000, 0, 4);
    EXPECT_EQ(main_interrupt_status->pending & IK_IRQ, 0u) << "bit 7 of the mask is off";
    // Drops the end-of-block bit of the first transfer, so the second starts with a clear status.
    reu_io2_read(REU_STATUS);
    reg(REU_INT_MASK, 0xc0);
    transfer(0x90, 0x2000, 0, 4);
    EXPECT_NE(main_interrupt_status->pending & IK_IRQ, 0u);
    // 0xd0 is interrupt pending (0x80), end of block (0x40) and the size bit (0x10). The read
    // clears the first two; the size bit is constant, so the next read gives 0x10.
    EXPECT_EQ(reu_io2_read(REU_STATUS), 0xd0);
    EXPECT_EQ(main_interrupt_status->pending & IK_IRQ, 0u);
    EXPECT_EQ(reu_io2_read(REU_STATUS), 0x10) << "the bits are given once";
}

TEST_F(Reu, Ff00TriggerAndAutoload)
{
    on(512);
    c128mem_ram[0x2000] = 0x99;
    EXPECT_EQ(transfer(0x80, 0x2000, 0x100, 1), 0u) << "$80 waits for $FF00";
    EXPECT_EQ(reu_ram_peek(0x100), 0x00);
    c128mem_store(0xd000, 0x00); // another store starts nothing
    EXPECT_EQ(reu_ram_peek(0x100), 0x00);
    // The armed transfer runs inside the store to $FF00, so the clock moves by its single byte
    // before the store returns.
    uint32_t before = maincpu_clk;
    c128mem_store(0xff00, 0x00); // the MMU's configuration register
    EXPECT_EQ(maincpu_clk - before, 1u);
    EXPECT_EQ(reu_ram_peek(0x100), 0x99);
    EXPECT_EQ(host_address(), 0x2001);

    // in C64 mode the RAM byte at $FF00 starts it, and only that byte
    mmu_store(0xd505, 0x40); // C64 mode
    // A new value, so that this transfer cannot be mistaken for the earlier one that moved 0x99.
    c128mem_ram[0x2000] = 0x5a;
    transfer(0x80, 0x2000, 0x101, 1);
    // The neighbouring address must not trigger; the unit stays armed for the store that follows.
    c128mem_store(0xff01, 0x00);
    EXPECT_EQ(reu_ram_peek(0x101), 0x00);
    c128mem_store(0xff00, 0x77);
    EXPECT_EQ(reu_ram_peek(0x101), 0x5a);
    EXPECT_EQ(c128mem_ram[0xff00], 0x77) << "the store reached the RAM";
    // Back to C128 mode and bank 15, so the autoload part runs under the same map as the start of
    // the test.
    mmu_store(0xd505, 0x00);
    mmu_store(0xd500, 0x00);

    // autoload: the addresses and the length come back after the transfer
    EXPECT_EQ(transfer(0xb0, 0x2000, 0x200, 8), 8u);
    // 0xb0 is 0x90 with the autoload bit 0x20. Without that bit the registers would read 0x2008,
    // 0x208 and 1 after these eight bytes.
    EXPECT_EQ(host_address(), 0x2000);
    EXPECT_EQ(exp_address(), 0x200u);
    EXPECT_EQ(length(), 8);
}

// The low byte that comes back is the one last written by the program, not the one the transfer
// counted to. After 0x30 bytes from 0x2010 the address is 0x2040, yet storing 0x21 in the high
// byte gives 0x2110, not 0x2140.
TEST_F(Reu, HighByteStorePutsBackTheLowByteWritten)
{
    on(512);
    transfer(0x90, 0x2010, 0x000020, 0x30);
    EXPECT_EQ(host_address(), 0x2040);
    reg(REU_C64_HIGH, 0x21);
    EXPECT_EQ(host_address(), 0x2110);
    // The transfer moved the expansion address from 0x20 to 0x50; the store brings 0x20 back,
    // which gives 0x0520.
    reg(REU_EXP_MIDDLE, 0x05);
    EXPECT_EQ(exp_address() & 0xffff, 0x0520u);
    // The length had run down to 1, and storing even an unchanged high byte restores the 0x30.
    reg(REU_LENGTH_HIGH, 0x00);
    EXPECT_EQ(length(), 0x30);
}

// A fetch whose computer address runs over the REU's own registers: the
// stores into them are ignored while the transfer runs, so no second
// transfer starts inside the first.
TEST_F(Reu, FetchIntoItsOwnRegistersStartsNoNestedTransfer)
{
    on(512);
    for (int i = 0; i < 16; i++) {
        reu_ram_poke(static_cast<uint32_t>(i), 0x91); // "execute a fetch" everywhere
    }
    EXPECT_EQ(transfer(0x91, 0xdf00, 0, 16), 16u) << "one transfer of 16 bytes";
    // The addresses and the length must come from the transfer's own counting; had the fetched
    // bytes landed in the registers, they would hold pieces of 0x91.
    EXPECT_EQ(host_address(), 0xdf10);
    EXPECT_EQ(exp_address(), 0x10u);
    EXPECT_EQ(length(), 1);
    // 0x11 is 0x91 with the execute bit cleared at the end of the transfer.
    EXPECT_EQ(peek(REU_COMMAND), 0x11) << "the command as written, executed";
    EXPECT_EQ(peek(REU_INT_MASK), 0x1f) << "the fetched byte did not reach the mask";
}

// A transfer whose computer range crosses $DF00 with a cartridge that
// answers there too: the read collides, both are detached inside the
// transfer, and the transfer ends at once instead of going on over the
// freed RAM. Switched on again, the unit transfers as before.
TEST_F(Reu, CollisionWithACartridgeEndsTheTransfer)
{
    // One cartridge that also answers at $DF00. For CARTRIDGE_CRT the image is built from the
    // hardware number and the chips; otherwise it is raw_size plain bytes and those two are not
    // used.
    struct Cart {
        const char *name;
        int type; // CARTRIDGE_CRT: hardware is the CRT's type
        int hardware;
        std::vector<test::CrtChip> chips;
        size_t raw_size;
    };
    const std::vector<test::CrtChip> ar = {{.bank = 0}, {.bank = 1}, {.bank = 2}, {.bank = 3}};
    // The names are part of the test: each must match the text the collision message prints for
    // that cartridge.
    const Cart carts[] = {
        {"ACTION_REPLAY", CARTRIDGE_CRT, 1, ar, 0},
        {"KCS POWER", CARTRIDGE_CRT, 2, {{.bank = 0}, {.bank = 0, .load = 0xa000}}, 0},
        {"FINAL III", CARTRIDGE_CRT, 3,
         {{.bank = 0, .size = 0x4000}, {.bank = 1, .size = 0x4000}, {.bank = 2, .size = 0x4000},
          {.bank = 3, .size = 0x4000}},
         0},
        {"ATOMIC POWER", CARTRIDGE_ATOMIC_POWER, 0, {}, 0x8000},
        {"EPYX FASTLOAD", CARTRIDGE_CRT, 10, {{.bank = 0}}, 0},
        {"FINAL I", CARTRIDGE_CRT, 13, {{.bank = 0, .size = 0x4000}}, 0},
        {"WARPSPEED", CARTRIDGE_CRT, 16, {{.bank = 0, .size = 0x4000}}, 0},
        {"MIKRO ASSEMBLER", CARTRIDGE_CRT, 28, {{.bank = 0}}, 0},
    };
    struct Command {
        const char *name;
        uint8_t command;
    };
    // Fetch is left out because it writes to the computer side, and the collision is one between
    // two readers.
    const Command commands[] = {{"stash", 0x90}, {"swap", 0x92}, {"verify", 0x93}};
    // One path serves all rounds; the file is rewritten before each attach.
    const std::string path = dir_->file("cart.bin");
    for (const Cart &c : carts) {
        for (const Command &k : commands) {
            SCOPED_TRACE(std::string(c.name) + ", " + k.name);
            if (c.type == CARTRIDGE_CRT) {
                test::CrtHeader h;
                h.hardware_type = c.hardware;
                test::write_file(path, test::crt_file(h, c.chips));
            } else {
                test::write_file(path, std::string(c.raw_size, '\x5a'));
            }
            on(128);
            ASSERT_EQ(cartridge_attach_file(c.type, path.c_str()), 0);
            // The map has to show the I/O page at $DF00 in C64 mode, or the transfer would read
            // something other than the two devices. The stores to $0000 and $0001 set the
            // processor port to have the I/O and the ROMs in.
            mmu_store(0xd505, 0x40); // C64 mode with the I/O in
            c128mem_store(0x0000, 0x2f);
            c128mem_store(0x0001, 0x37);
            {
                // The capture lives for this transfer only, so the message found in it cannot stem
                // from an earlier round.
                test::DebugCapture capture;
                transfer(k.command, 0xdf00, 0, 16);
                const std::string text = std::string("I/O read collision at DF00 from REU and ") + c.name + ".";
                EXPECT_NE(capture.joined().find(text), std::string::npos) << capture.joined();
            }
            // Starts at a value the resource does not hold, so a 0 afterwards really was read.
            int value = -1;
            ASSERT_EQ(resources_get_int("REU", &value), 0);
            EXPECT_EQ(value, 0) << "the REU is off";
            EXPECT_EQ(reu_enabled, 0);
            EXPECT_EQ(cartridge_type, CARTRIDGE_NONE) << "the cartridge is detached";
            EXPECT_EQ(reu_ram_peek(0), 0) << "no RAM left";

            // The collision switched the unit off and the round left the machine in C64 mode, so
            // the unit, the machine and bank 15 are set up again before the ordinary stash.
            on(128);
            machine_c128_reset();
            mmu_store(0xd500, 0x00);
            for (int i = 0; i < 16; i++) {
                c128mem_ram[0x2000 + i] = static_cast<uint8_t>(0xa0 + i);
            }
            EXPECT_EQ(transfer(0x90, 0x2000, 0x100, 16), 16u) << "the unit transfers again";
            // The last of the 16 bytes, 0xa0 + 15, shows that the transfer ran to its end.
            EXPECT_EQ(reu_ram_peek(0x10f), 0xaf);
            // Leaves the unit off, so that on() in the next round switches it on afresh.
            ASSERT_EQ(resources_set_int("REU", 0), 0);
        }
    }
}

// Switching the unit on reads the image, or creates it at full size if it is missing; switching it
// off writes it back. The write goes to a temporary file that replaces the image by a rename, so a
// different inode with the same permissions is expected.
TEST_F(Reu, ImageIsCreatedLoadedAndSavedThroughARename)
{
    const std::string image = dir_->file("reu.img");
    const std::string nowhere = dir_->file("absent/reu.img");
    EXPECT_EQ(resources_set_string("REUfilename", nowhere.c_str()), -1) << "a name that cannot be created";
    ASSERT_EQ(resources_set_string("REUfilename", image.c_str()), 0);
    on(128);
    EXPECT_EQ(test::read_file(image).size(), 128u * 1024) << "a missing image is created";
    reu_ram_poke(0x1234, 0xab);
    // The last byte of 128 KB, so an image written or read short by even one byte is noticed.
    reu_ram_poke(0x1ffff, 0xcd);
    struct stat before;
    ASSERT_EQ(stat(image.c_str(), &before), 0);
    // Switching off is what saves the image; the file is examined only after this.
    ASSERT_EQ(resources_set_int("REU", 0), 0);
    struct stat after;
    ASSERT_EQ(stat(image.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written to a new file renamed over the old one, not in place";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << "the image keeps its permissions";
    const std::string saved = test::read_file(image);
    ASSERT_EQ(saved.size(), 128u * 1024);
    EXPECT_EQ(static_cast<uint8_t>(saved[0x1234]), 0xab);
    EXPECT_EQ(static_cast<uint8_t>(saved[0x1ffff]), 0xcd);
    // nothing else beside the image: the temporary file was renamed
    EXPECT_EQ(list_dir(dir_->path()), std::vector<std::string>{"reu.img"});
    ASSERT_EQ(resources_set_int("REU", 1), 0);
    EXPECT_EQ(reu_ram_peek(0x1234), 0xab) << "the image is read back";
    // A direct shutdown with the unit on must also leave a complete image. TearDown shuts the
    // machine down again after this.
    reu_shutdown();
    EXPECT_EQ(static_cast<uint8_t>(test::read_file(image)[0x1ffff]), 0xcd);
}

// The options act through the resources, so the test looks at the resources, the live unit and the
// image file. The plus form of the option switches the unit off.
TEST_F(Reu, CommandLineOptions)
{
    const std::string image = dir_->file("f");
    const char *argv[] = {"nubo", "-reu", "-reusize", "256", "-reuimage", image.c_str(), nullptr};
    // Counts the program name and the options, without the closing null pointer.
    int argc = 6;
    ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(argv)), 0);
    int kb = 0;
    const char *name = nullptr;
    ASSERT_EQ(resources_get_int("REUsize", &kb), 0);
    ASSERT_EQ(resources_get_string("REUfilename", &name), 0);
    EXPECT_EQ(kb, 256);
    EXPECT_EQ(std::string(name), image);
    EXPECT_EQ(reu_enabled, 1);
    EXPECT_EQ(test::read_file(image).size(), 256u * 1024);
    EXPECT_EQ(peek(REU_STATUS), 0x10);
    const char *argv2[] = {"nubo", "+reu", nullptr};
    argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(argv2)), 0);
    EXPECT_EQ(reu_enabled, 0);
    struct Option {
        const char *name;
        const char *text;
    };
    const Option options[] = {
        {"-reu", "Enable the RAM expansion unit"},   {"+reu", "Disable the RAM expansion unit"},
        {"-reuimage", "Specify name of REU image"},  {"-reusize", "Size of the RAM expansion unit"},
        {"-georam", "Enable the GEORAM expansion unit"}, {"-georamsize", "Size of the GEORAM expansion unit"},
        {"-ramcart", "Enable the RAMCART expansion"}, {"-ramcartimage", "Specify name of RAMCART image"},
    };
    // The text is allocated for the caller, so it is copied into a string and then released with
    // mem_free. A null result becomes an empty string, and the searches below fail instead of
    // crashing.
    char *help = cmdline_options_text();
    const std::string text = help ? help : "";
    mem_free(help);
    for (const Option &o : options) {
        EXPECT_NE(text.find(o.text), std::string::npos) << o.name;
        int ambiguous = 0;
        EXPECT_NE(cmdline_find_option(o.name, &ambiguous), nullptr) << o.name;
    }
}

// Saves an armed unit, changes its state and loads the snapshot. The resources, the RAM, the
// registers and the wait for $FF00 must all return.
TEST_F(Reu, SnapshotRoundTrip)
{
    on(256);
    reu_ram_poke(0x3fffe, 0x77);
    reg(REU_INT_MASK, 0xe0);
    transfer(0x80, 0x2345, 0x012345, 0x77); // armed
    const std::string path = dir_->file("reu.vsf");
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    // The unit is switched off and given another size, so the values checked later can only come
    // from the snapshot.
    ASSERT_EQ(resources_set_int("REU", 0), 0);
    ASSERT_EQ(resources_set_int("REUsize", 512), 0);
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    int kb = 0;
    ASSERT_EQ(resources_get_int("REUsize", &kb), 0);
    EXPECT_EQ(kb, 256);
    EXPECT_EQ(reu_enabled, 1);
    EXPECT_EQ(reu_ram_peek(0x3fffe), 0x77);
    EXPECT_EQ(host_address(), 0x2345);
    EXPECT_EQ(length(), 0x77);
    // The store must start the restored transfer: 0x77 bytes from 0x2345 end at 0x23bc.
    c128mem_store(0xff00, 0x00);
    EXPECT_EQ(host_address(), 0x2345 + 0x77) << "still armed";
}

// The C128-mode program stashes and fetches through $FF00 and measures with
// CIA 1's timer A the cycles the CPU lost.
TEST_F(Reu, C128ProgramStashesAndFetchesThroughFf00)
{
    on(512);
    const std::string program = test::read_file(std::string(NUBO_RAM_TEST_PROGS_DIR) + "/reuff00");
    ASSERT_FALSE(program.empty());
    // The file is copied as it stands, with no load address skipped, to the address the program
    // counter is set to.
    memcpy(c128mem_ram + 0x1000, program.data(), program.size());
    // The program signals its end by a nonzero byte at $0300, so the byte is cleared before the
    // run.
    c128mem_ram[0x0300] = 0;
    maincpu_regs.pc = 0x1000;
    // Only the interrupt-disable flag is set, so the CPU takes no IRQ while it runs the program.
    maincpu_regs.p = 0x04;
    // A bound in machine cycles: a program that never sets its flag ends in a failed assertion,
    // not in an endless loop.
    const uint32_t limit = maincpu_clk + 200000;
    while (!c128mem_ram[0x0300] && maincpu_clk < limit) {
        maincpu_run_passes(1);
    }
    ASSERT_EQ(c128mem_ram[0x0300], 1) << "the program did not finish; it is at $" << std::hex << maincpu_regs.pc;
    // The same pattern in the REU and at $3000 shows that the stash and the fetch both moved all
    // 256 bytes.
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(c128mem_ram[0x3000 + i], (i ^ 0xa5)) << i;
        ASSERT_EQ(reu_ram_peek(static_cast<uint32_t>(i)), (i ^ 0xa5)) << i;
    }
    EXPECT_EQ(c128mem_ram[0x0301], 0x50) << "end of block, 512 KB";
    EXPECT_EQ(c128mem_ram[0x0302], 0x10) << "the second read";
    EXPECT_EQ(c128mem_ram[0x0303], 0x50);
    // Joins two bytes of the program's results, low byte first.
    auto word = [](int a) { return c128mem_ram[a] | c128mem_ram[a + 1] << 8; };
    // A CIA timer counts down, so cycles lost to a transfer make its reading smaller. The reading
    // at $0306 is the larger one in both differences, and each transfer of 256 bytes lowers its
    // own by 256.
    EXPECT_EQ(word(0x0306) - word(0x0304), 256) << "the stash held the CPU for 256 cycles";
    EXPECT_EQ(word(0x0306) - word(0x0308), 256) << "the fetch held the CPU for 256 cycles";
}

} // namespace
