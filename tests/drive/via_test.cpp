// The VIA core: lazy timers over clock offsets, one-shot and free-running
// T1, the T2 interval, IFR and IER, reads within one cycle, the
// read-modify-write double store, CA2 output modes and reset, and the port A
// read of the disk byte against the register read.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/snapshot.h"
#include "drive/chips/via.h"
#include "tests/support/testsupport.h"

namespace {

// Tests one VIA on its own, with a clock the test moves by hand. Rig builds the chip with its
// alarms and interrupt status, and its callbacks find the rig again through prv and record port B
// writes, CA2 levels and the interrupt line. A test that sets clk directly checks registers worked
// out at the read, while one that calls at() also runs the alarms that raise timer flags.
// PortWrite holds one port callback, the new value and the one before it, and is comparable so
// that whole recordings can be matched.
struct PortWrite {
    uint8_t value;
    uint8_t previous;

    bool operator==(const PortWrite &) const = default;
};

// Owns the alarm context, the interrupt status and the VIA. The VIA keeps pointers to clk, to rmw
// and to the rig itself, so a rig must stay where it was built and must not be copied.
struct Rig {
    uint32_t clk = 1000;
    int rmw = 0;
    AlarmContext *alarms = alarm_context_new("VIATEST");
    InterruptStatus *status = interrupt_status_new();
    ViaContext *via = static_cast<ViaContext *>(mem_alloc_zeroed(1, sizeof(ViaContext)));
    int irq = 0;
    std::vector<PortWrite> prb_writes;
    std::vector<int> ca2_levels;
    void *user = nullptr; // for a test's own callbacks

