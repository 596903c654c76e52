/*
 * The saved placement of the monitor windows ("MonitorDimensions"): the
 * frame's 44-byte placement record, then one entry per window (its kind
 * byte and its placement), kept as text of characters from 63 to 126 with
 * a length and check byte in front.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum { MONLAYOUT_PLACEMENT_SIZE = 44 };
enum { MONLAYOUT_KIND_CONSOLE = 1, MONLAYOUT_KIND_DISASM = 2, MONLAYOUT_KIND_REGISTERS = 3 };

// A window placement: the eleven 32-bit fields of the stored record.
struct MonPlacement {
    int32_t length; // 44
    int32_t flags;
    int32_t show; // 1 normal, 3 maximised
    int32_t min_x, min_y, max_x, max_y;
    int32_t left, top, right, bottom;
};

struct MonLayoutEntry {
    int kind;
    MonPlacement placement;
};

struct MonLayout {
    MonPlacement frame;
    std::vector<MonLayoutEntry> entries;
};

// Text of the bytes (empty for none); lists beyond 65535 bytes keep the
// entries that fit.
std::string monlayout_encode(const uint8_t *bytes, size_t length);
// The bytes of a text; empty when damaged.
std::vector<uint8_t> monlayout_decode(const char *text);

void monlayout_put_placement(std::vector<uint8_t> *bytes, const MonPlacement &placement);
std::vector<uint8_t> monlayout_bytes(const MonLayout &layout);
// 0 and the layout, or -1 when the data holds no whole frame placement.
// A truncated entry list ends at the last whole entry; kind 0 ends it;
// unknown kinds are skipped.
int monlayout_parse(const std::vector<uint8_t> &bytes, MonLayout *layout);
