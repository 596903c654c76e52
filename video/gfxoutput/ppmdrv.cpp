/* PPM writer: the plain-text pixmap "P3", one pixel per text line. */
#include "core/lib.h"
#include "video/gfxoutput.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/screenshot.h"

namespace {

// Writes a prepared Screenshot as a text pixmap, one picture line per call. Open creates the file
// with its header and hangs a PpmData on the screenshot's driver_data; each write converts the
// next line to RGB24 and prints it; close ends the file and frees the state. The line counter in
// PpmData sets the order, so lines come out from top to bottom, and a write or close without that
// state returns -1. Saving hands these three callbacks to gfxoutput_save_lines.
struct PpmData {
    FILE *file;
    char *file_name;
    unsigned int line;
    uint8_t *line_buffer; // 3 x width
};

void free_data(Screenshot *screenshot)
{
    auto *data = static_cast<PpmData *>(screenshot->driver_data);
    if (data == nullptr) {
        return;
    }
    mem_free(data->file_name);
    mem_free(data->line_buffer);
    mem_free(data);
    // Cleared so that a later write or close finds no state and returns -1 instead of using freed
    // memory.
    screenshot->driver_data = nullptr;
}

int ppmdrv_open(Screenshot *screenshot, const char *file_name)
{
    // Checked before the file is created, so a refused screenshot leaves no empty file behind.
    if (screenshot->palette == nullptr || screenshot->width == 0 || screenshot->height == 0) {
        return -1;
    }
    char *full_name;
    FILE *f = gfxoutput_create_file(file_name, "ppm", &full_name);
    if (f == nullptr) {
        return -1;
    }
    if (fprintf(f, "P3\n# NUBO generated PPM screenshot\n%u %u\n255\n", screenshot->width,
                screenshot->height)
        < 0) {
        fclose(f);
        mem_free(full_name);
        return -1;
    }
    auto *data = static_cast<PpmData *>(mem_alloc_zeroed(1, sizeof(PpmData)));
    data->file = f;
    data->file_name = full_name;
    data->line_buffer = static_cast<uint8_t *>(mem_alloc(3 * static_cast<size_t>(screenshot->width)));
    screenshot->driver_data = data;
    return 0;
}

int ppmdrv_write_line(Screenshot *screenshot)
{
    auto *data = static_cast<PpmData *>(screenshot->driver_data);
    if (data == nullptr || data->line >= screenshot->height) {
        return -1;
    }
    screenshot->convert_line(screenshot, data->line_buffer, data->line, SCREENSHOT_MODE_RGB24);
    data->line++;
    const uint8_t *p = data->line_buffer;
    for (unsigned int x = 0; x < screenshot->width; x++, p += 3) {
        if (fprintf(data->file, "%3d %3d %3d\n", p[0], p[1], p[2]) < 0) {
            return -1;
        }
    }
    return 0;
}

int ppmdrv_close(Screenshot *screenshot)
{
    auto *data = static_cast<PpmData *>(screenshot->driver_data);
    if (data == nullptr) {
        return -1;
    }
    // fclose flushes what stdio still buffers, so a full disk may show up only here; the state is
    // freed in either case.
    int result = fclose(data->file) == 0 ? 0 : -1;
    free_data(screenshot);
    return result;
}

int ppmdrv_save(Screenshot *screenshot, const char *file_name)
{
    return gfxoutput_save_lines(screenshot, file_name, ppmdrv_open, ppmdrv_write_line, ppmdrv_close);
}

GfxoutputDriver ppm_driver = {
    "PPM", "PPM screenshot", "ppm", ppmdrv_open, ppmdrv_close, ppmdrv_write_line, ppmdrv_save, nullptr,
};

} // namespace

int ppmdrv_register(void) { return gfxoutput_register_driver(&ppm_driver); }
