// The IEEE drive family on the whole machine with the IEEE-488 bus: the
// memory maps, the RIOTs and the 2031's VIA1 on the bus, and the disk
// controller's handshake and jobs poked into the shared RAM, on D64, D80
// and D82 images, across type changes and snapshots. The DOS ROMs are
// pattern images built here with a small idle program (below) that
// answers the controller's start-up handshake and reads RIOT1's timer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "drive/chips/riot.h"
#include "drive/chips/via.h"
#include "drive/drive-families.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driveimage.h"
#include "drive/ieee/fdc.h"
#include "drive/ieee/ieee488.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128.h"
#include "machine/maincpu.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/vdrive.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

// The IEEE-488 interface cartridge's type code.
constexpr int IEEE488_CARTRIDGE = -11;

// The idle DOS at $FF00, the same in every image:
//   FF00  SEI / CLD / LDX #$FF / TXS
//   FF05  LDA #$FF / STA $021F      RIOT1 timer: 255, /1024, interrupt on
//   FF0A  loop: LDA $0204 / STA $40  RIOT1 timer into RAM
//   FF0F  INC $41
//   FF11  LDA $1000                  the controller's handshake byte
//         CMP #$02 / BEQ ack / CMP #$01 / BEQ ack / CMP #$3F / BEQ ack40
//   FF20  JMP loop
//   FF23  ack: LDA #0 / STA $1000 / JMP loop
//   FF2B  ack40: LDA #$D0 / STA $1003 / LDA #0 / STA $1000 / JMP loop
const uint8_t idle_dos[] = {
    0x78, 0xd8, 0xa2, 0xff, 0x9a, 0xa9, 0xff, 0x8d, 0x1f, 0x02, 0xad, 0x04, 0x02, 0x85, 0x40, 0xe6,
    0x41, 0xad, 0x00, 0x10, 0xc9, 0x02, 0xf0, 0x0b, 0xc9, 0x01, 0xf0, 0x07, 0xc9, 0x3f, 0xf0, 0x0b,
    0x4c, 0x0a, 0xff, 0xa9, 0x00, 0x8d, 0x00, 0x10, 0x4c, 0x0a, 0xff, 0xa9, 0xd0, 0x8d, 0x03, 0x10,
    0xa9, 0x00, 0x8d, 0x00, 0x10, 0x4c, 0x0a, 0xff,
};

// The term with the high byte shifts each page by 3 against the one before; offset * 7 alone would
// repeat every 256 bytes and hide a page mapped to the wrong place. At offset 0 the result is the
// seed itself, so a 4040 reads 44 at $D000.
uint8_t rom_pattern(unsigned int model, unsigned int offset)
{
    return static_cast<uint8_t>(offset * 7 + (offset >> 8) * 3 + model);
}

// An image of size bytes whose CPU window ends at $FFFF.
std::string make_rom(unsigned int model, size_t size, unsigned int seed)
{
    std::string rom(size, '\0');
    for (size_t i = 0; i < size; i++) {
        rom[i] = static_cast<char>(rom_pattern(seed, static_cast<unsigned int>(i)));
    }
    // The image ends at $FFFF, so its last page is $FF00 whatever the size: offset 0x1f00 in an 8
    // KB image, 0x3f00 in a 16 KB one. The program's absolute jumps rely on that.
    const size_t code = size - 0x100;
    memcpy(&rom[code], idle_dos, sizeof idle_dos);
    // The NMI, reset and IRQ vectors all become $FF00, low byte first, so that an interrupt which
    // does get through starts the idle program over.
    for (size_t v = size - 6; v < size; v += 2) {
        rom[v] = 0x00;
        rom[v + 1] = static_cast<char>(0xff);
    }
    (void)model;
    return rom;
}

// Sectors per track of the 8050 map; the 8250's second side repeats it.
unsigned int d80_sectors(unsigned int t)
{
    // Track 120 is track 43 of the second side and so has 27 sectors.
    const unsigned int u = t > 77 ? t - 77 : t;
    return u <= 39 ? 29 : u <= 53 ? 27 : u <= 64 ? 25 : 23;
}

unsigned int d64_sectors(unsigned int t) { return t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17; }

// Tracks count from 1 and sectors from 0. Sector 0 of track 19 on a D64 comes after 17 * 21 + 19 =
// 376 blocks, at byte 96256. Types other than D64 go by the 8050 map.
size_t sector_offset(int image_type, unsigned int t, unsigned int s)
{
    size_t block = 0;
    for (unsigned int i = 1; i < t; i++) {
        block += image_type == DISK_IMAGE_TYPE_D64 ? d64_sectors(i) : d80_sectors(i);
    }
    return (block + s) * 256;
}

// 3 is odd, so the 256 bytes of a sector are all different and exactly one of them is 0. A pattern
// sector can therefore never pass for a formatted one, which is zero throughout.
uint8_t pattern(unsigned int t, unsigned int s, unsigned int i)
{
    return static_cast<uint8_t>(t * 13 + s * 5 + i * 3 + 1);
}

// SetUp only writes the DOS images and registers the machine; a test picks its drive types through
// boot. A test that needs a second machine calls shut_down_machine and register_machine before it
// boots again. Jobs and results go through the drive's RAM directly, while the drive itself
// advances only in run.
class IeeeDrives : public ::testing::Test {
protected:
    static inline int saved_cartridge;

    void SetUp() override
    {
        roms_ = std::make_unique<test::TempDir>();
        // The size fixes the window, since the images end at $FFFF: 0x2000 starts at $E000, 0x3000
        // at $D000 and 0x4000 at $C000. The seeds differ so that a byte read tells which image it
        // came from. The 8050 and 8250 have no file of their own and use dos1001.
        const struct {
            const char *file;
            size_t size;
            unsigned int seed;
        } files[] = {
            {"dos2031", 0x4000, 31}, {"dos2040", 0x2000, 40}, {"dos3040", 0x3000, 30},
            {"dos4040", 0x3000, 44}, {"dos1001", 0x4000, 10},
        };
        for (const auto &f : files) {
            test::write_file(roms_->file(f.file), make_rom(0, f.size, f.seed));
        }
        saved_cartridge = cartridge_active_type;
        // the bus is there while the IEEE-488 interface is plugged in
        cartridge_active_type = IEEE488_CARTRIDGE;
        register_machine();
    }

    static void register_machine()
    {
        test::WholeMachine::register_all();
        ASSERT_EQ(attach_resources_init(), 0);
    }

    void TearDown() override
    {
        // The machine goes down while the interface cartridge is still set, so the drives are
        // taken off a bus that exists. The bus is reset last, because tests may end with lines
        // pulled or a byte on the data lines.
        shut_down_machine();
        cartridge_active_type = saved_cartridge;
        ieee488_bus_init();
    }

    void boot(int type8, int type9 = DRIVE_TYPE_NONE)
    {
        // The types are set before the init, which brings the units up with them. The search path
        // has the temporary directory in it, where SetUp has put the DOS images.
        ASSERT_EQ(resources_set_int("Drive8Type", type8), 0);
        ASSERT_EQ(resources_set_int("Drive9Type", type9), 0);
        const std::string path = std::string(NUBO_TEST_ROMS_DIR) + ":" + roms_->path() + ":$$";
        test::WholeMachine::init(path.c_str());
        booted_ = true;
        ASSERT_EQ(drive_context[0]->type, type8);
        // The main clock is set by hand, so both units are brought in line with it before the
        // first run.
        maincpu_clk = 1000;
        drivecpu_resync(drive_context[0]);
        drivecpu_resync(drive_context[1]);
        attach_init();
        run(2000); // the drives take their reset
    }

    void shut_down_machine()
    {
        // TearDown calls this in any case, also when a test has failed before its boot or has
        // already shut the machine down itself.
        if (!booted_) {
            return;
        }
        // The images are detached first, while the units that hold them are still there.
        attach_detach_all_at_shutdown();
        attach_shutdown();
        test::WholeMachine::shut_down();
        // the units outlive the machine's shutdown
        drive_shutdown();
        booted_ = false;
    }

