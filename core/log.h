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
// After a sink that could not be opened: the file's name (kept by the log)
// and the host's error number; null (error 0) after a successful open.
const char *log_failed_sink(int *error);
// Says on stderr, once, which file could not be opened and why; nothing
// after a successful open.
void log_report_failed_sink(void);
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
// As log_vwrite at that level, but never echoed to stderr: for the detail
// lines (one per trap, one per ROM) that one summary line on the terminal
// stands for.
int log_detail(LogChannel channel, int level, const char *format, ...) NUBO_PRINTF(3, 4);

int log_set_file_name(const char *name, void *param);

// A copy of text that is safe to show on a terminal: control bytes (but the
// newline and the tab), DEL, the C1 controls and bytes that are no UTF-8 are
// written as "\xNN". Every message is passed through it before it is
// written, so a file name or a line quoted from a file or a peer can never
// send escape sequences to the user's terminal.
char *log_safe_text(const char *text);
// While on, warnings and errors also go to stderr as the lines the sink
// gets (start-up turns it on until the machine runs). Without a sink, or
// with standard output as the sink, the lines reach the terminal already.
void log_set_stderr_echo(int enable);
