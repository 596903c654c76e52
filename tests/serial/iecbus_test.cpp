// The IEC bus lines (wired AND, unit modes, the computer's read and write
// functions) and the line-level IEC devices, driven through CIA2's port A by
// a harness that speaks the serial bus protocol as the KERNAL does.

#include "serial/iecbus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128.h"
#include "machine/cia2.h"
#include "machine/maincpu.h"
#include "serial/iecdevice.h"
#include "serial/serial.h"
#include "serial/fliplist.h"
#include "tests/serial/diskmachine.h"
#include "tests/serial/fakedevice.h"
#include "machine/c128mem.h"
#include "tests/support/testmachine.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

namespace {

using test::FakeDevice;

// --- the lines alone

class IecBus : public ::testing::Test {
protected:
    // The bus state is global and outlives a test, so each test starts from released lines and
    // cleared flags. The true drive and virtual device flags apply to the whole machine and are
    // set with unit 0, while drive type and IEC device are kept for each of the 16 units.
    void SetUp() override
    {
        iecbus_init();
        iec_install_update_ports();
        for (unsigned int kind : {IECBUS_STATUS_TRUEDRIVE, IECBUS_STATUS_VIRTUALDEVICES}) {
            iecbus_status_set(kind, 0, 0);
        }
        for (unsigned int unit = 0; unit < 16; unit++) {
            iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, 0);
            iecbus_status_set(IECBUS_STATUS_IECDEVICE, unit, 0);
        }
    }
    void TearDown() override { iecbus_init(); }
};

// The 0x85 that devices read is three released lines: bit 7 ATN, bit 2 CLK and bit 0 DATA. Later
// tests see single bits drop out of it, such as 0x84 with DATA pulled.
TEST_F(IecBus, StartsWithEveryLineReleased)
{
    const IecBusState *s = iec_get_bus_state();
    for (unsigned int unit = 0; unit < 16; unit++) {
        EXPECT_EQ(s->drive_bus[unit], 0xff);
        EXPECT_EQ(s->drive_data[unit], 0xff);
    }
    EXPECT_EQ(s->cpu_bus, 0xff);
    EXPECT_EQ(s->cpu_port, 0xff);
    EXPECT_EQ(iecbus_device_read(), 0x85);
}

// The written byte is the inverted port, so a set bit means a released line. Bit 3 (ATN) lands in
// bit 4 of cpu_bus, bit 4 (CLK) in bit 6 and bit 5 (DATA) in bit 7. Thus 0x38 gives 0x10 + 0x40 +
// 0x80 = 0xd0, and 0xc7, which has just the other bits set, gives 0.
TEST_F(IecBus, ComputerOutputMapsPortBitsToLines)
{
    struct Case {
        uint8_t written;
        uint8_t cpu_bus;
    };
    const Case cases[] = {
        {0xff, 0xd0}, {0x00, 0x00}, {0x08, 0x10}, {0x10, 0x40}, {0x20, 0x80}, {0x38, 0xd0}, {0xc7, 0x00},
    };
    for (const Case &c : cases) {
        iec_cpu_write(c.written);
        EXPECT_EQ(iec_get_bus_state()->cpu_bus, c.cpu_bus) << std::hex << int(c.written);
    }
}

TEST_F(IecBus, LinesAreTheWiredAndOfUnitsFourToEleven)
{
    // iec_cpu_write sets the computer's share of the lines; iec_update_ports then combines it with
    // the units' bytes, so the two go together before a read.
    iec_cpu_write(0x38); // all released
    iec_update_ports();
    EXPECT_EQ(iecbus_device_read(), 0x85);
    // units outside 4-11 are not on these lines
    EXPECT_EQ(iecbus_device_write(3, 0x00), 1);
    // Units 3 and 12 exist, so the write is accepted with 1, yet the lines stay at 0x85. Unit 16
    // is out of range and gives 0.
    EXPECT_EQ(iecbus_device_write(12, 0x00), 1);
    EXPECT_EQ(iecbus_device_read(), 0x85);
    EXPECT_EQ(iecbus_device_write(16, 0x00), 0) << "no such unit";

    EXPECT_EQ(iecbus_device_write(4, 0x40), 1); // DATA pulled
    EXPECT_EQ(iec_get_bus_state()->cpu_port & 0xc0, 0x40);
    EXPECT_EQ(iecbus_device_read(), 0x84);
    // Unit 11's byte has DATA set but CLK clear. ANDed with unit 4's 0x40 it leaves nothing: 0x40
    // & 0x80 = 0, so each unit holds one line down and neither can release the other's.
    iecbus_device_write(11, 0x80); // CLK pulled too
    EXPECT_EQ(iec_get_bus_state()->cpu_port & 0xc0, 0x00);
    EXPECT_EQ(iecbus_device_read(), 0x80);
    iec_cpu_write(0x30); // the computer pulls ATN
    iec_update_ports();
    EXPECT_EQ(iecbus_device_read(), 0x00);
}

