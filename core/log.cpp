/*
 * The program's log.
 *
 * --- channels    the table of channel names, handles reused lowest first
 * --- sink        the log file or standard output, opened by log_init
 * --- safe text   control bytes escaped before anything is written
 * --- writing     one formatting pass feeding the sink and the debugger copy
 * --- settings    "LogFileName" and "-logfile"
 */
#include "core/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "arch/platform.h"
#include "core/cmdline.h"
#include "core/resources.h"
#include "core/translate-texts.h"

// --- channels

// Null until the first channel is opened; a null entry is a free slot.
static char **channel_names;
static int channel_count;

LogChannel log_open(const char *name)
{
    int handle = 0;
    while (handle < channel_count && channel_names[handle] != nullptr) {
        ++handle;
    }
    if (handle == channel_count) {
        channel_names = static_cast<char **>(
            mem_resize(channel_names, sizeof(char *) * static_cast<size_t>(channel_count + 1)));
        ++channel_count;
    }
    channel_names[handle] = str_dup(name ? name : "");
    return handle;
}

static int channel_is_open(LogChannel channel)
{
    return channel_names != nullptr && channel >= 0 && channel < channel_count &&
           channel_names[channel] != nullptr;
}

int log_close(LogChannel channel)
{
    if (!channel_is_open(channel)) {
        return -1;
    }
    mem_free(channel_names[channel]);
    channel_names[channel] = nullptr;
    return 0;
}

void log_close_all(void)
{
    for (int i = 0; i < channel_count; ++i) {
        mem_free(channel_names[i]);
    }
    mem_free(channel_names);
    channel_names = nullptr;
    channel_count = 0;
}

// --- sink

static char *log_file_name;
static FILE *log_sink;
static char *failed_sink_name; // the file the last open could not open, or null
static int failed_sink_error;

void log_close_sink(void)
{
    if (log_sink != nullptr && log_sink != stdout) {
        fclose(log_sink);
    } else if (log_sink == stdout) {
        fflush(stdout);
    }
    log_sink = nullptr;
    platform_debug_to_stderr(1);
}

static int log_open_sink(void)
{
    FILE *f;
    errno = 0;
    if (log_file_name == nullptr || *log_file_name == '\0') {
        f = platform_open_default_log();
        if (f != nullptr) {
            // each line reaches the file when it is written, so the log
            // tells what happened also after a crash or a SIGKILL
            setvbuf(f, nullptr, _IOLBF, 0);
        }
    } else {
        f = strcmp(log_file_name, "-") == 0 ? stdout : fopen(log_file_name, "w");
        if (f != nullptr) {
            // every line reaches the file at once, also when the program dies
            setvbuf(f, nullptr, _IONBF, 0);
        }
    }
    mem_free(failed_sink_name);
    failed_sink_name = nullptr;
    if (f == nullptr) {
        failed_sink_error = errno;
        failed_sink_name = log_file_name == nullptr || *log_file_name == '\0' ? platform_default_log_path()
                                                                               : str_dup(log_file_name);
    }
    log_sink = f;
    // with a sink the debugger copy no longer needs to reach stderr; without
    // one it is all that is left
    platform_debug_to_stderr(f == nullptr);
    return f != nullptr ? 0 : -1;
}

const char *log_failed_sink(int *error)
{
    if (error) {
        *error = failed_sink_name ? failed_sink_error : 0;
    }
    return failed_sink_name;
}

// Straight on the terminal: without a sink every log line reaches stderr
// already, so an error through the log would be said twice.
void log_report_failed_sink(void)
{
    if (failed_sink_name == nullptr) {
        return;
    }
    char *text = str_format("Cannot startup logging system: cannot open `%s' (%s); messages go to the terminal.",
                            failed_sink_name, failed_sink_error ? strerror(failed_sink_error) : "unknown error");
    char *safe = log_safe_text(text);
    fprintf(stderr, "%s\n", safe);
    fflush(stderr);
    mem_free(safe);
    mem_free(text);
}

int log_init(void)
{
    if (channel_names != nullptr) {
        return -1;
    }
    if (log_sink != nullptr) {
        log_close_sink();
    }
    return log_open_sink();
}

// --- safe text

// The length of the valid UTF-8 sequence at p (2 to 4), or 0. The C1
// controls (U+0080 to U+009F) count as invalid: terminals act on them.
static int utf8_sequence_length(const unsigned char *p)
{
    unsigned char c = p[0];
    int length;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        if (c == 0xc2) {
            low = 0xa0;
        }
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        if (c == 0xe0) {
            low = 0xa0;
        } else if (c == 0xed) {
            high = 0x9f; // no surrogates
        }
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        if (c == 0xf0) {
            low = 0x90;
        } else if (c == 0xf4) {
            high = 0x8f;
        }
    } else {
        return 0;
    }
    if (p[1] < low || p[1] > high) {
        return 0;
    }
    for (int i = 2; i < length; i++) {
        if (p[i] < 0x80 || p[i] > 0xbf) {
            return 0;
        }
    }
    return length;
}

// Printable ASCII, newlines and tabs only: the text goes out as it is.
static bool is_plain_text(const char *text)
{
    for (const auto *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
        if ((*p < 0x20 || *p >= 0x7f) && *p != '\n' && *p != '\t') {
            return false;
        }
    }
    return true;
}

