/*
 * Sound device "aiff": an Audio Interchange File of 16-bit samples,
 * big-endian, for rates of 8000 to 48000 Hz. The sizes hold placeholder
 * characters until the recording is closed.
 */
#include <cstdint>

#include "core/util.h"
#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "sound/sound.h"

// --- state

static RecordFile aiff_file;
static uint32_t aiff_samples; // 16-bit values written
static int aiff_channels;

// converted here, the caller's buffer stays as it is
static uint8_t aiff_scratch[8192];

// --- the header

// An integer rate as the 80-bit IEEE 754 extended number of the COMM
// chunk: sign and 15-bit exponent (bias 16383), then a 64-bit mantissa
// whose top bit is the integer bit.
static void put_extended(uint8_t *p, uint32_t value)
{
    int exponent = 31;
    while (exponent > 0 && !(value & (1u << exponent))) {
        exponent--;
    }
    uint64_t mantissa = static_cast<uint64_t>(value) << (63 - exponent);
    bytes_put_be16(p, value == 0 ? 0 : static_cast<uint16_t>(16383 + exponent));
    bytes_put_be32(p + 2, static_cast<uint32_t>(mantissa >> 32));
    bytes_put_be32(p + 6, static_cast<uint32_t>(mantissa));
}

// --- operations

static int aiff_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    if (recdrv_check_parameters(speed, fragsize, fragnr, channels) < 0) {
        return 1;
    }
    if (*speed < 8000 || *speed > 48000) {
        return 1;
    }
    uint8_t header[54];
    bytes_put_be32(header + 0, 0x464f524d);  // "FORM"
    bytes_put_be32(header + 4, 0x73737373);  // "ssss", at close
    bytes_put_be32(header + 8, 0x41494646);  // "AIFF"
    bytes_put_be32(header + 12, 0x434f4d4d); // "COMM"
    bytes_put_be32(header + 16, 18);
    bytes_put_be16(header + 20, static_cast<uint16_t>(*channels));
    bytes_put_be32(header + 22, 0x66666666); // "ffff", at close
    bytes_put_be16(header + 26, 16);
    put_extended(header + 28, static_cast<uint32_t>(*speed));
    bytes_put_be32(header + 38, 0x53534e44); // "SSND"
    bytes_put_be32(header + 42, 0x73737373); // "ssss", at close
    bytes_put_be32(header + 46, 0);          // offset
    bytes_put_be32(header + 50, 0);          // block size
    if (recdrv_open(&aiff_file, param, "nubosnd.aiff") < 0) {
        return 1;
    }
    if (recdrv_write(&aiff_file, header, sizeof header) < 0 || recdrv_flush(&aiff_file) < 0) {
        recdrv_discard(&aiff_file);
        return 1;
    }
    aiff_samples = 0;
    aiff_channels = *channels;
    return 0;
}

static int aiff_write(int16_t *samples, int nr)
{
    if (nr < 0 || (nr > 0 && samples == nullptr)) {
        return 1;
    }
    int done = 0;
    while (done < nr) {
        int count = nr - done;
        if (count > static_cast<int>(sizeof aiff_scratch / 2)) {
            count = static_cast<int>(sizeof aiff_scratch / 2);
        }
        for (int i = 0; i < count; i++) {
            bytes_put_be16(aiff_scratch + 2 * i, static_cast<uint16_t>(samples[done + i]));
        }
        if (recdrv_write(&aiff_file, aiff_scratch, static_cast<size_t>(count) * 2) < 0) {
            return 1;
        }
        done += count;
    }
    if (recdrv_flush(&aiff_file) < 0) {
        return 1;
    }
    aiff_samples += static_cast<uint32_t>(nr);
    return 0;
}

static void aiff_close(void)
{
    if (aiff_file.file != nullptr) {
        uint8_t value[4];
        bytes_put_be32(value, 46 + 2 * aiff_samples);
        recdrv_patch(&aiff_file, 4, value, 4);
        bytes_put_be32(value, aiff_samples / static_cast<uint32_t>(aiff_channels));
        recdrv_patch(&aiff_file, 22, value, 4);
        bytes_put_be32(value, 8 + 2 * aiff_samples);
        recdrv_patch(&aiff_file, 42, value, 4);
    }
    recdrv_close(&aiff_file);
}

static const SoundDevice aiff_device = {
    .name = "aiff",
    .init = aiff_init,
    .write = aiff_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = aiff_close,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

const SoundDevice *sound_device_aiff(void) { return &aiff_device; }

int sound_init_aiff_device(void) { return sound_register_device(&aiff_device); }
