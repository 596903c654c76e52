/*
 * The 256K RAM expansion of the C64's memory map is not built: it stays off.
 */
#include "expansion/c64_256k.h"

int c64_256k_enabled = 0;
int c64_256k_start = 0xdf80;
