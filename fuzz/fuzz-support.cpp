/*
 * The fuzz targets' process set-up, a quiet debugger copy of the log, and
 * the refusal of every external program: posix_spawn, posix_spawnp and
 * execvp defined here take the place of the C library's, so a reader that
 * would start a tool (the compressed-file readers) sees a tool that cannot
 * run.
 */
#include "fuzz/fuzz.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <unistd.h>

#include "arch/platform.h"
#include "core/lib.h"

namespace fuzz {

static std::string process_folder;
static bool verbose; // $NUBO_FUZZ_VERBOSE: the log's debugger copy on stderr

static void remove_folder(void)
{
    if (!process_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(process_folder, ec);
    }
}

void setup_process(void)
{
    if (!process_folder.empty()) {
        return;
    }
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/nubo-fuzz-XXXXXX";
    char *made = mkdtemp(tmpl.data());
    if (!made) {
        perror("mkdtemp");
        abort();
    }
    process_folder = made;
    atexit(remove_folder);
    setenv("HOME", process_folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (process_folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (process_folder + "/share").c_str(), 1);
    if (chdir(process_folder.c_str()) != 0) {
        perror("chdir");
        abort();
    }
    verbose = getenv("NUBO_FUZZ_VERBOSE") != nullptr;
}

const std::string &folder(void) { return process_folder; }

static void write_bytes(const std::string &path, const void *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        abort();
    }
    if (size > 0 && fwrite(data, 1, size, f) != size) {
        perror(path.c_str());
        abort();
    }
    fclose(f);
}

void write_text(const std::string &path, const std::string &text) { write_bytes(path, text.data(), text.size()); }

std::string read_text(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return s;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        s.append(buffer, n);
    }
    fclose(f);
    return s;
}

std::string write_input(const char *name, const uint8_t *data, size_t size)
{
    std::string path = process_folder + "/" + name;
    write_bytes(path, data, size);
    return path;
}

// The error of a program that cannot be started.
static int refuse(void) { return ENOSYS; }

} // namespace fuzz

// --- the log's debugger copy
//
// Defined here in place of the host layer's (arch/debugout.cpp, which then
// stays out of the link): a quiet run does not even format the line it
// would throw away, which is most of what a log message costs a target.
// The log's own formatting of the message still runs.

static PlatformDebugHook debug_hook;
static int debug_to_stderr = 1;

int platform_log_to_debugger(const char *prefix, const char *text)
{
    if (debug_hook == nullptr && !(debug_to_stderr && fuzz::verbose)) {
        return 0;
    }
    char *line = str_format("*** %s %s\n", prefix ? prefix : "", text ? text : "");
    if (debug_hook != nullptr) {
        debug_hook(line);
    } else {
        fputs(line, stderr);
    }
    mem_free(line);
    return 0;
}

void platform_set_debug_hook(PlatformDebugHook hook) { debug_hook = hook; }

// The log turns the copy to stderr on while it has no file of its own;
// only a verbose run lets it through.
void platform_debug_to_stderr(int enable) { debug_to_stderr = enable ? 1 : 0; }

// --- no external program runs

extern "C" int posix_spawn(pid_t *, const char *, const posix_spawn_file_actions_t *, const posix_spawnattr_t *,
                           char *const[], char *const[])
{
    return fuzz::refuse();
}

extern "C" int posix_spawnp(pid_t *, const char *, const posix_spawn_file_actions_t *, const posix_spawnattr_t *,
                            char *const[], char *const[])
{
    return fuzz::refuse();
}

extern "C" int execvp(const char *, char *const[])
{
    errno = fuzz::refuse();
    return -1;
}
