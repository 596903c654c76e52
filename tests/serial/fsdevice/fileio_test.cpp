// CBM files on the host: P00 names and headers, the open order, case
// rules, and the exchange of P00 files with Debian's cbmconvert.

#include "serial/fileio/fileio.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/lib.h"
#include "serial/cbmdos.h"
#include "tests/support/testsupport.h"

// Checks reads and writes under CBM names against the host files they leave behind. The Fileio
// fixture holds a descriptor of a fresh folder, and save and load open, transfer and close through
// it, so a test sees both the CBM side and the bytes on disk. The cbmconvert tests start the real
// program through run and are skipped when it is not installed. The last test needs no fixture: it
// tries escaping paths on beneath_open with each of its two resolvers.
extern char **environ;

namespace {

std::string reduce(const std::string &name)
{
    char *reduced = p00_reduce_name(reinterpret_cast<const uint8_t *>(name.data()),
                                    static_cast<unsigned int>(name.size()));
    // The text is copied first because the returned buffer is the caller's to free.
    std::string result = reduced;
    mem_free(reduced);
    return result;
}

TEST(P00Names, ReduceToEightHostCharacters)
{
    // The expected names show the order of shortening: MY PROGRAM-1 becomes MYPRGRM1 by losing its
    // dash, space and vowels, AAAAEEEEIIII loses vowels from the end, and BCDFGHJKLMNP1234 gives
    // up consonants before digits. A name of digits alone is cut after eight, and one with nothing
    // usable becomes a single underscore.
    struct Case {
        const char *name;
        const char *reduced;
    } cases[] = {
        {"MY PROGRAM-1", "MYPRGRM1"}, {"!!!", "_"},          {"GAME", "GAME"},
        {"abc def", "ABC_DEF"},       {"AAAAEEEEIIII", "AAAAEEEE"}, {"BCDFGHJKLMNP1234", "BCDF1234"},
        {"1234567890123456", "12345678"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(reduce(c.name), c.reduced) << c.name;
    }
}

TEST(P00Names, ContainerExtensionsInEitherCase)
{
    // A container extension is a dot, a type letter and exactly two digits; S0A, P0, P000 and a
    // bare P00 without a dot must answer -1.
    struct Case {
        const char *name;
        int type;
    } cases[] = {
        {"X.P00", CBMDOS_FT_PRG}, {"game.p12", CBMDOS_FT_PRG}, {"A.S01", CBMDOS_FT_SEQ}, {"A.u98", CBMDOS_FT_USR},
        {"A.D00", CBMDOS_FT_DEL}, {"A.R00", CBMDOS_FT_REL},    {"GAME.S0A", -1},         {"A.X00", -1},
        {"A.P0", -1},             {"A.P000", -1},             {"P00", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(p00_check_extension(c.name), c.type) << c.name;
    }
}

class Fileio : public ::testing::Test {
protected:
    test::TempDir dir;
    int dirfd = -1;
    void SetUp() override { dirfd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY); }
    void TearDown() override { close(dirfd); }

    void save(const char *cbm_name, const std::string &data, unsigned int format)
    {
        FileioInfo *info = fileio_open_at(dirfd, cbm_name, format, FILEIO_COMMAND_WRITE, CBMDOS_FT_PRG);
        // A fatal assertion leaves just this helper, so the calling test runs on after a failed
        // open.
        ASSERT_NE(info, nullptr) << cbm_name;
        EXPECT_EQ(fileio_write(info, reinterpret_cast<const uint8_t *>(data.data()),
                               static_cast<unsigned int>(data.size())),
                  data.size());
        fileio_close(info);
    }

    std::string load(const char *cbm_name, unsigned int format, std::string *name = nullptr)
    {
        FileioInfo *info = fileio_open_at(dirfd, cbm_name, format, FILEIO_COMMAND_READ, CBMDOS_FT_PRG);
        if (info == nullptr) {
            return "<none>";
        }
        std::string data;
        uint8_t byte;
        while (fileio_read(info, &byte, 1) == 1) {
            data.push_back(static_cast<char>(byte));
        }
        // The name belongs to the open file, so it is copied out before fileio_close, and by its
        // length rather than up to a zero.
        if (name != nullptr) {
            *name = std::string(reinterpret_cast<char *>(info->name), info->length);
        }
        fileio_close(info);
        return data;
    }
};

TEST_F(Fileio, NewContainersCountUpAndReadBackByHeaderName)
{
    save("MY PROGRAM-1", "one", FILEIO_FORMAT_P00);
    // Both names reduce to MYPRGRM1, so the second save must take the next number, P01, and leave
    // the first file alone.
    save("MY PROGRAM 1", "two", FILEIO_FORMAT_P00);
    std::string header = test::read_file(dir.file("MYPRGRM1.P00"));
    // The header is 26 bytes, 8 of signature and 18 from the name on, so the data starts at offset
    // 26.
    ASSERT_EQ(header.size(), P00_HDR_LEN + 3);
    EXPECT_EQ(header.substr(0, 8), std::string("C64File\0", 8));
    EXPECT_EQ(header.substr(8, 18), std::string("MY PROGRAM-1\0\0\0\0\0\0", 18));
    EXPECT_EQ(header.substr(26), "one");
    EXPECT_TRUE(test::path_exists(dir.file("MYPRGRM1.P01")));
    std::string name;
    // The two host names differ only in their number, so getting "two" shows that the header name
    // is what is compared.
    EXPECT_EQ(load("MY PROGRAM 1", FILEIO_FORMAT_P00, &name), "two");
    EXPECT_EQ(name, "MY PROGRAM 1");
    EXPECT_EQ(load("MY PROG*", FILEIO_FORMAT_P00), "one");
}

TEST_F(Fileio, ContainerIsTriedBeforeRaw)
{
    save("GAME", "p00", FILEIO_FORMAT_P00);
    test::write_file(dir.file("game"), "raw");
    // Both files answer to GAME; with both formats allowed the container wins, and with RAW alone
    // it is passed over.
    EXPECT_EQ(load("GAME", FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW), "p00");
    EXPECT_EQ(load("GAME", FILEIO_FORMAT_RAW), "raw");
}

TEST_F(Fileio, RawNamesTryExactThenAnyCaseThenTheTypeExtension)
{
    test::write_file(dir.file("GAME.PRG"), "upper");
    EXPECT_EQ(load("GAME", FILEIO_FORMAT_RAW), "upper"); // PETSCII GAME is host "game"
    test::write_file(dir.file("game"), "exact");
    EXPECT_EQ(load("GAME", FILEIO_FORMAT_RAW), "exact");
    test::write_file(dir.file("Other"), "mixed");
    EXPECT_EQ(load("OTHER", FILEIO_FORMAT_RAW), "mixed");
    EXPECT_EQ(load("MISSING", FILEIO_FORMAT_RAW), "<none>");
}

TEST_F(Fileio, RenameNeverReplacesAndScratchNeverRemovesFolders)
{
    test::write_file(dir.file("a"), "A");
    test::write_file(dir.file("b"), "B");
    EXPECT_EQ(fileio_rename_at(dirfd, "A", "B", FILEIO_FORMAT_RAW), static_cast<unsigned int>(FILEIO_FILE_EXISTS));
    EXPECT_EQ(test::read_file(dir.file("b")), "B");
    EXPECT_EQ(fileio_rename_at(dirfd, "A", "C", FILEIO_FORMAT_RAW), static_cast<unsigned int>(FILEIO_FILE_OK));
    EXPECT_EQ(test::read_file(dir.file("c")), "A");
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0700), 0);
    EXPECT_EQ(fileio_scratch_at(dirfd, "D", FILEIO_FORMAT_RAW), static_cast<unsigned int>(FILEIO_FILE_NOT_FOUND));
    EXPECT_TRUE(test::path_exists(dir.file("d")));
    EXPECT_EQ(fileio_scratch_at(dirfd, "C", FILEIO_FORMAT_RAW), static_cast<unsigned int>(FILEIO_FILE_SCRATCHED));
    EXPECT_FALSE(test::path_exists(dir.file("c")));

