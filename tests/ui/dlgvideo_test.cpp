// The video settings sheet (257) and the VIC-II dialog (198) without a
// display, on a registry of plain settings (a palette setter that refuses
// the names it cannot load), the user played by the dialogs' test driver.
// The sheet's pages for the C128; thousandths shown with "%.3f" and read
// back with a decimal point also in a locale that writes a comma; a typed
// palette name checks "External Palette:"; a palette that cannot be loaded
// shows text 613 and keeps the page open with the other settings written;
// the browse button's file selector fills the box; the VIC-IIe divisor is
// taken only from 1 to 64 and when it differs.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "machine/c128.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uitest.h"
#include "ui/c128ui.h"
#include "ui/dlg-drive.h"
#include "ui/dlg-sound.h"
#include "ui/dlg-video.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"
#include "ui/fullscreen-page.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/uimenu.h"
#include "video/vicii.h"

namespace {

// --- a registry of plain settings

struct FakeInt {
    const char *name;
    int factory;
};

// The row order here is the index into int_values, and the second column becomes the default that
// resources_set_defaults() puts back. Colour and PAL values are whole thousandths, so ColorGamma
// 2200 appears in the dialog as "2.200".
const FakeInt fake_ints[] = {
    {"ColorGamma", 2200},       {"ColorSaturation", 1000}, {"ColorContrast", 1000}, {"ColorBrightness", 1000},
    {"PALScanLineShade", 667},  {"PALBlur", 500},          {"PALMode", 0},          {"VICIIExternalPalette", 0},
    {"VICIICheckSsColl", 1},    {"VICIICheckSbColl", 1},   {"VICIINewLuminances", 1},
};
// Counted from the table, so a new row in fake_ints also gets its storage slot and its declaration
// without another edit.
constexpr int FAKE_INTS = sizeof fake_ints / sizeof fake_ints[0];
int int_values[FAKE_INTS];
// Both strings belong to this test: set_palette() replaces them through str_set(), and the
// fixture's TearDown() frees them.
char *vicii_palette;
char *vdc_palette;
std::vector<std::string> palette_writes; // every name a palette setter was given

// param is the address of the setting's own slot in int_values, handed over at registration, so
// one setter serves the whole table. It accepts whatever it gets; a wrong value after a test
// therefore comes from the dialog and not from a setter that corrected it.
int set_plain_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// A name starting "broken" is a file that cannot be loaded.
int set_palette(const char *value, void *param)
{
    palette_writes.push_back(value ? value : "(null)");
    // Only the first six characters count, so "broken" and "broken.vpl" are both refused.
    // Returning before str_set() keeps the previous name in the setting.
    if (value && strncmp(value, "broken", 6) == 0) {
        return -1;
    }
    str_set(static_cast<char **>(param), value ? value : "");
    return 0;
}

// Gives the registry the integers and the two palette names. The result is 0 only when both
// registrations succeed; after a failure of the first, the second is not tried.
int register_fake_settings()
{
    // Static, so the declarations and the pointers in them outlive this call. The extra element
    // holds the end row.
    static ResourceIntDecl ints[FAKE_INTS + 1];
    for (int i = 0; i < FAKE_INTS; i++) {
        ints[i] = {fake_ints[i].name, fake_ints[i].factory, RES_EVENT_NONE, 0, &int_values[i], set_plain_int,
                   &int_values[i]};
    }
    // The null name marks the end of the table.
    ints[FAKE_INTS] = {nullptr, 0, 0, 0, nullptr, nullptr, nullptr};
    static const ResourceStringDecl strings[] = {
        {"VICIIPaletteFile", "default", RES_EVENT_NONE, nullptr, &vicii_palette, set_palette, &vicii_palette},
        {"VDCPaletteFile", "vdc_deft", RES_EVENT_NONE, nullptr, &vdc_palette, set_palette, &vdc_palette},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    return resources_register_int(ints) == 0 && resources_register_string(strings) == 0 ? 0 : -1;
}

// Uses EXPECT because gtest's ASSERT macros can only be used in functions returning void. If the
// lookup fails, the test records it and goes on with -12345, a value none of the cases expects.
int get(const char *name)
{
    int value = -12345;
    EXPECT_EQ(resources_get_int(name, &value), 0) << name;
    return value;
}

// A null value comes back as "(none)", so it can be told apart from an empty string in a
// comparison.
std::string get_string(const char *name)
{
    const char *value = nullptr;
    EXPECT_EQ(resources_get_string(name, &value), 0) << name;
    return value ? value : "(none)";
}

// --- the user

using Action = std::function<void(DlgSheet *)>;
// rounds and answers run in parallel: call n of the driver plays rounds[n] and then presses
// answers[n]. A second entry is needed only when the first OK is expected to be refused and the
// sheet stays open.
std::vector<std::vector<Action>> rounds; // one list per time the driver is asked
std::vector<int> answers;
// Set to 0 by each run(), so a test reads the number of calls of its latest command: 1 when the
// first button ended the dialog, 2 when one was refused.
int driver_calls;
std::vector<std::string> pages_seen;
std::vector<std::string> boxes;

// Stands in for the user each time the dialog waits for a button: it notes the page titles,
// performs this round's actions in order on the model and returns the button to press.
int play(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    // The index is taken before the counter goes up, so the first call plays rounds[0].
    size_t at = static_cast<size_t>(driver_calls++);
    // Started again at each call, so the list describes the latest call and does not grow from one
    // dialog to the next.
    pages_seen.clear();
    for (int i = 0; i < dlgsheet_page_count(sheet); i++) {
        pages_seen.push_back(dlgmodel_text(dlgsheet_page(sheet, i)->desc->title_id));
    }
    if (at < rounds.size()) {
        for (const Action &a : rounds[at]) {
            a(sheet);
        }
    }
    // Calls beyond the script press Cancel, so a sheet that unexpectedly stays open still ends
    // instead of asking forever.
    return at < answers.size() ? answers[at] : DLGVIEW_CANCEL;
}

// Answers message boxes with OK and keeps their texts, so a test can check which ones appeared and
// in what order.
int box_answer(const char *text, const char *caption, int type)
{
    (void)caption;
    (void)type;
    boxes.push_back(text ? text : "");
    return MAINWIN_ANSWER_OK;
}

// The file selector's answer, set by a test before it presses a browse button. The title and mask
// next to it run the other way: they record what the dialog asked for.
std::string chosen_path;
std::string chosen_title;
unsigned int chosen_mask;

std::string file_answer(const FileselQuestion &question, int *autostart_index)
{
    (void)autostart_index;
    chosen_title = question.title ? question.title : "";
    chosen_mask = question.filter_mask;
    return chosen_path;
}

class VideoDialogs : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the registrations below add to the settings it
        // prepares.
        uitest::UiSettings::SetUp();
        ASSERT_EQ(register_fake_settings(), 0);
        // Also gives the two palette strings their first contents, "default" and "vdc_deft",
        // through set_palette().
        ASSERT_EQ(resources_set_defaults(), 0);
        driver_calls = 0;
        rounds.clear();
        answers.clear();
        boxes.clear();
        // Emptied after the defaults were set, so names written while preparing the settings do
        // not show up as the dialog's writes.
        palette_writes.clear();
        chosen_path.clear();
        dlgview_set_test_driver(play);
        mainwin_set_box_answer(box_answer);
        filesel_set_test_answer(file_answer);
    }
    void TearDown() override
    {
        // The hooks are process-wide pointers to functions of this file. They are removed here so
        // that tests of other fixtures do not run with this user.
        dlgview_set_test_driver(nullptr);
        mainwin_set_box_answer(nullptr);
        filesel_set_test_answer(nullptr);
        uitest::UiSettings::TearDown();
        // Freed after the base fixture has finished with the settings, then set to null so that
        // the next test does not start from freed pointers.
        free(vicii_palette);
        free(vdc_palette);
        vicii_palette = vdc_palette = nullptr;
        // The locale belongs to the whole process, and the thousandths test may leave early
        // through a failed ASSERT. Restoring it here covers that way out too.
        setlocale(LC_NUMERIC, "C");
    }

