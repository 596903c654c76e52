// The CS8900a Ethernet cartridge over the fake capture back end: the
// PacketPage through the I/O ports in both wirings, the receive filter (the
// hash index checked against zlib's crc32), frames as a driver reads them,
// the transmit limits, the capture parameters, and what a host without the
// adapter or the permission gives.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "arch/tfearch.h"
#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "expansion/tfe.h"
#include "machine/c128io.h"
#include "tests/expansion/fakepcap.h"
#include "tests/support/testsupport.h"

namespace {

using test::fake_pcap;
using test::Frame;

const uint8_t OUR_MAC[6] = {0x02, 0x00, 0x11, 0x22, 0x33, 0x44};

// RxCTL switches
constexpr uint16_t RX_BROADCAST = 0x0800;
constexpr uint16_t RX_IA = 0x0400;
constexpr uint16_t RX_MULTICAST = 0x0200;
// Set wherever a test expects a frame to arrive; the other switches choose which destinations
// pass.
constexpr uint16_t RX_OKA = 0x0100;
constexpr uint16_t RX_PROMISCUOUS = 0x0080;
constexpr uint16_t RX_HASH = 0x0040;

int setting(const char *name)
{
    int value = -1;
    EXPECT_EQ(resources_get_int(name, &value), 0) << name;
    return value;
}

// A frame to dest from another station, length bytes long in all.
Frame frame_to(const uint8_t *dest, size_t length, uint8_t fill = 0x5a)
{
    Frame f(length, fill);
    for (size_t i = 0; i < 6 && i < length; i++) {
        f[i] = dest[i];
    }
    const uint8_t source[6] = {0x02, 0x99, 0x88, 0x77, 0x66, 0x55};
    for (size_t i = 0; i < 6 && 6 + i < length; i++) {
        f[6 + i] = source[i];
    }
    // A byte depends on its position, so a swapped or lost one shows: with fill 0x5a byte 14 is 14
    // * 7 + 0x5a = 0xbc. Bytes 12 and 13 keep the plain fill.
    for (size_t i = 14; i < length; i++) {
        f[i] = static_cast<uint8_t>(i * 7 + fill);
    }
    return f;
}

// The hash index of a destination as the chip's filter computes it, from
// zlib's CRC-32 (which includes the final inversion).
int zlib_hash_index(const uint8_t *dest)
{
    uint32_t crc = static_cast<uint32_t>(crc32(0L, dest, 6));
    // Undoing the inversion and keeping the top six bits gives 0 to 63, one bit of the eight-byte
    // hash filter.
    return static_cast<int>((~crc) >> 26);
}

// Each test starts from fresh settings, with the fake capture back end in place and the cartridge
// off. activate switches it on and fixes the wiring, and the port helpers follow that choice, so
// that one test body serves both wirings.
class Tfe : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        // The registries come first, then the cartridge's settings and options; the defaults go
        // last because they must cover what was registered.
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(tfe_resources_init(), 0);
        ASSERT_EQ(tfe_cmdline_options_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // tfe_init looks at the capture back end and disables the cartridge when that is unusable,
        // so the fake has to be there first.
        test::fake_pcap_install();
        tfe_init();
        ASSERT_EQ(setting("ETHERNET_DISABLED"), 0);
    }
    void TearDown() override
    {
        // Switched off and shut down while the fake is still installed, so that the adapter is
        // closed in the back end that opened it.
        resources_set_int("ETHERNET_ACTIVE", 0);
        tfe_shutdown();
        test::fake_pcap_remove();
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // The wiring is set before the cartridge goes on; rr_ has to follow it, or port would address
    // the wrong half.
    void activate(int rr_net = 0)
    {
        ASSERT_EQ(resources_set_int("ETHERNET_AS_RR", rr_net), 0);
        ASSERT_EQ(resources_set_int("ETHERNET_ACTIVE", 1), 0);
        ASSERT_EQ(tfe_enabled, 1);
        rr_ = rr_net;
    }

    // the port as the wiring places it
    uint16_t port(int p) const { return static_cast<uint16_t>(rr_ ? p ^ 8 : p); }
    // In the RR-Net wiring the halves change places: port 0x0c is reached at 4 and port 0 at 8.
    uint8_t in(int p) { return tfe_read(port(p)); }
    void out(int p, uint8_t v) { tfe_store(port(p), v); }
    uint16_t in16(int p)
    {
        // The low byte is read first, in its own statement, since reads of the data ports have
        // side effects and C++ does not order the operands of |.
        uint8_t lo = in(p);
        return static_cast<uint16_t>(lo | in(p + 1) << 8);
    }
    void out16(int p, uint16_t v)
    {
        out(p, static_cast<uint8_t>(v));
        out(p + 1, static_cast<uint8_t>(v >> 8));
    }
    uint16_t pp_read(uint16_t address)
    {
        out16(TFE_PORT_PPPTR, address);
        return in16(TFE_PORT_PPDATA);
    }
    void pp_write(uint16_t address, uint16_t v)
    {
        out16(TFE_PORT_PPPTR, address);
        out16(TFE_PORT_PPDATA, v);
    }

    // Our MAC, the receiver on with these RxCTL switches, transmitter on.
    void set_up_receiver(uint16_t rxctl, const uint8_t *hash = nullptr)
    {
        // A word holds the earlier byte in its low half: 0x11, 0x22 is written as 0x2211.
        for (int i = 0; i < 6; i += 2) {
            pp_write(static_cast<uint16_t>(TFE_PP_MAC + i), static_cast<uint16_t>(OUR_MAC[i] | OUR_MAC[i + 1] << 8));
        }
        for (int i = 0; i < 8; i += 2) {
            uint16_t v = hash ? static_cast<uint16_t>(hash[i] | hash[i + 1] << 8) : 0;
            pp_write(static_cast<uint16_t>(TFE_PP_HASH + i), v);
        }
        pp_write(TFE_PP_RXCTL, rxctl);
        pp_write(TFE_PP_LINECTL, 0x00c0); // SerRxON, SerTxON
    }

    // RxEvent, read as a driver polls it (one poll per 16-bit read).
    uint16_t poll() { return pp_read(TFE_PP_RXEVENT); }

    // The waiting frame through the receive data port: status, length, data.
    struct Received {
        uint16_t status;
        uint16_t length;
        Frame data;
    };
    // Only useful after poll has reported a frame, because poll is what takes one from the host.
    Received receive()
    {
        Received r;
        // RxStatus and RxLength come high byte first
        uint8_t hi = in(TFE_PORT_RXTXDATA + 1);
        r.status = static_cast<uint16_t>(in(TFE_PORT_RXTXDATA) | hi << 8);
        hi = in(TFE_PORT_RXTXDATA + 1);
        r.length = static_cast<uint16_t>(in(TFE_PORT_RXTXDATA) | hi << 8);
        for (int i = 0; i < r.length; i += 2) {
            r.data.push_back(in(TFE_PORT_RXTXDATA));
            r.data.push_back(in(TFE_PORT_RXTXDATA + 1));
        }
        r.data.resize(r.length);
        return r;
    }

    // TxCMD, TxLength, Rdy4TxNOW awaited; the result is BusST.
    uint16_t start_transmit(uint16_t command, uint16_t length)
    {
        out16(TFE_PORT_TXCMD, command);
        out16(TFE_PORT_TXLENGTH, length);
        return pp_read(TFE_PP_BUSST);
    }

    int rr_ = 0;
};

// --- the PacketPage

TEST_F(Tfe, ResetValuesThroughThePointerAndDataPorts)
{
    for (int rr : {0, 1}) {
        SCOPED_TRACE(rr ? "RR-Net" : "TFE");
        activate(rr);
        out16(TFE_PORT_PPPTR, 0x0000);
        EXPECT_EQ(in(TFE_PORT_PPDATA), 0x0e);
        EXPECT_EQ(in(TFE_PORT_PPDATA + 1), 0x63);
        out16(TFE_PORT_PPPTR, 0x0002);
        EXPECT_EQ(in(TFE_PORT_PPDATA), 0x00);
        EXPECT_EQ(in(TFE_PORT_PPDATA + 1), 0x09);
        struct Case {
            uint16_t address;
            uint16_t value;
        };
        // The value 0x0300 at 0x0100, 0x0140 and 0x015e is what an address without a register
        // reads as. In registers such as 0x0112 the low six bits are the register's number, here
        // 0x13.
        const Case cases[] = {
            {0x0020, 0x0300}, {0x0022, 0x0004}, {0x0024, 0x0003}, {0x0102, 0x0003}, {0x0104, 0x0005},
            {0x0112, 0x0013}, {0x0120, 0x0000}, {0x0124, 0x0004}, {0x0136, 0x0896}, {0x0138, 0x0018},
            {0x0144, 0x0009}, {0x0100, 0x0300}, {0x0140, 0x0300}, {0x015e, 0x0300}, {0x0400, 0x0000},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(pp_read(c.address), c.value) << std::hex << c.address;
        }
        ASSERT_EQ(resources_set_int("ETHERNET_ACTIVE", 0), 0);
    }
}

TEST_F(Tfe, PointerKeepsBits12And13AndAutoIncrementsPerByte)
{
    activate();
    // 0x8000 switches the auto-increment on, and bits 12 and 13 read as set: 0x8000 | 0x3000 =
    // 0xb000.
    out16(TFE_PORT_PPPTR, 0x8000);
    EXPECT_EQ(in16(TFE_PORT_PPPTR), 0xb000);
    // bytes of 0x0000 and 0x0002 in a row, through both data ports
    EXPECT_EQ(in(TFE_PORT_PPDATA), 0x0e);
    // The second data port continues where the first left off; after two bytes the pointer has
    // moved by two, and reading the pointer ports does not move it.
    EXPECT_EQ(in(TFE_PORT_PPDATA2 + 1), 0x63);
    EXPECT_EQ(in16(TFE_PORT_PPPTR), 0xb002);
    EXPECT_EQ(in(TFE_PORT_PPDATA), 0x00);
    EXPECT_EQ(in(TFE_PORT_PPDATA + 1), 0x09);
    EXPECT_EQ(in16(TFE_PORT_PPPTR), 0xb004);
}

TEST_F(Tfe, WritesKeepOnlyRegistersWithTheirFixedBits)
{
    activate();
    struct Case {
        uint16_t address;
        uint16_t written;
        uint16_t read;
    };
    // A writable register with a number keeps its writable bits and adds that number: 0xffff at
    // 0x0106 reads as 0xffc0 | 0x07, and at 0x0144 as 0x33c0 | 0x09. The read of 0x0110 gives the
    // bus value 0x0300, though nothing is stored there.
    const Case cases[] = {
        {0x0022, 0x1234, 0x1234}, // interrupt number: as given
        {0x0038, 0x1234, 0x0000}, // not a register
        {0x0106, 0xffff, 0xffc7}, // TxCFG: its register number in bits 0-5
        {0x0118, 0x0000, 0x0019}, // TestCTL
        {0x0144, 0xffff, 0x33c9}, // TxCMD as written
        {0x0146, 0xffff, 0x0fff}, // TxLength
        {0x0136, 0x0000, 0x0896}, // SelfST is read-only
        {0x0110, 0x1111, 0x0300},
    };
    for (const Case &c : cases) {
        pp_write(c.address, c.written);
        EXPECT_EQ(pp_read(c.address), c.read) << std::hex << c.address;
    }
    // the monitor's peek sees what is stored, not the bus value of unused addresses
    EXPECT_EQ(tfe_packetpage_peek(0x0146), 0x0fff);
    EXPECT_EQ(tfe_packetpage_peek(0x0110), 0x0000);
    // a reset through SelfCTL keeps the MAC
    set_up_receiver(RX_IA);
    // 0x55 is the reset bit 0x40 together with the register number 0x15. The bit does not read
    // back, and LineCTL returns to its bare number 0x13, both switches off.
    pp_write(TFE_PP_SELFCTL, 0x0055);
    EXPECT_EQ(pp_read(TFE_PP_SELFCTL), 0x0015);
    EXPECT_EQ(pp_read(TFE_PP_MAC), OUR_MAC[0] | OUR_MAC[1] << 8);
    EXPECT_EQ(pp_read(TFE_PP_LINECTL), 0x0013);
}

TEST_F(Tfe, RrNetDoesNotWirePorts0And1AndSwapsTheHalves)
{
    activate(1);
    for (uint16_t reg : {0, 1}) {
        io_read_source = 0;
        EXPECT_EQ(tfe_read(reg), 0);
        EXPECT_EQ(io_read_source, 0) << "port " << reg << " answers nothing";
    }
    // These calls bypass out and in, so the test checks the port numbers themselves rather than
    // the helper's mapping: 0x0a ^ 8 is 2 and 0x0d ^ 8 is 5.
    tfe_store(0x0a ^ 8, 0x02); // the pointer's low byte at port 2
    tfe_store(0x0b ^ 8, 0x00);
    io_read_source = 0;
    EXPECT_EQ(tfe_read(0x0c ^ 8), 0x00);
    EXPECT_EQ(io_read_source, IO_SOURCE_TFE);
    EXPECT_EQ(tfe_read(0x0d ^ 8), 0x09) << "the product revision through port 5";
}

// --- receiving

TEST_F(Tfe, ReceiveFilterWithTheHashOfZlibsCrc32)
{
    // a unicast destination whose hash bit is set, one whose bit is clear,
    // and a group address (bit 7 of the first byte) with its bit set
    const uint8_t hashed[6] = {0x02, 0x12, 0x34, 0x56, 0x78, 0x9a};
    uint8_t unhashed[6] = {0x02, 0x12, 0x34, 0x56, 0x78, 0x9b};
    const uint8_t group[6] = {0x81, 0x00, 0x5e, 0x00, 0x00, 0xfb};
    const uint8_t bcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const int hashed_index = zlib_hash_index(hashed);
    const int group_index = zlib_hash_index(group);
    uint8_t hash[8] = {};
    // The index splits into byte and bit: 37 would be byte 37 >> 3 = 4, bit 37 & 7 = 5.
    hash[hashed_index >> 3] |= static_cast<uint8_t>(1 << (hashed_index & 7));
    hash[group_index >> 3] |= static_cast<uint8_t>(1 << (group_index & 7));
    // Moves on until the bit is one that neither of the other two set; otherwise the address would
    // pass the filter by accident.
    while (zlib_hash_index(unhashed) == hashed_index || zlib_hash_index(unhashed) == group_index) {
        unhashed[5]++;
    }

    struct Case {
        const char *name;
        uint16_t rxctl;
        const uint8_t *dest;
        bool accepted;
        uint16_t status; // RxEvent when accepted
    };
    // In the status, 0x0004 is the register number, 0x0100 the received-OK bit, and a hash hit
    // adds 0x0040 and the index from bit 9 up; index 37 would give 0x4b44. The group address
    // passes on RX_MULTICAST alone and is refused on RX_HASH alone, although its hash bit is set.
    const Case cases[] = {
        {"own address", RX_IA, OUR_MAC, true, 0x0104 | TFE_RX_INDIVIDUAL},
        {"own address, IA off", RX_BROADCAST, OUR_MAC, false, 0},
        {"broadcast", RX_BROADCAST, bcast, true, 0x0104 | TFE_RX_BROADCAST},
        {"broadcast, only IA on", RX_IA, bcast, false, 0},
        {"hash hit", RX_HASH, hashed, true, static_cast<uint16_t>(0x0144 | hashed_index << 9)},
        {"hash hit, filter off", RX_IA, hashed, false, 0},
        {"hash bit clear", RX_HASH | RX_MULTICAST, unhashed, false, 0},
        {"hash bit clear, promiscuous", RX_PROMISCUOUS, unhashed, true, 0x0104},
        {"group address", RX_MULTICAST, group, true, 0x0104 | TFE_RX_HASHED},
        {"group address, multicast off", RX_HASH, group, false, 0},
    };
    activate();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_up_receiver(static_cast<uint16_t>(c.rxctl | RX_OKA), hash);
        fake_pcap.waiting.push_back(frame_to(c.dest, 100));
        const uint16_t event = poll();
        // A refused frame is used up too; it must not stay and block the ones behind it.
        EXPECT_EQ(fake_pcap.waiting.size(), 0u) << "the frame was taken from the host";
        if (c.accepted) {
            EXPECT_EQ(event, c.status) << std::hex << event;
            Received r = receive();
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.length, 100);
            EXPECT_EQ(r.data, frame_to(c.dest, 100));
        } else {
            EXPECT_EQ(event, 0x0004) << "nothing received";
            EXPECT_EQ(in(TFE_PORT_RXTXDATA), 0) << "no frame waiting";
        }
    }
}

