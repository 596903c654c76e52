// The IEEE-488 interface on the whole machine, driven through its TPI in
// the I/O2 page as a C64 program would: the control and data lines it puts
// on the IEEE-488 bus, the setting "IEEE488", the machine reset and the
// machine snapshot, and a directory read (LISTEN 8, OPEN "$", UNLISTEN,
// TALK 8, bytes up to EOI, UNTALK) from a virtual drive on the trap level
// and from an 8050 running the test DOS of expansion/roms, by the test and
// by a program of ours on the 8502.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/ieee/fdc.h"
#include "drive/ieee/ieee488.h"
#include "expansion/cart/cartridge.h"
#include "expansion/tpi.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/iecbus.h"
#include "serial/vdrive.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

// The registers follow from here in TPI order, so a register number is added to this address.
constexpr uint16_t TPI_BASE = 0xdf00;

// Port A of the interface.
constexpr uint8_t PA_DEVICE = 0x01;
// Chooses which handshake lines the computer drives: set, it drives DAV and EOI; clear, it drives
// NRFD and NDAC. The line bits below work inverted: 0 pulls the line and 1 releases it.
constexpr uint8_t PA_TALKER = 0x02;
constexpr uint8_t PA_SPARE = 0x04;
// Pulls ATN when 0, but only while PA_DEVICE is 0 too; with PA_DEVICE set the computer is no
// controller and this bit shows ATN instead.
constexpr uint8_t PA_ATN = 0x08;
constexpr uint8_t PA_DAV = 0x10;
constexpr uint8_t PA_EOI = 0x20;
constexpr uint8_t PA_NDAC = 0x40;
constexpr uint8_t PA_NRFD = 0x80;

// In ieee488_lines each party on the bus has a bit of its own in every line, and a line is at rest
// when its byte is 0. This is the computer's bit, so comparing a line with CPU also proves that
// nobody else pulls it.
constexpr uint8_t CPU = IEEE488_MASK_CPU;

// Sectors per track of the 8050's zones.
unsigned int d80_sectors(unsigned int t) { return t <= 39 ? 29 : t <= 53 ? 27 : t <= 64 ? 25 : 23; }

// Byte position of a sector in a D80 image. Tracks count from 1 and sectors from 0: track 39,
// sector 1 has 38 tracks of 29 sectors before it, so it is block 1102 + 1 = 1103, at byte 282368.
size_t d80_offset(unsigned int t, unsigned int s)
{
    size_t block = 0;
    for (unsigned int i = 1; i < t; i++) {
        block += d80_sectors(i);
    }
    return (block + s) * 256;
}