    static DriveContext *unit8() { return drive_context[0]; }
    static uint8_t *ram(int unit = 0) { return drive_context[unit]->cpu_memory->drive_ram; }
    // The RAM the DOS shares with the controller is at $1000 for the drive's CPU and follows the
    // 256 bytes of RIOT RAM in drive_ram. An offset n here is thus $1000 + n within the first 1
    // KB.
    static uint8_t *buffer(int unit = 0) { return ram(unit) + 0x100; }
    static FdcContext *fdc(int unit = 0) { return fdc_context(unit); }

    // The drives catch up after each step, so step is the furthest they fall behind the main
    // clock: run(2500) makes steps of 1000, 1000 and 500.
    static void run(uint32_t main_cycles, uint32_t step = 1000)
    {
        while (main_cycles) {
            const uint32_t n = main_cycles < step ? main_cycles : step;
            main_cycles -= n;
            maincpu_clk += n;
            drivecpu_execute_all(maincpu_clk);
        }
    }

    // Runs until the controller has answered the whole start-up handshake.
    static bool run_until_running(int unit = 0)
    {
        // Gives up after 200 steps, 200000 main cycles. The idle DOS does the answering, so the
        // drive's CPU has to run along with the controller.
        for (int i = 0; i < 200; i++) {
            run(1000);
            if (fdc(unit)->state == FDC_STATE_RUNNING) {
                return true;
            }
        }
        return false;
    }

    static void put_job(int slot, uint8_t code, unsigned int track, unsigned int sector, const char *id = "AB")
    {
        // A slot has an 8-byte header entry from $21 and a code byte from $03: slot 4 uses $41 to
        // $44 and $07. Bit 7 of the code marks the job as pending, and the controller overwrites
        // the code with its result.
        uint8_t *h = buffer() + 0x21 + 8 * slot;
        h[0] = static_cast<uint8_t>(id[0]);
        h[1] = static_cast<uint8_t>(id[1]);
        h[2] = static_cast<uint8_t>(track);
        h[3] = static_cast<uint8_t>(sector);
        buffer()[0x03 + slot] = code;
    }
    // Slot 3 is at buffer offset 0x400, which the drive's CPU sees at $2000, since its window at
    // $1000 is only 1 KB long. The RAM used ends at buffer offset 0x1000, so slot 14 is the last
    // that fits.
    static uint8_t *slot_data(int slot) { return buffer() + 0x100 * (slot + 1); }

    // Runs until no job of the slots given is pending any more.
    static bool run_jobs(std::initializer_list<int> slots)
    {
        for (int i = 0; i < 100; i++) {
            run(1000);
            bool pending = false;
            for (int slot : slots) {
                // Result codes have bit 7 clear, so a slot is done as soon as the bit is gone,
                // whatever the result. The caller checks the result itself.
                pending |= (buffer()[0x03 + slot] & 0x80) != 0;
            }
            if (!pending) {
                return true;
            }
        }
        return false;
    }

    // A formatted image of the type with the ID "AB" and pattern bytes on
    // the tracks given.
    std::string make_image(int type, const char *name, std::vector<unsigned int> tracks)
    {
        // The image is formatted first and then changed as a plain file, before it is attached.
        // Tracks that are not listed keep what the format left there. EXPECT is used because
        // ASSERT cannot stand in a function that returns a value.
        const std::string path = roms_->file(name);
        EXPECT_EQ(vdrive_internal_create_format_disk_image(path.c_str(), "IEEE TEST,AB", type), 0);
        std::string data = test::read_file(path);
        for (unsigned int t : tracks) {
            const unsigned int n = type == DISK_IMAGE_TYPE_D64 ? d64_sectors(t) : d80_sectors(t);
            for (unsigned int s = 0; s < n; s++) {
                for (unsigned int i = 0; i < 256; i++) {
                    data[sector_offset(type, t, s) + i] = static_cast<char>(pattern(t, s, i));
                }
            }
        }
        test::write_file(path, data);
        return path;
    }

    // Holds the DOS images and also the disk images and snapshots of a test, and deletes them with
    // it.
    std::unique_ptr<test::TempDir> roms_;
    bool booted_ = false;
};

// --- memory maps

TEST_F(IeeeDrives, ControllerDrivesMapRiotsRamBufferAndRom)
{
    boot(DRIVE_TYPE_4040);
    DriveContext *d = unit8();
    DriveCpuMemory *mem = d->cpu_memory;
    // The tables have one entry for each 256-byte page, so both helpers go through the address
    // decoding the drive's CPU uses.
    auto store = [&](uint16_t a, uint8_t v) { mem->store_func_nowatch[a >> 8](d, a, v); };
    auto read = [&](uint16_t a) { return mem->read_func_nowatch[a >> 8](d, a); };

    // Bit 7 of the address tells the RIOTs apart: $0203 is register 3 of RIOT1 and $0283 the same
    // register of RIOT2.
    store(0x0283, 0x0f); // RIOT2 DDR B
    store(0x0203, 0x3c); // RIOT1 DDR B
    EXPECT_EQ(d->riot2->ddrb, 0x0f);
    EXPECT_EQ(d->riot1->ddrb, 0x3c);
    store(0x0301, 0x11); // page $03, bit 7 clear: RIOT1 DDR A
    store(0x0381, 0x22);
    EXPECT_EQ(d->riot1->ddra, 0x11);
    EXPECT_EQ(d->riot2->ddra, 0x22);
    store(0x0e83, 0x33); // the pattern repeats every 1 KB up to $0FFF
    EXPECT_EQ(d->riot2->ddrb, 0x33);

    store(0x0012, 0x5a);
    // One store in page $00 is read back in the mirrors, up to $0D12. Page $01 is one of them, so
    // the stack and page $00 share the same 256 bytes.
    for (uint16_t a : {0x0112, 0x0412, 0x0512, 0x0812, 0x0d12}) {
        EXPECT_EQ(read(a), 0x5a) << std::hex << a;
    }
    EXPECT_EQ(ram()[0x12], 0x5a);
    EXPECT_EQ(d->cpu->stack_page, ram()) << "page $01 is the RIOT RAM of page $00";

    store(0x1000, 0x77);
    for (uint16_t a : {0x1400, 0x1800, 0x1c00}) {
        EXPECT_EQ(read(a), 0x77) << std::hex << a;
    }
    EXPECT_EQ(ram()[0x100], 0x77);
    // CPU address and offset in drive_ram. The windows from $1000, $2000, $3000 and $4000 show 1
    // KB each: $13FF is 0x100 + 0x3ff. $4FFF is reached through a mirror and gives 0xd00 + 0x3ff.
    const std::pair<uint16_t, uint16_t> blocks[] = {{0x2000, 0x500}, {0x3000, 0x900}, {0x4000, 0xd00},
                                                    {0x4fff, 0x10ff}, {0x13ff, 0x4ff}};
    for (const auto &[cpu, offset] : blocks) {
        store(cpu, static_cast<uint8_t>(cpu >> 4));
        EXPECT_EQ(ram()[offset], static_cast<uint8_t>(cpu >> 4)) << std::hex << cpu;
    }
    // 4040: ROM from $D000
    EXPECT_EQ(read(0xd000), rom_pattern(44, 0));
    EXPECT_EQ(read(0xe123), rom_pattern(44, 0x1123));
    uint8_t byte = 0;
    ASSERT_EQ(ieee_drive_rom_read(DRIVE_TYPE_4040, 0xe123, &byte), 0);
    EXPECT_EQ(byte, rom_pattern(44, 0x1123));
    // The mark shows that a refused read leaves the caller's byte alone. A 1541 is refused at any
    // address here, as it is not one of this family.
    byte = 0x99;
    EXPECT_EQ(ieee_drive_rom_read(DRIVE_TYPE_4040, 0xc000, &byte), -1) << "below the 4040's window";
    EXPECT_EQ(byte, 0x99);
    EXPECT_EQ(ieee_drive_rom_read(DRIVE_TYPE_1541, 0xc000, &byte), -1);
}

