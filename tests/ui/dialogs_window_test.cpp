// The small dialogs on an Xvfb display: the input dialog takes typed text
// of any length (xdotool) and Cancel keeps the old one; the text dialog ends
// with OK or Escape and shows no cursor; their buttons and the file
// selector's show "OK" and "Cancel" with the mnemonic underlined, not drawn;
// Return in a save dialog's name field saves; a status message too long for
// its line still shows its end; the layout functions measure texts in the control's
// font and fit and move controls in a GtkFixed; the file selector's preview
// falls back to a monospace text without a character ROM, and its read-only
// box sets the setting it shows.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

#include "core/resources.h"
#include "core/translate.h"
#include "machine/c128mem.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uidisplay.h"
#include "tests/ui/uiwidgets.h"
#include "tests/ui/uitest.h"
#include "ui/dlglayout.h"
#include "ui/filesel.h"
#include "ui/inputdlg.h"
#include "ui/statusbar.h"
#include "ui/textdlg.h"

namespace {

using uitest::find_widget;
using uitest::mapped_dialog;
using uitest::named;
using uitest::screen_origin;

// Backing store of the TestAttachReadOnly setting. It sits outside the fixture because the setter
// registered in SetUp() captures nothing and so can reach only static data.
int read_only_value;

// The text a button draws: its label with the mnemonic marks taken out.
std::string drawn_text(GtkWidget *button)
{
    // gtk_label_get_text() leaves out the underscore when the label treats it as a mnemonic. A
    // label "_OK" without that treatment would come back as "_OK" and fail the comparison with
    // "OK". A missing button gives "(no label)" instead of a crash.
    GtkWidget *label = button ? find_widget(button, [](GtkWidget *w) { return GTK_IS_LABEL(w); }) : nullptr;
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "(no label)";
}

// The texts the OK and Cancel buttons of a dialog draw.
std::vector<std::string> ok_cancel_texts(GtkWidget *dialog, gint ok = GTK_RESPONSE_OK)
{
    // The file choosers answer with GTK_RESPONSE_ACCEPT, so their tests pass that as ok; the other
    // dialogs use the default.
    return {drawn_text(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), ok)),
            drawn_text(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL))};
}

