// Debian's cc1541 and cbmconvert as independent peers: the drive reads
// cc1541's D64 (35 and 40 tracks), D71 and D81 images file for file and
// lists them as cc1541 does; after SAVE, @, append, S, R, C and V through
// the command channel, cbmconvert extracts every file byte-equal and
// cc1541 lists the same directory. The tests skip when a tool is missing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "tests/serial/vdrive/vdrivetest.h"
#include "tests/support/testsupport.h"

namespace {

using vdtest::Bytes;
using vdtest::Drive;

// One row for each kind of image; every ToolPeers test runs once per row. The extension names the
// image file and, with forty, the test.
struct ToolFormat {
    const char *extension;
    int type;
    bool forty;           // -4: tracks 36-40 with their BAM at $C0
    bool cbmconvert_reads; // cbmconvert knows no 40-track D64
};

const ToolFormat formats[] = {
    {"d64", DISK_IMAGE_TYPE_D64, false, true},
    {"d64", DISK_IMAGE_TYPE_D64, true, false},
    {"d71", DISK_IMAGE_TYPE_D71, false, true},
    {"d81", DISK_IMAGE_TYPE_D81, false, true},
};

// Fixed seeds give the same contents at each call, so a test can compare against them later. The
// sizes cover many blocks (30000 bytes take 119), exactly one full block (254) and a single byte.
// The loop test needs BETA to be longer than 60 blocks.
std::map<std::string, Bytes> sample_files()
{
    return {
        {"ALPHA", vdtest::random_bytes(5000, 1)},
        {"BETA", vdtest::random_bytes(30000, 2)},
        {"GAMMA", vdtest::random_bytes(254, 3)},
        {"DELTA", vdtest::random_bytes(1, 4)},
    };
}

// The drive side of these tests uses upper case and cc1541 lower case for the same names; names
// are brought to lower case before they are compared.
std::string lower(std::string s)
{
    for (char &c : s) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Writes each file to the temporary directory and has cc1541 put them all on a new image. The
// ASSERT at the end leaves this helper only: after a failure the calling test still runs on.
void make_image(const test::TempDir &dir, const std::string &image, const ToolFormat &f,
                const std::map<std::string, Bytes> &files)
{
    std::vector<std::string> argv = {"cc1541", "-q", "-n", "nubo peer", "-i", "np"};
    if (f.forty) {
        argv.push_back("-4");
    }
    for (const auto &[name, data] : files) {
        std::string local = dir.file(lower(name) + ".bin");
        vdtest::write_file(local, data);
        argv.insert(argv.end(), {"-f", lower(name), "-w", local});
    }
    argv.push_back(image);
    auto run = test::run_program(argv);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
}

// Common form for both listings, so that they compare with ==. A blocks_free of -1 means that no
// such line was found.
struct Listed {
    std::map<std::string, std::pair<unsigned int, std::string>> files; // name -> blocks, type
    int blocks_free = -1;
};

// cc1541's own listing of an image.
Listed cc1541_listing(const std::string &image, bool forty)
{
    std::vector<std::string> argv = {"cc1541"};
    // The option must be given for reading as well as for making a 40-track image.
    if (forty) {
        argv.push_back("-4");
    }
    argv.push_back(image);
    auto run = test::run_program(argv);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    Listed out;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
        // "652 blocks free." and '12   "name"            prg ' (with '*' and '<')
        size_t digits = 0;
        while (digits < line.size() && isdigit(static_cast<unsigned char>(line[digits]))) {
            digits++;
        }
        // The header begins with a digit too, so the escape character of its reverse video is what
        // tells it from a file line.
        if (digits == 0 || line.find('\x1b') != std::string::npos) {
            continue; // the header line comes in reverse video
        }
        unsigned int number = static_cast<unsigned int>(std::stoul(line.substr(0, digits)));
        if (line.compare(digits, 13, " blocks free.") == 0) {
            out.blocks_free = static_cast<int>(number);
            continue;
        }
        size_t q1 = line.find('"', digits), q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
        if (q2 == std::string::npos) {
            continue;
        }
        // Skips the blanks and the '*' of an unclosed file; the type then runs to the first
        // character that is not a small letter, which drops a '<'. The sample line above gives 12
        // blocks, the name and "prg".
        size_t t = line.find_first_not_of(" *", q2 + 1);
        size_t e = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz", t);
        if (t == std::string::npos) {
            continue;
        }
        out.files[line.substr(q1 + 1, q2 - q1 - 1)] = {number, line.substr(t, e == std::string::npos ? e : e - t)};
    }
    return out;
}

// Our listing, parsed from the LOAD"$" bytes.
Listed our_listing(Drive &d)
{
    Bytes l = d.load("$");
    Listed out;
    // The first 32 bytes are the load address (2), the link and line number (4) and the 26 bytes
    // of the header text with its closing zero. Every later line also takes 32: link, number, 27
    // characters and a zero.
    for (size_t at = 32; at + 32 <= l.size(); at += 32) {
        const uint8_t *line = l.data() + at;
        // The block count is the BASIC line number, low byte first.
        unsigned int number = line[2] | (line[3] << 8);
        std::string text(reinterpret_cast<const char *>(line + 4), 27);
        if (text.rfind("BLOCKS FREE.", 0) == 0) {
            out.blocks_free = static_cast<int>(number);
            continue;
        }
        size_t q1 = text.find('"'), q2 = text.find('"', q1 + 1);
        std::string name = text.substr(q1 + 1, q2 - q1 - 1);
        // Counted from the opening quote, because the blanks before it vary with the digits of the
        // block count. After it come 16 places for the name, one for the closing quote and one for
        // the '*' of an unclosed file, then the type.
        size_t type_at = q1 + 1 + 16 + 2;
        out.files[lower(name)] = {number, lower(text.substr(type_at, 3))};
    }
    return out;
}

class ToolPeers : public ::testing::TestWithParam<ToolFormat> {
protected:
    // A skip in SetUp keeps the test body from running, so the tests need no check of their own.
    void SetUp() override
    {
        if (!vdtest::tool_installed("cc1541") || !vdtest::tool_installed("cbmconvert")) {
            GTEST_SKIP() << "cc1541 or cbmconvert is not installed";
        }
    }
};

TEST_P(ToolPeers, ReadsCc1541ImagesFileForFileAndListsLikeIt)
{
    const ToolFormat f = GetParam();
    test::TempDir dir;
    std::string image = dir.file(std::string("peer.") + f.extension);
    auto files = sample_files();
    make_image(dir, image, f, files);
    Listed theirs = cc1541_listing(image, f.forty);
    // Makes sure the parser understood cc1541's output before it is used as the measure for the
    // drive.
    ASSERT_EQ(theirs.files.size(), files.size());

    Drive d(image, 8, 0);
    EXPECT_EQ(d.vd()->track_count, f.forty ? 40 : f.type == DISK_IMAGE_TYPE_D71 ? 70 : f.type == DISK_IMAGE_TYPE_D81 ? 80 : 35);
    for (const auto &[name, data] : files) {
        int status = 0;
        EXPECT_EQ(d.load(name, &status), data) << name;
        EXPECT_EQ(status, SERIAL_ST_EOI);
    }
    Listed ours = our_listing(d);
    // Compares names, block counts and types at once; the order of the entries does not count, as
    // both sides are maps.
    EXPECT_EQ(ours.files, theirs.files);
    if (f.type != DISK_IMAGE_TYPE_D71) {
        EXPECT_EQ(ours.blocks_free, theirs.blocks_free);
    } else {
        // cc1541 leaves track 53 free and counts it; the 1571 keeps that track
        // for its BAM: the counts of the other tracks, read from the file
        vdtest::Layout layout{f.type, vdtest::read_file(image)};
        const uint8_t *bam = layout.block(18, 0);
        int sum = 0;
        for (unsigned int t = 1; t <= 70; t++) {
            if (t != 18 && t != 53) {
                // Tracks 1-35 have four bytes each in 18/0, the count first; the counts of tracks
                // 36-70 are single bytes from $DD on, so track 36 is at 221 and track 70 at 255.
                // The two BAM tracks are left out of the sum.
                sum += t <= 35 ? bam[4 * t] : bam[0xdd + t - 36];
            }
        }
        EXPECT_EQ(ours.blocks_free, sum);
        // cc1541 leaves the counts of tracks 36-70 at 0 and counts the
        // bitmaps; after a validate the counts are the bitmaps' again
        EXPECT_EQ(d.command("V"), "00, OK,00,00\r");
        // Track 53 has 19 sectors. One of them is the BAM block 53/0, the other 18 are what cc1541
        // counted as free and the drive does not.
        EXPECT_EQ(our_listing(d).blocks_free, theirs.blocks_free - 18);
    }
    // the header line: name and ID as cc1541 wrote them
    Bytes l = d.load("$");
    // The disk name starts at byte 8: load address, link, line number, the reverse code and the
    // quote come before it. Its 16 places, the closing quote and a blank put the ID at byte 26.
    EXPECT_EQ(std::string(l.begin() + 8, l.begin() + 17), "NUBO PEER");
    EXPECT_EQ(std::string(l.begin() + 26, l.begin() + 28), "NP");
}

TEST_P(ToolPeers, ValidateLeavesTheBamOfAToolImage)
{
    const ToolFormat f = GetParam();
    test::TempDir dir;
    std::string image = dir.file(std::string("peer.") + f.extension);
    make_image(dir, image, f, sample_files());
    Drive d(image, 8, 0);
    // A D64 keeps its BAM in one block, with 40 tracks too. The D71 adds 53/0 with the bitmaps of
    // the second side; the D81 has its header in 40/0 and the BAM in 40/1 and 40/2.
    std::vector<std::pair<unsigned int, unsigned int>> bam_blocks = {{18, 0}};
    if (f.type == DISK_IMAGE_TYPE_D71) {
        bam_blocks.push_back({53, 0});
    } else if (f.type == DISK_IMAGE_TYPE_D81) {
        bam_blocks = {{40, 0}, {40, 1}, {40, 2}};
    }
    std::vector<Bytes> before;
    for (auto [t, s] : bam_blocks) {
        before.push_back(d.sector(t, s));
    }
    EXPECT_EQ(d.command("V"), "00, OK,00,00\r");
    for (size_t i = 0; i < bam_blocks.size(); i++) {
        Bytes after = d.sector(bam_blocks[i].first, bam_blocks[i].second);
        if (f.type == DISK_IMAGE_TYPE_D71) {
            // the counts of tracks 36-70, which cc1541 leaves at 0, and track
            // 53 itself, which the 1571 claims for its BAM
            for (size_t k = 0; k < 256; k++) {
                // In 18/0 the bytes from $DD on are the counts of tracks 36-70. In 53/0 each track
                // has three bitmap bytes, and track 53 is the 18th of its side, so its bytes are 3
                // * 17 = 51 to 53. Outside these two ranges validate must not change a byte.
                bool track53 = (i == 0 && k >= 0xdd) || (i == 1 && k >= 3 * 17 && k < 3 * 17 + 3);
                if (!track53) {
                    EXPECT_EQ(after[k], before[i][k]) << "block " << i << " byte " << k;
                }
            }
        } else {
            EXPECT_EQ(after, before[i]) << "BAM block " << i;
        }
    }
}

TEST_P(ToolPeers, AfterCommandsTheToolsReadEveryFile)
{
    const ToolFormat f = GetParam();
    test::TempDir dir;
    std::string image = dir.file(std::string("peer.") + f.extension);
    auto files = sample_files();
    make_image(dir, image, f, files);
    std::map<std::string, Bytes> expect;
    std::map<std::string, std::string> types;
    {
        // The drive lives in this inner block so that it is gone before cbmconvert opens the
        // image. The cc1541 listing is taken while it is still attached, so the changes must have
        // reached the file by then.
        Drive d(image, 8, 0);
        Bytes fresh = vdtest::random_bytes(7000, 9);
        ASSERT_EQ(d.save("NEWFILE", fresh), 0);
        Bytes replaced = vdtest::random_bytes(777, 10);
        ASSERT_EQ(d.save("@0:ALPHA", replaced), 0);
        ASSERT_EQ(d.open("LOG,S,W", 2), 0);
        d.write_all(2, vdtest::random_bytes(300, 11));
        d.close(2);
        // Appending to 300 bytes starts inside the second block: 254 are in the first and 46 in
        // this one. The 600 new bytes must follow without a gap.
        ASSERT_EQ(d.open("LOG,S,A", 2), 0);
        d.write_all(2, vdtest::random_bytes(600, 12));
        d.close(2);
        // Each command works on what the ones before it left: BETA is gone, GAMMA goes on under a
        // new name, and the copy joins a file from cc1541 with one the drive has just saved.
        EXPECT_EQ(d.command("S:BETA"), "01,FILES SCRATCHED,01,00\r");
        EXPECT_EQ(d.command("R:RENAMED=GAMMA"), "00, OK,00,00\r");
        EXPECT_EQ(d.command("C:JOINED=DELTA,NEWFILE"), "00, OK,00,00\r");
        EXPECT_EQ(d.command("V"), "00, OK,00,00\r");

        // Built from the data that was sent, not read back from the drive. The keys are in lower
        // case, as in both parsed listings and in the names cbmconvert gives its files.
        expect["alpha"] = replaced;
        expect["newfile"] = fresh;
        Bytes log = vdtest::random_bytes(300, 11);
        Bytes more = vdtest::random_bytes(600, 12);
        log.insert(log.end(), more.begin(), more.end());
        expect["log"] = log;
        expect["renamed"] = files["GAMMA"];
        Bytes joined = files["DELTA"];
        joined.insert(joined.end(), fresh.begin(), fresh.end());
        expect["joined"] = joined;
        expect["delta"] = files["DELTA"];
        for (const auto &[name, data] : expect) {
            std::string upper = name;
            for (char &c : upper) {
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            }
            EXPECT_EQ(d.load(upper), data) << name;
        }
        types = {{"alpha", "prg"}, {"newfile", "prg"}, {"log", "seq"},
                 {"renamed", "prg"}, {"joined", "prg"}, {"delta", "prg"}};
        Listed ours = our_listing(d);
        Listed theirs = cc1541_listing(image, f.forty);
        EXPECT_EQ(ours.files, theirs.files);
        // after the validate the D71's counts hold again
        EXPECT_EQ(ours.blocks_free, theirs.blocks_free);
        // Together with the lookups below, this rules out a leftover entry such as BETA or GAMMA.
        ASSERT_EQ(ours.files.size(), expect.size());
        for (const auto &[name, data] : expect) {
            auto it = ours.files.find(name);
            ASSERT_NE(it, ours.files.end()) << name;
            // Blocks of 254 bytes, rounded up: the 777 bytes of ALPHA give 1030 / 254 = 4, and the
            // 900 bytes of LOG give 4 as well. An empty file would still count one block.
            EXPECT_EQ(it->second.first, (data.size() + 253) / 254 + (data.empty() ? 1 : 0)) << name;
            EXPECT_EQ(it->second.second, types[name]) << name;
        }
    }
    if (!f.cbmconvert_reads) {
        return;
    }
    std::string out = dir.file("out");
    test::make_dirs(out);
    // cbmconvert writes the extracted files into the current directory, so the test moves to an
    // empty one for the rest of its run.
    test::ScopedCwd cwd(out);
    auto run = test::run_program({"cbmconvert", "-N", "-d", image});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const auto &[name, data] : expect) {
        // The type from the directory becomes the extension, as in "log.seq", so a wrong file type
        // fails here as a missing file.
        std::string file = out + "/" + name + "." + types[name];
        ASSERT_TRUE(test::path_exists(file)) << file << "\n" << run.err;
        EXPECT_EQ(vdtest::read_file(file), data) << name;
    }
}

