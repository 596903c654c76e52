/*
 * The whole machine inside a fuzz target: every setting and option
 * registered with its factory value, and on request the machine's init over
 * the project's test ROM set with a baseline snapshot that each input starts
 * from.
 */
#pragma once

namespace fuzz {

// Registers the machine's settings and options (once) and sets the factory
// values; aborts when that fails.
void machine_register(void);

// machine_register, then the machine's init over the test ROM set (once),
// and the baseline snapshot written.
void machine_start(void);

// The baseline snapshots written again from the machine as it stands, for a
// target whose settings differ from the start's (a baseline written with the
// true drive on switches it on again at every restore).
void machine_rebase(void);

// Back to the baseline: the baseline snapshot read, no reset pending (the
// settings stay: a snapshot changes only the sound settings, which are set
// back). With roms, the baseline that holds the ROM images as well, for
// after an input that could have replaced them.
void machine_restore(int roms);

// Runs a few passes of the CPU loop, serving what is pending (a reset).
void machine_run_briefly(void);

} // namespace fuzz
