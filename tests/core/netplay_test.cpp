// Netplay: the control filter, the delay, the frame exchange and a hostile
// peer in-process over a socket pair, and two whole programs in step over
// 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/sysfile.h"
#include "core/util.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

// Builds netplay's wire messages by hand and checks what the code under test sends, applies and
// refuses. In the first fixture the test holds the far end of a socket pair, so one thread can
// play both sides: bytes are written with put before the frame end that reads them, and replies
// are collected with drain afterwards. Applied events reach the global list through an observer,
// which has to be cleared between phases. The second fixture writes a start state to disk, runs
// the real binary as child processes and compares their logs and exit statuses.
extern char **environ;

namespace {

// Builds one 32-bit word in the byte order of the wire, least significant byte first: le32(400)
// gives 90 01 00 00 in hex. All message helpers below go through it, so the expected bytes do not
// depend on the host's byte order.
std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    bytes_put_le32(reinterpret_cast<uint8_t *>(s.data()), v);
    return s;
}

// Lays out one event record: type, clock and payload size as three words, then the payload. The
// size counts the payload alone, so a record with a 3-byte payload takes 15 bytes. Cases that need
// a wrong size write the words by hand instead.
std::string record(uint32_t type, const std::string &payload, uint32_t clock = 0)
{
    return le32(type) + le32(clock) + le32(static_cast<uint32_t>(payload.size())) + payload;
}

// Puts the length and the frame number in front of the records. The length covers the number and
// the records but not itself: a frame without records has length 4 and takes 8 bytes on the wire.
// A length of 0 therefore cannot be a frame, which leaves it free as the pause word.
std::string frame_message(uint32_t number, const std::string &records)
{
    return le32(static_cast<uint32_t>(4 + records.size())) + le32(number) + records;
}

// The payload is the setting's name, one zero byte and the value as a word. The zero byte is added
// as a separate string because the conversion from the C string stops before its terminator.
std::string setting_change(const char *name, uint32_t value) { return std::string(name) + std::string(1, '\0') + le32(value); }

// One call of the observer, with the payload copied so that a test can look at it after the event
// itself is gone.
struct Applied {
    uint32_t frame;
    int from_client;
    uint32_t type;
    std::string payload;
};
// The observer is a plain function without a context argument, so its results are collected in a
// global. SetUp clears it, and a test with several phases clears it again before the frame end it
// wants to look at.
std::vector<Applied> applied;

void observe(uint32_t frame, int from_client, uint32_t type, const void *data, unsigned int size)
{
    // A null data pointer gives an empty payload whatever size says. The order of the entries is
    // the order of application, which the tests compare.
    applied.push_back({frame, from_client, type,
                       std::string(static_cast<const char *>(data), data ? size : 0)});
}

