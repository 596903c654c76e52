/*
 * The least of the core services that later work builds out: alarm contexts,
 * the clock guard, interrupt status, traps, frame pacing, compressed files,
 * event history, netplay and ROM sets. Each keeps what the start-up spine and
 * the shutdown order rely on and fakes nothing else.
 */
#include <cstdint>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/netplay.h"
#include "core/romset.h"
#include "core/traps.h"
#include "core/vsync.h"
#include "core/zfile.h"

// --- alarms

struct AlarmContext {
    char *name;
};

AlarmContext *alarm_context_new(const char *name)
{
    auto *context = static_cast<AlarmContext *>(mem_alloc_zeroed(1, sizeof(AlarmContext)));
    context->name = str_dup(name ? name : "");
    return context;
}

void alarm_context_destroy(AlarmContext *context)
{
    if (!context) {
        return;
    }
    mem_free(context->name);
    mem_free(context);
}

void alarm_context_time_warp(AlarmContext *context, uint32_t amount, int direction)
{
    // nothing is pending yet, so there is nothing to shift
    (void)context;
    (void)amount;
    (void)direction;
}

// --- clock guard

namespace {
struct ClockGuardNode {
    ClockGuardCallback callback;
    void *data;
    ClockGuardNode *next;
};
} // namespace

struct ClockOverflowGuard {
    uint32_t *clock;
    uint32_t base;
    uint32_t limit;
    ClockGuardNode *callbacks; // most recently added first
};

// Below this the subtracted amount (limit - 0xFFFFF) would leave no room.
static constexpr uint32_t CLOCK_GUARD_MIN_LIMIT = 0x2FFFFD;

ClockOverflowGuard *clock_guard_new(uint32_t *clock, uint32_t limit)
{
    if (limit < CLOCK_GUARD_MIN_LIMIT) {
        return nullptr;
    }
    auto *guard = static_cast<ClockOverflowGuard *>(mem_alloc_zeroed(1, sizeof(ClockOverflowGuard)));
    guard->clock = clock;
    guard->limit = limit;
    return guard;
}

void clock_guard_add_callback(ClockOverflowGuard *guard, ClockGuardCallback callback, void *data)
{
    if (!guard) {
        return;
    }
    auto *node = static_cast<ClockGuardNode *>(mem_alloc(sizeof(ClockGuardNode)));
    node->callback = callback;
    node->data = data;
    node->next = guard->callbacks;
    guard->callbacks = node;
}

void clock_guard_destroy(ClockOverflowGuard *guard)
{
    if (!guard) {
        return;
    }
    ClockGuardNode *node = guard->callbacks;
    while (node) {
        ClockGuardNode *next = node->next;
        mem_free(node);
        node = next;
    }
    mem_free(guard);
}

// --- interrupt status

InterruptStatus *interrupt_status_new(void)
{
    return static_cast<InterruptStatus *>(mem_alloc_zeroed(1, sizeof(InterruptStatus)));
}

void interrupt_status_destroy(InterruptStatus *status) { mem_free(status); }

void interrupt_trigger_reset(InterruptStatus *status, uint32_t clock)
{
    (void)clock;
    if (status) {
        status->global_pending |= IK_RESET;
    }
}

void interrupt_clock_warp(InterruptStatus *status, uint32_t amount, int direction)
{
    // no line clocks are kept yet
    (void)status;
    (void)amount;
    (void)direction;
}

// --- traps, frame pacing, compressed files

void traps_shutdown(void) {}
void vsync_suspend_speed_eval(void) {}
void zfile_shutdown(void) {}

// --- event history

int event_resources_init(void) { return 0; }
int event_cmdline_options_init(void) { return 0; }
void event_init(void) {}
void event_shutdown(void) {}

void event_record(unsigned int type, const void *data, unsigned int size)
{
    (void)type;
    (void)data;
    (void)size;
}

int event_record_active(void) { return 0; }
int event_playback_active(void) { return 0; }
void event_reset_hook(void) {}

// --- netplay

static int netplay_mode = NETPLAY_MODE_IDLE;

int netplay_resources_init(void) { return 0; }
int netplay_get_mode(void) { return netplay_mode; }

int netplay_is_connected(void)
{
    return netplay_mode == NETPLAY_MODE_SERVER_CONNECTED
           || netplay_mode == NETPLAY_MODE_CLIENT_CONNECTED;
}

void netplay_record_event(unsigned int type, const void *payload, unsigned int size)
{
    (void)type;
    (void)payload;
    (void)size;
}

void netplay_shutdown(void) {}

void netplay_placeholder_set_mode(int mode) { netplay_mode = mode; }

// --- ROM sets

static LogChannel romset_log = LOG_CHANNEL_NONE;

int romset_resources_init(void) { return 0; }
void romset_resources_shutdown(void) {}
void romset_init(void) { romset_log = log_open("Romset"); }
