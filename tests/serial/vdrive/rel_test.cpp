// Relative files: creation, records across blocks, growth, the size limit,
// and lengths and side sectors from a damaged disk. Every file made here is
// checked with a walker of the CBM layout written for the test: side
// sectors, their numbers and pointers, the data chain and the block count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "tests/serial/vdrive/vdrivetest.h"

namespace {

using vdtest::Bytes;
using vdtest::Drive;

// What walk() found. ok starts false and turns true only when the whole layout agrees, so an early
// return leaves it false with why naming the step that failed. The counts and data read up to that
// point stay filled in.
struct RelWalk {
    bool ok = false;
    std::string why;
    unsigned int data_blocks = 0, side_sectors = 0, super = 0, size = 0, record_length = 0;
    Bytes data; // the data bytes of the chain, last block up to its byte 1
};

// Walks the file named in the directory of the image file.
RelWalk walk(const std::string &path, int type, const std::string &name)
{
    // Nothing here goes through the drive code: the image file is read afresh and followed by its
    // raw bytes, so a mistake in the drive cannot hide itself. What the drive has not yet written
    // to the file is not seen, which is why the tests close the channel first.
    RelWalk w;
    vdtest::Layout layout{type, vdtest::read_file(path)};
    const vdtest::DirEntry *entry = nullptr;
    // The listing is kept in a local because entry points into it until the end of the walk.
    auto dir = vdtest::directory(layout);
    for (const auto &e : dir) {
        if (e.name == name) {
            entry = &e;
        }
    }
    if (entry == nullptr) {
        w.why = "no entry";
        return w;
    }
    w.record_length = entry->record_length;
    w.size = entry->blocks;
    const uint8_t *first = layout.block(entry->ss_track, entry->ss_sector);
    if (first == nullptr) {
        w.why = "side sector outside";
        return w;
    }
    std::vector<std::pair<unsigned int, unsigned int>> pointers;
    unsigned int t = entry->ss_track, s = entry->ss_sector;
    // $FE in byte 2 marks a super side sector, as on the 1581. Its bytes 3 and 4 lead to the first
    // side sector; from there the links run on through all groups, so the later group pointers of
    // the super block are not looked at.
    if (first[2] == 0xfe) {
        w.super = 1;
        t = first[3];
        s = first[4];
    }
    unsigned int index = 0;
    while (t != 0) {
        const uint8_t *ss = layout.block(t, s);
        // The bound on index ends the walk if the links run in a circle.
        if (ss == nullptr || index > 800) {
            w.why = "side sector chain";
            return w;
        }
        // Six side sectors make a group and the numbers start again at 0 in the next one: the
        // seventh (index 6) must carry number 0. Each also repeats the record length of the
        // directory entry.
        if (ss[2] != index % 6 || ss[3] != w.record_length) {
            w.why = "side sector " + std::to_string(index) + " number or length";
            return w;
        }
        // Pointers are two bytes each from byte 16 on. A linked side sector is full: (256 - 16) /
        // 2 = 120. In the last one, with link track 0, byte 1 is the index of the last byte used:
        // 17 gives (17 - 15) / 2 = 1 pointer.
        unsigned int n = ss[0] == 0 ? (ss[1] - 15u) / 2 : 120;
        for (unsigned int k = 0; k < n; k++) {
            pointers.push_back({ss[16 + 2 * k], ss[17 + 2 * k]});
        }
        index++;
        t = ss[0];
        s = ss[1];
    }
    w.side_sectors = index;
    unsigned int blocks = 0;
    if (!layout.chain(entry->track, entry->sector, &w.data, &blocks)) {
        w.why = "data chain";
        return w;
    }
    // the pointers name the chain's blocks in order
    t = entry->track;
    // The chain is followed a second time, now in step with the pointers. A pointer too many fails
    // inside the loop, since t is then the 0 of the last link; a pointer too few leaves t at a
    // real track and fails after it.
    s = entry->sector;
    for (auto [pt, ps] : pointers) {
        if (pt != t || ps != s) {
            w.why = "pointer differs from chain";
            return w;
        }
        const uint8_t *b = layout.block(t, s);
        t = b[0];
        s = b[1];
    }
    if (t != 0) {
        w.why = "chain longer than pointers";
        return w;
    }
    w.data_blocks = blocks;
    // The directory's block count includes the blocks of the index, not just the data: a new file
    // has 1 + 1 + 0 = 2 blocks on a 1541 and 1 + 1 + 1 = 3 on a 1581.
    w.ok = w.size == w.data_blocks + w.side_sectors + w.super;
    if (!w.ok) {
        w.why = "size " + std::to_string(w.size);
    }
    return w;
}

// Sends the P command as raw bytes, since the numbers are binary, and returns the drive's answer.
// Record and byte both count from 1, the record goes low byte first: record 1000 is $03E8, sent as
// $E8 $03. The channel is sent with $60 added.
std::string position(Drive &d, unsigned int channel, unsigned int record, unsigned int byte = 1)
{
    return d.command_bytes({'P', static_cast<uint8_t>(0x60 + channel), static_cast<uint8_t>(record & 0xff),
                            static_cast<uint8_t>(record >> 8), static_cast<uint8_t>(byte)});
}

// The length follows ",L," as a single binary character, not as digits: 64 is sent as the one byte
// $40.
std::string rel_name(const std::string &name, uint8_t length) { return name + ",L," + std::string(1, char(length)); }

// One PRINT#: LISTEN (the channel moves on after a written record), bytes.
void print(Drive &d, unsigned int channel, const std::string &text)
{
    // Without this call a second print would be more bytes of the same transfer; the LISTEN is
    // what tells the drive that a new one begins.
    vdrive_iec_listen(d.vd(), channel);
    d.write_all(channel, vdtest::bytes_of(text));
}

TEST(VdriveRel, NewFileOnA1541TakesDataAndSideSector)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.open(rel_name("REL", 64), 2), 0);
    d.close(2);
    Bytes data = d.sector(17, 0);
    Bytes ss = d.sector(17, 1);
    EXPECT_EQ(data[0], 0);
    // Byte 1 of a last block is the index of its last used byte. Three records of 64 bytes take
    // 192 of the 254 data bytes, from byte 2 to byte 193; a fourth would not fit whole, so the new
    // file stops there.
    EXPECT_EQ(data[1], 193);
    for (unsigned int r = 0; r < 3; r++) {
        // An empty record is $FF followed by zeros, and the records lie back to back from byte 2.
        EXPECT_EQ(data[2 + 64 * r], 0xff) << r;
        for (unsigned int k = 1; k < 64; k++) {
            ASSERT_EQ(data[2 + 64 * r + k], 0) << r << " " << k;
        }
    }
    // Number 0 in its group, the record length, and the first pointer, which names the data block
    // 17/0.
    EXPECT_EQ(ss[2], 0);
    EXPECT_EQ(ss[3], 64);
    EXPECT_EQ(ss[16], 17);
    EXPECT_EQ(ss[17], 0);
    RelWalk w = walk(d.path(), DISK_IMAGE_TYPE_D64, "REL");
    EXPECT_TRUE(w.ok) << w.why;
    EXPECT_EQ(w.size, 2u);
    auto dir = vdtest::directory({DISK_IMAGE_TYPE_D64, vdtest::read_file(d.path())});
    ASSERT_EQ(dir.size(), 1u);
    // $84 is type 4, a relative file, with the closed bit $80 set.
    EXPECT_EQ(dir[0].type, 0x84);
    EXPECT_EQ(dir[0].ss_track, 17u);
    EXPECT_EQ(dir[0].ss_sector, 1u);
}

