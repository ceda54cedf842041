#pragma once

#include <cstdint>

// The seed given to rand once at start-up, before the title is drawn. It must
// differ from one start to the next, or the tunnels repeat: the library's
// millisecond clock is nearly constant there (0 on some drivers, a few dozen
// under a fresh display). So it mixes the wall clock's microseconds with what
// tells two starts in the same microsecond apart: the process id on the
// desktop, the page's own random numbers in the browser, where every page
// load has the same process id.
uint32_t startSeed();

// The seed from a wall clock reading in microseconds and a value that tells
// starts apart; any change in either changes the seed.
uint32_t mixSeed(uint64_t wallMicroseconds, uint64_t start);
