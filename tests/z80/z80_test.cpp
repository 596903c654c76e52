// The machine's Z80: the boot through the test ROM set's BIOS into the
// 8502, the hand-over both ways with the registers kept, a reset served
// inside the Z80, interrupts on the main status, and the clock scaling.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
#include "machine/cia.h"
#include "machine/cia1.h"
#include "machine/functionrom.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/support/testroms.h"
#include "video/vicii.h"
#include "z80/z80.h"
#include "z80/z80mem.h"

namespace {

// The BIOS of the test ROM set: DI; LD SP,$3F00; ...; OUT (C),A at $000F.
constexpr uint16_t BIOS_AFTER_HANDOVER = 0x0011;
constexpr uint16_t BIOS_STACK = 0x3f00;
constexpr uint16_t JAM_DONE = 0xfe00;

class Z80Machine : public test::TestRomMachine {
protected:
    void SetUp() override
    {
        test::TestRomMachine::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(z80mem_init(), 0);
        saved_stretch = vicii_clock_stretch;
        ASSERT_EQ(c128mem_load(), 0);
        c128mem_ram[0x0380] = 0; // no test program
    }

    void TearDown() override
    {
        vicii_clock_stretch = saved_stretch;
        test::TestRomMachine::TearDown();
    }

    uint16_t reset_vector() { return static_cast<uint16_t>(c128mem_read(0xfffc) | (c128mem_read(0xfffd) << 8)); }

    uint32_t saved_stretch = 1;
};

TEST_F(Z80Machine, ResetBootsThroughTheBiosIntoThe8502)
{
    z80_regs.sp = 0x1234;
    boot();
    ASSERT_GE(jam_asked, 1);
    EXPECT_EQ(jam_pc, JAM_DONE) << "the 8502 ran the KERNAL from its reset vector";
    EXPECT_EQ(z80_regs.pc, BIOS_AFTER_HANDOVER) << "the Z80 ran the BIOS up to its hand-over";
    EXPECT_EQ(z80_regs.sp, BIOS_STACK);
    EXPECT_EQ(z80_regs.bc, 0xd505) << "its last load: the mode register's port";
}

TEST_F(Z80Machine, HandOverKeepsTheRegistersBothWays)
{
    boot();
    ASSERT_EQ(z80_regs.pc, BIOS_AFTER_HANDOVER);
    mmu_store(0xd500, 0x00); // the BIOS visible again
    z80_regs.hl2 = 0xbeef;
    z80_regs.ix = 0x1357;
    z80_live_state()->im = 2;
    maincpu_regs.pc = 0x4444;
    // the 8502 selects the Z80: bit 0 of the mode register goes to 0
    mmu_store(0xd505, 0xb0);
    ASSERT_TRUE(main_interrupt_status->pending & IK_CPU_SWITCH);
    // as the 8502 loop serves the request
    z80_loop(main_interrupt_status, main_alarm_context);
    interrupt_ack_cpu_switch(main_interrupt_status);
    // JR back to the OUT, which selects the 8502 again
    EXPECT_EQ(z80_regs.pc, BIOS_AFTER_HANDOVER);
    EXPECT_EQ(z80_regs.hl2, 0xbeef);
    EXPECT_EQ(z80_regs.ix, 0x1357);
    EXPECT_EQ(z80_regs.sp, BIOS_STACK);
    EXPECT_EQ(z80_live_state()->im, 2) << "IM lives on between runs";
    EXPECT_EQ(maincpu_regs.pc, 0x4444u) << "no reset: the 8502 goes on where it was";
}

TEST_F(Z80Machine, ResetInsideTheZ80StartsThe8502AtItsResetVector)
{
    boot();
    mmu_store(0xd505, 0xb0);
    maincpu_regs.pc = 0x4444; // stale from before the reset
    z80_regs.pc = 0x2000;     // RAM, anywhere: the reset moves it to 0
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    z80_loop(main_interrupt_status, main_alarm_context);
    interrupt_ack_cpu_switch(main_interrupt_status);
    EXPECT_EQ(z80_regs.pc, BIOS_AFTER_HANDOVER) << "the Z80 booted again from 0";
    EXPECT_EQ(z80_regs.sp, BIOS_STACK);
    EXPECT_EQ(maincpu_regs.pc & 0xffff, reset_vector());
    EXPECT_NE(maincpu_regs.pc, 0x4444u);
}

// A Z80 program in RAM, entered with the registers given; it ends with the
// hand-over (OUT to $D505 with bit 0 set).
class Z80Program : public Z80Machine {
protected:
    void SetUp() override
    {
        Z80Machine::SetUp();
        boot();
        mmu_store(0xd500, 0xbf); // CR: RAM bank 0 without I/O; the Z80 sees RAM at 0
        mmu_store(0xd505, 0xb0);
        interrupt_ack_cpu_switch(main_interrupt_status);
    }

