/*
 * The sound core: the registry of sound devices (host playback and
 * recording), one sample buffer for all SID chips, lazy running of the SID
 * engines up to the main clock, fragment hand-over once per frame, and the
 * speed adjustment that keeps emulation and host playback in step.
 *
 * The core reaches the SID front end and the Digimax only through the
 * machine's sound hooks (machine_sound_*, machine/c128-sound.h).
 */
#pragma once

#include <cstdint>

// One sound output or recording device. Any member but the name may be
// empty; a device without bufferspace is not real-time.
struct SoundDevice {
    const char *name; // matched without regard to case
    // Opens the device; may change the four values to what it can do.
    int (*init)(const char *param, int *speed, int *fragsize, int *fragnr, int *channels);
    // Interleaved signed 16-bit samples; nr = frames x channels.
    int (*write)(int16_t *samples, int nr);
    // Every SID register store, with the cycles since the previous call.
    int (*dump)(uint16_t reg, uint8_t value, uint32_t clks);
    // Once per frame, with the engine's state text.
    int (*flush)(char *state);
    // Free space of the device's buffer in frames (real-time devices).
    int (*bufferspace)(void);
    void (*close)(void);
    int (*suspend)(void);
    // Returns the new suspended flag (0 = playing).
    int (*resume)(void);
    int fade_on_pause;
};

constexpr int SOUND_DEVICES_MAX = 32;
constexpr int SOUND_BUFFER_FRAMES = 32768;

// --- settings, options, life cycle
int sound_resources_init(void);
void sound_resources_shutdown(void);
int sound_cmdline_options_init(void);
// Opens the log channel "Sound" and registers the devices.
void sound_init(unsigned int cycles_per_second, unsigned int cycles_per_frame);
void sound_set_machine_parameter(int cycles_per_second, int cycles_per_frame);
// 0 either way; a full registry logs an error and ignores the device.
int sound_register_device(const SoundDevice *device);
void sound_reset(void);
// Opens devices and engines; 0 on success, 1 when sound stays closed. A
// playback device that is missing or fails to open is replaced by "dummy"
// (said once), so that a recording goes on.
int sound_open(void);
// Closes the playback and recording devices and the engines; safe when none
// was opened.
void sound_close(void);

// --- SID access through the emulated engines (the front end's callbacks,
// and the Digimax's I/O at registers 32-63 of chip 0). With sound off the
// first read opens the engines without a device, and reads and stores then
// run them silently up to their clock; -1: no engine answers.
int sound_chip_read(uint16_t reg, int chip);
void sound_chip_store(uint16_t reg, uint8_t value, int chip);
// Samples owed up to now (FastSID's OSC3 read).
int sound_sample_position(void);
struct SidEngineState;
SidEngineState *sound_get_chip_state(int chip);

// Around a snapshot: before writing, and after a complete read.
void sound_snapshot_prepare(void);
void sound_snapshot_finish(void);

// --- frame pacing
// Once per frame: writes the computed samples out; relative speed in percent,
// 0 in warp mode. Returns the sound delay in seconds (0 without sound).
double sound_flush(int relative_speed);
void sound_set_relative_speed(int percent);
// Sound output stops while warp mode is on.
void sound_set_warp_mode(int flag);
// Pause of the emulation.
void sound_suspend(void);
void sound_resume(void);

// --- for the SID settings: re-initialise the engines, or close and reopen
// the devices, at the next flush
void sound_request_reinit(void);
void sound_request_close(void);

void sound_clk_overflow_callback(unsigned int amount, void *data);

// Closes everything, tells the user ("Sound: %s", or the log in console and
// SID-player mode) and switches "Sound" off without its setter; returns 1.
int sound_error(const char *text);

// Output channels of the open playback device (0 when closed); with a mono
// device and two SIDs both chips are mixed into the one channel.
int sound_output_channels(void);

// --- the core's state, for tests and the monitor
struct SoundStatus {
    int is_open;
    int channels;  // output channels
    int sid_chips; // engine states run
    int sample_rate;
    int fragment_size;
    int fragment_count;
    int buffer_fill; // frames pending
    int suspended;
    int cycle_based;
    int oversample_factor;
    int relative_speed;
    int warp_active;
    int silent; // "dummy" plays in place of a playback device that failed
    double clk_factor;
    double orig_clk_factor;
    double speed_factor;
    double sample_clk;
    uint32_t last_clk;
    int16_t last_sample[2];
};
void sound_get_status(SoundStatus *status);

// --- test seam: the wall clock in seconds (null: the real one)
using SoundSecondsFn = long (*)(void);
void sound_test_set_clock(SoundSecondsFn now);
