/* The 6525 TPI of the IEEE-488 cartridge. */
#pragma once

struct MachineContext;
struct TpiContext;

// Creates the TPI and stores it in the machine context's TPI field.
void tpi_ieee488_setup_context(MachineContext *machine);
void tpi_ieee488_init(TpiContext *tpi);
void tpi_reset(TpiContext *tpi);
void tpi_shutdown(TpiContext *tpi);
