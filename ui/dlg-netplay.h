/*
 * The netplay dialog (command 173): the current mode, the port a server
 * listens on and the server a client connects to, and which side controls
 * which input. Start Server, Connect to and Disconnect end it; the close
 * box writes the settings, Esc does not. There is no OK button.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

enum {
    DLGNETPLAY_PORT = 666,
    DLGNETPLAY_START_SERVER = 667,
    DLGNETPLAY_CONNECT = 668,
    DLGNETPLAY_SERVER_NAME = 669,
    DLGNETPLAY_DISCONNECT = 670,
    DLGNETPLAY_MODE = 671,
    // the server's and the client's boxes of a row: 672 + 2 * row (+ 1)
    DLGNETPLAY_CONTROL_FIRST = 672,
    DLGNETPLAY_CONTROL_GROUP = 682,
    DLGNETPLAY_HEADER_SERVER = 683,
    DLGNETPLAY_HEADER_CLIENT = 684,
};

// 1 when an action or the close box ended it with the settings written.
int dlg_netplay_settings(GtkWidget *window);
