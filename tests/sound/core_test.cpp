// The sound core over a scripted SID engine and fake devices: buffer sizing,
// device choice, lazy and exact sample positions, oversampling, the speed
// adjustment, drains and timed suspension, warp, suspend and resume, the
// delay, the clock rebase, mixing and the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/main.h"
#include "core/resources.h"
#include "expansion/digimax.h"
#include "machine/c128-sound.h"
#include "machine/maincpu.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int PAL_CPS = 985248;
constexpr int PAL_CPF = 19656;
// 1022730 / 17095 is 59.83 frames a second. The NTSC cases therefore have fewer samples in a frame
// than PAL at the same rate, 368 instead of 439 at 22050 Hz.
constexpr int NTSC_CPS = 1022730;
constexpr int NTSC_CPF = 17095;

// --- the scripted engine

struct ScriptedStore {
    uint16_t reg;
    uint8_t value;
    // This is the chip's frame counter at the moment of the store, so it is also the index of the
    // first sample that can hear the new value. The position tests compare it with the elapsed
    // cycles divided by the clock factor.
    long frame; // frames computed before the store
};

// The engine's state behind the opaque SidEngineState pointer.
struct ScriptedChip {
    // 0 or 1, found in engine_open. It is the index into script.states and adds 100 to the default
    // sample, which tells the two chips apart in a mixed stream.
    int chip;
    uint8_t regs[32];
    long frames;        // frames computed so far
    // Stays below script.cycles_per_frame, as whole frames are taken out at once. With 10 cycles a
    // frame, 1005 cycles make 100 frames and leave 5 here for the next run.
    int carry;          // cycle-based: cycles not yet turned into a frame
    uint32_t rebased;   // sum of the clock rebases
    uint32_t reset_clk; // clock of the last reset
    // Counts the cycles handed to engine_run_cycles without the carry, so a test can compare it
    // directly with how far it moved maincpu_clk.
    long silent_cycles; // cycles run without making samples
    int later_heard;    // as the last silent run was told
    std::vector<ScriptedStore> stores;
};

// What the scripted engine should answer and what it saw. SetUp replaces the whole object, which
// drops the pointers in states without freeing them, so the sound core has to be closed first:
// engine_close is what deletes the chips.
struct EngineScript {
    int init_result = 1;
    int speed = 0; // rate given to init
    int cycles_per_sec = 0;
    int opens = 0;
    int closes = 0;
    // Tests that compare both kinds of engine at 22050 Hz raise this to 45, near the real 44.68
    // cycles a sample, so that the same clock step gives nearly the same number of frames.
    int cycles_per_frame = 10; // cycle-based: one frame per so many cycles
    // the sample of a frame; by default the volume register x 1000
    int16_t (*sample)(const ScriptedChip *state, long frame) = nullptr;
    // Indexed by chip. An entry is null before engine_open and after engine_close, so a pointer
    // taken from here must not be used past a sound_close.
    ScriptedChip *states[2] = {nullptr, nullptr};
};
EngineScript script;

// The cast is valid only for pointers that engine_open handed out, since those really are
// ScriptedChip objects.
ScriptedChip *chip_of(SidEngineState *state) { return reinterpret_cast<ScriptedChip *>(state); }

// Turns the low four bits of the volume register into a level that can be read back from the
// stream: volume 3 on chip 0 gives 3000, volume 4 on chip 1 gives 4100. The largest result, 15100,
// fits an int16_t.
int16_t volume_sample(const ScriptedChip *state, long frame)
{
    (void)frame;
    return static_cast<int16_t>((state->regs[SID_MODE_VOL] & 15) * 1000 + state->chip * 100);
}

SidEngineState *engine_open(uint8_t *sidstate)
{
    auto *state = new ScriptedChip{};
    // The chip number is not passed in, so it is told from the address: the shadow registers of
    // chip 1 mean chip 1, and a different address means chip 0.
    state->chip = sidstate == sid_register_shadow(1) ? 1 : 0;
    // The chip starts with the 32 shadow registers as they are at the open.
    // TwoSidsOnOneChannelSaturate relies on this when it sets a register before sound_open.
    memcpy(state->regs, sidstate, 32);
    script.states[state->chip] = state;
    script.opens++;
    return reinterpret_cast<SidEngineState *>(state);
}

// Keeps the rate and the cycles a second for the tests. The scripted answer is 1 for success; 0
// makes sound_open fail, as EngineFailuresSwitchSoundOff checks.
int engine_init(SidEngineState *state, int speed, int cycles_per_sec)
{
    (void)state;
    script.speed = speed;
    script.cycles_per_sec = cycles_per_sec;
    return script.init_result;
}

void engine_close(SidEngineState *state)
{
    ScriptedChip *chip = chip_of(state);
    // The entry is cleared before the delete so that script.states does not keep the address of a
    // freed chip.
    script.states[chip->chip] = nullptr;
    script.closes++;
    delete chip;
}

uint8_t engine_read(SidEngineState *state, uint16_t reg)
{
    // The exclusive or marks the byte as the engine's own: a stored 0x33 reads back as 0x69, so a
    // value taken from a register copy would fail the test. The result is 0 to 255 and can't be
    // mistaken for the -1 that stands for no chip.
    return static_cast<uint8_t>(chip_of(state)->regs[reg & 31] ^ 0x5a);
}

void engine_store(SidEngineState *engine, uint16_t reg, uint8_t value)
{
    ScriptedChip *state = chip_of(engine);
    state->regs[reg & 31] = value;
    // Logged with the frame counter as it stands, so the core must have run the chip up to the
    // clock before it passes the store on. The register number is kept unmasked here, while the
    // array index above is cut to 0 to 31.
    state->stores.push_back({reg, value, state->frames});
}

void engine_reset(SidEngineState *state, uint32_t cpu_clk) { chip_of(state)->reset_clk = cpu_clk; }

// Writes one channel: sample i goes to pbuf[i * interleave] and the places between are left for
// another chip. The counter moves on after the sample is computed, so the first sample of a chip
// is frame 0 and the frame numbers run on across calls.
void fill(ScriptedChip *state, int16_t *pbuf, int frames, int interleave)
{
    for (int i = 0; i < frames; i++) {
        pbuf[i * interleave] = script.sample ? script.sample(state, state->frames) : volume_sample(state, state->frames);
        state->frames++;
    }
}

// The sample-based form makes exactly the number of frames asked for and leaves delta_t alone, so
// the caller has to work out the count from the clock.
int engine_samples(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    (void)delta_t;
    fill(chip_of(state), pbuf, nr, interleave);
    return nr;
}

// Runs the chip by the cycles, at most nr frames.
int engine_cycles(SidEngineState *engine, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    ScriptedChip *state = chip_of(engine);
    // The cycles left from the last run count too: a carry of 5 and 995 new cycles are 1000, which
    // makes exactly 100 frames.
    int cycles = state->carry + *delta_t;
    int frames = cycles / script.cycles_per_frame;
    // The buffer is too small for the cycles. The rest goes back through delta_t and already holds
    // the old carry, so the carry is set to 0 or those cycles would be run twice. With 1005 cycles
    // and room for 50 frames, 50 are made and 505 cycles are handed back.
    if (frames > nr) {
        frames = nr;
        *delta_t = cycles - frames * script.cycles_per_frame;
        state->carry = 0;
    } else {
        // The cycles were all taken, so delta_t becomes 0 and only the part below one frame is
        // kept.
        state->carry = cycles - frames * script.cycles_per_frame;
        *delta_t = 0;
    }
    fill(state, pbuf, frames, interleave);
    return frames;
}

// Runs the chip by the cycles as engine_cycles does, without a sample.
int engine_run_cycles(SidEngineState *engine, int cycles, int later_heard)
{
    ScriptedChip *state = chip_of(engine);
    // The same division as in engine_cycles, with no limit on the frames. A chip run silently and
    // one that made samples thus end on the same frame counter and carry after the same cycles,
    // which the warp tests compare.
    const int total = state->carry + cycles;
    state->frames += total / script.cycles_per_frame;
    state->carry = total % script.cycles_per_frame;
    state->silent_cycles += cycles;
    state->later_heard = later_heard;
    return 0;
}

void engine_rebase(SidEngineState *state, uint32_t sub) { chip_of(state)->rebased += sub; }

char *engine_dump(SidEngineState *state)
{
    return str_format("#SID: vol %d\n", chip_of(state)->regs[SID_MODE_VOL] & 15);
}

// The sample-based engine. Without run_cycles it has no silent way to run, and the snapshot tests
// use only the prepare and finish calls, so the state_read and state_write entries stay null.
const SidEngine sample_engine = {
    .open = engine_open,
    .init = engine_init,
    .close = engine_close,
    .read = engine_read,
    .store = engine_store,
    .reset = engine_reset,
    .calculate_samples = engine_samples,
    .prevent_clk_overflow = engine_rebase,
    .dump_state = engine_dump,
    .state_read = nullptr,
    .state_write = nullptr,
    .run_cycles = nullptr,
};

// Takes over the sample-based table and swaps the one function that differs. sample_engine stands
// earlier in the same source file and so is initialised before this runs.
SidEngine cycle_engine_table(void)
{
    SidEngine table = sample_engine;
    table.calculate_samples = engine_cycles;
    return table;
}
const SidEngine cycle_engine = cycle_engine_table();

SidEngine silent_engine_table(void)
{
    // Builds its own copy through the function instead of reading cycle_engine, so it doesn't
    // depend on that object having been initialised.
    SidEngine table = cycle_engine_table();
    table.run_cycles = engine_run_cycles;
    return table;
}
// A cycle-based engine that can run without samples.
const SidEngine silent_engine = silent_engine_table();

// --- fake devices

struct FakeDevice {
    // script
    int init_result = 0;
    // Lets the device answer a stereo request with 1 channel, or a mono request of the recorder
    // with 2.
    int force_channels = 0; // non-zero: init answers this channel count
    // The rate the device answers with. Zero leaves the request as it is, so a test of an unusable
    // rate takes a negative number.
    int force_speed = 0;
    int space = -1;         // bufferspace's answer; -1: buffer frames - what is queued
    int suspend_result = 0;
    int resume_result = 0;
    int write_result = 0;
    int dump_result = 0;
    // what it saw
    int inits = 0;
    std::string arg;
    int speed = 0, fragsize = 0, fragnr = 0, channels = 0;
    // The int16 values in the order they were written, with both channels of a stereo stream one
    // after the other. Opening a host-like device already writes here, so tests clear it before
    // they look at what follows.
    std::vector<int16_t> written;
    std::vector<int> write_sizes;
    int suspends = 0, resumes = 0, closes = 0;
    // One line a store in the form "cycles register value", for example "100 24 15".
    std::vector<std::string> dumps;
    std::vector<std::string> flushes;
};
// The device callbacks carry no object pointer, so the two fakes are globals and the small
// wrappers below tie each callback to one of them. Tests start over by assigning a fresh
// FakeDevice.
FakeDevice play;
FakeDevice rec;

// Notes the request first and applies the forced answers afterwards, so speed and channels here
// hold what the core asked for, not what the device answered. The forced values are stored even
// when the scripted result is a failure.
int fake_init(FakeDevice &d, const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    d.inits++;
    d.arg = param ? param : "(none)";
    d.speed = *speed;
    d.fragsize = *fragsize;
    d.fragnr = *fragnr;
    d.channels = *channels;
    if (d.force_channels) {
        *channels = d.force_channels;
    }
    if (d.force_speed) {
        *speed = d.force_speed;
    }
    return d.init_result;
}

