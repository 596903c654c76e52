/*
 * Host end of the RS-232 devices (Linux): a TCP connection, a file, a pipe
 * to a program, or a serial port. Every descriptor is non-blocking: a read
 * with nothing waiting and a write the host cannot take at once both return
 * at once, so the emulation never waits on a peer. A TCP connect runs in the
 * background until it succeeds, fails or passes its deadline.
 */
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

enum Rs232DevKind { RS232DEV_NONE = 0, RS232DEV_TCP = 1, RS232DEV_FILE = 2, RS232DEV_PIPE = 3, RS232DEV_TTY = 4 };

struct Rs232DevHandle {
    int kind;            // Rs232DevKind
    int in_fd;           // read side, -1 for none (a file is written only)
    int out_fd;          // write side (the same as in_fd but for a pipe)
    pid_t pid;           // the program of a pipe, 0 for none
    int connecting;      // a TCP connect still under way
    int64_t deadline_ms; // when a connect under way is given up (monotonic ms)
};

// How long a TCP connect may take before the device reports it failed.
enum { RS232DEV_CONNECT_TIMEOUT_MS = 5000 };

void rs232dev_handle_clear(Rs232DevHandle *h);
// A non-blocking connect to an IPv4 address (network order) and port. 0 with
// the connect done or under way, -1 (errno set) when it failed at once.
int rs232dev_connect(uint32_t address, uint16_t port, Rs232DevHandle *h);
// 1 connected (or not a connect at all), 0 still under way, -1 failed or
// past its deadline (errno set; the handle is left for the caller to close).
int rs232dev_connect_poll(Rs232DevHandle *h);
// A serial port (a terminal device: raw, 8 data bits, no flow control), any
// other character device read and written, or a plain file appended to.
int rs232dev_open_path(const char *path, Rs232DevHandle *h);
// Starts argv[0] (searched along PATH) with argv, never through a shell;
// its standard input takes what is written, its standard output is read.
int rs232dev_spawn(char *const *argv, Rs232DevHandle *h);
// Bytes taken (0 when the host cannot take any now), or -1 with errno set.
ssize_t rs232dev_write(Rs232DevHandle *h, const uint8_t *data, size_t length);
// 1 a byte read, 0 none waiting, -1 the peer closed (errno 0) or an error.
int rs232dev_read_byte(Rs232DevHandle *h, uint8_t *byte);
// Closes what is open; a program of a pipe is ended and waited for.
void rs232dev_close(Rs232DevHandle *h);
