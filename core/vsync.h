/* Frame pacing and speed control (interface only so far). */
#pragma once

void vsync_suspend_speed_eval(void);
