/* Movies recorded headless and read back with libavformat. */
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/resources.h"
#include "tests/support/testsupport.h"
#include "tests/video/gfxoutput/gfxtest.h"
#include "video/gfxoutput.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

// One entry per stream, in the container's order, so a packet's stream_index picks its entry. The
// packet count comes from reading the file to its end, not from a header.
struct StreamInfo {
    AVMediaType type;
    AVCodecID codec;
    int width, height;
    int sample_rate, channels;
    int packets;
    int64_t samples; // audio: the packets' durations in samples
};

// Opens the movie, copies the stream parameters, then counts packets by demuxing to the end. A
// file that cannot be opened is a test failure and gives an empty list, so callers assert the size
// before they index it.
std::vector<StreamInfo> read_movie(const std::string &path)
{
    std::vector<StreamInfo> streams;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "libavformat cannot open " << path;
        return streams;
    }
    EXPECT_GE(avformat_find_stream_info(input, nullptr), 0);
    for (unsigned int i = 0; i < input->nb_streams; i++) {
        const AVCodecParameters *p = input->streams[i]->codecpar;
        streams.push_back({p->codec_type, p->codec_id, p->width, p->height, p->sample_rate,
                           p->ch_layout.nb_channels, 0, 0});
    }
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        // libavformat may add streams while packets are read, and those have no entry in the list.
        if (packet->stream_index >= 0 && static_cast<size_t>(packet->stream_index) < streams.size()) {
            StreamInfo &s = streams[packet->stream_index];
            s.packets++;
            AVRational tb = input->streams[packet->stream_index]->time_base;
            if (s.type == AVMEDIA_TYPE_AUDIO && packet->duration > 0) {
                s.samples += av_rescale_q(packet->duration, tb, AVRational{1, s.sample_rate});
            }
        }
        // av_read_frame() hands over a reference to the packet's data, which must be dropped
        // before the packet is reused.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return streams;
}

// Luminance of the first frame's pixels in line y, decoded.
std::vector<int> first_frame_luma(const std::string &path, int y)
{
    // Decodes packets of stream 0 until one frame comes out. It assumes that stream 0 is the
    // video, that y lies inside the frame and that plane 0 holds 8-bit luminance, as in planar
    // YUV.
    std::vector<int> luma;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return luma;
    }
    avformat_find_stream_info(input, nullptr);
    const AVCodecParameters *par = input->streams[0]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, par);
    EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool done = false;
    while (!done && av_read_frame(input, packet) >= 0) {
        // A decoder may take a packet without giving a frame yet; avcodec_receive_frame() then
        // fails and the loop feeds the next one.
        if (packet->stream_index == 0 && avcodec_send_packet(context, packet) >= 0
            && avcodec_receive_frame(context, frame) >= 0) {
            for (int x = 0; x < frame->width; x++) {
                luma.push_back(frame->data[0][y * frame->linesize[0] + x]);
            }
            done = true;
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&input);
    return luma;
}

using gfxtest::record_device_name;
using gfxtest::sound_enabled;