    save("OLD NAME", "data", FILEIO_FORMAT_P00);
    // Renaming a container changes the name in its header and its host name too, so OLD_NAME.P00
    // is gone afterwards.
    EXPECT_EQ(fileio_rename_at(dirfd, "OLD NAME", "NEW", FILEIO_FORMAT_P00), static_cast<unsigned int>(FILEIO_FILE_OK));
    EXPECT_FALSE(test::path_exists(dir.file("OLD_NAME.P00")));
    std::string name;
    EXPECT_EQ(load("NEW", FILEIO_FORMAT_P00, &name), "data");
    EXPECT_EQ(name, "NEW");
}

TEST_F(Fileio, RawWriteNeverFollowsASymbolicLink)
{
    test::write_file(dir.file("target"), "keep");
    ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
    // The link and its target are both inside the folder, so the refusal is due to the link itself
    // and not to where it leads.
    EXPECT_EQ(fileio_open_at(dirfd, "LINK", FILEIO_FORMAT_RAW, FILEIO_COMMAND_WRITE, CBMDOS_FT_PRG), nullptr);
    EXPECT_EQ(fileio_open_at(dirfd, "LINK", FILEIO_FORMAT_RAW, FILEIO_COMMAND_APPEND, CBMDOS_FT_PRG), nullptr);
    EXPECT_EQ(test::read_file(dir.file("target")), "keep");
    EXPECT_EQ(load("LINK", FILEIO_FORMAT_RAW), "keep"); // reading inside the folder is fine
}

