/*
 * Image contents: the directory of a disk image, a real drive or a tape
 * image as a list, for the file selector's preview (a text in the style of
 * a LOAD"$" listing) and for autostart's choice of the n-th program.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct ImageContentsFile {
    uint8_t name[17];  // 16 bytes and a 0; disk names keep their $A0 fill
    char type[7];      // type text, e.g. " PRG<" or "*SEQ "
    int size;          // blocks
    ImageContentsFile *prev, *next;
};

struct ImageContents {
    uint8_t name[17];
    uint8_t id[7];     // disks: ID, separator, DOS type and a 0
    int blocks_free;   // -1 unknown
    ImageContentsFile *files;
};

enum ImageContentsKind {
    IMAGE_CONTENTS_AUTO = 0,
    IMAGE_CONTENTS_DISK = 1,
    IMAGE_CONTENTS_TAPE = 2,
};

ImageContents *image_contents_new(void);
void image_contents_free(ImageContents *contents);
ImageContents *image_contents_read(int kind, const char *name, unsigned int unit);
ImageContents *image_contents_disk_read(const char *name, unsigned int unit);
ImageContents *image_contents_tape_read(const char *name);
ImageContents *image_contents_read_real_drive(unsigned int unit);
// The BASIC program of a loaded "$" file.
ImageContents *image_contents_parse_listing(const uint8_t *data, size_t length);
// mode 0 PETSCII text, 1 converted to ASCII. Heap; the caller frees.
char *image_contents_to_string(const ImageContents *contents, int mode);
char *image_contents_read_string(int kind, const char *name, unsigned int unit, int mode);
// A heap copy of the n-th file's 17-byte name (from 1), or null.
char *image_contents_filename_by_number(int kind, const char *name, unsigned int unit, unsigned int n);
