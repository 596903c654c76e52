// The IEEE-488 trap level: the bytes of the emulated IEEE-488 bus reach the
// serial device table, with a one-byte look-ahead on reads and results that
// carry the addressed device byte.

#include "serial/parallel.h"

#include <gtest/gtest.h>

#include <string>

#include "drive/drive.h"
#include "serial/serial.h"
#include "tests/serial/fakedevice.h"

namespace {

using test::FakeDevice;

int eof_calls;
void count_eof(void) { eof_calls++; }
int attention_calls;
void count_attention(void) { attention_calls++; }

class Ieee488Traps : public ::testing::Test {
protected:
    void SetUp() override
    {
        serial_device_table_init();
        FakeDevice::reset();
        ASSERT_EQ(FakeDevice::attach(8), 0);
        ieee488_set_eof_callback(count_eof);
        ieee488_set_attention_callback(count_attention);
        ieee488_parallel_attention(0x5f); // no device addressed
        FakeDevice::calls.clear();
        eof_calls = 0;
        attention_calls = 0;
    }
    void TearDown() override
    {
        ieee488_parallel_attention(0x5f);
        ieee488_set_eof_callback(nullptr);
        ieee488_set_attention_callback(nullptr);
        drive_context[0] = nullptr;
        serial_shutdown();
    }

    static void open_named(uint8_t device, uint8_t secondary, const std::string &name)
    {
        ieee488_parallel_attention(device);
        ieee488_parallel_attention(secondary);
        for (char c : name) {
            ieee488_parallel_send_byte(static_cast<uint8_t>(c));
        }
        ieee488_parallel_attention(0x3f);
    }
};

TEST_F(Ieee488Traps, LoadRoadWithLookAheadAndEoi)
{
    FakeDevice::file = "Q";
    EXPECT_EQ(ieee488_parallel_attention(0x28), 0x2800);
    EXPECT_EQ(ieee488_parallel_attention(0xf0), 0x2800);
    EXPECT_EQ(ieee488_parallel_send_byte('F'), 0x2800) << "collected as the name";
    EXPECT_EQ(FakeDevice::joined(), "listen 0");
    FakeDevice::calls.clear();
    EXPECT_EQ(ieee488_parallel_attention(0x3f), 0x0000) << "UNLISTEN clears the device byte";
    EXPECT_EQ(FakeDevice::joined(), "open F 1 0; flush 0; listen 0");
    EXPECT_EQ(attention_calls, 3) << "one per byte under ATN";

    FakeDevice::calls.clear();
    EXPECT_EQ(ieee488_parallel_attention(0x48), 0x4800);
    EXPECT_EQ(ieee488_parallel_attention(0x60), 0x4800) << "the pre-fetch's EOI is not reported here";
    EXPECT_EQ(FakeDevice::joined(), "listen 0; flush 0; get 0; listen 0");
    EXPECT_EQ(eof_calls, 1) << "the one-byte file's EOI is seen at the TALK";

    uint8_t byte = 0;
    EXPECT_EQ(ieee488_parallel_receive_byte(&byte, 1), 0x4840);
    EXPECT_EQ(byte, 'Q');
    EXPECT_EQ(ieee488_parallel_receive_byte(&byte, 0), 0x4840);
    EXPECT_EQ(byte, 'Q');
    EXPECT_EQ(FakeDevice::joined(), "listen 0; flush 0; get 0; listen 0") << "no second fetch";
    EXPECT_EQ(eof_calls, 3) << "once per receive call whose byte has EOI";

    FakeDevice::calls.clear();
    ieee488_parallel_receive_byte(&byte, 0);
    EXPECT_EQ(FakeDevice::joined(), "get 0") << "taken: the next call fetches";
}

TEST_F(Ieee488Traps, DataSecondaryOnAClosedChannelOpensWithoutName)
{
    ieee488_parallel_attention(0x28);
    FakeDevice::calls.clear();
    EXPECT_EQ(ieee488_parallel_attention(0x62), 0x2800);
    EXPECT_EQ(FakeDevice::joined(), "open <none> 0 2; flush 2; listen 2");
    EXPECT_EQ(serial_device_get(8)->isopen[2], SERIAL_CHANNEL_OPEN);
}

TEST_F(Ieee488Traps, UnlistenAfterDataOnlyTellsTheListenHook)
{
    ieee488_parallel_attention(0x28);
    ieee488_parallel_attention(0x62);
    EXPECT_EQ(ieee488_parallel_send_byte('X'), 0x2800);
    FakeDevice::calls.clear();
    EXPECT_EQ(ieee488_parallel_attention(0x3f), 0x0000);
    EXPECT_EQ(FakeDevice::joined(), "listen 2");
}

TEST_F(Ieee488Traps, OpenOfAnOpenChannelClosesItFirst)
{
    open_named(0x28, 0xf2, "A");
    FakeDevice::calls.clear();
    open_named(0x28, 0xf2, "B");
    EXPECT_EQ(FakeDevice::joined(), "listen 0; close 2; open B 1 2; flush 2; listen 2");
}

TEST_F(Ieee488Traps, UnitNotInUseAnswersNotPresent)
{
    EXPECT_EQ(ieee488_parallel_attention(0x29), 0x2980);
    EXPECT_EQ(ieee488_parallel_send_byte('X'), 0x2983);
    EXPECT_TRUE(FakeDevice::calls.empty());
}

TEST_F(Ieee488Traps, NameIsCutAt255Bytes)
{
    open_named(0x28, 0xf3, std::string(260, 'N'));
    EXPECT_NE(FakeDevice::joined().find("open " + std::string(255, 'N') + " 255 3"), std::string::npos);
}

TEST_F(Ieee488Traps, ResetForgetsTheAddressedDeviceAndAHalfSentName)
{
    ieee488_parallel_attention(0x28);
    ieee488_parallel_attention(0xf0);
    ieee488_parallel_send_byte('F');
    ieee488_parallel_reset();
    EXPECT_EQ(ieee488_parallel_send_byte('X'), 0x0083) << "no device addressed";
    FakeDevice::calls.clear();
    open_named(0x28, 0xf0, "B");
    EXPECT_EQ(FakeDevice::joined(), "listen 0; open B 1 0; flush 0; listen 0");
}

TEST_F(Ieee488Traps, UnitsOfAFullyEmulatedDriveAreLeftToIt)
{
    DriveContext drive{};
    drive.enabled = 1;
    drive.type = 2031;
    drive_context[0] = &drive;
    ieee488_parallel_attention(0x28);
    EXPECT_EQ(ieee488_parallel_attention(0x62), 0x2883);
    EXPECT_EQ(ieee488_parallel_send_byte('X'), 0x83);
    uint8_t byte = 0;
    EXPECT_EQ(ieee488_parallel_receive_byte(&byte, 1), 0x83);
    EXPECT_EQ(FakeDevice::joined(), "listen 0; listen 2") << "only the listen hook, nothing executed";
}

} // namespace
