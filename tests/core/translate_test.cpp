/*
 * Checks how message ids become text, and how the chosen language and code page steer that. Ids
 * from 0x10001 up come in groups of eight, one id per language; the first id of a group is looked
 * up, and the current language picks the stored text, a UTF-8 translation or the English fallback.
 * The `Translate` fixture brings up resources, then the command line, then the translate module,
 * and takes them down in reverse. The language index and the "Language" resource are shared state,
 * so tests first set another language to make a change visible. The `Langres` tests cover the
 * conversion to UTF-8, its memory rules and the host strings without the fixture.
 */
#include "core/translate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "tests/support/testsupport.h"
#include "ui/langres.h"

namespace {

// Hands the converted text back as a std::string and frees the heap buffer, so callers have
// nothing to release. A null result is recorded as a failure but becomes an empty string, which
// lets the calling test go on.
std::string convert(const char *text, int codepage)
{
    char *converted = langres_codepage_convert(text, codepage);
    EXPECT_NE(converted, nullptr);
    std::string result = converted ? converted : "";
    mem_free(converted);
    return result;
}

// The English text of a group as the host shows it.
std::string english(int group)
{
    // Language 0 is English, and its stored texts are in ISO-8859-1. They have to be converted
    // before they can be compared with what `translate_text()` returns, which is UTF-8.
    return convert(translate_builtin_stored_text(group, 0), CODEPAGE_ISO_8859_1);
}

class Translate : public ::testing::Test {
protected:
    // The translate module registers a resource and an option, so both registries have to exist
    // first. When one of these assertions fails, gtest skips the test body but still runs
    // `TearDown()`.
    void SetUp() override
    {
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(translate_resources_init(), 0);
        ASSERT_EQ(translate_cmdline_options_init(), 0);
    }
    void TearDown() override
    {
        translate_shutdown();
        cmdline_shutdown();
        resources_shutdown();
    }

    // Copies the value, so the result stays valid after a later set replaces the resource's
    // string. A null value turns into "(null)", which matches no language code and so fails the
    // comparison readably.
    std::string language_setting()
    {
        const char *value = nullptr;
        EXPECT_EQ(resources_get_string("Language", &value), 0);
        return value ? value : "(null)";
    }
};

// --- ids

TEST(TranslateIds, GroupsHaveOneIdPerLanguage)
{
    // The expected ids rise by eight from 0x10001. Group 1, for example, gives 0x10001 + 8 =
    // 0x10009. The enum constant and `text_group_id()` have to agree, because the other tests
    // reach ids through either one.
    struct Case {
        int id;
        int group;
        int expected;
    } cases[] = {
        {TEXT_NAME_PARAM, TEXT_NAME_PARAM_GROUP, 0x10001},
        {TEXT_PATH_PARAM, TEXT_PATH_PARAM_GROUP, 0x10009},
        {TEXT_ISO_LANGUAGE_CODE_PARAM, TEXT_ISO_LANGUAGE_CODE_PARAM_GROUP, 0x10011},
        {TEXT_SHOW_HELP, TEXT_SHOW_HELP_GROUP, 0x10019},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.id, c.expected);
        EXPECT_EQ(text_group_id(c.group), c.expected);
    }
    // Fixes where the numbering starts; a group inserted in front would shift the ids after it.
    EXPECT_EQ(TEXT_NAME_PARAM_GROUP, 0);
    EXPECT_EQ(TEXT_PATH_PARAM_GROUP, 1);
}

