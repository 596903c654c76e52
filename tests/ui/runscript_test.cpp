// "make run" without the user's ROMs: scripts/run.sh boots the test ROM set
// as a fallback. Settings saved from that session hold none of it, so once
// the user has installed ROMs the next "make run" boots those. The saving is
// the window's exit with "SaveResourcesOnExit" on an Xvfb display, driven
// with xdotool (skipped without them). A settings file that an older script
// let hold the set is named on the terminal.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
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

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class RunScript : public ::testing::Test {
protected:
    test::TempDir dir;
    uitest::Xvfb server;
    pid_t pid = -1;

    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool"}) {
            if (!uitest::have_program(tool)) {
                GTEST_SKIP() << tool << " is absent: the window tests need it";
            }
        }
        ASSERT_EQ(server.start(), 0) << "Xvfb did not come up";
    }

    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string build() const { return std::filesystem::path(NUBO_BINARY).parent_path().string(); }
    std::string user_roms() const { return dir.path() + "/data/nubo/C128"; }
    std::string ini() const { return dir.path() + "/config/nubo/nubo.ini"; }
    std::string log() const { return dir.path() + "/run.log"; }

    std::vector<std::string> env() const
    {
        return {"HOME=" + dir.path(),
                "XDG_CONFIG_HOME=" + dir.path() + "/config",
                "XDG_DATA_HOME=" + dir.path() + "/data",
                "DISPLAY=" + server.display(),
                "NO_AT_BRIDGE=1",
                "GDK_BACKEND=x11",
                "ASAN_OPTIONS=detect_leaks=0",
                "SDL_AUDIODRIVER=dummy"};
    }

    // sh scripts/run.sh <build> <args> in the background, output to files.
    void start(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {"/bin/sh", NUBO_RUN_SCRIPT, build()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envs;
        std::vector<std::string> set = env();
        for (char **e = environ; *e; ++e) {
            std::string entry(*e);
            std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = name == "WAYLAND_DISPLAY=" || name == "NUBO_FALLBACK_DIRECTORY=";
            for (const std::string &x : set) {
                replaced |= x.compare(0, name.size(), name) == 0;
            }
            if (!replaced) {
                envs.push_back(entry);
            }
        }
        envs.insert(envs.end(), set.begin(), set.end());
        std::vector<char *> argp, envp;
        for (const auto &a : argv) {
            argp.push_back(const_cast<char *>(a.c_str()));
        }
        argp.push_back(nullptr);
        for (const auto &e : envs) {
            envp.push_back(const_cast<char *>(e.c_str()));
        }
        envp.push_back(nullptr);
        std::string out = dir.path() + "/out.txt", err = dir.path() + "/err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    std::string err() const { return test::read_file(dir.path() + "/err.txt"); }

    // The exit status, or -1 when it still runs after timeout_ms.
    int wait_exit(int timeout_ms)
    {
        int status = -1;
        bool ended = wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms);
        if (!ended) {
            return -1;
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    test::RunResult xdotool(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "xdotool");
        return test::run_program(args, {"DISPLAY=" + server.display()}, 10);
    }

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

    void key(const std::string &id, const std::string &keys) const
    {
        xdotool({"windowfocus", "--sync", id});
        xdotool({"key", "--clearmodifiers", keys});
    }

    bool logged(const std::string &line, int timeout_ms) const
    {
        return wait_for([&] { return has(test::read_file(log()), line); }, timeout_ms);
    }
};

TEST_F(RunScript, FallbackRomSetNeverReachesTheSavedSettings)
{
    const std::string fallback = std::filesystem::canonical(NUBO_TEST_IDLE_ROMS_DIR).string();

    // no ROMs of the user's: the script falls back to the test set and the
    // user saves the settings on exit
    start({"-logfile", log(), "-saveres", "+confirmexit"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(logged("Loading system file `" + fallback + "/kernal'.", 30000)) << test::read_file(log()) << err();
    std::string window = find_window("C128 emulator", 30000);
    ASSERT_FALSE(window.empty()) << err();
    key(window, "alt+x");
    ASSERT_EQ(wait_exit(20000), 0) << err();
    EXPECT_TRUE(has(err(), "starting with the project's test ROM set")) << err();
    std::string saved = test::read_file(ini());
    ASSERT_TRUE(has(saved, "SaveResourcesOnExit=1")) << "the settings were saved\n" << saved;
    EXPECT_FALSE(has(saved, "tests/roms/idle")) << saved;
    EXPECT_FALSE(has(saved, fallback)) << saved;

    // the user installs ROMs (here: a copy of the same set in the user's
    // folder); the next start boots them, not the fallback
    test::copy_folder_files(NUBO_TEST_IDLE_ROMS_DIR, user_roms());
    std::remove(log().c_str());
    start({"-logfile", log()});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(logged("Main CPU: starting at ($FFFC).", 30000)) << test::read_file(log()) << err();
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_exit(20000), 0) << err();
    std::string text = test::read_file(log());
    EXPECT_TRUE(has(text, "Loading system file `" + user_roms() + "/kernal'.")) << text;
    EXPECT_FALSE(has(text, fallback)) << text;
    EXPECT_FALSE(has(err(), "test ROM set")) << err();
}

// A settings file saved by an older run script holds the test ROM set in
// "Directory"; the script names the line that keeps the user's ROMs away.
TEST(RunScriptSettings, TestRomSetSavedByAnOlderScriptIsNamed)
{
    test::TempDir dir;
    const std::string build = std::filesystem::path(NUBO_BINARY).parent_path().string();
    const std::string ini = dir.path() + "/config/nubo/nubo.ini";
    const std::string hint = "run: \"Directory\" in " + ini + " names the project's test ROM set (saved by an older "
                             "make run); remove that line to boot your own ROMs.\n";
    struct Case {
        const char *what;
        std::string settings;
        bool named;
    } cases[] = {
        {"the old fallback", "[C128]\nDirectory=\"build/tests/roms/idle:$$\"\n", true},
        {"the old fallback, made absolute", "[C128]\nDirectory=\"" + build + "/tests/roms/idle:$$\"\n", true},
        {"the factory value", "[C128]\nDirectory=\"$$\"\n", false},
        {"no settings file", "", false},
    };
    for (const Case &c : cases) {
        std::filesystem::remove_all(dir.path() + "/config");
        if (!c.settings.empty()) {
            test::make_dirs(dir.path() + "/config/nubo");
            test::write_file(ini, c.settings);
        }
        // "-xyz" ends the start at once
        test::RunResult r = test::run_program({"/bin/sh", NUBO_RUN_SCRIPT, build, "-console", "-xyz"},
                                              {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path() + "/config",
                                               "XDG_DATA_HOME=" + dir.path() + "/data"},
                                              60);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        EXPECT_EQ(has(r.err, hint), c.named) << c.what << "\n" << r.err;
    }
}

} // namespace

namespace {

// "make run" builds the program and the test ROM set it may boot, not every
// test and benchmark; "make test" still builds everything. Read from make's
// dry run, which runs none of the commands.
TEST(MakeRun, BuildsTheProgramOnly)
{
    if (!uitest::have_program("make")) {
        GTEST_SKIP() << "make is absent";
    }
    std::string source = std::filesystem::path(NUBO_RUN_SCRIPT).parent_path().parent_path().string();
    const struct {
        const char *target;
        const char *build_line;
    } cases[] = {
        {"run", "cmake --build /tmp/nubo-dry --parallel 3 --target nubo test_roms\n"},
        {"test", "cmake --build /tmp/nubo-dry --parallel 3\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        test::RunResult r =
            test::run_program({"make", "-n", "-C", source, c.target, "BUILD=/tmp/nubo-dry", "JOBS=3"}, {}, 30);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(r.out, c.build_line)) << r.out;
        size_t builds = 0;
        for (size_t at = r.out.find("cmake --build"); at != std::string::npos; at = r.out.find("cmake --build", at + 1)) {
            builds++;
        }
        EXPECT_EQ(builds, 1u) << r.out;
    }
}

} // namespace
