// The IEEE-488 bus: lines as the OR of the parties' masks, data as the AND
// of their bytes, and the emulated devices' handshake state machine against
// the trap level, with the test as the computer on the other end: LISTEN and
// TALK with their handshakes, ATN from any state, a second party holding
// NRFD, and the virtual-device switch.
#include <gtest/gtest.h>

#include <string>

#include "drive/drive.h"
#include "drive/ieee/ieee488.h"
#include "machine/c128.h"
#include "serial/parallel.h"
#include "serial/serial.h"
#include "tests/serial/fakedevice.h"

namespace {

using test::FakeDevice;

constexpr uint8_t CPU = IEEE488_MASK_CPU;
// The clr_ calls AND a line with the mask they get, so a party passes the complement of its own
// bit: NRFD at 0x0c cleared with ~0x04 keeps the other party's 0x08.
constexpr uint8_t NOT_CPU = static_cast<uint8_t>(~IEEE488_MASK_CPU);

// The fixture plays the computer against the emulated devices, with a recording fake as device 8.
// The bus calls run the handshake state machine before they return, so the tests look at lines and
// state straight after a call, with no clock to move.
class Ieee488Bus : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (DriveContext *&context : drive_context) {
            ASSERT_EQ(context, nullptr) << "the bus tests run without drive units";
        }
        serial_device_table_init();
        FakeDevice::reset();
        ASSERT_EQ(FakeDevice::attach(8), 0);
        ieee488_bus_init();
        ieee488_parallel_attention(0x5f);
        // The attention byte 0x5f is UNTALK. The record is emptied after it, so that the call
        // lists compared later hold the test's own traffic alone.
        FakeDevice::calls.clear();
    }
    void TearDown() override
    {
        ieee488_parallel_attention(0x5f);
        ieee488_bus_init();
        serial_shutdown();
    }

    static std::string state() { return ieee488_device_state_name(); }

    // The computer as talker: one byte with the three-wire handshake.
    static void cpu_send(uint8_t value)
    {
        ASSERT_EQ(ieee488_lines.nrfd, 0) << "a listener is not ready";
        // The data lines are active low, so the byte goes out inverted: 0x28 stands on the bus as
        // 0xd7. It must be there before DAV is pulled, because the listener takes it inside
        // set_dav.
        cpu_set_bus(static_cast<uint8_t>(~value));
        set_dav(CPU);
        ASSERT_EQ(ieee488_lines.ndac, 0) << "the byte was not accepted";
        clr_dav(NOT_CPU);
        cpu_set_bus(0xff);
    }

    static void cpu_attention(std::initializer_list<uint8_t> bytes)
    {
        set_atn(CPU);
        for (uint8_t b : bytes) {
            cpu_send(b);
        }
        clr_atn(NOT_CPU);
    }

    // The computer as listener: ready for data, then takes one byte; false
    // when no byte came.
    static bool cpu_receive(uint8_t *value, bool *eoi)
    {
        // NDAC is pulled first, so that the talker finds a listener which has not yet accepted
        // anything. The first call after a TALK gets its byte from this edge (OldPet to Out1a),
        // later ones from the release of NRFD (Out1 to Out1a).
        set_ndac(CPU);
        clr_nrfd(NOT_CPU);
        if (!ieee488_lines.dav) {
            return false;
        }
        // NRFD marks the byte as seen. Value and EOI are read before NDAC goes, since that release
        // accepts the byte and lets the talker take it off the bus.
        set_nrfd(CPU);
        *value = static_cast<uint8_t>(~ieee488_bus_data);
        *eoi = ieee488_lines.eoi != 0;
        clr_ndac(NOT_CPU);
        return true;
    }
};

