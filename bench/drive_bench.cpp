// Speed of a true 1541 running the test DOS of tests/drive/roms:
//   - the drive alone, its CPU reading every byte of a turning disk
//     (drive cycles per host second);
//   - the whole machine in warp over the test ROM set with no true drive,
//     with the 1541 reading a disk, and with the 1541 idling in its DOS
//     loop under the idle trap (multiple of real time, and what the drive
//     costs the machine), each with the sound it ran with;
//   - frames per second against 0, 1 and 2 true drives reading and 1 and 2
//     SIDs.
// Arguments: the number of frames of the machine runs, and a row's name
// (or "all"): the sound-off rows are "machine, no true drive, sound off"
// and "machine, 1541 reading, sound off", the frames per second "scaling".
// A row run alone is preceded by the same set-up, untimed.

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
#include "bench/benchscreens.h"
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

bool attach_disk(unsigned int unit)
{
    char name[] = "/tmp/nubo-drive-bench-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        return false;
    }
    close(fd);
    if (diskimage_create_image(name, DISK_IMAGE_TYPE_D64) < 0) {
        return false;
    }
    DiskImage *image = diskimage_new();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    diskimage_media_create(image);
    diskimage_set_file_name(image, str_dup(name));
    if (diskimage_open(image) < 0) {
        return false;
    }
    bool ok = drive_image_attach(image, unit) == 0;
    unlink(name);
    return ok;
}

// The editor's note on both screens, then the 8502's busy loop of
// machine_bench.
void load_program(void)
{
    const uint8_t program[] = {
        0x20, BENCH_NOTE & 0xff, BENCH_NOTE >> 8, // JSR note
        0xa9, 0x1b, 0x8d, 0x11, 0xd0, // text screen
        0xa2, 0x00,                   // loop: LDX #0
        0xbd, 0x00, 0x30,             //   LDA $3000,X
        0x18, 0x69, 0x01,             //   CLC, ADC #1
        0x9d, 0x00, 0x31,             //   STA $3100,X
        0xe6, 0x30,                   //   INC $30
        0xca, 0xd0, 0xf2,             //   DEX, BNE
        0x4c, 0x08, 0x20,             //   JMP loop
    };
    bench_load_program(program, sizeof program);
    bench_clear_screens();
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    maincpu_run_passes(200000);
}

// Frames of the machine; returns the multiple of real time.
double run_machine(uint32_t frames)
{
    auto start = Clock::now();
    uint64_t cycles = bench_run_pal_frames(frames);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(cycles) / seconds / REAL_HZ;
}

uint8_t *dos_ram(unsigned int index = 0) { return drive_context[index]->cpu_memory->drive_ram; }

void start_stream(unsigned int index = 0) { dos_ram(index)[DOS_JOB] = JOB_STREAM; }

uint16_t dos_count(unsigned int index = 0)
{
    return static_cast<uint16_t>(dos_ram(index)[DOS_COUNT] | dos_ram(index)[DOS_COUNT + 1] << 8);
}

// The drive alone: its CPU runs with the main clock moved by hand. The
// main clock itself moves too: the drive catches up from it when it falls
// far behind. Untimed only the disk change window runs.
void bench_drive_alone(bool timed)
{
    DriveContext *drive = drive_context[0];
    uint32_t main = maincpu_clk;
    drivecpu_resync(drive);
    // the disk change window
    for (int i = 0; i < 200; i++) {
        main += 10000;
        maincpu_clk = main;
        drivecpu_execute(drive, main);
    }
    if (!timed) {
        maincpu_clk = main;
        drivecpu_resync(drive);
        return;
    }
    dos_ram()[DOS_JOB] = JOB_STREAM;
    const uint16_t count_before = dos_count();
    uint64_t drive_cycles = 0;
    auto start = Clock::now();
    for (int i = 0; i < 20000; i++) {
        uint32_t before = *drive->clk;
        main += 2000;
        maincpu_clk = main;
        drivecpu_execute(drive, main);
        drive_cycles += *drive->clk - before;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint16_t count = dos_count();
    printf("drive_bench %-28s %8.1f million drive cycles/s, %.1fx real time (%.0f million cycles)%s\n",
           "1541 alone, disk turning", drive_cycles / seconds / 1e6, drive_cycles / seconds / 1e6,
           drive_cycles / 1e6, count == count_before ? "  (the DOS read nothing!)" : "");
    maincpu_clk = main;
    drivecpu_resync(drive);
}

// What the machine's sound does in a run, as the lines name it.
std::string sound_label(void)
{
    int on = 0, engine = 0, sampling = 0, rate = 0;
    resources_get_int("Sound", &on);
    if (!on) {
        return "sound off";
    }
    resources_get_int("SidEngine", &engine);
    resources_get_int("SidResidSampling", &sampling);
    resources_get_int("SoundSampleRate", &rate);
    const char *device = "";
    resources_get_string("SoundDeviceName", &device);
    static const char *const samplings[] = {"fast", "interpolating", "resampling", "fast resampling"};
    std::string name = engine == 0 ? "FastSID" : std::string("reSID ") + (sampling >= 0 && sampling < 4 ? samplings[sampling] : "?");
    return name + " " + std::to_string(rate) + " Hz into " + (device && *device ? device : "the default device");
}

void print_machine(const char *label, double speed, double alone, const char *note = "")
{
    printf("drive_bench %-28s %8.1fx real time", label, speed);
    if (alone > 0) {
        printf("  (%.1f %% slower)", 100.0 * (alone - speed) / alone);
    }
    printf("  [%s]%s\n", sound_label().c_str(), note);
}

// The reading row: the machine with the DOS streaming bytes off the disk.
void print_reading(uint32_t frames, double alone)
{
    start_stream();
    const uint16_t before = dos_count();
    const double speed = run_machine(frames);
    print_machine("machine, 1541 reading", speed, alone, dos_count() == before ? "  (the DOS read nothing!)" : "");
}

// Frames per second of the whole machine against the number of true drives
// reading (sound off) and against the number of SIDs (no true drive).
void scaling(uint32_t frames)
{
    auto fps = [frames]() {
        auto start = Clock::now();
        bench_run_pal_frames(frames);
        return frames / std::chrono::duration<double>(Clock::now() - start).count();
    };
    resources_set_int("Sound", 0);
    resources_set_int("DriveTrueEmulation", 0);
    printf("drive_bench scaling %-20s %8.0f frames/s  [%s]\n", "0 drives reading", fps(), sound_label().c_str());
    resources_set_int("DriveTrueEmulation", 1);
    start_stream(0);
    printf("drive_bench scaling %-20s %8.0f frames/s  [%s]\n", "1 drive reading", fps(), sound_label().c_str());
    if (resources_set_int("Drive9Type", DRIVE_TYPE_1541) == 0 && drive_context[1] && drive_context[1]->enabled
        && attach_disk(9)) {
        run_machine(200); // the second DOS starts and sees its disk
        start_stream(0);
        start_stream(1);
        const int before = dos_count(1);
        const double rate = fps();
        printf("drive_bench scaling %-20s %8.0f frames/s  [%s]%s\n", "2 drives reading", rate,
               sound_label().c_str(), dos_count(1) == before ? "  (the second DOS read nothing!)" : "");
        resources_set_int("Drive9Type", DRIVE_TYPE_NONE);
    } else {
        printf("drive_bench scaling 2 drives reading: the second 1541 did not start\n");
    }
    resources_set_int("DriveTrueEmulation", 0);
    resources_set_int("Sound", 1);
    resources_set_int("SidStereo", 0);
    printf("drive_bench scaling %-20s %8.0f frames/s  [%s]\n", "1 SID", fps(), sound_label().c_str());
    resources_set_int("SidStereo", 1);
    printf("drive_bench scaling %-20s %8.0f frames/s  [%s]\n", "2 SIDs", fps(), sound_label().c_str());
    resources_set_int("SidStereo", 0);
}

} // namespace

