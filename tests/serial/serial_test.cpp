// The serial device table and the emulated-device protocol: attach and
// detach, the default answers, and the OPEN/name/UNLISTEN rules on a
// recording unit.

#include "serial/serial.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"
#include "serial/fsdrive.h"
#include "tests/serial/fakedevice.h"
#include "tests/support/testsupport.h"

namespace {

using test::FakeDevice;

std::vector<uint8_t> statuses;
void collect(uint8_t status) { statuses.push_back(status); }

class SerialTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        serial_device_table_init();
        fsdrive_init();
        FakeDevice::reset();
        statuses.clear();
    }
    void TearDown() override
    {
        serial_shutdown();
        for (unsigned int unit = 0; unit < SERIAL_MAXDEVICES; unit++) {
            serial_device_set_type(SERIAL_DEVICE_VIRT, unit);
        }
    }

    // OPEN with a name as the KERNAL sends it: $Fx, the name, UNLISTEN.
    static void open_named(unsigned int unit, unsigned int channel, const std::string &name)
    {
        fsdrive_open(0x20 | unit, 0xf0 | channel, collect);
        for (char c : name) {
            fsdrive_write(0x20 | unit, 0xf0 | channel, static_cast<uint8_t>(c), collect);
        }
        fsdrive_unlisten(0x20 | unit, 0xf0 | channel, collect);
    }
};

TEST_F(SerialTable, UnattachedUnitsAnswerNotPresent)
{
    for (unsigned int unit = 0; unit < SERIAL_MAXDEVICES; unit++) {
        SerialDevice *p = serial_device_get(unit);
        ASSERT_NE(p, nullptr);
        uint8_t byte = 0;
        EXPECT_EQ(p->inuse, 0);
        EXPECT_EQ(p->getf(nullptr, &byte, 0), 0x80);
        EXPECT_EQ(p->putf(nullptr, 1, 0), 0x80);
        EXPECT_EQ(p->openf(nullptr, nullptr, 0, 0), 0x80);
        EXPECT_EQ(p->closef(nullptr, 0), 0x80);
        EXPECT_EQ(p->flushf, nullptr);
        EXPECT_EQ(p->listenf, nullptr);
    }
    EXPECT_EQ(serial_device_get(16), nullptr);
}

TEST_F(SerialTable, AttachRefusesEveryUnitOutsideTheTable)
{
    for (int unit : {-1, -16, 16, 255}) {
        EXPECT_EQ(FakeDevice::attach(unit), 1) << unit;
    }
    for (unsigned int unit = 0; unit < SERIAL_MAXDEVICES; unit++) {
        EXPECT_EQ(serial_device_get(unit)->inuse, 0);
    }
}

TEST_F(SerialTable, ReattachReplacesTheNameAndClosesEveryChannel)
{
    ASSERT_EQ(FakeDevice::attach(8, "First"), 0);
    SerialDevice *p = serial_device_get(8);
    EXPECT_EQ(p->inuse, 1);
    EXPECT_STREQ(p->name, "First");
    p->isopen[2] = SERIAL_CHANNEL_OPEN;
    p->isopen[15] = SERIAL_CHANNEL_OPENING;
    ASSERT_EQ(FakeDevice::attach(8, "Second"), 0);
    EXPECT_STREQ(p->name, "Second");
    for (int state : p->isopen) {
        EXPECT_EQ(state, SERIAL_CHANNEL_CLOSED);
    }
}

TEST_F(SerialTable, DetachGivesTheDefaultHandlersBack)
{
    ASSERT_EQ(FakeDevice::attach(4, "Printer"), 0);
    ASSERT_EQ(serial_device_detach(4), 0);
    SerialDevice *p = serial_device_get(4);
    EXPECT_EQ(p->inuse, 0);
    EXPECT_EQ(p->name, nullptr);
    EXPECT_EQ(p->flushf, nullptr);
    EXPECT_EQ(p->listenf, nullptr);

    // a detached printer no longer receives anything
    fsdrive_write(0x24, 0x60, 'X', collect);
    EXPECT_EQ(fsdrive_read(0x44, 0x60, collect), p->nextbyte[0]);
    fsdrive_listentalk(0x24, 0x60, collect);
    fsdrive_close(0x24, 0xe0, collect);
    EXPECT_TRUE(FakeDevice::calls.empty()) << FakeDevice::joined();
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0x83, 0x80, 0x00, 0x80}));
}

TEST_F(SerialTable, DetachOutsideTheTableSaysSo)
{
    test::DebugCapture capture;
    EXPECT_EQ(serial_device_detach(16), -1);
    EXPECT_EQ(serial_device_detach(-3), -1);
    EXPECT_NE(capture.joined().find("Illegal device number 16."), std::string::npos) << capture.joined();
    EXPECT_NE(capture.joined().find("Illegal device number -3."), std::string::npos) << capture.joined();
}

