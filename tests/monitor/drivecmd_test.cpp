// The drive and file commands through the virtual drive of unit 8: the
// directory, load and save of named files, sector reads and writes, DOS
// commands with the drive's status line; and what they say with no disk.
#include "monitor/mon-file.h"
#include "tests/monitor/montest.h"

#include <cstdio>
#include <string>
#include <vector>

#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "tests/support/testsupport.h"

using montest::MonitorTest;
using montest::computer;
using montest::drive8;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes. A file that can't be opened gives an empty vector, the same as an
// empty file, so check the size before indexing.
Bytes read_host_file(const std::string &path)
{
    Bytes data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return data;
    }
    // An int, because fgetc returns EOF outside the byte range; in a char, a 0xff byte could be
    // taken for the end of the file.
    int c;
    while ((c = fgetc(f)) != EOF) {
        data.push_back(static_cast<uint8_t>(c));
    }
    fclose(f);
    return data;
}

// Where a sector of a 35-track D64 lies in the file.
long d64_offset(int track, int sector)
{
    // Adds up the sectors of all the tracks before this one, as the outer tracks hold more than
    // the inner ones. For track 18 sector 0 that is 17 * 21 = 357 blocks, or offset 91392.
    long blocks = 0;
    for (int t = 1; t < track; t++) {
        blocks += t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17;
    }
    return (blocks + sector) * 256;
}

// Fixture with a freshly formatted image that is not yet attached. A test first writes its files
// with put_file, then calls attach and talks to the drive through monitor commands; the test
// without a disk just never attaches.
class MonDriveCommands : public MonitorTest {
protected:
    test::TempDir dir;
    std::string disk;

    void SetUp() override
    {
        MonitorTest::SetUp();
        serial_device_table_init();
        diskimage_init();
        vdrive_init();
        fsdevice_init();
        attach_init();
        disk = dir.file("work.d64");
        // The text before the comma becomes the disk name and the text after it the ID, as the
        // listings show. An empty image has 664 blocks free: 683 sectors less the 19 of track 18.
        ASSERT_EQ(vdrive_internal_create_format_disk_image(disk.c_str(), "MONITOR DISK,MD", DISK_IMAGE_TYPE_D64), 0);
    }

    void TearDown() override
    {
        // The images are detached while the attach and serial layers still run, and before the
        // temporary directory, a member of the fixture, is destroyed.
        attach_detach_all_at_shutdown();
        attach_shutdown();
        serial_shutdown();
        MonitorTest::TearDown();
    }

    // A program file written onto the image by a drive of its own, before
    // the image is attached.
    void put_file(const char *name, const Bytes &data)
    {
        Vdrive *vd = vdrive_internal_open_disk_image(disk.c_str(), VDRIVE_TEMPORARY_UNIT, 0);
        ASSERT_NE(vd, nullptr);
        // Channel 1 is the drive's save channel, so the name needs no type or mode and the file
        // becomes a PRG. The name's bytes go to the drive as they are, without the translation
        // that typed names get, so a caller has to give them in PETSCII.
        ASSERT_EQ(vdrive_iec_open(vd, reinterpret_cast<const uint8_t *>(name), static_cast<unsigned int>(strlen(name)), 1),
                  SERIAL_ST_OK);
        for (uint8_t b : data) {
            ASSERT_EQ(vdrive_iec_write(vd, b, 1), SERIAL_ST_OK);
        }
        // Closing the channel completes the file, so it has to come before the image is closed.
        vdrive_iec_close(vd, 1);
        vdrive_internal_close_disk_image(vd);
    }

    // ASSERT_EQ can only be used in a function returning void, and on failure it leaves just this
    // helper, not the test that called it.
    void attach(void) { ASSERT_EQ(attach_disk_image(8, disk.c_str()), 0); }
};

