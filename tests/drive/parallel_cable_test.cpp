// The parallel cable in the whole machine with a true 1541 on unit 8: bytes
// between CIA 2 port B and the drive's VIA1 port A (standard cable) or its
// MC6821 PIA (Dolphin DOS cable), the handshake lines both ways, the wired
// AND of the parties, the drive caught up before every computer access, and
// Professional DOS's ROM with its address latch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/resources.h"
#include "drive/chips/mc6821.h"
#include "drive/chips/via.h"
#include "drive/drive.h"
#include "drive/drive-families.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/parallel-cable.h"
#include "machine/cia2.h"
#include "tests/drive/drivetest.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

// Pokes the registers at both ends of the cable and checks what the other end sees. The computer
// side goes through CIA 2 stores and reads, the drive side through VIA1, the drive's page handlers
// or a short program in drive RAM. A test starts on a freshly set up machine and picks the cable
// with Drive8ParallelCable: 0 for none, 1 for VIA1, 2 for the PIA. The machine clock and the drive
// clock are separate, so advancing maincpu_clk alone leaves the drive behind until something runs
// it. The second fixture adds a ROM image with a computable pattern.
constexpr uint16_t CIA2_PRB = 0xdd01;
constexpr uint16_t CIA2_DDRB = 0xdd03;
constexpr uint16_t CIA2_ICR = 0xdd0d;
// Bit 4 of the CIA's interrupt register, set by a falling edge on the FLAG pin, which is where the
// drive's strobe arrives.
constexpr uint8_t ICR_FLAG = 0x10;

class ParallelCable : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":" NUBO_DRIVE_TEST_ROMS_DIR ":$$");
        // The tests name VIA1 of a 1541 and addresses of its memory map, so another default drive
        // has to stop them here.
        ASSERT_EQ(drive()->enabled, 1);
        ASSERT_EQ(drive()->type, DRIVE_TYPE_1541);
        // the test DOS settles in its idle loop
        maincpu_clk += 30000;
        drivecpu_execute(drive(), maincpu_clk);
        // Reading the register clears it, so no flag raised while the DOS started is taken for a
        // strobe later.
        cia2_read(CIA2_ICR);
    }
    void TearDown() override
    {
        test::WholeMachine::shut_down();
        // the units outlive the machine's shutdown
        drive_shutdown();
    }

    DriveContext *drive() { return drive_context[0]; }
    ViaContext *via1() { return drive()->via1d1541; }
    // Goes through the page table, as the drive CPU does: $5001 uses entry $50. The mapping is
    // thereby tested along with the chip, and a read has the chip's side effects, such as clearing
    // flags.
    uint8_t drive_read(uint16_t address) { return drive()->cpu_memory->read_func[address >> 8](drive(), address); }
    void drive_store(uint16_t address, uint8_t value)
    {
        drive()->cpu_memory->store_func[address >> 8](drive(), address, value);
    }
    // The computer puts a byte on the cable (port B all outputs).
    void computer_sends(uint8_t value)
    {
        // The port latch keeps its byte after the lines are released, so computer_reads() takes
        // the computer off the cable without clearing what was sent.
        cia2_store(CIA2_DDRB, 0xff);
        cia2_store(CIA2_PRB, value);
    }
    // The computer reads the cable (port B all inputs).
    uint8_t computer_reads(void)
    {
        cia2_store(CIA2_DDRB, 0x00);
        return cia2_read(CIA2_PRB);
    }
    // Consumes what it reports: a second call gives false unless a new strobe came between. Tests
    // also call it bare to drop an old flag.
    bool computer_flag(void) { return (cia2_read(CIA2_ICR) & ICR_FLAG) != 0; }
    // Runs a program from drive RAM $0500 from now on.
    void drive_runs(const std::vector<uint8_t> &program)
    {
        // The programs hold absolute jump targets, so they must be assembled for $0500. Each ends
        // in a jump to itself, which keeps the drive busy without touching the cable again.
        memcpy(drive()->cpu_memory->drive_ram + 0x500, program.data(), program.size());
        drive()->cpu->regs.pc = 0x0500;
        drivecpu_set_bank_base(drive());
    }
};