// Everything the peer end has received so far, without waiting.
std::string drain(int fd)
{
    std::string got;
    char buffer[4096];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // Stops on an empty queue, on a closed connection and on an error alike, so an empty
        // result alone does not tell whether the connection still stands.
        if (n <= 0) {
            return got;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
}

// ASSERT_EQ returns only from this helper: the test goes on after a failed send, though it is
// marked as failed. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
// signal that would end the whole test program.
void put(int fd, const std::string &bytes)
{
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Each test starts with fresh settings, interrupt status and alarms and without a connection. A
// test calls attach first, then alternates put and frame_end. The member peer is the test's end of
// the connection and belongs to the fixture.
class Netplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        // The netplay settings are registered before the defaults are set, so that NetworkControl
        // and NetworkServerPort get their defaults as well.
        ASSERT_EQ(netplay_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        // A frame of 19656 cycles at 985248 cycles a second gives about 50.1 frames a second.
        // frame_end steps the clock by the same 19656, so the two numbers have to change together.
        machine_timing.cycles_per_frame = 19656;
        machine_timing.cycles_per_second = 985248;
        maincpu_clk = 100000;
        applied.clear();
        netplay_set_apply_observer(observe);
        // Waiting for a peer that sends nothing ends after 300 ms. The tests with a silent or
        // stalled peer depend on this and allow three seconds, which leaves room for a slow host.
        netplay_set_timeout_ms(300);
    }
    void TearDown() override
    {
        netplay_shutdown();
        netplay_set_timeout_ms(0);
        // Tests that close the peer themselves set it to -1, so that this does not close a
        // descriptor number that may already belong to something else.
        if (peer >= 0) {
            close(peer);
        }
        machine_main_alarms_shutdown();
        maincpu_int_status_free();
        resources_shutdown();
        log_close_all();
        maincpu_clk = 0;
    }

    // Connects netplay to one end of a socket pair as the given side.
    void attach(int mode, int delay)
    {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // The first end goes to netplay and the second stays with the test. The mode names the
        // side netplay plays, so the test speaks for the opposite side.
        netplay_test_attach_socket(fds[0], mode, delay);
        peer = fds[1];
        // the registers record the attach queued for frame 0
        interrupt_ack_trap(main_interrupt_status, 0);
    }

    // Ends the connection between the cases of a table.
    void hang_up()
    {
        // Leaves the fixture ready for another attach: connection ended, mode idle, peer closed
        // and marked as such. Without it the next attach would overwrite peer and leave the old
        // descriptor open.
        netplay_disconnect();
        netplay_test_set_mode(NETPLAY_MODE_IDLE);
        if (peer >= 0) {
            close(peer);
            peer = -1;
        }
    }

    // One frame end, a frame's worth of cycles after the last one.
    void frame_end()
    {
        // The clock moves on after the call, so the next call comes a full frame later. Calling
        // netplay_end_of_frame again without this step counts as a catch-up and sends nothing.
        netplay_end_of_frame();
        maincpu_clk += 19656;
    }

    // Parses what the peer end received as frame messages.
    std::vector<EventList *> peer_frames(int sender_is_client)
    {
        // The caller owns the lists returned here and destroys them with event_list_destroy. The
        // sender's side matters because parsing drops the events that this side may not send, so a
        // wrong argument would change the result and not just a label.
        std::string bytes = drain(peer);
        std::vector<EventList *> frames;
        size_t pos = 0;
        // Eight bytes are the length and the frame number, the least a frame can have. The number
        // is skipped here, and the records begin at pos + 8.
        while (pos + 8 <= bytes.size()) {
            uint32_t length = bytes_get_le32(reinterpret_cast<const uint8_t *>(bytes.data() + pos));
            EventList *list = event_list_create();
            // The length includes the 4 bytes of the frame number, so length - 4 is the size of
            // the records: a length of 19 means one record with a 3-byte payload.
            EXPECT_EQ(netplay_parse_frame(reinterpret_cast<const uint8_t *>(bytes.data() + pos + 8), length - 4,
                                          sender_is_client, list),
                      0);
            frames.push_back(list);
            // The length word does not count itself, hence the 4: a frame of length 19 takes 23
            // bytes.
            pos += 4 + length;
        }
        // Bytes left over mean that the last message was incomplete or that a length was wrong.
        EXPECT_EQ(pos, bytes.size());
        return frames;
    }

    static std::vector<uint32_t> types(const EventList *list)
    {
        std::vector<uint32_t> t;
        // A list ends with a node of type EV_LIST_END and not with a null pointer, so even an
        // empty list has a head to look at.
        for (const EventNode *e = list->head; e->type != EV_LIST_END; e = e->next) {
            t.push_back(e->type);
        }
        return t;
    }

    int peer = -1;
};

TEST_F(Netplay, FactoryControlFiltersTheJoystickPortsBySide)
{
    // The first byte of the joystick payload names the port and the other two carry the values of
    // ports 1 and 2. With the factory control the server may move only port 2 and the client only
    // port 1.
    struct Case {
        int mode;
        uint8_t port;
        bool queued;
    };
    const Case cases[] = {
        {NETPLAY_MODE_SERVER_CONNECTED, 1, false},
        {NETPLAY_MODE_SERVER_CONNECTED, 2, true},
        {NETPLAY_MODE_CLIENT_CONNECTED, 1, true},
        {NETPLAY_MODE_CLIENT_CONNECTED, 2, false},
    };
    for (const Case &c : cases) {
        attach(c.mode, 2);
        // Throws away whatever attaching sent, so that the frame counted below is the one from
        // frame_end.
        drain(peer);
        uint8_t joy[3] = {c.port, 0x10, 0x01};
        netplay_record_event(EV_JOY_PORTS, joy, 3);
        frame_end();
        std::vector<EventList *> frames = peer_frames(c.mode == NETPLAY_MODE_CLIENT_CONNECTED);
        ASSERT_EQ(frames.size(), 1u);
        // The registers record comes first and is there in all four cases: its control bit is 0,
        // so no right is needed to send it. Only the joystick event depends on the side and the
        // port.
        std::vector<uint32_t> expected = {EV_REGISTERS};
        if (c.queued) {
            expected.push_back(EV_JOY_PORTS);
        }
        EXPECT_EQ(types(frames[0]), expected) << "mode " << c.mode << " port " << int(c.port);
        for (EventList *f : frames) {
            event_list_destroy(f);
        }
        hang_up();
    }
}

TEST_F(Netplay, ControlKeepsTheServersResetAndSettingsBit)
{
    // Writing 0 reads back as 16, which is 0x10, the bit that the server's machine reset needs
    // below. The server thus keeps this right whatever value is written.
    ASSERT_EQ(resources_set_int("NetworkControl", 0), 0);
    int value = -1;
    ASSERT_EQ(resources_get_int("NetworkControl", &value), 0);
    EXPECT_EQ(value, 16);
    EXPECT_EQ(netplay_control_bit(EV_MACHINE_RESET, nullptr, 4, 0), 0x10u);
    // The last argument tells whether the client is the sender. The client's bits lie in the high
    // byte: 0x1000 is 0x10 moved up by eight bits.
    EXPECT_EQ(netplay_control_bit(EV_SETTING_CHANGE, nullptr, 4, 1), 0x1000u);
    EXPECT_EQ(netplay_control_bit(EV_ATTACH_IMAGE, nullptr, 4, 1), 0x800u);
    EXPECT_EQ(netplay_control_bit(EV_REGISTERS, nullptr, 20, 1), 0u);
}

TEST_F(Netplay, DelayComesFromTheSixthLongestEcho)
{
    const int frequency = 1000000;
    std::vector<int32_t> quarter(50, frequency / 4);
    // A quarter of a second at 50 frames a second is 12.5 frames. The fraction is dropped and 5
    // frames are added as a margin, which gives 17.
    EXPECT_EQ(netplay_delay_from_echo_times(quarter.data(), 50, 50.0, frequency), 17);
    std::vector<int32_t> mixed(50, 0);
    for (int i = 0; i < 5; i++) {
        mixed[i * 7] = frequency * 10; // five outliers do not count
    }
    // With the five 10-second echoes left out, this tenth of a second is the longest one
    // remaining: 0.1 * 50 is 5 frames, plus the margin of 5. The outliers are spread over the
    // array so that their position cannot matter.
    mixed[3] = frequency / 10;
    EXPECT_EQ(netplay_delay_from_echo_times(mixed.data(), 50, 50.0, frequency), 5 + 5);
    // 100 seconds would be 5000 + 5 frames. The delay travels as a single byte, in which 5005
    // would turn into 141, so the result has to stop at 255.
    std::vector<int32_t> slow(50, frequency * 100);
    EXPECT_EQ(netplay_delay_from_echo_times(slow.data(), 50, 50.0, frequency), 255) << "no wrap past 255";
    // Negative times, as from a clock that was set back, count as no delay at all and leave the
    // margin of 5.
    std::vector<int32_t> backwards(50, -frequency);
    EXPECT_EQ(netplay_delay_from_echo_times(backwards.data(), 50, 50.0, frequency), 5);
}

TEST_F(Netplay, FramesApplyBothSidesEventsTheDelayLaterServerFirst)
{
    // With a delay of 2, what is recorded for frame N is sent at the end of frame N and applied at
    // the end of frame N + 2, on both sides. The first two frame ends therefore need nothing from
    // the peer.
    attach(NETPLAY_MODE_SERVER_CONNECTED, 2);
    uint8_t joy[3] = {2, 0, 0x11};
    netplay_record_event(EV_JOY_PORTS, joy, 3); // frame 0
    frame_end();                                 // sends frame 0
    uint8_t key[4] = {1, 0, 0, 0};
    netplay_record_event(EV_KEY_RESTORE, key, 4); // frame 1
    frame_end();                                  // sends frame 1
    EXPECT_TRUE(applied.empty()) << "nothing is due before the delay";

    // the client's frames 0 and 1
    uint8_t cjoy[3] = {1, 0x04, 0};
    // Both client frames are written before the frame end that needs them. It reads from the
    // socket in this same thread, so a frame put afterwards would come too late and the wait would
    // run into the timeout.
    put(peer, frame_message(0, record(EV_JOY_PORTS, std::string(reinterpret_cast<char *>(cjoy), 3))));
    put(peer, frame_message(1, ""));
    frame_end(); // frame 2 applies frame 0
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[0].type, static_cast<uint32_t>(EV_REGISTERS));
    EXPECT_EQ(applied[0].from_client, 0);
    EXPECT_EQ(applied[1].type, static_cast<uint32_t>(EV_JOY_PORTS));
    EXPECT_EQ(applied[1].from_client, 0);
    EXPECT_EQ(applied[2].type, static_cast<uint32_t>(EV_JOY_PORTS));
    EXPECT_EQ(applied[2].from_client, 1);
    for (const Applied &a : applied) {
        EXPECT_EQ(a.frame, 0u);
    }
    applied.clear();
    frame_end(); // frame 3 applies frame 1
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].type, static_cast<uint32_t>(EV_KEY_RESTORE));
    EXPECT_EQ(applied[0].frame, 1u);
    EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_SERVER_CONNECTED);

    // a frame end right after the last one is a catch-up, not a frame
    drain(peer);
    // frame_end has already moved the clock on by 19656. Taking back 19646 leaves it 10 cycles
    // after the last frame end, far less than a frame.
    maincpu_clk -= 19656 - 10;
    netplay_end_of_frame();
    EXPECT_TRUE(drain(peer).empty());
}

