// The attach layer on the whole machine: an image attached to unit 8 serves
// LOAD"$",8, LOAD"NAME",8 and SAVE through the KERNAL serial traps and
// through the device table; detaching gives the unit its device type back.
// An image attached to a unit nothing serves says so in the status bar.
// Also fliplists, image contents and the drive's tool and snapshot entries.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/fliplist.h"
#include "serial/fsdevice.h"
#include "serial/imagecontents.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "tests/serial/diskmachine.h"
#include "tests/serial/vdrive/vdrivetest.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "ui/statusbar.h"

namespace {

using vdtest::Bytes;

// Processor status bits for the trap stub: carry, and interrupt disable, which keeps IRQs from
// cutting into the short run.
constexpr uint8_t P_C = 0x01;
constexpr uint8_t P_I = 0x04;

// An image written by the drive itself: formatted, with files.
std::string make_disk(const test::TempDir &dir, const std::string &name, int type,
                      const std::vector<std::pair<std::string, Bytes>> &files)
{
    std::string path = dir.file(name);
    vdtest::Drive d(type);
    for (const auto &[n, data] : files) {
        EXPECT_EQ(d.save(n, data), 0);
    }
    // The copy is taken while d still exists, so this relies on each save having reached the
    // drive's own file by the time it returns.
    vdtest::write_file(path, vdtest::read_file(d.path()));
    return path;
}

// Runs each test on a complete machine with the serial KERNALs copied into its ROM arrays. Tests
// attach images to units, then reach them either through trap(), which makes the emulated CPU call
// a KERNAL entry, or by calling the attach, serial and vdrive functions directly. The machine is
// global state, so SetUp and TearDown bracket each test.
class AttachMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper only returns from that helper; this wrapper stops
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(serialtest::start_machine_with_disks(false));

