/*
 * Opens packed, archived and plain disk and tape images through zfile_open and checks what the
 * stream reads, which temporary copy exists meanwhile and what zfile_close or zfile_shutdown
 * writes back. The fixture points TMPDIR at a folder of its own and fails a test that leaves a
 * file there, so a test that expects a surviving copy must delete it. One group of tests runs the
 * real gzip, bzip2, zip, tar and lha formats; another replaces PATH with logging shell scripts and
 * compares the argument vectors they receive. The remaining tests feed hand-made bytes from a
 * tmpfile straight to the Zipcode, Lynx and listing parsers.
 */
#include "core/zfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include "core/lib.h"
#include "tests/support/testsupport.h"

namespace {

// --- helpers

// A byte string from a literal that may hold zero bytes.
template <size_t N> std::string bytes(const char (&text)[N]) { return std::string(text, N - 1); }

// Names in a folder without "." and "..", in whatever order readdir gives them. A folder that
// cannot be opened yields an empty list, the same result as an empty folder.
std::vector<std::string> list_dir(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (!d) {
        return names;
    }
    while (const dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(d);
    return names;
}

// The term i >> 8 moves the pattern on by one for each 256-byte page; without it every page would
// be equal, as 256 * 7 is 0 modulo 256. With seed 1, byte 0 is 1, byte 1 is 8 and byte 256 is 2,
// so a block that is misplaced by a page shows up in a comparison.
std::string image_bytes(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 7 + seed + (i >> 8)) & 0xff);
    }
    return data;
}

// The assertions return from this helper only; the calling test goes on after a failure here,
// though it is marked as failed.
void write_gzip(const std::string &path, const std::string &data)
{
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
    ASSERT_EQ(gzclose(f), Z_OK);
}

// Returns a marker text when the file cannot be opened, since ASSERT macros need a void function.
// The marker then shows up in the caller's failed comparison.
std::string read_gzip(const std::string &path)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        return "<cannot open>";
    }
    std::string data;
    char buffer[4096];
    int n;
    // gzread gives 0 at the end and -1 on an error; both end the loop, so damaged data comes back
    // shortened and fails the comparison with the expected image.
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) {
        data.append(buffer, static_cast<size_t>(n));
    }
    gzclose(f);
    return data;
}

// Reads from the current position to the end and leaves the stream open; closing it stays with the
// caller, because most streams here have to go through zfile_close.
std::string read_stream(FILE *f)
{
    std::string data;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.append(buffer, n);
    }
    return data;
}

// Runs a preparing command that has to succeed. The program's error output goes into the failure
// message, because a failed preparation would otherwise look like a fault in the later checks.
void run_ok(const std::vector<std::string> &argv)
{
    test::RunResult r = test::run_program(argv);
    ASSERT_EQ(r.status, 0) << argv[0] << ": " << r.err;
}

void make_script(const std::string &path, const std::string &body)
{
    test::write_file(path, "#!/bin/sh\n" + body);
    // Without the execute bits the script could not be started by name through PATH.
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// Temporary copies go to a folder of their own, so a test sees every file
// that was left behind.
class ZfileTest : public ::testing::Test {
protected:
    // TMPDIR is set before the test body runs, so the first zfile_open of a test already finds the
    // private folder.
    ZfileTest()
        : tmp_(dir_.file("tmp")), tmpdir_env_("TMPDIR", tmp_.c_str())
    {
        test::make_dirs(tmp_);
    }
    void TearDown() override
    {
        // Shutdown has to come before the check, as it removes the copies of streams that are
        // still open. Some tests have called it already, so it has to bear a second call.
        zfile_shutdown();
        EXPECT_TRUE(list_dir(tmp_).empty()) << "a temporary file was left behind";
    }
    std::string file(const std::string &name) const { return dir_.file(name); }

    // The order of these three members matters: they are initialised as declared, tmp_ is built
    // from dir_, and tmpdir_env_ takes its value from tmp_.
    test::TempDir dir_;
    std::string tmp_;
    test::ScopedEnv tmpdir_env_;
};

// --- gzip and bzip2

TEST_F(ZfileTest, GzipReadGivesUnpackedImageAndLeavesFileAlone)
{
    const std::string image = image_bytes(174848, 1);
    // Three spellings that must all be taken as gzip data: the added suffix .gz, the one-part
    // suffix .D6Z in upper case, and .Z.
    for (const char *name : {"disk.d64.gz", "disk.D6Z", "disk.Z"}) {
        SCOPED_TRACE(name);
        const std::string path = file(name);
        write_gzip(path, image);
        const std::string packed = test::read_file(path);

        FILE *f = zfile_open(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // While the stream is open there is exactly one unpacked copy; after zfile_close it must
        // be gone.
        EXPECT_EQ(list_dir(tmp_).size(), 1u);
        EXPECT_EQ(read_stream(f), image);
        EXPECT_EQ(zfile_close(f), 0);
        EXPECT_TRUE(list_dir(tmp_).empty());
        // Compares the packed bytes and not just their contents, so packing the same image again
        // on a read-only close would be noticed if it changed a single byte.
        EXPECT_EQ(test::read_file(path), packed);
    }
}

TEST_F(ZfileTest, GzipWrittenBackOnCloseWithoutBackupLeft)
{
    const std::string path = file("disk.d64.gz");
    std::string image = image_bytes(4096, 2);
    write_gzip(path, image);
    // An unusual mode, set before the open, so that the check at the end can tell a kept mode from
    // one that a newly created file would get by default.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    FILE *f = zfile_open(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseek(f, 1000, SEEK_SET), 0);
    ASSERT_EQ(fwrite("written", 1, 7, f), 7u);
    ASSERT_EQ(zfile_close(f), 0);

    image.replace(1000, 7, "written");
    EXPECT_EQ(read_gzip(path), image);
    // The backup name replaces the last character by a tilde: for disk.d64.gz it is disk.d64.g~.
    // It must not exist once the write-back has succeeded.
    EXPECT_FALSE(test::path_exists(path.substr(0, path.size() - 1) + "~"));
    EXPECT_EQ(list_dir(dir_.path()).size(), 2u); // the image and tmp/
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ZfileTest, Bzip2ReadAndWrittenBack)
{
    const std::string plain = file("tape.t64");
    std::string image = image_bytes(9000, 3);
    test::write_file(plain, image);
    // bzip2 replaces its input, so afterwards only tape.t64.bz2 is there and the plain name is
    // free.
    run_ok({"bzip2", "-z", plain});
    const std::string path = plain + ".bz2";

    FILE *f = zfile_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), image);
    ASSERT_EQ(zfile_close(f), 0);

    f = zfile_open(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Appending makes the image grow from 9000 to 9004 bytes, so the write-back has to take the
    // new length of the copy and not the one it had when it was unpacked.
    ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
    ASSERT_EQ(fwrite("TAIL", 1, 4, f), 4u);
    ASSERT_EQ(zfile_close(f), 0);

    // Unpacks with the program itself and not with zfile_open, so a mistake made alike in both
    // directions of the code under test cannot hide.
    test::RunResult r = test::run_program({"bzip2", "-dc", path});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, image + "TAIL");
    EXPECT_FALSE(test::path_exists(path.substr(0, path.size() - 1) + "~"));
}

