/*
 * T64 tape archives: a 64-byte header, a directory of 32-byte entries and
 * the files' data. Numbers are little-endian.
 */
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int T64_HEADER_LEN = 64;
constexpr int T64_REC_LEN = 32;

struct T64Header {
    uint8_t magic[32];
    uint16_t version;
    uint16_t max_entries; // 0 in the file is taken as 1
    uint16_t num_entries;
    uint8_t tape_name[24];
};

struct T64FileRecord {
    uint8_t entry_type; // 1: a file that can be selected
    uint8_t cbm_type;
    uint16_t start_addr;
    uint16_t end_addr;
    uint32_t contents; // file offset of the data
    uint8_t cbm_name[16];
};

struct T64Image {
    char *file_name;
    FILE *fd;
    long file_length;
    T64Header header;
    T64FileRecord *file_records; // max_entries of them
    int current_file_number;     // -1: none selected
    int current_file_seek_position;
};

T64Image *t64_new(void);
void t64_free(T64Image *t64);
T64Image *t64_open(const char *name, int *read_only);
int t64_close(T64Image *t64);
int t64_rewind(T64Image *t64);
int t64_select_file(T64Image *t64, int n);
int t64_select_next_file(T64Image *t64, int wrap);
T64FileRecord *t64_current_entry(T64Image *t64);
T64FileRecord *t64_get_entry(T64Image *t64, int n);
int t64_read(T64Image *t64, uint8_t *buffer, int count);
void t64_get_tape_name(T64Image *t64, uint8_t *out);
// (end - start) modulo 65536.
unsigned int t64_entry_size(const T64FileRecord *rec);
