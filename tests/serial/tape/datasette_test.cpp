// The datasette on the whole machine: the pulse reader's gaps, play and
// wind timing, the motor delay, the counter, recording into a TAP, and the
// reset rules. The deck's alarm is run by hand; edges are seen as CIA1's
// FLAG interrupt bit.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/machine.h"
#include "core/resources.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/c64pport.h"
#include "machine/cia.h"
#include "machine/maincpu.h"
#include "serial/datasette.h"
#include "serial/tape.h"
#include "serial/tape/tap.h"
#include "tests/serial/tape/tapwriter.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

using tapetest::TapWriter;

// Each test gets a whole machine with the motor off and the clock at 1000. attach() mounts a TAP
// through unit 1 as a user would, while reader_tape() hands an image straight to the deck for
// tests of the gap reader. Timing tests then step the deck with run_until(), which collects the
// clocks of the edges.
class Datasette : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        // Clears the reset request before the machine comes up, so that no CPU reset is left
        // waiting while the tests drive the deck by hand.
        main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        // The deck's alarm is found by its name in the main CPU's list, since run_until() has to
        // call its callback itself.
        for (Alarm *a = main_alarm_context->alarms; a; a = a->next) {
            if (strcmp(a->name, "Datasette") == 0) {
                alarm = a;
            }
        }
        ASSERT_NE(alarm, nullptr);
        maincpu_clk = 1000;
        // the port drives the motor line high (off) before any tape is in
        c64pport.direction |= 0x20;
        c64pport.data |= 0x20;
        // The port registers are written directly, so this call is needed to pass the new motor
        // level on to the deck.
        c128mem_port_config_changed();
        ASSERT_EQ(datasette_state()->motor, 0);
    }
    void TearDown() override
    {
        // An image from tap_open() belongs to the fixture. The deck must let go of it before it is
        // closed, or it would keep a dangling pointer.
        if (tap_only) {
            datasette_set_tape_image(nullptr);
            tap_close(tap_only);
        }
        // Images mounted by attach() belong to unit 1 and are released here, so tests must not
        // close them.
        tape_image_detach_internal(1);
        test::WholeMachine::shut_down();
    }
    TapImage *attach(const TapWriter &w)
    {
        path = dir.file("deck.tap");
        test::write_file(path, w.image());
        EXPECT_EQ(tape_image_attach(1, path.c_str()), 0);
        // The pointer stays owned by tape_image_dev1 and is good only until the next attach or
        // detach. Null means that nothing is mounted.
        return tape_image_dev1->name ? static_cast<TapImage *>(tape_image_dev1->object) : nullptr;
    }
    // A tape for the reader alone, at the given position.
    TapImage *reader_tape(const TapWriter &w, int position)
    {
        // The file is opened read-only and kept in tap_only, which TearDown closes if the test has
        // not done so.
        path = dir.file("reader.tap");
        test::write_file(path, w.image());
        int ro = 1;
        tap_only = tap_open(path.c_str(), &ro);
        if (!tap_only) {
            return nullptr;
        }
        datasette_set_tape_image(tap_only);
        // Positions count from the first pulse byte, not from the start of the file: 0 is the
        // beginning of the data, and its length is the end.
        tap_only->current_file_seek_position = position;
        // The position was changed behind the reader's back, so whatever it has buffered must go
        // before the next gap is read.
        datasette_reader_flush();
        return tap_only;
    }
    // Reads the tape of w from its start: exactly the gaps, then the end.
    void expect_gaps(const TapWriter &w, const std::vector<int> &gaps, const char *what)
    {
        // A fatal failure only leaves this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(reader_tape(w, 0), nullptr) << what;
        for (int g : gaps) {
            EXPECT_EQ(datasette_read_gap(1), g) << what;
        }
        // A gap of 0 marks the end of the tape, so real gaps have to be at least 1.
        EXPECT_EQ(datasette_read_gap(1), 0) << what << ": the end of the tape";
        datasette_set_tape_image(nullptr);
        tap_close(tap_only);
        // Cleared so that TearDown does not close the image a second time, and so that the next
        // case can open its own.
        tap_only = nullptr;
    }
    static bool take_edge(void)
    {
        // Reading the flag also clears it, so each edge is counted once.
        CiaContext *cia = machine_context.cia1;
        bool edge = (cia->icr_flags & CIA_IM_FLG) != 0;
        cia->icr_flags &= ~CIA_IM_FLG;
        return edge;
    }
    // Runs the deck's alarm at its clocks up to clk; the clocks of the edges.
    std::vector<uint32_t> run_until(uint32_t clk)
    {
        std::vector<uint32_t> edges;
        // Discards an edge left from before the call, which would otherwise be booked on the first
        // alarm.
        take_edge();
        // The callback either sets the next alarm or removes it. The loop therefore ends at clk or
        // when the deck stops, and an alarm exactly at clk still runs.
        while (alarm->pending_index >= 0 && datasette_alarm_clk() <= clk) {
            maincpu_clk = datasette_alarm_clk();
            alarm->callback(0, alarm->data);
            if (take_edge()) {
                edges.push_back(maincpu_clk);
            }
        }
        // The clock ends at clk even if the deck stopped long before, so later times are to be
        // taken from maincpu_clk.
        maincpu_clk = clk;
        return edges;
    }
    test::TempDir dir;
    std::string path;
    Alarm *alarm = nullptr;
    TapImage *tap_only = nullptr;
};

