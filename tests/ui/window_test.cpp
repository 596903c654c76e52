// The window itself, in this process, on an Xvfb display of its own: menu
// check marks and labels, titles, the exit question and a screenshot of the
// status bar. Each test skips when Xvfb is absent.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "machine/maincpu.h"
#include "core/resources.h"
#include "core/translate.h"
#include "tests/ui/uidisplay.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/statusbar.h"
#include "ui/uimenu.h"
#include "ui/ui.h"

namespace {

using uitest::settle;

// Runs the real main window on an Xvfb server and checks menus, titles, the exit question, drawn
// pixels, stored positions and pausing. The first test to get through SetUp creates this window
// and later ones reuse it, while the settings are registered afresh each time. Tests therefore put
// back what they change in the window or the status bar. GTK works from a queue, so settle() must
// serve it before positions or pixels are read.
GtkWidget *window;

class UiWindow : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp, and the test body then doesn't run.
        if (!uitest::have_program("Xvfb")) {
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        // The settings must be registered before the window is created, since it reads them.
        uitest::UiSettings::SetUp();
        ASSERT_NE(uitest::gui_server("ui_tests"), nullptr) << "Xvfb or GTK did not come up";
        if (!window) {
            window = mainwin_create("Test", 384, 272, 0, nullptr);
            ASSERT_NE(window, nullptr);
        }
        settle(200);
    }

    void TearDown() override
    {
        // The answer hook and the language are reset first, because the base teardown shuts the
        // settings down.
        mainwin_set_box_answer(nullptr);
        resources_set_string("Language", "en");
        uitest::UiSettings::TearDown();
    }

    static int active(int command)
    {
        GtkWidget *item = mainwin_menu_item(window, command);
        // A missing item also returns false, so it's reported here; otherwise it would pass as an
        // unchecked one.
        EXPECT_NE(item, nullptr) << command;
        return item && GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    }
};

TEST_F(UiWindow, MenuCheckMarksFollowTheSettings)
{
    struct Case {
        const char *what;
        const char *setting;
        int value;
        std::vector<int> on, off;
    };
    // A value without an item of its own either falls to Custom, as Speed 75 does, or leaves the
    // group unmarked, as RefreshRate 11 does. Settings carry over from case to case.
    const Case cases[] = {
        {"Speed 75 checks Custom", "Speed", 75, {196}, {190, 191, 192, 193, 194, 195}},
        {"Speed 50", "Speed", 50, {192}, {196, 191}},
        {"RefreshRate 11 checks nothing", "RefreshRate", 11, {},
         {178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188}},
        {"RefreshRate 2", "RefreshRate", 2, {180}, {178, 179}},
        {"warp", "WarpMode", 1, {197}, {}},
        {"confirm off", "ConfirmOnExit", 0, {}, {250}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(resources_set_int(c.setting, c.value), 0) << c.what;
        mainwin_update_menu_checks(window);
        for (int command : c.on) {
            EXPECT_TRUE(active(command)) << c.what << ": " << command;
        }
        for (int command : c.off) {
            EXPECT_FALSE(active(command)) << c.what << ": " << command;
        }
    }
    // English is the default language, and no case above changes it.
    EXPECT_TRUE(active(281)) << "English";
}

TEST_F(UiWindow, MenuItemSendsItsCommand)
{
    int warp = -1;
    ASSERT_EQ(resources_set_int("WarpMode", 0), 0);
    // Goes through the item's signal as a click would, where other tests call mainwin_command
    // directly. The item toggles, so warp goes from 0 to 1.
    gtk_menu_item_activate(GTK_MENU_ITEM(mainwin_menu_item(window, 197)));
    ASSERT_EQ(resources_get_int("WarpMode", &warp), 0);
    EXPECT_EQ(warp, 1);
    gtk_menu_item_activate(GTK_MENU_ITEM(mainwin_menu_item(window, 191)));
    int speed = -1;
    ASSERT_EQ(resources_get_int("Speed", &speed), 0);
    EXPECT_EQ(speed, 100);
    // refreshing the marks does not run the commands again
    mainwin_update_menu_checks(window);
    // In GTK, changing a check item's state emits its activate signal. If the refresh let that
    // through as a command, warp would be toggled back to 0.
    ASSERT_EQ(resources_get_int("WarpMode", &warp), 0);
    EXPECT_EQ(warp, 1);
    EXPECT_TRUE(gtk_widget_get_sensitive(mainwin_menu_item(window, 161))) << "the snapshot dialog";
    EXPECT_TRUE(gtk_widget_get_sensitive(mainwin_menu_item(window, 204))) << "the joystick dialog";
    EXPECT_TRUE(gtk_widget_get_sensitive(mainwin_menu_item(window, 103)));
}

TEST_F(UiWindow, LanguageSwitchRelabelsTheMenusAndTitles)
{
    mainwin_command(282, 0, window);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(mainwin_menu_item(window, 101))), "Beenden");
    // The title is built from the translated format at a speed update, so one is sent after the
    // switch.
    mainwin_titles_speed(100.0f, 50.0f, 0);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Test mit 100% Geschwindigkeit, 50 fps");
    mainwin_command(283, 0, window);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(mainwin_menu_item(window, 101))), "Quitter");
    // Ends in English because the window and its labels outlive the test.
    mainwin_command(281, 0, window);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(mainwin_menu_item(window, 101))), "Exit");
}