TEST(VdriveRel, NewFileOnA1581HasASuperSideSector)
{
    Drive d(DISK_IMAGE_TYPE_D81);
    ASSERT_EQ(d.open(rel_name("REL", 64), 2), 0);
    d.close(2);
    RelWalk w = walk(d.path(), DISK_IMAGE_TYPE_D81, "REL");
    EXPECT_TRUE(w.ok) << w.why;
    // The same file as on the 1541 costs one block more here, as the super side sector is made
    // even when a single side sector would do.
    EXPECT_EQ(w.super, 1u);
    EXPECT_EQ(w.size, 3u);
}

TEST(VdriveRel, RecordsReadBackAsWritten)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.open(rel_name("REL", 64), 2), 0);
    uint8_t b = 0;
    EXPECT_EQ(vdrive_iec_read(d.vd(), &b, 2), SERIAL_ST_EOI) << "an empty record is one $FF";
    EXPECT_EQ(b, 0xff);
    EXPECT_EQ(position(d, 2, 1), "00, OK,00,00\r");
    print(d, 2, "ABC");
    print(d, 2, "DEFG"); // the next record
    EXPECT_EQ(position(d, 2, 1), "00, OK,00,00\r");
    int status = 0;
    // The zeros that pad the record are not sent: reading ends with EOI on the last byte that is
    // not zero. The next read goes on with record 2 without a new P command.
    EXPECT_EQ(d.read_all(2, &status), vdtest::bytes_of("ABC"));
    EXPECT_EQ(status, SERIAL_ST_EOI);
    EXPECT_EQ(d.read_all(2, &status), vdtest::bytes_of("DEFG"));
    d.close(2);
    // and from the disk again
    d.reopen();
    // An existing file is opened by its name alone; the record length comes from the directory
    // entry.
    ASSERT_EQ(d.open("REL", 3), 0);
    EXPECT_EQ(position(d, 3, 2), "00, OK,00,00\r");
    EXPECT_EQ(d.read_all(3), vdtest::bytes_of("DEFG"));
    d.close(3);
    EXPECT_TRUE(walk(d.path(), DISK_IMAGE_TYPE_D64, "REL").ok);
}