    void put(uint16_t at, std::vector<uint8_t> code)
    {
        for (size_t i = 0; i < code.size(); i++) {
            c128mem_ram[at + i] = code[i];
        }
    }

    void run(uint16_t pc)
    {
        z80_regs.pc = pc;
        z80_regs.sp = 0x3000;
        z80_loop(main_interrupt_status, main_alarm_context);
    }
};

// LD BC,$D505; LD A,$B1; OUT (C),A
const std::vector<uint8_t> HANDOVER = {0x01, 0x05, 0xd5, 0x3e, 0xb1, 0xed, 0x79};

TEST_F(Z80Program, IrqAfterEiWaitsForTheNextInstruction)
{
    // EI; NOP; (interrupt) ... at $38 the hand-over
    put(0x2000, {0xfb, 0x00, 0x00, 0x00});
    put(0x0038, HANDOVER);
    int source = interrupt_register_source(main_interrupt_status, "test");
    interrupt_set_irq(main_interrupt_status, source, 1, maincpu_clk);
    z80_live_state()->im = 1;
    run(0x2000);
    interrupt_set_irq(main_interrupt_status, source, 0, maincpu_clk);
    EXPECT_EQ(z80_regs.pc, 0x0038 + HANDOVER.size());
    uint16_t pushed = static_cast<uint16_t>(c128mem_ram[0x2ffe] | (c128mem_ram[0x2fff] << 8));
    EXPECT_EQ(pushed, 0x2002) << "the NOP after EI ran first";
    EXPECT_EQ(z80_live_state()->iff1, 0);
}

TEST_F(Z80Program, EiHaltContinuesAfterTheHalt)
{
    // EI; HALT; then the hand-over; the routine at $38 is RETI
    put(0x2000, {0xfb, 0x76});
    put(0x2002, HANDOVER);
    put(0x0038, {0xed, 0x4d});
    z80_live_state()->im = 1;
    int source = interrupt_register_source(main_interrupt_status, "test");
    // an alarm raises the IRQ while the HALT repeats
    static int irq_source;
    static Alarm *alarm;
    irq_source = source;
    alarm = alarm_new(main_alarm_context, "irq", [](uint32_t offset, void *) {
        (void)offset;
        alarm_unset(alarm);
        interrupt_set_irq(main_interrupt_status, irq_source, 1, maincpu_clk);
    }, nullptr);
    alarm_set(alarm, maincpu_clk + 200);
    // the IRQ line stays held; the routine returns with interrupts off
    run(0x2000);
    interrupt_set_irq(main_interrupt_status, source, 0, maincpu_clk);
    EXPECT_EQ(z80_regs.pc, 0x2002 + HANDOVER.size());
    alarm_destroy(alarm);
}

TEST_F(Z80Program, NmiIsNotServed)
{
    put(0x2000, HANDOVER);
    int source = interrupt_register_source(main_interrupt_status, "test");
    interrupt_set_nmi(main_interrupt_status, source, 1, maincpu_clk);
    run(0x2000);
    EXPECT_EQ(z80_regs.pc, 0x2000 + HANDOVER.size());
    EXPECT_TRUE(main_interrupt_status->pending & IK_NMI) << "stays pending";
    interrupt_set_nmi(main_interrupt_status, source, 0, maincpu_clk);
}

TEST_F(Z80Program, TStatesAreScaledByTheStretchWithTheRemainderKept)
{
    vicii_clock_stretch = 2;
    // NOP (4), LD A,n (7), then the hand-over: 10 + 7 + 12
    put(0x2000, {0x00, 0x3e, 0x00});
    put(0x2003, HANDOVER);
    vicii_scale_remainder = 0;
    vicii_last_scaled_clk = maincpu_clk;
    uint32_t start = maincpu_clk;
    run(0x2000);
    // the last instruction's 12 T-states are left for the 8502 loop's
    // scaling; the first five are halved, 4 + 7 + 10 + 7 = 28 -> 14
    EXPECT_EQ(vicii_last_scaled_clk - start, 14u);
    EXPECT_EQ(vicii_scale_remainder, 0u);
    EXPECT_EQ(maincpu_clk - vicii_last_scaled_clk, 12u);
}

} // namespace

