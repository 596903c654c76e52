/*
 * The machine-language monitor: what the rest of the program uses of it.
 * The CPU loops call its hooks between two instructions while the monitor
 * request bit of their interrupt status is set.
 *
 * Every CPU is seen through a numbered memory space: 1 the computer (its
 * 8502 and its Z80 share memory and the register view), 2-5 the drive units
 * 8-11. An address value is memory space * 65536 + the 16-bit address; the
 * field 0 means "not given", 6 "no address".
 */
#pragma once

#include <csignal>
#include <cstdint>

struct CpuRegs6502;
struct CpuRegsZ80;
struct InterruptStatus;

// Memory spaces: 0 default, 1 the computer (8502 and Z80), 2-5 drives 8-11.
enum {
    MON_MEMSPACE_DEFAULT = 0,
    MON_MEMSPACE_COMPUTER = 1,
    MON_MEMSPACE_DISK8 = 2,
    MON_MEMSPACE_DISK9 = 3,
    MON_MEMSPACE_DISK10 = 4,
    MON_MEMSPACE_DISK11 = 5,
    MON_MEMSPACE_NONE = 6, // the field of an address the user left out
    MON_NUM_MEMSPACES = 6,
};

constexpr uint32_t MON_NO_ADDRESS = static_cast<uint32_t>(MON_MEMSPACE_NONE) << 16;

inline int mon_addr_memspace(uint32_t address) { return static_cast<int>(address >> 16); }
inline uint16_t mon_addr_location(uint32_t address) { return static_cast<uint16_t>(address); }
inline uint32_t mon_new_addr(int memspace, uint32_t location)
{
    return (static_cast<uint32_t>(memspace) << 16) | (location & 0xffff);
}

// Bits of a memory space's hook mask.
enum {
    MON_MASK_BREAKPOINTS = 0x01, // execution checkpoints armed
    MON_MASK_WATCHPOINTS = 0x02, // load or store watchpoints armed
    MON_MASK_STEP = 0x04,        // a step, next or return command under way
};

// One named I/O register area; rows of one heap array, the last with
// more_follows 0. The name is not owned.
struct MonitorIoArea {
    const char *name;
    uint16_t start;
    uint16_t end;
    int more_follows;
};

// The monitor's record of one CPU, filled by the CPU's owner.
struct MonitorInterface {
    CpuRegs6502 *cpu_regs;      // 8502 or drive 6502 register block
    CpuRegsZ80 *z80_cpu_regs;   // the computer's Z80 block; null for drives
    InterruptStatus *int_status;
    uint32_t *clk;
    int current_bank;
    const char **(*mem_bank_list)(void);           // null: no banks
    int (*mem_bank_from_name)(const char *name);   // -1 for an unknown name
    uint8_t (*mem_bank_read)(int bank, uint16_t address, void *context);
    uint8_t (*mem_bank_peek)(int bank, uint16_t address, void *context);
    void (*mem_bank_write)(int bank, uint16_t address, uint8_t value, void *context);
    MonitorIoArea *(*mem_ioreg_list_get)(void *context); // new list, caller frees
    void (*toggle_watchpoints)(int on, void *context);
    void (*pc_changed)(void *context);             // drives only
    void (*get_line_cycle)(unsigned int *line, unsigned int *cycle, double *position);
    void *context;
};

// One register for the register window: all nodes are one allocation.
struct MonitorRegister {
    const char *name;
    int value;
    int size;          // bits: 8 or 16
    int show_as_flags; // 1 for the bit-by-bit flags entry
    MonitorRegister *next;
};

// One row of an opcode table.
struct MonOpcodeRow {
    const char *mnemonic;
    int mode;
};

// The disassembler, assembler and registers of one CPU family.
struct MonitorCpuType {
    int type_id; // 0 6502, 1 Z80
    int (*mode_length)(int mode, uint8_t byte0, uint8_t byte1);
    // byte3 is the opcode of the Z80's DD CB d op and FD CB d op forms.
    const MonOpcodeRow *(*opcode_info)(uint8_t byte0, uint8_t byte1, uint8_t byte2, uint8_t byte3);
    int (*assemble)(const char *mnemonic, int operand);
    int (*get_register)(int memspace, int id);
    void (*set_register)(int memspace, int id, int value);
    void (*print_registers)(int memspace);
    MonitorRegister *(*get_register_list)(int memspace);
    void (*set_register_list)(MonitorRegister *list, int memspace);
};

enum { MON_CPU_6502 = 0, MON_CPU_Z80 = 1 };

// A list of checkpoints of one memory space (the monitor's own record).
struct MonCheckpointNode;

// Set from the interrupt-signal handler while the monitor runs: stop the
// current long output. The monitor clears it at every command line.
extern volatile sig_atomic_t mon_abort_flag;

void mon_shutdown(void);
// Only stores the flag, so it is safe in a signal handler.
void mon_set_abort(void);

// --- CPU hooks
extern int mon_mask[MON_NUM_MEMSPACES];
// The memory space of the CPU that calls the hooks or mon_enter.
extern int mon_trap_memspace;
// The execution checkpoints of each memory space.
extern MonCheckpointNode *mon_exec_checkpoints[MON_NUM_MEMSPACES];

// Whether the monitor changed that CPU's exported registers since the last
// call; clears the flag.
int mon_take_register_changed(int memspace);
// Non-zero when a checkpoint at address stops the CPU (then mon_enter).
int mon_checkpoints_hit(int memspace, uint16_t address, MonCheckpointNode *list);
// Runs the monitor's command loop for mon_trap_memspace.
void mon_enter(void);
void mon_step_tick(uint16_t address);
void mon_step_note_interrupt(void);
void mon_watch_check(uint16_t address);
// Queues mon_enter as a trap of the main CPU.
void mon_request_entry(void);

// --- watch notes of the memory map's watch tables
void mon_watch_note_load(uint16_t address, int memspace);
void mon_watch_note_store(uint16_t address, int memspace);

// --- set-up

// Starts the monitor with the main CPU, the four drive CPUs (null where a
// drive has none) and a null-ended list of CPU types.
void mon_init(MonitorInterface *main_interface, MonitorInterface *drive_interfaces[4],
              MonitorCpuType **cpu_types);
void mon_cputype_6502_setup(MonitorCpuType *type);
void mon_cputype_z80_setup(MonitorCpuType *type);
// A new record for the caller to fill (cleared).
MonitorInterface *mon_interface_new(void);
// Appends a row to *list (start with a null list).
void mon_ioarea_list_add(MonitorIoArea **list, const char *name, uint16_t start, uint16_t end);

int mon_memspace_of_drive(int drive);
int mon_drive_of_memspace(int memspace);

// --- start-up, called by the program's main routine
// Registers "-monitor": the monitor opens before the first instruction.
int mon_cmdline_options_init(void);
// Just before the main CPU loop: arms the entry "-monitor" asked for.
void mon_startup(void);
