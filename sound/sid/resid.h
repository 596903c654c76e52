/*
 * The adapter to the reSID library: the cycle-exact SID engine. The sound
 * core hands it the main-clock cycles to run and takes the samples the
 * library produces; it maps "SidModel" (with the 8580 digi boost), the
 * filter settings and "SidResidSampling" onto the library and converts its
 * internal state to and from the engine-free snapshot record.
 *
 * The library is Debian's libresid-builder (reSID 0.16, linked with
 * -lresid-builder). When it was not found at build time the engine is
 * absent: resid_engine_available() gives 0, "SidEngine" refuses it and
 * the table's open only logs why.
 */
#pragma once

#include "sound/sid/sid-engine.h"

extern const SidEngine resid_engine;
// 1 when the library is built in.
int resid_engine_available(void);
// For the tests: every run of this chip by the library's clock as it is
// (1), or spared the envelope steps that change nothing where it can be
// (0, the default); and how many runs and sample calls were.
void resid_set_library_runs(SidEngineState *state, int library_runs);
unsigned int resid_runs_computed(SidEngineState *state);
