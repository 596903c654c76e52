// "-device8 2" on the whole program: without opencbm the unit stays the
// host-directory drive and the log says why; with the stand-in library
// installed as libopencbm.so.0 the driver is opened, reset with the machine
// and closed at exit.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class SerialProgram : public ::testing::Test {
protected:
    void SetUp() override { test::copy_folder_files(NUBO_TEST_IDLE_ROMS_DIR, dir.path() + "/data/nubo/C128"); }

    // Runs the program for a few seconds, then interrupts it; the log.
    std::string run(const std::vector<std::string> &args, const std::vector<std::string> &env,
                    test::RunResult *result)
    {
        std::string log = dir.file("nubo.log");
        std::vector<std::string> argv = {NUBO_BINARY, "-logfile", log};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + dir.path() + "/config",
                                                "XDG_DATA_HOME=" + dir.path() + "/data", "HOME=" + dir.path()};
        environment.insert(environment.end(), env.begin(), env.end());
        *result = test::run_program(argv, environment, 60, 4000);
        return test::read_file(log);
    }

    test::TempDir dir;
};

TEST_F(SerialProgram, RealDriveWithoutTheLibraryFallsBackToTheHostDirectoryDrive)
{
    test::RunResult r;
    std::string log = run({"-device8", "2"}, {"LD_LIBRARY_PATH=" + dir.path() + "/nolib"}, &r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(log, "Main CPU: starting at ($FFFC).")) << log;
    EXPECT_TRUE(has(log, "LoadLibrary libopencbm.so.0 failed!")) << log;
    EXPECT_TRUE(has(log, "Real Device: Real device emulation is not available!")) << log;
    EXPECT_TRUE(has(log, "Attach: Falling back to fs device.")) << log;
    EXPECT_FALSE(has(r.err, "Sanitizer")) << r.err;
}

TEST_F(SerialProgram, RealDriveThroughTheLibraryIsOpenedResetAndClosed)
{
    std::string lib = dir.path() + "/lib";
    std::filesystem::create_directories(lib);
    std::filesystem::copy_file(FAKE_OPENCBM, lib + "/libopencbm.so.0");
    std::string calls = dir.file("calls.txt");
    test::RunResult r;
    std::string log = run({"-device8", "2"}, {"LD_LIBRARY_PATH=" + lib, "FAKE_OPENCBM_LOG=" + calls}, &r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(log, "Main CPU: starting at ($FFFC).")) << log;
    EXPECT_TRUE(has(log, "GetProcAddress cbm_reset success!")) << log;
    EXPECT_TRUE(has(log, "Real Device: fakecbm opened.")) << log;
    EXPECT_TRUE(has(log, "Real Device: fakecbm closed.")) << log;
    EXPECT_FALSE(has(log, "Falling back")) << log;
    std::string made = test::read_file(calls);
    EXPECT_EQ(made.rfind("driver_open 0\n", 0), 0u) << made;
    EXPECT_TRUE(has(made, "\nreset 42\n")) << "the machine reset reaches the drive\n" << made;
    EXPECT_TRUE(made.size() >= 16 && made.compare(made.size() - 16, 16, "driver_close 42\n") == 0) << made;
    EXPECT_FALSE(has(r.err, "Sanitizer")) << r.err;
}

} // namespace
