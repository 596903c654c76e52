/*
 * The ROM settings sheet (command 271): ROM set archives and ROM set files
 * on the first page (load, save, apply, create and delete configurations,
 * which ROM settings a ROM set records, the archive or set as text), and the
 * file name of every computer and drive ROM on the other two.
 */
#pragma once

typedef struct _GtkWidget GtkWidget;

// A row of the machine's ROM table; the table ends with a row without name.
struct UiRomEntry {
    int page;            // 0 computer, 1 drive
    const char *name;    // shown as it stands
    const char *setting; // the file name setting; its flag is "Romset" + it
    int edit_id;
    int browse_id;
    int check_id; // in the romset dialog of the page
};

// The romset dialogs by page (0: none, no button opens it).
struct UiRomsetDialogs {
    int computer;
    int drive;
    int other;
};

// Controls of the romset page.
enum {
    DLGROM_SOURCE = 544, // the radio pair 544 / 545: archive or file
    DLGROM_ARCHIVE_NAME = 546,
    DLGROM_ARCHIVE_BROWSE = 547,
    DLGROM_ARCHIVE_LOAD = 548,
    DLGROM_ARCHIVE_SAVE = 549,
    DLGROM_CONFIG_LIST = 550,
    DLGROM_CONFIG_APPLY = 551,
    DLGROM_CONFIG_NEW = 552,
    DLGROM_CONFIG_DELETE = 553,
    DLGROM_FILE_NAME = 554,
    DLGROM_FILE_BROWSE = 555,
    DLGROM_FILE_LOAD = 556,
    DLGROM_FILE_SAVE = 557,
    DLGROM_TEXT = 558,
    DLGROM_COMPUTER_SET = 559,
    DLGROM_DRIVE_SET = 560,
    DLGROM_CONFIG_GROUP = 561,
    DLGROM_SET_GROUP = 562, // the group of a romset dialog
};

extern const UiRomEntry dlgrom_c128_roms[];
extern const UiRomsetDialogs dlgrom_c128_romset_dialogs;

// The sheet over window with the page templates (kept as the pages'
// parameters), the romset dialogs and the ROM table; 1 when OK ended it.
int dlg_rom_settings(GtkWidget *window, int computer_template, int drive_template, const UiRomsetDialogs *dialogs,
                     const UiRomEntry *table);
// Command 271: the sheet with the C128's tables.
int dlgrom_command(GtkWidget *window);

// The romset dialog of a page (0 computer, 1 drive) on its own; 1 after OK.
int dlgrom_romset_dialog(int page);
