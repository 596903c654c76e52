/*
 * Exercises the file, path, byte-order and string helpers of the core library, largely through
 * tables of inputs with the result each must give. The file tests write known bytes into a
 * temporary directory, call one helper, then compare the return value with what is in the buffer
 * or on disk. Failure is -1 for the load, save and write-access helpers, while the existence check
 * answers 1 or 0. Tests share no state, but those that depend on permission bits must first ask
 * whether the process runs as root.
 */
#include "core/util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/lib.h"
#include "tests/support/testsupport.h"

namespace {

// Byte i is i % 251 + 1, so the values run from 1 to 251 and zero never occurs. At offset 8192
// straight data would hold 161, while a second copy of an 8192-byte file starts again at 1.
std::string pattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i++) {
        // period 251 so that repeated copies are told apart from shifted ones
        data[i] = static_cast<char>((i % 251) + 1);
    }
    return data;
}

// Root passes permission checks whatever the mode bits say, so checks that rely on chmod to cause
// a failure cannot hold for it. The effective id is the one the kernel uses for file access.
bool running_as_root()
{
    return geteuid() == 0;
}

} // namespace

// Without flags the file size must equal the area size. The skip flag also accepts exactly two
// extra leading bytes and drops them: 16386 fits 16384 from offset 2, but 16385 and 16387 fail.
// The repeat flag stores whole copies only: 12288 bytes go into 32768 twice, and the last 8192
// bytes stay untouched. An empty file cannot fill an area by repeating, yet loading nothing into
// an area of size 0 succeeds.
TEST(Util, LoadFileSizeRules)
{
    enum { SKIP = LOAD_FILE_SKIP_START_ADDRESS, REPEAT = LOAD_FILE_REPEAT_TO_FILL };
    struct Case {
        size_t file_size, size;
        int flags;
        int status;
        size_t offset, copies; // where the data was taken and how often
    } cases[] = {
        { 16386, 16384, SKIP, 0, 2, 1 },
        { 16384, 16384, SKIP, 0, 0, 1 },
        { 16385, 16384, SKIP, -1, 0, 0 },
        { 16387, 16384, SKIP, -1, 0, 0 },
        { 8192, 8192, 0, 0, 0, 1 },
        { 8191, 8192, 0, -1, 0, 0 },
        { 8194, 8192, 0, -1, 0, 0 },
        { 8192, 32768, REPEAT, 0, 0, 4 },
        { 12288, 32768, REPEAT, 0, 0, 2 },
        { 8193, 8192, REPEAT, -1, 0, 0 },
        { 8194, 32768, SKIP | REPEAT, 0, 2, 4 },
        { 0, 4096, REPEAT, -1, 0, 0 },
        { 0, 0, 0, 0, 0, 0 },
    };
    test::TempDir dir;
    for (const auto &c : cases) {
        std::string name = dir.file("rom.bin");
        std::string data = pattern(c.file_size);
        test::write_file(name, data);

        // guard bytes after the area catch reads past its size
        std::vector<uint8_t> dest(c.size + 64, 0xee);
        int status = load_file(name.c_str(), dest.data(), c.size, c.flags);
        EXPECT_EQ(status, c.status) << c.file_size << " into " << c.size << " flags " << c.flags;
        size_t n = c.file_size - c.offset;
        for (size_t i = 0; i < dest.size(); i++) {
            uint8_t expected = 0xee;
            // The order of these conditions matters: failed cases stop at the status and the 0
            // into 0 case stops at the size, so i % n is never evaluated with n equal to 0.
            if (c.status == 0 && i < c.size && i < n * c.copies) {
                expected = static_cast<uint8_t>(data[c.offset + i % n]);
            }
            // After a failed load the contents of the area are left open; only the bytes past its
            // end must still hold 0xee.
            if (c.status == 0 || i >= c.size) {
                ASSERT_EQ(dest[i], expected) << "byte " << i << " of case " << c.file_size
                                             << " into " << c.size << " flags " << c.flags;
            }
        }
    }
}

TEST(Util, LoadFileRejectsMissingNames)
{
    uint8_t dest[4];
    test::TempDir dir;
    EXPECT_EQ(load_file(nullptr, dest, sizeof(dest), 0), -1);
    EXPECT_EQ(load_file("", dest, sizeof(dest), 0), -1);
    EXPECT_EQ(load_file(dir.file("missing").c_str(), dest, sizeof(dest), 0), -1);
}