// Plays the computer's part of the bus handshake by hand. Each test calls boot() itself, because
// resources such as the drive type or the virtual devices must be set before the machine starts.
class TpiIeee488 : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::make_unique<test::TempDir>();
        // the other IEEE DOS images only need to be there
        const struct {
            const char *file;
            size_t size;
        } others[] = {{"dos2031", 0x4000}, {"dos2040", 0x2000}, {"dos3040", 0x3000}, {"dos4040", 0x3000}};
        for (const auto &o : others) {
            test::write_file(dir_->file(o.file), std::string(o.size, '\xea'));
        }
        test::write_file(dir_->file("dos1001"), test::read_file(std::string(NUBO_TPI_TEST_ROMS_DIR) + "/dos1001"));
        // A global that the tests change; it is kept here and put back in TearDown so that one
        // test does not affect the next.
        saved_cartridge_ = cartridge_active_type;
        test::WholeMachine::register_all();
        ASSERT_EQ(attach_resources_init(), 0);
    }

    // The machine is taken down only if boot() got as far as starting it, as a failed assertion
    // may have ended it earlier. The globals of the cartridge, the interface and the bus are reset
    // in either case.
    void TearDown() override
    {
        if (booted_) {
            attach_detach_all_at_shutdown();
            attach_shutdown();
            test::WholeMachine::shut_down();
            drive_rom_load_ok = 0;
        }
        cartridge_active_type = saved_cartridge_;
        ieee488_enabled = 0;
        ieee488_bus_init();
    }

    // The interface is switched on before the drive type is set, since an 8050 needs the IEEE-488
    // bus the interface offers. An ASSERT that fails in here leaves this function but not the
    // calling test.
    void boot(int type8, bool interface = true)
    {
        if (interface) {
            ASSERT_EQ(resources_set_int("IEEE488", 1), 0);
        }
        ASSERT_EQ(resources_set_int("Drive8Type", type8), 0);
        const std::string path = std::string(NUBO_TEST_ROMS_DIR) + ":" + dir_->path() + ":$$";
        test::WholeMachine::init(path.c_str());
        booted_ = true;
        // The main clock is moved by hand, so the drives are matched to it at once; otherwise
        // their first run would start from a different time. Slots without a drive are null.
        maincpu_clk = 1000;
        for (DriveContext *d : drive_context) {
            if (d) {
                drivecpu_resync(d);
            }
        }
        attach_init();
        machine_c128_reset();
    }

    // Moves the main clock and lets the drives follow, without running any 8502 code. The time is
    // cut into slices of at most 1000 cycles: 2500 becomes 1000, 1000 and 500.
    static void run(uint32_t cycles)
    {
        while (cycles) {
            const uint32_t n = cycles < 1000 ? cycles : 1000;
            cycles -= n;
            maincpu_clk += n;
            drivecpu_execute_all(maincpu_clk);
        }
    }

    // --- the computer's side, through the I/O2 page

    static void store(int reg, uint8_t value) { io2_store(static_cast<uint16_t>(TPI_BASE + reg), value); }
    static uint8_t read(int reg) { return io2_read(static_cast<uint16_t>(TPI_BASE + reg)); }

    // Polls port A until the bits of mask read as want; a drive runs a
    // little between the reads.
    static bool wait_port_a(uint8_t mask, uint8_t want)
    {
        // Gives up after 200000 polls of 10 cycles, that is two million cycles, so a dead
        // handshake fails the test and does not hang it.
        for (int i = 0; i < 200000; i++) {
            if ((read(TPI_PRA) & mask) == want) {
                return true;
            }
            // Only the clock moves here. The read of port A at the top of the loop is what runs
            // the drives up to it.
            maincpu_clk += 10;
        }
        return false;
    }

    // Controller and talker: ATN as given, DAV and EOI from PA4 and PA5;
    // NDAC and NRFD are inputs.
    static uint8_t talker_bits(bool atn) { return PA_TALKER | PA_SPARE | PA_DAV | PA_EOI | (atn ? 0 : PA_ATN); }

    // The data goes out before the directions, so the pins already have the right levels when they
    // become outputs. $3F leaves bits 6 and 7, NDAC and NRFD, as inputs, and port B drives the
    // data lines.
    void become_talker(bool atn)
    {
        pa_ = talker_bits(atn);
        store(TPI_PRA, pa_);
        store(TPI_DDRA, 0x3f);
        store(TPI_DDRB, 0xff);
    }

    // Changes the ATN bit in pa_ and leaves the rest of the role alone. The copy is needed because
    // a read of port A shows the pins and not the register. Inside the fixture this name hides the
    // bus function set_atn, which a test reaches as ::set_atn.
    void set_atn(bool atn)
    {
        pa_ = static_cast<uint8_t>(atn ? pa_ & ~PA_ATN : pa_ | PA_ATN);
        store(TPI_PRA, pa_);
    }

    ::testing::AssertionResult send(uint8_t byte, bool eoi = false)
    {
        // NRFD high means that every listener is ready; putting the byte out earlier would break
        // the handshake.
        if (!wait_port_a(PA_NRFD, PA_NRFD)) {
            return ::testing::AssertionFailure() << "no listener got ready for $" << std::hex << int(byte);
        }
        // The data lines are active low, so the byte goes out inverted: "$" is $24 and is stored
        // as $DB. It must be on the lines before DAV is pulled.
        store(TPI_PRB, static_cast<uint8_t>(~byte));
        // Pulls DAV, and EOI too for the last byte. pa_ itself is not changed: with ATN released
        // it is $3E, which gives $2E for a normal byte and $0E for the last one.
        store(TPI_PRA, static_cast<uint8_t>(pa_ & ~PA_DAV & (eoi ? ~PA_EOI : 0xff)));
        if (!wait_port_a(PA_NDAC, PA_NDAC)) {
            return ::testing::AssertionFailure() << "$" << std::hex << int(byte) << " was not accepted";
        }
        // Writing pa_ back releases DAV and EOI in one store. The data is withdrawn after that, so
        // the lines do not change while DAV still marks them as valid.
        store(TPI_PRA, pa_);
        store(TPI_PRB, 0xff);
        return ::testing::AssertionSuccess();
    }

    // Controller and listener: NDAC and NRFD from PA6 and PA7 (both pulled
    // here), DAV and EOI inputs; ATN still as it is.
    void become_listener()
    {
        // With the talker bit clear, the zeros in bits 6 and 7 pull NDAC and NRFD. The ATN bit is
        // taken over from the old value, giving $34 while ATN is pulled and $3C when it is not, so
        // the change of role causes no ATN edge.
        pa_ = static_cast<uint8_t>(PA_SPARE | (pa_ & PA_ATN) | PA_DAV | PA_EOI);
        store(TPI_PRA, pa_);
        // $CF makes bits 4 and 5, DAV and EOI, inputs and the others outputs.
        store(TPI_DDRA, 0xcf);
        store(TPI_DDRB, 0x00);
    }

    ::testing::AssertionResult receive(uint8_t *byte, bool *eoi)
    {
        // Releases NRFD alone; NDAC stays pulled until the byte has been taken.
        store(TPI_PRA, static_cast<uint8_t>(pa_ | PA_NRFD)); // ready
        if (!wait_port_a(PA_DAV, 0)) {
            return ::testing::AssertionFailure() << "no byte came";
        }
        // EOI belongs to the byte on the bus, so it has to be sampled while DAV is still low.
        // After NDAC is released the talker may change both.
        const uint8_t lines = read(TPI_PRA);
        store(TPI_PRA, pa_); // not ready
        *byte = static_cast<uint8_t>(~read(TPI_PRB));
        *eoi = (lines & PA_EOI) == 0;
        store(TPI_PRA, static_cast<uint8_t>(pa_ | PA_NDAC)); // accepted
        if (!wait_port_a(PA_DAV, PA_DAV)) {
            return ::testing::AssertionFailure() << "the talker held DAV";
        }
        // Pulls NDAC again, ready for the next byte. This has to wait until DAV is released, which
        // ends the current one.
        store(TPI_PRA, pa_);
        return ::testing::AssertionSuccess();
    }

    // LISTEN 8, OPEN 0 "$", UNLISTEN, TALK 8 on channel 0, every byte up
    // to EOI, UNTALK.
    std::vector<uint8_t> read_directory()
    {
        std::vector<uint8_t> bytes;
        // The commands go out with ATN pulled: $28 is LISTEN plus 8, $F0 OPEN on channel 0, $3F
        // UNLISTEN, $48 TALK plus 8, $60 channel 0 and $5F UNTALK. The file name goes out with ATN
        // released, as data.
        become_talker(true);
        EXPECT_TRUE(send(0x28));
        EXPECT_TRUE(send(0xf0));
        set_atn(false);
        // EOI on this byte ends the name; without it the drive would go on waiting for more
        // characters.
        EXPECT_TRUE(send('$', true));
        set_atn(true);
        EXPECT_TRUE(send(0x3f));
        EXPECT_TRUE(send(0x48));
        EXPECT_TRUE(send(0x60));
        // The computer takes the listener's part while ATN is still pulled. NRFD and NDAC are thus
        // held before the release of ATN lets the drive begin to talk.
        become_listener();
        set_atn(false);
        // A bound for a listing whose EOI does not come. After a failed receive the bytes read so
        // far are still returned, so the caller can show them.
        for (int i = 0; i < 5000; i++) {
            uint8_t byte = 0;
            bool eoi = false;
            if (!receive(&byte, &eoi)) {
                ADD_FAILURE() << "after " << bytes.size() << " bytes";
                break;
            }
            bytes.push_back(byte);
            if (eoi) {
                break;
            }
        }
        // Pulls ATN and becomes the talker again, as UNTALK is a command from the controller.
        become_talker(true);
        EXPECT_TRUE(send(0x5f));
        set_atn(false);
        return bytes;
    }

    std::vector<uint8_t> start_8050();

    std::unique_ptr<test::TempDir> dir_;
    int saved_cartridge_ = 0;
    bool booted_ = false;
    // The port A value the helpers work from. A test that stores to TPI_PRA directly does not
    // update it, so such stores should not be mixed with send() or receive() without choosing a
    // role again.
    uint8_t pa_ = 0xff;
};

