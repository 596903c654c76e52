/*
 * Lock-free sample ring between the sound core and a host audio callback.
 *
 * --- life cycle
 * --- producer
 * --- consumer
 */
#include "sound/devices/soundring.h"

#include "core/lib.h"

#include <cstring>
#include <ctime>

// --- life cycle

int sound_ring_open(SoundRing *ring, uint32_t capacity, int channels)
{
    if (capacity == 0 || capacity > SOUND_RING_CAPACITY_MAX || channels < 1 ||
        channels > SOUND_RING_CHANNELS_MAX) {
        return -1;
    }
    // Frames are interleaved, one sample per channel. An earlier buffer is not freed here, so
    // sound_ring_close() comes first, as in sdl_init().
    ring->frames = static_cast<int16_t *>(
        mem_alloc_zeroed(static_cast<size_t>(capacity) * static_cast<size_t>(channels), sizeof(int16_t)));
    ring->capacity = capacity;
    ring->channels = channels;
    ring->put_count.store(0, std::memory_order_relaxed);
    ring->take_count.store(0, std::memory_order_relaxed);
    ring->paused.store(0, std::memory_order_relaxed);
    ring->underruns.store(0, std::memory_order_relaxed);
    // A consumer that finds the ring empty at the start repeats this zero frame.
    memset(ring->last, 0, sizeof ring->last);
    ring->stalled = 0;
    ring->stall_take_count = 0;
    // the consumer starts after this (SDL unpauses under its device lock),
    // which publishes the set-up
    return 0;
}

// The consumer must have ended, since nothing here waits for it; sdl_close() closes the audio
// device first.
void sound_ring_close(SoundRing *ring)
{
    mem_free(ring->frames);
    ring->frames = nullptr;
    ring->capacity = 0;
    ring->put_count.store(0, std::memory_order_relaxed);
    ring->take_count.store(0, std::memory_order_relaxed);
}

// --- producer

uint32_t sound_ring_fill(const SoundRing *ring)
{
    // Both counts are running totals that are not wrapped at the capacity, so full and empty
    // differ without a spare slot: 5000 put and 1000 taken leave 4000. The acquire pairs with the
    // release in take_frames(), so room counted as free has been read.
    uint64_t put = ring->put_count.load(std::memory_order_relaxed);
    uint64_t taken = ring->take_count.load(std::memory_order_acquire);
    return static_cast<uint32_t>(put - taken);
}

uint32_t sound_ring_free(const SoundRing *ring) { return ring->capacity - sound_ring_fill(ring); }

uint32_t sound_ring_put(SoundRing *ring, const int16_t *samples, uint32_t frames)
{
    if (ring->frames == nullptr) {
        return 0;
    }
    uint32_t room = sound_ring_free(ring);
    uint32_t n = frames < room ? frames : room;
    if (n == 0) {
        return 0;
    }
    uint64_t put = ring->put_count.load(std::memory_order_relaxed);
    // The copy splits at the end of the buffer: with capacity 1000, put 2900 and n 300, at is 900,
    // 100 frames go to the end and 200 to the start. Without a wrap the second copy has length
    // zero.
    uint32_t at = static_cast<uint32_t>(put % ring->capacity);
    uint32_t first = ring->capacity - at < n ? ring->capacity - at : n;
    size_t ch = static_cast<size_t>(ring->channels);
    memcpy(ring->frames + at * ch, samples, first * ch * sizeof(int16_t));
    memcpy(ring->frames, samples + first * ch, (n - first) * ch * sizeof(int16_t));
    // the frames are in place before the consumer sees the count
    ring->put_count.store(put + n, std::memory_order_release);
    return n;
}

static void sleep_briefly(void)
{
    struct timespec pause = {0, 1000000}; // 1 ms, a small part of any fragment
    nanosleep(&pause, nullptr);
}

static uint64_t now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

