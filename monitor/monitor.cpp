/*
 * The monitor's core: memory spaces and address values, memory access
 * through each CPU's MonitorInterface, the range rules, the commands that
 * select or show this state (device, radix, bank, io, ~, sidefx), and the
 * visit: the contract with the CPU loops, stepping, and the read-execute
 * loop from the opening of the monitor to its leaving.
 *
 * --- state          memory spaces, defaults, the visit
 * --- set-up         mon_init, interfaces, I/O area lists
 * --- memory         reads, stores, ranges
 * --- commands       device, radix, bank, io, ~, sidefx
 * --- CPU hooks      registers changed, watch notes, stepping
 * --- visit          mon_enter, opening and closing, one line
 */
#include "monitor/monitor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/main.h"
#include "core/signals.h"
#include "core/translate-texts.h"
#include "core/vsync.h"
#include "monitor/mon-checkpoint.h"
#include "monitor/mon-cpu.h"
#include "monitor/mon-labels.h"
#include "monitor/mon-lexer.h"
#include "monitor/mon-memory.h"
#include "monitor/mon-output.h"
#include "monitor/mon-parser.h"
#include "monitor/mon-state.h"
#include "ui/ui.h"

// --- state

volatile sig_atomic_t mon_abort_flag = 0;
int mon_mask[MON_NUM_MEMSPACES];
int mon_trap_memspace = MON_MEMSPACE_COMPUTER;

int mon_default_memspace = MON_MEMSPACE_COMPUTER;
int mon_default_radix = MON_RADIX_HEX;
int mon_sidefx;
MonitorInterface *mon_interfaces[MON_NUM_MEMSPACES];
uint32_t mon_dot_addr[MON_NUM_MEMSPACES];
MonitorCpuType mon_current_cpu;
int mon_exit_flag;
int mon_inside;
int mon_asm_mode;
uint32_t mon_asm_addr = MON_NO_ADDRESS;
int mon_register_changed[MON_NUM_MEMSPACES];
LogChannel mon_log = LOG_CHANNEL_DEFAULT;

// Noted accesses of the current instruction, per memory space.
constexpr int MAX_NOTED = 9;
static uint16_t noted_loads[MON_NUM_MEMSPACES][MAX_NOTED];
static uint16_t noted_stores[MON_NUM_MEMSPACES][MAX_NOTED];
static int noted_load_count[MON_NUM_MEMSPACES];
static int noted_store_count[MON_NUM_MEMSPACES];
static int loads_noted;
static int stores_noted;

// Stepping.
static int step_count;
static int next_mode;
static int nesting_level;
static int show_pc_on_entry;
static int open_window = 1;
static char *last_command;
// Between mon_init and mon_shutdown; before that there are no memory spaces
// to show and a JAM or trap that asks for the monitor just goes on.
static bool started;

static const char *memspace_prefixes[] = {"default", "C", "8", "9", "10", "11"};
static const char *memspace_names[] = {"Default", "Computer", "Disk8", "Disk9", "<<Invalid>>", "<<Invalid>>"};

const char *mon_memspace_prefix(int memspace)
{
    return (memspace >= 0 && memspace < MON_NUM_MEMSPACES) ? memspace_prefixes[memspace] : "?";
}

int mon_memspace_of_drive(int drive) { return (drive >= 0 && drive <= 3) ? drive + 2 : 0; }
int mon_drive_of_memspace(int memspace) { return (memspace >= 2 && memspace <= 5) ? memspace - 2 : -1; }

// --- set-up

void mon_init(MonitorInterface *main_interface, MonitorInterface *drive_interfaces[4], MonitorCpuType **cpu_types)
{
    mon_sidefx = 0;
    mon_default_radix = MON_RADIX_HEX;
    mon_default_memspace = MON_MEMSPACE_COMPUTER;
    step_count = 0;
    next_mode = 0;
    nesting_level = 0;
    mon_checkpoint_init();
    mon_data_clear();
    mon_asm_mode = 0;
    mon_record_init();
    mon_cpu_types_set(cpu_types);
    for (int i = 1; i < MON_NUM_MEMSPACES; i++) {
        mon_mask[i] = 0;
        noted_load_count[i] = 0;
        noted_store_count[i] = 0;
        mon_dot_addr[i] = mon_new_addr(i, 0);
        mon_register_changed[i] = 0;
    }
    loads_noted = 0;
    stores_noted = 0;
    mon_labels_init();
    mon_trap_memspace = MON_MEMSPACE_COMPUTER;
    mon_asm_addr = MON_NO_ADDRESS;
    mon_interfaces[MON_MEMSPACE_COMPUTER] = main_interface;
    for (int i = 0; i < 4; i++) {
        mon_interfaces[mon_memspace_of_drive(i)] = drive_interfaces ? drive_interfaces[i] : nullptr;
    }
    started = true;
}

