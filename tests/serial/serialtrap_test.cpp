// The KERNAL serial traps on a machine whose KERNALs are our own images with
// the expected instructions at the serial entries: the rows install, the
// 8502 runs into them, and a LOAD road reaches a recording unit on 8.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/traps.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "serial/serial.h"
#include "tests/serial/fakedevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

using test::FakeDevice;

// The 8502 status register holds carry in bit 0 and interrupt-disable in bit 2. Negative and zero
// are tracked apart from it, in n_source and z_source.
constexpr uint8_t P_C = 0x01;
constexpr uint8_t P_I = 0x04;

std::vector<uint8_t> load_image(const char *path)
{
    std::string data = test::read_file(path);
    return std::vector<uint8_t>(data.begin(), data.end());
}

// The serial callbacks take no argument, so the counts live in globals. SetUp zeroes them before
// every test, and LoadRoadStepByStep compares differences where it wants one step's share.
int eof_calls;
void count_eof(void) { eof_calls++; }
int attention_calls;
void count_attention(void) { attention_calls++; }

// Each test starts from a whole machine with a recording unit on 8 and both KERNAL images
// replaced. A test either lets the 8502 run into a trap through call(), or sets the pc and asks
// traps_handler() directly. Bytes go in through $95, status comes back in $90, and
// FakeDevice::calls logs what reached the unit.
class SerialTraps : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        // Drops the pending reset, so that none is waiting when call() starts the CPU at an
        // address of its own.
        main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
        {
            // The capture ends with this block, so init_log holds just the messages from the first
            // install attempt, the one over the test ROM set.
            test::DebugCapture capture;
            test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
            init_log = capture.joined();
        }
        serial_device_table_init();
        FakeDevice::reset();
        // The length is given because the data contains a zero byte. The three bytes are a plain
        // one, a zero and one with bit 7 set, which gives the receive steps each flag outcome to
        // check.
        FakeDevice::file = std::string("A\x00\xc1", 3);
        ASSERT_EQ(FakeDevice::attach(8), 0);
        eof_calls = 0;
        attention_calls = 0;
        serial_set_eof_callback(count_eof);
        serial_set_attention_callback(count_attention);

        std::vector<uint8_t> c128 = load_image(SERIAL_KERNAL_C128);
        std::vector<uint8_t> c64 = load_image(SERIAL_KERNAL_C64);
        // Both sizes are checked before the copies below, because memcpy trusts the length of the
        // image and would run past the KERNAL array.
        ASSERT_EQ(c128.size(), C128MEM_KERNAL_SIZE);
        ASSERT_EQ(c64.size(), C128MEM_KERNAL_SIZE);
        memcpy(c128mem_kernal, c128.data(), c128.size());
        memcpy(c64mem_kernal, c64.data(), c64.size());
        // The traps are checked and installed again by these calls, so they have to follow the
        // copies. Until then the trap tables still reflect the ROM set loaded at init.
        c128mem_kernal_changed();
        c64mem_kernal_changed();

        mmu_store(0xd500, 0x00); // bank 0 RAM, I/O, every ROM
        // Status bits stay in $90 from one call to the next, so every test has to begin with a
        // clear byte.
        c128mem_store(0x90, 0);
    }

    void TearDown() override
    {
        serial_set_eof_callback(nullptr);
        serial_set_attention_callback(nullptr);
        serial_set_truedrive(0);
        serial_shutdown();
        test::WholeMachine::shut_down();
    }

    // JSR entry from $2000; the caller idles at $2003 once it returned.
    static bool call(uint16_t entry, uint8_t a = 0x55)
    {
        // For entry $E355 the stub is 20 55 E3 4C 03 20: JSR $E355, then at $2003 a JMP to itself.
        // A pc of $2003 therefore means that the routine returned.
        const uint8_t stub[] = {0x20, static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8),
                                0x4c, 0x03, 0x20};
        for (unsigned int i = 0; i < sizeof stub; i++) {
            c128mem_store(static_cast<uint16_t>(0x2000 + i), stub[i]);
        }
        maincpu_regs.pc = 0x2000;
        maincpu_regs.sp = 0xff;
        // All four flags start set: carry and interrupt-disable in p, negative through bit 7 of
        // n_source, zero because z_source is 0. A trap that clears one of them leaves a visible
        // change.
        maincpu_regs.a = a;
        maincpu_regs.p = P_C | P_I;
        maincpu_regs.n_source = 0x80;
        maincpu_regs.z_source = 0;
        // The limit makes a trap that never returns fail the test instead of hanging it.
        for (int pass = 0; pass < 20; pass++) {
            maincpu_run_passes(1);
            if ((maincpu_regs.pc & 0xffff) == 0x2003) {
                return true;
            }
        }
        return false;
    }

    std::string init_log;
};

