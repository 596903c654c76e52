// A 1541 running the test DOS over a whole disk: every VIA2 read the DOS
// makes (the GCR bytes, the SYNC polls) with the drive clock it is made
// at, through a sector write, every track streamed with the zone set for
// it, head steps and the motor stopped and started again. The digest of
// that trace is the one the disk rotation has always given: bytes, SYNC
// and clocks must stay exactly these however the rotation is computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "drive/chips/via.h"
#include "drive/driveimage.h"
#include "drive/rotation.h"
#include "tests/support/testsupport.h"
#include "tests/drive/drivetest.h"

using namespace drivetest;

namespace {

constexpr unsigned int TRACKS = 35;
constexpr uint16_t STREAMED = 0x0208;

struct Trace {
    uint64_t digest = 0xcbf29ce484222325ull;
    uint32_t start = 0;
    unsigned int reads = 0;
    unsigned int sync_changes = 0;
    int last_sync = -1;
    unsigned int track = 0;
    std::vector<uint8_t> bytes[TRACKS + 1];

    void add(uint32_t value)
    {
        for (int i = 0; i < 4; i++) {
            digest = (digest ^ ((value >> (8 * i)) & 0xff)) * 0x100000001b3ull;
        }
    }
};

Trace *trace = nullptr;
DriveReadFn via2_read = nullptr;

uint8_t record_via2(DriveContext *drive, uint16_t address)
{
    const uint8_t value = via2_read(drive, address);
    const unsigned int reg = address & 0x0f;
    trace->add(*drive->clk - trace->start);
    trace->add(reg << 8 | value);
    trace->reads++;
    if (reg == VIA_PRB) {
        const int sync = value & 0x80;
        if (sync != trace->last_sync) {
            trace->sync_changes++;
            trace->last_sync = sync;
        }
    } else if (reg == VIA_PRA || reg == VIA_PRA_NHS) {
        trace->bytes[trace->track].push_back(value);
    }
    return value;
}

unsigned int zone_of(unsigned int track) { return track <= 17 ? 3 : track <= 24 ? 2 : track <= 30 ? 1 : 0; }

void set_prb(uint8_t value) { via_store(unit8()->via2, VIA_PRB, value); }
uint8_t prb(void) { return unit8()->via2->regs[VIA_PRB]; }

void head_to(unsigned int track)
{
    DriveState *d = unit8()->drive;
    drive_move_head(static_cast<int>(2 * track) - d->current_half_track, d);
}

bool contains(const std::vector<uint8_t> &stream, const std::vector<uint8_t> &part)
{
    return std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
}

void hook(DriveReadFn read)
{
    for (unsigned int page = 0x1c; page < 0x20; page++) {
        unit8()->cpu_memory->read_func[page] = read;
    }
}

std::vector<uint8_t> pattern(unsigned int track) { return sector_bytes(7, static_cast<uint8_t>(track)); }

struct DiskCase {
    const char *name;
    int type;
    int two_mhz;                 // the drive CPU at 2 MHz throughout
    unsigned int snapshot_track; // the drive's state saved and read back while streaming it
    uint64_t digest;
};

// The whole scenario on a new image of that type.
void run_disk(const DiskCase &c, const std::string &path, Trace &t)
{
    const int type = c.type;
    ASSERT_EQ(diskimage_create_image(path.c_str(), type), 0);
    {
        DiskImage *writer = open_image(path);
        ASSERT_NE(writer, nullptr);
        for (unsigned int track = 1; track <= TRACKS; track++) {
            ASSERT_EQ(diskimage_write_sector(writer, pattern(track).data(), track, 0), 0);
        }
        close_image(writer);
    }
    DiskImage *image = open_image(path);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(drive_image_attach(image, 8), 0);
    // a fresh start of the DOS on track 18, past the window of a new disk,
    // from the same clocks and head position whatever ran before
    ram()[JOB] = 0;
    drivecpu_reset(unit8());
    unit8()->cpu->cycle_accum = 0;
    drivecpu_set_1mhz_2mhz(c.two_mhz, unit8());
    run(20000);
    head_to(18);
    unit8()->drive->head_offset = 0;
    run(1900000, 10000);

    via2_read = unit8()->cpu_memory->read_func[0x1c];
    trace = &t;
    t.start = *unit8()->clk;
    hook(record_via2);

    // a sector written behind its header and read back
    uint8_t id[2] = {0xa0, 0xa0};
    if (type != DISK_IMAGE_TYPE_G64) {
        id[0] = unit8()->drive->disk_id[0];
        id[1] = unit8()->drive->disk_id[1];
    }
    const std::vector<uint8_t> want = gcr_header(18, 3, id);
    memcpy(ram() + WANT, want.data(), want.size());
    const std::vector<uint8_t> data = sector_bytes(13, 77);
    const std::vector<uint8_t> gcr = gcr_block(data.data());
    memcpy(ram() + BLOCK, gcr.data(), gcr.size());
    EXPECT_TRUE(run_job(JOB_WRITE));
    memset(ram() + BLOCK, 0, gcr.size());
    EXPECT_TRUE(run_job(JOB_READ));
    uint8_t block_id = 0;
    EXPECT_EQ(decode_block(ram() + BLOCK, &block_id), data);

    // every track from a fresh start of the DOS: headers found behind their
    // SYNCs, then every byte streamed for more than a turn
    for (unsigned int track = 1; track <= TRACKS; track++) {
        t.track = track;
        ram()[JOB] = 0;
        drivecpu_trigger_reset(0);
        run(2000);
        head_to(track);
        set_prb(static_cast<uint8_t>((prb() & ~0x60) | zone_of(track) << 5));
        for (int i = 0; i < 3; i++) {
            EXPECT_TRUE(run_job(JOB_HEADER)) << "track " << track;
        }
        ram()[JOB] = 5;
        if (track == 20) {
            set_prb(prb() & ~0x04);
            run(5000, 700);
            set_prb(prb() | 0x04);
        }
        if (track == c.snapshot_track) {
            run(100000, 999);
            const std::string file = save_drive_snapshot(path + ".ysf", 0, 0);
            EXPECT_EQ(load_drive_snapshot(file), 0);
            hook(record_via2); // the memory map is set up again
        }
        run(250000, track & 1 ? 1000 : 333);
    }
    t.add(*unit8()->clk - t.start);
    t.add(unit8()->drive->head_offset);
    t.add(ram()[STREAMED] | ram()[STREAMED + 1] << 8);

    hook(via2_read);
    trace = nullptr;
    drive_image_detach(image, 8);
    close_image(image);
    // the DOS back out of the endless stream
    drivecpu_set_1mhz_2mhz(0, unit8());
    ram()[JOB] = 0;
    drivecpu_trigger_reset(0);
    run(20000);
}

const DiskCase disk_cases[] = {
    {"D64", DISK_IMAGE_TYPE_D64, 0, 0, 0x9a742528e61ff613ull},
    {"G64", DISK_IMAGE_TYPE_G64, 0, 0, 0x10622485e2381824ull},
    {"G64 at 2 MHz", DISK_IMAGE_TYPE_G64, 1, 0, 0xc3923cfeaece34a6ull},
    {"D64 through a snapshot", DISK_IMAGE_TYPE_D64, 0, 10, 0xe31abdd074a3b154ull},
};

class RotationTrace : public ::testing::Test {
protected:
    void SetUp() override { start(0); }
    void TearDown() override { stop(); }
};

TEST_F(RotationTrace, AWholeDiskGivesTheSameBytesSyncAndClocks)
{
    for (const DiskCase &c : disk_cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Trace t;
        run_disk(c, dir.file(c.type == DISK_IMAGE_TYPE_G64 ? "trace.g64" : "trace.d64"), t);
        // the DOS saw every track: its sector 0 among the bytes, SYNCs come and go
        for (unsigned int track = 1; track <= TRACKS; track++) {
            const std::vector<uint8_t> block = gcr_block(pattern(track).data());
            EXPECT_TRUE(contains(t.bytes[track], block)) << "track " << track;
        }
        EXPECT_GT(t.sync_changes, 200u);
        EXPECT_GT(t.reads, 200000u);
        EXPECT_EQ(t.digest, c.digest) << std::hex << t.digest;
    }
}

} // namespace

