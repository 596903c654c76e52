/*
 * Sound device "voc": a Creative Voice File of 16-bit signed PCM,
 * little-endian. The samples go into a sound-data block (type 9); before a
 * block's 24-bit length would run out, it is closed and a continuation
 * block (type 2) begins. No terminator block is written.
 */
#include <cstdint>
#include <cstring>

#include "core/util.h"
#include "sound/devices/recdrv.h"
#include "sound/devices/sounddrv.h"
#include "sound/sound.h"

// --- state

// a block is closed when its samples plus twice the next write reach this
enum { VOC_BLOCK_LIMIT = 7323648 };
// longer writes are taken in pieces, so one never overruns a block
enum { VOC_PIECE = 1 << 20 };

static RecordFile voc_file;
static uint32_t voc_block_samples; // 16-bit values in the current block
static long voc_block_start;       // where the current block's header starts
static int voc_first_block;        // the current block is the type 9 one

// converted here, the caller's buffer stays as it is
static uint8_t voc_scratch[8192];

// --- blocks

// The 3-byte length after the current block's type byte.
static int patch_block_length(void)
{
    uint32_t length = 2 * voc_block_samples + (voc_first_block ? 12 : 0);
    uint8_t value[3] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                        static_cast<uint8_t>(length >> 16)};
    return recdrv_patch(&voc_file, voc_block_start + 1, value, 3);
}

static int start_continuation_block(void)
{
    if (patch_block_length() < 0) {
        return -1;
    }
    const uint8_t header[4] = {2, 0, 0, 0}; // length at its end
    voc_block_start = voc_file.position;
    voc_first_block = 0;
    voc_block_samples = 0;
    return recdrv_write(&voc_file, header, sizeof header);
}

static int write_piece(const int16_t *samples, int nr)
{
    if (voc_block_samples + 2 * static_cast<uint32_t>(nr) >= VOC_BLOCK_LIMIT && start_continuation_block() < 0) {
        return -1;
    }
    int done = 0;
    while (done < nr) {
        int count = nr - done;
        if (count > static_cast<int>(sizeof voc_scratch / 2)) {
            count = static_cast<int>(sizeof voc_scratch / 2);
        }
        for (int i = 0; i < count; i++) {
            bytes_put_le16(voc_scratch + 2 * i, static_cast<uint16_t>(samples[done + i]));
        }
        if (recdrv_write(&voc_file, voc_scratch, static_cast<size_t>(count) * 2) < 0) {
            return -1;
        }
        done += count;
    }
    voc_block_samples += static_cast<uint32_t>(nr);
    return 0;
}

// --- operations

static int voc_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    if (recdrv_check_parameters(speed, fragsize, fragnr, channels) < 0) {
        return 1;
    }
    uint8_t header[42] = {};
    memcpy(header, "Creative Voice File\x1a", 20);
    bytes_put_le16(header + 20, 26);     // header size
    bytes_put_le16(header + 22, 0x0114); // version 1.20
    bytes_put_le16(header + 24, 0x111f); // check code: ~version + 0x1234
    header[26] = 9;                      // sound data, new format; length at its end
    bytes_put_le32(header + 30, static_cast<uint32_t>(*speed));
    header[34] = 16; // bits per sample
    header[35] = static_cast<uint8_t>(*channels);
    bytes_put_le16(header + 36, 4); // signed 16-bit PCM
    if (recdrv_open(&voc_file, param, "nubosnd.voc") < 0) {
        return 1;
    }
    if (recdrv_write(&voc_file, header, sizeof header) < 0 || recdrv_flush(&voc_file) < 0) {
        recdrv_discard(&voc_file);
        return 1;
    }
    voc_block_start = 26;
    voc_block_samples = 0;
    voc_first_block = 1;
    return 0;
}

static int voc_write(int16_t *samples, int nr)
{
    if (nr < 0 || (nr > 0 && samples == nullptr)) {
        return 1;
    }
    for (int done = 0; done < nr;) {
        int piece = nr - done < VOC_PIECE ? nr - done : VOC_PIECE;
        if (write_piece(samples + done, piece) < 0) {
            return 1;
        }
        done += piece;
    }
    return recdrv_flush(&voc_file) < 0 ? 1 : 0;
}

static void voc_close(void)
{
    if (voc_file.file != nullptr) {
        patch_block_length();
    }
    recdrv_close(&voc_file);
}

static const SoundDevice voc_device = {
    .name = "voc",
    .init = voc_init,
    .write = voc_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = voc_close,
    .suspend = nullptr,
    .resume = nullptr,
    .fade_on_pause = 0,
};

const SoundDevice *sound_device_voc(void) { return &voc_device; }

int sound_init_voc_device(void) { return sound_register_device(&voc_device); }