TEST(Util, SaveFileWritesTheData)
{
    test::TempDir dir;
    std::string data = pattern(1000);
    std::string name = dir.file("out.bin");
    test::write_file(name, "old contents that are longer than the new ones");
    // Ten bytes replace a longer file, so the read below also proves that the old tail was cut
    // off.
    EXPECT_EQ(save_file(name.c_str(), data.data(), 10), 0);
    EXPECT_EQ(test::read_file(name), data.substr(0, 10));

    EXPECT_EQ(save_file(nullptr, data.data(), 10), -1);
    EXPECT_EQ(save_file("", data.data(), 10), -1);
    EXPECT_EQ(save_file(dir.file("no/such/dir").c_str(), data.data(), 10), -1);
    if (test::path_exists("/dev/full")) {
        // the data only reaches the device when the stream is closed
        EXPECT_EQ(save_file("/dev/full", data.data(), data.size()), -1);
    }
}

TEST(Util, FileLengthKeepsThePosition)
{
    test::TempDir dir;
    std::string name = dir.file("f");
    test::write_file(name, pattern(300));
    FILE *f = fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A position that is neither the start nor the end shows whether the length call puts it back.
    fseek(f, 17, SEEK_SET);
    EXPECT_EQ(file_length(f), 300);
    EXPECT_EQ(ftell(f), 17);
    fclose(f);
}

// A directory and a null name both count as absent, and so does a file that exists but cannot be
// opened for reading.
TEST(Util, FileExistsOnlyForReadableFiles)
{
    test::TempDir dir;
    std::string name = dir.file("present");
    test::write_file(name, "x");
    EXPECT_EQ(file_exists(name.c_str()), 1);
    EXPECT_EQ(file_exists(dir.file("absent").c_str()), 0);
    EXPECT_EQ(file_exists(dir.path().c_str()), 0);
    EXPECT_EQ(file_exists(nullptr), 0);
    if (!running_as_root()) {
        chmod(name.c_str(), 0);
        EXPECT_EQ(file_exists(name.c_str()), 0);
    }
}

// The check must leave no trace: an existing file keeps its contents, and a name that was free is
// still free afterwards.
TEST(Util, CheckWritableTestsWriteAccess)
{
    test::TempDir dir;
    std::string existing = dir.file("existing");
    test::write_file(existing, "keep me");
    EXPECT_EQ(file_check_writable(existing.c_str()), 0);
    EXPECT_EQ(test::read_file(existing), "keep me");

    std::string fresh = dir.file("fresh");
    EXPECT_EQ(file_check_writable(fresh.c_str()), 0);
    EXPECT_FALSE(test::path_exists(fresh));

    EXPECT_EQ(file_check_writable(dir.path().c_str()), -1);
    EXPECT_EQ(file_check_writable(dir.file("no/such/file").c_str()), -1);
    EXPECT_EQ(file_check_writable(nullptr), -1);

    if (running_as_root()) {
        // The skip returns from the test here, so the checks above still run for root.
        GTEST_SKIP() << "root may write read-only files";
    }
    std::string readonly = dir.file("readonly");
    test::write_file(readonly, "r");
    chmod(readonly.c_str(), 0444);
    EXPECT_EQ(file_check_writable(readonly.c_str()), -1);

    std::string locked = dir.file("locked");
    test::make_dirs(locked);
    // Creating an entry needs write permission on the directory, so a new name in here must be
    // refused although no such file exists.
    chmod(locked.c_str(), 0555);
    EXPECT_EQ(file_check_writable((locked + "/new").c_str()), -1);
    chmod(locked.c_str(), 0755);
}

