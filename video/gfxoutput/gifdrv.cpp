/*
 * GIF writer through giflib 5, loaded at run time: a GIF87a file with one
 * global colour map and one image. Without the library there is no "GIF"
 * driver.
 */
#include <gif_lib.h>

#include <cstring>

#include "arch/dynlib.h"
#include "core/lib.h"
#include "core/util.h"
#include "video/gfxoutput.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

const char *const default_library_names[] = {"libgif.so.7", nullptr};
// The caller's array is kept by pointer, not copied, so it must stay valid while it is set. A
// change matters only to a giflib_load that finds no library loaded.
const char *const *library_names = default_library_names;

// Non-null after giflib_load means that the pointers in gif are all resolved; gifdrv_open relies
// on this.
void *giflib_handle;

struct GifLibrary {
    decltype(&EGifOpenFileName) open_file_name;
    decltype(&GifMakeMapObject) make_map_object;
    decltype(&EGifSetGifVersion) set_gif_version;
    decltype(&EGifPutScreenDesc) put_screen_desc;
    decltype(&EGifPutImageDesc) put_image_desc;
    decltype(&EGifCloseFile) close_file;
    decltype(&GifFreeMapObject) free_map_object;
    decltype(&EGifPutLine) put_line;
};
GifLibrary gif;

template <typename T> bool resolve(T *slot, const char *name)
{
    *slot = reinterpret_cast<T>(dynlib_symbol(giflib_handle, name));
    return *slot != nullptr;
}

int giflib_load(void)
{
    if (giflib_handle != nullptr) {
        return 0;
    }
    for (const char *const *name = library_names; *name != nullptr; name++) {
        giflib_handle = dynlib_open(*name);
        if (giflib_handle != nullptr) {
            break;
        }
    }
    if (giflib_handle == nullptr) {
        return -1;
    }
    if (!resolve(&gif.open_file_name, "EGifOpenFileName") || !resolve(&gif.make_map_object, "GifMakeMapObject")
        || !resolve(&gif.set_gif_version, "EGifSetGifVersion")
        || !resolve(&gif.put_screen_desc, "EGifPutScreenDesc")
        || !resolve(&gif.put_image_desc, "EGifPutImageDesc") || !resolve(&gif.close_file, "EGifCloseFile")
        || !resolve(&gif.free_map_object, "GifFreeMapObject") || !resolve(&gif.put_line, "EGifPutLine")) {
        // One missing entry point drops the library and puts the handle back to null, so a later
        // load starts afresh.
        giflib_unload();
        return -1;
    }
    return 0;
}

struct GifData {
    GifFileType *file;
    ColorMapObject *map;
    char *file_name;
    unsigned int line;
    uint8_t *line_buffer;
};

// Frees only the memory this driver allocated; the giflib file and the map must be released
// before, as their pointers are lost here.
void free_data(Screenshot *screenshot)
{
    auto *data = static_cast<GifData *>(screenshot->driver_data);
    if (data == nullptr) {
        return;
    }
    mem_free(data->file_name);
    mem_free(data->line_buffer);
    mem_free(data);
    screenshot->driver_data = nullptr;
}

