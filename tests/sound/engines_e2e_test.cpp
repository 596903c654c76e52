// Both SID engines end to end: the whole machine booted from the test ROM
// set runs a program from RAM that sets one voice to a tone at full volume
// and loops; the sound core plays it to the "wav" device (as the playback
// device, or as the recording device beside "dummy") for one emulated
// second. The file read back has the tone's pitch, f = reg x clock / 2^24,
// found by a Goertzel search and by counting zero crossings, and a level
// well above silence, for FastSID and for each reSID sampling method.
// A recording beside a playback device that fails to open is as long as
// one beside "dummy", and sox reads it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "sound/sid/resid.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

namespace {

constexpr double PAL_CLOCK = 985248.0;
constexpr uint32_t PAL_FRAME = 19656;
constexpr int RATE = 44100;
constexpr uint16_t MAGIC = 0x0380; // the test KERNAL jumps to the program found here
constexpr uint16_t PROGRAM = 0x2000;

// --- the WAV file

struct Wav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    uint32_t riff_size = 0;
    std::vector<int16_t> samples;
};

uint32_t le32(const std::string &b, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--) {
        value = value << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    }
    return value;
}
uint16_t le16(const std::string &b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Walks the chunks, every length checked; false without a PCM format and data.
bool parse_wav(const std::string &b, Wav *wav)
{
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        return false;
    }
    wav->riff_size = le32(b, 4);
    bool have_format = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = le32(b, at + 4);
        if (size > b.size() - at - 8) {
            return false;
        }
        if (id == "fmt " && size >= 16) {
            if (le16(b, at + 8) != 1) {
                return false;
            }
            wav->channels = le16(b, at + 10);
            wav->rate = static_cast<int>(le32(b, at + 12));
            wav->bits = le16(b, at + 22);
            have_format = true;
        } else if (id == "data" && have_format) {
            wav->samples.resize(size / 2);
            for (size_t i = 0; i < wav->samples.size(); i++) {
                wav->samples[i] = static_cast<int16_t>(le16(b, at + 8 + 2 * i));
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// --- measuring the tone

std::vector<double> without_dc(const std::vector<int16_t> &in, size_t first)
{
    double mean = 0.0;
    for (size_t i = first; i < in.size(); i++) {
        mean += in[i];
    }
    mean /= static_cast<double>(in.size() - first);
    std::vector<double> out;
    for (size_t i = first; i < in.size(); i++) {
        out.push_back(in[i] - mean);
    }
    return out;
}

double rms(const std::vector<double> &x)
{
    double sum = 0.0;
    for (double v : x) {
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Power of one frequency over the whole signal (Goertzel).
double goertzel_power(const std::vector<double> &x, double freq, double rate)
{
    const double coeff = 2.0 * std::cos(2.0 * M_PI * freq / rate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (double v : x) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The strongest frequency between 40 Hz and 5 kHz: a search in steps of
// 0.5 %, then in steps of 0.02 % around the best step.
double goertzel_pitch(const std::vector<double> &x, double rate)
{
    double best = 0.0;
    double best_power = -1.0;
    for (double f = 40.0; f < 5000.0; f *= 1.005) {
        const double p = goertzel_power(x, f, rate);
        if (p > best_power) {
            best_power = p;
            best = f;
        }
    }
    const double coarse = best;
    for (double f = coarse / 1.006; f < coarse * 1.006; f *= 1.0002) {
        const double p = goertzel_power(x, f, rate);
        if (p > best_power) {
            best_power = p;
            best = f;
        }
    }
    return best;
}

// Rising crossings of zero with a hysteresis of a quarter of the level,
// over the whole periods between the first and the last.
double crossing_pitch(const std::vector<double> &x, double rate)
{
    const double band = rms(x) * 0.25;
    bool low = false;
    long first = -1;
    long last = -1;
    long crossings = 0;
    for (size_t i = 0; i < x.size(); i++) {
        if (x[i] < -band) {
            low = true;
        } else if (low && x[i] > 0.0) {
            low = false;
            if (first < 0) {
                first = static_cast<long>(i);
            } else {
                crossings++;
            }
            last = static_cast<long>(i);
        }
    }
    return crossings > 0 ? crossings * rate / static_cast<double>(last - first) : 0.0;
}

// --- the machine

enum class Route { PLAYBACK, RECORDING };

struct Case {
    const char *name;
    int engine;   // "SidEngine"
    int sampling; // "SidResidSampling"
    int voice;    // 0-2
    uint16_t freq;
    uint8_t control; // waveform with the gate bit
    Route route;
};

std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

// The voice at full volume, attack 0 and sustain 15, gate on; then a loop.
void load_program(const Case &c)
{
    const uint8_t base = static_cast<uint8_t>(7 * c.voice);
    const uint8_t program[] = {
        0xa9, 0x0f, 0x8d, 0x18, 0xd4,                           // LDA #$0F, STA $D418
        0xa9, static_cast<uint8_t>(c.freq & 0xff), 0x8d, base, 0xd4, // frequency low
        0xa9, static_cast<uint8_t>(c.freq >> 8), 0x8d, static_cast<uint8_t>(base + 1), 0xd4,
        0xa9, 0x00, 0x8d, static_cast<uint8_t>(base + 2), 0xd4, // pulse width $800
        0xa9, 0x08, 0x8d, static_cast<uint8_t>(base + 3), 0xd4,
        0xa9, 0x00, 0x8d, static_cast<uint8_t>(base + 5), 0xd4, // attack 0, decay 0
        0xa9, 0xf0, 0x8d, static_cast<uint8_t>(base + 6), 0xd4, // sustain 15, release 0
        0xa9, c.control, 0x8d, static_cast<uint8_t>(base + 4), 0xd4,
        0xe6, 0x30,       // loop: INC $30
        0x4c, 0x28, 0x20, //   JMP loop
    };
    static_assert(sizeof program == 0x2d, "the loop's address is in the program");
    memcpy(c128mem_ram + PROGRAM, program, sizeof program);
    memcpy(c128mem_ram + MAGIC, "NTPG", 4);
    c128mem_ram[MAGIC + 4] = PROGRAM & 0xff;
    c128mem_ram[MAGIC + 5] = PROGRAM >> 8;
}

// Runs the machine from its reset for a number of cycles; the frame end
// may rebase the clock by whole frames.
void run_cycles(uint64_t cycles)
{
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    uint64_t done = 0;
    while (done < cycles) {
        const uint32_t at = maincpu_clk;
        maincpu_run_passes(100);
        uint32_t now = maincpu_clk;
        if (now < at) {
            now += ((at - now) / PAL_FRAME + 1) * PAL_FRAME;
        }
        done += now - at;
    }
}

// The whole machine in warp mode, over the test ROM set.
class MachineSound {
protected:
    static void set_up(void)
    {
        test::WholeMachine::register_all();
        ASSERT_EQ(resources_set_int("WarpMode", 1), 0);
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
    }
    static void tear_down(void)
    {
        sound_close();
        test::WholeMachine::shut_down();
    }
};

class EnginesEndToEnd : public ::testing::TestWithParam<Case>, protected MachineSound {
protected:
    void SetUp() override { set_up(); }
    void TearDown() override { tear_down(); }

    test::TempDir dir_;
};

TEST_P(EnginesEndToEnd, WavFileHasTheVoicesPitchAndLevel)
{
    const Case &c = GetParam();
    if (c.engine == SID_ENGINE_RESID && !resid_engine_available()) {
        GTEST_SKIP() << "built without reSID";
    }
    const std::string file = dir_.file("tone.wav");
    ASSERT_EQ(resources_set_int("SoundSampleRate", RATE), 0);
    ASSERT_EQ(resources_set_int("SidEngine", c.engine), 0);
    ASSERT_EQ(resources_set_int("SidResidSampling", c.sampling), 0);
    ASSERT_EQ(resources_set_int("SidModel", 0), 0);
    if (c.route == Route::PLAYBACK) {
        ASSERT_EQ(resources_set_string("SoundDeviceName", "wav"), 0);
        ASSERT_EQ(resources_set_string("SoundDeviceArg", file.c_str()), 0);
    } else {
        ASSERT_EQ(resources_set_string("SoundDeviceName", "dummy"), 0);
        ASSERT_EQ(resources_set_string("SoundRecordDeviceName", "wav"), 0);
        ASSERT_EQ(resources_set_string("SoundRecordDeviceArg", file.c_str()), 0);
    }
    load_program(c);

    const uint64_t cycles = static_cast<uint64_t>(PAL_CLOCK);
    run_cycles(cycles);
    const uint16_t pc = static_cast<uint16_t>(maincpu_regs.pc);
    EXPECT_TRUE(pc >= PROGRAM + 0x28 && pc < PROGRAM + 0x2d) << "PC $" << std::hex << pc;
    SoundStatus status{};
    sound_get_status(&status);
    EXPECT_EQ(status.is_open, 1);
    EXPECT_EQ(status.cycle_based, c.engine == SID_ENGINE_RESID ? 1 : 0);
    sound_close();

    Wav wav;
    ASSERT_TRUE(parse_wav(test::read_file(file), &wav)) << "a complete WAV file at " << file;
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    ASSERT_EQ(wav.rate, RATE);
    EXPECT_EQ(wav.riff_size, 36 + 2 * wav.samples.size());
    // whole fragments of one second's samples are written
    const double seconds = static_cast<double>(cycles) / PAL_CLOCK;
    EXPECT_LE(wav.samples.size(), static_cast<size_t>(seconds * RATE) + 1);
    ASSERT_GE(wav.samples.size(), static_cast<size_t>(seconds * RATE * 0.9));

    // the program sets the voice at once; a tenth of a second settles the filters
    const std::vector<double> tone = without_dc(wav.samples, RATE / 10);
    const double expected = c.freq * PAL_CLOCK / (1 << 24);
    EXPECT_NEAR(goertzel_pitch(tone, RATE), expected, expected * 0.01);
    EXPECT_NEAR(crossing_pitch(tone, RATE), expected, expected * 0.01);
    EXPECT_GT(rms(tone), 1000.0);
}

const Case cases[] = {
    // at PAL: 0x1d45 440.0 Hz, 0x0e6b 216.8 Hz, 0x2710 587.3 Hz, 0x4000 962.2 Hz
    {"FastSidSawtooth", SID_ENGINE_FASTSID, 0, 0, 0x1d45, 0x21, Route::PLAYBACK},
    {"FastSidPulseRecorded", SID_ENGINE_FASTSID, 0, 2, 0x4000, 0x41, Route::RECORDING},
    {"FastSidTriangle", SID_ENGINE_FASTSID, 0, 1, 0x0e6b, 0x11, Route::PLAYBACK},
    {"ResidFastSawtooth", SID_ENGINE_RESID, 0, 0, 0x1d45, 0x21, Route::PLAYBACK},
    {"ResidFastPulseRecorded", SID_ENGINE_RESID, 0, 2, 0x4000, 0x41, Route::RECORDING},
    {"ResidInterpolateSawtooth", SID_ENGINE_RESID, 1, 0, 0x1d45, 0x21, Route::PLAYBACK},
    {"ResidInterpolateTriangle", SID_ENGINE_RESID, 1, 1, 0x2710, 0x11, Route::RECORDING},
    {"ResidResampleInterpolateSawtooth", SID_ENGINE_RESID, 2, 0, 0x1d45, 0x21, Route::PLAYBACK},
    {"ResidResampleInterpolatePulse", SID_ENGINE_RESID, 2, 2, 0x0e6b, 0x41, Route::RECORDING},
    {"ResidResampleFastSawtooth", SID_ENGINE_RESID, 3, 0, 0x1d45, 0x21, Route::PLAYBACK},
    {"ResidResampleFastTriangle", SID_ENGINE_RESID, 3, 1, 0x4000, 0x11, Route::RECORDING},
};

INSTANTIATE_TEST_SUITE_P(Engines, EnginesEndToEnd, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// --- a recording while the playback device fails

long soxi_number(const char *option, const std::string &path)
{
    test::RunResult r = test::run_program({"soxi", option, path});
    EXPECT_EQ(r.status, 0) << "soxi " << option << " " << path << ": " << r.err;
    return strtol(r.out.c_str(), nullptr, 10);
}

std::string soxi_text(const char *option, const std::string &path)
{
    test::RunResult r = test::run_program({"soxi", option, path});
    EXPECT_EQ(r.status, 0) << "soxi " << option << " " << path << ": " << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

class RecordingBesideFailedPlayback : public ::testing::Test, protected MachineSound {
protected:
    void SetUp() override { set_up(); }
    void TearDown() override { tear_down(); }

    // One emulated second of the tone, recorded to a WAV file beside the
    // playback device; its length in frames.
    long record(const char *device, const std::string &file)
    {
        EXPECT_EQ(resources_set_int("SoundSampleRate", RATE), 0);
        EXPECT_EQ(resources_set_int("SidEngine", SID_ENGINE_FASTSID), 0);
        EXPECT_EQ(resources_set_string("SoundDeviceName", device), 0);
        EXPECT_EQ(resources_set_string("SoundRecordDeviceName", "wav"), 0);
        EXPECT_EQ(resources_set_string("SoundRecordDeviceArg", file.c_str()), 0);
        load_program({"tone", SID_ENGINE_FASTSID, 0, 0, 0x1d45, 0x21, Route::RECORDING});
        run_cycles(static_cast<uint64_t>(PAL_CLOCK));
        SoundStatus status{};
        sound_get_status(&status);
        EXPECT_EQ(status.is_open, 1);
        silent_ = status.silent;
        sound_close();
        Wav wav;
        EXPECT_TRUE(parse_wav(test::read_file(file), &wav)) << "a complete WAV file at " << file;
        return static_cast<long>(wav.samples.size());
    }

    test::TempDir dir_;
    int silent_ = -1;
};

TEST_F(RecordingBesideFailedPlayback, SoxReadsAWavFileAsLongAsBesideDummy)
{
    if (!test::program_on_path("soxi")) {
        GTEST_SKIP() << "soxi is not installed (scripts/install-deps.sh installs sox)";
    }
    struct Case {
        const char *device;
        const char *sdl_driver;
        const char *message;
    } cases[] = {
        {"sdl", "no-such-driver", "Initialization failed for device `sdl'. Playing silently instead (device `dummy')."},
        {"sdl", "dummy", "Initialization failed for device `sdl'. Playing silently instead (device `dummy')."},
        {"nosuch", "no-such-driver",
         "device 'nosuch' not found or not supported. Playing silently instead (device `dummy')."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.device) + " on " + c.sdl_driver);
        // the reference beside "dummy" by name (which also ends what an
        // earlier case said)
        const long reference = record("dummy", dir_.file("reference.wav"));
        EXPECT_EQ(silent_, 0);
        // whole fragments of one second's samples
        EXPECT_LE(reference, static_cast<long>(RATE) + 1);
        ASSERT_GE(reference, static_cast<long>(RATE * 0.9));

        test::ScopedEnv driver("SDL_AUDIODRIVER", c.sdl_driver);
        const std::string file = dir_.file(std::string(c.device) + "-" + c.sdl_driver + ".wav");
        test::DebugCapture capture;
        const long frames = record(c.device, file);
        EXPECT_EQ(silent_, 1);
        EXPECT_EQ(frames, reference);
        EXPECT_EQ(count_of(capture.joined(), c.message), 1u) << capture.joined();
        EXPECT_EQ(count_of(capture.joined(), "Playing silently"), 1u) << capture.joined();

        EXPECT_EQ(soxi_text("-t", file), "wav");
        EXPECT_EQ(soxi_number("-r", file), RATE);
        EXPECT_EQ(soxi_number("-c", file), 1);
        EXPECT_EQ(soxi_number("-b", file), 16);
        EXPECT_EQ(soxi_number("-s", file), reference);
        const double seconds = strtod(soxi_text("-D", file).c_str(), nullptr);
        EXPECT_NEAR(seconds, static_cast<double>(reference) / RATE, 0.001);
    }
}

} // namespace
