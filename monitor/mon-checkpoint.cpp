/*
 * Checkpoints of every memory space: adding, firing, listing, switching
 * and deleting them, their conditions, and the disassembly window's view.
 *
 * --- lists       per memory space: execute, load and store lists
 * --- adding      numbers, insertion, hook masks
 * --- firing      mon_checkpoints_hit
 * --- commands    delete, enable/disable, ignore, condition, command, list
 * --- conditions  evaluation, printing
 */
#include "monitor/mon-checkpoint.h"

#include <algorithm>
#include <vector>

#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "monitor/mon-cpu.h"
#include "monitor/mon-output.h"
#include "monitor/mon-parser.h"
#include "monitor/mon-state.h"

// --- lists

MonCheckpointNode *mon_exec_checkpoints[MON_NUM_MEMSPACES];
// A checkpoint watching both loads and stores has a node in each of these lists, and both nodes
// point to the same record. Code that walks both lists must therefore expect to meet a record
// twice.
static MonCheckpointNode *load_checkpoints[MON_NUM_MEMSPACES];
static MonCheckpointNode *store_checkpoints[MON_NUM_MEMSPACES];
// Numbers only grow until mon_checkpoint_init sets this back to 1, so a deleted number is not
// handed out again. Walking 1 to next_number - 1 therefore reaches every live checkpoint in order
// of creation.
static int next_number = 1;

// Hands out the live list head, not a copy, so the pointer goes stale as soon as a checkpoint of
// that list is removed.
MonCheckpointNode *mon_checkpoint_watch_list(int memspace, int store)
{
    return store ? store_checkpoints[memspace] : load_checkpoints[memspace];
}

static void insert(MonCheckpointNode **list, MonitorCheckpoint *cp)
{
    // The node only refers to the record. The record's lifetime is handled apart, by free_record.
    MonCheckpointNode *node = static_cast<MonCheckpointNode *>(mem_alloc(sizeof(MonCheckpointNode)));
    node->checkpoint = cp;
    MonCheckpointNode **at = list;
    // The new node goes before the first entry that starts above the new end: with entries at
    // $1000 and $3000, a range $2000-$2100 lands between them. Holding the address of the link
    // instead of a node makes the empty list and the head ordinary cases.
    while (*at && mon_addr_location((*at)->checkpoint->start) <= mon_addr_location(cp->end)) {
        at = &(*at)->next;
    }
    node->next = *at;
    *at = node;
}

// Frees the list node but leaves the record alone, because a load and store watchpoint still has
// to be unlinked from its second list. A record that is not in the list is logged and changes
// nothing.
static void unlink(MonCheckpointNode **list, MonitorCheckpoint *cp)
{
    for (MonCheckpointNode **at = list; *at; at = &(*at)->next) {
        if ((*at)->checkpoint == cp) {
            MonCheckpointNode *node = *at;
            *at = node->next;
            mem_free(node);
            return;
        }
    }
    log_error(mon_log, "Invalid checkpoint entry!");
}

static void free_list(MonCheckpointNode **list)
{
    while (*list) {
        // The link is read before the node holding it is freed. The head ends up null, so the list
        // is ready for use again.
        MonCheckpointNode *next = (*list)->next;
        mem_free(*list);
        *list = next;
    }
}

static void free_record(MonitorCheckpoint *cp);

// Forgets every checkpoint without calling the CPUs' interfaces, which may
// be gone by now (a new start of the monitor).
void mon_checkpoint_init(void)
{
    // Each record is gathered once, since a load and store watchpoint is reached through two lists
    // and would otherwise be freed twice. The nodes go first and the records after all lists have
    // been walked.
    std::vector<MonitorCheckpoint *> records;
    for (int i = 0; i < MON_NUM_MEMSPACES; i++) {
        MonCheckpointNode **lists[] = {&mon_exec_checkpoints[i], &load_checkpoints[i], &store_checkpoints[i]};
        for (MonCheckpointNode **list : lists) {
            for (MonCheckpointNode *n = *list; n; n = n->next) {
                if (std::find(records.begin(), records.end(), n->checkpoint) == records.end()) {
                    records.push_back(n->checkpoint);
                }
            }
            free_list(list);
        }
    }
    for (MonitorCheckpoint *cp : records) {
        free_record(cp);
    }
    next_number = 1;
}

