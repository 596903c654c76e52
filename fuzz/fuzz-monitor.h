/*
 * The monitor targets' filter of command lines: every word where a command
 * can start (the line's start, or after a blank, ';', ':' or '"'), as the
 * lexer reads it and cut at the next separator, is offered to a test.
 */
#pragma once

#include <string>

namespace fuzz {

// False when forbidden holds for one of the line's command words.
bool monitor_words_pass(const std::string &line, bool (*forbidden)(const std::string &word));

// The monitor set up afresh over the machine and its drives, with no earlier
// line to repeat and its captured output cleared.
void monitor_start_afresh(void);

// At an input's end: what the input left in the monitor (labels, checkpoints,
// a recording, its last line, the CPU types) freed, so that nothing it
// allocated outlives it.
void monitor_finish(void);

} // namespace fuzz