void mon_shutdown(void)
{
    mon_cpu_types_free();
    started = false;
}

void mon_set_abort(void) { mon_abort_flag = 1; }

MonitorInterface *mon_interface_new(void)
{
    return static_cast<MonitorInterface *>(mem_alloc_zeroed(1, sizeof(MonitorInterface)));
}

void mon_ioarea_list_add(MonitorIoArea **list, const char *name, uint16_t start, uint16_t end)
{
    int rows = 0;
    if (*list) {
        rows = 1;
        while ((*list)[rows - 1].more_follows) {
            rows++;
        }
    }
    MonitorIoArea *grown = static_cast<MonitorIoArea *>(mem_resize(*list, sizeof(MonitorIoArea) * (rows + 1)));
    if (rows > 0) {
        grown[rows - 1].more_follows = 1;
    }
    grown[rows] = MonitorIoArea{name, start, end, 0};
    *list = grown;
}

// --- memory

static MonitorInterface *interface_for_access(int memspace)
{
    if (memspace < 1 || memspace >= MON_NUM_MEMSPACES) {
        return nullptr;
    }
    MonitorInterface *mi = mon_interfaces[memspace];
    if (!mi && memspace != MON_MEMSPACE_COMPUTER) {
        mon_printf("True drive emulation not supported for this machine.\n");
    }
    return mi;
}

uint8_t mon_read_byte_in_bank(int memspace, int bank, uint32_t address)
{
    MonitorInterface *mi = interface_for_access(memspace);
    if (!mi || !mi->mem_bank_read) {
        return 0;
    }
    return mi->mem_bank_read(bank, static_cast<uint16_t>(address), mi->context);
}

uint8_t mon_read_byte(int memspace, uint32_t address)
{
    MonitorInterface *mi = (memspace >= 1 && memspace < MON_NUM_MEMSPACES) ? mon_interfaces[memspace] : nullptr;
    return mon_read_byte_in_bank(memspace, mi ? mi->current_bank : 0, address);
}

void mon_store_byte(int memspace, uint32_t address, uint8_t value)
{
    MonitorInterface *mi = interface_for_access(memspace);
    if (!mi || !mi->mem_bank_write) {
        return;
    }
    mi->mem_bank_write(mi->current_bank, static_cast<uint16_t>(address), value, mi->context);
}

bool mon_is_valid_address(uint32_t address) { return mon_addr_memspace(address) != MON_MEMSPACE_NONE; }

void mon_evaluate_default_addr(uint32_t *address)
{
    if (mon_addr_memspace(*address) == MON_MEMSPACE_DEFAULT) {
        *address = mon_new_addr(mon_default_memspace, *address);
    }
}

bool mon_inc_addr_location(uint32_t *address, int increment)
{
    uint32_t location = mon_addr_location(*address) + static_cast<uint32_t>(increment);
    *address = (*address & 0xffff0000u) | (location & 0xffff);
    return location > 0xffff;
}

uint32_t mon_range_length(uint32_t start, uint32_t end)
{
    uint32_t s = mon_addr_location(start);
    uint32_t e = mon_addr_location(end);
    return e >= s ? e - s + 1 : e - s + 65537;
}

bool mon_is_in_range(uint32_t start, uint32_t end, uint32_t address)
{
    uint16_t a = mon_addr_location(address);
    uint16_t s = mon_addr_location(start);
    uint16_t e = mon_addr_location(end);
    if (!mon_is_valid_address(end)) {
        return a == s;
    }
    if (e >= s) {
        return s <= a && a <= e;
    }
    return a >= s || a <= e;
}

static bool is_valid_range(uint32_t start, uint32_t end)
{
    return mon_is_valid_address(start) && mon_addr_memspace(start) == mon_addr_memspace(end);
}

long mon_resolve_range(uint32_t *start, uint32_t *end, bool must_be_range, int default_length)
{
    if (!is_valid_range(*start, *end) && must_be_range) {
        return -1;
    }
    if (is_valid_range(*start, *end)) {
        if (mon_addr_memspace(*start) == 0) {
            mon_evaluate_default_addr(start);
            mon_evaluate_default_addr(end);
        }
        if (mon_addr_memspace(*start) != mon_addr_memspace(*end) || !mon_is_valid_address(*end)) {
            log_error(mon_log, "Invalid memspace!");
            return 0;
        }
        return mon_range_length(*start, *end);
    }
    if (mon_is_valid_address(*start)) {
        mon_evaluate_default_addr(start);
    } else {
        *start = mon_dot_addr[mon_default_memspace];
    }
    if (!mon_is_valid_address(*end)) {
        *end = *start;
        mon_inc_addr_location(end, default_length);
        return static_cast<uint16_t>(default_length);
    }
    *end = mon_new_addr(mon_addr_memspace(*start), *end);
    return mon_range_length(*start, *end);
}

