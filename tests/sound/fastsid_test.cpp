// FastSID driven through its engine table on one chip: waveforms and the
// combined-waveform tables, the noise output bits, ring modulation and hard
// sync, ADSR timing, the filter model's tables and responses, the read-back
// registers (OSC3, ENV3, paddles, the decaying bus value), the pitch of a
// played tone, reset and the state text.

#include "sound/sid/fastsid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "machine/maincpu.h"
#include "sound/sid/sid.h"
#include "tests/support/testmachine.h"

namespace {

// The two rates fix the step unit used across the tests: 985248 x 256 / 44100, cut to 5719. A
// voice's 32-bit phase grows by that much per sample for each unit of its frequency register.
constexpr int PAL_CLOCK = 985248;
constexpr int RATE = 44100;

// Stand-ins for the front end's "SidFilters" and "SidModel", registered only
// when the machine's registration did not bring the real ones.
int standin_filters;
int standin_model;
// param is the address of the integer to set, as given in the last field of the table below;
// returning 0 reports the value as accepted.
int set_standin(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// The ASSERT needs a void function and ends only this one on failure, so SetUp still goes on.
// SidFilters alone is looked up and answers for both settings, and the row with the null name
// closes the table.
void register_sid_settings(void)
{
    static const ResourceIntDecl standins[] = {
        {"SidFilters", 1, RES_EVENT_NONE, 0, &standin_filters, set_standin, &standin_filters},
        {"SidModel", 0, RES_EVENT_NONE, 0, &standin_model, set_standin, &standin_model},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    if (resources_get_type("SidFilters") < 0) {
        ASSERT_EQ(resources_register_int(standins), 0);
    }
}

class FastSid : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        register_sid_settings();
        maincpu_clk = 1000;
        std::memset(regs, 0, sizeof regs);
    }
    // Closes the chip the test left in state. Tests that open several chips in a row close the
    // earlier ones themselves, because open() overwrites the pointer without closing what it held.
    void TearDown() override
    {
        if (state) {
            fastsid_engine.close(state);
        }
        test::WholeMachine::shut_down();
    }

    // Opens and initialises a chip with the given settings.
    void open(int filters = 0, int model = 0, int rate = RATE)
    {
        // The settings have to be in place before the engine is opened, since the tables and the
        // model flag the tests read afterwards depend on them. A changed setting therefore calls
        // for a close and a new open().
        ASSERT_EQ(resources_set_int("SidFilters", filters), 0);
        ASSERT_EQ(resources_set_int("SidModel", model), 0);
        state = fastsid_engine.open(regs);
        ASSERT_NE(state, nullptr);
        // init returns 1 when it accepts the rates and 0 when it refuses them.
        ASSERT_EQ(fastsid_engine.init(state, rate, PAL_CLOCK), 1);
        psid = fastsid_state(state);
    }
    void store(int reg, uint8_t value) { fastsid_engine.store(state, static_cast<uint16_t>(reg), value); }
    // A read as the front end makes it: at the end of the access cycle.
    uint8_t read_at(uint32_t clk, int reg)
    {
        // The clock is left at clk, not at its earlier value, so a test that goes on with
        // maincpu_clk continues from the access cycle.
        maincpu_clk = clk + 1;
        const uint8_t value = fastsid_engine.read(state, static_cast<uint16_t>(reg));
        maincpu_clk = clk;
        return value;
    }
    std::vector<int16_t> run(int frames)
    {
        // With 0 frames the vector is empty and its data pointer may be null; the engine then just
        // takes over the stored registers. The check below is an EXPECT because a fatal ASSERT
        // cannot be used in a function that returns a value.
        std::vector<int16_t> out(static_cast<size_t>(frames));
        int delta = 0;
        EXPECT_EQ(fastsid_engine.calculate_samples(state, out.data(), frames, 1, &delta), frames);
        return out;
    }
    // Applies pending stores without computing a sample.
    void apply() { run(0); }
    // A voice's frequency, pulse width, control and envelope registers.
    void set_voice(int v, unsigned freq, unsigned pw, uint8_t ctrl, uint8_t ad = 0x00, uint8_t sr = 0xf0)
    {
        // Each voice owns seven consecutive registers, so voice 3 (v = 2) starts at 14. The width
        // is 12 bits wide, its top four in the low nibble of the high register. The defaults ask
        // for the fastest attack and decay, full sustain and the fastest release.
        store(7 * v + SID_FREQ_LO, freq & 0xff);
        store(7 * v + SID_FREQ_HI, (freq >> 8) & 0xff);
        store(7 * v + SID_PW_LO, pw & 0xff);
        store(7 * v + SID_PW_HI, (pw >> 8) & 0x0f);
        store(7 * v + SID_AD, ad);
        store(7 * v + SID_SR, sr);
        store(7 * v + SID_CONTROL, ctrl);
    }

    // Passed to the engine as the starting register contents, which is how a test can preset a
    // chip before open().
    uint8_t regs[32];
    // state and psid refer to the same chip: the first goes to the engine's functions, the second
    // lets tests look at and change the voices directly. Both change with every open().
    SidEngineState *state = nullptr;
    FastSidState *psid = nullptr;
};

// --- output levels

TEST_F(FastSid, AllRegistersZeroGiveSilence)
{
    open(1);
    // The samples are scaled by the volume, so volume 0 turns even the idle offset of the voices
    // into plain 0.
    fastsid_engine.reset(state, maincpu_clk);
    for (int16_t s : run(2000)) {
        ASSERT_EQ(s, 0);
    }
}

TEST_F(FastSid, IdleVoicesAtFullVolumeSitAtTheDcOffset)
{
    struct Case {
        int filters;
        int16_t sample;
    };
    // without filters -1536 x 15; with them each voice enters the filter
    // stage at -89: ((3 x 39 << 22) >> 20) - 1536 = -1068, x 15
    const Case cases[] = {{0, -23040}, {1, -16020}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filters);
        // Closing first keeps the previous round's chip from leaking; the chip of the last round
        // is left for TearDown.
        if (state) {
            fastsid_engine.close(state);
        }
        open(c.filters);
        store(SID_MODE_VOL, 0x0f);
        for (int16_t s : run(100)) {
            ASSERT_EQ(s, c.sample);
        }
    }
}

