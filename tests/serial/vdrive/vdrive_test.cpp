// The virtual drive on images it formats itself: BAM and allocation order,
// the listing bytes, LOAD and SAVE through the serial handlers, the error
// channel, the DOS commands, and damaged disks (cyclic chains, bad block
// numbers) that must end with an error instead of hanging or overrunning.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/cbmdos.h"
#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "tests/serial/vdrive/vdrivetest.h"

namespace {

using vdtest::Bytes;
using vdtest::Drive;

// The same length and seed must give the same bytes, because tests call this again to rebuild what
// they saved. Different seeds tell one file's data from another's, and the append test also needs
// pattern(254) to be the start of pattern(300).
Bytes pattern(size_t n, uint8_t seed = 1) { return vdtest::random_bytes(n, seed); }

// --- formats and BAM

struct FormatCase {
    // Disk image type the drive is created with.
    int type;
    // Free count of an empty disk without its directory tracks: a D64 has 683 blocks, less the 19
    // of track 18, which gives 664.
    int blocks_free;
    // The VDRIVE_FORMAT_ value the drive must derive from the image type.
    int format;
};

TEST(VdriveFormat, FreshDiskHasTheBlocksFreeOfItsFormat)
{
    const FormatCase cases[] = {
        {DISK_IMAGE_TYPE_D64, 664, VDRIVE_FORMAT_1541},
        {DISK_IMAGE_TYPE_D71, 1328, VDRIVE_FORMAT_1571},
        {DISK_IMAGE_TYPE_D81, 3160, VDRIVE_FORMAT_1581},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.type);
        // Each case gets its own formatted image, so the counts can't carry over from the format
        // before.
        Drive d(c.type);
        EXPECT_EQ(d.vd()->format, c.format);
        EXPECT_EQ(vdrive_bam_free_blocks(d.vd()), c.blocks_free);
        // and the same after the image is read back from the file
        d.reopen();
        EXPECT_EQ(vdrive_bam_free_blocks(d.vd()), c.blocks_free);
    }
}

// Pins the order in which blocks are handed out. Many later tests rely on it when they patch 17/1
// or 17/4 directly, so a change of order here breaks them too.
TEST(VdriveBam, AllocatesOutwardFromTheDirectoryTrack)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    Vdrive *v = d.vd();
    unsigned int t = 0, s = 0;
    // The first call picks the start of a file. The later next_free calls take t and s as the last
    // block used and overwrite them with the following one, so the pair must be passed on
    // unchanged.
    ASSERT_EQ(vdrive_bam_alloc_first_free(v, v->bam, &t, &s), 0);
    EXPECT_EQ(t, 17u);
    EXPECT_EQ(s, 0u);
    // Track 17 has sectors 0 to 20 and they come in rising order without gaps; sector 20 at i = 20
    // is its last.
    for (unsigned int i = 1; i <= 20; i++) {
        ASSERT_EQ(vdrive_bam_alloc_next_free(v, v->bam, &t, &s), 0);
        EXPECT_EQ(t, 17u);
        EXPECT_EQ(s, i);
    }
    // With track 17 used up the search moves one track further away from the directory and starts
    // at sector 0 again.
    ASSERT_EQ(vdrive_bam_alloc_next_free(v, v->bam, &t, &s), 0);
    EXPECT_EQ(t, 16u);
    EXPECT_EQ(s, 0u);
    // track 17 full: a new file starts at 19/0, distance 1 on both sides first
    for (unsigned int i = 1; i < 21; i++) {
        // Fills what is left of track 16, whose sector 0 was taken just above, so that both 17 and
        // 16 are full and the next file has to start above track 18.
        vdrive_bam_allocate(v->format, v->bam, 16, i);
    }
    ASSERT_EQ(vdrive_bam_alloc_first_free(v, v->bam, &t, &s), 0);
    EXPECT_EQ(t, 19u);
    EXPECT_EQ(s, 0u);
    // allocating twice and freeing twice: the count follows the successes
    int before = vdrive_bam_free_blocks(v);
    // The return value says whether the bit changed: 1 for a block that was free, 0 for one
    // already used. Freeing works the same way round, so a repeated call must not move the free
    // count.
    EXPECT_EQ(vdrive_bam_allocate(v->format, v->bam, 30, 5), 1);
    EXPECT_EQ(vdrive_bam_allocate(v->format, v->bam, 30, 5), 0);
    EXPECT_EQ(vdrive_bam_free_blocks(v), before - 1);
    EXPECT_EQ(vdrive_bam_free(v->format, v->bam, 30, 5), 1);
    EXPECT_EQ(vdrive_bam_free(v->format, v->bam, 30, 5), 0);
    EXPECT_EQ(vdrive_bam_free_blocks(v), before);
}

TEST(VdriveBam, SavedFileTakesTrack17AndTheBamReachesTheImage)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    // 600 bytes need three blocks: 254 + 254 + 92, as each block gives two of its 256 bytes to the
    // link.
    ASSERT_EQ(d.save("FILE", pattern(600)), 0);
    Bytes bam = d.sector(18, 0);
    // 3 blocks on track 17: sectors 0-2 used
    EXPECT_EQ(bam[4 * 17], 18);
    // A BAM entry has four bytes, the free count and then the sector bits, where 1 means free.
    // 0xf8 is 11111000 in binary, so sectors 0, 1 and 2 are used and 21 - 3 = 18 remain.
    EXPECT_EQ(bam[4 * 17 + 1], 0xf8);
    EXPECT_EQ(vdrive_bam_free_blocks(d.vd()), 661);
    Bytes first = d.sector(17, 0);
    // The first two bytes of a block link to the next one, here 17/1, so the file runs on
    // consecutive sectors.
    EXPECT_EQ(first[0], 17);
    EXPECT_EQ(first[1], 1);
}

// --- listing

