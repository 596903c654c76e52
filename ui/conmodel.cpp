/*
 * The console's text grid, cursor, input line, history and selection.
 *
 * --- grid        cells, output, new lines and scrolling, growth
 * --- input line  editing keys, typed characters, the finished line
 * --- selection   running text or a rectangle, and its copy
 */
#include "ui/conmodel.h"

#include <algorithm>
#include <cstring>

// --- grid

char conmodel_cell(const ConsoleModel *m, int x, int y)
{
    // The bounds are those of the buffer, not of the visible size, and anything outside reads as a
    // blank. Cells lie row by row: with a buffer 80 wide, x 5 in row 2 is at index 165.
    if (x < 0 || y < 0 || x >= m->buffer_width || y >= m->buffer_height) {
        return ' ';
    }
    return m->text[static_cast<size_t>(y) * m->buffer_width + x];
}

static void set_cell(ConsoleModel *m, int x, int y, char c)
{
    // Writes outside the buffer are dropped. Redrawing a long input line relies on this once its
    // first row has scrolled off the top.
    if (x >= 0 && y >= 0 && x < m->buffer_width && y < m->buffer_height) {
        m->text[static_cast<size_t>(y) * m->buffer_width + x] = c;
    }
}

std::string conmodel_row(const ConsoleModel *m, int y)
{
    std::string row;
    for (int x = 0; x < m->columns; x++) {
        row += conmodel_cell(m, x, y);
    }
    return row;
}

static void scroll_up(ConsoleModel *m)
{
    // the whole buffer moves (rows below the cursor are blank)
    size_t width = static_cast<size_t>(m->buffer_width);
    size_t height = static_cast<size_t>(m->buffer_height);
    // The ranges overlap, so this has to be memmove.
    memmove(m->text.data(), m->text.data() + width, width * (height - 1));
    memset(m->text.data() + width * (height - 1), ' ', width);
    m->cursor_y = std::max(m->cursor_y - 1, 0);
    // The input line moves up with the text. Unlike cursor_y this is not held at 0: a negative
    // value keeps the later rows of a long line in their right place.
    m->input_y--;
    m->scroll_count++;
    // The selection's coordinates would now cover other text.
    m->selection_shown = 0;
}

void conmodel_newline(ConsoleModel *m)
{
    m->cursor_y++;
    // Keeps the cursor out of the last visible row. With 25 rows, a new line from row 23 gives 24,
    // and one scroll brings it back to 23.
    while (m->rows > 1 && m->cursor_y >= m->rows - 1) {
        scroll_up(m);
    }
}

static void advance(ConsoleModel *m)
{
    // The wrap happens as soon as the last column is written, not at the next character;
    // place_cursor counts cells the same way.
    if (++m->cursor_x >= m->columns) {
        m->cursor_x = 0;
        conmodel_newline(m);
    }
}

void conmodel_putc(ConsoleModel *m, int c)
{
    c &= 0xff;
    // Backspace also erases, and at column 0 it goes back to the end of the row above. Codes below
    // 32 other than 8, 10 and 13 print nothing.
    if (c == 8) {
        if (m->cursor_x > 0) {
            m->cursor_x--;
        } else if (m->cursor_y > 0) {
            m->cursor_y--;
            m->cursor_x = m->columns - 1;
        }
        set_cell(m, m->cursor_x, m->cursor_y, ' ');
    } else if (c == 10 || c == 13) {
        m->cursor_x = 0;
        conmodel_newline(m);
    } else if (c >= 32) {
        set_cell(m, m->cursor_x, m->cursor_y, static_cast<char>(c));
        advance(m);
    }
}

void conmodel_output(ConsoleModel *m, const char *text)
{
    if (m->log) {
        fputs(text, m->log);
        fflush(m->log);
    }
    m->selection_shown = 0;
    for (const char *p = text; *p; p++) {
        // The cast keeps bytes from 128 up positive where char is signed.
        conmodel_putc(m, static_cast<unsigned char>(*p));
    }
}