// Runs real dialogs on a virtual display. A test hands drive() a step and a blocking call; the
// step is polled from a timer inside the dialog's own main loop. Input sent by xdotool reaches the
// widgets after the step has returned, so a step sends input, returns false and looks for the
// effect on a later call.
class DialogsWindow : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "cc1541"}) {
            if (!uitest::have_program(tool)) {
                GTEST_SKIP() << tool << " is absent (scripts/install-deps.sh installs it)";
            }
        }
        // Keeps what GTK stores through GSettings, such as the file chooser's state, in memory, so
        // the user's stored settings neither affect the tests nor change. It has to be set before
        // GSettings picks its backend.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        uitest::UiSettings::SetUp();
        server = uitest::gui_server("ui_tests");
        if (!server) {
            GTEST_SKIP() << "no Xvfb display";
        }
        // The setter stores the value and accepts it, so a test can read read_only_value directly
        // to see whether the dialog has set the resource. The entry with the null name ends the
        // table.
        static const ResourceIntDecl ints[] = {
            {"TestAttachReadOnly", 0, 0, 0, &read_only_value,
             [](int value, void *) {
                 read_only_value = value;
                 return 0;
             },
             nullptr},
            {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        ASSERT_EQ(resources_register_int(ints), 0);
        filesel_free();
    }

    void TearDown() override
    {
        filesel_free();
        uitest::UiSettings::TearDown();
    }

    // The display is passed in the environment of the child, so the input goes to the test server.
    // A failure is recorded without stopping the test, and args[1] names the subcommand because
    // the program name has been put in front.
    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        test::RunResult r = test::run_program(args, {"DISPLAY=" + server->display()}, 20);
        EXPECT_EQ(r.status, 0) << args[1] << ": " << r.err;
    }

    void click_widget(GtkWidget *w, int count = 1)
    {
        int x, y;
        screen_origin(w, &x, &y);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        // Aims at the centre: a widget of 80 by 24 with its origin at 100,50 on the screen is
        // clicked at 140,62. The --sync makes xdotool wait for the pointer to move before the
        // click is sent.
        xdotool({"mousemove", "--sync", std::to_string(x + a.width / 2), std::to_string(y + a.height / 2)});
        if (count > 1) {
            xdotool({"click", "--repeat", std::to_string(count), "--delay", "60", "1"});
        } else {
            xdotool({"click", "1"});
        }
    }

    // Calls step(dialog) every 50 ms for the mapped dialog of the type while
    // run() runs, until step returns true; a dialog open after the time gets
    // a Cancel.
    void drive(GType type, const std::function<bool(GtkWidget *)> &step, const std::function<void()> &run,
               int seconds = 30)
    {
        // Holds what the timer callback needs, since a captureless lambda gets just one pointer.
        // It lives on this stack frame and points at the caller's step, which works because the
        // source is removed before drive() returns.
        struct Driver {
            GType type;
            const std::function<bool(GtkWidget *)> *step;
            struct timespec start;
            int seconds;
            bool done;
            bool timed_out;
        } driver = {type, &step, {}, seconds, false, false};
        clock_gettime(CLOCK_MONOTONIC, &driver.start);
        guint source = g_timeout_add(50, [](gpointer data) -> gboolean {
            Driver *d = static_cast<Driver *>(data);
            GtkWidget *dialog = mapped_dialog(d->type);
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // Compares whole seconds, so with 30 the limit falls between just over 30 and 31
            // seconds: a start at 10.9 times out at 41.0, after 30.1 seconds.
            if (now.tv_sec - d->start.tv_sec > d->seconds) {
                // Saves one picture of the whole screen, on the first tick past the limit and
                // before the Cancel, so it shows the state the dialog was stuck in. It needs
                // NUBO_DIALOG_SHOT to name the output file.
                if (!d->timed_out && getenv("NUBO_DIALOG_SHOT")) {
                    GdkWindow *root = gdk_get_default_root_window();
                    GdkPixbuf *all = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                                gdk_window_get_height(root));
                    if (all) {
                        gdk_pixbuf_save(all, getenv("NUBO_DIALOG_SHOT"), "png", nullptr, nullptr);
                        g_object_unref(all);
                    }
                }
                d->timed_out = true;
                if (dialog) {
                    // Repeated on later ticks while a dialog of the type is mapped, so run() can
                    // return even if another one opens after the first was cancelled.
                    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                }
                return G_SOURCE_CONTINUE;
            }
            // Once step has returned true it isn't called again, because the dialog may stay
            // mapped for some ticks while it closes and a second click or key would then go
            // astray.
            if (dialog && !d->done) {
                d->done = (*d->step)(dialog);
            }
            // The source has to stay alive until drive() removes it: a callback that ended it
            // would leave g_source_remove() with an id that no longer exists.
            return G_SOURCE_CONTINUE;
        }, &driver);
        // Blocks until the dialog closes. The timer fires meanwhile because the dialog runs a main
        // loop of its own.
        run();
        g_source_remove(source);
        EXPECT_FALSE(driver.timed_out) << "the dialog did not do its part in time";
    }

    const uitest::Xvfb *server = nullptr;
};