TEST(VdriveListing, OneClosedFileGivesTheExactBytes)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    // 3 * 254 bytes fill three blocks exactly, so the size shown must be 3 and not 4.
    ASSERT_EQ(d.save("HELLO", pattern(3 * 254)), 0);
    int status = 0;
    Bytes l = d.load("$", &status);
    EXPECT_EQ(status, SERIAL_ST_EOI);
    // Three lines of 32 bytes: the header with the load address in front, one file, and the free
    // blocks line.
    ASSERT_EQ(l.size(), 96u);
    // Load address 0x0401, a dummy line link 0x0101, line number 0, then reverse-on and the
    // opening quote. With 16 name bytes, 7 for the closing quote and ID, and the final zero that
    // makes 32.
    Bytes head = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
    for (char c : std::string("TEST DISK       ")) {
        head.push_back(static_cast<uint8_t>(c));
    }
    for (char c : std::string("\" ID 2A")) {
        head.push_back(static_cast<uint8_t>(c));
    }
    head.push_back(0);
    EXPECT_EQ(Bytes(l.begin(), l.begin() + 32), head);
    // The length 4 is given because the bytes hold a zero, where a plain C string would end. They
    // are the line link and the size 3, low byte first.
    std::string entry = std::string("\x01\x01\x03\x00", 4) + "   \"HELLO\"            PRG  " + std::string(1, '\0');
    // blanks run to byte 30: the line is 32 bytes
    ASSERT_EQ(entry.size(), 32u) << entry;
    EXPECT_EQ(std::string(l.begin() + 32, l.begin() + 64), entry);
    // 661 is 0x295, sent as 0x95 and 0x02. The three zeros at the end are the line's terminator
    // and the empty link that ends a BASIC program.
    std::string last = std::string("\x01\x01", 2) + std::string(1, static_cast<char>(661 & 0xff)) +
                       std::string(1, static_cast<char>(661 >> 8)) + "BLOCKS FREE." + std::string(13, ' ') +
                       std::string(3, '\0');
    EXPECT_EQ(std::string(l.begin() + 64, l.end()), last);
    // a read past the end keeps giving 199 with EOI
    ASSERT_EQ(d.open("$", 0), 0);
    // Drains the listing first, so the read below starts behind its last byte.
    d.read_all(0);
    uint8_t b = 0;
    EXPECT_EQ(vdrive_iec_read(d.vd(), &b, 0), SERIAL_ST_EOI);
    EXPECT_EQ(b, 199);
    d.close(0);
}

struct SplatCase {
    // Type byte of a directory entry: bit 7 marks a closed file, bit 6 a locked one, and the low
    // bits give the type.
    uint8_t type;
    // The five listing columns for it: splat or blank, three letters of type, lock sign or blank.
    const char *shown;
};

// The entry is patched on the image behind the drive's back, so the listing has to be built from
// the directory block as it stands when "$" is opened.
TEST(VdriveListing, TypeByteShowsSplatTypeAndLock)
{
    const SplatCase cases[] = {
        {0x82, " PRG "}, {0x02, "*PRG "}, {0xc2, " PRG<"}, {0x81, " SEQ "}, {0x83, " USR "}, {0x80, " DEL "},
    };
    for (const SplatCase &c : cases) {
        Drive d(DISK_IMAGE_TYPE_D64);
        ASSERT_EQ(d.save("X", pattern(10)), 0);
        // change the entry's type byte in the directory block
        Vdrive *v = d.vd();
        uint8_t block[256];
        ASSERT_EQ(diskimage_read_sector(v->image, block, 18, 1), 0);
        // Byte 2 of 18/1 is the type byte of the first entry; bytes 0 and 1 are the block's link.
        block[2] = c.type;
        ASSERT_EQ(diskimage_write_sector(v->image, block, 18, 1), 0);
        Bytes l = d.load("$");
        ASSERT_EQ(l.size(), 96u);
        // The file's line starts at 32, behind the header, and the splat column is its byte 25.
        EXPECT_EQ(std::string(l.begin() + 32 + 25, l.begin() + 32 + 30), c.shown) << int(c.type);
    }
}

TEST(VdriveListing, SizeDecidesTheBlanksBeforeTheQuote)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    const struct {
        const char *name;
        size_t blocks;
        size_t quote;
    } cases[] = {{"A", 9, 7}, {"B", 10, 6}, {"C", 100, 5}};
    for (const auto &c : cases) {
        ASSERT_EQ(d.save(c.name, pattern(c.blocks * 254)), 0);
    }
    Bytes l = d.load("$");
    // Header, three files and the free blocks line.
    ASSERT_EQ(l.size(), 32u * 5);
    for (size_t i = 0; i < 3; i++) {
        const uint8_t *line = l.data() + 32 * (i + 1);
        EXPECT_EQ(line[2] | (line[3] << 8), static_cast<int>(cases[i].blocks));
        EXPECT_EQ(line[cases[i].quote], '"') << i;
        EXPECT_EQ(line[cases[i].quote + 2], '"') << i;
        EXPECT_EQ(line[31], 0);
    }
    // a pattern lists only the names it matches
    ASSERT_EQ(d.save("HELLO", pattern(5)), 0);
    Bytes only = d.load("$:H*");
    ASSERT_EQ(only.size(), 96u);
    // HELLO takes one block, so its quote is at column 7 and its first letter at column 8 of the
    // second line.
    EXPECT_EQ(only[32 + 8], 'H');
    // on another secondary the directory track comes raw, sector 0 first
    ASSERT_EQ(d.open("$", 2), 0);
    // Stops after 254 bytes, the payload of one block. The link bytes are not delivered, so the
    // first byte read is byte 2 of 18/0.
    Bytes raw = d.read_all(2, nullptr, 254);
    d.close(2);
    ASSERT_EQ(raw.size(), 254u);
    EXPECT_EQ(raw[0], 'A'); // BAM byte 2: the DOS version
}

// --- files

TEST(VdriveFiles, SaveAndLoadRoundTripWithEoiOnTheLastByte)
{
    // The sizes lie around the 254 data bytes of a block: 254 must end in a full block without an
    // empty one behind it, 255 needs a second block for one byte. 5000 runs over 20 blocks.
    for (size_t size : {size_t(1), size_t(253), size_t(254), size_t(255), size_t(5000)}) {
        Drive d(DISK_IMAGE_TYPE_D64);
        Bytes data = pattern(size, static_cast<uint8_t>(size));
        ASSERT_EQ(d.save("DATA", data), 0);
        int status = 0;
        EXPECT_EQ(d.load("DATA", &status), data) << size;
        EXPECT_EQ(status, SERIAL_ST_EOI);
        // Reopening drops what the drive holds in memory, so the second load proves that data,
        // directory and BAM got into the file.
        d.reopen();
        EXPECT_EQ(d.load("DATA"), data) << "from the file, " << size;
    }
}

