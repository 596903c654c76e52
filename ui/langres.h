/*
 * Text resources of the user interface: the UI texts in eight languages
 * (UTF-8, with the English text as the fallback of every row), the mapping
 * of dialog and menu ids to the current language's variant, and the
 * conversion of stored ISO 8859 texts into the host's character set (UTF-8).
 *
 * A translated text is used only when its printf conversions are those of
 * the English text; otherwise the English text stands in for it.
 */
#pragma once

#include <cstddef>

enum { CODEPAGE_ISO_8859_1 = 28591, CODEPAGE_ISO_8859_2 = 28592 };

// UI text ids (the English ids of the text rows).
enum {
    IDS_NUBO_ERROR = 5,
    IDS_NUBO_INFORMATION = 13,
    IDS_NUBO_QUESTION = 21,
    IDS_CANNOT_SAVE_SETTINGS = 45,
    IDS_CANNOT_LOAD_SETTINGS = 53,
    IDS_DEFAULTS_RESTORED = 61,
    IDS_CANNOT_ATTACH_FILE = 69,
    IDS_START_MONITOR = 77,
    IDS_NUBO_CPU_JAM = 85,
    IDS_EXTEND_TO_40_TRACK = 93,
    IDS_DETACHED_DEVICE_S = 101,
    IDS_ATTACHED_S_TO_DEVICE_S = 109,
    IDS_DETACHED_TAPE = 117,
    IDS_HISTORY_UNKNOWN_RELEASE = 125,
    IDS_HISTORY_RECORDED_WITH_S = 133,
    IDS_PAUSED = 141,
    IDS_RESUMED = 149,
    IDS_REALLY_EXIT = 157,
    IDS_CANNOT_AUTOSTART_FILE = 165,
    IDS_ATTACHED_TAPE_S = 173,
    IDS_SETTINGS_SAVED = 181,
    IDS_SETTINGS_LOADED = 189,
    IDS_NO_DRIVER_SELECTED = 389,
    IDS_CANNOT_WRITE_SCREENSHOT_S = 397,
    IDS_FULLSCREEN = 629,
    IDS_VIDEO_SETTINGS = 645,
    IDS_MEDIA_FILES_FILTER = 1125,
    IDS_SAVE_MEDIA_IMAGE = 1157,
    IDS_TITLE_FORMAT = 1165,
    IDS_TAPE = 1173,
    IDS_JOYSTICK = 1181,
    IDS_RECORDING_TIME = 1189,
    IDS_PLAYBACK_TIME = 1197,
    IDS_UNKNOWN = 1205,
    IDS_SAVE_SETTINGS_ON_EXIT = 1237,
    IDS_NEVER_SAVE_SETTINGS_ON_EXIT = 1245,
    IDS_CONFIRM_QUITING = 1253,
    IDS_NEVER_CONFIRM_QUITING = 1261,
    IDS_USE_ALL_CPU = 1269,
    IDS_USE_FIRST_CPU = 1277,
    IDS_SOUND_RECORDING_STARTED = 1365,
    IDS_SOUND_RECORDING_STOPPED = 1373,

