/*
 * Checkpoints: breakpoints, tracepoints, temporary "until" breakpoints and
 * load/store watchpoints of each memory space, with ignore counts,
 * conditions over registers and attached command lines.
 */
#pragma once

#include <cstdint>

struct MonitorConditionNode {
    int op;          // 0 leaf, 1 "==" ... 8 "||"
    int value;       // a number leaf's number, and the last result
    int reg;         // memory space * 65536 + register id
    int is_reg;
    int is_parenthesized;
    MonitorConditionNode *left;
    MonitorConditionNode *right;
};

struct MonitorCheckpoint {
    int number;
    uint32_t start;
    uint32_t end;
    int hit_count;
    int ignore_count;
    MonitorConditionNode *condition;
    char *command;
    int trace;
    int enabled;
    int watch_load;
    int watch_store;
    int temporary;
};

struct MonCheckpointNode {
    MonitorCheckpoint *checkpoint;
    MonCheckpointNode *next;
};

void mon_checkpoint_init(void);
int mon_checkpoint_add(uint32_t start, uint32_t end, int trace, int load, int store, int temporary, int print);
int mon_checkpoint_command_add(uint32_t start, uint32_t end, int trace, int load, int store, int temporary);
void mon_checkpoint_delete(int number); // -1: all
void mon_checkpoint_switch(int enabled, int number);
void mon_checkpoint_ignore(int number, int count);
void mon_checkpoint_set_condition(int number, MonitorConditionNode *condition);
void mon_checkpoint_set_command(int number, char *command);
void mon_checkpoints_list(void);
MonitorCheckpoint *mon_checkpoint_find(int number);
// The load or store list of a memory space (for the watch check).
MonCheckpointNode *mon_checkpoint_watch_list(int memspace, int store);

// For the disassembly window, on full address values.
int mon_breakpoint_state_at(uint32_t address);
void mon_breakpoint_set_at(uint32_t address);
void mon_breakpoint_unset_at(uint32_t address);
void mon_breakpoint_enable_at(uint32_t address);
void mon_breakpoint_disable_at(uint32_t address);

int mon_condition_evaluate(MonitorConditionNode *node);
void mon_condition_print(const MonitorConditionNode *node);
void mon_condition_free(MonitorConditionNode *node);
