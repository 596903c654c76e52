/*
 * A stand-in for the opencbm library, built as a shared library for the
 * real-drive tests: it exports the thirteen entry points, records every call
 * as a line of text and serves reads from a byte string, with EOI on the
 * last byte. The test reaches its controls through the loader; a program
 * run by a test writes the calls to the file named by FAKE_OPENCBM_LOG.
 */
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Plain buffers: the program calls in from its exit handler, after the
// library's own static destructors would have run.
char calls[4096];
char read_data[256];
size_t read_length;
size_t read_position;
int driver_open_result;
bool eoi;
int write_result = 1;

void note(const char *format, int a = 0, int b = 0, int c = 0)
{
    char line[96];
    snprintf(line, sizeof line, format, a, b, c);
    size_t used = strlen(calls);
    snprintf(calls + used, sizeof calls - used, "%s%s", used ? "; " : "", line);
    // a program run by the tests leaves its calls in a file
    const char *log = getenv("FAKE_OPENCBM_LOG");
    if (log != nullptr) {
        FILE *f = fopen(log, "a");
        if (f != nullptr) {
            fprintf(f, "%s\n", line);
            fclose(f);
        }
    }
}

} // namespace

extern "C" {

using CBM_FILE = int;

// --- controls for the test

__attribute__((visibility("default"))) const char *fake_opencbm_calls(void) { return calls; }

__attribute__((visibility("default"))) void fake_opencbm_reset(const char *data, int open_result, int write_ok)
{
    calls[0] = '\0';
    snprintf(read_data, sizeof read_data, "%s", data ? data : "");
    read_length = strlen(read_data);
    read_position = 0;
    driver_open_result = open_result;
    write_result = write_ok ? 1 : 0;
    eoi = false;
}

// --- the library's entry points

__attribute__((visibility("default"))) int cbm_driver_open(CBM_FILE *f, int port)
{
    note("driver_open %d", port);
    *f = 42;
    return driver_open_result;
}

__attribute__((visibility("default"))) void cbm_driver_close(CBM_FILE f) { note("driver_close %d", f); }

__attribute__((visibility("default"))) const char *cbm_get_driver_name(int port)
{
    (void)port;
    return "fakecbm";
}

__attribute__((visibility("default"))) int cbm_listen(CBM_FILE f, unsigned char dev, unsigned char secadr)
{
    note("listen %d %d %d", f, dev, secadr);
    return 0;
}

__attribute__((visibility("default"))) int cbm_talk(CBM_FILE f, unsigned char dev, unsigned char secadr)
{
    note("talk %d %d %d", f, dev, secadr);
    return 0;
}

__attribute__((visibility("default"))) int cbm_open(CBM_FILE f, unsigned char dev, unsigned char secadr,
                                                    const void *fname, size_t len)
{
    note("open %d %d %d", dev, secadr, fname == nullptr && len == 0 ? 0 : 1);
    (void)f;
    return 0;
}

__attribute__((visibility("default"))) int cbm_close(CBM_FILE f, unsigned char dev, unsigned char secadr)
{
    (void)f;
    note("close %d %d", dev, secadr);
    return 0;
}

__attribute__((visibility("default"))) int cbm_raw_read(CBM_FILE f, void *buf, size_t size)
{
    (void)f;
    note("raw_read %d", static_cast<int>(size));
    if (read_position >= read_length || size < 1) {
        return 0;
    }
    *static_cast<unsigned char *>(buf) = static_cast<unsigned char>(read_data[read_position++]);
    eoi = read_position == read_length;
    return 1;
}

__attribute__((visibility("default"))) int cbm_raw_write(CBM_FILE f, const void *buf, size_t size)
{
    (void)f;
    note("raw_write %02x %d", *static_cast<const unsigned char *>(buf), static_cast<int>(size));
    return write_result ? static_cast<int>(size) : 0;
}

__attribute__((visibility("default"))) int cbm_unlisten(CBM_FILE f)
{
    note("unlisten %d", f);
    return 0;
}

__attribute__((visibility("default"))) int cbm_untalk(CBM_FILE f)
{
    note("untalk %d", f);
    return 0;
}

__attribute__((visibility("default"))) int cbm_get_eoi(CBM_FILE f)
{
    (void)f;
    return eoi ? 1 : 0;
}

__attribute__((visibility("default"))) int cbm_reset(CBM_FILE f)
{
    note("reset %d", f);
    return 0;
}

} // extern "C"