TEST_F(ZfileTest, FailedWriteBackRestoresTheFileAndKeepsTheCopy)
{
    // a bzip2 that unpacks but cannot pack
    const std::string bin = file("bin");
    test::make_dirs(bin);
    // The fake hands "-cd" on to the real program, so opening works. Any other call prints
    // "partial" and fails, which imitates a packer that stops after it has already produced some
    // output.
    make_script(bin + "/bzip2", "if [ \"$1\" = -cd ]; then exec /usr/bin/bzip2 \"$@\"; fi\n"
                                "echo partial; exit 1\n");
    // The folder with the fake comes first and therefore wins the search; the system folders stay
    // behind it for everything else.
    test::ScopedEnv path_env("PATH", (bin + ":/usr/bin:/bin").c_str());

    const std::string plain = file("tape.tap");
    test::write_file(plain, image_bytes(3000, 4));
    // The full path goes round the fake, which would refuse to pack the file.
    run_ok({"/usr/bin/bzip2", "-z", plain});
    const std::string path = plain + ".bz2";
    const std::string packed = test::read_file(path);

    FILE *f = zfile_open(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite("new", 1, 3, f), 3u);
    // errno is cleared first, so that the EBADF below must come from this close.
    errno = 0;
    EXPECT_EQ(zfile_close(f), -1);
    EXPECT_EQ(errno, EBADF);
    // The old packed bytes have to be back in place, without the "partial" output of the failed
    // packer.
    EXPECT_EQ(test::read_file(path), packed);
    EXPECT_FALSE(test::path_exists(path.substr(0, path.size() - 1) + "~"));

    // what was written survives in the copy, also past shutdown
    std::vector<std::string> left = list_dir(tmp_);
    ASSERT_EQ(left.size(), 1u);
    // A failed close must also take the copy out of the list that shutdown cleans up; otherwise
    // the user's only changed version would be deleted here.
    zfile_shutdown();
    ASSERT_EQ(list_dir(tmp_).size(), 1u);
    EXPECT_EQ(test::read_file(tmp_ + "/" + left[0]).substr(0, 3), "new");
    // Deleted by hand, because TearDown demands an empty temporary folder.
    remove((tmp_ + "/" + left[0]).c_str());
}