// --- waveforms

TEST_F(FastSid, BasicWaveTables)
{
    open();
    const FastSidTables *t = fastsid_tables();
    struct Case {
        const uint16_t *table;
        int index;
        uint16_t value;
    };
    // The triangle climbs by 16 per entry, 2047 x 16 = 0x7ff0, then falls from 0x7fff to 0x7fff -
    // 2047 x 16 = 15. The sawtooth climbs by 8, so 4095 x 8 = 0x7ff8. The pulse tables hold 8192
    // entries, low half 0 and high half on, so that a start offset below 4096 can place the edge.
    const Case cases[] = {
        {t->triangle, 0, 0},         {t->triangle, 1, 16},       {t->triangle, 2047, 0x7ff0},
        {t->triangle, 2048, 0x7fff}, {t->triangle, 4095, 15},     {t->sawtooth, 0, 0},
        {t->sawtooth, 2048, 0x4000}, {t->sawtooth, 4095, 0x7ff8}, {t->pulse, 0, 0},
        {t->pulse, 4095, 0},         {t->pulse, 4096, 0x7fff},    {t->pulse, 8191, 0x7fff},
        {t->pulse_saw, 4095, 0},     {t->pulse_triangle, 4095, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.table[c.index], c.value) << "index " << c.index;
    }
}

// Gives -1 for a table that is all zero, which then fails the comparison with the expected index.
int first_nonzero(const uint8_t *table, int entries)
{
    for (int i = 0; i < entries; i++) {
        if (table[i]) {
            return i;
        }
    }
    return -1;
}

int last_nonzero(const uint8_t *table, int entries)
{
    for (int i = entries - 1; i >= 0; i--) {
        if (table[i]) {
            return i;
        }
    }
    return -1;
}

TEST_F(FastSid, CombinedWaveformOutlines)
{
    struct Case {
        FastSidByteTable table;
        int first, first_value;
    };
    const Case cases[] = {
        {FASTSID_BYTES_SAW_TRIANGLE, 126, 1},
        {FASTSID_BYTES_PULSE_TRIANGLE_6581, 123, 64},
        {FASTSID_BYTES_PULSE_TRIANGLE_8580, 510, 28},
        {FASTSID_BYTES_PULSE_SAW_8580, 255, 7},
        {FASTSID_BYTES_PULSE_SAW_TRIANGLE_8580, 1023, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        int entries = 0;
        const uint8_t *bytes = fastsid_byte_table(c.table, &entries);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(first_nonzero(bytes, entries), c.first);
        // Indexed with the expected position, not the found one, so a result of -1 is not used as
        // an index.
        EXPECT_EQ(bytes[c.first], c.first_value);
    }

    int n = 0;
    const uint8_t *st = fastsid_byte_table(FASTSID_BYTES_SAW_TRIANGLE, &n);
    EXPECT_EQ(st[127], 3);
    for (int i = 252; i <= 255; i++) {
        EXPECT_EQ(st[i], 7) << i;
    }
    for (int i = 4088; i <= 4095; i++) {
        EXPECT_EQ(st[i], 255) << i;
    }

    // the 8580's pulse+triangle follows the triangle, so it is symmetric
    const uint8_t *pt = fastsid_byte_table(FASTSID_BYTES_PULSE_TRIANGLE_8580, &n);
    // The mirror image of the first entry: 4095 - 510 = 3585, with the same value 28.
    EXPECT_EQ(last_nonzero(pt, n), 3585);
    EXPECT_EQ(pt[3585], 28);
    for (int i = 0; i < 2048; i++) {
        ASSERT_EQ(pt[i], pt[4095 - i]) << i;
    }

    // the saw-based 8580 mixes saturate at the top
    for (FastSidByteTable which : {FASTSID_BYTES_PULSE_SAW_8580, FASTSID_BYTES_PULSE_SAW_TRIANGLE_8580}) {
        const uint8_t *bytes = fastsid_byte_table(which, &n);
        for (int i = 4093; i <= 4095; i++) {
            EXPECT_GE(bytes[i], 254) << which << " " << i;
        }
    }

    const uint8_t *pt6581 = fastsid_byte_table(FASTSID_BYTES_PULSE_TRIANGLE_6581, &n);
    ASSERT_EQ(n, 512);
    int nonzero = 0;
    for (int i = 0; i < n; i++) {
        // The comparison counts as 0 or 1, so the sum is the number of entries that are not zero.
        nonzero += pt6581[i] != 0;
    }
    EXPECT_EQ(nonzero, 81);
    EXPECT_LE(last_nonzero(pt6581, n), 399);
}

TEST_F(FastSid, ModelPicksTheCombinedWaveforms)
{
    struct Case {
        int model;
        uint16_t pulse_saw_top, pulse_triangle_at_2048;
    };
    int n = 0;
    const uint8_t *ps = fastsid_byte_table(FASTSID_BYTES_PULSE_SAW_8580, &n);
    const uint8_t *pt8580 = fastsid_byte_table(FASTSID_BYTES_PULSE_TRIANGLE_8580, &n);
    const uint8_t *pt6581 = fastsid_byte_table(FASTSID_BYTES_PULSE_TRIANGLE_6581, &n);
    // model 2, the 8580 with the digi boost, keeps the 6581's waveforms
    const Case cases[] = {
        {0, 0, static_cast<uint16_t>(pt6581[256] * 128)},
        {1, static_cast<uint16_t>(ps[4095] * 128), static_cast<uint16_t>(pt8580[2048] * 128)},
        {2, 0, static_cast<uint16_t>(pt6581[256] * 128)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        if (state) {
            fastsid_engine.close(state);
        }
        open(0, c.model);
        const FastSidTables *t = fastsid_tables();
        // Entry 8191 is the last of the upper half, position 4095 with the pulse on. It stays 0
        // for models 0 and 2.
        EXPECT_EQ(t->pulse_saw[8191], c.pulse_saw_top);
        EXPECT_EQ(t->pulse_triangle[4096 + 2048], c.pulse_triangle_at_2048);
        EXPECT_EQ(psid->new_sid, c.model == 1);
    }
}

// Voice 3's output as OSC3 shows it, at a phase set after the voice set-up.
TEST_F(FastSid, Osc3ShowsTheWaveformAtThePhase)
{
    struct Case {
        uint8_t ctrl;
        unsigned pw;
        uint32_t phase;
        uint8_t osc3;
    };
    // The top 12 bits of the phase pick the table entry and OSC3 shows the entry >> 7. Triangle at
    // 0x400: 1024 x 16 = 0x4000, giving 0x80. At 0xc00 it has fallen to 0x7fff - 1024 x 16 =
    // 0x3fff, giving 0x7f. For width 0x800 the positions 0x7ff and 0x800 are the last low and the
    // first high one.
    const Case cases[] = {
        {0x20, 0, 0x80000000u, 0x80},     // sawtooth half way
        {0x20, 0, 0xfff00000u, 0xff},     // sawtooth top
        {0x10, 0, 0x40000000u, 0x80},     // triangle rising
        {0x10, 0, 0x7ff00000u, 0xff},     // triangle peak
        {0x10, 0, 0xc0000000u, 0x7f},     // triangle falling
        {0x40, 0x800, 0x7ff00000u, 0x00}, // pulse low before the width
        {0x40, 0x800, 0x80000000u, 0xff}, // pulse high from the width on
        {0x40, 0x000, 0x00000000u, 0xff}, // width 0: always high
        {0x48, 0xfff, 0x00000000u, 0xff}, // test bit holds the pulse high
        {0x00, 0, 0x80000000u, 0x00},     // no waveform
        {0x90, 0, 0x80000000u, 0x00},     // noise with triangle locks up
        {0x80, 0, 0x00000000u, 0xfe},     // noise from the start value 0x7ffff8
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.ctrl) << " " << c.pw << " " << c.phase);
        set_voice(2, 0x1000, c.pw, c.ctrl);
        apply();
        // Phase and shift register are set after the stores are applied, so that applying them
        // cannot disturb the chosen values. With the test bit on, the phase is left as the chip
        // holds it.
        if (!(c.ctrl & 0x08)) {
            psid->voice[2].phase = c.phase;
        }
        if (c.ctrl == 0x80) {
            // Of the eight register bits that reach the output only bit 2 is clear in 0x7ffff8,
            // and it feeds output bit 0, hence 0xfe.
            psid->voice[2].noise_reg = 0x7ffff8;
        }
        EXPECT_EQ(fastsid_osc3(psid, 0), c.osc3);
    }
}

