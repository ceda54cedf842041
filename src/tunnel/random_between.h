#pragma once

// An integer in lo ... hi from the C library's rand(); lo itself, without
// drawing a number, when hi <= lo.
int randomBetween(int lo, int hi);
