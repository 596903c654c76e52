// Snapshots of the machine in C64 mode, taken by the project's program
// tests/machine/c64mode.s on the test ROM set and read back into a machine
// started anew: the idle loop at READY, the loop under a banked-out BASIC,
// the loop after a print job on the serial lines and a print job between
// two bytes each go on as the machine that wrote the file goes on. Also
// through the quick save and quick load that the menu calls; bad port and
// page modules change nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "expansion/printer.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/c64pport.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "serial/iecbus.h"
#include "serial/iecdevice.h"
#include "serial/serial.h"
#include "tests/support/testmachine.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"
#include "ui/dlg-media.h"

namespace {

constexpr uint16_t MODE = 0x2003;      // the program's run
constexpr uint16_t TICKS = 0x00fb;     // rounds of the idle loop
constexpr uint16_t RING = 0x0800;      // what each round read
constexpr uint16_t LOOP_RAM = 0xa000;  // where the banked run's loop runs
constexpr uint16_t SCRIPT = 0x0a00;    // the bus job of the run
constexpr unsigned int TRACE = 3000;   // instructions compared after the snapshot

enum ProgramRun { AT_READY = 0, BASIC_OUT = 1, BUS_JOB = 2 };

// The job's steps (tests/machine/c64mode.s).
enum : uint8_t { END = 0, LISTEN = 1, SECOND = 2, CIOUT = 3, UNLISTEN = 4, PAUSE = 5 };

// PRINT#4,"HI" to a printer opened without a name, then CLOSE: its
// UNLISTEN; with `pause` the job waits after the first byte went out.
std::vector<uint8_t> print_job(bool pause)
{
    const uint8_t head[] = {LISTEN, 4, SECOND, 0x60, CIOUT, 'H', CIOUT, 'I'};
    const uint8_t tail[] = {CIOUT, 0x0d, UNLISTEN, UNLISTEN, END};
    std::vector<uint8_t> job(head, head + sizeof head);
    if (pause) {
        job.push_back(PAUSE);
    }
    for (uint8_t b : tail) {
        job.push_back(b);
    }
    return job;
}

struct Step {
    uint16_t pc;
    uint8_t a, x, y, sp, p, n, z;
    bool operator==(const Step &o) const
    {
        // bits 4 and 5 are no flags of the register: only a push has them
        return pc == o.pc && a == o.a && x == o.x && y == o.y && sp == o.sp && (p | 0x30) == (o.p | 0x30)
               && (n & 0x80) == (o.n & 0x80) && (z == 0) == (o.z == 0);
    }
};

std::ostream &operator<<(std::ostream &os, const Step &s)
{
    char text[64];
    snprintf(text, sizeof text, "PC $%04X A $%02X X $%02X Y $%02X SP $%02X P $%02X N %d Z %d", s.pc, s.a, s.x, s.y,
             s.sp, s.p, s.n >> 7, s.z == 0);
    return os << text;
}

// What the machine holds and does next.
struct Course {
    std::vector<Step> steps;
    std::string ram;
    uint8_t dir_read = 0;
    uint8_t data_read = 0;
    int c64_config = -1;
};

Course follow(unsigned int instructions)
{
    Course c;
    c.dir_read = c64pport.dir_read;
    c.data_read = c64pport.data_read;
    c.c64_config = mmu_c64_config();
    for (unsigned int i = 0; i < instructions; i++) {
        maincpu_run_passes(1);
        const CpuRegs6502 &r = maincpu_regs;
        c.steps.push_back({static_cast<uint16_t>(r.pc), r.a, r.x, r.y, r.sp, r.p, r.n_source, r.z_source});
    }
    c.ram.assign(reinterpret_cast<const char *>(c128mem_ram), C128MEM_RAM_SIZE);
    return c;
}

class C64Snapshot : public ::testing::Test {
protected:
    void SetUp() override { start_machine(); }
    void TearDown() override { stop_machine(); }

    void start_machine()
    {
        test::WholeMachine::register_all();
        main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        serial_device_table_init();
        iec_install_update_ports();
        // the printer on unit 4 as the IEC device, its text into a file
        ASSERT_EQ(resources_set_string("PrinterTextDevice1", printer_file().c_str()), 0);
        ASSERT_EQ(resources_set_int("Printer4", 1), 0);
        ASSERT_EQ(resources_set_int("IECDevice4", 1), 0);
    }
    void stop_machine()
    {
        resources_set_int("IECDevice4", 0);
        resources_set_int("Printer4", 0);
        printer_shutdown();
        serial_shutdown();
        test::WholeMachine::shut_down();
    }
    // A new run of the program: everything set up from nothing.
    void restart_machine()
    {
        stop_machine();
        start_machine();
    }

    std::string printer_file() { return dir_.file("printer.out"); }

