/*
 * Keymap files (".ykm") and the keymap settings. A file maps host key
 * numbers to matrix positions with shift flags, places the emulated shift
 * keys and names the RESTORE, 40/80 and CAPS keys. Two kinds exist,
 * symbolic (0) and positional (1); "KeymapIndex" picks the active one.
 */
#pragma once

struct KeymapEntry {
    int key;    // host key number
    int row;    // 0-15
    int column; // 0-7
    int shift;  // KBD_SHIFT_* flags
};

// In file order; keymap_table[keymap_count] is the end mark (key 0).
extern KeymapEntry *keymap_table;
extern int keymap_count;
extern int keymap_capacity;

// "!INCLUDE" nests at most this deep, and one load includes at most
// KEYMAP_INCLUDES_MAX files; a file that is being read already (a cycle), a
// deeper or a further include is refused with a message and fails the whole
// load, and kbd_load_keymap_file then keeps the previous keymap.
constexpr int KEYMAP_INCLUDE_DEPTH_MAX = 16;
constexpr int KEYMAP_INCLUDES_MAX = 64;

void kbd_keymap_alloc(void);
void kbd_keymap_free(void);
int kbd_load_keymap_file(const char *name);
int kbd_parse_keymap(const char *name);
void kbd_keymap_set_entry(int key, int row, int column, int shift);
int kbd_set_special_key(int key, int row, int column);
int kbd_keymap_dump(const char *name);

// Loads the file of the active kind; kbd_init calls it. A failure logs
// "Cannot load keymap" with the name.
int kbd_keymap_load_active(void);

// --- settings "KeymapIndex", "KeymapSymFile", "KeymapPosFile" and their options
int kbd_keymap_resources_register(void);
// The same in two steps, for the machine's order: the keymap files, then
// "KeymapIndex".
int kbd_keymap_resources_register_files(void);
int kbd_keymap_resources_register_index(void);
int kbd_keymap_cmdline_options_register(void);
void kbd_keymap_resources_shutdown(void);
int kbd_set_keymap_index(int kind, void *param);
int kbd_set_keymap_file(const char *name, int kind);
