// The canvas windows in this process on an Xvfb display of their own: the
// picture read back from the window equals the canvas's rendered surface at
// 1x and at double size, black around it; full screen on and off keeps it;
// a changed rectangle reaches the window; keys sent with xdotool reach the
// keyboard matrix and the keysets as their key numbers. Each test skips
// without Xvfb.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "arch/canvas.h"
#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"
#include "machine/mouse.h"
#include "ui/hostmouse.h"
#include "tests/support/testsupport.h"
#include "tests/ui/testcanvas.h"
#include "tests/ui/uidisplay.h"
#include "ui/c128ui.h"
#include "ui/canvaswin.h"
#include "ui/filesel.h"
#include "ui/fullscreen-page.h"
#include "ui/filesel.h"
#include "ui/fullscreen.h"
#include "ui/mainwin.h"
#include "ui/uimenu.h"
#include "video/palette.h"
#include "video/video.h"
#include "tests/support/testports.h"

namespace {

// Shared by the whole program: CanvasWindow::SetUp() sets it before a test body runs, and
// xdotool() and the program test read its display() to aim child processes at the same X server.
// It is null until the first SetUp() that finds Xvfb.
const uitest::Xvfb *server;

using uitest::area_of;
using uitest::Rgb;
using uitest::settle;

// The drawing area's pixels as the X server holds them.
class AreaShot {
public:
    // Takes the picture once, at construction, so a test must let GTK and the server settle first;
    // later drawing does not change the shot. ok() must be checked before at(), which reads
    // through the pixbuf without testing it.
    explicit AreaShot(GtkWidget *area)
    {
        GtkAllocation a;
        gtk_widget_get_allocation(area, &a);
        width_ = a.width;
        height_ = a.height;
        GtkWidget *top = gtk_widget_get_toplevel(area);
        int x = 0, y = 0;
        // The shot is cut out of the toplevel's window, so the area's origin has to be expressed
        // in toplevel coordinates. Without this the cut would start at the window's corner and
        // miss the area's offset in it.
        gtk_widget_translate_coordinates(area, top, 0, 0, &x, &y);
        GdkWindow *w = gtk_widget_get_window(top);
        pixbuf_ = w ? gdk_pixbuf_get_from_window(w, x, y, a.width, a.height) : nullptr;
    }
    ~AreaShot()
    {
        if (pixbuf_) {
            g_object_unref(pixbuf_);
        }
    }
    bool ok() const { return pixbuf_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const
    {
        // Rows are stepped by the rowstride because a pixbuf may pad its rows, and pixels by the
        // channel count because it may carry alpha. No bounds check: x and y must lie within
        // width() and height().
        const guchar *p = gdk_pixbuf_get_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_)
                          + x * gdk_pixbuf_get_n_channels(pixbuf_);
        return {p[0], p[1], p[2]};
    }

private:
    GdkPixbuf *pixbuf_ = nullptr;
    int width_ = 0, height_ = 0;
};

class CanvasWindow : public ::testing::Test {
protected:
    static constexpr unsigned int W = 400; // wider than the menu bar
    static constexpr unsigned int H = 30;

