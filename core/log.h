/*
 * The program's log: named channels, three levels, one sink (a file or
 * standard output) plus a copy of every line for the host's debugger output.
 */
#pragma once

#include "core/lib.h"

using LogChannel = int;

constexpr LogChannel LOG_CHANNEL_NONE = -1;    // discards everything
constexpr LogChannel LOG_CHANNEL_DEFAULT = -2; // bare text, no prefix

enum LogLevel { LOG_LEVEL_MESSAGE = 0, LOG_LEVEL_WARNING = 1, LOG_LEVEL_ERROR = 2 };

int log_resources_init(void);
void log_resources_shutdown(void);
int log_cmdline_options_init(void);

int log_init(void);
LogChannel log_open(const char *name);
int log_close(LogChannel channel);
// Closes every channel; the sink stays open.
void log_close_all(void);
// Closes the sink (standard output itself stays open); the debugger copy
// goes to stderr again. For tests and tools that restart the log.
void log_close_sink(void);

int log_message(LogChannel channel, const char *format, ...) NUBO_PRINTF(2, 3);
int log_warning(LogChannel channel, const char *format, ...) NUBO_PRINTF(2, 3);
int log_error(LogChannel channel, const char *format, ...) NUBO_PRINTF(2, 3);
int log_debug(const char *format, ...) NUBO_PRINTF(1, 2);
int log_vwrite(LogChannel channel, int level, const char *format, va_list args) NUBO_PRINTF(3, 0);

int log_set_file_name(const char *name, void *param);
