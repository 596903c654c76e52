// Emulated speed of the whole machine with sound on: the machine layer over
// the project's test ROM set in warp mode, the text screen on (bad lines),
// a program from RAM that puts the editor's note on both screens (checked
// in a shown frame), sets a sawtooth at full volume and then loops over
// loads, stores and read-modify-write, and the sound core computing every
// sample at 44100 Hz. Sound configurations: off; FastSID to "dummy", to
// "wav" on /dev/null and on a temporary file; reSID with each sampling
// method to "dummy" (reSID fast makes no samples there), reSID fast to a
// real-time device that discards what it gets (warp drops the samples: the
// reSID fast figure), and reSID fast to the temporary file. The rows run in
// interleaved rounds; each prints the median and range of the multiple of
// real time (the target for FastSID: at least 50). Arguments: frames per
// row, a configuration's name (or "all"), rounds.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "arch/platform.h"
#include "bench/benchframes.h"
#include "bench/benchmachine.h"
#include "bench/benchrounds.h"
#include "bench/benchscreens.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "sound/sid/resid.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double REAL_HZ = BENCH_REAL_HZ;
constexpr int RATE = 44100;
constexpr uint16_t PROGRAM = BENCH_PROGRAM;

enum Target { TO_NOWHERE, TO_DUMMY, TO_REALTIME, TO_DEV_NULL, TO_FILE };

// A host-like playback device: a buffer always half full, every sample
// taken and dropped.
int realtime_frames;

int realtime_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    (void)param;
    (void)speed;
    (void)channels;
    realtime_frames = *fragsize * *fragnr;
    return 0;
}

int realtime_write(int16_t *samples, int nr)
{
    (void)samples;
    (void)nr;
    return 0;
}

int realtime_space(void) { return realtime_frames / 2; }

const SoundDevice realtime_device = {.name = "benchrealtime", .init = realtime_init, .write = realtime_write,
                                     .dump = nullptr, .flush = nullptr, .bufferspace = realtime_space,
                                     .close = nullptr, .suspend = nullptr, .resume = nullptr, .fade_on_pause = 0};

struct Config {
    const char *name;
    int sound;    // "Sound"
    int engine;   // "SidEngine"
    int sampling; // "SidResidSampling"
    Target target;
};

bool set_up(void)
{
    if (!bench_machine_begin()) {
        return false;
    }
    if (sysfile_resources_init() < 0 || machine_resources_register() < 0 || resources_set_defaults() < 0
        || resources_set_string("Directory", NUBO_TEST_IDLE_ROMS_DIR ":$$") < 0
        || resources_set_int("SoundSampleRate", RATE) < 0) {
        return false;
    }
    if (machine_c128_init() < 0) {
        return false;
    }
    bench_machine_warp();
    sound_register_device(&realtime_device);
    return true;
}

// The note on both screens; voice 1: 440 Hz sawtooth, sustain 15, gate
// on, volume 15; then the loop.
constexpr uint16_t LOOP = PROGRAM + 0x21;
constexpr uint16_t LOOP_END = PROGRAM + 0x3b;

void load_program(void)
{
    const uint8_t program[] = {
        0x20, BENCH_NOTE & 0xff, BENCH_NOTE >> 8, // JSR note
        0xa9, 0x1b, 0x8d, 0x11, 0xd0, // LDA #$1B, STA $D011: text screen
        0xa9, 0x0f, 0x8d, 0x18, 0xd4, // LDA #$0F, STA $D418
        0xa9, 0x45, 0x8d, 0x00, 0xd4, // frequency $1D45
        0xa9, 0x1d, 0x8d, 0x01, 0xd4,
        0xa9, 0xf0, 0x8d, 0x06, 0xd4, // sustain 15
        0xa9, 0x21, 0x8d, 0x04, 0xd4, // sawtooth, gate
        0xa2, 0x00,                   // loop: LDX #0
        0xbd, 0x00, 0x30,             //   LDA $3000,X
        0x18, 0x69, 0x01,             //   CLC, ADC #1
        0x9d, 0x00, 0x31,             //   STA $3100,X
        0xe6, 0x30,                   //   INC $30
        0xca, 0xd0, 0xf2,             //   DEX, BNE
        0x20, 0x37, 0x20,             //   JSR sub
        0x4c, 0x21, 0x20,             //   JMP loop
        0x4e, 0x00, 0x31,             // sub: LSR $3100
        0x60,                         //   RTS
    };
    static_assert(sizeof program == LOOP_END - PROGRAM, "the addresses of loop and sub are in the program");
    bench_load_program(program, sizeof program);
}

bool configure(const Config &c, const std::string &file)
{
    sound_close();
    if (resources_set_int("Sound", c.sound) < 0) {
        return false;
    }
    if (!c.sound) {
        return true;
    }
    const char *arg = c.target == TO_DEV_NULL ? "/dev/null" : c.target == TO_FILE ? file.c_str() : "";
    return resources_set_int("SidEngine", c.engine) == 0 && resources_set_int("SidResidSampling", c.sampling) == 0
           && resources_set_string("SoundDeviceName", c.target == TO_DUMMY      ? "dummy"
                                                      : c.target == TO_REALTIME ? realtime_device.name
                                                                                : "wav") == 0
           && resources_set_string("SoundDeviceArg", arg) == 0;
}

