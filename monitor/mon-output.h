/*
 * Monitor output and input: one formatted print that goes to the monitor's
 * console (or is kept until a console can take it), the line input, and the
 * front ends behind them. The core knows no toolkit: the terminal, the
 * capture front end of the tests and the window fill a MonFrontEnd.
 */
#pragma once

#include <cstdarg>

#include "core/lib.h"

struct ConsoleWindow; // the window front end's private state

// The console the monitor prints to and reads from.
struct Console {
    int columns;
    int rows;
    int may_stay_open; // 1 while a window is there for it
    int closed;        // set when the monitor leaves, cleared when it opens
    ConsoleWindow *window_state;
};

// What a front end offers the monitor (the monwin_* calls dispatch here).
struct MonFrontEnd {
    const char *name;
    Console *(*open)(void);          // a visit opens the monitor windows
    Console *(*open_headless)(void); // they stayed open since the last visit
    void (*close)(void);
    void (*leave_keep_open)(void);
    void (*update_all)(void);
    int (*print)(const char *text); // -1 when the user interrupted output
    // A heap line, or null when none came (a pending line arrived meanwhile).
    char *(*read_line)(char **pending_line, const char *prompt);
};

// --- front ends
extern const MonFrontEnd mon_terminal_frontend;
// Null restores the terminal.
void mon_frontend_set(const MonFrontEnd *frontend);
const MonFrontEnd *mon_frontend_get(void);

Console *monwin_open(void);
Console *monwin_open_headless(void);
void monwin_close(void);
void monwin_leave_keep_open(void);
void monwin_update_all(void);
int monwin_print(const char *text);
char *monwin_read_line(char **pending_line, const char *prompt);

// The capture front end: input lines queued by the test, output collected.
// Out of input it reads "x", so a visit always ends.
void mon_capture_start(int columns, int rows);
void mon_capture_stop(void);
void mon_capture_add_input(const char *line);
const char *mon_capture_output(void);
void mon_capture_clear_output(void);
// The print after that many more answers -1, as a console where Esc was pressed.
void mon_capture_interrupt_after(int prints);

// --- output
int mon_printf(const char *format, ...) NUBO_PRINTF(1, 2);
int mon_output_text(const char *text);
// Writes what was kept while no console could take it.
void mon_output_flush(void);
// The console of the current visit (null between visits on a window).
void mon_output_set_console(Console *console);
Console *mon_output_console(void);
// Sizes of the console the displays fit (80 x 25 without one).
int mon_console_columns(void);
int mon_console_rows(void);

// --- input
char *mon_read_line(const char *prompt);
using MonSubmitContinuation = void (*)(Console *console, const char *line);
void mon_submit_input_line(Console *console, const char *line, MonSubmitContinuation continuation);
