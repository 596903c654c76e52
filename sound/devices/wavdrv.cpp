/*
 * Sound device "wav": a RIFF WAVE file of 16-bit PCM, little-endian.
 * The two sizes are written when the recording is closed.
 */
#include <cstdint>

#include "core/util.h"
#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "sound/sound.h"

// --- state

static RecordFile wav_file;
// Counts single values over all channels, not frames: one second of 44100 Hz stereo adds 88200.
// Both sizes patched at close derive from it, so it must restart at 0 with each new file.
static uint32_t wav_samples; // 16-bit values written

// converted here, the caller's buffer stays as it is
static uint8_t wav_scratch[8192];

// --- operations

static int wav_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    // Comes before the header is built, because the rate and channel count written there are read
    // through these same pointers.
    if (recdrv_check_parameters(speed, fragsize, fragnr, channels) < 0) {
        return 1;
    }
    uint8_t header[44];
    const uint32_t rate = static_cast<uint32_t>(*speed);
    const uint16_t nch = static_cast<uint16_t>(*channels);
    bytes_put_be32(header + 0, 0x52494646);  // "RIFF"
    bytes_put_le32(header + 4, 0);           // at close
    bytes_put_be32(header + 8, 0x57415645);  // "WAVE"
    bytes_put_be32(header + 12, 0x666d7420); // "fmt "
    bytes_put_le32(header + 16, 16);
    bytes_put_le16(header + 20, 1); // PCM
    bytes_put_le16(header + 22, nch);
    bytes_put_le32(header + 24, rate);
    // Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400. The block size in the next
    // field is one frame, here 4 bytes.
    bytes_put_le32(header + 28, rate * nch * 2);
    bytes_put_le16(header + 32, static_cast<uint16_t>(nch * 2));
    bytes_put_le16(header + 34, 16);
    bytes_put_be32(header + 36, 0x64617461); // "data"
    bytes_put_le32(header + 40, 0);          // at close
    if (recdrv_open(&wav_file, param, "nubosnd.wav") < 0) {
        return 1;
    }
    // A recording that cannot store its header is discarded here, so a failed init leaves no open
    // file behind for write or close.
    if (recdrv_write(&wav_file, header, sizeof header) < 0 || recdrv_flush(&wav_file) < 0) {
        recdrv_discard(&wav_file);
        return 1;
    }
    wav_samples = 0;
    return 0;
}

static int wav_write(int16_t *samples, int nr)
{
    if (nr < 0 || (nr > 0 && samples == nullptr)) {
        return 1;
    }
    int done = 0;
    while (done < nr) {
        int count = nr - done;
        // The scratch buffer holds 4096 values, so a write of 10000 goes out as 4096, 4096 and
        // 1808.
        if (count > static_cast<int>(sizeof wav_scratch / 2)) {
            count = static_cast<int>(sizeof wav_scratch / 2);
        }
        for (int i = 0; i < count; i++) {
            bytes_put_le16(wav_scratch + 2 * i, static_cast<uint16_t>(samples[done + i]));
        }
        if (recdrv_write(&wav_file, wav_scratch, static_cast<size_t>(count) * 2) < 0) {
            return 1;
        }
        done += count;
    }
    if (recdrv_flush(&wav_file) < 0) {
        return 1;
    }
    // Reached only when every piece and the flush succeeded; a write that returns 1 adds nothing
    // to the count.
    wav_samples += static_cast<uint32_t>(nr);
    return 0;
}

static void wav_close(void)
{
    if (wav_file.file != nullptr) {
        uint8_t size[4];
        // The RIFF size leaves out its own 8 leading bytes, so 44 - 8 = 36 header bytes count
        // along with the data. After 1000 values, offset 4 receives 2036 and offset 40 receives
        // 2000.
        bytes_put_le32(size, 36 + 2 * wav_samples);
        recdrv_patch(&wav_file, 4, size, 4);
        bytes_put_le32(size, 2 * wav_samples);
        recdrv_patch(&wav_file, 40, size, 4);
    }
    recdrv_close(&wav_file);
}

static const SoundDevice wav_device = {
    .name = "wav",
    .init = wav_init,
    .write = wav_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = wav_close,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

const SoundDevice *sound_device_wav(void) { return &wav_device; }

int sound_init_wav_device(void) { return sound_register_device(&wav_device); }