    Rig()
    {
        interrupt_status_init(status, nullptr);
        via->name = str_dup("TestVia");
        via->module_name = str_dup("TESTVIA");
        via->clk_ptr = &clk;
        via->rmw_flag = &rmw;
        // The value set_int hands over while the interrupt is active, which is why the tests
        // expect irq to be 2 and not 1.
        via->irq_line = 2;
        via->prv = this;
        // The context starts zeroed, so this gives the callbacks a default first; the ones
        // assigned below then replace theirs. All of it comes before via_reset, which may already
        // call them.
        via_fill_empty_callbacks(via);
        via->set_int = [](ViaContext *v, int, int value) { static_cast<Rig *>(v->prv)->irq = value; };
        via->store_prb = [](ViaContext *v, uint8_t value, uint8_t previous, uint16_t) {
            static_cast<Rig *>(v->prv)->prb_writes.push_back({value, previous});
        };
        via->set_ca2 = [](ViaContext *v, int level) { static_cast<Rig *>(v->prv)->ca2_levels.push_back(level); };
        via_context_defaults(via);
        via_init(via, alarms, status, nullptr);
        via_reset(via);
    }
    ~Rig()
    {
        via->prv = nullptr; // not the VIA's to free
        // The VIA goes first, while the alarm context and interrupt status it was initialised with
        // still exist.
        via_shutdown(via);
        alarm_context_destroy(alarms);
        interrupt_status_destroy(status);
    }
    // Moves the clock on, running the alarms due as the CPU loop would.
    void at(uint32_t clock)
    {
        // An alarm due exactly at the target clock is run too. The clock is set to each alarm's
        // own time before the dispatch, so a handler that schedules the next one counts from there
        // and not from the target.
        while (alarms->next_clk <= clock) {
            clk = alarms->next_clk;
            alarm_context_dispatch(alarms, clk);
        }
        clk = clock;
    }
    // Both halves are read in one cycle, and the second read counts as a cycle later. The result
    // therefore suits comparing two VIAs in the same state, not checking an exact count.
    uint16_t t1() { return static_cast<uint16_t>(via_read(via, VIA_T1CL) | via_read(via, VIA_T1CH) << 8); }
    uint16_t t2() { return static_cast<uint16_t>(via_read(via, VIA_T2CL) | via_read(via, VIA_T2CH) << 8); }
};

TEST(Via, Timer1CountsLatchDownToFFFFAndReloadsOverItsPeriod)
{
    struct Case {
        uint16_t latch;
        uint32_t offset;
        uint16_t value;
    };
    // The counter shows latch minus offset, then 0xffff for one cycle, then the latch again, so a
    // period is latch + 2. For 0x0010 that is 18 cycles: 0xffff at 17 and 35, the latch at 18 and
    // 36. Latch 0 gives the shortest period, 2.
    const std::vector<Case> cases = {
        {0x0010, 0, 0x0010},  {0x0010, 1, 0x000f},  {0x0010, 16, 0x0000}, {0x0010, 17, 0xffff},
        {0x0010, 18, 0x0010}, {0x0010, 35, 0xffff}, {0x0010, 36, 0x0010}, {0x0100, 0, 0x0100},
        {0x0100, 256, 0x0000}, {0x0100, 257, 0xffff}, {0x0100, 258, 0x0100}, {0x0000, 0, 0x0000},
        {0x0000, 1, 0xffff},  {0x0000, 2, 0x0000},
    };
    for (const Case &c : cases) {
        Rig r;
        r.via->regs[VIA_ACR] = 0x40; // free run: the period repeats
        const uint32_t s = r.clk;
        via_store(r.via, VIA_T1CL, static_cast<uint8_t>(c.latch));
        // The store to the high byte starts the count, so the low byte has to be in the latch by
        // then.
        via_store(r.via, VIA_T1CH, static_cast<uint8_t>(c.latch >> 8));
        r.clk = s + c.offset;
        // a single read of the low byte keeps the two reads apart
        uint8_t lo = via_read(r.via, VIA_T1CL);
        // Without this the second read at the same clock would count as one cycle later and the
        // high byte could belong to another value.
        r.via->read_clk = 0;
        r.clk = s + c.offset;
        uint8_t hi = via_read(r.via, VIA_T1CH);
        EXPECT_EQ(lo | hi << 8, c.value) << "latch " << c.latch << " at +" << c.offset;
    }
}

TEST(Via, Timer1InterruptIsDueWhenItPassesZero)
{
    Rig r;
    via_store(r.via, VIA_IER, 0xc0);
    const uint32_t s = r.clk;
    via_store(r.via, VIA_T1CL, 0x10);
    via_store(r.via, VIA_T1CH, 0x00);
    // Latch 0x10 stands at 0 after 16 cycles, and the interrupt comes one cycle later as the
    // counter passes to 0xffff. IFR then reads 0xc0: the T1 flag 0x40 with bit 7 for an enabled
    // source.
    r.at(s + 16);
    EXPECT_EQ(r.irq, 0);
    r.at(s + 17);
    EXPECT_EQ(r.irq, 2);
    EXPECT_EQ(via_read(r.via, VIA_IFR), 0xc0);
}

TEST(Via, OneShotTimer1InterruptsOnceAndFreeRunningEveryPeriod)
{
    for (uint8_t acr : {0x00, 0x40}) {
        Rig r;
        r.via->regs[VIA_ACR] = acr;
        const uint32_t s = r.clk;
        via_store(r.via, VIA_T1CL, 0x20);
        via_store(r.via, VIA_T1CH, 0x00);
        int raised = 0;
        for (int period = 0; period < 5; period++) {
            // Latch 0x20 passes zero after 33 cycles and has a period of 34, so the looks are at
            // 33, 67, 101, 135 and 169, each on the very cycle a free-running timer raises its
            // flag.
            r.at(s + 17 + 16 + period * 34);
            if (r.via->ifr & VIA_IM_T1) {
                raised++;
                // Cleared in the field itself, so that no register access touches the timer
                // between two periods.
                r.via->ifr = 0;
            }
        }
        EXPECT_EQ(raised, acr ? 5 : 1) << "ACR " << int(acr);
    }
}

TEST(Via, Timer2RunsOnceThroughZeroAndKeepsCounting)
{
    Rig r;
    const uint32_t s = r.clk;
    via_store(r.via, VIA_T2CL, 5);
    via_store(r.via, VIA_T2CH, 0);
    // T2 does not reload: after 0 it goes on from 0xffff, and at 100 it holds 5 - 100 = -95, which
    // is 0xffa1 in 16 bits.
    const std::vector<std::pair<uint32_t, uint16_t>> reads = {{0, 5}, {5, 0}, {6, 0xffff}, {100, 0xffa1}};
    for (auto [offset, value] : reads) {
        r.via->read_clk = 0;
        r.clk = s + offset;
        uint8_t lo = via_read(r.via, VIA_T2CL);
        r.via->read_clk = 0;
        uint8_t hi = via_read(r.via, VIA_T2CH);
        EXPECT_EQ(lo | hi << 8, value) << "+" << offset;
    }
    // A fresh VIA, because the reads above moved the clock without running alarms and also touch
    // the T2 flag.
    Rig q;
    const uint32_t t = q.clk;
    via_store(q.via, VIA_T2CL, 5);
    via_store(q.via, VIA_T2CH, 0);
    q.at(t + 5);
    EXPECT_FALSE(q.via->ifr & VIA_IM_T2);
    q.at(t + 6);
    EXPECT_TRUE(q.via->ifr & VIA_IM_T2);
    q.via->ifr = 0;
    // The counter comes past zero a second time 65536 cycles after the first, well before 70000,
    // and must not raise the flag again.
    q.at(t + 70000);
    EXPECT_FALSE(q.via->ifr & VIA_IM_T2) << "one interrupt only";
}

TEST(Via, InterruptFlagAndEnableRegisters)
{
    Rig r;
    via_signal(r.via, VIA_SIG_CA1, 0); // PCR 0: falling edge active
    EXPECT_EQ(via_read(r.via, VIA_IFR), VIA_IM_CA1) << "no bit 7 while CA1 is not enabled";
    EXPECT_EQ(r.irq, 0);
    // Bit 7 of a store to IER says set or clear for the other bits: 0x82 enables CA1, 0x02
    // disables it. Enabling a source whose flag is already up raises the interrupt at once. The
    // register reads back with bit 7 set, hence 0x80 when nothing is enabled.
    via_store(r.via, VIA_IER, 0x82);
    EXPECT_EQ(via_read(r.via, VIA_IER), 0x82);
    EXPECT_EQ(via_read(r.via, VIA_IFR), 0x80 | VIA_IM_CA1);
    EXPECT_EQ(r.irq, 2);
    via_store(r.via, VIA_IER, 0x02);
    EXPECT_EQ(via_read(r.via, VIA_IER), 0x80);
    EXPECT_EQ(r.irq, 0);
    via_signal(r.via, VIA_SIG_CB1, 0);
    // Ones written to IFR clear the flags. CB1 was raised just before so that more than one flag
    // has to go.
    via_store(r.via, VIA_IFR, 0x7f);
    EXPECT_EQ(via_read(r.via, VIA_IFR), 0);
    via_signal(r.via, VIA_SIG_CA1, 1); // the inactive edge
    EXPECT_EQ(via_read(r.via, VIA_IFR), 0);
}

TEST(Via, ReadsWithinOneCycleCountAsSuccessiveCycles)
{
    Rig r;
    via_store(r.via, VIA_T1CL, 0x00);
    // Latch 0x1000 less 10 cycles is 0x0ff6, so the low bytes are 0xf6 and 0xf5. No borrow into
    // the high byte falls between them, which would break the plain subtraction.
    via_store(r.via, VIA_T1CH, 0x10);
    r.clk += 10;
    uint8_t a = via_read(r.via, VIA_T1CL);
    uint8_t b = via_read(r.via, VIA_T1CL);
    EXPECT_EQ(a - b, 1);
}

TEST(Via, ReadModifyWriteStoresTheOldValueFirst)
{
    Rig r;
    via_store(r.via, VIA_DDRB, 0xff);
    via_store(r.via, VIA_PRB, 0x11);
    // More than a check: this read leaves the value that the read-modify-write store puts out
    // first.
    EXPECT_EQ(via_read(r.via, VIA_PRB), 0x11);
    r.prb_writes.clear();
    r.rmw = 1;
    via_store(r.via, VIA_PRB, 0x22);
    // The store takes the flag back, so the next ordinary store is single again.
    EXPECT_EQ(r.rmw, 0);
    ASSERT_EQ(r.prb_writes.size(), 2u);
    EXPECT_EQ(r.prb_writes[0].value, 0x11);
    EXPECT_EQ(r.prb_writes[1].value, 0x22);
    EXPECT_EQ(r.prb_writes[1].previous, 0x11);
}

TEST(Via, PortOutputsReadInputsAsHigh)
{
    Rig r;
    // DDRB is 0 here, and input bits go out as ones: 0x00 becomes 0xff. With DDRB 0x0f the low
    // nibble comes from the register and the value is 0xf0. The direction store reaches the
    // callback by itself, with no new store to port B.
    via_store(r.via, VIA_PRB, 0x00);
    ASSERT_FALSE(r.prb_writes.empty());
    EXPECT_EQ(r.prb_writes.back().value, 0xff) << "all inputs";
    via_store(r.via, VIA_DDRB, 0x0f);
    EXPECT_EQ(r.prb_writes.back().value, 0xf0);
}

TEST(Via, ShiftRegisterKeepsItsValueOverAReset)
{
    Rig r;
    via_store(r.via, VIA_SR, 0x5a);
    // Gives the reset something to clear, so that the shift register is seen to survive a reset
    // that did act on ACR.
    via_store(r.via, VIA_ACR, 0x40);
    via_reset(r.via);
    EXPECT_EQ(via_read(r.via, VIA_SR), 0x5a);
    EXPECT_EQ(via_read(r.via, VIA_ACR), 0x00);
}

TEST(Via, Ca2PulsesAtAPortAAccessAndHandshakeWaitsForCa1)
{
    Rig r;
    via_store(r.via, VIA_PCR, 0x0a); // pulse output
    // The PCR store may set the CA2 level itself, so the recording is emptied to hold only what
    // the port read causes.
    r.ca2_levels.clear();
    via_read(r.via, VIA_PRA);
    EXPECT_EQ(r.ca2_levels, (std::vector<int>{0, 1}));

    // In handshake mode the read pulls CA2 low and leaves it there. Only the active CA1 edge,
    // rising because PCR bit 0 is set, brings it back.
    via_store(r.via, VIA_PCR, 0x09); // handshake output, CA1 rising
    r.ca2_levels.clear();
    via_read(r.via, VIA_PRA);
    EXPECT_EQ(r.ca2_levels, (std::vector<int>{0}));
    via_signal(r.via, VIA_SIG_CA1, 0); // not the active edge
    EXPECT_EQ(r.ca2_levels, (std::vector<int>{0}));
    via_signal(r.via, VIA_SIG_CA1, 1);
    EXPECT_EQ(r.ca2_levels, (std::vector<int>{0, 1}));
}

// The port A read the drives' disk byte goes through leaves what the
// register read leaves: the byte, the flags and the interrupt it clears, the
// CA2 handshake, the clock of reads within one cycle and the value a
// read-modify-write stores first.
TEST(Via, PortAReadOfTheDiskByteLeavesWhatTheRegisterReadLeaves)
{
    struct Case {
        uint8_t pcr, ier, ddra, pra;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x00, 0x00}, {0x01, 0x82, 0x00, 0x00}, {0x0a, 0x83, 0x0f, 0xa5},
        {0x09, 0x83, 0xff, 0x3c}, {0x0e, 0x81, 0x00, 0x00}, {0x04, 0x81, 0xf0, 0x99},
    };
    struct Seen {
        std::vector<uint8_t> values;
        uint8_t ifr, last_read, last_pa_in;
        int irq;
        uint32_t read_clk, read_offset;
        std::vector<int> ca2_levels;
        std::vector<PortWrite> pra_writes;

