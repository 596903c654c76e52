/*
 * reSID adapter: one library SID object per emulated chip.
 *
 * --- the library's class (our own declaration of what we call)
 * --- engine operations
 * --- running without samples (and envelopes that cannot move)
 * --- init: settings, model, sampling
 * --- snapshot state
 * --- the engine table
 */
#include "sound/sid/resid.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"

#if NUBO_HAVE_RESID

// --- the library's class (our own declaration of what we call)
//
// Debian ships reSID 0.16 compiled into libresid-builder.so without a
// header of its own. The class has no virtual functions, so declaring the
// members we call, at their exported (mangled) names, and giving the object
// storage of the library's size and alignment is all the ABI needs. The
// enum names are part of the mangled symbols and must stay global.
enum chip_model { MOS6581, MOS8580 };
enum sampling_method { SAMPLE_FAST, SAMPLE_INTERPOLATE, SAMPLE_RESAMPLE_INTERPOLATE, SAMPLE_RESAMPLE_FAST };

class SID {
public:
    struct State {
        State();
        char sid_register[32];
        unsigned int bus_value;
        int bus_value_ttl;
        unsigned int accumulator[3];
        unsigned int shift_register[3];
        unsigned int rate_counter[3];
        unsigned int rate_counter_period[3];
        unsigned int exponential_counter[3];
        unsigned int exponential_counter_period[3];
        unsigned int envelope_counter[3];
        int envelope_state[3]; // 0 attack, 1 decay/sustain, 2 release
        bool hold_zero[3];
    };

    SID();
    ~SID();
    void set_chip_model(chip_model model);
    void enable_filter(bool enable);
    void enable_external_filter(bool enable);
    void input(int sample);
    bool set_sampling_parameters(double clock_freq, sampling_method method, double sample_freq,
                                 double pass_freq, double filter_scale);
    unsigned int read(unsigned int offset);
    void write(unsigned int offset, unsigned int value);
    void reset();
    // Runs up to delta_t cycles (lowered by the cycles run) into at most n
    // samples, every interleave-th short; the samples written.
    int clock(int &delta_t, short *buf, int n, int interleave);
    // Runs delta_t cycles without a sample.
    void clock(int delta_t);
    State read_state();
    void write_state(const State &state);

    // The voices, filters, paddles and bus, then the sampling variables;
    // the adapter moves the fast sampling's phase on itself when it runs
    // the chip without making samples.
    alignas(16) unsigned char chip[0x4248];
    double clock_frequency;
    int ext_in;
    sampling_method sampling;
    int cycles_per_sample; // 16.16 fixed point
    int sample_offset;     // 16.16: the phase of the next sample
    unsigned char resampler[0x20];
};

static_assert(sizeof(SID) == 0x4280 && alignof(SID) == 16, "reSID 0.16 object layout");
static_assert(offsetof(SID, clock_frequency) == 0x4248 && offsetof(SID, sampling) == 0x4254 &&
              offsetof(SID, cycles_per_sample) == 0x4258 && offsetof(SID, sample_offset) == 0x425c);
static_assert(sizeof(SID::State) == 0x8c, "reSID 0.16 state layout");
static_assert(offsetof(SID::State, bus_value) == 0x20 && offsetof(SID::State, bus_value_ttl) == 0x24);
static_assert(offsetof(SID::State, accumulator) == 0x28 && offsetof(SID::State, shift_register) == 0x34);
static_assert(offsetof(SID::State, rate_counter) == 0x40 && offsetof(SID::State, rate_counter_period) == 0x4c);
static_assert(offsetof(SID::State, exponential_counter) == 0x58 &&
              offsetof(SID::State, exponential_counter_period) == 0x64);
static_assert(offsetof(SID::State, envelope_counter) == 0x70 && offsetof(SID::State, envelope_state) == 0x7c);
static_assert(offsetof(SID::State, hold_zero) == 0x88);

