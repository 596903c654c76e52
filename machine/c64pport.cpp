/*
 * The processor port at $00/$01: latch, line values and the datasette.
 */
#include "machine/c64pport.h"

#include "serial/datasette.h"

C64PortState c64pport = {0x00, 0x3f, 0x3f, 0x3f, 0x00, 0xff, 0xff};

void c64pport_update(int tape_sense, int caps_state, uint8_t pullup_mask)
{
    C64PortState &p = c64pport;
    p.data_out = static_cast<uint8_t>((p.data_out & ~p.direction) | (p.data & p.direction));
    uint8_t lines = static_cast<uint8_t>((~p.direction | p.data) & (p.data_out | pullup_mask));
    if ((pullup_mask & 0x40) && caps_state == 0) {
        lines &= static_cast<uint8_t>(~0x40);
    }
    // the motor line reads low while nothing drives it
    if (!(p.direction & 0x20)) {
        lines &= static_cast<uint8_t>(~0x20);
    }
    if (tape_sense && !(p.direction & 0x10)) {
        lines &= static_cast<uint8_t>(~0x10);
    }
    p.data_read = lines;

    // the motor runs while line 5 is driven low, and while it floats
    uint8_t motor = p.data & p.direction & 0x20;
    if (motor != p.last_motor) {
        p.last_motor = motor;
        datasette_set_motor(motor == 0 ? 1 : 0);
    }
    uint8_t write = (~p.direction | p.data) & 0x08;
    if (write != p.last_write) {
        p.last_write = write;
        datasette_toggle_write_bit(write);
    }
    p.dir_read = p.direction;
}

void c64pport_reset(void)
{
    C64PortState &p = c64pport;
    p.direction = 0x00;
    p.data = 0x3f;
    p.data_out = 0x3f;
    p.data_read = 0x3f;
    p.dir_read = 0x00;
}
