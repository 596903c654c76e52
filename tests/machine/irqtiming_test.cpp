// Interrupt timing against the chips, over the real memory map with CIA1 on
// the IRQ line and CIA2 on the NMI line, with small programs of our own:
// - an ICR read around a timer underflow, on both CIAs: whether the
//   interrupt is taken, when, and what the reads return, also against the
//   cycle-by-cycle CIA model of the tests;
// - a BRK in whose cycles CIA2's NMI (or CIA1's IRQ) becomes due: the handler
//   that runs, the clock it is entered at, the stacked return address and
//   the B flag of the pushed status.
//
// Timers run one-shot with force load (CRA $19): a start stored when the
// store's instruction ends at clock S underflows once, at S + latch + 2, and
// the line follows at S + latch + 3.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/interrupt.h"
#include "core/machine.h"
#include "machine/6502core.h"
#include "machine/c128mem.h"
#include "machine/cia.h"
#include "machine/cia1.h"
#include "machine/cia2.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/machine/cia_reference.h"
#include "tests/machine/ciamachine.h"

namespace {

constexpr uint8_t P_B = 0x10;
constexpr uint8_t P_I = 0x04;

using test::poke;

uint8_t peek(uint16_t address) { return c128mem_read(address); }

struct Machine {
    Machine() { test::start_cia_machine(true); }

    ~Machine()
    {
        cia2_shutdown();
        cia1_shutdown();
        machine_main_alarms_shutdown();
        c128mem_initialize_memory();
        maincpu_int_status_free();
    }

