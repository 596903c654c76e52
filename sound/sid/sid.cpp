/*
 * SID front end: register copies, the read and store paths of both chips,
 * the binding to an emulated engine or a hardware SID, the engine table and
 * the SID settings and options.
 */
// --- state
// --- register access
// --- binding and hardware switching
// --- the sound core's engine calls
// --- settings and options
#include "sound/sid/sid.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "machine/c128.h"
#include "machine/c128io.h"
#include "machine/maincpu.h"
#include "machine/mouse.h"
#include "sound/sid/catweasel.h"
#include "sound/sid/fastsid.h"
#include "sound/sid/hardsid.h"
#include "sound/sid/parsid.h"
#include "sound/sid/resid.h"
#include "sound/sound.h"

// --- state

using SidReadFn = int (*)(uint16_t reg, int chip);
using SidStoreFn = void (*)(uint16_t reg, uint8_t value, int chip);

// The last byte read from either chip. sid_store_chip replays it as the first write of a
// read-modify-write instruction.
static uint8_t sid_last_read;
// Indexed by chip, then register. It holds the last value stored, not what a read returns, and an
// engine being opened starts from it.
static uint8_t sid_registers[2][32];
static int sid_enabled;
// Both callbacks are null until sid_bind_chip_access sets them, so the access functions test them
// before each call.
static SidReadFn sid_read_callback;
static SidStoreFn sid_store_callback;
// The engine setting as it was at the last sid_engine_open without an override. It can lag behind
// sid_engine_setting until the sound core reopens.
static int sid_engine_selected;
// A copy of the table in use. Before the first open all its entries are null, which the wrappers
// below turn into neutral results.
static SidEngine sid_active_engine;
// The engine that accesses are bound to, -1 before the first choice. sid_switch_engine compares
// against it to see which device to open or close.
static int sid_hardware_engine = -1;
static const SidEngine *sid_engine_override;
static int sid_engine_override_cycle_based;

// Settings.
static int sid_engine_setting;
static int sid_resid_sampling;
static int sid_resid_passband;
static int sid_resid_gain;
static int sid_filters;
static int sid_model;
int sid_stereo;
static int sid_hardsid_main;
static int sid_hardsid_right;
static int sid_parsid_port;
// The window is half open: by default $DE00 to $DE1F belong to chip 1 and $DE20 no longer does.
// The setter moves both ends together.
int sid_stereo_address_start = 0xde00;
int sid_stereo_address_end = 0xde20;

// --- register access

// Registers 27 (OSC3) and 28 (ENV3) of a missing chip float to the clock's
// low byte, the paddles read $FF, the rest 0.
static int sid_absent_value(uint16_t reg)
{
    switch (reg) {
    case SID_POTX:
    case SID_POTY:
        return 0xff;
    case SID_OSC3:
    case SID_ENV3:
        return static_cast<int>(maincpu_clk & 0xff);
    default:
        return 0;
    }
}

static uint8_t sid_read_chip(uint16_t address, int chip)
{
    // Pending alarms run first, so the chip is read in the state it has at this clock.
    machine_handle_pending_alarms(0);
    // The registers repeat every 32 bytes: $D43B & $1F = $1B, which is OSC3.
    uint16_t reg = address & 0x1f;
    int value;
    int mouse = 0;
    // An enabled mouse takes over the paddle registers of chip 0 alone. The engine is not asked
    // then, and the clock is not moved.
    if (chip == 0 && (reg == SID_POTX || reg == SID_POTY) && resources_get_int("Mouse", &mouse) == 0 && mouse) {
        value = reg == SID_POTX ? mouse_get_pot_x() : mouse_get_pot_y();
    } else {
        // the chip drives the bus at the end of the access cycle
        maincpu_clk++;
        // Callbacks answer 0 to 255, or a negative value when no chip could. sound_chip_read does
        // so when neither the sounding nor the silent engines run.
        value = sid_read_callback ? sid_read_callback(reg, chip) : -1;
        // The clock is put back before the fallback value is taken. With the clock at $1234, OSC3
        // falls back to $34 here, while sid_read_absent, called one cycle ahead, gives $35.
        maincpu_clk--;
        if (value < 0) {
            value = sid_absent_value(reg);
        }
    }
    sid_last_read = static_cast<uint8_t>(value);
    return sid_last_read;
}

