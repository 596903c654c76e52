// The IDE64 interface on a temporary disk image: ATA commands through the
// I/O1 latch, CHS and LBA addressing, the sector count of 0, the geometry
// read from a formatted image (one beyond the settings' limits is not
// taken), a sparse image over 4 GB, snapshots (one whose data phase lies
// outside the disk is refused), and the serial clock's battery RAM, whose
// bursts stay inside the clock and the setting.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "expansion/cart/cartridge-types.h"
#include "expansion/ide64.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "tests/support/testsupport.h"
#include "video/vicii.h"

namespace {

constexpr uint8_t BUS = 0x5a;

// A recognisable sector: its LBA in the first four bytes, then a pattern.
std::string sector_bytes(uint32_t lba)
{
    std::string s(512, '\0');
    for (int i = 0; i < 512; i++) {
        s[i] = static_cast<char>((lba * 7 + i) & 0xff);
    }
    memcpy(&s[0], &lba, 4);
    return s;
}

class Ide64 : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(cartridge_port_reset_claims(), 0);
        ASSERT_EQ(cartridge_resources_init(), 0);
        ASSERT_EQ(cartridge_cmdline_options_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_int("CartridgeReset", 0), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        cartridge_init();
        vicii_test_set_bus_value(BUS);
        c128mem_initialize_memory();
        std::string rom(0x4000, '\0');
        for (size_t i = 0; i < rom.size(); i++) {
            rom[i] = static_cast<char>(i >> 8);
        }
        rom_path = dir.file("ide64.rom");
        test::write_file(rom_path, rom);
    }

