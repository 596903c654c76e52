// The whole program on a machine without an audio device: opening "sdl"
// fails cleanly, the log says why (once, and without the ALSA library's own
// lines on the terminal), and the emulator runs on silently, recording
// what it plays.

#include "tests/sound/host_program.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The search resumes one character past each hit, so overlapping matches count too: "aa" in "aaa"
// gives 2. No match gives 0.
size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

// Returns the first line of soxi's output, or the whole output if it has no newline. The
// expectation records a failure without stopping, so after a failed call the caller still gets
// whatever was printed and its own comparison runs as well.
std::string soxi(const char *option, const std::string &path)
{
    test::RunResult r = test::run_program({"soxi", option, path});
    EXPECT_EQ(r.status, 0) << "soxi " << option << " " << path << ": " << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

TEST(HostSoundProgram, RunsSilentWithoutAnAudioDevice)
{
    for (const char *driver : {"dummy", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        // Built anew for each driver, so each run has its own home and log, and a message from the
        // first run cannot satisfy the checks on the second.
        test::HostSoundProgram program;
        test::RunResult r = program.run(driver, 3000);
        std::string log = program.log();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(log, "No audio device")) << log;
        EXPECT_TRUE(has(log, "Initialization failed for device `sdl'.")) << log;
        EXPECT_FALSE(has(log, "Opened device")) << log;
        // the machine ran on and shut down normally
        EXPECT_TRUE(has(log, "Main CPU: starting at ($FFFC).")) << log;
        // The leading newline ties the match to the start of a log line.
        EXPECT_TRUE(has(log, "\nExiting...")) << log;
    }
}

TEST(HostSoundProgram, SdlIsTheDefaultDevice)
{
    test::HostSoundProgram program;
    // No "-sounddev" is passed, so the device named in the log is the program's own choice. The
    // disk driver writes to a file, so this needs no sound hardware.
    test::RunResult r = program.run("disk", 3000);
    std::string log = program.log();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(log, "Opened device `sdl'")) << log;
    EXPECT_TRUE(has(log, "Closing device `sdl'")) << log;
    EXPECT_GT(test::read_file(program.disk_file()).size(), 0u);
}

TEST(HostSoundProgram, RecordsThroughSilentPlaybackWithoutAnAudioDevice)
{
    if (!test::program_on_path("soxi")) {
        GTEST_SKIP() << "soxi is not installed (scripts/install-deps.sh installs sox)";
    }
    // Two ways into silent playback: SDL fails to start its driver, or the device name is unknown.
    // The second case keeps the working disk driver, so the name alone causes the failure.
    struct Case {
        const char *driver;
        const char *device; // "-sounddev", or null for the default ("sdl")
        const char *failure;
    } cases[] = {
        {"no-such-driver", nullptr, "Initialization failed for device `sdl'. Playing silently instead"},
        {"disk", "nosuch", "device 'nosuch' not found or not supported. Playing silently instead"},
    };
    const int run_ms = 4000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver);
        test::HostSoundProgram program;
        // The recording lies in the program's temporary folder, so it has to be inspected before
        // this iteration ends.
        const std::string wav = program.file("take.wav");
        std::vector<std::string> args = {"-console", "-soundrate", "44100", "-soundrecdev", "wav",
                                         "-soundrecarg", wav};
        if (c.device) {
            args.insert(args.end(), {"-sounddev", c.device});
        }
        test::RunResult r = program.run(c.driver, run_ms, args);
        std::string log = program.log();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count_of(log, c.failure), 1u) << log;
        // The check above wants the exact reason once; this one also catches a second fallback
        // logged with a different reason.
        EXPECT_EQ(count_of(log, "Playing silently"), 1u) << log;
        EXPECT_TRUE(has(log, "Opened recording device `wav'")) << log;
        EXPECT_TRUE(has(log, "\nExiting...")) << log;
        // Without the file the soxi checks mean nothing, so this ends the test, including any case
        // still to come.
        ASSERT_TRUE(test::path_exists(wav)) << log;

        EXPECT_EQ(soxi("-t", wav), "wav");
        EXPECT_EQ(soxi("-r", wav), "44100");
        EXPECT_EQ(soxi("-c", wav), "1");
        EXPECT_EQ(soxi("-b", wav), "16");
        // paced in real time, not faster: the run less its start-up
        const double seconds = strtod(soxi("-D", wav).c_str(), nullptr);
        // For the 4000 ms run the length must be above 1.0 and at most 4.1 seconds. Text that is
        // not a number parses as 0 and fails here.
        EXPECT_GT(seconds, 1.0);
        EXPECT_LE(seconds, run_ms / 1000.0 + 0.1);
    }
}

TEST(HostSoundProgram, AlsaLibraryMessagesStayOffTheTerminal)
{
    // Only probes whether the library loads; the handle is closed at once because the program
    // under test runs as a separate process.
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) {
        GTEST_SKIP() << "libasound.so.2 is not installed: SDL cannot probe ALSA here";
    }
    dlclose(alsa);
    test::HostSoundProgram program;
    test::RunResult r = program.run("alsa", 2000, {"-console"});
    std::string log = program.log();
    // Whether a device exists shows only in the log, so this skip has to come after the run.
    if (has(log, "Opened device `sdl'")) {
        GTEST_SKIP() << "this host has an ALSA sound device";
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.err, "ALSA lib")) << r.err;
    EXPECT_FALSE(has(r.out, "ALSA lib")) << r.out;
    // SDL's own text of the failure is in the log, once
    EXPECT_EQ(count_of(log, "Sound: Error - No audio device: ALSA: "), 1u) << log;
    EXPECT_EQ(count_of(log, "Initialization failed for device `sdl'. Playing silently instead"), 1u) << log;
}

} // namespace