// The size includes the terminating zero, so size 5 returns the ten-letter line as 4, 4 and 2
// characters. Blanks at both ends and the line ending are removed. A blank line gives 0, which
// keeps it distinct from the -1 at end of file, and a last line without a newline is still
// returned.
TEST(Util, ReadLineTrimsAndSplitsLongLines)
{
    test::TempDir dir;
    std::string name = dir.file("lines.txt");
    test::write_file(name, "name   \r\n"
                           "      \n"
                           "  both ends  \n"
                           "abcdefghij\n"
                           "\r\n"
                           "last");
    FILE *f = fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[64];
    struct Expected {
        int size;
        int length;
        const char *text;
    } lines[] = {
        { 64, 4, "name" }, { 64, 0, "" }, { 64, 9, "both ends" }, { 5, 4, "abcd" },
        { 5, 4, "efgh" },  { 5, 2, "ij" }, { 64, 0, "" },         { 64, 4, "last" },
    };
    for (const auto &line : lines) {
        int length = file_read_line(buffer, line.size, f);
        EXPECT_EQ(length, line.length) << line.text;
        if (length >= 0) {
            EXPECT_STREQ(buffer, line.text);
        }
    }
    EXPECT_EQ(file_read_line(buffer, sizeof(buffer), f), -1);
    fclose(f);
}

TEST(Util, DwordArraysAreLittleEndian)
{
    test::TempDir dir;
    std::string name = dir.file("words");
    const uint32_t values[] = { 0x04030201u, 0xdeadbeefu };
    FILE *f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The last argument counts bytes, not elements: two values are 8.
    EXPECT_EQ(file_write_dword_array(f, values, sizeof(values)), 0);
    fclose(f);
    EXPECT_EQ(test::read_file(name), std::string("\x01\x02\x03\x04\xef\xbe\xad\xde", 8));

    // The third element is a sentinel; a read of 8 bytes must not reach it.
    uint32_t back[3] = { 7, 7, 7 };
    f = fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(file_read_dword_array(f, back, 8), 0);
    EXPECT_EQ(back[0], values[0]);
    EXPECT_EQ(back[1], values[1]);
    EXPECT_EQ(back[2], 7u);
    fclose(f);

    // all or nothing: a short file leaves the array alone
    uint32_t untouched[3] = { 7, 7, 7 };
    f = fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(file_read_dword_array(f, untouched, 12), -1);
    EXPECT_EQ(untouched[0], 7u);
    EXPECT_EQ(untouched[1], 7u);
    fclose(f);
}

TEST(Util, ByteOrder)
{
    uint8_t b[4];
    bytes_put_be32(b, 0x11223344u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b), 4), "\x11\x22\x33\x44");
    bytes_put_le32(b, 0x11223344u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b), 4), "\x44\x33\x22\x11");
    EXPECT_EQ(bytes_get_le32(b), 0x11223344u);
    // Clearing first lets the check of b[2] show that the 16-bit store writes two bytes only.
    memset(b, 0, sizeof(b));
    bytes_put_be16(b, 0xa1b2);
    EXPECT_EQ(b[0], 0xa1);
    EXPECT_EQ(b[1], 0xb2);
    EXPECT_EQ(b[2], 0);
    bytes_put_le16(b, 0xa1b2);
    EXPECT_EQ(b[0], 0xb2);
    EXPECT_EQ(b[1], 0xa1);
    const uint8_t high[4] = { 0xff, 0xff, 0xff, 0xff };
    EXPECT_EQ(bytes_get_le32(high), 0xffffffffu);
}

// The split is at the last slash, and a backslash is an ordinary character. A null directory means
// there was no slash, while an empty one means the slash came first, as in "/name". Both results
// are separate allocations that the caller frees.
TEST(Util, PathSplit)
{
    struct Case {
        const char *path, *directory, *name;
    } cases[] = {
        { "name", nullptr, "name" },    { "dir/name", "dir", "name" },
        { "a/b/c.d64", "a/b", "c.d64" }, { "dir/", "dir", "" },
        { "/name", "", "name" },        { "a\\b", nullptr, "a\\b" },
        { "a\\b/c", "a\\b", "c" },      { "", nullptr, "" },
    };
    for (const auto &c : cases) {
        // Starting from a non-null dummy makes an output that was never written fail the
        // comparison, even where null is expected.
        char *directory = reinterpret_cast<char *>(1);
        char *name = reinterpret_cast<char *>(1);
        path_split(c.path, &directory, &name);
        if (c.directory == nullptr) {
            EXPECT_EQ(directory, nullptr) << c.path;
        } else {
            EXPECT_STREQ(directory, c.directory) << c.path;
        }
        EXPECT_STREQ(name, c.name) << c.path;
        mem_free(directory);
        mem_free(name);
    }

    char *directory = reinterpret_cast<char *>(1);
    char *name = reinterpret_cast<char *>(1);
    path_split(nullptr, &directory, &name);
    EXPECT_EQ(directory, nullptr);
    EXPECT_EQ(name, nullptr);

    // Either output may be null when the caller needs only the other part.
    path_split("x/y", nullptr, &name);
    EXPECT_STREQ(name, "y");
    mem_free(name);
    path_split("x/y", &directory, nullptr);
    EXPECT_STREQ(directory, "x");
    mem_free(directory);
}

