/*
 * The datasette deck: buttons, motor, counter, play and wind timing, and
 * recording.
 *
 * Winding speed follows the amount of tape on the receiving reel; the
 * counter follows the take-up reel's radius. In play each gap lasts exactly
 * its length in cycles.
 *
 * --- state and settings
 * --- counter
 * --- commands
 * --- motor and alarm
 * --- recording
 * --- life cycle
 * --- snapshot
 */
#include "serial/datasette.h"

#include <cmath>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/event.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/translate-texts.h"
#include "machine/c128.h"
#include "machine/maincpu.h"
#include "serial/tape/datasette-int.h"
#include "serial/tape/tap.h"
#include "ui/ui.h"

// --- state and settings

TapImage *datasette_tape;
// A snapshot carries this and the other two settings besides the deck's state, so loading one
// replaces the values the user had chosen.
int datasette_zero_gap_delay = 20000;
int datasette_speed_tuning = 1;
LogChannel datasette_log = LOG_CHANNEL_NONE;

static int reset_with_cpu = 1;
// In the clock fields 0 means unset: last_write_clk 0 is no pulse written yet, motor_stop_clk 0 is
// no stop waiting. last_direction is 1 or -1 after a gap was taken and 0 before the first one.
static DatasetteState deck = {0, 0, 0, 0, 0, 0, 0, 0, 985248};
static Alarm *deck_alarm;
// Holds the time of the last alarm set; it has a meaning only while deck.alarm_pending is 1, since
// alarm_cancel leaves it as it was.
static uint32_t deck_alarm_clk;
// Optional. When it answers nonzero, internal_reset leaves out the rewind, so the selected file
// and its position survive the reset.
static int (*own_reset_query)(void);

// Serves both ends of a motor run: the wait before the first gap after the start, and the time the
// motor runs on after it is switched off. At 985248 cycles per second it is about 32 ms.
static constexpr uint32_t MOTOR_DELAY = 32000;
// Longest stretch handled by one alarm. A gap of 250000 cycles takes three alarms, 100000, 100000
// and 50000, so the counter and a reversal can act in the middle of it.
static constexpr int GAP_PIECE = 100000;
static constexpr double PLAY_FACTOR = 0.0476;

// One setter serves the three resources: the table passes the variable's own address as param.
static int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

