// Any bytes at all as highscore.dat: reading them gives what the file's
// first four bytes say (0 when there are fewer), and a score written over
// them reads back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "high_score_file.h"

namespace {

// One folder for the whole run, removed at exit.
std::string folder;

void removeFolder() {
    unlink((folder + "/highscore.dat").c_str());
    rmdir(folder.c_str());
}

std::string filePath() {
    if (folder.empty()) {
        char name[] = "/tmp/wyrmbore-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            std::perror("mkdtemp");
            abort();
        }
        folder = name;
        atexit(removeFolder);
    }
    return folder + "/highscore.dat";
}

uint32_t littleEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = filePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(path.c_str());
        abort();
    }
    const HighScoreFile highScore(path);
    const uint32_t stored = size >= 4 ? littleEndian(data) : 0;
    if (highScore.read() != stored) {
        std::fprintf(stderr, "read %u from a file that holds %u\n", highScore.read(), stored);
        abort();
    }
    const uint32_t next = stored + 1;
    if (!highScore.write(next) || highScore.read() != next) {
        std::fprintf(stderr, "wrote %u over %zu bytes, read back %u\n", next, size,
                     highScore.read());
        abort();
    }
    return 0;
}
