// The UI's text tables: every text in eight languages, translated formats
// with the English conversions, the resource-id tables.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/translate-texts.h"
#include "core/translate.h"
#include "tests/ui/uitest.h"
#include "ui/dlgmodel.h"
#include "ui/langres.h"

namespace {

// Checks that translated texts can replace the English ones: the tables are complete, their ids
// are unique, and lookups follow the Language setting. The format comparison is proved first on
// literal pairs, then applied to the UI texts, the core's translations and the string table. All
// tables share one column order with English at index 0. The UiLanguages tests switch the setting
// and read texts or ids back through the lookups.
TEST(UiTexts, FormatComparisonLooksAtEveryConversion)
{
    struct Case {
        const char *english;
        const char *translated;
        int matches;
    };
    // Texts with conversions are used as printf formats, where a changed order or type would read
    // the wrong argument. "100% schlicht" fails because "% s" is a valid conversion, a space flag
    // followed by s.
    const Case cases[] = {
        {"%s at %d%% speed, %d fps%s", "%s mit %d%% Geschwindigkeit, %d fps%s", 1},
        {"%s at %d%% speed, %d fps%s", "%s mit %d Geschwindigkeit, %d fps%s", 1}, // "%%" is no conversion
        {"%s at %d%% speed, %d fps%s", "%d at %s%% speed, %d fps%s", 0},          // order
        {"%s at %d%% speed, %d fps%s", "%s at %d%% speed, %d fps", 0},            // one missing
        {"Attached %s to device#%s", "%s an Gerät#%s", 1},
        {"Attached %s to device#%s", "%s an Gerät#%s%s", 0},                      // one more
        {"%03i", "%3i", 0},                                                       // flags count
        {"%2d: %.1f", "%2d: %.1f", 1},
        {"Recording\n%02d:%02d", "Aufnahme\n%02d:%02d", 1},
        {"plain", "schlicht", 1},
        {"plain", "100% schlicht", 0},                                            // a stray conversion
        {"plain", "100%% schlicht", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(langres_format_matches(c.english, c.translated), c.matches)
            << c.english << " / " << c.translated;
    }
}

TEST(UiTexts, EveryTextExistsInAllLanguagesWithTheEnglishConversions)
{
    // Same order as the columns of a table row; used here for the failure messages.
    static const char *const codes[] = {"en", "de", "fr", "hu", "it", "nl", "pl", "sv"};
    std::set<int> ids;
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(langres_table_size(), 0u);
    for (size_t i = 0; i < langres_table_size(); i++) {
        const char *texts[LANGRES_LANGUAGES];
        int id = langres_table_row(i, texts);
        // insert reports false in second when the id was already in the set.
        EXPECT_TRUE(ids.insert(id).second) << "id twice: " << id;
        for (int language = 0; language < LANGRES_LANGUAGES; language++) {
            EXPECT_STRNE(texts[language], "") << id << " has no " << codes[language] << " text";
            EXPECT_TRUE(langres_format_matches(texts[0], texts[language]))
                << id << " " << codes[language] << ": \"" << texts[language] << "\" vs \"" << texts[0] << "\"";
            // what the lookup gives is the stored translation itself
            EXPECT_STREQ(langres_text_in(id, language), texts[language]) << id << " " << codes[language];
        }
    }
}

TEST(UiTexts, EveryTextTheWindowShowsHasARow)
{
    const int shown[] = {
        IDS_NUBO_ERROR, IDS_NUBO_INFORMATION, IDS_NUBO_QUESTION, IDS_CANNOT_SAVE_SETTINGS,
        IDS_CANNOT_LOAD_SETTINGS, IDS_DEFAULTS_RESTORED, IDS_CANNOT_ATTACH_FILE, IDS_START_MONITOR,
        IDS_NUBO_CPU_JAM, IDS_EXTEND_TO_40_TRACK, IDS_DETACHED_DEVICE_S, IDS_ATTACHED_S_TO_DEVICE_S,
        IDS_DETACHED_TAPE, IDS_HISTORY_UNKNOWN_RELEASE, IDS_HISTORY_RECORDED_WITH_S, IDS_PAUSED, IDS_RESUMED,
        IDS_REALLY_EXIT, IDS_CANNOT_AUTOSTART_FILE, IDS_ATTACHED_TAPE_S, IDS_SETTINGS_SAVED,
        IDS_SETTINGS_LOADED, IDS_TITLE_FORMAT, IDS_TAPE, IDS_JOYSTICK, IDS_RECORDING_TIME, IDS_PLAYBACK_TIME,
        IDS_UNKNOWN, IDS_SAVE_SETTINGS_ON_EXIT, IDS_NEVER_SAVE_SETTINGS_ON_EXIT, IDS_CONFIRM_QUITING,
        IDS_NEVER_CONFIRM_QUITING, IDS_USE_ALL_CPU, IDS_USE_FIRST_CPU, IDS_SOUND_RECORDING_STOPPED,
        IDS_SPEED_STATUS, IDS_LOGGING_CONSOLE_OUTPUT, IDS_CONSOLE_LOG_FILES, IDS_APPEND_LOG,
        IDS_CANNOT_WRITE_LOG_FILE_S, IDS_BUTTON_YES, IDS_BUTTON_NO, IDS_BUTTON_OK,
    };
    // An id without a row gives the empty text, so a non-empty one proves that the row exists.
    for (int id : shown) {
        EXPECT_STRNE(langres_text_in(id, 0), "") << id;
    }
    // The arguments are the name, the speed, the frame rate and a suffix that may be empty, as in
    // "Test at 100% speed, 50 fps (warp)".
    EXPECT_STREQ(langres_text_in(IDS_TITLE_FORMAT, 0), "%s at %d%% speed, %d fps%s");
    EXPECT_STREQ(langres_text_in(IDS_REALLY_EXIT, 0),
                 "Do you really want to exit?\n\nAll the data present in the emulated RAM will be lost.");
    EXPECT_STREQ(langres_text_in(IDS_NUBO_ERROR, 0), "NUBO Error!");
}

TEST(UiTexts, UnknownIdGivesTheEmptyText)
{
    // The result is an empty string, not null, unlike langres_string, which gives null for an id
    // without a string.
    EXPECT_STREQ(langres_text_in(206, 0), "");
    EXPECT_STREQ(langres_text_in(999999, 3), "");
}

TEST(UiTexts, TextRowsAreTheirIdAndTheNextSevenBut845)
{
    int ids[LANGRES_LANGUAGES];
    // Row 1165 covers 1165 to 1172, one id for each language in column order.
    ASSERT_EQ(langres_text_ids(1165, ids), 0);
    for (int language = 0; language < LANGRES_LANGUAGES; language++) {
        EXPECT_EQ(ids[language], 1165 + language);
    }
    ASSERT_EQ(langres_text_ids(845, ids), 0);
    // 849 and 848 are swapped at indexes 3 and 4, so Hungarian and Italian can't be reached by
    // adding the language index to 845.
    const int expected[] = {845, 846, 847, 849, 848, 850, 851, 852};
    for (int language = 0; language < LANGRES_LANGUAGES; language++) {
        EXPECT_EQ(ids[language], expected[language]) << language;
    }
    // 846 is the German id inside row 845. A row is found by its English id alone.
    EXPECT_EQ(langres_text_ids(846, ids), -1);
}

// Adds nothing to the settings fixture but a suite name; each test starts with Language at its
// default.
class UiLanguages : public uitest::UiSettings {};

TEST_F(UiLanguages, MenuAndDialogIdsFollowTheLanguage)
{
    // No language has been set yet, and the ids come back unchanged.
    EXPECT_EQ(langres_dialog_id(109), 109);
    EXPECT_EQ(langres_dialog_id(395), 395);
    ASSERT_EQ(resources_set_string("Language", "hu"), 0);
    EXPECT_EQ(translate_resource_id(109), 112) << "the Hungarian menu";
    EXPECT_EQ(translate_resource_id(101), 104) << "the first row of 101 wins";
    EXPECT_EQ(translate_resource_id(7), 7) << "no row: the id itself";
    // The setting accepts an unknown code, and the lookup then falls back to the English ids.
    ASSERT_EQ(resources_set_string("Language", "xx"), 0);
    EXPECT_EQ(translate_resource_id(109), 109);
}

TEST_F(UiLanguages, TextsFollowTheLanguageSetting)
{
    struct Case {
        const char *code;
        const char *paused;
    };
    // "FR" shows that the case of the code doesn't matter, "zz" that an unknown one gives English.
    const Case cases[] = {{"en", "paused"}, {"de", "angehalten"}, {"FR", "en pause"}, {"sv", "pausad"},
                          {"zz", "paused"}};
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_string("Language", c.code), 0);
        EXPECT_STREQ(translate_text(IDS_PAUSED), c.paused) << c.code;
    }
}

