// The file selector on an Xvfb display, driven by xdotool: a D64 made by
// cc1541 clicked in the file list shows its directory in the preview, drawn
// pixel for pixel with the glyphs of the loaded character ROM (checked on
// the screen itself); a double-click on a preview entry sets the autostart
// index and closes the dialog with the image; "Create Image" in the disk
// panel writes an image of each type, which probes back as that type.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

#include "core/resources.h"
#include "machine/c128mem.h"
#include "serial/diskimage.h"
#include "serial/imagecontents.h"
#include "tests/serial/diskimage/imagetest.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uidisplay.h"
#include "tests/ui/uiwidgets.h"
#include "tests/ui/uitest.h"
#include "ui/filesel.h"

namespace {

// --- widgets of the open dialog

using uitest::find_widget;
using uitest::named;
using uitest::screen_origin;

// Gives null while no chooser is mapped. The timer in run_selector already ticks before the dialog
// is up, so its callback checks the result before using it.
GtkWidget *open_chooser() { return uitest::mapped_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG); }

// An empty vector means either that the dialog has no preview list or that the list has no rows
// yet; a polling step treats both as "try again later". The rows still belong to the dialog, so
// the pointers are good only until the preview is filled again. Fetch them afresh on each tick
// instead of keeping them.
std::vector<GtkWidget *> preview_rows(GtkWidget *dialog)
{
    std::vector<GtkWidget *> rows;
    GtkWidget *list = named(dialog, "nubo-preview-list");
    if (!list) {
        return rows;
    }
    GList *children = gtk_container_get_children(GTK_CONTAINER(list));
    for (GList *c = children; c; c = c->next) {
        rows.push_back(GTK_WIDGET(c->data));
    }
    // gtk_container_get_children hands over the list cells but not the widgets in them, so
    // g_list_free is right here and the rows must not be unreferenced.
    g_list_free(children);
    return rows;
}

// --- the test

