/*
 * The sample ring between the emulation thread and a host audio callback:
 * one producer (the sound core's writes) and one consumer (the host's
 * callback), no locks. Counts are in frames (one signed 16-bit sample per
 * channel).
 *
 * The consumer always fills the whole block the host asks for: when the ring
 * runs dry, or while it is paused, the rest of the block repeats the last
 * frame it played. The SID output sits on a DC offset, so falling back to
 * zero would click; holding the level is silent.
 *
 * A writer waits a bounded time for room and then drops what does not fit.
 * After such a time-out it no longer waits until the consumer takes frames
 * again, so a host device that has stopped cannot slow the emulation down.
 */
#pragma once

#include <atomic>
#include <cstdint>

constexpr int SOUND_RING_CHANNELS_MAX = 2;
// More than any fragment layout the sound core asks for.
constexpr uint32_t SOUND_RING_CAPACITY_MAX = 1u << 20;
// Added to one buffer's length for the longest wait of a write.
constexpr uint32_t SOUND_RING_WAIT_SLACK_MS = 100;

struct SoundRing {
    int16_t *frames;   // capacity x channels values
    uint32_t capacity; // frames
    int channels;
    // Frames ever put and ever taken; the difference is the fill. Each is
    // written by one side only.
    std::atomic<uint64_t> put_count;
    std::atomic<uint64_t> take_count;
    std::atomic<int> paused;
    std::atomic<uint32_t> underruns; // blocks that ran dry while playing
    // Consumer side: the frame played last.
    int16_t last[SOUND_RING_CHANNELS_MAX];
    // Producer side: a wait timed out, and the take count at that moment.
    int stalled;
    uint64_t stall_take_count;
};

// What a waiting write did.
struct SoundRingWrite {
    uint32_t stored;  // frames put into the ring
    uint32_t dropped; // frames that found no room in time
    int stall_began;  // this write timed out (the consumer had been taking)
    int stall_ended;  // the consumer took frames again after a stall
};

// --- life cycle (neither side running)
// 0, or -1 for a zero capacity, a channel count outside 1..2 or no memory.
int sound_ring_open(SoundRing *ring, uint32_t capacity, int channels);
// Frees the frames; safe on a closed ring.
void sound_ring_close(SoundRing *ring);

// --- producer side
uint32_t sound_ring_free(const SoundRing *ring);
uint32_t sound_ring_fill(const SoundRing *ring);
// Puts up to `frames` frames without waiting; returns the frames stored.
uint32_t sound_ring_put(SoundRing *ring, const int16_t *samples, uint32_t frames);
// Puts all frames, waiting at most `timeout_ms` in all for room; drops the
// rest. A paused ring, or one whose consumer has not taken anything since
// the last time-out, is not waited for.
SoundRingWrite sound_ring_put_wait(SoundRing *ring, const int16_t *samples, uint32_t frames,
                                   uint32_t timeout_ms);
// One buffer's length plus SOUND_RING_WAIT_SLACK_MS, in milliseconds.
uint32_t sound_ring_wait_limit_ms(uint32_t capacity, int rate);
// While paused the consumer plays the last frame and takes nothing.
void sound_ring_set_paused(SoundRing *ring, int paused);

// --- consumer side (the host callback): always fills `frames` frames
void sound_ring_take(SoundRing *ring, int16_t *out, uint32_t frames);
// The same as unsigned 8-bit samples.
void sound_ring_take_u8(SoundRing *ring, uint8_t *out, uint32_t frames);

// Unsigned 8-bit form of a sample: its high byte plus 0x80.
inline uint8_t sound_sample_to_u8(int16_t sample)
{
    return static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) + 0x80);
}