TEST_F(FastSid, CombinedPulseWaveformsArePlacedByTheWidth)
{
    open(0, 1);
    const FastSidTables *t = fastsid_tables();
    struct Case {
        uint8_t ctrl;
        const uint16_t *table;
    };
    const Case cases[] = {{0x50, t->pulse_triangle}, {0x60, t->pulse_saw}, {0x70, t->pulse_saw_triangle}};
    for (const Case &c : cases) {
        for (unsigned pw : {0u, 0x100u, 0x800u, 0xfffu}) {
            for (unsigned p : {0u, 0x0ffu, 0x100u, 0x7ffu, 0xc00u, 0xfffu}) {
                set_voice(2, 0x1000, pw, c.ctrl);
                apply();
                psid->voice[2].phase = p << 20;
                // The width sets the start in the table and also shifts the phase, which wraps
                // within 12 bits. For width 0x100 and position 0x0ff the entry is 4096 - 256 +
                // 4095 = 7935. The largest index, at width 0, is 4096 + 4095 = 8191, the last
                // entry.
                const uint16_t expected = c.table[4096 - pw + ((p - pw) & 0xfff)];
                ASSERT_EQ(fastsid_osc3(psid, 0), expected >> 7)
                    << std::hex << int(c.ctrl) << " pw " << pw << " p " << p;
            }
        }
    }
}

TEST_F(FastSid, NoiseOutputTakesEightShiftRegisterBits)
{
    const int bits[8] = {2, 4, 7, 11, 13, 16, 20, 22}; // output bits 0..7
    open();
    set_voice(2, 0x1000, 0, 0x80);
    apply();
    for (int out = 0; out < 8; out++) {
        // One register bit is set at a time, so a wrong connection shows up as a wrong or missing
        // output bit.
        psid->voice[2].phase = 0;
        psid->voice[2].noise_reg = 1u << bits[out];
        EXPECT_EQ(fastsid_osc3(psid, 0), 1 << out) << "register bit " << bits[out];
    }
    // the other register bits do not reach the output
    psid->voice[2].noise_reg = 0x7fffff & ~0x512894u;
    EXPECT_EQ(fastsid_osc3(psid, 0), 0);
}

TEST_F(FastSid, NoiseShiftsSixteenTimesPerPeriod)
{
    open();
    set_voice(2, 0xffff, 0, 0x80);
    apply();
    // one step per 2^28 of phase: a full period clocks the register 16 times
    FastSidVoice *v3 = &psid->voice[2];
    // 0xf0000000 + 0x20000000 passes 2^32 and leaves 0x10000000, so this one sample contains a
    // wrap. All 16 shifts are expected in it.
    v3->phase = 0xf0000000u;
    v3->step = 0x20000000u;
    const uint32_t before = v3->noise_reg;
    run(1);
    uint32_t r = before;
    // A bit-by-bit reference: each shift feeds bit 22 xor bit 17 in at the bottom. Bits pushed
    // above bit 22 are not masked off in the loop, but they do not feed back, and the comparison
    // drops them.
    for (int i = 0; i < 16; i++) {
        r = (r << 1) | (((r >> 22) ^ (r >> 17)) & 1);
    }
    EXPECT_EQ(v3->noise_reg & 0x7fffff, r & 0x7fffff);
}