        std::string c128 = test::read_file(SERIAL_KERNAL_C128);
        std::string c64 = test::read_file(SERIAL_KERNAL_C64);
        ASSERT_EQ(c128.size(), C128MEM_KERNAL_SIZE);
        memcpy(c128mem_kernal, c128.data(), c128.size());
        memcpy(c64mem_kernal, c64.data(), c64.size());
        // The arrays were overwritten directly, so the machine has to be told; the calls come
        // after both copies.
        c128mem_kernal_changed();
        c64mem_kernal_changed();
        // Configuration 0 maps the KERNAL ROM in, so the stub's JSR reaches it and not the RAM
        // underneath. The serial status byte at $90 then starts clear.
        mmu_store(0xd500, 0x00);
        c128mem_store(0x90, 0);
    }

    void TearDown() override
    {
        // Images are detached first, while the units and the serial table still exist, and the
        // machine goes last.
        attach_detach_all_at_shutdown();
        attach_shutdown();
        fliplist_shutdown();
        serial_shutdown();
        test::WholeMachine::shut_down();
    }

    // One KERNAL serial entry through its trap; the byte to send in $95.
    static void trap(uint16_t entry, int sent = -1)
    {
        // The default of -1 leaves $95 alone, for entries that receive a byte or take none.
        if (sent >= 0) {
            c128mem_store(0x95, static_cast<uint8_t>(sent));
        }
        // JSR entry at $2000, followed at $2003 by a JMP to itself. For 0xe355 the bytes are 20 55
        // e3 4c 03 20. The loop parks the CPU, so a pass that runs past the return does no harm.
        const uint8_t stub[] = {0x20, static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8), 0x4c, 0x03, 0x20};
        for (unsigned int i = 0; i < sizeof stub; i++) {
            c128mem_store(static_cast<uint16_t>(0x2000 + i), stub[i]);
        }
        maincpu_regs.pc = 0x2000;
        maincpu_regs.sp = 0xff;
        maincpu_regs.p = P_C | P_I;
        // The limit of 20 passes turns a call that never returns into a failed assertion instead
        // of a hang. That assertion ends only trap(), and the caller goes on.
        for (int pass = 0; pass < 20 && (maincpu_regs.pc & 0xffff) != 0x2003; pass++) {
            maincpu_run_passes(1);
        }
        ASSERT_EQ(maincpu_regs.pc & 0xffff, 0x2003);
    }

    // The KERNAL's LOAD road: LISTEN, SECOND $F0, name, UNLISTEN, TALK,
    // TKSA $60, ACPTR until EOI, UNTALK, LISTEN, CLOSE, UNLISTEN.
    static Bytes kernal_load(const std::string &name, uint8_t *status_out = nullptr)
    {
        c128mem_store(0x90, 0);
        // Command bytes combine a function with the unit: 0x28 is LISTEN for unit 8 and 0x48 is
        // TALK. The secondary bytes use channel 0: 0xf0 opens it, 0x60 selects it for data and
        // 0xe0 closes it.
        trap(0xe355, 0x28);
        trap(0xe37c, 0xf0);
        for (char c : name) {
            trap(0xe38c, static_cast<uint8_t>(c));
        }
        trap(0xe355, 0x3f);
        Bytes out;
        // Bit 7 of the status means that no device answered; then there is nobody to talk and the
        // result stays empty.
        if ((c128mem_read(0x90) & 0x80) == 0) {
            trap(0xe355, 0x48);
            trap(0xe37c, 0x60);
            // The cap ends a transfer whose status never changes.
            for (int i = 0; i < 200000; i++) {
                trap(0xe43e);
                // The byte is stored before the status is looked at, because end of file is
                // signalled together with the last valid byte. A read that fails therefore also
                // leaves one byte in the result.
                out.push_back(c128mem_read(0xa4));
                if (c128mem_read(0x90) != 0) {
                    break;
                }
            }
            trap(0xe355, 0x5f);
        }
        // Sampled before the CLOSE sequence, so the caller sees how the transfer itself ended.
        if (status_out != nullptr) {
            *status_out = c128mem_read(0x90);
        }
        trap(0xe355, 0x28);
        trap(0xe37c, 0xe0);
        trap(0xe355, 0x3f);
        return out;
    }

    static void kernal_save(const std::string &name, const Bytes &data)
    {
        c128mem_store(0x90, 0);
        // The same sequence as a load but on channel 1, the one for saving: 0xf1 opens, 0x61
        // selects, 0xe1 closes. The data goes out unchanged, with no load address added, and the
        // status is left for the caller to read.
        trap(0xe355, 0x28);
        trap(0xe37c, 0xf1);
        for (char c : name) {
            trap(0xe38c, static_cast<uint8_t>(c));
        }
        trap(0xe355, 0x3f);
        trap(0xe355, 0x28);
        trap(0xe37c, 0x61);
        for (uint8_t b : data) {
            trap(0xe38c, b);
        }
        trap(0xe355, 0x3f);
        trap(0xe355, 0x28);
        trap(0xe37c, 0xe1);
        trap(0xe355, 0x3f);
    }

    // As a member it is destroyed after TearDown, so the image files outlast the machine that has
    // them attached.
    test::TempDir dir;
};

