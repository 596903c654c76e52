// Speed of a true 1541 running the test DOS of tests/drive/roms:
//   - the drive alone, its CPU reading every byte of a turning disk
//     (drive cycles per host second);
//   - the whole machine in warp over the test ROM set with no true drive,
//     with the 1541 reading a disk, and with the 1541 idling in its DOS
//     loop under the idle trap (multiple of real time, and what the drive
//     costs the machine).
// An optional argument sets the number of frames of the machine runs.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "arch/platform.h"
#include "bench/benchframes.h"
#include "bench/benchmachine.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/vsync.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "serial/diskimage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double REAL_HZ = BENCH_REAL_HZ;
constexpr uint16_t PROGRAM = BENCH_PROGRAM;
constexpr uint16_t DOS_JOB = 0x0200;
constexpr uint16_t DOS_COUNT = 0x0208;
constexpr uint8_t JOB_STREAM = 5;

DiskImage *image;

bool set_up(void)
{
    if (!bench_machine_begin()) {
        return false;
    }
    const std::string path = std::string(NUBO_TEST_IDLE_ROMS_DIR) + ":" + NUBO_DRIVE_TEST_ROMS_DIR + ":$$";
    if (sysfile_resources_init() < 0 || machine_resources_register() < 0 || resources_set_defaults() < 0
        || resources_set_string("Directory", path.c_str()) < 0
        || resources_set_string("SoundDeviceName", "dummy") < 0) {
        return false;
    }
    if (machine_c128_init() < 0 || !drive_context[0] || !drive_context[0]->enabled) {
        return false;
    }
    bench_machine_warp();
    return true;
}

bool attach_disk(void)
{
    static char name[] = "/tmp/nubo-drive-bench-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        return false;
    }
    close(fd);
    if (diskimage_create_image(name, DISK_IMAGE_TYPE_D64) < 0) {
        return false;
    }
    image = diskimage_new();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    diskimage_media_create(image);
    diskimage_set_file_name(image, str_dup(name));
    if (diskimage_open(image) < 0) {
        return false;
    }
    bool ok = drive_image_attach(image, 8) == 0;
    unlink(name);
    return ok;
}

// The 8502's busy loop of machine_bench.
void load_program(void)
{
    const uint8_t program[] = {
        0xa9, 0x1b, 0x8d, 0x11, 0xd0, // text screen
        0xa2, 0x00,                   // loop: LDX #0
        0xbd, 0x00, 0x30,             //   LDA $3000,X
        0x18, 0x69, 0x01,             //   CLC, ADC #1
        0x9d, 0x00, 0x31,             //   STA $3100,X
        0xe6, 0x30,                   //   INC $30
        0xca, 0xd0, 0xf2,             //   DEX, BNE
        0x4c, 0x05, 0x20,             //   JMP loop
    };
    bench_load_program(program, sizeof program);
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    maincpu_run_passes(20000);
}

// Frames of the machine; returns the multiple of real time.
double run_machine(uint32_t frames)
{
    auto start = Clock::now();
    uint64_t cycles = bench_run_pal_frames(frames);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(cycles) / seconds / REAL_HZ;
}

uint8_t *dos_ram(void) { return drive_context[0]->cpu_memory->drive_ram; }

void start_stream(void) { dos_ram()[DOS_JOB] = JOB_STREAM; }

// The drive alone: its CPU runs with the main clock moved by hand.
void bench_drive_alone(void)
{
    DriveContext *drive = drive_context[0];
    uint32_t main = maincpu_clk;
    drivecpu_resync(drive);
    // the disk change window
    for (int i = 0; i < 200; i++) {
        main += 10000;
        drivecpu_execute(drive, main);
    }
    dos_ram()[DOS_JOB] = JOB_STREAM;
    const uint16_t count_before = static_cast<uint16_t>(dos_ram()[DOS_COUNT] | dos_ram()[DOS_COUNT + 1] << 8);
    uint64_t drive_cycles = 0;
    auto start = Clock::now();
    for (int i = 0; i < 20000; i++) {
        uint32_t before = *drive->clk;
        main += 2000;
        drivecpu_execute(drive, main);
        drive_cycles += *drive->clk - before;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint16_t count = static_cast<uint16_t>(dos_ram()[DOS_COUNT] | dos_ram()[DOS_COUNT + 1] << 8);
    printf("drive_bench %-28s %8.1f million drive cycles/s%s\n", "1541 alone, disk turning",
           drive_cycles / seconds / 1e6, count == count_before ? "  (the DOS read nothing!)" : "");
    maincpu_clk = main;
    drivecpu_resync(drive);
}

} // namespace

int main(int argc, char **argv)
{
    const uint32_t frames = bench_frames_arg(argc, argv, 1000);
    if (!set_up()) {
        fprintf(stderr, "drive_bench: the machine with a true 1541 did not start over the test ROM sets\n");
        return 1;
    }
    if (!attach_disk()) {
        fprintf(stderr, "drive_bench: no disk for the drive\n");
        return 1;
    }
    bench_drive_alone();

    load_program();
    resources_set_int("DriveTrueEmulation", 0);
    const double alone = run_machine(frames);
    printf("drive_bench %-28s %8.1fx real time\n", "machine, no true drive", alone);

    resources_set_int("DriveTrueEmulation", 1);
    resources_set_int("Drive8IdleMethod", 2);
    dos_ram()[DOS_JOB] = 0;
    // a reset brings the DOS to its idle loop
    drivecpu_trigger_reset(0);
    run_machine(50);
    const double idle = run_machine(frames);
    printf("drive_bench %-28s %8.1fx real time  (%.1f %% slower)\n", "machine, 1541 idle (trap)", idle,
           100.0 * (alone - idle) / alone);

    resources_set_int("Drive8IdleMethod", 0);
    const double busy = run_machine(frames);
    printf("drive_bench %-28s %8.1fx real time  (%.1f %% slower)\n", "machine, 1541 idle (no trap)", busy,
           100.0 * (alone - busy) / alone);

    start_stream();
    const double reading = run_machine(frames);
    printf("drive_bench %-28s %8.1fx real time\n", "machine, 1541 reading", reading);
    return 0;
}
