/*
 * The whole program as a child process for the host sound tests: a home of
 * its own with the idling test ROM set installed, and the SDL audio driver
 * chosen through the environment.
 */
#pragma once

#include "tests/support/testsupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace test {

class HostSoundProgram {
public:
    HostSoundProgram()
    {
        std::string folder = dir.path() + "/data/nubo/C128";
        std::filesystem::create_directories(folder);
        for (const auto &entry : std::filesystem::directory_iterator(NUBO_TEST_IDLE_ROMS_DIR)) {
            if (entry.is_regular_file()) {
                std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
    }

    // Runs the program with the given SDL audio driver for `run_ms`, then
    // interrupts it as a user would.
    RunResult run(const char *driver, int run_ms, const std::vector<std::string> &args = {}) const
    {
        std::vector<std::string> argv = {NUBO_BINARY, "-logfile", log_file()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = {std::string("SDL_AUDIODRIVER=") + driver,
                                        "SDL_DISKAUDIOFILE=" + disk_file()};
        return run_program(argv, env, run_ms / 1000 + 60, run_ms);
    }

    std::string log_file() const { return dir.path() + "/nubo.log"; }
    std::string file(const std::string &name) const { return dir.file(name); }
    std::string disk_file() const { return dir.path() + "/audio.raw"; }
    std::string log() const { return read_file(log_file()); }

private:
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() + "/config").c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (dir.path() + "/data").c_str()};
    ScopedEnv home{"HOME", dir.path().c_str()};
    ScopedCwd cwd{dir.path()};
};

} // namespace test