// Wave tables are indexed by the top 12 of 24 accumulator bits, the noise
// output taps a 23-bit register, the envelope steps through three phases.
constexpr uint32_t RESID_ACCUMULATOR_MASK = 0xffffff;
constexpr uint32_t RESID_SHIFT_REGISTER_MASK = 0x7fffff;
constexpr int RESID_ENVELOPE_RELEASE = 2;

// Fast sampling's 16.16 fixed point: one cycle, and the half cycle by
// which the library rounds a sample to its nearest cycle.
constexpr int64_t RESID_FIXP_ONE = 1 << 16;
constexpr int64_t RESID_FIXP_HALF = RESID_FIXP_ONE / 2;
// Cycles of one silent clock: the oscillators add cycles x frequency in 32
// bits before they count the noise shifts.
constexpr int RESID_SILENT_STEP_CYCLES = 16384;

struct ResidChip {
    SID sid;
    // Fast sampling, with the library's sampling variables where declared:
    // the chip may run without samples and the adapter moves the phase on.
    int runs_silently;
    int filters; // "SidFilters" as the chip was set up with
    // Every run by the library's clock as it is (the tests' reference).
    int library_runs;
    // Runs and sample calls that spared the library (some of) its envelope steps.
    unsigned int runs_computed;
};

static ResidChip *resid_chip(SidEngineState *state) { return reinterpret_cast<ResidChip *>(state); }
static SID *chip_of(SidEngineState *state) { return &resid_chip(state)->sid; }

// --- engine operations

static SidEngineState *resid_open(uint8_t *sidstate)
{
    ResidChip *chip = new (std::nothrow) ResidChip;
    if (chip == nullptr) {
        return nullptr;
    }
    chip->runs_silently = 0;
    chip->filters = 0;
    chip->library_runs = 0;
    chip->runs_computed = 0;
    SID *sid = &chip->sid;
    if (sidstate != nullptr) {
        for (unsigned int i = 0; i < 0x19; i++) {
            sid->write(i, sidstate[i]);
        }
    }
    return reinterpret_cast<SidEngineState *>(chip);
}

static void resid_close(SidEngineState *state) { delete resid_chip(state); }

static uint8_t resid_read(SidEngineState *state, uint16_t addr)
{
    return static_cast<uint8_t>(chip_of(state)->read(addr & 0x1f));
}

static void resid_store(SidEngineState *state, uint16_t addr, uint8_t value)
{
    chip_of(state)->write(addr & 0x1f, value);
}

static void resid_reset(SidEngineState *state, uint32_t /*cpu_clk*/) { chip_of(state)->reset(); }

static int calculate_samples_parked(ResidChip *chip, int16_t *pbuf, int nr, int interleave, int *delta_t);

static int resid_calculate_samples(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    if (delta_t == nullptr || pbuf == nullptr || nr <= 0 || interleave <= 0) {
        return 0;
    }
    return calculate_samples_parked(resid_chip(state), pbuf, nr, interleave, delta_t);
}

// --- running without samples
//
// A silent run costs the library one envelope step per rate period of each
// voice even where nothing moves. When no envelope can move during the run,
// the adapter advances the chip's state itself: the rate counters and the
// exponential counters run on, the envelope counters keep their value, the
// oscillators add frequency x cycles (24 bits; the test bit holds them), the
// noise register shifts once per rise of accumulator bit 19, and the bus
// value fades. Anything else is left to the library, which also makes
// all samples; it may be spared the steps of the envelopes that cannot move.

// The 15-bit rate counter counts past its period up to $8000 and restarts
// at 1, without a step of the envelope.
constexpr uint32_t RESID_RATE_COUNTER_WRAP = 0x8000;
constexpr int RESID_ENVELOPE_ATTACK = 0;
constexpr int RESID_ENVELOPE_DECAY_SUSTAIN = 1;
constexpr uint32_t RESID_ACCUMULATOR_NOISE_BIT = 0x080000;
constexpr uint32_t RESID_CONTROL_SYNC = 0x02;
constexpr uint32_t RESID_CONTROL_TEST = 0x08;
// Below this many cycles the state's round trip costs more than the
// library's steps.
constexpr int RESID_COMPUTED_RUN_MIN_CYCLES = 64;
// A rate period the envelope counts towards, from 0, for longer than any
// one library clock: parked there, the envelope takes no step.
constexpr uint32_t RESID_PARKED_RATE_PERIOD = 0x7fff;
constexpr int64_t RESID_PARKING_MIN_STEPS = 64;
constexpr unsigned int RESID_ALL_VOICES = 7;

