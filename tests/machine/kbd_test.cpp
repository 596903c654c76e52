// The keyboard matrix: key events through a keymap, the shift emulation, the
// seeded latch alarm, special keys, keysets, events, netplay and snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/util.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"
#include "tests/support/testsupport.h"

namespace {

std::string fixture(const char *name)
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/fixtures/" + name;
}

std::vector<std::vector<uint32_t>> hook_calls;
void record_hook(const uint32_t *matrix) { hook_calls.emplace_back(matrix, matrix + KBD_ROWS); }

std::vector<int> restore_calls;
void record_restore(int pressed) { restore_calls.push_back(pressed); }

int key_4080_calls;
void count_4080(void) { key_4080_calls++; }

class Kbd : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(kbd_keymap_resources_register(), 0);
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        maincpu_clk = 1000;
        hook_calls.clear();
        restore_calls.clear();
        key_4080_calls = 0;
        kbd_set_matrix_callback(record_hook);
        kbd_set_restore_callback(record_restore);
        kbd_set_key_4080_callback(nullptr);
        kbd_set_key_caps_callback(nullptr);
        kbd_clear_all();
        ASSERT_EQ(resources_set_string("KeymapSymFile", fixture("basic.ykm").c_str()), 0);
        ASSERT_EQ(joystick_init(), 0);
        ASSERT_EQ(kbd_init(), 0);
        kbd_random_seed(12345);
    }
    void TearDown() override
    {
        netplay_test_set_mode(NETPLAY_MODE_IDLE);
        kbd_set_matrix_callback(nullptr);
        kbd_set_restore_callback(nullptr);
        kbd_shutdown();
        joystick_shutdown();
        kbd_clear_all();
        kbd_layout = KbdLayout{0, 0, 0, 0, KBD_VSHIFT_NONE, -1, -1, -1, -1};
        machine_main_alarms_shutdown();
        maincpu_int_status_free();
        kbd_keymap_resources_shutdown();
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // Runs the main context's alarms up to the next one due.
    void run_next_alarm()
    {
        ASSERT_NE(main_alarm_context->next_clk, 0xffffffffu) << "nothing pending";
        maincpu_clk = main_alarm_context->next_clk;
        alarm_context_run_due(main_alarm_context, &maincpu_clk);
    }
    void run_all_alarms()
    {
        while (main_alarm_context->next_clk != 0xffffffffu) {
            run_next_alarm();
        }
    }
    static bool down(int row, int column) { return kbd_matrix[row] & (1u << column); }
    static bool latched(int row, int column)
    {
        return kbd_latched_matrix[row] & (1u << column);
    }
};

TEST_F(Kbd, KeyReachesLatchedMatrixAfterSeededDelay)
{
    kbd_random_seed(777);
    uint32_t expected_delay = kbd_random_delay();
    kbd_random_seed(777);

    kbd_handle_keydown(30);
    EXPECT_TRUE(down(1, 2));
    EXPECT_TRUE(kbd_rev_matrix[2] & (1u << 1));
    EXPECT_FALSE(latched(1, 2)) << "the machine sees it only after the latch";
    EXPECT_EQ(main_alarm_context->next_clk, 1000 + expected_delay);

    maincpu_clk = 1000 + expected_delay - 1;
    alarm_context_run_due(main_alarm_context, &maincpu_clk);
    EXPECT_FALSE(latched(1, 2)) << "one cycle early";

    run_next_alarm();
    EXPECT_TRUE(latched(1, 2));
    EXPECT_TRUE(kbd_latched_rev_matrix[2] & (1u << 1));
    ASSERT_EQ(hook_calls.size(), 1u);
    EXPECT_EQ(hook_calls[0][1], 1u << 2);
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu) << "the alarm unsets itself";

    maincpu_clk += 4 * 19656; // held past any scan's need
    kbd_handle_keyup(30);
    EXPECT_FALSE(down(1, 2));
    EXPECT_TRUE(latched(1, 2));
    run_next_alarm();
    EXPECT_FALSE(latched(1, 2));
    EXPECT_EQ(kbd_latched_rev_matrix[2], 0u);
}