// --- commands

void mon_device_command(int memspace)
{
    mon_printf("Setting default device to `%s'\n", memspace_names[memspace]);
    mon_default_memspace = memspace;
}

void mon_radix_command(int radix)
{
    if (radix >= MON_RADIX_HEX && radix <= MON_RADIX_BIN) {
        mon_default_radix = radix;
        return;
    }
    static const char *names[] = {"Unknown", "Hexadecimal", "Decimal", "Octal", "Binary"};
    int r = (mon_default_radix >= 1 && mon_default_radix <= 4) ? mon_default_radix : 0;
    mon_printf("Default radix is %s\n", names[r]);
}

void mon_bank_command(int memspace, const char *name)
{
    if (memspace == 0) {
        memspace = mon_default_memspace;
    }
    MonitorInterface *mi = mon_interfaces[memspace];
    if (!mi || !mi->mem_bank_list) {
        mon_printf("Banks not available in this memspace\n");
        return;
    }
    if (!name) {
        mon_printf("Available banks (some may be equivalent to others):\n");
        // a space between the names: a console that shows no tabs keeps them apart
        const char *separator = "";
        for (const char **p = mi->mem_bank_list(); *p; p++) {
            mon_printf("%s%s", separator, *p);
            separator = " ";
        }
        mon_printf("\n");
        return;
    }
    int bank = mi->mem_bank_from_name ? mi->mem_bank_from_name(name) : -1;
    if (bank < 0) {
        mon_printf("Unknown bank name `%s'\n", name);
        return;
    }
    mi->current_bank = bank;
}

void mon_io_command(void)
{
    MonitorInterface *mi = mon_interfaces[mon_default_memspace];
    if (!mi || !mi->mem_ioreg_list_get) {
        return;
    }
    MonitorIoArea *list = mi->mem_ioreg_list_get(mi->context);
    for (MonitorIoArea *row = list; row; row = row->more_follows ? row + 1 : nullptr) {
        mon_printf("%s:\n", row->name);
        mon_memory_display(MON_RADIX_HEX, mon_new_addr(mon_default_memspace, row->start),
                           mon_new_addr(mon_default_memspace, row->end));
    }
    mem_free(list);
}

void mon_convert_command(int value)
{
    mon_printf("+%d\n", value);
    mon_printf(value >= 0 && value < 256 ? "$%02x\n" : "$%04x\n", static_cast<unsigned int>(value));
    mon_printf(value >= 0 && value <= 511 ? "0%03o\n" : "0%06o\n", static_cast<unsigned int>(value));
    unsigned int v = static_cast<unsigned int>(value);
    int digits = (v <= 255) ? 8 : (v <= 4095) ? 12 : 16;
    char text[24];
    int p = 0;
    for (int bit = digits - 1; bit >= 0; bit--) {
        text[p++] = (v >> bit) & 1 ? '1' : '0';
        if (bit == 8) {
            text[p++] = ' ';
        }
    }
    text[p] = '\0';
    mon_printf("%s\n", text);
}

void mon_sidefx_command(int toggle)
{
    if (toggle < 0) {
        mon_printf("I/O side effects are %s\n", mon_sidefx ? "enabled" : "disabled");
    } else if (toggle == 2) {
        mon_sidefx = !mon_sidefx;
    } else {
        mon_sidefx = toggle;
    }
}

// --- CPU hooks

uint16_t mon_get_pc(int memspace)
{
    if (!mon_current_cpu.get_register) {
        return 0;
    }
    return static_cast<uint16_t>(mon_current_cpu.get_register(memspace, 3));
}

static void request_monitor(int memspace)
{
    MonitorInterface *mi = mon_interfaces[memspace];
    if (mi && mi->int_status) {
        interrupt_request_monitor(mi->int_status);
    }
}

static void ack_monitor(int memspace)
{
    MonitorInterface *mi = mon_interfaces[memspace];
    if (mi && mi->int_status) {
        interrupt_ack_monitor(mi->int_status);
    }
}

int mon_take_register_changed(int memspace)
{
    int changed = mon_register_changed[memspace];
    mon_register_changed[memspace] = 0;
    return changed;
}

