/*
 * The snapshot container: header, module walk by name and every bounded
 * read, on a plain or gzip-compressed file.
 */
#include <cstdint>
#include <vector>

#include "core/snapshot.h"
#include "fuzz/fuzz.h"

// Writes each input to a file, opens it as a C128 snapshot and looks up this fixed list of module
// names in it, in this order. Each module that opens goes through read_module, which cycles
// through the typed readers and discards the values, and is closed before the next lookup. An
// input that does not open as a snapshot ends there.
static const char *const module_names[] = {"MAINCPU", "C128MEM", "C128ROM", "CIA1", "CIA2", "SID",
                                           "SIDEXTENDED", "VIC-II", "EVENT", "KEYBOARD", "JOYSTICK", "DRIVE"};

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    // a compressed snapshot unpacks to at most this much here
    snapshot_set_decompress_limit(uint64_t(4) << 20);
    return 0;
}

static void read_module(SnapshotModule *m)
{
    uint8_t byte;
    uint16_t word;
    uint32_t dword;
    int value;
    std::vector<uint8_t> bytes(300);
    std::vector<uint16_t> words(40);
    std::vector<uint32_t> dwords(40);
    for (int round = 0; round < 64; round++) {
        int failed = 0;
        switch (round % 9) {
        case 0: failed = snapshot_module_read_byte(m, &byte); break;
        case 1: failed = snapshot_module_read_word(m, &word); break;
        case 2: failed = snapshot_module_read_dword(m, &dword); break;
        // The modulo plus 1 keeps the count between 1 and the buffer's size: round 57 asks for 57
        // * 4 % 300 + 1 = 229 bytes.
        case 3: failed = snapshot_module_read_byte_array(m, bytes.data(), 1 + round * 4 % bytes.size()); break;
        case 4: failed = snapshot_module_read_word_array(m, words.data(), 1 + round % words.size()); break;
        case 5: failed = snapshot_module_read_dword_array(m, dwords.data(), 1 + round % dwords.size()); break;
        case 6: failed = snapshot_module_read_byte_into_int(m, &value); break;
        case 7: failed = snapshot_module_read_word_into_int(m, &value); break;
        default: failed = snapshot_module_read_dword_into_int(m, &value); break;
        }
        // Failures up to round 16 are ignored, so even an exhausted module gets rounds 0 to 17,
        // each of the nine readers twice, before the loop can stop.
        if (failed < 0 && round > 16) {
            break;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz::write_input("in.vsf", data, size);
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *s = snapshot_open(path.c_str(), &major, &minor, "C128");
    if (!s) {
        return 0;
    }
    for (const char *name : module_names) {
        SnapshotModule *m = snapshot_module_open(s, name, &major, &minor);
        if (m) {
            read_module(m);
            snapshot_module_close(m);
        }
    }
    snapshot_close(s);
    return 0;
}
