/*
 * Error and question boxes. Until the emulator window exists they log the
 * text and print it on stderr.
 */
#pragma once

#include "core/lib.h"

// 2 when the user wants the monitor, 1 otherwise.
int ui_ask_jam_action(const char *text);
void ui_show_error(const char *format, ...) NUBO_PRINTF(1, 2);
void ui_show_error_text(const char *text);