TEST_F(SerialTraps, RowsInstallOnlyOverTheirCheckBytes)
{
    // the test ROM set has other code there: every row is refused, none patched
    for (const char *name : {"SerialListen", "SerialSaListen", "SerialSendByte", "SerialReceiveByte",
                             "Serial ready", "SerialReady"}) {
        std::string line = std::string("Incorrect checkbyte for trap `") + name + "'.  Not installed.";
        EXPECT_NE(init_log.find(line), std::string::npos) << name << "\n" << init_log;
    }

    // over our images every row is in: the entry byte became the trap opcode
    for (uint16_t address : {0xe355, 0xe37c, 0xe38c, 0xe43e, 0xe569, 0xe4f5}) {
        EXPECT_EQ(c128mem_kernal_trap_read(address), 0x00) << std::hex << address;
        // The trap opcode goes into a separate copy that the CPU reads, while the loaded image
        // keeps its bytes. The mask turns an address into an offset in the 8K image: $E355 becomes
        // $0355.
        EXPECT_NE(c128mem_kernal[address & 0x1fff], 0x00) << "the loaded image is untouched";
    }
    for (uint16_t address : {0xed24, 0xed37, 0xed41, 0xee14, 0xeea9}) {
        EXPECT_EQ(c64mem_kernal_trap[address & 0x1fff], 0x00) << std::hex << address;
    }

    // one wrong check byte: that row alone stays out
    c128mem_kernal[0x0356] = 0x74;
    // Offset $0356 is the byte after the entry at $E355, the low operand byte of its JSR $E573.
    // With $74 there the check fails, and the entry reads as $20 again.
    test::DebugCapture capture;
    c128mem_kernal_changed();
    EXPECT_NE(capture.joined().find("Incorrect checkbyte for trap `SerialListen'.  Not installed."),
              std::string::npos)
        << capture.joined();
    EXPECT_EQ(c128mem_kernal_trap_read(0xe355), 0x20);
    EXPECT_EQ(c128mem_kernal_trap_read(0xe37c), 0x00);
}

struct RoadStep {
    const char *what;
    uint16_t entry;
    int sent;           // the byte in $95, -1 for none
    const char *calls;  // handler calls of the unit, "; "-joined
    uint8_t status;     // $90 afterwards
    int received;       // $A4 and A afterwards, -1: A unchanged
    int n, z;           // flags from the byte (receive), -1: not looked at
};