TEST_F(Datasette, ReaderGapsForwards)
{
    struct Case {
        const char *what;
        uint8_t version, system;
        std::vector<uint8_t> data;
        std::vector<int> gaps;
    };
    // A nonzero byte n lasts 8 * n cycles plus the speed tuning, 1 by default: 0x30 gives 385. In
    // version 1 a zero byte is followed by a 24-bit count, low byte first, taken without tuning:
    // 10 27 00 is 10000. A count of zero gives the zero gap delay, 20000. In version 0 the zero
    // byte stands alone and gets the tuning too, 20001. C16 version 1 returns every gap twice,
    // version 2 doubles it, and version 0 yields none.
    const Case cases[] = {
        {"version 1 bytes and long gaps", 1, 0, {0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x27, 0x00}, {385, 20000, 10000}},
        {"version 0 zero byte", 0, 0, {0x00, 0x01, 0x01}, {20001, 9, 9}},
        {"C16 version 1 whole waves", 1, 2, {0x30, 0x10, 0x10}, {385, 385, 129, 129, 129, 129}},
        {"C16 version 2 half waves", 2, 2, {0x20, 0x20, 0x20}, {2 * 257, 2 * 257, 2 * 257}},
        {"C16 version 0", 0, 2, {0x20, 0x20, 0x20}, {}},
    };
    for (const Case &c : cases) {
        TapWriter w;
        w.version = c.version;
        w.system = c.system;
        w.pulses = c.data;
        ASSERT_NO_FATAL_FAILURE(expect_gaps(w, c.gaps, c.what));
    }
}

TEST_F(Datasette, ReaderFindsLongGapsBackwards)
{
    TapWriter w;
    w.pulses = {0x30, 0x00, 0x10, 0x27, 0x00};
    // Starts at the end of the five data bytes. The first step back must take all four bytes of
    // the long gap, landing at 1, and the second the single byte at 0.
    TapImage *tap = reader_tape(w, 5);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(datasette_read_gap(-1), 10000);
    EXPECT_EQ(tap->current_file_seek_position, 1);
    EXPECT_EQ(datasette_read_gap(-1), 385);
    EXPECT_EQ(tap->current_file_seek_position, 0);
    // The start of the tape ends reading backwards with 0, just as the end does forwards.
    EXPECT_EQ(datasette_read_gap(-1), 0);

    // a long gap whose count ends in zero bytes, among one-byte gaps
    TapWriter v;
    v.pulses = {0x30, 0x31, 0x32, 0x33, 0x00, 0x00, 0x01, 0x00, 0x34, 0x00, 0x00, 0x00, 0x00};
    // The first image is closed before reader_tape() overwrites both its file and tap_only.
    tap_close(tap_only);
    tap_only = nullptr;
    tap = reader_tape(v, 13);
    ASSERT_NE(tap, nullptr);
    // Going back over 00 bytes, the reader has to tell a marker from part of a count. From
    // position 13 it must find 00 + 00 00 00 (20000), 0x34 (417), then 00 + 00 01 00, a count of
    // 0x000100 or 256, and after that 0x33 and 0x32 as single bytes.
    const int expected[] = {20000, 8 * 0x34 + 1, 256, 8 * 0x33 + 1, 8 * 0x32 + 1};
    for (int g : expected) {
        EXPECT_EQ(datasette_read_gap(-1), g);
    }
}