// A key held long enough for the host to repeat it: each repeat hands the
// same state to the latch again; a release while such a repeat is on its
// way must still reach the machine.
TEST_F(Kbd, ReleaseBehindARepeatedPressReachesTheMachine)
{
    kbd_handle_keydown(30);
    run_next_alarm();
    ASSERT_TRUE(latched(1, 2));
    maincpu_clk += 4 * 19656; // held past any scan's need
    kbd_handle_keydown(30);   // the host's repeat: the same state again
    kbd_handle_keyup(30);     // released while the repeat is in flight
    EXPECT_FALSE(down(1, 2));
    run_all_alarms();
    EXPECT_FALSE(latched(1, 2)) << "the release reached the machine";
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu) << "nothing left waiting";
}

TEST_F(Kbd, DelaysStayBelow16384AndVary)
{
    uint32_t low = 0xffffffff, high = 0;
    for (int i = 0; i < 4000; i++) {
        uint32_t d = kbd_random_delay();
        ASSERT_LT(d, 16384u);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    EXPECT_LT(low, 100u);
    EXPECT_GT(high, 16284u);
}

// A release that comes before the press was latched waits: the press
// reaches the latched matrix and stays there until a read of its row (or
// column) and a frame and a quarter have passed, or four frames without a
// read. Frame: 19656 cycles (no machine timing in this test).
TEST_F(Kbd, QuickReleaseWaitsUntilAScanCouldSeeThePress)
{
    constexpr uint32_t frame = 19656;
    struct Case {
        const char *what;
        int64_t read_at; // cycles after the press's latch; -1 no read
        uint32_t rows, columns; // the selection of that read
        uint32_t release_earliest; // cycles after the press's latch
    };
    const Case cases[] = {
        {"no read: four frames", -1, 0, 0, 4 * frame},
        {"read at once: a frame and a quarter", 10, 1u << 1, 0, frame + frame / 4},
        {"read of the column", 10, 0, 1u << 2, frame + frame / 4},
        {"late read: a quarter frame after it", 2 * frame, 1u << 1, 0, 2 * frame + frame / 4},
        {"read of another row: as no read", 10, 1u << 3, 0, 4 * frame},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kbd_clear_all();
        hook_calls.clear();
        kbd_handle_keydown(30);
        maincpu_clk += 5;
        kbd_handle_keyup(30);
        EXPECT_FALSE(down(1, 2)) << "the host side changes at once";
        EXPECT_EQ(main_alarm_context->pending_count, 1u) << "the release waits behind the press";
        run_next_alarm();
        ASSERT_TRUE(latched(1, 2)) << "the press reaches the machine";
        const uint32_t latch = maincpu_clk;
        EXPECT_EQ(kbd_watch_rows, 1u << 1);
        EXPECT_EQ(kbd_watch_columns, 1u << 2);
        if (c.read_at >= 0) {
            maincpu_clk = latch + static_cast<uint32_t>(c.read_at);
            alarm_context_run_due(main_alarm_context, &maincpu_clk);
            // as CIA1 does: a read that selects a watched line reports it
            if ((kbd_watch_rows & c.rows) || (kbd_watch_columns & c.columns)) {
                kbd_scan_seen();
            }
        }
        // the release is handed on at the hold's end, a random delay later latched
        maincpu_clk = latch + c.release_earliest - 1;
        alarm_context_run_due(main_alarm_context, &maincpu_clk);
        EXPECT_TRUE(latched(1, 2)) << "one cycle before the hold ends";
        run_all_alarms();
        EXPECT_FALSE(latched(1, 2));
        EXPECT_GE(maincpu_clk - latch, c.release_earliest);
        EXPECT_LT(maincpu_clk - latch, c.release_earliest + 16384);
        ASSERT_EQ(hook_calls.size(), 2u) << "pressed, then released";
        EXPECT_EQ(hook_calls[0][1], 1u << 2);
        EXPECT_EQ(hook_calls[1], std::vector<uint32_t>(KBD_ROWS, 0u));
    }
}

// Keys typed faster than the latch, all before the first latch: every state
// reaches the machine in order, a key pressed twice as two presses with a
// release between, and nothing is pending at the end.
TEST_F(Kbd, FastTypedKeysReachTheMachineInOrder)
{
    // a s a, with the second a pressed while b is still down
    const struct {
        int key;
        bool press;
    } steps[] = {{30, true}, {30, false}, {31, true}, {30, true}, {31, false}, {30, false}};
    std::vector<std::vector<uint32_t>> want;
    for (const auto &s : steps) {
        if (s.press) {
            kbd_handle_keydown(s.key);
        } else {
            kbd_handle_keyup(s.key);
        }
        want.emplace_back(kbd_matrix, kbd_matrix + KBD_ROWS);
        maincpu_clk += 3;
    }
    // each state read at once after its latch
    for (int guard = 0; guard < 100 && main_alarm_context->next_clk != 0xffffffffu; guard++) {
        run_next_alarm();
        if (kbd_watch_rows) {
            kbd_scan_seen();
        }
    }
    EXPECT_EQ(hook_calls, want);
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu);

    // a press after a long pause goes out at once, without waiting
    hook_calls.clear();
    maincpu_clk += 10 * 19656;
    kbd_handle_keydown(30);
    EXPECT_EQ(main_alarm_context->pending_count, 1u);
    EXPECT_LT(main_alarm_context->next_clk - maincpu_clk, 16384u) << "only the latch's delay";
    run_next_alarm();
    EXPECT_TRUE(latched(1, 2));
}

