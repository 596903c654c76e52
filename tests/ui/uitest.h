/*
 * Helpers of the window tests: the settings the window reads, registered
 * afresh per test, and an Xvfb server for the tests that need a display
 * (a test skips with a message when Xvfb is absent).
 */
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/vsync.h"
#include "ui/c128ui.h"
#include "ui/mainwin.h"
#include "ui/uimenu.h"
#include "tests/support/testsupport.h"

extern char **environ;

namespace uitest {

// The UI's settings and those its menus switch that frame pacing owns.
class UiSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(mainwin_resources_init(), 0);
        ASSERT_EQ(vsync_resources_init(), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(mainwin_cmdline_options_init(), 0);
        ASSERT_EQ(vsync_cmdline_options_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        c128ui_init();
    }

    void TearDown() override
    {
        cmdline_shutdown();
        resources_shutdown();
        mainwin_resources_shutdown();
    }
};

// The check state of every command the menu names, in the order applied.
inline std::map<int, int> computed_checks()
{
    std::map<int, int> marks;
    uimenu_compute_checks([](int command, int checked, void *context) {
        (*static_cast<std::map<int, int> *>(context))[command] = checked;
    }, &marks);
    return marks;
}

// A program found along PATH.
// Milliseconds of the monotonic clock.
inline long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Polls done every 50 ms until it holds or timeout_ms have passed.
inline bool wait_for(const std::function<bool()> &done, int timeout_ms)
{
    long end = now_ms() + timeout_ms;
    while (now_ms() < end) {
        if (done()) {
            return true;
        }
        usleep(50000);
    }
    return done();
}

inline bool have_program(const char *name) { return test::program_on_path(name); }

// An Xvfb on a display number of its own choosing (-displayfd), stopped
// with the object.
class Xvfb {
public:
    Xvfb() = default;
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;
    ~Xvfb() { stop(); }

    // 0 with the display name set, -1 when the server did not come up.
    // last_client_ends: the server ends with its last client (for a server
    // whose only client is this process, however that ends).
    int start(bool last_client_ends = false)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char *argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                              last_client_ends ? "-terminate" : nullptr, nullptr};
        int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = -1;
            return -1;
        }
        std::string number;
        struct pollfd p = {fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
            char buffer[16];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            number.append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            stop();
            return -1;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return 0;
    }

    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    const std::string &display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace uitest