// Asks the CPU of the memory space to enter the monitor's checks. A space without an interface or
// interrupt status is passed over silently.
static void request_monitor(int memspace)
{
    MonitorInterface *mi = mon_interfaces[memspace];
    if (mi && mi->int_status) {
        interrupt_request_monitor(mi->int_status);
    }
}

// Call this after clearing a mask bit. The request is withdrawn only when no bit is left, so
// removing the last breakpoint does not switch off the checks that watchpoints still need.
static void mask_cleared(int memspace)
{
    MonitorInterface *mi = mon_interfaces[memspace];
    if (mon_mask[memspace] == 0 && mi && mi->int_status) {
        interrupt_ack_monitor(mi->int_status);
    }
}

// --- adding

static void print_checkpoint(const MonitorCheckpoint *cp)
{
    // The first matching property names the kind: a tracing watchpoint prints as TRACE, and a
    // temporary one with a load or store flag as WATCH.
    const char *kind = cp->trace                              ? "TRACE: "
                       : (cp->watch_load || cp->watch_store) ? "WATCH: "
                       : cp->temporary                        ? "UNTIL: "
                                                              : "BREAK: ";
    mon_printf("%s", kind);
    mon_printf("%d %s:$%04x", cp->number, mon_memspace_prefix(mon_addr_memspace(cp->start)),
               mon_addr_location(cp->start));
    if (mon_is_valid_address(cp->end) && mon_addr_location(cp->end) != mon_addr_location(cp->start)) {
        mon_printf("-$%04x", mon_addr_location(cp->end));
    }
    if (cp->watch_load) {
        mon_printf(" load");
    }
    if (cp->watch_store) {
        mon_printf(" store");
    }
    mon_printf("   %s\n", cp->enabled ? "enabled" : "disabled");
    if (cp->condition) {
        mon_printf("\tCondition: ");
        mon_condition_print(cp->condition);
        mon_printf("\n");
    }
    if (cp->command) {
        mon_printf("\tCommand: %s\n", cp->command);
    }
}

// Creates an enabled checkpoint and returns its number. Without load or store it goes into the
// execute list, otherwise into the load list, the store list or both. The first entry of a kind in
// a memory space also switches on the checks for that space.
int mon_checkpoint_add(uint32_t start, uint32_t end, int trace, int load, int store, int temporary, int print)
{
    mon_resolve_range(&start, &end, false, 0);
    int memspace = mon_addr_memspace(start);
    // The memory space is used as an array index below, so one outside the valid range is replaced
    // by the default space in both addresses.
    if (memspace < 1 || memspace >= MON_NUM_MEMSPACES) {
        memspace = mon_default_memspace;
        start = mon_new_addr(memspace, start);
        end = mon_new_addr(memspace, end);
    }
    // Zeroed memory means that hit count, ignore count, condition and command start out empty
    // without being set here.
    MonitorCheckpoint *cp = static_cast<MonitorCheckpoint *>(mem_alloc_zeroed(1, sizeof(MonitorCheckpoint)));
    cp->number = next_number++;
    cp->start = start;
    cp->end = end;
    cp->trace = trace;
    cp->enabled = 1;
    cp->watch_load = load;
    cp->watch_store = store;
    cp->temporary = temporary;
    if (!load && !store) {
        // The list must be tested before the insertion, as an empty list is what marks the first
        // breakpoint of the space.
        if (!mon_exec_checkpoints[memspace]) {
            mon_mask[memspace] |= MON_MASK_BREAKPOINTS;
            request_monitor(memspace);
        }
        insert(&mon_exec_checkpoints[memspace], cp);
    } else {
        // Loads and stores share one mask bit and one toggle, so the watch is switched on only if
        // both lists are empty. A store watch added beside a load watch changes neither.
        if (!load_checkpoints[memspace] && !store_checkpoints[memspace]) {
            mon_mask[memspace] |= MON_MASK_WATCHPOINTS;
            MonitorInterface *mi = mon_interfaces[memspace];
            if (mi && mi->toggle_watchpoints) {
                mi->toggle_watchpoints(1, mi->context);
            }
            request_monitor(memspace);
        }
        if (load) {
            insert(&load_checkpoints[memspace], cp);
        }
        if (store) {
            insert(&store_checkpoints[memspace], cp);
        }
    }
    if (temporary) {
        mon_exit_flag = 1;
    }
    if (print) {
        print_checkpoint(cp);
    }
    return cp->number;
}

