// The ROM settings sheet (command 271) without a display, the user played by
// the dialogs' test driver over the settings registry: the source radio
// enables the archive or the file controls, the archive's configurations
// show sorted with the active one selected, Apply / New / Delete work on the
// archive, load and save failures say so, the romset dialogs write the
// "Romset" flags at OK only, the ROM pages write their names when left and
// a browse button's selector is titled with the row's name; a name that
// names no file is said, refused and not written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "core/romset.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uitest.h"
#include "ui/dlg-rom.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/inputdlg.h"
#include "ui/mainwin.h"

namespace {

// The user: what it does in each sheet the dialog opens, in order.
std::vector<std::function<int(DlgSheet *)>> users;
// Index of the next step in users. play() moves it on and run() compares it with the number of
// steps, so a sheet that never opened is noticed as well as one too many.
size_t user_at;

// Called for each sheet, and again for the same sheet after an OK the dialog refused, so a refused
// OK uses up two steps.
int play(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    if (user_at >= users.size()) {
        ADD_FAILURE() << "a sheet more than the test expected";
        // Cancel closes the unexpected sheet and keeps users from being read past its end.
        return DLGVIEW_CANCEL;
    }
    // user_at moves on before the step runs. A step may press a button that opens another dialog,
    // as the romset dialogs test does, and the nested call to play() must then find the following
    // step.
    return users[user_at++](sheet);
}

// Texts of the message boxes in the order they came up; an empty list at the end of a test means
// that nothing was reported.
std::vector<std::string> boxes;
int box_answer(const char *text, const char *caption, int type)
{
    (void)caption;
    (void)type;
    boxes.push_back(text ? text : "");
    return MAINWIN_ANSWER_OK;
}

std::vector<std::string> selector_titles;
std::string selector_path;
// Stands in for the file selector: notes the title it was asked with and answers selector_path at
// once.
std::string choose(const FileselQuestion &question, int *autostart_index)
{
    (void)autostart_index;
    selector_titles.push_back(question.title ? question.title : "");
    return selector_path;
}

std::string typed_name;
int input_calls;
// Plays a user who confirms the input dialog whatever typed_name holds, the empty name too.
int type_name(InputdlgRequest *request)
{
    input_calls++;
    request->text = typed_name;
    return 1;
}

// The ROM file settings of the table and their flags, as the machine
// registers them: "ChargenDEName" has no flag under the name its dialog
// forms.
char *rom_names[32];
// Slot n of both arrays belongs to entry n of dlgrom_c128_roms, so that table must not have more
// than 32 entries.
int rom_flags[32];

// param is the address of the slot. The old text is freed and a copy stored, so the slot owns its
// string until the next write or TearDown; null is kept as an empty string.
int set_name(const char *value, void *param)
{
    char **slot = static_cast<char **>(param);
    mem_free(*slot);
    *slot = str_dup(value ? value : "");
    return 0;
}

int set_flag(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// The int declarations hold c_str() pointers into these strings, so the vector sits at file scope,
// outlives SetUp, and must not change while the settings are registered.
std::vector<std::string> flag_names;

class RomDialog : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        ASSERT_EQ(romset_resources_init(), 0);
        std::vector<ResourceStringDecl> strings;
        std::vector<ResourceIntDecl> ints;
        flag_names.clear();
        int n = 0;
        // Strings first, and with them all the flag names. The ints follow in a second loop
        // because a push_back could still move the strings in flag_names and leave c_str()
        // pointers taken earlier dangling.
        for (const UiRomEntry *e = dlgrom_c128_roms; e->name; e++, n++) {
            strings.push_back({e->setting, "", RES_EVENT_NONE, nullptr, &rom_names[n], set_name, &rom_names[n]});
            flag_names.push_back(std::string("Romset") + e->setting);
        }
        // A row with a null name ends the table for the registry; the int table ends the same way.
        strings.push_back({nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr});
        n = 0;
        for (const UiRomEntry *e = dlgrom_c128_roms; e->name; e++, n++) {
            // The entry is left out but n still counts it, so the flags after it keep their slots.
            if (std::string(e->setting) != "ChargenDEName") {
                ints.push_back({flag_names[static_cast<size_t>(n)].c_str(), 0, RES_EVENT_NONE, 0, &rom_flags[n],
                                set_flag, &rom_flags[n]});
            }
        }
        ints.push_back({nullptr, 0, 0, 0, nullptr, nullptr, nullptr});
        ASSERT_EQ(resources_register_string(strings.data()), 0);
        ASSERT_EQ(resources_register_int(ints.data()), 0);
        // The flag array outlives a test; the defaults bring its values back to 0 before each one.
        ASSERT_EQ(resources_set_defaults(), 0);
        romset_init();
        romset_archive_clear();
        users.clear();
        user_at = 0;
        boxes.clear();
        selector_titles.clear();
        selector_path.clear();
        input_calls = 0;
        dlgview_set_test_driver(play);
        mainwin_set_box_answer(box_answer);
        filesel_set_test_answer(choose);
        inputdlg_set_test_answer(type_name);
    }
    void TearDown() override
    {
        // The hooks come off first, so nothing in the rest of the tear-down can reach this test's
        // functions.
        dlgview_set_test_driver(nullptr);
        mainwin_set_box_answer(nullptr);
        filesel_set_test_answer(nullptr);
        inputdlg_set_test_answer(nullptr);
        romset_archive_clear();
        romset_resources_shutdown();
        uitest::UiSettings::TearDown();
        // Freed only after the registry is torn down, since its declarations point at these slots.
        // Null afterwards, because set_name() frees what it finds there in the next test.
        for (char *&p : rom_names) {
            mem_free(p);
            p = nullptr;
        }
    }

