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

// Called for every command; does nothing with the commands not its own.
void cartui_command(int command, GtkWidget *window);
// Whether a cartridge command can act now (freeze only with a freezer).
int cartui_command_available(int command, int *available);
void cartui_register_mode_radio(void);