namespace {

TEST_F(Z80Machine, ResetInsideTheZ80RestartsTheClockScaling)
{
    boot();
    mmu_store(0xd505, 0xb0);
    vicii_clock_stretch = 2;
    maincpu_clk = 100000;
    vicii_last_scaled_clk = maincpu_clk;
    vicii_scale_remainder = 1;
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    z80_loop(main_interrupt_status, main_alarm_context);
    interrupt_ack_cpu_switch(main_interrupt_status);
    // from 6 on: the BIOS's few instructions, not a leap
    EXPECT_LT(maincpu_clk, 200u);
    EXPECT_LT(z80_alarm_step_clk, 200u) << "the alarm steps count from the new clock too";
    EXPECT_EQ(z80_regs.pc, BIOS_AFTER_HANDOVER);
}

} // namespace

namespace {

// An alarm on the main clock that asks the 8502 loop to return.
Alarm *loop_end_alarm;

void request_loop_end(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(loop_end_alarm);
    maincpu_request_loop_end();
}

class Z80LoopEnd : public Z80Program {
protected:
    void SetUp() override
    {
        Z80Program::SetUp();
        loop_end_alarm = alarm_new(main_alarm_context, "LoopEnd", request_loop_end, nullptr);
        // the Z80 counts $2100 from 0 to 200, then hands the bus back;
        // the 8502 waits in JMP * at $3000
        put(0x2000, {0x21, 0x00, 0x21, 0x36, 0x00, // LD HL,$2100; LD (HL),0
                     0x34, 0x7e, 0xfe, 0xc8,       // loop: INC (HL); LD A,(HL); CP 200
                     0x20, 0xfa});                  //       JR NZ,loop
        put(0x200b, HANDOVER);
        put(0x3000, {0x4c, 0x00, 0x30});
        z80_regs.pc = 0x2000;
        z80_regs.sp = 0x3000;
        maincpu_regs.pc = 0x3000;
        select_z80();
    }

    // The 8502 selects the Z80, which takes the bus at the next pass.
    void select_z80()
    {
        mmu_store(0xd505, 0xb1);
        mmu_store(0xd505, 0xb0);
        ASSERT_TRUE(main_interrupt_status->pending & IK_CPU_SWITCH);
    }

    void TearDown() override
    {
        alarm_destroy(loop_end_alarm);
        loop_end_alarm = nullptr;
        Z80Program::TearDown();
    }

    // The 8502 loop until the loop end asked delay cycles from now.
    void run_for(uint32_t delay)
    {
        alarm_set(loop_end_alarm, maincpu_clk + delay);
        maincpu_loop_continue();
    }
};

TEST_F(Z80LoopEnd, TheLoopEndsWhileTheZ80RunsAndGoesOnWhereItStopped)
{
    uint32_t start = maincpu_clk;
    run_for(1000);
    EXPECT_TRUE(z80_loop_suspended()) << "the Z80 was stopped, not run to its hand-over";
    EXPECT_LT(maincpu_clk - start, 1030u) << "within an instruction of the request";
    EXPECT_GE(maincpu_clk - start, 1000u);
    EXPECT_GT(c128mem_ram[0x2100], 0) << "the Z80 ran";
    EXPECT_LT(c128mem_ram[0x2100], 200);
    EXPECT_GE(z80_regs.pc, 0x2005);
    EXPECT_LT(z80_regs.pc, 0x200b);
    EXPECT_EQ(main_interrupt_status->pending & IK_LOOP_END, 0u) << "the request was served";
    EXPECT_EQ(maincpu_regs.pc & 0xffff, 0x3000u) << "the 8502 ran nothing meanwhile";

    uint8_t counted = c128mem_ram[0x2100];
    run_for(100);
    EXPECT_TRUE(z80_loop_suspended());
    EXPECT_GT(c128mem_ram[0x2100], counted) << "the count goes on from where it was";
    EXPECT_LT(c128mem_ram[0x2100], 200);

    // long enough for the rest of the count: the Z80 hands the bus back
    // and the 8502 waits in its JMP
    run_for(20000);
    EXPECT_FALSE(z80_loop_suspended());
    EXPECT_EQ(c128mem_ram[0x2100], 200);
    EXPECT_EQ(z80_regs.pc, 0x200b + HANDOVER.size());
    EXPECT_EQ(main_interrupt_status->pending & IK_CPU_SWITCH, 0u);
    EXPECT_GE(maincpu_regs.pc & 0xffff, 0x3000u);
    EXPECT_LE(maincpu_regs.pc & 0xffff, 0x3002u);
}

// Stopped and gone on in slices, the Z80 ends with the same count and
// registers as in one run.
TEST_F(Z80LoopEnd, SlicedRunEndsAsOneRun)
{
    run_for(20000);
    ASSERT_FALSE(z80_loop_suspended());
    CpuRegsZ80 regs = z80_regs;

    z80_regs.pc = 0x2000;
    z80_regs.sp = 0x3000;
    maincpu_regs.pc = 0x3000;
    c128mem_ram[0x2100] = 0;
    mmu_store(0xd500, 0xbf);
    select_z80();
    for (int slice = 0; slice < 100 && (slice == 0 || z80_loop_suspended()); slice++) {
        run_for(97);
    }
    ASSERT_FALSE(z80_loop_suspended());
    // both ended at the first loop end after the hand-over
    EXPECT_EQ(c128mem_ram[0x2100], 200);
    EXPECT_EQ(z80_regs.af, regs.af);
    EXPECT_EQ(z80_regs.hl, regs.hl);
    EXPECT_EQ(z80_regs.pc, regs.pc);
    EXPECT_EQ(z80_regs.sp, regs.sp);
    EXPECT_EQ(z80_regs.bc, regs.bc);
}

} // namespace