TEST_F(IeeeDrives, RomWindowsFollowTheType)
{
    boot(DRIVE_TYPE_2040);
    DriveContext *d = unit8();
    auto read = [&](uint16_t a) { return d->cpu_memory->read_func_nowatch[a >> 8](d, a); };
    EXPECT_EQ(read(0xe000), rom_pattern(40, 0));
    // With nothing mapped, the read gives the high byte of the address.
    EXPECT_EQ(read(0xd000), 0xd0) << "below the 2040's ROM: open bus";
    // The type changes under a running machine. The helper looks the table up anew at each read,
    // so it sees the new map.
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_8250), 0);
    EXPECT_EQ(read(0xc000), rom_pattern(10, 0));
    EXPECT_EQ(read(0xfffc), 0x00);
    EXPECT_EQ(read(0xfffd), 0xff);
}

TEST_F(IeeeDrives, The2031IsLaidOutLikeA1541WithItsOwnVia1)
{
    boot(DRIVE_TYPE_2031);
    DriveContext *d = unit8();
    auto store = [&](uint16_t a, uint8_t v) { d->cpu_memory->store_func_nowatch[a >> 8](d, a, v); };
    auto read = [&](uint16_t a) { return d->cpu_memory->read_func_nowatch[a >> 8](d, a); };
    store(0x0000, 0x42);
    EXPECT_EQ(read(0x2000), 0x42);
    EXPECT_EQ(read(0x6000), 0x42);
    store(0x1803, 0xff); // VIA1 DDR A
    EXPECT_EQ(d->via1d2031->regs[VIA_DDRA], 0xff);
    store(0x1c03, 0x12); // VIA2 DDR A
    EXPECT_EQ(d->via2->regs[VIA_DDRA], 0x12);
    EXPECT_EQ(read(0xc000), rom_pattern(31, 0));
    // A 2031 has a page $01 of its own, unlike the drives with a controller, whose stack lies in
    // the RAM of page $00.
    EXPECT_EQ(d->cpu->stack_page, ram() + 0x100);
}

// --- chips on the bus

TEST_F(IeeeDrives, RiotDataByteIsReleasedUnderAtnAndComesBack)
{
    boot(DRIVE_TYPE_4040);
    // Register 3 is the direction of port B and register 2 its data. RIOT1's port B is the byte
    // the drive puts on the bus, so the port is made an output first.
    riot_store(unit8()->riot1, 0x03, 0xff);
    riot_store(unit8()->riot1, 0x02, 0x5a);
    EXPECT_EQ(ieee488_bus_data, 0x5a);
    set_atn(IEEE488_MASK_CPU);
    EXPECT_EQ(ieee488_bus_data, 0xff);
    riot_store(unit8()->riot1, 0x02, 0x66);
    EXPECT_EQ(ieee488_bus_data, 0xff) << "stored under ATN: still released";
    clr_atn(static_cast<uint8_t>(~IEEE488_MASK_CPU));
    EXPECT_EQ(ieee488_bus_data, 0x66);
}

TEST_F(IeeeDrives, DualDriveHoldsNrfdAndNdacUnderAtnUntilTheDosAcknowledges)
{
    boot(DRIVE_TYPE_8050);
    RiotContext *riot2 = unit8()->riot2;
    riot_store(riot2, 0x01, 0x1f);
    // Bits 0 to 4 are made outputs. PA0 is the DOS's acknowledge and is compared with ATN: while
    // the two differ, the hardware holds NRFD and NDAC. That is why PA0 at 1 holds them again once
    // ATN is released.
    riot_store(riot2, 0x00, 0x1c); // PA0 0, NDAC released, NRFD ready, EOI and DAV released
    EXPECT_EQ(ieee488_lines.nrfd & IEEE488_MASK_DRV0, 0);
    EXPECT_EQ(ieee488_lines.ndac & IEEE488_MASK_DRV0, 0);
    // The register number carries the setting and the value stored does not matter. Number 5 picks
    // the positive edge with the interrupt off, so the flag is set and the idle program is not
    // disturbed.
    riot_store(riot2, 0x05, 0); // PA7: positive edge
    set_atn(IEEE488_MASK_CPU);
    EXPECT_EQ(ieee488_lines.nrfd & IEEE488_MASK_DRV0, IEEE488_MASK_DRV0);
    EXPECT_EQ(ieee488_lines.ndac & IEEE488_MASK_DRV0, IEEE488_MASK_DRV0);
    EXPECT_EQ(riot_read(riot2, 0x00) & 0x80, 0x80) << "PA7 reads ATN";
    EXPECT_EQ(riot2->irq_flags & RIOT_FLAG_PA7, RIOT_FLAG_PA7);
    riot_store(riot2, 0x00, 0x1d); // PA0: ATN acknowledged
    EXPECT_EQ(ieee488_lines.nrfd & IEEE488_MASK_DRV0, 0);
    EXPECT_EQ(ieee488_lines.ndac & IEEE488_MASK_DRV0, 0);
    clr_atn(static_cast<uint8_t>(~IEEE488_MASK_CPU));
    EXPECT_EQ(ieee488_lines.nrfd & IEEE488_MASK_DRV0, IEEE488_MASK_DRV0) << "PA0 now differs from ATN";
}

TEST_F(IeeeDrives, AtnReachesTheDrivesWithTheVirtualDevicesOff)
{
    boot(DRIVE_TYPE_8050);
    // The switch is for the emulated devices only: their state machine stays in its waiting state
    // while the RIOT of the drive still sees the edge. It is turned on again at the end.
    ieee488_set_virtual_devices(0);
    riot_store(unit8()->riot2, 0x05, 0);
    set_atn(IEEE488_MASK_CPU);
    EXPECT_EQ(ieee488_device_state(), IEEE488_STATE_WAITATN);
    EXPECT_EQ(unit8()->riot2->irq_flags & RIOT_FLAG_PA7, RIOT_FLAG_PA7);
    clr_atn(static_cast<uint8_t>(~IEEE488_MASK_CPU));
    ieee488_set_virtual_devices(1);
}

TEST_F(IeeeDrives, ComputerAtnRunsTheDrivesUpToTheMainClockFirst)
{
    boot(DRIVE_TYPE_8050);
    run(10000);
    const uint32_t before = *unit8()->clk;
    // The main clock moves on without the drives being run, so they are 5000 cycles behind. The
    // computer's access has to bring them up first, or the DOS would see ATN too early in its own
    // time. The check leaves 100 cycles of slack.
    maincpu_clk += 5000;
    ieee488_cpu_set_atn(1);
    EXPECT_GT(*unit8()->clk, before + 4900);
    EXPECT_NE(ieee488_lines.atn, 0);
    ieee488_cpu_set_atn(0);
    EXPECT_EQ(ieee488_lines.atn, 0);
}

