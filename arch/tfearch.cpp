/*
 * Packet capture through libpcap, loaded at run time.
 *
 * --- library    loading the library and its seven entry points
 * --- adapters   the adapter list, opening one
 * --- frames     receive one, send one
 */
#include "arch/tfearch.h"

#include <cstring>

#include "arch/dynlib.h"
#include "core/lib.h"
#include "core/log.h"

static LogChannel tfearch_log = LOG_CHANNEL_NONE;

// The library's names on Debian (libpcap0.8) and elsewhere, tried in turn.
static const char *const library_names[] = {"libpcap.so.0.8", "libpcap.so.1", "libpcap.so"};

static void *library;
static TfePcapOps pcap;      // the entry points in use
static const TfePcapOps *test_ops;
static int loaded;

static TfePcapIf *adapter_list;
static TfePcapIf *adapter_next;
static char errbuf[TFEARCH_ERRBUF_SIZE];

static TfePcap *capture; // the open adapter

// --- library

int tfearch_init(void)
{
    tfearch_log = log_open("TFEARCH");
    return tfearch_load_library();
}

void tfearch_set_pcap_ops(const TfePcapOps *ops)
{
    tfearch_unload_library();
    test_ops = ops;
    capture = nullptr;
}

// Resolves one entry point into slot; 0 and a message when it is missing.
template <typename Fn> static int resolve(Fn *slot, const char *name)
{
    *slot = reinterpret_cast<Fn>(dynlib_symbol(library, name));
    if (*slot == nullptr) {
        log_message(tfearch_log, "The packet capture library has no %s!", name);
        return 0;
    }
    return 1;
}

int tfearch_load_library(void)
{
    if (loaded) {
        return 1;
    }
    if (test_ops != nullptr) {
        const struct {
            bool present;
            const char *name;
        } entries[] = {
            {test_ops->open_live != nullptr, "pcap_open_live"}, {test_ops->dispatch != nullptr, "pcap_dispatch"},
            {test_ops->setnonblock != nullptr, "pcap_setnonblock"},
            {test_ops->findalldevs != nullptr, "pcap_findalldevs"},
            {test_ops->freealldevs != nullptr, "pcap_freealldevs"},
            {test_ops->sendpacket != nullptr, "pcap_sendpacket"}, {test_ops->datalink != nullptr, "pcap_datalink"},
        };
        for (const auto &e : entries) {
            if (!e.present) {
                log_message(tfearch_log, "The packet capture library has no %s!", e.name);
                return 0;
            }
        }
        pcap = *test_ops;
        loaded = 1;
        return 1;
    }
    for (const char *name : library_names) {
        library = dynlib_open(name);
        if (library != nullptr) {
            break;
        }
    }
    if (library == nullptr) {
        log_message(tfearch_log, "Cannot load the packet capture library %s (package libpcap0.8)!", library_names[0]);
        return 0;
    }
    if (!resolve(&pcap.open_live, "pcap_open_live") || !resolve(&pcap.dispatch, "pcap_dispatch")
        || !resolve(&pcap.setnonblock, "pcap_setnonblock") || !resolve(&pcap.findalldevs, "pcap_findalldevs")
        || !resolve(&pcap.freealldevs, "pcap_freealldevs") || !resolve(&pcap.sendpacket, "pcap_sendpacket")
        || !resolve(&pcap.datalink, "pcap_datalink")) {
        tfearch_unload_library();
        return 0;
    }
    loaded = 1;
    return 1;
}

void tfearch_unload_library(void)
{
    if (library != nullptr && dynlib_close(library) < 0) {
        log_message(tfearch_log, "Closing the packet capture library failed!");
    }
    library = nullptr;
    pcap = TfePcapOps{};
    loaded = 0;
    adapter_list = nullptr;
    adapter_next = nullptr;
}

// --- adapters

int TfeEnumAdapterOpen(void)
{
    if (!tfearch_load_library()) {
        return 0;
    }
    tfearch_enum_close();
    errbuf[0] = '\0';
    if (pcap.findalldevs(&adapter_list, errbuf) == -1) {
        errbuf[sizeof errbuf - 1] = '\0';
        log_message(tfearch_log, "ERROR in TfeEnumAdapterOpen: pcap_findalldevs: '%s'", errbuf);
        adapter_list = nullptr;
        return 0;
    }
    if (adapter_list == nullptr) {
        log_message(tfearch_log, "ERROR in TfeEnumAdapterOpen, finding all pcap devices - "
                                 "Do we have the necessary privilege rights?");
        return 0;
    }
    adapter_next = adapter_list;
    return 1;
}

