/*
 * The reSID adapter through its engine table, and the hardware SID drivers
 * (HardSID, ParSID, CatWeasel) against a recording fake of the port table.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lib.h"
#include "core/resources.h"
#include "sound/sid/catweasel.h"
#include "sound/sid/hardsid.h"
#include "sound/sid/parsid.h"
#include "sound/sid/resid.h"
#include "sound/sid/sid-engine.h"
#include "sound/sid/sidport.h"
#include "tests/support/testsupport.h"

namespace {

// Chip cycles per second, so running this many cycles makes one second of sound. At 44100 Hz one
// sample spans 985248 / 44100, about 22.34 cycles, which is where the 22 and 23 in the later
// bounds come from.
constexpr int PAL_CLOCK = 985248;

// --- the SID settings the adapter and the ParSID driver read

int setting_filters = 1;
int setting_model = 0;
int setting_sampling = 0;
int setting_passband = 90;
int setting_gain = 97;
int setting_parsid_port = 1;

// Shared setter for the whole table below: param is the address of the variable to fill, taken
// from the last column of the row. It returns 0 without looking at the value, so tests can store
// out-of-range settings such as model 5 or sampling 9 and see how the engine itself treats them.
int store_setting(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// Each row names its variable twice, once as the place the value is read from and once as the
// setter's param; both must point to the same variable or a set value would not be read back. The
// row with the null name ends the table.
const ResourceIntDecl sid_settings[] = {
    {"SidFilters", 1, RES_EVENT_NONE, 0, &setting_filters, store_setting, &setting_filters},
    {"SidModel", 0, RES_EVENT_NONE, 0, &setting_model, store_setting, &setting_model},
    {"SidResidSampling", 0, RES_EVENT_NONE, 0, &setting_sampling, store_setting, &setting_sampling},
    {"SidResidPassband", 90, RES_EVENT_NONE, 0, &setting_passband, store_setting, &setting_passband},
    {"SidResidGain", 97, RES_EVENT_NONE, 0, &setting_gain, store_setting, &setting_gain},
    {"SidParSIDport", 1, RES_EVENT_NONE, 0, &setting_parsid_port, store_setting, &setting_parsid_port},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// Setting the defaults last puts the global variables back to their table values, whatever an
// earlier test left in them. The ASSERT macros return from this helper alone: after a failure the
// caller carries on, with the test already marked as failed.
void register_settings()
{
    ASSERT_EQ(resources_init("C128"), 0);
    ASSERT_EQ(resources_register_int(sid_settings), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
}

// The test tables fill this by position, so the member order matters: {2, 1, 2, 90} is model 2,
// filters on, sampling method 2, passband 90 percent.
struct ResidConfig {
    int model;
    int filters;
    int sampling;
    int passband;
};

// The engine reads these settings in its init call, so this has to run before open_and_init. An
// engine already initialised in the same test can be kept while a second one is set up with other
// settings.
void configure(const ResidConfig &c)
{
    ASSERT_EQ(resources_set_int("SidModel", c.model), 0);
    ASSERT_EQ(resources_set_int("SidFilters", c.filters), 0);
    ASSERT_EQ(resources_set_int("SidResidSampling", c.sampling), 0);
    ASSERT_EQ(resources_set_int("SidResidPassband", c.passband), 0);
}

// The captured lines of the default log channel, without the debugger
// copy's marker.
std::vector<std::string> logged(const test::DebugCapture &capture)
{
    std::vector<std::string> out;
    for (const std::string &line : capture.lines()) {
        // The marker counts only at the very start of the line, and substr(5) drops exactly its
        // five characters: "***  reSID: x" becomes "reSID: x", and a line without the marker is
        // taken as it stands.
        out.push_back(line.rfind("***  ", 0) == 0 ? line.substr(5) : line);
    }
    return out;
}

// --- signal helpers

// Power of the samples at one frequency (Goertzel).
double power_at(const std::vector<int16_t> &samples, double rate, double frequency)
{
    // The one constant of the recurrence for this frequency; a full transform is not needed to
    // test a single pitch.
    double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (int16_t v : samples) {
        // Each step needs just the two previous values, so the sum runs in constant memory however
        // many samples there are.
        double s0 = v + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude taken from the last two states. It is not divided by the sample count, so
    // results compare only between frequencies over the same samples, which is how
    // dominant_frequency uses them.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest frequency between lo and hi, searched in 1 Hz steps and
// refined to 0.05 Hz.
double dominant_frequency(const std::vector<int16_t> &samples, double rate, double lo, double hi)
{
    double best = lo;
    // Below any real power, so the first frequency tried becomes the first best, even for silent
    // samples.
    double best_power = -1.0;
    // Every step walks through all the samples, so the cost is the width of the range times the
    // length. A tone one second long has a peak about 1 Hz wide to either side, so steps of 1 Hz
    // do not jump over it; shorter recordings have wider peaks.
    for (double f = lo; f <= hi; f += 1.0) {
        double p = power_at(samples, rate, f);
        if (p > best_power) {
            best_power = p;
            best = f;
        }
    }
    // A copy, because best changes inside the next loop; with best in the loop condition the upper
    // end would move along with each improvement.
    double centre = best;
    for (double f = centre - 1.0; f <= centre + 1.0; f += 0.05) {
        double p = power_at(samples, rate, f);
        if (p > best_power) {
            best_power = p;
            best = f;
        }
    }
    return best;
}

// Takes the mean out first, since a constant offset of the chip's output would otherwise count as
// loudness. With no samples the division gives NaN, and a greater-than expectation on the result
// then fails instead of passing by accident.
double rms_without_dc(const std::vector<int16_t> &samples)
{
    double mean = 0.0;
    for (int16_t v : samples) {
        mean += v;
    }
    mean /= static_cast<double>(samples.size());
    double sum = 0.0;
    for (int16_t v : samples) {
        sum += (v - mean) * (v - mean);
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The constant offset of the output, used where the level itself is what a test measures.
double mean_of(const std::vector<int16_t> &samples)
{
    double mean = 0.0;
    for (int16_t v : samples) {
        mean += v;
    }
    return mean / static_cast<double>(samples.size());
}

// --- reSID through the engine table

class ResidTest : public ::testing::Test {
protected:
    // The skip returns from SetUp and the test body is not run, but the framework still calls
    // TearDown, which then finds no engines to close.
    void SetUp() override
    {
        if (!resid_engine_available()) {
            GTEST_SKIP() << "built without libresid-builder";
        }
        register_settings();
        // The array has no initialiser of its own, and opening an engine copies these values to
        // the chip, so leftovers here would become stray register writes.
        memset(registers, 0, sizeof registers);
    }
    // The fixture owns the engines that open_engine handed out, including those whose init failed,
    // so tests must not close them themselves. They are closed before the settings go away.
    void TearDown() override
    {
        for (SidEngineState *s : states) {
            resid_engine.close(s);
        }
        states.clear();
        resources_shutdown();
    }

    // Records the engine for TearDown as soon as it exists, before anything later in the test can
    // fail and return early.
    SidEngineState *open_engine()
    {
        SidEngineState *s = resid_engine.open(registers);
        if (s != nullptr) {
            states.push_back(s);
        }
        return s;
    }

    // Init reports success as 1, not as 0 like the setting calls. On failure the caller gets null,
    // but the engine is already in the list and is still closed at the end.
    SidEngineState *open_and_init(int rate)
    {
        SidEngineState *s = open_engine();
        if (s != nullptr && resid_engine.init(s, rate, PAL_CLOCK) != 1) {
            return nullptr;
        }
        return s;
    }

    // Runs the chip for that many cycles into samples (one channel).
    static std::vector<int16_t> run(SidEngineState *s, int cycles)
    {
        std::vector<int16_t> out;
        std::vector<int16_t> buffer(4096);
        // Goes in as the cycles still to run and comes back as what is left. A call stops early
        // when the buffer is full, so the loop repeats: 98524 cycles make about 4410 samples at
        // 44100 Hz and need a second call. Ending at zero leaves the chip exactly that many cycles
        // further on, which the record comparisons depend on.
        int delta = cycles;
        while (delta > 0) {
            int n = resid_engine.calculate_samples(s, buffer.data(), static_cast<int>(buffer.size()), 1, &delta);
            // The buffer is reused between calls, so just its first n entries belong to this one.
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        }
        return out;
    }

    // Takes its arguments in the order engine, register, value; the tests write registers in
    // hexadecimal from 0x00 to 0x18.
    static void store(SidEngineState *s, uint16_t reg, uint8_t value) { resid_engine.store(s, reg, value); }

    // Voice 1: a triangle of the frequency register value, sustain at full
    // level, the volume at 15.
    static void voice1_tone(SidEngineState *s, int freq)
    {
        // The frequency is split into two registers: 7382 is 0x1cd6, stored as 0xd6 here and 0x1c
        // in the next one.
        store(s, 0x00, static_cast<uint8_t>(freq & 0xff));
        store(s, 0x01, static_cast<uint8_t>(freq >> 8));
        store(s, 0x05, 0x00);
        store(s, 0x06, 0xf0);
        store(s, 0x18, 0x0f);
        // Triangle (0x10) plus gate (0x01). The gate goes last, so the attack starts with the
        // frequency, envelope rates and volume already in place.
        store(s, 0x04, 0x11);
    }

    // The record is cleared before the engine fills it, so a field the engine did not write would
    // read as zero instead of as whatever was on the stack, and two records stay comparable.
    static SidSnapshotState read_record(SidEngineState *s)
    {
        SidSnapshotState r;
        memset(&r, 0, sizeof r);
        resid_engine.state_read(s, &r);
        return r;
    }

    // Handed to the engine's open call; a test that wants a chip with preset registers fills this
    // first.
    uint8_t registers[32];
    // Engines to close in TearDown, in the order they were opened.
    std::vector<SidEngineState *> states;
};

// What differs between two records, field by field ("" when none).
std::string record_difference(const SidSnapshotState &a, const SidSnapshotState &b)
{
    // Collected as text instead of a yes or no, so that comparing with "" prints the differing
    // fields and their values when a test fails.
    std::string d;
    // Values are passed as unsigned long, so fields of different widths share one format, printed
    // in hexadecimal. Single fields such as the bus value use index 0.
    auto add = [&d](const char *field, int i, unsigned long x, unsigned long y) {
        char line[128];
        snprintf(line, sizeof line, "%s[%d]: %lx vs %lx; ", field, i, x, y);
        d += line;
    };
    for (int i = 0; i < 32; i++) {
        if (a.sid_register[i] != b.sid_register[i]) {
            add("sid_register", i, a.sid_register[i], b.sid_register[i]);
        }
    }
    if (a.bus_value != b.bus_value) {
        add("bus_value", 0, a.bus_value, b.bus_value);
    }
    if (a.bus_value_ttl != b.bus_value_ttl) {
        add("bus_value_ttl", 0, a.bus_value_ttl, b.bus_value_ttl);
    }
    for (int i = 0; i < 3; i++) {
        // Gathers one voice's fields by name so that a single loop compares them. A field added to
        // the record has to be added here too, or a difference in it goes unnoticed.
        const struct {
            const char *name;
            unsigned long x, y;
        } fields[] = {
            {"accumulator", a.accumulator[i], b.accumulator[i]},
            {"shift_register", a.shift_register[i], b.shift_register[i]},
            {"rate_counter", a.rate_counter[i], b.rate_counter[i]},
            {"exponential_counter", a.exponential_counter[i], b.exponential_counter[i]},
            {"envelope_counter", a.envelope_counter[i], b.envelope_counter[i]},
            {"envelope_state", a.envelope_state[i], b.envelope_state[i]},
            {"hold_zero", a.hold_zero[i], b.hold_zero[i]},
            {"rate_counter_period", a.rate_counter_period[i], b.rate_counter_period[i]},
            {"exponential_counter_period", a.exponential_counter_period[i], b.exponential_counter_period[i]},
        };
        for (const auto &f : fields) {
            if (f.x != f.y) {
                add(f.name, i, f.x, f.y);
            }
        }
    }
    return d;
}

// Shows what init makes of each setting, including values outside the usual range.
TEST_F(ResidTest, InitLogsTheModelFilterRateAndSamplingMethod)
{
    struct Case {
        ResidConfig config;
        int rate;
        const char *line;
    };
    // Models 2 and 5 both report MOS8580, as any of the non-zero models here does, and sampling
    // method 9 falls back to fast. The passband is a percentage of half the rate, cut to whole Hz:
    // 22050 / 2 * 90 / 100 is 9922.5, logged as 9922, and 44100 / 2 * 80 / 100 is 17640.
    const Case cases[] = {
        {{0, 1, 0, 90}, 44100, "reSID: MOS6581, filter on, sampling rate 44100Hz - fast"},
        {{1, 0, 1, 90}, 44100, "reSID: MOS8580, filter off, sampling rate 44100Hz - interpolating"},
        {{2, 1, 2, 90}, 22050, "reSID: MOS8580, filter on, sampling rate 22050Hz - resampling, pass to 9922Hz"},
        {{0, 1, 3, 80}, 44100, "reSID: MOS6581, filter on, sampling rate 44100Hz - resampling, pass to 17640Hz"},
        {{5, 1, 3, 90}, 48000, "reSID: MOS8580, filter on, sampling rate 48000Hz - resampling, pass to 21600Hz"},
        {{0, 0, 9, 90}, 22050, "reSID: MOS6581, filter off, sampling rate 22050Hz - fast"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        configure(c.config);
        SidEngineState *s = open_engine();
        ASSERT_NE(s, nullptr);
        // Starts after the open call, so what opening may log stays out and init must account for
        // exactly one line.
        test::DebugCapture capture;
        EXPECT_EQ(resid_engine.init(s, c.rate, PAL_CLOCK), 1);
        EXPECT_EQ(logged(capture), std::vector<std::string>{c.line});
    }
}

TEST_F(ResidTest, ResamplingBelowTheLibraryLimitIsOutOfSpec)
{
    // the library's ring buffer holds 125 * clock / 16384 = 7517 Hz at PAL
    struct Case {
        int sampling;
        int rate;
        int result;
    };
    // 7400 and 7600 lie on either side of the limit. Methods 0 and 1 do not resample and accept
    // 7000 Hz, but a rate of zero fails even for method 0.
    const Case cases[] = {
        {2, 7000, 0}, {3, 7000, 0}, {2, 7400, 0}, {2, 7600, 1}, {3, 8000, 1}, {0, 7000, 1}, {1, 7000, 1},
        {0, 0, 0},    {2, -44100, 0}, // no rate at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.sampling << " at " << c.rate << " Hz");
        configure({0, 1, c.sampling, 90});
        SidEngineState *s = open_engine();
        ASSERT_NE(s, nullptr);
        test::DebugCapture capture;
        EXPECT_EQ(resid_engine.init(s, c.rate, PAL_CLOCK), c.result);
        if (c.result == 0) {
            EXPECT_EQ(logged(capture),
                      std::vector<std::string>{"reSID: Out of spec, increase sampling rate or decrease maximum speed"});
        } else {
            // Asserted and not just expected, because the next line indexes the first element.
            ASSERT_EQ(logged(capture).size(), 1u);
            EXPECT_EQ(logged(capture)[0].rfind("reSID: MOS6581, filter on", 0), 0u) << logged(capture)[0];
        }
    }
}

// The engine is opened with the full table and loses two settings before init, so the failure
// comes from init reading the sampling settings and not from opening.
TEST_F(ResidTest, InitFailsWhenASettingIsMissing)
{
    SidEngineState *s = open_engine();
    ASSERT_NE(s, nullptr);
    resources_shutdown();
    // A second start of the resource system within this test; TearDown's shutdown is the one that
    // ends it.
    ASSERT_EQ(resources_init("C128"), 0);
    const ResourceIntDecl partial[] = {
        {"SidFilters", 1, RES_EVENT_NONE, 0, &setting_filters, store_setting, &setting_filters},
        {"SidModel", 0, RES_EVENT_NONE, 0, &setting_model, store_setting, &setting_model},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(resources_register_int(partial), 0);
    test::DebugCapture capture;
    EXPECT_EQ(resid_engine.init(s, 44100, PAL_CLOCK), 0);
    // Init must give up before it announces a chip: no model line may appear, whatever else is
    // logged.
    EXPECT_EQ(capture.joined().find("reSID: MOS"), std::string::npos) << capture.joined();
}

TEST_F(ResidTest, ToneComesOutAtItsPitchWithEverySamplingMethod)
{
    // f = register * clock / 2^24: 7382 gives 433.5 Hz on a PAL machine
    const int freq = 7382;
    const double expected = freq * static_cast<double>(PAL_CLOCK) / 16777216.0;
    // Four methods at two rates. The same tone must come out each time, so a wrong clock-to-rate
    // ratio in any one method would show as a shifted pitch.
    for (int method = 0; method < 4; method++) {
        for (int rate : {44100, 22050}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " at " << rate << " Hz");
            configure({0, 1, method, 90});
            SidEngineState *s = open_and_init(rate);
            ASSERT_NE(s, nullptr);
            voice1_tone(s, freq);
            run(s, PAL_CLOCK / 10); // attack settles
            std::vector<int16_t> samples = run(s, PAL_CLOCK);
            // One second of cycles must give one second of samples; the allowance of 2 covers the
            // fraction of a sample carried over from the run before.
            EXPECT_NEAR(static_cast<double>(samples.size()), rate, 2.0) << "one second of samples";
            // The lower bound of 100 Hz keeps a constant offset from being found as the strongest
            // frequency. The 1 percent allowed on the next line is about 4.3 Hz either way.
            double found = dominant_frequency(samples, rate, 100.0, 3000.0);
            EXPECT_NEAR(found, expected, expected * 0.01);
            EXPECT_GT(rms_without_dc(samples), 1000.0) << "the tone is audible";
        }
    }
}

// The tone is never stored through the engine here, so hearing it proves that the register copies
// reached the chip.
TEST_F(ResidTest, OpenWritesTheRegisterCopiesToTheChip)
{
    // registers 0-24 set up a tone before the engine exists
    const int freq = 0x2000;
    // 0x2000 is 8192, and 8192 * 985248 / 2^24 gives about 481 Hz, the pitch looked for further
    // down.
    registers[0x00] = freq & 0xff;
    registers[0x01] = freq >> 8;
    registers[0x06] = 0xf0;
    registers[0x18] = 0x0f;
    registers[0x04] = 0x21; // sawtooth, gate
    registers[0x19] = 0x55; // POT X: read-only, not written
    SidEngineState *s = open_and_init(44100);
    ASSERT_NE(s, nullptr);
    SidSnapshotState r = read_record(s);
    // Stops at 24 because register 0x19, set above, is not one the chip takes writes to.
    for (int i = 0; i < 25; i++) {
        EXPECT_EQ(r.sid_register[i], registers[i]) << "register " << i;
    }
    run(s, PAL_CLOCK / 10);
    std::vector<int16_t> samples = run(s, PAL_CLOCK / 2);
    const double expected = freq * static_cast<double>(PAL_CLOCK) / 16777216.0;
    EXPECT_NEAR(dominant_frequency(samples, 44100, 100.0, 3000.0), expected, expected * 0.01);

    // The dump is an allocated string, empty for this engine, and the caller has to release it
    // with mem_free.
    char *text = resid_engine.dump_state(s);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    mem_free(text);
}

TEST_F(ResidTest, ReadsGoToTheChip)
{
    SidEngineState *s = open_and_init(44100);
    ASSERT_NE(s, nullptr);
    // voice 3: a fast sawtooth, gated, attack 0; ENV3 starts at 0
    store(s, 0x12, 0x21);
    store(s, 0x13, 0x00);
    store(s, 0x14, 0xf0);
    // The highest frequency: the 24-bit accumulator grows by 0xffff per cycle, so its top byte,
    // which OSC3 shows for a sawtooth, moves by almost one per cycle.
    store(s, 0x0e, 0xff);
    store(s, 0x0f, 0xff);
    // Read before any cycle has run: the gate is on, but the envelope has had no time to rise.
    EXPECT_EQ(resid_engine.read(s, 0x1c), 0);
    run(s, 20000);
    int osc_a = resid_engine.read(s, 0x1b);
    // 37 cycles add 37 * 0xffff, so the top byte moves on by 36 or 37 and cannot have come round
    // to its old value.
    run(s, 37);
    int osc_b = resid_engine.read(s, 0x1b);
    EXPECT_NE(osc_a, osc_b) << "OSC3 follows the running sawtooth";
    EXPECT_GT(resid_engine.read(s, 0x1c), 0) << "ENV3 rose with attack 0";
}

TEST_F(ResidTest, SidModelTwoFeedsTheDigiBoostInput)
{
    // filters off, so the external filter does not take the DC away: the
    // 8580's output sits where the external input puts it
    std::vector<double> means;
    // Both models are logged as an MOS8580, so the digi boost is what separates the two
    // measurements.
    for (int model : {1, 2}) {
        configure({model, 0, 0, 90});
        SidEngineState *s = open_and_init(44100);
        ASSERT_NE(s, nullptr);
        store(s, 0x18, 0x0f);
        // The first fiftieth of a second, 19704 cycles, is thrown away so the mean is taken after
        // the output has settled. No voice is gated, so what remains is the constant level.
        run(s, PAL_CLOCK / 50);
        means.push_back(mean_of(run(s, PAL_CLOCK / 50)));
    }
    EXPECT_LT(std::fabs(means[0]), 500.0) << "model 1: no external input";
    EXPECT_GT(std::fabs(means[1] - means[0]), 2000.0) << "model 2: the input lifts the output";
}

// The three voices are put in different situations first, so that few fields of the record keep a
// value a lost one would also show.
TEST_F(ResidTest, StateRoundTripsByteIdenticalThroughTheRecord)
{
    SidEngineState *a = open_and_init(44100);
    ASSERT_NE(a, nullptr);
    voice1_tone(a, 0x1234);
    store(a, 0x07, 0x00); // voice 2: noise, slow attack, gated
    store(a, 0x08, 0x40);
    // A slow attack (10), so that voice 2 is still rising when the record is taken after 42345
    // cycles, while voice 3 is already in its release.
    store(a, 0x0c, 0xa9);
    store(a, 0x0b, 0x81);
    store(a, 0x0e, 0x77); // voice 3: pulse, gated then released
    store(a, 0x0f, 0x09);
    store(a, 0x10, 0x00);
    store(a, 0x11, 0x08);
    store(a, 0x13, 0x35);
    store(a, 0x14, 0x6a);
    store(a, 0x12, 0x41);
    run(a, 30000);
    // Clears the gate bit and keeps the pulse waveform, which moves voice 3 from its earlier phase
    // to the release.
    store(a, 0x12, 0x40);
    run(a, 12345);
    resid_engine.read(a, 0x1b); // leaves a value on the bus
    SidSnapshotState first = read_record(a);
    EXPECT_NE(first.accumulator[0], 0u);
    // Confirms that the set-up worked: voices 2 and 3 must be in different envelope phases,
    // otherwise the round trip would prove less.
    EXPECT_NE(first.envelope_state[2], first.envelope_state[1]);

    SidSnapshotState again = read_record(a);
    EXPECT_EQ(record_difference(first, again), "") << "reading does not change the state";

    // a fresh chip of a fresh engine loaded from the record reads it back
    SidEngineState *b = open_and_init(44100);
    ASSERT_NE(b, nullptr);
    // state_write takes a pointer it could write through, so it gets a copy, and the untouched
    // first record can show whether it changed anything.
    SidSnapshotState copy = first;
    resid_engine.state_write(b, &copy);
    EXPECT_EQ(record_difference(first, read_record(b)), "");
    EXPECT_EQ(memcmp(&copy, &first, sizeof copy), 0) << "the record is not changed by the write";

    // and both run on alike
    run(a, 20000);
    run(b, 20000);
    EXPECT_EQ(record_difference(read_record(a), read_record(b)), "");
}

TEST_F(ResidTest, ZeroPeriodsKeepTheLibraryDefaults)
{
    // Not run at all after init, so its periods are still the ones the library starts with.
    SidEngineState *fresh = open_and_init(44100);
    ASSERT_NE(fresh, nullptr);
    // a chip whose periods moved away from the defaults
    SidEngineState *busy = open_and_init(44100);
    ASSERT_NE(busy, nullptr);
    // Slow attack, decay and release rates: they load a period other than the initial one into the
    // rate counter of voice 1.
    store(busy, 0x05, 0xcc);
    store(busy, 0x06, 0xcc);
    store(busy, 0x04, 0x11);
    run(busy, 400000);
    SidSnapshotState moved = read_record(busy);
    // Without this the test would mean little: if the periods had not moved, keeping the old ones
    // and restoring the defaults would look the same.
    ASSERT_NE(moved.rate_counter_period[0], read_record(fresh).rate_counter_period[0]);

    // the record given to every chip: its periods zero (a module without
    // the two period arrays)
    SidSnapshotState record = moved;
    memset(record.rate_counter_period, 0, sizeof record.rate_counter_period);
    memset(record.exponential_counter_period, 0, sizeof record.exponential_counter_period);
    SidSnapshotState defaults[2];
    int n = 0;
    // The same record goes into a chip still at its defaults and one that has moved away from
    // them. If zero meant leaving the period alone, the second would keep its own and the two
    // read-backs would differ.
    for (SidEngineState *s : {fresh, busy}) {
        SidSnapshotState copy = record;
        resid_engine.state_write(s, &copy);
        defaults[n++] = read_record(s);
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(defaults[0].rate_counter_period[i], 0) << i;
        EXPECT_NE(defaults[0].exponential_counter_period[i], 0) << i;
    }
    EXPECT_EQ(record_difference(defaults[0], defaults[1]), "")
        << "the default comes from the library, not from the chip's previous state";

    // non-zero periods are taken as they are
    SidSnapshotState given = record;
    // Arbitrary non-zero values, different for each voice, so that mixing up the voices or
    // swapping in a default would show.
    const uint16_t periods[3] = {0x1234, 9, 0x7a12};
    const uint16_t exp_periods[3] = {30, 1, 16};
    memcpy(given.rate_counter_period, periods, sizeof periods);
    memcpy(given.exponential_counter_period, exp_periods, sizeof exp_periods);
    resid_engine.state_write(fresh, &given);
    SidSnapshotState back = read_record(fresh);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(back.rate_counter_period[i], periods[i]) << i;
        EXPECT_EQ(back.exponential_counter_period[i], exp_periods[i]) << i;
    }
}

// Each row gives the raw values and what must be read back. The two counters are cut to their
// bits, while the other two fields are brought into range by value.
TEST_F(ResidTest, RecordValuesOutsideTheChipsRangesAreMasked)
{
    // a crafted snapshot: the library indexes wave tables with the
    // accumulator, so nothing outside 24 bits may reach it
    struct Case {
        const char *what;
        uint32_t accumulator, shift_register;
        uint8_t envelope_state, hold_zero;
        uint32_t want_accumulator, want_shift_register;
        uint8_t want_envelope_state, want_hold_zero;
    };
    // 0x01abcdef cut to 24 bits is 0xabcdef, and 0x00812345 cut to 23 bits is 0x012345. An
    // envelope state of 3 becomes 2, the highest one, and a hold_zero of 2 becomes 1, which plain
    // masking of its lowest bit would turn into 0.
    const Case cases[] = {
        {"all ones", 0xffffffff, 0xffffffff, 0xff, 0xff, 0xffffff, 0x7fffff, 2, 1},
        {"just above", 0x01abcdef, 0x00812345, 3, 2, 0xabcdef, 0x012345, 2, 1},
        {"in range", 0x00fedcba, 0x007ffff8, 1, 1, 0xfedcba, 0x7ffff8, 1, 1},
        {"zero", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SidEngineState *s = open_and_init(44100);
        ASSERT_NE(s, nullptr);
        SidSnapshotState r = read_record(s);
        // 0x71 selects triangle, sawtooth and pulse together with the gate, so the run at the end
        // goes through the combined waveform lookup with the loaded accumulator.
        r.sid_register[0x04] = 0x71; // voice 1 plays all of its waveforms
        r.sid_register[0x18] = 0x0f;
        for (int i = 0; i < 3; i++) {
            r.accumulator[i] = c.accumulator;
            r.shift_register[i] = c.shift_register;
            r.envelope_state[i] = c.envelope_state;
            r.hold_zero[i] = c.hold_zero;
        }
        resid_engine.state_write(s, &r);
        SidSnapshotState back = read_record(s);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(back.accumulator[i], c.want_accumulator) << i;
            EXPECT_EQ(back.shift_register[i], c.want_shift_register) << i;
            EXPECT_EQ(back.envelope_state[i], c.want_envelope_state) << i;
            EXPECT_EQ(back.hold_zero[i], c.want_hold_zero) << i;
        }
        // About 89 samples: enough to make the chip use the loaded values, not just store them.
        EXPECT_GT(run(s, 2000).size(), 0u);
    }
}

TEST_F(ResidTest, TwoChipsInterleaveIntoOneBuffer)
{
    SidEngineState *left = open_and_init(44100);
    SidEngineState *right = open_and_init(44100);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    voice1_tone(left, 5000);
    voice1_tone(right, 11000);
    // Room for 44100 pairs: left samples at even indexes, right ones at odd indexes.
    std::vector<int16_t> buffer(2 * 44100, 0);
    int delta_left = PAL_CLOCK;
    int delta_right = PAL_CLOCK;
    // The 44100 is the room in samples for this chip, not in buffer elements, and the 2 is the
    // distance between two of its samples. The right chip gets the same values with the buffer
    // shifted by one.
    int n_left = resid_engine.calculate_samples(left, buffer.data(), 44100, 2, &delta_left);
    int n_right = resid_engine.calculate_samples(right, buffer.data() + 1, 44100, 2, &delta_right);
    EXPECT_EQ(n_left, n_right);
    EXPECT_EQ(delta_left, delta_right);
    EXPECT_LE(delta_left, 23) << "the cycles of less than one sample stay owed";
    std::vector<int16_t> channel[2];
    // Leaves out the first tenth of a second, while the envelopes rise.
    for (int i = 4410; i < n_left; i++) {
        channel[0].push_back(buffer[2 * i]);
        channel[1].push_back(buffer[2 * i + 1]);
    }
    for (int c = 0; c < 2; c++) {
        // Register values 5000 and 11000 give about 293.6 and 646.0 Hz. The two are far apart, so
        // a sample written to the wrong channel would disturb the pitch found there.
        double expected = (c == 0 ? 5000 : 11000) * static_cast<double>(PAL_CLOCK) / 16777216.0;
        EXPECT_NEAR(dominant_frequency(channel[c], 44100, 100.0, 3000.0), expected, expected * 0.01) << c;
    }
}

TEST_F(ResidTest, FullBufferLeavesTheRestOfTheCyclesOwed)
{
    SidEngineState *s = open_and_init(44100);
    ASSERT_NE(s, nullptr);
    int16_t buffer[100];
    int delta = PAL_CLOCK / 10; // 4410 samples' worth
    EXPECT_EQ(resid_engine.calculate_samples(s, buffer, 100, 1, &delta), 100);
    // 100 samples take about 2234 of the 98524 cycles, leaving about 96290. The bounds are 96201
    // and 96346, which allow for one sample more or less at 23 or 22 cycles.
    EXPECT_GT(delta, PAL_CLOCK / 10 - 101 * 23);
    EXPECT_LT(delta, PAL_CLOCK / 10 - 99 * 22);
}

// --- running the chip without samples

struct SilentStep {
    int cycles; // run before the store
    uint16_t reg;
    uint8_t value;
};

// Whether the filters are on is part of the case, because it decides if the samples themselves can
// be compared afterwards.
struct SilentCase {
    const char *name;
    int filters;
    std::vector<SilentStep> steps;
};

// Chip A makes every sample, chip B runs the same cycles without samples:
// after each run and store both chips' records, OSC3, ENV3 and bus reads
// agree; then both make samples in uneven chunks, and these fall at the
// same cycles (with the filters off, where the filters keep no state, they
// are the same samples).
TEST_F(ResidTest, RunningWithoutSamplesKeepsTheChipAndTheSampleTiming)
{
    // The run lengths are mostly odd numbers, from one cycle to almost 100000, so that the stores
    // fall at changing points between two samples and between two counter steps.
    const SilentCase cases[] = {
        {"noise with the envelope",
         1,
         {{0, 0x18, 0x1f}, {0, 0x0e, 0x31}, {0, 0x0f, 0x4a}, {0, 0x13, 0x25}, {0, 0x14, 0x89},
          {3, 0x12, 0x81}, {1237, 0x12, 0x80}, {7, 0x0f, 0xf3}, {40001, 0x12, 0x81}, {19655, 0x13, 0x00},
          {333, 0x12, 0x80}, {99999, 0x12, 0x81}}},
        {"hard sync of voice 1 by voice 3",
         1,
         {{0, 0x18, 0x0f}, {0, 0x00, 0x00}, {0, 0x01, 0x31}, {0, 0x0e, 0x77}, {0, 0x0f, 0x08},
          {0, 0x06, 0xf0}, {1, 0x04, 0x23}, {2049, 0x0f, 0x0b}, {17, 0x01, 0x55}, {30011, 0x04, 0x43},
          {5, 0x02, 0x40}, {777, 0x03, 0x07}, {25013, 0x04, 0x22}}},
        {"ring modulation of voice 3 by voice 2",
         1,
         {{0, 0x18, 0x8f}, {0, 0x07, 0x00}, {0, 0x08, 0x21}, {0, 0x0e, 0x40}, {0, 0x0f, 0x0c},
          {0, 0x13, 0x00}, {0, 0x14, 0xf0}, {11, 0x12, 0x15}, {4097, 0x08, 0x3f}, {23, 0x12, 0x14},
          {16384, 0x12, 0x15}, {9, 0x0b, 0x10}, {20001, 0x12, 0x14}}},
        {"the test bit, pulse and the filter routing",
         1,
         {{0, 0x18, 0x3f}, {0, 0x17, 0xf7}, {0, 0x15, 0x05}, {0, 0x16, 0x80}, {0, 0x0e, 0x00},
          {0, 0x0f, 0x1d}, {0, 0x10, 0x00}, {0, 0x11, 0x08}, {0, 0x14, 0xf0}, {13, 0x12, 0x49},
          {1501, 0x12, 0x41}, {3, 0x11, 0x02}, {12345, 0x12, 0x49}, {1, 0x12, 0x41}, {19656, 0x16, 0x10}}},
        {"noise and sync with the filters off",
         0,
         {{0, 0x18, 0x0f}, {0, 0x0e, 0x31}, {0, 0x0f, 0x2a}, {0, 0x00, 0x45}, {0, 0x01, 0x1d},
          {0, 0x06, 0xa0}, {0, 0x14, 0xf0}, {7, 0x12, 0x81}, {3, 0x04, 0x23}, {10007, 0x04, 0x22},
          {19657, 0x12, 0x80}, {101, 0x04, 0x21}, {30000, 0x01, 0x07}}},
    };
    // each case twice: with samples heard later on, and with none ever heard
    for (size_t pass = 0; pass < 2 * std::size(cases); pass++) {
        // With five cases, passes 0 to 4 take them with samples heard later and passes 5 to 9 take
        // them again with none heard.
        const SilentCase &c = cases[pass % std::size(cases)];
        const int later_heard = pass < std::size(cases);
        SCOPED_TRACE(std::string(c.name) + (later_heard ? ", heard later" : ", never heard"));
        // Sampling method 0, since run_cycles refuses the others.
        configure({0, c.filters, 0, 90});
        SidEngineState *a = open_and_init(44100);
        SidEngineState *b = open_and_init(44100);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        size_t made = 0;
        int step = 0;
        for (const SilentStep &s : c.steps) {
            made += run(a, s.cycles).size();
            // Must succeed for zero cycles as well, which is how the scripts begin.
            ASSERT_EQ(resid_engine.run_cycles(b, s.cycles, later_heard), 0);
            store(a, s.reg, s.value);
            store(b, s.reg, s.value);
            EXPECT_EQ(record_difference(read_record(a), read_record(b)), "") << "after step " << step;
            // Both chips get the same reads in the same order, because a read leaves its value on
            // the chip's bus and so changes the record. Register 0x00 cannot be read back, so what
            // it returns is the bus value.
            for (uint16_t reg : {uint16_t{0x1b}, uint16_t{0x1c}, uint16_t{0x00}}) {
                EXPECT_EQ(resid_engine.read(a, reg), resid_engine.read(b, reg)) << "register " << reg << " step " << step;
            }
            step++;
        }
        // Chip A has to have made samples, otherwise the two chips would have been run in the same
        // silent way.
        EXPECT_GT(made, 0u);
        int16_t buffer_a[2048];
        int16_t buffer_b[2048];
        size_t compared = 0;
        // Chunks of 1, 21, 22 and 23 cycles lie around the length of one sample, so a sampling
        // phase that is off by a cycle soon gives a different count. The largest, 19657 cycles,
        // makes about 880 samples and fits the buffer.
        for (int cycles : {1, 21, 22, 23, 5, 19656, 333, 4097, 2, 19657, 45}) {
            int delta_a = cycles;
            int delta_b = cycles;
            int n_a = resid_engine.calculate_samples(a, buffer_a, 2048, 1, &delta_a);
            int n_b = resid_engine.calculate_samples(b, buffer_b, 2048, 1, &delta_b);
            ASSERT_EQ(n_a, n_b) << "samples in " << cycles << " cycles";
            ASSERT_EQ(delta_a, delta_b);
            // With filters on, chip B's may have stood still during the silent runs, so its
            // samples can differ for a while; the counts and leftover cycles must agree
            // regardless.
            if (!c.filters) {
                for (int i = 0; i < n_a; i++) {
                    ASSERT_EQ(buffer_a[i], buffer_b[i]) << "sample " << compared + static_cast<size_t>(i);
                }
            }
            compared += static_cast<size_t>(n_a);
        }
        EXPECT_EQ(record_difference(read_record(a), read_record(b)), "") << "after the samples";
    }
}

// A chip whose samples are never heard runs with its filters standing
// still; they are on again for the samples it makes afterwards, which come
// back to those of a chip that made every sample (a low-pass at a low
// cut-off over a sawtooth: without the filter the level differs widely).
TEST_F(ResidTest, FiltersStandStillOnlyWhileNoSampleIsHeard)
{
    configure({0, 1, 0, 90});
    SidEngineState *a = open_and_init(44100);
    SidEngineState *b = open_and_init(44100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // voice1_tone gates a triangle and the next store turns it into a sawtooth, whose many
    // overtones give the low-pass something to remove. Register 0x17 routes voice 1 into the
    // filter, and 0x1f in 0x18 selects the low-pass at full volume.
    for (SidEngineState *s : {a, b}) {
        voice1_tone(s, 0x1d45);
        store(s, 0x04, 0x21);
        store(s, 0x15, 0x00);
        store(s, 0x16, 0x08);
        store(s, 0x17, 0x01);
        store(s, 0x18, 0x1f);
    }
    run(a, 50000);
    // The last argument 0 says that no sample will be heard, which lets the adapter stop the
    // filters of chip B during this run.
    ASSERT_EQ(resid_engine.run_cycles(b, 50000, 0), 0);
    // Half a second with the filters running on both chips, time for chip B's to come back to
    // where chip A's are before the tails are compared.
    run(a, PAL_CLOCK / 2);
    run(b, PAL_CLOCK / 2);
    const std::vector<int16_t> tail_a = run(a, 20000);
    const std::vector<int16_t> tail_b = run(b, 20000);
    ASSERT_EQ(tail_a.size(), tail_b.size());
    int worst = 0;
    for (size_t i = 0; i < tail_a.size(); i++) {
        // The largest single difference, not an average, so that one bad sample is enough to fail.
        worst = std::max(worst, std::abs(tail_a[i] - tail_b[i]));
    }
    EXPECT_LE(worst, 2) << "the filters run again";
    // the same tone unfiltered is far from it
    configure({0, 0, 0, 90});
    SidEngineState *plain = open_and_init(44100);
    ASSERT_NE(plain, nullptr);
    voice1_tone(plain, 0x1d45);
    store(plain, 0x04, 0x21);
    store(plain, 0x18, 0x1f);
    // As many cycles as the others had before their tails, so the three recordings cover the same
    // stretch of the tone.
    run(plain, 50000 + PAL_CLOCK / 2);
    const std::vector<int16_t> tail_plain = run(plain, 20000);
    // Gives the limit of 2 its meaning: had the filters stayed off in chip B, its tail would have
    // been off by far more than that.
    EXPECT_GT(std::abs(rms_without_dc(tail_plain) - rms_without_dc(tail_a)), 1000.0);
}

// Only fast sampling has a phase the adapter can move on: the other methods
// leave the chip alone and the caller makes the samples.
TEST_F(ResidTest, OnlyFastSamplingRunsWithoutSamples)
{
    for (int sampling = 0; sampling < 4; sampling++) {
        configure({0, 1, sampling, 90});
        SidEngineState *s = open_and_init(44100);
        ASSERT_NE(s, nullptr);
        voice1_tone(s, 0x1d45);
        // 1000 cycles add 1000 * 0x1d45, or 7493000, to the accumulator. That is less than 2^24,
        // so an advanced chip cannot show the old value again, and an unchanged one shows that the
        // chip was left alone.
        const uint32_t before = read_record(s).accumulator[0];
        // The -1 tells the caller that nothing has been run, so it still owes the chip these
        // cycles.
        EXPECT_EQ(resid_engine.run_cycles(s, 1000, 1), sampling == 0 ? 0 : -1) << sampling;
        EXPECT_EQ(read_record(s).accumulator[0] != before, sampling == 0) << sampling;
    }
}

// Two chips, a with the library's clock for every run, b as the adapter
// chooses, given the same random registers: gates switched on and off and
// played until the envelopes sustain or reach zero, frequencies from 0 to
// $FFFF, test bits, noise, sync and ring modulation.
class RandomChips {
public:
    // The seed fixes the whole sequence, so a failing case can be run again from its number. The
    // engines are borrowed; the fixture closes them.
    RandomChips(SidEngineState *a_, SidEngineState *b_, unsigned int seed) : a(a_), b(b_), rng(seed)
    {
        // Makes chip A the reference: its runs go through the library, and the tests check at the
        // end that it counted no computed ones.
        resid_set_library_runs(a, 1);
    }

    // A number from 0 to n - 1; n must not be zero. A plain remainder is used because the
    // generator's output is fixed by the standard, while the standard distributions may give other
    // numbers on another library.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng() % n); }

    // Drives the two chips alike, so that any later difference comes from how the adapter ran them
    // and not from their input.
    void both(uint16_t reg, uint8_t value)
    {
        resid_engine.store(a, reg, value);
        resid_engine.store(b, reg, value);
    }

    // A quarter of the draws each for a standing oscillator, very low, very high and arbitrary
    // frequencies. Even draws over the full range would rarely reach the extremes.
    uint32_t frequency()
    {
        switch (below(4)) {
        case 0:
            return 0;
        case 1:
            return below(0x100);
        case 2:
            return 0xff00 + below(0x100);
        default:
            return below(0x10000);
        }
    }

    uint8_t control()
    {
        // Single waveforms, no waveform at all and several combinations; the low four bits are
        // added below.
        static const uint8_t waves[] = {0x00, 0x10, 0x20, 0x40, 0x80, 0x30, 0x50, 0x60, 0x70, 0x90, 0xf0, 0xc0};
        uint8_t c = waves[below(sizeof waves)];
        // The test bit comes up once in eight draws, as it holds the oscillator still. Sync and
        // ring modulation come up once in five each, and the gate half the time.
        c |= below(8) == 0 ? 0x08 : 0;
        c |= below(5) == 0 ? 0x02 : 0;
        c |= below(5) == 0 ? 0x04 : 0;
        c |= below(2) ? 0x01 : 0;
        return c;
    }

    void set_up()
    {
        for (int v = 0; v < 3; v++) {
            const uint16_t base = static_cast<uint16_t>(v * 7);
            const uint32_t f = frequency();
            both(base, static_cast<uint8_t>(f));
            both(base + 1, static_cast<uint8_t>(f >> 8));
            both(base + 2, static_cast<uint8_t>(below(0x100)));
            // Four bits, since the pulse width has 12 bits in two registers.
            both(base + 3, static_cast<uint8_t>(below(0x10)));
            // mostly quick rates, so that the envelopes settle
            both(base + 5, static_cast<uint8_t>(below(4) << 4 | below(6)));
            both(base + 6, static_cast<uint8_t>(below(0x10) << 4 | below(6)));
            // The control register goes last, so that a gate starts the envelope with the new
            // rates.
            both(base + 4, control());
        }
        // Three bits, the low part of the filter cut-off.
        both(0x15, static_cast<uint8_t>(below(8)));
        both(0x16, static_cast<uint8_t>(below(0x100)));
        both(0x17, static_cast<uint8_t>(below(0x100)));
        both(0x18, static_cast<uint8_t>(below(0x100)));
    }

    // Each voice has an even chance of losing its gate, and its waveform is drawn anew along with
    // it. Voices left alone go on sustaining, so both kinds of resting envelope occur.
    void release_some()
    {
        for (int v = 0; v < 3; v++) {
            if (below(2)) {
                both(static_cast<uint16_t>(v * 7 + 4), static_cast<uint8_t>(control() & ~0x01));
            }
        }
    }

    // Counters at the edges: above the rate period, at it, near the wrap;
    // the exponential counter in its period or past it; the bus.
    void counters_at_edges()
    {
        // The state is taken from chip A, whose record equals chip B's at this point, changed in a
        // few fields and written to both, so that they stay equal.
        SidSnapshotState r;
        memset(&r, 0, sizeof r);
        resid_engine.state_read(a, &r);
        const int v = static_cast<int>(below(3));
        const uint16_t period = r.rate_counter_period[v];
        // The first entry lies above the period, up to 0x7fff: with a period of 9 it is 10 +
        // below(32758), so 10 to 32767. It needs a period below 0x7fff, as below would otherwise
        // divide by zero. The whole list is built before one entry is picked, so the generator
        // advances equally whichever is chosen.
        const uint16_t rates[] = {static_cast<uint16_t>(period + 1 + below(0x7fff - period)), period,
                                  static_cast<uint16_t>(period - 1), 0x7fff, 0x7ffe, 0};
        r.rate_counter[v] = rates[below(std::size(rates))];
        const uint16_t exponential_period = r.exponential_counter_period[v];
        // Three times in four a value inside the period, from 0 to one below it, otherwise the
        // period itself or up to 2 past it.
        r.exponential_counter[v] =
            static_cast<uint16_t>(below(4) ? below(exponential_period) : exponential_period + below(3));
        r.bus_value = static_cast<uint8_t>(below(0x100));
        // From 0 to 0x2fff, so that the bus value may run out during some of the runs that follow
        // and outlive others.
        r.bus_value_ttl = below(0x3000);
        // Write the same record to both chips; changing just one would make the next comparison
        // fail.
        resid_engine.state_write(a, &r);
        resid_engine.state_write(b, &r);
    }

    // A store now and then: frequency, waveform without the gate, sustain
    // and release, filter routing.
    void some_store()
    {
        // The seven registers of a voice start at 0, 7 or 14.
        const uint16_t base = static_cast<uint16_t>(below(3) * 7);
        switch (below(4)) {
        case 0: {
            const uint32_t f = frequency();
            both(base, static_cast<uint8_t>(f));
            both(base + 1, static_cast<uint8_t>(f >> 8));
            break;
        }
        case 1:
            // Without the gate the store cannot start a new attack, so envelopes that have come to
            // rest can stay so and the adapter keeps its chance to shorten the run.
            both(base + 4, static_cast<uint8_t>(control() & ~0x01));
            break;
        case 2:
            both(base + 6, static_cast<uint8_t>(below(0x100)));
            break;
        default:
            both(0x17, static_cast<uint8_t>(below(0x100)));
            break;
        }
    }

    // 1 to 100000 cycles, spread evenly over the orders of magnitude.
    int cycles() { return std::max(1, static_cast<int>(std::pow(10.0, static_cast<double>(below(50001)) / 10000.0))); }

    SidEngineState *a;
    SidEngineState *b;
    std::mt19937 rng;
};

// A silent run the adapter computes (no envelope can move) or gives the
// library with some envelopes parked, against the library's clock in its
// steps, over random chips of both models and with the digi boost, filters
// on and off, heard later or never. After each run
// the records, OSC3, ENV3 and the bus read agree; at the end both chips
// make the same samples.
TEST_F(ResidTest, ComputedSilentRunsMatchTheLibrarysClock)
{
    unsigned int computed = 0;
    unsigned int runs = 0;
    for (int c = 0; c < 240; c++) {
        // The three settings are taken from the case number like digits, giving 12 combinations
        // that come round 20 times. Case 17, for example, is model 2 with filters on and never
        // heard.
        const int model = c % 3;
        const int filters = c / 3 % 2;
        const int later_heard = c / 6 % 2;
        SCOPED_TRACE("case " + std::to_string(c));
        configure({model, filters, 0, 90});
        SidEngineState *a = open_and_init(44100);
        SidEngineState *b = open_and_init(44100);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        RandomChips chips(a, b, static_cast<unsigned int>(c) * 7919u + 17u);
        chips.set_up();
        // Between 20000 and 169999 cycles, so that some envelopes reach their sustain level and
        // others are still moving. The samples of both chips are compared here too, before any
        // silent run.
        const int played = 20000 + static_cast<int>(chips.below(150000));
        ASSERT_EQ(run(a, played), run(b, played));
        chips.release_some();
        const int released = 1000 + static_cast<int>(chips.below(120000));
        ASSERT_EQ(run(a, released), run(b, released));
        for (int step = 0; step < 10; step++) {
            SCOPED_TRACE("step " + std::to_string(step));
            // One step in four puts counters at their edges, another one in four makes a store,
            // and the remaining half run on undisturbed.
            if (chips.below(4) == 0) {
                chips.counters_at_edges();
            } else if (chips.below(3) == 0) {
                chips.some_store();
            }
            const int cycles = chips.cycles();
            // The count belongs to the engine and keeps growing, so the difference over this step
            // tells whether the run was computed.
            const unsigned int before = resid_runs_computed(b);
            ASSERT_EQ(resid_engine.run_cycles(a, cycles, later_heard), 0);
            ASSERT_EQ(resid_engine.run_cycles(b, cycles, later_heard), 0);
            runs++;
            computed += resid_runs_computed(b) - before;
            ASSERT_EQ(record_difference(read_record(a), read_record(b)), "") << "after " << cycles << " cycles";
            for (uint16_t reg : {uint16_t{0x1b}, uint16_t{0x1c}, uint16_t{0x19}, uint16_t{0x00}}) {
                // Reading happens after the records are compared and in the same order on both
                // chips, since reads change the bus value.
                ASSERT_EQ(resid_engine.read(a, reg), resid_engine.read(b, reg)) << "register " << reg;
            }
        }
        // the filters routed and heard, so that their inner state shows
        chips.both(0x17, static_cast<uint8_t>(chips.below(0x100) | 0x07));
        // Turns on the three filter outputs, after the store before it has routed all three voices
        // into the filter. A filter state that went astray in the silent runs can then be heard in
        // the samples.
        chips.both(0x18, static_cast<uint8_t>(chips.below(0x100) | 0x70));
        for (int cycles : {1, 777, 4096, 19656}) {
            ASSERT_EQ(run(a, cycles), run(b, cycles)) << "samples of " << cycles << " cycles";
        }
        EXPECT_EQ(record_difference(read_record(a), read_record(b)), "") << "after the samples";
        // The reference must not have taken the shortcut itself, or the two chips could agree on
        // the same wrong result.
        EXPECT_EQ(resid_runs_computed(a), 0u);
    }
    // most runs long enough, over chips that sustain or fell silent
    EXPECT_GT(computed, runs / 5) << computed << " of " << runs;
}

// Samples made with the envelopes parked against the library's own, with
// every sampling method, filters on and off: in chunks of 1 to 100000
// cycles into buffers that may fill before the cycles are done, the same
// samples, cycles left, records, OSC3, ENV3 and bus reads.
TEST_F(ResidTest, SamplesWithParkedEnvelopesMatchTheLibrarys)
{
    unsigned int parked = 0;
    unsigned int calls = 0;
    // the resampling methods' set-up is slow: a few cases of theirs at the end
    for (int c = 0; c < 80; c++) {
        // Cases 0 to 71 alternate between methods 0 and 1, and the last eight between methods 2
        // and 3.
        const int sampling = c < 72 ? c % 2 : 2 + c % 2;
        const int model = c / 2 % 3;
        const int filters = c / 6 % 2;
        SCOPED_TRACE("case " + std::to_string(c));
        configure({model, filters, sampling, 90});
        SidEngineState *a = open_and_init(44100);
        SidEngineState *b = open_and_init(44100);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        RandomChips chips(a, b, static_cast<unsigned int>(c) * 104729u + 3u);
        chips.set_up();
        // resampling costs the library a filter per cycle: shorter
        const uint32_t scale = sampling >= 2 ? 16 : 1;
        // With the resampling methods the range of the draw shrinks from 150000 to 9375 cycles.
        const int played = 20000 + static_cast<int>(chips.below(150000 / scale));
        ASSERT_EQ(run(a, played), run(b, played));
        chips.release_some();
        const int released = 1000 + static_cast<int>(chips.below(120000 / scale));
        ASSERT_EQ(run(a, released), run(b, released));
        std::vector<int16_t> buffer_a(4096);
        std::vector<int16_t> buffer_b(4096);
        for (int step = 0; step < 8; step++) {
            SCOPED_TRACE("step " + std::to_string(step));
            if (chips.below(4) == 0) {
                chips.counters_at_edges();
            } else if (chips.below(3) == 0) {
                chips.some_store();
            }
            // The division can reach zero for short runs, hence the lower limit of one cycle.
            const int cycles = std::max(1, chips.cycles() / static_cast<int>(scale));
            // One call in three gets room for 1 to 64 samples, so that the buffer often fills
            // first. Even the full 4096 can be too small, as 100000 cycles make about 4476
            // samples.
            const int room = chips.below(3) == 0 ? 1 + static_cast<int>(chips.below(64)) : 4096;
            int delta_a = cycles;
            int delta_b = cycles;
            const unsigned int before = resid_runs_computed(b);
            const int n_a = resid_engine.calculate_samples(a, buffer_a.data(), room, 1, &delta_a);
            const int n_b = resid_engine.calculate_samples(b, buffer_b.data(), room, 1, &delta_b);
            calls++;
            parked += resid_runs_computed(b) - before;
            ASSERT_EQ(n_a, n_b) << cycles << " cycles";
            // When the buffer fills early, both chips must have stopped at the same cycle. The
            // cycles left over are dropped, and the next step goes on from there.
            ASSERT_EQ(delta_a, delta_b) << cycles << " cycles";
            for (int i = 0; i < n_a; i++) {
                ASSERT_EQ(buffer_a[static_cast<size_t>(i)], buffer_b[static_cast<size_t>(i)]) << "sample " << i;
            }
            ASSERT_EQ(record_difference(read_record(a), read_record(b)), "") << "after " << cycles << " cycles";
            for (uint16_t reg : {uint16_t{0x1b}, uint16_t{0x1c}, uint16_t{0x19}, uint16_t{0x00}}) {
                ASSERT_EQ(resid_engine.read(a, reg), resid_engine.read(b, reg)) << "register " << reg;
            }
        }
        EXPECT_EQ(resid_runs_computed(a), 0u);
    }
    // The shortened path must have been taken in more than 128 of the 640 calls, otherwise the
    // comparison would say little about it.
    EXPECT_GT(parked, calls / 5) << parked << " of " << calls;
}

// A build without libresid-builder: the engine says so and opens nothing.
TEST(ResidAbsent, OpenLogsThatTheEngineIsMissing)
{
    // The reverse of the condition in ResidTest, so that in any build one of the two sets of tests
    // is skipped.
    if (resid_engine_available()) {
        GTEST_SKIP() << "built with libresid-builder";
    }
    uint8_t registers[32] = {};
    test::DebugCapture capture;
    EXPECT_EQ(resid_engine.open(registers), nullptr);
    EXPECT_EQ(logged(capture),
              std::vector<std::string>{"reSID: this build has no reSID engine (libresid-builder was not found)"});
    // The caller may hold a null engine after the failed open; init then has to report failure,
    // not follow the pointer.
    EXPECT_EQ(resid_engine.init(nullptr, 44100, PAL_CLOCK), 0);
}

// --- the fake port table

std::vector<std::string> events;

// Formats one event in the style of printf and appends it to the shared list, in which the order
// of calls is kept across the different fakes.
void record(const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    events.push_back(line);
}

// Empties the list as it returns it, so each expectation covers just what happened since the last
// call. Tests also call it to discard the events of their set-up.
std::vector<std::string> take_events()
{
    std::vector<std::string> e = events;
    events.clear();
    return e;
}

// HardSID: the library's functions record their calls.
int fake_hardsid_loadable = 1;
// Read at call time through fake_get_count, so a test can change the number of cards without
// building a new function table.
uint8_t fake_hardsid_count = 2;
uint8_t fake_get_count(void) { return fake_hardsid_count; }
void fake_init_mapper(void) { record("InitHardSID_Mapper"); }
void fake_mute_line(int mute) { record("MuteHardSID_Line %d", mute); }
uint8_t fake_hardsid_read(uint8_t device, uint8_t reg)
{
    record("read %u %02x", device, reg);
    // The answer depends on the register, so a test can tell from the value alone which one was
    // asked for: 0x1b gives 0xbb.
    return static_cast<uint8_t>(0xa0 + reg);
}
void fake_set_debug(int on) { record("SetDebug %d", on); }
void fake_hardsid_write(uint8_t device, uint8_t reg, uint8_t value) { record("write %u %02x %02x", device, reg, value); }
// Filled by position; tests replace single entries with null to imitate a library that lacks a
// function.
HardsidFunctions fake_hardsid_functions = {fake_get_count, fake_init_mapper, fake_mute_line,
                                           fake_hardsid_read, fake_set_debug, fake_hardsid_write};

// Copies the table as it is at this moment, so a test has to change it before the driver loads.
// When told to be unloadable, it leaves the caller's table untouched.
int fake_hardsid_load(HardsidFunctions *functions)
{
    if (!fake_hardsid_loadable) {
        return -1;
    }
    *functions = fake_hardsid_functions;
    return 0;
}

// Parallel ports: which exist and open, the handle is 10 times the port.
int fake_port_exists[4] = {0, 1, 0, 1};
// Port 2 opens here although the list above says it does not exist. A driver that tried to open
// without asking first would therefore succeed, and the tests would notice.
int fake_port_opens[4] = {0, 1, 1, 1};
// The level of the control lines that the driver finds when it opens a port; the expected reset
// and store sequences start from this value.
uint8_t fake_control_at_open = 0x04;
uint8_t fake_data_read = 0x5a;

// The range is checked before the array is indexed, as tests pass ports such as -1 and 4.
int fake_parallel_exists(int port) { return port >= 1 && port <= 3 && fake_port_exists[port]; }
// Records just the successful attempts, so an empty event list means that no port was claimed.
int fake_parallel_open(int port)
{
    if (port < 1 || port > 3 || !fake_port_opens[port]) {
        return -1;
    }
    record("open %d", port);
    return port * 10;
}
void fake_parallel_close(int handle) { record("close %d", handle); }
void fake_write_data(int handle, uint8_t value) { record("%d D %02x", handle, value); }
uint8_t fake_read_data(int handle)
{
    record("%d R", handle);
    return fake_data_read;
}
void fake_write_control(int handle, uint8_t value) { record("%d C %02x", handle, value); }
// Leaves no event, so the expected sequences contain writes, data reads and waits, but not the
// reading of the control lines.
uint8_t fake_read_control(int /*handle*/) { return fake_control_at_open; }
// Noted instead of waited for: the tests stay quick and can still check the length of a pause and
// its place in the sequence.
void fake_sleep_us(unsigned int microseconds) { record("sleep %u", microseconds); }

