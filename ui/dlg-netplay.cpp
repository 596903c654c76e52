/*
 * The netplay dialog.
 *
 * A server started here listens on the address of the server name field
 * (empty: every local address), as "-netplayhost" makes it, and the status
 * bar says where it listens.
 */
#include "ui/dlg-netplay.h"

#include <string>

#include "core/netplay.h"
#include "core/resources.h"
#include "core/translate.h"
#include "ui/dlgmodel.h"
#include "ui/dlgview.h"
#include "ui/langres.h"
#include "ui/ui.h"

// Shows the netplay state, edits the port, server name and control mask, and starts, joins or ends
// a session. netplay_init fills the page from the settings and the current mode, and the mode
// decides which buttons can be used. The three action buttons arrive in netplay_changed; starting
// and connecting first run netplay_write, because the netplay calls work after the settings have
// been stored. Each action ends the dialog, whether it succeeded or not, and errors are shown in a
// message of their own.
enum {
    TXT_IDLE = 1309,
    TXT_SERVER_LISTENING = 1317,
    TXT_CONNECTED_SERVER = 1325,
    TXT_CONNECTED_CLIENT = 1333,
    TXT_INVALID_PORT = 1341,
    TXT_ERROR_STARTING_SERVER = 1349,
    TXT_ERROR_CONNECTING_CLIENT = 1357,
    TXT_NETPLAY_SETTINGS = 2931,
    TXT_CURRENT_MODE = 2932,
    TXT_TCP_PORT = 2933,
    TXT_START_SERVER = 2934,
    TXT_CONNECT_TO = 2935,
    TXT_DISCONNECT = 2936,
    TXT_CONTROL = 2937,
    TXT_SERVER = 2938,
    TXT_CLIENT = 2939,
    TXT_KEYBOARD = 2940,
    TXT_JOYSTICK_1 = 2941,
    TXT_JOYSTICK_2 = 2942,
    TXT_DEVICES = 2943,
    TXT_LISTENING_ON_S = 2944,
};

// Five rows of two boxes take the ids 672 to 681, which ends just below DLGNETPLAY_CONTROL_GROUP
// at 682. A sixth row would collide with it.
enum { CONTROL_ROWS = 5 };

// Indexed by the number netplay_get_mode gives, so the order of the texts must follow the mode
// numbers 0 to 3.
static const int mode_texts[] = {TXT_IDLE, TXT_SERVER_LISTENING, TXT_CONNECTED_SERVER, TXT_CONNECTED_CLIENT};

// Even offsets belong to the server and odd ones to the client: row 3 has the boxes 678 and 679.
static int server_box(int row) { return DLGNETPLAY_CONTROL_FIRST + 2 * row; }
static int client_box(int row) { return DLGNETPLAY_CONTROL_FIRST + 2 * row + 1; }

static void netplay_init(DlgPage *page)
{
    int port = 0;
    resources_get_int("NetworkServerPort", &port);
    dlgpage_state(page, DLGNETPLAY_PORT)->text = std::to_string(port);
    const char *name = nullptr;
    // A failed read is treated as no name, and the field is then empty.
    if (resources_get_string("NetworkServerName", &name) < 0) {
        name = nullptr;
    }
    dlgpage_state(page, DLGNETPLAY_SERVER_NAME)->text = name ? name : "";
    int mode = netplay_get_mode();
    // The range check keeps a mode outside 0 to 3 from reading past the table; it shows the idle
    // text instead.
    dlgpage_state(page, DLGNETPLAY_MODE)->text =
        translate_text(mode >= 0 && mode < 4 ? mode_texts[mode] : TXT_IDLE);
    int control = 0;
    resources_get_int("NetworkControl", &control);
    // One bit per row, the server's from bit 0 and the client's from NETPLAY_CONTROL_CLIENT_SHIFT.
    // A value of 5 (bits 0 and 2) ticks the server boxes 672 and 676, keyboard and joystick 2.
    for (int row = 0; row < CONTROL_ROWS; row++) {
        dlgpage_state(page, server_box(row))->index = (control >> row) & 1;
        dlgpage_state(page, client_box(row))->index = (control >> (row + NETPLAY_CONTROL_CLIENT_SHIFT)) & 1;
    }
    // Port, name, connect and start can be used only while idle, disconnect only while not, so a
    // session has to be ended before another is set up here.
    int idle = mode == NETPLAY_MODE_IDLE;
    dlgpage_enable(page, DLGNETPLAY_PORT, idle);
    dlgpage_enable(page, DLGNETPLAY_SERVER_NAME, idle);
    dlgpage_enable(page, DLGNETPLAY_CONNECT, idle);
    dlgpage_enable(page, DLGNETPLAY_START_SERVER, idle);
    dlgpage_enable(page, DLGNETPLAY_DISCONNECT, !idle);
    // The mode is a string field used for display only, so it stays disabled in both states.
    dlgpage_enable(page, DLGNETPLAY_MODE, 0);
    page->focus = idle ? DLGNETPLAY_START_SERVER : DLGNETPLAY_DISCONNECT;
}

