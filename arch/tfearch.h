/*
 * The host side of the Ethernet cartridge: raw Ethernet frames through the
 * packet capture library libpcap, loaded at run time (dlopen), so the program
 * runs without it and the cartridge then stays off. It lists the host's
 * network adapters, opens one promiscuously without blocking reads, hands
 * one received frame at a time to the cartridge and sends its frames.
 *
 * Only seven library calls are used, declared here after libpcap's public
 * interface (pcap(3PCAP)): pcap_open_live, pcap_dispatch, pcap_setnonblock,
 * pcap_findalldevs, pcap_freealldevs, pcap_sendpacket, pcap_datalink.
 */
#pragma once

#include <cstdint>
#include <sys/time.h>

// --- libpcap's types, as far as these calls need them
struct TfePcap; // pcap_t, opaque

struct TfePcapIf { // pcap_if_t
    TfePcapIf *next;
    char *name;
    char *description; // may be null
    void *addresses;
    uint32_t flags;
};

struct TfePcapHeader { // struct pcap_pkthdr
    struct timeval ts;
    uint32_t caplen; // bytes captured
    uint32_t len;    // bytes on the wire
};

using TfePcapHandler = void (*)(unsigned char *user, const TfePcapHeader *header, const unsigned char *bytes);

enum {
    TFEARCH_ERRBUF_SIZE = 256, // PCAP_ERRBUF_SIZE
    TFEARCH_DLT_EN10MB = 1,    // the Ethernet link type
    TFEARCH_SNAPLEN = 1700,    // bytes captured per frame
    TFEARCH_TIMEOUT_MS = 20,   // read timeout of the capture handle
};

// The seven entry points, in the order they are resolved.
struct TfePcapOps {
    TfePcap *(*open_live)(const char *device, int snaplen, int promisc, int to_ms, char *errbuf);
    int (*dispatch)(TfePcap *handle, int count, TfePcapHandler callback, unsigned char *user);
    int (*setnonblock)(TfePcap *handle, int nonblock, char *errbuf);
    int (*findalldevs)(TfePcapIf **list, char *errbuf);
    void (*freealldevs)(TfePcapIf *list);
    int (*sendpacket)(TfePcap *handle, const unsigned char *data, int size);
    int (*datalink)(TfePcap *handle);
};

// --- life cycle: 1 when the library and all its entry points are there
int tfearch_init(void);
int tfearch_load_library(void);
void tfearch_unload_library(void);

// --- the adapter list: 1 ok, 0 failed or at the end. The names are heap
// copies the caller frees (mem_free).
int TfeEnumAdapterOpen(void);
int tfearch_enum_next(char **name, char **description);
int tfearch_enum_close(void);

// Opens the adapter of that name (the first one for an empty name or null);
// a name that matches no adapter fails. 1 when open.
int tfearch_open_adapter(const char *name);

// One frame if one is waiting: at most *length bytes are copied into buffer
// and *length becomes the length, rounded up to even. 0 when none waited.
// The filter flags are cleared (the cartridge's own filter decides them),
// rx_ok is set.
int tfearch_receive(uint8_t *buffer, int *length, int *hashed, int *hash_index, int *rx_ok, int *correct_mac,
                    int *broadcast, int *crc_error);
// Sends the frame; the four transmit-command flags are not used.
void tfearch_transmit(int force, int onecoll, int inhibit_crc, int tx_pad_dis, int length, const uint8_t *data);

// --- test seam: entry points used instead of the library's (null: the
// library again). The library is then not loaded.
void tfearch_set_pcap_ops(const TfePcapOps *ops);
