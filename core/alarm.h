/*
 * Alarm scheduler (interface only so far; the scheduler itself comes with
 * the CPU loop).
 */
#pragma once

#include <cstdint>

struct AlarmContext;

AlarmContext *alarm_context_new(const char *name);
void alarm_context_destroy(AlarmContext *context);
void alarm_context_time_warp(AlarmContext *context, uint32_t amount, int direction);
