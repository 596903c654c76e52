/* Tape images (T64, TAP) on unit 1. */
#pragma once

// 0 or a negative value.
int tape_image_attach(int unit, const char *name);
void tape_shutdown(void);

struct TapeInitParams; // the KERNAL's tape locations and trap rows

int tape_init(const TapeInitParams *params);
void tape_image_detach_internal(int unit);
