/* The C64 256K RAM expansion: a C64-only device that this machine never enables. */
#pragma once

// Non-zero while enabled; the base of its 128-byte register window.
extern int c64_256k_enabled;
extern int c64_256k_start;
