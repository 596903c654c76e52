/*
 * Netplay over one TCP connection (port 6502 by default).
 *
 * Protocol. Every value is little-endian; every length is checked against
 * its cap before anything is allocated and every record against the end of
 * its buffer. Every transfer has a deadline; writes never raise SIGPIPE.
 *
 *   Connection (the server accepts one client from its frame hook and is the
 *   timing master; the client runs its part from a CPU trap):
 *     S->C  u32 n, n bytes   the server's machine snapshot ("C128" snapshot
 *                            file, ROMs included, no event data); n <= 64 MiB
 *     S->C  u32 n, n bytes   the server's input state as event records
 *                            (u32 type, u32 clock, u32 size, payload), ending
 *                            with a type 0 record: the "NetworkControl"
 *                            setting (type 16), the latched key matrix
 *                            (type 1) and the control ports (type 3). Both
 *                            sides apply it to their netplay copies, the
 *                            client after loading the snapshot, so both
 *                            arm the same latch alarms at the same clock.
 *     50 x  S->C 96 bytes, C->S the same 96 bytes back
 *                            (the first 4 bytes hold the server's host time)
 *     S->C  u8 delay         frames, 1..255; a 0 is refused (disconnect)
 *
 *   Frames. Both sides count frames from the first frame end after the
 *   connection, frame 0. A frame end less than half a frame after the
 *   previous one is the video chip catching up after the snapshot load and
 *   counts as no frame, so both sides count the same frame ends. At the end
 *   of frame m each side
 *     1. sends   u32 length L (4 <= L <= 1 MiB), u32 m, then L - 4 bytes of
 *                event records: the input recorded during frame m;
 *     2. when m >= delay, receives the peer's message of frame m - delay
 *        (any other frame number is a protocol error);
 *     3. applies the events of frame m - delay: the server's first, then
 *        the client's, each in recorded order.
 *   Both sides so apply the same events in the same order at the end of the
 *   same frame. A side may run up to delay frames ahead of the other before
 *   step 2 waits.
 *
 *   Pause word: a u32 0 in place of a frame message's length, sent at most
 *   once per connection when the emulation pauses. The peer then waits for
 *   the next message with the long pause deadline instead of the normal one
 *   and keeps the wait out of its speed measurement.
 *
 *   Receipt rules: a record the sender's role may not send ("NetworkControl",
 *   checked here, not only by the sender) is dropped; types that never go
 *   over the wire (0, 5, 9, 11, 13, above 16) are dropped; a setting change
 *   changes only settings of event class 1; a record whose size does not
 *   fit its type, or that runs past its message, ends the connection. A
 *   side's own queue is checked against "NetworkControl" again when it is
 *   applied, as the peer checks it on arrival. A joystick record (type 3)
 *   sets only the port that its first byte names; the other port keeps its
 *   value.
 *
 *   The type 14 records (the 8502's PC, A, X, Y and SP, taken at the start
 *   of frame 0 on both sides) are compared when they are applied: a
 *   difference means that the machines are out of step, and is logged.
 *
 * --- settings and options
 * --- sockets
 * --- frame queues and the filter
 * --- server
 * --- client
 * --- latency
 * --- frames
 * --- life cycle
 */
#include "core/netplay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "arch/hosttimer.h"
#include "arch/platform.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/ioutil.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/translate.h"
#include "core/util.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "ui/ui.h"

static constexpr int DEFAULT_TIMEOUT_MS = 10000;
static constexpr int PAUSE_TIMEOUT_MS = 10 * 60 * 1000;
static constexpr int MIN_BYTES_PER_MS = 64; // slowest rate a big transfer may take

static LogChannel netplay_log = LOG_CHANNEL_DEFAULT;
static int log_opened;

static int mode = NETPLAY_MODE_IDLE;
static int listen_fd = -1;
static int conn_fd = -1;
static char *snapshot_file; // the received snapshot (client)
static int frame_delay;
static EventList **frame_queues; // frame_delay + 1 of them, by frame number
static uint32_t frame_number;
static uint32_t frame_base_clk;
static int pause_sent;
// The control ports as the applied joystick events left them.
static uint8_t applied_ports[3];
static int timeout_ms = DEFAULT_TIMEOUT_MS;
static int guard_registered;
static NetplayApplyObserver apply_observer;

static char *server_name;
static int server_port = NETPLAY_DEFAULT_PORT;
// "-netplayhost" was given: the server listens on that host only, not on
// every local address.
static int listen_host_given;
static int network_control = NETPLAY_CONTROL_DEFAULT;

// command-line requests, carried out at the first frame end
enum { REQUEST_NONE = 0, REQUEST_SERVER = 1, REQUEST_CLIENT = 2 };
static int start_request;
static int test_frames;      // the self-test's frame count, 0 = off
static int test_was_active;  // the self-test connected at some point
static int32_t test_wait_start;
static int test_waiting;

static void open_log(void)
{
    if (!log_opened) {
        netplay_log = log_open("Netplay");
        log_opened = 1;
    }
}

// A translated text with its "%s"/"%d" placeholders filled in order.
static char *fill_text(int id, const char *first = nullptr, const char *second = nullptr)
{
    const char *tmpl = translate_text(id);
    char *out = str_dup("");
    const char *args[2] = {first, second};
    int used = 0;
    for (const char *p = tmpl; *p;) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && used < 2) {
            str_append(&out, args[used] ? args[used] : "");
            used++;
            p += 2;
            continue;
        }
        char one[2] = {*p, '\0'};
        str_append(&out, one);
        p++;
    }
    return out;
}

static void show_error(int id, const char *first = nullptr, const char *second = nullptr)
{
    char *text = fill_text(id, first, second);
    ui_show_error_text(text);
    mem_free(text);
}