static const ResourceIntDecl datasette_int_resources[] = {
    {"DatasetteResetWithCPU", 1, RES_EVENT_SAME, 0, &reset_with_cpu, set_int, &reset_with_cpu},
    {"DatasetteZeroGapDelay", 20000, RES_EVENT_SAME, 0, &datasette_zero_gap_delay, set_int,
     &datasette_zero_gap_delay},
    {"DatasetteSpeedTuning", 1, RES_EVENT_SAME, 0, &datasette_speed_tuning, set_int, &datasette_speed_tuning},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

static const CmdlineOption datasette_options[] = {
    {"-dsresetwithcpu", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DatasetteResetWithCPU", 1, 0,
     TEXT_ENABLE_AUTO_DATASETTE_RESET},
    {"+dsresetwithcpu", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DatasetteResetWithCPU", 0, 0,
     TEXT_DISABLE_AUTO_DATASETTE_RESET},
    {"-dszerogapdelay", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DatasetteZeroGapDelay", 0,
     TEXT_DATASETTE_VALUE_PARAM, TEXT_SET_DATASETTE_ZERO_GAP_DELAY},
    {"-dsspeedtuning", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "DatasetteSpeedTuning", 0,
     TEXT_DATASETTE_VALUE_PARAM, TEXT_SET_DATASETTE_SPEED_TUNING},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int datasette_resources_init(void) { return resources_register_int(datasette_int_resources); }
int datasette_cmdline_options_init(void) { return cmdline_register_options(datasette_options); }

const DatasetteState *datasette_state(void) { return &deck; }
uint32_t datasette_alarm_clk(void) { return deck_alarm_clk; }

void datasette_set_own_reset_query(int (*query)(void)) { own_reset_query = query; }

static void set_sense(int pressed) { machine_tape_set_tape_sense(pressed); }

// Works without an alarm object too: the pending flag is kept either way, and start_motor_alarm
// and the snapshot go by that flag.
static void alarm_cancel(void)
{
    if (deck_alarm) {
        alarm_unset(deck_alarm);
    }
    deck.alarm_pending = 0;
}

static void alarm_at(uint32_t clk)
{
    deck_alarm_clk = clk;
    if (deck_alarm) {
        alarm_set(deck_alarm, clk);
    }
    deck.alarm_pending = 1;
}

// --- counter

static int counter_raw(void)
{
    // Gives zero or a negative number, growing in size with the tape played. Ten minutes of tape
    // (t = 600): sqrt(715821 + 709839) is about 1194.01, less 842.52 leaves 351.49, times -0.525
    // is -184.5, cut to -184.
    int units = datasette_tape->cycle_counter > 0 ? datasette_tape->cycle_counter : 0;
    double t = static_cast<double>(units) * 8.0 / deck.cycles_per_second;
    return static_cast<int>((std::sqrt(t * 1193.0354789591731 + 709839.4196788392) - 842.51968503937) * -0.525);
}

static void counter_update(void)
{
    if (!datasette_tape) {
        return;
    }
    // The raw value is not positive and the offset lies in 0-999, so the operand is at least 1 and
    // the remainder is never negative. Raw -184 with offset 0 shows 184. The UI hears only of
    // changes.
    int value = (1000 - counter_raw() - deck.counter_offset) % 1000;
    if (value != datasette_tape->counter) {
        datasette_tape->counter = value;
        ui_status_tape_counter(value);
    }
}

static void counter_reset(void)
{
    if (!datasette_tape) {
        return;
    }
    // Stores the present reading as the new zero. At raw -184 the offset becomes 184 and the
    // display (1000 + 184 - 184) % 1000 = 0; winding back to raw -100 then shows 916, as a
    // three-digit counter turning below zero does.
    deck.counter_offset = (1000 - counter_raw()) % 1000;
    counter_update();
}

// --- commands

static void start_motor_alarm(void)
{
    // The decoder and the recorder move the same image position, so it is set back to the deck's
    // own place before the tape runs.
    tap_seek(datasette_tape, datasette_tape->offset + static_cast<long>(datasette_tape->current_file_seek_position));
    // An alarm already waiting stays. The wind buttons rely on this: they set a short one of 1000
    // cycles first, and the longer motor delay must not replace it.
    if (!deck.alarm_pending) {
        alarm_at(maincpu_clk + MOTOR_DELAY);
    }
}

// The mode is looked at before the stop command overwrites it: only play and wind have an alarm to
// cancel. The stop goes through datasette_control, so it is recorded like a pressed button.
static void internal_reset(void)
{
    if (!datasette_tape) {
        return;
    }
    int mode = datasette_tape->mode;
    if (mode == DATASETTE_CONTROL_START || mode == DATASETTE_CONTROL_FORWARD || mode == DATASETTE_CONTROL_REWIND) {
        alarm_cancel();
    }
    datasette_control(DATASETTE_CONTROL_STOP);
    // autostart's own reset keeps the file it selected
    if (!(own_reset_query && own_reset_query())) {
        tap_rewind(datasette_tape);
    }
    datasette_tape->cycle_counter = 0;
    deck.counter_offset = 0;
    deck.long_gap_pending = 0;
    deck.long_gap_elapsed = 0;
    deck.last_direction = 0;
    deck.motor_stop_clk = 0;
    counter_update();
    datasette_half_toggle = 0;
}

// Carries a command out without recording it, which makes it the entry for events played back. A
// refused or unknown command still reaches the end, where the UI gets the unchanged mode.
void datasette_control_internal(int command)
{
    TapImage *tap = datasette_tape;
    if (!tap) {
        return;
    }
    switch (command) {
    case DATASETTE_CONTROL_RESET_COUNTER:
        counter_reset();
        break;
    case DATASETTE_CONTROL_RESET:
        internal_reset();
        // The stop sent inside internal_reset goes through datasette_control, which does not act
        // during event playback or with netplay connected. Falling into the stop case sets the
        // mode and the sense line there as well.
        [[fallthrough]];
    case DATASETTE_CONTROL_STOP:
        tap->mode = DATASETTE_CONTROL_STOP;
        set_sense(0);
        // With no last write time, the first pulse of the next recording only starts the clock,
        // and the pause between two recordings does not become one long pulse.
        deck.last_write_clk = 0;
        break;
    case DATASETTE_CONTROL_START:
        tap->mode = DATASETTE_CONTROL_START;
        set_sense(1);
        deck.last_write_clk = 0;
        // With the motor off, only the button state changes; datasette_set_motor starts the alarm
        // once the machine turns the motor on.
        if (deck.motor) {
            start_motor_alarm();
        }
        break;
    case DATASETTE_CONTROL_FORWARD:
    case DATASETTE_CONTROL_REWIND:
        tap->mode = command;
        alarm_at(maincpu_clk + 1000);
        set_sense(1);
        deck.last_write_clk = 0;
        if (deck.motor) {
            start_motor_alarm();
        }
        break;
    case DATASETTE_CONTROL_RECORD:
        // On a read-only image the button does not go down: mode and sense stay as they were.
        if (!tap->read_only) {
            tap->mode = DATASETTE_CONTROL_RECORD;
            set_sense(1);
            deck.last_write_clk = 0;
        }
        break;
    default:
        break;
    }
    ui_status_tape_control(tap->mode);
    datasette_reader_flush();
}

static void record_control_event(int command)
{
    // Written out least significant byte first, so a recording reads back the same on any host;
    // datasette_event_playback puts the bytes together in that order.
    uint8_t data[4] = {static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8),
                       static_cast<uint8_t>(command >> 16), static_cast<uint8_t>(command >> 24)};
    if (netplay_is_connected()) {
        netplay_record_event(EV_DATASETTE, data, sizeof data);
    } else {
        event_record(EV_DATASETTE, data, sizeof data);
    }
}

// Returns -1 and does nothing while events are played back, since commands then come from the
// recording. With netplay connected the command is recorded here but not carried out.
int datasette_control(int command)
{
    if (event_playback_active()) {
        return -1;
    }
    record_control_event(command);
    if (!netplay_is_connected()) {
        datasette_control_internal(command);
    }
    return 0;
}

void datasette_event_playback(uint32_t offset, const void *data, unsigned int size)
{
    (void)offset;
    // Data too short to hold a command is dropped. The call below goes past datasette_control,
    // which would refuse it during playback.
    if (!data || size < 4) {
        return;
    }
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // The top byte is widened to unsigned first: as an int, a value of 128 or more shifted by 24
    // would run into the sign bit.
    int command = static_cast<int>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    datasette_control_internal(command);
}

// --- motor and alarm

void datasette_set_motor(int on)
{
    if (!datasette_tape) {
        return;
    }
    if (on) {
        // Turning the motor on during its run-on only cancels the waiting stop; the alarm chain
        // goes on undisturbed.
        deck.motor_stop_clk = 0;
        if (deck.motor) {
            return;
        }
        deck.last_write_clk = 0;
        start_motor_alarm();
        ui_status_tape_motor(1);
        deck.motor = 1;
    } else if (deck.motor && deck.motor_stop_clk == 0) {
        // The motor is not stopped here; the alarm handler does it once this time has passed.
        // Since a stop already waiting is left alone, repeated off calls do not push it further
        // back.
        deck.motor_stop_clk = maincpu_clk + MOTOR_DELAY;
    }
}

// Tape speed for a receiving reel that holds this much tape, on the same scale as PLAY_FACTOR. An
// empty reel gives about 0.512, some 10.8 times play speed; half an hour of tape gives about 1.03,
// some 21.6 times. Negative lengths count as empty.
static double wind_factor(int units)
{
    if (units < 0) {
        units = 0;
    }
    return 7.619047619047619
           * std::sqrt(7.59662236357528e-6 / deck.cycles_per_second * 8 * units + 0.004519884031264507);
}

static void deck_alarm_handler(uint32_t late, void *data)
{
    (void)data;
    // The alarm that fired is cleared first. The early returns below then leave none pending, and
    // start_motor_alarm can begin a new chain.
    alarm_cancel();
    TapImage *tap = datasette_tape;
    if (!tap) {
        return;
    }
    // Ending the run-on sets no further alarm, so the tape stands still until the motor or a
    // button starts the chain again.
    if (deck.motor_stop_clk != 0 && maincpu_clk > deck.motor_stop_clk) {
        deck.motor_stop_clk = 0;
        ui_status_tape_motor(0);
        deck.motor = 0;
        return;
    }
    if (!deck.motor) {
        return;
    }
    if (tap->mode > DATASETTE_CONTROL_RECORD) {
        log_error(datasette_log, "Unknown datasette mode.");
        return;
    }
    if (tap->mode == DATASETTE_CONTROL_STOP || tap->mode == DATASETTE_CONTROL_RECORD) {
        return;
    }
    int direction;
    double d;
    switch (tap->mode) {
    case DATASETTE_CONTROL_START:
        direction = 1;
        d = PLAY_FACTOR;
        // A flux change belongs to the end of a whole gap. While pieces of a long one are still
        // pending, the machine must not see an edge; winding gives none at all.
        if (deck.long_gap_pending == 0) {
            machine_tape_trigger_flux_change();
        }
        break;
    case DATASETTE_CONTROL_FORWARD:
        direction = 1;
        d = wind_factor(tap->cycle_counter);
        break;
    default:
        direction = -1;
        // Backwards, the receiving reel is the one holding the tape not yet played, so the length
        // behind the present position sets the speed.
        d = wind_factor(tap->cycle_counter_total - tap->cycle_counter);
        break;
    }

    int e;
    if (deck.last_direction + direction == 0) {
        // reversed: first play back what was played of this gap
        int f = datasette_read_gap(direction);
        // Say 100000 of a 250000 cycle gap were played forwards. Reversed, the reader gives f =
        // 250000, e becomes the 100000 to go back, and elapsed becomes 150000, the part that lies
        // behind in the new direction. Adding e below brings it to 250000, the whole gap.
        e = deck.long_gap_elapsed;
        deck.long_gap_elapsed = f - deck.long_gap_elapsed;
    } else {
        e = deck.long_gap_pending;
    }
    if (e != 0) {
        deck.long_gap_pending = 0;
    } else {
        e = datasette_read_gap(direction);
        // A gap of 0 is the reader's sign that the tape ends in this direction, so the deck
        // presses stop itself and sets no alarm.
        if (e == 0) {
            datasette_control(DATASETTE_CONTROL_STOP);
            return;
        }
        deck.long_gap_elapsed = 0;
    }
    if (e > GAP_PIECE) {
        deck.long_gap_pending = e - GAP_PIECE;
        e = GAP_PIECE;
    }
    deck.long_gap_elapsed += e;
    deck.last_direction = direction;
    // The position counts units of 8 cycles: a piece of 100000 cycles moves it by 12500.
    if (direction > 0) {
        tap->cycle_counter += e / 8;
    } else {
        tap->cycle_counter -= e / 8;
    }

    // The delay of this alarm is taken off the next one, so errors do not add up: 1000 cycles,
    // served 6 late, leave 994. Signed 64-bit arithmetic lets a delay longer than the gap come out
    // negative, and the next alarm is then due at once.
    int64_t left = static_cast<int64_t>(e) - late;
    if (left <= 0) {
        alarm_at(maincpu_clk);
    } else if (tap->mode == DATASETTE_CONTROL_START) {
        alarm_at(maincpu_clk + static_cast<uint32_t>(left));
    } else {
        // Winding shortens the time by the ratio of the speeds: 1000 cycles at d = 0.512 take
        // about 93. The bound keeps the conversion to 32 bits in range.
        double delay = static_cast<double>(left) * PLAY_FACTOR / d;
        alarm_at(maincpu_clk + static_cast<uint32_t>(delay < 1e9 ? delay : 1e9));
    }
    counter_update();
}

// --- recording

static void record_stop(void) { datasette_control(DATASETTE_CONTROL_STOP); }

void datasette_toggle_write_bit(int level)
{
    TapImage *tap = datasette_tape;
    // Only the change to a high level counts, so a pulse runs from one rising edge to the next.
    if (!level || !tap || tap->mode != DATASETTE_CONTROL_RECORD) {
        return;
    }
    uint32_t now = maincpu_clk;
    uint32_t d;
    if (deck.motor) {
        if (deck.last_write_clk == 0) {
            deck.last_write_clk = now;
            return;
        }
    } else if (!(deck.motor_stop_clk != 0 && now <= deck.motor_stop_clk && deck.last_write_clk != 0)) {
        return;
    }
    // Unsigned subtraction; deck_clock_overflow shifts last_write_clk with the CPU clock to keep
    // the distance right.
    d = now - deck.last_write_clk;
    deck.last_write_clk = now;
    if (d < 7) {
        return;
    }
    long at = tap->offset + static_cast<long>(tap->current_file_seek_position);
    if (tap_seek(tap, at) < 0) {
        record_stop();
        return;
    }
    // A short pulse takes one byte of 8-cycle units: 400 cycles are stored as 50, and the longest,
    // 2046, as 255.
    if (d < 2047) {
        uint8_t b = static_cast<uint8_t>(d / 8);
        if (tap_fwrite(tap, &b, 1) != 1) {
            record_stop();
            return;
        }
        tap->current_file_seek_position += 1;
    } else {
        uint8_t zero = 0;
        if (tap_fwrite(tap, &zero, 1) != 1) {
            record_stop();
            return;
        }
        tap->current_file_seek_position += 1;
        // Behind the zero byte, later versions store the exact cycles in three bytes, low byte
        // first: 20000 cycles become 0, 0x20, 0x4E, 0. Version 0 keeps only the zero, which reads
        // back as 256 units.
        if (tap->version > 0) {
            uint8_t count[3] = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16)};
            size_t put = tap_fwrite(tap, count, 3);
            // A partial write still moves the position by what reached the file, before recording
            // stops.
            tap->current_file_seek_position += static_cast<int>(put);
            if (put < 3) {
                record_stop();
                return;
            }
            // The counter must move by the length the file now holds, and that has only 24 bits.
            d &= 0xffffff;
        }
    }
    // Recording over old data leaves the size alone; only writing past the end makes the image
    // grow.
    if (tap->current_file_seek_position > tap->size) {
        tap->size = tap->current_file_seek_position;
    }
    tap->cycle_counter += static_cast<int>(d / 8);
    if (tap->cycle_counter_total < tap->cycle_counter) {
        tap->cycle_counter_total = tap->cycle_counter;
    }
    // Makes tap_close write the new size into the header.
    tap->has_changed = 1;
    datasette_reader_flush();
    counter_update();
}

