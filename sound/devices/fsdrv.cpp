/*
 * Sound device "fs": the samples of one channel as raw 16-bit
 * little-endian values, without a header.
 */
#include <cstdint>

#include "core/util.h"
#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "sound/sound.h"

// --- state

static RecordFile fs_file;

// converted here, the caller's buffer stays as it is
static uint8_t fs_scratch[8192];

// --- operations

static int fs_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    if (recdrv_check_parameters(speed, fragsize, fragnr, channels) < 0) {
        return 1;
    }
    // The channel count is set to 1 only after the file is open, so a failed open leaves it as
    // recdrv_check_parameters left it.
    if (recdrv_open(&fs_file, param, "nubosnd.raw") < 0) {
        return 1;
    }
    *channels = 1;
    return 0;
}

// The scratch buffer holds 4096 samples of two bytes, so nr = 5000 goes out as 4096 and then 904.
// A failed write returns 1 at once, with the earlier passes already handed to recdrv_write.
static int fs_write(int16_t *samples, int nr)
{
    if (nr < 0 || (nr > 0 && samples == nullptr)) {
        return 1;
    }
    int done = 0;
    while (done < nr) {
        int count = nr - done;
        if (count > static_cast<int>(sizeof fs_scratch / 2)) {
            count = static_cast<int>(sizeof fs_scratch / 2);
        }
        for (int i = 0; i < count; i++) {
            // The cast keeps the bit pattern and the low byte goes first: a sample of -2 is stored
            // as FE FF.
            bytes_put_le16(fs_scratch + 2 * i, static_cast<uint16_t>(samples[done + i]));
        }
        if (recdrv_write(&fs_file, fs_scratch, static_cast<size_t>(count) * 2) < 0) {
            return 1;
        }
        done += count;
    }
    // One flush per call, after the last pass, and also when nr is 0.
    return recdrv_flush(&fs_file) < 0 ? 1 : 0;
}

static void fs_close(void) { recdrv_close(&fs_file); }

static const SoundDevice fs_device = {
    .name = "fs",
    .init = fs_init,
    .write = fs_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = fs_close,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

const SoundDevice *sound_device_fs(void) { return &fs_device; }

int sound_init_fs_device(void) { return sound_register_device(&fs_device); }
