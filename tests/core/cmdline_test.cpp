/*
 * Drives the command line registry and parser against one integer and one string setting plus two
 * small callbacks, all held in file-scope variables. The fixture resets that state, brings up the
 * resources before the registry and takes both down again after the test. Tests register tables of
 * rows, then either look names up directly or parse an argument vector and read the effect back
 * from the settings, the recorded calls and the captured messages. Parsing rewrites the vector and
 * its count in place, so each run gets its own writable copy. The last part compares the help
 * listing, as a string and as printed on standard output.
 */
#include "core/cmdline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "core/translate.h"
#include "tests/support/testsupport.h"

namespace {

// --- settings the test options act on

int test_int;
// Replaced through str_set by the setter below. TearDown frees the last value with mem_free, so a
// test leaves it alone.
char *test_str;

// Refusing negative values gives the parser a setting that can fail: "-int -5" brings -5 here from
// the command line, "-negative" brings -1 from its table row, and the two failures have different
// messages.
int set_test_int(int value, void *)
{
    if (value < 0) {
        return -1;
    }
    test_int = value;
    return 0;
}

// The word "bad" is the one value refused. A null pointer skips the comparison, as strcmp must not
// see it, and goes on to str_set.
int set_test_str(const char *value, void *)
{
    if (value && strcmp(value, "bad") == 0) {
        return -1;
    }
    str_set(&test_str, value);
    return 0;
}

// Ties the name "TestInt" to its variable and setter. The row of nulls ends the table, which is
// registered without a count.
const ResourceIntDecl int_settings[] = {
    {"TestInt", 0, RES_EVENT_NONE, 0, &test_int, set_test_int, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

const ResourceStringDecl string_settings[] = {
    {"TestStr", "", RES_EVENT_NONE, nullptr, &test_str, set_test_str, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// --- functions the test options call

struct Call {
    std::string argument; // "(null)" when there was none
    // The pointer that came with the call. Tests compare it with the address of call_param_marker
    // to see that the row's own parameter arrives.
    void *param;
};
// Filled in the order the parser makes the calls, which is what the order test checks; SetUp
// empties it.
std::vector<Call> calls;
// Serves by its address alone; its value is not read.
int call_param_marker;

// Returns 0 so that parsing goes on to the next option.
int record_call(const char *argument, void *param)
{
    // A row without an argument passes null, and a std::string must not be built from a null
    // pointer, so a marker text stands in.
    calls.push_back({argument ? argument : "(null)", param});
    return 0;
}

// Its failure has to end the parse with "Option '-refuse' not valid.".
int refuse_call(const char *, void *)
{
    return -1;
}

// The value counts for rows that take no argument: "-zero" stores 0 from its row, while "-int 3"
// stores the 3 typed by the user. The row keeps the bare pointers, so both strings must live until
// the table is registered.
CmdlineOption set_row(const char *name, const char *setting, int need_arg, ResourceValue value = 0)
{
    return {name, CMDLINE_SET_RESOURCE, need_arg, nullptr, nullptr, setting, value, 0, 0};
}

CmdlineOption call_row(const char *name, CmdlineFn fn, int need_arg)
{
    return {name, CMDLINE_CALL_FUNCTION, need_arg, fn, &call_param_marker, nullptr, 0, 0, 0};
}

// The null name marks the end of a table. register_rows appends it, tables built by hand name it
// as their last row.
const CmdlineOption end_row = {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0};

// Argument vectors that cmdline_parse may rearrange.
struct Args {
    // The pointers are taken after the strings have moved into the member, because a short string
    // keeps its characters inside its own object. The strings must not be changed or copied
    // elsewhere afterwards, or the pointers would no longer belong to them.
    explicit Args(std::vector<std::string> args) : strings(std::move(args))
    {
        for (auto &s : strings) {
            pointers.push_back(s.data());
        }
        // As in main, a null pointer follows the last argument and is not counted: {"nubo",
        // "-int", "1"} gives argc 3 and four pointers.
        pointers.push_back(nullptr);
        argc = static_cast<int>(strings.size());
    }
    std::vector<std::string> strings;
    std::vector<char *> pointers;
    int argc;
    char **argv() { return pointers.data(); }
};

class Cmdline : public ::testing::Test {
protected:
    // A failed ASSERT here makes the framework skip the test body, but TearDown still runs, so the
    // variables get their plain values first.
    void SetUp() override
    {
        test_int = 0;
        test_str = nullptr;
        calls.clear();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(resources_register_int(int_settings), 0);
        ASSERT_EQ(resources_register_string(string_settings), 0);
        ASSERT_EQ(cmdline_init(), 0);
    }
    void TearDown() override
    {
        // The registry goes first and the resources next; the string is freed last, since the
        // string table holds the address of test_str until then.
        cmdline_shutdown();
        resources_shutdown();
        mem_free(test_str);
        test_str = nullptr;
    }

    // Takes the rows by value so that the end row can be added without touching the caller's
    // table. A failed ASSERT leaves this helper only, not the test that called it.
    void register_rows(std::vector<CmdlineOption> rows)
    {
        rows.push_back(end_row);
        ASSERT_EQ(cmdline_register_options(rows.data()), 0);
    }

    void register_parse_table()
    {
        // The order and the names matter to the error cases: "-auto" fits two rows and "-mo"
        // three, while "-st" and "-nosuch" fit one each. "-nosuchsetting" names a setting that
        // does not exist and "-weird" has the unknown type 7; both register without complaint and
        // fail when parsed.
        register_rows({
            set_row("-autostart", "TestStr", 1),
            set_row("-autoload", "TestStr", 1),
            set_row("-int", "TestInt", 1),
            set_row("-zero", "TestInt", 0, resource_value_int(0)),
            set_row("-negative", "TestInt", 0, resource_value_int(-1)),
            set_row("-str", "TestStr", 1),
            set_row("-nosuchsetting", "NoSuchSetting", 1),
            call_row("-call", record_call, 1),
            call_row("-flag", record_call, 0),
            call_row("-refuse", refuse_call, 0),
            {"-weird", 7, 0, nullptr, nullptr, nullptr, 0, 0, 0},
            set_row("-moda", "TestInt", 1),
            set_row("-modb", "TestInt", 1),
            set_row("-mod", "TestInt", 1),
        });
    }
};

// --- matching

TEST_F(Cmdline, FindOptionMatchesExactNamesAndUniquePrefixes)
{
    // Exact names stand on either side of their longer relatives: "-mod" after "-moda" and
    // "-modb", "-exact" before "-exactly", "-long" after "-longer". A search that stopped at the
    // first prefix match would fail on some of them.
    register_rows({
        set_row("-autostart", "TestStr", 1),
        set_row("-autoload", "TestStr", 1),
        set_row("+core", "TestInt", 0),
        set_row("-core", "TestInt", 0),
        set_row("-moda", "TestInt", 0),
        set_row("-modb", "TestInt", 0),
        set_row("-mod", "TestInt", 0),
        set_row("-exact", "TestInt", 0),
        set_row("-exactly", "TestInt", 0),
        set_row("-longer", "TestInt", 0),
        set_row("-long", "TestInt", 0),
    });

    struct Case {
        const char *text;
        const char *expected; // null: not found
        // An ambiguous prefix still returns a row, the first that fits: "-auto" gives "-autostart"
        // with the flag at 1.
        int ambiguous;
    } cases[] = {
        {"-autostart", "-autostart", 0},
        {"-autos", "-autostart", 0},
        {"-autol", "-autoload", 0},
        {"-auto", "-autostart", 1},
        {"+core", "+core", 0},
        {"-core", "-core", 0},
        {"+cor", "+core", 0},
        {"-cor", "-core", 0},
        {"+c", "+core", 0},
        // shared by "-moda" and "-modb", but "-mod" follows as a whole name
        {"-mod", "-mod", 0},
        {"-mo", "-moda", 1},
        // exact name registered before its longer relative
        {"-exact", "-exact", 0},
        {"-exac", "-exact", 1},
        // an exact row after a single prefix match still wins
        {"-long", "-long", 0},
        {"-longe", "-longer", 0},
        {"-AUTOSTART", nullptr, 0},
        {"-zzz", nullptr, 0},
        {"-autostartx", nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Starting at -1 shows whether the function wrote the flag at all; a name that is not
        // found must set it to 0 too.
        int ambiguous = -1;
        const CmdlineOption *found = cmdline_find_option(c.text, &ambiguous);
        if (c.expected) {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->name, c.expected);
        } else {
            EXPECT_EQ(found, nullptr);
        }
        EXPECT_EQ(ambiguous, c.ambiguous);
    }
}

TEST_F(Cmdline, RegistryKeepsItsOwnCopiesOfNames)
{
    char name[] = "-original";
    char setting[] = "TestInt";
    CmdlineOption rows[] = {set_row(name, setting, 1), end_row};
    ASSERT_EQ(cmdline_register_options(rows), 0);
    // The replacements are as long as the texts they overwrite, 9 and 7 characters, so they fit
    // the arrays. The rows still point here, so a registry that kept those pointers would now see
    // the new names.
    strcpy(name, "-changed!");
    strcpy(setting, "Nothing");

    const CmdlineOption *found = cmdline_find_option("-original", nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->resource_name, "TestInt");
    EXPECT_EQ(cmdline_find_option("-changed!", nullptr), nullptr);

    // Parsing takes the lookup one step further: 12 reaches test_int only if the copied setting
    // name is used as well.
    Args args({"nubo", "-original", "12"});
    EXPECT_EQ(cmdline_parse(&args.argc, args.argv()), 0);
    EXPECT_EQ(test_int, 12);
}

TEST_F(Cmdline, RegistryGrowsBeyondItsFirstCapacityInOrder)
{
    std::vector<std::string> names;
    for (int i = 0; i < 250; i++) {
        char buf[16];
        // Three digits make all the names equally long, so none is a prefix of another and each
        // full name is found without ambiguity.
        snprintf(buf, sizeof buf, "-opt%03d", i);
        names.push_back(buf);
    }
    std::vector<CmdlineOption> rows;
    for (auto &n : names) {
        // The rows point into the strings of names, so that vector is complete before the first
        // row is made; a later push_back could move the strings.
        rows.push_back(set_row(n.c_str(), "TestInt", 0, resource_value_int(1)));
    }
    // two tables, so growth happens both within one table and across tables
    std::vector<CmdlineOption> first(rows.begin(), rows.begin() + 150);
    std::vector<CmdlineOption> second(rows.begin() + 150, rows.end());
    register_rows(first);
    register_rows(second);

    for (auto &n : names) {
        int ambiguous = -1;
        const CmdlineOption *found = cmdline_find_option(n.c_str(), &ambiguous);
        ASSERT_NE(found, nullptr) << n;
        EXPECT_STREQ(found->name, n.c_str());
        EXPECT_EQ(ambiguous, 0);
    }
    int ambiguous = -1;
    // "-opt2" fits the fifty names from "-opt200" to "-opt249". Getting "-opt200" shows that the
    // order of registration survived the growth.
    const CmdlineOption *found = cmdline_find_option("-opt2", &ambiguous);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "-opt200");
    EXPECT_EQ(ambiguous, 1);
}

TEST_F(Cmdline, InitEmptiesTheRegistry)
{
    register_rows({set_row("-int", "TestInt", 1)});
    ASSERT_NE(cmdline_find_option("-int", nullptr), nullptr);
    ASSERT_EQ(cmdline_init(), 0);
    EXPECT_EQ(cmdline_find_option("-int", nullptr), nullptr);
}

// --- parsing

TEST_F(Cmdline, ParseErrorsGiveTheirMessages)
{
    register_parse_table();

    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"nubo", "-"}, "Invalid option '-'."},
        {{"nubo", "+"}, "Invalid option '+'."},
        {{"nubo", "-zzz"}, "Unknown option '-zzz'."},
        {{"nubo", "-int", "1", "+int"}, "Unknown option '+int'."},
        {{"nubo", "-auto", "x"}, "Option '-auto' is ambiguous."},
        {{"nubo", "-mo", "1"}, "Option '-mo' is ambiguous."},
        {{"nubo", "-autos"}, "Option '-autostart' requires a parameter."},
        {{"nubo", "-int"}, "Option '-int' requires a parameter."},
        {{"nubo", "-int", "-5"}, "Argument '-5' not valid for option `-int'."},
        {{"nubo", "-st", "bad"}, "Argument 'bad' not valid for option `-str'."},
        {{"nubo", "-nosuch", "x"}, "Argument 'x' not valid for option `-nosuchsetting'."},
        {{"nubo", "-negative"}, "Option '-negative' not valid."},
        {{"nubo", "-refuse"}, "Option '-refuse' not valid."},
        {{"nubo", "-weird"}, "Invalid type for option '-weird'."},
    };
    // Vector, capture and count are new for each case, so a message from an earlier case cannot
    // satisfy a later one. The messages differ in the name they show: "-autos" without a parameter
    // is reported as "-autostart", the ambiguous "-auto" as it was typed.
    for (auto &c : cases) {
        std::string joined;
        for (auto &a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        Args args(c.args);
        int argc_before = args.argc;
        test::DebugCapture capture;
        EXPECT_EQ(cmdline_parse(&args.argc, args.argv()), -1);
        EXPECT_NE(capture.joined().find(c.message), std::string::npos) << capture.joined();
        // A failed parse leaves the count as it was; it drops to the number of remaining arguments
        // on success only.
        EXPECT_EQ(args.argc, argc_before);
    }
}

TEST_F(Cmdline, OutsideTextInMessagesIsNotAFormat)
{
    register_parse_table();
    // Used as a format string, this text would make the printing code fetch arguments that were
    // not passed, and %n would even write through one. The message must show it character by
    // character.
    Args args({"nubo", "-%s%n%x"});
    test::DebugCapture capture;
    EXPECT_EQ(cmdline_parse(&args.argc, args.argv()), -1);
    EXPECT_NE(capture.joined().find("Unknown option '-%s%n%x'."), std::string::npos)
        << capture.joined();
}

TEST_F(Cmdline, OptionsTakeEffectInTheOrderGiven)
{
    register_parse_table();

    // TestInt goes through 3, 0 and 9, and TestStr through "text" and "game.d64", so the last
    // option wins in both. "-flag" stands before another option to show that it does not swallow
    // the next word as its argument.
    Args args({"nubo", "-int", "3", "-call", "first", "-zero", "-flag", "-call", "second", "-int",
               "9", "-str", "text", "-autos", "game.d64"});
    ASSERT_EQ(cmdline_parse(&args.argc, args.argv()), 0);
    EXPECT_EQ(test_int, 9);
    EXPECT_STREQ(test_str, "game.d64");
    EXPECT_EQ(args.argc, 0);

    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].argument, "first");
    EXPECT_EQ(calls[1].argument, "(null)");
    EXPECT_EQ(calls[2].argument, "second");
    for (auto &c : calls) {
        EXPECT_EQ(c.param, &call_param_marker);
    }