    void SetUp() override
    {
        // GTEST_SKIP and the ASSERT below return from this SetUp() alone. A derived fixture that
        // calls it goes on running and has to test IsSkipped() and HasFatalFailure() itself.
        if (!uitest::have_program("Xvfb")) {
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        server = uitest::gui_server("ui_canvas_tests");
        ASSERT_NE(server, nullptr) << "Xvfb or GTK did not come up";
    }

    // One canvas for the whole program (two window slots in all).
    static VideoCanvas *canvas()
    {
        // Set at the very end, once the window exists, so a failed ddcanvas_create() returns null
        // and the next call tries again. The canvas outlives each test: whatever a test changes in
        // it, such as the draw buffer pointer, is seen by the next test in the same process.
        static VideoCanvas *made;
        // Static so that the pixels live as long as the canvas made from them.
        static std::vector<uint8_t> pixels;
        if (made) {
            return made;
        }
        pixels.resize(W * H);
        paint(pixels, 0);
        VideoCanvas *c = uitest::pixel_canvas(pixels, W, H);
        c->render_config->render_mode = VIDEO_RENDER_RGB_1X1;
        video_viewport_set_title(c, "NUBO: canvas test");
        unsigned int w = W, h = H;
        if (ddcanvas_create(c, &w, &h, 1) != c) {
            return nullptr;
        }
        c->created = 1;
        made = c;
        return c;
    }

    // Fills the buffer with diagonal steps of the four palette entries, in blocks 3 wide and 2
    // high. Pixel (4,2) is 1 + 1 + 0 = 2 with shift 0 and 3 with shift 1. Shifts 0, 1 and 2 differ
    // at every pixel, so a repainted buffer can be told from the first one anywhere. pixels must
    // already hold W * H entries.
    static void paint(std::vector<uint8_t> &pixels, int shift)
    {
        for (unsigned int y = 0; y < H; y++) {
            for (unsigned int x = 0; x < W; x++) {
                pixels[y * W + x] = static_cast<uint8_t>((x / 3 + y / 2 + shift) % 4);
            }
        }
    }

    // Every surface pixel at the picture's place in the area, black elsewhere.
    static void expect_picture(VideoCanvas *c, GtkWidget *area, const char *what)
    {
        // Used for a picture shown 1:1 and centred. An ASSERT that fails here leaves this helper,
        // not the test that called it.
        AreaShot shot(area);
        ASSERT_TRUE(shot.ok()) << what;
        // The picture is centred, so half of the spare width and height lies before it. When the
        // area is exactly as large as the surface both offsets are 0 and no black border is
        // expected.
        int ox = (shot.width() - static_cast<int>(c->width)) / 2;
        int oy = (shot.height() - static_cast<int>(c->height)) / 2;
        ASSERT_GE(ox, 0) << what;
        ASSERT_GE(oy, 0) << what;
        expect_placed_picture(c, shot, {ox, oy, static_cast<int>(c->width), static_cast<int>(c->height)}, what);
    }

    // The surface scaled into rectangle p of the shot (nearest pixel), black
    // around it. Area pixels whose centre falls within a tenth of a pixel of
    // a surface pixel's edge may show either neighbour and are not compared.
    static void expect_placed_picture(VideoCanvas *c, const AreaShot &shot, CanvasPlacement p, const char *what)
    {
        // Surface pixels per window pixel. An 800x60 surface shown at 1280x96 gives 0.625 both
        // ways; at 1:1 both are 1.0.
        const double sx = static_cast<double>(c->width) / p.width, sy = static_cast<double>(c->height) / p.height;
        int wrong = 0;
        long long compared = 0;
        for (int y = 0; y < shot.height(); y++) {
            for (int x = 0; x < shot.width(); x++) {
                Rgb want = {0, 0, 0};
                bool inside = x >= p.x && y >= p.y && x < p.x + p.width && y < p.y + p.height;
                if (inside) {
                    // Samples at the window pixel's centre. With a scale of 0.625, x - p.x = 0
                    // gives u = 0.3125, which is surface column 0; x - p.x = 1 gives 0.9375, too
                    // near the edge to column 1 to say which of the two a scaler picks.
                    double u = (x - p.x + 0.5) * sx, v = (y - p.y + 0.5) * sy;
                    double fu = u - static_cast<int>(u), fv = v - static_cast<int>(v);
                    if (fu < 0.1 || fu > 0.9 || fv < 0.1 || fv > 0.9) {
                        // At 1:1 each centre falls on .5, so nothing is left out there and every
                        // pixel counts.
                        if (sx != 1.0 || sy != 1.0) {
                            continue;
                        }
                    }
                    uint8_t rgb[3];
                    // The expected colour comes from the rendered surface, not from the draw
                    // buffer, so this compares the window with what the renderer produced,
                    // whatever the palette made of the indices.
                    ASSERT_EQ(canvas_memory_read_rgb(c, static_cast<unsigned int>(u), static_cast<unsigned int>(v), rgb), 0);
                    want = {rgb[0], rgb[1], rgb[2]};
                }
                compared++;
                Rgb got = shot.at(x, y);
                // The right side runs just for a mismatch, so wrong counts every bad pixel while
                // the first five are printed. Swapping the two operands would count good pixels as
                // well.
                if (!(got == want) && wrong++ < 5) {
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << int(got.r) << "," << int(got.g)
                                  << "," << int(got.b) << ", want " << int(want.r) << "," << int(want.g) << ","
                                  << int(want.b);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what;
        // Keeps the test from passing on skipped pixels: more than half of the shot must have been
        // compared. A 400x30 area has 12000 pixels, so at least 6001 are needed.
        EXPECT_GT(compared * 2, static_cast<long long>(shot.width()) * shot.height()) << what << ": most compared";
    }
};

TEST_F(CanvasWindow, WindowShowsTheRenderedFrameAtOneAndDoubleSize)
{
    VideoCanvas *c = canvas();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(canvas_has_window(c)) << "the canvas opened its window";
    EXPECT_EQ(c->depth, 32);
    canvaswin_show_windows();
    GtkWidget *area = area_of(c);
    ASSERT_NE(area, nullptr);
    // GTK maps, sizes and paints the window from its main loop, so the loop has to run before the
    // refresh and again before the shot is taken.
    settle(300);
    ddcanvas_refresh_area(c, 0, 0, 0, 0, W, H);
    settle(300);
    EXPECT_EQ(gtk_widget_get_allocated_width(area), static_cast<int>(W));
    EXPECT_EQ(gtk_widget_get_allocated_height(area), static_cast<int>(H));
    expect_picture(c, area, "1x");
    uint8_t rgb[3];
    // paint() with shift 0 puts index 0 at (0,0), so the colour read here must be that of palette
    // entry 0.
    ASSERT_EQ(canvas_memory_read_rgb(c, 0, 0, rgb), 0);
    EXPECT_EQ(rgb[0], 0x10);
    EXPECT_EQ(rgb[2], 0x30) << "palette entry 0 in the corner";

    // The render settings have to be in place before ddcanvas_resize(), which takes the unscaled
    // size and derives the doubled one: 400 becomes 800. Nothing here sets them back, so in the
    // same process the canvas stays doubled; later tests therefore measure by c->width and
    // c->height instead of W and H.
    c->render_config->double_size_x = 1;
    c->render_config->double_size_y = 1;
    c->render_config->render_mode = VIDEO_RENDER_RGB_2X2;
    ddcanvas_resize(c, W, H);
    EXPECT_EQ(c->width, 2 * W);
    settle(300);
    // The rectangle is given in draw buffer pixels even at double size: W by H covers the whole
    // 800 pixel wide picture.
    ddcanvas_refresh_area(c, 0, 0, 0, 0, W, H);
    settle(300);
    EXPECT_EQ(gtk_widget_get_allocated_width(area), static_cast<int>(2 * W));
    expect_picture(c, area, "2x");
    AreaShot shot(area);
    ASSERT_TRUE(shot.ok());
    EXPECT_TRUE(shot.at(0, 0) == shot.at(1, 1)) << "a doubled pixel covers 2x2";
}

// The video chips draw a canvas only while it can be seen: its window
// mapped on the screen.
TEST_F(CanvasWindow, CanvasIsSeenOnlyWhileItsWindowIsOnTheScreen)
{
    VideoCanvas *c = canvas();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(canvas_has_window(c));
    // Has to be read before canvaswin_show_windows(): the canvas already owns a window at this
    // point, but owning one is not the same as being seen. A window shown earlier in the same
    // process would already count.
    EXPECT_EQ(canvas_is_seen(c), 0) << "the window appears with the first frame";
    canvaswin_show_windows();
    settle(300);
    EXPECT_EQ(canvas_is_seen(c), 1) << "shown";
    GtkWidget *window = gtk_widget_get_toplevel(area_of(c));
    // Hiding unmaps the toplevel without destroying it, so the same canvas and window can be shown
    // again below.
    gtk_widget_hide(window);
    settle(100);
    EXPECT_EQ(canvas_is_seen(c), 0) << "hidden";
    gtk_widget_show(window);
    settle(300);
    EXPECT_EQ(canvas_is_seen(c), 1) << "shown again";
}

TEST_F(CanvasWindow, ChangedRectangleReachesTheWindow)
{
    VideoCanvas *c = canvas();
    ASSERT_NE(c, nullptr);
    canvaswin_show_windows();
    GtkWidget *area = area_of(c);
    ASSERT_NE(area, nullptr);
    // A copy of the frame that the test can repaint without touching the shared canvas's own
    // pixels. Its size matches the draw buffer, W * H bytes.
    std::vector<uint8_t> &buffer = *new std::vector<uint8_t>(c->draw_buffer->buffer, c->draw_buffer->buffer + W * H);
    uint8_t *original = c->draw_buffer->buffer;
    paint(buffer, 1);
    c->draw_buffer->buffer = buffer.data();
    // All of the buffer has changed, but just the 10x6 rectangle at (4,2) is announced. The
    // comparison takes its colours from the rendered surface, so window and surface must agree
    // inside the rectangle and outside it.
    ddcanvas_refresh_area(c, 4, 2, 4, 2, 10, 6);
    settle(300);
    expect_picture(c, area, "after a partial refresh");
    // The order matters: the canvas gets its own buffer back and is drawn again from it before the
    // copy is deleted. Otherwise the shared canvas would point at freed memory in the next
    // refresh.
    c->draw_buffer->buffer = original;
    ddcanvas_refresh_area(c, 0, 0, 0, 0, W, H);
    settle(100);
    delete &buffer;
}

TEST_F(CanvasWindow, FullScreenOnAndOffKeepsThePicture)
{
    VideoCanvas *c = canvas();
    ASSERT_NE(c, nullptr);
    canvaswin_show_windows();
    GtkWidget *area = area_of(c);
    ASSERT_NE(area, nullptr);
    GtkWidget *window = gtk_widget_get_toplevel(area);
    ddcanvas_refresh_area(c, 0, 0, 0, 0, W, H);
    settle(200);
    expect_picture(c, area, "before full screen");

    // Going full screen replaces the canvas's refresh rate with the monitor's. The windowed value
    // is kept here to show that switching off brings back exactly the same number.
    float windowed_rate = c->refresh_rate;
    fullscreen_switch_on(window);
    EXPECT_TRUE(fullscreen_active(window));
    // Zero is accepted as a rate; a negative one is not.
    EXPECT_GE(fullscreen_cached_refresh_rate(), 0.0f) << "the monitor's rate is taken at the switch";
    EXPECT_EQ(c->refresh_rate, fullscreen_cached_refresh_rate());
    settle(500);
    EXPECT_EQ(gtk_widget_get_allocated_width(area), 1280) << "the area takes the screen";
    EXPECT_EQ(gtk_widget_get_allocated_height(area), 1024);
    // the picture scaled to the screen's width at its aspect, centred
    CanvasPlacement p = canvaswin_placement(window);
    const int cw = static_cast<int>(c->width), ch = static_cast<int>(c->height);
    EXPECT_EQ(p.width, 1280);
    // The height is rounded to the nearest whole pixel by adding half the divisor. For an 800x60
    // surface: (60 * 1280 + 400) / 800 = 96, which puts the picture at y = (1024 - 96) / 2 = 464.
    EXPECT_EQ(p.height, (ch * 1280 + cw / 2) / cw);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, (1024 - p.height) / 2);
    // Starts at -1, which no expected offset equals, so a call that leaves the values untouched
    // fails the checks below.
    int ox = -1, oy = -1;
    canvaswin_offset(window, &ox, &oy);
    EXPECT_EQ(ox, p.x);
    EXPECT_EQ(oy, p.y);
    {
        AreaShot shot(area);
        ASSERT_TRUE(shot.ok());
        expect_placed_picture(c, shot, p, "full screen");
    }
    // a changed rectangle reaches the scaled picture too
    std::vector<uint8_t> changed(c->draw_buffer->buffer, c->draw_buffer->buffer + W * H);
    uint8_t *original = c->draw_buffer->buffer;
    paint(changed, 2);
    c->draw_buffer->buffer = changed.data();
    // The rectangle is in unscaled draw buffer pixels, although the window shows the picture
    // stretched to 1280 wide. The placement p from before is still valid, as neither the surface's
    // nor the screen's size has changed.
    ddcanvas_refresh_area(c, 20, 3, 20, 3, 30, 8);
    settle(300);
    {
        AreaShot shot(area);
        ASSERT_TRUE(shot.ok());
        expect_placed_picture(c, shot, p, "full screen, after a partial refresh");
    }
    // changed belongs to this test, while the canvas lives on, so the original pointer goes back
    // and the full frame is drawn again before the window returns to its normal size.
    c->draw_buffer->buffer = original;
    ddcanvas_refresh_area(c, 0, 0, 0, 0, W, H);
    settle(200);

    fullscreen_switch_off(window);
    EXPECT_FALSE(fullscreen_active(window));
    EXPECT_EQ(c->refresh_rate, windowed_rate) << "the window's rate again";
    settle(500);
    EXPECT_EQ(gtk_widget_get_allocated_width(area), static_cast<int>(c->width));
    expect_picture(c, area, "windowed again");
}

// The window with the UI's settings and the C128's menu tables.
class CanvasWindowSettings : public CanvasWindow {
protected:
    void SetUp() override
    {
        CanvasWindow::SetUp();
        // The base SetUp() may have skipped or failed, and its return does not end this one.
        // Without the check the resources would be registered for a test that will not run.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        log_close_all();
        // The order is fixed: the resource system first, then the window's own settings, then the
        // defaults, which can reach only what is already registered.
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(mainwin_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        c128ui_init();
        registered_ = true;
    }
    // GoogleTest calls TearDown() even after a skipped or failed SetUp(), so registered_ decides
    // whether there is anything to undo.
    void TearDown() override
    {
        if (registered_) {
            resources_shutdown();
            mainwin_resources_shutdown();
            log_close_all();
        }
    }
    // Returns the shown toplevel that mainwin_command() acts on, or null when the canvas could not
    // be opened. It also shows the windows, so a test that calls it needs no
    // canvaswin_show_windows() of its own.
    GtkWidget *window()
    {
        VideoCanvas *c = canvas();
        if (!c) {
            return nullptr;
        }
        canvaswin_show_windows();
        return gtk_widget_get_toplevel(area_of(c));
    }
    bool registered_ = false;
};

TEST_F(CanvasWindowSettings, CommandsWithoutTheirDialogsLeaveFullScreenAlone)
{
    GtkWidget *w = window();
    ASSERT_NE(w, nullptr);
    // UI_ACCEL added to a number is the same command arriving by its accelerator key, so 232 and
    // 111 are tried both ways.
    const int commands[] = {111, 122, 163, 212, 219, 232, UI_ACCEL + 232, UI_ACCEL + 111};
    // a file selector these commands open is cancelled at once
    static int asked;
    filesel_set_test_answer([](const FileselQuestion &, int *) {
        asked++;
        return std::string();
    });
    for (int command : commands) {
        mainwin_command(command, 0, w);
        EXPECT_FALSE(fullscreen_active(w)) << "command " << command;
        // Starts at -1 so that a read which sets nothing fails the check instead of looking like
        // 0.
        int on = -1;
        resources_get_int("FullscreenEnabled", &on);
        EXPECT_EQ(on, 0) << "command " << command;
    }
    // The answer hook is global, so it is taken out before anything else can open a file selector.
    filesel_set_test_answer(nullptr);
    EXPECT_GE(asked, 1) << "163 asks for its file";
    // The command toggles: this call turns full screen on, and the accelerator form below turns
    // the same state off again. The settle between them lets the window finish the first change.
    mainwin_command(248, 0, w);
    EXPECT_TRUE(fullscreen_active(w)) << "248 is the full-screen switch";
    settle(200);
    mainwin_command(UI_ACCEL + 248, 0, w);
    EXPECT_FALSE(fullscreen_active(w)) << "and its accelerator";
    settle(300);
}

// The page's grid: its lists stand right of their labels, one row each.
GtkWidget *find_grid(GtkWidget *widget)
{
    // Searches depth first and returns the first grid met, or null if there is none. A widget that
    // is itself a grid is returned without looking inside it.
    if (GTK_IS_GRID(widget)) {
        return widget;
    }
    GtkWidget *found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *c = children; c && !found; c = c->next) {
            found = find_grid(GTK_WIDGET(c->data));
        }
        // Frees the list alone; the widgets in it still belong to their container.
        g_list_free(children);
    }
    return found;
}

// Filled by answer_dialog() while the dialog is up and read by the test after it has closed.
// opened stays 0 if the dialog never came.
struct DialogSeen {
    int opened = 0;
    std::vector<std::vector<std::string>> lists; // driver, depth, resolution, rate
    std::vector<std::string> labels;
    std::string title;
};

// A timeout callback. The dialog holds up mainwin_command() until it is answered, so the answer
// has to come from the main loop running meanwhile. It polls until the dialog exists, copies what
// it shows, presses OK and then ends its own timeout.
gboolean answer_dialog(gpointer data)
{
    DialogSeen *seen = static_cast<DialogSeen *>(data);
    GtkWidget *dialog = fullscreen_settings_dialog_widget();
    if (!dialog) {
        return G_SOURCE_CONTINUE; // not up yet
    }
    seen->opened = 1;
    seen->title = gtk_window_get_title(GTK_WINDOW(dialog));
    GtkWidget *grid = find_grid(dialog);
    for (int row = 0; grid && row < 4; row++) {
        GtkWidget *label = gtk_grid_get_child_at(GTK_GRID(grid), 0, row);
        GtkWidget *combo = gtk_grid_get_child_at(GTK_GRID(grid), 1, row);
        // A missing row, or one without a list, ends the scan quietly; the test then sees fewer
        // than four lists and fails there.
        if (!label || !combo || !GTK_IS_COMBO_BOX(combo)) {
            break;
        }
        seen->labels.push_back(gtk_label_get_text(GTK_LABEL(label)));
        std::vector<std::string> entries;
        GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
            gchar *text = nullptr;
            // The model hands out a new copy of the string, which is why it is freed after each
            // row. The -1 ends the argument list.
            gtk_tree_model_get(model, &it, 0, &text, -1);
            entries.push_back(text ? text : "");
            g_free(text);
        }
        seen->lists.push_back(entries);
    }
    // Comes last because the response closes the dialog, and its widgets can no longer be relied
    // on after that.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return G_SOURCE_REMOVE;
}

// Command 257 opens the video settings with the full-screen page; its lists
// show the display's one monitor at its mode, and OK writes the choice that
// the page made consistent.
TEST_F(CanvasWindowSettings, VideoSettingsCommandOpensTheFullScreenPage)
{
    GtkWidget *w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(mainwin_command_available(257));
    // Both values are ones the display does not offer, so finding them changed afterwards shows
    // that the page corrected the choice and that OK stored it.
    ASSERT_EQ(resources_set_int("FullscreenWidth", 320), 0); // no such mode
    ASSERT_EQ(resources_set_int("FullscreenRefreshRate", 99), 0);
    DialogSeen seen;
    guint source = g_timeout_add(50, answer_dialog, &seen);
    mainwin_command(257, 0, w);
    // An unanswered timeout is still live and points at seen, a local, so it must go before the
    // ASSERT below can leave the function. An answered one has already removed itself, and
    // removing it twice would make GLib complain.
    if (!seen.opened) {
        g_source_remove(source);
    }
    ASSERT_EQ(seen.opened, 1) << "the dialog opened and was answered";
    EXPECT_EQ(seen.title, "Video settings");
    ASSERT_EQ(seen.lists.size(), 4u) << "driver, bit depth, resolution, refresh rate";
    EXPECT_EQ(seen.labels, (std::vector<std::string>{"Driver:", "Bitdepth:", "Resolution:", "Refreshrate:"}));
    EXPECT_EQ(seen.lists[0].size(), 1u) << "one monitor";
    EXPECT_EQ(seen.lists[1], (std::vector<std::string>{"24"})) << "the display's depth";
    EXPECT_EQ(seen.lists[2], (std::vector<std::string>{"1280x1024"})) << "the monitor's mode";
    // Must be an ASSERT: the next line reads the first entry, which an empty list does not have.
    ASSERT_FALSE(seen.lists[3].empty());
    EXPECT_EQ(seen.lists[3][0], "Default");
    int width = 0, height = 0, rate = -1;
    resources_get_int("FullscreenWidth", &width);
    resources_get_int("FullscreenHeight", &height);
    resources_get_int("FullscreenRefreshRate", &rate);
    EXPECT_EQ(width, 1280) << "the offered size replaced the one not offered";
    EXPECT_EQ(height, 1024);
    EXPECT_NE(rate, 99) << "a rate not offered became one offered or the default";
    EXPECT_EQ(fullscreen_settings_dialog_widget(), nullptr) << "closed";
}

// Keys typed into the canvas window by xdotool, through the X server's
// keycodes, land in the keyboard matrix at the key number's keymap entry.
class CanvasWindowKeys : public CanvasWindow {
protected:
    void SetUp() override
    {
        CanvasWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!uitest::have_program("xdotool")) {
            GTEST_SKIP() << "xdotool is absent";
        }
        // Resources and the command line come up before the joystick and mouse settings are
        // registered, and the defaults follow once all are known. The keymap and the empty matrix
        // come last, giving each test a keyboard with nothing pressed.
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(joystick_resources_register(), 0);
        ASSERT_EQ(mouse_resources_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(test::start_ports(), 0);
        kbd_keymap_alloc();
        kbd_clear_keymatrix();
    }
    void TearDown() override
    {
        // This runs after a skipped SetUp() too, when the ports were never started; the alarm
        // context tells whether there is something to stop.
        if (main_alarm_context) {
            test::stop_ports();
        }
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }
    // Joystick values reach joystick_value through alarms, and no CPU runs here to trigger them,
    // so the port test calls this after each key change. The keyboard matrix is read without it.
    void publish() { test::run_pending_alarms(); }
    // Shows the window and gives it the X input focus, without which typed keys would not arrive.
    // Returns the X window id in decimal, or an empty string if there is no canvas. The first
    // settle lets the window come up, the second lets GTK take in the focus change.
    std::string focus_canvas_window()
    {
        VideoCanvas *c = canvas();
        if (!c) {
            return "";
        }
        canvaswin_show_windows();
        GtkWidget *top = gtk_widget_get_toplevel(area_of(c));
        settle(200);
        std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(top)));
        xdotool({"windowfocus", "--sync", id});
        settle(200);
        return id;
    }
    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        test::run_program(args, {"DISPLAY=" + server->display()}, 10);
    }
};

