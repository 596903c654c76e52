/*
 * The IEEE-488 trap level: the emulated IEEE-488 bus hands bytes under ATN,
 * data bytes from the computer and requests for data bytes to the handlers
 * of the serial device table. Reads look one byte ahead, since the IEEE-488
 * handshake must know whether a byte is the last before it is taken.
 *
 * Results: the status byte ($40 EOI, $80 not present, $83 not present with
 * time-out) in the low 8 bits, the current LISTEN/TALK byte in the high 8.
 */
#pragma once

#include <cstdint>

int ieee488_parallel_attention(uint8_t data);
int ieee488_parallel_send_byte(uint8_t data);
// keep = 1: the byte is presented and stays the look-ahead; 0: it is taken.
int ieee488_parallel_receive_byte(uint8_t *data, int keep);

// Back to no device addressed and no name collected, as after the bus's
// interface clear at reset.
void ieee488_parallel_reset(void);

void ieee488_set_attention_callback(void (*callback)(void));
void ieee488_set_eof_callback(void (*callback)(void));