    // Plays one command from start to end: it sets the settings named in before, loads the script
    // and sends the menu command. The dialog has ended when mainwin_command() returns, so the
    // caller can check the settings at once.
    void run(int command, const std::map<std::string, int> &before, std::vector<std::vector<Action>> steps,
             std::vector<int> pressed)
    {
        for (const auto &[name, value] : before) {
            ASSERT_EQ(resources_set_int(name.c_str(), value), 0) << name;
        }
        rounds = std::move(steps);
        answers = std::move(pressed);
        driver_calls = 0;
        mainwin_command(command, 0, nullptr);
        // Catches a command that opens nothing, after which the "nothing was written" checks would
        // pass for the wrong reason. A failed ASSERT leaves only run(), not the test that called
        // it.
        ASSERT_GT(driver_calls, 0) << "command " << command << " opens its dialog";
    }
};

// Pages are addressed by their position in the sheet. For the C128 video sheet these are 0
// Fullscreen, 1 VICII Palette, 2 Colors and 3 VDC Palette.
DlgPage *page(DlgSheet *sheet, int index) { return dlgsheet_page(sheet, index); }

// Like the helpers below, this does nothing by itself: it returns a step that play() performs
// later, on the sheet that is open by then.
Action select_page(int index)
{
    return [=](DlgSheet *sheet) { dlgsheet_select(sheet, index); };
}

// The step keeps the pointer and not a copy of the characters, so text must stay alive until run()
// returns. String literals do, and so does a local std::string declared before the call.
Action type(int page_index, int id, const char *text)
{
    return [=](DlgSheet *sheet) { EXPECT_EQ(dlgpage_set_text(page(sheet, page_index), id, text), 0) << id; };
}

Action check(int page_index, int id, int checked)
{
    return [=](DlgSheet *sheet) { EXPECT_EQ(dlgpage_set_check(page(sheet, page_index), id, checked), 0) << id; };
}

// index is the entry's position in the list and not the value it stands for.
Action choose(int page_index, int id, int index)
{
    return [=](DlgSheet *sheet) { EXPECT_EQ(dlgpage_choose(page(sheet, page_index), id, index), 0) << id; };
}

// A picture of one page, keyed by control id. An id that the page did not have reads as an empty
// text or as 0.
struct Look {
    std::map<int, std::string> texts;
    std::map<int, int> index, enabled;
    std::vector<std::string> palettes;
};