TEST(VdriveFiles, MissingFileAndExistingNameAreRefused)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    EXPECT_EQ(d.open("NOPE", 0), SERIAL_ST_TIMEOUT);
    EXPECT_EQ(d.error(), "62,FILE NOT FOUND,00,00\r");
    // read once more: the OK text starts
    uint8_t b = 0;
    // Takes one character of "00, OK", which leaves the text without its first zero for the next
    // check. The channel's read position carries over between the two ways of reading.
    vdrive_iec_read(d.vd(), &b, 15);
    EXPECT_EQ(b, '0');
    EXPECT_EQ(d.error(), "0, OK,00,00\r");

    ASSERT_EQ(d.save("ONE", pattern(10)), 0);
    // A save to a name in use is refused at once; only the "@" prefix with a colon may replace a
    // file.
    EXPECT_EQ(d.save("ONE", pattern(20)), SERIAL_ST_TIMEOUT);
    EXPECT_EQ(d.error(), "63,FILE EXISTS,00,00\r");
}

TEST(VdriveFiles, ReplaceWithAtColonFreesTheOldChain)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.save("GAME", pattern(3000, 1)), 0);
    int free_after_first = vdrive_bam_free_blocks(d.vd());
    Bytes second = pattern(600, 2);
    ASSERT_EQ(d.save("@0:GAME", second), 0);
    EXPECT_EQ(d.load("GAME"), second);
    // The old 3000 bytes held 12 blocks (11 * 254 = 2794 is too little) and the new 600 hold 3, so
    // the count ends 9 higher. A lost old chain would show up here as missing blocks.
    EXPECT_EQ(vdrive_bam_free_blocks(d.vd()), free_after_first + 12 - 3);
    // without the colon '@' is part of the name
    ASSERT_EQ(d.save("@GAME", pattern(5, 3)), 0);
    EXPECT_EQ(d.load("@GAME"), pattern(5, 3));
    EXPECT_EQ(d.load("GAME"), second);
}

TEST(VdriveFiles, AppendContinuesTheFileAcrossBlocks)
{
    // Three states of the last block before the append: partly filled, exactly full, and partly
    // filled as the second of two. With 254 the append has to link a new block before the first
    // byte fits.
    for (size_t first : {size_t(10), size_t(254), size_t(300)}) {
        Drive d(DISK_IMAGE_TYPE_D64);
        Bytes a = pattern(first, 1), b = pattern(400, 2);
        ASSERT_EQ(d.open("LOG,S,W", 2), 0);
        d.write_all(2, a);
        d.close(2);
        ASSERT_EQ(d.open("LOG,S,A", 2), 0);
        d.write_all(2, b);
        d.close(2);
        Bytes all = a;
        all.insert(all.end(), b.begin(), b.end());
        EXPECT_EQ(d.load("LOG,S"), all) << first;
        // Checks the directory as written to the image file, not the drive's own view of it.
        vdtest::Layout layout{DISK_IMAGE_TYPE_D64, vdtest::read_file(d.path())};
        auto dir = vdtest::directory(layout);
        ASSERT_EQ(dir.size(), 1u);
        // Rounds up to whole blocks: 10 + 400 = 410 bytes give (410 + 253) / 254 = 2.
        EXPECT_EQ(dir[0].blocks, (all.size() + 253) / 254);
        // 0x81 is a closed SEQ file: the close after an append has to set the closed bit again.
        EXPECT_EQ(dir[0].type, 0x81);
    }
    // a missing file opened for append is made
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.open("NEW,S,A", 3), 0);
    d.write_all(3, pattern(5));
    d.close(3);
    EXPECT_EQ(d.load("NEW"), pattern(5));
}

TEST(VdriveFiles, AppendToLastBlockWithoutDataKeepsTheLink)
{
    // a last block whose byte 1 is 0 or 1 holds no data: appended bytes start at 2
    for (uint8_t last : {uint8_t(0), uint8_t(1)}) {
        Drive d(DISK_IMAGE_TYPE_D64);
        ASSERT_EQ(d.open("F,S,W", 2), 0);
        // 300 bytes fill 17/0 and put 46 into 17/1, which is the last block and the one patched
        // below.
        d.write_all(2, pattern(300));
        d.close(2);
        uint8_t block[256];
        ASSERT_EQ(diskimage_read_sector(d.vd()->image, block, 17, 1), 0);
        // Link track 0 marks the last block; byte 1 is then the index of its last used byte and
        // not a sector.
        ASSERT_EQ(block[0], 0);
        block[1] = last;
        ASSERT_EQ(diskimage_write_sector(d.vd()->image, block, 17, 1), 0);
        ASSERT_EQ(d.open("F,S,A", 2), 0);
        d.write_all(2, vdtest::bytes_of("XYZ"));
        d.close(2);
        // The 46 bytes of the second block are given up by the patch, so the file is the first
        // block's 254 bytes and the three new ones. If appending started at byte 0 or 1, it would
        // overwrite the link and break the chain.
        Bytes expect = pattern(254);
        expect.insert(expect.end(), {'X', 'Y', 'Z'});
        EXPECT_EQ(d.load("F"), expect) << int(last);
    }
}

TEST(VdriveFiles, EmptyFileHasOneBlockAndBuffersRunInARing)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.save("EMPTY", {}), 0);
    vdtest::Layout layout{DISK_IMAGE_TYPE_D64, vdtest::read_file(d.path())};
    auto dir = vdtest::directory(layout);
    ASSERT_EQ(dir.size(), 1u);
    EXPECT_EQ(dir[0].blocks, 1u);
    // Last used index 1 means that no data byte follows the link, which is how a file of length 0
    // looks in its one block.
    EXPECT_EQ(layout.block(dir[0].track, dir[0].sector)[1], 1);

    ASSERT_EQ(d.open("#", 2), 0);
    for (unsigned int i = 0; i < 255; i++) {
        uint8_t b = 0;
        int st = vdrive_iec_read(d.vd(), &b, 2);
        // A fresh buffer channel delivers 255 bytes in its first round, one less than the buffer
        // holds, with EOI on the last.
        EXPECT_EQ(st, i == 254 ? SERIAL_ST_EOI : 0) << i;
    }
    // an open channel is refused again, its file untouched
    EXPECT_EQ(d.open("#", 2), SERIAL_ST_TIMEOUT);
    EXPECT_EQ(d.error(), "70,NO CHANNEL,00,00\r");
    d.close(2);
}

