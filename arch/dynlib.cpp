/* Run-time libraries through dlopen. */
#include "arch/dynlib.h"

#include <dlfcn.h>

void *dynlib_open(const char *name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // RTLD_LOCAL: the symbols serve only the caller's look-ups. RTLD_NODELETE:
    // closing only drops the handle; the code stays mapped, since libraries
    // such as ffmpeg's keep global state and exit handlers that must not
    // vanish before the process ends.
    return dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void *dynlib_symbol(void *library, const char *name)
{
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(library, name);
}

int dynlib_close(void *library)
{
    if (library == nullptr) {
        return 0;
    }
    return dlclose(library) == 0 ? 0 : -1;
}
