/*
 * The emulated-device protocol: bus events for a unit that is not a real
 * drive become calls of the unit's handlers in the serial device table. The
 * file name that follows an OPEN is collected byte by byte and handed over
 * at UNLISTEN; channels go closed -> opening -> open.
 */
#pragma once

#include <cstdint>

#include "serial/serial.h"

// The collected file name is cut at this length.
constexpr unsigned int FSDRIVE_NAME_MAX = 255;

void fsdrive_init(void);
void fsdrive_reset(void);

void fsdrive_open(unsigned int device, unsigned int secondary, SerialStatusFn st);
void fsdrive_close(unsigned int device, unsigned int secondary, SerialStatusFn st);
void fsdrive_listentalk(unsigned int device, unsigned int secondary, SerialStatusFn st);
void fsdrive_unlisten(unsigned int device, unsigned int secondary, SerialStatusFn st);
void fsdrive_write(unsigned int device, unsigned int secondary, uint8_t data, SerialStatusFn st);
uint8_t fsdrive_read(unsigned int device, unsigned int secondary, SerialStatusFn st);