TEST(VdriveFiles, ReadOnlyImageAndNoImage)
{
    // Declared before the drive that opens a file in it, so the directory is destroyed after that
    // drive.
    test::TempDir dir;
    std::string path;
    {
        // A writable drive makes the image; the inner scope closes it before the copy is opened
        // read-only.
        Drive d(DISK_IMAGE_TYPE_D64);
        ASSERT_EQ(d.save("KEEP", pattern(100)), 0);
        path = dir.file("ro.d64");
        vdtest::write_file(path, vdtest::read_file(d.path()));
    }
    // The last argument opens the image read-only on unit 8. Save and scratch must then give error
    // 26, while loading still works.
    Drive ro(path, 8, 1);
    EXPECT_EQ(ro.save("NEW", pattern(5)), SERIAL_ST_TIMEOUT);
    EXPECT_EQ(ro.error(), "26,WRITE PROTECT ON,00,00\r");
    EXPECT_EQ(ro.load("KEEP"), pattern(100));
    EXPECT_EQ(ro.command("S:KEEP"), "26,WRITE PROTECT ON,00,00\r");

    // A drive set up without an image. It is built by hand since the Drive helper comes with an
    // image.
    Vdrive *empty = static_cast<Vdrive *>(mem_alloc_zeroed(1, sizeof(Vdrive)));
    vdrive_device_setup(empty, 9);
    // Setup leaves the 73 message on the channel. Setting error 0 clears it, so that the text read
    // below can only come from the failed open.
    vdrive_command_set_error(empty, 0, 0, 0); // the power-up message was read
    EXPECT_EQ(vdrive_iec_open(empty, reinterpret_cast<const uint8_t *>("X"), 1, 2), SERIAL_ST_TIMEOUT);
    uint8_t text[40];
    unsigned int n = 0;
    while (n < sizeof text) {
        // n is raised in the call itself, so the byte that arrives together with EOI is counted
        // too. The loop bound keeps a channel that never ends from running over the text array.
        int st = vdrive_iec_read(empty, &text[n++], 15);
        if (st) {
            break;
        }
    }
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text), n), "74,DRIVE NOT READY,18,00\r");
    // The buffers go before the structure that points to them.
    vdrive_free_buffers(empty);
    mem_free(empty);
}

// The error text and its read position belong to one drive. State shared between units would let
// unit 9's message replace the unread one of unit 8.
TEST(VdriveErrorChannel, EachDriveKeepsItsOwnPendingError)
{
    Drive eight(DISK_IMAGE_TYPE_D64, 8);
    Drive nine(DISK_IMAGE_TYPE_D64, 9);
    // a fresh drive says what it is
    Vdrive *v = static_cast<Vdrive *>(mem_alloc_zeroed(1, sizeof(Vdrive)));
    vdrive_device_setup(v, 10);
    // end is the index of the last byte, not the length, hence the + 1.
    EXPECT_EQ(v->channels[15].end + 1, strlen("73,VIRTUAL DRIVE EMULATION V2.2,00,00\r"));
    vdrive_free_buffers(v);
    mem_free(v);

    // Left unread on purpose until unit 9 has produced two errors of its own.
    EXPECT_EQ(eight.open("MISSING", 0), SERIAL_ST_TIMEOUT); // unread 62 on unit 8
    EXPECT_EQ(nine.open("ALSO MISSING", 0), SERIAL_ST_TIMEOUT);
    EXPECT_EQ(nine.error(), "62,FILE NOT FOUND,00,00\r");
    // a command on unit 9 leaves unit 8's unread error alone
    EXPECT_EQ(nine.command("B-F 0 99 0"), "66,ILLEGAL TRACK OR SECTOR,99,00\r");
    EXPECT_EQ(eight.error(), "62,FILE NOT FOUND,00,00\r");
    // read once, the channel says OK
    EXPECT_EQ(eight.error(), "00, OK,00,00\r");
}

// What the channel held before a command (the power-on message, an unread
// error of an open or a save) never stands in for the command's own reply.
TEST(VdriveErrorChannel, EveryCommandAnswersForItself)
{
    struct Before {
        const char *what;
        std::string held; // the channel's text before the command
    };
    struct Case {
        const char *command;
        const char *reply;
    };
    const Case commands[] = {
        {"V", "65,NO BLOCK,17,01\r"},                // B's chain runs into A's
        {"S:FILE22", "01,FILES SCRATCHED,01,00\r"},
        {"B-F 0 99 0", "66,ILLEGAL TRACK OR SECTOR,99,00\r"},
        {"X", "31,SYNTAX ERROR,00,00\r"},
        {"I", "00, OK,00,00\r"},
    };
    const char *befores[] = {"power-on", "failed open", "full disk"};
    for (const char *before : befores) {
        for (const Case &c : commands) {
            SCOPED_TRACE(std::string(before) + ": " + c.command);
            Drive d(DISK_IMAGE_TYPE_D64);
            ASSERT_EQ(d.save("A", pattern(600, 1)), 0); // 17/0..17/2
            ASSERT_EQ(d.save("B", pattern(600, 2)), 0); // 17/3..17/5
            ASSERT_EQ(d.save("FILE22", pattern(100, 3)), 0);
            uint8_t block[256];
            ASSERT_EQ(diskimage_read_sector(d.vd()->image, block, 17, 4), 0);
            // Bends the link of B's second block from 17/5 to 17/1, which belongs to A. Validate
            // claims A's chain first, so 17/1 is the block it finds taken.
            block[0] = 17;
            block[1] = 1;
            ASSERT_EQ(diskimage_write_sector(d.vd()->image, block, 17, 4), 0);
            std::string held;
            if (std::string(before) == "power-on") {
                // Puts the power-on message back on the channel, whatever was there before.
                vdrive_device_setup(d.vd(), 8); // as at an attach
                held = "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r";
            } else if (std::string(before) == "failed open") {
                EXPECT_EQ(d.open("MISSING", 0), SERIAL_ST_TIMEOUT);
                held = "62,FILE NOT FOUND,00,00\r";
            } else {
                // 700 blocks can't fit on a disk with 664, so the save breaks off with the disk
                // full.
                EXPECT_NE(d.save("HUGE", pattern(700 * 254, 4)), 0);
                held = "72,DISK FULL,00,00\r";
            }
            // the channel holds it, unread
            VdriveBuffer *ch = &d.vd()->channels[15];
            // Looks into the buffer directly, since reading the channel would use the text up and
            // change the state under test.
            EXPECT_EQ(std::string(reinterpret_cast<char *>(ch->data), ch->end + 1), held);
            EXPECT_EQ(d.command(c.command), c.reply);
            EXPECT_EQ(d.error(), "00, OK,00,00\r");
        }
    }
}

// --- commands

struct CommandCase {
    const char *command;
    const char *reply;
};

