/*
 * The sound recording devices ("dummy", "fs", "speed", "dump", "wav", "voc",
 * "iff", "aiff", "ffmpegaudio") and the file they share.
 *
 * A recording goes into a temporary file beside the one asked for
 * ("<name>.<pid>.part") and is renamed to its name only when it is closed
 * after every write succeeded; a recording that failed is removed, so a
 * file of that name is always a complete one. A name that exists and is not
 * a plain file (a device, a pipe, a symbolic link) is written in place.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SoundDevice;

// --- the device rows (registered by the functions of sounddrv.h)
const SoundDevice *sound_device_dummy(void);
const SoundDevice *sound_device_fs(void);
const SoundDevice *sound_device_speed(void);
const SoundDevice *sound_device_dump(void);
const SoundDevice *sound_device_wav(void);
const SoundDevice *sound_device_voc(void);
const SoundDevice *sound_device_iff(void);
const SoundDevice *sound_device_aiff(void);
const SoundDevice *sound_device_ffmpegaudio(void);

// The outcome of the last close of a recording file: 0 when the file was
// completed and kept, -1 when it could not be written and was removed (or,
// written in place, could not be finished). A device's close gives no
// result of its own, so the failure is also logged.
int sound_record_close_result(void);

// --- a recording file
struct RecordFile {
    FILE *file;       // null while closed
    char *name;       // the name asked for
    char *temp_name;  // written here, renamed at close; null: in place
    long position;    // bytes written so far, the end of the file
    int failed;       // a write failed: the file is not kept
};

// Creates the file for the device argument param (empty or null: the
// default name); 0, or -1 with nothing created.
int recdrv_open(RecordFile *rf, const char *param, const char *default_name);
// Appends bytes at the end; -1 (and the file marked failed) when they were
// not all written.
int recdrv_write(RecordFile *rf, const void *data, size_t size);
// Pushes buffered bytes to the file system; -1 when it refuses them.
int recdrv_flush(RecordFile *rf);
// Overwrites bytes at offset, then goes back to the end.
int recdrv_patch(RecordFile *rf, long offset, const void *data, size_t size);
// Closes: keeps the file under its name when everything was written, else
// removes it. 0 or -1; also the value of sound_record_close_result().
int recdrv_close(RecordFile *rf);
// Closes and removes (a failed init).
void recdrv_discard(RecordFile *rf);

// Checks the values a file device is opened with.
int recdrv_check_parameters(const int *speed, const int *fragsize, const int *fragnr, const int *channels);
