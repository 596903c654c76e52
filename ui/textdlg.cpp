/*
 * The read-only text dialog.
 */
#include "ui/textdlg.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/signals.h"
#include "core/translate.h"
#include "core/vsync.h"
#include "ui/langres.h"
#include "ui/mainwin.h"

// Shows a text with a caption and reports whether the user chose OK or something else.
// textdlg_show takes the first route that applies: the test hook, plain output on stderr when the
// GUI is not active, or a modal GTK dialog. The dialog route runs its own event loop, so the call
// returns only once there is an answer or an exit is requested. textdlg_show_options feeds the
// command line options through the same path.
enum { TEXT_COMMAND_LINE_OPTIONS = 373, TEXT_WHICH_OPTIONS = 381 };

// Null means no hook. It is asked before the GUI check, so it also replaces the terminal output.
static TextdlgAnswerFn test_answer;

void textdlg_set_test_answer(TextdlgAnswerFn answer) { test_answer = answer; }

static void print_on_terminal(const char *text)
{
    // The converted copy belongs to this function and is freed at the end.
    char *safe = log_safe_text(text ? text : "");
    size_t length = strlen(safe);
    fputs(safe, stderr);
    // Adds a newline only where the text lacks one, so "abc" and "abc\n" print alike. An empty or
    // null text prints a blank line.
    if (length == 0 || safe[length - 1] != '\n') {
        fputc('\n', stderr);
    }
    fflush(stderr);
    mem_free(safe);
}

static void on_response(GtkDialog *dialog, gint response, gpointer data)
{
    (void)dialog;
    *static_cast<gint *>(data) = response;
}

int textdlg_show(GtkWidget *owner, const char *title, const char *caption, const char *text)
{
    if (test_answer) {
        return test_answer(title, caption, text);
    }
    if (!mainwin_gui_active()) {
        // An empty caption is left out, while the text is printed even when empty. Nobody can
        // answer here, so the result is OK.
        if (caption && caption[0]) {
            print_on_terminal(caption);
        }
        print_on_terminal(text);
        return TEXTDLG_OK;
    }
    vsync_suspend_speed_eval();
    // the button texts carry GTK's own mnemonic marks
    const char *ok = translate_text(IDS_BUTTON_OK);
    const char *cancel = translate_text(IDS_BUTTON_CANCEL);
    GtkWidget *dialog = gtk_dialog_new_with_buttons(
        title ? title : "", owner ? GTK_WINDOW(owner) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), ok, GTK_RESPONSE_OK, cancel,
        GTK_RESPONSE_CANCEL, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 640, 480);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_set_spacing(GTK_BOX(content), 6);
    GtkWidget *label = gtk_label_new(caption ? caption : "");
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    // scroll bars only when the text does not fit
    GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
    GtkWidget *view = gtk_text_view_new();
    gtk_widget_set_name(view, "nubo-text");
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    const char *body = text ? text : "";
    // GtkTextBuffer accepts only valid UTF-8. For other input g_utf8_make_valid makes a copy with
    // the bad bytes replaced, which can be freed at once because the buffer keeps its own text.
    if (g_utf8_validate(body, -1, nullptr)) {
        gtk_text_buffer_set_text(buffer, body, -1);
    } else {
        gchar *valid = g_utf8_make_valid(body, -1);
        gtk_text_buffer_set_text(buffer, valid, -1);
        g_free(valid);
    }
    gtk_container_add(GTK_CONTAINER(scroll), view);
    // Unlike the label, this expands, so a larger window gives its extra height to the text.
    gtk_box_pack_start(GTK_BOX(content), scroll, TRUE, TRUE, 0);

    gint response = GTK_RESPONSE_NONE;
    // on_response writes through this pointer into the local variable, which the loop below
    // watches.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), &response);
    gtk_widget_show_all(dialog);
    // NONE doubles as the mark for no answer yet. An exit request ends the loop with it still in
    // place.
    while (response == GTK_RESPONSE_NONE && !signals_exit_requested()) {
        gtk_main_iteration_do(TRUE);
    }
    gtk_widget_destroy(dialog);
    // Anything but OK counts as cancel, including the NONE left by an exit request.
    return response == GTK_RESPONSE_OK ? TEXTDLG_OK : TEXTDLG_CANCEL;
}

int textdlg_show_options(GtkWidget *owner)
{
    char *options = cmdline_options_text();
    int result = textdlg_show(owner, translate_text(TEXT_COMMAND_LINE_OPTIONS), translate_text(TEXT_WHICH_OPTIONS),
                              options ? options : "");
    // The text can be freed here because textdlg_show does not return before the dialog is
    // finished with.
    mem_free(options);
    return result;
}
