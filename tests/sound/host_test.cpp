// Host playback: the lock-free sample ring (exact free space, wrap-around,
// underruns and pauses holding the last frame, the bounded wait of a write
// and its drop), the 8-bit conversion, and the "sdl" device end to end on
// SDL's disk audio driver (the samples reach the file in order, a pause
// holds the level, a stalled device never blocks long, no device fails
// cleanly, SIGINT and SIGTERM stay the program's).

#include "sound/devices/sdldrv.h"
#include "sound/devices/soundring.h"
#include "sound/sound.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#ifdef NUBO_HAVE_SDL2
#include <SDL.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Frames 1, 2, 3, ... as interleaved samples: channel c of frame i holds
// (i + 1) * 10 + c.
std::vector<int16_t> counting_frames(uint32_t first, uint32_t frames, int channels)
{
    std::vector<int16_t> v;
    for (uint32_t i = first; i < first + frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            v.push_back(static_cast<int16_t>((i + 1) * 10 + static_cast<uint32_t>(c)));
        }
    }
    return v;
}

struct Ring {
    SoundRing ring{};
    Ring(uint32_t capacity, int channels) { EXPECT_EQ(sound_ring_open(&ring, capacity, channels), 0); }
    ~Ring() { sound_ring_close(&ring); }
    std::vector<int16_t> take(uint32_t frames)
    {
        std::vector<int16_t> out(frames * static_cast<uint32_t>(ring.channels), -7);
        sound_ring_take(&ring, out.data(), frames);
        return out;
    }
};

// --- the ring

TEST(SoundRing, RefusesUnusableLayouts)
{
    struct Case {
        uint32_t capacity;
        int channels;
        int result;
    };
    const Case cases[] = {
        {0, 1, -1}, {16, 0, -1}, {16, 3, -1}, {SOUND_RING_CAPACITY_MAX + 1, 2, -1}, {1, 1, 0}, {4096, 2, 0},
    };
    for (const Case &c : cases) {
        SoundRing ring{};
        EXPECT_EQ(sound_ring_open(&ring, c.capacity, c.channels), c.result)
            << c.capacity << " frames, " << c.channels << " channels";
        sound_ring_close(&ring);
    }
}

TEST(SoundRing, FreeSpaceIsExactInFrames)
{
    // each step puts then takes; free space is capacity minus what is pending
    struct Step {
        uint32_t put;
        uint32_t take;
        uint32_t stored;
        uint32_t free_after;
    };
    const Step steps[] = {
        {0, 0, 0, 12},  {5, 0, 5, 7},   {7, 0, 7, 0},  {1, 0, 0, 0},  {0, 3, 0, 3},
        {2, 4, 2, 5},   {9, 0, 5, 0},   {0, 12, 0, 12}, {12, 5, 12, 5}, {0, 20, 0, 12},
    };
    for (int channels = 1; channels <= 2; ++channels) {
        Ring r(12, channels);
        uint32_t next = 0;
        for (const Step &s : steps) {
            std::vector<int16_t> in = counting_frames(next, s.put, channels);
            uint32_t stored = sound_ring_put(&r.ring, in.data(), s.put);
            EXPECT_EQ(stored, s.stored) << "put " << s.put;
            next += stored;
            if (s.take > 0) {
                r.take(s.take);
            }
            EXPECT_EQ(sound_ring_free(&r.ring), s.free_after) << "put " << s.put << " take " << s.take;
            EXPECT_EQ(sound_ring_fill(&r.ring), 12 - s.free_after);
        }
    }
}