// DATA, bit 7 of the line byte, also depends on bit 4 of the drive's port: it stays up only while
// that bit agrees with the ATN bit of cpu_bus. With ATN pulled, 0xff disagrees and pulls DATA
// (0x40), while 0xef agrees and lets it go (0xc0).
TEST_F(IecBus, DriveLineByteFollowsTheAtnAcknowledge)
{
    struct Case {
        uint8_t cpu;  // computer output written (inverted port)
        uint8_t port; // drive's inverted port
        uint8_t bus;  // its line byte
    };
    const Case cases[] = {
        // ATN released (cpu_bus bit 4 set)
        {0x38, 0xff, 0xc0},
        {0x38, 0xfd, 0x40}, // port bit 1 clear: DATA pulled
        {0x38, 0xf7, 0x80}, // port bit 3 clear: CLK pulled
        {0x38, 0xef, 0x40}, // acknowledge bit against a released ATN pulls DATA
        // ATN pulled: the acknowledge bit releases DATA only when set
        {0x30, 0xff, 0x40},
        {0x30, 0xef, 0xc0},
    };
    for (const Case &c : cases) {
        // The computer's byte goes first so that the drive's line byte is worked out against this
        // case's ATN level and not the previous one. Drive index 0 is unit 8.
        iec_cpu_write(c.cpu);
        iec_drive_write(c.port, 0);
        EXPECT_EQ(iec_get_bus_state()->drive_bus[8], c.bus) << std::hex << int(c.cpu) << " " << int(c.port);
        EXPECT_EQ(iec_get_bus_state()->drive_data[8], c.port);
    }
}

// The index packs the four flags: 8 true drive, 4 drive type, 2 IEC device, 1 virtual devices. The
// IEC device bit gives mode 2 whatever the rest say; without it, mode 1 needs both 8 and 4. So 12
// gives 1, 14 gives 2 and 8 gives 0, and bit 0 never changes the result.
TEST_F(IecBus, SixteenEntryModeTable)
{
    const int expected[16] = {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2};
    for (unsigned int index = 0; index < 16; index++) {
        iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, index & 8);
        iecbus_status_set(IECBUS_STATUS_DRIVETYPE, 8, index & 4);
        iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, index & 2);
        iecbus_status_set(IECBUS_STATUS_VIRTUALDEVICES, 0, index & 1);
        EXPECT_EQ(iecbus_unit_mode(8), expected[index]) << index;
        EXPECT_EQ(iecbus_unit_mode(9), (index & 8) ? 0 : 0);
    }
}

// With no other unit pulling, CLK written in bit 4 comes back in bit 6 and DATA written in bit 5
// comes back in bit 7. The 0x08 case reads 0 because ATN has no place in the result.
TEST_F(IecBus, WithNothingOnTheLinesTheComputerReadsItsOwnOutputs)
{
    struct Case {
        uint8_t written;
        uint8_t read;
    };
    const Case cases[] = {{0x30, 0xc0}, {0x20, 0x80}, {0x10, 0x40}, {0x00, 0x00}, {0x08, 0x00}};
    for (const Case &c : cases) {
        iecbus_callback_write(c.written, 100);
        EXPECT_EQ(iecbus_callback_read(100), c.read) << std::hex << int(c.written);
    }
}

std::vector<int> atn_levels;
void record_atn(DriveContext *drive, int level)
{
    (void)drive;
    // The hook is a plain function pointer and can carry no test object, hence the vector at
    // namespace scope. Level 1 means ATN was pulled, 0 that it was released.
    atn_levels.push_back(level);
}

// drive as a true 1541 on unit 8, its ATN edges recorded.
void plug_true_drive(DriveContext &drive)
{
    // The context belongs to the calling test's stack frame while drive_context and the ATN hook
    // are global. A caller has to set both back to null before it returns, or later bus accesses
    // would follow a dangling pointer.
    drive.enabled = 1;
    drive.type = DRIVE_TYPE_1541;
    drive_context[0] = &drive;
    iecbus_drive_atn_signal = record_atn;
    atn_levels.clear();
    machine_bus_status_truedrive_set(1);
    machine_bus_status_drivetype_set(8, 1);
}

