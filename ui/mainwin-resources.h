/* The user interface's settings and options (module "UI"). */
#pragma once

#include <cstdint>

enum { MAINWIN_INITIAL_DIRS = 6 };

int mainwin_vblank_sync_value(void);
// The start folder of a file-selector style 0..5 ("" when none).
const char *mainwin_initial_dir(int style);
const char *mainwin_monitor_dimensions(void);
int mainwin_window_xpos(int index);
int mainwin_window_ypos(int index);
// The thread's processors for "SingleCPU" = value on a system with these
// processors; 0 when nothing is to change (one processor).
uint64_t mainwin_single_cpu_mask(uint64_t system_mask, int value);
