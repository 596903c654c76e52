/*
 * Clock overflow guard.
 */
#include "core/clkguard.h"

#include <cstdint>

#include "core/lib.h"

// Returns null when clock_guard_init refuses the limit; the block is freed first, so the caller
// has nothing to release.
ClockOverflowGuard *clock_guard_new(uint32_t *clock, uint32_t limit)
{
    auto *guard = static_cast<ClockOverflowGuard *>(mem_alloc_zeroed(1, sizeof(ClockOverflowGuard)));
    if (clock_guard_init(guard, clock, limit) < 0) {
        mem_free(guard);
        return nullptr;
    }
    return guard;
}

int clock_guard_init(ClockOverflowGuard *guard, uint32_t *clock, uint32_t limit)
{
    if (!guard || limit < CLOCK_GUARD_MIN_LIMIT) {
        return -1;
    }
    // Keeps the pointer, not the value, so the clock must stay valid while the guard is in use.
    guard->clock = clock;
    guard->limit = limit;
    guard->base = 0;
    guard->callbacks = nullptr;
    return 0;
}

void clock_guard_set_base(ClockOverflowGuard *guard, uint32_t base)
{
    if (guard) {
        guard->base = base;
    }
}

// Puts the node at the head of the list, so the callback added last runs first; one added twice
// runs twice.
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

uint32_t clock_guard_sub_amount(const ClockOverflowGuard *guard)
{
    uint32_t room = guard->limit - CLOCK_GUARD_MARGIN;
    if (guard->base == 0) {
        return room;
    }
    // Rounds down to a whole multiple of base, which leaves the clock modulo base unchanged: with
    // room 100000 and base 30000 the amount is 90000, and a clock of 100010 becomes 10010, its old
    // remainder.
    return guard->base * (room / guard->base);
}

uint32_t clock_guard_prevent_overflow(ClockOverflowGuard *guard)
{
    if (!guard || !guard->clock || *guard->clock < guard->limit) {
        return 0;
    }
    uint32_t amount = clock_guard_sub_amount(guard);
    *guard->clock -= amount;
    // The clock is already lowered here, so callbacks see its new value and receive the amount by
    // which clocks they hold must move back.
    for (ClockGuardNode *node = guard->callbacks; node; node = node->next) {
        if (node->callback) {
            node->callback(amount, node->data);
        }
    }
    return amount;
}
