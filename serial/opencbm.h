/*
 * The opencbm library (PC-to-IEC cables such as the XE1541 and XU1541),
 * loaded at run time by file name: the thirteen entry points the real-drive
 * layer uses. Without the library none of them is there.
 */
#pragma once

#include <cstddef>

// The cable driver's handle (a file descriptor on Linux).
using CBM_FILE = int;

struct OpencbmFunctions {
    int (*p_cbm_driver_open)(CBM_FILE *f, int port);
    void (*p_cbm_driver_close)(CBM_FILE f);
    const char *(*p_cbm_get_driver_name)(int port);
    int (*p_cbm_listen)(CBM_FILE f, unsigned char dev, unsigned char secadr);
    int (*p_cbm_talk)(CBM_FILE f, unsigned char dev, unsigned char secadr);
    int (*p_cbm_open)(CBM_FILE f, unsigned char dev, unsigned char secadr, const void *fname, size_t len);
    int (*p_cbm_close)(CBM_FILE f, unsigned char dev, unsigned char secadr);
    int (*p_cbm_raw_read)(CBM_FILE f, void *buf, size_t size);
    int (*p_cbm_raw_write)(CBM_FILE f, const void *buf, size_t size);
    int (*p_cbm_unlisten)(CBM_FILE f);
    int (*p_cbm_untalk)(CBM_FILE f);
    int (*p_cbm_get_eoi)(CBM_FILE f);
    int (*p_cbm_reset)(CBM_FILE f);
};

// 0 when the library is (or already was) loaded, even with entry points
// missing (those stay null); -1 when it cannot be loaded.
int opencbm_open(OpencbmFunctions *functions);
void opencbm_close(void);
int opencbm_is_loaded(void);

// The file name loaded; "libopencbm.so.0" unless a test names another.
void opencbm_set_library_name(const char *name);