// Null and an empty text mean different things here: null is an index out of range, while an empty
// text is a valid slot without a translation. The fallback test depends on that difference.
TEST(TranslateIds, StoredTextsHaveEnglishAndEmptyTranslations)
{
    EXPECT_STREQ(translate_builtin_stored_text(TEXT_NAME_PARAM_GROUP, 0), "<name>");
    EXPECT_STREQ(translate_builtin_stored_text(TEXT_SPECIFY_LANGUAGE_GROUP, 0),
                 "Specify the iso code of the language");
    for (int group = 0; group < TEXT_GROUP_COUNT; group++) {
        SCOPED_TRACE(group);
        const char *en = translate_builtin_stored_text(group, 0);
        ASSERT_NE(en, nullptr);
        EXPECT_NE(en[0], '\0');
        for (int language = 1; language < TRANSLATE_LANGUAGES; language++) {
            EXPECT_NE(translate_builtin_stored_text(group, language), nullptr);
        }
    }
    // One step outside each end of both ranges: group -1 and TEXT_GROUP_COUNT, language -1 and
    // TRANSLATE_LANGUAGES.
    EXPECT_EQ(translate_builtin_stored_text(-1, 0), nullptr);
    EXPECT_EQ(translate_builtin_stored_text(TEXT_GROUP_COUNT, 0), nullptr);
    EXPECT_EQ(translate_builtin_stored_text(0, TRANSLATE_LANGUAGES), nullptr);
    EXPECT_EQ(translate_builtin_stored_text(0, -1), nullptr);
}

TEST(TranslateIds, LanguageTable)
{
    // The position in these arrays is the language index used by the other tests, so "de" is 1 and
    // "sv" is 7. Only "hu" (3) and "pl" (6) use page 28592. The loop runs to TRANSLATE_LANGUAGES,
    // so a new language needs an entry in both arrays.
    const char *codes[] = {"en", "de", "fr", "hu", "it", "nl", "pl", "sv"};
    const int pages[] = {28591, 28591, 28591, 28592, 28591, 28591, 28592, 28591};
    for (int i = 0; i < TRANSLATE_LANGUAGES; i++) {
        EXPECT_STREQ(translate_language_codes[i], codes[i]);
        EXPECT_EQ(translate_language_codepages[i], pages[i]) << codes[i];
    }
}

// --- lookup

TEST(TranslateEarly, EnglishWorksBeforeTheTextsAreConverted)
{
    // No fixture here: the lookup has to work although this test has initialised neither the
    // resources nor the translate module.
    EXPECT_STREQ(translate_text(TEXT_SHOW_HELP),
                 "Show a list of the available options and exit normally");
    EXPECT_STREQ(translate_text(TEXT_NAME_PARAM), "<name>");
    EXPECT_STREQ(translate_text(TEXT_SHOW_HELP + 1), "");
}

TEST_F(Translate, LookupOfIds)
{
    // TEXT_SHOW_HELP is 0x10019, so + 7 is 0x10020, the last id of its own group, and - 1 is
    // 0x10018, the last id of the group before. Only id 0 gives null; the other ids without a text
    // give an empty string, so callers can print the result directly.
    struct Case {
        int id;
        const char *expected; // null: a null result
    } cases[] = {
        {0, nullptr},
        {TEXT_NAME_PARAM, "<name>"},
        {TEXT_SPECIFY_LOG_FILE_NAME, "Specify log file name"},
        {TEXT_FATAL_SIGNAL, "Received signal %d, exiting."},
        // the other ids of a group are never looked up
        {TEXT_SHOW_HELP + 1, ""},
        {TEXT_SHOW_HELP + 7, ""},
        {TEXT_SHOW_HELP - 1, ""},
        // past the last group
        {text_group_id(TEXT_GROUP_COUNT), ""},
        {0x7FFFFFFF, ""},
        // string-table ids: the window has no tables yet
        {0x10000, ""},
        {1, ""},
        {0xFFFF, ""},
        {-5, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const char *text = translate_text(c.id);
        // Null and an empty string have to be told apart, so the null case gets its own branch
        // instead of a string comparison.
        if (c.expected) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.expected);
        } else {
            EXPECT_EQ(text, nullptr);
        }
    }
}