TEST_F(Tfe, DroppedFrameIsFollowedByTheNextWaiting)
{
    activate();
    set_up_receiver(RX_IA | RX_OKA);
    const uint8_t bcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    fake_pcap.waiting.push_back(frame_to(bcast, 80));
    fake_pcap.waiting.push_back(frame_to(OUR_MAC, 90));
    // A single poll passes over the broadcast and delivers the second frame, so a driver is not
    // told of the dropped one.
    EXPECT_EQ(poll(), 0x0104 | TFE_RX_INDIVIDUAL);
    EXPECT_EQ(receive().length, 90);
    EXPECT_EQ(fake_pcap.max_delivered, 1) << "one frame per pcap_dispatch";
}

TEST_F(Tfe, ShortFrameArrivesPaddedToEvenAndLongOnesAreCut)
{
    activate();
    set_up_receiver(RX_IA | RX_OKA);
    EXPECT_EQ(fake_pcap.snaplen, 1700) << "capture snapshot length";
    EXPECT_EQ(fake_pcap.promisc, 1);
    EXPECT_EQ(fake_pcap.timeout_ms, 20);
    EXPECT_EQ(fake_pcap.nonblock, 1);
    struct Case {
        size_t wire;
        uint16_t length;
        uint16_t flags;
    };
    // Lengths above the 1518-byte buffer are cut without an error flag, and only the frame under
    // 64 bytes is marked as a runt.
    const Case cases[] = {
        {61, 62, TFE_RX_RUNT},   // rounded up to even, a runt
        {64, 64, 0},
        {1518, 1518, 0},
        {1600, 1518, 0},         // cut to the receive buffer
        {4000, 1518, 0},         // captured 1700 bytes, cut as well
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wire);
        Frame sent = frame_to(OUR_MAC, c.wire);
        fake_pcap.waiting.push_back(sent);
        EXPECT_EQ(poll(), 0x0104 | TFE_RX_INDIVIDUAL | c.flags);
        Received r = receive();
        EXPECT_EQ(r.length, c.length);
        // Resizing forms the expected data for every case: 61 bytes gain one zero, longer frames
        // lose what lies beyond 1518.
        sent.resize(c.length, 0);
        EXPECT_EQ(r.data, sent) << "the pad byte is 0";
        EXPECT_EQ(in(TFE_PORT_RXTXDATA), 0) << "the frame was read to its end";
    }
}