// nr counts int16 values, not frames: a stereo fragment of 512 frames arrives as 1024. The samples
// are kept even when the scripted result reports a failure.
int fake_write(FakeDevice &d, int16_t *samples, int nr)
{
    d.written.insert(d.written.end(), samples, samples + nr);
    d.write_sizes.push_back(nr);
    return d.write_result;
}

int fake_dump(FakeDevice &d, uint16_t reg, uint8_t value, uint32_t clks)
{
    d.dumps.push_back(std::to_string(clks) + " " + std::to_string(reg) + " " + std::to_string(value));
    return d.dump_result;
}

int play_init(const char *p, int *s, int *f, int *n, int *c) { return fake_init(play, p, s, f, n, c); }
int play_write(int16_t *samples, int nr) { return fake_write(play, samples, nr); }
int play_dump(uint16_t reg, uint8_t value, uint32_t clks) { return fake_dump(play, reg, value, clks); }
int play_flush(char *state)
{
    // The text is copied into a string, so nothing here depends on the caller's buffer after the
    // return. The pointer must not be null.
    play.flushes.push_back(state);
    return 0;
}
// Without a scripted answer half of the buffer is reported free, 512 * 16 / 2 = 4096 frames in the
// usual setup. That is neither an empty device, which drains, nor a full one. The answer does not
// follow what was written.
int play_space(void) { return play.space >= 0 ? play.space : play.fragsize * play.fragnr / 2; }
void play_close(void) { play.closes++; }
int play_suspend(void)
{
    play.suspends++;
    return play.suspend_result;
}
int play_resume(void)
{
    play.resumes++;
    return play.resume_result;
}
int rec_init(const char *p, int *s, int *f, int *n, int *c) { return fake_init(rec, p, s, f, n, c); }
int rec_write(int16_t *samples, int nr) { return fake_write(rec, samples, nr); }
int rec_dump(uint16_t reg, uint8_t value, uint32_t clks) { return fake_dump(rec, reg, value, clks); }
void rec_close(void) { rec.closes++; }

// A file-like device; a host-like one (with the buffer, suspend and resume);
// a host-like one that fades; a recorder; a register dumper.
const SoundDevice plain_device = {.name = "fake", .init = play_init, .write = play_write, .dump = nullptr,
                                  .flush = nullptr, .bufferspace = nullptr, .close = play_close,
                                  .suspend = nullptr, .resume = nullptr, .fade_on_pause = 0};
// The bufferspace entry is what makes this device host-like: the tests with it get fill
// adjustment, drains, delays and dropped samples in warp, and those with plain_device do not.
const SoundDevice host_device = {.name = "fakehost", .init = play_init, .write = play_write, .dump = nullptr,
                                 .flush = nullptr, .bufferspace = play_space, .close = play_close,
                                 .suspend = play_suspend, .resume = play_resume, .fade_on_pause = 0};
const SoundDevice fading_device = {.name = "fakefade", .init = play_init, .write = play_write, .dump = nullptr,
                                   .flush = nullptr, .bufferspace = play_space, .close = play_close,
                                   .suspend = play_suspend, .resume = play_resume, .fade_on_pause = 1};
const SoundDevice dumping_device = {.name = "fakedump", .init = play_init, .write = play_write, .dump = play_dump,
                                    .flush = play_flush, .bufferspace = nullptr, .close = play_close,
                                    .suspend = nullptr, .resume = nullptr, .fade_on_pause = 0};
const SoundDevice rec_device = {.name = "fakerec", .init = rec_init, .write = rec_write, .dump = rec_dump,
                                .flush = nullptr, .bufferspace = nullptr, .close = rec_close,
                                .suspend = nullptr, .resume = nullptr, .fade_on_pause = 0};
// Shares play_space with the playback fake, so its answer follows play.space and the sizes of
// play. What matters here is that the entry exists: RecordingDeviceRules expects the realtime
// warning for it.
const SoundDevice rec_host_device = {.name = "fakerechost", .init = rec_init, .write = rec_write, .dump = nullptr,
                                     .flush = nullptr, .bufferspace = play_space, .close = rec_close,
                                     .suspend = nullptr, .resume = nullptr, .fade_on_pause = 0};
// Its other callbacks lead to the recorder fake, so a sample that reached this device would show
// up in rec.written, which the test expects to stay empty.
const SoundDevice no_init_device = {.name = "fakenoinit", .init = nullptr, .write = rec_write, .dump = nullptr,
                                    .flush = nullptr, .bufferspace = nullptr, .close = rec_close,
                                    .suspend = nullptr, .resume = nullptr, .fade_on_pause = 0};

// The seconds the core sees through sound_test_set_clock. They stand still until a test moves
// them, so drains in one test fall into the same second unless it says otherwise.
long fake_seconds;
long seconds_fn(void) { return fake_seconds; }

SoundStatus status(void)
{
    SoundStatus s;
    sound_get_status(&s);
    return s;
}

int setting(const char *name)
{
    // The result of the lookup is not checked. If it stores nothing, this odd number comes back
    // and the comparison in the test fails.
    int value = -12345;
    resources_get_int(name, &value);
    return value;
}

class SoundCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes and the script are fresh for the test before the core can call into them.
        play = FakeDevice{};
        rec = FakeDevice{};
        script = EngineScript{};
        // a second of its own: the drain rule remembers the last one
        static long second = 1000;
        // Tests are 100 seconds apart, the first at 1100 and the next at 1200. The largest step a
        // test takes is 20 seconds, so its last drain or suspension can't reach into the next
        // test.
        second += 100;
        fake_seconds = second;
        log_close_all();
        // The general resource and option tables come first, as the sound module registers its own
        // entries in them, and the defaults are set once those entries exist.
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(sound_resources_init(), 0);
        ASSERT_EQ(sound_cmdline_options_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        maincpu_clk = 1000;
        sid_stereo = 0;
        digimax_enabled = 0;
        sound_test_set_clock(seconds_fn);
        // The engine table and the clock are in place before the first open, so the tests run on
        // the scripted engine. The 0 marks it as sample-based.
        sid_engine_set_override(&sample_engine, 0);
        // Comes before the registrations. Tests that call sound_init again start with a new
        // registry and have to register their devices once more.
        sound_init(PAL_CPS, PAL_CPF);
        const SoundDevice *devices[] = {&plain_device, &host_device, &fading_device, &dumping_device,
                                        &rec_device, &rec_host_device, &no_init_device};
        for (const SoundDevice *d : devices) {
            sound_register_device(d);
        }
        sound_set_relative_speed(100);
        sound_set_warp_mode(0);
        use_device("fake");
    }
    void TearDown() override
    {
        // Closing comes first, while the settings, the scripted engine and the fake clock are
        // still in place. It also lets engine_close free the chips before the next SetUp replaces
        // the script.
        sound_close();
        sid_stereo = 0;
        digimax_enabled = 0;
        sid_engine_set_override(nullptr, 0);
        sound_test_set_clock(nullptr);
        cmdline_shutdown();
        resources_shutdown();
        sound_resources_shutdown();
        log_close_all();
    }

    // A failed ASSERT in a helper leaves only the helper, not the test that called it, so the test
    // body runs on after the failure is recorded.
    static void use_device(const char *name) { ASSERT_EQ(resources_set_string("SoundDeviceName", name), 0); }

    // Opens through the first flush; the clock does not move.
    static void open_now(void)
    {
        sound_flush(100);
        ASSERT_EQ(status().is_open, 1);
    }

    // Advances the clock by whole frames of the machine, flushing each.
    static double frames(int n, int relative_speed = 100)
    {
        // The delay of the last flush is what the caller gets; earlier ones are overwritten, and n
        // = 0 gives 0.0.
        double delay = 0.0;
        for (int i = 0; i < n; i++) {
            maincpu_clk += PAL_CPF;
            delay = sound_flush(relative_speed);
        }
        return delay;
    }
};

// --- buffer sizing and device choice

TEST_F(SoundCore, SizingFollowsRateFrameRateAndBufferLength)
{
    // The table bears out two rules. A fragment is the smallest power of two that holds one
    // machine frame: 22050 / 50.12 is 439.9 samples, so 512. The count is the buffer length in
    // fragments, rounded up and at least 3: 22050 * 0.35 / 512 = 15.07 gives 16, while 2205 / 4096
    // is below 1 and gives 3.
    struct Case {
        int rate, buffer_ms, cps, cpf;
        int speed, fragsize, fragnr;
    } cases[] = {
        {22050, 350, PAL_CPS, PAL_CPF, 22050, 512, 16},
        {44100, 350, PAL_CPS, PAL_CPF, 44100, 1024, 16},
        {22050, 350, NTSC_CPS, NTSC_CPF, 22050, 512, 16},
        {44100, 350, NTSC_CPS, NTSC_CPF, 44100, 1024, 16},
        {44100, 100, PAL_CPS, PAL_CPF, 44100, 1024, 5},
        {22050, 1000, PAL_CPS, PAL_CPF, 22050, 512, 44},
        {22050, 50, PAL_CPS, PAL_CPF, 22050, 512, 16},     // under 100 ms: 350
        {22050, 2000, PAL_CPS, PAL_CPF, 22050, 512, 16},   // over 1000 ms: 350
        {200000, 350, PAL_CPS, PAL_CPF, 22050, 512, 16},   // over 96000 Hz: 22050
        {7999, 350, PAL_CPS, PAL_CPF, 22050, 512, 16},     // under 8000 Hz: 22050
        {8000, 100, PAL_CPS, PAL_CPF, 8000, 256, 4},
        {96000, 350, PAL_CPS, PAL_CPF, 96000, 2048, 17},
        {22050, 100, 1000000, 100000, 22050, 4096, 3},     // 10 frames a second: the floor of 3
        {8000, 100, 1000000, 250, 8000, 2, 400},           // 2 samples a frame
        {8000, 100, 1000000, 375, 8000, 4, 200},           // 3 samples a frame
    };
    for (const Case &c : cases) {
        sound_close();
        play = FakeDevice{};
        // The machine's timing and the settings must be in place before the open, because the
        // fragment sizes are worked out there.
        sound_set_machine_parameter(c.cps, c.cpf);
        ASSERT_EQ(resources_set_int("SoundSampleRate", c.rate), 0);
        ASSERT_EQ(resources_set_int("SoundBufferSize", c.buffer_ms), 0);
        ASSERT_EQ(sound_open(), 0) << c.rate << " " << c.buffer_ms;
        SoundStatus s = status();
        EXPECT_EQ(play.speed, c.speed) << c.rate << " " << c.buffer_ms << " " << c.cpf;
        EXPECT_EQ(play.fragsize, c.fragsize) << c.rate << " " << c.buffer_ms << " " << c.cpf;
        EXPECT_EQ(play.fragnr, c.fragnr) << c.rate << " " << c.buffer_ms << " " << c.cpf;
        EXPECT_EQ(play.channels, 1);
        EXPECT_EQ(s.fragment_size, c.fragsize);
        EXPECT_EQ(s.fragment_count, c.fragnr);
        EXPECT_DOUBLE_EQ(s.clk_factor, static_cast<double>(c.cps) / c.speed);
    }
}

