// VIA1 and VIA2 of the 1541: the IEC lines through port B of VIA1, and the
// mechanics of VIA2 (stepper, zone, LED, read and write mode, the
// write-protect sensor with the disk-change windows).
#include <gtest/gtest.h>

#include "core/interrupt.h"
#include "drive/chips/via.h"
#include "drive/iec/iec.h"
#include "drive/rotation.h"
#include "tests/drive/drivetest.h"
#include "tests/support/testsupport.h"

using namespace drivetest;

namespace {

// Drives the two VIAs of unit 8 through their registers and checks what comes out at the drive
// mechanics and on the IEC bus. The fixture starts the drives and sets the port B directions; a
// test then stores to a register with via_store and reads DriveState, the rotation zone or the bus
// state. That state belongs to the running drive and not to the fixture, so several tests put back
// the drive type, PCR or head position they changed. The last test runs one setup twice, once per
// way of reading port A, and compares what the two leave behind.
class ViaPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        start(0);
        via1 = unit8()->via1d1541;
        via2 = unit8()->via2;
        drive = unit8()->drive;
        // 0x6f makes bits 0-3, 5 and 6 outputs: the stepper phase, motor, LED and zone. Bits 4 and
        // 7 stay inputs. 0x1a on VIA1 makes PB1 (DATA), PB3 (CLK) and PB4 (ATN acknowledge)
        // outputs, so tests need only store to port B.
        via_store(via2, VIA_DDRB, 0x6f);
        via_store(via1, VIA_DDRB, 0x1a);
    }
    void TearDown() override { stop(); }
    ViaContext *via1 = nullptr;
    ViaContext *via2 = nullptr;
    DriveState *drive = nullptr;

    // The computer's side of the bus, set directly: ATN held or not.
    void computer_atn(bool held)
    {
        // The byte is active low: clearing bit 3 holds ATN, and 0xff releases the lines. The ports
        // are worked out again afterwards, because computer_lines() reads the stored result.
        iec_cpu_write(held ? static_cast<uint8_t>(~0x08) : 0xff);
        iec_update_ports();
    }
    // Bit 7 is DATA and bit 6 is CLK, and a set bit means the line is released, so 0xc0 is an idle
    // bus and 0x40 means DATA alone is pulled.
    uint8_t computer_lines() { return iec_get_bus_state()->cpu_port & 0xc0; }
};

TEST_F(ViaPorts, StepperPhasesMoveTheHeadOnlyWithTheMotorOn)
{
    struct Step {
        uint8_t from;
        uint8_t to;
        int moved;
    };
    // Bits 0-1 are the phase and bit 2 is the motor. Phases wrap, so 3 to 0 (0x07 to 0x04) is a
    // step inwards and 0 to 3 a step outwards. Phase 0 to 2 is the opposite coil and gives no
    // direction, and with bit 2 clear a phase change moves nothing.
    const Step steps[] = {
        {0x04, 0x05, 1}, {0x05, 0x04, -1}, {0x07, 0x04, 1}, {0x04, 0x07, -1},
        {0x04, 0x06, 0}, {0x00, 0x01, 0}, {0x01, 0x00, 0},
    };
    for (const Step &s : steps) {
        drive_set_half_track(40, drive);
        via_store(via2, VIA_PRB, s.from);
        // Taken after the first store, since reaching the starting phase may itself step the head
        // away from half-track 40.
        const int before = drive->current_half_track;
        via_store(via2, VIA_PRB, s.to);
        EXPECT_EQ(drive->current_half_track - before, s.moved) << std::hex << int(s.from) << "->" << int(s.to);
    }
    drive_set_half_track(36, drive);
}

TEST_F(ViaPorts, ZoneLedAndMotorFromPortB)
{
    // 0x6c is 0110 1100 in binary: bits 5-6 give zone 3, bit 3 lights the LED and bit 2 runs the
    // motor.
    via_store(via2, VIA_PRB, 0x6c);
    EXPECT_EQ(rotation_zone(0), 3u);
    EXPECT_EQ(drive->led_status, 1);
    EXPECT_EQ(drive->byte_ready_active & 0x04, 0x04);
    via_store(via2, VIA_PRB, 0x00);
    EXPECT_EQ(rotation_zone(0), 0u);
    EXPECT_EQ(drive->led_status, 0);
    EXPECT_EQ(drive->byte_ready_active & 0x04, 0);
    via_store(via2, VIA_PRB, 0x4c);
}

