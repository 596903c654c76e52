// The drive CPU: the clock-ratio tables, the catch-up in chunks with its
// carried fraction, the fetch window derived from the installed page
// functions, the idle trap and the V flag tied to byte-ready.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "machine/6502core.h"
#include "core/snapshot.h"
#include "drive/rotation.h"
#include "tests/drive/drivetest.h"
#include "tests/support/testsupport.h"

using namespace drivetest;

namespace {

class DriveCpu : public ::testing::Test {
protected:
    void SetUp() override
    {
        start(0);
        drive_set_machine_parameter(985248);
    }
    void TearDown() override
    {
        drive_set_machine_parameter(985248);
        stop();
    }

    DriveCpuContext *cpu() { return unit8()->cpu; }
    // Drive time the chunks have covered: the clock less the overrun.
    uint32_t covered() { return *unit8()->clk - cpu()->last_exc_cycles; }

    // Puts code into drive RAM and starts the CPU on it.
    void run_code_at(uint16_t pc)
    {
        cpu()->regs.pc = pc;
        drivecpu_set_bank_base(unit8());
    }
};

TEST_F(DriveCpu, ClockRatioTablesByVideoTimingAndDriveClock)
{
    struct Case {
        int cycles_per_second;
        int mhz;
        uint32_t sync;
        uint32_t conv;
        uint32_t frac;
    };
    const Case cases[] = {
        {985248, 1, 66517, 4157, 20480},
        {985248, 2, 66517, 8314, 40960},
        {1022730, 1, 64079, 4004, 61440},
        {1022730, 2, 64079, 8009, 57344},
    };
    for (const Case &c : cases) {
        drive_set_machine_parameter(c.cycles_per_second);
        unit8()->drive->clock_frequency = c.mhz;
        drivecpu_set_clk_ratio(unit8());
        EXPECT_EQ(drive_sync_factor, c.sync);
        EXPECT_EQ(unit8()->cpu_memory->clk_conv[4096], c.conv) << c.cycles_per_second << " " << c.mhz;
        EXPECT_EQ(unit8()->cpu_memory->clk_frac[4096], c.frac) << c.cycles_per_second << " " << c.mhz;
    }
    unit8()->drive->clock_frequency = 1;
    drivecpu_set_clk_ratio(unit8());
}

TEST_F(DriveCpu, ThousandMainCyclesMake1014DriveCyclesThen1015)
{
    cpu()->cycle_accum = 0;
    uint32_t before = covered();
    run(1000, 1000);
    EXPECT_EQ(covered() - before, 1014u);
    EXPECT_EQ(cpu()->cycle_accum, 63496u);
    before = covered();
    run(1000, 1000);
    EXPECT_EQ(covered() - before, 1015u);
}

TEST_F(DriveCpu, OneLongCatchUpEqualsManySmallOnes)
{
    struct Case {
        int cycles_per_second;
        int mhz;
        uint32_t step;
    };
    const Case cases[] = {
        {985248, 1, 10000}, {985248, 1, 1000}, {985248, 1, 7},    {985248, 1, 4097},
        {985248, 2, 10000}, {985248, 2, 333},  {1022730, 1, 10000}, {1022730, 1, 1},
        {1022730, 2, 4096}, {1022730, 2, 999},
    };
    for (const Case &c : cases) {
        drive_set_machine_parameter(c.cycles_per_second);
        unit8()->drive->clock_frequency = c.mhz;
        drivecpu_set_clk_ratio(unit8());
        const uint64_t ratio = static_cast<uint64_t>(c.mhz) * drive_sync_factor;
        const uint32_t accum = cpu()->cycle_accum;
        const uint32_t before = covered();
        run(10000, c.step);
        const uint64_t total = accum + 10000 * ratio;
        EXPECT_EQ(covered() - before, static_cast<uint32_t>(total >> 16)) << c.cycles_per_second << "/" << c.mhz
                                                                          << " step " << c.step;
        EXPECT_EQ(cpu()->cycle_accum, static_cast<uint32_t>(total & 0xffff));
    }
    unit8()->drive->clock_frequency = 1;
    drivecpu_set_clk_ratio(unit8());
}

TEST_F(DriveCpu, ATargetNotAheadRunsNothing)
{
    const uint32_t clk = *unit8()->clk;
    drivecpu_execute(unit8(), maincpu_clk - 50);
    EXPECT_EQ(*unit8()->clk, clk);
    EXPECT_EQ(cpu()->last_clk, maincpu_clk - 50);
    drivecpu_execute(unit8(), maincpu_clk);
    EXPECT_GT(*unit8()->clk, clk) << "the 50 cycles are run after all";
}

// The window comes from the functions installed: RAM expansions at $8000
// are fetched from the expansion, not from the ROM below them.
TEST_F(DriveCpu, CodeInTheExpansionAt8000RunsFromTheExpansion)
{
    ASSERT_EQ(resources_set_int("Drive8RAM8000", 1), 0);
    uint8_t *block = unit8()->drive->drive_ram8;
    ASSERT_NE(block, nullptr);
    const uint8_t code[] = {0xa9, 0x42, 0x8d, 0x50, 0x02, 0x4c, 0x05, 0x80}; // LDA #$42 STA $0250 JMP *
    memcpy(block, code, sizeof code);
    ram()[0x250] = 0;
    run_code_at(0x8000);
    EXPECT_EQ(cpu()->fetch_ptr, block);
    run(200);
    EXPECT_EQ(ram()[0x250], 0x42);
    ASSERT_EQ(resources_set_int("Drive8RAM8000", 0), 0);
}

TEST_F(DriveCpu, FetchWindowStaysInsideItsBlock)
{
    struct Case {
        uint16_t pc;
        const uint8_t *block;
        uint32_t start;
        uint32_t size;
    };
    const uint8_t *dram = ram();
    const uint8_t *rom = unit8()->drive->rom;
    const Case cases[] = {
        {0x0010, dram, 0x0000, 0x00fe},   // the zero page has functions of its own
        {0x0300, dram + 0x100, 0x0100, 0x06fe},
        {0x2345, dram, 0x2000, 0x07fe},   // the mirror at $2000
        {0x6123, dram, 0x6000, 0x07fe},
        {0xc000, rom, 0x8000, 0x7ffe},
        {0x1800, nullptr, 0, 0},          // VIA1: no window
        {0x1234, nullptr, 0, 0},          // open bus
    };
    for (const Case &c : cases) {
        run_code_at(c.pc);
        EXPECT_EQ(cpu()->fetch_ptr, c.block) << std::hex << c.pc;
        EXPECT_EQ(cpu()->fetch_start, c.start) << std::hex << c.pc;
        EXPECT_EQ(cpu()->fetch_size, c.size) << std::hex << c.pc;
    }
    drivecpu_toggle_watchpoints(1, unit8());
    run_code_at(0x0300);
    EXPECT_EQ(cpu()->fetch_ptr, nullptr) << "watched reads go through the tables";
    drivecpu_toggle_watchpoints(0, unit8());
}

TEST_F(DriveCpu, CodeRunsThroughTheRamMirror)
{
    const uint8_t code[] = {0xee, 0x51, 0x02, 0x4c, 0x03, 0x23}; // INC $0251 JMP $2303
    memcpy(ram() + 0x300, code, sizeof code);
    ram()[0x251] = 0;
    run_code_at(0x2300);
    run(100);
    EXPECT_EQ(ram()[0x251], 1);
}

TEST_F(DriveCpu, BvcSeesByteReadyOnlyWhileTheDiskTurns)
{
    // CLV; BVC *; INC $0260; JMP *
    const uint8_t code[] = {0xb8, 0x50, 0xfe, 0xee, 0x60, 0x02, 0x4c, 0x06, 0x05};
    memcpy(ram() + 0x500, code, sizeof code);
    ram()[0x260] = 0;
    DriveState *drive = unit8()->drive;
    drive->byte_ready_active = 0x02; // motor off
    run_code_at(0x500);
    run(20000);
    EXPECT_EQ(ram()[0x260], 0);
    drive->byte_ready_active = DRIVE_BYTE_READY_ROTATING;
    run(200);
    EXPECT_EQ(ram()[0x260], 1);
}

std::string jam_text;
int jam_calls;
int jam_answer;
int record_jam(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char text[128];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    jam_text = text;
    jam_calls++;
    return jam_answer;
}

TEST_F(DriveCpu, AJamAsksEachTimeItIsFetched)
{
    ram()[0x500] = 0x02;
    jam_calls = 0;
    jam_answer = 0;
    drivecpu_set_jam_query(record_jam);
    run_code_at(0x500);
    const uint32_t clk = *unit8()->clk;
    run(10, 10);
    EXPECT_EQ(jam_text, "  1541 CPU: JAM at $0500  ");
    EXPECT_GT(jam_calls, 5) << "go on: one cycle, and the same opcode again";
    EXPECT_EQ(cpu()->regs.pc, 0x500u);
    EXPECT_LE(*unit8()->clk - clk, 12u);
    drivecpu_set_jam_query(nullptr);
    run_code_at(0xc000);
}

TEST_F(DriveCpu, SnapshotBringsBackRegistersClocksAndRam)
{
    run(5000);
    test::TempDir dir;
    const std::string path = dir.file("cpu.ysf");
    Snapshot *out = snapshot_create(path.c_str(), 1, 0, "C128");
    ASSERT_NE(out, nullptr);
    const CpuRegs6502 regs = cpu()->regs;
    const uint32_t clk = *unit8()->clk;
    const uint32_t accum = cpu()->cycle_accum;
    ram()[0x700] = 0x5e;
    ASSERT_EQ(drivecpu_snapshot_write_module(unit8(), out), 0);
    ASSERT_EQ(snapshot_close(out), 0);

    run(3000);
    ram()[0x700] = 0;
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *in = snapshot_open(path.c_str(), &major, &minor, "C128");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(drivecpu_snapshot_read_module(unit8(), in), 0);
    snapshot_close(in);
    EXPECT_EQ(*unit8()->clk, clk);
    EXPECT_EQ(cpu()->regs.pc, regs.pc);
    EXPECT_EQ(cpu()->regs.a, regs.a);
    EXPECT_EQ(cpu()->regs.sp, regs.sp);
    EXPECT_EQ(cpu6502_compose_status(cpu()->regs), cpu6502_compose_status(regs));
    EXPECT_EQ(cpu()->cycle_accum, accum);
    EXPECT_EQ(ram()[0x700], 0x5e);
    EXPECT_EQ(cpu()->int_status->pending & IK_RESET, 0u) << "no reset waits after the undump";
    drivecpu_resync(unit8());
    run(1000);
}


// What a run leaves that a BVC * spin could get wrong, at the end of each
// stretch: the CPU, its opcode word, where the disk stands and its last
// look; and the RAM and every VIA2 read with its clock.
struct SpinRun {
    std::vector<uint32_t> states;
    std::vector<uint8_t> ram;
    std::vector<uint32_t> via2;