TEST_F(Datasette, PlayWaitsForTheMotorAndPlaysEachGapExactly)
{
    TapWriter w;
    w.pulses = {0x30, 0x40, 0x20};
    TapImage *tap = attach(w);
    ASSERT_NE(tap, nullptr);
    // The length is kept in units of 8 cycles: 1155 cycles make 144 units.
    EXPECT_EQ(tap->cycle_counter_total, (385 + 513 + 257) / 8);
    ASSERT_EQ(datasette_control(DATASETTE_CONTROL_START), 0);
    EXPECT_EQ(tap->mode, 1);
    // With play pressed but the motor off, the deck is in play mode without an alarm, so time
    // passes with no edges.
    EXPECT_FALSE(datasette_state()->alarm_pending);
    EXPECT_TRUE(run_until(200000).empty());

    datasette_set_motor(1);
    uint32_t on = maincpu_clk;
    std::vector<uint32_t> edges = run_until(on + 100000);
    // Three gaps give four edges: one when the motor delay of 32000 cycles is over, then one at
    // the end of each gap.
    const std::vector<uint32_t> expected = {on + 32000, on + 32000 + 385, on + 32000 + 385 + 513,
                                            on + 32000 + 385 + 513 + 257};
    EXPECT_EQ(edges, expected);
    // the end of the tape stopped the deck
    EXPECT_EQ(tap->mode, 0);
}

TEST_F(Datasette, LongGapsPlayInPiecesWithOneEdge)
{
    TapWriter w;
    w.pulses = {0x30};
    w.long_gap(250000);
    w.pulse(0x30);
    TapImage *tap = attach(w);
    ASSERT_NE(tap, nullptr);
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_START);
    // Here the motor goes on before play is pressed, and the first edge still comes 32000 cycles
    // later.
    uint32_t start = maincpu_clk + 32000;
    std::vector<uint32_t> edges = run_until(start + 385 + 99999);
    EXPECT_EQ(edges, (std::vector<uint32_t>{start, start + 385}));
    // One cycle before the first piece of 100000 ends, 250000 - 100000 = 150000 cycles are still
    // to be scheduled. No edge may appear between the pieces, only one when the whole gap is over.
    EXPECT_EQ(datasette_state()->long_gap_pending, 150000);
    edges = run_until(start + 385 + 250000);
    EXPECT_EQ(edges, (std::vector<uint32_t>{start + 385 + 250000}));
}

TEST_F(Datasette, MotorOffRunsDownAfterTheDelay)
{
    TapWriter w;
    // 400 pulses of 2001 cycles are about 800000 cycles, far more than the test plays, so the
    // edges cannot stop because the tape ran out.
    for (int i = 0; i < 400; i++) {
        w.pulse(0xfa); // 2001 cycles
    }
    attach(w);
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_START);
    run_until(maincpu_clk + 40000);
    datasette_set_motor(0);
    uint32_t off = maincpu_clk;
    std::vector<uint32_t> edges = run_until(off + 60000);
    ASSERT_FALSE(edges.empty());
    // The tape keeps running for 32000 cycles after the motor line goes off. The last edge must
    // fall inside that time and less than one gap before its end.
    EXPECT_LE(edges.back(), off + 32000);
    EXPECT_GT(edges.back(), off + 32000 - 2001);
    EXPECT_EQ(datasette_state()->motor, 0);
    EXPECT_FALSE(datasette_state()->alarm_pending);
}

