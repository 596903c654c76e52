/* The sound core: devices, the sample buffer and its timing. */
#pragma once

// Closes the playback and recording devices; safe when none was opened.
void sound_close(void);