// CatWeasel: devices 1 and 3 exist, handle = 100 + index.
int fake_catweasel_exists[5] = {0, 1, 0, 1, 0};
// The valid indexes start at 1; anything else, or a card that is absent, gives -1.
int fake_catweasel_open(int index)
{
    return index >= 1 && index <= 4 && fake_catweasel_exists[index] ? 100 + index : -1;
}
void fake_catweasel_close(int handle) { record("close %d", handle); }
// Writes one line per request: handle, kind, the bytes sent and the size of the answer asked for.
// A store of 0x11 to register 5 reads "101 poke 05 11 /0".
int fake_catweasel_control(int handle, uint32_t code, const uint8_t *in, int in_size, uint8_t *out, int out_size)
{
    std::string line = std::to_string(handle) + (code == CATWEASEL_IOCTL_PEEK_POKE  ? " poke"
                                                 : code == CATWEASEL_IOCTL_SET_CLOCK ? " clock"
                                                                                     : " ?");
    for (int i = 0; i < in_size; i++) {
        char byte[4];
        snprintf(byte, sizeof byte, " %02x", in[i]);
        line += byte;
    }
    line += " /" + std::to_string(out_size);
    events.push_back(line);
    // A request with room for an answer gets the single byte 0x77, which tests use to tell the
    // card's answer from the driver's own mirror.
    if (out_size > 0 && out != nullptr) {
        out[0] = 0x77;
        return 1;
    }
    return 0;
}