// Status messages go to the log (the console has no status bar).
static void show_status(int id, const char *first = nullptr)
{
    open_log();
    char *text = fill_text(id, first);
    log_message(netplay_log, "%s", text);
    mem_free(text);
}

// --- settings and options

static int set_server_name(const char *value, void *param)
{
    (void)param;
    str_set(&server_name, value ? value : "");
    return 0;
}

static int set_server_port(int value, void *param)
{
    (void)param;
    if (value < 0 || value > 0xffff) {
        return -1;
    }
    server_port = value;
    return 0;
}

static int set_control(int value, void *param)
{
    (void)param;
    network_control = value | NETPLAY_CONTROL_RSRC;
    return 0;
}

static const ResourceStringDecl netplay_resources_string[] = {
    {"NetworkServerName", "127.0.0.1", RES_EVENT_NONE, nullptr, &server_name, set_server_name, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl netplay_resources_int[] = {
    {"NetworkServerPort", NETPLAY_DEFAULT_PORT, RES_EVENT_NONE, 0, &server_port, set_server_port, nullptr},
    {"NetworkControl", NETPLAY_CONTROL_DEFAULT, RES_EVENT_SAME, 0, &network_control, set_control, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int netplay_resources_init(void)
{
    if (resources_register_string(netplay_resources_string) < 0) {
        return -1;
    }
    return resources_register_int(netplay_resources_int);
}

static int cmdline_request(const char *argument, void *param)
{
    (void)argument;
    start_request = static_cast<int>(reinterpret_cast<intptr_t>(param));
    return 0;
}

static int cmdline_host(const char *argument, void *param)
{
    (void)param;
    if (resources_set_string("NetworkServerName", argument) < 0) {
        return -1;
    }
    listen_host_given = 1;
    return 0;
}

static int cmdline_test(const char *argument, void *param)
{
    (void)param;
    char *end = nullptr;
    long frames = 0;
    if (str_parse_number(argument, &end, 10, &frames) < 0 || frames < 1 || frames > 1000000) {
        return -1;
    }
    test_frames = static_cast<int>(frames);
    return 0;
}

static const CmdlineOption netplay_cmdline_options[] = {
    {"-netplayserver", CMDLINE_CALL_FUNCTION, 0, cmdline_request, reinterpret_cast<void *>(static_cast<intptr_t>(REQUEST_SERVER)),
     nullptr, 0, 0, TEXT_NETPLAY_START_SERVER},
    {"-netplayclient", CMDLINE_CALL_FUNCTION, 0, cmdline_request, reinterpret_cast<void *>(static_cast<intptr_t>(REQUEST_CLIENT)),
     nullptr, 0, 0, TEXT_NETPLAY_CONNECT_CLIENT},
    {"-netplayhost", CMDLINE_CALL_FUNCTION, 1, cmdline_host, nullptr, nullptr, 0, TEXT_NAME_PARAM,
     TEXT_NETPLAY_SERVER_NAME},
    {"-netplayport", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "NetworkServerPort", 0, TEXT_PORT_PARAM,
     TEXT_NETPLAY_SERVER_PORT},
    {"-netplaycontrol", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "NetworkControl", 0, TEXT_KBD_VALUE_PARAM,
     TEXT_NETPLAY_CONTROL},
    {"-netplaytest", CMDLINE_CALL_FUNCTION, 1, cmdline_test, nullptr, nullptr, 0, TEXT_FRAMES_PARAM,
     TEXT_NETPLAY_TEST},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int netplay_cmdline_options_init(void) { return cmdline_register_options(netplay_cmdline_options); }

// --- sockets

static int64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

static int64_t deadline_for(size_t n, int base_ms)
{
    return now_ms() + base_ms + static_cast<int64_t>(n / MIN_BYTES_PER_MS);
}

// Waits until fd is ready for events or the deadline passed; 0 when ready.
static int wait_ready(int fd, short events, int64_t deadline)
{
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0) {
            return -1;
        }
        struct pollfd p = {fd, events, 0};
        int r = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (r > 0) {
            return 0;
        }
        if (r < 0 && errno != EINTR) {
            return -1;
        }
    }
}

static int send_all_until(int fd, const void *data, size_t n, int64_t deadline)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        ssize_t sent = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            p += sent;
            n -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait_ready(fd, POLLOUT, deadline) < 0) {
                return -1;
            }
            continue;
        }
        return -1;
    }
    return 0;
}

static int recv_all_until(int fd, void *data, size_t n, int64_t deadline)
{
    auto *p = static_cast<uint8_t *>(data);
    while (n > 0) {
        ssize_t got = recv(fd, p, n, MSG_DONTWAIT);
        if (got > 0) {
            p += got;
            n -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0) {
            return -1; // the peer closed the connection
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (wait_ready(fd, POLLIN, deadline) < 0) {
                return -1;
            }
            continue;
        }
        return -1;
    }
    return 0;
}

static int netplay_send_all(const void *data, size_t n)
{
    return conn_fd < 0 ? -1 : send_all_until(conn_fd, data, n, deadline_for(n, timeout_ms));
}

static int netplay_receive_all(void *data, size_t n)
{
    return conn_fd < 0 ? -1 : recv_all_until(conn_fd, data, n, deadline_for(n, timeout_ms));
}

static int send_u32(uint32_t value)
{
    uint8_t b[4];
    bytes_put_le32(b, value);
    return netplay_send_all(b, 4);
}

static int receive_u32(uint32_t *value, int wait_ms)
{
    uint8_t b[4];
    if (conn_fd < 0 || recv_all_until(conn_fd, b, 4, now_ms() + wait_ms) < 0) {
        return -1;
    }
    *value = bytes_get_le32(b);
    return 0;
}

