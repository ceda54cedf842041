// Any bytes at all as a run record: the verifier never crashes or hangs,
// refuses with a reason or accepts, and what it accepts is exactly the
// record of the run it decoded, with the score of its last tick.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "run_verifier.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RunVerdict verdict = verifyRun(data, size);
    if (!verdict.valid) {
        if (verdict.reason.empty() || verdict.score != 0) {
            std::fprintf(stderr, "refused without a reason, or with a score\n");
            abort();
        }
        return 0;
    }
    const std::vector<uint8_t> again = encodeRun(verdict.run);
    if (!verdict.reason.empty() || again != std::vector<uint8_t>(data, data + size) ||
        verdict.score + 1 != verdict.run.thrust.size() || size > MaxRunRecordSize) {
        std::fprintf(stderr, "accepted a record that is not the one it decoded\n");
        abort();
    }
    return 0;
}
