/*
 * Writes CRT cartridge files for the tests: the 64-byte header and CHIP
 * packets whose ROM bytes are made from (bank, offset), so that any read
 * tells which bank and which byte of it is mapped. Header-only.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The byte at offset of a packet's ROM of the given bank.
inline uint8_t crt_pattern(int bank, uint32_t offset)
{
    return static_cast<uint8_t>(((bank & 3) << 6) ^ ((offset >> 8) & 0x3f) ^ (offset & 0xff) ^ ((bank >> 2) * 0x11));
}

inline void put_be16(std::string &s, uint32_t v)
{
    s.push_back(static_cast<char>((v >> 8) & 0xff));
    s.push_back(static_cast<char>(v & 0xff));
}

inline void put_be32(std::string &s, uint32_t v)
{
    put_be16(s, v >> 16);
    put_be16(s, v & 0xffff);
}

struct CrtHeader {
    int hardware_type = 0;
    uint32_t header_length = 0x40;
    uint16_t version = 0x0100;
    uint8_t exrom = 0;
    uint8_t game = 1;
    const char *name = "NUBO TEST CARTRIDGE";
    const char *signature = "C64 CARTRIDGE   ";
};

inline std::string crt_header(const CrtHeader &h)
{
    std::string s(h.signature, 16);
    put_be32(s, h.header_length);
    put_be16(s, h.version);
    put_be16(s, static_cast<uint32_t>(h.hardware_type));
    s.push_back(static_cast<char>(h.exrom));
    s.push_back(static_cast<char>(h.game));
    s.append(6, '\0');
    std::string name(h.name);
    name.resize(32, '\0');
    return s + name;
}

struct CrtChip {
    int bank = 0;
    uint16_t load = 0x8000;
    uint16_t size = 0x2000;
    int64_t length = -1;     // the packet length field; -1: 16 + size
    int64_t data_bytes = -1; // bytes of ROM actually written; -1: size
    const std::vector<uint8_t> *data = nullptr; // the ROM; null: the pattern
};

inline std::string crt_chip(const CrtChip &c)
{
    std::string s = "CHIP";
    put_be32(s, c.length >= 0 ? static_cast<uint32_t>(c.length) : 0x10u + c.size);
    put_be16(s, 0); // ROM
    put_be16(s, static_cast<uint32_t>(c.bank));
    put_be16(s, c.load);
    put_be16(s, c.size);
    size_t count = c.data_bytes >= 0 ? static_cast<size_t>(c.data_bytes) : c.size;
    for (size_t i = 0; i < count; i++) {
        s.push_back(static_cast<char>(c.data && i < c.data->size() ? (*c.data)[i]
                                                                   : crt_pattern(c.bank, static_cast<uint32_t>(i))));
    }
    return s;
}

inline std::string crt_file(const CrtHeader &h, const std::vector<CrtChip> &chips)
{
    std::string s = crt_header(h);
    for (const CrtChip &c : chips) {
        s += crt_chip(c);
    }
    return s;
}

} // namespace test
