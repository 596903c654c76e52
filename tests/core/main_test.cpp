// Start-up and shutdown: the spine's pieces in-process, the whole program as a child.

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "core/charset.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/machine.h"
#include "core/main.h"
#include "core/netplay.h"
#include "core/signals.h"
#include "machine/maincpu.h"
#include "monitor/monitor.h"
#include "tests/support/testsupport.h"

// POSIX leaves this declaration to the program. run_and_signal copies the list to build the
// child's environment.
extern char **environ;

namespace {

// --- in-process: escapes

TEST(MainDecodeHexEscapes, DecodesEscapesInPlace)
{
    struct Case {
        const char *text;
        std::string expected; // up to the first byte 0
    };
    // The digits after "$" build one number of which the low eight bits remain: "$123" goes 0x1,
    // 0x12, 0x123 and ends as 0x23. A "$" without digits gives 0, and that byte ends the C string,
    // so whatever follows it is cut off from the comparison.
    const Case cases[] = {
        {"abc", "abc"},
        {"", ""},
        {"a$41x", "aAx"},
        {"a$41b", "a\x1b"},           // "b" is a digit too
        {"$41rest", "Arest"},         // at the start
        {"$41$42", "AB"},             // two in a row
        {"x$2a", "x\x2a"},            // lower-case digits (typed a-f after PETSCII conversion)
        {"x$2A", "x\x2a"},            // upper-case digits count as well
        {"$123", "\x23"},             // only the last two digits count
        {"$fffffffffffffffffff41", "A"}, // many digits: no overflow
        {"$4g", "\x04g"},             // the escape ends at the first non-digit
        {"ab$", "ab"},                // no digits: byte 0 ends the name
        {"ab$zz", "ab"},
        {"$", ""},
        {"$00tail", ""},
        {"a$$41", "a"},               // the first "$" has no digits
    };
    for (const Case &c : cases) {
        char *result = main_decode_hex_escapes(c.text);
        ASSERT_NE(result, nullptr) << c.text;
        EXPECT_EQ(std::string(result), c.expected) << "text: " << c.text;
        // An escape replaces at least the "$" by a single byte, so the text can only stay as long
        // or shrink; a buffer of the input's size is enough.
        EXPECT_LE(strlen(result), strlen(c.text)) << c.text;
        mem_free(result);
    }
}

TEST(MainDecodeHexEscapes, ProgramNameOfAutostartIsUpperCasePetsciiWithEscapedByte)
{
    // The conversion works in place and needs a writable array. It has to run before the decoding:
    // the other way round, the byte made from "$2a" would go through the conversion as well. As it
    // turns the digit "a" into upper case, the decoder must accept both cases.
    char name[] = "hello$2a";
    charset_convert_string(name, CHARSET_ASCII_TO_PETSCII);
    char *program = main_decode_hex_escapes(name);
    // The closing 0 is part of the array, so memcmp also checks that the program name ends there.
    const unsigned char expected[] = {'H', 'E', 'L', 'L', 'O', 0x2A, 0};
    EXPECT_EQ(memcmp(program, expected, sizeof expected), 0)
        << "got " << std::string(program);
    mem_free(program);
}

// --- in-process: reset request, main alarms, clock guard

TEST(MachineReset, RequestFollowsNetplayRules)
{
    // A reset request is a bit in this status object, so it must exist before the first trigger.
    ASSERT_NE(maincpu_int_status_create(), nullptr);
    struct Case {
        int netplay_mode;
        unsigned int mode;
        bool resets;
    };
    // While netplay is idle or merely listening, the reset is requested on the spot. Once
    // connected, either side leaves the local bit clear, and the reset happens when the event is
    // played back.
    const Case cases[] = {
        {NETPLAY_MODE_IDLE, MACHINE_RESET_SOFT, true},
        {NETPLAY_MODE_IDLE, MACHINE_RESET_HARD, true},
        {NETPLAY_MODE_IDLE, 7, false}, // unknown mode
        {NETPLAY_MODE_SERVER, MACHINE_RESET_SOFT, true}, // listening, not connected
        {NETPLAY_MODE_SERVER_CONNECTED, MACHINE_RESET_SOFT, false}, // goes to the peer
        {NETPLAY_MODE_CLIENT_CONNECTED, MACHINE_RESET_HARD, false},
    };
    for (const Case &c : cases) {
        // The bit stays set until it is cleared; without this line a row that expects no reset
        // would see the one from the row before.
        main_interrupt_status->pending = 0;
        netplay_test_set_mode(c.netplay_mode);
        machine_trigger_reset(c.mode);
        EXPECT_EQ((main_interrupt_status->pending & IK_RESET) != 0, c.resets)
            << "netplay mode " << c.netplay_mode << ", reset mode " << c.mode;
    }

    // the event coming back from the peer carries the reset out
    netplay_test_set_mode(NETPLAY_MODE_CLIENT_CONNECTED);
    main_interrupt_status->pending = 0;
    const unsigned char payload[5] = {0, MACHINE_RESET_SOFT, 0, 0, 0}; // unaligned on purpose
    // Still in a connected mode, where machine_trigger_reset would leave the bit clear. Playback
    // must set it directly, or a reset agreed with the peer would not take place.
    machine_reset_event_playback(EV_MACHINE_RESET, payload + 1);
    EXPECT_NE(main_interrupt_status->pending & IK_RESET, 0u);
    machine_reset_event_playback(EV_MACHINE_RESET, nullptr); // no payload: nothing

    // The mode is global, so it goes back to idle for the tests that follow in this process.
    netplay_test_set_mode(NETPLAY_MODE_IDLE);
    maincpu_int_status_free();
    EXPECT_EQ(main_interrupt_status, nullptr);
    machine_do_reset(MACHINE_RESET_SOFT); // without an interrupt status: nothing
}

// One shutdown call releases what the three set-up calls made and clears the four pointers. The
// cleared pointers are what make the second call harmless, and the first call shows that null is
// accepted from the start.
TEST(MachineMainAlarms, ShutdownAcceptsNeverInitialisedAndFreesAll)
{
    machine_main_alarms_shutdown(); // nothing created yet
    maincpu_int_status_create();
    machine_main_alarms_init();
    maincpu_monitor_interface_new();
    EXPECT_NE(main_alarm_context, nullptr);
    EXPECT_NE(main_clock_guard, nullptr);
    // Calls the overflow callback directly, with the null data pointer it is also registered with
    // on a clock guard.
    machine_main_clock_overflow(0x1000, nullptr);
    machine_main_alarms_shutdown();
    EXPECT_EQ(main_alarm_context, nullptr);
    EXPECT_EQ(main_clock_guard, nullptr);
    EXPECT_EQ(maincpu_monitor_interface, nullptr);
    EXPECT_EQ(main_interrupt_status, nullptr);
    machine_main_alarms_shutdown(); // twice is fine
}

// The two limits are neighbours, so the test pins the exact edge: 0x2FFFFC is refused with null
// and 0x2FFFFD is accepted. Two callbacks are added so that destroying the guard has more than one
// entry to release.
TEST(ClockGuard, RefusesLimitBelowMinimum)
{
    uint32_t clock = 0;
    EXPECT_EQ(clock_guard_new(&clock, 0x2FFFFC), nullptr);
    ClockOverflowGuard *guard = clock_guard_new(&clock, 0x2FFFFD);
    ASSERT_NE(guard, nullptr);
    clock_guard_add_callback(guard, machine_main_clock_overflow, nullptr);
    clock_guard_add_callback(guard, machine_main_clock_overflow, nullptr);
    clock_guard_destroy(guard);
    clock_guard_destroy(nullptr);
}

// --- in-process: signals and the exit handler

int test_handler_calls = 0;
// raise() returns only after the handler has run, so a test can read the counter on its next line.
void test_sigint_handler(int) { test_handler_calls++; }

// Returns a pointer to a handler taking an int. sigaction with a null new action only reports the
// current one, so asking changes nothing.
void (*current_handler(int signal_number))(int)
{
    struct sigaction action;
    sigaction(signal_number, nullptr, &action);
    return action.sa_handler;
}

TEST(Signals, MonitorHookSavesAndRestoresSigint)
{
    struct sigaction test_action, old_action;
    memset(&test_action, 0, sizeof test_action);
    test_action.sa_handler = test_sigint_handler;
    // Installs a handler of the test's own first. If SIGINT stood at its default, removing the
    // hook could not be told apart from resetting the signal.
    sigaction(SIGINT, &test_action, &old_action);
    test_handler_calls = 0;
    mon_abort_flag = 0;

    signals_monitor_hook_install();
    raise(SIGINT);
    EXPECT_EQ(mon_abort_flag, 1);
    EXPECT_EQ(test_handler_calls, 0);
    mon_abort_flag = 0;
    raise(SIGINT); // still armed after the first break
    EXPECT_EQ(mon_abort_flag, 1);

    signals_monitor_hook_remove();
    EXPECT_EQ(current_handler(SIGINT), test_sigint_handler);
    // Cleared so that the 0 expected below proves the monitor's handler is out of the way, while
    // the counter shows that the restored one ran.
    mon_abort_flag = 0;
    raise(SIGINT);
    EXPECT_EQ(test_handler_calls, 1);
    EXPECT_EQ(mon_abort_flag, 0);
    signals_monitor_hook_remove(); // without install: leaves the handler alone
    EXPECT_EQ(current_handler(SIGINT), test_sigint_handler);

    // Gives the test process its former SIGINT behaviour back.
    sigaction(SIGINT, &old_action, nullptr);
}

TEST(Signals, InitCatchesExitSignalsAndLeavesCrashSignalsWithCoreDumps)
{
    // The order matters: the loops below start at index 2 to skip the two exit signals and visit
    // the five crash signals.
    const int watched[] = {SIGINT, SIGTERM, SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT};
    struct sigaction saved[7];
    for (int i = 0; i < 7; i++) {
        sigaction(watched[i], nullptr, &saved[i]);
    }

    // With core dumps on, the crash signals must keep the handlers they had, so that the system's
    // default action can still write a core.
    signals_init(1);
    for (int i = 2; i < 7; i++) {
        EXPECT_EQ(current_handler(watched[i]), saved[i].sa_handler) << "signal " << watched[i];
    }
    EXPECT_NE(current_handler(SIGINT), SIG_DFL);
    raise(SIGTERM); // would end the process if it were not caught
    EXPECT_NE(signals_exit_requested(), 0);

    signals_init(0);
    for (int i = 2; i < 7; i++) {
        EXPECT_NE(current_handler(watched[i]), SIG_DFL) << "signal " << watched[i];
        // The five crash signals share one handler, so comparing with SIGSEGV's is enough.
        EXPECT_EQ(current_handler(watched[i]), current_handler(SIGSEGV)) << "signal " << watched[i];
    }

    signals_ignore_exit_signals();
    EXPECT_EQ(current_handler(SIGINT), SIG_IGN);
    EXPECT_EQ(current_handler(SIGTERM), SIG_IGN);

    // Restores all seven, since the steps above left SIGINT and SIGTERM ignored and the crash
    // signals caught for the whole test process.
    for (int i = 0; i < 7; i++) {
        sigaction(watched[i], &saved[i], nullptr);
    }
}

TEST(MainExitHandler, ReturnsAtOnceWhileAnExitIsInProgress)
{
    struct sigaction test_action, old_action;
    memset(&test_action, 0, sizeof test_action);
    test_action.sa_handler = test_sigint_handler;
    sigaction(SIGINT, &test_action, &old_action);
    test::DebugCapture capture;

    // The flag keeps the handler from running the shutdown a second time when an exit is already
    // under way. It is set by hand here and cleared right after the call, as it is global.
    lib_exit_in_progress = 1;
    main_exit_handler();
    lib_exit_in_progress = 0;

    // its first steps would ignore SIGINT and log the farewell line
    EXPECT_EQ(current_handler(SIGINT), test_sigint_handler);
    EXPECT_EQ(capture.joined().find("Exiting"), std::string::npos);
    sigaction(SIGINT, &old_action, nullptr);
}

TEST(MainOptions, AttachWithUnexpectedUnitReportsAndSucceeds)
{
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(main_cmdline_options_init(), 0);
    // Starts at 1 so that the 0 checked below must have been written by cmdline_find_option.
    int ambiguous = 1;
    const CmdlineOption *row = cmdline_find_option("-8", &ambiguous);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ambiguous, 0);
    ASSERT_NE(row->func, nullptr);

