/*
 * Host playback through SDL2's audio: the real-time sound device "sdl".
 *
 * SDL pulls samples from its own thread through a callback, which drains a
 * lock-free ring of fragment count x fragment size frames (soundring.h). The
 * device keeps running while the emulation is paused and plays the last
 * frame then, so a pause never steps to zero. The device argument is not
 * used; SDL picks the output (SDL_AUDIODRIVER and its hints choose another).
 * SDL's "dummy" driver plays nowhere and counts as no device, like a
 * machine without audio hardware: opening fails and the emulator runs
 * silent.
 */
#pragma once

struct SoundDevice;

// The device's operation table (also registered by sound_init_sdl_device).
const SoundDevice *sdl_sound_device(void);
// Asks for unsigned 8-bit output at the next open instead of 16-bit, for
// hosts whose 16-bit output is broken (and for tests of the 8-bit path).
void sdl_sound_request_8bit(int flag);
// Whether the open device plays unsigned 8-bit samples.
int sdl_sound_is_8bit(void);