TEST_F(ZfileTest, FailedWriteBackAtShutdownKeepsTheCopyAndSaysWhere)
{
    const std::string bin = file("bin");
    test::make_dirs(bin);
    // As in the test before, unpacking works and packing fails, here without any output.
    make_script(bin + "/bzip2", "if [ \"$1\" = -cd ]; then exec /usr/bin/bzip2 \"$@\"; fi\nexit 1\n");
    test::ScopedEnv path_env("PATH", (bin + ":/usr/bin:/bin").c_str());
    const std::string plain = file("disk.d64");
    test::write_file(plain, image_bytes(1000, 12));
    run_ok({"/usr/bin/bzip2", "-z", plain});
    const std::string path = plain + ".bz2";
    const std::string packed = test::read_file(path);

    FILE *f = zfile_open(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite("open at exit", 1, 12, f), 12u);
    // Capturing has to begin before the shutdown, whose message is what the last check searches
    // for the path of the kept copy.
    test::DebugCapture capture;
    zfile_shutdown();
    // After a shutdown the stream still belongs to the caller and is closed with plain fclose, not
    // with zfile_close.
    fclose(f);
    EXPECT_EQ(test::read_file(path), packed);
    std::vector<std::string> left = list_dir(tmp_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(test::read_file(tmp_ + "/" + left[0]).substr(0, 12), "open at exit");
    // The full path is looked for, since the message is the only way for a user to find the
    // changes after the program has ended.
    EXPECT_NE(capture.joined().find(tmp_ + "/" + left[0]), std::string::npos) << capture.joined();
    remove((tmp_ + "/" + left[0]).c_str());
}

TEST_F(ZfileTest, ShutdownPacksAndRemovesCopiesStillOpen)
{
    const std::string reading = file("a.d64.gz");
    const std::string writing = file("b.d64.gz");
    write_gzip(reading, image_bytes(500, 5));
    write_gzip(writing, image_bytes(500, 6));
    FILE *r = zfile_open(reading.c_str(), "rb");
    FILE *w = zfile_open(writing.c_str(), "r+b");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(fwrite("XY", 1, 2, w), 2u);
    EXPECT_EQ(zfile_open_count(), 2);
    // One stream was opened for reading and one for writing: both copies must go, and the second
    // must be packed first.
    zfile_shutdown();
    EXPECT_TRUE(list_dir(tmp_).empty());
    // This is read before fclose(w), so the two bytes have to reach the packed file through the
    // shutdown itself and cannot depend on the later close.
    EXPECT_EQ(read_gzip(writing).substr(0, 2), "XY");
    fclose(r);
    fclose(w);
}

// --- archives through the real programs

struct ArchiveCase {
    // Name of the archive to create in the test folder, and also the trace text for a failing
    // case.
    const char *archive;
    std::vector<std::string> command; // run in the folder, the archive last but the member
};

TEST_F(ZfileTest, ArchiveEntryExtractedThroughUnzipAndTar)
{
    // The same two members go into each archive. The text file comes first, so taking simply the
    // first entry would give the wrong contents. For the first case the full command is: zip -q
    // set.zip readme.txt "my disk.D64".
    const ArchiveCase cases[] = {
        {"set.zip", {"zip", "-q"}},
        {"set.tar", {"tar", "-cf"}},
        {"set.tar.gz", {"tar", "-czf"}},
        {"set.tgz", {"tar", "-czf"}},
    };
    const std::string image = image_bytes(20000, 7);
    // The members are named relative to this folder, so the archives store bare names without a
    // path.
    test::ScopedCwd cwd(dir_.path());
    test::write_file(file("readme.txt"), "not an image\n");
    test::write_file(file("my disk.D64"), image);
    for (const ArchiveCase &c : cases) {
        SCOPED_TRACE(c.archive);
        std::vector<std::string> argv = c.command;
        argv.push_back(c.archive);
        argv.push_back("readme.txt");
        argv.push_back("my disk.D64");
        run_ok(argv);
        FILE *f = zfile_open(file(c.archive).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_stream(f), image);
        EXPECT_EQ(zfile_close(f), 0);

        // no image for writing: refused, not opened raw
        errno = 0;
        // The archive exists and is writable, so the refusal comes from its being an archive.
        // Opening it raw would let the caller write image data over the archive's own structure.
        EXPECT_EQ(zfile_open(file(c.archive).c_str(), "r+b"), nullptr);
        EXPECT_EQ(errno, EACCES);
    }
}

// lhasa only reads archives: a stored ("-lh0-") level-0 archive made by hand.
std::string lha_stored_archive(const std::string &name, const std::string &data)
{
    uint16_t crc = 0;
    // The bytes are taken as unsigned char; a negative char would be sign-extended and spoil the
    // upper half of the check sum. The sum over the header below depends on the same thing.
    for (unsigned char b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xa001) : static_cast<uint16_t>(crc >> 1);
        }
    }
    // Puts the lowest byte first: 3000, which is 0x0bb8, becomes b8 0b 00 00.
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    // Packed and original size are the same number because the data is stored unchanged. Without
    // the name the body has 22 bytes, so "my disk.d64" with 11 characters makes 33. The size byte
    // in front of it limits a name to 233 characters.
    std::string body = "-lh0-" + le32(static_cast<uint32_t>(data.size())) + le32(static_cast<uint32_t>(data.size()))
                       + le32(0x5a210000) + std::string{'\x20', '\0', static_cast<char>(name.size())} + name
                       + std::string{static_cast<char>(crc), static_cast<char>(crc >> 8)};
    unsigned sum = 0;
    for (unsigned char b : body) {
        sum += b;
    }
    // The size and the sum stand before the body and are not counted in either. The zero byte
    // after the data is read as a header of size 0 and ends the archive.
    return std::string{static_cast<char>(body.size()), static_cast<char>(sum)} + body + data + std::string(1, '\0');
}

TEST_F(ZfileTest, ArchiveEntryExtractedThroughLha)
{
    // command -v is built into the shell, so the question has to go through sh. Without lha the
    // test is skipped and not failed.
    if (test::run_program({"sh", "-c", "command -v lha"}).status != 0) {
        GTEST_SKIP() << "lha is not installed";
    }
    const std::string image = image_bytes(3000, 8);
    // Both suffixes and both letter cases have to lead to the same program.
    for (const char *archive : {"games.lzh", "games.LHA"}) {
        SCOPED_TRACE(archive);
        test::write_file(file(archive), lha_stored_archive("my disk.d64", image));
        FILE *f = zfile_open(file(archive).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_stream(f), image);
        EXPECT_EQ(zfile_close(f), 0);
    }
}