static void socket_setup(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

static void close_fd(int *fd)
{
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

// --- frame queues and the filter

static void free_frame_queues(void)
{
    if (frame_queues) {
        for (int i = 0; i <= frame_delay; i++) {
            event_list_destroy(frame_queues[i]);
        }
        mem_free(frame_queues);
        frame_queues = nullptr;
    }
}

static EventList *current_queue(void)
{
    return frame_queues ? frame_queues[frame_number % static_cast<uint32_t>(frame_delay + 1)] : nullptr;
}

unsigned int netplay_control_bit(unsigned int type, const void *payload, unsigned int size, int from_client)
{
    unsigned int bit = 0;
    switch (type) {
    case EV_KEY_MATRIX:
    case EV_KEY_RESTORE:
    case EV_KEY_DELAY:
    case EV_INPUT_CLEAR:
        bit = NETPLAY_CONTROL_KEYB;
        break;
    case EV_JOY_PORTS: {
        uint8_t port = (payload && size >= 1) ? static_cast<const uint8_t *>(payload)[0] : 0;
        if (port == 1) {
            bit = NETPLAY_CONTROL_JOY1;
        } else if (port == 2) {
            bit = NETPLAY_CONTROL_JOY2;
        } else {
            bit = NETPLAY_CONTROL_JOY1 | NETPLAY_CONTROL_JOY2; // both ports at once
        }
        break;
    }
    case EV_DATASETTE:
    case EV_ATTACH_DISK:
    case EV_ATTACH_TAPE:
    case EV_ATTACH_IMAGE:
        bit = NETPLAY_CONTROL_DEVC;
        break;
    case EV_MACHINE_RESET:
    case EV_SETTING_CHANGE:
        bit = NETPLAY_CONTROL_RSRC;
        break;
    default:
        break;
    }
    return from_client ? bit << NETPLAY_CONTROL_CLIENT_SHIFT : bit;
}

static int allowed(unsigned int type, const void *payload, unsigned int size, int from_client)
{
    unsigned int bit = netplay_control_bit(type, payload, size, from_client);
    return (static_cast<unsigned int>(network_control) & bit) == bit;
}

static int local_is_client(void) { return mode == NETPLAY_MODE_CLIENT_CONNECTED; }

void netplay_record_event(unsigned int type, const void *payload, unsigned int size)
{
    if (!allowed(type, payload, size, local_is_client())) {
        return;
    }
    EventList *queue = current_queue();
    if (queue) {
        event_list_append(queue, type, payload, size);
    }
}

void netplay_record_attach(unsigned int unit, const char *name)
{
    if (!allowed(EV_ATTACH_IMAGE, nullptr, 0, local_is_client())) {
        return;
    }
    EventList *queue = current_queue();
    if (queue) {
        event_list_append_attach(queue, unit, name, 1);
    }
}

static void record_registers_trap(uint16_t pc, void *data)
{
    (void)pc;
    (void)data;
    uint8_t payload[20];
    bytes_put_le32(payload, maincpu_regs.pc & 0xffff);
    bytes_put_le32(payload + 4, maincpu_regs.a);
    bytes_put_le32(payload + 8, maincpu_regs.x);
    bytes_put_le32(payload + 12, maincpu_regs.y);
    bytes_put_le32(payload + 16, maincpu_regs.sp);
    EventList *queue = current_queue();
    if (queue) {
        event_list_append(queue, EV_REGISTERS, payload, sizeof payload);
    }
}

static void alloc_frame_queues(int delay)
{
    free_frame_queues();
    frame_delay = delay;
    frame_queues = static_cast<EventList **>(mem_alloc(sizeof(EventList *) * static_cast<size_t>(delay + 1)));
    for (int i = 0; i <= delay; i++) {
        frame_queues[i] = event_list_create();
    }
    frame_number = 0;
    frame_base_clk = maincpu_clk;
    memcpy(applied_ports, joystick_value, sizeof applied_ports);
    event_image_registry_clear();
    interrupt_maincpu_trigger_trap(record_registers_trap, nullptr);
}

// Records of a buffer (type, clock, size, payload), up to its end or a
// type 0 record. Structure errors give -1; records that never go over the
// wire are dropped, and with check_role those the sender may not send.
static int parse_records(const uint8_t *buffer, size_t size, int sender_is_client, int stop_at_end, int check_role,
                         EventList *out)
{
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 12) {
            log_error(netplay_log, "Truncated event record from the peer.");
            return -1;
        }
        uint32_t type = bytes_get_le32(buffer + pos);
        uint32_t length = bytes_get_le32(buffer + pos + 8);
        pos += 12;
        if (length > size - pos) {
            log_error(netplay_log, "Event record of %u bytes runs past the end of its message.", length);
            return -1;
        }
        const uint8_t *payload = buffer + pos;
        pos += length;
        if (type == EV_LIST_END && stop_at_end) {
            return length == 0 ? 0 : -1;
        }
        if (type > EV_TYPE_MAX || type == EV_LIST_END || type == EV_START || type == EV_TIME_TICK
            || type == EV_OVERFLOW || type == EV_JOY_DELAY) {
            log_warning(netplay_log, "Dropped an event of type %u from the peer.", type);
            continue;
        }
        if (event_payload_check(type, payload, length) < 0) {
            log_error(netplay_log, "Malformed event of type %u (%u bytes) from the peer.", type, length);
            return -1;
        }
        if (check_role && !allowed(type, payload, length, sender_is_client)) {
            log_warning(netplay_log, "Dropped an event of type %u that the peer may not send.", type);
            continue;
        }
        event_list_append(out, type, payload, length);
    }
    return stop_at_end ? -1 : 0; // a list must end with its type 0 record
}