// The device answers 44100 Hz to a request for 22050. The fragments keep the size worked out for
// the request, 512 * 16, but the log uses the new rate and cuts off the fractions: 512 / 44100 is
// 11.6 ms, shown as 11, and 8192 / 44100 is 185.8 ms, shown as 185.
TEST_F(SoundCore, OpeningLogsTheDeviceAndTakesItsRate)
{
    test::DebugCapture capture;
    play.force_speed = 44100;
    ASSERT_EQ(resources_set_string("SoundDeviceArg", "out.raw"), 0);
    ASSERT_EQ(sound_open(), 0);
    EXPECT_EQ(play.arg, "out.raw");
    EXPECT_NE(capture.joined().find("Opened device `fake', speed 44100Hz, fragment size 11ms, buffer size 185ms"),
              std::string::npos)
        << capture.joined();
    // The answered rate also goes back into the setting, into the clock factor and to the engine.
    // If one of them kept 22050, the pitch or the sample positions would be off by a factor of
    // two.
    EXPECT_EQ(setting("SoundSampleRate"), 44100);
    EXPECT_DOUBLE_EQ(status().clk_factor, PAL_CPS / 44100.0);
    EXPECT_EQ(script.speed, 44100);
    EXPECT_EQ(script.cycles_per_sec, PAL_CPS);
}

TEST_F(SoundCore, DeviceIsChosenByNameWithoutCase)
{
    struct Case {
        const char *name;
        int found;
    } cases[] = {{"FAKEHOST", 1}, {"fakehost", 1}, {"FaKe", 1}, {"nosuch", 0}};
    for (const Case &c : cases) {
        sound_close();
        play = FakeDevice{};
        ASSERT_EQ(resources_set_int("Sound", 1), 0);
        use_device(c.name);
        test::DebugCapture capture;
        EXPECT_EQ(sound_open(), 0) << c.name;
        EXPECT_EQ(play.inits, c.found) << c.name;
        // An unknown name is not an error of sound_open: it still returns 0, with no call of the
        // fake's init and the silent status set.
        EXPECT_EQ(status().silent, c.found ? 0 : 1) << c.name;
        if (!c.found) {
            EXPECT_NE(capture.joined().find("Sound: device 'nosuch' not found or not supported. Playing silently "
                                            "instead (device `dummy')."),
                      std::string::npos)
                << capture.joined();
            EXPECT_EQ(setting("Sound"), 1) << "sound goes on silently";
        }
    }
}

// The words of the "Available sound devices:" line.
std::vector<std::string> listed_devices(const std::string &log)
{
    const std::string key = "Available sound devices:";
    // The last such line is taken, as the captured log can hold the list of more than one
    // sound_init.
    size_t at = log.rfind(key);
    std::vector<std::string> names;
    if (at == std::string::npos) {
        return names;
    }
    size_t end = log.find('\n', at);
    std::string list = log.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    size_t pos = 0;
    // A name begins after a space and reaches to the next space or the end of the line, so " sdl
    // dummy" gives "sdl" and "dummy". Each search starts one place on, or it would find the same
    // space again.
    while ((pos = list.find(' ', pos)) != std::string::npos) {
        size_t next = list.find(' ', pos + 1);
        names.push_back(list.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1));
        pos = pos + 1;
    }
    return names;
}

// "dx" and "wmm" (the DirectSound and waveOut drivers the sound settings
// dialog writes) play through the first device, the host's own; other
// unknown names still play silently.
TEST_F(SoundCore, DirectSoundAndWaveOutNamesPlayThroughTheHostDevice)
{
    test::DebugCapture listing;
    sound_close();
    sound_init(PAL_CPS, PAL_CPF);
    std::vector<std::string> builtin = listed_devices(listing.joined());
    sound_register_device(&plain_device);
    // Which devices are built in depends on the build. If the list is empty, the registered "fake"
    // is the first device and takes the place of the host's own.
    std::string first = builtin.empty() ? "fake" : builtin[0];
    struct Case {
        const char *name;
        int found;
    } cases[] = {{"dx", 1}, {"WMM", 1}, {"wmm", 1}, {"dxx", 0}};
    for (const Case &c : cases) {
        sound_close();
        sound_init(PAL_CPS, PAL_CPF); // forgets what was said
        sound_register_device(&plain_device);
        ASSERT_EQ(resources_set_int("Sound", 1), 0);
        use_device(c.name);
        test::DebugCapture capture;
        EXPECT_EQ(sound_open(), 0) << c.name;
        std::string log = capture.joined();
        // Compares two truths: the "not found" text is absent exactly when the name should be
        // accepted. For "dxx" the text must be there.
        EXPECT_EQ(log.find(std::string("device '") + c.name + "' not found") == std::string::npos, c.found == 1)
            << c.name << ": " << log;
        if (c.found) {
            EXPECT_NE(log.find("device `" + first + "'"), std::string::npos) << c.name << ": " << log;
        }
    }
}

TEST_F(SoundCore, RegistryListsTheDevicesInOrderAndTheFirstIsTheDefault)
{
    test::DebugCapture capture;
    sound_init(PAL_CPS, PAL_CPF);
    std::vector<std::string> builtin = listed_devices(capture.joined());
    sound_register_device(&plain_device);
    sound_register_device(&host_device);
    // the host device, then the recording devices
    const char *order[] = {"sdl", "dummy", "fs", "speed", "dump", "wav", "voc", "iff", "aiff", "ffmpegaudio"};
    size_t k = 0;
    for (const std::string &name : builtin) {
        // k only moves forward, so the names in the log must follow the order of the table, while
        // names that this build lacks are skipped. A name that is unknown or comes too early
        // drives k to 10 and fails the check below.
        while (k < 10 && name != order[k]) {
            k++;
        }
        EXPECT_LT(k, 10u) << name << " out of order";
    }
    std::string first = builtin.empty() ? "fake" : builtin[0];
    // An empty name asks for the default, which must be the first entry of the registry.
    use_device("");
    capture.clear();
    sound_open();
    EXPECT_NE(capture.joined().find("device `" + first + "'"), std::string::npos) << capture.joined();

    // a full registry refuses more
    sound_close();
    // Static, so the tables and their names outlive the test body and are still valid when
    // TearDown closes the sound.
    static SoundDevice many[40];
    static char names[40][8];
    for (int i = 0; i < 40; i++) {
        snprintf(names[i], sizeof names[i], "d%d", i);
        many[i] = plain_device;
        many[i].name = names[i];
        sound_register_device(&many[i]);
    }
    EXPECT_NE(capture.joined().find("available sound devices exceed NUBOs storage"), std::string::npos);
    // The registry already holds the built-in devices and the two registered above; the seven from
    // SetUp went with the new sound_init. If there were room for 20 with 10 built in, 8 more would
    // fit: d7 is the last one found and d8 the first one refused.
    int fitted = SOUND_DEVICES_MAX - static_cast<int>(builtin.size()) - 2;
    struct Case {
        int index;
        int missing; // refused by the full registry: "dummy" plays instead
    } cases[] = {{0, 0}, {fitted - 1, 0}, {fitted, 1}};
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int("Sound", 1), 0);
        use_device(names[c.index]);
        EXPECT_EQ(sound_open(), 0) << names[c.index];
        EXPECT_EQ(status().silent, c.missing) << names[c.index];
        sound_close();
    }
}

// In the second case the playback device fails as well, so the core first falls back to "dummy"
// and only then meets the engine that will not start. Both paths must end with sound off and the
// engine states closed.
TEST_F(SoundCore, EngineFailuresSwitchSoundOff)
{
    struct Case {
        int init_result;
        int engine_init;
        const char *message;
    } cases[] = {
        {0, 0, "Sound: Cannot initialize SID engine"},
        // a failed playback device gives way to "dummy", whose engines fail the same
        {1, 0, "Sound: Cannot initialize SID engine"},
    };
    for (const Case &c : cases) {
        // The failure of the case before has set "Sound" to 0, and with sound off the open would
        // not get as far as the engine.
        ASSERT_EQ(resources_set_int("Sound", 1), 0);
        play.init_result = c.init_result;
        script.init_result = c.engine_init;
        test::DebugCapture capture;
        EXPECT_EQ(sound_open(), 1);
        EXPECT_NE(capture.joined().find(c.message), std::string::npos) << capture.joined();
        EXPECT_EQ(setting("Sound"), 0);
        EXPECT_EQ(status().is_open, 0);
        EXPECT_EQ(script.opens, script.closes) << "no engine state is left open";
        // while off nothing opens and chip reads fall back
        EXPECT_EQ(sound_chip_read(SID_OSC3, 0), -1);
        EXPECT_EQ(sound_flush(100), 0.0);
        EXPECT_EQ(status().is_open, 0);
    }
}

size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too. An empty
    // part would match at each position.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

// The frames a recording gets in 50 PAL frames: the same with a playback
// device that failed as with one that works.
TEST_F(SoundCore, FailedPlaybackDevicePlaysSilentlyAndTheRecordingGoesOn)
{
    struct Case {
        const char *device;
        int init_result;
        int force_speed; // the device's answer; -5 cannot be fed
        const char *message;
    } cases[] = {
        {"fake", 1, 0, "Sound: Initialization failed for device `fake'. Playing silently instead (device `dummy')."},
        {"fake", 0, -5, "Sound: Initialization failed for device `fake'. Playing silently instead (device `dummy')."},
        {"fakehost", 1, 0,
         "Sound: Initialization failed for device `fakehost'. Playing silently instead (device `dummy')."},
        {"nosuch", 0, 0, "Sound: device 'nosuch' not found or not supported. Playing silently instead (device "
                         "`dummy')."},
    };
    // the reference: a working playback device
    ASSERT_EQ(resources_set_string("SoundRecordDeviceName", "fakerec"), 0);
    ASSERT_EQ(sound_open(), 0);
    frames(50);
    sound_close();
    const std::vector<int16_t> reference = rec.written;
    // 50 x 19656 cycles at 985248 / 22050 cycles a sample, in whole fragments of 512
    ASSERT_EQ(reference.size(), 21504u);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        sound_close();
        sound_init(PAL_CPS, PAL_CPF); // forgets what was said
        for (const SoundDevice *d : {&plain_device, &host_device, &rec_device}) {
            sound_register_device(d);
        }
        play = FakeDevice{};
        rec = FakeDevice{};
        script = EngineScript{};
        play.init_result = c.init_result;
        play.force_speed = c.force_speed;
        // The same starting clock as in the reference run. The recording is compared sample by
        // sample, so both runs must place their samples at the same cycles.
        maincpu_clk = 1000;
        use_device(c.device);
        test::DebugCapture capture;
        ASSERT_EQ(sound_open(), 0);
        EXPECT_EQ(status().is_open, 1);
        EXPECT_EQ(status().silent, 1);
        EXPECT_EQ(status().sample_rate, 22050);
        EXPECT_EQ(setting("Sound"), 1);
        EXPECT_NE(capture.joined().find("Opened recording device `fakerec'"), std::string::npos);
        EXPECT_EQ(capture.joined().find("Opened device"), std::string::npos) << capture.joined();
        EXPECT_EQ(rec.speed, 22050);
        EXPECT_EQ(rec.fragsize, 512);
        EXPECT_EQ(rec.fragnr, 16);
        EXPECT_EQ(rec.channels, 1);
        // no delay: frame timing paces the emulation, as without sound
        EXPECT_EQ(frames(50), 0.0);
        EXPECT_EQ(rec.written, reference);
        EXPECT_EQ(play.written.size(), 0u);

        // a reopen tries the device again and says nothing new
        sound_request_close();
        // The close asked for above takes effect at a flush, which then opens again. Five frames
        // leave time for repeated messages, which the counts below would show.
        frames(5);
        EXPECT_EQ(status().silent, 1);
        EXPECT_EQ(count_of(capture.joined(), c.message), 1u) << capture.joined();
        EXPECT_EQ(count_of(capture.joined(), "Playing silently"), 1u) << capture.joined();

        // once a device played, a new failure is said again
        if (c.init_result != 0) {
            play.init_result = 0;
            sound_request_close();
            frames(1);
            EXPECT_EQ(status().silent, 0);
            play.init_result = 1;
            sound_request_close();
            frames(1);
            EXPECT_EQ(status().silent, 1);
            EXPECT_EQ(count_of(capture.joined(), c.message), 2u) << capture.joined();
        }
    }
}