TEST_F(IeeeDrives, Riot2PortBCarriesTheDeviceNumberAndBusLines)
{
    // The 1001 goes on unit 9, so its device number bits read 1 and not the 0 of unit 8.
    boot(DRIVE_TYPE_2031, DRIVE_TYPE_1001);
    RiotContext *riot2 = drive_context[1]->riot2;
    EXPECT_EQ(riot_read(riot2, 0x02) & 0x07, 0x01) << "unit 9 answers as drive 1";
    riot_store(riot2, 0x01, 0x07);
    // NDAC is released by a 0 in PA1 and NRFD by a 1 in PA2. On port B bit 7 reads NRFD and bit 6
    // NDAC, high when released, so 0xc0 becomes 0x40 when the computer pulls NRFD.
    riot_store(riot2, 0x00, 0x04); // NRFD and NDAC released
    EXPECT_EQ(riot_read(riot2, 0x02) & 0xc0, 0xc0);
    // Bit 0 becomes an output and is stored as 0. It now reads 0, though the device number still
    // pulls it to 1 from outside.
    riot_store(riot2, 0x03, 0x01);
    riot_store(riot2, 0x02, 0x00);
    EXPECT_EQ(riot_read(riot2, 0x02) & 0x01, 0x00) << "an output bit reads the register";
    set_nrfd(IEEE488_MASK_CPU);
    EXPECT_EQ(riot_read(riot2, 0x02) & 0xc0, 0x40);
    clr_nrfd(static_cast<uint8_t>(~IEEE488_MASK_CPU));
}

TEST_F(IeeeDrives, A2031WithTalkEnableClearDoesNotDriveTheDataLines)
{
    boot(DRIVE_TYPE_2031);
    ViaContext *via = unit8()->via1d2031;
    via_store(via, VIA_DDRB, 0xff);
    via_store(via, VIA_PRB, 0x07); // talk enable (PB4) clear
    via_store(via, VIA_DDRA, 0xff);
    via_store(via, VIA_PRA, 0x12);
    EXPECT_EQ(ieee488_bus_data, 0xff);
    // Port A is not written again: setting PB4 alone puts the byte it already holds, 0x12, on the
    // bus.
    via_store(via, VIA_PRB, 0x5f); // talking: DAV and EOI released
    EXPECT_EQ(ieee488_bus_data, 0x12);
    via_store(via, VIA_PRA, 0x34);
    EXPECT_EQ(ieee488_bus_data, 0x34);
}

TEST_F(IeeeDrives, The2031ReadsAtnOnCa1AndPortBWithItsDeviceNumber)
{
    boot(DRIVE_TYPE_2031);
    ViaContext *via = unit8()->via1d2031;
    // CA2 turns on the switches for the device number. Held low, they give unit 8's 0 in PB0 and
    // PB1; held high, the two bits read 3.
    via_store(via, VIA_PCR, 0x0d); // CA1 on the rising edge, CA2 held low
    EXPECT_EQ(via_read(via, VIA_PRB) & 0x83, 0x00) << "ATN released; the switches pull PB0 and PB1";
    via_store(via, VIA_PCR, 0x0f); // CA2 high: the switches are off
    EXPECT_EQ(via_read(via, VIA_PRB) & 0x03, 0x03);
    via_store(via, VIA_DDRB, 0x1f);
    via_store(via, VIA_PRB, 0x1e); // talking, PB0 0: nothing pulled while ATN is released
    EXPECT_EQ(ieee488_lines.nrfd & IEEE488_MASK_DRV0, 0);
    set_atn(IEEE488_MASK_CPU);
    EXPECT_NE(via->ifr & VIA_IM_CA1, 0);
    EXPECT_EQ(via_read(via, VIA_PRB) & 0x80, 0x80);
    EXPECT_EQ(ieee488_lines.nrfd & IEEE488_MASK_DRV0, IEEE488_MASK_DRV0) << "ATN differs from PB0";
    EXPECT_EQ(ieee488_lines.ndac & IEEE488_MASK_DRV0, IEEE488_MASK_DRV0);
    // Only PB0 changes from 0x1e to 0x1f. It now agrees with the pulled ATN, which lets go of NRFD
    // and NDAC.
    via_store(via, VIA_PRB, 0x1f); // ATN acknowledged
    EXPECT_EQ(ieee488_lines.nrfd & IEEE488_MASK_DRV0, 0);
    EXPECT_EQ(ieee488_lines.ndac & IEEE488_MASK_DRV0, 0);
    clr_atn(static_cast<uint8_t>(~IEEE488_MASK_CPU));
}

// --- units 10 and 11

TEST_F(IeeeDrives, IeeeDrivesAreRefusedOnUnits10And11)
{
    boot(DRIVE_TYPE_2031);
    for (const char *setting : {"Drive10Type", "Drive11Type"}) {
        for (int type : {DRIVE_TYPE_2031, DRIVE_TYPE_1001, DRIVE_TYPE_4040}) {
            EXPECT_EQ(resources_set_int(setting, type), -1) << setting << " " << type;
        }
        int value = -1;
        ASSERT_EQ(resources_get_int(setting, &value), 0);
        EXPECT_EQ(value, DRIVE_TYPE_NONE) << setting;
    }
    // The second argument is the unit's index: 2 is unit 10, which is refused with 0, and 1 is
    // unit 9, which is allowed.
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_1001, 2), 0);
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_1001, 1), 1);
}

// --- the controller's start-up

TEST_F(IeeeDrives, HandshakeReachesRunningForEveryControllerType)
{
    struct Case {
        int type;
        uint8_t handshake; // buffer $00 when running
        // The head's place in half tracks: 36 is track 18 and 76 is track 38.
        int half_track;
        // The byte the start-up leaves at $AC. A 0 stands for the types that do not write it, and
        // for those the bytes at $01 and $02 are not looked at.
        uint8_t ac;
    };
    const Case cases[] = {
        {DRIVE_TYPE_2040, 0x00, 36, 0}, {DRIVE_TYPE_3040, 0x0f, 36, 0}, {DRIVE_TYPE_4040, 0x0f, 36, 0},
        {DRIVE_TYPE_1001, 0x03, 76, 2}, {DRIVE_TYPE_8050, 0x03, 76, 1}, {DRIVE_TYPE_8250, 0x03, 76, 2},
    };
    boot(DRIVE_TYPE_2031);
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int("Drive8Type", c.type), 0) << c.type;
        // All the drive's RAM is cleared, so that bytes left by the type before cannot satisfy the
        // checks of this one.
        memset(ram(), 0, 0x1100); // the handshake bytes come anew
        ASSERT_TRUE(run_until_running()) << c.type;
        EXPECT_EQ(unit8()->drive->current_half_track, c.half_track) << c.type;
        run(3000); // the idle DOS has seen the last handshake byte
        EXPECT_EQ(buffer()[0], c.handshake) << c.type;
        EXPECT_EQ(buffer()[0xac], c.ac) << c.type;
        if (c.ac) {
            EXPECT_EQ(buffer()[0x01], 14);
            EXPECT_EQ(buffer()[0x02], 45);
        }
    }
    // A 2031 has no such controller, so its state must fall back to inactive.
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_2031), 0);
    run(100);
    EXPECT_EQ(fdc(0)->state, FDC_STATE_INACTIVE);
}

// --- jobs

class IeeeJobs : public IeeeDrives {
protected:
    // Boots the drive, builds an image with pattern bytes on the tracks given and attaches it,
    // with the read-only switch already on if asked for. On return the controller is running and
    // has reported the disk change, so that a job put next meets a settled drive.
    void start(int type, int image_type, std::vector<unsigned int> tracks, bool read_only = false)
    {
        boot(type);
        path_ = make_image(image_type, image_type == DISK_IMAGE_TYPE_D64 ? "disk.d64"
                                       : image_type == DISK_IMAGE_TYPE_D80 ? "disk.d80"
                                                                            : "disk.d82",
                           tracks);
        image_type_ = image_type;
        if (read_only) {
            ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 1), 0);
        }
        ASSERT_EQ(attach_disk_image(8, path_.c_str()), 0);
        ASSERT_NE(fdc(0)->image, nullptr);
        ASSERT_TRUE(run_until_running());
        run(70000); // the disk-change passes
    }
    bool sector_is_pattern(const uint8_t *data, unsigned int t, unsigned int s)
    {
        for (unsigned int i = 0; i < 256; i++) {
            if (data[i] != pattern(t, s, i)) {
                return false;
            }
        }
        return true;
    }
    // The attached image's host file. The tests read it back to see what the controller has
    // written.
    std::string path_;
    int image_type_ = 0;
};