TEST_F(SerialTable, VirtualAndRealPredicates)
{
    struct Case {
        unsigned int unit;
        int type;
        int is_virtual;
        int is_real;
    };
    const Case cases[] = {
        {4, SERIAL_DEVICE_REAL, 1, 0}, {7, SERIAL_DEVICE_REAL, 1, 0}, {8, SERIAL_DEVICE_VIRT, 1, 0},
        {8, SERIAL_DEVICE_FS, 1, 0},   {8, SERIAL_DEVICE_REAL, 0, 1}, {9, SERIAL_DEVICE_RAW, 0, 0},
        {15, SERIAL_DEVICE_REAL, 0, 1},
    };
    for (const Case &c : cases) {
        serial_device_set_type(c.type, c.unit);
        EXPECT_EQ(serial_device_get_type(c.unit), c.type);
        EXPECT_EQ(serial_device_is_virtual(c.unit), c.is_virtual) << c.unit << " type " << c.type;
        EXPECT_EQ(serial_device_is_real(c.unit), c.is_real) << c.unit << " type " << c.type;
        serial_device_set_type(SERIAL_DEVICE_VIRT, c.unit);
    }
}

// --- emulated-device protocol

TEST_F(SerialTable, OpenHandsTheNameOverAtUnlisten)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    SerialDevice *p = serial_device_get(8);
    fsdrive_open(0x28, 0xf2, collect);
    EXPECT_EQ(p->isopen[2], SERIAL_CHANNEL_OPENING);
    for (char c : std::string("DATA")) {
        fsdrive_write(0x28, 0xf2, static_cast<uint8_t>(c), collect);
    }
    EXPECT_TRUE(FakeDevice::calls.empty()) << "name bytes are only collected";
    EXPECT_TRUE(statuses.empty()) << "and report nothing";
    fsdrive_unlisten(0x28, 0xf2, collect);
    EXPECT_EQ(p->isopen[2], SERIAL_CHANNEL_OPEN);
    EXPECT_EQ(FakeDevice::joined(), "open DATA 4 2; flush 2");
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0x00}));
}

TEST_F(SerialTable, SecondOpenOfAChannelClosesTheFirstOnce)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    open_named(8, 2, "A");
    FakeDevice::calls.clear();
    open_named(8, 2, "B");
    EXPECT_EQ(FakeDevice::joined(), "close 2; open B 1 2; flush 2");
}

TEST_F(SerialTable, DataSecondaryOnAnOpeningChannelOpensWithoutNameAndWritesItAsData)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    fsdrive_open(0x28, 0xf2, collect);
    fsdrive_write(0x28, 0xf2, 'H', collect);
    fsdrive_write(0x28, 0xf2, 'I', collect);
    fsdrive_listentalk(0x28, 0x62, collect);
    EXPECT_EQ(FakeDevice::joined(), "open <none> 0 2; put 48 2; put 49 2; flush 2; listen 2");
    EXPECT_EQ(serial_device_get(8)->isopen[2], SERIAL_CHANNEL_OPEN);
}

TEST_F(SerialTable, UnlistenAfterCloseOnlyTellsTheListenHook)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    open_named(8, 2, "F");
    FakeDevice::calls.clear();
    fsdrive_close(0x28, 0xe2, collect);
    fsdrive_unlisten(0x28, 0xe2, collect);
    EXPECT_EQ(FakeDevice::joined(), "close 2; listen 2");
    EXPECT_EQ(serial_device_get(8)->isopen[2], SERIAL_CHANNEL_CLOSED);
}

TEST_F(SerialTable, PrinterUnitsHearTheEndOfATransfer)
{
    // a printer flushes its job at UNLISTEN: the hook reaches units 4 and 5 too
    for (unsigned int unit : {4u, 5u, 8u}) {
        ASSERT_EQ(FakeDevice::attach(static_cast<int>(unit)), 0);
        FakeDevice::calls.clear();
        fsdrive_listentalk(0x20 | unit, 0x61, collect);
        fsdrive_write(0x20 | unit, 0x61, 'H', collect);
        fsdrive_unlisten(0x20 | unit, 0x61, collect);
        EXPECT_EQ(FakeDevice::joined(), "flush 1; listen 1; put 48 1; listen 1") << "unit " << unit;
        ASSERT_EQ(serial_device_detach(static_cast<int>(unit)), 0);
    }
}

TEST_F(SerialTable, CommandChannelIsExecutedAtUnlisten)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    open_named(8, 15, "");
    FakeDevice::calls.clear();
    fsdrive_listentalk(0x28, 0x6f, collect);
    fsdrive_write(0x28, 0x6f, 'I', collect);
    fsdrive_unlisten(0x28, 0x6f, collect);
    EXPECT_EQ(FakeDevice::joined(), "flush 15; listen 15; put 49 15; flush 15");
}