    // Passes until PC is at pc (at most limit passes); false if it never is.
    bool run_to(uint32_t pc, int limit = 200)
    {
        while (maincpu_regs.pc != pc) {
            if (limit-- == 0) {
                return false;
            }
            maincpu_run_passes(1);
        }
        return true;
    }
};

uint8_t hi(uint16_t a) { return static_cast<uint8_t>(a >> 8); }

// The start of a one-shot timer A interrupt on the CIA at base (page $DC or
// $DD), from $1000: the instruction that stores the start ends at the clock
// returned by start_timer, with PC at $1014.
//   1000 LDA #$81      ; timer A interrupt on
//   1002 STA base+$0D
//   1005 LDA #latch
//   1007 STA base+$04
//   100A LDA #$00
//   100C STA base+$05
//   100F LDA #$19      ; start, one-shot, force load
//   1011 STA base+$0E
void poke_timer_start(uint16_t base, uint8_t latch)
{
    poke(0x1000, {
                     0xa9, 0x81,                                         // LDA #$81
                     0x8d, static_cast<uint8_t>(base + 0x0d), hi(base), // STA ICR
                     0xa9, latch,                                        // LDA #latch
                     0x8d, static_cast<uint8_t>(base + 0x04), hi(base), // STA TA LO
                     0xa9, 0x00,                                         // LDA #$00
                     0x8d, static_cast<uint8_t>(base + 0x05), hi(base), // STA TA HI
                     0xa9, 0x19,                                         // LDA #$19
                     0x8d, static_cast<uint8_t>(base + 0x0e), hi(base), // STA CRA
                 });
}

// Runs up to $1014; the clock then is the end of the starting store's
// instruction (S above).
uint32_t start_timer(Machine &m)
{
    EXPECT_TRUE(m.run_to(0x1014));
    return maincpu_clk;
}

// --- an ICR read around the underflow

TEST(IrqTiming, IcrReadAroundTheUnderflowOnBothCias)
{
    // The program reads the ICR at S + 7 (R) and again later; the handler of
    // either interrupt counts, reads the ICR and returns.
    //   1014 NOP, NOP
    //   1016 LDA base+$0D  ; its read at S + 7
    //   1019 STA $0300
    //   101C NOP x 8
    //   1024 LDA base+$0D  ; the next read of the program
    //   1027 STA $0301
    //   102A JMP $102A
    //   2000 INC $0303     ; interrupts taken
    //   2003 LDX base+$0D  ; X: the program's A stays
    //   2006 STX $0302
    //   2009 RTI
    // The underflow U = S + latch + 2, so U - R = latch - 5.
    struct Row {
        int delay; // U - R
        uint8_t first;
        uint8_t taken_irq, taken_nmi; // interrupts taken on CIA1, on CIA2
        uint8_t handler_read;         // what the handler read (when taken)
        uint8_t next;                 // the program's next read
    };
    const Row rows[] = {
        // before: the line rises at U + 1 and the handler takes the flags
        {3, 0x00, 1, 1, 0x81, 0x00},
        {2, 0x00, 1, 1, 0x81, 0x00},
        // the cycle before: the same, the read changes nothing of the flag
        // set in the next cycle
        {1, 0x00, 1, 1, 0x81, 0x00},
        // in the cycle of the underflow: the flag without bit 7, cleared by
        // the read; the line never rises, on either CIA
        {0, 0x01, 0, 0, 0x00, 0x00},
        // after: the flags with bit 7, the line held one cycle
        {-1, 0x81, 0, 1, 0x00, 0x00},
        {-2, 0x81, 0, 1, 0x00, 0x00},
    };
    for (uint16_t base : {uint16_t(0xdc00), uint16_t(0xdd00)}) {
        const bool nmi = base == 0xdd00;
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << (nmi ? "CIA2" : "CIA1") << ", U - R = " << row.delay);
            Machine m;
            const uint8_t icr_lo = static_cast<uint8_t>(base + 0x0d);
            poke_timer_start(base, static_cast<uint8_t>(row.delay + 5));
            poke(0x1014, {
                             0xea, 0xea,                   // NOP, NOP
                             0xad, icr_lo, hi(base),       // LDA ICR
                             0x8d, 0x00, 0x03,             // STA $0300
                             0xea, 0xea, 0xea, 0xea,       // NOP x 8
                             0xea, 0xea, 0xea, 0xea,       //
                             0xad, icr_lo, hi(base),       // LDA ICR
                             0x8d, 0x01, 0x03,             // STA $0301
                             0x4c, 0x2a, 0x10,             // JMP $102A
                         });
            poke(0x2000, {
                             0xee, 0x03, 0x03,             // INC $0303
                             0xae, icr_lo, hi(base),       // LDX ICR
                             0x8e, 0x02, 0x03,             // STX $0302
                             0x40,                         // RTI
                         });
            poke(0x0300, {0xee, 0xee, 0xee, 0x00});
            poke(0xfffa, {0x00, 0x20});
            poke(0xfffe, {0x00, 0x20});

            const uint32_t U = start_timer(m) + row.delay + 5 + 2;
            CiaContext *cia = nmi ? cia2_get_context() : cia1_get_context();
            ASSERT_TRUE(m.run_to(0x102a));
            // the program's first read was at S + 7, whatever came after it
            uint8_t taken = nmi ? row.taken_nmi : row.taken_irq;
            EXPECT_EQ(peek(0x0300), row.first);
            EXPECT_EQ(peek(0x0303), taken) << "interrupts taken";
            if (taken) {
                EXPECT_EQ(peek(0x0302), row.handler_read);
                EXPECT_EQ(nmi ? main_interrupt_status->nmi_clk : main_interrupt_status->irq_clk, U + 1)
                    << "the line a cycle after the underflow";
            }
            EXPECT_EQ(peek(0x0301), row.next);
            EXPECT_EQ(cia->irq_line, 0);
            EXPECT_EQ(main_interrupt_status->pending & (IK_IRQ | IK_NMI), 0u);
        }
    }
}