// Both jobs are put before the drives run, so the controller finds them together. It goes from the
// higher slot to the lower, which the data proves: slot 3 can only read 0xe5 if slot 5 has written
// first. Result 1 means done without error.
TEST_F(IeeeJobs, Slot5RunsBeforeSlot3)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1, 2, 3});
    memset(slot_data(5), 0xe5, 256);
    put_job(5, FDC_JOB_WRITE, 2, 7);
    put_job(3, FDC_JOB_READ, 2, 7);
    ASSERT_TRUE(run_jobs({3, 5}));
    EXPECT_EQ(buffer()[0x03 + 5], 1);
    EXPECT_EQ(buffer()[0x03 + 3], 1);
    std::vector<uint8_t> expected(256, 0xe5);
    EXPECT_EQ(std::vector<uint8_t>(slot_data(3), slot_data(3) + 256), expected) << "slot 3 read what slot 5 wrote";
    EXPECT_EQ(fdc(0)->last_track, 2);
    EXPECT_EQ(fdc(0)->last_sector, 7);
}

TEST_F(IeeeJobs, IdMismatchReturns11AndLeavesTheBufferAlone)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1});
    memset(slot_data(2), 0x33, 256);
    put_job(2, FDC_JOB_READ, 1, 4, "XY");
    // Checking the ID gives 11 or 1 without moving any data, so the same mismatch is seen through
    // two different jobs. Slot 6 shows that the disk itself answers to its true ID.
    put_job(4, FDC_JOB_CHECK_ID, 1, 0, "XY");
    put_job(6, FDC_JOB_CHECK_ID, 1, 0, "AB");
    ASSERT_TRUE(run_jobs({2, 4, 6}));
    EXPECT_EQ(buffer()[0x03 + 2], 11);
    EXPECT_EQ(buffer()[0x03 + 4], 11);
    EXPECT_EQ(buffer()[0x03 + 6], 1);
    EXPECT_EQ(slot_data(2)[0], 0x33);
    EXPECT_EQ(slot_data(2)[255], 0x33);
}

TEST_F(IeeeJobs, ReadOnlyDiskReturns8ForWriteAndFormat)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1}, true);
    const std::string before = test::read_file(path_);
    put_job(1, FDC_JOB_WRITE, 1, 1);
    ASSERT_TRUE(run_jobs({1}));
    EXPECT_EQ(buffer()[0x03 + 1], 8);
    // the DOS's own format code in slot 0's buffer: the format asks for it
    memcpy(buffer() + 0x100, unit8()->drive->rom + 0x4000, 0x300);
    put_job(0, FDC_JOB_FORMAT, 1, 0);
    ASSERT_TRUE(run_jobs({0}));
    EXPECT_EQ(buffer()[0x03], 8);
    EXPECT_EQ(test::read_file(path_), before);
    // start turns the switch on when asked but never off, so a test that used it clears it.
    ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 0), 0);
}

TEST_F(IeeeJobs, FormatWithoutTheDosCodeReturns1AndDoesNothing)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1}, true);
    const std::string before = test::read_file(path_);
    // The buffer must not match the DOS's code. As the disk is read-only, a controller that went
    // on with the format would answer 8.
    memset(buffer() + 0x100, 0x00, 0x300);
    put_job(0, FDC_JOB_FORMAT, 1, 0);
    ASSERT_TRUE(run_jobs({0}));
    EXPECT_EQ(buffer()[0x03], 1) << "not a format request: 1 before the read-only check";
    EXPECT_EQ(test::read_file(path_), before);
    ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 0), 0);
}

// A read and a write on each image type change exactly the sectors named.
TEST_F(IeeeJobs, ReadAndWriteChangeExactlyTheSectorsNamedOnD80AndD82)
{
    struct Case {
        int drive_type;
        int image_type;
        unsigned int track;
        unsigned int sector;
    };
    // The first two sectors are the last of their tracks, with 29 and 23 sectors. Track 120 is on
    // the second side. The write goes one track up and one sector down, so the sector must be at
    // least 1 and must exist in the next track's zone.
    const Case cases[] = {
        {DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, 5, 28},
        {DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, 70, 22},
        {DRIVE_TYPE_8250, DISK_IMAGE_TYPE_D82, 5, 3},
        {DRIVE_TYPE_8250, DISK_IMAGE_TYPE_D82, 120, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.track);
        // The drive type and the image change with the case, so a fresh machine is set up for it.
        // On the first pass nothing has been booted yet.
        if (booted_) {
            shut_down_machine();
            register_machine();
        }
        // The next track gets the pattern as well, so that the sector to be written holds known
        // bytes that differ from the new ones.
        start(c.drive_type, c.image_type, {c.track, c.track + 1});
        put_job(7, FDC_JOB_READ, c.track, c.sector);
        ASSERT_TRUE(run_jobs({7}));
        EXPECT_EQ(buffer()[0x03 + 7], 1);
        EXPECT_TRUE(sector_is_pattern(slot_data(7), c.track, c.sector));
        EXPECT_EQ(unit8()->drive->current_half_track, static_cast<int>(2 * c.track));

        const std::string before = test::read_file(path_);
        for (int i = 0; i < 256; i++) {
            slot_data(8)[i] = static_cast<uint8_t>(255 - i);
        }
        put_job(8, FDC_JOB_WRITE, c.track + 1, c.sector - 1);
        ASSERT_TRUE(run_jobs({8}));
        EXPECT_EQ(buffer()[0x03 + 8], 1);
        const std::string after = test::read_file(path_);
        ASSERT_EQ(after.size(), before.size());
        const size_t at = sector_offset(c.image_type, c.track + 1, c.sector - 1);
        std::vector<size_t> changed;
        for (size_t i = 0; i < after.size(); i++) {
            if (after[i] != before[i]) {
                changed.push_back(i);
            }
        }
        ASSERT_FALSE(changed.empty());
        // A byte counts as changed only where old and new differ. 255 - i can meet the pattern in
        // up to four places, so the range is checked here and the full contents below.
        EXPECT_GE(changed.front(), at);
        EXPECT_LT(changed.back(), at + 256);
        for (int i = 0; i < 256; i++) {
            EXPECT_EQ(static_cast<uint8_t>(after[at + i]), static_cast<uint8_t>(255 - i));
        }
        // a verify of the sector written agrees; one of a pattern sector does not
        put_job(9, FDC_JOB_VERIFY, c.track + 1, c.sector - 1);
        memcpy(slot_data(9), slot_data(8), 256);
        // In these cases the first pattern byte is never 0, for instance 206 on track 5, sector
        // 28. The verify therefore meets a difference at once and gives 7.
        slot_data(10)[0] = 0;
        put_job(10, FDC_JOB_VERIFY, c.track, c.sector);
        ASSERT_TRUE(run_jobs({9, 10}));
        EXPECT_EQ(buffer()[0x03 + 9], 1);
        EXPECT_EQ(buffer()[0x03 + 10], 7);
    }
}

TEST_F(IeeeJobs, OtherJobsSeekBumpAndUnknownCodes)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1});
    // The slots run from 4 down to 1. The seek finds the disk's own ID, so the "ZZ" given is
    // replaced and the sector byte becomes 1.
    put_job(2, FDC_JOB_SEEK, 30, 9, "ZZ");
    put_job(1, FDC_JOB_BUMP, 50, 0);
    // Bit 7 is set, so the controller takes it as a job; it clears the code to 0 instead of giving
    // an error.
    put_job(3, 0x82, 0, 0); // no job of the controller's
    put_job(4, FDC_JOB_EXECUTE, 0, 0);
    ASSERT_TRUE(run_jobs({1, 2, 3, 4}));
    EXPECT_EQ(buffer()[0x03 + 2], 1);
    EXPECT_EQ(buffer()[0x21 + 8 * 2 + 0], 'A') << "seek takes the disk's ID into the header";
    EXPECT_EQ(buffer()[0x21 + 8 * 2 + 1], 'B');
    EXPECT_EQ(buffer()[0x21 + 8 * 2 + 3], 1);
    EXPECT_EQ(buffer()[0x03 + 1], 1);
    EXPECT_EQ(buffer()[0x03 + 3], 0);
    EXPECT_EQ(unit8()->drive->current_half_track, 2) << "the bump ran last and went to track 1";
    EXPECT_EQ(buffer()[0x03 + 4], 15) << "execute without the restart code";
}

