// The MMC64 settings dialog (command 228): on a fake registry it shows the
// seven MMC64 settings, enables the rest by its check box and writes them at
// OK in the order that has the file names set before the unit switches on;
// on the MMC64's own settings it changes what the user changed (the dialog
// once read variables nothing set and wrote settings nobody registered).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resources.h"
#include "expansion/mmc64.h"
#include "tests/ui/dlgexpansion.h"
#include "ui/dlg-mmc64.h"

namespace {

using dlgexp_test::writes;

// Adds nothing to the shared fixture, which supplies the fake registry, the setters and getters
// and open; it only gives these tests a group name of their own.
class Mmc64Dialog : public dlgexp_test::ExpansionDialog {};

TEST_F(Mmc64Dialog, ShowsTheSettingsAndWritesThemFileNamesFirst)
{
    register_fakes();
    // The first seven values are what the settings hold before the dialog opens, act and answer
    // are what the user does, and written is the full list of writes in order. An untouched OK
    // still writes all seven settings. Revision 5 has no entry in the list, so that row expects
    // six writes and none for MMC64_revision.
    struct Case {
        const char *what;
        int enabled, revision, jumper, bios_write, read_only;
        const char *bios, *image;
        int act; // 0 nothing, 1 change everything
        int answer;
        std::vector<std::string> written;
    } cases[] = {
        {"untouched OK", 1, 1, 1, 0, 1, "bios.bin", "card.img", 0, DLGVIEW_OK,
         {"MMC64BIOSfilename=bios.bin", "MMC64imagefilename=card.img", "MMC64=1", "MMC64_flashjumper=1",
          "MMC64_bios_write=0", "MMC64_RO=1", "MMC64_revision=1"}},
        {"everything changed", 0, 0, 0, 1, 0, "", "", 1, DLGVIEW_OK,
         {"MMC64BIOSfilename=new.bin", "MMC64imagefilename=new.img", "MMC64=1", "MMC64_flashjumper=1",
          "MMC64_bios_write=0", "MMC64_RO=1", "MMC64_revision=1"}},
        {"changed and cancelled", 0, 0, 0, 1, 0, "a", "b", 1, DLGVIEW_CANCEL, {}},
        {"a revision beyond the list selects none and is kept", 0, 5, 0, 0, 0, "", "", 0, DLGVIEW_OK,
         {"MMC64BIOSfilename=", "MMC64imagefilename=", "MMC64=0", "MMC64_flashjumper=0", "MMC64_bios_write=0",
          "MMC64_RO=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("MMC64", c.enabled);
        set("MMC64_revision", c.revision);
        set("MMC64_flashjumper", c.jumper);
        set("MMC64_bios_write", c.bios_write);
        set("MMC64_RO", c.read_only);
        set("MMC64BIOSfilename", c.bios);
        set("MMC64imagefilename", c.image);
        open(228, [&](DlgPage *page) {
            EXPECT_EQ(dlgpage_state(page, DLGMMC64_ENABLE)->index, c.enabled);
            // Revisions 0 and 1 are their own list positions; 5 lies beyond the two entries and
            // must show as -1, no selection.
            EXPECT_EQ(dlgpage_index(page, DLGMMC64_REVISION), c.revision <= 1 ? c.revision : -1);
            EXPECT_EQ(dlgpage_state(page, DLGMMC64_FLASH_JUMPER)->index, c.jumper);
            EXPECT_EQ(dlgpage_state(page, DLGMMC64_SAVE_BIOS)->index, c.bios_write);
            EXPECT_EQ(dlgpage_state(page, DLGMMC64_READ_ONLY)->index, c.read_only);
            EXPECT_EQ(dlgpage_text(page, DLGMMC64_BIOS_FILE), c.bios);
            EXPECT_EQ(dlgpage_text(page, DLGMMC64_IMAGE_FILE), c.image);
            if (c.act) {
                // The check box comes first because the other controls are disabled while it is
                // off, as it is in the rows that use this branch. The BIOS write box goes from 1
                // to 0 while the others go from 0 to 1, so clearing a box is covered as well as
                // setting one.
                dlgpage_set_check(page, DLGMMC64_ENABLE, 1);
                dlgpage_choose(page, DLGMMC64_REVISION, 1);
                dlgpage_set_check(page, DLGMMC64_FLASH_JUMPER, 1);
                dlgpage_set_check(page, DLGMMC64_SAVE_BIOS, 0);
                dlgpage_set_check(page, DLGMMC64_READ_ONLY, 1);
                dlgpage_set_text(page, DLGMMC64_BIOS_FILE, "new.bin");
                dlgpage_set_text(page, DLGMMC64_IMAGE_FILE, "new.img");
            }
            // The answer is returned from the callback, with no button pressed.
            return c.answer;
        });
        // The whole list is compared, so an extra, missing or reordered write fails; the cancelled
        // row expects an empty one.
        EXPECT_EQ(writes, c.written);
    }
}

TEST_F(Mmc64Dialog, TheCheckBoxEnablesTheRestAndTheBrowseButtonsFillTheirFields)
{
    register_fakes();
    set("MMC64", 0);
    // The controls that follow the check box, browse buttons included. The same list is walked
    // before and after the box is set, so one that was enabled from the start fails in the first
    // loop.
    const int dependent[] = {DLGMMC64_REVISION,    DLGMMC64_FLASH_JUMPER, DLGMMC64_SAVE_BIOS,
                             DLGMMC64_BIOS_BROWSE, DLGMMC64_BIOS_FILE,    DLGMMC64_READ_ONLY,
                             DLGMMC64_IMAGE_BROWSE, DLGMMC64_IMAGE_FILE};
    // The name the file question will answer with. It is changed between the two browse buttons,
    // so a name that landed in the wrong field would show.
    dlgexp_test::chosen_file = "/tmp/picked";
    open(228, [&](DlgPage *page) {
        EXPECT_EQ((dlgpage_state(page, DLGMMC64_REVISION)->entries), (std::vector<std::string>{"Rev A", "Rev B"}));
        for (int id : dependent) {
            EXPECT_EQ(dlgpage_enabled(page, id), 0) << id;
        }
        dlgpage_set_check(page, DLGMMC64_ENABLE, 1);
        for (int id : dependent) {
            EXPECT_EQ(dlgpage_enabled(page, id), 1) << id;
        }
        EXPECT_EQ(dlgpage_browse(page, DLGMMC64_BIOS_BROWSE), 0);
        EXPECT_EQ(dlgpage_text(page, DLGMMC64_BIOS_FILE), "/tmp/picked");
        dlgexp_test::chosen_file = "/tmp/card";
        EXPECT_EQ(dlgpage_browse(page, DLGMMC64_IMAGE_BROWSE), 0);
        EXPECT_EQ(dlgpage_text(page, DLGMMC64_IMAGE_FILE), "/tmp/card");
        // Cancelled with both fields filled, so the empty list of writes at the end also shows
        // that browsing by itself stores nothing.
        return DLGVIEW_CANCEL;
    });
    // The titles are in the order in which the buttons were pressed, BIOS before image.
    EXPECT_EQ(dlgexp_test::question_titles,
              (std::vector<std::string>{"Select file for MMC64 BIOS", "Select file for MMC64 image"}));
    for (const FileselQuestion &q : dlgexp_test::questions) {
        EXPECT_EQ(q.mode, FILESEL_MODE_SAVE);
        EXPECT_EQ(q.filter_mask, static_cast<unsigned int>(FILESEL_FILTER_ALL));
    }
    EXPECT_TRUE(writes.empty());
}

// The mend: on the MMC64's own settings the dialog shows and changes them.
TEST_F(Mmc64Dialog, ChangesTheMmc64sOwnSettings)
{
    // Registers the unit's real settings in place of the fakes, so a name the dialog uses but the
    // unit does not know would show up here. Revision 1 and first.bin are set afterwards because
    // the defaults would overwrite them.
    ASSERT_EQ(mmc64_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    ASSERT_EQ(resources_set_int("MMC64_revision", 1), 0);
    ASSERT_EQ(resources_set_string("MMC64BIOSfilename", "first.bin"), 0);
    std::string shown_bios;
    int shown_revision = -1;
    open(228, [&](DlgPage *page) {
        // Copied out while the page exists and compared after open has returned.
        shown_bios = dlgpage_text(page, DLGMMC64_BIOS_FILE);
        shown_revision = dlgpage_index(page, DLGMMC64_REVISION);
        EXPECT_EQ(dlgpage_enabled(page, DLGMMC64_ENABLE), 1) << "the page is not the unavailable one";
        // DLGMMC64_ENABLE is left untouched, and MMC64 must still be 0 afterwards. The other
        // values have to arrive all the same: OK stores them although the unit is off. The
        // revision goes from 1 to 0, the three boxes to 1.
        dlgpage_choose(page, DLGMMC64_REVISION, 0);
        dlgpage_set_check(page, DLGMMC64_FLASH_JUMPER, 1);
        dlgpage_set_check(page, DLGMMC64_SAVE_BIOS, 1);
        dlgpage_set_check(page, DLGMMC64_READ_ONLY, 1);
        dlgpage_set_text(page, DLGMMC64_BIOS_FILE, "second.bin");
        dlgpage_set_text(page, DLGMMC64_IMAGE_FILE, "card.img");
        return DLGVIEW_OK;
    });
    EXPECT_EQ(shown_bios, "first.bin");
    EXPECT_EQ(shown_revision, 1);
    EXPECT_EQ(get("MMC64"), 0);
    EXPECT_EQ(get("MMC64_revision"), 0);
    EXPECT_EQ(get("MMC64_flashjumper"), 1);
    EXPECT_EQ(get("MMC64_bios_write"), 1);
    EXPECT_EQ(get("MMC64_RO"), 1);
    EXPECT_EQ(get_string("MMC64BIOSfilename"), "second.bin");
    EXPECT_EQ(get_string("MMC64imagefilename"), "card.img");
    // The checks after the dialog are expectations, not assertions, so a failing one still lets
    // the test get here and release the unit's settings.
    mmc64_resources_shutdown();
}

} // namespace