TEST_F(DialogsWindow, InputDialogReturnsTypedTextWholeAndCancelKeepsTheOld)
{
    // more than the 255 characters a fixed buffer held
    std::string typed(300, 'k');
    typed += "end";
    InputdlgRequest request = {nullptr, "Romset name", "Name of the new entry:", "old", 0};
    // Splits the step in two: the first call with a mapped entry types, later calls wait for the
    // text to arrive.
    bool typing_done = false;
    std::vector<std::string> buttons;
    drive(GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
        GtkWidget *entry = named(dialog, "nubo-input");
        if (!entry || !gtk_widget_get_mapped(entry)) {
            return false;
        }
        if (!typing_done) {
            buttons = ok_cancel_texts(dialog);
            EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "old");
            click_widget(entry);
            // Clears the "old" that the dialog put in, otherwise the typed text would be added to
            // it and the comparison below would not match.
            xdotool({"key", "ctrl+a", "BackSpace"});
            xdotool({"type", "--delay", "2", typed});
            typing_done = true;
            return false;
        }
        // The 303 characters arrive over many ticks. Sending Return before the last one is in the
        // entry could close the dialog on a shortened text.
        if (typed != gtk_entry_get_text(GTK_ENTRY(entry))) {
            return false;
        }
        xdotool({"key", "Return"});
        return true;
    }, [&] { inputdlg_show(&request); });
    EXPECT_EQ(request.result, 1);
    EXPECT_EQ(request.text, typed);
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Cancel"}));

    // The last member starts at 1 here and at 0 in the first request, each the opposite of the
    // expected result, so both outcomes must have been written by the dialog.
    InputdlgRequest cancelled = {nullptr, "Romset name", nullptr, "kept", 1};
    drive(GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
        GtkWidget *entry = named(dialog, "nubo-input");
        if (!entry || !gtk_widget_get_mapped(entry)) {
            return false;
        }
        click_widget(entry);
        // No wait is needed between the text and Escape, as key events are delivered in the order
        // sent. The typed "more" must not show up in the request afterwards.
        xdotool({"type", "more"});
        xdotool({"key", "Escape"});
        return true;
    }, [&] { inputdlg_show(&cancelled); });
    EXPECT_EQ(cancelled.result, 0);
    EXPECT_EQ(cancelled.text, "kept");
}

TEST_F(DialogsWindow, TextDialogShowsTheTextReadOnlyAndEndsWithOkOrEscape)
{
    std::string shown;
    // Both start at -1, so the checks for 0 fail if the step never got as far as reading the view.
    int editable = -1, cursor = -1;
    std::vector<std::string> buttons;
    int result = 0;
    drive(GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
        GtkWidget *view = named(dialog, "nubo-text");
        if (!view || !gtk_widget_get_mapped(view)) {
            return false;
        }
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // Returns a newly allocated string that the caller must free; shown keeps its own copy.
        gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        shown = text;
        g_free(text);
        editable = gtk_text_view_get_editable(GTK_TEXT_VIEW(view));
        cursor = gtk_text_view_get_cursor_visible(GTK_TEXT_VIEW(view));
        buttons = ok_cancel_texts(dialog);
        GtkWidget *ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        click_widget(ok);
        return true;
    }, [&] { result = textdlg_show(nullptr, "Help", "Read this:", "first line\nsecond line"); });
    EXPECT_EQ(result, TEXTDLG_OK);
    EXPECT_EQ(shown, "first line\nsecond line");
    EXPECT_EQ(editable, 0);
    EXPECT_EQ(cursor, 0) << "a read-only text shows no cursor";
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Cancel"}));

    drive(GTK_TYPE_DIALOG, [&](GtkWidget *dialog) {
        if (!named(dialog, "nubo-text")) {
            return false;
        }
        GtkWidget *ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        int x, y;
        screen_origin(ok, &x, &y);
        // Rests the pointer just inside the corner of the OK button without pressing it, so Escape
        // has to end the dialog as a cancel even with the pointer over OK. The result still holds
        // TEXTDLG_OK from the first dialog, which makes the change visible.
        xdotool({"mousemove", "--sync", std::to_string(x + 2), std::to_string(y + 2)});
        xdotool({"key", "Escape"});
        return true;
    }, [&] { result = textdlg_show_options(nullptr); });
    EXPECT_EQ(result, TEXTDLG_CANCEL);
}