TEST_F(MonDriveCommands, DirectoryListsTheAttachedImage)
{
    // The first two bytes are the load address, low byte first: $3000. With 600 more the file has
    // 602 bytes, which takes three sectors of 254 data bytes each and leaves 664 - 3 = 661 free.
    Bytes program = {0x00, 0x30};
    for (int i = 0; i < 600; i++) {
        program.push_back(static_cast<uint8_t>(i * 7));
    }
    put_file("PROGRAM", program);
    attach();
    EXPECT_EQ(run("@$"), "0 \"MONITOR DISK    \" MD 2A\n"
                         "3    \"PROGRAM\"          PRG\n"
                         "661 BLOCKS FREE.\n");
    // a pattern picks the entries
    EXPECT_EQ(run("@$:P*"), "0 \"MONITOR DISK    \" MD 2A\n"
                            "3    \"PROGRAM\"          PRG\n"
                            "661 BLOCKS FREE.\n");
    // With no match the header and the free count still come out.
    EXPECT_EQ(run("@$:X*"), "0 \"MONITOR DISK    \" MD 2A\n"
                            "661 BLOCKS FREE.\n");
}

TEST_F(MonDriveCommands, LoadPutsTheFileWhereItsAddressSays)
{
    Bytes program = {0x00, 0x30};
    for (int i = 0; i < 600; i++) {
        program.push_back(static_cast<uint8_t>(i * 7 + 1));
    }
    put_file("PROGRAM", program);
    attach();
    // Byte counts are printed in hex and leave out the address bytes: $258 is 600. The bload below
    // counts them as data and reports $25a, or 602.
    EXPECT_EQ(run("load \"PROGRAM\" 8"), "Loading PROGRAM from 3000\n258 bytes\n");
    EXPECT_EQ(memcmp(&computer.ram[0x3000], program.data() + 2, 600), 0);
    EXPECT_EQ(computer.ram[0x3000 + 600], 0) << "nothing past the file";
    // with an address the file goes there; bload keeps the address bytes
    EXPECT_EQ(run("load \"PROGRAM\" 8 5000"), "Loading PROGRAM from 5000\n258 bytes\n");
    EXPECT_EQ(memcmp(&computer.ram[0x5000], program.data() + 2, 600), 0);
    EXPECT_EQ(run("bload \"PROGRAM\" 8 6000"), "Loading PROGRAM from 6000\n25a bytes\n");
    EXPECT_EQ(memcmp(&computer.ram[0x6000], program.data(), 602), 0);
    // into drive 8's memory
    EXPECT_EQ(run("load \"PROGRAM\" 8 8:0400"), "Loading PROGRAM from 0400\n258 bytes\n");
    EXPECT_EQ(memcmp(&drive8.ram[0x0400], program.data() + 2, 600), 0);
    EXPECT_EQ(run("load \"MISSING\" 8"), "Cannot open MISSING.\n");
    // a command answers for itself, not with the open's unread 62
    EXPECT_EQ(run("@X"), "31,SYNTAX ERROR,00,00\n");
    EXPECT_EQ(run("@X"), "31,SYNTAX ERROR,00,00\n");
}

