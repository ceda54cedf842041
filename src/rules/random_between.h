#pragma once

#include "random_source.h"

// An integer in lo ... hi from the random source; lo itself, without
// drawing a number, when hi <= lo.
int randomBetween(RandomSource& random, int lo, int hi);