namespace {

// A program that walks the Z80's configurations: bank 1 with common RAM
// below and above, colour RAM, page zero and one, the BIOS, the $FF00
// register, and CIA 1's timer A sampled after each step (its count is the
// clock of the access) while the timer's IRQ is served at $0038.
std::vector<uint8_t> walk_program(void)
{
    const std::vector<uint8_t> sample = {0xed, 0x78, 0x77, 0x23}; // IN A,(C); LD (HL),A; INC HL
    std::vector<uint8_t> p = {
        0xf3,                                     // DI
        0x01, 0x06, 0xd5, 0x3e, 0x07, 0xed, 0x79, // RCR: bottom 16K common
        0x01, 0x04, 0xdc, 0x3e, 0x23, 0xed, 0x79, // timer A latch $0123
        0x0c, 0x3e, 0x01, 0xed, 0x79,             //
        0x0e, 0x0d, 0x3e, 0x81, 0xed, 0x79,       // its IRQ on
        0x0e, 0x0e, 0x3e, 0x11, 0xed, 0x79,       // started, continuous
        0x0e, 0x04,                               // BC = $DC04
        0x21, 0x00, 0x28,                         // LD HL,$2800
        0xed, 0x56, 0xfb,                         // IM 1; EI
    };
    auto add = [&p](std::vector<uint8_t> code) { p.insert(p.end(), code.begin(), code.end()); };
    add(sample);
    add({0x3e, 0x40, 0x32, 0x00, 0xff}); // bank 1 with I/O through $FF00
    add(sample);
    add({0x3e, 0x5a, 0x32, 0x00, 0x80, 0x3a, 0x01, 0x80, 0x77, 0x23}); // bank 1 RAM
    add(sample);
    add({0x3e, 0x07, 0x32, 0x05, 0x10, 0x3a, 0x05, 0x10, 0x77, 0x23}); // colour RAM
    add(sample);
    add({0x3a, 0x05, 0x00, 0x77, 0x23, 0x3a, 0x05, 0x01, 0x77, 0x23}); // pages zero and one
    add({0x32, 0x06, 0x00, 0x32, 0x06, 0x01});
    add({0x01, 0x06, 0xd5, 0x3e, 0x0f, 0xed, 0x79, 0x01, 0x04, 0xdc}); // both 16K common
    add({0x3a, 0x10, 0xc0, 0x77, 0x23, 0x32, 0x11, 0xc0});
    add(sample);
    add({0xf3, 0xaf, 0x32, 0x00, 0xff}); // DI; the BIOS with I/O, bank 0
    add({0x3a, 0x23, 0x01, 0x77, 0x23, 0x3a, 0x80, 0x0f, 0x77, 0x23, 0x32, 0x81, 0x0f});
    add(sample);
    add({0x3e, 0xbf, 0x32, 0x00, 0xff, 0xfb}); // RAM at 0, no I/O; EI
    add({0x16, 0x40});                         // LD D,$40
    add(sample);
    add({0x15, 0x20, 0xf9}); // DEC D; JR NZ,loop
    add({0xf3});
    add(HANDOVER);
    return p;
}

// At $0038: counts at $2FF0, acknowledges the CIA, EI, RETI.
const std::vector<uint8_t> WALK_IRQ = {0xf5, 0xc5, 0x01, 0x0d, 0xdc, 0xed, 0x78, 0x3a, 0xf0, 0x2f, 0x3c,
                                       0x32, 0xf0, 0x2f, 0xc1, 0xf1, 0xfb, 0xed, 0x4d};

struct WalkEnd {
    bool suspended;
    uint32_t start_clk;
    uint32_t clk;
    CpuRegsZ80 regs;
    std::vector<uint8_t> ram;
    std::vector<uint8_t> colour;
    uint8_t mmu[11];
};

class Z80Walk : public Z80Program {
protected:
    WalkEnd walk(uint32_t stretch, bool page_functions_only)
    {
        // the same machine for each walk: started again, with the same RAM
        TearDown();
        SetUp();
        WalkEnd end{};
        if (HasFatalFailure()) {
            return end;
        }
        cia1_setup_context();
        cia1_init();
        cia_reset(cia1_get_context());
        if (start_ram.empty()) {
            start_ram.assign(c128mem_ram, c128mem_ram + C128MEM_RAM_SIZE);
        }
        memcpy(c128mem_ram, start_ram.data(), C128MEM_RAM_SIZE);
        put(0x2000, walk_program());
        put(0x0038, WALK_IRQ);
        c128mem_ram[0x2ff0] = 0;
        vicii_clock_stretch = stretch;
        vicii_scale_remainder = 0;
        vicii_last_scaled_clk = maincpu_clk;
        end.start_clk = maincpu_clk;
        // bounded: a walk gone astray ends at a loop end
        loop_end_alarm = alarm_new(main_alarm_context, "LoopEnd", request_loop_end, nullptr);
        alarm_set(loop_end_alarm, maincpu_clk + 100000);
        z80_set_page_functions_only(page_functions_only);
        run(0x2000);
        z80_set_page_functions_only(false);
        end.suspended = z80_loop_suspended();
        alarm_destroy(loop_end_alarm);
        loop_end_alarm = nullptr;
        end.clk = maincpu_clk;
        end.regs = z80_regs;
        end.ram.assign(c128mem_ram, c128mem_ram + C128MEM_RAM_SIZE);
        end.colour.assign(c128mem_colorram, c128mem_colorram + 2 * C128MEM_COLORRAM_SIZE);
        for (int i = 0; i < 11; i++) {
            end.mmu[i] = mmu_register(i);
        }
        return end;
    }