TEST_F(IeeeJobs, A1001AnswersJobsForDrive1With3)
{
    start(DRIVE_TYPE_1001, DISK_IMAGE_TYPE_D82, {1});
    // Bit 0 of the code picks the drive. A 1001 has only drive 0, and the same read without the
    // bit succeeds in the same pass.
    put_job(2, FDC_JOB_READ | 1, 1, 1);
    put_job(3, FDC_JOB_READ, 1, 1);
    ASSERT_TRUE(run_jobs({2, 3}));
    EXPECT_EQ(buffer()[0x03 + 2], 3);
    EXPECT_EQ(buffer()[0x03 + 3], 1);
}

TEST_F(IeeeJobs, AttachFlagsTheDiskChangeForTwoPasses)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1});
    // The controller writes 1 here when it reports a disk change and does not clear it again. The
    // test clears it, and it must stay 0 once start has used up the passes of the attach.
    buffer()[0xa6] = 0;
    run(70000);
    EXPECT_EQ(buffer()[0xa6], 0) << "the attach's passes are over";
    ASSERT_EQ(attach_detach_disk_image(8), 0);
    EXPECT_EQ(fdc(0)->image, nullptr);
    ASSERT_EQ(attach_disk_image(8, path_.c_str()), 0);
    // Detach and attach add two passes each. The counter is read before the drives run, as it goes
    // down with the passes.
    EXPECT_EQ(fdc(0)->num_changes, 4) << "the detach and the attach";
    run(31000);
    EXPECT_EQ(buffer()[0xa6], 1);
    buffer()[0xa6] = 0;
    put_job(0, FDC_JOB_READ, 1, 1);
    ASSERT_TRUE(run_jobs({0}));
    EXPECT_EQ(buffer()[0x03], 1);
}

TEST_F(IeeeJobs, FormatWritesTheZonesFromTheSharedRam)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1, 45, 77});
    memcpy(buffer() + 0x100, unit8()->drive->rom + 0x4000, 0x300);
    uint8_t *b = buffer();
    // zones 0-3: 23, 25, 27 sectors, and 20 (not 29) on tracks 1-39
    b[0x99] = 23;
    b[0x9a] = 25;
    b[0x9b] = 27;
    b[0x9c] = 20;
    // The first track above each zone, in the order of the counts at $99: 23 sectors below track
    // 78, 25 below 65, 27 below 54 and 20 below 40. Track 45 thus gets 27, with sector 26 as its
    // last.
    const uint8_t limits[4] = {78, 65, 54, 40};
    memcpy(b + 0xb0, limits, 4);
    b[0xac] = 1;
    put_job(0, FDC_JOB_FORMAT, 39, 0, "QR");
    ASSERT_TRUE(run_jobs({0}));
    EXPECT_EQ(buffer()[0x03], 1);
    const std::string data = test::read_file(path_);
    auto sector_zero = [&](unsigned int t, unsigned int s) {
        for (unsigned int i = 0; i < 256; i++) {
            if (data[sector_offset(DISK_IMAGE_TYPE_D80, t, s) + i] != 0) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(sector_zero(1, 19));
    // The count from the shared RAM wins over the 29 sectors the image has room for, so sector 20
    // keeps its pattern.
    EXPECT_FALSE(sector_zero(1, 20)) << "beyond the 20 sectors the DOS asked for";
    EXPECT_TRUE(sector_zero(45, 26));
    EXPECT_TRUE(sector_zero(77, 22));
    uint8_t id[2] = {0, 0};
    // The ID comes back through the attach layer, which shows that the format has put the header's
    // "QR" on the disk.
    ASSERT_EQ(attach_read_disk_id(8, id), 0);
    EXPECT_EQ(id[0], 'Q');
    EXPECT_EQ(id[1], 'R');
}

TEST_F(IeeeJobs, RememberedD64ComesBackAfter2040To8050To2040)
{
    start(DRIVE_TYPE_2040, DISK_IMAGE_TYPE_D64, {1, 17});
    DiskImage *image = fdc(0)->image;
    ASSERT_NE(image, nullptr);
    // No detach takes place. The controller gives up the image while the type cannot read it but
    // keeps the pointer in realimage, and takes it up again when a fitting type returns.
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_8050), 0);
    run(100);
    EXPECT_EQ(fdc(0)->image, nullptr) << "an 8050 does not take a D64";
    EXPECT_EQ(fdc(0)->realimage, image);
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_2040), 0);
    run(100);
    EXPECT_EQ(fdc(0)->image, image);
    // The type change has started the controller anew, so the handshake and the disk-change passes
    // must be over before a job is put.
    ASSERT_TRUE(run_until_running());
    run(70000);
    put_job(1, FDC_JOB_READ, 1, 20);
    ASSERT_TRUE(run_jobs({1}));
    EXPECT_EQ(buffer()[0x03 + 1], 1);
    EXPECT_TRUE(sector_is_pattern(slot_data(1), 1, 20));
}

// The 2040 formats 20 sectors on tracks 18-24: a D67 takes them, a D64
// runs out of room on track 18 and the format ends there with 5.
TEST_F(IeeeJobs, FormatOnA2040WritesItsZonesOver35Tracks)
{
    boot(DRIVE_TYPE_2040);
    const std::string d67 = roms_->file("disk.d67");
    // 176640 bytes are 690 sectors: 17 * 21 + 7 * 20 + 6 * 18 + 5 * 17. The filling is not 0, so a
    // file of zeros at the end proves that each of them was written.
    test::write_file(d67, std::string(176640, 'U'));
    ASSERT_EQ(attach_disk_image(8, d67.c_str()), 0);
    ASSERT_NE(fdc(0)->image, nullptr);
    ASSERT_TRUE(run_until_running());
    // Offset 0x6040 is $E040, within the 2040's ROM that starts at $E000. The sector counts are
    // not put into the shared RAM here; the 2040's zones are used without them.
    memcpy(buffer() + 0x100, unit8()->drive->rom + 0x6040, 0x200);
    put_job(0, FDC_JOB_FORMAT, 18, 0, "CD");
    ASSERT_TRUE(run_jobs({0}));
    EXPECT_EQ(buffer()[0x03], 1);
    EXPECT_EQ(test::read_file(d67), std::string(176640, '\0'));
}

TEST_F(IeeeJobs, FormatOnA2040EndsWith5WhereTheImageHasNoRoom)
{
    start(DRIVE_TYPE_2040, DISK_IMAGE_TYPE_D64, {1, 17, 19});
    memcpy(buffer() + 0x100, unit8()->drive->rom + 0x6040, 0x200);
    // Track 18 of a D64 has sectors 0 to 18, so the twentieth has no place and the format ends
    // there with 5. What was written before stays: 376 sectors are zero and track 19 is untouched.
    put_job(0, FDC_JOB_FORMAT, 18, 0, "CD");
    ASSERT_TRUE(run_jobs({0}));
    EXPECT_EQ(buffer()[0x03], 5);
    const std::string data = test::read_file(path_);
    EXPECT_EQ(data.substr(0, sector_offset(DISK_IMAGE_TYPE_D64, 19, 0)),
              std::string(sector_offset(DISK_IMAGE_TYPE_D64, 19, 0), '\0'))
        << "tracks 1 to 18 formatted";
    EXPECT_TRUE(sector_is_pattern(reinterpret_cast<const uint8_t *>(data.data()) + sector_offset(DISK_IMAGE_TYPE_D64, 19, 0), 19, 0))
        << "track 19 not reached";
}

