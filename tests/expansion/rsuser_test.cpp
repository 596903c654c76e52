// RS-232 on the user port at the level of its lines, on the main clock's
// alarms: the timing, the refused rates, frames assembled from the transmit
// line and from CIA1's serial register, "Frame error!", and a received byte
// played back on the receive line after a FLAG edge.
#include "expansion/rsuser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "expansion/rs232drv.h"
#include "machine/maincpu.h"
#include "tests/support/testsupport.h"

namespace {

std::vector<uint32_t> flags; // the clocks of the FLAG edges
std::vector<uint8_t> sdr_bytes;

void on_flag(void) { flags.push_back(maincpu_clk); }
void on_sdr(uint8_t value) { sdr_bytes.push_back(value); }

class RsUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(rsuser_resources_init(), 0);
        ASSERT_EQ(rs232drv_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        maincpu_clk = 1000;
        rs232drv_init();
        rsuser_init(985248, on_flag, on_sdr);
        rsuser_reset();
        flags.clear();
        sdr_bytes.clear();
    }
    void TearDown() override
    {
        resources_set_int("RsUserEnable", 0);
        rsuser_shutdown();
        rs232drv_reset();
        machine_main_alarms_shutdown();
        maincpu_int_status_free();
        rs232drv_resources_shutdown();
        resources_shutdown();
        log_close_all();
    }

    static void run_for(uint32_t cycles)
    {
        uint32_t end = maincpu_clk + cycles;
        while (maincpu_clk < end) {
            maincpu_clk++;
            while (maincpu_clk >= main_alarm_context->next_clk) {
                alarm_context_dispatch(main_alarm_context, maincpu_clk);
            }
        }
    }

    static RsUserLines lines(void)
    {
        RsUserLines l;
        rsuser_lines(&l);
        return l;
    }

    // The interface on at a rate, the device a file; DTR falls and opens it.
    static void open_on_file(const std::string &path, int baud)
    {
        ASSERT_EQ(resources_set_string("RsDevice1", path.c_str()), 0);
        ASSERT_EQ(resources_set_int("RsUserBaud", baud), 0);
        ASSERT_EQ(resources_set_int("RsUserEnable", 1), 0);
        rsuser_write_ctrl(0xff);
        rsuser_write_ctrl(0xfb);
        ASSERT_GE(lines().fd, 0);
    }

    // A frame bit by bit on the transmit line: start, 8 data bits from bit
    // 0 up, the stop bit; then the line idles for two bit times.
    static void send_frame(uint8_t byte, int stop = 1)
    {
        uint32_t bit = static_cast<uint32_t>(lines().bit_time);
        std::vector<int> levels = {0};
        for (int i = 0; i < 8; i++) {
            levels.push_back((byte >> i) & 1);
        }
        levels.push_back(stop);
        levels.push_back(1);
        levels.push_back(1);
        for (int level : levels) {
            rsuser_write_txd(level ? 4 : 0);
            run_for(bit);
        }
        rsuser_write_txd(4);
    }
};

TEST_F(RsUser, TimingFollowsTheRateAndPortBShowsTheSpeedFlag)
{
    struct Case {
        int enabled;
        int baud;
        int char_time;
        int bit_time;
        uint8_t port_b; // the receive line idle
    };
    const Case cases[] = {
        {1, 300, 32841, 3284, 0x51}, {1, 1200, 8210, 821, 0x51}, {1, 2400, 4105, 410, 0x51},
        {1, 4800, 2052, 205, 0x41},  {0, 300, 21111, 2111, 0x51},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int("RsUserEnable", c.enabled), 0);
        ASSERT_EQ(resources_set_int("RsUserBaud", c.baud), 0);
        EXPECT_EQ(lines().char_time, c.char_time) << c.baud;
        EXPECT_EQ(lines().bit_time, c.bit_time) << c.baud;
        EXPECT_EQ(rsuser_read_ctrl(), c.port_b) << c.baud;
    }
}

TEST_F(RsUser, RatesThatLeaveNoCycleForABitAreRefused)
{
    ASSERT_EQ(resources_set_int("RsUserEnable", 1), 0);
    ASSERT_EQ(resources_set_int("RsUserBaud", 1200), 0);
    for (int baud : {0, -1, -2400, 985249, INT_MAX}) {
        test::DebugCapture capture;
        EXPECT_EQ(resources_set_int("RsUserBaud", baud), -1) << baud;
        EXPECT_NE(capture.joined().find("Baud rate"), std::string::npos) << capture.joined();
        int value = 0;
        ASSERT_EQ(resources_get_int("RsUserBaud", &value), 0);
        EXPECT_EQ(value, 1200);
        EXPECT_EQ(lines().bit_time, 821);
    }
    // the fastest rate taken leaves a bit one cycle
    EXPECT_EQ(resources_set_int("RsUserBaud", 985248), 0);
    EXPECT_EQ(lines().bit_time, 1);
    EXPECT_EQ(rsuser_read_ctrl() & 1, 1);
}