// Sets up the settings, the screenshot layer and the output drivers for a test, with movies
// written to a temporary directory. screenshot_save() begins a recording,
// screenshot_record_frame() adds frames and screenshot_stop_recording() finishes the file. With
// sound settings registered, the test also plays the sound device: it calls
// ffmpegdrv_create_audio_stream() after the save and feeds samples between the frames.
class MovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(gfxoutput_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        gfxoutput_open_log();
        screenshot_init();
        screenshot_set_machine_fill(gfxtest::fill);
        gfxoutput_init();
        ASSERT_NE(gfxoutput_find_driver("FFMPEG"), nullptr);
    }
    void TearDown() override
    {
        // Ends a recording that a failed assertion left running, while its driver is still
        // registered.
        screenshot_stop_recording();
        screenshot_set_machine_fill(nullptr);
        gfxoutput_shutdown();
        resources_shutdown();
        gfxtest::free_fake_sound_settings();
    }

    // Makes the recording carry sound: the driver then waits for ffmpegdrv_create_audio_stream()
    // before it creates the file. Call it before screenshot_save(). A failed ASSERT in here leaves
    // this helper, not the test.
    static void register_fake_sound_settings() { ASSERT_EQ(gfxtest::register_fake_sound_settings(), 0); }

    // A moving pattern, so that every frame differs.
    static void draw_frame(gfxtest::Canvas &canvas, unsigned int width, unsigned int lines, int frame)
    {
        // Blocks of 8 x 8 pixels in 16 colours, moving one pixel left per frame: pixel (7, 0) is 0
        // in frame 0 and 1 in frame 1. The canvas needs a 16-colour palette.
        for (unsigned int y = 0; y < lines; y++) {
            for (unsigned int x = 0; x < width; x++) {
                canvas.set(x, y, static_cast<uint8_t>(((x + frame) / 8 + y / 8) % 16));
            }
        }
    }

    // The sound device's part: samples into the input, encoded when full.
    static void feed(FfmpegdrvAudioInput *input, int samples, int &phase)
    {
        // The sample count is of single values over the channels, so stereo needs twice as many.
        // The caller keeps phase, which lets the sawtooth from -15000 to 14700 run on between
        // calls. A remainder that does not fill the buffer stays there for the next call or for
        // the end of the recording.
        for (int i = 0; i < samples; i++) {
            // With a size of 0 the write below would land outside the buffer.
            if (input->buffer_samples == 0) {
                return;
            }
            input->buffer[input->buffer_position++] = static_cast<short>((phase++ % 100) * 300 - 15000);
            if (input->buffer_position == input->buffer_samples) {
                ASSERT_EQ(ffmpegdrv_encode_audio(input), 0);
                ASSERT_EQ(input->buffer_position, 0);
            }
        }
    }

    test::TempDir dir_;
};

TEST_F(MovieTest, VideoOnlyMoviesReopenWithTheirStreamSizeAndFrames)
{
    // The padded sizes are the next multiples of 16: 402 becomes 416, 50 becomes 64, and 272 = 17
    // * 16 stays.
    struct Case {
        int codec_setting;
        AVCodecID codec;
        unsigned int width, lines;
        int padded_width, padded_height;
    };
    const Case cases[] = {
        {13, AV_CODEC_ID_MPEG4, 402, 272, 416, 272},
        {34, AV_CODEC_ID_FFV1, 402, 272, 416, 272},
        {1, AV_CODEC_ID_MPEG1VIDEO, 100, 50, 112, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codec_setting);
        ASSERT_EQ(resources_set_int("FFMPEGVideoCodec", c.codec_setting), 0);
        gfxtest::Canvas canvas(c.width, c.lines, gfxtest::make_palette(16));
        std::string name = dir_.file("movie" + std::to_string(c.codec_setting) + ".avi");
        draw_frame(canvas, c.width, c.lines, 0);
        // Saving with this driver starts the recording but stores no frame: the 50 calls below
        // give exactly 50 packets.
        ASSERT_EQ(screenshot_save("FFMPEG", name.c_str(), canvas.get()), 0);
        for (int frame = 0; frame < 50; frame++) {
            draw_frame(canvas, c.width, c.lines, frame);
            ASSERT_EQ(screenshot_record_frame(), 0);
        }
        // Encoders may hold frames back, so the file is read after the stop, which writes the
        // rest.
        screenshot_stop_recording();
        EXPECT_EQ(screenshot_is_recording(), 0);

        std::vector<StreamInfo> streams = read_movie(name);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(streams[0].codec, c.codec);
        EXPECT_EQ(streams[0].width, c.padded_width);
        EXPECT_EQ(streams[0].height, c.padded_height);
        EXPECT_EQ(streams[0].packets, 50) << "every frame, the last ones included";
    }
}