struct KeyCase {
    const char *keysym;
    int key;
};

TEST_F(CanvasWindowKeys, XdotoolKeysReachTheMatrixAsKeyNumbers)
{
    const KeyCase cases[] = {
        {"Control_R", 100}, {"KP_Enter", 99}, {"Up", 90},     {"Down", 95},    {"Left", 92},
        {"Right", 93},      {"Home", 89},     {"End", 94},    {"Prior", 91},   {"Next", 96},
        {"Insert", 97},     {"Delete", 98},   {"KP_Divide", 103}, {"Control_L", 29}, {"a", 30},
        {"Escape", 1},      {"F1", 59},       {"KP_7", 71},   {"F12", 88},     {"space", 57},
    };
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    // Gives each case a matrix cell of its own, so a key that arrives under another case's number
    // sets the wrong bit. Case 14, "a" with key 30, gets row 14 / 8 = 1 and bit 14 % 8 = 6, tested
    // below as mask 0x40. The 20 cases fill rows 0 to 2.
    for (int i = 0; i < count; i++) {
        kbd_keymap_set_entry(cases[i].key, i / 8, i % 8, 0);
    }
    ASSERT_FALSE(focus_canvas_window().empty());
    for (int i = 0; i < count; i++) {
        const KeyCase &c = cases[i];
        uint32_t bit = 1u << (i % 8);
        xdotool({"keydown", c.keysym});
        // xdotool returns once the event is sent; the main loop still has to run for the window to
        // receive it and change the matrix.
        settle(60);
        EXPECT_NE(kbd_matrix[i / 8] & bit, 0u) << c.keysym << " (key " << c.key << ") pressed";
        xdotool({"keyup", c.keysym});
        settle(60);
        EXPECT_EQ(kbd_matrix[i / 8] & bit, 0u) << c.keysym << " released";
    }
}

