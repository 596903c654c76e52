/*
 * Placeholders of the expansions and peripherals until they exist.
 *
 * --- I/O1/I/O2        devices off; accesses go to the test seam
 */
#include <cstdint>
#include <cstring>

#include "expansion/acia.h"
#include "expansion/c64_256k.h"
#include "expansion/placeholders.h"
#include "expansion/rs232drv.h"
#include "expansion/rsuser.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "video/vicii.h"

// --- lifecycle: nothing to register, set up or free yet

int acia_resources_init(void) { return 0; }
int acia_mode_resources_init(void) { return 0; }
int acia_cmdline_options_init(void) { return 0; }
void acia_init(void) {}
void acia_reset(void) {}

int rs232drv_resources_init(void) { return 0; }
void rs232drv_resources_shutdown(void) {}
int rs232drv_cmdline_options_init(void) { return 0; }
void rs232drv_init(void) {}
void rs232drv_reset(void) {}

int rsuser_resources_init(void) { return 0; }
int rsuser_cmdline_options_init(void) { return 0; }
void rsuser_reset(void) {}



// --- I/O1/I/O2 devices: nothing is enabled until the devices and their
// settings exist; the handlers pass accesses to the test seam's hooks.

static ExpansionPlaceholderRead io_read_hook;
static ExpansionPlaceholderStore io_store_hook;

void expansion_placeholder_set_io_hooks(ExpansionPlaceholderRead read, ExpansionPlaceholderStore store)
{
    io_read_hook = read;
    io_store_hook = store;
}

static uint8_t hook_read(const char *handler, uint16_t address)
{
    return io_read_hook ? io_read_hook(handler, address) : 0;
}

static void hook_store(const char *handler, uint16_t address, uint8_t value)
{
    if (io_store_hook) {
        io_store_hook(handler, address, value);
    }
}


int acia_de_enabled = 0;
uint8_t acia_read(uint16_t reg) { return hook_read("acia_read", reg); }
void acia_store(uint16_t reg, uint8_t value) { hook_store("acia_store", reg, value); }

int c64_256k_enabled = 0;
int c64_256k_start = 0xdf80;

// --- user port: RS-232; off, so each
// call only reaches the test seam. The port reads give no device: all high.

int rsuser_enabled = 0;

void rsuser_init(long cycles_per_second, void (*set_flag)(void), void (*set_sdr)(uint8_t value))
{
    (void)cycles_per_second;
    (void)set_flag;
    (void)set_sdr;
}

void rsuser_write_ctrl(uint8_t value) { hook_store("rsuser_write_ctrl", 0, value); }
void rsuser_write_txd(uint8_t bit) { hook_store("rsuser_write_txd", 0, bit); }
uint8_t rsuser_read_ctrl(void) { return 0xff; }
void rsuser_send_sdr_byte(uint8_t value) { hook_store("rsuser_send_sdr_byte", 0, value); }

