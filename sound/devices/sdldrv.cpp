/*
 * The real-time sound device "sdl": SDL2's audio output behind the sound
 * core's device operations.
 *
 * --- state
 * --- the ALSA library's own messages
 * --- the host callback (SDL's audio thread)
 * --- device operations (emulation thread)
 * --- registration
 */
#include "sound/devices/sdldrv.h"

#include "arch/dynlib.h"
#include "core/lib.h"
#include "core/log.h"
#include "sound/devices/sounddrv.h"
#include "sound/devices/soundring.h"
#include "sound/sound.h"

#ifdef NUBO_HAVE_SDL2
#include <SDL.h>
#endif

#include <cstring>

// --- state

static LogChannel sdl_log = LOG_CHANNEL_NONE;
static int request_8bit;

#ifdef NUBO_HAVE_SDL2

struct SdlSoundState {
    SoundRing ring;
    SDL_AudioDeviceID device; // 0 = closed
    int subsystem;            // SDL's audio is initialised by us
    int eight_bit;            // the host takes unsigned 8-bit samples
    int rate;
    int started;              // playback runs (from the first write or resume)
    int suspended;
    uint32_t wait_ms;         // longest wait of one write
    uint64_t dropped;         // frames dropped in the current stall
    // Fill seen before each write after the first (the lowest point of the
    // cycle), for the log at close.
    uint32_t writes;
    uint32_t fill_min;
    uint32_t fill_max;
};

static SdlSoundState sdl;
// The reason of the last failed open, logged once until a device opens.
static char *said_failure;

// --- the ALSA library's own messages

// libasound prints every failed step of its device probe to stderr ("ALSA
// lib ..."), a screenful at each start on a host without a sound card. Its
// handler is set through the loader, so the build needs no ALSA headers;
// SDL's error text still reaches the log. The library stays loaded: the
// handler lives in its state, and SDL loads the same copy.
using AlsaErrorHandler = void (*)(const char *file, int line, const char *function, int err, const char *fmt,
                                  ...);

static void alsa_keep_quiet(const char *file, int line, const char *function, int err, const char *fmt, ...)
{
    (void)file;
    (void)line;
    (void)function;
    (void)err;
    (void)fmt;
}

static void quiet_alsa_messages(void)
{
    static int done;
    if (done) {
        return;
    }
    done = 1;
    void *library = dynlib_open("libasound.so.2");
    auto set_handler = reinterpret_cast<int (*)(AlsaErrorHandler)>(
        dynlib_symbol(library, "snd_lib_error_set_handler"));
    if (set_handler != nullptr) {
        set_handler(alsa_keep_quiet);
    }
}

// --- the host callback (SDL's audio thread)

// Never logs, allocates or locks: the ring is all it touches.
static void sdl_callback(void *userdata, Uint8 *stream, int len)
{
    SdlSoundState *state = static_cast<SdlSoundState *>(userdata);
    int channels = state->ring.channels;
    if (len <= 0 || channels <= 0) {
        return;
    }
    if (state->eight_bit) {
        uint32_t frames = static_cast<uint32_t>(len / channels);
        sound_ring_take_u8(&state->ring, stream, frames);
        memset(stream + frames * static_cast<uint32_t>(channels), 0x80,
               static_cast<size_t>(len) - frames * static_cast<uint32_t>(channels));
    } else {
        uint32_t frames = static_cast<uint32_t>(len / (2 * channels));
        sound_ring_take(&state->ring, reinterpret_cast<int16_t *>(stream), frames);
        memset(stream + frames * static_cast<uint32_t>(2 * channels), 0,
               static_cast<size_t>(len) - frames * static_cast<uint32_t>(2 * channels));
    }
}

// --- device operations (emulation thread)

