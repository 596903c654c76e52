/*
 * CIA2 at $DD00-$DDFF on the NMI line: the VIC-IIe's video bank and the
 * serial (IEC) bus on port A, the user port (printer, parallel cable,
 * RS-232) on PA2 and port B. Also the RESTORE key, the other source on the
 * NMI line, and the light-pen trigger from keyboard column 4.
 */
#pragma once

#include <cstdint>

struct CiaContext;

// Creates CIA2's context (before the settings exist); CIA2 keeps it until
// cia2_shutdown.
void cia2_setup_context(void);
CiaContext *cia2_get_context(void);
// With the main alarm context, interrupt status and clock guard.
void cia2_init(void);
// cia_shutdown of the context; null-safe, CIA2 then reads as an open bus.
void cia2_shutdown(void);

uint8_t cia2_read(uint16_t address);
// The user-port Digimax sees the store first.
void cia2_store(uint16_t address, uint8_t value);
// Without side effects (the monitor, the screen address).
uint8_t cia2_peek(uint16_t address);

// The RS-232 receive side: a FLAG edge and a byte into the serial register.
void cia2_set_flag(void);
void cia2_set_sdr(uint8_t value);
// Hands the two above to the user-port RS-232.
void cia2_rsuser_init(void);

// The video bank port A selects (0-3).
int cia2_vic_bank(void);

// --- RESTORE key and light pen

// Registers "RestoreKEY" on the main interrupt status and installs the
// keyboard's RESTORE and matrix hooks.
void restore_key_init(void);
// Pressed 1, released 0: the key's NMI line at the main clock.
void restore_key_set(int pressed);
// A newly published key matrix: the first key closed in column 4 triggers
// the light pen.
void lightpen_keyboard_hook(const uint32_t *latched_matrix);