TEST_F(Kbd, ShiftFlagsPressAndReleaseTheEmulatedShiftKeys)
{
    // (key, down?) steps, then the matrix positions expected down afterwards
    struct Step {
        int key;
        bool press;
        std::vector<std::pair<int, int>> down;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"unshifted key under a held left shift",
         {{42, true, {{1, 7}}}, {31, true, {{1, 5}}}, {31, false, {{1, 7}}}, {42, false, {}}}},
        {"shifted key presses the virtual (right) shift",
         {{44, true, {{1, 4}, {6, 4}}}, {44, false, {}}}},
        {"shifted key keeps a held right shift",
         {{54, true, {{6, 4}}}, {44, true, {{6, 4}, {1, 4}}}, {44, false, {{6, 4}}}, {54, false, {}}}},
        {"chained key unshifted takes its first definition", {{16, true, {{7, 6}}}, {16, false, {}}}},
        {"chained key under a shift takes the deshifted second",
         {{54, true, {{6, 4}}}, {16, true, {{5, 6}}}, {16, false, {{6, 4}}}, {54, false, {}}}},
        {"shift flag 8 passes the shift through",
         {{42, true, {{1, 7}}}, {30, true, {{1, 7}, {1, 2}}}, {30, false, {{1, 7}}}, {42, false, {}}}},
        {"a K0 line key", {{3, true, {{8, 3}}}, {3, false, {}}}},
        {"an unmapped key changes nothing", {{99, true, {}}, {99, false, {}}}},
    };
    for (const Case &c : cases) {
        kbd_clear_all();
        int n = 0;
        for (const Step &s : c.steps) {
            if (s.press) {
                kbd_handle_keydown(s.key);
            } else {
                kbd_handle_keyup(s.key);
            }
            uint32_t expected[KBD_ROWS] = {};
            for (auto [r, col] : s.down) {
                expected[r] |= 1u << col;
            }
            for (int r = 0; r < KBD_ROWS; r++) {
                ASSERT_EQ(kbd_matrix[r], expected[r]) << c.what << ", step " << n << ", row " << r;
                for (int col = 0; col < KBD_COLUMNS; col++) {
                    ASSERT_EQ(static_cast<bool>(kbd_rev_matrix[col] & (1u << r)), down(r, col))
                        << c.what << ": reverse matrix out of step";
                }
            }
            n++;
        }
    }
}

