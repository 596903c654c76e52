/*
 * Screenshot core: a chip's canvas becomes a Screenshot for one save, or
 * for every frame of a running movie.
 */
#include "video/screenshot.h"

#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/translate.h"
#include "ui/ui.h"
#include "video/gfxoutput.h"
#include "video/palette.h"
#include "video/raster/raster.h"
#include "video/video.h"

// Turns a canvas into a Screenshot and hands it to an output driver. The machine's fill function
// describes the draw buffer and palette, screenshot_prepare clips that to a size the buffer can
// deliver and builds the colour map, the driver pulls its lines through convert_line, and
// screenshot_release frees what was allocated. Saving with a driver that has a record function
// also makes it the recording driver, and screenshot_record_frame then takes the same path for a
// further frame. The remembered names, canvas and flag outlive a stop, so that the recording can
// be started again.
static LogChannel screenshot_log = LOG_CHANNEL_NONE;

static ScreenshotFillFn machine_fill;

static GfxoutputDriver *recording_driver;
static VideoCanvas *recording_canvas;
// Both names are own copies, replaced when the next recording starts; the canvas is a plain
// pointer and must still exist when the recording is resumed.
static char *remembered_driver_name;
static char *remembered_file_name;
static VideoCanvas *remembered_canvas;
static int remembered_recording;

// The machine's fill function and the remembered names are left alone, so the fill function may be
// set before or after this call.
int screenshot_init(void)
{
    screenshot_log = log_open("Screenshot");
    recording_driver = nullptr;
    recording_canvas = nullptr;
    remembered_recording = 0;
    return 0;
}

void screenshot_set_machine_fill(ScreenshotFillFn fill) { machine_fill = fill; }

// --- filling from a canvas

int screenshot_fill_from_canvas(Screenshot *screenshot, VideoCanvas *canvas)
{
    // A failure here leaves the record as it was; fill_screenshot has zeroed it before, so its
    // caller can still release it.
    if (screenshot == nullptr || canvas == nullptr || canvas->palette == nullptr
        || canvas->draw_buffer == nullptr || canvas->draw_buffer->buffer == nullptr
        || canvas->geometry == nullptr) {
        return -1;
    }
    const VideoDrawBuffer *db = canvas->draw_buffer;
    const VideoGeometry *g = canvas->geometry;
    // This drops own_palette without freeing it, so a record that still owns one must go through
    // screenshot_release first.
    memset(screenshot, 0, sizeof(*screenshot));
    screenshot->palette = canvas->palette;
    screenshot->draw_buffer = db->buffer;
    screenshot->draw_buffer_width = db->buffer_width;
    // A pitch of 0 means that the lines lie back to back, buffer_width bytes apart.
    screenshot->draw_buffer_line_size = db->buffer_pitch ? db->buffer_pitch : db->buffer_width;
    screenshot->draw_buffer_height = db->buffer_height;
    screenshot->max_width = g->screen_width;
    screenshot->max_height = g->screen_height;
    screenshot->first_displayed_line = g->first_displayed_line;
    screenshot->last_displayed_line = g->last_displayed_line;
    screenshot->x_offset = g->extra_left;
    screenshot->x_step = 1;
    screenshot->y_step = 1;
    screenshot->dpi_x = 100;
    screenshot->dpi_y = 100;
    screenshot->first_shown_x = g->extra_left + (canvas->viewport ? canvas->viewport->first_x : 0);
    // With PAL emulation the canvas holds the pair palette (chroma shared
    // with the neighbour) for the renderers; the picture takes each colour
    // paired with itself, which is the chip's own colour.
    const VideoRenderConfig *config = canvas->render_config;
    if (config != nullptr && config->chip_colors != nullptr) {
        unsigned int n = static_cast<unsigned int>(config->chip_colors->count);
        // Only a table of exactly n x n entries is taken as a pair table: 16 chip colours need 256
        // entries, and colour 5 then comes from entry 5 * 16 + 5 = 85.
        if (n >= 2 && n <= 16 && canvas->palette->count == n * n) {
            Palette *own = palette_create(n, nullptr);
            for (unsigned int i = 0; i < n; i++) {
                own->entries[i] = canvas->palette->entries[i * n + i];
                // The struct copy took over the name pointer, which belongs to the canvas palette;
                // left in place, palette_free would free it a second time.
                own->entries[i].name = nullptr;
            }
            screenshot->own_palette = own;
            screenshot->palette = own;
        }
    }
    return 0;
}

int raster_fill_screenshot(Raster *raster, Screenshot *screenshot)
{
    if (raster == nullptr) {
        return -1;
    }
    return screenshot_fill_from_canvas(screenshot, raster->canvas);
}

