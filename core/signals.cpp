/*
 * Process signals.
 *
 * The handlers run asynchronously, so they only store a flag or write a fixed
 * text with write(2) and leave with _exit: no stdio, no allocation, no log.
 * A crash must not run the shutdown order, which would write images and
 * settings back from state that may be corrupt. The crash message is a fixed
 * English line: the translated TEXT_FATAL_SIGNAL needs formatting, which is
 * not safe here, and waits for an error box shown from the window's own loop.
 */
#include "core/signals.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "monitor/monitor.h"

static volatile sig_atomic_t exit_requested = 0;
static volatile sig_atomic_t monitor_break_requested = 0;

static const int crash_signals[] = {SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT};

// The monitor's hook keeps the SIGINT action it replaced.
static struct sigaction saved_sigint_action;
static int monitor_hook_installed = 0;

// The prompt keeps the actions it replaced.
static struct sigaction saved_prompt_sigint_action;
static struct sigaction saved_prompt_sigterm_action;
static int prompt_installed = 0;

// A stack overflow arrives as SIGSEGV on a full stack; the message needs a
// stack of its own.
static char crash_stack[64 * 1024];

// --- handlers

static void exit_signal_handler(int signal_number)
{
    (void)signal_number;
    exit_requested = 1;
}

static void write_text(const char *text)
{
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

static void crash_signal_handler(int signal_number)
{
    // the number by hand: snprintf is not async-signal-safe
    char digits[16];
    int n = 0;
    unsigned int value = signal_number < 0 ? 0u : static_cast<unsigned int>(signal_number);
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 15);
    char number[16];
    for (int i = 0; i < n; i++) {
        number[i] = digits[n - 1 - i];
    }
    number[n] = '\0';
    write_text("Received signal ");
    write_text(number);
    write_text(", exiting.\n");
    _exit(255);
}

static void monitor_break_handler(int signal_number)
{
    (void)signal_number;
    mon_set_abort();
}

static void monitor_entry_handler(int signal_number)
{
    (void)signal_number;
    monitor_break_requested = 1;
}

// --- set-up

static void set_action(int signal_number, void (*handler)(int), int flags,
                       struct sigaction *old_action)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, old_action);
}

static void install_crash_stack(void)
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) {
        return; // someone (a sanitizer runtime) already provides one
    }
    stack_t stack;
    memset(&stack, 0, sizeof stack);
    stack.ss_sp = crash_stack;
    stack.ss_size = sizeof crash_stack;
    sigaltstack(&stack, nullptr);
}

void signals_init(int do_core_dumps)
{
    set_action(SIGINT, exit_signal_handler, SA_RESTART, nullptr);
    set_action(SIGTERM, exit_signal_handler, SA_RESTART, nullptr);
    if (do_core_dumps) {
        return;
    }
    install_crash_stack();
    for (int signal_number : crash_signals) {
        set_action(signal_number, crash_signal_handler, SA_ONSTACK, nullptr);
    }
}

int signals_exit_requested(void) { return exit_requested != 0; }

void signals_ignore_exit_signals(void)
{
    set_action(SIGINT, SIG_IGN, 0, nullptr);
    set_action(SIGTERM, SIG_IGN, 0, nullptr);
}

void signals_monitor_break_install(void) { set_action(SIGINT, monitor_entry_handler, SA_RESTART, nullptr); }

// The monitor opens at the next instruction, as from the window's menu.
void signals_serve_monitor_break(void)
{
    if (monitor_break_requested) {
        monitor_break_requested = 0;
        mon_request_entry();
    }
}

// Without SA_RESTART the blocked read returns with EINTR.
void signals_prompt_begin(void)
{
    if (prompt_installed) {
        return;
    }
    set_action(SIGINT, exit_signal_handler, 0, &saved_prompt_sigint_action);
    set_action(SIGTERM, exit_signal_handler, 0, &saved_prompt_sigterm_action);
    prompt_installed = 1;
}

void signals_prompt_end(void)
{
    if (!prompt_installed) {
        return;
    }
    sigaction(SIGINT, &saved_prompt_sigint_action, nullptr);
    sigaction(SIGTERM, &saved_prompt_sigterm_action, nullptr);
    prompt_installed = 0;
}

void signals_monitor_hook_install(void)
{
    if (monitor_hook_installed) {
        return;
    }
    set_action(SIGINT, monitor_break_handler, SA_RESTART, &saved_sigint_action);
    monitor_hook_installed = 1;
}

void signals_monitor_hook_remove(void)
{
    if (!monitor_hook_installed) {
        return;
    }
    sigaction(SIGINT, &saved_sigint_action, nullptr);
    monitor_hook_installed = 0;
}