TEST(UiHostStrings, CopyIsBoundedAndTerminated)
{
    char buffer[8];
    // Filled with x first, so that the zero expected in the last byte must come from the copy.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(hoststr_copy(buffer, "abc", sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[7], '\0') << "the rest is zero-filled";
    // Eleven characters are cut to seven plus the terminator. The result is the length stored, not
    // the length of the source.
    EXPECT_EQ(hoststr_copy(buffer, "abcdefghijk", sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "abcdefg");
    char *copy = hoststr_dup("text");
    EXPECT_STREQ(copy, "text");
    hoststr_free(copy);
    // Null passes through both calls: duplicating it gives null, and freeing it does nothing.
    EXPECT_EQ(hoststr_dup(nullptr), nullptr);
    hoststr_free(nullptr);
}

TEST(UiCoreTexts, EveryTranslationKeepsTheEnglishConversions)
{
    ASSERT_GE(langres_builtin_translation_count(), 200u);
    int rows = 0;
    for (int group = 0; group < TEXT_GROUP_COUNT; group++) {
        int id = text_group_id(group);
        const char *english = translate_builtin_stored_text(group, 0);
        ASSERT_NE(english, nullptr);
        int translated = 0;
        // Starts at 1 because English has no translation row and would give null.
        for (int language = 1; language < LANGRES_LANGUAGES; language++) {
            // The English text goes in because the lookup compares conversions. A translation that
            // doesn't match comes back as null, which leaves the count below seven and fails the
            // check after the loop.
            const char *text = langres_builtin_translation(id, language, english);
            if (text) {
                translated++;
                EXPECT_STRNE(text, "") << id;
                EXPECT_TRUE(langres_format_matches(english, text)) << english << " / " << text;
            }
        }
        // a row translates into all seven languages or does not exist
        EXPECT_TRUE(translated == 0 || translated == 7) << english;
        // Adds 1 for a complete row and 0 otherwise.
        rows += translated == 7;
    }
    // Equal counts mean that no translation row carries an id outside the core's groups.
    EXPECT_EQ(static_cast<size_t>(rows), langres_builtin_translation_count())
        << "every row names a text of the core";
    // a translation with other conversions than the English text is not used
    EXPECT_EQ(langres_builtin_translation(TEXT_FATAL_SIGNAL, 1, "Received signal %s, exiting."), nullptr);
    EXPECT_STREQ(langres_builtin_translation(TEXT_FATAL_SIGNAL, 1, "Received signal %d, exiting."),
                 "Signal %d empfangen, beende.");
    EXPECT_EQ(langres_builtin_translation(TEXT_FATAL_SIGNAL, 0, "Received signal %d, exiting."), nullptr)
        << "English is the core's own";
}

TEST_F(UiLanguages, CoreTextsFollowTheLanguage)
{
    ASSERT_EQ(resources_set_string("Language", "de"), 0);
    // The same call serves the core's ids and the UI's own, such as IDS_PAUSED.
    EXPECT_STREQ(translate_text(TEXT_ENABLE_WARP_MODE), "Warp Modus aktivieren");
    ASSERT_EQ(resources_set_string("Language", "pl"), 0);
    EXPECT_STREQ(translate_text(TEXT_ENABLE_WARP_MODE), "Włącz tryb przyspieszony");
    ASSERT_EQ(resources_set_string("Language", "en"), 0);
    EXPECT_STREQ(translate_text(TEXT_ENABLE_WARP_MODE), "Enable warp mode");
}

} // namespace

