/*
 * The fuzz build's memmove: the sanitizer's own copies byte by byte, which
 * for the big blocks some readers move (a printer's band of dot rows) is
 * most of their time. The link sends the instrumented code's calls here
 * (--wrap); the ranges are checked as before (a poisoned one goes to the
 * sanitizer's copy, which reports it), then the C library copies.
 */
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdlib>

using MemmoveFn = void *(*)(void *, const void *, size_t);

extern "C" void *__real___asan_memmove(void *to, const void *from, size_t size);

extern "C" void *__wrap___asan_memmove(void *to, const void *from, size_t size)
{
    static MemmoveFn libc_memmove = reinterpret_cast<MemmoveFn>(dlsym(RTLD_NEXT, "memmove"));
    if (size < 4096 || libc_memmove == nullptr || __asan_region_is_poisoned(const_cast<void *>(from), size) != nullptr
        || __asan_region_is_poisoned(to, size) != nullptr) {
        return __real___asan_memmove(to, from, size);
    }
    return libc_memmove(to, from, size);
}