namespace {

// Polled at every cycle, through zone changes at both clocks, the disk
// commits a byte exactly when the compare of the look says one is due.
TEST_F(RotationTrace, TheNextByteIsDueAtTheFirstCycleThatCommitsIt)
{
    DriveState *drive = unit8()->drive;
    drive->attach_clk = drive->attach_detach_clk = drive->detach_clk = 0;
    drive->byte_ready_active = DRIVE_BYTE_READY_ROTATING;
    drive->read_write_mode = 0x20;
    ASSERT_GT(drive->track_size, 0u);
    for (int freq = 0; freq < 2; freq++) {
        rotation_init(freq, 0);
        rotation_reset(drive);
        unsigned int commits = 0;
        for (uint32_t cycle = 1; cycle <= 60000; cycle++) {
            if (cycle % 41 == 0) {
                rotation_speed_zone_set(cycle / 41 % 4, 0);
            }
            *drive->clk += 1;
            const uint32_t clk = *drive->clk;
            const bool due = clk - drive->rotation_from >= drive->rotation_due;
            rotation_rotate_disk(drive);
            const bool committed = drive->rotation_from == clk;
            ASSERT_EQ(committed, due) << "freq " << freq << " cycle " << cycle;
            commits += committed;
        }
        EXPECT_GT(commits, freq ? 900u : 1800u);
    }
}

} // namespace

