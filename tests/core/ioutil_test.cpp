#include "core/ioutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/lib.h"
#include "tests/support/testsupport.h"

namespace {

std::string current_dir()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

// Takes the heap text and frees it; null becomes "<null>".
std::string take(char *text)
{
    if (text == nullptr) {
        return "<null>";
    }
    std::string result(text);
    mem_free(text);
    return result;
}

} // namespace

TEST(Ioutil, FindFileSearchesTheListInOrder)
{
    test::TempDir dir;
    std::string first = dir.file("first");
    std::string second = dir.file("second");
    test::make_dirs(first);
    test::make_dirs(second);
    test::write_file(second + "/kernal", "k");
    test::write_file(first + "/basic", "b1");
    test::write_file(second + "/basic", "b2");

    std::string list = first + ":" + second;
    EXPECT_EQ(take(fs_find_file("kernal", list.c_str(), FS_ACCESS_READ)), second + "/kernal");
    EXPECT_EQ(take(fs_find_file("basic", list.c_str(), FS_ACCESS_READ)), first + "/basic");
    EXPECT_EQ(take(fs_find_file("chargen", list.c_str(), FS_ACCESS_READ)), "<null>");
    EXPECT_EQ(take(fs_find_file("kernal", nullptr, FS_ACCESS_READ)), "<null>");
    EXPECT_EQ(take(fs_find_file("", list.c_str(), FS_ACCESS_READ)), "<null>");

    // empty elements are skipped, a closing "/" is not doubled
    std::string sparse = "::" + first + "/::" + second + "/:";
    EXPECT_EQ(take(fs_find_file("basic", sparse.c_str(), FS_ACCESS_READ)), first + "/basic");
    EXPECT_EQ(take(fs_find_file("kernal", sparse.c_str(), FS_ACCESS_READ)),
              second + "/kernal");

    // a backslash is an ordinary character, so the name is still searched
    test::write_file(second + "/a\\b", "x");
    EXPECT_EQ(take(fs_find_file("a\\b", list.c_str(), FS_ACCESS_READ)), second + "/a\\b");
}

TEST(Ioutil, FindFileChecksTheAccessMode)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root passes every access test";
    }
    test::TempDir dir;
    std::string first = dir.file("first");
    std::string second = dir.file("second");
    test::make_dirs(first);
    test::make_dirs(second);
    test::write_file(first + "/rom", "r");
    chmod((first + "/rom").c_str(), 0444);
    test::write_file(second + "/rom", "w");
    std::string list = first + ":" + second;
    EXPECT_EQ(take(fs_find_file("rom", list.c_str(), FS_ACCESS_READ)), first + "/rom");
    EXPECT_EQ(take(fs_find_file("rom", list.c_str(), FS_ACCESS_WRITE)), second + "/rom");
}

TEST(Ioutil, FindFileSkipsTooLongListElements)
{
    test::TempDir dir;
    test::write_file(dir.file("rom"), "r");
    // 1013 + "/" + "rom" = 1017 fits; one more character per side does not
    std::string too_long = "/" + std::string(1014, 'x');
    std::string list = too_long + ":" + dir.path();
    EXPECT_EQ(take(fs_find_file("rom", list.c_str(), FS_ACCESS_READ)), dir.file("rom"));
}