// Each command gets a new drive, so a reply can't be a remainder of the one before. Error 31 is an
// unknown command, 30 one whose arguments are missing or malformed.
TEST(VdriveCommand, RepliesOfTheSimpleCommands)
{
    const CommandCase cases[] = {
        {"I", "00, OK,00,00\r"},
        {"X", "31,SYNTAX ERROR,00,00\r"},
        {"B", "31,SYNTAX ERROR,00,00\r"},
        {"UJ", "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r"},
        {"U:", "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r"},
        {"U9+", "00, OK,00,00\r"},
        {"U5", "74,DRIVE NOT READY,00,00\r"},
        {"U0", "00, OK,00,00\r"},
        {"N", "30,SYNTAX ERROR,00,00\r"},
        {"R:A", "30,SYNTAX ERROR,00,00\r"},
        {"M-W", "30,SYNTAX ERROR,00,00\r"},
    };
    for (const CommandCase &c : cases) {
        Drive d(DISK_IMAGE_TYPE_D64);
        EXPECT_EQ(d.command(c.command), c.reply) << c.command;
    }
    Drive d(DISK_IMAGE_TYPE_D64);
    // A line of 129 characters is refused as too long, although it starts with "I", which alone is
    // answered with OK.
    EXPECT_EQ(d.command(std::string(129, 'I')), "32,SYNTAX ERROR,00,00\r");
}

TEST(VdriveCommand, BlockAllocateOnAUsedSectorNamesTheNextFree)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.save("F", pattern(3 * 254)), 0); // 17/0-17/2
    // The block is taken, so the reply carries the next free one, 17/3, in its track and sector
    // fields. It is a hint only: the next line checks that 17/3 was not allocated along the way.
    EXPECT_EQ(d.command("B-A 0 17 0"), "65,NO BLOCK,17,03\r");
    EXPECT_EQ(vdrive_bam_is_free(d.vd(), 17, 3), 1);
    EXPECT_EQ(d.command("B-A 0 17 3"), "00, OK,00,00\r");
    EXPECT_EQ(vdrive_bam_is_free(d.vd(), 17, 3), 0);
    EXPECT_EQ(d.command("B-F 0 17 3"), "00, OK,00,00\r");
    EXPECT_EQ(vdrive_bam_is_free(d.vd(), 17, 3), 1);
}

TEST(VdriveCommand, BlockReadAndUserReadFillTheBuffer)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.open("#", 2), 0);
    // The arguments are channel, drive, track and sector. B-R leaves the read position at 1, U1 at
    // 0. As 18/0 starts with the link 18/1, the first byte read tells the two apart: 1 after B-R,
    // 18 after U1.
    EXPECT_EQ(d.command("B-R 2 0 18 0"), "00, OK,00,00\r");
    uint8_t b = 0;
    vdrive_iec_read(d.vd(), &b, 2);
    EXPECT_EQ(b, 1) << "position 1: the link sector";
    EXPECT_EQ(d.command("U1 2 0 18 0"), "00, OK,00,00\r");
    vdrive_iec_read(d.vd(), &b, 2);
    EXPECT_EQ(b, 18) << "position 0: the link track";
    d.close(2);
    // write a block and read it back
    ASSERT_EQ(d.open("#", 3), 0);
    // Moves the position to 0, so that the 256 writes cover the buffer from its first byte and end
    // at its last.
    EXPECT_EQ(d.command("B-P 3 0"), "00, OK,00,00\r");
    for (unsigned int i = 0; i < 256; i++) {
        // The value differs for every position, so a shift by one or a wrapped byte would show up
        // in the comparison.
        vdrive_iec_write(d.vd(), static_cast<uint8_t>(i ^ 0x5a), 3);
    }
    EXPECT_EQ(d.command("U2 3 0 30 4"), "00, OK,00,00\r");
    Bytes s = d.sector(30, 4);
    ASSERT_EQ(s.size(), 256u);
    for (unsigned int i = 0; i < 256; i++) {
        ASSERT_EQ(s[i], static_cast<uint8_t>(i ^ 0x5a)) << i;
    }
    d.close(3);
}

// Probes the edges of the arguments on a disk with 35 tracks. Track 18 has 19 sectors, so 18/19 is
// the first bad one there, and tracks 1 and 17 end at sector 20. Channel 2 is the one open buffer,
// and its positions end at 255.
TEST(VdriveCommand, BlockCommandsAreBounded)
{
    const CommandCase cases[] = {
        {"B-A 0 99 0", "66,ILLEGAL TRACK OR SECTOR,99,00\r"},
        {"B-A 0 18 19", "66,ILLEGAL TRACK OR SECTOR,18,19\r"},
        {"B-F 0 0 0", "66,ILLEGAL TRACK OR SECTOR,00,00\r"},
        {"B-F 0 36 0", "66,ILLEGAL TRACK OR SECTOR,36,00\r"},
        {"B-F 0 17 23", "66,ILLEGAL TRACK OR SECTOR,17,23\r"},
        {"B-R 2 0 18 21", "66,ILLEGAL TRACK OR SECTOR,18,21\r"},
        {"B-R 2 0 70 0", "66,ILLEGAL TRACK OR SECTOR,70,00\r"},
        {"U1 2 0 0 0", "66,ILLEGAL TRACK OR SECTOR,00,00\r"},
        {"U2 2 0 99999 0", "66,ILLEGAL TRACK OR SECTOR,"},
        {"B-W 2 0 1 21", "66,ILLEGAL TRACK OR SECTOR,01,21\r"},
        {"B-R 3 0 18 0", "70,NO CHANNEL,00,00\r"},
        {"B-R 15 0 18 0", "70,NO CHANNEL,00,00\r"},
        {"B-R 99 0 18 0", "70,NO CHANNEL,00,00\r"},
        {"U1 16 0 18 0", "70,NO CHANNEL,00,00\r"},
        {"B-P 2 256", "70,NO CHANNEL,00,00\r"},
        {"B-P 2 9999", "70,NO CHANNEL,00,00\r"},
        {"B-P 7 0", "70,NO CHANNEL,00,00\r"},
        {"B-R 2 0 18", "30,SYNTAX ERROR,00,00\r"},
        {"B-R", "30,SYNTAX ERROR,00,00\r"},
        {"B-A 0 18", "30,SYNTAX ERROR,00,00\r"},
        {"B-R 2 0 18 0A", "30,SYNTAX ERROR,00,00\r"},
        {"B-X 2 0 18 0", "31,SYNTAX ERROR,00,00\r"},
    };
    for (const CommandCase &c : cases) {
        Drive d(DISK_IMAGE_TYPE_D64);
        ASSERT_EQ(d.open("#", 2), 0);
        std::string reply = d.command(c.command);
        // Compares only as many characters as the case gives: for track 99999 the numbers printed
        // after the text are left open.
        EXPECT_EQ(reply.substr(0, strlen(c.reply)), c.reply) << c.command;
        // the buffer still works inside its 256 bytes
        for (unsigned int i = 0; i < 600; i++) {
            uint8_t b;
            vdrive_iec_read(d.vd(), &b, 2);
            vdrive_iec_write(d.vd(), b, 2);
        }
        d.close(2);
    }
}

