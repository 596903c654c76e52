/* Pieces the memory map's source files share; not for other modules. */
#pragma once

#include "machine/c128mem.h"

// The monitor's watch tables: every entry notes the access, then goes
// through the tables of the current configuration.
extern MemReadFunc c128mem_watch_read_tab[C128MEM_TABLE_ENTRIES];
extern MemStoreFunc c128mem_watch_store_tab[C128MEM_TABLE_ENTRIES];

// The steps of building the tables, in the order they run.
void c128mem_build_limit_tables(void);
void c128mem_build_watch_tables(void);
void c128mem_build_config_tables(void);
void c128mem_build_c64_ram_tables(void);
void c128mem_build_c64_io_pages(void);