    testing::internal::CaptureStderr();
    // Calls the option's function straight from its row. The unit number travels as an integer
    // inside the pointer argument; 12 is not a unit the function expects, and it answers with a
    // message and 0, so parsing would go on.
    int result = row->func("x.d64", reinterpret_cast<void *>(intptr_t{12}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_NE(err.find("cmdline_attach(): unexpected unit number 12?!"), std::string::npos) << err;
    cmdline_shutdown();
}

// --- the program as a child

struct ChildResult {
    int status = -1; // exit status, 128 + signal when killed
    std::string out;
    std::string err;
    // True once run_and_signal has sent the requested signal. The SIGKILL sent at the time limit
    // does not set it.
    bool signalled = false;
};

// Linux lists the caught signals as a hex mask in which signal n is bit n-1, so SIGINT, number 2,
// is tested with a shift of 1. The offset 7 skips "SigCgt:", and strtoull skips the blank after
// it. execve puts caught signals back to their default, so a bit set after it means that nubo has
// installed its own handler.
bool sigint_is_caught(pid_t pid)
{
    std::string status = test::read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("SigCgt:");
    if (at == std::string::npos) {
        return false;
    }
    unsigned long long mask = strtoull(status.c_str() + at + 7, nullptr, 16);
    return (mask >> (SIGINT - 1)) & 1;
}

// Runs nubo with args; once ready(pid) holds, sends signal_number. The
// environment is ours with the entries of env_set replacing same-named ones.
// Core files are switched off for the child.
ChildResult run_and_signal(const std::vector<std::string> &args,
                           const std::function<bool(pid_t)> &ready, int signal_number,
                           const std::vector<std::string> &env_set = {},
                           const std::string &program = NUBO_BINARY)
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        // The name keeps its "=", so an override of "HOME=" replaces "HOME=/root" but not an entry
        // such as "HOMEDIR=/x", which only begins the same way.
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string &set : env_set) {
            replaced = replaced || set.compare(0, name.size(), name) == 0;
        }
        if (!replaced) {
            envs.push_back(entry);
        }
    }
    envs.insert(envs.end(), env_set.begin(), env_set.end());
    // These arrays point into the strings of argv and envs, so neither vector may change from here
    // to execve. Both lists end with a null pointer, as execve requires.
    std::vector<char *> argp, envp;
    for (const std::string &a : argv) {
        argp.push_back(const_cast<char *>(a.c_str()));
    }
    argp.push_back(nullptr);
    for (const std::string &e : envs) {
        envp.push_back(const_cast<char *>(e.c_str()));
    }
    envp.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return {};
    }
    // All strings and arrays are built before the fork, so the child needs nothing but system
    // calls until it becomes nubo.
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // Standard input comes from /dev/null: a child that reads it gets end-of-file at once and
        // does not wait for the terminal of the test run.
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        execve(argp[0], argp.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process. The 127
        // then shows up as the result's status when the program could not be run.
        _exit(127);
    }
    // The parent's write ends must go, or the last reads would not see end-of-file after the child
    // has ended.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Non-blocking reads let drain return as soon as a pipe is empty, so the loop gets on to the
    // process and the time limit.
    fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

    ChildResult result;
    auto drain = [](int fd, std::string &into) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            into.append(buf, static_cast<size_t>(n));
        }
    };
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    // Both pipes are emptied in each round, because a child that writes more than a pipe holds
    // would block and not end. poll waits 20 ms at most, which also bounds the time between two
    // calls of ready().
    for (;;) {
        struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        poll(fds, 2, 20);
        drain(out_pipe[0], result.out);
        drain(err_pipe[0], result.err);
        // Checked before the signal is sent: until waitpid has collected the child its process
        // number stays taken, so kill below cannot reach another process.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
        if (!result.signalled && ready(pid)) {
            kill(pid, signal_number);
            result.signalled = true;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Compares whole seconds, so the limit strikes between 60 and 61 seconds after the start.
        // The child is then killed and collected, and the test fails instead of hanging.
        if (now.tv_sec - start.tv_sec > 60) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "nubo did not end";
            break;
        }
    }
    // The child may have written between the last drain and its end. With blocking reads, drain
    // now runs to end-of-file and picks up that rest.
    fcntl(out_pipe[0], F_SETFL, 0);
    fcntl(err_pipe[0], F_SETFL, 0);
    drain(out_pipe[0], result.out);
    drain(err_pipe[0], result.err);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // Follows the shell's convention: a child killed by SIGSEGV, number 11, gives 139, which a
    // normal exit with status 1 or 255 cannot be mistaken for.
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = 128 + WTERMSIG(status);
    }
    return result;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The undefined-behaviour sanitizer reports a "runtime error" and by default lets the program run