    // Runs command 271 with the users; all of them must have run.
    void run(std::vector<std::function<int(DlgSheet *)>> steps)
    {
        users = std::move(steps);
        user_at = 0;
        // The dialog runs to its end inside this call, so locals the steps captured by reference
        // are still alive while they run.
        mainwin_command(271, 0, nullptr);
        EXPECT_EQ(user_at, users.size()) << "the sheets the test expected";
    }

    static std::string text(const char *name)
    {
        const char *value = nullptr;
        EXPECT_EQ(resources_get_string(name, &value), 0) << name;
        return value ? value : "";
    }
    static int get(const char *name)
    {
        int value = -1;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }

    test::TempDir dir_;
};

TEST_F(RomDialog, SourceChoiceEnablesItsControlsAndTheTextFollowsIt)
{
    struct Case {
        const char *what;
        int source;      // "RomsetSourceFile" before
        int choose;      // radio entry the user picks (-1: none)
        int answer;
        int archive_on;  // controls 546-553 enabled after the user's choice
        int source_after;
    } cases[] = {
        {"file chosen: archive controls off", 1, -1, DLGVIEW_OK, 0, 1},
        {"archive chosen", 0, -1, DLGVIEW_OK, 1, 0},
        {"switched to the file and OK", 0, 1, DLGVIEW_OK, 0, 1},
        {"switched to the archive and Cancel: written when the page was left", 1, 0, DLGVIEW_CANCEL, 1, 0},
    };
    // With this flag on and a name set, the ROM set has exactly one line to show, which the text
    // is compared with below.
    ASSERT_EQ(resources_set_int("RomsetKernalIntName", 1), 0);
    ASSERT_EQ(resources_set_string("KernalIntName", "kernal.bin"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(resources_set_int("RomsetSourceFile", c.source), 0);
        std::vector<int> enabled;
        std::string shown;
        run({[&](DlgSheet *sheet) {
            EXPECT_EQ(sheet->current, 0) << "it opens on the romset page";
            DlgPage *page = dlgsheet_page(sheet, 0);
            EXPECT_EQ(dlgpage_index(page, DLGROM_SOURCE), c.source);
            if (c.choose >= 0) {
                dlgpage_choose(page, DLGROM_SOURCE, c.choose);
            }
            // Walks the ids from the first archive control to the last file control, which relies
            // on them being consecutive: 546 to 557, twelve in all.
            for (int id = DLGROM_ARCHIVE_NAME; id <= DLGROM_FILE_SAVE; id++) {
                enabled.push_back(dlgpage_enabled(page, id));
            }
            shown = dlgpage_text(page, DLGROM_TEXT);
            // Cancel alone would not write the choice. Going to another page first leaves the
            // romset page, which writes it: in the last case source 1 becomes 0 although the sheet
            // is cancelled.
            if (c.answer == DLGVIEW_CANCEL) {
                dlgsheet_select(sheet, 1); // the romset page writes when left
            }
            return c.answer;
        }});
        // Guards the indexing below: 0-7 are the archive's controls 546-553, 8-11 the file's
        // 554-557, and the two groups must be in opposite states.
        ASSERT_EQ(enabled.size(), 12u);
        for (size_t i = 0; i < 8; i++) {
            EXPECT_EQ(enabled[i], c.archive_on) << 546 + i;
        }
        for (size_t i = 8; i < 12; i++) {
            EXPECT_EQ(enabled[i], !c.archive_on) << 546 + i;
        }
        if (c.archive_on) {
            EXPECT_EQ(shown, "") << "an empty archive";
        } else {
            EXPECT_EQ(shown, "KernalIntName=\"kernal.bin\"\n") << "the ROM set's settings";
        }
        EXPECT_EQ(get("RomsetSourceFile"), c.source_after);
    }
}

TEST_F(RomDialog, ArchiveConfigurationsShowSortedAndApplyNewDeleteWork)
{
    std::string archive = dir_.file("sets.yra");
    // b stands before a in the file, so a list that kept the file's order would fail the check for
    // sorting.
    test::write_file(archive, "b\r\n{\r\n\tKernalIntName=\"kb\"\r\n}\r\n"
                              "a\r\n{\r\n\tKernalIntName=\"ka\"\r\n}\r\n");
    ASSERT_EQ(resources_set_int("RomsetSourceFile", 0), 0);
    ASSERT_EQ(resources_set_string("RomsetArchiveActive", "b"), 0);
    ASSERT_EQ(resources_set_string("KernalIntName", "start"), 0);
    std::vector<std::string> loaded, after_new, after_delete;
    // -2 cannot be mistaken for the -1 that a list without a selection gives.
    int selected = -2, selected_after_new = -2;
    std::string text_after_load;
    typed_name = "";
    run({[&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        // Load takes the name from the field, so the text has to be there first.
        dlgpage_set_text(page, DLGROM_ARCHIVE_NAME, archive);
        dlgpage_press(page, DLGROM_ARCHIVE_LOAD);
        loaded = dlgpage_state(page, DLGROM_CONFIG_LIST)->entries;
        selected = dlgpage_index(page, DLGROM_CONFIG_LIST);
        text_after_load = dlgpage_text(page, DLGROM_TEXT);
        // "a" applied
        dlgpage_choose(page, DLGROM_CONFIG_LIST, 0);
        // Position 0 is a after sorting; Apply writes its settings, so KernalIntName goes from
        // "start" to "ka".
        dlgpage_press(page, DLGROM_CONFIG_APPLY);
        // a new configuration "C", then one with an empty name
        typed_name = "C";
        dlgpage_press(page, DLGROM_CONFIG_NEW);
        typed_name = "";
        dlgpage_press(page, DLGROM_CONFIG_NEW);
        after_new = dlgpage_state(page, DLGROM_CONFIG_LIST)->entries;
        selected_after_new = dlgpage_index(page, DLGROM_CONFIG_LIST);
        // "b" deleted
        int b = -1;
        // Looked up by name because the new entry may have shifted the positions; here b is found
        // at 1.
        for (size_t i = 0; i < after_new.size(); i++) {
            if (after_new[i] == "b") {
                b = static_cast<int>(i);
            }
        }
        dlgpage_choose(page, DLGROM_CONFIG_LIST, b);
        dlgpage_press(page, DLGROM_CONFIG_DELETE);
        after_delete = dlgpage_state(page, DLGROM_CONFIG_LIST)->entries;
        return DLGVIEW_OK;
    }});
    EXPECT_EQ(loaded, (std::vector<std::string>{"a", "b"})) << "sorted";
    EXPECT_EQ(selected, 1) << "the active configuration b";
    EXPECT_NE(text_after_load.find("KernalIntName=\"ka\""), std::string::npos) << text_after_load;
    EXPECT_EQ(text("KernalIntName"), "ka") << "Apply selected a";
    EXPECT_EQ(input_calls, 2);
    // the empty name is passed on, and the archive takes no entry it could not read back
    EXPECT_EQ(after_new, (std::vector<std::string>{"a", "b", "C"})) << "sorted without regard to case";
    EXPECT_EQ(romset_archive_count(), 2) << "b deleted";
    EXPECT_EQ(after_delete, (std::vector<std::string>{"a", "C"}));
    EXPECT_EQ(text("RomsetArchiveName"), archive) << "written when the page was left at OK";
    EXPECT_TRUE(boxes.empty());
    (void)selected_after_new;
}

TEST_F(RomDialog, WithoutASelectionApplyAndDeleteDoNothingAndFailuresSaySo)
{
    ASSERT_EQ(resources_set_int("RomsetSourceFile", 0), 0);
    // The folder does not exist, so reading fails and so does saving, which could otherwise create
    // the file.
    std::string missing = dir_.file("no-such-folder/x.yra");
    int count_after = -1;
    run({[&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        EXPECT_EQ(dlgpage_index(page, DLGROM_CONFIG_LIST), -1);
        // Nothing is selected, so neither button may change the archive or raise a message; boxes
        // below holds just the four failures that follow.
        dlgpage_press(page, DLGROM_CONFIG_APPLY);
        dlgpage_press(page, DLGROM_CONFIG_DELETE);
        count_after = romset_archive_count();
        dlgpage_set_text(page, DLGROM_ARCHIVE_NAME, missing);
        dlgpage_press(page, DLGROM_ARCHIVE_LOAD);
        dlgpage_press(page, DLGROM_ARCHIVE_SAVE);
        // Makes the file the source, as its controls are off while the archive is chosen.
        dlgpage_choose(page, DLGROM_SOURCE, 1);
        dlgpage_set_text(page, DLGROM_FILE_NAME, dir_.file("no-such-folder/x.yrs"));
        dlgpage_press(page, DLGROM_FILE_LOAD);
        dlgpage_press(page, DLGROM_FILE_SAVE);
        return DLGVIEW_CANCEL;
    }});
    EXPECT_EQ(count_after, 0);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Cannot load romset archive!", "Cannot save romset archive!",
                                               "Cannot load romset file!", "Cannot save romset file!"}));
}

