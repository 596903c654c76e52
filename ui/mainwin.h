/*
 * The emulator's top-level windows and the one event queue of the program
 * (GTK 3, on one thread: the queue is served once per emulated frame and
 * inside every modal wait, never by gtk_main).
 *
 * Without a display the program runs as with "-console" and says so on
 * stderr in one line at its first frame (a failed start-up or "-help" keeps
 * its own output). Boxes go to stderr (escaped) and to the log
 * until an emulator window exists, and always in console mode.
 */
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
struct VideoCanvas;

enum { MAINWIN_MAX_WINDOWS = 2 };

// --- start-up and exit
int mainwin_init(int *argc, char **argv);
int mainwin_init_late(void);
int mainwin_resources_init(void);
void mainwin_resources_shutdown(void);
int mainwin_cmdline_options_init(void);
// 1 once the toolkit runs on a display (never in console mode).
int mainwin_gui_active(void);

// --- windows
// A window for a canvas of width x height pixels; null when it could not be made.
GtkWidget *mainwin_create(const char *title, int width, int height, int no_status_bar,
                          VideoCanvas *canvas);
void mainwin_fit_client(GtkWidget *window, int width, int height);
void mainwin_reload_menus(void);
void mainwin_set_topmost(int flag);
GtkWidget *ui_get_main_window(void);
int mainwin_window_count(void);
GtkWidget *mainwin_window(int index);
// The status bar of window index, or null.
GtkWidget *mainwin_statusbar(int index);
// The menu item of a command in a window's menu bar, or null.
GtkWidget *mainwin_menu_item(GtkWidget *window, int command);
// Sets the check marks and greys the items that do nothing now; each menu
// calls it when it opens.
void mainwin_update_menu_checks(GtkWidget *window);
// The emulator (or other top-level) window a widget belongs to, also from
// inside a menu's popup; null when there is none.
GtkWidget *mainwin_owner_window(GtkWidget *widget);
// The drawing area that shows a window's picture, or null.
GtkWidget *mainwin_canvas_area(GtkWidget *window);

// --- event queue
void mainwin_pump_one(void);
void mainwin_pump_pending(void);

// --- closing, dropping
void mainwin_close_request(GtkWidget *window);
// Sends the window a close request (handled as a click on its close button).
void mainwin_post_close(GtkWidget *window);
// A dropped file: with shift, attached to unit 8; otherwise autostarted. A
// refusal stays in the status bar and comes as an error box (and to the log).
void mainwin_drop_file(const std::string &name, int shift);
using MainwinAttachFn = int (*)(int unit, const char *name);
using MainwinAutostartFn = int (*)(const char *name, const char *program, int index, int mode);
// Test seam: the attach and autostart calls of a drop (null: the real ones).
void mainwin_set_drop_actions(MainwinAttachFn attach, MainwinAutostartFn autostart);

// --- boxes
enum MainwinBoxType { MAINWIN_BOX_ERROR, MAINWIN_BOX_INFO, MAINWIN_BOX_YESNO, MAINWIN_BOX_YESNO_DEFAULT_NO };
enum { MAINWIN_ANSWER_OK = 1, MAINWIN_ANSWER_YES = 6, MAINWIN_ANSWER_NO = 7 };
int mainwin_message_box(const char *text, const char *caption, int type);
// Test seam: answers every box without showing it (null: show them).
using MainwinBoxAnswerFn = int (*)(const char *text, const char *caption, int type);
void mainwin_set_box_answer(MainwinBoxAnswerFn answer);

// The start-up failure's box text: the missing system ROMs and where they go.
std::string mainwin_startup_failure_text(void);

// --- pause and titles
void mainwin_pause_toggle(void);
int mainwin_is_paused(void);
void mainwin_titles_paused(int paused);
void mainwin_titles_speed(float speed, float fps, int warp);
void mainwin_set_title_format(const char *format);
// The current title of window index ("" when none).
const char *mainwin_title(int index);