int mon_checkpoint_command_add(uint32_t start, uint32_t end, int trace, int load, int store, int temporary)
{
    return mon_checkpoint_add(start, end, trace, load, store, temporary, 1);
}

// --- finding

static MonitorCheckpoint *find_in(MonCheckpointNode *list, int number)
{
    for (; list; list = list->next) {
        if (list->checkpoint->number == number) {
            return list->checkpoint;
        }
    }
    return nullptr;
}

// Searches the execute, load and store lists of each space from 1 up. The result is valid only
// until that checkpoint is removed, which is why callers keep numbers rather than pointers across
// commands.
MonitorCheckpoint *mon_checkpoint_find(int number)
{
    for (int i = 1; i < MON_NUM_MEMSPACES; i++) {
        MonitorCheckpoint *cp = find_in(mon_exec_checkpoints[i], number);
        if (!cp) {
            cp = find_in(load_checkpoints[i], number);
        }
        if (!cp) {
            cp = find_in(store_checkpoints[i], number);
        }
        if (cp) {
            return cp;
        }
    }
    return nullptr;
}

// Undoes mon_checkpoint_add: unlinks the record, switches off the checks of a kind whose last
// entry is gone, then frees the record. The caller's pointer is dead afterwards.
static void remove_checkpoint(MonitorCheckpoint *cp)
{
    int memspace = mon_addr_memspace(cp->start);
    // The watch flags decide which lists hold the record, so they must stay as they were at
    // insertion.
    if (!cp->watch_load && !cp->watch_store) {
        unlink(&mon_exec_checkpoints[memspace], cp);
        if (!mon_exec_checkpoints[memspace]) {
            mon_mask[memspace] &= ~MON_MASK_BREAKPOINTS;
            mask_cleared(memspace);
        }
    } else {
        if (cp->watch_load) {
            unlink(&load_checkpoints[memspace], cp);
        }
        if (cp->watch_store) {
            unlink(&store_checkpoints[memspace], cp);
        }
        // Tested after both unlinks, because the toggle and the mask bit serve the two lists
        // together.
        if (!load_checkpoints[memspace] && !store_checkpoints[memspace]) {
            mon_mask[memspace] &= ~MON_MASK_WATCHPOINTS;
            MonitorInterface *mi = mon_interfaces[memspace];
            if (mi && mi->toggle_watchpoints) {
                mi->toggle_watchpoints(0, mi->context);
            }
            mask_cleared(memspace);
        }
    }
    free_record(cp);
}

// A checkpoint owns its condition tree and its command text, and both go with it.
static void free_record(MonitorCheckpoint *cp)
{
    mon_condition_free(cp->condition);
    mem_free(cp->command);
    mem_free(cp);
}

// --- firing

int mon_checkpoints_hit(int memspace, uint16_t address, MonCheckpointNode *list)
{
    uint32_t a = mon_new_addr(memspace, address);
    while (list && !mon_is_in_range(list->checkpoint->start, list->checkpoint->end, a)) {
        list = list->next;
    }
    // The numbers first: a checkpoint's command may delete checkpoints, so
    // each one is looked up again before it fires.
    std::vector<int> numbers;
    for (; list && mon_is_in_range(list->checkpoint->start, list->checkpoint->end, a); list = list->next) {
        numbers.push_back(list->checkpoint->number);
    }
    int stop = 0;
    // The tests run in a fixed order: enabled, condition, ignore count. A disabled checkpoint or a
    // false condition uses up no ignore count, and an ignored pass adds nothing to hit_count. With
    // ignore_count 2, two passes bring it to 0 and the third one fires.
    for (int number : numbers) {
        MonitorCheckpoint *cp = mon_checkpoint_find(number);
        if (!cp || !cp->enabled) {
            continue;
        }
        if (cp->condition && !mon_condition_evaluate(cp->condition)) {
            continue;
        }
        if (cp->ignore_count) {
            cp->ignore_count--;
            continue;
        }
        cp->hit_count++;
        const char *kind = cp->trace         ? "Trace"
                           : cp->watch_load  ? "Watch-load"
                           : cp->watch_store ? "Watch-store"
                                             : "Break";
        mon_printf("#%d (%s) ", cp->number, kind);
        mon_disasm_print_line(mon_new_addr(memspace, mon_get_pc(memspace)));
        // A tracepoint reports the instruction and lets the machine run on; one firing checkpoint
        // of another kind is enough for a result of 1.
        if (!cp->trace) {
            stop = 1;
        }
        if (cp->command) {
            mon_printf("Executing: %s\n", cp->command);
            // The command runs from a copy, since it may delete this checkpoint or replace its
            // command text. The lookup afterwards yields null if the checkpoint is gone, so the
            // old pointer is not touched again.
            char *command = str_dup(cp->command);
            mon_run_command_line(command);
            mem_free(command);
            cp = mon_checkpoint_find(number);
        }
        // Removal can free nodes of the list passed in, so the caller must not go on using that
        // list pointer after the call.
        if (cp && cp->temporary) {
            remove_checkpoint(cp);
        }
    }
    return stop;
}

