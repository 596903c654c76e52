/*
 * A TAP writer for the tests, written from the format description: the CBM
 * KERNAL tape format (pilot, byte markers, bit pairs, odd parity, countdown,
 * XOR checksum, two copies) and the turbo format (0x02 pilot, one pulse per
 * bit, most significant bit first). Units are 8 cycles.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tapetest {

// One TAP byte stands for one pulse, so SHORT lasts 0x30 * 8 = 384 cycles. The first three lengths
// build the KERNAL format and the last two are the turbo bits. None may be 0, because a zero byte
// introduces a long gap.
constexpr uint8_t SHORT = 0x30;  // 48 units
constexpr uint8_t MEDIUM = 0x42; // 66 units
constexpr uint8_t LONG = 0x56;   // 86 units
constexpr uint8_t TURBO0 = 0x1a; // 26 units
constexpr uint8_t TURBO1 = 0x28; // 40 units

// The methods append to pulses in tape order, so the order of calls is the layout of the tape.
// KERNAL and turbo recordings can follow each other in one writer, and image() puts a header in
// front of whatever has been collected so far.
struct TapWriter {
    std::vector<uint8_t> pulses;
    uint8_t version = 1;
    uint8_t system = 0;
    // bytes of the corrupted positions of the next block copy (bad bit pairs)
    std::vector<int> corrupt;

    void pulse(uint8_t units) { pulses.push_back(units); }
    void long_gap(uint32_t cycles)
    {
        // A zero byte, then a 24-bit cycle count with the low byte first: 20000 cycles (0x4e20)
        // become 00 20 4e 00. Higher bits of the count are dropped.
        pulses.push_back(0);
        pulses.push_back(static_cast<uint8_t>(cycles));
        pulses.push_back(static_cast<uint8_t>(cycles >> 8));
        pulses.push_back(static_cast<uint8_t>(cycles >> 16));
    }
    void pilot(int n)
    {
        for (int i = 0; i < n; i++) {
            pulse(SHORT);
        }
    }
    void bit(int b)
    {
        // The order of the two pulses carries the value. Either order lasts 48 + 66 = 114 units.
        if (b) {
            pulse(MEDIUM);
            pulse(SHORT);
        } else {
            pulse(SHORT);
            pulse(MEDIUM);
        }
    }
    // bad: one bit pair of two short pulses
    void cbm_byte(uint8_t value, bool bad = false, bool wrong_parity = false)
    {
        pulse(LONG);
        pulse(MEDIUM);
        // Starting at 1 makes the ones in data and parity together odd: 0x03 has two ones, parity
        // ends as 1, and the total is three.
        int parity = 1;
        for (int i = 0; i < 8; i++) {
            int b = (value >> i) & 1;
            // Two equal pulses are neither a 0 nor a 1. The true bit still enters the parity
            // below, so this pair is the only damage and the byte keeps its 20 pulses.
            if (bad && i == 3) {
                pulse(SHORT);
                pulse(SHORT);
            } else {
                bit(b);
            }
            parity ^= b;
        }
        bit(wrong_parity ? !parity : parity);
    }
    void end_marker()
    {
        pulse(LONG);
        pulse(SHORT);
    }
    static bool in(const std::vector<int> &list, int i)
    {
        for (int v : list) {
            if (v == i) {
                return true;
            }
        }
        return false;
    }
    // One copy: countdown, data, checksum (unless given), end marker.
    void cbm_copy(const std::vector<uint8_t> &data, bool first, const std::vector<int> &bad = {},
                  int checksum = -1)
    {
        // The first copy counts 0x89 down to 0x81, the second 0x09 down to 0x01. The countdown
        // stays out of the checksum.
        for (int k = 9; k >= 1; k--) {
            cbm_byte(static_cast<uint8_t>(first ? (0x80 | k) : k));
        }
        uint8_t x = 0;
        for (size_t i = 0; i < data.size(); i++) {
            // Positions in bad count from the first data byte. The checksum takes the intended
            // value even for a damaged byte.
            cbm_byte(data[i], in(bad, static_cast<int>(i)));
            x ^= data[i];
        }
        cbm_byte(checksum < 0 ? x : static_cast<uint8_t>(checksum));
        end_marker();
    }
    // Both copies with the short pilot between them.
    void cbm_block(const std::vector<uint8_t> &data, const std::vector<int> &bad1 = {},
                   const std::vector<int> &bad2 = {})
    {
        // A position listed for one copy stays readable in the other; listed for both, it is
        // damaged twice.
        cbm_copy(data, true, bad1);
        pilot(79);
        cbm_copy(data, false, bad2);
        pilot(40);
    }
    static std::vector<uint8_t> header_block(uint8_t type, uint16_t start, uint16_t end, const std::string &name)
    {
        std::vector<uint8_t> h(192, 0x20);
        h[0] = type;
        h[1] = static_cast<uint8_t>(start);
        h[2] = static_cast<uint8_t>(start >> 8);
        h[3] = static_cast<uint8_t>(end);
        h[4] = static_cast<uint8_t>(end >> 8);
        for (size_t i = 0; i < 16 && i < name.size(); i++) {
            h[5 + i] = static_cast<uint8_t>(name[i]);
        }
        return h;
    }
    void cbm_program(const std::string &name, uint16_t start, const std::vector<uint8_t> &data)
    {
        pilot(1200);
        // The end address is one past the last byte: 1000 bytes at 0x0801 give 0x0be9.
        cbm_block(header_block(3, start, static_cast<uint16_t>(start + data.size()), name));
        pilot(400);
        cbm_block(data);
        pilot(200);
    }
    // A data file: a type 4 header, then blocks of 2 and 191 bytes.
    void cbm_data_file(const std::string &name, const std::vector<uint8_t> &data)
    {
        pilot(1200);
        cbm_block(header_block(4, 0x033c, 0x03fc, name));
        // 200 bytes make two blocks, the second holding 9 bytes and then zeros. Empty data leaves
        // the header alone.
        for (size_t at = 0; at < data.size(); at += 191) {
            std::vector<uint8_t> block(192, 0);
            block[0] = 2;
            for (size_t i = 0; i < 191 && at + i < data.size(); i++) {
                block[1 + i] = data[at + i];
            }
            pilot(400);
            cbm_block(block);
        }
        pilot(200);
    }

    void turbo_byte(uint8_t value)
    {
        for (int i = 7; i >= 0; i--) {
            pulse(((value >> i) & 1) ? TURBO1 : TURBO0);
        }
    }
    void turbo_block(int type, const std::vector<uint8_t> &data, bool with_checksum, int bad_checksum = 0)
    {
        for (int i = 0; i < 256; i++) {
            turbo_byte(2);
        }
        for (int k = 9; k >= 1; k--) {
            turbo_byte(static_cast<uint8_t>(k));
        }
        turbo_byte(static_cast<uint8_t>(type));
        uint8_t x = 0;
        for (uint8_t b : data) {
            turbo_byte(b);
            x ^= b;
        }
        if (with_checksum) {
            // XOR with 0 keeps the right checksum, and a nonzero low byte spoils it.
            turbo_byte(static_cast<uint8_t>(x ^ bad_checksum));
        }
    }
    void turbo_program(const std::string &name, uint16_t start, const std::vector<uint8_t> &data,
                       int bad_checksum = 0)
    {
        std::vector<uint8_t> h(193, 0x20);
        // Here the end address is the last byte itself, unlike in cbm_program: 1000 bytes at
        // 0x0801 give 0x0be8.
        uint16_t end = static_cast<uint16_t>(start + data.size() - 1);
        h[0] = static_cast<uint8_t>(start);
        h[1] = static_cast<uint8_t>(start >> 8);
        h[2] = static_cast<uint8_t>(end);
        h[3] = static_cast<uint8_t>(end >> 8);
        h[4] = 0;
        for (size_t i = 0; i < 16 && i < name.size(); i++) {
            h[5 + i] = static_cast<uint8_t>(name[i]);
        }
        turbo_block(1, h, false);
        turbo_block(0, data, true, bad_checksum);
        pilot(200);
    }

    std::string image() const
    {
        std::string out = system == 2 ? "C16-TAPE-RAW" : "C64-TAPE-RAW";
        out += static_cast<char>(version);
        out += static_cast<char>(system);
        // Built by count, since appending a literal of zero bytes would stop at the first one.
        out += std::string(2, '\0');
        // The count is in bytes, so a long gap adds four. It fills offsets 16 to 19, low byte
        // first, and the pulses start at 20.
        uint32_t size = static_cast<uint32_t>(pulses.size());
        for (int i = 0; i < 4; i++) {
            out += static_cast<char>((size >> (8 * i)) & 0xff);
        }
        out.append(reinterpret_cast<const char *>(pulses.data()), pulses.size());
        return out;
    }
};

} // namespace tapetest
