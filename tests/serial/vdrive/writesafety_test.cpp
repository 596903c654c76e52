// Writes that lose nothing, on images cc1541 makes: a replace on too little
// space keeps the old file, a save that fails leaves an unclosed file or no
// entry at all, and a process killed after any sector write of a save, a
// replace, a scratch, a rename or an append leaves a disk whose BAM covers
// every chain and whose complete files are whole. Read back by cc1541 -V (it
// validates the 1541 format only), cbmconvert and the BAM check of the test
// support; the tests skip when a tool is missing.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/lib.h"
#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "tests/serial/vdrive/vdrivetest.h"
#include "tests/support/testsupport.h"

namespace {

using vdtest::Bytes;
using vdtest::Drive;
using Files = std::vector<std::pair<std::string, Bytes>>; // in cc1541's order

constexpr size_t X64_HEADER_BYTES = 64;

enum Container {
    FLAT,     // the sectors as the tools write them
    X64_FILE, // a D64 behind an X64 header
    G64_FILE, // the D64 as cc1541 -g encodes it in GCR
};

struct PeerFormat {
    const char *extension;
    int type; // of the flat image the tools make and read
    unsigned int big_blocks; // three such files leave less than one more free
    Container container;
};

const PeerFormat formats[] = {
    {"d64", DISK_IMAGE_TYPE_D64, 180, FLAT},
    {"d71", DISK_IMAGE_TYPE_D71, 400, FLAT},
    {"d81", DISK_IMAGE_TYPE_D81, 1000, FLAT},
    {"x64", DISK_IMAGE_TYPE_D64, 180, X64_FILE},
    {"g64", DISK_IMAGE_TYPE_D64, 180, G64_FILE},
};

// The image the drive works on, made from the flat one the tools wrote.
std::string drive_image(const std::string &flat, Container container)
{
    if (container == FLAT) {
        return flat;
    }
    std::string out = flat + (container == X64_FILE ? ".x64" : ".g64");
    if (container == X64_FILE) {
        EXPECT_EQ(image_create(out.c_str(), DISK_IMAGE_TYPE_X64), 0);
        Bytes x64 = vdtest::read_file(out);
        Bytes sectors = vdtest::read_file(flat);
        x64.resize(X64_HEADER_BYTES);
        x64.insert(x64.end(), sectors.begin(), sectors.end());
        vdtest::write_file(out, x64);
    } else {
        auto run = test::run_program({"cc1541", "-q", "-g", out, flat});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
    return out;
}

// The sectors of the drive's image back into the flat file.
void flatten(const std::string &image, Container container, const std::string &flat)
{
    if (container == FLAT) {
        if (image != flat) {
            vdtest::write_file(flat, vdtest::read_file(image));
        }
        return;
    }
    if (container == X64_FILE) {
        Bytes x64 = vdtest::read_file(image);
        ASSERT_GE(x64.size(), X64_HEADER_BYTES);
        vdtest::write_file(flat, Bytes(x64.begin() + X64_HEADER_BYTES, x64.end()));
        return;
    }
    // the GCR decoded by the image layer, sector by sector
    DiskImage *disk = diskimage_new();
    disk->read_only = 1;
    disk->device = DISK_IMAGE_DEVICE_FS;
    disk->type = -1;
    diskimage_media_create(disk);
    diskimage_set_file_name(disk, str_dup(image.c_str()));
    ASSERT_EQ(diskimage_open(disk), 0);
    Bytes sectors;
    uint8_t block[256];
    for (unsigned int t = 1; t <= 35; t++) {
        for (unsigned int sec = 0; sec < diskimage_sectors_per_track(DISK_IMAGE_TYPE_D64, t); sec++) {
            EXPECT_EQ(diskimage_read_sector(disk, block, t, sec), 0) << t << "/" << sec;
            sectors.insert(sectors.end(), block, block + 256);
        }
    }
    diskimage_close(disk);
    diskimage_media_destroy(disk);
    diskimage_free(disk);
    vdtest::write_file(flat, sectors);
}

std::string format_name(const ::testing::TestParamInfo<PeerFormat> &info) { return info.param.extension; }

// cc1541 and cbmconvert go by the extension.
std::string flat_extension(const PeerFormat &f)
{
    return f.type == DISK_IMAGE_TYPE_D71 ? "d71" : f.type == DISK_IMAGE_TYPE_D81 ? "d81" : "d64";
}

bool tools_present()
{
    return vdtest::tool_installed("cc1541") && vdtest::tool_installed("cbmconvert");
}

std::string upper(std::string s)
{
    for (char &c : s) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// cc1541 writes the files (lower-case names, PETSCII upper case on the disk).
void make_image(const test::TempDir &dir, const std::string &image, const Files &files)
{
    std::vector<std::string> argv = {"cc1541", "-q", "-n", "nubo safe", "-i", "ns"};
    for (const auto &[name, data] : files) {
        std::string local = dir.file(name + ".bin");
        vdtest::write_file(local, data);
        argv.insert(argv.end(), {"-f", name, "-w", local});
    }
    argv.push_back(image);
    auto run = test::run_program(argv);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
}

// cc1541's listing: the "N blocks free." count and the file lines.
struct PeerListing {
    int blocks_free = -1;
    std::vector<std::string> lines;
};

PeerListing cc1541_listing(const std::string &image)
{
    auto run = test::run_program({"cc1541", image});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    PeerListing out;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find(" blocks free.");
        if (at != std::string::npos && at > 0) {
            out.blocks_free = std::stoi(line.substr(0, at));
        } else if (line.find('"') != std::string::npos && line.find('\x1b') == std::string::npos) {
            out.lines.push_back(line);
        }
    }
    return out;
}

// cc1541 -V: empty when it finds the image a valid 1541 disk.
std::string cc1541_validate(const std::string &image)
{
    auto run = test::run_program({"cc1541", "-V", image});
    return run.status == 0 ? std::string() : run.out + run.err + "(status " + std::to_string(run.status) + ")";
}

// The files cbmconvert extracts, by "name.type".
std::map<std::string, Bytes> cbmconvert_files(const std::string &image, const std::string &folder)
{
    test::make_dirs(folder);
    std::map<std::string, Bytes> out;
    {
        test::ScopedCwd cwd(folder);
        auto run = test::run_program({"cbmconvert", "-N", "-d", image});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        out[entry.path().filename().string()] = vdtest::read_file(entry.path().string());
    }
    return out;
}

struct Found {
    bool listed = false;
    uint8_t type = 0;
    bool whole = false; // its chain reads back
    Bytes data;
    unsigned int blocks = 0;
};

Found find(const vdtest::Layout &layout, const std::string &name)
{
    Found f;
    for (const auto &e : vdtest::directory(layout)) {
        if (e.name == name) {
            f.listed = true;
            f.type = e.type;
            f.blocks = e.blocks;
            unsigned int chain_blocks = 0;
            f.whole = e.track != 0 && layout.chain(e.track, e.sector, &f.data, &chain_blocks) &&
                      chain_blocks == e.blocks;
            return f;
        }
    }
    return f;
}

std::string problems(const vdtest::DiskCheck &check)
{
    std::string out;
    for (const auto &p : check.problems) {
        out += p + "\n";
    }
    return out;
}

// Writes the data on a channel opened with the name; the last write status.
int save_status(Drive &d, const std::string &name, const Bytes &data)
{
    EXPECT_EQ(d.open(name, 1), SERIAL_ST_OK) << name;
    int status = d.write_all(1, data);
    d.close(1);
    return status;
}

class WriteSafety : public ::testing::TestWithParam<PeerFormat> {
protected:
    void SetUp() override
    {
        if (!tools_present()) {
            GTEST_SKIP() << "cc1541 or cbmconvert is not installed";
        }
    }

    // ONE, TWO and THREE of big_blocks each, and with fill a last file that
    // takes every block left.
    Files big_files(bool fill)
    {
        const PeerFormat f = GetParam();
        Files files;
        for (const char *name : {"one", "two", "three"}) {
            files.push_back({name, vdtest::random_bytes(254 * f.big_blocks, static_cast<uint32_t>(files.size() + 1))});
        }
        if (fill) {
            std::string probe = dir_.file(std::string("probe.") + f.extension);
            make_image(dir_, probe, files);
            int left = cc1541_listing(probe).blocks_free;
            if (f.type == DISK_IMAGE_TYPE_D71) {
                left -= 18; // track 53, which cc1541 counts free but cannot fill
            }
            EXPECT_GT(left, 0);
            files.push_back({"fill", vdtest::random_bytes(254 * static_cast<size_t>(left), 7)});
        }
        return files;
    }

    // The image of big_files; on a D71 full, track 53 is claimed as a 1571
    // formats it.
    void make_big_image(const std::string &image, const Files &files, bool full)
    {
        make_image(dir_, image, files);
        if (full && GetParam().type == DISK_IMAGE_TYPE_D71) {
            vdtest::Layout layout{DISK_IMAGE_TYPE_D71, vdtest::read_file(image)};
            long bitmap = layout.offset(53, 0) + 3 * (53 - 36);
            layout.image[static_cast<size_t>(layout.offset(18, 0)) + 0xdd + 53 - 36] = 0;
            layout.image[static_cast<size_t>(bitmap)] = 0;
            layout.image[static_cast<size_t>(bitmap) + 1] = 0;
            layout.image[static_cast<size_t>(bitmap) + 2] = 0;
            vdtest::write_file(image, layout.image);
        }
    }

    test::TempDir dir_;
};

TEST_P(WriteSafety, ReplaceOnTooLittleSpaceKeepsTheOldFile)
{
    const PeerFormat f = GetParam();
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "no block free" : "too few blocks free");
        std::string image = dir_.file(std::string(full ? "full." : "some.") + flat_extension(f));
        Files files = big_files(full);
        make_big_image(image, files, full);
        PeerListing before = cc1541_listing(image);
        std::string disk = drive_image(image, f.container);
        ASSERT_EQ(before.blocks_free == 0, full);
        ASSERT_LT(before.blocks_free, static_cast<int>(f.big_blocks));
        {
            Drive d(disk, 8, 0);
            Bytes fresh = vdtest::random_bytes(254 * f.big_blocks, 99);
            EXPECT_EQ(save_status(d, "@0:ONE", fresh), SERIAL_ST_TIMEOUT);
            EXPECT_EQ(d.error(), "72,DISK FULL,00,00\r");
            // the drive keeps serving the old file
            Bytes served = d.load("ONE");
            EXPECT_TRUE(served == files[0].second) << served.size() << " bytes served";
        }
        flatten(disk, f.container, image);
        vdtest::Layout layout{f.type, vdtest::read_file(image)};
        Found one = find(layout, "ONE");
        EXPECT_EQ(one.type, 0x82);
        EXPECT_EQ(one.blocks, f.big_blocks);
        EXPECT_TRUE(one.whole);
        EXPECT_TRUE(one.data == files[0].second) << "ONE holds " << one.data.size() << " bytes";
        vdtest::DiskCheck check = vdtest::check_disk(layout);
        EXPECT_EQ(problems(check), "");
        EXPECT_TRUE(check.lost.empty()) << "the new chain stays allocated: " << check.lost.size() << " blocks";
        PeerListing after = cc1541_listing(image);
        EXPECT_EQ(after.blocks_free, before.blocks_free);
        EXPECT_EQ(after.lines, before.lines);
        if (f.type == DISK_IMAGE_TYPE_D64) {
            EXPECT_EQ(cc1541_validate(image), "");
        }
        auto extracted = cbmconvert_files(image, dir_.file(std::string("out-") + (full ? "full" : "some")));
        EXPECT_EQ(extracted.size(), files.size());
        for (const auto &[name, data] : files) {
            auto it = extracted.find(name + ".prg");
            ASSERT_NE(it, extracted.end()) << name;
            EXPECT_EQ(it->second.size(), data.size()) << name;
            EXPECT_TRUE(it->second == data) << name;
        }
    }
}

