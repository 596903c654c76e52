// The program's own 8502 loop against the bounded passes in the whole
// machine: the loop compares the clock with one stop clock per pass and
// empties the stolen-cycle table lazily, the passes test the alarms, the
// pending word and the 2 MHz mode before every instruction. Under a
// program that keeps every source busy (CIA1 timer IRQs every 124 cycles,
// CIA2 timer NMIs that switch 2 MHz on and off, raster IRQs on a moving
// line, bad lines and eight sprites stealing cycles) both must make the
// same machine: an alarm every few hundred cycles notes the clock, the
// interrupt state, the stolen-cycle table and the program's pages, now and
// then all the RAM; both runs end with the same clock, registers and RAM.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/resources.h"
#include "core/vsync.h"
#include "machine/6502core.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "video/vicii.h"

namespace {

constexpr uint16_t PROGRAM = 0x2000;
constexpr uint16_t MAIN_LOOP = 0x2073;
constexpr uint32_t CHUNK = 311;     // cycles between two notes
constexpr uint32_t NOTES = 2600;    // some 40 frames
constexpr uint32_t RAM_EVERY = 64;  // notes between two RAM sums

// Run from $2000 by the test KERNAL.
const uint8_t program[] = {
    0x78,                               // SEI
    0xa9, 0x3e, 0x8d, 0x00, 0xff,       // LDA #$3E, STA $FF00: RAM, I/O
    0xa2, 0x05,                         // LDX #5
    0xbd, 0xdb, 0x20,                   // vec: LDA vectors,X
    0x9d, 0xfa, 0xff,                   //   STA $FFFA,X
    0xca, 0x10, 0xf7,                   //   DEX, BPL vec
    0xa9, 0x7f, 0x8d, 0x0d, 0xdc,       // LDA #$7F, STA $DC0D
    0x8d, 0x0d, 0xdd,                   // STA $DD0D
    0xad, 0x0d, 0xdc, 0xad, 0x0d, 0xdd, // LDA $DC0D, LDA $DD0D
    0xa9, 0x7b, 0x8d, 0x04, 0xdc,       // CIA1 timer A: 123
    0xa9, 0x00, 0x8d, 0x05, 0xdc,       //
    0xa9, 0x81, 0x8d, 0x0d, 0xdc,       // its interrupt on
    0xa9, 0x11, 0x8d, 0x0e, 0xdc,       // continuous, force load, start
    0xa9, 0xf3, 0x8d, 0x04, 0xdd,       // CIA2 timer A: 1011
    0xa9, 0x03, 0x8d, 0x05, 0xdd,       //
    0xa9, 0x81, 0x8d, 0x0d, 0xdd,       // its interrupt (NMI) on
    0xa9, 0x11, 0x8d, 0x0e, 0xdd,       // continuous, force load, start
    0xa9, 0x1b, 0x8d, 0x11, 0xd0,       // screen on: bad lines
    0xa9, 0x40, 0x8d, 0x12, 0xd0,       // raster compare line $40
    0xa9, 0xff, 0x8d, 0x15, 0xd0,       // eight sprites
    0xa2, 0x0e,                         // LDX #14
    0xa9, 0x60, 0x9d, 0x01, 0xd0,       // spr: LDA #$60, STA $D001,X
    0x8a, 0x0a, 0x0a, 0x0a,             //   TXA, ASL, ASL, ASL
    0x9d, 0x00, 0xd0,                   //   STA $D000,X
    0xca, 0xca, 0x10, 0xf0,             //   DEX, DEX, BPL spr
    0xa9, 0x0f, 0x8d, 0x19, 0xd0,       // LDA #$0F, STA $D019
    0xa9, 0x01, 0x8d, 0x1a, 0xd0,       // raster interrupt on
    0x58,                               // CLI
    0xe6, 0x20, 0xa6, 0x20,             // main: INC $20, LDX $20
    0xad, 0x12, 0xd0, 0x9d, 0x00, 0x40, //   LDA $D012, STA $4000,X
    0xad, 0x04, 0xdc, 0x9d, 0x00, 0x41, //   LDA $DC04, STA $4100,X
    0x8a, 0x65, 0x21, 0x85, 0x21,       //   TXA, ADC $21, STA $21
    0x4c, 0x73, 0x20,                   //   JMP main
    0x48, 0x8a, 0x48,                   // irq: PHA, TXA, PHA
    0xad, 0x0d, 0xdc,                   //   LDA $DC0D
    0xa6, 0x24, 0x9d, 0x00, 0x42,       //   LDX $24, STA $4200,X
    0xad, 0x19, 0xd0, 0x8d, 0x19, 0xd0, //   LDA $D019, STA $D019
    0x9d, 0x00, 0x43,                   //   STA $4300,X
    0xad, 0x12, 0xd0, 0x18, 0x69, 0x1d, //   LDA $D012, CLC, ADC #$1D
    0x8d, 0x12, 0xd0,                   //   STA $D012: the line moves on
    0xad, 0x04, 0xdc, 0x9d, 0x00, 0x44, //   LDA $DC04, STA $4400,X
    0xe6, 0x24, 0xd0, 0x02, 0xe6, 0x26, //   INC $24, BNE +2, INC $26
    0x68, 0xaa, 0x68, 0x40,             //   PLA, TAX, PLA, RTI
    0x48, 0x8a, 0x48,                   // nmi: PHA, TXA, PHA
    0xad, 0x0d, 0xdd,                   //   LDA $DD0D
    0xa6, 0x25, 0x9d, 0x00, 0x45,       //   LDX $25, STA $4500,X
    0xad, 0x30, 0xd0, 0x49, 0x01,       //   LDA $D030, EOR #1
    0x8d, 0x30, 0xd0,                   //   STA $D030: 2 MHz on or off
    0xad, 0x04, 0xdc, 0x9d, 0x00, 0x46, //   LDA $DC04, STA $4600,X
    0xe6, 0x25, 0xd0, 0x02, 0xe6, 0x27, //   INC $25, BNE +2, INC $27
    0x68, 0xaa, 0x68, 0x40,             //   PLA, TAX, PLA, RTI
    0xb8, 0x20, 0x00, 0x20, 0x8b, 0x20, // vectors: NMI, reset, IRQ
};
static_assert(sizeof program == 0xe1, "the vector table's address is in the program");

struct Note {
    uint32_t clk;
    uint32_t pending;
    uint32_t dma_entries;
    uint32_t irq_clk;
    uint32_t nmi_clk;
    int fast;
    uint32_t pages_sum; // zero page, stack and the program's trace pages
    uint32_t ram_sum;   // all 128 KB, every RAM_EVERY notes
};

// Where a run ends: the clock, the registers and the RAM.
struct End {
    uint32_t clk;
    CpuRegs6502 regs;
    uint32_t ram_sum;
};

bool own_loop;
std::vector<Note> notes;
Alarm *note_alarm;

uint32_t sum_of(uint32_t from, uint32_t to, uint32_t sum)
{
    for (uint32_t i = from; i < to; i++) {
        sum = sum * 31 + c128mem_ram[i];
    }
    return sum;
}

// An alarm: what it notes is the machine's at its cycle, however the CPU
// loop runs; in the own loop it also ends the loop.
void note_now(uint32_t offset, void *data)
{
    (void)data;
    const InterruptStatus *s = main_interrupt_status;
    Note n{};
    n.clk = maincpu_clk;
    n.pending = s->pending;
    n.dma_entries = s->num_dma_entries;
    n.irq_clk = s->irq_clk;
    n.nmi_clk = s->nmi_clk;
    n.fast = vicii_fast_mode;
    n.pages_sum = sum_of(0x4000, 0x4700, sum_of(0, 0x200, 0));
    n.ram_sum = notes.size() % RAM_EVERY == 0 ? sum_of(0, C128MEM_RAM_SIZE, 0) : 0;
    notes.push_back(n);
    alarm_set(note_alarm, maincpu_clk - offset + CHUNK);
    if (own_loop) {
        maincpu_request_loop_end();
    }
}

int fake_ticks;
int32_t fake_now(void) { return fake_ticks++; }
void fake_sleep(int32_t ticks) { fake_ticks += ticks; }

class MainCpuLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        ASSERT_FALSE(HasFatalFailure());
        std::string source = __FILE__;
        source.resize(source.rfind("tests/machine/"));
        std::string path = std::string(NUBO_TEST_IDLE_ROMS_DIR) + ":" + source + "data/C128";
        ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
        fake_ticks = 0;
        vsync_set_timer_hooks(fake_now, fake_sleep, 1000000);
        maincpu_clk = 0;
        test::WholeMachine::init(path.c_str());
        ASSERT_FALSE(HasFatalFailure());
        note_alarm = alarm_new(main_alarm_context, "Note", note_now, nullptr);
    }

    void TearDown() override
    {
        alarm_destroy(note_alarm);
        note_alarm = nullptr;
        test::WholeMachine::shut_down();
        vsync_set_timer_hooks(nullptr, nullptr, 0);
    }

    // The notes; both kinds of run end with passes to the same clock.
    std::vector<Note> run(bool own, End *end)
    {
        own_loop = own;
        notes.clear();
        memcpy(c128mem_ram + PROGRAM, program, sizeof program);
        memcpy(c128mem_ram + 0x0380, "NTPG", 4);
        c128mem_ram[0x0384] = PROGRAM & 0xff;
        c128mem_ram[0x0385] = PROGRAM >> 8;
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        // the same start in both: passes up to the program's main loop
        int passes = 0;
        while (maincpu_regs.pc != MAIN_LOOP && passes < 5000000) {
            maincpu_run_passes(1);
            passes++;
        }
        EXPECT_EQ(maincpu_regs.pc, MAIN_LOOP) << "the program did not start";
        alarm_set(note_alarm, maincpu_clk + CHUNK);
        uint32_t end_clk = maincpu_clk + (NOTES + 1) * CHUNK;
        if (own) {
            while (notes.size() < NOTES) {
                maincpu_loop_continue();
            }
            alarm_unset(note_alarm);
        } else {
            while (notes.size() < NOTES) {
                maincpu_run_passes(1);
            }
            alarm_unset(note_alarm);
        }
        while (maincpu_clk < end_clk) {
            maincpu_run_passes(1);
        }
        end->clk = maincpu_clk;
        end->regs = maincpu_regs;
        end->ram_sum = sum_of(0, C128MEM_RAM_SIZE, 0);
        return notes;
    }
};

