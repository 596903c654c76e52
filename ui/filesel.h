/*
 * The file selector: every file choice of the window goes through it. A
 * GtkFileChooserDialog with filters by kind of file, a start folder kept per
 * kind of choice (the style) and, for disk and tape images, a preview of the
 * image's directory with a panel that creates empty images.
 *
 * Without a display (or with a test answer installed) nothing is shown: the
 * test answer, when set, stands in for the user; otherwise the choice is
 * cancelled.
 */
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

// Styles: which start folder, remembered name and preview a choice uses.
enum FileselStyle {
    FILESEL_STYLE_DEFAULT = 0,
    FILESEL_STYLE_TAPE = 1,
    FILESEL_STYLE_DISK = 2,
    FILESEL_STYLE_AUTOSTART = 3,
    FILESEL_STYLE_CART = 4,
    FILESEL_STYLE_SNAPSHOT = 5,
    FILESEL_STYLE_EVENT_START = 6,
    FILESEL_STYLE_EVENT_END = 7,
    FILESEL_STYLE_COUNT = 8,
};

// Modes: open (the file must exist), save, open with the initial name
// "FilenameNotUsed".
enum { FILESEL_MODE_OPEN = 0, FILESEL_MODE_SAVE = 1, FILESEL_MODE_OPEN_UNUSED = 2 };

// Filter bits (a mask selects rows of the filter table, in bit order).
enum : unsigned int {
    FILESEL_FILTER_ALL = 1u << 0,
    FILESEL_FILTER_PALETTE = 1u << 1,
    FILESEL_FILTER_SNAPSHOT = 1u << 2,
    FILESEL_FILTER_DISK = 1u << 3,
    FILESEL_FILTER_TAPE = 1u << 4,
    FILESEL_FILTER_ZIP = 1u << 5,
    FILESEL_FILTER_CRT = 1u << 6,
    FILESEL_FILTER_BIN = 1u << 7,
    FILESEL_FILTER_FLIPLIST = 1u << 8,
    FILESEL_FILTER_ROMSET = 1u << 9,
    FILESEL_FILTER_ROMSET_ARCHIVE = 1u << 10,
    FILESEL_FILTER_KEYMAP = 1u << 11,
};

// Runs the selector; the chosen path, or "" when cancelled. autostart_index
// (may be null) receives the preview entry the user double-clicked (left as
// it was otherwise); check_setting (may be null) is the integer setting the
// disk panel's "Attach read only" box shows and sets.
std::string filesel_run(GtkWidget *owner, const char *title, unsigned int filter_mask, int mode, int style,
                        int *autostart_index, const char *check_setting);
std::string filesel_choose(GtkWidget *owner, const char *title, unsigned int filter_mask, int mode, int style);
// Style 0; a chosen path is written into the entry widget. 0 when a path was
// chosen, -1 when cancelled.
int filesel_choose_into_control(GtkWidget *dialog, const char *title, unsigned int filter_mask, int mode,
                                GtkWidget *entry);
// At exit: forgets the remembered names.
void filesel_free(void);

// A plain open or save dialog with one filter and an optional extra widget
// under the file list (the snapshot and media save dialogs). "" when
// cancelled.
struct FileselPlainRequest {
    GtkWidget *owner;
    const char *title;
    const char *filter_text; // may be null: no filter
    const char *pattern;     // ";"-separated, e.g. "*.ysf"
    int mode;                // FILESEL_MODE_OPEN or FILESEL_MODE_SAVE
    GtkWidget *extra;        // may be null; the dialog takes a reference while it runs
};
// check (may be null) looks at an accepted name: 0 takes it, -1 refuses it
// (check says why) and the dialog stays open for another name.
using FileselCheckFn = int (*)(const std::string &path, void *data);
std::string filesel_plain_dialog(const FileselPlainRequest &request, FileselCheckFn check = nullptr,
                                 void *check_data = nullptr);

// --- test seam: answers every selector without showing it (null: show it)
struct FileselQuestion {
    const char *title;
    unsigned int filter_mask; // 0 for a plain dialog
    int mode;
    int style;                // -1 for a plain dialog
    const std::string *initial_name;
    const char *start_folder; // may be null
};
// Returns the chosen path ("" cancels) and may set *autostart_index (null
// when the caller asked for none).
using FileselAnswerFn = std::string (*)(const FileselQuestion &question, int *autostart_index);
void filesel_set_test_answer(FileselAnswerFn answer);

// --- the tables behind the selector (toolkit-free, for tests)
enum { FILESEL_FILTER_COUNT = 12, FILESEL_FILTER_RING = 8, FILESEL_NEW_IMAGE_TYPES = 7 };
// The text id and ";"-separated pattern of filter row bit (0..11); 0 and
// null outside the table.
int filesel_filter_text_id(int bit);
const char *filesel_filter_pattern(int bit);
// The filter list of a mask: per set bit in bit order, the translated text
// and the pattern, each ended by a zero byte, and a final zero byte.
std::string filesel_build_filter(unsigned int mask);
// The filter a mask opens with (from 1): the newest filter bit of the ring
// that the mask holds, counted among the mask's bits; 1 when none.
int filesel_default_filter_index(unsigned int mask);
// The user ended on filter index (from 1) of mask: its bit goes into the ring.
void filesel_remember_filter(unsigned int mask, int index);
// 1 when name matches one of the ";"-separated patterns, letters of either case.
int filesel_pattern_matches(const char *patterns, const char *name);
// The style's start-folder and file-name settings (null when none).
const char *filesel_style_folder_setting(int style);
const char *filesel_style_name_setting(int style);
// The name the selector of style opens with in mode.
std::string filesel_initial_name(int style, int mode);
// The name remembered for style ("" when none).
std::string filesel_remembered_name(int style);
// A chosen path: its folder and name go to the style's settings and the
// name is remembered for the style.
void filesel_accept(int style, const std::string &path);

// The disk panel's new-image types: the extension shown ("d64") and the image type.
const char *filesel_new_image_name(int index);
int filesel_new_image_type(int index);
// "Create Image": typed is the file name (relative names go into folder);
// type_index a row of the new-image types, or -1 for the tape panel's TAP.
// Asks before it replaces a file; says why it failed. 0 with *created set
// to the file made (and *shown 1 when its name fits the disk filter), -1.
int filesel_create_image(const std::string &folder, const std::string &typed, int type_index,
                         const char *disk_name, const char *disk_id, std::string *created, int *shown);

// The 256 8x8 glyphs the preview draws (the upper case and graphics set,
// plain and reversed, of the character ROM half the machine shows), or null
// when no character ROM is loaded (all its bytes 0).
const unsigned char *filesel_preview_glyphs(void);
// The screen code a PETSCII byte of a listing is drawn with.
int filesel_petscii_screen_code(unsigned char c);
