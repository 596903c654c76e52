// The whole program as a child: without a display it runs as a console
// program and says so once it runs; on an Xvfb display it opens its windows over the test ROM set and
// answers the accelerators, and the exit question and the settings saved on
// exit work end to end (driven with xdotool).

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/testsupport.h"
#include "tests/ui/uitest.h"

extern char **environ;

namespace {

using uitest::now_ms;
using uitest::wait_for;

// nubo running in the background, its output in files of the test folder.
class Child {
public:
    // input: the file or terminal the program reads as standard input.
    Child(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &dir,
          const std::string &input = "/dev/null")
        : out_(dir + "/out.txt"), err_(dir + "/err.txt")
    {
        std::vector<std::string> envs;
        for (char **e = environ; *e; ++e) {
            std::string entry(*e);
            std::string name = entry.substr(0, entry.find('='));
            bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY";
            for (const auto &x : env) {
                replaced |= x.substr(0, x.find('=')) == name;
            }
            if (!replaced) {
                envs.push_back(entry);
            }
        }
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char *> argv, envp;
        for (const auto &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        for (const auto &e : envs) {
            envp.push_back(const_cast<char *>(e.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running()
    {
        if (pid_ <= 0 || exited_) {
            return false;
        }
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }
    // The exit status, or -1 when it is still running after timeout_ms.
    int wait_exit(int timeout_ms)
    {
        wait_for([this] { return !running(); }, timeout_ms);
        return exited_ ? status_ : -1;
    }
    void signal(int number)
    {
        if (running()) {
            kill(pid_, number);
        }
    }
    std::string out() const { return test::read_file(out_); }
    std::string err() const { return test::read_file(err_); }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string out_, err_;
};

class UiProgram : public ::testing::Test {
protected:
    test::TempDir dir;

    void SetUp() override
    {
        std::string roms = dir.path() + "/data/nubo/C128";
        std::filesystem::create_directories(roms);
        for (const auto &entry : std::filesystem::directory_iterator(NUBO_TEST_IDLE_ROMS_DIR)) {
            if (entry.is_regular_file()) {
                std::filesystem::copy_file(entry.path(), roms + "/" + entry.path().filename().string());
            }
        }
    }

    std::vector<std::string> env(const std::string &display) const
    {
        std::vector<std::string> e = {
            "HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path() + "/config",
            "XDG_DATA_HOME=" + dir.path() + "/data", "NO_AT_BRIDGE=1", "GDK_BACKEND=x11",
            "ASAN_OPTIONS=detect_leaks=0", "SDL_AUDIODRIVER=dummy"};
        if (!display.empty()) {
            e.push_back("DISPLAY=" + display);
        }
        return e;
    }

    std::string log_path() const { return dir.path() + "/run.log"; }
    std::string ini_path() const { return dir.path() + "/config/nubo/nubo.ini"; }
    bool main_loop_reached() const
    {
        return test::read_file(log_path()).find("Main CPU: starting at ($FFFC).") != std::string::npos;
    }
};

void expect_no_sanitizer_report(const std::string &err)
{
    EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
    EXPECT_EQ(err.find("ERROR: AddressSanitizer"), std::string::npos) << err;
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

TEST_F(UiProgram, WithoutADisplayItSaysSoOnceAndRunsAsConsole)
{
    Child nubo({NUBO_BINARY, "-logfile", log_path()}, env(""), dir.path());
    ASSERT_TRUE(wait_for([this] { return main_loop_reached(); }, 30000)) << test::read_file(log_path());
    // said once the machine runs its first frame
    EXPECT_TRUE(wait_for([&] { return nubo.err().find("no display") != std::string::npos; }, 10000));
    nubo.signal(SIGINT);
    EXPECT_EQ(nubo.wait_exit(20000), 0);
    std::string err = nubo.err();
    EXPECT_EQ(count_of(err, "no display"), 1u) << err;
    EXPECT_EQ(count_of(err, "running as with -console"), 1u) << err;
    expect_no_sanitizer_report(err);
}

// --- on a display

class UiProgramWindow : public UiProgram {
protected:
    uitest::Xvfb server;

    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool"}) {
            if (!uitest::have_program(tool)) {
                GTEST_SKIP() << tool << " is absent: the window tests need it";
            }
        }
        UiProgram::SetUp();
        ASSERT_EQ(server.start(), 0) << "Xvfb did not come up";
    }

    test::RunResult xdotool(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "xdotool");
        return test::run_program(args, {"DISPLAY=" + server.display()}, 10);
    }

    // The first window whose title matches, or "".
    std::string find_window(const std::string &pattern, int timeout_ms) const
    {
        std::string id;
        wait_for([&] {
            test::RunResult r = xdotool({"search", "--onlyvisible", "--name", pattern});
            id = r.out.substr(0, r.out.find('\n'));
            return r.status == 0 && !id.empty();
        }, timeout_ms);
        return id;
    }

    std::string title(const std::string &id) const
    {
        test::RunResult r = xdotool({"getwindowname", id});
        return r.out.substr(0, r.out.find('\n'));
    }

    bool title_has(const std::string &id, const std::string &text, int timeout_ms) const
    {
        return wait_for([&] { return title(id).find(text) != std::string::npos; }, timeout_ms);
    }

    void key(const std::string &id, const std::string &keys) const
    {
        xdotool({"windowfocus", "--sync", id});
        xdotool({"key", "--clearmodifiers", keys});
    }
};

TEST_F(UiProgramWindow, AcceleratorsExitQuestionAndSavedSettings)
{
    {
        Child nubo({NUBO_BINARY, "-logfile", log_path(), "-saveres"}, env(server.display()), dir.path());
        std::string window = find_window("C128 emulator", 30000);
        ASSERT_FALSE(window.empty()) << nubo.err();
        EXPECT_TRUE(title_has(window, "% speed, ", 10000)) << title(window);

        key(window, "alt+w");
        EXPECT_TRUE(title_has(window, " (warp)", 10000)) << title(window);
        EXPECT_TRUE(title_has(window, "fps (warp)", 1000)) << title(window);

        key(window, "alt+Pause");
        EXPECT_TRUE(title_has(window, " (paused)", 5000)) << title(window);
        key(window, "alt+Pause");
        EXPECT_TRUE(title_has(window, " (resumed)", 5000)) << title(window);

        // "ConfirmOnExit" asks; Escape answers no and the program runs on
        key(window, "alt+x");
        std::string question = find_window("^NUBO$", 10000);
        ASSERT_FALSE(question.empty()) << "no exit question";
        key(question, "Escape");
        EXPECT_TRUE(wait_for([&] { return find_window("^NUBO$", 100).empty(); }, 5000));
        EXPECT_TRUE(nubo.running());

        key(window, "alt+x");
        question = find_window("^NUBO$", 10000);
        ASSERT_FALSE(question.empty()) << "no exit question the second time";
        key(question, "alt+y");
        EXPECT_EQ(nubo.wait_exit(20000), 0) << nubo.err();
        expect_no_sanitizer_report(nubo.err());
    }
    std::string ini = test::read_file(ini_path());
    EXPECT_NE(ini.find("SaveResourcesOnExit=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("WarpMode=1"), std::string::npos) << ini;

    // the saved settings come back: warp from the first speed update on
    Child again({NUBO_BINARY, "-logfile", log_path()}, env(server.display()), dir.path());
    std::string window = find_window("C128 emulator", 30000);
    ASSERT_FALSE(window.empty()) << again.err();
    EXPECT_TRUE(title_has(window, " (warp)", 10000)) << title(window);
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait_exit(20000), 0) << again.err();
    expect_no_sanitizer_report(again.err());
}

// Started from a launcher without the system ROMs: the terminal's lines
// reach nobody, so a box says it too; the program ends with status 1 once it
// is answered. Without a display there is no box, and the status is the same.
TEST_F(UiProgramWindow, WithoutTheSystemRomsABoxSaysSoBeforeTheProgramEnds)
{
    std::filesystem::remove_all(dir.path() + "/data/nubo/C128");
    {
        Child nubo({NUBO_BINARY, "-logfile", log_path()}, env(server.display()), dir.path());
        std::string box = find_window("^NUBO Error!$", 30000);
        ASSERT_FALSE(box.empty()) << "no box: " << nubo.err();
        EXPECT_TRUE(nubo.running()) << "the box waits for its answer";
        key(box, "Return");
        EXPECT_EQ(nubo.wait_exit(20000), 1) << nubo.err();
        EXPECT_NE(nubo.err().find("Machine initialization failed."), std::string::npos) << nubo.err();
        expect_no_sanitizer_report(nubo.err());
    }
    Child console({NUBO_BINARY, "-logfile", log_path()}, env(""), dir.path());
    EXPECT_EQ(console.wait_exit(30000), 1) << console.err();
}

// The running program builds its menus before the machine's tables and
// settings exist: the items those give are there when a menu opens. The
// keyboard steps over greyed items, so the twelfth item of Options is
// Emulator identification only when none above it is greyed; its switch is
// read back from the settings saved on exit.
TEST_F(UiProgramWindow, MenuItemsOfTheMachineWorkInTheRunningProgram)
{
    {
        Child nubo({NUBO_BINARY, "-logfile", log_path(), "-saveres"}, env(server.display()), dir.path());
        std::string window = find_window("C128 emulator", 30000);
        ASSERT_FALSE(window.empty()) << nubo.err();
        ASSERT_TRUE(title_has(window, "% speed, ", 10000)) << title(window);
        xdotool({"windowfocus", "--sync", window});
        xdotool({"mousemove", "--window", window, "15", "10", "click", "1"});
        usleep(800000);
        for (int i = 0; i < 2; i++) {
            xdotool({"key", "Right"}); // Snapshot, Options
            usleep(150000);
        }
        for (int i = 0; i < 12; i++) {
            xdotool({"key", "Down"});
            usleep(100000);
        }
        xdotool({"key", "Return"});
        usleep(500000);
        key(window, "alt+x");
        std::string question = find_window("^NUBO$", 10000);
        ASSERT_FALSE(question.empty()) << "no exit question";
        key(question, "alt+y");
        EXPECT_EQ(nubo.wait_exit(20000), 0) << nubo.err();
        expect_no_sanitizer_report(nubo.err());
    }
    std::string ini = test::read_file(ini_path());
    EXPECT_NE(ini.find("EmuID=1"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("WarpMode=1"), std::string::npos) << ini;
}

// With the window and standard input not a terminal (/dev/null here, as from
// a desktop launcher) the monitor has nothing to read its commands from on
// the terminal: the monitor command opens the monitor's window, and leaving
// it (File > Exit) lets the machine run on, where end of file would have read
// as "quit" and ended the program.
TEST_F(UiProgramWindow, MonitorWithoutATerminalOpensItsWindowAndTheMachineRunsOn)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *keys; // pressed in the window, or null
    };
    const Case cases[] = {
        {"File > Monitor's accelerator", {}, "alt+m"},
        {"-monitor at start", {"-monitor"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log_path().c_str());
        std::vector<std::string> args = {NUBO_BINARY, "-logfile", log_path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child nubo(args, env(server.display()), dir.path());
        std::string window;
        if (c.keys) {
            window = find_window("C128 emulator", 30000);
            ASSERT_FALSE(window.empty()) << nubo.err();
            ASSERT_TRUE(title_has(window, "% speed, ", 10000)) << title(window);
            key(window, c.keys);
        }
        std::string frame = find_window("^NUBO monitor$", 30000);
        ASSERT_FALSE(frame.empty()) << "no monitor window";
        usleep(500000);
        ASSERT_TRUE(nubo.running()) << "the monitor ended the program";
        key(frame, "alt+f");
        usleep(300000);
        xdotool({"key", "x"});
        EXPECT_TRUE(wait_for([&] { return find_window("^NUBO monitor$", 100).empty(); }, 10000));
        if (window.empty()) {
            window = find_window("C128 emulator", 30000);
            ASSERT_FALSE(window.empty()) << nubo.err();
        }
        usleep(1000000);
        ASSERT_TRUE(nubo.running()) << "leaving the monitor ended the program";
        EXPECT_TRUE(title_has(window, "% speed, ", 10000)) << title(window);
        EXPECT_EQ(test::read_file(log_path()).find("The monitor needs a terminal"), std::string::npos);
        nubo.signal(SIGTERM);
        EXPECT_EQ(nubo.wait_exit(20000), 0) << nubo.err();
        expect_no_sanitizer_report(nubo.err());
    }
}

// Beside the window with a terminal on standard input, the monitor reads its
// commands there; the end of input (Ctrl-D) only leaves the monitor, and the
// next visit reads the terminal again. Only a -console run ends there.
// Started from a terminal, the window still opens the monitor in its own
// window; the end of the terminal's input ends nothing.
TEST_F(UiProgramWindow, MonitorFromATerminalOpensItsWindowAndTheEndOfInputEndsNothing)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string terminal = ptsname(master);
    {
        Child nubo({NUBO_BINARY, "-logfile", log_path()}, env(server.display()), dir.path(), terminal);
        std::string window = find_window("C128 emulator", 30000);
        ASSERT_FALSE(window.empty()) << nubo.err();
        ASSERT_TRUE(title_has(window, "% speed, ", 10000)) << title(window);
        key(window, "alt+m");
        EXPECT_FALSE(find_window("^NUBO monitor$", 10000).empty()) << "the monitor opens its window";
        EXPECT_EQ(write(master, "\x04", 1), 1);
        usleep(1000000);
        ASSERT_TRUE(nubo.running()) << "the end of input ended the program";
        EXPECT_EQ(count_of(nubo.out(), "** Monitor"), 0u) << "nothing of the monitor on the terminal";
        EXPECT_EQ(test::read_file(log_path()).find("The monitor needs a terminal"), std::string::npos);
        nubo.signal(SIGTERM);
        EXPECT_EQ(nubo.wait_exit(20000), 0) << nubo.err();
        expect_no_sanitizer_report(nubo.err());
    }
    close(master);
}

// --- the monitor's windows

class UiProgramMonitor : public UiProgramWindow {
protected:
    std::string open_monitor(Child &nubo)
    {
        std::string window = find_window("C128 emulator", 30000);
        EXPECT_FALSE(window.empty()) << nubo.err();
        if (window.empty() || !title_has(window, "% speed, ", 10000)) {
            return "";
        }
        key(window, "alt+m");
        return find_window("^NUBO monitor$", 10000);
    }
    // The line typed, then the keys (Return, or Return and Escape at once).
    void type_line(const std::string &frame, const std::string &line,
                   const std::vector<std::string> &keys = {"Return"}) const
    {
        xdotool({"windowfocus", "--sync", frame});
        xdotool({"type", "--delay", "5", line});
        std::vector<std::string> args = {"key", "--clearmodifiers"};
        args.insert(args.end(), keys.begin(), keys.end());
        xdotool(args);
    }
    // The text a command printed: behind its line up to the next prompt.
    static std::string answer(const std::string &text, const std::string &command, size_t from = 0)
    {
        size_t at = text.find(") " + command + "\n", from);
        if (at == std::string::npos) {
            return "";
        }
        at += command.size() + 3;
        size_t end = text.find("(C:$", at);
        return end == std::string::npos ? "" : text.substr(at, end - at);
    }
    // Raw RGB pixels of a window, through ImageMagick.
    std::string pixels(const std::string &window, const std::string &name) const
    {
        std::string png = dir.path() + "/" + name + ".png";
        std::string raw = dir.path() + "/" + name + ".rgb";
        test::run_program({"import", "-display", server.display(), "-window", window, png}, {}, 30);
        test::run_program({"convert", png, "-depth", "8", "rgb:" + raw}, {}, 30);
        return test::read_file(raw);
    }
};

// The monitor's console window: a typed command gives the text the terminal
// console gives (seen in the console's log, a new file chosen with Ctrl+L);
// Esc stops a long listing; a click in the disassembly window sets a
// breakpoint; a step updates the register window.
TEST_F(UiProgramMonitor, ConsoleDisassemblyAndRegisterWindows)
{
    for (const char *tool : {"import", "convert"}) {
        if (test::run_program({"sh", "-c", std::string("command -v ") + tool}, {}, 10).status != 0) {
            GTEST_SKIP() << tool << " is missing (scripts/install-deps.sh installs ImageMagick)";
        }
    }
    const std::string commands = "f 1000 10ff 41\nm 1000\n";
    // the terminal console's answer
    test::write_file(dir.path() + "/in.txt", commands + "quit\n");
    std::string terminal;
    {
        Child console({NUBO_BINARY, "-console", "-monitor", "-logfile", dir.path() + "/console.log"}, env(""),
                      dir.path(), dir.path() + "/in.txt");
        ASSERT_EQ(console.wait_exit(30000), 0) << console.err();
        terminal = answer(console.out(), "m 1000");
        ASSERT_NE(terminal.find(">C:1000  41 41 41 41"), std::string::npos) << console.out();
    }

    Child nubo({NUBO_BINARY, "-logfile", log_path()}, env(server.display()), dir.path());
    std::string frame = open_monitor(nubo);
    ASSERT_FALSE(frame.empty()) << "no monitor window";

    // Ctrl+L: the log goes to a new file; ".dbg" is added to its name
    std::string log = dir.path() + "/session.dbg";
    ASSERT_FALSE(test::path_exists(log));
    key(frame, "ctrl+l");
    std::string dialog = find_window("^Logging console output image$", 10000);
    ASSERT_FALSE(dialog.empty()) << "no log file dialog";
    usleep(1000000);
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "5", dir.path() + "/session"});
    usleep(500000); // the name's completion settles
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_for([&] { return find_window("^Logging console output image$", 100).empty(); }, 10000));
    ASSERT_TRUE(wait_for([&] { return test::path_exists(log); }, 5000)) << "no new log file";

    {
        SCOPED_TRACE("a typed command");
        type_line(frame, "f 1000 10ff 41");
        type_line(frame, "m 1000");
        ASSERT_TRUE(wait_for([&] { return !answer(test::read_file(log), "m 1000").empty(); }, 10000))
            << test::read_file(log);
        EXPECT_EQ(answer(test::read_file(log), "m 1000"), terminal);
    }
    {
        SCOPED_TRACE("Esc stops a long listing");
        type_line(frame, "m 0 ffff", {"Return", "Escape"});
        ASSERT_TRUE(wait_for([&] { return !answer(test::read_file(log), "m 0 ffff").empty(); }, 20000))
            << test::read_file(log).substr(0, 4000);
        std::string listing = answer(test::read_file(log), "m 0 ffff");
        EXPECT_NE(listing.find(">C:0000 "), std::string::npos);
        EXPECT_EQ(listing.find(">C:fff0 "), std::string::npos) << "the listing ran to its end";
    }
    {
        SCOPED_TRACE("a click in the disassembly window");
        type_line(frame, "break");
        ASSERT_TRUE(wait_for([&] { return !answer(test::read_file(log), "break").empty(); }, 10000));
        EXPECT_EQ(answer(test::read_file(log), "break"), "No breakpoints are set\n");
        key(frame, "alt+v");
        usleep(300000);
        xdotool({"key", "d"});
        std::string disassembly = find_window("^Disassembly", 10000);
        ASSERT_FALSE(disassembly.empty()) << "no disassembly window";
        // beside the frame, off its menu bar
        xdotool({"windowmove", "--sync", disassembly, "700", "0"});
        usleep(500000);
        xdotool({"mousemove", "--window", disassembly, "20", "5"});
        xdotool({"click", "1"});
        usleep(500000);
        size_t before = test::read_file(log).rfind("(C:$"); // the prompt the line is typed at
        type_line(frame, "break");
        ASSERT_TRUE(wait_for([&] { return !answer(test::read_file(log), "break", before).empty(); }, 10000))
            << test::read_file(log).substr(before);
        EXPECT_NE(answer(test::read_file(log), "break", before).find("BREAK: 1"), std::string::npos)
            << test::read_file(log).substr(before);
    }
    {
        SCOPED_TRACE("a step updates the register window");
        type_line(frame, "r PC=1000");
        usleep(300000);
        key(frame, "alt+v");
        usleep(300000);
        xdotool({"key", "r"});
        std::string registers = find_window("^Register", 10000);
        ASSERT_FALSE(registers.empty()) << "no register window";
        usleep(1000000);
        std::string before = pixels(registers, "before");
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(pixels(registers, "again"), before) << "the window changes without a step";
        // the first step stops at $1000 itself, the second behind it
        size_t from = test::read_file(log).size();
        type_line(frame, "z");
        ASSERT_TRUE(wait_for([&] { return test::read_file(log).find("(C:$1000) ", from) != std::string::npos; }, 10000))
            << test::read_file(log).substr(from);
        type_line(frame, "z");
        ASSERT_TRUE(wait_for([&] { return test::read_file(log).find(".C:1002", from) != std::string::npos; }, 10000))
            << test::read_file(log).substr(from);
        usleep(1000000);
        EXPECT_NE(pixels(registers, "after"), before) << "the step left the register window as it was";
    }
    type_line(frame, "x");
    EXPECT_TRUE(wait_for([&] { return find_window("^NUBO monitor$", 100).empty(); }, 10000));
    nubo.signal(SIGTERM);
    EXPECT_EQ(nubo.wait_exit(20000), 0) << nubo.err();
    expect_no_sanitizer_report(nubo.err());
    EXPECT_EQ(nubo.err().find("Gtk-CRITICAL"), std::string::npos) << nubo.err();
}

// The monitor windows' places are saved in "MonitorDimensions" and come back
// after a restart: the frame where it was, a disassembly window and no
// console when the console was closed.
TEST_F(UiProgramMonitor, LayoutComesBackAfterARestart)
{
    auto geometry = [&](const std::string &window) {
        std::string out = xdotool({"getwindowgeometry", window}).out;
        return out.substr(out.find('\n') + 1); // without the window's number
    };
    std::string frame_place;
    std::string disassembly_place;
    {
        Child nubo({NUBO_BINARY, "-logfile", log_path(), "-saveres"}, env(server.display()), dir.path());
        std::string frame = open_monitor(nubo);
        ASSERT_FALSE(frame.empty()) << "no monitor window";
        xdotool({"windowmove", "--sync", frame, "200", "150"});
        key(frame, "alt+v");
        usleep(300000);
        xdotool({"key", "d"});
        std::string disassembly = find_window("^Disassembly", 10000);
        ASSERT_FALSE(disassembly.empty());
        xdotool({"windowmove", "--sync", disassembly, "700", "50"});
        xdotool({"windowsize", "--sync", disassembly, "320", "240"});
        usleep(500000);
        frame_place = geometry(frame);
        disassembly_place = geometry(disassembly);
        type_line(frame, "x");
        ASSERT_TRUE(wait_for([&] { return find_window("^NUBO monitor$", 100).empty(); }, 10000));
        std::string window = find_window("C128 emulator", 1000);
        key(window, "alt+x");
        std::string question = find_window("^NUBO$", 10000);
        ASSERT_FALSE(question.empty()) << "no exit question";
        key(question, "alt+y");
        EXPECT_EQ(nubo.wait_exit(20000), 0) << nubo.err();
    }
    std::string ini = test::read_file(ini_path());
    ASSERT_NE(ini.find("MonitorDimensions="), std::string::npos) << ini;
    {
        Child nubo({NUBO_BINARY, "-logfile", log_path()}, env(server.display()), dir.path());
        std::string frame = open_monitor(nubo);
        ASSERT_FALSE(frame.empty()) << "no monitor window";
        std::string disassembly = find_window("^Disassembly", 10000);
        ASSERT_FALSE(disassembly.empty()) << "the disassembly window did not come back";
        usleep(500000);
        EXPECT_EQ(geometry(frame), frame_place);
        EXPECT_EQ(geometry(disassembly), disassembly_place);
        nubo.signal(SIGTERM);
        EXPECT_EQ(nubo.wait_exit(20000), 0) << nubo.err();
        expect_no_sanitizer_report(nubo.err());
    }
}

// --- media commands in the running program

class UiProgramMedia : public UiProgramWindow {
protected:
    // Opens a menu of the bar and activates its item number (from 1): File is
    // clicked, Right steps along the bar, Down to the item. Tried again
    // (after Escape) until the dialog titled title shows.
    bool menu_dialog(const std::string &window, int menu, int item, const std::string &title) const
    {
        for (int attempt = 0; attempt < 4; attempt++) {
            xdotool({"key", "Escape"});
            xdotool({"key", "Escape"});
            xdotool({"windowfocus", "--sync", window});
            xdotool({"mousemove", "--window", window, "15", "10", "click", "1"});
            usleep(500000 + attempt * 500000);
            for (int i = 0; i < menu; i++) {
                xdotool({"key", "Right"});
                usleep(100000);
            }
            for (int i = 0; i < item; i++) {
                xdotool({"key", "Down"});
                usleep(100000);
            }
            xdotool({"key", "Return"});
            if (!find_window("^" + title + "$", 5000).empty()) {
                return true;
            }
        }
        return false;
    }

