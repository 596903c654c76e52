/*
 * Netplay: two instances run the same machine over one TCP connection. The
 * client takes over the server's machine state, both agree on a delay of
 * frames, and every input that would change the machine is queued per frame,
 * exchanged and applied on both sides at the end of the same frame. The
 * protocol is described at the top of netplay.cpp.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct EventList;

enum NetplayMode {
    NETPLAY_MODE_IDLE = 0,
    NETPLAY_MODE_SERVER = 1,
    NETPLAY_MODE_SERVER_CONNECTED = 2,
    NETPLAY_MODE_CLIENT_CONNECTED = 3,
};

// "NetworkControl" bits of the server; the client's are the same shifted left by 8.
enum {
    NETPLAY_CONTROL_KEYB = 0x01,
    NETPLAY_CONTROL_JOY1 = 0x02,
    NETPLAY_CONTROL_JOY2 = 0x04,
    NETPLAY_CONTROL_DEVC = 0x08,
    NETPLAY_CONTROL_RSRC = 0x10,
    NETPLAY_CONTROL_CLIENT_SHIFT = 8,
    NETPLAY_CONTROL_DEFAULT = 0x31d,
};

constexpr int NETPLAY_DEFAULT_PORT = 6502;
constexpr int NETPLAY_PROBES = 50;
constexpr size_t NETPLAY_PROBE_SIZE = 96;
// Caps on what the peer may announce.
constexpr uint32_t NETPLAY_SNAPSHOT_MAX = 64u << 20;
constexpr uint32_t NETPLAY_EVENT_LIST_MAX = 64u << 20;
constexpr uint32_t NETPLAY_FRAME_MAX = 1u << 20;

// --- life cycle
int netplay_resources_init(void);
int netplay_cmdline_options_init(void);
void netplay_shutdown(void);

// --- state
int netplay_get_mode(void);
int netplay_is_connected(void);
int netplay_get_delay(void);

// --- actions
int netplay_start_server(void);
// The server listening on host (a name or an IPv4 address; null or empty:
// every local address), whatever the command line said.
int netplay_start_server_on(const char *host);
// "a.b.c.d port n" of the listening server; 0, or -1 (text empty) when no
// server listens.
int netplay_listen_address(char *text, size_t size);
int netplay_connect_client(void);
void netplay_disconnect(void);
void netplay_suspend(void);
// Frame pacing calls this once per emulated frame: accepts a waiting client,
// starts what the command line asked for, and exchanges the frame queues.
void netplay_end_of_frame(void);

// --- input while connected (instead of applying it)
void netplay_record_event(unsigned int type, const void *payload, unsigned int size);
void netplay_record_attach(unsigned int unit, const char *name);

// --- pieces exposed for tests
// The control bit an event needs for the side that sends it (0: never filtered).
unsigned int netplay_control_bit(unsigned int type, const void *payload, unsigned int size, int from_client);
// Parses the records of one frame message sent by the peer. Records the
// peer's role may not send are dropped; a malformed message gives -1.
int netplay_parse_frame(const uint8_t *buffer, size_t size, int peer_is_client, EventList *out);
// The server's input state as the client receives it at the connection:
// the same checks as a frame, but no role filter (the state is taken over
// whole); the list must end with its type 0 record.
int netplay_parse_state_list(const uint8_t *buffer, size_t size, EventList *out);
// Applies the events of one frame, the server's first.
void netplay_apply_frame(EventList *server_events, EventList *client_events);
// Host time differences (ticks at frequency) of the probes to a delay.
int netplay_delay_from_echo_times(const int32_t *echo, int count, double refresh_rate, int frequency);
// Transfers give up after this many milliseconds (0: the factory 10000).
void netplay_set_timeout_ms(int milliseconds);
// Uses an already connected socket as the connection, as the side given by
// mode, with frame queues for delay frames. The module owns fd then.
void netplay_test_attach_socket(int fd, int mode, int delay);
// The client's half of the latency measurement on the attached socket.
int netplay_client_measure_latency(void);
// Called for every event that a frame applies, before it is applied.
using NetplayApplyObserver = void (*)(uint32_t frame, int from_client, uint32_t type, const void *data,
                                      unsigned int size);
void netplay_set_apply_observer(NetplayApplyObserver observer);

// Puts netplay into a mode (NetplayMode) without a peer, so the rules that
// depend on the mode can be run.
void netplay_test_set_mode(int mode);
