/*
 * Checks snapshot files down to their bytes: a 37-byte header (19 magic, 2 version, 16 machine
 * name), then modules with a 22-byte header each (16 name, 2 version, 4 size) and their data. The
 * first helpers build these bytes by hand, so a mistake shared by the writer and the reader still
 * shows. Writing goes from create through one module at a time to close or abort; reading goes
 * from open through modules in any order to close. Later tests feed the reader packed or damaged
 * files and make saves fail to see that the old target survives.
 */
#include "core/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include "tests/support/testsupport.h"

namespace {

using Modules = std::vector<std::pair<std::string, std::string>>;

// Low byte first, whatever the byte order of the host: 0x01020304 gives 04 03 02 01. The cast
// keeps the low 8 bits of each shifted value.
std::string le32(uint32_t value)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) {
        s[i] = static_cast<char>(value >> (8 * i));
    }
    return s;
}

// Names fill a fixed field of 16 bytes: "C128" gets 12 zero bytes after it, while a name of 16
// characters fills the field and has no terminator. Longer names are cut.
std::string padded(const std::string &name)
{
    std::string s = name.substr(0, 16);
    s.resize(16, '\0');
    return s;
}

// sizeof takes the whole magic, including its closing 0x1a, which works only while snapshot_magic
// is an array and not a pointer. With the two version bytes and the padded name this makes 19 + 2
// + 16 = 37 bytes.
std::string file_header(const std::string &machine = "C128", uint8_t major = 0, uint8_t minor = 0)
{
    return std::string(snapshot_magic, sizeof(snapshot_magic)) + static_cast<char>(major)
           + static_cast<char>(minor) + padded(machine);
}

// size_field is written as given and is not checked against data, so a test can build a module
// whose size is too small, too large or would overflow. Use module_of for a well-formed one.
std::string raw_module(const std::string &name, uint32_t size_field, const std::string &data,
                       uint8_t major = 1, uint8_t minor = 0)
{
    return padded(name) + static_cast<char>(major) + static_cast<char>(minor) + le32(size_field)
           + data;
}

// The size field counts the module's own header as well as its data: 16 + 2 + 4 = 22, so one byte
// of data gives 23.
std::string module_of(const std::string &name, const std::string &data)
{
    return raw_module(name, static_cast<uint32_t>(22 + data.size()), data);
}

// Packs through a real file, since gzopen works on paths, and removes it afterwards so the same
// scratch name can serve several calls. Failures are recorded with EXPECT because ASSERT needs a
// function that returns void.
std::string gzip_of(const std::string &data, const std::string &scratch)
{
    gzFile gz = gzopen(scratch.c_str(), "wb9");
    EXPECT_NE(gz, nullptr);
    if (gz == nullptr) {
        return "";
    }
    if (!data.empty()) {
        EXPECT_EQ(gzwrite(gz, data.data(), static_cast<unsigned>(data.size())),
                  static_cast<int>(data.size()));
    }
    EXPECT_EQ(gzclose(gz), Z_OK);
    std::string packed = test::read_file(scratch);
    std::filesystem::remove(scratch);
    return packed;
}

// Writes each module's bytes with the byte-array writer; the result of the close.
int write_snapshot(const std::string &file, const Modules &modules, const char *machine = "C128")
{
    Snapshot *s = snapshot_create(file.c_str(), 0, 0, machine);
    if (s == nullptr) {
        return -1;
    }
    for (const auto &[name, data] : modules) {
        SnapshotModule *m = snapshot_module_create(s, name.c_str(), 1, 0);
        if (m == nullptr
            || snapshot_module_write_byte_array(m, reinterpret_cast<const uint8_t *>(data.data()),
                                                data.size())
                   < 0
            || snapshot_module_close(m) < 0) {
            // The module may still be open here. That is allowed: snapshot_abort also ends a
            // snapshot with an open module, as the aborted saves further down check. After it
            // neither s nor m may be used.
            snapshot_abort(s);
            return -1;
        }
    }
    return snapshot_close(s);
}

// Every byte of an open module from the current position to where reading stops.
std::string read_rest(SnapshotModule *m)
{
    std::string data;
    uint8_t byte;
    // The loop ends only because a read past the module's end fails, which
    // ReadsStopAtTheModuleEndAndConsumeNothing checks. It also stops where the file itself runs
    // out, even if the size field promises more.
    while (snapshot_module_read_byte(m, &byte) == 0) {
        data += static_cast<char>(byte);
    }
    return data;
}

// The module's data, or "<none>" when it cannot be opened.
std::string read_module(Snapshot *s, const char *name)
{
    SnapshotModule *m = snapshot_module_open(s, name, nullptr, nullptr);
    // A missing module must differ from an empty one, which reads as "".
    if (m == nullptr) {
        return "<none>";
    }
    std::string data = read_rest(m);
    EXPECT_EQ(snapshot_module_close(m), 0);
    return data;
}

std::vector<std::string> entries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted before tests compare whole
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// --- values