// The write step: the control bits always; the port and the server name
// only when the port is one. 0, or 1 with the error shown.
static int netplay_write(DlgPage *page)
{
    // The mask is built from zero out of all ten boxes, the reverse of the loop in netplay_init,
    // so bits that have no box are dropped from the setting.
    int control = 0;
    for (int row = 0; row < CONTROL_ROWS; row++) {
        if (dlgpage_index(page, server_box(row)) > 0) {
            control |= 1 << row;
        }
        if (dlgpage_index(page, client_box(row)) > 0) {
            control |= 1 << (row + NETPLAY_CONTROL_CLIENT_SHIFT);
        }
    }
    // Stored ahead of the port check, so a refused port does not lose the ticked boxes.
    resources_set_int("NetworkControl", control);
    int port = dlgmodel_decimal(dlgpage_text(page, DLGNETPLAY_PORT));
    // 1 and 65535 pass, 0 and 65536 are refused. Port and name are stored together after this test
    // or not at all.
    if (port < 1 || port > 65535) {
        ui_show_error("%s", translate_text(TXT_INVALID_PORT));
        return 1;
    }
    resources_set_int("NetworkServerPort", port);
    resources_set_string("NetworkServerName", dlgpage_text(page, DLGNETPLAY_SERVER_NAME).c_str());
    return 0;
}

static void start_server(DlgPage *page)
{
    // netplay_write has already shown its error, so this returns without a second message.
    if (netplay_write(page) != 0) {
        return;
    }
    // The host is read back from the setting just written; if that fails, a null host is passed
    // on.
    const char *host = nullptr;
    if (resources_get_string("NetworkServerName", &host) < 0) {
        host = nullptr;
    }
    if (netplay_start_server_on(host) < 0) {
        ui_show_error("%s", translate_text(TXT_ERROR_STARTING_SERVER));
        return;
    }
    char where[64];
    // The server is already running here. If its address cannot be had, just the status message is
    // left out.
    if (netplay_listen_address(where, sizeof where) == 0) {
        std::string text = translate_text(TXT_LISTENING_ON_S);
        // The address is put in by text replacement, so a translation without the marker is shown
        // unchanged and is not used as a format.
        size_t at = text.find("%s");
        if (at != std::string::npos) {
            text.replace(at, 2, where);
        }
        ui_show_status_message(text.c_str(), 0);
    }
}

static void netplay_changed(DlgPage *page, int id)
{
    switch (id) {
    case DLGNETPLAY_START_SERVER:
        start_server(page);
        dlgpage_end(page);
        break;
    case DLGNETPLAY_CONNECT:
        // The connection is tried only after a successful write, so a bad port gives the port
        // error alone and not the connection error too.
        if (netplay_write(page) == 0 && netplay_connect_client() < 0) {
            ui_show_error("%s", translate_text(TXT_ERROR_CONNECTING_CLIENT));
        }
        dlgpage_end(page);
        break;
    case DLGNETPLAY_DISCONNECT:
        netplay_disconnect();
        // The mode is asked again after the call, so the message is cleared only once the session
        // has really ended.
        if (netplay_get_mode() == NETPLAY_MODE_IDLE) {
            ui_show_status_message("", 0); // the server's "listening" message goes with it
        }
        dlgpage_end(page);
        break;
    default:
        break;
    }
}

