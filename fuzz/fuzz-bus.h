/*
 * A program of serial-bus operations on one unit, as the KERNAL would send
 * them (LISTEN with OPEN and the name, UNLISTEN, TALK and reads, CLOSE),
 * shared by the targets that drive a disk drive through the bus.
 *
 * The input is a list of operations, each a code byte, a length byte and
 * that many bytes: the code's bits 0-2 are the kind, bits 4-7 the channel
 * (15 is taken as 14 where a file channel is meant).
 *   0 command: the bytes on channel 15, then the reply read
 *   1 load: open with the bytes as name, read to the end (bounded), close
 *   2 save: the first byte n, the next n bytes the name, the rest the data;
 *     open, write, close
 *   3 open with the bytes as name, left open
 *   4 read up to 16 times the first byte's value of bytes
 *   5 write the bytes (on channel 15: a command)
 *   6 close
 *   7 the target's own operation
 * At most 24 operations run; at the end every channel is closed. The
 * program traps when the error channel never ends.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct BusProgram {
    unsigned int unit = 8;
    void (*own_operation)(void *context) = nullptr; // kind 7
    void *context = nullptr;
    std::string *received = nullptr; // when set, every byte read is appended
};

void bus_run(const BusProgram &program, const uint8_t *data, size_t size);

// One operation of such a program, its bytes an exact-size copy (so any read
// past them is seen).
struct Operation {
    unsigned int kind;    // 0-7
    unsigned int channel; // 0-15
    std::vector<uint8_t> bytes;
    const uint8_t *data() const { return bytes.empty() ? nullptr : bytes.data(); }
    unsigned int size() const { return static_cast<unsigned int>(bytes.size()); }
    unsigned int file_channel() const { return channel > 14 ? 14 : channel; }
};
// The next operation from data at *at (moved past it); false at the end of
// the input or after the 24th.
bool next_operation(const uint8_t *data, size_t size, size_t *at, unsigned int *count, Operation *op);

// The bytes of the program's operations (names, commands, data) one after
// the other, as bus_run takes them: what the program itself could put on the
// drive.
std::string bus_payloads(const uint8_t *data, size_t size);

} // namespace fuzz