TEST(VdriveRel, PositionBeyondTheEndThenWriteGrowsTheFile)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.open(rel_name("REL", 64), 2), 0);
    // Error 50 does not cancel the command: the position is kept, and the print that follows makes
    // the file grow up to that record.
    EXPECT_EQ(position(d, 2, 10), "50,RECORD NOT RESENT,00,00\r");
    print(d, 2, "TEN");
    EXPECT_EQ(position(d, 2, 10), "00, OK,00,00\r");
    EXPECT_EQ(d.read_all(2), vdtest::bytes_of("TEN"));
    d.close(2);
    RelWalk w = walk(d.path(), DISK_IMAGE_TYPE_D64, "REL");
    EXPECT_TRUE(w.ok) << w.why;
    // 10 * 64 = 640 bytes; two blocks hold 508, three hold 762.
    EXPECT_EQ(w.data_blocks, 3u) << "10 records of 64 bytes";
    EXPECT_GE(w.data.size() / 64, 10u);
    // Record 10 starts at 9 * 64 = 576 in the chain's data.
    EXPECT_EQ(Bytes(w.data.begin() + 9 * 64, w.data.begin() + 9 * 64 + 3), vdtest::bytes_of("TEN"));
}

TEST(VdriveRel, OverflowOfARecordIsRefused)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.open(rel_name("REL", 64), 2), 0);
    // Exactly fills record 1. The byte after it goes out with no new LISTEN, so it still belongs
    // to the same record.
    d.write_all(2, vdtest::random_bytes(64, 1));
    uint8_t extra = 0x77;
    // The bus call itself reports success; the overflow shows only in the error channel.
    EXPECT_EQ(vdrive_iec_write(d.vd(), extra, 2), SERIAL_ST_OK);
    EXPECT_EQ(d.error(), "51,OVERFLOW IN RECORD,00,00\r");
    d.close(2);
    RelWalk w = walk(d.path(), DISK_IMAGE_TYPE_D64, "REL");
    EXPECT_EQ(Bytes(w.data.begin(), w.data.begin() + 64), vdtest::random_bytes(64, 1));
    EXPECT_EQ(w.data[64], 0xff) << "the next record is untouched";
}

TEST(VdriveRel, RecordAcrossTwoBlocks)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.open(rel_name("REL", 100), 2), 0);
    // Record 3 covers data bytes 200 to 299. The first block ends after byte 253, so 54 bytes go
    // into it and 46 into the second.
    EXPECT_EQ(position(d, 2, 3), "50,RECORD NOT RESENT,00,00\r");
    std::string text;
    // The text has no zero byte, which a read could take for padding at the end, and its period of
    // 26 makes a shifted or swapped piece visible.
    for (int i = 0; i < 100; i++) {
        text.push_back(static_cast<char>('A' + i % 26));
    }
    print(d, 2, text);
    EXPECT_EQ(position(d, 2, 3), "00, OK,00,00\r");
    EXPECT_EQ(d.read_all(2), vdtest::bytes_of(text));
    d.close(2);
    RelWalk w = walk(d.path(), DISK_IMAGE_TYPE_D64, "REL");
    EXPECT_TRUE(w.ok) << w.why;
    EXPECT_EQ(std::string(w.data.begin() + 200, w.data.begin() + 300), text);
}

