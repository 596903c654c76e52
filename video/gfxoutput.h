/*
 * Graphics output: the image and movie writers behind screenshots and
 * printers, kept in a list in registration order.
 */
#pragma once

struct Screenshot;

struct GfxoutputDriver {
    const char *name;              // looked up exactly, such as "BMP"
    const char *display_name;      // shown to the user, found as well
    const char *default_extension; // null for the movie driver
    // Each returns 0 or -1; an empty slot is an operation the driver lacks.
    int (*open)(Screenshot *screenshot, const char *file_name);
    int (*close)(Screenshot *screenshot);
    int (*write_line)(Screenshot *screenshot);
    int (*save)(Screenshot *screenshot, const char *file_name);
    int (*record)(Screenshot *screenshot); // movie drivers: one more frame
};

// Registers BMP, GIF (when giflib loads), IFF, PCX, PNG, PPM and FFMPEG
// (when the ffmpeg libraries load), in this order. Again after a shutdown.
int gfxoutput_init(void);
int gfxoutput_resources_init(void);
int gfxoutput_cmdline_options_init(void);
// Opens the log channel "Graphics Output".
int gfxoutput_open_log(void);
// Frees the list, unloads the ffmpeg libraries and frees "FFMPEGFormat".
void gfxoutput_shutdown(void);

int gfxoutput_register_driver(GfxoutputDriver *driver);
int gfxoutput_driver_count(void);
// One shared walk in registration order; the first call restarts it; null at
// the end.
GfxoutputDriver *gfxoutput_first_driver(void);
GfxoutputDriver *gfxoutput_next_driver(void);
// By name or display name, letter case mattering; null (and an error in the
// log) when none matches.
GfxoutputDriver *gfxoutput_find_driver(const char *name);

// --- the movie driver's format table (the movie dialog lists it)

// Codec numbers are those the settings "FFMPEGAudioCodec" and
// "FFMPEGVideoCodec" hold (the numbering of avcodec 51).
struct FfmpegdrvCodec {
    int id;
    const char *name; // null ends a list
};

struct FfmpegdrvFormat {
    const char *name; // null ends the table
    const FfmpegdrvCodec *audio_codecs; // null: none
    const FfmpegdrvCodec *video_codecs;
};

extern const FfmpegdrvFormat ffmpegdrv_formats[];

// The sound recording device "ffmpegaudio" fills buffer up to size samples
// (16 bit, interleaved) and calls ffmpegdrv_encode_audio when it is full.
struct FfmpegdrvAudioInput {
    short *buffer;
    int buffer_samples; // 0: discard what comes
    int buffer_position;
};

// When the sound device opens: prepares the audio stream of the running
// recording and hands out its input; 0, or -1 without a recording.
int ffmpegdrv_create_audio_stream(int sample_rate, int channels, FfmpegdrvAudioInput **input);
// Encodes what the input holds and empties it.
int ffmpegdrv_encode_audio(FfmpegdrvAudioInput *input);