void mon_watch_note_load(uint16_t address, int memspace)
{
    if (mon_inside || noted_load_count[memspace] >= MAX_NOTED) {
        return;
    }
    noted_loads[memspace][noted_load_count[memspace]++] = address;
    loads_noted = 1;
}

void mon_watch_note_store(uint16_t address, int memspace)
{
    if (mon_inside || noted_store_count[memspace] >= MAX_NOTED) {
        return;
    }
    noted_stores[memspace][noted_store_count[memspace]++] = address;
    stores_noted = 1;
}

static bool check_noted(int memspace, int store)
{
    int *count = store ? &noted_store_count[memspace] : &noted_load_count[memspace];
    const uint16_t *addresses = store ? noted_stores[memspace] : noted_loads[memspace];
    int n = *count;
    *count = 0;
    bool stop = false;
    for (int i = n - 1; i >= 0; i--) {
        if (mon_checkpoints_hit(memspace, addresses[i], mon_checkpoint_watch_list(memspace, store))) {
            stop = true;
        }
    }
    return stop;
}

void mon_watch_check(uint16_t address)
{
    (void)address;
    for (int store = 0; store <= 1; store++) {
        int *flag = store ? &stores_noted : &loads_noted;
        if (!*flag) {
            continue;
        }
        for (int memspace = 1; memspace < MON_NUM_MEMSPACES; memspace++) {
            if (check_noted(memspace, store)) {
                mon_trap_memspace = memspace;
                mon_enter();
            }
        }
        *flag = 0;
    }
}

void mon_step_tick(uint16_t address)
{
    (void)address;
    if (step_count == 0) {
        return;
    }
    if (nesting_level == 0) {
        step_count--;
    }
    bool finished = false;
    if (next_mode) {
        uint8_t opcode = mon_read_byte(mon_trap_memspace, mon_get_pc(mon_trap_memspace));
        if (opcode == 0x20) {
            nesting_level++;
        } else if (opcode == 0x60 || opcode == 0x40) {
            nesting_level--;
        }
        if (nesting_level < 0) {
            nesting_level = 0;
            step_count = 0;
            finished = true;
        }
    }
    if (!finished && step_count != 0) {
        return;
    }
    if (mon_mask[mon_trap_memspace] & MON_MASK_STEP) {
        mon_mask[mon_trap_memspace] &= ~MON_MASK_STEP;
        show_pc_on_entry = 1;
    }
    if (mon_mask[mon_trap_memspace] == 0) {
        ack_monitor(mon_trap_memspace);
    }
    mon_enter();
}

void mon_step_note_interrupt(void)
{
    if (step_count != 0 && next_mode) {
        nesting_level++;
    }
}

static void start_stepping(void)
{
    mon_mask[mon_trap_memspace] |= MON_MASK_STEP;
    request_monitor(mon_trap_memspace);
}

void mon_step_command(int count, int next)
{
    uint8_t opcode = mon_read_byte(mon_trap_memspace, mon_get_pc(mon_trap_memspace));
    if (count < 0) {
        count = 1;
    } else {
        mon_printf(next ? "Nexting through the next %d instruction(s).\n"
                        : "Stepping through the next %d instruction(s).\n",
                   count);
    }
    step_count = count;
    next_mode = next;
    nesting_level = (next && opcode == 0x20) ? 1 : 0;
    mon_exit_flag = 1;
    if (count == 1) {
        open_window = 0;
    }
    start_stepping();
}

void mon_return_command(void)
{
    uint8_t opcode = mon_read_byte(mon_trap_memspace, mon_get_pc(mon_trap_memspace));
    step_count = 1;
    next_mode = 1;
    nesting_level = opcode == 0x60 ? 0 : opcode == 0x20 ? 2 : 1;
    mon_exit_flag = 1;
    start_stepping();
}

void mon_goto_command(uint32_t address)
{
    mon_evaluate_default_addr(&address);
    if (mon_current_cpu.set_register) {
        mon_current_cpu.set_register(mon_addr_memspace(address), 3, mon_addr_location(address));
    }
    mon_exit_flag = 1;
}

// --- visit

