/*
 * Gives tests scoped changes to process-wide state, small file helpers and a way to run a child
 * program and collect what it prints. The scoped classes record the old state in their constructor
 * and put it back in their destructor, so nested scopes unwind in reverse order. Debug capture
 * keeps its lines in one static vector that the platform's debug hook fills. run_program() merges
 * the environment, forks, polls both pipes while the child lives, then reads the rest and turns
 * the wait status into one number.
 */
#include "tests/support/testsupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "arch/platform.h"

extern char **environ;

namespace test {

TempDir::TempDir()
{
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/nubo-test-XXXXXX";
    // mkdtemp() writes the chosen name over the X's in place, so it needs a writable,
    // NUL-terminated copy of the template.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
    // The old value is copied before setenv() or unsetenv(), which may invalidate the pointer from
    // getenv(). had_old_ keeps a variable that was set but empty apart from one that was not set.
    const char *old = getenv(name);
    had_old_ = old != nullptr;
    if (old) {
        old_ = old;
    }
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv()
{
    if (had_old_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedCwd::ScopedCwd(const std::string &path)
{
    old_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path);
}

ScopedCwd::~ScopedCwd()
{
    // The error_code overload is used because an exception leaving a destructor would end the test
    // program.
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

bool program_on_path(const char *name, const char *fallback_path)
{
    const char *path = getenv("PATH");
    std::string dirs = path ? path : fallback_path;
    size_t start = 0;
    // For "/bin:/usr/bin" the first pass tries "/bin" and moves start to 5, the second finds no
    // colon and is the last. Empty entries are skipped, not taken as the current directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

// The hook gets only the line and no object, so the lines are shared by all DebugCapture objects:
// a second one alive at the same time would empty the first one's lines.
static std::vector<std::string> captured_lines;

static void capture_hook(const char *line)
{
    std::string s(line);
    if (!s.empty() && s.back() == '\n') {
        s.pop_back();
    }
    captured_lines.push_back(s);
}

DebugCapture::DebugCapture()
{
    captured_lines.clear();
    platform_set_debug_hook(capture_hook);
}

DebugCapture::~DebugCapture()
{
    platform_set_debug_hook(nullptr);
    captured_lines.clear();
}

const std::vector<std::string> &DebugCapture::lines() const { return captured_lines; }

std::string DebugCapture::joined() const
{
    std::string all;
    for (const auto &l : captured_lines) {
        all += l;
        all += '\n';
    }
    return all;
}

void DebugCapture::clear() { captured_lines.clear(); }

void write_file(const std::string &path, const std::string &contents)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << contents;
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives an empty string, just like an empty file; use
    // path_exists() to tell them apart.
    ss << f.rdbuf();
    return ss.str();
}

bool path_exists(const std::string &path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void make_dirs(const std::string &path)
{
    std::filesystem::create_directories(path);
}

void copy_folder_files(const std::string &from, const std::string &to)
{
    std::filesystem::create_directories(to);
    for (const auto &entry : std::filesystem::directory_iterator(from)) {
        if (entry.is_regular_file()) {
            // Without copy options an existing target file is an error, so this throws instead of
            // overwriting.
            std::filesystem::copy_file(entry.path(), to + "/" + entry.path().filename().string());
        }
    }
}

static void drain(int fd, std::string &into)
{
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<size_t>(n));
    }
}

RunResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                      int timeout_seconds, int signal_after_ms)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // the extra entries replace inherited ones of the same name
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto &x : env) {
            if (x.substr(0, x.find('=')) == name) {
                replaced = true;
            }
        }
        if (!replaced) {
            envs.push_back(entry);
        }
    }
    for (const auto &e : env) {
        envs.push_back(e);
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        std::vector<char *> args, envp;
        for (const auto &a : argv) {
            args.push_back(const_cast<char *>(a.c_str()));
        }
        args.push_back(nullptr);
        for (const auto &e : envs) {
            envp.push_back(const_cast<char *>(e.c_str()));
        }
        envp.push_back(nullptr);
        // The program is looked up along the caller's PATH, not along a PATH given in env. exec
        // returns only on failure; _exit() then reports 127 without running the test program's
        // exit handlers or flushing its copied buffers.
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its write ends, or the reads at the end would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult r{-1, "", ""};
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool signalled = false;
    bool out_open = true, err_open = true;
    int status = 0;
    bool exited = false;
    for (;;) {
        struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        // The 20 ms limit keeps the clock and exit checks below running while the child is silent.
        // Reading during the run also keeps a full pipe from blocking the child.
        poll(fds, 2, 20);
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            size_t before = r.out.size();
            drain(out_pipe[0], r.out);
            if (r.out.size() == before && (fds[0].revents & POLLHUP)) {
                out_open = false;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            size_t before = r.err.size();
            drain(err_pipe[0], r.err);
            if (r.err.size() == before && (fds[1].revents & POLLHUP)) {
                err_open = false;
            }
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (!signalled && signal_after_ms >= 0 && ms >= signal_after_ms) {
            // The child has not been reaped at this point, since the loop ends as soon as it is,
            // so pid cannot belong to another process.
            kill(pid, SIGINT);
            signalled = true;
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
        }
        if (exited) {
            break;
        }
        if (!exited && ms > timeout_seconds * 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            exited = true;
            r.err += "\n[killed after timeout]";
            break;
        }
    }
    // the child is gone: read what is left up to the end of both pipes
    (void)out_open;
    (void)err_open;
    for (int fd : {out_pipe[0], err_pipe[0]}) {
        std::string &into = fd == out_pipe[0] ? r.out : r.err;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            into.append(buf, static_cast<size_t>(n));
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (WIFEXITED(status)) {
        r.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A child ended by SIGINT gives 130, one killed by the timeout 137.
        r.status = 128 + WTERMSIG(status);
    }
    return r;
}

} // namespace test
