#include "core/alarm.h"

#include <cstdint>

#include "core/lib.h"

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

