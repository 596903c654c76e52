/*
 * The Help menu.
 *
 * --- texts
 * --- about box
 * --- documentation
 * --- commands
 */
#include "ui/dlg-help.h"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <cstdio>

#include "arch/platform.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/translate.h"
#include "core/vsync.h"
#include "ui/fullscreen.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/textdlg.h"
#include "ui/ui.h"

// --- texts

enum {
    // Holds one %s for the version, filled in by with_arg.
    TXT_VERSION_S_UNSTABLE = 813,
    // Its %s takes the path that failed, or README.md when no documentation was found.
    TXT_CANNOT_OPEN_DOCUMENTATION_S = 2945,
    TXT_CONTRIBUTORS = 2946,
    TXT_LICENSE = 2947,
    TXT_NO_WARRANTY = 2948,
};

// the program's own version, as the log and -version give it
static const char *const ABOUT_VERSION = NUBO_VERSION;

static const char *const CONTRIBUTORS_TEXT =
    "Nubo is written by the Nubo developers.\n"
    "\n"
    "Thanks to everyone who documented the Commodore 128, its chips and its\n"
    "drives in public datasheets, articles and measurements on real hardware:\n"
    "without that work an emulator like this could not be written.\n";

static const char *const LICENSE_TEXT =
    "Nubo is free software; you can redistribute it and/or modify it under\n"
    "the terms of the GNU General Public License as published by the Free\n"
    "Software Foundation; either version 2 of the License, or (at your\n"
    "option) any later version.\n"
    "\n"
    "You should have received a copy of the GNU General Public License along\n"
    "with this program; if not, see <https://www.gnu.org/licenses/>.\n";

static const char *const WARRANTY_TEXT =
    "Nubo is distributed in the hope that it will be useful, but WITHOUT ANY\n"
    "WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS\n"
    "FOR A PARTICULAR PURPOSE. See the GNU General Public License for more\n"
    "details.\n";

// Puts arg in place of the first %s by a plain text search, not by formatting, so a translation
// without %s comes back unchanged and other percent signs are left alone. "Cannot open %s" with
// "README.md" gives "Cannot open README.md". A null format gives an empty text, a null arg an
// empty insertion.
static std::string with_arg(const char *format, const char *arg)
{
    std::string text = format ? format : "";
    size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, arg ? arg : "");
    }
    return text;
}

// --- about box

std::vector<std::string> dlghelp_about_lines(void)
{
    return {
        "Nubo",
        "The cycle-exact Commodore 128 emulator",
        with_arg(translate_text(TXT_VERSION_S_UNSTABLE), ABOUT_VERSION),
        "",
        "Copyright (C) the Nubo developers.",
        "Written from public hardware facts and measurements.",
    };
}

// Logs the lines when the GUI is not active or there is no display; widgets are built only
// otherwise. The box is modal, so the function returns after it is closed.
static void show_about(GtkWidget *window)
{
    std::vector<std::string> lines = dlghelp_about_lines();
    if (!mainwin_gui_active() || !gdk_display_get_default()) {
        for (const std::string &line : lines) {
            log_message(LOG_CHANNEL_DEFAULT, "%s", line.c_str());
        }
        return;
    }
    vsync_suspend_speed_eval();
    // GTK_WINDOW expects a real window, so a null or other widget gives a box without a parent.
    GtkWindow *owner = window && GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr;
    // the about box is not translated, its OK neither
    GtkWidget *dialog = gtk_dialog_new_with_buttons(
        "About Nubo", owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "OK",
        GTK_RESPONSE_OK, nullptr);
    gtk_widget_set_name(dialog, "nubo-about");
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(box), 16);
    for (size_t i = 0; i < lines.size(); i++) {
        GtkWidget *label = gtk_label_new(lines[i].c_str());
        gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
        if (i == 0) {
            // The heading is fixed markup and does not use lines[0]: a name changed in
            // dlghelp_about_lines must be changed here too.
            gtk_label_set_markup(GTK_LABEL(label), "<big><b>Nubo</b></big>");
        }
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
    gtk_widget_show_all(dialog);
    // Paired with fullscreen_dialog_end, which gets the same window once the box is destroyed.
    fullscreen_dialog_begin(window);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    fullscreen_dialog_end(window);
    // Called a second time because gtk_dialog_run has held up this function for as long as the box
    // was open.
    vsync_suspend_speed_eval();
}

// --- documentation

static DlghelpOpenFn test_opener;

void dlghelp_set_test_opener(DlghelpOpenFn opener) { test_opener = opener; }

