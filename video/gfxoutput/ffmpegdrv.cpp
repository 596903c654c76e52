/*
 * Movie driver "FFMPEG": the emulated screen and sound into a media file
 * through the ffmpeg libraries, loaded at run time.
 *
 * A recording starts with the video stream; the sound core's recording
 * device "ffmpegaudio" then prepares the audio stream, and the file is
 * opened once both are known. Frames come once per emulated frame, sound
 * whenever the device's buffer is full. At the end both encoders are
 * drained, so the frames and samples they still hold reach the file.
 *
 * The codec numbers of the settings are those of the old libavcodec 51;
 * a table maps them to today's codec ids.
 */
#include <cerrno>
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate.h"
#include "core/vsync.h"
#include "ui/ui.h"
#include "video/gfxoutput.h"
#include "video/gfxoutput/ffmpeglib.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/palette.h"
#include "video/screenshot.h"

// --- the format table

namespace {

// These numbers are what the FFMPEGAudioCodec and FFMPEGVideoCodec settings hold, so renumbering
// one changes what a stored setting selects.
enum {
    OLD_CODEC_MPEG1VIDEO = 1,
    OLD_CODEC_MPEG4 = 13,
    OLD_CODEC_FFV1 = 34,
    OLD_CODEC_PCM_S16LE = 0x10000,
    OLD_CODEC_PCM_S16BE = 0x10001,
    OLD_CODEC_PCM_U16LE = 0x10002,
    OLD_CODEC_PCM_U16BE = 0x10003,
    OLD_CODEC_MP2 = 0x15000,
    OLD_CODEC_MP3 = 0x15001,
};

// The row with the null name ends the list. The recording code only asks whether a format has such
// a list, not whether the chosen codec is in it: a PCM number set for avi is still looked up in
// codec_map.
const FfmpegdrvCodec avi_audio_codecs[] = {
    {OLD_CODEC_MP2, "MP2"},
    {OLD_CODEC_MP3, "MP3"},
    {0, nullptr},
};

const FfmpegdrvCodec avi_video_codecs[] = {
    {OLD_CODEC_MPEG4, "MPEG4 (DivX)"},
    {OLD_CODEC_MPEG1VIDEO, "MPEG1"},
    {OLD_CODEC_FFV1, "FFV1 (lossless)"},
    {0, nullptr},
};

struct CodecMap {
    int old_id;
    AVCodecID id;
};

const CodecMap codec_map[] = {
    {OLD_CODEC_MPEG1VIDEO, AV_CODEC_ID_MPEG1VIDEO},
    {OLD_CODEC_MPEG4, AV_CODEC_ID_MPEG4},
    {OLD_CODEC_FFV1, AV_CODEC_ID_FFV1},
    {OLD_CODEC_PCM_S16LE, AV_CODEC_ID_PCM_S16LE},
    {OLD_CODEC_PCM_S16BE, AV_CODEC_ID_PCM_S16BE},
    {OLD_CODEC_PCM_U16LE, AV_CODEC_ID_PCM_U16LE},
    {OLD_CODEC_PCM_U16BE, AV_CODEC_ID_PCM_U16BE},
    {OLD_CODEC_MP2, AV_CODEC_ID_MP2},
    {OLD_CODEC_MP3, AV_CODEC_ID_MP3},
};

// An unknown number gives AV_CODEC_ID_NONE, which ffmpegdrv_start_recording takes as "keep the
// muxer's own default codec".
AVCodecID codec_from_setting(int old_id)
{
    for (const CodecMap &row : codec_map) {
        if (row.old_id == old_id) {
            return row.id;
        }
    }
    return AV_CODEC_ID_NONE;
}

// Matters only for the size of the input buffer, in open_audio_codec, when the encoder names no
// frame size of its own.
bool is_pcm16(AVCodecID id)
{
    return id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S16BE || id == AV_CODEC_ID_PCM_U16LE
           || id == AV_CODEC_ID_PCM_U16BE;
}

} // namespace