static void sdl_close(void)
{
    if (sdl.device != 0) {
        // returns once SDL's audio thread has ended
        SDL_CloseAudioDevice(sdl.device);
        sdl.device = 0;
        if (sdl.writes > 1) {
            log_message(sdl_log, "SDL audio buffer held %u to %u of %u frames before a write", sdl.fill_min,
                        sdl.fill_max, sdl.ring.capacity);
        }
        uint32_t underruns = sdl.ring.underruns.load(std::memory_order_relaxed);
        if (underruns > 0) {
            log_message(sdl_log, "SDL audio ran dry %u times", underruns);
        }
    }
    sound_ring_close(&sdl.ring);
    if (sdl.subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl.subsystem = 0;
    }
    sdl.started = 0;
    sdl.suspended = 0;
    sdl.dropped = 0;
    sdl.writes = 0;
    sdl.fill_min = 0;
    sdl.fill_max = 0;
}

static int fail_open(const char *reason)
{
    if (said_failure == nullptr || strcmp(said_failure, reason) != 0) {
        log_error(sdl_log, "No audio device: %s", reason);
        str_set(&said_failure, reason);
    }
    sdl_close();
    return -1;
}

static SDL_AudioDeviceID open_device(SDL_AudioSpec *wanted, SDL_AudioSpec *got)
{
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, wanted, got, SDL_AUDIO_ALLOW_FORMAT_CHANGE);
    if (device != 0 && got->format != AUDIO_S16SYS && got->format != AUDIO_U8) {
        // a format of its own (float, 32-bit, ...): let SDL convert ours
        SDL_CloseAudioDevice(device);
        device = SDL_OpenAudioDevice(nullptr, 0, wanted, got, 0);
    }
    return device;
}

// The rate, fragment size, fragment count and channels stay as asked: SDL
// converts the rate and channel count for the host when it must.
static int sdl_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    (void)param;
    sdl_close();
    if (*speed <= 0 || *fragsize <= 0 || *fragnr <= 0 || *channels < 1 ||
        *channels > SOUND_RING_CHANNELS_MAX ||
        static_cast<uint64_t>(*fragsize) * static_cast<uint64_t>(*fragnr) > SOUND_RING_CAPACITY_MAX) {
        log_error(sdl_log, "SDL audio: unusable parameters %d Hz, %d x %d frames, %d channels", *speed,
                  *fragnr, *fragsize, *channels);
        return -1;
    }

    // the program handles SIGINT and SIGTERM itself
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Nubo");
    quiet_alsa_messages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return fail_open(SDL_GetError());
    }
    sdl.subsystem = 1;
    const char *driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && SDL_strcasecmp(driver, "dummy") == 0) {
        return fail_open("SDL's dummy audio driver plays nowhere");
    }

    if (sound_ring_open(&sdl.ring, static_cast<uint32_t>(*fragnr) * static_cast<uint32_t>(*fragsize),
                        *channels) != 0) {
        return fail_open("no room for the sample buffer");
    }

    SDL_AudioSpec wanted;
    SDL_AudioSpec got;
    SDL_zero(wanted);
    SDL_zero(got);
    wanted.freq = *speed;
    wanted.format = request_8bit ? AUDIO_U8 : AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(*channels);
    wanted.samples = static_cast<Uint16>(*fragsize > 4096 ? 4096 : *fragsize);
    wanted.callback = sdl_callback;
    wanted.userdata = &sdl;
    sdl.device = open_device(&wanted, &got);
    if (sdl.device == 0) {
        return fail_open(SDL_GetError());
    }
    mem_free(said_failure);
    said_failure = nullptr;
    sdl.eight_bit = got.format == AUDIO_U8;
    sdl.rate = *speed;
    sdl.wait_ms = sound_ring_wait_limit_ms(sdl.ring.capacity, *speed);
    log_message(sdl_log, "SDL audio driver %s: %d Hz, %d-bit, %d frames per call, buffer of %u frames",
                driver != nullptr ? driver : "?", *speed, sdl.eight_bit ? 8 : 16, got.samples,
                sdl.ring.capacity);
    // SDL opens the device paused; playback starts with the first samples
    return 0;
}

