/*
 * Graphics-output driver registry: the image writers and the movie driver
 * in registration order, looked up by name.
 */
#include "video/gfxoutput.h"

#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/util.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/palette.h"
#include "video/screenshot.h"

// Keeps the registered drivers in a linked list and gives the image writers their common file
// handling. gfxoutput_init empties the list and has the driver modules append themselves through
// gfxoutput_register_driver; name lookup and the first/next walk then read it. The walk has one
// shared cursor, so two walks cannot run at once. gfxoutput_save_lines is a separate path: a
// writer's save hands it the writer's own open, write-line and close functions.
LogChannel gfxoutput_log = LOG_CHANNEL_NONE;

// The list owns its nodes but not the drivers, so a registered driver must outlive its entry.
struct DriverNode {
    GfxoutputDriver *driver;
    DriverNode *next;
};

static DriverNode *driver_list;
static DriverNode *driver_walk;
static int driver_count;

static void free_driver_list(void)
{
    while (driver_list != nullptr) {
        DriverNode *next = driver_list->next;
        mem_free(driver_list);
        driver_list = next;
    }
    driver_walk = nullptr;
    driver_count = 0;
}

int gfxoutput_init(void)
{
    // Starting from an empty list keeps a repeated init from adding the drivers twice.
    free_driver_list();
    bmpdrv_register();
    gifdrv_register();
    iffdrv_register();
    pcxdrv_register();
    pngdrv_register();
    ppmdrv_register();
    ffmpegdrv_register();
    return 0;
}

int gfxoutput_resources_init(void) { return ffmpegdrv_resources_init(); }

int gfxoutput_cmdline_options_init(void) { return ffmpegdrv_cmdline_options_init(); }

int gfxoutput_open_log(void)
{
    gfxoutput_log = log_open("Graphics Output");
    return 0;
}

void gfxoutput_shutdown(void)
{
    free_driver_list();
    ffmpegdrv_shutdown();
}

int gfxoutput_register_driver(GfxoutputDriver *driver)
{
    if (driver == nullptr) {
        return -1;
    }
    auto *node = static_cast<DriverNode *>(mem_alloc(sizeof(DriverNode)));
    node->driver = driver;
    node->next = nullptr;
    // link is the address of the pointer to fill: driver_list itself when the list is empty, else
    // the last node's next. Appending there keeps registration order.
    DriverNode **link = &driver_list;
    while (*link != nullptr) {
        link = &(*link)->next;
    }
    *link = node;
    driver_count++;
    return 0;
}

int gfxoutput_driver_count(void) { return driver_count; }

GfxoutputDriver *gfxoutput_first_driver(void)
{
    driver_walk = driver_list;
    return driver_walk ? driver_walk->driver : nullptr;
}

GfxoutputDriver *gfxoutput_next_driver(void)
{
    // Past the end the cursor stays null, so further calls keep giving null until
    // gfxoutput_first_driver restarts the walk.
    if (driver_walk != nullptr) {
        driver_walk = driver_walk->next;
    }
    return driver_walk ? driver_walk->driver : nullptr;
}

GfxoutputDriver *gfxoutput_find_driver(const char *name)
{
    if (name != nullptr) {
        for (DriverNode *node = driver_list; node != nullptr; node = node->next) {
            const GfxoutputDriver *d = node->driver;
            if ((d->name && strcmp(d->name, name) == 0)
                || (d->display_name && strcmp(d->display_name, name) == 0)) {
                return node->driver;
            }
        }
    }
    log_error(gfxoutput_log, "Requested graphics output driver %s not found.", name ? name : "");
    return nullptr;
}

// --- shared by the image writers

char *gfxoutput_name_with_extension(const char *file_name, const char *extension)
{
    // "shot.PNG" keeps its name; "shotpng" is not a name ending in ".png"
    size_t length = strlen(file_name);
    size_t extension_length = strlen(extension);
    // For "shot.png" and "png", 8 > 4 holds, index 4 is the dot and the comparison starts at 5. A
    // bare ".png" fails the length test and becomes ".png.png".
    if (length > extension_length + 1 && file_name[length - extension_length - 1] == '.'
        && str_ncasecmp(file_name + length - extension_length, extension, extension_length) == 0) {
        return str_dup(file_name);
    }
    return str_concat(file_name, ".", extension, nullptr);
}

// On success the caller owns both the open file and *full_name, which it frees with mem_free; on
// failure *full_name is null.
FILE *gfxoutput_create_file(const char *file_name, const char *extension, char **full_name)
{
    *full_name = nullptr;
    if (file_name == nullptr || *file_name == '\0') {
        return nullptr;
    }
    char *name = gfxoutput_name_with_extension(file_name, extension);
    FILE *f = fopen(name, "wb");
    if (f == nullptr) {
        mem_free(name);
        return nullptr;
    }
    *full_name = name;
    return f;
}

int gfxoutput_check_256_colors(const Screenshot *screenshot)
{
    if (screenshot->palette == nullptr || screenshot->palette->count > 256) {
        log_error(LOG_CHANNEL_DEFAULT, "Max 256 colors supported.");
        return -1;
    }
    return 0;
}

int gfxoutput_save_lines(Screenshot *screenshot, const char *file_name,
                         int (*open)(Screenshot *, const char *),
                         int (*write_line)(Screenshot *), int (*close)(Screenshot *))
{
    // A failed open must have released everything itself, as close is not called for it.
    if (open(screenshot, file_name) < 0) {
        return -1;
    }
    int result = 0;
    for (unsigned int line = 0; line < screenshot->height; line++) {
        if (write_line(screenshot) < 0) {
            result = -1;
            break;
        }
    }
    // Close runs after a failed line too, because it frees the driver data. Its own failure
    // counts, since buffered output may reach the disk only here.
    if (close(screenshot) < 0) {
        result = -1;
    }
    return result;
}

int gfxoutput_write(FILE *f, const void *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    return fwrite(data, 1, size, f) == size ? 0 : -1;
}