TEST_F(SerialTraps, LoadRoadStepByStep)
{
    // The steps are one conversation and depend on their order. The name bytes reach the unit only
    // as part of the open call at UNLISTEN, and the end-of-file status $40 set by the last ACPTR
    // stays in $90 through the close.
    const RoadStep road[] = {
        {"LISTEN 8", 0xe355, 0x28, "", 0x00, -1, -1, -1},
        {"SECOND open 0", 0xe37c, 0xf0, "", 0x00, -1, -1, -1},
        {"name N", 0xe38c, 'N', "", 0x00, -1, -1, -1},
        {"name M", 0xe38c, 'M', "", 0x00, -1, -1, -1},
        {"UNLISTEN", 0xe355, 0x3f, "open NM 2 0; flush 0", 0x00, -1, -1, -1},
        {"TALK 8", 0xe355, 0x48, "", 0x00, -1, -1, -1},
        {"TKSA 0", 0xe37c, 0x60, "flush 0; listen 0", 0x00, -1, -1, -1},
        {"ACPTR", 0xe43e, -1, "get 0", 0x00, 'A', 0, 0},
        {"ACPTR zero", 0xe43e, -1, "get 0", 0x00, 0x00, 0, 1},
        {"ACPTR last", 0xe43e, -1, "get 0", 0x40, 0xc1, 1, 0},
        {"UNTALK", 0xe355, 0x5f, "", 0x40, -1, -1, -1},
        {"LISTEN 8", 0xe355, 0x28, "", 0x40, -1, -1, -1},
        {"SECOND close 0", 0xe37c, 0xe0, "close 0", 0x40, -1, -1, -1},
        {"UNLISTEN", 0xe355, 0x3f, "listen 0", 0x40, -1, -1, -1},
    };
    int step = 0;
    for (const RoadStep &s : road) {
        SCOPED_TRACE(std::to_string(step++) + ": " + s.what);
        FakeDevice::calls.clear();
        // $EE here and $55 in A are markers: a step that receives nothing must leave both as they
        // are.
        c128mem_store(0xa4, 0xee);
        if (s.sent >= 0) {
            c128mem_store(0x95, static_cast<uint8_t>(s.sent));
        }
        int attentions = attention_calls;
        ASSERT_TRUE(call(s.entry));
        EXPECT_EQ(FakeDevice::joined(), s.calls);
        EXPECT_EQ(c128mem_read(0x90), s.status);
        EXPECT_EQ(maincpu_regs.p & (P_C | P_I), 0) << "carry and interrupt-disable are cleared";
        // Only the entries that send a command byte under attention, $E355 and $E37C, run the
        // attention callback, once per call. Data bytes in either direction do not.
        bool attention = s.entry == 0xe355 || s.entry == 0xe37c;
        EXPECT_EQ(attention_calls - attentions, attention ? 1 : 0);
        if (s.received < 0) {
            EXPECT_EQ(maincpu_regs.a, 0x55);
            EXPECT_EQ(c128mem_read(0xa4), 0xee);
        } else {
            EXPECT_EQ(maincpu_regs.a, s.received);
            EXPECT_EQ(c128mem_read(0xa4), s.received);
            // Negative is bit 7 of n_source and zero means z_source == 0, so $C1 must give n 1, z
            // 0 and the zero byte n 0, z 1.
            EXPECT_EQ((maincpu_regs.n_source & 0x80) != 0, s.n == 1);
            EXPECT_EQ(maincpu_regs.z_source == 0, s.z == 1);
        }
    }
    EXPECT_EQ(eof_calls, 1) << "once, with the byte that carried EOI";
}

TEST_F(SerialTraps, ReadyAnswersOneAndKeepsTheCarry)
{
    for (uint16_t entry : {0xe569, 0xe4f5}) {
        // A goes in as 0, so the 1 found afterwards has to come from the trap. Carry goes in set
        // and must survive, unlike at the other entries.
        ASSERT_TRUE(call(entry, 0x00));
        EXPECT_EQ(maincpu_regs.a, 1);
        EXPECT_EQ(maincpu_regs.n_source & 0x80, 0);
        EXPECT_NE(maincpu_regs.z_source, 0);
        EXPECT_EQ(maincpu_regs.p & P_I, 0);
        EXPECT_EQ(maincpu_regs.p & P_C, P_C);
    }
}

TEST_F(SerialTraps, UnitNotInUseSetsDeviceNotPresent)
{
    // $29 is LISTEN for unit 9, where nothing is attached.
    c128mem_store(0x95, 0x29);
    ASSERT_TRUE(call(0xe355));
    EXPECT_EQ(c128mem_read(0x90), 0x80);
    // the byte sent to it is refused as well
    c128mem_store(0x95, 'X');
    ASSERT_TRUE(call(0xe38c));
    // The refused byte adds bits 0 and 1 to the $80 left by LISTEN, giving $83.
    EXPECT_EQ(c128mem_read(0x90), 0x83);
}