    // The same two settings of TestInt in the other order end at 0, so the row's value really is
    // stored when its turn comes.
    Args later({"nubo", "-int", "9", "-zero"});
    ASSERT_EQ(cmdline_parse(&later.argc, later.argv()), 0);
    EXPECT_EQ(test_int, 0);
}

TEST_F(Cmdline, RemainingArgumentsMoveDownAndAreCounted)
{
    register_parse_table();

    struct Case {
        std::vector<std::string> args;
        // The expected arguments after the program name. argv[0] stays in place and is not
        // counted, so "nubo -int 2 prog.d64 extra" ends with argc 2 and "prog.d64" in argv[1].
        std::vector<std::string> remaining;
        int expected_int;
    } cases[] = {
        {{"nubo"}, {}, 0},
        {{"nubo", "-int", "2"}, {}, 2},
        {{"nubo", "-int", "2", "prog.d64", "extra"}, {"prog.d64", "extra"}, 2},
        // the first free argument ends the options
        {{"nubo", "prog.d64", "-int", "5"}, {"prog.d64", "-int", "5"}, 0},
        // "--" is dropped and what follows is never an option
        {{"nubo", "-int", "4", "--", "-x", "file"}, {"-x", "file"}, 4},
        {{"nubo", "--", "-int", "7"}, {"-int", "7"}, 0},
        {{"nubo", "-int", "4", "--"}, {}, 4},
        {{"nubo", "--anything", "-"}, {"-"}, 0},
        {{"nubo", "+-", "x"}, {"x"}, 0},
    };
    for (auto &c : cases) {
        std::string joined;
        for (auto &a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        // SetUp runs once for the whole table, so the value left by the case before has to be
        // cleared here.
        test_int = 0;
        Args args(c.args);
        ASSERT_EQ(cmdline_parse(&args.argc, args.argv()), 0);
        ASSERT_EQ(args.argc, static_cast<int>(c.remaining.size()));
        EXPECT_STREQ(args.argv()[0], "nubo");
        for (size_t i = 0; i < c.remaining.size(); i++) {
            EXPECT_EQ(args.argv()[1 + i], c.remaining[i]);
        }
        EXPECT_EQ(test_int, c.expected_int);
    }
}

// --- help

const char expected_listing[] =
    "-logfile <name>\n\tSpecify log file name\n"
    "-default\n\tRestore default (factory) settings\n"
    "-directory\n\tDefine search path to locate system files\n"
    "-lang <iso language code>\n\tSpecify the iso code of the language\n"
    "-bare\n\t\n"
    "\n";

void register_help_table()
{
    // Zero as a text number means no text, so "-bare" gives its name, a line break, a tab and an
    // empty description.
    const CmdlineOption rows[] = {
        {"-logfile", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "TestStr", 0, TEXT_NAME_PARAM,
         TEXT_SPECIFY_LOG_FILE_NAME},
        // a parameter text without an argument is not shown
        {"-default", CMDLINE_CALL_FUNCTION, 0, record_call, nullptr, nullptr, 0, TEXT_NAME_PARAM,
         TEXT_RESTORE_DEFAULT_SETTINGS},
        // an argument without a parameter text shows only the name
        {"-directory", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "TestStr", 0, 0,
         TEXT_DEFINE_SYSFILE_SEARCH_PATH},
        {"-lang", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "TestStr", 0,
         TEXT_ISO_LANGUAGE_CODE_PARAM, TEXT_SPECIFY_LANGUAGE},
        {"-bare", CMDLINE_CALL_FUNCTION, 0, record_call, nullptr, nullptr, 0, 0, 0},
        end_row,
    };
    ASSERT_EQ(cmdline_register_options(rows), 0);
}

TEST_F(Cmdline, OptionsTextListsEveryRowInOrder)
{
    register_help_table();
    char *text = cmdline_options_text();
    ASSERT_NE(text, nullptr);
    // The string form opens with a line break of its own before the first row, which the shared
    // listing leaves out.
    EXPECT_EQ(std::string(text), std::string("\n") + expected_listing);
    mem_free(text);
}

TEST_F(Cmdline, OptionsTextOfAnEmptyRegistry)
{
    char *text = cmdline_options_text();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "\n\n");
    mem_free(text);
}

TEST_F(Cmdline, ShowHelpPrintsTheListingOnStandardOutput)
{
    register_help_table();
    test::TempDir dir;
    std::string path = dir.file("stdout.txt");

    // Output still buffered from before would otherwise land in the test's file once the
    // descriptor is switched.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_GE(dup2(fd, STDOUT_FILENO), 0);
    // After dup2 the standard descriptor refers to the file by itself, so the first one is no
    // longer needed.
    close(fd);
    cmdline_show_help(nullptr);
    // The listing must leave the buffer while the descriptor still points at the file; flushed
    // after the next line, it would go to the real output.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    EXPECT_EQ(test::read_file(path),
              std::string("\nAvailable command-line options:\n\n") + expected_listing);
}

} // namespace