TEST(Snapshot, EveryValueTypeRoundTripsLittleEndian)
{
    static const uint16_t words[] = {0x0102, 0xa0b0};
    static const uint32_t dwords[] = {0x01020304, 0xfffffffe};
    std::vector<uint16_t> many_words(1000);
    std::vector<uint32_t> many_dwords(700);
    std::string many_words_bytes, many_dwords_bytes;
    for (size_t i = 0; i < many_words.size(); i++) {
        many_words[i] = static_cast<uint16_t>(i * 257 + 3);
        // Braces matter: they build a string of these two characters, where parentheses would read
        // the first as a count. The words wrap at 16 bits, so i = 1 gives 260, bytes 04 01, and i
        // = 255 gives 65538, stored as 2.
        many_words_bytes +=
            std::string{static_cast<char>(many_words[i]), static_cast<char>(many_words[i] >> 8)};
    }
    for (size_t i = 0; i < many_dwords.size(); i++) {
        // The four bytes of a value differ in the top one only, and the sum wraps at 32 bits: i =
        // 1 gives 0x81010101, i = 128 gives 0x00808080.
        many_dwords[i] = static_cast<uint32_t>(i * 0x01010101u + 0x80000000u);
        many_dwords_bytes += le32(many_dwords[i]);
    }

    using Fn = std::function<int(SnapshotModule *)>;
    // write and read stand for the calls under test, and bytes is what must lie in the file
    // between them. The bytes are compared separately, so a writer and a reader that both used the
    // wrong byte order would not pass.
    struct Case {
        const char *what;
        Fn write;
        std::string bytes;
        Fn read; // 0 when the value read back is the one written
    };
    const Case cases[] = {
        {"byte keeps the low 8 bits",
         [](SnapshotModule *m) { return snapshot_module_write_byte(m, 0x1a5); }, "\xa5",
         [](SnapshotModule *m) {
             uint8_t v = 0;
             return snapshot_module_read_byte(m, &v) == 0 && v == 0xa5 ? 0 : -1;
         }},
        {"byte into int is zero-extended",
         [](SnapshotModule *m) { return snapshot_module_write_byte(m, 0xfe); }, "\xfe",
         [](SnapshotModule *m) {
             int v = 0;
             return snapshot_module_read_byte_into_int(m, &v) == 0 && v == 254 ? 0 : -1;
         }},
        {"word", [](SnapshotModule *m) { return snapshot_module_write_word(m, 0xbeef); },
         "\xef\xbe",
         [](SnapshotModule *m) {
             uint16_t v = 0;
             return snapshot_module_read_word(m, &v) == 0 && v == 0xbeef ? 0 : -1;
         }},
        {"word into int", [](SnapshotModule *m) { return snapshot_module_write_word(m, 0xffff); },
         "\xff\xff",
         [](SnapshotModule *m) {
             int v = 0;
             return snapshot_module_read_word_into_int(m, &v) == 0 && v == 65535 ? 0 : -1;
         }},
        {"dword", [](SnapshotModule *m) { return snapshot_module_write_dword(m, 0xdeadbeef); },
         "\xef\xbe\xad\xde",
         [](SnapshotModule *m) {
             uint32_t v = 0;
             return snapshot_module_read_dword(m, &v) == 0 && v == 0xdeadbeef ? 0 : -1;
         }},
        {"dword into int",
         [](SnapshotModule *m) { return snapshot_module_write_dword(m, 0x12345678); },
         "\x78\x56\x34\x12",
         [](SnapshotModule *m) {
             int v = 0;
             return snapshot_module_read_dword_into_int(m, &v) == 0 && v == 0x12345678 ? 0 : -1;
         }},
        {"byte array",
         [](SnapshotModule *m) {
             // The data holds a zero, so the expected string below is given its length of 4; made
             // from the bare literal it would stop after two bytes.
             static const uint8_t bytes[] = {1, 2, 0, 0xff};
             return snapshot_module_write_byte_array(m, bytes, 4);
         },
         std::string("\x01\x02\x00\xff", 4),
         [](SnapshotModule *m) {
             uint8_t v[4] = {};
             static const uint8_t want[] = {1, 2, 0, 0xff};
             return snapshot_module_read_byte_array(m, v, 4) == 0 && memcmp(v, want, 4) == 0 ? 0
                                                                                             : -1;
         }},
        {"word array",
         [](SnapshotModule *m) { return snapshot_module_write_word_array(m, words, 2); },
         "\x02\x01\xb0\xa0",
         [](SnapshotModule *m) {
             uint16_t v[2] = {};
             return snapshot_module_read_word_array(m, v, 2) == 0 && v[0] == words[0]
                            && v[1] == words[1]
                        ? 0
                        : -1;
         }},
        {"dword array",
         [](SnapshotModule *m) { return snapshot_module_write_dword_array(m, dwords, 2); },
         "\x04\x03\x02\x01\xfe\xff\xff\xff",
         [](SnapshotModule *m) {
             uint32_t v[2] = {};
             return snapshot_module_read_dword_array(m, v, 2) == 0 && v[0] == dwords[0]
                            && v[1] == dwords[1]
                        ? 0
                        : -1;
         }},
        {"long word array",
         [&](SnapshotModule *m) {
             return snapshot_module_write_word_array(m, many_words.data(), many_words.size());
         },
         many_words_bytes,
         [&](SnapshotModule *m) {
             std::vector<uint16_t> v(many_words.size());
             return snapshot_module_read_word_array(m, v.data(), v.size()) == 0 && v == many_words
                        ? 0
                        : -1;
         }},
        {"long dword array",
         [&](SnapshotModule *m) {
             return snapshot_module_write_dword_array(m, many_dwords.data(), many_dwords.size());
         },
         many_dwords_bytes,
         [&](SnapshotModule *m) {
             std::vector<uint32_t> v(many_dwords.size());
             return snapshot_module_read_dword_array(m, v.data(), v.size()) == 0 && v == many_dwords
                        ? 0
                        : -1;
         }},
        {"zero-length arrays",
         [](SnapshotModule *m) {
             // The results are or'ed, so the sum is 0 only when all three calls return 0. The null
             // pointers must be accepted because the count is 0.
             return snapshot_module_write_byte_array(m, nullptr, 0)
                    | snapshot_module_write_word_array(m, nullptr, 0)
                    | snapshot_module_write_dword_array(m, nullptr, 0);
         },
         "",
         [](SnapshotModule *m) {
             // at the module's end, where any other read fails
             return snapshot_module_read_byte_array(m, nullptr, 0)
                    | snapshot_module_read_word_array(m, nullptr, 0)
                    | snapshot_module_read_dword_array(m, nullptr, 0);
         }},
    };

    test::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = dir.file("values.vsf");
        Snapshot *s = snapshot_create(file.c_str(), 0, 0, "C128");
        ASSERT_NE(s, nullptr);
        SnapshotModule *m = snapshot_module_create(s, "VALUES", 1, 2);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(c.write(m), 0);
        EXPECT_EQ(snapshot_module_close(m), 0);
        ASSERT_EQ(snapshot_close(s), 0);
        // The whole file is compared, not just the value, so a wrong size field or a stray byte
        // after the data fails too. For the word case the size is 22 + 2 = 24. The module version
        // 1.2 differs in its two halves, which would show them swapped here and in the read below.
        EXPECT_EQ(test::read_file(file),
                  file_header() + raw_module("VALUES", 22 + c.bytes.size(), c.bytes, 1, 2));

        s = snapshot_open(file.c_str(), nullptr, nullptr, "C128");
        ASSERT_NE(s, nullptr);
        uint8_t major = 0, minor = 0;
        m = snapshot_module_open(s, "VALUES", &major, &minor);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(major, 1);
        EXPECT_EQ(minor, 2);
        EXPECT_EQ(c.read(m), 0);
        uint8_t extra;
        EXPECT_EQ(snapshot_module_read_byte(m, &extra), -1) << "the module ends after the value";
        EXPECT_EQ(snapshot_module_close(m), 0);
        EXPECT_EQ(snapshot_close(s), 0);
    }
}