TEST_F(UiWindow, TitleShowsSpeedWarpAndPause)
{
    // Both numbers are rounded, 99.6 to 100 and 50.2 to 50. A pause or resume then replaces the
    // speed text altogether.
    mainwin_titles_speed(99.6f, 50.2f, 1);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Test at 100% speed, 50 fps (warp)");
    mainwin_titles_paused(1);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Test (paused)");
    mainwin_titles_paused(0);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Test (resumed)");
}

std::vector<std::string> asked;
// Stands in for the message box: it records the question as caption|text|type and answers No at
// once. A real modal box would wait for a click that never comes.
int answer_no(const char *text, const char *caption, int type)
{
    asked.push_back(std::string(caption) + "|" + text + "|" + std::to_string(type));
    return MAINWIN_ANSWER_NO;
}

TEST_F(UiWindow, ConfirmOnExitAsksAndNoKeepsTheWindow)
{
    asked.clear();
    mainwin_set_box_answer(answer_no);
    ASSERT_EQ(resources_set_int("ConfirmOnExit", 1), 0);
    mainwin_command(101, 0, window);
    // Gives a close that was wrongly started the time to take effect before the window is checked.
    settle(50);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::string("NUBO|") + translate_text(IDS_REALLY_EXIT) + "|" +
                            std::to_string(MAINWIN_BOX_YESNO_DEFAULT_NO));
    EXPECT_EQ(mainwin_window(0), window) << "No keeps the window";
    EXPECT_TRUE(gtk_widget_get_visible(window));
}

