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
#include <cstring>
#include <string>

#include "core/charset.h"
#include "machine/c128mem.h"
#include "monitor/mon-output.h"
#include "monitor/mon-state.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

// --- file layer

static FILE *host_file;

// The status of the last byte read, per unit 8-11 and secondary address:
// non-zero once the drive has said end (or an error).
static int end_flag[4][16];

static bool vdrive_unit(int device) { return device >= 8 && device <= 11; }

static Vdrive *unit_vdrive(int device)
{
    return vdrive_unit(device) ? attach_get_vdrive(static_cast<unsigned int>(device)) : nullptr;
}

// A name or DOS command typed in the monitor as a drive takes it: a-z as the
// unshifted letters, the same as A-Z, so "copy" and "COPY" name one file;
// the rest of the text as it stands.
static std::string drive_text(const char *text)
{
    std::string petscii(text);
    for (char &c : petscii) {
        uint8_t byte = static_cast<uint8_t>(c);
        if (byte >= 'a' && byte <= 'z') {
            c = static_cast<char>(charset_ascii_to_petscii(byte));
        }
    }
    return petscii;
}

int mon_file_open(const char *name, int secondary, int device)
{
    if (device == 0) {
        if (host_file) {
            fclose(host_file);
        }
        host_file = fopen(name, secondary == 1 ? "wb" : "rb");
        return host_file ? 0 : -1;
    }
    Vdrive *vdrive = unit_vdrive(device);
    if (!vdrive || secondary < 0 || secondary > 15) {
        return -1;
    }
    std::string petscii = drive_text(name);
    if (vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(petscii.data()),
                        static_cast<unsigned int>(petscii.size()), static_cast<unsigned int>(secondary))
        != SERIAL_ST_OK) {
        return -1;
    }
    end_flag[device - 8][secondary] = 0;
    return 0;
}

int mon_file_read(uint8_t *byte, int secondary, int device)
{
    if (device == 0) {
        if (!host_file) {
            return -1;
        }
        int c = fgetc(host_file);
        if (c == EOF) {
            return -1;
        }
        *byte = static_cast<uint8_t>(c);
        return 0;
    }
    Vdrive *vdrive = unit_vdrive(device);
    if (!vdrive || secondary < 0 || secondary > 15 || end_flag[device - 8][secondary]) {
        return -1;
    }
    uint8_t data = 0;
    int status = vdrive_iec_read(vdrive, &data, static_cast<unsigned int>(secondary));
    end_flag[device - 8][secondary] = status;
    // the last byte comes with the end status; a refusal brings none
    if (status != SERIAL_ST_OK && status != SERIAL_ST_EOI) {
        return -1;
    }
    *byte = data;
    return 0;
}

int mon_file_write(uint8_t byte, int secondary, int device)
{
    if (device == 0) {
        if (!host_file) {
            return -1;
        }
        return fputc(byte, host_file) == EOF ? -1 : 0;
    }
    Vdrive *vdrive = unit_vdrive(device);
    if (!vdrive || secondary < 0 || secondary > 15) {
        return -1;
    }
    return vdrive_iec_write(vdrive, byte, static_cast<unsigned int>(secondary)) == SERIAL_ST_OK ? 0 : -1;
}

int mon_file_close(int secondary, int device)
{
    if (device == 0) {
        if (!host_file) {
            return -1;
        }
        int result = fclose(host_file);
        host_file = nullptr;
        return result == 0 ? 0 : -1;
    }
    Vdrive *vdrive = unit_vdrive(device);
    if (!vdrive || secondary < 0 || secondary > 15) {
        return -1;
    }
    return vdrive_iec_close(vdrive, static_cast<unsigned int>(secondary)) == SERIAL_ST_OK ? 0 : -1;
}

// --- commands

// BASIC's text start as BASIC can have it: above the zero page and the
// stack, below the $FFxx page. Before BASIC has set its pointers (the
// monitor at start) they read zero.
static bool basic_start_plausible(uint16_t start) { return start >= 0x0200 && start < 0xff00; }

