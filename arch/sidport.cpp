/*
 * Linux back end of the hardware SID drivers' port table: the HardSID
 * library through dlopen, parallel ports through ppdev, and no CatWeasel.
 *
 * --- HardSID library
 * --- parallel ports (ppdev)
 * --- CatWeasel
 * --- the table
 */
#include "sound/sid/sidport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arch/dynlib.h"

// --- HardSID library

// Loaded once and kept for the life of the program; a failed load is tried
// again at the next open (the library may have been installed since).
static void *hardsid_library;

static int host_hardsid_load(HardsidFunctions *functions)
{
    if (hardsid_library == nullptr) {
        const char *name = getenv("NUBO_HARDSID_LIBRARY");
        hardsid_library = dynlib_open(name != nullptr && *name != '\0' ? name : "libhardsid.so");
        if (hardsid_library == nullptr) {
            return -1;
        }
    }
    functions->get_count = reinterpret_cast<uint8_t (*)(void)>(dynlib_symbol(hardsid_library, "GetHardSIDCount"));
    functions->init_mapper = reinterpret_cast<void (*)(void)>(dynlib_symbol(hardsid_library, "InitHardSID_Mapper"));
    functions->mute_line = reinterpret_cast<void (*)(int)>(dynlib_symbol(hardsid_library, "MuteHardSID_Line"));
    functions->read =
        reinterpret_cast<uint8_t (*)(uint8_t, uint8_t)>(dynlib_symbol(hardsid_library, "ReadFromHardSID"));
    functions->set_debug = reinterpret_cast<void (*)(int)>(dynlib_symbol(hardsid_library, "SetDebug"));
    functions->write =
        reinterpret_cast<void (*)(uint8_t, uint8_t, uint8_t)>(dynlib_symbol(hardsid_library, "WriteToHardSID"));
    return 0;
}

// --- parallel ports (ppdev)

struct ParallelPort {
    int fd;      // -1 when closed
    int reverse; // data direction as last set (control bit 5)
};

static ParallelPort parallel_ports[3] = {{-1, 0}, {-1, 0}, {-1, 0}};

static void parallel_device_name(int port, char *name, size_t size)
{
    snprintf(name, size, "/dev/parport%d", port - 1);
}

static int host_parallel_exists(int port)
{
    if (port < 1 || port > 3) {
        return 0;
    }
    char name[32];
    parallel_device_name(port, name, sizeof name);
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISCHR(st.st_mode)) {
        return 0;
    }
    // opening a ppdev node does not claim the port yet
    int fd = open(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    return 1;
}

static ParallelPort *parallel_of(int handle)
{
    if (handle < 0 || handle > 2 || parallel_ports[handle].fd < 0) {
        return nullptr;
    }
    return &parallel_ports[handle];
}

static int host_parallel_open(int port)
{
    if (port < 1 || port > 3) {
        return -1;
    }
    ParallelPort *p = &parallel_ports[port - 1];
    if (p->fd >= 0) {
        return port - 1;
    }
    char name[32];
    parallel_device_name(port, name, sizeof name);
    int fd = open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (ioctl(fd, PPCLAIM) != 0) {
        close(fd);
        return -1;
    }
    int reverse = 0;
    ioctl(fd, PPDATADIR, &reverse);
    p->fd = fd;
    p->reverse = 0;
    return port - 1;
}

static void host_parallel_close(int handle)
{
    ParallelPort *p = parallel_of(handle);
    if (p == nullptr) {
        return;
    }
    ioctl(p->fd, PPRELEASE);
    close(p->fd);
    p->fd = -1;
    p->reverse = 0;
}

static void host_parallel_write_data(int handle, uint8_t value)
{
    ParallelPort *p = parallel_of(handle);
    if (p != nullptr) {
        unsigned char byte = value;
        ioctl(p->fd, PPWDATA, &byte);
    }
}

static uint8_t host_parallel_read_data(int handle)
{
    ParallelPort *p = parallel_of(handle);
    unsigned char byte = 0;
    if (p != nullptr && ioctl(p->fd, PPRDATA, &byte) != 0) {
        byte = 0;
    }
    return byte;
}

// Bits 0-3 are the strobe, auto feed, init and select lines; bit 5 turns the
// data port around, which ppdev sets only through PPDATADIR.
static void host_parallel_write_control(int handle, uint8_t value)
{
    ParallelPort *p = parallel_of(handle);
    if (p == nullptr) {
        return;
    }
    int reverse = (value & 0x20) ? 1 : 0;
    if (reverse != p->reverse) {
        ioctl(p->fd, PPDATADIR, &reverse);
        p->reverse = reverse;
    }
    unsigned char lines = value & 0x0f;
    ioctl(p->fd, PPWCONTROL, &lines);
}

static uint8_t host_parallel_read_control(int handle)
{
    ParallelPort *p = parallel_of(handle);
    if (p == nullptr) {
        return 0;
    }
    unsigned char lines = 0;
    if (ioctl(p->fd, PPRCONTROL, &lines) != 0) {
        lines = 0;
    }
    return static_cast<uint8_t>((lines & 0x0f) | (p->reverse ? 0x20 : 0));
}

static void host_sleep_us(unsigned int microseconds)
{
    struct timespec t;
    t.tv_sec = microseconds / 1000000;
    t.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// --- CatWeasel

// The card's SID devices have no Linux driver: not available.
static int host_catweasel_open(int /*index*/) { return -1; }
static void host_catweasel_close(int /*handle*/) {}
static int host_catweasel_control(int, uint32_t, const uint8_t *, int, uint8_t *, int) { return -1; }

// --- the table

const SidPortBackend sidport_host_backend = {
    .hardsid_load = host_hardsid_load,
    .parallel_exists = host_parallel_exists,
    .parallel_open = host_parallel_open,
    .parallel_close = host_parallel_close,
    .parallel_write_data = host_parallel_write_data,
    .parallel_read_data = host_parallel_read_data,
    .parallel_write_control = host_parallel_write_control,
    .parallel_read_control = host_parallel_read_control,
    .sleep_us = host_sleep_us,
    .catweasel_open = host_catweasel_open,
    .catweasel_close = host_catweasel_close,
    .catweasel_control = host_catweasel_control,
};

static const SidPortBackend *current_backend = &sidport_host_backend;

const SidPortBackend *sidport_backend(void) { return current_backend; }

void sidport_set_backend(const SidPortBackend *backend)
{
    current_backend = backend != nullptr ? backend : &sidport_host_backend;
}