int netplay_parse_frame(const uint8_t *buffer, size_t size, int peer_is_client, EventList *out)
{
    open_log();
    return parse_records(buffer, size, peer_is_client, 0, 1, out);
}

int netplay_parse_state_list(const uint8_t *buffer, size_t size, EventList *out)
{
    open_log();
    return parse_records(buffer, size, 0, 1, 0, out);
}

static void append_records(uint8_t **buffer, size_t *length, size_t *capacity, const EventList *list, int with_end)
{
    for (const EventNode *e = list->head; e && e->type != EV_LIST_END; e = e->next) {
        uint8_t header[12];
        bytes_put_le32(header, e->type);
        bytes_put_le32(header + 4, e->clock);
        bytes_put_le32(header + 8, e->size);
        *buffer = static_cast<uint8_t *>(mem_buffer_append(*buffer, length, capacity, header, 12));
        if (e->size > 0) {
            *buffer = static_cast<uint8_t *>(mem_buffer_append(*buffer, length, capacity, e->data, e->size));
        }
    }
    if (with_end) {
        uint8_t end[12] = {0};
        *buffer = static_cast<uint8_t *>(mem_buffer_append(*buffer, length, capacity, end, 12));
    }
}

static const uint8_t *registers_of(const EventList *list)
{
    for (const EventNode *e = list ? list->head : nullptr; e && e->type != EV_LIST_END; e = e->next) {
        if (e->type == EV_REGISTERS) {
            return e->data;
        }
    }
    return nullptr;
}

// A joystick event carries all three port bytes, but its sender owns only
// the port its first byte names (that is what the control bit was checked
// for); the other port keeps what the applied events gave it. Else a side
// could set a port it may not use, and would undo the other side's change
// of that port in the same frame.
static void merge_ports(EventList *list)
{
    for (EventNode *e = list->head; e && e->type != EV_LIST_END; e = e->next) {
        if (e->type != EV_JOY_PORTS || e->size != 3) {
            continue;
        }
        uint8_t port = e->data[0];
        if (port == 0 || port == 1) {
            applied_ports[1] = e->data[1];
        }
        if (port == 0 || port == 2) {
            applied_ports[2] = e->data[2];
        }
        applied_ports[0] = port;
        memcpy(e->data, applied_ports, 3);
    }
}

static void apply_list(EventList *list, int from_client)
{
    if (!list) {
        return;
    }
    merge_ports(list);
    if (apply_observer) {
        for (const EventNode *e = list->head; e && e->type != EV_LIST_END; e = e->next) {
            apply_observer(frame_number, from_client, e->type, e->data, e->size);
        }
    }
    event_list_replay_now(list);
}

void netplay_apply_frame(EventList *server_events, EventList *client_events)
{
    open_log();
    const uint8_t *server_regs = registers_of(server_events);
    const uint8_t *client_regs = registers_of(client_events);
    if (server_regs && client_regs) {
        if (memcmp(server_regs, client_regs, 20) == 0) {
            log_message(netplay_log, "The machines are in step (PC $%04X).", bytes_get_le32(server_regs));
        } else {
            log_warning(netplay_log, "The machines are out of step (PC $%04X and $%04X).",
                        bytes_get_le32(server_regs), bytes_get_le32(client_regs));
        }
    }
    apply_list(server_events, 0);
    apply_list(client_events, 1);
}

// --- connection state

static void reset_connection_state(void)
{
    free_frame_queues();
    frame_delay = 0;
    frame_number = 0;
    pause_sent = 0;
}

void netplay_disconnect(void)
{
    open_log();
    if (conn_fd >= 0) {
        shutdown(conn_fd, SHUT_RDWR);
    }
    close_fd(&conn_fd);
    reset_connection_state();
    if (mode == NETPLAY_MODE_SERVER_CONNECTED) {
        mode = NETPLAY_MODE_SERVER;
    } else {
        close_fd(&listen_fd);
        mode = NETPLAY_MODE_IDLE;
    }
    if (snapshot_file) {
        fs_remove(snapshot_file);
        mem_free(snapshot_file);
        snapshot_file = nullptr;
    }
    log_message(netplay_log, "Netplay disconnected.");
}

static void clock_overflow(unsigned int amount, void *data)
{
    (void)data;
    frame_base_clk = clock_rebase(frame_base_clk, amount);
}

static void first_use(void)
{
    open_log();
    if (!guard_registered && main_clock_guard) {
        clock_guard_add_callback(main_clock_guard, clock_overflow, nullptr);
        guard_registered = 1;
    }
}

static void force_netplay_safe(void)
{
    if (resources_set_netplay_safe() < 0) {
        show_error(TEXT_WARNING_NETPLAY_SAFE_SETTINGS);
    }
}

// --- latency

int netplay_delay_from_echo_times(const int32_t *echo, int count, double refresh_rate, int frequency)
{
    if (count <= 0 || frequency <= 0) {
        return 5;
    }
    int32_t sorted[NETPLAY_PROBES];
    int n = std::min(count, NETPLAY_PROBES);
    std::copy(echo, echo + n, sorted);
    std::sort(sorted, sorted + n, [](int32_t a, int32_t b) { return a > b; });
    int32_t r = sorted[std::min(5, n - 1)];
    if (r < 0) {
        r = 0;
    }
    double frames = refresh_rate * static_cast<double>(r) / frequency;
    long delay = (frames > 1000.0 ? 1000 : static_cast<long>(frames)) + 5;
    return static_cast<int>(std::clamp<long>(delay, 1, 255));
}

static void finish_latency(int delay)
{
    alloc_frame_queues(delay);
    char number[16];
    snprintf(number, sizeof number, "%d", delay);
    show_status(TEXT_USING_D_FRAMES_DELAY, number);
    log_message(LOG_CHANNEL_DEFAULT, "netplay connected with %d frames delta.", delay);
}