TEST(VdriveCommand, BlockReadOfABlockWithLinkZeroStaysInTheBuffer)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.open("#", 2), 0);
    // 30/0 is all zeros: byte 0 = 0 gives one byte per round
    EXPECT_EQ(d.command("B-R 2 0 30 0"), "00, OK,00,00\r");
    // B-R takes byte 0 of the block as the index of the last byte. With 0 there, a read must come
    // back to the start with EOI each time and not run on through the buffer.
    for (unsigned int i = 0; i < 5; i++) {
        uint8_t b = 0xff;
        EXPECT_EQ(vdrive_iec_read(d.vd(), &b, 2), SERIAL_ST_EOI);
        EXPECT_EQ(b, 0);
    }
    // Puts the position on the last byte; the read and the write after it have to wrap round and
    // not touch index 256. No value is checked, the accesses themselves are the test.
    EXPECT_EQ(d.command("B-P 2 255"), "00, OK,00,00\r");
    uint8_t b;
    vdrive_iec_read(d.vd(), &b, 2);
    vdrive_iec_write(d.vd(), 1, 2);
    d.close(2);
}

TEST(VdriveCommand, ScratchRemovesMatchingFiles)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    for (const char *n : {"ONE", "TWO", "THREE"}) {
        ASSERT_EQ(d.save(n, pattern(400)), 0);
    }
    // DOS's reply: error 01 with the count of files where the track stands
    EXPECT_EQ(d.command("S:T*"), "02,FILES SCRATCHED,01,00\r");
    EXPECT_EQ(d.command("S:*"), "01,FILES SCRATCHED,01,00\r");
    EXPECT_EQ(d.command("S:*"), "62,FILE NOT FOUND,01,00\r");
    EXPECT_EQ(d.load("$").size(), 64u);
    // Three files of two blocks each are gone, and the count is back at that of an empty disk.
    EXPECT_EQ(vdrive_bam_free_blocks(d.vd()), 664);
}

TEST(VdriveCommand, RenameChecksBothNamesAndCutsTheNewOne)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.save("OLD", pattern(10, 1)), 0);
    ASSERT_EQ(d.save("NEW", pattern(10, 2)), 0);
    ASSERT_EQ(d.save("NEXT", pattern(10, 3)), 0);
    EXPECT_EQ(d.command("R:NEW=OLD"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(d.command("R:X=Y"), "62,FILE NOT FOUND,00,00\r");
    // The new name has 26 letters and a directory entry has room for 16, so it is cut after P.
    // Writing all of it would run into the fields and entries behind the name.
    EXPECT_EQ(d.command("R:ABCDEFGHIJKLMNOPQRSTUVWXYZ=OLD"), "00, OK,00,00\r");
    EXPECT_EQ(d.load("ABCDEFGHIJKLMNOP"), pattern(10, 1));
    // the entries behind it are whole
    EXPECT_EQ(d.load("NEW"), pattern(10, 2));
    EXPECT_EQ(d.load("NEXT"), pattern(10, 3));
    vdtest::Layout layout{DISK_IMAGE_TYPE_D64, vdtest::read_file(d.path())};
    auto dir = vdtest::directory(layout);
    ASSERT_EQ(dir.size(), 3u);
    // Renaming works in place: the entry stays first with its type byte 0x82, and NEW is still
    // second.
    EXPECT_EQ(dir[1].name, "NEW");
    EXPECT_EQ(dir[0].type, 0x82);
}

TEST(VdriveCommand, CopyJoinsFilesAndLeavesTheUsersChannelsAlone)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.save("A", pattern(300, 1)), 0);
    ASSERT_EQ(d.save("B", pattern(20, 2)), 0);
    // the user reads A on channel 0 and writes on channel 1 meanwhile
    ASSERT_EQ(d.open("A", 0), 0);
    uint8_t first = 0;
    // One byte is read before the copy, so that channel 0 has a position in the middle of A, the
    // very file the copy reads as well.
    vdrive_iec_read(d.vd(), &first, 0);
    ASSERT_EQ(d.open("W", 1), 0);
    vdrive_iec_write(d.vd(), 'w', 1);
    EXPECT_EQ(d.command("C:AB=A,B"), "00, OK,00,00\r");
    Bytes rest = d.read_all(0);
    d.close(0);
    d.close(1);
    Bytes a = pattern(300, 1);
    EXPECT_EQ(first, a[0]);
    // The read goes on at the second byte, which shows that the copy neither moved channel 0 nor
    // replaced its buffer.
    EXPECT_EQ(rest, Bytes(a.begin() + 1, a.end()));
    Bytes ab = a;
    Bytes b = pattern(20, 2);
    ab.insert(ab.end(), b.begin(), b.end());
    EXPECT_EQ(d.load("AB"), ab);
    EXPECT_EQ(d.load("W"), Bytes{'w'});
    EXPECT_EQ(d.command("C:AB=A"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(d.command("C:Z=NOSUCH"), "62,FILE NOT FOUND,00,00\r");
}

TEST(VdriveCommand, ValidateDropsOpenFilesAndKeepsAGoodBam)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.save("KEEP", pattern(1000)), 0);
    Bytes bam_before = d.sector(18, 0);
    EXPECT_EQ(d.command("V"), "00, OK,00,00\r");
    // Validate rebuilds the BAM from the directory and the chains. On a sound disk the result has
    // to be the same, byte for byte.
    EXPECT_EQ(d.sector(18, 0), bam_before);
    // a file left open: written, never closed
    ASSERT_EQ(d.open("OPEN,S,W", 2), 0);
    d.write_all(2, pattern(700));
    // The blocks of the open file are marked in the BAM, and this puts them on the image, so
    // validate has something to reclaim.
    vdrive_bam_write(d.vd());
    d.vd()->channels[2].mode = VDRIVE_BUFFER_FREE; // lost without its close
    mem_free(d.vd()->channels[2].data);
    // The buffer was freed by hand; the null pointer keeps the drive's own cleanup from freeing it
    // again.
    d.vd()->channels[2].data = nullptr;
    EXPECT_LT(vdrive_bam_free_blocks(d.vd()), 660);
    EXPECT_EQ(d.command("V"), "00, OK,00,00\r");
    // KEEP's 1000 bytes take 4 blocks, and 664 - 4 = 660. The unclosed file has lost its blocks
    // and its line in the listing.
    EXPECT_EQ(vdrive_bam_free_blocks(d.vd()), 660);
    EXPECT_EQ(d.load("$").size(), 96u);
}

