/*
 * Per-chip video settings and options: the chip's line-cache setting
 * "<prefix>VideoCache" with "-<prefix>vcache" and "+<prefix>vcache", then
 * the chip's display settings and options (video-resources.cpp). The
 * settings step also creates the chip's canvas.
 */
#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "video/raster/raster.h"

// Ties a chip's line-cache switch to its raster in two steps that need the same prefix: one
// registers the resource, the other adds two options that set that resource to 1 or 0. Each step
// hands over to the general video settings once its own registration has succeeded. A new value
// reaches the raster through raster_video_cache_set, which gets the settings block as its param.
// The block belongs to the raster and lasts until raster_chip_settings_free.
int raster_chip_resources_init(const char *prefix, Raster *raster, const VideoChipCap *cap)
{
    if (prefix == nullptr || raster == nullptr || cap == nullptr) {
        return -1;
    }
    // A repeated call drops the block of the earlier one first; the canvas is kept and reused
    // below.
    raster_chip_settings_free(raster);
    auto *settings = static_cast<RasterChipSettings *>(mem_alloc_zeroed(1, sizeof(RasterChipSettings)));
    settings->raster = raster;
    settings->video_cache = 0;
    raster->chip_settings = settings;

    if (raster->canvas == nullptr) {
        raster->canvas = video_canvas_create();
    }

    char *name = str_concat(prefix, "VideoCache", nullptr);
    const ResourceIntDecl table[] = {
        {name, 1, RES_EVENT_NONE, 0, &settings->video_cache, raster_video_cache_set, settings},
        {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    int result = resources_register_int(table);
    mem_free(name);
    if (result < 0) {
        return -1;
    }
    return video_chip_resources_init(prefix, &raster->canvas, cap) < 0 ? -1 : 0;
}

// A negative value leaves the stored setting as it is, but the stored one is still applied again,
// which also starts a full repaint.
int raster_video_cache_set(int value, void *param)
{
    auto *settings = static_cast<RasterChipSettings *>(param);
    if (value >= 0) {
        settings->video_cache = value;
    }
    raster_set_cache_enabled(settings->raster, settings->video_cache);
    return 0;
}

int raster_chip_cmdline_options_init(const char *prefix, const VideoChipCap *cap)
{
    if (prefix == nullptr || cap == nullptr) {
        return -1;
    }
    char *enable = str_concat("-", prefix, "vcache", nullptr);
    char *disable = str_concat("+", prefix, "vcache", nullptr);
    char *setting = str_concat(prefix, "VideoCache", nullptr);
    const CmdlineOption table[] = {
        {enable, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, setting, resource_value_int(1), TEXT_NONE,
         TEXT_ENABLE_VIDEO_CACHE},
        {disable, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, setting, resource_value_int(0), TEXT_NONE,
         TEXT_DISABLE_VIDEO_CACHE},
        {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
    };
    int result = cmdline_register_options(table);
    mem_free(enable);
    mem_free(disable);
    mem_free(setting);
    if (result < 0) {
        return -1;
    }
    return video_chip_cmdline_options_init(prefix, cap) < 0 ? -1 : 0;
}

// Needs raster->canvas to be still valid, so raster_shutdown calls it before it destroys the
// canvas. The canvas itself is not freed here.
void raster_chip_settings_free(Raster *raster)
{
    if (raster == nullptr) {
        return;
    }
    if (raster->canvas != nullptr) {
        video_chip_resources_free(raster->canvas);
    }
    mem_free(raster->chip_settings);
    raster->chip_settings = nullptr;
}