// on, so the exit status alone would not show it.
void expect_no_sanitizer_report(const std::string &err)
{
    EXPECT_FALSE(has(err, "Sanitizer")) << err;
    EXPECT_FALSE(has(err, "runtime error")) << err;
}

// Gives each test a folder of its own as home, config folder, data folder and working directory,
// so a child inherits these and not the user's settings or ROMs. dir must stay the first member:
// the others use its path when they are built, and they are destroyed before it.
class Startup : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() + "/config").c_str()};
    test::ScopedEnv data{"XDG_DATA_HOME", (dir.path() + "/data").c_str()};
    test::ScopedEnv home{"HOME", dir.path().c_str()};
    test::ScopedCwd cwd{dir.path()};

    // The machine needs its ROMs: the project's test set that idles after its
    // self test, installed where a user puts them.
    void SetUp() override { install_test_roms(dir.path() + "/data/nubo/C128"); }

    // Also called by tests that fill another folder or rebuild this one, so it creates missing
    // folders and overwrites files already there.
    static void install_test_roms(const std::string &folder)
    {
        std::filesystem::create_directories(folder);
        for (const auto &entry : std::filesystem::directory_iterator(NUBO_TEST_IDLE_ROMS_DIR)) {
            if (entry.is_regular_file()) {
                std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
    }

    // Where the log goes as long as neither an option nor the settings file names another file.
    std::string default_log() const { return test::read_file(dir.path() + "/config/nubo/nubo.log"); }

    // For command lines that end by themselves, such as "-help" or an unknown option. One that
    // reaches the main loop needs run_to_main_loop, which ends it with a signal.
    test::RunResult nubo(const std::vector<std::string> &args) const
    {
        std::vector<std::string> argv = {NUBO_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run_program(argv, {}, 60);
    }

    // Runs until the main loop is reached (seen in the log file), then signals.
    ChildResult run_to_main_loop(const std::string &log, std::vector<std::string> args,
                                 int signal_number = SIGINT,
                                 const std::vector<std::string> &env_set = {},
                                 const std::string &program = NUBO_BINARY) const
    {
        // a log left by an earlier run would look ready before this child
        // has even started
        std::remove(log.c_str());
        // The option goes in front of the test's own arguments. Behind them, a "--" or an option
        // that lacks its parameter could swallow it. In front, it also opens the log before a
        // later argument fails the start.
        args.insert(args.begin(), {"-logfile", log});
        return run_and_signal(
            args,
            [&log](pid_t) { return has(test::read_file(log), "Main CPU: starting at ($FFFC)."); },
            signal_number, env_set, program);
    }
};

TEST_F(Startup, HelpListsOptionsInRegistrationOrderAndExitsNormally)
{
    test::RunResult r = nubo({"-help"});
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with position 0 matches only at the very start, so this checks that the list's heading
    // comes first in the output.
    ASSERT_EQ(r.out.rfind("\nAvailable command-line options:\n\n", 0), 0u) << r.out;
    EXPECT_TRUE(has(r.out, "\n-logfile <name>\n\tSpecify log file name\n")) << r.out;
    EXPECT_TRUE(has(r.out, "\n-help\n\tShow a list of the available options and exit normally\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "\n-8 <name>\n\tAttach <name> as a disk image in drive #8\n")) << r.out;
    // Each pattern begins with a newline and holds the rest of its row, so "-h" is not found
    // inside "-help", nor "-1" inside "-11". The search starts from the top each time, and the
    // growing positions prove the order.
    const char *order[] = {"\n-logfile <name>\n", "\n-help\n",  "\n-?\n",
                           "\n-h\n",              "\n-console\n", "\n-core\n",
                           "\n+core\n",           "\n-default\n", "\n-autostart <name>\n",
                           "\n-autoload <name>\n", "\n-1 <name>\n", "\n-8 <name>\n",
                           "\n-11 <name>\n",      "\n-directory <path>\n", "\n-lang "};
    size_t last = 0;
    for (const char *row : order) {
        size_t at = r.out.find(row);
        ASSERT_NE(at, std::string::npos) << "missing " << row;
        EXPECT_GT(at, last) << row << " out of order";
        last = at;
    }
    // Even "-help" goes through the normal shutdown, which writes this line.
    EXPECT_TRUE(has(default_log(), "\nExiting...")) << default_log();
    expect_no_sanitizer_report(r.err);
}

// Without a newline find gives npos and the whole text is returned, so empty stderr compares as
// "", as the "-help" row below expects.
std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

// The fifteen image names a start asks for. The test looks for them inside their quotes, as
// `kernal', so that the name does not also match `kernalde'.
const char *const all_rom_images[] = {"kernal",  "kernalde", "kernalfi", "kernalfr", "kernalit",
                                      "kernalno", "kernalse", "basiclo",  "basichi",  "chargen",
                                      "chargde",  "chargfr",  "chargse",  "kernal64", "basic64"};

// What a user sees of a start-up: its exit status, the first line on
// stderr and whether the machine ran; each image that is missing is named
// once on stderr.
TEST_F(Startup, StartUpsTellTheirOutcomeOnStderrAndInTheStatus)
{
    // Begins with the quote that closes the image name, so it can be appended directly to the name
    // in the expected lines.
    const std::string national_warning = "'; the machine types that use it cannot be chosen.";
    struct Case {
        const char *what;
        std::vector<std::string> missing; // images taken away; "*" the whole folder
        std::vector<std::string> args;
        int status;
        std::string first_err_line;
        bool runs;
    };
    const Case cases[] = {
        {"no ROMs", {"*"}, {}, 1, "C128MEM: Error - Couldn't load kernal ROM `kernal'.", false},
        {"a bad option", {}, {"-xyz"}, 1, "Unknown option '-xyz'.", false},
        {"a missing parameter", {}, {"-logfile"}, 1, "Option '-logfile' requires a parameter.", false},
        {"a required image missing", {"basichi"}, {}, 1, "C128MEM: Error - Couldn't load basic ROM `basichi'.",
         false},
        {"only a national image missing", {"kernalde"}, {}, 0,
         "C128MEM: Warning - Couldn't load kernal ROM `kernalde" + national_warning, true},
        {"the usual six images",
         {"kernalde", "kernalfi", "kernalfr", "kernalit", "kernalno", "kernalse", "chargde", "chargfr", "chargse"},
         {},
         0,
         "C128MEM: Warning - Couldn't load kernal ROM `kernalde" + national_warning,
         true},
        {"all missing",
         std::vector<std::string>(std::begin(all_rom_images), std::end(all_rom_images)),
         {},
         1,
         "C128MEM: Error - Couldn't load kernal ROM `kernal'.",
         false},
        {"-help", {}, {"-help"}, 0, "", false},
    };
    const std::string folder = dir.path() + "/data/nubo/C128";
    for (const Case &c : cases) {
        // Rebuilt for each row, because the row before has taken images away. For "*" the folder
        // stays gone, and the removal loop below then finds nothing, as the star is no pattern to
        // it.
        std::filesystem::remove_all(folder);
        if (c.missing.empty() || c.missing[0] != "*") {
            install_test_roms(folder);
        }
        for (const std::string &name : c.missing) {
            std::filesystem::remove(folder + "/" + name);
        }
        std::string log = dir.file("outcome.log");
        // Rows that fail use the same helper: the child ends before the main-loop line reaches the
        // log, no signal is sent, and signalled stays false. That is why it is compared with runs
        // below.
        ChildResult r = run_to_main_loop(log, c.args);
        std::string text = test::read_file(log);
        bool ran = has(text, "Main CPU: starting at ($FFFC).");
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(first_line(r.err), c.first_err_line) << c.what << "\n" << r.err;
        EXPECT_EQ(ran, c.runs) << c.what << "\n" << text;
        EXPECT_EQ(r.signalled, c.runs) << c.what;
        if (c.status != 0) {
            EXPECT_TRUE(has(text, "\nExiting...")) << c.what << ": the shutdown ran\n" << text;
        }
        // a failed machine init says so after the images it could not load
        EXPECT_EQ(has(r.err, "Machine initialization failed.\n"), c.status != 0 && c.args.empty()) << c.what;
        for (const char *name : all_rom_images) {
            // An image is named once if it was taken away and the start got as far as loading it.
            // The rows with arguments end before that, so their count is 0 for each name.
            bool taken = !c.missing.empty() && (c.missing[0] == "*" || std::find(c.missing.begin(), c.missing.end(),
                                                                                 name) != c.missing.end());
            EXPECT_EQ(count_of(r.err, std::string("`") + name + "'"), (taken && c.args.empty()) ? 1u : 0u)
                << c.what << ": " << name << "\n" << r.err;
        }
        expect_no_sanitizer_report(r.err);
    }
}

// No byte below 0x20 but the newline, no DEL and no C1 control.
bool terminal_safe(const std::string &text)
{
    // Looks at single bytes, and lets a tab pass like a newline. Of the C1 range it tests 0x9b,
    // the one-byte control sequence introducer, so a UTF-8 character that holds this byte, such as
    // c4 9b, also makes it return false.
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f || c == 0x9b) {
            return false;
        }
    }
    return true;
}

TEST_F(Startup, ControlBytesFromTheSettingsFileReachStderrEscaped)
{
    test::make_dirs(dir.path() + "/config/nubo");
    test::write_file(dir.path() + "/config/nubo/nubo.ini",
                     "[C128]\nBad\x1b[2J\x07Name\x9b\x7f=1\n");
    // The unknown option ends the start after the settings file has been read, so no signal is
    // needed.
    test::RunResult r = nubo({"-xyz"});
    EXPECT_EQ(r.status, 1) << r.err;
    // the settings file is read before the log file opens: the line reaches
    // stderr as the log's debugger copy
    EXPECT_TRUE(has(r.err, "\n***  Unknown resource `Bad\\x1b[2J\\x07Name\\x9b\\x7f'.\n")) << r.err;
    EXPECT_TRUE(terminal_safe(r.err)) << r.err;
    expect_no_sanitizer_report(r.err);
}

TEST_F(Startup, ControlBytesInAStartUpErrorReachStderrAndLogEscaped)
{
    std::string log = dir.file("escape.log");
    ChildResult r = run_to_main_loop(log, {"-8", "disk\x1b[31m\r.d64"});
    // A disk image that cannot be attached does not stop the start: the machine runs and ends
    // normally on the signal.
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = test::read_file(log);
    const std::string line = "Cannot attach disk image `disk\\x1b[31m\\x0d.d64' to unit 8.\n";
    EXPECT_TRUE(has(r.err, line)) << r.err;
    EXPECT_TRUE(has(text, line)) << text;
    EXPECT_TRUE(terminal_safe(r.err)) << r.err;
    EXPECT_TRUE(terminal_safe(text)) << text;
    expect_no_sanitizer_report(r.err);
}

// "cmake --install" under a prefix other than the build's: the installed
// <prefix>/bin/nubo finds <prefix>/share/nubo from its own path.
TEST_F(Startup, InstalledProgramFindsItsDataFolderBesideItsBinFolder)
{
    // Takes the folder of the tested binary for the build folder, where "cmake --install" finds
    // its install script.
    std::string build = std::filesystem::path(NUBO_BINARY).parent_path().string();
    std::string prefix = dir.path() + "/some/prefix";
    test::RunResult install = test::run_program({"cmake", "--install", build, "--prefix", prefix}, {}, 120);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_TRUE(test::path_exists(prefix + "/bin/nubo")) << install.out;
    ASSERT_TRUE(test::path_exists(prefix + "/share/nubo/C128")) << install.out;
    // the ROMs beside the installed data, none in the user's folder
    install_test_roms(prefix + "/share/nubo/C128");
    // With the user's copy gone, the images can load only from the installed folder. The test adds
    // them there because the user supplies the ROMs.
    std::filesystem::remove_all(dir.path() + "/data/nubo/C128");

    std::string log = dir.file("installed.log");
    // Passes the installed binary in place of the built one, since the program looks for its data
    // relative to its own path.
    ChildResult r = run_to_main_loop(log, {}, SIGINT, {}, prefix + "/bin/nubo");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.signalled) << r.err;
    std::string text = test::read_file(log);
    EXPECT_TRUE(has(text, "Loading system file `" + prefix + "/share/nubo/C128/kernal'.")) << text;
    EXPECT_TRUE(has(text, "Loading keymap `" + prefix + "/share/nubo/C128/win_sym.ykm'.")) << text;
    EXPECT_TRUE(has(text, "Main CPU: starting at ($FFFC).")) << text;
    expect_no_sanitizer_report(r.err);
}

TEST_F(Startup, KeymapThatCannotBeLoadedIsReported)
{
    std::string log = dir.file("keymap.log");
    ChildResult r = run_to_main_loop(log, {"-symkeymap", "absent.ykm"});
    // A missing keymap is an error on stderr and in the log, yet the machine still starts.
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line = "Keyboard: Error - Cannot load keymap `absent.ykm'.\n";
    EXPECT_TRUE(has(r.err, line)) << r.err;
    EXPECT_TRUE(has(test::read_file(log), line)) << test::read_file(log);
    expect_no_sanitizer_report(r.err);
}

TEST_F(Startup, OptionErrorsEndStartUpWithShutdownAndStatusOne)
{
    struct Case {
        std::vector<std::string> args;
        const char *message;
        bool parse_error;
    };
    // The first bare argument is taken as the autostart name, so of "a b c" the extra ones are "b"
    // and "c". With "-autoload a" that place is filled already, and "b" is extra at once.
    const Case cases[] = {
        {{"-xyz"}, "Unknown option '-xyz'.\n", true},
        {{"-auto", "x"}, "Option '-auto' is ambiguous.\n", true},
        {{"-logfile"}, "Option '-logfile' requires a parameter.\n", true},
        {{"a", "b", "c"}, "Extra arguments on command-line:  b c\n", false},
        {{"-autoload", "a", "b"}, "Extra arguments on command-line:  b\n", false},
        // outside text is never a format
        {{"x", "%n%s%x"}, "Extra arguments on command-line:  %n%s%x\n", false},
        {{"-%n%s"}, "Unknown option '-%n%s'.\n", true},
        {{"-nsid"}, "Unknown option '-nsid'.\n", true},
        // the pre-scan sees "-nsid" wherever it stands: no attach options then
        {{"-9", "x", "-nsid"}, "Unknown option '-9'.\n", true},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const auto &a : c.args) {
            joined += a + " ";
        }
        test::RunResult r = nubo(c.args);
        EXPECT_EQ(r.status, 1) << joined << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << joined << "\nstderr: " << r.err;
        // The hint about "-help" belongs to parse errors. Extra arguments are found only after the
        // parse has succeeded, so it must be absent in those rows.
        EXPECT_EQ(has(r.err, "Error parsing command-line options, bailing out. For help use '-help'"),
                  c.parse_error)
            << joined << r.err;
        std::string log = default_log();
        EXPECT_TRUE(has(log, "\nExiting...")) << joined << "\nlog: " << log;
        EXPECT_FALSE(has(log, "Main CPU: starting")) << joined;
        expect_no_sanitizer_report(r.err);
    }
}