// The pattern that new_backend copies; it is constant, so a test that wants an operation missing
// changes a copy.
const SidPortBackend fake_backend = {
    .hardsid_load = fake_hardsid_load,
    .parallel_exists = fake_parallel_exists,
    .parallel_open = fake_parallel_open,
    .parallel_close = fake_parallel_close,
    .parallel_write_data = fake_write_data,
    .parallel_read_data = fake_read_data,
    .parallel_write_control = fake_write_control,
    .parallel_read_control = fake_read_control,
    .sleep_us = fake_sleep_us,
    .catweasel_open = fake_catweasel_open,
    .catweasel_close = fake_catweasel_close,
    .catweasel_control = fake_catweasel_control,
};

using Lines = std::vector<std::string>;

class HardwareSidTest : public ::testing::Test {
protected:
    // The drivers and the fakes keep their state in globals that outlive a test, so the values
    // tests change are put back here. The port and CatWeasel presence lists are not, and tests
    // that alter those restore them themselves.
    void SetUp() override
    {
        register_settings();
        // a fresh copy per test: the HardSID driver loads once per back end
        new_backend();
        fake_hardsid_loadable = 1;
        fake_hardsid_count = 2;
        fake_hardsid_functions = {fake_get_count,    fake_init_mapper, fake_mute_line,
                                  fake_hardsid_read, fake_set_debug,   fake_hardsid_write};
        fake_control_at_open = 0x04;
        events.clear();
    }
    void TearDown() override
    {
        // The drivers are closed while the fake back end is still in place, so that their last
        // writes go to the fakes. The events this causes are cleared afterwards.
        parsid_close();
        if (catweasel_opened_) {
            catweasel_close();
        }
        // Puts the chips back on cards 0 and 1, because the assignment is kept in the driver and
        // would carry over into the next test.
        hardsid_set_device(0, 0);
        hardsid_set_device(1, 1);
        sidport_set_backend(nullptr);
        events.clear();
        resources_shutdown();
    }

