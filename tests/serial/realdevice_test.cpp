// Real drives through opencbm: without the library a unit cannot become one
// and falls back to the host-directory drive; with a stand-in library that
// records its calls, the bus operations arrive in order.

#include "serial/realdevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arch/dynlib.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "serial/attach.h"
#include "serial/opencbm.h"
#include "serial/serial.h"
#include "tests/support/testsupport.h"

namespace {

std::vector<uint8_t> statuses;
void collect(uint8_t status) { statuses.push_back(status); }

// The stand-in's controls, reached through the loader.
struct Fake {
    void *library = nullptr;
    const char *(*calls)(void) = nullptr;
    void (*reset)(const char *data, int open_result, int write_ok) = nullptr;

    bool load()
    {
        library = dynlib_open(FAKE_OPENCBM);
        if (library == nullptr) {
            return false;
        }
        void *c = dynlib_symbol(library, "fake_opencbm_calls");
        void *r = dynlib_symbol(library, "fake_opencbm_reset");
        memcpy(&calls, &c, sizeof c);
        memcpy(&reset, &r, sizeof r);
        return calls != nullptr && reset != nullptr;
    }
    ~Fake()
    {
        if (library != nullptr) {
            dynlib_close(library);
        }
    }
};

class RealDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(attach_resources_init(), 0);
        ASSERT_EQ(attach_cmdline_options_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        serial_device_table_init();
        realdevice_init();
        attach_init();
        statuses.clear();
    }
    void TearDown() override
    {
        resources_set_int("FileSystemDevice8", 1);
        realdevice_disable();
        opencbm_set_library_name(nullptr);
        serial_shutdown();
        cmdline_shutdown();
        resources_shutdown();
    }

    static int parse(std::vector<std::string> args)
    {
        std::vector<char *> argv;
        args.insert(args.begin(), "nubo");
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        return cmdline_parse(&argc, argv.data());
    }
};

// These two come first: "not available" is said only while the library was
// never there in the process.
TEST_F(RealDevice, WithoutTheLibraryItIsNotAvailable)
{
    opencbm_set_library_name("/nonexistent/libopencbm.so.0");
    test::DebugCapture capture;
    EXPECT_EQ(realdevice_enable(), -1);
    EXPECT_EQ(opencbm_is_loaded(), 0);
    EXPECT_NE(capture.joined().find("LoadLibrary /nonexistent/libopencbm.so.0 failed!"), std::string::npos)
        << capture.joined();
    EXPECT_NE(capture.joined().find("Real device emulation is not available!"), std::string::npos)
        << capture.joined();
}

TEST_F(RealDevice, DeviceTypeTwoWithoutTheLibraryKeepsTheHostDirectoryDrive)
{
    opencbm_set_library_name("/nonexistent/libopencbm.so.0");
    test::DebugCapture capture;
    EXPECT_EQ(parse({"-device8", "2"}), 0);
    int value = -1;
    ASSERT_EQ(resources_get_int("FileSystemDevice8", &value), 0);
    EXPECT_EQ(value, SERIAL_DEVICE_FS);
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_FS);
    EXPECT_EQ(serial_device_is_real(8), 0);
    std::string log = capture.joined();
    EXPECT_NE(log.find("Real device emulation is not available!"), std::string::npos) << log;
    size_t fallback = log.find("Falling back to fs device.");
    EXPECT_NE(fallback, std::string::npos) << log;
    EXPECT_NE(log.find("Attach"), std::string::npos) << "on the attach layer's channel\n" << log;
}

TEST_F(RealDevice, OtherDeviceTypesAreRefused)
{
    EXPECT_EQ(resources_set_int("FileSystemDevice8", 3), -1);
    EXPECT_EQ(resources_set_int("FileSystemDevice9", -1), -1);
    int value = -1;
    ASSERT_EQ(resources_get_int("FileSystemDevice8", &value), 0);
    EXPECT_EQ(value, SERIAL_DEVICE_FS);
    ASSERT_EQ(resources_set_int("FileSystemDevice8", 0), 0);
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_VIRT);
}

