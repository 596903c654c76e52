/* Graphics output: the image and movie writers behind screenshots and printers. */
#pragma once

int gfxoutput_init(void);
int gfxoutput_resources_init(void);
int gfxoutput_cmdline_options_init(void);
// Opens the log channel "Graphics Output".
int gfxoutput_open_log(void);
void gfxoutput_shutdown(void);
