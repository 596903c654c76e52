// The REU, GEORAM and RAMCART settings dialogs (commands 225-227) on a fake
// registry, the user played by the dialogs' test driver: each shows its
// settings (a size no entry has shows the first), enables the rest by its
// check box, browses a file name into its field, and OK writes its settings
// in their order (disabled controls too) while Cancel writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expansion/cart/cartridge.h"
#include "expansion/georam.h"
#include "expansion/mmc64.h"
#include "expansion/ramcart.h"
#include "expansion/reu.h"
#include "tests/ui/dlgexpansion.h"
#include "ui/dlg-expansion.h"
#include "ui/dlg-georam.h"
#include "ui/dlg-ramcart.h"
#include "ui/dlg-reu.h"
#include "ui/filesel.h"

namespace {

using dlgexp_test::writes;

// The fakes go in after the base SetUp. ExpansionModuleDialogs below shares that base but leaves
// this step out, because there the modules register names such as "REUsize" themselves.
class RamExpansionDialogs : public dlgexp_test::ExpansionDialog {
protected:
    void SetUp() override
    {
        dlgexp_test::ExpansionDialog::SetUp();
        register_fakes();
    }
};

// Filled inside the callback given to open() and compared after open() has returned. No case
// expects -1, so a dialog that never ran its callback fails the checks.
struct Shown {
    int check = -1, list = -1;
    std::string file;
    int size_enabled = -1;
    std::vector<std::string> sizes;
};

// The unit's ids: check box, size list, file field, browse button, and the
// RAMCART's read-only box (0 for the others).
struct Unit {
    int command;
    int check, size, file, browse, read_only;
    // Names of the settings behind the controls. They also appear in writes, as in "REUsize=128",
    // and the browse test builds its file name from enable.
    const char *enable, *size_setting, *file_setting;
};

// The 0 for read_only is tested as a truth value below, so it means no such control and is never
// passed to the page.
const Unit reu = {225, DLGREU_ENABLE, DLGREU_SIZE, DLGREU_FILE, DLGREU_BROWSE, 0, "REU", "REUsize", "REUfilename"};
const Unit georam = {226, DLGGEORAM_ENABLE, DLGGEORAM_SIZE, DLGGEORAM_FILE, DLGGEORAM_BROWSE, 0,
                     "GEORAM", "GEORAMsize", "GEORAMfilename"};
const Unit ramcart = {227, DLGRAMCART_ENABLE, DLGRAMCART_SIZE, DLGRAMCART_FILE, DLGRAMCART_BROWSE,
                      DLGRAMCART_READ_ONLY, "RAMCART", "RAMCARTsize", "RAMCARTfilename"};

// An untouched dialog still writes at OK: with REUsize 3000 the list has no match, falls to its
// first entry 128, and OK replaces 3000 by 128 although the user did nothing.
TEST_F(RamExpansionDialogs, ShowTheSettingsAndWriteThemAtOkInTheirOrder)
{
    struct Case {
        const char *what;
        const Unit *unit;
        int enabled, size;       // before
        const char *file;
        // choose is a position in the size list, not a size: 7 in the REU's list is 16384 KB, 6 in
        // the GEORAM's is 4096 KB, 0 in the RAMCART's is 64 KB.
        int check, choose;       // what the user does (-1: nothing)
        const char *typed;       // null: nothing typed
        int answer;
        int shown_size;          // the size the list shows
        // The complete list of writes as name=value, in order. The RAMCART adds RAMCART_RO between
        // the enable flag and the size; an empty list goes with Cancel.
        std::vector<std::string> written;
    } cases[] = {
        {"REU size 3000 shows 128 and OK writes 128", &reu, 0, 3000, "", -1, -1, nullptr, DLGVIEW_OK, 128,
         {"REU=0", "REUsize=128", "REUfilename="}},
        {"REU switched on, 16384 KB and a file", &reu, 0, 512, "old.reu", 1, 7, "new.reu", DLGVIEW_OK, 512,
         {"REU=1", "REUsize=16384", "REUfilename=new.reu"}},
        {"REU changed and cancelled", &reu, 1, 2048, "a.reu", 0, 0, "b.reu", DLGVIEW_CANCEL, 2048, {}},
        {"GEORAM size 100 shows 64", &georam, 1, 100, "geo.img", -1, -1, nullptr, DLGVIEW_OK, 64,
         {"GEORAM=1", "GEORAMsize=64", "GEORAMfilename=geo.img"}},
        {"GEORAM switched off, 4096 KB", &georam, 1, 512, "", 0, 6, nullptr, DLGVIEW_OK, 512,
         {"GEORAM=0", "GEORAMsize=4096", "GEORAMfilename="}},
        {"RAMCART 64 KB", &ramcart, 1, 128, "rc.bin", -1, 0, nullptr, DLGVIEW_OK, 128,
         {"RAMCART=1", "RAMCART_RO=1", "RAMCARTsize=64", "RAMCARTfilename=rc.bin"}},
        {"RAMCART size 256 shows 64, cancelled", &ramcart, 0, 256, "", 1, 1, "x", DLGVIEW_CANCEL, 64, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Unit &u = *c.unit;
        set(u.enable, c.enabled);
        set(u.size_setting, c.size);
        set(u.file_setting, c.file);
        // Set to 1 so the RAMCART's OK case can expect "RAMCART_RO=1": the user never touches that
        // box, yet its value must come through unchanged.
        if (u.read_only) {
            set("RAMCART_RO", 1);
        }
        Shown shown;
        open(u.command, [&](DlgPage *page) {
            // The page is read before the user acts, so shown holds what the dialog took from the
            // settings, not what was clicked afterwards.
            shown.check = dlgpage_state(page, u.check)->index;
            shown.list = dlgpage_value(page, u.size, -1);
            shown.file = dlgpage_text(page, u.file);
            if (c.check >= 0) {
                EXPECT_EQ(dlgpage_set_check(page, u.check, c.check), 0);
            }
            if (c.choose >= 0) {
                EXPECT_EQ(dlgpage_choose(page, u.size, c.choose), 0);
            }
            if (c.typed) {
                EXPECT_EQ(dlgpage_set_text(page, u.file, c.typed), 0);
            }
            return c.answer;
        });
        EXPECT_EQ(shown.check, c.enabled);
        EXPECT_EQ(shown.list, c.shown_size);
        EXPECT_EQ(shown.file, c.file);
        // writes is compared whole, so it must hold nothing from the set() calls above or from an
        // earlier case.
        EXPECT_EQ(writes, c.written);
    }
}

TEST_F(RamExpansionDialogs, TheCheckBoxEnablesTheRestAndTheListsShowKilobytes)
{
    struct Case {
        const Unit *unit;
        std::vector<std::string> sizes;
    } cases[] = {
        {&reu, {"128 kB", "256 kB", "512 kB", "1024 kB", "2048 kB", "4096 kB", "8192 kB", "16384 kB"}},
        {&georam, {"64 kB", "128 kB", "256 kB", "512 kB", "1024 kB", "2048 kB", "4096 kB"}},
        {&ramcart, {"64 kB", "128 kB"}},
    };
    for (const Case &c : cases) {
        const Unit &u = *c.unit;
        SCOPED_TRACE(u.command);
        set(u.enable, 0);
        std::vector<int> dependent = {u.size, u.file, u.browse};
        if (u.read_only) {
            dependent.push_back(u.read_only);
        }
        open(u.command, [&](DlgPage *page) {
            EXPECT_EQ(dlgpage_state(page, u.size)->entries, c.sizes);
            for (int id : dependent) {
                EXPECT_EQ(dlgpage_enabled(page, id), 0) << id;
            }
            // The check box must stay usable while it is off, or the user could not switch the
            // unit on.
            EXPECT_EQ(dlgpage_enabled(page, u.check), 1);
            dlgpage_set_check(page, u.check, 1);
            for (int id : dependent) {
                EXPECT_EQ(dlgpage_enabled(page, id), 1) << id;
            }
            // Switched off again, so the OK below writes 0 for the enable setting, which writes[0]
            // is checked for.
            dlgpage_set_check(page, u.check, 0);
            EXPECT_EQ(dlgpage_enabled(page, u.size), 0);
            return DLGVIEW_OK;
        });
        // disabled controls are written too
        ASSERT_GE(writes.size(), 3u);
        EXPECT_EQ(writes[0], std::string(u.enable) + "=0");
    }
}

TEST_F(RamExpansionDialogs, BrowseChoosesAnyFileForSavingIntoTheField)
{
    struct Case {
        const Unit *unit;
        const char *title;
    } cases[] = {
        {&reu, "Select file for REU"},
        {&georam, "Select file for GEORAM"},
        {&ramcart, "Select file for RAMCART"},
    };
    for (const Case &c : cases) {
        const Unit &u = *c.unit;
        SCOPED_TRACE(u.command);
        dlgexp_test::questions.clear();
        dlgexp_test::question_titles.clear();
        // Each unit gets its own path, /tmp/chosen-REU for the first, so an answer left over from
        // the previous unit does not match.
        dlgexp_test::chosen_file = std::string("/tmp/chosen-") + u.enable;
        std::string field;
        open(u.command, [&](DlgPage *page) {
            EXPECT_EQ(dlgpage_browse(page, u.browse), 0);
            field = dlgpage_text(page, u.file);
            return DLGVIEW_OK;
        });
        // Stops the test here when no question was asked, since the lines below index the first
        // element.
        ASSERT_EQ(dlgexp_test::questions.size(), 1u);
        EXPECT_EQ(dlgexp_test::question_titles[0], c.title);
        EXPECT_EQ(dlgexp_test::questions[0].filter_mask, static_cast<unsigned int>(FILESEL_FILTER_ALL));
        EXPECT_EQ(dlgexp_test::questions[0].mode, FILESEL_MODE_SAVE);
        EXPECT_EQ(field, dlgexp_test::chosen_file);
        // The field got the path while the dialog was open; the setting gets it through OK.
        EXPECT_EQ(get_string(u.file_setting), dlgexp_test::chosen_file);
    }
}

} // namespace

namespace {

// On the settings the expansions themselves register, no dialog of theirs
// is the unavailable one.
class ExpansionModuleDialogs : public dlgexp_test::ExpansionDialog {};

TEST_F(ExpansionModuleDialogs, FindTheirModulesSettings)
{
    ASSERT_EQ(cartridge_port_reset_claims(), 0);
    ASSERT_EQ(reu_resources_init(), 0);
    ASSERT_EQ(georam_resources_init(), 0);
    ASSERT_EQ(ramcart_resources_init(), 0);
    ASSERT_EQ(mmc64_resources_init(), 0);
    ASSERT_EQ(cartridge_resources_init(), 0);
    // Defaults are set after the last module has registered, so the settings of all five exist by
    // then.
    ASSERT_EQ(resources_set_defaults(), 0);
    for (int command : {225, 226, 227, 228, 272}) {
        SCOPED_TRACE(command);
        // Starts as true: if a command opened no dialog, the callback would not run and the case
        // would fail.
        bool unavailable = true;
        open(command, [&](DlgPage *page) {
            unavailable = dlgpage_row(page, DLGEXP_REASON) != nullptr;
            return DLGVIEW_CANCEL;
        });
        EXPECT_FALSE(unavailable);
    }
    // the REU's own size setting: 512 KB shows as the third entry
    open(225, [](DlgPage *page) {
        // Positions count from 0 in 128, 256, 512, so the default of 512 KB is entry 2. Choosing
        // entry 0 and OK then gives 128 in the module's own setting.
        EXPECT_EQ(dlgpage_index(page, DLGREU_SIZE), 2);
        dlgpage_choose(page, DLGREU_SIZE, 0);
        return DLGVIEW_OK;
    });
    EXPECT_EQ(get("REUsize"), 128);
    // Shut down in the reverse order of the init calls, then the port claims are cleared again for
    // whatever test comes next.
    cartridge_resources_shutdown();
    mmc64_resources_shutdown();
    ramcart_resources_shutdown();
    georam_resources_shutdown();
    reu_resources_shutdown();
    cartridge_port_reset_claims();
}

} // namespace