TEST_P(WriteSafety, FailedSaveLeavesAnUnclosedFileOrNone)
{
    const PeerFormat f = GetParam();
    // some blocks free: what fits stays, as an unclosed file
    {
        std::string image = dir_.file(std::string("some.") + flat_extension(f));
        Files files = big_files(false);
        make_big_image(image, files, false);
        const int room = cc1541_listing(image).blocks_free;
        ASSERT_GT(room, 0);
        Bytes data = vdtest::random_bytes(254 * f.big_blocks, 42);
        std::string disk = drive_image(image, f.container);
        {
            Drive d(disk, 8, 0);
            EXPECT_EQ(save_status(d, "NEW", data), SERIAL_ST_TIMEOUT);
            EXPECT_EQ(d.error(), "72,DISK FULL,00,00\r");
        }
        flatten(disk, f.container, image);
        vdtest::Layout layout{f.type, vdtest::read_file(image)};
        Found fresh = find(layout, "NEW");
        ASSERT_TRUE(fresh.listed);
        EXPECT_EQ(fresh.type, 0x02) << "closed bit clear: the save did not complete";
        EXPECT_TRUE(fresh.whole);
        EXPECT_EQ(fresh.blocks, static_cast<unsigned int>(room));
        EXPECT_TRUE(fresh.data == Bytes(data.begin(), data.begin() + 254 * room));
        vdtest::DiskCheck check = vdtest::check_disk(layout);
        EXPECT_EQ(problems(check), "");
        EXPECT_TRUE(check.lost.empty());
        PeerListing after = cc1541_listing(image);
        EXPECT_EQ(after.blocks_free, 0);
        bool splat = false;
        for (const auto &line : after.lines) {
            splat |= line.find("\"new\"") != std::string::npos && line.find("*prg") != std::string::npos;
        }
        EXPECT_TRUE(splat) << "cc1541 lists NEW as an unclosed PRG";
        if (f.type == DISK_IMAGE_TYPE_D64) {
            EXPECT_EQ(cc1541_validate(image), "");
        }
        for (const auto &[name, original] : files) {
            EXPECT_TRUE(find(layout, upper(name)).data == original) << name;
        }
    }
    // no block free: no entry, however often the save is tried
    {
        std::string image = dir_.file(std::string("full.") + flat_extension(f));
        Files files = big_files(true);
        make_big_image(image, files, true);
        PeerListing before = cc1541_listing(image);
        ASSERT_EQ(before.blocks_free, 0);
        std::string disk = drive_image(image, f.container);
        {
            Drive d(disk, 8, 0);
            for (int attempt = 0; attempt < 3; attempt++) {
                EXPECT_EQ(save_status(d, "NEW", vdtest::random_bytes(600, 5)), SERIAL_ST_TIMEOUT);
                EXPECT_EQ(d.error(), "72,DISK FULL,00,00\r");
            }
            // nothing to write: the empty file needs its block too
            EXPECT_EQ(save_status(d, "EMPTY", {}), SERIAL_ST_OK);
            EXPECT_EQ(d.error(), "72,DISK FULL,00,00\r");
            // a relative file gets its first block at the open
            EXPECT_EQ(d.open(std::string("RECORDS,L,") + char(64), 2), SERIAL_ST_TIMEOUT);
            EXPECT_EQ(d.error(), "72,DISK FULL,00,00\r");
        }
        flatten(disk, f.container, image);
        vdtest::Layout layout{f.type, vdtest::read_file(image)};
        EXPECT_EQ(vdtest::directory(layout).size(), files.size());
        EXPECT_FALSE(find(layout, "NEW").listed);
        EXPECT_FALSE(find(layout, "EMPTY").listed);
        EXPECT_FALSE(find(layout, "RECORDS").listed);
        vdtest::DiskCheck check = vdtest::check_disk(layout);
        EXPECT_EQ(problems(check), "");
        EXPECT_TRUE(check.lost.empty());
        PeerListing after = cc1541_listing(image);
        EXPECT_EQ(after.lines, before.lines);
        if (f.type == DISK_IMAGE_TYPE_D64) {
            EXPECT_EQ(cc1541_validate(image), "");
        }
    }
}