int gifdrv_open(Screenshot *screenshot, const char *file_name)
{
    // The colour check comes before palette->count is read because it also rejects a null palette.
    // GIF stores width and height in 16 bits, hence the 0xffff limits.
    if (giflib_handle == nullptr || gfxoutput_check_256_colors(screenshot) < 0
        || screenshot->width == 0 || screenshot->height == 0 || screenshot->width > 0xffff
        || screenshot->height > 0xffff || screenshot->palette->count == 0) {
        return -1;
    }
    if (file_name == nullptr || *file_name == '\0') {
        return -1;
    }
    char *full_name = gfxoutput_name_with_extension(file_name, "gif");
    int error = 0;
    GifFileType *file = gif.open_file_name(full_name, false, &error);
    if (file == nullptr) {
        mem_free(full_name);
        return -1;
    }
    // giflib takes only maps of a power of two: the unused entries are black
    const Palette *palette = screenshot->palette;
    int size = 2;
    // 5 colours give a size of 8, and 1 colour gives 2; the check above caps the count at 256, so
    // size never exceeds 256.
    while (size < static_cast<int>(palette->count)) {
        size *= 2;
    }
    ColorMapObject *map = gif.make_map_object(size, nullptr);
    if (map == nullptr) {
        gif.close_file(file, &error);
        mem_free(full_name);
        return -1;
    }
    for (int i = 0; i < size; i++) {
        GifColorType c = {0, 0, 0};
        if (static_cast<unsigned int>(i) < palette->count) {
            c.Red = palette->entries[i].red;
            c.Green = palette->entries[i].green;
            c.Blue = palette->entries[i].blue;
        }
        map->Colors[i] = c;
    }
    // The version has to be chosen before put_screen_desc, which writes the file signature.
    gif.set_gif_version(file, false);
    int width = static_cast<int>(screenshot->width);
    int height = static_cast<int>(screenshot->height);
    // 8 is the colour resolution in bits and 0 the background index. The null map in the image
    // descriptor makes the image use the global one.
    if (gif.put_screen_desc(file, width, height, 8, 0, map) == GIF_ERROR
        || gif.put_image_desc(file, 0, 0, width, height, false, nullptr) == GIF_ERROR) {
        gif.close_file(file, &error);
        gif.free_map_object(map);
        mem_free(full_name);
        return -1;
    }
    auto *data = static_cast<GifData *>(mem_alloc_zeroed(1, sizeof(GifData)));
    data->file = file;
    data->map = map;
    data->file_name = full_name;
    data->line_buffer = static_cast<uint8_t *>(mem_alloc(screenshot->width));
    // Set only once everything has succeeded. If it was null before, write-line and close after a
    // failed open find null and return -1.
    screenshot->driver_data = data;
    return 0;
}

int gifdrv_write_line(Screenshot *screenshot)
{
    auto *data = static_cast<GifData *>(screenshot->driver_data);
    if (data == nullptr || data->line >= screenshot->height) {
        return -1;
    }
    screenshot->convert_line(screenshot, data->line_buffer, data->line, SCREENSHOT_MODE_PALETTE);
    data->line++;
    return gif.put_line(data->file, data->line_buffer, static_cast<int>(screenshot->width)) == GIF_ERROR ? -1
                                                                                                        : 0;
}

int gifdrv_close(Screenshot *screenshot)
{
    auto *data = static_cast<GifData *>(screenshot->driver_data);
    if (data == nullptr) {
        return -1;
    }
    int error = 0;
    // giflib frees its file record even when closing fails
    int result = gif.close_file(data->file, &error) == GIF_ERROR ? -1 : 0;
    // The map stays this driver's own after put_screen_desc, so it is released separately from the
    // file.
    gif.free_map_object(data->map);
    free_data(screenshot);
    return result;
}

int gifdrv_save(Screenshot *screenshot, const char *file_name)
{
    return gfxoutput_save_lines(screenshot, file_name, gifdrv_open, gifdrv_write_line, gifdrv_close);
}

GfxoutputDriver gif_driver = {
    "GIF", "GIF screenshot", "gif", gifdrv_open, gifdrv_close, gifdrv_write_line, gifdrv_save, nullptr,
};

} // namespace

// No image may be open at this point, since gifdrv_write_line and gifdrv_close call through the
// table cleared here. A driver already registered stays listed, but its open then returns -1.
void giflib_unload(void)
{
    if (giflib_handle != nullptr) {
        dynlib_close(giflib_handle);
        giflib_handle = nullptr;
    }
    memset(&gif, 0, sizeof(gif));
}

void gifdrv_set_library_names(const char *const *names)
{
    library_names = names ? names : default_library_names;
}

int gifdrv_register(void)
{
    if (giflib_load() < 0) {
        return 0;
    }
    return gfxoutput_register_driver(&gif_driver);
}
