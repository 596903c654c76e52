/* The sound core: devices, the sample buffer and its timing. */
#pragma once

// Closes the playback and recording devices; safe when none was opened.
void sound_close(void);

int sound_resources_init(void);
void sound_resources_shutdown(void);
int sound_cmdline_options_init(void);
// Opens the log channel "Sound".
void sound_init(unsigned int cycles_per_second, unsigned int cycles_per_frame);
void sound_set_machine_parameter(int cycles_per_second, int cycles_per_frame);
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
// Sound output stops during a pause.
void sound_suspend(void);

// --- placeholder seam: what frame pacing told the sound core, and the delay
// sound_flush reports
struct SoundPlaceholderCalls {
    int relative_speed;
    int warp_mode;
    int suspends;
    int flush_speed;
    int flushes;
};
SoundPlaceholderCalls *sound_placeholder_calls(void);
void sound_placeholder_set_delay(double seconds);