void conmodel_resize(ConsoleModel *m, int columns, int rows)
{
    columns = std::max(columns, 1);
    // Two rows are the least that work: with one, the loops that scroll while cursor_y >= rows - 1
    // would never end. At least one column is needed because place_cursor divides by columns.
    rows = std::max(rows, 2);
    if (columns > m->buffer_width || rows > m->buffer_height) {
        // Growing in large steps saves a new buffer for each small resize. Both sizes grow
        // together: 81 columns and 25 rows asked of an 80x25 buffer make it 120x45.
        int width = std::max(columns, m->buffer_width + 40);
        int height = std::max(rows, m->buffer_height + 20);
        std::vector<char> grown(static_cast<size_t>(width) * height, ' ');
        // The row width has changed, so each row is copied to its own new offset.
        for (int y = 0; y < m->buffer_height; y++) {
            memcpy(grown.data() + static_cast<size_t>(y) * width,
                   m->text.data() + static_cast<size_t>(y) * m->buffer_width, m->buffer_width);
        }
        m->text.swap(grown);
        m->buffer_width = width;
        m->buffer_height = height;
    }
    m->columns = columns;
    m->rows = rows;
    m->cursor_x = std::min(m->cursor_x, columns - 1);
    // A lower window scrolls the text up until the cursor's row is visible, so the newest lines
    // stay.
    while (m->cursor_y >= m->rows - 1) {
        scroll_up(m);
    }
}

// --- input line

void conmodel_begin_input(ConsoleModel *m)
{
    // The line starts wherever the cursor stands, so a prompt has to be printed before this call.
    m->input_x = m->cursor_x;
    m->input_y = m->cursor_y;
    m->reading = 1;
    m->input_length = 0;
    m->input_pos = 0;
    m->input[0] = '\0';
    m->insert_mode = 1;
    m->line_complete = 0;
    m->history_depth = 0;
    m->scroll_count = 0;
}

// Puts the cursor at position pos of the input line.
static void place_cursor(ConsoleModel *m, int pos)
{
    // Counts cells from the start of the first row. With input_x 10 and 80 columns, position 75 is
    // cell 85: column 5, one row below input_y. Scrolling lowers cursor_y and input_y together, so
    // the two stay in step.
    int cell = m->input_x + pos;
    m->cursor_x = cell % m->columns;
    m->cursor_y = m->input_y + cell / m->columns;
    while (m->cursor_y >= m->rows - 1) {
        scroll_up(m);
    }
}

// Writes the input line from its start, blanking `blank` cells after it.
static void redraw_input(ConsoleModel *m, int blank)
{
    place_cursor(m, 0);
    for (int i = 0; i < m->input_length; i++) {
        conmodel_putc(m, static_cast<unsigned char>(m->input[i]));
    }
    for (int i = 0; i < blank; i++) {
        conmodel_putc(m, ' ');
    }
    // Printing left the cursor behind the text and blanks, so it is put back at the editing
    // position.
    place_cursor(m, m->input_pos);
}

void conmodel_set_input(ConsoleModel *m, const char *text)
{
    int old = m->input_length;
    int length = static_cast<int>(std::min(strlen(text), static_cast<size_t>(CONMODEL_INPUT_MAX)));
    memcpy(m->input, text, length);
    m->input[length] = '\0';
    m->input_length = length;
    m->input_pos = length;
    // Enough blanks to cover the rest of a longer old line, plus one: going from 10 characters to
    // 4 writes 7.
    redraw_input(m, std::max(old - length, 0) + 1);
}

static const std::string *history_entry(const ConsoleModel *m, int depth)
{
    // Depth 1 is the newest entry and depth 20 the oldest of a full ring. The added
    // CONMODEL_HISTORY corrects the negative remainder: index 0 at depth 1 gives -1, then 19. An
    // empty string marks an unused entry, as empty lines are not added.
    int index = ((m->history_index - depth) % CONMODEL_HISTORY + CONMODEL_HISTORY) % CONMODEL_HISTORY;
    return m->history[index].empty() ? nullptr : &m->history[index];
}

