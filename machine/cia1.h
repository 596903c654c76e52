/*
 * CIA1 at $DC00-$DCFF: the keyboard matrix with the C128's extra lines
 * K0-K2, the two joystick ports, the light-pen edge on port B bit 4, the IRQ
 * line, and the fast serial (burst) link to the 1570/1571/1573/1581 drives.
 */
#pragma once

#include <array>
#include <cstdint>

struct CiaContext;

// Creates CIA1's context (before the settings exist); CIA1 keeps it until
// cia1_shutdown.
void cia1_setup_context(void);
CiaContext *cia1_get_context(void);
// With the main alarm context, interrupt status and clock guard.
void cia1_init(void);
// cia_shutdown of the context; null-safe, CIA1 then reads as an open bus.
void cia1_shutdown(void);

uint8_t cia1_read(uint16_t address);
void cia1_store(uint16_t address, uint8_t value);
// Without side effects (the monitor).
uint8_t cia1_peek(uint16_t address);

// The last value stored to the VIC-IIe's $D02F: bit k at 0 selects K line k.
void cia1_set_extended_keyboard_mask(uint8_t value);

// Bus write cycles of each 6502 opcode: how far back a store of the
// current opcode lies for the VIC-IIe's catch-up.
extern const std::array<uint8_t, 256> opcode_write_cycles;

// --- fast serial link

// The computer's line an input, every drive's an output.
void fastserial_init(void);
// The fast serial link's direction from MMU MCR bit 3 (the value AND 8):
// non-zero output, 0 input.
void fastserial_set_direction(int direction);
// A drive's own direction line (drive 0-3 for units 8-11), non-zero output.
void fastserial_drive_enable(int flag, int drive);
// A byte CIA1 shifted out: to every enabled 1570/1571/1573/1581 while the
// computer's line is an output.
void fastserial_send_byte(uint8_t value);
// A byte a drive's CIA shifted out: into CIA1 while that drive's line is
// an output.
void fastserial_receive_byte(uint8_t value, int drive);