// The check boxes must come in server and client pairs in the row order of the mask bits;
// DLG_SAME_ROW puts the client's box beside the server's.
static const DlgControl netplay_controls[] = {
    {.id = DLGNETPLAY_MODE, .kind = DLG_STRING, .text_id = TXT_CURRENT_MODE},
    {.id = DLGNETPLAY_PORT, .kind = DLG_STRING, .text_id = TXT_TCP_PORT},
    {.id = DLGNETPLAY_START_SERVER, .kind = DLG_BUTTON, .text_id = TXT_START_SERVER, .flags = DLG_SAME_ROW},
    {.id = DLGNETPLAY_CONNECT, .kind = DLG_BUTTON, .text_id = TXT_CONNECT_TO},
    {.id = DLGNETPLAY_SERVER_NAME, .kind = DLG_STRING, .flags = DLG_SAME_ROW},
    {.id = DLGNETPLAY_DISCONNECT, .kind = DLG_BUTTON, .text_id = TXT_DISCONNECT},
    {.id = DLGNETPLAY_CONTROL_GROUP, .kind = DLG_GROUP, .text_id = TXT_CONTROL},
    {.id = DLGNETPLAY_HEADER_SERVER, .kind = DLG_LABEL, .text_id = TXT_SERVER},
    {.id = DLGNETPLAY_HEADER_CLIENT, .kind = DLG_LABEL, .text_id = TXT_CLIENT, .flags = DLG_SAME_ROW},
    {.id = DLGNETPLAY_CONTROL_FIRST, .kind = DLG_CHECK, .text_id = TXT_KEYBOARD},
    {.id = DLGNETPLAY_CONTROL_FIRST + 1, .kind = DLG_CHECK, .text_id = TXT_KEYBOARD, .flags = DLG_SAME_ROW},
    {.id = DLGNETPLAY_CONTROL_FIRST + 2, .kind = DLG_CHECK, .text_id = TXT_JOYSTICK_1},
    {.id = DLGNETPLAY_CONTROL_FIRST + 3, .kind = DLG_CHECK, .text_id = TXT_JOYSTICK_1, .flags = DLG_SAME_ROW},
    {.id = DLGNETPLAY_CONTROL_FIRST + 4, .kind = DLG_CHECK, .text_id = TXT_JOYSTICK_2},
    {.id = DLGNETPLAY_CONTROL_FIRST + 5, .kind = DLG_CHECK, .text_id = TXT_JOYSTICK_2, .flags = DLG_SAME_ROW},
    {.id = DLGNETPLAY_CONTROL_FIRST + 6, .kind = DLG_CHECK, .text_id = TXT_DEVICES},
    {.id = DLGNETPLAY_CONTROL_FIRST + 7, .kind = DLG_CHECK, .text_id = TXT_DEVICES, .flags = DLG_SAME_ROW},
    {.id = DLGNETPLAY_CONTROL_FIRST + 8, .kind = DLG_CHECK, .text_id = IDS_MENU_SETTINGS},
    {.id = DLGNETPLAY_CONTROL_FIRST + 9, .kind = DLG_CHECK, .text_id = IDS_MENU_SETTINGS, .flags = DLG_SAME_ROW},
    {.id = 0, .kind = DLG_GROUP_END},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc netplay_page = {
    .title_id = TXT_NETPLAY_SETTINGS,
    .controls = netplay_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .param = 0,
    .init = netplay_init,
    .enable = nullptr,
    .changed = netplay_changed,
    .write = netplay_write,
};

static const DlgPageDesc *const netplay_pages[] = {&netplay_page, nullptr};

// With no OK button, the close flag is what lets a user change the boxes or the port without
// starting an action.
static const DlgSheetDesc netplay_sheet = {
    .title_id = TXT_NETPLAY_SETTINGS,
    .pages = netplay_pages,
    .flags = DLG_SHEET_NO_OK | DLG_SHEET_CLOSE_WRITES,
    .remembered_page = nullptr,
};

int dlg_netplay_settings(GtkWidget *window) { return dlgview_run(&netplay_sheet, window); }
