// The sound dialog (205) and the SID sheet (251) without a display, on a
// registry of plain settings, the user played by the dialogs' test driver.
// Sound: a rate or buffer size the lists do not hold shows and writes 44100
// and 350; "WMM" in any case checks the WMM driver; a driver click is
// written at once and stays after Cancel. SID: the stereo list never offers
// $D400 and $DE00 is its eighth entry; the engine and model are written at
// once, the rest when the page is left or at OK; the ReSID controls follow
// the engine chosen on the General page; without a HardSID card both lists
// are empty and off; a passband typed as 1234 is written as 123.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "tests/ui/uitest.h"
#include "ui/dlg-sound.h"
#include "ui/dlgview.h"
#include "ui/langres.h"
#include "ui/statusbar.h"
#include "ui/ui.h"
#include "ui/uimenu.h"

namespace {

// --- a registry of plain settings

struct FakeInt {
    const char *name;
    int factory;
};

// Entry i keeps its current value in int_values[i]. factory is what resources_set_defaults() gives
// it before each test, for instance a passband of 90 or a stereo address of $DE00.
const FakeInt fake_ints[] = {
    {"SoundSampleRate", 44100}, {"SoundBufferSize", 100},      {"SoundOversample", 0},
    {"SoundSpeedAdjustment", 2}, {"SidEngine", 0},             {"SidModel", 0},
    {"SidFilters", 1},           {"SidStereo", 0},             {"SidStereoAddressStart", 0xde00},
    {"SidResidSampling", 0},     {"SidResidPassband", 90},     {"SidHardSIDMain", 0},
    {"SidHardSIDRight", 1},
};
constexpr int FAKE_INTS = sizeof fake_ints / sizeof fake_ints[0];
int int_values[FAKE_INTS];
char *device_name;

int set_plain_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// This host has no Catweasel: "SidEngine" refuses engine 2.
int set_engine(int value, void *param)
{
    // The refusal leaves the stored engine as it was, which the General page test uses: from
    // engine 1, choosing 2 must show 1 again.
    if (value == 2) {
        return -1;
    }
    return set_plain_int(value, param);
}

int set_device_name(const char *value, void *param)
{
    (void)param;
    // Null is stored as an empty string, so a name that went through this setter is not null.
    str_set(&device_name, value ? value : "");
    return 0;
}

int register_fake_settings()
{
    // Static, so the declarations stay in memory after this function has returned; they are filled
    // anew on each call.
    static ResourceIntDecl ints[FAKE_INTS + 1];
    for (int i = 0; i < FAKE_INTS; i++) {
        // The setter is picked by name: SidEngine gets the one that can refuse, the others take
        // any value.
        ints[i] = {fake_ints[i].name, fake_ints[i].factory, RES_EVENT_NONE, 0, &int_values[i],
                   strcmp(fake_ints[i].name, "SidEngine") == 0 ? set_engine : set_plain_int, &int_values[i]};
    }
    // The extra element is the null-named row that ends the table.
    ints[FAKE_INTS] = {nullptr, 0, 0, 0, nullptr, nullptr, nullptr};
    static const ResourceStringDecl strings[] = {
        {"SoundDeviceName", "", RES_EVENT_NONE, nullptr, &device_name, set_device_name, nullptr},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    return resources_register_int(ints) == 0 && resources_register_string(strings) == 0 ? 0 : -1;
}

int get(const char *name)
{
    // A value no setting in these tests holds, so a failed read cannot pass for a real one.
    int value = -12345;
    EXPECT_EQ(resources_get_int(name, &value), 0) << name;
    return value;
}

std::string get_string(const char *name)
{
    const char *value = nullptr;
    EXPECT_EQ(resources_get_string(name, &value), 0) << name;
    // Keeps a null string apart from an empty one, which the driver test expects as a name of its
    // own.
    return value ? value : "(none)";
}

// --- the user

using Action = std::function<void(DlgSheet *)>;
// What the user does in the next dialog, in order; answer is the button pressed afterwards. run()
// fills both just before it gives the command.
std::vector<Action> actions;
int answer = DLGVIEW_OK;
int driver_calls;

int play(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    // Lets run() see that a dialog opened at all, even when no action was given.
    driver_calls++;
    for (const Action &a : actions) {
        a(sheet);
    }
    actions.clear(); // a refused OK comes back: the user only presses again
    return answer;
}

int cards;
// Asked through siddlg_set_device_count(); it reads cards at the time of the call, so a test can
// change the number between two dialogs.
int card_count() { return cards; }

class SoundDialogs : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        ASSERT_EQ(register_fake_settings(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        driver_calls = 0;
        actions.clear();
        answer = DLGVIEW_OK;
        cards = 0;
        siddlg_set_device_count(card_count);
        dlgview_set_test_driver(play);
    }
    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        siddlg_set_device_count(nullptr);
        uitest::UiSettings::TearDown();
        free(device_name);
        // The pointer is global and the next test's set_device_name() starts from it, so it must
        // not keep the freed address.
        device_name = nullptr;
    }

    // Runs command with the settings before and the user's actions; the
    // dialog must have opened.
    void run(int command, const std::map<std::string, int> &before, std::vector<Action> steps, int pressed)
    {
        // Settings not named in before keep what the previous run left; SetUp returns them to
        // their defaults once per test, not per case. A case that depends on a setting has to name
        // it.
        for (const auto &[name, value] : before) {
            ASSERT_EQ(resources_set_int(name.c_str(), value), 0) << name;
        }
        actions = std::move(steps);
        answer = pressed;
        // The check below asks for more calls than before, not for exactly one more, because an OK
        // that is refused calls play() again.
        int calls = driver_calls;
        mainwin_command(command, 0, nullptr);
        ASSERT_GT(driver_calls, calls) << "command " << command << " opens its dialog";
    }
};

DlgPage *page(DlgSheet *sheet, int index) { return dlgsheet_page(sheet, index); }

// --- sound dialog

struct SoundShown {
    // -2 is neither a position nor the -1 handed to dlgpage_value(), so a field nobody filled
    // stands out.
    int rate = -2, buffer = -2, oversample = -2, sync = -2, driver = -2;
    std::vector<std::string> rates, buffers, oversamples, syncs, drivers;
};

// Builds an action that copies the page's state to *out. The SoundShown must live until run() has
// returned, as the action keeps only the pointer.
Action look_sound(SoundShown *out)
{
    return [out](DlgSheet *sheet) {
        DlgPage *p = page(sheet, 0);
        // Rate, buffer size and sync are read as the entry's value (44100, 350, 0), oversampling
        // and driver as a position in the list.
        out->rate = dlgpage_value(p, SOUNDDLG_SAMPLE_RATE, -1);
        out->buffer = dlgpage_value(p, SOUNDDLG_BUFFER_SIZE, -1);
        out->oversample = dlgpage_index(p, SOUNDDLG_OVERSAMPLE);
        out->sync = dlgpage_value(p, SOUNDDLG_SYNC_METHOD, -1);
        out->driver = dlgpage_index(p, SOUNDDLG_DRIVER);
        out->rates = dlgpage_state(p, SOUNDDLG_SAMPLE_RATE)->entries;
        out->buffers = dlgpage_state(p, SOUNDDLG_BUFFER_SIZE)->entries;
        out->oversamples = dlgpage_state(p, SOUNDDLG_OVERSAMPLE)->entries;
        out->syncs = dlgpage_state(p, SOUNDDLG_SYNC_METHOD)->entries;
        out->drivers = dlgpage_state(p, SOUNDDLG_DRIVER)->entries;
    };
}

// The actions are built before any sheet exists, so they hold a page number and look the page up
// when they run. index is a position in the list.
Action choose(int page_index, int id, int index)
{
    return [=](DlgSheet *sheet) { EXPECT_EQ(dlgpage_choose(page(sheet, page_index), id, index), 0) << id; };
}

Action check(int page_index, int id, int checked)
{
    return [=](DlgSheet *sheet) { EXPECT_EQ(dlgpage_set_check(page(sheet, page_index), id, checked), 0) << id; };
}

Action type(int page_index, int id, const char *text)
{
    // Only the pointer is captured, so text must outlive the run; the callers pass literals.
    return [=](DlgSheet *sheet) { EXPECT_EQ(dlgpage_set_text(page(sheet, page_index), id, text), 0) << id; };
}

Action select_page(int index)
{
    // Besides showing a page this leaves the current one, which is when the SID pages write their
    // settings.
    return [=](DlgSheet *sheet) { dlgsheet_select(sheet, index); };
}

// The setting holds value while the dialog is open.
Action expect_now(const char *name, int value)
{
    return [=](DlgSheet *) { EXPECT_EQ(get(name), value) << name << " while the dialog is open"; };
}

Action expect_name_now(const char *value)
{
    return [=](DlgSheet *) { EXPECT_EQ(get_string("SoundDeviceName"), value) << "while the dialog is open"; };
}

TEST_F(SoundDialogs, SoundDialogShowsAndWritesTheTableValues)
{
    struct Case {
        const char *what;
        int rate, buffer, oversample, sync; // before
        std::vector<Action> steps;
        int pressed;
        int shown_rate, shown_buffer, shown_oversample, shown_sync;
        int rate_after, buffer_after, oversample_after, sync_after;
    };
    // Positions turn into values by the lists checked further down: rate 4 is 48000, buffer 3 is
    // 250, oversampling 3 is 8x, sync 2 is Exact. Starting from 32000 and 120, OK writes 44100 and
    // 350 while Cancel leaves 32000 and 120, so the substitute exists in the dialog alone until
    // OK.
    std::vector<Case> cases = {
        {"values the lists hold", 22050, 200, 2, 1, {}, DLGVIEW_OK, 22050, 200, 2, 1, 22050, 200, 2, 1},
        {"32000 shows and writes 44100, 120 shows and writes 350", 32000, 120, 0, 2, {}, DLGVIEW_OK, 44100, 350, 0, 2,
         44100, 350, 0, 2},
        {"a method beyond 2 shows Flexible and writes 0", 96000, 100, 3, 7, {}, DLGVIEW_OK, 96000, 100, 3, 0, 96000,
         100, 3, 0},
        {"chosen and OK", 8000, 150, 0, 0,
         {choose(0, SOUNDDLG_SAMPLE_RATE, 4), choose(0, SOUNDDLG_BUFFER_SIZE, 3), choose(0, SOUNDDLG_OVERSAMPLE, 3),
          choose(0, SOUNDDLG_SYNC_METHOD, 2)},
         DLGVIEW_OK, 8000, 150, 0, 0, 48000, 250, 3, 2},
        {"chosen and Cancel writes nothing", 11025, 300, 1, 1,
         {choose(0, SOUNDDLG_SAMPLE_RATE, 0), choose(0, SOUNDDLG_BUFFER_SIZE, 0), choose(0, SOUNDDLG_OVERSAMPLE, 0)},
         DLGVIEW_CANCEL, 11025, 300, 1, 1, 11025, 300, 1, 1},
        {"Cancel keeps an odd rate", 32000, 120, 1, 9, {}, DLGVIEW_CANCEL, 44100, 350, 1, 0, 32000, 120, 1, 9},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        SoundShown shown;
        std::vector<Action> steps = {look_sound(&shown)};
        // Looking comes before the case's own steps, so shown is the state at opening.
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        run(205, {{"SoundSampleRate", c.rate}, {"SoundBufferSize", c.buffer}, {"SoundOversample", c.oversample},
                  {"SoundSpeedAdjustment", c.sync}},
            steps, c.pressed);
        EXPECT_EQ(shown.rate, c.shown_rate);
        EXPECT_EQ(shown.buffer, c.shown_buffer);
        EXPECT_EQ(shown.oversample, c.shown_oversample);
        EXPECT_EQ(shown.sync, c.shown_sync);
        EXPECT_EQ(get("SoundSampleRate"), c.rate_after);
        EXPECT_EQ(get("SoundBufferSize"), c.buffer_after);
        EXPECT_EQ(get("SoundOversample"), c.oversample_after);
        EXPECT_EQ(get("SoundSpeedAdjustment"), c.sync_after);
        // The texts of the lists are compared in the first case only; the others look at what is
        // selected.
        if (&c == &cases.front()) {
            EXPECT_EQ(shown.rates, (std::vector<std::string>{"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz",
                                                             "96000 Hz"}));
            EXPECT_EQ(shown.buffers, (std::vector<std::string>{"100 msec", "150 msec", "200 msec", "250 msec",
                                                               "300 msec", "350 msec"}));
            EXPECT_EQ(shown.oversamples, (std::vector<std::string>{"None", "2x", "4x", "8x"}));
            EXPECT_EQ(shown.syncs, (std::vector<std::string>{"Flexible", "Adjusting", "Exact"}));
            EXPECT_EQ(shown.drivers, (std::vector<std::string>{"DirectX driver", "WMM driver"}));
        }
    }
}

TEST_F(SoundDialogs, TheDriverIsCheckedFromItsNameAndWrittenAtOnce)
{
    struct Case {
        const char *name_before;
        std::vector<Action> steps;
        int pressed;
        int shown; // 0 DirectX, 1 WMM
        const char *name_after;
        const char *status; // the status bar after ("" none)
    };
    // Without a click the name stays as found, even "sdl", which shows as DirectX. A click writes
    // "dx" or "wmm" right away; Cancel then puts back the name from before the dialog, so "sdl"
    // comes back after two clicks. The status bar tells of the driver only after an OK that
    // followed a click.
    std::vector<Case> cases = {
        {"", {}, DLGVIEW_OK, 0, "", ""},
        {"wmm", {}, DLGVIEW_OK, 1, "wmm", ""},
        {"WMM", {}, DLGVIEW_CANCEL, 1, "WMM", ""},
        {"sdl", {}, DLGVIEW_OK, 0, "sdl", ""},
        {"wmm", {choose(0, SOUNDDLG_DRIVER, 0), expect_name_now("dx")}, DLGVIEW_CANCEL, 1, "wmm", ""},
        {"", {choose(0, SOUNDDLG_DRIVER, 1), expect_name_now("wmm")}, DLGVIEW_CANCEL, 0, "", ""},
        {"sdl", {choose(0, SOUNDDLG_DRIVER, 1), choose(0, SOUNDDLG_DRIVER, 0)}, DLGVIEW_CANCEL, 0, "sdl", ""},
        {"sdl", {choose(0, SOUNDDLG_DRIVER, 0)}, DLGVIEW_OK, 0, "dx", "Sound driver: DirectX"},
        {"dx", {choose(0, SOUNDDLG_DRIVER, 1)}, DLGVIEW_OK, 0, "wmm", "Sound driver: WMM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name_before) + " " + (c.name_after ? c.name_after : ""));
        // Emptied first, or a message left by the previous case would satisfy or spoil the check
        // on the status bar.
        ui_show_status_message("", 0);
        ASSERT_EQ(resources_set_string("SoundDeviceName", c.name_before), 0);
        SoundShown shown;
        std::vector<Action> steps = {look_sound(&shown)};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        run(205, {}, steps, c.pressed);
        EXPECT_EQ(shown.driver, c.shown);
        EXPECT_EQ(get_string("SoundDeviceName"), c.name_after);
        EXPECT_STREQ(statusbar_text(), c.status);
    }
}

// --- SID sheet

struct SidShown {
    int engine = -2, model = -2, stereo = -2, filters = -2, address = -2, address_enabled = -2;
    std::vector<std::string> engines, addresses;
    int sampling = -2, sampling_enabled = -2, passband_enabled = -2;
    std::string passband;
    std::vector<std::string> mains, rights;
    int main_enabled = -2, right_enabled = -2;
};

// Selects no page itself, so looking does not make a page write its settings. The same holds for
// the two looks below; their tests go to the page first with select_page().
Action look_general(SidShown *out)
{
    return [out](DlgSheet *sheet) {
        DlgPage *p = page(sheet, SIDDLG_PAGE_GENERAL);
        out->engine = dlgpage_index(p, SIDDLG_ENGINE);
        out->model = dlgpage_index(p, SIDDLG_MODEL);
        out->stereo = dlgpage_index(p, SIDDLG_STEREO);
        out->filters = dlgpage_index(p, SIDDLG_FILTERS);
        out->address = dlgpage_index(p, SIDDLG_STEREO_ADDRESS);
        out->address_enabled = dlgpage_enabled(p, SIDDLG_STEREO_ADDRESS);
        out->engines = dlgpage_state(p, SIDDLG_ENGINE)->entries;
        out->addresses = dlgpage_state(p, SIDDLG_STEREO_ADDRESS)->entries;
    };
}

Action look_resid(SidShown *out)
{
    return [out](DlgSheet *sheet) {
        DlgPage *p = page(sheet, SIDDLG_PAGE_RESID);
        out->sampling = dlgpage_index(p, SIDDLG_RESID_SAMPLING);
        out->sampling_enabled = dlgpage_enabled(p, SIDDLG_RESID_SAMPLING);
        out->passband_enabled = dlgpage_enabled(p, SIDDLG_RESID_PASSBAND);
        out->passband = dlgpage_text(p, SIDDLG_RESID_PASSBAND);
    };
}

Action look_hardsid(SidShown *out)
{
    return [out](DlgSheet *sheet) {
        DlgPage *p = page(sheet, SIDDLG_PAGE_HARDSID);
        out->mains = dlgpage_state(p, SIDDLG_HARDSID_MAIN)->entries;
        out->rights = dlgpage_state(p, SIDDLG_HARDSID_RIGHT)->entries;
        out->main_enabled = dlgpage_enabled(p, SIDDLG_HARDSID_MAIN);
        out->right_enabled = dlgpage_enabled(p, SIDDLG_HARDSID_RIGHT);
    };
}

TEST_F(SoundDialogs, StereoAddressesLeaveOutTheFirstChip)
{
    // Seven addresses from $D420 to $D4E0, starting one step of $20 above the first chip's $D400,
    // then eight each from $DE00 and $DF00: 7 + 16 = 23. That puts $DE00 at position 7 and $DF00
    // at 15.
    std::vector<int> want;
    for (int low = 0x20; low <= 0xe0; low += 0x20) {
        want.push_back(0xd400 + low);
    }
    for (int high : {0xde00, 0xdf00}) {
        for (int low = 0; low <= 0xe0; low += 0x20) {
            want.push_back(high + low);
        }
    }
    std::vector<int> got;
    for (int i = 0; i < SIDDLG_STEREO_ADDRESSES; i++) {
        got.push_back(siddlg_stereo_address(i));
    }
    EXPECT_EQ(got, want);
    // One step outside the table at either end gives -1 instead of an address.
    EXPECT_EQ(siddlg_stereo_address(-1), -1);
    EXPECT_EQ(siddlg_stereo_address(SIDDLG_STEREO_ADDRESSES), -1);

    SidShown shown;
    run(251, {{"SidStereoAddressStart", 0xde00}, {"SidStereo", 1}}, {look_general(&shown)}, DLGVIEW_CANCEL);
    // Stops the test before fixed positions are read from a list of another length.
    ASSERT_EQ(shown.addresses.size(), 23u);
    EXPECT_EQ(shown.addresses.front(), "$D420");
    EXPECT_EQ(shown.addresses[6], "$D4E0");
    EXPECT_EQ(shown.addresses[7], "$DE00");
    EXPECT_EQ(shown.addresses.back(), "$DFE0");
    for (const std::string &a : shown.addresses) {
        EXPECT_NE(a, "$D400");
    }
    EXPECT_EQ(shown.address, 7) << "$DE00 is the eighth entry";
    EXPECT_EQ(shown.address_enabled, 1);
    EXPECT_EQ(shown.engines, (std::vector<std::string>{"Fast SID", "reSID", "Catweasel MK3", "HardSID",
                                                        "ParSID on Port 1", "ParSID on Port 2", "ParSID on Port 3"}));
}

TEST_F(SoundDialogs, SidGeneralPageWritesAtOnceOrWhenLeft)
{
    struct Case {
        const char *what;
        std::map<std::string, int> before;
        std::vector<Action> steps;
        int pressed;
        std::map<std::string, int> after;
    };
    // Two kinds of control behave differently. Engine, model and stereo are written by the click
    // and Cancel restores them, even after the page was left. Filters and address wait for OK or
    // for leaving the page, and what leaving wrote survives Cancel. Apply moves the point Cancel
    // returns to: engine 1 stays, the model clicked afterwards goes back to 0. Positions 15 and 22
    // in the address list are $DF00 and $DFE0.
    std::vector<Case> cases = {
        {"engine and model at once, Cancel puts them back",
         {{"SidEngine", 0}, {"SidModel", 0}},
         {choose(0, SIDDLG_ENGINE, 1), choose(0, SIDDLG_MODEL, 1), expect_now("SidEngine", 1),
          expect_now("SidModel", 1)},
         DLGVIEW_CANCEL,
         {{"SidEngine", 0}, {"SidModel", 0}}},
        {"engine and model at once, kept at OK",
         {{"SidEngine", 1}, {"SidModel", 1}},
         {choose(0, SIDDLG_ENGINE, 0), choose(0, SIDDLG_MODEL, 0)},
         DLGVIEW_OK,
         {{"SidEngine", 0}, {"SidModel", 0}}},
        {"the stereo box toggles at once, Cancel puts it back",
         {{"SidStereo", 0}},
         {check(0, SIDDLG_STEREO, 1), expect_now("SidStereo", 1)},
         DLGVIEW_CANCEL,
         {{"SidStereo", 0}}},
        {"a model 2 the click changed comes back at Cancel, also after the page was left",
         {{"SidModel", 2}, {"SidStereo", 1}},
         {choose(0, SIDDLG_MODEL, 0), check(0, SIDDLG_STEREO, 0), select_page(1), expect_now("SidModel", 0)},
         DLGVIEW_CANCEL,
         {{"SidModel", 2}, {"SidStereo", 1}}},
        {"filters and address only at OK",
         {{"SidFilters", 1}, {"SidStereo", 1}, {"SidStereoAddressStart", 0xd420}},
         {check(0, SIDDLG_FILTERS, 0), choose(0, SIDDLG_STEREO_ADDRESS, 15)},
         DLGVIEW_OK,
         {{"SidFilters", 0}, {"SidStereo", 1}, {"SidStereoAddressStart", 0xdf00}}},
        {"filters and address not at Cancel",
         {{"SidFilters", 1}, {"SidStereoAddressStart", 0xd420}},
         {check(0, SIDDLG_FILTERS, 0), choose(0, SIDDLG_STEREO_ADDRESS, 15)},
         DLGVIEW_CANCEL,
         {{"SidFilters", 1}, {"SidStereoAddressStart", 0xd420}}},
        {"leaving the page writes it, Cancel after that keeps it",
         {{"SidFilters", 0}, {"SidStereoAddressStart", 0xde00}},
         {check(0, SIDDLG_FILTERS, 1), choose(0, SIDDLG_STEREO_ADDRESS, 22), select_page(1)},
         DLGVIEW_CANCEL,
         {{"SidFilters", 1}, {"SidStereoAddressStart", 0xdfe0}}},
        {"an address the list lacks selects none and stays",
         {{"SidStereoAddressStart", 0xd400}, {"SidStereo", 1}},
         {},
         DLGVIEW_OK,
         {{"SidStereoAddressStart", 0xd400}}},
        {"what Apply accepted stays at a later Cancel",
         {{"SidEngine", 0}, {"SidModel", 0}},
         {choose(0, SIDDLG_ENGINE, 1), [](DlgSheet *sheet) { EXPECT_EQ(dlgsheet_apply(sheet), 0); },
          choose(0, SIDDLG_MODEL, 1)},
         DLGVIEW_CANCEL,
         {{"SidEngine", 1}, {"SidModel", 0}}},
        {"model 2 checks the 8580 and is only written by a click",
         {{"SidModel", 2}},
         {},
         DLGVIEW_OK,
         {{"SidModel", 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(251, c.before, c.steps, c.pressed);
        for (const auto &[name, value] : c.after) {
            EXPECT_EQ(get(name.c_str()), value) << name;
        }
    }

    SidShown shown;
    run(251, {{"SidStereo", 0}, {"SidModel", 0}, {"SidFilters", 1}},
        {look_general(&shown), check(0, SIDDLG_STEREO, 1), [&shown](DlgSheet *sheet) {
             // The 10 marks that this later look took place: look_general() stores 0 or 1 in the
             // same field, so 11 can only mean that the list was on after the stereo click.
             shown.address_enabled = dlgpage_enabled(page(sheet, 0), SIDDLG_STEREO_ADDRESS) + 10;
         }},
        DLGVIEW_CANCEL);
    EXPECT_EQ(shown.model, 0);
    EXPECT_EQ(shown.filters, 1);
    // Still the state at opening; the click on stereo came after the look.
    EXPECT_EQ(shown.stereo, 0);
    EXPECT_EQ(shown.address_enabled, 11) << "the address list comes on with stereo";

    // an engine the host refuses: the list shows the engine in use
    int engine_shown = -2;
    // set_engine() turns 2 down, yet the choice itself must return 0 to choose(); what shows the
    // refusal is the list going back to position 1.
    run(251, {{"SidEngine", 1}},
        {choose(0, SIDDLG_ENGINE, 2),
         [&engine_shown](DlgSheet *sheet) { engine_shown = dlgpage_index(page(sheet, 0), SIDDLG_ENGINE); }},
        DLGVIEW_OK);
    EXPECT_EQ(engine_shown, 1);
    EXPECT_EQ(get("SidEngine"), 1);
}

TEST_F(SoundDialogs, ResidPageFollowsTheEngineAndCutsThePassband)
{
    struct Case {
        const char *what;
        int engine;
        std::vector<Action> steps;
        int pressed;
        int enabled; // the ReSID controls when last looked at
        int sampling_after, passband_after;
    };
    // Declared before the cases because their actions hold its address; the loop below resets the
    // object by assignment, so the address stays good.
    SidShown shown;
    // The controls are on when the engine is reSID by the time the page is shown, even if it was
    // chosen on General a moment ago and the page had been seen with Fast SID before. The typed
    // passband need not be a clean number: 1234 gives 123 and 45% gives 45. It is written on
    // leaving the page or at OK, so 10 typed on a page that is cancelled in place leaves 90.
    std::vector<Case> cases = {
        {"Fast SID: off", 0, {select_page(1), look_resid(&shown)}, DLGVIEW_CANCEL, 0, 0, 90},
        {"reSID chosen on General, then the page: on", 0,
         {choose(0, SIDDLG_ENGINE, 1), select_page(1), look_resid(&shown)}, DLGVIEW_CANCEL, 1, 0, 90},
        {"seen with Fast SID, reSID chosen, seen again: on", 0,
         {select_page(1), select_page(0), choose(0, SIDDLG_ENGINE, 1), select_page(1), look_resid(&shown)},
         DLGVIEW_CANCEL, 1, 0, 90},
        {"1234 is written as 123", 1,
         {select_page(1), type(1, SIDDLG_RESID_PASSBAND, "1234"), choose(1, SIDDLG_RESID_SAMPLING, 2),
          look_resid(&shown)},
         DLGVIEW_OK, 1, 2, 123},
        {"written when the page is left", 1,
         {select_page(1), type(1, SIDDLG_RESID_PASSBAND, "45%"), choose(1, SIDDLG_RESID_SAMPLING, 3), select_page(2),
          select_page(1), look_resid(&shown)},
         DLGVIEW_CANCEL, 1, 3, 45},
        {"not written at Cancel", 1,
         {select_page(1), type(1, SIDDLG_RESID_PASSBAND, "10"), look_resid(&shown)}, DLGVIEW_CANCEL, 1, 0, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shown = SidShown();
        // Engine, sampling and passband are set for each case, since an earlier one that left the
        // page has written its own, such as 3 and 45.
        run(251, {{"SidEngine", c.engine}, {"SidResidSampling", 0}, {"SidResidPassband", 90}}, c.steps, c.pressed);
        EXPECT_EQ(shown.sampling_enabled, c.enabled);
        EXPECT_EQ(shown.passband_enabled, c.enabled);
        EXPECT_EQ(get("SidResidSampling"), c.sampling_after);
        EXPECT_EQ(get("SidResidPassband"), c.passband_after);
    }
    shown = SidShown();
    // Values other than the defaults, so the page is seen to show the settings; the passband comes
    // as bare digits.
    run(251, {{"SidResidPassband", 77}, {"SidResidSampling", 1}}, {select_page(1), look_resid(&shown)},
        DLGVIEW_CANCEL);
    EXPECT_EQ(shown.passband, "77");
    EXPECT_EQ(shown.sampling, 1);
}

TEST_F(SoundDialogs, HardsidPageListsTheCards)
{
    struct Case {
        const char *what;
        // The main list needs engine 3 and at least one card, the right one stereo as well. The
        // entries follow the number of cards alone: three cards give "0", "1", "2" even while
        // reSID keeps both lists off.
        int cards, engine, stereo;
        int main_enabled, right_enabled;
        std::vector<std::string> entries;
    } cases[] = {
        {"no card, engine HardSID: empty and off", 0, 3, 1, 0, 0, {}},
        {"two cards, engine HardSID, mono: the right one off", 2, 3, 0, 1, 0, {"0", "1"}},
        {"two cards, engine HardSID, stereo: both on", 2, 3, 1, 1, 1, {"0", "1"}},
        {"three cards, reSID: both off", 3, 1, 1, 0, 0, {"0", "1", "2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cards = c.cards;
        SidShown shown;
        run(251, {{"SidEngine", c.engine}, {"SidStereo", c.stereo}, {"SidHardSIDMain", 0}, {"SidHardSIDRight", 1}},
            {select_page(2), look_hardsid(&shown)}, DLGVIEW_OK);
        EXPECT_EQ(shown.mains, c.entries);
        EXPECT_EQ(shown.rights, c.entries);
        EXPECT_EQ(shown.main_enabled, c.main_enabled);
        EXPECT_EQ(shown.right_enabled, c.right_enabled);
    }
    cards = 3;
    // Both start on other cards, 0 and 1, so finding 2 and 0 afterwards means the choices were
    // written; with engine 3 and stereo both lists are on.
    run(251, {{"SidEngine", 3}, {"SidStereo", 1}, {"SidHardSIDMain", 0}, {"SidHardSIDRight", 1}},
        {select_page(2), choose(2, SIDDLG_HARDSID_MAIN, 2), choose(2, SIDDLG_HARDSID_RIGHT, 0)}, DLGVIEW_OK);
    EXPECT_EQ(get("SidHardSIDMain"), 2);
    EXPECT_EQ(get("SidHardSIDRight"), 0);
}

TEST_F(SoundDialogs, TextsFollowTheLanguage)
{
    struct Case {
        const char *language;
        const char *general, *title, *model, *sync;
    } cases[] = {
        {"en", "General", "SID settings", "6581 (old)", "Flexible"},
        {"de", "Allgemein", "SID Einstellungen", "6581 (alt)", "Flexibel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the dialogs open; the list entries and the titles looked up by id must both
        // come out in this language.
        ASSERT_EQ(resources_set_string("Language", c.language), 0);
        SidShown shown;
        std::vector<std::string> models;
        run(251, {}, {[&models](DlgSheet *sheet) { models = dlgpage_state(page(sheet, 0), SIDDLG_MODEL)->entries; }},
            DLGVIEW_CANCEL);
        EXPECT_STREQ(dlgmodel_text(siddlg_sheet.pages[0]->title_id), c.general);
        EXPECT_STREQ(dlgmodel_text(siddlg_sheet.title_id), c.title);
        ASSERT_EQ(models.size(), 2u);
        EXPECT_EQ(models[0], c.model);
        SoundShown sound;
        run(205, {}, {look_sound(&sound)}, DLGVIEW_CANCEL);
        ASSERT_EQ(sound.syncs.size(), 3u);
        EXPECT_EQ(sound.syncs[0], c.sync);
    }
    // Back to English, which the texts expected in the other tests are written in.
    ASSERT_EQ(resources_set_string("Language", "en"), 0);
}

TEST_F(SoundDialogs, CommandsAreOnTheMenuAndWithoutADisplayWriteNothing)
{
    for (int command : {205, 251}) {
        EXPECT_EQ(mainwin_command_available(command), 1) << command;
    }
    // Without the driver and without a display the two calls have to return 0 on their own instead
    // of waiting for a user.
    dlgview_set_test_driver(nullptr);
    // 32000 is not in the list of rates, so a dialog that had run and taken OK would have written
    // 44100; finding 32000 afterwards means the rate was not written.
    ASSERT_EQ(resources_set_int("SoundSampleRate", 32000), 0);
    EXPECT_EQ(dlg_sound_settings(nullptr), 0);
    EXPECT_EQ(dlg_sid_settings(nullptr), 0);
    EXPECT_EQ(get("SoundSampleRate"), 32000);
}

} // namespace