TEST_F(DialogsWindow, LayoutMeasuresTextsInTheControlsFontAndPlacesControls)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    GtkWidget *short_label = gtk_label_new("Speed");
    GtkWidget *long_label = gtk_label_new("A much longer label text");
    GtkWidget *check = gtk_check_button_new_with_label("Warp");
    GtkWidget *value = gtk_entry_new();
    gtk_fixed_put(GTK_FIXED(fixed), short_label, 10, 10);
    gtk_fixed_put(GTK_FIXED(fixed), long_label, 10, 40);
    gtk_fixed_put(GTK_FIXED(fixed), check, 10, 70);
    gtk_fixed_put(GTK_FIXED(fixed), value, 50, 100);
    gtk_widget_set_size_request(value, 80, 24);
    // The numbers given here are the ids by which the item tables below refer to the controls of
    // this window.
    dlglayout_register(window, 11, short_label);
    dlglayout_register(window, 12, long_label);
    dlglayout_register(window, 13, check);
    dlglayout_register(window, 14, value);
    gtk_widget_show_all(window);
    uitest::settle(200);

    // the extents are those of the control's own font
    int sw, sh, lw, lh, cw, ch;
    ASSERT_EQ(dlglayout_text_extent(short_label, &sw, &sh), 0);
    ASSERT_EQ(dlglayout_text_extent(long_label, &lw, &lh), 0);
    ASSERT_EQ(dlglayout_text_extent(check, &cw, &ch), 0);
    // Measures the same string independently, with a layout that takes its font from the label
    // itself, to get the size the function should report.
    PangoLayout *layout = gtk_widget_create_pango_layout(long_label, "A much longer label text");
    int pw, ph;
    pango_layout_get_pixel_size(layout, &pw, &ph);
    g_object_unref(layout);
    EXPECT_EQ(lw, pw);
    EXPECT_EQ(lh, ph);
    EXPECT_GT(lw, sw);
    EXPECT_GT(sh, 0);
    // a bigger font measures wider
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "label { font-size: 30px; }", -1, nullptr);
    // A provider added to one widget's style context affects that widget alone, so the long label
    // keeps its size although the selector reads "label". The context takes its own reference,
    // hence the unref that follows.
    gtk_style_context_add_provider(gtk_widget_get_style_context(short_label), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    uitest::settle(100);
    int bw, bh;
    ASSERT_EQ(dlglayout_text_extent(short_label, &bw, &bh), 0);
    EXPECT_GT(bw, sw);
    EXPECT_GT(bh, sh);
    // The short label has grown, and the expected totals below must count its new size.
    sw = bw;
    sh = bh;
    // no text: -1, both 0
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Starts at 5 so that the zeros checked below must have been written by the failing call.
    int nw = 5, nh = 5;
    EXPECT_EQ(dlglayout_text_extent(box, &nw, &nh), -1);
    EXPECT_EQ(nw, 0);
    EXPECT_EQ(nh, 0);
    gtk_widget_destroy(box);

    const DlglayoutItem labels[] = {{11, DLGLAYOUT_KIND_TEXT}, {12, DLGLAYOUT_KIND_TEXT}, {13, DLGLAYOUT_KIND_CHECK},
                                    {0, 0}};
    int width = -1, height = -1;
    dlglayout_measure(window, labels, &width, &height);
    // The width is the largest of the three and the height is their sum, with the extra for the
    // check mark counted in the width alone. With texts of 60x36, 150x17 and 35x17 and an extra of
    // 20, that is max(60, 150, 55) = 150 wide and 36 + 17 + 17 = 70 high.
    EXPECT_EQ(width, std::max(std::max(sw, lw), cw + DLGLAYOUT_CHECK_EXTRA));
    EXPECT_EQ(height, sh + lh + ch);
    // A list holding just its end entry gives 0 by 0, replacing the values of the previous call.
    const DlglayoutItem none[] = {{0, 0}};
    dlglayout_measure(window, none, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // With a null height the width is left alone too, so the 7 must survive: the function fills
    // both results or neither.
    width = 7;
    dlglayout_measure(window, labels, &width, nullptr);
    EXPECT_EQ(width, 7);

    // fitted in place: own width (+20 for the check box), position kept
    dlglayout_resize_in_place(window, labels);
    int rw, rh;
    gtk_widget_get_size_request(check, &rw, &rh);
    EXPECT_EQ(rw, cw + DLGLAYOUT_CHECK_EXTRA);
    gtk_widget_get_size_request(long_label, &rw, &rh);
    EXPECT_EQ(rw, lw);
    // moved to a column, top and size kept
    const DlglayoutItem values[] = {{14, DLGLAYOUT_KIND_TEXT}, {0, 0}};
    // The entry was put at 50,100, so x must become 250 while y stays 100 and the requested 80 by
    // 24 is kept.
    dlglayout_move_to(window, values, 250);
    uitest::settle(100);
    int x = -1, y = -1;
    gtk_container_child_get(GTK_CONTAINER(fixed), value, "x", &x, "y", &y, nullptr);
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 100);
    gtk_widget_get_size_request(value, &rw, &rh);
    EXPECT_EQ(rw, 80);
    EXPECT_EQ(rh, 24);
    GtkAllocation a;
    // The allocation follows the new position only after GTK has laid the window out again, which
    // is why the loop is given time before this.
    gtk_widget_get_allocation(value, &a);
    EXPECT_EQ(a.x, 250);
    // resized at a column: width of its text, top and height kept
    const DlglayoutItem checks[] = {{13, DLGLAYOUT_KIND_CHECK}, {0, 0}};
    // Sets a width that must be replaced and a height that must be kept: 10 gives way to the text
    // width plus the extra, 30 stays.
    gtk_widget_set_size_request(check, 10, 30);
    dlglayout_resize_at(window, checks, 120);
    gtk_container_child_get(GTK_CONTAINER(fixed), check, "x", &x, "y", &y, nullptr);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 70);
    gtk_widget_get_size_request(check, &rw, &rh);
    EXPECT_EQ(rw, cw + DLGLAYOUT_CHECK_EXTRA);
    EXPECT_EQ(rh, 30);

    // texts by id from the string tables: the title and the controls, other kinds skipped
    const DlglayoutText texts[] = {{0, 3, DLGLAYOUT_KIND_TITLE}, {12, 1, DLGLAYOUT_KIND_TEXT},
                                   {13, 2, DLGLAYOUT_KIND_TEXT}, {11, 3, 2}, {0, 0, 0}};
    // The title entry has control id 0 as well, so the id alone doesn't end the table; the last
    // entry is zero in all its members. String 3 would give control 11 the text "Cancel", but its
    // kind 2 is skipped, so the label must still read "Speed".
    dlglayout_set_texts(window, texts);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Cancel");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(long_label)), "None");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(check)), "OK");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(short_label)), "Speed");
    gtk_widget_destroy(window);
}

