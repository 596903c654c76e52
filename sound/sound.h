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