TEST(VdriveRel, FarJumpStopsAtTheSizeLimit)
{
    // 40 tracks: 749 blocks free, more than the 706 a 1541 REL file may have
    test::TempDir dir;
    std::string path = dir.file("forty.d64");
    // 768 sectors of 256 bytes, the size of a 40-track image. The track count is checked before
    // the format, so it comes from the size of the file and not from anything on the disk.
    vdtest::write_file(path, Bytes(196608, 0));
    Drive d(path, 8, 0);
    ASSERT_EQ(d.vd()->track_count, 40);
    ASSERT_EQ(vdrive_command_format(d.vd(), "FORTY,40"), 0);
    ASSERT_EQ(vdrive_bam_free_blocks(d.vd()), 749);
    d.error();
    d.error();
    ASSERT_EQ(d.open(rel_name("BIG", 254), 2), 0);
    // With 254 bytes to a record each one fills a block, so record 800 would need 800 data blocks.
    position(d, 2, 800);
    print(d, 2, "X");
    EXPECT_EQ(d.error(), "52,FILE TOO LARGE,00,00\r");
    d.close(2);
    RelWalk w = walk(path, DISK_IMAGE_TYPE_D64, "BIG");
    EXPECT_TRUE(w.ok) << w.why;
    EXPECT_LE(w.size, 706u);
    // The file keeps what it could get: 700 data blocks and the 6 side sectors that point to them
    // (5 * 120 = 600 is too few). The walk must still find it consistent, and the BAM must have
    // lost exactly these blocks.
    EXPECT_EQ(w.size, 706u);
    EXPECT_EQ(vdrive_bam_free_blocks(d.vd()), 749 - 706);
}

TEST(VdriveRel, A1581FileRunsOverSeveralSideSectorGroups)
{
    Drive d(DISK_IMAGE_TYPE_D81);
    ASSERT_EQ(d.open(rel_name("HUGE", 254), 2), 0);
    EXPECT_EQ(position(d, 2, 1000), "50,RECORD NOT RESENT,00,00\r");
    print(d, 2, "LAST");
    EXPECT_EQ(position(d, 2, 1000), "00, OK,00,00\r");
    EXPECT_EQ(d.read_all(2), vdtest::bytes_of("LAST"));
    d.close(2);
    RelWalk w = walk(d.path(), DISK_IMAGE_TYPE_D81, "HUGE");
    EXPECT_TRUE(w.ok) << w.why;
    EXPECT_EQ(w.data_blocks, 1000u);
    // 1000 pointers at 120 to a side sector need 9 of them, six in the first group and three in
    // the second.
    EXPECT_EQ(w.side_sectors, 9u) << "two groups";
    EXPECT_EQ(w.super, 1u);
    // validate claims data, side sectors and the super side sector again
    int free_blocks = vdrive_bam_free_blocks(d.vd());
    EXPECT_EQ(d.command("V"), "00, OK,00,00\r");
    EXPECT_EQ(vdrive_bam_free_blocks(d.vd()), free_blocks);
    // 1000 + 9 + 1 = 1010 blocks taken from an empty disk leave 2150.
    EXPECT_EQ(free_blocks, 3160 - static_cast<int>(w.size));
    // and read back through the side sectors from the disk
    d.reopen();
    ASSERT_EQ(d.open("HUGE", 3), 0);
    EXPECT_EQ(position(d, 3, 1000), "00, OK,00,00\r");
    EXPECT_EQ(d.read_all(3), vdtest::bytes_of("LAST"));
    // One record fills one block, so there is no spare record behind number 1000.
    EXPECT_EQ(position(d, 3, 1001), "50,RECORD NOT RESENT,00,00\r");
    d.close(3);
}

