/* RS-232 on the user port: CIA2's port B handshake, PA2 and the FLAG line. */
#pragma once

#include <cstdint>

// Non-zero while "RsUserEnable" is on.
extern int rsuser_enabled;

// Keeps the functions that raise CIA2's FLAG and put a received byte into
// its serial data register.
void rsuser_init(long cycles_per_second, void (*set_flag)(void), void (*set_sdr)(uint8_t value));
// CIA2 port B output (handshake bits 1 and 2).
void rsuser_write_ctrl(uint8_t value);
// The transmit bit: CIA2 port A bit 2 as value AND 4.
void rsuser_write_txd(uint8_t bit);
// The input bits of CIA2 port B.
uint8_t rsuser_read_ctrl(void);
// A byte CIA1 shifted out of its serial port.
void rsuser_send_sdr_byte(uint8_t value);

int rsuser_resources_init(void);
int rsuser_cmdline_options_init(void);
void rsuser_reset(void);
