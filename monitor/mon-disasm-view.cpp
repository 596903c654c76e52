/*
 * The disassembly view model.
 *
 * --- lines      one line's text, building a page of lines
 * --- scrolling  down by walking lines, up by a search back
 * --- menu       the context menu of a clicked line
 */
#include "monitor/mon-disasm-view.h"

#include <cstdio>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "monitor/mon-checkpoint.h"
#include "monitor/mon-cpu.h"
#include "monitor/mon-labels.h"
#include "monitor/mon-state.h"

// --- lines

char *mon_disasm_line_text(int memspace, uint16_t address, int *length, int *label_state)
{
    const char *label = mon_label_find_name(memspace, address);
    // A labelled address takes two calls: the first returns the label with length 0 and sets the
    // state to 1, so the caller stays at the address; the second returns the instruction and
    // clears the state.
    if (*label_state == 0 && label) {
        *label_state = 1;
        *length = 0;
        return str_format("%s:", label);
    }
    *label_state = 0;
    uint8_t b[4];
    for (int i = 0; i < 4; i++) {
        // The cast wraps, so an instruction at $FFFF takes its further bytes from $0000 on.
        b[i] = mon_read_byte(memspace, static_cast<uint16_t>(address + i));
    }
    const char *text = mon_disasm_format(memspace, address, b[0], b[1], b[2], b[3], 1, length);
    if (*length <= 0) {
        *length = 1; // never stand still on an instruction
    }
    return str_format("%04X: %s%10s", address, text, "");
}

MonitorDisasmView *mon_disasm_view_new(void)
{
    MonitorDisasmView *view = static_cast<MonitorDisasmView *>(mem_alloc_zeroed(1, sizeof(MonitorDisasmView)));
    view->memspace = MON_MEMSPACE_COMPUTER;
    // First above last is an empty range: any pc falls outside it, so the call below always moves
    // the view to the pc.
    view->first_address = 0xffff;
    view->last_address = 0;
    mon_disasm_view_goto_pc(view);
    return view;
}

void mon_disasm_view_free(MonitorDisasmView *view) { mem_free(view); }

// Leaves the view where it is while the pc lies between the first and last line starts, and
// otherwise puts the pc on the top line. The last address comes from mon_disasm_view_build_lines,
// so build the lines between two syncs.
void mon_disasm_view_sync_pc(MonitorDisasmView *view)
{
    view->pc = mon_get_pc(view->memspace);
    if (view->pc < view->first_address || view->pc > view->last_address) {
        view->first_address = view->pc;
        view->last_address = 0;
        view->label_state = 0;
    }
}

void mon_disasm_view_goto_pc(MonitorDisasmView *view) { mon_disasm_view_sync_pc(view); }

void mon_disasm_view_set_memspace(MonitorDisasmView *view, int memspace) { view->memspace = memspace; }
int mon_disasm_view_get_memspace(const MonitorDisasmView *view) { return view->memspace; }

void mon_disasm_view_set_start(MonitorDisasmView *view, uint16_t address)
{
    view->first_address = address;
    // With state 0 a labelled start address shows its label line first.
    view->label_state = 0;
}

MonitorDisasmLine *mon_disasm_view_build_lines(MonitorDisasmView *view, int count, int visible)
{
    view->visible_lines = visible;
    MonitorDisasmLine *head = nullptr;
    MonitorDisasmLine **tail = &head;
    uint16_t address = view->first_address;
    // Works on a copy, so building the page again from the same start gives the same lines.
    int state = view->label_state;
    for (int i = 0; i < count; i++) {
        MonitorDisasmLine *line = static_cast<MonitorDisasmLine *>(mem_alloc_zeroed(1, sizeof(MonitorDisasmLine)));
        // Compares with the pc stored by the last sync. A label line shares its instruction's
        // address, so both carry the marks.
        if (address == view->pc) {
            line->flags |= MON_DISASM_LINE_PC;
        }
        int bp = mon_breakpoint_state_at(mon_new_addr(view->memspace, address));
        // 1 is a breakpoint that is present but disabled, 2 an enabled one, which gets both flags.
        if (bp >= 1) {
            line->flags |= MON_DISASM_LINE_BREAKPOINT;
        }
        if (bp == 2) {
            line->flags |= MON_DISASM_LINE_BREAKPOINT_ENABLED;
        }
        int length = 0;
        line->text = mon_disasm_line_text(view->memspace, address, &length, &state);
        line->length = length;
        // The start of the last line built, not its last byte; it counts all lines up to count,
        // even those beyond visible.
        view->last_address = address;
        address = static_cast<uint16_t>(address + length);
        *tail = line;
        tail = &line->next;
    }
    return head;
}

void mon_disasm_lines_free(MonitorDisasmLine *lines)
{
    while (lines) {
        MonitorDisasmLine *next = lines->next;
        mem_free(lines->text);
        mem_free(lines);
        lines = next;
    }
}

// --- scrolling