    bool operator==(const SpinRun &) const = default;
};

std::vector<uint32_t> *via2_trace;
DriveReadFn via2_read;

uint8_t trace_via2(DriveContext *drive, uint16_t address)
{
    const uint8_t value = via2_read(drive, address);
    via2_trace->push_back(*drive->clk);
    via2_trace->push_back(static_cast<uint32_t>((address & 0x0f) << 8 | value));
    return value;
}

void note_state(std::vector<uint32_t> &states)
{
    const CpuState c = cpu_state(unit8());
    const HeadState h = head_state(0);
    const DriveState *d = unit8()->drive;
    for (uint32_t v : {c.clk, c.last_clk, c.cycle_accum, c.last_exc, c.pc, c.a, c.x, c.y, c.sp, c.p,
                       unit8()->cpu->last_opcode_info, d->rotation_poll_clk, static_cast<uint32_t>(d->rotation_polled),
                       d->rotation_from, d->rotation_due, h.head_offset, h.accum_bits,
                       static_cast<uint32_t>(h.byte_ready_level)}) {
        states.push_back(v);
    }
}

// The IRQ vector at $0600, in the ROM image (the snapshot sets it again).
void irq_to_ram(void)
{
    unit8()->drive->rom[0x7ffe] = 0x00;
    unit8()->drive->rom[0x7fff] = 0x06;
}

// The DOS's byte-ready spin under a VIA1 timer interrupt, run in steps of
// step main cycles from the state saved in file; watched, every fetch and
// read goes through the tables (no fetch window), one instruction at a time.
SpinRun run_spin(const std::string &file, uint32_t main_clk, uint32_t step, bool watched)
{
    SpinRun out{};
    EXPECT_EQ(load_drive_snapshot(file), 0);
    irq_to_ram();
    // the disk turns with byte-ready on, whatever VIA2's undump made of it
    unit8()->drive->byte_ready_active = DRIVE_BYTE_READY_ROTATING;
    maincpu_clk = main_clk;
    drivecpu_toggle_watchpoints(watched ? 1 : 0, unit8());
    EXPECT_EQ(unit8()->cpu->fetch_ptr == nullptr, watched);
    DriveCpuMemory *mem = unit8()->cpu_memory;
    via2_read = mem->read_func[0x1c];
    via2_trace = &out.via2;
    for (unsigned int page = 0x1c; page < 0x20; page++) {
        mem->read_func[page] = trace_via2;
    }
    for (int stretch = 0; stretch < 12; stretch++) {
        run(5000, step);
        note_state(out.states);
    }
    for (unsigned int page = 0x1c; page < 0x20; page++) {
        mem->read_func[page] = via2_read;
    }
    via2_trace = nullptr;
    drivecpu_toggle_watchpoints(0, unit8());
    out.ram.assign(ram(), ram() + 0x800);
    return out;
}

// The byte-ready spin of loop (at $051B, its end jumping back there) run
// through the tables alone and in steps from one cycle to long catch-ups,
// with a VIA1 timer's interrupt cutting into it, at 1 and 2 MHz: the same
// states, RAM and VIA2 reads.
void expect_spin_as_single_turns(const std::vector<uint8_t> &loop)
{
    // SEI; VIA1 IER $7F, $C0; ACR $40 (T1 free-running); T1 = latch; CLI
    // irq: PHA; TXA; PHA; LDA $1804 (its count says when); LDX $0263;
    //      STA $0700,X; INC $0263; PLA; TAX; PLA; RTI
    const uint8_t setup[] = {0x78, 0xa9, 0x7f, 0x8d, 0x0e, 0x18, 0xa9, 0xc0, 0x8d, 0x0e, 0x18, 0xa9, 0x40, 0x8d,
                             0x0b, 0x18, 0xa9, 0x00, 0x8d, 0x04, 0x18, 0xa9, 0x00, 0x8d, 0x05, 0x18, 0x58};
    const uint8_t irq[] = {0x48, 0x8a, 0x48, 0xad, 0x04, 0x18, 0xae, 0x63, 0x02, 0x9d,
                           0x00, 0x07, 0xee, 0x63, 0x02, 0x68, 0xaa, 0x68, 0x40};
    struct Case {
        int two_mhz;
        uint16_t latch;
    };
    const Case cases[] = {{0, 1234}, {0, 97}, {1, 1234}, {1, 131}};
    uint8_t *rom = unit8()->drive->rom;
    const uint8_t vector[2] = {rom[0x7ffe], rom[0x7fff]};
    irq_to_ram();
    DriveState *drive = unit8()->drive;
    test::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.two_mhz ? "2" : "1") << " MHz, latch " << c.latch);
        drivecpu_set_1mhz_2mhz(c.two_mhz, unit8());
        memcpy(ram() + 0x500, setup, sizeof setup);
        memcpy(ram() + 0x500 + sizeof setup, loop.data(), loop.size());
        ram()[0x500 + 17] = static_cast<uint8_t>(c.latch);
        ram()[0x500 + 22] = static_cast<uint8_t>(c.latch >> 8);
        memcpy(ram() + 0x600, irq, sizeof irq);
        ram()[0x260] = 0;
        ram()[0x263] = 0;
        drive->byte_ready_active = DRIVE_BYTE_READY_ROTATING;
        unit8()->cpu->regs.pc = 0x500;
        drivecpu_set_bank_base(unit8());
        run(3000, 1);
        const std::string file = save_drive_snapshot(dir.file("spin.ysf"), 0, 0);
        const uint32_t main_clk = maincpu_clk;

        const SpinRun single = run_spin(file, main_clk, 1000, true);
        EXPECT_GT(single.via2.size(), 20u) << "the spin saw bytes";
        EXPECT_GT(single.ram[0x263], 10) << "the timer cut into it";
        for (uint32_t step : {5000u, 333u, 4u, 1u}) {
            const SpinRun chunked = run_spin(file, main_clk, step, false);
            EXPECT_EQ(chunked.states, single.states) << "step " << step;
            EXPECT_EQ(chunked.ram, single.ram) << "step " << step;
            EXPECT_EQ(chunked.via2.size(), single.via2.size()) << "step " << step;
            EXPECT_TRUE(chunked.via2 == single.via2) << "step " << step;
        }
    }
    rom[0x7ffe] = vector[0];
    rom[0x7fff] = vector[1];
    drivecpu_set_1mhz_2mhz(0, unit8());
    unit8()->cpu->regs.pc = 0xc000;
    drivecpu_set_bank_base(unit8());
    drivecpu_trigger_reset(0);
    run(20000);
}

