/*
 * The fuzz targets' process set-up, and the refusal of every external
 * program: posix_spawn, posix_spawnp and execvp defined here take
 * the place of the C library's, so a reader that would start a tool (the
 * compressed-file readers) sees a tool that cannot run.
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
#include "core/log.h"

namespace fuzz {

static std::string process_folder;

static void quiet_hook(const char *line) { (void)line; }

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
    if (!getenv("NUBO_FUZZ_VERBOSE")) {
        platform_set_debug_hook(quiet_hook);
    }
}

const std::string &folder(void) { return process_folder; }

void write_text(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        abort();
    }
    if (!text.empty() && fwrite(text.data(), 1, text.size(), f) != text.size()) {
        perror(path.c_str());
        abort();
    }
    fclose(f);
}

std::string write_input(const char *name, const uint8_t *data, size_t size)
{
    std::string path = process_folder + "/" + name;
    write_text(path, std::string(reinterpret_cast<const char *>(data), size));
    return path;
}

// The error of a program that cannot be started.
static int refuse(void) { return ENOSYS; }

} // namespace fuzz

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
