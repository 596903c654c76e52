/*
 * Placeholders of the C128 machine until the memory map and the machine
 * layer exist: the start-up spine calls these at fixed points, and each does
 * the least that keeps start-up, the 8502 and shutdown honest.
 *
 * --- machine layer   settings, init with a frame alarm that paces the run
 * --- memory          one flat 64 KB RAM, no ROM, no I/O
 * --- keyboard, keyboard buffer, joystick, RAM pattern
 */
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/signals.h"
#include "core/traps.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/ram.h"

// --- machine layer

static LogChannel c128_log = LOG_CHANNEL_NONE;

void machine_c128_setup_context(void) {}

int machine_resources_register(void)
{
    if (traps_resources_init() < 0) {
        return -1;
    }
    return 0;
}

int machine_cmdline_options_register(void)
{
    if (traps_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_resources_free(void) {}

// Until the video chip ends the frames and frame pacing exists, an alarm
// once per PAL frame keeps the machine near real time, asks the clock guard
// and ends the program when SIGINT or SIGTERM asked for it.
static constexpr uint32_t PLACEHOLDER_CYCLES_PER_FRAME = 19656;
static constexpr uint32_t PLACEHOLDER_CYCLES_PER_SECOND = 985248;
static constexpr int64_t FRAME_NS
    = int64_t(PLACEHOLDER_CYCLES_PER_FRAME) * 1000000000 / PLACEHOLDER_CYCLES_PER_SECOND;
// Further behind than this the pacing starts afresh instead of hurrying.
static constexpr int64_t FRAME_RESYNC_NS = 100 * 1000 * 1000;

static Alarm *frame_alarm;
static int64_t frame_deadline_ns;

static int64_t monotonic_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

static void frame_pace(void)
{
    int64_t now = monotonic_ns();
    frame_deadline_ns += FRAME_NS;
    if (frame_deadline_ns < now - FRAME_RESYNC_NS || frame_deadline_ns > now + FRAME_RESYNC_NS) {
        frame_deadline_ns = now;
        return;
    }
    if (frame_deadline_ns <= now) {
        return; // behind: never sleep
    }
    struct timespec until;
    until.tv_sec = static_cast<time_t>(frame_deadline_ns / 1000000000);
    until.tv_nsec = static_cast<long>(frame_deadline_ns % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        if (signals_exit_requested()) {
            break;
        }
    }
}

static void frame_alarm_handler(uint32_t offset, void *data)
{
    (void)data;
    alarm_set(frame_alarm, maincpu_clk - offset + PLACEHOLDER_CYCLES_PER_FRAME);
    frame_pace();
    if (signals_exit_requested()) {
        exit(0);
    }
    clock_guard_prevent_overflow(main_clock_guard);
}

int machine_c128_init(void)
{
    c128_log = log_open("C128");
    traps_init();
    c128mem_initialize_memory();
    if (main_alarm_context && !frame_alarm) {
        frame_alarm = alarm_new(main_alarm_context, "Frame", frame_alarm_handler, nullptr);
        frame_deadline_ns = monotonic_ns();
        alarm_set(frame_alarm, maincpu_clk + PLACEHOLDER_CYCLES_PER_FRAME);
    }
    return 0;
}

// The CPU reset puts the clock back to 6; the frame goes on from there.
void machine_c128_reset(void)
{
    if (frame_alarm) {
        alarm_set(frame_alarm, maincpu_clk + PLACEHOLDER_CYCLES_PER_FRAME);
    }
}

void machine_c128_powerup(void) {}

// The alarm context frees the frame alarm with itself.
void machine_c128_shutdown(void) { frame_alarm = nullptr; }

int machine_autodetect_psid(const char *name)
{
    (void)name;
    return -1;
}

void machine_video_init(void) {}

// The serial bus is not there yet to be told.
void machine_bus_status_virtualdevices_set(unsigned int enable)
{
    (void)enable;
}

// --- memory
//
// One flat 64 KB RAM without ROM or I/O: every page reads and writes the
// RAM, direct fetch is allowed everywhere, the guard entry (page $100) maps
// to page 0, and no KERNAL is mapped for traps.

static uint8_t flat_ram[0x10000];

static MemReadFunc read_tab[C128MEM_TABLE_ENTRIES];
static MemStoreFunc store_tab[C128MEM_TABLE_ENTRIES];
static uint8_t *base_tab[C128MEM_TABLE_ENTRIES];
static int32_t limit_tab[C128MEM_TABLE_ENTRIES];

MemReadFunc *c128mem_read_tab_ptr = read_tab;
MemStoreFunc *c128mem_store_tab_ptr = store_tab;
uint8_t **c128mem_base_tab_ptr = base_tab;
int32_t *c128mem_limit_tab_ptr = limit_tab;

uint8_t *c128mem_zero_page = flat_ram;
uint8_t *c128mem_stack_page = flat_ram + 0x100;

static uint8_t **cpu_fetch_base;
static int32_t *cpu_fetch_limit;
static int kernal_mapped;

static uint8_t ram_read(uint16_t address) { return flat_ram[address]; }
static void ram_store(uint16_t address, uint8_t value) { flat_ram[address] = value; }

uint8_t c128mem_zero_read(uint16_t address) { return c128mem_zero_page[address & 0xff]; }
void c128mem_zero_store(uint16_t address, uint8_t value) { c128mem_zero_page[address & 0xff] = value; }

uint8_t c128mem_read(uint16_t address) { return c128mem_read_tab_ptr[address >> 8](address); }
void c128mem_store(uint16_t address, uint8_t value) { c128mem_store_tab_ptr[address >> 8](address, value); }

static void update_cpu_fetch_ptrs(void)
{
    if (!cpu_fetch_base || !cpu_fetch_limit) {
        return;
    }
    uint32_t page = (maincpu_last_jump_pc >> 8) & 0xff;
    *cpu_fetch_base = maincpu_page_base(maincpu_last_jump_pc & 0xffff);
    *cpu_fetch_limit = c128mem_limit_tab_ptr[page];
}

void c128mem_set_cpu_fetch_ptrs(uint8_t **base, int32_t *limit)
{
    cpu_fetch_base = base;
    cpu_fetch_limit = limit;
}

int c128mem_trap_area_mapped(uint16_t address) { return kernal_mapped && address >= 0xe000; }

void c128mem_placeholder_map_kernal(int mapped) { kernal_mapped = mapped; }

// No power-up pattern yet: RAM starts cleared.
void c128mem_powerup(void) { memset(flat_ram, 0, sizeof flat_ram); }

void c128mem_initialize_memory(void)
{
    for (int page = 0; page < 0x100; page++) {
        read_tab[page] = page == 0 ? c128mem_zero_read : ram_read;
        store_tab[page] = page == 0 ? c128mem_zero_store : ram_store;
        base_tab[page] = flat_ram + (page << 8);
        // the fetch takes three bytes, the last at PC + 2
        limit_tab[page] = 0xfffe;
    }
    read_tab[0x100] = c128mem_zero_read;
    store_tab[0x100] = c128mem_zero_store;
    base_tab[0x100] = nullptr;
    limit_tab[0x100] = -1;

    c128mem_read_tab_ptr = read_tab;
    c128mem_store_tab_ptr = store_tab;
    c128mem_base_tab_ptr = base_tab;
    c128mem_limit_tab_ptr = limit_tab;
    c128mem_zero_page = flat_ram;
    c128mem_stack_page = flat_ram + 0x100;
    update_cpu_fetch_ptrs();
}

// --- keyboard, keyboard buffer, joystick, RAM pattern

static LogChannel keyboard_log = LOG_CHANNEL_NONE;

int kbd_init(void)
{
    keyboard_log = log_open("Keyboard");
    return 0;
}

void kbd_shutdown(void) {}

int kbdbuf_cmdline_options_register(void) { return 0; }
void kbdbuf_shutdown(void) {}

int joystick_resources_register(void) { return 0; }
int joystick_init(void) { return 0; }

int ram_resources_register(void) { return 0; }
int ram_cmdline_options_register(void) { return 0; }