    // Types a path into the file chooser titled title and accepts it.
    bool choose_file(const std::string &title, const std::string &path, bool save) const
    {
        std::string dialog = find_window("^" + title + "$", 10000);
        if (dialog.empty()) {
            return false;
        }
        xdotool({"windowfocus", "--sync", dialog});
        usleep(500000);
        // the name field of a save dialog, the location field of an open one
        xdotool({"key", save ? "ctrl+a" : "ctrl+l"});
        usleep(300000);
        xdotool({"type", "--delay", "10", path});
        usleep(500000);
        // a second Return when the first only took a completion of the name
        for (int attempt = 0; attempt < 3; attempt++) {
            xdotool({"key", "Return"});
            if (wait_for([&] { return find_window("^" + title + "$", 100).empty(); }, 3000)) {
                return true;
            }
        }
        return false;
    }

    bool log_has(const std::string &text, int timeout_ms) const
    {
        return wait_for([&] { return test::read_file(log_path()).find(text) != std::string::npos; }, timeout_ms);
    }
};

TEST_F(UiProgramMedia, AttachDiskAcceleratorAttachesADiskMadeByCc1541)
{
    if (!uitest::have_program("cc1541")) {
        GTEST_SKIP() << "cc1541 is absent (scripts/install-deps.sh installs it)";
    }
    std::string prg = dir.file("hello.prg");
    test::write_file(prg, std::string("\x01\x1c\x00\x00\x00", 5));
    std::string disk = dir.file("media test.d64");
    test::RunResult made = test::run_program({"cc1541", "-n", "MEDIA TEST", "-f", "HELLO", "-w", prg, disk});
    ASSERT_EQ(made.status, 0) << made.err;

    Child nubo({NUBO_BINARY, "-logfile", log_path()}, env(server.display()), dir.path());
    std::string window = find_window("C128 emulator", 30000);
    ASSERT_FALSE(window.empty()) << nubo.err();
    ASSERT_TRUE(title_has(window, "% speed, ", 10000)) << title(window);

    key(window, "alt+8");
    ASSERT_TRUE(choose_file("Attach disk image", disk, false)) << "no attach dialog";
    EXPECT_TRUE(log_has("Unit 8: D64 disk image attached: " + disk + ".", 10000)) << test::read_file(log_path());

    // Alt+A detaches every unit
    key(window, "alt+a");
    EXPECT_TRUE(log_has("Unit 8: D64 disk image detached: " + disk + ".", 10000)) << test::read_file(log_path());
    nubo.signal(SIGTERM);
    EXPECT_EQ(nubo.wait_exit(20000), 0) << nubo.err();
    expect_no_sanitizer_report(nubo.err());
}

// The modules of a snapshot file by name.
std::map<std::string, std::string> snapshot_modules(const std::string &file)
{
    std::map<std::string, std::string> modules;
    std::string data = test::read_file(file);
    size_t at = 37; // the file header
    while (at + 22 <= data.size()) {
        std::string name = data.substr(at, 16);
        name = name.substr(0, name.find('\0'));
        uint32_t size = 0;
        for (int i = 3; i >= 0; i--) {
            size = size << 8 | static_cast<uint8_t>(data[at + 18 + i]);
        }
        if (size < 22 || at + size > data.size()) {
            break;
        }
        modules[name] = data.substr(at + 22, size - 22);
        at += size;
    }
    return modules;
}

uint32_t le32(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

// Saved through the menu, loaded through the menu while paused, saved again
// with the quick save (Alt+S) that waits for the pause to end: the second
// snapshot has the first one's memory and registers, and its clock is the
// first one's (give or take an instruction), not the clock of the seconds
// that passed between.
TEST_F(UiProgramMedia, SnapshotSavedAndLoadedThroughTheMenuContinuesTheMachine)
{
    std::string first = dir.file("first");
    std::string first_file = first + ".ysf";
    std::string second_file = dir.path() + "/data/nubo/C128/quicksnap0.ysf";
    Child nubo({NUBO_BINARY, "-logfile", log_path()}, env(server.display()), dir.path());
    std::string window = find_window("C128 emulator", 30000);
    ASSERT_FALSE(window.empty()) << nubo.err();
    ASSERT_TRUE(title_has(window, "% speed, ", 10000)) << title(window);

    ASSERT_TRUE(menu_dialog(window, 1, 2, "Save snapshot image")) << "no save dialog";
    ASSERT_TRUE(choose_file("Save snapshot image", first, true));
    ASSERT_TRUE(wait_for([&] { return test::path_exists(first_file); }, 10000)) << "\".ysf\" appended";
    usleep(1500000);

    key(window, "alt+Pause");
    ASSERT_TRUE(title_has(window, " (paused)", 5000)) << title(window);
    // while paused the load runs at once
    ASSERT_TRUE(menu_dialog(window, 1, 1, "Load snapshot image")) << "no load dialog";
    ASSERT_TRUE(choose_file("Load snapshot image", first_file, false));
    usleep(500000);
    EXPECT_EQ(test::read_file(log_path()).find("Snapshot: cannot read"), std::string::npos)
        << test::read_file(log_path());
    ASSERT_TRUE(title_has(window, " (paused)", 1000)) << title(window);

    // the quick save is taken between two instructions, once the pause ends
    key(window, "alt+s");
    usleep(500000);
    EXPECT_FALSE(test::path_exists(second_file)) << "saved while paused";
    key(window, "alt+Pause");
    ASSERT_TRUE(wait_for([&] { return test::path_exists(second_file); }, 10000)) << "no quick snapshot";

    std::map<std::string, std::string> a = snapshot_modules(first_file);
    std::map<std::string, std::string> b = snapshot_modules(second_file);
    ASSERT_TRUE(a.count("MAINCPU") && a.count("C128MEM")) << "modules of " << first_file;
    ASSERT_TRUE(b.count("MAINCPU") && b.count("C128MEM")) << "modules of " << second_file;
    EXPECT_TRUE(a["C128MEM"] == b["C128MEM"]) << "the memory differs";
    // MAINCPU: the clock, then the registers
    ASSERT_GE(a["MAINCPU"].size(), 11u);
    EXPECT_EQ(a["MAINCPU"].substr(4, 7), b["MAINCPU"].substr(4, 7)) << "the registers differ";
    uint32_t clock_a = le32(a["MAINCPU"], 0);
    uint32_t clock_b = le32(b["MAINCPU"], 0);
    EXPECT_GE(clock_b, clock_a);
    EXPECT_LT(clock_b - clock_a, 100u) << "the machine ran on from elsewhere: " << clock_a << " " << clock_b;

    nubo.signal(SIGTERM);
    EXPECT_EQ(nubo.wait_exit(20000), 0) << nubo.err();
    expect_no_sanitizer_report(nubo.err());
}

} // namespace