// --- lines

TEST_F(TpiIeee488, PortAWritesBecomeTheComputersLines)
{
    boot(DRIVE_TYPE_NONE);
    // Without this the emulated devices would answer ATN with their own bits, and the exact
    // comparisons with CPU would fail.
    ieee488_set_virtual_devices(0); // only the computer on the bus
    struct Case {
        const char *name;
        uint8_t ddra;
        uint8_t pra;
        Ieee488Lines lines; // eoi, ndac, nrfd, dav, atn
        uint8_t data;       // the bus's data byte after a port B store of $5A
    };
    // A worked row: PA_DEVICE | PA_ATN is $09, so the computer is a listener with bits 4 to 7 at
    // 0; NRFD and NDAC are pulled, while the zeros of DAV and EOI have no effect. In the last row
    // direction $03 and data $01 give $FC | $01 = $FD, so every line bit counts as 1, released.
    // The data byte is $FF for each listener, whatever port B holds.
    const Case cases[] = {
        {"talker pulls DAV, releases NRFD and NDAC", 0xff, PA_TALKER | PA_DEVICE | PA_ATN | PA_EOI | PA_NDAC | PA_NRFD,
         {0, 0, 0, CPU, 0}, 0x5a},
        {"talker pulls EOI", 0xff, PA_TALKER | PA_DEVICE | PA_DAV | PA_NDAC | PA_NRFD, {CPU, 0, 0, 0, 0}, 0x5a},
        {"controller pulls ATN", 0xff, PA_TALKER | PA_DAV | PA_EOI, {0, 0, 0, 0, CPU}, 0x5a},
        {"a device never pulls ATN", 0xff, PA_DEVICE | PA_TALKER | PA_DAV | PA_EOI, {0, 0, 0, 0, 0}, 0x5a},
        {"listener pulls NRFD and NDAC, not DAV and EOI", 0xff, PA_DEVICE | PA_ATN, {0, CPU, CPU, 0, 0}, 0xff},
        {"listener pulls NDAC only", 0xff, PA_DEVICE | PA_ATN | PA_NRFD, {0, CPU, 0, 0, 0}, 0xff},
        {"inputs count as released", 0x03, PA_DEVICE, {0, 0, 0, 0, 0}, 0xff},
    };
    for (const Case &c : cases) {
        // Each case starts with all lines released, so a line pulled by the case before cannot
        // pass for a result of this one.
        machine_c128_reset();
        store(TPI_DDRB, 0xff);
        store(TPI_DDRA, c.ddra);
        store(TPI_PRA, c.pra);
        // Stored last, because the role chosen by port A decides whether the byte reaches the bus.
        store(TPI_PRB, 0x5a);
        EXPECT_EQ(ieee488_lines.eoi, c.lines.eoi) << c.name;
        EXPECT_EQ(ieee488_lines.ndac, c.lines.ndac) << c.name;
        EXPECT_EQ(ieee488_lines.nrfd, c.lines.nrfd) << c.name;
        EXPECT_EQ(ieee488_lines.dav, c.lines.dav) << c.name;
        EXPECT_EQ(ieee488_lines.atn, c.lines.atn) << c.name;
        EXPECT_EQ(ieee488_bus_data, c.data) << c.name;
    }
    // the machine reset releases every line of the computer's
    machine_c128_reset();
    EXPECT_EQ(ieee488_lines.atn | ieee488_lines.dav | ieee488_lines.nrfd | ieee488_lines.ndac | ieee488_lines.eoi, 0);
    EXPECT_EQ(ieee488_bus_data, 0xff);
}

TEST_F(TpiIeee488, TurningFromListenerToTalkerReleasesNrfdAndNdac)
{
    boot(DRIVE_TYPE_NONE);
    ieee488_set_virtual_devices(0);
    store(TPI_DDRA, 0xff);
    store(TPI_PRA, PA_DEVICE | PA_ATN | PA_DAV | PA_EOI); // listener: NRFD and NDAC pulled
    ASSERT_EQ(ieee488_lines.nrfd, CPU);
    ASSERT_EQ(ieee488_lines.ndac, CPU);
    // Bits 6 and 7 are 0 in both stores. NRFD and NDAC are released only because the role changes,
    // so the port logic must act on them even though their own bits did not.
    store(TPI_PRA, PA_DEVICE | PA_TALKER | PA_ATN | PA_EOI); // talker: DAV pulled
    EXPECT_EQ(ieee488_lines.nrfd, 0);
    EXPECT_EQ(ieee488_lines.ndac, 0);
    EXPECT_EQ(ieee488_lines.dav, CPU);
}