TEST(Snapshot, HeaderHoldsMagicVersionAndMachine)
{
    test::TempDir dir;
    std::string file = dir.file("h.vsf");
    Snapshot *s = snapshot_create(file.c_str(), 3, 7, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snapshot_close(s), 0);
    std::string bytes = test::read_file(file);
    ASSERT_EQ(bytes.size(), SNAPSHOT_HEADER_SIZE);
    EXPECT_EQ(bytes.substr(0, 19), std::string("NUBO Snapshot File\x1a"));
    EXPECT_EQ(bytes, file_header("C128", 3, 7));

    uint8_t major = 0, minor = 0;
    s = snapshot_open(file.c_str(), &major, &minor, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 7);
    EXPECT_EQ(read_module(s, "ANY"), "<none>");
    EXPECT_EQ(snapshot_close(s), 0);
}

// --- modules

TEST(Snapshot, EmptyModuleIsHeaderSizedAndTheNextFollows)
{
    test::TempDir dir;
    std::string file = dir.file("e.vsf");
    // An empty module has size 22, its header alone, so the next one starts 22 bytes after it.
    // This is the smallest valid size; the malformed files below check that 21 is refused.
    ASSERT_EQ(write_snapshot(file, {{"EMPTY", ""}, {"NEXT", "n"}}), 0);
    EXPECT_EQ(test::read_file(file),
              file_header() + raw_module("EMPTY", 22, "") + module_of("NEXT", "n"));

    Snapshot *s = snapshot_open(file.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_module(s, "EMPTY"), "");
    EXPECT_EQ(read_module(s, "NEXT"), "n");
    EXPECT_EQ(snapshot_close(s), 0);
}

TEST(Snapshot, SixteenCharacterNamesHaveNoTerminator)
{
    test::TempDir dir;
    std::string file = dir.file("n.vsf");
    // Both names are exactly 16 characters. The machine name starts at byte 21, after 19 of magic
    // and 2 of version, and the module name follows at byte 37. Code that treated either field as
    // a zero-terminated string would run on into the next one.
    const char *machine = "MACHINE456789ABC";
    const char *module = "MODULE3456789ABC";
    ASSERT_EQ(write_snapshot(file, {{module, "x"}}, machine), 0);
    // the machine name runs straight into the module name
    EXPECT_EQ(test::read_file(file).substr(21, 32), std::string(machine) + module);

    Snapshot *s = snapshot_open(file.c_str(), nullptr, nullptr, machine);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_module(s, module), "x");
    EXPECT_EQ(read_module(s, "MODULE3456789AB"), "<none>");
    EXPECT_EQ(snapshot_close(s), 0);

    EXPECT_EQ(snapshot_open(file.c_str(), nullptr, nullptr, "MACHINE456789AB"), nullptr);
}

