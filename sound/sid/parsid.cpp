/*
 * ParSID driver. The SID's address lines hang on the data port, its chip
 * select and read/write lines on the control port:
 *   bit 0  strobe: data phase of an access
 *   bit 1  auto feed: latch the register number
 *   bit 2  init: chip read
 *   bit 3  select: chip reset
 *   bit 5  data direction (set = the port reads)
 * Every control change is written at once from the shadow `parsid_control`.
 *
 * --- port access
 * --- ports
 * --- protocol
 * --- open and close
 */
#include "sound/sid/parsid.h"

#include "core/log.h"
#include "core/resources.h"
#include "sound/sid/sidport.h"

// Present flags of parallel ports 1-3 as last detected (positive = there).
static int parsid_ports[3];
static uint16_t parsid_control;
// The port in use (1-3, 0 = closed) and its back-end handle.
static int parsid_port;
static int parsid_handle = -1;
static const SidPortBackend *parsid_backend;

// --- port access

static void control_write(void)
{
    parsid_backend->parallel_write_control(parsid_handle, static_cast<uint8_t>(parsid_control & 0xff));
}

static void control_set(uint16_t bits)
{
    parsid_control |= bits;
    control_write();
}

static void control_clear(uint16_t bits)
{
    parsid_control &= static_cast<uint16_t>(~bits);
    control_write();
}

static void data_write(uint8_t value) { parsid_backend->parallel_write_data(parsid_handle, value); }

// --- ports

// Detects ports 1-3; the number found.
static int detect_ports(const SidPortBackend *backend)
{
    int found = 0;
    for (int i = 0; i < 3; i++) {
        parsid_ports[i] = backend->parallel_exists != nullptr && backend->parallel_exists(i + 1) ? 1 : 0;
        found += parsid_ports[i];
    }
    return found;
}

int parsid_check_port(int port)
{
    if (port < 1 || port > 3) {
        return -1;
    }
    const SidPortBackend *backend = sidport_backend();
    parsid_ports[port - 1] = backend->parallel_exists != nullptr && backend->parallel_exists(port) ? 1 : 0;
    return parsid_ports[port - 1] > 0 ? 0 : -1;
}

// Every port operation is there (a partial back end opens nothing).
static int backend_complete(const SidPortBackend *backend)
{
    return backend->parallel_exists != nullptr && backend->parallel_open != nullptr &&
           backend->parallel_close != nullptr && backend->parallel_write_data != nullptr &&
           backend->parallel_read_data != nullptr && backend->parallel_write_control != nullptr &&
           backend->parallel_read_control != nullptr && backend->sleep_us != nullptr;
}

static void reset_sequence(void);

// Lets the port in use go.
static void release_port(void)
{
    if (parsid_handle >= 0) {
        parsid_backend->parallel_close(parsid_handle);
    }
    parsid_handle = -1;
    parsid_port = 0;
}

// Moves to the port; the one in use before is reset (when asked) and let go
// only once the new one is open. 0, or -1 with nothing changed.
static int take_port(const SidPortBackend *backend, int port, int reset_old)
{
    int handle = backend->parallel_open(port);
    if (handle < 0) {
        return -1;
    }
    if (parsid_handle >= 0 && !(parsid_backend == backend && parsid_handle == handle)) {
        if (reset_old) {
            reset_sequence();
        }
        release_port();
    }
    parsid_backend = backend;
    parsid_handle = handle;
    parsid_port = port;
    parsid_control = backend->parallel_read_control(handle);
    return 0;
}

// The handle of the port in use; once "SidParSIDport" names another port
// (its setter checked that the port exists) the accesses move there.
static int current_handle(void)
{
    int port;
    if (parsid_handle >= 0 && resources_get_int("SidParSIDport", &port) == 0 && port != parsid_port &&
        port >= 1 && port <= 3) {
        take_port(parsid_backend, port, 0);
    }
    return parsid_handle;
}

// --- protocol

// Latches the register number: data <- register, auto feed low then high.
static void select_register(uint16_t reg)
{
    data_write(static_cast<uint8_t>(reg & 0x1f));
    control_clear(0x02);
    control_set(0x02);
}

void parsid_store(uint16_t reg, uint8_t value, int /*chip*/)
{
    if (current_handle() < 0) {
        return;
    }
    select_register(reg);
    data_write(value);
    control_set(0x01);
    control_clear(0x01);
}

int parsid_read(uint16_t reg, int /*chip*/)
{
    if (current_handle() < 0) {
        return 0;
    }
    select_register(reg);
    // turn the port around, select the read, strobe; direction and read
    // select stay on afterwards
    control_set(0x20);
    control_set(0x04);
    control_set(0x01);
    uint8_t value = parsid_backend->parallel_read_data(parsid_handle);
    control_clear(0x01);
    return value;
}

static void reset_sequence(void)
{
    control_clear(0x04);
    control_clear(0x20);
    control_set(0x01);
    control_clear(0x02);
    data_write(0);
    control_set(0x08);
    parsid_backend->sleep_us(1000);
    control_clear(0x08);
    control_set(0x02);
    control_clear(0x01);
}

// --- open and close

int parsid_open(int port)
{
    const SidPortBackend *backend = sidport_backend();
    if (!backend_complete(backend)) {
        return -1;
    }
    if (detect_ports(backend) == 0) {
        log_message(LOG_CHANNEL_DEFAULT, "ParSID: no parallel port found.");
        return -1;
    }
    if (parsid_check_port(port) < 0) {
        log_message(LOG_CHANNEL_DEFAULT, "ParSID: parallel port %d not found.", port);
        return -1;
    }
    // a ParSID on another port in use before is left silent
    if (take_port(backend, port, 1) < 0) {
        log_message(LOG_CHANNEL_DEFAULT, "ParSID: parallel port %d cannot be opened.", port);
        return -1;
    }
    reset_sequence();
    return 0;
}

int parsid_close(void)
{
    if (parsid_handle >= 0) {
        reset_sequence();
        release_port();
    }
    return 0;
}
