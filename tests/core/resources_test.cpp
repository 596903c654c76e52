/*
 * Tests the settings registry through its public calls, against a small set of integer and string
 * settings that live in module variables. The fixture registers those settings under the section
 * name C128 and applies their factory values before a test body runs. The setters log each value
 * they receive, so a test can check the calls made, their order and their absence as well as the
 * final values. Groups of tests then cover registration, typed access, netplay event classes,
 * binary change events, and loading and saving the sectioned text file. File tests work in a
 * temporary folder and compare whole file contents, folder listings and captured log lines.
 */
#include "core/resources.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/lib.h"
#include "core/netplay.h"
#include "tests/support/testsupport.h"

namespace {

// --- test settings: a few module variables with recording setters

std::vector<std::string> setter_calls;

// Storage behind the registered settings. Tests read these variables directly to see what a setter
// really stored, independent of the registry's getters.
int int_a, int_b, int_strict, int_same;
// Owned by the setters through str_set and released in TearDown. They have to be null or valid
// heap strings whenever a setter runs.
char *str_s, *str_t, *str_same;

// The registry passes the declaration's last column back as param, which here is the address of
// the variable to change. One setter can therefore serve many settings.
int set_int_var(int value, void *param)
{
    auto *variable = static_cast<int *>(param);
    setter_calls.push_back(std::to_string(value));
    *variable = value;
    return 0;
}

// Refuses negative values.
int set_int_nonnegative(int value, void *param)
{
    // Logged before the range check, so a refused value still shows up in setter_calls. The test
    // of the default walk depends on this when it expects "-1" as the last entry.
    setter_calls.push_back(std::to_string(value));
    if (value < 0) {
        return -1;
    }
    *static_cast<int *>(param) = value;
    return 0;
}

int set_str_var(const char *value, void *param)
{
    // Building a std::string from a null pointer is undefined, so a null value is logged as the
    // text "(null)".
    setter_calls.push_back(value ? value : "(null)");
    str_set(static_cast<char **>(param), value);
    return 0;
}

// Columns are name, factory value, event class, value forced for netplay, address of the current
// value, setter and setter argument. The four names cover the event classes NONE, STRICT and SAME,
// and IntB adds a setter that can refuse. A row with a null name ends the table. The factory
// values 1 to 4 all differ, so a mix-up between settings shows in the numbers.
const ResourceIntDecl int_table[] = {
    {"IntA", 1, RES_EVENT_NONE, 0, &int_a, set_int_var, &int_a},
    {"IntB", 2, RES_EVENT_NONE, 0, &int_b, set_int_nonnegative, &int_b},
    {"IntStrict", 3, RES_EVENT_STRICT, 30, &int_strict, set_int_var, &int_strict},
    {"IntSame", 4, RES_EVENT_SAME, 40, &int_same, set_int_var, &int_same},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// Same column order as the integer table. StrT has an empty factory string, which is a valid
// value, while a null one makes the row incomplete.
const ResourceStringDecl string_table[] = {
    {"StrS", "factory s", RES_EVENT_NONE, nullptr, &str_s, set_str_var, &str_s},
    {"StrT", "", RES_EVENT_STRICT, "strict t", &str_t, set_str_var, &str_t},
    {"StrSame", "same", RES_EVENT_SAME, nullptr, &str_same, set_str_var, &str_same},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// Gives each test a registry filled from the two tables and a private temporary folder. The
// variables are globals shared by all tests, so SetUp and TearDown have to bring them back to a
// known state.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name given here is the section that load reads and save writes, so expected file
        // texts contain [C128].
        ASSERT_EQ(resources_init("C128"), 0);
        // Integers are registered before strings, and that order is visible later: the default
        // walk and the saved section both follow it.
        ASSERT_EQ(resources_register_int(int_table), 0);
        ASSERT_EQ(resources_register_string(string_table), 0);
        // Runs every setter once, which moves the variables from whatever the last test left to
        // their factory values. The log is cleared afterwards so that a test sees only its own
        // calls.
        ASSERT_EQ(resources_set_defaults(), 0);
        setter_calls.clear();
    }
    void TearDown() override
    {
        // Netplay mode is global state outside the registry. A test that ends in a connected mode
        // would otherwise make later tests lose or refuse their changes.
        netplay_test_set_mode(NETPLAY_MODE_IDLE);
        // The registry holds the addresses of the string variables, so it is shut down before the
        // strings are freed.
        resources_shutdown();
        for (char **s : {&str_s, &str_t, &str_same}) {
            mem_free(*s);
            *s = nullptr;
        }
        setter_calls.clear();
    }
    std::string path(const char *name = "nubo.ini") const { return dir.file(name); }
    test::TempDir dir;
};

// Compares complete lines, so a message with extra text before or after the expected words does
// not count as a match.
bool has_line(const test::DebugCapture &capture, const std::string &line)
{
    for (const auto &l : capture.lines()) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// Lists a folder without the two dot entries. A folder that cannot be opened gives the same empty
// list as an empty one.
std::vector<std::string> folder_entries(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *d = opendir(folder.c_str());
    if (d == nullptr) {
        return names;
    }
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(d);
    // readdir promises no order, so the names are sorted to allow comparison with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the body of a change event: the setting's name, one zero byte, then the raw value. For
// IntSame with four value bytes that makes 7 + 1 + 4 = 12 bytes.
std::string payload(const std::string &name, const std::string &rest)
{
    std::string p = name;
    p.push_back('\0');
    return p + rest;
}

// --- registry

TEST(ResourcesHash, MatchesHandComputedValues)
{
    // The short names can be checked by hand: "ab" gives 165, which is 97 xor (98 shifted left by
    // 1), and "abcd" goes on with 99 shifted by 2 and 100 shifted by 3 to reach 521.
    struct Case {
        const char *name;
        unsigned int hash;
    };
    const Case cases[] = {
        {"a", 97}, {"ab", 165}, {"abcd", 521}, {"Drive8Type", 98},
        {"DriveTrueEmulation", 1010}, {"SoundSampleRate", 62}, {"LogFileName", 12},
        {"", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(resources_name_hash(c.name), c.hash) << c.name;
    }
    // Lookup ignores case, so spellings that differ only in case must land in the same chain.
    EXPECT_EQ(resources_name_hash("DRIVE8TYPE"), resources_name_hash("drive8type"));
}

// Writes through each spelling and reads back through all four. The value grows by one per
// spelling, from 1570 to 1573, so a write that went nowhere cannot pass by leaving the previous
// number in place.
TEST_F(ResourcesTest, NamesIgnoreCase)
{
    int drive_type = 0;
    const ResourceIntDecl table[] = {
        {"Drive8Type", 1541, RES_EVENT_NONE, 0, &drive_type, set_int_var, &drive_type},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(resources_register_int(table), 0);
    const char *spellings[] = {"Drive8Type", "DRIVE8TYPE", "drive8type", "dRiVe8tYpE"};
    int value = 1570;
    for (const char *name : spellings) {
        EXPECT_EQ(resources_set_int(name, value), 0) << name;
        for (const char *other : spellings) {
            int read = -1;
            EXPECT_EQ(resources_get_int(other, &read), 0) << other;
            EXPECT_EQ(read, value) << name << " then " << other;
        }
        ++value;
    }
}

TEST_F(ResourcesTest, CollidingNamesShareChainAndAreBothFound)
{
    // find two names with equal hashes
    std::vector<std::string> seen(1024);
    std::string first, second;
    // Hashes index a vector of 1024 slots, so they must stay below 1024. With that range, two of
    // the first 1025 names have to collide, and the limit of 100000 only keeps a broken hash from
    // looping on.
    for (int i = 0; i < 100000 && second.empty(); ++i) {
        std::string name = "Col" + std::to_string(i);
        unsigned int h = resources_name_hash(name.c_str());
        if (seen[h].empty()) {
            seen[h] = name;
        } else {
            first = seen[h];
            second = name;
        }
    }
    ASSERT_FALSE(second.empty());
    int v1 = 0, v2 = 0;
    const ResourceIntDecl table[] = {
        {first.c_str(), 11, RES_EVENT_NONE, 0, &v1, set_int_var, &v1},
        {second.c_str(), 22, RES_EVENT_NONE, 0, &v2, set_int_var, &v2},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(resources_register_int(table), 0);
    // Both settings are written before either is read. If the lookup compared hashes alone, the
    // second write would hit the same record as the first and v1 and v2 would not both be right.
    EXPECT_EQ(resources_set_int(first.c_str(), 5), 0);
    EXPECT_EQ(resources_set_int(second.c_str(), 6), 0);
    EXPECT_EQ(v1, 5);
    EXPECT_EQ(v2, 6);
    int read = 0;
    EXPECT_EQ(resources_get_int(first.c_str(), &read), 0);
    EXPECT_EQ(read, 5);
    EXPECT_EQ(resources_get_int(second.c_str(), &read), 0);
    EXPECT_EQ(read, 6);
}

// Registering a name again, here in another case, is accepted and does not replace the old record.
// Lookup by name finds the newer one, while the walk over defaults still reaches both.
TEST_F(ResourcesTest, NewerRegistrationShadowsOlder)
{
    int older = 0, newer = 0;
    const ResourceIntDecl first[] = {
        {"Dup", 1, RES_EVENT_NONE, 0, &older, set_int_var, &older},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    const ResourceIntDecl second[] = {
        {"DUP", 2, RES_EVENT_NONE, 0, &newer, set_int_var, &newer},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(resources_register_int(first), 0);
    ASSERT_EQ(resources_register_int(second), 0);
    EXPECT_EQ(resources_set_int("dup", 9), 0);
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 9);
    // both records still get their factory values
    EXPECT_EQ(resources_set_defaults(), 0);
    EXPECT_EQ(older, 1);
    EXPECT_EQ(newer, 2);
}

TEST_F(ResourcesTest, ManyRegistrationsStayReachable)
{
    // past the first capacity of 100 records, more than once
    const int count = 450;
    static int values[count];
    std::vector<std::string> names;
    std::vector<ResourceIntDecl> table;
    for (int i = 0; i < count; ++i) {
        names.push_back("Many" + std::to_string(i));
    }
    // The table borrows c_str() pointers, so it is filled only after names has stopped growing. A
    // reallocation in between could move the strings and leave earlier rows with dangling names.
    for (int i = 0; i < count; ++i) {
        table.push_back({names[i].c_str(), i, RES_EVENT_NONE, 0, &values[i], set_int_var, &values[i]});
    }
    table.push_back({nullptr, 0, 0, 0, nullptr, nullptr, nullptr});
    ASSERT_EQ(resources_register_int(table.data()), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    for (int i = 0; i < count; ++i) {
        int read = -1;
        ASSERT_EQ(resources_get_int(names[i].c_str(), &read), 0) << names[i];
        EXPECT_EQ(read, i);
    }
    // A setting registered before the growth has to survive it too: IntA still reads its factory
    // value 1.
    int read = -1;
    EXPECT_EQ(resources_get_int("IntA", &read), 0);
    EXPECT_EQ(read, 1);
}

// Registration goes row by row and is not undone on failure. The row before the incomplete one
// stays registered, and the rows after it are never reached even when they are valid.
TEST_F(ResourcesTest, IncompleteRowStopsRegistration)
{
    int good = 0, after = 0;
    const ResourceIntDecl ints[] = {
        {"GoodRow", 1, RES_EVENT_NONE, 0, &good, set_int_var, &good},
        {"NoSetter", 1, RES_EVENT_NONE, 0, &good, nullptr, nullptr},
        {"AfterRow", 1, RES_EVENT_NONE, 0, &after, set_int_var, &after},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(resources_register_int(ints), -1);
    EXPECT_EQ(resources_get_type("GoodRow"), RES_INTEGER);
    EXPECT_EQ(resources_get_type("NoSetter"), -1);
    EXPECT_EQ(resources_get_type("AfterRow"), -1);

    // For strings a null factory value is enough to make a row incomplete, even though its setter
    // is present.
    char *text = nullptr;
    const ResourceStringDecl strings[] = {
        {"NoFactory", nullptr, RES_EVENT_NONE, nullptr, &text, set_str_var, &text},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(resources_register_string(strings), -1);
    EXPECT_EQ(resources_get_type("NoFactory"), -1);
}

// --- setting and reading

TEST_F(ResourcesTest, TypedSettersRefuseOtherTypeSilently)
{
    test::DebugCapture capture;
    EXPECT_EQ(resources_set_int("StrS", 5), -1);
    EXPECT_EQ(resources_set_string("IntA", "5"), -1);
    EXPECT_TRUE(setter_calls.empty());
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_STREQ(str_s, "factory s");
    EXPECT_EQ(int_a, 1);
}

TEST_F(ResourcesTest, TypedGettersWarnAboutOtherType)
{
    test::DebugCapture capture;
    int i = 0;
    const char *s = nullptr;
    EXPECT_EQ(resources_get_int("StrS", &i), -1);
    EXPECT_TRUE(has_line(capture, "***  Unknown resource type for `StrS'"));
    capture.clear();
    EXPECT_EQ(resources_get_string("IntA", &s), -1);
    EXPECT_TRUE(has_line(capture, "***  Unknown resource type for `IntA'"));
}

TEST_F(ResourcesTest, UnknownNamesGiveMinusOneAndWarning)
{
    struct Case {
        const char *what;
        // Wraps calls with different signatures into one shape. The lambdas capture nothing, which
        // is what lets them convert to plain function pointers.
        int (*call)();
        const char *warning;
    };
    const Case cases[] = {
        {"set_int", [] { return resources_set_int("Nope", 1); },
         "***  Trying to assign value to unknown resource `Nope'."},
        {"set_string", [] { return resources_set_string("Nope", "x"); },
         "***  Trying to assign value to unknown resource `Nope'."},
        {"set_value", [] { return resources_set_value("Nope", 0); },
         "***  Trying to assign value to unknown resource `Nope'."},
        {"toggle", [] { return resources_toggle("Nope", nullptr); },
         "***  Trying to toggle boolean value of unknown resource `Nope'."},
        {"get_int", [] { int v; return resources_get_int("Nope", &v); },
         "***  Trying to read value from unknown resource `Nope'."},
        {"get_string", [] { const char *v; return resources_get_string("Nope", &v); },
         "***  Trying to read value from unknown resource `Nope'."},
        {"reapply", [] { return resources_reapply("Nope"); },
         "***  Trying to read value from unknown resource `Nope'."},
        {"write_item_to_file", [] { return resources_write_item_to_file(stdout, "Nope"); },
         "***  Trying to save unknown resource 'Nope'"},
        {"write_item_to_string",
         [] { return resources_write_item_to_string("Nope", "") == nullptr ? -1 : 0; },
         "***  Trying to save unknown resource 'Nope'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::DebugCapture capture;
        EXPECT_EQ(c.call(), -1);
        // The whole capture is compared, so an extra line fails the test just as a missing one
        // does. Saving an unknown name is worded and quoted differently from setting or reading
        // one.
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.warning});
    }
    EXPECT_EQ(resources_get_type("Nope"), -1);
}

TEST_F(ResourcesTest, SetAndGetEveryWay)
{
    EXPECT_EQ(resources_set_int("IntA", 7), 0);
    EXPECT_EQ(int_a, 7);
    EXPECT_EQ(resources_set_string("StrS", "hello"), 0);
    EXPECT_STREQ(str_s, "hello");
    EXPECT_EQ(resources_set_value("IntA", resource_value_int(-3)), 0);
    EXPECT_EQ(int_a, -3);
    EXPECT_EQ(resources_set_value("StrS", resource_value_string("raw")), 0);
    EXPECT_STREQ(str_s, "raw");
    // The value comes before the format's own arguments: "Int%c" with 'A' names IntA, and 12 is
    // what gets stored. The getters below place their output pointer in the same position.
    EXPECT_EQ(resources_set_int_fmt("Int%c", 12, 'A'), 0);
    EXPECT_EQ(int_a, 12);
    EXPECT_EQ(resources_set_string_fmt("Str%s", "fmt", "S"), 0);
    EXPECT_STREQ(str_s, "fmt");

    int i = 0;
    const char *s = nullptr;
    // A raw value holds either an integer or a string pointer, and the setting's type decides
    // which. A string therefore has to be wrapped with resource_value_string, while an integer
    // compares directly with 12.
    ResourceValue raw = 0;
    EXPECT_EQ(resources_get_int_fmt("Int%c", &i, 'A'), 0);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(resources_get_string_fmt("%sS", &s, "Str"), 0);
    EXPECT_EQ(s, str_s); // the registry hands out the value itself
    EXPECT_EQ(resources_get_value("StrS", &raw), 0);
    EXPECT_EQ(raw, resource_value_string(str_s));
    EXPECT_EQ(resources_get_value("IntA", &raw), 0);
    EXPECT_EQ(raw, 12);
    EXPECT_EQ(resources_get_type("IntA"), RES_INTEGER);
    EXPECT_EQ(resources_get_type("strs"), RES_STRING);
}

TEST_F(ResourcesTest, SetterRefusalIsPassedBack)
{
    EXPECT_EQ(resources_set_int("IntB", -5), -1);
    EXPECT_EQ(int_b, 2);
}

// Integer text is read leniently: leading blanks are skipped, digits are taken up to the first
// other character, and text without digits counts as 0. Numbers beyond the int range are clamped
// to INT_MAX or INT_MIN instead of wrapping. String settings take the text unchanged, blanks
// included.
TEST_F(ResourcesTest, SetFromTextConvertsByType)
{
    struct Case {
        const char *text;
        int value;
    };
    const Case cases[] = {
        {"42", 42}, {"-17", -17}, {"  8", 8}, {"12abc", 12}, {"abc", 0}, {"", 0},
        {"99999999999999", INT_MAX}, {"-99999999999999", INT_MIN},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(resources_set_from_text("IntA", c.text), 0) << c.text;
        EXPECT_EQ(int_a, c.value) << c.text;
    }
    EXPECT_EQ(resources_set_from_text("StrS", "  as is  "), 0);
    EXPECT_STREQ(str_s, "  as is  ");
}

// Any non-zero value counts as on, so 5 toggles to 0 and not to -5 or 4. The output pointer is
// optional, and a string setting cannot be toggled.
TEST_F(ResourcesTest, ToggleFlipsIntegerAndReportsNewValue)
{
    ASSERT_EQ(resources_set_int("IntA", 0), 0);
    int now = -1;
    EXPECT_EQ(resources_toggle("IntA", &now), 0);
    EXPECT_EQ(now, 1);
    EXPECT_EQ(int_a, 1);
    ASSERT_EQ(resources_set_int("IntA", 5), 0);
    EXPECT_EQ(resources_toggle("IntA", &now), 0);
    EXPECT_EQ(now, 0);
    EXPECT_EQ(int_a, 0);
    EXPECT_EQ(resources_toggle("IntA", nullptr), 0);
    EXPECT_EQ(int_a, 1);
    EXPECT_EQ(resources_toggle("StrS", &now), -1);
}

// The stored value goes through the setter again although nothing changed. This repeats a setter's
// side effects, which a plain comparison of values would not reveal.
TEST_F(ResourcesTest, ReapplyRunsSetterWithCurrentValue)
{
    ASSERT_EQ(resources_set_int("IntA", 33), 0);
    setter_calls.clear();
    EXPECT_EQ(resources_reapply("IntA"), 0);
    EXPECT_EQ(setter_calls, std::vector<std::string>{"33"});
    EXPECT_EQ(resources_reapply("StrS"), 0);
    EXPECT_EQ(setter_calls, (std::vector<std::string>{"33", "factory s"}));
}

TEST_F(ResourcesTest, DefaultsRunInRegistrationOrderAndStopAtFirstRefusal)
{
    // the full walk, in table order
    EXPECT_EQ(resources_set_defaults(), 0);
    EXPECT_EQ(setter_calls, (std::vector<std::string>{"1", "2", "3", "4", "factory s", "", "same"}));

    // Starts again with an empty registry, so that the walk below meets only the three rows of the
    // local table.
    resources_shutdown();
    ASSERT_EQ(resources_init("C128"), 0);
    int first = 0, refusing = 0, last = 0;
    const ResourceIntDecl table[] = {
        {"First", 10, RES_EVENT_NONE, 0, &first, set_int_var, &first},
        {"Refusing", -1, RES_EVENT_NONE, 0, &refusing, set_int_nonnegative, &refusing},
        {"Last", 30, RES_EVENT_NONE, 0, &last, set_int_var, &last},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(resources_register_int(table), 0);
    setter_calls.clear();
    EXPECT_EQ(resources_set_defaults(), -1);
    // The walk stops at the refused -1: Last never gets its 30. First keeps the 10 it already
    // received, so a failed walk leaves the settings partly reset.
    EXPECT_EQ(setter_calls, (std::vector<std::string>{"10", "-1"}));
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 0);
}

// IntSame declares 40 as its netplay value and still keeps 4, because only the strict class is
// forced. The log proves that no other setter ran at all.
TEST_F(ResourcesTest, NetplaySafeForcesStrictValuesOfClassTwoOnly)
{
    EXPECT_EQ(resources_set_netplay_safe(), 0);
    EXPECT_EQ(int_strict, 30);
    EXPECT_STREQ(str_t, "strict t");
    EXPECT_EQ(int_same, 4);
    EXPECT_EQ(int_a, 1);
    EXPECT_EQ(setter_calls, (std::vector<std::string>{"30", "strict t"}));
}

// Strict settings are refused with -2 as soon as a server is waiting, before anyone has connected.
// Settings of the same-value class can still change at that stage. Once connected, a local change
// to them returns 0 but leaves the variable alone, so a result of 0 does not prove that the value
// was stored.
TEST_F(ResourcesTest, EventClassRulesFollowNetplayMode)
{
    struct Case {
        int mode;
        const char *name;
        int expected;
        bool applied;
    };
    const Case cases[] = {
        {NETPLAY_MODE_IDLE, "IntStrict", 0, true},
        {NETPLAY_MODE_IDLE, "IntSame", 0, true},
        {NETPLAY_MODE_SERVER, "IntStrict", -2, false},
        {NETPLAY_MODE_SERVER, "IntSame", 0, true},
        {NETPLAY_MODE_SERVER_CONNECTED, "IntStrict", -2, false},
        {NETPLAY_MODE_SERVER_CONNECTED, "IntSame", 0, false},
        {NETPLAY_MODE_CLIENT_CONNECTED, "IntSame", 0, false},
        {NETPLAY_MODE_CLIENT_CONNECTED, "IntA", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(c.mode));
        netplay_test_set_mode(c.mode);
        int before = 0;
        ASSERT_EQ(resources_get_int(c.name, &before), 0);
        // Two ways of setting are tried with different values. For IntSame, starting at 4, the
        // calls pass 104 and 204; an applied case must end at 204 and a blocked one at 4.
        EXPECT_EQ(resources_set_int(c.name, before + 100), c.expected);
        EXPECT_EQ(resources_set_value(c.name, resource_value_int(before + 200)), c.expected);
        int after = 0;
        resources_get_int(c.name, &after);
        EXPECT_EQ(after, c.applied ? before + 200 : before);
        // The mode goes back to idle before the value is restored, since the restoring call would
        // itself be refused or held back in the other modes.
        netplay_test_set_mode(NETPLAY_MODE_IDLE);
        resources_set_int(c.name, before);
    }
}

TEST_F(ResourcesTest, StringAndToggleFollowEventClassRules)
{
    netplay_test_set_mode(NETPLAY_MODE_SERVER);
    EXPECT_EQ(resources_set_string("StrT", "x"), -2);
    EXPECT_STREQ(str_t, "");
    ASSERT_EQ(resources_set_int("IntStrict", 0), -2);
    int now = 77;
    EXPECT_EQ(resources_toggle("IntStrict", &now), -2);
    EXPECT_EQ(now, 77); // refused before the new value is stored
    EXPECT_EQ(int_strict, 3);

    netplay_test_set_mode(NETPLAY_MODE_CLIENT_CONNECTED);
    EXPECT_EQ(resources_set_string("StrSame", "remote"), 0);
    EXPECT_STREQ(str_same, "same");
    int same_before = int_same;
    EXPECT_EQ(resources_toggle("IntSame", &now), 0);
    // Toggle reports the value it would set even though a connected client does not store it yet:
    // with IntSame at 4, now becomes 0 while the variable stays 4.
    EXPECT_EQ(now, same_before == 0 ? 1 : 0);
    EXPECT_EQ(int_same, same_before);
    // set_from_text has no event-class rules
    EXPECT_EQ(resources_set_from_text("IntSame", "9"), 0);
    EXPECT_EQ(int_same, 9);
}

// The settings file holds one setting per line, so a value with a line break could add a setting
// when it is read back. Each way in refuses both \n and \r before the setter is called, and the
// change event path does the same.
TEST_F(ResourcesTest, StringWithLineBreakIsRefusedEverywhere)
{
    struct Case {
        const char *what;
        int (*call)(const char *);
    };
    const Case cases[] = {
        {"set_string", [](const char *v) { return resources_set_string("StrSame", v); }},
        {"set_value", [](const char *v) { return resources_set_value("StrSame", resource_value_string(v)); }},
        {"set_from_text", [](const char *v) { return resources_set_from_text("StrSame", v); }},
        {"set_string_fmt", [](const char *v) { return resources_set_string_fmt("Str%s", v, "Same"); }},
    };
    const char *values[] = {"a\nInjected=1", "a\rb", "\n"};
    for (const Case &c : cases) {
        for (const char *v : values) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.call(v), -1);
            EXPECT_TRUE(setter_calls.empty());
            EXPECT_STREQ(str_same, "same");
        }
    }
    std::string event = payload("StrSame", std::string("a\nb") + '\0');
    resources_apply_change_event(event.data(), event.size());
    EXPECT_STREQ(str_same, "same");
    EXPECT_TRUE(setter_calls.empty());
}

// --- change events

TEST_F(ResourcesTest, ChangeEventsApplyToClassOneSettings)
{
    struct Case {
        const char *what;
        std::string payload;
    };
    // -2 as 4 little-endian bytes
    const Case cases[] = {
        {"integer", payload("IntSame", std::string("\xfe\xff\xff\xff", 4))},
        {"integer, other case", payload("intsame", std::string("\x05\x01\x00\x00", 4))},
        {"string", payload("StrSame", std::string("peer") + '\0')},
        {"empty string", payload("StrSame", std::string(1, '\0'))},
    };
    for (const Case &c : cases) {
        resources_apply_change_event(c.payload.data(), c.payload.size());
    }
    EXPECT_EQ(setter_calls, (std::vector<std::string>{"-2", "261", "peer", ""}));
    EXPECT_EQ(int_same, 261);
    EXPECT_STREQ(str_same, "");
}

// An event must fit exactly: four bytes for an integer, and for a string one zero byte that is
// also the last byte. Only settings of the same-value class accept events, so a peer can change
// neither local nor strict ones. Each rejected event logs a single line and calls no setter.
TEST_F(ResourcesTest, ChangeEventsIgnoreMalformedAndLocalSettings)
{
    struct Case {
        const char *what;
        std::string payload;
    };
    const Case cases[] = {
        {"empty", ""},
        {"name without zero", "IntSame"},
        {"integer short", payload("IntSame", std::string("\x01\x02\x03", 3))},
        {"integer long", payload("IntSame", std::string("\x01\x02\x03\x04\x05", 5))},
        {"integer missing", payload("IntSame", "")},
        {"string without zero", payload("StrSame", "abc")},
        {"string with trailing bytes", payload("StrSame", std::string("ab\0cd", 5))},
        {"string missing", payload("StrSame", "")},
        {"unknown name", payload("NoSuchSetting", std::string(4, '\0'))},
        {"class 0 setting", payload("IntA", std::string(4, '\0'))},
        {"class 2 setting", payload("IntStrict", std::string(4, '\0'))},
        {"class 0 string", payload("StrS", std::string("x") + '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::DebugCapture capture;
        // a copy on the heap of exactly the payload's size, so reading past it shows
        char *copy = static_cast<char *>(mem_alloc(c.payload.size() + 1));
        memcpy(copy, c.payload.data(), c.payload.size());
        resources_apply_change_event(copy, c.payload.size());
        mem_free(copy);
        EXPECT_TRUE(setter_calls.empty());
        EXPECT_EQ(capture.lines().size(), 1u);
    }
    EXPECT_EQ(int_a, 1);
    EXPECT_EQ(int_strict, 3);
    EXPECT_EQ(int_same, 4);
    EXPECT_STREQ(str_same, "same");
    // A null payload of size zero must be tolerated as well.
    resources_apply_change_event(nullptr, 0);
}

// --- items

TEST_F(ResourcesTest, ItemLinesByType)
{
    ASSERT_EQ(resources_set_int("IntA", -12), 0);
    ASSERT_EQ(resources_set_string("StrS", "a=b c"), 0);
    struct Case {
        const char *name;
        const char *suffix;
        const char *line;
    };
    const Case cases[] = {
        {"IntA", "", "IntA=-12"},
        {"inta", ";", "IntA=-12;"},
        {"StrS", "\n", "StrS=\"a=b c\"\n"},
        {"StrT", nullptr, "StrT=\"\""},
    };
    for (const Case &c : cases) {
        char *line = resources_write_item_to_string(c.name, c.suffix);
        ASSERT_NE(line, nullptr) << c.name;
        EXPECT_STREQ(line, c.line);
        mem_free(line);
    }
    // A null string is written without quotes, which keeps it apart from the empty string written
    // as a pair of quotes.
    ASSERT_EQ(resources_set_string("StrS", nullptr), 0);
    char *line = resources_write_item_to_string("StrS", "|");
    EXPECT_STREQ(line, "StrS=|");
    mem_free(line);

    std::string file = path("item.txt");
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(resources_write_item_to_file(f, "IntA"), 0);
    fclose(f);
    // The file variant ends the line itself, while the string variant adds only the suffix it is
    // given.
    EXPECT_EQ(test::read_file(file), "IntA=-12\n");
}

TEST_F(ResourcesTest, ReadItemResults)
{
    std::string file = path("items.txt");
    test::write_file(file, "IntA=5\n\n   \nno equals sign\nUnknownOne=1\nIntB=-1\n[Next]\nIntA=6\n");
    FILE *f = fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // One result per line read: 1 for an applied setting or a blank line, -1 for a malformed line
    // or refused value, -2 for an unknown name, and 0 for a section header or the end of the file.
    // The header is consumed, which is why the eighth call goes on to apply IntA=6, and reading at
    // the end keeps giving 0.
    const int expected[] = {1, 1, 1, -1, -2, -1, 0, 1, 0, 0};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        EXPECT_EQ(resources_read_item_from_file(f), expected[i]) << "call " << i;
    }
    fclose(f);
    EXPECT_EQ(int_a, 6);
    EXPECT_EQ(int_b, 2);
}

// --- load

TEST_F(ResourcesTest, LoadReadsOnlyOwnSection)
{
    // IntA appears before any header and in three sections, each time with another number, so the
    // result shows which part was read. IntB is set only in the section after C128 and would turn
    // 20 if reading ran past the next header.
    test::write_file(path(), "IntA=100\n"
                             "[C64]\nIntA=64\n"
                             "[C128]\nIntA=128\n"
                             "[VIC20]\nIntA=20\nIntB=20\n");
    test::DebugCapture capture;
    EXPECT_EQ(resources_load(path().c_str()), 0);
    EXPECT_EQ(int_a, 128);
    EXPECT_EQ(int_b, 2);
    EXPECT_TRUE(has_line(capture, "***  Reading configuration file `" + path() + "'."));
}

// Line numbers count from the top of the file, not from the section header. Section names are
// matched with case, so [c128] is not found, unlike setting names. An unknown setting is logged
// but still loads with result 0, whereas a malformed line or a refused value makes the file
// invalid.
TEST_F(ResourcesTest, LoadResultsAndMessages)
{
    struct Case {
        const char *what;
        const char *contents; // null: no file
        int result;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"no file", nullptr, RESERR_FILE_NOT_FOUND, {}},
        {"no section", "[C64]\nIntA=5\n[c128]\nIntA=5\n", RESERR_NO_SECTION, {}},
        {"invalid line", "[C128]\nIntA=5\ngarbage\nIntB=6\n", RESERR_FILE_INVALID,
         {"***  %s: Invalid resource specification at line 3."}},
        {"unknown setting", "\n[C128]\nWhoKnows=1\nIntB=6\n", 0,
         {"***  Unknown resource `WhoKnows'.", "***  %s: Unknown resource specification at line 3."}},
        {"refused value", "[C128]\nIntB=-4\nIntA=5\n", RESERR_FILE_INVALID,
         {"***  Cannot assign value to resource `IntB'.",
          "***  %s: Invalid resource specification at line 2."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case's label doubles as its file name, which gives each case a file of its own and
        // leaves the first case without one.
        std::string file = path(c.what);
        if (c.contents != nullptr) {
            test::write_file(file, c.contents);
        }
        test::DebugCapture capture;
        EXPECT_EQ(resources_load(file.c_str()), c.result);
        for (std::string message : c.messages) {
            // The temporary path is known only at run time, so the expected messages carry a %s
            // that is replaced here.
            size_t at = message.find("%s");
            if (at != std::string::npos) {
                message.replace(at, 2, file);
            }
            EXPECT_TRUE(has_line(capture, message)) << message << "\n" << capture.joined();
        }
    }
    // lines after a bad one are still applied
    EXPECT_EQ(int_a, 5);
    EXPECT_EQ(int_b, 6);
}

TEST_F(ResourcesTest, LoadValueForms)
{
    struct Case {
        const char *line;
        const char *name;
        const char *text; // expected string value, or null for an integer setting
        int value;
    };
    // Blanks before the name and at the end of the line are dropped, and those right after the
    // equals sign belong to the value. One outer pair of quotes is removed, but only if the value
    // both starts and ends with one: a single quote stays, and ""x"" becomes "x" with its inner
    // quotes. Only the first equals sign separates, and backslashes and percent signs have no
    // special meaning.
    const Case cases[] = {
        {"StrS=\"a=b\"", "StrS", "a=b", 0},
        {"StrS=a b  c", "StrS", "a b  c", 0},
        {"   StrS=  \"q\"   ", "StrS", "  \"q\"", 0},
        {"StrS=\"", "StrS", "\"", 0},
        {"StrS=\"\"", "StrS", "", 0},
        {"StrS=\"a", "StrS", "\"a", 0},
        {"StrS=\"\"x\"\"", "StrS", "\"x\"", 0},
        {"StrS=\\n%s", "StrS", "\\n%s", 0},
        {"StrS=", "StrS", "", 0},
        {"strs=lower", "StrS", "lower", 0},
        {"StrS=x\r", "StrS", "x", 0},
        {"IntA=12", "IntA", nullptr, 12},
        {"IntA=x", "IntA", nullptr, 0},
        {"IntA= 7", "IntA", nullptr, 7},
        {"IntA=3=4", "IntA", nullptr, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        test::write_file(path(), std::string("[C128]\n") + c.line + "\n");
        EXPECT_EQ(resources_load(path().c_str()), 0);
        if (c.text != nullptr) {
            const char *value = nullptr;
            ASSERT_EQ(resources_get_string(c.name, &value), 0);
            EXPECT_STREQ(value, c.text);
        } else {
            int value = -1;
            ASSERT_EQ(resources_get_int(c.name, &value), 0);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(ResourcesTest, LongLineIsInvalidAndNotSplit)
{
    // a reader that cut the line would apply its tail as a line of its own
    std::string longest = "StrS=" + std::string(RESOURCES_LINE_MAX - 5, 'y');
    // The text up to the limit is a complete StrS line and the rest reads IntA=55. A reader that
    // split the line at the limit would set int_a to 55.
    std::string too_long = "StrS=" + std::string(RESOURCES_LINE_MAX - 5, 'x') + "IntA=55";
    std::string huge = "StrT=" + std::string(5000, 'z') + "\nIntB=9";
    struct Case {
        const char *what;
        std::string line;
        int result;
    };
    const Case cases[] = {
        {"longest valid line", longest, 0},
        {"one character too many", too_long, RESERR_FILE_INVALID},
        {"far too long", std::string(3000, 'w') + "IntA=56", RESERR_FILE_INVALID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // IntC is not registered. Unknown names do not change the result of a load, so the first
        // case can still expect 0.
        test::write_file(path(), "[C128]\n" + c.line + "\nIntC=1\n");
        int_a = 1;
        EXPECT_EQ(resources_load(path().c_str()), c.result);
        EXPECT_EQ(int_a, 1);
    }
    const char *value = nullptr;
    resources_get_string("StrS", &value);
    // The value from the first case is still there, which shows that the overlong StrS line was
    // dropped whole and not stored in shortened form.
    EXPECT_EQ(std::string(value), longest.substr(5));

    // the line after a long one is read as the next line
    test::write_file(path(), "[C128]\n" + huge + "\n");
    EXPECT_EQ(resources_load(path().c_str()), RESERR_FILE_INVALID);
    EXPECT_EQ(int_b, 9);
    EXPECT_STREQ(str_t, "");
}

// With a null name both calls use nubo/nubo.ini below XDG_CONFIG_HOME. The variable points into
// the temporary folder, which keeps the test away from a real configuration. Save has to create
// the nubo folder here, though it does not do so for a path given by the caller.
TEST_F(ResourcesTest, LoadAndSaveWithoutNameUseDefaultFile)
{
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    ASSERT_EQ(resources_set_int("IntA", 77), 0);
    EXPECT_EQ(resources_save(nullptr), 0);
    std::string file = dir.file("nubo/nubo.ini");
    EXPECT_NE(test::read_file(file).find("IntA=77\n"), std::string::npos);
    // Moves the value away from 77 so that the check after loading can succeed only through the
    // file.
    ASSERT_EQ(resources_set_int("IntA", 1), 0);
    EXPECT_EQ(resources_load(nullptr), 0);
    EXPECT_EQ(int_a, 77);
}

// --- save

std::string own_section(int a, int b, const std::string &s)
{
    // The exact section that save writes: all settings in registration order, strings in quotes,
    // and a blank line at the end. Only three values vary, so tests using this must leave the
    // other settings at their factory values.
    return "[C128]\nIntA=" + std::to_string(a) + "\nIntB=" + std::to_string(b) +
           "\nIntStrict=3\nIntSame=4\nStrS=\"" + s + "\"\nStrT=\"\"\nStrSame=\"same\"\n\n";
}

TEST_F(ResourcesTest, SaveNewFileWritesOnlyOwnSection)
{
    ASSERT_EQ(resources_set_int("IntA", 9), 0);
    test::DebugCapture capture;
    EXPECT_EQ(resources_save(path().c_str()), 0);
    EXPECT_EQ(test::read_file(path()), own_section(9, 2, "factory s"));
    EXPECT_TRUE(has_line(capture, "***  Writing configuration file `" + path() + "'."));
    // Nothing but the target may remain: no temporary file, and no backup either, since there was
    // no earlier file to keep.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"nubo.ini"});
}

// Foreign sections are copied raw, including CRLF line ends, trailing blanks, indented headers and
// a missing final line end. The 3000-character line is longer than load accepts, so copying must
// not go through the same length limit. The own section is rewritten where it stood, and the
// unregistered Gone entry in it disappears.
TEST_F(ResourcesTest, SaveKeepsOtherSectionsByteForByte)
{
    std::string before = "  ; leading text  \r\n\n[C64]\r\n  Foo = bar  \t\nLong=" +
                         std::string(3000, 'L') + "\n";
    std::string after = "[VIC20]\n\tX=1   \n   [PET]  \nY=\"2\"\nno line end at the end";
    test::write_file(path(), before + "[C128]\nIntA=5\nGone=1\n" + after);
    ASSERT_EQ(resources_set_int("IntA", 6), 0);
    EXPECT_EQ(resources_save(path().c_str()), 0);
    EXPECT_EQ(test::read_file(path()), before + own_section(6, 2, "factory s") + after);
}

TEST_F(ResourcesTest, SaveAppendsOwnSectionWhenOldFileHasNone)
{
    struct Case {
        const char *old_contents;
        const char *kept;
    };
    const Case cases[] = {
        {"[C64]\nX=1\n", "[C64]\nX=1\n"},
        {"[C64]\nX=1", "[C64]\nX=1\n"}, // no line end: the header must start a line
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.old_contents);
        test::write_file(path(), c.old_contents);
        EXPECT_EQ(resources_save(path().c_str()), 0);
        EXPECT_EQ(test::read_file(path()), std::string(c.kept) + own_section(1, 2, "factory s"));
    }
}

TEST_F(ResourcesTest, SaveLeavesPreviousFileAsBackup)
{
    std::string backup = dir.file("nubo.in~");
    ASSERT_EQ(resources_save(path().c_str()), 0);
    EXPECT_FALSE(test::path_exists(backup));
    std::string first = test::read_file(path());

    ASSERT_EQ(resources_set_int("IntA", 2), 0);
    ASSERT_EQ(resources_save(path().c_str()), 0);
    std::string second = test::read_file(path());
    EXPECT_EQ(test::read_file(backup), first);
    EXPECT_NE(second, first);

    ASSERT_EQ(resources_set_int("IntA", 3), 0);
    ASSERT_EQ(resources_save(path().c_str()), 0);
    EXPECT_EQ(test::read_file(backup), second);
    EXPECT_EQ(test::read_file(path()), own_section(3, 2, "factory s"));
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"nubo.ini", "nubo.in~"}));
}

// A leftover backup would not belong to the newly written file, so it is removed even though there
// is nothing to put in its place.
TEST_F(ResourcesTest, SaveWithoutOldFileRemovesStaleBackup)
{
    std::string backup = dir.file("nubo.in~");
    test::write_file(backup, "stale");
    ASSERT_EQ(resources_save(path().c_str()), 0);
    EXPECT_FALSE(test::path_exists(backup));
}

TEST_F(ResourcesTest, SaveToNameEndingInTildeKeepsTheFile)
{
    // such a name is its own backup name: the file must not be removed as
    // the old backup
    std::string file = dir.file("settings~");
    test::write_file(file, "[C64]\nX=1\n");
    ASSERT_EQ(resources_save(file.c_str()), 0);
    EXPECT_EQ(test::read_file(file), "[C64]\nX=1\n" + own_section(1, 2, "factory s"));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"settings~"});
}

// Saving must not give the file the default permissions of a newly created one. The mask 07777
// cuts the file type bits out of st_mode, leaving the permission bits to compare with 0640.
TEST_F(ResourcesTest, SaveKeepsFileMode)
{
    test::write_file(path(), "[C128]\n");
    ASSERT_EQ(chmod(path().c_str(), 0640), 0);
    ASSERT_EQ(resources_save(path().c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ResourcesTest, SaveRoundTripsValues)
{
    const char *values[] = {"a=b", "  blanks around  ", "\"quoted\"", "%s %d", "", "tab\there"};
    for (const char *v : values) {
        SCOPED_TRACE(v);
        ASSERT_EQ(resources_set_string("StrS", v), 0);
        ASSERT_EQ(resources_set_int("IntA", -123456), 0);
        ASSERT_EQ(resources_save(path().c_str()), 0);
        // Resets both settings between save and load, so the values compared below must have come
        // from the file. The list holds texts that quoting or formatting could damage, such as
        // outer blanks, quotes and percent signs.
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_load(path().c_str()), 0);
        EXPECT_STREQ(str_s, v);
        EXPECT_EQ(int_a, -123456);
    }
}

TEST_F(ResourcesTest, SaveWritesLineBreakValueWithoutValue)
{
    // a value stored around the registry must not inject a line of its own
    str_set(&str_s, "x\nIntB=77");
    test::DebugCapture capture;
    ASSERT_EQ(resources_save(path().c_str()), 0);
    std::string text = test::read_file(path());
    EXPECT_NE(text.find("\nStrS=\n"), std::string::npos);
    EXPECT_EQ(text.find("IntB=77"), std::string::npos);
    EXPECT_EQ(capture.lines().size(), 2u); // "Writing ..." and the warning
}

// Each case sets up a file and usually a backup, breaks one thing, and saves again. The result
// code names the step that failed, and the contents and the folder listing must be the same as
// before the attempt.
TEST_F(ResourcesTest, FailedSaveLeavesFileAndBackupUntouched)
{
    struct Case {
        const char *what;
        bool needs_non_root;
        void (*break_it)(const std::string &folder);
        int result;
    };
    const Case cases[] = {
        {"backup name is a folder", false,
         [](const std::string &folder) {
             // The inner folder makes nubo.in~ a non-empty directory, which cannot be removed like
             // an ordinary old backup.
             test::make_dirs(folder + "/nubo.in~/inside");
         },
         RESERR_CANNOT_REMOVE_BACKUP},
        {"folder not writable", true,
         [](const std::string &folder) { chmod(folder.c_str(), 0555); },
         RESERR_CANNOT_CREATE_FILE},
        {"file not writable", true,
         [](const std::string &folder) { chmod((folder + "/nubo.ini").c_str(), 0444); },
         RESERR_READ_ONLY},
        {"backup not writable", true,
         [](const std::string &folder) { chmod((folder + "/nubo.in~").c_str(), 0444); },
         RESERR_READ_ONLY},
        {"file not readable", true,
         [](const std::string &folder) { chmod((folder + "/nubo.ini").c_str(), 0200); },
         RESERR_CANNOT_REOPEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_non_root && geteuid() == 0) {
            continue; // root passes every permission check
        }
        test::TempDir folder;
        std::string file = folder.file("nubo.ini");
        std::string backup = folder.file("nubo.in~");
        ASSERT_EQ(resources_set_int("IntA", 10), 0);
        ASSERT_EQ(resources_save(file.c_str()), 0);
        ASSERT_EQ(resources_set_int("IntA", 11), 0);
        // A second save turns the first file into the backup, so the file holds 10 and 11 in turn
        // and the failing attempt would write 12. The folder case skips this, because a regular
        // file named nubo.in~ would stand in the way of the directory it needs.
        if (std::string(c.what) != "backup name is a folder") {
            ASSERT_EQ(resources_save(file.c_str()), 0);
        }
        std::string old_file = test::read_file(file);
        std::string old_backup = test::read_file(backup);
        c.break_it(folder.path());
        // Listed after the damage is done, since breaking things may itself add an entry; only
        // changes made by the save should count.
        std::vector<std::string> entries = folder_entries(folder.path());
        ASSERT_EQ(resources_set_int("IntA", 12), 0);
        EXPECT_EQ(resources_save(file.c_str()), c.result);

        // Permissions are restored first, because a case may have left the file unreadable and the
        // comparison below has to open it.
        chmod(folder.path().c_str(), 0755);
        chmod(file.c_str(), 0644);
        chmod(backup.c_str(), 0644);
        EXPECT_EQ(test::read_file(file), old_file);
        EXPECT_EQ(test::read_file(backup), old_backup);
        EXPECT_EQ(folder_entries(folder.path()), entries);
    }
}

// With a path given by the caller a missing folder is an error, and the failed attempt must not
// leave the folder or a temporary file behind.
TEST_F(ResourcesTest, SaveIntoMissingFolderFailsCleanly)
{
    EXPECT_EQ(resources_save(dir.file("missing/nubo.ini").c_str()), RESERR_CANNOT_CREATE_FILE);
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

// A directory in the file's place exists but cannot be read as an old settings file. It must stay
// where it is and not be moved away as a backup.
TEST_F(ResourcesTest, SaveOverFolderFailsCleanly)
{
    test::make_dirs(path());
    EXPECT_EQ(resources_save(path().c_str()), RESERR_CANNOT_REOPEN);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"nubo.ini"});
}

} // namespace