TEST_F(Netplay, AJoystickEventSetsOnlyThePortItNames)
{
    // A joystick event carries both port bytes: the port its sender may not
    // use keeps what the other side gave it in the same frame.
    const uint8_t before[3] = {0, 0x02, 0x08};
    // Indexed by port number, so entry 1 is port 1 and entry 2 is port 2. The server's event must
    // leave the 0x02 of port 1 alone, and the client's must leave what the server gave port 2.
    memcpy(joystick_value, before, 3);
    attach(NETPLAY_MODE_CLIENT_CONNECTED, 1);
    uint8_t own[3] = {1, 0x10, 0x00}; // the client's port 1, its stale port 2
    netplay_record_event(EV_JOY_PORTS, own, 3);
    frame_end(); // sends frame 0
    put(peer, frame_message(0, record(EV_JOY_PORTS, std::string("\x02\x1f\x04", 3))));
    frame_end(); // applies frame 0
    std::vector<std::string> ports;
    for (const Applied &a : applied) {
        if (a.type == EV_JOY_PORTS) {
            ports.push_back(a.payload);
        }
    }
    // The server's event names port 2: its 0x1f for port 1 is replaced by the current 0x02 and
    // port 2 becomes 0x04. Then the client's own event sets port 1 to 0x10, and its stale 0x00 for
    // port 2 is replaced by the 0x04 just applied.
    const std::vector<std::string> expected = {std::string("\x02\x02\x04", 3), std::string("\x01\x10\x04", 3)};
    EXPECT_EQ(ports, expected);
    EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_CLIENT_CONNECTED);
    // joystick_value is global and the fixture does not reset it, so the test puts it back for the
    // tests that follow.
    memset(joystick_value, 0, 3);
}

TEST_F(Netplay, AControlChangeDropsOwnEventsStillInTheQueue)
{
    // The server takes the client's keyboard away while a client key change
    // waits in the client's queue: the server drops it on arrival, so the
    // client must not apply it either.
    attach(NETPLAY_MODE_CLIENT_CONNECTED, 2);
    frame_end(); // frame 0
    uint8_t key[4] = {1, 0, 0, 0};
    netplay_record_event(EV_KEY_RESTORE, key, 4);
    frame_end(); // frame 1, with the key change
    // The value 0x21d takes away the client's right to send keys. The key change went out with
    // frame 1 while the right still stood, so checking only when an event is recorded would not
    // catch it: it has to be checked again when the frame is applied.
    put(peer, frame_message(0, record(EV_SETTING_CHANGE, setting_change("NetworkControl", 0x21d))));
    put(peer, frame_message(1, ""));
    frame_end(); // frame 2 applies frame 0: the client's keyboard bit goes
    int control = 0;
    ASSERT_EQ(resources_get_int("NetworkControl", &control), 0);
    ASSERT_EQ(control, 0x21d);
    // Drops what frame 0 applied, so that the loop below sees only the events of frame 1.
    applied.clear();
    frame_end(); // frame 3 applies frame 1
    for (const Applied &a : applied) {
        EXPECT_NE(a.type, static_cast<uint32_t>(EV_KEY_RESTORE)) << "from the " << (a.from_client ? "client" : "server");
    }
    EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_CLIENT_CONNECTED);
}

TEST_F(Netplay, PausingTwiceSendsOnePauseWord)
{
    attach(NETPLAY_MODE_CLIENT_CONNECTED, 1);
    netplay_suspend();
    netplay_suspend();
    // A pause is a lone length word of 0. The second call must add nothing, and comparing the
    // whole output also shows that no frame was sent in between.
    EXPECT_EQ(drain(peer), le32(0));
}

TEST_F(Netplay, APauseWordBeforeAFrameIsAccepted)
{
    attach(NETPLAY_MODE_CLIENT_CONNECTED, 1);
    frame_end();
    // The zero length is not a frame of its own: reading goes on to the next length word, and
    // frame 0 still counts as the frame that was due.
    put(peer, le32(0) + frame_message(0, ""));
    frame_end();
    EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_CLIENT_CONNECTED);
}