// A read that returns $00 in the cycle before the underflow neither clears
// the flag set in the next cycle nor holds the line back, on CIA2 as on CIA1
// (with I set, CIA1's flag and line stay for the program to see).
TEST(IrqTiming, ReadInTheCycleBeforeLeavesTheFlagAndTheLine)
{
    for (uint16_t base : {uint16_t(0xdc00), uint16_t(0xdd00)}) {
        const bool nmi = base == 0xdd00;
        SCOPED_TRACE(nmi ? "CIA2" : "CIA1");
        Machine m;
        const uint8_t icr_lo = static_cast<uint8_t>(base + 0x0d);
        // continuous timer A, latch 8: STA CRA with $11 ends at S, the
        // underflows come at S + 10, S + 19, ...; the read at S + 9
        //   1000-1011 as poke_timer_start with latch 8, CRA $11
        //   1014 NOP, NOP, NOP
        //   1017 LDA base+$0D ; its read at S + 9
        //   101A SEI
        //   101B JMP $101B
        //   3000 JMP $3000     ; the NMI handler
        poke_timer_start(base, 8);
        poke(0x1010, {0x11});
        poke(0x1014, {
                         0xea, 0xea, 0xea,             // NOP x 3
                         0xad, icr_lo, hi(base),       // LDA ICR
                         0x78,                         // SEI
                         0x4c, 0x1b, 0x10,             // JMP $101B
                     });
        poke(0x3000, {0x4c, 0x00, 0x30});
        poke(0xfffa, {0x00, 0x30});
        const uint32_t S = start_timer(m);
        while (maincpu_clk < S + 13) {
            maincpu_run_passes(1);
        }
        EXPECT_EQ(maincpu_regs.a, 0x00);
        if (nmi) {
            ASSERT_TRUE(m.run_to(0x3000, 20)) << "the NMI taken";
        }
        CiaContext *cia = nmi ? cia2_get_context() : cia1_get_context();
        EXPECT_EQ(cia->icr_read_clk, S + 9);
        EXPECT_EQ(cia->irq_line, 1);
        EXPECT_EQ(cia->icr_flags, 0x81);
        if (nmi) {
            EXPECT_EQ(main_interrupt_status->nmi_clk, S + 11);
        } else {
            EXPECT_TRUE(main_interrupt_status->pending & IK_IRQ);
            EXPECT_EQ(main_interrupt_status->irq_clk, S + 11);
        }
    }
}

// --- the same reads against the cycle-by-cycle model

// Every access of the CPU to the CIA's page, with the owner clock it came at.
struct CiaAccess {
    bool store;
    int reg;
    uint8_t value;
    uint32_t clock;
    int rmw;
};

std::vector<CiaAccess> cia_accesses;
MemReadFunc recorded_read;
MemStoreFunc recorded_store;

uint8_t record_read(uint16_t address)
{
    uint8_t v = recorded_read(address);
    cia_accesses.push_back({false, address & 0x0f, v, maincpu_clk, 0});
    return v;
}

void record_store(uint16_t address, uint8_t value)
{
    cia_accesses.push_back({true, address & 0x0f, value, maincpu_clk, maincpu_rmw_flag});
    recorded_store(address, value);
}