TEST_F(AttachMachine, LoadAndSaveThroughTheKernalTraps)
{
    Bytes program = vdtest::random_bytes(3000, 7);
    std::string disk = make_disk(dir, "work.d64", DISK_IMAGE_TYPE_D64, {{"PROGRAM", program}});
    // With nothing attached the unit has the type from its setting, here the host file system.
    // Attaching switches the table entry to the virtual drive without touching that setting.
    EXPECT_EQ(attach_get_device_type(8), SERIAL_DEVICE_FS);
    ASSERT_EQ(attach_disk_image(8, disk.c_str()), 0);
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_VIRT);
    EXPECT_STREQ(attach_get_disk_image_name(8), disk.c_str());

    uint8_t status = 0;
    Bytes listing = kernal_load("$", &status);
    // 0x40 is end of file with no error bit beside it.
    EXPECT_EQ(status, 0x40);
    // 2 bytes of load address, 30 of header line, 32 for the file and 32 for the blocks free line
    // with the closing zero link.
    ASSERT_EQ(listing.size(), 96u);
    EXPECT_EQ(listing[0], 0x01);
    EXPECT_EQ(listing[1], 0x04);
    // The file line starts at 32. After 4 bytes of link and size, two spaces (3000 bytes are 12
    // blocks, two digits) and the quote, the name starts at 39.
    EXPECT_EQ(std::string(listing.begin() + 39, listing.begin() + 46), "PROGRAM");

    EXPECT_EQ(kernal_load("PROGRAM", &status), program);
    EXPECT_EQ(status, 0x40);

    Bytes saved = vdtest::random_bytes(1000, 8);
    kernal_save("SAVED", saved);
    EXPECT_EQ(kernal_load("SAVED"), saved);
    // the same file through the device table's bus access
    uint8_t *buffer = nullptr;
    int length = serial_read_file(8, "SAVED", &buffer);
    // Fatal, because the comparison below reads length bytes from buffer. The buffer belongs to
    // the caller, who releases it with mem_free.
    ASSERT_EQ(length, 1000);
    EXPECT_EQ(Bytes(buffer, buffer + length), saved);
    mem_free(buffer);

    // a missing file: device answers, the error channel says why
    Bytes none = kernal_load("NOTHING", &status);
    // Bit 1 is the read timeout. Only this bit is tested, so other status bits may be set with it.
    EXPECT_NE(status & 0x02, 0) << int(status);

    EXPECT_EQ(attach_detach_disk_image(8), 0);
    EXPECT_EQ(attach_get_disk_image_name(8), nullptr);
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_FS) << "the setting's type is back";
    // the image holds the saved file for the next attach
    vdtest::Drive again(disk, 8, 0);
    EXPECT_EQ(again.load("SAVED"), saved);
}

// Attached, but nothing serves unit 8 on the bus: the status bar and the log say so.
TEST_F(AttachMachine, AnImageOnAUnitNothingServesSaysSo)
{
    std::string disk = make_disk(dir, "work.d64", DISK_IMAGE_TYPE_D64, {{"PROGRAM", vdtest::random_bytes(10, 2)}});
    const std::string no_drive = "unit 8 has no drive: the KERNAL takes no traps and no drive ROM is installed; "
                                 "-iecdevice8 serves it on the bus";
    // the idling test set: its KERNAL (the top 8 KB of the image) takes no traps
    std::string test_kernal = test::read_file(std::string(NUBO_TEST_IDLE_ROMS_DIR) + "/kernal");
    ASSERT_GE(test_kernal.size(), C128MEM_KERNAL_SIZE);
    // Keeps the last 8 KB: from a 16 KB file, the second half.
    test_kernal = test_kernal.substr(test_kernal.size() - C128MEM_KERNAL_SIZE);
    std::string test_kernal64 = test::read_file(std::string(NUBO_TEST_IDLE_ROMS_DIR) + "/kernal64");
    ASSERT_EQ(test_kernal64.size(), C128MEM_KERNAL_SIZE);
    // Each row picks a KERNAL and two settings, and said tells whether attaching must report that
    // unit 8 has no drive. The first and last rows are the two ways of serving the unit; the
    // middle ones rule out both.
    struct Case {
        const char *what;
        bool kernal_of_the_test_set; // a KERNAL the traps do not know
        int virtual_devices, iec_device;
        bool said;
    } cases[] = {
        {"the traps serve the unit", false, 1, 0, false},
        {"traps switched off", false, 0, 0, true},
        {"a KERNAL the traps do not know", true, 1, 0, true},
        {"the line-level device serves it", true, 1, 1, false},
    };
    std::string serial_kernal = test::read_file(SERIAL_KERNAL_C128);
    std::string serial_kernal64 = test::read_file(SERIAL_KERNAL_C64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string &kernal = c.kernal_of_the_test_set ? test_kernal : serial_kernal;
        const std::string &kernal64 = c.kernal_of_the_test_set ? test_kernal64 : serial_kernal64;
        memcpy(c128mem_kernal, kernal.data(), kernal.size());
        memcpy(c64mem_kernal, kernal64.data(), kernal64.size());
        c128mem_kernal_changed();
        c64mem_kernal_changed();
        // the traps are checked against the ROM when they are switched on
        ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
        ASSERT_EQ(resources_set_int("VirtualDevices", c.virtual_devices), 0);
        ASSERT_EQ(resources_set_int("IECDevice8", c.iec_device), 0);
        // Emptied for each row, so a message left by the row before can't pass for this one's. The
        // log capture below also lives for a single row.
        statusbar_set_text("");
        test::DebugCapture log;
        ASSERT_EQ(attach_disk_image(8, disk.c_str()), 0) << "the image attaches either way";
        EXPECT_EQ(attach_unit_has_drive(8), c.said ? 0 : 1);
        std::string shown = statusbar_text();
        if (c.said) {
            EXPECT_EQ(shown, no_drive);
            EXPECT_NE(log.joined().find(no_drive), std::string::npos) << log.joined();
        } else {
            // Looks for the phrase only, since attaching may show some other text.
            EXPECT_EQ(shown.find("has no drive"), std::string::npos) << shown;
        }
        EXPECT_EQ(attach_detach_disk_image(8), 0);
        // Puts the setting back after the row that turns it on, so the next test starts without
        // the line-level device.
        ASSERT_EQ(resources_set_int("IECDevice8", 0), 0);
    }
}

