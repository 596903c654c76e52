/*
 * Sound device "speed": takes every sample and keeps none. As the playback
 * device it lets the emulation run without sound output and without a
 * real-time buffer.
 */
#include <cstdint>

#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "sound/sound.h"

static int speed_write(int16_t *samples, int nr)
{
    (void)samples;
    (void)nr;
    return 0;
}

static const SoundDevice speed_device = {
    .name = "speed",
    .init = nullptr,
    .write = speed_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = nullptr,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

const SoundDevice *sound_device_speed(void) { return &speed_device; }

int sound_init_speed_device(void) { return sound_register_device(&speed_device); }