static uint32_t voice_control(const SID::State &s, int v) { return static_cast<uint8_t>(s.sid_register[v * 7 + 4]); }

static uint32_t voice_frequency(const SID::State &s, int v)
{
    const uint32_t lo = static_cast<uint8_t>(s.sid_register[v * 7]);
    const uint32_t hi = static_cast<uint8_t>(s.sid_register[v * 7 + 1]);
    return hi << 8 | lo;
}

// The envelope counter cannot change: held at zero (after release or decay
// reached it), or in decay/sustain at the sustain level; the counters run
// within their periods (or the rate counter above its own, towards the wrap).
static bool envelope_frozen(const SID::State &s, int v)
{
    const uint32_t sustain_level = (static_cast<uint8_t>(s.sid_register[v * 7 + 6]) >> 4) * 0x11;
    const int phase = s.envelope_state[v];
    const bool held = s.hold_zero[v] ? phase != RESID_ENVELOPE_ATTACK
                                     : phase == RESID_ENVELOPE_DECAY_SUSTAIN && s.envelope_counter[v] == sustain_level;
    return held && s.rate_counter_period[v] >= 2 && s.rate_counter_period[v] < RESID_RATE_COUNTER_WRAP &&
           s.rate_counter[v] < RESID_RATE_COUNTER_WRAP && s.exponential_counter_period[v] >= 1 &&
           s.exponential_counter[v] < s.exponential_counter_period[v];
}

// A synced voice whose source moves: its accumulator restarts at the
// source's rises, left to the library.
static bool sync_moves(const SID::State &s, int v)
{
    return (voice_control(s, v) & RESID_CONTROL_SYNC) != 0 && voice_frequency(s, (v + 2) % 3) != 0;
}

static void advance_envelope(SID::State &s, int v, int64_t cycles)
{
    int64_t counter = s.rate_counter[v];
    const int64_t period = s.rate_counter_period[v];
    if (counter >= period) {
        const int64_t to_wrap = RESID_RATE_COUNTER_WRAP - counter;
        if (cycles < to_wrap) {
            s.rate_counter[v] = static_cast<uint32_t>(counter + cycles);
            return;
        }
        counter = 1;
        cycles -= to_wrap;
    }
    const int64_t total = counter + cycles;
    s.rate_counter[v] = static_cast<uint32_t>(total % period);
    const int64_t steps = total / period;
    s.exponential_counter[v] =
        static_cast<uint32_t>((s.exponential_counter[v] + steps) % s.exponential_counter_period[v]);
}

static void advance_oscillator(SID::State &s, int v, int64_t cycles)
{
    if (voice_control(s, v) & RESID_CONTROL_TEST) {
        return;
    }
    const int64_t from = s.accumulator[v];
    const int64_t to = from + cycles * voice_frequency(s, v);
    s.accumulator[v] = static_cast<uint32_t>(to) & RESID_ACCUMULATOR_MASK;
    // bit 19 rises at every 2^20 x k + 2^19 passed
    constexpr int64_t half = RESID_ACCUMULATOR_NOISE_BIT;
    int64_t shifts = (to + half) / (2 * half) - (from + half) / (2 * half);
    uint32_t noise = s.shift_register[v];
    for (; shifts > 0; shifts--) {
        const uint32_t bit0 = ((noise >> 22) ^ (noise >> 17)) & 1;
        noise = ((noise << 1) & RESID_SHIFT_REGISTER_MASK) | bit0;
    }
    s.shift_register[v] = noise;
}

// What was last on the data bus reads back until its time runs out.
static void advance_bus(SID::State &s, int64_t cycles)
{
    const int64_t ttl = s.bus_value_ttl - cycles;
    if (ttl <= 0) {
        s.bus_value = 0;
        s.bus_value_ttl = 0;
    } else {
        s.bus_value_ttl = static_cast<int>(ttl);
    }
}

