/*
 * The file selector.
 *
 * --- test seam
 * --- dialogs
 * --- entry points
 */
#include "ui/filesel.h"

#include <gtk/gtk.h>

#include "core/signals.h"
#include "core/vsync.h"
#include "ui/mainwin.h"

// --- test seam

static FileselAnswerFn test_answer;

void filesel_set_test_answer(FileselAnswerFn answer) { test_answer = answer; }

// --- dialogs

static void on_response(GtkDialog *dialog, gint response, gpointer data)
{
    (void)dialog;
    *static_cast<gint *>(data) = response;
}

// Adds one filter of ";"-separated patterns; GTK's glob is case-sensitive,
// so each pattern is matched through its case-folded form.
static void add_filter(GtkFileChooser *chooser, const char *text, const char *patterns)
{
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text);
    gchar **parts = g_strsplit(patterns, ";", -1);
    for (gchar **p = parts; *p; p++) {
        if (g_strcmp0(*p, "*.*") == 0) {
            gtk_file_filter_add_pattern(filter, "*");
            continue;
        }
        GString *folded = g_string_new(nullptr);
        for (const char *c = *p; *c; c++) {
            if (g_ascii_isalpha(*c)) {
                g_string_append_printf(folded, "[%c%c]", g_ascii_tolower(*c), g_ascii_toupper(*c));
            } else {
                g_string_append_c(folded, *c);
            }
        }
        gtk_file_filter_add_pattern(filter, folded->str);
        g_string_free(folded, TRUE);
    }
    g_strfreev(parts);
    gtk_file_chooser_add_filter(chooser, filter);
}

static std::string run_chooser(const FileselPlainRequest &request)
{
    if (!mainwin_gui_active()) {
        return std::string();
    }
    vsync_suspend_speed_eval();
    int save = request.mode == FILESEL_MODE_SAVE;
    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        request.title ? request.title : "", request.owner ? GTK_WINDOW(request.owner) : nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
        save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    if (request.filter_text && request.pattern) {
        add_filter(chooser, request.filter_text, request.pattern);
    }
    if (request.extra) {
        gtk_file_chooser_set_extra_widget(chooser, request.extra);
    }
    gint response = GTK_RESPONSE_NONE;
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), &response);
    gtk_widget_show_all(dialog);
    while (response == GTK_RESPONSE_NONE && !signals_exit_requested()) {
        gtk_main_iteration_do(TRUE);
    }
    std::string chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar *name = gtk_file_chooser_get_filename(chooser);
        if (name) {
            chosen = name;
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

// --- entry points

std::string filesel_plain_dialog(const FileselPlainRequest &request)
{
    if (test_answer) {
        std::string none;
        FileselQuestion q = {request.title, 0, request.mode, -1, &none, nullptr};
        return test_answer(q, nullptr);
    }
    return run_chooser(request);
}

std::string filesel_run(GtkWidget *owner, const char *title, unsigned int filter_mask, int mode, int style,
                        int *autostart_index, const char *check_setting)
{
    (void)check_setting;
    std::string initial = mode == FILESEL_MODE_OPEN_UNUSED ? "FilenameNotUsed" : "";
    if (test_answer) {
        FileselQuestion q = {title, filter_mask, mode, style, &initial, nullptr};
        return test_answer(q, autostart_index);
    }
    FileselPlainRequest request = {owner, title, nullptr, nullptr, mode == FILESEL_MODE_SAVE, nullptr};
    return run_chooser(request);
}

std::string filesel_choose(GtkWidget *owner, const char *title, unsigned int filter_mask, int mode, int style)
{
    return filesel_run(owner, title, filter_mask, mode, style, nullptr, nullptr);
}

int filesel_choose_into_control(GtkWidget *dialog, const char *title, unsigned int filter_mask, int mode,
                                GtkWidget *entry)
{
    std::string path = filesel_run(dialog, title, filter_mask, mode, FILESEL_STYLE_DEFAULT, nullptr, nullptr);
    if (path.empty()) {
        return -1;
    }
    if (entry) {
        gtk_entry_set_text(GTK_ENTRY(entry), path.c_str());
    }
    return 0;
}

void filesel_free(void) {}