TEST_F(ParallelCable, WithoutACabledDriveTheComputerReadsItsOwnByte)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 0), 0);
    // All outputs at 0 would pull every line low if the drive were connected, so the computer's
    // $A5 can survive only with the cable absent.
    via_store(via1(), VIA_DDRA, 0xff);
    via_store(via1(), VIA_PRA, 0x00);
    computer_sends(0xa5);
    EXPECT_EQ(parallel_cable_cpu_read(), 0xa5) << "the drive's zeroes are not on any cable";
    // The low nibble stays an output and gives the latch's 5, the high nibble becomes inputs and
    // reads as ones: $F5.
    cia2_store(CIA2_DDRB, 0x0f);
    EXPECT_EQ(cia2_read(CIA2_PRB), 0xf5) << "its inputs read its own released lines";
}

TEST_F(ParallelCable, ComputerByteArrivesAtVia1PortAAndTheDrivesByteComesBack)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    via_store(via1(), VIA_DDRA, 0x00);
    computer_sends(0x5a);
    // The NHS register is port A without handshake, so looking at the byte strobes nothing.
    EXPECT_EQ(via_read(via1(), VIA_PRA_NHS), 0x5a);

    computer_sends(0xff);
    via_store(via1(), VIA_DDRA, 0xff);
    via_store(via1(), VIA_PRA_NHS, 0xc3);
    EXPECT_EQ(computer_reads(), 0xc3);
}

TEST_F(ParallelCable, BothSidesSeeTheAndOfTheBytes)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    via_store(via1(), VIA_DDRA, 0xff);
    via_store(via1(), VIA_PRA_NHS, 0x0f);
    computer_sends(0xf0);
    // Port A reads the lines and not its own latch, so even with all bits outputs the drive sees
    // $0F & $F0 = $00.
    EXPECT_EQ(via_read(via1(), VIA_PRA_NHS), 0x00);
    cia2_store(CIA2_DDRB, 0x00); // the computer's port latch still holds $F0
    EXPECT_EQ(parallel_cable_value(), 0x0f) << "released as an input, only the drive's byte is left";
    EXPECT_EQ(cia2_read(CIA2_PRB), 0x0f);
}

TEST_F(ParallelCable, TheDriveIsCaughtUpBeforeTheComputerReads)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    // SEI; LDA #$FF; STA $1803; LDA #$3C; STA $1801; JMP *
    drive_runs({0x78, 0xa9, 0xff, 0x8d, 0x03, 0x18, 0xa9, 0x3c, 0x8d, 0x01, 0x18, 0x4c, 0x0b, 0x05});
    cia2_store(CIA2_DDRB, 0x00);
    // Taken after the DDRB store, which may itself run the drive, so that only the cycles added
    // below are counted.
    const uint32_t before = *drive()->clk;
    maincpu_clk += 100; // the drive is not run here
    EXPECT_EQ(cia2_read(CIA2_PRB), 0x3c) << "the drive's store 14 cycles on is seen";
    // A lower bound, since the drive's clock need not land on exactly 100 more.
    EXPECT_GE(*drive()->clk - before, 100u);
    EXPECT_EQ(drive()->cpu->last_clk, maincpu_clk);
}

TEST_F(ParallelCable, TheDriveIsCaughtUpBeforeTheComputerWrites)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    via_store(via1(), VIA_DDRA, 0x00);
    computer_sends(0x11);
    // SEI; LDA $1801; STA $0600; JMP *
    drive_runs({0x78, 0xad, 0x01, 0x18, 0x8d, 0x00, 0x06, 0x4c, 0x07, 0x05});
    maincpu_clk += 100;
    // The drive's 100 cycles are still owed here. They must run with $11 on the cable; run after
    // the store, the program would pick up $22 instead.
    computer_sends(0x22);
    maincpu_clk += 100;
    drivecpu_execute(drive(), maincpu_clk);
    EXPECT_EQ(drive()->cpu_memory->drive_ram[0x600], 0x11) << "the drive read before the computer's new byte";
}

