/*
 * Placeholder of the VDC until the chip exists.
 */
#include "video/vdc.h"
#include "video/video.h"

// --- VDC: no registers yet; its 64 KB of memory is kept so the monitor's
// bank "vdc" reaches something of its own.

static uint8_t placeholder_vdc_ram[0x10000];

uint8_t vdc_read(uint16_t address)
{
    (void)address;
    return 0xff;
}

void vdc_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
}

uint8_t vdc_ram_read(uint16_t address) { return placeholder_vdc_ram[address]; }
void vdc_ram_write(uint16_t address, uint8_t value) { placeholder_vdc_ram[address] = value; }

// --- VDC lifecycle
static VideoCanvas placeholder_vdc_canvas;
int vdc_resources_init(void) { return 0; }
int vdc_cmdline_options_init(void) { return 0; }
VideoCanvas *vdc_init(void) { return &placeholder_vdc_canvas; }
void vdc_reset(void) {}
void vdc_shutdown(void) {}