TEST_F(IeeeJobs, FormatOnA4040TakesTheSectorCountsFromTheDos)
{
    start(DRIVE_TYPE_4040, DISK_IMAGE_TYPE_D64, {1, 17, 20, 35});
    memcpy(buffer() + 0x100, unit8()->drive->rom + 0x5000, 0x200);
    buffer()[0x9c] = 10; // tracks 1-17: 10 sectors only
    buffer()[0x9b] = 19;
    buffer()[0x9a] = 18;
    buffer()[0x99] = 17;
    put_job(0, FDC_JOB_FORMAT, 18, 0, "EF");
    ASSERT_TRUE(run_jobs({0}));
    EXPECT_EQ(buffer()[0x03], 1);
    const std::string data = test::read_file(path_);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(data.data());
    // The single bytes tested are not 0 in the pattern; this one was 74. A 0 therefore proves the
    // format reached the sector, while sector 10, just past the count of 10, must be unchanged.
    EXPECT_EQ(bytes[sector_offset(DISK_IMAGE_TYPE_D64, 1, 9) + 5], 0);
    EXPECT_TRUE(sector_is_pattern(bytes + sector_offset(DISK_IMAGE_TYPE_D64, 1, 10), 1, 10));
    EXPECT_TRUE(sector_is_pattern(bytes + sector_offset(DISK_IMAGE_TYPE_D64, 17, 20), 17, 20));
    EXPECT_EQ(bytes[sector_offset(DISK_IMAGE_TYPE_D64, 20, 18) + 7], 0);
    EXPECT_EQ(bytes[sector_offset(DISK_IMAGE_TYPE_D64, 35, 16) + 200], 0);
}

TEST_F(IeeeJobs, ExecuteWithTheDosRestartCodeRunsTheHandshakeAgain)
{
    start(DRIVE_TYPE_4040, DISK_IMAGE_TYPE_D64, {1});
    // Offset 0x52f8 is $D2F8 in the 4040's ROM. The controller compares the buffer with this code
    // before it executes; with other contents the job gives 15.
    memcpy(buffer() + 0x100, unit8()->drive->rom + 0x52f8, 0x100);
    put_job(0, FDC_JOB_EXECUTE, 0, 0);
    ASSERT_TRUE(run_jobs({0}));
    EXPECT_EQ(buffer()[0x03], 0);
    EXPECT_EQ(fdc(0)->state, 3);
    // The idle DOS clears only the values $01, $02 and $3F, so the test writes the 0 itself.
    buffer()[0] = 0; // the DOS's answer
    ASSERT_TRUE(run_until_running());
    EXPECT_EQ(buffer()[0], 0x0f);
}

TEST_F(IeeeJobs, ExecuteWithThe8050RestartCodeStartsOver)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1});
    const uint8_t restart[4] = {0x78, 0x6c, 0xfc, 0xff};
    memcpy(buffer() + 0x100, restart, sizeof restart);
    // Cleared so that the 1 found at the end can only come from a new start-up.
    buffer()[0xac] = 0;
    put_job(0, FDC_JOB_EXECUTE, 0, 0);
    ASSERT_TRUE(run_jobs({0}));
    EXPECT_EQ(buffer()[0x03], 0);
    EXPECT_LT(fdc(0)->state, FDC_STATE_RUNNING);
    ASSERT_TRUE(run_until_running());
    EXPECT_EQ(buffer()[0xac], 1) << "the start-up bytes are set again";
}

TEST_F(IeeeJobs, DualDriveServesUnit9sImageAsDrive1)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1});
    const std::string second = make_image(DISK_IMAGE_TYPE_D80, "second.d80", {3});
    ASSERT_EQ(attach_disk_image(9, second.c_str()), 0);
    ASSERT_NE(fdc(1)->image, nullptr);
    // $A7 is to drive 1 what $A6 is to drive 0. It is cleared first, so that the 1 comes from the
    // attach on unit 9.
    buffer()[0xa7] = 0;
    run(35000);
    EXPECT_EQ(buffer()[0xa7], 1) << "unit 9's disk change goes to $A7";
    // The two jobs differ only in bit 0, the drive. Unit 8's controller serves both, but for drive
    // 1 the last track and the head position are kept with unit 9: track 3 is half track 6.
    put_job(1, FDC_JOB_READ | 1, 3, 2);
    put_job(2, FDC_JOB_READ, 3, 2);
    ASSERT_TRUE(run_jobs({1, 2}));
    EXPECT_EQ(buffer()[0x03 + 1], 1);
    EXPECT_TRUE(sector_is_pattern(slot_data(1), 3, 2));
    EXPECT_EQ(buffer()[0x03 + 2], 1);
    EXPECT_FALSE(sector_is_pattern(slot_data(2), 3, 2)) << "drive 0's disk has no pattern on track 3";
    EXPECT_EQ(fdc(1)->last_track, 3);
    EXPECT_EQ(drive_context[1]->drive->current_half_track, 6);
    ASSERT_EQ(attach_detach_disk_image(9), 0);
    EXPECT_EQ(fdc(1)->image, nullptr);
}

TEST_F(IeeeDrives, Riot2PortBLightsTheLedsOfBothDrives)
{
    boot(DRIVE_TYPE_8050);
    RiotContext *riot2 = unit8()->riot2;
    EXPECT_EQ(unit8()->drive->led_status, 3) << "both LEDs on after reset";
    // PB3 to PB5 are made outputs. Bit 0 of led_status is the drive's own LED and bit 1 the error
    // LED, which both drives show: 0x28 gives 2 on unit 8 and 3 on unit 9.
    riot_store(riot2, 0x03, 0x38);
    riot_store(riot2, 0x02, 0x10); // PB4: drive 0's LED
    EXPECT_EQ(unit8()->drive->led_status, 1);
    EXPECT_EQ(drive_context[1]->drive->led_status, 0);
    riot_store(riot2, 0x02, 0x28); // PB3 and PB5: drive 1's LED and the error LED
    EXPECT_EQ(unit8()->drive->led_status, 2);
    EXPECT_EQ(drive_context[1]->drive->led_status, 3);
}

// --- snapshots

// The drive's CPU and the family's modules, as the drive snapshot writes them.
int write_unit_snapshot(const std::string &path)
{
    Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
    if (!s) {
        return -1;
    }
    DriveContext *d = drive_context[0];
    // Both writers run even if one of them fails, and the file is closed in either case. The
    // result is 0 only when all three calls return 0.
    int result = drivecpu_snapshot_write_module(d, s) | ieee_drive_snapshot_write(d, s);
    return snapshot_close(s) | result;
}

int read_unit_snapshot(const std::string &path)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
    if (!s) {
        return -1;
    }
    DriveContext *d = drive_context[0];
    int result = drivecpu_snapshot_read_module(d, s);
    if (result == 0) {
        // Read after the CPU module, because the controller's alarm is stored as a distance from
        // the drive's clock, which has to be restored by then.
        result = ieee_drive_snapshot_read(d, s);
    }
    snapshot_close(s);
    return result;
}

// What two runs from the same snapshot must have in common. The RAM is copied, so a state taken
// earlier does not change when the drive runs on.
struct UnitState {
    std::vector<uint8_t> ram;
    uint32_t clk;
    CpuRegs6502 regs;
    int fdc_state;
    int last_track;
    uint8_t timer;
    uint8_t riot2_flags;
};

UnitState unit_state(void)
{
    DriveContext *d = drive_context[0];
    const uint8_t *ram = d->cpu_memory->drive_ram;
    return {std::vector<uint8_t>(ram, ram + 0x1100), *d->clk, d->cpu->regs, fdc_context(0)->state,
            fdc_context(0)->last_track, riot_peek_timer(d->riot1), d->riot2->irq_flags};
}