    // A back end at an address the drivers have not seen yet (they keep
    // the address of the one they loaded from).
    void new_backend()
    {
        // Addresses are not handed out twice within one process, so the pool bounds how many back
        // ends a whole run can use. Most tests here take one, and the test of failing libraries
        // takes one more for each of its cases.
        ASSERT_LT(backend_pool_used_, 64);
        backend_ = &backend_pool_[backend_pool_used_++];
        *backend_ = fake_backend;
        sidport_set_backend(backend_);
    }

    SidPortBackend *backend_ = nullptr;
    // Set by a test right after its open succeeds and cleared after its own close, so that
    // TearDown closes the cards once at most.
    bool catweasel_opened_ = false;
    // Static because the framework makes a new fixture object for each test: as plain members the
    // back ends could land at an address a driver has already seen.
    static SidPortBackend backend_pool_[64];
    static int backend_pool_used_;
};

SidPortBackend HardwareSidTest::backend_pool_[64];
int HardwareSidTest::backend_pool_used_;

// Lines of one port handle's data and control writes, as "D xx" / "C xx".
const Lines reset_from_04 = {"C 00", "C 00", "C 01", "C 01", "D 00", "C 09", "sleep 1000", "C 01", "C 03", "C 02"};

// Puts the handle in front of each line, except for pauses, which belong to no port: "C 00"
// becomes "10 C 00" and "sleep 1000" stays as it is.
Lines on_handle(int handle, const Lines &lines)
{
    Lines out;
    for (const std::string &l : lines) {
        out.push_back(l.rfind("sleep", 0) == 0 ? l : std::to_string(handle) + " " + l);
    }
    return out;
}

