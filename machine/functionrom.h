/*
 * The C128's function ROMs: the internal one in the socket on the board
 * (32 KB, seen at $8000-$FFFF) and the external one on the expansion port
 * (16 KB, seen at $8000-$BFFF), each switched in by the MMU's configuration
 * register and loaded from a file the user names.
 */
#pragma once

#include <cstdint>

constexpr int FUNCTIONROM_INTERNAL_SIZE = 0x8000;
constexpr int FUNCTIONROM_EXTERNAL_SIZE = 0x4000;

extern uint8_t functionrom_internal[FUNCTIONROM_INTERNAL_SIZE];
extern uint8_t functionrom_external[FUNCTIONROM_EXTERNAL_SIZE];

// Page functions of the memory map.
uint8_t functionrom_internal_read(uint16_t address); // at address AND $7FFF
uint8_t functionrom_external_read(uint16_t address); // at address AND $3FFF

// While enabled: load the named file (an empty name keeps the image);
// disabled: clear the image. 0 or -1.
int functionrom_load_internal(void);
int functionrom_load_external(void);

// "InternalFunctionName", "ExternalFunctionName", "InternalFunctionROM",
// "ExternalFunctionROM" and their options.
int functionrom_resources_register(void);
void functionrom_resources_shutdown(void);
int functionrom_cmdline_options_register(void);

int functionrom_set_internal_name(const char *name, void *param);
int functionrom_set_external_name(const char *name, void *param);
int functionrom_set_internal_enabled(int value, void *param);
int functionrom_set_external_enabled(int value, void *param);
