// The emulator window's menus in the order the program builds them: the
// window first, with every setting registered, the machine's menu tables
// after it (and a cartridge attached later still). In a process of its own
// on an Xvfb display, so the one window is made before the tables exist.
// Each opening of a menu decides again which items do something; an item
// hands its command the emulator window, not its menu's popup; keys held in
// the machine are let go when the window loses the keyboard or an
// accelerator takes it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/event.h"
#include "core/machine.h"
#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128mem.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uidisplay.h"
#include "ui/c128ui.h"
#include "ui/fullscreen.h"
#include "ui/mainwin.h"
#include "ui/uimenu.h"

namespace {

using uitest::settle;

GtkWidget *window;

std::vector<GtkWidget *> hook_windows;
std::vector<int> hook_commands;
void recording_hook(int command, GtkWidget *w)
{
    hook_commands.push_back(command);
    hook_windows.push_back(w);
}

std::vector<std::string> asked;
int answer_no(const char *text, const char *caption, int type)
{
    (void)type;
    asked.push_back(std::string(caption) + "|" + text);
    return MAINWIN_ANSWER_NO;
}

class MenuWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!uitest::have_program("Xvfb") || !uitest::gui_server("ui_menu_window_tests")) {
            return;
        }
        // the program's order: settings, the canvas windows, the menu tables
        test::WholeMachine::register_all();
        mainwin_resources_init();
        event_resources_init();
        resources_set_defaults();
        resources_set_int("CartridgeReset", 0);
        window = mainwin_create("Menus", 384, 272, 0, nullptr);
        c128ui_init();
        cartridge_init();
        c128mem_initialize_memory();
        kbd_init(); // the latch alarm and the built-in keymap
        settle(300);
    }

    void SetUp() override
    {
        if (!uitest::have_program("Xvfb")) {
            GTEST_SKIP() << "Xvfb is absent: the window tests need it";
        }
        ASSERT_NE(window, nullptr) << "Xvfb or GTK did not come up";
    }

    void TearDown() override
    {
        mainwin_set_box_answer(nullptr);
        mainwin_set_command_hook(c128ui_command);
    }

    static GtkWidget *item(int command)
    {
        GtkWidget *w = mainwin_menu_item(window, command);
        EXPECT_NE(w, nullptr) << command;
        return w;
    }
    static bool sensitive(int command)
    {
        GtkWidget *w = item(command);
        return w && gtk_widget_get_sensitive(w);
    }
    static bool checked(int command)
    {
        GtkWidget *w = item(command);
        return w && GTK_IS_CHECK_MENU_ITEM(w) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w));
    }
    static bool rows_clear(const uint32_t *rows)
    {
        for (int r = 0; r < KBD_ROWS; r++) {
            if (rows[r]) {
                return false;
            }
        }
        return true;
    }
    // Up on the host side at once; the machine sees it after the latch, as
    // any release (ten frames of the machine's alarms).
    static void expect_released()
    {
        EXPECT_TRUE(rows_clear(kbd_matrix)) << "the host side";
        for (int i = 0; i < 200 && !rows_clear(kbd_latched_matrix); i++) {
            maincpu_clk += 1000;
            alarm_context_run_due(main_alarm_context, &maincpu_clk);
        }
        EXPECT_TRUE(rows_clear(kbd_latched_matrix)) << "what the machine sees";
    }
    // Left Shift and left Alt (C=) down, as the machine sees them.
    static void hold_keys()
    {
        kbd_handle_keydown(42);
        kbd_handle_keydown(56);
        for (int i = 0; i < 200 && ((kbd_latched_matrix[1] & 0x80) == 0 || (kbd_latched_matrix[7] & 0x20) == 0);
             i++) {
            maincpu_clk += 1000;
            alarm_context_run_due(main_alarm_context, &maincpu_clk);
        }
        ASSERT_EQ(kbd_latched_matrix[1] & 0x80, 0x80u) << "SHIFT";
        ASSERT_EQ(kbd_latched_matrix[7] & 0x20, 0x20u) << "C=";
    }
};

TEST_F(MenuWindow, ItemsWhoseSettingsCameAfterTheMenuAreAvailableWhenItOpens)
{
    mainwin_update_menu_checks(window); // what a menu's opening runs
    const int items[] = {235, 233, 234, 124, 125, 127, 264, 256, 238, 239, 237, 252, 254, 160};
    for (int command : items) {
        EXPECT_TRUE(sensitive(command)) << command << " greyed";
    }
    // every item as the dispatch answers, the old NTSC-M the C128 has none of
    for (size_t i = 0; i < uimenu_c128_menu_size; i++) {
        const UiMenuEntry &e = uimenu_c128_menu[i];
        if (e.kind == UIMENU_ITEM || e.kind == UIMENU_CHECK || e.kind == UIMENU_RADIO) {
            EXPECT_EQ(sensitive(e.command), mainwin_command_available(e.command) != 0) << e.command;
        }
    }
    EXPECT_FALSE(sensitive(203)) << "old NTSC-M";
    EXPECT_TRUE(sensitive(201));
    EXPECT_TRUE(sensitive(202));
}