TEST_F(Datasette, CounterAndWindingNumbers)
{
    // four long gaps of 15 seconds: one minute of tape
    TapWriter w;
    // 14778720 cycles are 15 seconds at the PAL clock of 985248 Hz. The four gaps make 59114880
    // cycles, or 7389360 units of 8.
    for (int i = 0; i < 4; i++) {
        w.long_gap(14778720);
    }
    TapImage *tap = attach(w);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->cycle_counter_total, 7389360);
    EXPECT_EQ(tap->counter, 0);

    // fast forward at the start: a 100000-cycle piece passes in 9292 cycles
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_FORWARD);
    uint32_t first = datasette_alarm_clk();
    // Winding starts 1000 cycles after the command, without the 32000 cycle motor delay of
    // playing.
    EXPECT_EQ(first, maincpu_clk + 1000);
    run_until(first);
    EXPECT_EQ(datasette_alarm_clk(), first + 9292);
    // The limit is simply far away: the alarm goes when the tape reaches its end. run_until()
    // still moves the clock the full distance, and both long runs together stay near 2000000000,
    // within 32 bits.
    run_until(first + 1000000000u);
    EXPECT_EQ(tap->mode, 0);
    EXPECT_EQ(tap->cycle_counter, 7389360);
    EXPECT_EQ(tap->counter, 21);

    // rewinding from the end starts as fast as winding forward from the start
    datasette_control(DATASETTE_CONTROL_REWIND);
    uint32_t back = datasette_alarm_clk();
    run_until(back);
    EXPECT_EQ(datasette_alarm_clk(), back + 9292);
    run_until(back + 1000000000u);
    EXPECT_EQ(tap->cycle_counter, 0);
    EXPECT_EQ(tap->counter, 0);
    EXPECT_EQ(tap->mode, 0);

    // reset counter: 000 wherever the tape stands
    datasette_control(DATASETTE_CONTROL_FORWARD);
    // About 50 pieces of 100000 cycles, which is still inside the first gap, so the tape has moved
    // but not reached its end.
    run_until(maincpu_clk + 1000 + 9292 * 50);
    EXPECT_GT(tap->counter, 0);
    datasette_control(DATASETTE_CONTROL_RESET_COUNTER);
    EXPECT_EQ(tap->counter, 0);
}

TEST_F(Datasette, RewindingAtTheStartStopsAtTheFirstAlarm)
{
    TapWriter w;
    w.pulses = {0x30, 0x30, 0x30};
    TapImage *tap = attach(w);
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_REWIND);
    // The command is accepted even at position 0. It is the first alarm that finds nothing left to
    // rewind and stops the deck.
    EXPECT_EQ(tap->mode, 3);
    uint32_t first = datasette_alarm_clk();
    run_until(first);
    EXPECT_EQ(tap->mode, 0);
    EXPECT_FALSE(datasette_state()->alarm_pending);
}

TEST_F(Datasette, RecordingWritesGaps)
{
    path = dir.file("rec.tap");
    ASSERT_EQ(tape_image_create_tap(path.c_str()), 0);
    ASSERT_EQ(tape_image_attach(1, path.c_str()), 0);
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_RECORD);
    // 400 cycles are written as 400 / 8 = 0x32. 3000 / 8 = 375 does not fit in a byte, so that gap
    // becomes a zero byte and the cycle count 0x000bb8, low byte first.
    const uint32_t gaps[] = {400, 400, 3000, 5, 400};
    uint32_t clk = maincpu_clk;
    datasette_toggle_write_bit(8); // the first edge only starts the count
    for (uint32_t g : gaps) {
        clk += g;
        maincpu_clk = clk;
        datasette_toggle_write_bit(0); // falling edges do not count
        datasette_toggle_write_bit(8);
    }
    // The file is read only after the detach, which closes the image, so that the data and the
    // length in the header are both in place.
    ASSERT_EQ(tape_image_detach_internal(1), 0);
    std::string data = test::read_file(path);
    // 400, 400, 3000; the edge 5 cycles on is too short and ignored, the last is 400 after it
    const std::string pulses("\x32\x32\x00\xb8\x0b\x00\x32", 7);
    // Data may follow the expected pulses, so the file only has to be long enough and match from
    // offset 20, where the TAP header ends.
    ASSERT_GE(data.size(), 20u + pulses.size());
    EXPECT_EQ(data.substr(20, pulses.size()), pulses);
    // The header holds the data length from byte 16 on, low byte first. Comparing one byte is
    // enough as long as fewer than 256 bytes were recorded.
    EXPECT_EQ(static_cast<uint8_t>(data[16]), data.size() - 20);
}

