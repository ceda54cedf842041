// The game's own score write, alone in a process, for the crash-consistency
// test to kill at each of its system calls:
//   score_writer FILE end SCORE   a run of SCORE ends (BestKeeper::runEnded)
//   score_writer FILE reset       the high score is reset
// getppid() is called just before and just after, so that a trace shows
// which system calls belong to the write.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "best_keeper.h"

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[2], "end") == 0 && argc != 4)) {
        std::fprintf(stderr, "usage: %s FILE end SCORE | FILE reset\n", argv[0]);
        return 2;
    }
    const BestKeeper keeper(argv[1]);
    const bool end = std::strcmp(argv[2], "end") == 0;
    const uint32_t score = end ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0;
    getppid();
    if (end) {
        keeper.runEnded(score, 0);
    } else {
        keeper.reset();
    }
    getppid();
    return 0;
}
