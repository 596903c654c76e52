/*
 * Placeholders of the expansions and peripherals until they exist.
 *
 * --- I/O1/I/O2        devices off; accesses go to the test seam
 */
#include <cstdint>
#include <cstring>

#include "expansion/c64_256k.h"
#include "expansion/digimax.h"
#include "expansion/placeholders.h"
#include "expansion/tfe.h"
#include "machine/c128-sound.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "video/vicii.h"

// --- lifecycle: nothing to register, set up or free yet

int digimax_resources_init(void) { return 0; }
int digimax_cmdline_options_init(void) { return 0; }

int tfe_resources_init(void) { return 0; }
int tfe_cmdline_options_init(void) { return 0; }
void tfe_init(void) {}
void tfe_shutdown(void) {}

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


int digimax_enabled = 0;
int digimax_address = 0xde00;
uint8_t digimax_read(uint16_t reg) { return hook_read("digimax_read", reg); }
void digimax_store(uint16_t reg, uint8_t value) { hook_store("digimax_store", reg, value); }

// The sound side of the Digimax: four DAC bytes and the copies of what was
// written to them.
static uint8_t digimax_dac[4];
static uint8_t digimax_regs[4];

void digimax_sound_chip_init(SidEngineState *state)
{
    (void)state;
    memset(digimax_dac, 0, sizeof(digimax_dac));
}

void digimax_sound_chip_reset(SidEngineState *state)
{
    digimax_sound_chip_init(state);
    memset(digimax_regs, 0, sizeof(digimax_regs));
}

void digimax_sound_chip_store(SidEngineState *state, uint16_t reg, uint8_t value)
{
    (void)state;
    digimax_dac[reg & 3] = value;
    digimax_regs[reg & 3] = value;
}

uint8_t digimax_sound_chip_read(SidEngineState *state, uint16_t reg)
{
    (void)state;
    return digimax_regs[reg & 3];
}

void digimax_sound_mix(SidEngineState *state, int16_t *pbuf, int frames, int interleave, int *delta_t)
{
    (void)state;
    (void)delta_t;
    if (!digimax_enabled || machine_sound_engine_is_resid()) {
        return;
    }
    int add = 64 * (digimax_dac[0] + digimax_dac[1] + digimax_dac[2] + digimax_dac[3]);
    for (int i = 0; i < frames; i++) {
        int v = pbuf[i * interleave] + add;
        pbuf[i * interleave] = static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v);
    }
}

int tfe_enabled = 0;
int tfe_as_rr_net = 0;
uint8_t tfe_read(uint16_t reg) { return hook_read("tfe_read", reg); }
void tfe_store(uint16_t reg, uint8_t value) { hook_store("tfe_store", reg, value); }

int c64_256k_enabled = 0;
int c64_256k_start = 0xdf80;

// --- user port: the Digimax's DAC; off, so each call only reaches the test seam.

void digimax_userport_store(uint16_t address, uint8_t value) { hook_store("digimax_userport_store", address, value); }
