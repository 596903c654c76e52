/*
 * Placeholders of the user interface until the emulator window exists. Error
 * boxes and questions log their text and print it on stderr; with no window
 * to ask, a question takes its "no" answer.
 */
#include <cstdio>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate.h"
#include "core/vsync.h"
#include "ui/c128ui.h"
#include "ui/conwin.h"
#include "ui/hostjoy.h"
#include "ui/mainwin.h"
#include "ui/ui.h"

// --- boxes

// The text may quote a file or a peer: its control bytes reach the terminal
// escaped.
static void show_error(const char *text)
{
    log_message(LOG_CHANNEL_DEFAULT, "%s", text);
    char *safe = log_safe_text(text);
    size_t length = strlen(safe);
    fputs(safe, stderr);
    if (length == 0 || safe[length - 1] != '\n') {
        fputc('\n', stderr);
    }
    fflush(stderr);
    mem_free(safe);
    vsync_suspend_speed_eval();
}

void ui_show_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = str_vformat(format, args);
    va_end(args);
    show_error(text);
    mem_free(text);
}

void ui_show_error_text(const char *text) { show_error(text ? text : ""); }

int ui_ask_jam_action(const char *text)
{
    fprintf(stderr, "%s\n\nStart monitor?\n", text ? text : "");
    fflush(stderr);
    return 1;
}

// --- main window

int mainwin_init(int *argc, char **argv)
{
    (void)argc;
    (void)argv;
    return 0;
}

int mainwin_init_late(void) { return 0; }
// "VBLANKSync": frame pacing asks it every frame; the window honours it once
// it exists.
static int vblank_sync;

static int set_vblank_sync(int value, void *param)
{
    (void)param;
    vblank_sync = value != 0;
    return 0;
}

static const ResourceIntDecl mainwin_resources_int[] = {
    {"VBLANKSync", 0, RES_EVENT_NONE, 0, &vblank_sync, set_vblank_sync, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int mainwin_resources_init(void)
{
    if (translate_resources_init() < 0) {
        return -1;
    }
    return resources_register_int(mainwin_resources_int);
}
void mainwin_resources_shutdown(void) { translate_shutdown(); }
int mainwin_cmdline_options_init(void) { return translate_cmdline_options_init(); }
void mainwin_pump_one(void) {}

// --- console windows, host joysticks

int conwin_register_class(void) { return 0; }
void conwin_close_all(void) {}

int hostjoy_init(void) { return 0; }
int hostjoy_cmdline_options_init(void) { return 0; }
void hostjoy_shutdown(void) {}

void c128ui_init(void) {}

// --- frame hooks: nothing to poll or show without a window

static UiPlaceholderFrameCalls frame_calls;

void ui_frame_poll_input(void) { frame_calls.polls++; }
void ui_frame_dispatch_events(void) { frame_calls.dispatches++; }
void ui_frame_show_speed(double speed, double frame_rate, int warp)
{
    frame_calls.speed_shows++;
    frame_calls.speed = speed;
    frame_calls.frame_rate = frame_rate;
    frame_calls.warp = warp;
}
UiPlaceholderFrameCalls *ui_placeholder_frame_calls(void) { return &frame_calls; }
int ddcanvas_cmdline_options_init(void) { return 0; }