// With true drive emulation the disk units go to the KERNAL's own code: a
// declined trap hands back the instruction it covers.
TEST_F(SerialTraps, TrueDriveLeavesOnlyThePrintersToTheTraps)
{
    ASSERT_EQ(FakeDevice::attach(4, "Printer"), 0);
    serial_set_truedrive(1);
    // A declined trap returns the covered instruction packed with the opcode in the low byte and
    // the operands above it. Zero means that the trap was served.
    const int covered = 0x20 | 0x73 << 8 | 0xe5 << 16; // JSR $E573

    // Calls the handler without running the CPU, which would carry on into the KERNAL image after
    // a declined trap.
    auto trap_at = [](uint16_t address) {
        maincpu_regs.pc = address;
        return traps_handler();
    };
    c128mem_store(0x95, 0x28);
    EXPECT_EQ(trap_at(0xe355), covered) << "LISTEN 8 declined";
    c128mem_store(0x95, 0xf0);
    EXPECT_EQ(trap_at(0xe37c), covered) << "its secondary too";
    c128mem_store(0x95, 'N');
    EXPECT_EQ(trap_at(0xe38c), covered);
    EXPECT_EQ(trap_at(0xe43e), covered);
    EXPECT_EQ(trap_at(0xe569), 0xad | 0x00 << 8 | 0xdd << 16);
    c128mem_store(0x95, 0x3f);
    // UNLISTEN names no unit, so the decision has to come from the LISTEN before it, which was for
    // unit 8.
    EXPECT_EQ(trap_at(0xe355), covered) << "UNLISTEN of unit 8";
    EXPECT_TRUE(FakeDevice::calls.empty()) << FakeDevice::joined();

    c128mem_store(0x95, 0x24);
    EXPECT_EQ(trap_at(0xe355), 0) << "LISTEN 4 is served";
    EXPECT_EQ(maincpu_regs.pc, 0xe5bau);
    c128mem_store(0x95, 0x67);
    EXPECT_EQ(trap_at(0xe37c), 0);
    c128mem_store(0x95, 'P');
    EXPECT_EQ(trap_at(0xe38c), 0);
    // $67 selects channel 7 and 'P' is $50, hence "put 50 7".
    EXPECT_EQ(FakeDevice::joined(), "flush 7; listen 7; put 50 7");
}

TEST_F(SerialTraps, C64ModeRowsResumeAtTheirExit)
{
    // TALK 8 and channel 0 have to come first, since the receive entry at $EE14 reads from
    // whatever they selected.
    c128mem_store(0x95, 0x48);
    maincpu_regs.pc = 0xed24;
    EXPECT_EQ(traps_handler(), 0);
    EXPECT_EQ(maincpu_regs.pc, 0xedabu);
    c128mem_store(0x95, 0x60);
    maincpu_regs.pc = 0xed37;
    EXPECT_EQ(traps_handler(), 0);
    EXPECT_EQ(maincpu_regs.pc, 0xedabu);
    FakeDevice::calls.clear();
    maincpu_regs.pc = 0xee14;
    EXPECT_EQ(traps_handler(), 0);
    EXPECT_EQ(maincpu_regs.pc, 0xedabu);
    EXPECT_EQ(FakeDevice::joined(), "get 0");
    maincpu_regs.pc = 0xeea9;
    EXPECT_EQ(traps_handler(), 0);
    EXPECT_EQ(maincpu_regs.a, 1);
}

TEST_F(SerialTraps, ResetClosesTheOpenChannels)
{
    // LISTEN, open on channel 2 and UNLISTEN without a name in between: the channel is opened at
    // UNLISTEN, so all three calls are needed before the reset has something to close.
    c128mem_store(0x95, 0x28);
    ASSERT_TRUE(call(0xe355));
    c128mem_store(0x95, 0xf2);
    ASSERT_TRUE(call(0xe37c));
    c128mem_store(0x95, 0x3f);
    ASSERT_TRUE(call(0xe355));
    FakeDevice::calls.clear();
    serial_reset();
    EXPECT_EQ(FakeDevice::joined(), "close 2");
    EXPECT_EQ(serial_device_get(8)->isopen[2], SERIAL_CHANNEL_CLOSED);
}

} // namespace