TEST_F(IecBus, SingleTrueDriveSeesAtnEdgesAndAnswersThroughItsPort)
{
    DriveContext drive{};
    plug_true_drive(drive);
    EXPECT_EQ(iecbus_unit_mode(8), IECBUS_MODE_TRUEDRIVE);

    // 0xfd clears port bit 1, so the drive holds DATA down until 0xff is written. The read at
    // clock 130 therefore gives CLK alone, 0x40, and the one at 140 gives both lines, 0xc0.
    iec_drive_write(0xfd, 0); // the drive pulls DATA
    iecbus_callback_write(0x30, 100); // ATN pulled
    iecbus_callback_write(0x30, 110); // no edge
    iecbus_callback_write(0x38, 120); // released
    EXPECT_EQ(atn_levels, (std::vector<int>{1, 0}));
    EXPECT_EQ(iecbus_callback_read(130), 0x40) << "DATA low, CLK high";
    iec_drive_write(0xff, 0);
    EXPECT_EQ(iecbus_callback_read(140), 0xc0);

    // only drive 9: the same single-drive functions serve it
    machine_bus_status_drivetype_set(8, 0);
    machine_bus_status_drivetype_set(9, 1);
    drive_context[1] = &drive;
    drive_context[0] = nullptr;
    atn_levels.clear();
    // ATN was left released by the write at clock 120, so this write is a real edge. Without that
    // the list would stay empty.
    iecbus_callback_write(0x30, 150);
    EXPECT_EQ(atn_levels, (std::vector<int>{1}));

    machine_bus_status_truedrive_set(0);
    machine_bus_status_drivetype_set(9, 0);
    drive_context[1] = nullptr;
    iecbus_drive_atn_signal = nullptr;
}

TEST_F(IecBus, UndumpSetsTheLinesWithoutAnAtnEdge)
{
    DriveContext drive{};
    plug_true_drive(drive);

    // Undump has to record the level as well as drive the lines. If the old released level were
    // kept, the 0x30 written next would look like a fresh edge and the drive would get an ATN
    // signal that never happened.
    iecbus_cpu_undump(0x30); // ATN pulled in the snapshot
    EXPECT_EQ(iec_get_bus_state()->cpu_bus & 0x10, 0);
    EXPECT_EQ(iecbus_device_read() & 0x80, 0) << "the devices see ATN at once";
    iecbus_callback_write(0x30, 100);
    EXPECT_TRUE(atn_levels.empty()) << "the restored state is no edge";
    iecbus_callback_write(0x38, 110);
    EXPECT_EQ(atn_levels, (std::vector<int>{0}));

    machine_bus_status_truedrive_set(0);
    machine_bus_status_drivetype_set(8, 0);
    drive_context[0] = nullptr;
    iecbus_drive_atn_signal = nullptr;
}

TEST_F(IecBus, TheIeeeCartridgeAddsItsBus)
{
    // The active cartridge type is global, so it is put back at the end for the tests that follow.
    // The expected 3 is the usual 1 with one more bit set.
    int saved = cartridge_active_type;
    cartridge_active_type = -11;
    EXPECT_EQ(machine_bus_types(), 3);
    cartridge_active_type = CARTRIDGE_NONE;
    EXPECT_EQ(machine_bus_types(), 1);
    cartridge_active_type = saved;
}

// This is the case of index 14 in the mode table, reached through the machine's own setters for
// the true drive and drive type flags.
TEST_F(IecBus, AnIecDeviceWinsOverTheTrueDrive)
{
    machine_bus_status_truedrive_set(1);
    machine_bus_status_drivetype_set(8, 1);
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, 1);
    EXPECT_EQ(iecbus_unit_mode(8), IECBUS_MODE_IECDEVICE);
    machine_bus_status_truedrive_set(0);
    machine_bus_status_drivetype_set(8, 0);
}

// --- line-level devices on the machine's CIA2

// The computer's side of the serial bus protocol, on CIA2 port A: bit 3
// pulls ATN, bit 4 CLK, bit 5 DATA; bits 6 and 7 read CLK and DATA.
class Harness {
public:
    // Data direction 0x3f makes bits 0 to 5 outputs and leaves 6 and 7 as inputs for CLK and DATA.
    // In this port a set bit pulls its line, the opposite of the byte given to iec_cpu_write, so
    // 0x03 starts with ATN, CLK and DATA released.
    void start()
    {
        cia2_store(0xdd02, 0x3f);
        out = 0x03;
        cia2_store(0xdd00, out);
    }

    // No CPU runs in these tests; time passes only because the harness adds cycles here. With
    // rebase set, the clock guard gets its chance to move the clock back after each step, so a
    // test must not assume that maincpu_clk only grows.
    void tick(unsigned int cycles = 10)
    {
        maincpu_clk += cycles;
        if (rebase) {
            clock_guard_prevent_overflow(main_clock_guard);
        }
    }

    // Time moves before the write, so two changes never share a clock value. Only the one bit
    // changes in the kept copy, which leaves the other lines as they were.
    void pull(uint8_t bit, bool on)
    {
        tick();
        out = on ? static_cast<uint8_t>(out | bit) : static_cast<uint8_t>(out & ~bit);
        cia2_store(0xdd00, out);
    }
    void atn(bool low) { pull(0x08, low); }
    void clk(bool low) { pull(0x10, low); }
    void data(bool low) { pull(0x20, low); }

