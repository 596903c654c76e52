#include "core/lib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// No format attribute on purpose: the cases below include conversions that
// the compiler's printf checker rejects but the formatter defines.
std::string fmt(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *s = str_vformat(format, args);
    va_end(args);
    std::string result(s);
    mem_free(s);
    return result;
}

struct FormatCase {
    std::string got;
    const char *expected;
    const char *what;
};

} // namespace

TEST(Lib, FormatterConversions)
{
    static int object;
    const FormatCase cases[] = {
        { fmt("%5s|", "ab"), "   ab|", "string right-justified" },
        { fmt("%-5s|", "ab"), "ab   |", "string left-justified" },
        { fmt("%s", static_cast<const char *>(nullptr)), "<NULL>", "null string" },
        { fmt("%.2s|", "abcdef"), "ab|", "string precision" },
        { fmt("%-4.3s|", "abcdef"), "abc |", "precision and width" },
        { fmt("%04x", 255), "00ff", "zero-padded hex" },
        { fmt("%#x", 255), "0xff", "alternate hex" },
        { fmt("%#04x", 255), "0xff", "prefix counts in the width" },
        { fmt("%#08X", 255), "0X0000FF", "upper-case alternate hex" },
        { fmt("%X", 0xabcu), "ABC", "upper-case digits" },
        { fmt("%+d", 5), "+5", "plus sign" },
        { fmt("% d", 5), " 5", "blank sign" },
        { fmt("%+d", -5), "-5", "minus beats plus" },
        { fmt("%.3d", 7), "007", "precision" },
        { fmt("%5.3d|", 7), "  007|", "width and precision" },
        { fmt("%c", 65), "A", "character" },
        { fmt("%3c|", 'A'), "  A|", "character padded" },
        { fmt("%-3c|", 'A'), "A  |", "character left" },
        { fmt("%d", -42), "-42", "negative" },
        { fmt("%5d", -42), "  -42", "negative padded" },
        { fmt("%05d", -42), "-0042", "zero padding after the sign" },
        { fmt("%-5d|", 42), "42   |", "left" },
        { fmt("%-05d|", 42), "42   |", "left cancels zero padding" },
        { fmt("%d", INT_MIN), "-2147483648", "most negative" },
        { fmt("%i", 0), "0", "zero" },
        { fmt("%.0d", 0), "0", "zero with precision 0" },
        { fmt("%u", -1), "4294967295", "unsigned" },
        { fmt("%o", 8), "10", "octal" },
        { fmt("%#o", 8), "010", "alternate octal" },
        { fmt("%+u", 3u), "3", "no sign for unsigned" },
        { fmt("%hd", 0x18000), "-32768", "16-bit signed" },
        { fmt("%hu", 0x12345), "9029", "16-bit unsigned" },
        { fmt("%hx", -1), "ffff", "16-bit hex" },
        { fmt("%ld", 0x100000005L), "5", "long keeps 32 bits" },
        { fmt("%ld", -3L), "-3", "negative long" },
        { fmt("%lx", 0x1234567890L), "34567890", "long hex keeps 32 bits" },
        { fmt("%Lu", 7L), "7", "L qualifier" },
        { fmt("%*d", 5, 42), "   42", "width from the arguments" },
        { fmt("%*d|", -5, 42), "42   |", "negative width left-justifies" },
        { fmt("%.*d", 3, 7), "007", "precision from the arguments" },
        { fmt("%.*d", -2, 7), "7", "negative precision gives 0" },
        { fmt("%.d", 7), "7", "dot alone gives precision 0" },
        { fmt("%p", reinterpret_cast<void *>(0x1234)), "00001234", "pointer" },
        { fmt("%10p|", reinterpret_cast<void *>(0x1234)), "      1234|", "pointer with width" },
        { fmt("%f|%d", 42), "%f|42", "float leaves its argument" },
        { fmt("%e%g%d", 1), "%e%g1", "e and g print themselves" },
        { fmt("%n%s", "x"), "%nx", "n takes no argument" },
        { fmt("%5f%d", 9), "%f9", "unknown conversion with width" },
        { fmt("100%%"), "100%", "percent sign" },
        { fmt("abc%"), "abc%", "trailing percent" },
        { fmt("abc%-"), "abc%", "trailing percent with flag" },
        { fmt("%s-%d-%c", "x", 3, 'y'), "x-3-y", "several" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
    // the full pointer value, even above 32 bits
    std::string pointer = fmt("%p", static_cast<void *>(&object));
    EXPECT_EQ(std::strtoull(pointer.c_str(), nullptr, 16), reinterpret_cast<uintptr_t>(&object));
}

TEST(Lib, FormatterGrowsPastItsStartBuffer)
{
    std::string text(5000, 'q');
    char *s = str_format("<%s>%d", text.c_str(), 123);
    EXPECT_EQ(std::string(s), "<" + text + ">123");
    mem_free(s);

    char *empty = str_format("%s", "");
    EXPECT_STREQ(empty, "");
    mem_free(empty);
}

TEST(Lib, ConcatJoinsUpToTheNull)
{
    char *two = str_concat("ab", "cd", nullptr);
    EXPECT_STREQ(two, "abcd");
    mem_free(two);

    const char *source = "solo";
    char *one = str_concat(source, nullptr);
    EXPECT_STREQ(one, "solo");
    EXPECT_NE(one, source);
    mem_free(one);

    char *stop = str_concat("a", "", "b", nullptr, "ignored", nullptr);
    EXPECT_STREQ(stop, "ab");
    mem_free(stop);
}

TEST(Lib, ConcatJoinsAtMost128Texts)
{
#define T10 "a", "a", "a", "a", "a", "a", "a", "a", "a", "a"
    char *joined = str_concat(T10, T10, T10, T10, T10, T10, T10, T10, T10, T10, T10, T10,
                              "a", "a", "a", "a", "a", "a", "a", "a", "b", "b", nullptr);
#undef T10
    EXPECT_EQ(std::string(joined), std::string(128, 'a'));
    mem_free(joined);
}

TEST(Lib, AppendReplacesTheString)
{
    char *s = str_dup("foo");
    str_append(&s, "bar");
    EXPECT_STREQ(s, "foobar");
    str_append_and_free(&s, str_dup("baz"));
    EXPECT_STREQ(s, "foobarbaz");
    str_append(&s, "");
    EXPECT_STREQ(s, "foobarbaz");
    mem_free(s);
}

TEST(Lib, BufferAppendGrowsInSteps)
{
    struct Case {
        size_t length, capacity, count, expected_capacity;
    } cases[] = {
        { 0, 0, 10, 4096 },
        { 0, 0, 4096, 8192 },
        { 0, 0, 0, 0 },
        { 4000, 4096, 96, 4096 },
        { 4000, 4096, 97, 8192 },
        { 10, 4096, 9000, 12288 },
    };
    for (const auto &c : cases) {
        std::string old_data(c.length, 'o');
        std::string added(c.count, 'n');
        void *buffer = c.capacity ? mem_alloc(c.capacity) : nullptr;
        if (c.length) {
            memcpy(buffer, old_data.data(), c.length);
        }
        size_t length = c.length;
        size_t capacity = c.capacity;
        buffer = mem_buffer_append(buffer, &length, &capacity, added.data(), c.count);
        EXPECT_EQ(capacity, c.expected_capacity) << c.length << "+" << c.count;
        EXPECT_EQ(length, c.length + c.count);
        if (length) {
            EXPECT_EQ(std::string(static_cast<char *>(buffer), length), old_data + added)
                << c.length << "+" << c.count;
        }
        mem_free(buffer);
    }
}

TEST(Lib, SetStoresCopiesAndReportsNoChange)
{
    char *variable = nullptr;
    EXPECT_EQ(str_set(&variable, nullptr), 0);
    EXPECT_EQ(variable, nullptr);

    const char *first = "first";
    EXPECT_EQ(str_set(&variable, first), 0);
    ASSERT_NE(variable, nullptr);
    EXPECT_STREQ(variable, "first");
    EXPECT_NE(variable, first);

    char *kept = variable;
    EXPECT_EQ(str_set(&variable, "first"), -1);
    EXPECT_EQ(variable, kept);
    EXPECT_STREQ(variable, "first");

    EXPECT_EQ(str_set(&variable, "a much longer second value"), 0);
    EXPECT_STREQ(variable, "a much longer second value");
    EXPECT_EQ(str_set(&variable, "FIRST"), 0);
    EXPECT_STREQ(variable, "FIRST");

    EXPECT_EQ(str_set(&variable, nullptr), 0);
    EXPECT_EQ(variable, nullptr);
}

TEST(Lib, CheckNonempty)
{
    EXPECT_EQ(str_check_nonempty("x"), 0);
    EXPECT_EQ(str_check_nonempty(""), -1);
    EXPECT_EQ(str_check_nonempty(nullptr), -1);
}

TEST(Lib, ParseNumber)
{
    struct Case {
        const char *text;
        int radix;
        int status;
        long value;
        const char *rest;
    } cases[] = {
        { "-12", 10, 0, -12, "" },
        { "  42", 10, 0, 42, "" },
        { "\t7", 10, 0, 7, "" },
        { "1f", 16, 0, 31, "" },
        { "1F", 16, 0, 31, "" },
        { "19", 8, 0, 17, "" },
        { "z", 36, 0, 35, "" },
        { "+7", 10, 0, 7, "" },
        { "- 5", 10, 0, -5, "" },
        { "12abc", 10, 0, 12, "abc" },
        { "ffg", 16, 0, 255, "g" },
        { "4294967297", 10, 0, 1, "" },
        { "2147483648", 10, 0, -2147483648L, "" },
        { "g1", 16, -1, 0, nullptr },
        { "ff", 10, -1, 0, nullptr },
        { " -5", 10, -1, 0, nullptr },
        { "", 10, -1, 0, nullptr },
        { "-", 10, -1, 0, nullptr },
        { "   ", 10, -1, 0, nullptr },
        { "x", 10, -1, 0, nullptr },
    };
    for (const auto &c : cases) {
        long value = 999;
        char *end = nullptr;
        int status = str_parse_number(c.text, &end, c.radix, &value);
        EXPECT_EQ(status, c.status) << '"' << c.text << "\" radix " << c.radix;
        if (c.status == 0) {
            EXPECT_EQ(value, c.value) << c.text;
            ASSERT_NE(end, nullptr) << c.text;
            EXPECT_STREQ(end, c.rest) << c.text;
        } else {
            EXPECT_EQ(value, 999) << "result written on failure: " << c.text;
        }
    }
    long value = 0;
    EXPECT_EQ(str_parse_number("99", nullptr, 10, &value), 0);
    EXPECT_EQ(value, 99);
}

TEST(Lib, ReplaceAll)
{
    struct Case {
        const char *text, *search, *replacement, *expected;
    } cases[] = {
        { "$$/a:$$", "$$", "/usr/share", "/usr/share/a:/usr/share" },
        { "aaa", "aa", "b", "ba" },
        { "none here", "$$", "x", "none here" },
        { "a$$b", "$$", "", "ab" },
        { "$$$", "$$", "<>", "<>$" },
        { "", "$$", "x", "" },
        { "abc", "", "x", "abc" },
    };
    for (const auto &c : cases) {
        char *s = str_replace_all(c.text, c.search, c.replacement);
        EXPECT_STREQ(s, c.expected) << c.text << " / " << c.search;
        mem_free(s);
    }
}

TEST(Lib, AllocationKinds)
{
    mem_free(mem_alloc(0));
    mem_free(nullptr);

    auto *zeroed = static_cast<unsigned char *>(mem_alloc_zeroed(16, 4));
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(zeroed[i], 0) << i;
    }
    memcpy(zeroed, "keep", 5);
    zeroed = static_cast<unsigned char *>(mem_resize(zeroed, 100000));
    EXPECT_STREQ(reinterpret_cast<char *>(zeroed), "keep");
    // resizing to nothing still leaves a block that can be freed
    void *tiny = mem_resize(zeroed, 0);
    EXPECT_NE(tiny, nullptr);
    mem_free(tiny);
}

namespace {

void exit_handler_marker()
{
    _exit(7);
}

} // namespace

TEST(LibDeathTest, OutOfMemoryRunsTheExitHandler)
{
    EXPECT_EXIT(
        {
            atexit(exit_handler_marker);
            lib_out_of_memory();
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EXIT(str_dup(nullptr), testing::ExitedWithCode(255), "");
}

TEST(LibDeathTest, OutOfMemoryDuringShutdownSkipsTheExitHandler)
{
    EXPECT_EXIT(
        {
            atexit(exit_handler_marker);
            lib_exit_in_progress = 1;
            lib_out_of_memory();
        },
        testing::ExitedWithCode(255), "Out of memory");
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(LibDeathTest, FailedAllocationEndsTheProgram)
{
    EXPECT_EXIT(mem_alloc(SIZE_MAX / 2), testing::ExitedWithCode(255), "");
    EXPECT_EXIT(mem_alloc_zeroed(SIZE_MAX / 8, 16), testing::ExitedWithCode(255), "");
}
#endif