TEST_F(AttachMachine, D81AttachesThroughTheVirtualDriveAlone)
{
    std::string disk = make_disk(dir, "big.d81", DISK_IMAGE_TYPE_D81, {{"X", vdtest::random_bytes(10, 1)}});
    ASSERT_EQ(attach_disk_image(9, disk.c_str()), 0);
    Vdrive *v = attach_get_vdrive(9);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->format, VDRIVE_FORMAT_1581);
    uint8_t id[2];
    // The two ID characters come from the disk that the test drive formatted.
    EXPECT_EQ(attach_read_disk_id(9, id), 0);
    EXPECT_EQ(id[0], 'I');
    EXPECT_EQ(id[1], 'D');
    // Unit 12 lies beyond the last drive unit, 11: the ID read fails with -1 and the lookup gives
    // null.
    EXPECT_EQ(vdrive_bam_get_disk_id(12, id), -1);
    EXPECT_EQ(attach_get_vdrive(12), nullptr);
    // a file that is no image keeps nothing attached
    std::string junk = dir.file("junk.bin");
    vdtest::write_file(junk, Bytes(1000, 1));
    EXPECT_LT(attach_disk_image(10, junk.c_str()), 0);
    EXPECT_EQ(attach_get_disk_image_name(10), nullptr);
    EXPECT_EQ(serial_device_get_type(10), SERIAL_DEVICE_FS);
}

TEST_F(AttachMachine, ReadOnlySettingReattachesTheImage)
{
    std::string disk = make_disk(dir, "ro.d64", DISK_IMAGE_TYPE_D64, {});
    ASSERT_EQ(attach_disk_image(8, disk.c_str()), 0);
    // Changed while the image is attached, so it has to take effect on the open image and not just
    // on the next attach. The drive is looked up again afterwards because the image may have been
    // replaced.
    ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 1), 0);
    Vdrive *v = attach_get_vdrive(8);
    ASSERT_NE(v->image, nullptr);
    EXPECT_EQ(v->image->read_only, 1);
    // Channel 1 opens for writing, and a write-protected image refuses it at the open.
    EXPECT_EQ(vdrive_iec_open(v, reinterpret_cast<const uint8_t *>("NEW"), 3, 1), SERIAL_ST_TIMEOUT);
    // the device type changes only when the unit is empty
    ASSERT_EQ(resources_set_int("FileSystemDevice8", 0), 0);
    // The setting is stored, but the table keeps the virtual drive as long as an image occupies
    // the unit.
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_VIRT);
    // An unknown type is rejected and the stored 0 survives, as the next line checks.
    EXPECT_EQ(resources_set_int("FileSystemDevice8", 3), -1);
    EXPECT_EQ(attach_get_device_type(8), 0);
    // back to the host directory: the image stays until the detach
    ASSERT_EQ(resources_set_int("FileSystemDevice8", 1), 0);
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_VIRT);
    EXPECT_NE(attach_get_disk_image_name(8), nullptr);
    EXPECT_EQ(attach_detach_disk_image(8), 0);
    // The detach applies the setting that was stored last, which is the file system again.
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_FS);
}

