/*
 * The one-line input dialog.
 */
#include "ui/inputdlg.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/signals.h"
#include "core/translate.h"
#include "core/vsync.h"
#include "ui/langres.h"
#include "ui/mainwin.h"

// Null means that the dialog is really shown.
static InputdlgAnswerFn test_answer;

void inputdlg_set_test_answer(InputdlgAnswerFn answer) { test_answer = answer; }

// data points to the response variable on inputdlg_show's stack; setting it ends the loop there.
static void on_response(GtkDialog *dialog, gint response, gpointer data)
{
    (void)dialog;
    *static_cast<gint *>(data) = response;
}

int inputdlg_show(InputdlgRequest *request)
{
    if (!request) {
        return 0;
    }
    // Cleared first, so every way out except OK reports 0.
    request->result = 0;
    // Comes before the display check, so a test answer works without a display too.
    if (test_answer) {
        request->result = test_answer(request) ? 1 : 0;
        return request->result;
    }
    if (!mainwin_gui_active()) {
        // no one to ask: the text stays, as after Cancel
        const char *question = request->caption && request->caption[0] ? request->caption : request->title;
        // An empty or null caption falls back to the title, and a null title to an empty line. The
        // returned copy is freed below.
        char *safe = log_safe_text(question ? question : "");
        fprintf(stderr, "%s\n", safe);
        fflush(stderr);
        mem_free(safe);
        return 0;
    }
    vsync_suspend_speed_eval();
    // the button texts carry GTK's own mnemonic marks
    const char *ok = translate_text(IDS_BUTTON_OK);
    const char *cancel = translate_text(IDS_BUTTON_CANCEL);
    GtkWidget *dialog = gtk_dialog_new_with_buttons(
        request->title ? request->title : "", request->owner ? GTK_WINDOW(request->owner) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), ok, GTK_RESPONSE_OK, cancel,
        GTK_RESPONSE_CANCEL, nullptr);
    // Works together with the entry's activates-default setting below: Enter in the entry then
    // answers OK.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_set_spacing(GTK_BOX(content), 6);
    if (request->caption) {
        GtkWidget *label = gtk_label_new(request->caption);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    }
    GtkWidget *entry = gtk_entry_new();
    gtk_widget_set_name(entry, "nubo-input");
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 40);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_text(GTK_ENTRY(entry), request->text.c_str());
    gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 0);

    // GTK_RESPONSE_NONE stands for "no answer yet" and keeps the loop running.
    gint response = GTK_RESPONSE_NONE;
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), &response);
    gtk_widget_show_all(dialog);
    // A nested main loop: each pass blocks until GTK has an event, then looks at both conditions
    // again. Leaving because of an exit request counts as Cancel, since response is still
    // GTK_RESPONSE_NONE.
    while (response == GTK_RESPONSE_NONE && !signals_exit_requested()) {
        gtk_main_iteration_do(TRUE);
    }
    if (response == GTK_RESPONSE_OK) {
        // The text belongs to the entry, so it is copied into the request before the dialog is
        // destroyed.
        request->text = gtk_entry_get_text(GTK_ENTRY(entry));
        request->result = 1;
    }
    gtk_widget_destroy(dialog);
    return request->result;
}