void conmodel_key(ConsoleModel *m, ConmodelKey key)
{
    switch (key) {
    case CONMODEL_KEY_END:
        m->input_pos = m->input_length;
        break;
    case CONMODEL_KEY_HOME:
        m->input_pos = 0;
        break;
    case CONMODEL_KEY_LEFT:
        if (m->input_pos > 0) {
            m->input_pos--;
        }
        break;
    case CONMODEL_KEY_RIGHT:
        if (m->input_pos < m->input_length) {
            m->input_pos++;
        }
        break;
    case CONMODEL_KEY_UP:
        if (m->history_depth < CONMODEL_HISTORY) {
            const std::string *entry = history_entry(m, m->history_depth + 1);
            // Past the oldest entry the depth and the line stay as they are.
            if (entry) {
                m->history_depth++;
                conmodel_set_input(m, entry->c_str());
            }
        }
        return;
    case CONMODEL_KEY_DOWN:
        // From the newest entry, or with none recalled, Down leaves the history and empties the
        // line.
        if (m->history_depth < 2) {
            m->history_depth = 0;
            conmodel_set_input(m, "");
        } else {
            m->history_depth--;
            const std::string *entry = history_entry(m, m->history_depth);
            conmodel_set_input(m, entry ? entry->c_str() : "");
        }
        return;
    case CONMODEL_KEY_INSERT:
        m->insert_mode = !m->insert_mode;
        break;
    case CONMODEL_KEY_DELETE:
        if (m->input_pos < m->input_length) {
            // The count takes in the terminating zero: deleting at position 1 of "abc" moves two
            // bytes, the c and the zero.
            memmove(m->input + m->input_pos, m->input + m->input_pos + 1, m->input_length - m->input_pos);
            m->input_length--;
            redraw_input(m, 1);
        }
        return;
    }
    place_cursor(m, m->input_pos);
}

void conmodel_char(ConsoleModel *m, int c)
{
    if (c == 8) {
        if (m->input_pos > 0) {
            memmove(m->input + m->input_pos - 1, m->input + m->input_pos, m->input_length - m->input_pos + 1);
            m->input_pos--;
            m->input_length--;
            redraw_input(m, 1);
        }
    } else if (c == 13) {
        m->input[m->input_length] = '\0';
        m->line_complete = 1;
        // The cursor goes to the end first, so that Enter in the middle of a wrapped line does not
        // put later output over its rest. The text stays in input until conmodel_take_line fetches
        // it.
        place_cursor(m, m->input_length);
        conmodel_putc(m, '\n');
        m->reading = 0;
    } else if (c == 27) {
        m->esc_pressed = 1;
    } else if (c >= 32 && c <= 127 && m->input_length < CONMODEL_INPUT_MAX) {
        if (m->insert_mode) {
            // Opens a gap and moves the terminating zero along. The length test above leaves room
            // for this, as input has one byte more than CONMODEL_INPUT_MAX.
            memmove(m->input + m->input_pos + 1, m->input + m->input_pos, m->input_length - m->input_pos + 1);
            m->input[m->input_pos] = static_cast<char>(c);
            m->input_length++;
        } else {
            m->input[m->input_pos] = static_cast<char>(c);
            // Overwriting at the end has nothing to replace, so it appends and sets a new
            // terminating zero.
            if (m->input_pos == m->input_length) {
                m->input_length++;
                m->input[m->input_length] = '\0';
            }
        }
        m->input_pos++;
        redraw_input(m, 0);
    }
}

void conmodel_history_add(ConsoleModel *m, const char *line)
{
    if (!line || !*line) {
        return;
    }
    // A full ring loses its oldest entry here; repeated lines are stored again.
    m->history[m->history_index] = line;
    m->history_index = (m->history_index + 1) % CONMODEL_HISTORY;
}