TEST_F(MovieTest, PictureIsCentredInThePaddedFrame)
{
    ASSERT_EQ(resources_set_int("FFMPEGVideoCodec", 34), 0); // lossless
    Palette *p = palette_create(2, nullptr);
    palette_set_entry(p, 1, 255, 255, 255, 0);
    gfxtest::Canvas canvas(402, 272, p);
    for (unsigned int y = 0; y < 272; y++) {
        for (unsigned int x = 0; x < 402; x++) {
            canvas.set(x, y, 1);
        }
    }
    std::string name = dir_.file("centre.avi");
    ASSERT_EQ(screenshot_save("FFMPEG", name.c_str(), canvas.get()), 0);
    ASSERT_EQ(screenshot_record_frame(), 0);
    screenshot_stop_recording();
    std::vector<int> luma = first_frame_luma(name, 100);
    ASSERT_EQ(luma.size(), 416u);
    // The 402 columns are shown as 400, in columns 8 to 407 of the 416, with 8 blank ones on both
    // sides. Columns 7 and 8, and 407 and 408, pin down the two edges.
    for (int x : {0, 4, 7, 408, 411, 415}) {
        SCOPED_TRACE(x);
        EXPECT_LT(luma[x], 40) << "blank margin";
    }
    for (int x : {8, 12, 200, 407}) {
        SCOPED_TRACE(x);
        EXPECT_GT(luma[x], 200) << "the picture";
    }
}

TEST_F(MovieTest, SoundFromTheRecordingDeviceGoesIntoTheFileWithItsTail)
{
    register_fake_sound_settings();
    struct Case {
        int audio_codec_setting;
        AVCodecID codec;
        int channels;
    };
    const Case cases[] = {{86017, AV_CODEC_ID_MP3, 1}, {86016, AV_CODEC_ID_MP2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.audio_codec_setting);
        // libavcodec may be built without this encoder; the case is then left out.
        if (avcodec_find_encoder(c.codec) == nullptr) {
            continue;
        }
        ASSERT_EQ(resources_set_int("FFMPEGAudioCodec", c.audio_codec_setting), 0);
        gfxtest::Canvas canvas(64, 32, gfxtest::make_palette(16));
        std::string name = dir_.file("sound" + std::to_string(c.audio_codec_setting) + ".avi");
        ASSERT_EQ(screenshot_save("FFMPEG", name.c_str(), canvas.get()), 0);
        EXPECT_STREQ(record_device_name, "ffmpegaudio");
        EXPECT_EQ(sound_enabled, 1);
        // no file until the sound side is known
        EXPECT_EQ(screenshot_record_frame(), 0);
        EXPECT_FALSE(test::path_exists(name));

        FfmpegdrvAudioInput *input = nullptr;
        // The sound device reports its rate and channels here, which is what lets the driver open
        // the file: the path does not exist before this call and does after it.
        ASSERT_EQ(ffmpegdrv_create_audio_stream(44100, c.channels, &input), 0);
        ASSERT_NE(input, nullptr);
        ASSERT_GT(input->buffer_samples, 0);
        EXPECT_EQ(input->buffer_samples % c.channels, 0);
        EXPECT_TRUE(test::path_exists(name));

        int phase = 0;
        const int per_frame = 882 * c.channels; // 44100 Hz at 50 frames
        for (int frame = 0; frame < 50; frame++) {
            feed(input, per_frame, phase);
            draw_frame(canvas, 64, 32, frame);
            ASSERT_EQ(screenshot_record_frame(), 0);
        }
        // With 1152-sample frames, 44100 = 38 * 1152 + 324, so 324 samples per channel are left
        // over. The stop must encode them: 38 packets would cover just 43776 samples, and the
        // check below needs at least 39.
        EXPECT_GT(input->buffer_position, 0) << "a partly filled buffer is left for the end";
        screenshot_stop_recording();
        EXPECT_STREQ(record_device_name, "");

        std::vector<StreamInfo> streams = read_movie(name);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(streams[1].type, AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(streams[1].codec, c.codec);
        EXPECT_EQ(streams[1].sample_rate, 44100);
        EXPECT_EQ(streams[1].channels, c.channels);
        // One picture fewer than recorded is accepted, since frames may be dropped to stay in step
        // with the sound.
        EXPECT_GE(streams[0].packets, 49);
        EXPECT_GE(streams[1].packets * 1152, 44100) << "the whole second of sound, the tail included";
    }
}

TEST_F(MovieTest, VideoAheadOfTheSoundDropsFrames)
{
    register_fake_sound_settings();
    ASSERT_EQ(resources_set_int("FFMPEGAudioCodec", 86016), 0);
    gfxtest::Canvas canvas(64, 32, gfxtest::make_palette(16));
    std::string name = dir_.file("slow.avi");
    ASSERT_EQ(screenshot_save("FFMPEG", name.c_str(), canvas.get()), 0);
    FfmpegdrvAudioInput *input = nullptr;
    ASSERT_EQ(ffmpegdrv_create_audio_stream(44100, 1, &input), 0);
    int phase = 0;
    for (int frame = 0; frame < 50; frame++) {
        // The 50 calls bring 22050 samples, half a second, which is the length of 25 pictures at
        // 50 per second. Recording a surplus frame still returns 0, so the drops show up in the
        // packet count, checked with a margin of 5.
        feed(input, 441, phase); // half the sound a frame needs
        draw_frame(canvas, 64, 32, frame);
        ASSERT_EQ(screenshot_record_frame(), 0);
    }
    screenshot_stop_recording();
    std::vector<StreamInfo> streams = read_movie(name);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_GE(streams[0].packets, 20);
    EXPECT_LE(streams[0].packets, 30);
}

TEST_F(MovieTest, SoundOnlyFormatsIgnoreFrames)
{
    register_fake_sound_settings();
    // This container takes no picture stream, so frames are accepted with 0 and not stored. The
    // 1764 values fed per frame are 882 stereo samples.
    ASSERT_EQ(resources_set_string("FFMPEGFormat", "mp3"), 0);
    gfxtest::Canvas canvas(64, 32, gfxtest::make_palette(16));
    std::string name = dir_.file("tune.mp3");
    ASSERT_EQ(screenshot_save("FFMPEG", name.c_str(), canvas.get()), 0);
    FfmpegdrvAudioInput *input = nullptr;
    ASSERT_EQ(ffmpegdrv_create_audio_stream(44100, 2, &input), 0);
    ASSERT_NE(input, nullptr);
    int phase = 0;
    for (int frame = 0; frame < 25; frame++) {
        feed(input, 1764, phase);
        EXPECT_EQ(screenshot_record_frame(), 0);
    }
    screenshot_stop_recording();
    std::vector<StreamInfo> streams = read_movie(name);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_MP3);
}