static void run_library(SID *sid, int cycles)
{
    for (int left = cycles; left > 0; left -= RESID_SILENT_STEP_CYCLES) {
        sid->clock(left < RESID_SILENT_STEP_CYCLES ? left : RESID_SILENT_STEP_CYCLES);
    }
}

// The voices whose envelopes cannot move, one bit each.
static unsigned int frozen_voices(const SID::State &s)
{
    unsigned int voices = 0;
    for (int v = 0; v < 3; v++) {
        voices |= envelope_frozen(s, v) ? 1u << v : 0;
    }
    return voices;
}

// Parking pays for the state's round trip when it saves that many steps.
static bool parking_pays(const SID::State &s, unsigned int voices, int cycles)
{
    int64_t steps = 0;
    for (int v = 0; v < 3; v++) {
        if (voices & 1u << v) {
            steps += cycles / s.rate_counter_period[v];
        }
    }
    return steps >= RESID_PARKING_MIN_STEPS;
}

static void park(SID::State &s, unsigned int voices)
{
    for (int v = 0; v < 3; v++) {
        if (voices & 1u << v) {
            s.rate_counter[v] = 0;
            s.rate_counter_period[v] = RESID_PARKED_RATE_PERIOD;
        }
    }
}

// The parked voices' counters where the cycles take them from where they were.
static void unpark(SID::State &s, SID::State from, unsigned int voices, int64_t cycles)
{
    for (int v = 0; v < 3; v++) {
        if (voices & 1u << v) {
            advance_envelope(from, v, cycles);
            s.rate_counter[v] = from.rate_counter[v];
            s.rate_counter_period[v] = from.rate_counter_period[v];
            s.exponential_counter[v] = from.exponential_counter[v];
        }
    }
}

// The library runs the chip as ever, but the envelopes that cannot move
// parked, so that they take no step.
static void run_parked(SID *sid, SID::State s, int cycles, unsigned int voices, bool filters_stand)
{
    const SID::State from = s;
    if (filters_stand) {
        sid->enable_filter(false);
        sid->enable_external_filter(false);
    }
    for (int left = cycles; left > 0; left -= RESID_SILENT_STEP_CYCLES) {
        park(s, voices);
        sid->write_state(s);
        sid->clock(left < RESID_SILENT_STEP_CYCLES ? left : RESID_SILENT_STEP_CYCLES);
        s = sid->read_state();
    }
    if (filters_stand) {
        sid->enable_filter(true);
        sid->enable_external_filter(true);
    }
    unpark(s, from, voices, cycles);
    sid->write_state(s);
}

// Filters standing or off: all but the last cycle computed, that one by
// the library so that the filters take what they take from one cycle.
static void run_computed(SID *sid, SID::State s, int cycles, bool filters_stand)
{
    for (int v = 0; v < 3; v++) {
        advance_envelope(s, v, cycles - 1);
        advance_oscillator(s, v, cycles - 1);
    }
    advance_bus(s, cycles - 1);
    sid->write_state(s);
    if (filters_stand) {
        sid->enable_filter(false);
        sid->enable_external_filter(false);
    }
    sid->clock(1);
    if (filters_stand) {
        sid->enable_filter(true);
        sid->enable_external_filter(true);
    }
}

// The run without the library's envelope steps (or some of them); false
// when it cannot be shown the same, and nothing ran.
static bool run_frozen(ResidChip *chip, int cycles, bool filters_run, bool filters_stand)
{
    if (chip->library_runs || cycles < RESID_COMPUTED_RUN_MIN_CYCLES) {
        return false;
    }
    SID *sid = &chip->sid;
    const SID::State s = sid->read_state();
    const unsigned int voices = frozen_voices(s);
    bool computable = voices == RESID_ALL_VOICES && !filters_run;
    for (int v = 0; v < 3; v++) {
        computable = computable && !sync_moves(s, v);
    }
    if (computable) {
        run_computed(sid, s, cycles, filters_stand);
    } else if (voices != 0 && parking_pays(s, voices, cycles)) {
        run_parked(sid, s, cycles, voices, filters_stand);
    } else {
        return false;
    }
    chip->runs_computed++;
    return true;
}