// The Expert's switch and the freeze button follow the cartridge attached
// after the menu was built.
TEST_F(MenuWindow, CartridgeItemsFollowTheAttachedCartridge)
{
    mainwin_update_menu_checks(window);
    for (int command : {157, 158, 159, 208}) {
        EXPECT_FALSE(sensitive(command)) << command << " without a cartridge";
    }
    gtk_menu_item_activate(GTK_MENU_ITEM(item(156))); // Enable Expert Cartridge
    ASSERT_EQ(cartridge_active_type, CARTRIDGE_EXPERT);
    mainwin_update_menu_checks(window);
    for (int command : {157, 158, 159}) {
        EXPECT_TRUE(sensitive(command)) << command << " with the Expert";
    }
    EXPECT_TRUE(checked(158)) << "Prg";
    EXPECT_FALSE(sensitive(208)) << "the Expert has no freeze button";
    gtk_menu_item_activate(GTK_MENU_ITEM(item(159)));
    int mode = -1;
    ASSERT_EQ(resources_get_int("CartridgeMode", &mode), 0);
    EXPECT_EQ(mode, 2) << "On";
    mainwin_update_menu_checks(window);
    EXPECT_TRUE(checked(159));
    EXPECT_FALSE(checked(158));

    test::TempDir dir;
    std::string ar = dir.file("ar.bin");
    test::write_file(ar, std::string(0x8000, '\x11'));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_ACTION_REPLAY, ar.c_str()), 0);
    mainwin_update_menu_checks(window);
    EXPECT_TRUE(sensitive(208)) << "the Action Replay's freeze button";
    EXPECT_FALSE(sensitive(157));
    gtk_menu_item_activate(GTK_MENU_ITEM(item(149))); // detach
    mainwin_update_menu_checks(window);
    EXPECT_FALSE(sensitive(208));
}

TEST_F(MenuWindow, EveryItemHandsItsCommandTheEmulatorWindow)
{
    hook_windows.clear();
    hook_commands.clear();
    mainwin_set_command_hook(recording_hook);
    mainwin_set_box_answer(answer_no);
    asked.clear();
    ASSERT_EQ(resources_set_int("ConfirmOnExit", 1), 0);
    for (int command : {197, 197, 101}) {
        gtk_menu_item_activate(GTK_MENU_ITEM(item(command)));
    }
    settle(50);
    ASSERT_EQ(hook_windows.size(), 3u);
    for (size_t i = 0; i < hook_windows.size(); i++) {
        EXPECT_EQ(hook_windows[i], window) << hook_commands[i];
    }
    // File > Exit asks as Alt+X does; No keeps the window and its menu
    ASSERT_EQ(asked.size(), 1u) << "no exit question";
    EXPECT_EQ(mainwin_window(0), window);
    gtk_menu_item_activate(GTK_MENU_ITEM(item(101)));
    settle(50);
    EXPECT_EQ(asked.size(), 2u) << "the menu's Exit asks again";
}

// A dialog opened from a menu belongs to the emulator window: transient for
// it (placed over it, the keys typed go to the dialog), not for the popup.
GtkWindow *dialog_parent;
int dialogs_answered;
gboolean answer_open_dialog(gpointer data)
{
    (void)data;
    GList *tops = gtk_window_list_toplevels();
    for (GList *t = tops; t; t = t->next) {
        GtkWidget *w = GTK_WIDGET(t->data);
        if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w)) {
            dialog_parent = gtk_window_get_transient_for(GTK_WINDOW(w));
            dialogs_answered++;
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
            break;
        }
    }
    g_list_free(tops);
    return dialogs_answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST_F(MenuWindow, ADialogFromTheMenuIsTransientForTheEmulatorWindow)
{
    dialog_parent = nullptr;
    dialogs_answered = 0;
    guint source = g_timeout_add(100, answer_open_dialog, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(item(242))); // Help > Contributors
    if (!dialogs_answered) {
        g_source_remove(source);
    }
    ASSERT_EQ(dialogs_answered, 1);
    EXPECT_EQ(GTK_WIDGET(dialog_parent), window);
}

TEST_F(MenuWindow, FullScreenFromTheMenuAndBackWithAltD)
{
    ASSERT_EQ(resources_set_int("FullscreenEnabled", 0), 0);
    gtk_menu_item_activate(GTK_MENU_ITEM(item(248)));
    settle(200);
    EXPECT_TRUE(fullscreen_active(window)) << "the menu's Fullscreen switched the window";
    int on = -1;
    ASSERT_EQ(resources_get_int("FullscreenEnabled", &on), 0);
    EXPECT_EQ(on, 1);
    mainwin_update_menu_checks(window);
    EXPECT_TRUE(checked(248));
    ASSERT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_d, GDK_MOD1_MASK));
    settle(200);
    EXPECT_FALSE(fullscreen_active(window)) << "Alt+D switched back";
    ASSERT_EQ(resources_get_int("FullscreenEnabled", &on), 0);
    EXPECT_EQ(on, 0);
    mainwin_update_menu_checks(window);
    EXPECT_FALSE(checked(248));
}

TEST_F(MenuWindow, HeldKeysAreReleasedWhenTheWindowLosesTheKeyboard)
{
    struct Case {
        const char *what;
        void (*take)(void);
    };
    const Case cases[] = {
        {"focus out", [] {
             GdkEvent *event = gdk_event_new(GDK_FOCUS_CHANGE);
             event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
             event->focus_change.in = FALSE;
             gtk_widget_send_focus_change(window, event);
             gdk_event_free(event);
         }},
        {"an accelerator (Alt+W)", [] {
             gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_w, GDK_MOD1_MASK);
             gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_w, GDK_MOD1_MASK);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hold_keys();
        c.take();
        expect_released();
    }
}

TEST_F(MenuWindow, AltZSendsTheFreezeCommand)
{
    hook_commands.clear();
    hook_windows.clear();
    mainwin_set_command_hook(recording_hook);
    hold_keys();
    ASSERT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_z, GDK_MOD1_MASK));
    ASSERT_EQ(hook_commands.size(), 1u);
    EXPECT_EQ(hook_commands[0], 65744);
    EXPECT_EQ(hook_windows[0], window);
    expect_released(); // no key stays held into the freezer's menu
}

} // namespace
