/*
 * Sound device "dump": a text list of SID register stores, one line
 * "cycles register value" each, with the cycles since the previous store,
 * and once per frame the engine's state text. The samples are discarded.
 *
 * The sound core hands register stores and the state text only to the
 * playback device; opened as the recording device, "dump" gets samples
 * alone and so leaves an empty file.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "sound/sound.h"

// --- state

static RecordFile dump_file;

// --- operations

static int dump_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    if (recdrv_check_parameters(speed, fragsize, fragnr, channels) < 0) {
        return 1;
    }
    if (recdrv_open(&dump_file, param, "nubosnd.sid") < 0) {
        return 1;
    }
    *channels = 1;
    return 0;
}

static int dump_write(int16_t *samples, int nr)
{
    (void)samples;
    (void)nr;
    return 0;
}

// Buffered: the file is flushed once per frame.
static int dump_dump(uint16_t reg, uint8_t value, uint32_t clks)
{
    char line[40];
    // unsigned: cycle counts past 2^31 stay positive
    int length = snprintf(line, sizeof line, "%u %u %u\n", static_cast<unsigned int>(clks),
                          static_cast<unsigned int>(reg), static_cast<unsigned int>(value));
    return recdrv_write(&dump_file, line, static_cast<size_t>(length)) < 0 ? 1 : 0;
}

static int dump_flush(char *state)
{
    if (state != nullptr && recdrv_write(&dump_file, state, strlen(state)) < 0) {
        return 1;
    }
    return recdrv_flush(&dump_file) < 0 ? 1 : 0;
}

static void dump_close(void) { recdrv_close(&dump_file); }

static const SoundDevice dump_device = {
    .name = "dump",
    .init = dump_init,
    .write = dump_write,
    .dump = dump_dump,
    .flush = dump_flush,
    .bufferspace = nullptr,
    .close = dump_close,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

const SoundDevice *sound_device_dump(void) { return &dump_device; }

int sound_init_dump_device(void) { return sound_register_device(&dump_device); }
