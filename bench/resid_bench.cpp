// CPU time of the reSID engine per emulated second at 44100 Hz, for each
// sampling method, with one and with two SIDs (interleaved into one buffer,
// as the sound core runs them). Each chip plays three voices (sawtooth,
// pulse, noise) through the filter on a PAL clock, run one video frame's
// cycles at a time. Prints milliseconds of CPU time per emulated second and
// the multiple of real time. An optional argument sets the emulated seconds.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/log.h"
#include "core/resources.h"
#include "sound/sid/resid.h"
#include "sound/sid/sid-engine.h"

namespace {

constexpr int PAL_CLOCK = 985248;
constexpr int PAL_FRAME_CYCLES = 19656;
constexpr int RATE = 44100;

int filters = 1, model = 0, sampling = 0, passband = 90, gain = 97;

int store_setting(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

bool set_up(void)
{
    log_close_all();
    if (resources_init("C128") < 0) {
        return false;
    }
    static const ResourceIntDecl sid_settings[] = {
        {"SidFilters", 1, RES_EVENT_NONE, 0, &filters, store_setting, &filters},
        {"SidModel", 0, RES_EVENT_NONE, 0, &model, store_setting, &model},
        {"SidResidSampling", 0, RES_EVENT_NONE, 0, &sampling, store_setting, &sampling},
        {"SidResidPassband", 90, RES_EVENT_NONE, 0, &passband, store_setting, &passband},
        {"SidResidGain", 97, RES_EVENT_NONE, 0, &gain, store_setting, &gain},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    return resources_register_int(sid_settings) == 0 && resources_set_defaults() == 0;
}

double cpu_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void play_three_voices(SidEngineState *s, int detune)
{
    static const uint8_t writes[][2] = {
        {0x00, 0x00}, {0x01, 0x1c}, {0x05, 0x09}, {0x06, 0xf0}, {0x04, 0x21}, // sawtooth
        {0x07, 0x00}, {0x08, 0x0e}, {0x0a, 0x08}, {0x0c, 0x00}, {0x0d, 0xf0}, {0x0b, 0x41}, // pulse
        {0x0e, 0x00}, {0x0f, 0x30}, {0x13, 0x0a}, {0x14, 0x00}, {0x12, 0x81}, // noise
        {0x15, 0x03}, {0x16, 0x40}, {0x17, 0xf3}, {0x18, 0x1f}, // low pass on voices 1, 2
    };
    for (const auto &w : writes) {
        resid_engine.store(s, w[0], w[0] == 0x01 ? static_cast<uint8_t>(w[1] + detune) : w[1]);
    }
}

// CPU seconds for that many emulated seconds; -1 when the engine would not
// initialise.
double run_case(int method, int chips, int seconds)
{
    sampling = method;
    uint8_t registers[32] = {};
    SidEngineState *states[2] = {};
    for (int c = 0; c < chips; c++) {
        states[c] = resid_engine.open(registers);
        if (states[c] == nullptr || resid_engine.init(states[c], RATE, PAL_CLOCK) != 1) {
            for (SidEngineState *s : states) {
                if (s != nullptr) {
                    resid_engine.close(s);
                }
            }
            return -1.0;
        }
        play_three_voices(states[c], c * 3);
    }
    std::vector<int16_t> buffer(2 * 4096);
    int frames = seconds * PAL_CLOCK / PAL_FRAME_CYCLES;
    long checksum = 0;
    double start = cpu_seconds();
    for (int f = 0; f < frames; f++) {
        for (int c = 0; c < chips; c++) {
            int delta = PAL_FRAME_CYCLES;
            while (delta > 0) {
                int n = resid_engine.calculate_samples(states[c], buffer.data() + c, 4096, chips, &delta);
                checksum += n > 0 ? buffer[static_cast<size_t>((n - 1) * chips + c)] : 0;
            }
        }
    }
    double spent = cpu_seconds() - start;
    for (int c = 0; c < chips; c++) {
        resid_engine.close(states[c]);
    }
    // keeps the samples alive for the optimiser
    if (checksum == 0x7fffffff) {
        printf("!");
    }
    return spent;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 5;
    if (seconds <= 0) {
        seconds = 5;
    }
    if (!resid_engine_available()) {
        printf("resid_bench: built without libresid-builder, nothing to measure\n");
        return 0;
    }
    if (!set_up()) {
        fprintf(stderr, "resid_bench: set-up failed\n");
        return 1;
    }
    static const char *const names[] = {"fast", "interpolating", "resampling", "fast resampling"};
    printf("reSID at %d Hz, PAL clock, %d emulated seconds per case\n", RATE, seconds);
    printf("%-16s %5s %12s %12s\n", "method", "SIDs", "ms/emul. s", "x real time");
    for (int method = 0; method < 4; method++) {
        for (int chips = 1; chips <= 2; chips++) {
            double spent = run_case(method, chips, seconds);
            if (spent < 0.0) {
                printf("%-16s %5d %12s\n", names[method], chips, "refused");
                continue;
            }
            double ms = spent * 1000.0 / seconds;
            printf("%-16s %5d %12.2f %12.1f\n", names[method], chips, ms, ms > 0.0 ? 1000.0 / ms : 0.0);
        }
    }
    resources_shutdown();
    return 0;
}