// Where this step stands in the list decides what it sees: placed before a type() it records the
// value the dialog opened with, placed after it the effect of the typing. out must live until
// run() has returned.
Action look(int page_index, Look *out)
{
    return [=](DlgSheet *sheet) {
        DlgPage *p = page(sheet, page_index);
        // The control table has no count; the DLG_END row stops the walk.
        for (const DlgControl *row = p->desc->controls; row->kind != DLG_END; row++) {
            // Rows with id 0 cannot be addressed through the dlgpage functions, so they are left
            // out.
            if (row->id) {
                out->texts[row->id] = dlgpage_text(p, row->id);
                out->index[row->id] = dlgpage_index(p, row->id);
                out->enabled[row->id] = dlgpage_enabled(p, row->id);
            }
        }
        // On a page without a palette box the state is null and the list stays as it was.
        if (const DlgControlState *box = dlgpage_state(p, VIDEODLG_PALETTE)) {
            out->palettes = box->entries;
        }
    };
}

// A locale whose numbers have a decimal comma (made with localedef into a
// folder of the test's own when the system has none); false when none can be had.
bool enter_comma_locale(test::TempDir *folder)
{
    // Systems spell the same locale differently, so three names are tried. A failed setlocale()
    // returns null and leaves the locale unchanged. Only LC_NUMERIC is switched, since the decimal
    // sign is all the test needs.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (setlocale(LC_NUMERIC, name)) {
            return true;
        }
    }
    if (!uitest::have_program("localedef")) {
        return false;
    }
    // The result of the program is not looked at here: if it made no locale, the setlocale() below
    // fails and the function returns false.
    test::run_program({"localedef", "-i", "de_DE", "-f", "UTF-8", folder->file("de_DE.UTF-8")});
    // The C library looks for locales in this folder while LOCPATH is set. It is needed only for
    // the one setlocale() call and is removed straight after, so later lookups and child processes
    // use the system's own place again.
    setenv("LOCPATH", folder->path().c_str(), 1);
    bool entered = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return entered;
}

// --- the sheet

TEST_F(VideoDialogs, TheSheetHasTheC128Pages)
{
    // {{}} is one round with no actions, so the sheet opens, its titles are noted and Cancel ends
    // it.
    run(257, {}, {{}}, {DLGVIEW_CANCEL});
    // The other tests rely on this order, because they address the pages by index.
    EXPECT_EQ(pages_seen, (std::vector<std::string>{"Fullscreen", "VICII Palette", "Colors", "VDC Palette"}));
    ASSERT_NE(dlg_video_sheet(0, -1), nullptr);
    run(257, {}, {{}}, {DLGVIEW_CANCEL}); // the sheet is built afresh each time
    EXPECT_EQ(pages_seen.size(), 4u);
    EXPECT_EQ(dlg_video_sheet(1, 3), nullptr) << "a row the machine has not";
    // Row 3 alone, with -1 in the second place, asks for a sheet without the VIC-II pages.
    const DlgSheetDesc *vdc_only = dlg_video_sheet(3, -1);
    ASSERT_NE(vdc_only, nullptr);
    int n = 0;
    // The page list ends with a null pointer and carries no count.
    while (vdc_only->pages[n]) {
        n++;
    }
    EXPECT_EQ(n, 2) << "Fullscreen and the VDC's palette page";
    // Run once more after the direct calls above asked for other combinations, to show that they
    // do not change what the command opens.
    run(257, {}, {{}}, {DLGVIEW_CANCEL});
    EXPECT_EQ(pages_seen.size(), 4u) << "the command always names both chips";
}

// Gamma and scan line shade are on page 1 and saturation is on page 2, so each case also checks
// that a value typed on one page survives the change to the next until OK. In the Cancel case
// gamma "1.5" is typed and page 1 is left, yet the setting stays 1000: leaving a page does not
// write it.
TEST_F(VideoDialogs, ThousandthsAreShownAndWrittenWithADecimalPoint)
{
    struct Case {
        const char *what;
        int gamma, shade;       // before
        // A null text means that the field is not typed into, so OK has to write back the value it
        // showed: 2200 is shown as "2.200" and must return as exactly 2200.
        const char *typed_gamma; // null: untouched
        const char *typed_saturation;
        int pressed;
        const char *shown_gamma, *shown_shade;
        int gamma_after, saturation_after, shade_after;
    } cases[] = {
        {"2200 shows 2.200", 2200, 667, nullptr, nullptr, DLGVIEW_OK, "2.200", "0.667", 2200, 1000, 667},
        {"0.9 writes 900", 1000, 0, "0.9", "1.5", DLGVIEW_OK, "1.000", "0.000", 900, 1500, 0},
        {"1.5 writes 1500", 1000, 1000, "1.5", "0.25", DLGVIEW_OK, "1.000", "1.000", 1500, 250, 1000},
        {"Cancel writes nothing", 1000, 500, "1.5", "0.25", DLGVIEW_CANCEL, "1.000", "0.500", 1000, 1000, 500},
    };
    // The argument only labels failures; the caller switches the locale before calling.
    auto play_cases = [&](const char *locale) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.what);
            Look seen;
            // The look comes before the typing, so seen holds what the dialog made of the settings
            // and not what the user entered.
            std::vector<Action> steps = {select_page(1), look(1, &seen)};
            if (c.typed_gamma) {
                steps.push_back(type(1, VIDEODLG_GAMMA, c.typed_gamma));
            }
            steps.push_back(select_page(2));
            if (c.typed_saturation) {
                steps.push_back(type(2, VIDEODLG_SATURATION, c.typed_saturation));
            }
            // Saturation starts from 1000 in every case, because an earlier case or the earlier
            // locale may have left another value.
            run(257, {{"ColorGamma", c.gamma}, {"PALScanLineShade", c.shade}, {"ColorSaturation", 1000}}, {steps},
                {c.pressed});
            EXPECT_EQ(seen.texts[VIDEODLG_GAMMA], c.shown_gamma);
            EXPECT_EQ(seen.texts[VIDEODLG_PAL_SHADE], c.shown_shade);
            EXPECT_EQ(get("ColorGamma"), c.gamma_after);
            EXPECT_EQ(get("ColorSaturation"), c.saturation_after);
            EXPECT_EQ(get("PALScanLineShade"), c.shade_after);
        }
    };
    play_cases("C");
    // Declared at this level so that a folder filled by localedef lasts until the end of the test.
    test::TempDir folder;
    if (!enter_comma_locale(&folder)) {
        // The cases under "C" have run by now, and a failure among them is still reported although
        // the rest is skipped.
        GTEST_SKIP() << "no locale with a decimal comma (localedef could not make de_DE)";
    }
    // Proves that printf really writes the comma now. Without it the second pass could run with a
    // decimal point and show nothing new.
    char probe[16];
    snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale writes a decimal comma";
    play_cases("de_DE");
}