// --- life cycle

static void deck_clock_overflow(uint32_t amount, void *data)
{
    (void)data;
    // Zero stands for unset in both clocks and must stay zero, so only times in use are shifted.
    if (deck.last_write_clk) {
        deck.last_write_clk -= amount;
    }
    if (deck.motor_stop_clk) {
        deck.motor_stop_clk -= amount;
    }
}

void datasette_init(void)
{
    datasette_log = log_open("Datasette");
    deck = DatasetteState{};
    if (main_alarm_context) {
        deck_alarm = alarm_new(main_alarm_context, "Datasette", deck_alarm_handler, nullptr);
    }
    if (main_clock_guard) {
        clock_guard_add_callback(main_clock_guard, deck_clock_overflow, nullptr);
    }
    deck.cycles_per_second = machine_get_cycles_per_second();
    // The counter and the winding speed divide by this value, so it may not stay zero.
    if (deck.cycles_per_second <= 0) {
        log_error(datasette_log, "Cannot get cycles per second for this machine.");
        deck.cycles_per_second = 985248;
    }
}

// Only the pointers are dropped; the tape image is not closed here.
void datasette_shutdown(void)
{
    deck_alarm = nullptr;
    datasette_tape = nullptr;
}

void datasette_set_tape_image(TapImage *tap)
{
    datasette_tape = tap;
    // The reader is flushed before the reset, so nothing held from the previous image is taken for
    // this one.
    datasette_reader_flush();
    internal_reset();
    if (tap) {
        // the length of a long tape stops growing at the counter's bound
        int64_t total = 0;
        int gap;
        // Runs the reader forwards through the whole tape to find its length, which rewinding
        // needs for its speed. A gap of 20000 cycles adds 2500 units, and 0 ends the tape.
        while ((gap = datasette_read_gap(1)) != 0) {
            total += gap / 8;
            if (total > DATASETTE_MAX_UNITS) {
                total = DATASETTE_MAX_UNITS;
            }
        }
        tap->cycle_counter_total = static_cast<int>(total);
        // Measuring has moved the reader along the tape, so position, reader and half wave go back
        // to the start.
        tap->current_file_seek_position = 0;
        datasette_reader_flush();
        datasette_half_toggle = 0;
        counter_update();
    } else {
        set_sense(0);
    }
    ui_status_tape_present(tap ? 1 : 0);
}

