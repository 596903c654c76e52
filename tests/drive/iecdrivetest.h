// The 1571 and 1581 tests' rig: the whole machine with a 1571 (or the
// C128D's 1571CR, as a fixture chooses) on unit 8 and a 1581 on unit 9, both
// running the test DOSes of tests/drive/roms.
// The main clock is moved by hand; the drives catch up with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/resources.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/drivemem.h"
#include "machine/cia.h"
#include "machine/cia1.h"
#include "machine/maincpu.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace iectest {

// Test DOS RAM, both DOSes.
constexpr uint16_t JOB = 0x0200;
constexpr uint16_t DONE = 0x0201;
constexpr uint16_t RESULT = 0x0202;
constexpr uint16_t ARG = 0x0203;
constexpr uint16_t RX_COUNT = 0x0220;
constexpr uint16_t RX_BYTE = 0x0221;
constexpr uint16_t IRQ_COUNT = 0x0222;
constexpr uint16_t MODEL_ID = 0x0223; // the 1571 DOS: $71, or $73 in the 1571CR's copy
// 1571 DOS.
constexpr uint16_t WANT = 0x0210;
constexpr uint16_t BLOCK = 0x0400;
enum { JOB71_READ = 1, JOB71_PRA = 2, JOB71_SEND = 3, JOB71_INPUT = 4 };
// 1581 DOS.
constexpr uint16_t TRACK = 0x0204;
constexpr uint16_t SECTOR = 0x0205;
constexpr uint16_t RBUF = 0x0400;
constexpr uint16_t WBUF = 0x0600;
enum { JOB81_READ = 1, JOB81_WRITE = 2, JOB81_PRA = 3, JOB81_SEND = 4, JOB81_INPUT = 5 };

constexpr unsigned int D81_SIZE = 80 * 40 * 256;

// The byte i of 256-byte sector (t, s) in the images the tests build.
inline uint8_t pattern(unsigned int t, unsigned int s, unsigned int i)
{
    return static_cast<uint8_t>(t * 31 + s * 7 + i + (i >> 8) * 3);
}

inline unsigned int d71_sectors(unsigned int t)
{
    const unsigned int u = t > 35 ? t - 35 : t;
    return u <= 17 ? 21 : u <= 24 ? 19 : u <= 30 ? 18 : 17;
}

inline unsigned int d71_offset(unsigned int t, unsigned int s)
{
    unsigned int block = 0;
    for (unsigned int i = 1; i < t; i++) {
        block += d71_sectors(i);
    }
    return (block + s) * 256;
}

inline unsigned int d81_offset(unsigned int t, unsigned int s) { return ((t - 1) * 40 + s) * 256; }

inline std::string d71_contents(void)
{
    std::string data(d71_offset(71, 0), '\0');
    for (unsigned int t = 1; t <= 70; t++) {
        for (unsigned int s = 0; s < d71_sectors(t); s++) {
            for (unsigned int i = 0; i < 256; i++) {
                data[d71_offset(t, s) + i] = static_cast<char>(pattern(t, s, i));
            }
        }
    }
    return data;
}

inline std::string d81_contents(void)
{
    std::string data(D81_SIZE, '\0');
    for (unsigned int t = 1; t <= 80; t++) {
        for (unsigned int s = 0; s < 40; s++) {
            for (unsigned int i = 0; i < 256; i++) {
                data[d81_offset(t, s) + i] = static_cast<char>(pattern(t, s, i));
            }
        }
    }
    return data;
}

class IecDrives : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        ASSERT_EQ(attach_resources_init(), 0); // the read-only switch of the attach layer
        ASSERT_EQ(resources_set_int("Drive8Type", unit8_type_), 0);
        ASSERT_EQ(resources_set_int("Drive9Type", DRIVE_TYPE_1581), 0);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":" NUBO_DRIVE_IEC_TEST_ROMS_DIR ":$$");
        ASSERT_EQ(drive_context[0]->type, unit8_type_);
        ASSERT_EQ(drive_context[1]->type, DRIVE_TYPE_1581);
        ASSERT_EQ(drive_context[0]->enabled, 1);
        ASSERT_EQ(drive_context[1]->enabled, 1);
        maincpu_clk = 1000;
        // the reset the first CPU pass would serve, for the chips the tests use
        cia_reset(cia1_get_context());
        drivecpu_resync(drive_context[0]);
        drivecpu_resync(drive_context[1]);
        attach_init();
    }
    void TearDown() override
    {
        attach_detach_all_at_shutdown();
        attach_shutdown();
        test::WholeMachine::shut_down();
        // the units outlive the machine's shutdown
        drive_shutdown();
    }

    // Unit 8's type, set before SetUp runs: 1571 or 1573.
    int unit8_type_ = DRIVE_TYPE_1571;

    static DriveContext *d1571() { return drive_context[0]; }
    static DriveContext *d1581() { return drive_context[1]; }
    static uint8_t *ram(DriveContext *drive) { return drive->cpu_memory->drive_ram; }

    // Main cycles pass in steps; both drives catch up after each.
    static void run(uint32_t main_cycles, uint32_t step = 500)
    {
        while (main_cycles) {
            const uint32_t n = main_cycles < step ? main_cycles : step;
            main_cycles -= n;
            maincpu_clk += n;
            drivecpu_execute_all(maincpu_clk);
        }
    }

    // Runs until the drive's DOS has done the job; false when still busy.
    static bool run_job(DriveContext *drive, int job, uint32_t max_cycles = 3000000)
    {
        ram(drive)[JOB] = static_cast<uint8_t>(job);
        for (uint32_t spent = 0; spent < max_cycles; spent += 500) {
            run(500);
            if (ram(drive)[JOB] == 0) {
                return true;
            }
        }
        return false;
    }

    static bool run_job_with(DriveContext *drive, int job, uint8_t arg)
    {
        ram(drive)[ARG] = arg;
        return run_job(drive, job);
    }
};

} // namespace iectest
