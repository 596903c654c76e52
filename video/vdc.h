/* The VDC 80-column video chip: what the memory map uses of it. */
#pragma once

#include <cstdint>

// Page $D6 in both modes: the status register and address latch at even
// addresses, the selected register at odd ones.
uint8_t vdc_read(uint16_t address);
void vdc_store(uint16_t address, uint8_t value);
// The VDC's own memory, for the monitor's bank "vdc".
uint8_t vdc_ram_read(uint16_t address);
void vdc_ram_write(uint16_t address, uint8_t value);

struct VideoCanvas;

// Lifecycle. vdc_init hands back the chip's canvas, or null when the chip
// cannot be created.
int vdc_resources_init(void);
int vdc_cmdline_options_init(void);
VideoCanvas *vdc_init(void);
void vdc_reset(void);
void vdc_shutdown(void);