int main(int argc, char **argv)
{
    const uint32_t frames = bench_frames_arg(argc, argv, 1000);
    const char *only = argc > 2 && strcmp(argv[2], "all") != 0 ? argv[2] : nullptr;
    static const char *const rows[] = {
        "1541 alone, disk turning",
        "machine, no true drive",
        "machine, 1541 idle (trap)",
        "machine, 1541 idle (no trap)",
        "machine, 1541 reading",
        "machine, no true drive, sound off",
        "machine, 1541 reading, sound off",
        "scaling",
    };
    if (only) {
        bool known = false;
        for (const char *row : rows) {
            known = known || strcmp(only, row) == 0;
        }
        if (!known) {
            fprintf(stderr, "drive_bench: no row \"%s\"; the rows are:\n", only);
            for (const char *row : rows) {
                fprintf(stderr, "  %s\n", row);
            }
            return 1;
        }
    }
    auto wanted = [only](const char *row) { return !only || strcmp(only, row) == 0; };
    if (!set_up()) {
        fprintf(stderr, "drive_bench: the machine with a true 1541 did not start over the test ROM sets\n");
        return 1;
    }
    if (!attach_disk(8)) {
        fprintf(stderr, "drive_bench: no disk for the drive\n");
        return 1;
    }
    bench_drive_alone(wanted("1541 alone, disk turning"));

    load_program();
    resources_set_int("DriveTrueEmulation", 0);
    double alone = 0;
    if (wanted("machine, no true drive")) {
        alone = run_machine(frames);
        print_machine("machine, no true drive", alone, 0);
        std::string note = bench_check_note(true);
        if (!note.empty()) {
            printf("drive_bench: %s\n", note.c_str());
        }
    }

    resources_set_int("DriveTrueEmulation", 1);
    resources_set_int("Drive8IdleMethod", 2);
    dos_ram()[DOS_JOB] = 0;
    // a reset brings the DOS to its idle loop
    drivecpu_trigger_reset(0);
    run_machine(50);
    if (wanted("machine, 1541 idle (trap)")) {
        print_machine("machine, 1541 idle (trap)", run_machine(frames), alone);
    }

    resources_set_int("Drive8IdleMethod", 0);
    if (wanted("machine, 1541 idle (no trap)")) {
        print_machine("machine, 1541 idle (no trap)", run_machine(frames), alone);
    }

    if (wanted("machine, 1541 reading")) {
        print_reading(frames, alone);
    }

    // the same reading without sound, against the machine without sound
    resources_set_int("Sound", 0);
    double quiet = 0;
    if (wanted("machine, no true drive, sound off")) {
        resources_set_int("DriveTrueEmulation", 0);
        quiet = run_machine(frames);
        print_machine("machine, no true drive", quiet, 0);
        resources_set_int("DriveTrueEmulation", 1);
    }
    if (wanted("machine, 1541 reading, sound off")) {
        print_reading(frames, quiet);
    }

    if (wanted("scaling")) {
        scaling(frames);
    }
    return 0;
}
