/*
 * Process signals. SIGINT and SIGTERM ask for the normal exit path (the main
 * loop sees the flag); crash signals write a short message and end at once,
 * without the shutdown order, which must not run on corrupt state.
 */
#pragma once

// With do_core_dumps set the crash signals keep their default action.
void signals_init(int do_core_dumps);
// Around the monitor's command loop: SIGINT then only asks the monitor to
// stop its current output; remove puts the previous handler back.
void signals_monitor_hook_install(void);
void signals_monitor_hook_remove(void);
// With the terminal monitor (-console -monitor): SIGINT while the machine
// runs asks for the monitor instead of the exit; the end of the frame
// serves the request (signals_serve_monitor_break).
void signals_monitor_break_install(void);
void signals_serve_monitor_break(void);
// Around the wait for a line at the terminal monitor's prompt: SIGINT and
// SIGTERM ask for the exit and interrupt the read, so the caller can end.
void signals_prompt_begin(void);
void signals_prompt_end(void);
// Non-zero once SIGINT or SIGTERM arrived.
int signals_exit_requested(void);
// The exit handler ignores further SIGINT and SIGTERM while it shuts down.
void signals_ignore_exit_signals(void);
