#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "run_record.h"

struct RunVerdict {
    bool valid = false;
    uint32_t score = 0; // ticks - 1 when valid
    std::string reason; // one plain sentence when invalid
    RunRecord run;      // the decoded record, when its layout was readable
};

// Reads a .wyrmrun record and replays its run with the rules alone. Anything
// whose layout or bounds cannot be a real run is refused before any tick.
RunVerdict verifyRun(const uint8_t* data, size_t size);