// A text stored without a translation shows the user interface's UTF-8
// translation when it has one, else the English text.
TEST_F(Translate, UntranslatedTextsFallBackToEnglishInEveryLanguage)
{
    // English has a stored text in each group, so the pass for language 0 checks the setter and
    // the stored pointers and then leaves each group at the `continue`.
    for (int language = 0; language < TRANSLATE_LANGUAGES; language++) {
        SCOPED_TRACE(translate_language_codes[language]);
        ASSERT_EQ(resources_set_string("Language", translate_language_codes[language]), 0);
        ASSERT_EQ(translate_language_index(), language);
        for (int group = 0; group < TEXT_GROUP_COUNT; group++) {
            const char *stored = translate_builtin_stored_text(group, language);
            ASSERT_NE(stored, nullptr);
            if (stored[0] != '\0') {
                continue; // translated: covered by the conversion tests
            }
            const char *text = translate_text(text_group_id(group));
            ASSERT_NE(text, nullptr);
            // The interface translation is looked up by id, language and the English text in
            // UTF-8. Null means that there is none, and then the English text itself is what the
            // lookup must show.
            const char *translated =
                langres_builtin_translation(text_group_id(group), language, english(group).c_str());
            EXPECT_EQ(std::string(text), translated ? translated : english(group)) << "group " << group;
        }
    }
}

// --- the language

