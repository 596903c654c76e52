/* Printers on the serial bus and the user port. */
#pragma once

#include <cstdint>

void printer_shutdown(void);

// The user-port printer: the data byte on CIA2 port B, the strobe on PA2.
void printer_userport_write_data(uint8_t value);
// A falling line prints the latched byte.
void printer_userport_write_strobe(int line);

int printer_resources_init(void);
void printer_resources_shutdown(void);
int printer_cmdline_options_init(void);
void printer_init(void);
void printer_reset(void);

// The serial printers (units 4 and 5) and the user-port printer.
int printer_serial_resources_init(void);
int printer_serial_cmdline_options_init(void);
void printer_serial_init(void);
// Attaches the enabled serial printers to units 4 and 5; negative on failure.
int printer_serial_attach_enabled(void);
int printer_userport_resources_init(void);
int printer_userport_cmdline_options_init(void);