TEST(VdriveCommand, ValidateOfACrossedChainRestoresTheBam)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.save("A", pattern(600, 1)), 0); // 17/0..17/2
    ASSERT_EQ(d.save("B", pattern(600, 2)), 0); // 17/3..17/5
    // B's second block links into A's chain
    uint8_t block[256];
    ASSERT_EQ(diskimage_read_sector(d.vd()->image, block, 17, 4), 0);
    block[0] = 17;
    block[1] = 1;
    ASSERT_EQ(diskimage_write_sector(d.vd()->image, block, 17, 4), 0);
    Bytes bam_before = d.sector(18, 0);
    EXPECT_EQ(d.command("V"), "65,NO BLOCK,17,01\r");
    // After the failure both copies of the BAM must be the old one. A half-built map, on the image
    // or in memory, would show used blocks as free and the next save could overwrite them.
    EXPECT_EQ(d.sector(18, 0), bam_before);
    EXPECT_EQ(Bytes(d.vd()->bam, d.vd()->bam + 256), bam_before);
}

TEST(VdriveCommand, NewGivesAFreshDisk)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.save("GONE", pattern(2000)), 0);
    EXPECT_EQ(d.command("N:WORK,AB"), "00, OK,00,00\r");
    Bytes l = d.load("$");
    ASSERT_EQ(l.size(), 64u);
    // The disk name starts at byte 8, after load address, link, line number, reverse-on and quote.
    // It takes 16 bytes, then quote and blank, which puts the ID at 26.
    EXPECT_EQ(std::string(l.begin() + 8, l.begin() + 12), "WORK");
    EXPECT_EQ(std::string(l.begin() + 26, l.begin() + 31), "AB 2A");
    // Size field of the second line, bytes 2 and 3 behind the 32 of the header: all blocks are
    // free again.
    EXPECT_EQ(l[34] | (l[35] << 8), 664);
}

TEST(VdriveCommand, MemoryReadRepliesOnTheErrorChannel)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    // Address low byte, high byte, then count. The command goes in as bytes because it contains
    // zeros.
    std::string one = d.command_bytes({'M', '-', 'R', 0x00, 0x00, 0x01});
    EXPECT_EQ(one, std::string(1, '\0'));
    std::string all = d.command_bytes({'M', '-', 'R', 0x00, 0x00, 0x00});
    // A count of 0 is not an empty reply here: it gives 128 bytes.
    EXPECT_EQ(all.size(), 128u);
    // Reads 0xfffc to 0xffff, the last four bytes of the address space, so the reply must end
    // there.
    std::string rom = d.command_bytes({'M', '-', 'R', 0xfc, 0xff, 0x04});
    EXPECT_EQ(rom.size(), 4u) << "the drive ROM or its stand-in, with EOI on the fourth";
}

// --- damaged disks

TEST(VdriveDamage, CyclicDirectoryEndsLikeTheEnd)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    // A directory block holds 8 entries, so ten files need a second block, which can then point
    // back to the first.
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ(d.save("F" + std::to_string(i), pattern(10)), 0);
    }
    // 18/1 -> 18/4 (second block) -> back to 18/1
    uint8_t block[256];
    ASSERT_EQ(diskimage_read_sector(d.vd()->image, block, 18, 1), 0);
    // The place of the second block is taken from the link, so the test doesn't depend on where
    // the drive put it.
    unsigned int t = block[0], s = block[1];
    ASSERT_EQ(t, 18u);
    ASSERT_EQ(diskimage_read_sector(d.vd()->image, block, t, s), 0);
    block[0] = 18;
    block[1] = 1;
    ASSERT_EQ(diskimage_write_sector(d.vd()->image, block, t, s), 0);

    // Header, ten files and the free blocks line: each entry is listed once in spite of the cycle.
    EXPECT_EQ(d.load("$").size(), 32u * 12);
    EXPECT_EQ(d.open("NOT THERE", 0), SERIAL_ST_TIMEOUT);
    EXPECT_EQ(d.error(), "62,FILE NOT FOUND,00,00\r");
    // a save finds its slot
    ASSERT_EQ(d.save("MORE", pattern(7)), 0);
    EXPECT_EQ(d.load("MORE"), pattern(7));
    EXPECT_EQ(d.command("S:F*"), "10,FILES SCRATCHED,01,00\r");
    // validate walks the chain once and reports the repeat
    std::string v = d.command("V");
    EXPECT_EQ(v.substr(0, 3), "65,");
}

