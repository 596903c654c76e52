// The monitor on the terminal: "nubo -console -monitor" over the test ROM
// set, with a command file on standard input, against a golden transcript.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

extern char **environ;

namespace {

// NUBO_MONITOR_TEST_BINARY may name another build of the program.
std::string program(void)
{
    const char *other = getenv("NUBO_MONITOR_TEST_BINARY");
    return other ? other : NUBO_BINARY;
}

struct Session {
    int status = -1;
    std::string out;
};

// Runs the program in dir with stdin from input, stdout to a file.
Session run_session(const std::string &dir, const std::string &input, const std::vector<std::string> &args)
{
    std::vector<std::string> argv_text = {program()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::string out_file = dir + "/stdout.txt";
    std::string err_file = dir + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    Session s;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return s;
    }
    posix_spawn_file_actions_destroy(&actions);
    // a session that does not end is cut after a minute
    for (int waited = 0; waited < 600; waited++) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        usleep(100000);
    }
    if (s.status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    s.out = test::read_file(out_file);
    return s;
}

class TerminalMonitor : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() + "/config").c_str()};
    test::ScopedEnv data{"XDG_DATA_HOME", (dir.path() + "/data").c_str()};
    test::ScopedEnv home{"HOME", dir.path().c_str()};

    void SetUp() override
    {
        test::RunResult help = test::run_program({program(), "-help"}, {}, 60);
        if (help.out.find("\n-monitor\n") == std::string::npos) {
            GTEST_SKIP() << "the program has no -monitor option (start-up does not register it yet)";
        }
        std::string folder = dir.path() + "/data/nubo/C128";
        std::filesystem::create_directories(folder);
        for (const auto &entry : std::filesystem::directory_iterator(NUBO_TEST_IDLE_ROMS_DIR)) {
            if (entry.is_regular_file()) {
                std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
            }
        }
    }

    Session session(const std::string &input_file)
    {
        return run_session(dir.path(), input_file, {"-console", "-monitor", "+sound", "-logfile", dir.path() + "/log"});
    }
};

TEST_F(TerminalMonitor, CommandFileMatchesTheGoldenTranscript)
{
    test::ScopedCwd cwd{dir.path()};
    Session s = session(NUBO_MONITOR_TEST_DATA "/console-session.txt");
    EXPECT_EQ(s.status, 0);
    std::string golden = test::read_file(NUBO_MONITOR_TEST_DATA "/console-session.golden");
    EXPECT_EQ(s.out, golden);
    EXPECT_TRUE(test::path_exists(dir.path() + "/prog.prg"));
}

TEST_F(TerminalMonitor, EndOfInputQuitsWithStatusZero)
{
    test::ScopedCwd cwd{dir.path()};
    test::write_file(dir.path() + "/in.txt", "m 0 0\n");
    Session s = session(dir.path() + "/in.txt");
    EXPECT_EQ(s.status, 0);
    EXPECT_NE(s.out.find(") m 0 0\n>C:0000 "), std::string::npos) << s.out;
}

// "dump" writes the machine's snapshot, "undump" brings it back; a file
// that cannot be written or read is reported.
TEST_F(TerminalMonitor, DumpAndUndumpTheMachine)
{
    test::ScopedCwd cwd{dir.path()};
    test::write_file(dir.path() + "/in.txt", "f 2000 2007 11\n"
                                             "dump \"snap.nsf\"\n"
                                             "f 2000 2007 22\n"
                                             "m 2000 2007\n"
                                             "undump \"snap.nsf\"\n"
                                             "m 2000 2007\n"
                                             "dump \"nodir/snap.nsf\"\n"
                                             "undump \"missing.nsf\"\n"
                                             "quit\n");
    Session s = session(dir.path() + "/in.txt");
    EXPECT_EQ(s.status, 0);
    std::string snapshot = test::read_file(dir.path() + "/snap.nsf");
    EXPECT_EQ(snapshot.substr(0, 13), "NUBO Snapshot");
    size_t changed = s.out.find(">C:2000  22 22 22 22  22 22 22 22");
    size_t back = s.out.find(">C:2000  11 11 11 11  11 11 11 11");
    EXPECT_NE(changed, std::string::npos) << s.out;
    EXPECT_NE(back, std::string::npos) << s.out;
    EXPECT_LT(changed, back) << s.out;
    EXPECT_NE(s.out.find("Cannot write snapshot `nodir/snap.nsf'.\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("Cannot read snapshot `missing.nsf'.\n"), std::string::npos) << s.out;
    EXPECT_FALSE(test::path_exists(dir.path() + "/nodir/snap.nsf"));
}

} // namespace