// The drives lag behind; the computer's look at the bus and its ATN bring
// them up to the main clock first.
TEST_F(TpiIeee488, PortAccessesRunTheDrivesUpToTheMainClock)
{
    boot(DRIVE_TYPE_8050);
    // Brings the drive up to the main clock, so that the distance measured below is the 5000
    // cycles added for each case.
    run(10000);
    struct Case {
        const char *name;
        bool is_read;
        int reg;
        uint8_t value;
    };
    const Case cases[] = {
        {"port A read", true, TPI_PRA, 0},
        {"port B read", true, TPI_PRB, 0},
        {"ATN by a port A store", false, TPI_PRA, PA_TALKER | PA_DAV | PA_EOI},
    };
    store(TPI_DDRA, 0xff);
    for (const Case &c : cases) {
        const uint32_t before = *drive_context[0]->clk;
        maincpu_clk += 5000;
        if (c.is_read) {
            read(c.reg);
        } else {
            store(c.reg, c.value);
        }
        // The access must have run the drive over nearly the whole 5000 cycles; 100 are allowed
        // for the drive not stopping at an exact cycle.
        EXPECT_GT(*drive_context[0]->clk, before + 4900) << c.name;
    }
    EXPECT_EQ(ieee488_lines.atn, CPU);
    // The counter-check: the same 5000 cycles pass, but a register that does not concern the bus
    // must not cost a run of the drives.
    const uint32_t before = *drive_context[0]->clk;
    maincpu_clk += 5000;
    read(TPI_CR);
    EXPECT_LT(*drive_context[0]->clk, before + 100) << "a control register read leaves the drives alone";
}

TEST_F(TpiIeee488, TheSamePortAValueTwiceChangesNoLine)
{
    boot(DRIVE_TYPE_NONE);
    ieee488_set_virtual_devices(0);
    store(TPI_DDRA, 0xff);
    store(TPI_PRA, PA_DEVICE | PA_ATN | PA_NDAC); // listener: NRFD pulled
    ASSERT_EQ(ieee488_lines.nrfd, CPU);
    // The clr functions take a mask of the bits to keep, so ~CPU removes the computer's own pull.
    // The line now disagrees with port A, and a store that reached the line logic would pull it
    // again.
    clr_nrfd(static_cast<uint8_t>(~CPU)); // someone else's doing
    store(TPI_PRA, PA_DEVICE | PA_ATN | PA_NDAC);
    EXPECT_EQ(ieee488_lines.nrfd, 0) << "an unchanged port A value is no line operation";
    // One bit differs from the last value, $09 after $49, so the whole port value is applied
    // again: NDAC is pulled for the first time and NRFD comes back as well.
    store(TPI_PRA, PA_DEVICE | PA_ATN);
    EXPECT_EQ(ieee488_lines.nrfd, CPU);
    EXPECT_EQ(ieee488_lines.ndac, CPU);
}

TEST_F(TpiIeee488, PortReadsShowTheOtherPartiesLines)
{
    boot(DRIVE_TYPE_NONE);
    ieee488_set_virtual_devices(0);
    // The test acts as drive 0 here, setting and clearing that party's bits on the bus directly.
    const uint8_t drv = IEEE488_MASK_DRV0;
    // talker: NRFD and NDAC come in on bits 7 and 6
    store(TPI_PRA, PA_DEVICE | PA_TALKER | PA_DAV | PA_EOI | PA_ATN);
    // The outputs give $3B & $37 = $33 and the released inputs add $C8, which makes $FB. NRFD
    // pulled removes bit 7 for $7B; NDAC and ATN then remove bits 6 and 3 for $33.
    store(TPI_DDRA, 0x37); // bits 3, 6 and 7 in
    EXPECT_EQ(read(TPI_PRA), 0xfb) << "inputs high, outputs from the register";
    set_nrfd(drv);
    EXPECT_EQ(read(TPI_PRA), 0x7b);
    set_ndac(drv);
    ::set_atn(drv);
    EXPECT_EQ(read(TPI_PRA), 0x33) << "a device reads ATN on bit 3";
    clr_nrfd(static_cast<uint8_t>(~drv));
    clr_ndac(static_cast<uint8_t>(~drv));
    clr_atn(static_cast<uint8_t>(~drv));
    // listener: DAV and EOI on bits 4 and 5, the data lines on port B
    store(TPI_PRA, PA_DEVICE | PA_ATN | PA_NDAC | PA_NRFD);
    // Now the outputs give $C9 & $C7 = $C1 and the three inputs add $38, which makes $F9. DAV and
    // EOI pulled remove $30 and leave $C9.
    store(TPI_DDRA, 0xc7); // bits 3, 4 and 5 in
    store(TPI_DDRB, 0x00);
    EXPECT_EQ(read(TPI_PRA), 0xf9);
    set_dav(drv);
    set_eoi(drv);
    drv0_set_bus(0x3c);
    EXPECT_EQ(read(TPI_PRA), 0xc9);
    EXPECT_EQ(read(TPI_PRB), 0x3c);
    // The low half of port B becomes output: the read takes $30 from the bus and $05 from the
    // register, which makes $35.
    store(TPI_DDRB, 0x0f);
    store(TPI_PRB, 0x05);
    EXPECT_EQ(ieee488_bus_data, 0x3c) << "a listener's port B store puts 255 on the bus";
    EXPECT_EQ(read(TPI_PRB), 0x35) << "output bits read back from the register";
    drv0_set_bus(0xff);
    clr_dav(static_cast<uint8_t>(~drv));
    clr_eoi(static_cast<uint8_t>(~drv));
}

