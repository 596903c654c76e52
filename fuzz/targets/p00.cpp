/*
 * P00 containers and host files through the file I/O layer: the container
 * opened by its host name and by a CBM name pattern (the directory search
 * reads every container's header), read to its end, the name reduction of
 * the name it holds and of the input's own bytes, a new container written
 * under that name, and the rename and scratch of containers.
 *
 * The first byte picks the host name of the file (bits 0-1) and the open
 * (bit 2: also as a raw file); the rest is the file. Each input gets an
 * empty folder of its own.
 */
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/lib.h"
#include "fuzz/fuzz.h"
#include "serial/fileio/fileio.h"

static const char *const host_names[] = {"GAME.P00", "DATA.s01", "RECORDS.R00", "PLAIN"};
static std::string dir;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    dir = fuzz::folder() + "/p00";
    return 0;
}

static void read_to_end(FileioInfo *info)
{
    uint8_t buffer[4096];
    unsigned long total = 0;
    unsigned int got;
    while ((got = fileio_read(info, buffer, sizeof buffer)) > 0 && total < (1UL << 24)) {
        if (got > sizeof buffer) {
            __builtin_trap(); // never more than asked
        }
        total += got;
    }
    fileio_get_size(info);
    fileio_get_error(info);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directory(dir, ec);
    const char *host = host_names[data[0] & 3];
    unsigned int format = FILEIO_FORMAT_P00 | ((data[0] & 4) ? FILEIO_FORMAT_RAW : 0);
    fuzz::write_text(dir + "/" + host, std::string(reinterpret_cast<const char *>(data + 1), size - 1));

    // the input's first bytes as a CBM name and as a host name
    size_t n = size - 1 < 24 ? size - 1 : 24;
    char name[25] = {};
    memcpy(name, data + 1, n);
    p00_check_extension(name);
    mem_free(p00_reduce_name(data + 1, static_cast<unsigned int>(n)));

    FileioInfo *info = fileio_open(host, dir.c_str(), format, FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, 0);
    if (info) {
        read_to_end(info);
        fileio_close(info);
    }
    info = fileio_open("*", dir.c_str(), format, FILEIO_COMMAND_READ, 0);
    std::string held;
    if (info) {
        if (info->name == nullptr || strlen(reinterpret_cast<const char *>(info->name)) != info->length
            || info->length > 16) {
            __builtin_trap(); // the held name is a C string of at most 16 characters
        }
        held.assign(reinterpret_cast<const char *>(info->name), info->length);
        mem_free(p00_reduce_name(info->name, info->length));
        read_to_end(info);
        fileio_close(info);
    }
    if (held.empty() || held.find_first_of("*?") != std::string::npos) {
        return 0;
    }
    // a second container of the same CBM name, then the pair renamed and scratched
    info = fileio_open(held.c_str(), dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_WRITE, 2);
    if (info) {
        fileio_write(info, data + 1, static_cast<unsigned int>(n));
        fileio_close(info);
    }
    fileio_rename(held.c_str(), "RENAMED", dir.c_str(), FILEIO_FORMAT_P00);
    fileio_scratch("RENAMED", dir.c_str(), FILEIO_FORMAT_P00);
    fileio_scratch(held.c_str(), dir.c_str(), FILEIO_FORMAT_P00);
    return 0;
}