TEST_F(IeeeJobs, SnapshotOfAn8050InTheMiddleOfAJobContinuesIdentically)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1, 2, 3, 60});
    riot_store(unit8()->riot2, 0x06, 0); // PA7 interrupt on, negative edge
    riot_store(unit8()->riot1, 0x1e, 77); // RIOT1 timer by 64 (the DOS reads it)
    // just after a job pass, so that the next is far
    for (int i = 0; i < 100 && fdc(0)->alarm_clk - *unit8()->clk < 25000; i++) {
        run(500);
    }
    put_job(4, FDC_JOB_READ, 60, 11);
    put_job(6, FDC_JOB_READ, 2, 13);
    run(12345, 345);
    ASSERT_NE(buffer()[0x03 + 4] & 0x80, 0) << "the job is still pending";
    const std::string path = roms_->file("unit.ysf");
    // The unit's snapshot does not hold the main clock, so the test keeps it and puts it back
    // before reading. Otherwise the drive would have to catch up with a clock that is already far
    // ahead.
    const uint32_t main_at = maincpu_clk;
    ASSERT_EQ(write_unit_snapshot(path), 0);

    std::vector<UnitState> first;
    for (int i = 0; i < 6; i++) {
        // The second run uses the same lengths and steps, so that the drive is brought forward at
        // the same points both times.
        run(9000, 777);
        first.push_back(unit_state());
    }
    EXPECT_EQ(buffer()[0x03 + 4], 1);
    EXPECT_TRUE(sector_is_pattern(slot_data(4), 60, 11));

    maincpu_clk = main_at;
    ASSERT_EQ(read_unit_snapshot(path), 0);
    for (int i = 0; i < 6; i++) {
        run(9000, 777);
        const UnitState now = unit_state();
        SCOPED_TRACE(i);
        EXPECT_EQ(now.clk, first[i].clk);
        EXPECT_EQ(now.regs.pc, first[i].regs.pc);
        EXPECT_EQ(now.regs.a, first[i].regs.a);
        EXPECT_EQ(now.fdc_state, first[i].fdc_state);
        EXPECT_EQ(now.last_track, first[i].last_track);
        EXPECT_EQ(now.timer, first[i].timer);
        EXPECT_EQ(now.riot2_flags, first[i].riot2_flags);
        EXPECT_TRUE(now.ram == first[i].ram) << "drive RAM differs";
    }
}

TEST_F(IeeeJobs, SnapshotRestoresThePollDistance)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1});
    const std::string path = roms_->file("poll.ysf");
    ASSERT_EQ(write_unit_snapshot(path), 0);
    // Only the distance to the next pass is compared. The run in between changes it, so a reader
    // that left the alarm alone would fail.
    const uint32_t wait = fdc(0)->alarm_clk - *unit8()->clk;
    run(5000);
    ASSERT_EQ(read_unit_snapshot(path), 0);
    EXPECT_EQ(fdc(0)->alarm_clk - *unit8()->clk, wait);
}

// A "FDC0" module with the fields given.
std::string fdc_module(const test::TempDir &dir, int state, uint32_t cycles, int mechanisms)
{
    const std::string path = dir.file("fdc.ysf");
    Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
    SnapshotModule *m = snapshot_module_create(s, "FDC0", 0, 0);
    snapshot_module_write_byte(m, state);
    snapshot_module_write_dword(m, cycles);
    snapshot_module_write_byte(m, mechanisms);
    for (int i = 0; i < 4; i++) {
        // The rest of the module is 9 throughout, so a last_track of 9 afterwards tells that the
        // module was applied.
        snapshot_module_write_byte(m, 9);
    }
    snapshot_module_close(m);
    snapshot_close(s);
    return path;
}

TEST_F(IeeeJobs, DamagedControllerModuleIsRefusedWithNothingApplied)
{
    start(DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, {1});
    struct Case {
        int state;
        uint32_t cycles;
        int mechanisms;
        int result;
    };
    // States above 4 and mechanism counts other than 1 and 2 are refused. The cycles count as
    // signed: 0xfffffff0 is 16 cycles overdue and is taken, while 0xffff0000, overdue by 65536,
    // and 0x7fffffff are too far off.
    const Case cases[] = {
        {5, 100, 1, -1},           {4, 0x7fffffffu, 1, -1}, {4, 0xffff0000u, 1, -1},
        {4, 100, 0, -1},           {4, 100, 3, -1},         {4, 1234, 2, 0},
        {3, 0xfffffff0u, 1, 0}, // overdue by a few cycles
    };
    for (const Case &c : cases) {
        test::TempDir dir;
        const std::string path = fdc_module(dir, c.state, c.cycles, c.mechanisms);
        // Set anew for each case, because an accepted module overwrites them. A refused one must
        // leave these values and the alarm as they were.
        fdc(0)->state = FDC_STATE_RUNNING;
        fdc(0)->last_track = 1;
        const uint32_t alarm = fdc(0)->alarm_clk;
        uint8_t major = 0;
        uint8_t minor = 0;
        Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(fdc_snapshot_read_module(s, 0), c.result) << c.state << " " << c.cycles << " " << c.mechanisms;
        snapshot_close(s);
        if (c.result < 0) {
            EXPECT_EQ(fdc(0)->state, FDC_STATE_RUNNING);
            EXPECT_EQ(fdc(0)->last_track, 1);
            EXPECT_EQ(fdc(0)->alarm_clk, alarm);
        } else {
            EXPECT_EQ(fdc(0)->state, c.state);
            EXPECT_EQ(fdc(0)->last_track, 9);
            // The sum wraps at 32 bits, so 0xfffffff0 puts the alarm 16 cycles before the clock.
            EXPECT_EQ(fdc(0)->alarm_clk, *unit8()->clk + c.cycles);
        }
    }
}

// --- ROMs

TEST_F(IeeeDrives, RomNamesSetBeforeTheDriveInitLoadNothing)
{
    test::DebugCapture log;
    ASSERT_EQ(resources_set_string("DosName2040", "missing2040"), 0);
    EXPECT_EQ(log.joined().find("ROM image not found"), std::string::npos) << "nothing is loaded yet";
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_2040), 0) << "before the init every listed type passes";
    // The init loads the ROMs of the whole family and not only the 8050's, so the missing 2040
    // image is reported here and only that type becomes unavailable. A type outside the list, like
    // 9999, still passes.
    boot(DRIVE_TYPE_8050);
    EXPECT_NE(log.joined().find("2040 ROM image not found.  Hardware-level 2040 emulation is not available."),
              std::string::npos);
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_2040), -1);
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_8250), 0);
    EXPECT_EQ(ieee_drive_rom_check_loaded(9999), 0);
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_2040, 0), 0) << "no ROM, no 2040";
}

TEST_F(IeeeDrives, ChangingDosName1001ReloadsTheRomOfAn8250AtOnce)
{
    boot(DRIVE_TYPE_8250);
    // The new file is in a directory of the search path. The ROM array is read straight after the
    // name is set, without running the drive, so the load must happen within the setting.
    test::write_file(roms_->file("other1001"), make_rom(0, 0x4000, 99));
    ASSERT_EQ(resources_set_string("DosName1001", "other1001"), 0);
    EXPECT_EQ(unit8()->drive->rom[0x4000], rom_pattern(99, 0));
    EXPECT_EQ(unit8()->drive->rom[0x4123], rom_pattern(99, 0x123));

    test::DebugCapture log;
    // A file that is missing does not make the setting fail. It is only logged, and the 2040 can
    // still be used with the image loaded at boot.
    EXPECT_EQ(resources_set_string("DosName2040", "missing2040"), 0) << "the name is kept";
    EXPECT_NE(log.joined().find("2040 ROM image not found.  Hardware-level 2040 emulation is not available."),
              std::string::npos);
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_2040), 0) << "the earlier image stays loaded";
}

} // namespace