// --- killed after any sector write

struct Op {
    const char *command; // on channel 15, or null for a file written on channel 2
    const char *open_name;
    size_t bytes;
};

// The new file grows the directory (the first block holds eight entries).
const Op operations[] = {
    {nullptr, "NEW,P,W", 1500},
    {nullptr, "@0:OLD,P,W", 2600},
    {"S0:GONE", nullptr, 0},
    {"R0:RENAMED=NAME", nullptr, 0},
    {nullptr, "LAST,P,A", 1000},
};

Files crash_files()
{
    Files files;
    const std::pair<const char *, size_t> sizes[] = {{"keep1", 3000}, {"old", 600},  {"keep2", 254},
                                                     {"gone", 1000},  {"keep3", 1},  {"name", 300},
                                                     {"keep4", 5000}, {"last", 2000}};
    for (const auto &[name, size] : sizes) {
        files.push_back({name, vdtest::random_bytes(size, static_cast<uint32_t>(files.size() + 20))});
    }
    return files;
}

Bytes op_data(const Op &op) { return vdtest::random_bytes(op.bytes, static_cast<uint32_t>(op.bytes)); }

void kill_after_count(void *context)
{
    unsigned int *left = static_cast<unsigned int *>(context);
    if (--*left == 0) {
        raise(SIGKILL);
    }
}