TEST_F(TpiIeee488, TheInterfaceAnswersInIo2OnlyWhileOnThePort)
{
    struct Case {
        const char *name;
        int setting;
        int cartridge;
        bool answers;
    };
    // Either the setting or the active cartridge is enough to put the interface on the port. With
    // neither, both stores and line operations must come to nothing.
    const Case cases[] = {
        {"setting on", 1, CARTRIDGE_NONE, true},
        {"the interface cartridge", 0, CARTRIDGE_IEEE488, true},
        {"neither", 0, CARTRIDGE_NONE, false},
    };
    boot(DRIVE_TYPE_NONE, false);
    ieee488_set_virtual_devices(0);
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int("IEEE488", c.setting), 0);
        cartridge_active_type = c.cartridge;
        machine_c128_reset();
        // The interface adds the value 2 to the bus types, 3 against 1.
        EXPECT_EQ(machine_bus_types(), c.answers ? 3 : 1) << c.name;
        store(TPI_DDRB, 0x5a);
        io_read_source = 0;
        // The value is compared only when the interface answers. In the other case the chip's own
        // register is looked at, since what the I/O2 page returns then is no concern of this test.
        const uint8_t value = read(TPI_DDRB);
        if (c.answers) {
            EXPECT_EQ(value, 0x5a) << c.name;
            EXPECT_EQ(machine_context.tpi->c_tpi[TPI_DDRB], 0x5a) << c.name;
        } else {
            EXPECT_EQ(machine_context.tpi->c_tpi[TPI_DDRB], 0x00) << c.name << ": the store reached the TPI";
        }
        store(TPI_DDRA, 0xff);
        store(TPI_PRA, PA_TALKER | PA_EOI | PA_DAV); // controller: ATN pulled
        EXPECT_EQ(ieee488_lines.atn, c.answers ? CPU : 0) << c.name;
    }
    cartridge_active_type = CARTRIDGE_NONE;
}

// The interface plugged in as a cartridge by its option: its ROM (the file's
// first 4 KB) at $8000 in C64 mode, no port line taken, the IEEE-488 bus
// offered, and its TPI answering in I/O2 until it is taken out.
TEST_F(TpiIeee488, TheInterfaceCartridgeFromItsOptionMapsItsRomAndItsTpi)
{
    boot(DRIVE_TYPE_NONE, false);
    ieee488_set_virtual_devices(0);
    // The last check below needs DDRB to keep its $5A through the detach, and a machine reset at
    // that point would clear it.
    ASSERT_EQ(resources_set_int("CartridgeReset", 0), 0);
    std::string rom;
    // The file is 6 KB, longer than the 4 KB that are mapped. Adding the page number makes equal
    // offsets in different pages differ: $0123 holds $F6 and $1000 holds $10. The $00 expected at
    // $9000 therefore cannot have come from the file.
    for (int i = 0; i < 0x1800; i++) {
        rom.push_back(static_cast<char>((i * 7 + (i >> 8)) & 0xff));
    }
    const std::string path = dir_->file("ieee488.bin");
    test::write_file(path, rom);
    std::string option = "-cartieee488";
    // The parser wants writable, null-terminated arguments in the manner of main(), hence the
    // casts and the closing null. argc does not count that null.
    std::vector<char *> argv = {const_cast<char *>("nubo"), option.data(), const_cast<char *>(path.c_str()), nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv.data()), 0);
    ASSERT_EQ(cartridge_attach_startup(), 0);
    EXPECT_EQ(cartridge_type, CARTRIDGE_IEEE488);
    EXPECT_EQ(cartridge_active_type, CARTRIDGE_IEEE488);
    EXPECT_EQ(cartridge_port_roml_owner(), nullptr) << "the interface claims no line";
    machine_c128_reset();
    EXPECT_EQ(machine_bus_types(), 3);

    mmu_store(0xd505, 0x40); // C64 mode
    // The processor port: the directions first, then the usual C64 value $37, with the ROMs and
    // the I/O area visible.
    c128mem_store(0x0000, 0x2f);
    c128mem_store(0x0001, 0x37);
    // The first byte, one in the middle and the last byte of the mapped 4 KB.
    for (uint16_t offset : {0x0000, 0x0123, 0x0fff}) {
        EXPECT_EQ(c128mem_read(static_cast<uint16_t>(0x8000 + offset)), static_cast<uint8_t>(rom[offset]))
            << "ROM at $" << std::hex << 0x8000 + offset;
    }
    EXPECT_EQ(c128mem_read(0x9000), 0x00) << "only the first 4 KB of the file";

    store(TPI_DDRB, 0x5a);
    EXPECT_EQ(read(TPI_DDRB), 0x5a);
    EXPECT_EQ(machine_context.tpi->c_tpi[TPI_DDRB], 0x5a);

    cartridge_detach();
    EXPECT_EQ(cartridge_active_type, CARTRIDGE_NONE);
    store(TPI_DDRB, 0x33);
    // Looks into the chip, as a read through the page would no longer reach it. $5A is the value
    // from before the detach.
    EXPECT_EQ(machine_context.tpi->c_tpi[TPI_DDRB], 0x5a) << "taken out, the TPI no longer sees the I/O2 page";
}

// --- snapshot

std::vector<std::string> module_names(const std::string &path)
{
    std::string data = test::read_file(path);
    std::vector<std::string> names;
    // Walks the modules by their sizes. The size counts the module's header, so adding it leads to
    // the next module.
    size_t pos = SNAPSHOT_HEADER_SIZE;
    while (pos + SNAPSHOT_MODULE_HEADER_SIZE <= data.size()) {
        // The name field has a fixed width and a name may fill it without a closing zero, so the
        // length is bounded by the field.
        names.emplace_back(data.c_str() + pos, strnlen(data.c_str() + pos, SNAPSHOT_MODULE_NAME_LEN));
        // The size is stored low byte first at offset 18 of the module header. Unsigned bytes
        // avoid sign extension, and the highest one is widened before the shift so that it does
        // not run into the sign bit of an int.
        const auto *p = reinterpret_cast<const unsigned char *>(data.data() + pos + 18);
        const uint32_t size = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        // A size smaller than the header cannot be right, and a size of 0 would keep the loop at
        // the same place for ever.
        if (size < SNAPSHOT_MODULE_HEADER_SIZE) {
            break;
        }
        pos += size;
    }
    return names;
}

