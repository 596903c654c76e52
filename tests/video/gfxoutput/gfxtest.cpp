/*
 * Gives the tests in-memory canvases with known pixels, palettes whose colours can be recomputed,
 * byte-order helpers for comparing file contents, and fake sound settings. A Canvas enters its
 * address in a shared list when it is built and removes it when destroyed; fill, used as the
 * machine fill, serves only addresses in that list.
 */
#include "tests/video/gfxoutput/gfxtest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/resources.h"

namespace gfxtest {

static std::vector<VideoCanvas *> known;

Canvas::Canvas(unsigned int screen_width, unsigned int displayed_lines, Palette *palette,
               unsigned int extra_left_, unsigned int extra_right, unsigned int lines_above_,
               unsigned int lines_below)
    : extra_left(extra_left_), lines_above(lines_above_), config_(new VideoRenderConfig())
{
    unsigned int width = extra_left + screen_width + extra_right;
    unsigned int height = lines_above + displayed_lines + lines_below;
    // 0xee marks bytes that no test has set; as an index it is 238, far beyond a palette of 16
    // colours.
    pixels_.assign(static_cast<size_t>(width) * height, 0xee);
    // The canvas structures point into this object, so pixels_ must not be resized later and the
    // object must stay where it is.
    draw_buffer_.buffer = pixels_.data();
    draw_buffer_.buffer_width = width;
    draw_buffer_.buffer_height = height;
    draw_buffer_.buffer_pitch = width;
    geometry_.screen_width = screen_width;
    geometry_.screen_height = height;
    geometry_.first_displayed_line = lines_above;
    geometry_.last_displayed_line = lines_above + displayed_lines - 1;
    geometry_.extra_left = extra_left;
    geometry_.extra_right = extra_right;
    colors_.count = 0; // no colour model unless a test sets one
    config_->chip_colors = &colors_;
    canvas_.draw_buffer = &draw_buffer_;
    canvas_.geometry = &geometry_;
    canvas_.viewport = &viewport_;
    canvas_.render_config = config_.get();
    canvas_.palette = palette;
    known.push_back(&canvas_);
}

Canvas::~Canvas()
{
    known.erase(std::remove(known.begin(), known.end(), &canvas_), known.end());
    // The canvas owns the palette it was given, so a test must neither free it nor share it
    // between two canvases.
    palette_free(canvas_.palette);
}

void Canvas::set(unsigned int x, unsigned int y, uint8_t value)
{
    // x and y count from the first displayed pixel. With 2 columns on the left, 1 line above and a
    // pitch of 18, (0, 0) is byte 1 x 18 + 2 = 20. The caller keeps both in range.
    pixels_[static_cast<size_t>(y + lines_above) * draw_buffer_.buffer_pitch + extra_left + x] = value;
}

void Canvas::fill_line(unsigned int y, const std::vector<uint8_t> &values)
{
    for (size_t x = 0; x < values.size(); x++) {
        set(static_cast<unsigned int>(x), y, values[x]);
    }
}

int fill(Screenshot *screenshot, VideoCanvas *canvas)
{
    if (std::find(known.begin(), known.end(), canvas) == known.end()) {
        return -1;
    }
    return screenshot_fill_from_canvas(screenshot, canvas);
}

Palette *make_palette(unsigned int count)
{
    Palette *p = palette_create(count, nullptr);
    for (unsigned int i = 0; i < count; i++) {
        palette_set_entry(p, i, red(i), green(i), blue(i), 0);
    }
    return p;
}

std::vector<uint8_t> read_bytes(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, so check the size before indexing.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

std::vector<uint8_t> be32(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

std::vector<uint8_t> be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

void append(std::vector<uint8_t> &to, const std::vector<uint8_t> &bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

char *record_device_name;
int sound_enabled;

static int set_record_device(const char *value, void *)
{
    // Copied before the old string is freed, so value may point at the current name. Null is
    // stored as an empty string.
    char *copy = strdup(value ? value : "");
    free(record_device_name);
    record_device_name = copy;
    return 0;
}

static int set_sound(int value, void *)
{
    sound_enabled = value;
    return 0;
}

int register_fake_sound_settings(void)
{
    static const ResourceStringDecl strings[] = {
        {"SoundRecordDeviceName", "", RES_EVENT_NONE, nullptr, &record_device_name, set_record_device, nullptr},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    static const ResourceIntDecl ints[] = {
        {"Sound", 0, RES_EVENT_NONE, 0, &sound_enabled, set_sound, nullptr},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    if (resources_register_string(strings) != 0 || resources_register_int(ints) != 0) {
        return -1;
    }
    set_record_device("", nullptr);
    sound_enabled = 0;
    return 0;
}

void free_fake_sound_settings(void)
{
    free(record_device_name);
    // With null here, a second call or a later set_record_device does not free the same memory
    // again.
    record_device_name = nullptr;
}

} // namespace gfxtest
