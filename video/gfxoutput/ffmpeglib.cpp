/* Loading the ffmpeg libraries and resolving the movie driver's entry points. */
#include "video/gfxoutput/ffmpeglib.h"

#include <cstring>

#include "arch/dynlib.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/translate.h"
#include "ui/ui.h"

namespace {

// The sonames of the ffmpeg 5.1 libraries the headers describe.
const char *const default_names[FFMPEGLIB_COUNT] = {
    "libavcodec.so.59", "libavformat.so.59", "libavutil.so.57", "libswscale.so.6", "libswresample.so.4",
};
// Holds the pointers given to ffmpeglib_set_library_name without copying, so such a string must
// live as long as it may be used here, also for the log messages on unloading.
const char *names[FFMPEGLIB_COUNT] = {
    default_names[0], default_names[1], default_names[2], default_names[3], default_names[4],
};

// Null means not open. The handles outlive a failed load until unload_all closes them.
void *handles[FFMPEGLIB_COUNT];

// Ties a symbol to its field. The fields have different function pointer types, so each entry
// brings its own small function that casts the address and stores it.
struct Entry {
    int library;
    const char *name;
    void (*assign)(FfmpegLibrary *lib, void *address);
};

// decltype takes the pointer type from the field itself, so the declaration in FfmpegLibrary is
// the only place where a signature is written. A lambda without captures converts to the plain
// function pointer that assign needs.
#define ENTRY(library, field, symbol)                                                                     \
    {                                                                                                     \
        library, symbol, [](FfmpegLibrary *lib, void *address) {                                          \
            lib->field = reinterpret_cast<decltype(lib->field)>(address);                                 \
        }                                                                                                 \
    }

// Every entry here is required: one missing symbol makes the whole load fail. The order is free,
// since load_library picks the entries by their library number. A new field in FfmpegLibrary needs
// a line here, or it stays unresolved.
const Entry entries[] = {
    ENTRY(FFMPEGLIB_AVCODEC, p_avcodec_find_encoder, "avcodec_find_encoder"),
    ENTRY(FFMPEGLIB_AVCODEC, p_avcodec_alloc_context3, "avcodec_alloc_context3"),
    ENTRY(FFMPEGLIB_AVCODEC, p_avcodec_open2, "avcodec_open2"),
    ENTRY(FFMPEGLIB_AVCODEC, p_avcodec_free_context, "avcodec_free_context"),
    ENTRY(FFMPEGLIB_AVCODEC, p_avcodec_send_frame, "avcodec_send_frame"),
    ENTRY(FFMPEGLIB_AVCODEC, p_avcodec_receive_packet, "avcodec_receive_packet"),
    ENTRY(FFMPEGLIB_AVCODEC, p_avcodec_parameters_from_context, "avcodec_parameters_from_context"),
    ENTRY(FFMPEGLIB_AVCODEC, p_av_packet_alloc, "av_packet_alloc"),
    ENTRY(FFMPEGLIB_AVCODEC, p_av_packet_free, "av_packet_free"),
    ENTRY(FFMPEGLIB_AVCODEC, p_av_packet_unref, "av_packet_unref"),
    ENTRY(FFMPEGLIB_AVCODEC, p_av_packet_rescale_ts, "av_packet_rescale_ts"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_avformat_version, "avformat_version"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_av_guess_format, "av_guess_format"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_avformat_alloc_output_context2, "avformat_alloc_output_context2"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_avformat_new_stream, "avformat_new_stream"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_avformat_write_header, "avformat_write_header"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_av_interleaved_write_frame, "av_interleaved_write_frame"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_av_write_trailer, "av_write_trailer"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_avio_open2, "avio_open2"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_avio_closep, "avio_closep"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_avformat_free_context, "avformat_free_context"),
    ENTRY(FFMPEGLIB_AVFORMAT, p_av_dump_format, "av_dump_format"),
    ENTRY(FFMPEGLIB_AVUTIL, p_avutil_version, "avutil_version"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_free, "av_free"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_strdup, "av_strdup"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_dict_set, "av_dict_set"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_dict_free, "av_dict_free"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_frame_alloc, "av_frame_alloc"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_frame_free, "av_frame_free"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_frame_get_buffer, "av_frame_get_buffer"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_frame_make_writable, "av_frame_make_writable"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_channel_layout_default, "av_channel_layout_default"),
    ENTRY(FFMPEGLIB_AVUTIL, p_av_channel_layout_uninit, "av_channel_layout_uninit"),
    ENTRY(FFMPEGLIB_SWSCALE, p_sws_getContext, "sws_getContext"),
    ENTRY(FFMPEGLIB_SWSCALE, p_sws_scale, "sws_scale"),
    ENTRY(FFMPEGLIB_SWSCALE, p_sws_freeContext, "sws_freeContext"),
    ENTRY(FFMPEGLIB_SWRESAMPLE, p_swr_alloc_set_opts2, "swr_alloc_set_opts2"),
    ENTRY(FFMPEGLIB_SWRESAMPLE, p_swr_init, "swr_init"),
    ENTRY(FFMPEGLIB_SWRESAMPLE, p_swr_convert, "swr_convert"),
    ENTRY(FFMPEGLIB_SWRESAMPLE, p_swr_free, "swr_free"),
};

#undef ENTRY

void unload_all(FfmpegLibrary *lib)
{
    for (int i = 0; i < FFMPEGLIB_COUNT; i++) {
        if (handles[i] != nullptr) {
            if (dynlib_close(handles[i]) < 0) {
                log_debug("FreeLibrary %s failed!", names[i]);
            }
            // Forgotten even if closing failed, so a library is never closed twice and the next
            // load opens it afresh.
            handles[i] = nullptr;
        }
    }
    // The addresses point into libraries that are now closed; zeroing them leaves no stale entry
    // point behind.
    if (lib != nullptr) {
        memset(lib, 0, sizeof(*lib));
    }
}

// One library and its entry points; -1 after the message.
int load_library(FfmpegLibrary *lib, int which)
{
    // A library still open from an earlier attempt is used again and not opened a second time,
    // which would need a second close.
    if (handles[which] == nullptr) {
        handles[which] = dynlib_open(names[which]);
        if (handles[which] == nullptr) {
            log_debug("LoadLibrary %s failed!", names[which]);
            return -1;
        }
    }
    for (const Entry &entry : entries) {
        if (entry.library != which) {
            continue;
        }
        void *address = dynlib_symbol(handles[which], entry.name);
        if (address == nullptr) {
            log_debug("GetProcAddress %s failed!", entry.name);
            // Takes back all the libraries, not just this one, along with the entry points already
            // assigned.
            unload_all(lib);
            return -1;
        }
        entry.assign(lib, address);
    }
    return 0;
}

} // namespace

