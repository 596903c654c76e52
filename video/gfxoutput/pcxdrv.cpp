/* PCX writer: version 5, 8 bits in one plane, run-length encoded lines. */
#include <cstring>

#include "core/lib.h"
#include "core/util.h"
#include "video/gfxoutput.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

// Writes a palette screenshot as a PCX file, compressing each line on its own. pcxdrv_open writes
// the 128-byte header, each pcxdrv_write_line converts and encodes the next line, and pcxdrv_close
// appends the palette, so the file is complete only after close. encode_line finds the runs and
// put_run turns each into one or two bytes.
constexpr unsigned int PCX_MAX_RUN = 63;

struct PcxData {
    FILE *file;
    char *file_name;
    unsigned int line;
    uint8_t *line_buffer;
    uint8_t *encoded; // 2 x width: the worst case, every byte escaped
};

void free_data(Screenshot *screenshot)
{
    auto *data = static_cast<PcxData *>(screenshot->driver_data);
    if (data == nullptr) {
        return;
    }
    mem_free(data->file_name);
    mem_free(data->line_buffer);
    mem_free(data->encoded);
    mem_free(data);
    screenshot->driver_data = nullptr;
}

// Writes one run of 1 to 63 pixels and returns the bytes used. Two set top bits mark a count byte:
// 5 pixels of value 7 become c5 07.
size_t put_run(uint8_t *out, uint8_t value, unsigned int count)
{
    if (count > 1) {
        out[0] = static_cast<uint8_t>(0xc0 | count);
        out[1] = value;
        return 2;
    }
    // A single pixel of 0xc0 or more would read back as a count, so it is written as a run of one:
    // 0xc3 becomes c1 c3.
    if (value >= 0xc0) {
        out[0] = 0xc1;
        out[1] = value;
        return 2;
    }
    out[0] = value;
    return 1;
}

size_t encode_line(const uint8_t *in, unsigned int width, uint8_t *out)
{
    size_t length = 0;
    unsigned int x = 0;
    while (x < width) {
        uint8_t value = in[x];
        unsigned int count = 1;
        // The width test must come before the read of in[x + count]. The count has six bits, so
        // longer runs are split: 100 pixels of value 7 become ff 07 e5 07, runs of 63 and 37.
        while (x + count < width && in[x + count] == value && count < PCX_MAX_RUN) {
            count++;
        }
        length += put_run(out + length, value, count);
        x += count;
    }
    return length;
}

int pcxdrv_open(Screenshot *screenshot, const char *file_name)
{
    if (gfxoutput_check_256_colors(screenshot) < 0 || screenshot->width == 0
        || screenshot->height == 0 || screenshot->width > 0x10000 || screenshot->height > 0x10000) {
        return -1;
    }
    char *full_name;
    FILE *f = gfxoutput_create_file(file_name, "pcx", &full_name);
    if (f == nullptr) {
        return -1;
    }
    uint8_t header[128] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The header holds the last column and row, not the size: 320 x 200 is stored as 319 and 199,
    // with the first corner left at 0, 0.
    bytes_put_le16(header + 8, static_cast<uint16_t>(screenshot->width - 1));
    bytes_put_le16(header + 10, static_cast<uint16_t>(screenshot->height - 1));
    bytes_put_le16(header + 12, static_cast<uint16_t>(screenshot->dpi_x));
    bytes_put_le16(header + 14, static_cast<uint16_t>(screenshot->dpi_y));
    header[65] = 1;
    bytes_put_le16(header + 66, static_cast<uint16_t>(screenshot->width));
    if (gfxoutput_write(f, header, sizeof(header)) < 0) {
        fclose(f);
        mem_free(full_name);
        return -1;
    }
    auto *data = static_cast<PcxData *>(mem_alloc_zeroed(1, sizeof(PcxData)));
    data->file = f;
    data->file_name = full_name;
    data->line_buffer = static_cast<uint8_t *>(mem_alloc(screenshot->width));
    data->encoded = static_cast<uint8_t *>(mem_alloc(2 * static_cast<size_t>(screenshot->width)));
    screenshot->driver_data = data;
    return 0;
}

int pcxdrv_write_line(Screenshot *screenshot)
{
    auto *data = static_cast<PcxData *>(screenshot->driver_data);
    if (data == nullptr || data->line >= screenshot->height) {
        return -1;
    }
    screenshot->convert_line(screenshot, data->line_buffer, data->line, SCREENSHOT_MODE_PALETTE);
    size_t length = encode_line(data->line_buffer, screenshot->width, data->encoded);
    data->line++;
    return gfxoutput_write(data->file, data->encoded, length);
}

int pcxdrv_close(Screenshot *screenshot)
{
    auto *data = static_cast<PcxData *>(screenshot->driver_data);
    if (data == nullptr) {
        return -1;
    }
    // Readers find the 256-colour palette by the 0x0c marker 769 bytes before the end, so nothing
    // may follow it. Unused entries stay black.
    uint8_t trailer[1 + 768] = {};
    trailer[0] = 0x0c;
    // The colours are read here, not in pcxdrv_open, so the palette must stay valid until close.
    const Palette *palette = screenshot->palette;
    for (unsigned int i = 0; i < 256 && palette != nullptr && i < palette->count; i++) {
        trailer[1 + 3 * i] = palette->entries[i].red;
        trailer[2 + 3 * i] = palette->entries[i].green;
        trailer[3 + 3 * i] = palette->entries[i].blue;
    }
    int result = gfxoutput_write(data->file, trailer, sizeof(trailer));
    // The file is closed and the data freed even when the trailer could not be written.
    if (fclose(data->file) != 0) {
        result = -1;
    }
    free_data(screenshot);
    return result;
}

int pcxdrv_save(Screenshot *screenshot, const char *file_name)
{
    return gfxoutput_save_lines(screenshot, file_name, pcxdrv_open, pcxdrv_write_line, pcxdrv_close);
}

// Close comes before write line here but after it in the gfxoutput_save_lines call; both functions
// have the same signature, so the compiler would not notice a swap.
GfxoutputDriver pcx_driver = {
    "PCX", "PCX screenshot", "pcx", pcxdrv_open, pcxdrv_close, pcxdrv_write_line, pcxdrv_save, nullptr,
};

} // namespace

int pcxdrv_register(void) { return gfxoutput_register_driver(&pcx_driver); }