// Stores what fits and sleeps until the consumer makes room; what is left at the deadline is
// dropped. That marks the ring stalled, and later calls drop at once instead of waiting the full
// time again, until take_count moves.
SoundRingWrite sound_ring_put_wait(SoundRing *ring, const int16_t *samples, uint32_t frames,
                                   uint32_t timeout_ms)
{
    SoundRingWrite result = {0, 0, 0, 0};
    if (ring->frames == nullptr) {
        result.dropped = frames;
        return result;
    }
    uint64_t taken = ring->take_count.load(std::memory_order_acquire);
    if (ring->stalled && taken != ring->stall_take_count) {
        ring->stalled = 0;
        result.stall_ended = 1;
    }
    size_t ch = static_cast<size_t>(ring->channels);
    uint64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        // Tried at least once even when stalled or paused, so free room is used before frames are
        // dropped.
        result.stored += sound_ring_put(ring, samples + result.stored * ch, frames - result.stored);
        if (result.stored == frames) {
            return result;
        }
        if (ring->stalled || ring->paused.load(std::memory_order_relaxed) || now_ms() >= deadline) {
            break;
        }
        sleep_briefly();
    }
    result.dropped = frames - result.stored;
    // A paused consumer takes nothing on purpose, so that is no stall. A stall already marked is
    // not reported again.
    if (!ring->stalled && !ring->paused.load(std::memory_order_relaxed)) {
        ring->stalled = 1;
        ring->stall_take_count = ring->take_count.load(std::memory_order_acquire);
        result.stall_began = 1;
    }
    return result;
}

uint32_t sound_ring_wait_limit_ms(uint32_t capacity, int rate)
{
    if (rate <= 0) {
        return SOUND_RING_WAIT_SLACK_MS;
    }
    // The time a full buffer takes to play, plus slack: 4096 frames at 48000 Hz give 85 ms before
    // the slack. The product is formed in 64 bits, as a capacity above 4294967 would overflow 32.
    return static_cast<uint32_t>(static_cast<uint64_t>(capacity) * 1000u / static_cast<uint64_t>(rate)) +
           SOUND_RING_WAIT_SLACK_MS;
}

void sound_ring_set_paused(SoundRing *ring, int paused)
{
    // Relaxed order is enough, since the flag guards no other data. Frames in the ring stay there
    // and play after the pause.
    ring->paused.store(paused ? 1 : 0, std::memory_order_relaxed);
}

// --- consumer

static inline void store_sample(int16_t *out, int16_t sample) { *out = sample; }
static inline void store_sample(uint8_t *out, int16_t sample) { *out = sound_sample_to_u8(sample); }

template <typename Out> static void take_frames(SoundRing *ring, Out *out, uint32_t frames)
{
    const int ch = ring->channels;
    uint32_t n = 0;
    // While paused or closed n stays 0, so the whole output repeats the last frame and no underrun
    // is counted.
    if (ring->frames != nullptr && !ring->paused.load(std::memory_order_relaxed)) {
        uint64_t taken = ring->take_count.load(std::memory_order_relaxed);
        uint64_t put = ring->put_count.load(std::memory_order_acquire);
        uint32_t fill = static_cast<uint32_t>(put - taken);
        n = frames < fill ? frames : fill;
        uint32_t at = static_cast<uint32_t>(taken % ring->capacity);
        for (uint32_t i = 0; i < n; ++i) {
            const int16_t *frame = ring->frames + static_cast<size_t>(at) * static_cast<size_t>(ch);
            for (int c = 0; c < ch; ++c) {
                store_sample(out++, frame[c]);
            }
            if (++at == ring->capacity) {
                at = 0;
            }
        }
        if (n > 0) {
            // Here at is already one past the last frame read; 0 means that frame sits in the
            // final slot, 999 for capacity 1000.
            size_t at_last = (at == 0 ? ring->capacity : at) - 1;
            memcpy(ring->last, ring->frames + at_last * static_cast<size_t>(ch),
                   static_cast<size_t>(ch) * sizeof(int16_t));
            // the frames are read before the producer may reuse their room
            ring->take_count.store(taken + n, std::memory_order_release);
        }
        // Counts short calls, not missing frames: 512 asked with 200 in the ring is one underrun,
        // and 312 repeats follow.
        if (n < frames) {
            ring->underruns.fetch_add(1, std::memory_order_relaxed);
        }
    }
    for (uint32_t i = n; i < frames; ++i) {
        for (int c = 0; c < ch; ++c) {
            store_sample(out++, ring->last[c]);
        }
    }
}

void sound_ring_take(SoundRing *ring, int16_t *out, uint32_t frames) { take_frames(ring, out, frames); }

void sound_ring_take_u8(SoundRing *ring, uint8_t *out, uint32_t frames) { take_frames(ring, out, frames); }
