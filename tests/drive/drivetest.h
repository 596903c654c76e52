// The drive tests' rig: unit 8 as a true 1541 running the test DOS of
// tests/drive/roms, without the computer around it. The main clock is
// moved by hand and the drive catches up with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/gcr.h"
#include "machine/maincpu.h"
#include "serial/diskimage.h"
#include "serial/iecbus.h"

namespace drivetest {

// Test DOS RAM.
constexpr uint16_t JOB = 0x0200;
constexpr uint16_t DONE = 0x0201;
constexpr uint16_t ATN_SEEN = 0x0205;
constexpr uint16_t ATN_PRB = 0x0206;
constexpr uint16_t WANT = 0x0210;
constexpr uint16_t HEADER = 0x0300;
constexpr uint16_t BLOCK = 0x0400;
enum { JOB_HEADER = 1, JOB_READ = 2, JOB_WRITE = 3, JOB_ATN = 4 };

// Registers the drive settings and starts the drive units afresh, with the
// idle method given; unit 8 is a 1541. What an earlier test left running is
// shut down first.
void start(int idle_method);
// Shuts the drive units down and drops the settings, the options and the
// search path, as at the end of a process.
void stop(void);
DriveContext *unit8(void);
uint8_t *ram(void);
// Runs the drive for that many main cycles, in steps of at most step.
void run(uint32_t main_cycles, uint32_t step = 1000);
// Puts the job into RAM and runs until the DOS has done it; false when it
// is still busy after max_cycles.
bool run_job(int job, uint32_t max_cycles = 2000000);
// A host-file image, opened; null on failure.
DiskImage *open_image(const std::string &path);
void close_image(DiskImage *image);
// The ten GCR bytes of a sector header with the drive's disk ID.
std::vector<uint8_t> gcr_header(unsigned int track, unsigned int sector, const uint8_t *id);
// The 325 GCR bytes of a data block for 256 bytes.
std::vector<uint8_t> gcr_block(const uint8_t *data);
// 256 bytes out of 325 GCR bytes; the block ID goes to *id.
std::vector<uint8_t> decode_block(const uint8_t *gcr, uint8_t *id);
std::vector<uint8_t> read_file(const std::string &path);
// 256 bytes: byte i is i * step + seed.
std::vector<uint8_t> sector_bytes(unsigned int step, uint8_t seed);

// The drive CPU's clocks and registers, as a continued run must have them.
struct CpuState {
    uint32_t clk, last_clk, cycle_accum, last_exc, pc, a, x, y, sp, p;

    bool operator==(const CpuState &) const = default;
};
CpuState cpu_state(const DriveContext *drive);

// The unit's type and switch, its clock, and where the head and the disk's
// rotation stand.
struct HeadState {
    int type, enabled, clock_frequency, half_track, byte_ready_level;
    uint32_t head_offset, zone, accum_bits;

    bool operator==(const HeadState &) const = default;
};
HeadState head_state(unsigned int dnr);

// Writes a snapshot file with the drives' module alone (disks and roms as
// the module writer takes them) and gives back its path.
std::string save_drive_snapshot(const std::string &file, int disks, int roms);
// The drives' module read from a snapshot file: the reader's result, or -2
// when the file does not open.
int load_drive_snapshot(const std::string &file);

} // namespace drivetest
