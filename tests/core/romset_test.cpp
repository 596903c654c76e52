/*
 * Checks how ROM settings are saved to a ROM set file, loaded back, and kept as named entries in
 * an in-memory archive. The fixture registers a handful of settings whose setters write straight
 * to the globals at the top, so a test changes a setting by name and reads the global to see the
 * effect. Saved text is compared byte for byte, which pins down quoting, line ends and order.
 * Settings, globals and archive are shared process state, so SetUp and TearDown build and undo
 * them around each test.
 */
#include "core/romset.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "tests/support/testsupport.h"

namespace {

// --- a few ROM settings with their "Romset" flags, as the machine has them

char *kernal_name, *basic_name, *dos_name;
int kernal_flag, basic_flag, rom_size;

// The address of a global arrives as param, so one setter serves the three strings. The global
// owns its text, which is why this goes through str_set and TearDown calls mem_free.
int set_string(const char *value, void *param)
{
    str_set(static_cast<char **>(param), value);
    return 0;
}

int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// Each row gives its global twice, as the place of the current value and as the param for the
// setter. The two must agree, or a setting would be written to one variable and read from another.
// The null name ends the table.
const ResourceStringDecl rom_strings[] = {
    {"KernalIntName", "kernal", RES_EVENT_NONE, nullptr, &kernal_name, set_string, &kernal_name},
    {"BasicLoName", "basiclo", RES_EVENT_NONE, nullptr, &basic_name, set_string, &basic_name},
    {"DosName1541", "dos1541", RES_EVENT_NONE, nullptr, &dos_name, set_string, &dos_name},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

const ResourceIntDecl rom_ints[] = {
    {"RomsetKernalIntName", 0, RES_EVENT_NONE, 0, &kernal_flag, set_int, &kernal_flag},
    {"RomsetBasicLoName", 0, RES_EVENT_NONE, 0, &basic_flag, set_int, &basic_flag},
    {"RomSize", 0, RES_EVENT_NONE, 0, &rom_size, set_int, &rom_size},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// DosName1541 has no flag: it is in no ROM set file.
const char *const rom_list[] = {"KernalIntName", "BasicLoName", "DosName1541", "RomSize", nullptr};

// Takes ownership of text: the copy is returned and the original freed, so the caller must not use
// it again. Null becomes "<null>", because a std::string cannot be built from a null pointer; the
// comparison then fails readably.
std::string take(char *text)
{
    std::string s = text ? text : "<null>";
    mem_free(text);
    return s;
}

class RomsetTest : public ::testing::Test {
protected:
    // Order matters: the resource tables must exist before anything registers in them, and both
    // groups of settings must be registered before resources_set_defaults gives them values. If an
    // ASSERT fails here, googletest skips the test body but still runs TearDown.
    void SetUp() override
    {
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(romset_resources_init(), 0);
        ASSERT_EQ(resources_register_string(rom_strings), 0);
        ASSERT_EQ(resources_register_int(rom_ints), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        romset_init();
    }
    void TearDown() override
    {
        romset_resources_shutdown();
        resources_shutdown();
        // The strings go only after the resource code that refers to them is shut down. The
        // pointers are cleared because the globals outlive the fixture: the next SetUp would
        // otherwise hand str_set a pointer to freed memory.
        for (char **p : {&kernal_name, &basic_name, &dos_name}) {
            mem_free(*p);
            *p = nullptr;
        }
        log_close_all();
    }
    std::string kernal() const { return kernal_name; }
    std::string basic() const { return basic_name; }
    std::string dos() const { return dos_name; }

    test::TempDir dir_;
};

// --- ROM set files

TEST_F(RomsetTest, FileSaveWritesOnlyFlaggedSettings)
{
    // Only KernalIntName has its flag raised, so the other three names in rom_list leave no line.
    // The name "set" gains the extension .yrs. The file ends its lines with \n, while the text
    // form of the same set uses \r\n.
    resources_set_string("KernalIntName", "my kernal.bin");
    resources_set_int("RomsetKernalIntName", 1);
    ASSERT_EQ(romset_file_save(dir_.file("set").c_str(), rom_list), 0);
    EXPECT_EQ(test::read_file(dir_.file("set.yrs")), "KernalIntName=\"my kernal.bin\"\n");
    EXPECT_EQ(take(romset_file_list_text(rom_list)), "KernalIntName=\"my kernal.bin\"\r\n");

    // the extension is not doubled, whatever its case
    resources_set_int("RomsetBasicLoName", 1);
    ASSERT_EQ(romset_file_save(dir_.file("Two.YRS").c_str(), rom_list), 0);
    EXPECT_EQ(test::read_file(dir_.file("Two.YRS")), "KernalIntName=\"my kernal.bin\"\nBasicLoName=\"basiclo\"\n");
    EXPECT_FALSE(test::path_exists(dir_.file("Two.YRS.yrs")));

    EXPECT_EQ(romset_file_save(dir_.file("no/such/folder/x").c_str(), rom_list), -1);
}

TEST_F(RomsetTest, FileLoadAppliesCrLfLinesAndReportsTheInvalidOne)
{
    const std::string long_path = "/roms/" + std::string(600, 'k') + ".bin";
    test::write_file(dir_.file("set.yrs"), "KernalIntName=\"" + long_path + "\"\r\n"
                                           "no equals sign here\r\n"
                                           "UnknownRom=\"x\"\r\n"
                                           "BasicLoName=\"b b.bin\"\r\n"
                                           "[C64]\r\n"
                                           "DosName1541=\"not read\"\r\n");
    test::DebugCapture capture;
    EXPECT_EQ(romset_file_load(dir_.file("set.yrs").c_str()), 1);
    EXPECT_EQ(kernal(), long_path);
    EXPECT_EQ(basic(), "b b.bin");
    EXPECT_EQ(dos(), "dos1541");
    const std::string log = capture.joined();
    EXPECT_NE(log.find("Invalid resource specification at line 2."), std::string::npos) << log;
    EXPECT_NE(log.find("Unknown resource specification at line 3."), std::string::npos) << log;

    EXPECT_EQ(romset_file_load(dir_.file("missing.yrs").c_str()), -1);
    EXPECT_EQ(romset_file_load(nullptr), -1);
}

TEST_F(RomsetTest, FileRoundTripIsByteStable)
{
    const std::string long_value = "/a path/with = chars/" + std::string(300, 'x');
    resources_set_string("KernalIntName", long_value.c_str());
    resources_set_int("RomsetKernalIntName", 1);
    resources_set_int("RomsetBasicLoName", 1);
    ASSERT_EQ(romset_file_save(dir_.file("a.yrs").c_str(), rom_list), 0);
    const std::string first = test::read_file(dir_.file("a.yrs"));
    // Both settings are spoiled before the load; without this the second save would match even if
    // the load did nothing. The flags stay at 1, so the same two lines are written.
    resources_set_string("KernalIntName", "changed");
    resources_set_string("BasicLoName", "changed");
    ASSERT_EQ(romset_file_load(dir_.file("a.yrs").c_str()), 0);
    ASSERT_EQ(romset_file_save(dir_.file("b.yrs").c_str(), rom_list), 0);
    EXPECT_EQ(test::read_file(dir_.file("b.yrs")), first);
    EXPECT_EQ(kernal(), long_value);
}

// --- archives

const char *const archive_crlf_input =
    "# ROM sets\r\n"
    "\r\n"
    "  C128 extra\r\n"
    "  {\r\n"
    "\t\tKernalIntName=\"extra kernal\"\r\n"
    "    RomSize=16384\r\n"
    "}\r\n"
    "\t# the plain one\r\n"
    "C128\r\n"
    "{\r\n"
    "\tKernalIntName=\"plain\"\r\n"
    "\tBasicLoName=\"/very/long/";

// The constant stops inside the quoted BasicLoName value, so long_part sets the length of that
// line. "C128 extra" stands before "C128", so a lookup that compared only the start of a name
// would find the wrong entry.
std::string archive_input(const std::string &long_part)
{
    return std::string(archive_crlf_input) + long_part + ".bin\"\r\n}\r\n";
}

// The same two entries in the form the archive code writes: comments and blank lines gone, names
// and braces at the margin, one tab before each setting. Change it together with archive_input.
std::string archive_canonical(const std::string &long_part)
{
    return "C128 extra\r\n{\r\n\tKernalIntName=\"extra kernal\"\r\n\tRomSize=16384\r\n}\r\n"
           "C128\r\n{\r\n\tKernalIntName=\"plain\"\r\n\tBasicLoName=\"/very/long/"
           + long_part + ".bin\"\r\n}\r\n";
}

TEST_F(RomsetTest, ArchiveRoundTripIsByteStableWithCrLfInput)
{
    const std::string long_part(400, 'p');
    test::write_file(dir_.file("in.yra"), archive_input(long_part));
    ASSERT_EQ(romset_archive_load(dir_.file("in.yra").c_str(), 0), 0);
    ASSERT_EQ(romset_archive_count(), 2);
    EXPECT_STREQ(romset_archive_item_name(0), "C128 extra");
    EXPECT_STREQ(romset_archive_item_name(1), "C128");
    EXPECT_EQ(take(romset_archive_text()), archive_canonical(long_part));

    ASSERT_EQ(romset_archive_save(dir_.file("out").c_str()), 0);
    const std::string saved = test::read_file(dir_.file("out.yra"));
    EXPECT_EQ(saved, archive_canonical(long_part));

    // Without the clear, the entries from in.yra would still be there and the last save could
    // match even if out.yra had not been read.
    romset_archive_clear();
    ASSERT_EQ(romset_archive_load(dir_.file("out.yra").c_str(), 0), 0);
    ASSERT_EQ(romset_archive_save(dir_.file("again.yra").c_str()), 0);
    EXPECT_EQ(test::read_file(dir_.file("again.yra")), saved);
}

TEST_F(RomsetTest, ArchiveSelectAppliesValuesWithoutStrayCharacters)
{
    const std::string long_part(400, 'q');
    test::write_file(dir_.file("in.yra"), archive_input(long_part));
    ASSERT_EQ(romset_archive_load(dir_.file("in.yra").c_str(), 0), 0);
    EXPECT_EQ(romset_archive_select("C128 extra"), 0);
    EXPECT_EQ(kernal(), "extra kernal");
    EXPECT_EQ(rom_size, 16384);
    EXPECT_EQ(romset_archive_select("C128"), 0);
    EXPECT_EQ(kernal(), "plain");
    EXPECT_EQ(basic(), "/very/long/" + long_part + ".bin");
    EXPECT_EQ(romset_archive_select("c128"), -1); // names match exactly
    EXPECT_EQ(romset_archive_select("C128 "), -1);
}

TEST_F(RomsetTest, ArchiveNamesArePreciseAndReloadReplacesLines)
{
    // The four loads bring six entries, but one whose name is already present takes that place, so
    // two remain. Its lines are replaced, not merged: C128 ends with "second" and without the
    // BasicLoName that a.yra gave it.
    test::write_file(dir_.file("a.yra"), archive_input("x"));
    ASSERT_EQ(romset_archive_load(dir_.file("a.yra").c_str(), 0), 0);
    test::write_file(dir_.file("b.yra"), "C128\r\n{\r\n\tKernalIntName=\"second\"\r\n}\r\n");
    ASSERT_EQ(romset_archive_load(dir_.file("b.yra").c_str(), 0), 0);
    ASSERT_EQ(romset_archive_load(dir_.file("a.yra").c_str(), 0), 0);
    ASSERT_EQ(romset_archive_load(dir_.file("b.yra").c_str(), 0), 0);
    EXPECT_EQ(romset_archive_count(), 2);
    EXPECT_EQ(take(romset_archive_text()),
              "C128 extra\r\n{\r\n\tKernalIntName=\"extra kernal\"\r\n\tRomSize=16384\r\n}\r\n"
              "C128\r\n{\r\n\tKernalIntName=\"second\"\r\n}\r\n");
}

TEST_F(RomsetTest, ArchiveLoadSelectsTheFirstEntryOnRequest)
{
    test::write_file(dir_.file("a.yra"), archive_input("x"));
    ASSERT_EQ(romset_archive_load(dir_.file("a.yra").c_str(), 1), 0);
    EXPECT_EQ(kernal(), "extra kernal");
}

TEST_F(RomsetTest, ArchiveParseErrorsKeepWhatWasRead)
{
    struct Case {
        const char *what;
        std::string text;
        int line;
        int entries;
    } cases[] = {
        {"missing brace", "A\r\n{\r\n\tRomSize=1\r\n}\r\nB\r\nRomSize=2\r\n}\r\n", 6, 2},
        {"end before the closing brace", "A\r\n{\r\n\tRomSize=1\r\n", 3, 1},
        {"name at the end", "# x\r\nA\r\n", 2, 1},
        {"blank line before the brace", "A\r\n\r\n{\r\n}\r\n", 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        romset_archive_clear();
        test::write_file(dir_.file("bad.yra"), c.text);
        test::DebugCapture capture;
        // The second argument of 1 asks for the first entry to be selected. After a parse error
        // that must not happen: rom_size stays at its default 0 instead of taking the 1 that A
        // holds in the first two cases.
        EXPECT_EQ(romset_archive_load(dir_.file("bad.yra").c_str(), 1), -1);
        EXPECT_NE(capture.joined().find("Parse error at line " + std::to_string(c.line)), std::string::npos)
            << capture.joined();
        EXPECT_EQ(romset_archive_count(), c.entries);
        EXPECT_EQ(rom_size, 0) << "selected despite the error";
    }
    EXPECT_EQ(romset_archive_load(dir_.file("missing.yra").c_str(), 0), -1);
}

TEST_F(RomsetTest, ArchiveCreateDeleteAndItemNames)
{
    // An entry records the values at the time of the call, so "one" keeps k1 although the setting
    // is already k2 when the text is taken below.
    resources_set_string("KernalIntName", "k1");
    EXPECT_EQ(romset_archive_item_create("one", rom_list), 0);
    resources_set_string("KernalIntName", "k2");
    EXPECT_EQ(romset_archive_item_create("two", rom_list), 0);
    EXPECT_EQ(romset_archive_item_create("three", rom_list), 0);
    for (int i = 0; i < 9; ++i) { // the array grows past its first four
        EXPECT_EQ(romset_archive_item_create(("more" + std::to_string(i)).c_str(), rom_list), 0);
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(romset_archive_item_delete(("more" + std::to_string(i)).c_str()), 0);
    }
    // every listed setting, whatever its flag
    const std::string text = take(romset_archive_text());
    EXPECT_NE(text.find("one\r\n{\r\n\tKernalIntName=\"k1\"\r\n\tBasicLoName=\"basiclo\"\r\n"
                        "\tDosName1541=\"dos1541\"\r\n\tRomSize=0\r\n}\r\n"),
              std::string::npos)
        << text;

    ASSERT_EQ(romset_archive_count(), 3);
    EXPECT_EQ(romset_archive_item_delete("one"), 0);
    EXPECT_EQ(romset_archive_item_delete("one"), -1);
    ASSERT_EQ(romset_archive_count(), 2);
    EXPECT_STREQ(romset_archive_item_name(0), "two");
    EXPECT_STREQ(romset_archive_item_name(1), "three");
    EXPECT_EQ(romset_archive_item_name(2), nullptr);
    EXPECT_EQ(romset_archive_item_name(-1), nullptr);

    // creating an existing name replaces its lines in place
    resources_set_string("KernalIntName", "k3");
    EXPECT_EQ(romset_archive_item_create("two", rom_list), 0);
    EXPECT_EQ(romset_archive_count(), 2);
    EXPECT_STREQ(romset_archive_item_name(0), "two");
    resources_set_string("KernalIntName", "other");
    EXPECT_EQ(romset_archive_select("two"), 0);
    EXPECT_EQ(kernal(), "k3");
}

TEST_F(RomsetTest, ArchiveEntryNamesThatCannotBeReadBackAreRefused)
{
    // each would be read back as a blank line, a comment or two lines, and
    // the entries after it lost
    for (const char *name : {"", "  \t", "#1", "  # x", "a\nb", "a\r"}) {
        SCOPED_TRACE(testing::PrintToString(name));
        // The archive outlives each round, so it is emptied first. "first" and "last" then stand
        // on either side of the refused name, and finding "last" at index 1 after a reload shows
        // that nothing was left to swallow it.
        romset_archive_clear();
        ASSERT_EQ(romset_archive_item_create("first", rom_list), 0);
        EXPECT_EQ(romset_archive_item_create(name, rom_list), -1);
        ASSERT_EQ(romset_archive_item_create("last", rom_list), 0);
        const std::string path = dir_.file("names.yra");
        ASSERT_EQ(romset_archive_save(path.c_str()), 0);
        romset_archive_clear();
        EXPECT_EQ(romset_archive_load(path.c_str(), 0), 0);
        ASSERT_EQ(romset_archive_count(), 2);
        EXPECT_STREQ(romset_archive_item_name(1), "last");
    }
    romset_archive_clear();
}

TEST_F(RomsetTest, ArchiveActiveSettingSelectsWhenItChanges)
{
    test::write_file(dir_.file("a.yra"), archive_input("x"));
    ASSERT_EQ(romset_archive_load(dir_.file("a.yra").c_str(), 0), 0);
    ASSERT_EQ(resources_set_string("RomsetArchiveActive", "C128"), 0);
    EXPECT_EQ(kernal(), "plain");
    // The hand-made change shows whether an entry is applied again: setting the active name to the
    // value it already has must leave "by hand" alone.
    resources_set_string("KernalIntName", "by hand");
    ASSERT_EQ(resources_set_string("RomsetArchiveActive", "C128"), 0);
    EXPECT_EQ(kernal(), "by hand");
    ASSERT_EQ(resources_set_string("RomsetArchiveActive", "C128 extra"), 0);
    EXPECT_EQ(kernal(), "extra kernal");
}

TEST_F(RomsetTest, ArchiveEntriesNamingEachOtherDoNotRecurse)
{
    // Selecting A writes "B" to RomsetArchiveActive while A's lines are being applied. If that
    // nested change selected B, B would name A again without end. A's RomSize of 1 stands, and the
    // active name is left at "B", the value A's line gave it.
    test::write_file(dir_.file("loop.yra"), "A\r\n{\r\n\tRomsetArchiveActive=\"B\"\r\n\tRomSize=1\r\n}\r\n"
                                            "B\r\n{\r\n\tRomsetArchiveActive=\"A\"\r\n\tRomSize=2\r\n}\r\n");
    ASSERT_EQ(romset_archive_load(dir_.file("loop.yra").c_str(), 0), 0);
    ASSERT_EQ(resources_set_string("RomsetArchiveActive", "A"), 0);
    EXPECT_EQ(rom_size, 1);
    const char *active = nullptr;
    ASSERT_EQ(resources_get_string("RomsetArchiveActive", &active), 0);
    EXPECT_STREQ(active, "B");
}

TEST_F(RomsetTest, SettingsHaveTheirFactoryValuesAndLimits)
{
    int source = -1;
    ASSERT_EQ(resources_get_int("RomsetSourceFile", &source), 0);
    EXPECT_EQ(source, 1);
    EXPECT_EQ(resources_set_int("RomsetSourceFile", 2), -1);
    EXPECT_EQ(resources_set_int("RomsetSourceFile", 0), 0);
    const char *value = nullptr;
    ASSERT_EQ(resources_get_string("RomsetArchiveName", &value), 0);
    EXPECT_STREQ(value, "default");
    ASSERT_EQ(resources_get_string("RomsetFileName", &value), 0);
    EXPECT_STREQ(value, "default");
    ASSERT_EQ(resources_get_string("RomsetArchiveActive", &value), 0);
    EXPECT_STREQ(value, "");
}

} // namespace