static int server_measure_latency(void)
{
    show_status(TEXT_TESTING_BEST_FRAME_DELAY);
    int frequency = hosttimer_frequency();
    int32_t echo[NETPLAY_PROBES];
    uint8_t probe[NETPLAY_PROBE_SIZE];
    for (int i = 0; i < NETPLAY_PROBES; i++) {
        memset(probe, 0, sizeof probe);
        bytes_put_le32(probe, static_cast<uint32_t>(hosttimer_now()));
        if (netplay_send_all(probe, sizeof probe) < 0 || netplay_receive_all(probe, sizeof probe) < 0) {
            return -1;
        }
        echo[i] = hosttimer_now() - static_cast<int32_t>(bytes_get_le32(probe));
    }
    int delay = netplay_delay_from_echo_times(echo, NETPLAY_PROBES, vsync_get_refresh_frequency(), frequency);
    uint8_t byte = static_cast<uint8_t>(delay);
    if (netplay_send_all(&byte, 1) < 0) {
        return -1;
    }
    finish_latency(delay);
    return 0;
}

int netplay_client_measure_latency(void)
{
    open_log();
    show_status(TEXT_TESTING_BEST_FRAME_DELAY);
    uint8_t probe[NETPLAY_PROBE_SIZE];
    for (int i = 0; i < NETPLAY_PROBES; i++) {
        if (netplay_receive_all(probe, sizeof probe) < 0 || netplay_send_all(probe, sizeof probe) < 0) {
            log_error(netplay_log, "Latency measurement failed.");
            netplay_disconnect();
            return -1;
        }
    }
    uint8_t byte = 0;
    if (netplay_receive_all(&byte, 1) < 0) {
        log_error(netplay_log, "Latency measurement failed.");
        netplay_disconnect();
        return -1;
    }
    if (byte == 0) {
        // no frame queue at all: the two sides could never agree
        log_error(netplay_log, "The server sent an invalid frame delay of 0.");
        netplay_disconnect();
        return -1;
    }
    finish_latency(byte);
    return 0;
}

// --- server

// An IPv4 address for host: numeric ones without the resolver. 0 or -1.
static int resolve_host(const char *host, struct in_addr *out)
{
    if (inet_pton(AF_INET, host, out) == 1) {
        return 0;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
        return -1;
    }
    *out = reinterpret_cast<struct sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 0;
}

// "a.b.c.d port n" of an IPv4 socket address.
static void address_text(const struct sockaddr_in *address, char *text, size_t size)
{
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address->sin_addr, host, sizeof host);
    snprintf(text, size, "%s port %d", host, ntohs(address->sin_port));
}

// Listens on host (null: on every local address).
static int start_server(const char *host)
{
    first_use();
    if (mode != NETPLAY_MODE_IDLE) {
        return -1;
    }
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(server_port));
    if (host && resolve_host(host, &address.sin_addr) < 0) {
        show_error(TEXT_CANNOT_RESOLVE_S, host);
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) < 0 || listen(fd, 2) < 0) {
        log_error(netplay_log, "Cannot listen on %s port %d: %s.", host ? host : "any local address", server_port,
                  strerror(errno));
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    listen_fd = fd;
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &size);
    char where[64];
    address_text(&address, where, sizeof where);
    log_message(netplay_log, "Listening on %s%s.", where,
                address.sin_addr.s_addr == htonl(INADDR_ANY) ? " (any local address)" : "");
    force_netplay_safe();
    mode = NETPLAY_MODE_SERVER;
    vsync_suspend_speed_eval();
    show_status(TEXT_SERVER_IS_WAITING_FOR_CLIENT);
    return 0;
}

int netplay_start_server(void)
{
    // only "-netplayhost" makes the server name the address to listen on
    return start_server(listen_host_given ? (server_name ? server_name : "") : nullptr);
}

int netplay_start_server_on(const char *host) { return start_server(host && *host ? host : nullptr); }

int netplay_listen_address(char *text, size_t size)
{
    if (!text || size == 0) {
        return -1;
    }
    text[0] = '\0';
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    if (listen_fd < 0 || getsockname(listen_fd, reinterpret_cast<struct sockaddr *>(&address), &length) < 0
        || address.sin_family != AF_INET) {
        return -1;
    }
    address_text(&address, text, size);
    return 0;
}

// The server's input state, as the client takes it over.
static EventList *server_state_list(void)
{
    EventList *list = event_list_create();
    uint8_t setting[32];
    static const char name[] = "NetworkControl";
    memcpy(setting, name, sizeof name);
    bytes_put_le32(setting + sizeof name, static_cast<uint32_t>(network_control));
    event_list_append(list, EV_SETTING_CHANGE, setting, static_cast<unsigned int>(sizeof name + 4));
    uint8_t matrix[KBD_MATRIX_PAYLOAD];
    for (int row = 0; row < KBD_ROWS; row++) {
        bytes_put_le32(matrix + 4 * row, kbd_latched_matrix[row]);
    }
    event_list_append(list, EV_KEY_MATRIX, matrix, sizeof matrix);
    uint8_t ports[3] = {0, joystick_value[1], joystick_value[2]};
    event_list_append(list, EV_JOY_PORTS, ports, sizeof ports);
    return list;
}

// Keeps the records that the sender's role may send, as the receiver will.
static EventList *filtered(const EventList *list, int from_client)
{
    EventList *out = event_list_create();
    for (const EventNode *e = list->head; e && e->type != EV_LIST_END; e = e->next) {
        if (allowed(e->type, e->data, e->size, from_client)) {
            event_list_append(out, e->type, e->data, e->size);
        }
    }
    return out;
}