    void TearDown() override
    {
        cartridge_detach();
        cartridge_port_reset_claims();
        vicii_test_set_bus_value(0xff);
        machine_main_alarms_shutdown();
        c128mem_initialize_memory();
        cmdline_shutdown();
        cartridge_resources_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // Attaches the interface over the image file (written first when given).
    void attach(const std::string &image, const std::string *contents = nullptr)
    {
        if (contents) {
            test::write_file(image, *contents);
        }
        ASSERT_EQ(resources_set_string("IDE64Image", image.c_str()), 0);
        ASSERT_EQ(cartridge_attach_file(CARTRIDGE_IDE64, rom_path.c_str()), 0);
        ASSERT_EQ(cartridge_active_type, CARTRIDGE_IDE64);
    }

    static uint8_t rd(uint16_t a) { return cartridge_io1_read(a); }
    static void st(uint16_t a, uint8_t v) { cartridge_io1_store(a, v); }

    // An ATA register through the latch.
    static void reg_store(int reg, uint8_t v)
    {
        st(0xde30, v);
        st(static_cast<uint16_t>(0xde20 + reg), 0xee);
    }
    static uint8_t reg_read(int reg)
    {
        rd(static_cast<uint16_t>(0xde20 + reg));
        return rd(0xde30);
    }
    static uint16_t data_read()
    {
        rd(0xde20);
        return static_cast<uint16_t>(rd(0xde30) | rd(0xde31) << 8);
    }
    static void data_store(uint16_t w)
    {
        st(0xde30, static_cast<uint8_t>(w));
        st(0xde31, static_cast<uint8_t>(w >> 8));
        st(0xde20, 0xee);
    }
    static void lba_command(uint32_t lba, uint8_t count, uint8_t command)
    {
        reg_store(2, count);
        reg_store(3, static_cast<uint8_t>(lba));
        reg_store(4, static_cast<uint8_t>(lba >> 8));
        reg_store(5, static_cast<uint8_t>(lba >> 16));
        reg_store(6, static_cast<uint8_t>(0x40 | ((lba >> 24) & 0x0f)));
        reg_store(7, command);
    }
    static std::string sector_read()
    {
        std::string s;
        for (int i = 0; i < 256; i++) {
            uint16_t w = data_read();
            s += static_cast<char>(w & 0xff);
            s += static_cast<char>(w >> 8);
        }
        return s;
    }

    // The clock's serial line: a byte in, least significant bit first.
    static void clock_start(void)
    {
        st(0xdefb, 0);
        st(0xdefb, 2);
    }
    static void clock_send(uint8_t byte)
    {
        for (int i = 0; i < 8; i++) {
            st(0xde5f, (byte >> i) & 1);
        }
    }
    static uint8_t clock_receive(void)
    {
        uint8_t byte = 0;
        for (int i = 0; i < 8; i++) {
            byte |= static_cast<uint8_t>((rd(0xde5f) & 1) << i);
        }
        return byte;
    }
    static std::string config(void)
    {
        const char *text = nullptr;
        EXPECT_EQ(resources_get_string("IDE64Config", &text), 0);
        return text ? text : "";
    }

    test::TempDir dir;
    std::string rom_path;
};

std::string blank_disk(int sectors)
{
    std::string s;
    for (int i = 0; i < sectors; i++) {
        s += sector_bytes(static_cast<uint32_t>(i));
    }
    return s;
}

TEST_F(Ide64, ResetStatusAndRomWindow)
{
    std::string disk = blank_disk(4);
    attach(dir.file("disk.hdd"), &disk);
    EXPECT_EQ(reg_read(7), 0x50);
    EXPECT_EQ(reg_read(1), 1); // error 1 after reset
    // the ROM's bytes $1E60-$1EFF of bank 0 in the I/O1 page
    EXPECT_EQ(rd(0xde60), 0x1e);
    st(0xde33, 0); // bank 1: the 16 KB image repeated
    EXPECT_EQ(rd(0xde32) & 0x0c, 0x04);
    EXPECT_EQ(rd(0xde60), 0x1e);
    EXPECT_EQ(io_read_source, IO_SOURCE_IDE64);
}

TEST_F(Ide64, ReadsSectorsByLbaAndClearsDataRequestAtTheEnd)
{
    std::string disk = blank_disk(8);
    attach(dir.file("disk.hdd"), &disk);
    lba_command(3, 2, 0x20);
    EXPECT_EQ(reg_read(7) & 0x09, 0x08);
    EXPECT_EQ(sector_read(), sector_bytes(3));
    EXPECT_EQ(reg_read(7) & 0x08, 0x08);
    EXPECT_EQ(sector_read(), sector_bytes(4));
    EXPECT_EQ(reg_read(7) & 0x09, 0x00) << "data request clear after the last word";
}

TEST_F(Ide64, SectorCountZeroMeans256)
{
    std::string disk = blank_disk(300);
    attach(dir.file("disk.hdd"), &disk);
    lba_command(10, 0, 0x20);
    int sectors = 0;
    while ((reg_read(7) & 0x08) && sectors < 400) {
        ASSERT_EQ(sector_read(), sector_bytes(static_cast<uint32_t>(10 + sectors))) << "sector " << sectors;
        sectors++;
    }
    EXPECT_EQ(sectors, 256);

    // and a write of 256 sectors reaches the 256th and no further
    lba_command(20, 0, 0x30);
    for (int s = 0; s < 256; s++) {
        ASSERT_EQ(reg_read(7) & 0x08, 0x08) << "sector " << s;
        for (int i = 0; i < 256; i++) {
            data_store(static_cast<uint16_t>(0xa500 + s));
        }
    }
    EXPECT_EQ(reg_read(7) & 0x08, 0);
    cartridge_detach();
    std::string after = test::read_file(dir.file("disk.hdd"));
    ASSERT_EQ(after.size(), disk.size());
    EXPECT_EQ(static_cast<uint8_t>(after[(20 + 255) * 512]), 255);
    EXPECT_EQ(static_cast<uint8_t>(after[(20 + 255) * 512 + 1]), 0xa5);
    EXPECT_EQ(after.substr((20 + 256) * 512, 512), sector_bytes(276));
}

struct ChsCase {
    const char *what;
    int cylinder, head, sector;
    int lba;        // the sector it reads, or -1 for error $10
};

// The default geometry: 256 cylinders, 4 heads, 16 sectors.
const ChsCase chs_cases[] = {
    {"first sector", 0, 0, 1, 0},
    {"sector 0 does not exist", 0, 0, 0, -1},
    {"last sector of a track", 0, 0, 16, 15},
    {"sector 17 beyond the track", 0, 0, 17, -1},
    {"head 1", 0, 1, 1, 16},
    {"head 4 beyond the heads", 0, 4, 1, -1},
    {"cylinder 2, head 3, sector 5", 2, 3, 5, (2 * 4 + 3) * 16 + 4},
    {"cylinder 256 beyond the disk", 256, 0, 1, -1},
};

TEST_F(Ide64, ChsAddressing)
{
    std::string disk = blank_disk(200);
    attach(dir.file("disk.hdd"), &disk);
    for (const ChsCase &c : chs_cases) {
        SCOPED_TRACE(c.what);
        reg_store(2, 1);
        reg_store(3, static_cast<uint8_t>(c.sector));
        reg_store(4, static_cast<uint8_t>(c.cylinder));
        reg_store(5, static_cast<uint8_t>(c.cylinder >> 8));
        reg_store(6, static_cast<uint8_t>(c.head));
        reg_store(7, 0x20);
        if (c.lba < 0) {
            EXPECT_EQ(reg_read(7) & 0x49, 0x41);
            EXPECT_EQ(reg_read(1), 0x10);
        } else {
            ASSERT_EQ(reg_read(7) & 0x09, 0x08);
            EXPECT_EQ(sector_read(), sector_bytes(static_cast<uint32_t>(c.lba)));
        }
    }
}

TEST_F(Ide64, OtherCommandsAndBadParametersAbort)
{
    std::string disk = blank_disk(4);
    attach(dir.file("disk.hdd"), &disk);
    struct {
        uint8_t command, count, head;
        uint8_t error; // 0: accepted
    } cases[] = {
        {0x50, 1, 0, 4},   // not a command the drive knows
        {0x91, 0, 3, 4},   // a total of 0 sectors
        {0x91, 63, 15, 4}, // more than the disk holds
        {0x91, 8, 1, 0},   // 256 x 2 x 8 = 4096 sectors
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        st(0xde2e, 4);
        st(0xde2e, 0); // a software reset clears the error register to 1
        reg_store(2, c.count);
        reg_store(6, c.head);
        reg_store(7, c.command);
        if (c.error) {
            EXPECT_EQ(reg_read(1), c.error);
            EXPECT_EQ(reg_read(7) & 0x01, 1);
        } else {
            EXPECT_EQ(reg_read(7) & 0x01, 0);
            const uint8_t *id = ide64_identify_block();
            EXPECT_EQ(id[55 * 2], 2);
            EXPECT_EQ(id[56 * 2], 8);
            EXPECT_EQ(id[57 * 2] | id[57 * 2 + 1] << 8, 4096);
        }
    }
}

TEST_F(Ide64, IdentifyGivesTheGeometryOfAFormattedImage)
{
    // a "C64-IDE V" header: 100 cylinders, 8 heads, 32 sectors
    std::string disk = blank_disk(2);
    memcpy(&disk[0], "C64-IDE V", 9);
    disk[16] = 0;
    disk[17] = 99;
    disk[18] = 7;
    disk[19] = 32;
    attach(dir.file("disk.hdd"), &disk);
    reg_store(6, 0);
    reg_store(7, 0xec);
    ASSERT_EQ(reg_read(7) & 0x08, 0x08);
    std::string id = sector_read();
    auto word = [&](int w) { return static_cast<uint8_t>(id[2 * w]) | static_cast<uint8_t>(id[2 * w + 1]) << 8; };
    EXPECT_EQ(word(0), 0x0040);
    EXPECT_EQ(word(1), 100);
    EXPECT_EQ(word(3), 8);
    EXPECT_EQ(word(6), 32);
    EXPECT_EQ(word(49), 0x0200);
    EXPECT_EQ(word(54), 100);
    EXPECT_EQ(word(55), 8);
    EXPECT_EQ(word(56), 32);
    EXPECT_EQ(word(57) | word(58) << 16, 100 * 8 * 32);
    EXPECT_EQ(word(60) | word(61) << 16, 100 * 8 * 32);
    // strings: the first character of a pair in the high byte
    EXPECT_EQ(id[21], '0');
    EXPECT_EQ(id[20], '2');
    EXPECT_EQ(id.substr(128), std::string(384, '\0'));
    EXPECT_EQ(reg_read(7) & 0x08, 0);
    int cylinders = 0;
    ASSERT_EQ(resources_get_int("IDE64Cylinders", &cylinders), 0);
    EXPECT_EQ(cylinders, 100);
}

TEST_F(Ide64, SparseImageOver4GbIsAddressedByLba)
{
    // "C64 CFS V" with LBA: 0x00a00000 sectors, 5 GB
    std::string path = dir.file("big.hdd");
    std::string head(512, '\0');
    head[4] = 0x40;
    head[5] = 0xa0;
    memcpy(&head[8], "C64 CFS V", 9);
    test::write_file(path, head);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(0xa00000) * 512), 0);
    const uint32_t lba = 0x800001; // just above 4 GB
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::string marker = sector_bytes(lba);
    ASSERT_EQ(pwrite(fd, marker.data(), 512, static_cast<off_t>(lba) * 512), 512);
    attach(path);

    lba_command(lba, 1, 0x20);
    ASSERT_EQ(reg_read(7) & 0x09, 0x08);
    EXPECT_EQ(sector_read(), marker);

    lba_command(lba + 1, 1, 0x30);
    ASSERT_EQ(reg_read(7) & 0x09, 0x08);
    for (int i = 0; i < 256; i++) {
        data_store(static_cast<uint16_t>(0x1234 + i));
    }
    EXPECT_EQ(reg_read(7) & 0x09, 0);
    cartridge_detach();
    uint8_t got[512];
    ASSERT_EQ(pread(fd, got, 512, static_cast<off_t>(lba + 1) * 512), 512);
    EXPECT_EQ(got[0], 0x34);
    EXPECT_EQ(got[1], 0x12);
    EXPECT_EQ(got[510], static_cast<uint8_t>(0x1234 + 255));
    uint8_t low[512];
    ASSERT_EQ(pread(fd, low, 512, static_cast<off_t>((lba + 1) & 0x7fffff) * 512), 512);
    EXPECT_EQ(low[0], 0) << "the sector 4 GB lower stays untouched";
    close(fd);
}

