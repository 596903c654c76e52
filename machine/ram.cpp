/*
 * RAM power-up pattern: a start value that flips after every "value invert"
 * bytes and flips again after every "pattern invert" bytes.
 */
#include "machine/ram.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate-texts.h"

// --- settings

static int start_value;
static int value_invert;
static int pattern_invert;

static int ram_set_start_value(int value, void *param)
{
    (void)param;
    start_value = value < 0 ? 0 : (value > 255 ? 255 : value);
    return 0;
}

static int ram_set_value_invert(int value, void *param)
{
    (void)param;
    value_invert = value;
    return 0;
}

static int ram_set_pattern_invert(int value, void *param)
{
    (void)param;
    pattern_invert = value;
    return 0;
}

static const ResourceIntDecl ram_resources_int[] = {
    {"RAMInitStartValue", 0, RES_EVENT_SAME, 0, &start_value, ram_set_start_value, nullptr},
    {"RAMInitValueInvert", 64, RES_EVENT_SAME, 0, &value_invert, ram_set_value_invert, nullptr},
    {"RAMInitPatternInvert", 0, RES_EVENT_SAME, 0, &pattern_invert, ram_set_pattern_invert,
     nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

static const CmdlineOption ram_cmdline_options[] = {
    {"-raminitstartvalue", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RAMInitStartValue", 0,
     TEXT_KBD_VALUE_PARAM, TEXT_RAM_INIT_START_VALUE},
    {"-raminitvalueinvert", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RAMInitValueInvert", 0,
     TEXT_RAM_NUM_OF_BYTES_PARAM, TEXT_RAM_INIT_VALUE_INVERT},
    {"-raminitpatterninvert", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RAMInitPatternInvert", 0,
     TEXT_RAM_NUM_OF_BYTES_PARAM, TEXT_RAM_INIT_PATTERN_INVERT},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int ram_resources_register(void) { return resources_register_int(ram_resources_int); }

int ram_cmdline_options_register(void) { return cmdline_register_options(ram_cmdline_options); }

// --- fill

void ram_init_fill_pattern(uint8_t *memory, uint32_t length)
{
    uint8_t b = static_cast<uint8_t>(start_value);
    // count-downs instead of a modulo per byte; a period of 0 or below never runs out
    int64_t value_left = value_invert;
    int64_t pattern_left = pattern_invert;
    for (uint32_t i = 0; i < length; i++) {
        memory[i] = b;
        if (value_invert > 0 && --value_left == 0) {
            b = static_cast<uint8_t>(~b);
            value_left = value_invert;
        }
        if (pattern_invert > 0 && --pattern_left == 0) {
            b = static_cast<uint8_t>(~b);
            pattern_left = pattern_invert;
        }
    }
}

// --- preview

// The byte at index n: one flip per completed run of each kind before it.
static uint8_t pattern_byte_at(int64_t n)
{
    int64_t flips = 0;
    if (value_invert > 0) {
        flips += n / value_invert;
    }
    if (pattern_invert > 0) {
        flips += n / pattern_invert;
    }
    uint8_t b = static_cast<uint8_t>(start_value);
    return (flips & 1) ? static_cast<uint8_t>(~b) : b;
}

// Four lines of at most 16 + 8 * 3 + 2 characters and four "..." lines.
static char preview_text[512];

const char *ram_init_preview_text(void)
{
    // Lines of 8 bytes go out at offsets 0, V, P and V + P (when those are
    // multiples of 8) up to below 2V or 2P; a run of offsets in between shows
    // as one "...". The offsets that print are computed directly rather than
    // walked, so large periods cost nothing.
    const int64_t v = value_invert;
    const int64_t p = pattern_invert;
    int64_t bound = v > p ? 2 * v : 2 * p;
    int64_t last_offset = bound > 0 ? ((bound - 1) / 8) * 8 : 0;

    int64_t candidates[4] = {0, v, p, v + p};
    int64_t printed[4];
    int count = 0;
    for (int64_t c : candidates) {
        if (c < 0 || c % 8 != 0 || c > last_offset) {
            continue;
        }
        int pos = 0;
        while (pos < count && printed[pos] < c) {
            pos++;
        }
        if (pos < count && printed[pos] == c) {
            continue;
        }
        memmove(&printed[pos + 1], &printed[pos], sizeof(printed[0]) * (count - pos));
        printed[pos] = c;
        count++;
    }

    size_t used = 0;
    preview_text[0] = '\0';
    auto append = [&used](const char *text) {
        size_t n = strlen(text);
        if (used + n < sizeof(preview_text)) {
            memcpy(preview_text + used, text, n + 1);
            used += n;
        }
    };
    for (int i = 0; i < count; i++) {
        char line[80];
        int n = snprintf(line, sizeof(line), "%04" PRIx64 " ", printed[i]);
        for (int k = 0; k < 8 && n > 0 && n < static_cast<int>(sizeof(line)); k++) {
            n += snprintf(line + n, sizeof(line) - static_cast<size_t>(n), " %02x",
                          pattern_byte_at(printed[i] + k));
        }
        append(line);
        append("\n");
        // the next offset is not printed: the run in between shows as "..."
        if (i + 1 == count || printed[i + 1] != printed[i] + 8) {
            append("...\n");
        }
    }
    return preview_text;
}