static int send_file(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (!f) {
        return -1;
    }
    long length = file_length(f);
    if (length < 0 || static_cast<uint64_t>(length) > NETPLAY_SNAPSHOT_MAX) {
        fclose(f);
        return -1;
    }
    auto *data = static_cast<uint8_t *>(mem_alloc(static_cast<size_t>(length) + 1));
    int ok = fread(data, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
    fclose(f);
    ok = ok && send_u32(static_cast<uint32_t>(length)) == 0 && netplay_send_all(data, static_cast<size_t>(length)) == 0;
    mem_free(data);
    return ok ? 0 : -1;
}

// Between two instructions, where the CPU's registers are in their block
// and so in the snapshot.
static void server_transfer_trap(uint16_t pc, void *data)
{
    (void)pc;
    (void)data;
    if (mode != NETPLAY_MODE_SERVER_CONNECTED || conn_fd < 0) {
        return;
    }
    char *name = platform_temp_name();
    int ok = name && machine_write_snapshot(name, 1, 0, 0) == 0 && send_file(name) == 0;
    if (name) {
        fs_remove(name);
        mem_free(name);
    }
    if (ok) {
        // the whole state: the client takes it over as it is, whatever
        // the roles say about later input
        EventList *sent = server_state_list();
        uint8_t *buffer = nullptr;
        size_t length = 0;
        size_t capacity = 0;
        append_records(&buffer, &length, &capacity, sent, 1);
        ok = send_u32(static_cast<uint32_t>(length)) == 0 && netplay_send_all(buffer, length) == 0;
        mem_free(buffer);
        if (ok) {
            ok = server_measure_latency() == 0;
        }
        if (ok) {
            // the client applies the same list right after loading the snapshot
            event_list_replay_now(sent);
        }
        event_list_destroy(sent);
    }
    if (!ok) {
        log_error(netplay_log, "Sending the machine state to the client failed.");
        netplay_disconnect();
    }
    vsync_suspend_speed_eval();
}

static void server_accept(void)
{
    struct sockaddr_in peer;
    memset(&peer, 0, sizeof peer);
    socklen_t size = sizeof peer;
    int fd = accept(listen_fd, reinterpret_cast<struct sockaddr *>(&peer), &size);
    if (fd < 0) {
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    socket_setup(fd);
    conn_fd = fd;
    mode = NETPLAY_MODE_SERVER_CONNECTED;
    pause_sent = 0;
    char from[64];
    address_text(&peer, from, sizeof from);
    log_message(netplay_log, "A client connected from %s.", from);
    interrupt_maincpu_trigger_trap(server_transfer_trap, nullptr);
}

// --- client

static int snapshot_magic_ok(const char *name)
{
    uint8_t head[sizeof snapshot_magic];
    FILE *f = fopen(name, "rb");
    if (!f) {
        return 0;
    }
    size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    // a plain snapshot (or its gzip form, which the snapshot reader unpacks)
    return (n >= sizeof snapshot_magic - 1 && memcmp(head, snapshot_magic, sizeof snapshot_magic - 1) == 0)
           || (n >= 2 && head[0] == 0x1f && head[1] == 0x8b);
}

static void client_trap(uint16_t pc, void *data)
{
    (void)pc;
    (void)data;
    force_netplay_safe();
    uint32_t length = 0;
    if (receive_u32(&length, timeout_ms) < 0 || length > NETPLAY_EVENT_LIST_MAX || length < 12) {
        log_error(netplay_log, "Receiving the event list failed.");
        netplay_disconnect();
        return;
    }
    auto *buffer = static_cast<uint8_t *>(mem_alloc(length));
    if (netplay_receive_all(buffer, length) < 0) {
        mem_free(buffer);
        log_error(netplay_log, "Receiving the event list failed.");
        netplay_disconnect();
        return;
    }
    EventList *list = event_list_create();
    // the server's own state, taken over as a whole: no role filter, which
    // would judge it by this side's control setting before the server's
    // arrives (the records' structure and payloads are still checked)
    int parsed = parse_records(buffer, length, 0, 1, 0, list);
    mem_free(buffer);
    if (parsed < 0) {
        event_list_destroy(list);
        netplay_disconnect();
        return;
    }
    if (!snapshot_magic_ok(snapshot_file) || machine_read_snapshot(snapshot_file, 0) < 0) {
        show_error(TEXT_CANNOT_OPEN_SNAPSHOT_FILE_S, snapshot_file);
        event_list_destroy(list);
        netplay_disconnect();
        return;
    }
    event_list_replay_now(list);
    event_list_destroy(list);
    mode = NETPLAY_MODE_CLIENT_CONNECTED;
    netplay_client_measure_latency();
    vsync_suspend_speed_eval();
}

static int connect_with_deadline(int fd, const struct sockaddr *address, socklen_t size)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int r = connect(fd, address, size);
    if (r < 0 && errno == EINPROGRESS) {
        if (wait_ready(fd, POLLOUT, now_ms() + timeout_ms) < 0) {
            return -1;
        }
        int error = 0;
        socklen_t error_size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size) < 0 || error != 0) {
            return -1;
        }
        r = 0;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return r;
}