// A null audio list means the audio codec setting is ignored and the muxer's default is used. A
// null video list makes the format sound-only. The row with the null name stops the search in
// set_format.
const FfmpegdrvFormat ffmpegdrv_formats[] = {
    {"avi", avi_audio_codecs, avi_video_codecs},
    {"wav", nullptr, nullptr},
    {"mp3", nullptr, nullptr},
    {"mp2", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

namespace {

constexpr int PAD = 16; // the encoders' macroblock size

// The entry points are valid only while lib_loaded is 1; before that they may be null, so nothing
// may be called through lib without that check or an object that lib itself made.
FfmpegLibrary lib;
int lib_loaded;

// --- settings

char *format_name;
// The row of ffmpegdrv_formats that matches format_name, or null. With null, a recording takes
// both codecs from whatever muxer ffmpeg guesses for the name.
const FfmpegdrvFormat *format_row;
int audio_bitrate;
int video_bitrate;
int audio_codec_setting;
int video_codec_setting;

int set_format(const char *value, void *param)
{
    (void)param;
    // Copied before the old string is freed, so value may be format_name itself.
    char *copy = str_dup(value ? value : "");
    mem_free(format_name);
    format_name = copy;
    format_row = nullptr;
    for (const FfmpegdrvFormat *row = ffmpegdrv_formats; row->name != nullptr; row++) {
        if (strcmp(row->name, format_name) == 0) {
            format_row = row;
            return 0;
        }
    }
    // No row matched: format_row stays null, and the codec settings then play no part in a
    // recording.
    return -1;
}

int set_audio_bitrate(int value, void *param)
{
    (void)param;
    // A rate out of range is replaced, not refused: 128000 is kept, 128001 and 8000 both become
    // 64000. The caller sees success either way.
    audio_bitrate = (value < 16000 || value > 128000) ? 64000 : value;
    return 0;
}

int set_video_bitrate(int value, void *param)
{
    (void)param;
    // Same scheme as for the sound: 50000 becomes 800000, while 100000 and 10000000 are both kept.
    video_bitrate = (value < 100000 || value > 10000000) ? 800000 : value;
    return 0;
}

int set_audio_codec(int value, void *param)
{
    (void)param;
    // Any number is stored. It is checked against codec_map and the loaded library when a
    // recording starts, so a change during a recording has no effect on that recording.
    audio_codec_setting = value;
    return 0;
}

int set_video_codec(int value, void *param)
{
    (void)param;
    video_codec_setting = value;
    return 0;
}

const ResourceStringDecl string_resources[] = {
    {"FFMPEGFormat", "avi", RES_EVENT_NONE, nullptr, &format_name, set_format, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

// The default bitrates equal the fallbacks in the setters; change them together.
const ResourceIntDecl int_resources[] = {
    {"FFMPEGAudioBitrate", 64000, RES_EVENT_NONE, 0, &audio_bitrate, set_audio_bitrate, nullptr},
    {"FFMPEGVideoBitrate", 800000, RES_EVENT_NONE, 0, &video_bitrate, set_video_bitrate, nullptr},
    {"FFMPEGAudioCodec", OLD_CODEC_MP3, RES_EVENT_NONE, 0, &audio_codec_setting, set_audio_codec, nullptr},
    {"FFMPEGVideoCodec", OLD_CODEC_MPEG4, RES_EVENT_NONE, 0, &video_codec_setting, set_video_codec, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

// The options go through the resources, so the range checks of the setters apply to them too.
const CmdlineOption cmdline_options[] = {
    {"-ffmpegaudiobitrate", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "FFMPEGAudioBitrate", 0,
     TEXT_KBD_VALUE_PARAM, TEXT_FFMPEG_AUDIO_BITRATE},
    {"-ffmpegvideobitrate", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "FFMPEGVideoBitrate", 0,
     TEXT_KBD_VALUE_PARAM, TEXT_FFMPEG_VIDEO_BITRATE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

// --- recording state

const AVOutputFormat *output_format;
// Non-null from a successful start until release_all, and so the test for "a recording exists". It
// does not mean that the file is open yet; file_open says that.
AVFormatContext *format_context;
char *output_name;
// What the current recording uses, fixed at its start. AV_CODEC_ID_NONE means that the stream is
// not made at all.
AVCodecID video_codec_id;
AVCodecID audio_codec_id;

// Both stream pointers are borrowed: format_context owns the streams and frees them, so they are
// only ever set to null here.
AVStream *video_stream;
AVCodecContext *video_context;
const AVCodec *video_codec;
AVFrame *picture;     // in the codec's pixel format
AVFrame *rgb_picture; // packed RGB, when the codec takes another format
SwsContext *scaler;
uint8_t *line_buffer; // one screenshot line as RGB
size_t line_buffer_size;

AVStream *audio_stream;
AVCodecContext *audio_context;
const AVCodec *audio_codec;
AVFrame *audio_frame;
int audio_frame_samples; // per channel, what one frame holds
SwrContext *resampler;   // interleaved 16 bit to the codec's sample format
// Handed to the sound device by address. The device fills buffer with interleaved samples, and
// buffer_position counts single samples over all channels, not samples per channel.
FfmpegdrvAudioInput audio_input;
int audio_channels;
int audio_rate;

AVPacket *packet;

// "Prepared" means that the side has been decided, even if the decision is to have no stream.
// open_output waits for both flags, so each must be set on the paths that end without a stream
// too.
int video_prepared;
int audio_prepared;
int video_codec_open;
int audio_codec_open;
int file_open;
int padded_width;
int padded_height;
// Seconds written so far on each side; ffmpegdrv_record_frame compares them to keep the picture
// from running ahead of the sound.
double video_time;
double audio_time;
// Running timestamps in units of each encoder's time base: frames for the video, samples per
// channel for the sound.
int64_t video_frames;
int64_t audio_samples;

void show_error_with_name(int text_id, const char *name)
{
    // The name goes in by text replacement, not as a printf argument; a null name becomes an empty
    // string.
    char *text = str_replace_all(translate_text(text_id), "%s", name ? name : "");
    ui_show_error_text(text);
    mem_free(text);
}

// Everything of a recording freed and forgotten; the file must be finished
// before.
void release_all(void)
{
    // The null checks are needed even where ffmpeg itself would accept null:
    // ffmpegdrv_start_recording calls this before it looks at lib_loaded, when the entry points
    // may still be null.
    if (video_context != nullptr) {
        lib.p_avcodec_free_context(&video_context);
    }
    if (picture != nullptr) {
        lib.p_av_frame_free(&picture);
    }
    if (rgb_picture != nullptr) {
        lib.p_av_frame_free(&rgb_picture);
    }
    // Unlike the other free functions used here, sws_freeContext gets the pointer and not its
    // address, so it cannot clear the variable itself.
    if (scaler != nullptr) {
        lib.p_sws_freeContext(scaler);
        scaler = nullptr;
    }
    mem_free(line_buffer);
    line_buffer = nullptr;
    line_buffer_size = 0;

    if (audio_context != nullptr) {
        lib.p_avcodec_free_context(&audio_context);
    }
    if (audio_frame != nullptr) {
        lib.p_av_frame_free(&audio_frame);
    }
    if (resampler != nullptr) {
        lib.p_swr_free(&resampler);
    }
    // The sound device may still hold the address of audio_input, so the record is emptied and not
    // left with a pointer to freed memory.
    mem_free(audio_input.buffer);
    audio_input.buffer = nullptr;
    audio_input.buffer_samples = 0;
    audio_input.buffer_position = 0;

    if (packet != nullptr) {
        lib.p_av_packet_free(&packet);
    }
    // The file must be closed while format_context and output_format are both still set. After a
    // normal stop, pb is already null and the close is skipped.
    if (format_context != nullptr) {
        if (format_context->pb != nullptr && output_format != nullptr
            && !(output_format->flags & AVFMT_NOFILE)) {
            lib.p_avio_closep(&format_context->pb);
        }
        lib.p_avformat_free_context(format_context); // with its streams
        format_context = nullptr;
    }
    mem_free(output_name);
    output_name = nullptr;
    output_format = nullptr;
    video_stream = nullptr;
    audio_stream = nullptr;
    video_codec = nullptr;
    audio_codec = nullptr;
    video_prepared = 0;
    audio_prepared = 0;
    video_codec_open = 0;
    audio_codec_open = 0;
    file_open = 0;
}

// Sends frame (null: the end) and writes every packet the encoder gives
// back. A negative result of the encoder is an error, never a packet.
int encode_and_write(AVCodecContext *context, AVStream *stream, AVFrame *frame, const char *what)
{
    // A null frame puts the encoder into draining. If it is draining already it answers
    // AVERROR_EOF, which is no error here.
    int result = lib.p_avcodec_send_frame(context, frame);
    if (result < 0 && !(frame == nullptr && result == AVERROR_EOF)) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Error while encoding %s frame", what);
        return -1;
    }
    // One frame sent may yield no packet, one or several, since encoders hold frames back. EAGAIN
    // means that it wants more input; AVERROR_EOF means that draining is complete. Both end the
    // loop with success.
    for (;;) {
        result = lib.p_avcodec_receive_packet(context, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return 0;
        }
        if (result < 0) {
            log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Error while encoding %s frame", what);
            return -1;
        }
        // The encoder counts in its own time base, the file in the stream's, which the muxer may
        // have changed while writing the header. With 1/50 and 1/1000, timestamp 3 becomes 60.
        // Without this step the playing speed would be wrong.
        lib.p_av_packet_rescale_ts(packet, context->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // the muxer takes the packet's data and leaves it blank
        if (lib.p_av_interleaved_write_frame(format_context, packet) < 0) {
            if (stream == audio_stream) {
                log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv_encode_audio: Error while writing audio frame");
            } else {
                log_error(LOG_CHANNEL_DEFAULT, "Error while writing video frame");
            }
            lib.p_av_packet_unref(packet);
            return -1;
        }
    }
}

// The caller owns the frame. On failure nothing is left allocated and the result is null.
AVFrame *alloc_picture(AVPixelFormat format, int width, int height)
{
    AVFrame *frame = lib.p_av_frame_alloc();
    if (frame == nullptr) {
        return nullptr;
    }
    // Format and size must be set before av_frame_get_buffer, which works out the planes and line
    // sizes from them.
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (lib.p_av_frame_get_buffer(frame, 0) < 0) {
        lib.p_av_frame_free(&frame);
        return nullptr;
    }
    return frame;
}

// On failure, whatever was already made stays in the globals; open_output then calls
// stop_after_failure, which frees it.
int open_video_codec(void)
{
    if (video_codec == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: video codec not found");
        return -1;
    }
    if (lib.p_avcodec_open2(video_context, video_codec, nullptr) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: could not open video codec");
        return -1;
    }
    video_codec_open = 1;
    // Only after the codec is opened: opening fills in data such as the codec's global header, and
    // the muxer reads codecpar when it writes the file header.
    if (lib.p_avcodec_parameters_from_context(video_stream->codecpar, video_context) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: could not open video codec");
        return -1;
    }
    picture = alloc_picture(video_context->pix_fmt, padded_width, padded_height);
    if (picture == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: could not allocate picture");
        return -1;
    }
    AVFrame *rgb = picture;
    // Screenshots arrive as RGB. A codec that takes RGB24 is drawn into directly; for another
    // format, such as the YUV420P that create_video_stream asks for, the drawing goes to
    // rgb_picture and the scaler converts it. Both sizes are equal, so only the pixel format
    // changes.
    if (video_context->pix_fmt != AV_PIX_FMT_RGB24) {
        rgb_picture = alloc_picture(AV_PIX_FMT_RGB24, padded_width, padded_height);
        scaler = lib.p_sws_getContext(padded_width, padded_height, AV_PIX_FMT_RGB24, padded_width,
                                      padded_height, video_context->pix_fmt, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr);
        if (rgb_picture == nullptr || scaler == nullptr) {
            log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: could not allocate temporary picture");
            return -1;
        }
        rgb = rgb_picture;
    }
    // the margins around the centred screen stay black
    for (int y = 0; y < padded_height; y++) {
        // Cleared line by line because linesize may be larger than the 3 * padded_width bytes in
        // use.
        memset(rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0], 0,
               static_cast<size_t>(padded_width) * 3);
    }
    return 0;
}

int open_audio_codec(void)
{
    if (audio_codec == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: audio codec not found");
        return -1;
    }
    if (lib.p_avcodec_open2(audio_context, audio_codec, nullptr) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: could not open audio codec");
        return -1;
    }
    audio_codec_open = 1;
    if (lib.p_avcodec_parameters_from_context(audio_stream->codecpar, audio_context) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: could not open audio codec");
        return -1;
    }
    int samples;
    // The input buffer holds exactly one encoder frame. A frame_size of 1152 in stereo gives 2304
    // samples. Without a fixed size, the buffer is 5000 or 10000 samples, cut to whole groups of
    // channels: 5000 with 3 channels becomes 4998, or 1666 per channel.
    if (audio_context->frame_size > 1) {
        samples = audio_context->frame_size * audio_channels;
    } else {
        samples = is_pcm16(audio_codec_id) ? 5000 : 10000;
        samples -= samples % audio_channels;
    }
    audio_frame_samples = samples / audio_channels;

    audio_frame = lib.p_av_frame_alloc();
    if (audio_frame == nullptr) {
        return -1;
    }
    // Format, sample count and channel layout have to be in place before av_frame_get_buffer,
    // which sizes the sample planes by them.
    audio_frame->format = audio_context->sample_fmt;
    audio_frame->sample_rate = audio_rate;
    audio_frame->nb_samples = audio_frame_samples;
    lib.p_av_channel_layout_default(&audio_frame->ch_layout, audio_channels);
    if (lib.p_av_frame_get_buffer(audio_frame, 0) < 0) {
        return -1;
    }
    // Rate and layout are the same on both sides, so the resampler only changes the sample format,
    // for instance from interleaved 16 bit to planar float. Encoders that take S16 need none, and
    // write_audio_frame then copies directly.
    if (audio_context->sample_fmt != AV_SAMPLE_FMT_S16) {
        if (lib.p_swr_alloc_set_opts2(&resampler, &audio_context->ch_layout, audio_context->sample_fmt,
                                      audio_rate, &audio_context->ch_layout, AV_SAMPLE_FMT_S16,
                                      audio_rate, 0, nullptr)
                < 0
            || lib.p_swr_init(resampler) < 0) {
            return -1;
        }
    }
    // The buffer appears only now, once the encoder's frame size is known. Until then the sound
    // device sees a null buffer with 0 samples.
    audio_input.buffer = static_cast<short *>(mem_alloc_zeroed(static_cast<size_t>(samples), sizeof(short)));
    audio_input.buffer_samples = samples;
    audio_input.buffer_position = 0;
    return 0;
}

void stop_after_failure(void)
{
    // Released first, so that a late call from the sound device finds no stream:
    // ffmpegdrv_encode_audio then drops its samples.
    release_all();
    resources_set_string("SoundRecordDeviceName", "");
    screenshot_stop_recording();
}

// Opens codecs and file once both streams are known; 0 or -1.
int open_output(void)
{
    // Called from several places, whichever side is ready last. The result 0 also covers "still
    // waiting for the other side" and "already open", so callers must look at file_open to know
    // whether the file can be written.
    if (!video_prepared || !audio_prepared || file_open) {
        return 0;
    }
    if (format_context == nullptr) {
        return -1;
    }
    // Both codecs are opened before the file, because the header written below describes streams
    // whose parameters come from the opened codecs.
    if (video_stream != nullptr && open_video_codec() < 0) {
        ui_show_error_text(translate_text(TEXT_FFMPEG_CANNOT_OPEN_VIDEO_STREAM));
        stop_after_failure();
        return -1;
    }
    if (audio_stream != nullptr && open_audio_codec() < 0) {
        ui_show_error_text(translate_text(TEXT_FFMPEG_CANNOT_OPEN_AUDIO_STREAM));
        stop_after_failure();
        return -1;
    }
    lib.p_av_dump_format(format_context, 0, output_name, 1);
    if (!(output_format->flags & AVFMT_NOFILE)) {
        // A plain file and nothing else: the name never selects a network
        // protocol or a pipe.
        char *url = str_concat("file:", output_name, nullptr);
        AVDictionary *options = nullptr;
        lib.p_av_dict_set(&options, "protocol_whitelist", "file", 0);
        int result = lib.p_avio_open2(&format_context->pb, url, AVIO_FLAG_WRITE, nullptr, &options);
        // avio_open2 leaves the options it did not use in the dictionary, so it is freed whatever
        // the result.
        lib.p_av_dict_free(&options);
        mem_free(url);
        if (result < 0) {
            show_error_with_name(TEXT_FFMPEG_CANNOT_OPEN_S, output_name);
            stop_after_failure();
            return -1;
        }
    }
    // From here the muxer may have set its own time bases in the streams, which is why
    // encode_and_write reads stream->time_base for each packet.
    if (lib.p_avformat_write_header(format_context, nullptr) < 0) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Cannot write the header of %s", output_name);
        show_error_with_name(TEXT_FFMPEG_CANNOT_OPEN_S, output_name);
        stop_after_failure();
        return -1;
    }
    log_message(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Initialized file successfully");
    // Set only after the header is written: ffmpegdrv_stop_recording writes the tail and the
    // trailer on the strength of this flag, and a trailer must follow a header.
    file_open = 1;
    return 0;
}

void create_video_stream(const Screenshot *screenshot)
{
    // Set before the early returns, so that a recording without video does not keep open_output
    // waiting.
    video_prepared = 1;
    if (video_codec_id == AV_CODEC_ID_NONE) {
        return;
    }
    video_stream = lib.p_avformat_new_stream(format_context, nullptr);
    if (video_stream == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Could not alloc video stream\n");
        return;
    }
    // A null codec is not handled here. The context is still allocated, and open_video_codec later
    // reports the missing codec and ends the recording.
    video_codec = lib.p_avcodec_find_encoder(video_codec_id);
    video_context = lib.p_avcodec_alloc_context3(video_codec);
    if (video_context == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Could not alloc video stream\n");
        video_stream = nullptr; // freed with the context
        return;
    }
    // Whole macroblocks: the chip's screen width rounded up (a 402-pixel
    // screen gives 416, its 400-pixel picture centred with 8 blank columns
    // on each side), and the picture's lines rounded up.
    unsigned int screen_width = screenshot->max_width > screenshot->width ? screenshot->max_width
                                                                          : screenshot->width;
    // Rounds up to a multiple of 16 by integer division. For the height, 247 lines give 262 / 16 =
    // 16 blocks, so 256; 256 lines give 271 / 16 = 16 and stay 256.
    padded_width = static_cast<int>((screen_width + PAD - 1) / PAD * PAD);
    padded_height = static_cast<int>((screenshot->height + PAD - 1) / PAD * PAD);
    // Rounded to whole frames per second, since the time base is 1/rate: 50.12 becomes 50 and
    // 59.83 becomes 60. A frequency that makes no sense falls back to 50, which also keeps zero
    // out of the time base.
    int rate = static_cast<int>(vsync_get_refresh_frequency() + 0.5);
    if (rate <= 0 || rate > 1000) {
        rate = 50;
    }
    // All of these fields must be set before avcodec_open2 runs in open_video_codec; the encoder
    // takes its configuration from them at that point.
    video_context->codec_id = video_codec_id;
    video_context->codec_type = AVMEDIA_TYPE_VIDEO;
    video_context->bit_rate = video_bitrate;
    video_context->width = padded_width;
    video_context->height = padded_height;
    video_context->time_base = AVRational{1, rate};
    video_context->framerate = AVRational{rate, 1};
    video_context->gop_size = 12;
    video_context->pix_fmt = AV_PIX_FMT_YUV420P;
    if (video_codec_id == AV_CODEC_ID_FFV1) {
        video_context->strict_std_compliance = -1;
    }
    // Some containers keep the codec's headers once in the file header and not in the stream. The
    // encoder has to know this before it is opened. The audio side does the same.
    if (output_format->flags & AVFMT_GLOBALHEADER) {
        video_context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    video_stream->time_base = video_context->time_base;
    video_time = 0;
    video_frames = 0;
}

// The screenshot centred in the padded picture, then encoded.
int write_video_frame(Screenshot *screenshot)
{
    AVFrame *rgb = rgb_picture ? rgb_picture : picture;
    // The encoder may still hold a reference to the last picture. This gives picture a buffer of
    // its own if so, and the new image does not overwrite a frame still being encoded. rgb_picture
    // is never sent to an encoder and needs no such step.
    if (lib.p_av_frame_make_writable(picture) < 0) {
        return -1;
    }
    // Sized by the screenshot's full width, not the clipped one, because a whole line is converted
    // before the part that fits is copied.
    size_t needed = 3 * static_cast<size_t>(screenshot->width);
    if (needed > line_buffer_size) {
        line_buffer = static_cast<uint8_t *>(mem_resize(line_buffer, needed));
        line_buffer_size = needed;
    }
    // The padded size is fixed when the recording starts, so a screenshot that is larger by now is
    // cut at the right and bottom.
    unsigned int width = screenshot->width < static_cast<unsigned int>(padded_width) ? screenshot->width
                                                                                     : padded_width;
    unsigned int height = screenshot->height < static_cast<unsigned int>(padded_height) ? screenshot->height
                                                                                        : padded_height;
    // For odd margins the extra line or column falls at the bottom or right: 247 lines in 256
    // leave 9, so 4 above and 5 below.
    unsigned int left = (padded_width - width) / 2;
    unsigned int top = (padded_height - height) / 2;
    for (unsigned int y = 0; y < height; y++) {
        screenshot->convert_line(screenshot, line_buffer, y, SCREENSHOT_MODE_RGB24);
        uint8_t *target = rgb->data[0] + static_cast<ptrdiff_t>(top + y) * rgb->linesize[0] + 3 * left;
        memcpy(target, line_buffer, 3 * static_cast<size_t>(width));
    }
    if (rgb_picture != nullptr) {
        // The whole padded picture is converted, margins included, so they are black in the
        // codec's format as well.
        lib.p_sws_scale(scaler, rgb_picture->data, rgb_picture->linesize, 0, padded_height, picture->data,
                        picture->linesize);
    }
    // Only frames really written are counted, so frames skipped by ffmpegdrv_record_frame leave no
    // gap in the timestamps.
    picture->pts = video_frames++;
    if (encode_and_write(video_context, video_stream, picture, "video") < 0) {
        return -1;
    }
    // The time at which the last written frame ends: 50 frames at a time base of 1/50 make 1.0.
    video_time = static_cast<double>(video_frames) * video_context->time_base.num / video_context->time_base.den;
    return 0;
}

// frames samples per channel of audio_input's buffer.
int write_audio_frame(int frames)
{
    // The full count goes back in before av_frame_make_writable, because a fresh buffer is sized
    // by nb_samples. After a short frame, it would otherwise be too small for the next full one.
    // The real count follows below; it must not exceed audio_frame_samples.
    audio_frame->nb_samples = audio_frame_samples;
    if (lib.p_av_frame_make_writable(audio_frame) < 0) {
        return -1;
    }
    audio_frame->nb_samples = frames;
    if (resampler != nullptr) {
        // Interleaved input is a single plane, so one pointer is enough; the output may use one
        // plane per channel. With equal rates, the output needs room for just as many samples as
        // go in.
        const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(audio_input.buffer)};
        if (lib.p_swr_convert(resampler, audio_frame->data, frames, in, frames) < 0) {
            return -1;
        }
    } else {
        memcpy(audio_frame->data[0], audio_input.buffer, static_cast<size_t>(frames) * audio_channels * 2);
    }
    // The time base is 1/sample rate, so the timestamp is simply the number of samples per channel
    // before this frame.
    audio_frame->pts = audio_samples;
    audio_samples += frames;
    int result = encode_and_write(audio_context, audio_stream, audio_frame, "audio");
    audio_time = static_cast<double>(audio_samples) / audio_rate;
    return result;
}

// What the input buffer holds at the end. Encoders that take only whole
// frames get the rest padded with silence.
int write_audio_tail(void)
{
    // From samples over all channels to samples per channel.
    int frames = audio_input.buffer_position / audio_channels;
    audio_input.buffer_position = 0;
    if (frames <= 0) {
        return 0;
    }
    unsigned int caps = audio_codec->capabilities;
    // An encoder with a fixed frame size that accepts neither a short last frame nor varying sizes
    // must get a full one. With 200 of 1152 stereo samples in the buffer, the remaining 952 * 2 *
    // 2 = 3808 bytes are zeroed and 1152 are sent.
    if (audio_context->frame_size > 1
        && !(caps & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))) {
        memset(audio_input.buffer + static_cast<size_t>(frames) * audio_channels, 0,
               static_cast<size_t>(audio_frame_samples - frames) * audio_channels * sizeof(short));
        frames = audio_frame_samples;
    }
    return write_audio_frame(frames);
}

int ffmpegdrv_start_recording(Screenshot *screenshot, const char *file_name)
{
    // Clears what an earlier attempt left in the globals, so the code below may assume that they
    // are all null or zero.
    release_all();
    if (!lib_loaded || screenshot == nullptr || file_name == nullptr || *file_name == '\0') {
        return -1;
    }
    // A name that ffmpeg does not know falls back to the "mpeg" muxer.
    output_format = lib.p_av_guess_format(format_name ? format_name : "", nullptr, nullptr);
    if (output_format == nullptr) {
        output_format = lib.p_av_guess_format("mpeg", nullptr, nullptr);
    }
    if (output_format == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Cannot find suitable output format");
        return -1;
    }
    // Muxers without a file of their own open their targets themselves, by
    // any protocol the name names.
    if (output_format->flags & AVFMT_NOFILE) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Format %s does not write a file", output_format->name);
        output_format = nullptr;
        return -1;
    }
    // The muxer's own defaults come first. A setting replaces them only if it maps to a codec id
    // and the loaded library has an encoder for it, so an MP3 setting without an MP3 encoder
    // leaves the muxer's default audio codec.
    video_codec_id = output_format->video_codec;
    audio_codec_id = output_format->audio_codec;
    if (format_row != nullptr) {
        if (format_row->audio_codecs != nullptr) {
            AVCodecID id = codec_from_setting(audio_codec_setting);
            if (id != AV_CODEC_ID_NONE && lib.p_avcodec_find_encoder(id) != nullptr) {
                audio_codec_id = id;
            }
        }
        if (format_row->video_codecs != nullptr) {
            AVCodecID id = codec_from_setting(video_codec_setting);
            if (id != AV_CODEC_ID_NONE && lib.p_avcodec_find_encoder(id) != nullptr) {
                video_codec_id = id;
            }
        } else {
            // the sound-only rows: no cover picture or other video stream
            video_codec_id = AV_CODEC_ID_NONE;
        }
    }
    if (lib.p_avformat_alloc_output_context2(&format_context, output_format, nullptr, file_name) < 0
        || format_context == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Cannot find suitable output format");
        format_context = nullptr;
        output_format = nullptr;
        return -1;
    }
    // files only, also for what a muxer opens on its own
    format_context->protocol_whitelist = lib.p_av_strdup("file");
    // A copy, since open_output needs the name later, possibly after this call has returned.
    output_name = str_dup(file_name);
    packet = lib.p_av_packet_alloc();
    if (packet == nullptr) {
        release_all();
        return -1;
    }

    // Before the sound device is selected: the device's call to ffmpegdrv_create_audio_stream ends
    // in open_output, which can open the file at once only if the video side is already decided.
    create_video_stream(screenshot);

    if (resources_set_string("SoundRecordDeviceName", "ffmpegaudio") < 0) {
        // No sound system to open the audio side: a film without sound.
        log_message(LOG_CHANNEL_DEFAULT, "ffmpegdrv: No sound recording device, recording video only");
        // Marks the audio side as decided without a stream; otherwise open_output would wait for
        // it for ever.
        audio_prepared = 1;
        return open_output();
    }
    resources_set_int("Sound", 1);
    return 0;
}

int ffmpegdrv_record_frame(Screenshot *screenshot)
{
    if (format_context == nullptr) {
        return 0;
    }
    // Covers the case where both sides are decided but nobody opened the file.
    // ffmpegdrv_create_audio_stream returns without calling open_output when there is no audio
    // codec, and the first frame then opens it here.
    if (video_prepared && audio_prepared && !file_open && open_output() < 0) {
        return -1;
    }
    if (video_stream == nullptr || !file_open || screenshot == nullptr) {
        return 0;
    }
    // wait for the sound to catch up
    if (audio_stream != nullptr && video_time > audio_time) {
        return 0;
    }
    return write_video_frame(screenshot);
}

// The driver works on whole frames in ffmpegdrv_record_frame, so there is nothing to do per line.
int ffmpegdrv_write_line(Screenshot *screenshot)
{
    (void)screenshot;
    return 0;
}

int ffmpegdrv_stop_recording(Screenshot *screenshot)
{
    (void)screenshot;
    int result = 0;
    // The order is fixed: the buffered sound, then both encoders drained, then the trailer, then
    // the close. A failed step is remembered in result but does not stop the later ones, so the
    // file is still finished as far as possible. If the file was never opened, only the cleanup
    // remains.
    if (file_open) {
        // the rest of the sound, then whatever the encoders still hold
        if (audio_stream != nullptr && audio_codec_open && write_audio_tail() < 0) {
            result = -1;
        }
        if (video_stream != nullptr && video_codec_open
            && encode_and_write(video_context, video_stream, nullptr, "video") < 0) {
            result = -1;
        }
        if (audio_stream != nullptr && audio_codec_open
            && encode_and_write(audio_context, audio_stream, nullptr, "audio") < 0) {
            result = -1;
        }
        if (lib.p_av_write_trailer(format_context) < 0) {
            result = -1;
        }
        // Closing writes out what is still buffered, so an error such as a full disk may show up
        // only here. It also sets pb to null, and release_all does not close it again.
        if (!(output_format->flags & AVFMT_NOFILE) && lib.p_avio_closep(&format_context->pb) < 0) {
            result = -1;
        }
    }
    release_all();
    log_message(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Closed successfully");
    // After the release, so that anything the device still delivers while it is being closed meets
    // no stream and is dropped.
    resources_set_string("SoundRecordDeviceName", "");
    return result;
}

GfxoutputDriver ffmpeg_driver = {
    "FFMPEG", "FFMPEG", nullptr, nullptr, ffmpegdrv_stop_recording, ffmpegdrv_write_line,
    ffmpegdrv_start_recording, ffmpegdrv_record_frame,
};

} // namespace

int ffmpegdrv_create_audio_stream(int sample_rate, int channels, FfmpegdrvAudioInput **input)
{
    // Null is the answer on the paths that end without an audio stream; the caller must be ready
    // for that even when the result is 0.
    if (input != nullptr) {
        *input = nullptr;
    }
    if (format_context == nullptr || output_format == nullptr) {
        return -1;
    }
    // The new sample rate and channel count are ignored here, because the stream and its encoder
    // were set up with the first ones.
    if (audio_stream != nullptr || file_open) {
        // the device opened again: the stream stays as it is
        if (input != nullptr && audio_stream != nullptr) {
            *input = &audio_input;
        }
        return 0;
    }
    // Set before the returns below, for the same reason as in create_video_stream: a side without
    // a stream must not hold up the file.
    audio_prepared = 1;
    if (audio_codec_id == AV_CODEC_ID_NONE) {
        return 0;
    }
    if (sample_rate <= 0 || channels < 1 || channels > 8) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Could not alloc audio stream\n");
        return open_output();
    }
    audio_input.buffer = nullptr;
    audio_input.buffer_samples = 0;
    audio_input.buffer_position = 0;
    audio_stream = lib.p_avformat_new_stream(format_context, nullptr);
    if (audio_stream == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Could not alloc audio stream\n");
        return open_output();
    }
    audio_codec = lib.p_avcodec_find_encoder(audio_codec_id);
    audio_context = lib.p_avcodec_alloc_context3(audio_codec);
    if (audio_context == nullptr) {
        log_error(LOG_CHANNEL_DEFAULT, "ffmpegdrv: Could not alloc audio stream\n");
        audio_stream = nullptr;
        return open_output();
    }
    audio_channels = channels;
    audio_rate = sample_rate;
    audio_context->codec_id = audio_codec_id;
    audio_context->codec_type = AVMEDIA_TYPE_AUDIO;
    audio_context->bit_rate = audio_bitrate;
    audio_context->sample_rate = sample_rate;
    lib.p_av_channel_layout_default(&audio_context->ch_layout, channels);
    audio_context->sample_fmt = AV_SAMPLE_FMT_S16;
    // S16 is what the sound device delivers, so it is preferred wherever it stands in the
    // encoder's list; otherwise the first entry is taken and open_audio_codec sets up a resampler.
    // With a list of FLTP and S16P the choice is FLTP, since planar S16P is a different format
    // from S16.
    if (audio_codec != nullptr && audio_codec->sample_fmts != nullptr) {
        audio_context->sample_fmt = audio_codec->sample_fmts[0];
        for (const AVSampleFormat *f = audio_codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; f++) {
            if (*f == AV_SAMPLE_FMT_S16) {
                audio_context->sample_fmt = AV_SAMPLE_FMT_S16;
                break;
            }
        }
    }
    audio_context->time_base = AVRational{1, sample_rate};
    if (output_format->flags & AVFMT_GLOBALHEADER) {
        audio_context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    audio_stream->time_base = audio_context->time_base;
    audio_time = 0;
    audio_samples = 0;
    // The address goes out before open_output, which allocates the buffer behind it or waits for
    // the video side. audio_input is static, so the pointer stays valid after a failure too, when
    // the record is merely empty.
    if (input != nullptr) {
        *input = &audio_input;
    }
    return open_output();
}

int ffmpegdrv_encode_audio(FfmpegdrvAudioInput *input)
{
    if (input == nullptr) {
        return -1;
    }
    // Sound that arrives before the file is open, or after it is closed, is dropped. The position
    // still goes back to 0, so the device can go on filling its buffer.
    if (input != &audio_input || audio_stream == nullptr || !file_open || !audio_codec_open) {
        input->buffer_position = 0;
        return 0;
    }
    // Limits the count to one buffer, which is exactly what audio_frame has room for.
    int position = input->buffer_position;
    if (position > input->buffer_samples) {
        position = input->buffer_samples;
    }
    input->buffer_position = 0;
    // Only whole groups of channels are written: 2305 stereo samples give 1152 per channel and the
    // odd one is dropped.
    int frames = position / audio_channels;
    if (frames <= 0) {
        return 0;
    }
    return write_audio_frame(frames);
}

int ffmpegdrv_resources_init(void)
{
    if (resources_register_string(string_resources) < 0) {
        return -1;
    }
    return resources_register_int(int_resources);
}

int ffmpegdrv_cmdline_options_init(void) { return cmdline_register_options(cmdline_options); }

int ffmpegdrv_register(void)
{
    // Missing or unsuitable libraries are no error: the result is 0 and the driver is simply not
    // registered. lib_loaded stays 0, so another call tries again.
    if (!lib_loaded) {
        if (ffmpeglib_load(&lib) < 0) {
            return 0;
        }
        lib_loaded = 1;
    }
    return gfxoutput_register_driver(&ffmpeg_driver);
}

void ffmpegdrv_shutdown(void)
{
    // A running recording has to be finished while the libraries are still loaded, since draining,
    // trailer and release all call into them.
    if (lib_loaded && format_context != nullptr) {
        ffmpegdrv_stop_recording(nullptr);
    }
    // also what a failed load left behind
    ffmpeglib_shutdown(&lib);
    lib_loaded = 0;
    mem_free(format_name);
    format_name = nullptr;
    format_row = nullptr;
}