static void start_playback(void)
{
    if (!sdl.started && !sdl.suspended) {
        SDL_PauseAudioDevice(sdl.device, 0);
        sdl.started = 1;
    }
}

static void note_fill(void)
{
    if (sdl.writes++ == 0) {
        return; // the first write fills the empty buffer
    }
    uint32_t fill = sound_ring_fill(&sdl.ring);
    if (sdl.writes == 2 || fill < sdl.fill_min) {
        sdl.fill_min = fill;
    }
    if (sdl.writes == 2 || fill > sdl.fill_max) {
        sdl.fill_max = fill;
    }
}

static int sdl_write(int16_t *samples, int nr)
{
    if (sdl.device == 0 || nr <= 0) {
        return 0;
    }
    uint32_t frames = static_cast<uint32_t>(nr / sdl.ring.channels);
    note_fill();
    // what fits goes in before playback starts, so the first block is ours
    uint32_t first = sound_ring_put(&sdl.ring, samples, frames);
    start_playback();
    SoundRingWrite w = sound_ring_put_wait(&sdl.ring, samples + first * static_cast<uint32_t>(sdl.ring.channels),
                                           frames - first, sdl.wait_ms);
    if (w.stall_ended) {
        log_message(sdl_log, "SDL audio plays again; %llu frames were dropped",
                    static_cast<unsigned long long>(sdl.dropped));
        sdl.dropped = 0;
    }
    if (w.stall_began) {
        log_warning(sdl_log, "SDL audio stalled for %u ms; dropping samples until it plays again", sdl.wait_ms);
    }
    sdl.dropped += w.dropped;
    // dropping is not a failure: the core would switch sound off
    return 0;
}

static int sdl_bufferspace(void)
{
    if (sdl.device == 0) {
        return 0;
    }
    return static_cast<int>(sound_ring_free(&sdl.ring));
}

// The device keeps playing and repeats the last frame: SDL's own pause would
// output zeros, a step away from the SID's DC level.
static int sdl_suspend(void)
{
    if (sdl.device != 0) {
        sound_ring_set_paused(&sdl.ring, 1);
        sdl.suspended = 1;
    }
    return 0;
}

static int sdl_resume(void)
{
    if (sdl.device != 0) {
        sound_ring_set_paused(&sdl.ring, 0);
        sdl.suspended = 0;
        if (sound_ring_fill(&sdl.ring) > 0) {
            start_playback();
        }
    }
    return 0;
}

int sdl_sound_is_8bit(void) { return sdl.device != 0 && sdl.eight_bit; }

#else // built without SDL2

static int sdl_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    (void)param;
    (void)speed;
    (void)fragsize;
    (void)fragnr;
    (void)channels;
    log_error(sdl_log, "No audio device: built without SDL2");
    return -1;
}


static int sdl_write(int16_t *samples, int nr)
{
    (void)samples;
    (void)nr;
    return 0;
}
static int sdl_bufferspace(void) { return 0; }
static void sdl_close(void) {}
static int sdl_suspend(void) { return 0; }
static int sdl_resume(void) { return 0; }
int sdl_sound_is_8bit(void) { return 0; }

#endif

// --- registration

static const SoundDevice sdl_device = {
    .name = "sdl",
    .init = sdl_init,
    .write = sdl_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = sdl_bufferspace,
    .close = sdl_close,
    .suspend = sdl_suspend,
    .resume = sdl_resume,
    .fade_on_pause = 0,
};

const SoundDevice *sdl_sound_device(void)
{
    if (sdl_log == LOG_CHANNEL_NONE) {
        sdl_log = log_open("Sound");
    }
    return &sdl_device;
}

void sdl_sound_request_8bit(int flag) { request_8bit = flag ? 1 : 0; }

int sound_init_sdl_device(void) { return sound_register_device(sdl_sound_device()); }