TEST_F(DialogsWindow, PreviewWithoutCharacterRomIsMonospaceTextAndReadOnlyBoxSetsItsSetting)
{
    // Blanks the character ROM and points the active character set at it, so there are no glyphs
    // to draw with and the preview has to use text labels.
    memset(c128mem_chargen, 0, sizeof c128mem_chargen);
    c128mem_vicii_chargen = c128mem_chargen;
    ASSERT_EQ(filesel_preview_glyphs(), nullptr);
    // The program file goes into a directory of its own, so the disk image is the sole file in the
    // folder the dialog opens and the first row of its list.
    test::TempDir dir, programs;
    // The length is given explicitly because the string holds zero bytes, at which a plain C
    // string would end after two characters.
    test::write_file(programs.file("a.prg"), std::string("\x01\x08\x00\x00", 4));
    std::string image = dir.file("demo.d64");
    test::RunResult made = test::run_program(
        {"cc1541", "-n", "demos", "-i", "xy", "-f", "intro", "-w", programs.file("a.prg"), image});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(resources_set_string("InitialDiskDir", dir.path().c_str()), 0);
    ASSERT_EQ(resources_set_int("TestAttachReadOnly", 0), 0);

    // Stage 0 clicks the read-only box. Stage 1 waits for the setting and clicks the first row.
    // Stage 2 collects the preview and clicks OK. Stage 3 waits for the dialog to close. Stages 0
    // to 2 can be repeated when a click had no effect.
    int stage = 0;
    gint64 clicked_at = 0;
    std::vector<std::string> texts;
    int box_active = -1;
    std::string chosen;
    drive(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget *dialog) {
        GtkWidget *box = named(dialog, "nubo-read-only");
        if (!box || !gtk_widget_get_mapped(box)) {
            return false;
        }
        if (stage == 0) {
            EXPECT_TRUE(gtk_widget_get_sensitive(box));
            click_widget(box);
            clicked_at = g_get_monotonic_time();
            stage = 1;
            return false;
        }
        if (stage == 1) {
            if (read_only_value != 1) {
                // a click before the dialog took its place on the screen missed the box: click again
                if (g_get_monotonic_time() - clicked_at > 2000000
                    && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box))) {
                    stage = 0;
                }
                return false;
            }
            box_active = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box));
            GtkWidget *view = find_widget(dialog, [](GtkWidget *w) { return GTK_IS_TREE_VIEW(w) && gtk_widget_get_mapped(w); });
            GtkTreeModel *model = view ? gtk_tree_view_get_model(GTK_TREE_VIEW(view)) : nullptr;
            // The chooser loads the folder in the background, so the list can be missing or empty
            // for some ticks.
            if (!model || gtk_tree_model_iter_n_children(model, nullptr) < 1) {
                return false;
            }
            GtkTreePath *path = gtk_tree_path_new_first();
            GdkRectangle cell;
            // The cell area is relative to the tree's bin window, so adding that window's screen
            // origin gives a pointer position. With the origin at 300,200 and a 200x24 cell at 4,0
            // the click goes to 404,212.
            gtk_tree_view_get_cell_area(GTK_TREE_VIEW(view), path, gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0),
                                        &cell);
            gtk_tree_path_free(path);
            int ox, oy;
            gdk_window_get_origin(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view)), &ox, &oy);
            xdotool({"mousemove", "--sync", std::to_string(ox + cell.x + cell.width / 2),
                     std::to_string(oy + cell.y + cell.height / 2)});
            xdotool({"click", "1"});
            clicked_at = g_get_monotonic_time();
            stage = 2;
            return false;
        }
        GtkWidget *accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        // Handled before the preview is read again, so texts keeps the rows collected in stage 2.
        // This step never returns true: it ends when the accepted dialog closes and filesel_run()
        // returns.
        if (stage == 3) {
            // a click the chooser did not take while it was busy with the selection: click again
            if (g_get_monotonic_time() - clicked_at > 2000000) {
                click_widget(accept);
                clicked_at = g_get_monotonic_time();
            }
            return false;
        }
        GtkWidget *list = named(dialog, "nubo-preview-list");
        GList *rows = list ? gtk_container_get_children(GTK_CONTAINER(list)) : nullptr;
        // Collected afresh on each pass, so rows of a half-built preview don't add up. A row that
        // isn't a label is recorded as "<not text>", which makes a drawn preview fail the checks.
        texts.clear();
        for (GList *r = rows; r; r = r->next) {
            GtkWidget *child = gtk_bin_get_child(GTK_BIN(r->data));
            texts.push_back(child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "<not text>");
        }
        // Frees just the list nodes; the rows still belong to the container.
        g_list_free(rows);
        // The image has one file, so a full preview has three rows: the disk title, "INTRO" and
        // the free blocks. Going back to stage 1 works out the cell position again before the next
        // click.
        if (texts.size() < 3) {
            // a click while the list was still being laid out selects nothing: click again
            if (g_get_monotonic_time() - clicked_at > 2000000) {
                stage = 1;
            }
            return false;
        }
        // OK attaches the clicked image
        click_widget(accept);
        clicked_at = g_get_monotonic_time();
        stage = 3;
        return false;
    }, [&] {
        chosen = filesel_run(nullptr, "Attach disk image", 41, FILESEL_MODE_OPEN, FILESEL_STYLE_DISK, nullptr,
                             "TestAttachReadOnly");
    });
    EXPECT_EQ(read_only_value, 1);
    EXPECT_EQ(box_active, 1);
    EXPECT_EQ(chosen, image);
    // Must stop the test on a mismatch, as the lines below index the three entries.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("DEMOS"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("\"INTRO\""), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("BLOCKS FREE."), std::string::npos) << texts[2];
}