TEST(VdriveRel, BadLengthsAndSideSectorsAreRefused)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    // a new file without a record length
    EXPECT_EQ(d.open("NOLEN,L", 2), SERIAL_ST_TIMEOUT);
    EXPECT_EQ(d.error(), "51,OVERFLOW IN RECORD,00,00\r");
    ASSERT_EQ(d.open(rel_name("REL", 64), 2), 0);
    d.close(2);
    uint8_t block[256];
    // the length on the disk: 0 and 255 cannot be records
    for (uint8_t length : {uint8_t(0), uint8_t(1), uint8_t(255)}) {
        // 18/1 is the first directory block and REL its first entry, with the record length in
        // byte 23. The sector is changed directly in the image, so the next open has to notice it.
        // A length of 1 is refused like 0 and 255.
        ASSERT_EQ(diskimage_read_sector(d.vd()->image, block, 18, 1), 0);
        block[23] = length;
        ASSERT_EQ(diskimage_write_sector(d.vd()->image, block, 18, 1), 0);
        EXPECT_EQ(d.open("REL", 3), SERIAL_ST_TIMEOUT) << int(length);
        EXPECT_EQ(d.error(), "50,RECORD NOT RESENT,00,00\r");
    }
    ASSERT_EQ(diskimage_read_sector(d.vd()->image, block, 18, 1), 0);
    // The true length goes back first, so that the failures below come from the side sector alone.
    block[23] = 64;
    ASSERT_EQ(diskimage_write_sector(d.vd()->image, block, 18, 1), 0);
    // side sectors that do not fit: a wrong number, a pointer count out of range
    for (int damage = 0; damage < 3; damage++) {
        uint8_t ss[256];
        ASSERT_EQ(diskimage_read_sector(d.vd()->image, ss, 17, 1), 0);
        uint8_t keep[256];
        memcpy(keep, ss, 256);
        // In turn: number 3 where the first side sector must have 0; a last used byte of 2, before
        // the pointers even start at 16; a first pointer to track 99 on a disk of 35.
        if (damage == 0) {
            ss[2] = 3;
        } else if (damage == 1) {
            ss[1] = 2;
        } else {
            ss[16] = 99;
        }
        ASSERT_EQ(diskimage_write_sector(d.vd()->image, ss, 17, 1), 0);
        EXPECT_EQ(d.open("REL", 3), SERIAL_ST_TIMEOUT) << damage;
        EXPECT_EQ(d.error().substr(0, 3), "66,") << damage;
        // Putting the good sector back keeps the damages apart, and lets the final open show that
        // the refusals did no harm to the file.
        ASSERT_EQ(diskimage_write_sector(d.vd()->image, keep, 17, 1), 0);
    }
    ASSERT_EQ(d.open("REL", 3), 0);
    d.close(3);
}

// A new relative file refused because the disk is write-protected or its
// directory has no free slot: the channel keeps no buffer and stays free,
// and a directory listing on that secondary address works as on any free
// channel.
TEST(VdriveRel, ARefusedNewFileLeavesTheChannelAsItFoundIt)
{
    struct Case {
        const char *what;
        bool protect;
        int files; // saved first; a D64 directory holds 144
        const char *error;
    };
    const Case cases[] = {
        {"write-protected", true, 0, "26,WRITE PROTECT ON,00,00\r"},
        {"directory full", false, 144, "72,DISK FULL,00,00\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Drive d(DISK_IMAGE_TYPE_D64);
        for (int i = 0; i < c.files; i++) {
            ASSERT_EQ(d.save("F" + std::to_string(i), {1, 2}), 0) << i;
        }
        // Set after the files are saved, as the saves need a writable disk. Each case has a drive
        // and a disk of its own.
        d.vd()->image->read_only = c.protect ? 1 : 0;
        for (unsigned int secondary : {0u, 2u}) {
            SCOPED_TRACE(secondary);
            // A copy, not a reference: the open below works on this same channel, and its fields
            // are compared with their old values afterwards.
            const VdriveBuffer before = d.vd()->channels[secondary];
            ASSERT_EQ(before.mode, VDRIVE_BUFFER_FREE);
            EXPECT_EQ(d.open(rel_name("NEW", 20), secondary), SERIAL_ST_TIMEOUT);
            EXPECT_EQ(d.error(), c.error);
            const VdriveBuffer &after = d.vd()->channels[secondary];
            EXPECT_EQ(after.mode, VDRIVE_BUFFER_FREE);
            EXPECT_EQ(after.data, before.data) << "no block buffer left on the channel";
            EXPECT_EQ(after.entry, before.entry);
            EXPECT_EQ(after.record_length, before.record_length);
            EXPECT_EQ(after.flags, before.flags);
            EXPECT_EQ(after.sss_block, before.sss_block);
            // the directory on the same secondary address (the raw blocks on 2)
            ASSERT_EQ(d.open("$", secondary), 0);
            Bytes listing = d.read_all(secondary);
            d.close(secondary);
            const std::string text(listing.begin(), listing.end());
            EXPECT_NE(text.find("TEST DISK"), std::string::npos);
            // Secondary 0 gives the directory as a BASIC listing with its closing line; on 2 the
            // disk name is found in the raw blocks, but that line is not part of them.
            if (secondary == 0) {
                EXPECT_NE(text.find("BLOCKS FREE."), std::string::npos) << "LOAD\"$\" gets the listing";
            }
            EXPECT_EQ(text.find("NEW"), std::string::npos);
            EXPECT_EQ(d.vd()->channels[secondary].data, nullptr);
            EXPECT_EQ(d.vd()->channels[secondary].mode, VDRIVE_BUFFER_FREE);
        }
    }
}

} // namespace
