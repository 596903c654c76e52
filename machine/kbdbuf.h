/*
 * The keyboard buffer: text typed straight into the KERNAL's keyboard queue
 * whenever the queue is empty ("-keybuf", autostart, the monitor).
 */
#pragma once

#include <cstdint>

// The queue in RAM, its length byte, the most it takes at once and the
// earliest main clock for feeding (0: feeding disabled). Feeds a pending
// "-keybuf" text; 0.
int kbdbuf_init(int queue_address, int length_address, int queue_size, uint32_t earliest_clock);
// Queues text up to its NUL and flushes; -1 (nothing queued) while feeding is
// disabled or when the ring would overflow.
int kbdbuf_feed(const char *text);
// Moves pending bytes into an empty machine queue; once a frame.
void kbdbuf_flush(void);
// 1 while the machine's queue holds nothing.
int kbdbuf_is_empty(void);
// Decodes \xx hex escapes into the stored text fed at kbdbuf_init.
void kbdbuf_parse_string(const char *text);
int kbdbuf_option_keybuf(const char *text, void *param);
// Decode, then feed at once (the monitor).
void kbdbuf_feed_cmdline(const char *text);

int kbdbuf_cmdline_options_register(void);
void kbdbuf_shutdown(void);

// Bytes queued but not yet in the machine (tests, the monitor).
int kbdbuf_pending(void);