    // Runs the program from the reset until its idle loop has made rounds.
    void run_program(ProgramRun run, const std::vector<uint8_t> &job = {END})
    {
        ASSERT_TRUE(test::load_test_program("c64mode"));
        c128mem_ram[MODE] = static_cast<uint8_t>(run);
        memcpy(c128mem_ram + SCRIPT, job.data(), job.size());
        c128mem_ram[TICKS] = 0; // RAM outlives the reset
        c128mem_ram[TICKS + 1] = 0;
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        for (unsigned int pass = 0; pass < 2000000; pass++) {
            maincpu_run_passes(1);
            if (c128mem_ram[TICKS] >= 100 || c128mem_ram[TICKS + 1] != 0) {
                break;
            }
        }
        ASSERT_GE(c128mem_ram[TICKS], 100) << "the idle loop runs; PC $" << std::hex << maincpu_regs.pc;
        ASSERT_NE(mmu_register(MMU_MCR) & 0x40, 0) << "C64 mode";
    }

    // Writes the snapshot with `save` and checks the machine read back by
    // `load` in a new run against the one that wrote it.
    template <typename Save, typename Load>
    void expect_same_course(Save save, Load load, unsigned int instructions = TRACE)
    {
        save();
        const Course expected = follow(instructions);
        restart_machine();
        load();
        const Course got = follow(instructions);
        EXPECT_EQ(got.dir_read, expected.dir_read) << "$00";
        EXPECT_EQ(got.data_read, expected.data_read) << "$01";
        EXPECT_EQ(got.c64_config, expected.c64_config);
        ASSERT_EQ(got.steps.size(), expected.steps.size());
        for (size_t i = 0; i < expected.steps.size(); i++) {
            ASSERT_EQ(got.steps[i], expected.steps[i]) << "instruction " << i << " after the snapshot";
        }
        EXPECT_TRUE(got.ram == expected.ram) << "RAM after the instructions";
    }

    void expect_same_course_through_a_file(unsigned int instructions = TRACE)
    {
        const std::string path = dir_.file("c64.vsf");
        expect_same_course([&] { ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0); },
                           [&] { ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0); }, instructions);
    }

    test::TempDir dir_;
    test::ScopedEnv data_home_{"XDG_DATA_HOME", (dir_.path() + "/share").c_str()};
    test::ScopedEnv config_home_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
};

TEST_F(C64Snapshot, AtReadyGoesOnWithItsPort)
{
    run_program(AT_READY);
    ASSERT_EQ(c64pport.dir_read, 0x2f);
    ASSERT_EQ(c64pport.data_read & 0x37, 0x37);
    expect_same_course_through_a_file();
    EXPECT_EQ(c64pport.direction, 0x2f);
    EXPECT_EQ(c64pport.data, 0x37);
}

TEST_F(C64Snapshot, UnderABankedOutBasicGoesOnInTheRamBelowIt)
{
    run_program(BASIC_OUT);
    ASSERT_EQ(maincpu_regs.pc & 0xf000, LOOP_RAM) << "the loop runs at $A000";
    ASSERT_EQ(c64pport.data, 0x36);
    expect_same_course_through_a_file();
    EXPECT_EQ(maincpu_regs.pc & 0xf000, LOOP_RAM);
    EXPECT_EQ(c128mem_ram[RING + 1], 0x36 | (c64pport.data_read & 0xc8)) << "the loop read its port";
}

TEST_F(C64Snapshot, AfterAPrintJobOnTheSerialLinesGoesOn)
{
    run_program(BUS_JOB, print_job(false));
    // the job's text is in the file once the job ended, not at exit
    EXPECT_EQ(test::read_file(printer_file()), "HI\r\n");
    expect_same_course_through_a_file();
}

TEST_F(C64Snapshot, InsideAPrintJobThePrinterStillListens)
{
    run_program(BUS_JOB, print_job(true));
    const IecDevice *printer = iecdevice_get(4);
    ASSERT_TRUE(printer->flags & IECDEVICE_FLAG_LISTEN) << "the snapshot falls between two bytes";
    const IecDevice before = *printer;
    // the rest of the job goes out within the instructions followed
    expect_same_course_through_a_file(30000);
    EXPECT_FALSE(printer->flags & IECDEVICE_FLAG_LISTEN) << "the job ended";
    EXPECT_EQ(c128mem_ram[0x90], 0) << "no serial error";
    // the new run's printer started its file with the bytes after the snapshot
    EXPECT_EQ(test::read_file(printer_file()), "I\r\n");

    // the device as it was, read back into a machine with the device on
    const std::string path = dir_.file("job.vsf");
    run_program(BUS_JOB, print_job(true));
    const IecDevice again = *printer;
    const uint8_t lines = iec_get_bus_state()->drive_bus[4];
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    restart_machine();
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    EXPECT_EQ(memcmp(printer, &again, sizeof again), 0);
    EXPECT_EQ(iec_get_bus_state()->drive_bus[4], lines);
    EXPECT_EQ(again.state, before.state);
}

