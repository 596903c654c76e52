/*
 * Monitor output and input, and the terminal and capture front ends.
 *
 * --- front ends   the monwin_* dispatch, the terminal, the capture
 * --- output       mon_printf, the keep buffer
 * --- input        mon_read_line, lines handed in by the windows
 */
#include "monitor/mon-output.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/lib.h"
#include "core/main.h"
#include "core/signals.h"
#include "monitor/monitor.h"

// --- front ends

static const MonFrontEnd *frontend = &mon_terminal_frontend;

void mon_frontend_set(const MonFrontEnd *fe) { frontend = fe ? fe : &mon_terminal_frontend; }
const MonFrontEnd *mon_frontend_get(void) { return frontend; }

Console *monwin_open(void) { return frontend->open(); }
Console *monwin_open_headless(void) { return frontend->open_headless(); }
void monwin_close(void) { frontend->close(); }
void monwin_leave_keep_open(void) { frontend->leave_keep_open(); }
void monwin_update_all(void) { frontend->update_all(); }
int monwin_print(const char *text) { return frontend->print(text); }
char *monwin_read_line(char **pending_line, const char *prompt) { return frontend->read_line(pending_line, prompt); }

// The terminal: standard output and standard input, 80 x 25. Its console
// never closes, so trace lines printed while the machine runs show at once.
static Console terminal_console = {80, 25, 1, 0, nullptr};

static Console *terminal_open(void)
{
    terminal_console.closed = 0;
    return &terminal_console;
}

static void terminal_nothing(void) {}

static int terminal_print(const char *text)
{
    fputs(text, stdout);
    fflush(stdout);
    return 0;
}

// At the prompt SIGINT and SIGTERM end the program, as they do while the
// machine runs; the read they interrupt ends the wait.
static void exit_if_signalled(void)
{
    if (signals_exit_requested()) {
        fputs("\n", stdout);
        fflush(stdout);
        exit(0);
    }
}

// End of input acts as "quit" in console mode; beside the window it only
// leaves the monitor, and a terminal can be read again at the next visit.
// Lines read from a file or a pipe are echoed after the prompt, so a
// transcript reads like a session.
static char *terminal_read_line(char **pending_line, const char *prompt)
{
    (void)pending_line;
    fputs(prompt, stdout);
    fflush(stdout);
    char *line = nullptr;
    size_t size = 0;
    signals_prompt_begin();
    exit_if_signalled();
    ssize_t length = getline(&line, &size, stdin);
    signals_prompt_end();
    if (length < 0 && signals_exit_requested()) {
        free(line);
        exit_if_signalled();
    }
    if (length < 0) {
        free(line);
        fputs("\n", stdout);
        fflush(stdout);
        if (console_mode) {
            return str_dup("quit");
        }
        clearerr(stdin);
        return str_dup("exit");
    }
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
        line[--length] = '\0';
    }
    if (!isatty(STDIN_FILENO)) {
        fputs(line, stdout);
        fputs("\n", stdout);
        fflush(stdout);
    }
    char *copy = str_dup(line);
    free(line);
    return copy;
}

const MonFrontEnd mon_terminal_frontend = {
    .name = "terminal",
    .open = terminal_open,
    .open_headless = terminal_open,
    .close = terminal_nothing,
    .leave_keep_open = terminal_nothing,
    .update_all = terminal_nothing,
    .print = terminal_print,
    .read_line = terminal_read_line,
};

// The capture front end of the tests.
static Console capture_console = {80, 25, 1, 0, nullptr};
static std::string capture_text;
static std::string capture_input;
static size_t capture_input_pos;

static Console *capture_open(void)
{
    capture_console.closed = 0;
    return &capture_console;
}

static int capture_interrupt_after = -1;

static int capture_print(const char *text)
{
    capture_text += text;
    if (capture_interrupt_after > 0 && --capture_interrupt_after == 0) {
        return -1;
    }
    return 0;
}

void mon_capture_interrupt_after(int prints) { capture_interrupt_after = prints; }

