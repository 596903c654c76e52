/*
 * Host end of the RS-232 devices (Linux).
 *
 * --- handles
 * --- TCP          non-blocking connect with a deadline
 * --- paths        serial ports (termios), character devices, files
 * --- pipes        posix_spawnp with two pipes
 * --- bytes
 */
#include "arch/rs232dev.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

// --- handles

static int64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

static int set_nonblocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    return flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 ? -1 : 0;
}

static void close_fd(int *fd)
{
    if (*fd >= 0) {
        close(*fd);
    }
    *fd = -1;
}

void rs232dev_handle_clear(Rs232DevHandle *h)
{
    h->kind = RS232DEV_NONE;
    h->in_fd = -1;
    h->out_fd = -1;
    h->pid = 0;
    h->connecting = 0;
    h->deadline_ms = 0;
}

// --- TCP

int rs232dev_connect(uint32_t address, uint16_t port, Rs232DevHandle *h)
{
    rs232dev_handle_clear(h);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // one byte a packet: a terminal session is interactive
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    int connecting = 0;
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) < 0) {
        if (errno != EINPROGRESS) {
            int saved = errno;
            close(fd);
            errno = saved;
            return -1;
        }
        connecting = 1;
    }
    h->kind = RS232DEV_TCP;
    h->in_fd = h->out_fd = fd;
    h->connecting = connecting;
    h->deadline_ms = now_ms() + RS232DEV_CONNECT_TIMEOUT_MS;
    // a peer on this host answers at once: give it that moment
    if (connecting && rs232dev_connect_poll(h) < 0) {
        int saved = errno;
        rs232dev_close(h);
        errno = saved;
        return -1;
    }
    return 0;
}

int rs232dev_connect_poll(Rs232DevHandle *h)
{
    if (!h->connecting) {
        return 1;
    }
    struct pollfd p = {h->out_fd, POLLOUT, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0) {
        return -1;
    }
    if (ready == 0) {
        if (now_ms() >= h->deadline_ms) {
            errno = ETIMEDOUT;
            return -1;
        }
        return 0;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(h->out_fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) {
        return -1;
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    h->connecting = 0;
    return 1;
}

// --- paths

int rs232dev_open_path(const char *path, Rs232DevHandle *h)
{
    rs232dev_handle_clear(h);
    struct stat st;
    if (stat(path, &st) == 0 && S_ISCHR(st.st_mode)) {
        int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        h->kind = RS232DEV_FILE;
        struct termios tio;
        if (isatty(fd) && tcgetattr(fd, &tio) == 0) {
            // raw 8N1 without flow control; the speed stays as the port has it
            cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
            tio.c_cc[VMIN] = 0;
            tio.c_cc[VTIME] = 0;
            if (tcsetattr(fd, TCSANOW, &tio) < 0) {
                int saved = errno;
                close(fd);
                errno = saved;
                return -1;
            }
            h->kind = RS232DEV_TTY;
        }
        h->in_fd = h->out_fd = fd;
        return 0;
    }
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // a file takes what is sent; nothing comes back from it
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    h->kind = RS232DEV_FILE;
    h->out_fd = fd;
    return 0;
}

// --- pipes

int rs232dev_spawn(char *const *argv, Rs232DevHandle *h)
{
    rs232dev_handle_clear(h);
    if (argv == nullptr || argv[0] == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) < 0) {
        return -1;
    }
    if (pipe2(from_child, O_CLOEXEC) < 0) {
        int saved = errno;
        close(to_child[0]);
        close(to_child[1]);
        errno = saved;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // the program gets the default signal handling (the emulator ignores SIGPIPE)
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(to_child[0]);
    close(from_child[1]);
    if (rc != 0) {
        close(to_child[1]);
        close(from_child[0]);
        errno = rc;
        return -1;
    }
    set_nonblocking(to_child[1]);
    set_nonblocking(from_child[0]);
    h->kind = RS232DEV_PIPE;
    h->out_fd = to_child[1];
    h->in_fd = from_child[0];
    h->pid = pid;
    return 0;
}

// --- bytes

ssize_t rs232dev_write(Rs232DevHandle *h, const uint8_t *data, size_t length)
{
    if (h->out_fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (h->connecting) {
        return 0;
    }
    ssize_t n = h->kind == RS232DEV_TCP ? send(h->out_fd, data, length, MSG_NOSIGNAL) : write(h->out_fd, data, length);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return 0;
    }
    return n;
}

int rs232dev_read_byte(Rs232DevHandle *h, uint8_t *byte)
{
    if (h->in_fd < 0 || h->connecting) {
        return 0;
    }
    struct pollfd p = {h->in_fd, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready <= 0) {
        return ready < 0 && errno != EINTR ? -1 : 0;
    }
    ssize_t n = read(h->in_fd, byte, 1);
    if (n == 1) {
        return 1;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return 0;
    }
    if (n == 0) {
        errno = 0;
    }
    return -1;
}

void rs232dev_close(Rs232DevHandle *h)
{
    if (h->in_fd == h->out_fd) {
        h->out_fd = -1;
    }
    close_fd(&h->in_fd);
    close_fd(&h->out_fd);
    if (h->pid > 0) {
        // the program sees end of input; one that lingers is ended
        pid_t pid = h->pid;
        int status = 0;
        for (int i = 0; i < 20 && waitpid(pid, &status, WNOHANG) == 0; i++) {
            if (i == 10) {
                kill(pid, SIGTERM);
            }
            struct timespec pause = {0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    rs232dev_handle_clear(h);
}