// The extension counts as present when the name ends in its letters, in either case and even
// without a dot, provided at least two characters come before them. So "abprg" stays as it is, but
// "xprg" becomes "xprg.prg". A null or empty extension changes nothing.
TEST(Util, PathAddExtension)
{
    struct Case {
        const char *name, *extension, *expected;
    } cases[] = {
        { "game", "prg", "game.prg" },     { "game.prg", "prg", "game.prg" },
        { "gameprg", "prg", "gameprg" },   { "game.PRG", "prg", "game.PRG" },
        { "prg", "prg", "prg.prg" },       { "xprg", "prg", "xprg.prg" },
        { "abprg", "prg", "abprg" },       { "game", "", "game" },
        { "game", nullptr, "game" },       { "", "d64", ".d64" },
        { "disk.d64.gz", "d64", "disk.d64.gz.d64" },
    };
    for (const auto &c : cases) {
        char *name = str_dup(c.name);
        // The name is passed by address because the call may replace the string, so it has to be
        // heap memory and only the pointer held afterwards may be freed.
        path_add_extension(&name, c.extension);
        EXPECT_STREQ(name, c.expected) << c.name << " + " << (c.extension ? c.extension : "null");
        mem_free(name);

        char *copy = path_with_extension(c.name, c.extension);
        EXPECT_STREQ(copy, c.expected) << c.name;
        mem_free(copy);
    }
    char *none = nullptr;
    path_add_extension(&none, "prg");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(path_with_extension(nullptr, "prg"), nullptr);
}

TEST(Util, PathAddExtensionInBufferNeedsRoom)
{
    char buffer[16] = "game";
    // Nine is the exact need: four letters, the dot, three letters and the terminating zero. With
    // 8, as further down, the name must stay unchanged rather than be cut short.
    path_add_extension_in_buffer(buffer, "prg", 9);
    EXPECT_STREQ(buffer, "game.prg");
    path_add_extension_in_buffer(buffer, "prg", sizeof(buffer));
    EXPECT_STREQ(buffer, "game.prg");

    char tight[16] = "game";
    path_add_extension_in_buffer(tight, "prg", 8);
    EXPECT_STREQ(tight, "game");
}

// Only the sign of the result matters. Unlike strncasecmp, a difference just after the first n
// characters still counts: "abc" against "abd" with n 2 is negative, and "D64X" against "d64" with
// n 3 is positive. The "[" and "{" pair differs by 0x20 just as upper and lower case letters do,
// yet must not be folded together. A null on either side compares as equal.
TEST(Util, NcaseCompare)
{
    struct Case {
        const char *a, *b;
        size_t n;
        int sign;
    } cases[] = {
        { "D64", "d64", 3, 0 },   { "D64X", "d64", 3, 1 }, { "d64", "D64X", 3, -1 },
        { "abc", "abd", 3, -1 },  { "abd", "ABC", 3, 1 },  { "ab", "abc", 5, -1 },
        { "abc", "ab", 5, 1 },    { "ab", "AB", 5, 0 },    { "abc", "abd", 2, -1 },
        { "ABc", "abc", 3, 0 },   { "", "", 0, 0 },        { "[", "{", 1, -1 },
        { nullptr, "x", 1, 0 },   { "x", nullptr, 1, 0 },  { nullptr, nullptr, 1, 0 },
    };
    for (const auto &c : cases) {
        int result = str_ncasecmp(c.a, c.b, c.n);
        int sign = (result > 0) - (result < 0);
        EXPECT_EQ(sign, c.sign) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null")
                                << " n " << c.n;
    }
}
