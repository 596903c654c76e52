/*
 * Placeholder of the graphics output drivers and screenshots until they
 * exist: registration succeeds, init opens the log channels.
 */
#include "core/log.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"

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
