/*
 * Sound device "iff": an IFF 8SVX file, one signed byte (the high byte of
 * each 16-bit sample) per sample, big-endian header.
 *
 * Stereo follows the 8SVX convention that readers expect: a CHAN chunk of
 * 6 (left and right), then a BODY holding every left sample followed by
 * every right sample. The right channel collects in an unnamed temporary
 * file and is appended at close.
 */
#include <cstdint>
#include <cstdio>

#include "core/util.h"
#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "sound/sound.h"

// --- state

static RecordFile iff_file;
static FILE *iff_right;       // stereo: the right channel's bytes
static uint32_t iff_samples;  // bytes of both channels so far
static int iff_channels;

// converted here, the caller's buffer stays as it is
static int8_t iff_scratch[2][4096];

// --- the header

enum { IFF_HEADER_MONO = 48, IFF_HEADER_STEREO = 60 };

static void put_tag(uint8_t *p, const char *tag)
{
    bytes_put_be32(p, static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) << 24
                          | static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 16
                          | static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 8
                          | static_cast<uint32_t>(static_cast<uint8_t>(tag[3])));
}

// --- operations

static int iff_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    if (recdrv_check_parameters(speed, fragsize, fragnr, channels) < 0) {
        return 1;
    }
    // the rate field is 16 bits wide
    if (*speed > 65535) {
        return 1;
    }
    if (iff_right != nullptr) {
        fclose(iff_right);
        iff_right = nullptr;
    }
    const int stereo = *channels == 2;
    uint8_t header[IFF_HEADER_STEREO] = {};
    put_tag(header + 0, "FORM"); // size at close
    put_tag(header + 8, "8SVX");
    put_tag(header + 12, "VHDR");
    bytes_put_be32(header + 16, 20);
    // one-shot samples at close; repeat samples and samples per cycle 0
    bytes_put_be16(header + 32, static_cast<uint16_t>(*speed));
    header[34] = 1; // octaves
    header[35] = 0; // no compression
    bytes_put_be32(header + 36, 65536); // volume 1.0
    if (stereo) {
        put_tag(header + 40, "CHAN");
        bytes_put_be32(header + 44, 4);
        bytes_put_be32(header + 48, 6); // left (2) and right (4)
        put_tag(header + 52, "BODY");   // size at close
    } else {
        put_tag(header + 40, "BODY"); // size at close
    }
    if (recdrv_open(&iff_file, param, "nubosnd.iff") < 0) {
        return 1;
    }
    if (recdrv_write(&iff_file, header, stereo ? IFF_HEADER_STEREO : IFF_HEADER_MONO) < 0
        || recdrv_flush(&iff_file) < 0) {
        recdrv_discard(&iff_file);
        return 1;
    }
    if (stereo) {
        iff_right = tmpfile();
        if (iff_right == nullptr) {
            recdrv_discard(&iff_file);
            return 1;
        }
    }
    iff_samples = 0;
    iff_channels = *channels;
    return 0;
}

static int iff_write(int16_t *samples, int nr)
{
    if (nr < 0 || (nr > 0 && samples == nullptr)) {
        return 1;
    }
    if (iff_file.file == nullptr || iff_file.failed) {
        return 1;
    }
    const int stereo = iff_channels == 2;
    // the channel of the next sample, kept across calls of odd length
    uint32_t index = iff_samples;
    int done = 0;
    while (done < nr) {
        size_t fill[2] = {0, 0};
        while (done < nr && fill[0] < sizeof iff_scratch[0] && fill[1] < sizeof iff_scratch[1]) {
            int channel = stereo ? static_cast<int>(index & 1) : 0;
            iff_scratch[channel][fill[channel]++] = static_cast<int8_t>(samples[done] >> 8);
            done++;
            index++;
        }
        if (recdrv_write(&iff_file, iff_scratch[0], fill[0]) < 0) {
            return 1;
        }
        if (fill[1] > 0 && fwrite(iff_scratch[1], 1, fill[1], iff_right) != fill[1]) {
            iff_file.failed = 1;
            return 1;
        }
    }
    if (recdrv_flush(&iff_file) < 0 || (stereo && fflush(iff_right) != 0)) {
        iff_file.failed = 1;
        return 1;
    }
    iff_samples = index;
    return 0;
}

// Appends the right channel behind the left one, with a zero byte when the
// left has one sample more.
static int iff_append_right(void)
{
    uint32_t left = (iff_samples + 1) / 2;
    uint32_t right = iff_samples / 2;
    if (fflush(iff_right) != 0 || fseek(iff_right, 0, SEEK_SET) != 0) {
        return -1;
    }
    uint32_t copied = 0;
    while (copied < right) {
        size_t want = right - copied < sizeof iff_scratch[1] ? right - copied : sizeof iff_scratch[1];
        if (fread(iff_scratch[1], 1, want, iff_right) != want
            || recdrv_write(&iff_file, iff_scratch[1], want) < 0) {
            return -1;
        }
        copied += static_cast<uint32_t>(want);
    }
    if (left > right) {
        const uint8_t zero = 0;
        if (recdrv_write(&iff_file, &zero, 1) < 0) {
            return -1;
        }
        iff_samples++;
    }
    return 0;
}

static void iff_close(void)
{
    if (iff_file.file != nullptr && !iff_file.failed) {
        const int stereo = iff_channels == 2;
        if (stereo && iff_append_right() < 0) {
            iff_file.failed = 1;
        }
        // a chunk of odd length is followed by a pad byte
        uint32_t pad = iff_samples & 1;
        if (pad) {
            const uint8_t zero = 0;
            recdrv_write(&iff_file, &zero, 1);
        }
        uint8_t value[4];
        bytes_put_be32(value, iff_samples + pad + (stereo ? 52 : 40));
        recdrv_patch(&iff_file, 4, value, 4);
        bytes_put_be32(value, stereo ? iff_samples / 2 : iff_samples);
        recdrv_patch(&iff_file, 20, value, 4);
        bytes_put_be32(value, iff_samples);
        recdrv_patch(&iff_file, stereo ? 56 : 44, value, 4);
    }
    recdrv_close(&iff_file);
    if (iff_right != nullptr) {
        fclose(iff_right);
        iff_right = nullptr;
    }
}

static const SoundDevice iff_device = {
    .name = "iff",
    .init = iff_init,
    .write = iff_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = iff_close,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

const SoundDevice *sound_device_iff(void) { return &iff_device; }

int sound_init_iff_device(void) { return sound_register_device(&iff_device); }
