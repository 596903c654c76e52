/*
 * The 8502 over the real memory map with the CIAs on its interrupt lines,
 * for the interrupt tests that run small programs of their own.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/machine.h"
#include "machine/c128mem.h"
#include "machine/cia.h"
#include "machine/cia1.h"
#include "machine/cia2.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"

namespace test {

// CR $3E: I/O at $D000, RAM everywhere else (the vectors too).
constexpr uint8_t CR_IO_AND_RAM = 0x3e;

inline void poke(uint16_t address, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        c128mem_store(address++, b);
    }
}

// The machine as the program starts it: memory powered up, CIA1 (and CIA2
// when asked) reset, the CPU at $1000 with I clear.
inline void start_cia_machine(bool with_cia2)
{
    maincpu_int_status_create();
    maincpu_int_status_init();
    machine_main_alarms_init();
    c128mem_initialize_memory();
    c128mem_powerup();
    mmu_store(0xd500, CR_IO_AND_RAM);
    maincpu_clk = 100;
    maincpu_last_opcode_info = 0;
    maincpu_rmw_flag = 0;
    cia1_setup_context();
    cia1_init();
    if (with_cia2) {
        cia2_setup_context();
        cia2_init();
    }
    cia_reset(cia1_get_context());
    if (with_cia2) {
        cia_reset(cia2_get_context());
    }
    maincpu_regs = CpuRegs6502{};
    maincpu_regs.pc = 0x1000;
    maincpu_regs.sp = 0xff;
    maincpu_regs.p = 0; // I clear
    maincpu_regs.z_source = 1;
}

} // namespace test
