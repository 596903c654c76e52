/*
 * What every fuzz target shares: a private folder for the XDG paths and the
 * input files, a quiet log, and no external program. A target defines
 * LLVMFuzzerTestOneInput (and, when it needs a set-up, LLVMFuzzerInitialize);
 * libFuzzer drives it in the fuzz build, replay-main.cpp in the normal one.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once per process: a fresh folder under $TMPDIR (removed at exit), set as
// $HOME, $XDG_CONFIG_HOME and $XDG_DATA_HOME and as the working folder, and
// the log's debugger copy silenced ($NUBO_FUZZ_VERBOSE keeps it).
void setup_process(void);
const std::string &folder(void);

// Writes the input into the folder under name (replacing it); its path.
std::string write_input(const char *name, const uint8_t *data, size_t size);
void write_text(const std::string &path, const std::string &text);
// Bytes written over an existing file at offset (its size kept when they fit).
void write_at(const std::string &path, size_t offset, const void *data, size_t size);
// The whole file ("" when it cannot be read).
std::string read_text(const std::string &path);
// The whole file into *out, whose storage is reused; -1 when it cannot be opened.
int read_file(const std::string &path, std::string *out);

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