// The host lost the keyboard with keys down: they go up as a release does,
// through the latch the machine and a recording see, and the shift held
// then counts no more.
TEST_F(Kbd, ReleaseAllLetsHeldKeysUpThroughTheLatch)
{
    kbd_handle_keydown(42); // left shift
    kbd_handle_keydown(30);
    run_all_alarms();
    ASSERT_TRUE(latched(1, 7));
    ASSERT_TRUE(latched(1, 2));
    hook_calls.clear();
    kbd_release_all();
    for (int r = 0; r < KBD_ROWS; r++) {
        EXPECT_EQ(kbd_matrix[r], 0u) << "row " << r;
    }
    EXPECT_TRUE(latched(1, 2)) << "the machine sees it after the latch";
    run_all_alarms();
    for (int r = 0; r < KBD_ROWS; r++) {
        EXPECT_EQ(kbd_latched_matrix[r], 0u) << "row " << r;
    }
    ASSERT_FALSE(hook_calls.empty());
    EXPECT_EQ(hook_calls.back(), std::vector<uint32_t>(KBD_ROWS, 0u));
    kbd_handle_keyup(42); // its release reached the dialog, not us
    kbd_handle_keydown(30);
    EXPECT_TRUE(down(1, 2));
    EXPECT_FALSE(down(1, 7)) << "no shift left over";
    kbd_handle_keyup(30);
    run_all_alarms();
    size_t states = hook_calls.size();
    kbd_release_all();
    kbd_release_all();
    run_all_alarms();
    EXPECT_EQ(hook_calls.size(), states) << "nothing held: no further state";
}

TEST_F(Kbd, RestoreKeyDrivesTheRestoreLineAndNetplayDefersIt)
{
    kbd_handle_keydown(88);
    kbd_handle_keyup(88);
    EXPECT_EQ(restore_calls, (std::vector<int>{1, 0}));
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu) << "no matrix change";

    restore_calls.clear();
    netplay_test_set_mode(NETPLAY_MODE_CLIENT_CONNECTED);
    kbd_handle_keydown(88);
    kbd_handle_keydown(30);
    EXPECT_TRUE(restore_calls.empty()) << "waits for netplay to deliver it";
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu) << "netplay latches, not the alarm";

    uint8_t one[4] = {1, 0, 0, 0};
    kbd_restore_event_playback(0, one, 4);
    kbd_restore_event_playback(0, one, 3); // short payload: ignored
    EXPECT_EQ(restore_calls, (std::vector<int>{1}));
}

TEST_F(Kbd, SpecialKeysCallTheirHandlersAndNeverReachTheMatrix)
{
    kbd_handle_keydown(67); // no 40/80 handler yet
    EXPECT_FALSE(down(2, 2));
    kbd_set_key_4080_callback(count_4080);
    kbd_handle_keydown(67);
    kbd_handle_keyup(67);
    EXPECT_EQ(key_4080_calls, 1);
    EXPECT_FALSE(down(2, 2));
    kbd_set_key_caps_callback(count_4080);
    kbd_handle_keydown(58);
    EXPECT_EQ(key_4080_calls, 2);
}

TEST_F(Kbd, KeysetKeyMovesTheJoystickInsteadOfTheMatrix)
{
    ASSERT_EQ(resources_set_int("JoyDevice1", 1), 0); // the keypad keyset on port 1
    kbd_handle_keydown(79);                            // keypad 1: south-west
    EXPECT_FALSE(down(7, 0));
    run_all_alarms();
    EXPECT_EQ(joystick_value[1], JOYSTICK_DOWN | JOYSTICK_LEFT);
    kbd_handle_keyup(79);
    run_all_alarms();
    EXPECT_EQ(joystick_value[1], 0);

    ASSERT_EQ(resources_set_int("JoyDevice1", 3), 0); // keyset 2: the keypad is a key again
    kbd_handle_keydown(79);
    EXPECT_TRUE(down(7, 0));
}

TEST_F(Kbd, PlaybackPublishesAtOnceAndChecksTheSize)
{
    uint8_t payload[KBD_MATRIX_PAYLOAD] = {};
    bytes_put_le32(payload + 4 * 3, 0x81);
    bytes_put_le32(payload + 4 * 10, 0xff00 | 0x04); // bits above column 7 are dropped
    kbd_event_playback(0, payload, KBD_MATRIX_PAYLOAD - 1);
    EXPECT_TRUE(hook_calls.empty()) << "a short payload is refused";

    kbd_event_playback(0, payload, KBD_MATRIX_PAYLOAD);
    EXPECT_EQ(kbd_latched_matrix[3], 0x81u);
    EXPECT_EQ(kbd_latched_matrix[10], 0x04u);
    EXPECT_EQ(kbd_latched_rev_matrix[0], 1u << 3);
    EXPECT_EQ(kbd_latched_rev_matrix[7], 1u << 3);
    EXPECT_EQ(kbd_latched_rev_matrix[2], 1u << 10);
    EXPECT_EQ(hook_calls.size(), 1u);
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu);
}