class FileselWindow : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at the first tool that is absent, and googletest then
        // leaves out the test body.
        for (const char *tool : {"Xvfb", "xdotool", "cc1541"}) {
            if (!uitest::have_program(tool)) {
                GTEST_SKIP() << tool << " is absent (scripts/install-deps.sh installs it)";
            }
        }
        // the chooser's own settings stay in memory
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // GIO picks its default settings backend once per process, at first use, so the variable
        // above has to be set before the display and the chooser come up.
        uitest::UiSettings::SetUp();
        server = uitest::gui_server("ui_tests");
        if (!server) {
            GTEST_SKIP() << "no Xvfb display";
        }
        filesel_free();
        std::string chargen = test::read_file(std::string(NUBO_TEST_ROMS_DIR) + "/chargen");
        // The memcpy below copies the size of the array, whatever the file's length, so a shorter
        // file would be read past its end. A fatal failure here also keeps the test body from
        // running.
        ASSERT_EQ(chargen.size(), sizeof c128mem_chargen);
        memcpy(c128mem_chargen, chargen.data(), sizeof c128mem_chargen);
        // row_matches_rom takes its expected glyphs from this same array, so what the screen is
        // compared with follows the ROM file just loaded.
        c128mem_vicii_chargen = c128mem_chargen;
    }

    void TearDown() override
    {
        // The array is global and outlives the test, so the ROM's glyphs are wiped here instead of
        // leaking into whatever test runs next in the process.
        memset(c128mem_chargen, 0, sizeof c128mem_chargen);
        filesel_free();
        uitest::UiSettings::TearDown();
    }

    // Takes the arguments by value because the program name is put in front of them, which makes
    // args[1] the xdotool command for the failure message. The call blocks the thread that also
    // runs GTK, so the dialog handles the events only after the step has returned. A step can
    // therefore send input but must leave checking its effect to a later tick. EXPECT, not ASSERT,
    // lets the dialog loop go on to a regular end.
    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        test::RunResult r = test::run_program(args, {"DISPLAY=" + server->display()}, 10);
        EXPECT_EQ(r.status, 0) << args[1] << ": " << r.err;
    }

    // The pointer is moved first, and --sync waits for the move to happen, so the button press
    // lands at the new place. With count 2 the presses come 60 ms apart, well inside GTK's default
    // double-click time of 400 ms, and arrive as one double-click.
    void click(int x, int y, int count = 1)
    {
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        if (count > 1) {
            xdotool({"click", "--repeat", std::to_string(count), "--delay", "60", "1"});
        } else {
            xdotool({"click", "1"});
        }
    }

    // Clicks the centre: a widget at 100,200 on the screen with an allocation of 80x30 is clicked
    // at 140,215. The size comes from the allocation, so the widget must have been laid out; the
    // steps check that the panel is mapped before they call this.
    void click_widget(GtkWidget *w)
    {
        int x, y;
        screen_origin(w, &x, &y);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        click(x + a.width / 2, y + a.height / 2);
    }

    // Runs the selector while step(dialog) is called every 50 ms until it
    // returns true; a dialog still open after the time is cancelled.
    std::string run_selector(const std::function<bool(GtkWidget *)> &step, int *index, int seconds = 40,
                             int style = FILESEL_STYLE_DISK)
    {
        // A GLib timer callback is a plain C function, so its lambda captures nothing and reaches
        // its state through this struct. The struct lives on the stack of run_selector, which is
        // sound because the timer is removed before the function returns.
        struct Driver {
            const std::function<bool(GtkWidget *)> *step;
            struct timespec start;
            int seconds;
            bool done;
            bool timed_out;
        } driver = {&step, {}, seconds, false, false};
        clock_gettime(CLOCK_MONOTONIC, &driver.start);
        guint source = g_timeout_add(50, [](gpointer data) -> gboolean {
            Driver *d = static_cast<Driver *>(data);
            GtkWidget *dialog = open_chooser();
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // Only whole seconds are compared, and strictly: with a limit of 40 the difference
            // must reach 41, which happens between 40 and 41 seconds after the start. The
            // monotonic clock keeps a change of the system time out of this.
            if (now.tv_sec - d->start.tv_sec > d->seconds) {
                d->timed_out = true;
                if (dialog) {
                    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                }
                // The timer stays alive after the timeout too, so a dialog that comes up late, or
                // one that is still open, is cancelled on the next tick. It also means that
                // g_source_remove below finds the source still there; GLib complains about an id
                // that is gone.
                return G_SOURCE_CONTINUE;
            }
            if (dialog && !d->done) {
                // Once the step has returned true it is not called again, and the dialog is
                // expected to close from the input that step sent last. If it stays open, the time
                // limit still applies and the run counts as timed out.
                d->done = (*d->step)(dialog);
            }
            return G_SOURCE_CONTINUE;
        }, &driver);
        // Blocks until the dialog is closed. The timer set up above fires from the main loop that
        // runs meanwhile, which is how the steps get to work on an open dialog.
        std::string chosen = filesel_run(nullptr, "Attach image", style == FILESEL_STYLE_TAPE ? 17 : 41,
                                         FILESEL_MODE_OPEN, style, index, nullptr);
        g_source_remove(source);
        EXPECT_FALSE(driver.timed_out) << "the dialog did not do its part in time";
        return chosen;
    }

    const uitest::Xvfb *server = nullptr;
};

// With NUBO_FILESEL_SHOT set, the screen goes to that PNG file (to look at by eye).
void save_screen(const std::string &why)
{
    const char *file = getenv("NUBO_FILESEL_SHOT");
    if (!file) {
        return;
    }
    // The root window is captured, so the picture shows the whole display. The row check calls
    // this on each mismatch and once more on success, and each call overwrites the file: what
    // remains is the latest state.
    GdkWindow *root = gdk_get_default_root_window();
    GdkPixbuf *all = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (all) {
        gdk_pixbuf_save(all, file, "png", nullptr, nullptr);
        g_object_unref(all);
    }
    fprintf(stderr, "screen saved in %s %s\n", file, why.c_str());
}