TEST_F(Netplay, AnEventListSkipsTheJoystickDelay)
{
    // netplay_parse_frame takes the bare records without length and frame number, so none are put
    // in front here. The joystick event names port 2 because the sender is the server, otherwise
    // the control filter would drop it as well and hide what is tested.
    std::string records = record(EV_KEY_RESTORE, le32(1)) + record(EV_JOY_DELAY, le32(77))
                          + record(EV_JOY_PORTS, std::string("\x02\x00\x05", 3));
    EventList *list = event_list_create();
    ASSERT_EQ(netplay_parse_frame(reinterpret_cast<const uint8_t *>(records.data()), records.size(), 0, list), 0);
    EXPECT_EQ(types(list), (std::vector<uint32_t>{EV_KEY_RESTORE, EV_JOY_PORTS}));
    event_list_destroy(list);
}

TEST_F(Netplay, TheServersStateIsTakenOverWhole)
{
    // the state holds both joystick ports; as frame input from the server
    // the factory control would drop it (port 1 is the client's)
    std::string records = record(EV_JOY_PORTS, std::string("\x00\x01\x02", 3));
    std::string state = records + record(EV_LIST_END, "");
    EventList *list = event_list_create();
    // A result of 0 with an empty list: an event that the sender may not send is dropped silently
    // and does not count as an error in the message.
    ASSERT_EQ(netplay_parse_frame(reinterpret_cast<const uint8_t *>(records.data()), records.size(), 0, list), 0);
    EXPECT_EQ(types(list), std::vector<uint32_t>{});
    event_list_destroy(list);

    list = event_list_create();
    // The same record survives here because a state list is not filtered by side. In the port
    // byte, 0 stands for both ports, while the 3 tried below is refused.
    ASSERT_EQ(netplay_parse_state_list(reinterpret_cast<const uint8_t *>(state.data()), state.size(), list), 0);
    EXPECT_EQ(types(list), std::vector<uint32_t>{EV_JOY_PORTS});
    event_list_destroy(list);

    // its records are still checked, and it must end with its end record
    std::string bad = record(EV_JOY_PORTS, std::string("\x03\x01\x02", 3)) + record(EV_LIST_END, "");
    list = event_list_create();
    EXPECT_EQ(netplay_parse_state_list(reinterpret_cast<const uint8_t *>(bad.data()), bad.size(), list), -1);
    event_list_destroy(list);
    list = event_list_create();
    // These are the records that were accepted above, only without the end record. A state that
    // was cut off exactly between two records would otherwise look complete.
    EXPECT_EQ(netplay_parse_state_list(reinterpret_cast<const uint8_t *>(records.data()), records.size(), list), -1);
    event_list_destroy(list);
}

TEST_F(Netplay, HostilePeerIsRefusedWithoutCrashOrHang)
{
    struct Case {
        const char *what;
        std::string bytes; // what the server sends in place of its frame 0
        bool shut;         // the peer closes its sending side afterwards
        bool stays;        // the connection survives
        std::vector<uint32_t> applied_types;
    };
    // Longer than a setting name may be and without a zero byte, so a search for the end of the
    // name would run to the end of the payload.
    std::string big_name = std::string(EVENT_NAME_MAX + 10, 'a');
    // Damaged framing or a malformed payload ends the connection. A well-formed event that is
    // merely not permitted is dropped and the connection stays. In the record that runs past its
    // message, 400 payload bytes are announced and 4 are there. In the message cut short, 100
    // bytes are announced and 7 follow.
    const Case cases[] = {
        {"an oversized length", le32(0x7fffffff) + le32(0), false, false, {}},
        {"a length below the frame number", le32(2) + "ab", false, false, {}},
        {"a record running past its message",
         frame_message(0, le32(EV_KEY_RESTORE) + le32(0) + le32(400) + le32(1)), false, false, {}},
        {"a record header cut short", frame_message(0, le32(EV_KEY_RESTORE) + le32(0)), false, false, {}},
        {"a message cut short by the peer", le32(100) + le32(0) + "abc", true, false, {}},
        {"a silent peer", "", false, false, {}},
        {"a frame number out of order", frame_message(5, ""), false, false, {}},
        {"a key matrix of ten bytes", frame_message(0, record(EV_KEY_MATRIX, std::string(10, '\0'))), false, false,
         {}},
        {"an unbounded setting name", frame_message(0, record(EV_SETTING_CHANGE, big_name)), false, false, {}},
        {"a joystick 1 change the server may not send",
         frame_message(0, record(EV_JOY_PORTS, std::string("\x01\x10\x00", 3))), false, true, {}},
        {"an end record and a type above 16",
         frame_message(0, record(EV_LIST_END, "") + record(40, "") + record(EV_TIME_TICK, "")), false, true, {}},
        {"a class 0 setting and a class 1 setting",
         frame_message(0, record(EV_SETTING_CHANGE, setting_change("NetworkServerPort", 23))
                              + record(EV_SETTING_CHANGE, setting_change("NetworkControl", 0x31f))),
         false, true, {EV_SETTING_CHANGE, EV_SETTING_CHANGE}},
    };
    for (const Case &c : cases) {
        applied.clear();
        // An earlier case may have changed NetworkControl, which decides what the filter lets
        // through, so the defaults are set again for each case.
        ASSERT_EQ(resources_set_defaults(), 0);
        attach(NETPLAY_MODE_CLIENT_CONNECTED, 1);
        frame_end(); // frame 0: nothing due yet
        if (!c.bytes.empty()) {
            put(peer, c.bytes);
        }
        // Closing only the sending direction lets netplay read an end of file in the middle of the
        // message at once, while the peer's descriptor stays open for hang_up to close.
        if (c.shut) {
            shutdown(peer, SHUT_WR);
        }
        auto start = std::chrono::steady_clock::now();
        frame_end(); // frame 1 takes the server's frame 0
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(3)) << c.what;
        EXPECT_EQ(netplay_is_connected(), c.stays ? 1 : 0) << c.what;
        std::vector<uint32_t> types_seen;
        for (const Applied &a : applied) {
            // The client's own registers record of frame 0 falls due at the same frame end and
            // says nothing about the server's message, so it is left out. Whatever remains must
            // have come from the server.
            if (a.type != EV_REGISTERS) {
                types_seen.push_back(a.type);
                EXPECT_EQ(a.from_client, 0) << c.what;
            }
        }
        EXPECT_EQ(types_seen, c.applied_types) << c.what;
        hang_up();
    }
}

