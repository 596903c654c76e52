/*
 * Screenshots and movie frames: a video chip's canvas seen as a picture
 * (the Screenshot record), handed to a graphics-output driver.
 */
#pragma once

#include <cstdint>

struct Palette;
struct Raster;
struct VideoCanvas;

// Line forms of the convert-line operation.
enum {
    SCREENSHOT_MODE_PALETTE = 0, // one palette index per pixel
    SCREENSHOT_MODE_RGB32 = 1,   // red, green, blue, 0
    SCREENSHOT_MODE_RGB24 = 2,   // red, green, blue
};

struct Screenshot {
    Palette *palette;
    uint8_t *color_map; // 256 bytes: draw-buffer byte to palette index
    uint8_t *draw_buffer;
    unsigned int draw_buffer_line_size; // bytes from one line to the next
    unsigned int draw_buffer_width;     // bytes of a line that hold pixels
    unsigned int draw_buffer_height;    // lines of the draw buffer
    unsigned int width;                 // picture pixels
    unsigned int height;                // picture lines
    unsigned int max_width;             // the chip's screen
    unsigned int max_height;
    unsigned int first_displayed_line;
    unsigned int last_displayed_line;
    unsigned int x_offset; // first draw-buffer column of the picture
    unsigned int y_offset; // first draw-buffer line of the picture
    unsigned int x_step;   // source pixel step
    unsigned int y_step;   // line multiplier
    unsigned int dpi_x;
    unsigned int dpi_y;
    unsigned int first_shown_x; // first column the window shows
    void (*convert_line)(Screenshot *screenshot, uint8_t *destination, unsigned int line, int mode);
    void *driver_data; // owned by the driver from open to close
    Palette *own_palette; // a palette made for this picture, freed after it
};

// Opens the log channel "Screenshot" and clears the recording state.
int screenshot_init(void);

// How the machine fills a Screenshot from the canvas of one of its video
// chips: 0, or -1 for a canvas it does not know. Until one is set every
// canvas is unknown.
using ScreenshotFillFn = int (*)(Screenshot *screenshot, VideoCanvas *canvas);
void screenshot_set_machine_fill(ScreenshotFillFn fill);

// Saves a picture through the named driver, or starts a movie with a
// recording driver; 0 or -1.
int screenshot_save(const char *driver_name, const char *file_name, VideoCanvas *canvas);
// Once per emulated frame: the running recording gets the frame.
int screenshot_record_frame(void);
void screenshot_stop_recording(void);
int screenshot_is_recording(void);
// Around a restart of the sound system.
void screenshot_remember_recording(void);
void screenshot_resume_recording(void);

// Picture line `line' (0 = top) into destination in one of the modes above.
void screenshot_convert_line(Screenshot *screenshot, uint8_t *destination, unsigned int line,
                             int mode);

// Fill a Screenshot from a canvas's palette, draw buffer, geometry and
// viewport: what a chip's raster holds. A PAL pair palette (the chip's
// colours squared, for the PAL renderers) gives the picture a palette of the
// chip's own colours, freed by screenshot_release. 0, or -1 for a canvas
// without a palette or draw buffer.
int screenshot_fill_from_canvas(Screenshot *screenshot, VideoCanvas *canvas);
// The raster library's form, used by the video chips.
int raster_fill_screenshot(Raster *raster, Screenshot *screenshot);

// Sets width, height, y offset, colour map and convert line of a filled
// Screenshot; 0, or -1 when the geometry leaves no picture. Undo with
// screenshot_release. Records filled by hand (the printers' pages) go through
// it too before a driver's open.
int screenshot_prepare(Screenshot *screenshot);
void screenshot_release(Screenshot *screenshot);
