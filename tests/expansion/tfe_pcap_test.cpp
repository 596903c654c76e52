// One real frame each way through libpcap: a child process makes a user and
// network namespace of its own (no root needed) with a veth pair, opens one
// end as the cartridge's adapter, and exchanges a frame with a raw socket on
// the other end. Skips with a message where the host allows no namespace,
// has no "ip" or no libpcap.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "arch/tfearch.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "expansion/tfe.h"
#include "tests/support/testsupport.h"

namespace {

// The child's exit code for a host that cannot run the test; the parent turns it into a skip, 0
// into a pass and 1 into a failure.
constexpr int SKIP = 77;
const uint8_t CART_MAC[6] = {0x02, 0x00, 0x00, 0x00, 0xc0, 0x64};
const uint8_t PEER_MAC[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
constexpr uint16_t ETHERTYPE_LOCAL = 0x88b5; // local experimental

// The write end of the pipe to the parent, set only in the child after the fork.
int report_fd = -1;

// Returns its code so that a failing step can report and leave in one statement; the parent gets
// the verdict from the exit code even if the text is lost.
int say(int code, const std::string &text)
{
    ssize_t n = write(report_fd, text.data(), text.size());
    (void)n;
    return code;
}

// The text goes out in one write, as the kernel requires for the ID maps, and a short write counts
// as a failure.
bool write_proc(const char *path, const std::string &text)
{
    int fd = open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// The chip's PacketPage through its ports (TFE wiring).
void pp_write(uint16_t address, uint16_t value)
{
    tfe_store(TFE_PORT_PPPTR, static_cast<uint8_t>(address));
    tfe_store(TFE_PORT_PPPTR + 1, static_cast<uint8_t>(address >> 8));
    tfe_store(TFE_PORT_PPDATA, static_cast<uint8_t>(value));
    tfe_store(TFE_PORT_PPDATA + 1, static_cast<uint8_t>(value >> 8));
}

uint16_t pp_read(uint16_t address)
{
    tfe_store(TFE_PORT_PPPTR, static_cast<uint8_t>(address));
    tfe_store(TFE_PORT_PPPTR + 1, static_cast<uint8_t>(address >> 8));
    // A statement of its own fixes the order of the two reads, since C++ leaves open which operand
    // of | is evaluated first.
    uint8_t lo = tfe_read(TFE_PORT_PPDATA);
    return static_cast<uint16_t>(lo | tfe_read(TFE_PORT_PPDATA + 1) << 8);
}

std::vector<uint8_t> make_frame(const uint8_t *dest, const uint8_t *src, const char *text)
{
    // Sixty bytes is the shortest Ethernet frame without its check sequence, so no padding is
    // added on the way and the ends can compare whole frames. Text beyond 46 bytes is cut.
    std::vector<uint8_t> f(60, 0);
    for (size_t i = 0; i < 6; i++) {
        f[i] = dest[i];
        f[6 + i] = src[i];
    }
    f[12] = ETHERTYPE_LOCAL >> 8;
    f[13] = ETHERTYPE_LOCAL & 0xff;
    for (size_t i = 0; text[i] != '\0' && 14 + i < f.size(); i++) {
        f[14 + i] = static_cast<uint8_t>(text[i]);
    }
    return f;
}

int raw_socket_on(const char *name, int *ifindex)
{
    int s = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
    if (s < 0) {
        return -1;
    }
    *ifindex = static_cast<int>(if_nametoindex(name));
    sockaddr_ll addr{};
    addr.sll_family = AF_PACKET;
    addr.sll_protocol = htons(ETH_P_ALL);
    addr.sll_ifindex = *ifindex;
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        close(s);
        return -1;
    }
    return s;
}

// Everything inside the namespace; the exit code and a message tell the parent.
int run_in_namespace(void)
{
    // Read before unshare: inside a new user namespace without a map the IDs read as the overflow
    // ID.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) < 0) {
        return say(SKIP, std::string("no user and network namespace for this user: ") + strerror(errno));
    }
    // An unprivileged process may write gid_map only after setgroups is denied.
    write_proc("/proc/self/setgroups", "deny");
    // For user 1000 the line "0 1000 1" makes that one ID root inside the namespace.
    if (!write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        || !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return say(SKIP, "cannot map the user into the namespace");
    }
    const std::vector<std::vector<std::string>> commands = {
        {"ip", "link", "add", "nubo0", "type", "veth", "peer", "name", "nubo1"},
        {"ip", "link", "set", "nubo0", "up"},
        {"ip", "link", "set", "nubo1", "up"},
    };
    for (const auto &argv : commands) {
        test::RunResult r = test::run_program(argv);
        if (r.status != 0) {
            return say(SKIP, "cannot make the veth pair (" + argv[2] + " " + argv[3] + "): " + r.err);
        }
    }
    // Opened before the cartridge sends, so its frame waits in this socket's queue.
    int peer_index = 0;
    int peer = raw_socket_on("nubo1", &peer_index);
    if (peer < 0) {
        return say(SKIP, std::string("no raw socket in the namespace: ") + strerror(errno));
    }

    log_close_all();
    if (resources_init("C128") < 0 || cmdline_init() < 0 || tfe_resources_init() < 0
        || resources_set_defaults() < 0) {
        return say(1, "settings");
    }
    tfe_init();
    // A missing libpcap shows up here as ETHERNET_DISABLED, which must be told apart from a
    // failure to open the adapter below.
    int disabled = 0;
    resources_get_int("ETHERNET_DISABLED", &disabled);
    if (disabled) {
        return say(SKIP, "libpcap is not installed (scripts/install-deps.sh installs libpcap0.8)");
    }
    // The name has to be set first, because switching the cartridge on opens the adapter.
    resources_set_string("ETHERNET_INTERFACE", "nubo0");
    if (resources_set_int("ETHERNET_ACTIVE", 1) < 0 || !tfe_enabled) {
        return say(1, "the cartridge did not open nubo0 through libpcap");
    }
    for (int i = 0; i < 6; i += 2) {
        pp_write(static_cast<uint16_t>(TFE_PP_MAC + i), static_cast<uint16_t>(CART_MAC[i] | CART_MAC[i + 1] << 8));
    }
    pp_write(TFE_PP_RXCTL, 0x0500); // IndividualA, RxOKA
    pp_write(TFE_PP_LINECTL, 0x00c0);

    // in: the peer sends to the cartridge's address
    const std::vector<uint8_t> in = make_frame(CART_MAC, PEER_MAC, "nubo frame in");
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = peer_index;
    to.sll_halen = 6;
    memcpy(to.sll_addr, CART_MAC, 6);
    if (sendto(peer, in.data(), in.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) {
        return say(1, std::string("sendto: ") + strerror(errno));
    }
    // Reading RxEvent is what polls the adapter; up to 200 reads with 10 ms between them give the
    // frame about two seconds.
    uint16_t event = 0;
    for (int tries = 0; tries < 200 && !(event & TFE_RX_OK); tries++) {
        event = pp_read(TFE_PP_RXEVENT);
        if (!(event & TFE_RX_OK)) {
            usleep(10000);
        }
    }
    if (!(event & TFE_RX_OK) || !(event & TFE_RX_INDIVIDUAL)) {
        return say(1, "no frame for the cartridge's address arrived (RxEvent " + std::to_string(event) + ")");
    }
    std::vector<uint8_t> got;
    // Status and length come high byte first, port 1 before port 0. The status is not needed but
    // has to be read to reach the length.
    uint8_t hi = tfe_read(1);
    (void)hi;
    tfe_read(0);
    hi = tfe_read(1);
    int length = tfe_read(0) | hi << 8;
    for (int i = 0; i < length; i++) {
        got.push_back(tfe_read(static_cast<uint16_t>(i & 1)));
    }
    if (got != in) {
        return say(1, "the frame received differs from the one sent (length " + std::to_string(length) + ")");
    }

    // out: the cartridge sends, the peer's socket sees it
    const std::vector<uint8_t> out = make_frame(PEER_MAC, CART_MAC, "nubo frame out");
    tfe_store(TFE_PORT_TXCMD, 0xc0);
    tfe_store(TFE_PORT_TXCMD + 1, 0x00);
    tfe_store(TFE_PORT_TXLENGTH, static_cast<uint8_t>(out.size()));
    tfe_store(TFE_PORT_TXLENGTH + 1, static_cast<uint8_t>(out.size() >> 8));
    if (!(pp_read(TFE_PP_BUSST) & 0x0100)) {
        return say(1, "Rdy4TxNOW not set");
    }
    // No send command follows: the frame leaves once the 60 bytes announced in TxLength are
    // written, alternating between ports 0 and 1.
    for (size_t i = 0; i < out.size(); i++) {
        tfe_store(static_cast<uint16_t>(i & 1), out[i]);
    }
    for (int tries = 0; tries < 50; tries++) {
        pollfd p = {peer, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        uint8_t buffer[2048];
        ssize_t n = recv(peer, buffer, sizeof buffer, 0);
        // An ETH_P_ALL socket also gets other traffic of the link, such as the kernel's own IPv6
        // packets, so frames that differ are passed over.
        if (n == static_cast<ssize_t>(out.size()) && memcmp(buffer, out.data(), out.size()) == 0) {
            resources_set_int("ETHERNET_ACTIVE", 0);
            tfe_shutdown();
            return say(0, "");
        }
    }
    return say(1, "the frame the cartridge sent did not reach the other end");
}

TEST(TfePcap, OneRealFrameEachWayOnAVethPair)
{
    if (!test::program_on_path("ip", "/usr/sbin:/sbin")) {
        GTEST_SKIP() << "the \"ip\" program (iproute2) is not installed";
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        report_fd = fds[1];
        // _exit keeps the child from running the test program's exit handlers and flushing its
        // copied output buffers.
        _exit(run_in_namespace());
    }
    // With this copy of the write end open the read loop would never see the end of the pipe.
    close(fds[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    // Reading to the end before waitpid lets a child with a long message finish instead of
    // blocking on a full pipe.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        message.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == SKIP) {
        GTEST_SKIP() << message;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << message;
}

} // namespace
