/*
 * Placeholders of the video subsystem until the chips and the output layer
 * exist: registration succeeds, init opens the log channels, shutdown accepts
 * a module that was never initialised.
 */
#include "core/log.h"
#include "video/gfxoutput.h"
#include "video/palette.h"
#include "video/screenshot.h"
#include "video/vicii.h"

static LogChannel gfxoutput_log = LOG_CHANNEL_NONE;
static LogChannel screenshot_log = LOG_CHANNEL_NONE;

int gfxoutput_init(void) { return 0; }
int gfxoutput_resources_init(void) { return 0; }
int gfxoutput_cmdline_options_init(void) { return 0; }

int gfxoutput_open_log(void)
{
    gfxoutput_log = log_open("Graphics Output");
    return 0;
}

void gfxoutput_shutdown(void) {}

int screenshot_init(void)
{
    screenshot_log = log_open("Screenshot");
    return 0;
}

// --- VIC-IIe clock scaling: 1 MHz until the chip exists to switch modes;
// the chip sets the stretch of 2 at its init.

int vicii_fast_mode = 0;
uint32_t vicii_clock_stretch = 1;
uint32_t vicii_last_scaled_clk = 0;
uint32_t vicii_scale_remainder = 0;