    void TearDown() override
    {
        cia1_shutdown();
        Z80Program::TearDown();
    }

    std::vector<uint8_t> start_ram;
};

// The loop's direct paths and local clock against every access through the
// page functions on maincpu_clk: the same bytes, at the same clocks.
TEST_F(Z80Walk, DirectPathsRunAsThePageFunctions)
{
    for (uint32_t stretch : {1u, 2u, 3u}) {
        WalkEnd pages = walk(stretch, true);
        ASSERT_FALSE(HasFatalFailure());
        WalkEnd direct = walk(stretch, false);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(direct.start_clk, pages.start_clk) << "the same machine at the start";
        ASSERT_FALSE(pages.suspended) << stretch << ": the walk ends with its hand-over";
        ASSERT_FALSE(direct.suspended) << stretch << ": the walk ends with its hand-over";
        EXPECT_EQ(pages.regs.pc, 0x2000 + walk_program().size()) << stretch << ": the walk ran to its end";
        EXPECT_GE(pages.ram[0x2ff0], 2) << stretch << ": IRQs were served";
        EXPECT_EQ(pages.ram[0x10000 + 0x8000], 0x5a) << "bank 1 was written";
        EXPECT_EQ(direct.clk, pages.clk) << stretch;
        EXPECT_EQ(direct.ram[0x2ff0], pages.ram[0x2ff0]) << stretch;
        for (uint32_t a = 0x2800; a < 0x2900; a++) {
            ASSERT_EQ(direct.ram[a], pages.ram[a]) << stretch << ": sample at $" << std::hex << a;
        }
        EXPECT_TRUE(direct.ram == pages.ram) << stretch;
        EXPECT_TRUE(direct.colour == pages.colour) << stretch;
        EXPECT_EQ(memcmp(direct.mmu, pages.mmu, sizeof pages.mmu), 0) << stretch;
        EXPECT_EQ(direct.regs.af, pages.regs.af);
        EXPECT_EQ(direct.regs.bc, pages.regs.bc);
        EXPECT_EQ(direct.regs.de, pages.regs.de);
        EXPECT_EQ(direct.regs.hl, pages.regs.hl);
        EXPECT_EQ(direct.regs.sp, pages.regs.sp);
        EXPECT_EQ(direct.regs.pc, pages.regs.pc);
    }
}

} // namespace