// Samples: a voice's level is its envelope counter alone, so the library
// makes them with the envelopes that cannot move parked, and their counters
// are put where the cycles it ran take them.
static int calculate_samples_parked(ResidChip *chip, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    SID *sid = &chip->sid;
    const int cycles = *delta_t;
    if (chip->library_runs || cycles < RESID_COMPUTED_RUN_MIN_CYCLES ||
        cycles >= static_cast<int>(RESID_PARKED_RATE_PERIOD)) {
        return sid->clock(*delta_t, pbuf, nr, interleave);
    }
    SID::State s = sid->read_state();
    const unsigned int voices = frozen_voices(s);
    if (voices == 0 || !parking_pays(s, voices, cycles)) {
        return sid->clock(*delta_t, pbuf, nr, interleave);
    }
    const SID::State from = s;
    park(s, voices);
    sid->write_state(s);
    const int made = sid->clock(*delta_t, pbuf, nr, interleave);
    s = sid->read_state();
    unpark(s, from, voices, cycles - *delta_t);
    sid->write_state(s);
    chip->runs_computed++;
    return made;
}

// Fast sampling makes sample j of a run at cycle (offset + j x period + 1/2)
// rounded down: the chip runs the cycles in one go, and the offset moves on
// by the samples that fell in them, so that the next ones come where they
// would have. The filters' inner state (not part of the chip's) sees other
// steps; it shapes only samples, and where none is ever heard the filters
// stand still.
static int resid_run_cycles(SidEngineState *state, int cycles, int later_heard)
{
    ResidChip *chip = resid_chip(state);
    if (!chip->runs_silently) {
        return -1;
    }
    SID *sid = &chip->sid;
    const int64_t offset = sid->sample_offset;
    const int64_t period = sid->cycles_per_sample;
    const int64_t room = cycles * RESID_FIXP_ONE + (RESID_FIXP_ONE - 1) - offset - RESID_FIXP_HALF;
    const int64_t samples = cycles <= 0 || room < 0 ? 0 : room / period;
    const bool filters_stand = !later_heard && chip->filters;
    const bool filters_run = later_heard && chip->filters;
    if (cycles > 0 && !run_frozen(chip, cycles, filters_run, filters_stand)) {
        if (filters_stand) {
            sid->enable_filter(false);
            sid->enable_external_filter(false);
        }
        run_library(sid, cycles);
        if (filters_stand) {
            sid->enable_filter(true);
            sid->enable_external_filter(true);
        }
    }
    if (cycles > 0) {
        sid->sample_offset = static_cast<int>(offset + samples * period - cycles * RESID_FIXP_ONE);
    }
    return 0;
}

// The chip has no clock of its own to rebase.
static void resid_prevent_clk_overflow(SidEngineState * /*state*/, uint32_t /*sub*/) {}

static char *resid_dump_state(SidEngineState * /*state*/) { return str_dup(""); }

// --- init: settings, model, sampling

