// Cost of the VIC-IIe per emulated PAL frame, without host rendering: the
// chip's alarms (line ends with their drawing into the draw buffer, matrix
// and sprite fetches, the raster interrupt) run as a CPU would meet them,
// with the CPU's own work left out. Workloads: a text screen, the same with
// all eight sprites, and a border colour change in every line. Prints
// milliseconds per frame and the share of a 50 Hz frame's time. An optional
// argument sets the number of frames, a second one runs only the workload
// of that name. Host instructions per frame, the figure the host's load
// does not move: the difference of two runs under
//   valgrind --tool=callgrind vicii_bench N "text screen, bad lines"
// for N = 200 and 400, divided by 200.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/vsync.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "video/vicii.h"
#include "video/vicii/vicii-internal.h"
#include "video/video.h"

namespace {

using Clock = std::chrono::steady_clock;

int video_standard = -1;
int set_standard(int value, void *param)
{
    (void)param;
    video_standard = value;
    return 0;
}

int fake_ticks;
int32_t fake_now(void) { return fake_ticks++; }
void fake_sleep(int32_t ticks) { fake_ticks += ticks; }

bool set_up(void)
{
    log_close_all();
    if (resources_init("C128") < 0) {
        return false;
    }
    static const ResourceIntDecl machine_settings[] = {
        {"MachineVideoStandard", -1, RES_EVENT_NONE, 0, &video_standard, set_standard, nullptr},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    if (resources_register_int(machine_settings) < 0 || video_color_resources_init() < 0
        || vicii_resources_init() < 0 || resources_set_defaults() < 0) {
        return false;
    }
    maincpu_int_status_create();
    maincpu_int_status_init();
    machine_main_alarms_init();
    c128mem_initialize_memory();
    memset(c128mem_ram, 0, C128MEM_RAM_SIZE);
    mmu_store(0xd500, 0x3e);
    vsync_set_timer_hooks(fake_now, fake_sleep, 1000000);
    vsync_init(nullptr);
    vsync_set_warp_mode(1, nullptr);
    maincpu_clk = 0;
    if (vicii_init(1) == nullptr) {
        return false;
    }
    // no host rendering: the frames stay in the draw buffer
    vicii.raster.viewport->update_canvas = 0;
    return true;
}

// Runs the alarms up to clock end, jumping from one to the next.
void run_alarms_until(uint32_t end)
{
    AlarmContext *alarms = main_alarm_context;
    while (maincpu_clk < end) {
        uint32_t next = alarms->next_clk;
        maincpu_clk = next < end ? next : end;
        while (maincpu_clk >= alarms->next_clk) {
            alarm_context_dispatch(alarms, maincpu_clk);
        }
        interrupt_clear_dma_entries(main_interrupt_status);
    }
}

void text_screen(void)
{
    vicii_set_char_rom_window(0xffff, 0xffff);
    for (int i = 0; i < 1000; i++) {
        c128mem_ram[0x0400 + i] = static_cast<uint8_t>(i);
        c128mem_colorram[i] = static_cast<uint8_t>(i % 15 + 1);
    }
    for (int i = 0; i < 0x800; i++) {
        c128mem_ram[0x1000 + i] = static_cast<uint8_t>(i * 37 + (i >> 4));
    }
    vicii_store(0xd011, 0x1b);
    vicii_store(0xd016, 0x08);
    vicii_store(0xd018, 0x14);
    vicii_store(0xd020, 14);
    vicii_store(0xd021, 6);
}

void all_sprites(void)
{
    for (int n = 0; n < 8; n++) {
        c128mem_ram[0x07f8 + n] = static_cast<uint8_t>(0x80 + n);
        const int x = 30 + 36 * n; // sprite 7 beyond 255: its ninth bit in $D010
        vicii_store(static_cast<uint16_t>(0xd000 + 2 * n), static_cast<uint8_t>(x));
        if (x > 255) {
            vicii_store(0xd010, static_cast<uint8_t>(vicii.regs[0x10] | (1 << n)));
        }
        vicii_store(static_cast<uint16_t>(0xd001 + 2 * n), static_cast<uint8_t>(60 + 12 * n));
        vicii_store(static_cast<uint16_t>(0xd027 + n), static_cast<uint8_t>(n + 1));
    }
    for (int i = 0; i < 8 * 64; i++) {
        c128mem_ram[0x2000 + i] = static_cast<uint8_t>(0xa5 ^ i);
    }
    vicii_store(0xd01c, 0x0f);
    vicii_store(0xd015, 0xff);
}

// A border colour change in cycle 20 of every line, as a raster bar would.
void raster_bars(uint32_t frame_start, uint32_t frame_cycles, uint32_t cpl)
{
    for (uint32_t clk = frame_start + 20; clk < frame_start + frame_cycles; clk += cpl) {
        run_alarms_until(clk);
        vicii_store(0xd020, static_cast<uint8_t>(clk / cpl));
    }
}

double measure(const char *name, int frames, void (*per_frame)(uint32_t, uint32_t, uint32_t))
{
    uint32_t cpl = static_cast<uint32_t>(vicii.cycles_per_line);
    uint32_t frame_cycles = cpl * static_cast<uint32_t>(vicii.screen_height);
    uint32_t start = maincpu_clk - maincpu_clk % frame_cycles + frame_cycles;
    run_alarms_until(start);
    auto t0 = Clock::now();
    for (int f = 0; f < frames; f++) {
        uint32_t frame_start = maincpu_clk;
        if (per_frame) {
            per_frame(frame_start, frame_cycles, cpl);
        }
        run_alarms_until(frame_start + frame_cycles);
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames;
    printf("%-28s %8.4f ms/frame  %6.2f%% of a 50 Hz frame\n", name, ms, ms / 20.0 * 100.0);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 500;
    if (frames <= 0) {
        frames = 500;
    }
    if (!set_up()) {
        fprintf(stderr, "vicii_bench: the chip could not be set up\n");
        return 1;
    }
    const char *only = argc > 2 ? argv[2] : nullptr;
    auto run = [&](const char *name, void (*per_frame)(uint32_t, uint32_t, uint32_t)) {
        if (only == nullptr || strcmp(only, name) == 0) {
            measure(name, frames, per_frame);
        }
    };
    printf("VIC-IIe, PAL, %d frames each\n", frames);
    run("screen off", nullptr);
    text_screen();
    run("text screen, bad lines", nullptr);
    run("text screen, border bars", raster_bars);
    all_sprites();
    run("text screen, 8 sprites", nullptr);
    vicii_shutdown();
    machine_main_alarms_shutdown();
    resources_shutdown();
    return 0;
}
