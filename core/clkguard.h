/*
 * Clock overflow guard: keeps a 32-bit cycle clock far below the wrap. Once
 * per frame its owner asks for the check; when the clock has reached the
 * limit the guard subtracts a multiple of the base from it and tells every
 * registered callback the amount, newest first.
 *
 * Every module that stores clock values of a guarded clock registers a
 * callback and subtracts the amount from each of them, so all stored clocks
 * keep their distance to the CPU clock. A stored clock meaning none is all
 * ones (0xFFFFFFFF) and must stay all ones: callbacks rebase through
 * clock_rebase(), which leaves that value alone.
 */
#pragma once

#include <cstdint>

using ClockGuardCallback = void (*)(unsigned int amount, void *data);

// A limit below this leaves the subtraction (limit - 0xFFFFF) no room.
constexpr uint32_t CLOCK_GUARD_MIN_LIMIT = 0x2FFFFD;
// What the clock may still advance between two checks without wrapping.
constexpr uint32_t CLOCK_GUARD_MARGIN = 0xFFFFF;

struct ClockGuardNode {
    ClockGuardCallback callback;
    void *data;
    ClockGuardNode *next;
};

struct ClockOverflowGuard {
    uint32_t *clock;
    uint32_t base;             // the amount is a multiple of it; 0 = no rounding
    uint32_t limit;            // the clock value at which a subtraction happens
    ClockGuardNode *callbacks; // most recently added first; owned
};

// Null when the limit is below CLOCK_GUARD_MIN_LIMIT.
ClockOverflowGuard *clock_guard_new(uint32_t *clock, uint32_t limit);
// -1 (nothing stored) when the limit is below CLOCK_GUARD_MIN_LIMIT; else the
// guard starts with base 0 and no callbacks.
int clock_guard_init(ClockOverflowGuard *guard, uint32_t *clock, uint32_t limit);
void clock_guard_set_base(ClockOverflowGuard *guard, uint32_t base);
void clock_guard_add_callback(ClockOverflowGuard *guard, ClockGuardCallback callback, void *data);
// Frees every callback node and the guard; null does nothing.
void clock_guard_destroy(ClockOverflowGuard *guard);
// limit - 0xFFFFF rounded down to a multiple of the base. A whole number of
// frames keeps the clock's position within the frame.
uint32_t clock_guard_sub_amount(const ClockOverflowGuard *guard);
// Below the limit: 0. Else subtracts the amount from the clock, calls every
// callback with it and returns it.
uint32_t clock_guard_prevent_overflow(ClockOverflowGuard *guard);

// A stored clock after a rebase by amount: all ones (none) stays all ones; a
// value not above the amount lay further back than the rebased clock can
// reach and becomes 0 instead of wrapping into the far future.
inline uint32_t clock_rebase(uint32_t value, uint32_t amount)
{
    if (value == 0xffffffffu) {
        return value;
    }
    return value > amount ? value - amount : 0;
}