int netplay_connect_client(void)
{
    first_use();
    if (mode != NETPLAY_MODE_IDLE) {
        return -1;
    }
    vsync_suspend_speed_eval();
    mem_free(snapshot_file);
    snapshot_file = platform_temp_name();
    if (!snapshot_file) {
        show_error(TEXT_CANNOT_CREATE_SNAPSHOT_FILE_SELECT);
        return -1;
    }
    const char *host = server_name ? server_name : "127.0.0.1";
    char port_text[16];
    snprintf(port_text, sizeof port_text, "%d", server_port);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server_port));
    // a numeric address needs no resolver (and none of its loaded modules)
    if (resolve_host(host, &address.sin_addr) < 0) {
        show_error(TEXT_CANNOT_RESOLVE_S, host);
        fs_remove(snapshot_file);
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect_with_deadline(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) < 0) {
        if (fd >= 0) {
            close(fd);
        }
        show_error(TEXT_CANNOT_CONNECT_TO_S_PORT_D, host, port_text);
        fs_remove(snapshot_file);
        return -1;
    }
    socket_setup(fd);
    conn_fd = fd;
    pause_sent = 0;

    show_status(TEXT_RECEIVING_SNAPSHOT_FROM_SERVER);
    uint32_t length = 0;
    uint8_t *data = nullptr;
    int ok = receive_u32(&length, timeout_ms) == 0 && length > 0 && length <= NETPLAY_SNAPSHOT_MAX;
    if (ok) {
        data = static_cast<uint8_t *>(mem_alloc(length));
        ok = netplay_receive_all(data, length) == 0 && save_file(snapshot_file, data, length) == 0;
        mem_free(data);
    }
    if (!ok) {
        log_error(netplay_log, "Receiving the snapshot from the server failed.");
        close_fd(&conn_fd);
        fs_remove(snapshot_file);
        mem_free(snapshot_file);
        snapshot_file = nullptr;
        return -1;
    }
    interrupt_maincpu_trigger_trap(client_trap, nullptr);
    vsync_suspend_speed_eval();
    return 0;
}

// --- frames

void netplay_suspend(void)
{
    if (netplay_is_connected() && !pause_sent) {
        pause_sent = 1;
        if (send_u32(0) < 0) {
            netplay_disconnect();
        }
    }
}

// Receives the peer's message of frame expected into a new list; null after
// a failure (the connection is then closed).
static EventList *receive_frame(uint32_t expected)
{
    uint32_t length = 0;
    if (receive_u32(&length, timeout_ms) < 0) {
        log_error(netplay_log, "No frame message from the peer.");
        return nullptr;
    }
    if (length == 0) {
        // one pause word at most before a frame message
        log_message(netplay_log, "The peer paused.");
        vsync_suspend_speed_eval();
        if (receive_u32(&length, PAUSE_TIMEOUT_MS) < 0 || length == 0) {
            log_error(netplay_log, "No frame message from the peer after its pause.");
            return nullptr;
        }
        vsync_suspend_speed_eval();
    }
    if (length < 4 || length > NETPLAY_FRAME_MAX) {
        log_error(netplay_log, "Frame message of %u bytes refused.", length);
        return nullptr;
    }
    auto *buffer = static_cast<uint8_t *>(mem_alloc(length));
    if (netplay_receive_all(buffer, length) < 0) {
        mem_free(buffer);
        log_error(netplay_log, "Truncated frame message from the peer.");
        return nullptr;
    }
    uint32_t number = bytes_get_le32(buffer);
    if (number != expected) {
        mem_free(buffer);
        log_error(netplay_log, "Frame %u from the peer where frame %u was due.", number, expected);
        return nullptr;
    }
    EventList *list = event_list_create();
    if (parse_records(buffer + 4, length - 4, !local_is_client(), 0, 1, list) < 0) {
        event_list_destroy(list);
        list = nullptr;
    }
    mem_free(buffer);
    return list;
}

static int send_frame(uint32_t number, const EventList *queue)
{
    uint8_t *buffer = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    uint8_t header[8] = {0};
    buffer = static_cast<uint8_t *>(mem_buffer_append(buffer, &length, &capacity, header, 8));
    append_records(&buffer, &length, &capacity, queue, 0);
    if (length - 4 > NETPLAY_FRAME_MAX) {
        // too much for one frame: the peer would refuse it
        log_error(netplay_log, "Too many events in one frame.");
        mem_free(buffer);
        return -1;
    }
    bytes_put_le32(buffer, static_cast<uint32_t>(length - 4));
    bytes_put_le32(buffer + 4, number);
    int result = netplay_send_all(buffer, length);
    mem_free(buffer);
    return result;
}

static void test_input(uint32_t frame)
{
    // a fixed pattern: the server presses keys and moves joystick 2 (and
    // tries joystick 1, which the factory control drops), the client moves
    // joystick 1
    if (frame % 5 != 1) {
        return;
    }
    uint32_t step = frame / 5;
    if (local_is_client()) {
        joystick_set_value_absolute(1, static_cast<uint8_t>((step * 3 + 1) & 0x1f));
    } else {
        joystick_set_value_absolute(2, static_cast<uint8_t>((step * 7 + 2) & 0x1f));
        joystick_set_value_absolute(1, static_cast<uint8_t>((step + 5) & 0x1f));
        int key = 17 + static_cast<int>((step / 2) % 5); // keys of the factory keymap
        if (step & 1) {
            kbd_handle_keyup(key);
        } else {
            kbd_handle_keydown(key);
        }
    }
}

static void test_observer(uint32_t frame, int from_client, uint32_t type, const void *data, unsigned int size)
{
    uint32_t sum = 0;
    for (unsigned int i = 0; i < size; i++) {
        sum = sum * 31 + static_cast<const uint8_t *>(data)[i];
    }
    log_message(netplay_log, "Frame %u applies type %u from the %s (%u bytes, sum %08x) at clock %u.", frame, type,
                from_client ? "client" : "server", size, sum, maincpu_clk);
}

// Ends the self-test: the peer gets everything sent before the close.
static void test_finish(int status)
{
    if (conn_fd >= 0) {
        shutdown(conn_fd, SHUT_WR);
        uint8_t scratch[4096];
        int64_t deadline = now_ms() + 5000;
        while (recv_all_until(conn_fd, scratch, sizeof scratch, deadline) == 0) {
        }
    }
    log_message(netplay_log, "Netplay test finished after %u frames.", frame_number);
    exit(status);
}