TEST(SoundRing, WrapsAroundInOrder)
{
    // a capacity that is no power of two, chunks that straddle the end
    for (int channels = 1; channels <= 2; ++channels) {
        Ring r(7, channels);
        const uint32_t chunks[] = {3, 5, 1, 7, 4, 6, 2, 7, 5};
        std::vector<int16_t> expected;
        std::vector<int16_t> got;
        uint32_t next = 0;
        for (uint32_t n : chunks) {
            std::vector<int16_t> in = counting_frames(next, n, channels);
            ASSERT_EQ(sound_ring_put(&r.ring, in.data(), n), n);
            expected.insert(expected.end(), in.begin(), in.end());
            next += n;
            // take in other sizes than were put
            uint32_t half = n / 2;
            std::vector<int16_t> a = r.take(half);
            std::vector<int16_t> b = r.take(n - half);
            got.insert(got.end(), a.begin(), a.end());
            got.insert(got.end(), b.begin(), b.end());
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(r.ring.underruns.load(), 0u);
    }
}

TEST(SoundRing, UnderrunRepeatsTheLastFrame)
{
    Ring r(16, 2);
    // before anything was written the held frame is zero
    EXPECT_EQ(r.take(2), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(r.ring.underruns.load(), 1u);

    std::vector<int16_t> in = {1000, -1000, 2000, -2000, 3000, -3000};
    ASSERT_EQ(sound_ring_put(&r.ring, in.data(), 3), 3u);
    std::vector<int16_t> out = r.take(6);
    EXPECT_EQ(out, (std::vector<int16_t>{1000, -1000, 2000, -2000, 3000, -3000, 3000, -3000, 3000, -3000,
                                         3000, -3000}));
    EXPECT_EQ(r.ring.underruns.load(), 2u);
    // still dry: the same frame, and nothing is owed afterwards
    EXPECT_EQ(r.take(2), (std::vector<int16_t>{3000, -3000, 3000, -3000}));
    EXPECT_EQ(sound_ring_free(&r.ring), 16u);
    std::vector<int16_t> more = {4000, -4000};
    ASSERT_EQ(sound_ring_put(&r.ring, more.data(), 1), 1u);
    EXPECT_EQ(r.take(1), more);
}

TEST(SoundRing, PauseHoldsTheLastFrameAndKeepsThePending)
{
    Ring r(8, 1);
    std::vector<int16_t> in = {500, 600, 700, 800, 900};
    ASSERT_EQ(sound_ring_put(&r.ring, in.data(), 5), 5u);
    EXPECT_EQ(r.take(2), (std::vector<int16_t>{500, 600}));
    sound_ring_set_paused(&r.ring, 1);
    EXPECT_EQ(r.take(4), (std::vector<int16_t>{600, 600, 600, 600}));
    EXPECT_EQ(sound_ring_fill(&r.ring), 3u);
    // a pause is no underrun
    EXPECT_EQ(r.ring.underruns.load(), 0u);
    sound_ring_set_paused(&r.ring, 0);
    EXPECT_EQ(r.take(3), (std::vector<int16_t>{700, 800, 900}));
}

TEST(SoundRing, EightBitTakeConvertsAndHolds)
{
    Ring r(8, 2);
    std::vector<int16_t> in = {INT16_MIN, INT16_MAX, 0, -1};
    ASSERT_EQ(sound_ring_put(&r.ring, in.data(), 2), 2u);
    std::vector<uint8_t> out(8, 0x55);
    sound_ring_take_u8(&r.ring, out.data(), 4);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0xFF, 0x80, 0x7F, 0x80, 0x7F, 0x80, 0x7F}));
}

TEST(SoundSample, EightBitIsTheHighBytePlus0x80)
{
    struct Case {
        uint16_t sample;
        uint8_t byte;
    };
    const Case cases[] = {
        {0x8000, 0x00}, {0x7FFF, 0xFF}, {0x0000, 0x80}, {0xFFFF, 0x7F},
        {0x00FF, 0x80}, {0x0100, 0x81}, {0x1234, 0x92}, {0xC000, 0x40},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sound_sample_to_u8(static_cast<int16_t>(c.sample)), c.byte) << std::hex << c.sample;
    }
}

TEST(SoundRing, WaitLimitIsOneBufferPlus100ms)
{
    struct Case {
        uint32_t capacity;
        int rate;
        uint32_t ms;
    };
    const Case cases[] = {
        {8192, 22050, 371 + 100}, {16384, 44100, 371 + 100}, {1024, 22050, 46 + 100}, {48000, 48000, 1100},
        {100, 0, 100},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sound_ring_wait_limit_ms(c.capacity, c.rate), c.ms) << c.capacity << " at " << c.rate;
    }
}