TEST_F(ViaPorts, PcrSelectsReadOrWriteModeAndByteReady)
{
    struct Case {
        uint8_t pcr;
        int read;
        int byte_ready;
    };
    // The top three PCR bits set CB2: 110 (0xce, 0xcc) drives it low and selects writing, mode
    // 0x00, while 111 or an input leaves reading, 0x20. Bits 1-3 do the same for CA2: 110 (0xec,
    // 0xcc) takes the byte-ready enable away, and the other cases keep it at 2.
    const Case cases[] = {{0xee, 0x20, 2}, {0xce, 0x00, 2}, {0xec, 0x20, 0}, {0x00, 0x20, 2}, {0xcc, 0x00, 0}};
    for (const Case &c : cases) {
        via_store(via2, VIA_PCR, c.pcr);
        EXPECT_EQ(drive->read_write_mode, c.read) << std::hex << int(c.pcr);
        EXPECT_EQ(drive->byte_ready_active & 0x02, c.byte_ready) << std::hex << int(c.pcr);
    }
    via_store(via2, VIA_PCR, 0xee);
}

TEST_F(ViaPorts, WriteProtectThroughADiskChange)
{
    test::TempDir dir;
    const std::string path = dir.file("wp.d64");
    ASSERT_EQ(diskimage_create_image(path.c_str(), DISK_IMAGE_TYPE_D64), 0);
    DiskImage *image = open_image(path);
    ASSERT_NE(image, nullptr);
    uint32_t *clk = drive->clk;
    *clk = 2000000;
    // Old clocks are wiped so that the windows below are measured from this detach and attach
    // alone.
    drive->detach_clk = drive->attach_clk = drive->attach_detach_clk = 0;
    ASSERT_EQ(drive_image_detach(nullptr, 8), 0);
    const uint32_t detach = *clk;
    *clk = detach + 100000;
    ASSERT_EQ(drive_image_attach(image, 8), 0);
    const uint32_t attach = *clk;
    // With the detach at 2000000 and the attach at 2100000, the sensor is covered (0x00) until
    // 2600000, open (0x10) until 3300000, covered again until 3900000 and then open for a writable
    // disk. The reads sit one cycle either side of these limits, so an off-by-one at the limit
    // itself would not show.
    const std::pair<uint32_t, uint8_t> reads[] = {
        {attach + 10, 0x00},           {detach + 599999, 0x00}, {detach + 600001, 0x10},
        {attach + 1199999, 0x10},      {attach + 1200001, 0x00}, {attach + 1799999, 0x00},
        {attach + 1800001, 0x10},
    };
    for (auto [at, expected] : reads) {
        *clk = at;
        EXPECT_EQ(drive_writeprotect_sense(drive), expected) << "+" << at - attach;
    }
    drive->read_only = 1;
    EXPECT_EQ(drive_writeprotect_sense(drive), 0x00) << "a read-only image";
    drive_image_detach(image, 8);
    *clk += 700000;
    // 700000 cycles after the detach is past its 600000-cycle window, so this reads the empty
    // drive and not the disk leaving.
    EXPECT_EQ(drive_writeprotect_sense(drive), 0x10) << "no disk";
    close_image(image);
}

TEST_F(ViaPorts, Via1DrivesTheIecLines)
{
    // ATN must be released first, because held without an acknowledge it pulls DATA too and would
    // spoil the checks on bit 7.
    computer_atn(false);
    via_store(via1, VIA_PRB, 0x00);
    EXPECT_EQ(computer_lines(), 0xc0);
    via_store(via1, VIA_PRB, 0x02);
    EXPECT_EQ(computer_lines(), 0x40) << "PB1 pulls DATA";
    via_store(via1, VIA_PRB, 0x08);
    EXPECT_EQ(computer_lines(), 0x80) << "PB3 pulls CLK";
    // the same output again is no bus write at all
    iec_get_bus_state()->drive_bus[8] = 0xff;
    via_store(via1, VIA_PRB, 0x08);
    // 0xff serves as a marker: it survives only if the repeated store leaves this bus entry alone.
    // The store of 0x00 after it changes the output, so the entry is written anew.
    EXPECT_EQ(iec_get_bus_state()->drive_bus[8], 0xff);
    via_store(via1, VIA_PRB, 0x00);
}

