/* Canvases built in memory for the screenshot and writer tests. */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video/palette.h"
#include "video/screenshot.h"
#include "video/video.h"

namespace gfxtest {

// A chip canvas: a draw buffer with extra borders on each side and lines
// above and below the displayed ones, all filled with junk (0xEE) so that a
// wrong offset shows.
class Canvas {
public:
    Canvas(unsigned int screen_width, unsigned int displayed_lines, Palette *palette,
           unsigned int extra_left = 3, unsigned int extra_right = 5, unsigned int lines_above = 2,
           unsigned int lines_below = 2);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    VideoCanvas *get() { return &canvas_; }
    // pixel x of displayed line y
    void set(unsigned int x, unsigned int y, uint8_t value);
    void fill_line(unsigned int y, const std::vector<uint8_t> &values);
    // The chip's colour model size (a PAL pair palette has its square).
    void set_chip_color_count(int count) { colors_.count = count; }

    unsigned int extra_left;
    unsigned int lines_above;

private:
    VideoCanvas canvas_{};
    VideoDrawBuffer draw_buffer_{};
    VideoGeometry geometry_{};
    VideoViewport viewport_{};
    std::unique_ptr<VideoRenderConfig> config_;
    VideoChipColors colors_{};
    std::vector<uint8_t> pixels_;
};

// The test's machine fill: knows the canvases made by Canvas.
int fill(Screenshot *screenshot, VideoCanvas *canvas);

// A palette of count colours, entry i = (r(i), g(i), b(i)) below.
Palette *make_palette(unsigned int count);
inline uint8_t red(unsigned int i) { return static_cast<uint8_t>(i * 3 + 1); }
inline uint8_t green(unsigned int i) { return static_cast<uint8_t>(255 - i); }
inline uint8_t blue(unsigned int i) { return static_cast<uint8_t>(i ^ 0x5a); }

std::vector<uint8_t> read_bytes(const std::string &path);
std::vector<uint8_t> le32(uint32_t v);
std::vector<uint8_t> le16(uint16_t v);
std::vector<uint8_t> be32(uint32_t v);
std::vector<uint8_t> be16(uint16_t v);
void append(std::vector<uint8_t> &to, const std::vector<uint8_t> &bytes);

// The sound core's two settings the movie writer sets ("SoundRecordDeviceName"
// and "Sound"), as the tests' stand-in for it: registers them over the two
// variables, emptied and off; 0, or -1 when they were refused.
extern char *record_device_name;
extern int sound_enabled;
int register_fake_sound_settings(void);
// Frees the stored device name.
void free_fake_sound_settings(void);

} // namespace gfxtest