TEST_F(CanvasWindowKeys, KeypadKeysetMovesAPortFromTheWindow)
{
    ASSERT_EQ(resources_set_int("JoyDevice2", 1), 0); // the numeric keypad keyset
    ASSERT_FALSE(focus_canvas_window().empty());
    const struct {
        const char *keysym;
        uint8_t port;
    } cases[] = {
        {"KP_8", JOYSTICK_UP}, {"KP_2", JOYSTICK_DOWN}, {"KP_4", JOYSTICK_LEFT},
        {"KP_6", JOYSTICK_RIGHT}, {"KP_7", JOYSTICK_UP | JOYSTICK_LEFT}, {"Control_R", JOYSTICK_FIRE},
    };
    // The port must equal the expected bits exactly, so KP_7 has to give up and left together and
    // nothing else. Each key is released and checked for 0 before the next, or its bits would stay
    // in the following value.
    for (const auto &c : cases) {
        xdotool({"keydown", c.keysym});
        settle(60);
        publish();
        EXPECT_EQ(joystick_value[2], c.port) << c.keysym;
        xdotool({"keyup", c.keysym});
        settle(60);
        publish();
        EXPECT_EQ(joystick_value[2], 0) << c.keysym << " released";
    }
}

// The whole program over the test ROM set on the same display: the canvases
// open both video chips' windows as the machine starts, and they show a
// picture of at least 200 lines in the border colour the test KERNAL leaves
// (colour 0, black) under menus that are not black.
TEST_F(CanvasWindowKeys, ProgramShowsBothChipsPicturesInTheirWindows)
{
    test::TempDir dir;
    // Matches XDG_DATA_HOME in the child's environment below, under which the program looks for
    // nubo/C128.
    std::string roms = dir.path() + "/data/nubo/C128";
    std::filesystem::create_directories(roms);
    for (const auto &entry : std::filesystem::directory_iterator(NUBO_TEST_IDLE_ROMS_DIR)) {
        if (entry.is_regular_file()) {
            std::filesystem::copy_file(entry.path(), roms + "/" + entry.path().filename().string());
        }
    }
    // This is the child's complete environment: nothing is inherited from the test process, so the
    // settings and data directories all lie in the temporary one.
    std::vector<std::string> env = {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path() + "/config",
                                    "XDG_DATA_HOME=" + dir.path() + "/data", "NO_AT_BRIDGE=1",
                                    "GDK_BACKEND=x11", "ASAN_OPTIONS=detect_leaks=0", "SDL_AUDIODRIVER=dummy",
                                    "DISPLAY=" + server->display()};
    // posix_spawn() wants null-terminated arrays of writable char pointers. They point into the
    // strings of env and args, so neither vector may change until the call is done.
    std::vector<char *> envp;
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string log = dir.path() + "/run.log";
    std::vector<std::string> args = {NUBO_BINARY, "-logfile", log};
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    std::vector<std::string> ids;
    // Polls until both windows are visible, for at most 300 rounds with a 100 ms settle in each.
    // The list is rebuilt every round, because each search reports all windows found so far and
    // adding them up would count one window twice.
    for (int tries = 0; tries < 300 && ids.size() < 2; tries++) {
        test::RunResult r = test::run_program({"xdotool", "search", "--onlyvisible", "--name", "C128 emulator"},
                                              {"DISPLAY=" + server->display()}, 10);
        ids.clear();
        size_t start = 0;
        while (start < r.out.size()) {
            // One id per line. The last line may lack its newline: end is then npos, the rest of
            // the text is taken and start moves to the end of the output. Empty lines are dropped.
            size_t end = r.out.find('\n', start);
            std::string id = r.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!id.empty()) {
                ids.push_back(id);
            }
            start = end == std::string::npos ? r.out.size() : end + 1;
        }
        settle(100);
    }
    EXPECT_EQ(ids.size(), 2u) << "the VIC-IIe's and the VDC's windows";
    settle(1500); // a few frames
    GdkDisplay *display = gdk_display_get_default();
    for (const std::string &id : ids) {
        // The window belongs to another process, so GDK needs a wrapper around its X id before it
        // can read the pixels.
        GdkWindow *foreign = gdk_x11_window_foreign_new_for_display(display, std::stoul(id));
        ASSERT_NE(foreign, nullptr);
        int w = gdk_window_get_width(foreign), h = gdk_window_get_height(foreign);
        GdkPixbuf *shot = gdk_pixbuf_get_from_window(foreign, 0, 0, w, h);
        ASSERT_NE(shot, nullptr);
        int black_rows = 0;
        for (int y = 0; y < h; y++) {
            const guchar *row = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot);
            int black = 0;
            for (int x = 0; x < w; x++) {
                const guchar *p = row + x * gdk_pixbuf_get_n_channels(shot);
                // Each comparison adds 0 or 1, and a row counts when all w pixels are black. One
                // lighter pixel, for instance from a menu, rules the row out.
                black += p[0] == 0 && p[1] == 0 && p[2] == 0;
            }
            black_rows += black == w;
        }
        // at least 200 picture lines, all the window's width, in the picture's black
        EXPECT_GE(black_rows, 200) << "window " << id << " " << w << "x" << h;
        EXPECT_LT(black_rows, h) << "menus are not black";
        g_object_unref(shot);
        g_object_unref(foreign);
    }
    // WIFEXITED is false for a process killed by the signal itself, so the program has to catch
    // SIGTERM and end by a normal exit. waitpid() also reaps the child.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ends on SIGTERM";
}

