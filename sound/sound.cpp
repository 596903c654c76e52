/*
 * The sound core: the device registry, the one sample buffer of all SID
 * chips, lazy running of the engines up to the main clock, the per-frame
 * hand-over of whole fragments to the playback and the recording device,
 * and the speed adjustment that keeps emulation and playback in step.
 *
 * --- state
 * --- settings and options
 * --- device registry and start-up
 * --- failures and timed suspension
 * --- engines
 * --- opening and closing
 * --- running the engines
 * --- the per-frame flush
 * --- suspend, resume, warp, speed
 * --- chip access, reset, clock rebase, snapshot
 */
#include "sound/sound.h"

#include <cstring>
#include <ctime>

#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/main.h"
#include "core/resources.h"
#include "core/translate.h"
#include "core/vsync.h"
#include "machine/c128-sound.h"
#include "machine/maincpu.h"
#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "ui/ui.h"

// --- state

struct SoundCoreState {
    int channels;  // output channels of the playback device
    int sid_chips; // engine states run (2 SIDs may share one channel)
    SidEngineState *engine_state[2];
    double clk_factor;
    double orig_clk_factor;
    double speed_factor;
    double sample_clk;
    uint32_t last_clk;
    uint32_t dump_clk;
    int buffer_fill;
    const SoundDevice *playback_device;
    const SoundDevice *recording_device;
    int fragment_size;
    int fragment_count;
    int buffer_frames;
    int prev_used;
    int drain_refill;
    int suspended;
    int16_t last_sample[2];
    int oversample_factor;
    int oversample_shift;
    int cycle_based;
    long suspend_start;
    long last_drain_time;
    int warp_active;
    uint32_t cycles_per_second;
    uint32_t cycles_per_frame;
    double frames_per_second;
    int relative_speed;
    int sound_is_open;
    int reinit_request;
    int close_request;
    int silent; // "dummy" plays in place of a playback device that failed
    int quiet;  // the engines run without any device (sound off), see quiet_run
    int quiet_failed; // the quiet engines could not open; again after a settings change
};

static SoundCoreState snd;
// Interleaved, channel 0 first.
static int16_t sound_buffer[SOUND_BUFFER_FRAMES * 2];
// Chip 1's samples before they are mixed into a mono channel.
static int16_t mix_scratch[SOUND_BUFFER_FRAMES];

static const SoundDevice *sound_devices[SOUND_DEVICES_MAX];
static char *device_list_text;
static LogChannel sound_log = LOG_CHANNEL_NONE;

static long real_seconds(void) { return static_cast<long>(time(nullptr)); }
static SoundSecondsFn seconds_now = real_seconds;

// Settings.
static char *device_name;
static char *device_arg;
static char *record_device_name;
static char *record_device_arg;
static int sound_enabled;
static int sample_rate;
static int buffer_size_ms;
static int suspend_time;
static int speed_adjustment;
static int oversample_setting;

enum { SPEED_ADJUST_FLEXIBLE = 0, SPEED_ADJUST_ADJUSTING = 1, SPEED_ADJUST_EXACT = 2 };

// What was said already, so that a reopen does not say it again.
struct SaidValue {
    int said;
    int value;
};
static SaidValue said_rate;
static SaidValue said_buffer;
static char *said_failure; // the playback failure that "dummy" stands in for

static int16_t saturate16(int value)
{
    return static_cast<int16_t>(value > INT16_MAX ? INT16_MAX : value < INT16_MIN ? INT16_MIN : value);
}

static const char *nonempty(const char *text) { return text && *text ? text : nullptr; }

// --- settings and options

static int set_string(const char *value, void *param)
{
    str_set(static_cast<char **>(param), value ? value : "");
    snd.close_request = 1;
    return 0;
}

static int set_sound_enabled(int value, void *param)
{
    (void)param;
    sound_enabled = value;
    snd.quiet_failed = 0; // the silent engines may try again
    machine_sound_enable(value);
    return 0;
}

static int set_closing_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    snd.close_request = 1;
    return 0;
}

static int set_suspend_time(int value, void *param)
{
    (void)param;
    suspend_time = value < 0 ? 0 : value;
    snd.close_request = 1;
    return 0;
}

static int set_speed_adjustment(int value, void *param)
{
    (void)param;
    speed_adjustment = value;
    return 0;
}

static int set_oversample(int value, void *param)
{
    (void)param;
    if (value < 0 || value > 3) {
        log_warning(sound_log, "Invalid oversampling factor %d.  Forcing 3.", value);
        value = 3;
    }
    oversample_setting = value;
    snd.close_request = 1;
    return 0;
}