// The turns of BVC * made at once, with the CLV and LDA abs after it, land
// where the single turns land.
TEST_F(DriveCpu, AByteReadySpinInLongCatchUpsRunsAsOneTurnAtATime)
{
    // loop: BVC *; CLV; LDA $1C01; INC $0260; JMP loop
    expect_spin_as_single_turns({0x50, 0xfe, 0xb8, 0xad, 0x01, 0x1c, 0xee, 0x60, 0x02, 0x4c, 0x1b, 0x05});
}

// The same for the loops a DOS reads with, and for what may follow the
// spin other than CLV and LDA abs.
TEST_F(DriveCpu, AByteReadySpinFollowedByOtherCodeRunsAsOneTurnAtATime)
{
    // loop: BVC *; CLV; LDA $1C01; STA $0400,Y; INY; INC $0260; JMP loop
    expect_spin_as_single_turns(
        {0x50, 0xfe, 0xb8, 0xad, 0x01, 0x1c, 0x99, 0x00, 0x04, 0xc8, 0xee, 0x60, 0x02, 0x4c, 0x1b, 0x05});
    // loop: BVC *; CLV; LDX $1C01; INC $0260; JMP loop
    expect_spin_as_single_turns({0x50, 0xfe, 0xb8, 0xae, 0x01, 0x1c, 0xee, 0x60, 0x02, 0x4c, 0x1b, 0x05});
    // loop: BVC *; LDA $1C01; CLV; INC $0260; JMP loop
    expect_spin_as_single_turns({0x50, 0xfe, 0xad, 0x01, 0x1c, 0xb8, 0xee, 0x60, 0x02, 0x4c, 0x1b, 0x05});
    // loop: BVC *; CLV; LDA $0260; CLC; ADC #1; STA $0260; LDA $1C01; JMP loop
    expect_spin_as_single_turns({0x50, 0xfe, 0xb8, 0xad, 0x60, 0x02, 0x18, 0x69, 0x01, 0x8d, 0x60, 0x02, 0xad,
                                 0x01, 0x1c, 0x4c, 0x1b, 0x05});
}
} // namespace

