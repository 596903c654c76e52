/*
 * The CS8900a Ethernet cartridge (TFE, RR-Net).
 *
 * --- state
 * --- PacketPage     read, write and their side effects
 * --- receive        host frames, the receive filter, the receive data port
 * --- transmit       the transmit data port
 * --- ports          the sixteen I/O bytes
 * --- reset, activation
 * --- settings, options, adapter list
 *
 * I/O ports as the TFE wires them (the RR-Net swaps them, port ^ 8, and
 * does not wire 0-1); each is 16 bits, the even byte low:
 *   0-3   receive/transmit data    8-9   ISQ
 *   4-5   TxCMD                    10-11 PacketPage pointer
 *   6-7   TxLength                 12-15 PacketPage data
 */
#include "expansion/tfe.h"

#include <cstring>

#include "arch/tfearch.h"
#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "machine/c128io.h"

// --- state

// BusST bits
constexpr uint16_t BUSST_TXBIDERR = 0x0080;
constexpr uint16_t BUSST_RDY4TXNOW = 0x0100;
// TxCMD bits handed to the host with a frame
constexpr uint16_t TXCMD_FORCE = 0x0100;
constexpr uint16_t TXCMD_ONECOLL = 0x0200;
constexpr uint16_t TXCMD_INHIBITCRC = 0x1000;
constexpr uint16_t TXCMD_TXPADDIS = 0x2000;
// RxEvent with nothing received: the register number only
constexpr uint16_t RXEVENT_NONE = 0x0004;
// Frames the filter may reject in one poll: a flood of foreign frames must
// not stall the emulation, the next RxEvent read polls again.
constexpr int RX_POLL_MAX = 64;

enum TxState { TX_IDLE = 0, TX_COMMAND = 1, TX_LENGTH_ACCEPTED = 2, TX_DATA = 3 };

int tfe_enabled;
int tfe_as_rr_net;
static int tfe_disabled;       // the host side cannot be used in this run
static char *tfe_interface;

static LogChannel tfe_log = LOG_CHANNEL_NONE;
static int init_done;
static int should_activate;    // asked for before init

static uint8_t *packetpage;    // TFE_PP_SIZE bytes while active
static uint8_t *regfile;       // the eight 16-bit ports, little-endian
static uint16_t pp_ptr;

static int recv_broadcast, recv_mac, recv_multicast, recv_correct, recv_promiscuous, recv_hashfilter;
static uint16_t rxctl_cached;
static uint8_t hash_table[8];
static uint8_t mac_address[6]; // kept across chip resets

static int rx_waiting;
static uint16_t rx_pointer;
static int rx_count;
static int rx_length;
static int rxevent_read_mask;  // bit 1: high byte read, bit 2: low byte read

static int tx_state;
static uint16_t tx_pointer;
static int tx_count;
static int tx_length;
static int tx_enabled;
static int rx_enabled;

static uint16_t pp_get(uint16_t address)
{
    address &= TFE_PP_SIZE - 2;
    return static_cast<uint16_t>(packetpage[address] | packetpage[address + 1] << 8);
}

static void pp_set(uint16_t address, uint16_t value)
{
    address &= TFE_PP_SIZE - 2;
    packetpage[address] = static_cast<uint8_t>(value);
    packetpage[address + 1] = static_cast<uint8_t>(value >> 8);
}

static void busst_clear(uint16_t bits) { pp_set(TFE_PP_BUSST, static_cast<uint16_t>(pp_get(TFE_PP_BUSST) & ~bits)); }
static void busst_set(uint16_t bits) { pp_set(TFE_PP_BUSST, static_cast<uint16_t>(pp_get(TFE_PP_BUSST) | bits)); }

static const char *on_off(int flag) { return flag ? "on" : "off"; }

static void tx_to_idle(void)
{
    tx_state = TX_IDLE;
    busst_clear(BUSST_RDY4TXNOW | BUSST_TXBIDERR);
}

static void rx_empty(void)
{
    rx_waiting = 0;
    rxevent_read_mask = 3;
}

// --- PacketPage

// Addresses without a register read back the bus value of the ISA card.
static int reads_as_0300(uint16_t a)
{
    return (a >= 0x0004 && a <= 0x001f) || a == 0x0100 || a == 0x0110 || (a >= 0x011a && a <= 0x011f)
           || a == 0x0122 || a == 0x0126 || a == 0x012a || a == 0x012e || a == 0x013a || a == 0x013e
           || (a >= 0x0140 && a <= 0x014f && a != TFE_PP_TXCMD && a != TFE_PP_TXLENGTH)
           || (a >= 0x015e && a <= 0x03ff);
}