TEST_F(Datasette, RecordedFileReadsBack)
{
    TapWriter w;
    std::vector<uint8_t> program(120);
    for (size_t i = 0; i < program.size(); i++) {
        // 31 is odd, so the 120 values are all different and a lost or swapped byte shows up in
        // the comparison.
        program[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    w.cbm_program("SAVED", 0x1c01, program);

    path = dir.file("record.tap");
    ASSERT_EQ(tape_image_create_tap(path.c_str()), 0);
    ASSERT_EQ(tape_image_attach(1, path.c_str()), 0);
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_RECORD);
    uint32_t clk = maincpu_clk;
    datasette_toggle_write_bit(8);
    for (uint8_t p : w.pulses) {
        // Each pulse byte is replayed as 8 cycles per unit, so 0x30 becomes 384 cycles between
        // rising edges and should be recorded as 0x30 again.
        clk += p * 8u;
        maincpu_clk = clk;
        datasette_toggle_write_bit(0);
        datasette_toggle_write_bit(8);
    }
    datasette_control(DATASETTE_CONTROL_STOP);
    ASSERT_EQ(tape_image_detach_internal(1), 0);

    // The recording is opened afresh as a tape image of its own, so the check goes through the
    // file and not through state left in the deck.
    TapeImage *image = tape_image_new(path.c_str(), 1);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(tape_image_seek_to_next_file(image, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(tape_image_get_current_file_record(image)->name), 5), "SAVED");
    std::vector<uint8_t> back(200);
    // The buffer is larger than the program, so surplus bytes would be noticed. A negative result
    // turns into an empty vector and fails the comparison below.
    int n = tape_image_read(image, back.data(), 200);
    back.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(back, program);
    tape_image_free(image);
}

TEST_F(Datasette, ReadOnlyTapeIgnoresRecord)
{
    TapWriter w;
    w.pulses = {0x30, 0x30, 0x30};
    path = dir.file("ro.tap");
    test::write_file(path, w.image());
    int ro = 1;
    tap_only = tap_open(path.c_str(), &ro);
    ASSERT_NE(tap_only, nullptr);
    datasette_set_tape_image(tap_only);
    datasette_control(DATASETTE_CONTROL_RECORD);
    // The command is dropped, not turned into another mode: the deck stays stopped.
    EXPECT_EQ(tap_only->mode, 0);
}

TEST_F(Datasette, MachineResetFollowsTheSetting)
{
    TapWriter w;
    for (int i = 0; i < 50; i++) {
        w.pulse(0x30);
    }
    TapImage *tap = attach(w);
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_START);
    // Lets the motor delay and ten pulses pass, so that the position has left 0 and a rewind can
    // be seen.
    run_until(maincpu_clk + 32000 + 385 * 10);
    int position = tap->current_file_seek_position;
    ASSERT_GT(position, 0);

    // The setting is tried at 0 first, because with 1 the reset rewinds the tape and stops the
    // deck, which would leave nothing to preserve.
    ASSERT_EQ(resources_set_int("DatasetteResetWithCPU", 0), 0);
    datasette_reset();
    EXPECT_EQ(tap->current_file_seek_position, position);
    EXPECT_EQ(tap->mode, 1);

    ASSERT_EQ(resources_set_int("DatasetteResetWithCPU", 1), 0);
    datasette_reset();
    EXPECT_EQ(tap->current_file_seek_position, 0);
    EXPECT_EQ(tap->mode, 0);
}

} // namespace

namespace {

TEST_F(Datasette, SettingsAndOptions)
{
    struct Setting {
        const char *name;
        int factory;
    };
    for (const Setting &s : {Setting{"DatasetteResetWithCPU", 1}, Setting{"DatasetteZeroGapDelay", 20000},
                             Setting{"DatasetteSpeedTuning", 1}}) {
        int value = -1;
        ASSERT_EQ(resources_get_int(s.name, &value), 0) << s.name;
        EXPECT_EQ(value, s.factory) << s.name;
    }
    for (const char *option : {"-dsresetwithcpu", "+dsresetwithcpu", "-dszerogapdelay", "-dsspeedtuning"}) {
        int ambiguous = 0;
        const CmdlineOption *o = cmdline_find_option(option, &ambiguous);
        ASSERT_NE(o, nullptr) << option;
        // The lookup can report an ambiguous match, so the name is compared too: each option must
        // be found as itself and not as a longer one.
        EXPECT_STREQ(o->name, option);
    }
    // the settings reach the reader
    ASSERT_EQ(resources_set_int("DatasetteSpeedTuning", 3), 0);
    ASSERT_EQ(resources_set_int("DatasetteZeroGapDelay", 777), 0);
    TapWriter w;
    w.version = 0;
    w.pulses = {0x30, 0x00, 0x30};
    ASSERT_NE(reader_tape(w, 0), nullptr);
    // 8 * 0x30 + 3 = 387. The version 0 zero byte gives the delay plus the tuning, 777 + 3 = 780.
    EXPECT_EQ(datasette_read_gap(1), 387);
    EXPECT_EQ(datasette_read_gap(1), 780);
}

} // namespace

