/*
 * Sound device "ffmpegaudio": the sound track of the movie the "FFMPEG"
 * driver records. The samples fill the movie writer's audio input, which
 * is encoded each time it is full; without a movie, or before its file is
 * open, they are discarded. Closing the device ends the movie.
 */
#include <cstdint>
#include <cstring>

#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "sound/sound.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"

// --- state

static FfmpegdrvAudioInput *ffmpegaudio_input;

// --- operations

static int ffmpegaudio_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    (void)param;
    (void)fragsize;
    (void)fragnr;
    ffmpegaudio_input = nullptr;
    if (speed == nullptr || channels == nullptr) {
        return 1;
    }
    // without a movie there is no input, and the samples go nowhere
    ffmpegdrv_create_audio_stream(*speed, *channels, &ffmpegaudio_input);
    return 0;
}

static int ffmpegaudio_write(int16_t *samples, int nr)
{
    if (nr < 0 || (nr > 0 && samples == nullptr)) {
        return 1;
    }
    int done = 0;
    while (done < nr) {
        // read each time: the writer sizes its buffer when its file opens,
        // and empties it when the movie ends
        FfmpegdrvAudioInput *input = ffmpegaudio_input;
        if (input == nullptr || input->buffer == nullptr || input->buffer_samples <= 0) {
            return 0;
        }
        int position = input->buffer_position;
        if (position < 0 || position > input->buffer_samples) {
            position = 0;
        }
        int count = input->buffer_samples - position;
        if (count > nr - done) {
            count = nr - done;
        }
        memcpy(input->buffer + position, samples + done, static_cast<size_t>(count) * sizeof(int16_t));
        input->buffer_position = position + count;
        done += count;
        if (input->buffer_position == input->buffer_samples && ffmpegdrv_encode_audio(input) != 0) {
            return 1;
        }
    }
    return 0;
}

static void ffmpegaudio_close(void)
{
    ffmpegaudio_input = nullptr;
    screenshot_stop_recording();
}

static const SoundDevice ffmpegaudio_device = {
    .name = "ffmpegaudio",
    .init = ffmpegaudio_init,
    .write = ffmpegaudio_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = ffmpegaudio_close,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

const SoundDevice *sound_device_ffmpegaudio(void) { return &ffmpegaudio_device; }

int sound_init_ffmpegaudio_device(void) { return sound_register_device(&ffmpegaudio_device); }