static uint16_t tfe_pp_read(uint16_t a)
{
    a &= TFE_PP_SIZE - 2;
    if (a >= TFE_PP_RXSTATUS) {
        return 0;
    }
    if (reads_as_0300(a)) {
        return 0x0300;
    }
    return pp_get(a);
}

// Stores v when a holds a register; 1 when it did.
static int tfe_pp_write(uint16_t a, uint16_t v)
{
    if ((a >= 0x0020 && a <= 0x0025) || (a >= 0x002c && a <= 0x0043 && a != 0x0038)
        || (a >= 0x0150 && a <= 0x015d)) {
        pp_set(a, v);
    } else if ((a >= 0x0102 && a <= 0x010f) || (a >= 0x0112 && a <= 0x0119)) {
        // the low six bits always hold the register number
        pp_set(a, static_cast<uint16_t>((v & ~0x3f) | ((((a - 0x0100) & 0xfffe) + 1) & 0x3f)));
    } else if (a == TFE_PP_TXCMD) {
        pp_set(a, static_cast<uint16_t>(((v & ~0x3f) | 0x09) & 0x33ff));
    } else if (a == TFE_PP_TXLENGTH) {
        pp_set(a, static_cast<uint16_t>(v & 0x0fff));
    } else {
        return 0;
    }
    return 1;
}

static void set_receive_filter(uint16_t v)
{
    recv_broadcast = (v >> 11) & 1;
    recv_mac = (v >> 10) & 1;
    recv_multicast = (v >> 9) & 1;
    recv_correct = (v >> 8) & 1;
    recv_promiscuous = (v >> 7) & 1;
    recv_hashfilter = (v >> 6) & 1;
    log_message(tfe_log,
                "setup receiver: broadcast=%s mac=%s multicast=%s correct=%s promiscuous=%s hashfilter=%s",
                on_off(recv_broadcast), on_off(recv_mac), on_off(recv_multicast), on_off(recv_correct),
                on_off(recv_promiscuous), on_off(recv_hashfilter));
}

static void tfe_pp_side_effects(uint16_t a, int high)
{
    uint16_t v = pp_get(a);
    switch (a) {
    case TFE_PP_RXCFG:
        if (v & 0x0040) { // Skip_1: drop the frame being sent
            tx_to_idle();
            pp_set(a, static_cast<uint16_t>(v & ~0x0040));
        }
        break;
    case TFE_PP_RXCTL:
        if (v != rxctl_cached) {
            rxctl_cached = v;
            set_receive_filter(v);
        }
        break;
    case TFE_PP_LINECTL: {
        int tx_on = (v >> 7) & 1; // SerTxON
        int rx_on = (v >> 6) & 1; // SerRxON
        if (tx_on != tx_enabled || rx_on != rx_enabled) {
            tx_enabled = tx_on;
            rx_enabled = rx_on;
            tx_to_idle();
            rx_empty();
            log_message(tfe_log, "line control: transmitter=%s receiver=%s", on_off(tx_enabled),
                        on_off(rx_enabled));
        }
        break;
    }
    case TFE_PP_SELFCTL:
        if (v & 0x0040) {
            tfe_reset();
        }
        break;
    case TFE_PP_TXCMD:
        if (high) {
            pp_set(TFE_PP_TXCMD_ACCEPTED, v);
            tx_state = TX_COMMAND;
            busst_clear(BUSST_RDY4TXNOW | BUSST_TXBIDERR);
        }
        break;
    case TFE_PP_TXLENGTH:
        if (high && tx_state == TX_COMMAND) {
            int limit = (pp_get(TFE_PP_TXCMD) & TXCMD_INHIBITCRC) ? TFE_TX_MAX_NOCRC : TFE_TX_MAX;
            if (v < 4) {
                tx_state = TX_IDLE;
                busst_set(BUSST_RDY4TXNOW);
            } else if (v <= limit) {
                tx_pointer = TFE_PP_TXFRAME;
                tx_count = 0;
                tx_length = v;
                tx_state = TX_LENGTH_ACCEPTED;
                busst_set(BUSST_RDY4TXNOW);
            } else {
                tx_state = TX_IDLE;
                busst_set(BUSST_TXBIDERR);
            }
        }
        break;
    default:
        break;
    }
}

