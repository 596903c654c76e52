/*
 * Colour model: from a chip's colour description (luminance and phase
 * angle per colour) or from a palette file to the canvas palette, through
 * the user's saturation, contrast, brightness and gamma; the tables the
 * renderers use; and the eight global colour and PAL settings.
 *
 * All floating-point work happens here, once per palette or setting
 * change; the renderers only look up tables.
 *
 * --- settings
 * --- tone curve and tables
 * --- colour conversion
 * --- palette computation
 */
#include <cmath>

#include "core/lib.h"
#include "core/resources.h"
#include "video/palette.h"
#include "video/video.h"

// Shared lookup tables: video_render_set_rgb_levels fills the host_ arrays with host pixel values
// per level, and video_color_rebuild_tables derives the tone_ and shade_ arrays from them.
VideoToneTables video_tones;

static VideoCanvas *color_canvas; // the canvas the global settings recompute

// --- settings

static int color_saturation = 1000;
// Settings are in thousandths. 1000 is neutral for contrast (factor 1) and for brightness (offset
// 0).
static int color_contrast = 1000;
static int color_brightness = 1000;
// 880 means an exponent of 0.88 in video_color_tone.
static int color_gamma = 880;
static int pal_emulation = 0;
static int pal_scanline_shade = 667;
static int pal_blur = 500;
static int pal_mode = 1;

