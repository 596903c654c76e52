/*
 * Alarm scheduler: life cycle of contexts and alarms, the time warp and the
 * overflow report. The hot operations are inline in the header.
 */
#include "core/alarm.h"

#include <cstdint>

#include "core/lib.h"
#include "core/log.h"

// --- contexts

AlarmContext *alarm_context_new(const char *name)
{
    auto *context = static_cast<AlarmContext *>(mem_alloc_zeroed(1, sizeof(AlarmContext)));
    alarm_context_init(context, name);
    return context;
}

// The name is copied, a null one becoming an empty string. The pending array is not cleared here:
// only slots below pending_count are read.
void alarm_context_init(AlarmContext *context, const char *name)
{
    context->name = str_dup(name ? name : "");
    context->alarms = nullptr;
    context->pending_count = 0;
    context->next_clk = 0xffffffffu;
    context->next_index = -1;
}

void alarm_context_destroy(AlarmContext *context)
{
    if (!context) {
        return;
    }
    mem_free(context->name);
    // each destroy moves the list head on
    while (context->alarms) {
        alarm_destroy(context->alarms);
    }
    // Freed last, since alarm_destroy reaches the list head through alarm->context.
    mem_free(context);
}

void alarm_context_time_warp(AlarmContext *context, uint32_t amount, int direction)
{
    // With nothing pending, next_clk must stay all ones: adding 100 would wrap it to 99, and
    // alarm_context_run_due would then dispatch through slot -1.
    if (!context || direction == 0 || context->pending_count == 0) {
        return;
    }
    const uint32_t count = context->pending_count;
    if (direction > 0) {
        for (uint32_t i = 0; i < count; i++) {
            context->pending[i].clk += amount;
        }
        context->next_clk += amount;
    } else {
        for (uint32_t i = 0; i < count; i++) {
            context->pending[i].clk -= amount;
        }
        context->next_clk -= amount;
    }
}

// --- alarms

Alarm *alarm_new(AlarmContext *context, const char *name, AlarmCallback callback, void *data)
{
    auto *alarm = static_cast<Alarm *>(mem_alloc(sizeof(Alarm)));
    alarm_init(alarm, context, name, callback, data);
    return alarm;
}

void alarm_init(Alarm *alarm, AlarmContext *context, const char *name, AlarmCallback callback,
                void *data)
{
    alarm->name = str_dup(name ? name : "");
    alarm->context = context;
    alarm->callback = callback;
    alarm->data = data;
    // Marks the alarm as idle, so the first alarm_set appends a slot and an alarm_unset before
    // that does nothing.
    alarm->pending_index = -1;

    alarm->prev = nullptr;
    alarm->next = context->alarms;
    if (context->alarms) {
        context->alarms->prev = alarm;
    }
    context->alarms = alarm;
}

void alarm_destroy(Alarm *alarm)
{
    if (!alarm) {
        return;
    }
    // Must come before the free: otherwise the pending array would keep a pointer to released
    // memory.
    alarm_unset(alarm);

    AlarmContext *context = alarm->context;
    if (alarm->prev) {
        alarm->prev->next = alarm->next;
    } else {
        // No predecessor means this is the head, so the head moves on; the loop in
        // alarm_context_destroy ends through this.
        context->alarms = alarm->next;
    }
    if (alarm->next) {
        alarm->next->prev = alarm->prev;
    }
    mem_free(alarm->name);
    mem_free(alarm);
}

// alarm_set calls this and returns before writing a slot, so the alarm stays not pending.
void alarm_set_overflow_error(void)
{
    log_error(LOG_CHANNEL_DEFAULT, "alarm_set(): Too many alarms set!");
}
