/*
 * HardSID driver: register accesses go to the vendor library's
 * ReadFromHardSID and WriteToHardSID with the card chosen for the chip.
 *
 * --- library
 * --- open and close
 * --- register access
 */
#include "sound/sid/hardsid.h"

#include "core/log.h"
#include "sound/sid/sidport.h"

// --- library

static HardsidFunctions hardsid_functions;
// The back end the functions were looked up in; null while not loaded.
static const SidPortBackend *hardsid_loaded_from;
static unsigned int hardsid_devices[2] = {0, 1};

// Loads the library once per back end; 0 when it is there.
static int load_library(void)
{
    const SidPortBackend *backend = sidport_backend();
    if (hardsid_loaded_from == backend) {
        return 0;
    }
    HardsidFunctions functions = {};
    if (backend->hardsid_load == nullptr || backend->hardsid_load(&functions) < 0) {
        return -1;
    }
    hardsid_functions = functions;
    hardsid_loaded_from = backend;
    return 0;
}

// The library is there with the functions that accesses call.
static int is_usable(void)
{
    return hardsid_loaded_from == sidport_backend() && hardsid_functions.read != nullptr &&
           hardsid_functions.write != nullptr;
}

// --- open and close

int hardsid_open(void)
{
    if (load_library() < 0) {
        log_message(LOG_CHANNEL_DEFAULT, "HardSID: the HardSID library cannot be loaded.");
        return -1;
    }
    // InitHardSID_Mapper, MuteHardSID_Line and SetDebug are never called;
    // the three that are must all be there
    if (hardsid_functions.get_count == nullptr || hardsid_functions.read == nullptr ||
        hardsid_functions.write == nullptr) {
        log_message(LOG_CHANNEL_DEFAULT, "HardSID: the HardSID library lacks a function it must have.");
        return -1;
    }
    if (hardsid_functions.get_count() == 0) {
        log_message(LOG_CHANNEL_DEFAULT, "HardSID: no HardSID card found.");
        return -1;
    }
    return 0;
}

int hardsid_close(void)
{
    if (is_usable()) {
        for (int chip = 0; chip < 2; chip++) {
            for (uint16_t reg = 0; reg < 24; reg++) {
                hardsid_store(reg, 0, chip);
            }
        }
    }
    return 0;
}

int hardsid_device_count(void)
{
    if (load_library() < 0 || hardsid_functions.get_count == nullptr) {
        return 0;
    }
    return hardsid_functions.get_count() & 0xff;
}

void hardsid_set_device(int chip, unsigned int device)
{
    if (chip >= 0 && chip < 2) {
        hardsid_devices[chip] = device;
    }
}

// --- register access

int hardsid_read(uint16_t reg, int chip)
{
    if (!is_usable() || chip < 0 || chip > 1) {
        return 0;
    }
    return hardsid_functions.read(static_cast<uint8_t>(hardsid_devices[chip]), reg & 0x1f) & 0xff;
}

void hardsid_store(uint16_t reg, uint8_t value, int chip)
{
    if (!is_usable() || chip < 0 || chip > 1) {
        return;
    }
    hardsid_functions.write(static_cast<uint8_t>(hardsid_devices[chip]), reg & 0x1f, value);
}