TEST_F(ParallelCable, ComputerPulseReachesVia1Cb1)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    via_store(via1(), VIA_PCR, 0x00); // CB1 on the falling edge
    // Writing ones to the flag register clears those flags, so the CB1 bit found later can only
    // come from the pulse.
    via_store(via1(), VIA_IFR, 0x7f);
    ASSERT_EQ(via1()->ifr & VIA_IM_CB1, 0);
    parallel_cable_cpu_pulse();
    EXPECT_NE(via1()->ifr & VIA_IM_CB1, 0);
}

TEST_F(ParallelCable, Via1HandshakeStrobesTheComputersFlag)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    // Bits 1 to 3 of the PCR choose what CA2 does: $0A gives 5, a pulse on each port A access with
    // handshake, and $0E gives 7, a steady high level. A strobe needs both the pulse mode and the
    // handshaking register.
    struct Case {
        const char *what;
        uint8_t pcr;
        uint16_t reg;
        bool store;
        bool flag;
    };
    const Case cases[] = {
        {"a PRA read with CA2 pulsing", 0x0a, VIA_PRA, false, true},
        {"a PRA store with CA2 pulsing", 0x0a, VIA_PRA, true, true},
        {"a read without handshake", 0x0a, VIA_PRA_NHS, false, false},
        {"a PRA read with CA2 a plain output", 0x0e, VIA_PRA, false, false},
        {"a DDRA store", 0x0a, VIA_DDRA, true, false},
    };
    for (const Case &c : cases) {
        // Drops the flag a previous case left, or the cases that expect none would fail.
        computer_flag();
        via_store(via1(), VIA_PCR, c.pcr);
        if (c.store) {
            via_store(via1(), c.reg, 0xff);
        } else {
            via_read(via1(), c.reg);
        }
        EXPECT_EQ(computer_flag(), c.flag) << c.what;
    }
}

TEST_F(ParallelCable, CableTypeOutsideTheThreeIsRefused)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 2), 0);
    EXPECT_EQ(resources_set_int("Drive8ParallelCable", 3), -1);
    EXPECT_EQ(resources_set_int("Drive8ParallelCable", -1), -1);
    // Starts at a value the resource cannot hold, so a get that wrote nothing would show.
    int value = -1;
    ASSERT_EQ(resources_get_int("Drive8ParallelCable", &value), 0);
    // A refused value leaves the earlier one in force, in the resource and in the drive's own
    // copy.
    EXPECT_EQ(value, 2);
    EXPECT_EQ(drive()->drive->parallel_cable, 2);
}

// --- the PIA of the Dolphin DOS cable

TEST_F(ParallelCable, PiaIsMappedAt5000OnlyWithTheDolphinCable)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 2), 0);
    EXPECT_EQ(drive()->cpu_memory->read_func[0x50], mc6821_read);
    EXPECT_EQ(drive()->cpu_memory->read_func[0x5f], mc6821_read);
    // The pages on either side of $50 to $5F pin down both ends of the range.
    EXPECT_NE(drive()->cpu_memory->read_func[0x4f], mc6821_read);
    EXPECT_NE(drive()->cpu_memory->read_func[0x60], mc6821_read);
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 1), 0);
    EXPECT_NE(drive()->cpu_memory->read_func[0x50], mc6821_read);
}

