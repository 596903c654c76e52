#include "core/clkguard.h"

#include <cstdint>

#include "core/lib.h"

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

