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
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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

// All of data at offset, or the process stops: the harness's own files
// must be what it wrote.
static void pwrite_all(int fd, const std::string &path, size_t offset, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) {
            perror(path.c_str());
            abort();
        }
        done += static_cast<size_t>(n);
    }
}

// Written over the old file in place and cut to its size: the file keeps
// its pages, so rewriting a big image costs a copy, not a fresh allocation.
static void write_bytes(const std::string &path, const void *data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(path.c_str());
        abort();
    }
    pwrite_all(fd, path, 0, data, size);
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        perror(path.c_str());
        abort();
    }
    close(fd);
}

void write_text(const std::string &path, const std::string &text) { write_bytes(path, text.data(), text.size()); }

void write_at(const std::string &path, size_t offset, const void *data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        perror(path.c_str());
        abort();
    }
    pwrite_all(fd, path, offset, data, size);
    close(fd);
}

int read_file(const std::string &path, std::string *out)
{
    out->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    size_t expected = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
    // one read of the size the file has, and more while it grows
    out->resize(expected + 1);
    size_t done = 0;
    for (;;) {
        if (done == out->size()) {
            out->resize(out->size() * 2 + 4096);
        }
        ssize_t n = read(fd, &(*out)[done], out->size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    out->resize(done);
    close(fd);
    return 0;
}

std::string read_text(const std::string &path)
{
    std::string s;
    read_file(path, &s);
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