TEST_F(Ide64, SnapshotKeepsATransferInTheMiddle)
{
    std::string disk = blank_disk(8);
    attach(dir.file("disk.hdd"), &disk);
    st(0xde34, 0); // ROM bank 2
    lba_command(3, 2, 0x20);
    std::string first;
    for (int i = 0; i < 10; i++) {
        first += static_cast<char>(data_read() & 0xff);
    }
    std::string path = dir.file("ide.vsf");
    Snapshot *s = snapshot_create(path.c_str(), 0, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(cartridge_snapshot_write_module(s), 0);
    snapshot_close(s);

    // the program goes on elsewhere, then the snapshot comes back
    sector_read();
    lba_command(6, 1, 0x20);
    st(0xde32, 0);
    s = snapshot_open(path.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(cartridge_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(rd(0xde32) & 0x0c, 0x08) << "bank 2 again";
    std::string rest;
    for (int i = 10; i < 256; i++) {
        uint16_t w = data_read();
        rest += static_cast<char>(w & 0xff);
        rest += static_cast<char>(w >> 8);
    }
    EXPECT_EQ(rest, sector_bytes(3).substr(20)) << "the sector goes on from word 10";
    EXPECT_EQ(sector_read(), sector_bytes(4)) << "and the next one is read from the image";
    EXPECT_EQ(reg_read(7) & 0x08, 0);
}

// A module of our own taken in the middle of a write, then changed the way
// a crafted file would be: a position outside the disk, a geometry no image
// could have, a data phase without data request. Each is refused, and the
// data words the program goes on to store leave the image as it was.
TEST_F(Ide64, SnapshotWriteOutsideTheDiskIsRefused)
{
    std::string disk = blank_disk(8);
    const std::string image = dir.file("disk.hdd");
    attach(image, &disk);
    lba_command(2, 1, 0x30);
    for (int i = 0; i < 10; i++) {
        data_store(0xc3c3);
    }
    const std::string path = dir.file("ide.vsf");
    Snapshot *s = snapshot_create(path.c_str(), 0, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(cartridge_snapshot_write_module(s), 0);
    snapshot_close(s);
    const std::string taken = test::read_file(path);
    const std::string name("IDE64\0\0\0\0\0\0\0\0\0\0\0", SNAPSHOT_MODULE_NAME_LEN);
    const size_t module = taken.find(name);
    ASSERT_NE(module, std::string::npos);
    ASSERT_EQ(taken.find(name, module + 1), std::string::npos);
    // the module's data: 12 register bytes, latches, command, buffer
    // position, sectors left, the image position, the clock, the block
    const size_t data = module + SNAPSHOT_MODULE_HEADER_SIZE;
    const size_t where = data + 20, status = data + 10, block = data + 32;
    auto dword = [](std::string &f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) {
            f[at + i] = static_cast<char>(v >> (8 * i));
        }
    };

    struct Case {
        const char *what;
        void (*change)(std::string &f, size_t where, size_t status, size_t block,
                       void (*dword)(std::string &, size_t, uint32_t));
        bool accepted;
    };
    const Case cases[] = {
        {"the module as taken", [](std::string &, size_t, size_t, size_t, void (*)(std::string &, size_t, uint32_t)) {},
         true},
        {"a position in no sector",
         [](std::string &f, size_t w, size_t, size_t, void (*d)(std::string &, size_t, uint32_t)) {
             d(f, w, 0x87878787);
         },
         false},
        {"the sector after the disk",
         [](std::string &f, size_t w, size_t, size_t, void (*d)(std::string &, size_t, uint32_t)) {
             d(f, w, 16384 * 512);
         },
         false},
        {"a position over 4 GB",
         [](std::string &f, size_t w, size_t, size_t, void (*d)(std::string &, size_t, uint32_t)) {
             d(f, w + 4, 1);
         },
         false},
        {"an LBA capacity no image has, and a sector in it",
         [](std::string &f, size_t w, size_t, size_t b, void (*d)(std::string &, size_t, uint32_t)) {
             d(f, b + 2 * 57, 0x0fffffff);
             d(f, b + 2 * 60, 0x0fffffff);
             d(f, w, 0x4000000u * 2);
         },
         false},
        {"a CHS geometry no setting gives",
         [](std::string &f, size_t, size_t, size_t b, void (*)(std::string &, size_t, uint32_t)) {
             f[b + 2 * 54] = static_cast<char>(0xff);
             f[b + 2 * 54 + 1] = static_cast<char>(0xff);
         },
         false},
        {"a write without data request",
         [](std::string &f, size_t, size_t st, size_t, void (*)(std::string &, size_t, uint32_t)) {
             f[st] = static_cast<char>(f[st] & ~0x08);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // the controller out of its data phase, the image as it is
        st(0xde2e, 4);
        st(0xde2e, 0);
        const std::string before = test::read_file(image);
        std::string crafted = taken;
        c.change(crafted, where, status, block, dword);
        test::write_file(path, crafted);
        s = snapshot_open(path.c_str(), nullptr, nullptr, "C128");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(cartridge_snapshot_read_module(s), c.accepted ? 0 : -1);
        snapshot_close(s);
        for (int i = 10; i < 256; i++) {
            data_store(0xc3c3);
        }
        // the size first: a crafted position would have made it gigabytes
        struct stat st_image;
        ASSERT_EQ(stat(image.c_str(), &st_image), 0);
        ASSERT_EQ(static_cast<size_t>(st_image.st_size), before.size());
        const std::string after = test::read_file(image);
        if (c.accepted) {
            EXPECT_EQ(after.substr(0, 2 * 512), before.substr(0, 2 * 512));
            EXPECT_EQ(after.substr(2 * 512 + 20, 512 - 20), std::string(512 - 20, '\xc3'))
                << "the write goes on in its sector";
        } else {
            EXPECT_EQ(after, before) << "the image byte for byte";
        }
    }
}

// With "IDE64AutodetectSize" on, a header's CHS geometry beyond what the
// settings allow is not taken: the settings' geometry stays, the log says
// so, and a write of the last sector keeps the image small.
TEST_F(Ide64, HeaderGeometryBeyondTheSettingsIsNotTaken)
{
    struct Case {
        const char *what;
        bool cfs; // "C64 CFS V" rather than "C64-IDE V"
        int cylinders, heads, sectors;
        bool taken;
    };
    const Case cases[] = {
        {"65536 cylinders of 16 heads and 255 sectors", false, 65536, 16, 255, false},
        {"1025 cylinders", false, 1025, 1, 1, false},
        {"64 sectors", true, 1, 1, 64, false},
        {"65536 cylinders in a CFS header", true, 65536, 2, 32, false},
        {"the largest the settings give", false, 1024, 16, 63, true},
    };
    const uint64_t largest = 1024ull * 16 * 63 * 512;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cartridge_detach();
        ASSERT_EQ(resources_set_int("IDE64Cylinders", 256), 0);
        ASSERT_EQ(resources_set_int("IDE64Heads", 4), 0);
        ASSERT_EQ(resources_set_int("IDE64Sectors", 16), 0);
        std::string head(512, '\0');
        const int cyl = c.cylinders - 1;
        if (c.cfs) {
            memcpy(&head[8], "C64 CFS V", 9);
            head[4] = static_cast<char>(c.heads - 1);
            head[5] = static_cast<char>(cyl >> 8);
            head[6] = static_cast<char>(cyl);
            head[7] = static_cast<char>(c.sectors);
        } else {
            memcpy(&head[0], "C64-IDE V", 9);
            head[16] = static_cast<char>(cyl >> 8);
            head[17] = static_cast<char>(cyl);
            head[18] = static_cast<char>(c.heads - 1);
            head[19] = static_cast<char>(c.sectors);
        }
        const std::string image = dir.file("header.hdd");
        test::DebugCapture capture;
        attach(image, &head);
        const int want_c = c.taken ? c.cylinders : 256, want_h = c.taken ? c.heads : 4,
                  want_s = c.taken ? c.sectors : 16;
        const uint8_t *id = ide64_identify_block();
        EXPECT_EQ(id[54 * 2] | id[54 * 2 + 1] << 8, want_c);
        EXPECT_EQ(id[55 * 2], want_h);
        EXPECT_EQ(id[56 * 2], want_s);
        int cylinders = 0;
        ASSERT_EQ(resources_get_int("IDE64Cylinders", &cylinders), 0);
        EXPECT_EQ(cylinders, want_c);
        EXPECT_EQ(capture.joined().find("beyond the limits") != std::string::npos, !c.taken) << capture.joined();

        // the header's last sector is outside the disk unless it was taken
        auto write_chs = [&](int cylinder, int h, int sector) {
            reg_store(2, 1);
            reg_store(3, static_cast<uint8_t>(sector));
            reg_store(4, static_cast<uint8_t>(cylinder));
            reg_store(5, static_cast<uint8_t>(cylinder >> 8));
            reg_store(6, static_cast<uint8_t>(h));
            reg_store(7, 0x30);
            if (!(reg_read(7) & 0x08)) {
                return false;
            }
            for (int i = 0; i < 256; i++) {
                data_store(0x5aa5);
            }
            return true;
        };
        EXPECT_EQ(write_chs(cyl, c.heads - 1, c.sectors), c.taken);
        EXPECT_TRUE(write_chs(want_c - 1, want_h - 1, want_s)) << "the last sector of the disk in use";
        cartridge_detach();
        struct stat st_image;
        ASSERT_EQ(stat(image.c_str(), &st_image), 0);
        EXPECT_EQ(static_cast<uint64_t>(st_image.st_size), static_cast<uint64_t>(want_c) * want_h * want_s * 512);
        EXPECT_LE(static_cast<uint64_t>(st_image.st_size), largest);
        unlink(image.c_str());
    }
}

TEST_F(Ide64, BatteryRamByteIsTwoCharactersOfTheSetting)
{
    std::string disk = blank_disk(1);
    attach(dir.file("disk.hdd"), &disk);
    clock_start();
    clock_send(0xc0); // write battery RAM byte 0
    clock_send(0x5a);
    EXPECT_EQ(config().substr(0, 2), "EJ");
    EXPECT_EQ(config().size(), 64u);
    clock_start();
    clock_send(0xc1); // read it back
    EXPECT_EQ(clock_receive(), 0x5a);
}

TEST_F(Ide64, LongBurstsStayInBounds)
{
    std::string disk = blank_disk(1);
    attach(dir.file("disk.hdd"), &disk);
    // a RAM burst of 80 bytes: 31 bytes of battery RAM, written round
    clock_start();
    clock_send(0xfe);
    for (int i = 0; i < 80; i++) {
        clock_send(static_cast<uint8_t>(i));
    }
    std::string text = config();
    ASSERT_EQ(text.size(), 64u);
    // byte p holds the last value written to it: 62 + p for p < 18, else 31 + p
    for (int p = 0; p < 31; p++) {
        int value = p < 18 ? 62 + p : 31 + p;
        EXPECT_EQ(text[2 * p], static_cast<char>(0x40 | value >> 4)) << p;
        EXPECT_EQ(text[2 * p + 1], static_cast<char>(0x40 | (value & 0x0f))) << p;
    }
    EXPECT_EQ(text.substr(62), "@@");

    clock_start();
    clock_send(0xff);
    for (int i = 0; i < 70; i++) {
        int p = i % 31;
        EXPECT_EQ(clock_receive(), p < 18 ? 62 + p : 31 + p) << i;
    }

    // a clock burst reads the 8 clock registers over and over, never the RAM after them
    export_ram[7] = 0;
    for (int i = 8; i < 0x400; i++) {
        export_ram[i] = 0xee;
    }
    clock_start();
    clock_send(0xbf);
    const uint8_t expect[8] = {0x80, 0x00, 0x00, 0x15, 0x08, 0x06, 0x03, 0x00};
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(clock_receive(), expect[i % 8]) << i;
    }
}

} // namespace
