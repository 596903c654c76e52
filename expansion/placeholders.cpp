/* Placeholders of the expansions and peripherals until they exist. */
#include "expansion/printer.h"

void printer_shutdown(void) {}
