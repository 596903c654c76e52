/*
 * The monitor windows' stored layout: placement records and their text form.
 */
#include "ui/monlayout.h"

#include <cstring>

constexpr size_t MAX_DATA = 0xffff;
constexpr size_t PLACEMENT = MONLAYOUT_PLACEMENT_SIZE;

static void encode_group(std::string *text, uint8_t b0, uint8_t b1, uint8_t b2)
{
    *text += static_cast<char>((b0 & 63) + 63);
    *text += static_cast<char>((b1 & 63) + 63);
    *text += static_cast<char>((b2 & 63) + 63);
    *text += static_cast<char>(((b0 >> 6) | ((b1 >> 6) << 2) | ((b2 >> 6) << 4)) + 63);
}

std::string monlayout_encode(const uint8_t *bytes, size_t length)
{
    std::string text;
    if (!bytes || length == 0) {
        return text;
    }
    if (length > MAX_DATA) {
        // the frame and the whole entries that fit in the 16-bit length
        length = PLACEMENT + (MAX_DATA - PLACEMENT) / (PLACEMENT + 1) * (PLACEMENT + 1);
    }
    uint8_t low = static_cast<uint8_t>(length & 0xff);
    uint8_t high = static_cast<uint8_t>(length >> 8);
    uint8_t check = low ^ high;
    for (size_t i = 0; i < length; i++) {
        check ^= bytes[i];
    }
    text.reserve(4 + 4 * ((length + 2) / 3));
    encode_group(&text, low, high, check);
    for (size_t i = 0; i < length; i += 3) {
        uint8_t b1 = i + 1 < length ? bytes[i + 1] : 0;
        uint8_t b2 = i + 2 < length ? bytes[i + 2] : 0;
        encode_group(&text, bytes[i], b1, b2);
    }
    return text;
}

// Three bytes from four characters at text; false when one is not valid.
static bool decode_group(const char *text, size_t size, size_t at, uint8_t out[3])
{
    if (at + 4 > size) {
        return false;
    }
    int v[4];
    for (int i = 0; i < 4; i++) {
        int c = static_cast<unsigned char>(text[at + i]);
        if (c < 63 || c > 126) {
            return false;
        }
        v[i] = c - 63;
    }
    out[0] = static_cast<uint8_t>((v[0] & 63) | ((v[3] & 3) << 6));
    out[1] = static_cast<uint8_t>((v[1] & 63) | (((v[3] >> 2) & 3) << 6));
    out[2] = static_cast<uint8_t>((v[2] & 63) | (((v[3] >> 4) & 3) << 6));
    return true;
}

std::vector<uint8_t> monlayout_decode(const char *text)
{
    std::vector<uint8_t> bytes;
    if (!text) {
        return bytes;
    }
    size_t size = strlen(text);
    uint8_t header[3];
    if (!decode_group(text, size, 0, header)) {
        return bytes;
    }
    uint8_t check = header[0] ^ header[1] ^ header[2];
    size_t length = header[0] + 256u * header[1];
    bytes.reserve(length);
    size_t at = 4;
    while (bytes.size() < length) {
        uint8_t group[3];
        if (!decode_group(text, size, at, group)) {
            return {};
        }
        at += 4;
        for (int i = 0; i < 3 && bytes.size() < length; i++) {
            check ^= group[i];
            bytes.push_back(group[i]);
        }
    }
    if (check != 0) {
        return {};
    }
    return bytes;
}

static void put32(std::vector<uint8_t> *bytes, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) {
        bytes->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

static int32_t get32(const uint8_t *p)
{
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void monlayout_put_placement(std::vector<uint8_t> *bytes, const MonPlacement &p)
{
    const int32_t fields[11] = {MONLAYOUT_PLACEMENT_SIZE, p.flags, p.show, p.min_x, p.min_y, p.max_x,
                                p.max_y, p.left, p.top, p.right, p.bottom};
    for (int32_t field : fields) {
        put32(bytes, field);
    }
}

static MonPlacement get_placement(const uint8_t *p)
{
    MonPlacement placement;
    int32_t *fields[11] = {&placement.length, &placement.flags, &placement.show, &placement.min_x,
                           &placement.min_y, &placement.max_x, &placement.max_y, &placement.left,
                           &placement.top, &placement.right, &placement.bottom};
    for (int i = 0; i < 11; i++) {
        *fields[i] = get32(p + 4 * i);
    }
    return placement;
}

std::vector<uint8_t> monlayout_bytes(const MonLayout &layout)
{
    std::vector<uint8_t> bytes;
    monlayout_put_placement(&bytes, layout.frame);
    for (const MonLayoutEntry &entry : layout.entries) {
        bytes.push_back(static_cast<uint8_t>(entry.kind));
        monlayout_put_placement(&bytes, entry.placement);
    }
    return bytes;
}

int monlayout_parse(const std::vector<uint8_t> &bytes, MonLayout *layout)
{
    layout->entries.clear();
    if (bytes.size() < MONLAYOUT_PLACEMENT_SIZE) {
        return -1;
    }
    layout->frame = get_placement(bytes.data());
    size_t at = MONLAYOUT_PLACEMENT_SIZE;
    while (at < bytes.size()) {
        int kind = bytes[at++];
        if (bytes.size() - at < MONLAYOUT_PLACEMENT_SIZE) {
            break;
        }
        MonPlacement placement = get_placement(bytes.data() + at);
        at += MONLAYOUT_PLACEMENT_SIZE;
        if (kind == 0) {
            break;
        }
        if (kind >= MONLAYOUT_KIND_CONSOLE && kind <= MONLAYOUT_KIND_REGISTERS) {
            layout->entries.push_back({kind, placement});
        }
    }
    return 0;
}
