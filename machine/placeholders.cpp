/*
 * Placeholders of the C128 machine until the 8502, the memory map and the
 * machine layer exist: the start-up spine calls these at fixed points, and
 * each does the least that keeps start-up and shutdown honest.
 */
#include <cstdlib>
#include <ctime>

#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/signals.h"
#include "core/traps.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/ram.h"

// --- main CPU

// The monitor's fields of this record come with the monitor.
struct MonitorInterface {
    uint32_t *clock;
    InterruptStatus *int_status;
};

uint32_t maincpu_clk;
CpuRegs6502 maincpu_regs;
InterruptStatus *main_interrupt_status;
MonitorInterface *maincpu_monitor_interface;

InterruptStatus *maincpu_int_status_create(void)
{
    main_interrupt_status = interrupt_status_new();
    return main_interrupt_status;
}

void maincpu_int_status_free(void)
{
    interrupt_status_destroy(main_interrupt_status);
    main_interrupt_status = nullptr;
}

MonitorInterface *maincpu_monitor_interface_new(void)
{
    maincpu_monitor_interface =
        static_cast<MonitorInterface *>(mem_alloc_zeroed(1, sizeof(MonitorInterface)));
    return maincpu_monitor_interface;
}

void maincpu_loop(void)
{
    // No CPU yet: idle until SIGINT or SIGTERM asks for the end, then leave
    // through exit so that the exit handler runs the shutdown order.
    for (;;) {
        if (signals_exit_requested()) {
            exit(0);
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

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

int machine_c128_init(void)
{
    c128_log = log_open("C128");
    traps_init();
    return 0;
}

void machine_c128_reset(void) {}
void machine_c128_powerup(void) {}
void machine_c128_shutdown(void) {}

void machine_bus_status_virtualdevices_set(unsigned int enable) { (void)enable; }

int machine_autodetect_psid(const char *name)
{
    (void)name;
    return -1;
}

void machine_video_init(void) {}

// --- memory

void c128mem_powerup(void) {}
void c128mem_initialize_memory(void) {}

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