TEST(IrqTiming, IcrReadAtEachCycleAroundTheUnderflowAgainstTheModel)
{
    // The program of IcrReadAroundTheUnderflowOnBothCias, its first read at
    // R = S + 7 and the underflow at U = R + delay. The machine's reads, the
    // clock of its line and whether the handler ran must be the model's,
    // fed the same accesses at the same clocks; the handler's first
    // instruction reads the ICR three cycles in, which gives its entry.
    struct Row {
        int delay;       // U - R
        bool taken_irq;  // CIA1's IRQ, I clear
        bool taken_nmi;
        int entry;       // the handler's first cycle - U, when taken
    };
    // Taken, the handler starts at the first instruction boundary two or
    // more cycles after the line rose at U + 1, plus the interrupt's seven
    // cycles; the NOPs put that boundary at U + 3 or U + 4.
    const Row rows[] = {
        {4, true, true, 10}, {3, true, true, 11}, {2, true, true, 10}, {1, true, true, 11},
        {0, false, false, 0}, {-1, false, true, 11}, {-2, false, true, 10}, {-3, false, true, 11},
    };
    for (uint16_t base : {uint16_t(0xdc00), uint16_t(0xdd00)}) {
        const bool nmi = base == 0xdd00;
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << (nmi ? "CIA2" : "CIA1") << ", U - R = " << row.delay);
            Machine m;
            const uint8_t icr_lo = static_cast<uint8_t>(base + 0x0d);
            poke_timer_start(base, static_cast<uint8_t>(row.delay + 5));
            poke(0x1014, {
                             0xea, 0xea,                   // NOP, NOP
                             0xad, icr_lo, hi(base),       // LDA ICR
                             0xea, 0xea, 0xea, 0xea,       // NOP x 8
                             0xea, 0xea, 0xea, 0xea,       //
                             0xad, icr_lo, hi(base),       // LDA ICR
                             0x4c, 0x24, 0x10,             // JMP $1024
                         });
            poke(0x2000, {
                             0xae, icr_lo, hi(base),       // LDX ICR
                             0x40,                         // RTI
                         });
            poke(0xfffa, {0x00, 0x20});
            poke(0xfffe, {0x00, 0x20});

            const int page = base >> 8;
            recorded_read = c128mem_read_tab_ptr[page];
            recorded_store = c128mem_store_tab_ptr[page];
            c128mem_set_read_func(c128mem_config, page, record_read);
            c128mem_set_store_func(c128mem_config, page, record_store);
            cia_accesses.clear();
            const uint32_t reset_clk = maincpu_clk;

            const uint32_t U = start_timer(m) + row.delay + 7;
            ASSERT_TRUE(m.run_to(0x1024));
            c128mem_set_read_func(c128mem_config, page, recorded_read);
            c128mem_set_store_func(c128mem_config, page, recorded_store);

            ciaref::Reference ref(nmi ? CIA_IRQ_KIND_NMI : CIA_IRQ_KIND_IRQ, reset_clk);
            std::vector<const CiaAccess *> icr_reads;
            for (const CiaAccess &a : cia_accesses) {
                if (a.store) {
                    ref.store(a.reg, a.value, a.clock, a.rmw != 0);
                    continue;
                }
                EXPECT_EQ(a.value, ref.read(a.reg, a.clock)) << "the read at U + " << int(a.clock - U);
                if (a.reg == 13) {
                    icr_reads.push_back(&a);
                }
            }
            ref.advance(maincpu_clk);
            const bool taken = nmi ? row.taken_nmi : row.taken_irq;
            // the program's two reads, and the handler's between them
            ASSERT_EQ(icr_reads.size(), taken ? 3u : 2u);
            EXPECT_EQ(int(icr_reads.front()->clock - U), -row.delay) << "the first read at R";
            const uint32_t line_clk = nmi ? main_interrupt_status->nmi_clk : main_interrupt_status->irq_clk;
            if (row.delay == 0) {
                EXPECT_TRUE(ref.lines.empty()) << "the line never rises";
            } else {
                ASSERT_FALSE(ref.lines.empty());
                EXPECT_EQ(ref.lines.front(), (ciaref::LineChange{1, line_clk})) << "the line's clock";
                EXPECT_EQ(line_clk, U + 1);
            }
            if (taken) {
                const CiaAccess &h = *icr_reads[1];
                EXPECT_EQ(int(h.clock - 3 - U), row.entry) << "the handler's first cycle";
                EXPECT_EQ(h.value, row.delay > 0 ? 0x81 : 0x00) << "the handler's read";
            }
            EXPECT_EQ(icr_reads.front()->value, row.delay > 0 ? 0x00 : row.delay == 0 ? 0x01 : 0x81);
            EXPECT_EQ(cia_accesses.back().value, 0x00) << "the program's last read";
            EXPECT_EQ(ref.irq_line, 0);
            EXPECT_EQ(main_interrupt_status->pending & (IK_IRQ | IK_NMI), 0u);
        }
    }
}

// --- BRK and an interrupt that becomes due during it

// The BRK at $1019 comes after five NOPs, at T = S + 10; the line rises at
// S + latch + 3 = T + k with latch = k + 7.
//   1014 NOP x 5
//   1019 BRK
//   101A NOP           ; BRK's padding byte
//   101B JMP $101B
//   2000 NOP, NOP, NOP ; the IRQ/BRK handler
//   2003 JMP $2003
//   3000 LDA $DD0D     ; the NMI handler, its read 3 cycles in
//   3003 JMP $3003
constexpr uint16_t BRK_AT = 0x1019;

void poke_brk_program(uint16_t base, int k)
{
    poke_timer_start(base, static_cast<uint8_t>(k + 7));
    poke(0x1014, {
                     0xea, 0xea, 0xea, 0xea, 0xea, // NOP x 5
                     0x00,                         // BRK
                     0xea,                         // padding
                     0x4c, 0x1b, 0x10,             // JMP $101B
                 });
    poke(0x2000, {0xea, 0xea, 0xea, 0x4c, 0x03, 0x20});
    poke(0x3000, {0xad, 0x0d, 0xdd, 0x4c, 0x03, 0x30});
    poke(0xfffa, {0x00, 0x30});
    poke(0xfffe, {0x00, 0x20});
}