char *log_safe_text(const char *text)
{
    if (text == nullptr) {
        return str_dup("");
    }
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t length = strlen(text);
    // each byte becomes at most four
    char *out = static_cast<char *>(mem_alloc(4 * length + 1));
    size_t n = 0;
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < length;) {
        unsigned char c = p[i];
        if ((c >= 0x20 && c < 0x7f) || c == '\n' || c == '\t') {
            out[n++] = static_cast<char>(c);
            i++;
            continue;
        }
        int sequence = c >= 0x80 ? utf8_sequence_length(p + i) : 0;
        if (sequence > 0) {
            memcpy(out + n, p + i, static_cast<size_t>(sequence));
            n += static_cast<size_t>(sequence);
            i += static_cast<size_t>(sequence);
            continue;
        }
        out[n++] = '\\';
        out[n++] = 'x';
        out[n++] = hex[c >> 4];
        out[n++] = hex[c & 0x0f];
        i++;
    }
    out[n] = '\0';
    return out;
}

// --- writing

static int stderr_echo;

void log_set_stderr_echo(int enable) { stderr_echo = enable ? 1 : 0; }

static const char *const level_prefixes[] = {"", "Warning - ", "Error - "};

// Formats once with the host's formatter (which knows floating-point
// conversions), so both copies show the same text.
static char *format_message(const char *format, va_list args)
{
    va_list sizing;
    va_copy(sizing, args);
    int length = vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length < 0) {
        return nullptr;
    }
    size_t size = static_cast<size_t>(length) + 1;
    char *text = static_cast<char *>(mem_alloc(size));
    if (vsnprintf(text, size, format, args) < 0) {
        mem_free(text);
        return nullptr;
    }
    return text;
}

// One debugger line per piece between newlines; an empty piece goes without
// the prefix.
static void write_debugger_copy(const char *prefix, char *text)
{
    char *piece = text;
    for (;;) {
        char *newline = strchr(piece, '\n');
        if (newline != nullptr) {
            *newline = '\0';
        }
        platform_log_to_debugger(*piece != '\0' ? prefix : "", piece);
        if (newline == nullptr) {
            break;
        }
        *newline = '\n';
        piece = newline + 1;
    }
}

static int write_line(LogChannel channel, int level, int echo, const char *format, va_list args)
{
    const char *name;
    if (channel == LOG_CHANNEL_DEFAULT) {
        name = "";
    } else if (channel_is_open(channel)) {
        name = channel_names[channel];
    } else {
        return -1;
    }

    char *prefix;
    if (*name == '\0') {
        prefix = str_dup("");
    } else {
        const char *level_prefix = (level >= 0 && level <= LOG_LEVEL_ERROR) ? level_prefixes[level] : "";
        prefix = str_concat(name, ": ", level_prefix, nullptr);
    }

    char *raw = format_message(format, args);
    if (raw == nullptr) {
        mem_free(prefix);
        return -1;
    }
    char *text = raw;
    if (!is_plain_text(raw)) {
        text = log_safe_text(raw);
        mem_free(raw);
    }

    write_debugger_copy(prefix, text);

    int result = 0;
    if (log_sink != nullptr) {
        if (fprintf(log_sink, "%s%s\n", prefix, text) < 0) {
            result = -1;
        }
        if (echo && stderr_echo && level >= LOG_LEVEL_WARNING && log_sink != stdout) {
            fprintf(stderr, "%s%s\n", prefix, text);
            fflush(stderr);
        }
    }
    mem_free(text);
    mem_free(prefix);
    return result;
}

int log_vwrite(LogChannel channel, int level, const char *format, va_list args)
{
    return write_line(channel, level, 1, format, args);
}

int log_detail(LogChannel channel, int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = write_line(channel, level, 0, format, args);
    va_end(args);
    return result;
}

int log_message(LogChannel channel, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = log_vwrite(channel, LOG_LEVEL_MESSAGE, format, args);
    va_end(args);
    return result;
}

int log_warning(LogChannel channel, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = log_vwrite(channel, LOG_LEVEL_WARNING, format, args);
    va_end(args);
    return result;
}

int log_error(LogChannel channel, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = log_vwrite(channel, LOG_LEVEL_ERROR, format, args);
    va_end(args);
    return result;
}

int log_debug(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = log_vwrite(LOG_CHANNEL_DEFAULT, LOG_LEVEL_MESSAGE, format, args);
    va_end(args);
    return result;
}

// --- settings

int log_set_file_name(const char *name, void *param)
{
    (void)param;
    const char *old_name = log_file_name ? log_file_name : "";
    int same = strcmp(old_name, name ? name : "") == 0;
    str_set(&log_file_name, name);
    // an open log whose name did not change stays open and whole (loading the
    // settings again sets every one of them)
    if (log_sink != nullptr && !same) {
        log_close_sink();
        if (log_open_sink() < 0) {
            log_report_failed_sink();
        }
    }
    return 0;
}

static const ResourceStringDecl log_string_resources[] = {
    {"LogFileName", "", RES_EVENT_NONE, nullptr, &log_file_name, log_set_file_name, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

int log_resources_init(void)
{
    return resources_register_string(log_string_resources);
}

void log_resources_shutdown(void)
{
    mem_free(log_file_name);
    log_file_name = nullptr;
    mem_free(failed_sink_name);
    failed_sink_name = nullptr;
}

static const CmdlineOption log_cmdline_options[] = {
    {"-logfile", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "LogFileName", 0, TEXT_NAME_PARAM,
     TEXT_SPECIFY_LOG_FILE_NAME},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int log_cmdline_options_init(void)
{
    return cmdline_register_options(log_cmdline_options);
}
