// The sound core's own cost per emulated second, over a scripted engine that
// only writes a level and a file-like device that takes the fragments: the
// frame path (one flush per frame, no register access) and the lazy path (a
// digi player writing the volume register 8000 times a second, each write
// first bringing the stream up to the clock). The engines' benchmarks can be
// set against these numbers. An optional argument gives the emulated seconds.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "core/resources.h"
#include "machine/c128-sound.h"
#include "machine/maincpu.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t CYCLES_PER_SECOND = 985248;
constexpr uint32_t CYCLES_PER_FRAME = 19656;

struct BenchChip {
    int16_t level;
};

SidEngineState *bench_open(uint8_t *registers)
{
    (void)registers;
    return reinterpret_cast<SidEngineState *>(new BenchChip{0});
}
int bench_init(SidEngineState *, int, int) { return 1; }
void bench_close(SidEngineState *state) { delete reinterpret_cast<BenchChip *>(state); }
void bench_store(SidEngineState *state, uint16_t reg, uint8_t value)
{
    if (reg == SID_MODE_VOL) {
        reinterpret_cast<BenchChip *>(state)->level = static_cast<int16_t>((value & 15) * 1000);
    }
}
int bench_samples(SidEngineState *state, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    (void)delta_t;
    int16_t level = reinterpret_cast<BenchChip *>(state)->level;
    for (int i = 0; i < nr; i++) {
        pbuf[i * interleave] = level;
    }
    return nr;
}

const SidEngine bench_engine = {.open = bench_open, .init = bench_init, .close = bench_close, .read = nullptr,
                                .store = bench_store, .reset = nullptr, .calculate_samples = bench_samples,
                                .prevent_clk_overflow = nullptr, .dump_state = nullptr, .state_read = nullptr,
                                .state_write = nullptr, .run_cycles = nullptr};

uint64_t frames_taken;
int bench_write(int16_t *samples, int nr)
{
    asm volatile("" : : "g"(samples) : "memory");
    frames_taken += static_cast<uint64_t>(nr);
    return 0;
}
const SoundDevice bench_device = {.name = "bench", .init = nullptr, .write = bench_write, .dump = nullptr,
                                  .flush = nullptr, .bufferspace = nullptr, .close = nullptr,
                                  .suspend = nullptr, .resume = nullptr, .fade_on_pause = 0};

// Runs the emulated seconds; stores_per_second 0 is the frame path.
double run(int seconds, int stores_per_second, int oversample)
{
    resources_set_int("SoundOversample", oversample);
    sound_close();
    maincpu_clk = 1000;
    if (sound_open() != 0) {
        fprintf(stderr, "sound_open failed\n");
        exit(1);
    }
    frames_taken = 0;
    uint32_t step = stores_per_second ? CYCLES_PER_SECOND / static_cast<uint32_t>(stores_per_second) : 0;
    auto start = Clock::now();
    uint8_t volume = 0;
    for (int s = 0; s < seconds; s++) {
        for (uint32_t f = 0; f < CYCLES_PER_SECOND / CYCLES_PER_FRAME; f++) {
            uint32_t frame_end = maincpu_clk + CYCLES_PER_FRAME;
            if (step) {
                while (maincpu_clk + step < frame_end) {
                    maincpu_clk += step;
                    volume = static_cast<uint8_t>((volume + 1) & 15);
                    sound_chip_store(SID_MODE_VOL, volume, 0);
                }
            }
            maincpu_clk = frame_end;
            sound_flush(100);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char *name, int seconds, double wall)
{
    printf("%-34s %9.1f us per emulated second  %8.0fx real time  (%llu frames out)\n", name,
           wall / seconds * 1e6, seconds / wall, static_cast<unsigned long long>(frames_taken));
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 200;
    if (seconds <= 0) {
        seconds = 200;
    }
    resources_init("C128");
    sound_resources_init();
    resources_set_defaults();
    sid_engine_set_override(&bench_engine, 0);
    // quiet: the device list and the open and close lines
    log_close_all();
    sound_init(CYCLES_PER_SECOND, CYCLES_PER_FRAME);
    sound_register_device(&bench_device);
    resources_set_string("SoundDeviceName", "bench");

    printf("sound core, %d emulated seconds at 22050 Hz, PAL timing\n", seconds);
    double wall = run(seconds, 0, 0);
    report("frame path", seconds, wall);
    wall = run(seconds, 0, 2);
    report("frame path, 4x oversampling", seconds, wall);
    wall = run(seconds, 8000, 0);
    report("lazy path, 8000 stores a second", seconds, wall);
    wall = run(seconds, 100000, 0);
    report("lazy path, 100000 stores a second", seconds, wall);
    sound_close();
    sid_engine_set_override(nullptr, 0);
    return 0;
}