struct Frame {
    uint16_t pc;
    uint8_t status;
};

// The interrupt frame whose status byte is at sp + 1.
Frame frame_at(uint8_t sp)
{
    uint16_t base = 0x0100;
    uint8_t status = peek(static_cast<uint16_t>(base + static_cast<uint8_t>(sp + 1)));
    uint16_t lo = peek(static_cast<uint16_t>(base + static_cast<uint8_t>(sp + 2)));
    uint16_t pc_hi = peek(static_cast<uint16_t>(base + static_cast<uint8_t>(sp + 3)));
    return {static_cast<uint16_t>(lo | (pc_hi << 8)), status};
}

TEST(IrqTiming, NmiDueDuringBrkTakesOverItsVectorFetch)
{
    // k: the NMI edge at T + k (due at T + k + 2). BRK reads its low vector
    // byte at T + 5.
    struct Row {
        int k;
        uint16_t nmi_pc;      // stacked by the frame the NMI handler returns to
        bool b_set;           // B in that frame's status
        bool brk_frame_below; // BRK's own frame under it (BRK's handler ran)
        uint32_t entry;       // NMI handler's first cycle, from T
    };
    const Row rows[] = {
        // due by T: taken before the BRK, which has not run
        {-2, BRK_AT, false, false, 7},
        // due from T + 1 to T + 5: BRK's pushes, then the NMI vector
        {-1, BRK_AT + 2, true, false, 7},
        {0, BRK_AT + 2, true, false, 7},
        {1, BRK_AT + 2, true, false, 7},
        {2, BRK_AT + 2, true, false, 7},
        {3, BRK_AT + 2, true, false, 7},
        // due at T + 6 or T + 7, too late for the fetch: BRK's handler runs
        // its first instruction (T + 7 to T + 9), then the NMI
        {4, 0x2001, false, true, 16},
        {5, 0x2001, false, true, 16},
        {6, 0x2001, false, true, 16},
        {7, 0x2001, false, true, 16},
        // due at T + 10: after the handler's second instruction
        {8, 0x2002, false, true, 18},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "NMI edge at T + " << row.k);
        Machine m;
        poke_brk_program(0xdd00, row.k);
        const uint32_t S = start_timer(m);
        const uint32_t T = S + 10;
        ASSERT_TRUE(m.run_to(0x3003));
        CiaContext *cia2 = cia2_get_context();
        EXPECT_EQ(main_interrupt_status->nmi_clk, T + row.k + (row.k == 4 || row.k == 5 ? 6 - row.k : 0))
            << "the edge (moved past BRK's end when it came too late)";
        EXPECT_EQ(cia2->icr_read_clk, T + row.entry + 3) << "the handler's ICR read";
        EXPECT_EQ(maincpu_regs.a, 0x81);
        EXPECT_EQ(main_interrupt_status->pending & IK_NMI, 0u) << "taken once";

        const uint8_t sp = maincpu_regs.sp;
        const Frame nmi = frame_at(sp);
        EXPECT_EQ(nmi.pc, row.nmi_pc);
        EXPECT_EQ((nmi.status & P_B) != 0, row.b_set);
        EXPECT_NE(nmi.status & 0x20, 0);
        if (row.brk_frame_below) {
            EXPECT_EQ(sp, 0xf9);
            const Frame brk = frame_at(static_cast<uint8_t>(sp + 3));
            EXPECT_EQ(brk.pc, BRK_AT + 2);
            EXPECT_NE(brk.status & P_B, 0);
            EXPECT_NE(nmi.status & P_I, 0) << "BRK set I before its handler ran";
        } else {
            EXPECT_EQ(sp, 0xfc) << "one frame";
            EXPECT_EQ(nmi.status & P_I, 0);
        }
    }
}

