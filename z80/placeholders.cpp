/*
 * Placeholder of the Z80 until it exists: with no Z80 to run, every
 * hand-over gives the bus straight back to the 8502.
 */
#include "z80/z80.h"
#include "z80/z80mem.h"

static void (*run_hook)(void);

void z80_loop(InterruptStatus *status, AlarmContext *alarms)
{
    (void)status;
    (void)alarms;
    if (run_hook) {
        run_hook();
    }
}

void z80_placeholder_set_run_hook(void (*hook)(void)) { run_hook = hook; }

// --- the Z80 memory map: only the BIOS image (filled by the ROM loading)
// and the configuration number

uint8_t z80_bios_rom[0x1000];
static int z80mem_config;

uint8_t z80mem_bios_read(uint16_t address) { return z80_bios_rom[address & 0x0fff]; }
void z80mem_bios_store(uint16_t address, uint8_t value) { z80_bios_rom[address & 0x0fff] = value; }

void z80mem_config_set(int config) { z80mem_config = config; }
int z80mem_placeholder_config(void) { return z80mem_config; }

int z80mem_resources_register(void) { return 0; }
int z80mem_cmdline_options_register(void) { return 0; }
int z80mem_init(void)
{
    z80mem_initialize();
    return 0;
}
void z80mem_initialize(void) { z80mem_config = 0; }

// With no Z80 running there is nothing to end.
void z80_return_to_8502(void) {}
