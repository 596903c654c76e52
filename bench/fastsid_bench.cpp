// FastSID speed: CPU time per emulated second at 44100 Hz, for one and two
// chips, with the filter model off and on. Three voices play (sawtooth,
// pulse, triangle with ring modulation), one of them through the filter,
// and a player-like store per voice and frame changes the pitch, so the
// voice set-up runs as often as a tune makes it. Samples are computed in
// frame-sized slices (882 frames at 50 Hz), as the sound core asks for
// them. An optional argument sets the emulated seconds (default 20).

#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/resources.h"
#include "sound/sid/fastsid.h"

namespace {

constexpr int RATE = 44100;
constexpr int PAL_CLOCK = 985248;
constexpr int FRAME_SAMPLES = RATE / 50;

int filters_setting;
int model_setting;
int set_setting(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

double cpu_seconds(void)
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void start_tune(SidEngineState *s)
{
    static const uint8_t regs[][2] = {
        {0x00, 0x00}, {0x01, 0x1c}, {0x05, 0x09}, {0x06, 0xa8}, {0x04, 0x21},                // saw
        {0x07, 0x00}, {0x08, 0x0e}, {0x09, 0x00}, {0x0a, 0x08}, {0x0c, 0x00}, {0x0d, 0xf0},  // pulse
        {0x0b, 0x41},
        {0x0e, 0x00}, {0x0f, 0x39}, {0x13, 0x22}, {0x14, 0x8a}, {0x12, 0x15},                // ring triangle
        {0x15, 0x03}, {0x16, 0x60}, {0x17, 0xa2}, {0x18, 0x1f},                              // filter voice 2
    };
    for (const auto &r : regs) {
        fastsid_engine.store(s, r[0], r[1]);
    }
}

double run_case(int chips, int filters, int seconds, int64_t *checksum)
{
    resources_set_int("SidFilters", filters);
    resources_set_int("SidModel", 0);
    uint8_t shadow[32] = {};
    SidEngineState *state[2] = {};
    for (int c = 0; c < chips; c++) {
        state[c] = fastsid_engine.open(shadow);
        if (!state[c] || !fastsid_engine.init(state[c], RATE, PAL_CLOCK)) {
            std::fprintf(stderr, "fastsid_bench: engine init failed\n");
            std::exit(1);
        }
        start_tune(state[c]);
    }
    std::vector<int16_t> buffer(static_cast<size_t>(FRAME_SAMPLES * chips));
    const int frames = seconds * 50;
    const double start = cpu_seconds();
    for (int f = 0; f < frames; f++) {
        for (int c = 0; c < chips; c++) {
            // a player's per-frame vibrato
            fastsid_engine.store(state[c], 0x00, static_cast<uint8_t>(f * 7));
            fastsid_engine.store(state[c], 0x07, static_cast<uint8_t>(f * 3));
            fastsid_engine.store(state[c], 0x0e, static_cast<uint8_t>(f * 5));
            int delta = 0;
            fastsid_engine.calculate_samples(state[c], buffer.data() + c, FRAME_SAMPLES, chips, &delta);
        }
        *checksum += buffer[static_cast<size_t>(f) % buffer.size()];
    }
    const double used = cpu_seconds() - start;
    for (int c = 0; c < chips; c++) {
        fastsid_engine.close(state[c]);
    }
    return used * 1000.0 / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: fastsid_bench [emulated seconds]\n");
        return 1;
    }
    static const ResourceIntDecl settings[] = {
        {"SidFilters", 1, RES_EVENT_NONE, 0, &filters_setting, set_setting, &filters_setting},
        {"SidModel", 0, RES_EVENT_NONE, 0, &model_setting, set_setting, &model_setting},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    if (resources_init("C128") < 0 || resources_register_int(settings) < 0) {
        std::fprintf(stderr, "fastsid_bench: cannot register the settings\n");
        return 1;
    }
    std::printf("FastSID at %d Hz, %d emulated seconds per case\n", RATE, seconds);
    int64_t checksum = 0;
    for (int chips = 1; chips <= 2; chips++) {
        for (int filters = 0; filters <= 1; filters++) {
            const double ms = run_case(chips, filters, seconds, &checksum);
            std::printf("  %d SID%s, filters %-3s: %6.3f ms CPU per emulated second (%.0fx real time)\n", chips,
                        chips > 1 ? "s" : " ", filters ? "on" : "off", ms, 1000.0 / ms);
        }
    }
    std::printf("  (checksum %lld)\n", static_cast<long long>(checksum));
    resources_shutdown();
    return 0;
}