TEST_F(RomDialog, RomsetFileSavedAndLoadedThroughThePage)
{
    ASSERT_EQ(resources_set_int("RomsetSourceFile", 1), 0);
    // The romset records the names whose flag is on. BasicHiName is the only one here, which is
    // why the shown text is a single line.
    ASSERT_EQ(resources_set_int("RomsetBasicHiName", 1), 0);
    ASSERT_EQ(resources_set_string("BasicHiName", "hi.bin"), 0);
    std::string file = dir_.file("mine.yrs");
    std::string shown;
    run({[&](DlgSheet *sheet) {
        DlgPage *page = dlgsheet_page(sheet, 0);
        dlgpage_set_text(page, DLGROM_FILE_NAME, file);
        dlgpage_press(page, DLGROM_FILE_SAVE);
        // Changed behind the dialog between save and load, so finding "hi.bin" again shows that
        // Load really set it from the file.
        resources_set_string("BasicHiName", "other.bin");
        dlgpage_press(page, DLGROM_FILE_LOAD);
        shown = dlgpage_text(page, DLGROM_TEXT);
        return DLGVIEW_OK;
    }});
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(test::read_file(file).find("BasicHiName=\"hi.bin\""), std::string::npos);
    EXPECT_EQ(text("BasicHiName"), "hi.bin") << "the loaded set";
    EXPECT_EQ(shown, "BasicHiName=\"hi.bin\"\n");
    EXPECT_EQ(text("RomsetFileName"), file);
}