TEST(SoundRing, WaitingWriteFollowsADrainingConsumer)
{
    // the producer writes ten buffers into a ring of one; a consumer thread
    // takes small blocks; nothing is lost, nothing reordered
    Ring r(64, 2);
    const uint32_t total = 640;
    std::vector<int16_t> in = counting_frames(0, total, 2);
    std::vector<int16_t> got; // the consumer's until it is joined
    std::thread consumer([&] {
        std::vector<int16_t> block(16 * 2);
        auto start = Clock::now();
        while (got.size() < in.size() && elapsed_ms(start) < 5000) {
            if (sound_ring_fill(&r.ring) >= 16) {
                sound_ring_take(&r.ring, block.data(), 16);
                got.insert(got.end(), block.begin(), block.end());
            } else {
                sleep_ms(1);
            }
        }
    });
    uint32_t stored = 0;
    for (uint32_t at = 0; at < total; at += 40) {
        SoundRingWrite w = sound_ring_put_wait(&r.ring, in.data() + at * 2, 40, 2000);
        stored += w.stored;
        EXPECT_EQ(w.dropped, 0u);
        EXPECT_EQ(w.stall_began, 0);
    }
    consumer.join();
    EXPECT_EQ(stored, total);
    EXPECT_EQ(got, in);
}

TEST(SoundRing, StalledConsumerCostsOneBoundedWaitThenNone)
{
    Ring r(32, 1);
    std::vector<int16_t> in = counting_frames(0, 48, 1);
    ASSERT_EQ(sound_ring_put(&r.ring, in.data(), 32), 32u);

    auto start = Clock::now();
    SoundRingWrite w = sound_ring_put_wait(&r.ring, in.data() + 32, 16, 80);
    long waited = elapsed_ms(start);
    EXPECT_EQ(w.stored, 0u);
    EXPECT_EQ(w.dropped, 16u);
    EXPECT_EQ(w.stall_began, 1);
    EXPECT_GE(waited, 79);
    EXPECT_LT(waited, 1000);

    // still stalled: the next write does not wait again
    start = Clock::now();
    w = sound_ring_put_wait(&r.ring, in.data() + 32, 16, 80);
    EXPECT_LT(elapsed_ms(start), 40);
    EXPECT_EQ(w.dropped, 16u);
    EXPECT_EQ(w.stall_began, 0);

    // the consumer takes again: the stall ends and what fits is stored
    r.take(10);
    w = sound_ring_put_wait(&r.ring, in.data() + 32, 10, 80);
    EXPECT_EQ(w.stall_ended, 1);
    EXPECT_EQ(w.stored, 10u);
    EXPECT_EQ(w.dropped, 0u);
    // order is kept across the drops: the held frames, then the new ones
    std::vector<int16_t> out = r.take(32);
    std::vector<int16_t> expected(in.begin() + 10, in.begin() + 42);
    EXPECT_EQ(out, expected);
}

TEST(SoundRing, PausedRingIsNotWaitedFor)
{
    Ring r(8, 1);
    std::vector<int16_t> in = counting_frames(0, 12, 1);
    sound_ring_set_paused(&r.ring, 1);
    auto start = Clock::now();
    SoundRingWrite w = sound_ring_put_wait(&r.ring, in.data(), 12, 500);
    EXPECT_LT(elapsed_ms(start), 100);
    EXPECT_EQ(w.stored, 8u);
    EXPECT_EQ(w.dropped, 4u);
    // a pause is no stall: the next write after the pause waits normally
    EXPECT_EQ(w.stall_began, 0);
    EXPECT_EQ(r.ring.stalled, 0);
}

// --- the "sdl" device on SDL's disk driver

#ifdef NUBO_HAVE_SDL2

constexpr int RATE = 22050;
constexpr int FRAGMENT = 256;
constexpr int FRAGMENTS = 4;
constexpr int BUFFER = FRAGMENT * FRAGMENTS;

// A triangle on a DC offset: no two neighbouring frames are equal, no frame
// is zero, neighbours differ by at most STEP.
constexpr int STEP = 37;
std::vector<int16_t> triangle(uint32_t frames, int channels)
{
    std::vector<int16_t> v;
    const uint32_t half = 400;
    for (uint32_t i = 0; i < frames; ++i) {
        uint32_t p = i % (2 * half);
        int level = 8000 + STEP * static_cast<int>(p < half ? p : 2 * half - p);
        v.push_back(static_cast<int16_t>(level));
        if (channels == 2) {
            v.push_back(static_cast<int16_t>(3000 - level / 2));
        }
    }
    return v;
}

