/*
 * The RS-232 devices: four named endpoints, opened by number.
 *
 * --- descriptors
 * --- names        "ipaddr:port", "|program args", host paths
 * --- open/close
 * --- bytes
 * --- settings
 * --- options
 */
#include "expansion/rs232drv.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arch/platform.h"
#include "arch/rs232dev.h"
#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/translate.h"

// --- descriptors

struct Rs232Descriptor {
    int in_use;
    int broken; // the connection failed after the open: it is forgotten
    Rs232DevHandle host;
    char *name;
    uint8_t tx[RS232_TX_BUFFER];
    int tx_length;
};

static Rs232Descriptor fds[RS232_NUM_DEVICES];
static char *device_names[RS232_NUM_DEVICES];
static LogChannel rs232_log = LOG_CHANNEL_DEFAULT;

static const char BAD_NAME[] = "Bad device name.  Should be ipaddr:port.";

static void descriptor_forget(Rs232Descriptor *d)
{
    rs232dev_close(&d->host);
    d->broken = 1;
    d->tx_length = 0;
}

static void descriptor_free(Rs232Descriptor *d)
{
    rs232dev_close(&d->host);
    mem_free(d->name);
    d->name = nullptr;
    d->in_use = 0;
    d->broken = 0;
    d->tx_length = 0;
}

// A connect under way is looked at on each access; 0 while the device can
// take and give bytes, -1 while it cannot (yet or any more).
static int descriptor_ready(Rs232Descriptor *d)
{
    if (d->broken) {
        return -1;
    }
    if (!d->host.connecting) {
        return 0;
    }
    int state = rs232dev_connect_poll(&d->host);
    if (state < 0) {
        log_error(rs232_log, "Cant open connection.");
        descriptor_forget(d);
        return -1;
    }
    return state == 1 ? 0 : -1;
}

// Hands what waits to the host; -1 (logged, connection forgotten) on an error.
static int descriptor_flush(Rs232Descriptor *d)
{
    if (d->tx_length == 0 || d->host.connecting) {
        return 0;
    }
    ssize_t n = rs232dev_write(&d->host, d->tx, static_cast<size_t>(d->tx_length));
    if (n < 0) {
        log_error(rs232_log, "Error writing: %s.", strerror(errno));
        descriptor_forget(d);
        return -1;
    }
    memmove(d->tx, d->tx + n, static_cast<size_t>(d->tx_length - n));
    d->tx_length -= static_cast<int>(n);
    return 0;
}

// --- names

// "a.b.c.d:port" with a port of 1 to 65535.
static int parse_endpoint(const char *name, uint32_t *address, uint16_t *port)
{
    const char *colon = strchr(name, ':');
    if (colon == nullptr) {
        return -1;
    }
    std::string host(name, static_cast<size_t>(colon - name));
    struct in_addr in;
    if (inet_pton(AF_INET, host.c_str(), &in) != 1) {
        return -1;
    }
    const char *p = colon + 1;
    if (*p < '0' || *p > '9') {
        return -1;
    }
    long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        if (value > 65535) {
            return -1;
        }
    }
    if (*p != '\0' || value == 0) {
        return -1;
    }
    *address = in.s_addr;
    *port = static_cast<uint16_t>(value);
    return 0;
}

// The words of a command line: blanks separate, single or double quotes
// group (and are dropped). No shell ever sees the text.
static int split_words(const char *text, std::vector<std::string> *words)
{
    words->clear();
    const char *p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t') {
            p++;
        }
        if (!*p) {
            break;
        }
        std::string word;
        while (*p && *p != ' ' && *p != '\t') {
            if (*p == '"' || *p == '\'') {
                char quote = *p++;
                while (*p && *p != quote) {
                    word += *p++;
                }
                if (*p != quote) {
                    return -1;
                }
                p++;
            } else {
                word += *p++;
            }
        }
        words->push_back(word);
    }
    return words->empty() ? -1 : 0;
}

