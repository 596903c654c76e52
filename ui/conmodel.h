/*
 * The text grid behind a console window, without a toolkit: the character
 * buffer (it only grows, by at least 40 columns and 20 rows), the cursor
 * (never in the last visible row), the input line of up to 256 characters
 * with its 20-entry history, the mouse selection and its copy, and the log.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

enum { CONMODEL_INPUT_MAX = 256, CONMODEL_HISTORY = 20 };

// Editing keys of the input line.
enum ConmodelKey {
    CONMODEL_KEY_END,
    CONMODEL_KEY_HOME,
    CONMODEL_KEY_LEFT,
    CONMODEL_KEY_RIGHT,
    CONMODEL_KEY_UP,
    CONMODEL_KEY_DOWN,
    CONMODEL_KEY_INSERT,
    CONMODEL_KEY_DELETE,
};

struct ConsoleModel {
    int columns = 80; // visible size
    int rows = 25;
    int buffer_width = 80;
    int buffer_height = 25;
    std::vector<char> text = std::vector<char>(80 * 25, ' ');
    int cursor_x = 0;
    int cursor_y = 0;
    int input_x = 0; // where the input line starts
    int input_y = 0;
    int scroll_count = 0;
    int reading = 0;
    int line_complete = 0;
    int esc_pressed = 0;
    char input[CONMODEL_INPUT_MAX + 1] = {};
    int input_length = 0;
    int input_pos = 0;
    int insert_mode = 1;
    std::string history[CONMODEL_HISTORY];
    int history_index = 0; // the next entry written
    int history_depth = 0;
    // selection: cells (x1, y1) to (x2, y2), both inside it
    int selection_shown = 0;
    int rectangular = 0;
    int anchor_x = 0;
    int anchor_y = 0;
    int sel_x1 = 0, sel_y1 = 0, sel_x2 = 0, sel_y2 = 0;
    FILE *log = nullptr;
};

char conmodel_cell(const ConsoleModel *m, int x, int y);
// One visible row as text (columns characters).
std::string conmodel_row(const ConsoleModel *m, int y);
// Output as the monitor prints it: to the log unchanged, then to the grid.
void conmodel_output(ConsoleModel *m, const char *text);
void conmodel_putc(ConsoleModel *m, int c);
void conmodel_newline(ConsoleModel *m);
// A new visible size in cells; the buffer grows when it is smaller.
void conmodel_resize(ConsoleModel *m, int columns, int rows);

// --- input line
void conmodel_begin_input(ConsoleModel *m);
void conmodel_set_input(ConsoleModel *m, const char *text);
void conmodel_key(ConsoleModel *m, ConmodelKey key);
// A typed character (8 backspace, 13 Enter, 27 Esc, 32 to 127 text).
void conmodel_char(ConsoleModel *m, int c);
// The finished line (trailing CR and LF removed), logged and added to the history.
std::string conmodel_take_line(ConsoleModel *m);
void conmodel_history_add(ConsoleModel *m, const char *line);

// --- selection
void conmodel_select_start(ConsoleModel *m, int x, int y, int rectangular);
void conmodel_select_to(ConsoleModel *m, int x, int y);
int conmodel_selected(const ConsoleModel *m, int x, int y);
std::string conmodel_copy(const ConsoleModel *m);
