/*
 * KERNAL traps: a KERNAL routine replaced by emulator code.
 *
 * Installing a trap puts a BRK (0x00) over the first byte of the routine's
 * entry, after checking that the ROM holds the expected instruction there.
 * When the 8502 executes a BRK in the KERNAL area it asks traps_handler()
 * first. The setting "VirtualDevices" switches every trap in and out at once.
 */
#pragma once

#include <cstdint>

// One ROM patch. The rows are static tables of their owners (serial bus,
// tape); the trap list only points at them.
struct KernalTrap {
    const char *name;        // for messages, e.g. "SerialListen"
    uint16_t address;        // the trapped ROM address
    uint16_t resume_address; // where the CPU goes on after a handled trap
    uint8_t check[3];        // the ROM bytes expected at address .. address + 2
    // non-zero: handled, go on at resume_address; 0: run the covered instruction
    int (*handler)(void);
    uint8_t (*rom_read)(uint16_t address);
    void (*rom_store)(uint16_t address, uint8_t value);
};

// --- settings and options
int traps_resources_init(void);
int traps_cmdline_options_init(void);
// The setter of "VirtualDevices": any non-zero value enables the traps.
int traps_set_enabled(int value, void *param);

// --- life cycle
void traps_init(void);
// Frees the list; accepts a module that was never initialised.
void traps_shutdown(void);

// --- the trap list
int traps_add(const KernalTrap *trap);
int traps_remove(const KernalTrap *trap);
int traps_install_one(const KernalTrap *trap);
int traps_uninstall_one(const KernalTrap *trap);
// One warning for all traps in the list that are not installed (their ROM
// bytes did not match), while traps are enabled; the number of them.
int traps_report_not_installed(void);
// 1 while traps are enabled and a trap of that name is installed (the
// KERNAL in use takes it), else 0.
int traps_name_installed(const char *name);

// The dispatcher the CPU loop calls on a BRK in the KERNAL area, with the
// registers exported to maincpu_regs. -1: no trap here, take the BRK;
// 0: handled, maincpu_regs holds the state to resume with; otherwise the
// three bytes the BRK covers (opcode | operand1 << 8 | operand2 << 16), to be
// executed in its place.
int traps_handler(void);
