/*
 * The host side of the hardware SID drivers: the HardSID vendor library,
 * the parallel ports of a ParSID and the CatWeasel MK3's SID devices. The
 * drivers (hardsid, parsid, catweasel) hold the protocols; they reach the
 * host only through one table of these operations, which the tests replace
 * by a recording fake.
 *
 * The Linux back end (arch/sidport.cpp):
 * - HardSID: the vendor library "libhardsid.so" loaded with dlopen (the
 *   file name can be overridden with the environment variable
 *   NUBO_HARDSID_LIBRARY), exporting the six C functions of HARDSID.DLL
 *   under their Windows names.
 * - ParSID: parallel port n (1-3) is /dev/parport<n-1> through ppdev
 *   (claimed for the driver's use), never raw port I/O. The control
 *   register's direction bit (bit 5) is set with PPDATADIR, since the
 *   kernel keeps it out of PPWCONTROL.
 * - CatWeasel: Linux has no driver for the card's SID devices, so every
 *   open reports "not available".
 */
#pragma once

#include <cstdint>

// HARDSID.DLL's entry points; a function the library lacks is null.
struct HardsidFunctions {
    uint8_t (*get_count)(void);                                // "GetHardSIDCount"
    void (*init_mapper)(void);                                 // "InitHardSID_Mapper"
    void (*mute_line)(int mute);                               // "MuteHardSID_Line"
    uint8_t (*read)(uint8_t device, uint8_t reg);              // "ReadFromHardSID"
    void (*set_debug)(int on);                                 // "SetDebug"
    void (*write)(uint8_t device, uint8_t reg, uint8_t value); // "WriteToHardSID"
};

// CatWeasel MK3 SID device controls: register writes as (register, value)
// pairs, a read as the pair (0x20, register) answered by one byte; the
// clock-mode byte (1 NTSC, 0 PAL).
constexpr uint32_t CATWEASEL_IOCTL_PEEK_POKE = 0x1d2004;
constexpr uint32_t CATWEASEL_IOCTL_SET_CLOCK = 0x1d2010;

struct SidPortBackend {
    // --- HardSID
    // Loads the library (once) and looks its functions up: 0, or -1 when the
    // library cannot be loaded.
    int (*hardsid_load)(HardsidFunctions *functions);

    // --- parallel ports 1-3 (data port = base, control port = base + 2)
    // 1 when the port exists on this host.
    int (*parallel_exists)(int port);
    // A handle (>= 0) of the port claimed for our use, or -1.
    int (*parallel_open)(int port);
    void (*parallel_close)(int handle);
    void (*parallel_write_data)(int handle, uint8_t value);
    uint8_t (*parallel_read_data)(int handle);
    void (*parallel_write_control)(int handle, uint8_t value);
    uint8_t (*parallel_read_control)(int handle);
    void (*sleep_us)(unsigned int microseconds);

    // --- CatWeasel SID devices 1-4
    // A handle (>= 0), or -1 when the device is not there.
    int (*catweasel_open)(int index);
    void (*catweasel_close)(int handle);
    // Sends in_size bytes with the control code and receives up to out_size
    // bytes; the count received, or -1.
    int (*catweasel_control)(int handle, uint32_t code, const uint8_t *in, int in_size, uint8_t *out,
                             int out_size);
};

// The host's back end.
extern const SidPortBackend sidport_host_backend;

// The back end in use (the host's unless replaced).
const SidPortBackend *sidport_backend(void);
// Replaces the back end (tests); null puts the host's back.
void sidport_set_backend(const SidPortBackend *backend);
