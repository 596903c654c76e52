/*
 * Moves whole files between disk and byte vectors, searches captured log lines, and generates
 * repeatable test data. A file that can't be opened reads back as an empty vector.
 */
#include "tests/serial/diskimage/imagetest.h"

#include <fstream>
#include <iterator>

namespace imagetest {

Bytes read_bytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool logged(const std::vector<std::string> &lines, const std::string &channel, const std::string &text)
{
    for (const auto &line : lines) {
        if (line.find(channel + ":") != std::string::npos && line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

Bytes random_bytes(size_t count, uint32_t seed)
{
    Bytes out(count);
    // The multiplier spreads neighbouring seeds apart. Adding 1 keeps seed 0 from starting at
    // zero, a state the xorshift steps below would never leave.
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 7);
    }
    return out;
}

} // namespace imagetest
