/*
 * CRT cartridge files: a 64-byte header ("C64 CARTRIDGE   ", the hardware
 * type at $16) and CHIP packets of ROM data, all numbers big-endian. The
 * reader checks every packet against its hardware type's rules (count,
 * bank, load address, size, and the packet's length against the data it
 * carries) and fills the staging buffer; it changes nothing of the port,
 * so a refused file leaves the attached cartridge as it was.
 */
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    CRT_HEADER_SIZE = 0x40,
    CRT_CHIP_HEADER_SIZE = 0x10,
};

struct CrtImage {
    int hardware_type; // as in the header; a generic file gives -3, -2 or -6
    int ultimax_roml;  // a generic Ultimax file with a ROML packet
    int packets;       // packets read
    // REX EP256 (type 27): per socket 1-8 the chip's size and its first
    // 8 KB bank behind the base ROM (initial $2000 and $1F)
    uint16_t socket_size[8];
    uint8_t socket_bank[8];
};

// Reads the file into buffer (CARTRIDGE_STAGING_SIZE bytes, zero-filled by
// the caller). 0, or -1 for a file it refuses.
int crt_attach(const char *name, uint8_t *buffer, CrtImage *image);
// The same over bytes in memory.
int crt_read_image(const uint8_t *data, size_t size, uint8_t *buffer, CrtImage *image);
