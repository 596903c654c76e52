// The whole program on a machine without an audio device: opening "sdl"
// fails cleanly, the log says why, and the emulator runs on silently.

#include "tests/sound/host_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(HostSoundProgram, RunsSilentWithoutAnAudioDevice)
{
    for (const char *driver : {"dummy", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        test::HostSoundProgram program;
        test::RunResult r = program.run(driver, 3000);
        std::string log = program.log();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(log, "No audio device")) << log;
        EXPECT_TRUE(has(log, "Initialization failed for device `sdl'.")) << log;
        EXPECT_FALSE(has(log, "Opened device")) << log;
        // the machine ran on and shut down normally
        EXPECT_TRUE(has(log, "Main CPU: starting at ($FFFC).")) << log;
        EXPECT_TRUE(has(log, "\nExiting...")) << log;
    }
}

TEST(HostSoundProgram, SdlIsTheDefaultDevice)
{
    test::HostSoundProgram program;
    test::RunResult r = program.run("disk", 3000);
    std::string log = program.log();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(log, "Opened device `sdl'")) << log;
    EXPECT_TRUE(has(log, "Closing device `sdl'")) << log;
    EXPECT_GT(test::read_file(program.disk_file()).size(), 0u);
}

} // namespace
