/*
 * File and path utilities: whole-file load and save, a trimming line reader,
 * byte-order helpers, path splitting and extensions.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum {
    LOAD_FILE_SKIP_START_ADDRESS = 1, // two leading bytes are a start address
    LOAD_FILE_REPEAT_TO_FILL = 2,     // repeat the contents to fill the area
};

int load_file(const char *name, void *dest, size_t size, int flags);
int save_file(const char *name, const void *data, size_t size);
long file_length(FILE *f);
int file_exists(const char *name);          // 1 for a readable regular file
int file_check_writable(const char *name);  // 0 when it can be written or created
int file_read_line(char *buffer, int size, FILE *f);
int file_read_dword_array(FILE *f, uint32_t *array, size_t size);
int file_write_dword_array(FILE *f, const uint32_t *array, size_t size);

void bytes_put_be32(uint8_t *p, uint32_t value);
void bytes_put_le32(uint8_t *p, uint32_t value);
void bytes_put_be16(uint8_t *p, uint16_t value);
void bytes_put_le16(uint8_t *p, uint16_t value);
uint32_t bytes_get_le32(const uint8_t *p);

void path_split(const char *path, char **directory, char **name);
void path_add_extension(char **name, const char *extension);
char *path_with_extension(const char *name, const char *extension);
void path_add_extension_in_buffer(char *buffer, const char *extension, size_t size);
int str_ncasecmp(const char *a, const char *b, size_t n);
