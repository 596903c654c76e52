/*
 * The model behind a disassembly window: where the view starts, scrolling
 * by lines and pages over instructions of varying length, the lines with
 * their marks for the program counter and breakpoints, and what the
 * context menu of a line offers.
 */
#pragma once

#include <cstdint>

struct MonitorDisasmView {
    int memspace;
    uint16_t first_address;
    uint16_t last_address;
    uint16_t pc;
    int label_state; // 1: the next line at a labelled address is its instruction
    int visible_lines;
    uint32_t selected_address;
};

enum {
    MON_DISASM_LINE_PC = 0x01,
    MON_DISASM_LINE_BREAKPOINT = 0x02,
    MON_DISASM_LINE_BREAKPOINT_ENABLED = 0x04,
};

struct MonitorDisasmLine {
    MonitorDisasmLine *next;
    int flags;
    int length;
    char *text; // heap; the caller frees text and node
};

// Menu items of a line's context menu.
enum {
    MON_DISASM_MENU_SET = 1,
    MON_DISASM_MENU_UNSET = 2,
    MON_DISASM_MENU_ENABLE = 4,
    MON_DISASM_MENU_DISABLE = 8,
    MON_DISASM_MENU_COMPUTER = 16,
    MON_DISASM_MENU_DRIVE8 = 32,
    MON_DISASM_MENU_DRIVE9 = 64,
};

enum { MON_SCROLL_UP = 1, MON_SCROLL_DOWN = 2, MON_SCROLL_PAGE_UP = 3, MON_SCROLL_PAGE_DOWN = 4 };

char *mon_disasm_line_text(int memspace, uint16_t address, int *length, int *label_state);

MonitorDisasmView *mon_disasm_view_new(void);
void mon_disasm_view_free(MonitorDisasmView *view);
void mon_disasm_view_sync_pc(MonitorDisasmView *view);
void mon_disasm_view_goto_pc(MonitorDisasmView *view);
void mon_disasm_view_set_memspace(MonitorDisasmView *view, int memspace);
int mon_disasm_view_get_memspace(const MonitorDisasmView *view);
void mon_disasm_view_set_start(MonitorDisasmView *view, uint16_t address);
MonitorDisasmLine *mon_disasm_view_build_lines(MonitorDisasmView *view, int count, int visible);
void mon_disasm_lines_free(MonitorDisasmLine *lines);
uint16_t mon_disasm_view_scroll(MonitorDisasmView *view, int direction);
void mon_disasm_view_menu_state(MonitorDisasmView *view, int column, int line, int *items, int *defaults);
void mon_disasm_view_set_breakpoint(MonitorDisasmView *view);
void mon_disasm_view_unset_breakpoint(MonitorDisasmView *view);
void mon_disasm_view_enable_breakpoint(MonitorDisasmView *view);
void mon_disasm_view_disable_breakpoint(MonitorDisasmView *view);