        bool operator==(const Seen &) const = default;
    };
    auto run = [](const Case &c, bool by_register) {
        Rig r;
        Seen seen{};
        // The pins give a fixed byte, so a difference between the two ways of reading can come
        // only from the VIA's own handling.
        r.via->read_pra = [](ViaContext *, uint16_t) -> uint8_t { return 0x5a; };
        r.via->store_pra = [](ViaContext *v, uint8_t value, uint8_t previous, uint16_t) {
            static_cast<std::vector<PortWrite> *>(static_cast<Rig *>(v->prv)->user)->push_back({value, previous});
        };
        // Has to be set before the first store to port A or its direction register, because the
        // callback follows the pointer without a check.
        r.user = &seen.pra_writes;
        via_store(r.via, VIA_PCR, c.pcr);
        via_store(r.via, VIA_IER, c.ier);
        via_store(r.via, VIA_DDRA, c.ddra);
        via_store(r.via, VIA_PRA_NHS, c.pra);
        via_signal(r.via, VIA_SIG_CA1, c.pcr & 0x01);
        via_signal(r.via, VIA_SIG_CA2, (c.pcr >> 2) & 0x01);
        // Drops what the setup recorded, leaving the CA2 levels of the reads and the port A writes
        // of the final store.
        r.ca2_levels.clear();
        seen.pra_writes.clear();
        r.clk += 5;
        // The reads fall at clocks 1005, 1006 and 1006.
        for (int i = 0; i < 3; i++) { // the last two in one cycle
            seen.values.push_back(by_register ? via_read(r.via, VIA_PRA) : via_read_pra(r.via));
            r.clk += i == 0 ? 1 : 0;
        }
        seen.ifr = r.via->ifr;
        seen.last_read = r.via->last_read;
        seen.last_pa_in = r.via->last_pa_in;
        seen.irq = r.irq;
        seen.read_clk = r.via->read_clk;
        seen.read_offset = r.via->read_offset;
        seen.ca2_levels = r.ca2_levels;
        // Done after the fields are copied, so the store shows which value the reads left for the
        // read-modify-write without changing what was seen.
        r.rmw = 1;
        via_store(r.via, VIA_PRA, 0x77);
        return seen;
    };
    for (const Case &c : cases) {
        const Seen want = run(c, true);
        const Seen got = run(c, false);
        EXPECT_EQ(got.values, want.values) << std::hex << "PCR " << int(c.pcr) << " IER " << int(c.ier);
        EXPECT_TRUE(got == want) << std::hex << "PCR " << int(c.pcr) << " IER " << int(c.ier) << ": IFR "
                                 << int(got.ifr) << " against " << int(want.ifr) << ", last read "
                                 << int(got.last_read) << " against " << int(want.last_read);
        ASSERT_EQ(want.pra_writes.size(), 2u) << "the old value first";
        // The first write is the last value read, with input bits as ones. For DDRA 0x0f the high
        // nibble is 0xf and the low one comes from last_read; for DDRA 0x00 the byte is 0xff
        // whatever was read.
        EXPECT_EQ(want.pra_writes[0].value, static_cast<uint8_t>(~c.ddra | (want.last_read & c.ddra)))
            << std::hex << int(c.pcr);
    }
}