    // Each look at the lines costs 10 cycles, which is why the polling loops count in tens: a
    // limit of 200 us is 20 looks.
    uint8_t lines()
    {
        tick();
        return cia2_read(0xdd00);
    }
    bool clk_high() { return lines() & 0x40; }
    bool data_high() { return lines() & 0x80; }

    // Polls for up to the microseconds (about a cycle each); false on time-out.
    bool wait_clk(bool high, unsigned int us = 5000)
    {
        for (unsigned int t = 0; t < us; t += 10) {
            if (clk_high() == high) {
                return true;
            }
        }
        return false;
    }
    bool wait_data(bool high, unsigned int us = 5000)
    {
        for (unsigned int t = 0; t < us; t += 10) {
            if (data_high() == high) {
                return true;
            }
        }
        return false;
    }
    // Reads the port all the way through instead of adding the time in one go, because the devices
    // get to act on their timers when the port is accessed.
    void wait(unsigned int us)
    {
        for (unsigned int t = 0; t < us; t += 10) {
            lines();
        }
    }

    // The talker's byte: false when nobody acknowledges it.
    bool send(uint8_t byte, bool eoi)
    {
        // Releasing CLK offers the byte, and the listener accepts by releasing DATA. The harness
        // must not be holding DATA itself here, or the wait can only time out.
        clk(false); // ready to send
        if (!wait_data(true)) {
            return false; // no listener ready
        }
        if (eoi) {
            // no CLK within 200 us: the listener answers with a DATA pulse
            if (!wait_data(false, 1000) || !wait_data(true, 1000)) {
                return false;
            }
        }
        // Bits go out lowest first, and a 1 is a released DATA line, hence the negation. DATA
        // changes while CLK is low and is read while CLK is high. For 'F', 0x46, the line goes
        // low, high, high, low, low, low, high, low.
        for (int bit = 0; bit < 8; bit++) {
            clk(true);
            data(!((byte >> bit) & 1));
            wait(60);
            clk(false);
            wait(60);
        }
        // The harness lets go of DATA first, so a low DATA afterwards can only be the listener's
        // acknowledge. CLK stays pulled on return, which keeps the listener waiting until the next
        // byte is offered.
        clk(true);
        data(false);
        return wait_data(false, 1000);
    }

    // A byte under ATN; false without an acknowledge.
    bool attention(std::vector<uint8_t> bytes, bool release = true)
    {
        // With CLK and DATA set up like this, a low DATA means that some device noticed ATN, not
        // that the addressed unit exists. A missing unit shows up later, as a byte that send finds
        // unacknowledged.
        atn(true);
        clk(true);
        data(false);
        if (!wait_data(false, 1000)) {
            atn(false);
            return false;
        }
        wait(1000);
        bool ok = true;
        // Once a byte fails, the short circuit skips the rest, so a secondary address is never
        // sent after a refused primary one.
        for (uint8_t b : bytes) {
            ok = ok && send(b, false);
        }
        // After TALK the caller passes release = false, because ATN must stay low until turnaround
        // has taken DATA and let go of CLK.
        if (release) {
            atn(false);
            wait(20); // the devices see ATN rise at the next access
        }
        return ok;
    }

    // Becomes the listener after TALK: DATA pulled, CLK released, the device
    // takes CLK.
    bool turnaround()
    {
        // DATA goes down before ATN comes up, so the new talker finds a listener that is present
        // but not yet ready. As the harness has released CLK, a low CLK afterwards comes from the
        // device.
        data(true);
        clk(false);
        atn(false);
        return wait_clk(false);
    }

    // The listener's byte; eoi tells whether the talker signalled the last.
    bool receive(uint8_t *byte, bool *eoi, bool acknowledge = true)
    {
        *eoi = false;
        // A high CLK says that the talker has a byte to send. DATA is normally still pulled from
        // turnaround or from the last acknowledge, and releasing it is what starts the byte.
        if (!wait_clk(true)) {
            return false;
        }
        data(false); // ready for data
        // An ordinary byte begins with CLK pulled soon after DATA is released. Silence for 200 us
        // marks the last byte; the 60 us pulse on DATA confirms it, and only then does the talker
        // go on to the bits.
        if (!wait_clk(false, 200)) {
            *eoi = true;
            data(true);
            wait(60);
            data(false);
            if (!wait_clk(false)) {
                return false;
            }
        }
        uint8_t value = 0;
        // DATA is valid while CLK is high, and the bits arrive lowest first, so bit n adds 1 << n.
        // The last wait leaves CLK low at the end of the byte.
        for (int bit = 0; bit < 8; bit++) {
            if (!wait_clk(true, 1000)) {
                return false;
            }
            if (data_high()) {
                value = static_cast<uint8_t>(value | (1 << bit));
            }
            if (!wait_clk(false, 1000)) {
                return false;
            }
        }
        // The acknowledge leaves DATA pulled, which also tells the talker that the next byte must
        // wait. Without it DATA stays released and the talker sees nobody answer, though the byte
        // read is still handed back.
        if (acknowledge) {
            data(true);
        }
        *byte = value;
        return true;
    }