static void session_open(void)
{
    Console *console;
    if (open_window) {
        console = monwin_open();
    } else {
        console = monwin_open_headless();
        open_window = 1;
    }
    mon_output_set_console(console);
    signals_monitor_hook_install();
    mon_inside = 1;
    vsync_suspend_speed_eval();
    monwin_update_all();
    for (int memspace = 1; memspace < MON_NUM_MEMSPACES; memspace++) {
        mon_dot_addr[memspace] = mon_new_addr(memspace, mon_get_pc(memspace));
    }
    mon_printf("\n** Monitor");
    MonitorInterface *mi = mon_interfaces[MON_MEMSPACE_COMPUTER];
    if (mon_trap_memspace == MON_MEMSPACE_COMPUTER && mi && mi->get_line_cycle) {
        unsigned int line = 0;
        unsigned int cycle = 0;
        double position = 0.0;
        mi->get_line_cycle(&line, &cycle, &position);
        mon_printf(" %03i %03i %i.%03i\n", static_cast<int>(line), static_cast<int>(cycle), static_cast<int>(position),
                   static_cast<int>(position * 1000) % 1000);
    } else {
        mon_printf("\n");
    }
    if (show_pc_on_entry) {
        mon_disasm_print_line(mon_dot_addr[mon_trap_memspace]);
        show_pc_on_entry = 0;
    }
}

static void session_close(void)
{
    mon_inside = 0;
    vsync_suspend_speed_eval();
    mon_exit_flag--;
    if (mon_exit_flag != 0) {
        mon_output_flush();
        fflush(stdout);
        exit(0);
    }
    mon_exit_flag = 0;
    signals_monitor_hook_remove();
    Console *console = mon_output_console();
    if (console && !console->may_stay_open) {
        open_window = 1;
        monwin_close();
    } else if (open_window) {
        monwin_close();
    } else {
        monwin_leave_keep_open();
    }
}

void mon_build_prompt(char *buffer, int size)
{
    if (mon_asm_mode) {
        snprintf(buffer, static_cast<size_t>(size), ".%04x  ", mon_addr_location(mon_asm_addr));
    } else {
        snprintf(buffer, static_cast<size_t>(size), "(%s:$%04x) ", mon_memspace_prefix(mon_default_memspace),
                 mon_addr_location(mon_dot_addr[mon_default_memspace]));
    }
}

int mon_process_line(char *line)
{
    mon_abort_flag = 0;
    if (!line) {
        mon_printf("\n");
        mem_free(last_command);
        last_command = nullptr;
        monwin_update_all();
        return mon_exit_flag;
    }
    if (line[0] == '\0' && !mon_asm_mode) {
        mem_free(line);
        if (!last_command) {
            monwin_update_all();
            return mon_exit_flag;
        }
        line = str_dup(last_command);
    }
    mon_record_line(line);
    mon_run_command_line(line);
    mon_playback_run_pending();
    mem_free(last_command);
    last_command = line;
    monwin_update_all();
    return mon_exit_flag;
}

// With the main window up and no monitor window, the monitor's only front
// end is the terminal. Standard input that is no terminal (a desktop
// launcher, a redirection) would give end of file, which reads as "quit".
static bool terminal_missing(void)
{
    return !console_mode && mon_frontend_get() == &mon_terminal_frontend && !isatty(STDIN_FILENO);
}

void mon_enter(void)
{
    if (!started) {
        return;
    }
    if (terminal_missing()) {
        static const char text[] = "The monitor needs a terminal: start the program from a terminal or with -console";
        log_warning(mon_log, "%s", text);
        ui_show_status_message(text, 1);
        return;
    }
    session_open();
    while (mon_exit_flag == 0) {
        char prompt[40];
        mon_build_prompt(prompt, sizeof prompt);
        mon_process_line(mon_read_line(prompt));
    }
    session_close();
}

static void entry_trap(uint16_t pc, void *data)
{
    (void)pc;
    (void)data;
    mon_enter();
}

void mon_request_entry(void) { interrupt_maincpu_trigger_trap(entry_trap, nullptr); }

// --- start-up

static int entry_at_start;

static int cmdline_monitor(const char *argument, void *param)
{
    (void)argument;
    (void)param;
    entry_at_start = 1;
    return 0;
}

static const CmdlineOption monitor_options[] = {
    {"-monitor", CMDLINE_CALL_FUNCTION, 0, cmdline_monitor, nullptr, nullptr, 0, 0, TEXT_START_MONITOR},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int mon_cmdline_options_init(void) { return cmdline_register_options(monitor_options); }

// A step of one instruction that is already under way: the hooks of the
// first instruction boundary open the monitor. The request bit survives the
// machine reset with which the main CPU loop begins.
void mon_startup(void)
{
    if (!entry_at_start) {
        return;
    }
    if (console_mode) {
        // the terminal's only way back into the monitor while the machine runs
        signals_monitor_break_install();
    }
    step_count = 1;
    next_mode = 0;
    nesting_level = 0;
    mon_trap_memspace = MON_MEMSPACE_COMPUTER;
    start_stepping();
}