static void sid_store_chip(uint16_t address, uint8_t value, int chip)
{
    uint16_t reg = address & 0x1f;
    // The copy is made before any callback, so it is right even when no chip takes the store. For
    // a read-modify-write it gets only the final value.
    sid_registers[chip][reg] = value;
    // Passes 1 for a plain store and 2 for a read-modify-write.
    machine_handle_pending_alarms(maincpu_rmw_flag + 1);
    if (maincpu_rmw_flag) {
        // a read-modify-write instruction writes the value it read first
        maincpu_clk--;
        if (sid_store_callback) {
            sid_store_callback(reg, sid_last_read, chip);
        }
        maincpu_clk++;
    }
    if (sid_store_callback) {
        sid_store_callback(reg, value, chip);
    }
}

static int sid_chip_of(uint16_t address)
{
    // With the default window and stereo on, $DE1F gives chip 1 and $DE20 chip 0. With stereo off
    // the answer is 0 for any address.
    return sid_stereo && address >= sid_stereo_address_start && address < sid_stereo_address_end ? 1 : 0;
}

uint8_t sid_read(uint16_t address) { return sid_read_chip(address, sid_chip_of(address)); }

void sid_store(uint16_t address, uint8_t value) { sid_store_chip(address, value, sid_chip_of(address)); }

uint8_t sid2_read(uint16_t address)
{
    io_read_source = IO_SOURCE_STEREO_SID;
    return sid_read_chip(address, 1);
}

void sid2_store(uint16_t address, uint8_t value) { sid_store_chip(address, value, 1); }

// Returns the live array of 32 bytes, not a copy. Writing through it changes only the register
// copies; an engine sees them when it is next opened.
uint8_t *sid_register_shadow(int chip) { return sid_registers[chip ? 1 : 0]; }

void sid_reset(void)
{
    sound_reset();
    // Cleared copies also mean that an engine opened after the reset starts from zero registers.
    memset(sid_registers, 0, sizeof(sid_registers));
}

void sid_set_machine_clock(int cycles_per_second) { catweasel_set_clock(cycles_per_second); }

// --- binding and hardware switching

// A hardware SID with sound off: the clock is one cycle ahead during the
// call, so OSC3 and ENV3 read the access cycle's clock plus one.
static int sid_read_absent(uint16_t reg, int chip)
{
    (void)chip;
    return sid_absent_value(reg);
}

// The value is not lost, since sid_store_chip has already put it in the register copies.
static void sid_store_absent(uint16_t reg, uint8_t value, int chip)
{
    (void)reg;
    (void)value;
    (void)chip;
}

// An emulated engine stays bound to the sound core with sound off: the core
// runs it silently for the program's reads.
static void sid_bind_chip_access(void)
{
    // Tests the engine actually bound, not the setting. Before the first choice it is -1, which
    // counts as not emulated.
    bool emulated = sid_hardware_engine == SID_ENGINE_FASTSID || sid_hardware_engine == SID_ENGINE_RESID;
    if (!sid_enabled && !emulated) {
        sid_read_callback = sid_read_absent;
        sid_store_callback = sid_store_absent;
        return;
    }
    switch (sid_hardware_engine) {
    case SID_ENGINE_FASTSID:
    case SID_ENGINE_RESID:
        sid_read_callback = sound_chip_read;
        sid_store_callback = sound_chip_store;
        break;
    case SID_ENGINE_CATWEASELMKIII:
        sid_read_callback = catweasel_read;
        sid_store_callback = catweasel_store;
        break;
    case SID_ENGINE_HARDSID:
        sid_read_callback = hardsid_read;
        sid_store_callback = hardsid_store;
        break;
    // The three ports share one pair of functions; the port itself is chosen by parsid_open.
    case SID_ENGINE_PARSID_PORT1:
    case SID_ENGINE_PARSID_PORT2:
    case SID_ENGINE_PARSID_PORT3:
        sid_read_callback = parsid_read;
        sid_store_callback = parsid_store;
        break;
    default:
        // With no engine chosen yet the callbacks stay as they are.
        break;
    }
}

// Relies on the three port values being consecutive, 4 to 6. Subtracting 3 then gives the port
// number, 1 to 3.
static int is_parsid(int engine) { return engine >= SID_ENGINE_PARSID_PORT1 && engine <= SID_ENGINE_PARSID_PORT3; }

