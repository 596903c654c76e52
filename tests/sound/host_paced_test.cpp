// A paced run of the whole program for 60 emulated seconds on SDL's disk
// audio driver (which plays in real time): the device buffer stays filled
// between its marks, nothing drains, nothing stalls, and the sound kept
// flowing for the whole run.

#include "tests/sound/host_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(HostSoundPaced, SixtySecondsKeepTheBufferSteady)
{
    const int seconds = 60;
    test::HostSoundProgram program;
    // a second for the start-up beyond the emulated time
    test::RunResult r = program.run("disk", (seconds + 1) * 1000);
    std::string log = program.log();
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(has(log, "Opened device `sdl', speed 22050Hz")) << log;
    EXPECT_FALSE(has(log, "Buffer drained")) << log;
    EXPECT_FALSE(has(log, "SDL audio stalled")) << log;
    EXPECT_FALSE(has(log, "fragment problems")) << log;

    // the fill before each write, from the device's closing line
    size_t at = log.find("SDL audio buffer held ");
    ASSERT_NE(at, std::string::npos) << log;
    unsigned low = 0, high = 0, size = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "SDL audio buffer held %u to %u of %u frames", &low, &high, &size), 3);
    // 22050 Hz at 50 frames a second: 512-frame fragments, 16 of them
    EXPECT_EQ(size, 8192u);
    EXPECT_GT(low, 2u * 512u) << "the buffer came near to draining";
    EXPECT_LE(high, size);
    EXPECT_LE(high - low, size / 4) << "the fill wandered";

    // mono 16-bit at 22050 Hz, consumed in real time for the whole run
    double played = static_cast<double>(test::read_file(program.disk_file()).size()) / 2.0 / 22050.0;
    EXPECT_GE(played, seconds - 2.0);
    EXPECT_LE(played, seconds + 10.0);
}

} // namespace
