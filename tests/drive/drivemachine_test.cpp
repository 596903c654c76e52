// The whole machine with a true 1541 on unit 8: the computer's CIA 2 port,
// written at $DD00 as the I/O page does, brings ATN to the test DOS through VIA1,
// and the drive's answer comes back on the lines the CIA reads.
#include <gtest/gtest.h>

#include "drive/drive.h"
#include "drive/drivemem.h"
#include "machine/cia2.h"
#include "tests/drive/drivetest.h"
#include "tests/support/testmachine.h"

namespace {

class DriveInMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":" NUBO_DRIVE_TEST_ROMS_DIR ":$$");
    }
    void TearDown() override
    {
        test::WholeMachine::shut_down();
        // the units outlive the machine's shutdown
        drive_shutdown();
    }

    uint8_t *dos_ram() { return drive_context[0]->cpu_memory->drive_ram; }
    // Main cycles pass; the CIA 2 read brings the drive up to the main clock.
    uint8_t after(uint32_t cycles)
    {
        maincpu_clk += cycles;
        return cia2_read(0xdd00);
    }
};

TEST_F(DriveInMachine, AtnFromCia2ReachesTheDosAndItsAnswerComesBack)
{
    ASSERT_EQ(drive_context[0]->enabled, 1);
    ASSERT_EQ(drive_context[0]->type, DRIVE_TYPE_1541);
    cia2_store(0xdd02, 0x3f); // ATN, CLK and DATA out
    cia2_store(0xdd00, 0x00);
    EXPECT_EQ(after(30000) & 0xc0, 0xc0) << "both lines released";
    ASSERT_EQ(dos_ram()[drivetest::ATN_SEEN], 0);

    cia2_store(0xdd00, 0x08); // ATN out: the line goes low
    EXPECT_EQ(after(2000) & 0x80, 0x00) << "the drive holds DATA";
    EXPECT_EQ(dos_ram()[drivetest::ATN_SEEN], 1);

    dos_ram()[drivetest::JOB] = drivetest::JOB_ATN;
    cia2_store(0xdd00, 0x00);
    EXPECT_EQ(after(2000) & 0xc0, 0x80) << "CLK held, DATA released";
    EXPECT_EQ(dos_ram()[drivetest::JOB], 0);
}

} // namespace