static int fill_screenshot(Screenshot *screenshot, VideoCanvas *canvas)
{
    // Zeroed before the fill function runs, because the callers release the record after a failure
    // too and would otherwise free random pointers from the stack.
    memset(screenshot, 0, sizeof(*screenshot));
    if (machine_fill == nullptr || machine_fill(screenshot, canvas) < 0) {
        return -1;
    }
    return 0;
}

// --- preparing and converting

int screenshot_prepare(Screenshot *screenshot)
{
    if (screenshot->palette == nullptr || screenshot->draw_buffer == nullptr
        || screenshot->last_displayed_line < screenshot->first_displayed_line
        || screenshot->x_step == 0 || screenshot->y_step == 0) {
        return -1;
    }
    // Rounded down to a multiple of 4, so 387 becomes 384.
    screenshot->width = screenshot->max_width & ~3u;
    screenshot->y_offset = screenshot->first_displayed_line;
    // every displayed line, the last one included
    screenshot->height = screenshot->last_displayed_line - screenshot->first_displayed_line + 1;

    // Never read outside the draw buffer, whatever the geometry says.
    uint64_t columns = screenshot->draw_buffer_width ? screenshot->draw_buffer_width
                                                     : screenshot->draw_buffer_line_size;
    if (screenshot->x_offset >= columns) {
        return -1;
    }
    // Counts the samples that fit from x_offset on. With 384 columns, offset 32 and step 2 this is
    // 351 / 2 + 1 = 176, the last one at column 32 + 175 * 2 = 382. The check above keeps the
    // subtraction from wrapping.
    uint64_t room = (columns - screenshot->x_offset - 1) / screenshot->x_step + 1;
    if (screenshot->width > room) {
        screenshot->width = static_cast<unsigned int>(room) & ~3u;
    }
    if (screenshot->draw_buffer_height != 0) {
        // y_offset and height count in steps of y_step buffer lines, as screenshot_convert_line
        // does, so the buffer height is divided before the comparison.
        uint64_t lines = screenshot->draw_buffer_height / screenshot->y_step;
        if (screenshot->y_offset >= lines) {
            return -1;
        }
        if (screenshot->y_offset + static_cast<uint64_t>(screenshot->height) > lines) {
            screenshot->height = static_cast<unsigned int>(lines - screenshot->y_offset);
        }
    }
    // Room for fewer than 4 columns has been rounded down to 0 and is refused here.
    if (screenshot->width == 0 || screenshot->height == 0) {
        return -1;
    }

    // The map has a slot for each byte value. Values below the palette count map to themselves and
    // the rest stay 0, so with 16 colours a byte of 200 shows colour 0 instead of reading past the
    // entries.
    auto *map = static_cast<uint8_t *>(mem_alloc_zeroed(256, 1));
    unsigned int count = screenshot->palette->count < 256 ? screenshot->palette->count : 256;
    for (unsigned int i = 0; i < count; i++) {
        map[i] = static_cast<uint8_t>(i);
    }
    screenshot->color_map = map;
    screenshot->convert_line = screenshot_convert_line;
    return 0;
}

void screenshot_release(Screenshot *screenshot)
{
    mem_free(screenshot->color_map);
    screenshot->color_map = nullptr;
    if (screenshot->own_palette != nullptr) {
        // The palette pointer is cleared when it names the copy about to be freed; a palette that
        // belongs to the canvas is left alone.
        if (screenshot->palette == screenshot->own_palette) {
            screenshot->palette = nullptr;
        }
        palette_free(screenshot->own_palette);
        screenshot->own_palette = nullptr;
    }
}

// The destination must hold width bytes in palette mode, 3 x width for RGB24 and 4 x width for
// RGB32. A bad line or mode is logged and leaves it unwritten, and the caller gets no other sign
// of it.
void screenshot_convert_line(Screenshot *screenshot, uint8_t *destination, unsigned int line,
                             int mode)
{
    if (line >= screenshot->height) {
        log_error(screenshot_log, "Invalild line `%u' request.", line);
        return;
    }
    if (mode < SCREENSHOT_MODE_PALETTE || mode > SCREENSHOT_MODE_RGB24) {
        log_error(screenshot_log, "Invalid mode %i.", mode);
        return;
    }
    const uint8_t *source = screenshot->draw_buffer
                            + static_cast<size_t>(line + screenshot->y_offset) * screenshot->y_step
                                  * screenshot->draw_buffer_line_size
                            + screenshot->x_offset;
    const uint8_t *map = screenshot->color_map;
    if (screenshot->palette == nullptr || screenshot->palette->count == 0) {
        return;
    }
    const PaletteEntry *entries = screenshot->palette->entries;
    unsigned int count = screenshot->palette->count;
    for (unsigned int i = 0; i < screenshot->width; i++) {
        uint8_t byte = source[static_cast<size_t>(i) * screenshot->x_step];
        // without a colour map (a record filled by hand) the bytes are indexes
        uint8_t index = map ? map[byte] : (byte < count ? byte : 0);
        switch (mode) {
        case SCREENSHOT_MODE_PALETTE:
            *destination++ = index;
            break;
        case SCREENSHOT_MODE_RGB32:
            *destination++ = entries[index].red;
            *destination++ = entries[index].green;
            *destination++ = entries[index].blue;
            *destination++ = 0;
            break;
        default:
            *destination++ = entries[index].red;
            *destination++ = entries[index].green;
            *destination++ = entries[index].blue;
            break;
        }
    }
}