struct Frames {
    std::vector<int16_t> samples;
    int channels;
    size_t count() const { return samples.size() / static_cast<size_t>(channels); }
    bool same(size_t a, size_t b) const
    {
        return memcmp(&samples[a * channels], &samples[b * channels], sizeof(int16_t) * channels) == 0;
    }
    bool zero(size_t a) const
    {
        for (int c = 0; c < channels; ++c) {
            if (samples[a * channels + c] != 0) {
                return false;
            }
        }
        return true;
    }
};

class SdlSound : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string raw = dir.file("out.raw");
    test::ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    test::ScopedEnv file{"SDL_DISKAUDIOFILE", raw.c_str()};
    const SoundDevice *dev = sdl_sound_device();

    void TearDown() override
    {
        dev->close();
        sdl_sound_request_8bit(0);
    }

    int open(int channels)
    {
        int speed = RATE, fragsize = FRAGMENT, fragnr = FRAGMENTS, ch = channels;
        int result = dev->init("", &speed, &fragsize, &fragnr, &ch);
        if (result == 0) {
            EXPECT_EQ(speed, RATE);
            EXPECT_EQ(fragsize, FRAGMENT);
            EXPECT_EQ(fragnr, FRAGMENTS);
            EXPECT_EQ(ch, channels);
        }
        return result;
    }

    // Writes in fragments, as the sound core does; free space stays within
    // the buffer.
    void write_all(const std::vector<int16_t> &v, int channels, size_t from_frame, size_t frames)
    {
        for (size_t at = from_frame; at < from_frame + frames; at += FRAGMENT) {
            size_t n = std::min<size_t>(FRAGMENT, from_frame + frames - at);
            std::vector<int16_t> chunk(v.begin() + static_cast<long>(at * channels),
                                       v.begin() + static_cast<long>((at + n) * channels));
            EXPECT_EQ(dev->write(chunk.data(), static_cast<int>(chunk.size())), 0);
            int space = dev->bufferspace();
            EXPECT_GE(space, 0);
            EXPECT_LE(space, BUFFER);
        }
    }

    void wait_drained()
    {
        auto start = Clock::now();
        while (dev->bufferspace() != BUFFER && elapsed_ms(start) < 3000) {
            sleep_ms(2);
        }
        EXPECT_EQ(dev->bufferspace(), BUFFER);
        sleep_ms(60); // a few more blocks of the held frame
    }

    // The disk file after close, without the device's own silence before
    // the first samples arrived.
    Frames played(int channels)
    {
        dev->close();
        std::string bytes = test::read_file(raw);
        Frames f{std::vector<int16_t>(bytes.size() / 2), channels};
        memcpy(f.samples.data(), bytes.data(), f.samples.size() * 2);
        size_t lead = 0;
        while (lead < f.count() && f.zero(lead)) {
            ++lead;
        }
        f.samples.erase(f.samples.begin(), f.samples.begin() + static_cast<long>(lead * channels));
        return f;
    }

    // The frames with every run of repeats reduced to one.
    static std::vector<int16_t> collapsed(const Frames &f)
    {
        std::vector<int16_t> out;
        for (size_t i = 0; i < f.count(); ++i) {
            if (i == 0 || !f.same(i, i - 1)) {
                out.insert(out.end(), f.samples.begin() + static_cast<long>(i * f.channels),
                           f.samples.begin() + static_cast<long>((i + 1) * f.channels));
            }
        }
        return out;
    }
};

