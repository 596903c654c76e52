// One timer interrupt of CIA1 on its way to the 8502, over the real memory
// map: a program starts timer A through $DC0E, the underflow's alarm raises
// the IRQ line a cycle later, the CPU takes it at the first instruction
// boundary two cycles after that, and the handler's read of $DC0D drops the
// line.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "core/interrupt.h"
#include "core/machine.h"
#include "machine/c128mem.h"
#include "machine/cia.h"
#include "machine/cia1.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/machine/ciamachine.h"

namespace {

using test::poke;

// The machine as the program starts it, for one run.
struct Machine {
    Machine() { test::start_cia_machine(false); }

    ~Machine()
    {
        cia1_shutdown();
        machine_main_alarms_shutdown();
        c128mem_initialize_memory();
    }
};

TEST(CiaIrq, TimerAInterruptIsTakenAtThePredictedClock)
{
    // latches 16, 17, 18 put the due clock on each phase of the 3-cycle spin
    for (uint8_t latch : {uint8_t(0x10), uint8_t(0x11), uint8_t(0x12)}) {
        SCOPED_TRACE(static_cast<int>(latch));
        Machine machine;
        poke(0x1000, {
                         0xa9, 0x81,       // 1000 LDA #$81
                         0x8d, 0x0d, 0xdc, // 1002 STA $DC0D  ; timer A interrupt on
                         0xa9, latch,      // 1005 LDA #latch
                         0x8d, 0x04, 0xdc, // 1007 STA $DC04
                         0xa9, 0x00,       // 100A LDA #$00
                         0x8d, 0x05, 0xdc, // 100C STA $DC05
                         0xa9, 0x11,       // 100F LDA #$11
                         0x8d, 0x0e, 0xdc, // 1011 STA $DC0E  ; start with force load
                         0x4c, 0x14, 0x10, // 1014 JMP $1014
                     });
        poke(0x2000, {
                         0xad, 0x0d, 0xdc, // 2000 LDA $DC0D
                         0x4c, 0x03, 0x20, // 2003 JMP $2003
                     });
        poke(0xfffe, {0x00, 0x20});

        // run up to the JMP: the STA $DC0E ends the pass at the store's clock
        uint32_t store_clk = 0;
        while (maincpu_regs.pc != 0x1014) {
            maincpu_run_passes(1);
            store_clk = maincpu_clk;
        }
        // STA abs stores in its fourth cycle; with force load the counter
        // reaches zero latch + 2 cycles after the store
        uint32_t underflow = store_clk + latch + 2;
        uint32_t line = underflow + 1;
        uint32_t boundary = store_clk;
        while (boundary < line + 2) {
            boundary += 3; // JMP abs
        }

        uint32_t pass_start = 0;
        int spins = 0;
        while (maincpu_regs.pc == 0x1014 && spins++ < 100) {
            pass_start = maincpu_clk;
            maincpu_run_passes(1);
        }
        ASSERT_EQ(maincpu_regs.pc, 0x2003u) << "the IRQ was not taken";
        EXPECT_EQ(pass_start, boundary);
        EXPECT_EQ(main_interrupt_status->irq_clk, line);
        // 7 cycles to enter, the LDA's read in its fourth cycle
        EXPECT_EQ(maincpu_clk, boundary + 7 + 4);
        EXPECT_EQ(cia1_get_context()->icr_read_clk, boundary + 7 + 3);
        EXPECT_EQ(maincpu_regs.a, 0x81);
        EXPECT_EQ(main_interrupt_status->nirq, 0);
        EXPECT_EQ(main_interrupt_status->pending & IK_IRQ, 0u);
        EXPECT_EQ(c128mem_read(0x01ff), 0x10); // the return address
        EXPECT_EQ(c128mem_read(0x01fe), 0x14);
    }
}

} // namespace
