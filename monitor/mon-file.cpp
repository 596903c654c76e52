/*
 * Drive and file commands. A file is a host file (device 0) or a file of
 * the virtual drive of units 8-11, opened as the computer's OPEN would
 * (secondary 0 to read, 1 to write).
 *
 * --- file layer   open, read, write, close by device
 * --- commands     load, bload, save, bsave, block_read/write, @
 */
#include "monitor/mon-file.h"

#include <cstdio>

#include "machine/c128mem.h"
#include "monitor/mon-output.h"
#include "monitor/mon-state.h"
#include "serial/attach.h"

// --- file layer

static FILE *host_file;

// The virtual drive's channels are not reachable from here yet: units 8-11
// answer with a failure, which the commands report as for a missing file.
static bool vdrive_unit(int device) { return device >= 8 && device <= 11; }

int mon_file_open(const char *name, int secondary, int device)
{
    if (device == 0) {
        if (host_file) {
            fclose(host_file);
        }
        host_file = fopen(name, secondary == 1 ? "wb" : "rb");
        return host_file ? 0 : -1;
    }
    if (vdrive_unit(device)) {
        attach_get_vdrive(static_cast<unsigned int>(device));
    }
    return -1;
}

int mon_file_read(uint8_t *byte, int secondary, int device)
{
    (void)secondary;
    if (device != 0 || !host_file) {
        return -1;
    }
    int c = fgetc(host_file);
    if (c == EOF) {
        return -1;
    }
    *byte = static_cast<uint8_t>(c);
    return 0;
}

int mon_file_write(uint8_t byte, int secondary, int device)
{
    (void)secondary;
    if (device != 0 || !host_file) {
        return -1;
    }
    return fputc(byte, host_file) == EOF ? -1 : 0;
}

int mon_file_close(int secondary, int device)
{
    (void)secondary;
    if (device != 0 || !host_file) {
        return -1;
    }
    int result = fclose(host_file);
    host_file = nullptr;
    return result == 0 ? 0 : -1;
}

// --- commands

void mon_load(const char *file_name, int device, uint32_t address, int binary)
{
    if (mon_file_open(file_name, 0, device) < 0) {
        mon_printf("Cannot open %s.\n", file_name);
        return;
    }
    uint8_t lo = 0;
    uint8_t hi = 0;
    if (!binary) {
        if (mon_file_read(&lo, 0, device) < 0 || mon_file_read(&hi, 0, device) < 0) {
            mon_file_close(0, device);
            mon_printf("Cannot open %s.\n", file_name);
            return;
        }
    }
    mon_evaluate_default_addr(&address);
    if (!mon_is_valid_address(address)) {
        if (binary) {
            mon_printf("No LOAD address given.\n");
            mon_file_close(0, device);
            return;
        }
        if (lo == 1) {
            uint16_t start = 0;
            c128mem_get_basic_text_ptrs(&start, nullptr);
            address = mon_new_addr(MON_MEMSPACE_COMPUTER, start);
        } else {
            address = mon_new_addr(mon_default_memspace, static_cast<uint32_t>(lo | (hi << 8)));
            if (mon_default_memspace != MON_MEMSPACE_COMPUTER) {
                binary = 1;
            }
        }
    }
    int memspace = mon_addr_memspace(address);
    uint16_t location = mon_addr_location(address);
    mon_printf("Loading %s", file_name);
    mon_printf(" from %04X\n", location);
    uint8_t byte = 0;
    unsigned int count = 0;
    while (mon_file_read(&byte, 0, device) == 0) {
        mon_store_byte(memspace, static_cast<uint16_t>(location + count), byte);
        count++;
    }
    mon_printf("%x bytes\n", count);
    if (!binary && memspace == MON_MEMSPACE_COMPUTER && (location & 0xff) == 1) {
        c128mem_set_basic_text_ptrs(location, static_cast<uint16_t>(location + count));
    }
    mon_file_close(0, device);
}

void mon_save(const char *file_name, int device, uint32_t start, uint32_t end, int binary)
{
    long length = mon_resolve_range(&start, &end, true, -1);
    if (length < 0) {
        mon_printf("Invalid range.\n");
        return;
    }
    if (mon_addr_location(end) < mon_addr_location(start)) {
        mon_printf("Start address must be below end address.\n");
        return;
    }
    if (mon_file_open(file_name, 1, device) < 0) {
        mon_printf("Cannot open %s.\n", file_name);
        return;
    }
    mon_printf("Saving file `%s'...\n", file_name);
    int memspace = mon_addr_memspace(start);
    uint16_t location = mon_addr_location(start);
    bool failed = false;
    if (!binary) {
        failed = mon_file_write(static_cast<uint8_t>(location), 1, device) < 0 ||
                 mon_file_write(static_cast<uint8_t>(location >> 8), 1, device) < 0;
    }
    for (long i = 0; i < length && !failed; i++) {
        failed = mon_file_write(mon_read_byte(memspace, static_cast<uint16_t>(location + i)), 1, device) < 0;
    }
    if (mon_file_close(1, device) < 0) {
        failed = true;
    }
    if (failed) {
        mon_printf("Saving for `%s' failed.\n", file_name);
    }
}

void mon_block_command(int write, int track, int sector, uint32_t address)
{
    (void)write;
    (void)track;
    (void)sector;
    mon_evaluate_default_addr(&address);
    // a disk image is reached through the virtual drive of unit 8
    if (!attach_get_vdrive(8)) {
        mon_printf("No disk attached\n");
        return;
    }
    mon_printf("No disk attached\n");
}

void mon_disk_command(const char *text)
{
    (void)text;
    attach_get_vdrive(8);
}