// A load ends at $FFFF and says so; a file whose chain loops ends with a
// read error. Neither writes round into the zero page.
TEST_F(MonDriveCommands, LoadStopsAtTheEndOfMemoryAndAtAReadError)
{
    // 384 bytes of data from $FF00, where only 256 fit. The other 128 would land at $0000-$007F if
    // the address wrapped.
    Bytes tail = {0x00, 0xff};
    for (int i = 0; i < 0x180; i++) {
        tail.push_back(static_cast<uint8_t>(i + 3));
    }
    put_file("TAIL", tail);
    Bytes loop = {0x00, 0x40};
    // With the two address bytes this makes 762, exactly three full sectors, so the last block has
    // no unused bytes when its link is changed.
    for (int i = 0; i < 3 * 254 - 2; i++) {
        loop.push_back(static_cast<uint8_t>(i * 5));
    }
    put_file("LOOP", loop); // 17/2..17/4 behind TAIL's 17/0..17/1
    {
        // LOOP's last block links back to its first
        FILE *f = fopen(disk.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseek(f, d64_offset(17, 4), SEEK_SET), 0);
        // A sector starts with the track and sector of the next one in the chain. This sends 17/4
        // back to 17/2, so the file has no end.
        const uint8_t link[2] = {17, 2};
        ASSERT_EQ(fwrite(link, 1, 2, f), 2u);
        // Closing writes the change out to the image before the drive attaches it.
        fclose(f);
    }
    std::string host = dir.file("host.bin");
    {
        FILE *f = fopen(host.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 0x40; i++) {
            fputc(0x80 + i, f);
        }
        fclose(f);
    }
    attach();
    // A filler that makes a wrapped write visible; the copy taken below is compared after each
    // load that could run over.
    for (int i = 0; i < 0x100; i++) {
        computer.ram[i] = 0xee;
    }
    Bytes zero_page(computer.ram, computer.ram + 0x100);

    EXPECT_EQ(run("load \"TAIL\" 8"), "Loading TAIL from FF00\n"
                                       "Load stopped at $FFFF: TAIL does not fit between FF00 and the end of memory.\n"
                                       "100 bytes\n");
    EXPECT_EQ(Bytes(&computer.ram[0xff00], &computer.ram[0xff00] + 0x100),
              Bytes(tail.begin() + 2, tail.begin() + 2 + 0x100));
    EXPECT_EQ(Bytes(computer.ram, computer.ram + 0x100), zero_page);

    // Device 0 takes the name as a path on the host. The file has $40 bytes and only $20 fit from
    // $FFE0, so the last one stored is 0x80 + 0x1f at $FFFF.
    std::string line = "bload \"" + host + "\" 0 ffe0";
    EXPECT_EQ(run(line.c_str()), "Loading " + host + " from FFE0\n" + "Load stopped at $FFFF: " + host +
                                     " does not fit between FFE0 and the end of memory.\n20 bytes\n");
    EXPECT_EQ(computer.ram[0xffff], 0x80 + 0x1f);
    EXPECT_EQ(Bytes(computer.ram, computer.ram + 0x100), zero_page);
    // a file that ends on $FFFF exactly loads whole, without a word
    line = "bload \"" + host + "\" 0 ffc0";
    EXPECT_EQ(run(line.c_str()), "Loading " + host + " from FFC0\n40 bytes\n");

    // $2f8 is 760, the data of one pass through the three blocks. The load gives up when the chain
    // comes back to its start and keeps what it has read.
    EXPECT_EQ(run("load \"LOOP\" 8"), "Loading LOOP from 4000\n"
                                       "Read error in LOOP: the load stopped after 2f8 bytes.\n"
                                       "2f8 bytes\n");
    EXPECT_EQ(Bytes(&computer.ram[0x4000], &computer.ram[0x4000] + 0x2f8), Bytes(loop.begin() + 2, loop.end()));
    EXPECT_EQ(computer.ram[0x4000 + 0x2f8], 0) << "nothing from the second round";
    EXPECT_EQ(Bytes(computer.ram, computer.ram + 0x100), zero_page);
    EXPECT_EQ(run("@V"), "65,NO BLOCK,17,02\n") << "validate finds the loop at its repeat";
}

TEST_F(MonDriveCommands, SaveThenLoadGivesTheBytesBack)
{
    attach();
    for (int i = 0; i < 0x300; i++) {
        computer.ram[0xc000 + i] = static_cast<uint8_t>(i ^ 0x5a);
    }
    // The end address is included, so c000 to c2ff is $300 bytes. save puts the start address in
    // front of them, which is how the load below finds its way back; bsave writes the bytes alone,
    // so RAW is loaded with an address.
    EXPECT_EQ(run("save \"DATA\" 8 c000 c2ff"), "Saving file `DATA'...\n");
    EXPECT_EQ(run("bsave \"RAW\" 8 c010 c01f"), "Saving file `RAW'...\n");
    // Copied before the memory is cleared, so that the loads are compared with the original bytes
    // and not with themselves.
    Bytes saved(&computer.ram[0xc000], &computer.ram[0xc300]);
    memset(&computer.ram[0xc000], 0, 0x300);
    EXPECT_EQ(run("load \"DATA\" 8"), "Loading DATA from C000\n300 bytes\n");
    EXPECT_EQ(Bytes(&computer.ram[0xc000], &computer.ram[0xc300]), saved);
    EXPECT_EQ(run("bload \"RAW\" 8 2000"), "Loading RAW from 2000\n10 bytes\n");
    EXPECT_EQ(memcmp(&computer.ram[0x2000], &saved[0x10], 16), 0);
    // DATA has 768 + 2 = 770 bytes, just over the 762 of three sectors, so it takes four blocks.
    // RAW takes one, and 664 - 5 = 659.
    EXPECT_EQ(run("@$"), "0 \"MONITOR DISK    \" MD 2A\n"
                         "4    \"DATA\"             PRG\n"
                         "1    \"RAW\"              PRG\n"
                         "659 BLOCKS FREE.\n");
    // a name already on the disk is refused and the file stays
    EXPECT_EQ(run("save \"DATA\" 8 c000 c001"), "Cannot open DATA.\n");
    EXPECT_EQ(run("@$:DATA"), "0 \"MONITOR DISK    \" MD 2A\n"
                              "4    \"DATA\"             PRG\n"
                              "659 BLOCKS FREE.\n");
    // the file is on the image for the next attach
    ASSERT_EQ(attach_detach_disk_image(8), 0);
    attach();
    memset(&computer.ram[0xc000], 0, 0x300);
    EXPECT_EQ(run("l \"DATA\" 8"), "Loading DATA from C000\n300 bytes\n");
    EXPECT_EQ(Bytes(&computer.ram[0xc000], &computer.ram[0xc300]), saved);
}