TEST_F(TpiIeee488, MachineSnapshotKeepsTheTpiAfterTheMemory)
{
    boot(DRIVE_TYPE_NONE);
    ieee488_set_virtual_devices(0);
    store(TPI_DDRA, 0xff);
    store(TPI_PRA, PA_TALKER | PA_EOI); // controller and talker: ATN and DAV pulled
    store(TPI_DDRB, 0xff);
    store(TPI_PRB, 0x81);
    store(TPI_CR, 0x03);
    store(TPI_DDRC, 0x04);
    // Latch 4 is enabled and becomes the active interrupt, so the snapshot carries chip state
    // beyond the port registers.
    set_latch_bit(machine_context.tpi, 0x04);
    const std::string path = dir_->file("tpi.vsf");
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    const std::vector<std::string> names = module_names(path);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[1], "C128MEM");
    EXPECT_EQ(names[2], "TPI");
    const std::string with_roms = dir_->file("roms.vsf");
    ASSERT_EQ(machine_write_snapshot(with_roms.c_str(), 1, 0, 0), 0);
    const std::vector<std::string> rom_names = module_names(with_roms);
    // With the ROMs in the file their module stands between the memory and the TPI, which moves
    // the TPI one place back.
    ASSERT_GE(rom_names.size(), 4u);
    EXPECT_EQ(rom_names[2], "C128ROM");
    EXPECT_EQ(rom_names[3], "TPI");

    uint8_t saved[TPI_REGISTERS];
    memcpy(saved, machine_context.tpi->c_tpi, sizeof saved);
    // Clears the chip and switches the interface off, and the lines are checked to be at rest.
    // What is found after the load can then only come from the snapshot.
    machine_c128_reset();
    ASSERT_EQ(resources_set_int("IEEE488", 0), 0);
    ASSERT_EQ(ieee488_lines.atn | ieee488_lines.dav, 0);
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
    EXPECT_EQ(memcmp(saved, machine_context.tpi->c_tpi, sizeof saved), 0);
    int setting = 0;
    ASSERT_EQ(resources_get_int("IEEE488", &setting), 0);
    EXPECT_EQ(setting, 1) << "the interface comes back with its TPI";
    EXPECT_EQ(ieee488_lines.atn, CPU) << "ATN restored";
    EXPECT_EQ(ieee488_lines.dav, CPU);
    EXPECT_EQ(ieee488_bus_data, 0x81);
    // The last of the checks on the restored chip, because reading AIR takes the interrupt and so
    // changes the registers.
    EXPECT_EQ(read(TPI_AIR), 0x04) << "the active interrupt came back";

    // a snapshot without the interface takes it off the port
    ASSERT_EQ(resources_set_int("IEEE488", 0), 0);
    const std::string without = dir_->file("none.vsf");
    ASSERT_EQ(machine_write_snapshot(without.c_str(), 0, 0, 0), 0);
    const std::vector<std::string> plain = module_names(without);
    EXPECT_EQ(std::find(plain.begin(), plain.end(), "TPI"), plain.end());
    // Switched on again before the load, so that the 0 found afterwards shows the load turning it
    // off.
    ASSERT_EQ(resources_set_int("IEEE488", 1), 0);
    ASSERT_EQ(machine_read_snapshot(without.c_str(), 0), 0);
    ASSERT_EQ(resources_get_int("IEEE488", &setting), 0);
    EXPECT_EQ(setting, 0);
}

// Where the data of the module named starts in a snapshot file; 0 if absent.
size_t module_data(const std::string &data, const std::string &wanted)
{
    // The same walk as in module_names. The 0 for an absent module cannot be mistaken for a
    // position, since the search starts behind the file header.
    size_t pos = SNAPSHOT_HEADER_SIZE;
    while (pos + SNAPSHOT_MODULE_HEADER_SIZE <= data.size()) {
        const std::string name(data.c_str() + pos, strnlen(data.c_str() + pos, SNAPSHOT_MODULE_NAME_LEN));
        if (name == wanted) {
            return pos + SNAPSHOT_MODULE_HEADER_SIZE;
        }
        const auto *p = reinterpret_cast<const unsigned char *>(data.data() + pos + 18);
        const uint32_t size = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        if (size < SNAPSHOT_MODULE_HEADER_SIZE) {
            break;
        }
        pos += size;
    }
    return 0;
}

TEST_F(TpiIeee488, DamagedTpiModuleLeavesTheChipAsItWasAndTheInterfaceOff)
{
    boot(DRIVE_TYPE_NONE);
    ieee488_set_virtual_devices(0);
    store(TPI_DDRB, 0x42);
    const std::string path = dir_->file("damaged.vsf");
    ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
    std::string data = test::read_file(path);
    const size_t tpi = module_data(data, "TPI");
    ASSERT_NE(tpi, 0u);
    // The registers stand at the start of the module's data, so a register number is its offset
    // there. Only this byte is damaged; the sizes and the other modules stay valid.
    data[tpi + TPI_AIR] = 0x40; // no latch of the chip
    test::write_file(path, data);

    // Makes the chip differ from the file, $24 against $42, so a partly applied module would show
    // in the comparison below.
    store(TPI_DDRB, 0x24);
    store(TPI_DDRA, 0xff);
    store(TPI_PRA, PA_TALKER | PA_DAV | PA_EOI); // ATN pulled
    uint8_t before[TPI_REGISTERS];
    memcpy(before, machine_context.tpi->c_tpi, sizeof before);
    ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0) << "the rest of the machine comes back";
    EXPECT_EQ(memcmp(before, machine_context.tpi->c_tpi, sizeof before), 0);
    // ATN was pulled before the load and must still be: neither the refused module nor the load as
    // a whole may touch the computer's lines.
    EXPECT_EQ(ieee488_lines.atn, CPU) << "no line restored from the damaged module";
    int setting = 1;
    ASSERT_EQ(resources_get_int("IEEE488", &setting), 0);
    EXPECT_EQ(setting, 0) << "the interface did not come back";
}