// Each case runs the sheet once on page 1 and compares two things: how the page looked at the
// moment of look(), and what the settings hold after the button. In the Cancel case they differ on
// purpose: the box shows as checked with "pc64" typed, while the settings keep 0 and "default".
TEST_F(VideoDialogs, PalettePageWithAdjustment)
{
    struct Case {
        const char *what;
        int external; // before
        std::vector<Action> steps;
        int pressed;
        int shown_external, box_enabled;
        std::vector<std::string> boxes;
        int external_after;
        const char *palette_after;
        int pal_mode_after, blur_after;
    };
    // Declared before the cases because their steps hold its address.
    Look seen;
    // In the fourth case the flag starts at 1 and the check is removed before the look, so the
    // expected zeros show that the name box and the browse button go off at once and not only
    // after OK. In the fifth, "0.125" is written as 125.
    std::vector<Case> cases = {
        {"internal: box and button off", 0, {look(1, &seen)}, DLGVIEW_OK, 0, 0, {}, 0, "default", 0, 500},
        {"external: box on", 1, {look(1, &seen)}, DLGVIEW_OK, 1, 1, {}, 1, "default", 0, 500},
        {"a typed name checks the box at once", 0,
         {type(1, VIDEODLG_PALETTE, "c64s"), look(1, &seen)},
         DLGVIEW_OK, 1, 1, {}, 1, "c64s", 0, 500},
        {"the check box inverts the flag", 1,
         {check(1, VIDEODLG_EXTERNAL, 0), look(1, &seen)},
         DLGVIEW_OK, 0, 0, {}, 0, "default", 0, 500},
        {"mode and blur with the palette", 0,
         {choose(1, VIDEODLG_PAL_MODE, 1), type(1, VIDEODLG_PAL_BLUR, "0.125"), type(1, VIDEODLG_PALETTE, "pc64"),
          look(1, &seen)},
         DLGVIEW_OK, 1, 1, {}, 1, "pc64", 1, 125},
        {"Cancel writes nothing", 0,
         {type(1, VIDEODLG_PALETTE, "pc64"), choose(1, VIDEODLG_PAL_MODE, 1), look(1, &seen)},
         DLGVIEW_CANCEL, 1, 1, {}, 0, "default", 0, 500},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share this one object, so values from the case before must not remain in it.
        seen = Look();
        boxes.clear();
        // Earlier cases leave "c64s" or "pc64" behind, and the "default" in the table is only
        // right from a known start.
        ASSERT_EQ(resources_set_string("VICIIPaletteFile", "default"), 0);
        std::vector<Action> steps = {select_page(1)};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        // The case's steps follow select_page(1), joined into a single round.
        run(257, {{"VICIIExternalPalette", c.external}, {"PALMode", 0}, {"PALBlur", 500}}, {steps}, {c.pressed});
        EXPECT_EQ(seen.index[VIDEODLG_EXTERNAL], c.shown_external);
        EXPECT_EQ(seen.enabled[VIDEODLG_PALETTE], c.box_enabled);
        EXPECT_EQ(seen.enabled[VIDEODLG_BROWSE], c.box_enabled);
        // The phase row is expected to be off and to read "N/A" in every case, whichever palette
        // is chosen.
        EXPECT_EQ(seen.enabled[VIDEODLG_PHASE], 0);
        EXPECT_EQ(seen.texts[VIDEODLG_PHASE], "N/A");
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(get("VICIIExternalPalette"), c.external_after);
        EXPECT_EQ(get_string("VICIIPaletteFile"), c.palette_after);
        EXPECT_EQ(get("PALMode"), c.pal_mode_after);
        EXPECT_EQ(get("PALBlur"), c.blur_after);
    }
    // Taken from the last case. The order is compared too, since entries are chosen by their
    // position.
    EXPECT_EQ(seen.palettes,
              (std::vector<std::string>{"default", "c64hq", "c64s", "ccs64", "frodo", "godot", "pc64", "nubo"}));
}

