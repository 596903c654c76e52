/* The C128 memory map: RAM, ROM and I/O page tables per memory configuration. */
#pragma once

// Fills the 128 KB of RAM with the power-up pattern.
void c128mem_powerup(void);
// Rebuilds every page table and resets the MMU and the processor port.
void c128mem_initialize_memory(void);