TEST_F(SdlSound, WrittenSamplesReachTheDeviceInOrder)
{
    for (int channels = 1; channels <= 2; ++channels) {
        SCOPED_TRACE(channels);
        ASSERT_EQ(open(channels), 0);
        EXPECT_EQ(sdl_sound_is_8bit(), 0);
        EXPECT_EQ(dev->bufferspace(), BUFFER);
        std::vector<int16_t> signal = triangle(20 * FRAGMENT, channels);
        write_all(signal, channels, 0, 20 * FRAGMENT);
        wait_drained();
        Frames f = played(channels);
        ASSERT_GT(f.count(), signal.size() / channels);
        EXPECT_EQ(collapsed(f), signal);
        // after the last sample the device holds it, never zero
        for (size_t i = signal.size() / channels; i < f.count(); ++i) {
            ASSERT_TRUE(f.same(i, signal.size() / channels - 1)) << "frame " << i;
        }
    }
}

TEST_F(SdlSound, PauseHoldsTheLevelAndResumesWhereItStopped)
{
    const int channels = 2;
    ASSERT_EQ(open(channels), 0);
    std::vector<int16_t> signal = triangle(16 * FRAGMENT, channels);
    write_all(signal, channels, 0, 8 * FRAGMENT);
    EXPECT_EQ(dev->suspend(), 0);
    sleep_ms(30); // a block taken just before the pause may still finish
    int space = dev->bufferspace();
    EXPECT_LT(space, BUFFER);
    sleep_ms(200); // four buffers' time: a playing device would run dry
    EXPECT_EQ(dev->bufferspace(), space) << "the pending samples wait for the resume";
    EXPECT_EQ(dev->resume(), 0);
    write_all(signal, channels, 8 * FRAGMENT, 8 * FRAGMENT);
    wait_drained();

    Frames f = played(channels);
    EXPECT_EQ(collapsed(f), signal);
    size_t longest = 0;
    size_t run = 0;
    int biggest_step = 0;
    for (size_t i = 1; i < f.count(); ++i) {
        run = f.same(i, i - 1) ? run + 1 : 0;
        longest = std::max(longest, run);
        for (int c = 0; c < channels; ++c) {
            biggest_step = std::max(biggest_step, std::abs(f.samples[i * channels + c] -
                                                            f.samples[(i - 1) * channels + c]));
        }
    }
    EXPECT_LE(biggest_step, STEP);
    // the pause shows as one long run of one frame: 200 ms at 22050 Hz is
    // 4410 frames; allow for a slow disk thread
    EXPECT_GE(longest, 2000u);
}

TEST_F(SdlSound, EightBitOutputIsTheHighBytePlus0x80)
{
    sdl_sound_request_8bit(1);
    ASSERT_EQ(open(1), 0);
    ASSERT_EQ(sdl_sound_is_8bit(), 1);
    std::vector<int16_t> in = {INT16_MIN, INT16_MAX, 0x1234, -1, 0x0100, 0x4000};
    const std::vector<uint8_t> expected = {0x00, 0xFF, 0x92, 0x7F, 0x81, 0xC0};
    EXPECT_EQ(dev->write(in.data(), static_cast<int>(in.size())), 0);
    wait_drained();
    dev->close();
    std::string bytes = test::read_file(raw);
    // the device's silence before the first sample is 0x80 in this format
    size_t lead = 0;
    while (lead < bytes.size() && static_cast<uint8_t>(bytes[lead]) == 0x80) {
        ++lead;
    }
    ASSERT_GE(bytes.size(), lead + expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(static_cast<uint8_t>(bytes[lead + i]), expected[i]) << "byte " << i;
    }
    for (size_t i = lead + expected.size(); i < bytes.size(); ++i) {
        ASSERT_EQ(static_cast<uint8_t>(bytes[i]), 0xC0) << "held byte " << i;
    }
}

TEST_F(SdlSound, StalledDeviceNeverBlocksTheEmulationLong)
{
    // the disk driver waits 1.5 s between blocks: a device that hangs
    test::ScopedEnv delay("SDL_DISKAUDIODELAY", "1500");
    ASSERT_EQ(open(1), 0);
    std::vector<int16_t> signal = triangle(3 * BUFFER, 1);
    test::DebugCapture capture;
    auto start = Clock::now();
    EXPECT_EQ(dev->write(signal.data(), 2 * BUFFER), 0);
    long first = elapsed_ms(start);
    // one buffer (46 ms) plus 100 ms, then the rest is dropped
    EXPECT_GE(first, 140);
    EXPECT_LT(first, 1000);
    EXPECT_NE(capture.joined().find("SDL audio stalled"), std::string::npos) << capture.joined();
    start = Clock::now();
    EXPECT_EQ(dev->write(signal.data() + 2 * BUFFER, BUFFER), 0);
    EXPECT_LT(elapsed_ms(start), 40) << "a stalled device is not waited for twice";
    EXPECT_GE(dev->bufferspace(), 0);
}