TEST_F(Startup, NoArgumentsLogsBannerAndEndsNormallyOnSigint)
{
    // the default log is buffered, so the child is ready once it catches
    // SIGINT; the signal may land during a start-up step, which ends the
    // program before the machine starts
    ChildResult r = run_and_signal({}, sigint_is_caught, SIGINT);
    EXPECT_TRUE(r.signalled);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = default_log();
    size_t banner = log.find("Nubo, the Commodore 128 emulator, version " NUBO_VERSION "\n");
    size_t start = log.find("Main CPU: starting at ($FFFC).\n");
    size_t exiting = log.find("\nExiting...");
    ASSERT_NE(banner, std::string::npos) << log;
    ASSERT_NE(exiting, std::string::npos) << log;
    EXPECT_LT(banner, exiting);
    // The start line is optional here, because the signal may have ended the program first. If it
    // is there, it has to stand between the banner and the shutdown.
    if (start != std::string::npos) {
        EXPECT_LT(banner, start);
        EXPECT_LT(start, exiting);
    }
    EXPECT_TRUE(has(log, "the Nubo developers")) << log;
    EXPECT_FALSE(has(log, "autostart")) << log;
    EXPECT_FALSE(has(log, "Cannot attach")) << log;
    expect_no_sanitizer_report(r.err);
}