namespace {

// Looked at after runs of 1 to 5000 cycles, through zone changes at both
// clocks, the head moves on by the bytes the bit stream has brought, in
// one table step or several: the bits and fraction summed from the zone's
// table, whole bytes committed, the byte under the head latched.
TEST_F(RotationTrace, ReadCommitsFollowTheBitStreamAtAnySpacingOfTheLooks)
{
    DriveState *drive = unit8()->drive;
    drive->attach_clk = drive->attach_detach_clk = drive->detach_clk = 0;
    drive->byte_ready_active = DRIVE_BYTE_READY_ROTATING;
    drive->read_write_mode = 0x20;
    const uint32_t size = drive->track_size;
    ASSERT_GT(size, 0u);
    const uint32_t spacings[] = {1, 2, 3, 26, 5, 31, 7, 40, 13, 64, 100, 8191, 29, 4095, 4096, 5000, 27};
    for (int freq = 0; freq < 2; freq++) {
        rotation_init(freq, 0);
        rotation_reset(drive);
        uint32_t bits = 0;
        uint32_t fraction = 0;
        uint32_t last = *drive->clk;
        uint32_t head = drive->head_offset;
        unsigned int zone = 0;
        unsigned int multi = 0;
        for (unsigned int look = 0; look < 20000; look++) {
            if (look % 7 == 3) {
                zone = look / 7 % 4;
                rotation_speed_zone_set(zone, 0);
            }
            *drive->clk += spacings[look % (sizeof spacings / sizeof spacings[0])];
            rotation_rotate_disk(drive);
            uint32_t cycles = *drive->clk - last;
            uint32_t f = fraction;
            uint32_t passed = 0;
            while (cycles > 0) {
                const uint32_t step = cycles < 4096 ? cycles : 4095;
                const RotationEntry *e = rotation_zone_entry(0, zone, step);
                const uint32_t sum = (e->bits << 16 | e->fraction) + f;
                passed += sum >> 16;
                f = sum & 0xffff;
                cycles -= step;
            }
            if (bits + passed >= 8) {
                bits += passed;
                fraction = f;
                last = *drive->clk;
                multi += bits >= 16;
                head = (head + bits / 8) % size;
                bits &= 7;
            }
            ASSERT_EQ(drive->head_offset, head) << "freq " << freq << " look " << look;
            ASSERT_EQ(drive->gcr_read, drive->track_data[head]) << "freq " << freq << " look " << look;
            ASSERT_EQ(rotation_accum_bits(0), bits) << "freq " << freq << " look " << look;
            ASSERT_EQ(drive->rotation_from, last) << "freq " << freq << " look " << look;
        }
        EXPECT_GT(multi, 1000u) << "looks that bring several bytes";
    }
}

} // namespace