TEST_F(FastSid, TestBitResetsTheOscillator)
{
    open();
    set_voice(0, 0x1234, 0, 0x21);
    run(50);
    // Fifty steps of 5719 x 0x1234 add up to about 1.33 x 10^9, well short of a wrap, so a zero
    // phase here would mean a stalled voice.
    EXPECT_NE(psid->voice[0].phase, 0u);
    psid->voice[0].noise_reg = 0x123;
    store(SID_CONTROL, 0x29);
    run(10);
    EXPECT_EQ(psid->voice[0].phase, 0u);
    // A step of 0 keeps the phase at zero for as long as the test bit stays on, not just at the
    // moment of the store.
    EXPECT_EQ(psid->voice[0].step, 0u);
    EXPECT_EQ(psid->voice[0].noise_reg, 0x7ffff8u);
}

// --- ring modulation and sync

TEST_F(FastSid, RingModulationInvertsByTheSourcePhase)
{
    struct Case {
        uint8_t ctrl;
        int model;
        uint32_t source_phase;
        bool inverted;
    };
    const Case cases[] = {
        {0x14, 0, 0x00000000u, false}, {0x14, 0, 0x80000000u, true},  // triangle
        {0x10, 0, 0x80000000u, false},                                // ring bit off
        {0x34, 0, 0x80000000u, true},                                 // saw+triangle
        {0x24, 0, 0x80000000u, false},                                // sawtooth: no ring
        {0x54, 1, 0x80000000u, true},                                 // pulse+triangle
        {0x74, 1, 0x80000000u, true}, {0x74, 0, 0x80000000u, false},  // pulse+saw+triangle: 8580 only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.ctrl) << " model " << c.model);
        if (state) {
            fastsid_engine.close(state);
        }
        open(0, c.model);
        set_voice(2, 0x1000, 0x200, c.ctrl);
        apply();
        // At position 0x300 the triangle reads 0x60, and inverted 0x9f, so the two outcomes are
        // easy to tell apart. Reading once with the source phase at 0 gives the plain value for
        // the same voice set-up.
        psid->voice[2].phase = 0x30000000u;
        psid->voice[1].phase = 0;
        const uint8_t plain = fastsid_osc3(psid, 0);
        psid->voice[1].phase = c.source_phase; // voice 2 is voice 3's source
        const uint8_t ringed = fastsid_osc3(psid, 0);
        EXPECT_EQ(ringed, c.inverted ? static_cast<uint8_t>(plain ^ 0xff) : plain);
    }
}

TEST_F(FastSid, HardSyncResetsTheSyncedVoiceOnTheSourceWrap)
{
    struct Case {
        int synced, source;
    };
    // each voice syncs to the one before it: 1 to 3, 2 to 1, 3 to 2
    const Case cases[] = {{0, 2}, {1, 0}, {2, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.synced);
        for (bool sync_on : {false, true}) {
            if (state) {
                fastsid_engine.close(state);
            }
            open();
            for (int v = 0; v < 3; v++) {
                set_voice(v, 0x0100, 0, static_cast<uint8_t>(0x20 | ((v == c.synced && sync_on) ? 0x02 : 0)));
            }
            apply();
            // All voices start far from a wrap, so the one moved next is the only source that can
            // trigger a sync within the two samples.
            for (auto &v : psid->voice) {
                v.phase = 0x10000000u;
            }
            psid->voice[c.source].phase = 0u - psid->voice[c.source].step / 2; // wraps next sample
            run(1);
            // A synced voice lands on exactly 0, without the part of the step that follows the
            // wrap. Unsynced, it just moves on by its step, 5719 x 0x100.
            const uint32_t expected = sync_on ? 0u : 0x10000000u + psid->voice[c.synced].step;
            EXPECT_EQ(psid->voice[c.synced].phase, expected) << "sync " << sync_on;
            // no wrap, no sync
            run(1);
            EXPECT_EQ(psid->voice[c.synced].phase, expected + psid->voice[c.synced].step);
        }
    }
}

// --- envelope

// Samples from a gate-on until the attack reaches the top.
int attack_samples(FastSid *t, FastSidState *psid)
{
    (void)t;
    int n = 0;
    // Single samples let the loop stop on the very one in which the mode changes; that sample is
    // counted. The limit of ten seconds is longer than the slowest attack, 8 s, and keeps a stuck
    // envelope from hanging the test.
    while (psid->voice[0].env_mode == FASTSID_ATTACK && n < 10 * RATE) {
        int delta = 0;
        int16_t s;
        // The cast works because the engine's state pointer and the FastSidState refer to the same
        // object.
        fastsid_engine.calculate_samples(reinterpret_cast<SidEngineState *>(psid), &s, 1, 1, &delta);
        n++;
    }
    return n;
}

// Data sheet attack times in milliseconds; decay and release take three times as long.
const double attack_ms[16] = {2, 8, 16, 24, 38, 56, 68, 80, 100, 250, 500, 800, 1000, 3000, 5000, 8000};

TEST_F(FastSid, AttackTimesFollowTheDataSheet)
{
    open();
    for (int a = 0; a < 16; a++) {
        SCOPED_TRACE(a);
        // The previous round left the level at the top, so it is cleared to time the whole rise.
        // The gate is then applied low and, separately, high, which gives each rate a fresh
        // gate-on.
        psid->voice[0].env = 0;
        set_voice(0, 0x1000, 0, 0x20, static_cast<uint8_t>(a << 4), 0xf0);
        apply();
        store(SID_CONTROL, 0x21);
        apply();
        ASSERT_EQ(psid->voice[0].env_mode, FASTSID_ATTACK);
        const double ms = attack_samples(this, psid) * 1000.0 / RATE;
        EXPECT_GE(ms, attack_ms[a] * 1.0);
        EXPECT_LE(ms, attack_ms[a] * 1.1);
        // the top is clipped to the full level, and the decay takes over
        EXPECT_EQ(psid->voice[0].env, 0x7fffffffu);
        EXPECT_EQ(psid->voice[0].env_mode, FASTSID_DECAY);
        store(SID_CONTROL, 0x20);
        apply();
    }
}