TEST_F(RealDevice, CallsArriveInOrderThroughTheDispatch)
{
    Fake fake;
    ASSERT_TRUE(fake.load());
    fake.reset("AB", 0, 1);
    opencbm_set_library_name(FAKE_OPENCBM);
    test::DebugCapture capture;
    ASSERT_EQ(parse({"-device8", "2"}), 0);
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_REAL);
    EXPECT_EQ(serial_device_is_real(8), 1);
    EXPECT_EQ(serial_device_is_virtual(8), 0);
    std::string log = capture.joined();
    for (const char *name : {"cbm_driver_open", "cbm_driver_close", "cbm_get_driver_name", "cbm_listen",
                             "cbm_talk", "cbm_open", "cbm_close", "cbm_raw_read", "cbm_raw_write",
                             "cbm_unlisten", "cbm_untalk", "cbm_get_eoi", "cbm_reset"}) {
        EXPECT_NE(log.find(std::string("GetProcAddress ") + name + " success!"), std::string::npos) << name;
    }
    EXPECT_NE(log.find("fakecbm opened."), std::string::npos) << log;

    // LOAD "F",8 as the traps hand it over
    serial_open(0x28, 0xf0, collect);
    serial_write(0x28, 0xf0, 'F', collect);
    serial_unlisten(0x28, 0xf0, collect);
    serial_talk(0x48, 0x60, collect);
    std::string got;
    for (int i = 0; i < 3; i++) {
        got += static_cast<char>(serial_read(0x48, 0x60, collect));
    }
    serial_untalk(0x48, 0x60, collect);
    serial_listen(0x28, 0x6f, collect);
    serial_close(0x28, 0xe0, collect);
    EXPECT_EQ(got.substr(0, 2), "AB");
    EXPECT_EQ(std::string(fake.calls()),
              "driver_open 0; open 8 0 0; raw_write 46 1; unlisten 42; talk 42 8 0; raw_read 1; raw_read 1; "
              "raw_read 1; untalk 42; listen 42 8 15; close 8 0");
    // the last byte with EOI; a read past it fails with a time-out, EOI still set
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0x00, 0x00, 0x40, 0x42}));

    fake.reset("", 0, 1);
    serial_reset();
    EXPECT_EQ(std::string(fake.calls()), "reset 42");

    // leaving type 2 closes the driver
    fake.reset("", 0, 1);
    capture.clear();
    ASSERT_EQ(resources_set_int("FileSystemDevice8", 1), 0);
    EXPECT_EQ(std::string(fake.calls()), "driver_close 42");
    EXPECT_NE(capture.joined().find("fakecbm closed."), std::string::npos) << capture.joined();
    EXPECT_EQ(opencbm_is_loaded(), 0);
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_FS);
}

TEST_F(RealDevice, SecondEnableWithTheDriverOpenDoesNothing)
{
    Fake fake;
    ASSERT_TRUE(fake.load());
    fake.reset("", 0, 1);
    opencbm_set_library_name(FAKE_OPENCBM);
    EXPECT_EQ(realdevice_enable(), 0);
    EXPECT_EQ(realdevice_enable(), 0);
    EXPECT_EQ(std::string(fake.calls()), "driver_open 0");
}

TEST_F(RealDevice, ResetWithoutAnOpenDriverCallsNothing)
{
    Fake fake;
    ASSERT_TRUE(fake.load());
    fake.reset("", 0, 1);
    opencbm_set_library_name(FAKE_OPENCBM);
    realdevice_init();
    realdevice_reset();
    EXPECT_EQ(std::string(fake.calls()), "");
}

TEST_F(RealDevice, FailedWriteIsDeviceNotPresent)
{
    Fake fake;
    ASSERT_TRUE(fake.load());
    fake.reset("", 0, 0);
    opencbm_set_library_name(FAKE_OPENCBM);
    ASSERT_EQ(realdevice_enable(), 0);
    realdevice_write('X', collect);
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0x83}));
}

TEST_F(RealDevice, DriverThatCannotOpenFallsBack)
{
    Fake fake;
    ASSERT_TRUE(fake.load());
    fake.reset("", 1, 1);
    opencbm_set_library_name(FAKE_OPENCBM);
    test::DebugCapture capture;
    ASSERT_EQ(resources_set_int("FileSystemDevice8", 2), 0);
    EXPECT_EQ(serial_device_get_type(8), SERIAL_DEVICE_FS);
    EXPECT_NE(capture.joined().find("Cannot open fakecbm, realdevice not available!"), std::string::npos)
        << capture.joined();
    EXPECT_NE(capture.joined().find("Falling back to fs device."), std::string::npos) << capture.joined();
}

} // namespace