TEST_F(ParallelCable, PiaRegistersSelectDataOrDirection)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 2), 0);
    // The even addresses reach two registers each: with the DATA bit of the control register clear
    // the direction register, with it set the output register. Hence the control store before each
    // of the others.
    drive_store(0x5001, 0x00);
    drive_store(0x5000, 0xf0); // DDRA
    drive_store(0x5001, MC6821_CR_DATA);
    drive_store(0x5000, 0x5a); // ORA
    drive_store(0x5003, 0x00);
    drive_store(0x5002, 0x0f); // DDRB
    drive_store(0x5003, MC6821_CR_DATA);
    drive_store(0x5002, 0x33); // ORB
    const Mc6821Context *pia = mc6821_get(0);
    ASSERT_NE(pia, nullptr);
    EXPECT_EQ(pia->ddra, 0xf0);
    EXPECT_EQ(pia->ora, 0x5a);
    EXPECT_EQ(pia->ddrb, 0x0f);
    EXPECT_EQ(pia->orb, 0x33);
    EXPECT_EQ(drive_read(0x5001), MC6821_CR_DATA);
    // $33 & $0F leaves $03 from the outputs, and the four inputs add $F0.
    EXPECT_EQ(drive_read(0x5002), 0xf3) << "port B: output bits, inputs read 1";
    computer_sends(0xff);
    // The outputs give $5A & $F0 = $50, and the inputs read $0F from the released lines.
    EXPECT_EQ(drive_read(0x5000), 0x5f) << "port A: output bits, cable on the inputs";
    drive_store(0x5001, 0x00);
    EXPECT_EQ(drive_read(0x5000), 0xf0) << "the direction register";
    // Only the lowest two address bits select a register: $5FFC gives 0, the same as $5000.
    EXPECT_EQ(drive_read(0x5ffc), 0xf0) << "mirrored through $5FFF";
}

TEST_F(ParallelCable, PiaPutsOraOrNotDdraOnTheCable)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 2), 0);
    struct Case {
        uint8_t ddra;
        uint8_t ora;
        uint8_t cable;
    };
    // An input bit lets its line go high, so the cable carries ORA | ~DDRA: for DDRA $0F and ORA
    // $00 that is $00 | $F0 = $F0.
    const Case cases[] = {{0x00, 0x00, 0xff}, {0xff, 0x3c, 0x3c}, {0x0f, 0x00, 0xf0}, {0xff, 0xff, 0xff}};
    computer_sends(0xff);
    for (const Case &c : cases) {
        drive_store(0x5001, MC6821_CR_DATA);
        drive_store(0x5000, c.ora);
        drive_store(0x5001, 0x00);
        drive_store(0x5000, c.ddra);
        EXPECT_EQ(computer_reads(), c.cable) << "DDRA " << int(c.ddra) << " ORA " << int(c.ora);
    }
}

TEST_F(ParallelCable, ComputerPulseSetsOnlyCra7AndReadingOraClearsIt)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 2), 0);
    drive_store(0x5001, MC6821_CR_DATA);
    via_store(via1(), VIA_IFR, 0x7f);
    parallel_cable_cpu_pulse();
    // Reading the control register leaves the flag set; only the read of the data register below
    // takes it away.
    EXPECT_EQ(drive_read(0x5001), MC6821_CR_DATA | MC6821_CR_IRQ1);
    EXPECT_EQ(via1()->ifr & VIA_IM_CB1, 0) << "VIA1 is not on this cable";
    drive_read(0x5000);
    EXPECT_EQ(drive_read(0x5001), MC6821_CR_DATA);
}

TEST_F(ParallelCable, PiaReadWithCa2PulsingStrobesTheComputer)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 2), 0);
    computer_flag();
    drive_store(0x5001, MC6821_CR_DATA);
    drive_read(0x5000);
    EXPECT_FALSE(computer_flag());
    // Bits 5 to 3 as 101 make CA2 an output that pulses after a read of port A. With DATA alone
    // CA2 is an input, so the first read strobed nothing.
    drive_store(0x5001, MC6821_CR_DATA | 0x28);
    drive_read(0x5000);
    EXPECT_TRUE(computer_flag());
}

TEST_F(ParallelCable, DriveResetClearsThePia)
{
    ASSERT_EQ(resources_set_int("Drive8ParallelCable", 2), 0);
    // $2C holds the DATA bit, so the next store lands in ORA and gives the reset something to
    // clear.
    drive_store(0x5001, 0x2c);
    drive_store(0x5000, 0x12);
    drive_addon_reset(drive());
    const Mc6821Context *pia = mc6821_get(0);
    EXPECT_EQ(pia->cra, 0);
    EXPECT_EQ(pia->ora, 0);
    EXPECT_EQ(pia->ddra, 0);
}

