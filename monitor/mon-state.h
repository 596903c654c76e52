/*
 * The monitor's own state and helpers shared by its modules: memory spaces
 * and address values, the default memory space and radix, the interfaces,
 * the dot addresses, the current CPU type and the state of a visit.
 */
#pragma once

#include <cstdint>

#include "core/log.h"
#include "monitor/monitor.h"

// Radix codes, also the display formats of "mem" (0 is characters).
enum { MON_FORMAT_CHAR = 0, MON_RADIX_HEX = 1, MON_RADIX_DEC = 2, MON_RADIX_OCT = 3, MON_RADIX_BIN = 4 };

extern int mon_default_memspace;
extern int mon_default_radix;
extern int mon_sidefx;
extern MonitorInterface *mon_interfaces[MON_NUM_MEMSPACES];
extern uint32_t mon_dot_addr[MON_NUM_MEMSPACES];
extern MonitorCpuType mon_current_cpu;
extern int mon_exit_flag; // 1 leave, 2 quit
extern int mon_inside;    // 1 during a visit
extern int mon_asm_mode;
extern uint32_t mon_asm_addr;
extern int mon_register_changed[MON_NUM_MEMSPACES];
extern LogChannel mon_log;

// "C", "8", "9", "10", "11" ("default" for 0).
const char *mon_memspace_prefix(int memspace);

// --- memory access (only the low 16 bits of the address count)
uint8_t mon_read_byte(int memspace, uint32_t address);
uint8_t mon_read_byte_in_bank(int memspace, int bank, uint32_t address);
void mon_store_byte(int memspace, uint32_t address, uint8_t value);

// --- address values and ranges
bool mon_is_valid_address(uint32_t address);
void mon_evaluate_default_addr(uint32_t *address);
bool mon_inc_addr_location(uint32_t *address, int increment);
uint32_t mon_range_length(uint32_t start, uint32_t end);
bool mon_is_in_range(uint32_t start, uint32_t end, uint32_t address);
// The range's length, the default length when the end was missing, -1
// when a range was required and is not valid.
long mon_resolve_range(uint32_t *start, uint32_t *end, bool must_be_range, int default_length);

// --- commands of this module
void mon_device_command(int memspace);
void mon_radix_command(int radix); // 0: report
void mon_bank_command(int memspace, const char *name);
void mon_io_command(void);
void mon_convert_command(int value);
void mon_sidefx_command(int toggle); // -1: report
void mon_step_command(int count, int next_mode);
void mon_return_command(void);
void mon_goto_command(uint32_t address);
void mon_cpu_command(const char *name);

// --- a visit
int mon_process_line(char *line);
void mon_build_prompt(char *buffer, int size);
// The program counter of a memory space through the current CPU type.
uint16_t mon_get_pc(int memspace);