// Units 9 to 11 have drives of their own; block and DOS commands stay
// with drive 8.
TEST_F(MonDriveCommands, EveryUnitLoadsAndSavesOnItsOwnImage)
{
    std::string other = dir.file("other.d64");
    ASSERT_EQ(vdrive_internal_create_format_disk_image(other.c_str(), "OTHER,OT", DISK_IMAGE_TYPE_D64), 0);
    attach();
    ASSERT_EQ(attach_disk_image(11, other.c_str()), 0);
    for (int i = 0; i < 16; i++) {
        computer.ram[0x3000 + i] = static_cast<uint8_t>(0xa0 + i);
    }
    // Plain numbers are hex and a plus sign marks decimal, so +11 here and b below are the same
    // unit.
    EXPECT_EQ(run("s \"ELEVEN\" +11 3000 300f"), "Saving file `ELEVEN'...\n");
    EXPECT_EQ(run("l \"ELEVEN\" 8"), "Cannot open ELEVEN.\n");
    memset(&computer.ram[0x3000], 0, 16);
    EXPECT_EQ(run("l \"ELEVEN\" b"), "Loading ELEVEN from 3000\n10 bytes\n");
    EXPECT_EQ(computer.ram[0x300f], 0xaf);
    EXPECT_EQ(run("l \"ELEVEN\" +10"), "Cannot open ELEVEN.\n") << "unit 10 has no disk";
    // The save to unit 11 left this image alone: no file, and all 664 blocks still free.
    EXPECT_EQ(run("@$"), "0 \"MONITOR DISK    \" MD 2A\n"
                         "664 BLOCKS FREE.\n");
}

TEST_F(MonDriveCommands, BlockReadShowsTheBam)
{
    attach();
    Bytes image = read_host_file(disk);
    // The full size of 35 tracks, 683 * 256. It is checked first because the pointer below reaches
    // into the middle of the data.
    ASSERT_EQ(image.size(), 174848u);
    const uint8_t *bam = &image[static_cast<size_t>(d64_offset(18, 0))];
    std::string expected;
    for (int row = 0; row < 256; row += 16) {
        char cell[8];
        snprintf(cell, sizeof cell, ">%04x", row);
        expected += cell;
        for (int i = 0; i < 16; i++) {
            // An extra blank goes before each group of four bytes, as in the monitor's own dump.
            snprintf(cell, sizeof cell, "%s %02x", i % 4 == 0 ? " " : "", bam[row + i]);
            expected += cell;
        }
        expected += "\n";
    }
    // numbers go by the default radix: track 18 is $12 or +18
    std::string out = run("br 12 0");
    EXPECT_EQ(out, expected);
    // The 31 characters are the address and two groups of four. The link 12 01 is track 18 sector
    // 1 and 41 is the letter A; then comes track 1's entry, 15 (21 free sectors), with a bitmap of
    // 8 + 8 + 5 set bits.
    EXPECT_EQ(out.substr(0, 31), ">0000  12 01 41 00  15 ff ff 1f") << "the link to the directory, DOS version A";
    EXPECT_EQ(run("block_read +18 +0"), expected);
    // Given an address, the command stores the sector in memory and prints only a message.
    EXPECT_EQ(run("block_read +18 0 4000"), "Read track 18 sector 0 into address $4000\n");
    EXPECT_EQ(memcmp(&computer.ram[0x4000], bam, 256), 0);
    // Just past each limit: the image has 35 tracks, track 18 has sectors 0 to 18, and tracks
    // count from 1.
    EXPECT_EQ(run("block_read +36 0"), "Error reading track 36 sector 0\n");
    EXPECT_EQ(run("block_read +18 +19"), "Error reading track 18 sector 19\n");
    EXPECT_EQ(run("block_read 0 0"), "Error reading track 0 sector 0\n");
}