TEST_F(AttachMachine, FliplistFlipsTheImageOfTheUnit)
{
    std::string a = make_disk(dir, "a.d64", DISK_IMAGE_TYPE_D64, {{"ON A", vdtest::random_bytes(3, 1)}});
    std::string b = make_disk(dir, "b.d64", DISK_IMAGE_TYPE_D64, {{"ON B", vdtest::random_bytes(3, 2)}});
    ASSERT_EQ(attach_disk_image(8, a.c_str()), 0);
    // Adds the image attached just before, so each attach must come ahead of its add. The newest
    // entry becomes the head, which is B after the second add.
    fliplist_add_current_image(8);
    ASSERT_EQ(attach_disk_image(8, b.c_str()), 0);
    fliplist_add_current_image(8);
    EXPECT_EQ(fliplist_count(8), 2u);
    // From B one step leads to A. In a ring of two, the step the other way further down leads back
    // to B.
    fliplist_attach_next(8, 1);
    EXPECT_STREQ(attach_get_disk_image_name(8), a.c_str());
    // Loading proves that the drive really serves the other image, not just that the name changed.
    // The comparison needs random_bytes to repeat itself for equal arguments.
    EXPECT_EQ(kernal_load("ON A"), vdtest::random_bytes(3, 1));
    fliplist_attach_next(8, 0);
    EXPECT_STREQ(attach_get_disk_image_name(8), b.c_str());
    EXPECT_EQ(kernal_load("ON B"), vdtest::random_bytes(3, 2));
}

TEST_F(AttachMachine, ImageContentsOfADiskAndTheNthFile)
{
    // A block holds 254 data bytes, so 600 bytes take 3 blocks and 5 bytes take 1. That leaves 664
    // - 4 = 660 free.
    std::string disk = make_disk(dir, "list.d64", DISK_IMAGE_TYPE_D64,
                                 {{"FIRST", vdtest::random_bytes(600, 1)}, {"SIXTEEN CHARS AB", vdtest::random_bytes(5, 2)}});
    char *text = image_contents_read_string(IMAGE_CONTENTS_DISK, disk.c_str(), 0, 0);
    ASSERT_NE(text, nullptr);
    // Shifted spaces pad the disk name to 16 characters. The literal is split before 2A because a
    // hex escape would otherwise take those two characters as further digits.
    EXPECT_EQ(std::string(text), "0 \"TEST DISK\xa0\xa0\xa0\xa0\xa0\xa0\xa0\" ID\xa0" "2A\n"
                                 "3     \"FIRST\"             PRG \n"
                                 "1     \"SIXTEEN CHARS AB\"  PRG \n"
                                 "660 BLOCKS FREE.\n");
    mem_free(text);
    // Files are numbered from 1: number 2 is the last one here, while 0 and 3 lie outside the list
    // and give null.
    char *second = image_contents_filename_by_number(IMAGE_CONTENTS_DISK, disk.c_str(), 0, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(second, 16), "SIXTEEN CHARS AB");
    mem_free(second);
    EXPECT_EQ(image_contents_filename_by_number(IMAGE_CONTENTS_DISK, disk.c_str(), 0, 0), nullptr);
    EXPECT_EQ(image_contents_filename_by_number(IMAGE_CONTENTS_DISK, disk.c_str(), 0, 3), nullptr);

    std::string empty = make_disk(dir, "empty.d64", DISK_IMAGE_TYPE_D64, {});
    text = image_contents_read_string(IMAGE_CONTENTS_DISK, empty.c_str(), 0, 0);
    ASSERT_NE(text, nullptr);
    // A directory without files gets a line of its own between the header and the free count, and
    // a fresh D64 has 664 blocks free.
    EXPECT_NE(std::string(text).find("\n(EMPTY IMAGE.)\n664 BLOCKS FREE.\n"), std::string::npos) << text;
    mem_free(text);

    // a directory chain back to its first block lists each entry once
    Bytes image = vdtest::read_file(disk);
    image[357 * 256] = 18;     // 18/1 links to itself
    image[357 * 256 + 1] = 1;
    vdtest::write_file(disk, image);
    ImageContents *contents = image_contents_read(IMAGE_CONTENTS_DISK, disk.c_str(), 0);
    ASSERT_NE(contents, nullptr);
    int n = 0;
    for (ImageContentsFile *f = contents->files; f; f = f->next) {
        n++;
    }
    EXPECT_EQ(n, 2);
    image_contents_free(contents);
}