    // Last value stored to port A, kept so that one line can be changed without disturbing the
    // others.
    uint8_t out = 0;
    // Lets the clock guard run on each tick; off unless a test wants the clock to be moved back in
    // the middle of a transfer.
    bool rebase = false;
};

class IecDevices : public ::testing::Test {
protected:
    // The fake device is attached before the resource turns the IEC device on, and the harness
    // releases the lines last, when everything that reacts to a port write is in place.
    void SetUp() override
    {
        test::WholeMachine::register_all();
        main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        serial_device_table_init();
        iec_install_update_ports();
        FakeDevice::reset();
        ASSERT_EQ(FakeDevice::attach(8), 0);
        ASSERT_EQ(resources_set_int("IECDevice8", 1), 0);
        maincpu_clk = 1000;
        harness.start();
    }
    void TearDown() override
    {
        resources_set_int("IECDevice8", 0);
        serial_shutdown();
        test::WholeMachine::shut_down();
    }

    Harness harness;
};

TEST_F(IecDevices, EnablingTheDeviceMakesTheUnitAnIecDevice)
{
    EXPECT_EQ(iecbus_unit_mode(8), IECBUS_MODE_IECDEVICE);
    EXPECT_TRUE(iecdevice_get(8)->enabled);
    ASSERT_EQ(resources_set_int("IECDevice8", 0), 0);
    EXPECT_EQ(iecbus_unit_mode(8), IECBUS_MODE_NONE);
    EXPECT_FALSE(iecdevice_get(8)->enabled);
    // The unit number travels as the value of the pointer argument; nothing is dereferenced.
    EXPECT_EQ(iecdevice_set_enabled(1, reinterpret_cast<void *>(7)), -1) << "unit 7 has none";
}

TEST_F(IecDevices, LoadsAThreeByteFileWithEoi)
{
    FakeDevice::file = "XYZ";
    // The command bytes are those of the serial bus: 0x20 + unit is LISTEN, 0x40 + unit TALK, 0x3f
    // UNLISTEN and 0x5f UNTALK. A secondary of 0xf0 opens channel 0, 0x60 selects it for data and
    // 0xe0 closes it.
    ASSERT_TRUE(harness.attention({0x28, 0xf0}));
    ASSERT_TRUE(harness.send('F', true));
    ASSERT_TRUE(harness.attention({0x3f}));
    EXPECT_EQ(FakeDevice::joined(), "open F 1 0; flush 0");

    // the transfer runs across a rebase of the main clock
    maincpu_clk = main_clock_guard->limit - 4000;
    harness.rebase = true;
    FakeDevice::calls.clear();
    ASSERT_TRUE(harness.attention({0x48, 0x60}, false));
    ASSERT_TRUE(harness.turnaround());
    std::string got;
    std::vector<bool> eois;
    for (int i = 0; i < 3; i++) {
        uint8_t byte = 0;
        bool eoi = false;
        ASSERT_TRUE(harness.receive(&byte, &eoi)) << "byte " << i;
        got += static_cast<char>(byte);
        eois.push_back(eoi);
    }
    // The clock only moves forward by itself, so a value below the starting point proves that the
    // guard took something off.
    EXPECT_LT(maincpu_clk, main_clock_guard->limit - 4000) << "the clock was rebased";
    EXPECT_EQ(got, "XYZ");
    EXPECT_EQ(eois, (std::vector<bool>{false, false, true}));
    // Three gets for three bytes: the device learns that 'Z' is the last together with the byte
    // itself, which lets it signal EOI without asking for a fourth.
    EXPECT_EQ(FakeDevice::joined(), "flush 0; listen 0; get 0; get 0; get 0");
    harness.wait(100);
    EXPECT_FALSE(iecdevice_get(8)->flags & IECDEVICE_FLAG_TALK) << "the talker stops after EOI";
    EXPECT_EQ(iec_get_bus_state()->drive_bus[8], 0xc0);

    // The last receive left DATA pulled as its acknowledge, so the line is given back before the
    // harness turns talker again.
    harness.data(false);
    FakeDevice::calls.clear();
    ASSERT_TRUE(harness.attention({0x5f}));
    ASSERT_TRUE(harness.attention({0x28, 0xe0}));
    ASSERT_TRUE(harness.attention({0x3f}));
    EXPECT_EQ(FakeDevice::joined(), "close 0; listen 0");
}