TEST_F(ViaPorts, AtnWithoutAcknowledgeHoldsData)
{
    // Makes the later store of 0x08 a change of output. A repeated value would not reach the bus,
    // and DATA would keep its state from before ATN was held.
    via_store(via1, VIA_PRB, 0x00);
    computer_atn(true);
    via_store(via1, VIA_PRB, 0x08); // a new output: the lines are worked out again
    EXPECT_EQ(computer_lines() & 0x80, 0x00) << "ATN held, PB4 clear: DATA held";
    // 0x18 keeps CLK pulled and adds PB4, the acknowledge, which lets DATA go. Only bit 7 is
    // compared because CLK stays low throughout.
    via_store(via1, VIA_PRB, 0x18);
    EXPECT_EQ(computer_lines() & 0x80, 0x80) << "acknowledged";
    EXPECT_EQ(via_read(via1, VIA_PRB) & 0x80, 0x80) << "ATN in reads 1 while held";
    computer_atn(false);
    via_store(via1, VIA_PRB, 0x00);
    EXPECT_EQ(via_read(via1, VIA_PRB) & 0x85, 0x00) << "DATA, CLK and ATN in read 0 while released";
}

TEST_F(ViaPorts, DeviceNumberOnPortB)
{
    // Bits 5-6 carry the unit number less 8, so unit 9 gives 0x20 and unit 11 gives 0x60. Units 9
    // and 11 are asked through the read_prb callback itself, as the fixture sets up the port
    // directions of unit 8 only.
    EXPECT_EQ(via_read(via1, VIA_PRB) & 0x60, 0x00) << "unit 8";
    ViaContext *unit9 = drive_context[1]->via1d1541;
    EXPECT_EQ(unit9->read_prb(unit9) & 0x60, 0x20) << "unit 9";
    ViaContext *unit11 = drive_context[3]->via1d1541;
    EXPECT_EQ(unit11->read_prb(unit11) & 0x60, 0x60) << "unit 11";
}

TEST_F(ViaPorts, PortAOfA1571)
{
    unit8()->type = DRIVE_TYPE_1571;
    via_store(via1, VIA_DDRA, 0x26);
    drive_set_half_track(2, drive);
    drive->byte_ready_edge = 1;
    // Both inputs are active low: bit 7 is clear when a byte is ready and bit 0 is clear at
    // half-track 2, which is track 1. With neither true the masked read is 0x81.
    EXPECT_EQ(via_read(via1, VIA_PRA) & 0x81, 0x00) << "byte ready, head on track 1";
    drive_set_half_track(36, drive);
    drive->byte_ready_edge = 0;
    EXPECT_EQ(via_read(via1, VIA_PRA) & 0x81, 0x81);

    // PA5 selects the double clock. The conversion table must follow it: its entry for 4096 cycles
    // becomes 8314, a little over twice the count.
    via_store(via1, VIA_PRA, 0x20);
    EXPECT_EQ(drive->clock_frequency, 2);
    EXPECT_EQ(unit8()->cpu_memory->clk_conv[4096], 8314u);
    // One store does two things: PA5 going low brings back the single clock, and PA2 going high
    // moves to side 1, whose half-tracks lie 70 higher, 36 + 70 = 106.
    via_store(via1, VIA_PRA, 0x04);
    EXPECT_EQ(drive->clock_frequency, 1);
    EXPECT_EQ(drive->current_half_track, 106) << "PA2 selects side 1";
    via_store(via1, VIA_PRA, 0x00);
    EXPECT_EQ(drive->current_half_track, 36);
    via_store(via1, VIA_DDRA, 0x00);
    unit8()->type = DRIVE_TYPE_1541;
}

TEST_F(ViaPorts, SideSelectOfA1571)
{
    unit8()->type = DRIVE_TYPE_1571;
    drive_set_half_track(36, drive);
    // Calls the side switch without a port write; it must give the same offset of 70 half-tracks
    // as PA2 and take it off again on the way back.
    iec_drive_set_side(1, unit8());
    EXPECT_EQ(drive->current_half_track, 106);
    iec_drive_set_side(0, unit8());
    EXPECT_EQ(drive->current_half_track, 36);
    unit8()->type = DRIVE_TYPE_1541;
}

} // namespace

