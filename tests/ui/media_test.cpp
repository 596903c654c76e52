// Media commands without a display: every command number reaches the
// service it stands for, the file selector's answer (a file, a double-clicked
// entry, a cancel) decides what happens, failures are said, and the ten
// quick snapshots rotate in a real folder, refusing to write when a rename
// or delete fails.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"
#include "tests/ui/uidisplay.h"
#include "tests/ui/uitest.h"
#include "ui/dlg-media.h"
#include "ui/filesel.h"
#include "ui/mainwin.h"
#include "ui/statusbar.h"
#include "ui/uimenu.h"

namespace {

// --- what the commands called

std::vector<std::string> calls;
// The tests use 0 for success and -1 for failure. The detach, datasette, record, playback and
// milestone fakes ignore it and answer 0.
int service_result;      // what the attach, load and save services answer
// Both questions read this one value, so 1 lets command 165 see a recording and command 166 see a
// playback in the same table of cases.
int event_active;        // what record_active and playback_active answer
int rename_fails_at = -1; // the rename (counted from 0) that fails; -1: none
// Counts attempted renames, failed ones included. It has to be zeroed before a command for
// rename_fails_at to count from that command's first rename.
int renames;

// Building a std::string from a null pointer is undefined, so null is logged as the word null, as
// in "fliplist_remove(8,null)".
std::string str(const char *text) { return text ? text : "null"; }
// Arguments must already be strings, which is why the fakes wrap theirs in num() and str().
template <typename... T> void record(const std::string &name, T... args)
{
    std::string line = name + "(";
    // Empty before the first argument and "," from then on: "8" and "a.d64" give
    // "attach_disk(8,a.d64)". With no arguments the fold below does nothing and the line is
    // "record_start()".
    std::string sep;
    ((line += sep + args, sep = ","), ...);
    calls.push_back(line + ")");
}
std::string num(int value) { return std::to_string(value); }

int fake_attach_disk(int unit, const char *name) { record("attach_disk", num(unit), str(name)); return service_result; }
int fake_detach_disk(int unit) { record("detach_disk", num(unit)); return 0; }
int fake_autostart(const char *name, const char *program, int index, int mode)
{
    record("autostart", str(name), str(program), num(index), num(mode));
    return service_result;
}
int fake_attach_tape(int unit, const char *name) { record("attach_tape", num(unit), str(name)); return service_result; }
int fake_detach_tape(int unit) { record("detach_tape", num(unit)); return 0; }
void fake_fliplist_add(unsigned int unit) { record("fliplist_add", num(static_cast<int>(unit))); }
void fake_fliplist_remove(unsigned int unit, const char *name)
{
    record("fliplist_remove", num(static_cast<int>(unit)), str(name));
}
void fake_fliplist_next(unsigned int unit, int direction)
{
    record("fliplist_next", num(static_cast<int>(unit)), num(direction));
}
int fake_fliplist_load(int unit, const char *name, int attach)
{
    record("fliplist_load", num(unit), str(name), num(attach));
    return service_result;
}
int fake_fliplist_save(int unit, const char *name) { record("fliplist_save", num(unit), str(name)); return service_result; }
int fake_datasette(int command) { record("datasette", num(command)); return 0; }
int fake_read_snapshot(const char *name, int event_mode)
{
    record("read_snapshot", str(name), num(event_mode));
    return service_result;
}
// Writes the file too, so the quick snapshot ring sees it.
int fake_write_snapshot(const char *name, int roms, int disks, int event_mode)
{
    // Logged before the outcome is decided, so a write that fails still appears in calls.
    record("write_snapshot", str(name), num(roms), num(disks), num(event_mode));
    if (service_result == 0) {
        // The text "new" marks a file written by this fake. The ring tests look for it to tell a
        // fresh snapshot from one that was moved.
        test::write_file(name, "new");
    }
    return service_result;
}
int fake_record_active(void) { return event_active; }
int fake_record_start(void) { record("record_start"); return 0; }
int fake_record_stop(void) { record("record_stop"); return 0; }
int playing; // a playback runs, whatever event_active says
// Answers 1 while event_active is set too, so a test that needs a playback without a recording
// sets playing and leaves event_active at 0.
int fake_playback_active(void) { return event_active || playing; }
int fake_playback_start(void) { record("playback_start"); return 0; }
int fake_playback_stop(void) { record("playback_stop"); return 0; }
int fake_set_milestone(void) { record("set_milestone"); return 0; }
int fake_reset_to_milestone(void) { record("reset_to_milestone"); return 0; }
// The trap is taken at once, as the CPU would between two instructions.
void fake_trap(InterruptTrapCallback callback, void *data)
{
    // Logged as a bare word ahead of whatever the callback records, so the expected lists also
    // check that a snapshot is read or written inside the trap and not before it.
    calls.push_back("trap");
    // The callback runs to its end before this returns, so a test can compare calls as soon as
    // mainwin_command is back.
    callback(0, data);
}
int counting_rename(const char *from, const char *to)
{
    // Compares the count from before this call: with rename_fails_at 4, renames 0 to 3 are carried
    // out and the fifth fails without touching a file. The count starts at 0, so -1 matches none.
    if (renames++ == rename_fails_at) {
        return -1;
    }
    return std::rename(from, to) == 0 ? 0 : -1;
}

// Renames go through a counter but are otherwise real, so the rotation tests see true folder
// contents. remove_file stays null; the test that needs a failing delete arranges one on disk
// instead. The initializers must keep the order of the struct's fields.
const DlgMediaServices fakes = {
    .attach_disk = fake_attach_disk,
    .detach_disk = fake_detach_disk,
    .autostart = fake_autostart,
    .attach_tape = fake_attach_tape,
    .detach_tape = fake_detach_tape,
    .fliplist_add = fake_fliplist_add,
    .fliplist_remove = fake_fliplist_remove,
    .fliplist_next = fake_fliplist_next,
    .fliplist_load = fake_fliplist_load,
    .fliplist_save = fake_fliplist_save,
    .datasette = fake_datasette,
    .read_snapshot = fake_read_snapshot,
    .write_snapshot = fake_write_snapshot,
    .record_active = fake_record_active,
    .record_start = fake_record_start,
    .record_stop = fake_record_stop,
    .playback_active = fake_playback_active,
    .playback_start = fake_playback_start,
    .playback_stop = fake_playback_stop,
    .set_milestone = fake_set_milestone,
    .reset_to_milestone = fake_reset_to_milestone,
    .trap = fake_trap,
    .rename_file = counting_rename,
    .remove_file = nullptr,
};

// --- the selector's answer

std::string answer_path;      // "" cancels
int answer_index = -1;        // set into *autostart_index when >= 0
// One line for each question, as title|filter mask|mode|style, for instance "Attach disk
// image|41|0|2".
std::vector<std::string> questions;

// Takes the place of the file selector once SetUp has installed it: it logs the question and
// returns answer_path straight away, so no window is needed.
std::string answer(const FileselQuestion &q, int *autostart_index)
{
    questions.push_back(std::string(q.title) + "|" + std::to_string(q.filter_mask) + "|" + std::to_string(q.mode)
                        + "|" + std::to_string(q.style));
    // The index is stored even when the path is empty, which lets the cancel test offer an entry
    // number together with a cancel. A caller that passes null gets just the path.
    if (autostart_index && answer_index >= 0) {
        *autostart_index = answer_index;
    }
    return answer_path;
}

class UiMedia : public uitest::UiSettings {
protected:
    // Must be declared before the two environment overrides: their initializers call dir.file(),
    // and as members are destroyed in reverse order, the overrides end before the folder object
    // does.
    test::TempDir dir;
    test::ScopedEnv data{"XDG_DATA_HOME", dir.file("data").c_str()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config").c_str()};

    // The recorded calls and the answers are globals that outlive a test, so they are put back to
    // a successful, idle state here before the fakes are installed.
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        calls.clear();
        questions.clear();
        service_result = 0;
        event_active = 0;
        rename_fails_at = -1;
        renames = 0;
        // The default answer is a path in the temporary folder. The file itself is not created;
        // the fakes just log its name.
        answer_path = dir.file("chosen.d64");
        answer_index = -1;
        dlg_media_set_services(&fakes);
        filesel_set_test_answer(answer);
    }
    // Passing null takes the fakes out again, in reverse order of SetUp, before the base fixture
    // cleans up.
    void TearDown() override
    {
        filesel_set_test_answer(nullptr);
        dlg_media_set_services(nullptr);
        uitest::UiSettings::TearDown();
    }
    // Ends in a slash because callers append file names directly. It lies under the XDG_DATA_HOME
    // set by the fixture, so snapshots land in the temporary folder.
    std::string quick_dir() const { return dir.file("data") + "/nubo/C128/"; }
};

// Ends every line with a newline, the last one too: a single trap becomes "trap\n" and no calls
// become "". Comparing one string shows both whole lists when a test fails.
std::string join(const std::vector<std::string> &lines)
{
    std::string all;
    for (const auto &l : lines) {
        all += l + "\n";
    }
    return all;
}

// --- every command reaches its service

TEST_F(UiMedia, EveryCommandReachesItsService)
{
    // The same path SetUp stored in answer_path, so it is what the selector answers in every row.
    const std::string p = dir.file("chosen.d64");
    struct Case {
        int command;
        int active; // what the event history says it is doing
        std::vector<std::string> expected;
    };
    // The rows share one folder and their order matters for the quick snapshots: the first 209
    // writes quicksnap0, which 210 then reads, and the accelerator 209 goes on to quicksnap1. The
    // save rows expect chosen.d64.yfl and chosen.d64.ysf, since .d64 is not the extension being
    // saved.
    const Case cases[] = {
        {104, 0, {"autostart(" + p + ",null,0,0)"}},
        {111, 0, {"attach_disk(8," + p + ")"}},
        {112, 0, {"attach_disk(9," + p + ")"}},
        {113, 0, {"attach_disk(10," + p + ")"}},
        {114, 0, {"attach_disk(11," + p + ")"}},
        {UI_ACCEL + 111, 0, {"attach_disk(8," + p + ")"}},
        {UI_ACCEL + 112, 0, {"attach_disk(9," + p + ")"}},
        {UI_ACCEL + 113, 0, {"attach_disk(10," + p + ")"}},
        {UI_ACCEL + 114, 0, {"attach_disk(11," + p + ")"}},
        {115, 0, {"attach_tape(1," + p + ")"}},
        {UI_ACCEL + 115, 0, {"attach_tape(1," + p + ")"}},
        {116, 0, {"detach_tape(1)"}},
        {118, 0, {"detach_disk(8)"}},
        {119, 0, {"detach_disk(9)"}},
        {120, 0, {"detach_disk(10)"}},
        {121, 0, {"detach_disk(11)"}},
        {122, 0, {"detach_disk(8)", "detach_disk(9)", "detach_disk(10)", "detach_disk(11)"}},
        {UI_ACCEL + 122, 0, {"detach_disk(8)", "detach_disk(9)", "detach_disk(10)", "detach_disk(11)"}},
        {219, 0, {"fliplist_add(8)"}},
        {UI_ACCEL + 219, 0, {"fliplist_add(8)"}},
        {220, 0, {"fliplist_remove(8,null)"}},
        {UI_ACCEL + 220, 0, {"fliplist_remove(8,null)"}},
        {221, 0, {"fliplist_next(8,1)"}},
        {UI_ACCEL + 221, 0, {"fliplist_next(8,1)"}},
        {222, 0, {"fliplist_next(8,0)"}},
        {UI_ACCEL + 222, 0, {"fliplist_next(8,0)"}},
        {223, 0, {"fliplist_load(-1," + p + ",0)"}},
        {224, 0, {"fliplist_save(-1," + p + ".yfl)"}},
        {212, 0, {"datasette(1)"}},
        {213, 0, {"datasette(0)"}},
        {214, 0, {"datasette(2)"}},
        {215, 0, {"datasette(3)"}},
        {216, 0, {"datasette(4)"}},
        {217, 0, {"datasette(5)"}},
        {218, 0, {"datasette(6)"}},
        {161, 0, {"trap", "read_snapshot(" + p + ",0)"}},
        {162, 0, {"trap", "write_snapshot(" + p + ".ysf,0,0,0)"}},
        {209, 0, {"trap", "write_snapshot(" + quick_dir() + "quicksnap0.ysf,0,0,0)"}},
        // the quick save above left quicksnap0 behind
        {210, 0, {"trap", "read_snapshot(" + quick_dir() + "quicksnap0.ysf,0)"}},
        {UI_ACCEL + 209, 0, {"trap", "write_snapshot(" + quick_dir() + "quicksnap1.ysf,0,0,0)"}},
        {UI_ACCEL + 210, 0, {"trap", "read_snapshot(" + quick_dir() + "quicksnap1.ysf,0)"}},
        {164, 0, {"record_start()"}},
        {165, 1, {"record_stop()"}},
        {166, 0, {"playback_start()"}},
        {166, 1, {"playback_stop()"}},
        {171, 0, {"set_milestone()"}},
        {UI_ACCEL + 171, 0, {"set_milestone()"}},
        {172, 0, {"reset_to_milestone()"}},
        {UI_ACCEL + 172, 0, {"reset_to_milestone()"}},
        {174, 0, {"fliplist_save(-1," + dir.file("config") + "/nubo/fliplist-C128.yfl)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        calls.clear();
        // Set before asking for availability, because that depends on it: 165 can be chosen just
        // while something is being recorded, and 166 changes from start to stop.
        event_active = c.active;
        EXPECT_TRUE(mainwin_command_available(c.command)) << "the menu would grey it out";
        mainwin_command(c.command, 0, nullptr);
        // The whole log is compared, so an extra call or a wrong order fails as well as a missing
        // one.
        EXPECT_EQ(join(calls), join(c.expected));
    }
}

// Start recording starts one when nothing runs and asks nothing; Stop
// recording stops the running one and never starts one; a running
// recording or playback shows in the status bar.
TEST_F(UiMedia, RecordingItemsDoWhatTheirLabelsSay)
{
    struct Case {
        int command;
        int recording, playing;
        int available;
        std::vector<std::string> expected;
    };
    // Rows with available 0 are still sent to mainwin_command and must call nothing: the command
    // has to refuse by itself, because greying out the menu entry does not cover every way to
    // reach it.
    const Case cases[] = {
        {164, 0, 0, 1, {"record_start()"}},
        {164, 1, 0, 0, {}},
        {164, 0, 1, 0, {}},
        {165, 1, 0, 1, {"record_stop()"}},
        {165, 0, 0, 0, {}},
        {165, 0, 1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " recording " + std::to_string(c.recording) + " playing " +
                     std::to_string(c.playing));
        calls.clear();
        questions.clear();
        event_active = c.recording;
        playing = c.playing;
        EXPECT_EQ(mainwin_command_available(c.command), c.available);
        mainwin_command(c.command, 0, nullptr);
        EXPECT_EQ(join(calls), join(c.expected));
        EXPECT_TRUE(questions.empty()) << join(questions);
    }
    // Shown and hidden alternate, so both a recording and a playback are checked to appear in the
    // status bar and to disappear again.
    const struct {
        int recording, playing;
        bool shown;
    } shows[] = {{1, 0, true}, {0, 0, false}, {0, 1, true}, {0, 0, false}};
    for (const auto &c : shows) {
        event_active = c.recording;
        playing = c.playing;
        // Passes the changed state on to the status bar; the layout is computed afterwards, and an
        // event_part of 0 or more means the part has a place in it.
        dlg_event_history_status();
        StatusbarLayout layout;
        statusbar_layout(1000, &layout);
        EXPECT_EQ(layout.event_part >= 0, c.shown) << c.recording << " " << c.playing;
    }
    // SetUp resets event_active but not playing, so this test puts it back itself; left at 1, it
    // would make later tests see a running playback.
    event_active = 0;
    playing = 0;
}

TEST_F(UiMedia, SelectorsAskWithTheirTitlesFiltersAndStyles)
{
    // Each expected line is in the form that answer() logs: title, filter mask, mode, style. The
    // mode is 1 in the two save rows and 0 in the others.
    const struct {
        int command;
        std::vector<std::string> asked;
    } cases[] = {
        {104, {"Autostart disk/tape image|57|0|3"}},
        {111, {"Attach disk image|41|0|2"}},
        {115, {"Attach tape image|49|0|1"}},
        {223, {"Load flip list file|256|0|0"}},
        {224, {"Save flip list file|256|1|0"}},
        {161, {"Load snapshot image|5|0|5"}},
        {162, {"Save snapshot image|0|1|-1"}},
    };
    // With a cancel the question is still logged, but no service should follow it.
    answer_path = "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        questions.clear();
        calls.clear();
        mainwin_command(c.command, 0, nullptr);
        EXPECT_EQ(join(questions), join(c.asked));
        // cancelled: nothing but the trap ran
        for (const auto &call : calls) {
            // The snapshot commands 161 and 162 enter the trap before they ask, so a lone trap is
            // allowed here; an empty log passes too.
            EXPECT_EQ(call, "trap");
        }
    }
}

// --- the selector's answer decides

TEST_F(UiMedia, ADoubleClickedEntryAutostartsInsteadOfAttaching)
{
    const std::string p = dir.file("chosen.d64");
    // The @ stands for the chosen path, which is known only at run time. The row with index 0
    // matters: the first entry is a real choice and must not be taken for "no entry", which is -1.
    const struct {
        int command;
        int index;
        const char *expected;
    } cases[] = {
        {111, -1, "attach_disk(8,@)"},
        {111, 3, "autostart(@,null,3,0)"},
        {113, 0, "autostart(@,null,0,0)"},
        {115, 2, "autostart(@,null,2,0)"},
        {104, 5, "autostart(@,null,5,0)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " index " + std::to_string(c.index));
        calls.clear();
        answer_index = c.index;
        mainwin_command(c.command, 0, nullptr);
        std::string expected = c.expected;
        // Replaces the single @ by the path, so for command 113 and index 0 the result is
        // "autostart(" + p + ",null,0,0)".
        expected.replace(expected.find('@'), 1, p);
        EXPECT_EQ(join(calls), expected + "\n");
    }
}

TEST_F(UiMedia, CancellingTheSelectorDoesNothing)
{
    answer_path = "";
    // An entry number comes along with the empty path, so this also checks that a cancel wins over
    // a selected entry and no autostart happens.
    answer_index = 2;
    for (int command : {104, 111, 112, 113, 114, 115, 223, 224, 161, 162}) {
        SCOPED_TRACE(command);
        calls.clear();
        mainwin_command(command, 0, nullptr);
        for (const auto &call : calls) {
            EXPECT_EQ(call, "trap");
        }
    }
}

TEST_F(UiMedia, FailuresAreSaidWithTheirTexts)
{
    service_result = -1;
    const std::string p = dir.file("chosen.d64");
    // Command 111 appears twice because its message follows the action taken: with index -1 the
    // attach fails, with index 1 the autostart does. In the 209 row the folder is still empty, so
    // the failure comes from the writer and not from the rotation.
    const struct {
        int command;
        int index;
        std::string said;
    } cases[] = {
        {111, -1, "Cannot attach specified file"},
        {115, -1, "Cannot attach specified file"},
        {111, 1, "Cannot autostart specified file."},
        {104, -1, "Cannot autostart specified file."},
        {223, -1, "Cannot read flip list file"},
        {224, -1, "Cannot write flip list file"},
        {161, -1, "Cannot read snapshot image"},
        {162, -1, "Cannot write snapshot file `" + p + ".ysf'."},
        {209, -1, "Can't write snapshot file."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        answer_index = c.index;
        testing::internal::CaptureStderr();
        mainwin_command(c.command, 0, nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        // Searches for the text anywhere in the output, so a prefix or other log lines around it
        // do no harm.
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
}

TEST_F(UiMedia, SaveNamesGetTheirExtensionOnce)
{
    // Both names must end up as game.ysf: the extension is added when it is absent and not doubled
    // when it is there.
    for (const char *name : {"game.ysf", "game"}) {
        calls.clear();
        answer_path = dir.file(name);
        mainwin_command(162, 0, nullptr);
        EXPECT_EQ(join(calls), "trap\nwrite_snapshot(" + dir.file("game.ysf") + ",0,0,0)\n");
    }
    for (const char *name : {"list.yfl", "list"}) {
        calls.clear();
        answer_path = dir.file(name);
        mainwin_command(224, 0, nullptr);
        EXPECT_EQ(join(calls), "fliplist_save(-1," + dir.file("list.yfl") + ")\n");
    }
}

// --- quick snapshots

// The folder's quick snapshots: name -> contents.
std::map<std::string, std::string> folder_files(const std::string &folder)
{
    // A map sorts by name, so two equal folders give the same text in describe() whatever order
    // the directory is read in.
    std::map<std::string, std::string> files;
    // With the error code a folder that does not exist gives an empty map instead of an exception.
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        // A folder has no contents to read, so it gets a marker; the failed-delete case puts one
        // in the ring.
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? test::read_file(entry.path().string()) : "<folder>";
    }
    return files;
}

std::string describe(const std::map<std::string, std::string> &files)
{
    std::string text;
    for (const auto &[name, contents] : files) {
        text += name + "=" + contents + " ";
    }
    return text;
}

// Each file holds its own first name, so a move shows in the contents.
void make_files(const std::string &folder, const std::vector<std::string> &names)
{
    // The folder is created even when no names are given. Its path must end in a slash, as the
    // names are simply appended to it.
    std::filesystem::create_directories(folder);
    for (const auto &n : names) {
        test::write_file(folder + n, n);
    }
}

TEST_F(UiMedia, QuickSaveRotatesTheTenSnapshots)
{
    auto q = [](int n) { return "quicksnap" + std::to_string(n) + ".ysf"; };
    std::vector<std::string> all;
    std::map<std::string, std::string> shifted;
    for (int n = 0; n < 10; n++) {
        all.push_back(q(n));
        // With ten present, quicksnap0 is the oldest and is dropped: slot 0 then holds what was
        // quicksnap1, slot 8 what was quicksnap9, and slot 9 the new snapshot.
        shifted[q(n)] = n < 9 ? q(n + 1) : "new";
    }
    std::vector<std::string> first_nine(all.begin(), all.end() - 1);
    std::map<std::string, std::string> nine_plus;
    // With slots 0 to 8 taken, slot 9 is free, so nothing moves and the new snapshot simply goes
    // there.
    for (int n = 0; n < 9; n++) {
        nine_plus[q(n)] = q(n);
    }
    nine_plus[q(9)] = "new";
    // The new snapshot goes one above the highest number while there is room, so a lone 3 stays
    // and 4 is written. Once 9 is taken the files move down first: 2 and 9 become 0 and 1, and the
    // new one is 2. Names without exactly one digit are left alone.
    const struct {
        const char *what;
        std::vector<std::string> present;
        std::map<std::string, std::string> after;
    } cases[] = {
        {"none", {}, {{q(0), "new"}}},
        {"all ten: the oldest dropped, the rest moved down", all, shifted},
        {"only 3", {q(3)}, {{q(3), q(3)}, {q(4), "new"}}},
        {"2 and 9: the gaps closed", {q(2), q(9)}, {{q(0), q(2)}, {q(1), q(9)}, {q(2), "new"}}},
        {"0 to 8", first_nine, nine_plus},
        {"a letter for the digit is no quick snapshot", {q(0), "quicksnapX.ysf", "quicksnap10.ysf"},
         {{q(0), q(0)}, {q(1), "new"}, {"quicksnapX.ysf", "quicksnapX.ysf"}, {"quicksnap10.ysf", "quicksnap10.ysf"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row from an empty folder, so files left by the row before cannot take part
        // in the rotation.
        std::filesystem::remove_all(quick_dir());
        make_files(quick_dir(), c.present);
        calls.clear();
        mainwin_command(UI_ACCEL + 209, 0, nullptr);
        EXPECT_EQ(describe(folder_files(quick_dir())), describe(c.after));
        // the newest is the one a quick load reads, without ROMs or disks
        calls.clear();
        mainwin_command(UI_ACCEL + 210, 0, nullptr);
        // Taken from the expected result: the slot whose contents are "new" is the one that a
        // quick load has to pick.
        std::string newest;
        for (const auto &[name, contents] : c.after) {
            if (contents == "new") {
                newest = name;
            }
        }
        EXPECT_EQ(join(calls), "trap\nread_snapshot(" + quick_dir() + newest + ",0)\n");
    }
}

TEST_F(UiMedia, QuickLoadWithoutQuickSnapshotsDoesNothing)
{
    testing::internal::CaptureStderr();
    mainwin_command(210, 0, nullptr);
    // The first load ran before this test made any folder or file; the second finds a file whose
    // name has a letter where the digit belongs, which must not count as a quick snapshot.
    make_files(quick_dir(), {"quicksnapX.ysf"});
    mainwin_command(210, 0, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Not even the trap is entered when there is nothing to load.
    EXPECT_TRUE(calls.empty()) << join(calls);
}

// A rename or delete that fails leaves the ring as far as it came and
// writes nothing: the newest snapshot is never written over.
TEST_F(UiMedia, AFailedRotationIsSaidAndOverwritesNothing)
{
    auto q = [](int n) { return "quicksnap" + std::to_string(n) + ".ysf"; };
    std::vector<std::string> all;
    for (int n = 0; n < 10; n++) {
        all.push_back(q(n));
    }
    const struct {
        const char *what;
        std::vector<std::string> present;
        // Shifting a full ring takes nine renames, numbered 0 to 8, so 4 is in the middle and 8 is
        // the last. Closing the gaps in 2, 5, 9 takes three, and number 1 is the second of them.
        int failing_rename;
        bool oldest_is_a_folder; // the delete of the oldest fails for real
        bool oldest_dropped;     // the oldest was removed before the failure
    } cases[] = {
        {"the delete of the oldest", all, -1, true, false},
        {"a rename in the middle of the shift", all, 4, false, true},
        {"the last rename of the shift", all, 8, false, true},
        {"a rename closing the gaps", {q(2), q(5), q(9)}, 1, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(quick_dir());
        make_files(quick_dir(), c.present);
        if (c.oldest_is_a_folder) {
            std::filesystem::remove(quick_dir() + q(0));
            // The inner folder makes this one non-empty, and a non-empty folder cannot be deleted
            // by a plain remove, so the failure is genuine and needs no fake.
            std::filesystem::create_directories(quick_dir() + q(0) + "/inside");
        }
        // Zeroed for each row, since failing_rename counts from the start of this row's command.
        renames = 0;
        rename_fails_at = c.failing_rename;
        calls.clear();
        testing::internal::CaptureStderr();
        mainwin_command(209, 0, nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Quick snapshot not saved"), std::string::npos) << err;
        EXPECT_EQ(join(calls), "trap\n") << "nothing written";
        // every snapshot is still there under one name or another (but the
        // oldest, when the ring dropped it), none is new
        std::map<std::string, std::string> files = folder_files(quick_dir());
        std::vector<std::string> contents;
        for (const auto &[name, text] : files) {
            EXPECT_NE(text, "new") << name;
            // The folder took the place of quicksnap0, so it counts as that snapshot in the
            // comparison.
            contents.push_back(text == "<folder>" ? q(0) : text);
        }
        // How far the files moved depends on the rename that failed, so names are ignored and just
        // the sorted contents are compared. The present lists are already in ascending order.
        std::sort(contents.begin(), contents.end());
        // Skips the first name when the oldest was dropped: ten present, nine kept, quicksnap1 to
        // quicksnap9.
        std::vector<std::string> kept(c.present.begin() + (c.oldest_dropped ? 1 : 0), c.present.end());
        EXPECT_EQ(join(contents), join(kept)) << describe(files);
    }
}

TEST_F(UiMedia, RotationTablesWithoutTheCommands)
{
    std::filesystem::create_directories(quick_dir());
    make_files(quick_dir(), {"quicksnap2.ysf", "quicksnap9.ysf", "quicksnapX.ysf", "other.ysf"});
    QuicksnapScan scan;
    dlg_quicksnap_scan(quick_dir(), &scan);
    EXPECT_EQ(scan.count, 2);
    EXPECT_EQ(scan.last, 9);
    for (int i = 0; i < QUICKSNAP_SLOTS; i++) {
        EXPECT_EQ(scan.slots[i].present, i == 2 || i == 9) << i;
    }
    // The snapshots in 2 and 9 move to 0 and 1, so the next one belongs in slot 2. The scan is
    // updated along with the files: last and the name in that slot already describe the snapshot
    // about to be written.
    EXPECT_EQ(dlg_quicksnap_rotate(quick_dir(), &scan), 2);
    EXPECT_EQ(scan.last, 2);
    EXPECT_EQ(scan.slots[2].name, "quicksnap2.ysf");
    EXPECT_EQ(dlg_quicksnap_dir(), quick_dir());
}

// --- the snapshot save dialog on a display

// What the stand-in user does in the open save dialog: the states of the two
// boxes found, which to click, and the name to accept (empty: cancel).
struct SaveDialogVisit {
    // -1 means the boxes were not seen yet; a real state is 0 or 1.
    int seen_disks = -1, seen_roms = -1;
    bool click_disks = false;
    std::string accept_in_folder;
    bool done = false;
    bool removed = false; // the visit's timeout source has ended
    int ticks = 0;
    int answered_at = 0;
};

// Returns null when no visible chooser is open. Only the list is freed: GTK owns the windows in
// it.
GtkWidget *open_file_chooser(void)
{
    GtkWidget *found = nullptr;
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            found = GTK_WIDGET(w->data);
        }
    }
    g_list_free(windows);
    return found;
}

// Runs as a timeout every 100 ms from the main loop while dlg_snapshot_save waits for its dialog.
// It keeps running after it has answered, because an answer may not be taken; the test ends it
// once the save call returns.
gboolean visit_save_dialog(gpointer data)
{
    SaveDialogVisit *visit = static_cast<SaveDialogVisit *>(data);
    GtkWidget *dialog = open_file_chooser();
    // 20 s without the dialog and its boxes: cancel what is open, so the test fails instead of waiting
    if (++visit->ticks > 200) {
        if (dialog) {
            // Clears an earlier answer that did not close the dialog, so the test's ASSERT_TRUE on
            // done fails.
            visit->done = false;
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        }
        // Returning G_SOURCE_REMOVE destroys the source. The flag tells the test not to remove the
        // same id again, which GLib would complain about.
        visit->removed = true;
        return G_SOURCE_REMOVE;
    }
    if (!dialog || !gtk_widget_get_mapped(dialog)) {
        return G_SOURCE_CONTINUE;
    }
    // answered, and the chooser still open a second later (an answer while it
    // was loading the folder is not taken): answer again
    if (visit->done && visit->ticks - visit->answered_at < 10) {
        return G_SOURCE_CONTINUE;
    }
    GtkWidget *extra = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(dialog));
    // The children come in a newly allocated list that has to be freed, while the widgets in it
    // stay with the container.
    GList *boxes = extra && GTK_IS_CONTAINER(extra) ? gtk_container_get_children(GTK_CONTAINER(extra)) : nullptr;
    GtkWidget *disks = nullptr, *roms = nullptr;
    for (GList *b = boxes; b; b = b->next) {
        if (!GTK_IS_CHECK_BUTTON(b->data)) {
            continue;
        }
        const char *label = gtk_button_get_label(GTK_BUTTON(b->data));
        std::string text = label ? label : "";
        if (text == "Save currently attached disks images") {
            disks = GTK_WIDGET(b->data);
        } else if (text == "Save currently loaded ROM images") {
            roms = GTK_WIDGET(b->data);
        }
    }
    g_list_free(boxes);
    // another chooser, or this one not yet laid out: look again
    if (!disks || !roms) {
        return G_SOURCE_CONTINUE;
    }
    // Read before any click, so these are the states the dialog opened with.
    int seen_disks = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(disks));
    int seen_roms = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(roms));
    // Clicks on the first answer only: a second click during a repeated answer would switch the
    // box back off.
    if (visit->click_disks && !visit->done) {
        gtk_button_clicked(GTK_BUTTON(disks));
    }
    if (visit->accept_in_folder.empty()) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    } else {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), visit->accept_in_folder.c_str());
        // Given without an extension, so the path reaching the writer must have gained .ysf.
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "boxes");
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    }
    // On a repeated answer the box has already been clicked, so the states from the first one are
    // kept.
    if (!visit->done) {
        visit->seen_disks = seen_disks;
        visit->seen_roms = seen_roms;
    }
    visit->done = true;
    visit->answered_at = visit->ticks;
    return G_SOURCE_CONTINUE;
}

// The two boxes under the save dialog start unchecked, keep what was clicked
// for the next save (even a cancelled one) and reach the snapshot writer.
TEST_F(UiMedia, SaveDialogBoxesAreRememberedAndReachTheWriter)
{
    if (!uitest::have_program("Xvfb")) {
        GTEST_SKIP() << "Xvfb is absent: the dialog test needs it";
    }
    ASSERT_NE(uitest::gui_server("ui_tests"), nullptr) << "Xvfb or GTK did not come up";
    // Takes out the answer installed by SetUp, so that the real chooser opens.
    filesel_set_test_answer(nullptr);

    SaveDialogVisit first;
    first.click_disks = true;
    // The timeout holds a pointer to a local variable, so it must be gone before the test returns.
    guint source = g_timeout_add(100, visit_save_dialog, &first);
    dlg_snapshot_save(nullptr);
    // Comes before the ASSERT, which leaves the function on failure and would otherwise leave a
    // timer pointing at a dead visit.
    if (!first.removed) {
        g_source_remove(source);
    }
    ASSERT_TRUE(first.done);
    EXPECT_EQ(first.seen_disks, 0);
    EXPECT_EQ(first.seen_roms, 0);
    EXPECT_EQ(join(calls), "trap\n") << "cancelled: nothing written";
    // Start at -1 so that a value the call did not fill in cannot pass for an unchecked box.
    int disks = -1, roms = -1;
    dlg_snapshot_save_options(&disks, &roms);
    EXPECT_EQ(disks, 1);
    EXPECT_EQ(roms, 0);

    calls.clear();
    SaveDialogVisit second;
    // A folder makes the visitor accept this time. It does not click, so a checked disks box can
    // only come from the first, cancelled dialog.
    second.accept_in_folder = dir.path();
    source = g_timeout_add(100, visit_save_dialog, &second);
    dlg_snapshot_save(nullptr);
    if (!second.removed) {
        g_source_remove(source);
    }
    ASSERT_TRUE(second.done);
    EXPECT_EQ(second.seen_disks, 1) << "remembered";
    EXPECT_EQ(second.seen_roms, 0);
    // The writer logs ROMs before disks, so ",0,1,0" means no ROMs, with disks, event mode 0.
    EXPECT_EQ(join(calls), "trap\nwrite_snapshot(" + dir.file("boxes.ysf") + ",0,1,0)\n");
}

} // namespace