TEST_F(IecDevices, AnotherUnitsListenLeavesTheDeviceOffTheBus)
{
    EXPECT_FALSE(harness.attention({0x29})) << "nobody on unit 9 answers";
    harness.wait(200);
    // The device has to follow the attention sequence even when another unit is meant, so what
    // counts is that it clears its flags and lets both lines go afterwards (0xc0).
    const IecDevice *d = iecdevice_get(8);
    EXPECT_EQ(d->state, IECDEVICE_STATE_NOT_ADDRESSED);
    EXPECT_EQ(d->flags & (IECDEVICE_FLAG_ATN | IECDEVICE_FLAG_LISTEN | IECDEVICE_FLAG_TALK), 0);
    EXPECT_EQ(iec_get_bus_state()->drive_bus[8], 0xc0);
    EXPECT_TRUE(FakeDevice::calls.empty());
}

TEST_F(IecDevices, UnacknowledgedByteMakesTheTalkerRetry)
{
    FakeDevice::file = "Q";
    ASSERT_TRUE(harness.attention({0x28, 0xf0}));
    ASSERT_TRUE(harness.send('F', true));
    ASSERT_TRUE(harness.attention({0x3f}));
    ASSERT_TRUE(harness.attention({0x48, 0x60}, false));
    ASSERT_TRUE(harness.turnaround());
    uint8_t byte = 0;
    bool eoi = false;
    ASSERT_TRUE(harness.receive(&byte, &eoi, false)) << "the bits, without the acknowledge";
    EXPECT_EQ(byte, 'Q');
    EXPECT_TRUE(eoi);

    // The unacknowledged receive ended with CLK low and DATA released. The limits sit a little
    // under the nominal times because the harness sees a change only in steps of 10 cycles, and
    // part of the wait may have passed before this point.
    uint32_t start = maincpu_clk;
    ASSERT_TRUE(harness.wait_clk(true, 2000)) << "the talker lets go";
    EXPECT_GE(maincpu_clk - start, 950u) << "after 1000 us";
    start = maincpu_clk;
    ASSERT_TRUE(harness.wait_clk(false, 500)) << "and pulls CLK again";
    EXPECT_GE(maincpu_clk - start, 90u) << "100 us later";
    EXPECT_EQ(iecdevice_get(8)->state, 25);
    EXPECT_TRUE(iecdevice_get(8)->flags & IECDEVICE_FLAG_TALK);

    harness.data(true); // the acknowledge comes at last
    harness.wait(20);
    EXPECT_EQ(iecdevice_get(8)->state, 3) << "ready for the next byte";
}

TEST_F(IecDevices, ClockRebaseMovesRunningTimersOnly)
{
    harness.atn(true);
    harness.lines(); // the device sees ATN and starts its 100 us wait
    const IecDevice *d = iecdevice_get(8);
    ASSERT_NE(d->timer, 0u);
    uint32_t before = d->timer;
    ASSERT_EQ(iecdevice_get(9)->timer, 0u);
    // Timers hold absolute clock values, so they drop by the same 500 as the clock and keep their
    // distance from it. Zero stands for a timer that is not running; subtracting from it would
    // wrap to a huge value that looks like a running one.
    iecdevice_clock_overflow(500, nullptr);
    EXPECT_EQ(d->timer, before - 500);
    EXPECT_EQ(iecdevice_get(9)->timer, 0u) << "a zero timer stays zero";
}

TEST_F(IecDevices, RefusedByteStopsTheListenerAndKeepsItsStatus)
{
    // channel 2 and the command channel both refuse a data byte
    FakeDevice::put_result = 0x05;
    const IecDevice *d = iecdevice_get(8);
    // The low four bits of the secondary address pick the status entry: 0x62 is channel 2 and 0x6f
    // is channel 15, the command channel. The entries checked after the reset are these two.
    for (uint8_t secondary : {0x62, 0x6f}) {
        ASSERT_TRUE(harness.attention({0x28, secondary}));
        EXPECT_FALSE(harness.send('X', false)) << "no acknowledge";
        EXPECT_EQ(d->state, IECDEVICE_STATE_NOT_ADDRESSED);
        EXPECT_EQ(d->status[secondary & 0x0f], 0x05);
        // A failed send returns with CLK still pulled, so it is released before the next
        // attention.
        harness.clk(false);
    }

    harness.atn(true);
    harness.lines();
    EXPECT_EQ(iec_get_bus_state()->drive_bus[8], 0x40) << "acknowledged ATN";
    serial_reset();
    EXPECT_EQ(iec_get_bus_state()->drive_bus[8], 0xc0);
    EXPECT_EQ(d->flags, 0);
    EXPECT_EQ(d->timer, 0u);
    EXPECT_EQ(d->status[2], 0) << "data channels start over";
    EXPECT_EQ(d->status[15], 0x05) << "the command channel keeps its status";
}

// --- the devices in a snapshot

// A snapshot file holding what `write` writes.
template <typename Write> std::string snapshot_file(const test::TempDir &dir, const char *name, Write write)
{
    // The file is complete only once snapshot_close has succeeded, so the path is returned after
    // that. Using a name again in the same directory replaces the earlier file.
    const std::string path = dir.file(name);
    Snapshot *s = snapshot_create(path.c_str(), 0, 0, "C128");
    EXPECT_NE(s, nullptr);
    write(s);
    EXPECT_EQ(snapshot_close(s), 0);
    return path;
}

