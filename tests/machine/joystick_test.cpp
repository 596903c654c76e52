// The control ports: latch and publication, keysets, events, netplay,
// settings and the snapshot module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"
#include "tests/support/testports.h"
#include "tests/support/testsupport.h"

namespace {

// Checks how control port changes reach joystick_value: keyset keys, direct sets, event playback
// and netplay peers feed a port's state, and the first two and the last become visible through an
// alarm on main_alarm_context. Playback and joystick_clear_all skip that alarm and act at once.
// The tests therefore change a port, inspect next_clk where timing matters, run the alarms and
// compare the published bits. The remaining tests follow keyset settings through a save and load,
// and port values through a snapshot. The key codes below match the keypad layout held in keyset
// 0.
enum { N = 72, NE = 73, E = 77, S = 80, SW = 79, W = 75, FIRE = 100, NW = 71, SE = 81 };

// Builds a fresh machine context for each test, because resources, alarms, clock, netplay mode and
// port values are globals that would otherwise carry over.
class Joystick : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        // A known clock lets tests state alarm times exactly, such as 5000 + 100 = 5100 for a
        // netplay delay of 100.
        maincpu_clk = 5000;
        ASSERT_EQ(joystick_init(), 0);
        joystick_clear_all();
        joystick_clear_keyset_flags();
        // A fixed seed makes the latch delays repeat from run to run.
        kbd_random_seed(99);
    }
    void TearDown() override
    {
        // The mode outlives the fixture object, so a test that connects netplay would leave later
        // tests with their port changes queued instead of latched.
        netplay_test_set_mode(NETPLAY_MODE_IDLE);
        joystick_shutdown();
        machine_main_alarms_shutdown();
        maincpu_int_status_free();
        resources_shutdown();
        log_close_all();
    }
    // Sets made through the latch show up in joystick_value only once this has run.
    void publish() { test::run_pending_alarms(); }
};

TEST_F(Joystick, KeypadKeysetIsFilledAtInit)
{
    // Slot order is fire first, then the directions row by row from south-west to north-east, so
    // slot 1 is 79 and slot 8 is 73.
    const int expected[KEYSET_SLOTS] = {100, 79, 80, 81, 75, 77, 71, 72, 73};
    for (int slot = 0; slot < KEYSET_SLOTS; slot++) {
        EXPECT_EQ(joystick_keyset_key(0, slot), expected[slot]) << "slot " << slot;
        EXPECT_EQ(joystick_keyset_key(1, slot), 0);
    }
}

TEST_F(Joystick, KeysetPressesAndReleases)
{
    // keyset 0 (the keypad) on port 2; +key presses, -key releases
    struct Case {
        const char *what;
        std::vector<int> keys;
        uint8_t expected;
    };
    // A diagonal's release spares a direction whose straight key is still held: N, NE, -NE leaves
    // up. The reverse does not hold: NE, N, -N clears up although NE is down, leaving right.
    const Case cases[] = {
        {"north and east, north released", {N, E, -N}, JOYSTICK_RIGHT},
        {"north-east released while north held", {N, NE, -NE}, JOYSTICK_UP},
        {"north-east released while east held", {E, NE, -NE}, JOYSTICK_RIGHT},
        {"a straight release clears its bit under a held diagonal", {NE, N, -N}, JOYSTICK_RIGHT},
        {"south-west alone", {SW}, JOYSTICK_DOWN | JOYSTICK_LEFT},
        {"south-west released", {SW, -SW}, 0},
        {"north-west over south-east releases it", {SE, NW}, JOYSTICK_UP | JOYSTICK_LEFT},
        {"fire with west", {W, FIRE}, JOYSTICK_LEFT | JOYSTICK_FIRE},
        {"fire released", {W, FIRE, -FIRE}, JOYSTICK_LEFT},
    };
    for (const Case &c : cases) {
        // Some cases end with keys held, such as SW alone, so both the port values and the
        // held-key flags are reset before the next one.
        joystick_clear_all();
        joystick_clear_keyset_flags();
        for (int k : c.keys) {
            // The sign carries the action and the magnitude the key code, which works because no
            // listed key is 0.
            int taken = k > 0 ? joystick_check_set(k, 0, 2) : joystick_check_clr(-k, 0, 2);
            ASSERT_EQ(taken, 1) << c.what;
        }
        publish();
        EXPECT_EQ(joystick_value[2], c.expected) << c.what;
        EXPECT_EQ(joystick_value[1], 0) << c.what;
    }
    EXPECT_EQ(joystick_check_set(30, 0, 2), 0) << "not a keyset key";
    // Unassigned slots hold 0, so key code 0 must not match them.
    EXPECT_EQ(joystick_check_set(0, 1, 1), 0) << "an empty slot is no key";
    EXPECT_EQ(joystick_check_set(N, 3, 1), 0) << "no such keyset";
}