static const ResourceStringDecl sound_resources_string[] = {
    {"SoundDeviceName", "", RES_EVENT_NONE, nullptr, &device_name, set_string, &device_name},
    {"SoundDeviceArg", "", RES_EVENT_NONE, nullptr, &device_arg, set_string, &device_arg},
    {"SoundRecordDeviceName", "", RES_EVENT_STRICT, "", &record_device_name, set_string, &record_device_name},
    {"SoundRecordDeviceArg", "", RES_EVENT_NONE, nullptr, &record_device_arg, set_string, &record_device_arg},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl sound_resources_int[] = {
    {"Sound", 1, RES_EVENT_SAME, 0, &sound_enabled, set_sound_enabled, nullptr},
    {"SoundSampleRate", 22050, RES_EVENT_NONE, 0, &sample_rate, set_closing_int, &sample_rate},
    {"SoundBufferSize", 350, RES_EVENT_NONE, 0, &buffer_size_ms, set_closing_int, &buffer_size_ms},
    {"SoundSuspendTime", 0, RES_EVENT_NONE, 0, &suspend_time, set_suspend_time, nullptr},
    {"SoundSpeedAdjustment", SPEED_ADJUST_FLEXIBLE, RES_EVENT_NONE, 0, &speed_adjustment, set_speed_adjustment,
     nullptr},
    {"SoundOversample", 0, RES_EVENT_NONE, 0, &oversample_setting, set_oversample, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int sound_resources_init(void)
{
    if (resources_register_string(sound_resources_string) < 0) {
        return -1;
    }
    return resources_register_int(sound_resources_int);
}

void sound_resources_shutdown(void)
{
    char **texts[] = {&device_name, &device_arg, &record_device_name, &record_device_arg};
    for (char **text : texts) {
        mem_free(*text);
        *text = nullptr;
    }
    mem_free(said_failure);
    said_failure = nullptr;
}

static const CmdlineOption sound_cmdline_options[] = {
    {"-sound", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Sound", resource_value_int(1), 0,
     TEXT_ENABLE_SOUND_PLAYBACK},
    {"+sound", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Sound", resource_value_int(0), 0,
     TEXT_DISABLE_SOUND_PLAYBACK},
    {"-soundrate", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SoundSampleRate", 0, TEXT_SOUND_VALUE_PARAM,
     TEXT_SET_SOUND_SAMPLE_RATE},
    {"-soundbufsize", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SoundBufferSize", 0, TEXT_SOUND_VALUE_PARAM,
     TEXT_SET_SOUND_BUFFER_SIZE},
    {"-sounddev", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SoundDeviceName", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_SOUND_DRIVER},
    {"-soundarg", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SoundDeviceArg", 0, TEXT_SOUND_ARGS_PARAM,
     TEXT_SPECIFY_SOUND_DRIVER_PARAM},
    {"-soundrecdev", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SoundRecordDeviceName", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_RECORDING_SOUND_DRIVER},
    {"-soundrecarg", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SoundRecordDeviceArg", 0, TEXT_SOUND_ARGS_PARAM,
     TEXT_SPECIFY_RECORDING_SOUND_DRIVER_PARAM},
    {"-soundsync", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "SoundSpeedAdjustment", 0, TEXT_SOUND_SYNC_PARAM,
     TEXT_SET_SOUND_SPEED_ADJUSTMENT},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int sound_cmdline_options_init(void) { return cmdline_register_options(sound_cmdline_options); }

// --- device registry and start-up

int sound_register_device(const SoundDevice *device)
{
    for (int i = 0; i < SOUND_DEVICES_MAX; i++) {
        if (sound_devices[i] == nullptr) {
            sound_devices[i] = device;
            str_append(&device_list_text, " ");
            str_append(&device_list_text, device->name);
            return 0;
        }
    }
    log_error(sound_log, "available sound devices exceed NUBOs storage");
    return 0;
}

static void set_timing(unsigned int cycles_per_second, unsigned int cycles_per_frame)
{
    snd.cycles_per_second = cycles_per_second;
    snd.cycles_per_frame = cycles_per_frame;
    snd.frames_per_second = cycles_per_frame ? static_cast<double>(cycles_per_second) / cycles_per_frame : 0.0;
}

void sound_init(unsigned int cycles_per_second, unsigned int cycles_per_frame)
{
    sound_log = log_open("Sound");
    set_timing(cycles_per_second, cycles_per_frame);
    snd.close_request = 0;
    snd.reinit_request = 0;
    snd.quiet_failed = 0;
    said_rate = SaidValue{};
    said_buffer = SaidValue{};
    mem_free(said_failure);
    said_failure = nullptr;
    if (main_clock_guard) {
        clock_guard_add_callback(main_clock_guard, sound_clk_overflow_callback, nullptr);
    }
    // a second start-up lists the devices once, not twice
    memset(sound_devices, 0, sizeof(sound_devices));
    mem_free(device_list_text);
    device_list_text = str_dup("");
    sound_init_sdl_device();
    sound_init_dummy_device();
    sound_init_fs_device();
    sound_init_speed_device();
    sound_init_dump_device();
    sound_init_wav_device();
    sound_init_voc_device();
    sound_init_iff_device();
    sound_init_aiff_device();
    sound_init_ffmpegaudio_device();
    log_message(sound_log, "Available sound devices:%s", device_list_text);
}

void sound_set_machine_parameter(int cycles_per_second, int cycles_per_frame)
{
    set_timing(static_cast<unsigned int>(cycles_per_second), static_cast<unsigned int>(cycles_per_frame));
    snd.reinit_request = 1;
}

static const SoundDevice *find_device(const char *name)
{
    for (int i = 0; i < SOUND_DEVICES_MAX && sound_devices[i]; i++) {
        if (name == nullptr || strcasecmp(sound_devices[i]->name, name) == 0) {
            return sound_devices[i];
        }
    }
    return nullptr;
}

// --- failures and timed suspension

int sound_error(const char *text)
{
    sound_close();
    if (console_mode || sid_player_mode) {
        log_message(sound_log, "%s", text);
    } else {
        ui_show_error("Sound: %s", text);
    }
    // without the setter: the SID stays bound to the core and reads fall back
    sound_enabled = 0;
    return 1;
}

static int suspension_running(void) { return suspend_time > 0 && snd.suspend_start != 0; }

static void sound_suspend_for_time(const char *reason)
{
    snd.suspend_start = seconds_now();
    log_warning(sound_log, "suspend, disabling sound for %d secs (%s)", suspend_time, reason);
    snd.close_request = 1;
}

void sound_test_set_clock(SoundSecondsFn now) { seconds_now = now ? now : real_seconds; }

// A fragment of the last frame, held (mode 0) or faded out (-1) or in (1).
static int sound_write_fade(int frames, int mode)
{
    int channels = snd.channels;
    auto *samples = static_cast<int16_t *>(mem_alloc(sizeof(int16_t) * static_cast<size_t>(frames * channels)));
    for (int j = 0; j < frames; j++) {
        double factor = mode == 0 ? 1.0 : mode < 0 ? static_cast<double>(frames - j) / frames
                                                   : static_cast<double>(j) / frames;
        for (int c = 0; c < channels; c++) {
            samples[j * channels + c] = static_cast<int16_t>(snd.last_sample[c] * factor);
        }
    }
    int result = snd.playback_device->write ? snd.playback_device->write(samples, frames * channels) : 0;
    mem_free(samples);
    if (result != 0) {
        return sound_error(translate_text(TEXT_SOUND_WRITE_FAILED));
    }
    return 0;
}

// --- engines

static int sound_init_engines(void)
{
    snd.cycle_based = machine_sound_engine_is_resid();
    int speed;
    if (snd.cycle_based) {
        snd.oversample_shift = 0;
        snd.oversample_factor = 1;
        int percent = snd.relative_speed > 0 ? snd.relative_speed : 100;
        speed = sample_rate * 100 / percent;
    } else {
        snd.oversample_shift = oversample_setting;
        snd.oversample_factor = 1 << oversample_setting;
        speed = sample_rate * snd.oversample_factor;
    }
    for (int c = 0; c < snd.sid_chips; c++) {
        if (!machine_sound_init(snd.engine_state[c], speed, static_cast<int>(snd.cycles_per_second))) {
            // nor will it run silently, until the settings change
            snd.quiet_failed = 1;
            return sound_error(translate_text(TEXT_SOUND_CANNOT_INIT_SID_ENGINE));
        }
    }
    snd.clk_factor = static_cast<double>(snd.cycles_per_second) / sample_rate;
    if (snd.oversample_factor > 1) {
        snd.clk_factor /= snd.oversample_factor;
        log_message(sound_log, "Using %dx oversampling", snd.oversample_factor);
    }
    snd.dump_clk = maincpu_clk;
    snd.last_clk = maincpu_clk;
    snd.sample_clk = maincpu_clk;
    snd.orig_clk_factor = snd.clk_factor;
    snd.speed_factor = 1.0;
    return 0;
}

// --- opening and closing

// Fragment size and count for a rate and a buffer length.
static void size_buffer(int rate, int buffer_ms, double frames_per_second, int *fragsize, int *fragnr)
{
    int f = frames_per_second < 1.0 ? 1 : static_cast<int>(frames_per_second);
    int s = rate / f;
    int size = 2;
    if (s > 2) {
        size = 4;
        while (size < s) {
            size *= 2;
        }
    }
    int count = static_cast<int>((size + buffer_ms / 1000.0 * rate - 1.0) / size);
    *fragsize = size;
    *fragnr = count < 3 ? 3 : count;
}

static void empty_record_device_name(void) { str_set(&record_device_name, ""); }

// Recording problems only tell the user; playback goes on.
static void open_recording_device(int speed, int fragsize, int fragnr, int channels)
{
    const char *name = nonempty(record_device_name);
    if (name == nullptr) {
        return;
    }
    const SoundDevice *device = find_device(name);
    if (device == nullptr) {
        ui_show_error(translate_text(TEXT_RECORDING_DEVICE_DOESNT_EXIST), name);
        return;
    }
    if (device == snd.playback_device) {
        ui_show_error("%s", translate_text(TEXT_RECORDING_DEVICE_MUST_DIFFER));
        empty_record_device_name();
        return;
    }
    if (device->bufferspace) {
        ui_show_error(translate_text(TEXT_RECORDING_DEVICE_REALTIME), device->name);
    }
    if (device->init == nullptr) {
        return;
    }
    int rec_speed = speed;
    int rec_fragsize = fragsize;
    int rec_fragnr = fragnr;
    int rec_channels = channels;
    if (device->init(nonempty(record_device_arg), &rec_speed, &rec_fragsize, &rec_fragnr, &rec_channels) != 0) {
        ui_show_error(translate_text(TEXT_SOUND_INIT_FAILED_FOR_DEVICE), device->name);
        empty_record_device_name();
        return;
    }
    if (rec_speed != speed || rec_fragsize != fragsize || rec_fragnr != fragnr || rec_channels != channels) {
        ui_show_error("%s", translate_text(TEXT_RECORDING_DEVICE_PARAMETERS));
        if (device->close) {
            device->close();
        }
        empty_record_device_name();
        return;
    }
    snd.recording_device = device;
    log_message(sound_log, "Opened recording device `%s'", device->name);
}

// A setting outside its range gives way to the fallback; each refused value
// is said once, not at every reopen.
static int used_setting(int value, int low, int high, int fallback, SaidValue *said, const char *what,
                        const char *unit)
{
    if (value >= low && value <= high) {
        said->said = 0;
        return value;
    }
    if (!said->said || said->value != value) {
        log_warning(sound_log, "%s %d %s is out of range (%d-%d); using %d %s.", what, value, unit, low, high,
                    fallback, unit);
        said->said = 1;
        said->value = value;
    }
    return fallback;
}

// Opens the playback device with the values asked for; 0, or -1 when it
// cannot be fed (then it is closed again).
static int open_playback_device(const SoundDevice *device, int *speed, int *fragsize, int *fragnr, int *channels)
{
    if (device->init == nullptr) {
        return 0;
    }
    int wanted_channels = *channels;
    if (device->init(nonempty(device_arg), speed, fragsize, fragnr, channels) != 0) {
        return -1;
    }
    if (*channels != wanted_channels) {
        log_warning(sound_log, "sound device lacks stereo capability");
        *channels = 1;
    }
    // a device that answers nonsense cannot be fed
    if (*speed <= 0 || *fragsize <= 0 || *fragnr <= 0 || *fragsize > SOUND_BUFFER_FRAMES / 8) {
        if (device->close) {
            device->close();
        }
        return -1;
    }
    return 0;
}

// A playback device that fails leaves the emulation paced by frame timing,
// as without sound, and the samples still reach a recording device; the
// failure is said once until a playback device opens again.
static void say_silent_playback(const char *failure)
{
    if (said_failure && strcmp(said_failure, failure) == 0) {
        return;
    }
    str_set(&said_failure, failure);
    char *text = str_format("%s Playing silently instead (device `dummy').", failure);
    if (console_mode || sid_player_mode) {
        log_warning(sound_log, "%s", text);
    } else {
        ui_show_error("Sound: %s", text);
    }
    mem_free(text);
}

int sound_open(void)
{
    if (suspension_running()) {
        return 1;
    }
    if (snd.playback_device || snd.sound_is_open || snd.quiet) {
        sound_close();
    }
    vsync_suspend_speed_eval();
    int sid_chips = machine_sound_channel_count();
    sid_chips = sid_chips < 1 ? 1 : sid_chips > 2 ? 2 : sid_chips;
    int channels = sid_chips;

    int speed = used_setting(sample_rate, 8000, 96000, 22050, &said_rate, "sample rate", "Hz");
    int buffer_ms = used_setting(buffer_size_ms, 100, 1000, 350, &said_buffer, "buffer size", "ms");
    int fragsize;
    int fragnr;
    size_buffer(speed, buffer_ms, snd.frames_per_second, &fragsize, &fragnr);

    const char *name = nonempty(device_name);
    const SoundDevice *device = find_device(name);
    // the DirectSound and waveOut drivers' names (the sound settings dialog
    // writes them) play through this host's own real-time device
    if (device == nullptr && name && (strcasecmp(name, "dx") == 0 || strcasecmp(name, "wmm") == 0)) {
        device = find_device(nullptr);
    }
    char *failure = nullptr;
    if (device == nullptr) {
        failure = str_format(translate_text(TEXT_SOUND_DEVICE_NOT_FOUND), name ? name : "");
    } else {
        int asked_speed = speed;
        int asked_fragsize = fragsize;
        int asked_fragnr = fragnr;
        if (open_playback_device(device, &speed, &fragsize, &fragnr, &channels) != 0) {
            failure = str_format(translate_text(TEXT_SOUND_INIT_FAILED_FOR_DEVICE), device->name);
            // the failed device may have answered other values
            speed = asked_speed;
            fragsize = asked_fragsize;
            fragnr = asked_fragnr;
            channels = sid_chips;
        }
    }
    snd.silent = failure != nullptr;
    if (failure) {
        device = sound_device_dummy();
        say_silent_playback(failure);
        mem_free(failure);
    } else {
        mem_free(said_failure);
        said_failure = nullptr;
    }
    snd.playback_device = device;
    snd.channels = channels;
    snd.sid_chips = sid_chips;
    snd.suspended = 0;
    snd.last_sample[0] = snd.last_sample[1] = 0;
    snd.fragment_size = fragsize;
    snd.fragment_count = fragnr;
    snd.buffer_frames = fragsize * fragnr;
    snd.buffer_fill = 0;
    if (!snd.silent) {
        log_message(sound_log, "Opened device `%s', speed %dHz, fragment size %dms, buffer size %dms%s",
                    device->name, speed, static_cast<int>(1000.0 * fragsize / speed),
                    static_cast<int>(1000.0 * fragsize * fragnr / speed), channels > 1 ? ", stereo" : "");
    }
    sample_rate = speed;

    for (int c = 0; c < sid_chips; c++) {
        snd.engine_state[c] = machine_sound_open(c);
        if (snd.engine_state[c] == nullptr) {
            return sound_error(translate_text(TEXT_SOUND_CANNOT_OPEN_SID_ENGINE));
        }
    }
    if (sound_init_engines() != 0) {
        return 1;
    }
    snd.reinit_request = 0;
    snd.quiet_failed = 0;

    if (sid_player_mode && device->bufferspace == nullptr && !snd.silent) {
        resources_set_int("WarpMode", 1);
    }
    if (device->bufferspace) {
        int d = device->bufferspace() - fragsize;
        if (d > 0 && sound_write_fade(d - d % fragsize, 0) != 0) {
            return 1;
        }
    }
    snd.sound_is_open = 1;
    snd.close_request = 0;
    open_recording_device(speed, fragsize, fragnr, channels);
    return 0;
}

void sound_close(void)
{
    if (snd.playback_device) {
        log_message(sound_log, "Closing device `%s'", snd.playback_device->name);
        if (snd.playback_device->close) {
            snd.playback_device->close();
        }
        snd.playback_device = nullptr;
    }
    if (snd.recording_device) {
        log_message(sound_log, "Closing recording device `%s'", snd.recording_device->name);
        if (snd.recording_device->close) {
            snd.recording_device->close();
        }
        snd.recording_device = nullptr;
    }
    for (SidEngineState *&state : snd.engine_state) {
        if (state) {
            machine_sound_close(state);
            state = nullptr;
        }
    }
    snd.drain_refill = 0;
    snd.prev_used = 0;
    snd.sound_is_open = 0;
    snd.close_request = 0;
    snd.channels = 0;
    snd.sid_chips = 0;
    snd.silent = 0;
    snd.quiet = 0;
    vsync_suspend_speed_eval();
}

int sound_output_channels(void) { return snd.playback_device ? snd.channels : 0; }

// --- running the engines

// Chip 1 of a mono channel: computed apart, then added to chip 0's frames.
static void mix_second_chip(int first, int frames)
{
    for (int i = 0; i < frames; i++) {
        sound_buffer[first + i] = saturate16(sound_buffer[first + i] + mix_scratch[i]);
    }
}

enum { SAMPLES_HEARD, SAMPLES_UNHEARD_IN_WARP, SAMPLES_NEVER_HEARD };

// No device takes the samples: "dummy" alone (any other device or a
// recording opens the engines anew), or warp mode with a real-time playback
// device (its flush drops them) and no recording.
static int samples_unheard(void)
{
    if (snd.recording_device != nullptr) {
        return SAMPLES_HEARD;
    }
    const SoundDevice *device = snd.playback_device;
    if (device == sound_device_dummy()) {
        return SAMPLES_NEVER_HEARD;
    }
    return snd.warp_active && device != nullptr && device->bufferspace != nullptr ? SAMPLES_UNHEARD_IN_WARP
                                                                                  : SAMPLES_HEARD;
}

// Cycles of one silent step: a few hundred samples at any rate and speed.
constexpr int QUIET_STEP_CYCLES = 8192;

// Runs one chip by cycles and drops its samples.
static void run_chip_dropping_samples(int chip, int cycles)
{
    while (cycles > 0) {
        int step = cycles < QUIET_STEP_CYCLES ? cycles : QUIET_STEP_CYCLES;
        int delta = step;
        while (delta > 0) {
            int before = delta;
            machine_sound_calculate_samples(snd.engine_state[chip], mix_scratch, SOUND_BUFFER_FRAMES, 1, &delta);
            if (delta == before) {
                break;
            }
        }
        cycles -= step;
    }
}

// Runs the cycle-based chips by cycles without making samples; -1 when the
// engine cannot, and nothing ran.
static int run_chips_silently(int cycles, int later_heard)
{
    for (int c = 0; c < snd.sid_chips; c++) {
        if (machine_sound_run_cycles(snd.engine_state[c], cycles, later_heard) != 0) {
            if (c == 0) {
                return -1;
            }
            run_chip_dropping_samples(c, cycles);
        }
    }
    return 0;
}

static int run_cycle_based(void)
{
    // a store of a read-modify-write lies one cycle before the read's end:
    // the chips have run past it already
    int elapsed = static_cast<int>(maincpu_clk - snd.last_clk);
    if (elapsed <= 0) {
        return 0;
    }
    const int unheard = samples_unheard();
    if (unheard != SAMPLES_HEARD && run_chips_silently(elapsed, unheard == SAMPLES_UNHEARD_IN_WARP) == 0) {
        snd.last_clk = maincpu_clk;
        return 0;
    }
    int channels = snd.channels;
    int room = SOUND_BUFFER_FRAMES - snd.buffer_fill;
    int produced = 0;
    for (int c = 0; c < channels; c++) {
        int delta = elapsed;
        produced = machine_sound_calculate_samples(snd.engine_state[c], sound_buffer + snd.buffer_fill * channels + c,
                                                   room, channels, &delta);
        if (delta != 0) {
            return sound_error(translate_text(TEXT_SOUND_BUFFER_OVERFLOW_CYCLE_BASED));
        }
    }
    if (snd.sid_chips > channels) {
        int delta = elapsed;
        int frames = machine_sound_calculate_samples(snd.engine_state[1], mix_scratch, room, 1, &delta);
        mix_second_chip(snd.buffer_fill, frames < produced ? frames : produced);
    }
    snd.buffer_fill += produced;
    snd.last_clk = maincpu_clk;
    return 0;
}

static int run_sample_counting(void)
{
    int n = static_cast<int>((maincpu_clk - snd.sample_clk) / snd.clk_factor);
    if (n <= 0) {
        return 0;
    }
    if (snd.buffer_fill + n > SOUND_BUFFER_FRAMES) {
        return sound_error(translate_text(TEXT_SOUND_BUFFER_OVERFLOW));
    }
    int channels = snd.channels;
    for (int c = 0; c < channels; c++) {
        int delta = static_cast<int>(maincpu_clk - snd.last_clk);
        machine_sound_calculate_samples(snd.engine_state[c], sound_buffer + snd.buffer_fill * channels + c, n,
                                        channels, &delta);
    }
    if (snd.sid_chips > channels) {
        int delta = static_cast<int>(maincpu_clk - snd.last_clk);
        int frames = machine_sound_calculate_samples(snd.engine_state[1], mix_scratch, n, 1, &delta);
        mix_second_chip(snd.buffer_fill, frames < n ? frames : n);
    }
    snd.sample_clk += n * snd.clk_factor;
    snd.buffer_fill += n;
    snd.last_clk = maincpu_clk;
    return 0;
}

// Brings the sample stream up to the main clock; 0 when the engines ran.
static int sound_run(void)
{
    if (!sound_enabled || suspension_running()) {
        return 1;
    }
    if (snd.playback_device == nullptr) {
        int result = sound_open();
        if (result != 0) {
            return result;
        }
    }
    return snd.cycle_based ? run_cycle_based() : run_sample_counting();
}

// --- the engines without sound
//
// With sound off (or suspended, or after a failure) a program's reads of the
// SID still see the chip run: the selected engine is opened at the first
// read, from the register copies, and from then on brought up to the clock
// of each read and store, silently (its samples go nowhere). Nothing runs
// per frame, and a program that never reads the SID costs nothing.

static int quiet_open(void)
{
    int sid_chips = machine_sound_channel_count();
    sid_chips = sid_chips < 1 ? 1 : sid_chips > 2 ? 2 : sid_chips;
    sample_rate = used_setting(sample_rate, 8000, 96000, 22050, &said_rate, "sample rate", "Hz");
    snd.sid_chips = sid_chips;
    snd.channels = sid_chips;
    snd.buffer_fill = 0;
    snd.quiet = 1;
    for (int c = 0; c < sid_chips; c++) {
        snd.engine_state[c] = machine_sound_open(c);
        if (snd.engine_state[c] == nullptr) {
            sound_close();
            snd.quiet_failed = 1;
            return -1;
        }
    }
    // a failed init closes the engines again and says so once
    if (sound_init_engines() != 0) {
        return -1;
    }
    snd.reinit_request = 0;
    snd.close_request = 0;
    return 0;
}

static void quiet_catch_up(void)
{
    if (snd.cycle_based) {
        // a store of a read-modify-write lies one cycle before the read's
        // end: the chips have run past it already, and must not run that
        // cycle twice
        int elapsed = static_cast<int>(maincpu_clk - snd.last_clk);
        if (elapsed <= 0) {
            return;
        }
        // no sample of the quiet engines is ever heard: they close when sound opens
        if (run_chips_silently(elapsed, 0) != 0) {
            for (int c = 0; c < snd.sid_chips; c++) {
                run_chip_dropping_samples(c, elapsed);
            }
        }
        snd.last_clk = maincpu_clk;
        return;
    }
    int n = static_cast<int>((maincpu_clk - snd.sample_clk) / snd.clk_factor);
    while (n > 0) {
        int frames = n < SOUND_BUFFER_FRAMES ? n : SOUND_BUFFER_FRAMES;
        for (int c = 0; c < snd.sid_chips; c++) {
            int delta = static_cast<int>(frames * snd.clk_factor);
            machine_sound_calculate_samples(snd.engine_state[c], mix_scratch, frames, 1, &delta);
        }
        snd.sample_clk += frames * snd.clk_factor;
        n -= frames;
    }
    snd.last_clk = maincpu_clk;
}

// Brings the quiet engines up to the main clock, opening them first when
// open_them is set; 0 when they ran. Never while sound plays.
static int quiet_run(int open_them)
{
    if (sound_enabled && !suspension_running()) {
        return -1;
    }
    if (snd.reinit_request || snd.close_request) {
        // another engine or its settings: the next read opens it
        if (snd.quiet) {
            sound_close();
        }
        snd.reinit_request = 0;
        snd.close_request = 0;
        snd.quiet_failed = 0;
    }
    if (!snd.quiet) {
        if (!open_them || snd.quiet_failed || snd.playback_device) {
            return -1;
        }
        if (quiet_open() != 0) {
            return -1;
        }
    }
    quiet_catch_up();
    return 0;
}

// --- the per-frame flush

// Each output sample is the mean of factor consecutive input samples.
static int downsample(int n)
{
    int shift = snd.oversample_shift;
    int factor = snd.oversample_factor;
    int channels = snd.channels;
    int out = n >> shift;
    for (int i = 0; i < out; i++) {
        for (int c = 0; c < channels; c++) {
            int sum = 0;
            for (int k = 0; k < factor; k++) {
                sum += sound_buffer[((i << shift) + k) * channels + c];
            }
            sound_buffer[i * channels + c] = static_cast<int16_t>(sum >> shift);
        }
    }
    int rest = snd.buffer_fill - n;
    memmove(sound_buffer + out * channels, sound_buffer + n * channels,
            sizeof(int16_t) * static_cast<size_t>(rest * channels));
    snd.buffer_fill = out + rest;
    return out;
}

// The device's fill decides the speed; returns the frames to write, or -1
// when the flush ends here.
static int adjust_to_device(int n, int relative_speed)
{
    const SoundDevice *device = snd.playback_device;
    int space = device->bufferspace();
    if (space < 0 || space > snd.buffer_frames) {
        log_warning(sound_log, "fragment problems %d %d", space, snd.buffer_frames);
        sound_error("fragment problems.");
        return -1;
    }
    int used = snd.buffer_frames - space;
    if (used <= snd.fragment_size) {
        long now = seconds_now();
        if (suspend_time > 0 && now == snd.last_drain_time) {
            sound_suspend_for_time("buffer overruns");
            return -1;
        }
        snd.last_drain_time = now;
        int j = snd.buffer_frames - snd.fragment_size;
        if (j > 0 && sound_write_fade(j, 0) != 0) {
            return -1;
        }
        snd.drain_refill = j;
        log_warning(sound_log, "Buffer drained");
        vsync_request_resync();
        return -1;
    }
    if (!snd.cycle_based && speed_adjustment == SPEED_ADJUST_ADJUSTING) {
        int previous = snd.drain_refill ? used : snd.prev_used;
        snd.speed_factor *= 1.0 + 0.9 * (used - previous) / snd.buffer_frames;
    } else if (relative_speed > 0) {
        snd.speed_factor = relative_speed * 0.01;
    }
    snd.prev_used = used;
    snd.drain_refill = 0;
    if (!snd.cycle_based && speed_adjustment != SPEED_ADJUST_EXACT && snd.recording_device == nullptr) {
        // a fill of five sixths keeps the factor
        snd.speed_factor *= 0.9 + 0.12 * (used + n) / snd.buffer_frames;
    }
    snd.clk_factor = snd.orig_clk_factor * snd.speed_factor;
    if (snd.buffer_frames <= snd.cycles_per_frame / snd.clk_factor) {
        if (suspend_time > 0) {
            sound_suspend_for_time("running too slow");
        } else {
            sound_error(translate_text(TEXT_SOUND_RUNNING_TOO_SLOW));
        }
        return -1;
    }
    if (n > space && n < used) {
        n = space;
    }
    return n;
}

static int flush_state_text(const SoundDevice *device)
{
    char *state = machine_sound_dump_state(snd.engine_state[0]);
    int result = device->flush(state);
    mem_free(state);
    return result;
}

double sound_flush(int relative_speed)
{
    if (!sound_enabled) {
        if (snd.sound_is_open || snd.playback_device) {
            sound_close();
        }
        return 0.0;
    }
    if (snd.close_request) {
        if (snd.sound_is_open || snd.playback_device) {
            sound_close();
        }
        snd.close_request = 0;
    }
    if (suspend_time > 0 && snd.suspend_start != 0) {
        long since = seconds_now() - snd.suspend_start;
        if (since < 0 || since >= suspend_time) {
            snd.suspend_start = 0;
        }
    }
    if (sound_run() != 0) {
        return 0.0;
    }
    if (snd.reinit_request) {
        if (sound_init_engines() != 0) {
            return 0.0;
        }
        snd.reinit_request = 0;
    }
    const SoundDevice *device = snd.playback_device;
    if (snd.warp_active && device->bufferspace && snd.recording_device == nullptr) {
        snd.buffer_fill = 0;
        return 0.0;
    }
    if (snd.suspended) {
        sound_resume();
    }
    // the register dump devices write the engine's state once per frame,
    // also when they record beside a playback device
    const SoundDevice *flushers[] = {device, snd.recording_device};
    for (const SoundDevice *flusher : flushers) {
        if (flusher && flusher->flush && flush_state_text(flusher) != 0) {
            sound_error(translate_text(TEXT_SOUND_CANNOT_FLUSH));
            return 0.0;
        }
    }

    int n = snd.buffer_fill - snd.buffer_fill % (snd.oversample_factor * snd.fragment_size);
    if (n == 0) {
        return 0.0;
    }
    if (snd.oversample_factor > 1) {
        n = downsample(n);
    }
    if (device->bufferspace) {
        n = adjust_to_device(n, relative_speed);
        if (n < 0) {
            return 0.0;
        }
    }
    int channels = snd.channels;
    if ((device->write && device->write(sound_buffer, n * channels) != 0)
        || (snd.recording_device && snd.recording_device->write
            && snd.recording_device->write(sound_buffer, n * channels) != 0)) {
        sound_error(translate_text(TEXT_SOUND_WRITE_FAILED));
        return 0.0;
    }
    // a full device takes nothing this time: the last sample stays
    for (int c = 0; n > 0 && c < channels; c++) {
        snd.last_sample[c] = sound_buffer[(n - 1) * channels + c];
    }
    snd.buffer_fill -= n;
    memmove(sound_buffer, sound_buffer + n * channels,
            sizeof(int16_t) * static_cast<size_t>(snd.buffer_fill * channels));

    if (device->bufferspace && (snd.cycle_based || speed_adjustment == SPEED_ADJUST_EXACT)) {
        return static_cast<double>(device->bufferspace() - snd.fragment_size - snd.buffer_fill) / sample_rate;
    }
    return 0.0;
}

// --- suspend, resume, warp, speed

void sound_suspend(void)
{
    const SoundDevice *device = snd.playback_device;
    if (device == nullptr) {
        return;
    }
    if (device->write && !snd.suspended && device->fade_on_pause) {
        if (sound_write_fade(snd.fragment_size, -1) != 0) {
            return;
        }
    }
    if (device->suspend && !snd.suspended) {
        if (device->suspend() != 0) {
            return;
        }
    }
    snd.suspended = 1;
}

void sound_resume(void)
{
    const SoundDevice *device = snd.playback_device;
    if (!snd.sound_is_open || device == nullptr || !snd.suspended) {
        return;
    }
    snd.suspended = device->resume ? device->resume() : 0;
    if (!snd.suspended && device->write && device->fade_on_pause) {
        sound_write_fade(snd.fragment_size, 1);
    }
}

void sound_set_warp_mode(int flag)
{
    // the cycles up to here make samples, or none, as the mode they ran in
    // says: the first sample after warp comes where it always would
    if (flag != snd.warp_active && snd.sound_is_open && snd.cycle_based && sound_enabled && !suspension_running()) {
        run_cycle_based();
    }
    snd.warp_active = flag;
    if (flag) {
        sound_suspend();
    } else {
        sound_resume();
    }
}

void sound_set_relative_speed(int percent)
{
    if (percent != snd.relative_speed) {
        snd.reinit_request = 1;
    }
    snd.relative_speed = percent;
}

void sound_request_reinit(void) { snd.reinit_request = 1; }
void sound_request_close(void) { snd.close_request = 1; }

// --- chip access, reset, clock rebase, snapshot

int sound_chip_read(uint16_t reg, int chip)
{
    if ((sound_run() != 0 && quiet_run(1) != 0) || chip >= snd.sid_chips) {
        return -1;
    }
    return machine_sound_read(snd.engine_state[chip], reg) & 0xff;
}

void sound_chip_store(uint16_t reg, uint8_t value, int chip)
{
    if (sound_run() != 0) {
        if (quiet_run(0) == 0 && chip < snd.sid_chips) {
            machine_sound_store(snd.engine_state[chip], reg, value);
        }
        return;
    }
    if (chip >= snd.sid_chips) {
        return;
    }
    machine_sound_store(snd.engine_state[chip], reg, value);
    // the register dump, also from a "dump" device that records beside playback
    uint32_t clks = maincpu_clk - snd.dump_clk;
    const SoundDevice *dumpers[] = {snd.playback_device, snd.recording_device};
    int failed = 0;
    int dumped = 0;
    for (const SoundDevice *device : dumpers) {
        if (device && device->dump) {
            dumped = 1;
            failed |= device->dump(reg, value, clks) != 0;
        }
    }
    if (dumped) {
        snd.dump_clk = maincpu_clk;
    }
    if (failed) {
        sound_error(translate_text(TEXT_SOUND_STORE_FAILED));
    }
}

int sound_sample_position(void)
{
    if (snd.clk_factor == 0.0) {
        return 0;
    }
    return static_cast<int>((maincpu_clk - snd.sample_clk) / snd.clk_factor);
}

SidEngineState *sound_get_chip_state(int chip) { return chip >= 0 && chip < 2 ? snd.engine_state[chip] : nullptr; }

void sound_reset(void)
{
    snd.sample_clk = maincpu_clk;
    snd.last_clk = maincpu_clk;
    snd.dump_clk = maincpu_clk;
    snd.buffer_fill = 0;
    for (SidEngineState *state : snd.engine_state) {
        if (state) {
            machine_sound_reset(state, maincpu_clk);
        }
    }
}

// Unsigned clocks keep their distance to the main clock through the
// subtraction; the sample clock may go below 0 and still does.
void sound_clk_overflow_callback(unsigned int amount, void *data)
{
    (void)data;
    snd.sample_clk -= amount;
    snd.last_clk -= amount;
    snd.dump_clk -= amount;
    for (SidEngineState *state : snd.engine_state) {
        if (state) {
            machine_sound_clock_rebase(state, amount);
        }
    }
}

void sound_snapshot_prepare(void)
{
    if (sound_run() != 0) {
        quiet_run(0);
    }
}

void sound_snapshot_finish(void) { snd.last_clk = maincpu_clk; }

void sound_get_status(SoundStatus *status)
{
    status->is_open = snd.sound_is_open;
    status->channels = snd.channels;
    status->sid_chips = snd.sid_chips;
    status->sample_rate = sample_rate;
    status->fragment_size = snd.fragment_size;
    status->fragment_count = snd.fragment_count;
    status->buffer_fill = snd.buffer_fill;
    status->suspended = snd.suspended;
    status->cycle_based = snd.cycle_based;
    status->oversample_factor = snd.oversample_factor;
    status->relative_speed = snd.relative_speed;
    status->warp_active = snd.warp_active;
    status->silent = snd.silent;
    status->clk_factor = snd.clk_factor;
    status->orig_clk_factor = snd.orig_clk_factor;
    status->speed_factor = snd.speed_factor;
    status->sample_clk = snd.sample_clk;
    status->last_clk = snd.last_clk;
    status->last_sample[0] = snd.last_sample[0];
    status->last_sample[1] = snd.last_sample[1];
}
