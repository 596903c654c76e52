/*
 * Run-time binding of the opencbm library.
 */
#include "serial/opencbm.h"

#include <cstring>

#include "arch/dynlib.h"
#include "core/lib.h"
#include "core/log.h"

static const char *const OPENCBM_DEFAULT_NAME = "libopencbm.so.0";

static void *opencbm_library;
// Owned heap copy of the chosen name; null selects the default.
static char *opencbm_name;

static const char *library_name(void) { return opencbm_name ? opencbm_name : OPENCBM_DEFAULT_NAME; }

// Null goes back to the default name. A library that is already loaded stays in use; the new name
// counts from the next load.
void opencbm_set_library_name(const char *name)
{
    mem_free(opencbm_name);
    opencbm_name = name ? str_dup(name) : nullptr;
}

// Looks one entry point up, saying whether it is there.
template <typename F> static void bind(F *slot, const char *name)
{
    // A missing entry point gives a null address, which is stored like any other, so callers must
    // test a pointer before using it.
    void *address = dynlib_symbol(opencbm_library, name);
    log_message(LOG_CHANNEL_DEFAULT, "GetProcAddress %s %s!", name, address ? "success" : "failed");
    // a data pointer from the loader becomes the function's pointer
    static_assert(sizeof(F) == sizeof(void *), "function pointers are as wide as data pointers");
    memcpy(slot, &address, sizeof address);
}

// Loads the library once and fills the table. While it is loaded, further calls return 0 without
// writing to functions, so the table from the first call must be kept.
int opencbm_open(OpencbmFunctions *functions)
{
    if (opencbm_library != nullptr) {
        return 0;
    }
    opencbm_library = dynlib_open(library_name());
    if (opencbm_library == nullptr) {
        log_message(LOG_CHANNEL_DEFAULT, "LoadLibrary %s failed!", library_name());
        return -1;
    }
    bind(&functions->p_cbm_driver_open, "cbm_driver_open");
    bind(&functions->p_cbm_driver_close, "cbm_driver_close");
    bind(&functions->p_cbm_get_driver_name, "cbm_get_driver_name");
    bind(&functions->p_cbm_listen, "cbm_listen");
    bind(&functions->p_cbm_talk, "cbm_talk");
    bind(&functions->p_cbm_open, "cbm_open");
    bind(&functions->p_cbm_close, "cbm_close");
    bind(&functions->p_cbm_raw_read, "cbm_raw_read");
    bind(&functions->p_cbm_raw_write, "cbm_raw_write");
    bind(&functions->p_cbm_unlisten, "cbm_unlisten");
    bind(&functions->p_cbm_untalk, "cbm_untalk");
    bind(&functions->p_cbm_get_eoi, "cbm_get_eoi");
    bind(&functions->p_cbm_reset, "cbm_reset");
    return 0;
}

// The pointers handed out by opencbm_open() must not be called after this.
void opencbm_close(void)
{
    if (opencbm_library == nullptr) {
        return;
    }
    if (dynlib_close(opencbm_library) < 0) {
        log_message(LOG_CHANNEL_DEFAULT, "FreeLibrary %s failed!", library_name());
    }
    // Cleared even when closing failed, so that the next open loads and binds again.
    opencbm_library = nullptr;
}

int opencbm_is_loaded(void) { return opencbm_library != nullptr; }
