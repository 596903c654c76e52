/*
 * The SID's snapshot modules: "SID" (sound on/off, the engine and the first
 * chip's registers) and "SIDEXTENDED" (the first chip's internal state for
 * the emulated engines).
 */
#include <cstring>

#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "video/screenshot.h"

// Both modules are written with this version and checked against it on reading. A module without
// the period arrays is recognised by a failing read, not by its number.
static constexpr uint8_t SID_SNAP_MAJOR = 1;
static constexpr uint8_t SID_SNAP_MINOR = 0;

static int sound_setting(void)
{
    // Starts from 0, so a lookup that stores nothing counts as sound off.
    int sound = 0;
    resources_get_int("Sound", &sound);
    return sound;
}

static int engine_setting(void)
{
    int engine = 0;
    resources_get_int("SidEngine", &engine);
    return engine;
}

// Only the emulated engines keep an extended state.
static int extended_state_applies(void)
{
    // The writer and the reader share this test, so they agree on when the second module matters.
    // Sound off and the hardware engines (values 2 to 6) have none.
    int engine = engine_setting();
    return sound_setting() && (engine == SID_ENGINE_FASTSID || engine == SID_ENGINE_RESID);
}

// Returns 1 and logs when either number is above ours: 1.0 passes, while 1.1 and 2.0 are refused.
// The module stays open, and closing it is left to the caller.
static int version_is_newer(const char *name, uint8_t major, uint8_t minor)
{
    if (major > SID_SNAP_MAJOR || minor > SID_SNAP_MINOR) {
        log_error(LOG_CHANNEL_DEFAULT, "%s: Snapshot module version (%d.%d) newer than %d.%d.\n", name, major,
                  minor, SID_SNAP_MAJOR, SID_SNAP_MINOR);
        return 1;
    }
    return 0;
}

// --- writing