// --- directory reads

TEST_F(TpiIeee488, VirtualDriveAnswersADirectoryReadOnTheTrapLevel)
{
    // Set before boot(), so the machine starts with the virtual drives on the bus.
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    boot(DRIVE_TYPE_NONE);
    const std::string image = dir_->file("trap.d80");
    ASSERT_EQ(vdrive_internal_create_format_disk_image(image.c_str(), "TRAP LEVEL,TL", DISK_IMAGE_TYPE_D80), 0);
    ASSERT_EQ(attach_disk_image(8, image.c_str()), 0);
    const std::vector<uint8_t> bytes = read_directory();
    const std::string text(bytes.begin(), bytes.end());
    // Guards the indexing below, from the front and from the back, against a listing that broke
    // off early.
    ASSERT_GE(bytes.size(), 8u) << text;
    EXPECT_EQ(bytes[0], 0x01) << "loaded at $0401";
    EXPECT_EQ(bytes[1], 0x04);
    // The listing pads the disk name with spaces to 16 characters: the ten of the name are
    // followed by six.
    EXPECT_NE(text.find("\"TRAP LEVEL      \" TL"), std::string::npos) << text;
    EXPECT_NE(text.find("BLOCKS FREE."), std::string::npos) << text;
    EXPECT_EQ(bytes[bytes.size() - 1], 0) << "the listing ends with an empty link";
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(ieee488_lines.atn | ieee488_lines.dav | ieee488_lines.nrfd | ieee488_lines.ndac, 0)
        << "every line released after UNTALK";
}

// A reset in the middle of a transfer is the bus's interface clear: the
// virtual drive lets go of every line and forgets it was addressed, and a
// half-sent file name is dropped, so the next directory read works.
TEST_F(TpiIeee488, AResetInATransferLeavesTheBusAtRestAndNoDeviceAddressed)
{
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    boot(DRIVE_TYPE_NONE);
    const std::string image = dir_->file("reset.d80");
    ASSERT_EQ(vdrive_internal_create_format_disk_image(image.c_str(), "RESET,RS", DISK_IMAGE_TYPE_D80), 0);
    ASSERT_EQ(attach_disk_image(8, image.c_str()), 0);
    using Self = std::remove_pointer_t<decltype(this)>;
    // Each case stops a transfer at a chosen point. The steps are plain function pointers, so the
    // test is passed in as t. It has the type of the test class itself because protected members
    // of the fixture cannot be reached through a pointer to the base class.
    const struct {
        const char *name;
        const char *state; // of the emulated devices before the reset
        void (*transfer)(Self *t);
    } cases[] = {
        {"a name half sent", "In1",
         [](Self *t) {
             t->become_talker(true);
             EXPECT_TRUE(t->send(0x28));
             EXPECT_TRUE(t->send(0xf0));
             t->set_atn(false);
             // Sent without EOI, so the drive still waits for the rest of the name.
             EXPECT_TRUE(t->send('A'));
         }},
        {"a byte offered by the drive", "Out1a",
         [](Self *t) {
             t->become_talker(true);
             EXPECT_TRUE(t->send(0x28));
             EXPECT_TRUE(t->send(0xf0));
             t->set_atn(false);
             EXPECT_TRUE(t->send('$', true));
             t->set_atn(true);
             EXPECT_TRUE(t->send(0x3f));
             EXPECT_TRUE(t->send(0x48));
             EXPECT_TRUE(t->send(0x60));
             t->become_listener();
             t->set_atn(false);
             // Releases NRFD and goes no further. The drive puts its byte out and pulls DAV, but
             // the byte is never accepted, so the reset finds the drive holding lines.
             t->store(TPI_PRA, static_cast<uint8_t>(t->pa_ | PA_NRFD)); // ready
         }},
    };
    for (const auto &c : cases) {
        c.transfer(this);
        // Makes sure that the transfer really stopped where the case means it to; otherwise the
        // reset would have nothing to undo.
        ASSERT_STREQ(ieee488_device_state_name(), c.state) << c.name;
        machine_c128_reset();
        EXPECT_STREQ(ieee488_device_state_name(), "WaitATN") << c.name;
        EXPECT_EQ(ieee488_lines.atn | ieee488_lines.dav | ieee488_lines.nrfd | ieee488_lines.ndac | ieee488_lines.eoi, 0)
            << c.name;
        EXPECT_EQ(ieee488_bus_data, 0xff) << c.name;
        // A full directory read is the real proof. A leftover "A" would be joined to the "$" and
        // ask for another file, and a drive still addressed would upset the handshake.
        const std::vector<uint8_t> bytes = read_directory();
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("\"RESET           \" RS"), std::string::npos) << c.name << ": " << text;
    }
}

