/* Printers on the serial bus and the user port. */
#pragma once

void printer_shutdown(void);
