/*
 * Real drives on a PC-to-IEC cable through the opencbm library, loaded at
 * run time. A unit whose device type is a real drive gets every bus event
 * here; without the library the unit cannot become one.
 */
#pragma once

#include <cstdint>

#include "serial/serial.h"

void realdevice_init(void);
// 0 once the cable's driver is open; -1 with a message when the library or
// the driver is missing.
int realdevice_enable(void);
void realdevice_disable(void);
void realdevice_reset(void);

void realdevice_open(unsigned int device, unsigned int secondary, SerialStatusFn st);
void realdevice_close(unsigned int device, unsigned int secondary, SerialStatusFn st);
void realdevice_listen(unsigned int device, unsigned int secondary, SerialStatusFn st);
void realdevice_talk(unsigned int device, unsigned int secondary, SerialStatusFn st);
void realdevice_unlisten(SerialStatusFn st);
void realdevice_untalk(SerialStatusFn st);
void realdevice_write(uint8_t data, SerialStatusFn st);
uint8_t realdevice_read(SerialStatusFn st);