// An empty path, a directory and a path stat cannot reach all count as no file; symbolic links are
// followed.
static int is_file(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string dlghelp_documentation_path(void)
{
    const char *boot = platform_boot_path();
    const char *data = platform_data_dir();
    // The order is the order of preference. A null directory gives an empty candidate, which
    // is_file refuses; building a std::string from null would be undefined.
    std::string candidates[] = {
        boot ? std::string(boot) + "/DOC/nubo_toc.html" : std::string(),
        data ? std::string(data) + "/README.md" : std::string(),
        data ? std::string(data) + "/../README.md" : std::string(),
    };
    for (const std::string &path : candidates) {
        if (is_file(path)) {
            return path;
        }
    }
    return std::string();
}

// Whether the desktop names a program for the file's type: without one the
// desktop's opener may take the file and show nothing.
static int desktop_opens(const char *path)
{
    gboolean uncertain = FALSE;
    // No file data is passed, so the type is guessed from the name alone.
    gchar *type = g_content_type_guess(path, nullptr, 0, &uncertain);
    GAppInfo *app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
    g_free(type);
    if (!app) {
        return 0;
    }
    // The caller owns the reference it was given; only the program's existence matters here.
    g_object_unref(app);
    return 1;
}

// Gives 0 when opened, -1 on failure and DLGHELP_NO_HANDLER when the desktop has no program for
// the type. The test opener is asked first, so it works without a display, and its result is
// passed on as it is.
static int open_uri(GtkWidget *window, const char *uri, const char *path)
{
    if (test_opener) {
        return test_opener(window, uri);
    }
    if (!gdk_display_get_default()) {
        return -1;
    }
    if (!desktop_opens(path)) {
        return DLGHELP_NO_HANDLER;
    }
    GtkWindow *owner = window && GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr;
    GError *error = nullptr;
    // the desktop's handler, started with the URI as its argument
    if (!gtk_show_uri_on_window(owner, uri, GDK_CURRENT_TIME, &error)) {
        log_error(LOG_CHANNEL_DEFAULT, "Cannot open %s: %s", uri, error ? error->message : "unknown error");
        if (error) {
            g_error_free(error);
        }
        return -1;
    }
    return 0;
}

// A text file (the README) in the program's own text box, its path in the
// status bar; 0 when it is no text or cannot be read.
static int show_text_file(GtkWidget *window, const std::string &path)
{
    static constexpr size_t TEXT_MAX = 4 * 1024 * 1024;
    // The last dot counts: "/data/README.md" gives ".md". The comparison below is case-sensitive,
    // so ".MD" is refused.
    size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    if (ext != ".md" && ext != ".txt") {
        return 0;
    }
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return 0;
    }
    std::string text;
    char buffer[8192];
    size_t n;
    while (text.size() < TEXT_MAX && (n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
    }
    fclose(f);
    // Given a length, g_utf8_validate also refuses null bytes inside the text, so c_str() below
    // hands over all of it. A file in another encoding is usually refused here and ends in the
    // caller's error box.
    if (text.size() > TEXT_MAX || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return 0;
    }
    ui_show_status_message(path.c_str(), 0);
    textdlg_show(window, path.c_str(), "", text.c_str());
    return 1;
}

// Tries the desktop first and turns to the program's own text box only on DLGHELP_NO_HANDLER. Any
// other failure goes straight to the error box.
static void show_documentation(GtkWidget *window)
{
    std::string path = dlghelp_documentation_path();
    if (path.empty()) {
        ui_show_error("%s", with_arg(translate_text(TXT_CANNOT_OPEN_DOCUMENTATION_S), "README.md").c_str());
        return;
    }
    gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // g_filename_to_uri gives null for a path that is not absolute; that is handled like a failed
    // open.
    int result = uri ? open_uri(window, uri, path.c_str()) : -1;
    g_free(uri);
    if (result == DLGHELP_NO_HANDLER && show_text_file(window, path)) {
        return;
    }
    // DLGHELP_NO_HANDLER is -2, so a file the text box could not show is reported here as well as
    // a plain -1.
    if (result < 0) {
        ui_show_error("%s", with_arg(translate_text(TXT_CANNOT_OPEN_DOCUMENTATION_S), path.c_str()).c_str());
    }
}

// --- commands

int dlg_help_command(GtkWidget *window, int command)
{
    // The result says whether the command belongs to this menu, not whether it succeeded: 211
    // gives 1 even after its error box, and an unknown number gives 0.
    switch (command) {
    case 102:
        show_about(window);
        return 1;
    case 211:
        show_documentation(window);
        return 1;
    case 242:
        textdlg_show(window, translate_text(TXT_CONTRIBUTORS), "", CONTRIBUTORS_TEXT);
        return 1;
    case 243:
        textdlg_show(window, translate_text(TXT_LICENSE), "", LICENSE_TEXT);
        return 1;
    case 244:
        textdlg_show(window, translate_text(TXT_NO_WARRANTY), "", WARRANTY_TEXT);
        return 1;
    case 245:
        textdlg_show_options(window);
        return 1;
    default:
        return 0;
    }
}