static int sid_snapshot_write_module(Snapshot *s)
{
    // The layout depends on the sound setting: one byte 0 with sound off, otherwise sound, engine
    // and 32 registers, 1 + 1 + 32 = 34 bytes. The reader tells the layouts apart by how many
    // bytes it can read, so a change of length here needs a matching branch there.
    SnapshotModule *m = snapshot_module_create(s, "SID", SID_SNAP_MAJOR, SID_SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    int sound = sound_setting();
    if (snapshot_module_write_byte(m, sound) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    if (sound) {
        if (snapshot_module_write_byte(m, engine_setting()) < 0
            || snapshot_module_write_byte_array(m, sid_register_shadow(0), 32) < 0) {
            snapshot_module_close(m);
            return -1;
        }
    }
    // The result of closing is passed on, so a module that fails to close fails the whole write.
    return snapshot_module_close(m);
}

static int sid_snapshot_write_extended(Snapshot *s)
{
    // Nothing to save is a success, not an error, so the snapshot goes on without this module.
    if (!extended_state_applies()) {
        return 0;
    }
    SidSnapshotState state;
    // sid_engine_state_read leaves the record alone when the chip has no open engine or the engine
    // has no such function. Clearing it first makes the module hold zeros then, not stack
    // contents.
    memset(&state, 0, sizeof(state));
    sid_engine_state_read(0, &state);

    SnapshotModule *m = snapshot_module_create(s, "SIDEXTENDED", SID_SNAP_MAJOR, SID_SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The order and widths must match sid_snapshot_read_extended field by field, since no names or
    // tags are stored. The two period arrays come last because the reader accepts a module that
    // ends before them.
    if (snapshot_module_write_byte_array(m, state.sid_register, 32) < 0
        || snapshot_module_write_byte(m, state.bus_value) < 0
        || snapshot_module_write_dword(m, state.bus_value_ttl) < 0
        || snapshot_module_write_dword_array(m, state.accumulator, 3) < 0
        || snapshot_module_write_dword_array(m, state.shift_register, 3) < 0
        || snapshot_module_write_word_array(m, state.rate_counter, 3) < 0
        || snapshot_module_write_word_array(m, state.exponential_counter, 3) < 0
        || snapshot_module_write_byte_array(m, state.envelope_counter, 3) < 0
        || snapshot_module_write_byte_array(m, state.envelope_state, 3) < 0
        || snapshot_module_write_byte_array(m, state.hold_zero, 3) < 0
        || snapshot_module_write_word_array(m, state.rate_counter_period, 3) < 0
        || snapshot_module_write_word_array(m, state.exponential_counter_period, 3) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// A failure of the first module skips the second, and either one fails the snapshot.
int sid_snapshot_write(Snapshot *s)
{
    if (sid_snapshot_write_module(s) < 0 || sid_snapshot_write_extended(s) < 0) {
        return -1;
    }
    return 0;
}

// --- reading

static int sid_snapshot_read_failed(SnapshotModule *m)
{
    // Null means the module was never opened. Otherwise it is closed here, so the caller must not
    // touch it again and can return the -1 directly.
    if (m != nullptr) {
        snapshot_module_close(m);
    }
    log_error(LOG_CHANNEL_DEFAULT, "Failed reading SID snapshot");
    return -1;
}

static int sid_snapshot_read_module(Snapshot *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, "SID", &major, &minor);
    if (m == nullptr) {
        return sid_snapshot_read_failed(nullptr);
    }
    if (version_is_newer("SID", major, minor)) {
        return sid_snapshot_read_failed(m);
    }

    uint8_t data[34];
    // The longest layout is tried first. In the other order a 34-byte module would satisfy the
    // 32-byte read, and its sound and engine bytes would land in registers 0 and 1.
    if (snapshot_module_read_byte_array(m, data, 34) == 0) {
        // the engines restart from the saved registers
        screenshot_remember_recording();
        sound_close();
        screenshot_resume_recording();
        resources_set_int("Sound", data[0]);
        if (data[0]) {
            resources_set_int("SidEngine", data[1]);
            // The registers must be in place before sound_open, because sid_engine_open hands this
            // array to the engine as its starting point. The engine setting must come first too,
            // as it decides which engine is opened.
            memcpy(sid_register_shadow(0), data + 2, 32);
            sound_open();
        }
    } else if (snapshot_module_read_byte_array(m, data, 32) == 0) {
        // an older module: the registers only
        memcpy(sid_register_shadow(0), data, 32);
    } else if (snapshot_module_read_byte_array(m, data, 1) == 0) {
        // written with sound off
        sound_close();
    } else {
        return sid_snapshot_read_failed(m);
    }
    snapshot_module_close(m);
    return 0;
}

static int sid_snapshot_read_extended(Snapshot *s)
{
    // Sound and engine are looked up after sid_snapshot_read_module has run, so for a full module
    // this tests the restored settings.
    if (!extended_state_applies()) {
        return 0;
    }
    SidSnapshotState state;
    memset(&state, 0, sizeof(state));

    uint8_t major = 0;
    uint8_t minor = 0;
    SnapshotModule *m = snapshot_module_open(s, "SIDEXTENDED", &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    if (version_is_newer("SID", major, minor)) {
        snapshot_module_close(m);
        return -1;
    }
    // Everything is read into a local record first. A failure up to here returns before
    // sid_engine_state_write, and the engine keeps the state it got from the registers.
    if (snapshot_module_read_byte_array(m, state.sid_register, 32) < 0
        || snapshot_module_read_byte(m, &state.bus_value) < 0
        || snapshot_module_read_dword(m, &state.bus_value_ttl) < 0
        || snapshot_module_read_dword_array(m, state.accumulator, 3) < 0
        || snapshot_module_read_dword_array(m, state.shift_register, 3) < 0
        || snapshot_module_read_word_array(m, state.rate_counter, 3) < 0
        || snapshot_module_read_word_array(m, state.exponential_counter, 3) < 0
        || snapshot_module_read_byte_array(m, state.envelope_counter, 3) < 0
        || snapshot_module_read_byte_array(m, state.envelope_state, 3) < 0
        || snapshot_module_read_byte_array(m, state.hold_zero, 3) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // older modules lack the periods: zero keeps the engine's defaults
    if (snapshot_module_read_word_array(m, state.rate_counter_period, 3) < 0) {
        // Clears the whole array, so values from a partly successful read are dropped too.
        memset(state.rate_counter_period, 0, sizeof(state.rate_counter_period));
    }
    if (snapshot_module_read_word_array(m, state.exponential_counter_period, 3) < 0) {
        memset(state.exponential_counter_period, 0, sizeof(state.exponential_counter_period));
    }
    // Goes into the engine that is open now, and does nothing if none is.
    sid_engine_state_write(0, &state);
    snapshot_module_close(m);
    return 0;
}

int sid_snapshot_read(Snapshot *s)
{
    // Must run first: it reopens the engine that the extended state is then written into.
    if (sid_snapshot_read_module(s) < 0) {
        return -1;
    }
    // a damaged extended state does not fail the snapshot
    sid_snapshot_read_extended(s);
    return 0;
}