TEST_F(VideoDialogs, APaletteThatCannotBeLoadedKeepsThePageOpen)
{
    // OK with a broken name: text 613, the page stays; gamma and the flag
    // are written already; a good name at the second OK closes the sheet.
    Look seen;
    // The order of the steps matters: typing the name checks the box, and the check() after it
    // removes the check again. The first OK therefore writes the flag as 0 and gamma as 900 before
    // set_palette() refuses the name. Typing "godot" in the second round checks the box once more,
    // so the flag ends as 1.
    run(257, {{"VICIIExternalPalette", 0}, {"ColorGamma", 1000}},
        {{select_page(1), type(1, VIDEODLG_PALETTE, "broken.vpl"), type(1, VIDEODLG_GAMMA, "0.9"),
          check(1, VIDEODLG_EXTERNAL, 0)},
         {look(1, &seen), type(1, VIDEODLG_PALETTE, "godot")}},
        {DLGVIEW_OK, DLGVIEW_OK});
    ASSERT_EQ(driver_calls, 2) << "the refused OK left the sheet open";
    EXPECT_EQ(boxes, (std::vector<std::string>{"Could not load palette file."}));
    // The refused name is still in the box, so the user can correct it instead of typing it anew.
    EXPECT_EQ(seen.texts[VIDEODLG_PALETTE], "broken.vpl");
    EXPECT_EQ(get("ColorGamma"), 900);
    EXPECT_EQ(get("VICIIExternalPalette"), 1) << "the second name checked the box again";
    EXPECT_EQ(get_string("VICIIPaletteFile"), "godot");
    // One attempt per OK. Both palette setters write to this list, so it also shows that the VDC
    // name was not set along the way.
    EXPECT_EQ(palette_writes, (std::vector<std::string>{"broken.vpl", "godot"}));

    // refused and then cancelled: the flag stays as the box said
    boxes.clear();
    // Cancel does not take back what the refused OK had already written: the flag started at 1 and
    // stays 0. The palette name was never accepted, so "godot" from the first part remains.
    run(257, {{"VICIIExternalPalette", 1}},
        {{select_page(1), type(1, VIDEODLG_PALETTE, "broken"), check(1, VIDEODLG_EXTERNAL, 0)}},
        {DLGVIEW_OK, DLGVIEW_CANCEL});
    EXPECT_EQ(driver_calls, 2) << "refused again (the repeated box goes to the log only)";
    EXPECT_EQ(get("VICIIExternalPalette"), 0);
    EXPECT_EQ(get_string("VICIIPaletteFile"), "godot");
}

TEST_F(VideoDialogs, VdcPalettePageAndTheFileSelector)
{
    Look seen;
    chosen_path = "/home/user/my.vpl";
    // The browse step calls file_answer() in place of the file selector and puts chosen_path into
    // the box; the OK after it writes the name to the setting.
    run(257, {},
        {{select_page(3), look(3, &seen), [](DlgSheet *sheet) {
              EXPECT_EQ(dlgpage_browse(page(sheet, 3), VIDEODLG_BROWSE), 0);
          }}},
        {DLGVIEW_OK});
    // The VDC page offers a single built-in name, unlike the list on the VIC-II page.
    EXPECT_EQ(seen.palettes, (std::vector<std::string>{"vdc_deft"}));
    EXPECT_EQ(seen.texts[VIDEODLG_PALETTE], "vdc_deft");
    EXPECT_EQ(chosen_title, "Load NUBO palette file");
    EXPECT_EQ(chosen_mask, FILESEL_FILTER_ALL | FILESEL_FILTER_PALETTE);
    EXPECT_EQ(get_string("VDCPaletteFile"), "/home/user/my.vpl");

    // a name that cannot be loaded: text 613, the page stays; Cancel then
    boxes.clear();
    // There is only one list of steps for two calls: the second time the driver touches nothing
    // and presses Cancel.
    run(257, {}, {{select_page(3), type(3, VIDEODLG_PALETTE, "broken")}}, {DLGVIEW_OK, DLGVIEW_CANCEL});
    EXPECT_EQ(driver_calls, 2);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Could not load palette file."}));
    EXPECT_EQ(get_string("VDCPaletteFile"), "/home/user/my.vpl");

    // a palette name of 150 bytes is taken as its first 100
    std::string long_name(150, 'p');
    // long_name must outlive this call, because type() keeps only the pointer from c_str().
    run(257, {}, {{select_page(3), type(3, VIDEODLG_PALETTE, long_name.c_str())}}, {DLGVIEW_OK});
    EXPECT_EQ(get_string("VDCPaletteFile"), std::string(100, 'p'));

    // the browse button on the VIC-II page checks "External Palette:"
    chosen_path = "/p/ext.vpl";
    // The flag starts at 0 and nothing else on the page is touched, so the 1 afterwards can only
    // come from the chosen path, which counts like a typed name.
    run(257, {{"VICIIExternalPalette", 0}},
        {{select_page(1), [](DlgSheet *sheet) { EXPECT_EQ(dlgpage_browse(page(sheet, 1), VIDEODLG_BROWSE), 0); }}},
        {DLGVIEW_OK});
    EXPECT_EQ(get("VICIIExternalPalette"), 1);
    EXPECT_EQ(get_string("VICIIPaletteFile"), "/p/ext.vpl");
}