TEST_F(FastSid, AttackZeroPeaksInAboutTwoMillisecondsThenDecaysToSustain)
{
    open();
    set_voice(0, 0x1000, 0, 0x21, 0x00, 0x80);
    apply();
    const int n = attack_samples(this, psid);
    // 2.13 ms is about 94 samples; the tolerance of 0.05 ms allows roughly two samples either way.
    EXPECT_NEAR(n * 1000.0 / RATE, 2.13, 0.05);
    EXPECT_EQ(psid->voice[0].env_mode, FASTSID_DECAY);
    run(RATE / 10);
    EXPECT_EQ(psid->voice[0].env_mode, FASTSID_SUSTAIN);
    // The decay stops on the first sample that is not above the sustain level, so the envelope may
    // end below it, but by no more than one full decay step.
    EXPECT_LE(psid->voice[0].env, psid->sustain_levels[8]);
    EXPECT_GE(psid->voice[0].env, psid->sustain_levels[8] - psid->attack_decay_rates[0]);
}

// Samples from the gate-off at the full level until the release is idle.
TEST_F(FastSid, ReleaseTimesFollowTheDataSheet)
{
    open();
    // The slowest rate used, 11, takes 3 x 800 ms = 2.4 s, far inside the 40 s limit of the loop.
    for (int r : {0, 2, 5, 8, 11}) {
        SCOPED_TRACE(r);
        set_voice(0, 0x1000, 0, 0x20, 0x00, static_cast<uint8_t>(0xf0 | r));
        apply();
        // Starting at the top skips the attack: with the envelope already full the gate-on passes
        // through attack and decay into sustain within the three samples, and the release is then
        // timed from the full level.
        psid->voice[0].env = 0x7fffffff;
        store(SID_CONTROL, 0x21);
        run(3); // the attack overflows at once, the decay stops at once
        ASSERT_EQ(psid->voice[0].env_mode, FASTSID_SUSTAIN);
        store(SID_CONTROL, 0x20);
        apply();
        ASSERT_EQ(psid->voice[0].env_mode, FASTSID_RELEASE);
        int n = 0;
        while (psid->voice[0].env_mode != FASTSID_IDLE && n < 40 * RATE) {
            run(1);
            n++;
        }
        const double ms = n * 1000.0 / RATE;
        EXPECT_GE(ms, 3 * attack_ms[r] * 1.0);
        EXPECT_LE(ms, 3 * attack_ms[r] * 1.25);
        EXPECT_EQ(psid->voice[0].env, 0u);
    }
}

TEST_F(FastSid, DecayAndReleaseSlowDownTowardsZero)
{
    open();
    set_voice(0, 0x1000, 0, 0x20, 0x00, 0x0a);
    apply();
    psid->voice[0].env = 0x7fffffff;
    store(SID_CONTROL, 0x21);
    run(1);
    store(SID_CONTROL, 0x20);
    apply();
    // the slope halves at each breakpoint
    int32_t last_step = 0;
    // last_step starts at 0, which differs from any falling step, so the full slope counts as the
    // first segment.
    int segments = 0;
    while (psid->voice[0].env_mode == FASTSID_RELEASE) {
        if (psid->voice[0].env_step != last_step) {
            const int32_t full = -static_cast<int32_t>(psid->attack_decay_rates[0x0a]);
            // The step is negative, and the right shift of a negative number rounds towards minus
            // infinity: -5 >> 1 is -3. The expected value is formed with the same shift, not with
            // a division, which would round towards zero.
            EXPECT_EQ(psid->voice[0].env_step, full >> segments);
            last_step = psid->voice[0].env_step;
            segments++;
        }
        run(1);
    }
    // Full slope, then 1/2, 1/4, 1/8, 1/16 and 1/32: six slopes separated by five breakpoints.
    EXPECT_EQ(segments, 6);
}

TEST_F(FastSid, Env3ShowsTheEnvelopeLevel)
{
    open();
    struct Case {
        uint8_t sustain;
        uint8_t env3;
    };
    // sustain level i x 0x8888888, the top 8 of 31 bits: i x 0x11; a slow
    // decay stops just under it
    const Case cases[] = {{0x0, 0x00}, {0x4, 0x44}, {0x8, 0x88}, {0xf, 0xff}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.sustain));
        psid->voice[2].env = 0;
        set_voice(2, 0x1000, 0, 0x20, 0x09, static_cast<uint8_t>(c.sustain << 4));
        apply();
        store(14 + SID_CONTROL, 0x21);
        // Decay rate 9 takes about 3 x 250 ms, so three seconds reach the sustain level from the
        // top; the two seconds further down are ample for release rate 0.
        run(RATE * 3);
        ASSERT_EQ(psid->voice[2].env_mode, FASTSID_SUSTAIN);
        EXPECT_NEAR(read_at(5000, SID_ENV3), c.env3, 1);
        store(14 + SID_CONTROL, 0x20);
        run(RATE * 2);
        EXPECT_EQ(read_at(5000, SID_ENV3), 0);
    }
    // The level is set without running a sample, so the read has to take it straight from the
    // envelope.
    psid->voice[2].env = 0x7fffffff;
    EXPECT_EQ(read_at(5000, SID_ENV3), 0xff);
}

// --- read-back

TEST_F(FastSid, PaddlesReadAllOnes)
{
    open();
    store(SID_POTX, 0x12);
    // The value just stored must not come back: the paddle registers have readings of their own
    // and do not show the bus value.
    EXPECT_EQ(read_at(maincpu_clk, SID_POTX), 0xff);
    EXPECT_EQ(read_at(maincpu_clk, SID_POTY), 0xff);
}

TEST_F(FastSid, BusValueDecaysOneBitEveryThirteenCycles)
{
    struct Case {
        uint32_t cycles;
        int reg;
        uint8_t value;
    };
    // The value moves left one bit per 13 full cycles, filling with zeros: 26 cycles give 0xff <<
    // 2 = 0xfc, 104 give 0. After 5000 cycles the count is 384 steps, more than a byte has bits,
    // and the result must still be 0. The registers differ because each of them returns the last
    // byte on the bus, not its own contents.
    const Case cases[] = {
        {0, 0x05, 0xff},  {12, 0x05, 0xff}, {13, 0x05, 0xfe}, {25, 0x00, 0xfe}, {26, 0x1d, 0xfc},
        {52, 0x1f, 0xf0}, {91, 0x18, 0x80}, {103, 0x05, 0x80}, {104, 0x05, 0x00}, {5000, 0x05, 0x00},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cycles);
        // Each case stores anew at the same clock, so the decay seen is that of one read and does
        // not build up over the table.
        maincpu_clk = 20000;
        store(0x05, 0xff);
        EXPECT_EQ(read_at(20000 + c.cycles, c.reg), c.value);
    }
}