TEST_F(RomDialog, RomsetDialogsWriteTheFlagsAtOkOnly)
{
    struct Case {
        const char *what;
        int button;
        int box;         // the check box the user sets
        const char *flag;
        int answer;
        int flag_after;
    } cases[] = {
        {"computer, OK", DLGROM_COMPUTER_SET, 415, "RomsetKernalIntName", DLGVIEW_OK, 1},
        {"computer, Cancel", DLGROM_COMPUTER_SET, 429, "RomsetBasic64Name", DLGVIEW_CANCEL, 0},
        {"drive, OK", DLGROM_DRIVE_SET, 537, "RomsetDosName1571cr", DLGVIEW_OK, 1},
        {"drive, close box", DLGROM_DRIVE_SET, 543, "RomsetDosName1001", DLGVIEW_CLOSE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> ids;
        int german_enabled = -1;
        std::string label;
        // Two steps: the first presses the button on the romset page, the second plays the dialog
        // it opens. The outer sheet is then cancelled, and the flag written by the inner OK must
        // survive that.
        run({[&](DlgSheet *sheet) {
                 dlgpage_press(dlgsheet_page(sheet, 0), c.button);
                 return DLGVIEW_CANCEL;
             },
             [&](DlgSheet *sheet) {
                 DlgPage *page = dlgsheet_page(sheet, 0);
                 for (const DlgControl *row = page->desc->controls; row->kind != DLG_END; row++) {
                     if (row->kind == DLG_CHECK) {
                         ids.push_back(row->id);
                     }
                     if (row->id == c.box) {
                         label = dlgmodel_row_text(row);
                     }
                 }
                 // Read in both dialogs but checked for the computer one alone, where SetUp
                 // registered no flag for "ChargenDEName".
                 german_enabled = dlgpage_enabled(page, 425);
                 EXPECT_EQ(dlgpage_index(page, c.box), 0);
                 dlgpage_set_check(page, c.box, 1);
                 return c.answer;
             }});
        EXPECT_EQ(get(c.flag), c.flag_after);
        if (c.button == DLGROM_COMPUTER_SET) {
            EXPECT_EQ(ids.size(), 15u);
            EXPECT_EQ(ids.front(), 415);
            EXPECT_EQ(ids.back(), 429);
            EXPECT_EQ(german_enabled, 0) << "no flag of that name: the set cannot record it";
        } else {
            EXPECT_EQ(ids, (std::vector<int>{532, 533, 535, 536, 537, 538, 539, 540, 541, 542, 543}));
        }
        // Off again, so the next case finds its boxes unchecked.
        resources_set_int(c.flag, 0);
    }
}

TEST_F(RomDialog, RomPagesWriteTheirNamesWhenLeftAndBrowseIsTitledWithTheRow)
{
    // The files have to exist, as a page does not write a new name that names no file.
    for (const char *name : {"new-kernal", "basichi.bin", "new-dos", "dos1001.bin"}) {
        test::write_file(dir_.file(name), "rom");
    }
    ASSERT_EQ(resources_set_string("KernalIntName", "old-kernal"), 0);
    ASSERT_EQ(resources_set_string("DosName1541", "old-dos"), 0);
    selector_path = dir_.file("basichi.bin");
    std::string shown_kernal, browsed;
    std::vector<std::string> labels;
    run({[&](DlgSheet *sheet) {
        dlgsheet_select(sheet, 1);
        DlgPage *computer = dlgsheet_page(sheet, 1);
        shown_kernal = dlgpage_text(computer, 385);
        for (const DlgControl *row = computer->desc->controls; row->kind != DLG_END; row++) {
            if (row->kind == DLG_STRING) {
                labels.push_back(dlgmodel_row_text(row));
            }
        }
        dlgpage_set_text(computer, 385, dir_.file("new-kernal"));
        dlgpage_press(computer, 402); // "Basic HI"'s browse
        browsed = dlgpage_text(computer, 401);
        // Going to page 2 leaves page 1 and writes both names changed there, the typed one and the
        // browsed one.
        dlgsheet_select(sheet, 2);
        dlgpage_set_text(dlgsheet_page(sheet, 2), 508, dir_.file("new-dos"));
        return DLGVIEW_CANCEL; // the drive page was not left
    }});
    EXPECT_EQ(shown_kernal, "old-kernal");
    ASSERT_EQ(labels.size(), 15u);
    EXPECT_EQ(labels[5], "Norwegain Kernal");
    EXPECT_EQ(labels[14], "C64 mode Basic");
    // The title is built around the row's label, here "Basic HI"; the single entry shows the
    // selector was asked once.
    EXPECT_EQ(selector_titles, (std::vector<std::string>{"Load Basic HI ROM image"}));
    EXPECT_EQ(browsed, dir_.file("basichi.bin"));
    EXPECT_EQ(text("KernalIntName"), dir_.file("new-kernal")) << "written when the page was left, though cancelled";
    EXPECT_EQ(text("BasicHiName"), dir_.file("basichi.bin"));
    EXPECT_EQ(text("DosName1541"), "old-dos");
    EXPECT_TRUE(boxes.empty());

    // OK on the drive page writes it
    run({[&](DlgSheet *sheet) {
        // DosName1541 still holds "old-dos", for which the test made no file, yet one step must be
        // enough: this OK may not be refused for a name the user left alone.
        dlgsheet_select(sheet, 2);
        dlgpage_set_text(dlgsheet_page(sheet, 2), 530, dir_.file("dos1001.bin"));
        return DLGVIEW_OK;
    }});
    EXPECT_EQ(text("DosName1001"), dir_.file("dos1001.bin"));
}

TEST_F(RomDialog, ANameThatNamesNoFileIsSaidAndNotWritten)
{
    test::write_file(dir_.file("found.bin"), "rom");
    ASSERT_EQ(resources_set_string("KernalIntName", "old-kernal"), 0);
    ASSERT_EQ(resources_set_string("BasicLoName", "old-basic"), 0);
    int current_after_ok = -1;
    run({[&](DlgSheet *sheet) {
             dlgsheet_select(sheet, 1);
             DlgPage *computer = dlgsheet_page(sheet, 1);
             // One missing name beside a good one: the refused OK keeps both texts in the sheet,
             // so the second step corrects 385 alone and 399 is written with it.
             dlgpage_set_text(computer, 385, dir_.file("missing.bin"));
             dlgpage_set_text(computer, 399, dir_.file("found.bin"));
             return DLGVIEW_OK;
         },
         [&](DlgSheet *sheet) {
             // OK was refused: the sheet stays, on the page with the name
             current_after_ok = sheet->current;
             dlgpage_set_text(dlgsheet_page(sheet, 1), 385, dir_.file("found.bin"));
             return DLGVIEW_OK;
         }});
    EXPECT_EQ(current_after_ok, 1);
    ASSERT_EQ(boxes.size(), 1u);
    // The message gives the row's label and then the name as typed.
    EXPECT_EQ(boxes[0], "ROM image not found:\nInternational Kernal: " + dir_.file("missing.bin"));
    EXPECT_EQ(text("KernalIntName"), dir_.file("found.bin"));
    EXPECT_EQ(text("BasicLoName"), dir_.file("found.bin"));

    // leaving the page with a missing name says so and writes none of its names
    boxes.clear();
    // This time no OK is involved: moving from page 2 to page 0 triggers the check, so one box
    // comes up and DosName1541 keeps its default, the empty name.
    run({[&](DlgSheet *sheet) {
        dlgsheet_select(sheet, 2);
        dlgpage_set_text(dlgsheet_page(sheet, 2), 508, "no-such-dos");
        dlgpage_set_text(dlgsheet_page(sheet, 2), 530, "");
        dlgsheet_select(sheet, 0);
        return DLGVIEW_CANCEL;
    }});
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(text("DosName1541"), "");
    EXPECT_EQ(text("DosName1001"), "");
}

TEST_F(RomDialog, TheCommandIsAvailable) { EXPECT_EQ(mainwin_command_available(271), 1); }

} // namespace