TEST_F(C64Snapshot, QuickSaveAndQuickLoadGoOnAsWell)
{
    run_program(BASIC_OUT);
    auto serve_trap = [] {
        for (int pass = 0; pass < 10 && (main_interrupt_status->pending & IK_TRAP); pass++) {
            maincpu_run_passes(1);
        }
        ASSERT_EQ(main_interrupt_status->pending & IK_TRAP, 0u);
    };
    // the trap is served at the next instruction: the course starts there
    expect_same_course(
        [&] {
            dlg_quicksave(nullptr);
            serve_trap();
            QuicksnapScan scan;
            dlg_quicksnap_scan(dlg_quicksnap_dir(), &scan);
            ASSERT_EQ(scan.count, 1) << dlg_quicksnap_dir();
        },
        [&] {
            dlg_quickload(nullptr);
            serve_trap();
        });
}

TEST_F(C64Snapshot, PortModuleFollowsTheOthers)
{
    run_program(BASIC_OUT);
    const std::string path = dir_.file("m.vsf");
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    uint8_t major = 9;
    uint8_t minor = 9;
    Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_open(s, "C64PPORT", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    uint8_t bytes[4] = {0, 0, 0, 0};
    ASSERT_EQ(snapshot_module_read_byte_array(m, bytes, 3), 0);
    EXPECT_EQ(bytes[0], 0x2f) << "direction";
    EXPECT_EQ(bytes[1], 0x36) << "data";
    EXPECT_EQ(bytes[2], c64pport.data_out) << "output latch";
    EXPECT_LT(snapshot_module_read_byte(m, &bytes[3]), 0) << "three bytes";
    snapshot_module_close(m);
    snapshot_close(s);
}

} // namespace

// A file of one module with the given version and contents.
std::string one_module_file(const test::TempDir &dir, const char *name, uint8_t major, uint8_t minor,
                            const std::vector<uint8_t> &bytes)
{
    const std::string path = dir.file(std::string(name) + std::to_string(bytes.size()) + ".vsf");
    Snapshot *s = snapshot_create(path.c_str(), 0, 0, "C128");
    EXPECT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, name, major, minor);
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(snapshot_module_write_byte_array(m, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(s), 0);
    return path;
}

TEST_F(C64Snapshot, BadPortAndPageModulesAreRefusedAndChangeNothing)
{
    run_program(BASIC_OUT);
    const C64PortState port = c64pport;
    uint8_t *const zero = c128mem_zero_page;
    uint8_t *const stack = c128mem_stack_page;
    struct Case {
        const char *what;
        const char *name;
        uint8_t major, minor;
        std::vector<uint8_t> bytes;
        int (*read)(Snapshot *);
    };
    const Case cases[] = {
        {"port module too short", "C64PPORT", 0, 0, {0x2f, 0x37}, c64pport_snapshot_read_module},
        {"port module too new", "C64PPORT", 1, 0, {0x2f, 0x37, 0x37}, c64pport_snapshot_read_module},
        {"page module too short", "C128PAGES", 0, 0, {0x00, 0x00, 0x01}, c128mem_snapshot_read_pages_module},
        {"zero page past the RAM", "C128PAGES", 0, 0, {0x00, 0x02, 0x01, 0x00}, c128mem_snapshot_read_pages_module},
        {"stack page past the RAM", "C128PAGES", 0, 0, {0x00, 0x00, 0xff, 0xff}, c128mem_snapshot_read_pages_module},
        {"page module too new", "C128PAGES", 0, 1, {0x00, 0x00, 0x01, 0x00}, c128mem_snapshot_read_pages_module},
    };
    for (const Case &c : cases) {
        const std::string path = one_module_file(dir_, c.name, c.major, c.minor, c.bytes);
        uint8_t major = 0;
        uint8_t minor = 0;
        Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
        ASSERT_NE(s, nullptr);
        test::DebugCapture capture;
        EXPECT_EQ(c.read(s), -1) << c.what;
        snapshot_close(s);
        EXPECT_EQ(memcmp(&c64pport, &port, sizeof port), 0) << c.what;
        EXPECT_EQ(c128mem_zero_page, zero) << c.what;
        EXPECT_EQ(c128mem_stack_page, stack) << c.what;
    }

    // a good page module moves both pages; none leaves them
    const std::string good = one_module_file(dir_, "C128PAGES", 0, 0, {0x05, 0x01, 0x07, 0x00});
    Snapshot *s = snapshot_open(good.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c128mem_snapshot_read_pages_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(c128mem_zero_page, c128mem_ram + 0x10500);
    EXPECT_EQ(c128mem_stack_page, c128mem_ram + 0x0700);
}

TEST_F(C64Snapshot, AFileWithoutThePortModuleResetsThePort)
{
    run_program(BASIC_OUT);
    const std::string path = one_module_file(dir_, "OTHER", 0, 0, {1});
    Snapshot *s = snapshot_open(path.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c64pport_snapshot_read_module(s), 1);
    snapshot_close(s);
    EXPECT_EQ(c64pport.direction, 0x00);
    EXPECT_EQ(c64pport.data, 0x3f);
    EXPECT_EQ(c64pport.data_out, 0x3f);
}
