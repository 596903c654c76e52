// The drive snapshot in the whole machine with a true 1541 on unit 8: a
// snapshot taken while the test DOS reads a sector continues exactly as the
// uninterrupted run; hostile module values are refused before anything is
// applied; an image module carries every sector, error sectors included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "core/snapshot.h"
#include "drive/chips/via.h"
#include "drive/drive-snapshot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/gcr.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/diskimage/fsimage.h"
#include "serial/vdrive.h"
#include "tests/drive/drivetest.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

using namespace drivetest;

namespace {

// Saves, alters and reloads the state of a 1541 on unit 8 and compares what the drive does next.
// The fixture builds the whole machine, and attach_disk() leaves a disk with one known sector
// whose GCR header the DOS is told to look for. capture() takes a copy of the unit, so two runs,
// or the moments before and after a refused load, can be compared as values. The tests on damaged
// files patch bytes at offsets found by walking the file's modules, and the last ones compare GCR
// modules written at different times.
constexpr unsigned int TRACK = 18;
constexpr unsigned int SECTOR = 7;

std::vector<uint8_t> pattern(uint8_t seed) { return sector_bytes(31, seed); }

// Everything of unit 8 that a continued run could differ in.
struct UnitState {
    CpuState cpu;
    std::vector<uint8_t> ram;
    HeadState head;
    int byte_ready_edge, byte_ready_active;
    uint32_t track_size;
    uint8_t gcr_read, write_latch;
    std::vector<uint8_t> via1, via2;
    std::vector<uint8_t> track;

    // The defaulted comparison covers every member, so a field added to the struct is compared
    // without further code, provided capture() fills it.
    bool operator==(const UnitState &) const = default;
};

UnitState capture(void)
{
    DriveContext *c = drive_context[0];
    DriveState *d = c->drive;
    UnitState s{};
    s.cpu = cpu_state(c);
    s.ram.assign(c->cpu_memory->drive_ram, c->cpu_memory->drive_ram + 0x800);
    s.head = head_state(0);
    s.byte_ready_edge = d->byte_ready_edge;
    s.byte_ready_active = d->byte_ready_active;
    s.track_size = d->track_size;
    s.gcr_read = d->gcr_read;
    s.write_latch = d->write_latch;
    s.via1.assign(c->via1d1541->regs, c->via1d1541->regs + 16);
    // The interrupt flags are held in a field of their own, so they are appended as a 17th byte
    // after the 16 registers.
    s.via1.push_back(c->via1d1541->ifr);
    s.via2.assign(c->via2->regs, c->via2->regs + 16);
    s.via2.push_back(c->via2->ifr);
    // Only the track now under the head is copied, not the whole disk; track_size is its length in
    // bytes.
    s.track.assign(d->track_data, d->track_data + d->track_size);
    return s;
}

class DriveSnapshot : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string image_path;
    DiskImage *image = nullptr;

    void SetUp() override
    {
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":" NUBO_DRIVE_TEST_ROMS_DIR ":$$");
        ASSERT_EQ(drive_context[0]->type, DRIVE_TYPE_1541);
        ASSERT_EQ(drive_context[0]->enabled, 1);
        attach_init();
        drivecpu_resync(drive_context[0]);
        // Gives the DOS time to start before a test places a job.
        run(30000);
    }
    void TearDown() override
    {
        // The disk goes first, while the drive and the attach layer still exist to let go of it.
        detach_disk();
        attach_shutdown();
        test::WholeMachine::shut_down();
        // the units outlive the machine's shutdown
        drive_shutdown();
    }

    // A D64 with a pattern in the test sector, attached, the disk settled.
    void attach_disk(void)
    {
        image_path = dir.file("disk.d64");
        ASSERT_EQ(diskimage_create_image(image_path.c_str(), DISK_IMAGE_TYPE_D64), 0);
        DiskImage *writer = open_image(image_path);
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(diskimage_write_sector(writer, pattern(3).data(), TRACK, SECTOR), 0);
        // The writer is closed before insert_disk() opens the same file again for the drive.
        close_image(writer);
        insert_disk();
        ASSERT_EQ(drive_context[0]->drive->gcr_image_loaded, 1);
        run(1900000, 10000);
        // The header to search for contains the disk ID, which is known only once the disk is in
        // the drive, so it is built after insert_disk().
        const std::vector<uint8_t> want = gcr_header(TRACK, SECTOR, drive_context[0]->drive->disk_id);
        memcpy(ram() + WANT, want.data(), want.size());
    }

    // Takes out the current disk first, so it can be called again at any time, as the round trip
    // does to put a proper image back after a load.
    void insert_disk(void)
    {
        detach_disk();
        image = open_image(image_path);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(drive_image_attach(image, 8), 0);
    }
    void detach_disk(void)
    {
        // Without a disk this does nothing, which lets TearDown() and insert_disk() call it
        // freely. The drive gives up the image before it is closed, since otherwise it would keep
        // a pointer to a closed image.
        if (image) {
            drive_image_detach(image, 8);
            close_image(image);
            image = nullptr;
        }
    }

    std::string save(int disks, int roms, const char *name = "drive.ysf")
    {
        return save_drive_snapshot(dir.file(name), disks, roms);
    }
    static int load(const std::string &file) { return load_drive_snapshot(file); }
};

