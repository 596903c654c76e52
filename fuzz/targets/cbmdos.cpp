/*
 * CBM DOS names from the bus: the open-string parser, the wildcard test,
 * the padding and the pattern match. The first byte is the secondary
 * address, the rest the name as received.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/lib.h"
#include "fuzz/fuzz.h"
#include "serial/cbmdos.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // an exact-size copy, so any read past the name is seen
    std::vector<uint8_t> name(data + 1, data + size);
    CbmdosCommand command = {};
    command.name = name.empty() ? nullptr : name.data();
    command.length = static_cast<unsigned int>(name.size());
    command.secondary = data[0] & 0x0f;
    int result = cbmdos_command_parse(&command);
    if (result == 0 && command.parsed_name) {
        if (command.parsed_length > command.length || command.parsed_name[command.parsed_length] != '\0') {
            // the parsed name lies within the open string and is terminated
            __builtin_trap();
        }
        uint8_t *padded = cbmdos_name_pad(reinterpret_cast<const uint8_t *>(command.parsed_name),
                                          command.parsed_length);
        uint8_t *pattern = cbmdos_name_pad(name.data(), command.length);
        if (padded && pattern) {
            cbmdos_name_matches(pattern, padded);
            cbmdos_has_wildcards(padded, 16);
        }
        mem_free(padded);
        mem_free(pattern);
    }
    mem_free(command.parsed_name);
    if (!name.empty()) {
        cbmdos_has_wildcards(name.data(), command.length);
    }
    return 0;
}