static int sid_switch_engine(int engine)
{
    int cur = sid_hardware_engine;
    if (engine == SID_ENGINE_CATWEASELMKIII) {
        // A device is opened only when it is not the current one, so choosing the same engine
        // again opens nothing.
        if (cur != SID_ENGINE_CATWEASELMKIII && catweasel_open() < 0) {
            return -1;
        }
    } else {
        if (cur == SID_ENGINE_CATWEASELMKIII) {
            catweasel_close();
        }
        if (engine == SID_ENGINE_HARDSID && cur != SID_ENGINE_HARDSID && hardsid_open() < 0) {
            return -1;
        }
    }
    if (engine != SID_ENGINE_HARDSID) {
        if (cur == SID_ENGINE_HARDSID) {
            hardsid_close();
        }
        // The port is the engine value less 3: SID_ENGINE_PARSID_PORT2 is 5 and opens port 2.
        if (is_parsid(engine) && engine != cur && parsid_open(engine - 3) < 0) {
            return -1;
        }
        if (!is_parsid(engine) && is_parsid(cur)) {
            parsid_close();
        }
    }
    // Recorded only after the opens have succeeded, and before the binding, which reads it.
    sid_hardware_engine = engine;
    sid_bind_chip_access();
    return 0;
}

// Rebinds at once. For a hardware engine this switches between its driver and the absent-chip
// functions; for an emulated one the callbacks stay the same.
void sid_set_enabled(int flag)
{
    sid_enabled = flag;
    sid_bind_chip_access();
}

// --- the sound core's engine calls

SidEngineState *sid_engine_open(int chip)
{
    // An override bypasses the setting entirely and leaves sid_engine_selected as it was.
    if (sid_engine_override != nullptr) {
        sid_active_engine = *sid_engine_override;
    } else {
        sid_engine_selected = 0;
        if (resources_get_int("SidEngine", &sid_engine_selected) < 0) {
            return nullptr;
        }
        // Everything but reSID gets FastSID's table, the hardware engines included: with HardSID
        // (3) chosen, the sound core still opens a FastSID.
        sid_active_engine = sid_engine_selected == SID_ENGINE_RESID ? resid_engine : fastsid_engine;
    }
    if (sid_active_engine.open == nullptr) {
        return nullptr;
    }
    // The register copies go along, so the new engine can take up what the program stored earlier,
    // even while no engine was open.
    return sid_active_engine.open(sid_registers[chip ? 1 : 0]);
}

int sid_engine_init(SidEngineState *state, int speed, int cycles_per_sec)
{
    // A missing function gives 0, which the sound core takes as a failed initialisation.
    return sid_active_engine.init ? sid_active_engine.init(state, speed, cycles_per_sec) : 0;
}

void sid_engine_close(SidEngineState *state)
{
    if (sid_active_engine.close) {
        sid_active_engine.close(state);
    }
}

uint8_t sid_engine_read(SidEngineState *state, uint16_t reg)
{
    return sid_active_engine.read ? sid_active_engine.read(state, reg) : 0;
}

void sid_engine_store(SidEngineState *state, uint16_t reg, uint8_t value)
{
    if (sid_active_engine.store) {
        sid_active_engine.store(state, reg, value);
    }
}

void sid_engine_reset(SidEngineState *state, uint32_t cpu_clk)
{
    if (sid_active_engine.reset) {
        sid_active_engine.reset(state, cpu_clk);
    }
}

int sid_engine_calculate_samples(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    // Without the function no samples are made and delta_t stays unchanged. The sound core's loop
    // that drops samples ends on an unchanged delta_t.
    return sid_active_engine.calculate_samples ? sid_active_engine.calculate_samples(state, pbuf, nr, interleave,
                                                                                     delta_t)
                                               : 0;
}

int sid_engine_run_cycles(SidEngineState *state, int cycles, int later_heard)
{
    // On -1 the sound core goes on to calculate samples for those cycles instead.
    return sid_active_engine.run_cycles ? sid_active_engine.run_cycles(state, cycles, later_heard) : -1;
}

void sid_engine_prevent_clk_overflow(SidEngineState *state, uint32_t sub)
{
    if (sid_active_engine.prevent_clk_overflow) {
        sid_active_engine.prevent_clk_overflow(state, sub);
    }
}