// --- commands

void mon_checkpoint_delete(int number)
{
    if (number == -1) {
        mon_printf("Deleting all breakpoints\n");
        // Going by number keeps no list pointer across a removal; numbers already deleted are just
        // not found.
        for (int i = 1; i < next_number; i++) {
            if (MonitorCheckpoint *cp = mon_checkpoint_find(i)) {
                remove_checkpoint(cp);
            }
        }
        return;
    }
    MonitorCheckpoint *cp = mon_checkpoint_find(number);
    if (!cp) {
        mon_printf("#%d not a valid breakpoint\n", number);
        return;
    }
    remove_checkpoint(cp);
}

// A disabled checkpoint stays in its list and keeps the mask bit set; mon_checkpoints_hit skips
// it.
void mon_checkpoint_switch(int enabled, int number)
{
    MonitorCheckpoint *cp = mon_checkpoint_find(number);
    if (!cp) {
        mon_printf("#%d not a valid breakpoint\n", number);
        return;
    }
    cp->enabled = enabled;
    mon_printf("Set breakpoint #%d to state: %s\n", number, enabled ? "enabled" : "disabled");
}

void mon_checkpoint_ignore(int number, int count)
{
    MonitorCheckpoint *cp = mon_checkpoint_find(number);
    if (!cp) {
        mon_printf("#%d not a valid breakpoint\n", number);
        return;
    }
    // The count replaces the previous one instead of adding to it, so 0 ends the ignoring.
    cp->ignore_count = count;
    mon_printf("Ignoring the next %d crossings of breakpoint #%d\n", count, number);
}

// Takes over the condition tree in either case: it is attached to the checkpoint, or freed when
// the number is unknown. A null condition removes the present one.
void mon_checkpoint_set_condition(int number, MonitorConditionNode *condition)
{
    MonitorCheckpoint *cp = mon_checkpoint_find(number);
    if (!cp) {
        mon_printf("#%d not a valid breakpoint\n", number);
        mon_condition_free(condition);
        return;
    }
    mon_condition_free(cp->condition);
    cp->condition = condition;
    mon_printf("Setting breakpoint %d condition to: ", number);
    mon_condition_print(condition);
    mon_printf("\n");
}

// Takes over the command string, which must be one that mem_free can release; for an unknown
// number it is freed here.
void mon_checkpoint_set_command(int number, char *command)
{
    MonitorCheckpoint *cp = mon_checkpoint_find(number);
    if (!cp) {
        mon_printf("#%d not a valid breakpoint\n", number);
        mem_free(command);
        return;
    }
    mem_free(cp->command);
    cp->command = command;
    mon_printf("Setting breakpoint %d command to: %s\n", number, command);
}

// Walking the numbers instead of the lists prints in order of creation and shows a load and store
// watchpoint once.
void mon_checkpoints_list(void)
{
    bool any = false;
    for (int i = 1; i < next_number; i++) {
        if (MonitorCheckpoint *cp = mon_checkpoint_find(i)) {
            print_checkpoint(cp);
            any = true;
        }
    }
    if (!any) {
        mon_printf("No breakpoints are set\n");
    }
}

// --- the disassembly window's view

static MonitorCheckpoint *exec_at(uint32_t address)
{
    int memspace = mon_addr_memspace(address);
    if (memspace < 1 || memspace >= MON_NUM_MEMSPACES) {
        return nullptr;
    }
    // The first execute entry whose range covers the address is returned, whether or not it is
    // enabled.
    for (MonCheckpointNode *n = mon_exec_checkpoints[memspace]; n; n = n->next) {
        if (mon_is_in_range(n->checkpoint->start, n->checkpoint->end, address)) {
            return n->checkpoint;
        }
    }
    return nullptr;
}

