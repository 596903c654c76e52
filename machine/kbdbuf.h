/* The keyboard buffer: text typed into the KERNAL's buffer ("-keybuf"). */
#pragma once

int kbdbuf_cmdline_options_register(void);
void kbdbuf_shutdown(void);
