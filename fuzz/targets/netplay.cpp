/*
 * Netplay from the peer: the first byte picks the role this side plays
 * (bit 0: client, else server), the rest is what the peer sends, through
 * the real receive path on a socket pair; the peer then closes its side.
 * The first message's body also goes to the frame and state-list parsers
 * directly.
 */
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "core/event.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/c128.h"
#include "machine/maincpu.h"

static void ignore_applied(uint32_t frame, int from_client, uint32_t type, const void *data, unsigned int size)
{
    (void)frame;
    (void)from_client;
    (void)type;
    (void)data;
    (void)size;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::machine_register();
    if (netplay_resources_init() < 0) {
        abort();
    }
    machine_timing.cycles_per_frame = 19656;
    machine_timing.cycles_per_second = 985248;
    netplay_set_apply_observer(ignore_applied);
    netplay_set_timeout_ms(100);
    return 0;
}

static void parse_directly(const uint8_t *data, size_t size, int peer_is_client)
{
    EventList *list = event_list_create();
    netplay_parse_frame(data, size, peer_is_client, list);
    event_list_destroy(list);
    list = event_list_create();
    netplay_parse_state_list(data, size, list);
    event_list_destroy(list);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    fuzz::machine_register(); // the factory values again
    int client = data[0] & 1;
    int delay = 1 + ((data[0] >> 1) & 3);
    data++;
    size--;
    // a message's body follows its length and frame number
    if (size >= 8) {
        parse_directly(data + 8, size - 8, !client);
    }

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        abort();
    }
    maincpu_clk = 100000;
    netplay_test_attach_socket(fds[0], client ? NETPLAY_MODE_CLIENT_CONNECTED : NETPLAY_MODE_SERVER_CONNECTED,
                               delay);
    // the registers record the attach queued for frame 0
    interrupt_ack_trap(main_interrupt_status, 0);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fds[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    shutdown(fds[1], SHUT_WR);
    for (int frame = 0; frame < 8 && netplay_is_connected(); frame++) {
        netplay_end_of_frame();
        interrupt_ack_trap(main_interrupt_status, 0);
        maincpu_clk += 19656;
    }
    netplay_disconnect();
    netplay_test_set_mode(NETPLAY_MODE_IDLE);
    close(fds[1]);
    maincpu_clk = 100000;
    return 0;
}