TEST_F(MonDriveCommands, BlockWriteStoresASector)
{
    attach();
    for (int i = 0; i < 256; i++) {
        computer.ram[0x4100 + i] = static_cast<uint8_t>(255 - i);
    }
    EXPECT_EQ(run("bw 1 3 4100"), "Write data from address $4100 to track 1 sector 3\n");
    // Read from the host file while the image is still attached, so the write must have gone
    // through to the file by the time the command returns.
    Bytes image = read_host_file(disk);
    EXPECT_EQ(memcmp(&image[static_cast<size_t>(d64_offset(1, 3))], &computer.ram[0x4100], 256), 0);
    // Read back to another address, so that the comparison can't pass on the bytes left from the
    // write.
    EXPECT_EQ(run("br 1 3 4300"), "Read track 1 sector 3 into address $4300\n");
    EXPECT_EQ(memcmp(&computer.ram[0x4300], &computer.ram[0x4100], 256), 0);
    EXPECT_EQ(run("bw +40 0 4100"), "Error writing track 40 sector 0\n");
}

// A sector written over the BAM is what the drive works with afterwards.
TEST_F(MonDriveCommands, BlockWriteOfTheBamReachesTheDrive)
{
    attach();
    // The sector is read, changed and written back whole, so the bitmap of free blocks keeps its
    // values and only the name differs.
    EXPECT_EQ(run("br +18 0 4000"), "Read track 18 sector 0 into address $4000\n");
    const char name[] = "RENAMED DISK\xa0\xa0\xa0\xa0";
    // The disk name lies at $90 of the BAM sector, 16 bytes padded with shifted spaces ($a0).
    // Twelve letters and four pads fill it, and the string's final zero is not copied.
    memcpy(&computer.ram[0x4000 + 0x90], name, 16);
    EXPECT_EQ(run("bw +18 0 4000"), "Write data from address $4000 to track 18 sector 0\n");
    // Saving makes the drive update the BAM. Had it kept its earlier copy of the sector, that
    // update would bring the old name back.
    run("save \"AFTER\" 8 1000 1010");
    EXPECT_EQ(run("@$"), "0 \"RENAMED DISK    \" MD 2A\n"
                         "1    \"AFTER\"            PRG\n"
                         "663 BLOCKS FREE.\n");
}

TEST_F(MonDriveCommands, DosCommandsReportTheDriveStatus)
{
    put_file("ONE", {0x00, 0x10, 1});
    put_file("TWO", {0x00, 0x10, 2});
    attach();
    EXPECT_EQ(run("@I"), "") << "OK is not shown";
    // The third field of this message is the number of files scratched, not a track.
    EXPECT_EQ(run("@S:ONE"), "01,FILES SCRATCHED,01,00\n");
    // The new name comes first, then the old one. Success leaves the status at OK, so nothing is
    // printed.
    EXPECT_EQ(run("@R:THREE=TWO"), "");
    EXPECT_EQ(run("@$"), "0 \"MONITOR DISK    \" MD 2A\n"
                         "1    \"THREE\"            PRG\n"
                         "663 BLOCKS FREE.\n");
    EXPECT_EQ(run("@R:FOUR=NONE"), "62,FILE NOT FOUND,00,00\n");
    EXPECT_EQ(run("@NONSENSE"), "30,SYNTAX ERROR,00,00\n");
    EXPECT_EQ(run("@V"), "");
}

