/*
 * The Digimax in the whole machine: byte 0 picks where its four DACs sit
 * (modulo 17: the cartridge at $DE00 + 32 x n, n < 16, or the user port),
 * byte 1 the sound (bit 0 on) and the engine (bit 1 reSID, which the
 * Digimax refuses). The rest is a program of three-byte steps, the first
 * byte's bits 0-2 the kind:
 *   0 a store of the third byte: on the cartridge at the base plus the
 *     second byte's bits 0-1, on the user port into CIA 2's register of
 *     those bits (PA with the channel, PB the value, the two directions)
 *   1 a read of the same register
  *   2 the CPU runs (4 x the second byte + 1 passes) and the sound with it
 *   3 the base moved to the second byte's choice, 4 the Digimax switched
 *     by its bit 0, 5 the sound switched by its bit 0
 *   6, 7 a store or a read anywhere in the I/O1 and I/O2 pages
 * After every cartridge store the register reads back the byte stored.
 * Each input ends with the Digimax off and the machine restored.
 */
#include <cstdint>
#include <cstdlib>

#include "core/resources.h"
#include "expansion/digimax.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/c128io.h"
#include "machine/cia2.h"
#include "machine/maincpu.h"

namespace {

int base_of(uint8_t choice)
{
    const int n = choice % 17;
    return n == 16 ? 0xdd00 : 0xde00 + 32 * n;
}

void store_io(uint16_t address, uint8_t value)
{
    (address < 0xdf00 ? io1_store : io2_store)(address, value);
}

uint8_t read_io(uint16_t address) { return (address < 0xdf00 ? io1_read : io2_read)(address); }

void run_program(const uint8_t *p, size_t length)
{
    for (size_t i = 0; i + 3 <= length; i += 3) {
        const uint8_t kind = p[i] & 7;
        const uint8_t arg = p[i + 1];
        const uint8_t value = p[i + 2];
        const uint16_t reg = arg & 3;
        switch (kind) {
        case 0:
            if (digimax_address == 0xdd00) {
                cia2_store(static_cast<uint16_t>(0xdd00 | reg), value);
            } else {
                const uint16_t address = static_cast<uint16_t>(digimax_address + reg);
                store_io(address, value);
                // the register keeps what was stored
                if (digimax_enabled && digimax_read(reg) != value) {
                    abort();
                }
            }
            break;
        case 1:
            if (digimax_address == 0xdd00) {
                (void)cia2_read(static_cast<uint16_t>(0xdd00 | reg));
            } else {
                (void)read_io(static_cast<uint16_t>(digimax_address + reg));
            }
            break;
        case 2:
            maincpu_run_passes(static_cast<uint32_t>(arg) * 4 + 1);
            break;
        case 3:
            resources_set_int("DIGIMAXbase", base_of(arg));
            break;
        case 4:
            resources_set_int("DIGIMAX", arg & 1);
            break;
        case 5:
            resources_set_int("Sound", arg & 1);
            break;
        case 6:
            store_io(static_cast<uint16_t>(0xde00 | (arg & 1) << 8 | value), arg);
            break;
        default:
            (void)read_io(static_cast<uint16_t>(0xde00 | (arg & 1) << 8 | value));
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    fuzz::machine_start();
    fuzz::machine_restore(0); // the baseline, without the start's reset pending
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    resources_set_int("SidEngine", (data[1] & 2) ? 1 : 0);
    resources_set_int("Sound", data[1] & 1);
    resources_set_int("DIGIMAXbase", base_of(data[0]));
    resources_set_int("DIGIMAX", 1);
    run_program(data + 2, size - 2);
    resources_set_int("DIGIMAX", 0);
    resources_set_int("DIGIMAXbase", 0xde00);
    fuzz::machine_restore(0);
    return 0;
}
