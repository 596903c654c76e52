/*
 * Snapshot files: a header naming the machine, then named, versioned
 * modules, one per stateful component, written and read as little-endian
 * values. Reads are bounded by the module's recorded size.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Snapshot;
struct SnapshotModule;

constexpr int SNAPSHOT_MACHINE_NAME_LEN = 16;
constexpr int SNAPSHOT_MODULE_NAME_LEN = 16;
constexpr uint32_t SNAPSHOT_HEADER_SIZE = 37;
constexpr uint32_t SNAPSHOT_MODULE_HEADER_SIZE = 22;
extern const char snapshot_magic[19];

// --- files and modules
Snapshot *snapshot_create(const char *file_name, uint8_t major, uint8_t minor, const char *machine_name);
Snapshot *snapshot_open(const char *file_name, uint8_t *major, uint8_t *minor, const char *machine_name);
int snapshot_close(Snapshot *s);
SnapshotModule *snapshot_module_create(Snapshot *s, const char *name, uint8_t major, uint8_t minor);
SnapshotModule *snapshot_module_open(Snapshot *s, const char *name, uint8_t *major, uint8_t *minor);
int snapshot_module_close(SnapshotModule *m);

// --- module writers
int snapshot_module_write_byte(SnapshotModule *m, int value);
int snapshot_module_write_word(SnapshotModule *m, uint16_t value);
int snapshot_module_write_dword(SnapshotModule *m, uint32_t value);
int snapshot_module_write_byte_array(SnapshotModule *m, const uint8_t *values, size_t count);
int snapshot_module_write_word_array(SnapshotModule *m, const uint16_t *values, size_t count);
int snapshot_module_write_dword_array(SnapshotModule *m, const uint32_t *values, size_t count);

// --- module readers (fail without reading when they would pass the module's end)
int snapshot_module_read_byte(SnapshotModule *m, uint8_t *value);
int snapshot_module_read_word(SnapshotModule *m, uint16_t *value);
int snapshot_module_read_dword(SnapshotModule *m, uint32_t *value);
int snapshot_module_read_byte_array(SnapshotModule *m, uint8_t *values, size_t count);
int snapshot_module_read_word_array(SnapshotModule *m, uint16_t *values, size_t count);
int snapshot_module_read_dword_array(SnapshotModule *m, uint32_t *values, size_t count);
int snapshot_module_read_byte_into_int(SnapshotModule *m, int *value);
int snapshot_module_read_word_into_int(SnapshotModule *m, int *value);
int snapshot_module_read_dword_into_int(SnapshotModule *m, int *value);

// --- file-level helpers (no size bookkeeping, no bounds)
int snapshot_write_byte(FILE *f, uint8_t value);
int snapshot_write_word(FILE *f, uint16_t value);
int snapshot_write_dword(FILE *f, uint32_t value);
int snapshot_write_padded_string(FILE *f, const char *text, uint8_t fill, int length);
int snapshot_read_byte(FILE *f, uint8_t *value);
int snapshot_read_word(FILE *f, uint16_t *value);
int snapshot_read_dword(FILE *f, uint32_t *value);