TEST_F(DriveSnapshot, RoundTripWhileLoadingContinuesAsTheUninterruptedRun)
{
    attach_disk();
    struct Case {
        const char *what;
        int disks;
        int roms;
    };
    const Case cases[] = {{"with disk and ROM", 1, 1}, {"without them", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The job is started without waiting for its end; the save has to fall between the start
        // and the result.
        ram()[JOB] = JOB_READ;
        run(7000, 333); // the DOS is searching the track
        ASSERT_NE(ram()[JOB], 0) << "still loading";
        const uint32_t main_at_save = maincpu_clk;
        const std::string file = save(c.disks, c.roms);
        run(40000, 333);
        const UnitState straight = capture();

        // The main clock is restored by the test, so both runs span the same 40000 cycles in the
        // same steps of 333 and their captures can be compared exactly.
        maincpu_clk = main_at_save;
        ASSERT_EQ(load(file), 0);
        run(40000, 333);
        const UnitState resumed = capture();
        EXPECT_TRUE(resumed == straight) << "clock " << resumed.cpu.clk << " / " << straight.cpu.clk << ", PC "
                                         << resumed.cpu.pc << " / " << straight.cpu.pc << ", head "
                                         << resumed.head.head_offset << " / " << straight.head.head_offset;

        // At most 4000 * 500 = 2000000 main cycles, after which the assertion below reports a read
        // that never ends.
        for (int i = 0; i < 4000 && ram()[JOB] != 0; i++) {
            run(500);
        }
        ASSERT_EQ(ram()[JOB], 0) << "the read ends";
        uint8_t id = 0;
        EXPECT_EQ(decode_block(ram() + BLOCK, &id), pattern(3)) << "and has read the sector";
        if (c.disks) {
            EXPECT_EQ(drive_context[0]->drive->image, nullptr) << "later write-backs have no image to go to";
            // the disk now lives in the snapshot's GCR image only
            insert_disk();
            run(1900000, 10000);
        }
    }
}

// Offsets of fields in the "DRIVE" module's data.
constexpr size_t UNIT8 = 4;
// The module starts with 4 bytes, followed by one record of 46 bytes for each unit. Both records
// have the same layout, so the F_ offsets can be added to either: unit 9's type is at 4 + 46 + 42
// = 92.
constexpr size_t UNIT9 = 4 + 46;
// Offsets within one unit's record. The last one listed, the 4-byte type at 42, ends exactly at
// the record's length of 46.
enum : size_t {
    F_FRACTION = 0,
    F_ACCUM_BITS = 8,
    F_CLOCK_FREQUENCY = 13,
    F_HALF_TRACK = 14,
    F_EXTEND = 22,
    F_HEAD_OFFSET = 24,
    F_IDLE = 30,
    F_CABLE = 32,
    F_ZONE = 38,
    F_TYPE = 42,
};

// The data offset of a module in a snapshot file's bytes, or 0.
size_t module_data(const std::vector<uint8_t> &file, const char *name)
{
    // Walks from module to module: each header holds its name at the start and, at offset 18, a
    // 32-bit little-endian size that counts the header too, so adding it leads to the next header.
    // The result 0 can stand for "absent" because a found module's data lies behind the file
    // header.
    size_t at = SNAPSHOT_HEADER_SIZE;
    while (at + SNAPSHOT_MODULE_HEADER_SIZE <= file.size()) {
        uint32_t size = file[at + 18] | file[at + 19] << 8 | file[at + 20] << 16 | uint32_t(file[at + 21]) << 24;
        if (strncmp(reinterpret_cast<const char *>(&file[at]), name, SNAPSHOT_MODULE_NAME_LEN) == 0) {
            return at + SNAPSHOT_MODULE_HEADER_SIZE;
        }
        // A size smaller than the header cannot be right, and a size of 0 would keep the loop on
        // the same spot for ever.
        if (size < SNAPSHOT_MODULE_HEADER_SIZE) {
            return 0;
        }
        at += size;
    }
    return 0;
}

// Writes the lowest byte first, as the snapshot stores its numbers: 7929 (0x1ef9) in 4 bytes
// becomes f9 1e 00 00. The caller sees to it that at + bytes lies within the file.
void put(std::vector<uint8_t> &file, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) {
        file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Replaces a file of the same name, so the loops can reuse one path. A failed ASSERT returns from
// this helper only, not from the test.
void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

TEST_F(DriveSnapshot, HostileValuesAreRefusedWithNothingApplied)
{
    attach_disk();
    ram()[JOB] = JOB_READ;
    run(5000, 333);
    const std::string good = save(1, 1);
    const std::vector<uint8_t> bytes = read_file(good);
    const size_t drive = module_data(bytes, "DRIVE");
    const size_t gcr = module_data(bytes, "GCRIMAGE0");
    ASSERT_NE(drive, 0u);
    ASSERT_NE(gcr, 0u);
    // The GCR module holds the track data first, then a block of speed zones of the same size,
    // then the table of track sizes with 4 bytes an entry. Twice the track area thus leads to that
    // table.
    const size_t sizes = gcr + 2 * GCR_NUM_TRACKS * GCR_MAX_TRACK_SIZE;

    struct Case {
        const char *what;
        size_t at;
        uint32_t value;
        int bytes;
    };
    // Each entry spoils a single field of an otherwise good file, so a refusal can be put down to
    // that field. Half-tracks count two to a track, which makes 142 track 71. Zone entries are
    // multiples of 4096 for zones 0 to 3, so both 4 * 4096 and 4097 are out.
    const Case cases[] = {
        {"clock frequency 0", drive + UNIT8 + F_CLOCK_FREQUENCY, 0, 1},
        {"clock frequency 3", drive + UNIT8 + F_CLOCK_FREQUENCY, 3, 1},
        {"half-track 0", drive + UNIT8 + F_HALF_TRACK, 0, 2},
        {"half-track beyond the 70 tracks", drive + UNIT8 + F_HALF_TRACK, 142, 2},
        {"half-track $FFFF", drive + UNIT8 + F_HALF_TRACK, 0xffff, 2},
        {"head offset 7928", drive + UNIT8 + F_HEAD_OFFSET, 7928, 4},
        {"head offset $FFFFFFFF", drive + UNIT8 + F_HEAD_OFFSET, 0xffffffff, 4},
        {"zone entry of zone 4", drive + UNIT8 + F_ZONE, 4 * 4096, 4},
        {"zone entry inside a table", drive + UNIT8 + F_ZONE, 4097, 4},
        {"rotation bits", drive + UNIT8 + F_ACCUM_BITS, 0x40000000, 4},
        {"rotation fraction", drive + UNIT8 + F_FRACTION, 0x10000, 4},
        {"idle method 3", drive + UNIT8 + F_IDLE, 3, 1},
        {"parallel cable 7", drive + UNIT8 + F_CABLE, 7, 1},
        {"extend policy 9", drive + UNIT8 + F_EXTEND, 9, 1},
        {"unit 8 type 1234", drive + UNIT8 + F_TYPE, 1234, 4},
        {"unit 9 type 4040", drive + UNIT9 + F_TYPE, 4040, 4},
        {"a track size above 7928", sizes + 4 * 17, 7929, 4},
        {"a track size $FFFFFFFF", sizes + 4 * 69, 0xffffffff, 4},
        {"a speed zone of 4", gcr + GCR_NUM_TRACKS * GCR_MAX_TRACK_SIZE + 100, 4, 1},
    };
    run(20000, 333); // the state now differs from the snapshot's
    const UnitState before = capture();
    const int true_drive = drive_true_emulation;
    for (const Case &c : cases) {
        // Every case starts from a fresh copy of the good file, so no earlier change is left in
        // it.
        std::vector<uint8_t> bad = bytes;
        put(bad, c.at, c.value, c.bytes);
        const std::string path = dir.file("bad.ysf");
        write_file(path, bad);
        EXPECT_EQ(load(path), -1) << c.what;
        // No cycles run between the first capture and the checks, so the clock, RAM and head
        // position must match as well; any difference comes from a load that was refused too late.
        EXPECT_TRUE(capture() == before) << c.what;
        EXPECT_EQ(drive_true_emulation, true_drive) << c.what;
        EXPECT_EQ(drive_context[0]->drive->gcr_image_loaded, 1) << c.what;
    }
    // and the untouched file still loads
    EXPECT_EQ(load(good), 0);
}

TEST_F(DriveSnapshot, UnitNineTakesOnlyTheTypesItCanHold)
{
    const std::string good = save(0, 0);
    const std::vector<uint8_t> bytes = read_file(good);
    const size_t drive = module_data(bytes, "DRIVE");
    ASSERT_NE(drive, 0u);
    struct Case {
        uint32_t type;
        int result;
        int enabled;
        int type_after;
    };
    // Columns are the type put into unit 9's record, the expected result of the load, and unit 9's
    // enabled flag and type afterwards. Whether the load is taken or refused, unit 9 stays off and
    // without a type.
    const Case cases[] = {
        {DRIVE_TYPE_8050, 0, 0, DRIVE_TYPE_NONE}, // the second half of a dual drive in unit 8
        {DRIVE_TYPE_8250, 0, 0, DRIVE_TYPE_NONE},
        {DRIVE_TYPE_NONE, 0, 0, DRIVE_TYPE_NONE},
        {DRIVE_TYPE_2040, -1, 0, DRIVE_TYPE_NONE},
        {DRIVE_TYPE_1541, -1, 0, DRIVE_TYPE_NONE}, // a running unit without its CPU's module
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> patched = bytes;
        put(patched, drive + UNIT9 + F_TYPE, c.type, 4);
        const std::string path = dir.file("unit9.ysf");
        write_file(path, patched);
        EXPECT_EQ(load(path), c.result) << c.type;
        EXPECT_EQ(drive_context[1]->enabled, c.enabled) << c.type;
        EXPECT_EQ(drive_context[1]->type, c.type_after) << c.type;
        // Unit 8 has to stay on in every case, the refused ones included.
        EXPECT_EQ(drive_context[0]->enabled, 1) << c.type;
    }
}

// Whatever one byte of "DRIVE" holds, the load either takes it or refuses
// it, and the drive runs on.
TEST_F(DriveSnapshot, EveryByteOfTheDriveModuleIsTakenOrRefusedSafely)
{
    attach_disk();
    ram()[JOB] = JOB_READ;
    run(5000, 333);
    const std::vector<uint8_t> bytes = read_file(save(1, 1));
    const size_t drive = module_data(bytes, "DRIVE");
    ASSERT_NE(drive, 0u);
    // The module's whole length: 4 bytes at the start, two records of 46, two 4-byte fields and
    // two 2-byte fields, 108 bytes in all. With three values for each byte this makes 324 loads.
    const size_t length = 4 + 2 * 46 + 2 * 4 + 2 * 2;
    const std::string path = dir.file("flipped.ysf");
    for (size_t i = 0; i < length; i++) {
        // All bits clear, all bits set and only the top bit set, which reach zero, the largest
        // values and the sign bit of a field.
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xff), uint8_t(0x80)}) {
            std::vector<uint8_t> patched = bytes;
            patched[drive + i] = value;
            write_file(path, patched);
            const int result = load(path);
            ASSERT_TRUE(result == 0 || result == -1) << i;
            // The drive is run after each load, since a bad value that was accepted may only show
            // once the drive uses it. A load that was taken stays in force, so the next one starts
            // from that state.
            maincpu_clk += 3000;
            drivecpu_execute_all(maincpu_clk);
            const DriveState *d = drive_context[0]->drive;
            // With a track size of 0 there is no track for the head to be on, and the offset has
            // no bound to check.
            if (d->track_size) {
                EXPECT_LT(d->head_offset, d->track_size) << i;
            }
        }
    }
}