// Names and DOS commands typed in the monitor reach the drive in PETSCII:
// a-z as the unshifted letters, like A-Z, so "copy" and "COPY" are one file
// and "@s:copy" scratches it. The listing shows shifted letters (a C64 in
// its lower-case mode writes them) as letters, not dots.
TEST_F(MonDriveCommands, TypedNamesAreTheMachinesLetters)
{
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELLO is one.
    put_file("\xc8" "ELLO", {0x00, 0x10, 1}); // a shifted H
    attach();
    for (int i = 0; i < 16; i++) {
        computer.ram[0xc000 + i] = static_cast<uint8_t>(i * 3);
    }
    EXPECT_EQ(run("save \"copy\" 8 c000 c00f"), "Saving file `copy'...\n");
    EXPECT_EQ(run("bsave \"Raw.Bin\" 8 c000 c003"), "Saving file `Raw.Bin'...\n");
    // the names in the image's directory sector, entries 2 and 3
    Bytes image = read_host_file(disk);
    ASSERT_EQ(image.size(), 174848u);
    // Track 18 sector 1 is the first directory sector. Its entries are 32 bytes apart, with the
    // name from byte 5 on, padded with $a0; each comparison of a typed name takes in one pad byte
    // to show that the name ends there.
    const uint8_t *entries = &image[static_cast<size_t>(d64_offset(18, 1))];
    EXPECT_EQ(Bytes(entries + 5, entries + 10), (Bytes{0xc8, 0x45, 0x4c, 0x4c, 0x4f}));
    EXPECT_EQ(Bytes(entries + 32 + 5, entries + 32 + 10), (Bytes{0x43, 0x4f, 0x50, 0x59, 0xa0}));
    EXPECT_EQ(Bytes(entries + 64 + 5, entries + 64 + 13), (Bytes{0x52, 0x41, 0x57, 0x2e, 0x42, 0x49, 0x4e, 0xa0}));
    const std::string header = "0 \"MONITOR DISK    \" MD 2A\n";
    EXPECT_EQ(run("@$"), header +
                         "1    \"HELLO\"            PRG\n"
                         "1    \"COPY\"             PRG\n"
                         "1    \"RAW.BIN\"          PRG\n"
                         "661 BLOCKS FREE.\n");
    EXPECT_EQ(run("@$:co*"), header + "1    \"COPY\"             PRG\n661 BLOCKS FREE.\n");
    // either spelling loads the same file
    for (const char *name : {"COPY", "copy", "CoPy"}) {
        // Cleared each time, so that every spelling has to bring the bytes back itself. The last
        // one is 15 * 3 = 45.
        memset(&computer.ram[0xc000], 0, 16);
        EXPECT_EQ(run(("load \"" + std::string(name) + "\" 8").c_str()),
                  "Loading " + std::string(name) + " from C000\n10 bytes\n");
        EXPECT_EQ(computer.ram[0xc00f], 45) << name;
    }
    EXPECT_EQ(run("bload \"raw.bin\" 8 2000"), "Loading raw.bin from 2000\n4 bytes\n");
    EXPECT_EQ(computer.ram[0x2003], 9);
    EXPECT_EQ(run("@s:copy"), "01,FILES SCRATCHED,01,00\n");
    // The name is free again after the scratch, so the rename succeeds. Two one-block files
    // remain, hence 662 free.
    EXPECT_EQ(run("@r:copy=raw.bin"), "");
    EXPECT_EQ(run("@$"), header +
                         "1    \"HELLO\"            PRG\n"
                         "1    \"COPY\"             PRG\n"
                         "662 BLOCKS FREE.\n");
    // Copy, typed in mixed case, collides with the file renamed from raw.bin above.
    EXPECT_EQ(run("save \"Copy\" 8 c000 c001"), "Cannot open Copy.\n") << "the name is taken";
}

TEST_F(MonDriveCommands, WithoutADiskTheCommandsSaySo)
{
    EXPECT_EQ(run("load \"ANY\" 8"), "Cannot open ANY.\n");
    EXPECT_EQ(run("save \"ANY\" 8 1000 1001"), "Cannot open ANY.\n");
    EXPECT_EQ(run("br 18 0"), "No disk attached\n");
    EXPECT_EQ(run("bw 18 0 1000"), "No disk attached\n");
    // the drive's power-on message is still unread, then it is not ready
    EXPECT_EQ(run("@$"), "73,VIRTUAL DRIVE EMULATION V2.2,00,00\n");
    EXPECT_EQ(run("@$"), "74,DRIVE NOT READY,18,00\n");
    // Units on either side of the range 8 to 11 get the same answer as a drive with no disk.
    EXPECT_EQ(run("load \"ANY\" 7"), "Cannot open ANY.\n");
    EXPECT_EQ(run("load \"ANY\" 12"), "Cannot open ANY.\n");
}

} // namespace
