/*
 * Placeholder of the VIC-IIe until the chip exists: registration succeeds,
 * no register answers, the bus floats high.
 */
#include "video/vicii.h"
#include "video/video.h"

// --- VIC-IIe clock scaling: 1 MHz until the chip exists to switch modes;
// the chip sets the stretch of 2 at its init.

int vicii_fast_mode = 0;
uint32_t vicii_clock_stretch = 1;
uint32_t vicii_last_scaled_clk = 0;
uint32_t vicii_scale_remainder = 0;

// --- VIC-IIe registers and bus: until the chip exists no register answers
// and the bus floats high; what the memory map tells it is kept for tests.

static uint8_t placeholder_bus_value = 0xff;
ViciiPlaceholderState vicii_placeholder_state = {0xffff, 0xffff, nullptr, 0, 0, 0, 0};

uint8_t vicii_read(uint16_t address)
{
    (void)address;
    return placeholder_bus_value;
}

void vicii_store(uint16_t address, uint8_t value)
{
    (void)address;
    (void)value;
}

uint8_t vicii_peek(uint16_t address)
{
    (void)address;
    return placeholder_bus_value;
}

uint8_t vicii_phi1_bus_value(void) { return placeholder_bus_value; }
uint8_t vicii_phi1_bus_value_synced(void) { return placeholder_bus_value; }

void vicii_set_char_rom_window(uint16_t mask, uint16_t value)
{
    vicii_placeholder_state.char_rom_mask = mask;
    vicii_placeholder_state.char_rom_value = value;
}

void vicii_set_ram_base(uint8_t *bank) { vicii_placeholder_state.ram_base = bank; }
void vicii_set_video_bank(int bank) { vicii_placeholder_state.video_bank = bank; }
void vicii_refresh_memory_pointers(void) { vicii_placeholder_state.refreshes++; }

void vicii_trigger_light_pen(uint32_t clock)
{
    vicii_placeholder_state.light_pen_triggers++;
    vicii_placeholder_state.light_pen_clk = clock;
}
void vicii_placeholder_set_bus_value(uint8_t value) { placeholder_bus_value = value; }

// --- catching up: nothing to run until the chip exists

int vicii_run_pending_alarms(int offset)
{
    (void)offset;
    return 0;
}

void vicii_run_pending_alarms_for_write(void) {}

// --- chip lifecycle: no raster yet, so each chip's canvas is an empty record
// that nothing draws into.

static VideoCanvas placeholder_vicii_canvas;

int vicii_resources_init(void) { return 0; }
int vicii_cmdline_options_init(void) { return 0; }

VideoCanvas *vicii_init(int kind)
{
    (void)kind;
    return &placeholder_vicii_canvas;
}

void vicii_reset(void) {}

void vicii_shutdown(void) {}
