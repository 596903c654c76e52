/*
 * Frames from the network into the CS8900a Ethernet cartridge, through the
 * capture layer over a fake back end (the frames of the input, cut by the
 * snapshot length as libpcap cuts them). The first byte: bit 0 the RR-Net
 * wiring, bits 1-5 the receive switches (broadcast, individual address,
 * multicast, promiscuous, hash filter), bit 6 a driver reading only the low
 * bytes, bit 7 InhibitCRC for what it sends; then the 8-byte hash table and
 * the 6-byte MAC; then frames, each a 16-bit little-endian length and its
 * bytes, up to a zero length; the rest is a program of two-byte steps (bits
 * 0-3 the port, bit 4 a store of the second byte, bit 5 a poll of RxEvent
 * with the frame read, bit 6 a transmit of the second byte times 8 bytes;
 * the transmits after the first four are polls of BusST only, so that an
 * input's work stays bounded).
 * A received frame longer than 1518 bytes or a sent one beyond its limit
 * traps.
 */
#include <cstdint>
#include <cstdlib>

#include "arch/tfearch.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "expansion/tfe.h"
#include "fuzz/fuzz.h"
#include "tests/expansion/fakepcap.h"

using test::fake_pcap;

static int rr_net;
// the transmits an input makes (each up to 2040 bytes stored one by one)
static const int most_transmits = 4;

static uint16_t wired(int port) { return static_cast<uint16_t>(rr_net ? port ^ 8 : port); }

static void pp_write(uint16_t address, uint16_t value)
{
    tfe_store(wired(TFE_PORT_PPPTR), static_cast<uint8_t>(address));
    tfe_store(wired(TFE_PORT_PPPTR + 1), static_cast<uint8_t>(address >> 8));
    tfe_store(wired(TFE_PORT_PPDATA), static_cast<uint8_t>(value));
    tfe_store(wired(TFE_PORT_PPDATA + 1), static_cast<uint8_t>(value >> 8));
}

static uint16_t pp_read(uint16_t address)
{
    tfe_store(wired(TFE_PORT_PPPTR), static_cast<uint8_t>(address));
    tfe_store(wired(TFE_PORT_PPPTR + 1), static_cast<uint8_t>(address >> 8));
    uint8_t lo = tfe_read(wired(TFE_PORT_PPDATA));
    return static_cast<uint16_t>(lo | tfe_read(wired(TFE_PORT_PPDATA + 1)) << 8);
}

// One poll; a frame taken is read as a driver reads it.
static int receive_one(int low_only)
{
    uint16_t event = pp_read(TFE_PP_RXEVENT);
    if (!(event & TFE_RX_OK)) {
        return 0;
    }
    uint8_t hi = tfe_read(wired(1));
    tfe_read(wired(0));
    hi = tfe_read(wired(1));
    int length = tfe_read(wired(0)) | hi << 8;
    if (length > TFE_FRAME_MAX) {
        abort();
    }
    for (int i = 0; i < length + 8; i++) {
        tfe_read(wired(low_only ? 0 : i & 1));
    }
    return 1;
}

static void transmit(int count, int inhibit_crc)
{
    uint16_t command = inhibit_crc ? 0x10c0 : 0x00c0;
    tfe_store(wired(TFE_PORT_TXCMD), static_cast<uint8_t>(command));
    tfe_store(wired(TFE_PORT_TXCMD + 1), static_cast<uint8_t>(command >> 8));
    tfe_store(wired(TFE_PORT_TXLENGTH), static_cast<uint8_t>(count));
    tfe_store(wired(TFE_PORT_TXLENGTH + 1), static_cast<uint8_t>(count >> 8));
    pp_read(TFE_PP_BUSST);
    for (int i = 0; i < count + 2; i++) {
        tfe_store(wired(i & 1), static_cast<uint8_t>(i));
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    if (resources_init("C128") < 0 || cmdline_init() < 0 || tfe_resources_init() < 0
        || resources_set_defaults() < 0) {
        abort();
    }
    test::fake_pcap_install();
    tfe_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 15) {
        return 0;
    }
    fake_pcap.waiting.clear();
    fake_pcap.sent.clear();
    rr_net = data[0] & 1;
    resources_set_int("ETHERNET_AS_RR", rr_net);
    if (resources_set_int("ETHERNET_ACTIVE", 1) < 0 || !tfe_enabled) {
        abort();
    }
    for (int i = 0; i < 8; i += 2) {
        pp_write(static_cast<uint16_t>(TFE_PP_HASH + i), static_cast<uint16_t>(data[1 + i] | data[2 + i] << 8));
    }
    for (int i = 0; i < 6; i += 2) {
        pp_write(static_cast<uint16_t>(TFE_PP_MAC + i), static_cast<uint16_t>(data[9 + i] | data[10 + i] << 8));
    }
    static const uint16_t switches[5] = {0x0800, 0x0400, 0x0200, 0x0080, 0x0040};
    uint16_t rxctl = 0x0100;
    for (int bit = 0; bit < 5; bit++) {
        if (data[0] & (2 << bit)) {
            rxctl |= switches[bit];
        }
    }
    pp_write(TFE_PP_RXCTL, rxctl);
    pp_write(TFE_PP_LINECTL, 0x00c0);

    size_t at = 15;
    while (at + 2 <= size) {
        size_t length = static_cast<size_t>(data[at] | data[at + 1] << 8);
        at += 2;
        if (length == 0) {
            break;
        }
        if (length > size - at) {
            length = size - at;
        }
        fake_pcap.waiting.emplace_back(data + at, data + at + length);
        at += length;
    }
    const int low_only = (data[0] >> 6) & 1;
    const size_t frames = fake_pcap.waiting.size();
    for (size_t i = 0; i <= frames; i++) {
        receive_one(low_only);
    }
    int transmits = 0;
    for (; at + 2 <= size; at += 2) {
        const uint8_t step = data[at];
        const uint8_t value = data[at + 1];
        if (step & 0x40) {
            if (transmits < most_transmits) {
                transmit(value * 8, data[0] >> 7);
                transmits++;
            } else {
                pp_read(TFE_PP_BUSST);
            }
        } else if (step & 0x20) {
            receive_one(low_only);
        } else if (step & 0x10) {
            tfe_store(step & 0x0f, value);
        } else {
            tfe_read(step & 0x0f);
        }
    }
    for (const test::Frame &f : fake_pcap.sent) {
        if (f.size() > TFE_TX_MAX_NOCRC) {
            abort();
        }
    }
    resources_set_int("ETHERNET_ACTIVE", 0);
    // nothing of the input outlives it: what stays allocated makes libFuzzer
    // run the input again for a leak check
    fake_pcap.waiting = {};
    fake_pcap.sent = {};
    return 0;
}