TEST(Ioutil, FindFileNormalisesPaths)
{
    struct Case {
        const char *name, *expected;
    } cases[] = {
        { "/a//b", "/a/b" },         { "/a/./b", "/a/b" },       { "/a/b/../c", "/a/c" },
        { "/../a", "/a" },           { "/a/../../b", "/b" },     { "/a/b/", "/a/b/" },
        { "/", "/" },                { "/a/..", "/" },           { "/a/b/..", "/a" },
        { "///a///b//", "/a/b/" },   { "/a/.hidden/x", "/a/.hidden/x" },
        { "/a/..b/c", "/a/..b/c" },  { "/a\\b/c", "/a\\b/c" },   { "/a/b/./../c/.", "/a/c" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(take(fs_find_file(c.name, nullptr, FS_ACCESS_READ)), c.expected) << c.name;
    }
}

TEST(Ioutil, FindFilePutsRelativePathsBehindTheCurrentDirectory)
{
    test::TempDir dir;
    test::make_dirs(dir.file("sub"));
    test::ScopedCwd cwd(dir.file("sub"));
    std::string here = current_dir();
    std::string parent = here.substr(0, here.rfind('/'));

    struct Case {
        const char *name;
        std::string expected;
    } cases[] = {
        { "x/y", here + "/x/y" },
        { "./x/y", here + "/x/y" },
        { "../x/y", parent + "/x/y" },
        { "x//../y/", here + "/y/" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(take(fs_find_file(c.name, "/ignored", FS_ACCESS_READ)), c.expected) << c.name;
    }
}

TEST(Ioutil, FindFileRefusesOverlongPaths)
{
    std::string fits = "/" + std::string(1015, 'a') + "/b";
    ASSERT_EQ(fits.size(), 1018u);
    EXPECT_EQ(take(fs_find_file(fits.c_str(), nullptr, FS_ACCESS_READ)), fits);
    std::string too_long = fits + "c";
    EXPECT_EQ(take(fs_find_file(too_long.c_str(), nullptr, FS_ACCESS_READ)), "<null>");

    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    std::string here = current_dir();
    std::string relative = "d/" + std::string(1018 - here.size() - 3, 'r');
    EXPECT_EQ(take(fs_find_file(relative.c_str(), nullptr, FS_ACCESS_READ)),
              here + "/" + relative);
    relative += "r";
    EXPECT_EQ(take(fs_find_file(relative.c_str(), nullptr, FS_ACCESS_READ)), "<null>");
}

TEST(Ioutil, CurrentDirGrowsItsBuffer)
{
    test::TempDir dir;
    std::string deep = dir.path();
    while (deep.size() < 700) {
        deep += "/" + std::string(60, 'd');
    }
    test::make_dirs(deep);
    test::ScopedCwd cwd(deep);
    std::string expected = current_dir();
    EXPECT_EQ(take(fs_current_dir()), expected);
    // and again, with the buffer size kept from the first call
    EXPECT_EQ(take(fs_current_dir()), expected);

    char small[8];
    EXPECT_EQ(fs_getcwd(small, sizeof(small)), nullptr);
    EXPECT_EQ(fs_errno_is(FS_ERRNO_RANGE), 1);
}

TEST(Ioutil, ReaddirListsEveryEntry)
{
    test::TempDir dir;
    test::write_file(dir.file("one"), "1");
    test::make_dirs(dir.file("two"));
    FsDir *listing = fs_opendir(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> names;
    for (const char *name = fs_readdir(listing); name != nullptr; name = fs_readdir(listing)) {
        names.push_back(name);
    }
    fs_closedir(listing);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{ ".", "..", "one", "two" }));

    EXPECT_EQ(fs_opendir(dir.file("missing").c_str()), nullptr);
    fs_closedir(nullptr);
}

TEST(Ioutil, StatAccessAndErrors)
{
    test::TempDir dir;
    std::string file = dir.file("f");
    test::write_file(file, "0123456789");

    size_t size = 0;
    int is_directory = -1;
    EXPECT_EQ(fs_stat(file.c_str(), &size, &is_directory), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(is_directory, 0);
    EXPECT_EQ(fs_stat(dir.path().c_str(), &size, &is_directory), 0);
    EXPECT_NE(is_directory, 0);
    EXPECT_EQ(fs_stat(dir.file("missing").c_str(), &size, &is_directory), -1);

    EXPECT_EQ(fs_access(file.c_str(), FS_ACCESS_READ), 0);
    EXPECT_EQ(fs_access(file.c_str(), FS_ACCESS_EXECUTE), -1);
    EXPECT_EQ(fs_access(dir.file("missing").c_str(), FS_ACCESS_READ), -1);
    EXPECT_EQ(fs_errno_is(FS_ERRNO_NO_ENTRY), 1);
    EXPECT_EQ(fs_errno_is(FS_ERRNO_EXISTS), 0);
    EXPECT_EQ(fs_errno_is(99), 0);

    EXPECT_EQ(fs_mkdir(dir.file("made").c_str(), 0755), 0);
    EXPECT_NE(fs_mkdir(dir.file("made").c_str(), 0755), 0);
    EXPECT_EQ(fs_errno_is(FS_ERRNO_EXISTS), 1);
    EXPECT_EQ(fs_rename(file.c_str(), dir.file("g").c_str()), 0);
    EXPECT_EQ(test::read_file(dir.file("g")), "0123456789");
    EXPECT_EQ(fs_remove(dir.file("g").c_str()), 0);
    EXPECT_FALSE(test::path_exists(dir.file("g")));
    EXPECT_EQ(fs_max_path_length(), 1024);
}