TEST_F(Translate, LanguageSettingFactoryValueIsEnglish)
{
    // Moves away from English first; otherwise the test would pass even if the reset did nothing.
    ASSERT_EQ(resources_set_string("Language", "de"), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    EXPECT_EQ(language_setting(), "en");
    EXPECT_EQ(translate_language_index(), 0);
}

// A code matches without regard to case but only as a whole: "DE" is stored as "de", while "deu",
// "d" and "de " are refused. A refusal still returns 0 and selects English, so success of the set
// says nothing about whether the code was known.
TEST_F(Translate, LanguageSetterAcceptsOnlyTableCodes)
{
    struct Case {
        const char *code;
        int index;
        const char *stored;
        bool refused; // said in the log, with what is used instead
    } cases[] = {
        {"de", 1, "de", false}, {"DE", 1, "de", false}, {"Pl", 6, "pl", false}, {"hU", 3, "hu", false},
        {"sv", 7, "sv", false}, {"en", 0, "en", false}, {"EN", 0, "en", false},
        {"xx", 0, "en", true},  {"ru", 0, "en", true},  {"deu", 0, "en", true}, {"d", 0, "en", true},
        {"", 0, "en", false},   {"de ", 0, "en", true}, {" d", 0, "en", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // start from another language so that a fall-back is visible
        ASSERT_EQ(resources_set_string("Language", "fr"), 0);
        ASSERT_EQ(translate_language_index(), 2);
        // Starts after the switch to "fr", so the captured lines come from the set under test
        // alone.
        test::DebugCapture capture;
        EXPECT_EQ(resources_set_string("Language", c.code), 0);
        EXPECT_EQ(translate_language_index(), c.index);
        EXPECT_EQ(language_setting(), c.stored);
        // The warning quotes the code exactly as it was given, with its case and blanks, and lists
        // the codes in table order.
        const std::string warning = std::string("***  Language `") + c.code +
                                    "' is not known (en, de, fr, hu, it, nl, pl, sv); using en.";
        if (c.refused) {
            EXPECT_EQ(capture.lines(), std::vector<std::string>{warning});
        } else {
            EXPECT_TRUE(capture.lines().empty()) << capture.joined();
        }
    }
}

// Calls the setter directly, since a null code is the case of interest. It selects English and
// also updates the resource, so index and setting stay in step.
TEST_F(Translate, SetterAlwaysSucceedsEvenWithoutACode)
{
    ASSERT_EQ(resources_set_string("Language", "nl"), 0);
    EXPECT_EQ(translate_set_language(nullptr, nullptr), 0);
    EXPECT_EQ(translate_language_index(), 0);
    EXPECT_EQ(language_setting(), "en");
}

// Takes the same path from the command line: `-lang` hands its argument to the setter, which folds
// "PL" to "pl" and turns the unknown "xy" into "en" without making the parse fail.
TEST_F(Translate, LangOptionSetsTheLanguage)
{
    struct Case {
        const char *code;
        int index;
        const char *stored;
    } cases[] = {
        {"PL", 6, "pl"},
        {"it", 4, "it"},
        {"xy", 0, "en"},
        {"english", 0, "en"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(resources_set_string("Language", "sv"), 0);
        // The parser takes an array of non-const `char *`, so the arguments live in writable
        // strings and are rebuilt for each case.
        std::string a0 = "nubo", a1 = "-lang", a2 = c.code;
        char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
        int argc = 3;
        ASSERT_EQ(cmdline_parse(&argc, argv), 0);
        // The count goes from 3 to 0: the program name, the option and its argument are all
        // consumed.
        EXPECT_EQ(argc, 0);
        EXPECT_EQ(translate_language_index(), c.index);
        EXPECT_EQ(language_setting(), c.stored);
    }
}

// The fixture registers only the translate module's option, so the whole help text is one row:
// option and parameter, then a tab and the description. The returned text belongs to the caller
// and is released with `mem_free()`.
TEST_F(Translate, LangOptionHelpRow)
{
    char *text = cmdline_options_text();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "\n-lang <iso language code>\n\tSpecify the iso code of the language\n\n");
    mem_free(text);
}

// The earlier choice "hu" is overridden by the default, the same "en" that `langres_default()`
// returns below.
TEST_F(Translate, ApplyLanguageUsesTheHostDefault)
{
    ASSERT_EQ(resources_set_string("Language", "hu"), 0);
    translate_apply_language();
    EXPECT_EQ(translate_language_index(), 0);
    EXPECT_EQ(language_setting(), "en");
}

// Shuts down only the translate module while the resources stay up. The lookup afterwards has to
// manage without converted texts, as it does before initialisation.
TEST_F(Translate, ShutdownReturnsToEnglishAndTextsStillWork)
{
    ASSERT_EQ(resources_set_string("Language", "de"), 0);
    translate_shutdown();
    EXPECT_EQ(translate_language_index(), 0);
    EXPECT_STREQ(translate_text(TEXT_NAME_PARAM), "<name>");
    // a second shutdown (from TearDown) finds nothing left to free
}

// Neither a shutdown before the first init nor a second init in a row may fail, and lookups must
// still work after the repeated init.
TEST(TranslateLifecycle, InitTwiceAndShutdownWithoutInit)
{
    translate_shutdown();
    ASSERT_EQ(resources_init("C128"), 0);
    ASSERT_EQ(translate_resources_init(), 0);
    ASSERT_EQ(translate_resources_init(), 0);
    EXPECT_STREQ(translate_text(TEXT_PATH_PARAM), "<path>");
    translate_shutdown();
    resources_shutdown();
}

// --- code pages

TEST(Langres, CodepageConversionToUtf8)
{
    // In ISO-8859-1 a byte is its own code point, so 0xE9 becomes 0xC0 | (0xE9 >> 6) = 0xC3 and
    // 0x80 | (0xE9 & 0x3F) = 0xA9. ISO-8859-2 needs a table first: 0xB1 is U+0105, which gives
    // 0xC4 0x85. Literals are split before a "d" because it would otherwise be read as another hex
    // digit of the escape.
    struct Case {
        const char *text;
        int codepage;
        const char *expected;
    } cases[] = {
        {"", CODEPAGE_ISO_8859_1, ""},
        {"plain ASCII ~", CODEPAGE_ISO_8859_1, "plain ASCII ~"},
        {"caf\xE9", CODEPAGE_ISO_8859_1, "caf\xC3\xA9"},
        {"\x80\x9F\xA0\xFF", CODEPAGE_ISO_8859_1, "\xC2\x80\xC2\x9F\xC2\xA0\xC3\xBF"},
        {"\xD6sterreich", CODEPAGE_ISO_8859_1, "\xC3\x96sterreich"},
        {"", CODEPAGE_ISO_8859_2, ""},
        {"Text", CODEPAGE_ISO_8859_2, "Text"},
        {"\xB1", CODEPAGE_ISO_8859_2, "\xC4\x85"},      // U+0105
        {"\xA3", CODEPAGE_ISO_8859_2, "\xC5\x81"},      // U+0141
        {"\xF5", CODEPAGE_ISO_8859_2, "\xC5\x91"},      // U+0151
        {"\xFF", CODEPAGE_ISO_8859_2, "\xCB\x99"},      // U+02D9
        {"\xA0\xE9", CODEPAGE_ISO_8859_2, "\xC2\xA0\xC3\xA9"},
        {"\x9F", CODEPAGE_ISO_8859_2, "\xC2\x9F"},
        {"\xBD", CODEPAGE_ISO_8859_2, "\xCB\x9D"},      // U+02DD
        {"Gy\xF5r \xA3\xF3""d\xBC", CODEPAGE_ISO_8859_2, "Gy\xC5\x91r \xC5\x81\xC3\xB3""d\xC5\xBA"},
        // other code pages: copied unchanged
        {"caf\xE9", 437, "caf\xE9"},
        {"\xB1\xFF", 0, "\xB1\xFF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.codepage));
        EXPECT_EQ(convert(c.text, c.codepage), c.expected);
    }
}

// The result is a separate buffer even when no byte changes or the code page is not converted
// (1252), so the caller can free it in each case. The casts give the braced list a single element
// type, which the loop needs. Null in gives null out.
TEST(Langres, ConversionReturnsANewCopy)
{
    const char text[] = "abc";
    for (int codepage : {int(CODEPAGE_ISO_8859_1), int(CODEPAGE_ISO_8859_2), 1252}) {
        char *copy = langres_codepage_convert(text, codepage);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_STREQ(copy, "abc");
        mem_free(copy);
    }
    EXPECT_EQ(langres_codepage_convert(nullptr, CODEPAGE_ISO_8859_1), nullptr);
}

// Every byte of both code pages against the host's own converter.
TEST(Langres, CodepagesAgreeWithTheHostConverter)
{
    struct Page {
        int codepage;
        const char *name;
    } pages[] = {{CODEPAGE_ISO_8859_1, "ISO-8859-1"}, {CODEPAGE_ISO_8859_2, "ISO-8859-2"}};
    ASSERT_EQ(langres_load(), 0);
    for (const auto &page : pages) {
        iconv_t cd = iconv_open("UTF-8", page.name);
        // `iconv_open()` reports failure as -1 cast to its handle type. GTEST_SKIP returns from
        // the test at once, so the language resources are released before it.
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            langres_free();
            GTEST_SKIP() << "no host converter for " << page.name;
        }
        // Starts at 1 because a zero byte would end the input string.
        for (int byte = 1; byte < 256; byte++) {
            char in[2] = {static_cast<char>(byte), '\0'};
            char out[8] = {};
            // `iconv()` moves both pointers and counts the sizes down, so they are set up again
            // for each byte. One byte of the zeroed output is held back, which keeps the result
            // terminated.
            char *inp = in, *outp = out;
            size_t inleft = 1, outleft = sizeof out - 1;
            ASSERT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<size_t>(-1));
            EXPECT_EQ(convert(in, page.codepage), std::string(out))
                << page.name << " byte 0x" << std::hex << byte;
        }
        iconv_close(cd);
    }
    langres_free();
}

// Without string tables a lookup yields an empty string and a dialog id comes back unchanged. The
// second free checks that releasing twice is allowed.
TEST(Langres, StringTablesAreEmptyForNow)
{
    ASSERT_EQ(langres_load(), 0);
    EXPECT_STREQ(langres_text(1), "");
    EXPECT_STREQ(langres_text(0xFFFF), "");
    EXPECT_EQ(langres_dialog_id(1234), 1234);
    EXPECT_STREQ(langres_default(), "en");
    langres_free();
    langres_free();
}

// Null passes through both calls, so callers need no check of their own. A copy made by
// `hoststr_dup()` goes back through `hoststr_free()`.
TEST(Langres, HostStringCopies)
{
    EXPECT_EQ(hoststr_dup(nullptr), nullptr);
    hoststr_free(nullptr);
    const char text[] = "host text";
    char *copy = hoststr_dup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    hoststr_free(copy);
}

} // namespace