// A few frames of the running machine leave no warnings in the log: every
// setting the frame's work reads is registered.
TEST_F(Startup, RunningFramesLogNoUnknownSettings)
{
    std::string log = dir.file("frames.log");
    std::remove(log.c_str());
    // Zero means the reset line has not been seen yet. The first call that finds the line stores
    // the time, and the later ones measure from it.
    struct timespec seen = {0, 0};
    ChildResult r = run_and_signal(
        {"-logfile", log},
        [&log, &seen](pid_t) {
            if (!has(test::read_file(log), "Main CPU: RESET.")) {
                return false;
            }
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // On this first call the difference is 0, so the signal waits for a later one. Seconds
            // and nanoseconds are joined before the comparison: from 10.950 to 11.160 it is 1000 -
            // 790 = 210 ms, which is enough.
            if (seen.tv_sec == 0) {
                seen = now;
            }
            // about ten PAL frames
            return (now.tv_sec - seen.tv_sec) * 1000 + (now.tv_nsec - seen.tv_nsec) / 1000000 > 200;
        },
        SIGINT);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = test::read_file(log);
    EXPECT_TRUE(has(text, "\nExiting...")) << text;
    EXPECT_FALSE(has(text, "unknown resource")) << text;
    expect_no_sanitizer_report(r.err);
}

TEST_F(Startup, DoubleDashMakesNextArgumentTheAutostartName)
{
    std::string log = dir.file("run.log");
    // After "--" the dash no longer marks an option, so "-x" is tried as a file. The failed
    // autostart is logged, and the machine runs on to a normal end.
    ChildResult r = run_to_main_loop(log, {"--", "-x"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.err, "Unknown option")) << r.err;
    std::string text = test::read_file(log);
    EXPECT_TRUE(has(text, "AUTOSTART: Error - `-x' is not a valid file."))
        << text;
    expect_no_sanitizer_report(r.err);
}

