/*
 * IFF ILBM writer: 8 uncompressed bit planes per line, each plane the width
 * rounded up to 16 pixels, and a 256-entry colour map.
 */
#include <cstring>

#include "core/lib.h"
#include "core/util.h"
#include "video/gfxoutput.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

// Writes a palette screenshot as an ILBM file by turning each line of one-byte pixels into eight
// bit planes. iffdrv_open works out the sizes and writes the complete header, lengths included, so
// iffdrv_write_line only appends plane data and iffdrv_close has nothing to go back and patch. The
// state between these calls lives in screenshot->driver_data, which iffdrv_close frees.
constexpr unsigned int IFF_HEADER_SIZE = 836;
constexpr unsigned int IFF_PLANES = 8;

struct IffData {
    FILE *file;
    char *file_name;
    unsigned int line;
    size_t row_bytes;     // one plane of one line
    uint8_t *line_buffer; // 8 x row_bytes pixels, zero beyond the width
    uint8_t *planes;      // 8 x row_bytes
};

void free_data(Screenshot *screenshot)
{
    auto *data = static_cast<IffData *>(screenshot->driver_data);
    if (data == nullptr) {
        return;
    }
    mem_free(data->file_name);
    mem_free(data->line_buffer);
    mem_free(data->planes);
    mem_free(data);
    screenshot->driver_data = nullptr;
}

int iffdrv_open(Screenshot *screenshot, const char *file_name)
{
    if (gfxoutput_check_256_colors(screenshot) < 0 || screenshot->width == 0
        || screenshot->height == 0 || screenshot->width > 0xffff || screenshot->height > 0xffff) {
        return -1;
    }
    // Rounds up to whole 16-bit words: 17 pixels give 32 / 8 = 4 bytes, while 16 pixels give 31 /
    // 8 = 3, cut to 2 by the mask.
    size_t row_bytes = ((screenshot->width + 15) / 8) & ~static_cast<size_t>(1);
    // Computed in 64 bits because chunk lengths are 32-bit: the largest image, 65535 x 65535,
    // needs 8 x 8192 x 65535 = 4294901760 bytes.
    uint64_t body = static_cast<uint64_t>(IFF_PLANES) * row_bytes * screenshot->height;
    if (body + 828 > 0xffffffffu) {
        return -1;
    }
    char *full_name;
    FILE *f = gfxoutput_create_file(file_name, "iff", &full_name);
    if (f == nullptr) {
        return -1;
    }
    // FORM and its type take 12 bytes, BMHD 28, CMAP 776, CAMG 12 and the BODY chunk header 8: 836
    // in all. Fields not set below stay zero, among them the compression byte.
    uint8_t header[IFF_HEADER_SIZE] = {};
    memcpy(header, "FORM", 4);
    // The FORM length leaves out its own first 8 bytes, so it counts 836 - 8 = 828 header bytes
    // plus the body. row_bytes is even, so the body needs no pad byte.
    bytes_put_be32(header + 4, static_cast<uint32_t>(828 + body));
    memcpy(header + 8, "ILBM", 4);
    memcpy(header + 12, "BMHD", 4);
    bytes_put_be32(header + 16, 20);
    bytes_put_be16(header + 20, static_cast<uint16_t>(screenshot->width));
    bytes_put_be16(header + 22, static_cast<uint16_t>(screenshot->height));
    header[28] = IFF_PLANES;
    bytes_put_be16(header + 36, static_cast<uint16_t>(screenshot->width));
    bytes_put_be16(header + 38, static_cast<uint16_t>(screenshot->height));
    memcpy(header + 40, "CMAP", 4);
    bytes_put_be32(header + 44, 768);
    const Palette *palette = screenshot->palette;
    // A shorter palette leaves the remaining entries black, as CMAP is written with 256 entries
    // regardless.
    for (unsigned int i = 0; i < 256 && i < palette->count; i++) {
        header[48 + 3 * i] = palette->entries[i].red;
        header[49 + 3 * i] = palette->entries[i].green;
        header[50 + 3 * i] = palette->entries[i].blue;
    }
    memcpy(header + 816, "CAMG", 4);
    bytes_put_be32(header + 820, 4);
    memcpy(header + 828, "BODY", 4);
    bytes_put_be32(header + 832, static_cast<uint32_t>(body));
    if (gfxoutput_write(f, header, sizeof(header)) < 0) {
        fclose(f);
        mem_free(full_name);
        return -1;
    }
    auto *data = static_cast<IffData *>(mem_alloc_zeroed(1, sizeof(IffData)));
    data->file = f;
    data->file_name = full_name;
    data->row_bytes = row_bytes;
    // Zeroed because the packing loop reads 8 x row_bytes pixels, more than the width when that is
    // not a multiple of 16; at width 17 the last 15 are padding.
    data->line_buffer = static_cast<uint8_t *>(mem_alloc_zeroed(8, row_bytes));
    data->planes = static_cast<uint8_t *>(mem_alloc(IFF_PLANES * row_bytes));
    screenshot->driver_data = data;
    return 0;
}

int iffdrv_write_line(Screenshot *screenshot)
{
    auto *data = static_cast<IffData *>(screenshot->driver_data);
    if (data == nullptr || data->line >= screenshot->height) {
        return -1;
    }
    screenshot->convert_line(screenshot, data->line_buffer, data->line, SCREENSHOT_MODE_PALETTE);
    // The loop below only sets bits, so those of the previous line must go first.
    memset(data->planes, 0, IFF_PLANES * data->row_bytes);
    size_t pixels = 8 * data->row_bytes;
    for (size_t x = 0; x < pixels; x++) {
        uint8_t value = data->line_buffer[x];
        for (unsigned int plane = 0; plane < IFF_PLANES; plane++) {
            if (value & (1u << plane)) {
                // Pixel 10 with value 5 sets bit 0x20 of byte 1 in planes 0 and 2: the leftmost
                // pixel is the highest bit.
                data->planes[plane * data->row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        }
    }
    data->line++;
    return gfxoutput_write(data->file, data->planes, IFF_PLANES * data->row_bytes);
}

int iffdrv_close(Screenshot *screenshot)
{
    auto *data = static_cast<IffData *>(screenshot->driver_data);
    if (data == nullptr) {
        return -1;
    }
    int result = fclose(data->file) == 0 ? 0 : -1;
    free_data(screenshot);
    return result;
}

int iffdrv_save(Screenshot *screenshot, const char *file_name)
{
    return gfxoutput_save_lines(screenshot, file_name, iffdrv_open, iffdrv_write_line, iffdrv_close);
}

GfxoutputDriver iff_driver = {
    "IFF", "IFF screenshot", "iff", iffdrv_open, iffdrv_close, iffdrv_write_line, iffdrv_save, nullptr,
};

} // namespace

int iffdrv_register(void) { return gfxoutput_register_driver(&iff_driver); }