static int resid_init(SidEngineState *state, int speed, int cycles_per_sec)
{
    int filters_enabled;
    int model;
    int sampling;
    int passband_percentage;
    int gain_percentage;
    if (resources_get_int("SidFilters", &filters_enabled) < 0 || resources_get_int("SidModel", &model) < 0 ||
        resources_get_int("SidResidSampling", &sampling) < 0 ||
        resources_get_int("SidResidPassband", &passband_percentage) < 0 ||
        resources_get_int("SidResidGain", &gain_percentage) < 0) {
        return 0;
    }
    SID *sid = chip_of(state);
    resid_chip(state)->runs_silently = 0;
    resid_chip(state)->filters = filters_enabled != 0;

    double passband = static_cast<double>(static_cast<int64_t>(speed) * passband_percentage) * 0.005;
    double gain = gain_percentage * 0.01;

    chip_model chip = model == 0 ? MOS6581 : MOS8580;
    sid->set_chip_model(chip);
    // 8580 digi boost: a constant on the external input lifts the volume
    // register's DC step to an audible level
    sid->input(model == 2 ? -32768 : 0);
    sid->enable_filter(filters_enabled != 0);
    sid->enable_external_filter(filters_enabled != 0);

    sampling_method method;
    char *method_text;
    switch (sampling) {
    case 1:
        method = SAMPLE_INTERPOLATE;
        method_text = str_dup("interpolating");
        break;
    case 2:
        method = SAMPLE_RESAMPLE_INTERPOLATE;
        method_text = str_format("resampling, pass to %dHz", static_cast<int>(passband));
        break;
    case 3:
        method = SAMPLE_RESAMPLE_FAST;
        method_text = str_format("resampling, pass to %dHz", static_cast<int>(passband));
        break;
    default:
        method = SAMPLE_FAST;
        method_text = str_dup("fast");
        break;
    }

    // the library divides by both rates
    if (speed <= 0 || cycles_per_sec <= 0 ||
        !sid->set_sampling_parameters(cycles_per_sec, method, speed, passband, gain)) {
        log_warning(LOG_CHANNEL_DEFAULT, "reSID: Out of spec, increase sampling rate or decrease maximum speed");
        mem_free(method_text);
        return 0;
    }

    // the sampling variables as declared above, or the chip always makes samples
    const int period = static_cast<int>(static_cast<double>(cycles_per_sec) / speed * RESID_FIXP_ONE + 0.5);
    resid_chip(state)->runs_silently = method == SAMPLE_FAST && sid->sampling == SAMPLE_FAST &&
                                       sid->clock_frequency == static_cast<double>(cycles_per_sec) && period > 0 &&
                                       sid->cycles_per_sample == period && sid->sample_offset == 0;

    log_message(LOG_CHANNEL_DEFAULT, "reSID: %s, filter %s, sampling rate %dHz - %s",
                chip == MOS8580 ? "MOS8580" : "MOS6581", filters_enabled ? "on" : "off", speed, method_text);
    mem_free(method_text);
    return 1;
}

// --- snapshot state

static void resid_state_read(SidEngineState *state, SidSnapshotState *sid_state)
{
    if (sid_state == nullptr) {
        return;
    }
    SID::State lib = chip_of(state)->read_state();
    for (int i = 0; i < 32; i++) {
        sid_state->sid_register[i] = static_cast<uint8_t>(lib.sid_register[i]);
    }
    sid_state->bus_value = static_cast<uint8_t>(lib.bus_value);
    sid_state->bus_value_ttl = static_cast<uint32_t>(lib.bus_value_ttl);
    for (int i = 0; i < 3; i++) {
        sid_state->accumulator[i] = lib.accumulator[i];
        sid_state->shift_register[i] = lib.shift_register[i];
        sid_state->rate_counter[i] = static_cast<uint16_t>(lib.rate_counter[i]);
        sid_state->rate_counter_period[i] = static_cast<uint16_t>(lib.rate_counter_period[i]);
        sid_state->exponential_counter[i] = static_cast<uint16_t>(lib.exponential_counter[i]);
        sid_state->exponential_counter_period[i] = static_cast<uint16_t>(lib.exponential_counter_period[i]);
        sid_state->envelope_counter[i] = static_cast<uint8_t>(lib.envelope_counter[i]);
        sid_state->envelope_state[i] = static_cast<uint8_t>(lib.envelope_state[i]);
        sid_state->hold_zero[i] = lib.hold_zero[i] ? 1 : 0;
    }
}