TEST_F(Startup, AutostartNameSplitsAtLastColonOnlyForAnExistingImage)
{
    // The content need not be a real disk image: the split depends on whether the file exists, and
    // the line checked below names the file before its type is found.
    test::write_file(dir.file("img.d64"), "disk");
    struct Case {
        std::string name;
        std::string autostarted;
    };
    // The part before the last colon must be an existing file. For "img.d64:hello$2a" it is, so
    // the image is started. For "img.d64:a:b" it would be "img.d64:a", which does not exist, so
    // the whole text counts as the file name.
    const Case cases[] = {
        {dir.file("img.d64") + ":hello$2a", dir.file("img.d64")},
        {dir.file("img.d64") + ":a:b", dir.file("img.d64") + ":a:b"}, // "img.d64:a" is no file
        {dir.file("none.d64") + ":hello", dir.file("none.d64") + ":hello"},
        {dir.file("img.d64"), dir.file("img.d64")},
        {":", ":"},
    };
    for (const Case &c : cases) {
        std::string log = dir.file("split.log");
        ChildResult r = run_to_main_loop(log, {c.name});
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        std::string text = test::read_file(log);
        EXPECT_TRUE(has(text, "Autodetecting image type of `" + c.autostarted + "'.")) << c.name << "\n" << text;
        expect_no_sanitizer_report(r.err);
    }
}