// The hash table and the MAC take each byte as it is written.
static void tfe_pp_byte_written(uint16_t a, int high)
{
    uint16_t byte_address = static_cast<uint16_t>(a + high);
    uint8_t byte = packetpage[byte_address];
    if (byte_address >= TFE_PP_HASH && byte_address < TFE_PP_HASH + 8) {
        hash_table[byte_address - TFE_PP_HASH] = byte;
        if (a == TFE_PP_HASH + 6 && high) {
            log_message(tfe_log, "set hash filter: %02x:%02x:%02x:%02x:%02x:%02x", hash_table[2], hash_table[3],
                        hash_table[4], hash_table[5], hash_table[6], hash_table[7]);
        }
    } else if (byte_address >= TFE_PP_MAC && byte_address < TFE_PP_MAC + 6) {
        mac_address[byte_address - TFE_PP_MAC] = byte;
        if (a == TFE_PP_MAC + 4 && high) {
            log_message(tfe_log, "set MAC address: %02x:%02x:%02x:%02x:%02x:%02x", mac_address[0], mac_address[1],
                        mac_address[2], mac_address[3], mac_address[4], mac_address[5]);
        }
    }
}

// --- receive

// CRC-32 of IEEE 802.3 (reflected polynomial), without the final inversion.
static uint32_t crc32_register(const uint8_t *data, int length)
{
    uint32_t crc = 0xffffffffu;
    for (int i = 0; i < length; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc >> 1) ^ ((crc & 1) ? 0xedb88320u : 0);
        }
    }
    return crc;
}

struct FilterResult {
    int correct_mac;
    int broadcast;
    int multicast;
    int hash_hit;
    int hash_index;
};

static int tfe_should_accept(const uint8_t *d, FilterResult *r)
{
    *r = FilterResult{};
    if (memcmp(d, mac_address, 6) == 0) {
        r->correct_mac = 1;
        if (recv_mac || recv_promiscuous) {
            return 1;
        }
    }
    static const uint8_t broadcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    if (memcmp(d, broadcast, 6) == 0) {
        r->broadcast = 1;
        return recv_broadcast || recv_promiscuous;
    }
    // the top six bits of the CRC before its final inversion pick the hash bit
    int index = static_cast<int>(crc32_register(d, 6) >> 26);
    if (!((hash_table[index >> 3] >> (index & 7)) & 1)) {
        return recv_promiscuous;
    }
    if (d[0] & 0x80) {
        r->multicast = 1;
        return recv_multicast || recv_promiscuous;
    }
    r->hash_hit = 1;
    r->hash_index = index;
    return recv_hashfilter || recv_promiscuous;
}

// Fetches the next frame the filter takes into the receive buffer; the
// RxEvent value.
static uint16_t tfe_receive(void)
{
    uint8_t buffer[TFE_FRAME_MAX];
    for (int tries = 0; tries < RX_POLL_MAX; tries++) {
        int length = TFE_FRAME_MAX;
        int hashed = 0, hash_index = 0, rx_ok = 0, correct_mac = 0, broadcast = 0, crc_error = 0;
        if (!tfearch_receive(buffer, &length, &hashed, &hash_index, &rx_ok, &correct_mac, &broadcast, &crc_error)) {
            return RXEVENT_NONE;
        }
        if (length < 6 || length > TFE_FRAME_MAX) {
            continue; // no destination address, or more than the buffer holds
        }
        FilterResult f;
        if (!tfe_should_accept(buffer, &f)) {
            continue;
        }
        uint16_t r = RXEVENT_NONE | TFE_RX_OK;
        if (f.multicast) {
            r |= TFE_RX_HASHED;
        } else if (f.hash_hit) {
            r |= TFE_RX_IAHASH;
        }
        if (f.hash_hit) {
            r = static_cast<uint16_t>(r | f.hash_index << 9);
        } else {
            if (length < 64) {
                r |= TFE_RX_RUNT;
            }
            if (f.broadcast) {
                r |= TFE_RX_BROADCAST;
            }
            if (f.correct_mac) {
                r |= TFE_RX_INDIVIDUAL;
            }
        }
        pp_set(TFE_PP_RXLENGTH, static_cast<uint16_t>(length));
        memcpy(packetpage + TFE_PP_RXFRAME, buffer, static_cast<size_t>(length));
        rx_length = length;
        rx_pointer = TFE_PP_RXSTATUS;
        rx_count = 0;
        rx_waiting = 1;
        return r;
    }
    return RXEVENT_NONE;
}

