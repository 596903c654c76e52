/*
 * Machine-wide services of the spine: init and shutdown of the machine, the
 * reset request, the question asked after a CPU JAM, the main alarm context
 * and the main clock guard.
 */
#pragma once

#include "core/lib.h"

struct AlarmContext;
struct ClockOverflowGuard;

enum { MACHINE_RESET_SOFT = 0, MACHINE_RESET_HARD = 1 };
enum { JAM_NONE = 0, JAM_RESET = 1, JAM_HARD_RESET = 2, JAM_MONITOR = 3 };

extern AlarmContext *main_alarm_context;
extern ClockOverflowGuard *main_clock_guard;

int machine_init(void);
void machine_shutdown(void);
void machine_trigger_reset(unsigned int mode);
void machine_do_reset(unsigned int mode);
void machine_reset_event_playback(int event_type, const void *data);
void machine_after_cpu_reset(void);
int machine_jam_query(const char *format, ...) NUBO_PRINTF(1, 2);
void machine_main_alarms_init(void);
void machine_main_clock_overflow(unsigned int amount, void *data);
void machine_main_alarms_shutdown(void);