TEST_F(AttachMachine, SnapshotHoldsAModulePerUnitWithAnImage)
{
    std::string a = make_disk(dir, "a.d64", DISK_IMAGE_TYPE_D64, {});
    std::string b = make_disk(dir, "b.d64", DISK_IMAGE_TYPE_D64, {});
    ASSERT_EQ(attach_disk_image(8, a.c_str()), 0);
    ASSERT_EQ(attach_disk_image(10, b.c_str()), 0);
    std::string file = dir.file("drives.vsf");
    Snapshot *s = snapshot_create(file.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    // One call starting at unit 8 writes the modules of both attached images, units 8 and 10. The
    // file is closed before it is opened again for reading.
    EXPECT_EQ(vdrive_snapshot_module_write(s, 8), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    uint8_t major = 0, minor = 0;
    s = snapshot_open(file.c_str(), &major, &minor, "C128");
    ASSERT_NE(s, nullptr);
    for (int unit : {8, 9, 10, 11}) {
        char name[20];
        snprintf(name, sizeof name, "VDRIVEIMAGE%d", unit);
        SnapshotModule *m = snapshot_module_open(s, name, &major, &minor);
        // Only the units with an image may have a module, so the open must fail for 9 and 11.
        EXPECT_EQ(m != nullptr, unit == 8 || unit == 10) << unit;
        if (m != nullptr) {
            EXPECT_EQ(major, 1);
            EXPECT_EQ(minor, 0);
            snapshot_module_close(m);
        }
    }
    // the reader stops at the missing unit 9 without an error
    EXPECT_EQ(vdrive_snapshot_module_read(s, 8), 0);
    // A start beyond the last unit leaves nothing to read and counts as success.
    EXPECT_EQ(vdrive_snapshot_module_read(s, 12), 0);
    snapshot_close(s);
}

TEST(ImageContents, TapeArchiveListsItsPrograms)
{
    test::TempDir dir;
    // a T64 with two used entries of 1000 and 254 bytes
    Bytes t64(64 + 2 * 32, 0);
    const char sig[] = "C64 tape image file";
    memcpy(t64.data(), sig, sizeof sig - 1);
    // Archive header, words with the low byte first: version 0x0100 at 32, room for 2 entries at
    // 34, 2 used entries at 36, and the 24-character tape name at 40.
    t64[32] = 0x00;
    t64[33] = 0x01;
    t64[34] = 2;
    t64[36] = 2;
    memcpy(t64.data() + 40, "TAPE NAME               ", 24);
    const struct {
        const char *name;
        uint16_t start, length;
    } files[] = {{"FIRST", 0x0801, 1000}, {"SECOND", 0x1000, 254}};
    uint32_t offset = static_cast<uint32_t>(t64.size());
    for (int i = 0; i < 2; i++) {
        uint8_t *e = t64.data() + 64 + 32 * i;
        // One 32-byte directory entry: used flag, file type, start and end address, data offset at
        // 8, and a name padded with spaces at 16. The end is one past the last byte, so 0x0801
        // plus 1000 gives 0x0be9.
        e[0] = 1;
        e[1] = 0x82;
        e[2] = files[i].start & 0xff;
        e[3] = files[i].start >> 8;
        uint16_t end = static_cast<uint16_t>(files[i].start + files[i].length);
        e[4] = end & 0xff;
        e[5] = end >> 8;
        e[8] = offset & 0xff;
        e[9] = (offset >> 8) & 0xff;
        memset(e + 16, 0x20, 16);
        memcpy(e + 16, files[i].name, strlen(files[i].name));
        // The data areas follow each other: the first starts at 64 + 2 * 32 = 128, the second at
        // 1128, and the file ends at 1382, the size the resize below gives it.
        offset += files[i].length;
    }
    t64.resize(offset, 0x11);
    std::string path = dir.file("tape.t64");
    vdtest::write_file(path, t64);
    ImageContents *c = image_contents_read(IMAGE_CONTENTS_TAPE, path.c_str(), 0);
    ASSERT_NE(c, nullptr);
    // -1 means that there is no free count, which a tape archive doesn't have.
    EXPECT_EQ(c->blocks_free, -1);
    ASSERT_NE(c->files, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(c->files->name), 5), "FIRST");
    EXPECT_STREQ(c->files->type, " PRG ");
    // 1000 / 254 + 1 is 4 blocks. The second file, with 254 bytes, comes to 2 by the same sum.
    EXPECT_EQ(c->files->size, 1000 / 254 + 1);
    ASSERT_NE(c->files->next, nullptr);
    EXPECT_EQ(c->files->next->size, 2);
    EXPECT_EQ(c->files->next->next, nullptr);
    image_contents_free(c);
    char *second = image_contents_filename_by_number(IMAGE_CONTENTS_TAPE, path.c_str(), 0, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(second, 6), "SECOND");
    mem_free(second);
}

TEST(ImageContents, RealDriveListingParser)
{
    // "$" as a drive sends it: header, one file, a line too long, blocks free
    Bytes l = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, '"'};
    for (char c : std::string("DISK\"")) {
        l.push_back(static_cast<uint8_t>(c));
    }
    l.push_back(0);
    // A line is a two-byte link, the size as a line number (5), the text and a zero. The name is
    // what stands between the quotes.
    l.insert(l.end(), {0x01, 0x01, 0x05, 0x00, ' ', '"', 'A', 'B', '"', ' ', 'P', 'R', 'G', 0});
    // A line without a quoted name gives the free count: 0x029a is 666. The last two zeros are the
    // null link that ends the listing.
    l.insert(l.end(), {0x01, 0x01, 0x9a, 0x02, 'B', 'L', 'O', 'C', 'K', 'S', 0, 0, 0});
    ImageContents *c = image_contents_parse_listing(l.data(), l.size());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(c->name), "DISK");
    ASSERT_NE(c->files, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(c->files->name), "AB");
    EXPECT_EQ(c->files->size, 5);
    EXPECT_EQ(c->blocks_free, 666);
    image_contents_free(c);
    // a line with more than 40 bytes after the name stops the parse there
    Bytes longer(l.begin(), l.begin() + 14);
    // The 14 bytes copied above are the load address and the whole header line, so this file line
    // begins exactly where the first one did.
    longer.insert(longer.end(), {0x01, 0x01, 0x05, 0x00, '"', 'A', '"'});
    longer.insert(longer.end(), 50, ' ');
    longer.push_back(0);
    c = image_contents_parse_listing(longer.data(), longer.size());
    ASSERT_NE(c, nullptr);
    // The overlong line is not listed, and nothing after it is looked at, so the free count keeps
    // its unset value of -1.
    EXPECT_EQ(c->files, nullptr);
    EXPECT_EQ(c->blocks_free, -1);
    image_contents_free(c);
    // every truncation of the bytes is parsed without reading past them
    for (size_t n = 0; n < l.size(); n++) {
        // Each cut is a buffer of exactly n bytes, from empty up to one byte short of the whole.
        // The result goes straight to the free function, whatever the parser made of it.
        Bytes cut(l.begin(), l.begin() + n);
        image_contents_free(image_contents_parse_listing(cut.data(), cut.size()));
    }
}

