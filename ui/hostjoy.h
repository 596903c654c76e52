/* Host joysticks and mouse. */
#pragma once

int hostjoy_init(void);
int hostjoy_cmdline_options_init(void);
void hostjoy_shutdown(void);
