/* Printers on the serial bus and the user port. */
#pragma once

#include <cstdint>

void printer_shutdown(void);

// The user-port printer: the data byte on CIA2 port B, the strobe on PA2.
void printer_userport_write_data(uint8_t value);
// A falling line prints the latched byte.
void printer_userport_write_strobe(int line);
