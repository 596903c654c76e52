// A capture back end for tests in place of libpcap: a list of adapters,
// frames waiting on the open one, and the frames sent. It behaves as the
// library does where the cartridge can tell: the snapshot length cuts
// captured frames, pcap_dispatch delivers at most the count asked for.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "arch/tfearch.h"

namespace test {

using Frame = std::vector<uint8_t>;

struct FakePcapState {
    std::vector<std::string> adapters = {"eth0", "wlan0"};
    std::string open_error;  // non-empty: pcap_open_live fails with it
    int link_type = TFEARCH_DLT_EN10MB;
    std::deque<Frame> waiting; // frames on the wire, in order
    std::vector<Frame> sent;
    // what the last pcap_open_live was given
    std::string opened;
    int snaplen = -1;
    int promisc = -1;
    int timeout_ms = -1;
    int nonblock = -1;
    int lists_out = 0; // adapter lists not freed
    int dispatch_calls = 0;
    int max_delivered = 0; // most frames one pcap_dispatch delivered
};

inline FakePcapState fake_pcap;

struct FakeHandle {
    int unused;
};
inline FakeHandle fake_handle;

inline TfePcap *fake_open_live(const char *device, int snaplen, int promisc, int to_ms, char *errbuf)
{
    fake_pcap.opened = device ? device : "";
    fake_pcap.snaplen = snaplen;
    fake_pcap.promisc = promisc;
    fake_pcap.timeout_ms = to_ms;
    if (!fake_pcap.open_error.empty()) {
        snprintf(errbuf, TFEARCH_ERRBUF_SIZE, "%s", fake_pcap.open_error.c_str());
        return nullptr;
    }
    return reinterpret_cast<TfePcap *>(&fake_handle);
}

inline int fake_dispatch(TfePcap *handle, int count, TfePcapHandler callback, unsigned char *user)
{
    (void)handle;
    fake_pcap.dispatch_calls++;
    int delivered = 0;
    while (delivered < count && !fake_pcap.waiting.empty()) {
        Frame f = fake_pcap.waiting.front();
        fake_pcap.waiting.pop_front();
        TfePcapHeader h{};
        h.len = static_cast<uint32_t>(f.size());
        h.caplen = static_cast<uint32_t>(f.size() < static_cast<size_t>(fake_pcap.snaplen) ? f.size()
                                                                                            : fake_pcap.snaplen);
        callback(user, &h, f.data());
        delivered++;
    }
    if (delivered > fake_pcap.max_delivered) {
        fake_pcap.max_delivered = delivered;
    }
    return delivered;
}

inline int fake_setnonblock(TfePcap *handle, int nonblock, char *errbuf)
{
    (void)handle;
    (void)errbuf;
    fake_pcap.nonblock = nonblock;
    return 0;
}

inline int fake_findalldevs(TfePcapIf **list, char *errbuf)
{
    (void)errbuf;
    TfePcapIf *head = nullptr;
    for (auto it = fake_pcap.adapters.rbegin(); it != fake_pcap.adapters.rend(); ++it) {
        TfePcapIf *a = new TfePcapIf{};
        a->next = head;
        a->name = strdup(it->c_str());
        a->description = strdup(("adapter " + *it).c_str());
        head = a;
    }
    *list = head;
    if (head != nullptr) {
        fake_pcap.lists_out++;
    }
    return 0;
}

inline void fake_freealldevs(TfePcapIf *list)
{
    fake_pcap.lists_out--;
    while (list != nullptr) {
        TfePcapIf *next = list->next;
        free(list->name);
        free(list->description);
        delete list;
        list = next;
    }
}

inline int fake_sendpacket(TfePcap *handle, const unsigned char *data, int size)
{
    (void)handle;
    fake_pcap.sent.emplace_back(data, data + size);
    return 0;
}

inline int fake_datalink(TfePcap *handle)
{
    (void)handle;
    return fake_pcap.link_type;
}

inline const TfePcapOps fake_pcap_ops = {
    .open_live = fake_open_live,
    .dispatch = fake_dispatch,
    .setnonblock = fake_setnonblock,
    .findalldevs = fake_findalldevs,
    .freealldevs = fake_freealldevs,
    .sendpacket = fake_sendpacket,
    .datalink = fake_datalink,
};

// A fresh fake in place of the library.
inline void fake_pcap_install(void)
{
    fake_pcap = FakePcapState{};
    tfearch_set_pcap_ops(&fake_pcap_ops);
}

inline void fake_pcap_remove(void) { tfearch_set_pcap_ops(nullptr); }

} // namespace test