TEST_F(ZfileTest, UnzipEntryWithPatternCharactersExtractedLiterally)
{
    // each entry comes first in its archive; the decoy is what the name
    // would match as a pattern
    struct Case {
        // As a pattern, "Game [a].d64" matches only the decoy, while "Best*.d64" matches both
        // files and would give their contents one after the other. Comparing the whole output
        // catches either mistake.
        const char *entry;
        const char *decoy;
    } cases[] = {
        {"Game [a].d64", "Game a.d64"},
        {"Best*.d64", "Best of.d64"},
        {"Why?.d64", "WhyX.d64"},
        {"back\\slash.d64", "backslash.d64"},
    };
    test::ScopedCwd cwd(dir_.path());
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // A new archive name for each case, as zip adds to an archive that already exists and the
        // earlier entries would then come first.
        const std::string archive = "set" + std::to_string(i++) + ".zip";
        test::write_file(file(c.entry), "the entry");
        test::write_file(file(c.decoy), "the decoy");
        // The option -nw stops zip from treating the names as patterns itself; otherwise the
        // archive might not hold what the case describes.
        run_ok({"zip", "-q", "-nw", archive, c.entry, c.decoy});
        FILE *f = zfile_open(file(archive).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_stream(f), "the entry");
        EXPECT_EQ(zfile_close(f), 0);
    }
}

TEST_F(ZfileTest, WriteBackThroughSymlinkUpdatesTheFileItNames)
{
    const std::string real_dir = file("real");
    test::make_dirs(real_dir);
    const std::string target = real_dir + "/disk.d64.gz";
    const std::string link = file("link.d64.gz");
    std::string image = image_bytes(2048, 11);
    write_gzip(target, image);
    // The link and the file are in different folders, so a backup or a new file made beside the
    // link can be told from one made beside the target.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    FILE *f = zfile_open(link.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite("linked", 1, 6, f), 6u);
    ASSERT_EQ(zfile_close(f), 0);

    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not show that it had been
    // replaced by a regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    image.replace(0, 6, "linked");
    EXPECT_TRUE(read_gzip(target) == image) << "the file behind the link was not updated";
    EXPECT_EQ(list_dir(real_dir).size(), 1u) << "a backup was left beside the file";
    EXPECT_EQ(list_dir(dir_.path()).size(), 3u); // real/, tmp/ and the link
}

TEST_F(ZfileTest, ArchiveWithoutImageOpensRaw)
{
    test::ScopedCwd cwd(dir_.path());
    test::write_file(file("readme.txt"), "not an image\n");
    run_ok({"zip", "-q", "docs.zip", "readme.txt"});
    FILE *f = zfile_open(file("docs.zip").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The stream has to give the packed bytes of the archive, not the text of its only member.
    EXPECT_EQ(read_stream(f), test::read_file(file("docs.zip")));
    EXPECT_EQ(zfile_close(f), 0);
}

// --- the argument vectors, seen by fake programs

// Each fake logs its argument vector, one argument a line, then "--end--".
// Listing commands print $FAKE_ENTRY (the unzip fake with its header);
// output files are filled with "unpacked".
class ZfileFakeToolTest : public ZfileTest {
protected:
    void SetUp() override
    {
        bin_ = file("bin");
        log_ = file("argv.log");
        test::make_dirs(bin_);
        // Uses printf with %s, so arguments that begin with a dash or hold a backslash are logged
        // unchanged. The scripts need shell built-ins only, because PATH will hold nothing but the
        // folder of the fakes.
        const std::string logger = "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$FAKE_LOG\"\n"
                                   "echo --end-- >> \"$FAKE_LOG\"\n";
        // In the header the word Name starts at column 30, and the row is padded so that the entry
        // starts there too. The parser finds names by that column, so both lines must be changed
        // together.
        make_script(bin_ + "/unzip", logger +
                                         "if [ \"$1\" = -l ]; then\n"
                                         "  echo 'Archive:  x'\n"
                                         "  echo '  Length      Date    Time    Name'\n"
                                         "  echo '---------  ---------- -----   ----'\n"
                                         "  printf '     1234  2024-01-01 00:00   %s\\n' \"$FAKE_ENTRY\"\n"
                                         "else echo unpacked; fi\n");
        // The first argument decides: -tf and -ztf contain a t and list, while -xOf and -zxOf do
        // not and extract.
        make_script(bin_ + "/tar", logger + "case \"$1\" in *t*) printf '%s\\n' \"$FAKE_ENTRY\";; "
                                            "*) echo unpacked;; esac\n");
        make_script(bin_ + "/lha", logger + "case \"$1\" in l*) printf '%s\\n' \"$FAKE_ENTRY\";; "
                                            "*) echo unpacked;; esac\n");
        make_script(bin_ + "/bzip2", logger + "echo unpacked\n");
        make_script(bin_ + "/64tzxtap", logger + "echo unpacked\n");
        // The disk tool writes to a file and not to its output. The image is the second argument
        // after -zcreate, and the fourth in the call for Lynx archives.
        make_script(bin_ + "/floppyctl", logger + "if [ \"$1\" = -zcreate ]; then echo unpacked > \"$2\"; "
                                                  "else echo unpacked > \"$4\"; fi\n");
        // PATH is replaced and not extended, so a program without a fake counts as not installed.
        path_env_ = new test::ScopedEnv("PATH", bin_.c_str());
        log_env_ = new test::ScopedEnv("FAKE_LOG", log_.c_str());
        cwd_ = new test::ScopedCwd(dir_.path());
    }
    void TearDown() override
    {
        // Released in the reverse order of their creation, before the base class shuts zfile down
        // and checks the temporary folder.
        delete cwd_;
        delete log_env_;
        delete path_env_;
        ZfileTest::TearDown();
    }

    // The logged calls, program names without their folder.
    std::vector<std::vector<std::string>> calls()
    {
        // Starts with one empty call, and each "--end--" opens another, so the last one is always
        // empty and is dropped at the end. The lines /x/bin/tar, -tf, a.tar, --end-- become one
        // call: tar, -tf, a.tar. An argument must not contain a line break, since it would be
        // split in two.
        std::vector<std::vector<std::string>> result(1);
        std::string text = test::read_file(log_);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line == "--end--") {
                result.emplace_back();
            } else if (result.back().empty()) {
                // The first line of a call is $0 with its folder. If there is no slash, rfind
                // gives npos, npos + 1 wraps to 0 and the whole line is kept.
                result.back().push_back(line.substr(line.rfind('/') + 1));
            } else {
                result.back().push_back(line);
            }
        }
        result.pop_back();
        // Deleting the log makes each use return just the calls made since the one before.
        remove(log_.c_str());
        return result;
    }

    std::string bin_;
    std::string log_;
    test::ScopedEnv *path_env_ = nullptr;
    test::ScopedEnv *log_env_ = nullptr;
    test::ScopedCwd *cwd_ = nullptr;
};

