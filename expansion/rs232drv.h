/* The host side of RS-232: the serial devices the emulated ports talk to. */
#pragma once

int rs232drv_resources_init(void);
void rs232drv_resources_shutdown(void);
int rs232drv_cmdline_options_init(void);
void rs232drv_init(void);
void rs232drv_reset(void);