TEST_F(Netplay, CutAndDamagedFrameRecordsParseSafely)
{
    // A valid message of every kind the peer may send; each cut inside a
    // record is refused, and damaged bytes never give an event whose payload
    // does not fit its type (the sanitizer build watches the reads).
    std::string image = std::string("\x08\x01" "disk.d64\0", 11) + std::string(40, 'x');
    const std::string records[] = {
        record(EV_KEY_MATRIX, std::string(64, '\x01')),
        record(EV_KEY_RESTORE, le32(1)),
        record(EV_JOY_PORTS, std::string("\x02\x01\x00", 3)),
        record(EV_DATASETTE, le32(3)),
        record(EV_ATTACH_DISK, std::string("\x08\0", 2)),
        record(EV_ATTACH_TAPE, std::string("\x01\0", 2)),
        record(EV_MACHINE_RESET, le32(0)),
        record(EV_ATTACH_IMAGE, image),
        record(EV_KEY_DELAY, le32(7)),
        record(EV_REGISTERS, std::string(20, '\x05')),
        record(EV_INPUT_CLEAR, ""),
        record(EV_SETTING_CHANGE, setting_change("Speed", 100)),
    };
    std::string message;
    // The offsets at which a record ends, starting with 0 because a message without records is
    // valid too. A cut at one of them leaves a shorter but complete message.
    std::vector<size_t> bounds = {0};
    for (const std::string &r : records) {
        message += r;
        bounds.push_back(message.size());
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(message.data());
    EventList *whole = event_list_create();
    ASSERT_EQ(netplay_parse_frame(bytes, message.size(), 0, whole), 0);
    // None may be dropped by the filter, otherwise the cuts and damage below would not exercise
    // every type in the table.
    EXPECT_EQ(types(whole).size(), std::size(records));
    event_list_destroy(whole);

    for (size_t cut = 0; cut < message.size(); cut++) {
        // A vector of exactly this size makes a read past the cut leave its heap block, which a
        // sanitizer reports. Parsing the start of the long message instead would just read the
        // bytes that follow.
        std::vector<uint8_t> copy(bytes, bytes + cut); // exactly cut bytes, nothing behind
        EventList *list = event_list_create();
        int result = netplay_parse_frame(copy.data(), copy.size(), 0, list);
        bool on_bound = std::find(bounds.begin(), bounds.end(), cut) != bounds.end();
        EXPECT_EQ(result, on_bound ? 0 : -1) << "cut at " << cut;
        event_list_destroy(list);
    }
    // A fixed seed makes every run damage the same bytes, so the round number printed with a
    // failure is enough to repeat it.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after very few steps, the lowest one after two,
        // so they are shifted away before the modulo below uses them.
        return seed >> 8;
    };
    for (int round = 0; round < 3000; round++) {
        std::vector<uint8_t> copy(bytes, bytes + message.size());
        int flips = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < flips; i++) {
            // The same position may be picked twice and the new value may equal the old one, so a
            // round changes at most four bytes and perhaps none.
            copy[next() % copy.size()] = static_cast<uint8_t>(next());
        }
        EventList *list = event_list_create();
        // Even rounds parse as the server's message and odd ones as the client's, so the filter is
        // tried with the rights of both sides. A refused message is fine here: only accepted ones
        // are looked at.
        if (netplay_parse_frame(copy.data(), copy.size(), static_cast<int>(round & 1), list) == 0) {
            for (const EventNode *e = list->head; e->type != EV_LIST_END; e = e->next) {
                EXPECT_EQ(event_payload_check(e->type, e->data, e->size), 0) << "round " << round;
                unsigned int bit = netplay_control_bit(e->type, e->data, e->size, round & 1);
                // Every bit the event needs has to be in the default control value. A type that
                // needs no right has bit 0 and passes.
                EXPECT_EQ(bit & NETPLAY_CONTROL_DEFAULT, bit) << "a type " << e->type << " the sender may not send";
            }
        }
        // The list belongs to the caller after a failed parse too, and may then hold the records
        // read before the bad one.
        event_list_destroy(list);
    }
}

TEST_F(Netplay, ClassZeroSettingFromThePeerIsNotChanged)
{
    attach(NETPLAY_MODE_CLIENT_CONNECTED, 1);
    frame_end();
    put(peer, frame_message(0, record(EV_SETTING_CHANGE, setting_change("NetworkServerPort", 23))
                                   + record(EV_SETTING_CHANGE, setting_change("NetworkControl", 0x31f))));
    frame_end();
    int port = 0;
    int control = 0;
    ASSERT_EQ(resources_get_int("NetworkServerPort", &port), 0);
    ASSERT_EQ(resources_get_int("NetworkControl", &control), 0);
    // The port keeps the default from SetUp although the peer asked for 23, while the second
    // setting in the same message takes effect. Refusing one setting does not stop the rest of the
    // frame.
    EXPECT_EQ(port, 6502);
    EXPECT_EQ(control, 0x31f);
}

TEST_F(Netplay, ClientRefusesADelayOfZero)
{
    attach(NETPLAY_MODE_CLIENT_CONNECTED, 0);
    // The client sends each probe back and then reads one byte with the delay the server has
    // worked out. Everything is written ahead, so the exchange runs in one thread without the test
    // having to answer.
    std::string probes(NETPLAY_PROBES * NETPLAY_PROBE_SIZE, 'p');
    put(peer, probes + std::string(1, '\0'));
    EXPECT_EQ(netplay_client_measure_latency(), -1);
    // A delay of 0 would mean applying a frame before the other side's part of it can arrive, so
    // the client gives up the connection.
    EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_IDLE);
    EXPECT_EQ(drain(peer), probes) << "every probe went back unchanged";

    // The refusal left the mode idle but the test's descriptor open, so the case is ended properly
    // before a second socket pair is attached.
    hang_up();
    attach(NETPLAY_MODE_CLIENT_CONNECTED, 0);
    put(peer, probes + std::string(1, '\x07'));
    EXPECT_EQ(netplay_client_measure_latency(), 0);
    EXPECT_EQ(netplay_get_delay(), 7);
    EXPECT_EQ(netplay_is_connected(), 1);
}

