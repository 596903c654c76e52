/*
 * Helpers shared by the tests: temporary folders, files, environment
 * variables and a capture of the log's debugger copy.
 */
#pragma once

#include <string>
#include <vector>

namespace test {

// A fresh folder under $TMPDIR, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with null, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();

private:
    std::string name_;
    std::string old_;
    bool had_old_;
};

// Changes the working directory for the scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string &path);
    ~ScopedCwd();

private:
    std::string old_;
};

// Collects the lines of the log's debugger copy while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    const std::vector<std::string> &lines() const;
    std::string joined() const;
    void clear();
};

void write_file(const std::string &path, const std::string &contents);
std::string read_file(const std::string &path);
bool path_exists(const std::string &path);
void make_dirs(const std::string &path);
// Copies the regular files of folder from into folder to, made first.
void copy_folder_files(const std::string &from, const std::string &to);

// Whether an executable name is found along PATH (along fallback_path
// when PATH is unset).
bool program_on_path(const char *name, const char *fallback_path = "");

// Runs argv (argv[0] searched along PATH) with extra environment entries
// ("NAME=value"), collects stdout and stderr, returns the exit status
// (-1 when it did not exit normally, 128 + signal when killed).
struct RunResult {
    int status;
    std::string out;
    std::string err;
};
RunResult run_program(const std::vector<std::string> &argv,
                      const std::vector<std::string> &env = {},
                      int timeout_seconds = 30, int signal_after_ms = -1);

} // namespace test