TEST_F(Startup, AttachesLastImagePerUnitAfterTheAutostart)
{
    std::string log = dir.file("attach.log");
    // The options are collected first and carried out later: each place keeps its last value, so
    // "a" and "t1" are not tried at all. The autostart comes first although "-autoload" stands
    // last here, followed by the units in rising order and then the tape. "%s%n" checks that a
    // name is not used as a format.
    ChildResult r = run_to_main_loop(
        log, {"-8", "a", "-8", "b", "-9", "%s%n", "-1", "t1", "-1", "t2", "-autoload", "z"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = test::read_file(log);
    size_t autostart = text.find("`z' is not a valid file.");
    size_t unit8 = text.find("Cannot attach disk image `b' to unit 8.");
    size_t unit9 = text.find("Cannot attach disk image `%s%n' to unit 9.");
    size_t tape = text.find("Cannot attach tape image `t2'.");
    ASSERT_NE(autostart, std::string::npos) << text;
    ASSERT_NE(unit8, std::string::npos) << text;
    ASSERT_NE(unit9, std::string::npos) << text;
    ASSERT_NE(tape, std::string::npos) << text;
    EXPECT_LT(autostart, unit8);
    EXPECT_LT(unit8, unit9);
    EXPECT_LT(unit9, tape);
    EXPECT_FALSE(has(text, "`a'")) << text;
    EXPECT_FALSE(has(text, "`t1'")) << text;
    expect_no_sanitizer_report(r.err);
}

TEST_F(Startup, SidPlayerModeRefusesTheTune)
{
    // the pre-scan finds "-nsid" after "--" too, where the parse takes it as the tune
    test::RunResult r = nubo({"--", "-nsid"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, "`-nsid' is not a valid PSID file.\n")) << r.err;
    std::string log = default_log();
    EXPECT_TRUE(has(log, "`-nsid' is not a valid PSID file.")) << log;
    EXPECT_TRUE(has(log, "\nExiting...")) << log;
    EXPECT_FALSE(has(log, "Main CPU: starting")) << log;
    expect_no_sanitizer_report(r.err);
}

TEST_F(Startup, SignalsEndTheProgramByTheirKind)
{
    const char *asan = getenv("ASAN_OPTIONS");
    // a sanitizer runtime would otherwise catch SIGSEGV itself when nubo does not
    std::string no_sanitizer_segv =
        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "handle_segv=0";
    struct Case {
        std::vector<std::string> args;
        int signal_number;
        int status;
        bool message;
        bool exiting;
    };
    // Without "-core" a crash signal is caught, reported on stderr and turned into status 255,
    // with no normal shutdown. With "-core" the default action kills the child, which reads as 128
    // + 11 = 139 for SIGSEGV. SIGTERM and SIGINT lead to the orderly exit with status 0 in both
    // modes.
    const Case cases[] = {
        {{}, SIGSEGV, 255, true, false},
        {{}, SIGFPE, 255, true, false},
        {{"-core"}, SIGSEGV, 128 + SIGSEGV, false, false},
        {{}, SIGTERM, 0, false, true},
        {{"-core"}, SIGINT, 0, false, true},
    };
    for (const Case &c : cases) {
        std::string log = dir.file("signal.log");
        ChildResult r = run_to_main_loop(log, c.args, c.signal_number, {no_sanitizer_segv});
        std::string what = "signal " + std::to_string(c.signal_number) + (c.args.empty() ? "" : " -core");
        EXPECT_TRUE(r.signalled) << what;
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        std::string message = "Received signal " + std::to_string(c.signal_number) + ", exiting.\n";
        EXPECT_EQ(has(r.err, message), c.message) << what << "\n" << r.err;
        EXPECT_EQ(has(test::read_file(log), "Exiting..."), c.exiting) << what;
    }
}

// A start-up step that takes long, here a keymap of many big includes: a
// SIGTERM during it ends the program when the step is done, before the
// machine runs its first frame.
TEST_F(Startup, ExitSignalDuringAStartUpStepIsServedAfterThatStep)
{
    std::string big = dir.file("big.ykm");
    std::string lines;
    // One line is 9 bytes, so the file has 1.8 MB; the 60 includes below make the loader read 12
    // million lines. That keeps the step running long enough for the signal to fall inside it.
    for (int i = 0; i < 200000; i++) {
        lines += "30 1 2 8\n";
    }
    test::write_file(big, lines);
    std::string slow = dir.file("slow.ykm");
    std::string includes;
    for (int i = 0; i < 60; i++) {
        includes += "!INCLUDE " + big + "\n";
    }
    test::write_file(slow, includes);
    std::string log = dir.file("slow.log");
    std::remove(log.c_str());
    // Ready as soon as the first include is announced in the log, with the other 59 still ahead,
    // so SIGTERM arrives in the middle of the step.
    ChildResult r = run_and_signal(
        {"-logfile", log, "-console", "-symkeymap", slow, "-keymap", "0"},
        [&log, &big](pid_t) { return has(test::read_file(log), "Loading keymap `" + big + "'."); }, SIGTERM);
    std::string text = test::read_file(log);
    EXPECT_TRUE(r.signalled);
    EXPECT_EQ(r.status, 0) << r.err;
    // The shutdown line without the main-loop line shows that the request was kept during the step
    // and acted on before the machine started.
    EXPECT_TRUE(has(text, "\nExiting...")) << text;
    EXPECT_FALSE(has(text, "Main CPU: starting at ($FFFC).")) << text;
    expect_no_sanitizer_report(r.err);
}

TEST_F(Startup, LaterLogfileOptionWins)
{
    std::string first = dir.file("first.log");
    std::string second = dir.file("second.log");
    // Both names are taken before "-xyz" fails the parse, and the log opens only with the name in
    // force by then, so the shutdown line goes to the second file.
    test::RunResult r = nubo({"-logfile", first, "-logfile", second, "-xyz"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(test::read_file(second), "\nExiting...")) << test::read_file(second);
    EXPECT_FALSE(has(test::read_file(first), "Exiting")) << test::read_file(first);
    expect_no_sanitizer_report(r.err);
}

// Settings precedence at start-up: factory values, then the settings file
// (all of it discarded on one bad line), then the options in their order.
TEST_F(Startup, SettingsFileThenOptionsDecideTheSettings)
{
    std::string from_file = dir.file("from-file.log");
    std::string from_option = dir.file("from-option.log");
    struct Case {
        const char *what;
        std::string ini;
        std::vector<std::string> args;
        std::string expected_log; // empty: the default log in the config folder
    } cases[] = {
        {"file applies", "[C128]\nLogFileName=\"" + from_file + "\"\n", {"-xyz"}, from_file},
        {"bad line restores factory values",
         "[C128]\nLogFileName=\"" + from_file + "\"\nno equals sign here\n", {"-xyz"}, ""},
        {"other section ignored", "[C64]\nLogFileName=\"" + from_file + "\"\n", {"-xyz"}, ""},
        {"option beats file", "[C128]\nLogFileName=\"" + from_file + "\"\n",
         {"-logfile", from_option, "-xyz"}, from_option},
        {"-default restores factory values", "[C128]\nLogFileName=\"" + from_file + "\"\n",
         {"-default", "-xyz"}, ""},
    };
    for (const Case &c : cases) {
        test::make_dirs(dir.path() + "/config/nubo");
        test::write_file(dir.path() + "/config/nubo/nubo.ini", c.ini);
        // Removes the logs of the row before, so a shutdown line found below was written by this
        // run.
        std::remove(from_file.c_str());
        std::remove(from_option.c_str());
        std::remove((dir.path() + "/config/nubo/nubo.log").c_str());

        test::RunResult r = nubo(c.args);
        EXPECT_EQ(r.status, 1) << c.what << ": -xyz fails the start-up\n" << r.err;
        std::string expected = c.expected_log.empty() ? dir.path() + "/config/nubo/nubo.log" : c.expected_log;
        EXPECT_TRUE(has(test::read_file(expected), "\nExiting...")) << c.what;
        // The shutdown line must be in exactly one place, so the files that are not expected to
        // hold it are checked as well.
        for (const std::string &other : {from_file, from_option}) {
            if (other != expected) {
                EXPECT_FALSE(has(test::read_file(other), "Exiting")) << c.what << ": " << other;
            }
        }
        // the settings file is read, never written, by a start-up
        EXPECT_EQ(test::read_file(dir.path() + "/config/nubo/nubo.ini"), c.ini) << c.what;
        expect_no_sanitizer_report(r.err);
    }
}

// The default log is written through line by line: after a SIGKILL, which
// runs no shutdown and flushes nothing, it still tells how far the start got.
TEST_F(Startup, DefaultLogHoldsTheStartUpLinesAfterAKill)
{
    const std::string log = dir.path() + "/config/nubo/nubo.log";
    std::remove(log.c_str());
    const std::string started = "Main CPU: starting at ($FFFC).";
    // Lets the ready test give up by itself. If the line does not show up, the child is still
    // killed, and the checks below print what the log holds instead of the helper's own time limit
    // striking.
    struct timespec begin;
    clock_gettime(CLOCK_MONOTONIC, &begin);
    // killed once the line is in the file, or after 15 s without it
    ChildResult r = run_and_signal(
        {"-console"},
        [&](pid_t) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            return has(test::read_file(log), started) || now.tv_sec - begin.tv_sec > 15;
        },
        SIGKILL);
    EXPECT_TRUE(r.signalled);
    // The expected value is 128 + 9 = 137, the helper's code for a child ended by SIGKILL.
    EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
    std::string text = test::read_file(log);
    EXPECT_TRUE(has(text, "Nubo, the Commodore 128 emulator, version " NUBO_VERSION "\n")) << text;
    EXPECT_TRUE(has(text, "Loading system file `")) << text;
    EXPECT_TRUE(has(text, started + "\n")) << text;
    EXPECT_FALSE(has(text, "Exiting...")) << "no shutdown ran\n" << text;
}

// What the terminal shows of a start with the test ROM set: one line for
// the traps this KERNAL cannot take and one for the drive ROMs missing; the
// log keeps a line per trap and per ROM.
TEST_F(Startup, EachKindOfMissingPieceIsOneLineOnTheTerminal)
{
    std::string log = dir.file("pieces.log");
    ChildResult r = run_to_main_loop(log, {"-console"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = test::read_file(log);
    ASSERT_TRUE(has(text, "Main CPU: starting at ($FFFC).")) << text;
    // A null summary marks a kind without a terminal line of its own: its detail is only looked
    // for in the log, because the drive ROM summary above already speaks for it on stderr.
    struct Kind {
        const char *summary; // once on stderr
        const char *detail;  // never on stderr, in the log
    } kinds[] = {
        {"Traps: Warning - 15 KERNAL traps are not installed: the ROM does not hold the bytes they patch "
         "(not a KERNAL the traps know).\n",
         "Traps: Error - Incorrect checkbyte for trap `SerialListen'.  Not installed.\n"},
        {"DriveROM: Warning - No drive ROM image found (1541, 1541-II, 1570, 1571, 1581, 1571CR, 2031, 2040, 3040, "
         "4040, 1001/8050/8250): true drive emulation is not available.\n",
         "IECDriveROM: Error - 1541 ROM image not found.  Hardware-level 1541 emulation is not available.\n"},
        {nullptr, "IEEEDriveROM: Error - 1001 ROM image not found.  Hardware-level 1001/8050/8250 emulation is "
                  "not available.\n"},
        {nullptr, "DriveROM: Error - No ROM image found at all!  Hardware-level emulation is not available.\n"},
    };
    for (const Kind &k : kinds) {
        if (k.summary) {
            EXPECT_EQ(count_of(r.err, k.summary), 1u) << k.summary << "\n" << r.err;
            EXPECT_TRUE(has(text, k.summary)) << text;
        }
        EXPECT_TRUE(has(text, k.detail)) << text;
    }
    EXPECT_EQ(count_of(r.err, "Incorrect checkbyte"), 0u) << r.err;
    // The summary words it as "No drive ROM image found", so this phrase matches the detail lines
    // alone and its count can be 0.
    EXPECT_EQ(count_of(r.err, "ROM image not found"), 0u) << r.err;
    EXPECT_EQ(count_of(r.err, "found at all"), 0u) << r.err;
    // One line per trap, the same number the summary gives on the terminal.
    EXPECT_EQ(count_of(text, "Incorrect checkbyte"), 15u) << text;
    expect_no_sanitizer_report(r.err);
}

// A log file that cannot be opened is said once, with its name and the
// reason; the program runs on with its messages on the terminal.
TEST_F(Startup, LogThatCannotBeOpenedIsSaidOnceWithNameAndReason)
{
    // A plain file where a folder is needed makes the open fail with "Not a directory" for any
    // user, root included, which a test by permissions would not.
    test::write_file(dir.file("not-a-folder"), "");
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string file;
        const char *reason;
    };
    const Case cases[] = {
        {"-logfile in a missing folder", {"-logfile", dir.file("none/x.log")}, {}, dir.file("none/x.log"),
         "No such file or directory"},
        {"the default log below a file",
         {},
         {"XDG_CONFIG_HOME=" + dir.file("not-a-folder")},
         dir.file("not-a-folder") + "/nubo/nubo.log",
         "Not a directory"},
    };
    for (const Case &c : cases) {
        // "-xyz" ends the start after the log was opened
        std::vector<std::string> argv = {NUBO_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back("-xyz");
        test::RunResult r = test::run_program(argv, c.env, 60);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        const std::string line = "Cannot startup logging system: cannot open `" + c.file + "' (" + c.reason +
                                 "); messages go to the terminal.\n";
        // Counts the general wording, so a second report with another name or reason would be
        // noticed too.
        EXPECT_EQ(count_of(r.err, "Cannot startup logging system"), 1u) << c.what << "\n" << r.err;
        EXPECT_TRUE(has(r.err, line)) << c.what << "\n" << r.err;
        // the log's lines reach the terminal instead
        EXPECT_TRUE(has(r.err, "Unknown option '-xyz'.")) << c.what << "\n" << r.err;
        expect_no_sanitizer_report(r.err);
    }
}

// A value the setting does not take is said, with what is used instead; the
// setting still succeeds, so the rest of a settings file holding it applies.
TEST_F(Startup, RefusedValuesAreSaidWithWhatIsUsedInstead)
{
    const std::string from_file = dir.file("from-file.log");
    struct Case {
        const char *what;
        std::string ini;
        std::vector<std::string> args;
        const char *said;
    };
    // In the two settings-file rows the refused value stands before LogFileName. The file named
    // there comes into being only if the reading went on past the refused line.
    const Case cases[] = {
        {"-speed -7", "", {"-speed", "-7"},
         "Speed -7 is out of range (0 or a percentage); using 0 (no limit)."},
        {"-lang xx", "", {"-lang", "xx"}, "Language `xx' is not known (en, de, fr, hu, it, nl, pl, sv); using en."},
        {"Speed=-7 in the settings file", "[C128]\nSpeed=-7\nLogFileName=\"" + from_file + "\"\n", {},
         "Speed -7 is out of range (0 or a percentage); using 0 (no limit)."},
        {"Language=xx in the settings file", "[C128]\nLanguage=\"xx\"\nLogFileName=\"" + from_file + "\"\n", {},
         "Language `xx' is not known (en, de, fr, hu, it, nl, pl, sv); using en."},
    };
    for (const Case &c : cases) {
        test::make_dirs(dir.path() + "/config/nubo");
        test::write_file(dir.path() + "/config/nubo/nubo.ini", c.ini);
        // The existence of this file is the evidence below, so a copy from the row before must not
        // remain.
        std::remove(from_file.c_str());
        std::string log = dir.file("refused.log");
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-console");
        ChildResult r = run_to_main_loop(log, args);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_TRUE(r.signalled) << c.what << ": the machine ran\n" << r.err;
        EXPECT_EQ(count_of(r.err, c.said), 1u) << c.what << "\n" << r.err;
        if (!c.ini.empty()) {
            // the file's next line was applied: the log went to its file until -logfile
            EXPECT_FALSE(has(r.err, "Cannot assign value")) << c.what << "\n" << r.err;
            EXPECT_TRUE(test::path_exists(from_file)) << c.what << ": the rest of the file applied";
        } else {
            EXPECT_TRUE(has(test::read_file(log), c.said)) << c.what;
        }
        expect_no_sanitizer_report(r.err);
    }
}

// The option texts as -help shows them, in every language: -console says
// what it does; "Norwegian" and "quitting" are spelled right.
TEST_F(Startup, HelpTextsSayWhatTheOptionsDo)
{
    struct Case {
        const char *lang;
        const char *console;
    };
    const Case cases[] = {
        {"en", "Run without the emulator window (the monitor reads commands from standard input)"},
        {"de", "Ohne Emulatorfenster ausführen (der Monitor liest Befehle von der Standardeingabe)"},
        {"fr", "Fonctionner sans la fenêtre de l'émulateur (le moniteur lit les commandes sur l'entrée standard)"},
        {"hu", "Futtatás az emulátor ablaka nélkül (a monitor a szabványos bemenetről olvassa a parancsokat)"},
        {"it", "Esegui senza la finestra dell'emulatore (il monitor legge i comandi dallo standard input)"},
        {"nl", "Zonder emulatorvenster uitvoeren (de monitor leest opdrachten van standaardinvoer)"},
        {"pl", "Uruchom bez okna emulatora (monitor czyta polecenia ze standardowego wejścia)"},
        {"sv", "Kör utan emulatorfönstret (monitorn läser kommandon från standard in)"},
    };
    for (const Case &c : cases) {
        // "-lang" stands before "-help" because the options act in order, and the list is printed
        // in the language set by then.
        test::RunResult r = nubo({"-lang", c.lang, "-help"});
        EXPECT_EQ(r.status, 0) << c.lang << "\n" << r.err;
        EXPECT_TRUE(has(r.out, std::string("\n-console\n\t") + c.console + "\n")) << c.lang << "\n" << r.out;
        // Without its first letter the pattern matches both "Musik" and "musik".
        EXPECT_FALSE(has(r.out, "usik")) << c.lang << ": no music playback";
        EXPECT_FALSE(has(r.out, "Norwegain")) << c.lang;
    }
    test::RunResult r = nubo({"-help"});
    EXPECT_TRUE(has(r.out, "\n-kernalno <name>\n\tSpecify name of Norwegian Kernal ROM image\n")) << r.out;
    EXPECT_TRUE(has(r.out, "\n-confirmexit\n\tConfirm quitting NUBO\n")) << r.out;
    EXPECT_TRUE(has(r.out, "\n+confirmexit\n\tNever confirm quitting NUBO\n")) << r.out;
    // the engines the setting takes: 0 to 6
    EXPECT_TRUE(has(r.out, "\n-sidengine <engine>\n\tSpecify SID engine (0: FastSID, 1: ReSID, 2: Catweasel, "
                           "3: HardSID, 4-6: ParSID on parallel port 1-3)\n"))
        << r.out;
}

// The REU from the command line: the image is created at start-up, read
// at the next one, and written at exit.
TEST_F(Startup, ReuImageFromTheCommandLineIsCreatedAndWrittenAtExit)
{
    const std::string image = dir.file("f");
    const std::string log = dir.file("reu.log");
    // The image does not exist yet, so this run has to create it. The helper ends the run with
    // SIGINT, an orderly exit, and that is when the image is written.
    ChildResult r = run_to_main_loop(log, {"-reu", "-reusize", "512", "-reuimage", image});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = test::read_file(log);
    EXPECT_TRUE(has(text, "REU: 512KB unit installed.")) << text;
    EXPECT_TRUE(has(text, "REU: Creating REU image " + image + ".")) << text;
    EXPECT_TRUE(has(text, "REU: Writing REU image " + image + ".")) << text;
    // The image holds the whole memory and nothing more: 512 * 1024 = 524288 bytes.
    EXPECT_EQ(test::read_file(image).size(), 512u * 1024);
    // The helper deletes the log first, so the "Reading" line looked for below belongs to this
    // second run, which finds the image the first one left.
    r = run_to_main_loop(log, {"-reu", "-reusize", "512", "-reuimage", image});
    EXPECT_EQ(r.status, 0) << r.err;
    text = test::read_file(log);
    EXPECT_TRUE(has(text, "REU: Reading REU image " + image + ".")) << text;
    expect_no_sanitizer_report(r.err);
}

} // namespace