// Strings partial sequences together into one expected list, as the order across two ports matters
// too.
Lines joined(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST_F(HardwareSidTest, ParsidOpenResetsTheChipOnThePort)
{
    ASSERT_EQ(parsid_open(1), 0);
    // The reset goes bit by bit from the control value found, 04: clear 04, clear 20, set 01,
    // clear 02, write zero data, set 08, wait, clear 08, set 02, clear 01. A bit that is already
    // clear still costs a write, hence the repeated 00 and 01.
    EXPECT_EQ(take_events(), joined({{"open 1"}, on_handle(10, reset_from_04)}));
}

TEST_F(HardwareSidTest, ParsidStoreLatchesTheRegisterThenStrobesTheValue)
{
    ASSERT_EQ(parsid_open(1), 0);
    take_events();
    parsid_store(0x05, 0x3c, 0);
    parsid_store(0x38, 0x81, 1); // both chips go to the one ParSID, 5 address lines
    // The address is put on the data lines and bit 1 goes low and high again; then the value
    // follows and bit 0 goes high and low. Register 0x38 keeps its low five bits and becomes 0x18.
    EXPECT_EQ(take_events(), on_handle(10, {"D 05", "C 00", "C 02", "D 3c", "C 03", "C 02",
                                            "D 18", "C 00", "C 02", "D 81", "C 03", "C 02"}));
}

TEST_F(HardwareSidTest, ParsidReadTurnsThePortAroundAndKeepsItSo)
{
    ASSERT_EQ(parsid_open(1), 0);
    take_events();
    EXPECT_EQ(parsid_read(0x1b, 0), 0x5a);
    // After the address is latched, bit 5 (20) and bit 2 (04) are set, and the data is read
    // between raising and dropping bit 0.
    EXPECT_EQ(take_events(), on_handle(10, {"D 1b", "C 00", "C 02", "C 22", "C 26", "C 27", "R", "C 26"}));
    // bits 5 and 2 stay set for the next access
    parsid_store(0x00, 0x11, 0);
    EXPECT_EQ(take_events(), on_handle(10, {"D 00", "C 24", "C 26", "D 11", "C 27", "C 26"}));
    // closing resets from there and lets the port go
    EXPECT_EQ(parsid_close(), 0);
    // The same reset as at opening, but from 26: clearing 04 gives 22 and clearing 20 gives 02, so
    // the first lines differ and the tail is the same.
    EXPECT_EQ(take_events(), joined({on_handle(10, {"C 22", "C 02", "C 03", "C 01", "D 00", "C 09", "sleep 1000",
                                                    "C 01", "C 03", "C 02"}),
                                     {"close 10"}}));
    parsid_store(0x00, 0x11, 0);
    EXPECT_EQ(parsid_read(0x1b, 0), 0);
    EXPECT_EQ(take_events(), Lines{}) << "nothing reaches a closed port";
}

TEST_F(HardwareSidTest, ParsidFollowsTheSelectedPort)
{
    ASSERT_EQ(parsid_open(1), 0);
    take_events();
    // the "SidParSIDport" setter checked port 3 and stored it
    ASSERT_EQ(resources_set_int("SidParSIDport", 3), 0);
    parsid_store(0x01, 0x02, 0);
    // The store itself notices the changed setting: it claims the new port before letting the old
    // one go, and resets neither. Port 3 starts from the 04 found at opening, which is why that
    // bit stays set in each control write.
    EXPECT_EQ(take_events(), joined({{"open 3", "close 10"},
                                     on_handle(30, {"D 01", "C 04", "C 06", "D 02", "C 07", "C 06"})}));
    // opening another port leaves the chip of the one in use silent
    ASSERT_EQ(resources_set_int("SidParSIDport", 1), 0);
    ASSERT_EQ(parsid_open(1), 0);
    // An explicit open does reset both: first the chip on port 3, from the 06 the store left,
    // before its port is closed, then the one on port 1.
    EXPECT_EQ(take_events(), joined({{"open 1"},
                                     on_handle(30, {"C 02", "C 02", "C 03", "C 01", "D 00", "C 09", "sleep 1000",
                                                    "C 01", "C 03", "C 02"}),
                                     {"close 30"},
                                     on_handle(10, reset_from_04)}));
}

TEST_F(HardwareSidTest, ParsidCheckPortFindsOnlyExistingPorts)
{
    struct Case {
        int port;
        int result;
    };
    // Port 2 must be refused although the fake would open it: this check is about presence, not
    // about claiming the port.
    for (const Case &c : {Case{0, -1}, Case{1, 0}, Case{2, -1}, Case{3, 0}, Case{4, -1}, Case{-1, -1}}) {
        EXPECT_EQ(parsid_check_port(c.port), c.result) << c.port;
    }
    EXPECT_EQ(take_events(), Lines{}) << "checking opens nothing";
}

TEST_F(HardwareSidTest, ParsidWithoutThePortFailsToOpen)
{
    struct Case {
        const char *what;
        int exists[4];
        int opens[4];
        int port;
    };
    const Case cases[] = {
        {"no port at all", {0, 0, 0, 0}, {0, 1, 1, 1}, 1},
        {"that port is absent", {0, 1, 0, 1}, {0, 1, 1, 1}, 2},
        {"the port cannot be claimed", {0, 1, 0, 1}, {0, 0, 1, 1}, 1},
        {"no such port number", {0, 1, 1, 1}, {0, 1, 1, 1}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        memcpy(fake_port_exists, c.exists, sizeof fake_port_exists);
        memcpy(fake_port_opens, c.opens, sizeof fake_port_opens);
        EXPECT_EQ(parsid_open(c.port), -1);
        parsid_store(0x04, 0x11, 0);
        EXPECT_EQ(parsid_read(0x1b, 0), 0);
        // The failed open must leave the driver closed, so the store and the read before this add
        // no events either.
        EXPECT_EQ(take_events(), Lines{}) << "nothing is written";
    }
    // SetUp does not restore these two lists, so the values they had at the start are put back
    // here for the tests that follow. The loop above uses no assertion that returns early, so this
    // is reached.
    const int exists[4] = {0, 1, 0, 1};
    const int opens[4] = {0, 1, 1, 1};
    memcpy(fake_port_exists, exists, sizeof exists);
    memcpy(fake_port_opens, opens, sizeof opens);

    // a back end without the port operations opens nothing either
    SidPortBackend partial = fake_backend;
    partial.parallel_read_data = nullptr;
    sidport_set_backend(&partial);
    EXPECT_EQ(parsid_open(1), -1);
    sidport_set_backend(backend_);
    EXPECT_EQ(take_events(), Lines{});
}

TEST_F(HardwareSidTest, HardsidAccessesGoToTheChipsCards)
{
    ASSERT_EQ(hardsid_open(), 0);
    EXPECT_EQ(hardsid_device_count(), 2);
    hardsid_set_device(0, 5);
    hardsid_set_device(1, 7);
    hardsid_set_device(2, 9); // no third chip
    hardsid_store(0x24, 0x42, 0);
    hardsid_store(0x18, 0x0f, 1);
    EXPECT_EQ(hardsid_read(0x1b, 1), 0xa0 + 0x1b);
    EXPECT_EQ(hardsid_read(0x3c, 0), 0xa0 + 0x1c);
    hardsid_store(0x00, 0x01, 2);
    EXPECT_EQ(hardsid_read(0x00, -1), 0);
    // The low five bits select the register: 0x24 reaches card 5 as 04 and 0x3c as 1c. The
    // accesses with chip 2 and chip -1 leave no line, and the list also shows that opening called
    // none of the recorded functions.
    EXPECT_EQ(take_events(), (Lines{"write 5 04 42", "write 7 18 0f", "read 7 1b", "read 5 1c"}));
}

TEST_F(HardwareSidTest, HardsidCloseSilencesBothChips)
{
    ASSERT_EQ(hardsid_open(), 0);
    hardsid_set_device(0, 3);
    hardsid_set_device(1, 4);
    take_events();
    EXPECT_EQ(hardsid_close(), 0);
    Lines want;
    // The expected writes are built in the driver's order: registers 0x00 to 0x17 of the first
    // chip's card, then the same for the second.
    for (int device : {3, 4}) {
        for (int reg = 0; reg < 24; reg++) {
            char line[32];
            snprintf(line, sizeof line, "write %d %02x 00", device, reg);
            want.push_back(line);
        }
    }
    EXPECT_EQ(take_events(), want);
}

TEST_F(HardwareSidTest, HardsidWithoutLibraryFunctionsOrCardFailsToOpen)
{
    struct Case {
        const char *what;
        int loadable;
        uint8_t count;
        // The numbers are positions in the library's function table, chosen by the tests to say
        // which entry is set to null.
        int drop; // -1 none, 0 get_count, 3 read, 5 write
        int count_after;
    };
    // The count of cards stays at 2 when just the read or write function is missing, since the
    // count comes from a function that is still there; without it, or without the library, the
    // count is 0.
    const Case cases[] = {
        {"library cannot be loaded", 0, 2, -1, 0},
        {"no GetHardSIDCount", 1, 2, 0, 0},
        {"no ReadFromHardSID", 1, 2, 3, 2},
        {"no WriteToHardSID", 1, 2, 5, 2},
        {"no card", 1, 0, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // each case is a new library (the driver loads once per back end)
        new_backend();
        fake_hardsid_loadable = c.loadable;
        fake_hardsid_count = c.count;
        fake_hardsid_functions = {fake_get_count,    fake_init_mapper, fake_mute_line,
                                  fake_hardsid_read, fake_set_debug,   fake_hardsid_write};
        if (c.drop == 0) {
            fake_hardsid_functions.get_count = nullptr;
        } else if (c.drop == 3) {
            fake_hardsid_functions.read = nullptr;
        } else if (c.drop == 5) {
            fake_hardsid_functions.write = nullptr;
        }
        // The first call that needs the library, so the fake table has to be finished before this
        // line.
        EXPECT_EQ(hardsid_open(), -1);
        EXPECT_EQ(hardsid_device_count(), c.count_after);
        // whatever is missing is never called through
        if (c.drop != 3 && c.drop != 5) {
            continue;
        }
        hardsid_store(0x04, 0x11, 0);
        EXPECT_EQ(hardsid_read(0x1b, 0), 0);
        EXPECT_EQ(hardsid_close(), 0);
        EXPECT_EQ(take_events(), Lines{}) << "no access without both access functions";
    }
}

TEST_F(HardwareSidTest, CatweaselOpenMutesAndSendsTheClockMode)
{
    // The driver has no card yet but remembers the clock: opening sends mode 01 to the cards
    // because of this call.
    catweasel_set_clock(1022727); // NTSC before the card is open
    EXPECT_EQ(take_events(), Lines{});
    test::DebugCapture capture;
    ASSERT_EQ(catweasel_open(), 0);
    catweasel_opened_ = true;
    // The numbers in the log count the cards found, so index 3 appears as #2, while the events
    // show its handle, 103.
    EXPECT_EQ(logged(capture), (Lines{"Found CatWeasel MK3 PCI #1", "Found CatWeasel MK3 PCI #2",
                                      "Found and opened a CatWeasel MK3 PCI SID"}));
    // One request per card carries 25 pairs of register and zero, from 00 to 18, and asks for no
    // answer. Closing sends the same line.
    std::string mute = " poke";
    for (int reg = 0; reg < 25; reg++) {
        char pair[8];
        snprintf(pair, sizeof pair, " %02x 00", reg);
        mute += pair;
    }
    mute += " /0";
    // Both cards are muted before either of them gets its clock mode.
    EXPECT_EQ(take_events(), (Lines{"101" + mute, "103" + mute, "101 clock 01 /0", "103 clock 01 /0"}));
    catweasel_set_clock(985248);
    EXPECT_EQ(take_events(), (Lines{"101 clock 00 /0", "103 clock 00 /0"}));
    // A clock that is neither of the two usual ones gets mode 01, the same as 1022727; 985248
    // gives 00.
    catweasel_set_clock(2000000);
    EXPECT_EQ(take_events(), (Lines{"101 clock 01 /0", "103 clock 01 /0"}));

    capture.clear();
    EXPECT_EQ(catweasel_close(), 0);
    // Cleared right after the close, so that TearDown does not close the cards again.
    catweasel_opened_ = false;
    EXPECT_EQ(take_events(), (Lines{"101" + mute, "103" + mute, "close 101", "close 103"}));
    EXPECT_EQ(logged(capture), Lines{"Closed CatWeasel MK3 PCI SID"});
    catweasel_set_clock(1022727);
    EXPECT_EQ(take_events(), Lines{}) << "no clock byte to closed devices";
}

TEST_F(HardwareSidTest, CatweaselStoresPairsAndReadsBackTheMirror)
{
    ASSERT_EQ(catweasel_open(), 0);
    catweasel_opened_ = true;
    take_events();
    catweasel_store(0x05, 0x11, 0);
    catweasel_store(0x18, 0x0f, 1);
    catweasel_store(0x06, 0x22, 2); // no device for chip 2: mirrored only
    catweasel_store(0x19, 0x33, 0); // read-only register
    catweasel_store(0x01, 0x44, 4); // no fifth chip
    // Chip 0 is the card with handle 101 and chip 1 the one with 103. Three of the five stores
    // send nothing, each for its own reason given beside it.
    EXPECT_EQ(take_events(), (Lines{"101 poke 05 11 /0", "103 poke 18 0f /0"}));

    struct Case {
        uint16_t reg;
        int chip;
        int value;
        Lines sent;
    };
    // Written registers come back from the mirror without a request, even for chip 2. Registers
    // 0x19 and 0x1b are asked of the card with the bytes 20 and the register number and give the
    // fake's 0x77. Register 0x1d and chips out of range give 0 without a request.
    const Case cases[] = {
        {0x05, 0, 0x11, {}},
        {0x06, 2, 0x22, {}},
        {0x18, 1, 0x0f, {}},
        {0x1b, 0, 0x77, {"101 poke 20 1b /1"}},
        {0x19, 1, 0x77, {"103 poke 20 19 /1"}},
        {0x1c, 2, 0, {}}, // chip 2 has no device to ask
        {0x1d, 0, 0, {}},
        {0x05, 4, 0, {}},
        {0x05, -1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "register " << c.reg << " chip " << c.chip);
        EXPECT_EQ(catweasel_read(c.reg, c.chip), c.value);
        // Taken within the loop, so a request is counted against the one read that caused it.
        EXPECT_EQ(take_events(), c.sent);
    }
}

TEST_F(HardwareSidTest, CatweaselWithoutDevicesFailsToOpen)
{
    const int none[5] = {0, 0, 0, 0, 0};
    int saved[5];
    memcpy(saved, fake_catweasel_exists, sizeof saved);
    memcpy(fake_catweasel_exists, none, sizeof none);
    EXPECT_EQ(catweasel_open(), -1);
    // Restored right after the failed open: the checks below concern the driver's closed state and
    // do not need the cards to be absent.
    memcpy(fake_catweasel_exists, saved, sizeof saved);
    catweasel_store(0x04, 0x11, 0);
    EXPECT_EQ(catweasel_read(0x04, 0), 0x11) << "stores to closed devices only update the mirror";
    EXPECT_EQ(take_events(), Lines{});
}

// The host back ends on a machine without the hardware.
TEST_F(HardwareSidTest, HostWithoutHardwareRefusesEveryDriver)
{
    sidport_set_backend(nullptr);
    // Points the driver at a file that does not exist, so that a HardSID library installed on the
    // machine running the tests is not picked up. The variable is set for the length of this test.
    test::ScopedEnv library("NUBO_HARDSID_LIBRARY", "/nonexistent/libhardsid-for-nubo-tests.so");
    EXPECT_EQ(hardsid_open(), -1);
    EXPECT_EQ(hardsid_device_count(), 0);
    EXPECT_EQ(hardsid_read(0x1b, 0), 0);
    hardsid_store(0x04, 0x11, 0);
    EXPECT_EQ(catweasel_open(), -1) << "Linux has no CatWeasel SID driver";
    // Ports count from 1 and the device names from 0, so port 1 is /dev/parport0. A machine that
    // does have a parallel port skips the check for it, which also keeps the test from writing to
    // whatever is attached.
    for (int port = 1; port <= 3; port++) {
        char name[32];
        snprintf(name, sizeof name, "/dev/parport%d", port - 1);
        if (!test::path_exists(name)) {
            EXPECT_EQ(parsid_check_port(port), -1) << port;
            EXPECT_EQ(parsid_open(port), -1) << port;
        }
    }
    // Outside the range of port numbers, so these are refused on any machine, with or without
    // parallel ports.
    EXPECT_EQ(parsid_open(0), -1);
    EXPECT_EQ(parsid_open(4), -1);
}

} // namespace
