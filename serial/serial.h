/* The serial device table and the IEC bus traps. */
#pragma once

#include <cstdint>

// Marks all 16 serial devices free and sets up the machine's serial bus.
void serial_device_table_init(void);

// --- the computer's IEC lines (CIA2 port A)

// CLOCK in bit 6 and DATA in bit 7 as the computer reads them, 1 = high.
uint8_t iecbus_callback_read(uint32_t clock);
// The complement of CIA2's port A output: bit 3 ATN, 4 CLOCK, 5 DATA,
// 1 = pulled low.
void iecbus_callback_write(uint8_t lines, uint32_t clock);
// The same after a snapshot was read, without telling the drives.
void iecbus_cpu_undump(uint8_t lines);

struct KernalTrap;

int serial_resources_init(void);
int serial_cmdline_options_init(void);
// Installs the KERNAL trap rows, a list ended by a row without a name.
int serial_init(const KernalTrap *traps);
// The handlers of those rows (LISTEN and secondary address, byte send, byte
// receive, bus ready): non-zero when handled, working on maincpu_regs.
int serial_trap_attention(void);
int serial_trap_send(void);
int serial_trap_receive(void);
int serial_trap_ready(void);
// The cycles per second of the machine, for the line-level IEC devices.
void iecdevice_set_clock_factor(int cycles_per_second);
void serial_init_iec_devices(uint16_t receive_address);
void serial_dispatch_init(void);
void serial_reset(void);
// Detaches all sixteen serial devices.
void serial_shutdown(void);
void iec_install_update_ports(void);
