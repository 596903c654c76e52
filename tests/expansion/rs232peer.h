/*
 * A TCP peer for the RS-232 tests on 127.0.0.1, on a free port the kernel
 * picks: it accepts connections and, in its own thread, echoes what it gets
 * (closing after a given number of bytes when asked), floods the line, or
 * takes nothing at all.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// The constructor binds and listens before it starts the thread, so a test can connect as soon as
// the object exists. The thread polls the listener and the connections, accepts at most one
// newcomer a round and hands each ready socket to serve(), which acts by mode. The test's thread
// meanwhile reads only the port, the atomic counters and, under the mutex, the received bytes;
// clients_ belongs to the peer's thread until the destructor has joined it.
class Rs232Peer {
public:
    enum Mode { ECHO, FLOOD, NO_READ };

    // close_after: in ECHO mode the connection closes after echoing that
    // many bytes (0: never).
    explicit Rs232Peer(Mode mode, size_t close_after = 0) : mode_(mode), close_after_(close_after)
    {
        listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (mode == NO_READ) {
            // a small window: the sender's buffers fill soon
            int size = 4096;
            // Set before listen(), as accepted sockets inherit the buffer size from the listener.
            setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        struct sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = 0;
        bind(listen_fd_, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
        socklen_t length = sizeof sa;
        getsockname(listen_fd_, reinterpret_cast<struct sockaddr *>(&sa), &length);
        port_ = ntohs(sa.sin_port);
        listen(listen_fd_, 8);
        // Started last, in the body and not in the initialiser list: run() uses members declared
        // after thread_, which must exist by then.
        thread_ = std::thread([this] { run(); });
    }

    ~Rs232Peer()
    {
        stop_ = true;
        // Joined before the sockets are closed, since run() uses them without a lock; the poll
        // timeout lets an idle thread see stop_ within about 10 ms.
        thread_.join();
        for (int fd : clients_) {
            if (fd >= 0) {
                close(fd);
            }
        }
        close(listen_fd_);
    }

    Rs232Peer(const Rs232Peer &) = delete;
    Rs232Peer &operator=(const Rs232Peer &) = delete;

    int port() const { return port_; }
    std::string name() const { return "127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_; }
    std::string received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    size_t flooded() const { return flooded_; }

    // A port nobody listens on (bound, then let go).
    static int free_port()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
        socklen_t length = sizeof sa;
        getsockname(fd, reinterpret_cast<struct sockaddr *>(&sa), &length);
        close(fd);
        return ntohs(sa.sin_port);
    }

private:
    void serve(int &fd, size_t *echoed)
    {
        if (mode_ == NO_READ) {
            return;
        }
        if (mode_ == FLOOD) {
            static const uint8_t block[4096] = {0x55};
            // Without blocking, so a full buffer cannot keep the thread from seeing stop_;
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test process.
            ssize_t n = send(fd, block, sizeof block, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                flooded_ += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                close(fd);
                // The slot stays, marked -1 through the reference, so the indices of clients_ and
                // echoed still match.
                fd = -1;
            }
            return;
        }
        uint8_t buffer[256];
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
            close(fd);
            fd = -1;
        }
        if (n <= 0) {
            return;
        }
        size_t take = static_cast<size_t>(n);
        if (close_after_ && *echoed + take > close_after_) {
            // With close_after 4 and 13 bytes read at once, take becomes 4 - 0 = 4; the other nine
            // are neither recorded nor echoed.
            take = close_after_ - *echoed;
        }
        {
            // Recorded before the echo goes out, so a test that has its echo back finds the bytes
            // in received().
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(reinterpret_cast<const char *>(buffer), take);
        }
        send(fd, buffer, take, MSG_NOSIGNAL);
        *echoed += take;
        if (close_after_ && *echoed >= close_after_) {
            close(fd);
            fd = -1;
        }
    }

    void run()
    {
        std::vector<size_t> echoed;
        while (!stop_) {
            std::vector<struct pollfd> fds;
            fds.push_back({listen_fd_, POLLIN, 0});
            for (int fd : clients_) {
                // A slot at -1 is passed too: poll() skips negative descriptors and sets their
                // revents to 0.
                fds.push_back({fd, static_cast<short>(mode_ == FLOOD ? POLLOUT : POLLIN), 0});
            }
            if (poll(fds.data(), fds.size(), 10) <= 0) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    clients_.push_back(fd);
                    echoed.push_back(0);
                    accepted_++;
                }
            }
            // Bounded by fds, not clients_: a connection accepted in this round has no poll result
            // yet and waits for the next.
            for (size_t i = 1; i < fds.size(); i++) {
                if (clients_[i - 1] >= 0 && (fds[i].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR))) {
                    serve(clients_[i - 1], &echoed[i - 1]);
                }
            }
        }
    }

    Mode mode_;
    size_t close_after_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<size_t> flooded_{0};
    std::vector<int> clients_;
    std::mutex mutex_;
    std::string received_;
};

} // namespace test
