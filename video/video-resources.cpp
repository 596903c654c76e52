/*
 * Per-chip display settings and their options: double size, double scan,
 * hardware scaling, Scale2x, the chip's computed colours or a palette file,
 * and the palette file's name. Names are the chip's prefix followed by the
 * suffix ("VICIIDoubleSize", "-VDCdsize"); the setters turn the values into
 * the canvas's render configuration.
 *
 * --- setters
 * --- settings
 * --- options
 */
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "video/video.h"

// --- setters

static VideoCanvas *settings_canvas(const VideoChipSettings *settings)
{
    return settings->canvas_ref ? *settings->canvas_ref : nullptr;
}

static int set_double_size(int value, void *param)
{
    auto *settings = static_cast<VideoChipSettings *>(param);
    VideoCanvas *canvas = settings_canvas(settings);
    if (canvas == nullptr) {
        settings->double_size = value;
        return 0;
    }
    VideoRenderConfig *config = canvas->render_config;
    const VideoChipCap *cap = settings->cap;
    const VideoChipMode *mode = value ? &cap->double_mode : &cap->single_mode;
    const VideoDrawBuffer *db = canvas->draw_buffer;
    int old_x = config->double_size_x;
    int old_y = config->double_size_y;

    config->render_mode = mode->render_mode;
    int double_x = mode->size_x > 1
                   && (cap->dsize_limit_width == 0
                       || (db->canvas_width != 0 && db->canvas_width <= static_cast<unsigned int>(cap->dsize_limit_width)));
    int double_y = mode->size_y > 1
                   && (cap->dsize_limit_height == 0
                       || (db->canvas_height != 0 && db->canvas_height <= static_cast<unsigned int>(cap->dsize_limit_height)));
    if (config->render_mode == VIDEO_RENDER_RGB_2X2 && !double_x) {
        config->render_mode = VIDEO_RENDER_RGB_1X2;
        if (!double_y) {
            config->render_mode = VIDEO_RENDER_RGB_1X1;
        }
    }
    config->double_size_x = double_x;
    config->double_size_y = double_y;

    if ((value != settings->double_size || old_x != double_x || old_y != double_y)
        && canvas->initialized && canvas->viewport->update_canvas) {
        video_viewport_recenter(canvas);
    }
    settings->double_size = value;
    return 0;
}

static int set_double_scan(int value, void *param)
{
    auto *settings = static_cast<VideoChipSettings *>(param);
    settings->double_scan = value;
    VideoCanvas *canvas = settings_canvas(settings);
    if (canvas != nullptr) {
        canvas->render_config->double_scan = value;
        if (canvas->initialized) {
            video_canvas_refresh_all(canvas);
        }
    }
    return 0;
}

static int set_hw_scale(int value, void *param)
{
    auto *settings = static_cast<VideoChipSettings *>(param);
    settings->hw_scale = value;
    VideoCanvas *canvas = settings_canvas(settings);
    if (canvas != nullptr) {
        canvas->render_config->hw_scale = value;
        if (canvas->initialized) {
            video_viewport_recenter(canvas);
            video_color_update_palette(canvas);
        }
    }
    return 0;
}

static int set_scale2x(int value, void *param)
{
    auto *settings = static_cast<VideoChipSettings *>(param);
    settings->scale2x = value;
    VideoCanvas *canvas = settings_canvas(settings);
    if (canvas != nullptr) {
        canvas->render_config->scale2x = value;
        if (canvas->initialized) {
            video_canvas_refresh_all(canvas);
        }
    }
    return 0;
}

static int set_external_palette(int value, void *param)
{
    auto *settings = static_cast<VideoChipSettings *>(param);
    settings->external_palette = value;
    VideoCanvas *canvas = settings_canvas(settings);
    if (canvas == nullptr) {
        return 0;
    }
    canvas->render_config->external_palette = value;
    return video_color_update_palette(canvas);
}

static int set_palette_file(const char *value, void *param)
{
    auto *settings = static_cast<VideoChipSettings *>(param);
    str_set(&settings->palette_file, value ? value : "");
    VideoCanvas *canvas = settings_canvas(settings);
    if (canvas == nullptr) {
        return 0;
    }
    canvas->render_config->external_palette_name = settings->palette_file;
    return video_color_update_palette(canvas);
}

// --- settings