TEST_F(MovieTest, TheFileNameNamesAFileAndNothingElse)
{
    gfxtest::Canvas canvas(64, 32, gfxtest::make_palette(16));
    test::ScopedCwd cwd(dir_.path());
    // what ffmpeg would read as a pipe or a network address is a file here
    ASSERT_EQ(mkdir("http:", 0700), 0);
    // A POSIX path treats the double slash in the name as one, so these two directories must exist
    // for the file to be created under its odd name.
    ASSERT_EQ(mkdir("http:/127.0.0.1:9", 0700), 0);
    const char *names[] = {"pipe:1", "http://127.0.0.1:9/x.avi", "movie?.avi"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(screenshot_save("FFMPEG", name, canvas.get()), 0);
        EXPECT_EQ(screenshot_record_frame(), 0);
        screenshot_stop_recording();
        EXPECT_TRUE(test::path_exists(dir_.file(name)));
    }
    EXPECT_TRUE(test::path_exists(dir_.file("http:/127.0.0.1:9/x.avi")));

    // a name that cannot be created: the error box, and the recording ends
    test::DebugCapture capture;
    // No directory matches the first part of this name, so opening it as a plain path fails and
    // the save itself returns -1.
    EXPECT_EQ(screenshot_save("FFMPEG", "tcp://127.0.0.1:9", canvas.get()), -1);
    EXPECT_NE(capture.joined().find("ffmpegdrv: Cannot open tcp://127.0.0.1:9"), std::string::npos)
        << capture.joined();
    EXPECT_EQ(screenshot_is_recording(), 0);

    // muxers that open their targets themselves are refused
    ASSERT_EQ(resources_set_string("FFMPEGFormat", "tee"), -1);
    // Setting the format returned -1 but stored the text, so the save below still meets it. Old
    // messages are cleared so that the search finds the new one.
    capture.clear();
    // The tee muxer would read this name as two outputs split at the bar, so the first part must
    // not appear on disk.
    EXPECT_EQ(screenshot_save("FFMPEG", "a.avi|b.avi", canvas.get()), -1);
    EXPECT_NE(capture.joined().find("does not write a file"), std::string::npos) << capture.joined();
    screenshot_stop_recording();
    EXPECT_FALSE(test::path_exists(dir_.file("a.avi")));
}