int warp_setting;
// The setter of the stand-alone "WarpMode" setting: it stores the value where the resource table
// reads it and reports success with 0.
int set_warp(int value, void *param)
{
    (void)param;
    warp_setting = value;
    return 0;
}

TEST_F(SoundCore, SidPlayerWarpsForAChosenFileDeviceOnly)
{
    // frame pacing's setting, which this test binary lacks
    static const ResourceIntDecl warp[] = {
        {"WarpMode", 0, RES_EVENT_NONE, 0, &warp_setting, set_warp, nullptr},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(resources_register_int(warp), 0);
    // Sets the player mode for the scope and clears it in the destructor, so an ASSERT that leaves
    // the test early doesn't carry the mode into later tests.
    struct PlayerMode {
        PlayerMode() { sid_player_mode = 1; }
        ~PlayerMode() { sid_player_mode = 0; }
    } player_mode;
    ASSERT_EQ(resources_set_int("WarpMode", 0), 0);
    // The chosen device fails, so playback goes to the silent one. Nothing is written to a file
    // then, and running at full speed would only make the player race.
    play.init_result = 1;
    ASSERT_EQ(sound_open(), 0);
    EXPECT_EQ(status().silent, 1);
    EXPECT_EQ(setting("WarpMode"), 0) << "silent playback keeps the real speed";
    sound_close();
    play.init_result = 0;
    ASSERT_EQ(sound_open(), 0);
    // "fake" has no bufferspace and counts as a file device, which takes samples as fast as they
    // come, so here the player switches to warp.
    EXPECT_EQ(setting("WarpMode"), 1);
}

// Values outside their range are said, with the value used instead, once.
TEST_F(SoundCore, RefusedRateAndBufferLengthAreSaid)
{
    struct Case {
        int rate, buffer_ms;
        const char *message;
        int speed, fragnr;
    } cases[] = {
        {200000, 350, "sample rate 200000 Hz is out of range (8000-96000); using 22050 Hz.", 22050,
         16},
        {7999, 350, "sample rate 7999 Hz is out of range (8000-96000); using 22050 Hz.", 22050, 16},
        {22050, 5000, "buffer size 5000 ms is out of range (100-1000); using 350 ms.", 22050, 16},
        {22050, 50, "buffer size 50 ms is out of range (100-1000); using 350 ms.", 22050, 16},
        {44100, 100, nullptr, 44100, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.buffer_ms);
        sound_close();
        play = FakeDevice{};
        ASSERT_EQ(resources_set_int("SoundSampleRate", c.rate), 0);
        ASSERT_EQ(resources_set_int("SoundBufferSize", c.buffer_ms), 0);
        test::DebugCapture capture;
        ASSERT_EQ(sound_open(), 0);
        EXPECT_EQ(play.speed, c.speed);
        EXPECT_EQ(play.fragnr, c.fragnr);
        // The last case is within both ranges and checks that valid values produce no message.
        if (c.message == nullptr) {
            EXPECT_EQ(capture.joined().find("out of range"), std::string::npos) << capture.joined();
            continue;
        }
        EXPECT_EQ(count_of(capture.joined(), c.message), 1u) << capture.joined();
        // a reopen with the same value says nothing new
        sound_request_close();
        frames(1);
        // One init for the open and one for the reopen. This proves that the second open really
        // happened, so the single message below is not due to a missing reopen.
        EXPECT_EQ(play.inits, 2);
        EXPECT_EQ(count_of(capture.joined(), "out of range"), 1u) << capture.joined();
    }
}

// The request goes out with 2 channels and comes back with 1. Playback goes on in mono, yet both
// chips keep running and are mixed, so channels and sid_chips differ afterwards.
TEST_F(SoundCore, MonoDeviceForStereoLogsAndPlaysOneChannel)
{
    sid_stereo = 1;
    play.force_channels = 1;
    test::DebugCapture capture;
    ASSERT_EQ(sound_open(), 0);
    EXPECT_EQ(play.channels, 2);
    EXPECT_NE(capture.joined().find("sound device lacks stereo capability"), std::string::npos);
    EXPECT_EQ(status().channels, 1);
    EXPECT_EQ(status().sid_chips, 2);
}

// --- lazy and exact sample positions

TEST_F(SoundCore, VolumeWriteLandsAtItsSample)
{
    struct Case {
        int cps, cpf, rate;
    } timings[] = {{PAL_CPS, PAL_CPF, 22050}, {NTSC_CPS, NTSC_CPF, 44100}};
    // cycles after the open at which the volume is written
    const uint32_t times[] = {0, 1, 44, 45, 46, 1000, 19656, 19657, 3 * 19656 + 7, 123457};
    for (const Case &t : timings) {
        sound_close();
        sound_set_machine_parameter(t.cps, t.cpf);
        ASSERT_EQ(resources_set_int("SoundSampleRate", t.rate), 0);
        // The clock is set back for the second timing. This works because the stream takes its
        // start from the clock at the open, and the old stream was closed before.
        const uint32_t t0 = 5000;
        maincpu_clk = t0;
        ASSERT_EQ(sound_open(), 0);
        const double factor = static_cast<double>(t.cps) / t.rate;
        int volume = 0;
        for (uint32_t dt : times) {
            maincpu_clk = t0 + dt;
            // The volume changes with each store, so two stores in a row never carry the same
            // value.
            volume = (volume + 1) & 15;
            sound_chip_store(SID_MODE_VOL, static_cast<uint8_t>(volume), 0);
            ASSERT_FALSE(script.states[0]->stores.empty());
            // Worked with 44.68 cycles a sample: a store 44 cycles after the open still lands in
            // frame 0, one after 45 cycles in frame 1. No flush runs between the stores, so the
            // position must come from the clock alone.
            EXPECT_EQ(script.states[0]->stores.back().frame, static_cast<long>(std::floor(dt / factor)))
                << "rate " << t.rate << " dt " << dt;
            EXPECT_EQ(sound_sample_position(), 0) << "the stream is up to the clock";
        }
    }
}

// Writes 123 cycles apart are 2.75 samples apart, so each one is heard for at least two samples.
// Write 1 falls on sample 2 and write 2 on sample 5: samples 0 and 1 hold 0, samples 2 to 4 hold
// 1000, and 2000 starts at 5.
TEST_F(SoundCore, DigiWritesAreHeardAtTheirSamplesInTheStream)
{
    ASSERT_EQ(sound_open(), 0);
    const double factor = static_cast<double>(PAL_CPS) / 22050;
    // a volume write every 123 cycles, 8000 a second
    const uint32_t t0 = maincpu_clk;
    std::vector<long> expected_change;
    for (int i = 1; i <= 200; i++) {
        maincpu_clk = t0 + 123u * i;
        sound_chip_store(SID_MODE_VOL, static_cast<uint8_t>(i & 15), 0);
        expected_change.push_back(static_cast<long>(std::floor(123.0 * i / factor)));
    }
    // Three frames are 1319 samples, two whole fragments. The last write is due at sample 550, so
    // the comparison also covers a stretch where the volume stands still.
    maincpu_clk = t0 + 3 * PAL_CPF;
    sound_flush(100);
    ASSERT_GE(play.written.size(), 512u);
    // each sample holds the volume of the last write at or before it
    for (size_t s = 0; s < play.written.size(); s++) {
        int volume = 0;
        // expected_change[i] belongs to write number i + 1, since the writes count from 1. Hence
        // the volume taken here is (i + 1) & 15.
        for (int i = 0; i < 200 && expected_change[i] <= static_cast<long>(s); i++) {
            volume = (i + 1) & 15;
        }
        ASSERT_EQ(play.written[s], volume * 1000) << "sample " << s;
    }
}

TEST_F(SoundCore, ReadRunsTheChipAndGivesItsByte)
{
    ASSERT_EQ(sound_open(), 0);
    sound_chip_store(SID_FREQ_LO, 0x33, 0);
    maincpu_clk += 1000;
    EXPECT_EQ(sound_chip_read(SID_FREQ_LO, 0), 0x33 ^ 0x5a);
    // 1000 / 44.68 is 22.4, so the read must have run the chip for 22 frames first. A read that
    // left the chip behind would return an old oscillator or envelope value.
    EXPECT_EQ(script.states[0]->frames, static_cast<long>(1000 / (static_cast<double>(PAL_CPS) / 22050)));
    EXPECT_EQ(sound_chip_read(SID_FREQ_LO, 1), -1) << "no second chip";
}

TEST_F(SoundCore, CycleBasedEngineRunsByTheCycles)
{
    sid_engine_set_override(&cycle_engine, 1);
    ASSERT_EQ(sound_open(), 0);
    EXPECT_EQ(status().cycle_based, 1);
    const uint32_t t0 = maincpu_clk;
    maincpu_clk = t0 + 1005;
    sound_chip_store(SID_MODE_VOL, 5, 0);
    EXPECT_EQ(script.states[0]->stores.back().frame, 100);
    // a store one cycle before the chip's clock (the double store of a
    // read-modify-write) does not run the chip backwards
    maincpu_clk = t0 + 1004;
    sound_chip_store(SID_MODE_VOL, 6, 0);
    EXPECT_EQ(script.states[0]->stores.back().frame, 100);
    EXPECT_EQ(status().last_clk, t0 + 1005);
    // The engine kept 5 cycles of the first 1005. From there to 2000 are 995 more, together 1000,
    // so the counter goes from 100 to exactly 200. Running the store at 1004 as a new step would
    // upset this sum.
    maincpu_clk = t0 + 2000;
    sound_chip_store(SID_MODE_VOL, 7, 0);
    EXPECT_EQ(script.states[0]->stores.back().frame, 200);
}

TEST_F(SoundCore, TooManyPendingFramesSwitchSoundOff)
{
    struct Case {
        int cycle_based;
        const char *message;
    } cases[] = {{0, "Sound: Sound buffer overflow."}, {1, "Sound: Sound buffer overflow (cycle based)"}};
    for (const Case &c : cases) {
        // The overflow of the case before has switched the setting off.
        ASSERT_EQ(resources_set_int("Sound", 1), 0);
        SidEngine cycles = cycle_engine;
        sid_engine_set_override(c.cycle_based ? &cycles : &sample_engine, c.cycle_based);
        ASSERT_EQ(sound_open(), 0);
        test::DebugCapture capture;
        // more than 32768 frames without a flush
        maincpu_clk += c.cycle_based ? 10 * 32769 : static_cast<uint32_t>(32769 * (PAL_CPS / 22050.0)) + 1;
        // sound goes off; the read is the silently run engine's
        EXPECT_NE(sound_chip_read(SID_OSC3, 0), -1);
        EXPECT_NE(capture.joined().find(c.message), std::string::npos) << capture.joined();
        EXPECT_EQ(setting("Sound"), 0);
        EXPECT_EQ(status().is_open, 0);
        // A failure also drops the samples that were waiting; none of them may show up when sound
        // is switched on again.
        EXPECT_EQ(status().buffer_fill, 0);
        // The override was given the address of the local `cycles`. Handing back the static table
        // means no address of a dead variable is left behind when the loop goes on.
        sid_engine_set_override(&sample_engine, 0);
    }
}

// --- oversampling

int16_t ramp_sample(const ScriptedChip *state, long frame)
{
    (void)state;
    // A sawtooth from -10000 to 9999 that rises by 37 a frame. Neighbouring frames differ, so a
    // mean taken over the wrong group of frames does not match.
    return static_cast<int16_t>((frame * 37) % 20000 - 10000);
}

TEST_F(SoundCore, OversamplingRunsFasterAndWritesTheMean)
{
    script.sample = ramp_sample;
    for (int shift = 0; shift <= 3; shift++) {
        sound_close();
        play = FakeDevice{};
        ASSERT_EQ(resources_set_int("SoundOversample", shift), 0);
        ASSERT_EQ(sound_open(), 0);
        const int factor = 1 << shift;
        EXPECT_EQ(script.speed, 22050 * factor);
        EXPECT_DOUBLE_EQ(status().clk_factor, static_cast<double>(PAL_CPS) / 22050 / factor);
        frames(10);
        ASSERT_FALSE(play.written.empty()) << shift;
        for (size_t i = 0; i < play.written.size(); i++) {
            int sum = 0;
            for (int k = 0; k < factor; k++) {
                sum += ramp_sample(nullptr, static_cast<long>(i) * factor + k);
            }
            // The mean is a shift, which rounds down for negative sums where a division would
            // round towards zero. Frames 0 and 1 are -10000 and -9963; their sum -19963 shifted by
            // one is -9982, not -9981.
            ASSERT_EQ(play.written[i], sum >> shift) << "shift " << shift << " sample " << i;
        }
        EXPECT_EQ(play.written.size() % 512, 0u) << "whole fragments only";
    }
    test::DebugCapture capture;
    ASSERT_EQ(resources_set_int("SoundOversample", 5), 0);
    EXPECT_EQ(setting("SoundOversample"), 3);
    EXPECT_NE(capture.joined().find("Invalid oversampling factor 5.  Forcing 3."), std::string::npos);
}

// A cycle-based engine gets the device rate corrected by the speed instead of a multiple of it: at
// 200 percent it is told 22050 * 100 / 200 = 11025 Hz, as twice the cycles must fill the same
// second of output.
TEST_F(SoundCore, CycleBasedEngineIgnoresOversamplingAndFollowsTheSpeed)
{
    sid_engine_set_override(&cycle_engine, 1);
    ASSERT_EQ(resources_set_int("SoundOversample", 2), 0);
    sound_set_relative_speed(200);
    ASSERT_EQ(sound_open(), 0);
    EXPECT_EQ(status().oversample_factor, 1);
    EXPECT_EQ(script.speed, 22050 * 100 / 200);
}

// --- host devices: fill level, drains, too slow, delay

struct FillCase {
    int cycle_based;
    int mode;     // "SoundSpeedAdjustment"
    int speed;    // relative speed given to the flush
    int used;     // frames queued in the device
    double base;  // the factor before the fill term
    int fill_term; // the fill term applies
};

TEST_F(SoundCore, DeviceFillAdjustsTheClockFactor)
{
    // The whole buffer, 8192 frames. The device reports free space, so the cases give the queued
    // frames and the test sets play.space to bf minus them.
    const int bf = 512 * 16;
    const int n = 512;
    FillCase cases[] = {
        {0, 0, 100, 6314, 1.0, 1},  // (used + n) / bf near 5/6: about 1
        {0, 0, 100, bf / 2 - n, 1.0, 1},
        {0, 0, 150, bf - n, 1.5, 1},
        {0, 0, 0, 1000, 1.0, 1}, // no speed given: the base stays 1
        {0, 2, 150, bf / 2, 1.5, 0},
        {0, 2, 100, 1000, 1.0, 0},
        {0, 1, 100, bf / 2, 1.0 + 0.9 * (bf / 2) / bf, 1},
        {1, 0, 150, bf / 2, 1.5, 0},
        {1, 1, 80, bf / 3, 0.8, 0},
    };
    for (const FillCase &c : cases) {
        sound_close();
        play = FakeDevice{};
        SidEngine cycles = cycle_engine;
        sid_engine_set_override(c.cycle_based ? &cycles : &sample_engine, c.cycle_based);
        script.cycles_per_frame = 45;
        ASSERT_EQ(resources_set_int("SoundSpeedAdjustment", c.mode), 0);
        use_device("fakehost");
        ASSERT_EQ(sound_open(), 0);
        play.space = bf - c.used;
        // one fragment and a little
        maincpu_clk += static_cast<uint32_t>(600 * 45);
        // 27000 cycles are 604 samples at 44.68 cycles, or 600 at the script's 45. Either way this
        // is more than one fragment and less than two, so a single write of 512 is due.
        sound_flush(c.speed);
        // The fragment just written counts as queued, hence used + n. The term runs from 0.9 for
        // an empty buffer to 1.02 for a full one; a factor above 1 makes fewer samples for the
        // same cycles and so lets a full buffer shrink.
        double expected = c.base * (c.fill_term ? 0.9 + 0.12 * (c.used + n) / bf : 1.0);
        SoundStatus s = status();
        EXPECT_NEAR(s.speed_factor, expected, 1e-12)
            << "cycle " << c.cycle_based << " mode " << c.mode << " speed " << c.speed << " used " << c.used;
        EXPECT_NEAR(s.clk_factor, s.orig_clk_factor * expected, 1e-9);
        EXPECT_EQ(play.write_sizes.back(), n) << "one fragment";
        sid_engine_set_override(&sample_engine, 0);
    }
    // five sixths keep the factor
    EXPECT_DOUBLE_EQ(0.9 + 0.12 * 5.0 / 6.0, 1.0);
}

// The factor builds up from flush to flush here. Going from 0 to 4000 queued frames multiplies by
// 1.439, from 4000 to 4600 by 1.066 and from 4600 to 4300 by 0.967, while the last step has no
// change and leaves only the fill term.
TEST_F(SoundCore, AdjustingModeFollowsTheChangeOfTheFill)
{
    const int bf = 512 * 16;
    ASSERT_EQ(resources_set_int("SoundSpeedAdjustment", 1), 0);
    use_device("fakehost");
    ASSERT_EQ(sound_open(), 0);
    double factor = 1.0;
    int previous = 0;
    const int fills[] = {4000, 4600, 4300, 4300};
    for (int used : fills) {
        play.space = bf - used;
        play.write_sizes.clear();
        // A frame holds fewer samples than a fragment, and the factor shifts their number as well,
        // so frames are run until a write shows that the adjustment has taken place.
        while (play.write_sizes.empty()) {
            maincpu_clk += PAL_CPF;
            sound_flush(100);
        }
        factor *= 1.0 + 0.9 * (used - previous) / bf;
        factor *= 0.9 + 0.12 * (used + play.write_sizes.back()) / bf;
        previous = used;
        EXPECT_NEAR(status().speed_factor, factor, 1e-12) << used;
    }
}

// The open fills the device with whole fragments until one to two are left free: space / 512
// rounded down, minus one. For 8000 that is 15 - 1 = 14 fragments or 7168 frames, leaving 832. For
// 1000 it is 1 - 1 = 0, so nothing is written.
TEST_F(SoundCore, OpeningAHostDeviceLeavesOneToTwoFragmentsFree)
{
    struct Case {
        int space;
        size_t held;
    } cases[] = {{8192, 7680}, {8000, 7168}, {1000, 0}, {512, 0}, {1500, 512}};
    for (const Case &c : cases) {
        sound_close();
        play = FakeDevice{};
        play.space = c.space;
        use_device("fakehost");
        ASSERT_EQ(sound_open(), 0);
        EXPECT_EQ(play.written.size(), c.held) << c.space;
    }
}

TEST_F(SoundCore, DrainWritesTheLastFrameAndKeepsThePendingSamples)
{
    use_device("fakehost");
    sid_stereo = 1;
    ASSERT_EQ(sound_open(), 0);
    sound_chip_store(SID_MODE_VOL, 3, 0);
    sound_chip_store(SID_MODE_VOL, 4, 1);
    frames(2); // a fragment written, so the last frame is (3000, 4100)
    ASSERT_EQ(status().last_sample[0], 3000);
    ASSERT_EQ(status().last_sample[1], 4100);
    // The pending samples now hold 9000 on the first channel. If the drain wrote them instead of
    // repeating the last frame, the loop below would find 9000 where it expects 3000.
    sound_chip_store(SID_MODE_VOL, 9, 0);
    play.written.clear();
    play.space = 8192 - 100; // under one fragment queued
    maincpu_clk += PAL_CPF * 2;
    test::DebugCapture capture;
    EXPECT_EQ(sound_flush(100), 0.0);
    EXPECT_GE(status().buffer_fill, 512) << "the pending samples stay";
    EXPECT_NE(capture.joined().find("Buffer drained"), std::string::npos);
    // The device is filled up to one free fragment, 8192 - 512 = 7680 frames, and each frame has
    // two values, 15360 in all.
    ASSERT_EQ(play.written.size(), static_cast<size_t>(2 * (8192 - 512)));
    for (size_t i = 0; i < play.written.size(); i += 2) {
        ASSERT_EQ(play.written[i], 3000);
        ASSERT_EQ(play.written[i + 1], 4100);
    }
    EXPECT_EQ(status().is_open, 1);
}

// The fake clock stands still through the first drains, so they fall into one second, which is the
// condition for the suspension. It gives the device a rest without touching the "Sound" setting.
TEST_F(SoundCore, TwoDrainsInOneSecondSuspendSoundForItsTime)
{
    ASSERT_EQ(resources_set_int("SoundSuspendTime", 5), 0);
    use_device("fakehost");
    ASSERT_EQ(sound_open(), 0);
    play.space = 8192; // empty: every flush drains
    frames(2);
    test::DebugCapture capture;
    frames(2);
    EXPECT_NE(capture.joined().find("suspend, disabling sound for 5 secs (buffer overruns)"), std::string::npos)
        << capture.joined();
    frames(1);
    EXPECT_EQ(status().is_open, 0) << "closed for the time";
    EXPECT_EQ(setting("Sound"), 1) << "sound stays on";
    // the program's reads still run the engine, silently
    EXPECT_NE(sound_chip_read(SID_OSC3, 0), -1) << "the engine answers while suspended";
    EXPECT_EQ(status().is_open, 0) << "no device opens for the read";
    EXPECT_EQ(status().buffer_fill, 0) << "no samples while suspended";
    // Four of the five seconds have passed, so the flush must leave the device closed; the next
    // second completes the time.
    fake_seconds += 4;
    frames(1);
    EXPECT_EQ(status().is_open, 0);
    fake_seconds += 1;
    play.space = 4096;
    frames(1);
    EXPECT_EQ(status().is_open, 1) << "the first flush after the time reopens";
}

TEST_F(SoundCore, RunningTooSlowIsAFailureOrATimedSuspension)
{
    // a frame's samples do not fit into a 3-fragment buffer of 2-frame fragments
    struct Case {
        int suspend_time;
        int open_after;
        int sound_after;
    } cases[] = {{0, 0, 0}, {3, 0, 1}};
    for (const Case &c : cases) {
        sound_close();
        play = FakeDevice{};
        // The case without a suspend time is a failure and leaves "Sound" at 0, so it is switched
        // on again here.
        ASSERT_EQ(resources_set_int("Sound", 1), 0);
        ASSERT_EQ(resources_set_int("SoundSuspendTime", c.suspend_time), 0);
        use_device("fakehost");
        sound_set_machine_parameter(1000000, 250); // 4000 frames a second: 2-frame fragments
        ASSERT_EQ(resources_set_int("SoundSampleRate", 8000), 0);
        ASSERT_EQ(resources_set_int("SoundBufferSize", 100), 0);
        ASSERT_EQ(sound_open(), 0);
        // 8000 samples a second at 4000 frames a second are 2 samples a frame. 100 ms are 800
        // samples, so the buffer holds 400 of these small fragments. Against that, a frame of the
        // slow machine set below needs 8000 samples.
        ASSERT_EQ(status().fragment_size, 2);
        // now the machine says 1 frame a second; the fragments stay
        sound_set_machine_parameter(1000000, 1000000);
        play.space = 400;
        // 1000 cycles at 125 a sample are 8 samples, enough for the flush to have whole fragments
        // to write.
        maincpu_clk += 1000;
        test::DebugCapture capture;
        sound_flush(100);
        sound_flush(100);
        EXPECT_EQ(status().is_open, c.open_after) << c.suspend_time;
        EXPECT_EQ(setting("Sound"), c.sound_after) << c.suspend_time;
        std::string text = c.suspend_time ? "(running too slow)" : "Sound: running too slow.";
        EXPECT_NE(capture.joined().find(text), std::string::npos) << capture.joined();
        // Moves the clock well past the longest suspension in the table and into another second.
        fake_seconds += 10;
    }
}

TEST_F(SoundCore, BadBufferSpaceIsAFailure)
{
    use_device("fakehost");
    ASSERT_EQ(sound_open(), 0);
    // Set only after the open, which needs a believable answer of its own. A free space above 8192
    // can't be true, and the core must stop rather than compute a negative fill.
    play.space = 9000; // more than the buffer holds
    test::DebugCapture capture;
    frames(2);
    EXPECT_NE(capture.joined().find("fragment problems 9000 8192"), std::string::npos);
    EXPECT_NE(capture.joined().find("Sound: fragment problems."), std::string::npos);
    EXPECT_EQ(setting("Sound"), 0);
}

// The table shows when the flush returns a delay: the device has a bufferspace and the rate is not
// being adjusted, because the mode is 2 or the engine is cycle-based. Otherwise the result is 0.
TEST_F(SoundCore, DelayGoesToFramePacing)
{
    struct Case {
        const char *device;
        int cycle_based;
        int mode;
        int delay_given;
    } cases[] = {
        {"fakehost", 0, 2, 1}, {"fakehost", 1, 0, 1}, {"fakehost", 0, 0, 0},
        {"fakehost", 0, 1, 0}, {"fake", 0, 2, 0},     {"fake", 1, 2, 0},
    };
    for (const Case &c : cases) {
        sound_close();
        play = FakeDevice{};
        SidEngine cycles = cycle_engine;
        sid_engine_set_override(c.cycle_based ? &cycles : &sample_engine, c.cycle_based);
        script.cycles_per_frame = 45;
        ASSERT_EQ(resources_set_int("SoundSpeedAdjustment", c.mode), 0);
        use_device(c.device);
        ASSERT_EQ(sound_open(), 0);
        play.space = 3000;
        maincpu_clk += 700 * 45;
        double delay = sound_flush(100);
        int fill = status().buffer_fill;
        // The room left in the device after the write, less the samples still waiting, in seconds.
        // 31500 cycles make 704 samples; 512 are written and 192 wait, so the delay is (3000 - 512
        // - 192) / 22050 = 0.104 s.
        double expected = c.delay_given ? (3000.0 - 512 - fill) / 22050 : 0.0;
        EXPECT_DOUBLE_EQ(delay, expected) << c.device << " " << c.cycle_based << " " << c.mode;
        sid_engine_set_override(&sample_engine, 0);
    }
}

// --- warp, suspend and resume

TEST_F(SoundCore, WarpDropsTheSamplesOfAHostDeviceOnly)
{
    struct Case {
        const char *device;
        const char *recorder;
        int written;
    } cases[] = {{"fakehost", "", 0}, {"fakehost", "fakerec", 1}, {"fake", "", 1}};
    for (const Case &c : cases) {
        sound_close();
        play = FakeDevice{};
        use_device(c.device);
        ASSERT_EQ(resources_set_string("SoundRecordDeviceName", c.recorder), 0);
        ASSERT_EQ(sound_open(), 0);
        // Opening the host-like device has already written its filling, which must not count as
        // samples played in warp.
        play.written.clear();
        sound_set_warp_mode(1);
        EXPECT_EQ(status().warp_active, 1);
        // The speed 0 goes with warp: no target speed is given to the flush.
        frames(3, 0);
        EXPECT_EQ(!play.written.empty(), c.written != 0) << c.device << " " << c.recorder;
        if (!c.written) {
            EXPECT_EQ(status().buffer_fill, 0) << "emptied every frame";
        }
        // Warp is a state of the core and not of the device, so it has to be ended before the next
        // case.
        sound_set_warp_mode(0);
    }
}

// Where no device takes the samples the engine runs by the cycles without
// making them; the chip is where it would be either way, and a recording
// (also in warp) gets every sample.
TEST_F(SoundCore, UnheardSamplesAreNotMadeAndTheChipRunsOn)
{
    struct Case {
        const char *device;
        const char *recorder;
        int warp;
        int silent;
        // Set only for warp on a host device without a recorder: when warp ends, the same engines
        // are heard again. With "dummy" they stay unheard even after warp.
        int later_heard; // the samples of the same engines are heard again
    } cases[] = {
        {"fakehost", "", 1, 1, 1}, {"fakehost", "fakerec", 1, 0, 0}, {"fakehost", "", 0, 0, 0},
        {"dummy", "", 0, 1, 0},    {"dummy", "", 1, 1, 0},           {"dummy", "fakerec", 1, 0, 0},
        {"fake", "", 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.device) + " recorder '" + c.recorder + "' warp " + std::to_string(c.warp));
        sound_close();
        play = FakeDevice{};
        rec = FakeDevice{};
        sid_engine_set_override(&silent_engine, 1);
        use_device(c.device);
        ASSERT_EQ(resources_set_string("SoundRecordDeviceName", c.recorder), 0);
        ASSERT_EQ(sound_open(), 0);
        play.written.clear();
        sound_set_warp_mode(c.warp);
        frames(3, c.warp ? 0 : 100);
        maincpu_clk += 1234;
        sound_chip_store(SID_MODE_VOL, 3, 0);
        const ScriptedChip *chip = script.states[0];
        ASSERT_NE(chip, nullptr);
        // 3 * 19656 + 1234 are 60202 cycles, so the chip must stand at frame 6020 whichever way it
        // ran. A flush or store that lost part of a frame would show up here.
        EXPECT_EQ(chip->frames, (3 * PAL_CPF + 1234) / 10) << "the chip ran every cycle";
        EXPECT_EQ(chip->stores.back().frame, chip->frames);
        EXPECT_EQ(chip->silent_cycles > 0, c.silent != 0);
        if (c.silent) {
            EXPECT_EQ(chip->silent_cycles, 3 * PAL_CPF + 1234);
            EXPECT_EQ(chip->later_heard, c.later_heard);
            EXPECT_EQ(status().buffer_fill, 0);
        }
        if (*c.recorder) {
            // The recorder has the whole fragments and the buffer holds the rest, so together they
            // must equal the frames the chip made, warp or not.
            EXPECT_EQ(static_cast<long>(rec.written.size()) + status().buffer_fill, chip->frames)
                << "every sample reaches the recording";
        }
        sound_set_warp_mode(0);
        ASSERT_EQ(resources_set_string("SoundRecordDeviceName", ""), 0);
    }
    sid_engine_set_override(&sample_engine, 0);
}