// The pixels one preview line shows: its PETSCII bytes drawn with the ROM's
// glyphs, light blue on blue.
bool row_matches_rom(const std::string &line, GdkPixbuf *shot, int width_shown, std::string *why)
{
    // Pixels are compared for exact equality with one of these two colours, so a smoothed or
    // blended glyph edge would count as wrong.
    const uitest::Rgb paper = {0x35, 0x28, 0x79}, ink = {0x6c, 0x5e, 0xb5};
    int channels = gdk_pixbuf_get_n_channels(shot);
    int stride = gdk_pixbuf_get_rowstride(shot);
    const guchar *pixels = gdk_pixbuf_get_pixels(shot);
    // Guards against an empty match. With a zeroed character ROM, or a line of nothing but spaces,
    // a plain paper-coloured row would agree at each pixel; without any ink the row is refused.
    int checked_ink = 0;
    // A row is 12 pixels high: 2 of paper, the 8 lines of the glyph, 2 of paper. Two more columns
    // of paper stand at the left.
    for (int y = 0; y < 12; y++) {
        for (int x = 0; x < width_shown; x++) {
            // For x = 13 this gives column 1, and the bit tested below is 0x80 >> 3 = 0x10, the
            // fourth pixel of the second character. For x = 0 and 1 the division truncates to
            // column 0 as well, so it is the x >= 2 test that keeps the margin out of the first
            // glyph.
            int column = (x - 2) / 8;
            bool set = false;
            if (x >= 2 && y >= 2 && y < 10 && column < static_cast<int>(line.size())) {
                int code = filesel_petscii_screen_code(static_cast<unsigned char>(line[column]));
                // Eight bytes per glyph, one per line: screen code 1 at y = 5 reads byte 1 * 8 + 3
                // = 11. The masked value turns into a bool, so each ink pixel adds exactly 1 to
                // checked_ink.
                set = c128mem_chargen[code * 8 + (y - 2)] & (0x80 >> ((x - 2) % 8));
            }
            // The row stride may be larger than width times channels, and a pixel may have a
            // fourth byte for alpha, so both are taken from the pixbuf.
            const guchar *p = pixels + y * stride + x * channels;
            uitest::Rgb seen = {p[0], p[1], p[2]};
            if (!(seen == (set ? ink : paper))) {
                *why = "pixel " + std::to_string(x) + "," + std::to_string(y) + " of \"" + line + "\"";
                return false;
            }
            checked_ink += set;
        }
    }
    if (checked_ink == 0) {
        *why = "no glyph pixels";
        return false;
    }
    return true;
}