int tfearch_enum_next(char **name, char **description)
{
    if (adapter_next == nullptr) {
        return 0;
    }
    *name = str_dup(adapter_next->name ? adapter_next->name : "");
    *description = str_dup(adapter_next->description ? adapter_next->description : "");
    adapter_next = adapter_next->next;
    return 1;
}

int tfearch_enum_close(void)
{
    if (adapter_list != nullptr && loaded) {
        pcap.freealldevs(adapter_list);
    }
    adapter_list = nullptr;
    adapter_next = nullptr;
    return 1;
}

// The adapter to open: the first for no name, else the one of that name.
static const TfePcapIf *find_adapter(const char *name)
{
    if (name == nullptr || *name == '\0') {
        return adapter_list;
    }
    for (const TfePcapIf *a = adapter_list; a != nullptr; a = a->next) {
        if (a->name != nullptr && strcmp(a->name, name) == 0) {
            return a;
        }
    }
    return nullptr;
}

int tfearch_open_adapter(const char *name)
{
    if (!TfeEnumAdapterOpen()) {
        return 0;
    }
    const TfePcapIf *adapter = find_adapter(name);
    if (adapter == nullptr) {
        // never another interface in its place: it would be put in promiscuous mode
        log_message(tfearch_log, "ERROR: there is no network adapter '%s'.", name);
        tfearch_enum_close();
        return 0;
    }
    errbuf[0] = '\0';
    TfePcap *handle = pcap.open_live(adapter->name, TFEARCH_SNAPLEN, 1, TFEARCH_TIMEOUT_MS, errbuf);
    errbuf[sizeof errbuf - 1] = '\0';
    if (handle == nullptr) {
        log_message(tfearch_log, "ERROR opening adapter: '%s'", errbuf);
        tfearch_enum_close();
        return 0;
    }
    if (pcap.setnonblock(handle, 1, errbuf) < 0) {
        errbuf[sizeof errbuf - 1] = '\0';
        log_message(tfearch_log, "WARNING: Setting PCAP to non-blocking failed: '%s'", errbuf);
    }
    if (pcap.datalink(handle) != TFEARCH_DLT_EN10MB) {
        log_message(tfearch_log, "ERROR: TFE works only on Ethernet networks.");
        tfearch_enum_close();
        return 0;
    }
    log_message(tfearch_log, "Opened network adapter '%s'.", adapter->name);
    capture = handle;
    tfearch_enum_close();
    return 1;
}

// --- frames

struct ReceiveTarget {
    uint8_t *buffer;
    int capacity;
    int length; // -1 until a frame came
};

static void take_frame(unsigned char *user, const TfePcapHeader *header, const unsigned char *bytes)
{
    ReceiveTarget *target = reinterpret_cast<ReceiveTarget *>(user);
    if (target->length >= 0 || header == nullptr || bytes == nullptr) {
        return; // one frame per call
    }
    int length = header->caplen < static_cast<uint32_t>(target->capacity) ? static_cast<int>(header->caplen)
                                                                           : target->capacity;
    memcpy(target->buffer, bytes, static_cast<size_t>(length));
    target->length = length;
}

int tfearch_receive(uint8_t *buffer, int *length, int *hashed, int *hash_index, int *rx_ok, int *correct_mac,
                    int *broadcast, int *crc_error)
{
    if (capture == nullptr || !loaded || *length <= 0) {
        return 0;
    }
    ReceiveTarget target = {buffer, *length, -1};
    if (pcap.dispatch(capture, 1, take_frame, reinterpret_cast<unsigned char *>(&target)) <= 0
        || target.length < 0) {
        return 0;
    }
    int n = target.length;
    if ((n & 1) && n < target.capacity) {
        buffer[n++] = 0; // the chip stores whole words
    }
    *length = n;
    *rx_ok = 1;
    *hashed = 0;
    *hash_index = 0;
    *correct_mac = 0;
    *broadcast = 0;
    *crc_error = 0;
    return 1;
}

void tfearch_transmit(int force, int onecoll, int inhibit_crc, int tx_pad_dis, int length, const uint8_t *data)
{
    (void)force;
    (void)onecoll;
    (void)inhibit_crc;
    (void)tx_pad_dis;
    if (capture == nullptr || !loaded || pcap.sendpacket(capture, data, length) < 0) {
        log_message(tfearch_log, "WARNING! Could not send packet!");
    }
}
