// The datasette settings dialog (command 236) without a display, the user
// played by the dialogs' test driver: a zero-gap delay the list does not
// offer shows as 20000, OK writes the three settings, Cancel and closing
// write nothing; the command is on the menu and reaches the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resources.h"
#include "serial/datasette.h"
#include "tests/ui/uitest.h"
#include "ui/datasettedlg.h"
#include "ui/dlgview.h"
#include "ui/uimenu.h"

namespace {

// What play() does to the dialog in one run. Fields left at -1 are skipped there, so a default {}
// means pressing OK on an untouched dialog.
struct Step {
    int reset = -1; // -1: leave the control as it is
    int tuning = -1;
    int gap = -1;
    int answer = DLGVIEW_OK;
};

// Set by the test before it issues the command, because play() runs inside that call and takes no
// argument for it.
Step step;
int driver_calls;
// what the dialog showed
int shown_reset, shown_tuning, shown_gap;
std::vector<std::string> tuning_entries, gap_entries;

// Stands in for the user. It records the controls before it changes them, so the shown_ values are
// what the dialog opened with, and the returned answer decides whether the settings are written.
int play(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    driver_calls++;
    DlgPage *page = dlgsheet_page(sheet, 0);
    shown_reset = dlgpage_state(page, DATASETTEDLG_RESET_WITH_CPU)->index;
    shown_tuning = dlgpage_index(page, DATASETTEDLG_SPEED_TUNING);
    shown_gap = dlgpage_value(page, DATASETTEDLG_ZERO_GAP_DELAY, -1);
    tuning_entries = dlgpage_state(page, DATASETTEDLG_SPEED_TUNING)->entries;
    gap_entries = dlgpage_state(page, DATASETTEDLG_ZERO_GAP_DELAY)->entries;
    if (step.reset >= 0) {
        dlgpage_set_check(page, DATASETTEDLG_RESET_WITH_CPU, step.reset);
    }
    if (step.tuning >= 0) {
        dlgpage_choose(page, DATASETTEDLG_SPEED_TUNING, step.tuning);
    }
    if (step.gap >= 0) {
        dlgpage_choose(page, DATASETTEDLG_ZERO_GAP_DELAY, step.gap);
    }
    return step.answer;
}

class DatasetteDialog : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        ASSERT_EQ(datasette_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        driver_calls = 0;
        dlgview_set_test_driver(play);
    }
    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        uitest::UiSettings::TearDown();
    }

    static int get(const char *name)
    {
        // Starts at -1, so a failed lookup returns a value no case expects.
        int value = -1;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }
};

TEST_F(DatasetteDialog, ShowsTheSettingsAndWritesThemAtOkOnly)
{
    // The gap in a Step is an index into the list, not a delay: in "changed and OK" index 6 picks
    // the seventh entry, 100000. The two out-of-list cases differ. A delay of 12345 is shown as
    // 20000 and OK writes 20000, while a tuning of 9 shows index -1 and OK leaves 9 alone.
    struct Case {
        const char *what;
        int reset, tuning, gap;        // the settings before
        Step step;
        int shown_tuning, shown_gap;   // what the dialog shows
        int reset_after, tuning_after, gap_after;
    } cases[] = {
        {"untouched OK", 1, 3, 5000, {}, 3, 5000, 1, 3, 5000},
        {"a delay not in the list shows as 20000", 1, 1, 12345, {}, 1, 20000, 1, 1, 20000},
        {"changed and OK", 1, 1, 20000, {0, 7, 6, DLGVIEW_OK}, 1, 20000, 0, 7, 100000},
        {"changed and Cancel", 0, 2, 1000, {1, 5, 3, DLGVIEW_CANCEL}, 2, 1000, 0, 2, 1000},
        {"a tuning beyond the list selects none and keeps it", 0, 9, 2000, {}, -1, 2000, 0, 9, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(resources_set_int("DatasetteResetWithCPU", c.reset), 0);
        ASSERT_EQ(resources_set_int("DatasetteSpeedTuning", c.tuning), 0);
        ASSERT_EQ(resources_set_int("DatasetteZeroGapDelay", c.gap), 0);
        step = c.step;
        // Comparing with the count before the command shows that this case opened the dialog once,
        // so the shown_ values can't be left over from the case before.
        int calls = driver_calls;
        mainwin_command(236, 0, nullptr);
        ASSERT_EQ(driver_calls, calls + 1) << "the command opens the dialog";
        EXPECT_EQ(shown_reset, c.reset);
        EXPECT_EQ(shown_tuning, c.shown_tuning);
        EXPECT_EQ(shown_gap, c.shown_gap);
        EXPECT_EQ(get("DatasetteResetWithCPU"), c.reset_after);
        EXPECT_EQ(get("DatasetteSpeedTuning"), c.tuning_after);
        EXPECT_EQ(get("DatasetteZeroGapDelay"), c.gap_after);
    }
    EXPECT_EQ(tuning_entries, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(gap_entries,
              (std::vector<std::string>{"1000", "2000", "5000", "10000", "20000", "50000", "100000"}));
}

TEST_F(DatasetteDialog, TheCommandIsOnTheMenuAndWithoutADisplayWritesNothing)
{
    EXPECT_EQ(mainwin_command_available(236), 1);
    // With the driver gone and no display the call returns 0. The odd delay 12345 makes a write
    // visible, as an OK would have turned it into 20000.
    dlgview_set_test_driver(nullptr);
    ASSERT_EQ(resources_set_int("DatasetteZeroGapDelay", 12345), 0);
    EXPECT_EQ(dlg_datasette_settings(nullptr), 0);
    EXPECT_EQ(get("DatasetteZeroGapDelay"), 12345);
}

} // namespace