// A plain save dialog: its filter is the one given, its extra widget takes
// clicks and outlives the dialog for the caller, the typed name comes back.
TEST_F(DialogsWindow, PlainDialogKeepsTheCallersExtraWidget)
{
    test::TempDir dir;
    GtkWidget *extra = gtk_check_button_new_with_label("Save ROMs");
    gtk_widget_set_name(extra, "test-extra");
    // A new widget has a floating reference that the first container would take over. Sinking it
    // here gives the test its own reference, so the widget can outlive the dialog; the unref at
    // the end releases it.
    g_object_ref_sink(extra);
    // Static because the signal handler is a plain function pointer and can't capture. It is reset
    // separately, as the initialisation happens once even if the test is repeated.
    static int destroyed;
    destroyed = 0;
    g_signal_connect(extra, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer) { destroyed++; }), nullptr);
    std::string filter_name;
    int stage = 0;
    std::string chosen;
    std::vector<std::string> buttons;
    drive(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget *dialog) {
        GtkWidget *box = named(dialog, "test-extra");
        if (!box || !gtk_widget_get_mapped(box)) {
            return false;
        }
        if (stage == 0) {
            GtkFileFilter *filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
            filter_name = filter ? gtk_file_filter_get_name(filter) : "";
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dir.path().c_str());
            click_widget(box);
            stage = 1;
            return false;
        }
        // The box is toggled by a real click, which proves that an extra widget receives input
        // inside the dialog. Nothing else goes on until it is active.
        if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box))) {
            return false;
        }
        GtkWidget *save = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        if (stage == 1) {
            buttons = ok_cancel_texts(dialog, GTK_RESPONSE_ACCEPT);
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "state.ysf");
            stage = 2;
            return false;
        }
        // Save takes clicks once the chooser has seen the name
        if (!gtk_widget_is_sensitive(save)) {
            return false;
        }
        click_widget(save);
        return true;
    }, [&] {
        FileselPlainRequest request = {nullptr, "Save snapshot image", "NUBO snapshot files (*.ysf)", "*.ysf",
                                       FILESEL_MODE_SAVE, extra};
        chosen = filesel_plain_dialog(request);
    });
    EXPECT_EQ(filter_name, "NUBO snapshot files (*.ysf)");
    EXPECT_EQ(chosen, dir.file("state.ysf"));
    EXPECT_EQ(buttons, (std::vector<std::string>{"Save", "Cancel"}));
    // The dialog is gone by now, so the widget's type is checked before it is used. It must have
    // kept its state, have no parent any more and not have been destroyed.
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(extra));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(extra)));
    EXPECT_EQ(gtk_widget_get_parent(extra), nullptr);
    EXPECT_EQ(destroyed, 0) << "the dialog destroyed the caller's widget";
    g_object_unref(extra);
}