// Unlike the UI texts, a string may lack a translation: an empty entry is allowed in every
// language but English, and the conversions are compared where there is text.
TEST(UiStrings, EveryStringIdStandsOnceInRangeWithTheEnglishConversions)
{
    std::set<int> ids;
    ASSERT_GT(langres_string_table_size(), 0u);
    for (size_t i = 0; i < langres_string_table_size(); i++) {
        const char *texts[LANGRES_LANGUAGES];
        int id = langres_string_row(i, texts);
        EXPECT_TRUE(ids.insert(id).second) << "string id twice: " << id;
        EXPECT_GE(id, 0);
        EXPECT_LT(id, LANGRES_STRING_IDS);
        EXPECT_STRNE(texts[0], "") << id << " has no English string";
        for (int language = 1; language < LANGRES_LANGUAGES; language++) {
            if (texts[language][0]) {
                EXPECT_TRUE(langres_format_matches(texts[0], texts[language]))
                    << id << " " << language << ": \"" << texts[language] << "\" vs \"" << texts[0] << "\"";
            }
        }
    }
}

TEST_F(UiLanguages, StringsFollowTheLanguageAndLoadABlockOnce)
{
    ASSERT_EQ(resources_set_string("Language", "de"), 0);
    // Loads are counted from here, after the language switch, so the first lookup may add at most
    // one.
    int before = langres_string_block_loads();
    EXPECT_STREQ(langres_string(3), "Abbrechen");
    int after_first = langres_string_block_loads();
    EXPECT_STREQ(langres_string(2), "OK");
    EXPECT_STREQ(langres_string(1), "Kein");
    EXPECT_EQ(langres_string_block_loads(), after_first) << "ids of one block load it once";
    EXPECT_LE(after_first - before, 1);
    // out of range and unset ids have no string
    EXPECT_EQ(langres_string(-1), nullptr);
    EXPECT_EQ(langres_string(LANGRES_STRING_IDS), nullptr);
    EXPECT_EQ(langres_string(0), nullptr);
    ASSERT_EQ(resources_set_string("Language", "en"), 0);
    // Id 3 was read in German above, so a block kept from then must not answer for English.
    EXPECT_STREQ(langres_string(3), "Cancel");
    // the dialog model reads string-table ids beside the UI text ids
    EXPECT_STREQ(dlgmodel_text(LANGRES_STR(3)), "Cancel");
    EXPECT_STREQ(dlgmodel_text(IDS_PAUSED), "paused");
}
