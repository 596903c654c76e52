// LOAD of a 200-block program from a D64 on unit 8 through the KERNAL serial
// traps and the virtual drive, the machine in warp mode over the test ROM
// set with the serial KERNAL images of the tests. Prints the emulated
// seconds the loads took, the host seconds and the bytes per host second.
// An optional argument sets the number of loads.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "arch/platform.h"
#include "bench/benchmachine.h"
#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "core/vsync.h"
#include "machine/c128.h"
#include "machine/c128mem.h"
#include "machine/c128rom.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "serial/attach.h"
#include "serial/diskimage.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double REAL_HZ = BENCH_REAL_HZ;
// Each D64 block carries 254 data bytes after its two link bytes, so the file holds 50800 bytes.
constexpr unsigned int FILE_BLOCKS = 200;

// Takes exactly C128MEM_KERNAL_SIZE bytes: a shorter file fails, and whatever follows in a longer
// one is ignored. Both KERNAL images go through here.
bool read_whole(const char *path, std::vector<uint8_t> *out)
{
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    out->assign(C128MEM_KERNAL_SIZE, 0);
    size_t n = fread(out->data(), 1, out->size(), f);
    fclose(f);
    return n == out->size();
}

bool set_up(void)
{
    if (!bench_machine_begin()) {
        return false;
    }
    // The sound device and directory are set after the defaults, which would otherwise overwrite
    // them.
    if (sysfile_resources_init() < 0 || machine_resources_register() < 0 || attach_resources_init() < 0 ||
        resources_set_defaults() < 0 || resources_set_string("SoundDeviceName", "dummy") < 0 ||
        resources_set_string("Directory", NUBO_TEST_IDLE_ROMS_DIR ":$$") < 0) {
        return false;
    }
    if (machine_c128_init() < 0) {
        return false;
    }
    // Drops the pending reset, so that the CPU starts at the PC set by trap instead of going
    // through the reset.
    main_interrupt_status->pending &= ~static_cast<unsigned int>(IK_RESET);
    bench_machine_warp();
    serial_device_table_init();
    diskimage_init();
    vdrive_init();
    fsdevice_init();
    attach_init();
    std::vector<uint8_t> c128, c64;
    if (!read_whole(NUBO_SERIAL_KERNAL_C128, &c128) || !read_whole(NUBO_SERIAL_KERNAL_C64, &c64)) {
        return false;
    }
    // Copied after the machine's initialisation, so that the serial images replace the KERNALs it
    // left in place.
    memcpy(c128mem_kernal, c128.data(), c128.size());
    memcpy(c64mem_kernal, c64.data(), c64.size());
    c128mem_kernal_changed();
    c64mem_kernal_changed();
    // Configuration 0 maps in the system ROMs, where the trapped entries lie, with RAM bank 0
    // holding the stub at $2000.
    mmu_store(0xd500, 0x00);
    return true;
}

bool make_disk(const std::string &path)
{
    if (vdrive_internal_create_format_disk_image(path.c_str(), "BENCH,01", DISK_IMAGE_TYPE_D64) < 0) {
        return false;
    }
    Vdrive *v = vdrive_internal_open_disk_image(path.c_str(), 0, 0);
    if (v == nullptr) {
        return false;
    }
    const char name[] = "PROGRAM";
    if (vdrive_iec_open(v, reinterpret_cast<const uint8_t *>(name), 7, 1) != 0) {
        return false;
    }
    for (unsigned int i = 0; i < FILE_BLOCKS * 254; i++) {
        vdrive_iec_write(v, static_cast<uint8_t>(i * 7), 1);
    }
    // Closing the channel completes the file on the disk, so it has to come before the image is
    // closed.
    vdrive_iec_close(v, 1);
    return vdrive_internal_close_disk_image(v) == 0;
}

// Calls a KERNAL entry as a subroutine. A byte to send is put in $95 first; the default -1 leaves
// $95 alone, for receiving. Entry $E355 makes the stub 20 55 E3 4C 03 20: JSR $E355, then a JMP to
// itself at $2003. Reaching $2003 means the entry has returned; the loop ends after 20 passes in
// any case.
void trap(uint16_t entry, int sent = -1)
{
    if (sent >= 0) {
        c128mem_store(0x95, static_cast<uint8_t>(sent));
    }
    const uint8_t stub[] = {0x20, static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8), 0x4c, 0x03, 0x20};
    for (unsigned int i = 0; i < sizeof stub; i++) {
        c128mem_store(static_cast<uint16_t>(0x2000 + i), stub[i]);
    }
    maincpu_regs.pc = 0x2000;
    maincpu_regs.sp = 0xff;
    maincpu_regs.p = 0x05;
    for (int pass = 0; pass < 20 && (maincpu_regs.pc & 0xffff) != 0x2003; pass++) {
        maincpu_run_passes(1);
    }
}

// The KERNAL's LOAD road; the bytes received.
size_t kernal_load(const char *name)
{
    // A status left by the previous load would end the receiving loop after its first byte.
    c128mem_store(0x90, 0);
    // LISTEN to unit 8, then OPEN on channel 0; the name follows byte by byte and UNLISTEN ends
    // it. TALK with channel 0 then turns the drive into the sender.
    trap(0xe355, 0x28);
    trap(0xe37c, 0xf0);
    for (const char *p = name; *p; p++) {
        trap(0xe38c, static_cast<uint8_t>(*p));
    }
    trap(0xe355, 0x3f);
    trap(0xe355, 0x48);
    trap(0xe37c, 0x60);
    size_t n = 0;
    for (;;) {
        trap(0xe43e);
        // Counted before the status test, because end-of-file is signalled together with the last
        // byte. An error also ends the loop, and main then finds the total wrong.
        n++;
        if (c128mem_read(0x90) != 0) {
            break;
        }
    }
    // UNTALK, then LISTEN, CLOSE of channel 0 and UNLISTEN, so that the next load can open the
    // channel afresh.
    trap(0xe355, 0x5f);
    trap(0xe355, 0x28);
    trap(0xe37c, 0xe0);
    trap(0xe355, 0x3f);
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    int loads = argc > 1 ? atoi(argv[1]) : 20;
    if (!set_up()) {
        fprintf(stderr, "vdrive_bench: the machine did not start\n");
        return 1;
    }
    char *dir = str_format("/tmp/vdrive_bench_%d", static_cast<int>(getpid()));
    std::string path = std::string(dir) + ".d64";
    mem_free(dir);
    if (!make_disk(path) || attach_disk_image(8, path.c_str()) < 0) {
        fprintf(stderr, "vdrive_bench: no disk\n");
        return 1;
    }
    uint64_t cycles = 0;
    size_t bytes = 0;
    auto start = Clock::now();
    for (int i = 0; i < loads; i++) {
        uint32_t before = maincpu_clk;
        bytes += kernal_load("PROGRAM");
        // Adding each load's difference to a 64-bit total keeps long runs from being limited by
        // the 32-bit start value.
        cycles += maincpu_clk - before;
    }
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    printf("vdrive LOAD of %u blocks through the traps, %d loads: %zu bytes, %.3f emulated s, %.3f host s, "
           "%.0f bytes per host second\n",
           FILE_BLOCKS, loads, bytes, static_cast<double>(cycles) / REAL_HZ, wall, static_cast<double>(bytes) / wall);
    // The image is detached before its file is removed.
    attach_detach_all_at_shutdown();
    attach_shutdown();
    remove(path.c_str());
    // Success requires every byte of every load: 20 loads must give 1016000.
    return bytes == static_cast<size_t>(loads) * FILE_BLOCKS * 254 ? 0 : 1;
}
