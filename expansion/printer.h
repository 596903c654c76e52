/*
 * Printers: three slots (serial units 4 and 5, the user-port printer), each
 * with a driver that interprets the byte stream ("ascii", "mps803", "nl10")
 * and an output that receives what the driver makes ("text", "graphics").
 */
#pragma once

#include <cstdint>

struct Palette;

constexpr int PRINTER_SLOTS = 3;
constexpr int PRINTER_SLOT_USERPORT = 2;

// What a driver tells its output when it opens it.
struct PrinterOutputParams {
    unsigned int width;  // dots of the longest line
    unsigned int height; // dot rows of a page
    unsigned int dpi_x;
    unsigned int dpi_y;
    Palette *palette;    // entry 0 the dot, entry 1 the paper; null for none
};

struct PrinterDriver {
    const char *name; // compared exactly
    int (*open)(unsigned int slot, unsigned int secondary);
    int (*close)(unsigned int slot, unsigned int secondary);
    int (*putc)(unsigned int slot, unsigned int secondary, uint8_t byte);
    int (*getc)(unsigned int slot, unsigned int secondary, uint8_t *byte);
    int (*flush)(unsigned int slot, unsigned int secondary);
    int (*formfeed)(unsigned int slot);
};

struct PrinterOutput {
    const char *name;
    int (*open)(unsigned int slot, PrinterOutputParams *params);
    int (*close)(unsigned int slot);
    int (*putc)(unsigned int slot, uint8_t byte);
    int (*getc)(unsigned int slot, uint8_t *byte);
    int (*flush)(unsigned int slot);
};

// --- life cycle (the machine layer)
int printer_resources_init(void);
void printer_resources_shutdown(void);
int printer_cmdline_options_init(void);
void printer_init(void);
void printer_reset(void);
void printer_shutdown(void);

// --- registry and selection
void printer_driver_register(const PrinterDriver *driver);
void printer_output_register(const PrinterOutput *output);
// Setters of "Printer4Driver" .. "PrinterUserportOutput"; the slot is the
// parameter. -1 for a name not registered (compared case-sensitively).
int printer_driver_select(const char *name, void *param);
int printer_output_select(const char *name, void *param);

// --- dispatch to the slot's driver and output
int printer_driver_open(unsigned int slot, unsigned int secondary);
int printer_driver_close(unsigned int slot, unsigned int secondary);
int printer_driver_putc(unsigned int slot, unsigned int secondary, uint8_t byte);
int printer_driver_flush(unsigned int slot, unsigned int secondary);
int printer_driver_formfeed(unsigned int slot);
int printer_output_open(unsigned int slot, PrinterOutputParams *params);
int printer_output_close(unsigned int slot);
int printer_output_putc(unsigned int slot, uint8_t byte);
int printer_output_getc(unsigned int slot, uint8_t *byte);
int printer_output_flush(unsigned int slot);

// The user interface's form feed of a slot.
int printer_formfeed(unsigned int slot);

// --- the serial printers (units 4 and 5)
int printer_serial_resources_init(void);
int printer_serial_cmdline_options_init(void);
void printer_serial_init(void);
// Attaches the enabled serial printers to units 4 and 5; negative on failure.
int printer_serial_attach_enabled(void);
// 0 for unit 4, 1 for unit 5; -1 outside.
int printer_serial_attach(unsigned int index);
// Flushes and closes an open printer, then frees its unit.
int printer_serial_detach(unsigned int index);

// --- the user-port printer: the data byte on CIA2 port B, the strobe on PA2
int printer_userport_resources_init(void);
int printer_userport_cmdline_options_init(void);
void printer_userport_write_data(uint8_t value);
// A line going from non-zero to 0 prints the latched byte.
void printer_userport_write_strobe(int line);
void printer_userport_set_busy_callback(void (*callback)(int value));
// For tests: the latched byte and the last strobe value.
uint8_t printer_userport_data(void);
int printer_userport_strobe(void);