TEST_F(FileselWindow, ClickedImageShowsItsDirectoryAndADoubleClickAutostartsAnEntry)
{
    // The program file goes into a folder of its own. That leaves game.d64 alone in the folder the
    // chooser shows, so its first row is the image.
    test::TempDir dir, programs;
    // The explicit length is needed: a string built from the literal alone would end at its first
    // zero byte and hold two bytes instead of four.
    test::write_file(programs.file("a.prg"), std::string("\x01\x08\x00\x00", 4));
    std::string image = dir.file("game.d64");
    test::RunResult made = test::run_program({"cc1541", "-n", "games", "-i", "ab", "-f", "first", "-w",
                                              programs.file("a.prg"), "-f", "second", "-w", programs.file("a.prg"),
                                              image});
    ASSERT_EQ(made.status, 0) << made.err;
    char *ascii = image_contents_read_string(IMAGE_CONTENTS_DISK, image.c_str(), 8, 1);
    ASSERT_NE(ascii, nullptr);
    std::string listing_ascii = ascii;
    mem_free(ascii);
    EXPECT_NE(listing_ascii.find("games"), std::string::npos) << listing_ascii;
    EXPECT_NE(listing_ascii.find("second"), std::string::npos) << listing_ascii;
    char *petscii = image_contents_read_string(IMAGE_CONTENTS_DISK, image.c_str(), 8, 0);
    ASSERT_NE(petscii, nullptr);
    std::vector<std::string> lines;
    {
        std::string line;
        // A line is stored when its newline is met, so text after the last newline would be
        // dropped. The bytes stay PETSCII, because row_matches_rom converts them to screen codes
        // itself.
        for (const char *p = petscii; *p; p++) {
            if (*p == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += *p;
            }
        }
    }
    mem_free(petscii);
    ASSERT_EQ(lines.size(), 4u); // header, two files, blocks free

    ASSERT_EQ(resources_set_string("InitialDiskDir", dir.path().c_str()), 0);
    // The step is called anew on each tick, so its progress lives out here and is captured by
    // reference. Returning false means "call me again in 50 ms", both while waiting and after
    // moving on to the next stage.
    int stage = 0;
    bool drawn = false;
    std::string why = "no preview rows";
    auto step = [&](GtkWidget *dialog) -> bool {
        if (stage == 0) {
            // the file list has loaded the folder: click the image's row
            GtkWidget *view = find_widget(dialog, [](GtkWidget *w) { return GTK_IS_TREE_VIEW(w) && gtk_widget_get_mapped(w); });
            if (!view) {
                return false;
            }
            GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
            // The chooser fills its list asynchronously, so the view can be mapped before it has a
            // model or a row.
            if (!model || gtk_tree_model_iter_n_children(model, nullptr) < 1) {
                return false;
            }
            GtkTreePath *path = gtk_tree_path_new_first();
            GdkRectangle cell;
            // The cell area is relative to the tree view's bin window, which starts below the
            // column headers. The screen position is therefore built from the origin of that
            // window and not from the widget's own.
            gtk_tree_view_get_cell_area(GTK_TREE_VIEW(view), path, gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0),
                                        &cell);
            gtk_tree_path_free(path);
            // No height yet means the row has not been laid out, and a click computed from it
            // would miss.
            if (cell.height <= 0) {
                return false;
            }
            int ox, oy;
            gdk_window_get_origin(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view)), &ox, &oy);
            click(ox + cell.x + cell.width / 2, oy + cell.y + cell.height / 2);
            stage = 1;
            return false;
        }
        if (stage == 1) {
            // the preview shows the listing, each row as the ROM draws it
            std::vector<GtkWidget *> rows = preview_rows(dialog);
            // The preview follows the click some time later; until its row count matches the
            // listing there is nothing to compare.
            if (rows.size() != lines.size()) {
                return false;
            }
            for (size_t i = 0; i < rows.size(); i++) {
                GtkWidget *area = gtk_bin_get_child(GTK_BIN(rows[i]));
                if (!area || !GTK_IS_DRAWING_AREA(area) || !gtk_widget_get_mapped(area)) {
                    why = "row " + std::to_string(i) + " is not drawn with glyphs";
                    return false;
                }
                int x, y;
                screen_origin(area, &x, &y);
                // The left margin plus 8 pixels for each character: a line of 10 characters is 82
                // pixels wide. The capture comes from the root window, so it holds what is really
                // visible, including anything that covers the row.
                int width = 2 + 8 * static_cast<int>(lines[i].size());
                GdkPixbuf *shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, 12);
                if (!shot) {
                    return false;
                }
                bool same = row_matches_rom(lines[i], shot, width, &why);
                g_object_unref(shot);
                if (!same) {
                    save_screen(why);
                }
                // A mismatch does not fail the test at once, since the row may have been captured
                // before it was painted. The next tick compares again from row 0, and only if no
                // tick ever succeeds is the last reason in why reported after the run.
                if (!same) {
                    return false;
                }
            }
            drawn = true;
            save_screen("");
            // a double-click on the second file's row
            int x, y;
            screen_origin(gtk_bin_get_child(GTK_BIN(rows[2])), &x, &y);
            // Row 0 is the disk header and row 1 the first file, so row 2 is "second"; the run
            // must give back that same 2 as the index. The point lies at half the row's height,
            // inside the third character.
            click(x + 20, y + 6, 2);
            stage = 2;
            return true;
        }
        return true;
    };
    int index = -1;
    std::string chosen = run_selector(step, &index);
    EXPECT_TRUE(drawn) << why;
    EXPECT_EQ(index, 2);
    EXPECT_EQ(chosen, image);
    const char *folder = nullptr;
    ASSERT_EQ(resources_get_string("InitialDiskDir", &folder), 0);
    EXPECT_EQ(std::string(folder), dir.path());
    EXPECT_EQ(filesel_remembered_name(FILESEL_STYLE_DISK), "game.d64");
}

