/*
 * PNG writer through libpng: 8-bit RGBA without a palette. Lines come
 * with alpha 0, which libpng writes inverted, as opaque.
 *
 * libpng reports its errors by longjmp to the return point of the call in
 * progress, so every function that calls it sets its own; nothing with a
 * destructor lives across those calls.
 */
#include <png.h>

#include <csetjmp>

#include "core/lib.h"
#include "video/gfxoutput.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/screenshot.h"

namespace {

struct PngData {
    FILE *file;
    char *file_name;
    unsigned int line;
    png_structp png;
    png_infop info;
    uint8_t *line_buffer; // 4 x width
};

void free_data(Screenshot *screenshot)
{
    auto *data = static_cast<PngData *>(screenshot->driver_data);
    if (data == nullptr) {
        return;
    }
    mem_free(data->file_name);
    mem_free(data->line_buffer);
    mem_free(data);
    screenshot->driver_data = nullptr;
}

// The steps after the structures exist; -1 when libpng gives up.
int start_image(png_structp png, png_infop info, FILE *f, const Screenshot *screenshot)
{
    if (setjmp(png_jmpbuf(png))) {
        return -1;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, screenshot->width, screenshot->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_invert_alpha(png);
    return 0;
}

int pngdrv_open(Screenshot *screenshot, const char *file_name)
{
    if (screenshot->palette == nullptr || screenshot->width == 0 || screenshot->height == 0) {
        return -1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    char *full_name;
    FILE *f = gfxoutput_create_file(file_name, "png", &full_name);
    if (f == nullptr) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    if (start_image(png, info, f, screenshot) < 0) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        mem_free(full_name);
        return -1;
    }
    auto *data = static_cast<PngData *>(mem_alloc_zeroed(1, sizeof(PngData)));
    data->file = f;
    data->file_name = full_name;
    data->png = png;
    data->info = info;
    data->line_buffer = static_cast<uint8_t *>(mem_alloc(4 * static_cast<size_t>(screenshot->width)));
    screenshot->driver_data = data;
    return 0;
}

int write_row(png_structp png, uint8_t *row)
{
    if (setjmp(png_jmpbuf(png))) {
        return -1;
    }
    png_write_row(png, row);
    return 0;
}

int pngdrv_write_line(Screenshot *screenshot)
{
    auto *data = static_cast<PngData *>(screenshot->driver_data);
    if (data == nullptr || data->line >= screenshot->height) {
        return -1;
    }
    screenshot->convert_line(screenshot, data->line_buffer, data->line, SCREENSHOT_MODE_RGB32);
    data->line++;
    return write_row(data->png, data->line_buffer);
}

int write_end(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) {
        return -1;
    }
    png_write_end(png, info);
    return 0;
}

int pngdrv_close(Screenshot *screenshot)
{
    auto *data = static_cast<PngData *>(screenshot->driver_data);
    if (data == nullptr) {
        return -1;
    }
    // an image cut short would make libpng write a broken stream
    int result = data->line == screenshot->height ? write_end(data->png, data->info) : -1;
    png_destroy_write_struct(&data->png, &data->info);
    if (fclose(data->file) != 0) {
        result = -1;
    }
    free_data(screenshot);
    return result;
}

int pngdrv_save(Screenshot *screenshot, const char *file_name)
{
    return gfxoutput_save_lines(screenshot, file_name, pngdrv_open, pngdrv_write_line, pngdrv_close);
}

GfxoutputDriver png_driver = {
    "PNG", "PNG screenshot", "png", pngdrv_open, pngdrv_close, pngdrv_write_line, pngdrv_save, nullptr,
};

} // namespace

int pngdrv_register(void) { return gfxoutput_register_driver(&png_driver); }
