/*
 * A test program of our own (tests/chipprograms.cmake) on the whole machine:
 * loaded at $2000 of RAM bank 0 with the mark the test KERNAL looks for, so
 * that the reset starts it, and the machine run from the reset.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/interrupt.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "tests/support/testsupport.h"

namespace test {

constexpr uint16_t TEST_PROGRAM_MAGIC = 0x0380;
constexpr uint16_t TEST_PROGRAM_START = 0x2000;

// False (with a failure) when the file is missing or does not fit.
inline bool load_test_program(const std::string &name)
{
    const std::string code = read_file(std::string(NUBO_TEST_PROGRAMS_DIR) + "/" + name + ".bin");
    EXPECT_FALSE(code.empty()) << "the assembled program " << name;
    if (code.empty() || code.size() > 0x1000) {
        return false;
    }
    memcpy(c128mem_ram + TEST_PROGRAM_START, code.data(), code.size());
    memcpy(c128mem_ram + TEST_PROGRAM_MAGIC, "NTPG", 4);
    c128mem_ram[TEST_PROGRAM_MAGIC + 4] = TEST_PROGRAM_START & 0xff;
    c128mem_ram[TEST_PROGRAM_MAGIC + 5] = TEST_PROGRAM_START >> 8;
    return true;
}

// Resets the machine and runs about `cycles` cycles of it (the frame end may
// rebase the clock by whole frames of frame_cycles).
inline void run_from_reset(uint64_t cycles, uint32_t frame_cycles)
{
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    uint64_t done = 0;
    while (done < cycles) {
        const uint32_t at = maincpu_clk;
        maincpu_run_passes(100);
        uint32_t now = maincpu_clk;
        if (now < at) {
            now += ((at - now) / frame_cycles + 1) * frame_cycles;
        }
        done += now - at;
    }
}

} // namespace test
