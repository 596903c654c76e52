/*
 * Snapshot files: a header naming the machine, then named, versioned
 * modules, one per stateful component, written and read as little-endian
 * values. Reads are bounded by the module's recorded size.
 *
 * Saving never touches the target until the end: snapshot_create writes
 * into a temporary file beside the target, and snapshot_close of a written
 * snapshot flushes it to disk and renames it over the target. A writer that
 * gives up calls snapshot_abort instead, which throws the temporary file
 * away, so a failed save never leaves a partial file and an older snapshot
 * of that name survives. Any failed write makes snapshot_close fail.
 *
 * Files starting with the gzip magic are unpacked into a temporary stream
 * (up to SNAPSHOT_DECOMPRESS_LIMIT bytes) and read from there.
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

// Largest unpacked size of a gzip-compressed snapshot; a larger one is refused.
constexpr uint64_t SNAPSHOT_DECOMPRESS_LIMIT = uint64_t(256) << 20;

// --- files and modules
// Creates a temporary file in the target's folder and writes the header;
// the target is left alone until snapshot_close.
Snapshot *snapshot_create(const char *file_name, uint8_t major, uint8_t minor, const char *machine_name);
// Null without a message for a missing, short or foreign file; a wrong
// machine name logs "SNAPSHOT: Wrong machine type.".
Snapshot *snapshot_open(const char *file_name, uint8_t *major, uint8_t *minor, const char *machine_name);
// Written: flush, fsync, close and rename over the target; -1 when any step
// failed, any write failed before, or a module was left open, and then the
// temporary file is removed and the target is unchanged. Read: closes the
// file. Frees the record (and any module still open) in every case.
int snapshot_close(Snapshot *s);
// The failure path of a writer: closes and removes the temporary file, the
// target untouched, and frees the record. On a read snapshot it closes it.
void snapshot_abort(Snapshot *s);
// Only one module is written at a time: null while another is open.
SnapshotModule *snapshot_module_create(Snapshot *s, const char *name, uint8_t major, uint8_t minor);
// Walks from the first module; null (file position at the first module)
// when no module has that name.
SnapshotModule *snapshot_module_open(Snapshot *s, const char *name, uint8_t *major, uint8_t *minor);
// -1 keeps the record; snapshot_close or snapshot_abort frees it then.
int snapshot_module_close(SnapshotModule *m);

// --- module writers
int snapshot_module_write_byte(SnapshotModule *m, int value);
int snapshot_module_write_word(SnapshotModule *m, uint16_t value);
int snapshot_module_write_dword(SnapshotModule *m, uint32_t value);
int snapshot_module_write_byte_array(SnapshotModule *m, const uint8_t *values, size_t count);
int snapshot_module_write_word_array(SnapshotModule *m, const uint16_t *values, size_t count);
int snapshot_module_write_dword_array(SnapshotModule *m, const uint32_t *values, size_t count);

// --- module readers (fail without reading when they would pass the module's
// end or the end of the file)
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
// The text up to its terminator (cut at length), then fill up to length.
int snapshot_write_padded_string(FILE *f, const char *text, uint8_t fill, int length);
int snapshot_read_byte(FILE *f, uint8_t *value);
int snapshot_read_word(FILE *f, uint16_t *value);
int snapshot_read_dword(FILE *f, uint32_t *value);

// --- test seam
// Sets the largest unpacked size of a compressed snapshot; 0 restores
// SNAPSHOT_DECOMPRESS_LIMIT.
void snapshot_set_decompress_limit(uint64_t bytes);