static void tfe_pp_read_side_effects(uint16_t a, int high)
{
    if (a == TFE_PP_RXEVENT) {
        int bit = high ? 1 : 2;
        if (rxevent_read_mask & bit) {
            if (rx_enabled) {
                uint16_t r = tfe_receive();
                pp_set(TFE_PP_RXSTATUS, r);
                pp_set(TFE_PP_RXEVENT, r);
            }
            rxevent_read_mask = bit;
        } else {
            rxevent_read_mask |= bit;
        }
    } else if (a == TFE_PP_BUSST && high) {
        if (tx_state == TX_LENGTH_ACCEPTED && (pp_get(TFE_PP_BUSST) & BUSST_RDY4TXNOW)) {
            tx_state = TX_DATA;
        }
    }
}

// RxStatus and RxLength come high byte first, the frame low byte first.
static uint8_t tfe_rx_read(int high)
{
    if (!rx_waiting) {
        return 0;
    }
    uint8_t value;
    if (rx_count < 4) {
        value = packetpage[(rx_pointer + high) & (TFE_PP_SIZE - 1)];
        if (!high) {
            rx_pointer = static_cast<uint16_t>(rx_pointer + 2);
        }
    } else if (!high) {
        if (rx_count >= 6) {
            rx_pointer = static_cast<uint16_t>(rx_pointer + 2);
        }
        value = packetpage[rx_pointer & (TFE_PP_SIZE - 1)];
    } else {
        value = packetpage[(rx_pointer + 1) & (TFE_PP_SIZE - 1)];
    }
    rx_count++;
    // a program reading only one byte of each word runs out at the buffer's end
    if (rx_count >= rx_length + 4 || rx_pointer >= TFE_PP_SIZE - 2) {
        rx_waiting = 0;
    }
    return value;
}

// --- transmit

static void tfe_tx_write(int high, uint8_t value)
{
    if (tx_state != TX_DATA) {
        busst_clear(BUSST_RDY4TXNOW | BUSST_TXBIDERR);
        return;
    }
    if (tx_pointer + 1 < TFE_PP_SIZE) {
        packetpage[tx_pointer + high] = value;
    }
    if (high) {
        tx_pointer = static_cast<uint16_t>(tx_pointer + 2);
    }
    tx_count++;
    if (tx_count >= tx_length) {
        if (tx_enabled) {
            uint16_t cmd = pp_get(TFE_PP_TXCMD);
            tfearch_transmit((cmd & TXCMD_FORCE) != 0, (cmd & TXCMD_ONECOLL) != 0, (cmd & TXCMD_INHIBITCRC) != 0,
                             (cmd & TXCMD_TXPADDIS) != 0, tx_length, packetpage + TFE_PP_TXFRAME);
        }
        tx_to_idle();
    }
}

// --- ports

static void pp_ptr_advance(void)
{
    if (pp_ptr & 0x8000) {
        pp_ptr = static_cast<uint16_t>((pp_ptr & 0xf000) | ((pp_ptr + 1) & 0x0fff));
    }
}

// The PacketPage address a port reaches.
static uint16_t port_address(int port)
{
    switch (port) {
    case TFE_PORT_TXCMD:
        return TFE_PP_TXCMD;
    case TFE_PORT_TXLENGTH:
        return TFE_PP_TXLENGTH;
    case TFE_PORT_ISQ:
        return TFE_PP_ISQ;
    default:
        return static_cast<uint16_t>(pp_ptr & 0x0ffe);
    }
}

static void regfile_set(int port, uint16_t value)
{
    regfile[port] = static_cast<uint8_t>(value);
    regfile[port + 1] = static_cast<uint8_t>(value >> 8);
}

// The port as the chip sees it, or -1 for the two the RR-Net does not wire.
static int wired_port(uint16_t reg)
{
    int port = reg & 0x0f;
    if (tfe_as_rr_net) {
        if (port < 2) {
            return -1;
        }
        port ^= 8;
    }
    return port;
}