TEST_F(FastSid, BusValueClockFollowsTheRebase)
{
    open();
    maincpu_clk = 70000;
    store(0x05, 0xff);
    // Taking 60000 off moves the store from clock 70000 to 10000. Without that, the read at 10013
    // would lie before the store and the unsigned difference would be huge.
    fastsid_engine.prevent_clk_overflow(state, 60000);
    EXPECT_EQ(read_at(10000 + 13, 0x05), 0xfe);
}

TEST_F(FastSid, ResetClearsRegistersAndDropsGates)
{
    open();
    set_voice(0, 0x1000, 0, 0x21);
    store(SID_MODE_VOL, 0x0f);
    run(200);
    fastsid_engine.reset(state, 777);
    for (int r = 0; r < 32; r++) {
        EXPECT_EQ(psid->registers[r], 0) << r;
    }
    // Reset takes the clock it is given, not maincpu_clk, as the new start of the bus decay.
    EXPECT_EQ(psid->bus_value_clk, 777u);
    // The voice sees the cleared gate bit when the next sample is computed. Its level after 200
    // samples is high enough that one sample of release cannot reach idle.
    run(1);
    EXPECT_EQ(psid->voice[0].env_mode, FASTSID_RELEASE);
}

TEST_F(FastSid, Osc3FollowsTheSamplesOwed)
{
    open();
    set_voice(2, 0x0100, 0, 0x20);
    apply();
    FastSidVoice *v3 = &psid->voice[2];
    v3->phase = 0;
    const uint32_t step = v3->step;
    for (int owed : {0, 1, 7, 100}) {
        // The phase is worked out ahead without moving the voice, so repeated reads do not change
        // the tone. With 100 samples owed the phase is 100 x 1464064, position 139, and 139 x 8 >>
        // 7 is 8.
        const uint32_t phase = static_cast<uint32_t>(owed) * step;
        EXPECT_EQ(fastsid_osc3(psid, owed), fastsid_tables()->sawtooth[phase >> 20] >> 7) << owed;
        EXPECT_EQ(v3->phase, 0u);
    }
    // through the register, with no samples owed
    v3->phase = 0x80000000u;
    EXPECT_EQ(read_at(maincpu_clk, SID_OSC3), 0x80);
}

// --- filter