TEST_F(Ieee488Bus, LinesAreTheOrOfTheMasksAndDataTheAndOfTheBytes)
{
    set_nrfd(IEEE488_MASK_DRV0);
    set_nrfd(IEEE488_MASK_DRV1);
    EXPECT_EQ(ieee488_lines.nrfd, 0x0c);
    clr_nrfd(static_cast<uint8_t>(~IEEE488_MASK_DRV0));
    EXPECT_EQ(ieee488_lines.nrfd, 0x08);
    clr_nrfd(static_cast<uint8_t>(~IEEE488_MASK_DRV1));
    EXPECT_EQ(ieee488_lines.nrfd, 0);
    set_eoi(CPU);
    EXPECT_EQ(ieee488_lines.eoi, CPU);
    clr_eoi(NOT_CPU);
    EXPECT_EQ(ieee488_lines.eoi, 0);

    // 0xf0 AND 0x3c is 0x30. The bytes 0xfe and 0x7f clear only bits 0 and 7, which are 0 already,
    // so they show once the drives let go: 0x7e.
    drv0_set_bus(0xf0);
    drv1_set_bus(0x3c);
    EXPECT_EQ(ieee488_bus_data, 0x30);
    cpu_set_bus(0xfe);
    emu_set_bus(0x7f);
    EXPECT_EQ(ieee488_bus_data, 0x30);
    drv0_set_bus(0xff);
    drv1_set_bus(0xff);
    EXPECT_EQ(ieee488_bus_data, 0x7e);
}

TEST_F(Ieee488Bus, DriveTablesUseMask4ForUnit8AndMask8ForTheOthers)
{
    for (int unit = 0; unit < DRIVE_NUM; unit++) {
        const IeeeDriveBusOps *ops = ieee488_drive_bus_ops(unit);
        const uint8_t mask = unit == 0 ? IEEE488_MASK_DRV0 : IEEE488_MASK_DRV1;
        ops->set_ndac(1);
        ops->set_eoi(1);
        EXPECT_EQ(ieee488_lines.ndac, mask) << unit;
        EXPECT_EQ(ieee488_lines.eoi, mask) << unit;
        ops->set_ndac(0);
        ops->set_eoi(0);
        EXPECT_EQ(ieee488_lines.ndac, 0) << unit;
        ops->set_bus(0x5a);
        EXPECT_EQ(ieee488_bus_data, 0x5a) << unit;
        ops->set_bus(0xff);
    }
}

TEST_F(Ieee488Bus, ListenTakesNameAndDataThroughTheTrapLevel)
{
    ASSERT_EQ(state(), "WaitATN");
    set_atn(CPU);
    EXPECT_EQ(state(), "In1");
    EXPECT_EQ(ieee488_lines.ndac, IEEE488_MASK_EMU);
    cpu_send(0x28); // LISTEN 8
    EXPECT_EQ(state(), "In1");
    cpu_send(0xf1); // OPEN 1
    clr_atn(NOT_CPU);
    EXPECT_EQ(state(), "In1") << "a listener stays in the input states";
    for (char c : std::string("NAME")) {
        cpu_send(static_cast<uint8_t>(c));
    }
    cpu_attention({0x3f}); // UNLISTEN opens the file
    EXPECT_EQ(state(), "WaitATN");
    EXPECT_EQ(FakeDevice::joined(), "listen 0; open NAME 4 1; flush 1; listen 1");
    EXPECT_EQ(ieee488_lines.ndac | ieee488_lines.nrfd | ieee488_lines.dav | ieee488_lines.eoi, 0);

    // 0x61 addresses channel 1, opened above, for data instead of a name. The bytes now reach the
    // device as single puts, recorded in hex: 'X' is 58.
    FakeDevice::calls.clear();
    cpu_attention({0x28, 0x61});
    cpu_send('X');
    cpu_send('Y');
    cpu_attention({0x3f});
    EXPECT_EQ(FakeDevice::joined(), "listen 0; flush 1; listen 1; put 58 1; put 59 1; listen 1");
}

