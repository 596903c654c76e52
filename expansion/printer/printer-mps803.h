/*
 * The MPS-803 driver's state, for the driver and its tests.
 */
#pragma once

#include <cstdint>

constexpr unsigned int MPS803_COLUMNS = 480;
constexpr unsigned int MPS803_ROWS = 7;
constexpr unsigned int MPS803_CHARS = 512;

struct Mps803State {
    uint8_t line[MPS803_COLUMNS * MPS803_ROWS]; // dot (column, row) at column * 7 + row
    unsigned int bitimage_count;                // columns since bit-image mode or a repeat began
    unsigned int repeat_count;
    unsigned int position;                      // next column, 0-480
    unsigned int pending;                       // parameter bytes still to come
    uint8_t parameter[2];
    unsigned int mode;
};

int drv_mps803_putc(unsigned int slot, unsigned int secondary, uint8_t byte);
Mps803State *drv_mps803_state(unsigned int slot);
