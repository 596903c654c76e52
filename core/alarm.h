/*
 * Alarm scheduler: named callbacks scheduled at values of one CPU's cycle
 * clock. Each CPU has one AlarmContext; chips create their alarms once and
 * then set, move and unset them as often as every few cycles.
 *
 * The pending alarms sit unsorted in a fixed array of 256 entries, and the
 * clock and slot of the earliest one are kept ready in the context, so the
 * CPU loop's due test is one unsigned compare with next_clk and most
 * alarm_set calls are a few stores. Nothing here allocates after an alarm
 * has been created.
 *
 * Ties: a new alarm at the same clock as the current earliest one does not
 * become next; a rescan picks the highest slot among equal earliest clocks.
 * Emulated timing depends on that order, so it must not change.
 *
 * Clocks are unsigned 32-bit cycle counts and all comparisons are unsigned.
 * Only the emulation thread touches contexts and alarms.
 */
#pragma once

#include <cstdint>

struct Alarm;

// offset: how many cycles late the alarm runs (0 when exactly on time); the
// cycle it was due at is the CPU clock minus the offset.
using AlarmCallback = void (*)(uint32_t offset, void *data);

constexpr uint32_t ALARM_CONTEXT_MAX_PENDING = 0x100;

struct AlarmPendingEntry {
    Alarm *alarm;
    uint32_t clk;
};

struct AlarmContext {
    char *name;
    Alarm *alarms; // every alarm of the context, newest first
    // Pending alarms in no order, packed at 0 .. pending_count - 1.
    AlarmPendingEntry pending[ALARM_CONTEXT_MAX_PENDING];
    uint32_t pending_count;
    uint32_t next_clk;  // earliest pending clock; all ones when none is pending
    int32_t next_index; // its slot in pending; -1 when none is pending
};

struct Alarm {
    char *name;
    AlarmContext *context;
    AlarmCallback callback;
    int32_t pending_index; // slot in context->pending, -1 when not pending
    void *data;            // handed to the callback unchanged
    Alarm *next;
    Alarm *prev;
};

// --- contexts

AlarmContext *alarm_context_new(const char *name);
void alarm_context_init(AlarmContext *context, const char *name);
// Destroys every alarm of the context as well; null does nothing.
void alarm_context_destroy(AlarmContext *context);
// Shifts every pending clock and next_clk by amount: direction > 0 adds,
// < 0 subtracts, 0 does nothing. The order of the alarms, and so next_index,
// stays; with nothing pending next_clk stays all ones. The clock guard's
// callbacks call it with -1 so that alarms keep their distance to the clock.
void alarm_context_time_warp(AlarmContext *context, uint32_t amount, int direction);

// --- alarms

Alarm *alarm_new(AlarmContext *context, const char *name, AlarmCallback callback, void *data);
// Links a block from mem_alloc into the context, which frees it on
// destruction (alarm_new's own set-up).
void alarm_init(Alarm *alarm, AlarmContext *context, const char *name, AlarmCallback callback,
                void *data);
// Unsets, unlinks and frees the alarm; null does nothing. Call it before the
// context is destroyed, or leave the alarm to the context.
void alarm_destroy(Alarm *alarm);

// Logs that a 257th alarm was to be set; the set is ignored.
void alarm_set_overflow_error(void);

// --- hot path

// Recomputes next_clk and next_index from the pending array. The last of
// equal earliest clocks wins; with nothing pending next_clk becomes all ones
// and next_index is left alone.
inline void alarm_context_recompute_next(AlarmContext *context)
{
    uint32_t min_clk = 0xffffffffu;
    int32_t candidate = context->next_index;
    const uint32_t count = context->pending_count;
    // without branches: which entry is earliest is as good as random
    for (uint32_t i = 0; i < count; i++) {
        uint32_t clk = context->pending[i].clk;
        bool earlier = clk <= min_clk;
        min_clk = earlier ? clk : min_clk;
        candidate = earlier ? static_cast<int32_t>(i) : candidate;
    }
    context->next_clk = min_clk;
    context->next_index = candidate;
}

// Makes the alarm pending at clock, or moves it there if it is pending.
inline void alarm_set(Alarm *alarm, uint32_t clock)
{
    AlarmContext *context = alarm->context;
    int32_t index = alarm->pending_index;

    if (index < 0) {
        uint32_t n = context->pending_count;
        if (n >= ALARM_CONTEXT_MAX_PENDING) {
            alarm_set_overflow_error();
            return;
        }
        context->pending[n].alarm = alarm;
        context->pending[n].clk = clock;
        context->pending_count = n + 1;
        // Strictly earlier only: an equal clock leaves the current next alone.
        // With no next at all (only all-ones entries pending) it takes the
        // slot, so next_index always names a pending entry.
        if (clock < context->next_clk || context->next_index < 0) {
            context->next_clk = clock;
            context->next_index = static_cast<int32_t>(n);
        }
        alarm->pending_index = static_cast<int32_t>(n);
        return;
    }

    context->pending[index].clk = clock;
    if (clock < context->next_clk) {
        // strictly before every other entry: the earliest, as a rescan finds
        context->next_clk = clock;
        context->next_index = index;
    } else if (index == context->next_index) {
        alarm_context_recompute_next(context);
    }
}

// Makes the alarm not pending; nothing if it is not.
inline void alarm_unset(Alarm *alarm)
{
    int32_t index = alarm->pending_index;
    if (index < 0) {
        return;
    }
    AlarmContext *context = alarm->context;
    uint32_t n = context->pending_count;

    if (n <= 1) {
        context->pending_count = 0;
        context->next_clk = 0xffffffffu;
        context->next_index = -1;
    } else {
        uint32_t last = n - 1;
        context->pending_count = last;
        if (static_cast<uint32_t>(index) != last) {
            // fill the hole with the last entry so the array stays packed
            context->pending[index] = context->pending[last];
            context->pending[index].alarm->pending_index = index;
        }
        if (index == context->next_index) {
            alarm_context_recompute_next(context);
        } else if (context->next_index == static_cast<int32_t>(last)) {
            context->next_index = index;
        }
    }
    alarm->pending_index = -1;
}

inline uint32_t alarm_context_next_pending_clk(const AlarmContext *context)
{
    return context->next_clk;
}

// Runs the earliest alarm, telling it how late it runs. Only while something
// is pending, that is while clock >= next_clk for a clock below the guard's
// limit.
inline void alarm_context_dispatch(AlarmContext *context, uint32_t clock)
{
    Alarm *alarm = context->pending[context->next_index].alarm;
    alarm->callback(clock - context->next_clk, alarm->data);
}

// The CPU loop's alarm step, before each instruction: one compare when
// nothing is due. Callbacks may move the clock and any alarm, so both are read
// anew on every pass; an alarm left due runs again at once, which is how a
// callback that fell behind catches up one period at a time.
inline void alarm_context_run_due(AlarmContext *context, const uint32_t *clock)
{
    while (*clock >= context->next_clk) {
        alarm_context_dispatch(context, *clock);
    }
}