// An 8050 with a D80 whose first directory block holds two files, running
// the test DOS; the bytes the DOS sends for "$": the disk name and the two
// file names, each ended by a carriage return.
std::vector<uint8_t> TpiIeee488::start_8050()
{
    boot(DRIVE_TYPE_8050);
    EXPECT_NE(drive_context[0], nullptr);
    // An empty result tells the caller that there is no drive. Both callers stop on it, since the
    // later steps need the drive's context.
    if (!drive_context[0] || drive_context[0]->type != DRIVE_TYPE_8050) {
        ADD_FAILURE() << "no 8050: the interface offers no IEEE-488 bus";
        return {};
    }
    const std::string image = dir_->file("disk.d80");
    EXPECT_EQ(vdrive_internal_create_format_disk_image(image.c_str(), "TPI DIRECTORY,TP", DISK_IMAGE_TYPE_D80), 0);
    // The image is changed in memory and written back before it is attached, so the drive sees the
    // finished directory.
    std::string data = test::read_file(image);
    // two files in the first directory block, in entries 0 and 3
    const size_t dir = d80_offset(39, 1);
    const struct {
        int entry;
        uint8_t type;
        const char *name;
    } files[] = {{0, 0x82, "FIRST"}, {3, 0x81, "SECOND FILE"}};
    // The disk name is the 16 bytes from offset 6 of the header block at track 39, sector 0, its
    // padding included. It is taken from the image, so the expected bytes follow whatever the
    // formatter wrote.
    std::vector<uint8_t> expected(data.begin() + static_cast<long>(d80_offset(39, 0)) + 6,
                                  data.begin() + static_cast<long>(d80_offset(39, 0)) + 22);
    EXPECT_EQ(std::string(expected.begin(), expected.begin() + 13), "TPI DIRECTORY");
    expected.push_back(0x0d);
    for (const auto &f : files) {
        // Directory entries are 32 bytes long, with the type at offset 2 and the name at offset 5,
        // filled up to 16 with $A0. Entry 3 starts at byte 96, its type is at 98 and its name
        // begins at 101. Entries 1 and 2 stay empty, so the DOS has to skip them.
        const size_t e = dir + 32 * static_cast<size_t>(f.entry);
        data[e + 2] = static_cast<char>(f.type);
        for (size_t i = 0; i < 16; i++) {
            const uint8_t c = i < strlen(f.name) ? static_cast<uint8_t>(f.name[i]) : 0xa0;
            data[e + 5 + i] = static_cast<char>(c);
            expected.push_back(c);
        }
        // Each name gives 17 bytes with its carriage return, so the whole answer is 3 * 17 = 51
        // bytes.
        expected.push_back(0x0d);
    }
    test::write_file(image, data);
    EXPECT_EQ(attach_disk_image(8, image.c_str()), 0);
    // Waits for the disk controller to come up, for at most 200 * 1000 cycles. The state is
    // checked after the loop, because the loop also ends when the time is used up.
    for (int i = 0; i < 200 && fdc_context(0)->state != FDC_STATE_RUNNING; i++) {
        run(1000);
    }
    EXPECT_EQ(fdc_context(0)->state, FDC_STATE_RUNNING);
    run(70000); // the disk-change passes
    return expected;
}

TEST_F(TpiIeee488, An8050AnswersADirectoryReadThroughTheTpi)
{
    const std::vector<uint8_t> expected = start_8050();
    ASSERT_FALSE(expected.empty());
    // Exact equality: a lost or doubled byte in the handshake fails as much as a wrong one, and so
    // does an EOI at the wrong place.
    EXPECT_EQ(read_directory(), expected);
    // Gives the drive time to act on UNTALK and to let go of its lines before they are checked.
    run(1000);
    EXPECT_EQ(ieee488_lines.atn | ieee488_lines.dav | ieee488_lines.nrfd | ieee488_lines.ndac, 0)
        << "every line released after UNTALK";
}

// The same read by the 8502 running a program of ours from $1000.
TEST_F(TpiIeee488, An8050AnswersADirectoryReadToAProgramOfTheComputer)
{
    const std::vector<uint8_t> expected = start_8050();
    ASSERT_FALSE(expected.empty());
    const std::string program = test::read_file(std::string(NUBO_TPI_TEST_ROMS_DIR) + "/ieeedir");
    ASSERT_FALSE(program.empty());
    mmu_store(0xd500, 0x00); // bank 15: RAM 0 below $4000, the I/O at $D000
    memcpy(c128mem_ram + 0x1000, program.data(), program.size());
    // Cleared before the start, so that the wait below cannot end on an old value.
    c128mem_ram[0x0302] = 0; // the program sets it when done
    maincpu_regs.pc = 0x1000;
    // Only the interrupt disable flag is set, so no IRQ takes the processor out of the program,
    // and decimal mode is off.
    maincpu_regs.p = 0x04;
    // Two million cycles as the bound for a program that hangs; the loop ends on the flag or on
    // the clock, whichever comes first.
    const uint32_t limit = maincpu_clk + 2000000;
    while (!c128mem_ram[0x0302] && maincpu_clk < limit) {
        maincpu_run_passes(1);
    }
    // Ending on the clock leaves the flag at 0, and any other value than 1 is refused too. The
    // message gives the program counter to show where the program was.
    ASSERT_EQ(c128mem_ram[0x0302], 1) << "the program did not finish; it is at $" << std::hex << maincpu_regs.pc;
    // The program leaves the number of bytes at $0300, low byte first, and the bytes themselves
    // from $2000 on.
    const size_t count = c128mem_ram[0x0300] | (c128mem_ram[0x0301] << 8);
    // Keeps the copy below $4000 ($2000 + $2000), so a wrong count stops the test before the
    // memory is compared.
    ASSERT_LT(count, 0x2000u);
    EXPECT_EQ(std::vector<uint8_t>(c128mem_ram + 0x2000, c128mem_ram + 0x2000 + count), expected);
    run(1000);
    EXPECT_EQ(ieee488_lines.atn | ieee488_lines.dav | ieee488_lines.nrfd | ieee488_lines.ndac, 0)
        << "every line released after UNTALK";
}

} // namespace