TEST_F(CanvasWindowKeys, MouseIsGrabbedWhileOnAndFocusedAndMovesThePot)
{
    ASSERT_FALSE(focus_canvas_window().empty());
    hostmouse_set_position(0, 0);
    ASSERT_EQ(resources_set_int("Mouse", 1), 0);
    settle(200);
    EXPECT_EQ(hostmouse_grabbed(), 1);
    uint8_t before = hostmouse_pot_x();
    xdotool({"mousemove_relative", "--", "8", "0"});
    settle(300);
    // The position wraps, so the difference is cut to 8 bits and then masked to bits 1 to 6. A
    // step from 0x7e to 0x02 gives 0x84, and 0x84 & 0x7e is 4, the same as a step without a wrap.
    EXPECT_EQ(static_cast<uint8_t>(hostmouse_pot_x() - before) & 0x7e, 4) << "8 units right: POT X + 4";
    uint8_t y_before = hostmouse_pot_y();
    // The "--" ends xdotool's options, so that -16 is read as a distance. Screen y grows downwards
    // and the pot grows upwards, hence a positive 8 for a negative move.
    xdotool({"mousemove_relative", "--", "0", "-16"});
    settle(300);
    EXPECT_EQ(hostmouse_pot_x() - before, 4) << "moving up leaves POT X, the warps back count nothing";
    EXPECT_EQ(static_cast<uint8_t>(hostmouse_pot_y() - y_before) & 0x7e, 8) << "16 units up: POT Y + 8";
    ASSERT_EQ(resources_set_int("Mouse", 0), 0);
    EXPECT_EQ(hostmouse_grabbed(), 0) << "released with the setting";
    EXPECT_EQ(hostmouse_pot_x(), 0xff);
}

