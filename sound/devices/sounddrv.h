/*
 * Registration of the sound devices, in the sound core's order: the host
 * playback device first (the default), then the recording devices.
 */
#pragma once

// Host playback through SDL2's audio ("sdl").
int sound_init_sdl_device(void);
// Recording and pseudo devices.
int sound_init_dummy_device(void);
int sound_init_fs_device(void);
int sound_init_speed_device(void);
int sound_init_dump_device(void);
int sound_init_wav_device(void);
int sound_init_voc_device(void);
int sound_init_iff_device(void);
int sound_init_aiff_device(void);
int sound_init_ffmpegaudio_device(void);