TEST(Fliplist, SaveLoadRoundTripAndBadUnitLines)
{
    test::TempDir dir;
    // The lists are global and outlive a test, so they are emptied before and after.
    for (unsigned int u = 8; u <= 11; u++) {
        fliplist_clear(u);
    }
    for (const char *name : {"a.d64", "b.d64", "c.d64"}) {
        // Here the current name is set by hand, so no image or machine is needed; the names are
        // never opened. Each add goes to the front, which makes c.d64 the head.
        fliplist_set_current(8, name);
        fliplist_add_current_image(8);
    }
    fliplist_set_current(9, "other.d64");
    fliplist_add_current_image(9);
    EXPECT_STREQ(fliplist_get_head(8), "c.d64");
    EXPECT_STREQ(fliplist_get_next(8, 1), "b.d64");
    std::string file = dir.file("list.yfl");
    // -1 saves the lists of all units into one file, each under its UNIT line and written from the
    // head on.
    ASSERT_EQ(fliplist_save_file(-1, file.c_str()), 0);
    EXPECT_EQ(test::read_file(file), "# Nubo fliplist file\n\nUNIT 8\nc.d64\nb.d64\na.d64\nUNIT 9\nother.d64\n");
    ASSERT_EQ(fliplist_load_file(-1, file.c_str(), 0), 0);
    // each line went in front of the head
    EXPECT_STREQ(fliplist_get_head(8), "a.d64");
    EXPECT_STREQ(fliplist_get_next(8, 1), "b.d64");
    EXPECT_STREQ(fliplist_get_next(8, 2), "c.d64");
    // A single entry shows that loading replaced the old list instead of adding to it.
    EXPECT_EQ(fliplist_count(9), 1u);

    test::DebugCapture capture;
    // Unit 12 is out of range and the long number overflows. The CR and the trailing spaces must
    // not end up in the names.
    test::write_file(file, "# Nubo fliplist file\n\nUNIT 12\nx.d64\nUNIT 99999999999999999999\ny.d64\r\nUNIT 10\nz.d64  \n");
    ASSERT_EQ(fliplist_load_file(-1, file.c_str(), 0), 0);
    EXPECT_NE(capture.joined().find("UNIT 12"), std::string::npos) << capture.joined();
    EXPECT_EQ(fliplist_count(8), 2u) << "x and y go to the default unit";
    EXPECT_STREQ(fliplist_get_head(8), "y.d64");
    EXPECT_STREQ(fliplist_get_head(10), "z.d64");
    // removal with no name takes the head; the one-entry ring empties
    fliplist_remove_image(10, nullptr);
    EXPECT_EQ(fliplist_count(10), 0u);
    // Flipping an empty list must simply return.
    fliplist_attach_next(10, 1); // nothing to flip

    test::write_file(file, "not a fliplist\nUNIT 8\nq.d64\n");
    // Without the signature in the first line the file is refused before a list is touched.
    EXPECT_EQ(fliplist_load_file(-1, file.c_str(), 0), -1);
    EXPECT_EQ(fliplist_count(8), 2u) << "the lists stay";
    for (unsigned int u = 8; u <= 11; u++) {
        fliplist_clear(u);
    }
    // The remembered current name is held apart from the lists, so clearing them doesn't release
    // it.
    fliplist_free_current_name();
}