// --- Professional DOS

class ProfDos : public ParallelCable {
protected:
    test::TempDir dir;
    std::vector<uint8_t> rom = std::vector<uint8_t>(PROFDOS_ROM_SIZE);

    void load_rom(void)
    {
        for (size_t i = 0; i < rom.size(); i++) {
            // The product alone would repeat every 256 bytes; mixing in the page number tells the
            // pages apart. Offset $0002 holds $0E, but $1002 holds $1E, so a wrong high address
            // shows up.
            rom[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
        }
        const std::string path = dir.file("profdos.bin");
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(rom.data(), 1, rom.size(), f), rom.size());
        // Closing writes out the buffered bytes, which must be in the file before the resource
        // loads it.
        fclose(f);
        ASSERT_EQ(resources_set_string("DriveProfDOS1571Name", path.c_str()), 0);
    }
};

TEST_F(ProfDos, RomNameLoadsTheImageAndAMissingFileIsRefused)
{
    load_rom();
    EXPECT_EQ(memcmp(profdos_rom(), rom.data(), rom.size()), 0);
    EXPECT_EQ(resources_set_string("DriveProfDOS1571Name", dir.file("absent.bin").c_str()), -1);
    EXPECT_EQ(resources_set_string("DriveProfDOS1571Name", ""), 0);
}

TEST_F(ProfDos, ReadsInTheUpperHalfUseTheLatchOfThePreviousRead)
{
    load_rom();
    // The first expected offset has 0 as its latch digit, so the latch must start from reset.
    drive_addon_reset(drive());
    struct Step {
        uint16_t address;
        unsigned int rom_offset;
        unsigned int latch;
    };
    // From $7000 up, the old latch becomes the second lowest hex digit of the offset, and the
    // lowest digit is the new latch. After $7012 leaves 2, $7234 reads $1224 and leaves 4; $6ABC
    // reads straight and keeps the 4, which $78A5 then uses in $184A. The steps depend on each
    // other and cannot be reordered.
    const Step steps[] = {
        {0x7012, 0x1002, 2}, {0x7234, 0x1224, 4}, {0x6abc, 0x0abc, 4},
        {0x78a5, 0x184a, 10}, {0x7fff, 0x1faf, 15},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(profdos_read(drive(), s.address), rom[s.rom_offset]) << std::hex << s.address;
        EXPECT_EQ(profdos_latch(0), s.latch) << std::hex << s.address;
    }
    drive_addon_reset(drive());
    EXPECT_EQ(profdos_latch(0), 0u);
}

TEST_F(ProfDos, MappedAt6000ForThe1571FamilyOnly)
{
    ASSERT_EQ(resources_set_int("Drive8ProfDOS", 1), 0);
    EXPECT_NE(drive()->cpu_memory->read_func[0x60], profdos_read) << "not on a 1541";
    // Builds the map for a given type directly, so a 1571 layout can be examined without changing
    // the unit's drive type.
    drivemem_init(drive(), DRIVE_TYPE_1571);
    EXPECT_EQ(drive()->cpu_memory->read_func[0x60], profdos_read);
    EXPECT_EQ(drive()->cpu_memory->read_func[0x7f], profdos_read);
    EXPECT_EQ(drive()->cpu_memory->store_func[0x70], drivemem_store_none);
    ASSERT_EQ(resources_set_int("Drive8ProfDOS", 0), 0);
    drivemem_init(drive(), DRIVE_TYPE_1571);
    EXPECT_NE(drive()->cpu_memory->read_func[0x60], profdos_read);
    // Puts back the map that fits the unit before the fixture shuts the machine down.
    drivemem_init(drive(), DRIVE_TYPE_1541);
}

} // namespace