char *sid_engine_dump_state(SidEngineState *state)
{
    // The text is always allocated, even when empty, because the caller frees it with mem_free.
    return sid_active_engine.dump_state ? sid_active_engine.dump_state(state) : str_dup("");
}

int sid_engine_is_resid(void)
{
    if (sid_engine_override != nullptr) {
        return sid_engine_override_cycle_based;
    }
    // Answers for the engine last opened, so the sound core asks this after opening the chips,
    // when it sets up their sample rate.
    return sid_engine_selected == SID_ENGINE_RESID;
}

void sid_engine_set_override(const SidEngine *engine, int cycle_based)
{
    // Only the pointer is kept, so the table must stay valid while the override is set. An engine
    // already open goes on using its own copy of the old table.
    sid_engine_override = engine;
    sid_engine_override_cycle_based = cycle_based;
}

int sid_channel_count(void) { return sid_stereo ? 2 : 1; }

void sid_engine_state_read(int chip, SidSnapshotState *record)
{
    // Without an open engine the record is left untouched, so a caller that needs defined contents
    // must clear it first.
    SidEngineState *state = sound_get_chip_state(chip);
    if (state != nullptr && sid_active_engine.state_read) {
        sid_active_engine.state_read(state, record);
    }
}

void sid_engine_state_write(int chip, SidSnapshotState *record)
{
    // The state is applied only to an engine that is open, so a restore has to open the sound core
    // first.
    SidEngineState *state = sound_get_chip_state(chip);
    if (state != nullptr && sid_active_engine.state_write) {
        sid_active_engine.state_write(state, record);
    }
}

// --- settings and options

static int set_sid_engine(int value, void *param)
{
    (void)param;
    if (value < SID_ENGINE_FASTSID || value > SID_ENGINE_PARSID_PORT3) {
        return -1;
    }
    // without the library at build time there is no reSID to choose
    if (value == SID_ENGINE_RESID && !resid_engine_available()) {
        return -1;
    }
    // The device is switched before the setting is stored, so a refused engine leaves the old
    // value in the setting.
    if (sid_switch_engine(value) < 0) {
        return -1;
    }
    sid_engine_setting = value;
    // Keeps the separate port setting in step: engine 6 stores port 3.
    if (is_parsid(value)) {
        sid_parsid_port = value - 3;
    }
    // The sound core does not close at once. Its next flush does, and then opens the newly chosen
    // engine; with sound off the next chip access closes the silent one.
    sound_request_close();
    return 0;
}

static int set_sid_parsid_port(int value, void *param)
{
    (void)param;
    if (value == sid_parsid_port) {
        return 0;
    }
    if (is_parsid(sid_engine_setting)) {
        // The port is checked before anything is stored, so a refusal changes neither setting.
        if (parsid_check_port(value) < 0) {
            return -1;
        }
        if (value >= 1 && value <= 3) {
            sid_engine_setting = value + 3;
        }
    }
    sid_parsid_port = value;
    return 0;
}

// The resource table passes the variable's own address as param, which lets one setter serve
// several settings. The open engines are initialised again at the next flush, without being
// closed.
static int set_reinit(int value, void *param)
{
    *static_cast<int *>(param) = value;
    sound_request_reinit();
    return 0;
}

static int set_clamped_reinit(int value, int low, int high, int *variable)
{
    // Out-of-range values are pulled to the nearer limit, never refused: a passband of 120 becomes
    // 90, a gain of 50 also becomes 90.
    if (value < low) {
        value = low;
    } else if (value > high) {
        value = high;
    }
    *variable = value;
    sound_request_reinit();
    return 0;
}

static int set_resid_passband(int value, void *param)
{
    (void)param;
    return set_clamped_reinit(value, 0, 90, &sid_resid_passband);
}

static int set_resid_gain(int value, void *param)
{
    (void)param;
    return set_clamped_reinit(value, 90, 100, &sid_resid_gain);
}

static int set_sid_stereo(int value, void *param)
{
    (void)param;
    sid_stereo = value;
    // Closes instead of only reinitialising, because the number of chips is fixed when the sound
    // core opens. Address routing follows the new value at once.
    sound_request_close();
    return 0;
}

static int set_hardsid_main(int value, void *param)
{
    (void)param;
    sid_hardsid_main = value;
    // The driver is told directly, so a new device number needs no reopening of the sound core.
    hardsid_set_device(0, static_cast<unsigned int>(value));
    return 0;
}

