/*
 * The serial bus above the line level: the table of the sixteen bus units,
 * the KERNAL serial traps that hand the KERNAL's bytes to it, and the
 * dispatch that sends each bus event either to a real drive on the PC cable
 * or to the emulated-device protocol (fsdrive.h).
 *
 * Handler results are KERNAL STATUS bits: $02 time-out, $40 EOI, $80 device
 * not present, $83 not present with time-out.
 */
#pragma once

#include <cstdint>

struct Vdrive;
struct KernalTrap;

// --- device table

constexpr unsigned int SERIAL_MAXDEVICES = 16;
constexpr unsigned int SERIAL_CHANNELS = 16;

enum SerialDeviceType {
    SERIAL_DEVICE_VIRT = 0, // virtual drive on a disk image
    SERIAL_DEVICE_FS = 1,   // host-directory drive
    SERIAL_DEVICE_REAL = 2, // real drive on the PC cable
    SERIAL_DEVICE_RAW = 3,
};

enum SerialChannelState {
    SERIAL_CHANNEL_CLOSED = 0,
    SERIAL_CHANNEL_OPENING = 1, // the file name is being collected
    SERIAL_CHANNEL_OPEN = 2,
};

enum {
    SERIAL_ST_OK = 0x00,
    SERIAL_ST_TIMEOUT = 0x02,
    SERIAL_ST_EOI = 0x40,
    SERIAL_ST_NOT_PRESENT = 0x80,
    SERIAL_ST_NOT_PRESENT_TIMEOUT = 0x83,
};

// The handler context is the unit's Vdrive for units 8 to 11, else null.
using SerialGetFn = int (*)(Vdrive *context, uint8_t *data, unsigned int secondary);
using SerialPutFn = int (*)(Vdrive *context, uint8_t data, unsigned int secondary);
using SerialOpenFn = int (*)(Vdrive *context, const uint8_t *name, unsigned int length,
                             unsigned int secondary);
using SerialCloseFn = int (*)(Vdrive *context, unsigned int secondary);
using SerialFlushFn = void (*)(Vdrive *context, unsigned int secondary);
using SerialListenFn = void (*)(Vdrive *context, unsigned int secondary);

// Receives every status byte a dispatch call reports.
using SerialStatusFn = void (*)(uint8_t status);

struct SerialDevice {
    int inuse;                    // a module has attached its handlers
    int isopen[SERIAL_CHANNELS];  // SerialChannelState per secondary address
    char *name;                   // heap copy of the name given at attach
    SerialGetFn getf;
    SerialPutFn putf;
    SerialOpenFn openf;
    SerialCloseFn closef;
    SerialFlushFn flushf;         // executes what was written; may be null
    SerialListenFn listenf;       // told of LISTEN; may be null
    uint8_t nextbyte[SERIAL_CHANNELS]; // the byte of the last getf per channel
    int type;                     // SerialDeviceType, set by the attach layer
    // look-ahead of the IEEE-488 trap level
    uint8_t lastbyte[SERIAL_CHANNELS];
    uint8_t lastok[SERIAL_CHANNELS];
    int lastst[SERIAL_CHANNELS];
};

// Marks all 16 units free with the default handlers (they answer $80) and
// sets up the machine's serial bus lines.
void serial_device_table_init(void);
// 0; 1 for a unit outside 0-15. A unit in use is detached first; every
// channel starts closed.
int serial_device_attach(int unit, const char *name, SerialGetFn getf, SerialPutFn putf,
                         SerialOpenFn openf, SerialCloseFn closef, SerialFlushFn flushf,
                         SerialListenFn listenf);
// 0; -1 with "Illegal device number %d." outside 0-15. The unit gets the
// default handlers back.
int serial_device_detach(int unit);
// Null outside 0-15.
SerialDevice *serial_device_get(unsigned int unit);
int serial_device_get_type(unsigned int unit);
void serial_device_set_type(int type, unsigned int unit);
// 1 for units below 8 and for units that are neither real nor raw.
int serial_device_is_virtual(unsigned int unit);
// 1 for a unit of 8 or above whose type is a real drive.
int serial_device_is_real(unsigned int unit);

// --- traps

// Opens the log, installs the trap rows (a list ended by a row without a
// handler) and attaches the serial printers; -1 when that attach fails.
int serial_init(const KernalTrap *traps);
int serial_install_traps(void);
int serial_remove_traps(void);
// The handlers of those rows (LISTEN and secondary address, byte send, byte
// receive, bus ready): 1 when handled, working on maincpu_regs.
int serial_trap_attention(void);
int serial_trap_send(void);
int serial_trap_receive(void);
int serial_trap_ready(void);

// ORs the bits into STATUS ($90); the status function of the trap level.
void serial_set_status_bits(uint8_t bits);
uint8_t serial_get_status(void);

void serial_init_iec_devices(uint16_t receive_address);
void serial_dispatch_init(void);
// Closes every open channel and resets a real drive and the IEC devices.
void serial_reset(void);
// Detaches all sixteen serial devices.
void serial_shutdown(void);
// With true drive emulation on, the traps serve only units 4 and 5.
void serial_set_truedrive(int flag);
void serial_set_attention_callback(void (*callback)(void));
void serial_set_eof_callback(void (*callback)(void));

int serial_resources_init(void);
int serial_cmdline_options_init(void);

// --- dispatch: the unit is the low nibble of the device byte; a real drive
// goes to the PC cable, anything else to the emulated-device protocol

void serial_open(unsigned int device, unsigned int secondary, SerialStatusFn st);
void serial_close(unsigned int device, unsigned int secondary, SerialStatusFn st);
void serial_listen(unsigned int device, unsigned int secondary, SerialStatusFn st);
void serial_talk(unsigned int device, unsigned int secondary, SerialStatusFn st);
void serial_unlisten(unsigned int device, unsigned int secondary, SerialStatusFn st);
void serial_untalk(unsigned int device, unsigned int secondary, SerialStatusFn st);
void serial_write(unsigned int device, unsigned int secondary, uint8_t data, SerialStatusFn st);
uint8_t serial_read(unsigned int device, unsigned int secondary, SerialStatusFn st);
void serial_dispatch_reset(void);

// --- bus access by unit and plain channel number, for the machine layer

int serial_bus_open_named(unsigned int unit, unsigned int channel, const char *name,
                          unsigned int length);
// The status that came with the byte.
int serial_bus_read_byte(unsigned int unit, unsigned int channel, uint8_t *data);
int serial_bus_close_channel(unsigned int unit, unsigned int channel);
// A whole file into a heap buffer (*buffer, the caller frees it); the
// number of bytes.
int serial_read_file(unsigned int unit, const char *name, uint8_t **buffer);
// One 256-byte block through "U1" on channel 2; 0.
int serial_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buffer);

// --- the computer's IEC lines (CIA2 port A); iecbus.h has the rest

// CLOCK in bit 6 and DATA in bit 7 as the computer reads them, 1 = high.
uint8_t iecbus_callback_read(uint32_t clock);
// The complement of CIA2's port A output: bit 3 ATN, 4 CLOCK, 5 DATA,
// 1 = pulled low.
void iecbus_callback_write(uint8_t lines, uint32_t clock);
// The same after a snapshot was read, without telling the drives.
void iecbus_cpu_undump(uint8_t lines);
// The cycles per second of the machine, for the line-level IEC devices.
void iecdevice_set_clock_factor(int cycles_per_second);
void iec_install_update_ports(void);
