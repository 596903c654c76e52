/*
 * Clock overflow guard: keeps a 32-bit clock below a limit by subtracting a
 * multiple of a base and telling every registered callback the amount.
 * (Interface only so far.)
 */
#pragma once

#include <cstdint>

struct ClockOverflowGuard;
using ClockGuardCallback = void (*)(unsigned int amount, void *data);

ClockOverflowGuard *clock_guard_new(uint32_t *clock, uint32_t limit);
void clock_guard_add_callback(ClockOverflowGuard *guard, ClockGuardCallback callback, void *data);
void clock_guard_destroy(ClockOverflowGuard *guard);