int read_devices(const std::string &path)
{
    Snapshot *s = snapshot_open(path.c_str(), nullptr, nullptr, "C128");
    EXPECT_NE(s, nullptr);
    int result = iecdevice_snapshot_read_module(s);
    snapshot_close(s);
    return result;
}

TEST_F(IecDevices, ASnapshotBetweenTwoBytesGoesOnWithTheListener)
{
    test::TempDir dir;
    ASSERT_TRUE(harness.attention({0x28, 0x61}));
    ASSERT_TRUE(harness.send('A', false));
    // A copy, since iecdevice_get returns a pointer to the live device, which the reset and the
    // read below both change.
    const IecDevice listening = *iecdevice_get(8);
    ASSERT_TRUE(listening.flags & IECDEVICE_FLAG_LISTEN);
    ASSERT_EQ(iec_get_bus_state()->drive_bus[8], 0x40) << "DATA held: busy with the byte";
    const std::string path = snapshot_file(dir, "d.vsf", [](Snapshot *s) {
        EXPECT_EQ(iecdevice_snapshot_write_module(s), 0);
    });

    // The reset releases DATA, so the 0x40 expected after the read can come only from the
    // snapshot: restoring the device must put its line byte back as well as its fields.
    serial_reset(); // a machine that knows nothing of the transfer
    ASSERT_EQ(iec_get_bus_state()->drive_bus[8], 0xc0);
    ASSERT_EQ(read_devices(path), 0);
    EXPECT_EQ(memcmp(iecdevice_get(8), &listening, sizeof listening), 0);
    EXPECT_EQ(iec_get_bus_state()->drive_bus[8], 0x40);
    FakeDevice::calls.clear();
    ASSERT_TRUE(harness.send('B', true)) << "the listener takes the next byte";
    ASSERT_TRUE(harness.attention({0x3f}));
    // 'B' is 0x42 and goes to channel 1 with no new LISTEN, so the restored device still knew its
    // role and its channel.
    EXPECT_EQ(FakeDevice::joined(), "put 42 1; listen 1");
}

TEST_F(IecDevices, BadOrMissingDeviceModulesChangeNothing)
{
    test::TempDir dir;
    ASSERT_TRUE(harness.attention({0x28, 0x61}));
    const std::string good = snapshot_file(dir, "g.vsf", [](Snapshot *s) {
        EXPECT_EQ(iecdevice_snapshot_write_module(s), 0);
    });
    // The good snapshot holds a listening device, and UNLISTEN now makes the live one differ from
    // it. A failed read that had already copied part of the module would show up against this idle
    // state.
    ASSERT_TRUE(harness.attention({0x3f}));
    const IecDevice idle = *iecdevice_get(8);
    const uint8_t lines = iec_get_bus_state()->drive_bus[8];

    struct Case {
        const char *what;
        uint8_t major, minor;
        size_t bytes; // of the 16 units' 28 bytes each
        int result;
    };
    // A full module has 16 * 28 = 448 bytes. A missing module is no error and gives 0; 447 bytes,
    // or a higher minor or major number, give -1. In all four cases the device and its lines must
    // stay as they were.
    const Case cases[] = {
        {"no module", 0, 0, 0, 0},
        {"short by a byte", 0, 0, 16 * 28 - 1, -1},
        {"a newer version", 0, 1, 16 * 28, -1},
        {"a newer major version", 1, 0, 16 * 28, -1},
    };
    const std::string data = test::read_file(good);
    for (const Case &c : cases) {
        const std::string path = snapshot_file(dir, "b.vsf", [&](Snapshot *s) {
            if (c.bytes == 0) {
                return;
            }
            SnapshotModule *m = snapshot_module_create(s, "IECDEVICE", c.major, c.minor);
            ASSERT_NE(m, nullptr);
            // the good module's contents: they follow the file and module headers
            const size_t start = data.size() - 16 * 28;
            EXPECT_EQ(snapshot_module_write_byte_array(
                          m, reinterpret_cast<const uint8_t *>(data.data()) + start, c.bytes), 0);
            EXPECT_EQ(snapshot_module_close(m), 0);
        });
        test::DebugCapture capture;
        EXPECT_EQ(read_devices(path), c.result) << c.what;
        EXPECT_EQ(memcmp(iecdevice_get(8), &idle, sizeof idle), 0) << c.what;
        EXPECT_EQ(iec_get_bus_state()->drive_bus[8], lines) << c.what;
    }

    // a unit whose device is off in this machine is left alone
    ASSERT_EQ(resources_set_int("IECDevice8", 0), 0);
    // The same file that holds a listening unit 8 now reads with success but has no effect, as the
    // resource decides whether the device is on and the snapshot does not.
    ASSERT_EQ(read_devices(good), 0);
    EXPECT_FALSE(iecdevice_get(8)->enabled);
    EXPECT_EQ(iec_get_bus_state()->drive_bus[8], 0xc0);
    // and with no device on, no module is written
    const std::string none = snapshot_file(dir, "n.vsf", [](Snapshot *s) {
        EXPECT_EQ(iecdevice_snapshot_write_module(s), 0);
    });
    Snapshot *s = snapshot_open(none.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(snapshot_module_open(s, "IECDEVICE", nullptr, nullptr), nullptr);
    snapshot_close(s);
}

// --- a sender of our own: the KERNAL's serial routines in 6502 code

// tests/machine/c64mode.s sends the bus job at $0A00 as the KERNAL's LISTEN,
// SECOND, CIOUT (a byte held back, the last with EOI) and UNLISTEN do.
class IecSender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper leaves only the helper, so the wrapper is needed to stop
        // the setup here too.
        ASSERT_NO_FATAL_FAILURE(serialtest::start_machine_with_disks(true));
        iec_install_update_ports();
    }
    void TearDown() override
    {
        resources_set_int("IECDevice8", 0);
        attach_detach_all_at_shutdown();
        attach_shutdown();
        fliplist_shutdown();
        serial_shutdown();
        test::WholeMachine::shut_down();
    }

    // Runs the job from the reset; false when the program did not finish it.
    bool send(const std::vector<uint8_t> &job)
    {
        // The program is loaded before the mode byte and the job are stored, so that loading
        // cannot overwrite them. The job must end with END, as its length is not passed on.
        if (!test::load_test_program("c64mode")) {
            return false;
        }
        c128mem_ram[0x2003] = 2; // the bus job, then the idle loop
        memcpy(c128mem_ram + 0x0a00, job.data(), job.size());
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        // The pass limit turns a hung bus handshake into a failed test instead of an endless loop.
        // The program reports through $FB, and 10 or more counts as finished.
        for (unsigned int pass = 0; pass < 2000000; pass++) {
            maincpu_run_passes(1);
            if (c128mem_ram[0xfb] >= 10) {
                return true;
            }
        }
        return false;
    }

    test::TempDir dir;
};

