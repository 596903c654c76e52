/*
 * The ffmpeg libraries, loaded at run time: the entry points the movie
 * driver calls, resolved by name. The headers give only the types; nothing
 * here links against the libraries.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

struct FfmpegLibrary {
    // libavcodec
    decltype(&avcodec_version) p_avcodec_version;
    decltype(&avcodec_find_encoder) p_avcodec_find_encoder;
    decltype(&avcodec_alloc_context3) p_avcodec_alloc_context3;
    decltype(&avcodec_open2) p_avcodec_open2;
    decltype(&avcodec_free_context) p_avcodec_free_context;
    decltype(&avcodec_send_frame) p_avcodec_send_frame;
    decltype(&avcodec_receive_packet) p_avcodec_receive_packet;
    decltype(&avcodec_parameters_from_context) p_avcodec_parameters_from_context;
    decltype(&av_packet_alloc) p_av_packet_alloc;
    decltype(&av_packet_free) p_av_packet_free;
    decltype(&av_packet_unref) p_av_packet_unref;
    decltype(&av_packet_rescale_ts) p_av_packet_rescale_ts;
    // libavformat
    decltype(&avformat_version) p_avformat_version;
    decltype(&av_guess_format) p_av_guess_format;
    decltype(&avformat_alloc_output_context2) p_avformat_alloc_output_context2;
    decltype(&avformat_new_stream) p_avformat_new_stream;
    decltype(&avformat_write_header) p_avformat_write_header;
    decltype(&av_interleaved_write_frame) p_av_interleaved_write_frame;
    decltype(&av_write_trailer) p_av_write_trailer;
    decltype(&avio_open2) p_avio_open2;
    decltype(&avio_closep) p_avio_closep;
    decltype(&avformat_free_context) p_avformat_free_context;
    decltype(&av_dump_format) p_av_dump_format;
    // libavutil
    decltype(&avutil_version) p_avutil_version;
    decltype(&av_free) p_av_free;
    decltype(&av_strdup) p_av_strdup;
    decltype(&av_dict_set) p_av_dict_set;
    decltype(&av_dict_free) p_av_dict_free;
    decltype(&av_frame_alloc) p_av_frame_alloc;
    decltype(&av_frame_free) p_av_frame_free;
    decltype(&av_frame_get_buffer) p_av_frame_get_buffer;
    decltype(&av_frame_make_writable) p_av_frame_make_writable;
    decltype(&av_channel_layout_default) p_av_channel_layout_default;
    decltype(&av_channel_layout_uninit) p_av_channel_layout_uninit;
    // libswscale
    decltype(&sws_getContext) p_sws_getContext;
    decltype(&sws_scale) p_sws_scale;
    decltype(&sws_freeContext) p_sws_freeContext;
    // libswresample
    decltype(&swr_alloc_set_opts2) p_swr_alloc_set_opts2;
    decltype(&swr_init) p_swr_init;
    decltype(&swr_convert) p_swr_convert;
    decltype(&swr_free) p_swr_free;
};

enum {
    FFMPEGLIB_AVCODEC,
    FFMPEGLIB_AVFORMAT,
    FFMPEGLIB_AVUTIL,
    FFMPEGLIB_SWSCALE,
    FFMPEGLIB_SWRESAMPLE,
    FFMPEGLIB_COUNT
};

// Loads what is not loaded yet and fills the table; 0, or -1 after logging
// which library or entry point is missing. A library of another major
// version than the headers describe shows an error box and gives -1.
int ffmpeglib_load(FfmpegLibrary *lib);
// Frees the libraries and clears the table.
void ffmpeglib_unload(FfmpegLibrary *lib);
void ffmpeglib_shutdown(FfmpegLibrary *lib);

// The file name of each library (tests point them elsewhere); null
// restores the built-in names.
void ffmpeglib_set_library_name(int which, const char *name);