TEST_F(FileselWindow, CreateImageInThePanelWritesEachType)
{
    test::TempDir dir;
    ASSERT_EQ(resources_set_string("InitialDiskDir", dir.path().c_str()), 0);
    int type = 0;
    int stage = 0;
    std::string selected;
    auto step = [&](GtkWidget *dialog) -> bool {
        GtkWidget *entry = named(dialog, "nubo-new-image-name");
        GtkWidget *types = named(dialog, "nubo-new-image-type");
        GtkWidget *create = named(dialog, "nubo-create-image");
        if (!entry || !types || !create || !gtk_widget_get_mapped(create)) {
            return false;
        }
        // Has to come before the name is built: by now type equals FILESEL_NEW_IMAGE_TYPES, one
        // past the last type, and must not be passed to filesel_new_image_name.
        if (stage == 3) {
            // the last one made is the dialog's selection; Escape closes it
            gchar *current = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
            selected = current ? current : "";
            g_free(current);
            // The name is fixed to the last type, number 6 with the extension x64. A change to the
            // number or order of the types needs this name and the one checked after the run
            // changed too.
            if (selected != dir.file("fresh6.x64")) {
                return false;
            }
            xdotool({"key", "Escape"});
            return true;
        }
        std::string name = "fresh" + std::to_string(type);
        std::string file = dir.file(name + "." + filesel_new_image_name(type));
        if (stage == 0) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(types), type);
            // The entry still holds the previous name, so it is emptied before typing. The click
            // after it gives the entry the keyboard focus the typed keys need.
            gtk_entry_set_text(GTK_ENTRY(entry), "");
            click_widget(entry);
            xdotool({"type", "--delay", "20", name});
            stage = 1;
            return false;
        }
        if (stage == 1) {
            // The keys reach the entry one by one after the step has returned. Clicking Create
            // before the whole name is there would make an image under a shortened name.
            if (name != gtk_entry_get_text(GTK_ENTRY(entry))) {
                return false;
            }
            click_widget(create);
            stage = 2;
            return false;
        }
        // The file on disk is the sign that the click has been handled; only then does the next
        // type start, with stage 0 again, or the final check after the last one.
        if (!test::path_exists(file)) {
            return false;
        }
        if (++type < FILESEL_NEW_IMAGE_TYPES) {
            stage = 0;
        } else {
            stage = 3;
        }
        return false;
    };
    int index = -1;
    std::string chosen = run_selector(step, &index, 60);
    // Closing with Escape chooses nothing: the name comes back empty and the index keeps the -1 it
    // was given.
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(index, -1);
    EXPECT_EQ(selected, dir.file("fresh6.x64"));
    for (int i = 0; i < FILESEL_NEW_IMAGE_TYPES; i++) {
        std::string file = dir.file("fresh" + std::to_string(i) + "." + filesel_new_image_name(i));
        imagetest::Opened opened(imagetest::open_image(file, 1));
        ASSERT_TRUE(opened) << file;
        EXPECT_EQ(opened->type, filesel_new_image_type(i)) << file;
    }
}

// The tape panel: "Create Image" makes an empty TAP under the typed name,
// ".tap" added; the OK button attaches.
TEST_F(FileselWindow, TapePanelCreatesATapImage)
{
    test::TempDir dir;
    ASSERT_EQ(resources_set_string("InitialTapeDir", dir.path().c_str()), 0);
    int stage = 0;
    std::string accept_label;
    auto step = [&](GtkWidget *dialog) -> bool {
        GtkWidget *entry = named(dialog, "nubo-new-image-name");
        GtkWidget *create = named(dialog, "nubo-create-image");
        if (!entry || !create || !gtk_widget_get_mapped(create)) {
            return false;
        }
        if (stage == 0) {
            // These checks sit in stage 0, which is passed once, so a failure is reported once and
            // not on each tick. The tape panel has the preview list but neither a type list nor a
            // read-only box.
            EXPECT_EQ(named(dialog, "nubo-new-image-type"), nullptr);
            EXPECT_EQ(named(dialog, "nubo-read-only"), nullptr);
            EXPECT_NE(named(dialog, "nubo-preview-list"), nullptr);
            GtkWidget *ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            // The label belongs to the button, so it is copied into a string that is still valid
            // once the dialog is gone. The underscore expected in it later is GTK's mark for the
            // mnemonic key.
            accept_label = gtk_button_get_label(GTK_BUTTON(ok));
            click_widget(entry);
            xdotool({"type", "--delay", "20", "session"});
            stage = 1;
            return false;
        }
        if (stage == 1) {
            if (std::string("session") != gtk_entry_get_text(GTK_ENTRY(entry))) {
                return false;
            }
            click_widget(create);
            stage = 2;
            return false;
        }
        gchar *current = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        std::string selected = current ? current : "";
        g_free(current);
        // The accept button returns the chooser's current selection, so it may be clicked only
        // when the new tape image has become that selection.
        if (selected != dir.file("session.tap")) {
            return false;
        }
        click_widget(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT));
        return true;
    };
    std::string chosen = run_selector(step, nullptr, 40, FILESEL_STYLE_TAPE);
    EXPECT_EQ(accept_label, "_Attach");
    EXPECT_EQ(chosen, dir.file("session.tap"));
    ASSERT_TRUE(test::path_exists(dir.file("session.tap")));
    EXPECT_EQ(test::read_file(dir.file("session.tap")).substr(0, 12), "C64-TAPE-RAW");
    const char *folder = nullptr;
    ASSERT_EQ(resources_get_string("InitialTapeDir", &folder), 0);
    EXPECT_EQ(std::string(folder), dir.path());
}

} // namespace
