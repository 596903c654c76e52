/*
 * Runs a 1541 on unit 8 without the rest of the machine, on a main clock that the tests move by
 * hand. The start routine builds the settings, loads the test ROMs and lets the DOS run for a
 * while; afterwards a test puts a job number in drive RAM and runs the drive until the DOS clears
 * it. The other helpers make and decode GCR blocks, open disk images, and copy CPU and head state
 * or snapshots for comparison. Everything works on the global drive contexts and maincpu_clk, so a
 * rig must be started before it is run.
 */
#include "tests/drive/drivetest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/snapshot.h"
#include "drive/drive-snapshot.h"
#include "drive/rotation.h"
#include "machine/6502core.h"

namespace drivetest {

// Also runs before the first start, so each shutdown called here has to cope with nothing having
// been initialised.
void stop(void)
{
    drive_shutdown();
    drive_resources_shutdown();
    cmdline_shutdown();
    resources_shutdown();
    sysfile_resources_shutdown();
    sysfile_shutdown();
    maincpu_clk = 0;
}

// A failed ASSERT returns from this function only; the calling test goes on unless it checks for a
// fatal failure itself.
void start(int idle_method)
{
    // whatever ran before (this rig, a whole machine) goes first
    stop();
    resources_init("C128");
    cmdline_init();
    sysfile_init("C128");
    sysfile_resources_init();
    iecbus_init();
    drive_setup_contexts();
    drivecpu_early_init_all();
    ASSERT_EQ(drive_resources_init(), 0);
    ASSERT_EQ(drive_cmdline_options_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    // Set after the defaults, which would overwrite it, and before drive_init, which looks for the
    // ROMs.
    ASSERT_EQ(resources_set_string("Directory", NUBO_DRIVE_TEST_ROMS_DIR), 0);
    ASSERT_EQ(resources_set_int("Drive8IdleMethod", idle_method), 0);
    drive_set_machine_parameter(985248);
    maincpu_clk = 100;
    ASSERT_EQ(drive_init(), 0);
    ASSERT_EQ(drive_context[0]->type, DRIVE_TYPE_1541);
    ASSERT_EQ(drive_context[0]->enabled, 1);
    drivecpu_resync(drive_context[0]);
    run(20000);
}

DriveContext *unit8(void) { return drive_context[0]; }
uint8_t *ram(void) { return drive_context[0]->cpu_memory->drive_ram; }

// The clock moves first and the drive then catches up, in slices: 1200 cycles with step 500 run as
// 500, 500 and 200. A step of 0 would never end.
void run(uint32_t main_cycles, uint32_t step)
{
    while (main_cycles) {
        uint32_t n = main_cycles < step ? main_cycles : step;
        main_cycles -= n;
        maincpu_clk += n;
        drivecpu_execute(drive_context[0], maincpu_clk);
    }
}

// Time is spent in whole slices of 500, so a limit of 1200 allows 1500 cycles. On a timeout the
// job number stays in RAM.
bool run_job(int job, uint32_t max_cycles)
{
    ram()[JOB] = static_cast<uint8_t>(job);
    for (uint32_t spent = 0; spent < max_cycles; spent += 500) {
        run(500);
        if (ram()[JOB] == 0) {
            return true;
        }
    }
    return false;
}

DiskImage *open_image(const std::string &path)
{
    diskimage_init();
    DiskImage *image = diskimage_new();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    diskimage_media_create(image);
    diskimage_set_file_name(image, str_dup(path.c_str()));
    if (diskimage_open(image) < 0) {
        diskimage_media_destroy(image);
        diskimage_free(image);
        return nullptr;
    }
    return image;
}

// Takes null, so the result of a failed open_image can be passed straight in.
void close_image(DiskImage *image)
{
    if (image) {
        diskimage_close(image);
        diskimage_media_destroy(image);
        diskimage_free(image);
    }
}

// The checksum is the XOR of track, sector and both ID bytes: track 18, sector 0, ID 0x41 0x42
// gives 0x11. Each 4 raw bytes become 5 GCR bytes, hence 8 to 10.
std::vector<uint8_t> gcr_header(unsigned int track, unsigned int sector, const uint8_t *id)
{
    const uint8_t raw[8] = {GCR_HEADER_BLOCK_ID,
                            static_cast<uint8_t>(track ^ sector ^ id[0] ^ id[1]),
                            static_cast<uint8_t>(sector),
                            static_cast<uint8_t>(track),
                            id[1],
                            id[0],
                            0x0f,
                            0x0f};
    std::vector<uint8_t> gcr(10);
    gcr_convert_4bytes_to_gcr(raw, gcr.data());
    gcr_convert_4bytes_to_gcr(raw + 4, gcr.data() + 5);
    return gcr;
}

// Reads exactly 256 bytes from data. What follows the checksum stays zero and is encoded as
// padding.
std::vector<uint8_t> gcr_block(const uint8_t *data)
{
    uint8_t raw[GCR_RAW_SECTOR_SIZE] = {};
    raw[0] = GCR_DATA_BLOCK_ID;
    uint8_t sum = 0;
    for (int i = 0; i < 256; i++) {
        raw[1 + i] = data[i];
        sum ^= data[i];
    }
    raw[257] = sum;
    std::vector<uint8_t> gcr(GCR_DATA_BLOCK_SIZE);
    for (unsigned int i = 0; i < GCR_RAW_SECTOR_SIZE / 4; i++) {
        gcr_convert_4bytes_to_gcr(raw + 4 * i, gcr.data() + 5 * i);
    }
    return gcr;
}

// The block ID goes out through id, and the checksum is dropped without being compared.
std::vector<uint8_t> decode_block(const uint8_t *gcr, uint8_t *id)
{
    uint8_t raw[GCR_RAW_SECTOR_SIZE];
    gcr_convert_gcr_to_sector(raw, gcr, gcr, GCR_DATA_BLOCK_SIZE);
    *id = raw[0];
    return std::vector<uint8_t>(raw + 1, raw + 257);
}

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Values wrap at 256: step 3 and seed 5 make byte 100 equal 305 - 256 = 49. An odd step gives
// every value once.
std::vector<uint8_t> sector_bytes(unsigned int step, uint8_t seed)
{
    std::vector<uint8_t> bytes(256);
    for (unsigned int i = 0; i < 256; i++) {
        bytes[i] = static_cast<uint8_t>(i * step + seed);
    }
    return bytes;
}

CpuState cpu_state(const DriveContext *drive)
{
    CpuState s{};
    s.clk = *drive->clk;
    s.last_clk = drive->cpu->last_clk;
    s.cycle_accum = drive->cpu->cycle_accum;
    s.last_exc = drive->cpu->last_exc_cycles;
    s.pc = drive->cpu->regs.pc;
    s.a = drive->cpu->regs.a;
    s.x = drive->cpu->regs.x;
    s.y = drive->cpu->regs.y;
    s.sp = drive->cpu->regs.sp;
    s.p = cpu6502_compose_status(drive->cpu->regs);
    return s;
}

HeadState head_state(unsigned int dnr)
{
    const DriveContext *c = drive_context[dnr];
    const DriveState *d = c->drive;
    HeadState s{};
    s.type = c->type;
    s.enabled = c->enabled;
    s.clock_frequency = d->clock_frequency;
    s.half_track = d->current_half_track;
    s.byte_ready_level = d->byte_ready_level;
    s.head_offset = d->head_offset;
    s.zone = rotation_zone(dnr);
    s.accum_bits = rotation_accum_bits(dnr);
    return s;
}

// Returns the file name even after a failure, which shows up only as a failed EXPECT.
std::string save_drive_snapshot(const std::string &file, int disks, int roms)
{
    Snapshot *s = snapshot_create(file.c_str(), 1, 0, "C128");
    EXPECT_NE(s, nullptr);
    if (s) {
        EXPECT_EQ(drive_snapshot_write_module(s, disks, roms), 0);
        EXPECT_EQ(snapshot_close(s), 0);
    }
    return file;
}

// The module reader's result is passed on unjudged, so a test can expect a refusal; -2 means the
// file did not open.
int load_drive_snapshot(const std::string &file)
{
    uint8_t major = 0, minor = 0;
    Snapshot *s = snapshot_open(file.c_str(), &major, &minor, "C128");
    EXPECT_NE(s, nullptr);
    if (!s) {
        return -2;
    }
    const int result = drive_snapshot_read_module(s);
    snapshot_close(s);
    return result;
}

} // namespace drivetest
