/*
 * Memory commands: the displays (mem, i, memchar, memsprite, screen, the
 * areas of io) and move, compare, fill, hunt and ">", with the data list
 * the parser fills for them.
 */
#pragma once

#include <cstdint>

constexpr int MON_DATA_LIST_SIZE = 256;

void mon_memory_display(int format, uint32_t start, uint32_t end);
void mon_memchar_display(uint32_t start, uint32_t end, int bits_per_row, int rows_per_item);
void mon_move(uint32_t start, uint32_t end, uint32_t destination);
void mon_compare(uint32_t start, uint32_t end, uint32_t destination);
void mon_fill(uint32_t start, uint32_t end);
void mon_hunt(uint32_t start, uint32_t end);
void mon_screen_command(void);

// The data list: numbers append one byte, or two (low first) above 255;
// strings their characters. A list longer than the buffer is refused.
void mon_data_add_number(int number);
void mon_data_add_string(char *text); // freed after copying
// False (with a message) when the list overflowed; the list is emptied.
bool mon_data_check(void);
void mon_data_clear(void);
int mon_data_length(void);
const uint8_t *mon_data_bytes(void);