TEST_F(SerialTable, NameBytesOfTwoUnitsShareOneBuffer)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    ASSERT_EQ(FakeDevice::attach(9), 0);
    fsdrive_open(0x28, 0xf0, collect);
    fsdrive_open(0x29, 0xf0, collect);
    fsdrive_write(0x28, 0xf0, 'A', collect);
    fsdrive_write(0x29, 0xf0, 'B', collect);
    fsdrive_unlisten(0x28, 0xf0, collect);
    EXPECT_EQ(FakeDevice::calls.at(0), "open AB 2 0");
}

TEST_F(SerialTable, NameIsCutAt255Bytes)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    open_named(8, 3, std::string(300, 'N'));
    ASSERT_FALSE(FakeDevice::calls.empty());
    EXPECT_EQ(FakeDevice::calls[0], "open " + std::string(255, 'N') + " 255 3");
}

TEST_F(SerialTable, FailedOpenLeavesTheChannelClosedAndReportsItsStatus)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    FakeDevice::open_result = 0x02;
    test::DebugCapture capture;
    open_named(8, 2, "MISSING");
    EXPECT_EQ(serial_device_get(8)->isopen[2], SERIAL_CHANNEL_CLOSED);
    EXPECT_EQ(FakeDevice::joined(), "open MISSING 7 2; close 2; flush 2");
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0x02}));
    EXPECT_NE(capture.joined().find("Cannot open file. Status $02."), std::string::npos)
        << capture.joined();
}

TEST_F(SerialTable, ReopenOfAnOpenChannelAtUnlistenIsABogusClose)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    open_named(8, 2, "A");
    FakeDevice::calls.clear();
    test::DebugCapture capture;
    // an open channel addressed with $F2 without the OPEN step before it
    fsdrive_unlisten(0x28, 0xf2, collect);
    EXPECT_EQ(FakeDevice::joined(), "close 2; open  0 2; flush 2");
    EXPECT_NE(capture.joined().find("Bogus close?"), std::string::npos) << capture.joined();
}

TEST_F(SerialTable, OpenOnAClosedChannelAtUnlistenOpensNothing)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    fsdrive_unlisten(0x28, 0xf4, collect);
    EXPECT_EQ(FakeDevice::joined(), "flush 4");
    EXPECT_EQ(serial_device_get(8)->isopen[4], SERIAL_CHANNEL_CLOSED);
}

TEST_F(SerialTable, UnknownSecondaryIsLoggedAndIgnored)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    test::DebugCapture capture;
    fsdrive_close(0x28, 0x12, collect);
    EXPECT_TRUE(FakeDevice::calls.empty());
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0x00}));
    EXPECT_NE(capture.joined().find("Unknown command 12."), std::string::npos) << capture.joined();
}

TEST_F(SerialTable, ReadsDeliverTheBytesWithEoiOnTheLast)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    open_named(8, 0, "F");
    statuses.clear();
    std::string got;
    for (int i = 0; i < 3; i++) {
        got += static_cast<char>(fsdrive_read(0x48, 0x60, collect));
    }
    EXPECT_EQ(got, "ABC");
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0x00, 0x00, 0x40}));
    EXPECT_EQ(serial_device_get(8)->nextbyte[0], 'C');
}

TEST_F(SerialTable, ResetClosesEveryOpenAndOpeningChannel)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    ASSERT_EQ(FakeDevice::attach(4), 0);
    open_named(8, 2, "A");
    fsdrive_open(0x28, 0xf3, collect);
    fsdrive_open(0x24, 0xf7, collect);
    FakeDevice::calls.clear();
    fsdrive_reset();
    EXPECT_EQ(FakeDevice::joined(), "close 7; close 2; close 3");
    for (unsigned int unit : {4u, 8u}) {
        for (int state : serial_device_get(unit)->isopen) {
            EXPECT_EQ(state, SERIAL_CHANNEL_CLOSED);
        }
    }
}

TEST_F(SerialTable, BusAccessReadsAWholeFileFromAnEmulatedUnit)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    FakeDevice::file = "HELLO";
    uint8_t *buffer = nullptr;
    int length = serial_read_file(8, "FILE", &buffer);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 5), "HELLO");
    mem_free(buffer);
    EXPECT_EQ(FakeDevice::calls.front(), "open FILE 4 0");
    EXPECT_EQ(FakeDevice::calls.back(), "close 0");
    EXPECT_EQ(serial_device_get(8)->isopen[0], SERIAL_CHANNEL_CLOSED);
}

TEST_F(SerialTable, BusAccessReadsASectorThroughU1)
{
    ASSERT_EQ(FakeDevice::attach(8), 0);
    FakeDevice::file = std::string(256, 'S');
    uint8_t block[256] = {};
    EXPECT_EQ(serial_read_sector(8, 18, 1, block), 0);
    EXPECT_EQ(block[0], 'S');
    EXPECT_EQ(block[255], 'S');
    EXPECT_EQ(FakeDevice::calls.at(0), "open # 1 2");
    EXPECT_EQ(FakeDevice::calls.at(2), "open U1 2 0 18 1 11 15");
    EXPECT_EQ(FakeDevice::calls.back(), "close 2");
}

} // namespace