// Runs the operations in a child killed after its nth sector write; true
// when the child ran to the end instead.
bool run_child(const std::string &image, unsigned int n)
{
    pid_t pid = fork();
    if (pid == 0) {
        unsigned int left = n;
        diskimage_set_sector_written_hook(kill_after_count, &left);
        {
            Drive d(image, 8, 0);
            for (const Op &op : operations) {
                if (op.command != nullptr) {
                    d.command(op.command);
                } else if (d.open(op.open_name, 2) == SERIAL_ST_OK) {
                    d.write_all(2, op_data(op));
                    d.close(2);
                }
            }
            // a relative file, grown to record 40 by a write there
            if (d.open(std::string("RECORDS,L,") + char(64), 3) == SERIAL_ST_OK) {
                d.command_bytes({'P', 0x60 + 3, 40, 0, 1});
                vdrive_iec_listen(d.vd(), 3);
                d.write_all(3, vdtest::bytes_of("FORTY"));
                d.close(3);
            }
        }
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return false;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return true;
}

TEST_P(WriteSafety, KilledAfterAnySectorWriteLosesNothing)
{
    const PeerFormat f = GetParam();
    std::string base = dir_.file("base." + flat_extension(f));
    Files files = crash_files();
    make_image(dir_, base, files);
    const Bytes image_before = vdtest::read_file(drive_image(base, f.container));
    std::map<std::string, Bytes> original;
    for (const auto &[name, data] : files) {
        original[upper(name)] = data;
    }
    const Bytes replaced = op_data(operations[1]);
    const Bytes fresh = op_data(operations[0]);
    Bytes appended = original["LAST"];
    const Bytes more = op_data(operations[4]);
    appended.insert(appended.end(), more.begin(), more.end());
    std::string image = dir_.file(std::string("run.") + f.extension);
    std::string state = dir_.file("state." + flat_extension(f));
    std::string lost_freed = dir_.file("check." + flat_extension(f));
    bool finished = false;
    unsigned int n = 1;
    for (; n < 400 && !finished; n++) {
        SCOPED_TRACE("killed after sector write " + std::to_string(n));
        vdtest::write_file(image, image_before);
        finished = run_child(image, n);
        flatten(image, f.container, state);
        vdtest::Layout layout{f.type, vdtest::read_file(state)};
        vdtest::DiskCheck check = vdtest::check_disk(layout);
        ASSERT_EQ(problems(check), "");
        if (f.type == DISK_IMAGE_TYPE_D64) {
            // lost blocks cost space only, but cc1541 counts them as an error;
            // it knows no side sectors either: both go free for it
            vdtest::DiskCheck peer = check;
            peer.lost.insert(peer.lost.end(), check.side_sectors.begin(), check.side_sectors.end());
            vdtest::write_file(lost_freed, vdtest::free_lost_blocks(layout, peer));
            ASSERT_EQ(cc1541_validate(lost_freed), "");
        }
        for (const auto &e : vdtest::directory(layout)) {
            EXPECT_TRUE(original.count(e.name) || e.name == "NEW" || e.name == "RENAMED" || e.name == "RECORDS")
                << e.name;
        }
        for (const auto &[name, data] : original) {
            Found file = find(layout, name);
            if (name == "GONE" && !file.listed) {
                continue; // scratched
            }
            if (name == "NAME" && !file.listed) {
                file = find(layout, "RENAMED");
            }
            ASSERT_TRUE(file.listed) << name;
            EXPECT_EQ(file.type, 0x82) << name;
            if (name == "LAST") {
                // the listed size follows the chain one write later
                EXPECT_TRUE(file.data == data || file.data == appended) << "LAST is neither the old nor the longer file";
                continue;
            }
            EXPECT_TRUE(file.whole) << name;
            if (name == "OLD") {
                EXPECT_TRUE(file.data == data || file.data == replaced) << "OLD is neither the old nor the new file";
            } else {
                EXPECT_TRUE(file.data == data) << name;
            }
        }
        EXPECT_FALSE(find(layout, "NAME").listed && find(layout, "RENAMED").listed);
        Found made = find(layout, "NEW");
        if (made.listed) {
            EXPECT_EQ(made.type, 0x82);
            EXPECT_TRUE(made.whole && made.data == fresh) << "NEW is listed but not whole";
        }
        if (finished) {
            EXPECT_TRUE(made.listed);
            EXPECT_TRUE(find(layout, "OLD").data == replaced);
            EXPECT_FALSE(find(layout, "GONE").listed);
            EXPECT_TRUE(find(layout, "RENAMED").listed);
            Found last = find(layout, "LAST");
            EXPECT_TRUE(last.whole && last.data == appended);
            // 40 records of 64 bytes in 11 blocks, and the side sector(s)
            Found records = find(layout, "RECORDS");
            EXPECT_EQ(records.type, 0x84);
            EXPECT_EQ(records.data.size(), 11u * 254 - (11u * 254) % 64);
            EXPECT_TRUE(Bytes(records.data.begin() + 39 * 64, records.data.begin() + 39 * 64 + 5) ==
                        vdtest::bytes_of("FORTY"));
            EXPECT_TRUE(check.lost.empty()) << check.lost.size() << " blocks lost after a complete run";
            auto extracted = cbmconvert_files(state, dir_.file("out"));
            EXPECT_TRUE(extracted["new.prg"] == fresh);
            EXPECT_TRUE(extracted["old.prg"] == replaced);
            EXPECT_TRUE(extracted["renamed.prg"] == original["NAME"]);
            EXPECT_EQ(extracted.count("gone.prg"), 0u);
            EXPECT_TRUE(extracted["last.prg"] == appended);
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(n, 20u) << "the operations write at least that many sectors";
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteSafety, ::testing::ValuesIn(formats), format_name);

// Some tools leave all of track 53 free on a D71: its sector 0 is still the
// second BAM block, never a file's or the directory's.
TEST(VdriveBamBlocks, A1571NeverWritesAFileOverItsSecondBamBlock)
{
    if (!tools_present()) {
        GTEST_SKIP() << "cc1541 or cbmconvert is not installed";
    }
    test::TempDir dir;
    std::string image = dir.file("free53.d71");
    Files files;
    for (const char *name : {"one", "two", "three"}) {
        files.push_back({name, vdtest::random_bytes(254 * 400, static_cast<uint32_t>(files.size() + 1))});
    }
    make_image(dir, image, files);
    {
        vdtest::Layout layout{DISK_IMAGE_TYPE_D71, vdtest::read_file(image)};
        layout.image[static_cast<size_t>(layout.offset(53, 0) + 3 * (53 - 36))] |= 1; // 53/0 free
        vdtest::write_file(image, layout.image);
    }
    const int room = cc1541_listing(image).blocks_free;
    ASSERT_EQ(room, 147);
    Bytes data = vdtest::random_bytes(254 * 146, 9);
    {
        Drive d(image, 8, 0);
        ASSERT_EQ(save_status(d, "NEW", data), SERIAL_ST_OK);
        EXPECT_EQ(d.error(), "00, OK,00,00\r");
    }
    vdtest::Layout layout{DISK_IMAGE_TYPE_D71, vdtest::read_file(image)};
    Found made = find(layout, "NEW");
    EXPECT_TRUE(made.whole && made.data == data);
    // the bit stays as the tool left it; nothing else is amiss
    EXPECT_EQ(problems(vdtest::check_disk(layout)), "the BAM has 53/0, free in the BAM\n");
    auto extracted = cbmconvert_files(image, dir.file("out"));
    EXPECT_TRUE(extracted["new.prg"] == data);
}

// A new file's entry waits for the close: two files written at once both
// land in the directory, and the name of one being written is taken.
TEST(VdriveNewEntries, FilesWrittenAtOnceGetSlotsOfTheirOwnAtTheClose)
{
    for (int type : {DISK_IMAGE_TYPE_D64, DISK_IMAGE_TYPE_D71, DISK_IMAGE_TYPE_D81}) {
        SCOPED_TRACE(type);
        Drive d(type);
        ASSERT_EQ(d.open("FIRST,S,W", 2), SERIAL_ST_OK);
        ASSERT_EQ(d.open("SECOND,S,W", 3), SERIAL_ST_OK);
        EXPECT_EQ(d.open("FIRST,S,W", 4), SERIAL_ST_TIMEOUT);
        EXPECT_EQ(d.error(), "63,FILE EXISTS,00,00\r");
        EXPECT_EQ(d.write_all(2, vdtest::random_bytes(600, 1)), 0);
        EXPECT_EQ(d.write_all(3, vdtest::random_bytes(300, 2)), 0);
        // nothing of them is listed before the close
        EXPECT_TRUE(vdtest::directory(vdtest::Layout{type, vdtest::read_file(d.path())}).empty());
        d.close(3);
        d.close(2);
        vdtest::Layout layout{type, vdtest::read_file(d.path())};
        auto dir = vdtest::directory(layout);
        ASSERT_EQ(dir.size(), 2u);
        EXPECT_EQ(dir[0].name, "SECOND");
        EXPECT_EQ(dir[1].name, "FIRST");
        EXPECT_TRUE(find(layout, "FIRST").data == vdtest::random_bytes(600, 1));
        EXPECT_TRUE(find(layout, "SECOND").data == vdtest::random_bytes(300, 2));
        vdtest::DiskCheck check = vdtest::check_disk(layout);
        EXPECT_EQ(problems(check), "");
    }
}

} // namespace