static int is_host_path(const char *name)
{
    return name[0] == '/' || strncmp(name, "./", 2) == 0 || strncmp(name, "../", 3) == 0
           || strncmp(name, "~/", 2) == 0;
}

static int open_host(const char *name, Rs232DevHandle *host)
{
    if (name[0] == '|') {
        std::vector<std::string> words;
        if (split_words(name + 1, &words) < 0) {
            log_error(rs232_log, "%s", BAD_NAME);
            return -1;
        }
        std::vector<char *> argv;
        for (std::string &w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        if (rs232dev_spawn(argv.data(), host) < 0) {
            log_error(rs232_log, "Cannot start `%s': %s.", words[0].c_str(), strerror(errno));
            return -1;
        }
        return 0;
    }
    if (is_host_path(name)) {
        char *path = nullptr;
        if (platform_expand_path(&path, name) < 0 || path == nullptr) {
            log_error(rs232_log, "%s", BAD_NAME);
            return -1;
        }
        int rc = rs232dev_open_path(path, host);
        if (rc < 0) {
            log_error(rs232_log, "Cannot open `%s': %s.", path, strerror(errno));
        }
        mem_free(path);
        return rc;
    }
    uint32_t address = 0;
    uint16_t port = 0;
    if (parse_endpoint(name, &address, &port) < 0) {
        log_error(rs232_log, "%s", BAD_NAME);
        return -1;
    }
    if (rs232dev_connect(address, port, host) < 0) {
        log_error(rs232_log, "Cant open connection.");
        return -1;
    }
    return 0;
}

// --- open/close

int rs232drv_open(int device)
{
    if (device < 0 || device >= RS232_NUM_DEVICES) {
        log_error(rs232_log, "%s", BAD_NAME);
        return -1;
    }
    const char *name = device_names[device] ? device_names[device] : "";
    int fd = 0;
    while (fd < RS232_NUM_DEVICES && fds[fd].in_use) {
        fd++;
    }
    if (!is_host_path(name) && name[0] != '|') {
        // the name is checked before a descriptor is taken
        uint32_t address;
        uint16_t port;
        if (parse_endpoint(name, &address, &port) < 0) {
            log_error(rs232_log, "%s", BAD_NAME);
            return -1;
        }
    }
    if (fd == RS232_NUM_DEVICES) {
        log_error(rs232_log, "No more devices available.");
        return -1;
    }
    Rs232Descriptor *d = &fds[fd];
    if (open_host(name, &d->host) < 0) {
        rs232dev_handle_clear(&d->host);
        return -1;
    }
    d->in_use = 1;
    d->broken = 0;
    d->tx_length = 0;
    d->name = str_dup(name);
    return fd;
}

void rs232drv_close(int fd)
{
    if (fd < 0 || fd >= RS232_NUM_DEVICES) {
        log_error(rs232_log, "Attempt to close invalid fd %d.", fd);
        return;
    }
    if (!fds[fd].in_use) {
        log_error(rs232_log, "Attempt to close non-open fd %d.", fd);
        return;
    }
    // what the host has not taken yet gets one more chance
    if (descriptor_ready(&fds[fd]) == 0) {
        descriptor_flush(&fds[fd]);
    }
    descriptor_free(&fds[fd]);
}

// --- bytes

int rs232drv_putc(int fd, uint8_t b)
{
    if (fd < 0 || fd >= RS232_NUM_DEVICES) {
        log_error(rs232_log, "Attempt to write to invalid fd %d.", fd);
        return -1;
    }
    Rs232Descriptor *d = &fds[fd];
    if (!d->in_use) {
        log_error(rs232_log, "Attempt to write to non-open fd %d.", fd);
        return -1;
    }
    // a connection that failed was reported once; its writes fail quietly
    if (d->broken) {
        return -1;
    }
    if (d->tx_length == RS232_TX_BUFFER) {
        if (descriptor_ready(d) < 0 || descriptor_flush(d) < 0) {
            return -1;
        }
        if (d->tx_length == RS232_TX_BUFFER) {
            log_error(rs232_log, "Error writing: %s.", "the peer takes no more data");
            return -1;
        }
    }
    d->tx[d->tx_length++] = b;
    if (descriptor_ready(d) < 0) {
        return d->broken ? -1 : 0; // held until the connect completes
    }
    return descriptor_flush(d);
}

int rs232drv_getc(int fd, uint8_t *b)
{
    if (fd < 0 || fd >= RS232_NUM_DEVICES) {
        log_error(rs232_log, "Attempt to read from invalid fd %d.", fd);
        return -1;
    }
    Rs232Descriptor *d = &fds[fd];
    if (!d->in_use) {
        log_error(rs232_log, "Attempt to read from non-open fd %d.", fd);
        return -1;
    }
    if (descriptor_ready(d) < 0) {
        return 0;
    }
    if (descriptor_flush(d) < 0) {
        return 0;
    }
    int rc = rs232dev_read_byte(&d->host, b);
    if (rc < 0) {
        if (errno == 0) {
            log_error(rs232_log, "EOF");
        } else {
            log_error(rs232_log, "EOF (%s)", strerror(errno));
        }
        descriptor_forget(d);
        return -1;
    }
    return rc;
}

int rs232drv_pending_output(int fd)
{
    return fd >= 0 && fd < RS232_NUM_DEVICES && fds[fd].in_use ? fds[fd].tx_length : 0;
}

// --- life cycle

void rs232drv_init(void)
{
    for (Rs232Descriptor &d : fds) {
        rs232dev_handle_clear(&d.host);
        d.in_use = 0;
        d.broken = 0;
        d.tx_length = 0;
        d.name = nullptr;
    }
    rs232_log = log_open("RS232");
}

void rs232drv_reset(void)
{
    for (int fd = 0; fd < RS232_NUM_DEVICES; fd++) {
        if (fds[fd].in_use) {
            rs232drv_close(fd);
        }
    }
}

// --- settings

static int set_device_name(const char *value, void *param)
{
    char **name = static_cast<char **>(param);
    str_set(name, value ? value : "");
    return 0;
}

static const ResourceStringDecl rs232_settings[] = {
    {"RsDevice1", "127.0.0.1:25232", RES_EVENT_NONE, nullptr, &device_names[0], set_device_name, &device_names[0]},
    {"RsDevice2", "127.0.0.1:25232", RES_EVENT_NONE, nullptr, &device_names[1], set_device_name, &device_names[1]},
    {"RsDevice3", "127.0.0.1:25232", RES_EVENT_NONE, nullptr, &device_names[2], set_device_name, &device_names[2]},
    {"RsDevice4", "127.0.0.1:25232", RES_EVENT_NONE, nullptr, &device_names[3], set_device_name, &device_names[3]},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

int rs232drv_resources_init(void) { return resources_register_string(rs232_settings); }

void rs232drv_resources_shutdown(void)
{
    rs232drv_reset();
    for (char *&name : device_names) {
        mem_free(name);
        name = nullptr;
    }
}

// --- options

static const CmdlineOption rs232_options[] = {
    {"-rsdev1", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RsDevice1", 0, TEXT_NAME_PARAM, TEXT_RS232_DEVICE_1},
    {"-rsdev2", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RsDevice2", 0, TEXT_NAME_PARAM, TEXT_RS232_DEVICE_2},
    {"-rsdev3", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RsDevice3", 0, TEXT_NAME_PARAM, TEXT_RS232_DEVICE_3},
    {"-rsdev4", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RsDevice4", 0, TEXT_NAME_PARAM, TEXT_RS232_DEVICE_4},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int rs232drv_cmdline_options_init(void) { return cmdline_register_options(rs232_options); }