int video_chip_resources_init(const char *prefix, VideoCanvas **canvas_ref, const VideoChipCap *cap)
{
    if (prefix == nullptr || canvas_ref == nullptr || *canvas_ref == nullptr || cap == nullptr) {
        return -1;
    }
    VideoCanvas *canvas = *canvas_ref;
    auto *settings = static_cast<VideoChipSettings *>(mem_alloc_zeroed(1, sizeof(VideoChipSettings)));
    settings->canvas_ref = canvas_ref;
    settings->cap = cap;
    video_chip_resources_free(canvas);
    canvas->display_settings = settings;

    VideoRenderConfig *config = canvas->render_config;
    video_render_config_init(config);
    config->chip_cap = cap;
    config->render_mode = cap->single_mode.render_mode;
    config->double_size_x = cap->single_mode.size_x > 1;
    config->double_size_y = cap->single_mode.size_y > 1;

    struct IntRow {
        int allowed;
        const char *suffix;
        int factory;
        int *value;
        ResourceSetIntFn setter;
    };
    const IntRow int_rows[] = {
        {cap->dscan_allowed, "DoubleScan", 1, &settings->double_scan, set_double_scan},
        {cap->hwscale_allowed, "HwScale", 0, &settings->hw_scale, set_hw_scale},
        {cap->scale2x_allowed, "Scale2x", 0, &settings->scale2x, set_scale2x},
        {cap->dsize_allowed, "DoubleSize", cap->dsize_default, &settings->double_size, set_double_size},
    };
    int result = 0;
    for (const IntRow &row : int_rows) {
        if (!row.allowed) {
            continue;
        }
        char *name = str_concat(prefix, row.suffix, nullptr);
        const ResourceIntDecl table[] = {
            {name, row.factory, RES_EVENT_NONE, 0, row.value, row.setter, settings},
            {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        result = resources_register_int(table);
        mem_free(name);
        if (result < 0) {
            return -1;
        }
    }

    char *name = str_concat(prefix, "PaletteFile", nullptr);
    const char *factory_name = cap->external_palette_name ? cap->external_palette_name : "";
    const ResourceStringDecl string_table[] = {
        {name, factory_name, RES_EVENT_NONE, nullptr, &settings->palette_file, set_palette_file, settings},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    result = resources_register_string(string_table);
    mem_free(name);
    if (result < 0) {
        return -1;
    }

    if (cap->internal_palette_allowed) {
        name = str_concat(prefix, "ExternalPalette", nullptr);
        const ResourceIntDecl table[] = {
            {name, 0, RES_EVENT_NONE, 0, &settings->external_palette, set_external_palette, settings},
            {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        result = resources_register_int(table);
        mem_free(name);
        if (result < 0) {
            return -1;
        }
    } else {
        // without the choice the chip always shows its palette file
        settings->external_palette = 1;
        config->external_palette = 1;
    }
    return 0;
}

void video_chip_resources_free(VideoCanvas *canvas)
{
    if (canvas == nullptr || canvas->display_settings == nullptr) {
        return;
    }
    VideoChipSettings *settings = canvas->display_settings;
    if (canvas->render_config != nullptr
        && canvas->render_config->external_palette_name == settings->palette_file) {
        canvas->render_config->external_palette_name = nullptr;
    }
    mem_free(settings->palette_file);
    mem_free(settings);
    canvas->display_settings = nullptr;
}

// --- options

struct OptionRow {
    int allowed;
    const char *sign;
    const char *option_suffix;
    const char *setting_suffix;
    int value;
    int description;
};

static int register_option(const char *prefix, const char *sign, const char *option_suffix,
                           const char *setting_suffix, int need_arg, ResourceValue value,
                           int param_text, int description)
{
    char *option = str_concat(sign, prefix, option_suffix, nullptr);
    char *setting = str_concat(prefix, setting_suffix, nullptr);
    const CmdlineOption table[] = {
        {option, CMDLINE_SET_RESOURCE, need_arg, nullptr, nullptr, setting, value, param_text, description},
        {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
    };
    int result = cmdline_register_options(table);
    mem_free(option);
    mem_free(setting);
    return result;
}

int video_chip_cmdline_options_init(const char *prefix, const VideoChipCap *cap)
{
    if (prefix == nullptr || cap == nullptr) {
        return -1;
    }
    const OptionRow rows[] = {
        {cap->dsize_allowed, "-", "dsize", "DoubleSize", 1, TEXT_ENABLE_DOUBLE_SIZE},
        {cap->dsize_allowed, "+", "dsize", "DoubleSize", 0, TEXT_DISABLE_DOUBLE_SIZE},
        {cap->dscan_allowed, "-", "dscan", "DoubleScan", 1, TEXT_ENABLE_DOUBLE_SCAN},
        {cap->dscan_allowed, "+", "dscan", "DoubleScan", 0, TEXT_DISABLE_DOUBLE_SCAN},
        {cap->hwscale_allowed, "-", "hwscale", "HwScale", 1, TEXT_ENABLE_HARDWARE_SCALING},
        {cap->hwscale_allowed, "+", "hwscale", "HwScale", 0, TEXT_DISABLE_HARDWARE_SCALING},
        {cap->scale2x_allowed, "-", "scale2x", "Scale2x", 1, TEXT_ENABLE_SCALE2X},
        {cap->scale2x_allowed, "+", "scale2x", "Scale2x", 0, TEXT_DISABLE_SCALE2X},
        {cap->internal_palette_allowed, "-", "intpal", "ExternalPalette", 0, TEXT_USE_INTERNAL_PALETTE},
        {cap->internal_palette_allowed, "-", "extpal", "ExternalPalette", 1, TEXT_USE_EXTERNAL_PALETTE},
    };
    for (const OptionRow &row : rows) {
        if (row.allowed
            && register_option(prefix, row.sign, row.option_suffix, row.setting_suffix, 0,
                               resource_value_int(row.value), TEXT_NONE, row.description) < 0) {
            return -1;
        }
    }
    return register_option(prefix, "-", "palette", "PaletteFile", 1, 0, TEXT_NAME_PARAM,
                           TEXT_SPECIFY_EXTERNAL_PALETTE_NAME);
}
