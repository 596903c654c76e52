/*
 * Test seam of the expansion placeholders (goes with them): until the
 * devices exist, their I/O handlers hand each access to these hooks, named
 * by the handler ("georam_io1_read"). A read hook returns the byte and sets
 * io_read_source itself when the device drives the bus. Without hooks reads
 * give 0 and answer nothing, and stores do nothing.
 */
#pragma once

#include <cstdint>

using ExpansionPlaceholderRead = uint8_t (*)(const char *handler, uint16_t address);
using ExpansionPlaceholderStore = void (*)(const char *handler, uint16_t address, uint8_t value);
void expansion_placeholder_set_io_hooks(ExpansionPlaceholderRead read, ExpansionPlaceholderStore store);
