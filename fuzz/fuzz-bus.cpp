/*
 * Decodes fuzz input into operations and plays them on the serial bus against one unit.
 * next_operation cuts up the input for both bus_run and bus_payloads, so the two see the same
 * operations in the same bytes. Bus turns an operation into its serial calls, and what these
 * report gathers in bus_status, one variable for the whole file. Only the read loop looks at it,
 * to find the end of a channel.
 */
#include "fuzz/fuzz-bus.h"

#include <vector>

#include "serial/serial.h"

namespace fuzz {

namespace {

const unsigned int max_operations = 24;
// 4080 bytes, as many as the largest read of kind 4 can ask for.
const size_t max_read = 16 * 255;

// The status callback gets no context, so the bits land in a global; they are ORed so that a later
// zero cannot wipe an earlier report.
int bus_status;
void store_status(uint8_t status) { bus_status |= status; }

struct Bus {
    const BusProgram &program;

    unsigned int listen() const { return 0x20 | program.unit; }
    unsigned int talk() const { return 0x40 | program.unit; }

    void open(const uint8_t *name, unsigned int length, unsigned int channel) const
    {
        serial_open(listen(), 0xf0 | channel, store_status);
        for (unsigned int i = 0; i < length; i++) {
            serial_write(listen(), 0xf0 | channel, name[i], store_status);
        }
        serial_unlisten(listen(), 0xf0 | channel, store_status);
    }

    void write(const uint8_t *bytes, unsigned int length, unsigned int channel) const
    {
        serial_listen(listen(), 0x60 | channel, store_status);
        for (unsigned int i = 0; i < length; i++) {
            serial_write(listen(), 0x60 | channel, bytes[i], store_status);
        }
        serial_unlisten(listen(), 0x60 | channel, store_status);
    }

    // Bytes up to the end or the limit; the number read.
    size_t read(unsigned int channel, size_t limit) const
    {
        serial_talk(talk(), 0x60 | channel, store_status);
        size_t n = 0;
        while (n < limit) {
            // Cleared per byte, so a status seen below belongs to this byte; the byte that comes
            // with it is still counted and kept.
            bus_status = 0;
            uint8_t byte = serial_read(talk(), 0x60 | channel, store_status);
            n++;
            if (program.received) {
                program.received->push_back(static_cast<char>(byte));
            }
            if (bus_status != 0) {
                break;
            }
        }
        serial_untalk(talk(), 0x60 | channel, store_status);
        return n;
    }

    void close(unsigned int channel) const { serial_close(listen(), 0xe0 | channel, store_status); }

    void read_error_channel() const
    {
        // A reply that ends exactly at byte 300 traps too, as read returns 300 for it.
        if (read(15, 300) >= 300) {
            __builtin_trap(); // the channel never ends
        }
    }
};

} // namespace

bool next_operation(const uint8_t *data, size_t size, size_t *at, unsigned int *count, Operation *op)
{
    if (*count >= max_operations || *at + 2 > size) {
        return false;
    }
    // Bit 3 is ignored: 0x2a is kind 2 on channel 2.
    op->kind = data[*at] & 7;
    op->channel = data[*at] >> 4;
    size_t length = data[*at + 1];
    *at += 2;
    // A length past the end is cut, so the last operation still runs: 200 with 5 bytes left gives
    // 5.
    if (length > size - *at) {
        length = size - *at;
    }
    op->bytes.assign(data + *at, data + *at + length);
    *at += length;
    ++*count;
    return true;
}

void bus_run(const BusProgram &program, const uint8_t *data, size_t size)
{
    const Bus bus{program};
    size_t at = 0;
    unsigned int count = 0;
    Operation op;
    while (next_operation(data, size, &at, &count, &op)) {
        const unsigned int kind = op.kind;
        const unsigned int channel = op.channel;
        const uint8_t *p = op.data();
        const unsigned int n = op.size();
        const unsigned int file_channel = op.file_channel();
        bus_status = 0;
        switch (kind) {
        case 0:
            if (n > 0) {
                bus.open(p, n, 15);
            }
            bus.read_error_channel();
            break;
        case 1:
            if (n > 0) {
                bus.open(p, n, file_channel);
                bus.read(file_channel, max_read);
            }
            bus.close(file_channel);
            break;
        case 2: {
            unsigned int name_length = n > 0 ? p[0] : 0;
            // A name length beyond the bytes left takes them all and leaves no data: 200 in a
            // 10-byte operation gives a 9-byte name. With a first byte of 0 nothing is opened,
            // only closed.
            if (n == 0 || name_length > n - 1) {
                name_length = n > 0 ? n - 1 : 0;
            }
            if (name_length > 0) {
                bus.open(p + 1, name_length, file_channel);
                bus.write(p + 1 + name_length, n - 1 - name_length, file_channel);
            }
            bus.close(file_channel);
            break;
        }
        case 3:
            if (n > 0) {
                bus.open(p, n, channel);
            }
            break;
        case 4:
            // No bytes means one byte read; a first byte of 0 sends just TALK and UNTALK.
            bus.read(channel, n > 0 ? 16u * p[0] : 1u);
            break;
        case 5:
            if (n > 0) {
                bus.write(p, n, channel);
            }
            break;
        case 6:
            bus.close(channel);
            break;
        default:
            if (program.own_operation) {
                program.own_operation(program.context);
            } else {
                bus.read_error_channel();
            }
            break;
        }
    }
    // Kind 3 leaves channels open; closing all 16 keeps them from reaching the next input.
    for (unsigned int channel = 0; channel < 16; channel++) {
        bus.close(channel);
    }
}

std::string bus_payloads(const uint8_t *data, size_t size)
{
    std::string out;
    size_t at = 0;
    unsigned int count = 0;
    Operation op;
    while (next_operation(data, size, &at, &count, &op)) {
        out.append(op.bytes.begin(), op.bytes.end());
    }
    return out;
}

} // namespace fuzz