TEST_F(Tfe, FloodOfForeignFramesEndsThePollAndReceiverOffPollsNothing)
{
    activate();
    set_up_receiver(RX_IA | RX_OKA);
    const uint8_t other[6] = {0x02, 0x01, 0x01, 0x01, 0x01, 0x01};
    // None of these pass the filter, so without a limit one poll would walk through all 1000. More
    // than 800 left means that it looked at fewer than 200.
    for (int i = 0; i < 1000; i++) {
        fake_pcap.waiting.push_back(frame_to(other, 60));
    }
    EXPECT_EQ(poll(), 0x0004);
    EXPECT_GT(fake_pcap.waiting.size(), 800u) << "one poll examines a bounded number of frames";

    fake_pcap.waiting.clear();
    // Our own frame would pass the filter, so its staying in the queue shows that the receiver
    // switch alone stops the polling.
    fake_pcap.waiting.push_back(frame_to(OUR_MAC, 60));
    pp_write(TFE_PP_LINECTL, 0x0080); // receiver off
    poll();
    EXPECT_EQ(fake_pcap.waiting.size(), 1u);
}

// --- transmitting

TEST_F(Tfe, TransmitLimits)
{
    struct Case {
        uint16_t command;
        uint16_t length;
        bool accepted;
        uint16_t busst; // Rdy4TxNOW 0x100, TxBidErr 0x080
    };
    // Without InhibitCRC (0x1000) the limit is 1514 bytes, as the chip adds the four-byte check
    // sequence; with it the driver supplies those and may send 1518. The low bits 0x18 are the
    // register number of BusST. The three-byte request is refused without a bid error.
    const Case cases[] = {
        {0x00c0, 3, false, 0x0118},     // too short: idle, ready
        {0x00c0, 60, true, 0x0118},
        {0x00c0, 1514, true, 0x0118},
        {0x00c0, 1515, false, 0x0098},
        {0x00c0, 1516, false, 0x0098},  // only with InhibitCRC
        {0x10c0, 1516, true, 0x0118},
        {0x10c0, 1518, true, 0x0118},
        {0x10c0, 1519, false, 0x0098},
    };
    activate();
    set_up_receiver(RX_IA);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        fake_pcap.sent.clear();
        EXPECT_EQ(start_transmit(c.command, c.length), c.busst);
        // The fill changes with the length, so data left from an earlier case cannot match.
        Frame frame = frame_to(OUR_MAC, c.length, static_cast<uint8_t>(c.length));
        for (size_t i = 0; i < frame.size(); i += 2) {
            out(TFE_PORT_RXTXDATA, frame[i]);
            if (i + 1 < frame.size()) {
                out(TFE_PORT_RXTXDATA + 1, frame[i + 1]);
            }
        }
        // The frame leaves with its last byte, without a further command. Refused requests take
        // the same writes and must send nothing.
        if (c.accepted) {
            ASSERT_EQ(fake_pcap.sent.size(), 1u);
            EXPECT_EQ(fake_pcap.sent[0], frame);
            EXPECT_EQ(pp_read(TFE_PP_BUSST), 0x0018) << "idle again";
        } else {
            EXPECT_TRUE(fake_pcap.sent.empty());
        }
    }
}