TEST_F(RsUser, BytesSentBitByBitReachTheDevice)
{
    const std::string bytes("A\x00\xff\x80\x01\r", 6);
    for (int baud : {300, 1200, 2400}) {
        test::TempDir dir;
        open_on_file(dir.file("out"), baud);
        for (char c : bytes) {
            send_frame(static_cast<uint8_t>(c));
        }
        ASSERT_EQ(resources_set_int("RsUserEnable", 0), 0);
        EXPECT_EQ(test::read_file(dir.file("out")), bytes) << baud << " baud";
    }
    // above 2400 baud only the serial register sends
    test::TempDir dir;
    open_on_file(dir.file("out"), 4800);
    send_frame('A');
    ASSERT_EQ(resources_set_int("RsUserEnable", 0), 0);
    EXPECT_EQ(test::read_file(dir.file("out")), "");
}

TEST_F(RsUser, AZeroStopBitIsAFrameErrorAndTheFrameIsDropped)
{
    test::TempDir dir;
    open_on_file(dir.file("out"), 1200);
    test::DebugCapture capture;
    send_frame('x', 0);
    EXPECT_NE(capture.joined().find("Frame error!"), std::string::npos) << capture.joined();
    send_frame('y');
    ASSERT_EQ(resources_set_int("RsUserEnable", 0), 0);
    EXPECT_EQ(test::read_file(dir.file("out")), "y");
}

TEST_F(RsUser, SerialRegisterBytesJoinTheFrameAssembler)
{
    test::TempDir dir;
    open_on_file(dir.file("out"), 9600);
    // MSB first: start 0, 'A' from bit 0 up (1 0 0 0 0 0 1 0), stop 1, idle
    rsuser_send_sdr_byte(0x41);
    rsuser_send_sdr_byte(0x7f);
    EXPECT_EQ(lines().tx_count, 6);
    // a zero stop bit: start 0, 8 zero bits, stop 0
    test::DebugCapture capture;
    rsuser_send_sdr_byte(0x00);
    rsuser_send_sdr_byte(0x3f);
    EXPECT_NE(capture.joined().find("Frame error!"), std::string::npos) << capture.joined();
    ASSERT_EQ(resources_set_int("RsUserEnable", 0), 0);
    EXPECT_EQ(test::read_file(dir.file("out")), "A");
}

TEST_F(RsUser, AResetDropsTheBitsOfAFrameHalfSent)
{
    test::TempDir dir;
    open_on_file(dir.file("before"), 9600);
    rsuser_send_sdr_byte(0x41); // start bit and seven data bits
    EXPECT_EQ(lines().tx_count, 8);
    rsuser_reset();
    EXPECT_EQ(lines().tx_count, 0);
    // the next device hears the next frame whole
    open_on_file(dir.file("after"), 9600);
    rsuser_send_sdr_byte(0x41);
    rsuser_send_sdr_byte(0x7f);
    ASSERT_EQ(resources_set_int("RsUserEnable", 0), 0);
    EXPECT_EQ(test::read_file(dir.file("before")), "");
    EXPECT_EQ(test::read_file(dir.file("after")), "A");
}

TEST_F(RsUser, ReceivedByteRaisesFlagAndPlaysOnTheReceiveLine)
{
    if (!test::program_on_path("printf")) {
        GTEST_SKIP() << "printf is not installed";
    }
    ASSERT_EQ(resources_set_string("RsDevice3", "|printf A"), 0);
    ASSERT_EQ(resources_set_int("RsUserDev", 2), 0);
    ASSERT_EQ(resources_set_int("RsUserBaud", 2400), 0);
    ASSERT_EQ(resources_set_int("RsUserEnable", 1), 0);
    rsuser_write_ctrl(0xfb);
    ASSERT_GE(lines().fd, 0);
    uint32_t char_time = static_cast<uint32_t>(lines().char_time);
    uint32_t bit = static_cast<uint32_t>(lines().bit_time);
    for (int i = 0; i < 2000 && flags.empty(); i++) {
        for (uint32_t k = 0; k < char_time && flags.empty(); k++) {
            run_for(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(flags.size(), 1u);
    // the line from the start bit on, sampled in the middle of each bit
    uint32_t start = flags[0];
    std::vector<int> seen;
    for (int n = 0; n < 10; n++) {
        uint32_t at = start + n * bit + bit / 2;
        run_for(at - maincpu_clk);
        seen.push_back(rsuser_read_ctrl() & 1);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1, 0, 1}));
    EXPECT_TRUE(sdr_bytes.empty()) << "the byte stays on the line for a character time";
    run_for(start + char_time + 1 - maincpu_clk);
    EXPECT_EQ(sdr_bytes, (std::vector<uint8_t>{0x82})) << "the serial register gets it MSB first";
    EXPECT_EQ(flags.size(), 1u);
}

} // namespace
