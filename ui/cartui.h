/*
 * The cartridge menu: attach an image of a chosen type through the file
 * selector, enable the Expert cartridge, make the attached cartridge the
 * default, detach it, press the freeze button; and the radio group of the
 * Expert's "CartridgeMode".
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

// A menu command's cartridge type, file selector title (text id) and
// filters; a table ends with a row whose command is 0.
struct UiCartridgeMenuEntry {
    int command;
    int type;
    int title_id;
    unsigned int filters;
};
extern const UiCartridgeMenuEntry cartui_c128_entries[];

// Attaches the cartridge of a command: the Expert (156) without an image,
// the others through the file selector with their table row.
void cartui_attach(int command, GtkWidget *window, const UiCartridgeMenuEntry *table);
// The first row of table (up to its end row) with the command asks the
// file selector and attaches the file chosen; a command without a row is a
// fault of the menu and said in an error box.
void cartui_attach_with_selector(int command, GtkWidget *window, const UiCartridgeMenuEntry *table);
// Called for every command; does nothing with the commands not its own.
void cartui_command(int command, GtkWidget *window);
// Whether a cartridge command can act now (freeze only with a freezer).
int cartui_command_available(int command, int *available);
void cartui_register_mode_radio(void);