TEST_F(Tfe, DataPortsStayInsideThePacketPage)
{
    // a driver writing only high bytes moves the write pointer two per byte
    activate();
    set_up_receiver(RX_IA | RX_OKA);
    // 1518 high-byte writes at two per byte would move the pointer over 3036 bytes, twice the
    // frame, yet one frame of the announced size has to come out.
    start_transmit(0x10c0, 1518);
    for (int i = 0; i < 1518; i++) {
        out(TFE_PORT_RXTXDATA + 1, 0xee);
    }
    ASSERT_EQ(fake_pcap.sent.size(), 1u);
    EXPECT_EQ(fake_pcap.sent[0].size(), 1518u);
    // and one reading only low bytes moves the read pointer two per byte
    fake_pcap.waiting.push_back(frame_to(OUR_MAC, 1518));
    poll();
    // 4000 reads at two per byte would cover 8000 bytes, far past the frame's 1518; the pointer
    // has to stop and later reads give 0.
    for (int i = 0; i < 4000; i++) {
        in(TFE_PORT_RXTXDATA);
    }
    EXPECT_EQ(in(TFE_PORT_RXTXDATA), 0) << "the frame ended";
}

// --- the host side

TEST_F(Tfe, InterfaceSettingChoosesTheAdapter)
{
    struct Case {
        const char *setting;
        const char *opened; // "" when nothing may be opened
    };
    // The last name is a mere prefix of an existing adapter and must not match it.
    const Case cases[] = {
        {"", "eth0"},      // the first
        {"wlan0", "wlan0"},
        {"eth9", ""},      // no such adapter: never another one
        {"eth", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        // A refused adapter disables the cartridge for the rest of the run, so each case rebuilds
        // the fixture; gtest's own SetUp and TearDown still run around the whole test.
        TearDown();
        SetUp();
        ASSERT_EQ(resources_set_string("ETHERNET_INTERFACE", c.setting), 0);
        test::DebugCapture capture;
        int result = resources_set_int("ETHERNET_ACTIVE", 1);
        EXPECT_EQ(fake_pcap.opened, c.opened);
        EXPECT_EQ(fake_pcap.lists_out, 0) << "the adapter list is freed";
        if (*c.opened) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(setting("ETHERNET_ACTIVE"), 1);
            EXPECT_EQ(pp_read(TFE_PP_PRODUCT_ID), 0x630e);
        } else {
            // The failed opening returns -1 once; it also disables the cartridge, so the later
            // request below returns 0 and changes nothing.
            EXPECT_EQ(result, -1);
            EXPECT_EQ(setting("ETHERNET_ACTIVE"), 0);
            EXPECT_EQ(setting("ETHERNET_DISABLED"), 1);
            EXPECT_NE(capture.joined().find(std::string("there is no network adapter '") + c.setting + "'"),
                      std::string::npos)
                << capture.joined();
            EXPECT_NE(capture.joined().find("The Ethernet cartridge stays off"), std::string::npos);
            // and it cannot be switched on in this run
            EXPECT_EQ(resources_set_int("ETHERNET_ACTIVE", 1), 0);
            EXPECT_EQ(setting("ETHERNET_ACTIVE"), 0);
        }
    }
}