TEST_F(MovieTest, UnknownFormatFallsBackAndCodecsComeFromTheTable)
{
    // A format_result of -1 marks a name outside the driver's table, yet the name is stored and
    // the recording still goes ahead. AV_CODEC_ID_NONE as the expected codec means that the codec
    // is not checked.
    struct Case {
        const char *format;
        int format_result;
        int video_codec;
        AVCodecID expected;
    };
    const Case cases[] = {
        {"avi", 0, 1, AV_CODEC_ID_MPEG1VIDEO},
        {"avi", 0, 777, AV_CODEC_ID_MPEG4}, // no such number: the format's own codec
        {"matroska", -1, 34, AV_CODEC_ID_NONE}, // outside the table: the format's own codecs
        {"no-such-format", -1, 13, AV_CODEC_ID_MPEG1VIDEO}, // falls back to "mpeg"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.video_codec);
        EXPECT_EQ(resources_set_string("FFMPEGFormat", c.format), c.format_result);
        const char *stored = nullptr;
        ASSERT_EQ(resources_get_string("FFMPEGFormat", &stored), 0);
        EXPECT_STREQ(stored, c.format) << "the text stays stored";
        ASSERT_EQ(resources_set_int("FFMPEGVideoCodec", c.video_codec), 0);
        gfxtest::Canvas canvas(64, 32, gfxtest::make_palette(16));
        // The name has no extension, so the container must come from the setting.
        std::string name = dir_.file(std::string("f-") + c.format + std::to_string(c.video_codec));
        ASSERT_EQ(screenshot_save("FFMPEG", name.c_str(), canvas.get()), 0);
        for (int frame = 0; frame < 5; frame++) {
            EXPECT_EQ(screenshot_record_frame(), 0);
        }
        screenshot_stop_recording();
        std::vector<StreamInfo> streams = read_movie(name);
        ASSERT_GE(streams.size(), 1u);
        if (c.expected != AV_CODEC_ID_NONE) {
            EXPECT_EQ(streams[0].codec, c.expected);
        }
        EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_VIDEO);
    }
}