// A chain laid out by cc1541 (across tracks, in its own interleave) reads
// whole; bent to come back to one of its blocks, the read ends at the
// repeat with a read error, after the blocks before it.
TEST_P(ToolPeers, ALoopBentIntoACc1541ChainEndsTheReadWithAnError)
{
    const ToolFormat f = GetParam();
    test::TempDir dir;
    std::string image = dir.file(std::string("peer.") + f.extension);
    auto files = sample_files();
    make_image(dir, image, f, files);
    vdtest::Layout layout{f.type, vdtest::read_file(image)};
    std::vector<std::pair<unsigned int, unsigned int>> chain;
    for (const vdtest::DirEntry &e : vdtest::directory(layout)) {
        if (e.name == "BETA") {
            unsigned int t = e.track, s = e.sector;
            // The bound keeps the test from hanging if the chain on the image were itself
            // circular.
            while (t != 0 && chain.size() < 1000) {
                chain.push_back({t, s});
                const uint8_t *b = layout.block(t, s);
                ASSERT_NE(b, nullptr);
                t = b[0];
                s = b[1];
            }
        }
    }
    // (30000 + 253) / 254 = 119 blocks, enough for the two positions picked below.
    ASSERT_EQ(chain.size(), (files["BETA"].size() + 253) / 254);
    {
        // First the intact chain, so that a failure after the change can only come from the bent
        // link. This drive is closed again before the image file is rewritten.
        Drive d(image, 8, 0);
        int status = 0;
        EXPECT_EQ(d.load("BETA", &status), files["BETA"]);
        EXPECT_EQ(status, SERIAL_ST_EOI);
    }
    // Positions in the chain, counted from 0: the 60th block will name the 11th as its successor.
    const size_t bent = 59, target = 10;
    Bytes bytes = layout.image;
    long at = layout.offset(chain[bent].first, chain[bent].second);
    // The first two bytes of a block are the track and sector of the next one; its data stays as
    // it was.
    bytes[static_cast<size_t>(at)] = static_cast<uint8_t>(chain[target].first);
    bytes[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(chain[target].second);
    vdtest::write_file(image, bytes);

    Drive d(image, 8, 0);
    // The open must still succeed, as the damage lies far behind the first block.
    ASSERT_EQ(d.open("BETA", 0), SERIAL_ST_OK);
    int status = 0;
    Bytes got = d.read_all(0, &status);
    d.close(0);
    EXPECT_EQ(status, SERIAL_ST_TIMEOUT);
    // Blocks 0 to 59 arrive once each, 60 * 254 = 15240 bytes, the bent block included; nothing of
    // block 10 is sent a second time.
    EXPECT_EQ(got, Bytes(files["BETA"].begin(), files["BETA"].begin() + 254 * (bent + 1)));
    char error[64];
    // The error names the block that would have been read again, not the one that holds the bad
    // link.
    snprintf(error, sizeof error, "66,ILLEGAL TRACK OR SECTOR,%02u,%02u\r", chain[target].first, chain[target].second);
    EXPECT_EQ(d.error(), error);
    EXPECT_EQ(d.load("ALPHA"), files["ALPHA"]) << "the other files read as before";
}

TEST_P(ToolPeers, NewDiskIsEmptyForCc1541)
{
    const ToolFormat f = GetParam();
    test::TempDir dir;
    std::string image = dir.file(std::string("peer.") + f.extension);
    make_image(dir, image, f, sample_files());
    {
        Drive d(image, 8, 0);
        EXPECT_EQ(d.command("N:FRESH,XY"), "00, OK,00,00\r");
        // 32 bytes of header and 32 for the closing line with the end of the program: no file
        // lines between them.
        EXPECT_EQ(d.load("$").size(), 64u);
    }
    Listed theirs = cc1541_listing(image, f.forty);
    EXPECT_TRUE(theirs.files.empty());
    if (f.type == DISK_IMAGE_TYPE_D64) {
        // Blocks of the disk without the directory track: 683 - 19 = 664 for 35 tracks and 768 -
        // 19 = 749 for 40. The D81 has 3200 - 40 = 3160. For the D71 just the empty directory is
        // checked.
        EXPECT_EQ(theirs.blocks_free, f.forty ? 749 : 664);
    } else if (f.type == DISK_IMAGE_TYPE_D81) {
        EXPECT_EQ(theirs.blocks_free, 3160);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ToolPeers, ::testing::ValuesIn(formats),
                         [](const ::testing::TestParamInfo<ToolFormat> &info) {
                             // The two D64 rows share an extension, and gtest wants a different
                             // name for each instance, hence the suffix.
                             return std::string(info.param.extension) + (info.param.forty ? "_40" : "");
                         });

} // namespace