// Returns 0 for no checkpoint, 1 for a disabled one and 2 for an enabled one.
int mon_breakpoint_state_at(uint32_t address)
{
    MonitorCheckpoint *cp = exec_at(address);
    return cp ? (cp->enabled ? 2 : 1) : 0;
}

void mon_breakpoint_set_at(uint32_t address)
{
    // A checkpoint already covering the address is enabled rather than doubled; a new one is added
    // without printing.
    if (MonitorCheckpoint *cp = exec_at(address)) {
        cp->enabled = 1;
    } else {
        mon_checkpoint_add(address, address, 0, 0, 0, 0, 0);
    }
}

void mon_breakpoint_unset_at(uint32_t address)
{
    // The whole checkpoint goes even if the address is only one inside its range: unsetting $1050
    // removes a breakpoint on $1000-$10FF.
    if (MonitorCheckpoint *cp = exec_at(address)) {
        remove_checkpoint(cp);
    }
}

void mon_breakpoint_enable_at(uint32_t address)
{
    if (MonitorCheckpoint *cp = exec_at(address)) {
        cp->enabled = 1;
    }
}

void mon_breakpoint_disable_at(uint32_t address)
{
    if (MonitorCheckpoint *cp = exec_at(address)) {
        cp->enabled = 0;
    }
}

// --- conditions

int mon_condition_evaluate(MonitorConditionNode *node)
{
    if (!node) {
        return 0;
    }
    if (node->op == 0) {
        if (node->is_reg) {
            // The high half is the memory space and the low half the register id, so 0x10003 reads
            // register 3 of space 1. Registers are read anew at every evaluation.
            int memspace = node->reg >> 16;
            node->value = mon_current_cpu.get_register ? mon_current_cpu.get_register(memspace, node->reg & 0xffff) : 0;
        }
        return node->value;
    }
    if (!node->left || !node->right) {
        log_error(mon_log, "No conditional!");
        return 0;
    }
    // Both sides are evaluated before the operator is looked at, so && and || do not cut short and
    // the register leaves on both sides store fresh values.
    int a = mon_condition_evaluate(node->left);
    int b = mon_condition_evaluate(node->right);
    int result;
    switch (node->op) {
    case 1:
        result = a == b;
        break;
    case 2:
        result = a != b;
        break;
    case 3:
        result = a > b;
        break;
    case 4:
        result = a < b;
        break;
    case 5:
        result = a >= b;
        break;
    case 6:
        result = a <= b;
        break;
    case 7:
        result = a && b;
        break;
    case 8:
        result = a || b;
        break;
    default:
        log_error(mon_log, "Unexpected conditional operator: %d\n", node->op);
        return 0;
    }
    node->value = result;
    return result;
}

// Prints the tree in infix form, with parentheses only where the node is marked for them. Register
// ids index the names table, and an id above 4 prints as "?".
void mon_condition_print(const MonitorConditionNode *node)
{
    static const char *operators[] = {"", "==", "!=", ">", "<", ">=", "<=", "&&", "||"};
    static const char *registers[] = {"A", "X", "Y", "PC", "SP"};
    if (!node) {
        return;
    }
    if (node->is_parenthesized) {
        mon_printf("( ");
    }
    if (node->op != 0) {
        if (!node->left || !node->right) {
            log_error(mon_log, "No conditional!");
        } else {
            mon_condition_print(node->left);
            mon_printf(" %s ", (node->op >= 1 && node->op <= 8) ? operators[node->op] : "?");
            mon_condition_print(node->right);
        }
    } else if (node->is_reg) {
        int id = node->reg & 0xffff;
        mon_printf(".%s", (id >= 0 && id <= 4) ? registers[id] : "?");
    } else {
        mon_printf("%d", node->value);
    }
    if (node->is_parenthesized) {
        mon_printf(" )");
    }
}

// Frees the children before the node. Each node must belong to one parent only, or it would be
// freed twice.
void mon_condition_free(MonitorConditionNode *node)
{
    if (!node) {
        return;
    }
    mon_condition_free(node->left);
    mon_condition_free(node->right);
    mem_free(node);
}
