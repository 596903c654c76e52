/*
 * Real drives through opencbm.
 *
 * --- control          library, driver open and close, reset
 * --- bus operations   one library call each; only data bytes report a status
 */
#include "serial/realdevice.h"

#include <cstring>

#include "core/log.h"
#include "core/vsync.h"
#include "serial/opencbm.h"

// Drives a real unit through function pointers that load_library fills from the opencbm library.
// realdevice_init only tries the load, realdevice_enable also opens the driver, and
// realdevice_disable undoes both. The bus operations share the table and the driver handle; each
// checks its own entry point for null, so with an empty table they send nothing, and write and
// read report an error status.
static LogChannel realdevice_log = LOG_CHANNEL_NONE;
static OpencbmFunctions opencbm;
static int realdevice_available;
static CBM_FILE realdevice_fd;
static int realdevice_enabled;

// --- control

static const char *driver_name(void)
{
    const char *name = opencbm.p_cbm_get_driver_name ? opencbm.p_cbm_get_driver_name(0) : nullptr;
    return name ? name : "opencbm driver";
}

static int load_library(void)
{
    // Runs at init and again on each enable, so enabling after a disable, which empties the table,
    // loads the library afresh.
    if (opencbm_open(&opencbm) < 0) {
        return -1;
    }
    realdevice_available = 1;
    return 0;
}

void realdevice_init(void)
{
    realdevice_log = log_open("Real Device");
    load_library();
}

int realdevice_enable(void)
{
    // the command line may ask for a real drive before the init
    if (realdevice_log == LOG_CHANNEL_NONE) {
        realdevice_log = log_open("Real Device");
    }
    if (load_library() < 0) {
        if (!realdevice_available) {
            log_message(realdevice_log, "Real device emulation is not available!");
        }
        return -1;
    }
    if (realdevice_enabled) {
        return 0;
    }
    // A missing entry point counts the same as a failed open. The handle written here is the one
    // every later library call uses.
    if (opencbm.p_cbm_driver_open == nullptr || opencbm.p_cbm_driver_open(&realdevice_fd, 0) != 0) {
        log_message(realdevice_log, "Cannot open %s, realdevice not available!", driver_name());
        return -1;
    }
    realdevice_enabled = 1;
    log_message(realdevice_log, "%s opened.", driver_name());
    return 0;
}

void realdevice_disable(void)
{
    // The driver has to be closed, and its name logged, while the library is still loaded.
    // Clearing the flag makes a second disable skip the driver.
    if (realdevice_enabled) {
        if (opencbm.p_cbm_driver_close != nullptr) {
            opencbm.p_cbm_driver_close(realdevice_fd);
        }
        realdevice_enabled = 0;
        log_message(realdevice_log, "%s closed.", driver_name());
    }
    opencbm_close();
    // the entry points went with the library
    memset(&opencbm, 0, sizeof opencbm);
}

void realdevice_reset(void)
{
    // Without an open driver there is no handle to reset, so the call does nothing then.
    if (realdevice_enabled && opencbm.p_cbm_reset != nullptr) {
        opencbm.p_cbm_reset(realdevice_fd);
    }
}

// --- bus operations

// Host time spent waiting on the cable is not emulation time.
static void pause_speed_evaluation(void) { vsync_suspend_speed_eval(); }

// Callers may pass the full bus bytes, since only the low nibbles reach the library: device $28
// with secondary $F2 opens unit 8, channel 2.
void realdevice_open(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    (void)st;
    pause_speed_evaluation();
    if (opencbm.p_cbm_open != nullptr) {
        // no name: it follows as data bytes, as on the real bus
        opencbm.p_cbm_open(realdevice_fd, static_cast<unsigned char>(device & 0x0f),
                           static_cast<unsigned char>(secondary & 0x0f), nullptr, 0);
    }
}

void realdevice_close(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    (void)st;
    pause_speed_evaluation();
    if (opencbm.p_cbm_close != nullptr) {
        opencbm.p_cbm_close(realdevice_fd, static_cast<unsigned char>(device & 0x0f),
                            static_cast<unsigned char>(secondary & 0x0f));
    }
}

void realdevice_listen(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    (void)st;
    pause_speed_evaluation();
    if (opencbm.p_cbm_listen != nullptr) {
        opencbm.p_cbm_listen(realdevice_fd, static_cast<unsigned char>(device & 0x0f),
                             static_cast<unsigned char>(secondary & 0x0f));
    }
}

void realdevice_talk(unsigned int device, unsigned int secondary, SerialStatusFn st)
{
    (void)st;
    pause_speed_evaluation();
    if (opencbm.p_cbm_talk != nullptr) {
        opencbm.p_cbm_talk(realdevice_fd, static_cast<unsigned char>(device & 0x0f),
                           static_cast<unsigned char>(secondary & 0x0f));
    }
}

// Takes no unit, because UNLISTEN addresses every listener on the bus at once.
void realdevice_unlisten(SerialStatusFn st)
{
    (void)st;
    pause_speed_evaluation();
    if (opencbm.p_cbm_unlisten != nullptr) {
        opencbm.p_cbm_unlisten(realdevice_fd);
    }
}

void realdevice_untalk(SerialStatusFn st)
{
    (void)st;
    pause_speed_evaluation();
    if (opencbm.p_cbm_untalk != nullptr) {
        opencbm.p_cbm_untalk(realdevice_fd);
    }
}

void realdevice_write(uint8_t data, SerialStatusFn st)
{
    pause_speed_evaluation();
    // A missing entry point gives -1 and so takes the same path as a failed write: anything but
    // exactly one byte written reports $83.
    int written = opencbm.p_cbm_raw_write ? opencbm.p_cbm_raw_write(realdevice_fd, &data, 1) : -1;
    if (st != nullptr) {
        st(written == 1 ? SERIAL_ST_OK : SERIAL_ST_NOT_PRESENT_TIMEOUT);
    }
}

uint8_t realdevice_read(SerialStatusFn st)
{
    pause_speed_evaluation();
    // Stays 0 when nothing arrives, so the caller gets a defined byte and must look at the status
    // to tell it from a real zero.
    uint8_t data = 0;
    int got = opencbm.p_cbm_raw_read ? opencbm.p_cbm_raw_read(realdevice_fd, &data, 1) : -1;
    uint8_t status = got == 1 ? SERIAL_ST_OK : SERIAL_ST_TIMEOUT;
    // EOI is added to the read result, not put in its place: a last byte that arrived gives $40, a
    // failed read with EOI pending gives $42.
    if (opencbm.p_cbm_get_eoi != nullptr && opencbm.p_cbm_get_eoi(realdevice_fd)) {
        status |= SERIAL_ST_EOI;
    }
    if (st != nullptr) {
        st(status);
    }
    return data;
}