TEST_F(Ieee488Bus, TalkSendsTheFileWithEoiOnItsLastByte)
{
    FakeDevice::file = "ABC";
    cpu_attention({0x28, 0xf0});
    cpu_send('F');
    cpu_attention({0x3f});
    cpu_attention({0x48, 0x60}); // TALK 8, channel 0
    EXPECT_EQ(state(), "OldPet") << "the talker waits for a listener's NDAC";

    std::string received;
    std::string eois;
    uint8_t value = 0;
    bool eoi = false;
    // The bound of five is above the three bytes expected, so a surplus byte would show in the
    // strings. The fourth call finds DAV released and returns with NDAC still pulled, which is
    // undone at the end of the test.
    for (int i = 0; i < 5 && cpu_receive(&value, &eoi); i++) {
        received += static_cast<char>(value);
        eois += eoi ? '1' : '0';
    }
    EXPECT_EQ(received, "ABC");
    EXPECT_EQ(eois, "001");
    EXPECT_EQ(state(), "WaitATN") << "the talk ends after the byte with EOI";
    EXPECT_EQ(ieee488_lines.dav | ieee488_lines.eoi, 0);
    EXPECT_EQ(ieee488_bus_data, 0xff);
    clr_ndac(NOT_CPU);
    clr_nrfd(NOT_CPU);
}

TEST_F(Ieee488Bus, ListenerHoldingNdacAtTheEndOfAttentionStartsTheTalkAtOnce)
{
    FakeDevice::file = "Z";
    cpu_attention({0x28, 0xf0});
    cpu_send('F');
    cpu_attention({0x3f});
    set_atn(CPU);
    cpu_send(0x48);
    cpu_send(0x60);
    set_ndac(CPU); // the computer turns listener before it releases ATN
    clr_atn(NOT_CPU);
    EXPECT_EQ(state(), "Out1a");
    EXPECT_NE(ieee488_lines.dav, 0);
    EXPECT_EQ(static_cast<uint8_t>(~ieee488_bus_data), 'Z');
    EXPECT_NE(ieee488_lines.eoi, 0);
    // A listener that accepts a byte pulls NRFD before it releases NDAC. Here NRFD was not pulled,
    // so the device takes the release as the listener leaving.
    clr_ndac(NOT_CPU);
    EXPECT_EQ(state(), "WaitATN") << "NDAC released without a byte seen stops the talk";
}

TEST_F(Ieee488Bus, NrfdPulledByTwoPartiesHoldsTheTalker)
{
    FakeDevice::file = "ABCD";
    cpu_attention({0x28, 0xf0});
    cpu_send('F');
    cpu_attention({0x3f});
    cpu_attention({0x48, 0x60});
    uint8_t value = 0;
    bool eoi = false;
    ASSERT_TRUE(cpu_receive(&value, &eoi));
    EXPECT_EQ(value, 'A');
    ASSERT_EQ(state(), "Out1");

    // a drive on the bus is not ready either
    set_nrfd(IEEE488_MASK_DRV0);
    // cpu_receive left NRFD pulled by the computer, so two masks are on the line here. Only the
    // release that brings it to 0 counts for the talker.
    set_ndac(CPU);
    clr_nrfd(NOT_CPU);
    EXPECT_EQ(state(), "Out1") << "NRFD is still pulled by the drive";
    EXPECT_EQ(ieee488_lines.dav, 0);
    clr_nrfd(static_cast<uint8_t>(~IEEE488_MASK_DRV0));
    EXPECT_EQ(state(), "Out1a") << "the last release raises NRFD high";
    EXPECT_NE(ieee488_lines.dav, 0);
    EXPECT_EQ(static_cast<uint8_t>(~ieee488_bus_data), 'B');
    ieee488_bus_init();
}

