// The IDE64 settings dialog (command 272) on a fake registry: the geometry
// lists of 1-1024 cylinders, 1-16 heads and 0-63 sectors show the settings
// and the size they give (1024/16/63: 516096 KB), are disabled while the
// size is autodetected and still written at OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/dlgexpansion.h"
#include "ui/dlg-ide64.h"

namespace {

using dlgexp_test::writes;

// Registers all the fakes with none left out, so the geometry starts at 256 cylinders, 4 heads and
// 16 sectors with autodetection on.
class Ide64Dialog : public dlgexp_test::ExpansionDialog {
protected:
    void SetUp() override
    {
        dlgexp_test::ExpansionDialog::SetUp();
        register_fakes();
    }
};

TEST_F(Ide64Dialog, ShowsTheGeometryAndItsSizeAndWritesIt)
{
    struct Case {
        const char *what;
        int autodetect, cylinders, heads, sectors; // before
        // A -1 in choose_c leaves all three lists alone, since the loop tests that field only; a
        // row must therefore give three indexes or none.
        int choose_c, choose_h, choose_s;          // list indexes chosen (-1: none)
        int answer;
        // The size is cylinders * heads * sectors * 512 bytes, in whole KB. 1024 * 16 * 63 is
        // 1032192 sectors or 516096 KB, and 100 * 2 * 32 gives 3200 KB. 1/1/1 is half a KB and
        // shows as 0.
        std::string size_shown, size_after;        // the label when opened and after the choices
        std::vector<std::string> written;
    } cases[] = {
        {"1024/16/63 is 516096 KB", 0, 1024, 16, 63, -1, -1, -1, DLGVIEW_OK, "Total size: 516096KB",
         "Total size: 516096KB",
         {"IDE64Image=hd.img", "IDE64AutodetectSize=0", "IDE64Cylinders=1024", "IDE64Heads=16", "IDE64Sectors=63"}},
        {"0 sectors is 0 KB", 0, 256, 4, 0, -1, -1, -1, DLGVIEW_OK, "Total size: 0KB", "Total size: 0KB",
         {"IDE64Image=hd.img", "IDE64AutodetectSize=0", "IDE64Cylinders=256", "IDE64Heads=4", "IDE64Sectors=0"}},
        {"autodetected: the lists are still written", 1, 256, 4, 16, -1, -1, -1, DLGVIEW_OK, "Total size: 8192KB",
         "Total size: 8192KB",
         {"IDE64Image=hd.img", "IDE64AutodetectSize=1", "IDE64Cylinders=256", "IDE64Heads=4", "IDE64Sectors=16"}},
        {"choices refresh the size", 0, 1, 1, 1, 99, 1, 32, DLGVIEW_OK, "Total size: 0KB", "Total size: 3200KB",
         {"IDE64Image=hd.img", "IDE64AutodetectSize=0", "IDE64Cylinders=100", "IDE64Heads=2", "IDE64Sectors=32"}},
        {"cancelled", 0, 1, 1, 1, 1023, 15, 63, DLGVIEW_CANCEL, "Total size: 0KB", "Total size: 516096KB", {}},
    };
    // Indexes and values differ by one for cylinders and heads, whose lists start at 1: indexes 99
    // and 1 are written as 100 and 2. Sectors start at 0, so index 32 is written as 32.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("IDE64Image", "hd.img");
        set("IDE64AutodetectSize", c.autodetect);
        set("IDE64Cylinders", c.cylinders);
        set("IDE64Heads", c.heads);
        set("IDE64Sectors", c.sectors);
        std::string opened, after;
        open(272, [&](DlgPage *page) {
            opened = dlgpage_text(page, DLGIDE64_SIZE);
            // Compares the value behind the selected entry and not its list index, so the column
            // can hold the same numbers as the settings.
            EXPECT_EQ(dlgpage_value(page, DLGIDE64_CYLINDERS, -1), c.cylinders);
            EXPECT_EQ(dlgpage_value(page, DLGIDE64_HEADS, -1), c.heads);
            EXPECT_EQ(dlgpage_value(page, DLGIDE64_SECTORS, -1), c.sectors);
            for (int id : {DLGIDE64_CYLINDERS, DLGIDE64_HEADS, DLGIDE64_SECTORS}) {
                EXPECT_EQ(dlgpage_enabled(page, id), !c.autodetect) << id;
            }
            if (c.choose_c >= 0) {
                dlgpage_choose(page, DLGIDE64_CYLINDERS, c.choose_c);
                dlgpage_choose(page, DLGIDE64_HEADS, c.choose_h);
                dlgpage_choose(page, DLGIDE64_SECTORS, c.choose_s);
            }
            // Read before the dialog ends, so a cancelled dialog also has to show the size of its
            // choices: 516096KB here, with nothing written.
            after = dlgpage_text(page, DLGIDE64_SIZE);
            return c.answer;
        });
        EXPECT_EQ(opened, c.size_shown);
        EXPECT_EQ(after, c.size_after);
        // The order is part of the check: image, autodetection, cylinders, heads, sectors.
        EXPECT_EQ(writes, c.written);
    }
}

TEST_F(Ide64Dialog, ListsAutodetectBoxAndBrowse)
{
    set("IDE64AutodetectSize", 0);
    // Prepared in advance, because the selector is answered without a pause when the browse button
    // is used.
    dlgexp_test::chosen_file = "/tmp/disk.hdd";
    open(272, [&](DlgPage *page) {
        // These pointers lead into the page and are used only while the dialog is open.
        const DlgControlState *c = dlgpage_state(page, DLGIDE64_CYLINDERS);
        const DlgControlState *h = dlgpage_state(page, DLGIDE64_HEADS);
        const DlgControlState *s = dlgpage_state(page, DLGIDE64_SECTORS);
        EXPECT_EQ(c->entries.size(), 1024u);
        EXPECT_EQ(c->entries.front(), "1");
        EXPECT_EQ(c->entries.back(), "1024");
        EXPECT_EQ(h->entries.size(), 16u);
        EXPECT_EQ(h->entries.back(), "16");
        // One entry more than the highest value, because 0 is offered as well.
        EXPECT_EQ(s->entries.size(), 64u);
        EXPECT_EQ(s->entries.front(), "0");
        EXPECT_EQ(s->entries.back(), "63");
        dlgpage_set_check(page, DLGIDE64_AUTODETECT, 1);
        // The lists follow the check box at once, without waiting for OK.
        EXPECT_EQ(dlgpage_enabled(page, DLGIDE64_CYLINDERS), 0);
        EXPECT_EQ(dlgpage_browse(page, DLGIDE64_BROWSE), 0);
        return DLGVIEW_OK;
    });
    ASSERT_EQ(dlgexp_test::question_titles.size(), 1u);
    EXPECT_EQ(dlgexp_test::question_titles[0], "Select HD image file");
    // The selector is asked in save mode although the title speaks of selecting.
    EXPECT_EQ(dlgexp_test::questions[0].mode, FILESEL_MODE_SAVE);
    // Browsing only fills the field; the setting follows from the OK that the user function
    // returns.
    EXPECT_EQ(get_string("IDE64Image"), "/tmp/disk.hdd");
    EXPECT_EQ(get("IDE64AutodetectSize"), 1);
}

} // namespace
