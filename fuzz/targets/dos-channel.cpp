/*
 * The DOS command channel and file names of the two drives that serve a
 * disk without drive code: the virtual drive on a D64 (a fresh copy of an
 * image our own formatter made, per input) and the host-directory drive
 * over a folder of its own, with sentinel files beside it. The input is a
 * short program of bus operations: commands on channel 15, opens with any
 * name on any channel, reads, writes and closes, and reads of the error
 * channel.
 *
 * The host-directory drive must keep everything inside its folder: the
 * target traps when a sentinel outside changes or a new entry appears
 * outside. The virtual drive must keep its image a D64 (the file's size
 * stays) and its error channel a bounded text.
 *
 * The first byte picks the drive (bit 0: the host-directory drive) and its
 * settings (bit 1: P00 containers for saves, bit 2: P00 containers read;
 * bit 3: the image read-only). Then operations, each a code byte, a length
 * byte and that many bytes: the code's bits 0-2 are the kind, bits 4-7 the
 * channel (15 is taken as 14 where a file channel is meant).
 *   0 command: the bytes on channel 15, executed, then the reply read
 *   1 load: open with the bytes as name, read to the end (bounded), close
 *   2 save: the first byte n, the next n bytes the name, the rest the data;
 *     open, write, close
 *   3 open with the bytes as name, left open
 *   4 read up to 16 times the first byte's value of bytes
 *   5 write the bytes
 *   6 close
 *   7 read the error channel
 * At most 24 operations run; at the end every channel is closed.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "fuzz/fuzz-bus.h"
#include "fuzz/fuzz.h"
#include "serial/diskimage.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

static const size_t max_read = 16 * 255;

static std::string image_path;
static std::string image_template;
static std::string base;    // the host-directory drive's surroundings
static std::string root;    // its folder
static std::string outside; // a folder beside it
static std::string sentinel;

static const char sentinel_text[] = "outside the drive's folder";

static void fail(const char *what)
{
    fprintf(stderr, "dos-channel: %s failed\n", what);
    abort();
}

static std::string slurp(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return s;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        s.append(buffer, n);
    }
    fclose(f);
    return s;
}

// Names in a folder, sorted, with kind, and size where it is a file's.
static std::string listing(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (const dirent *e = readdir(dir)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string &name : names) {
        struct stat st;
        if (lstat((path + "/" + name).c_str(), &st) != 0) {
            continue;
        }
        out += name + ":" + std::to_string(st.st_mode) + ":" +
               (S_ISREG(st.st_mode) ? std::to_string(st.st_size) : std::string()) + "\n";
    }
    return out;
}

static std::string base_listing, outside_listing;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    diskimage_init();
    vdrive_init();
    image_path = fuzz::folder() + "/dos-channel.d64";
    if (vdrive_internal_create_format_disk_image(image_path.c_str(), "FUZZ DISK,FZ", DISK_IMAGE_TYPE_D64) < 0) {
        fail("the D64");
    }
    image_template = slurp(image_path);
    if (image_template.size() != 174848) {
        fail("the D64's size");
    }

    if (resources_init("C128") < 0 || fsdevice_resources_init() < 0 || resources_set_defaults() < 0) {
        fail("the settings");
    }
    fsdevice_init();
    serial_device_table_init();
    base = fuzz::folder() + "/fs";
    root = base + "/root";
    outside = base + "/outside";
    sentinel = base + "/sentinel";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(outside + "/inner");
    fuzz::write_text(sentinel, sentinel_text);
    fuzz::write_text(outside + "/secret", sentinel_text);
    fuzz::write_text(outside + "/inner/deeper", sentinel_text);
    if (resources_set_string("FSDevice8Dir", root.c_str()) < 0) {
        fail("the folder setting");
    }
    base_listing = listing(base);
    outside_listing = listing(outside) + listing(outside + "/inner");
    return 0;
}

// --- the two drives behind one set of operations

struct Drive {
    Vdrive *vdrive; // or null: the host-directory drive of unit 8
};

static int drive_open(const Drive &d, const uint8_t *name, unsigned int length, unsigned int channel)
{
    if (d.vdrive != nullptr) {
        return vdrive_iec_open(d.vdrive, name, length, channel);
    }
    return fsdevice_open(8, name, length, channel);
}

static int drive_read(const Drive &d, uint8_t *byte, unsigned int channel)
{
    return d.vdrive != nullptr ? vdrive_iec_read(d.vdrive, byte, channel) : fsdevice_read(8, byte, channel);
}

static int drive_write(const Drive &d, uint8_t byte, unsigned int channel)
{
    return d.vdrive != nullptr ? vdrive_iec_write(d.vdrive, byte, channel) : fsdevice_write(8, byte, channel);
}

static void drive_close(const Drive &d, unsigned int channel)
{
    if (d.vdrive != nullptr) {
        vdrive_iec_close(d.vdrive, channel);
    } else {
        fsdevice_close(8, channel);
    }
}

static void drive_flush(const Drive &d)
{
    if (d.vdrive != nullptr) {
        vdrive_iec_flush(d.vdrive, 15);
    } else {
        fsdevice_flush(8, 15);
    }
}

static void read_bytes(const Drive &d, unsigned int channel, size_t limit)
{
    for (size_t i = 0; i < limit; i++) {
        uint8_t byte = 0;
        if (drive_read(d, &byte, channel) != SERIAL_ST_OK) {
            break;
        }
    }
}

// The reply to the end; a text never longer than its buffer.
static void read_error_channel(const Drive &d)
{
    size_t n = 0;
    uint8_t byte = 0;
    while (n < 300 && drive_read(d, &byte, 15) == SERIAL_ST_OK) {
        n++;
    }
    if (n >= 300) {
        __builtin_trap(); // the channel never ends
    }
}

static void run_operations(const Drive &d, const uint8_t *data, size_t size)
{
    size_t at = 0;
    unsigned int count = 0;
    fuzz::Operation op;
    while (fuzz::next_operation(data, size, &at, &count, &op)) {
        const unsigned int kind = op.kind;
        const unsigned int channel = op.channel;
        const uint8_t *p = op.data();
        const unsigned int n = op.size();
        const unsigned int file_channel = op.file_channel();
        switch (kind) {
        case 0:
            if (n > 0) {
                drive_open(d, p, n, 15);
                drive_flush(d);
            }
            read_error_channel(d);
            break;
        case 1:
            if (n > 0 && drive_open(d, p, n, file_channel) == SERIAL_ST_OK) {
                read_bytes(d, file_channel, max_read);
            }
            drive_close(d, file_channel);
            break;
        case 2: {
            unsigned int name_length = n > 0 ? p[0] : 0;
            if (name_length > n - (n > 0 ? 1 : 0)) {
                name_length = n > 0 ? n - 1 : 0;
            }
            if (name_length > 0 && drive_open(d, p + 1, name_length, file_channel) == SERIAL_ST_OK) {
                for (unsigned int i = 1 + name_length; i < n; i++) {
                    if (drive_write(d, p[i], file_channel) != SERIAL_ST_OK) {
                        break;
                    }
                }
            }
            drive_close(d, file_channel);
            break;
        }
        case 3:
            if (n > 0) {
                drive_open(d, p, n, channel);
            }
            break;
        case 4:
            read_bytes(d, channel, n > 0 ? 16u * p[0] : 1u);
            break;
        case 5:
            for (unsigned int i = 0; i < n; i++) {
                drive_write(d, p[i], channel);
            }
            if (channel == 15) {
                drive_flush(d);
            }
            break;
        case 6:
            drive_close(d, channel);
            break;
        default:
            read_error_channel(d);
            break;
        }
    }
    for (unsigned int channel = 0; channel < 16; channel++) {
        drive_close(d, channel);
    }
}

// --- the virtual drive

static void on_virtual_drive(const uint8_t *data, size_t size, int read_only)
{
    fuzz::write_text(image_path, image_template);
    Vdrive *vdrive = vdrive_internal_open_disk_image(image_path.c_str(), VDRIVE_TEMPORARY_UNIT, read_only);
    if (vdrive == nullptr) {
        fail("the D64's attach");
    }
    run_operations(Drive{vdrive}, data, size);
    VdriveBuffer *errors = &vdrive->channels[15];
    if (errors->data == nullptr || errors->end > 255) {
        __builtin_trap(); // the error channel's text lies in its buffer
    }
    vdrive_internal_close_disk_image(vdrive);
    struct stat st;
    if (stat(image_path.c_str(), &st) != 0 || st.st_size != 174848) {
        __builtin_trap(); // the image keeps its format
    }
}

// --- the host-directory drive

static void empty_folder(const std::string &path)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(path, ec)) {
        std::filesystem::remove_all(entry.path(), ec); // links go, never what they lead to
    }
}

static void on_host_folder(const uint8_t *data, size_t size, int save_p00, int convert_p00)
{
    empty_folder(root);
    // the way out, offered: a link up, a link to the absolute folder beside
    // it, a file and a folder inside
    symlink("../outside", (root + "/out").c_str());
    symlink(outside.c_str(), (root + "/abs").c_str());
    symlink("../sentinel", (root + "/sentinel").c_str());
    fuzz::write_text(root + "/program", std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15));
    std::filesystem::create_directory(root + "/games");
    resources_set_int("FSDevice8ConvertP00", convert_p00);
    resources_set_int("FSDevice8SaveP00", save_p00);
    resources_set_string("FSDevice8Dir", ""); // the folder opened afresh, at its top
    resources_set_string("FSDevice8Dir", root.c_str());
    fsdevice_attach(8, "FS Drive");
    run_operations(Drive{nullptr}, data, size);
    if (listing(base) != base_listing || listing(outside) + listing(outside + "/inner") != outside_listing ||
        slurp(sentinel) != sentinel_text || slurp(outside + "/secret") != sentinel_text ||
        slurp(outside + "/inner/deeper") != sentinel_text) {
        __builtin_trap(); // something outside the folder changed
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    if (data[0] & 1) {
        on_host_folder(data + 1, size - 1, (data[0] >> 1) & 1, (data[0] >> 2) & 1);
    } else {
        on_virtual_drive(data + 1, size - 1, (data[0] >> 3) & 1);
    }
    return 0;
}
