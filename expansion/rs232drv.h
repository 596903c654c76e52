/*
 * The host side of RS-232: four named serial devices ("RsDevice1" to
 * "RsDevice4") that the ACIA cartridge and the user-port RS-232 open by
 * number. A name is one of
 *   "ipaddr:port"        a TCP connection to a dotted IPv4 address
 *   "|program arg ..."   a pipe to a program started with those words
 *                        (split at blanks, quotes group; never a shell)
 *   "/path" or "./path"  a serial port (/dev/tty*, raw 8N1), another
 *                        character device, or a file that takes the output
 * Nothing ever blocks the emulation: reads poll, a TCP connect completes in
 * the background, and what the host cannot take at once waits in a bounded
 * buffer.
 */
#pragma once

#include <cstdint>

enum {
    RS232_NUM_DEVICES = 4,
    RS232_DEFAULT_PORT = 25232,
    RS232_TX_BUFFER = 4096, // bytes held for a peer that does not take them yet
};

int rs232drv_resources_init(void);
void rs232drv_resources_shutdown(void);
int rs232drv_cmdline_options_init(void);
void rs232drv_init(void);
void rs232drv_reset(void);

// Device number 0-3 to a descriptor, or -1 (logged).
int rs232drv_open(int device);
void rs232drv_close(int fd);
// 0 or -1 (logged).
int rs232drv_putc(int fd, uint8_t b);
// 1 a byte was read, 0 none waiting, -1 error or the peer closed (logged).
int rs232drv_getc(int fd, uint8_t *b);

// Bytes waiting in a descriptor's send buffer (0 for one not in use).
int rs232drv_pending_output(int fd);
