/*
 * Checks how system files are found and loaded: the search path is built from a string of folders
 * separated by colons, a name is opened along it, and the contents are placed in a memory area.
 * The fixture gives each test a temporary folder that also holds the user data folder, and starts
 * and stops the module around it. The tests go from the path string, through the "Directory"
 * resource and the command line option that set it, to opening and then loading files. Tests that
 * need resources or the command line start those themselves and shut them down before the
 * fixture's teardown runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "tests/support/testsupport.h"

namespace {

// Expected paths are built from this and not from the temporary folder's own name, because getcwd
// returns a path with symbolic links resolved and the two can differ. A failed call gives an empty
// string.
std::string cwd_now()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Fills a string with a repeatable pattern in which neighbouring bytes differ by 7 or 8, so data
// loaded from the wrong offset does not match. The i >> 8 term keeps blocks of 256 from being
// equal: with seed 2, byte 0 is 2 and byte 256 is (1792 + 2 + 1) & 0xff = 3.
std::string bytes(size_t size, int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) + (i >> 8)) & 0xff);
    }
    return s;
}

// Members are built before SetUp runs, so XDG_DATA_HOME already points into the temporary folder
// when sysfile_init is called.
class Sysfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        channel_ = log_open("sysfile-test"); // the log has a channel table from here on
        sysfile_init("C128");
    }
    void TearDown() override
    {
        sysfile_shutdown();
        // Runs after tests that did not call sysfile_resources_init too, so it has to cope with
        // resources that were not set up.
        sysfile_resources_shutdown();
        log_close(channel_);
    }
    // The expansion expected for "$$": the three user folders come before the three data folders,
    // both groups in the order C128, DRIVES, PRINTER, with no colon at the end.
    std::string six_folders() const
    {
        std::string user = dir_.path() + "/share/nubo/";
        std::string data = std::string(NUBO_SOURCE_DATA_DIR) + "/";
        return user + "C128:" + user + "DRIVES:" + user + "PRINTER:" + data + "C128:" + data +
               "DRIVES:" + data + "PRINTER";
    }

    test::TempDir dir_;
    // Must stay declared after dir_, since its initialiser uses dir_.path() and members are built
    // in declaration order.
    test::ScopedEnv data_home_{"XDG_DATA_HOME", (dir_.path() + "/share").c_str()};
    LogChannel channel_ = LOG_CHANNEL_NONE;
};

// --- search path

TEST_F(Sysfile, FactoryValueGivesTheSixFolders)
{
    sysfile_shutdown();
    sysfile_init("C128"); // after XDG_DATA_HOME was set
    ASSERT_EQ(sysfile_set_search_path("$$", nullptr), 0);
    EXPECT_EQ(std::string(sysfile_search_path()), six_folders());
}

TEST_F(Sysfile, SearchPathElementsBecomeAbsolute)
{
    test::ScopedCwd cwd(dir_.path());
    std::string here = cwd_now();
    // An empty element stands for the working directory and becomes its path plus a slash, also
    // after a trailing colon: "x:" has two elements. "a::/b" has three, of which the absolute "/b"
    // is kept as it is. "../up" is prefixed but not simplified, and "$$" expands in place wherever
    // it stands.
    struct Case {
        std::string value;
        std::string expected;
    } cases[] = {
        {"roms:/abs/roms", here + "/roms:/abs/roms"},
        {"/only/absolute", "/only/absolute"},
        {"", here + "/"},
        {"a::/b", here + "/a:" + here + "/:/b"},
        {"x:", here + "/x:" + here + "/"},
        {"../up", here + "/../up"},
        {"$$:extra", six_folders() + ":" + here + "/extra"},
        {"first:$$", here + "/first:" + six_folders()},
    };
    sysfile_shutdown();
    sysfile_init("C128");
    for (const auto &c : cases) {
        ASSERT_EQ(sysfile_set_search_path(c.value.c_str(), nullptr), 0);
        EXPECT_EQ(std::string(sysfile_search_path()), c.expected) << "value \"" << c.value << "\"";
    }
}

// Relative elements are resolved when the path is set, not when it is read or searched, so a later
// change of directory leaves the stored path alone.
TEST_F(Sysfile, SearchPathUsesTheWorkingDirectoryOfEachChange)
{
    test::TempDir other;
    std::string first, second;
    {
        test::ScopedCwd cwd(dir_.path());
        sysfile_set_search_path("roms", nullptr);
        first = sysfile_search_path();
        EXPECT_EQ(first, cwd_now() + "/roms");
    }
    {
        test::ScopedCwd cwd(other.path());
        EXPECT_EQ(std::string(sysfile_search_path()), first) << "kept until the next change";
        sysfile_set_search_path("roms", nullptr);
        EXPECT_EQ(std::string(sysfile_search_path()), cwd_now() + "/roms");
    }
}

TEST_F(Sysfile, SettingAndOptionBuildTheSearchPath)
{
    test::ScopedCwd cwd(dir_.path());
    sysfile_shutdown();
    sysfile_init("C128");
    // The resource and option tables must exist before the module registers its own entries in
    // them.
    ASSERT_EQ(resources_init("C128"), 0);
    ASSERT_EQ(sysfile_resources_init(), 0);
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(sysfile_cmdline_options_init(), 0);

    ASSERT_EQ(resources_set_defaults(), 0);
    const char *value = nullptr;
    ASSERT_EQ(resources_get_string("Directory", &value), 0);
    EXPECT_STREQ(value, "$$");
    // Setting the default has to rebuild the search path as well as store "$$"; no direct call to
    // sysfile_set_search_path is made here.
    EXPECT_EQ(std::string(sysfile_search_path()), six_folders());

    // Writable arrays, because argv holds pointers to non-const char. The closing nullptr is not
    // counted in argc.
    char arg0[] = "nubo", opt[] = "-directory", arg[] = "/abs:rel";
    char *argv[] = {arg0, opt, arg, nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_EQ(std::string(sysfile_search_path()), "/abs:" + cwd_now() + "/rel");

    cmdline_shutdown();
    resources_shutdown();
}

// The stored value is what a save writes: relative folders in it are made
// absolute, so the next start finds the same folders from anywhere.
TEST_F(Sysfile, RelativeFoldersAreStoredAbsolute)
{
    test::ScopedCwd cwd(dir_.path());
    std::string here = cwd_now();
    ASSERT_EQ(resources_init("C128"), 0);
    ASSERT_EQ(sysfile_resources_init(), 0);
    // The resource keeps "$$" unexpanded, unlike the search path, so a saved setting still follows
    // the factory folders of whichever setup reads it back.
    struct Case {
        std::string value;
        std::string stored;
    } cases[] = {
        {"build/tests/roms/idle:$$", here + "/build/tests/roms/idle:$$"},
        {"$$", "$$"},
        {"/abs:rel", "/abs:" + here + "/rel"},
        {"../up:", here + "/../up:" + here + "/"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_string("Directory", c.value.c_str()), 0);
        const char *value = nullptr;
        ASSERT_EQ(resources_get_string("Directory", &value), 0);
        EXPECT_STREQ(value, c.stored.c_str()) << "value \"" << c.value << "\"";
        char *line = resources_write_item_to_string("Directory", "");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(std::string(line), "Directory=\"" + c.stored + "\"");
        // The written line belongs to the caller and is released with mem_free.
        mem_free(line);
    }
    {
        // the stored value set again from another folder, as the next start
        // reads it from the settings file, finds the same folder
        ASSERT_EQ(resources_set_string("Directory", "rel"), 0);
        const char *value = nullptr;
        ASSERT_EQ(resources_get_string("Directory", &value), 0);
        // Copied so that the text does not depend on the resource's own pointer while the resource
        // is set again.
        std::string saved = value;
        test::TempDir other;
        test::ScopedCwd elsewhere(other.path());
        ASSERT_EQ(resources_set_string("Directory", saved.c_str()), 0);
        EXPECT_EQ(std::string(sysfile_search_path()), here + "/rel");
    }
    resources_shutdown();
}

// NUBO_FALLBACK_DIRECTORY: searched after "Directory", never part of it, so a
// saved settings file holds none of it.
TEST_F(Sysfile, FallbackFoldersAreSearchedLastAndNeverSaved)
{
    test::make_dirs(dir_.file("user"));
    test::make_dirs(dir_.file("fallback"));
    test::write_file(dir_.file("fallback/kernal"), "fallback");
    test::write_file(dir_.file("fallback/chargen"), "fallback");
    test::write_file(dir_.file("user/kernal"), "user");
    // In place before the resource is registered and set, so the path built from the setting
    // already ends with the fallback folder.
    test::ScopedEnv fallback(SYSFILE_FALLBACK_VARIABLE, dir_.file("fallback").c_str());
    ASSERT_EQ(resources_init("C128"), 0);
    ASSERT_EQ(sysfile_resources_init(), 0);
    ASSERT_EQ(resources_set_string("Directory", dir_.file("user").c_str()), 0);
    EXPECT_EQ(std::string(sysfile_search_path()), dir_.file("user") + ":" + dir_.file("fallback"));

    // "kernal" exists in both folders and shows the order, while "chargen" exists in the fallback
    // alone and shows that the search reaches it.
    struct Case {
        const char *name;
        std::string found;
    } cases[] = {
        {"kernal", dir_.file("user/kernal")}, // the user's own first
        {"chargen", dir_.file("fallback/chargen")},
    };
    for (const Case &c : cases) {
        char *complete = nullptr;
        FILE *f = sysfile_open(c.name, &complete, "r");
        ASSERT_NE(f, nullptr) << c.name;
        fclose(f);
        EXPECT_EQ(std::string(complete), c.found);
        mem_free(complete);
    }

    const char *value = nullptr;
    ASSERT_EQ(resources_get_string("Directory", &value), 0);
    EXPECT_EQ(std::string(value), dir_.file("user"));
    std::string ini = dir_.file("nubo.ini");
    ASSERT_EQ(resources_save(ini.c_str()), 0);
    std::string saved = test::read_file(ini);
    EXPECT_EQ(saved.find("fallback"), std::string::npos) << saved;
    resources_shutdown();
}

// --- opening

TEST_F(Sysfile, OpenFindsTheFileInTheSecondFolder)
{
    // Folder "a" stays empty, so the search has to go on after a miss in the first folder.
    test::make_dirs(dir_.file("a"));
    test::make_dirs(dir_.file("b"));
    test::write_file(dir_.file("b/kernal"), "from b");
    std::string path = dir_.file("a") + ":" + dir_.file("b");
    sysfile_set_search_path(path.c_str(), nullptr);

    char *complete = nullptr;
    FILE *f = sysfile_open("kernal", &complete, "r");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(std::string(complete), dir_.file("b/kernal"));
    // Zero-filled and larger than the six bytes of the file, so the text read is already
    // terminated for the string comparison.
    char buf[16] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 6u);
    EXPECT_STREQ(buf, "from b");
    fclose(f);
    mem_free(complete);

    // the complete path is optional
    f = sysfile_open("kernal", nullptr, "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

TEST_F(Sysfile, NameWithAFolderIsNotSearchedAlongThePath)
{
    test::make_dirs(dir_.file("roms/sub"));
    test::write_file(dir_.file("roms/sub/kernal"), "in path");
    test::make_dirs(dir_.file("work"));
    sysfile_set_search_path(dir_.file("roms").c_str(), nullptr);
    test::ScopedCwd cwd(dir_.file("work"));

    // A non-null marker that is not dereferenced or freed: finding nullptr afterwards proves that
    // the failed open wrote to the pointer.
    char *complete = reinterpret_cast<char *>(1);
    EXPECT_EQ(sysfile_open("sub/kernal", &complete, "r"), nullptr);
    EXPECT_EQ(complete, nullptr);

    // taken against the working directory instead
    test::make_dirs(dir_.file("work/sub"));
    test::write_file(dir_.file("work/sub/kernal"), "in cwd");
    FILE *f = sysfile_open("sub/kernal", &complete, "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(complete), cwd_now() + "/sub/kernal");
    fclose(f);
    mem_free(complete);

    f = sysfile_open(dir_.file("roms/sub/kernal").c_str(), &complete, "r");
    ASSERT_NE(f, nullptr) << "an absolute path is taken as it is";
    fclose(f);
    mem_free(complete);
}

TEST_F(Sysfile, OpenWithoutANameLogsAnError)
{
    const char *names[] = {nullptr, ""};
    for (const char *name : names) {
        // A fresh capture for each name, so the message logged for the null name cannot satisfy
        // the check for the empty one.
        test::DebugCapture capture;
        char *complete = reinterpret_cast<char *>(1);
        EXPECT_EQ(sysfile_open(name, &complete, "r"), nullptr);
        EXPECT_EQ(complete, nullptr);
        EXPECT_NE(capture.joined().find("Missing name for system file."), std::string::npos)
            << capture.joined();
    }
}

// "basic" does not exist and "chargen" is a folder. On Linux fopen with "r" succeeds on a folder,
// so the second case needs a check beyond fopen itself.
TEST_F(Sysfile, MissingFileOrFolderGivesNull)
{
    test::make_dirs(dir_.file("roms/chargen")); // a folder is no system file
    sysfile_set_search_path(dir_.file("roms").c_str(), nullptr);
    const char *names[] = {"basic", "chargen"};
    for (const char *name : names) {
        char *complete = reinterpret_cast<char *>(1);
        EXPECT_EQ(sysfile_open(name, &complete, "r"), nullptr) << name;
        EXPECT_EQ(complete, nullptr) << name;
    }
}

// --- loading

TEST_F(Sysfile, LoadSizeTable)
{
    constexpr size_t GUARD = 16;
    constexpr unsigned char FILL = 0xEE;
    // A file smaller than the area is placed against its end, so dest_offset is maxsize -
    // file_size: 256 - 100 = 156. A file exactly two bytes too large loses its first two bytes,
    // 8194 - 8192 = 2, whereas the other oversized files keep their first 8192 bytes. A file below
    // minsize, a minsize above maxsize and a maxsize of 0 all give -1.
    struct Case {
        const char *what;
        size_t file_size;
        int minsize, maxsize;
        int expected;        // result
        size_t file_offset;  // first file byte that was loaded
        size_t dest_offset;  // where it lands in the area
        const char *message; // expected besides "Loading system file"
    } cases[] = {
        {"exact size", 8192, 8192, 8192, 8192, 0, 0, nullptr},
        {"start address dropped", 8194, 8192, 8192, 8192, 2, 0,
         "two bytes too large - removing assumed start address."},
        {"one byte long", 8193, 8192, 8192, 8192, 0, 0, "long file, discarding end."},
        {"much too long", 20000, 8192, 8192, 8192, 0, 0, "long file, discarding end."},
        {"smaller file at the end", 4096, 4096, 8192, 4096, 0, 4096, nullptr},
        {"small odd size", 100, 0, 256, 100, 0, 156, nullptr},
        {"empty file allowed", 0, 0, 16, 0, 0, 16, nullptr},
        {"short file", 4095, 4096, 8192, -1, 0, 0, "short file."},
        {"min above max", 100, 200, 100, -1, 0, 0, nullptr},
        {"no area", 100, 0, 0, -1, 0, 0, nullptr},
    };
    sysfile_set_search_path(dir_.path().c_str(), nullptr);
    int seed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The seed changes with each case, so contents left over from an earlier case would not
        // match.
        std::string contents = bytes(c.file_size, ++seed);
        // Lower case matters: the name appears in the log, and cases without a message check that
        // "ROM " is absent from it.
        std::string name = "rom" + std::to_string(seed);
        test::write_file(dir_.file(name), contents);
        // With maxsize 0 the buffer consists of the guard bytes alone, so writing anything at all
        // is noticed.
        size_t area = c.maxsize > 0 ? static_cast<size_t>(c.maxsize) : 0;
        std::vector<unsigned char> dest(area + GUARD, FILL);

        test::DebugCapture capture;
        int r = sysfile_load(name.c_str(), dest.data(), c.minsize, c.maxsize);
        ASSERT_EQ(r, c.expected);
        std::string log = capture.joined();

        if (r >= 0) {
            EXPECT_NE(log.find("Loading system file `" + dir_.file(name) + "'."), std::string::npos)
                << log;
            // The untouched start and the loaded bytes together cover the whole area, since
            // dest_offset plus the result equals maxsize in each successful case.
            for (size_t i = 0; i < c.dest_offset; ++i) {
                ASSERT_EQ(dest[i], FILL) << "area start changed at " << i;
            }
            for (size_t i = 0; i < static_cast<size_t>(r); ++i) {
                ASSERT_EQ(dest[c.dest_offset + i],
                          static_cast<unsigned char>(contents[c.file_offset + i]))
                    << "at " << c.dest_offset + i;
            }
        } else {
            // A refused load must leave the area as it was, with no partial contents.
            for (size_t i = 0; i < area; ++i) {
                ASSERT_EQ(dest[i], FILL) << "area changed on failure at " << i;
            }
        }
        // Checked after success and failure alike; the oversized files are the ones that would
        // spill into the guard.
        for (size_t i = area; i < dest.size(); ++i) {
            ASSERT_EQ(dest[i], FILL) << "written past the area at " << i;
        }
        if (c.message) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
            EXPECT_NE(log.find(dir_.file(name)), std::string::npos) << "message names the file";
        } else {
            EXPECT_EQ(log.find("ROM "), std::string::npos) << log;
        }
    }
}

// The result is -1 as for a short file, but nothing is logged, so reporting a missing file is left
// to the caller.
TEST_F(Sysfile, LoadOfAMissingFileSaysNothing)
{
    sysfile_set_search_path(dir_.path().c_str(), nullptr);
    unsigned char dest[16];
    memset(dest, 0x55, sizeof dest);
    test::DebugCapture capture;
    EXPECT_EQ(sysfile_load("no-such-rom", dest, 16, 16), -1);
    EXPECT_TRUE(capture.lines().empty()) << capture.joined();
    EXPECT_EQ(dest[0], 0x55);
}

} // namespace