class DriveIdleTrap : public ::testing::Test {
protected:
    void SetUp() override { start(2); }
    void TearDown() override { stop(); }
};

static uint32_t alarm_clock;
static Alarm *test_alarm;
static void note_alarm(uint32_t, void *data)
{
    alarm_clock = *static_cast<uint32_t *>(data);
    alarm_unset(test_alarm);
}

TEST_F(DriveIdleTrap, TrapIdleLandsOnTheNextAlarm)
{
    DriveState *drive = unit8()->drive;
    EXPECT_EQ(drive->rom[0xec9b - 0x8000], 0x00);
    EXPECT_EQ(drive->rom[0xeae4 - 0x8000], 0xea);

    test_alarm = alarm_new(unit8()->cpu->alarm_context, "IdleTest", note_alarm, unit8()->clk);
    for (uint32_t distance : {500u, 777u, 1234u}) {
        const uint32_t due = *unit8()->clk + distance;
        alarm_set(test_alarm, due);
        alarm_clock = 0;
        run(2000, 2000);
        EXPECT_EQ(alarm_clock, due) << distance;
    }
    EXPECT_GE(unit8()->cpu->regs.pc, 0xebffu);
    EXPECT_LE(unit8()->cpu->regs.pc, 0xec9bu);
}

TEST_F(DriveIdleTrap, AnotherIdleMethodPutsTheRomBytesBack)
{
    DriveState *drive = unit8()->drive;
    ASSERT_EQ(resources_set_int("Drive8IdleMethod", 1), 0);
    EXPECT_EQ(drive->rom[0xec9b - 0x8000], 0x4c) << "JMP $EBFF";
    EXPECT_EQ(drive->rom[0xec9c - 0x8000], 0xff);
    ASSERT_EQ(resources_set_int("Drive8IdleMethod", 2), 0);
    EXPECT_EQ(drive->rom[0xec9b - 0x8000], 0x00);
    EXPECT_EQ(resources_set_int("Drive8IdleMethod", 3), -1);
}