TEST_F(VideoDialogs, FullscreenPageIsTheSheetsFirst)
{
    Look seen;
    // VBLANKSync is not one of the fake settings, so it gets its starting value here and not from
    // run().
    ASSERT_EQ(resources_set_int("VBLANKSync", 0), 0);
    run(257, {}, {{look(0, &seen), check(0, FULLSCREEN_PAGE_VBLANK, 1)}}, {DLGVIEW_OK});
    EXPECT_EQ(seen.index[FULLSCREEN_PAGE_VBLANK], 0);
    EXPECT_EQ(get("VBLANKSync"), 1) << "OK applies the page";
    // Starts from the 1 written above and removes the check, so an unwanted write at Cancel would
    // show up as 0.
    run(257, {}, {{check(0, FULLSCREEN_PAGE_VBLANK, 0)}}, {DLGVIEW_CANCEL});
    EXPECT_EQ(get("VBLANKSync"), 1) << "Cancel does not";
}

// --- VIC-II dialog

TEST_F(VideoDialogs, ViciiDialog)
{
    struct Case {
        const char *what;
        int viciie;
        // The divisor field stands for vicii_clock_stretch, a variable of the chip and not a
        // setting. It therefore cannot go through the before map of run().
        uint32_t stretch; // before
        std::vector<Action> steps;
        int pressed;
        const char *shown_divisor;
        int divisor_enabled;
        uint32_t stretch_after;
        int rescaled; // the 2 MHz scaling starts afresh
        int ss_after, lum_after;
    };
    Look seen;
    // The refused entries keep the old divisor of 2 silently: "65" is one above the range and "x"
    // is no number. "0044" is cut to "004" and gives 4; without the cut it would be 44, which is
    // also in range. Typing the current "2" must not restart the scaling either.
    std::vector<Case> cases = {
        {"plain VIC-II: empty and off", 0, 1, {look(0, &seen)}, DLGVIEW_OK, "", 0, 1, 0, 1, 1},
        {"VIC-IIe: shows the divisor", 1, 2, {look(0, &seen)}, DLGVIEW_OK, "2", 1, 2, 0, 1, 1},
        {"the same divisor changes nothing", 1, 2, {look(0, &seen), type(0, VICIIDLG_FAST_DIVISOR, "2")},
         DLGVIEW_OK, "2", 1, 2, 0, 1, 1},
        {"65 changes nothing", 1, 2, {look(0, &seen), type(0, VICIIDLG_FAST_DIVISOR, "65")}, DLGVIEW_OK, "2", 1, 2,
         0, 1, 1},
        {"not a number changes nothing", 1, 2, {look(0, &seen), type(0, VICIIDLG_FAST_DIVISOR, "x")}, DLGVIEW_OK,
         "2", 1, 2, 0, 1, 1},
        {"64 is taken", 1, 2, {look(0, &seen), type(0, VICIIDLG_FAST_DIVISOR, "64")}, DLGVIEW_OK, "2", 1, 64, 1, 1,
         1},
        {"only three characters count", 1, 2, {look(0, &seen), type(0, VICIIDLG_FAST_DIVISOR, "0044")}, DLGVIEW_OK,
         "2", 1, 4, 1, 1, 1},
        {"Cancel writes nothing", 1, 2,
         {look(0, &seen), type(0, VICIIDLG_FAST_DIVISOR, "3"), check(0, VICIIDLG_SS_COLLISIONS, 0)}, DLGVIEW_CANCEL,
         "2", 1, 2, 0, 1, 1},
        {"the boxes at OK", 0, 1,
         {look(0, &seen), check(0, VICIIDLG_SS_COLLISIONS, 0), check(0, VICIIDLG_NEW_LUMINANCES, 0)}, DLGVIEW_OK, "",
         0, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        seen = Look();
        // Run for every case, since the chip kind decides whether the divisor field is filled and
        // enabled.
        vicii_init(c.viciie ? 1 : 0); // without a canvas only the chip kind is set
        ASSERT_EQ(vicii_is_viciie(), c.viciie);
        vicii_clock_stretch = c.stretch;
        // The clock and the last scaled clock differ on purpose. A restart of the scaling copies
        // the clock, so 1234 becomes 5000, and clears the remainder from 1 to 0; with equal
        // starting values it could not be seen.
        maincpu_clk = 5000;
        vicii_last_scaled_clk = 1234;
        vicii_scale_remainder = 1;
        run(198, {{"VICIICheckSsColl", 1}, {"VICIINewLuminances", 1}}, {c.steps}, {c.pressed});
        EXPECT_EQ(seen.texts[VICIIDLG_FAST_DIVISOR], c.shown_divisor);
        EXPECT_EQ(seen.enabled[VICIIDLG_FAST_DIVISOR], c.divisor_enabled);
        EXPECT_EQ(vicii_clock_stretch, c.stretch_after);
        EXPECT_EQ(vicii_last_scaled_clk, c.rescaled ? 5000u : 1234u);
        EXPECT_EQ(vicii_scale_remainder, c.rescaled ? 0u : 1u);
        EXPECT_EQ(get("VICIICheckSsColl"), c.ss_after);
        EXPECT_EQ(get("VICIINewLuminances"), c.lum_after);
    }
    // A global of the chip that resetting the settings does not reach, so it is put back to 1 for
    // the tests that follow.
    vicii_clock_stretch = 1;
}

TEST_F(VideoDialogs, TextsFollowTheLanguage)
{
    struct Case {
        const char *language;
        const char *title, *collisions, *colors, *gamma;
    } cases[] = {
        {"en", "VIC-II Settings", "Sprite-&sprite collisions", "Colors", "Gamma"},
        {"de", "VIC-II Einstellungen", "&Sprite-Sprite Kollisionen", "Farben", "Gamma"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Nothing is rebuilt after the change: the texts are looked up by their id when they are
        // asked for, which is why the same static tables give both languages.
        ASSERT_EQ(resources_set_string("Language", c.language), 0);
        EXPECT_STREQ(dlgmodel_text(viciidlg_sheet.title_id), c.title);
        // The index is tied to the table: the sprite-to-sprite check box must stay the second row
        // of the page. The model's texts keep the "&" that marks the mnemonic.
        EXPECT_STREQ(dlgmodel_text(viciidlg_sheet.pages[0]->controls[1].text_id), c.collisions);
        run(257, {}, {{}}, {DLGVIEW_CANCEL});
        ASSERT_EQ(pages_seen.size(), 4u);
        EXPECT_EQ(pages_seen[2], c.colors);
    }
    ASSERT_EQ(resources_set_string("Language", "de"), 0);
    run(257, {}, {{}}, {DLGVIEW_CANCEL});
    EXPECT_EQ(pages_seen, (std::vector<std::string>{"Vollbild", "VICII Palette", "Farben", "VDC Palette"}));
    // Back to English, which the texts expected elsewhere assume.
    ASSERT_EQ(resources_set_string("Language", "en"), 0);
}

TEST_F(VideoDialogs, CommandsAreOnTheMenu)
{
    EXPECT_EQ(mainwin_command_available(198), 1);
    // With the driver gone nobody answers, so the two functions must come back by themselves with
    // 0, also without a parent window.
    dlgview_set_test_driver(nullptr);
    EXPECT_EQ(dlg_vicii_settings(nullptr), 0);
    EXPECT_EQ(dlg_video_settings(nullptr, 0, 3), 0);
}

// --- on the machine's own settings

class MachineSettingsDialogs : public ::testing::Test {
protected:
    // Builds a whole machine in place of the fake registry, so the dialogs meet the real setters
    // with their own checks and side effects.
    void SetUp() override
    {
        test::WholeMachine::register_all();
        // A failed ASSERT inside a helper ends only that helper. This check keeps the set-up from
        // going on with a half-registered machine.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(mainwin_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // Chosen before the machine is initialised, so the tests do not depend on the sound
        // hardware of the computer.
        ASSERT_EQ(resources_set_string("SoundDeviceName", "dummy"), 0);
        machine_video_init();
        // the ROMs of the test set, the palettes of the source tree
        std::string source = __FILE__;
        // Cuts this file's own path down to the root of the source tree:
        // "/src/tests/ui/dlgvideo_test.cpp" becomes "/src/", and "data/C128" is added below.
        // rfind() takes the last match, so a parent folder of the same name does no harm.
        source.resize(source.rfind("tests/ui/"));
        std::string path = std::string(NUBO_TEST_IDLE_ROMS_DIR) + ":" + source + "data/C128";
        test::WholeMachine::init(path.c_str());
        if (HasFatalFailure()) {
            return;
        }
        // Comes after the machine's initialisation, and the dialog commands are sent only after
        // this.
        c128ui_init();
        driver_calls = 0;
        rounds.clear();
        answers.clear();
        boxes.clear();
        dlgview_set_test_driver(play);
        mainwin_set_box_answer(box_answer);
    }
    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        mainwin_set_box_answer(nullptr);
        // The reverse of the set-up: the machine goes first and the window's settings after it.
        test::WholeMachine::shut_down();
        mainwin_resources_shutdown();
    }

    // As in the other fixture but without starting values: tests set those themselves, through the
    // machine's own setters.
    void run(int command, std::vector<std::vector<Action>> steps, std::vector<int> pressed)
    {
        rounds = std::move(steps);
        answers = std::move(pressed);
        driver_calls = 0;
        mainwin_command(command, 0, nullptr);
        ASSERT_GT(driver_calls, 0) << "command " << command << " opens its dialog";
    }
};

// Every setting the dialogs bind or write is one the machine has, of the kind the dialog takes.
TEST_F(MachineSettingsDialogs, EverySettingTheDialogsNameExists)
{
    // Rows 0 and 3 together give the video sheet with the pages of both chips.
    const DlgSheetDesc *sheets[] = {&sounddlg_sheet, &siddlg_sheet, &viciidlg_sheet, dlg_video_sheet(0, 3)};
    int bound = 0;
    for (const DlgSheetDesc *sheet : sheets) {
        for (const DlgPageDesc *const *p = sheet->pages; *p; p++) {
            for (const DlgControl *row = (*p)->controls; row->kind != DLG_END; row++) {
                // Rows without a setting are skipped here. Names that the dialogs handle in code
                // do not appear in the tables and are listed by hand below.
                if (row->setting) {
                    bound++;
                    EXPECT_EQ(resources_get_type(row->setting), RES_INTEGER) << row->setting;
                }
            }
        }
    }
    // Keeps the test from passing when the walk finds hardly any rows, for example after a change
    // in the layout of the tables.
    EXPECT_GE(bound, 20);
    for (const char *name : {"SidStereo", "SidResidPassband", "SidEngine", "VICIIExternalPalette",
                             "FullscreenDevice", "VBLANKSync"}) {
        EXPECT_EQ(resources_get_type(name), RES_INTEGER) << name;
    }
    for (const char *name : {"SoundDeviceName", "VICIIPaletteFile", "VDCPaletteFile"}) {
        EXPECT_EQ(resources_get_type(name), RES_STRING) << name;
    }
}

// The palettes of data/C128 load; a built-in name without its file is refused with text 613.
TEST_F(MachineSettingsDialogs, PalettesLoadThroughTheSettersOfTheMachine)
{
    ASSERT_EQ(resources_set_int("VICIIExternalPalette", 0), 0);
    // Page 3 is selected before OK so that the VDC page takes part as well. No message box may
    // appear, and typing "default" alone is enough to turn the external flag from 0 to 1.
    run(257, {{select_page(1), type(1, VIDEODLG_PALETTE, "default"), select_page(3)}}, {DLGVIEW_OK});
    EXPECT_EQ(driver_calls, 1) << "accepted at the first OK";
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(get("VICIIExternalPalette"), 1);
    EXPECT_EQ(get_string("VICIIPaletteFile"), "default");
    EXPECT_EQ(get_string("VDCPaletteFile"), "vdc_deft");

    // The script has one round of steps and two buttons: OK is refused, and the second call only
    // cancels.
    run(257, {{select_page(1), type(1, VIDEODLG_PALETTE, "no-such-palette")}}, {DLGVIEW_OK, DLGVIEW_CANCEL});
    EXPECT_EQ(driver_calls, 2) << "refused: the sheet stayed open";
    EXPECT_EQ(boxes, (std::vector<std::string>{"Could not load palette file."}));
}

// The sound and SID values of the tables on the machine's own settings.
TEST_F(MachineSettingsDialogs, SoundAndSidValuesOnTheMachine)
{
    // The sound dialog below is accepted untouched, yet 32000 becomes 44100: OK writes the rate
    // that the dialog shows, also when the user did not change it.
    ASSERT_EQ(resources_set_int("SoundSampleRate", 32000), 0);
    ASSERT_EQ(resources_set_int("SidStereoAddressStart", 0xde00), 0);
    // A start value that is no list position, so a step that never ran is noticed.
    int address_index = -2;
    run(205, {{}}, {DLGVIEW_OK});
    EXPECT_EQ(get("SoundSampleRate"), 44100);
    // The address is read on the general page first. At OK the untouched entry 7 must be written
    // back as the same 0xde00.
    run(251, {{[&address_index](DlgSheet *sheet) {
                  address_index = dlgpage_index(page(sheet, SIDDLG_PAGE_GENERAL), SIDDLG_STEREO_ADDRESS);
              },
              select_page(SIDDLG_PAGE_RESID), type(SIDDLG_PAGE_RESID, SIDDLG_RESID_PASSBAND, "0456")}},
        {DLGVIEW_OK});
    EXPECT_EQ(address_index, 7);
    EXPECT_EQ(get("SidStereoAddressStart"), 0xde00);
    // Uncut, "0456" would have given 456.
    EXPECT_EQ(get("SidResidPassband"), 45) << "the first three characters, \"045\"";
}

// The test set has no drive ROM: no drive type can be chosen, and the page says why.
TEST_F(MachineSettingsDialogs, DriveTypesWithoutTheirRomCannotBeChosen)
{
    // A precondition: the type group is expected to be enabled below, so true drive emulation has
    // to be on.
    ASSERT_EQ(get("DriveTrueEmulation"), 1);
    std::vector<int> usable;
    std::string note;
    int group = -1;
    // Captures the locals by reference, which works because run() returns only after the dialog
    // has ended.
    run(128, {{[&](DlgSheet *sheet) {
            DlgPage *p = page(sheet, 0);
            // The group as a whole stays enabled even though nearly all of its entries are off, so
            // the two are asked for separately.
            group = dlgpage_enabled(p, DRIVEDLG_TYPE);
            for (int i = 0; i < DRIVEDLG_TYPES; i++) {
                usable.push_back(dlgpage_entry_enabled(p, DRIVEDLG_TYPE, i));
            }
            note = dlgpage_state(p, DRIVEDLG_ROM_NOTE)->text;
        }}},
        {DLGVIEW_CANCEL});
    EXPECT_EQ(group, 1);
    // One value per drive type, in the order of the dialog, with "None" last.
    EXPECT_EQ(usable, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})) << "only \"None\"";
    EXPECT_EQ(note, "No drive ROM installed for 1541, 1541-II, 1570, 1571, 1571cr, 1581 "
                    "(Settings > ROM settings... names the files)");
}

} // namespace