TEST_F(Joystick, SettingADirectionReleasesItsOpposite)
{
    joystick_set_value_or(1, JOYSTICK_UP | JOYSTICK_LEFT);
    // Down replaces up but leaves left alone, as only the opposite on the same axis is released.
    // Both sets happen before a publish, so they build on the pending state rather than on
    // joystick_value.
    joystick_set_value_or(1, JOYSTICK_DOWN);
    publish();
    EXPECT_EQ(joystick_value[1], JOYSTICK_DOWN | JOYSTICK_LEFT);
    joystick_set_value_or(1, JOYSTICK_FIRE);
    joystick_set_value_or(1, JOYSTICK_RIGHT);
    publish();
    EXPECT_EQ(joystick_value[1], JOYSTICK_DOWN | JOYSTICK_RIGHT | JOYSTICK_FIRE);
    joystick_set_value_and(1, static_cast<uint8_t>(~JOYSTICK_FIRE));
    publish();
    EXPECT_EQ(joystick_value[1], JOYSTICK_DOWN | JOYSTICK_RIGHT);
}

TEST_F(Joystick, LatchPublishesAfterTheSeededDelayOnlyThePortChangedLast)
{
    // Draws the next two delays, then reseeds so that the two port changes below use the same
    // pair.
    kbd_random_seed(4242);
    uint32_t first = kbd_random_delay();
    uint32_t second = kbd_random_delay();
    kbd_random_seed(4242);
    joystick_set_value_absolute(1, JOYSTICK_UP);
    EXPECT_EQ(main_alarm_context->next_clk, 5000 + first);
    EXPECT_EQ(joystick_value[1], 0) << "not before the alarm";
    // The second change moves the pending alarm to 5000 + second instead of adding another, and
    // the alarm then publishes port 2 alone.
    joystick_set_value_absolute(2, JOYSTICK_FIRE);
    EXPECT_EQ(main_alarm_context->next_clk, 5000 + second) << "moved";
    publish();
    EXPECT_EQ(joystick_value[2], JOYSTICK_FIRE);
    EXPECT_EQ(joystick_value[1], 0) << "port 1 waits for its next change";
    // Up is already port 1's latched state, though still unpublished, so no alarm is set;
    // 0xffffffff means nothing is pending.
    joystick_set_value_absolute(1, JOYSTICK_UP);
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu) << "the same value is no change";
    joystick_set_value_absolute(1, JOYSTICK_DOWN);
    publish();
    EXPECT_EQ(joystick_value[1], JOYSTICK_DOWN);

    joystick_clear_all();
    EXPECT_EQ(joystick_value[1], 0) << "at once";
    EXPECT_EQ(joystick_value[2], 0);
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu);
}

TEST_F(Joystick, PortsOtherThanOneAndTwoAreIgnored)
{
    // Port 0 has an entry in joystick_value yet is not a port, so it must be refused like the
    // out-of-range numbers.
    for (int port : {-1, 0, 3, 200}) {
        joystick_set_value_or(port, JOYSTICK_FIRE);
        joystick_set_value_absolute(port, JOYSTICK_FIRE);
        joystick_set_value_and(port, 0);
    }
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu);
    EXPECT_EQ(joystick_value[0] | joystick_value[1] | joystick_value[2], 0);
}

TEST_F(Joystick, EventAndPeerPayloadsAreChecked)
{
    // Entry 0 names the port, with 0 meaning both; entries 1 and 2 hold the values for ports 1 and
    // 2.
    const uint8_t good[3] = {2, 0x11, 0x04};
    const uint8_t bad_port[3] = {7, 0x11, 0x04};
    joystick_event_playback(0, bad_port, 3);
    joystick_event_playback(0, good, 2);
    EXPECT_EQ(joystick_value[1] | joystick_value[2], 0);
    joystick_event_playback(0, good, 3);
    EXPECT_EQ(joystick_value[2], 0x04) << "only the port named in entry 0";
    EXPECT_EQ(joystick_value[1], 0);
    const uint8_t all[3] = {0, 0x01, 0x02};
    joystick_event_playback(0, all, 3);
    EXPECT_EQ(joystick_value[1], 0x01);
    EXPECT_EQ(joystick_value[2], 0x02);

    netplay_test_set_mode(NETPLAY_MODE_CLIENT_CONNECTED);
    joystick_set_value_or(1, JOYSTICK_FIRE);
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu) << "netplay queues it instead";
    // The four bytes give a delay of 100 cycles, low byte first. It replaces the random delay for
    // peer values.
    uint8_t delay[4] = {100, 0, 0, 0};
    joystick_netplay_set_delay(delay, 4);
    joystick_netplay_set_value(bad_port, 3);
    EXPECT_EQ(main_alarm_context->next_clk, 0xffffffffu);
    // Only port 1 is named, so the 0 in entry 2 must not overwrite the 0x02 already published on
    // port 2.
    const uint8_t peer[3] = {1, 0x10, 0};
    joystick_netplay_set_value(peer, 3);
    EXPECT_EQ(main_alarm_context->next_clk, 5100u);
    publish();
    EXPECT_EQ(joystick_value[1], 0x10);
    EXPECT_EQ(joystick_value[2], 0x02);
}