using Argv = std::vector<std::string>;

// The brackets show where an argument begins and ends, so that "a b" as one argument looks
// different from two.
std::string print_calls(const std::vector<Argv> &calls)
{
    std::string text;
    for (const Argv &argv : calls) {
        for (const std::string &a : argv) {
            text += "[" + a + "] ";
        }
        text += "\n";
    }
    return text;
}

TEST_F(ZfileFakeToolTest, ArchiveNamesArriveVerbatimAsSingleArguments)
{
    struct Case {
        const char *file;
        const char *entry;
        std::vector<Argv> expected;
    };
    // Names with spaces, quotes, semicolons or $( ) must arrive as one unchanged argument. A
    // leading dash gets "./" in front so that it is not read as an option, and so does a tar name
    // with a colon. Where a program accepts "--", it stands before the names. For the entry 1!disk
    // all four parts, 1! to 4!, are requested in one call.
    const Case cases[] = {
        {"a b.zip", "my disk.d64",
         {{"unzip", "-l", "--", "a b.zip"}, {"unzip", "-p", "--", "a b.zip", "my disk.d64"}}},
        {"q'\"x\".zip", "it's \"q\".d64",
         {{"unzip", "-l", "--", "q'\"x\".zip"}, {"unzip", "-p", "--", "q'\"x\".zip", "it's \"q\".d64"}}},
        {"x;rm -rf y.zip", "a;b $(touch pwned) `id`.d64",
         {{"unzip", "-l", "--", "x;rm -rf y.zip"},
          {"unzip", "-p", "--", "x;rm -rf y.zip", "a;b $(touch pwned) `id`.d64"}}},
        {"-rf.zip", "ok.prg", {{"unzip", "-l", "--", "./-rf.zip"}, {"unzip", "-p", "--", "./-rf.zip", "ok.prg"}}},
        {"$(touch pwned).tar", "dir/x y.t64",
         {{"tar", "-tf", "$(touch pwned).tar"}, {"tar", "-xOf", "$(touch pwned).tar", "--", "dir/x y.t64"}}},
        {"-t.tgz", "a.d71", {{"tar", "-ztf", "./-t.tgz"}, {"tar", "-zxOf", "./-t.tgz", "--", "a.d71"}}},
        {"-l.lha", "game;1.d64", {{"lha", "lv", "./-l.lha"}, {"lha", "pq", "./-l.lha", "game;1.d64"}}},
        // tar would reach "host" through a remote shell
        {"host:x.tar", "a.d64", {{"tar", "-tf", "./host:x.tar"}, {"tar", "-xOf", "./host:x.tar", "--", "a.d64"}}},
        {"h:y.tgz", "b.d64", {{"tar", "-ztf", "./h:y.tgz"}, {"tar", "-zxOf", "./h:y.tgz", "--", "b.d64"}}},
        {"set.zip", "1!disk",
         {{"unzip", "-l", "--", "set.zip"}, {"unzip", "-p", "--", "set.zip", "1!disk", "2!disk", "3!disk", "4!disk"}}},
        {"-c $x.bz2", "", {{"bzip2", "-cd", "--", "./-c $x.bz2"}}},
        {"-n;a.tzx", "", {{"64tzxtap", "./-n;a.tzx"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        test::write_file(file(c.file), "packed");
        test::ScopedEnv entry("FAKE_ENTRY", c.entry);
        // The relative name is essential: with the folder in front, the dash of a name like
        // -rf.zip would no longer come first and the case would test nothing.
        FILE *f = zfile_open(c.file, "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_stream(f), "unpacked\n");
        EXPECT_EQ(zfile_close(f), 0);
        std::vector<Argv> got = calls();
        EXPECT_EQ(got, c.expected) << print_calls(got);
        EXPECT_FALSE(test::path_exists(file("pwned")));
    }
}

TEST_F(ZfileFakeToolTest, HostileArchiveEntryRefused)
{
    // Two names that a program could take for options, and two with control characters (an escape
    // sequence and a tab). All end in .d64, so it is not the suffix that gets them refused.
    const char *entries[] = {"-rf.d64", "--to-command=sh.d64", "a\x1b]0;x\a.d64", "tab\there.d64"};
    test::write_file(file("evil.zip"), "raw zip bytes");
    for (const char *entry : entries) {
        SCOPED_TRACE(entry);
        test::ScopedEnv env("FAKE_ENTRY", entry);
        FILE *f = zfile_open("evil.zip", "rb");
        ASSERT_NE(f, nullptr);
        // no extraction: the file itself is opened
        EXPECT_EQ(read_stream(f), "raw zip bytes");
        EXPECT_EQ(zfile_close(f), 0);
        std::vector<Argv> got = calls();
        // Exactly one call, the listing: the entry's name must never be passed on to an extracting
        // command.
        EXPECT_EQ(got, (std::vector<Argv>{{"unzip", "-l", "--", "evil.zip"}})) << print_calls(got);
    }
}

TEST_F(ZfileFakeToolTest, MissingProgramFallsThroughToTheFile)
{
    // zoo and gtar are not there; a .zoo then opens as it is
    test::write_file(file("old.zoo"), "zoo bytes");
    FILE *f = zfile_open("old.zoo", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "zoo bytes");
    EXPECT_EQ(zfile_close(f), 0);
    // No fake was started in place of the missing program.
    EXPECT_TRUE(calls().empty());
}

// --- zipcode and Lynx

std::string zipcode_track1(int duplicate_at = -1)
{
    // Built with bytes() because the second byte is zero, which would end an ordinary C string.
    std::string data = bytes("\x01\x00\x41\x41"); // load address and disk id
    for (int sector = 0; sector < 20; ++sector) {
        // With duplicate_at 7 the eighth record claims sector 0 again, so sector 0 appears twice
        // and sector 7 is absent, while the length of the data stays the same.
        int number = sector == duplicate_at ? 0 : sector;
        // The upper two bits, 01, mark a sector filled with a single value, and the lower six give
        // track 1. Each record is thus three bytes long and the whole file 4 + 20 * 3 = 64.
        data += static_cast<char>(0x41);
        data += static_cast<char>(number);
        data += static_cast<char>(sector);
    }
    return data;
}

TEST_F(ZfileFakeToolTest, ZipcodeSetBuiltByDiskToolAndNeverWritten)
{
    test::write_file(file("1!game"), zipcode_track1());
    FILE *f = zfile_open("1!game", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "unpacked\n");
    EXPECT_EQ(zfile_close(f), 0);
    std::vector<Argv> got = calls();
    ASSERT_EQ(got.size(), 1u) << print_calls(got);
    ASSERT_EQ(got[0].size(), 4u);
    EXPECT_EQ(got[0][0], "floppyctl");
    EXPECT_EQ(got[0][1], "-zcreate");
    // rfind with position 0 can match only at the start, so this checks that the image is created
    // in the temporary folder.
    EXPECT_EQ(got[0][2].rfind(tmp_ + "/", 0), 0u) << got[0][2];
    EXPECT_EQ(got[0][3], "1!game");

    errno = 0;
    // The image is put together from several files, so there is nothing a change could be written
    // back to.
    EXPECT_EQ(zfile_open("1!game", "r+b"), nullptr);
    EXPECT_EQ(errno, EACCES);

    // a sector seen twice is no zipcode track: the file opens as it is
    test::write_file(file("1!bad"), zipcode_track1(7));
    f = zfile_open("1!bad", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), zipcode_track1(7));
    EXPECT_EQ(zfile_close(f), 0);
    // The log was deleted by the earlier calls(), so an empty result covers both the refused open
    // for writing and the file 1!bad.
    EXPECT_TRUE(calls().empty());
}

TEST_F(ZfileFakeToolTest, LynxArchiveConvertedByDiskTool)
{
    // bytes() keeps the zero bytes that end the small program at the front. The carriage return
    // after them and the number of blocks are what the recognition looks for next.
    const std::string lynx = bytes("\x01\x08\x0b\x08\x0a\x00\x97\x35\x33\x00\x00\x00\x0d")
                             + " 1  *LYNX XII\x0d" + "rest";
    test::write_file(file("-game.lnx"), lynx);
    FILE *f = zfile_open("-game.lnx", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "unpacked\n");
    EXPECT_EQ(zfile_close(f), 0);
    std::vector<Argv> got = calls();
    ASSERT_EQ(got.size(), 1u) << print_calls(got);
    // The fifth element is the path of the temporary image. It differs from run to run and is not
    // compared here; the fake proves its position by filling that file.
    ASSERT_EQ(got[0].size(), 7u);
    EXPECT_EQ(got[0][1], "-format");
    EXPECT_EQ(got[0][2], "lynximage,00");
    EXPECT_EQ(got[0][3], "x64");
    EXPECT_EQ(got[0][5], "-unlynx");
    EXPECT_EQ(got[0][6], "./-game.lnx");
}

// One record and what zipcode_read_sector has to make of it. The result is 0 for a complete
// sector; the other values tell apart where the input ended or broke a rule.
struct SectorCase {
    const char *what;
    std::string record;
    int result;
    int sector;
    std::string data; // the first bytes of the sector
    size_t filled;    // bytes that must hold data[] repeated or copied
};

TEST(Zipcode, ReadSectorRecords)
{
    const std::string plain = "\x01\x05" + image_bytes(256, 9);
    // The upper two bits of the first byte choose the kind: 00 plain, 01 filled, 10 run length. A
    // run-length record goes on with sector, packed length and marker. In 81 02 06 fe A fe 03 Z B
    // C the six packed bytes give A, three Z, B and C. In the last case a run of 255 plus two
    // plain bytes makes 257, one more than a sector, so the result is -6. Literals are split where
    // a letter after a hex escape would be read as part of it.
    const SectorCase cases[] = {
        {"plain sector", plain, 0, 5, image_bytes(256, 9), 256},
        {"plain sector cut short", plain.substr(0, 100), -5, 5, "", 0},
        {"filled sector", bytes("\x41\x03\xaa"), 0, 3, std::string(256, '\xaa'), 256},
        {"filled sector without value", bytes("\x41\x03"), -4, 3, "", 0},
        {"run length with length 0", bytes("\x81\x04\x00\xfe"), 0, 4, "", 0},
        {"run length", bytes("\x81\x02\x06\xfe" "A\xfe\x03Z" "BC"), 0, 2, "AZZZBC", 6},
        {"run of none", bytes("\x81\x02\x04\xfe" "\xfe\x00Q" "D"), 0, 2, "D", 1},
        {"run length without length", bytes("\x81\x02"), -2, 2, "", 0},
        {"run length cut short", bytes("\x81\x02\x05\xfe" "AB"), -3, 2, "", 0},
        {"run without count and value", bytes("\x81\x02\x05\xfe" "A\xfe"), 1, 2, "", 0},
        {"wrong track", bytes("\x02\x01") + std::string(256, 'x'), -1, 1, "", 0},
        {"track in the low six bits", bytes("\x41\x07\x11"), 0, 7, std::string(256, '\x11'), 256},
        {"empty input", "", -1, -1, "", 0},
        // runs that add up to more than a sector
        {"overlong runs", bytes("\x81\x00\x09\xfe" "\xfe\xff" "a" "\xfe\xff" "b" "\xfe\xff" "c"), -6, 0,
         "", 0},
        {"overlong plain bytes", bytes("\x81\x00\x05\xfe" "\xfe\xff" "a" "xy"), -6, 0, "", 0},
    };
    for (const SectorCase &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        fwrite(c.record.data(), 1, c.record.size(), f);
        // Besides going back to the start, this is the positioning call that C requires between
        // writing to a stream and reading from it.
        rewind(f);
        // guard bytes behind the sector show any write past its end
        uint8_t buffer[256 + 16];
        memset(buffer, 0xee, sizeof buffer);
        // The empty record expects -1 afterwards too, so the sector number must not be made up
        // when none could be read. A record of the wrong track still reports its number.
        int sector = -1;
        EXPECT_EQ(zipcode_read_sector(f, 1, &sector, buffer), c.result);
        EXPECT_EQ(sector, c.sector);
        // Compares only as many bytes as the case lists, so for a failed record the buffer's first
        // 256 bytes are left unchecked.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), c.data.size()), c.data);
        for (size_t i = 256; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], 0xee) << "written past the sector at " << i;
        }
        fclose(f);
    }
}

TEST(Zipcode, LynxSignatureTable)
{
    // The program part up to and including the three zero bytes that end it. Cutting it to 9 bytes
    // removes just those zeros, which gives the case of a program that never ends.
    const std::string basic = bytes("\x01\x08\x0b\x08\x0a\x00\x97\x35\x33\x00\x00\x00");
    // The value lynx is the exact return value. After the program a carriage return and a number
    // above 0 are needed: " 1" and "12" are accepted, " 0" and a missing number are not.
    struct Case {
        const char *what;
        std::string data;
        int lynx;
    } cases[] = {
        {"lynx", basic + "\x0d 1  *LYNX\x0d", 1},
        {"more blocks", basic + "\x0d" "12 *LYNX\x0d", 1},
        {"zero blocks", basic + "\x0d 0  *LYNX\x0d", 0},
        {"no number", basic + "\x0d *LYNX\x0d", 0},
        {"no CR after the program", basic + "X 1\x0d", 0},
        {"other load address", "\x01\x1c" + basic.substr(2) + "\x0d 1\x0d", 0},
        {"program never ends", basic.substr(0, 9), 0},
        {"empty", "", 0},
        {"number without CR at the end", basic + "\x0d 3", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        fwrite(c.data.data(), 1, c.data.size(), f);
        rewind(f);
        EXPECT_EQ(zfile_is_lynx(f), c.lynx);
        fclose(f);
    }
}

TEST(ZfileListing, FindsTheImageEntry)
{
    // With a header, names start in the column where that word stands; without one, at the start
    // of the line. In the short-line case Name is at column 3: ".d64" leaves just "4", "ab" is too
    // short, and "    x.tap" gives " x.tap" with one blank kept.
    struct Case {
        const char *what;
        const char *header;
        std::string listing;
        const char *entry; // null: none
    } cases[] = {
        {"unzip listing", "Name",
         "Archive:  x.zip\n  Length      Date    Time    Name\n---------  ---------- -----   ----\n"
         "       12  2024-01-01 00:00   notes.txt\n   174848  2024-01-01 00:00   my game.D64\n",
         "my game.D64"},
        {"CR LF lines", "Name", "  Length      Date    Time    Name\r\n        1  2024-01-01 00:00   a.prg\r\n", "a.prg"},
        {"no header line", "Name", "   174848  2024-01-01 00:00   my game.d64\n", nullptr},
        {"plain names", nullptr, "readme\nsub/dir/x.t64\ny.d64\n", "sub/dir/x.t64"},
        {"zipcode part", nullptr, "2!game\n", "2!game"},
        {"no image", nullptr, "a.txt\nb.doc\n", nullptr},
        {"short line under the column", "Name", "   Name\n.d64\nab\n    x.tap\n", " x.tap"},
        {"leading dash skipped, next taken", nullptr, "-x.d64\ngood.d64\n", "good.d64"},
        {"control character skipped", nullptr, "a\x01.d64\n", nullptr},
        {"zero byte in the name skipped", nullptr, std::string("a\0-rf.d64\n", 10), nullptr},
        {"overlong line skipped", nullptr, std::string(70000, 'a') + ".d64\nb.d64\n", "b.d64"},
        {"empty listing", nullptr, "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        fwrite(c.listing.data(), 1, c.listing.size(), f);
        rewind(f);
        char *entry = zfile_listing_find_entry(f, c.header);
        if (c.entry) {
            ASSERT_NE(entry, nullptr);
            EXPECT_STREQ(entry, c.entry);
        } else {
            EXPECT_EQ(entry, nullptr) << entry;
        }
        // The returned name belongs to the caller and is released with mem_free. Cases without a
        // match pass null here.
        mem_free(entry);
        fclose(f);
    }
}

// --- plain files, close actions, errors

TEST_F(ZfileTest, PlainFilesOpenDirectlyAndCloseActionsDelete)
{
    const std::string path = file("plain.d64");
    test::write_file(path, "plain");
    FILE *f = zfile_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // An unpacked file is opened directly, so no copy may appear.
    EXPECT_TRUE(list_dir(tmp_).empty());
    EXPECT_EQ(read_stream(f), "plain");
    // An action can be set only for a file that is open through zfile; for another path the call
    // fails and changes nothing for plain.d64.
    EXPECT_EQ(zfile_set_close_action(file("other.d64").c_str(), ZFILE_DELETE, nullptr), -1);
    EXPECT_EQ(zfile_set_close_action(path.c_str(), ZFILE_DELETE, "gone"), 0);
    EXPECT_EQ(zfile_close(f), 0);
    EXPECT_FALSE(test::path_exists(path));
    EXPECT_EQ(zfile_open_count(), 0);
}

TEST_F(ZfileTest, OpenRefusals)
{
    EXPECT_EQ(zfile_open(nullptr, "rb"), nullptr);
    EXPECT_EQ(zfile_open("", "rb"), nullptr);
    EXPECT_EQ(zfile_open(file("missing.d64").c_str(), "rb"), nullptr);
    // writing needs a file that exists
    EXPECT_EQ(zfile_open(file("new.d64").c_str(), "wb"), nullptr);
    EXPECT_FALSE(test::path_exists(file("new.d64")));
    const std::string ro = file("ro.d64");
    test::write_file(ro, "x");
    chmod(ro.c_str(), 0444);
    // Root passes the write check despite mode 0444, so the refusal is tested only when the system
    // would really deny writing.
    if (access(ro.c_str(), W_OK) != 0) { // root may write anyway
        EXPECT_EQ(zfile_open(ro.c_str(), "r+b"), nullptr);
    }
    // None of the refused opens may leave an entry in the list of open files.
    EXPECT_EQ(zfile_open_count(), 0);
}

TEST_F(ZfileTest, ForeignStreamClosedNormally)
{
    // Initialised explicitly, because no zfile_open comes before the close, and without
    // initialisation zfile_close refuses every stream with EBADF.
    zfile_init();
    FILE *f = fopen(file("x").c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zfile_close(f), 0);
}

TEST(ZfileBare, CloseBeforeInitIsRefused)
{
    // An earlier test in the same process may have initialised zfile, so the state before
    // initialisation has to be restored first.
    zfile_shutdown();
    errno = 0;
    FILE *f = tmpfile();
    EXPECT_EQ(zfile_close(f), -1);
    EXPECT_EQ(errno, EBADF);
    // The refused close has left the stream open, so the test still has to close it.
    fclose(f);
}

} // namespace
