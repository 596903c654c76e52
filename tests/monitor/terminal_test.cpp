// The monitor on the terminal: "nubo -console -monitor" over the test ROM
// set, with a command file on standard input, against a golden transcript;
// and live sessions over a pipe, with SIGINT and SIGTERM sent as a user at
// the terminal would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

// The program with standard input on a pipe the test writes to, line by
// line, and standard output in a file the test reads as it grows.
class LiveSession {
public:
    LiveSession(const std::string &dir, const std::vector<std::string> &args) : out_file_(dir + "/live.txt")
    {
        std::vector<std::string> argv_text = {program()};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : argv_text) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 1, out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir + "/live-err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        input_ = fds[1];
    }
    ~LiveSession()
    {
        if (input_ >= 0) {
            close(input_);
        }
        if (pid_ > 0 && status_ == -2) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    std::string out() const { return test::read_file(out_file_); }

    void send(const std::string &lines)
    {
        ssize_t written = write(input_, lines.data(), lines.size());
        EXPECT_EQ(written, static_cast<ssize_t>(lines.size()));
    }

    // Waits until the output holds text at least count times.
    bool wait_for(const std::string &text, int count = 1, int timeout_ms = 30000)
    {
        for (int waited = 0; waited < timeout_ms; waited += 50) {
            if (count_of(out(), text) >= count) {
                return true;
            }
            usleep(50000);
        }
        return false;
    }

    void signal(int number) { kill(pid_, number); }

    // The exit status; -1 after a signal's default action, -2 while it runs.
    int wait_exit(int timeout_ms = 15000)
    {
        for (int waited = 0; waited < timeout_ms && status_ == -2; waited += 50) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            usleep(50000);
        }
        return status_;
    }

    static int count_of(const std::string &text, const std::string &what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            n++;
        }
        return n;
    }

private:
    std::string out_file_;
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = -2;
};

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

    std::vector<std::string> live_args(void)
    {
        return {"-console", "-monitor", "+sound", "-warp", "-logfile", dir.path() + "/log"};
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

// SIGINT while the machine runs opens the monitor, as the window's menu
// does; there the C64 mode's keyboard buffer takes "keybuf", "m c6 c6"
// shows one byte and moves on by one, and SIGTERM at the prompt ends the
// program through its normal exit.
TEST_F(TerminalMonitor, InterruptWhileRunningEntersTheMonitorAndTermAtThePromptEnds)
{
    test::ScopedCwd cwd{dir.path()};
    LiveSession live(dir.path(), live_args());
    ASSERT_TRUE(live.started());
    ASSERT_TRUE(live.wait_for("(C:$f700) ")) << live.out();
    live.send("x\n");
    ASSERT_TRUE(live.wait_for("(C:$f700) x\n")) << live.out();
    usleep(1500000); // more than a second of the machine's time in warp: the keyboard buffer takes text
    live.signal(SIGINT);
    ASSERT_TRUE(live.wait_for("** Monitor", 2)) << live.out();
    ASSERT_TRUE(live.wait_for("\n(C:$", 2)) << live.out();
    EXPECT_EQ(live.wait_exit(200), -2) << "SIGINT while running does not end the program";
    // C64 mode, its KERNAL's queue empty and XMAX at 10
    live.send("> c6 00\n> 0289 0a\n> d0 55\n> 034a 55\n> d505 f7\nkeybuf \"run\\0d\"\nm 0277 027a\nm c6 c6\nm\n"
              "m d0 d0\nm 034a 034a\n");
    ASSERT_TRUE(live.wait_for("(C:$034b) ")) << live.out();
    const std::string out = live.out();
    EXPECT_NE(out.find("m 0277 027a\n>C:0277  52 55 4e 0d                                          RUN.\n(C:$027b) "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("m c6 c6\n>C:00c6  04                                                   .\n(C:$00c7) m\n>C:00c7 "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("m d0 d0\n>C:00d0  55 "), std::string::npos) << "the C128's count stays: " << out;
    EXPECT_NE(out.find("m 034a 034a\n>C:034a  55 "), std::string::npos) << "the C128's queue stays: " << out;
    live.signal(SIGTERM);
    EXPECT_EQ(live.wait_exit(), 0) << live.out();
}

// At the prompt SIGINT ends the program as well, with standard input still
// open.
TEST_F(TerminalMonitor, InterruptAtThePromptEndsTheProgram)
{
    test::ScopedCwd cwd{dir.path()};
    LiveSession live(dir.path(), live_args());
    ASSERT_TRUE(live.started());
    ASSERT_TRUE(live.wait_for("(C:$f700) ")) << live.out();
    live.send("m 0 0\n");
    ASSERT_TRUE(live.wait_for("(C:$0001) ")) << live.out();
    live.signal(SIGINT);
    EXPECT_EQ(live.wait_exit(), 0) << live.out();
}

// "ignore" refuses a count that does not fit in 32 bits instead of cutting
// it down.
TEST_F(TerminalMonitor, IgnoreRefusesACountThatDoesNotFit)
{
    test::ScopedCwd cwd{dir.path()};
    test::write_file(dir.path() + "/in.txt", "break e0d0\n"
                                             "ignore 1 1000000000\n"
                                             "ignore 1 123456789\n"
                                             "ignore 1 +123456789\n"
                                             "quit\n");
    Session s = session(dir.path() + "/in.txt");
    EXPECT_EQ(s.status, 0);
    EXPECT_NE(s.out.find("ignore 1 1000000000\nERROR -- Number out of range:\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("ignore 1 123456789\nERROR -- Number out of range:\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("ignore 1 +123456789\nIgnoring the next 123456789 crossings of breakpoint #1\n"),
              std::string::npos)
        << s.out;
    EXPECT_EQ(s.out.find("Ignoring the next 0 crossings"), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("591751049"), std::string::npos) << s.out;
}

} // namespace