TEST_F(Ieee488Bus, AtnLowMovesEveryStateToIn1WithOnlyNdacPulled)
{
    // states reached by a talk: OldPet, Out1a, Out2, Out1; and the input ones
    struct Case {
        const char *state;
        void (*reach)(void);
    };
    FakeDevice::file = "ABCDEFGH";
    auto open_file = [] {
        cpu_attention({0x28, 0xf0});
        cpu_send('F');
        cpu_attention({0x3f});
    };
    const Case cases[] = {
        {"WaitATN", [] {}},
        {"In1", [] { cpu_attention({0x28, 0x61}); }},
        {"In2", [] { cpu_attention({0x28, 0x61}); cpu_set_bus(0x00); set_dav(CPU); }},
        {"OldPet", [] { cpu_attention({0x48, 0x60}); }},
        {"Out1a", [] { cpu_attention({0x48, 0x60}); set_ndac(CPU); }},
        {"Out2", [] { cpu_attention({0x48, 0x60}); set_ndac(CPU); set_nrfd(CPU); }},
        {"Out1", [] {
             // DAV is up from the NDAC edge. NRFD pulled gives Out2 and NDAC released gives Out1,
             // where the talker waits for NRFD to rise before it sends the second byte.
             cpu_attention({0x48, 0x60});
             set_ndac(CPU);
             set_nrfd(CPU);
             clr_ndac(NOT_CPU);
         }},
    };
    for (const Case &c : cases) {
        ieee488_bus_init();
        open_file();
        c.reach();
        ASSERT_EQ(state(), c.state);
        // the computer keeps its lines; only its data byte goes
        cpu_set_bus(0xff);
        set_atn(CPU);
        EXPECT_EQ(state(), "In1") << c.state;
        // Only the device's own bit is tested, because a case may have left NDAC, NRFD or DAV
        // pulled by the computer.
        EXPECT_EQ(ieee488_lines.ndac & IEEE488_MASK_EMU, IEEE488_MASK_EMU) << c.state;
        EXPECT_EQ((ieee488_lines.nrfd | ieee488_lines.dav | ieee488_lines.eoi) & IEEE488_MASK_EMU, 0) << c.state;
        EXPECT_EQ(ieee488_bus_data, 0xff) << c.state;
        // These lines go before the next byte, as cpu_send needs NRFD at 0 and pulls DAV afresh.
        // UNLISTEN and UNTALK then end the device's role.
        clr_dav(NOT_CPU);
        clr_ndac(NOT_CPU);
        clr_nrfd(NOT_CPU);
        cpu_send(0x3f);
        cpu_send(0x5f);
        clr_atn(NOT_CPU);
    }
}

TEST_F(Ieee488Bus, VirtualDevicesOffLeaveTheStateMachineAlone)
{
    ieee488_set_virtual_devices(0);
    set_atn(CPU);
    EXPECT_EQ(state(), "WaitATN");
    EXPECT_EQ(ieee488_lines.ndac, 0);
    clr_atn(NOT_CPU);
    ieee488_set_virtual_devices(1);
    set_atn(CPU);
    EXPECT_EQ(state(), "In1");
    clr_atn(NOT_CPU);
}

// The machine passes its virtual-device switch on to the bus.
TEST_F(Ieee488Bus, MachineVirtualDeviceSwitchReachesTheBus)
{
    machine_bus_status_virtualdevices_set(0);
    set_atn(CPU);
    EXPECT_EQ(state(), "WaitATN");
    clr_atn(NOT_CPU);
    machine_bus_status_virtualdevices_set(1);
    set_atn(CPU);
    EXPECT_EQ(state(), "In1");
    clr_atn(NOT_CPU);
}

TEST_F(Ieee488Bus, RestoringAtnTellsNobody)
{
    // set_atn would move the device to In1; the restoring calls change the line and run no state
    // machine.
    ieee488_restore_set_atn(CPU);
    EXPECT_EQ(ieee488_lines.atn, CPU);
    EXPECT_EQ(state(), "WaitATN");
    ieee488_restore_clr_atn(NOT_CPU);
    EXPECT_EQ(ieee488_lines.atn, 0);
}

TEST_F(Ieee488Bus, UnaddressedDeviceLetsGoAfterAttention)
{
    // 0x2c is 0x20 plus 12. Under ATN device 8 still takes part in the handshake, so both bytes
    // are accepted although they are not meant for it.
    cpu_attention({0x2c, 0x60}); // LISTEN 12: nobody there
    EXPECT_EQ(state(), "WaitATN");
    EXPECT_EQ(ieee488_lines.ndac | ieee488_lines.nrfd, 0);
}

} // namespace