// Warp ending inside a frame: the chip runs silently up to that cycle and
// the samples from then on are made; warp starting inside a frame: the
// samples up to that cycle are made (the flush drops them).
TEST_F(SoundCore, WarpEndsAndStartsInsideAFrameAtItsCycle)
{
    for (const SidEngine *engine : {&silent_engine, &cycle_engine}) {
        const int silent = engine == &silent_engine;
        SCOPED_TRACE(silent ? "engine runs silently" : "engine only makes samples");
        sound_close();
        play = FakeDevice{};
        sid_engine_set_override(engine, 1);
        use_device("fakehost");
        ASSERT_EQ(sound_open(), 0);
        sound_set_warp_mode(1);
        frames(2, 0);
        // Warp ends 5005 cycles into a frame. The chip has then run 44317 cycles in total, which
        // is frame 4431 with 7 cycles carried.
        maincpu_clk += 5005;
        sound_set_warp_mode(0);
        const ScriptedChip *chip = script.states[0];
        const long at_end = chip->frames;
        EXPECT_EQ(at_end, (2 * PAL_CPF + 5005) / 10) << "run up to the end of warp";
        const int owed_at_end = status().buffer_fill;
        // An engine without run_cycles had to make samples to move on. After two flushes that
        // dropped theirs, 2 carried cycles and 5005 new ones make 500 samples, which are still in
        // the buffer.
        EXPECT_EQ(owed_at_end, silent ? 0 : 500);
        play.written.clear();
        maincpu_clk += 2 * PAL_CPF;
        sound_flush(100);
        // Samples that were owed before warp ended are taken off, so both engines must account for
        // exactly the frames the chip ran since then.
        EXPECT_EQ(static_cast<long>(play.written.size()) + status().buffer_fill - owed_at_end, chip->frames - at_end)
            << "the samples from the end of warp on";
        // warp starts: what was due before it is made
        const int before = status().buffer_fill;
        const long frames_before = chip->frames;
        const int carry_before = chip->carry;
        maincpu_clk += 3003;
        sound_set_warp_mode(1);
        // The switch itself must run the chip up to its cycle. The carry is part of the sum: with
        // 9 cycles left over, 3003 more give 301 frames and not 300.
        EXPECT_EQ(chip->frames - frames_before, (carry_before + 3003) / 10);
        EXPECT_EQ(status().buffer_fill - before, chip->frames - frames_before);
        const int at_start = status().buffer_fill;
        const long frames_at_start = chip->frames;
        const int carry_at_start = chip->carry;
        maincpu_clk += 1000;
        sound_chip_store(SID_MODE_VOL, 4, 0);
        EXPECT_EQ(chip->frames - frames_at_start, (carry_at_start + 1000) / 10);
        // After the switch the silent engine adds nothing to the buffer, while the other one still
        // fills it and has to rely on the flush below to throw the samples away.
        EXPECT_EQ(status().buffer_fill - at_start, silent ? 0 : chip->frames - frames_at_start);
        sound_flush(0);
        EXPECT_EQ(status().buffer_fill, 0);
        sound_set_warp_mode(0);
    }
    sid_engine_set_override(&sample_engine, 0);
}

