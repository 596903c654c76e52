/* The serial device table and the IEC bus traps. */
#pragma once

// Marks all 16 serial devices free and sets up the machine's serial bus.
void serial_device_table_init(void);
