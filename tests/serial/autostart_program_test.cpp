// `nubo <file>` on the whole program over the test ROM set that idles: the
// first non-option argument is autostarted, a program file through the
// host-directory drive of its own folder, and a file no form takes is
// reported.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class AutostartProgram : public ::testing::Test {
protected:
    void SetUp() override { test::copy_folder_files(NUBO_TEST_IDLE_ROMS_DIR, dir.path() + "/data/nubo/C128"); }

    // Runs the program for a few seconds, then interrupts it; the log.
    std::string run(const std::vector<std::string> &args, test::RunResult *result)
    {
        std::string log = dir.file("nubo.log");
        std::vector<std::string> argv = {NUBO_BINARY, "-logfile", log, "-console"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + dir.path() + "/config",
                                                "XDG_DATA_HOME=" + dir.path() + "/data", "HOME=" + dir.path()};
        *result = test::run_program(argv, environment, 60, 3000);
        return test::read_file(log);
    }

    test::TempDir dir;
};

TEST_F(AutostartProgram, FirstArgumentThatIsAProgramFileIsAutostarted)
{
    std::string program = dir.file("game.prg");
    test::write_file(program, std::string("\x01\x1c\x00\x00\x00", 5));
    test::RunResult r;
    std::string log = run({program}, &r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(log, "AUTOSTART: Autodetecting image type of `" + program + "'.")) << log;
    EXPECT_TRUE(has(log, "AUTOSTART: `" + program + "' recognized as program/p00 file.")) << log;
    EXPECT_TRUE(has(log, "AUTOSTART: Preparing to load PRG file `" + program + "'.")) << log;
    EXPECT_TRUE(has(log, "AUTOSTART: Resetting the machine to autostart 'GAME.PRG'")) << log;
    EXPECT_TRUE(has(log, "Main CPU: starting at ($FFFC).")) << log;
    EXPECT_FALSE(has(r.err, "Sanitizer")) << r.err;
}

TEST_F(AutostartProgram, AutoloadOfAFileNoFormTakesIsReported)
{
    std::string junk = dir.file("junk.bin");
    test::RunResult r;
    std::string log = run({"-autoload", junk}, &r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(log, "AUTOSTART: Error - Cannot open `" + junk + "'.")) << log;
    EXPECT_TRUE(has(log, "AUTOSTART: Error - `" + junk + "' is not a valid file.")) << log;
    EXPECT_FALSE(has(log, "Resetting the machine to autostart")) << log;
    EXPECT_FALSE(has(r.err, "Sanitizer")) << r.err;
}

} // namespace