TEST_F(Tfe, NoPermissionOrNoEthernetLinkKeepsItOff)
{
    struct Case {
        const char *open_error;
        int link_type;
        const char *message;
    };
    const Case cases[] = {
        {"eth0: You don't have permission to perform this capture on that device (socket: Operation not permitted)",
         TFEARCH_DLT_EN10MB, "ERROR opening adapter: 'eth0: You don't have permission"},
        {"", 113, "ERROR: TFE works only on Ethernet networks."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        TearDown();
        SetUp();
        fake_pcap.open_error = c.open_error;
        fake_pcap.link_type = c.link_type;
        test::DebugCapture capture;
        EXPECT_EQ(resources_set_int("ETHERNET_ACTIVE", 1), -1);
        EXPECT_EQ(setting("ETHERNET_ACTIVE"), 0);
        EXPECT_EQ(setting("ETHERNET_DISABLED"), 1);
        EXPECT_NE(capture.joined().find(c.message), std::string::npos) << capture.joined();
        // The hint about the capability appears for both failures, not only for the missing
        // permission.
        EXPECT_NE(capture.joined().find("CAP_NET_RAW"), std::string::npos) << capture.joined();
        io_read_source = 0;
        EXPECT_EQ(tfe_read(0x0c), 0);
        EXPECT_EQ(io_read_source, 0) << "an inactive cartridge answers nothing";
    }
}

TEST_F(Tfe, AdapterListForTheSettingsDialog)
{
    fake_pcap.adapters = {"eth0", "veth1", "lo"};
    ASSERT_EQ(tfe_enumadapter_open(), 1);
    std::vector<std::string> names;
    char *name = nullptr;
    char *description = nullptr;
    // Each step hands over two strings that the caller has to free with mem_free.
    while (tfe_enumadapter_next(&name, &description)) {
        names.push_back(std::string(name) + "|" + description);
        mem_free(name);
        mem_free(description);
    }
    EXPECT_EQ(tfe_enumadapter_close(), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"eth0|adapter eth0", "veth1|adapter veth1", "lo|adapter lo"}));
    EXPECT_EQ(fake_pcap.lists_out, 0);
    EXPECT_EQ(setting("ETHERNET_DISABLED"), 0);

    // An empty list counts as a failed open: it returns 0 and disables the cartridge.
    fake_pcap.adapters.clear();
    test::DebugCapture capture;
    EXPECT_EQ(tfe_enumadapter_open(), 0);
    EXPECT_EQ(setting("ETHERNET_DISABLED"), 1) << "no adapters to be had";
    EXPECT_NE(capture.joined().find("Do we have the necessary privilege rights?"), std::string::npos);
}