static char *capture_read_line(char **pending_line, const char *prompt)
{
    (void)pending_line;
    capture_text += prompt;
    if (capture_input_pos >= capture_input.size()) {
        capture_text += "x\n";
        return str_dup("x");
    }
    size_t end = capture_input.find('\n', capture_input_pos);
    std::string line = capture_input.substr(capture_input_pos, end - capture_input_pos);
    capture_input_pos = end + 1;
    capture_text += line + "\n";
    return str_dup(line.c_str());
}

static const MonFrontEnd capture_frontend = {
    .name = "capture",
    .open = capture_open,
    .open_headless = capture_open,
    .close = terminal_nothing,
    .leave_keep_open = terminal_nothing,
    .update_all = terminal_nothing,
    .print = capture_print,
    .read_line = capture_read_line,
};

void mon_capture_start(int columns, int rows)
{
    capture_console = {columns, rows, 1, 0, nullptr};
    capture_text.clear();
    capture_input.clear();
    capture_input_pos = 0;
    capture_interrupt_after = -1;
    mon_frontend_set(&capture_frontend);
    mon_output_set_console(&capture_console);
}

void mon_capture_stop(void)
{
    mon_output_set_console(nullptr);
    mon_frontend_set(nullptr);
}

void mon_capture_add_input(const char *line)
{
    capture_input += line;
    capture_input += '\n';
}

const char *mon_capture_output(void) { return capture_text.c_str(); }
void mon_capture_clear_output(void) { capture_text.clear(); }

// --- output

constexpr size_t KEEP_BUFFER_SIZE = 10000;

static Console *console;
static char *keep_buffer;
static size_t keep_fill;

void mon_output_set_console(Console *c) { console = c; }
Console *mon_output_console(void) { return console; }

int mon_console_columns(void) { return console ? console->columns : 80; }
int mon_console_rows(void) { return console ? console->rows : 25; }

static int write_kept(void)
{
    if (!keep_buffer || keep_fill == 0) {
        return 0;
    }
    keep_fill = 0;
    return monwin_print(keep_buffer);
}

void mon_output_flush(void) { write_kept(); }

// The console answers -1 when the user interrupted output (Esc): the stop
// flag ends the listing that prints, whether through mon_printf or not.
static int output_text(const char *text);

int mon_output_text(const char *text)
{
    int result = output_text(text);
    if (result < 0) {
        mon_abort_flag = 1;
    }
    return result;
}

static int output_text(const char *text)
{
    if (!console || console->closed) {
        if (!keep_buffer) {
            keep_buffer = static_cast<char *>(mem_alloc(KEEP_BUFFER_SIZE + 1));
            keep_buffer[0] = '\0';
        }
        size_t length = strlen(text);
        if (length > KEEP_BUFFER_SIZE - keep_fill) {
            write_kept();
        }
        if (length > KEEP_BUFFER_SIZE) {
            // longer than the whole buffer: written through, never dropped
            return monwin_print(text) < 0 ? -1 : 0;
        }
        memcpy(keep_buffer + keep_fill, text, length + 1);
        keep_fill += length;
        return 0;
    }
    int kept = write_kept();
    int now = monwin_print(text);
    return (kept < 0 || now < 0) ? -1 : 0;
}

int mon_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = str_vformat(format, args);
    va_end(args);
    int result = mon_output_text(text);
    mem_free(text);
    return result;
}

// --- input

static char *pending_line;

char *mon_read_line(const char *prompt)
{
    for (;;) {
        if (pending_line) {
            char *line = str_dup(pending_line);
            pending_line = nullptr;
            return line;
        }
        write_kept();
        char *line = monwin_read_line(&pending_line, prompt);
        if (line && !pending_line) {
            return line;
        }
        mem_free(line);
    }
}

void mon_submit_input_line(Console *target, const char *line, MonSubmitContinuation continuation)
{
    pending_line = const_cast<char *>(line);
    if (target && target == console) {
        mon_printf("%s\n", line);
    }
    if (continuation) {
        continuation(target, line);
    }
}
