/*
 * Sound device "dummy": takes every sample and keeps none.
 */
#include <cstdint>

#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "sound/sound.h"

// Accepts each block of samples and reports success without looking at the pointer or the count;
// with no state to set up or release, the device table needs only a name and this write function.
static int dummy_write(int16_t *samples, int nr)
{
    (void)samples;
    (void)nr;
    return 0;
}

static const SoundDevice dummy_device = {
    .name = "dummy",
    .init = nullptr,
    .write = dummy_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = nullptr,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

const SoundDevice *sound_device_dummy(void) { return &dummy_device; }

int sound_init_dummy_device(void) { return sound_register_device(&dummy_device); }
