// Memory spaces 8: to 11: through the drive CPUs' own monitor interfaces:
// a unit with a memory map shows and takes its bytes, a unit whose map was
// never built (no drive type) reads open bus and drops stores.
#include "tests/monitor/montest.h"

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"

using montest::MonitorTest;

namespace {

class MonDriveSpaces : public MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        drive_setup_contexts();
        // unit 8: 2 KiB of RAM at $0000-$07ff, mirrored up to $1fff, open
        // bus above
        DriveContext *unit8 = drive_context[0];
        DriveCpuMemory *memory = unit8->cpu_memory;
        drivemem_set_func(memory, 0, DRIVEMEM_PAGES, drivemem_read_open_bus, drivemem_store_none);
        drivemem_set_func(memory, 0, 0x20, drivemem_read_ram_2k, drivemem_store_ram_2k);
        drivecpu_toggle_watchpoints(0, unit8);
        memset(memory->drive_ram, 0, sizeof memory->drive_ram);
        mon_shutdown();
        MonitorInterface *drives[4];
        for (int i = 0; i < 4; i++) {
            drives[i] = drivecpu_monitor_interface_get(i);
        }
        mon_cputype_6502_setup(&cpu6502);
        mon_cputype_z80_setup(&cpuz80);
        mon_init(&computer_if, drives, types);
    }
};

TEST_F(MonDriveSpaces, AUnitWithAMapShowsAndTakesItsBytes)
{
    EXPECT_EQ(run("> 8:0300 a9 01 8d 00 18 60"), "");
    EXPECT_EQ(drive_context[0]->cpu_memory->drive_ram[0x300], 0xa9);
    EXPECT_EQ(run("m 8:0300 0305"), ">8:0300  a9 01 8d 00  18 60                                   .....`\n");
    EXPECT_EQ(run("d 8:0300 0305"), ".8:0300   A9 01      LDA #$01\n"
                                    ".8:0302   8D 00 18   STA $1800\n"
                                    ".8:0305   60         RTS\n");
    // the RAM mirrors through the 2 KiB; above it the bus floats
    EXPECT_EQ(run("m 8:0b00 0b01"), ">8:0b00  a9 01                                                ..\n");
    EXPECT_EQ(run("m 8:2234 2235"), ">8:2234  22 22                                                \"\"\n");
    EXPECT_EQ(run("dev 8:"), "Setting default device to `Disk8'\n");
    EXPECT_EQ(run("r PC=0300"), "");
    EXPECT_EQ(drive_context[0]->cpu->regs.pc & 0xffff, 0x300u);
}

// A unit with no drive type: its monitor interface exists, its tables are
// empty. Reading it gives the address's high byte, as a floating bus does.
TEST_F(MonDriveSpaces, AUnitWithoutAMapReadsOpenBus)
{
    std::string text = run("i 9:0 7000");
    EXPECT_FALSE(text.empty());
    const char *row = ">9:1200  12 12 12 12                                          ....\n";
    EXPECT_EQ(run("m 9:1200 1203"), row);
    EXPECT_EQ(run("> 9:1200 55"), "");
    EXPECT_EQ(run("m 9:1200 1203"), row) << "the store went nowhere";
    EXPECT_EQ(run("d 11:ea00 ea00"), ".11:ea00   EA         NOP\n");
    EXPECT_EQ(run("dev 10:"), "Setting default device to `<<Invalid>>'\n");
    EXPECT_EQ(run("io"), "") << "no chips to list";
    // the watch tables are as empty: a watchpoint on the unit keeps it so
    EXPECT_EQ(run("watch 9:1200"), "WATCH: 1 9:$1200 load store   enabled\n");
    EXPECT_EQ(run("m 9:1200 1203"), row);
}

} // namespace
