/*
 * A monitor over fake memory: the computer (memory space 1, two banks
 * "ram" and "rom") and drive 8 (memory space 2, no banks), each with its
 * own register block and interrupt status, and the capture front end.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/interrupt.h"
#include "core/lib.h"
#include "machine/maincpu.h"
#include "monitor/mon-output.h"
#include "monitor/mon-state.h"
#include "monitor/monitor.h"
#include "z80/z80.h"

namespace montest {

// The state behind one memory space. Each bank covers the full 64K, so no 16-bit address can fall
// outside its array. The counters record the monitor's callbacks for the tests to check.
struct FakeCpu {
    uint8_t ram[0x10000];
    uint8_t rom[0x10000];
    CpuRegs6502 regs;
    int watch_toggles;
    int watch_on;
    int pc_changes;
};

// Inline variables are shared by all sources that include this header, and they live on from test
// to test; SetUp() clears them.
inline FakeCpu computer;
inline FakeCpu drive8;
inline CpuRegsZ80 z80regs;

// The context is the last member of the interface, so the same functions serve computer and drive.
// Any bank number but 1 means RAM.
inline uint8_t fake_read(int bank, uint16_t address, void *context)
{
    FakeCpu *cpu = static_cast<FakeCpu *>(context);
    return bank == 1 ? cpu->rom[address] : cpu->ram[address];
}

inline void fake_write(int bank, uint16_t address, uint8_t value, void *context)
{
    FakeCpu *cpu = static_cast<FakeCpu *>(context);
    (bank == 1 ? cpu->rom : cpu->ram)[address] = value;
}

// The position in this list is the bank number that fake_bank_from_name() returns; the null
// pointer ends the list.
inline const char *fake_banks[] = {"ram", "rom", nullptr};
inline const char **fake_bank_list(void) { return fake_banks; }
inline int fake_bank_from_name(const char *name)
{
    return strcmp(name, "ram") == 0 ? 0 : strcmp(name, "rom") == 0 ? 1 : -1;
}

inline MonitorIoArea *fake_io_list(void *context)
{
    (void)context;
    MonitorIoArea *list = nullptr;
    mon_ioarea_list_add(&list, "CHIPA", 0xd000, 0xd003);
    mon_ioarea_list_add(&list, "CHIPB", 0xd400, 0xd401);
    return list;
}

// Counts each call, even one that repeats the current state, and keeps the last state.
inline void fake_toggle_watch(int on, void *context)
{
    FakeCpu *cpu = static_cast<FakeCpu *>(context);
    cpu->watch_toggles++;
    cpu->watch_on = on;
}

inline void fake_pc_changed(void *context) { static_cast<FakeCpu *>(context)->pc_changes++; }

inline void fake_line_cycle(unsigned int *line, unsigned int *cycle, double *position)
{
    *line = 12;
    *cycle = 34;
    *position = 5.6789;
}

// Tests derive from this fixture or use it directly. The interfaces, CPU types and status blocks
// are members because the monitor is given pointers to them and must be shut down before they go.
class MonitorTest : public ::testing::Test {
protected:
    MonitorInterface computer_if{};
    MonitorInterface drive_if{};
    MonitorCpuType cpu6502{};
    MonitorCpuType cpuz80{};
    MonitorCpuType *types[3] = {&cpu6502, &cpuz80, nullptr};
    InterruptStatus *computer_status = nullptr;
    InterruptStatus *drive_status = nullptr;
    // Read in SetUp(), so it has to be set before that runs, for instance in a derived
    // constructor; in the test body it is too late.
    bool with_video = false;

    void SetUp() override
    {
        memset(&computer, 0, sizeof computer);
        memset(&drive8, 0, sizeof drive8);
        memset(&z80regs, 0, sizeof z80regs);
        computer_status = interrupt_status_new();
        drive_status = interrupt_status_new();
        // The members are filled by position, so their order must match MonitorInterface. The two
        // fake_read entries are separate read callbacks that behave alike here.
        computer_if = MonitorInterface{&computer.regs, &z80regs, computer_status, nullptr, 0, fake_bank_list,
                                       fake_bank_from_name, fake_read, fake_read, fake_write, fake_io_list,
                                       fake_toggle_watch, nullptr, nullptr, &computer};
        if (with_video) {
            computer_if.get_line_cycle = fake_line_cycle;
        }
        drive_if = MonitorInterface{&drive8.regs, nullptr, drive_status, nullptr, 0, nullptr, nullptr,
                                    fake_read, fake_read, fake_write, nullptr, fake_toggle_watch,
                                    fake_pc_changed, nullptr, &drive8};
        mon_cputype_6502_setup(&cpu6502);
        mon_cputype_z80_setup(&cpuz80);
        // Four drive slots, with drive 8 in the first and the others empty.
        MonitorInterface *drives[4] = {&drive_if, nullptr, nullptr, nullptr};
        mon_init(&computer_if, drives, types);
        mon_capture_start(80, 25);
    }

    void TearDown() override
    {
        // The status blocks go last, since the interfaces point to them until the monitor is shut
        // down.
        mon_capture_stop();
        mon_shutdown();
        interrupt_status_destroy(computer_status);
        interrupt_status_destroy(drive_status);
    }

    // One typed line, as the read-execute loop hands it on; the output.
    std::string run(const char *line)
    {
        // Without this the result would still hold the output of earlier lines.
        mon_capture_clear_output();
        mon_process_line(str_dup(line));
        return mon_capture_output();
    }

    // Writes straight into the computer's RAM bank, past the monitor. Values are cut to 8 bits,
    // and the address wraps from $ffff to 0.
    void poke(uint16_t address, std::initializer_list<int> bytes)
    {
        for (int b : bytes) {
            computer.ram[address++] = static_cast<uint8_t>(b);
        }
    }
};

} // namespace montest