TEST_F(Tfe, WithoutTheLibraryTheCartridgeStaysOffAndListsNothing)
{
    // A single missing function makes the whole library unusable.
    TfePcapOps incomplete = test::fake_pcap_ops;
    incomplete.datalink = nullptr;
    tfearch_set_pcap_ops(&incomplete);
    test::DebugCapture capture;
    // SetUp has already initialised with the complete table, so a second tfe_init is needed to
    // look at this one.
    tfe_init();
    EXPECT_NE(capture.joined().find("The packet capture library has no pcap_datalink!"), std::string::npos)
        << capture.joined();
    EXPECT_NE(capture.joined().find("The Ethernet cartridge stays off: no packet capture library."),
              std::string::npos);
    EXPECT_EQ(setting("ETHERNET_DISABLED"), 1);
    EXPECT_EQ(resources_set_int("ETHERNET_ACTIVE", 1), 0) << "ignored";
    EXPECT_EQ(setting("ETHERNET_ACTIVE"), 0);
    EXPECT_EQ(tfe_enumadapter_open(), 0) << "no adapters for the settings dialog";
    EXPECT_TRUE(fake_pcap.opened.empty());
}

TEST_F(Tfe, OptionsSetTheSettings)
{
    char prog[] = "nubo";
    char a1[] = "-tfeif";
    char a2[] = "wlan0";
    char a3[] = "-tferrnet";
    char a4[] = "-tfe";
    // The switch that activates comes last, after the interface and the wiring, because activation
    // opens the adapter; the null ends the array and is not counted in argc.
    char *argv[] = {prog, a1, a2, a3, a4, nullptr};
    int argc = 5;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    const char *name = nullptr;
    ASSERT_EQ(resources_get_string("ETHERNET_INTERFACE", &name), 0);
    EXPECT_STREQ(name, "wlan0");
    EXPECT_EQ(setting("ETHERNET_AS_RR"), 1);
    EXPECT_EQ(setting("ETHERNET_ACTIVE"), 1);
    EXPECT_EQ(fake_pcap.opened, "wlan0");
}

} // namespace