TEST_F(Kbd, NetplayMatrixArrivesAfterTheReceivedDelay)
{
    netplay_test_set_mode(NETPLAY_MODE_SERVER_CONNECTED);
    uint8_t delay[4];
    bytes_put_le32(delay, 300);
    kbd_netplay_set_delay(delay, 4);
    kbd_netplay_set_delay(delay, 2); // ignored
    uint8_t payload[KBD_MATRIX_PAYLOAD] = {};
    bytes_put_le32(payload + 4 * 7, 1u << 4);
    kbd_netplay_set_matrix(payload, 10); // ignored
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu);
    kbd_netplay_set_matrix(payload, KBD_MATRIX_PAYLOAD);
    EXPECT_EQ(main_alarm_context->next_clk, 1300u);
    run_next_alarm();
    EXPECT_TRUE(latched(7, 4));
    EXPECT_EQ(kbd_latched_rev_matrix[4], 1u << 7);
}

TEST_F(Kbd, SetKeyRefusesPositionsOutsideTheMatrix)
{
    const int bad[][2] = {{-1, 0}, {0, -1}, {16, 0}, {0, 8}, {1000, 3}};
    for (auto &p : bad) {
        EXPECT_EQ(kbd_set_key(p[0], p[1], 1), -1) << p[0] << "/" << p[1];
    }
    for (uint32_t row : kbd_matrix) {
        EXPECT_EQ(row, 0u);
    }
    EXPECT_EQ(kbd_set_key(15, 7, 1), 0);
    EXPECT_EQ(kbd_matrix[15], 0x80u);
    EXPECT_EQ(kbd_rev_matrix[7], 0x8000u);
}

TEST_F(Kbd, SnapshotKeepsTheLatchedMatrix)
{
    test::TempDir dir;
    std::string file = dir.file("kbd.ysf");
    kbd_handle_keydown(30);
    kbd_handle_keydown(3);
    run_all_alarms();
    uint32_t rows[KBD_ROWS], columns[KBD_COLUMNS];
    memcpy(rows, kbd_latched_matrix, sizeof(rows));
    memcpy(columns, kbd_latched_rev_matrix, sizeof(columns));

    Snapshot *s = snapshot_create(file.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(kbd_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    kbd_clear_keymatrix();
    hook_calls.clear();
    uint8_t major, minor;
    s = snapshot_open(file.c_str(), &major, &minor, "C128");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(kbd_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(memcmp(rows, kbd_latched_matrix, sizeof(rows)), 0);
    EXPECT_EQ(memcmp(columns, kbd_latched_rev_matrix, sizeof(columns)), 0);
    EXPECT_EQ(kbd_matrix[1], 0u) << "the host side is not touched";
    EXPECT_TRUE(hook_calls.empty());
}

TEST_F(Kbd, SnapshotWithoutOrWithShortModule)
{
    test::TempDir dir;
    std::string none = dir.file("none.ysf"), shortfile = dir.file("short.ysf");
    Snapshot *s = snapshot_create(none.c_str(), 1, 0, "C128");
    ASSERT_NE(s, nullptr);
    SnapshotModule *m = snapshot_module_create(s, "OTHER", 1, 0);
    snapshot_module_write_byte(m, 1);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);
    s = snapshot_create(shortfile.c_str(), 1, 0, "C128");
    m = snapshot_module_create(s, "KEYBOARD", 1, 0);
    snapshot_module_write_dword(m, 5);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);

    kbd_latched_matrix[2] = 0x10;
    uint8_t major, minor;
    s = snapshot_open(none.c_str(), &major, &minor, "C128");
    EXPECT_EQ(kbd_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(kbd_latched_matrix[2], 0x10u);
    s = snapshot_open(shortfile.c_str(), &major, &minor, "C128");
    EXPECT_EQ(kbd_snapshot_read_module(s), -1);
    snapshot_close(s);
    EXPECT_EQ(kbd_latched_matrix[2], 0x10u);
    EXPECT_EQ(kbd_latched_matrix[0], 0u);
}

} // namespace