// With sound off the reads and stores run the chip silently, by the same
// cycles whether the engine can skip the samples or makes and drops them.
TEST_F(SoundCore, SoundOffRunsTheChipWithoutSamples)
{
    for (const SidEngine *engine : {&silent_engine, &cycle_engine}) {
        const int silent = engine == &silent_engine;
        SCOPED_TRACE(silent ? "engine runs silently" : "engine only makes samples");
        sound_close();
        sid_engine_set_override(engine, 1);
        ASSERT_EQ(resources_set_int("Sound", 0), 0);
        // With sound off the first read still gets an engine's answer, and from then on
        // script.states[0] holds the chip that is used. It is looked up after the read because
        // there may be no chip before.
        ASSERT_NE(sound_chip_read(SID_OSC3, 0), -1);
        const ScriptedChip *chip = script.states[0];
        ASSERT_NE(chip, nullptr);
        const long first = chip->frames;
        maincpu_clk += 20003;
        ASSERT_NE(sound_chip_read(SID_OSC3, 0), -1);
        maincpu_clk += 7;
        sound_chip_store(SID_MODE_VOL, 9, 0);
        // 20003 and 7 cycles come in two steps and make 20010, so 2001 frames. The 3 cycles left
        // by the first step must be kept for the second to complete a frame.
        EXPECT_EQ(chip->frames - first, 2001);
        EXPECT_EQ(chip->silent_cycles, silent ? 20010 : 0);
        EXPECT_EQ(chip->later_heard, 0) << "no sample of the quiet engines is ever heard";
        ASSERT_EQ(resources_set_int("Sound", 1), 0);
    }
    sid_engine_set_override(&sample_engine, 0);
}