TEST_F(MovieTest, SettingsClampAndOptionsSetThem)
{
    // A bitrate outside its range is replaced by the factory value, not by the nearest limit:
    // audio 128001 gives 64000 and video 99999 gives 800000. The ranges, ends included, are 16000
    // to 128000 and 100000 to 10000000. Codec numbers are stored unchecked, and setting returns 0
    // in these cases too.
    struct Case {
        const char *name;
        int value;
        int read_back;
    };
    const Case cases[] = {
        {"FFMPEGAudioBitrate", 200000, 64000},  {"FFMPEGAudioBitrate", 15999, 64000},
        {"FFMPEGAudioBitrate", 16000, 16000},   {"FFMPEGAudioBitrate", 128000, 128000},
        {"FFMPEGAudioBitrate", 128001, 64000},  {"FFMPEGVideoBitrate", 50000, 800000},
        {"FFMPEGVideoBitrate", 99999, 800000},  {"FFMPEGVideoBitrate", 100000, 100000},
        {"FFMPEGVideoBitrate", 10000000, 10000000}, {"FFMPEGVideoBitrate", 10000001, 800000},
        {"FFMPEGVideoBitrate", -5, 800000},     {"FFMPEGAudioCodec", 12345, 12345},
        {"FFMPEGVideoCodec", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
        EXPECT_EQ(resources_set_int(c.name, c.value), 0);
        int value = 0;
        ASSERT_EQ(resources_get_int(c.name, &value), 0);
        EXPECT_EQ(value, c.read_back);
    }
    ASSERT_EQ(resources_set_defaults(), 0);
    struct Factory {
        const char *name;
        int value;
    };
    for (const Factory &f : {Factory{"FFMPEGAudioBitrate", 64000}, Factory{"FFMPEGVideoBitrate", 800000},
                             Factory{"FFMPEGAudioCodec", 86017}, Factory{"FFMPEGVideoCodec", 13}}) {
        int value = 0;
        ASSERT_EQ(resources_get_int(f.name, &value), 0);
        EXPECT_EQ(value, f.value) << f.name;
    }
    const char *format = nullptr;
    ASSERT_EQ(resources_get_string("FFMPEGFormat", &format), 0);
    EXPECT_STREQ(format, "avi");

    ASSERT_EQ(cmdline_init(), 0);
    // The options are registered between cmdline_init() and the parse, which would not know them
    // otherwise.
    ASSERT_EQ(gfxoutput_cmdline_options_init(), 0);
    char arg0[] = "nubo", arg1[] = "-ffmpegaudiobitrate", arg2[] = "32000", arg3[] = "-ffmpegvideobitrate",
         arg4[] = "5";
    char *argv[] = {arg0, arg1, arg2, arg3, arg4, nullptr};
    int argc = 5;
    EXPECT_EQ(cmdline_parse(&argc, argv), 0);
    int value = 0;
    resources_get_int("FFMPEGAudioBitrate", &value);
    EXPECT_EQ(value, 32000);
    // The option's 5 meets the same range check as the setting, so the parse succeeds and the
    // factory value is stored.
    resources_get_int("FFMPEGVideoBitrate", &value);
    EXPECT_EQ(value, 800000);
    cmdline_shutdown();

    // the format table the movie dialog lists
    ASSERT_STREQ(ffmpegdrv_formats[0].name, "avi");
    // The format table and its codec lists end at an entry with a null name, where code that walks
    // them must stop. The mp2 entry has no audio list at all, so the list pointer must be tested
    // before it is walked.
    EXPECT_EQ(ffmpegdrv_formats[0].audio_codecs[1].id, 86017);
    EXPECT_STREQ(ffmpegdrv_formats[0].video_codecs[2].name, "FFV1 (lossless)");
    EXPECT_EQ(ffmpegdrv_formats[0].video_codecs[3].name, nullptr);
    EXPECT_STREQ(ffmpegdrv_formats[3].name, "mp2");
    EXPECT_EQ(ffmpegdrv_formats[3].audio_codecs, nullptr);
    EXPECT_EQ(ffmpegdrv_formats[4].name, nullptr);
}

TEST_F(MovieTest, AudioCallsWithoutARecordingAreHarmless)
{
    // Starts as a non-null value that is not dereferenced, so the null below shows that a failed
    // call clears the pointer.
    FfmpegdrvAudioInput *input = reinterpret_cast<FfmpegdrvAudioInput *>(1);
    EXPECT_EQ(ffmpegdrv_create_audio_stream(44100, 1, &input), -1);
    EXPECT_EQ(input, nullptr);
    // With no recording, the pending position goes back to 0 and the call succeeds, so a sound
    // device can go on filling its buffer. A null input gives -1.
    FfmpegdrvAudioInput stray = {nullptr, 0, 12};
    EXPECT_EQ(ffmpegdrv_encode_audio(&stray), 0);
    EXPECT_EQ(stray.buffer_position, 0);
    EXPECT_EQ(ffmpegdrv_encode_audio(nullptr), -1);

    // a codec that refuses the picture: the error box, and the recording ends
    ASSERT_EQ(resources_set_int("FFMPEGVideoCodec", 1), 0);
    gfxtest::Canvas huge(4200, 16, gfxtest::make_palette(2)); // beyond MPEG-1's 4095
    test::DebugCapture capture;
    // The codec is opened during the save, so its refusal comes back here as -1.
    EXPECT_EQ(screenshot_save("FFMPEG", dir_.file("huge.avi").c_str(), huge.get()), -1);
    EXPECT_NE(capture.joined().find("ffmpegdrv: Cannot open video stream"), std::string::npos)
        << capture.joined();
    EXPECT_EQ(screenshot_is_recording(), 0);
    EXPECT_EQ(screenshot_record_frame(), 0);
}

} // namespace
