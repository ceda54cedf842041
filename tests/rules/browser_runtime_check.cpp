// Built with emscripten and run under node by browser_runtime_test: the
// browser build's C library (musl) and the rules as the browser compiles them.
//   rand SEED COUNT     the first COUNT numbers of rand() after srand(SEED)
//   play SEED DRAWS     srand(SEED), DRAWS numbers drawn, then an autopilot
//                       run on rand(): its record in hex
//   verify HEX          the score of the record, or "refused: REASON"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "autopilot_run.h"
#include "c_library_random.h"
#include "run_verifier.h"

namespace {

uint32_t number(const char* text) {
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "rand") == 0) {
        std::srand(number(argv[2]));
        for (uint32_t i = 0, count = number(argv[3]); i < count; ++i) {
            std::printf("%d\n", std::rand());
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "play") == 0) {
        RunRecord run;
        run.generator = Generator::Musl;
        run.seed = number(argv[2]);
        run.draws = number(argv[3]);
        std::srand(run.seed);
        CLibraryRandom random;
        while (random.draws() < run.draws) {
            random.next();
        }
        run.thrust = flyAutopilot(random);
        for (const uint8_t byte : encodeRun(run)) {
            std::printf("%02x", byte);
        }
        std::printf("\n");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "verify") == 0) {
        std::vector<uint8_t> bytes;
        for (const char* p = argv[2]; p[0] != '\0' && p[1] != '\0'; p += 2) {
            const char pair[3] = {p[0], p[1], '\0'};
            bytes.push_back(static_cast<uint8_t>(std::strtoul(pair, nullptr, 16)));
        }
        const RunVerdict verdict = verifyRun(bytes.data(), bytes.size());
        if (verdict.valid) {
            std::printf("%u\n", verdict.score);
        } else {
            std::printf("refused: %s\n", verdict.reason.c_str());
        }
        return 0;
    }
    std::fprintf(stderr, "usage: rand SEED COUNT | play SEED DRAWS | verify HEX\n");
    return 2;
}
