// wyrmbore-verify FILE...: replays each run record with the rules alone and
// prints its score, or says on standard error why it is refused.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run_verifier.h"

namespace {

const char* const Usage = "usage: wyrmbore-verify FILE...\n"
                          "Replays each Wyrmbore run record (.wyrmrun) and prints its score on a\n"
                          "line of its own; a record that is not a real run is named on standard\n"
                          "error with the reason, and the exit status is then 1.\n";

// Reads at most one byte more than the largest record, so that a huge file
// is refused without being read whole. Empty reason when it was read.
std::string readRecord(const char* path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return std::string("cannot be opened: ") + std::strerror(errno);
    }
    bytes.resize(MaxRunRecordSize + 1);
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        return std::string("cannot be read: ") + std::strerror(error);
    }
    bytes.resize(read);
    return "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    int status = 0;
    std::vector<uint8_t> bytes;
    for (int i = 1; i < argc; ++i) {
        std::string reason = readRecord(argv[i], bytes);
        if (reason.empty()) {
            if (bytes.size() > MaxRunRecordSize) {
                reason = "the file is longer than the longest run record, " +
                         std::to_string(MaxRunRecordSize) + " bytes";
            } else {
                const RunVerdict verdict = verifyRun(bytes.data(), bytes.size());
                if (verdict.valid) {
                    std::printf("%u\n", verdict.score);
                    continue;
                }
                reason = verdict.reason;
            }
        }
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", argv[i], reason.c_str());
        status = 1;
    }
    return std::fflush(stdout) == 0 ? status : 1;
}