void datasette_reset(void)
{
    if (reset_with_cpu) {
        internal_reset();
    }
}

// --- snapshot

static constexpr uint8_t SNAP_MAJOR = 1;
static constexpr uint8_t SNAP_MINOR = 0;

// The order and width of the fields must match datasette_snapshot_read_module exactly, as nothing
// in the module names them. A direction of -1 is stored as the byte 0xff.
int datasette_snapshot_write_module(Snapshot *s)
{
    SnapshotModule *m = snapshot_module_create(s, "DATASETTE", SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    uint32_t alarm_clk = deck.alarm_pending ? deck_alarm_clk : 0xffffffffu;
    if (snapshot_module_write_byte(m, deck.motor) < 0 || snapshot_module_write_dword(m, deck.last_write_clk) < 0
        || snapshot_module_write_dword(m, deck.motor_stop_clk) < 0
        || snapshot_module_write_byte(m, deck.alarm_pending) < 0 || snapshot_module_write_dword(m, alarm_clk) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(deck.long_gap_pending)) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(deck.long_gap_elapsed)) < 0
        || snapshot_module_write_byte(m, deck.last_direction & 0xff) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(deck.counter_offset)) < 0
        || snapshot_module_write_byte(m, reset_with_cpu) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(datasette_zero_gap_delay)) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(datasette_speed_tuning)) < 0
        || snapshot_module_write_byte(m, datasette_half_toggle) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(datasette_kept_half)) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int datasette_snapshot_read_module(Snapshot *s)
{
    uint8_t major, minor;
    SnapshotModule *m = snapshot_module_open(s, "DATASETTE", &major, &minor);
    if (!m) {
        return -1;
    }
    // Only the major number decides; a higher minor one is accepted.
    if (major > SNAP_MAJOR) {
        log_error(datasette_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, SNAP_MAJOR,
                  SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }
    // Everything is read into locals first, so a module that ends early leaves the deck and its
    // settings as they were.
    uint8_t motor, pending, direction, reset, toggle;
    uint32_t last_write, stop, alarm_clk, remaining, elapsed, offset, zero_gap, tuning, kept;
    if (snapshot_module_read_byte(m, &motor) < 0 || snapshot_module_read_dword(m, &last_write) < 0
        || snapshot_module_read_dword(m, &stop) < 0 || snapshot_module_read_byte(m, &pending) < 0
        || snapshot_module_read_dword(m, &alarm_clk) < 0 || snapshot_module_read_dword(m, &remaining) < 0
        || snapshot_module_read_dword(m, &elapsed) < 0 || snapshot_module_read_byte(m, &direction) < 0
        || snapshot_module_read_dword(m, &offset) < 0 || snapshot_module_read_byte(m, &reset) < 0
        || snapshot_module_read_dword(m, &zero_gap) < 0 || snapshot_module_read_dword(m, &tuning) < 0
        || snapshot_module_read_byte(m, &toggle) < 0 || snapshot_module_read_dword(m, &kept) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    deck.motor = motor ? 1 : 0;
    deck.last_write_clk = last_write;
    deck.motor_stop_clk = stop;
    // values from a file: gaps are never negative, a direction is -1, 0 or 1
    deck.long_gap_pending = remaining <= static_cast<uint32_t>(DATASETTE_MAX_GAP) ? static_cast<int>(remaining) : 0;
    deck.long_gap_elapsed = elapsed <= static_cast<uint32_t>(DATASETTE_MAX_GAP) ? static_cast<int>(elapsed) : 0;
    int8_t dir = static_cast<int8_t>(direction);
    deck.last_direction = dir < 0 ? -1 : (dir > 0 ? 1 : 0);
    // the counter offset stays in 0-999 so the counter's operand stays positive
    deck.counter_offset = static_cast<int>(offset % 1000);
    reset_with_cpu = reset;
    datasette_zero_gap_delay = static_cast<int>(zero_gap);
    datasette_speed_tuning = static_cast<int>(tuning);
    datasette_half_toggle = toggle ? 1 : 0;
    // a kept half wave is a gap the reader gave
    datasette_kept_half = kept <= static_cast<uint32_t>(DATASETTE_MAX_GAP) ? static_cast<int>(kept) : 0;
    if (pending) {
        alarm_at(alarm_clk);
    } else {
        alarm_cancel();
    }
    ui_status_tape_present(datasette_tape ? 1 : 0);
    if (datasette_tape) {
        // No reading is ever -1, so counter_update sees a change and sends the restored value to
        // the UI.
        datasette_tape->counter = -1;
        counter_update();
        ui_status_tape_control(datasette_tape->mode);
        // The sense line is not stored; it follows from the tape's mode.
        set_sense(datasette_tape->mode != DATASETTE_CONTROL_STOP);
    }
    ui_status_tape_motor(deck.motor);
    datasette_reader_flush();
    return 0;
}