TEST_F(SdlSound, NoAudioDeviceFailsCleanly)
{
    for (const char *name : {"dummy", "no-such-driver"}) {
        SCOPED_TRACE(name);
        test::ScopedEnv none("SDL_AUDIODRIVER", name);
        test::DebugCapture capture;
        EXPECT_NE(open(2), 0);
        EXPECT_NE(capture.joined().find("No audio device"), std::string::npos) << capture.joined();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio is quit again";
        // a failed device is inert
        std::vector<int16_t> some = triangle(16, 2);
        EXPECT_EQ(dev->bufferspace(), 0);
        EXPECT_EQ(dev->write(some.data(), 32), 0);
        EXPECT_EQ(dev->suspend(), 0);
        EXPECT_EQ(dev->resume(), 0);
        dev->close();
    }
    // and a working driver opens afterwards
    EXPECT_EQ(open(2), 0);
}

TEST_F(SdlSound, RefusesUnusableParametersBeforeTouchingSdl)
{
    struct Case {
        int speed, fragsize, fragnr, channels;
    };
    const Case cases[] = {
        {0, 256, 4, 1}, {22050, 0, 4, 1}, {22050, 256, 0, 1}, {22050, 256, 4, 0}, {22050, 256, 4, 3},
        {22050, 1 << 16, 1 << 16, 2},
    };
    for (const Case &c : cases) {
        int speed = c.speed, fragsize = c.fragsize, fragnr = c.fragnr, channels = c.channels;
        EXPECT_NE(dev->init("", &speed, &fragsize, &fragnr, &channels), 0)
            << c.speed << " Hz " << c.fragnr << " x " << c.fragsize << " ch " << c.channels;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        EXPECT_EQ(dev->bufferspace(), 0);
    }
}

volatile sig_atomic_t signals_seen;
void count_signal(int) { signals_seen = signals_seen + 1; }

TEST_F(SdlSound, LeavesTheProgramsSignalHandlersAlone)
{
    struct sigaction ours = {};
    ours.sa_handler = count_signal;
    sigemptyset(&ours.sa_mask);
    struct sigaction old_int, old_term;
    ASSERT_EQ(sigaction(SIGINT, &ours, &old_int), 0);
    ASSERT_EQ(sigaction(SIGTERM, &ours, &old_term), 0);
    auto handler_of = [](int sig) {
        struct sigaction now;
        sigaction(sig, nullptr, &now);
        return now.sa_handler;
    };

    ASSERT_EQ(open(2), 0);
    std::vector<int16_t> signal = triangle(FRAGMENT, 2);
    write_all(signal, 2, 0, FRAGMENT);
    EXPECT_EQ(handler_of(SIGINT), count_signal);
    EXPECT_EQ(handler_of(SIGTERM), count_signal);
    dev->close();
    EXPECT_EQ(handler_of(SIGINT), count_signal);
    EXPECT_EQ(handler_of(SIGTERM), count_signal);
    signals_seen = 0;
    raise(SIGTERM);
    EXPECT_EQ(signals_seen, 1);

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
}

#endif

TEST(SdlSoundDevice, IsARealTimeDeviceNamedSdl)
{
    const SoundDevice *dev = sdl_sound_device();
    EXPECT_STREQ(dev->name, "sdl");
    EXPECT_NE(dev->init, nullptr);
    EXPECT_NE(dev->write, nullptr);
    EXPECT_NE(dev->bufferspace, nullptr);
    EXPECT_NE(dev->suspend, nullptr);
    EXPECT_NE(dev->resume, nullptr);
    EXPECT_NE(dev->close, nullptr);
    EXPECT_EQ(dev->dump, nullptr);
    EXPECT_EQ(dev->flush, nullptr);
    EXPECT_EQ(dev->fade_on_pause, 0);
}

} // namespace
