// The RS-232 devices against peers of the test's own: TCP on 127.0.0.1, a
// pipe to a program, a file, a pseudo terminal; the names refused, the
// descriptor table, a peer that closes, and one that never reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "arch/rs232dev.h"
#include "expansion/rs232drv.h"
#include "tests/expansion/rs232peer.h"
#include "tests/support/testsupport.h"

namespace {

// Needs no machine: only the log, the resources, the command line and the driver are brought up.
// Devices are numbered from 0 here, and the descriptors that an open returns are numbered
// separately.
class Rs232Drv : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(rs232drv_resources_init(), 0);
        ASSERT_EQ(rs232drv_cmdline_options_init(), 0);
        // The defaults can be set only after the driver has registered its resources; this is what
        // gives the RsDevice names their factory values.
        ASSERT_EQ(resources_set_defaults(), 0);
        rs232drv_init();
    }
    void TearDown() override
    {
        // A test may end with devices still open, so the driver is reset first, while the
        // resources it registered still exist.
        rs232drv_reset();
        rs232drv_resources_shutdown();
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // Devices count from 0 but resources from 1: device 0 is RsDevice1. The device must therefore
    // be 0 to 3. A failed assertion leaves only this helper, not the test.
    static void name(int device, const std::string &text)
    {
        ASSERT_EQ(resources_set_string(("RsDevice" + std::to_string(device + 1)).c_str(), text.c_str()), 0);
    }

    // Polls until a byte comes, the device fails, or a second passes.
    static int wait_getc(int fd, uint8_t *b)
    {
        for (int i = 0; i < 1000; i++) {
            int rc = rs232drv_getc(fd, b);
            // 1 means that a byte arrived and -1 that the device failed; 0 means nothing is
            // waiting yet, so the poll goes on.
            if (rc != 0) {
                return rc;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }

    // Sends the whole text, then collects as many bytes as were sent. If the device fails or falls
    // silent for about a second, the text so far is returned and the caller's comparison shows
    // what is missing.
    static std::string echo_of(int fd, const std::string &text)
    {
        for (char c : text) {
            EXPECT_EQ(rs232drv_putc(fd, static_cast<uint8_t>(c)), 0);
        }
        std::string got;
        uint8_t b;
        while (got.size() < text.size() && wait_getc(fd, &b) == 1) {
            got += static_cast<char>(b);
        }
        return got;
    }
};

// Compared letter for letter with the log, including the two blanks after the first sentence.
const char BAD_NAME[] = "Bad device name.  Should be ipaddr:port.";

TEST_F(Rs232Drv, FactoryNamesAreTheDefaultPortOnThisHost)
{
    for (int i = 1; i <= 4; i++) {
        const char *value = nullptr;
        ASSERT_EQ(resources_get_string(("RsDevice" + std::to_string(i)).c_str(), &value), 0);
        EXPECT_STREQ(value, "127.0.0.1:25232");
    }
    ASSERT_EQ(cmdline_find_option("-rsdev3", nullptr) != nullptr, true);
}

TEST_F(Rs232Drv, BadNamesAndDeviceNumbersAreRefused)
{
    struct Case {
        int device;
        const char *name;
    };
    // The names fail on a missing, zero, empty, too large or malformed port, or on an address that
    // is not four numbers. The last two rows have a good name but a device number outside 0 to 3,
    // and must log the same message.
    const Case cases[] = {
        {0, "127.0.0.1"},       {0, "127.0.0.1:0"},    {0, "127.0.0.1:"},     {0, "127.0.0.1:99999"},
        {0, "127.0.0.1:12x"},   {0, "localhost:25232"}, {0, "1.2.3:25232"},   {0, ""},
        {0, ":25232"},          {-1, "127.0.0.1:1"},   {4, "127.0.0.1:1"},
    };
    for (const Case &c : cases) {
        // There is no resource for a device number out of range, so the name is set only for those
        // that exist.
        if (c.device >= 0 && c.device < RS232_NUM_DEVICES) {
            name(c.device, c.name);
        }
        test::DebugCapture capture;
        EXPECT_EQ(rs232drv_open(c.device), -1) << c.name;
        EXPECT_NE(capture.joined().find(BAD_NAME), std::string::npos) << c.name << ": " << capture.joined();
    }
}

// With nothing waiting, a read must return 0 without blocking, because the caller polls. The echo
// then has to carry each byte value unchanged.
TEST_F(Rs232Drv, EchoOverTcpAndNothingWaitingReadsZeroAtOnce)
{
    test::Rs232Peer peer(test::Rs232Peer::ECHO);
    name(1, peer.name());
    int fd = rs232drv_open(1);
    ASSERT_GE(fd, 0);
    uint8_t b = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rs232drv_getc(fd, &b), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // The length is given because the text contains a zero byte; without it the string would end
    // after the CR.
    EXPECT_EQ(echo_of(fd, std::string("AT\r\0\xff", 5)), std::string("AT\r\0\xff", 5));
    rs232drv_close(fd);
}

// Four descriptors are handed out, lowest first. Device 0 has a working name, so its second open
// can fail only because the table is full.
TEST_F(Rs232Drv, FifthOpenFindsNoDescriptor)
{
    test::Rs232Peer peer(test::Rs232Peer::ECHO);
    for (int i = 0; i < 4; i++) {
        name(i, peer.name());
    }
    int fds[4];
    for (int i = 0; i < 4; i++) {
        fds[i] = rs232drv_open(i);
        EXPECT_EQ(fds[i], i);
    }
    test::DebugCapture capture;
    EXPECT_EQ(rs232drv_open(0), -1);
    EXPECT_NE(capture.joined().find("No more devices available."), std::string::npos) << capture.joined();
    rs232drv_close(fds[2]);
    // Device 3 receives descriptor 2, the one just freed: a descriptor does not tell which device
    // it belongs to.
    EXPECT_EQ(rs232drv_open(3), 2) << "the first free descriptor";
}

// Tries the three kinds of target in turn: a port without a listener, a file in a folder that does
// not exist and a program that cannot be found. One capture spans them all, so its text adds up.
TEST_F(Rs232Drv, NobodyListeningCannotBeOpened)
{
    name(0, "127.0.0.1:" + std::to_string(test::Rs232Peer::free_port()));
    test::DebugCapture capture;
    EXPECT_EQ(rs232drv_open(0), -1);
    EXPECT_NE(capture.joined().find("Cant open connection."), std::string::npos) << capture.joined();
    name(0, "./no-such-folder/x/y");
    EXPECT_EQ(rs232drv_open(0), -1);
    name(0, "|no-such-program-of-nubo");
    EXPECT_EQ(rs232drv_open(0), -1);
    EXPECT_NE(capture.joined().find("Cannot start `no-such-program-of-nubo'"), std::string::npos)
        << capture.joined();
}

TEST_F(Rs232Drv, ConnectThatHangsNeverStallsAndIsGivenUpAtItsDeadline)
{
    // a listener that never accepts, its queue filled: the next connect hangs
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system chooses a free one, which getsockname then reports.
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<struct sockaddr *>(&sa), &length), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> fillers;
    // These connects do not block and their results are ignored; they serve only to occupy the
    // listener's queue.
    for (int i = 0; i < 3; i++) {
        int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(f, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
        fillers.push_back(f);
    }
    // Gives the fillers time to take their places in the queue before the driver tries to connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    name(0, "127.0.0.1:" + std::to_string(ntohs(sa.sin_port)));
    test::DebugCapture capture;
    auto start = std::chrono::steady_clock::now();
    // The open returns a valid descriptor while the connection is still being made; success here
    // does not mean that a peer has answered.
    int fd = rs232drv_open(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "the open never waits";
    ASSERT_GE(fd, 0) << capture.joined();
    EXPECT_EQ(rs232drv_putc(fd, 'x'), 0) << "held until the connection is there";
    EXPECT_EQ(rs232drv_pending_output(fd), 1);
    uint8_t b;
    bool given_up = false;
    // The deadline is noticed while polling, so the loop keeps reading. Its 800 rounds of at least
    // 10 ms allow 8 seconds or more, which must stay above the connect timeout.
    for (int i = 0; i < 800 && !given_up; i++) {
        auto before = std::chrono::steady_clock::now();
        // Even the poll that gives the connection up returns 0; the failure shows in the log and
        // in the writes that follow.
        EXPECT_EQ(rs232drv_getc(fd, &b), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
        given_up = capture.joined().find("Cant open connection.") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(given_up) << "given up after " << RS232DEV_CONNECT_TIMEOUT_MS << " ms";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(RS232DEV_CONNECT_TIMEOUT_MS));
    // The byte held for the connection is dropped with it, and from then on a write is refused.
    EXPECT_EQ(rs232drv_pending_output(fd), 0);
    EXPECT_EQ(rs232drv_putc(fd, 'y'), -1);
    rs232drv_close(fd);
    for (int f : fillers) {
        close(f);
    }
    close(listener);
}

// Tells two errors apart: numbers outside 0 to 3 are invalid, numbers inside that were never
// opened are non-open. A close returns nothing, so only its log text can be checked.
TEST_F(Rs232Drv, BadDescriptorsAreNamed)
{
    struct Case {
        int fd;
        const char *text;
    };
    const Case closes[] = {{-1, "Attempt to close invalid fd -1."}, {4, "Attempt to close invalid fd 4."},
                           {2, "Attempt to close non-open fd 2."}};
    const Case writes[] = {{7, "Attempt to write to invalid fd 7."}, {0, "Attempt to write to non-open fd 0."}};
    const Case reads[] = {{-3, "Attempt to read from invalid fd -3."}, {3, "Attempt to read from non-open fd 3."}};
    uint8_t b;
    for (const Case &c : closes) {
        test::DebugCapture capture;
        rs232drv_close(c.fd);
        EXPECT_NE(capture.joined().find(c.text), std::string::npos) << capture.joined();
    }
    for (const Case &c : writes) {
        test::DebugCapture capture;
        EXPECT_EQ(rs232drv_putc(c.fd, 1), -1);
        EXPECT_NE(capture.joined().find(c.text), std::string::npos) << capture.joined();
    }
    for (const Case &c : reads) {
        test::DebugCapture capture;
        EXPECT_EQ(rs232drv_getc(c.fd, &b), -1);
        EXPECT_NE(capture.joined().find(c.text), std::string::npos) << capture.joined();
    }
}

TEST_F(Rs232Drv, PeerThatClosesIsReportedOnceAndTheDescriptorStaysUntilClosed)
{
    // The peer closes after three bytes, just the length of the text echoed below.
    test::Rs232Peer peer(test::Rs232Peer::ECHO, 3);
    name(0, peer.name());
    int fd = rs232drv_open(0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(echo_of(fd, "abc"), "abc");
    test::DebugCapture capture;
    uint8_t b;
    // The end of the connection is returned as -1 by this one read, together with the log message.
    EXPECT_EQ(wait_getc(fd, &b), -1);
    EXPECT_NE(capture.joined().find("RS232: Error - "), std::string::npos) << capture.joined();
    EXPECT_NE(capture.joined().find("EOF"), std::string::npos) << capture.joined();
    // Empties the capture, so that a second report of the same end would be seen.
    capture.clear();
    EXPECT_EQ(rs232drv_getc(fd, &b), 0) << "later reads find nothing";
    EXPECT_EQ(rs232drv_putc(fd, 'x'), -1) << "and writes fail";
    EXPECT_TRUE(capture.joined().empty()) << "reported once: " << capture.joined();
    test::DebugCapture second;
    // The descriptor must still count as open after the peer has gone; the owner has to close it,
    // and that close must not be taken for one of a free descriptor.
    rs232drv_close(fd);
    EXPECT_EQ(second.joined().find("non-open"), std::string::npos) << second.joined();
}

// Once the kernel takes no more, bytes collect in the driver's own buffer up to RS232_TX_BUFFER,
// and the next write fails. It neither blocks nor drops bytes in silence.
TEST_F(Rs232Drv, PeerThatNeverReadsHoldsABoundedBuffer)
{
    test::Rs232Peer peer(test::Rs232Peer::NO_READ);
    name(0, peer.name());
    int fd = rs232drv_open(0);
    ASSERT_GE(fd, 0);
    test::DebugCapture capture;
    int failed = 0;
    auto start = std::chrono::steady_clock::now();
    // far more than the kernel's socket buffers take
    for (int i = 0; i < 64 * 1024 * 1024 && failed == 0; i++) {
        if (rs232drv_putc(fd, static_cast<uint8_t>(i)) < 0) {
            failed = i;
        }
        // Checked after each byte, so the buffer may not exceed its bound even for a moment.
        ASSERT_LE(rs232drv_pending_output(fd), RS232_TX_BUFFER);
    }
    EXPECT_GT(failed, 0) << "the writes end in an error";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "never waits on the peer";
    // The refused byte is not stored and the waiting ones are kept, so the buffer is exactly full
    // when the error comes.
    EXPECT_EQ(rs232drv_pending_output(fd), RS232_TX_BUFFER);
    EXPECT_NE(capture.joined().find("Error writing: the peer takes no more data."), std::string::npos)
        << capture.joined();
    rs232drv_close(fd);
}

// Each read hands over at most one byte, however much the peer has sent, so the pace is set by the
// polling.
TEST_F(Rs232Drv, FloodingPeerIsReadOneByteAPollAndPilesNothingUp)
{
    test::Rs232Peer peer(test::Rs232Peer::FLOOD);
    name(0, peer.name());
    int fd = rs232drv_open(0);
    ASSERT_GE(fd, 0);
    uint8_t b = 0;
    ASSERT_EQ(wait_getc(fd, &b), 1);
    EXPECT_EQ(b, 0x55);
    size_t taken = 1;
    // 500 polls at least 1 ms apart. At least 400 bytes in total are asked for, which leaves room
    // for polls that find nothing.
    for (int i = 0; i < 500; i++) {
        int rc = rs232drv_getc(fd, &b);
        ASSERT_GE(rc, 0);
        taken += static_cast<size_t>(rc);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(taken, 400u);
    // what the peer got rid of is what was taken plus what the kernel's
    // buffers hold: nothing of ours grows with the flood
    EXPECT_LT(peer.flooded(), taken + 16u * 1024 * 1024) << peer.flooded();
    rs232drv_close(fd);
}

TEST_F(Rs232Drv, PipeToAProgramStartedWithoutAShell)
{
    if (!test::program_on_path("sed") || !test::program_on_path("cat")) {
        GTEST_SKIP() << "sed or cat is not installed";
    }
    test::TempDir dir;
    // quotes group words (dropped), a blank inside them stays; sed -u
    // answers each line at once
    name(0, "|sed -u 's/a b/A_B/;s/\"//'");
    int fd = rs232drv_open(0);
    ASSERT_GE(fd, 0);
    // The blank inside the quotes must reach sed as part of one argument, or the script would be
    // cut in two. The semicolon in the data comes back untouched.
    EXPECT_EQ(echo_of(fd, "xa b;\n"), "xA_B;\n");
    rs232drv_close(fd);
    // A shell would take the semicolon as the end of a command and create this file. Without one,
    // the semicolon, the word touch and the path are plain arguments of cat, and the file must not
    // appear.
    std::string marker = dir.file("made-by-a-shell");
    name(0, "|cat ; touch " + marker);
    fd = rs232drv_open(0);
    ASSERT_GE(fd, 0);
    rs232drv_close(fd);
    EXPECT_FALSE(test::path_exists(marker));
    // A quote that is never closed makes the name itself bad, so it is refused with the same
    // message as a malformed address.
    name(0, "|cat 'unclosed");
    test::DebugCapture capture;
    EXPECT_EQ(rs232drv_open(0), -1);
    EXPECT_NE(capture.joined().find(BAD_NAME), std::string::npos) << capture.joined();
}

TEST_F(Rs232Drv, FileTakesWhatIsSent)
{
    test::TempDir dir;
    name(2, dir.file("out.txt"));
    int fd = rs232drv_open(2);
    ASSERT_GE(fd, 0);
    for (char c : std::string("READY.\r")) {
        EXPECT_EQ(rs232drv_putc(fd, static_cast<uint8_t>(c)), 0);
    }
    uint8_t b;
    EXPECT_EQ(rs232drv_getc(fd, &b), 0) << "nothing comes back from a file";
    rs232drv_close(fd);
    // Read only after the close, when anything still buffered must have reached the file.
    EXPECT_EQ(test::read_file(dir.file("out.txt")), "READY.\r");
}

// A pseudo terminal stands in for the serial port: the driver opens the slave side by its path,
// and the test acts as the remote end on the master.
TEST_F(Rs232Drv, SerialPortIsRawBothWays)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0) {
        GTEST_SKIP() << "no pseudo terminal on this host";
    }
    // Without this the read in the loop below would block when nothing has arrived, and its limit
    // of 1000 rounds would not help.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    name(3, ptsname(master));
    int fd = rs232drv_open(3);
    ASSERT_GE(fd, 0);
    // raw: a CR, a ^C and a ^D pass unchanged
    const uint8_t out[] = {'O', 'K', '\r', 0x03, 0x04};
    for (uint8_t c : out) {
        EXPECT_EQ(rs232drv_putc(fd, c), 0);
    }
    uint8_t got[sizeof out] = {};
    size_t have = 0;
    // The bytes may arrive in several pieces, so they are gathered until all are there or the
    // rounds run out.
    for (int i = 0; i < 1000 && have < sizeof out; i++) {
        ssize_t n = read(master, got + have, sizeof out - have);
        if (n > 0) {
            have += static_cast<size_t>(n);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(std::string(reinterpret_cast<char *>(got), have), std::string(reinterpret_cast<const char *>(out), 5));
    // Three bytes: the hex escape ends before the z, which is not a hex digit. A terminal that is
    // not raw could turn the CR into a newline and the ^C into a signal.
    ASSERT_EQ(write(master, "\r\x03z", 3), 3);
    std::string in;
    uint8_t b;
    while (in.size() < 3 && wait_getc(fd, &b) == 1) {
        in += static_cast<char>(b);
    }
    EXPECT_EQ(in, "\r\x03z");
    rs232drv_close(fd);
    close(master);
}

} // namespace