TEST_F(MainCpuLoop, OwnLoopMakesTheMachineOfTheBoundedPasses)
{
    // what a new machine keeps from the last one comes from runs of the
    // same length in both
    End end_passes;
    End end_own;
    run(true, &end_own);
    TearDown();
    SetUp();
    std::vector<Note> passes = run(false, &end_passes);
    TearDown();
    SetUp();
    std::vector<Note> own = run(true, &end_own);

    // the program ran every source: IRQs, NMIs, both speeds, stolen cycles
    EXPECT_GT(c128mem_ram[0x24] + 256u * c128mem_ram[0x26], 4000u) << "IRQs";
    EXPECT_GT(c128mem_ram[0x25] + 256u * c128mem_ram[0x27], 500u) << "NMIs";
    int fast = 0;
    int dma = 0;
    for (const Note &n : own) {
        fast += n.fast != 0;
        dma += n.dma_entries != 0;
    }
    EXPECT_GT(fast, static_cast<int>(NOTES / 4));
    EXPECT_LT(fast, static_cast<int>(NOTES * 3 / 4));
    EXPECT_GT(dma, 0);

    ASSERT_EQ(own.size(), passes.size());
    for (size_t i = 0; i < own.size(); i++) {
        const Note &a = own[i];
        const Note &b = passes[i];
        SCOPED_TRACE("note " + std::to_string(i));
        ASSERT_EQ(a.clk, b.clk);
        ASSERT_EQ(a.pending, b.pending);
        ASSERT_EQ(a.dma_entries, b.dma_entries);
        ASSERT_EQ(a.irq_clk, b.irq_clk);
        ASSERT_EQ(a.nmi_clk, b.nmi_clk);
        ASSERT_EQ(a.fast, b.fast);
        ASSERT_EQ(a.pages_sum, b.pages_sum);
        ASSERT_EQ(a.ram_sum, b.ram_sum);
    }
    EXPECT_EQ(end_own.clk, end_passes.clk);
    EXPECT_EQ(end_own.ram_sum, end_passes.ram_sum);
    EXPECT_EQ(end_own.regs.pc, end_passes.regs.pc);
    EXPECT_EQ(end_own.regs.a, end_passes.regs.a);
    EXPECT_EQ(end_own.regs.x, end_passes.regs.x);
    EXPECT_EQ(end_own.regs.y, end_passes.regs.y);
    EXPECT_EQ(end_own.regs.sp, end_passes.regs.sp);
    EXPECT_EQ(cpu6502_compose_status(end_own.regs), cpu6502_compose_status(end_passes.regs));
}

} // namespace