// The load's last read failed instead of reaching the end of the file.
static bool load_read_failed(int device)
{
    if (device == 0) {
        return host_file != nullptr && ferror(host_file);
    }
    return vdrive_unit(device) && (end_flag[device - 8][0] & SERIAL_ST_TIMEOUT) != 0;
}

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
            if (!basic_start_plausible(start)) {
                start = static_cast<uint16_t>(lo | (hi << 8));
            }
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
    bool too_long = false;
    while (mon_file_read(&byte, 0, device) == 0) {
        // the file ends at $FFFF: nothing wraps round into the zero page
        if (location + count > 0xffff) {
            too_long = true;
            break;
        }
        mon_store_byte(memspace, static_cast<uint16_t>(location + count), byte);
        count++;
    }
    if (too_long) {
        mon_printf("Load stopped at $FFFF: %s does not fit between %04X and the end of memory.\n", file_name,
                   location);
    } else if (load_read_failed(device)) {
        mon_printf("Read error in %s: the load stopped after %x bytes.\n", file_name, count);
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

// Drive 8's disk image, or null after "No disk attached".
static DiskImage *drive8_image(void)
{
    Vdrive *vdrive = attach_get_vdrive(8);
    if (!vdrive || !vdrive->image) {
        mon_printf("No disk attached\n");
        return nullptr;
    }
    return vdrive->image;
}

void mon_block_command(int write, int track, int sector, uint32_t address)
{
    mon_evaluate_default_addr(&address);
    DiskImage *image = drive8_image();
    if (!image) {
        return;
    }
    int memspace = mon_addr_memspace(address);
    uint16_t location = mon_addr_location(address);
    uint8_t buffer[256] = {};
    // a negative track or sector lies on no image
    unsigned int t = track < 0 ? 0xffffffffu : static_cast<unsigned int>(track);
    unsigned int s = sector < 0 ? 0xffffffffu : static_cast<unsigned int>(sector);
    if (write) {
        for (int i = 0; i < 256; i++) {
            buffer[i] = mon_read_byte(memspace, static_cast<uint16_t>(location + i));
        }
        if (diskimage_write_sector(image, buffer, t, s) < 0) {
            mon_printf("Error writing track %d sector %d\n", track, sector);
            return;
        }
        // the drive's copy of the BAM follows what was written
        vdrive_bam_reread(8);
        mon_printf("Write data from address $%04x to track %d sector %d\n", location, track, sector);
        return;
    }
    int result = diskimage_read_sector(image, buffer, t, s);
    // 20-29: the image marks the sector bad, its data is read all the same;
    // anything else above 0 read nothing
    if (result < 0 || (result > 0 && (result < 20 || result > 29))) {
        mon_printf("Error reading track %d sector %d\n", track, sector);
        return;
    }
    if (mon_is_valid_address(address)) {
        for (int i = 0; i < 256; i++) {
            mon_store_byte(memspace, static_cast<uint16_t>(location + i), buffer[i]);
        }
        mon_printf("Read track %d sector %d into address $%04x\n", track, sector, location);
        return;
    }
    for (int row = 0; row < 256; row += 16) {
        std::string line;
        char cell[8];
        snprintf(cell, sizeof cell, ">%04x", row);
        line += cell;
        for (int i = 0; i < 16; i++) {
            snprintf(cell, sizeof cell, "%s %02x", i % 4 == 0 ? " " : "", buffer[row + i]);
            line += cell;
        }
        mon_printf("%s\n", line.c_str());
    }
}

// A character of a listing line as the machine shows it in its upper-case
// character set: letters, digits and signs as they are, the shifted letters
// ($C1-$DA, $61-$7A) as letters too, the shifted blank as a blank; control
// codes (the header's reverse on) are not shown.
static std::string listing_char(uint8_t c)
{
    if (c >= 0x20 && c < 0x60) {
        return std::string(1, static_cast<char>(c));
    }
    if ((c >= 0xc1 && c <= 0xda) || (c >= 0x61 && c <= 0x7a)) {
        return std::string(1, static_cast<char>(charset_petscii_to_ascii(c, 0)));
    }
    if (c == 0xa0) {
        return " ";
    }
    return c < 0x20 ? "" : ".";
}

// The directory as the drive lists it: a BASIC program whose lines carry
// the blocks as their number and the entry as their text.
static void list_directory(Vdrive *vdrive, const char *pattern)
{
    const unsigned int secondary = 0;
    if (vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(pattern), static_cast<unsigned int>(strlen(pattern)),
                        secondary)
        != SERIAL_ST_OK) {
        return;
    }
    std::string listing;
    uint8_t byte = 0;
    for (unsigned int n = 0; n < VDRIVE_LISTING_SIZE; n++) {
        int status = vdrive_iec_read(vdrive, &byte, secondary);
        if (status != SERIAL_ST_OK && status != SERIAL_ST_EOI) {
            break;
        }
        listing += static_cast<char>(byte);
        if (status == SERIAL_ST_EOI) {
            break;
        }
    }
    vdrive_iec_close(vdrive, secondary);
    size_t at = 2; // the load address
    while (at + 4 <= listing.size() && !mon_abort_flag) {
        if (listing[at] == 0 && listing[at + 1] == 0) {
            break; // the end link
        }
        unsigned int blocks = static_cast<uint8_t>(listing[at + 2]) | (static_cast<uint8_t>(listing[at + 3]) << 8);
        at += 4;
        std::string text;
        while (at < listing.size() && listing[at] != 0) {
            text += listing_char(static_cast<uint8_t>(listing[at++]));
        }
        at++;
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        mon_printf("%u %s\n", blocks, text.c_str());
    }
}

// The error channel's line; shown when the drive reports anything but OK.
static void show_drive_status(Vdrive *vdrive)
{
    std::string line;
    uint8_t byte = 0;
    for (int n = 0; n < 256; n++) {
        int status = vdrive_iec_read(vdrive, &byte, 15);
        if (status != SERIAL_ST_OK && status != SERIAL_ST_EOI) {
            break;
        }
        line += byte == '\r' ? '\n' : static_cast<char>(byte);
        if (status == SERIAL_ST_EOI) {
            break;
        }
    }
    if (line.size() >= 2 && line.compare(0, 2, "00") != 0) {
        if (line.back() != '\n') {
            line += '\n';
        }
        mon_printf("%s", line.c_str());
    }
}

void mon_disk_command(const char *text)
{
    Vdrive *vdrive = attach_get_vdrive(8);
    if (!vdrive || !text) {
        return;
    }
    std::string command = drive_text(text);
    if (command[0] == '$') {
        list_directory(vdrive, command.c_str());
    } else {
        vdrive_command_execute(vdrive, reinterpret_cast<const uint8_t *>(command.data()),
                               static_cast<unsigned int>(command.size()));
    }
    show_drive_status(vdrive);
}
