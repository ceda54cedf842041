#pragma once

#include <cstdint>

#include "random_source.h"
#include "run_record.h"

// The record of a run flown by an autopilot, for tests, benchmarks and load
// tests: it looks ahead through the columns the ring already holds and
// steers for the middle of the widest free part of the opening, so its runs
// last long; the same arguments always give the same run. After maxTicks
// ticks it holds thrust until the worm crashes into the ceiling, which ends
// the run within a few dozen ticks.
RunRecord flyAutopilotRun(Generator generator, uint32_t seed, uint32_t draws,
                          uint32_t maxTicks = MaxRunTicks);

// The thrust of every tick of an autopilot run whose tunnel draws from
// random, from where it stands now: the same shape of run for any source.
std::vector<bool> flyAutopilot(RandomSource& random, uint32_t maxTicks = MaxRunTicks);