    // texts of this port: the status bar's speed, the box buttons, the menus
    IDS_SPEED_STATUS = 2001,
    IDS_BUTTON_YES = 2009,
    IDS_BUTTON_NO = 2017,
    IDS_BUTTON_OK = 2025,
    IDS_MENU_FILE = 2101,
    IDS_MENU_ATTACH_DISK = 2102,
    IDS_MENU_DETACH_DISK = 2103,
    IDS_MENU_DATASETTE = 2104,
    IDS_MENU_CARTRIDGE = 2105,
    IDS_MENU_FLIPLIST = 2106,
    IDS_MENU_RESET = 2107,
    IDS_MENU_SNAPSHOT = 2108,
    IDS_MENU_EVENT_START_MODE = 2109,
    IDS_MENU_OPTIONS = 2110,
    IDS_MENU_REFRESH_RATE = 2111,
    IDS_MENU_MAXIMUM_SPEED = 2112,
    IDS_MENU_VIDEO_STANDARD = 2113,
    IDS_MENU_VICII = 2114,
    IDS_MENU_VDC = 2115,
    IDS_MENU_SETTINGS = 2116,
    IDS_MENU_EXPANSIONS = 2117,
    IDS_MENU_LANGUAGE = 2118,
    IDS_MENU_HELP = 2119,
    // the settings and recording dialogs
    IDS_BUTTON_CANCEL = 2601,
    IDS_BUTTON_APPLY = 2609,
    IDS_DATASETTE_SETTINGS = 2617,
    IDS_RESET_DATASETTE_WITH_CPU = 2625,
    IDS_DATASETTE_SPEED_TUNING = 2633,
    IDS_DATASETTE_ZERO_GAP_DELAY = 2641,
    IDS_SELECT_DRIVER = 2649,
    IDS_FFMPEG_SETTINGS = 2657,
    IDS_FFMPEG_FORMAT = 2665,
    IDS_FFMPEG_AUDIO_CODEC = 2673,
    IDS_FFMPEG_BITRATE = 2681,
    IDS_FFMPEG_VIDEO_CODEC = 2689,
    IDS_RECORD_SOUND = 2697,
    IDS_SOUND_RECORD_FORMAT = 2705,
    IDS_SOUND_RECORD_FILE = 2713,
    IDS_BROWSE = 2721,
    IDS_SELECT_SOUND_RECORD_FILE = 2729,
    IDS_LOGGING_CONSOLE_OUTPUT = 2701,
    IDS_CONSOLE_LOG_FILES = 2702,
    IDS_APPEND_LOG = 2703,
    IDS_CANNOT_WRITE_LOG_FILE_S = 2704,
    // a menu item's label: UIMENU_LABEL_BASE + its command number
    UIMENU_LABEL_BASE = 3000,
};

enum { LANGRES_LANGUAGES = 8, LANGRES_TEXT_ROWS = 191, LANGRES_DIALOG_ROWS = 74 };
// String ids of the dialogs' per-language string tables: 0 .. 1668.
enum { LANGRES_STRING_IDS = 1669 };
// A dialog table's text id for string id n of those tables (ids below this
// are UI texts, read with translate_text).
#define LANGRES_STR(n) (LANGRES_STRING_BASE + (n))
enum { LANGRES_STRING_BASE = 0x100000 };

int langres_load(void);
// A new UTF-8 copy of text, read in the given code page; the caller frees it.
char *langres_codepage_convert(const char *text, int codepage);
// The current language's text of a row, else its English text; "" for an
// id no row has.
const char *langres_text(int id);
// The text of a row in a language (0..7) as langres_text would give it.
const char *langres_text_in(int id, int language);
int langres_dialog_id(int resource_id);
void langres_refresh_ui(void);
void langres_cache_title_format(void);
const char *langres_default(void);
void langres_free(void);

// The current language's string of the dialogs' string tables, else its
// English string; null for an id without one. Strings load 16 ids (a
// block) at a time, all languages at once.
const char *langres_string(int id);
const char *langres_string_in(int id, int language);
// How many blocks were loaded since start (for tests).
int langres_string_block_loads(void);
size_t langres_string_table_size(void);
// Row index's string id and its texts ("" when missing), -1 past the end.
int langres_string_row(size_t index, const char *texts[LANGRES_LANGUAGES]);

// The UTF-8 translation of a built-in text of the core (by its English text
// id) into a language 1..7, when its printf conversions are english's; else
// null (the English text is shown).
const char *langres_builtin_translation(int text_id, int language, const char *english);
size_t langres_builtin_translation_count(void);

// --- the text tables, for tests
// 1 when translated has the same printf conversions, in the same order, as
// english ("%%" is no conversion).
int langres_format_matches(const char *english, const char *translated);
size_t langres_table_size(void);
// Row index's id and its stored texts (one per language, "" when missing).
int langres_table_row(size_t index, const char *texts[LANGRES_LANGUAGES]);
// The eight string ids of a row of the resource table, by its English id;
// -1 for an id that is not in it.
int langres_text_ids(int english_id, int ids[LANGRES_LANGUAGES]);

// --- host strings
size_t hoststr_copy(char *destination, const char *source, size_t size);
char *hoststr_dup(const char *text);
void hoststr_free(char *text);