// --- cbmconvert

int run(const std::vector<std::string> &args, const std::string &cwd)
{
    test::ScopedCwd in(cwd);
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number directly. Here, and for a child ended by a signal, the
    // result is -1, which cannot be an exit status.
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_cbmconvert() { return access("/usr/bin/cbmconvert", X_OK) == 0; }

TEST_F(Fileio, CbmconvertReadsOurContainer)
{
    if (!have_cbmconvert()) {
        GTEST_SKIP() << "cbmconvert is not installed";
    }
    save("MY PROGRAM-1", std::string("\x01\x08\x0b\x08", 4), FILEIO_FORMAT_P00);
    test::TempDir out;
    // cbmconvert knows only lower-case suffixes
    test::write_file(out.file("myprgrm1.p00"), test::read_file(dir.file("MYPRGRM1.P00")));
    ASSERT_EQ(run({"cbmconvert", "-N", "-p", out.file("myprgrm1.p00")}, out.path()), 0);
    // the header pads the name with zeros, which cbmconvert shows as '-'
    std::string found;
    // The name has 12 characters and the field 16, so four dashes follow when the padding is
    // shown.
    for (const char *name : {"my program-1.prg", "my program-1----.prg"}) {
        if (test::path_exists(out.file(name))) {
            found = name;
        }
    }
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(test::read_file(out.file(found)), std::string("\x01\x08\x0b\x08", 4));
}

TEST_F(Fileio, CbmconvertContainerLoadsByItsHeaderName)
{
    if (!have_cbmconvert()) {
        GTEST_SKIP() << "cbmconvert is not installed";
    }
    test::TempDir in;
    test::write_file(in.file("space game.prg"), "\x01\x08zz");
    // The working folder is dir, so the container lands where load looks for it. Its host name
    // does not matter, because load finds it by the header name.
    ASSERT_EQ(run({"cbmconvert", "-P", "-n", in.file("space game.prg")}, dir.path()), 0);
    std::string name;
    EXPECT_EQ(load("SPACE GAME", FILEIO_FORMAT_P00, &name), "\x01\x08zz");
    EXPECT_EQ(name, "SPACE GAME");
}

} // namespace

#include "serial/fileio/beneath.h"

namespace {

TEST(Beneath, BothResolversKeepEveryNameInsideTheFolder)
{
    test::TempDir base;
    ASSERT_EQ(mkdir(base.file("root").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(base.file("root/sub").c_str(), 0755), 0);
    test::write_file(base.file("secret"), "s");
    test::write_file(base.file("root/sub/file"), "f");
    // Two links lead to the secret, one relative and one absolute; a check of the path text alone
    // would let both through.
    ASSERT_EQ(symlink("../secret", base.file("root/out").c_str()), 0);
    ASSERT_EQ(symlink(base.file("secret").c_str(), base.file("root/abs").c_str()), 0);
    int root = open(base.file("root").c_str(), O_RDONLY | O_DIRECTORY);
    // With openat2 the kernel does the confinement; with 0 the other resolver has to refuse the
    // same paths.
    for (int use_openat2 : {1, 0}) {
        beneath_use_openat2(use_openat2);
        // sub/../../secret goes down one folder and up two, so it ends outside although it starts
        // inside.
        for (const char *path : {"../secret", "out", "abs", "sub/../../secret", "/etc/passwd"}) {
            EXPECT_LT(beneath_open(root, path, O_RDONLY, 0), 0) << path << " openat2 " << use_openat2;
        }
        // A plain path must still open, or a resolver that refused everything would pass.
        int fd = beneath_open(root, "sub/file", O_RDONLY, 0);
        EXPECT_GE(fd, 0) << use_openat2;
        if (fd >= 0) {
            close(fd);
        }
    }
    // The choice of resolver outlives the test, so the first one is put back.
    beneath_use_openat2(1);
    close(root);
}

} // namespace
