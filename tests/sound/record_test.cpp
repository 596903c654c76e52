/*
 * The sound recording devices, driven the way the sound core drives them:
 * each file byte for byte against its header layout, read back by sox,
 * and the failures (no folder, a full device, a file size limit, refused
 * rates) that leave nothing behind.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "sound/devices/recdrv.h"
#include "sound/sound.h"
#include "tests/support/testsupport.h"
#include "tests/video/gfxoutput/gfxtest.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"

// Drives the recording sound devices through init, write and close and compares what they leave on
// disk with file images built here. fixture() supplies the samples, record() or open_device() runs
// the device, read_bytes() loads the result, and the expected_ functions assemble the same file
// from its header fields. A getter such as sound_device_voc() hands out the same device on each
// call, so an open recording is state shared between calls and must be closed before the next
// init. Failures at close are read afterwards from sound_record_close_result(). Where sox is
// installed, a second set of checks decodes the files independently of the images built here.
extern char **environ;

namespace {

using Bytes = std::vector<uint8_t>;

// --- expected bytes, built from the formats' header tables

void tag(Bytes &b, const char *text) { b.insert(b.end(), text, text + strlen(text)); }
// Uses only the low 16 bits; the casts drop the rest. le24() and le32() rely on this when they
// pass their whole value: 0x12345678 through le32() becomes 78 56 34 12.
void le16(Bytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Three bytes, as the VOC block length needs; bits above 23 are lost. 2012, the length for 1000
// samples, becomes DC 07 00.
void le24(Bytes &b, uint32_t v)
{
    le16(b, v);
    b.push_back(static_cast<uint8_t>(v >> 16));
}
void le32(Bytes &b, uint32_t v)
{
    le16(b, v);
    le16(b, v >> 16);
}
void be16(Bytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
// The high half goes first, so 4046 (0x0FCE) becomes 00 00 0F CE.
void be32(Bytes &b, uint32_t v)
{
    be16(b, v >> 16);
    be16(b, v);
}

uint32_t get_le32(const Bytes &b, size_t at)
{
    // The top byte is widened to unsigned before its shift: as a plain int, a byte of 0x80 or more
    // moved up by 24 would reach the sign bit. Nothing checks the range, so a caller must know
    // that at + 3 lies inside b.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t get_be32(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

Bytes read_bytes(const std::string &path)
{
    // Goes from char to uint8_t so that comparisons and shifts see 0 to 255 whatever the sign of
    // char is.
    std::string s = test::read_file(path);
    return Bytes(s.begin(), s.end());
}

// Samples of both signs whose high and low bytes all differ.
std::vector<int16_t> fixture(int count)
{
    std::vector<int16_t> v(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        // The cast to uint16_t wraps the product into 16 bits, which is where the negative samples
        // come from: index 1 gives 8042 (0x1F6A), index 5 gives 39718, stored as -25818 (0x9B26).
        // The product itself is an int, so a count beyond about 271000 would overflow it. The same
        // count always gives the same samples, so a test can call this again instead of keeping
        // them.
        v[static_cast<size_t>(i)] = static_cast<int16_t>(static_cast<uint16_t>(i * 7919 + 123));
    }
    return v;
}

Bytes samples_le(const std::vector<int16_t> &s)
{
    Bytes b;
    for (int16_t v : s) {
        // The cast keeps the two's complement pattern: -2 is written as FE FF.
        le16(b, static_cast<uint16_t>(v));
    }
    return b;
}

Bytes samples_be(const std::vector<int16_t> &s)
{
    Bytes b;
    for (int16_t v : s) {
        be16(b, static_cast<uint16_t>(v));
    }
    return b;
}

// 8SVX bodies: the high bytes, mono as they come, stereo all left then all right.
Bytes high_bytes(const std::vector<int16_t> &s, int channels)
{
    Bytes b;
    for (int c = 0; c < channels; c++) {
        // Starts at the channel's own index and steps over the other channel, so the interleaved
        // L0 R0 L1 R1 comes out as L0 L1 R0 R1. With one channel the step is 1 and the order
        // stays.
        for (size_t i = static_cast<size_t>(c); i < s.size(); i += static_cast<size_t>(channels)) {
            b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s[i]) >> 8));
        }
    }
    return b;
}

Bytes expected_wav(uint32_t rate, uint32_t ch, const std::vector<int16_t> &s)
{
    // Counts samples over all channels, not frames; the callers pass interleaved data.
    uint32_t n = static_cast<uint32_t>(s.size());
    Bytes b;
    tag(b, "RIFF");
    // The size leaves out the 8 bytes of the tag and of itself: 4 for "WAVE", 24 for the format
    // chunk, 8 for the data chunk's header, then two bytes a sample. 1000 samples give 2036 in a
    // file of 2044 bytes.
    le32(b, 36 + 2 * n);
    tag(b, "WAVEfmt ");
    le32(b, 16);
    le16(b, 1);
    le16(b, ch);
    le32(b, rate);
    // Bytes per second, not samples: 22050 Hz mono gives 44100. The next field is the size of one
    // frame in bytes.
    le32(b, rate * ch * 2);
    le16(b, ch * 2);
    le16(b, 16);
    tag(b, "data");
    le32(b, 2 * n);
    Bytes data = samples_le(s);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The rates as 80-bit extended numbers, worked out by hand:
// 2^e x 1.m with exponent 16383 + e and the mantissa's integer bit set.
struct Extended {
    uint32_t rate;
    uint8_t bytes[10];
};
// 22050 lies between 2^14 and 2^15, so its exponent is 16383 + 14 = 0x400D, and shifting it left
// until the top of 16 bits is set gives 44100 = 0xAC44. 44100 itself needs no shift, so it has the
// same mantissa and an exponent one higher. A new rate in the AIFF cases needs its row here.
const Extended extended_rates[] = {
    {8000, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
    {22050, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
    {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
    {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
};

Bytes expected_aiff(uint32_t rate, uint32_t ch, const std::vector<int16_t> &s)
{
    uint32_t n = static_cast<uint32_t>(s.size());
    Bytes b;
    tag(b, "FORM");
    // After the first 8 bytes come 4 for "AIFF", 26 for the COMM chunk and 16 for the SSND header
    // with its two zero fields, which makes 46 before the samples.
    be32(b, 46 + 2 * n);
    tag(b, "AIFFCOMM");
    be32(b, 18);
    be16(b, ch);
    // Frames, not samples: 2000 stereo samples are stored as 1000.
    be32(b, n / ch);
    be16(b, 16);
    const Extended *x = nullptr;
    for (const Extended &e : extended_rates) {
        if (e.rate == rate) {
            x = &e;
        }
    }
    // An EXPECT, since the fatal ASSERT macros can't be used in a function that returns a value.
    // The null check below then keeps a missing row from being dereferenced; the image merely
    // comes out 10 bytes short.
    EXPECT_NE(x, nullptr) << "no extended number for " << rate;
    if (x != nullptr) {
        b.insert(b.end(), x->bytes, x->bytes + 10);
    }
    tag(b, "SSND");
    // The chunk's length includes the two zero fields that follow it, hence the 8.
    be32(b, 8 + 2 * n);
    be32(b, 0);
    be32(b, 0);
    Bytes data = samples_be(s);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes expected_iff(uint32_t rate, uint32_t ch, const std::vector<int16_t> &s)
{
    uint32_t n = static_cast<uint32_t>(s.size());
    // Each sample becomes one byte, so n is also the body's length in bytes. A body of odd length
    // is followed by a zero byte that the FORM size counts and the BODY size does not: 999 mono
    // samples give a BODY of 999, a FORM of 999 + 1 + 40 = 1040 and a file of 1048 bytes.
    uint32_t pad = n & 1;
    Bytes b;
    tag(b, "FORM");
    // The 40 bytes are "8SVX", the 28 of the VHDR chunk and the 8 of the BODY header. Stereo adds
    // the 12 of the CHAN chunk.
    be32(b, n + pad + (ch == 2 ? 52 : 40));
    tag(b, "8SVXVHDR");
    be32(b, 20);
    // The length of one channel, while the BODY size further down covers both.
    be32(b, ch == 2 ? n / 2 : n);
    be32(b, 0);
    be32(b, 0);
    be16(b, rate);
    b.push_back(1);
    b.push_back(0);
    be32(b, 65536);
    if (ch == 2) {
        tag(b, "CHAN");
        be32(b, 4);
        be32(b, 6);
    }
    tag(b, "BODY");
    be32(b, n);
    Bytes body = high_bytes(s, static_cast<int>(ch));
    b.insert(b.end(), body.begin(), body.end());
    if (pad) {
        b.push_back(0);
    }
    return b;
}

Bytes expected_voc(uint32_t rate, uint32_t ch, const std::vector<int16_t> &s)
{
    uint32_t n = static_cast<uint32_t>(s.size());
    Bytes b;
    tag(b, "Creative Voice File");
    b.push_back(0x1a);
    // The offset of the first block, equal to the length of this header: 19 bytes of text, the
    // 0x1a and three 16-bit fields.
    le16(b, 26);
    le16(b, 0x0114);
    // A check value made from the version before it: the complement of 0x0114 plus 0x1234, cut to
    // 16 bits, is 0x111f. The two have to change together.
    le16(b, 0x111f);
    b.push_back(9);
    // The length covers the 12 bytes of format fields, from the rate to the 32-bit zero, and the
    // samples, but not the type byte or itself. The samples therefore start at 26 + 4 + 12 = 42.
    le24(b, 12 + 2 * n);
    le32(b, rate);
    b.push_back(16);
    b.push_back(static_cast<uint8_t>(ch));
    le16(b, 4);
    le32(b, 0);
    Bytes data = samples_le(s);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// --- driving a device as the core does

struct Opened {
    // What is asked of init and, afterwards, what the device settled on, since init gets pointers
    // to all four. A device may change them: the raw and dump devices turn two channels into one.
    int speed, fragsize, fragnr, channels;
};

int open_device(const SoundDevice *device, const char *name, Opened &o)
{
    return device->init(name, &o.speed, &o.fragsize, &o.fragnr, &o.channels);
}

// Init, the samples in two writes split at `split', close.
::testing::AssertionResult record(const SoundDevice *device, const std::string &path, int rate, int channels,
                                  const std::vector<int16_t> &s, size_t split)
{
    // The fragment size and count are the same for every recording made here; only rate and
    // channels vary. The result is an assertion object, so the caller's ASSERT_TRUE prints which
    // step failed.
    Opened o{rate, 512, 16, channels};
    if (open_device(device, path.c_str(), o) != 0) {
        return ::testing::AssertionFailure() << device->name << " did not open " << path;
    }
    // write takes a pointer to non-const samples, so it gets a copy.
    std::vector<int16_t> copy = s;
    // The split counts samples, not frames, and must not exceed s.size(). An odd split in a stereo
    // recording cuts a frame in two, so the second write begins with a right sample.
    if (device->write(copy.data(), static_cast<int>(split)) != 0
        || device->write(copy.data() + split, static_cast<int>(copy.size() - split)) != 0) {
        // Closed on this path too; otherwise the device would still be open when the next case
        // calls init.
        device->close();
        return ::testing::AssertionFailure() << device->name << " write failed";
    }
    device->close();
    // Asked only after close, because a header that can't be completed or a file that can't be put
    // in place shows up there.
    if (sound_record_close_result() != 0) {
        return ::testing::AssertionFailure() << device->name << " close failed";
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    // A folder that can't be opened looks like an empty one to the caller.
    if (d == nullptr) {
        return names;
    }
    // The names come in whatever order the file system gives them, so callers compare counts or
    // allow for either order.
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    return names;
}

// --- sox, run with an argument vector

struct Run {
    // False when the program could not be run at all, which is different from a program that ran
    // and returned an error. status is the exit code, or -1 if a signal ended it.
    bool started;
    int status;
    std::string out;
};

Run run_program(const std::vector<std::string> &args)
{
    Run r{false, -1, ""};
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe and its error output is thrown away. Both
    // original pipe descriptors are then closed in the child, because only the duplicate is
    // needed.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char *> argv;
    for (const std::string &a : args) {
        // The pointers refer to the strings in args, which outlive the spawn; posix_spawnp asks
        // for non-const pointers but leaves the text alone.
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before it reads. While that stays open, read() would
    // never report the end of the output and the loop below would hang.
    close(pipe_fds[1]);
    if (error == 0) {
        char buffer[65536];
        ssize_t got;
        // Empties the pipe before waiting for the child. In the other order, a child with more
        // output than the pipe holds would block on its write while the parent blocks in
        // waitpid(). An interrupted read is tried again, not taken for the end.
        while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) {
                r.out.append(buffer, static_cast<size_t>(got));
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r.started = true;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // a shell's "not found"
        if (r.status == 127) {
            r.started = false;
        }
    }
    close(pipe_fds[0]);
    return r;
}

bool have_sox()
{
    // Looked up once per run: -1 means not yet tried, then 0 or 1. Both programs have to start,
    // whatever exit status they return, because the tests use each of them.
    static int known = -1;
    if (known < 0) {
        known = run_program({"soxi"}).started && run_program({"sox", "--version"}).started;
    }
    return known != 0;
}

long soxi_number(const char *option, const std::string &path)
{
    Run r = run_program({"soxi", option, path});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.status, 0) << "soxi " << option << " " << path;
    // Output without a number becomes 0, which then fails the caller's comparison with a real
    // rate, count or length.
    return strtol(r.out.c_str(), nullptr, 10);
}

// The samples as sox decodes them, in its output encoding.
Bytes sox_decode(const std::string &path, const char *type, int bits)
{
    // The type is passed explicitly, so sox does not go by the file's extension. Output is raw,
    // signed and little-endian, the layout samples_le() produces, so the two can be compared
    // directly.
    Run r = run_program({"sox", "-t", type, path, "-t", "raw", "-e", "signed-integer", "-b", std::to_string(bits),
                         "-L", "-"});
    EXPECT_EQ(r.status, 0) << "sox cannot read " << path;
    return Bytes(r.out.begin(), r.out.end());
}

// --- the rows

struct Row {
    const SoundDevice *(*get)(void);
    const char *name;
    // Whether each operation is expected to be present. write has no column because every row must
    // offer it.
    bool init, dump, flush, close;
    // The file made when init gets no name; null for rows that have none, which the default name
    // test skips.
    const char *default_name;
};
const Row rows[] = {
    {sound_device_dummy, "dummy", false, false, false, false, nullptr},
    {sound_device_fs, "fs", true, false, false, true, "nubosnd.raw"},
    {sound_device_speed, "speed", false, false, false, false, nullptr},
    {sound_device_dump, "dump", true, true, true, true, "nubosnd.sid"},
    {sound_device_wav, "wav", true, false, false, true, "nubosnd.wav"},
    {sound_device_voc, "voc", true, false, false, true, "nubosnd.voc"},
    {sound_device_iff, "iff", true, false, false, true, "nubosnd.iff"},
    {sound_device_aiff, "aiff", true, false, false, true, "nubosnd.aiff"},
    {sound_device_ffmpegaudio, "ffmpegaudio", true, false, false, true, nullptr},
};

// The devices that write a file of samples.
const SoundDevice *(*const file_devices[])(void) = {
    sound_device_fs, sound_device_wav, sound_device_voc, sound_device_iff, sound_device_aiff,
};

TEST(RecordDevices, RowsOfferTheirOperationsOnly)
{
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const SoundDevice *d = r.get();
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, r.name);
        // Compares presence both ways: an operation that appears where the row says none fails
        // just like one that is absent.
        EXPECT_EQ(d->init != nullptr, r.init);
        EXPECT_NE(d->write, nullptr);
        EXPECT_EQ(d->dump != nullptr, r.dump);
        EXPECT_EQ(d->flush != nullptr, r.flush);
        EXPECT_EQ(d->close != nullptr, r.close);
        EXPECT_EQ(d->bufferspace, nullptr) << "never a real-time device";
        EXPECT_EQ(d->suspend, nullptr);
        EXPECT_EQ(d->resume, nullptr);
        EXPECT_EQ(d->fade_on_pause, 0);
    }
}

TEST(RecordDevices, DiscardingDevicesTakeEverything)
{
    std::vector<int16_t> s = fixture(4096);
    for (const SoundDevice *d : {sound_device_dummy(), sound_device_speed()}) {
        SCOPED_TRACE(d->name);
        // Written to without an init, as these two rows have none to call.
        EXPECT_EQ(d->write(s.data(), static_cast<int>(s.size())), 0);
        EXPECT_EQ(d->write(nullptr, 0), 0);
    }
}

// --- each file byte for byte

struct FileCase {
    // samples counts both channels together, so 2000 in stereo are 1000 frames.
    int rate, channels, samples;
    size_t split; // where the two writes meet
};

TEST(RecordDevices, WavFileIsByteExact)
{
    test::TempDir dir;
    const FileCase cases[] = {{22050, 1, 1000, 512}, {44100, 2, 2000, 1024}, {8000, 2, 6, 2}};
    for (const FileCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        // Only the rate tells the files apart, so two cases with one rate would overwrite each
        // other and the checks after the loop could read the wrong one.
        std::string path = dir.file("t" + std::to_string(c.rate) + ".wav");
        std::vector<int16_t> s = fixture(c.samples);
        ASSERT_TRUE(record(sound_device_wav(), path, c.rate, c.channels, s, c.split));
        EXPECT_EQ(read_bytes(path), expected_wav(c.rate, c.channels, s));
    }
    // a mono recording of 1000 samples at 22050 Hz
    Bytes b = read_bytes(dir.file("t22050.wav"));
    // Literal numbers, checked apart from expected_wav() so that an error in that function can't
    // hide one in the device: 44 bytes of header plus 2 x 1000. The size also has to be known
    // before the offsets below are read.
    ASSERT_EQ(b.size(), 2044u);
    EXPECT_EQ(get_le32(b, 4), 2036u);
    EXPECT_EQ(get_le32(b, 40), 2000u);
    // The byte rate of a 22050 Hz mono file, which happens to look like a sample rate.
    EXPECT_EQ(get_le32(b, 28), 44100u);
    EXPECT_EQ(b[32], 2);
}

TEST(RecordDevices, AiffFileIsByteExact)
{
    test::TempDir dir;
    const FileCase cases[] = {{44100, 2, 2000, 1000}, {8000, 1, 300, 100}, {48000, 1, 10, 4}, {22050, 2, 8, 4}};
    for (const FileCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        std::string path = dir.file("t" + std::to_string(c.rate) + ".aiff");
        std::vector<int16_t> s = fixture(c.samples);
        ASSERT_TRUE(record(sound_device_aiff(), path, c.rate, c.channels, s, c.split));
        EXPECT_EQ(read_bytes(path), expected_aiff(c.rate, c.channels, s));
    }
    // a stereo recording of 1000 frames
    Bytes b = read_bytes(dir.file("t44100.aiff"));
    ASSERT_GE(b.size(), 54u);
    // Offset 22 holds the frame count, 4 the FORM size (46 + 4000) and 42 the SSND size (8 +
    // 4000). The samples begin at 54.
    EXPECT_EQ(get_be32(b, 22), 1000u);
    EXPECT_EQ(get_be32(b, 4), 4046u);
    EXPECT_EQ(get_be32(b, 42), 4008u);
}

TEST(RecordDevices, IffFileIsByteExactWithStereoAsLeftBlockThenRightBlock)
{
    test::TempDir dir;
    // an odd split: the channel of each sample is kept across writes
    const FileCase cases[] = {{22050, 2, 2000, 777}, {22050, 1, 1000, 333}, {8000, 1, 999, 500},
                              {65535, 2, 4, 1}};
    // The cases cover a second write that starts on a right sample (777), a body of odd length
    // that needs its pad byte (999), and the highest rate the 16-bit field holds (65535).
    for (const FileCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.samples);
        std::string path = dir.file("t" + std::to_string(c.samples) + "-" + std::to_string(c.channels) + ".iff");
        std::vector<int16_t> s = fixture(c.samples);
        ASSERT_TRUE(record(sound_device_iff(), path, c.rate, c.channels, s, c.split));
        EXPECT_EQ(read_bytes(path), expected_iff(c.rate, c.channels, s));
    }
    // a stereo recording of 2000 samples
    Bytes b = read_bytes(dir.file("t2000-2.iff"));
    // A stereo header is 60 bytes: 12 up to the end of "8SVX", 28 for VHDR, 12 for CHAN and 8 for
    // the BODY header.
    ASSERT_EQ(b.size(), 2060u);
    EXPECT_EQ(get_be32(b, 20), 1000u) << "one-shot samples per channel";
    // Reads the four letters of the tag as one number, so a single comparison covers them.
    EXPECT_EQ(get_be32(b, 40), get_be32(Bytes{'C', 'H', 'A', 'N'}, 0));
    EXPECT_EQ(get_be32(b, 48), 6u);
    EXPECT_EQ(get_be32(b, 56), 2000u);
    std::vector<int16_t> s = fixture(2000);
    EXPECT_EQ(b[60], static_cast<uint8_t>(static_cast<uint16_t>(s[0]) >> 8)) << "left first";
    // The left block takes 1000 bytes, so the first right sample, s[1], sits right behind it.
    EXPECT_EQ(b[60 + 1000], static_cast<uint8_t>(static_cast<uint16_t>(s[1]) >> 8)) << "right block";
}

TEST(RecordDevices, VocFileIsByteExact)
{
    test::TempDir dir;
    const FileCase cases[] = {{22050, 1, 1000, 10}, {44100, 2, 2000, 1000}};
    for (const FileCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        std::string path = dir.file("t" + std::to_string(c.rate) + ".voc");
        std::vector<int16_t> s = fixture(c.samples);
        ASSERT_TRUE(record(sound_device_voc(), path, c.rate, c.channels, s, c.split));
        EXPECT_EQ(read_bytes(path), expected_voc(c.rate, c.channels, s));
    }
    Bytes b = read_bytes(dir.file("t22050.voc"));
    ASSERT_GE(b.size(), 30u);
    EXPECT_EQ(b[27] | b[28] << 8 | b[29] << 16, 12 + 2 * 1000) << "one block of 12 + 2 x samples";
}

TEST(RecordDevices, VocStartsAContinuationBlockBeforeTheLengthRunsOut)
{
    test::TempDir dir;
    std::string path = dir.file("long.voc");
    Opened o{22050, 512, 16, 1};
    ASSERT_EQ(open_device(sound_device_voc(), path.c_str(), o), 0);
    // 65536 samples a write: the block closes when its samples plus twice
    // the next write reach 7323648, after 110 writes
    std::vector<int16_t> s = fixture(65536);
    // After 109 writes the sum is 7143424 + 131072 = 7274496, still below the limit; after 110 it
    // is 7340032, so the block closes. The last two writes land in the continuation.
    for (int i = 0; i < 112; i++) {
        ASSERT_EQ(sound_device_voc()->write(s.data(), 65536), 0);
    }
    sound_device_voc()->close();
    ASSERT_EQ(sound_record_close_result(), 0);
    Bytes b = read_bytes(path);
    const size_t first = 110 * 65536, second = 2 * 65536;
    // 42 bytes up to the first sample, then the 4 bytes of the second block's header, a type and a
    // 24-bit length. That block has no format fields, so its length is the sample bytes alone.
    ASSERT_EQ(b.size(), 42 + 2 * first + 4 + 2 * second);
    EXPECT_EQ(b[26], 9);
    // 14417932, which still fits in the 24 bits of the length (at most 16777215).
    EXPECT_EQ(static_cast<size_t>(b[27] | b[28] << 8 | b[29] << 16), 12 + 2 * first);
    const size_t cont = 42 + 2 * first;
    EXPECT_EQ(b[cont], 2) << "continuation block";
    EXPECT_EQ(static_cast<size_t>(b[cont + 1] | b[cont + 2] << 8 | b[cont + 3] << 16), 2 * second);
    // Each write is the whole fixture, so the samples on either side of the block boundary must be
    // its first and its last. A lost or repeated sample at the join would show here.
    EXPECT_EQ(b[cont + 4] | b[cont + 5] << 8, static_cast<uint16_t>(s[0]));
    EXPECT_EQ(b[cont - 2] | b[cont - 1] << 8, static_cast<uint16_t>(s[65535]));
    if (have_sox()) {
        // sox reads both blocks as one stream
        Bytes decoded = sox_decode(path, "voc", 16);
        // Fatal, because the loop compares whole fixtures and would read past the end of a shorter
        // result. The length is exactly 112 of them.
        ASSERT_EQ(decoded.size(), 2 * (first + second));
        Bytes one = samples_le(s);
        for (size_t at = 0; at < decoded.size(); at += one.size()) {
            ASSERT_TRUE(std::equal(one.begin(), one.end(), decoded.begin() + static_cast<long>(at))) << at;
        }
    }
}

TEST(RecordDevices, FsWritesRawSamplesOfOneChannel)
{
    test::TempDir dir;
    std::string path = dir.file("t.raw");
    Opened o{44100, 512, 16, 2};
    ASSERT_EQ(open_device(sound_device_fs(), path.c_str(), o), 0);
    // Two channels were asked for; init writes back the one it will use.
    EXPECT_EQ(o.channels, 1) << "one channel only";
    EXPECT_EQ(o.speed, 44100);
    std::vector<int16_t> s = fixture(5000);
    // An odd count, then a single sample: the file must not depend on how the samples are divided
    // among the writes.
    ASSERT_EQ(sound_device_fs()->write(s.data(), 4999), 0);
    ASSERT_EQ(sound_device_fs()->write(s.data() + 4999, 1), 0);
    sound_device_fs()->close();
    EXPECT_EQ(sound_record_close_result(), 0);
    EXPECT_EQ(read_bytes(path), samples_le(s));
}

TEST(RecordDevices, DumpWritesRegisterStoresWithUnsignedCycles)
{
    test::TempDir dir;
    std::string path = dir.file("t.sid");
    const SoundDevice *d = sound_device_dump();
    Opened o{22050, 512, 16, 2};
    ASSERT_EQ(open_device(d, path.c_str(), o), 0);
    EXPECT_EQ(o.channels, 1);
    struct Store {
        uint16_t reg;
        uint8_t value;
        uint32_t clks;
        const char *line;
    };
    // A line holds the clock, the register and the value in decimal. 3000000000 and 4294967295
    // would come out negative if the clock were printed as a signed 32-bit number.
    const Store stores[] = {
        {24, 0x0f, 100, "100 24 15\n"},
        {0, 0, 3000000000u, "3000000000 0 0\n"}, // past 2^31
        {65535, 255, 0xffffffffu, "4294967295 65535 255\n"},
        {4, 0x41, 0, "0 4 65\n"},
    };
    std::string expected;
    for (const Store &st : stores) {
        EXPECT_EQ(d->dump(st.reg, st.value, st.clks), 0);
        expected += st.line;
    }
    std::vector<int16_t> s = fixture(100);
    EXPECT_EQ(d->write(s.data(), 100), 0) << "samples are discarded";
    // The %d must reach the file as it stands: the state is text to copy, not a format to expand.
    char state[] = "engine state %d\n";
    EXPECT_EQ(d->flush(state), 0);
    expected += state;
    // Null is accepted and adds nothing, which the comparison of the whole file confirms.
    EXPECT_EQ(d->flush(nullptr), 0);
    d->close();
    EXPECT_EQ(sound_record_close_result(), 0);
    EXPECT_EQ(test::read_file(path), expected);
}

// The core calls only init, write and close on a recording device, so a
// "dump" recording next to another playback device stays empty.
TEST(RecordDevices, DumpAsRecordingDeviceRecordsNothing)
{
    test::TempDir dir;
    std::string path = dir.file("rec.sid");
    const SoundDevice *d = sound_device_dump();
    Opened o{22050, 512, 16, 1};
    ASSERT_EQ(open_device(d, path.c_str(), o), 0);
    std::vector<int16_t> s = fixture(2048);
    for (int frame = 0; frame < 10; frame++) {
        EXPECT_EQ(d->write(s.data(), 2048), 0);
    }
    d->close();
    // The file is created even though nothing was stored: empty, not absent.
    ASSERT_TRUE(test::path_exists(path));
    EXPECT_EQ(test::read_file(path), "");
}

TEST(RecordDevices, CallersSamplesAreNeverChanged)
{
    test::TempDir dir;
    // An odd count, so the stereo pass also ends in half a frame. A device that swapped bytes or
    // reordered channels in the caller's buffer, as the AIFF and 8SVX layouts might tempt it to,
    // would fail the comparison.
    const std::vector<int16_t> original = fixture(3001);
    for (const SoundDevice *(*get)(void) : file_devices) {
        const SoundDevice *d = get();
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << d->name << ", " << channels << " channels");
            std::string path = dir.file(std::string("same-") + d->name + std::to_string(channels));
            Opened o{22050, 512, 16, channels};
            ASSERT_EQ(open_device(d, path.c_str(), o), 0);
            std::vector<int16_t> buffer = original;
            ASSERT_EQ(d->write(buffer.data(), static_cast<int>(buffer.size())), 0);
            EXPECT_EQ(buffer, original);
            d->close();
        }
    }
}

TEST(RecordDevices, EmptyArgumentUsesTheDefaultName)
{
    test::TempDir dir;
    // Default names are relative, so the working directory has to be the temporary folder for the
    // files to land there.
    test::ScopedCwd cwd(dir.path());
    std::vector<int16_t> s = fixture(64);
    for (const Row &r : rows) {
        if (r.default_name == nullptr) {
            continue;
        }
        // The cast gives both entries one type; a bare nullptr beside a string literal would leave
        // the list without one.
        for (const char *argument : {"", static_cast<const char *>(nullptr)}) {
            SCOPED_TRACE(testing::Message() << r.name << (argument ? " empty" : " none"));
            const SoundDevice *d = r.get();
            Opened o{22050, 512, 16, 1};
            ASSERT_EQ(open_device(d, argument, o), 0);
            EXPECT_EQ(d->write(s.data(), 64), 0);
            d->close();
            EXPECT_EQ(sound_record_close_result(), 0);
            EXPECT_TRUE(test::path_exists(dir.file(r.default_name)));
            EXPECT_EQ(entries(dir.path()).size(), 1u) << "the file and nothing else";
            // Removed before the next round, since each one expects to find a single entry in the
            // folder.
            remove(dir.file(r.default_name).c_str());
        }
    }
}

// --- read back by sox

TEST(RecordDevices, SoxReadsEveryFileWithItsRateChannelsAndLength)
{
    if (!have_sox()) {
        GTEST_SKIP() << "sox/soxi are not installed";
    }
    test::TempDir dir;
    struct Case {
        const SoundDevice *(*get)(void);
        const char *type;
        int bits; // of the stored samples
        bool header_length; // soxi tells the length from the header (a VOC file has none)
    };
    const Case cases[] = {
        {sound_device_wav, "wav", 16, true},
        {sound_device_aiff, "aiff", 16, true},
        {sound_device_iff, "8svx", 8, true},
        {sound_device_voc, "voc", 16, false},
    };
    const int frames = 1000;
    for (const Case &c : cases) {
        for (int rate : {22050, 44100}) {
            for (int channels : {1, 2}) {
                const SoundDevice *d = c.get();
                SCOPED_TRACE(testing::Message() << d->name << " " << rate << " Hz, " << channels << " channels");
                std::string path = dir.file(std::string("sox") + std::to_string(rate) + "-"
                                            + std::to_string(channels) + "." + c.type);
                // The fixture grows with the channels, so the length per channel that soxi reports
                // stays at 1000.
                std::vector<int16_t> s = fixture(frames * channels);
                ASSERT_TRUE(record(d, path, rate, channels, s, 100));
                EXPECT_EQ(soxi_number("-r", path), rate);
                EXPECT_EQ(soxi_number("-c", path), channels);
                if (c.header_length) {
                    EXPECT_EQ(soxi_number("-s", path), frames) << "samples per channel";
                }
                // sox hands the samples back interleaved as they were given,
                // as many as were recorded
                Bytes expected;
                if (c.bits == 16) {
                    expected = samples_le(s);
                } else {
                    // Not high_bytes(): that gives the blocks as stored in the file, while sox
                    // returns left and right interleaved again.
                    for (int16_t v : s) {
                        expected.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
                    }
                }
                EXPECT_EQ(sox_decode(path, c.type, c.bits), expected);
            }
        }
    }
}

// --- failures

TEST(RecordDevices, FileThatCannotBeCreatedFailsInitAndLeavesNothing)
{
    test::TempDir dir;
    test::write_file(dir.file("plain"), "a file, not a folder");
    test::write_file(dir.file("old.wav"), "old contents");
    mkdir(dir.file("folder.wav").c_str(), 0755);
    const std::string paths[] = {
        dir.file("missing/x.wav"),
        dir.file("plain/x.wav"),
        dir.file("folder.wav"),
        "/sys/nubo-record-test.wav", // a folder that even root cannot write
    };
    for (const SoundDevice *(*get)(void) : file_devices) {
        for (const std::string &path : paths) {
            const SoundDevice *d = get();
            SCOPED_TRACE(testing::Message() << d->name << " " << path);
            Opened o{22050, 512, 16, 1};
            EXPECT_NE(open_device(d, path.c_str(), o), 0);
            // The three entries made above and nothing more, so a failed init has left no
            // temporary file either.
            EXPECT_EQ(entries(dir.path()).size(), 3u);
        }
    }
    for (const SoundDevice *d : {sound_device_dump()}) {
        Opened o{22050, 512, 16, 1};
        EXPECT_NE(open_device(d, paths[0].c_str(), o), 0);
    }
    EXPECT_EQ(test::read_file(dir.file("old.wav")), "old contents");
}

TEST(RecordDevices, UnwritableFolderOrFileFailsInit)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: file permissions are not enforced";
    }
    test::TempDir dir;
    mkdir(dir.file("locked").c_str(), 0555);
    test::write_file(dir.file("readonly.wav"), "kept");
    chmod(dir.file("readonly.wav").c_str(), 0444);
    for (const SoundDevice *(*get)(void) : file_devices) {
        const SoundDevice *d = get();
        SCOPED_TRACE(d->name);
        Opened o{22050, 512, 16, 1};
        EXPECT_NE(open_device(d, dir.file("locked/x").c_str(), o), 0);
        EXPECT_TRUE(entries(dir.file("locked")).empty());
        // The folder is writable here and only the file is not. Putting a new file in place by
        // renaming needs just the folder's permission, so the device has to respect the file's own
        // mode.
        EXPECT_NE(open_device(d, dir.file("readonly.wav").c_str(), o), 0);
        EXPECT_EQ(test::read_file(dir.file("readonly.wav")), "kept");
    }
    chmod(dir.file("locked").c_str(), 0755);
}

TEST(RecordDevices, FullDeviceIsReportedAsAFailure)
{
    if (!test::path_exists("/dev/full")) {
        GTEST_SKIP() << "/dev/full is absent";
    }
    // Writes to /dev/full fail as on a full disk, while opening it succeeds.
    std::vector<int16_t> s = fixture(1024);
    // a header does not fit: init fails
    for (const SoundDevice *d : {sound_device_wav(), sound_device_aiff(), sound_device_iff(), sound_device_voc()}) {
        SCOPED_TRACE(d->name);
        Opened o{22050, 512, 16, 1};
        EXPECT_NE(open_device(d, "/dev/full", o), 0);
    }
    // no header: the first write fails, and so does the close
    Opened o{22050, 512, 16, 1};
    ASSERT_EQ(open_device(sound_device_fs(), "/dev/full", o), 0);
    EXPECT_NE(sound_device_fs()->write(s.data(), 1024), 0);
    // The error sticks: once a write has failed, the recording does not carry on with a gap.
    EXPECT_NE(sound_device_fs()->write(s.data(), 1024), 0) << "and every later one";
    sound_device_fs()->close();
    EXPECT_EQ(sound_record_close_result(), -1);
    // the text dump fails at the frame's flush
    const SoundDevice *d = sound_device_dump();
    ASSERT_EQ(open_device(d, "/dev/full", o), 0);
    // Its result is not checked; the failure only has to have surfaced by the flush.
    d->dump(24, 15, 100);
    char state[] = "state\n";
    EXPECT_NE(d->flush(state), 0);
    d->close();
    EXPECT_EQ(sound_record_close_result(), -1);
}

// A file size limit: the file system refuses bytes past 4096.
class FileSizeLimit {
public:
    // Holds for the whole process and for any file it writes, so an instance should live only as
    // long as the device's work.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write that crosses the limit
        // return an error, which is what the test wants to see. This has to come before the limit
        // is lowered.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered; the hard one stays, so the destructor can raise it again
        // without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The reverse order of the constructor: the signal is ignored until the old limit is back.
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_;
    void (*old_handler_)(int);
};

TEST(RecordDevices, FailedWriteReportsAndLeavesNoFileBehind)
{
    test::TempDir dir;
    std::vector<int16_t> s = fixture(2048);
    for (const SoundDevice *(*get)(void) : file_devices) {
        for (int channels : {1, 2}) {
            const SoundDevice *d = get();
            SCOPED_TRACE(testing::Message() << d->name << ", " << channels << " channels");
            std::string path = dir.file("full");
            test::write_file(path, "the older recording");
            Opened o{22050, 512, 16, channels};
            int written = 0;
            int failed_write = 0;
            {
                // The block ends the limit straight after close, so the checks below run under the
                // normal one.
                FileSizeLimit limit(4096);
                ASSERT_EQ(open_device(d, path.c_str(), o), 0);
                // Ends at the first failure; 16 is just an upper bound. Only successful writes are
                // counted.
                for (int i = 0; i < 16 && !failed_write; i++) {
                    failed_write = d->write(s.data(), 2048) != 0;
                    written += !failed_write;
                }
                d->close();
            }
            EXPECT_TRUE(failed_write) << "the write that did not fit is reported";
            // Well before the end of the loop, with room for a device that buffers. A write is
            // 4096 bytes in the 16-bit formats and 2048 in 8SVX, so the limit is reached within
            // the first few.
            EXPECT_LT(written, 8);
            EXPECT_EQ(sound_record_close_result(), -1);
            EXPECT_EQ(test::read_file(path), "the older recording") << "untouched";
            EXPECT_EQ(entries(dir.path()).size(), 1u) << "no partial file";
        }
    }
}

TEST(RecordDevices, RecordingIsUnderATemporaryNameUntilClose)
{
    test::TempDir dir;
    std::string path = dir.file("t.aiff");
    test::write_file(path, "older");
    Opened o{44100, 512, 16, 2};
    ASSERT_EQ(open_device(sound_device_aiff(), path.c_str(), o), 0);
    std::vector<int16_t> s = fixture(200);
    ASSERT_EQ(sound_device_aiff()->write(s.data(), 200), 0);
    EXPECT_EQ(test::read_file(path), "older");
    std::vector<std::string> names = entries(dir.path());
    ASSERT_EQ(names.size(), 2u);
    // Either name may come first from entries(), so the one that is not the target is picked.
    std::string temp = names[0] == "t.aiff" ? names[1] : names[0];
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(temp.rfind("t.aiff.", 0), 0u) << temp << " lies beside the file";
    Bytes b = read_bytes(dir.file(temp));
    ASSERT_GE(b.size(), 54u);
    // sizes hold their placeholders until close
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 8), "ssss");
    // The frame count at 22 and the SSND size at 42 depend on the recording's length, as does the
    // FORM size at 4, and can be filled in only at close. The final comparison shows that they
    // were.
    EXPECT_EQ(std::string(b.begin() + 22, b.begin() + 26), "ffff");
    EXPECT_EQ(std::string(b.begin() + 42, b.begin() + 46), "ssss");
    sound_device_aiff()->close();
    EXPECT_EQ(sound_record_close_result(), 0);
    // The temporary name is gone and the older file has been replaced.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"t.aiff"});
    EXPECT_EQ(read_bytes(path), expected_aiff(44100, 2, s));
}

TEST(RecordDevices, AiffRefusesRatesOutside8000To48000)
{
    test::TempDir dir;
    struct Case {
        int rate;
        bool opens;
    };
    // Both sides of each limit, so that a bound off by one is noticed.
    const Case cases[] = {{7999, false}, {8000, true}, {48000, true}, {48001, false}, {96000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        std::string path = dir.file("r" + std::to_string(c.rate) + ".aiff");
        Opened o{c.rate, 512, 16, 1};
        EXPECT_EQ(open_device(sound_device_aiff(), path.c_str(), o) == 0, c.opens);
        // A rate out of range is refused, not quietly moved to the nearest one allowed.
        EXPECT_EQ(o.speed, c.rate);
        if (c.opens) {
            sound_device_aiff()->close();
        }
        EXPECT_EQ(test::path_exists(path), c.opens);
        // A refused rate leaves no temporary file. The remove below empties the folder for the
        // next case's count.
        EXPECT_EQ(entries(dir.path()).size(), c.opens ? 1u : 0u);
        remove(path.c_str());
    }
}

// Its rate field has 16 bits; a higher rate would be stored wrong.
TEST(RecordDevices, IffRefusesRatesAbove65535)
{
    test::TempDir dir;
    std::string path = dir.file("r.iff");
    // The first value past the field: in 16 bits 65536 would be stored as 0, and 96000 as 30464.
    Opened o{65536, 512, 16, 1};
    EXPECT_NE(open_device(sound_device_iff(), path.c_str(), o), 0);
    EXPECT_TRUE(entries(dir.path()).empty());
    o.speed = 96000;
    EXPECT_NE(open_device(sound_device_iff(), path.c_str(), o), 0);
    o.speed = 65535;
    EXPECT_EQ(open_device(sound_device_iff(), path.c_str(), o), 0);
    sound_device_iff()->close();
    EXPECT_TRUE(test::path_exists(path));
}

// --- the movie's sound track

TEST(RecordDevices, FfmpegaudioWithoutAMovieDiscards)
{
    const SoundDevice *d = sound_device_ffmpegaudio();
    Opened o{44100, 1024, 16, 2};
    ASSERT_EQ(open_device(d, "", o), 0);
    // Without a movie, init accepts the request and leaves all four values as they were.
    EXPECT_EQ(o.speed, 44100);
    EXPECT_EQ(o.fragsize, 1024);
    EXPECT_EQ(o.fragnr, 16);
    EXPECT_EQ(o.channels, 2);
    std::vector<int16_t> s = fixture(4096);
    std::vector<int16_t> copy = s;
    EXPECT_EQ(d->write(copy.data(), 4096), 0);
    EXPECT_EQ(copy, s);
    d->close();
    EXPECT_EQ(screenshot_is_recording(), 0);
}

using gfxtest::record_device_name;

TEST(RecordDevices, FfmpegaudioFillsTheMovieAndClosingEndsIt)
{
    ASSERT_EQ(resources_init("C128"), 0);
    ASSERT_EQ(gfxoutput_resources_init(), 0);
    // the sound core's two settings the movie writer sets
    ASSERT_EQ(gfxtest::register_fake_sound_settings(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    gfxoutput_open_log();
    screenshot_init();
    screenshot_set_machine_fill(gfxtest::fill);
    gfxoutput_init();
    // A destructor, because a failed ASSERT and GTEST_SKIP both return from the function early.
    // The recording is stopped first, while the output drivers and resources it uses are still
    // there, and the fake settings are freed after the resources have shut down.
    struct Cleanup {
        ~Cleanup()
        {
            screenshot_stop_recording();
            screenshot_set_machine_fill(nullptr);
            gfxoutput_shutdown();
            resources_shutdown();
            gfxtest::free_fake_sound_settings();
        }
    } cleanup;
    if (gfxoutput_find_driver("FFMPEG") == nullptr) {
        GTEST_SKIP() << "the ffmpeg libraries are not installed";
    }
    test::TempDir dir;
    std::string name = dir.file("track.wav");
    ASSERT_EQ(resources_set_string("FFMPEGFormat", "wav"), 0);
    gfxtest::Canvas canvas(64, 32, gfxtest::make_palette(16));
    // Starts the movie, which also sets the recording device's name through the fake settings; the
    // check below depends on that.
    ASSERT_EQ(screenshot_save("FFMPEG", name.c_str(), canvas.get()), 0);
    ASSERT_STREQ(record_device_name, "ffmpegaudio");

    const SoundDevice *d = sound_device_ffmpegaudio();
    Opened o{44100, 1024, 16, 2};
    ASSERT_EQ(open_device(d, "", o), 0);
    EXPECT_EQ(o.speed, 44100);
    EXPECT_EQ(o.channels, 2);
    // a second of sound in frames of 882
    std::vector<int16_t> s = fixture(44100 * 2);
    // 1764 samples are 882 stereo frames, a fiftieth of a second. The 88200 samples divide into
    // exactly 50 such pieces, so the last slice ends at the end of s.
    for (size_t at = 0; at < s.size(); at += 1764) {
        std::vector<int16_t> part(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + 1764));
        std::vector<int16_t> copy = part;
        ASSERT_EQ(d->write(part.data(), 1764), 0);
        ASSERT_EQ(part, copy);
        // One picture for each piece of sound, so both tracks advance together.
        ASSERT_EQ(screenshot_record_frame(), 0);
    }
    d->close();
    EXPECT_EQ(screenshot_is_recording(), 0) << "closing the device ends the movie";
    EXPECT_STREQ(record_device_name, "");
    if (!have_sox()) {
        // The checks above have already run by now; only the reading back is left out.
        GTEST_SKIP() << "sox/soxi are not installed";
    }
    EXPECT_EQ(soxi_number("-r", name), 44100);
    EXPECT_EQ(soxi_number("-c", name), 2);
    // One second of sound: 44100 frames, so nothing was lost when the movie was closed.
    EXPECT_EQ(soxi_number("-s", name), 44100);
    EXPECT_EQ(sox_decode(name, "wav", 16), samples_le(s));
}

} // namespace