TEST(IrqTiming, IrqDueDuringBrkLandsOnTheSharedVectorAndStaysPending)
{
    // CIA1's IRQ, I clear: due by T it is taken before BRK; later, BRK runs
    // with B set into the same handler, and its I holds the IRQ level.
    struct Row {
        int k;
        uint16_t pc;
        bool b_set;
    };
    const Row rows[] = {
        {-2, BRK_AT, false},
        {-1, BRK_AT + 2, true},
        {1, BRK_AT + 2, true},
        {3, BRK_AT + 2, true},
        {4, BRK_AT + 2, true},
        {6, BRK_AT + 2, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "IRQ edge at T + " << row.k);
        Machine m;
        poke_brk_program(0xdc00, row.k);
        const uint32_t S = start_timer(m);
        const uint32_t T = S + 10;
        // a pass that takes the IRQ also runs the handler's first NOP
        int passes = 0;
        while ((maincpu_regs.pc < 0x2000 || maincpu_regs.pc > 0x2003) && passes++ < 100) {
            maincpu_run_passes(1);
        }
        ASSERT_LE(maincpu_regs.pc - 0x2000, 3u);
        EXPECT_EQ(maincpu_clk - 2 * (maincpu_regs.pc - 0x2000), T + 7) << "the handler's first cycle";
        ASSERT_TRUE(m.run_to(0x2003));
        EXPECT_EQ(maincpu_regs.sp, 0xfc) << "one frame";
        const Frame f = frame_at(maincpu_regs.sp);
        EXPECT_EQ(f.pc, row.pc);
        EXPECT_EQ((f.status & P_B) != 0, row.b_set);
        EXPECT_NE(maincpu_regs.p & P_I, 0);
        EXPECT_EQ(cia1_get_context()->irq_line, 1);
        EXPECT_TRUE(main_interrupt_status->pending & IK_IRQ) << "the level stays";
        EXPECT_EQ(main_interrupt_status->irq_clk, T + row.k);
    }
}

// The choice itself, as every 6502 of the system makes it, on a bare status:
// the low vector byte is fetched at clock F.
TEST(IrqTiming, BrkVectorChoiceByTheNmiEdge)
{
    constexpr uint32_t F = 5000;
    struct Row {
        bool pending;
        uint32_t nmi_clk;
        uint32_t vector;
        bool still_pending;
        uint32_t nmi_clk_after;
    };
    const Row rows[] = {
        {false, F - 2, 0xfffe, false, F - 2}, // no NMI
        {true, F - 6, 0xfffa, false, F - 6},  // pending since before BRK
        {true, F - 2, 0xfffa, false, F - 2},  // due at the fetch: the last that takes it
        {true, F - 1, 0xfffe, true, F + 1},   // due at the high byte: after the handler's first instruction
        {true, F, 0xfffe, true, F + 1},       // due at BRK's end: the same
        {true, F + 1, 0xfffe, true, F + 1},   // due after BRK's end: untouched
        {true, F + 4, 0xfffe, true, F + 4},
    };
    InterruptStatus *status = interrupt_status_new();
    uint32_t opinfo = 0;
    interrupt_status_init(status, &opinfo);
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "NMI edge at F - " << static_cast<int>(F - row.nmi_clk));
        status->pending = row.pending ? IK_NMI | IK_IRQ : IK_IRQ;
        status->nmi_clk = row.nmi_clk;
        EXPECT_EQ(cpu6502_brk_vector(status, F), row.vector);
        EXPECT_EQ((status->pending & IK_NMI) != 0, row.still_pending);
        EXPECT_TRUE(status->pending & IK_IRQ) << "the IRQ level is not touched";
        EXPECT_EQ(status->nmi_clk, row.nmi_clk_after);
    }
    interrupt_status_destroy(status);
}

// An NMI taken over by BRK runs the NMI hook once, like one the loop takes.
int nmi_hook_calls;
void count_nmi(void) { nmi_hook_calls++; }

TEST(IrqTiming, NmiTakenOverByBrkRunsTheNmiHookOnce)
{
    Machine m;
    nmi_hook_calls = 0;
    poke_brk_program(0xdd00, 1);
    start_timer(m);
    interrupt_set_nmi_hook(main_interrupt_status, count_nmi);
    ASSERT_TRUE(m.run_to(0x3003));
    for (int i = 0; i < 20; i++) {
        maincpu_run_passes(1);
    }
    EXPECT_EQ(nmi_hook_calls, 1);
    EXPECT_EQ(maincpu_regs.pc, 0x3003u);
}

} // namespace
