// The dialog framework's pieces for dialogs that act: an action button runs
// the page's function and may end the dialog with nothing more written, a
// sheet without OK takes an OK as Cancel, a close box that writes ends the
// dialog even when a page refuses, Cancel runs the pages' cancel functions
// but the close box does not, and a read-only text and a label show what the
// page put there. Without a display, through the test driver.
#include <gtest/gtest.h>

#include <string>

#include "core/resources.h"
#include "tests/ui/uitest.h"
#include "ui/dlgmodel.h"
#include "ui/dlgview.h"

namespace {

int value, written_steps, cancels, presses;

int set_value(int v, void *param)
{
    (void)param;
    value = v;
    return 0;
}

const ResourceIntDecl settings[] = {
    {"ActionValue", 0, RES_EVENT_NONE, 0, &value, set_value, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

enum { NUMBER = 1, END_BUTTON = 2, PLAIN_BUTTON = 3, TEXT = 4, LABEL = 5 };

void changed(DlgPage *page, int id)
{
    if (id == PLAIN_BUTTON || id == END_BUTTON) {
        presses++;
        dlgpage_state(page, TEXT)->text = "pressed " + std::to_string(presses);
        dlgpage_state(page, LABEL)->text = "said " + std::to_string(presses);
    }
    if (id == END_BUTTON) {
        dlgpage_end(page);
    }
}

// refuses a negative number, as a port check does
int write(DlgPage *page)
{
    written_steps++;
    return dlgmodel_decimal(dlgpage_text(page, NUMBER)) < 0 ? 1 : 0;
}

void cancelled(DlgPage *page)
{
    (void)page;
    cancels++;
}

const DlgControl controls[] = {
    {.id = NUMBER, .kind = DLG_NUMBER, .setting = "ActionValue"},
    {.id = END_BUTTON, .kind = DLG_BUTTON},
    {.id = PLAIN_BUTTON, .kind = DLG_BUTTON, .text = "Plain"},
    {.id = TEXT, .kind = DLG_TEXT},
    {.id = LABEL, .kind = DLG_LABEL},
    {.id = 0, .kind = DLG_END},
};

const DlgPageDesc page_desc = {
    .title_id = 0,
    .controls = controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .param = 0,
    .init = nullptr,
    .enable = nullptr,
    .changed = changed,
    .write = write,
    .activated = nullptr,
    .cancelled = cancelled,
};
const DlgPageDesc *const pages[] = {&page_desc, nullptr};

struct Step {
    const char *number;
    int press; // 0: none
    int answer;
};
Step step;
std::string text_seen, label_seen;

int play(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    DlgPage *page = dlgsheet_page(sheet, 0);
    dlgpage_set_text(page, NUMBER, step.number);
    if (step.press) {
        EXPECT_EQ(dlgpage_press(page, step.press), 0);
        text_seen = dlgpage_text(page, TEXT);
        label_seen = dlgpage_text(page, LABEL);
    }
    EXPECT_EQ(dlgpage_press(page, NUMBER), -1) << "not a button";
    return step.answer;
}

class DialogActions : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        ASSERT_EQ(resources_register_int(settings), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        dlgview_set_test_driver(play);
    }
    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        uitest::UiSettings::TearDown();
    }
};

TEST_F(DialogActions, ButtonsEndingsAndTheCloseBoxAsTheSheetSays)
{
    struct Case {
        const char *what;
        unsigned int flags;
        Step step;
        int result, value_after, writes, cancels;
    } cases[] = {
        {"OK writes", 0, {"5", 0, DLGVIEW_OK}, 1, 5, 1, 0},
        {"Cancel runs the cancel function", 0, {"5", 0, DLGVIEW_CANCEL}, 0, 0, 0, 1},
        {"the close box neither writes nor cancels", 0, {"5", 0, DLGVIEW_CLOSE}, 0, 0, 0, 0},
        {"a writing close box writes", DLG_SHEET_CLOSE_WRITES, {"5", 0, DLGVIEW_CLOSE}, 0, 5, 1, 0},
        {"a writing close box ends though the page refuses", DLG_SHEET_CLOSE_WRITES, {"-3", 0, DLGVIEW_CLOSE}, 0,
         -3, 1, 0},
        {"without OK an OK is a Cancel", DLG_SHEET_NO_OK, {"5", 0, DLGVIEW_OK}, 0, 0, 0, 1},
        {"an ending button ends with nothing written", 0, {"5", END_BUTTON, DLGVIEW_OK}, 0, 0, 0, 0},
        {"a plain button leaves the dialog open", 0, {"5", PLAIN_BUTTON, DLGVIEW_OK}, 1, 5, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(resources_set_int("ActionValue", 0), 0);
        written_steps = cancels = presses = 0;
        text_seen.clear();
        label_seen.clear();
        const DlgSheetDesc sheet = {.title_id = 0, .pages = pages, .flags = c.flags, .remembered_page = nullptr};
        step = c.step;
        EXPECT_EQ(dlgview_run(&sheet, nullptr), c.result);
        EXPECT_EQ(value, c.value_after);
        EXPECT_EQ(written_steps, c.writes);
        EXPECT_EQ(cancels, c.cancels);
        if (c.step.press) {
            EXPECT_EQ(presses, 1);
            EXPECT_EQ(text_seen, "pressed 1");
            EXPECT_EQ(label_seen, "said 1");
        }
    }
    EXPECT_STREQ(dlgmodel_row_text(&controls[2]), "Plain");
    EXPECT_STREQ(dlgmodel_row_text(&controls[1]), "");
}

} // namespace