TEST_F(FastSid, FilterTables)
{
    struct Case {
        int rate;
        float low0, low_top, band0, band_top;
    };
    // At half the rate a sample covers twice the time, so the coefficients double. The low-pass
    // one is capped at 1.0, which is why its top is the same in both rows.
    const Case cases[] = {
        {44100, 1.0f / 60 + 0.05f, 1.0f, 0.002f, 0.002f + 2047 * 0.00010644531f},
        {22050, 2 * (1.0f / 60 + 0.05f), 1.0f, 0.004f, 2 * (0.002f + 2047 * 0.00010644531f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        if (state) {
            fastsid_engine.close(state);
        }
        open(1, 0, c.rate);
        // The tables belong to the engine, not to one chip, and are refilled for the settings of
        // the latest open, so they are read after it.
        const FastSidTables *t = fastsid_tables();
        EXPECT_NEAR(t->low_pass_param[0], c.low0, 1e-5);
        EXPECT_EQ(t->low_pass_param[2047], c.low_top);
        EXPECT_NEAR(t->band_pass_param[0], c.band0, 1e-6);
        EXPECT_NEAR(t->band_pass_param[2047], c.band_top, 1e-4);
        // The resonance factor falls evenly from 2 to 1 over 15 steps; entry 8 is 2 - 8/15, about
        // 1.467.
        EXPECT_EQ(t->filter_res_table[0], 2.0f);
        EXPECT_EQ(t->filter_res_table[15], 1.0f);
        EXPECT_NEAR(t->filter_res_table[8], 2.0 - 8 * 0.06666667, 1e-5);
    }
    for (int i = 1; i < 2048; i++) {
        ASSERT_GE(fastsid_tables()->low_pass_param[i], fastsid_tables()->low_pass_param[i - 1]);
    }
}

TEST_F(FastSid, FilterInputLevelDependsOnSidFilters)
{
    struct Case {
        int filters;
        int8_t at0, at255;
    };
    // With filters on, both ends shrink to about 0.7 of the full range and are cut towards zero.
    // The -89 is the idle level that the output tests build on.
    const Case cases[] = {{0, -128, 127}, {1, -89, 88}};
    for (const Case &c : cases) {
        if (state) {
            fastsid_engine.close(state);
        }
        open(c.filters);
        EXPECT_EQ(fastsid_tables()->amp_mod_1x8[0], c.at0);
        EXPECT_EQ(fastsid_tables()->amp_mod_1x8[255], c.at255);
    }
}

TEST_F(FastSid, FilterCoefficientsFromCutoffAndResonance)
{
    open(1);
    struct Case {
        uint8_t fc_lo, fc_hi, res_filt, mode;
        int cutoff;
        bool band;
    };
    // The cutoff is the high register x 8 plus the low three bits of the low one: 0x40 x 8 + 3 =
    // 0x203. The third value routes voice 1 to the filter with its lowest bit and holds the
    // resonance in its upper four.
    const Case cases[] = {
        {0x07, 0xff, 0xf1, 0x1f, 2047, false},
        {0x03, 0x40, 0x01, 0x2f, 0x203, true},
        {0x00, 0x00, 0x81, 0x4f, 0, false},
    };
    for (const Case &c : cases) {
        store(SID_FC_LO, c.fc_lo);
        store(SID_FC_HI, c.fc_hi);
        store(SID_RES_FILT, c.res_filt);
        store(SID_MODE_VOL, c.mode);
        apply();
        EXPECT_EQ(psid->filter_value, c.cutoff);
        EXPECT_EQ(psid->filter_type, c.mode & 0x70);
        const float dy = c.band ? fastsid_tables()->band_pass_param[c.cutoff] : fastsid_tables()->low_pass_param[c.cutoff];
        EXPECT_EQ(psid->filter_dy, dy);
        const float res = fastsid_tables()->filter_res_table[c.res_filt >> 4] - dy;
        // The difference has a floor of 1.0. The first row needs it: resonance 15 gives 1.0 and
        // the top low-pass coefficient is 1.0, which would leave 0.
        EXPECT_EQ(psid->filter_res_dy, res < 1.0f ? 1.0f : res);
        EXPECT_EQ(psid->voice[0].filter, 1);
        EXPECT_EQ(psid->voice[1].filter, 0);
    }
}

// An idle voice routed to the filter feeds it a constant -89: what settles
// at the output is the filter's response at 0 Hz.
TEST_F(FastSid, FilterModesAtDc)
{
    struct Case {
        uint8_t mode;
        int settled;
    };
    const Case cases[] = {
        {0x00, 0},   // routed, no mode: the voice is cut
        {0x10, -89}, // low-pass passes DC
        {0x20, 22},  // band-pass: -(low / 4)
        {0x40, 10},  // high-pass: -(x / 8) = 11, less the float residue of the state, truncated
        {0x50, -89}, // notch passes DC
        {0x60, 0},   // band+high
        {0x30, -89}, // low+band takes the low-pass output
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        if (state) {
            fastsid_engine.close(state);
        }
        open(1);
        store(SID_FC_HI, 0x80);
        store(SID_RES_FILT, 0x01);
        store(SID_MODE_VOL, static_cast<uint8_t>(c.mode | 0x0f));
        // One second of samples gives the filter time to settle; the checks look at its final
        // state only.
        const std::vector<int16_t> out = run(RATE);
        EXPECT_EQ(psid->voice[0].filt_io, c.settled);
        // The filtered voice is moved from signed to 0..255 and joined by the two unrouted idle
        // voices at 39 each. For -89 this is (39 + 78) x 4 - 1536 = -1068, x 15 = -16020, the same
        // as three idle voices.
        const int expected = (((c.settled + 128) * 4 + 2 * 39 * 4) - 1536) * 15;
        EXPECT_EQ(out.back(), expected);
    }
}

// The mean is taken out first, as the large constant offset of the output would otherwise swamp
// the tone. from skips the start of the signal and has to be less than its length.
double rms(const std::vector<int16_t> &s, size_t from)
{
    double mean = 0;
    for (size_t i = from; i < s.size(); i++) {
        mean += s[i];
    }
    mean /= static_cast<double>(s.size() - from);
    double sum = 0;
    for (size_t i = from; i < s.size(); i++) {
        sum += (s[i] - mean) * (s[i] - mean);
    }
    return std::sqrt(sum / static_cast<double>(s.size() - from));
}

TEST_F(FastSid, LowPassCutoffDampsAHighTone)
{
    double level[2];
    const uint8_t cutoffs[2] = {0x00, 0xff};
    for (int i = 0; i < 2; i++) {
        if (state) {
            fastsid_engine.close(state);
        }
        open(1);
        store(SID_FC_HI, cutoffs[i]);
        store(SID_RES_FILT, 0x01);
        store(SID_MODE_VOL, 0x1f);
        set_voice(0, 0x6000, 0, 0x21); // about 5.6 kHz
        // The first 50 ms are left out, so the start of the note and the settling of the filter do
        // not count towards the level.
        level[i] = rms(run(RATE / 4), RATE / 20);
    }
    EXPECT_GT(level[1], 0.0);
    EXPECT_LT(level[0], level[1] / 4);
}

// --- the tone

// Frequency from the upward zero crossings of the mean-free signal, over
// whole periods.
double tone_frequency(const std::vector<int16_t> &s, size_t from)
{
    double mean = 0;
    for (size_t i = from; i < s.size(); i++) {
        mean += s[i];
    }
    mean /= static_cast<double>(s.size() - from);
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < s.size(); i++) {
        const double a = s[i - 1] - mean, b = s[i] - mean;
        if (a < 0 && b >= 0) {
            // The crossing is placed between the two samples by a straight line: a = -3 and b = 1
            // give 0.75 of the way.
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) {
                first = at;
            } else {
                crossings++;
            }
            last = at;
        }
    }
    // The first crossing only marks the start, so crossings counts whole periods and the span
    // between first and last divides evenly. With fewer than two crossings the result is 0, which
    // also avoids dividing by zero.
    return crossings > 0 ? crossings * RATE / (last - first) : 0.0;
}

TEST_F(FastSid, ToneHasThePitchOfTheFrequencyRegister)
{
    struct Case {
        unsigned freq;
        uint8_t ctrl;
        int voice;
    };
    const Case cases[] = {
        {0x1cd6, 0x21, 0}, // A4 at PAL, sawtooth
        {0x1cd6, 0x11, 1}, // triangle
        {0x0e6b, 0x41, 2}, // A3, pulse
        {0x4000, 0x21, 0}, {0x0800, 0x11, 1}, {0x8000, 0x41, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.freq << " " << int(c.ctrl));
        for (int filters : {0, 1}) {
            if (state) {
                fastsid_engine.close(state);
            }
            open(filters);
            store(SID_MODE_VOL, 0x0f);
            set_voice(c.voice, c.freq, 0x800, c.ctrl, 0x00, 0xf0);
            const std::vector<int16_t> out = run(RATE);
            // The register is added to a 24-bit accumulator once per clock, so the pitch is
            // register x clock / 2^24; 0x4000 gives 985248 / 1024, about 962 Hz.
            const double expected = c.freq * static_cast<double>(PAL_CLOCK) / (1 << 24);
            EXPECT_NEAR(tone_frequency(out, RATE / 100), expected, expected * 0.01) << "filters " << filters;
            // A level check beside the pitch, so that a faint residue with the right period does
            // not pass for the tone.
            EXPECT_GT(rms(out, RATE / 100), 1000.0);
        }
    }
}