// One run of the configuration: empty, or why it did not run as it should.
std::string run(const Config &c, uint32_t frames, const std::string &file, double *seconds, std::string *recorded)
{
    if (c.engine == SID_ENGINE_RESID && !resid_engine_available()) {
        return "skipped: built without reSID";
    }
    if (!configure(c, file)) {
        return "the settings were refused";
    }
    load_program();
    bench_clear_screens();
    interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
    // the reset, the note, the start of the program and the opening of the
    // sound device
    maincpu_run_passes(200000);

    auto start = Clock::now();
    bench_run_pal_frames(frames);
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();

    SoundStatus status{};
    sound_get_status(&status);
    sound_close();
    uint16_t pc = static_cast<uint16_t>(maincpu_regs.pc);
    if (pc < LOOP || pc >= LOOP_END) {
        char text[48];
        snprintf(text, sizeof text, "the program is not running (PC $%04X)", pc);
        return text;
    }
    if (c.sound && (!status.is_open || status.cycle_based != (c.engine == SID_ENGINE_RESID))) {
        return "sound did not run";
    }
    if (c.target == TO_FILE) {
        struct stat st;
        if (stat(file.c_str(), &st) != 0 || st.st_size < 44) {
            return "no WAV file was written";
        }
        char text[64];
        snprintf(text, sizeof text, "  %.1f s recorded", (st.st_size - 44) / (2.0 * RATE));
        *recorded = text;
        unlink(file.c_str());
    }
    return bench_check_note(true);
}

} // namespace

int main(int argc, char **argv)
{
    const uint32_t frames = bench_frames_arg(argc, argv, 1000);
    if (!set_up()) {
        fprintf(stderr, "machine_sound_bench: the machine did not start over the test ROM set\n");
        return 1;
    }
    const char *tmp = getenv("TMPDIR");
    const std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/machine_sound_bench."
                             + std::to_string(static_cast<long>(getpid())) + ".wav";
    // "reSID fast" plays into a real-time device, as a host's does: its row
    // is the reSID fast figure; into "dummy" the engine makes no samples
    const Config configs[] = {
        {"sound off", 0, SID_ENGINE_FASTSID, 0, TO_NOWHERE},
        {"FastSID dummy", 1, SID_ENGINE_FASTSID, 0, TO_DUMMY},
        {"FastSID wav /dev/null", 1, SID_ENGINE_FASTSID, 0, TO_DEV_NULL},
        {"FastSID wav file", 1, SID_ENGINE_FASTSID, 0, TO_FILE},
        {"reSID fast, no samples (dummy)", 1, SID_ENGINE_RESID, 0, TO_DUMMY},
        {"reSID fast", 1, SID_ENGINE_RESID, 0, TO_REALTIME},
        {"reSID fast wav file", 1, SID_ENGINE_RESID, 0, TO_FILE},
        {"reSID interp. dummy", 1, SID_ENGINE_RESID, 1, TO_DUMMY},
        {"reSID resample-i dummy", 1, SID_ENGINE_RESID, 2, TO_DUMMY},
        {"reSID resample-f dummy", 1, SID_ENGINE_RESID, 3, TO_DUMMY},
    };
    const char *only = argc > 2 && strcmp(argv[2], "all") != 0 ? argv[2] : nullptr;
    const unsigned int rounds = bench_rounds_arg(argc, argv, 3, 5);
    std::vector<Config> chosen;
    std::vector<BenchRow> rows;
    for (const Config &c : configs) {
        if (only == nullptr || strcmp(only, c.name) == 0) {
            chosen.push_back(c);
            rows.push_back(BenchRow{c.name, {}, ""});
        }
    }
    std::vector<std::string> recorded(chosen.size());
    bench_run_rounds(rows, rounds,
                     [&](size_t i, double *seconds) { return run(chosen[i], frames, file, seconds, &recorded[i]); });
    const double cycles = static_cast<double>(frames) * BENCH_PAL_FRAME;
    for (size_t i = 0; i < rows.size(); i++) {
        const BenchRow &row = rows[i];
        const Config &c = chosen[i];
        if (!row.failure.empty()) {
            printf("machine_sound_bench %-30s %s\n", c.name, row.failure.c_str());
            continue;
        }
        const char *target = "";
        if (c.sound && c.engine == SID_ENGINE_FASTSID) {
            double median = bench_spread(row, [&](double s) { return cycles / s / REAL_HZ; }).median;
            target = median >= 50.0 ? "  target 50x met" : "  target 50x MISSED";
        }
        printf("machine_sound_bench %-30s %s%s%s%s\n", c.name, bench_realtime_text(row, cycles, REAL_HZ).c_str(),
               c.target == TO_REALTIME ? "  (real-time device)" : "", recorded[i].c_str(), target);
    }
    return 0;
}