static void exchange_frame(void)
{
    uint32_t cycles = machine_timing.cycles_per_frame > 0 ? static_cast<uint32_t>(machine_timing.cycles_per_frame)
                                                          : 0;
    if (maincpu_clk - frame_base_clk < cycles / 2) {
        return; // the video chip catching up after a snapshot load: no new frame
    }
    frame_base_clk = maincpu_clk;

    uint32_t m = frame_number;
    uint32_t slots = static_cast<uint32_t>(frame_delay + 1);
    if (send_frame(m, frame_queues[m % slots]) < 0) {
        log_error(netplay_log, "Sending frame %u failed.", m);
        netplay_disconnect();
        return;
    }
    if (m >= static_cast<uint32_t>(frame_delay)) {
        uint32_t due = m - static_cast<uint32_t>(frame_delay);
        EventList *peer = receive_frame(due);
        if (!peer) {
            netplay_disconnect();
            return;
        }
        // The peer checked these against "NetworkControl" just now, when they
        // arrived, not when they were recorded: a change of the setting
        // applied in between must drop them here as well.
        EventList *own = filtered(frame_queues[due % slots], local_is_client());
        uint32_t saved = frame_number;
        frame_number = due;
        if (local_is_client()) {
            netplay_apply_frame(peer, own);
        } else {
            netplay_apply_frame(own, peer);
        }
        frame_number = saved;
        event_list_destroy(own);
        event_list_destroy(peer);
        if (!frame_queues) {
            return; // an applied event ended the connection
        }
        event_list_destroy(frame_queues[due % slots]);
        frame_queues[due % slots] = event_list_create();
    }
    frame_number = m + 1;
    if (test_frames > 0) {
        if (frame_number >= static_cast<uint32_t>(test_frames)) {
            test_finish(0);
        }
        test_input(frame_number);
    }
}

void netplay_end_of_frame(void)
{
    if (start_request != REQUEST_NONE) {
        int request = start_request;
        start_request = REQUEST_NONE;
        if (test_frames > 0) {
            netplay_set_apply_observer(test_observer);
            test_wait_start = hosttimer_now();
            test_waiting = 1;
        }
        int result = request == REQUEST_SERVER ? netplay_start_server() : netplay_connect_client();
        if (result < 0 && test_frames > 0) {
            log_error(netplay_log, "Netplay test: no connection.");
            exit(3);
        }
    }
    switch (mode) {
    case NETPLAY_MODE_SERVER: {
        struct pollfd p = {listen_fd, POLLIN, 0};
        if (listen_fd >= 0 && poll(&p, 1, 0) > 0) {
            server_accept();
        }
        break;
    }
    case NETPLAY_MODE_SERVER_CONNECTED:
    case NETPLAY_MODE_CLIENT_CONNECTED:
        if (frame_queues) {
            test_was_active = 1;
            exchange_frame();
        }
        break;
    default:
        break;
    }
    if (test_frames > 0 && test_waiting) {
        if (test_was_active && !frame_queues) {
            log_error(netplay_log, "Netplay test: the connection ended early.");
            exit(3);
        }
        int32_t waited = hosttimer_now() - test_wait_start;
        if (!test_was_active && !netplay_is_connected() && mode != NETPLAY_MODE_SERVER_CONNECTED
            && int64_t(waited) > int64_t(hosttimer_frequency()) * 30) {
            log_error(netplay_log, "Netplay test: no peer within 30 seconds.");
            exit(3);
        }
        if (mode == NETPLAY_MODE_IDLE && !test_was_active && conn_fd < 0) {
            log_error(netplay_log, "Netplay test: the connection failed.");
            exit(3);
        }
    }
}

// --- life cycle

int netplay_get_mode(void) { return mode; }

int netplay_is_connected(void)
{
    return mode == NETPLAY_MODE_SERVER_CONNECTED || mode == NETPLAY_MODE_CLIENT_CONNECTED;
}

int netplay_get_delay(void) { return frame_delay; }

void netplay_set_timeout_ms(int milliseconds) { timeout_ms = milliseconds > 0 ? milliseconds : DEFAULT_TIMEOUT_MS; }

void netplay_set_apply_observer(NetplayApplyObserver observer) { apply_observer = observer; }

void netplay_test_attach_socket(int fd, int new_mode, int delay)
{
    first_use();
    close_fd(&conn_fd);
    reset_connection_state();
    conn_fd = fd;
    mode = new_mode;
    if (delay > 0) {
        alloc_frame_queues(delay);
        frame_base_clk = maincpu_clk - (machine_timing.cycles_per_frame > 0
                                            ? static_cast<uint32_t>(machine_timing.cycles_per_frame)
                                            : 0);
    }
}

void netplay_test_set_mode(int new_mode) { mode = new_mode; }

void netplay_shutdown(void)
{
    if (netplay_is_connected() || mode == NETPLAY_MODE_SERVER) {
        if (mode == NETPLAY_MODE_SERVER_CONNECTED) {
            mode = NETPLAY_MODE_IDLE; // and the listening socket goes too
        }
        netplay_disconnect();
    }
    close_fd(&conn_fd);
    close_fd(&listen_fd);
    reset_connection_state();
    mode = NETPLAY_MODE_IDLE;
    mem_free(server_name);
    server_name = nullptr;
    listen_host_given = 0;
    mem_free(snapshot_file);
    snapshot_file = nullptr;
    apply_observer = nullptr;
    guard_registered = 0;
    log_opened = 0;
    netplay_log = LOG_CHANNEL_DEFAULT;
}
