/*
 * BMP writer: an uncompressed Windows bitmap with a colour table, 1, 4 or
 * 8 bits per pixel by the palette size. The rows are collected in memory
 * and written bottom-up at close. The printers write their pages with it.
 */
#include <cstring>

#include "core/lib.h"
#include "core/util.h"
#include "video/gfxoutput.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

// The 14 byte file header plus the 40 byte info header. The colour table follows, so with 16
// colours the pixels start at 54 + 64 = 118.
constexpr unsigned int BMP_HEADER_SIZE = 54;

// State of one open file, hung on the screenshot's driver_data from open to close. It owns the
// name and both buffers.
struct BmpData {
    FILE *file;
    char *file_name;
    unsigned int line;
    unsigned int bits;
    size_t row_size;
    uint8_t *bitmap; // height rows, the bottom line first
    uint8_t *line_buffer;
};

// Frees the memory only; the file must be closed before, since the handle is lost with the
// structure. Clearing driver_data makes later write and close calls fail instead of using freed
// memory.
void free_data(Screenshot *screenshot)
{
    auto *data = static_cast<BmpData *>(screenshot->driver_data);
    if (data == nullptr) {
        return;
    }
    mem_free(data->file_name);
    mem_free(data->bitmap);
    mem_free(data->line_buffer);
    mem_free(data);
    screenshot->driver_data = nullptr;
}

// Writes the headers and the colour table at once and prepares the buffers for the rows.
// driver_data is set only at the very end, so a failed open leaves nothing for close to do.
int bmpdrv_open(Screenshot *screenshot, const char *file_name)
{
    if (gfxoutput_check_256_colors(screenshot) < 0 || screenshot->width == 0
        || screenshot->height == 0) {
        return -1;
    }
    unsigned int n = screenshot->palette->count;
    // The smallest depth that holds every index: 2 colours take 1 bit, 3 to 16 take 4, more take
    // 8.
    unsigned int bits = n <= 2 ? 1 : n <= 16 ? 4 : 8;
    // BMP rows are padded to a multiple of 4 bytes. Ten pixels at 4 bits are 40 bits: (40 + 31) /
    // 32 = 2 words, so 8 bytes.
    size_t row_size = (static_cast<size_t>(screenshot->width) * bits + 31) / 32 * 4;
    uint64_t file_size = BMP_HEADER_SIZE + 4ull * n + static_cast<uint64_t>(screenshot->height) * row_size;
    // The size field in the header has 32 bits.
    if (file_size > 0xffffffffu) {
        return -1;
    }

    char *full_name;
    FILE *f = gfxoutput_create_file(file_name, "bmp", &full_name);
    if (f == nullptr) {
        return -1;
    }
    auto *header = static_cast<uint8_t *>(mem_alloc_zeroed(BMP_HEADER_SIZE + 4 * n, 1));
    header[0] = 'B';
    header[1] = 'M';
    bytes_put_le32(header + 2, static_cast<uint32_t>(file_size));
    bytes_put_le32(header + 10, BMP_HEADER_SIZE + 4 * n);
    bytes_put_le32(header + 14, 40);
    bytes_put_le32(header + 18, screenshot->width);
    // A positive height tells readers that the bottom row comes first, which is how
    // bmpdrv_write_line fills the bitmap.
    bytes_put_le32(header + 22, screenshot->height);
    bytes_put_le16(header + 26, 1);
    bytes_put_le16(header + 28, static_cast<uint16_t>(bits));
    // Dots per inch to pixels per metre, an inch being 0.0254 m: 96 dpi gives 960000 / 254 = 3779.
    bytes_put_le32(header + 38, screenshot->dpi_x * 10000 / 254);
    bytes_put_le32(header + 42, screenshot->dpi_y * 10000 / 254);
    bytes_put_le32(header + 46, n);
    bytes_put_le32(header + 50, n);
    for (unsigned int i = 0; i < n; i++) {
        uint8_t *p = header + BMP_HEADER_SIZE + 4 * i;
        // The format stores blue first; the fourth byte of each entry stays 0 from the zeroed
        // allocation.
        p[0] = screenshot->palette->entries[i].blue;
        p[1] = screenshot->palette->entries[i].green;
        p[2] = screenshot->palette->entries[i].red;
    }
    int written = gfxoutput_write(f, header, BMP_HEADER_SIZE + 4 * n);
    mem_free(header);
    if (written < 0) {
        fclose(f);
        mem_free(full_name);
        return -1;
    }

    auto *data = static_cast<BmpData *>(mem_alloc_zeroed(1, sizeof(BmpData)));
    data->file = f;
    data->file_name = full_name;
    data->bits = bits;
    data->row_size = row_size;
    // Must start zeroed: the 1 and 4 bit cases only OR their pixels in, and the padding is never
    // written.
    data->bitmap = static_cast<uint8_t *>(mem_alloc_zeroed(screenshot->height, row_size));
    data->line_buffer = static_cast<uint8_t *>(mem_alloc(screenshot->width));
    screenshot->driver_data = data;
    return 0;
}

int bmpdrv_write_line(Screenshot *screenshot)
{
    auto *data = static_cast<BmpData *>(screenshot->driver_data);
    if (data == nullptr || data->line >= screenshot->height) {
        return -1;
    }
    screenshot->convert_line(screenshot, data->line_buffer, data->line, SCREENSHOT_MODE_PALETTE);
    uint8_t *row = data->bitmap + (screenshot->height - 1 - data->line) * data->row_size;
    const uint8_t *pixels = data->line_buffer;
    for (unsigned int x = 0; x < screenshot->width; x++) {
        switch (data->bits) {
        case 8:
            row[x] = pixels[x];
            break;
        case 4:
            // The left pixel of a pair takes the high half of the byte: indexes 3 and 10 give
            // 0x3a.
            row[x / 2] |= static_cast<uint8_t>((pixels[x] & 0x0f) << ((x & 1) ? 0 : 4));
            break;
        default:
            if (pixels[x] != 0) {
                // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
            break;
        }
    }
    data->line++;
    return 0;
}

int bmpdrv_close(Screenshot *screenshot)
{
    auto *data = static_cast<BmpData *>(screenshot->driver_data);
    if (data == nullptr) {
        return -1;
    }
    // Writes all rows in one go, whether or not every line was delivered; missing lines hold index
    // 0.
    int result = gfxoutput_write(data->file, data->bitmap, screenshot->height * data->row_size);
    // Buffered data may reach the disk only now, so a failing fclose counts as a failed write.
    if (fclose(data->file) != 0) {
        result = -1;
    }
    free_data(screenshot);
    return result;
}

int bmpdrv_save(Screenshot *screenshot, const char *file_name)
{
    return gfxoutput_save_lines(screenshot, file_name, bmpdrv_open, bmpdrv_write_line, bmpdrv_close);
}

GfxoutputDriver bmp_driver = {
    "BMP", "BMP screenshot", "bmp", bmpdrv_open, bmpdrv_close, bmpdrv_write_line, bmpdrv_save, nullptr,
};

} // namespace

int bmpdrv_register(void) { return gfxoutput_register_driver(&bmp_driver); }
