// The settings-dialog model without a display, over test settings of its
// own: a page that writes when left keeps what it wrote when the sheet is
// then cancelled; a page that refuses at apply keeps the sheet on it, and so
// does a page written when left that refuses at OK; a page
// never shown writes nothing; an absent text shows empty and an empty field
// writes ""; a number field left empty writes 0; thousandths are shown and
// read back as the dialogs do; dependent controls follow their deciding
// control and are still written when disabled; immediate controls write at
// once; a page is told each time it comes to the front; the sheet opens
// again on the page it was left on.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "ui/dlgmodel.h"

namespace {

int check_value, number_value, milli_value, other_value, radio_value, immediate_value, unit_value;
char *string_value;
int refusals;
int activations[2]; // of the first two pages

void count_left(DlgPage *page)
{
    EXPECT_TRUE(page->created) << "read before it is told";
    activations[0]++;
}

void count_apply(DlgPage *page)
{
    EXPECT_TRUE(page->created);
    activations[1]++;
}

int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// Keeps a null value as null: the "absent" text.
int set_text(const char *value, void *param)
{
    (void)param;
    free(string_value);
    string_value = value ? strdup(value) : nullptr;
    return 0;
}

const ResourceIntDecl int_settings[] = {
    {"TestCheck", 0, RES_EVENT_NONE, 0, &check_value, set_int, &check_value},
    {"TestNumber", 0, RES_EVENT_NONE, 0, &number_value, set_int, &number_value},
    {"TestMilli", 0, RES_EVENT_NONE, 0, &milli_value, set_int, &milli_value},
    {"TestOther", 0, RES_EVENT_NONE, 0, &other_value, set_int, &other_value},
    {"TestRadio", 0, RES_EVENT_NONE, 0, &radio_value, set_int, &radio_value},
    {"TestImmediate", 0, RES_EVENT_NONE, 0, &immediate_value, set_int, &immediate_value},
    {"TestUnit8Size", 0, RES_EVENT_NONE, 0, &unit_value, set_int, &unit_value},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

const ResourceStringDecl string_settings[] = {
    {"TestString", "", RES_EVENT_NONE, nullptr, &string_value, set_text, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

enum { CHECK = 1, NUMBER = 2, TEXT = 3, MILLI = 4, RADIO = 5, IMMEDIATE = 6, UNIT = 7, OTHER = 8 };

const DlgChoice radio_choices[] = {{10, 0, "ten"}, {20, 0, "twenty"}, {30, 0, "thirty"}, {0, 0, nullptr}};

// The check box decides whether the text field is on.
void enable_left(DlgPage *page) { dlgpage_enable(page, TEXT, dlgpage_state(page, CHECK)->index > 0); }

const DlgControl left_controls[] = {
    {.id = CHECK, .kind = DLG_CHECK, .setting = "TestCheck"},
    {.id = NUMBER, .kind = DLG_NUMBER, .setting = "TestNumber"},
    {.id = TEXT, .kind = DLG_STRING, .setting = "TestString"},
    {.id = RADIO, .kind = DLG_RADIO, .setting = "TestRadio", .choices = radio_choices},
    {.id = IMMEDIATE, .kind = DLG_CHECK, .setting = "TestImmediate", .flags = DLG_IMMEDIATE},
    {.id = 0, .kind = DLG_END},
};

// Refuses while its field holds a negative number.
int write_apply(DlgPage *page)
{
    if (milli_value < 0) {
        refusals++;
        return 1;
    }
    (void)page;
    return 0;
}

const DlgControl apply_controls[] = {
    {.id = MILLI, .kind = DLG_THOUSANDTHS, .setting = "TestMilli"},
    {.id = UNIT, .kind = DLG_NUMBER, .setting = "TestUnit%dSize", .flags = DLG_FMT},
    {.id = 0, .kind = DLG_END},
};

const DlgControl unseen_controls[] = {
    {.id = OTHER, .kind = DLG_CHECK, .setting = "TestOther"},
    {.id = 0, .kind = DLG_END},
};

const DlgPageDesc left_page = {
    .controls = left_controls, .write_moment = DLG_WRITE_ON_LEAVE, .enable = enable_left, .activated = count_left};
const DlgPageDesc apply_page = {.controls = apply_controls,
                                .write_moment = DLG_WRITE_ON_APPLY,
                                .param = 8,
                                .write = write_apply,
                                .activated = count_apply};
const DlgPageDesc unseen_page = {.controls = unseen_controls, .write_moment = DLG_WRITE_ON_APPLY};
const DlgPageDesc *const pages[] = {&left_page, &apply_page, &unseen_page, nullptr};

int remembered = 0;
const DlgSheetDesc sheet_desc = {.pages = pages, .flags = DLG_SHEET_TABS, .remembered_page = &remembered};

class DlgModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(resources_register_int(int_settings), 0);
        ASSERT_EQ(resources_register_string(string_settings), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        remembered = 0;
        refusals = 0;
        activations[0] = activations[1] = 0;
    }
    void TearDown() override
    {
        resources_shutdown();
        free(string_value);
        string_value = nullptr;
    }

    static int get(const char *name)
    {
        int value = -12345;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }
};

TEST_F(DlgModel, APageLeftKeepsItsValuesWhenTheSheetIsCancelled)
{
    ASSERT_EQ(resources_set_int("TestNumber", 42), 0);
    DlgSheet sheet;
    dlgsheet_open(&sheet, &sheet_desc);
    DlgPage *left = dlgsheet_page(&sheet, 0);
    EXPECT_EQ(dlgpage_text(left, NUMBER), "42");
    ASSERT_EQ(dlgpage_set_check(left, CHECK, 1), 0);
    ASSERT_EQ(dlgpage_set_text(left, NUMBER, "7"), 0);
    EXPECT_EQ(get("TestCheck"), 0) << "nothing written before the page is left";

    dlgsheet_select(&sheet, 1);
    EXPECT_EQ(get("TestCheck"), 1);
    EXPECT_EQ(get("TestNumber"), 7);
    DlgPage *apply = dlgsheet_page(&sheet, 1);
    ASSERT_TRUE(apply->created);
    ASSERT_EQ(dlgpage_set_text(apply, MILLI, "3.5"), 0);

    dlgsheet_close(&sheet); // Cancel
    EXPECT_EQ(get("TestCheck"), 1) << "a page left stays written";
    EXPECT_EQ(get("TestNumber"), 7);
    EXPECT_EQ(get("TestMilli"), 0) << "a page that writes at apply wrote nothing";
}

TEST_F(DlgModel, ARefusingPageKeepsTheSheetOnItself)
{
    DlgSheet sheet;
    dlgsheet_open(&sheet, &sheet_desc);
    dlgsheet_select(&sheet, 1);
    ASSERT_EQ(dlgpage_set_text(dlgsheet_page(&sheet, 1), MILLI, "-2"), 0);
    dlgsheet_select(&sheet, 0);
    ASSERT_EQ(dlgpage_set_text(dlgsheet_page(&sheet, 0), NUMBER, "5"), 0);

    EXPECT_EQ(dlgsheet_apply(&sheet), -1) << "OK refused";
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(sheet.current, 1) << "the refusing page is shown";
    EXPECT_EQ(activations[1], 2) << "and told it came to the front";
    EXPECT_EQ(sheet.refused_page, 1);
    EXPECT_EQ(get("TestNumber"), 5) << "the page left before apply wrote";
    EXPECT_EQ(get("TestMilli"), -1999) << "the refusing page's own settings are written (-2000 + 0.5, cut)";

    ASSERT_EQ(dlgpage_set_text(dlgsheet_page(&sheet, 1), MILLI, "0.25"), 0);
    EXPECT_EQ(dlgsheet_apply(&sheet), 0);
    EXPECT_EQ(sheet.refused_page, -1);
    EXPECT_EQ(get("TestMilli"), 250);
    dlgsheet_close(&sheet);
}

// Written when left; refuses while its number field holds a negative number.
int write_left_refusing(DlgPage *page)
{
    (void)page;
    if (number_value < 0) {
        refusals++;
        return 1;
    }
    return 0;
}

TEST_F(DlgModel, ALeftPageThatRefusesAtOkKeepsTheSheetOnItself)
{
    static const DlgPageDesc refusing_left = {
        .controls = left_controls, .write_moment = DLG_WRITE_ON_LEAVE, .write = write_left_refusing};
    static const DlgPageDesc *const two[] = {&apply_page, &refusing_left, nullptr};
    static const DlgSheetDesc desc = {.pages = two, .flags = DLG_SHEET_TABS};
    DlgSheet sheet;
    dlgsheet_open(&sheet, &desc);
    dlgsheet_select(&sheet, 1);
    ASSERT_EQ(dlgpage_set_text(dlgsheet_page(&sheet, 1), NUMBER, "-3"), 0);
    ASSERT_EQ(dlgpage_set_text(dlgsheet_page(&sheet, 0), MILLI, "1"), 0);

    EXPECT_EQ(dlgsheet_apply(&sheet), -1) << "OK refused";
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(sheet.current, 1);
    EXPECT_EQ(sheet.refused_page, 1);
    EXPECT_EQ(get("TestMilli"), 0) << "the other pages wait for an accepted OK";

    ASSERT_EQ(dlgpage_set_text(dlgsheet_page(&sheet, 1), NUMBER, "4"), 0);
    EXPECT_EQ(dlgsheet_apply(&sheet), 0);
    EXPECT_EQ(sheet.refused_page, -1);
    EXPECT_EQ(get("TestNumber"), 4);
    EXPECT_EQ(get("TestMilli"), 1000);
    dlgsheet_close(&sheet);
}

// Refused when it was left for another page, the page is written again at
// OK: its refusal is not lost by the change of page.
TEST_F(DlgModel, APageThatRefusedWhenLeftRefusesOkFromAnotherPage)
{
    static const DlgPageDesc refusing_left = {
        .controls = left_controls, .write_moment = DLG_WRITE_ON_LEAVE, .write = write_left_refusing};
    static const DlgPageDesc *const two[] = {&apply_page, &refusing_left, nullptr};
    static const DlgSheetDesc desc = {.pages = two, .flags = DLG_SHEET_TABS};
    DlgSheet sheet;
    dlgsheet_open(&sheet, &desc);
    dlgsheet_select(&sheet, 1);
    ASSERT_EQ(dlgpage_set_text(dlgsheet_page(&sheet, 1), NUMBER, "-3"), 0);
    dlgsheet_select(&sheet, 0); // refused as it is left
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(sheet.current, 0);

    EXPECT_EQ(dlgsheet_apply(&sheet), -1) << "OK refused";
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(sheet.current, 1);
    EXPECT_EQ(sheet.refused_page, 1);

    ASSERT_EQ(dlgpage_set_text(dlgsheet_page(&sheet, 1), NUMBER, "4"), 0);
    dlgsheet_select(&sheet, 0); // accepted as it is left
    EXPECT_EQ(get("TestNumber"), 4);
    EXPECT_EQ(dlgsheet_apply(&sheet), 0);
    EXPECT_EQ(refusals, 2);
    dlgsheet_close(&sheet);
}

TEST_F(DlgModel, APageNeverShownWritesNothing)
{
    ASSERT_EQ(resources_set_int("TestOther", 1), 0);
    DlgSheet sheet;
    dlgsheet_open(&sheet, &sheet_desc);
    EXPECT_FALSE(dlgsheet_page(&sheet, 2)->created);
    EXPECT_FALSE(dlgsheet_page(&sheet, 1)->created);
    EXPECT_EQ(dlgsheet_apply(&sheet), 0);
    EXPECT_EQ(get("TestOther"), 1);
    EXPECT_EQ(get("TestUnit8Size"), 0);
    dlgsheet_close(&sheet);
}

TEST_F(DlgModel, AnAbsentTextShowsEmptyAndAnEmptyFieldWritesTheEmptyText)
{
    ASSERT_EQ(resources_set_string("TestString", nullptr), 0);
    ASSERT_EQ(string_value, nullptr);
    DlgSheet sheet;
    dlgsheet_open(&sheet, &sheet_desc);
    DlgPage *left = dlgsheet_page(&sheet, 0);
    EXPECT_EQ(dlgpage_text(left, TEXT), "");
    EXPECT_EQ(dlgsheet_apply(&sheet), 0);
    ASSERT_NE(string_value, nullptr) << "written as the empty text, not left absent";
    EXPECT_STREQ(string_value, "");

    // a long text is written whole
    std::string path(1500, 'p');
    ASSERT_EQ(dlgpage_set_text(left, TEXT, path), 0);
    EXPECT_EQ(dlgsheet_apply(&sheet), 0);
    EXPECT_EQ(std::string(string_value), path);
    dlgsheet_close(&sheet);

    DlgSheet again;
    dlgsheet_open(&again, &sheet_desc);
    EXPECT_EQ(dlgpage_text(dlgsheet_page(&again, 0), TEXT), path);
    dlgsheet_close(&again);
}

TEST_F(DlgModel, NumberFieldsAndThousandths)
{
    ASSERT_EQ(resources_set_int("TestNumber", 42), 0);
    ASSERT_EQ(resources_set_int("TestMilli", 1500), 0);
    ASSERT_EQ(resources_set_int("TestUnit8Size", 64), 0);
    DlgSheet sheet;
    dlgsheet_open(&sheet, &sheet_desc);
    DlgPage *left = dlgsheet_page(&sheet, 0);
    DlgPage *apply = dlgsheet_page(&sheet, 1);
    ASSERT_EQ(dlgpage_set_text(left, NUMBER, ""), 0);
    dlgsheet_select(&sheet, 1);
    EXPECT_EQ(dlgpage_text(apply, MILLI), "1.500");
    EXPECT_EQ(dlgpage_text(apply, UNIT), "64") << "a setting named from the page's parameter";

    ASSERT_EQ(dlgpage_set_text(apply, MILLI, "2.0625"), 0);
    ASSERT_EQ(dlgpage_set_text(apply, UNIT, "128"), 0);
    EXPECT_EQ(dlgsheet_apply(&sheet), 0);
    EXPECT_EQ(get("TestNumber"), 0) << "an empty number field writes 0";
    EXPECT_EQ(get("TestMilli"), 2063);
    EXPECT_EQ(get("TestUnit8Size"), 128);
    dlgsheet_close(&sheet);

    struct Case {
        const char *text;
        int decimal;
        int thousandths;
    } cases[] = {
        {"", 0, 0},           {"  12abc", 12, 12000}, {"-7", -7, -6999},   {"+3", 3, 3000},
        {"abc", 0, 0},        {"0.0005", 0, 1},       {"1.2345", 1, 1235}, {"99999999999", INT_MAX, INT_MAX},
        {"-99999999999", INT_MIN, INT_MIN},           {"nan", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dlgmodel_decimal(c.text), c.decimal) << c.text;
        EXPECT_EQ(dlgmodel_thousandths(c.text), c.thousandths) << c.text;
    }
    int scanned = 99;
    EXPECT_EQ(dlgmodel_scan_int("x", &scanned), 0);
    EXPECT_EQ(scanned, 99);
    EXPECT_EQ(dlgmodel_scan_int(" 64000 bits", &scanned), 1);
    EXPECT_EQ(scanned, 64000);
    EXPECT_EQ(dlgmodel_format_thousandths(-250), "-0.250");
}

TEST_F(DlgModel, DependentControlsFollowTheirCheckBoxAndAreStillWritten)
{
    ASSERT_EQ(resources_set_string("TestString", "old"), 0);
    DlgSheet sheet;
    dlgsheet_open(&sheet, &sheet_desc);
    DlgPage *left = dlgsheet_page(&sheet, 0);
    EXPECT_EQ(dlgpage_enabled(left, TEXT), 0) << "off while the box is clear";
    ASSERT_EQ(dlgpage_set_check(left, CHECK, 1), 0);
    EXPECT_EQ(dlgpage_enabled(left, TEXT), 1);
    ASSERT_EQ(dlgpage_set_text(left, TEXT, "new"), 0);
    ASSERT_EQ(dlgpage_set_check(left, CHECK, 0), 0);
    EXPECT_EQ(dlgpage_enabled(left, TEXT), 0);
    EXPECT_EQ(dlgpage_text(left, TEXT), "new") << "a disabled control keeps its contents";
    EXPECT_EQ(dlgsheet_apply(&sheet), 0);
    EXPECT_STREQ(string_value, "new") << "and is written at OK";
    dlgsheet_close(&sheet);
}

TEST_F(DlgModel, RadioGroupsImmediateControlsAndTheRememberedPage)
{
    ASSERT_EQ(resources_set_int("TestRadio", 25), 0);
    DlgSheet sheet;
    dlgsheet_open(&sheet, &sheet_desc);
    DlgPage *left = dlgsheet_page(&sheet, 0);
    EXPECT_EQ(dlgpage_index(left, RADIO), -1) << "no button for 25: none checked";
    EXPECT_EQ(dlgsheet_apply(&sheet), 0);
    EXPECT_EQ(get("TestRadio"), 25) << "an unchecked group writes nothing";
    ASSERT_EQ(dlgpage_choose(left, RADIO, 2), 0);
    EXPECT_EQ(dlgpage_choose(left, RADIO, 3), -1) << "no such button";

    ASSERT_EQ(dlgpage_set_check(left, IMMEDIATE, 1), 0);
    EXPECT_EQ(get("TestImmediate"), 1) << "written the moment it changed";
    dlgsheet_select(&sheet, 1);
    dlgsheet_select(&sheet, 0);
    dlgsheet_select(&sheet, 0); // already in front: nothing happens
    dlgsheet_select(&sheet, 1);
    EXPECT_EQ(activations[0], 2) << "told each time it comes to the front";
    EXPECT_EQ(activations[1], 2);
    dlgsheet_close(&sheet); // Cancel
    EXPECT_EQ(get("TestImmediate"), 1) << "Cancel does not undo it";
    EXPECT_EQ(get("TestRadio"), 30) << "the page was left";
    EXPECT_EQ(remembered, 1);

    DlgSheet again;
    dlgsheet_open(&again, &sheet_desc);
    EXPECT_EQ(again.current, 1) << "opens on the page it was left on";
    EXPECT_TRUE(dlgsheet_page(&again, 1)->created);
    EXPECT_FALSE(dlgsheet_page(&again, 0)->created);
    dlgsheet_close(&again);

    remembered = 9; // no such page
    DlgSheet third;
    dlgsheet_open(&third, &sheet_desc);
    EXPECT_EQ(third.current, 0);
    dlgsheet_close(&third);
}

// Push buttons, per-button enabling of a radio group, labels a page fills,
// a field left and a label the same in every language.
std::vector<std::string> told; // what the page's functions heard
void tell_changed(DlgPage *page, int id)
{
    (void)page;
    told.push_back("changed " + std::to_string(id));
}
void tell_left(DlgPage *page, int id)
{
    told.push_back("left " + std::to_string(id));
    dlgpage_state(page, NUMBER)->text = "clamped";
}
void tell_enable(DlgPage *page)
{
    (void)page;
    told.push_back("enable");
}

const DlgControl action_controls[] = {
    {.id = CHECK, .kind = DLG_BUTTON, .text = "Press"},
    {.id = NUMBER, .kind = DLG_NUMBER, .setting = "TestNumber"},
    {.id = RADIO, .kind = DLG_RADIO, .setting = "TestRadio", .choices = radio_choices},
    {.id = TEXT, .kind = DLG_LABEL, .text_id = 0},
    {.id = 0, .kind = DLG_END},
};
const DlgPageDesc action_page = {.controls = action_controls,
                                 .enable = tell_enable,
                                 .changed = tell_changed,
                                 .left = tell_left};

TEST_F(DlgModel, ButtonsRadioEntriesLabelsAndLeftFields)
{
    told.clear();
    DlgPage page;
    dlgpage_prepare(&page, &action_page);
    dlgpage_create(&page);
    EXPECT_STREQ(dlgmodel_row_text(dlgpage_row(&page, CHECK)), "Press");
    EXPECT_EQ(dlgpage_press(&page, CHECK), 0);
    EXPECT_EQ(dlgpage_press(&page, NUMBER), -1) << "not a button";
    EXPECT_EQ(dlgpage_leave_field(&page, NUMBER), 0);
    EXPECT_EQ(dlgpage_leave_field(&page, RADIO), -1) << "not a field";
    EXPECT_EQ(dlgpage_text(&page, NUMBER), "clamped");
    EXPECT_EQ(told, (std::vector<std::string>{"enable", "changed 1", "enable", "left 2", "enable"}));

    // every entry follows the group until one is set on its own
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(dlgpage_entry_enabled(&page, RADIO, i), 1) << i;
    }
    dlgpage_enable_entry(&page, RADIO, 1, 0);
    EXPECT_EQ(dlgpage_entry_enabled(&page, RADIO, 0), 1);
    EXPECT_EQ(dlgpage_entry_enabled(&page, RADIO, 1), 0);
    EXPECT_EQ(dlgpage_entry_enabled(&page, RADIO, 3), 0) << "no such entry";
    dlgpage_enable(&page, RADIO, 0);
    EXPECT_EQ(dlgpage_entry_enabled(&page, RADIO, 0), 0) << "a disabled group disables its buttons";
    dlgpage_enable(&page, RADIO, 1);
    dlgpage_fill(&page, RADIO, {"a", "b"}, {1, 2}, 0);
    EXPECT_EQ(dlgpage_entry_enabled(&page, RADIO, 1), 1) << "new entries start enabled";
}

} // namespace