TEST_F(FastSid, Voice3OffSilencesItUnlessFiltered)
{
    struct Case {
        uint8_t mode_vol, res_filt;
        bool heard;
    };
    // Bit 7 of the mode register cuts voice 3 from the direct path. In the last row bit 2 of the
    // routing register sends it through the filter, in low-pass mode with a high cutoff, and it is
    // heard again.
    const Case cases[] = {{0x0f, 0x00, true}, {0x8f, 0x00, false}, {0x9f, 0x04, true}};
    for (const Case &c : cases) {
        if (state) {
            fastsid_engine.close(state);
        }
        open(1);
        store(SID_FC_HI, 0xff);
        store(SID_RES_FILT, c.res_filt);
        store(SID_MODE_VOL, c.mode_vol);
        set_voice(2, 0x1cd6, 0, 0x21);
        EXPECT_EQ(rms(run(RATE / 10), RATE / 100) > 500.0, c.heard) << std::hex << int(c.mode_vol);
        EXPECT_EQ(psid->has_voice3, c.heard);
    }
}

TEST_F(FastSid, InterleaveLeavesTheOtherChannelAlone)
{
    open();
    store(SID_MODE_VOL, 0x0f);
    std::vector<int16_t> buf(200, 1234);
    int delta = 0;
    // Starting at entry 1 with a stride of 2, the 100 frames fill the odd entries up to 199, the
    // last of the buffer.
    ASSERT_EQ(fastsid_engine.calculate_samples(state, buf.data() + 1, 100, 2, &delta), 100);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(buf[2 * i], 1234);
        ASSERT_EQ(buf[2 * i + 1], -23040);
    }
}

TEST_F(FastSid, AnyRegisterValuesKeepSamplesInRange)
{
    for (int filters : {0, 1}) {
        for (int model : {0, 1}) {
            if (state) {
                fastsid_engine.close(state);
            }
            open(filters, model);
            // A fixed seed makes the register sequence the same in each run and for each setting,
            // so a failure can be repeated. The remainder by 25 keeps the stores to registers 0 to
            // 24.
            uint32_t seed = 12345;
            for (int round = 0; round < 400; round++) {
                for (int k = 0; k < 4; k++) {
                    seed = seed * 1103515245u + 12345u;
                    store(static_cast<int>((seed >> 8) % 25), static_cast<uint8_t>(seed >> 16));
                }
                for (int16_t sample : run(64)) {
                    // The bound is 1536 x 15, the half range of the mixed voices at full volume.
                    ASSERT_GE(sample, -23040);
                    ASSERT_LE(sample, 23040);
                }
                // The level uses 31 bits; a set top bit would mean that an attack ran past the top
                // or a decay went below zero.
                ASSERT_LT(psid->voice[0].env, 0x80000000u);
                ASSERT_LE(psid->voice[2].env_mode, FASTSID_IDLE);
            }
        }
    }
}

// --- life cycle

TEST_F(FastSid, TwoChipsKeepTheirOwnState)
{
    open();
    // Both chips begin with the same cleared registers, so the second stays at volume 0 and its
    // silence shows that none of the stores to the first reached it.
    SidEngineState *second = fastsid_engine.open(regs);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(fastsid_engine.init(second, RATE, PAL_CLOCK), 1);
    store(SID_MODE_VOL, 0x0f);
    set_voice(0, 0x1cd6, 0, 0x21);
    int16_t quiet[50];
    int delta = 0;
    ASSERT_EQ(fastsid_engine.calculate_samples(second, quiet, 50, 1, &delta), 50);
    for (int16_t sample : quiet) {
        EXPECT_EQ(sample, 0);
    }
    EXPECT_GT(rms(run(RATE / 10), 100), 1000.0);
    // TearDown closes only the chip in state, so this one has to be closed here.
    fastsid_engine.close(second);
}

TEST_F(FastSid, OpenTakesTheFrontEndRegisters)
{
    regs[SID_MODE_VOL] = 0x0a;
    regs[SID_FREQ_HI] = 0x10;
    open();
    // No sample is run in between: the front end's registers must take effect during open and
    // init.
    EXPECT_EQ(psid->volume, 0x0a);
    EXPECT_EQ(psid->voice[0].step, psid->step_unit * 0x1000);
    EXPECT_EQ(psid->step_unit, static_cast<uint32_t>((PAL_CLOCK << 8) / RATE));
}

TEST_F(FastSid, InitRefusesAnUnusableRate)
{
    // The engine is called directly because the open() helper insists on a successful init.
    // TearDown then closes a chip whose init was refused, so close has to cope with that.
    state = fastsid_engine.open(regs);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(fastsid_engine.init(state, 0, PAL_CLOCK), 0);
    EXPECT_EQ(fastsid_engine.init(state, -5, PAL_CLOCK), 0);
}

TEST_F(FastSid, StateTextDescribesTheVoices)
{
    open();
    store(SID_MODE_VOL, 0x0c);
    set_voice(1, 0x1cd6, 0x800, 0x41);
    run(10);
    maincpu_clk = 123456;
    char *text = fastsid_engine.dump_state(state);
    ASSERT_NE(text, nullptr);
    const std::string s(text);
    // The text belongs to the caller and is freed here, after the copy that the checks below use.
    mem_free(text);
    // Searching backwards from position 0 can match only at the very start, so the header must be
    // the first line. v=12 is the 0x0c stored above.
    EXPECT_EQ(s.rfind("#SID: clk=123456 v=12 s3=1\n", 0), 0u) << s;
    // Voice 1 was left untouched and must be reported as idle with all its figures at zero.
    EXPECT_NE(s.find("#SID: V0: e=  0.0%(I) w=   0.0Hz(0) f=  0.0% p=  0.0%\n"), std::string::npos) << s;
    EXPECT_NE(s.find("#SID: V1: e="), std::string::npos);
    EXPECT_NE(s.find("%(A) w= 461.4Hz(4)"), std::string::npos) << s;
    // Width 0x800 of 4096 is 50 percent. The text of the next voice must follow directly on a new
    // line.
    EXPECT_NE(s.find("p= 50.0%\n#SID: V2"), std::string::npos) << s;
    EXPECT_LT(s.size(), 1024u);
}

} // namespace