namespace {

// The drive CPU's read of VIA2's port A, answered without the port's
// callback, leaves what the register read leaves: the byte under the head,
// the CA1 and CA2 flags, the interrupt, the read clock of reads within one
// cycle, byte-ready and the disk's turning.
TEST_F(ViaPorts, Via2PortAReadOfTheDriveCpuLeavesWhatTheRegisterReadLeaves)
{
    struct Case {
        uint8_t pcr, ier, ddra, pra;
    };
    const Case cases[] = {
        {0xee, 0x00, 0x00, 0x00}, {0xee, 0x83, 0x00, 0x00}, {0xec, 0x82, 0x0f, 0xa5},
        {0x0a, 0x83, 0xff, 0x3c}, {0x09, 0x81, 0x00, 0x00}, {0xe4, 0x81, 0xf0, 0x99},
    };
    // What one run leaves behind. The defaulted comparison covers every member, so a field added
    // here is checked without further code.
    struct Seen {
        std::vector<uint8_t> values;
        uint8_t ifr, last_read, last_pa_in, gcr_read;
        uint32_t read_clk, read_offset, head_offset, rotation_from;
        int byte_ready_edge, byte_ready_level, ca2_state;
        uint32_t irq_before, pending;

        bool operator==(const Seen &) const = default;
    };
    drive->attach_clk = drive->attach_detach_clk = drive->detach_clk = 0;
    auto run = [this](const Case &c, bool by_register) {
        Seen seen{};
        *drive->clk = 100000;
        // Bit 7 clear means the set bits are disabled, so 0x7f turns all sources off before the
        // PCR changes. Both runs use the same live drive, and enables left from the first would
        // reach into the second.
        via_store(via2, VIA_IER, 0x7f);
        via_store(via2, VIA_PCR, c.pcr);
        via_store(via2, VIA_IER, static_cast<uint8_t>(c.ier));
        via_store(via2, VIA_DDRA, c.ddra);
        // The register without handshake is used so that setting the output latch does not itself
        // trigger the CA2 handshake under test.
        via_store(via2, VIA_PRA_NHS, c.pra);
        drive->byte_ready_active = DRIVE_BYTE_READY_ROTATING;
        rotation_reset(drive);
        drive->head_offset = 100;
        drive->byte_ready_edge = drive->byte_ready_level = 0;
        // the active edges raise the flags and, where enabled, the interrupt
        via_signal(via2, VIA_SIG_CA1, 1 - (c.pcr & 0x01));
        // PCR bit 0 picks the active CA1 edge: 0x09 gives 0 then 1, a rising edge, and 0xee gives
        // 1 then 0, a falling one. Bit 2 does the same for CA2.
        via_signal(via2, VIA_SIG_CA1, c.pcr & 0x01);
        via_signal(via2, VIA_SIG_CA2, 1 - ((c.pcr >> 2) & 0x01));
        via_signal(via2, VIA_SIG_CA2, (c.pcr >> 2) & 0x01);
        seen.irq_before = unit8()->cpu->int_status->pending;
        // Forgets the last read of the previous run, which ended at a clock this run passes again
        // and could be taken for a read in the same cycle.
        via2->read_clk = 0;
        via2->read_offset = 0;
        // The reads fall at 100090, 100180, 100270 and again 100270.
        for (int i = 0; i < 4; i++) { // the last two in one cycle
            *drive->clk += i == 3 ? 0 : 90;
            seen.values.push_back(by_register ? via_read(via2, VIA_PRA)
                                              : unit8()->cpu_memory->read_func[0x1c](unit8(), 0x1c01));
        }
        seen.ifr = via2->ifr;
        seen.last_read = via2->last_read;
        seen.last_pa_in = via2->last_pa_in;
        seen.gcr_read = drive->gcr_read;
        seen.read_clk = via2->read_clk;
        seen.read_offset = via2->read_offset;
        seen.head_offset = drive->head_offset;
        seen.rotation_from = drive->rotation_from;
        seen.byte_ready_edge = drive->byte_ready_edge;
        seen.byte_ready_level = drive->byte_ready_level;
        seen.ca2_state = via2->ca2_state;
        seen.pending = unit8()->cpu->int_status->pending;
        return seen;
    };
    for (const Case &c : cases) {
        const Seen want = run(c, true);
        const Seen got = run(c, false);
        EXPECT_EQ(got.values, want.values) << std::hex << "PCR " << int(c.pcr) << " IER " << int(c.ier);
        EXPECT_TRUE(got == want) << std::hex << "PCR " << int(c.pcr) << " IER " << int(c.ier) << ": IFR "
                                 << int(got.ifr) << " against " << int(want.ifr);
        // Guards the comparison: with a disk standing still both ways of reading would agree
        // without showing anything about rotation.
        EXPECT_NE(want.head_offset, 100u) << "the disk turned";
        // Only cases with CA1 enabled are checked here; with IER 0x81 or 0x00 the edge on CA1
        // raises no interrupt for the read to end.
        if (c.ier & VIA_IM_CA1) {
            EXPECT_NE(want.irq_before, want.pending)
                << std::hex << "PCR " << int(c.pcr) << ": the read ends the interrupt";
        }
    }
}

} // namespace