static uint16_t walk_down(int memspace, uint16_t address, int lines, int *state)
{
    for (int i = 0; i < lines; i++) {
        int length = 0;
        // The text is made only for its length and the label state, then dropped.
        mem_free(mon_disasm_line_text(memspace, address, &length, state));
        address = static_cast<uint16_t>(address + length);
    }
    return address;
}

// Instruction lengths vary, so the start of the line n lines up is searched
// for: disassemble from a little before and keep the distances of the line
// starts. Near address 0 the search starts at 0 and never wraps, so the
// view stops at the top instead of jumping to the end of memory.
static uint16_t walk_up(int memspace, uint16_t address, int lines)
{
    if (lines < 1) {
        return address;
    }
    int back = 3 * lines + 3;
    int start = address >= back ? address - back : 0;
    std::vector<int> distances;
    int state = 0;
    int at = start;
    while (at < address) {
        // A labelled address enters its distance twice, once for the label and once for the
        // instruction, so both count as lines.
        distances.push_back(address - at);
        int length = 0;
        mem_free(mon_disasm_line_text(memspace, static_cast<uint16_t>(at), &length, &state));
        at += length;
    }
    // Happens only at address 0, where nothing lies above.
    if (distances.empty()) {
        return address;
    }
    size_t count = distances.size();
    // Example: one line up from $1000 starts at $0FFA; with 3-byte instructions the distances are
    // 6 and 3, index 1 gives 3, and the result is $0FFD. With fewer starts than lines asked for,
    // the farthest one is taken.
    size_t index = count >= static_cast<size_t>(lines) ? count - static_cast<size_t>(lines) : 0;
    return static_cast<uint16_t>(address - distances[index]);
}

uint16_t mon_disasm_view_scroll(MonitorDisasmView *view, int direction)
{
    // One line less than the window, so a line of the old page stays in sight. Before the first
    // build this is -1 and paging moves nothing.
    int page = view->visible_lines - 1;
    switch (direction) {
    case MON_SCROLL_UP:
        view->first_address = walk_up(view->memspace, view->first_address, 1);
        view->label_state = 0;
        break;
    case MON_SCROLL_DOWN:
        // Passing the view's own state lets a step off a label line keep the address and leave the
        // instruction on top.
        view->first_address = walk_down(view->memspace, view->first_address, 1, &view->label_state);
        break;
    case MON_SCROLL_PAGE_UP:
        view->first_address = walk_up(view->memspace, view->first_address, page);
        view->label_state = 0;
        break;
    case MON_SCROLL_PAGE_DOWN:
        view->first_address = walk_down(view->memspace, view->first_address, page, &view->label_state);
        break;
    default:
        break;
    }
    return view->first_address;
}

// --- menu

void mon_disasm_view_menu_state(MonitorDisasmView *view, int column, int line, int *items, int *defaults)
{
    (void)column;
    // A copy, so that opening the menu does not disturb the view; line counts from 0 at the top.
    int state = view->label_state;
    uint16_t address = walk_down(view->memspace, view->first_address, line, &state);
    // Kept for the four breakpoint functions below, which act on it, so this call must come before
    // them.
    view->selected_address = mon_new_addr(view->memspace, address);
    switch (mon_breakpoint_state_at(view->selected_address)) {
    case 0:
        *items = MON_DISASM_MENU_SET;
        *defaults = MON_DISASM_MENU_SET;
        break;
    case 1:
        *items = MON_DISASM_MENU_SET | MON_DISASM_MENU_UNSET | MON_DISASM_MENU_ENABLE;
        *defaults = MON_DISASM_MENU_SET;
        break;
    default:
        *items = MON_DISASM_MENU_UNSET | MON_DISASM_MENU_DISABLE;
        *defaults = MON_DISASM_MENU_UNSET;
        break;
    }
    int true_drive = 0;
    if (resources_get_int("DriveTrueEmulation", &true_drive) == 0 && true_drive) {
        static const int others[] = {0, MON_DISASM_MENU_DRIVE8 | MON_DISASM_MENU_DRIVE9,
                                     MON_DISASM_MENU_COMPUTER | MON_DISASM_MENU_DRIVE9,
                                     MON_DISASM_MENU_COMPUTER | MON_DISASM_MENU_DRIVE8};
        // Offers the two memspaces other than the current one: memspace 2 gets the computer and
        // drive 9. The range check keeps the index inside the table.
        if (view->memspace >= 1 && view->memspace <= 3) {
            *items |= others[view->memspace];
        }
    }
}

void mon_disasm_view_set_breakpoint(MonitorDisasmView *view) { mon_breakpoint_set_at(view->selected_address); }
void mon_disasm_view_unset_breakpoint(MonitorDisasmView *view) { mon_breakpoint_unset_at(view->selected_address); }
void mon_disasm_view_enable_breakpoint(MonitorDisasmView *view) { mon_breakpoint_enable_at(view->selected_address); }
void mon_disasm_view_disable_breakpoint(MonitorDisasmView *view) { mon_breakpoint_disable_at(view->selected_address); }