TEST(VdriveDamage, CyclicFileChainEndsTheReadAndTheAppend)
{
    Drive d(DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(d.save("LOOP", pattern(600)), 0); // 17/0 -> 17/1 -> 17/2
    uint8_t block[256];
    ASSERT_EQ(diskimage_read_sector(d.vd()->image, block, 17, 2), 0);
    block[0] = 17;
    block[1] = 0;
    ASSERT_EQ(diskimage_write_sector(d.vd()->image, block, 17, 2), 0);
    // Appending has to walk to the last block, and in a cycle there is none. The walk must notice
    // the repeat and refuse the open.
    EXPECT_EQ(d.open("LOOP,P,A", 2), SERIAL_ST_TIMEOUT);
    EXPECT_EQ(d.error().substr(0, 3), "66,");
    // the copy ends with the read error
    EXPECT_EQ(d.command("C:COPY=LOOP"), "66,ILLEGAL TRACK OR SECTOR,17,00\r");
}

// A chain that comes back to one of its blocks, or links to a block that
// is not on the disk, ends the read with a read error at that link: the
// bytes before it, then a refusal, the error on the channel, and the
// channel reads as ended.
TEST(VdriveDamage, BadFileLinksEndTheReadWithAnError)
{
    struct Case {
        const char *what;
        unsigned int at_sector; // the block of 17/0..17/2 whose link is bent
        uint8_t track, sector;  // where it now leads
        size_t bytes;           // delivered before the error
        const char *error;
    };
    const Case cases[] = {
        {"back to the first block", 2, 17, 0, 3 * 254, "66,ILLEGAL TRACK OR SECTOR,17,00\r"},
        {"to itself", 1, 17, 1, 2 * 254, "66,ILLEGAL TRACK OR SECTOR,17,01\r"},
        {"to the block before", 1, 17, 0, 2 * 254, "66,ILLEGAL TRACK OR SECTOR,17,00\r"},
        {"off the disk", 1, 99, 0, 2 * 254, "66,ILLEGAL TRACK OR SECTOR,99,00\r"},
        {"past the track's last sector", 0, 17, 21, 254, "66,ILLEGAL TRACK OR SECTOR,17,21\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Drive d(DISK_IMAGE_TYPE_D64);
        Bytes data = pattern(3 * 254, 7);
        // All three blocks are full, so the bytes delivered are 254 for each block before the bad
        // link, whichever block is bent.
        ASSERT_EQ(d.save("CHAIN", data), 0); // 17/0 -> 17/1 -> 17/2
        uint8_t block[256];
        ASSERT_EQ(diskimage_read_sector(d.vd()->image, block, 17, c.at_sector), 0);
        block[0] = c.track;
        block[1] = c.sector;
        ASSERT_EQ(diskimage_write_sector(d.vd()->image, block, 17, c.at_sector), 0);
        // The open succeeds, as the first block itself is sound; the fault is met only when the
        // read follows the bent link.
        ASSERT_EQ(d.open("CHAIN", 0), SERIAL_ST_OK);
        int status = 0;
        Bytes got = d.read_all(0, &status);
        EXPECT_EQ(status, SERIAL_ST_TIMEOUT) << "a read error, not the end of the file";
        ASSERT_EQ(got.size(), c.bytes);
        EXPECT_EQ(got, Bytes(data.begin(), data.begin() + static_cast<long>(c.bytes)));
        // the channel ends after the error, so a retrying loader stops
        uint8_t byte = 0;
        EXPECT_EQ(vdrive_iec_read(d.vd(), &byte, 0), SERIAL_ST_EOI);
        d.close(0);
        // The error outlives the end of the channel and its close, and it names the target of the
        // link, not the block that holds it.
        EXPECT_EQ(d.error(), c.error);
    }
}

} // namespace

namespace {

TEST(VdriveFormat, IeeeFormatsKeepTheirBamBlocks)
{
    struct {
        int type, format, free_blocks;
        // Track and sector of the BAM blocks, in the order in which the drive keeps them in
        // memory.
        std::vector<std::pair<unsigned int, unsigned int>> bam;
    } cases[] = {
        {DISK_IMAGE_TYPE_D80, VDRIVE_FORMAT_8050, -1, {{39, 0}, {38, 0}, {38, 3}}},
        {DISK_IMAGE_TYPE_D82, VDRIVE_FORMAT_8250, -1, {{39, 0}, {38, 0}, {38, 3}, {38, 6}, {38, 9}}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.type);
        Drive d(c.type);
        Vdrive *v = d.vd();
        EXPECT_EQ(v->format, c.format);
        EXPECT_EQ(v->header_track, 39);
        EXPECT_EQ(v->directory_track, 39);
        EXPECT_EQ(v->directory_sector, 1);
        EXPECT_EQ(v->name_offset, 6);
        EXPECT_EQ(v->id_offset, 24);
        // every BAM block is on the image and linked in order
        for (size_t i = 0; i < c.bam.size(); i++) {
            uint8_t block[256];
            ASSERT_EQ(diskimage_read_sector(v->image, block, c.bam[i].first, c.bam[i].second), 0);
            // The blocks lie one after another in v->bam, 256 bytes each, so block i on the image
            // must equal the part at 256 * i.
            EXPECT_EQ(memcmp(block, v->bam + 256 * i, 256), 0) << i;
            EXPECT_EQ(block[2], 'C');
        }
        // 40000 bytes take 158 blocks, far more than one track, so the save has to move from track
        // to track.
        Bytes data = pattern(40000, 5);
        ASSERT_EQ(d.save("BIG", data), 0);
        d.reopen();
        EXPECT_EQ(d.load("BIG"), data);
        EXPECT_EQ(d.command("V"), "00, OK,00,00\r");
        // Loading again after validate shows that rebuilding a BAM of several blocks left the file
        // intact.
        EXPECT_EQ(d.load("BIG"), data);
    }
    // An 8250 has a second side of 77 more tracks with the same layout, so track 100 is 100 - 77 =
    // 23 of an 8050.
    EXPECT_EQ(vdrive_sectors_on_track(VDRIVE_FORMAT_8250, 100), vdrive_sectors_on_track(VDRIVE_FORMAT_8050, 23));
}

TEST(VdriveDirectory, GrowsOnTrack18AndOnA1571OnTrack53)
{
    for (int type : {DISK_IMAGE_TYPE_D64, DISK_IMAGE_TYPE_D71}) {
        SCOPED_TRACE(type);
        Drive d(type);
        // 144 files of one block each fill 18 directory blocks of 8 entries, so the next name
        // finds no free slot.
        for (int i = 0; i < 144; i++) {
            ASSERT_EQ(d.save("F" + std::to_string(i), pattern(1, static_cast<uint8_t>(i))), 0) << i;
        }
        // 18 directory blocks fill sectors 1-18 of track 18
        Bytes second = d.sector(18, 1);
        EXPECT_EQ(second[0], 18);
        EXPECT_EQ(second[1], 2) << "the lowest free sector follows";
        if (type == DISK_IMAGE_TYPE_D71) {
            // a fresh 1571 BAM claims all of track 53: one sector is freed
            EXPECT_EQ(d.command("B-F 0 53 5"), "00, OK,00,00\r");
        }
        int status = d.save("ONE MORE", pattern(3));
        if (type == DISK_IMAGE_TYPE_D64) {
            EXPECT_EQ(status, SERIAL_ST_TIMEOUT);
            EXPECT_EQ(d.error(), "72,DISK FULL,00,00\r");
        } else {
            ASSERT_EQ(status, SERIAL_ST_OK);
            vdtest::Layout layout{type, vdtest::read_file(d.path())};
            auto dir = vdtest::directory(layout);
            EXPECT_EQ(dir.size(), 145u);
            EXPECT_EQ(d.load("ONE MORE"), pattern(3));
            // 18/18 was the last directory block; its link must now lead to the one sector that
            // was freed, 53/5.
            Bytes last = d.sector(18, 18);
            EXPECT_EQ(last[0], 53) << "the chain goes on on track 53";
            EXPECT_EQ(last[1], 5);
        }
    }
}

} // namespace