TEST(VdriveTools, FormatToolAndTemporaryDrive)
{
    test::TempDir dir;
    // No machine is started here, so the two modules these tools need are initialised by hand.
    diskimage_init();
    vdrive_init();
    std::string path = dir.file("new.d64");
    // The comma splits the argument into the disk name and the two-character ID.
    ASSERT_EQ(vdrive_internal_create_format_disk_image(path.c_str(), "GAMES,01", DISK_IMAGE_TYPE_D64), 0);
    Vdrive *v = vdrive_internal_open_disk_image(path.c_str(), 0, 1);
    ASSERT_NE(v, nullptr);
    // The temporary drive carries number 100, outside the units 8 to 11, so it can't be mistaken
    // for an attached one.
    EXPECT_EQ(v->unit, 100);
    EXPECT_EQ(vdrive_bam_free_blocks(v), 664);
    // In the BAM sector of a D64 the disk name starts at offset 144 and the ID at 162.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(v->bam + 144), 5), "GAMES");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(v->bam + 162), 2), "01");
    EXPECT_EQ(vdrive_internal_close_disk_image(v), 0);

    std::string blank = dir.file("blank.d64");
    ASSERT_EQ(vdrive_internal_create_format_disk_image(blank.c_str(), nullptr, DISK_IMAGE_TYPE_D64), 0);
    Bytes image = vdtest::read_file(blank);
    // Tracks 1 to 17 have 21 sectors each, so 17 * 21 = 357 is the first sector of track 18, the
    // BAM. A null name becomes one space followed by 0xa0 padding, and the ID two spaces.
    EXPECT_EQ(image[357 * 256 + 144], ' ');
    EXPECT_EQ(image[357 * 256 + 145], 0xa0);
    EXPECT_EQ(image[357 * 256 + 162], ' ');
    EXPECT_EQ(image[357 * 256 + 163], ' ');
    EXPECT_EQ(vdrive_internal_open_disk_image(dir.file("missing.d64").c_str(), 0, 1), nullptr);
}

} // namespace