namespace {

TEST_F(Datasette, RecordedCommandsReplayThroughTheEventHook)
{
    TapWriter w;
    w.pulses = {0x30, 0x30, 0x30};
    TapImage *tap = attach(w);
    ASSERT_NE(tap, nullptr);
    // The command is stored as four bytes, low byte first, and uses the same numbers as
    // datasette_control().
    const uint8_t play[4] = {1, 0, 0, 0};
    datasette_event_playback(0, play, sizeof play);
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_START);
    const uint8_t stop[4] = {0, 0, 0, 0};
    // Three bytes instead of four: the event must be dropped whole, so the deck goes on playing.
    datasette_event_playback(0, stop, 3); // malformed: ignored
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_START);
    datasette_event_playback(0, stop, sizeof stop);
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_STOP);

    // a recorded tape change: an empty name detaches
    tape_image_event_playback(1, "");
    EXPECT_EQ(tape_image_dev1->name, nullptr);
    tape_image_event_playback(1, path.c_str());
    EXPECT_TRUE(tape_tap_attached());
}

} // namespace

namespace {

// Settings outside any sensible range (from the command line or a
// snapshot) never make a gap negative, zero or long enough to overflow the
// deck's sums.
TEST_F(Datasette, GapsStayPositiveAndBoundedWhateverTheSettings)
{
    struct Case {
        const char *what;
        uint8_t version;
        int zero_gap_delay, speed_tuning;
        std::vector<uint8_t> data;
        std::vector<int> gaps;
    };
    // The longest gap the reader returns, 2^30 - 1. Two of them still add up to less than 2^31, so
    // a sum of two fits in an int.
    const int most = 0x3fffffff;
    const Case cases[] = {
        {"huge tuning", 1, 20000, 0x7ffffff0, {0x30, 0x00, 0x00, 0x00, 0x00}, {most, 20000}},
        {"very negative tuning", 1, 20000, -0x7ffffff0, {0x30, 0xff, 0xff}, {1, 1, 1}},
        {"tuning that cancels the pulse", 0, 20000, -384, {0x30, 0x31, 0x31}, {1, 8, 8}},
        {"huge zero gap delay, version 0", 0, 0x7fffffff, 1, {0x00, 0x00, 0x00}, {most, most, most}},
        {"negative zero gap delay, version 1", 1, -5, 1, {0x00, 0x00, 0x00, 0x00}, {1}},
    };
    // Results below 1 become 1 and those above the bound become the bound. With tuning -384, 0x30
    // gives 384 - 384 = 0, raised to 1, while 0x31 gives 392 - 384 = 8. A version 1 zero count
    // takes no tuning, so it stays 20000 even with the huge one, but a delay of -5 is raised to 1.
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int("DatasetteZeroGapDelay", c.zero_gap_delay), 0);
        ASSERT_EQ(resources_set_int("DatasetteSpeedTuning", c.speed_tuning), 0);
        TapWriter w;
        w.version = c.version;
        w.pulses = c.data;
        ASSERT_NO_FATAL_FAILURE(expect_gaps(w, c.gaps, c.what));
    }
    // Back to the factory values, on which the expected gaps of the other tests rest.
    resources_set_int("DatasetteZeroGapDelay", 20000);
    resources_set_int("DatasetteSpeedTuning", 1);
}

// A TAP of many of the longest gaps: its length in counter units stops at
// the counter's bound instead of wrapping negative.
TEST_F(Datasette, TapeLengthOfManyLongGapsStopsAtItsBound)
{
    TapWriter w;
    // Each gap is 2097151 units of 8 cycles, so 1100 of them come to about 2.3 thousand million,
    // more than a signed 32-bit int can hold.
    for (int i = 0; i < 1100; i++) {
        w.long_gap(0xffffff);
    }
    TapImage *tap = attach(w);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->cycle_counter_total, 0x3fffffff);

    TapWriter few;
    for (int i = 0; i < 3; i++) {
        few.long_gap(0xffffff);
    }
    tap = attach(few);
    ASSERT_NE(tap, nullptr);
    // Each gap is rounded down before it is added: 3 * 2097151 = 6291453, where dividing the whole
    // sum at once would give 6291455.
    EXPECT_EQ(tap->cycle_counter_total, 3 * (0xffffff / 8));
}

} // namespace