int ffmpeglib_load(FfmpegLibrary *lib)
{
    // Stops at the first library that fails. If it could not be opened, those before it stay open
    // until unload_all runs.
    for (int which = 0; which < FFMPEGLIB_COUNT; which++) {
        if (load_library(lib, which) < 0) {
            return -1;
        }
    }
    // Looked up outside the table, so a missing avcodec_version leads to the version message below
    // and not to the silent failure of other symbols.
    lib->p_avcodec_version = reinterpret_cast<decltype(lib->p_avcodec_version)>(
        dynlib_symbol(handles[FFMPEGLIB_AVCODEC], "avcodec_version"));
    // The driver reads the records of these three libraries directly, so
    // their major versions must be those of the headers.
    if (lib->p_avcodec_version == nullptr
        || AV_VERSION_MAJOR(lib->p_avcodec_version()) != LIBAVCODEC_VERSION_MAJOR
        || AV_VERSION_MAJOR(lib->p_avformat_version()) != LIBAVFORMAT_VERSION_MAJOR
        || AV_VERSION_MAJOR(lib->p_avutil_version()) != LIBAVUTIL_VERSION_MAJOR) {
        ui_show_error_text(translate_text(TEXT_FFMPEG_VERSION_MISMATCH));
        // The libraries stay open and the table stays filled, so the caller must go by the result
        // and not by the pointers.
        return -1;
    }
    return 0;
}

void ffmpeglib_unload(FfmpegLibrary *lib) { unload_all(lib); }

void ffmpeglib_shutdown(FfmpegLibrary *lib) { unload_all(lib); }

// Takes effect when the library is next opened; one already open keeps its handle. A null name
// restores the default, and a library number out of range is ignored.
void ffmpeglib_set_library_name(int which, const char *name)
{
    if (which < 0 || which >= FFMPEGLIB_COUNT) {
        return;
    }
    names[which] = name ? name : default_names[which];
}
