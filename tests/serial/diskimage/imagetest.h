// Helpers of the disk image tests: opening an image file as the attach
// layer does, and reading files back byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/lib.h"
#include "serial/diskimage.h"

namespace imagetest {

using Bytes = std::vector<uint8_t>;

// A host-file image of the name, opened; null when the open failed.
inline DiskImage *open_image(const std::string &path, int read_only = 0, GcrImage *gcr = nullptr)
{
    diskimage_init();
    DiskImage *image = diskimage_new();
    image->read_only = read_only;
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    image->tracks = 0;
    image->gcr = gcr;
    diskimage_media_create(image);
    diskimage_set_file_name(image, str_dup(path.c_str()));
    if (diskimage_open(image) < 0) {
        diskimage_media_destroy(image);
        diskimage_free(image);
        return nullptr;
    }
    return image;
}

inline void close_image(DiskImage *image)
{
    if (image != nullptr) {
        diskimage_close(image);
        diskimage_media_destroy(image);
        diskimage_free(image);
    }
}

// Closes the image at the end of the scope.
struct Opened {
    DiskImage *image;
    explicit Opened(DiskImage *i) : image(i) {}
    ~Opened() { close_image(image); }
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
    DiskImage *operator->() const { return image; }
    explicit operator bool() const { return image != nullptr; }
};

Bytes read_bytes(const std::string &path);
void write_bytes(const std::string &path, const Bytes &bytes);
// A captured log line of the channel that holds the text.
bool logged(const std::vector<std::string> &lines, const std::string &channel, const std::string &text);
// Deterministic pseudo-random bytes.
Bytes random_bytes(size_t count, uint32_t seed);

} // namespace imagetest