// Both directions depend on the device's answer. The suspended state follows a successful suspend
// only, and after a failed resume it stays set, so that a later flush tries again.
TEST_F(SoundCore, SuspendPausesTheDeviceAndTheFlushResumesIt)
{
    use_device("fakehost");
    ASSERT_EQ(sound_open(), 0);
    sound_suspend();
    EXPECT_EQ(play.suspends, 1);
    EXPECT_EQ(status().suspended, 1);
    sound_suspend();
    EXPECT_EQ(play.suspends, 1) << "once";
    frames(1);
    EXPECT_EQ(play.resumes, 1);
    EXPECT_EQ(status().suspended, 0);
    // a device that fails to suspend keeps playing
    play.suspend_result = 1;
    sound_suspend();
    EXPECT_EQ(status().suspended, 0);
    // one that stays paused on resume is asked again next frame
    play.suspend_result = 0;
    play.resume_result = 1;
    sound_suspend();
    frames(1);
    EXPECT_EQ(status().suspended, 1);
    play.resume_result = 0;
    frames(1);
    EXPECT_EQ(status().suspended, 0);
}

TEST_F(SoundCore, FadingDeviceFadesTheLastFrameOutAndIn)
{
    use_device("fakefade");
    ASSERT_EQ(sound_open(), 0);
    sound_chip_store(SID_MODE_VOL, 8, 0);
    frames(2);
    ASSERT_EQ(status().last_sample[0], 8000);
    play.written.clear();
    sound_suspend();
    ASSERT_EQ(play.written.size(), 512u);
    // One fragment scales the last frame from full level down: value 0 is 8000 and value 511 is
    // 8000 / 512, cut to 15. The fade in runs the other way, from 0 up to 7984, so the level has
    // no jump at either end.
    for (int j = 0; j < 512; j++) {
        ASSERT_EQ(play.written[j], static_cast<int16_t>(8000 * (static_cast<double>(512 - j) / 512))) << j;
    }
    play.written.clear();
    sound_resume();
    ASSERT_EQ(play.written.size(), 512u);
    for (int j = 0; j < 512; j++) {
        ASSERT_EQ(play.written[j], static_cast<int16_t>(8000 * (static_cast<double>(j) / 512))) << j;
    }
}

// --- clock rebase, reset, snapshot

TEST_F(SoundCore, ClockRebaseKeepsTheSamplePosition)
{
    struct Case {
        int cycle_based;
        uint32_t start;
        uint32_t amount;
    } cases[] = {{0, 0x7f000000u, 0x7e000000u}, {0, 5000, 4000}, {1, 0x7f000000u, 0x7e000000u}};
    for (const Case &c : cases) {
        // The same steps run once without and once with the rebase, and the store at the end must
        // land on the same frame in both runs.
        for (int rebase = 0; rebase <= 1; rebase++) {
            sound_close();
            SidEngine cycles = cycle_engine;
            sid_engine_set_override(c.cycle_based ? &cycles : &sample_engine, c.cycle_based);
            maincpu_clk = c.start;
            ASSERT_EQ(sound_open(), 0);
            maincpu_clk += 10000;
            sound_chip_store(SID_MODE_VOL, 1, 0);
            maincpu_clk += 777;
            int position = sound_sample_position();
            if (rebase) {
                // The clock is lowered before the callback, so the core sees the new clock
                // together with the amount to take off its own marks. Doing one without the other
                // would look like a huge jump in time.
                maincpu_clk -= c.amount;
                sound_clk_overflow_callback(c.amount, nullptr);
                EXPECT_EQ(script.states[0]->rebased, c.amount);
                EXPECT_EQ(sound_sample_position(), position) << c.start;
            }
            maincpu_clk += 20000;
            sound_chip_store(SID_MODE_VOL, 2, 0);
            // 10000 + 777 + 20000 cycles have passed since the open. That is frame 688 at 44.68
            // cycles a sample, or 3077 for the engine that takes 10 cycles a frame.
            EXPECT_EQ(script.states[0]->stores.back().frame,
                      c.cycle_based ? 3077 : static_cast<long>((30777) / (PAL_CPS / 22050.0)))
                << c.cycle_based << " " << c.start << " rebase " << rebase;
        }
        sid_engine_set_override(&sample_engine, 0);
    }
}

// At the reset 111 samples wait in the buffer and 3000 cycles have not been run yet. Both are
// dropped: the buffer is emptied and the stream starts at the current clock.
TEST_F(SoundCore, ResetRestartsTheStreamAtTheClock)
{
    ASSERT_EQ(sound_open(), 0);
    maincpu_clk += 5000;
    sound_chip_store(SID_MODE_VOL, 1, 0);
    ASSERT_GT(status().buffer_fill, 0);
    maincpu_clk += 3000;
    sound_reset();
    EXPECT_EQ(status().buffer_fill, 0);
    EXPECT_EQ(script.states[0]->reset_clk, maincpu_clk);
    EXPECT_EQ(sound_sample_position(), 0);
    long before = script.states[0]->frames;
    sound_chip_store(SID_MODE_VOL, 2, 0);
    EXPECT_EQ(script.states[0]->frames, before) << "nothing owed for the time before the reset";
}

TEST_F(SoundCore, SnapshotPrepareRunsUpToNowAndFinishRestartsTheClock)
{
    ASSERT_EQ(sound_open(), 0);
    maincpu_clk += 4500;
    sound_snapshot_prepare();
    EXPECT_EQ(script.states[0]->frames, static_cast<long>(4500 / (PAL_CPS / 22050.0)));
    // Stands for the jump of the clock when a snapshot is loaded. Without the restart the next
    // access would owe 2238 samples for time that never ran.
    maincpu_clk += 100000;
    sound_snapshot_finish();
    EXPECT_EQ(status().last_clk, maincpu_clk);
    EXPECT_EQ(chip_of(sound_get_chip_state(0)), script.states[0]);
    EXPECT_EQ(sound_get_chip_state(1), nullptr);
}

// --- mixing

int16_t loud_sample(const ScriptedChip *state, long frame)
{
    (void)frame;
    // The register picks the sign, and two chips at 30000 add up to 60000, far beyond an int16_t.
    // A sum that wrapped around would change sign and be caught.
    return static_cast<int16_t>(state->regs[SID_FREQ_LO] ? -30000 : 30000);
}

TEST_F(SoundCore, TwoSidsOnOneChannelSaturate)
{
    script.sample = loud_sample;
    struct Case {
        uint8_t negative;
        int16_t expected;
    } cases[] = {{0, INT16_MAX}, {1, INT16_MIN}};
    for (const Case &c : cases) {
        sound_close();
        play = FakeDevice{};
        sid_stereo = 1;
        play.force_channels = 1;
        // Set in the shadow registers before the open, as engine_open copies them; the first
        // sample is loud already and the whole stream can be checked.
        sid_register_shadow(0)[SID_FREQ_LO] = c.negative;
        sid_register_shadow(1)[SID_FREQ_LO] = c.negative;
        ASSERT_EQ(sound_open(), 0);
        frames(2);
        ASSERT_FALSE(play.written.empty());
        for (int16_t v : play.written) {
            ASSERT_EQ(v, c.expected);
        }
        // The shadow registers outlive the sound core's open and close, so they are cleared for
        // the chips that later tests open.
        sid_register_shadow(0)[SID_FREQ_LO] = 0;
        sid_register_shadow(1)[SID_FREQ_LO] = 0;
    }
}

TEST_F(SoundCore, StereoKeepsTheChipsApart)
{
    sid_stereo = 1;
    ASSERT_EQ(sound_open(), 0);
    EXPECT_EQ(play.channels, 2);
    sound_chip_store(SID_MODE_VOL, 2, 0);
    sound_chip_store(SID_MODE_VOL, 5, 1);
    frames(2);
    // One fragment of 512 frames on two channels is 1024 values. The even places belong to chip 0
    // and the odd ones to chip 1, whose samples carry the extra 100.
    ASSERT_GE(play.written.size(), 1024u);
    EXPECT_EQ(play.written.size() % 2, 0u);
    size_t last = play.written.size() - 2;
    EXPECT_EQ(play.written[last], 2000);
    EXPECT_EQ(play.written[last + 1], 5100);
    EXPECT_EQ(sound_chip_read(SID_MODE_VOL, 1), 5 ^ 0x5a);
}

// The four registers 32 to 35 take the same value. With 0x10 the sum is 64 * 4 * 16 = 4096, which
// gives 7096 on top of volume 3. With 0xff it would be 65280 and is held at the int16_t limit.
TEST_F(SoundCore, DigimaxIsMixedInSaturatedAndOnlyWhenOn)
{
    struct Case {
        int enabled;
        int cycle_based;
        uint8_t dac;
        int volume;
        int16_t expected;
    } cases[] = {
        {0, 0, 0x80, 3, 3000},                   // off: nothing added
        {1, 0, 0x10, 3, 3000 + 64 * 4 * 0x10},   // on: 64 x the sum
        {1, 0, 0xff, 3, INT16_MAX},              // saturates
        {1, 1, 0xff, 3, 3000},                   // not with reSID
    };
    for (const Case &c : cases) {
        sound_close();
        play = FakeDevice{};
        digimax_enabled = c.enabled;
        SidEngine cycles = cycle_engine;
        sid_engine_set_override(c.cycle_based ? &cycles : &sample_engine, c.cycle_based);
        script.cycles_per_frame = 45;
        ASSERT_EQ(sound_open(), 0);
        sound_chip_store(SID_MODE_VOL, static_cast<uint8_t>(c.volume), 0);
        for (uint16_t r = 0; r < 4; r++) {
            sound_chip_store(static_cast<uint16_t>(32 + r), c.dac, 0);
        }
        // The byte comes back unchanged. The scripted engine would have answered with its
        // exclusive or, so this shows that the read did not go to the chip.
        EXPECT_EQ(sound_chip_read(33, 0), c.dac) << "the Digimax's register";
        frames(2);
        ASSERT_FALSE(play.written.empty());
        EXPECT_EQ(play.written.back(), c.expected) << c.enabled << " " << c.cycle_based << " " << int(c.dac);
        sid_engine_set_override(&sample_engine, 0);
    }
}