TEST(Via, Pb7FollowsTimer1InFreeRunWithOutput)
{
    Rig r;
    via_store(r.via, VIA_ACR, 0xc0);
    const uint32_t s = r.clk;
    via_store(r.via, VIA_T1CL, 0x08);
    via_store(r.via, VIA_T1CH, 0x00);
    std::vector<int> levels;
    for (uint32_t k = 0; k < 40; k += 10) {
        // The clock is moved without running alarms, so the read of port B has to bring PB7 up to
        // date itself. Samples 10 cycles apart fall one to a period, and only the change of level
        // is checked, not which level comes first.
        r.clk = s + k;
        levels.push_back(via_read(r.via, VIA_PRB) >> 7);
    }
    // a period of 10 cycles: PB7 changes level once each period
    EXPECT_NE(levels[0], levels[1]);
    EXPECT_NE(levels[1], levels[2]);
    EXPECT_NE(levels[2], levels[3]);
}

TEST(Via, SnapshotKeepsRegistersTimersAndFlags)
{
    test::TempDir dir;
    const std::string path = dir.file("via.ysf");
    Rig a;
    via_store(a.via, VIA_DDRA, 0x0f);
    via_store(a.via, VIA_PRA, 0x05);
    via_store(a.via, VIA_DDRB, 0xf0);
    via_store(a.via, VIA_PRB, 0x30);
    via_store(a.via, VIA_ACR, 0x40);
    via_store(a.via, VIA_PCR, 0xee);
    via_store(a.via, VIA_SR, 0x99);
    via_store(a.via, VIA_IER, 0xc2);
    via_store(a.via, VIA_T1CL, 0x34);
    via_store(a.via, VIA_T1CH, 0x12);
    via_store(a.via, VIA_T2CL, 0x00);
    via_store(a.via, VIA_T2CH, 0x02);
    via_signal(a.via, VIA_SIG_CA1, 1); // PCR bit 0: rising edges
    a.clk += 100;
    Snapshot *out = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(via_snapshot_write_module(a.via, out), 0);
    ASSERT_EQ(snapshot_close(out), 0);

    Rig b;
    // Both rigs stand at the same clock, so the restored timers can be compared count for count
    // and fall due at the same time.
    b.clk = a.clk;
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *in = snapshot_open(path.c_str(), &major, &minor, "C128");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(via_snapshot_read_module(b.via, in), 0);
    snapshot_close(in);
    for (uint16_t reg : {VIA_PRA, VIA_DDRA, VIA_PRB, VIA_DDRB, VIA_SR, VIA_ACR, VIA_PCR, VIA_IER}) {
        EXPECT_EQ(b.via->regs[reg], a.via->regs[reg]) << reg;
    }
    // The flags are compared before t1() and t2(), since reading the low counter bytes clears the
    // timer flags.
    EXPECT_EQ(b.via->ifr, a.via->ifr);
    EXPECT_EQ(b.via->ier, a.via->ier);
    EXPECT_EQ(b.t1(), a.t1());
    EXPECT_EQ(b.t2(), a.t2());
    // T1 was started with 0x1234 and passes zero 0x1235 cycles later, so 0x1300 more cycles are
    // enough on both sides.
    a.at(a.clk + 0x1300);
    b.at(b.clk + 0x1300);
    EXPECT_EQ(b.via->ifr & VIA_IM_T1, a.via->ifr & VIA_IM_T1) << "the pending T1 interrupt came back";
    // Without this, two rigs that both missed the interrupt would count as equal.
    EXPECT_NE(b.via->ifr & VIA_IM_T1, 0);
}

} // namespace