// --- running a driver

static int run_driver(Screenshot *screenshot, GfxoutputDriver *driver, const char *file_name)
{
    // The screenshot is used up here: both ways out release it, so callers only release it
    // themselves when they fail before this call.
    if (screenshot_prepare(screenshot) < 0) {
        log_error(screenshot_log, "Retrieving screen geometry failed.");
        screenshot_release(screenshot);
        return -1;
    }
    int result = 0;
    // A driver means a save to file_name; null means one more frame for the recording driver.
    if (driver != nullptr) {
        if (driver->save == nullptr || driver->save(screenshot, file_name) < 0) {
            log_error(screenshot_log, "Saving failed...");
            result = -1;
        }
    } else if (recording_driver != nullptr && recording_driver->record != nullptr) {
        if (recording_driver->record(screenshot) < 0) {
            log_error(screenshot_log, "Recording failed...");
            result = -1;
        }
    }
    screenshot_release(screenshot);
    return result;
}

int screenshot_save(const char *driver_name, const char *file_name, VideoCanvas *canvas)
{
    GfxoutputDriver *driver = gfxoutput_find_driver(driver_name);
    if (driver == nullptr) {
        return -1;
    }
    // The driver is not null here, so this matches only during a recording. A driver other than
    // the recording one can still save a picture meanwhile.
    if (driver == recording_driver) {
        ui_show_error_text(translate_text(TEXT_MULTIPLE_RECORDING_NOT_SUPPORTED));
        return -1;
    }
    Screenshot screenshot;
    if (fill_screenshot(&screenshot, canvas) < 0) {
        log_error(screenshot_log, "Retrieving screen geometry failed.");
        screenshot_release(&screenshot);
        return -1;
    }
    const char *run_name = file_name;
    if (driver->record != nullptr) {
        recording_driver = driver;
        recording_canvas = canvas;
        // copies first: the names may be the remembered ones themselves
        char *name_copy = str_dup(driver_name);
        char *file_copy = str_dup(file_name ? file_name : "");
        mem_free(remembered_driver_name);
        mem_free(remembered_file_name);
        remembered_driver_name = name_copy;
        remembered_file_name = file_copy;
        remembered_canvas = canvas;
        // On a resume file_name is the remembered text that was just freed, so the driver must get
        // the new copy.
        run_name = remembered_file_name;
    }
    return run_driver(&screenshot, driver, run_name);
}

int screenshot_record_frame(void)
{
    // No recording is not an error, so this can be called for every frame.
    if (recording_driver == nullptr) {
        return 0;
    }
    if (recording_canvas == nullptr) {
        log_error(screenshot_log, "Canvas is unknown.");
        return -1;
    }
    Screenshot screenshot;
    if (fill_screenshot(&screenshot, recording_canvas) < 0) {
        log_error(screenshot_log, "Retrieving screen geometry failed.");
        screenshot_release(&screenshot);
        return -1;
    }
    return run_driver(&screenshot, nullptr, nullptr);
}

void screenshot_stop_recording(void)
{
    GfxoutputDriver *driver = recording_driver;
    // cleared first: the driver's close may come back here
    recording_driver = nullptr;
    recording_canvas = nullptr;
    if (driver != nullptr && driver->close != nullptr) {
        // There is no screenshot at this point, so a driver with a record function must accept
        // null in its close.
        driver->close(nullptr);
    }
}

int screenshot_is_recording(void) { return recording_driver != nullptr ? 1 : 0; }

// Must run before screenshot_stop_recording, which clears the driver that this flag is taken from.
void screenshot_remember_recording(void) { remembered_recording = screenshot_is_recording(); }

void screenshot_resume_recording(void)
{
    if (remembered_recording == 1 && remembered_driver_name != nullptr) {
        screenshot_save(remembered_driver_name, remembered_file_name, remembered_canvas);
    }
    // The flag is used up even when the save failed, so a second resume does nothing until the
    // state is remembered again.
    remembered_recording = 0;
}