// --- the recording device

TEST_F(SoundCore, RecordingDeviceRules)
{
    struct Case {
        const char *name;
        int rec_init_result;
        int rec_force_channels;
        const char *message;
        int recording;     // it receives the samples
        // A name is cleared when the device can't be used as a recorder in this setup, and kept
        // when it is not found or has no init.
        int name_kept;     // "SoundRecordDeviceName" keeps its value
    } cases[] = {
        {"fakerec", 0, 0, "Opened recording device `fakerec'", 1, 1},
        {"FAKEREC", 0, 0, "Opened recording device `fakerec'", 1, 1},
        {"nosuch", 0, 0, "Recording device nosuch doesn't exist!", 0, 1},
        {"fake", 0, 0, "Recording device must be different from playback device", 0, 0},
        {"fakerechost", 0, 0, "Warning! Recording device fakerechost seems to be a realtime device!", 1, 1},
        {"fakerec", 1, 0, "Initialization failed for device `fakerec'.", 0, 0},
        {"fakerec", 0, 2, "The recording device doesn't support current sound parameters", 0, 0},
        {"fakenoinit", 0, 0, "", 0, 1},
    };
    for (const Case &c : cases) {
        sound_close();
        play = FakeDevice{};
        rec = FakeDevice{};
        rec.init_result = c.rec_init_result;
        rec.force_channels = c.rec_force_channels;
        ASSERT_EQ(resources_set_string("SoundRecordDeviceName", c.name), 0);
        ASSERT_EQ(resources_set_string("SoundRecordDeviceArg", "take1.wav"), 0);
        test::DebugCapture capture;
        ASSERT_EQ(sound_open(), 0) << c.name;
        // For the device without an init the expected text is empty, which is found in any log;
        // that case is checked by the samples and the name below.
        EXPECT_NE(capture.joined().find(c.message), std::string::npos) << c.name << ": " << capture.joined();
        EXPECT_EQ(status().is_open, 1) << "playback goes on";
        sound_chip_store(SID_MODE_VOL, 6, 0);
        frames(2);
        EXPECT_FALSE(play.written.empty());
        EXPECT_EQ(!rec.written.empty(), c.recording != 0) << c.name;
        if (c.recording) {
            EXPECT_EQ(rec.written, play.written);
            EXPECT_EQ(rec.arg, "take1.wav");
            EXPECT_EQ(rec.speed, play.speed);
            EXPECT_EQ(rec.fragsize, play.fragsize);
            EXPECT_EQ(rec.fragnr, play.fragnr);
            EXPECT_EQ(rec.channels, 1);
        }
        if (c.rec_force_channels) {
            // This recorder was initialised before its channel count turned out not to match, so
            // it has to be closed again although it never got a sample.
            EXPECT_EQ(rec.closes, 1);
        }
        const char *name = nullptr;
        ASSERT_EQ(resources_get_string("SoundRecordDeviceName", &name), 0);
        EXPECT_EQ(std::string(name), c.name_kept ? c.name : "") << c.name;
        EXPECT_EQ(setting("Sound"), 1);
    }
}

// A recording that stops unnoticed would be incomplete, so a failed write of the recorder ends
// sound in the same way as one of the playback device. The recorder is closed in both cases.
TEST_F(SoundCore, WriteFailureOfEitherDeviceSwitchesSoundOff)
{
    for (int which = 0; which < 2; which++) {
        sound_close();
        play = FakeDevice{};
        rec = FakeDevice{};
        ASSERT_EQ(resources_set_int("Sound", 1), 0);
        ASSERT_EQ(resources_set_string("SoundRecordDeviceName", "fakerec"), 0);
        ASSERT_EQ(sound_open(), 0);
        (which ? rec : play).write_result = 1;
        test::DebugCapture capture;
        frames(2);
        EXPECT_NE(capture.joined().find("Sound: write to sound device failed."), std::string::npos);
        EXPECT_EQ(setting("Sound"), 0);
        EXPECT_EQ(rec.closes, 1);
    }
}

// --- register dump

TEST_F(SoundCore, StoresReachTheDumpDeviceWithTheCyclesBetween)
{
    use_device("fakedump");
    ASSERT_EQ(sound_open(), 0);
    maincpu_clk += 100;
    sound_chip_store(24, 15, 0);
    maincpu_clk += 7;
    sound_chip_store(4, 0x41, 0);
    ASSERT_EQ(play.dumps.size(), 2u);
    EXPECT_EQ(play.dumps[0], "100 24 15");
    EXPECT_EQ(play.dumps[1], "7 4 65");
    // The flush hands the device a text with the engine's state, made by engine_dump, in addition
    // to the single stores.
    frames(1);
    ASSERT_FALSE(play.flushes.empty());
    EXPECT_EQ(play.flushes.back(), "#SID: vol 15\n");
    // a failing dump is a failure
    play.dump_result = 1;
    test::DebugCapture capture;
    sound_chip_store(4, 0x40, 0);
    EXPECT_NE(capture.joined().find("Sound: store to sounddevice failed."), std::string::npos);
    EXPECT_EQ(setting("Sound"), 0);
}

TEST_F(SoundCore, DumpDeviceRecordsBesidePlayback)
{
    ASSERT_EQ(resources_set_string("SoundRecordDeviceName", "fakerec"), 0);
    ASSERT_EQ(sound_open(), 0);
    maincpu_clk += 100;
    sound_chip_store(24, 15, 0);
    maincpu_clk += 50;
    sound_chip_store(24, 3, 0);
    // "fake" has no dump function and still plays, while the recorder gets the stores with the
    // same rule for the cycles.
    ASSERT_EQ(rec.dumps.size(), 2u);
    EXPECT_EQ(rec.dumps[0], "100 24 15");
    EXPECT_EQ(rec.dumps[1], "50 24 3");
}

// --- settings, options, requests

TEST_F(SoundCore, SettingsHaveTheirFactoryValuesAndRules)
{
    ASSERT_EQ(resources_set_defaults(), 0);
    struct Case {
        const char *name;
        int factory;
    } cases[] = {{"Sound", 1},           {"SoundSampleRate", 22050},     {"SoundBufferSize", 350},
                 {"SoundSuspendTime", 0}, {"SoundSpeedAdjustment", 0}, {"SoundOversample", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(setting(c.name), c.factory) << c.name;
    }
    const char *strings[] = {"SoundDeviceName", "SoundDeviceArg", "SoundRecordDeviceName", "SoundRecordDeviceArg"};
    for (const char *name : strings) {
        const char *value = nullptr;
        ASSERT_EQ(resources_get_string(name, &value), 0) << name;
        EXPECT_STREQ(value, "") << name;
    }
    // A negative time is taken as 0, which means no timed suspension; the setter still reports
    // success.
    ASSERT_EQ(resources_set_int("SoundSuspendTime", -3), 0);
    EXPECT_EQ(setting("SoundSuspendTime"), 0);
}

TEST_F(SoundCore, OptionsSetTheSettings)
{
    const char *args[] = {"nubo", "-soundrate", "44100", "-soundbufsize", "200", "-sounddev", "fakehost",
                          "-soundarg", "a1", "-soundrecdev", "fakerec", "-soundrecarg", "r1", "-soundsync", "2",
                          "+sound"};
    int argc = static_cast<int>(sizeof(args) / sizeof(args[0]));
    std::vector<char *> argv;
    for (const char *a : args) {
        // The parser wants writable pointers, but these lead to string literals and must not be
        // written through.
        argv.push_back(const_cast<char *>(a));
    }
    // Ends the array in the way of a real argv. argc was counted before and does not include it.
    argv.push_back(nullptr);
    ASSERT_EQ(cmdline_parse(&argc, argv.data()), 0);
    EXPECT_EQ(setting("SoundSampleRate"), 44100);
    EXPECT_EQ(setting("SoundBufferSize"), 200);
    EXPECT_EQ(setting("SoundSpeedAdjustment"), 2);
    EXPECT_EQ(setting("Sound"), 0);
    struct Text {
        const char *name;
        const char *value;
    } texts[] = {{"SoundDeviceName", "fakehost"},
                 {"SoundDeviceArg", "a1"},
                 {"SoundRecordDeviceName", "fakerec"},
                 {"SoundRecordDeviceArg", "r1"}};
    for (const Text &t : texts) {
        const char *value = nullptr;
        ASSERT_EQ(resources_get_string(t.name, &value), 0);
        EXPECT_STREQ(value, t.value) << t.name;
    }
    char *help = cmdline_options_text();
    // The text is copied before mem_free releases the allocated help, and a null result becomes an
    // empty string, so the searches below fail cleanly.
    std::string text = help ? help : "";
    mem_free(help);
    const char *descriptions[] = {"Enable sound playback",
                                  "Disable sound playback",
                                  "Set sound sample rate to <value> Hz",
                                  "Set sound buffer size to <value> msec",
                                  "Specify sound driver",
                                  "Specify initialization parameters for sound driver",
                                  "Specify recording sound driver",
                                  "Specify initialization parameters for recording sound driver",
                                  "Set sound speed adjustment (0: flexible, 1: adjusting, 2: exact)"};
    for (const char *d : descriptions) {
        EXPECT_NE(text.find(d), std::string::npos) << d;
    }
}

// Tells two kinds of request apart. A re-initialisation reaches the engine at the next flush while
// device and chip state stay open; a changed device setting or a close request closes the device,
// and the next flush opens it again.
TEST_F(SoundCore, DeviceSettingsReopenAtTheNextFlushAndEngineSettingsReinitialise)
{
    ASSERT_EQ(sound_open(), 0);
    frames(1);
    int inits = play.inits;
    sound_request_reinit();
    frames(1);
    EXPECT_EQ(play.inits, inits) << "a re-initialisation keeps the device";
    EXPECT_EQ(script.closes, 0);
    ASSERT_EQ(resources_set_int("SoundBufferSize", 500), 0);
    frames(1);
    EXPECT_EQ(play.inits, inits + 1) << "reopened";
    EXPECT_EQ(play.closes, 1);
    sound_request_close();
    frames(1);
    EXPECT_EQ(play.inits, inits + 2);
    // Switching sound off also takes effect by the next flush, and the chip states opened over the
    // whole test must by then have been closed as often.
    ASSERT_EQ(resources_set_int("Sound", 0), 0);
    frames(1);
    EXPECT_EQ(status().is_open, 0);
    EXPECT_EQ(script.opens, script.closes);
}

} // namespace