std::string conmodel_take_line(ConsoleModel *m)
{
    std::string line(m->input, m->input_length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    // Typed characters reach the grid without passing through conmodel_output, so the log gets the
    // line here.
    if (m->log) {
        fprintf(m->log, "%s\n", line.c_str());
        fflush(m->log);
    }
    conmodel_history_add(m, line.c_str());
    m->input_length = 0;
    m->input_pos = 0;
    m->input[0] = '\0';
    return line;
}

// --- selection

void conmodel_select_start(ConsoleModel *m, int x, int y, int rectangular)
{
    // The anchor stays fixed during a drag, and the selection begins as the single cell under it.
    m->rectangular = rectangular;
    m->anchor_x = m->sel_x1 = m->sel_x2 = x;
    m->anchor_y = m->sel_y1 = m->sel_y2 = y;
    m->selection_shown = 1;
}

void conmodel_select_to(ConsoleModel *m, int x, int y)
{
    x = std::clamp(x, 0, m->columns - 1);
    y = std::clamp(y, 0, m->rows - 1);
    // The anchor may end up as either corner. From anchor (10, 5) to (3, 2), running text goes
    // from (3, 2) to (10, 5), while a rectangle takes columns 3 to 10 of rows 2 to 5.
    if (m->rectangular || y == m->anchor_y) {
        m->sel_x1 = std::min(x, m->anchor_x);
        m->sel_x2 = std::max(x, m->anchor_x);
        m->sel_y1 = std::min(y, m->anchor_y);
        m->sel_y2 = std::max(y, m->anchor_y);
    } else if (y > m->anchor_y) {
        m->sel_x1 = m->anchor_x;
        m->sel_y1 = m->anchor_y;
        m->sel_x2 = x;
        m->sel_y2 = y;
    } else {
        m->sel_x1 = x;
        m->sel_y1 = y;
        m->sel_x2 = m->anchor_x;
        m->sel_y2 = m->anchor_y;
    }
    m->selection_shown = 1;
}

int conmodel_selected(const ConsoleModel *m, int x, int y)
{
    if (!m->selection_shown || y < m->sel_y1 || y > m->sel_y2) {
        return 0;
    }
    // On a single row, running text has the same bounds as a rectangle. Over several rows the
    // first runs to the right edge, the last starts at the left edge, and those between are taken
    // whole, as conmodel_copy does.
    if (m->rectangular || m->sel_y1 == m->sel_y2) {
        return x >= m->sel_x1 && x <= m->sel_x2;
    }
    if (y == m->sel_y1) {
        return x >= m->sel_x1;
    }
    if (y == m->sel_y2) {
        return x <= m->sel_x2;
    }
    return 1;
}

static std::string cells(const ConsoleModel *m, int y, int x1, int x2)
{
    std::string text;
    for (int x = x1; x <= x2; x++) {
        text += conmodel_cell(m, x, y);
    }
    // Unwritten cells hold blanks, so trailing ones are dropped; leading and inner blanks stay.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

std::string conmodel_copy(const ConsoleModel *m)
{
    std::string text;
    if (!m->selection_shown) {
        return text;
    }
    if (m->rectangular) {
        for (int y = m->sel_y1; y <= m->sel_y2; y++) {
            // A rectangle ends each row with CR LF, the last one too, while running text has them
            // only between rows.
            text += cells(m, y, m->sel_x1, m->sel_x2) + "\r\n";
        }
        return text;
    }
    if (m->sel_y1 == m->sel_y2) {
        return cells(m, m->sel_y1, m->sel_x1, m->sel_x2);
    }
    text = cells(m, m->sel_y1, m->sel_x1, m->columns - 1);
    for (int y = m->sel_y1 + 1; y < m->sel_y2; y++) {
        text += "\r\n" + cells(m, y, 0, m->columns - 1);
    }
    text += "\r\n" + cells(m, m->sel_y2, 0, m->sel_x2);
    return text;
}
