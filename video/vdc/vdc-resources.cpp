/*
 * The VDC's settings and options: its display capabilities, the per-chip
 * video settings with the prefix "VDC", "VDC64KB" and "VDCRevision".
 */
#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "video/raster/raster.h"
#include "video/vdc.h"
#include "video/vdc/vdc-types.h"
#include "video/video.h"

// Double size doubles only the lines; no hardware scaling, no Scale2x, no
// colour model of its own and no PAL emulation.
const VideoChipCap vdc_video_chip_cap = {
    .dsize_allowed = 1,
    .dsize_default = 1,
    .dsize_limit_width = 0,
    .dsize_limit_height = 0,
    .dscan_allowed = 1,
    .hwscale_allowed = 0,
    .scale2x_allowed = 0,
    .internal_palette_allowed = 0,
    .palemulation_allowed = 0,
    .external_palette_name = "vdc_deft",
    .single_mode = {1, 1, VIDEO_RENDER_RGB_1X1},
    .double_mode = {1, 2, VIDEO_RENDER_RGB_1X2},
    .fullscreen_count = 0,
    .fullscreen_names = nullptr,
};

static int set_vdc_64kb(int value, void *param)
{
    (void)param;
    vdc_catch_up();
    vdc_state.vdc64kb = value;
    vdc_state.address_mask = value ? 0xffff : 0x3fff;
    vdc_state.generation++;
    return 0;
}

// The revision lands in the two low status bits.
static int set_vdc_revision(int value, void *param)
{
    (void)param;
    if (value < 0 || value > 2) {
        return -1;
    }
    vdc_catch_up();
    vdc_state.revision = value;
    return 0;
}

static const ResourceIntDecl vdc_resources[] = {
    {"VDC64KB", 1, RES_EVENT_SAME, 0, &vdc_state.vdc64kb, set_vdc_64kb, nullptr},
    {"VDCRevision", 2, RES_EVENT_SAME, 0, &vdc_state.revision, set_vdc_revision, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int vdc_resources_init(void)
{
    if (raster_chip_resources_init("VDC", &vdc_state.raster, &vdc_video_chip_cap) < 0) {
        return -1;
    }
    return resources_register_int(vdc_resources);
}

static const CmdlineOption vdc_cmdline_options[] = {
    {"-VDC16KB", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "VDC64KB", resource_value_int(0), TEXT_NONE,
     TEXT_SET_VDC_MEMORY_16KB},
    {"-VDC64KB", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "VDC64KB", resource_value_int(1), TEXT_NONE,
     TEXT_SET_VDC_MEMORY_64KB},
    {"-VDCRevision", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "VDCRevision", 0, TEXT_KBD_NUMBER_PARAM,
     TEXT_SET_VDC_REVISION},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int vdc_cmdline_options_init(void)
{
    if (raster_chip_cmdline_options_init("VDC", &vdc_video_chip_cap) < 0) {
        return -1;
    }
    return cmdline_register_options(vdc_cmdline_options);
}