uint8_t tfe_read(uint16_t reg)
{
    int port = packetpage ? wired_port(reg) : -1;
    if (port < 0) {
        return 0;
    }
    io_read_source = IO_SOURCE_TFE;
    int high = port & 1;
    port &= ~1;
    uint16_t word;
    switch (port) {
    case TFE_PORT_RXTXDATA:
    case TFE_PORT_RXTXDATA2:
        return tfe_rx_read(high);
    case TFE_PORT_PPPTR:
        word = pp_ptr;
        break;
    default: {
        uint16_t a = port_address(port);
        tfe_pp_read_side_effects(a, high);
        word = tfe_pp_read(a);
        if (port == TFE_PORT_PPDATA || port == TFE_PORT_PPDATA2) {
            pp_ptr_advance();
        }
        break;
    }
    }
    regfile_set(port, word);
    return static_cast<uint8_t>(high ? word >> 8 : word);
}

void tfe_store(uint16_t reg, uint8_t value)
{
    int port = packetpage ? wired_port(reg) : -1;
    if (port < 0) {
        return;
    }
    int high = port & 1;
    port &= ~1;
    regfile[port + high] = value;
    if (port == TFE_PORT_RXTXDATA || port == TFE_PORT_RXTXDATA2) {
        tfe_tx_write(high, value);
        return;
    }
    uint16_t word = static_cast<uint16_t>(regfile[port] | regfile[port + 1] << 8);
    if (port == TFE_PORT_PPPTR) {
        pp_ptr = static_cast<uint16_t>(word | 0x3000);
        regfile_set(port, pp_ptr);
        return;
    }
    uint16_t a = port_address(port);
    if (tfe_pp_write(a, word)) {
        tfe_pp_byte_written(a, high);
        tfe_pp_side_effects(a, high);
    }
    regfile_set(port, pp_get(a));
    if (port == TFE_PORT_PPDATA || port == TFE_PORT_PPDATA2) {
        pp_ptr_advance();
    }
}

uint16_t tfe_packetpage_peek(uint16_t address)
{
    return packetpage ? pp_get(address) : 0;
}

// --- reset, activation

void tfe_reset(void)
{
    if (!init_done || packetpage == nullptr) {
        return;
    }
    memset(regfile, 0, 16);
    memset(packetpage, 0, TFE_PP_SIZE);
    pp_ptr = 0x3000;
    static const uint16_t values[][2] = {
        {0x0000, 0x630e}, {0x0002, 0x0900}, {0x0020, 0x0300}, {0x0022, 0x0004}, {0x0024, 0x0003},
        {0x0102, 0x0003}, {0x0104, 0x0005}, {0x0106, 0x0007}, {0x0108, 0x0009}, {0x010a, 0x000b},
        {0x0112, 0x0013}, {0x0114, 0x0015}, {0x0116, 0x0017}, {0x0118, 0x0019}, {0x0120, 0x0000},
        {0x0124, 0x0004}, {0x0128, 0x0008}, {0x012c, 0x000c}, {0x0130, 0x0010}, {0x0132, 0x0012},
        {0x0134, 0x0014}, {0x0136, 0x0896}, {0x0138, 0x0018}, {0x013c, 0x001c}, {0x0144, 0x0009},
    };
    for (const auto &v : values) {
        pp_set(v[0], v[1]);
    }
    rxctl_cached = 0x0005;
    memcpy(packetpage + TFE_PP_MAC, mac_address, sizeof mac_address);
    tx_enabled = 0;
    rx_enabled = 0;
    tx_state = TX_IDLE;
    rx_empty();
    log_message(tfe_log, "CS8900a rev.D reset");
}

static void tfe_free(void)
{
    mem_free(packetpage);
    packetpage = nullptr;
    mem_free(regfile);
    regfile = nullptr;
}

// The host side cannot be used: off for the rest of the run.
static void tfe_switch_off(void)
{
    tfe_enabled = 0;
    tfe_disabled = 1;
}

static int tfe_activate(void)
{
    if (!init_done) {
        should_activate = 1;
        return 0;
    }
    regfile = static_cast<uint8_t *>(mem_alloc_zeroed(1, 16));
    packetpage = static_cast<uint8_t *>(mem_alloc_zeroed(1, TFE_PP_SIZE));
    const char *name = tfe_interface ? tfe_interface : "";
    if (!tfearch_open_adapter(name)) {
        tfe_free();
        tfe_switch_off();
        log_error(tfe_log,
                  "The Ethernet cartridge stays off: %s%s%s cannot be opened (it must exist, and capturing "
                  "needs the permission for raw sockets, CAP_NET_RAW).",
                  *name ? "network interface '" : "the first network interface", name, *name ? "'" : "");
        return -1;
    }
    tfe_reset();
    return 0;
}

