/*
 * Holds one loopback listener per process and passes bytes over the connection a device makes to
 * it. peer_listen has to run before peer_accept, which polls the shared listen_fd. The descriptor
 * from peer_accept goes to peer_send and peer_drain; none of them closes it, so that is the
 * caller's part.
 */
#include "fuzz/fuzz-peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace fuzz {

static int listen_fd = -1;
static std::string device_name;

const std::string &peer_listen(void)
{
    if (listen_fd >= 0) {
        return device_name;
    }
    listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in sa = {};
    // sin_port stays 0, so bind picks a free port, and getsockname reads it back into sa for the
    // name.
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) < 0
        || getsockname(listen_fd, reinterpret_cast<struct sockaddr *>(&sa), &length) < 0
        || listen(listen_fd, 4) < 0) {
        abort();
    }
    device_name = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    return device_name;
}

int peer_accept(void)
{
    struct pollfd p = {listen_fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) {
        return -1;
    }
    return accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

void peer_send(int peer, const uint8_t *stream, size_t size, size_t *sent)
{
    if (*sent < size) {
        ssize_t n = send(peer, stream + *sent, size - *sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            *sent += static_cast<size_t>(n);
        }
    }
}

void peer_drain(int peer)
{
    uint8_t buffer[512];
    while (recv(peer, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

} // namespace fuzz