TEST_F(DriveSnapshot, ImageModuleOfAnUnknownTypeIsRefused)
{
    const std::string file = dir.file("image.ysf");
    Snapshot *s = snapshot_create(file.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    // A proper drive module comes first, so the refusal must come from the image module, and the
    // load must not have applied the drive module by then.
    ASSERT_EQ(drive_snapshot_write_module(s, 0, 0), 0);
    SnapshotModule *m = snapshot_module_create(s, "IMAGE1", 1, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(snapshot_module_write_word(m, 1571), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    // Moves the drive on from the state in the file. Otherwise a load that applied the drive
    // module before refusing could leave the capture unchanged and go unnoticed.
    run(1000);
    const UnitState before = capture();
    EXPECT_EQ(load(file), -1);
    EXPECT_TRUE(capture() == before);
}

TEST_F(DriveSnapshot, ImageModuleCarriesEverySectorErrorSectorsIncluded)
{
    // a D81 whose error table marks sectors on tracks 1 and 40
    const std::string path = dir.file("source.d81");
    ASSERT_EQ(diskimage_create_image(path.c_str(), DISK_IMAGE_TYPE_D81), 0);
    DiskImage *source = open_image(path);
    ASSERT_NE(source, nullptr);
    for (unsigned int track = 1; track <= 80; track++) {
        for (unsigned int sector = 0; sector < 40; sector++) {
            // The seed is cut to a byte and repeats over the 3200 sectors: track 80, sector 39
            // gives 3239, which becomes 167. The first two bytes are therefore replaced by track
            // and sector, which tell every sector apart.
            std::vector<uint8_t> data = pattern(static_cast<uint8_t>(track * 40 + sector));
            data[0] = static_cast<uint8_t>(track);
            data[1] = static_cast<uint8_t>(sector);
            ASSERT_EQ(diskimage_write_sector(source, data.data(), track, sector), 0);
        }
    }
    // The table has one byte a sector in disk order, indexed by (track - 1) * 40 + sector; track
    // 40, sector 39 is entry 1599.
    uint8_t *errors = fsimage_error_info_create(source->media);
    errors[5] = 2;             // track 1 sector 5: 20, header not found
    errors[39 * 40 + 0] = 11;  // track 40 sector 0: 29, disk ID mismatch
    errors[39 * 40 + 39] = 5;  // track 40 sector 39: 23, checksum
    uint8_t probe[256];
    // Proves that the error table is in effect, so that the marked sectors really are error
    // sectors when the module is written.
    ASSERT_EQ(diskimage_read_sector(source, probe, 1, 5), 20);

    // The source image is put into unit 9's drive directly, without an attach. The old pointer is
    // put back before the source is closed, so that the drive is not left pointing to a closed
    // image.
    DriveState *d = drive_context[1]->drive;
    DiskImage *kept = d->image;
    d->image = source;
    const std::string file = dir.file("image.ysf");
    Snapshot *s = snapshot_create(file.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(drive_snapshot_write_image_module(s, 1), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    d->image = kept;
    close_image(source);

    uint8_t major = 0, minor = 0;
    s = snapshot_open(file.c_str(), &major, &minor, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(drive_snapshot_read_image_module(s, 1), 0);
    snapshot_close(s);
    Vdrive *vdrive = attach_get_vdrive(9);
    ASSERT_NE(vdrive, nullptr);
    ASSERT_NE(vdrive->image, nullptr);
    EXPECT_EQ(vdrive->image->type, DISK_IMAGE_TYPE_D81);
    for (unsigned int track = 1; track <= 80; track++) {
        for (unsigned int sector = 0; sector < 40; sector++) {
            uint8_t data[256];
            // The three marked sectors must read with result 0 as well: their data is carried
            // over, their error codes are not.
            ASSERT_EQ(diskimage_read_sector(vdrive->image, data, track, sector), 0) << track << "/" << sector;
            ASSERT_EQ(data[0], track) << "sector " << sector << " landed elsewhere";
            ASSERT_EQ(data[1], sector) << "track " << track;
        }
    }
}

TEST_F(DriveSnapshot, WithoutTrueDriveEmulationThereIsNoDriveModule)
{
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    const std::string file = save(1, 1);
    const std::vector<uint8_t> bytes = read_file(file);
    EXPECT_EQ(module_data(bytes, "DRIVE"), 0u);
    // Switched on again before the load, so the 0 found afterwards can only be the work of the
    // load.
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
    EXPECT_EQ(load(file), 0);
    EXPECT_EQ(drive_true_emulation, 0) << "loading it switches true drive emulation off";
}

// A module of a snapshot file's bytes, its header included; empty when absent.
std::vector<uint8_t> module_bytes(const std::vector<uint8_t> &file, const char *name)
{
    const size_t data = module_data(file, name);
    if (data == 0) {
        return {};
    }
    // module_data() points behind the header, so the start of the module is one header length
    // earlier. Its size field counts from there.
    const size_t at = data - SNAPSHOT_MODULE_HEADER_SIZE;
    const uint32_t size = file[at + 18] | file[at + 19] << 8 | file[at + 20] << 16 | uint32_t(file[at + 21]) << 24;
    // A module that runs past the end of the file gives an empty result instead of a copy beyond
    // the buffer. Callers check a reference module for being empty, since two absent ones would
    // compare equal.
    return at + size <= file.size() ? std::vector<uint8_t>(file.begin() + at, file.begin() + at + size)
                                    : std::vector<uint8_t>{};
}

// Unit 8's GCR disk module as the snapshot writer makes it alone.
std::vector<uint8_t> written_gcr_module(const std::string &file)
{
    Snapshot *s = snapshot_create(file.c_str(), 1, 0, "C128");
    if (s == nullptr) {
        // ASSERT macros need a function returning void, so the failure is added by hand and an
        // empty module returned.
        ADD_FAILURE() << "no snapshot file " << file;
        return {};
    }
    EXPECT_EQ(drive_snapshot_write_gcrimage_module(s, 0), 0);
    EXPECT_EQ(snapshot_close(s), 0);
    return module_bytes(read_file(file), "GCRIMAGE0");
}

// The GCR disk of unit 8 as a true drive sees it.
struct GcrDisk {
    std::vector<uint8_t> data, zones;
    std::vector<uint32_t> sizes;
    uint32_t track_size, head_offset;
    bool operator==(const GcrDisk &) const = default;
};

GcrDisk gcr_disk(void)
{
    const DriveState *d = drive_context[0]->drive;
    const GcrImage *gcr = d->gcr;
    // Copies the drive's tables in full, all tracks included, so the result outlives a detach. The
    // track size and head offset are those of the moment of the call.
    return {std::vector<uint8_t>(gcr->data, gcr->data + sizeof gcr->data),
            std::vector<uint8_t>(gcr->speed_zone, gcr->speed_zone + sizeof gcr->speed_zone),
            std::vector<uint32_t>(gcr->track_size, gcr->track_size + GCR_NUM_TRACKS), d->track_size, d->head_offset};
}

// A D64 attached while the true drive is off is encoded when the drive is
// switched on: the same GCR tracks and snapshot as an attach with the drive
// on, and the drive reads the disk.
TEST_F(DriveSnapshot, ADiskAttachedWithTheTrueDriveOffIsEncodedWhenItIsSwitchedOn)
{
    image_path = dir.file("disk.d64");
    ASSERT_EQ(diskimage_create_image(image_path.c_str(), DISK_IMAGE_TYPE_D64), 0);
    DiskImage *writer = open_image(image_path);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(diskimage_write_sector(writer, pattern(3).data(), TRACK, SECTOR), 0);
    // Marks the first sector of the disk and, with the next line, the last one (track 35, sector
    // 16), so the comparison covers both ends of the disk as well as the sector read later.
    ASSERT_EQ(diskimage_write_sector(writer, pattern(9).data(), 1, 0), 0);
    ASSERT_EQ(diskimage_write_sector(writer, pattern(27).data(), 35, 16), 0);
    close_image(writer);

    insert_disk();
    // The reference: taken straight after an attach with the true drive on, before any cycles run.
    const GcrDisk eager = gcr_disk();
    const std::vector<uint8_t> eager_module = module_bytes(read_file(save(1, 0, "eager.ysf")), "GCRIMAGE0");
    ASSERT_FALSE(eager_module.empty());
    detach_disk();
    // What track 1 holds with no disk in the drive, kept to show that the attach below leaves it
    // alone.
    const std::vector<uint8_t> empty(drive_context[0]->drive->gcr->data,
                                     drive_context[0]->drive->gcr->data + GCR_MAX_TRACK_SIZE);

    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    insert_disk();
    const uint8_t *track1 = drive_context[0]->drive->gcr->data;
    EXPECT_EQ(std::vector<uint8_t>(track1, track1 + GCR_MAX_TRACK_SIZE), empty)
        << "nothing is encoded while the true drive is off";
    // The disk counts as loaded although its tracks are not there yet, so this flag alone does not
    // say that the GCR data can be used.
    EXPECT_EQ(drive_context[0]->drive->gcr_image_loaded, 1);
    // the drive's GCR disk written alone, as the drive on would have it
    EXPECT_EQ(written_gcr_module(dir.file("module.ysf")), eager_module);

    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
    // The test has run no cycles since the reference was taken, so the head offset can be compared
    // along with the tracks.
    EXPECT_TRUE(gcr_disk() == eager) << "the tracks the drive reads are those of an attach with the drive on";
    EXPECT_EQ(module_bytes(read_file(save(1, 0, "deferred.ysf")), "GCRIMAGE0"), eager_module);

    drivecpu_resync(drive_context[0]);
    // The same wait as in attach_disk(), needed before the DOS can be asked for a sector of a
    // newly inserted disk.
    run(1900000, 10000);
    const std::vector<uint8_t> want = gcr_header(TRACK, SECTOR, drive_context[0]->drive->disk_id);
    memcpy(ram() + WANT, want.data(), want.size());
    ram()[JOB] = JOB_READ;
    for (int i = 0; i < 4000 && ram()[JOB] != 0; i++) {
        run(500);
    }
    ASSERT_EQ(ram()[JOB], 0) << "the read ends";
    uint8_t id = 0;
    EXPECT_EQ(decode_block(ram() + BLOCK, &id), pattern(3)) << "the drive reads the sector";
}

// A G64 attached over a sector image still to be encoded keeps its own
// tracks: the pending encoding is dropped, not made from the G64.
TEST_F(DriveSnapshot, AG64AttachedOverADiskStillToBeEncodedKeepsItsOwnTracks)
{
    const std::string g64_path = dir.file("disk.g64");
    ASSERT_EQ(diskimage_create_image(g64_path.c_str(), DISK_IMAGE_TYPE_G64), 0);
    // the tail gap of track 1 marked, which no sector encoding writes
    std::vector<uint8_t> g64 = read_file(g64_path);
    ASSERT_GT(g64.size(), 16u);
    // The G64 header holds a table of 32-bit little-endian track offsets from byte 12, whose first
    // entry is track 1. The size check above covers the bytes read here.
    const size_t track1 = g64[12] | g64[13] << 8 | g64[14] << 16 | size_t(g64[15]) << 24;
    ASSERT_GT(track1, 0u);
    ASSERT_LT(track1 + 2, g64.size());
    // A track starts with its length in 2 bytes, low byte first, and the data follows. The check
    // on the length makes sure that the 8 bytes marked below lie within the data.
    const size_t length = g64[track1] | g64[track1 + 1] << 8;
    ASSERT_GT(length, 16u);
    ASSERT_LE(track1 + 2 + length, g64.size());
    // Overwrites the last 8 bytes of the track's data: the data starts at track1 + 2, so its end
    // is at track1 + 2 + length.
    memset(&g64[track1 + 2 + length - 8], 0x33, 8);
    write_file(g64_path, g64);

    DiskImage *g64_image = open_image(g64_path);
    ASSERT_NE(g64_image, nullptr);
    // Attached past the fixture's image member, so the test itself has to detach and close this
    // one. The handle stays open over the detach below and is attached a second time later.
    ASSERT_EQ(drive_image_attach(g64_image, 8), 0);
    // The G64's own module, written with nothing pending, is what the later one has to match byte
    // for byte.
    const std::vector<uint8_t> own = module_bytes(read_file(save(1, 0, "own.ysf")), "GCRIMAGE0");
    ASSERT_FALSE(own.empty());
    drive_image_detach(g64_image, 8);

    image_path = dir.file("disk.d64");
    ASSERT_EQ(diskimage_create_image(image_path.c_str(), DISK_IMAGE_TYPE_D64), 0);
    // Must come before insert_disk(): with the true drive on, the D64 would be encoded at once and
    // nothing would be pending.
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    insert_disk();
    // Attached without taking out the D64 first. Had its encoding stayed pending, the module
    // written next would lack the marked gap of the G64.
    ASSERT_EQ(drive_image_attach(g64_image, 8), 0);
    EXPECT_EQ(written_gcr_module(dir.file("module.ysf")), own);
    drive_image_detach(g64_image, 8);
    close_image(g64_image);
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
}

} // namespace
