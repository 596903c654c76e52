/*
 * The printers inside a fuzz target: a counting output ("sink") that takes
 * what a driver sends and checks that every dot row is as long as the
 * driver's line, and the drivers of a slot put back to a printer just
 * switched on.
 */
#pragma once

#include <cstddef>

namespace fuzz {

// Registers the sink (once); every slot's output set to it.
void printer_sink_register(void);

// The slot's driver and sink state as after switching the printer on;
// dot_rows: the driver sends rows of '*' and blanks (not the ASCII driver).
void printer_fresh(unsigned int slot, bool dot_rows);

// Bytes the sink took since the slot's printer_fresh.
size_t printer_output_bytes(unsigned int slot);

// Aborts when the slot's drivers hold a head, margin or column out of bounds.
void printer_check_bounds(unsigned int slot);

} // namespace fuzz
