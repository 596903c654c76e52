/*
 * Runs the platform layer against the real file system, environment and child processes, and
 * compares the results with tables of expected values. File tests work in fresh temporary folders,
 * and folder lookups are steered through environment variables such as HOME and XDG_CONFIG_HOME.
 * Strings handed out as char pointers belong to the caller, so they go through a helper that
 * copies and frees them. The spawn tests build a null-terminated argument array, run a small
 * system program and read back its redirected output. The debugger tests divert descriptor 2 into
 * a pipe or install a hook, and must undo that before they end because both are shared by the
 * whole process.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "arch/platform.h"
#include "core/lib.h"
#include "core/log.h"
#include "tests/support/testsupport.h"

namespace {

// Takes over a string from the layer: the text is copied first and the original then released with
// mem_free. A null result becomes "<null>", so a comparison fails with readable text instead of
// constructing a std::string from null.
std::string take(char *text)
{
    std::string s = text ? text : "<null>";
    mem_free(text);
    return s;
}

// A path that cannot be examined counts as no folder. stat follows symbolic links, so a link to a
// folder gives true.
bool is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A closing newline adds no extra entry, while an empty line in between is kept: "a\n\nb\n" gives
// "a", "" and "b". The argument test relies on this for its empty word.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The returned pointers point into the strings of args, so args must outlive the result and stay
// unchanged while it is in use. That is why the vector is taken by reference.
std::vector<char *> argv_of(std::vector<std::string> &args)
{
    std::vector<char *> v;
    for (auto &a : args) {
        v.push_back(a.data());
    }
    // The exec family finds the end of the arguments by this null pointer.
    v.push_back(nullptr);
    return v;
}

// --- names and paths

TEST(Platform, BackupNameReplacesLastCharacter)
{
    // A null expected value means that no name can be made, which holds for both the empty and the
    // null path.
    struct Case {
        const char *path;
        const char *expected;
    } cases[] = {
        {"/home/u/.config/nubo/nubo.ini", "/home/u/.config/nubo/nubo.in~"},
        {"a", "~"},
        {"x.yfl", "x.yf~"},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto &c : cases) {
        char *backup = platform_backup_name(c.path);
        if (c.expected) {
            ASSERT_NE(backup, nullptr) << c.path;
            EXPECT_STREQ(backup, c.expected) << c.path;
        } else {
            EXPECT_EQ(backup, nullptr) << (c.path ? c.path : "(null)");
        }
        // This also runs for the cases where backup is null.
        mem_free(backup);
    }
}

TEST(Platform, ProgramNameDropsFolderAndExtension)
{
    struct Case {
        const char *argv0;
        const char *expected;
    } cases[] = {
        {"/usr/local/bin/nubo", "nubo"},
        {"nubo", "nubo"},
        {"./build/nubo.bin", "nubo"},
        {"/opt/nubo-1.0/bin/emu", "emu"},   // a dot in a folder does not count
        {"/x/nubo.tar.gz", "nubo"},          // from the first dot on
        {"dir/", ""},
    };
    for (const auto &c : cases) {
        // platform_startup takes a writable argument array, so the constant from the table is
        // copied into a string whose buffer can be passed and later overwritten.
        std::string arg0 = c.argv0;
        char *argv[] = {arg0.data(), nullptr};
        int argc = 1;
        ASSERT_EQ(platform_startup(&argc, argv), 0);
        arg0 = "changed"; // the layer keeps its own copy
        EXPECT_EQ(take(platform_program_name()), c.expected) << c.argv0;
        // Shutting down inside the loop lets each case go through a full startup, so the name has
        // to come from this round's argv.
        platform_shutdown();
    }
    platform_shutdown(); // twice is harmless
}

TEST(Platform, BootPathIsTheExecutablesFolder)
{
    char exe[4096];
    // readlink writes no terminator and cuts a long target silently. One byte is held back so that
    // the terminator below fits even when the buffer is filled.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string folder(exe);
    // Cutting at the last slash drops the slash as well: "/b/tests/run" becomes "/b/tests".
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(std::string(platform_boot_path()), folder);
}

TEST(Platform, DataDirIsTheSourceDataFolderInTheBuildTree)
{
    // the test binary lives in the build tree
    EXPECT_STREQ(platform_data_dir(), NUBO_SOURCE_DATA_DIR);
}

TEST(Platform, PathIsRelativeTable)
{
    // Whatever does not start with a slash is relative, including the empty path and an unexpanded
    // tilde. A null path is the exception and gives 0.
    struct Case {
        const char *path;
        int expected;
    } cases[] = {
        {nullptr, 0}, {"/", 0},   {"/usr/share", 0}, {"roms", 1},
        {"./roms", 1}, {"../x", 1}, {"", 1},         {"C:\\roms", 1}, // no drive letters here
        {"~/roms", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform_path_is_relative(c.path), c.expected) << (c.path ? c.path : "(null)");
    }
}

TEST(Platform, GzipExtensionTable)
{
    // The plain endings need at least one character before the dot, so "a.gz" counts and ".gz"
    // does not. The ending of ".d6z" counts even when it stands alone. Case is ignored, and a last
    // letter z without a matching ending, as in "gamez", is not enough.
    struct Case {
        const char *name;
        int expected;
    } cases[] = {
        {"game.d64.gz", 1}, {"a.gz", 1},  {"A.GZ", 1},     {".gz", 0},  {"gz", 0},
        {"a.z", 1},         {"A.Z", 1},   {".z", 0},       {"game.d6z", 1}, {"GAME.T6Z", 1},
        {".d6z", 1},        {"game.d64", 0}, {"game.zip", 0}, {"gamez", 0}, {"x.tgz", 1},
        {"", 0},            {nullptr, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform_has_gzip_extension(c.name), c.expected) << (c.name ? c.name : "(null)");
    }
}

TEST(Platform, ExpandPathTurnsLeadingTildeIntoHome)
{
    // HOME is set to a fixed value so that the expected strings do not depend on who runs the
    // test. The folder need not exist, since only text is compared.
    test::ScopedEnv home("HOME", "/home/tester");
    struct Case {
        const char *path;
        const char *expected;
    } cases[] = {
        {"~/roms/kernal", "/home/tester/roms/kernal"},
        {"~", "/home/tester"},
        {"~other/roms", "~other/roms"},
        {"/abs/~/x", "/abs/~/x"},
        {"rel", "rel"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char *result = nullptr;
        EXPECT_EQ(platform_expand_path(&result, c.path), 0) << c.path;
        EXPECT_EQ(take(result), c.expected) << c.path;
    }
    // The pointer starts as a non-null marker that is never dereferenced. Only then does the null
    // check below show that a failing call clears the result rather than leaving it untouched.
    char *result = reinterpret_cast<char *>(1);
    EXPECT_EQ(platform_expand_path(&result, nullptr), -1);
    EXPECT_EQ(result, nullptr);
}

TEST(Platform, QuoteWrapsTextInDoubleQuotes)
{
    test::ScopedEnv home("HOME", "/home/tester");
    EXPECT_EQ(take(platform_quote("a b")), "\"a b\"");
    EXPECT_EQ(take(platform_quote("")), "\"\"");
    // The tilde must be expanded before the quotes go on, since a path that begins with a quote no
    // longer begins with a tilde.
    EXPECT_EQ(take(platform_quote_path("~/my disks/x.d64")), "\"/home/tester/my disks/x.d64\"");
}

TEST(Platform, StatReportsSizeAndFolderFlag)
{
    test::TempDir t;
    test::write_file(t.file("five"), "12345");
    // 99 is neither the expected size nor the expected flag, so a call that returned 0 without
    // storing its results would be noticed.
    size_t size = 99;
    int dir = 99;
    ASSERT_EQ(platform_stat(t.file("five").c_str(), &size, &dir), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(dir, 0);
    ASSERT_EQ(platform_stat(t.path().c_str(), &size, &dir), 0);
    // Just a nonzero flag is required for a folder, not a particular value. The flag was 0 from
    // the call before, so it must have been written again.
    EXPECT_NE(dir, 0);
    EXPECT_EQ(platform_stat(t.file("missing").c_str(), &size, &dir), -1);
    EXPECT_EQ(platform_stat(nullptr, &size, &dir), -1);
}

TEST(Platform, MkdirCreatesOneFolder)
{
    test::TempDir t;
    EXPECT_EQ(platform_mkdir(t.file("new").c_str(), 0), 0);
    EXPECT_TRUE(is_dir(t.file("new")));
    EXPECT_EQ(platform_mkdir(t.file("new").c_str(), 0), -1);
    // errno is compared directly after the failing call, because a later library call may
    // overwrite it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(platform_mkdir(t.file("a/b").c_str(), 0), -1); // no parents
}

// --- configuration and data folders

TEST(Platform, ConfigDirFollowsXdgConfigHomeAndIsCreated)
{
    test::TempDir t;
    // Neither "cfg" nor "cfg/deeper" exists yet, so the lookup has to create the whole chain,
    // which platform_mkdir refuses to do.
    std::string base = t.file("cfg/deeper");
    test::ScopedEnv xdg("XDG_CONFIG_HOME", base.c_str());
    std::string expected = base + "/nubo";
    EXPECT_EQ(std::string(platform_config_dir()), expected);
    ASSERT_TRUE(is_dir(expected));
    struct stat st;
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    // The mask 077 selects the permission bits of group and others: mode 0700 leaves 0, while 0755
    // would leave 055.
    EXPECT_EQ(st.st_mode & 077, 0u) << "created folders are private";
    ASSERT_EQ(stat(t.file("cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(Platform, ConfigDirIgnoresEmptyOrRelativeXdgValue)
{
    test::TempDir t;
    test::ScopedEnv home("HOME", t.path().c_str());
    // The null entry stands for an unset variable. All three values must lead to the same folder
    // below HOME.
    const char *values[] = {nullptr, "", "relative/cfg"};
    for (const char *value : values) {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", value);
        EXPECT_EQ(std::string(platform_config_dir()), t.path() + "/.config/nubo")
            << (value ? value : "(unset)");
        EXPECT_TRUE(is_dir(t.path() + "/.config/nubo"));
    }
    // A relative value must not have been joined to HOME either, which here is the temporary
    // folder.
    EXPECT_FALSE(test::path_exists(t.file("relative")));
}

TEST(Platform, ConfigDirFollowsChangesOfTheEnvironment)
{
    // Two different bases in one process show that the folder is worked out again from the
    // environment; a result kept from the first call would still name folder a.
    test::TempDir a, b;
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", a.path().c_str());
        EXPECT_EQ(std::string(platform_config_dir()), a.path() + "/nubo");
    }
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", b.path().c_str());
        EXPECT_EQ(std::string(platform_config_dir()), b.path() + "/nubo");
    }
}

TEST(Platform, DefaultFilesLiveInTheConfigDir)
{
    test::TempDir t;
    test::ScopedEnv xdg("XDG_CONFIG_HOME", t.path().c_str());
    std::string dir = t.path() + "/nubo";
    EXPECT_EQ(take(platform_default_ini_path()), dir + "/nubo.ini");
    EXPECT_EQ(take(platform_default_fliplist_path()), dir + "/fliplist-C128.yfl");

    // The old text is longer than the new one, so a log that was opened without being emptied
    // would still show part of it.
    test::write_file(dir + "/nubo.log", "old contents");
    FILE *log = platform_open_default_log();
    ASSERT_NE(log, nullptr);
    fputs("new\n", log);
    fclose(log);
    EXPECT_EQ(test::read_file(dir + "/nubo.log"), "new\n");
}

TEST(Platform, DefaultSysfilePathListsUserThenProgramFolders)
{
    test::TempDir t;
    test::ScopedEnv xdg("XDG_DATA_HOME", t.path().c_str());
    std::string user = t.path() + "/nubo/";
    std::string data = std::string(NUBO_SOURCE_DATA_DIR) + "/";
    // The whole list is compared because its order matters: the user's folders stand before the
    // program's, separated by colons, with the machine folder first in each group.
    EXPECT_EQ(std::string(platform_default_sysfile_path("C128")),
              user + "C128:" + user + "DRIVES:" + user + "PRINTER:" + data + "C128:" + data +
                  "DRIVES:" + data + "PRINTER");
    // another machine name gives its own folders
    std::string other = platform_default_sysfile_path("C64");
    EXPECT_EQ(other.substr(0, other.find(':')), user + "C64");
}

TEST(Platform, DefaultSysfilePathFallsBackToHome)
{
    test::TempDir t;
    test::ScopedEnv home("HOME", t.path().c_str());
    test::ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    std::string path = platform_default_sysfile_path("C128");
    EXPECT_EQ(path.substr(0, path.find(':')), t.path() + "/.local/share/nubo/C128");
}

// --- temporary files

TEST(Platform, TempNamesAreCreatedUniqueFiles)
{
    test::TempDir t;
    test::ScopedEnv tmp("TMPDIR", t.path().c_str());
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        std::string name = take(platform_temp_name());
        // rfind with start position 0 can match only at the beginning, so this is a prefix check.
        ASSERT_EQ(name.rfind(t.path() + "/nubo-", 0), 0u) << name;
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0) << name << " must exist already";
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        names.insert(name);
    }
    // The set drops duplicates, so five entries mean five different names.
    EXPECT_EQ(names.size(), 5u);
}

TEST(Platform, TempNameFailsWithoutATempFolder)
{
    test::TempDir t;
    // This name lies in a fresh folder and is never created, so no file can be made below it.
    std::string missing = t.file("gone");
    test::ScopedEnv tmp("TMPDIR", missing.c_str());
    EXPECT_EQ(platform_temp_name(), nullptr);
}

TEST(Platform, CreateTempFileOpensAndNamesIt)
{
    test::TempDir t;
    test::ScopedEnv tmp("TMPDIR", t.path().c_str());
    char *name = nullptr;
    FILE *f = platform_create_temp_file(&name, "w");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(name, nullptr);
    fputs("data", f);
    fclose(f);
    EXPECT_EQ(test::read_file(name), "data");
    EXPECT_EQ(std::string(name).rfind(t.path() + "/nubo-", 0), 0u);
    mem_free(name);

    // without a place for the name the file cannot be left behind
    f = platform_create_temp_file(nullptr, "w+");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // The one file expected is the named one from the first half: mem_free released its name but
    // did not remove the file. The nameless one must be gone.
    int files = 0;
    for (const auto &e : std::filesystem::directory_iterator(t.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// --- external programs

TEST(PlatformSpawn, RedirectsOutputAndReturnsExitStatus)
{
    test::TempDir t;
    std::string out = t.file("out");
    std::string err = t.file("err");
    // The stale text is longer than what the child writes, so output written over it without
    // truncation would leave a visible tail.
    test::write_file(out, "stale contents that must go");
    std::vector<std::string> args = {"sh", "-c", "echo to-out; echo to-err >&2; exit 3"};
    auto argv = argv_of(args);
    // The name is passed by address and freed with mem_free, hence a heap copy. A name that is
    // already set must come back with the same text.
    char *out_name = str_dup(out.c_str());

    // Device and inode together identify the file behind descriptor 1. If the redirection were
    // done in this process and not undone, they would differ afterwards.
    struct stat before, after;
    ASSERT_EQ(fstat(1, &before), 0);
    EXPECT_EQ(platform_spawn("sh", argv.data(), &out_name, err.c_str()), 3);
    ASSERT_EQ(fstat(1, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "our own stdout stays where it was";
    EXPECT_EQ(before.st_dev, after.st_dev);

    EXPECT_STREQ(out_name, out.c_str());
    EXPECT_EQ(test::read_file(out), "to-out\n");
    EXPECT_EQ(test::read_file(err), "to-err\n");
    mem_free(out_name);
}

TEST(PlatformSpawn, ExitStatusTable)
{
    // Exit codes fill the range 0 to 255, so -1 stays free for a child that did not end normally.
    // In the last script $$ is the shell's own process number, so the shell itself is killed.
    struct Case {
        const char *script;
        int expected;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", -1}, // did not exit normally
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"sh", "-c", c.script};
        auto argv = argv_of(args);
        EXPECT_EQ(platform_spawn("sh", argv.data(), nullptr, nullptr), c.expected) << c.script;
    }
}

TEST(PlatformSpawn, PassesArgumentsVerbatim)
{
    test::TempDir t;
    std::string marker = t.file("ran");
    // Each word would be changed, split or executed by a shell. Three of them try to create the
    // marker file, which would prove that a shell ran.
    std::vector<std::string> words = {
        "two words",
        "\"double\" and 'single'",
        "a; touch " + marker,
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "-n",
        "--help",
        "*",
        "$HOME",
        "back\\slash",
        "",
        "tab\there",
    };
    // printf receives a backslash and an n and makes the newline itself. It reuses the format for
    // the remaining arguments, so each word gets its own line; "-n" and "--help" come after the
    // format and are plain data.
    std::vector<std::string> args = {"printf", "%s\\n"};
    args.insert(args.end(), words.begin(), words.end());
    auto argv = argv_of(args);
    std::string out = t.file("out");
    char *out_name = str_dup(out.c_str());
    ASSERT_EQ(platform_spawn("printf", argv.data(), &out_name, nullptr), 0);
    mem_free(out_name);

    auto lines = lines_of(test::read_file(out));
    // The counts must match before the loop, which indexes both lists with the same number.
    ASSERT_EQ(lines.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(lines[i], words[i]) << "argument " << i;
    }
    EXPECT_FALSE(test::path_exists(marker)) << "no shell may have seen the arguments";
}

TEST(PlatformSpawn, MakesATemporaryStdoutFileWhenAskedFor)
{
    test::TempDir t;
    test::ScopedEnv tmp("TMPDIR", t.path().c_str());
    std::vector<std::string> args = {"printf", "hello"};
    auto argv = argv_of(args);
    // A null name asks the call to create the file and store its name here. The caller then owns
    // both, so the file is unlinked and the string freed below.
    char *out_name = nullptr;
    ASSERT_EQ(platform_spawn("printf", argv.data(), &out_name, nullptr), 0);
    ASSERT_NE(out_name, nullptr);
    EXPECT_EQ(std::string(out_name).rfind(t.path() + "/nubo-", 0), 0u);
    EXPECT_EQ(test::read_file(out_name), "hello");
    struct stat st;
    ASSERT_EQ(stat(out_name, &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    unlink(out_name);
    mem_free(out_name);
}

TEST(PlatformSpawn, ChildReadsNothingFromStdin)
{
    test::TempDir t;
    std::string out = t.file("out");
    // The child prints the target of its own descriptor 0, which shows what its standard input is
    // connected to.
    std::vector<std::string> args = {"readlink", "/proc/self/fd/0"};
    auto argv = argv_of(args);
    char *out_name = str_dup(out.c_str());
    ASSERT_EQ(platform_spawn("readlink", argv.data(), &out_name, nullptr), 0);
    mem_free(out_name);
    EXPECT_EQ(test::read_file(out), "/dev/null\n");
}

TEST(PlatformSpawn, ChildGetsDefaultSigpipe)
{
    // we ignore SIGPIPE ourselves; an ignored signal would survive exec
    int argc = 1;
    char arg0[] = "nubo";
    char *av[] = {arg0, nullptr};
    platform_startup(&argc, av);
    test::TempDir t;
    std::string out = t.file("out");
    // /proc/self is resolved by grep, so the line describes the child's ignored signals and not
    // those of this process.
    std::vector<std::string> args = {"grep", "SigIgn", "/proc/self/status"};
    auto argv = argv_of(args);
    char *out_name = str_dup(out.c_str());
    ASSERT_EQ(platform_spawn("grep", argv.data(), &out_name, nullptr), 0);
    mem_free(out_name);
    platform_shutdown();
    // The default action is set explicitly, so the tests that follow do not run with SIGPIPE
    // ignored.
    signal(SIGPIPE, SIG_DFL);

    std::string line = test::read_file(out);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    // "SigIgn:" is seven characters long; stoull skips the blank after it and reads the mask as
    // hexadecimal. Signal n has bit n - 1, so SIGPIPE, 13 on Linux, is bit 12 or 0x1000.
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST(PlatformSpawn, MissingProgramGivesMinusOne)
{
    std::vector<std::string> args = {"nubo-no-such-program-here"};
    auto argv = argv_of(args);
    EXPECT_EQ(platform_spawn("nubo-no-such-program-here", argv.data(), nullptr, nullptr), -1);
    // A null program name and a null argument array are refused with the same value as a program
    // that cannot be found.
    EXPECT_EQ(platform_spawn(nullptr, argv.data(), nullptr, nullptr), -1);
    EXPECT_EQ(platform_spawn("sh", nullptr, nullptr, nullptr), -1);
}

TEST(PlatformSpawn, UnopenableOutputFileIsLoggedAndNothingRuns)
{
    test::TempDir t;
    LogChannel channel = log_open("spawn-test"); // the log has a table from here on
    std::string marker = t.file("ran");
    std::vector<std::string> args = {"sh", "-c", "touch " + marker};
    auto argv = argv_of(args);
    std::string bad = t.file("no-such-folder/out");
    std::string good = t.file("good");

    struct Case {
        bool bad_stdout;
        bool bad_stderr;
    } cases[] = {{true, false}, {false, true}};
    // One stream at a time gets the bad path while the other gets a usable one, so each open
    // failure must stop the child on its own.
    for (const auto &c : cases) {
        test::DebugCapture capture;
        char *out_name = str_dup(c.bad_stdout ? bad.c_str() : good.c_str());
        const char *err_name = c.bad_stderr ? bad.c_str() : good.c_str();
        EXPECT_EQ(platform_spawn("sh", argv.data(), &out_name, err_name), -1);
        mem_free(out_name);
        EXPECT_FALSE(test::path_exists(marker));
        std::string expected = "open(\"" + bad + "\") failed: " + strerror(ENOENT) + ".";
        EXPECT_NE(capture.joined().find(expected), std::string::npos) << capture.joined();
    }
    log_close(channel);
}

// --- debugger output

// Reads what was written to a pipe so far.
std::string drain(int fd)
{
    std::string s;
    char buf[512];
    ssize_t n;
    // The loop ends on end of file or on an error. The writing end is still open while this is
    // used, so the reading end must be non-blocking; otherwise the last read would wait forever.
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

TEST(PlatformDebug, DefaultSinkIsStderrUntilSwitchedOff)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // Text still buffered for stderr is sent out before descriptor 2 changes, otherwise it would
    // turn up in the pipe.
    fflush(stderr);
    int saved = dup(2);
    dup2(fds[1], 2);

    platform_set_debug_hook(nullptr);
    platform_log_to_debugger("VIC-II:", "on");
    fflush(stderr);
    std::string first = drain(fds[0]);
    platform_debug_to_stderr(0);
    platform_log_to_debugger("VIC-II:", "off");
    fflush(stderr);
    std::string second = drain(fds[0]);
    platform_debug_to_stderr(1);
    // The empty prefix still gets its separating blank, which gives the two blanks in the expected
    // third line.
    platform_log_to_debugger("", "again");
    fflush(stderr);
    std::string third = drain(fds[0]);

    // Descriptor 2 is put back before the checks, so that nothing written to stderr from here on
    // ends up in the pipe.
    dup2(saved, 2);
    close(saved);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(first, "*** VIC-II: on\n");
    EXPECT_EQ(second, "");
    EXPECT_EQ(third, "***  again\n");
}

// The hook receives a line and no user data, so the lines have to be collected outside the test.
std::vector<std::string> hook_lines;
void collect(const char *line) { hook_lines.emplace_back(line); }

TEST(PlatformDebug, HookGetsTheExactLine)
{
    // A line is "*** ", the prefix, one blank, the text and a newline. The blank is added even
    // when the prefix ends in one or is empty, and a null prefix counts as empty.
    struct Case {
        const char *prefix;
        const char *text;
        const char *expected;
    } cases[] = {
        {"VIC-II: Warning - ", "x", "*** VIC-II: Warning -  x\n"},
        {"", "bare", "***  bare\n"},
        {nullptr, "no prefix", "***  no prefix\n"},
        {"p", "%s %n %d", "*** p %s %n %d\n"}, // outside text is never a format
        {"p", "", "*** p \n"},
    };
    platform_set_debug_hook(collect);
    for (const auto &c : cases) {
        // Emptying the list for each case lets the size check prove that one call delivers exactly
        // one line.
        hook_lines.clear();
        EXPECT_EQ(platform_log_to_debugger(c.prefix, c.text), 0);
        ASSERT_EQ(hook_lines.size(), 1u) << c.text;
        EXPECT_EQ(hook_lines[0], c.expected);
    }
    // The hook is process-wide, so it is removed before the test ends.
    platform_set_debug_hook(nullptr);
    hook_lines.clear();
}

TEST(PlatformDebug, StartupErrorGoesToTheErrorBox)
{
    LogChannel channel = log_open("startup-error-test");
    test::DebugCapture capture;
    platform_startup_error("Cannot initialize %s resources.\n", "system file locator");
    EXPECT_NE(capture.joined().find("Cannot initialize system file locator resources."),
              std::string::npos)
        << capture.joined();
    log_close(channel);
}

} // namespace