static void tfe_deactivate(void)
{
    if (should_activate) {
        should_activate = 0;
        return;
    }
    tfe_free();
}

void tfe_init(void)
{
    tfe_log = log_open("TFE");
    init_done = 1;
    tfe_disabled = 0;
    if (!tfearch_init()) {
        should_activate = 0;
        tfe_switch_off();
        log_error(tfe_log, "The Ethernet cartridge stays off: no packet capture library.");
        return;
    }
    if (should_activate) {
        should_activate = 0;
        if (tfe_activate() < 0) {
            tfe_switch_off();
        }
    }
}

void tfe_shutdown(void)
{
    if (packetpage != nullptr) {
        tfe_deactivate();
    }
    mem_free(tfe_interface);
    tfe_interface = nullptr;
}

// --- settings, options, adapter list

static int set_enabled(int value, void *param)
{
    (void)param;
    if (tfe_disabled) {
        return 0;
    }
    if (value && !tfe_enabled) {
        tfe_enabled = 1;
        if (tfe_activate() < 0) {
            return -1;
        }
    } else if (!value && tfe_enabled) {
        tfe_deactivate();
        tfe_enabled = 0;
    }
    return 0;
}

static int set_as_rr(int value, void *param)
{
    (void)param;
    if (tfe_disabled) {
        return 0;
    }
    int on = value != 0;
    if (on != tfe_as_rr_net) {
        tfe_as_rr_net = on;
        tfe_reset();
    }
    return 0;
}

static int set_disabled(int value, void *param)
{
    (void)value;
    (void)param;
    return 0; // only the cartridge itself sets it
}

static int set_interface(const char *value, void *param)
{
    (void)param;
    const char *name = value ? value : "";
    if (tfe_interface != nullptr && strcmp(tfe_interface, name) == 0) {
        return 0;
    }
    str_set(&tfe_interface, name);
    if (tfe_enabled && packetpage != nullptr) {
        // reopen on the new adapter
        tfe_deactivate();
        if (tfe_activate() < 0) {
            return -1;
        }
    }
    return 0;
}

static const ResourceStringDecl tfe_string_settings[] = {
    {"ETHERNET_INTERFACE", "", RES_EVENT_NONE, nullptr, &tfe_interface, set_interface, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const ResourceIntDecl tfe_int_settings[] = {
    {"ETHERNET_DISABLED", 0, RES_EVENT_NONE, 0, &tfe_disabled, set_disabled, nullptr},
    {"ETHERNET_ACTIVE", 0, RES_EVENT_STRICT, 0, &tfe_enabled, set_enabled, nullptr},
    {"ETHERNET_AS_RR", 0, RES_EVENT_NONE, 0, &tfe_as_rr_net, set_as_rr, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

int tfe_resources_init(void)
{
    if (resources_register_string(tfe_string_settings) < 0) {
        return -1;
    }
    return resources_register_int(tfe_int_settings);
}

static const CmdlineOption tfe_options[] = {
    {"-tfe", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "ETHERNET_ACTIVE", resource_value_int(1), 0,
     TEXT_ENABLE_TFE},
    {"+tfe", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "ETHERNET_ACTIVE", resource_value_int(0), 0,
     TEXT_DISABLE_TFE},
    {"-tfeif", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "ETHERNET_INTERFACE", 0, TEXT_NAME_PARAM,
     TEXT_TFE_INTERFACE},
    {"-tferrnet", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "ETHERNET_AS_RR", resource_value_int(1), 0,
     TEXT_ENABLE_TFE_RRNET},
    {"+tferrnet", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "ETHERNET_AS_RR", resource_value_int(0), 0,
     TEXT_DISABLE_TFE_RRNET},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int tfe_cmdline_options_init(void) { return cmdline_register_options(tfe_options); }

int tfe_enumadapter_open(void)
{
    if (!TfeEnumAdapterOpen()) {
        tfe_disabled = 1;
        return 0;
    }
    return 1;
}

int tfe_enumadapter_next(char **name, char **description) { return tfearch_enum_next(name, description); }

int tfe_enumadapter_close(void) { return tfearch_enum_close(); }