TEST_F(Joystick, KeymapKeywordLinesClearTheKeysetFlags)
{
    test::TempDir dir;
    std::string file = dir.file("k.ykm");
    test::write_file(file, "!CLEAR\n");
    // Without the keyword line, releasing NE leaves up because N counts as held. With it, the
    // parse between press and release forgets N, so the same release clears up and right.
    for (bool keyword : {false, true}) {
        joystick_clear_all();
        joystick_check_set(N, 0, 1);
        joystick_check_set(NE, 0, 1);
        if (keyword) {
            kbd_parse_keymap(file.c_str());
        }
        joystick_check_clr(NE, 0, 1);
        publish();
        // with the flags cleared north no longer counts as held
        EXPECT_EQ(joystick_value[1], keyword ? 0 : JOYSTICK_UP) << keyword;
    }
    // TearDown does not release the parsed keymap.
    kbd_keymap_free();
}

TEST_F(Joystick, KeysetSettingsSurviveSaveAndLoad)
{
    test::TempDir dir;
    const char *names[] = {"KeySet1NorthWest", "KeySet1North", "KeySet1NorthEast", "KeySet1East",
                           "KeySet1SouthEast", "KeySet1South", "KeySet1SouthWest", "KeySet1West",
                           "KeySet1Fire", "KeySet2NorthWest", "KeySet2North", "KeySet2NorthEast",
                           "KeySet2East", "KeySet2SouthEast", "KeySet2South", "KeySet2SouthWest",
                           "KeySet2West", "KeySet2Fire"};
    // Same direction order as names, so i = 10 (KeySet2North) checks keyset 2, slot KEYSET_N, for
    // 210. Distinct values expose swapped slots.
    const int slots[] = {KEYSET_NW, KEYSET_N, KEYSET_NE, KEYSET_E, KEYSET_SE,
                         KEYSET_S, KEYSET_SW, KEYSET_W, KEYSET_FIRE};
    for (int i = 0; i < 18; i++) {
        ASSERT_EQ(resources_set_int(names[i], 200 + i), 0) << names[i];
        EXPECT_EQ(joystick_keyset_key(1 + i / 9, slots[i % 9]), 200 + i) << names[i];
    }
    std::string file = dir.file("nubo.ini");
    ASSERT_EQ(resources_save(file.c_str()), 0);
    // Zeroing first proves that the values read back come from the file.
    for (const char *name : names) {
        resources_set_int(name, 0);
    }
    ASSERT_EQ(resources_load(file.c_str()), 0);
    for (int i = 0; i < 18; i++) {
        int value = 0;
        resources_get_int(names[i], &value);
        EXPECT_EQ(value, 200 + i) << names[i];
    }
}

TEST_F(Joystick, SnapshotModule)
{
    test::TempDir dir;
    std::string file = dir.file("j.ysf"), shortfile = dir.file("s.ysf"), none = dir.file("n.ysf");
    const uint8_t all[3] = {0, 0x15, 0x0a};
    // Playback publishes without an alarm, so the values are in place before the module is
    // written.
    joystick_event_playback(0, all, 3);
    Snapshot *s = snapshot_create(file.c_str(), 1, 0, "C128");
    ASSERT_EQ(joystick_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    s = snapshot_create(shortfile.c_str(), 1, 0, "C128");
    // A module with one byte of data is too short, and reading it must return -1.
    SnapshotModule *m = snapshot_module_create(s, "JOYSTICK", 1, 0);
    snapshot_module_write_byte(m, 1);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);
    // A snapshot with no joystick module is accepted: the read returns 0.
    s = snapshot_create(none.c_str(), 1, 0, "C128");
    ASSERT_EQ(snapshot_close(s), 0);

    // Clears both ports so that 0x15 and 0x0a can only come from the snapshot.
    joystick_clear_all();
    uint8_t major, minor;
    s = snapshot_open(file.c_str(), &major, &minor, "C128");
    EXPECT_EQ(joystick_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(joystick_value[1], 0x15);
    EXPECT_EQ(joystick_value[2], 0x0a);
    s = snapshot_open(shortfile.c_str(), &major, &minor, "C128");
    EXPECT_EQ(joystick_snapshot_read_module(s), -1);
    snapshot_close(s);
    s = snapshot_open(none.c_str(), &major, &minor, "C128");
    EXPECT_EQ(joystick_snapshot_read_module(s), 0);
    snapshot_close(s);
    // Neither the failed read nor the absent module disturbs the value restored earlier.
    EXPECT_EQ(joystick_value[1], 0x15);
}

} // namespace
