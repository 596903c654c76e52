/*
 * An RS-232 peer on 127.0.0.1 for the targets that feed the machine's
 * serial devices: the target listens, the device connects by the name
 * "127.0.0.1:<port>", the target sends the stream and drops what the
 * device sends back.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Listens on a free port (once); the name a device setting connects to.
const std::string &peer_listen(void);
// The connection the device made (non-blocking), or -1 after 2 s.
int peer_accept(void);
// As much of the stream from *sent on as the socket takes; the count moves.
void peer_send(int peer, const uint8_t *stream, size_t size, size_t *sent);
// Reads and drops what the device sent, so that its side never fills.
void peer_drain(int peer);

} // namespace fuzz