static int clamp_int(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// Serves all four colour settings, with param pointing at the variable to change. Values out of
// range are clamped, not refused: 2500 is stored as 2000. With no canvas set, the update returns 0
// and the value is simply kept for later.
static int set_color_value(int value, void *param)
{
    *static_cast<int *>(param) = clamp_int(value, 0, 2000);
    return video_color_update_palette(color_canvas);
}

static int set_pal_value(int value, void *param)
{
    *static_cast<int *>(param) = clamp_int(value, 0, 1000);
    return video_color_update_palette(color_canvas);
}

static int set_pal_emulation(int value, void *param)
{
    (void)param;
    int previous = pal_emulation;
    pal_emulation = value;
    // The update reads pal_emulation, so the new value has to be stored first and put back if the
    // palette can't be built or installed.
    if (video_color_update_palette(color_canvas) < 0) {
        pal_emulation = previous;
        return -1;
    }
    return 0;
}

static int set_pal_mode(int value, void *param)
{
    (void)param;
    pal_mode = value; // read by the next rendered rectangle
    return 0;
}

// The defaults repeat the initialisers above, so change both together. Setters shared by several
// settings get the variable's address as their last field; the two with a variable of their own
// get null. The entry with a null name ends the list.
static const ResourceIntDecl color_resources[] = {
    {"ColorSaturation", 1000, RES_EVENT_NONE, 0, &color_saturation, set_color_value, &color_saturation},
    {"ColorContrast", 1000, RES_EVENT_NONE, 0, &color_contrast, set_color_value, &color_contrast},
    {"ColorBrightness", 1000, RES_EVENT_NONE, 0, &color_brightness, set_color_value, &color_brightness},
    {"ColorGamma", 880, RES_EVENT_NONE, 0, &color_gamma, set_color_value, &color_gamma},
    {"PALEmulation", 0, RES_EVENT_NONE, 0, &pal_emulation, set_pal_emulation, nullptr},
    {"PALScanLineShade", 667, RES_EVENT_NONE, 0, &pal_scanline_shade, set_pal_value, &pal_scanline_shade},
    {"PALBlur", 500, RES_EVENT_NONE, 0, &pal_blur, set_pal_value, &pal_blur},
    {"PALMode", 1, RES_EVENT_NONE, 0, &pal_mode, set_pal_mode, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int video_color_resources_init(void)
{
    return resources_register_int(color_resources);
}

int video_get_pal_emulation(void)
{
    return pal_emulation;
}

int video_get_pal_mode(void)
{
    return pal_mode;
}

int video_get_pal_scanline_shade(void)
{
    return pal_scanline_shade;
}

// Recomputes nothing by itself; later setting changes act on this canvas. Null makes them store
// their value without touching a palette.
void video_color_set_canvas(VideoCanvas *canvas)
{
    color_canvas = canvas;
}

// Keeps the pointer without copying, so colors must outlive its use by the canvas. The palette
// changes at the next video_color_update_palette.
void video_color_set_chip_colors(VideoCanvas *canvas, const VideoChipColors *colors)
{
    if (canvas != nullptr && canvas->render_config != nullptr) {
        canvas->render_config->chip_colors = colors;
    }
}

// --- tone curve and tables

float video_color_tone(float x)
{
    float gamma = static_cast<float>(color_gamma) * 0.001f;
    // Maps 0 to 2000 onto an offset of -128 to +128.
    float brightness = static_cast<float>(color_brightness - 1000) * 0.128f;
    float contrast = static_cast<float>(color_contrast) * 0.001f;
    float e = (x + brightness) * contrast;
    // powf of a negative base with a fractional exponent gives NaN, so anything at or below black
    // ends here.
    if (e <= 0.0f) {
        return 0.0f;
    }
    // The second factor keeps 255 fixed whatever the gamma, so gamma bends the midtones and leaves
    // full white where it was.
    float result = powf(e, gamma) * powf(255.0f, 1.0f - gamma);
    return result < 0.0f ? 0.0f : result;
}

static unsigned int level_of(float x)
{
    // Written as a negated range test so that NaN also lands on 255; casting NaN or an oversized
    // float to an integer would be undefined.
    if (!(x >= 0.0f && x < 256.0f)) {
        return 255;
    }
    return static_cast<unsigned int>(x);
}

// Depends on the host_ arrays, so run it again after video_render_set_rgb_levels for new levels to
// reach the derived tables.
void video_color_rebuild_tables(void)
{
    float shade = static_cast<float>(pal_scanline_shade) * 0.001f;
    for (int i = 0; i < 768; i++) {
        // Index i stands for the level i - 256, giving room for -256 to 511. Sums that overshoot 0
        // to 255 can thus be looked up without clamping, as long as 256 is added first.
        float x = video_color_tone(static_cast<float>(i - 256));
        unsigned int k = level_of(x);
        video_tones.tone_red[i] = video_tones.host_red[k];
        video_tones.tone_green[i] = video_tones.host_green[k];
        video_tones.tone_blue[i] = video_tones.host_blue[k];
        // The shade applies after the tone curve: at 667, a level of 255 drops to 170.
        k = level_of(x * shade);
        video_tones.shade_red[i] = video_tones.host_red[k];
        video_tones.shade_green[i] = video_tones.host_green[k];
        video_tones.shade_blue[i] = video_tones.host_blue[k];
    }
}

void video_render_set_rgb_levels(unsigned int level, uint32_t red, uint32_t green, uint32_t blue)
{
    if (level < 256) {
        video_tones.host_red[level] = red;
        video_tones.host_green[level] = green;
        video_tones.host_blue[level] = blue;
    }
}

// 8- and 16-bit values are repeated so that the 2x renderers store a pixel
// pair with one store.
void video_render_set_physical_color(VideoRenderConfig *config, unsigned int index, uint32_t value,
                                     int depth)
{
    if (config == nullptr || index >= VIDEO_PHYSICAL_COLORS) {
        return;
    }
    switch (depth) {
    case 8:
        // Masking first keeps stray high bits out of the copy: 0x1ab becomes 0xab, then 0xabab.
        value &= 0xff;
        value |= value << 8;
        break;
    case 16:
        value &= 0xffff;
        value |= value << 16;
        break;
    case 24:
        value &= 0xffffff;
        break;
    default:
        break;
    }
    config->color_tables.physical_colors[index] = value;
}

// --- colour conversion

struct YuvColor {
    float y, u, v;
};

static YuvColor *yuv_from_palette(const Palette *palette)
{
    // Asks for at least one element so that an empty palette doesn't make a zero-sized request.
    // The caller frees the list.
    auto *list = static_cast<YuvColor *>(mem_alloc_zeroed(palette->count ? palette->count : 1, sizeof(YuvColor)));
    for (unsigned int i = 0; i < palette->count; i++) {
        float r = palette->entries[i].red;
        float g = palette->entries[i].green;
        float b = palette->entries[i].blue;
        list[i].y = 0.5866f * g + 0.2989f * r + 0.1145f * b;
        // The weights in u and in v each add up to zero, so a grey, with r, g and b equal, has no
        // chroma.
        list[i].u = 0.5f * b - (0.331264f * g + 0.168736f * r);
        list[i].v = 0.5f * r - 0.418688f * g - 0.081312f * b;
    }
    return list;
}

static YuvColor *yuv_from_chip_colors(const VideoChipColors *colors)
{
    int count = colors->count > 0 ? colors->count : 0;
    auto *list = static_cast<YuvColor *>(mem_alloc_zeroed(count ? count : 1, sizeof(YuvColor)));
    for (int i = 0; i < count && colors->entries != nullptr; i++) {
        const VideoChipColorEntry *entry = &colors->entries[i];
        // Degrees to radians; the hue is the chip's phase plus the colour's own angle.
        double theta = static_cast<double>(colors->phase + entry->angle) * 0.017453292519943295;
        list[i].y = entry->luminance;
        list[i].u = static_cast<float>(cos(theta) * colors->saturation * 2.027941);
        list[i].v = static_cast<float>(sin(theta) * colors->saturation * 1.139883);
        // Direction 0 marks a grey, which keeps just its luminance. A negative direction flips
        // both signs, the same as turning the hue by 180 degrees.
        if (entry->direction == 0) {
            list[i].u = 0.0f;
            list[i].v = 0.0f;
        } else if (entry->direction < 0) {
            list[i].u = -list[i].u;
            list[i].v = -list[i].v;
        }
    }
    return list;
}

static void build_yuv_tables(VideoRenderConfig *config, const YuvColor *list, int count)
{
    VideoRenderColorTables *t = &config->color_tables;
    // Blur 0 to 1000 becomes a weight of 0 to 64. Two low weights and one high always add up to
    // 256: at 500, k is 32 and the high weight 192, so blurring doesn't change overall brightness.
    int k = pal_blur * 64 / 1000;
    // Chroma is fixed point with 8 fraction bits, saturation included: 1000 gives a factor of 256.
    float q = static_cast<float>(color_saturation) * 0.256f;
    // Clearing first leaves no entries from an earlier, longer colour list.
    for (int i = 0; i < VIDEO_YUV_TABLE_SIZE; i++) {
        t->ytable_low[i] = 0;
        t->ytable_high[i] = 0;
        t->cbtable[i] = 0;
        t->crtable[i] = 0;
    }
    for (int i = 0; i < count && i < VIDEO_YUV_TABLE_SIZE; i++) {
        int32_t y = static_cast<int32_t>(list[i].y * 256.0f);
        t->ytable_low[i] = y * k;
        t->ytable_high[i] = y * (256 - 2 * k);
        t->cbtable[i] = static_cast<int32_t>(list[i].u * q);
        t->crtable[i] = static_cast<int32_t>(list[i].v * q);
    }
}

static uint8_t component(float x)
{
    int value = static_cast<int>(video_color_tone(x));
    // Clamped before narrowing, since 300 would otherwise wrap to 44.
    return static_cast<uint8_t>(clamp_int(value, 0, 255));
}

static void set_from_yuv(Palette *palette, unsigned int index, float y, float u, float v, float s)
{
    u *= s;
    v *= s;
    // Here v is red minus luminance and u is blue minus luminance. The green factors follow from
    // the luminance weights: 0.1145 / 0.5866 and 0.2989 / 0.5866.
    palette_set_entry(palette, index, component(y + v), component(y - 0.1951926f * u - 0.5095466f * v),
                      component(y + u), 0);
}

// With PAL emulation a model of at most 16 colours gets the pair palette:
// entry i x count + j has the luminance of colour j and the chroma
// averaged over colours i and j.
static Palette *palette_from_yuv(const YuvColor *list, int count, int pal)
{
    float s = static_cast<float>(color_saturation) * 0.001f;
    // The limit of 16 keeps the pair palette within 256 entries. With 16 colours, i = 2 and j = 5
    // fill entry 37 with the luminance of colour 5; where i equals j the plain colour comes out.
    if (pal && count <= 16) {
        Palette *palette = palette_create(static_cast<unsigned int>(count * count), nullptr);
        for (int i = 0; i < count; i++) {
            for (int j = 0; j < count; j++) {
                set_from_yuv(palette, static_cast<unsigned int>(i * count + j), list[j].y,
                             (list[i].u + list[j].u) * 0.5f, (list[i].v + list[j].v) * 0.5f, s);
            }
        }
        return palette;
    }
    Palette *palette = palette_create(static_cast<unsigned int>(count), nullptr);
    for (int i = 0; i < count; i++) {
        set_from_yuv(palette, static_cast<unsigned int>(i), list[i].y, list[i].u, list[i].v, s);
    }
    return palette;
}

// --- palette computation

int video_color_update_palette(VideoCanvas *canvas)
{
    // Nothing to compute yet counts as success, so settings can be changed before a canvas or chip
    // colours exist.
    if (canvas == nullptr || canvas->render_config == nullptr
        || canvas->render_config->chip_colors == nullptr) {
        return 0;
    }
    VideoRenderConfig *config = canvas->render_config;
    const VideoChipColors *colors = config->chip_colors;
    int count = colors->count > 0 ? colors->count : 0;
    // PAL mixing belongs to the chips that allow it; the others show their
    // palette file as it is
    int pal = pal_emulation && config->chip_cap != nullptr && config->chip_cap->palemulation_allowed;

    Palette *palette;
    YuvColor *list;
    if (config->external_palette) {
        palette = palette_create(static_cast<unsigned int>(count), nullptr);
        // Loading comes before any table is rebuilt, so a failed load leaves both the tables and
        // the installed palette as they were. With output suppressed the file isn't read.
        if (!video_output_suppressed() && palette_load(config->external_palette_name, palette) < 0) {
            palette_free(palette);
            return -1;
        }
        video_color_rebuild_tables();
        list = yuv_from_palette(palette);
        build_yuv_tables(config, list, count);
        // Without mixing, the loaded entries are installed unchanged, while the tables above still
        // follow the settings. With it, the list already holds the colours, so the loaded palette
        // can be replaced.
        if (pal) {
            palette_free(palette);
            palette = palette_from_yuv(list, count, 1);
        }
    } else {
        video_color_rebuild_tables();
        list = yuv_from_chip_colors(colors);
        build_yuv_tables(config, list, count);
        palette = palette_from_yuv(list, count, pal);
    }
    mem_free(list);
    // Ownership of the palette passes to the canvas here, also on failure, so there is nothing
    // left to free.
    return video_canvas_set_palette(canvas, palette);
}