// The record may come from a file: every value that the library uses as a
// table index is brought into its range before the library sees it.
static void resid_state_write(SidEngineState *state, SidSnapshotState *sid_state)
{
    if (sid_state == nullptr) {
        return;
    }
    SID::State lib;
    for (int i = 0; i < 32; i++) {
        lib.sid_register[i] = static_cast<char>(sid_state->sid_register[i]);
    }
    lib.bus_value = sid_state->bus_value;
    lib.bus_value_ttl = sid_state->bus_value_ttl > INT_MAX ? INT_MAX : static_cast<int>(sid_state->bus_value_ttl);
    for (int i = 0; i < 3; i++) {
        lib.accumulator[i] = sid_state->accumulator[i] & RESID_ACCUMULATOR_MASK;
        lib.shift_register[i] = sid_state->shift_register[i] & RESID_SHIFT_REGISTER_MASK;
        lib.rate_counter[i] = sid_state->rate_counter[i];
        if (sid_state->rate_counter_period[i] != 0) {
            lib.rate_counter_period[i] = sid_state->rate_counter_period[i];
        }
        lib.exponential_counter[i] = sid_state->exponential_counter[i];
        if (sid_state->exponential_counter_period[i] != 0) {
            lib.exponential_counter_period[i] = sid_state->exponential_counter_period[i];
        }
        lib.envelope_counter[i] = sid_state->envelope_counter[i];
        lib.envelope_state[i] = sid_state->envelope_state[i] > RESID_ENVELOPE_RELEASE ? RESID_ENVELOPE_RELEASE
                                                                                       : sid_state->envelope_state[i];
        lib.hold_zero[i] = sid_state->hold_zero[i] != 0;
    }
    chip_of(state)->write_state(lib);
}

// --- the engine table

const SidEngine resid_engine = {
    .open = resid_open,
    .init = resid_init,
    .close = resid_close,
    .read = resid_read,
    .store = resid_store,
    .reset = resid_reset,
    .calculate_samples = resid_calculate_samples,
    .prevent_clk_overflow = resid_prevent_clk_overflow,
    .dump_state = resid_dump_state,
    .state_read = resid_state_read,
    .state_write = resid_state_write,
    .run_cycles = resid_run_cycles,
};

int resid_engine_available(void) { return 1; }

void resid_set_library_runs(SidEngineState *state, int library_runs)
{
    resid_chip(state)->library_runs = library_runs != 0;
}

unsigned int resid_runs_computed(SidEngineState *state) { return resid_chip(state)->runs_computed; }

#else // !NUBO_HAVE_RESID

// --- the engine table
//
// Built without libresid-builder: opening says so and gives no state, so the
// sound core fails with "Cannot open SID engine" should anything ask; the
// other slots are harmless so that no caller meets an empty pointer.
static SidEngineState *resid_open_absent(uint8_t * /*sidstate*/)
{
    log_error(LOG_CHANNEL_DEFAULT, "reSID: this build has no reSID engine (libresid-builder was not found)");
    return nullptr;
}

static int resid_init_absent(SidEngineState *, int, int) { return 0; }
static void resid_close_absent(SidEngineState *) {}
static uint8_t resid_read_absent(SidEngineState *, uint16_t) { return 0; }
static void resid_store_absent(SidEngineState *, uint16_t, uint8_t) {}
static void resid_reset_absent(SidEngineState *, uint32_t) {}
static int resid_calculate_samples_absent(SidEngineState *, int16_t *, int, int, int *) { return 0; }
static void resid_prevent_clk_overflow_absent(SidEngineState *, uint32_t) {}
static char *resid_dump_state_absent(SidEngineState *) { return str_dup(""); }
static void resid_state_absent(SidEngineState *, SidSnapshotState *) {}
static int resid_run_cycles_absent(SidEngineState *, int, int) { return -1; }

const SidEngine resid_engine = {
    .open = resid_open_absent,
    .init = resid_init_absent,
    .close = resid_close_absent,
    .read = resid_read_absent,
    .store = resid_store_absent,
    .reset = resid_reset_absent,
    .calculate_samples = resid_calculate_samples_absent,
    .prevent_clk_overflow = resid_prevent_clk_overflow_absent,
    .dump_state = resid_dump_state_absent,
    .state_read = resid_state_absent,
    .state_write = resid_state_absent,
    .run_cycles = resid_run_cycles_absent,
};

int resid_engine_available(void) { return 0; }

void resid_set_library_runs(SidEngineState * /*state*/, int /*library_runs*/) {}

unsigned int resid_runs_computed(SidEngineState * /*state*/) { return 0; }

#endif