TEST_F(UiWindow, StatusBarScreenshotShowsSpeedAndLeds)
{
    static const int colours[4] = {1, 0, 0, 0};
    // Mask 0x3 is units 8 and 9, which share one drive part, so the bar has three parts.
    ui_status_drives_enable(0x3, colours);
    ui_status_drive_led(0, 500, 0);  // lit, green
    ui_status_drive_led(1, 50, 0);   // off
    ui_status_drive_track(0, 0, 36); // 18.0
    ui_status_tape_present(1);
    ui_status_tape_motor(1);
    mainwin_titles_speed(100.0f, 50.0f, 0);
    // The calls above change state; the pixels exist once the queue has been served and the bar
    // redrawn.
    settle(300);

    GtkWidget *bar = mainwin_statusbar(0);
    ASSERT_NE(bar, nullptr);
    int width = gtk_widget_get_allocated_width(bar);
    int height = gtk_widget_get_allocated_height(bar);
    EXPECT_EQ(height, 40);
    GdkPixbuf *shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(bar), 0, 0, width, height);
    ASSERT_NE(shot, nullptr);
    // The pixel reader below steps three bytes a pixel, so an alpha channel would shift every
    // colour.
    ASSERT_EQ(gdk_pixbuf_get_n_channels(shot), 3);
    const guchar *pixels = gdk_pixbuf_get_pixels(shot);
    int stride = gdk_pixbuf_get_rowstride(shot);
    auto rgb = [&](int x, int y) {
        // Rows are addressed by the stride, since a pixbuf may pad them beyond width * 3.
        const guchar *p = pixels + y * stride + x * 3;
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };

    StatusbarLayout layout;
    statusbar_layout(width, &layout);
    ASSERT_EQ(layout.parts, 3);
    int left, right;
    statusbar_part_rect(&layout, 2, &left, &right);
    EXPECT_EQ(right - left, 70);
    // unit 8's LED: 16 x 12 pixels of green at (left + 47, 2)
    for (int y = 2; y < 14; y++) {
        // Covers columns 47 to 62 and rows 2 to 13 of the part; the two checks after the loop look
        // one pixel past the right and bottom edges.
        for (int x = left + 47; x < left + 63; x++) {
            ASSERT_EQ(rgb(x, y), 0x00ff00) << x << "," << y;
        }
    }
    EXPECT_NE(rgb(left + 63, 8), 0x00ff00) << "the LED ends at its width";
    EXPECT_NE(rgb(left + 55, 14), 0x00ff00) << "the LED ends at its height";
    // unit 9's LED is off: black, 20 pixels lower
    EXPECT_EQ(rgb(left + 50, 24), 0x000000);
    // The last pixel of the second LED: rows 22 to 33, 20 below the first.
    EXPECT_EQ(rgb(left + 62, 33), 0x000000);

    // the tape part: the motor box is yellow while the motor runs
    statusbar_part_rect(&layout, 1, &left, &right);
    EXPECT_EQ(right - left, 90);
    // This and the next check look at opposite corners of the motor box.
    EXPECT_EQ(rgb(left + 37, 2), 0xffff00);
    EXPECT_EQ(rgb(left + 49, 14), 0xffff00);
    // a clear joystick bit is a grey square
    EXPECT_EQ(rgb(left + 52 + 5 + 1, 22 + 1), 0x808080);

    // the speed text draws ink on the first line of the message part
    statusbar_part_rect(&layout, 0, &left, &right);
    // Taken from the bottom row of the 40 pixel bar, below the text. Pixels that differ from it
    // count as ink, with a low limit because the number depends on the font.
    int background = rgb(left + 1, 39);
    int ink = 0;
    for (int y = 2; y < 18; y++) {
        for (int x = left + 2; x < right - 2; x++) {
            ink += rgb(x, y) != background;
        }
    }
    EXPECT_GT(ink, 50) << "\"" << statusbar_speed_text() << "\" is drawn";
    EXPECT_STREQ(statusbar_speed_text(), "100% speed, 50 fps");
    // The caller owns the pixbuf, and the pixels pointer used by rgb is invalid from here on.
    g_object_unref(shot);
    ui_status_drives_enable(0, nullptr);
    ui_status_tape_present(0);
}

TEST_F(UiWindow, WindowPositionsAreStoredAndRestored)
{
    // the first window's moves end up in its settings
    gtk_window_move(GTK_WINDOW(window), 40, 30);
    // The move is only a request to the server; the settings change when the resulting event is
    // served.
    settle(300);
    int x = 0, y = 0;
    ASSERT_EQ(resources_get_int("Window0Xpos", &x), 0);
    ASSERT_EQ(resources_get_int("Window0Ypos", &y), 0);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);

    // a window made later starts where its settings say
    ASSERT_EQ(resources_set_int("Window1Xpos", 200), 0);
    // Set before the window exists, since the position is read when it's created.
    ASSERT_EQ(resources_set_int("Window1Ypos", 150), 0);
    GtkWidget *second = mainwin_window(1);
    // A second window left by an earlier run in this process is used again.
    if (!second) {
        second = mainwin_create("Second", 320, 200, 1, nullptr);
    }
    ASSERT_NE(second, nullptr);
    settle(300);
    gtk_window_get_position(GTK_WINDOW(second), &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    EXPECT_EQ(mainwin_statusbar(1), nullptr) << "made without a status bar";
}

TEST_F(UiWindow, PauseAndResumeInOneFrameLeaveTheMachineRunning)
{
    InterruptStatus *saved = main_interrupt_status;
    InterruptStatus *status = interrupt_status_new();
    interrupt_status_init(status, nullptr);
    // A private status takes the place of the global one, so the test can see the queued trap and
    // run it itself.
    main_interrupt_status = status;
    mainwin_pause_toggle();
    mainwin_pause_toggle();
    // The trap queued by the first toggle is still pending after the second, so it runs when the
    // machine has already resumed and must not pause it.
    EXPECT_NE(status->pending & IK_TRAP, 0u);
    interrupt_ack_trap(status, 0); // the queued pause finds the machine resumed
    EXPECT_EQ(mainwin_is_paused(), 0);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Test (resumed)");
    // The global pointer is put back before the private status is destroyed, so it never points to
    // freed memory.
    main_interrupt_status = saved;
    interrupt_status_destroy(status);
}

} // namespace