// Return in the name field of a save dialog saves under the typed name.
TEST_F(DialogsWindow, ReturnInTheNameFieldOfASaveDialogSaves)
{
    test::TempDir dir;
    int stage = 0;
    std::string chosen;
    drive(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget *dialog) {
        // Takes the first entry that is mapped and can take the focus, which leaves out hidden
        // entries in the chooser.
        GtkWidget *name = find_widget(dialog, [](GtkWidget *w) {
            return GTK_IS_ENTRY(w) && gtk_widget_get_mapped(w) && gtk_widget_get_can_focus(w);
        });
        if (!name) {
            return false;
        }
        if (stage == 0) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dir.path().c_str());
            gtk_window_present(GTK_WINDOW(dialog));
            gtk_widget_grab_focus(name);
            gtk_entry_set_text(GTK_ENTRY(name), "");
            stage = 1;
            return false;
        }
        if (stage == 1) {
            // gtk_widget_has_focus() is true only when the window has the keyboard focus too.
            // Typing earlier would send the keys elsewhere.
            if (!gtk_widget_has_focus(name)) {
                return false;
            }
            xdotool({"type", "--delay", "20", "typed.ysf"});
            stage = 2;
            return false;
        }
        // Waits for the last typed character, so that Return saves under the full name.
        if (std::string("typed.ysf") != gtk_entry_get_text(GTK_ENTRY(name))) {
            return false;
        }
        // at once, as a user types: the chooser may not have made Save sensitive yet
        xdotool({"key", "Return"});
        return true;
    }, [&] {
        FileselPlainRequest request = {nullptr, "Save snapshot image", "NUBO snapshot files (*.ysf)", "*.ysf",
                                       FILESEL_MODE_SAVE, nullptr};
        chosen = filesel_plain_dialog(request);
    });
    EXPECT_EQ(chosen, dir.file("typed.ysf"));
}