// Codes of the job, which have to match what the 6502 program expects. LISTEN, SECOND and CIOUT
// are each followed by one operand byte; UNLISTEN and END stand alone.
enum : uint8_t { END = 0, LISTEN = 1, SECOND = 2, CIOUT = 3, UNLISTEN = 4 };

// Every character becomes its own CIOUT pair, so "HI" is stored as 3, 0x48, 3, 0x49.
void add_text(std::vector<uint8_t> &job, const std::string &text)
{
    for (char c : text) {
        job.push_back(CIOUT);
        job.push_back(static_cast<uint8_t>(c));
    }
}

TEST_F(IecSender, PrintedBytesReachTheDeviceAsSent)
{
    FakeDevice::reset();
    ASSERT_EQ(FakeDevice::attach(8), 0);
    ASSERT_EQ(resources_set_int("IECDevice8", 1), 0);
    std::vector<uint8_t> job = {LISTEN, 8, SECOND, 0x62};
    add_text(job, "HI\r");
    job.insert(job.end(), {UNLISTEN, END});
    ASSERT_TRUE(send(job));
    EXPECT_EQ(FakeDevice::joined(), "flush 2; listen 2; put 48 2; put 49 2; put 0d 2; listen 2");
    // $90 is the KERNAL's serial status byte, where a time-out or a missing device would leave a
    // bit set.
    EXPECT_EQ(c128mem_ram[0x90], 0) << "no serial error";
}

TEST_F(IecSender, ASeqFileOnTheHostFolderHoldsThePrintedText)
{
    ASSERT_EQ(resources_set_string("FSDevice8Dir", dir.path().c_str()), 0);
    // With P00 saving on, the host file would begin with a header of its own and the comparison
    // with the bare text would fail.
    ASSERT_EQ(resources_set_int("FSDevice8SaveP00", 0), 0);
    ASSERT_EQ(resources_set_int("IECDevice8", 1), 0);
    // OPEN 2,8,2,"F,S,W": PRINT#2,"HI": CLOSE 2
    std::vector<uint8_t> job = {LISTEN, 8, SECOND, 0xf2};
    add_text(job, "F,S,W");
    job.insert(job.end(), {UNLISTEN, LISTEN, 8, SECOND, 0x62});
    add_text(job, "HI\r");
    job.insert(job.end(), {UNLISTEN, LISTEN, 8, SECOND, 0xe2, UNLISTEN, END});
    ASSERT_TRUE(send(job));
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        files.push_back(entry.path().filename().string());
    }
    // The host's spelling of the name is left open, so the test takes the folder's single entry.
    // The check is fatal because files[0] is used next.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(test::read_file(dir.file(files[0])), "HI\r") << files[0];
}

} // namespace