TEST(Snapshot, NamesMatchExactly)
{
    test::TempDir dir;
    std::string file = dir.file("cia.vsf");
    // CIA1 is written before CIA, so a search that compared only the length of the wanted name
    // would return "one" for "CIA". "CIA12" covers the opposite mistake, taking a stored name that
    // is only the start of the wanted one.
    ASSERT_EQ(write_snapshot(file, {{"CIA1", "one"}, {"CIA", "plain"}, {"CIA2", "two"}}), 0);
    struct Case {
        const char *name;
        const char *data;
    };
    const Case cases[] = {
        {"CIA", "plain"}, {"CIA1", "one"},    {"CIA2", "two"}, {"CIA12", "<none>"},
        {"CI", "<none>"}, {"cia1", "<none>"}, {"", "<none>"},
    };
    Snapshot *s = snapshot_open(file.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    for (const Case &c : cases) {
        EXPECT_EQ(read_module(s, c.name), c.data) << "name \"" << c.name << "\"";
    }
    EXPECT_EQ(snapshot_close(s), 0);

    // "C12" is not "C128", nor is "C1281"
    for (const char *other : {"C12", "C1281", "C64"}) {
        EXPECT_EQ(snapshot_open(file.c_str(), nullptr, nullptr, other), nullptr) << other;
    }
}

TEST(Snapshot, ModulesOpenInAnyOrder)
{
    test::TempDir dir;
    std::string file = dir.file("o.vsf");
    ASSERT_EQ(write_snapshot(file, {{"A", "aa"}, {"B", "bbb"}, {"C", "c"}}), 0);
    Snapshot *s = snapshot_open(file.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    // The last module is read first, so the later opens have to go back in the file; the search
    // cannot simply carry on from where the previous module ended.
    EXPECT_EQ(read_module(s, "C"), "c");
    EXPECT_EQ(read_module(s, "A"), "aa");
    EXPECT_EQ(read_module(s, "B"), "bbb");
    EXPECT_EQ(read_module(s, "C"), "c");
    EXPECT_EQ(snapshot_close(s), 0);
}

TEST(Snapshot, ReadsStopAtTheModuleEndAndConsumeNothing)
{
    test::TempDir dir;
    std::string file = dir.file("r.vsf");
    ASSERT_EQ(
        write_snapshot(file, {{"M", "\x44\x33\x22\x11\x66\x55\x77"}, {"NEXT", "next module"}}), 0);
    Snapshot *s = snapshot_open(file.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_open(s, "M", nullptr, nullptr);
    ASSERT_NE(m, nullptr);

    uint32_t dword = 0;
    // Takes 44 33 22 11 of the seven bytes, leaving 66 55 77. The failed reads that follow must
    // change neither the position nor the caller's variable, so each variable is preset to a value
    // the file does not hold.
    ASSERT_EQ(snapshot_module_read_dword(m, &dword), 0);
    EXPECT_EQ(dword, 0x11223344u);
    // 3 bytes left: none of these may read a byte
    dword = 0xaaaaaaaa;
    EXPECT_EQ(snapshot_module_read_dword(m, &dword), -1);
    EXPECT_EQ(dword, 0xaaaaaaaau);
    int as_int = -7;
    EXPECT_EQ(snapshot_module_read_dword_into_int(m, &as_int), -1);
    EXPECT_EQ(as_int, -7);
    uint8_t bytes[4] = {0xee, 0xee, 0xee, 0xee};
    EXPECT_EQ(snapshot_module_read_byte_array(m, bytes, 4), -1);
    EXPECT_EQ(bytes[0], 0xee);
    uint16_t words[2] = {0xeeee, 0xeeee};
    EXPECT_EQ(snapshot_module_read_word_array(m, words, 2), -1);
    EXPECT_EQ(words[0], 0xeeee);
    uint32_t dwords[1] = {0xeeeeeeee};
    EXPECT_EQ(snapshot_module_read_dword_array(m, dwords, 1), -1);
    // Counts this large catch a bounds check that adds before it compares. Position + SIZE_MAX
    // wraps to position - 1, which looks like a place inside the module. For dwords the byte count
    // itself overflows: with a 64-bit size_t, SIZE_MAX / 2 times 4 wraps to 2^64 - 4.
    EXPECT_EQ(snapshot_module_read_byte_array(m, bytes, SIZE_MAX), -1);
    EXPECT_EQ(snapshot_module_read_dword_array(m, dwords, SIZE_MAX / 2), -1);

    // the position did not move: the next reads give the right values
    uint16_t word = 0;
    ASSERT_EQ(snapshot_module_read_word(m, &word), 0);
    EXPECT_EQ(word, 0x5566);
    uint8_t byte = 0;
    // One byte is left, too few for a word. The failed read must not use it up, since the next
    // line still expects 0x77.
    EXPECT_EQ(snapshot_module_read_word(m, &word), -1);
    ASSERT_EQ(snapshot_module_read_byte(m, &byte), 0) << "the last byte of the module";
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(snapshot_module_read_byte(m, &byte), -1) << "the next module is not read";
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(read_module(s, "NEXT"), "next module");
    EXPECT_EQ(snapshot_close(s), 0);
}

TEST(Snapshot, MissingModuleLeavesThePositionAtTheFirstModule)
{
    test::TempDir dir;
    std::string file = dir.file("p.vsf");
    ASSERT_EQ(write_snapshot(file, {{"FIRST", "1234"}, {"SECOND", "5678"}}), 0);
    Snapshot *s = snapshot_open(file.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    // Open modules share one file position, and this test uses that as a probe. The failed search
    // for THIRD has to put the position back to byte 37, so reading through second returns the
    // first five bytes of FIRST's header. They lie before SECOND's own data, but its bounds check
    // looks only at the end.
    SnapshotModule *second = snapshot_module_open(s, "SECOND", nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(snapshot_module_open(s, "THIRD", nullptr, nullptr), nullptr);
    // the module still open shows where the file stands: at FIRST's header
    // (inside SECOND's bounds, which end after it)
    uint8_t name[5] = {};
    ASSERT_EQ(snapshot_module_read_byte_array(second, name, 5), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name), 5), "FIRST");
    EXPECT_EQ(snapshot_close(s), 0) << "frees the module left open";
}

// --- opening

TEST(Snapshot, WrongMachineLogsAndBadMagicIsSilent)
{
    test::TempDir dir;
    std::string foreign = dir.file("c64.vsf");
    ASSERT_EQ(write_snapshot(foreign, {{"M", "x"}}, "C64"), 0);
    std::string bad_magic = dir.file("bad.vsf");
    std::string contents = test::read_file(foreign);
    contents[0] = 'V';
    test::write_file(bad_magic, contents);
    std::string good = dir.file("good.vsf");
    ASSERT_EQ(write_snapshot(good, {{"M", "x"}}), 0);

    test::DebugCapture capture;
    EXPECT_EQ(snapshot_open(foreign.c_str(), nullptr, nullptr, "C128"), nullptr);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"***  SNAPSHOT: Wrong machine type."});
    capture.clear();
    // The machine asked for is C64, the one in this file, so the changed first byte of the magic
    // is the only reason to refuse it. A file without the magic gives no message of the snapshot
    // code's own, unlike a wrong machine.
    EXPECT_EQ(snapshot_open(bad_magic.c_str(), nullptr, nullptr, "C64"), nullptr);
    EXPECT_EQ(snapshot_open(dir.file("missing.vsf").c_str(), nullptr, nullptr, "C128"), nullptr);
    Snapshot *s = snapshot_open(good.c_str(), nullptr, nullptr, "C128");
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(snapshot_close(s), 0);
    // only compressed-file access's trace of the name it tried to unpack
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"***  L1: " + bad_magic});
}

