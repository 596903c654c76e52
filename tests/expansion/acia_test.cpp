// The ACIA 6551 cartridge on the main clock's alarms and interrupt lines:
// the baud tables of the three variants, the registers, DTR opening the
// device, IRQ or NMI as set, the read-modify-write rule and the "Acia1"
// snapshot module.
#include "expansion/acia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "expansion/rs232drv.h"
#include "machine/c128io.h"
#include "machine/maincpu.h"
#include "tests/expansion/rs232peer.h"
#include "tests/support/testsupport.h"

namespace {

// Builds the resources, interrupt status and alarm context that the ACIA works on, without a CPU:
// once SetUp is done, maincpu_clk moves in run_for() alone.
class Acia : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(acia_resources_init(), 0);
        ASSERT_EQ(acia_mode_resources_init(), 0);
        ASSERT_EQ(rs232drv_resources_init(), 0);
        // Defaults can be given once the modules above have registered their resources; acia_init
        // and acia_reset follow when the interrupt status and the alarm context exist.
        ASSERT_EQ(resources_set_defaults(), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        maincpu_clk = 1000;
        maincpu_rmw_flag = 0;
        rs232drv_init();
        acia_init();
        acia_reset();
    }
    void TearDown() override
    {
        // Reset comes first, while the alarm context, the interrupt status and the RS232 driver it
        // works with still exist.
        acia_reset();
        acia_shutdown();
        rs232drv_reset();
        machine_main_alarms_shutdown();
        maincpu_int_status_free();
        rs232drv_resources_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // The clock runs on cycle by cycle, each alarm served when due.
    static void run_for(uint32_t cycles)
    {
        uint32_t end = maincpu_clk + cycles;
        while (maincpu_clk < end) {
            maincpu_clk++;
            // Serving an alarm may set another that is already due, so the loop asks again before
            // the next cycle. An alarm for cycle n is served when the clock reaches n.
            while (maincpu_clk >= main_alarm_context->next_clk) {
                alarm_context_dispatch(main_alarm_context, maincpu_clk);
            }
        }
    }

    // Runs character times until a byte is received, for at most a second.
    static bool wait_received(void)
    {
        // The echo comes from a peer outside the emulated clock, so both clocks must advance: one
        // character time by run_for and a millisecond of real time by the sleep. The status is
        // peeked, because a read would clear the interrupt the caller wants to see.
        for (int i = 0; i < 1000; i++) {
            if (acia_peek(ACIA_STATUS) & ACIA_ST_RX_FULL) {
                return true;
            }
            run_for(static_cast<uint32_t>(acia_ticks()) + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static int nmi() { return static_cast<int>(main_interrupt_status->nnmi); }
    static int irq() { return static_cast<int>(main_interrupt_status->nirq); }
};

TEST_F(Acia, CharacterTimeFollowsTheBaudTables)
{
    struct Case {
        int mode;
        uint8_t control;
        uint8_t extended;
        int ticks; // PAL, 985248 cycles a second
    };
    // Ticks are the clock rate divided by the baud rate, rounded down: 985248 / 19200 is 51,
    // 985248 / 230400 is 4. The same control value $1F gives 51 in normal mode and 25 in
    // ACIA_MODE_SWIFTLINK, where the rate is double.
    const Case cases[] = {
        {ACIA_MODE_NORMAL, 0x00, 0, 98524},   {ACIA_MODE_NORMAL, 0x06, 0, 3284},
        {ACIA_MODE_NORMAL, 0x13, 0, 8963},    {ACIA_MODE_NORMAL, 0x1f, 0, 51},
        {ACIA_MODE_SWIFTLINK, 0x1f, 0, 25},   {ACIA_MODE_SWIFTLINK, 0x08, 0, 410},
        {ACIA_MODE_TURBO232, 0x00, 0, 4},     {ACIA_MODE_TURBO232, 0x00, 1, 8},
        {ACIA_MODE_TURBO232, 0x00, 2, 17},    {ACIA_MODE_TURBO232, 0x00, 3, 34},
        {ACIA_MODE_TURBO232, 0x1e, 0, 51},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int("Acia1Mode", c.mode), 0);
        // Clearing control first opens the extended register for the next store; with the control
        // value of the row before still in place the extended value could be refused.
        acia_store(ACIA_CONTROL, 0);
        acia_store(ACIA_EXTENDED, c.extended);
        acia_store(ACIA_CONTROL, c.control);
        EXPECT_EQ(acia_ticks(), c.ticks) << "mode " << c.mode << " control " << int(c.control) << " extended "
                                         << int(c.extended);
    }
    // the extended register takes a write only while control bits 0-3 are 0
    acia_store(ACIA_CONTROL, 0x00);
    // The last row left ACIA_MODE_TURBO232 set. Bit 2 of the extended register reads 1 while
    // control bits 0-3 are 0, so a stored 0 reads back as 4.
    acia_store(ACIA_EXTENDED, 0x00);
    EXPECT_EQ(acia_read(ACIA_EXTENDED), 4);
    acia_store(ACIA_CONTROL, 0x0f);
    EXPECT_EQ(acia_read(ACIA_EXTENDED), 0);
    acia_store(ACIA_EXTENDED, 0x03);
    acia_store(ACIA_CONTROL, 0x00);
    EXPECT_EQ(acia_ticks(), 4) << "the refused write left 230400 baud";
    EXPECT_EQ(resources_set_int("Acia1Mode", 3), -1);
    EXPECT_EQ(resources_set_int("Acia1Irq", -1), -1);
}

TEST_F(Acia, RegistersRepeatAndTurbo232LeavesFourToSixUnanswered)
{
    struct Case {
        int mode;
        uint16_t address;
        bool answers;
        uint8_t value;
    };
    acia_store(ACIA_CONTROL, 0x1a);
    // In normal mode two address bits count, so 5 is status, 6 command and 7 control. In
    // ACIA_MODE_TURBO232 address 7 is the extended register, which reads 0 here because control
    // $1A has nonzero low bits.
    const Case cases[] = {
        {ACIA_MODE_NORMAL, 5, true, ACIA_ST_TX_EMPTY}, {ACIA_MODE_NORMAL, 7, true, 0x1a},
        {ACIA_MODE_NORMAL, 6, true, 0x00},             {ACIA_MODE_TURBO232, 4, false, 0},
        {ACIA_MODE_TURBO232, 5, false, 0},             {ACIA_MODE_TURBO232, 6, false, 0},
        {ACIA_MODE_TURBO232, 3, true, 0x1a},           {ACIA_MODE_TURBO232, 7, true, 0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int("Acia1Mode", c.mode), 0);
        // An id left by the row before would hide a read that nobody answers.
        io_read_source = 0;
        EXPECT_EQ(acia_read(c.address), c.value) << c.address;
        EXPECT_EQ(io_read_source, c.answers ? IO_SOURCE_ACIA : 0) << c.address;
    }
}

TEST_F(Acia, EchoArrivesOnTheConfiguredInterruptLine)
{
    test::Rs232Peer peer(test::Rs232Peer::ECHO);
    // Device index 1 means RsDevice2, since the index counts from 0.
    ASSERT_EQ(resources_set_string("RsDevice2", peer.name().c_str()), 0);
    ASSERT_EQ(resources_set_int("Acia1Dev", 1), 0);
    struct Case {
        int setting;
        int nmi;
        int irq;
    };
    const Case cases[] = {{2, 1, 0}, {1, 0, 1}, {0, 0, 0}};
    for (const Case &c : cases) {
        // a programmed reset: every case starts from an idle transmitter,
        // whatever the character clock did while the last echo travelled
        acia_store(ACIA_STATUS, 0);
        ASSERT_EQ(resources_set_int("Acia1Irq", c.setting), 0);
        acia_store(ACIA_CONTROL, 0x1f);
        acia_store(ACIA_COMMAND, 0x09); // DTR, receive interrupt on, transmit interrupt off
        EXPECT_EQ(acia_peek(ACIA_STATUS) & ACIA_ST_TX_EMPTY, ACIA_ST_TX_EMPTY);
        // The store clears ACIA_ST_TX_EMPTY; the alarm that hands the byte to the device sets it
        // again, here within two cycles.
        acia_store(ACIA_DATA, 'K');
        EXPECT_EQ(acia_peek(ACIA_STATUS) & ACIA_ST_TX_EMPTY, 0) << "the byte waits";
        run_for(2);
        EXPECT_EQ(acia_peek(ACIA_STATUS) & ACIA_ST_TX_EMPTY, ACIA_ST_TX_EMPTY) << "and went out at the next cycle";
        ASSERT_TRUE(wait_received()) << "Acia1Irq " << c.setting;
        EXPECT_EQ(nmi(), c.nmi) << "Acia1Irq " << c.setting;
        EXPECT_EQ(irq(), c.irq) << "Acia1Irq " << c.setting;
        // the first status read shows the interrupt and releases the line
        uint8_t first = acia_read(ACIA_STATUS);
        EXPECT_EQ(first & ACIA_ST_IRQ, ACIA_ST_IRQ) << "pending also without a line";
        EXPECT_EQ(first & ACIA_ST_RX_FULL, ACIA_ST_RX_FULL);
        // The read before cleared the interrupt; the received byte is released separately, by the
        // data read below.
        EXPECT_EQ(acia_read(ACIA_STATUS) & ACIA_ST_IRQ, 0);
        EXPECT_EQ(nmi() + irq(), 0);
        EXPECT_EQ(acia_read(ACIA_DATA), 'K');
        EXPECT_EQ(acia_peek(ACIA_STATUS) & ACIA_ST_RX_FULL, 0);
        acia_store(ACIA_COMMAND, 0x00); // DTR off closes the connection
    }
    EXPECT_EQ(peer.received(), "KKK");
    EXPECT_EQ(peer.accepted(), 3);
}

TEST_F(Acia, ChangingTheKindMovesAPendingInterrupt)
{
    ASSERT_EQ(resources_set_string("RsDevice1", "no-such-device"), 0); // nothing to open
    ASSERT_EQ(resources_set_int("Acia1Irq", 1), 0);
    acia_store(ACIA_CONTROL, 0x1f);
    acia_store(ACIA_COMMAND, 0x05); // DTR, transmit interrupt on
    // At 19200 baud this is 52 cycles, one past the first character time. The transmitter
    // interrupts although the device could not be opened.
    run_for(static_cast<uint32_t>(acia_ticks()) + 1);
    EXPECT_EQ(irq(), 1) << "the transmitter interrupts at each character time";
    // A change of Acia1Irq while an interrupt is pending must release the old line and pull the
    // new one; setting 0 releases both but leaves the status bit.
    ASSERT_EQ(resources_set_int("Acia1Irq", 2), 0);
    EXPECT_EQ(irq(), 0);
    EXPECT_EQ(nmi(), 1);
    ASSERT_EQ(resources_set_int("Acia1Irq", 0), 0);
    EXPECT_EQ(irq() + nmi(), 0);
    EXPECT_EQ(acia_peek(ACIA_STATUS) & ACIA_ST_IRQ, ACIA_ST_IRQ) << "still pending";
    // a programmed reset clears the command's low bits and the pending switch
    acia_store(ACIA_STATUS, 0);
    EXPECT_EQ(acia_peek(ACIA_COMMAND), 0x00);
    EXPECT_EQ(acia_peek(ACIA_STATUS) & ACIA_ST_IRQ, 0);
}

TEST_F(Acia, DtrOpensTheDeviceAndItsDropClosesIt)
{
    test::TempDir dir;
    std::string out = dir.file("out");
    ASSERT_EQ(resources_set_string("RsDevice1", out.c_str()), 0);
    acia_store(ACIA_CONTROL, 0x1f);
    acia_store(ACIA_DATA, 'a'); // DTR off: only the register
    acia_store(ACIA_COMMAND, 0x0b);
    acia_store(ACIA_DATA, 'b');
    // 200 cycles are more than three character times of 51, enough for the waiting byte to go out.
    run_for(200);
    {
        test::DebugCapture capture;
        // The new value is accepted and the message logged, but the open device stays in use until
        // DTR drops.
        ASSERT_EQ(resources_set_int("Acia1Dev", 2), 0);
        EXPECT_NE(capture.joined().find("Acia1: Error - "), std::string::npos) << capture.joined();
        EXPECT_NE(capture.joined().find("Device open, change effective only after close!"), std::string::npos)
            << capture.joined();
    }
    acia_store(ACIA_COMMAND, 0x0a);
    acia_store(ACIA_DATA, 'c');
    run_for(200);
    EXPECT_EQ(test::read_file(out), "b");
    // Index 0 is RsDevice1 again, so the d goes to the same file. The final bd shows that a second
    // open adds to the file.
    ASSERT_EQ(resources_set_int("Acia1Dev", 0), 0);
    acia_store(ACIA_COMMAND, 0x0b);
    acia_store(ACIA_DATA, 'd');
    run_for(200);
    acia_store(ACIA_STATUS, 0); // a programmed reset closes it too
    acia_store(ACIA_DATA, 'e');
    run_for(200);
    EXPECT_EQ(test::read_file(out), "bd");
}

TEST_F(Acia, ReadModifyWriteStoresTheOldValueACycleEarlier)
{
    test::TempDir dir;
    ASSERT_EQ(resources_set_string("RsDevice1", dir.file("out").c_str()), 0);
    struct Case {
        int rmw;
        uint32_t alarm_after; // cycles from the store to the first alarm
    };
    // With the clock at 1000 and 50 baud, 19704 cycles, a plain store sets the alarm for 20704.
    // With the flag set the old value, $01 from the read below, is stored at cycle 999 and turns
    // DTR on there, so the alarm is due at 20703.
    const Case cases[] = {{0, 0}, {1, 1}};
    for (const Case &c : cases) {
        acia_reset();
        acia_store(ACIA_CONTROL, 0x01); // 50 baud
        EXPECT_EQ(acia_read(ACIA_CONTROL), 0x01); // the last value read: DTR on
        maincpu_rmw_flag = c.rmw;
        uint32_t at = maincpu_clk;
        acia_store(ACIA_COMMAND, 0x03);
        // The store uses up the flag and puts back the clock it had moved to the cycle before.
        EXPECT_EQ(maincpu_rmw_flag, 0);
        EXPECT_EQ(maincpu_clk, at);
        EXPECT_EQ(main_alarm_context->next_clk, at - c.alarm_after + static_cast<uint32_t>(acia_ticks()))
            << "rmw " << c.rmw;
        EXPECT_EQ(acia_peek(ACIA_COMMAND), 0x03);
    }
}

TEST_F(Acia, SnapshotModuleKeepsTheStateAndRefusesOtherVersions)
{
    test::TempDir dir;
    ASSERT_EQ(resources_set_string("RsDevice1", dir.file("out").c_str()), 0);
    ASSERT_EQ(resources_set_int("Acia1Irq", 1), 0);
    acia_store(ACIA_CONTROL, 0x18);
    acia_store(ACIA_COMMAND, 0x07); // DTR, transmit interrupt
    run_for(static_cast<uint32_t>(acia_ticks()) + 1);
    acia_store(ACIA_DATA, 0x5a);
    ASSERT_EQ(irq(), 1);
    // Kept as a distance from the clock, the form in which the module stores it.
    uint32_t due = main_alarm_context->next_clk - maincpu_clk;
    std::string path = dir.file("acia.vsf");
    Snapshot *s = snapshot_create(path.c_str(), 0, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(acia_snapshot_write_module(s), 0);
    snapshot_close(s);

    // Without this the checks after the restore could pass on the state left from before.
    acia_reset();
    EXPECT_EQ(irq(), 0);
    s = snapshot_open(path.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(acia_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(acia_peek(ACIA_COMMAND), 0x07);
    EXPECT_EQ(acia_peek(ACIA_CONTROL), 0x18);
    EXPECT_EQ(acia_peek(ACIA_STATUS), ACIA_ST_IRQ) << "transmitter busy, interrupt pending";
    EXPECT_EQ(irq(), 1);
    EXPECT_EQ(main_alarm_context->next_clk - maincpu_clk, due);
    run_for(due + 1);
    acia_store(ACIA_COMMAND, 0x00);
    EXPECT_EQ(test::read_file(dir.file("out")), "\x5a") << "the byte waiting went out after the restore";

    // the count to the alarm is kept also past the character time the rate
    // now has (the rate changed after the alarm was set); a count longer
    // than any character time is cut to the longest, 10 baud's
    struct Count {
        uint32_t written;
        uint32_t due;
    };
    // At 19200 baud a character takes 51 cycles, yet 50000 is kept. The other count is cut to
    // 985248 / 10 + 1 = 98525.
    for (const Count &c : {Count{50000, 50000}, Count{0xffffffff, 985248 / 10 + 1}}) {
        s = snapshot_create(path.c_str(), 0, 0, "C128");
        ASSERT_NE(s, nullptr);
        SnapshotModule *m = snapshot_module_create(s, "Acia1", 1, 0);
        ASSERT_NE(m, nullptr);
        // Six register bytes and the four bytes of the count make up the module; they must be
        // written in this order.
        const uint8_t regs[] = {0, 0, ACIA_ST_TX_EMPTY, 0, 0x1f, 0}; // DTR off, 19200 baud
        for (uint8_t b : regs) {
            snapshot_module_write_byte(m, b);
        }
        snapshot_module_write_dword(m, c.written);
        snapshot_module_close(m);
        snapshot_close(s);
        s = snapshot_open(path.c_str(), nullptr, nullptr, "C128");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(acia_snapshot_read_module(s), 0);
        snapshot_close(s);
        EXPECT_EQ(main_alarm_context->next_clk - maincpu_clk, c.due) << c.written;
    }

    // a module of version 2.0 is refused
    s = snapshot_create(path.c_str(), 0, 0, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, "Acia1", 2, 0);
    ASSERT_NE(m, nullptr);
    // The same ten bytes in length as a valid module, so the version is what makes the read fail.
    for (int i = 0; i < 10; i++) {
        snapshot_module_write_byte(m, 0);
    }
    snapshot_module_close(m);
    snapshot_close(s);
    s = snapshot_open(path.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(acia_snapshot_read_module(s), -1);
    snapshot_close(s);
}

} // namespace