static int set_hardsid_right(int value, void *param)
{
    (void)param;
    sid_hardsid_right = value;
    hardsid_set_device(1, static_cast<unsigned int>(value));
    return 0;
}

int sid_set_sid_stereo_address(int value, void *param)
{
    (void)param;
    // Negative values are refused before the cast, which would turn them into large unsigned
    // numbers.
    if (value < 0 || machine_sid2_check_range(static_cast<unsigned int>(value)) < 0) {
        return -1;
    }
    sid_stereo_address_start = value;
    // Exclusive end: a start of $DE00 gives $DE20, so the window keeps its 32 bytes.
    sid_stereo_address_end = value + 32;
    return 0;
}

// Not const: without reSID in the build the factory engine is FastSID.
static ResourceIntDecl sid_resources_int[] = {
    {"SidEngine", SID_ENGINE_RESID, RES_EVENT_STRICT, SID_ENGINE_RESID, &sid_engine_setting, set_sid_engine,
     nullptr},
    {"SidResidSampling", 0, RES_EVENT_NONE, 0, &sid_resid_sampling, set_reinit, &sid_resid_sampling},
    {"SidResidPassband", 90, RES_EVENT_NONE, 0, &sid_resid_passband, set_resid_passband, nullptr},
    {"SidResidGain", 97, RES_EVENT_NONE, 0, &sid_resid_gain, set_resid_gain, nullptr},
    {"SidFilters", 1, RES_EVENT_SAME, 0, &sid_filters, set_reinit, &sid_filters},
    {"SidModel", 0, RES_EVENT_SAME, 0, &sid_model, set_reinit, &sid_model},
    {"SidStereo", 0, RES_EVENT_SAME, 0, &sid_stereo, set_sid_stereo, nullptr},
    {"SidHardSIDMain", 0, RES_EVENT_STRICT, 0, &sid_hardsid_main, set_hardsid_main, nullptr},
    {"SidHardSIDRight", 1, RES_EVENT_NONE, 0, &sid_hardsid_right, set_hardsid_right, nullptr},
    {"SidParSIDport", 1, RES_EVENT_STRICT, 1, &sid_parsid_port, set_sid_parsid_port, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int sid_resources_init(void)
{
    if (!resid_engine_available()) {
        // Index 0 must remain the "SidEngine" row. Both defaults are changed before registration,
        // since set_sid_engine refuses reSID when it is not built in.
        sid_resources_int[0].factory_value = SID_ENGINE_FASTSID;
        sid_resources_int[0].strict_value = SID_ENGINE_FASTSID;
    }
    return resources_register_int(sid_resources_int);
}

// The options only set resources, so the setters above do the range checks.
// "SidStereoAddressStart" is not in the table above, because the machine registers it.
static const CmdlineOption sid_cmdline_options[] = {
    {"-sidengine", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SidEngine", 0, TEXT_ENGINE_PARAM,
     TEXT_SPECIFY_SID_ENGINE},
    {"-residsamp", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SidResidSampling", 0, TEXT_METHOD_PARAM,
     TEXT_RESID_SAMPLING_METHOD},
    {"-residpass", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SidResidPassband", 0, TEXT_PERCENT_PARAM,
     TEXT_RESID_PASSBAND},
    {"-residgain", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SidResidGain", 0, TEXT_PERCENT_PARAM,
     TEXT_RESID_GAIN},
    {"-sidstereo", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "SidStereo", resource_value_int(1), 0,
     TEXT_ENABLE_SECOND_SID},
    {"-sidstereoaddress", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SidStereoAddressStart", 0,
     TEXT_BASE_ADDRESS_PARAM, TEXT_SPECIFY_SID_2_ADDRESS},
    {"-sidmodel", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SidModel", 0, TEXT_MODEL_PARAM,
     TEXT_SPECIFY_SID_MODEL},
    {"-sidfilters", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "SidFilters", resource_value_int(1), 0,
     TEXT_ENABLE_SID_FILTERS},
    {"+sidfilters", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "SidFilters", resource_value_int(0), 0,
     TEXT_DISABLE_SID_FILTERS},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int sid_cmdline_options_init(void) { return cmdline_register_options(sid_cmdline_options); }