TEST(Snapshot, GzipCompressedSnapshotOpensLikeAPlainOne)
{
    test::TempDir dir;
    test::make_dirs(dir.file("tmp"));
    test::ScopedEnv tmpdir("TMPDIR", dir.file("tmp").c_str());
    std::string plain = dir.file("plain.vsf");
    // 70000 bytes is more than 64 KiB, so the module's size needs more than 16 bits. i * 7 alone
    // repeats every 256 bytes; adding i / 300 shifts the pattern, so a block taken from the wrong
    // place is likely to show.
    std::string big(70000, '\0');
    for (size_t i = 0; i < big.size(); i++) {
        big[i] = static_cast<char>(i * 7 + i / 300);
    }
    ASSERT_EQ(write_snapshot(plain, {{"MAINCPU", "registers"}, {"C128MEM", big}, {"EMPTY", ""}}),
              0);
    std::string bytes = test::read_file(plain);
    std::string packed = gzip_of(bytes, dir.file("scratch"));
    // A gzip file may consist of several streams one after the other, and unpacking must join
    // them. The cut at byte 1000 falls inside a module's data, so a reader that stopped after the
    // first stream would lose most of C128MEM.
    std::string half_a = gzip_of(bytes.substr(0, 1000), dir.file("scratch"));
    std::string half_b = gzip_of(bytes.substr(1000), dir.file("scratch"));

    struct Case {
        const char *what;
        const char *name;
        std::string contents;
    };
    const Case cases[] = {
        {"gzip file", "snap.vsf.gz", packed},
        {"recognised by its contents, not its name", "snap.vsf", packed},
        {"two members", "two.gz", half_a + half_b},
        {"zero bytes after the stream", "padded.gz", packed + std::string(100, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = dir.file(c.name);
        test::write_file(file, c.contents);
        // Preset to 9 so that the zeros checked below must have come from the file.
        uint8_t major = 9, minor = 9;
        Snapshot *s = snapshot_open(file.c_str(), &major, &minor, "C128");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(major, 0);
        EXPECT_EQ(minor, 0);
        EXPECT_EQ(read_module(s, "C128MEM"), big);
        EXPECT_EQ(read_module(s, "MAINCPU"), "registers");
        EXPECT_EQ(read_module(s, "EMPTY"), "");
        EXPECT_EQ(read_module(s, "OTHER"), "<none>");
        // the unpacked copy has no name in the temporary folder
        EXPECT_EQ(entries(dir.file("tmp")), std::vector<std::string>{});
        EXPECT_EQ(snapshot_close(s), 0);
        EXPECT_EQ(test::read_file(file), c.contents) << "the file itself is left alone";
    }
}

TEST(Snapshot, Bzip2SnapshotOpensThroughCompressedFileAccess)
{
    test::TempDir dir;
    test::make_dirs(dir.file("tmp"));
    test::ScopedEnv tmpdir("TMPDIR", dir.file("tmp").c_str());
    std::string plain = dir.file("snap.vsf");
    ASSERT_EQ(write_snapshot(plain, {{"MAINCPU", "registers"}}), 0);
    test::RunResult packed = test::run_program({"bzip2", "-k", plain});
    ASSERT_EQ(packed.status, 0) << packed.err;
    std::string archive = plain + ".bz2";

    Snapshot *s = snapshot_open(archive.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_module(s, "MAINCPU"), "registers");
    EXPECT_EQ(snapshot_close(s), 0);
    EXPECT_EQ(entries(dir.file("tmp")), std::vector<std::string>{}) << "the unpacked copy goes with the close";

    // a gzip stream of something else is no snapshot, and never reaches the
    // archive programs: the bzip2 file inside it is not unpacked
    std::string wrapped = dir.file("wrapped.vsf.bz2");
    test::write_file(wrapped, gzip_of(test::read_file(archive), dir.file("scratch")));
    test::DebugCapture capture;
    EXPECT_EQ(snapshot_open(wrapped.c_str(), nullptr, nullptr, "C128"), nullptr);
    // An empty log is the evidence: had the unpacked data been passed on to compressed-file
    // access, its "L1:" trace line would appear here, as it does for the file with bad magic
    // above.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{});
    EXPECT_EQ(entries(dir.file("tmp")), std::vector<std::string>{});
}

TEST(Snapshot, DecompressedSizeIsCapped)
{
    test::TempDir dir;
    std::string plain = dir.file("plain.vsf");
    ASSERT_EQ(write_snapshot(plain, {{"MEM", std::string(8000, 'm')}}), 0);
    std::string bytes = test::read_file(plain);
    std::string packed_file = dir.file("snap.gz");
    test::write_file(packed_file, gzip_of(bytes, dir.file("scratch")));

    struct Case {
        uint64_t limit;
        bool opens;
    };
    // The unpacked file is 37 + 22 + 8000 = 8059 bytes. A limit of 8058 refuses it and 8059 lets
    // it through, so the limit itself is still allowed. A limit of 0 does not mean that nothing
    // may be unpacked: the file opens.
    const Case cases[] = {
        {4096, false},
        {bytes.size() - 1, false},
        {bytes.size(), true},
        {0, true},
    };
    for (const Case &c : cases) {
        snapshot_set_decompress_limit(c.limit);
        Snapshot *s = snapshot_open(packed_file.c_str(), nullptr, nullptr, "C128");
        EXPECT_EQ(s != nullptr, c.opens) << "limit " << c.limit;
        if (s != nullptr) {
            EXPECT_EQ(read_module(s, "MEM"), std::string(8000, 'm'));
            EXPECT_EQ(snapshot_close(s), 0);
        }
    }
    // The limit stays in force between calls, so it must not be left at a test value for whatever
    // runs next in this process.
    snapshot_set_decompress_limit(0);
}

TEST(Snapshot, MalformedFilesFailCleanly)
{
    test::TempDir dir;
    std::string valid_file = dir.file("valid.vsf");
    ASSERT_EQ(write_snapshot(valid_file, {{"M", std::string(500, 'v')}}), 0);
    std::string valid = test::read_file(valid_file);
    std::string packed = gzip_of(valid, dir.file("scratch"));
    std::string bad_crc = packed;
    // A gzip stream ends with 8 bytes, the checksum and then the length, so this changes the
    // checksum's first byte and leaves the data intact. The bytes changed below, 12 and 13, lie
    // just after the 10-byte gzip header, in the compressed data.
    bad_crc[bad_crc.size() - 8] ^= 0x55;
    std::string bad_data = packed;
    bad_data[12] ^= 0xff;
    bad_data[13] ^= 0xff;

    enum Stage { OPEN, MODULE, READ };
    // fails_at names the first step that must fail; the steps before it have to succeed. Damage to
    // the packing or the file header shows at the open, a bad module size only when a module is
    // looked for, and missing data only when it is read.
    struct Case {
        const char *what;
        std::string contents;
        Stage fails_at;
        size_t read_count; // READ: a byte-array read of this many bytes fails
    };
    const std::string header = file_header();
    // The first module starts at byte 37, and its end is that plus its size. In 32 bits the large
    // sizes would wrap: 37 + 0xffffffff becomes 36, 37 + (2^32 - 37) becomes 0 and 37 + 0xffffffe0
    // becomes 5, all pointing back into the header. Sizes 0 and 21 are below the 22 bytes of a
    // module header; following a size of 0 would never advance. In each of these cases the search
    // has to end, even when a good module M comes after the bad one.
    const Case cases[] = {
        {"empty file", "", OPEN, 0},
        {"21 bytes", header.substr(0, 21), OPEN, 0},
        {"short header", header.substr(0, 36), OPEN, 0},
        {"bad magic", "NUBO Snapshot Filf\x1a" + header.substr(19), OPEN, 0},
        {"wrong machine", file_header("C64") + module_of("M", "x"), OPEN, 0},
        {"truncated module header", header + module_of("M", "x").substr(0, 21), MODULE, 0},
        {"module size 0", header + raw_module("M", 0, "abc"), MODULE, 0},
        {"module size 21", header + raw_module("M", 21, "abc"), MODULE, 0},
        {"size 0 hides what follows", header + raw_module("X", 0, "") + module_of("M", "m"), MODULE,
         0},
        {"size 21 hides what follows", header + raw_module("X", 21, "") + module_of("M", "m"),
         MODULE, 0},
        {"huge module size wraps", header + raw_module("M", 0xffffffffu, "abc"), MODULE, 0},
        {"end just past 32 bits", header + raw_module("M", 0x100000000ull - 37, "abc"), MODULE, 0},
        {"huge size before the module",
         header + raw_module("X", 0xffffffe0u, "") + module_of("M", "m"), MODULE, 0},
        {"size past the end of the file", header + raw_module("M", 100, "0123456789"), READ, 11},
        {"truncated gzip", packed.substr(0, packed.size() / 2), OPEN, 0},
        {"gzip without its trailer", packed.substr(0, packed.size() - 8), OPEN, 0},
        {"gzip with a wrong checksum", bad_crc, OPEN, 0},
        {"corrupt gzip data", bad_data, OPEN, 0},
        {"gzip magic only", "\x1f\x8b", OPEN, 0},
        {"gzip of an empty file", gzip_of("", dir.file("scratch")), OPEN, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = dir.file("bad.vsf");
        test::write_file(file, c.contents);
        Snapshot *s = snapshot_open(file.c_str(), nullptr, nullptr, "C128");
        if (c.fails_at == OPEN) {
            EXPECT_EQ(s, nullptr);
            if (s != nullptr) {
                snapshot_close(s);
            }
            continue;
        }
        ASSERT_NE(s, nullptr);
        SnapshotModule *m = snapshot_module_open(s, "M", nullptr, nullptr);
        if (c.fails_at == MODULE) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            // The size field of 100 promises 78 bytes of data but the file holds 10. A read of 11
            // is within the module's bounds and fails only at the end of the file. It must leave
            // the buffer as it was and go back, so that the ten bytes can still be read one by
            // one.
            std::vector<uint8_t> buffer(c.read_count, 0xee);
            EXPECT_EQ(snapshot_module_read_byte_array(m, buffer.data(), c.read_count), -1);
            EXPECT_EQ(buffer, std::vector<uint8_t>(c.read_count, 0xee));
            EXPECT_EQ(read_rest(m), "0123456789") << "what the file does hold is read";
            EXPECT_EQ(snapshot_module_close(m), 0);
        }
        EXPECT_EQ(snapshot_close(s), 0);
    }
}

TEST(Snapshot, OnlyRegularFilesAreOpened)
{
    test::TempDir dir;
    std::string fifo = dir.file("fifo");
    // Opening a FIFO for reading normally blocks until a writer appears. Here there is none, so an
    // open that did not guard against this would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(snapshot_open(fifo.c_str(), nullptr, nullptr, "C128"), nullptr) << "without waiting";
    EXPECT_EQ(snapshot_open(dir.path().c_str(), nullptr, nullptr, "C128"), nullptr);
    EXPECT_EQ(snapshot_open("", nullptr, nullptr, "C128"), nullptr);
    EXPECT_EQ(snapshot_open(nullptr, nullptr, nullptr, "C128"), nullptr);
}

// --- saving

TEST(Snapshot, CompletedSaveReplacesTheTargetAndLeavesNoTemporaryFile)
{
    test::TempDir dir;
    struct Case {
        const char *what;
        bool relative;
        bool existing;
    };
    const Case cases[] = {
        {"new file", false, false},
        {"over an existing file", false, true},
        {"relative name", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = dir.file(c.what);
        test::make_dirs(folder);
        std::string target = folder + "/snap.vsf";
        if (c.existing) {
            test::write_file(target, "an older, longer snapshot file than the new one");
        }
        if (c.relative) {
            // The changed working folder lasts only for this block, so the checks below run from
            // the original one again.
            test::ScopedCwd cwd(folder);
            ASSERT_EQ(write_snapshot("snap.vsf", {{"M", "new"}}), 0);
        } else {
            ASSERT_EQ(write_snapshot(target, {{"M", "new"}}), 0);
        }
        EXPECT_EQ(test::read_file(target), file_header() + module_of("M", "new"));
        EXPECT_EQ(entries(folder), std::vector<std::string>{"snap.vsf"});
    }
}

TEST(Snapshot, TargetIsUntouchedWhileWriting)
{
    test::TempDir dir;
    std::string target = dir.file("snap.vsf");
    test::write_file(target, "old");
    Snapshot *s = snapshot_create(target.c_str(), 0, 0, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, "M", 1, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(snapshot_module_write_dword(m, 1), 0);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(test::read_file(target), "old");
    // The new data goes to a second file in the same folder, where a rename can put it in the
    // target's place in one step. Until snapshot_close does that, a reader of the target sees the
    // old contents, even though the module is already closed.
    EXPECT_EQ(entries(dir.path()).size(), 2u) << "the target and the file being written";
    ASSERT_EQ(snapshot_close(s), 0);
    EXPECT_EQ(test::read_file(target), file_header() + module_of("M", le32(1)));
}

TEST(Snapshot, SavedFileHasTheUsualMode)
{
    test::TempDir dir;
    // The mask is fixed so the expected mode is known: 0666 without 022 is 0644. A temporary file
    // made in the usual private way would have 0600, and the rename would carry that over. The
    // mask belongs to the whole process and is put back before the ASSERT, which would leave the
    // function on failure.
    mode_t old_mask = umask(022);
    int result = write_snapshot(dir.file("snap.vsf"), {{"M", "x"}});
    umask(old_mask);
    ASSERT_EQ(result, 0);
    struct stat st;
    ASSERT_EQ(stat(dir.file("snap.vsf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

namespace {

// Lets writes to files stop at a size, as on a full disk.
class FileSizeLimit {
public:
    // Going over RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails instead, as the tests need, so the handler is set before the limit.
    // Only the soft limit is lowered; the hard one stays, so the old value can be restored. The
    // limit holds for every file the process writes, so keep the object's life short.
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the handler returns, so no write can meet the signal's
        // default action in between.
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    struct rlimit old_;
    void (*old_handler_)(int);
};

} // namespace

TEST(Snapshot, FailedOrAbortedSaveKeepsTheTarget)
{
    using Save = std::function<int(const std::string &)>;
    // save returns -1 when the save failed in the expected way. A step that went wrong earlier,
    // such as a create that gave null, returns 0 and so fails the check below. Since
    // snapshot_abort has no result to report, the aborted cases supply the -1 themselves.
    struct Case {
        const char *what;
        Save save; // the results of the calls that must fail, or'ed
    };
    const Case cases[] = {
        {"aborted after a module",
         [](const std::string &target) {
             Snapshot *s = snapshot_create(target.c_str(), 0, 0, "C128");
             if (s == nullptr) {
                 return 0;
             }
             SnapshotModule *m = snapshot_module_create(s, "M", 1, 0);
             int ok = m != nullptr && snapshot_module_write_byte(m, 1) == 0
                      && snapshot_module_close(m) == 0;
             snapshot_abort(s);
             return ok ? -1 : 0;
         }},
        {"aborted with a module open",
         [](const std::string &target) {
             Snapshot *s = snapshot_create(target.c_str(), 0, 0, "C128");
             if (s == nullptr) {
                 return 0;
             }
             int ok = snapshot_module_create(s, "M", 1, 0) != nullptr;
             snapshot_abort(s);
             return ok ? -1 : 0;
         }},
        {"closed with a module left open",
         [](const std::string &target) {
             Snapshot *s = snapshot_create(target.c_str(), 0, 0, "C128");
             if (s == nullptr) {
                 return 0;
             }
             SnapshotModule *m = snapshot_module_create(s, "M", 1, 0);
             // Only one module can be open for writing, so the second create must give null. M is
             // then still open, and closing the snapshot in that state has to fail and not replace
             // the target.
             int refused = m != nullptr && snapshot_module_create(s, "N", 1, 0) == nullptr;
             return refused ? snapshot_close(s) : 0;
         }},
        {"the disk fills up",
         [](const std::string &target) {
             Snapshot *s = snapshot_create(target.c_str(), 0, 0, "C128");
             if (s == nullptr) {
                 return 0;
             }
             std::vector<uint8_t> data(100000, 0x5a);
             int write_result;
             {
                 // 100000 bytes cannot fit under a limit of 1000, so the write fails part way. The
                 // block ends before snapshot_close, which therefore runs without the limit: it
                 // can return -1 only because the earlier failure was remembered.
                 FileSizeLimit limit(1000);
                 SnapshotModule *m = snapshot_module_create(s, "M", 1, 0);
                 write_result =
                     m ? snapshot_module_write_byte_array(m, data.data(), data.size()) : 0;
                 if (m != nullptr) {
                     // the size field can still be written: only the data is lost
                     snapshot_module_close(m);
                 }
             }
             if (write_result != -1) {
                 snapshot_abort(s);
                 return 0;
             }
             return snapshot_close(s);
         }},
        {"a write was refused",
         [](const std::string &target) {
             Snapshot *s = snapshot_create(target.c_str(), 0, 0, "C128");
             if (s == nullptr) {
                 return 0;
             }
             SnapshotModule *m = snapshot_module_create(s, "M", 1, 0);
             if (m == nullptr) {
                 return 0;
             }
             std::vector<uint8_t> data(16);
             // more than a module can hold: the writer ignores the result
             int refused = snapshot_module_write_byte_array(m, data.data(), SIZE_MAX);
             // The refused call is followed by calls that can work, as in a caller that does not
             // look at results. One refused write must still spoil the whole snapshot:
             // snapshot_close returns -1, so a file with a hole in its data never replaces the
             // target.
             snapshot_module_write_byte(m, 1);
             snapshot_module_close(m);
             if (refused != -1) {
                 snapshot_abort(s);
                 return 0;
             }
             return snapshot_close(s);
         }},
    };

    test::TempDir dir;
    // The text contains a zero byte, so its length is given: 17 + 3 + 18 = 38. Adjust the number
    // when changing the text, or the string is cut or reads past the literal.
    const std::string old_contents("an older snapshot\x00\x01\x02 that must survive", 38);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = dir.file(c.what);
        test::make_dirs(folder);
        std::string target = folder + "/snap.vsf";
        test::write_file(target, old_contents);
        EXPECT_EQ(c.save(target), -1);
        EXPECT_EQ(test::read_file(target), old_contents);
        EXPECT_EQ(entries(folder), std::vector<std::string>{"snap.vsf"});

        // and without an older file nothing appears
        std::filesystem::remove(target);
        EXPECT_EQ(c.save(target), -1);
        EXPECT_EQ(entries(folder), std::vector<std::string>{});
    }
}

TEST(Snapshot, SaveFailsWhenTheTargetCannotBeReplaced)
{
    test::TempDir dir;
    // a folder of the target's name: the rename fails at the end
    std::string target = dir.file("snap.vsf");
    test::make_dirs(target);
    test::write_file(target + "/inside", "kept");
    // Everything is written before the failure, since only the final rename meets the folder. The
    // listing afterwards shows that the temporary file is removed in this case too.
    EXPECT_EQ(write_snapshot(target, {{"M", "x"}}), -1);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"snap.vsf"});
    EXPECT_EQ(test::read_file(target + "/inside"), "kept");

    // no folder, or no right to write into it: the create fails
    EXPECT_EQ(snapshot_create(dir.file("missing/snap.vsf").c_str(), 0, 0, "C128"), nullptr);
    EXPECT_EQ(snapshot_create("", 0, 0, "C128"), nullptr);
    // The superuser is not held back by permission bits, so the check would fail when run as root.
    // Mode 0500 allows listing the folder but not creating files in it.
    if (geteuid() != 0) {
        std::string locked = dir.file("locked");
        test::make_dirs(locked);
        chmod(locked.c_str(), 0500);
        EXPECT_EQ(snapshot_create((locked + "/snap.vsf").c_str(), 0, 0, "C128"), nullptr);
        chmod(locked.c_str(), 0700);
        EXPECT_EQ(entries(locked), std::vector<std::string>{});
    }
}

TEST(Snapshot, ReadAndWriteModulesRefuseTheOtherDirection)
{
    test::TempDir dir;
    std::string file = dir.file("d.vsf");
    Snapshot *w = snapshot_create(file.c_str(), 0, 0, "C128");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(snapshot_module_open(w, "M", nullptr, nullptr), nullptr);
    SnapshotModule *m = snapshot_module_create(w, "M", 1, 0);
    ASSERT_NE(m, nullptr);
    uint8_t byte;
    // A refused read on a module being written does no harm: unlike a refused write, it leaves the
    // snapshot good, and the close below still succeeds.
    EXPECT_EQ(snapshot_module_read_byte(m, &byte), -1);
    EXPECT_EQ(snapshot_module_write_byte(m, 0x42), 0);
    EXPECT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(w), 0);

    Snapshot *r = snapshot_open(file.c_str(), nullptr, nullptr, "C128");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(snapshot_module_create(r, "N", 1, 0), nullptr);
    m = snapshot_module_open(r, "M", nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(snapshot_module_write_byte(m, 1), -1);
    EXPECT_EQ(read_rest(m), "\x42");
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(r), 0);
    // The refused create and write on the open snapshot must not have reached the disk: the file
    // still holds the single byte 0x42.
    EXPECT_EQ(test::read_file(file), file_header() + module_of("M", "\x42"));
}

TEST(Snapshot, PaddedStringIsCutAndFilled)
{
    test::TempDir dir;
    struct Case {
        const char *text;
        int length;
        std::string bytes;
    };
    // length is the exact number of bytes written: "AB" in 5 gets three fill characters, "ABCDEF"
    // in 4 loses its end, and text that just fits gets neither fill nor terminator. A length of 0
    // writes nothing and still succeeds.
    const Case cases[] = {
        {"AB", 5, "AB***"}, {"ABCDEF", 4, "ABCD"}, {"", 3, "***"},
        {"ABC", 3, "ABC"},  {"ABC", 0, ""},
    };
    for (const Case &c : cases) {
        std::string file = dir.file("s");
        FILE *f = fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(snapshot_write_padded_string(f, c.text, '*', c.length), 0);
        fclose(f);
        EXPECT_EQ(test::read_file(file), c.bytes) << c.text << " " << c.length;
    }
}
