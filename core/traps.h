/* KERNAL traps (interface only so far). */
#pragma once

void traps_shutdown(void);