// A message longer than its line: its end (here the port) is still drawn.
TEST_F(DialogsWindow, AStatusMessageTooLongForItsLineKeepsItsEnd)
{
    GtkWidget *bar = statusbar_create(nullptr);
    // Comes before any window is created, so skipping leaves nothing to clean up.
    if (!bar) {
        GTEST_SKIP() << "both status bars of the process are in use";
    }
    GtkWidget *window = gtk_offscreen_window_new();
    gtk_widget_set_size_request(bar, 300, STATUSBAR_HEIGHT);
    gtk_container_add(GTK_CONTAINER(window), bar);
    gtk_widget_show_all(window);
    uitest::settle(50);
    // the pixels of the message line
    auto drawn = [bar](const char *text) {
        // Renders the bar into a memory image with the given text, so messages can be compared as
        // pixels without reading the screen.
        statusbar_set_text(text);
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, STATUSBAR_HEIGHT);
        cairo_t *cr = cairo_create(surface);
        gtk_widget_draw(bar, cr);
        cairo_destroy(cr);
        // Pending drawing must be finished before the pixel data is read directly.
        cairo_surface_flush(surface);
        const unsigned char *data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        // Skips the top 20 rows so that just the message line is compared. At 4 bytes a pixel a
        // row of 300 takes 1200 bytes, so the copy starts at byte 24000. The string owns its
        // bytes, which lets the surface be destroyed before the return.
        std::string pixels(reinterpret_cast<const char *>(data) + 20 * stride,
                           static_cast<size_t>((STATUSBAR_HEIGHT - 20) * stride));
        cairo_surface_destroy(surface);
        return pixels;
    };
    // The two messages differ in their last digit alone. If the end were cut off, both would give
    // the same pixels.
    std::string a = drawn("Netplay server listening on 255.255.255.255 port 6502.");
    std::string b = drawn("Netplay server listening on 255.255.255.255 port 6503.");
    std::string empty = drawn("");
    EXPECT_NE(a, empty) << "the message is drawn";
    EXPECT_NE(a, b) << "the port at the end of the message is drawn";
    statusbar_set_text("");
    gtk_widget_destroy(window);
}

// A name the caller's check refuses leaves the save dialog open for another.
TEST_F(DialogsWindow, ARefusedNameLeavesTheSaveDialogOpen)
{
    test::TempDir dir;
    // Static because the check passed to the dialog captures nothing; cleared so that a repeated
    // run starts empty.
    static std::vector<std::string> checked;
    checked.clear();
    int stage = 0;
    std::string chosen;
    drive(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget *dialog) {
        GtkWidget *save = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        if (stage == 0) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dir.path().c_str());
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "refused.ysf");
            stage = 1;
            return false;
        }
        // The chooser enables Save after it has taken in the folder and the name, so every click
        // below waits for that.
        if (!gtk_widget_is_sensitive(save)) {
            return false;
        }
        if (stage == 1) {
            gtk_button_clicked(GTK_BUTTON(save));
            stage = 2;
            return false;
        }
        if (stage == 2) {
            // Waits until the check has seen the first name; setting the next one sooner could
            // replace "refused.ysf" before it was tested.
            if (checked.size() != 1) {
                return false;
            }
            // refused: the dialog is still there for the next name
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "taken.ysf");
            stage = 3;
            return false;
        }
        // Lets ticks pass because Save may still be enabled from the old name. From stage 3 this
        // returns false seven times, for 3 to 9, about 350 ms at 50 ms a tick, and the next pass
        // clicks.
        if (stage++ < 10) {
            return false; // the chooser takes the new name in
        }
        gtk_button_clicked(GTK_BUTTON(save));
        return true;
    }, [&] {
        FileselPlainRequest request = {nullptr, "Save snapshot image", "NUBO snapshot files (*.ysf)", "*.ysf",
                                       FILESEL_MODE_SAVE, nullptr};
        chosen = filesel_plain_dialog(request, [](const std::string &path, void *) {
            checked.push_back(path);
            // A non-zero result refuses the name and 0 accepts it, so "taken.ysf" closes the
            // dialog.
            return path.find("refused") != std::string::npos ? -1 : 0;
        });
    });
    // Exactly two calls in this order: the refused name isn't checked again, and the accepted one
    // is checked once.
    EXPECT_EQ(checked, (std::vector<std::string>{dir.file("refused.ysf"), dir.file("taken.ysf")}));
    EXPECT_EQ(chosen, dir.file("taken.ysf"));
}

} // namespace
