/*
 * The tape's snapshot modules "TAPIMAGE", "TAPE" and "DATASETTE", read into
 * the tape layer and the datasette of a machine initialised over the test
 * ROM set, then a few CPU passes, in which the deck plays what the
 * snapshot left attached.
 *
 * Each input starts from the baseline snapshot with the deck set back by a
 * tape-only snapshot of its own. The first byte picks what is attached
 * before the read (bits 0-1: nothing, a TAP, a T64, the TAP read-only); the
 * rest is the snapshot file. After the CPU passes the deck's alarm is run
 * by itself for a while (the ROM switches the motor off at once), so a
 * restored deck plays its tape whatever the port does.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/alarm.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/maincpu.h"
#include "serial/datasette.h"
#include "serial/tape.h"
#include "serial/tape/tap.h"

static std::string tap_path;
static std::string t64_path;
static std::string deck_baseline;
// the deck's settings, which a "DATASETTE" module sets as well
static int zero_gap_delay;
static int speed_tuning;

// A short CBM-format stretch: pilot, then byte markers.
static std::string small_tap(void)
{
    std::string pulses;
    for (int i = 0; i < 200; i++) {
        pulses += '\x30';
    }
    for (int i = 0; i < 40; i++) {
        pulses += "\x56\x42\x30\x42\x42\x30";
    }
    pulses += std::string("\0\x10\x27\x00", 4); // a long gap of 10000 cycles
    std::string out = "C64-TAPE-RAW";
    out += std::string("\x01\0\0\0", 4);
    uint32_t n = static_cast<uint32_t>(pulses.size());
    for (int i = 0; i < 4; i++) {
        out += static_cast<char>((n >> (8 * i)) & 0xff);
    }
    return out + pulses;
}

// One entry of 16 bytes at $0801.
static std::string small_t64(void)
{
    std::string out(64 + 32 + 16, '\0');
    out.replace(0, 19, "C64 tape image file");
    out[32] = 0x00;
    out[33] = 0x01;
    out[34] = 1;
    out[36] = 1;
    out.replace(40, 4, "TEST");
    out[64] = 1;
    out[65] = static_cast<char>(0x82);
    out[66] = 0x01;
    out[67] = 0x08;
    out[68] = 0x11;
    out[69] = 0x08;
    out[72] = 96;
    out.replace(80, 4, "PROG");
    return out;
}

static Alarm *deck_alarm;

static void check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "tape-snapshot set-up: %s failed\n", what);
        abort();
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_start();
    snapshot_set_decompress_limit(uint64_t(4) << 20);
    tap_path = fuzz::folder() + "/deck.tap";
    t64_path = fuzz::folder() + "/deck.t64";
    fuzz::write_text(tap_path, small_tap());
    fuzz::write_text(t64_path, small_t64());
    for (Alarm *a = main_alarm_context->alarms; a; a = a->next) {
        if (strcmp(a->name, "Datasette") == 0) {
            deck_alarm = a;
        }
    }
    check(deck_alarm != nullptr, "the deck's alarm");
    check(resources_get_int("DatasetteZeroGapDelay", &zero_gap_delay) == 0
              && resources_get_int("DatasetteSpeedTuning", &speed_tuning) == 0,
          "the deck's settings");
    // the deck as a freshly attached tape leaves it
    deck_baseline = fuzz::folder() + "/deck-baseline.vsf";
    check(tape_image_attach(1, tap_path.c_str()) == 0, "attaching the TAP");
    Snapshot *s = snapshot_create(deck_baseline.c_str(), 1, 0, "C128");
    check(s && tape_snapshot_write_module(s, 0) == 0 && snapshot_close(s) == 0, "the deck baseline");
    tape_image_detach_internal(1);
    return 0;
}

static void restore_deck(void)
{
    resources_set_int("DatasetteZeroGapDelay", zero_gap_delay);
    resources_set_int("DatasetteSpeedTuning", speed_tuning);
    tape_image_attach(1, tap_path.c_str());
    uint8_t major, minor;
    Snapshot *s = snapshot_open(deck_baseline.c_str(), &major, &minor, "C128");
    check(s && tape_snapshot_read_module(s) == 0, "the deck baseline read");
    snapshot_close(s);
    tape_image_detach_internal(1);
}

// The deck's alarm at its own clocks, with the motor on.
static void play_deck(void)
{
    datasette_set_motor(1);
    for (int n = 0; n < 3000 && deck_alarm->pending_index >= 0; n++) {
        maincpu_clk = datasette_alarm_clk();
        deck_alarm->callback(0, deck_alarm->data);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    fuzz::machine_restore(0);
    restore_deck();
    switch (data[0] & 3) {
    case 1:
        tape_image_attach(1, tap_path.c_str());
        break;
    case 2:
        tape_image_attach(1, t64_path.c_str());
        break;
    case 3:
        tape_image_attach(1, tap_path.c_str());
        if (tape_image_dev1 && tape_image_dev1->name) {
            tape_image_dev1->read_only = 1;
        }
        break;
    default:
        break;
    }
    std::string path = fuzz::write_input("in.vsf", data + 1, size - 1);
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
    if (s) {
        tape_snapshot_read_module(s);
        snapshot_close(s);
        fuzz::machine_run_briefly();
        play_deck();
    }
    // the temporary copy of a "TAPIMAGE" goes with the tape
    tape_image_detach_internal(1);
    return 0;
}