// Alt+Q, the mouse command's key, switches mouse emulation off and so gives
// the pointer back; pressed again it takes it again.
TEST_F(CanvasWindowKeys, AltQReleasesTheGrabbedMouse)
{
    // Must come before the key is sent: Alt+Q acts through the menu tables that this call sets up,
    // which the fixture does not do by itself.
    c128ui_init(); // the "Mouse" toggle rows
    ASSERT_FALSE(focus_canvas_window().empty());
    ASSERT_EQ(resources_set_int("Mouse", 1), 0);
    settle(200);
    ASSERT_EQ(hostmouse_grabbed(), 1);
    GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice *pointer = gdk_seat_get_pointer(seat);
    // Asks GDK about the device itself, so the test does not rest on hostmouse_grabbed() alone,
    // which reports the emulator's own view.
    EXPECT_TRUE(gdk_display_device_is_grabbed(gdk_display_get_default(), pointer)) << "the pointer is taken";
    xdotool({"key", "alt+q"});
    settle(300);
    int on = -1;
    resources_get_int("Mouse", &on);
    EXPECT_EQ(on, 0) << "Alt+Q switched the mouse off";
    EXPECT_EQ(hostmouse_grabbed(), 0);
    EXPECT_FALSE(gdk_display_device_is_grabbed(gdk_display_get_default(), pointer)) << "the pointer is free";
    xdotool({"key", "alt+q"});
    settle(300);
    resources_get_int("Mouse", &on);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(hostmouse_grabbed(), 1);
    // Leaves the mouse off, so the pointer is not still held when the fixture shuts the resources
    // down.
    ASSERT_EQ(resources_set_int("Mouse", 0), 0);
}

} // namespace