TEST_F(Netplay, ClientGivesUpOnASilentServer)
{
    attach(NETPLAY_MODE_CLIENT_CONNECTED, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(netplay_client_measure_latency(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(Netplay, WritesToAClosedPeerRaiseNoSignal)
{
    attach(NETPLAY_MODE_SERVER_CONNECTED, 1);
    close(peer);
    // TearDown must not close this descriptor number a second time.
    peer = -1;
    netplay_suspend(); // would end the process with SIGPIPE
    frame_end();
    EXPECT_EQ(netplay_is_connected(), 0);
}

// --- the server's listening address

// A port nobody listens on at the moment.
int unused_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one. getsockname then reads
    // back which one it was, and closing the socket leaves it for the server under test.
    bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &size);
    close(fd);
    return ntohs(a.sin_port);
}

// 0 when a connection to host:port is accepted, else the errno.
int try_connect(const char *host, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &a.sin_addr);
    // errno is taken before close, which could overwrite it.
    int result = connect(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) == 0 ? 0 : errno;
    close(fd);
    return result;
}

// Gives "-netplayhost" as the command line would.
void give_netplay_host(const char *host)
{
    int ambiguous = 0;
    // The option is looked up in the registered table, so cmdline_init and
    // netplay_cmdline_options_init have to run first. Calling its function directly takes the same
    // path as a parsed command line.
    const CmdlineOption *option = cmdline_find_option("-netplayhost", &ambiguous);
    ASSERT_NE(option, nullptr);
    ASSERT_EQ(option->func(host, option->param), 0);
}

TEST_F(Netplay, ServerListensOnTheNetplayHostOnlyWhenOneIsGiven)
{
    struct Case {
        const char *what;
        const char *host; // given with -netplayhost, or null
        const char *listening;
        bool other_local_address_connects;
    };
    // the option stays given until shutdown: the case without it comes first
    const Case cases[] = {
        {"no -netplayhost", nullptr, "Netplay:  Listening on 0.0.0.0 port %d (any local address).", true},
        {"-netplayhost 127.0.0.1", "127.0.0.1", "Netplay:  Listening on 127.0.0.1 port %d.", false},
    };
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(netplay_cmdline_options_init(), 0);
    for (const Case &c : cases) {
        if (c.host) {
            give_netplay_host(c.host);
            const char *name = nullptr;
            ASSERT_EQ(resources_get_string("NetworkServerName", &name), 0);
            EXPECT_STREQ(name, c.host) << "the client connects there too";
        }
        int port = unused_port();
        ASSERT_EQ(resources_set_int("NetworkServerPort", port), 0);
        // Made before the server starts, because the line with the listening address is logged
        // during the start.
        test::DebugCapture capture;
        ASSERT_EQ(netplay_start_server(), 0) << c.what << capture.joined();
        char listening[96];
        snprintf(listening, sizeof listening, c.listening, port);
        EXPECT_NE(capture.joined().find(listening), std::string::npos) << c.what << "\n" << capture.joined();

        // 127.0.0.2 is another address of the loopback interface
        EXPECT_EQ(try_connect("127.0.0.1", port), 0) << c.what;
        if (c.other_local_address_connects) {
            EXPECT_EQ(try_connect("127.0.0.2", port), 0) << c.what;
        } else {
            // A refused connection shows that nothing listens on that address, unlike a timeout,
            // which could have other causes. The connections that succeed need no frame end: the
            // system completes them as soon as the socket listens.
            EXPECT_EQ(try_connect("127.0.0.2", port), ECONNREFUSED) << c.what;
        }
        // Closes the listening socket and returns to idle, so the next case can start a server
        // with another host.
        netplay_disconnect();
        EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_IDLE);
    }
    cmdline_shutdown();
}

TEST_F(Netplay, ServerRefusesAHostItCannotResolveAndLogsThePeersAddress)
{
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(netplay_cmdline_options_init(), 0);
    int port = unused_port();
    ASSERT_EQ(resources_set_int("NetworkServerPort", port), 0);

    // Names ending in .invalid are reserved and do not resolve, so the result does not depend on
    // the network the test runs in.
    give_netplay_host("no.such.host.invalid");
    testing::internal::CaptureStderr();
    EXPECT_EQ(netplay_start_server(), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no.such.host.invalid"), std::string::npos) << err;
    EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_IDLE);

    give_netplay_host("127.0.0.1");
    ASSERT_EQ(netplay_start_server(), 0);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connection is complete for the client at once, but the server takes it up only at the
    // next frame end, which is why the capture can still be made after this.
    ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0);
    struct sockaddr_in own = {};
    socklen_t size = sizeof own;
    // The client's own address and port are what the server sees as its peer. The system chose the
    // port during connect, so it has to be asked for.
    getsockname(fd, reinterpret_cast<struct sockaddr *>(&own), &size);
    test::DebugCapture capture;
    frame_end();
    EXPECT_EQ(netplay_get_mode(), NETPLAY_MODE_SERVER_CONNECTED);
    std::string expected =
        "Netplay:  A client connected from 127.0.0.1 port " + std::to_string(ntohs(own.sin_port)) + ".";
    EXPECT_NE(capture.joined().find(expected), std::string::npos) << capture.joined();
    close(fd);
    // the machine-state transfer that the connection queued finds no connection
    netplay_shutdown();
    interrupt_ack_trap(main_interrupt_status, 0);
    cmdline_shutdown();
}

// --- two whole programs

// A test program in RAM that the test KERNAL runs after a reset: it keeps
// reading the keyboard and joystick port and counting.
const uint8_t program[] = {
    0xad, 0x00, 0xdc, // LDA $DC00
    0x8d, 0x00, 0x30, // STA $3000
    0xad, 0x01, 0xdc, // LDA $DC01
    0x8d, 0x01, 0x30, // STA $3001
    0xee, 0x02, 0x30, // INC $3002
    0x4c, 0x00, 0x20, // JMP $2000
};

// Made by start and used up by finish, which waits for the process and closes the pipe. After that
// only output is of use. The program's normal and error output arrive mixed in it.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string output;
};

// Runs the emulator as separate processes, so none of the global state of the first fixture is
// involved. This process builds a machine only to write the start state, and shuts it down before
// the first child starts.
class NetplayPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path matches the XDG_DATA_HOME that start passes on, so the children find these ROMs
        // and not those installed for the user. Only files without an extension are copied.
        std::filesystem::create_directories(dir.path() + "/data/nubo/C128");
        for (const auto &entry : std::filesystem::directory_iterator(NUBO_TEST_ROMS_DIR)) {
            if (entry.is_regular_file() && entry.path().extension().empty()) {
                std::filesystem::copy_file(entry.path(), dir.path() + "/data/nubo/C128/" + entry.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
        write_start_state();
    }

    // The start snapshot with the program in RAM, and an end snapshot whose
    // history only says where to start: "-playback" so brings both programs
    // to the same state without their own ROMs' self-test.
    void write_start_state()
    {
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
        // The four letters mark that a program is there, and the two bytes after them give its
        // address with the low byte first: 00 20 is $2000, where the program is copied to and
        // where its own JMP leads back.
        memcpy(c128mem_ram + 0x380, "NTPG", 4);
        c128mem_ram[0x384] = 0x00;
        c128mem_ram[0x385] = 0x20;
        memcpy(c128mem_ram + 0x2000, program, sizeof program);
        // The start event below carries the same clock, 1000. The two have to agree, because the
        // history begins at the moment the snapshot was taken.
        maincpu_clk = 1000;
        ASSERT_EQ(machine_write_snapshot(file("start.ysf").c_str(), 0, 0, 0), 0);
        test::WholeMachine::shut_down();

        // The literal is split because \0 followed by the digit 1 would be read as the one octal
        // escape \01. The length is 1 + 9 + 1 bytes for the name with the zero bytes around it,
        // plus 5 for the rest: 16.
        std::string start_payload = std::string("\0start.ysf\0" "1.21\0", 16);
        // Each event is written as type, clock and size like a record on the wire, but here the
        // clock matters: the history starts at 1000 and ends at 1100.
        std::string module = le32(EV_START) + le32(1000) + le32(static_cast<uint32_t>(start_payload.size()))
                             + start_payload + le32(EV_LIST_END) + le32(1100) + le32(0) + std::string(12, '\0');
        Snapshot *s = snapshot_create(file("end.ysf").c_str(), 0, 0, "C128");
        ASSERT_NE(s, nullptr);
        SnapshotModule *m = snapshot_module_create(s, "EVENT", 0, 0);
        ASSERT_NE(m, nullptr);
        snapshot_module_write_byte_array(m, reinterpret_cast<const uint8_t *>(module.data()), module.size());
        snapshot_module_close(m);
        ASSERT_EQ(snapshot_close(s), 0);
    }

    // A path inside the test's directory. The history names start.ysf without one, and the
    // children find it because start makes this directory their current one.
    std::string file(const char *name) const { return dir.path() + "/" + name; }

    // Starts the program and returns at once. The caller has to pass the result to finish, which
    // collects the output and the exit status.
    Child start(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {NUBO_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        // Under a sanitizer the leak check of the children stays off: the
        // image writers' run-time loaded libraries leave blocks behind at
        // every exit. Memory errors are still reported (and looked for).
        const char *asan = getenv("ASAN_OPTIONS");
        std::vector<std::string> env = {"XDG_DATA_HOME=" + dir.path() + "/data",
                                        "XDG_CONFIG_HOME=" + dir.path() + "/config", "HOME=" + dir.path(),
                                        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "")
                                            + "detect_leaks=0"};
        for (char **e = environ; *e; ++e) {
            std::string entry(*e);
            // The variables set above are left out of the copied environment. With two entries of
            // the same name it would depend on the reader which one counts.
            if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0
                && entry.rfind("HOME=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0) {
                env.push_back(entry);
            }
        }
        // These arrays point into the strings, so they are filled only once argv and env are
        // complete: a vector that grows may move its strings. execve needs both to end with a null
        // pointer.
        std::vector<char *> argp, envp;
        for (std::string &a : argv) {
            argp.push_back(a.data());
        }
        argp.push_back(nullptr);
        for (std::string &e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        int pipe_fds[2];
        EXPECT_EQ(pipe(pipe_fds), 0);
        Child child;
        child.pid = fork();
        if (child.pid == 0) {
            if (chdir(dir.path().c_str()) != 0) {
                // _exit ends the child without running the exit handlers and output buffers it
                // inherited from the test program. 126 tells a failed chdir from the 127 of a
                // failed execve.
                _exit(126);
            }
            dup2(pipe_fds[1], 1);
            dup2(pipe_fds[1], 2);
            close(pipe_fds[0]);
            // With an empty input the program cannot wait for, or take, what is typed at the
            // terminal of the test run.
            int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
        // The parent only reads. As long as it held a write end itself, the pipe would not report
        // an end of file after the child is gone.
        close(pipe_fds[1]);
        // Reading must not block, because finish has to keep an eye on its deadline while the
        // child is silent.
        fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
        child.out = pipe_fds[0];
        return child;
    }

    static void collect(Child &c)
    {
        char buffer[4096];
        ssize_t n;
        // Ends when the pipe is empty for now as well as at its end, so it can be called again and
        // again and adds to what is already there.
        while ((n = read(c.out, buffer, sizeof buffer)) > 0) {
            c.output.append(buffer, static_cast<size_t>(n));
        }
    }

    // Waits for the child's end (killing it after the limit); its exit status.
    static int finish(Child &c, int limit_seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
        int status = 0;
        for (;;) {
            // The pipe is emptied on every turn, since a child that fills it would block in its
            // write and not come to its end.
            collect(c);
            pid_t r = waitpid(c.pid, &status, WNOHANG);
            if (r == c.pid) {
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(c.pid, SIGKILL);
                waitpid(c.pid, &status, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Picks up what the child wrote between the last read and its exit, usually the messages
        // that explain a failure.
        collect(c);
        close(c.out);
        // A child ended by a signal gives 128 plus the signal's number, as in a shell: SIGKILL,
        // number 9, gives 137. A crash can therefore not pass for one of the small exit statuses
        // the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

    static int free_port()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &size);
        int port = ntohs(a.sin_port);
        // The socket has not listened or connected, so the port is free for the child as soon as
        // this returns.
        close(fd);
        return port;
    }

    static std::vector<std::string> lines_with(const std::string &text, const std::string &part)
    {
        // Gives the matching lines whole, in their order and without the line ends. A last line
        // without a newline counts too.
        std::vector<std::string> lines;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(pos, end - pos);
            if (line.find(part) != std::string::npos) {
                lines.push_back(line);
            }
            pos = end + 1;
        }
        return lines;
    }

    // From "Frame" on: what a log line says without what the log puts in front.
    static std::vector<std::string> without_channel(std::vector<std::string> lines)
    {
        for (std::string &line : lines) {
            size_t start = line.find("Frame ");
            // A line without that word stays as it is, so an unexpected line shows up in the
            // comparison instead of vanishing.
            line = start == std::string::npos ? line : line.substr(start);
        }
        return lines;
    }

    test::TempDir dir;
};

TEST_F(NetplayPrograms, ClientTakesOverTheServerAndBothStayInStep)
{
    std::string port = std::to_string(free_port());
    // Both programs get the same start state, port and number of frames. Only the log file and the
    // side they play differ, so a difference between the logs has to come from netplay.
    const std::vector<std::string> common = {"-console", "-playback", "-netplayport", port, "-netplaytest", "60"};
    std::vector<std::string> server_args = common;
    server_args.insert(server_args.end(), {"-logfile", file("server.log"), "-netplayserver"});
    Child server = start(server_args);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The client is started only when the server says that it is listening, otherwise its
    // connection could be refused. The log file may not exist yet in the first turns.
    while (test::read_file(file("server.log")).find("Server is waiting for a client...") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << test::read_file(file("server.log"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> client_args = common;
    client_args.insert(client_args.end(), {"-logfile", file("client.log"), "-netplayclient", "-netplayhost",
                                           "127.0.0.1"});
    Child client = start(client_args);
    int client_status = finish(client, 30);
    int server_status = finish(server, 30);
    std::string server_log = test::read_file(file("server.log"));
    std::string client_log = test::read_file(file("client.log"));
    ASSERT_EQ(server_status, 0) << server_log << server.output;
    ASSERT_EQ(client_status, 0) << client_log << client.output;
    EXPECT_EQ(server.output.find("Sanitizer"), std::string::npos) << server.output;
    EXPECT_EQ(client.output.find("Sanitizer"), std::string::npos) << client.output;

    // one delay for both
    std::vector<std::string> server_delay = lines_with(server_log, "netplay connected with");
    std::vector<std::string> client_delay = lines_with(client_log, "netplay connected with");
    ASSERT_EQ(server_delay.size(), 1u);
    // Compares the whole lines, so the delay the server worked out must be the one the client was
    // given.
    EXPECT_EQ(server_delay, client_delay);

    // the same events, from both sides, in the same frames and order, at the
    // same main clock on both machines
    std::vector<std::string> server_applied = without_channel(lines_with(server_log, "applies type"));
    std::vector<std::string> client_applied = without_channel(lines_with(client_log, "applies type"));
    // Two empty lists would also be equal, so there has to be a fair number of events for the
    // comparison to mean anything.
    ASSERT_GT(server_applied.size(), 20u);
    EXPECT_EQ(server_applied, client_applied);
    EXPECT_FALSE(lines_with(server_log, "type 3 from the client").empty()) << server_log;
    EXPECT_FALSE(lines_with(server_log, "type 3 from the server").empty());
    EXPECT_FALSE(lines_with(server_log, "type 1 from the server").empty());
    EXPECT_TRUE(lines_with(server_log, "type 1 from the client").empty()) << "the client sent no keys";
    // the register check found the machines in step
    EXPECT_FALSE(lines_with(client_log, "The machines are in step").empty()) << client_log;
    EXPECT_TRUE(lines_with(client_log, "out of step").empty()) << client_log;
    // Exactly one such line shows that the client came to the end of its 60 frames and did not
    // leave early with a status of 0.
    EXPECT_TRUE(lines_with(client_log, "Netplay test finished after 60 frames.").size() == 1) << client_log;
}

TEST_F(NetplayPrograms, ClientRefusesAServerThatSendsNoSnapshot)
{
    // Here the test is the server: the real client connects to this socket and gets prepared bytes
    // in place of a snapshot. One listener serves all cases, so it is closed only at the end.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0);
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<struct sockaddr *>(&a), &size);
    ASSERT_EQ(listen(listener, 1), 0);
    std::string port = std::to_string(ntohs(a.sin_port));

    struct Case {
        const char *what;
        std::string bytes;
    };
    // The first case announces almost 4 GiB, which must be refused before memory is taken or data
    // awaited. In the second the lengths are right and only the content is wrong. In the third
    // 1000 bytes are announced and four arrive.
    const Case cases[] = {
        {"an oversized snapshot length", le32(0xfffffff0u)},
        {"a snapshot that is no snapshot", le32(8) + "notasnap" + le32(12) + std::string(12, '\0')},
        {"a snapshot cut short", le32(1000) + "NUBO"},
    };
    for (const Case &c : cases) {
        Child client = start({"-console", "-playback", "-logfile", file("client.log"), "-netplayport", port,
                              "-netplayclient", "-netplaytest", "10"});
        struct pollfd p = {listener, POLLIN, 0};
        // Waits at most 20 seconds for the client, since accept alone would hang the test if the
        // client failed to start.
        ASSERT_GT(poll(&p, 1, 20000), 0) << c.what;
        int fd = accept(listener, nullptr, nullptr);
        ASSERT_GE(fd, 0);
        send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        // The client sees an end of file after the prepared bytes, so it does not have to wait for
        // more. The descriptor itself stays open until the client has ended.
        shutdown(fd, SHUT_WR);
        int status = finish(client, 30);
        close(fd);
        std::string log = test::read_file(file("client.log"));
        // Each case must end in the program's own orderly failure. A crash would give a value
        // above 128, and taking the bytes for a snapshot would not give 3.
        EXPECT_EQ(status, 3) << c.what << "\n" << log << client.output;
        EXPECT_EQ(client.output.find("Sanitizer"), std::string::npos) << client.output;
        EXPECT_EQ(log.find("netplay connected with"), std::string::npos) << c.what;
    }
    close(listener);
}

} // namespace
